/*
 * Opens one database connection, builds every synchroniser on it and signs them in. Login first
 * tries the cache file for the e-mail and environment, then the server, and a successful one
 * passes its token to the whole set. When a synchroniser's request is answered as not
 * authenticated, the closure given to it at creation leads back here: the cached login is dropped
 * and a new one made with the credentials the screen supplies. The engine's own token, company,
 * user and callbacks sit behind one mutex, which is released before other objects are called.
 */
#include "sync/sincronizacao_parent.h"

#include <QDateTime>

#include <algorithm>
#include <filesystem>

#include "core/arquivos.h"
#include "core/avisos.h"
#include "core/conectividade.h"
#include "core/dispositivo_empresa.h"
#include "core/db/connection.h"
#include "core/db/transaction.h"
#include "core/dm.h"
#include "core/formato_br.h"
#include "core/resource_base64.h"
#include "core/resource_device.h"
#include "core/resource_json.h"
#include "core/resource_thread.h"
#include "sync/login_cache.h"

namespace fs = std::filesystem;

namespace kv::sync {

namespace {

// Removes CR LF pairs anywhere, then trims blanks, tabs and breaks at both ends: " ab\r\ncd\n"
// becomes "abcd". A lone CR or LF in the middle stays. Text made only of such characters gives an
// empty token.
std::string LimparToken(std::string t) {
  std::string out;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n') {
      ++i;
      continue;
    }
    out += t[i];
  }
  size_t b = out.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return out.substr(b, out.find_last_not_of(" \t\r\n") - b + 1);
}

// Unlike the token cleaner, this drops each CR and LF even when unpaired, so encoded text that was
// wrapped over several lines becomes one.
std::string SemQuebras(std::string s) {
  s.erase(std::remove_if(s.begin(), s.end(), [](char c) { return c == '\r' || c == '\n'; }), s.end());
  return s;
}

// Only the token read is guarded. An exception from the other device queries leaves through the
// login call to its caller.
Json ObjetoDispositivo() {
  std::string token;
  try {
    token = core::PegarDeviceToken();
  } catch (const std::exception&) {
    // An unreadable token file: the server registers the device without one.
  }
  return Json{{"dis_sistema_integrado_idpk", kSistemaIntegradoIdpk},
              {"dis_descricao", core::PegarNomeDispositivo()},
              {"dis_token", token},
              {"dis_sistema_operacional", core::PegarSistemaOperacional()},
              {"dis_sistema_operacional_versao", core::PegarVersaoWindows()}};
}

}  // namespace

// Each synchroniser starts with an empty token and gets the real one later through the list, which
// holds plain pointers. The caller must therefore keep the returned object in a member for as long
// as the list is used. The answer record and the closure are handed over here, so both must be set
// before the first call.
template <class T>
std::unique_ptr<T> TSincronizacao::Criar() {
  auto s = std::make_unique<T>(FConexaoSinc.get(), &FConexaoSinc->DefaultTransaction(), "", FAmbiente);
  s->setResponse(FResponse.get());
  s->SetReauthentication(reauthenticate);
  FTodos.push_back(s.get());
  return s;
}

