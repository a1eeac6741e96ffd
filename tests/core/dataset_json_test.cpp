/*
 * Checks the conversions between JSON objects and database rows, in both directions, against real
 * tables. On the way in, MontarUpdateOrInsert builds an upsert from a table's columns, and three
 * fillers take an object's members: into one row of array parameters, into a single statement's
 * parameters, or into a record being edited. On the way out, a query's current record or its whole
 * result becomes JSON. The fillers only set values, so each test must execute or post before it
 * reads the table back. They differ in what they make of empty or unreadable text, and the
 * expected strings pin those differences.
 */
#include <stdexcept>

#include "core/dataset_json.h"
#include "servicos_fixture.h"

using namespace kv;
using namespace kv::core;
using db::FieldKind;

namespace {

class DatasetJson : public test::ServicosDb {
 protected:
  // The base SetUp runs first because Exec needs the database it opens. A is the only NOT NULL
  // column, so a row that lacks other members can still be stored with nulls there.
  void SetUp() override {
    ServicosDb::SetUp();
    Exec("create table T (A integer not null primary key, B varchar(20), C date, D numeric(9,2), E bigint, "
         "F blob sub_type 1, G blob sub_type 0, H boolean, I timestamp, J smallint, K double precision, L time)");
  }
  // Returns an upsert on T keyed by A, owned by the caller. Only the table and key are passed: the
  // column list is read from the table, so a column added in SetUp changes the statement and the
  // expectations below.
  std::unique_ptr<db::Query> Upsert() {
    auto q = CriarQuery(&DM().conexaoEscrita, nullptr, "");
    MontarUpdateOrInsert(q.get(), "T", "A");
    return q;
  }
};

}  // namespace

// The parameter kinds do not mirror the column types one for one: numeric D, bigint E and double K
// are all Float, and boolean H is bound as String.
TEST_F(DatasetJson, UpsertStatementAndParameterKinds) {
  auto q = Upsert();
  EXPECT_EQ(q->SQL(),
            "UPDATE OR INSERT INTO T (A, B, C, D, E, F, G, H, I, J, K, L) VALUES (:A, :B, :C, :D, :E, :F, :G, :H, :I, "
            ":J, :K, :L) MATCHING (A)");
  const std::pair<const char*, FieldKind> kinds[] = {
      {"A", FieldKind::Integer}, {"B", FieldKind::String}, {"C", FieldKind::Date},    {"D", FieldKind::Float},
      {"E", FieldKind::Float},   {"F", FieldKind::Memo},   {"G", FieldKind::Blob},    {"H", FieldKind::String},
      {"I", FieldKind::DateTime}, {"J", FieldKind::SmallInt}, {"K", FieldKind::Float}, {"L", FieldKind::Time}};
  for (const auto& [name, kind] : kinds) EXPECT_EQ(q->ParamByName(name).DataType, kind) << name;

  // The query starts with a text of its own so that the refusal can be seen to leave it untouched:
  // a key list of spaces must throw before the statement is replaced.
  auto keep = CriarQuery(&DM().conexaoEscrita, nullptr, "");
  keep->SetSQL("select 1 from rdb$database");
  try {
    MontarUpdateOrInsert(keep.get(), "T", "  ");
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Nenhum campo MATCHING informado.");
  }
  EXPECT_EQ(keep->SQL(), "select 1 from rdb$database");
  EXPECT_NO_THROW(MontarUpdateOrInsert(nullptr, "T", "A"));
}

