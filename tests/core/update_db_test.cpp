// Schema creation against the real embedded engine: the catalogue of a freshly created database is
// compared with an independently written picture of the schema (data/expected_schema.txt), and the
// re-runs, the dropped and obsolete indexes and the failure path are checked on real files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/db/connection.h"
#include "core/db/db_error.h"
#include "core/db/name_map.h"
#include "core/db/query.h"
#include "core/db/schema.h"
#include "core/db/update_db.h"
#include "support/test_env.h"

namespace kv::db {
namespace {

// The character is taken as unsigned because tolower is undefined for negative values, which the
// bytes of accented letters can be.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// The reverse search stops at the last character that is not a space, and base() points just after
// it, so the second erase removes only the tail. Text made of spaces alone is emptied by the first
// erase.
std::string Trim(std::string s) {
  auto notSpace = [](unsigned char c) { return !std::isspace(c); };
  s.erase(s.begin(), std::find_if(s.begin(), s.end(), notSpace));
  s.erase(std::find_if(s.rbegin(), s.rend(), notSpace).base(), s.end());
  return s;
}

// The separator is added once the result holds something, so empty texts at the front leave no
// separator behind.
std::string Join(const std::vector<std::string>& v, const std::string& sep = ", ") {
  std::string out;
  for (const auto& s : v) out += (out.empty() ? "" : sep) + s;
  return out;
}

// A logical name as the schema writes it: long physical names mapped back, lower case.
std::string LogicalLower(const std::string& physical) { return Lower(names::Logical(Trim(physical))); }
// Index names are compared in upper case, as the fixture writes them, unlike table and column
// names.
std::string LogicalUpper(const std::string& physical) { return names::Logical(Trim(physical)); }

// The schema as seen through the catalogue, in the fixture's notation.
struct SchemaPicture {
  std::vector<std::string> order;                // tables in creation order
  std::set<std::string> obsolete;                // (fixture only)
  std::map<std::string, std::string> tables;     // name -> its "  column/key/foreign" lines
  std::map<std::string, std::string> indexes;    // name -> its "index" line
};

// Reads the expected schema line by line. The first word decides where a line goes; a line with
// another first word is a detail of the last table named and is kept with its indentation, because
// it is later compared as plain text with what ReadCatalogue builds.
SchemaPicture ReadFixture() {
  SchemaPicture p;
  std::ifstream in(test::SourcePath("tests/core/data/expected_schema.txt"));
  EXPECT_TRUE(in.good());
  std::string line, current;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string head;
    words >> head;
    if (head == "order") {
      for (std::string w; words >> w;) p.order.push_back(w);
    } else if (head == "obsolete") {
      for (std::string w; words >> w;) p.obsolete.insert(w);
    } else if (head == "table") {
      words >> current;
      // Naming the key creates an empty entry, so a table without detail lines still counts as
      // expected.
      p.tables[current];
    } else if (head == "index") {
      std::string name;
      words >> name;
      p.indexes[name] = line;
    } else {
      p.tables[current] += line + "\n";
    }
  }
  return p;
}

// Spells the type of one column the way the fixture does. It reads columns 2 to 6 of the query in
// ReadCatalogue by position (type, sub type, precision, scale, length), so the two must change
// together. Nulls count as 0.
std::string TypeText(const Query& q, int row) {
  auto v = [&](int col) { return q.Row(row).at(col); };
  const int type = v(2).IsNull() ? 0 : v(2).AsInteger();
  const int sub = v(3).IsNull() ? 0 : v(3).AsInteger();
  const int precision = v(4).IsNull() ? 0 : v(4).AsInteger();
  // The catalogue stores the scale as a negative number: -2 means two decimals.
  const int scale = v(5).IsNull() ? 0 : -v(5).AsInteger();
  const int length = v(6).IsNull() ? 0 : v(6).AsInteger();
  // NUMERIC and DECIMAL are stored in the integer types and differ only by sub type, so they are
  // sorted out before the switch. Type 16 with sub type 1, precision 15 and scale -2 gives
  // NUMERIC(15,2); with sub type 0 it is a BIGINT.
  if ((type == 7 || type == 8 || type == 16) && (sub == 1 || sub == 2))
    return std::string(sub == 1 ? "NUMERIC(" : "DECIMAL(") + std::to_string(precision) + "," +
           std::to_string(scale) + ")";
  switch (type) {
    case 7: return "SMALLINT";
    case 8: return "INTEGER";
    case 16: return "BIGINT";
    case 10: return "FLOAT";
    case 27: return "DOUBLE PRECISION";
    case 12: return "DATE";
    case 13: return "TIME";
    case 35: return "TIMESTAMP";
    case 14: return "CHAR(" + std::to_string(length) + ")";
    case 37: return "VARCHAR(" + std::to_string(length) + ")";
    case 261: return sub == 1 ? "BLOB SUB_TYPE TEXT" : "BLOB SUB_TYPE " + std::to_string(sub);
    // A type outside the list is shown by its number, so that it turns up in the comparison
    // instead of vanishing.
    default: return "type " + std::to_string(type);
  }
}

// Lists the columns of each index in key order. The map is keyed by the physical index name
// exactly as the catalogue gives it, because the callers look it up with names from other
// catalogue queries; only the column names are mapped back to logical ones.
std::map<std::string, std::vector<std::string>> IndexSegments(Connection& c) {
  Query q(c);
  q.Open(
      "SELECT TRIM(RDB$INDEX_NAME) AS IDX, TRIM(RDB$FIELD_NAME) AS FLD FROM RDB$INDEX_SEGMENTS "
      "ORDER BY RDB$INDEX_NAME, RDB$FIELD_POSITION");
  std::map<std::string, std::vector<std::string>> seg;
  for (q.First(); !q.Eof(); q.Next())
    seg[q.FieldByName("IDX").AsString()].push_back(LogicalLower(q.FieldByName("FLD").AsString()));
  return seg;
}

// Builds the same picture as ReadFixture from the live catalogue. The blocks run in the order of
// the fixture's lines: tables, then their columns, then their constraints. Each one appends to the
// text of its table, so swapping them would make equal schemas compare as different.
SchemaPicture ReadCatalogue(Connection& c) {
  SchemaPicture p;
  {
    Query q(c);
    // Relation ids grow as tables are made, so this order shows the order of creation. Views are
    // left out by their BLR, which tables do not have.
    q.Open(
        "SELECT TRIM(RDB$RELATION_NAME) AS REL FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0 "
        "AND RDB$VIEW_BLR IS NULL ORDER BY RDB$RELATION_ID");
    for (q.First(); !q.Eof(); q.Next()) {
      p.order.push_back(LogicalLower(q.FieldByName("REL").AsString()));
      // The entry is created here even if no column line follows, so the table is present in the
      // name comparison.
      p.tables[p.order.back()];
    }
  }
  {
    Query q(c);
    // The type of a column lives in the RDB$FIELDS row it refers to, hence the join. The order of
    // the selected columns matters, as TypeText reads the type by position.
    q.Open(
        "SELECT TRIM(rf.RDB$RELATION_NAME) AS REL, TRIM(rf.RDB$FIELD_NAME) AS COL, f.RDB$FIELD_TYPE, "
        "f.RDB$FIELD_SUB_TYPE, f.RDB$FIELD_PRECISION, f.RDB$FIELD_SCALE, f.RDB$CHARACTER_LENGTH, "
        "COALESCE(rf.RDB$NULL_FLAG, 0) AS NOTNULL, rf.RDB$DEFAULT_SOURCE AS DEFSRC "
        "FROM RDB$RELATION_FIELDS rf JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
        "JOIN RDB$RELATIONS r ON r.RDB$RELATION_NAME = rf.RDB$RELATION_NAME "
        "WHERE r.RDB$SYSTEM_FLAG = 0 AND r.RDB$VIEW_BLR IS NULL "
        "ORDER BY r.RDB$RELATION_ID, rf.RDB$FIELD_POSITION");
    // The loop goes by row number because TypeText needs one; MoveTo keeps FieldByName on that
    // same row.
    for (int i = 0; i < q.RecordCount(); ++i) {
      q.MoveTo(i);
      std::string line = "  column " + LogicalLower(q.FieldByName("COL").AsString()) + " " +
                         TypeText(q, i) + (q.FieldByName("NOTNULL").AsInteger() ? " not null" : " null");
      if (!q.FieldByName("DEFSRC").IsNull()) {
        std::string d = Trim(q.FieldByName("DEFSRC").AsString());
        // The engine keeps the default as it was written, keyword included. The first eight
        // characters, "default" and a space, are cut so that only the value is compared.
        if (Lower(d.substr(0, 8)) == "default ") d = Trim(d.substr(8));
        line += " default " + d;
      }
      p.tables[LogicalLower(q.FieldByName("REL").AsString())] += line + "\n";
    }
  }
  const auto segments = IndexSegments(c);
  {
    // Keys first, then foreign keys by name, as the fixture lists them.
    Query q(c);
    // Descending by type puts UNIQUE first, then PRIMARY KEY, then FOREIGN KEY. Only foreign keys
    // have a row in RDB$REF_CONSTRAINTS, so the joins are left joins: an inner join would lose the
    // primary keys. uq is the key that the foreign key points at, and its index gives the
    // referenced columns.
    q.Open(
        "SELECT TRIM(rc.RDB$RELATION_NAME) AS REL, TRIM(rc.RDB$CONSTRAINT_NAME) AS CNAME, "
        "TRIM(rc.RDB$CONSTRAINT_TYPE) AS CTYPE, TRIM(rc.RDB$INDEX_NAME) AS IDX, "
        "TRIM(ref.RDB$DELETE_RULE) AS DEL, TRIM(ref.RDB$UPDATE_RULE) AS UPD, "
        "TRIM(uq.RDB$RELATION_NAME) AS REFREL, TRIM(uq.RDB$INDEX_NAME) AS REFIDX "
        "FROM RDB$RELATION_CONSTRAINTS rc "
        "JOIN RDB$RELATIONS r ON r.RDB$RELATION_NAME = rc.RDB$RELATION_NAME AND r.RDB$SYSTEM_FLAG = 0 "
        "LEFT JOIN RDB$REF_CONSTRAINTS ref ON ref.RDB$CONSTRAINT_NAME = rc.RDB$CONSTRAINT_NAME "
        "LEFT JOIN RDB$RELATION_CONSTRAINTS uq ON uq.RDB$CONSTRAINT_NAME = ref.RDB$CONST_NAME_UQ "
        "WHERE rc.RDB$CONSTRAINT_TYPE IN ('PRIMARY KEY', 'FOREIGN KEY', 'UNIQUE') "
        "ORDER BY rc.RDB$CONSTRAINT_TYPE DESC, rc.RDB$CONSTRAINT_NAME");
    for (q.First(); !q.Eof(); q.Next()) {
      const std::string type = q.FieldByName("CTYPE").AsString();
      // The index is looked for before at() is called, since at() throws for a name it does not
      // hold.
      const auto cols = segments.count(q.FieldByName("IDX").AsString())
                            ? segments.at(q.FieldByName("IDX").AsString())
                            : std::vector<std::string>{};
      std::string line;
      if (type == "PRIMARY KEY") {
        line = "  key " + Join(cols);
      } else if (type == "FOREIGN KEY") {
        const std::string refIdx = q.FieldByName("REFIDX").AsString();
        // The constraint, both tables and both column lists go in as logical names, followed by
        // the delete and update rules, so a changed rule shows up as a changed line.
        line = "  foreign " + LogicalLower(q.FieldByName("CNAME").AsString()) + " (" + Join(cols) + ") " +
               LogicalLower(q.FieldByName("REFREL").AsString()) + " (" +
               Join(segments.count(refIdx) ? segments.at(refIdx) : std::vector<std::string>{}) +
               ") on delete " + q.FieldByName("DEL").AsString() + " on update " +
               q.FieldByName("UPD").AsString();
      } else {
        line = "  unique " + Join(cols);
      }
      p.tables[LogicalLower(q.FieldByName("REL").AsString())] += line + "\n";
    }
  }
  {
    // Indexes other than those behind constraints.
    Query q(c);
    // Indexes behind a primary, foreign or unique key are left out, as they are already described
    // by the constraint lines above.
    q.Open(
        "SELECT TRIM(i.RDB$INDEX_NAME) AS IDX, TRIM(i.RDB$RELATION_NAME) AS REL, "
        "COALESCE(i.RDB$UNIQUE_FLAG, 0) AS UQ, COALESCE(i.RDB$INDEX_TYPE, 0) AS DESCENDING, "
        "COALESCE(i.RDB$INDEX_INACTIVE, 0) AS INACTIVE, i.RDB$EXPRESSION_SOURCE AS EXPR "
        "FROM RDB$INDICES i WHERE COALESCE(i.RDB$SYSTEM_FLAG, 0) = 0 AND NOT EXISTS ("
        "SELECT 1 FROM RDB$RELATION_CONSTRAINTS rc WHERE rc.RDB$INDEX_NAME = i.RDB$INDEX_NAME)");
    for (q.First(); !q.Eof(); q.Next()) {
      const std::string physical = q.FieldByName("IDX").AsString();
      const std::string name = LogicalUpper(physical);
      std::string line = "index " + name + " on " + LogicalLower(q.FieldByName("REL").AsString());
      // An index on an expression has no column list, so its source text takes that place.
      if (!q.FieldByName("EXPR").IsNull())
        line += " computed " + Trim(q.FieldByName("EXPR").AsString());
      else
        line += " (" + Join(segments.count(physical) ? segments.at(physical) : std::vector<std::string>{}) + ")";
      // The flags are added in a fixed order because the whole line is compared as text.
      if (q.FieldByName("UQ").AsInteger()) line += " unique";
      if (q.FieldByName("DESCENDING").AsInteger()) line += " descending";
      if (q.FieldByName("INACTIVE").AsInteger()) line += " inactive";
      p.indexes[name] = line;
    }
  }
  return p;
}

// Names present on one side only, marked "+" (catalogue only) or "-" (expected only).
std::string KeyDifference(const std::map<std::string, std::string>& actual,
                          const std::map<std::string, std::string>& expected) {
  // With a and b in the catalogue and b and c expected, the result is " +a -c". Only names are
  // compared, so an empty result still leaves the content of each entry to be checked.
  std::string out;
  for (const auto& [k, v] : actual)
    if (!expected.count(k)) out += " +" + k;
  for (const auto& [k, v] : expected)
    if (!actual.count(k)) out += " -" + k;
  return out;
}

// Gives each test its own new database file with an open connection and an empty schema. The tests
// call UpdateDB themselves, so that they can prepare tables beforehand or observe the run. conn_
// outlives the body of a test, which matters for anything a test attaches to it.
class UpdateDbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = test::NewTempDir("schema") + "/BASE.FDB";
    conn_ = Open(path_);
  }

  // Returns a connection that is already open, and makes the file when it is not there yet.
  static std::unique_ptr<Connection> Open(const std::string& path) {
    auto c = std::make_unique<Connection>("schema-test");
    c->Params().database = path;
    c->Params().createIfMissing = true;
    c->Connect();
    return c;
  }

  void Exec(const std::string& sql) {
    Query q(*conn_);
    q.ExecSQL(sql);
  }

  // The catalogue holds the shortened names, so the logical name is converted before it is
  // compared.
  bool HasIndex(const std::string& logical) {
    Query q(*conn_);
    q.SetSQL("SELECT COUNT(*) AS N FROM RDB$INDICES WHERE RDB$INDEX_NAME = :name");
    q.ParamByName("name").SetValue(Value(names::Physical(logical)));
    q.Open();
    return q.FieldByName("N").AsInteger() > 0;
  }

  // The whole catalogue picture, plus what an ALTER or a re-creation would change: each table's
  // format counter and id, and every constraint and index name the engine generated.
  std::string Fingerprint() {
    SchemaPicture p = ReadCatalogue(*conn_);
    std::string out = Join(p.order, " ") + "\n";
    for (const auto& [t, body] : p.tables) out += t + "\n" + body;
    for (const auto& [i, line] : p.indexes) out += line + "\n";
    Query q(*conn_);
    q.Open(
        "SELECT TRIM(r.RDB$RELATION_NAME) || ' ' || r.RDB$RELATION_ID || ' ' || COALESCE(r.RDB$FORMAT, 0) "
        "AS X FROM RDB$RELATIONS r WHERE r.RDB$SYSTEM_FLAG = 0 UNION ALL "
        "SELECT TRIM(RDB$CONSTRAINT_NAME) || ' ' || TRIM(COALESCE(RDB$INDEX_NAME, '')) FROM "
        "RDB$RELATION_CONSTRAINTS UNION ALL SELECT TRIM(RDB$INDEX_NAME) || ' ' || RDB$INDEX_ID "
        "FROM RDB$INDICES WHERE RDB$SYSTEM_FLAG = 0");
    std::vector<std::string> rows;
    for (q.First(); !q.Eof(); q.Next()) rows.push_back(q.FieldByName("X").AsString());
    // UNION ALL promises no order, so the rows are sorted; otherwise two readings of an unchanged
    // database could differ.
    std::sort(rows.begin(), rows.end());
    return out + Join(rows, "\n");
  }

  std::string path_;
  std::unique_ptr<Connection> conn_;
};

