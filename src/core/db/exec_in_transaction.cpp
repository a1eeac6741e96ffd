#include "core/db/exec_in_transaction.h"

#include "core/db/transaction.h"

namespace kv::db {

void ExecInTransaction(Transaction& transaction, const std::function<void()>& work) {
  transaction.StartTransaction();
  const int depth = transaction.Depth();
  try {
    work();
    transaction.Commit();
  } catch (...) {
    // Roll back only the level this call opened (work may have left deeper levels open).
    try {
      while (transaction.OwnedByCurrentThread() && transaction.Depth() >= depth) transaction.Rollback();
    } catch (...) {
    }
    throw;
  }
}

}  // namespace kv::db
