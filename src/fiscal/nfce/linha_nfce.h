// One local NFC-e row being written: the columns assigned so far with their values, and the writer
// that inserts or updates such rows with prepared statements kept for the whole generation.
//
// Invariants:
// - A row names only the columns it was given: the others keep their defaults in the table.
// - Statements are keyed by their text, so rows of the same shape reuse one prepared statement.
// - Reads go to the read connection (committed data), writes to the write connection inside the
//   caller's transaction; every value is a bound parameter.
#pragma once

#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "core/db/query.h"
#include "core/db/value.h"

namespace kv::nfce {

class TLinha {
 public:
  void Set(const std::string& coluna, kv::db::Value v) { FValores[coluna] = std::move(v); }
  bool Tem(const std::string& coluna) const { return FValores.count(coluna) > 0; }
  const kv::db::Value& Get(const std::string& coluna) const;
  double Num(const std::string& coluna) const { return Get(coluna).AsFloat(); }
  std::string Texto(const std::string& coluna) const { return Get(coluna).AsString(); }
  const std::map<std::string, kv::db::Value>& Valores() const { return FValores; }

 private:
  std::map<std::string, kv::db::Value> FValores;
};

class TConsultas {
 public:
  using TParams = std::initializer_list<std::pair<const char*, kv::db::Value>>;
  // A read on the read connection (the query stays valid until the same text runs again).
  kv::db::Query& Ler(const std::string& sql, TParams params = {});
  // A statement on the write connection in the write transaction.
  kv::db::Query& Escrever(const std::string& sql, TParams params = {});
  // Inserts the row into the table.
  void Inserir(const std::string& tabela, const TLinha& linha);
  // Updates the row's columns of the table where `chave` = `valor`.
  void Atualizar(const std::string& tabela, const TLinha& linha, const std::string& chave, const kv::db::Value& valor);

 private:
  kv::db::Query& Preparada(bool escrita, const std::string& sql);
  std::map<std::string, std::unique_ptr<kv::db::Query>> FLeituras, FEscritas;
};

}  // namespace kv::nfce
