#include "support/base_bench.h"

#include <cstdlib>
#include <exception>
#include <filesystem>

#include "core/db/engine.h"
#include "core/db/query.h"
#include "core/db/schema.h"
#include "core/db/update_db.h"
#include "core/db/transaction.h"
#include "pasta_bench.h"

namespace fs = std::filesystem;

namespace kv::bench {

namespace {

std::string CreateTable(const db::TableDef& t) {
  std::string sql = "create table " + t.name + " (";
  for (size_t i = 0; i < t.columns.size(); ++i) {
    const auto& c = t.columns[i];
    sql += (i ? ", " : "") + c.name + " " + c.type;
    if (!c.defaultSql.empty()) sql += " default " + c.defaultSql;
    if (c.notNull) sql += " not null";
  }
  if (!t.primaryKey.empty()) {
    sql += ", primary key (";
    for (size_t i = 0; i < t.primaryKey.size(); ++i) sql += (i ? ", " : "") + t.primaryKey[i];
    sql += ")";
  }
  return sql + ")";
}

}  // namespace

std::string CriarBaseBench(db::Connection& escrita, const std::string& prefixo) {
  const std::string t = PastaTemporaria(prefixo);
  db::PrepareEngine(t);
  const std::string path = t + "/BASE.FDB";
  escrita.Params().database = path;
  escrita.Params().createIfMissing = true;
  escrita.Connect();
  db::Transaction& tx = escrita.DefaultTransaction();
  tx.StartTransaction();
  for (const auto& tab : db::SchemaTables()) {
    db::Query q(escrita, &tx);
    q.ExecSQL(CreateTable(tab));
  }
  tx.Commit();
  // Every index as the program makes it (descending and expression ones too), so the plans are the program's.
  for (const auto& idx : db::SchemaIndexes()) {
    try {
      db::Query q(escrita);
      q.ExecSQL(db::CreateIndexStatement(idx));
    } catch (const std::exception&) {
    }
  }
  // The triggers the program keeps (the register's running totals), so benchmarks pay for them.
  db::UpdateTriggers(escrita);
  return path;
}

}  // namespace kv::bench
