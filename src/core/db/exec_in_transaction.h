// Runs a unit of work inside a transaction: commit when it returns, roll back and re-raise the same
// exception when it (or the commit) throws.
//
// Called again inside work on the same thread and transaction, it becomes a savepoint: an inner
// failure undoes only the inner work (the outer work may catch and carry on), an outer failure undoes
// everything. Other threads wait for the connection's write gate, so their work never interleaves
// with this one.
#pragma once

#include <functional>

namespace kv::db {

class Transaction;

// Starting the transaction may fail; that error reaches the caller with nothing to roll back.
void ExecInTransaction(Transaction& transaction, const std::function<void()>& work);

}  // namespace kv::db
