#include "sync/sincronizacao_interno.h"

#include <algorithm>
#include <filesystem>

#include "core/resource_base64.h"
#include "core/resource_json.h"

namespace fs = std::filesystem;

namespace kv::sync {

TSincronizacaoPai::TResultado TInterno::EnviarSemToken(const std::function<IResponsePtr(IApi&)>& enviar,
                                                      int timeoutEnvio,
                                                      int timeoutResposta) {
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
  if (!PedeReautenticacao(out.resposta) || !Reauthentication()) return out;
  if (!Reauthentication()() || Token().empty()) {
    out.resposta = nullptr;
    out.reautenticacaoFalhou = true;
    return out;
  }
  out.resposta = uma();
  if (PedeReautenticacao(out.resposta)) {
    out.resposta = nullptr;
    out.reautenticacaoFalhou = true;
  }
  return out;
}

bool TInterno::TestarServidorOnline() {
  try {
    // A tiny answer: a server silent for 10 s is not online for a counter.
    auto r = TApi::New("", 1000, 10000)->Get(UrlApi("Interno/Test"));
    if (!r || PedeReautenticacao(r)) return false;
    bool ok = false;
    Json body = core::ParseJson(r->GetResponseData(), &ok);
    return ok && core::PegarJsonTexto(body, "situacao") == "online";
  } catch (...) {
    return false;
  }
}

std::optional<Json> TInterno::ServidorDados() {
  auto r = EnviarSemToken([&](IApi& api) { return api.Get(UrlApi("Interno/ServidorDados")); }, 100000,
                          TempoLimiteSincronizacao());
  if (!r.Respondeu() || PedeReautenticacao(r.resposta)) return std::nullopt;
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
    auto r = EnviarSemToken([&](IApi& api) { return api.Post(UrlApi("Interno/ArquivoGerarUrl"), corpo); },
                            30000, 30000);
    if (!r.Respondeu() || r.resposta->StatusCode() < 200 || r.resposta->StatusCode() > 299) return {};
    bool ok = false;
    Json body = core::ParseJson(r.resposta->GetResponseData(), &ok);
    return ok ? core::PegarJsonTexto(body, "url") : std::string();
  } catch (...) {
    return {};
  }
}

}  // namespace kv::sync
