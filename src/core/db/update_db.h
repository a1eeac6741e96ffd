// Creation of the local schema. UpdateDB runs at every start: it creates each table of the schema
// description that the database lacks, with its full current shape, drops the obsolete indexes that
// are present, and creates each index that is absent while its table exists.
//
// Invariants:
// - A table that exists is never altered, whatever its columns; only the migrations change tables.
// - Nothing is inserted: every table starts empty.
// - Every statement is committed on its own, so a run interrupted half way keeps what it made and
//   the next run completes the rest. Running again on a complete database executes nothing but the
//   two catalogue reads.
// - Statements use the logical names; the layer maps long ones to their physical names.
#pragma once

#include <string>

#include "core/db/schema.h"

namespace kv::db {

class Connection;

// Creates what is absent, as described above. Catches nothing: the first failing statement stops
// the run and its DbError propagates; what was made before it remains.
void UpdateDB(Connection& connection);

// The CREATE TABLE statement of a table: its columns in order with type, default and NOT NULL, a
// single-column key inline (a composite key as its own clause) and its named foreign keys.
std::string CreateTableStatement(const TableDef& table);

// The CREATE INDEX statement of an index (a column list or COMPUTED BY its expression).
std::string CreateIndexStatement(const IndexDef& index);

}  // namespace kv::db
