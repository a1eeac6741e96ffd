// A transaction of one connection.
//
// StartTransaction takes the connection's write gate (see connection.h) for the calling thread.
// Starting an active transaction again from the thread that holds it opens a savepoint instead, so
// work can nest: Commit of a nested level releases its savepoint and Rollback undoes only the work
// since it; the outermost Commit or Rollback ends the transaction and releases the gate.
//
// Invariants:
// - Only the thread holding the gate uses an active transaction; other threads' statements wait for
//   the gate and then run in a short transaction of their own.
// - A transaction still active when its connection disconnects or when it is destroyed is rolled back.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

namespace Firebird {
class ITransaction;
}

namespace kv::db {

class Connection;

enum class Isolation { ReadCommitted, Snapshot };

struct TransactionOptions {
  Isolation isolation = Isolation::ReadCommitted;
  bool readOnly = false;   // also forced by a read-only connection
};

class Transaction {
 public:
  explicit Transaction(Connection& connection, TransactionOptions options = {});
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  Connection& GetConnection() { return conn_; }
  TransactionOptions& Options() { return options_; }

  void StartTransaction();
  void Commit();
  void Rollback();
  // True while started (by any thread).
  bool Active() const { return depth_.load() > 0; }
  // Nesting depth: 0 inactive, 1 outermost, more inside savepoints.
  int Depth() const { return depth_.load(); }
  // True when the calling thread may use the active transaction.
  bool OwnedByCurrentThread() const;

  // Internal to the layer.
  Firebird::ITransaction* Handle() { return tra_; }
  // Starts a short transaction with these options outside of this object (caller commits it).
  Firebird::ITransaction* StartDetached();
  // Rolls back without throwing (disconnect, destruction).
  void Abandon();

 private:
  void Finish(bool commit);

  Connection& conn_;
  TransactionOptions options_;
  Firebird::ITransaction* tra_ = nullptr;
  std::atomic<int> depth_{0};
  int savepointSeq_ = 0;
  std::vector<int> savepoints_;
};

}  // namespace kv::db
