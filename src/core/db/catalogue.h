// Reads of the database catalogue, with logical names (long physical names come back mapped, in
// upper case, as the engine writes unquoted names).
#pragma once

#include <string>
#include <vector>

namespace kv::db {

class Connection;

struct CatalogueColumn {
  std::string name;
  int type = 0;        // RDB$FIELD_TYPE
  int subType = 0;     // RDB$FIELD_SUB_TYPE
  int length = 0;      // characters for text, bytes otherwise
  int precision = 0;
  int scale = 0;       // digits after the point (positive)
  bool notNull = false;
  std::string defaultSource;  // as written after DEFAULT ("DEFAULT 0"), empty when none
};

// User tables (views excluded), in name order.
std::vector<std::string> TableNames(Connection& c);
// User indexes (constraint indexes included), in name order.
std::vector<std::string> IndexNames(Connection& c);
// Columns of a table in position order; empty when the table does not exist.
std::vector<CatalogueColumn> TableColumns(Connection& c, const std::string& table);
bool TableExists(Connection& c, const std::string& table);
bool IndexExists(Connection& c, const std::string& index);

}  // namespace kv::db