TEST_F(UpdateDbTest, FreshDatabaseHasExactlyTheExpectedSchema) {
  UpdateDB(*conn_);
  const SchemaPicture expected = ReadFixture();
  const SchemaPicture actual = ReadCatalogue(*conn_);

  // These counts check the fixture itself: a file cut short would otherwise weaken the comparisons
  // below. A change to the schema has to update them.
  ASSERT_EQ(expected.order.size(), 90u);
  ASSERT_EQ(expected.indexes.size(), 87u);
  EXPECT_EQ(actual.order, expected.order) << "tables missing, extra or created out of order";

  EXPECT_EQ(KeyDifference(actual.tables, expected.tables), "");
  // Tables are compared one by one so that a failure names the table. One that is missing is
  // skipped, as KeyDifference has already reported it.
  for (const auto& [table, body] : expected.tables) {
    auto it = actual.tables.find(table);
    if (it == actual.tables.end()) continue;
    EXPECT_EQ(it->second, body) << "table " << table;
  }

  EXPECT_EQ(KeyDifference(actual.indexes, expected.indexes), "");
  for (const auto& [name, line] : expected.indexes) {
    auto it = actual.indexes.find(name);
    if (it != actual.indexes.end()) EXPECT_EQ(it->second, line);
  }
  for (const auto& name : expected.obsolete) EXPECT_FALSE(actual.indexes.count(name)) << name;
}

