/*
 * Builds an upsert with one named parameter per schema column, then fills one row of those
 * parameters from a JSON object. The filler takes the table name back out of the query's SQL, so
 * the statement must be set before any row is filled. Column types are worked out once per table
 * and kept in a process-wide cache under a mutex.
 */
#include "sync/upsert_json.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <stdexcept>

#include "core/db/query.h"
#include "core/db/schema.h"
#include "core/formato_br.h"
#include "core/resource_json.h"

namespace kv::sync {

namespace {

std::string Upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
  return s;
}

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  // For " ab " the first kept index is 1 and the last is 2, so the length is 2 - 1 + 1 = 2.
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

enum class Tipo { Inteiro, Decimal, Data, DataHora, Hora, Texto };

Tipo TipoDaColuna(const std::string& ddl) {
  std::string t = Upper(ddl);
  // Sized types match by prefix, so "DECIMAL(15,2)" is a decimal; DATE and TIME are compared
  // whole, which keeps TIMESTAMP from being taken for TIME.
  if (t.rfind("INTEGER", 0) == 0 || t.rfind("SMALLINT", 0) == 0 || t.rfind("BIGINT", 0) == 0) return Tipo::Inteiro;
  if (t.rfind("DECIMAL", 0) == 0 || t.rfind("NUMERIC", 0) == 0 || t.rfind("FLOAT", 0) == 0 || t.rfind("DOUBLE", 0) == 0)
    return Tipo::Decimal;
  if (t == "DATE") return Tipo::Data;
  if (t.rfind("TIMESTAMP", 0) == 0) return Tipo::DataHora;
  if (t == "TIME") return Tipo::Hora;
  return Tipo::Texto;
}

// Column types per table, from the schema description.
const std::map<std::string, Tipo>& TiposDaTabela(const std::string& tabela) {
  static std::map<std::string, std::map<std::string, Tipo>> cache;
  static std::mutex m;
  std::lock_guard lock(m);
  auto key = Upper(tabela);
  auto it = cache.find(key);
  // The reference outlives the lock: an entry is not changed once filled, and std::map keeps its
  // nodes in place when others are inserted.
  if (it != cache.end()) return it->second;
  auto& tipos = cache[key];
  if (const db::TableDef* t = db::FindTable(tabela))
    for (const auto& c : t->columns) tipos[Upper(c.name)] = TipoDaColuna(c.type);
  return tipos;
}

}  // namespace

void MontarUpdateOrInsertSinc(db::Query& query, const std::string& tabela, const std::string& matching) {
  const db::TableDef* t = db::FindTable(Trim(tabela));
  if (!t) throw std::invalid_argument("Tabela desconhecida: " + tabela);
  if (Trim(matching).empty()) throw std::invalid_argument("Nenhum campo MATCHING informado.");
  std::string cols, params;
  for (const auto& c : t->columns) {
    if (!cols.empty()) {
      cols += ", ";
      params += ", ";
    }
    cols += c.name;
    params += ":" + c.name;
  }
  // With columns ID and NOME and matching ID, the text ends "(ID, NOME) VALUES (:ID, :NOME)
  // MATCHING (ID)".
  query.SetSQL("UPDATE OR INSERT INTO " + t->name + " (" + cols + ") VALUES (" + params + ") MATCHING (" +
               Trim(matching) + ")");
}

bool PreencherParametrosComJsonSinc(db::Query& query, const nlohmann::ordered_json& objeto, int linha) {
  // Returns before clearing, so on false the row keeps whatever its parameters held.
  if (!objeto.is_object()) return false;
  for (auto& p : query.Params()) p.Clear(linha);
  // The statement names its table after "INTO ".
  std::string sql = query.SQL();
  auto into = Upper(sql).find("INTO ");
  // Skips the 5 characters of "INTO " and stops at the next space; upper-casing keeps the length,
  // so the offset also fits the original text.
  std::string tabela = into == std::string::npos ? "" : sql.substr(into + 5, sql.find(' ', into + 5) - into - 5);
  const auto& tipos = TiposDaTabela(tabela);
  for (auto it = objeto.begin(); it != objeto.end(); ++it) {
    db::Param* p = query.FindParam(it.key());
    if (!p) continue;
    const auto& v = it.value();
    if (v.is_null()) continue;
    auto t = tipos.find(Upper(it.key()));
    // A column with no known type is handled as text.
    Tipo tipo = t == tipos.end() ? Tipo::Texto : t->second;
    try {
      // Tested before the column type, so nested JSON is stored as text whatever the column is.
      if (v.is_object() || v.is_array()) {
        p->SetValue(linha, db::Value(core::JsonParaTexto(v)));
        continue;
      }
      std::string texto;
      core::JsonValorComoTexto(v, texto);
      switch (tipo) {
        case Tipo::Inteiro:
          p->SetValue(linha, db::Value(static_cast<long long>(core::PegarJsonInt64(objeto, it.key()))));
          break;
        case Tipo::Decimal:
          p->SetValue(linha, db::Value(core::PegarJsonFloat(objeto, it.key())));
          break;
        case Tipo::Data: {
          QDate d;
          if (core::TryStrToDateBR(Trim(texto), d) && d > core::DataZero()) p->SetValue(linha, db::Value(d));
          break;
        }
        case Tipo::DataHora: {
          QDateTime d;
          if (core::TryStrToDateTimeBR(Trim(texto), d) && d > core::DataHoraZero()) p->SetValue(linha, db::Value(d));
          break;
        }
        case Tipo::Hora: {
          QTime h;
          if (core::TryStrToTimeBR(Trim(texto), h)) p->SetValue(linha, db::Value(h));
          break;
        }
        case Tipo::Texto:
          if (!texto.empty()) p->SetValue(linha, db::Value(texto));
          break;
      }
    } catch (...) {
      // A failed conversion nulls only this column; the remaining members are still filled and the
      // result stays true.
      p->Clear(linha);
    }
  }
  return true;
}

}  // namespace kv::sync
