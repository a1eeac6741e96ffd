#include "sync/sincronizacao_pai.h"

#include <atomic>
#include <memory>

#include "core/db/query.h"
#include "core/dm.h"
#include "core/formato_br.h"
#include "core/resource_json.h"
#include "core/transferencias.h"
#include "sync/api_config.h"
#include "sync/gravador_lote.h"
#include "sync/sincronizacao_interno.h"
#include "sync/sincronizacao_ui.h"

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

bool PedeReautenticacao(const IResponsePtr& r, bool zero) {
  return r && ((zero && r->StatusCode() == 0) || r->StatusCode() == 401);
}
bool PedeReautenticacao(const IResponsePtr& r) { return PedeReautenticacao(r, true); }

namespace {
std::atomic<bool> g_respostaNaoCompreendida{false};
}

void RegistrarRespostaNaoCompreendida(int status, const std::string& corpo, const std::string& tag,
                                      const std::string& unidade) {
  g_respostaNaoCompreendida = true;
  RegistrarExcecaoSinc("Resposta do servidor não compreendida (HTTP " + std::to_string(status) +
                           "): " + corpo.substr(0, 2000),
                       tag, unidade);
}

void IniciarRodadaRespostas() { g_respostaNaoCompreendida = false; }
bool HouveRespostaNaoCompreendida() { return g_respostaNaoCompreendida.load(); }

bool AvisarRespostaNaoCompreendida() {
  if (!g_respostaNaoCompreendida.exchange(false)) return false;
  ChamarUI(SincronizacaoUI().Toast, MensagemRespostaNaoCompreendida(), std::string("aviso"), std::string("TopCentro"), 6);
  return true;
}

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

IResponsePtr TSincronizacaoPai::EnviarUmaVez(const std::function<IResponsePtr(IApi&)>& enviar, int timeout) const {
  if (timeout < 0) timeout = TempoLimiteSincronizacao();
  auto api = TApi::New("", timeout, timeout);
  api->HeaderCustom("Authorization", "Bearer " + Token());
  return enviar(*api);
}

TSincronizacaoPai::TResultado TSincronizacaoPai::EnviarAutenticado(const std::function<IResponsePtr(IApi&)>& enviar,
                                                                   int timeout) {
  return ReautenticarSePedir(enviar, EnviarUmaVez(enviar, timeout), timeout);
}

// No answer at all asks for no re-login (see ConcluirPagina): over a silent server the login and the
// resend would each wait their whole time-out, and the operator would be told of a login error.
TSincronizacaoPai::TResultado TSincronizacaoPai::ReautenticarSePedir(const std::function<IResponsePtr(IApi&)>& enviar,
                                                                     IResponsePtr primeira, int timeout, bool zero) {
  TResultado out;
  out.resposta = std::move(primeira);
  if (!PedeReautenticacao(out.resposta, zero) || !FReauthentication) return out;
  // One re-login, then the same request once more.
  bool novoToken = FReauthentication();
  if (!novoToken || Token().empty()) {
    out.resposta = nullptr;
    out.reautenticacaoFalhou = true;
    return out;
  }
  out.reautenticou = true;
  out.resposta = EnviarUmaVez(enviar, timeout);
  if (PedeReautenticacao(out.resposta, zero)) {
    // Refused again right after a login: give up rather than loop.
    out.resposta = nullptr;
    out.reautenticacaoFalhou = true;
  }
  return out;
}

std::string TSincronizacaoPai::PecaEmpresa() const { return "?empresa_idpk=" + UrlEncode(EmpresaIdpk()); }

std::string TSincronizacaoPai::PecaMarca() const { return "&ultima_alteracao=" + UltimaAlteracaoQuery(); }

std::string TSincronizacaoPai::PecaPaginas(long long inicial, int tamanho, const std::string& contar) {
  return "&registro_inicial=" + std::to_string(inicial) + "&qtde_registros=" + std::to_string(tamanho) +
         "&total_registros=" + contar;
}

// A page as it arrives, before anything of it is written.
struct TSincronizacaoPai::TPaginaRecebida {
  std::string url;
  TResultado r;
  std::string erro;  // what the request raised: logged by the writing thread, in page order
  bool lida = false;  // a 2xx answer whose body reads as a JSON object
  Json body;
  std::string naoCompreendida;  // the body of an answer that is not a JSON object (logged in page order)
  bool zero = true;             // status 0 asks for a re-login (else it is read like any answer)
  bool respostaErro = false;    // a JSON object with a status other than 2xx (read, never written)