TEST_F(UpdateDbTest, TextColumnsAreUnicodeAndKeepNonAsciiDefaults) {
  UpdateDB(*conn_);
  Query q(*conn_);
  // Counts the text columns whose character set is not UTF8: types 14 and 37 are CHAR and VARCHAR,
  // and 261 is a blob, of which only sub type 1 holds text. A column without a character set
  // counts as wrong too.
  q.Open(
      "SELECT COUNT(*) AS N FROM RDB$RELATION_FIELDS rf JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = "
      "rf.RDB$FIELD_SOURCE JOIN RDB$RELATIONS r ON r.RDB$RELATION_NAME = rf.RDB$RELATION_NAME "
      "LEFT JOIN RDB$CHARACTER_SETS cs ON cs.RDB$CHARACTER_SET_ID = f.RDB$CHARACTER_SET_ID "
      "WHERE r.RDB$SYSTEM_FLAG = 0 AND f.RDB$FIELD_TYPE IN (14, 37, 261) "
      "AND (f.RDB$FIELD_TYPE <> 261 OR f.RDB$FIELD_SUB_TYPE = 1) "
      "AND TRIM(COALESCE(cs.RDB$CHARACTER_SET_NAME, '')) <> 'UTF8'");
  EXPECT_EQ(q.FieldByName("N").AsInteger(), 0);

  // The company comes first because the sale refers to it.
  Exec("INSERT INTO empresa (emp_idpk, emp_sistema_idpk) VALUES (7, 1)");
  Exec("INSERT INTO venda (ven_idpk, ven_empresa_idpk, ven_data) VALUES (1, 7, '2026-03-01')");
  Query v(*conn_);
  // Neither column was given a value in the insert, so both show their defaults; the ç proves that
  // the default kept its encoding.
  v.Open("SELECT ven_tipo, ven_status FROM venda WHERE ven_idpk = 1");
  EXPECT_EQ(v.FieldByName("ven_tipo").AsString(), "orçamento");
  EXPECT_EQ(v.FieldByName("ven_status").AsString(), "Pendente");

  // The accent- and case-insensitive customer search finds the name however it is typed.
  Exec("INSERT INTO pessoa (pes_idpk, pes_empresa_idpk, pes_nome_razaosocial) VALUES (1, 7, 'José Araújo')");
  Query s(*conn_);
  s.Open("SELECT pes_idpk FROM pessoa WHERE pes_nome_razaosocial COLLATE UNICODE_CI_AI = 'JOSE ARAUJO'");
  EXPECT_EQ(s.RecordCount(), 1);
}

