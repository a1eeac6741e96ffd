// The base of every synchroniser: the engine's connection, transaction, token, environment, company,
// user, download watermark, re-authentication closure and shared last-answer record, plus the two
// procedures every synchroniser shares: an authenticated request that re-authenticates once, and the
// paged download of a table.
//
// Invariants:
// - Token, company and user are replaced and read under a lock, since a login on one worker may
//   replace them while another worker builds a request.
// - A request answered with status 0 or 401 re-authenticates at most once and is then sent once more;
//   a second 401 ends the operation as failed. Without a closure a 401 is an answer like any other.
//   Here a request that got no answer (a silent or unreachable server) is not repeated through a
//   re-login: that would only double the wait. (The send loops of the transaction synchronisers
//   re-authenticate on no answer too, by their own rule: see sincronizacao_transacoes.h.)
// - A download reports whether it reached its end: no answer, a body that is not JSON, a failed
//   re-login or a record that could not be written make it report failure (the caller then keeps its
//   watermark, so the record is asked again), while later pages still run after a failed write.
// - One bad record never costs its page: a page whose write fails is written again record by
//   record, each in its own savepoint; a record that fails is skipped and logged with its key and the
//   database's reason (the error console shows the log), and the rest of the page is kept.
// - Values taken from the server reach SQL only as bound parameters.
#pragma once

#include <QDateTime>

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sync/resource_api.h"

namespace kv::db {
class Connection;
class Transaction;
}  // namespace kv::db

namespace kv::sync {

using Json = nlohmann::ordered_json;

// The last answer of an upload that a screen reads afterwards.
class TApiResponse {
 public:
  const std::string& StatusApi() const { return FStatusApi; }
  void setStatusApi(const std::string& v) { FStatusApi = v; }
  const std::string& TagString() const { return FTagString; }
  void setTagString(const std::string& v) { FTagString = v; }
  const std::string& ResponseStr() const { return FResponseStr; }
  void setResponseStr(const std::string& v) { FResponseStr = v; }
  int StatusCode() const { return FStatusCode; }
  void setStatusCode(int v) { FStatusCode = v; }
  const std::string& Mensagem() const { return FMensagem; }
  void setMensagem(const std::string& v) { FMensagem = v; }

 private:
  std::string FStatusApi;    // the answer's "status"
  std::string FTagString;
  std::string FResponseStr;  // the answer's body
  int FStatusCode = 0;       // the HTTP status code
  std::string FMensagem;     // the answer's "mensagem"
};

// Re-authentication: logs in again; true when a new token is in place.
using TReauthentication = std::function<bool()>;

// Send and response time-outs of the synchronisers' requests (silence bounds, see TApi): 60,000 ms
// unless changed (tests, slow links).
int TempoLimiteSincronizacao();
void SetTempoLimiteSincronizacao(int ms);

// How one download asks for its pages and what ends it.
struct TPaginas {
  // The address of a page from its start offset and the count flag ("S" on the first request, "N"
  // after it); a download of one request ignores both.
  std::function<std::string(long long inicial, const std::string& contar)> url;
  int tamanhoPagina = 0;            // 0: one request
  bool autenticado = true;          // sends "Authorization: Bearer <token>"
  bool vazioEncerra = true;         // an empty "registros" ends the download (else paging goes on)
  bool exigeSucesso = false;        // a page is written only when "status" is "sucesso"; another ends it
  bool sucessoPorPagina = false;    // a page whose "status" is not "sucesso" is skipped; paging goes on
  bool sucessoSemRegistrosSegue = false;  // a "sucesso" page without "registros" counts as empty
  // Re-authentication: on 401 (even when the request carries no token), and on status 0 unless
  // `zeroReautentica` is off (the answer is then read as it came).
  bool reautentica = true;
  bool zeroReautentica = true;
  // After a re-authentication that leaves a token, the whole download again from its first page
  // (once per call) instead of the same page.
  bool reautenticacaoRecomeca = false;
  // A request that raised is logged under `tagRequisicao`; without one (or with
  // `registraRequisicao` off) it is dropped without a log row.
  std::string tagRequisicao;        // exception-log tags
  std::string tagGravacao;
  std::string tagTransacao;         // a failed write is logged with this tag too (before the page's)
  bool registraRequisicao = true;
  bool registraGravacao = true;     // false: a failed write is dropped without a log row
  // Runs before a page with records is written, in a transaction of its own; when it fails the page
  // is not written (the failure is logged with the page's tag).
  std::function<void()> antesDaPagina;
  std::string chave;                // key member named in the log of a failed record (default: the
                                    // first "..._idpk" member)
};

// Writes one page; runs inside one transaction on the synchroniser's transaction. `registros` is the
// answer's "registros" array (never empty).
using TGravarPagina = std::function<void(const Json& resposta, const Json& registros)>;

// What one bulk download asks and where its rows go.
struct TDownloadTabela {
  std::string recurso;              // after "/api/v1/", e.g. "ProdutoCategoria/Consultar"
  std::string tabela;               // local table
  std::string chave;                // key column; rows whose key reads as 0 are skipped
  bool chaveTexto = false;          // the filter is "key text not empty" instead
  bool paginado = true;
  int tamanhoPagina = 2000;
  bool comUltimaAlteracao = true;   // sends "ultima_alteracao"
  std::string tipoConsulta;         // "D", "R" or empty (not sent)
  bool exigeSucesso = false;        // write only when "status" is "sucesso"
  bool sucessoPorPagina = false;    // see TPaginas
  bool vazioEncerra = true;
  bool autenticado = true;
  bool zeroReautentica = true;
  bool reautenticacaoRecomeca = false;
  std::string tagRequisicao;        // exception-log tags
  std::string tagGravacao;
  std::string tagTransacao;
  std::vector<std::pair<std::string, std::string>> extras;  // further query keys
  // Columns added with this value when a row lacks them (so a download never clears local flags).
  std::vector<std::pair<std::string, Json>> padroes;
  // The address in the member's own order; when empty it is built from the fields above.
  std::function<std::string(long long inicial, const std::string& contar)> url;
  // Run after a page is written, in its transaction, with the page's records.
  std::function<void(const Json& registros)> aposPagina;
};

class TSincronizacaoPai {
 public:
  TSincronizacaoPai(db::Connection* pConexao, db::Transaction* pTransacao, const std::string& pToken,
                    const std::string& pAmbiente);
  virtual ~TSincronizacaoPai();
  TSincronizacaoPai(const TSincronizacaoPai&) = delete;
  TSincronizacaoPai& operator=(const TSincronizacaoPai&) = delete;

