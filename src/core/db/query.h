// A statement with named parameters and, when it returns rows, a fully fetched result set.
//
// Parameters are written ':name' anywhere outside literals and comments; a name used twice is one
// parameter. Every value reaches the engine bound to its parameter, converted to the type the
// prepared statement expects (money bound to a DECIMAL column is rounded to the column's scale).
// Statement texts and result names use the schema's logical names; the layer maps long names both
// ways (name_map.h).
//
// Whether a statement returns rows is taken from the prepared statement, never from words in its
// text: Run() opens a select and executes anything else.
//
// A query runs in its transaction when one is given, else in its connection's default transaction.
// When that transaction is not active for the calling thread, the statement runs alone in a short
// transaction that is committed at once (under the connection's write gate).
//
// Invariants:
// - After Open the whole result is in memory; the cursor is closed and the transaction may end.
// - Field names are case-insensitive; a long physical name comes back as its logical name.
// - A prepared statement is reused while the text and the attachment stay the same.
// - A text is read for its parameters and long names once per process (the reading is kept by the
//   text), and a kept prepared statement keeps its fields' description: a query made afresh for a
//   text run before pays neither again.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/db/value.h"

namespace kv::db {

class Connection;
class Transaction;

// Kind of a field or parameter, after the engine's column type.
enum class FieldKind {
  Unknown,
  SmallInt,
  Integer,
  LargeInt,
  Float,     // FLOAT, DOUBLE PRECISION
  Bcd,       // NUMERIC / DECIMAL with a scale
  String,    // CHAR / VARCHAR
  Memo,      // text blob
  Blob,      // binary blob
  Date,
  Time,
  DateTime,
  Boolean,
};

// What the prepared statement is.
enum class StatementKind { Unknown, Select, Insert, Update, Delete, Ddl, ExecProcedure, Other };

class Query;

class Field {
 public:
  const std::string& Name() const { return name_; }    // alias as the engine names it (logical)
  const std::string& Origin() const { return origin_; }  // underlying column, logical
  const std::string& Relation() const { return relation_; }
  FieldKind Kind() const { return kind_; }
  int Size() const { return size_; }    // characters for text, bytes otherwise
  int Scale() const { return scale_; }  // digits after the point for NUMERIC/DECIMAL
  bool Nullable() const { return nullable_; }

  const Value& GetValue() const;
  bool IsNull() const { return GetValue().IsNull(); }
  std::string AsString() const { return GetValue().AsString(); }
  QString AsQString() const { return GetValue().AsQString(); }
  int AsInteger() const { return GetValue().AsInteger(); }
  int64_t AsLargeInt() const { return GetValue().AsInt64(); }
  double AsFloat() const { return GetValue().AsFloat(); }
  bool AsBoolean() const { return GetValue().AsBoolean(); }
  QDateTime AsDateTime() const { return GetValue().AsDateTime(); }
  QDate AsDate() const { return GetValue().AsDate(); }
  QTime AsTime() const { return GetValue().AsTime(); }

 private:
  friend class Query;
  const Query* q_ = nullptr;
  int index_ = 0;
  std::string name_, origin_, relation_;
  FieldKind kind_ = FieldKind::Unknown;
  int size_ = 0, scale_ = 0;
  bool nullable_ = true;
};

class Param {
 public:
  const std::string& Name() const { return name_; }
  // Kind the caller chose (Unknown: take the prepared statement's type). Values are converted to
  // the statement's type at execution either way.
  FieldKind DataType = FieldKind::Unknown;

  // Row 0 (single execution).
  void SetValue(Value v) { SetValue(0, std::move(v)); }
  void Clear() { SetValue(0, Value()); }
  const Value& GetValue() const { return GetValue(0); }
  bool IsNull() const { return GetValue().IsNull(); }
  std::string AsString() const { return GetValue().AsString(); }

  // A row of an array execution (see Query::SetArraySize).
  void SetValue(int row, Value v);
  void Clear(int row) { SetValue(row, Value()); }
  const Value& GetValue(int row) const;

