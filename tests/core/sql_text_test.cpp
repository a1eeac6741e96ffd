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
  EXPECT_EQ(phys, names::Physical("NFI_TRIBUTAVEL_QUANTIDADE_COMERCIAL_EXTRA"));
  EXPECT_EQ(names::Logical(phys), "NFI_TRIBUTAVEL_QUANTIDADE_COMERCIAL_EXTRA");
  EXPECT_EQ(names::Physical("ven_idpk"), "VEN_IDPK");
  EXPECT_EQ(names::Logical("VEN_IDPK"), "VEN_IDPK");

  std::string sql = "select " + longName + ", '" + longName + "' from t -- " + longName;
  EXPECT_EQ(names::MapStatement(sql), "select " + phys + ", '" + longName + "' from t -- " + longName);
  // Two long names sharing their first 22 characters stay apart.
  EXPECT_NE(names::Physical("abcdefghijklmnopqrstuvwxyz_one_1"), names::Physical("abcdefghijklmnopqrstuvwxyz_one_2"));
}
