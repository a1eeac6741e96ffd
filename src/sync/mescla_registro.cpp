/*
 * Merges one server record into one table row: the key is read, the row is loaded by it, then
 * edited or appended, filled, adjusted by the caller's callback and posted. Mesclar passes through
 * MesclarPorChave to MesclarCarregado, which can also be entered directly with the result of
 * Carregar. They share FEditor, so that load must be the editor's latest.
 */
#include "sync/mescla_registro.h"

#include <stdexcept>

#include "core/dataset_json.h"
#include "core/db/db_error.h"
#include "core/formato_br.h"
#include "core/resource_json.h"
#include "sync/gravador_lote.h"

namespace kv::sync {

namespace {

std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

}  // namespace

db::Value ValorChave(const Json* valor, const std::string& tabela) {
  std::string texto;
  if (!valor || !core::JsonValorComoTexto(*valor, texto) || Trim(texto).empty())
    throw std::runtime_error("Registro de " + tabela + " sem chave.");
  if (valor->is_number_integer()) return db::Value(valor->get<long long>());
  long long n = 0;
  // Integer text becomes an integer key, so " 42 " and 42 load the same row; other text is bound
  // untrimmed.
  if (core::TryStrToInt64(Trim(texto), n)) return db::Value(n);
  return db::Value(texto);
}

TMesclaRegistro::TMesclaRegistro(db::Connection& conexao, db::Transaction* transacao, const std::string& tabela,
                                 const std::string& chave)
    : FEditor(conexao, transacao, tabela), FTabela(tabela), FChave(chave),
      FNumerosObrigatorios(ColunasNumericasObrigatorias(conexao, tabela)) {}

bool TMesclaRegistro::Carregar(const db::Value& chave) { return FEditor.Load({{FChave, chave}}); }

bool TMesclaRegistro::Mesclar(const Json& registro, const std::function<void(db::RecordEditor&)>& ajustar) {
  // The contains test must come first: operator[] on a const object requires the key to exist.
  const Json* v = registro.is_object() && registro.contains(FChave) ? &registro[FChave] : nullptr;
  return MesclarPorChave(ValorChave(v, FTabela), registro, ajustar);
}

bool TMesclaRegistro::MesclarPorChave(const db::Value& chave, const Json& registro,
                                      const std::function<void(db::RecordEditor&)>& ajustar) {
  return MesclarCarregado(Carregar(chave), chave, registro, ajustar);
}

bool TMesclaRegistro::MesclarCarregado(bool existe, const db::Value& chave, const Json& registro,
                                       const std::function<void(db::RecordEditor&)>& ajustar) {
  // The same rule as the page writer's: a figure with no value (null, "") or no number as sent refuses
  // its record, never a 0; an optional number with no value is stored as null.
  std::string recusado = NumeroAusente(registro, FNumerosObrigatorios, FVazioEhNulo);
  // Thrown before Edit or Append, so there is no open change to cancel, unlike the refusal after
  // the filling.
  if (!recusado.empty()) throw db::DbError("Valor numérico inválido em " + FTabela + ": " + recusado);
  if (existe) FEditor.Edit();
  else FEditor.Append();
  core::PreencherCamposComJson(&FEditor, &registro, &recusado);
  if (!recusado.empty()) {
    FEditor.Cancel();
    throw db::DbError("Valor numérico inválido em " + FTabela + ": " + recusado);
  }
  // Covers a key handed in separately that the record itself did not fill.
  if (!existe && !FEditor.Assigned(FChave)) FEditor.Set(FChave, chave);
  // Runs after the filling and before Post, so what it sets overrides the record's values.
  if (ajustar) ajustar(FEditor);
  FEditor.Post();
  return existe;
}

}  // namespace kv::sync
