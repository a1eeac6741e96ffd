#include "core/db/update_db.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "core/db/connection.h"
#include "core/db/exec_in_transaction.h"
#include "core/db/name_map.h"
#include "core/db/query.h"
#include "core/db/fb_api.h"
#include "core/db/sql_text.h"
#include "core/db/transaction.h"

namespace kv::db {

namespace {

std::string TrimRight(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

std::string Join(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& s : items) {
    if (!out.empty()) out += ", ";
    out += s;
  }
  return out;
}

// User tables (not views). Names are kept in their physical form, whichever form the layer hands
// back, so that lookups by names::Physical(logical) are exact.
std::set<std::string> ListTables(Connection& c) {
  Query q(c);
  q.Open(
      "SELECT RDB$RELATION_NAME AS NAME FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0 "
      "  AND RDB$VIEW_BLR IS NULL ORDER BY RDB$RELATION_NAME");
  std::set<std::string> names;
  for (q.First(); !q.Eof(); q.Next()) names.insert(names::Physical(TrimRight(q.FieldByName("NAME").AsString())));
  return names;
}

// User indexes, including those behind keys and foreign keys, by their physical names.
std::set<std::string> ListIndexes(Connection& c) {
  Query q(c);
  q.Open(
      "SELECT   TRIM(RDB$INDEX_NAME) AS INDEX_NAME,   TRIM(RDB$RELATION_NAME) AS NAME,"
      "   RDB$UNIQUE_FLAG AS IS_UNIQUE FROM RDB$INDICES WHERE RDB$SYSTEM_FLAG = 0 ORDER BY INDEX_NAME");
  std::set<std::string> names;
  for (q.First(); !q.Eof(); q.Next())
    names.insert(names::Physical(TrimRight(q.FieldByName("INDEX_NAME").AsString())));
  return names;
}

void Execute(Connection& c, const std::string& sql) {
  Query q(c);
  q.ExecSQL(sql);
}

// User triggers by physical name, with whether each is switched on.
std::map<std::string, bool> ListTriggers(Connection& c) {
  Query q(c);
  q.Open(
      "SELECT TRIM(RDB$TRIGGER_NAME) AS NAME, COALESCE(RDB$TRIGGER_INACTIVE, 0) AS INACTIVE FROM RDB$TRIGGERS "
      "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0");
  std::map<std::string, bool> names;
  for (q.First(); !q.Eof(); q.Next())
    names[names::Physical(TrimRight(q.FieldByName("NAME").AsString()))] = q.FieldByName("INACTIVE").AsInteger() == 0;
  return names;
}

}  // namespace

std::string CreateTableStatement(const TableDef& table) {
  std::string sql = "CREATE TABLE " + table.name + " (";
  bool first = true;
  auto item = [&](const std::string& text) {
    sql += first ? "\n  " : ",\n  ";
    sql += text;
    first = false;
  };
  const bool inlineKey = table.primaryKey.size() == 1;
  for (const auto& col : table.columns) {
    std::string text = col.name + " " + col.type;
    if (!col.defaultSql.empty()) text += " DEFAULT " + col.defaultSql;
    if (col.notNull) text += " NOT NULL";
    if (inlineKey && col.name == table.primaryKey.front()) text += " PRIMARY KEY";
    item(text);
  }
  if (table.primaryKey.size() > 1) item("PRIMARY KEY (" + Join(table.primaryKey) + ")");
  for (const auto& fk : table.foreignKeys) {
    std::string text = "CONSTRAINT " + fk.name + " FOREIGN KEY (" + Join(fk.columns) + ") REFERENCES " +
                       fk.refTable + " (" + Join(fk.refColumns) + ")";
    if (!fk.onDelete.empty()) text += " ON DELETE " + fk.onDelete;
    if (!fk.onUpdate.empty()) text += " ON UPDATE " + fk.onUpdate;
    item(text);
  }
  sql += "\n)";
  return sql;
}

std::string CreateIndexStatement(const IndexDef& index) {
  std::string sql = std::string(index.descending ? "CREATE DESCENDING INDEX " : "CREATE INDEX ") + index.name + " ON " +
                    index.table;
  if (!index.computedBy.empty()) return sql + " COMPUTED BY (" + index.computedBy + ")";
  return sql + " (" + Join(index.columns) + ")";
}

void UpdateDB(Connection& connection) {
  std::set<std::string> tables = ListTables(connection);
  bool criou = false;
  for (const auto& t : SchemaTables())
    if (!tables.count(names::Physical(t.name))) {
      Execute(connection, CreateTableStatement(t));
      criou = true;
    }

  // Every start reads the catalogue: a second reading only when tables were made.
  if (criou) tables = ListTables(connection);
  const std::set<std::string> indexes = ListIndexes(connection);

  for (const auto& name : ObsoleteIndexes())
    if (indexes.count(names::Physical(name))) Execute(connection, "DROP INDEX " + name);

  for (const auto& ix : SchemaIndexes())
    if (tables.count(names::Physical(ix.table)) && !indexes.count(names::Physical(ix.name)))
      Execute(connection, CreateIndexStatement(ix));

  UpdateTriggers(connection);
}

void UpdateTriggers(Connection& connection) {
  const std::map<std::string, bool> triggers = ListTriggers(connection);
  for (const auto& tr : SchemaTriggers()) {
    const auto it = triggers.find(names::Physical(tr.name));
    if (it != triggers.end() && it->second) continue;
    if (it == triggers.end()) Execute(connection, tr.definition);
    // What the trigger maintains is rebuilt and the trigger switched on in one transaction.
    Transaction& t = connection.DefaultTransaction();
    ExecInTransaction(t, [&] {
      for (const auto& sql : tr.rebuild) {
        Query q(connection, &t);
        q.ExecSQL(sql);
      }
      Query q(connection, &t);
      q.ExecSQL("ALTER TRIGGER " + tr.name + " ACTIVE");
    });
  }
}

void JuntarTotaisDeConexoes(Connection& connection) {
  Transaction& t = connection.DefaultTransaction();
  ExecInTransaction(t, [&] {
    for (const auto& tab : SchemaTables()) {
      const auto conexao = std::find_if(tab.columns.begin(), tab.columns.end(), [](const ColumnDef& c) {
        return c.name.size() > 8 && c.name.compare(c.name.size() - 8, 8, "_conexao") == 0;
      });
      if (conexao == tab.columns.end()) continue;
      const std::vector<ColumnDef> chaves(tab.columns.begin(), conexao);
      const std::vector<ColumnDef> somas(conexao + 1, tab.columns.end());
      std::string declara, lista, soma, para, onde, valores;
      int n = 0;
      for (const auto& c : chaves) {
        const std::string v = "k" + std::to_string(n++);
        declara += "DECLARE VARIABLE " + v + " " + c.type + ";\n";
        lista += c.name + ", ";
        para += (para.empty() ? ":" : ", :") + v;
        onde += (onde.empty() ? "" : " AND ") + c.name + " IS NOT DISTINCT FROM :" + v;
        valores += ":" + v + ", ";
      }
      std::string grupo = lista.substr(0, lista.size() - 2);
      std::string colunas = lista + conexao->name;
      valores += "0";
      n = 0;
      for (const auto& c : somas) {
        const std::string v = "s" + std::to_string(n++);
        declara += "DECLARE VARIABLE " + v + " " + c.type + ";\n";
        soma += ", SUM(" + c.name + ")";
        para += ", :" + v;
        colunas += ", " + c.name;
        valores += ", :" + v;
      }
      Query q(connection, &t);
      q.ExecSQL("EXECUTE BLOCK AS\n" + declara + "BEGIN\n  FOR SELECT " + grupo + soma + " FROM " + tab.name + " GROUP BY " +
                grupo + " HAVING COUNT(*) > 1 INTO " + para + " DO\n  BEGIN\n    DELETE FROM " + tab.name + " WHERE " + onde +
                ";\n    INSERT INTO " + tab.name + " (" + colunas + ") VALUES (" + valores + ");\n  END\nEND");
    }
  });
}

std::string StatementPlan(Connection& connection, const std::string& sql) {
  const std::string text = names::MapStatement(ParseNamedParams(sql).text);
  Transaction& t = connection.DefaultTransaction();
  Firebird::ITransaction* tra = t.StartDetached();
  Firebird::IStatement* stmt = nullptr;
  std::string plano;
  fb::Status st;
  try {
    stmt = connection.Attachment()->prepare(&st, tra, 0, text.c_str(), SQL_DIALECT_V6, 0);
    const char* p = stmt->getPlan(&st, false);
    if (p) plano = p;
    stmt->free(&st);
    stmt = nullptr;
    tra->commit(&st);
  } catch (const Firebird::FbException& e) {
    if (stmt) stmt->release();
    try {
      tra->rollback(&st);
    } catch (...) {
      tra->release();
    }
    fb::Rethrow(e, sql);
  }
  return plano;
}

void RecomputeIndexStatistics(Transaction& transaction, const std::vector<std::string>& tables) {
  for (const auto& ix : SchemaIndexes())
    if (std::find(tables.begin(), tables.end(), ix.table) != tables.end()) {
      // An index this database lacks (a copy made before it existed) leaves the others to do.
      try {
        Query q(transaction.GetConnection(), &transaction);
        q.ExecSQL("SET STATISTICS INDEX " + ix.name);
      } catch (const DbError&) {
      }
    }
}

}  // namespace kv::db