  TApiResponse* Response() const { return FResponse; }
  void setResponse(TApiResponse* value) { FResponse = value; }
  db::Connection* ConexaoSinc() const { return FConexaoSinc; }
  db::Transaction* TransacaoSinc() const { return FTransacaoSinc; }
  const std::string& Ambiente() const { return FAmbiente; }

  std::string Token() const;
  void SetToken(const std::string& value);
  std::string EmpresaIdpk() const;
  void SetEmpresaIdpk(const std::string& value);
  std::string UsuarioIdpk() const;
  void SetUsuarioIdpk(const std::string& value);
  QDateTime ultimaSincronizacao() const;
  void SetultimaSincronizacao(const QDateTime& value);
  const TReauthentication& Reauthentication() const { return FReauthentication; }
  void SetReauthentication(TReauthentication value) { FReauthentication = std::move(value); }

  // The unit name used as the origin of this synchroniser's log entries.
  virtual std::string NomeUnidade() const { return "sincronizacao.pai"; }

  // Base address + "/api/v1/" + resource.
  std::string UrlApi(const std::string& recurso) const;
  // The watermark as the query sends it: "DD-MM-YYYY HH:MM:SS", percent-encoded.
  std::string UltimaAlteracaoQuery() const;

  // Outcome of an authenticated request.
  struct TResultado {
    IResponsePtr resposta;       // null: no answer
    bool reautenticacaoFalhou = false;
    bool reautenticou = false;  // a re-authentication ran and left a token
    bool Respondeu() const { return resposta != nullptr; }
  };
  // Sends `enviar` with a fresh client carrying "Authorization: Bearer <token>"; on status 0 or 401
  // re-authenticates once and sends again.
  TResultado EnviarAutenticado(const std::function<IResponsePtr(IApi&)>& enviar, int timeout = -1);
  // The same request once, without re-authenticating on 0 or 401 (the caller reads the answer as it came).
  IResponsePtr EnviarSemReautenticar(const std::function<IResponsePtr(IApi&)>& enviar) const {
    return EnviarUmaVez(enviar, -1);
  }
  // A flag where the time-out goes is a mistake.
  TResultado EnviarAutenticado(const std::function<IResponsePtr(IApi&)>& enviar, bool) = delete;

