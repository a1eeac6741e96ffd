// Edits one row of one table: load it by key (or start a new one), assign columns, post.
//
// Post writes an UPDATE (of a loaded row, found again by the key it was loaded with) or an INSERT,
// naming only the columns assigned since Edit/Append, so columns left alone keep their stored value
// or get their default. The columns and their kinds are those of the table as the engine describes
// it; names are logical and compared ignoring case.
//
// Invariants:
// - Set is allowed only in Edit or Insert state and only for a column of the table.
// - After Post or Cancel the editor is in Browse state (the posted values stay readable).
// - Each statement text is prepared once per editor and attachment: an editor reused for many rows
//   (a download's merge) prepares its select, insert and update once.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/db/query.h"
#include "core/db/value.h"

namespace kv::db {

class Connection;
class Transaction;

class RecordEditor {
 public:
  enum class State { Inactive, Browse, Edit, Insert };
  using Key = std::vector<std::pair<std::string, Value>>;

  RecordEditor(Connection& connection, Transaction* transaction, std::string table);

  // Loads the first row whose key columns equal the values; true when found (state Browse),
  // false when not (state Inactive).
  bool Load(const Key& key);
  // Loads the first row, in `orderBy` order (none: as stored), of those whose key columns equal the
  // values, and keeps it by its own id column: Post then updates that row alone, even when other rows
  // share the key (the addresses of one person). True when found.
  bool LoadFirst(const Key& key, const std::string& idColumn, const std::string& orderBy = {});
  // Starts editing the loaded row.
  void Edit();
  // Starts a new row: every column null, none assigned.
  void Append();
  void Post();
  void Cancel();

  State GetState() const { return state_; }
  const std::string& Table() const { return table_; }
  std::vector<std::string> FieldNames() const;
  bool HasField(const std::string& name) const { return Index(name) >= 0; }
  FieldKind Kind(const std::string& name) const;
  int Size(const std::string& name) const;
  const Value& Get(const std::string& name) const;
  void Set(const std::string& name, Value v);
  void Clear(const std::string& name) { Set(name, Value()); }
  bool Assigned(const std::string& name) const;

 private:
  // Opens the row(s) of `key` ("first 1 " in `primeiros` for one), describes the columns; false when none.
  bool Abrir(const std::string& primeiros, const Key& key, const std::string& orderBy);
  struct Column {
    std::string name;
    FieldKind kind;
    int size;
    Value value;
    bool assigned = false;
  };
  int Index(const std::string& name) const;
  void Describe(Query& q);
  // The editor's statement with this text, prepared once and kept for the editor's life.
  Query& Statement(const std::string& sql);

  Connection& conn_;
  Transaction* tra_;
  std::string table_;
  State state_ = State::Inactive;
  Key key_;
  std::vector<Column> cols_;
  std::vector<std::unique_ptr<Query>> statements_;
};

}  // namespace kv::db