 private:
  friend class Query;
  std::string name_;
  std::vector<Value> rows_{1};
};

class Query {
 public:
  Query();
  explicit Query(Connection& connection, Transaction* transaction = nullptr);
  ~Query();
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  void SetConnection(Connection* c);
  void SetTransaction(Transaction* t);
  Connection* GetConnection() const { return conn_; }
  Transaction* GetTransaction() const { return tra_; }

  // Sets the text and its parameters (values of parameters with the same name are kept); closes.
  void SetSQL(const std::string& sql);
  const std::string& SQL() const { return sql_; }

  std::vector<Param>& Params() { return params_; }
  Param& ParamByName(const std::string& name);  // throws DbError when absent
  Param* FindParam(const std::string& name);
  // Number of rows of an array execution (at least 1). Existing values are kept.
  void SetArraySize(int n);
  int ArraySize() const { return arraySize_; }

  // Runs a statement that returns rows and fetches them all. A statement without a result set is
  // executed instead and leaves the query closed.
  void Open();
  void Open(const std::string& sql);
  // Executes the statement once with the parameters of row 0; a result set is discarded.
  void ExecSQL();
  void ExecSQL(const std::string& sql);
  // Array execution: the prepared statement once per row, rows [offset, offset+times), in one
  // transaction (the current one, or one short transaction for all rows).
  void Execute(int times, int offset = 0);
  // Opens when the prepared statement returns rows, else executes. Returns true when opened.
  bool Run();
  void Close();
  // Prepares without running (to read the statement kind or parameter types).
  void Prepare();

  bool Active() const { return active_; }
  StatementKind Kind();
  // Rows changed by the last execution.
  int64_t RowsAffected() const { return rowsAffected_; }

  // Result navigation.
  bool Eof() const { return !active_ || cur_ >= int(rows_.size()); }
  bool Bof() const { return cur_ <= 0; }
  bool IsEmpty() const { return rows_.empty(); }
  int RecordCount() const { return int(rows_.size()); }
  int RecNo() const { return cur_ + 1; }
  void First() { cur_ = 0; }
  void Next() {
    if (cur_ < int(rows_.size())) ++cur_;
  }
  void Prior() {
    if (cur_ > 0) --cur_;
  }
  void Last() { cur_ = rows_.empty() ? 0 : int(rows_.size()) - 1; }
  void MoveTo(int index) { cur_ = index; }

  int FieldCount() const { return int(fields_.size()); }
  Field& Fields(int i) { return fields_.at(i); }
  const std::vector<Field>& FieldList() const { return fields_; }
  Field& FieldByName(const std::string& name);  // throws DbError when absent
  Field* FindField(const std::string& name);

  // Row access for the layer's helpers.
  const std::vector<Value>& Row(int index) const { return rows_.at(index); }

 private:
  friend class Field;
  struct Prepared;
  struct ParsedText;
  static std::shared_ptr<const ParsedText> ReadText(const std::string& sql);
  const Value& CurrentValue(int field) const;
  void EnsurePrepared(void* tra);
  // Lets go of the prepared statement: back to its connection's kept statements when it has them.
  void ReleasePrepared();
  void DescribeFields();
  void ExecuteRows(int from, int to, bool fetch);

  Connection* conn_ = nullptr;
  Transaction* tra_ = nullptr;
  std::string sql_;
  // The text read for the engine: '?' and physical names, the parameter name of each '?' and the
  // index in params_ of each '?'. Shared by every query of the same text.
  std::shared_ptr<const ParsedText> parsed_;
  std::vector<Param> params_;
  int arraySize_ = 1;
  std::unique_ptr<Prepared> prep_;
  bool active_ = false;
  std::vector<Field> fields_;
  std::vector<std::vector<Value>> rows_;
  int cur_ = 0;
  int64_t rowsAffected_ = 0;
};

}  // namespace kv::db