  // The common paged download: asks every page, writes each in its own transaction through
  // `gravar`, and calls `aposPagina` after each page (written, skipped or failed). True when it
  // reached its end without a failure.
  bool BaixarPaginas(const TPaginas& p, const TGravarPagina& gravar, const std::function<void()>& aposPagina = {});
  // How the last BaixarPaginas of this synchroniser ended: after its last page, on a request that got no
  // answer (nothing came, the request raised, or the re-login left no answer), or on an answer it could
  // not read as a page (not a JSON object, a status outside 2xx, no "registros", or not the success
  // it demands).
  enum class TFimPaginas { Completo, SemResposta, Ilegivel };
  TFimPaginas FimUltimoDownload() const { return FFimPaginas; }
  // One authenticated GET whose answer is a JSON object under a 2xx status; nothing otherwise.
  // `zero` false: only a 401 asks for the re-login (a status 0 is a request that failed).
  std::optional<Json> ConsultarJson(const std::string& url, bool zero = true);
  // A bulk download of one table through BaixarPaginas.
  bool BaixarTabela(const TDownloadTabela& d);
  // Writes one page (see the invariants): false when a record failed.
  bool GravarPagina(const TPaginas& p, const Json& resposta, const Json& registros, const TGravarPagina& gravar);

  // Query pieces every member uses.
  std::string PecaEmpresa() const;                               // "?empresa_idpk=<company>"
  std::string PecaMarca() const;                                 // "&ultima_alteracao=<mark>"
  static std::string PecaPaginas(long long inicial, int tamanho, const std::string& contar);

 protected:
  // Logs through the data module's exception log when one is installed (see SetRegistroExcecao).
  void Registrar(const std::string& mensagem, const std::string& tag) const;

  // For its lifetime, the synchroniser's statements run in `t` (a transaction of the same connection)
  // instead of its own transaction; the own one comes back at its end.
  class TComTransacao {
   public:
    TComTransacao(TSincronizacaoPai& s, db::Transaction& t) : s_(s), antes_(s.FTransacaoSinc) { s.FTransacaoSinc = &t; }
    ~TComTransacao() { s_.FTransacaoSinc = antes_; }
    TComTransacao(const TComTransacao&) = delete;
    TComTransacao& operator=(const TComTransacao&) = delete;

   private:
    TSincronizacaoPai& s_;
    db::Transaction* antes_;
  };

 private:
  struct TPaginaRecebida;
  // One request with the current token, no re-login.
  IResponsePtr EnviarUmaVez(const std::function<IResponsePtr(IApi&)>& enviar, int timeout) const;
  // The re-login and the second request when `primeira` asks for them (`zero`: status 0 asks too).
  TResultado ReautenticarSePedir(const std::function<IResponsePtr(IApi&)>& enviar, IResponsePtr primeira, int timeout,
                                 bool zero = true);
  // Asks and reads one page (no re-login, no log, no write).
  TPaginaRecebida PedirPagina(const TPaginas& p, long long inicial, const std::string& contar) const;
  // On the caller's thread: the re-login and the page asked again when the answer asks for it.
  void ConcluirPagina(const TPaginas& p, TPaginaRecebida& pg);
  // The page's preceding write (`antesDaPagina`) in its own transaction: false when it failed.
  bool GravarAntes(const TPaginas& p);
  // A failed write in the log, with the download's tags (none when it drops them).
  void RegistrarGravacao(const TPaginas& p, const std::string& mensagem) const;

  TApiResponse* FResponse = nullptr;
  db::Connection* FConexaoSinc;
  db::Transaction* FTransacaoSinc;
  mutable std::mutex FMutex;
  std::string FToken;
  std::string FAmbiente;
  std::string FEmpresa;
  std::string FUsuario;
  QDateTime FultimaSincronizacao;
  TReauthentication FReauthentication;
  TFimPaginas FFimPaginas = TFimPaginas::Completo;
};

// How synchronisers log their exceptions: (message, tag, unit). Installed by the engine; defaults to
// the data module's exception log.
using TRegistroExcecao = std::function<void(const std::string& mensagem, const std::string& tag, const std::string& unidade)>;
void SetRegistroExcecao(TRegistroExcecao registro);
void RegistrarExcecaoSinc(const std::string& mensagem, const std::string& tag, const std::string& unidade);

// True for an answer the client must treat as "not authenticated" (status 0 or 401; 401 only
// without `zero`).
bool PedeReautenticacao(const IResponsePtr& r);
bool PedeReautenticacao(const IResponsePtr& r, bool zero);

// A server answer that could not be read (not a JSON object: an HTML error page, a cut body) on a
// data page or an upload. Each one is logged with its status and the start of its body, and the run
// remembers it so that its end tells the operator the server was not understood rather than "no
// internet". Nothing of such an answer is written or marked as sent.
void RegistrarRespostaNaoCompreendida(int status, const std::string& corpo, const std::string& tag,
                                      const std::string& unidade);
// Begins a run: forgets the malformed answers of the one before.
void IniciarRodadaRespostas();
bool HouveRespostaNaoCompreendida();
// The toast for a run that met a malformed answer; returns whether it was shown.
bool AvisarRespostaNaoCompreendida();

}  // namespace kv::sync