  void Ler() {
    naoCompreendida.clear();
    respostaErro = false;
    if (!r.Respondeu() || PedeReautenticacao(r.resposta, zero)) return;
    const int status = r.resposta->StatusCode();
    bool ok = false;
    Json lido = core::ParseJson(r.resposta->GetResponseData(), &ok);
    if (!ok || !lido.is_object()) {
      naoCompreendida = r.resposta->GetResponseData().substr(0, 2000);
      if (naoCompreendida.empty()) naoCompreendida = "(vazia)";
      return;
    }
    // Only a 2xx answer is read as a page: an error answer that carries records would be written as
    // data the server refused to give (unsafe input).
    if (status < 200 || status > 299) {
      respostaErro = true;
      return;
    }
    body = std::move(lido);
    lida = true;
  }
};

TSincronizacaoPai::TPaginaRecebida TSincronizacaoPai::PedirPagina(const TPaginas& p, long long inicial,
                                                                  const std::string& contar) const {
  TPaginaRecebida pg;
  pg.zero = p.zeroReautentica;
  try {
    pg.url = p.url(inicial, contar);
    if (p.autenticado) {
      pg.r.resposta = EnviarUmaVez([&](IApi& api) { return api.Get(pg.url); }, -1);
    } else {
      auto api = TApi::New("", TempoLimiteSincronizacao(), TempoLimiteSincronizacao());
      pg.r.resposta = api->Get(pg.url);
    }
  } catch (const std::exception& e) {
    pg.erro = e.what();
    return pg;
  }
  pg.Ler();
  return pg;
}

// Fault mended (a silent server holds a run for minutes per request): no answer at all (no connection,
// time-out) asks for no re-login. Logging in again there waits a whole time-out more, and so does the
// resend after it; the login drops the cached sign-in first and says "Erro ao reautenticar" for what is
// an outage. Only 401 (and status 0 where it is asked for) re-logs in.
void TSincronizacaoPai::ConcluirPagina(const TPaginas& p, TPaginaRecebida& pg) {
  if (!pg.erro.empty() || !p.reautentica || !PedeReautenticacao(pg.r.resposta, p.zeroReautentica) || !FReauthentication)
    return;
  try {
    if (p.reautenticacaoRecomeca) {
      // Only the re-login here: the caller asks again from the first page.
      TResultado r;
      if (!FReauthentication() || Token().empty()) r.reautenticacaoFalhou = true;
      else r.reautenticou = true;
      pg.r = std::move(r);
      pg.lida = false;
      return;
    }
    if (p.autenticado) {
      pg.r = ReautenticarSePedir([&](IApi& api) { return api.Get(pg.url); }, pg.r.resposta, -1, p.zeroReautentica);
    } else {
      // A download sent without the token (the cities) logs in again all the same, and asks the page
      // again as before: without the token.
      TResultado r;
      if (!FReauthentication() || Token().empty()) {
        r.reautenticacaoFalhou = true;
      } else {
        r.reautenticou = true;
        r.resposta = TApi::New("", TempoLimiteSincronizacao(), TempoLimiteSincronizacao())->Get(pg.url);
        if (PedeReautenticacao(r.resposta, p.zeroReautentica)) {
          r.resposta = nullptr;
          r.reautenticacaoFalhou = true;
        }
      }
      pg.r = std::move(r);
    }
  } catch (const std::exception& e) {
    pg.erro = e.what();
    return;
  }
  pg.Ler();
}