TEST_F(UpdateDbTest, CompanyRowsFollowTheCompanyButItemRowsStay) {
  UpdateDB(*conn_);
  Exec("INSERT INTO empresa (emp_idpk, emp_sistema_idpk) VALUES (7, 1)");
  Exec("INSERT INTO venda (ven_idpk, ven_empresa_idpk, ven_data) VALUES (-1, 7, '2026-03-01')");
  // The item points at sale -1, which is deleted together with its company further down.
  Exec("INSERT INTO venda_itens (vei_idpk, vei_venda_idpk) VALUES (-1, -1)");
  Exec("INSERT INTO sistema_integrado_parametro (sip_idpk, sip_empresa_idpk, "
       "sip_dispositivo_sistema_integrado_idpk) VALUES (1, 7, 3)");

  // Changing the company's key must carry over to the sale that refers to it: 7 becomes 8 there as
  // well.
  Exec("UPDATE empresa SET emp_idpk = 8 WHERE emp_idpk = 7");
  Query moved(*conn_);
  moved.Open("SELECT ven_empresa_idpk FROM venda");
  EXPECT_EQ(moved.FieldByName("ven_empresa_idpk").AsInteger(), 8);

  Exec("DELETE FROM empresa");
  Query q(*conn_);
  // RDB$DATABASE has a single row, so the three counts come back together in one.
  q.Open(
      "SELECT (SELECT COUNT(*) FROM venda) AS VENDAS, (SELECT COUNT(*) FROM venda_itens) AS ITENS, "
      "(SELECT COUNT(*) FROM sistema_integrado_parametro) AS PARAMETROS FROM RDB$DATABASE");
  EXPECT_EQ(q.FieldByName("VENDAS").AsInteger(), 0);
  EXPECT_EQ(q.FieldByName("PARAMETROS").AsInteger(), 0);
  // The item stays although its sale is gone: deleting a sale does not reach its items.
  EXPECT_EQ(q.FieldByName("ITENS").AsInteger(), 1);
}

