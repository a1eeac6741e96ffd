/*
 * Drives a record editor and hand-written SQL against a test database, mainly on a table whose
 * column names are too long for the engine. The fixture creates that table before each test, and
 * rows written by the editor or an upsert are read back through separate queries, so the checks
 * see what the database holds. An edit runs in order: load or append, set columns, post.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/db/catalogue.h"
#include "core/db/exec_in_transaction.h"
#include "core/db/name_map.h"
#include "core/db/record_editor.h"
#include "db_fixture.h"

using namespace kv::db;
using kv::test::DbTest;

namespace {

// 43 and 40 bytes: both beyond the engine's identifier limit.
const std::string kLongMoney = "nfi_valor_total_tributos_federais_estimado";
const std::string kLongText = "nfi_descricao_complementar_do_item_extra";

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower((unsigned char)c));
  return s;
}

class LongNameTest : public DbTest {
 protected:
  // The foreign key points each row at its own id, so every insert satisfies it; its 41-character
  // name also puts an overlong constraint name through the create statement.
  void SetUp() override {
    DbTest::SetUp();
    Exec("create table item_longo (id integer not null primary key, " + kLongMoney + " decimal(15,2) default 0, " +
         kLongText + " varchar(30), obs varchar(10) default 'padrao', constraint fk_item_longo_autorreferencia_muito_longa "
         "foreign key (id) references item_longo (id))");
  }
  // The ordered JSON type keeps the select's column order, which lets a caller compare the dump as
  // exact text. Every value is taken as a string, so a number reads "10.01" and a null reads "".
  nlohmann::ordered_json RowJson(int id) {
    Query q(*conn);
    q.SetSQL("select * from item_longo where id = :id");
    q.ParamByName("id").SetValue(id);
    q.Open();
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    for (const Field& f : q.FieldList()) j[Lower(f.Name())] = f.AsString();
    return j;
  }
};

}  // namespace

TEST_F(LongNameTest, RoundTripsThroughUpsertEditorJsonAndCatalogue) {
  Query up(*conn);
  up.SetSQL("update or insert into item_longo (id, " + kLongMoney + ", " + kLongText + ") values (:id, :" + kLongMoney +
            ", :" + kLongText + ") matching (id)");
  up.ParamByName("id").SetValue(1);
  // The double nearest to 10.005 lies slightly below it, so cutting off digits would store 10.00;
  // the column must come back as 10.01.
  up.ParamByName(kLongMoney).SetValue(10.005);
  up.ParamByName(kLongText).SetValue("primeiro");
  up.ExecSQL();

  RecordEditor ed(*conn, nullptr, "item_longo");
  ASSERT_TRUE(ed.Load({{"id", 1}}));
  EXPECT_DOUBLE_EQ(ed.Get(kLongMoney).AsFloat(), 10.01);
  ed.Edit();
  ed.Set(kLongText, "editado");
  ed.Post();

  nlohmann::ordered_json j = RowJson(1);
  EXPECT_EQ(j.dump(), R"({"id":"1",")" + kLongMoney + R"(":"10.01",")" + kLongText + R"(":"editado","obs":"padrao"})");

  std::vector<std::string> cols;
  for (const CatalogueColumn& c : TableColumns(*conn, "item_longo")) cols.push_back(Lower(c.name));
  EXPECT_EQ(cols, (std::vector<std::string>{"id", kLongMoney, kLongText, "obs"}));

  // What the engine stores is the short physical name.
  Query raw(*conn);
  raw.Open("select count(*) from rdb$relation_fields where rdb$relation_name = 'ITEM_LONGO' and "
           "rdb$field_name = '" + names::Physical(kLongMoney) + "'");
  EXPECT_EQ(raw.Fields(0).AsInteger(), 1);
}

TEST_F(LongNameTest, EditorPostsOnlyAssignedColumnsSoDefaultsApply) {
  RecordEditor ed(*conn, nullptr, "item_longo");
  ed.Append();
  // Upper case on purpose: the column was declared as id, and the editor has to match it
  // regardless of case.
  ed.Set("ID", 7);
  ed.Post();
  nlohmann::ordered_json j = RowJson(7);
  EXPECT_EQ(j["obs"], "padrao");
  EXPECT_EQ(j[kLongMoney], "0");

  ASSERT_TRUE(ed.Load({{"id", 7}}));
  ed.Edit();
  // A null that was assigned is sent like any other value, so it replaces 'padrao' instead of
  // bringing the default back.
  ed.Set("obs", Value());
  ed.Post();
  EXPECT_EQ(RowJson(7)["obs"], "");
  EXPECT_EQ(RowJson(7)[kLongMoney], "0");  // untouched

  EXPECT_FALSE(ed.Load({{"id", 8}}));
  EXPECT_THROW(ed.Set("obs", "x"), DbError);  // not editing
  // Puts the editor in an editing state again, so the next throw comes from the unknown column and
  // not from the state.
  ed.Append();
  EXPECT_THROW(ed.Set("nao_existe", 1), DbError);
}

// Rows found by a column they share (a person's addresses): the editor keeps the first by its own id,
// so its post changes that row alone.
TEST_F(LongNameTest, EditorLoadingTheFirstOfSeveralRowsPostsThatRowOnly) {
  Exec("create table endereco_teste (id integer not null primary key, pessoa integer, ordem integer, rua varchar(20))");
  Exec("insert into endereco_teste values (1, 5, 2, 'A')");
  // Row 2 has the lower ordem, so it is loaded first although its id is higher.
  Exec("insert into endereco_teste values (2, 5, 1, 'B')");
  RecordEditor ed(*conn, nullptr, "endereco_teste");
  ASSERT_TRUE(ed.LoadFirst({{"pessoa", 5}}, "id", "ordem"));
  EXPECT_EQ(ed.Get("rua").AsString(), "B");
  ed.Edit();
  ed.Set("rua", "Nova");
  ed.Post();
  EXPECT_EQ(Scalar("select count(*) from endereco_teste where rua = 'Nova'"), 1);
  EXPECT_EQ(Scalar("select id from endereco_teste where rua = 'Nova'"), 2);
  EXPECT_FALSE(ed.LoadFirst({{"pessoa", 6}}, "id"));
  EXPECT_THROW(ed.LoadFirst({{"pessoa", 5}}, "nao_existe"), DbError);
}

TEST_F(LongNameTest, EditorPostInsideAFailingTransactionLeavesNothing) {
  Transaction& tx = conn->DefaultTransaction();
  EXPECT_THROW(ExecInTransaction(tx,
                                 [&] {
                                   RecordEditor ed(*conn, &tx, "item_longo");
                                   ed.Append();
                                   ed.Set("id", 1);
                                   ed.Post();
                                   ed.Append();
                                   ed.Set("id", 1);
                                   // The first post succeeded, but this error leaves the work and
                                   // the rollback takes both rows, hence a count of 0.
                                   ed.Post();  // duplicate key
                                 }),
               DbError);
  EXPECT_EQ(Scalar("select count(*) from item_longo"), 0);
}