bool TSincronizacaoPai::BaixarPaginas(const TPaginas& p, const TGravarPagina& gravar,
                                      const std::function<void()>& aposPagina) {
  bool completo = true;
  bool recomecou = false;
  FFimPaginas = TFimPaginas::Completo;
  long long inicial = 0, total = 0;
  std::string contar = "S";
  TPaginaRecebida pg = PedirPagina(p, inicial, contar);
  for (;;) {
    // A re-login runs here, on the caller's thread, as every write does.
    ConcluirPagina(p, pg);
    if (!pg.erro.empty()) {
      if (p.registraRequisicao && !p.tagRequisicao.empty()) Registrar(pg.erro, p.tagRequisicao);
      FFimPaginas = TFimPaginas::SemResposta;
      return false;
    }
    // A download that starts again after a re-login does so from its first page, once per call.
    if (p.reautenticacaoRecomeca && pg.r.reautenticou && !recomecou) {
      recomecou = true;
      inicial = 0;
      contar = "S";
      pg = PedirPagina(p, inicial, contar);
      continue;
    }
    // An answer that is not JSON ends the download; it is also logged and remembered for the run,
    // whose end then says the answer was not understood: unsaid, a synchronisation that stopped
    // partway would be reported to the operator as complete.
    if (!pg.naoCompreendida.empty())
      RegistrarRespostaNaoCompreendida(pg.r.resposta->StatusCode(), pg.naoCompreendida, p.tagRequisicao, NomeUnidade());
    if (!pg.lida) {
      // An error answer ends the download after the purge, as an answer without records does.
      if (pg.respostaErro && aposPagina) aposPagina();
      FFimPaginas = pg.r.Respondeu() && !PedeReautenticacao(pg.r.resposta, p.zeroReautentica) ? TFimPaginas::Ilegivel
                                                                             : TFimPaginas::SemResposta;
      return false;
    }
    const Json& body = pg.body;

    const Json* registros = nullptr;
    const bool temRegistros = core::TentarPegarJsonArray(body, "registros", registros);
    const std::string statusApi = core::PegarJsonTexto(body, "status");
    // A page the server did not call a success is not written; the paging goes on to the total.
    const bool pular = p.sucessoPorPagina && statusApi != "sucesso";
    static const Json kSemRegistros = Json::array();
    if (!pular && !temRegistros && p.sucessoSemRegistrosSegue && statusApi == "sucesso") registros = &kSemRegistros;
    else if (!pular && !temRegistros) {
      FFimPaginas = TFimPaginas::Ilegivel;
      if (aposPagina) aposPagina();
      // An answer without records ends the download; it is a failure when the server says so.
      return completo && (statusApi.empty() || statusApi == "sucesso");
    }
    if (!pular && registros->empty() && p.vazioEncerra) {
      if (aposPagina) aposPagina();
      return completo;
    }
    // A synchroniser that demands the server's success ends the download on any other status.
    if (p.exigeSucesso && statusApi != "sucesso") {
      FFimPaginas = TFimPaginas::Ilegivel;
      if (aposPagina) aposPagina();
      return false;
    }
    if (contar == "S") total = core::PegarJsonInt64(body, "total_registros");
    if (pular) completo = false;
    const long long proximo = inicial + p.tamanhoPagina;
    const bool haProxima = p.tamanhoPagina > 0 && proximo < total;
    if (!pular && !registros->empty() && (!GravarAntes(p) || !GravarPagina(p, body, *registros, gravar))) completo = false;
    if (aposPagina) aposPagina();

    if (!haProxima) return completo;
    inicial = proximo;
    contar = "N";
    pg = TPaginaRecebida();  // the written page is released before the next one is asked for
    pg = PedirPagina(p, inicial, contar);
  }
}

namespace {

// The key a log line names a record by: the given member, else the first "..._idpk" member.
std::string ChaveRegistro(const Json& registro, const std::string& chave) {
  if (!registro.is_object()) return "(registro inválido)";
  auto texto = [](const Json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); };
  if (!chave.empty() && registro.contains(chave)) return chave + " " + texto(registro[chave]);
  for (auto it = registro.begin(); it != registro.end(); ++it) {
    const std::string& k = it.key();
    if (k == "idpk" || (k.size() > 5 && k.compare(k.size() - 5, 5, "_idpk") == 0)) return k + " " + texto(it.value());
  }
  return "(sem chave)";
}

}  // namespace

bool TSincronizacaoPai::GravarAntes(const TPaginas& p) {
  if (!p.antesDaPagina) return true;
  try {
    core::DM().ExecInTransaction(*FTransacaoSinc, [&] { p.antesDaPagina(); }, false);
    return true;
  } catch (const std::exception& e) {
    RegistrarGravacao(p, e.what());
    return false;
  }
}

void TSincronizacaoPai::RegistrarGravacao(const TPaginas& p, const std::string& mensagem) const {
  if (!p.registraGravacao) return;
  if (!p.tagTransacao.empty()) Registrar(mensagem, p.tagTransacao);
  Registrar(mensagem, p.tagGravacao);
}

