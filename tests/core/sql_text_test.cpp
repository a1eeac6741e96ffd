/*
 * Checks the two text steps that prepare SQL: turning named parameters into question marks, and
 * replacing names too long for the engine with short ones. Both must tell real SQL from the text
 * inside literals and comments. The last test runs the name mapping over the whole schema, because
 * two long names sharing a short one would clash only there.
 */
#include <gtest/gtest.h>

#include "core/db/name_map.h"
#include "core/db/sql_text.h"

using namespace kv::db;

TEST(SqlText, NamedParamsOnlyOutsideLiteralsAndComments) {
  struct Case {
    const char* sql;
    const char* text;
    std::vector<std::string> params;
  } cases[] = {
      {"select * from t where a = :a and b = :B", "select * from t where a = ? and b = ?", {"a", "B"}},
      {"select ':x', \":y\" from t where c=:c", "select ':x', \":y\" from t where c=?", {"c"}},
      {"select 1 -- :no\nfrom t /* :no */ where d = :d", "select 1 -- :no\nfrom t /* :no */ where d = ?", {"d"}},
      {"select 'it''s :no' from t where e = :e and f = :e", "select 'it''s :no' from t where e = ? and f = ?", {"e", "e"}},
      {"select q'{a :no}' from t", "select q'{a :no}' from t", {}},
      {"select a::b", "select a::b", {}},
      {"execute block (x integer = :x) as declare i integer; begin i = :x; end",
       "execute block (x integer = ?) as declare i integer; begin i = :x; end", {"x"}},
      {"create or alter procedure p as declare i integer; begin i = :i; end",
       "create or alter procedure p as declare i integer; begin i = :i; end", {}},
  };
  // The names come back in order of appearance, with their letter case kept and repeats listed
  // again: :e used twice gives e, e for its two question marks. Within a block only the header's
  // parameter is replaced; the :i of a procedure body belongs to the procedure.
  for (const Case& c : cases) {
    ParsedSql p = ParseNamedParams(c.sql);
    EXPECT_EQ(p.text, c.text) << c.sql;
    EXPECT_EQ(p.params, c.params) << c.sql;
  }
}

TEST(NameMap, LongNamesMapBothWaysAndLiteralsStayIntact) {
  const std::string longName = "nfi_tributavel_quantidade_comercial_extra";  // 41 bytes
  std::string phys = names::Physical(longName);
  EXPECT_LE(phys.size(), names::kMaxIdentifier);
  // Letter case makes no difference to the short name, and mapping back gives upper case.
  EXPECT_EQ(phys, names::Physical("NFI_TRIBUTAVEL_QUANTIDADE_COMERCIAL_EXTRA"));
  EXPECT_EQ(names::Logical(phys), "NFI_TRIBUTAVEL_QUANTIDADE_COMERCIAL_EXTRA");
  EXPECT_EQ(names::Physical("ven_idpk"), "VEN_IDPK");
  EXPECT_EQ(names::Logical("VEN_IDPK"), "VEN_IDPK");

  std::string sql = "select " + longName + ", '" + longName + "' from t -- " + longName;
  // Only the bare identifier is replaced; the same word in the literal and in the comment stays as
  // written.
  EXPECT_EQ(names::MapStatement(sql), "select " + phys + ", '" + longName + "' from t -- " + longName);
  // Two long names sharing their first 22 characters stay apart.
  EXPECT_NE(names::Physical("abcdefghijklmnopqrstuvwxyz_one_1"), names::Physical("abcdefghijklmnopqrstuvwxyz_one_2"));
}

#include <map>
#include <set>

#include "core/db/schema.h"

// Every long name of the schema gets its own physical name within its scope (a table's columns,
// or the database for tables, constraints and indexes), fits the engine's limit and maps back.
TEST(NameMap, SchemaLongNamesMapToDistinctShortNames) {
  // The scope is part of the key because two tables may each have a column of the same name, while
  // tables, constraints and indexes share the empty scope.
  std::set<std::pair<std::string, std::string>> logical;  // (scope, name)
  for (const TableDef& t : SchemaTables()) {
    logical.insert({"", t.name});
    for (const ColumnDef& c : t.columns) logical.insert({t.name, c.name});
    for (const ForeignKeyDef& f : t.foreignKeys) logical.insert({"", f.name});
  }
  for (const IndexDef& i : SchemaIndexes()) logical.insert({"", i.name});
  std::map<std::pair<std::string, std::string>, std::string> byPhysical;
  size_t longOnes = 0;
  for (const auto& [scope, name] : logical) {
    std::string phys = names::Physical(name);
    EXPECT_LE(phys.size(), names::kMaxIdentifier) << name;
    // emplace leaves an existing entry alone, so on a clash it points at the name that took the
    // short form first, and the message can show both.
    auto [it, fresh] = byPhysical.emplace(std::pair{scope, phys}, name);
    EXPECT_TRUE(fresh || it->second == name) << name << " and " << it->second << " share " << phys;
    if (name.size() > names::kMaxIdentifier) {
      ++longOnes;
      std::string upper = name;
      for (char& c : upper) c = char(std::toupper((unsigned char)c));
      EXPECT_EQ(names::Logical(phys), upper);
    }
  }
  // Without enough long names the loop would prove nothing about the shortening.
  EXPECT_GT(longOnes, 50u);
}
