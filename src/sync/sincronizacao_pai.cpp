#include "sync/sincronizacao_pai.h"

#include <atomic>
#include <memory>

#include "core/db/query.h"
#include "core/dm.h"
#include "core/formato_br.h"
#include "core/resource_json.h"
#include "sync/api_config.h"
#include "sync/upsert_json.h"

namespace kv::sync {

namespace {

std::mutex& RegistroMutex() {
  static std::mutex m;
  return m;
}

TRegistroExcecao& Registro() {
  static TRegistroExcecao r = [](const std::string& mensagem, const std::string& tag, const std::string& unidade) {
    core::DM().RegistrarExcecao(mensagem, tag, unidade);
  };
  return r;
}

}  // namespace

void SetRegistroExcecao(TRegistroExcecao registro) {
  std::lock_guard lock(RegistroMutex());
  Registro() = std::move(registro);
}

void RegistrarExcecaoSinc(const std::string& mensagem, const std::string& tag, const std::string& unidade) {
  TRegistroExcecao r;
  {
    std::lock_guard lock(RegistroMutex());
    r = Registro();
  }
  try {
    if (r) r(mensagem, tag, unidade);
  } catch (...) {
    // The log never stops a synchronisation.
  }
}

namespace {
std::atomic<int> g_tempoLimite{60000};
}

int TempoLimiteSincronizacao() { return g_tempoLimite.load(); }
void SetTempoLimiteSincronizacao(int ms) { g_tempoLimite = ms; }

bool PedeReautenticacao(const IResponsePtr& r) { return r && (r->StatusCode() == 0 || r->StatusCode() == 401); }

TSincronizacaoPai::TSincronizacaoPai(db::Connection* pConexao, db::Transaction* pTransacao, const std::string& pToken,
                                     const std::string& pAmbiente)
    : FConexaoSinc(pConexao),
      FTransacaoSinc(pTransacao),
      FToken(pToken),
      FAmbiente(pAmbiente),
      FultimaSincronizacao(core::DataHoraZero()) {}

TSincronizacaoPai::~TSincronizacaoPai() = default;

std::string TSincronizacaoPai::Token() const {
  std::lock_guard lock(FMutex);
  return FToken;
}
void TSincronizacaoPai::SetToken(const std::string& value) {
  std::lock_guard lock(FMutex);
  FToken = value;
}
std::string TSincronizacaoPai::EmpresaIdpk() const {
  std::lock_guard lock(FMutex);
  return FEmpresa;
}
void TSincronizacaoPai::SetEmpresaIdpk(const std::string& value) {
  std::lock_guard lock(FMutex);
  FEmpresa = value;
}
std::string TSincronizacaoPai::UsuarioIdpk() const {
  std::lock_guard lock(FMutex);
  return FUsuario;
}
void TSincronizacaoPai::SetUsuarioIdpk(const std::string& value) {
  std::lock_guard lock(FMutex);
  FUsuario = value;
}
QDateTime TSincronizacaoPai::ultimaSincronizacao() const {
  std::lock_guard lock(FMutex);
  return FultimaSincronizacao;
}
void TSincronizacaoPai::SetultimaSincronizacao(const QDateTime& value) {
  std::lock_guard lock(FMutex);
  FultimaSincronizacao = value;
}

std::string TSincronizacaoPai::UrlApi(const std::string& recurso) const {
  return MontarUrlApi(FAmbiente, "/api/v1/" + recurso);
}

std::string TSincronizacaoPai::UltimaAlteracaoQuery() const {
  return UrlEncode(core::FormatDateTimeBR("dd-mm-yyyy hh:nn:ss", ultimaSincronizacao()));
}

void TSincronizacaoPai::Registrar(const std::string& mensagem, const std::string& tag) const {
  RegistrarExcecaoSinc(mensagem, tag, NomeUnidade());
}

TSincronizacaoPai::TResultado TSincronizacaoPai::EnviarAutenticado(const std::function<IResponsePtr(IApi&)>& enviar,
                                                                   bool semRespostaReautentica, int timeout) {
  if (timeout < 0) timeout = TempoLimiteSincronizacao();
  auto enviarUmaVez = [&]() -> IResponsePtr {
    auto api = TApi::New("", timeout, timeout);
    api->HeaderCustom("Authorization", "Bearer " + Token());
    return enviar(*api);
  };
  TResultado out;
  out.resposta = enviarUmaVez();
  bool pede = PedeReautenticacao(out.resposta) || (semRespostaReautentica && !out.resposta);
  if (!pede || !FReauthentication) return out;
  // One re-login, then the same request once more.
  bool novoToken = FReauthentication();
  if (!novoToken || Token().empty()) {
    out.resposta = nullptr;
    out.reautenticacaoFalhou = true;
    return out;
  }
  out.resposta = enviarUmaVez();
  if (PedeReautenticacao(out.resposta)) {
    // Refused again right after a login: give up rather than loop.
    out.resposta = nullptr;
    out.reautenticacaoFalhou = true;
  }
  return out;
}

bool TSincronizacaoPai::BaixarTabela(const TDownloadTabela& d) {
  auto query = std::make_unique<db::Query>(*FConexaoSinc, FTransacaoSinc);
  MontarUpdateOrInsertSinc(*query, d.tabela, d.chave);

  bool completo = true;
  long long inicial = 0, total = 0;
  std::string pedirTotal = "S";
  for (;;) {
    std::string url = UrlApi(d.recurso) + "?empresa_idpk=" + UrlEncode(EmpresaIdpk());
    if (d.comUltimaAlteracao) url += "&ultima_alteracao=" + UltimaAlteracaoQuery();
    if (d.paginado)
      url += "&registro_inicial=" + std::to_string(inicial) + "&qtde_registros=" + std::to_string(d.tamanhoPagina) +
             "&total_registros=" + pedirTotal;
    if (!d.tipoConsulta.empty()) url += "&tipo_consulta=" + UrlEncode(d.tipoConsulta);
    for (const auto& [k, v] : d.extras) url += "&" + UrlEncode(k) + "=" + UrlEncode(v);

    TResultado r;
    try {
      r = EnviarAutenticado([&](IApi& api) { return api.Get(url); });
    } catch (const std::exception& e) {
      Registrar(e.what(), d.tagRequisicao);
      return false;
    }
    if (!r.Respondeu()) return false;
    if (r.resposta->StatusCode() == 401) return false;  // no closure: nothing more to ask
    bool ok = false;
    Json body = core::ParseJson(r.resposta->GetResponseData(), &ok);
    if (!ok || !body.is_object()) return false;
    if (d.exigeSucesso && core::PegarJsonTexto(body, "status") != "sucesso") return false;
    if (r.resposta->StatusCode() < 200 || r.resposta->StatusCode() > 299) return false;
    const Json* registros = nullptr;
    if (!core::TentarPegarJsonArray(body, "registros", registros) || registros->empty()) return completo;

    try {
      core::DM().ExecInTransaction(*FTransacaoSinc, [&] {
        query->SetArraySize(static_cast<int>(registros->size()));
        int linhas = 0;
        for (const Json& row : *registros) {
          if (!row.is_object() || core::PegarJsonInt64(row, d.chave) == 0) continue;
          Json linha = row;
          for (const auto& [col, valor] : d.padroes)
            if (!linha.contains(col)) linha[col] = valor;
          PreencherParametrosComJsonSinc(*query, linha, linhas++);
        }
        if (linhas > 0) query->Execute(linhas);
      }, false);
    } catch (const std::exception& e) {
      Registrar(e.what(), d.tagGravacao);
      completo = false;
    }

    if (pedirTotal == "S") {
      pedirTotal = "N";
      total = core::PegarJsonInt64(body, "total_registros");
    }
    if (!d.paginado) return completo;
    inicial += d.tamanhoPagina;
    if (inicial >= total) return completo;
  }
}

}  // namespace kv::sync