// As at start: the lists are read on a read-only connection, the statements run on the write one. The
// second reading must see the tables just made, or no index would be created on a fresh file.
TEST_F(UpdateDbTest, ListsOnTheReadConnectionSeeTheTablesJustMade) {
  // SetUp has already created the file, so a read-only connection can open it.
  Connection leitura("schema-test-leitura");
  leitura.Params().database = path_;
  leitura.Params().readOnly = true;
  leitura.Connect();
  std::vector<std::string> lidos, escritos;
  leitura.StatementObserver = [&](Connection::StatementEvent e, const std::string& sql) {
    // A statement may raise other events as well; keeping only Executed counts it once.
    if (e == Connection::StatementEvent::Executed) lidos.push_back(sql);
  };
  conn_->StatementObserver = [&](Connection::StatementEvent e, const std::string& sql) {
    if (e == Connection::StatementEvent::Executed) escritos.push_back(sql);
  };
  UpdateDB(*conn_, leitura);
  // The observers write into local lists, while conn_ lives on after this test's body, so they are
  // detached before the lists go. It also keeps the catalogue reading below out of the record.
  conn_->StatementObserver = nullptr;
  leitura.StatementObserver = nullptr;

  // An ASSERT, because the lines after it index into the list.
  ASSERT_EQ(lidos.size(), 3u) << Join(lidos, "\n");  // tables, tables again, indexes
  EXPECT_NE(lidos[0].find("RDB$RELATIONS"), std::string::npos);
  EXPECT_NE(lidos[2].find("RDB$INDICES"), std::string::npos);
  // The writing connection must not read the lists of tables or indexes itself, since that is the
  // work of the reading one.
  for (const auto& sql : escritos) {
    EXPECT_EQ(sql.find("FROM RDB$RELATIONS"), std::string::npos) << sql;
    EXPECT_EQ(sql.find("FROM RDB$INDICES"), std::string::npos) << sql;
  }
  EXPECT_EQ(KeyDifference(ReadCatalogue(*conn_).indexes, ReadFixture().indexes), "");
}

