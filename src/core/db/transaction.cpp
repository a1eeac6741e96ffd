/*
 * Runs nested transactions over one engine transaction per object. The outermost StartTransaction
 * takes the connection's gate and holds it until the transaction ends; further starts on the same
 * thread become savepoints. Commit and Rollback both go through Finish, which closes the innermost
 * level first. While active, savepoints_ holds one number fewer than depth_.
 */
#include "core/db/transaction.h"

#include <string>

#include "core/db/connection.h"
#include "core/db/db_error.h"
#include "core/db/fb_api.h"

using namespace Firebird;

namespace kv::db {

Transaction::Transaction(Connection& connection, TransactionOptions options)
    : conn_(connection), options_(options) {
  conn_.Register(this);
}

Transaction::~Transaction() {
  // Must come before Unregister, so that an unfinished transaction is rolled back while still
  // registered.
  Abandon();
  conn_.Unregister(this);
}

bool Transaction::OwnedByCurrentThread() const {
  return depth_.load() > 0 && const_cast<Connection&>(conn_).Gate()->HeldByCurrentThread();
}

// Touches neither the gate nor tra_ and depth_; the caller takes over the returned transaction.
ITransaction* Transaction::StartDetached() {
  IAttachment* att = conn_.Attachment();
  fb::Status st;
  IXpbBuilder* tpb = nullptr;
  try {
    tpb = fb::Util()->getXpbBuilder(&st, IXpbBuilder::TPB, nullptr, 0);
    bool ro = options_.readOnly || conn_.Params().readOnly;
    tpb->insertTag(&st, ro ? isc_tpb_read : isc_tpb_write);
    if (options_.isolation == Isolation::ReadCommitted) {
      tpb->insertTag(&st, isc_tpb_read_committed);
      tpb->insertTag(&st, isc_tpb_rec_version);
    } else {
      tpb->insertTag(&st, isc_tpb_concurrency);
    }
    tpb->insertTag(&st, conn_.Params().lockWait ? isc_tpb_wait : isc_tpb_nowait);
    ITransaction* t = att->startTransaction(&st, tpb->getBufferLength(&st), tpb->getBuffer(&st));
    tpb->dispose();
    return t;
  } catch (const FbException& e) {
    // Still null when getXpbBuilder itself failed.
    if (tpb) tpb->dispose();
    fb::Rethrow(e);
  }
}

namespace {
void ExecPlain(IAttachment* att, ITransaction* tra, const std::string& sql) {
  fb::Status st;
  try {
    att->execute(&st, tra, 0, sql.c_str(), SQL_DIALECT_V6, nullptr, nullptr, nullptr, nullptr);
  } catch (const FbException& e) {
    fb::Rethrow(e, sql);
  }
}
std::string SavepointName(int n) { return "KV_SP" + std::to_string(n); }
}  // namespace

void Transaction::StartTransaction() {
  if (depth_.load() > 0 && OwnedByCurrentThread()) {
    int n = ++savepointSeq_;
    // Recorded only after the engine accepts it, so a failure leaves depth_ and savepoints_
    // matching.
    ExecPlain(conn_.Attachment(), tra_, "SAVEPOINT " + SavepointName(n));
    savepoints_.push_back(n);
    ++depth_;
    return;
  }
  conn_.Attachment();  // fail early, before waiting, when not connected
  WriteGate* g = conn_.Gate();
  g->Acquire();
  try {
    tra_ = StartDetached();
  } catch (...) {
    // Without this, a failed start would keep the gate held with depth_ at 0, and Finish would
    // refuse to release it.
    g->Release();
    throw;
  }
  savepoints_.clear();
  depth_ = 1;
}

void Transaction::Commit() { Finish(true); }
void Transaction::Rollback() { Finish(false); }

// At depth 3 with savepoints 1 and 2, a commit releases KV_SP2 and leaves depth 2; nothing is
// permanent until depth 1 commits.
void Transaction::Finish(bool commit) {
  if (depth_.load() == 0) throw DbError("Nenhuma transação ativa");
  if (!OwnedByCurrentThread()) throw DbError("A transação pertence a outra tarefa");
  if (depth_.load() > 1) {
    std::string sp = SavepointName(savepoints_.back());
    IAttachment* att = conn_.Attachment();
    if (!commit) ExecPlain(att, tra_, "ROLLBACK TO SAVEPOINT " + sp);
    // Rolling back to a savepoint keeps it in existence, so it is released in both cases.
    ExecPlain(att, tra_, "RELEASE SAVEPOINT " + sp + " ONLY");
    savepoints_.pop_back();
    --depth_;
    return;
  }
  fb::Status st;
  try {
    if (commit) {
      tra_->commit(&st);
    } else {
      tra_->rollback(&st);
    }
  } catch (const FbException& e) {
    if (commit) fb::Rethrow(e);  // still active: the caller rolls back
    // A failed rollback still ends the transaction here: handle, depth and gate are given up
    // before the error goes out.
    tra_->release();
    tra_ = nullptr;
    depth_ = 0;
    savepoints_.clear();
    conn_.Gate()->Release();
    fb::Rethrow(e);
  }
  tra_ = nullptr;
  depth_ = 0;
  savepoints_.clear();
  conn_.Gate()->Release();
}

void Transaction::Abandon() {
  if (depth_.load() == 0 || !tra_) return;
  fb::Status st;
  try {
    tra_->rollback(&st);
  } catch (const FbException&) {
    // The error is swallowed because the destructor calls this, and only the handle is dropped.
    tra_->release();
  }
  tra_ = nullptr;
  depth_ = 0;
  savepoints_.clear();
  // The gate belongs to the thread that started the transaction; when that is us, let it go.
  WriteGate* g = conn_.Gate();
  if (g->HeldByCurrentThread()) g->Release();
}

}  // namespace kv::db
