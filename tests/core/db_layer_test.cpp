/*
 * Drives the database layer directly, with no data module in between. Each test gets a new
 * database file and one open connection from DbTest, creates its own table, sends values through
 * Query parameters and reads them back through typed fields or a count. Statements run on their
 * own commit at once; those inside ExecInTransaction or an array execution stand or fall together.
 * The tests share no data, but within one test the queries share the connection, its default
 * transaction and its kept statements, so the order of the steps matters.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "core/db/exec_in_transaction.h"
#include "db_fixture.h"

// POSIX leaves this declaration to the program; the last test passes it on to the process it
// starts.
extern char** environ;

using namespace kv::db;
using kv::test::DbTest;

TEST_F(DbTest, CreatesFileWithOwnerOnlyMode) {
  struct stat sb {};
  // The mask drops the file type bits of st_mode, so only the permissions are compared: read and
  // write for the owner, nothing for group or others.
  ASSERT_EQ(::stat(path.c_str(), &sb), 0);
  EXPECT_EQ(sb.st_mode & 0777, 0600);
}

TEST_F(DbTest, ParamsTypedFieldsAndCaseInsensitiveLookup) {
  Exec("create table t (id integer not null primary key, nome varchar(20), valor decimal(15,2), "
       "quando timestamp, dia date, obs blob sub_type text, ok boolean, big bigint, c char(3))");
  Query ins(*conn);
  ins.SetSQL("insert into t values (:id, :nome, :valor, :quando, :dia, :obs, :ok, :big, :c)");
  ins.ParamByName("id").SetValue(1);
  ins.ParamByName("NOME").SetValue("Pão de queijo");
  // 2.675 has no exact binary form and is held as slightly less, so rounding the raw double would
  // give 2.67. The 2.68 expected below needs rounding on the decimal value.
  ins.ParamByName("valor").SetValue(2.675);  // money: rounded to the column's two places
  ins.ParamByName("quando").SetValue(QDateTime(QDate(2024, 3, 5), QTime(14, 30, 15)));
  ins.ParamByName("dia").SetValue(QDate(2024, 3, 5));
  // Longer than the 65,535 bytes one blob segment can hold, so the text has to be written and read
  // in pieces.
  ins.ParamByName("obs").SetValue(std::string(100000, 'x'));
  ins.ParamByName("ok").SetValue(true);
  // 2^53 + 1, the first whole number a double cannot hold: any step through floating point would
  // change it.
  ins.ParamByName("big").SetValue(int64_t(9007199254740993LL));
  ins.ParamByName("c").SetValue("AB");
  ins.ExecSQL();
  EXPECT_EQ(ins.RowsAffected(), 1);

  Query q(*conn);
  q.SetSQL("select * from t where id = :id");
  q.ParamByName("id").SetValue("1");  // text converted to the parameter's type
  q.Open();
  ASSERT_EQ(q.RecordCount(), 1);
  EXPECT_EQ(q.FieldByName("nome").AsString(), "Pão de queijo");
  EXPECT_EQ(q.FieldByName("Nome").Size(), 20);
  EXPECT_DOUBLE_EQ(q.FieldByName("valor").AsFloat(), 2.68);
  EXPECT_EQ(q.FieldByName("valor").Kind(), FieldKind::Bcd);
  EXPECT_EQ(q.FieldByName("valor").Scale(), 2);
  EXPECT_EQ(q.FieldByName("quando").AsDateTime(), QDateTime(QDate(2024, 3, 5), QTime(14, 30, 15)));
  EXPECT_EQ(q.FieldByName("dia").AsDate(), QDate(2024, 3, 5));
  EXPECT_EQ(q.FieldByName("obs").AsString().size(), 100000u);
  EXPECT_TRUE(q.FieldByName("ok").AsBoolean());
  EXPECT_EQ(q.FieldByName("big").AsLargeInt(), 9007199254740993LL);
  // The column is char(3), which the server pads with a space; the field gives the text without
  // the padding.
  EXPECT_EQ(q.FieldByName("c").AsString(), "AB");
  // FindField is for columns that may be missing and answers null; FieldByName throws for the same
  // name.
  EXPECT_EQ(q.FindField("nada"), nullptr);
  EXPECT_THROW(q.FieldByName("nada"), DbError);
}

// The typed readers give 0 or empty text for a null, so only IsNull tells a null from a stored
// zero.
TEST_F(DbTest, NullsReadAsEmptyValues) {
  Exec("create table t (id integer, nome varchar(10), valor numeric(15,2))");
  Exec("insert into t values (null, null, null)");
  Query q(*conn);
  q.Open("select * from t");
  EXPECT_TRUE(q.FieldByName("id").IsNull());
  EXPECT_EQ(q.FieldByName("id").AsInteger(), 0);
  EXPECT_EQ(q.FieldByName("nome").AsString(), "");
  EXPECT_EQ(q.FieldByName("valor").AsFloat(), 0.0);
}

TEST_F(DbTest, StatementKindComesFromThePreparedStatement) {
  Exec("create table t (id integer, txt varchar(40))");
  Exec("insert into t values (1, 'please delete me')");
  Query q(*conn);
  // The words "update", "insert" and "delete" appear in this select as a literal, an alias and a
  // pattern, so a search of the text for keywords would take it for another kind.
  q.SetSQL("select id, 'update' as insert_col from t where txt like '%delete%'");
  EXPECT_EQ(q.Kind(), StatementKind::Select);
  EXPECT_TRUE(q.Run());
  EXPECT_EQ(q.RecordCount(), 1);
  q.SetSQL("delete from t where id = 2");
  EXPECT_EQ(q.Kind(), StatementKind::Delete);
  // Run answers true for the select, whose rows can then be read, and false for the delete, which
  // leaves no result to read.
  EXPECT_FALSE(q.Run());
}

// The lambdas name no transaction: their queries work in the connection's default one, which is
// the tx that ExecInTransaction commits or rolls back.
TEST_F(DbTest, ExecInTransactionCommitsOrRollsBack) {
  Exec("create table t (id integer)");
  Transaction& tx = conn->DefaultTransaction();
  ExecInTransaction(tx, [&] {
    Query q(*conn);
    q.ExecSQL("insert into t values (1)");
  });
  EXPECT_EQ(Scalar("select count(*) from t"), 1);
  // The exception must reach the caller with its own type after the rollback, and the second row
  // must be gone: the count stays 1.
  EXPECT_THROW(ExecInTransaction(tx,
                                 [&] {
                                   Query q(*conn);
                                   q.ExecSQL("insert into t values (2)");
                                   throw std::runtime_error("boom");
                                 }),
               std::runtime_error);
  EXPECT_EQ(Scalar("select count(*) from t"), 1);
  // A transaction left active here would take in the statements that follow, which would then no
  // longer commit on their own.
  EXPECT_FALSE(tx.Active());
}

TEST_F(DbTest, ArrayExecutionRunsEveryRowInOneTransaction) {
  Exec("create table t (id integer not null primary key, nome varchar(10))");
  Query q(*conn);
  q.SetSQL("update or insert into t (id, nome) values (:id, :nome) matching (id)");
  q.SetArraySize(3);
  for (int r = 0; r < 3; ++r) {
    q.ParamByName("id").SetValue(r, r + 1);
    q.ParamByName("nome").SetValue(r, "n" + std::to_string(r));
  }
  q.ParamByName("id").SetValue(2, 1);  // the third row repeats the first key: the upsert updates it
  // The rows are now (1, n0), (2, n1), (1, n2), executed in that order: two records remain, and id
  // 1 holds the last name, n2.
  q.Execute(3);
  EXPECT_EQ(Scalar("select count(*) from t"), 2);
  Query r(*conn);
  r.Open("select nome from t where id = 1");
  EXPECT_EQ(r.Fields(0).AsString(), "n2");

  // A failing row undoes the rows before it.
  q.ParamByName("nome").SetValue(0, "novo");
  // 26 characters for a varchar(10), so row 1 fails after row 0 has already written "novo" to id
  // 1.
  q.ParamByName("nome").SetValue(1, "longo demais para a coluna");
  // Only the first two of the three array rows run. The failure has to undo row 0 too, so id 1
  // still reads n2.
  EXPECT_THROW(q.Execute(2), DbError);
  r.Open("select nome from t where id = 1");
  EXPECT_EQ(r.Fields(0).AsString(), "n2");
}

// A query keeps its text and parameter values while the connection is down: executing then throws,
// and after Connect the same object inserts again without being set up anew.
TEST_F(DbTest, QueryOutlivesAReconnectAndBadInputsAreErrors) {
  Exec("create table t (id integer)");
  Query q(*conn);
  q.SetSQL("insert into t values (:id)");
  q.ParamByName("id").SetValue(1);
  q.ExecSQL();
  conn->Disconnect();
  EXPECT_THROW(q.ExecSQL(), DbError);
  conn->Connect();
  q.ExecSQL();  // prepared again on the new attachment
  EXPECT_EQ(Scalar("select count(*) from t"), 2);

  // None of the following attempts may add a row: text that is no number, an unknown parameter, an
  // unknown table and a blank statement each throw, and the count stays 2.
  q.ParamByName("id").SetValue("doze");
  EXPECT_THROW(q.ExecSQL(), DbError);
  EXPECT_THROW(q.ParamByName("nao_existe"), DbError);
  EXPECT_THROW(q.ExecSQL("select * from nao_existe"), DbError);
  EXPECT_THROW(q.ExecSQL("   "), DbError);
  EXPECT_EQ(Scalar("select count(*) from t"), 2);
}

// A number past what its column can hold is refused, never wrapped round: 1e9 in a DECIMAL(15,10)
// (stored in 64 bits) once went in as -922337203,69.
TEST_F(DbTest, ANumberPastItsColumnIsRefusedNotWrapped) {
  Exec("create table n (p decimal(15,10), b bigint, i integer, s smallint)");
  Query q(*conn);
  q.SetSQL("insert into n (p, b, i, s) values (:p, :b, :i, :s)");
  // With ten decimal places in 64 bits, the column p ends near 922337203.685, so 922337204 is just
  // past it. The others pass their limits likewise: 1e19 for bigint, 3e9 against 2147483647 and
  // 40000 against 32767. "1e400" is text too large even for a double.
  const struct {
    const char* param;
    Value valor;
  } casos[] = {{"p", Value(1e9)},   {"p", Value(922337204.0)}, {"p", Value(-1e9)},   {"p", Value(1e300)},
               {"p", Value("1e400")}, {"b", Value(1e19)},     {"b", Value(-1e19)},  {"i", Value(3e9)},
               {"s", Value(40000.0)}};
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.param) + " = " + c.valor.AsString());
    // Every parameter goes back to 0 first; otherwise the bad value of the previous case would
    // still be there and could cause the error in place of the one under test.
    for (const char* n : {"p", "b", "i", "s"}) q.ParamByName(n).SetValue(0);
    q.ParamByName(c.param).SetValue(c.valor);
    try {
      q.ExecSQL();
      ADD_FAILURE() << "stored";
    } catch (const DbError& e) {
      // The message is checked as well, since a DbError with another cause would otherwise pass
      // for the range check.
      EXPECT_NE(std::string(e.what()).find("fora do intervalo"), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(Scalar("select count(*) from n"), 0);
  // The largest price the column holds still goes in as it is.
  for (const char* n : {"b", "i", "s"}) q.ParamByName(n).SetValue(0);
  q.ParamByName("p").SetValue(922337203.0);
  q.ExecSQL();
  // The value travelled as a double, so it is looked for within a hundredth on either side rather
  // than by equality.
  EXPECT_EQ(Scalar("select count(*) from n where p between 922337202.99 and 922337203.01"), 1);
}

// Brazil's clocks skipped 00:00-01:00 on 4 November 2018; such stored times still read and write back.
TEST_F(DbTest, TimesSkippedByDaylightSavingRoundTrip) {
  Exec("create table t (id integer, quando timestamp, dia date)");
  // The server reads these literals itself, so the first row does not depend on how the client
  // converts times.
  Exec("insert into t values (1, '2018-11-04 00:30:00', '2018-11-04')");
  Query q(*conn);
  q.Open("select quando, dia from t");
  QDateTime quando = q.Fields(0).AsDateTime();
  ASSERT_TRUE(quando.isValid());
  EXPECT_EQ(quando.toString("yyyy-MM-dd HH:mm:ss"), "2018-11-04 00:30:00");
  // A date read as a date and time is that day's midnight, which is itself inside the skipped
  // hour.
  EXPECT_EQ(q.Fields(1).AsDateTime().toString("yyyy-MM-dd HH:mm"), "2018-11-04 00:00");
  Query w(*conn);
  w.SetSQL("insert into t values (2, :quando, :dia)");
  w.ParamByName("quando").SetValue(quando);
  w.ParamByName("dia").SetValue("04/11/2018");
  w.ExecSQL();
  // The count is 2 only if the row written back through parameters equals the one the server made
  // from literals.
  EXPECT_EQ(Scalar("select count(*) from t where quando = '2018-11-04 00:30:00' and dia = '2018-11-04'"), 2);
}

// A statement text prepared once serves every later query with that text (each with its own
// values and results), and DDL on the connection forgets the kept statements, so a changed table is
// prepared anew.
TEST_F(DbTest, KeptStatementsServeLaterQueriesAndDdlForgetsThem) {
  Exec("create table t (id integer not null primary key, nome varchar(20))");
  conn->Params().statementCache = true;
  // The observer counts the preparations and the executions apart, which is how a reused statement
  // can be told from one prepared again.
  int preparados = 0, executados = 0;
  conn->StatementObserver = [&](Connection::StatementEvent e, const std::string&) {
    ++(e == Connection::StatementEvent::Prepared ? preparados : executados);
  };
  for (int i = 1; i <= 3; ++i) {
    Query w(*conn);
    w.SetSQL("insert into t (id, nome) values (:id, :nome)");
    w.ParamByName("id").SetValue(i);
    w.ParamByName("nome").SetValue("n" + std::to_string(i));
    w.ExecSQL();
    Query r(*conn);
    r.SetSQL("select nome from t where id = :id");
    r.ParamByName("id").SetValue(i);
    r.Open();
    EXPECT_EQ(r.FieldByName("nome").AsString(), "n" + std::to_string(i));
  }
  // The loop made six queries but used two texts: each text is prepared in the first round and
  // reused in the next two, while all six executions still reach the server.
  EXPECT_EQ(preparados, 2);
  EXPECT_EQ(executados, 6);

  {
    // This query keeps a statement for the very text used again after the alter, and the block
    // ends it before the table is changed.
    Query antes(*conn);
    antes.Open("select * from t where id = 1");
    EXPECT_EQ(antes.FindField("extra"), nullptr);
  }
  Exec("alter table t add extra integer");
  preparados = 0;
  Query r(*conn);
  r.Open("select * from t where id = 1");
  // One new preparation shows that the kept statement was dropped. Reused, it would still describe
  // the old columns and "extra" would be missing.
  EXPECT_EQ(preparados, 1);
  EXPECT_NE(r.FindField("extra"), nullptr);
  // Two queries of one text at once each hold a statement of their own.
  Query a(*conn), b(*conn);
  a.Open("select nome from t where id = 2");
  b.Open("select nome from t where id = 2");
  EXPECT_EQ(a.Fields(0).AsString(), "n2");
  EXPECT_EQ(b.Fields(0).AsString(), "n2");
  // The observer holds references to this test's counters, and the connection outlives them until
  // TearDown, so it is removed before they go out of scope.
  conn->StatementObserver = nullptr;
}

// A program started while the database is open (the server stand-in, a viewer) inherits none of its
// descriptors: once this process lets the file go, it opens again, here or in another process.
TEST_F(DbTest, AProgramStartedMeanwhileKeepsNoHoldOnTheDatabase) {
  Exec("create table t_aberto (id integer)");
  // Writable arrays, because the argument list takes char* and a string literal is const.
  char programa[] = "sleep", espera[] = "30";
  char* argv[] = {programa, espera, nullptr};
  pid_t pid = 0;
  // No file actions are given, so nothing closes descriptors for the child: only those marked
  // close-on-exec stay out of it.
  ASSERT_EQ(posix_spawnp(&pid, "sleep", nullptr, nullptr, argv, environ), 0);
  conn->Disconnect();
  // The child is still running at this point. Were it holding an inherited descriptor, the file
  // would still be in use after Disconnect. EXPECT rather than ASSERT lets a failure go on to the
  // kill below.
  EXPECT_NO_THROW(conn->Connect());
  EXPECT_EQ(Scalar("select count(*) from t_aberto"), 0);
  kill(pid, SIGKILL);
  // Collects the killed child so that it does not stay behind as a zombie of the test process.
  waitpid(pid, nullptr, 0);
}