TSincronizacao::TSincronizacao(const std::string& ambiente, const std::string& database) : FAmbiente(ambiente) {
  FConexaoSinc = std::make_unique<db::Connection>("conexaoSinc");
  auto& p = FConexaoSinc->Params();
  p.database = database.empty() ? core::DM().DatabasePath() : database;
  p.charset = "UTF8";
  p.lockWait = true;
  // The uploads and receives run the same few statements for every row: prepared once, kept.
  p.statementCache = true;
  // On failure the constructor ends here, so the destructor does not run; nothing has been
  // registered with the data module yet.
  try {
    FConexaoSinc->Connect();
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("Erro de conexão com o banco de dados: ") + e.what());
  }
  // Only a connection to the data module's own database is registered there. The flag lets the
  // destructor undo exactly that; a connection opened on an explicit path is never registered.
  if (database.empty()) {
    core::DM().RegistrarConexao(FConexaoSinc.get());
    FRegistrada = true;
  }
  FResponse = std::make_unique<TApiResponse>();
  // The closure holds this engine's address and is shared by all synchronisers, so none of them
  // may use it after the engine is gone.
  reauthenticate = [this] { return Reautenticar(); };
  // Core asks this before its own downloads.
  InstalarVerificadorInternet();

  FAuth = Criar<TAuth>();
  FErro = Criar<TErro>();
  FBoleto = Criar<TFinanceiroMovimentoBoleto>();
  FProduto = Criar<TProduto>();
  FProdutoAnp = Criar<TProdutoAnp>();
  FProdutoEstoque = Criar<TProdutoEstoque>();
  FProdutoOrigem = Criar<TProdutoOrigem>();
  FProdutoUnidade = Criar<TProdutoUnidade>();
  FProdutoPacoteBarra = Criar<TProdutoPacoteBarra>();
  FProdutoAdicional = Criar<TProdutoAdicionais>();
  FProdutoNcm = Criar<TProdutoNcm>();
  FCliente = Criar<TCliente>();
  FPix = Criar<TFinanceiroMovimentoPix>();
  FSequenciaFiscal = Criar<TSequenciaFiscal>();
  FVenda = Criar<TVenda>();
  FFormaPgto = Criar<TFormaPgto>();
  FcondicaoPgto = Criar<TCondicaoPgto>();
  FTabelaPreco = Criar<TTabelaPreco>();
  FFinanceiroBanco = Criar<TFinanceiroBanco>();
  FFinanceiroCategoria = Criar<TFinanceiroCategoria>();
  FFinanceiroConta = Criar<TFinanceiroConta>();
  // A second object of the same type as FPix, with its own state; both are in the list and both
  // receive token and company.
  FFinanceiroPix = Criar<TFinanceiroMovimentoPix>();
  FFinanceiroCartao = Criar<TFinanceiroMovimentoCartao>();
  FFinanceiroBancoPos = Criar<TFinanceiroBancoPos>();
  FFinanceiroContaLancamento = Criar<TFinanceiroContaLancamento>();
  FFinanceiroMovimentoLancamento = Criar<TFinanceiroMovimentoLancamento>();
  FCaixa = Criar<TCaixa>();
  FCidade = Criar<TCidade>();
  FIbpt = Criar<TIbpt>();
  FContaReceber = Criar<TFinanceiroMovimento>();
  FExclusoes = Criar<TExclusoes>();
  FRegraFiscal = Criar<TRegraFiscal>();
  FNfce = Criar<TNfce>();
  FNotaFiscalRegraPreenchimento = Criar<TNotaFiscalRegraPreenchimento>();
  FFiscalTabelaPreco = Criar<TFiscalTabelaPreco>();
  FUltimaAlteracao = Criar<TUltimaAlteracao>();
  FUsuarioEmpresa = Criar<TUsuarioEmpresa>();
  FUsuarioTipoPermissao = Criar<TUsuarioTipoPermissao>();
  FVendedor = Criar<TVendedores>();
  FInterno = Criar<TInterno>();
  FEmpresa = Criar<TEmpresa>();
  FCategoria = Criar<TCategoria>();
  FPdv = Criar<TPdv>();
  FSistemaIntegrado = Criar<TSistemaIntegrado>();
  FDevolucao = Criar<TDevolucao>();
  FValeCredito = Criar<TValeCredito>();
  FPersonalizacao = Criar<TPersonalizacao>();
  // The sale uploader settles what the server already holds through this engine's receives.
  FPdv->ReceberVendaPorChave = [this](const std::string& chave) { return FVenda->Get("", chave); };
  FPdv->ReceberNfcePorChave = [this](const std::string& chave) { FNfce->Get("", chave); };
  FPdv->ReceberValePorId = [this](const std::string& vale) { FValeCredito->Get(vale, true); };
  FPdv->ExisteNfce = [this](const std::string& nfce, const std::string& serie, const std::string& numero, double total) {
    return FNfce->GetExisteNfce(nfce, serie, numero, total, false);
  };
}

// Unregisters while the connection object still exists, then disconnects. The synchronisers are
// members and are freed after this body, when the connection is already closed.
TSincronizacao::~TSincronizacao() {
  if (FRegistrada) core::DM().RemoverConexao(FConexaoSinc.get());
  FTodos.clear();
  if (FConexaoSinc && FConexaoSinc->Connected()) FConexaoSinc->Disconnect();
}

db::Transaction& TSincronizacao::TransacaoSinc() { return FConexaoSinc->DefaultTransaction(); }

