// A benchmark's own database: a new file in a fresh temporary folder with every table and index of
// the local schema, for the benchmark to fill with its catalogue.
//
// Invariants:
// - The tables carry their columns, defaults, NOT NULL and primary keys but no foreign keys, so a
//   benchmark may fill them in any order and leave out rows it does not need.
// - An index the engine refuses is left out; it never stops the benchmark.
// - Without a temporary folder the process aborts: a benchmark has nothing to measure then.
#pragma once

#include <string>

#include "core/db/connection.h"

namespace kv::bench {

// Makes "<temp>/<prefixo>-XXXXXX/BASE.FDB" (preparing the embedded engine for that folder), connects
// `escrita` to it, creates the schema and returns the file's path. `escrita` stays connected.
std::string CriarBaseBench(db::Connection& escrita, const std::string& prefixo);

}  // namespace kv::bench
