// The local database's schema as data: every table in creation order with its columns, keys and
// foreign keys, the indexes in creation order, and the obsolete indexes dropped at start.
//
// Invariants:
// - Names are the logical (lower-case) names the rest of the program uses; names longer than the
//   engine's 31-byte identifier limit are mapped to physical names by the database layer
//   (see name_map.h), never here.
// - A column's `type` is the DDL type text ("INTEGER", "VARCHAR(45)", "DECIMAL(15,2)",
//   "BLOB SUB_TYPE TEXT", ...), and `defaultSql` the literal as written after DEFAULT ("'A'", "0",
//   "CURRENT_TIMESTAMP") or empty when the column has none.
// - The schema describes a newly created database; the migrations alter older ones.
#pragma once

#include <string>
#include <vector>

namespace kv::db {

struct ColumnDef {
  std::string name;
  std::string type;
  bool notNull = false;
  std::string defaultSql;
};

struct ForeignKeyDef {
  std::string name;                      // constraint name
  std::vector<std::string> columns;      // local columns
  std::string refTable;
  std::vector<std::string> refColumns;
  std::string onDelete;                  // "CASCADE", "SET NULL", ... or empty (no action)
  std::string onUpdate;
};

struct TableDef {
  std::string name;
  std::vector<ColumnDef> columns;        // in creation order
  std::vector<std::string> primaryKey;   // empty: no key
  std::vector<ForeignKeyDef> foreignKeys;
};

struct IndexDef {
  std::string name;
  std::string table;
  std::vector<std::string> columns;      // empty when computedBy is set
  std::string computedBy;                // expression inside "COMPUTED BY (...)", or empty
  bool descending = false;               // walked by an ORDER BY ... DESC of its columns
};

// A trigger the program keeps for derived data. It is created inactive and switched on in one
// transaction with its `rebuild` statements, which recompute from scratch what it maintains; so a
// database that had rows before the trigger existed (or a run stopped half way) gets consistent
// derived data before the first write that the trigger sees.
struct TriggerDef {
  std::string name;
  std::string table;
  std::string definition;             // "CREATE TRIGGER <name> FOR <table> INACTIVE ... AS ... END"
  std::vector<std::string> rebuild;   // statements run before the trigger is switched on
  // Tables the trigger fills: when an earlier version's trigger is replaced, the columns these
  // tables lack are added with it (the kept figures are rebuilt from the source rows anyway).
  std::vector<std::string> kept;
};

// Tables in creation order (90).
const std::vector<TableDef>& SchemaTables();
// Indexes in creation order.
const std::vector<IndexDef>& SchemaIndexes();
// Triggers, created after the tables and indexes.
const std::vector<TriggerDef>& SchemaTriggers();
// Obsolete index names, dropped when present.
const std::vector<std::string>& ObsoleteIndexes();

// Lookup helpers; nullptr when absent. Names compare case-insensitively.
const TableDef* FindTable(const std::string& name);

}  // namespace kv::db