TEST_F(UpdateDbTest, SecondRunChangesNothing) {
  UpdateDB(*conn_);
  // Taken before the observer is attached, and the second one after it is removed, so the
  // statements of the fingerprint are not counted.
  const std::string before = Fingerprint();
  // Every start runs it: on a complete database it only reads the tables, indexes and triggers once.
  std::vector<std::string> executados;
  conn_->StatementObserver = [&](Connection::StatementEvent e, const std::string& sql) {
    if (e == Connection::StatementEvent::Executed) executados.push_back(sql);
  };
  UpdateDB(*conn_);
  conn_->StatementObserver = nullptr;
  EXPECT_EQ(executados.size(), 3u) << Join(executados, "\n");
  EXPECT_EQ(Fingerprint(), before);
}

TEST_F(UpdateDbTest, IndexDroppedByHandIsCreatedAgain) {
  UpdateDB(*conn_);
  for (const char* name : {"IDX_PRO_SKU", "IDX_PAI_PRODUTO_STATUS_ADICIONAL", "IDX_PES_RAZAO_AI"}) {
    // The drop uses the logical name, and HasIndex then confirms that it worked; without that
    // check a drop without effect would let the test pass.
    Exec(std::string("DROP INDEX ") + name);
    EXPECT_FALSE(HasIndex(name)) << name;
  }
  UpdateDB(*conn_);
  const SchemaPicture expected = ReadFixture();
  const SchemaPicture actual = ReadCatalogue(*conn_);
  for (const char* name : {"IDX_PRO_SKU", "IDX_PAI_PRODUTO_STATUS_ADICIONAL", "IDX_PES_RAZAO_AI"}) {
    // at() throws for a missing name, so the presence is asserted first. The line is then compared
    // in full, because an index of the right name on other columns would be wrong too.
    ASSERT_TRUE(actual.indexes.count(name)) << name;
    EXPECT_EQ(actual.indexes.at(name), expected.indexes.at(name));
  }
}

