/*
 * Checks nested and concurrent transactions on one connection shared between threads. Work passed
 * to ExecInTransaction is kept when it returns and undone when it throws, with the exception
 * passed on to the caller; a nested call that fails undoes only its own part. Surviving rows are
 * then read back to see what was kept. The threaded tests depend on an open transaction making
 * other threads wait until it ends.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "core/db/exec_in_transaction.h"
#include "db_fixture.h"

using namespace kv::db;
using kv::test::DbTest;
using namespace std::chrono_literals;

namespace {

class TransactionTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    Exec("create table t (id integer not null primary key, who varchar(10))");
  }
  // Opens no transaction itself: inside ExecInTransaction the row shares that transaction's fate,
  // while outside it the row stands on its own.
  void Insert(int id, const std::string& who = "") {
    Query q(*conn);
    q.SetSQL("insert into t (id, who) values (:id, :who)");
    q.ParamByName("id").SetValue(id);
    q.ParamByName("who").SetValue(who);
    q.ExecSQL();
  }
  // Returns the ids in ascending order joined by commas, such as "1,4", or an empty string for an
  // empty table.
  std::string Ids() {
    Query q(*conn);
    q.Open("select id from t order by id");
    std::string r;
    for (q.First(); !q.Eof(); q.Next()) r += (r.empty() ? "" : ",") + q.Fields(0).AsString();
    return r;
  }
};

}  // namespace

TEST_F(TransactionTest, InnerFailureRollsBackOnlyTheInnerWork) {
  Transaction& tx = conn->DefaultTransaction();
  ExecInTransaction(tx, [&] {
    Insert(1);
    EXPECT_THROW(ExecInTransaction(tx,
                                   [&] {
                                     Insert(2);
                                     // This innermost call finishes normally, yet row 3 still
                                     // goes, because the level around it rolls back.
                                     ExecInTransaction(tx, [&] { Insert(3); });
                                     throw std::runtime_error("inner");
                                   }),
                 std::runtime_error);
    // Back at depth 1, the outer transaction is still open, so row 4 joins row 1 in it.
    EXPECT_EQ(tx.Depth(), 1);
    Insert(4);
  });
  EXPECT_EQ(Ids(), "1,4");
}

TEST_F(TransactionTest, OuterFailureRollsBackEverything) {
  Transaction& tx = conn->DefaultTransaction();
  EXPECT_THROW(ExecInTransaction(tx,
                                 [&] {
                                   Insert(1);
                                   ExecInTransaction(tx, [&] { Insert(2); });
                                   throw std::runtime_error("outer");
                                 }),
               std::runtime_error);
  EXPECT_EQ(Ids(), "");
  EXPECT_FALSE(tx.Active());
}

TEST_F(TransactionTest, EngineErrorInsideWorkRollsBackAndReachesTheCaller) {
  Transaction& tx = conn->DefaultTransaction();
  // Written before the transaction starts, so the later rollback leaves it alone and it provides
  // the key for the duplicate.
  Insert(1);
  EXPECT_THROW(ExecInTransaction(tx,
                                 [&] {
                                   Insert(2);
                                   Insert(1);  // duplicate key
                                 }),
               DbError);
  EXPECT_EQ(Ids(), "1");
}

// Thread A's transaction fails after a pause; thread B writes meanwhile, in a transaction and
// with a plain statement. If B's work ran inside A's transaction it would vanish with A's rollback.
TEST_F(TransactionTest, OtherThreadsWaitAndNeverJoinTheOpenTransaction) {
  Transaction& tx = conn->DefaultTransaction();
  std::atomic<bool> aInside{false};
  auto a = std::async(std::launch::async, [&] {
    try {
      ExecInTransaction(tx, [&] {
        Insert(1, "A");
        // Set only after the insert, so B starts while A's transaction is already open and holds a
        // row.
        aInside = true;
        std::this_thread::sleep_for(150ms);
        throw std::runtime_error("A fails");
      });
    } catch (const std::runtime_error&) {
    }
  });
  while (!aInside) std::this_thread::sleep_for(1ms);
  auto b = std::async(std::launch::async, [&] {
    ExecInTransaction(tx, [&] { Insert(2, "B"); });
    Insert(3, "B");
  });
  ASSERT_EQ(a.wait_for(10s), std::future_status::ready);
  ASSERT_EQ(b.wait_for(10s), std::future_status::ready);
  // Rethrows here anything thread B threw, which waiting alone would not show.
  b.get();
  EXPECT_EQ(Ids(), "2,3");
}

TEST_F(TransactionTest, ManyThreadsWritingThroughOneConnectionNeitherInterleaveNorDeadlock) {
  Transaction& tx = conn->DefaultTransaction();
  constexpr int kThreads = 4, kEach = 25;
  std::vector<std::future<void>> fs;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value because the loop changes t while the workers run; the
    // other captures outlive them.
    fs.push_back(std::async(std::launch::async, [&, t] {
      for (int i = 0; i < kEach; ++i) {
        ExecInTransaction(tx, [&] {
          // Two rows per transaction, read back inside it: nothing of another thread may show up.
          int base = (t * kEach + i) * 2;
          // Each pass gets its own pair of ids: t = 1 and i = 2 give (25 + 2) * 2 = 54, hence rows
          // 54 and 55.
          Insert(base, std::to_string(t));
          // Invites a switch to another thread between the two inserts, where interleaving would
          // do harm.
          std::this_thread::yield();
          Insert(base + 1, std::to_string(t));
          Query q(*conn);
          q.SetSQL("select count(*) from t where id in (:a, :b) and who = :w");
          q.ParamByName("a").SetValue(base);
          q.ParamByName("b").SetValue(base + 1);
          q.ParamByName("w").SetValue(std::to_string(t));
          q.Open();
          EXPECT_EQ(q.Fields(0).AsInteger(), 2);
        });
      }
    }));
  }
  for (auto& f : fs) ASSERT_EQ(f.wait_for(60s), std::future_status::ready);
  // 4 threads * 25 passes * 2 rows = 200; a worker that stopped early on an exception would leave
  // fewer.
  EXPECT_EQ(Scalar("select count(*) from t"), kThreads * kEach * 2);
}

TEST_F(TransactionTest, CommitOrRollbackFromAnotherThreadIsRefused) {
  Transaction& tx = conn->DefaultTransaction();
  tx.StartTransaction();
  auto f = std::async(std::launch::async, [&] { EXPECT_THROW(tx.Commit(), DbError); });
  // Waits for the other thread's attempt to end before this thread, which started the transaction,
  // rolls it back.
  f.get();
  tx.Rollback();
  EXPECT_FALSE(tx.Active());
}

TEST_F(TransactionTest, DisconnectRollsBackAnOpenTransaction) {
  Transaction& tx = conn->DefaultTransaction();
  tx.StartTransaction();
  Insert(1);
  // Row 1 was never committed, so after reconnecting the table is there but empty.
  conn->Disconnect();
  EXPECT_FALSE(tx.Active());
  conn->Connect();
  EXPECT_EQ(Ids(), "");
  ExecInTransaction(tx, [&] { Insert(2); });  // the gate was freed
  EXPECT_EQ(Ids(), "2");
}

// Old record versions go with the transactions that meet them. The engine's background collector
// would wake after each commit that left one (every sale line rewrites the sale's totals), take the
// header and data pages and write them synchronously while the counter's next statement waited.
TEST_F(TransactionTest, OldRecordVersionsAreRemovedByTheNextWriterNotByABackgroundThread) {
  Insert(1);
  // Each update replaces the row's current version and leaves the previous one behind for a later
  // statement to remove.
  for (int i = 0; i < 5; ++i) Exec("update t set who = '" + std::to_string(i) + "' where id = 1");
  std::this_thread::sleep_for(200ms);  // time for a background collector, were there one, to do its part
  // Adds up one counter over the attachments that match the condition; coalesce turns the null sum
  // of no matching rows into 0, so the comparisons always get a number.
  const auto stats = [&](const std::string& column, const std::string& who) {
    return Scalar("select coalesce(sum(r." + column + "), 0) from mon$attachments a join mon$record_stats r on "
                  "r.mon$stat_id = a.mon$stat_id where " + who);
  };
  EXPECT_EQ(Scalar("select count(*) from mon$attachments where mon$system_flag = 1 and mon$user = 'Garbage Collector'"), 0);
  // The purges must be counted on this connection, which made the updates, and on no other
  // attachment.
  EXPECT_GT(stats("mon$record_purges", "a.mon$attachment_id = current_connection"), 0);
  EXPECT_EQ(stats("mon$record_purges", "a.mon$attachment_id <> current_connection"), 0);
}
