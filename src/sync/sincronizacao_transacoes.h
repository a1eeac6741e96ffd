// What the transaction synchronisers (sales, NFC-e, registers, postings, returns, vouchers,
// receivables, charges) share beyond the synchroniser base: bound statements on the engine's
// connection, the reading of an answer, the hooks into the sale domain, and the renumbering of the
// card and PIX receipts that paid a sale in advance.
//
// Invariants:
// - Every value reaches SQL as a bound parameter; statements run on the engine's connection and
//   transaction.
// - An answer is read when its body is a JSON object (the sale and NFC-e uploads and the returns also
//   only when the status in decimal contains "20"); it counts as a success only under a 2xx status.
// - Every public operation of a transaction synchroniser holds TravaSincronizacao() for its whole
//   run (the lock is recursive, so the service's runs and the screens' direct calls nest).
// - A receipt renumbered to the server's id takes every payment line that pointed to its old id
//   with it; when the server's id is already held locally the old copy is dropped instead.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/db/query.h"
#include "core/tag_manipulador.h"
#include "sync/sincronizacao_pai.h"

namespace kv::db {
class Connection;
class Transaction;
}  // namespace kv::db

namespace kv::sync {

using TParametros = std::vector<std::pair<std::string, db::Value>>;

// What the synchronisers need of the sale domain, set by the program's composition (tests set their
// own). Unset hooks do nothing (and report no pending charge).
struct TGanchosVendaSinc {
  // The open sale at the counter: its id and its idempotency key, read together.
  std::function<std::pair<std::string, std::string>()> VendaAberta;
  // When the sale on screen was split from the order `antigo`, it now follows `novo`.
  std::function<void(const std::string& antigo, const std::string& novo)> OrigemAlterada;
  // Deletes the empty local sales (except `aberta`) on the given connection and transaction.
  std::function<void(db::Connection&, db::Transaction&, const std::string& aberta)> ExcluirVendasVazias;
  // True when the sale has an integrated charge not yet paid.
  std::function<bool(db::Connection&, db::Transaction&, const std::string& venda)> ExisteCobrancaPendenteVenda;
  // Deletes the local copies (negative ids) of the sale with this key once its server copy is stored,
  // on the given connection and transaction.
  std::function<void(db::Connection&, db::Transaction&, const std::string& chave)> ExcluirVendasComIdpkNegativo;
};
TGanchosVendaSinc& GanchosVendaSinc();

namespace transacoes {

// The lock every transaction synchroniser call holds.
std::unique_lock<std::recursive_timed_mutex> Travar();

void Exec(db::Query& q, const std::string& sql, const TParametros& params = {});
// Opens a select on the synchroniser's connection and transaction.
std::unique_ptr<db::Query> Abrir(TSincronizacaoPai& s, const std::string& sql, const TParametros& params = {});
// Which answers are read: whatever their status, only those whose status in decimal contains "20"
// (200-209, but also 120, 220, 420, 520...), or only those under 2xx (answers whose mere records count
// as a success). Outside 2xx a read answer is a refusal: every "status" of "sucesso" in it (the
// answer's own and those of the objects of its "registros") reads "erro", and its messages are kept.
enum class TLeitura { QualquerStatus, Contem20, So2xx };
// The answer's body when it is a JSON object, read as `leitura` says. An answer that is not a JSON
// object is logged under `s`'s unit and remembered for the run (RegistrarRespostaNaoCompreendida).
std::optional<Json> Corpo(const TSincronizacaoPai::TResultado& r, const TSincronizacaoPai* s = nullptr,
                          TLeitura leitura = TLeitura::QualquerStatus);
// Which answers ask for a re-authentication: none, 0 or 401 / 401 alone.
bool SemRespostaOuPedeLogin(const IResponsePtr& r);
bool SoNaoAutorizado(const IResponsePtr& r);
// The request once; when `pedeLogin` says so, the re-authentication runs (no token: reautenticacaoFalhou)
// and, with `repetir`, the same request goes once more (`repetida` set); without it nothing is returned.
// A request that raises counts as unanswered.
TSincronizacaoPai::TResultado EnviarReautenticando(TSincronizacaoPai& s, const std::function<IResponsePtr(IApi&)>& enviar,
                                                   bool (*pedeLogin)(const IResponsePtr&), bool repetir,
                                                   bool* repetida = nullptr);
// One row of a send: no answer, 0 or 401 run the re-authentication and, with `repetir`, the row goes once
// more; its answer when usable (see Corpo). `parar` is set when the re-authentication leaves no token (or the
// repeat is refused or unanswered again), which ends the send.
std::optional<Json> EnviarLinha(TSincronizacaoPai& s, const std::function<IResponsePtr(IApi&)>& enviar, bool& parar,
                                bool repetir = true, TLeitura leitura = TLeitura::QualquerStatus);
// The first 8,000 characters of a server message (whole UTF-8 characters).
std::string Cortar8000(const std::string& mensagem);
std::string Aparar(const std::string& s);
// An id text as an integer; 0 when it is not one.
long long Id(const std::string& texto);
// A JSON value (number or text) as an integer id; 0 when it is not one.
long long IdJson(const Json& obj, const std::string& caminho);

// Renumbers a local receipt (card: "cartao", PIX: "pix") from `antigo` to `novo` with the payment
// lines that point to it; drops the local copy when `novo` is already held. Inside the caller's
// transaction.
void RenumerarRecebimento(TSincronizacaoPai& s, const std::string& tipo, long long antigo, long long novo);
// The server's receipts of an accepted document ({"fmc_idpk","fmc_idempotente"} entries of
// "cartao", {"fmp_idpk","fmp_idempotente"} of "banco_pix"): each local negative receipt with that
// key takes the server's id.
void RenumerarRecebimentosDaResposta(TSincronizacaoPai& s, const Json& registro);

// The posting text with `inserir` placed before its first " - " (unchanged without one).
std::string AtualizaDescricaoLancamento(const std::string& descricao, const std::string& inserir);
// The first `n` characters of a UTF-8 text.
std::string CortarCaracteres(const std::string& texto, size_t n);

// Every row that names the local sale `antigo` names `novo` (split sales, which then wait to be sent
// again, items, add-ons, payment lines, the sale's receipts and postings, whose text takes the sale's
// number, its NFC-e, which takes the number too, and returns). Inside the caller's transaction.
void RenumerarVenda(TSincronizacaoPai& s, long long antigo, long long novo, const std::string& numero);
// The accepted sale takes the server's id, number and link (the copy already held under the server's
// id, if any, wins and the local copy's rows go) and every reference follows. Inside the caller's
// transaction.
// One stage of a received record: a failure is logged under the stage's own tag (through the
// synchronisers' exception log, as every tag of theirs) and still fails the record, which the
// receive logs again under its own. Stages nest: an inner one's tag comes first.
template <class F>
void Etapa(TSincronizacaoPai& s, const char* tag, F&& f) {
  try {
    std::forward<F>(f)();
  } catch (const std::exception& e) {
    RegistrarExcecaoSinc(e.what(), tag, s.NomeUnidade());
    throw;
  }
}

// A received record that is skipped with a tag of its own (its page's tag, or its lookup's) instead
// of the receive's record tag.
struct EFalhaRegistro : std::runtime_error {
  EFalhaRegistro(const std::string& mensagem, std::string t) : std::runtime_error(mensagem), tag(std::move(t)) {}
  std::string tag;
};

// Refuses a received row past the rows its record counted: "Tentativa de preencher índice %d acima do
// limite (%d) em <tabela>." with the index and the last index counted.
void VerificarLimite(size_t indice, size_t tamanho, const char* tabela);

// A failure of the reference rewrite comes as `EReferenciasVenda`, so the caller can name that step.
struct EReferenciasVenda : std::runtime_error {
  using std::runtime_error::runtime_error;
};
void AceitarVenda(TSincronizacaoPai& s, long long antigo, long long novo, const std::string& numero,
                  const std::string& link);
// The same for an NFC-e's rows (items, add-ons, payment lines, returns).
void AtualizarIdpkNfceItens(TSincronizacaoPai& s, long long antigo, long long novo);
// A failure of an accepted NFC-e's write, with the tag of the step that failed: "AtualizaDadosVenda5"
// for the NFC-e row, "AtualizaDadosVenda6" for the rewrite of the rows that point to it.
struct EAceiteNfce : std::runtime_error {
  EAceiteNfce(const std::string& mensagem, const char* t) : std::runtime_error(mensagem), tag(t) {}
  const char* tag;
};
// The accepted NFC-e takes the server's id, link and XML references from `resposta` (a blank
// reference keeps the local path); `linkVazioNulo` writes a blank link as null. Raises EAceiteNfce.
void AceitarNfce(TSincronizacaoPai& s, long long antigo, const Json& resposta, bool linkVazioNulo);
// Deletes a local NFC-e with its instalments, payment lines, add-ons and items.
void ExcluirNfceLocal(TSincronizacaoPai& s, long long nfce);

// The page writer of the receives that must not lose device work: records are upserted by `chave`
// (skipping those whose key reads as empty, or 0 for integer keys), with `padroes` added when
// absent, except that a local row still waiting for upload (sincronizacao = 1) is not overwritten:
// `aoPendente`, when given, settles it instead (takes the server's id, for instance). The columns
// in `locais` keep their device values. Each record runs in its own savepoint; a failing record is
// logged under `tag` and makes the download report failure.
struct TDownloadProtegido {
  std::string tabela, chave;
  bool chaveTexto = false;
  std::vector<std::pair<std::string, Json>> padroes;
  std::vector<std::string> locais;
  std::function<void(const Json& registro)> aoPendente;
  std::string tag;
  // A row being settled (its upload refused as held or deleted at the server) takes the server's
  // copy even while it waits.
  std::string liberar;
};
// Writes one page by those rules; false when a record failed. `gravados`, when given, receives the
// number of records written (a record left alone because its row waits for upload is not one).
bool GravarPaginaProtegida(TSincronizacaoPai& s, const TDownloadProtegido& d, const Json& registros,
                           int* gravados = nullptr);

}  // namespace transacoes
}  // namespace kv::sync