TEST_F(UpdateDbTest, ObsoleteIndexesAreDroppedAndStayDropped) {
  UpdateDB(*conn_);
  // These indexes are made by hand on a complete database, as an older file might have them, so
  // that the next run has something to remove.
  Exec("CREATE INDEX IDX_CNPJCPF_CLIENTE ON cliente (cli_codigo_auxiliar)");
  Exec("CREATE INDEX IDX_CID_ID ON cidade (cid_idpk)");
  Exec("CREATE INDEX IDX_CLU_CLIENTE ON cliente_usuario (clu_cliente_idpk)");
  ASSERT_TRUE(HasIndex("IDX_CID_ID"));

  UpdateDB(*conn_);
  // The names come from the program's own list, so an addition to it is covered here without a
  // change.
  for (const auto& name : ObsoleteIndexes()) EXPECT_FALSE(HasIndex(name)) << name;
  // One more run shows that dropping them is not undone by the step that creates missing indexes.
  UpdateDB(*conn_);
  for (const auto& name : ObsoleteIndexes()) EXPECT_FALSE(HasIndex(name)) << name;
}

TEST_F(UpdateDbTest, ExistingTableKeepsItsColumns) {
  // The table exists with its key alone before the first run, which must take it as it is.
  Exec("CREATE TABLE pais (pai_idpk INTEGER NOT NULL PRIMARY KEY)");
  UpdateDB(*conn_);
  const SchemaPicture actual = ReadCatalogue(*conn_);
  // A table that exists is recognised by name and gets no further columns, while the other tables
  // and all the indexes are still made.
  EXPECT_EQ(actual.tables.at("pais"), "  column pai_idpk INTEGER not null\n  key pai_idpk\n");
  EXPECT_EQ(actual.order.size(), 90u);
  EXPECT_EQ(actual.indexes.size(), 87u);
}

// An index on a table that lacks its columns stops the run at that index: the error reaches the
// caller, and everything made before it stays for the next run to complete.
TEST_F(UpdateDbTest, FailingStatementStopsTheRunAndKeepsWhatWasMade) {
  // The key alone is enough for the table to count as existing, but the first index on it needs a
  // column it does not have.
  Exec("CREATE TABLE produto (pro_idpk INTEGER NOT NULL PRIMARY KEY)");
  EXPECT_THROW(UpdateDB(*conn_), DbError);

  const SchemaPicture actual = ReadCatalogue(*conn_);
  // All the tables are there even so, because they are made before the first index.
  EXPECT_EQ(actual.order.size(), 90u);
  const auto& all = SchemaIndexes();
  // The indexes are made in list order, so the first one on produto is where the run stops.
  const auto failing = std::find_if(all.begin(), all.end(), [](const IndexDef& i) { return i.table == "produto"; });
  // Those listed before it must exist exactly once, and that one and those after it not at all.
  // The iterators can be compared with < because they belong to the same list.
  for (auto it = all.begin(); it != all.end(); ++it)
    EXPECT_EQ(actual.indexes.count(it->name), it < failing ? 1u : 0u) << it->name;
}