TEST_F(DatasetJson, ArrayFillerWritesRowsAndNullsAndNamesBadValues) {
  // The same with the map a bulk writer keeps (rows whose members come in other orders and sets).
  for (const bool comMapa : {false, true}) {
    SCOPED_TRACE(comMapa ? "with the member map" : "without");
    // Both passes start from an empty table, so the second cannot succeed on rows the first left
    // behind.
    Exec("delete from T");
    TMapaParametros mapa;
    TMapaParametros* m = comMapa ? &mapa : nullptr;
    auto q = Upsert();
    const Json rows = Json::parse(R"([
      {"a":1,"b":"","c":"01/02/2024","d":12.5,"e":"9","f":{"x":"ação\u007f\n"},"i":"05/03/2024 10:20:30","k":"abc","l":"10:20:30"},
      {"a":2,"b":12.5,"c":"00/00/0000","d":"12,5","h":"true","j":7,"extra":"ignorado","l":""},
      {"a":3,"c":"","i":"30/12/1899","b":null,"e":true,"d":false,"l":"meio-dia","j":"","k":" "}
    ])");
    // The array size comes before the filling, since each object is written at its own row index
    // i.
    q->SetArraySize(3);
    std::string recusados[3];
    // A row with a refused value still answers true, so the result alone does not tell that a
    // member was dropped: the caller has to look at the recusados text as well.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(PreencherParametrosComJson(q.get(), &rows[i], i, m, &recusados[i]));
    EXPECT_FALSE(PreencherParametrosComJson(q.get(), nullptr, 0));
    // A number that is not one as sent is named for the caller to refuse, never made a 0.
    EXPECT_EQ(recusados[0], "k = abc");
    EXPECT_EQ(recusados[1], "d = 12,5");
    EXPECT_EQ(recusados[2], "");
    // The three rows go in one write transaction, committed before the checks below read them.
    DM().ExecInTransaction(DM().transacaoEscrita, [&] { q->Execute(3); });

    // Row 1: the empty b becomes null, 01/02/2024 is read day first and stored as 2024-02-01, and
    // the nested object in f is kept as JSON text with its accents escaped. K is null because
    // "abc" was refused.
    EXPECT_EQ(Scalar("select coalesce(B, 'NULO') || '|' || C || '|' || D || '|' || E || '|' || F || '|' || I || '|' || coalesce(cast(K as integer), 'NULO') "
                     "from T where A = 1"),
              "NULO|2024-02-01|12.50|9|{\"x\":\"a\\u00E7\\u00E3o\x7f" "\\n\"}|2024-03-05 10:20:30.0000|NULO");
    // Row 2: the number 12.5 goes into the text column as "12.5", the date 00/00/0000 and the
    // refused "12,5" become null, and "extra", which has no parameter, is passed over.
    EXPECT_EQ(Scalar("select B || '|' || coalesce(C, 'NULO') || '|' || coalesce(D, 'NULO') || '|' || H || '|' || J "
                     "from T where A = 2"),
              "12.5|NULO|NULO|TRUE|7");
    // Row 3: 30/12/1899 is the zero date and is stored as null, like an empty date.
    EXPECT_EQ(Scalar("select coalesce(C, 'NULO') || coalesce(I, 'NULO') || coalesce(B, 'NULO') from T where A = 3"),
              "NULONULONULO");
    // An empty number is no value, as null is: null, and not named for refusal.
    EXPECT_EQ(Scalar("select coalesce(J, 'NULO') || coalesce(cast(K as integer), 'NULO') from T where A = 3"), "NULONULO");
    // A time as sent; a blank or unreadable one is null (as text it would fail its whole row).
    for (const auto& [a, l] : {std::pair{1, "10:20:30.0000"}, {2, "NULO"}, {3, "NULO"}})
      EXPECT_EQ(Scalar("select coalesce(cast(L as varchar(13)), 'NULO') from T where A = " + std::to_string(a)), l) << a;
    // true and false are 1 and 0 for a number.
    EXPECT_EQ(Scalar("select E || '|' || D from T where A = 3"), "1|0.00");

    // A second page updates by the key and writes absent members as null.
    const Json update = Json::parse(R"({"a":1,"b":"novo"})");
    // The same query and map serve a page of another size. Row 1 held 12.50 in D, and the new
    // object has no d, so nothing of the earlier page may stay in the parameters.
    q->SetArraySize(1);
    PreencherParametrosComJson(q.get(), &update, 0, m);
    DM().ExecInTransaction(DM().transacaoEscrita, [&] { q->Execute(1); });
    EXPECT_EQ(Scalar("select B || coalesce(D, 'NULO') from T where A = 1"), "novoNULO");
    EXPECT_EQ(Count("T"), 3);
  }
}

// Unlike the array filler, this one keeps empty text as '' instead of null and turns the
// unreadable date "xx" into the zero date, 1899-12-30. An empty number is null in both.
TEST_F(DatasetJson, SingleRowFillerKeepsWhatItCannotConvert) {
  auto q = CriarQuery(&DM().conexaoEscrita, nullptr, "");
  q->SetSQL("UPDATE OR INSERT INTO T (A, B, C, D, H, J, F) VALUES (:A, :B, :C, :D, :H, :J, :F) MATCHING (A)");
  // The kinds are set by hand because this statement was not built by MontarUpdateOrInsert. H is
  // Boolean here, where the built upsert makes it String.
  for (auto& [n, k] : std::initializer_list<std::pair<const char*, FieldKind>>{
           {"A", FieldKind::Integer}, {"B", FieldKind::String}, {"C", FieldKind::Date}, {"D", FieldKind::Float},
           {"H", FieldKind::Boolean}, {"J", FieldKind::Integer}, {"F", FieldKind::Blob}})
    q->ParamByName(n).DataType = k;
  const Json obj = Json::parse(R"({"A":"5","b":"","c":"xx","d":"12.50","h":"TRUE","j":"","f":"a\u0000b"})");
  ASSERT_TRUE(PreencherParametrosComJsonTexto(q.get(), &obj));
  EXPECT_EQ(q->ParamByName("F").DataType, FieldKind::Memo);
  q->ExecSQL();
  EXPECT_EQ(Scalar("select '[' || B || ']' || C || '|' || D || '|' || H || '|' || coalesce(J, 'NULO') || '|' || F "
                   "from T where A = 5"),
            "[]1899-12-30|12.50|TRUE|NULO|ab");
  EXPECT_FALSE(PreencherParametrosComJsonTexto(nullptr, &obj));
}