// Returns a copy made under the lock, so a login on another thread cannot change the text the
// caller is using.
std::string TSincronizacao::Token() const {
  std::lock_guard lock(FMutex);
  return FToken;
}

// The lock covers only the engine's copy; each synchroniser then stores its own under its own
// lock. An empty value clears the token everywhere.
void TSincronizacao::SetToken(const std::string& value) {
  {
    std::lock_guard lock(FMutex);
    FToken = value;
  }
  for (auto* s : FTodos) s->SetToken(value);
}

std::string TSincronizacao::EmpresaIdpk() const {
  std::lock_guard lock(FMutex);
  return FEmpresaIdpk;
}

void TSincronizacao::SetEmpresaIdpk(const std::string& value) {
  {
    std::lock_guard lock(FMutex);
    FEmpresaIdpk = value;
  }
  for (auto* s : FTodos) s->SetEmpresaIdpk(value);
}

std::string TSincronizacao::UsuarioIdpk() const {
  std::lock_guard lock(FMutex);
  return FUsuarioIdpk;
}

// Unlike token and company, the user goes to this one synchroniser only; the others do not receive
// it from here.
void TSincronizacao::SetUsuarioIdpk(const std::string& value) {
  {
    std::lock_guard lock(FMutex);
    FUsuarioIdpk = value;
  }
  FUsuarioTipoPermissao->SetUsuarioIdpk(value);
}

std::string TSincronizacao::AuthFilePath() const {
  std::lock_guard lock(FMutex);
  return FAuthFilePath;
}

// A re-login already running keeps the copy of the callbacks it took at its start; the new set
// serves the next one.
void TSincronizacao::SetUsuarioReautenticacao(TUsuarioReautenticacao u) {
  std::lock_guard lock(FMutex);
  FUsuario = std::move(u);
}

TUsuarioReautenticacao TSincronizacao::UsuarioReautenticacao() const {
  std::lock_guard lock(FMutex);
  return FUsuario;
}

// The installed function captures nothing, so it stays valid after the engine that installed it is
// destroyed. The toast appears only when the caller asks for it.
void InstalarVerificadorInternet() {
  core::DefinirVerificadorInternet([](bool mostrarAviso) {
    bool online = TApi::HaveInternet();
    if (!online && mostrarAviso) core::ExibirToast(core::MensagemSemInternet(), "aviso", "TopCentro", 5);
    return online;
  });
}

bool TSincronizacao::HaveConnection() { return TApi::HaveInternet(); }

// Returns the cached answer or the server's, whatever its status, and nothing for a null payload;
// only a cache hit or a "sucesso" changes the token. The payload may gain a device object.
// `doCache` ends true only when the cache served the login.
std::optional<Json> TSincronizacao::Autenticar(Json* payload, bool forceAuth, bool* doCache) {
  if (doCache) *doCache = false;
  if (!payload) return std::nullopt;
  const std::string email = core::PegarJsonTexto(*payload, "email");
  const std::string senha = core::PegarJsonTexto(*payload, "senha");
  const std::string caminho = CaminhoLoginCache(email, FAmbiente);
  MoverLoginCacheAntigo(email, FAmbiente);
  {
    std::lock_guard lock(FMutex);
    FAuthFilePath = caminho;
  }
  core::DefinirArquivoLoginCache(caminho);
  // With the file gone, the check below finds nothing and the login goes to the server.
  if (forceAuth) ApagarLoginCache(caminho);

  // This overload reports a file-system error through `ec` instead of throwing; the file then
  // counts as absent and the server is asked.
  std::error_code ec;
  if (fs::exists(caminho, ec)) {
    bool ok = false;
    Json cache = core::ParseJson(core::LerArquivoTexto(caminho), &ok);
    if (ok && cache.is_object()) {
      std::string senhaCache;
      try {
        senhaCache = core::DecodificarBase64(core::PegarJsonTexto(cache, "senha"));
      } catch (const std::exception&) {
      }
      QDateTime expira;
      bool temValidade = core::TryStrToDateTimeBR(core::PegarJsonTexto(cache, "token_exp"), expira);
      // The cached login must have the same password and more than 900 seconds left. With an
      // expiry of 10:00:00, it is accepted at 09:44:59 and refused from 09:45:00 on. A missing or
      // unreadable expiry refuses it too.
      if (senhaCache == senha && temValidade && QDateTime::currentDateTime().addSecs(900) < expira) {
        // Mends: a cached token ending in a line break would break the Authorization header of every request.
        SetToken(LimparToken(core::PegarJsonTexto(cache, "token")));
        if (doCache) *doCache = true;
        return cache;
      }
      // Reached when the cache was readable but its password or expiry did not pass.
      ApagarLoginCache(caminho);
    }
  }

  // A device object supplied by the caller is kept; a missing one, or a value that is not an
  // object, is replaced.
  if (!payload->contains("dispositivo") || !(*payload)["dispositivo"].is_object())
    (*payload)["dispositivo"] = ObjetoDispositivo();

  std::optional<Json> resposta = FAuth->Logar(payload);
  // The encoded password is added to the answer before saving because the cache check compares it
  // at the next login. The returned answer carries it too. Any other status leaves cache and token
  // untouched.
  if (resposta && core::PegarJsonTexto(*resposta, "status") == "sucesso") {
    (*resposta)["senha"] = SemQuebras(core::CodificarBase64(senha));
    SalvarLoginCache(caminho, core::JsonParaTextoEscapado(*resposta));
    SetToken(LimparToken(core::PegarJsonTexto(*resposta, "token")));
  }
  return resposta;
}