// Rows of several connections fold into one row per key with the same sums; a key written by one
// connection, and a key with an empty (null) part, are told apart; a second run changes nothing.
TEST_F(UpdateDbTest, KeptTotalsFoldEachKeysConnectionRowsIntoOneWithTheSameSums) {
  UpdateDB(*conn_);
  std::set<std::string> dobradas;
  struct Chave {
    std::string onde;     // the key's condition
    std::string valores;  // its values, in column order
  };
  std::map<std::string, std::vector<Chave>> chaves;
  for (const auto& t : SchemaTables()) {
    // A table of totals is recognised by a column whose name ends in _conexao, which has eight
    // characters; the length is tested first because substr would otherwise start before the name.
    // The columns in front of it form the key and those behind it are the figures.
    const auto conexao = std::find_if(t.columns.begin(), t.columns.end(), [](const ColumnDef& c) {
      return c.name.size() > 8 && c.name.substr(c.name.size() - 8) == "_conexao";
    });
    if (conexao == t.columns.end()) continue;
    dobradas.insert(t.name);
    // Keys a, b and, where a key column takes null, c (nulls there, a's values elsewhere).
    const bool temNulo = std::any_of(t.columns.begin(), conexao, [](const ColumnDef& c) { return !c.notNull; });
    // Key a takes 1, 'a' or the first date in each column, and key b takes 2, 'b' or the second.
    // Key c repeats a except for nulls where they are allowed, so folding that mixed up null and a
    // value would show.
    for (int k = 0; k < (temNulo ? 3 : 2); ++k) {
      Chave ch;
      for (auto c = t.columns.begin(); c != conexao; ++c) {
        std::string v = c->type == "DATE" ? (k == 1 ? "DATE '2026-12-02'" : "DATE '2026-12-01'")
                        : c->type.rfind("VARCHAR", 0) == 0 ? (k == 1 ? "'b'" : "'a'")
                                                           : (k == 1 ? "2" : "1");
        if (k == 2 && !c->notNull) v = "NULL";
        ch.valores += v + ", ";
        // A comparison with = NULL is never true in SQL, so a null part needs IS NULL to find its
        // row again.
        ch.onde += (ch.onde.empty() ? "" : " AND ") + c->name + (v == "NULL" ? " IS NULL" : " = " + v);
      }
      chaves[t.name].push_back(ch);
    }
    std::string colunas;
    for (const auto& c : t.columns) colunas += (colunas.empty() ? "" : ", ") + c.name;
    // Writes one row for a key and a connection, with the same number in every figure column.
    const auto inserir = [&](const Chave& ch, int conexaoId, int figura) {
      std::string valores = ch.valores + std::to_string(conexaoId);
      for (auto c = conexao + 1; c != t.columns.end(); ++c) valores += ", " + std::to_string(figura);
      Exec("INSERT INTO " + t.name + " (" + colunas + ") VALUES (" + valores + ")");
    };
    // Key a is written by connections 5 and 7 with 1 and 2, key b by connection 9 alone with 4,
    // and key c by 5 and 6 with 8 each.
    inserir(chaves[t.name][0], 5, 1);
    inserir(chaves[t.name][0], 7, 2);
    inserir(chaves[t.name][1], 9, 4);
    if (temNulo) {
      inserir(chaves[t.name][2], 5, 8);
      inserir(chaves[t.name][2], 6, 8);
    }
  }
  // Every kept total of the program: a new one with another layout must be looked at here.
  EXPECT_EQ(dobradas, (std::set<std::string>{"caixa_total", "produto_contagem", "financeiro_movimento_total",
                                             "financeiro_movimento_total_mes", "venda_total_dia", "nfce_total_dia"}));

  // The same figures are expected after both passes: the second folding must not add anything up
  // again.
  for (int vez = 0; vez < 2; ++vez) {
    JuntarTotaisDeConexoes(*conn_);
    for (const auto& t : SchemaTables()) {
      if (!dobradas.count(t.name)) continue;
      const auto conexao = std::find_if(t.columns.begin(), t.columns.end(), [](const ColumnDef& c) {
        return c.name.size() > 8 && c.name.substr(c.name.size() - 8) == "_conexao";
      });
      // The last column stands for all the figures, as inserir gave them equal values.
      const std::string figura = std::prev(t.columns.end())->name;
      // In the order of the keys: a folds into one row under connection 0 with 1 + 2 = 3, b has a
      // single row and keeps its connection 9, and c folds into 8 + 8 = 16 under connection 0.
      const struct {
        int linhas, conexao, soma;
      } esperado[] = {{1, 0, 3}, {1, 9, 4}, {1, 0, 16}};
      // Bounded by the keys really written, since a table whose key takes no null has only the
      // first two.
      for (size_t k = 0; k < chaves[t.name].size(); ++k) {
        Query q(*conn_);
        // The fields are read by position because the aggregates have no names of their own.
        q.Open("SELECT COUNT(*), MIN(" + conexao->name + "), SUM(" + figura + ") FROM " + t.name + " WHERE " +
               chaves[t.name][k].onde);
        EXPECT_EQ(q.Fields(0).AsInteger(), esperado[k].linhas) << t.name << " key " << k << " run " << vez;
        EXPECT_EQ(q.Fields(1).AsInteger(), esperado[k].conexao) << t.name << " key " << k;
        EXPECT_EQ(q.Fields(2).AsInteger(), esperado[k].soma) << t.name << " key " << k;
      }
    }
  }
}

TEST_F(UpdateDbTest, IsqlListsTheTables) {
  UpdateDB(*conn_);
  // isql opens the file from another process, so this connection lets go of it first.
  conn_->Disconnect();
  const std::string script = test::NewTempDir("isql") + "/show.sql";
  std::ofstream(script) << "SHOW TABLES;\n";
  // Errors are sent to the same output, so a tool that is missing or cannot open the file explains
  // itself in the failure message.
  const std::string cmd = "isql-fb -q -ch UTF8 -i '" + script + "' '" + path_ + "' 2>&1";
  // The pipe is closed by pclose on every way out, a failed assertion included; a null pointer is
  // not passed to it.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
  ASSERT_TRUE(pipe);
  std::string output;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, pipe.get())) output.append(buf, n);
  std::istringstream words(output);
  std::set<std::string> listed;
  for (std::string w; words >> w;) listed.insert(w);
  // The words of the output are taken as table names, so any extra word, such as a heading or an
  // error, would also break the count.
  EXPECT_EQ(listed.size(), 90u) << output;
  EXPECT_TRUE(listed.count("NFCE_FORMA_PAGAMENTO_PARCELA")) << output;
  EXPECT_TRUE(listed.count("VERSAO_APP")) << output;
}

}  // namespace
}  // namespace kv::db
