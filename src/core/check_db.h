// The command-line check of the local database (korvessa-local --check-db): opens or creates the
// database in the data folder and prints a short summary. Used until the program has its window.
#pragma once

#include <ostream>

namespace kv::core {

// Returns the process exit code: 0 when the database opened, 1 otherwise (the reason on `err`).
int CheckDb(std::ostream& out, std::ostream& err);

}  // namespace kv::core
