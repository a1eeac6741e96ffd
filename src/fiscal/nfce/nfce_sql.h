// Small helpers the NFC-e module shares for reading and writing rows: ids bound as integers, texts of
// fields, trimmed texts. Internal to src/fiscal/nfce.
#pragma once

#include <memory>
#include <string>

#include "core/db/query.h"
#include "core/db/value.h"

namespace kv::nfce::sql {

// An id as the database holds it: an integer, or null for an empty or non-numeric text.
kv::db::Value Id(const std::string& id);
// The field's text ("" when the query is at its end or has no such field).
std::string Texto(kv::db::Query& q, const std::string& campo);
double Num(kv::db::Query& q, const std::string& campo);
long long Int(kv::db::Query& q, const std::string& campo);
bool Nulo(kv::db::Query& q, const std::string& campo);
std::string Trim(const std::string& s);

// A query on the read connection, already run with the parameters given as name/value pairs.
std::unique_ptr<kv::db::Query> Ler(const std::string& sql,
                                   std::initializer_list<std::pair<const char*, kv::db::Value>> params = {});
// A statement on the write connection in the write transaction.
std::unique_ptr<kv::db::Query> Escrever(const std::string& sql,
                                        std::initializer_list<std::pair<const char*, kv::db::Value>> params = {});

}  // namespace kv::nfce::sql
