// The row merge of the downloads: a server record written into the local row with the same key,
// edited when it exists and appended otherwise, changing only the columns the record carries.
//
// Invariants:
// - The key reaches the select as a bound value; a record without a key value raises, so a writer
//   that merges such a record fails as a whole (or, under a savepoint, that record alone).
// - The record's members are copied by core::PreencherCamposComJson: only members that name a
//   column change it, JSON null clears the column, and values are converted by the column's kind.
// - A numeric member that is no number as sent (a word), or has no value (null or "") for a column
//   with a default or NOT NULL, raises db::DbError naming it, and the row is not posted: nothing goes
//   in as 0. No value for an optional numeric column (nullable, no default) clears it.
#pragma once

#include <functional>
#include <string>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "core/db/record_editor.h"

namespace kv::sync {

using Json = nlohmann::ordered_json;

// The bound value of a key as a record carries it: an integer when it reads as one, else its text.
// Raises std::runtime_error for a missing or empty key.
db::Value ValorChave(const Json* valor, const std::string& tabela);

class TMesclaRegistro {
 public:
  TMesclaRegistro(db::Connection& conexao, db::Transaction* transacao, const std::string& tabela,
                  const std::string& chave);

  // Merges `registro` by its own key member; `ajustar` runs after the copy and before the post.
  // Returns true when the row existed.
  bool Mesclar(const Json& registro, const std::function<void(db::RecordEditor&)>& ajustar = {});
  // The same with the key value given apart from the record.
  bool MesclarPorChave(const db::Value& chave, const Json& registro,
                       const std::function<void(db::RecordEditor&)>& ajustar = {});
  // Loads the row by key; true when it exists (the editor then shows it).
  bool Carregar(const db::Value& chave);
  // Merges into the row the last Carregar(chave) found (`existe`) or did not: no second read.
  bool MesclarCarregado(bool existe, const db::Value& chave, const Json& registro,
                        const std::function<void(db::RecordEditor&)>& ajustar = {});
  db::RecordEditor& Editor() { return FEditor; }
  // For records this program uploads itself, which write a missing number as "" and come back as
  // sent: an empty text is then stored as null even for a column with a default (a null still refuses).
  void VazioEhNulo(bool sim) { FVazioEhNulo = sim; }

 private:
  db::RecordEditor FEditor;
  std::string FTabela;
  std::string FChave;
  bool FVazioEhNulo = false;
  std::unordered_set<std::string> FNumerosObrigatorios;  // numeric columns with a default or NOT NULL, lower case
};

}  // namespace kv::sync