bool TSincronizacaoPai::GravarPagina(const TPaginas& p, const Json& resposta, const Json& registros,
                                     const TGravarPagina& gravar) {
  auto& dm = core::DM();
  try {
    dm.ExecInTransaction(*FTransacaoSinc, [&] { gravar(resposta, registros); }, false);
    return true;
  } catch (const std::exception& e) {
    if (registros.size() == 1) {
      RegistrarGravacao(p, "Registro não gravado (" + ChaveRegistro(registros[0], p.chave) + "): " + e.what());
      return false;
    }
  }
  // The page failed as a whole: once more, each record in its own savepoint. Dropping the whole page
  // would lose its good records for good: the bad one fails again on every later run.
  int falhas = 0;
  try {
    dm.ExecInTransaction(*FTransacaoSinc, [&] {
      for (const Json& registro : registros) {
        const Json um = Json::array({registro});
        try {
          dm.ExecInTransaction(*FTransacaoSinc, [&] { gravar(resposta, um); }, false);
        } catch (const std::exception& e) {
          ++falhas;
          RegistrarGravacao(p, "Registro não gravado (" + ChaveRegistro(registro, p.chave) + "): " + e.what());
        }
      }
    }, false);
  } catch (const std::exception& e) {
    RegistrarGravacao(p, e.what());
    return false;
  }
  return falhas == 0;
}

std::optional<Json> TSincronizacaoPai::ConsultarJson(const std::string& url, bool zero) {
  const auto enviar = [&](IApi& api) { return api.Get(url); };
  TResultado r = ReautenticarSePedir(enviar, EnviarUmaVez(enviar, -1), -1, zero);
  if (!r.Respondeu() || PedeReautenticacao(r.resposta)) return std::nullopt;
  bool ok = false;
  Json body = core::ParseJson(r.resposta->GetResponseData(), &ok);
  if (!ok || !body.is_object()) {
    RegistrarRespostaNaoCompreendida(r.resposta->StatusCode(), r.resposta->GetResponseData(), "ConsultarJson",
                                     NomeUnidade());
    return std::nullopt;
  }
  if (r.resposta->StatusCode() < 200 || r.resposta->StatusCode() > 299) return std::nullopt;
  return body;
}

bool TSincronizacaoPai::BaixarTabela(const TDownloadTabela& d) {
  TGravadorLote gravador(*FConexaoSinc, FTransacaoSinc, d.tabela, d.chave);
  TPaginas p;
  p.tamanhoPagina = d.paginado ? d.tamanhoPagina : 0;
  p.autenticado = d.autenticado;
  p.vazioEncerra = d.vazioEncerra;
  p.exigeSucesso = d.exigeSucesso;
  p.sucessoPorPagina = d.sucessoPorPagina;
  p.zeroReautentica = d.zeroReautentica;
  p.reautenticacaoRecomeca = d.reautenticacaoRecomeca;
  p.tagRequisicao = d.tagRequisicao;
  p.tagGravacao = d.tagGravacao;
  p.tagTransacao = d.tagTransacao;
  // A member without a request tag drops a failed request silently.
  p.registraRequisicao = !d.tagRequisicao.empty();
  p.chave = d.chave;
  p.url = d.url ? d.url : [&](long long inicial, const std::string& contar) {
    std::string url = UrlApi(d.recurso) + PecaEmpresa();
    if (d.comUltimaAlteracao) url += PecaMarca();
    if (d.paginado) url += PecaPaginas(inicial, d.tamanhoPagina, contar);
    if (!d.tipoConsulta.empty()) url += "&tipo_consulta=" + UrlEncode(d.tipoConsulta);
    for (const auto& [k, v] : d.extras) url += "&" + UrlEncode(k) + "=" + UrlEncode(v);
    return url;
  };
  return BaixarPaginas(p, [&](const Json&, const Json& registros) {
    gravador.Reiniciar();
    gravador.Reservar(static_cast<int>(registros.size()));
    for (const Json& row : registros) {
      if (d.chaveTexto ? !ChaveNaoVazia(row, d.chave) : !ChaveNumericaNaoZero(row, d.chave, d.tabela)) continue;
      if (d.padroes.empty()) {
        gravador.Adicionar(row);
        continue;
      }
      Json linha = row;
      for (const auto& [col, valor] : d.padroes)
        if (!linha.contains(col)) linha[col] = valor;
      gravador.Adicionar(linha);
    }
    gravador.Executar();
    if (d.aposPagina) d.aposPagina(registros);
  });
}

}  // namespace kv::sync
