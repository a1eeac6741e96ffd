// Creation of the local schema. UpdateDB runs at every start: it creates each table of the schema
// description that the database lacks, with its full current shape, drops the obsolete indexes that
// are present, and creates each index that is absent while its table exists.
//
// Invariants:
// - A table that exists is never altered, whatever its columns; only the migrations change tables.
// - Nothing is inserted: every table starts empty.
// - Every statement is committed on its own, so a run interrupted half way keeps what it made and
//   the next run completes the rest. Running again on a complete database executes nothing but the
//   three catalogue reads (tables, indexes, triggers).
// - Statements use the logical names; the layer maps long ones to their physical names.
#pragma once

#include <string>
#include <vector>

#include "core/db/schema.h"

namespace kv::db {

class Connection;
class Transaction;

// Creates what is absent, as described above, and then runs UpdateTriggers. Catches nothing: the
// first failing statement stops the run and its DbError propagates; what was made before it remains.
void UpdateDB(Connection& connection);
// The same, with the table and index lists read on `leitura` (committed data only) and every statement
// run on `connection`, which must be in auto-commit so that the second reading sees the tables made.
void UpdateDB(Connection& connection, Connection& leitura);

// Creates each trigger of the schema that is absent, inactive, and then, for each one that is not
// active, rebuilds what it maintains and switches it on in one transaction. A trigger whose text in
// the database is not the schema's (made by an earlier version) is dropped, in one transaction with
// the columns its kept tables lack, and then made and rebuilt as an absent one. Test fixtures that
// make their tables by hand call it to get the triggers the program relies on.
void UpdateTriggers(Connection& connection);

// The kept totals (caixa_total, produto_contagem, the lists' totals per day or month) take one row per
// database connection that wrote, so that two writers never update one row; a key's figures are the
// sum of its rows. Each start leaves rows of its own, so that over months a day could be read from
// dozens of rows. This folds each key's rows into one (connection 0, a number no attachment takes) in
// one transaction, leaving every key's sums as they were. Run at start, before any other connection
// writes. A table's key is every column before its *_conexao column, its figures every column after.
void JuntarTotaisDeConexoes(Connection& connection);

// The CREATE TABLE statement of a table: its columns in order with type, default and NOT NULL, a
// single-column key inline (a composite key as its own clause) and its named foreign keys.
std::string CreateTableStatement(const TableDef& table);

// The CREATE INDEX statement of an index (a column list or COMPUTED BY its expression).
std::string CreateIndexStatement(const IndexDef& index);

// Recomputes the selectivity the engine keeps for each index of `tables`, in `transaction`. The
// engine stores the figure of when the index was built (none for an index built on an empty
// table), so after a large receive the planner would otherwise misjudge every index of them. An
// index the database lacks is passed over.
// The access plan the engine chooses for `sql` (logical names, named parameters), prepared in a
// short read-only transaction of its own: tests read it to prove a statement uses its indexes.
std::string StatementPlan(Connection& connection, const std::string& sql);

void RecomputeIndexStatistics(Transaction& transaction, const std::vector<std::string>& tables);

}  // namespace kv::db
