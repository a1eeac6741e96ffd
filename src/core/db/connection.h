// A connection to one database file through the embedded engine (no server process).
//
// A connection owns a default transaction and a write gate. The gate makes transactions of one
// connection exclusive between threads: the thread that starts a transaction holds the gate until its
// outermost transaction on that connection ends, and any other thread that starts a transaction or
// runs a statement on the connection outside its own transaction waits for the gate first. On read-only
// connections statements outside a transaction do not wait, since each runs in a short read-only transaction.
//
// Invariants:
// - Disconnecting rolls back every transaction still open on the connection.
// - Connect never overwrites or deletes a file: it creates one only when the file is absent and
//   `createIfMissing` is set, and reports a file that is not a database as an error naming it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <cstdint>

namespace Firebird {
class IAttachment;
}

namespace kv::db {

class Transaction;

struct ConnectionParams {
  std::string database;              // path of the database file
  std::string user = "SYSDBA";
  std::string password;              // the embedded engine does not check it
  std::string charset = "UTF8";
  bool createIfMissing = false;      // create the file (mode 0600) when it does not exist
  bool readOnly = false;             // transactions of this connection are read-only
  bool lockWait = true;              // a statement meeting a locked row waits instead of failing
  int pageSize = 8192;               // for new files
  // Synchronous page writes (the engine's "forced writes"); a setting of the file, stated by every
  // writing connection. Off only for bulk work on a file nobody relies on yet (a database being
  // built, scratch files of tests).
  bool forcedWrites = true;
  // Statements prepared by queries of this connection are kept when a query lets go of them, for the
  // next query with the same text (a prepare costs far more than running a short statement). Any DDL
  // run on the connection forgets them.
  bool statementCache = false;
};

// Mutual exclusion of transactions between threads; re-entrant for the thread that holds it.
class WriteGate {
 public:
  void Acquire();
  void Release();
  bool HeldByCurrentThread() const;
  // Frees the gate whoever holds it; only for a connection closing with every transaction ended.
  void Reset();

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::thread::id owner_;
  int depth_ = 0;
};

// Holds the gate for a scope (no-op when the gate is null).
class GateLock {
 public:
  explicit GateLock(WriteGate* g) : g_(g) {
    if (g_) g_->Acquire();
  }
  ~GateLock() {
    if (g_) g_->Release();
  }
  GateLock(const GateLock&) = delete;
  GateLock& operator=(const GateLock&) = delete;

 private:
  WriteGate* g_;
};

class Connection {
 public:
  explicit Connection(std::string name = {});
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  const std::string& Name() const { return name_; }
  ConnectionParams& Params() { return params_; }
  const ConnectionParams& Params() const { return params_; }

  // Attaches (or creates, see ConnectionParams). Throws DbError naming the file and the reason.
  void Connect();
  void Disconnect();
  bool Connected() const;

  // The transaction used by statements that name none. Read committed, read-write unless the
  // connection is read-only; started and ended explicitly (see ExecInTransaction).
  Transaction& DefaultTransaction() { return *default_; }

  // The write gate of the connection's transactions.
  WriteGate* Gate() { return &gate_; }
  // The gate a statement outside its own transaction waits for: null on read-only connections,
  // whose statements run in short read-only transactions side by side.
  WriteGate* StatementGate() { return params_.readOnly ? nullptr : &gate_; }

  // A lock owned by the connection for callers that must use it alone (taken with no time limit).
  std::recursive_mutex& Lock() { return lock_; }

  // Changes each time the connection attaches; prepared statements of an older attachment are void.
  uint64_t Generation() const { return generation_; }

  // Watches the statements of this connection: called with each statement text (logical names) when
  // it is prepared and each time it runs (once per row of an array execution), on the thread that
  // runs it. For measurements and tests; set it only while the connection is idle.
  enum class StatementEvent { Prepared, Executed };
  std::function<void(StatementEvent, const std::string&)> StatementObserver;

  // Internal to the layer: the kept prepared statements (see ConnectionParams::statementCache).
  struct CachedStatement {
    virtual ~CachedStatement() = default;
  };
  std::unique_ptr<CachedStatement> TakeStatement(const std::string& text);
  void KeepStatement(const std::string& text, std::unique_ptr<CachedStatement> statement);
  void ClearStatements();
  // Notes the statement texts (logical names) this connection's queries take up, freshly prepared or
  // kept, in the order first taken, up to `limit` distinct texts; 0 stops noting. What a start runs
  // can so be prepared ahead at the next start, before anyone waits for it.
  void NoteStatements(size_t limit);
  std::vector<std::string> NotedStatements() const;
  // Internal to the layer: a query took up `text`.
  void StatementTaken(const std::string& text) {
    if (noteLimit_.load(std::memory_order_relaxed) > 0) NoteStatement(text);
  }
  // Expires with the connection: a query that outlives it keeps its statement to itself.
  std::weak_ptr<int> Alive() const { return alive_; }

  // Internal to the layer.
  Firebird::IAttachment* Attachment();
  void Register(Transaction* t);
  void Unregister(Transaction* t);

 private:
  std::string name_;
  ConnectionParams params_;
  Firebird::IAttachment* att_ = nullptr;
  std::unique_ptr<Transaction> default_;
  WriteGate gate_;
  std::recursive_mutex lock_;
  std::mutex txMu_;
  std::vector<Transaction*> transactions_;
  std::atomic<uint64_t> generation_{0};
  std::mutex stmtMu_;
  std::list<std::pair<std::string, std::unique_ptr<CachedStatement>>> stmts_;  // most recent first
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  void NoteStatement(const std::string& text);
  std::atomic<size_t> noteLimit_{0};
  mutable std::mutex noteMu_;
  std::vector<std::string> noted_;
};

}  // namespace kv::db