// Shows the failure in both cases, but clears the stored credentials, the cache file and the token
// only when `recusa` is true.
void TSincronizacao::ReagirRecusa(const std::optional<Json>& resposta, bool recusa, const std::string& caminho,
                                  const std::string& idpk) {
  TUsuarioReautenticacao u;
  {
    std::lock_guard lock(FMutex);
    u = FUsuario;
  }
  // The lambda captures the parameters and locals by reference, so it must have finished before
  // this method returns.
  core::RunOnMainThread([&] {
    if (recusa) {
      if (u.AtualizarDadosUsuarioReautenticacao) u.AtualizarDadosUsuarioReautenticacao("", "", idpk);
      ApagarLoginCache(caminho);
      SetToken("");
    }
    std::string msg = core::PegarJsonTexto(resposta ? &*resposta : nullptr, "mensagem");
    std::string texto = resposta ? "Erro ao reautenticar: " + msg : "Erro ao reautenticar";
    if (u.MostrarErro)
      u.MostrarErro(texto);
    else
      core::ExibirToast(texto, "erro", "TopCentro", 6);
    if (u.FecharAguarde) u.FecharAguarde();
  }, true);
}

// Returns true when a token is in place and the request is worth sending again.
bool TSincronizacao::Reautenticar() {
  TUsuarioReautenticacao u;
  {
    std::lock_guard lock(FMutex);
    u = FUsuario;
  }
  std::string email, senha, idpk;
  if (u.Credenciais) u.Credenciais(email, senha, idpk);
  const std::string caminho = CaminhoLoginCache(email, FAmbiente);
  // Without this, the login below could take the very token the server has just refused from the
  // cache.
  ApagarLoginCache(caminho);
  Json payload = {{"email", email}, {"senha", senha}};
  std::optional<Json> resposta;
  // An exception is logged and leaves `resposta` empty, so it goes on like a login that got no
  // answer.
  try {
    resposta = Autenticar(&payload, false);
  } catch (const std::exception& e) {
    RegistrarExcecaoSinc(e.what(), "Reautenticar", "sincronizacao.parent");
  }
  // A "sucesso" that brought an empty token still counts as failed.
  if (resposta && core::PegarJsonTexto(*resposta, "status") == "sucesso") return !Token().empty();
  // Only an explicit refusal signs the user out. Clearing the stored password and token on an outage (no
  // answer, a 5xx, an unreadable answer) would lose the credentials and lock the user out of the offline sign-in.
  const bool recusa = RecusaExplicita(resposta);
  // An answer whose status is neither "sucesso" nor "erro" leaves everything as it is, with no message,
  // and the token still held says the caller sends its request once more.
  if (resposta && core::PegarJsonTexto(*resposta, "status") != "erro") return !Token().empty();
  // A failure while reacting is logged and does not reach the synchroniser that asked for the
  // re-login; it gets false either way.
  try {
    ReagirRecusa(resposta, recusa, caminho, idpk);
  } catch (const std::exception& e) {
    RegistrarExcecaoSinc(e.what(), "Reautenticar", "sincronizacao.parent");
  }
  return false;
}

}  // namespace kv::sync
