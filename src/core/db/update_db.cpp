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
std::set<std::string> ListarTabelas(Connection& c) {
  Query q(c);
  q.Open(
      "SELECT RDB$RELATION_NAME AS NAME FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0 "
      "  AND RDB$VIEW_BLR IS NULL ORDER BY RDB$RELATION_NAME");
  std::set<std::string> names;
  for (q.First(); !q.Eof(); q.Next()) names.insert(names::Physical(TrimRight(q.FieldByName("NAME").AsString())));
  return names;
}

// User indexes, including those behind keys and foreign keys, by their physical names.
std::set<std::string> ListarIndices(Connection& c) {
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

struct TriggerNoBanco {
  bool ativo = false;
  std::string fonte;  // the text the engine keeps, from "AS" on
};

// User triggers by physical name, with whether each is switched on and the text it runs.
std::map<std::string, TriggerNoBanco> ListTriggers(Connection& c) {
  Query q(c);
  q.Open(
      "SELECT TRIM(RDB$TRIGGER_NAME) AS NAME, COALESCE(RDB$TRIGGER_INACTIVE, 0) AS INACTIVE, RDB$TRIGGER_SOURCE AS "
      "FONTE FROM RDB$TRIGGERS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0");
  std::map<std::string, TriggerNoBanco> names;
  for (q.First(); !q.Eof(); q.Next())
    names[names::Physical(TrimRight(q.FieldByName("NAME").AsString()))] = {
        q.FieldByName("INACTIVE").AsInteger() == 0,
        q.FieldByName("FONTE").IsNull() ? std::string() : q.FieldByName("FONTE").AsString()};
  return names;
}

// Whether the engine runs the trigger as the schema now defines it: a database made by an earlier
// version keeps the old text (it is created only when absent), and a changed rule would go on
// counting the old way.
bool MesmaFonte(const TriggerDef& tr, const std::string& fonte) {
  const std::string definicao = names::MapStatement(tr.definition);
  const size_t as = definicao.find(" AS\n");
  if (as == std::string::npos) return true;
  const auto aparado = [](std::string s) {
    const size_t i = s.find_first_not_of(" \r\n\t");
    if (i == std::string::npos) return std::string();
    return s.substr(i, s.find_last_not_of(" \r\n\t") - i + 1);
  };
  return aparado(definicao.substr(as + 1)) == aparado(fonte);
}

// The columns of `table` the database has, by physical name.
std::set<std::string> ListColumns(Connection& c, Transaction& t, const std::string& table) {
  Query q(c, &t);
  q.Open("SELECT TRIM(RDB$FIELD_NAME) AS NAME FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = '" +
         names::Physical(table) + "'");
  std::set<std::string> cols;
  for (q.First(); !q.Eof(); q.Next()) cols.insert(TrimRight(q.FieldByName("NAME").AsString()));
  return cols;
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

void UpdateDB(Connection& connection) { UpdateDB(connection, connection); }

void UpdateDB(Connection& connection, Connection& leitura) {
  // The lists are read on the read connection: the write connection is in auto-commit here, so each
  // table made below is committed before the second reading and the read connection sees it.
  std::set<std::string> tables = ListarTabelas(leitura);
  bool criou = false;
  for (const auto& t : SchemaTables())
    if (!tables.count(names::Physical(t.name))) {
      Execute(connection, CreateTableStatement(t));
      criou = true;
    }

  // Every start reads the catalogue: a second reading only when tables were made.
  if (criou) tables = ListarTabelas(leitura);
  const std::set<std::string> indexes = ListarIndices(leitura);

  for (const auto& name : ObsoleteIndexes())
    if (indexes.count(names::Physical(name))) Execute(connection, "DROP INDEX " + name);

  for (const auto& ix : SchemaIndexes())
    if (tables.count(names::Physical(ix.table)) && !indexes.count(names::Physical(ix.name)))
      Execute(connection, CreateIndexStatement(ix));

  // The triggers keep the kept sums beside the documented tables (the only triggers of the database);
  // the documented tables themselves get no generator, default or trigger of their own.
  UpdateTriggers(connection);
}

void UpdateTriggers(Connection& connection) {
  const std::map<std::string, TriggerNoBanco> triggers = ListTriggers(connection);
  for (const auto& tr : SchemaTriggers()) {
    const auto it = triggers.find(names::Physical(tr.name));
    bool existe = it != triggers.end();
    const bool atual = existe && MesmaFonte(tr, it->second.fonte);
    if (atual && it->second.ativo) continue;
    Transaction& t = connection.DefaultTransaction();
    if (existe && !atual) {
      // An earlier version's trigger goes, in one transaction with the columns its kept tables
      // gained since; it is made again below and what it keeps rebuilt as for a new one.
      ExecInTransaction(t, [&] {
        Query q(connection, &t);
        q.ExecSQL("DROP TRIGGER " + tr.name);
        for (const auto& nome : tr.kept) {
          const auto def = std::find_if(SchemaTables().begin(), SchemaTables().end(),
                                        [&](const TableDef& d) { return d.name == nome; });
          if (def == SchemaTables().end()) continue;
          const std::set<std::string> tem = ListColumns(connection, t, nome);
          for (const auto& col : def->columns) {
            if (tem.count(names::Physical(col.name))) continue;
            std::string sql = "ALTER TABLE " + nome + " ADD " + col.name + " " + col.type;
            if (!col.defaultSql.empty()) sql += " DEFAULT " + col.defaultSql;
            if (col.notNull) sql += " NOT NULL";
            Query a(connection, &t);
            a.ExecSQL(sql);
          }
        }
      });
      existe = false;
    }
    if (!existe) Execute(connection, tr.definition);
    // What the trigger maintains is rebuilt and the trigger switched on in one transaction.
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
