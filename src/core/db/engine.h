// Start-up of the embedded database engine. The engine keeps lock and temporary files in the
// folders named by FIREBIRD_LOCK and FIREBIRD_TMP, read once when the client library is first used;
// PrepareEngine points them at folders of the program's data folder before that happens.
//
// Invariant: after the first connection of the process, calling PrepareEngine changes nothing.
#pragma once

#include <string>

namespace kv::db {

// Creates <dataFolder>/firebird/lock and <dataFolder>/firebird/tmp (mode 0700) and sets
// FIREBIRD_LOCK / FIREBIRD_TMP to them unless they are already set. Throws DbError naming the folder
// when it cannot be created.
void PrepareEngine(const std::string& dataFolder);

}  // namespace kv::db
