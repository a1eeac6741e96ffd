// Creation and repair of the local schema on an open connection: every missing table, then every
// missing index, then the obsolete indexes dropped. Running it on an up-to-date database changes
// nothing. Statements use the schema's logical names; the connection's layer maps long names.
#pragma once

namespace kv::db {

class Connection;

// Runs on `connection` (read-write); each statement commits on its own.
void UpdateDB(Connection& connection);

}  // namespace kv::db
