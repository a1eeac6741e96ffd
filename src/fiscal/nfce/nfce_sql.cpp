/*
 * Runs the module's SQL and reads single fields back with defaults instead of errors. Ler and
 * Escrever differ only in the connection and transaction they hand to Rodar, which binds the
 * values and runs the statement before returning it. The readers look at the query's current row
 * without moving it, so looping is left to the caller.
 */
#include "fiscal/nfce/nfce_sql.h"

#include "core/dm.h"
#include "core/formato_br.h"

namespace kv::nfce::sql {

// " 12 " gives the integer 12; "" or "abc" gives an empty Value, and an SQL equality test against
// null matches no row.
kv::db::Value Id(const std::string& id) {
  long long n = 0;
  if (kv::core::TryStrToInt64(Trim(id), n)) return kv::db::Value(n);
  return kv::db::Value();
}

std::string Texto(kv::db::Query& q, const std::string& campo) {
  if (q.Eof()) return {};
  kv::db::Field* f = q.FindField(campo);
  return f ? f->AsString() : std::string();
}

double Num(kv::db::Query& q, const std::string& campo) {
  if (q.Eof()) return 0;
  kv::db::Field* f = q.FindField(campo);
  return f ? f->AsFloat() : 0.0;
}

long long Int(kv::db::Query& q, const std::string& campo) {
  if (q.Eof()) return 0;
  kv::db::Field* f = q.FindField(campo);
  return f ? f->AsLargeInt() : 0;
}

// An ended query and an unknown field name count as null too, so a misspelt column looks like
// missing data here.
bool Nulo(kv::db::Query& q, const std::string& campo) {
  if (q.Eof()) return true;
  kv::db::Field* f = q.FindField(campo);
  return !f || f->IsNull();
}

std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  // For " ab " b is 1 and the last kept position is 2, giving length 2.
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

namespace {

std::unique_ptr<kv::db::Query> Rodar(kv::db::Connection* c, kv::db::Transaction* t, const std::string& sql,
                                     std::initializer_list<std::pair<const char*, kv::db::Value>> params) {
  auto q = kv::core::CriarQuery(c, t, "");
  q->SetSQL(sql);
  for (const auto& [nome, valor] : params) q->ParamByName(nome).SetValue(valor);
  q->Run();
  return q;
}

}  // namespace

std::unique_ptr<kv::db::Query> Ler(const std::string& sql,
                                   std::initializer_list<std::pair<const char*, kv::db::Value>> params) {
  return Rodar(&kv::core::DM().conexaoLeitura, nullptr, sql, params);
}

std::unique_ptr<kv::db::Query> Escrever(const std::string& sql,
                                        std::initializer_list<std::pair<const char*, kv::db::Value>> params) {
  return Rodar(&kv::core::DM().conexaoEscrita, &kv::core::DM().transacaoEscrita, sql, params);
}

}  // namespace kv::nfce::sql
