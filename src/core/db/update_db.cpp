// Placeholder until the schema creation lands: creates nothing.
#include "core/db/update_db.h"

namespace kv::db {

void UpdateDB(Connection&) {}

}  // namespace kv::db