// The value for E is 2^53 + 1, which a double cannot hold: it would come back as 9007199254740992
// if the text went through floating point. "7x" is not a number and is stored as 0, and zz has no
// column.
TEST_F(DatasetJson, FieldFillerWritesTheRecordBeingEdited) {
  db::RecordEditor ed(DM().conexaoEscrita, nullptr, "T");
  const Json obj = Json::parse(
      R"({"a":9,"B":"ignorado","c":"xx","d":"12.5","e":"9007199254740993","f":"a\u0000b","i":"05/03/2024 10:20:30",)"
      R"("j":"7x","k":[1],"zz":1})");
  EXPECT_FALSE(PreencherCamposComJson(&ed, &obj));  // not editing: nothing changes
  ed.Append();
  ASSERT_TRUE(PreencherCamposComJson(&ed, &obj));
  ed.Post();
  // "B" is read again as "b", which the object lacks: empty text; an unreadable date is the zero date.
  EXPECT_EQ(Scalar("select '[' || B || ']' || C || '|' || D || '|' || F || '|' || I || '|' || J || '|' || E from T "
                   "where A = 9"),
            "[]1899-12-30|12.50|ab|2024-03-05 10:20:30.0000|0|9007199254740993");
  EXPECT_FALSE(PreencherCamposComJson(nullptr, &obj));
  EXPECT_FALSE(PreencherCamposComJson(&ed, nullptr));

  // Editing a stored row: members it lacks leave their columns alone, null clears one.
  ASSERT_TRUE(ed.Load({{"a", 9}}));
  // The loaded record must be put in edit mode before the filler will write to it, as Append did
  // for the new one.
  ed.Edit();
  const Json change = Json::parse(R"({"d":3,"f":null})");
  ASSERT_TRUE(PreencherCamposComJson(&ed, &change));
  ed.Post();
  EXPECT_EQ(Scalar("select D || '|' || coalesce(F, 'nulo') || '|' || C from T where A = 9"), "3.00|nulo|1899-12-30");
}

// Keys come out in lower case. A timestamp at midnight is written as a date alone, a null number
// as 0 and null text as "", so a reader of the JSON cannot tell null from those values.
TEST_F(DatasetJson, RowsBecomeJsonObjects) {
  Exec("insert into T (A, B, C, D, I, J, K) values (1, 'ação', '2024-03-05', 12.5, '2024-03-05 00:00:00', null, 0.1)");
  Exec("insert into T (A, I) values (2, '2024-03-05 10:20:30')");
  auto q = CriarQuery(&DM().conexaoLeitura, nullptr, "select A, B, C, D, I, J, K from T order by A");
  const Json first = ConverterRegistroEmJson(q.get());
  EXPECT_EQ(JsonParaTexto(first),
            R"({"a":1,"b":"a\u00e7\u00e3o","c":"05/03/2024","d":12.5,"i":"05/03/2024","j":0,"k":0.1})");
  // The array holds both rows although the first was already converted on its own from the same
  // query.
  const Json all = ConverterQueryEmJsonArray(q.get());
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[1]["b"], "");
  EXPECT_EQ(all[1]["a"], 2);
  EXPECT_EQ(all[1]["i"], "05/03/2024 10:20:30");

  // A query with no statement has no record: one record gives JSON null, while the whole result
  // gives an empty array, as a null query does.
  auto closed = CriarQuery(&DM().conexaoLeitura, nullptr, "");
  EXPECT_TRUE(ConverterRegistroEmJson(closed.get()).is_null());
  EXPECT_EQ(ConverterQueryEmJsonArray(closed.get()), Json::array());
  EXPECT_EQ(ConverterQueryEmJsonArray(nullptr), Json::array());
}

// The 45-character name has to survive as column, parameter and JSON key. The value 3.25 is exact
// in binary, so it can be compared for equality.
TEST_F(DatasetJson, LongColumnNamesRoundTripThroughTheUpsert) {
  Exec("insert into empresa (emp_idpk, emp_sistema_idpk) values (1, 1)");
  auto q = CriarQuery(&DM().conexaoEscrita, nullptr, "");
  MontarUpdateOrInsert(q.get(), "nfce", "nof_idpk");
  const Json row = Json::parse(
      R"({"nof_idpk":-1,"nof_empresa_idpk":1,"nof_status":1,"nof_total_imp_ibscbstot_gibs_vcredprescondsus":3.25})");
  PreencherParametrosComJson(q.get(), &row, 0);
  DM().ExecInTransaction(DM().transacaoEscrita, [&] { q->Execute(1); });
  auto r = CriarQuery(&DM().conexaoLeitura, nullptr, "select * from nfce");
  const Json back = ConverterRegistroEmJson(r.get());
  EXPECT_EQ(back["nof_total_imp_ibscbstot_gibs_vcredprescondsus"], 3.25);
  EXPECT_EQ(back["nof_modelo"], 0);  // absent members are written as null (a null integer reads as 0)
}
