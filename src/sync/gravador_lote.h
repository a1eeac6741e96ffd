// The bulk writer of a download page: one prepared "UPDATE OR INSERT ... MATCHING" over every column
// of a table, filled row by row from the server's records and executed once per page (the statement
// runs once per row inside the caller's transaction, every value bound). TChavesGuardadas tells which
// keys of a page are stored already, a few hundred keys per read.
//
// Invariants:
// - The statement is prepared once, from the database catalogue, when the writer is made.
// - A row filled from a record starts with every column null: a column the record lacks is written
//   as null (callers add the members they must not lose before filling), except a NOT NULL column
//   with a default, which gets its default: refused, a record the server sends without one of its
//   flags would never reach this device (the product missing from the counter until it changes again).
// - Executar writes the rows filled since the last call and starts over; with no rows it does nothing.
#pragma once

#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/dataset_json.h"
#include "core/db/query.h"

namespace kv::sync {

class TGravadorLote {
 public:
  TGravadorLote(db::Connection& conexao, db::Transaction* transacao, const std::string& tabela,
                const std::string& chave);

  const std::string& Tabela() const { return FTabela; }
  // Reserves room for `linhas` rows (the page's size); the filler grows it when needed.
  void Reservar(int linhas);
  // Throws db::DbError, filling no row, when a numeric member cannot be read as a number as it is, or
  // has no value (null or "") for a numeric column with a default or NOT NULL; for an optional numeric
  // column no value is written as null.
  // With `textoVazio`, a member holding an empty text stays an empty text in a text column (a header
  // row: an empty address complement, say, is not turned into a null); otherwise it is written as null.
  void Adicionar(const nlohmann::ordered_json& registro, bool textoVazio = false);
  int Linhas() const { return FLinhas; }
  // The rows reserved (the parameter array's size).
  int Capacidade() const { return FQuery.ArraySize(); }
  void Executar();
  // Forgets the rows filled (after a failed page).
  void Reiniciar() { FLinhas = 0; }

 private:
  db::Query FQuery;
  core::TMapaParametros FMapa;
  std::string FTabela;
  int FLinhas = 0;
  struct Padrao {
    std::string coluna;  // lower case, as records name it
    size_t indice;       // of its parameter
    db::Value valor;
  };
  std::vector<Padrao> FPadroes;  // NOT NULL columns with a default
  std::unordered_set<std::string> FNumerosObrigatorios;  // numeric columns with a default or NOT NULL, lower case
};

// Which of a page's keys are stored in a table. Integer keys close together (a span of at most four
// times their number, as a page of a catalogue has them) are read in one range; others by one
// prepared select of kPorLeitura keys at a time (the unused places repeat the last key). Keys are
// compared as db::Value::AsString gives them.
class TChavesGuardadas {
 public:
  static constexpr int kPorLeitura = 250;
  TChavesGuardadas(db::Connection& conexao, db::Transaction* transacao, const std::string& tabela,
                   const std::string& chave);
  std::unordered_set<std::string> Ler(const std::vector<db::Value>& chaves);

 private:
  db::Query FQuery;
  db::Query FFaixa;
};

// The numeric columns of a table that have a literal default or are NOT NULL (figures: prices,
// quantities, flags), in lower case: no value (null or "") the server sends for one is refused like
// any other value that is no number. For the other numeric columns no value is stored as null.
std::unordered_set<std::string> ColunasNumericasObrigatorias(db::Connection& conexao, const std::string& tabela);
// The record's first member that is null or a blank text for one of `colunas`, as "column = null" or
// "column = <text>"; empty when none. With `vazioEhNulo` only a null counts.
std::string NumeroAusente(const nlohmann::ordered_json& registro, const std::unordered_set<std::string>& colunas,
                          bool vazioEhNulo = false);

// The key filters of the downloads: an integer key that reads as non-zero, a text key that is not
// empty.
bool ChaveNaoZero(const nlohmann::ordered_json& registro, const std::string& chave);
bool ChaveNaoVazia(const nlohmann::ordered_json& registro, const std::string& chave);
// ChaveNaoZero for a record that is written to `tabela`: a missing, null or zero key is still skipped,
// but a key that is present and no number (a word, a blank text) raises db::DbError naming it.
bool ChaveNumericaNaoZero(const nlohmann::ordered_json& registro, const std::string& chave, const std::string& tabela);

}  // namespace kv::sync
