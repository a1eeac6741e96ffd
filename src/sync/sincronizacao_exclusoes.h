// Server deletions: rows deleted on the server since the watermark, applied to the local tables with
// their dependants, one transaction per deleted row; and the reduced variant that applies only
// deleted sales.
//
// Invariants:
// - Only the known table kinds are applied; any other "exc_tabela" changes nothing. Table and column
//   names come from the fixed list, never from the answer; "exc_chave" and "exc_empresa_idpk" reach
//   SQL only as bound parameters.
// - A kind keyed by an integer takes "exc_chave" only when it is an integer; any other key fails that
//   deletion alone (rolled back, logged, the next one runs). Text-keyed kinds take the text as it is.
// - A deletion is all or nothing: its statements run in one transaction.
// - `get` answers false when the list did not arrive whole (no answer, a body that is not JSON, a
//   failed re-login) or when a deletion failed in the database, so the caller keeps its watermark and
//   asks again; a deletion with an invalid key is logged and does not hold the watermark back.
// - A deletion with an invalid key is logged once: listed again by later runs (the watermark steps
//   back), it is passed over silently and never marks those runs as failed. `getExclusaoVendas` passes
//   it over the same way.
#pragma once

#include <mutex>
#include <set>
#include <string>

#include "sync/sincronizacao_pai.h"

namespace kv::db {
class Query;
}

namespace kv::sync {

class TExclusoes : public TSincronizacaoPai {
 public:
  using TSincronizacaoPai::TSincronizacaoPai;
  std::string NomeUnidade() const override { return "sincronizacao.exclusoes"; }

  static constexpr int kPagina = 5000;

  bool get();
  // True when at least one sale was deleted. A database error reaches the caller.
  bool getExclusaoVendas();

  // Applies one deletion in the current transaction (exposed for tests of the cascades).
  void AplicarExclusao(const std::string& tabela, const std::string& chave, long long empresa);

 private:
  // Walks the pages of Exclusao/Consultar; `porEntrada` gets each entry. False when the list was cut short.
  bool Percorrer(const std::string& filtroTabela, const std::function<void(const Json&)>& porEntrada);
  void ExcluirVenda(db::Query& q, db::Query& aux, long long k, long long e);
  // Logs a deletion refused for its key, the first time that entry is met.
  void RecusarChave(const std::string& mensagem, const std::string& tabela, const std::string& chave, long long empresa);

  std::mutex FRecusadasMutex;
  std::set<std::string> FRecusadas;  // "table|key|company" of the deletions refused so far
};

// Raised for a deletion whose key does not fit its table.
class TChaveExclusaoInvalida : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace kv::sync
