#include "sync/sincronizacao_interno.h"

#include <algorithm>
#include <filesystem>

#include "core/resource_base64.h"
#include "core/resource_json.h"

namespace fs = std::filesystem;

namespace kv::sync {

TSincronizacaoPai::TResultado TInterno::EnviarSemToken(const std::function<IResponsePtr(IApi&)>& enviar,
                                                      int timeoutEnvio,
                                                      int timeoutResposta, bool semRespostaReautentica) {
  auto uma = [&]() -> IResponsePtr {
    try {
      auto api = TApi::New("", timeoutEnvio, timeoutResposta);
      return enviar(*api);
    } catch (const std::exception&) {
      return nullptr;
    }
  };
  TResultado out;
  out.resposta = uma();
  const bool pede = PedeReautenticacao(out.resposta) || (semRespostaReautentica && !out.resposta);
  if (!pede || !Reauthentication()) return out;
  if (!Reauthentication()() || Token().empty()) {
    out.resposta = nullptr;
    out.reautenticacaoFalhou = true;
    return out;
  }
  out.resposta = uma();
  if (PedeReautenticacao(out.resposta) || (semRespostaReautentica && !out.resposta)) {
    out.resposta = nullptr;
    out.reautenticacaoFalhou = true;
  }
  return out;
}

std::string MensagemRespostaNaoCompreendida() {
  return "A resposta do servidor não foi compreendida.\r\nOs dados continuam guardados neste computador; tente "
         "novamente em instantes.";
}

std::string MensagemServidorSemResposta() {
  return "O servidor não respondeu a tempo.\r\nO dispositivo está conectado à internet; tente novamente em "
         "instantes.";
}

bool TInterno::TestarServidorOnline() {
  FRespostaNaoCompreendida = false;
  FServidorSemResposta = false;
  try {
    // The answer's time-out is the synchronisers' (60 s unless changed).
    auto r = TApi::New("", 1000, TempoLimiteSincronizacao())->Get(UrlApi("Interno/Test"));
    if (!r) {
      // Reached and then silent (or dropped): the device is online, so "no internet" would send the
      // operator to check a connection that works.
      if (UltimaFalhaFoiServidorSemResposta()) {
        FServidorSemResposta = true;
        Registrar("O servidor aceitou a conexão e não respondeu ao teste de conexão", "TestarServidorOnline");
      }
      return false;
    }
    if (PedeReautenticacao(r)) return false;
    bool ok = false;
    const std::string corpo = r->GetResponseData();
    Json body = core::ParseJson(corpo, &ok);
    if (ok && core::PegarJsonTexto(body, "situacao") == "online") return true;
    // The server answered, so the device is online: an answer that is not the online one (an HTML
    // error page under any status included) is the server's fault, and the operator is told so
    // rather than "no internet".
    FRespostaNaoCompreendida = true;
    Registrar("Resposta do servidor não compreendida (HTTP " + std::to_string(r->StatusCode()) +
                  "): " + corpo.substr(0, 2000),
              "TestarServidorOnline");
    return false;
  } catch (...) {
    return false;
  }
}

std::string TInterno::MensagemServidorIndisponivel() const {
  if (FRespostaNaoCompreendida) return MensagemRespostaNaoCompreendida();
  if (FServidorSemResposta) return MensagemServidorSemResposta();
  return "Dispositivo sem conexão de internet.";
}

std::optional<Json> TInterno::ServidorDados() {
  auto r = EnviarSemToken([&](IApi& api) { return api.Get(UrlApi("Interno/ServidorDados")); }, 100000,
                          TempoLimiteSincronizacao());
  // With the re-login closure a refusal that stays comes back as no answer; without it the body is read.
  if (!r.Respondeu()) return std::nullopt;
  bool ok = false;
  Json body = core::ParseJson(r.resposta->GetResponseData(), &ok);
  if (!ok || !body.is_object()) return std::nullopt;
  return body;
}

std::string TInterno::ArquivoGerarUrl(const std::string& filePath, const std::string& bucket) {
  try {
    std::error_code ec;
    if (filePath.empty() || !fs::is_regular_file(filePath, ec)) return {};
    std::string b64 = core::ConverterArquivoEmBase64(filePath);
    b64.erase(std::remove_if(b64.begin(), b64.end(), [](char c) { return c == '\r' || c == '\n'; }), b64.end());
    Json corpo = {{"aws_bucket", bucket}, {"file_name", fs::path(filePath).filename().string()}, {"file_base64", b64}};
    // The upload logs in again on no answer at all too.
    auto r = EnviarSemToken([&](IApi& api) { return api.Post(UrlApi("Interno/ArquivoGerarUrl"), corpo); },
                            30000, 30000, true);
    if (!r.Respondeu() || PedeReautenticacao(r.resposta)) return {};
    bool ok = false;
    Json body = core::ParseJson(r.resposta->GetResponseData(), &ok);
    return ok ? core::PegarJsonTexto(body, "url") : std::string();
  } catch (...) {
    return {};
  }
}

}  // namespace kv::sync
