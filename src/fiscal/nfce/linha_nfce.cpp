/*
 * Turns column/value rows into SQL and runs it on statements that are prepared once and then
 * reused. Inserir and Atualizar build their text from the row's columns, Preparada finds or
 * creates the query for that text, and the values are bound just before it runs.
 */
#include "fiscal/nfce/linha_nfce.h"

#include "core/dm.h"

namespace kv::nfce {

// A column never set reads as one shared null, so Tem is what tells it from a column set to null.
const kv::db::Value& TLinha::Get(const std::string& coluna) const {
  static const kv::db::Value nulo;
  auto it = FValores.find(coluna);
  return it == FValores.end() ? nulo : it->second;
}

kv::db::Query& TConsultas::Preparada(bool escrita, const std::string& sql) {
  auto& mapa = escrita ? FEscritas : FLeituras;
  // The first use of a text adds an empty pointer to the map, filled below through this reference.
  auto& q = mapa[sql];
  if (!q) {
    auto& dm = kv::core::DM();
    q = escrita ? std::make_unique<kv::db::Query>(dm.conexaoEscrita, &dm.transacaoEscrita)
                : std::make_unique<kv::db::Query>(dm.conexaoLeitura);
    q->SetSQL(sql);
  }
  return *q;
}

kv::db::Query& TConsultas::Ler(const std::string& sql, TParams params) {
  auto& q = Preparada(false, sql);
  // The kept query may still be open from its last run, so results the caller held from the same
  // text end here.
  q.Close();
  for (const auto& [nome, valor] : params) q.ParamByName(nome).SetValue(valor);
  q.Open();
  return q;
}

kv::db::Query& TConsultas::Escrever(const std::string& sql, TParams params) {
  auto& q = Preparada(true, sql);
  for (const auto& [nome, valor] : params) q.ParamByName(nome).SetValue(valor);
  q.Run();
  return q;
}

void TConsultas::Inserir(const std::string& tabela, const TLinha& linha) {
  std::string colunas, valores;
  // The map iterates by column name, so the order of the Set calls does not change the text or
  // cost another statement.
  for (const auto& [c, v] : linha.Valores()) {
    if (!colunas.empty()) {
      colunas += ", ";
      valores += ", ";
    }
    colunas += c;
    valores += ":" + c;
  }
  auto& q = Preparada(true, "insert into " + tabela + " (" + colunas + ") values (" + valores + ")");
  for (const auto& [c, v] : linha.Valores()) q.ParamByName(c).SetValue(v);
  q.ExecSQL();
}

void TConsultas::Atualizar(const std::string& tabela, const TLinha& linha, const std::string& chave,
                           const kv::db::Value& valor) {
  std::string sets;
  for (const auto& [c, v] : linha.Valores()) {
    if (!sets.empty()) sets += ", ";
    sets += c + " = :" + c;
  }
  // The key has its own parameter name, so the row may also assign the key column: columns a and b
  // give "set a = :a, b = :b where k = :chave_linha".
  auto& q = Preparada(true, "update " + tabela + " set " + sets + " where " + chave + " = :chave_linha");
  for (const auto& [c, v] : linha.Valores()) q.ParamByName(c).SetValue(v);
  q.ParamByName("chave_linha").SetValue(valor);
  q.ExecSQL();
}

}  // namespace kv::nfce
