/*
 * Turns loads and edits of one table row into SQL text with bound parameters, run through a small
 * set of kept queries. A load copies the row into cols_ and remembers its key in key_; Set changes
 * that copy and marks the column; Post builds its statement from the marked columns and key_.
 * state_ decides which calls are allowed: a loaded row needs Edit before Set, while Append goes
 * straight to Insert. Nothing is written to the table before Post.
 */
#include "core/db/record_editor.h"

#include "core/db/db_error.h"

namespace kv::db {

namespace {
// Folds case byte by byte. The casts keep bytes above 127 from reaching toupper as negative
// numbers, which is undefined.
bool IEquals(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper((unsigned char)a[i]) != std::toupper((unsigned char)b[i])) return false;
  return true;
}
}  // namespace

RecordEditor::RecordEditor(Connection& connection, Transaction* transaction, std::string table)
    : conn_(connection), tra_(transaction), table_(std::move(table)) {}

int RecordEditor::Index(const std::string& name) const {
  for (size_t i = 0; i < cols_.size(); ++i)
    if (IEquals(cols_[i].name, name)) return int(i);
  return -1;
}

// Rebuilds cols_ even when no row came back: the values are then null, but names, kinds and sizes
// are usable, which Append relies on.
void RecordEditor::Describe(Query& q) {
  cols_.clear();
  for (int i = 0; i < q.FieldCount(); ++i) {
    const Field& f = q.Fields(i);
    cols_.push_back(Column{f.Name(), f.Kind(), f.Size(), q.Eof() ? Value() : f.GetValue(), false});
  }
}

// Texts must match exactly to share a query. The reference survives growth of the vector, which
// holds pointers, but ends when its query is dropped: with 16 held, a new text drops the one added
// first, however recently it was used.
Query& RecordEditor::Statement(const std::string& sql) {
  for (auto& q : statements_)
    if (q->SQL() == sql) return *q;
  // A handful of texts per table in practice; a long-lived editor never holds more than a few.
  if (statements_.size() >= 16) statements_.erase(statements_.begin());
  statements_.push_back(std::make_unique<Query>(conn_, tra_));
  statements_.back()->SetSQL(sql);
  return *statements_.back();
}

bool RecordEditor::Abrir(const std::string& primeiros, const Key& key, const std::string& orderBy) {
  if (key.empty()) throw DbError("Chave vazia para " + table_);
  std::string sql = "select " + primeiros + "* from " + table_ + " where ";
  // Key columns a and b give "a = :k0 and b = :k1". A null key value finds no row, since SQL's =
  // is never true for null.
  for (size_t i = 0; i < key.size(); ++i) sql += (i ? " and " : "") + key[i].first + " = :k" + std::to_string(i);
  if (!orderBy.empty()) sql += " order by " + orderBy;
  Query& q = Statement(sql);
  for (size_t i = 0; i < key.size(); ++i) q.ParamByName("k" + std::to_string(i)).SetValue(key[i].second);
  q.Open();
  Describe(q);
  if (q.Eof()) {
    state_ = State::Inactive;
    key_.clear();
    return false;
  }
  return true;
}

bool RecordEditor::Load(const Key& key) {
  if (!Abrir("", key, "")) return false;
  key_ = key;
  state_ = State::Browse;
  return true;
}

bool RecordEditor::LoadFirst(const Key& key, const std::string& idColumn, const std::string& orderBy) {
  if (!Abrir("first 1 ", key, orderBy)) return false;
  const int id = Index(idColumn);
  if (id < 0) throw DbError("Campo '" + idColumn + "' não existe em " + table_);
  if (cols_[size_t(id)].value.IsNull()) throw DbError("Registro de " + table_ + " sem " + idColumn);
  // The search key is replaced by the id: a row found by person 7 whose id is 31 is updated and
  // reloaded by id 31 alone.
  key_ = {{cols_[size_t(id)].name, cols_[size_t(id)].value}};
  state_ = State::Browse;
  return true;
}

void RecordEditor::Edit() {
  // An inserted row leaves key_ empty after Post, so it must be loaded before it can be edited.
  if ((state_ != State::Browse && state_ != State::Edit) || key_.empty())
    throw DbError("Nenhum registro carregado em " + table_);
  for (Column& c : cols_) c.assigned = false;
  state_ = State::Edit;
}

void RecordEditor::Append() {
  // The columns are known once the table has been described (by a load or an earlier append).
  if (cols_.empty()) {
    // The false condition fetches no rows but still describes every column.
    Query& q = Statement("select * from " + table_ + " where 1 = 0");
    q.Open();
    Describe(q);
    q.Close();
  } else {
    for (Column& c : cols_) {
      c.value = Value();
      c.assigned = false;
    }
  }
  key_.clear();
  state_ = State::Insert;
}

void RecordEditor::Cancel() {
  if (state_ == State::Insert) {
    state_ = State::Inactive;
  } else if (state_ == State::Edit) {
    // Rereads the stored row to discard assigned values; if it is gone, the state becomes
    // Inactive.
    Load(Key(key_));
  }
}

std::vector<std::string> RecordEditor::FieldNames() const {
  std::vector<std::string> r;
  for (const Column& c : cols_) r.push_back(c.name);
  return r;
}

FieldKind RecordEditor::Kind(const std::string& name) const {
  int i = Index(name);
  // An unknown column gives Unknown here and 0 in Size, whereas Get throws.
  return i < 0 ? FieldKind::Unknown : cols_[size_t(i)].kind;
}

int RecordEditor::Size(const std::string& name) const {
  int i = Index(name);
  return i < 0 ? 0 : cols_[size_t(i)].size;
}

const Value& RecordEditor::Get(const std::string& name) const {
  int i = Index(name);
  if (i < 0) throw DbError("Campo '" + name + "' não existe em " + table_);
  return cols_[size_t(i)].value;
}

bool RecordEditor::Assigned(const std::string& name) const {
  int i = Index(name);
  return i >= 0 && cols_[size_t(i)].assigned;
}

void RecordEditor::Set(const std::string& name, Value v) {
  if (state_ != State::Edit && state_ != State::Insert) throw DbError("Registro de " + table_ + " não está em edição");
  int i = Index(name);
  if (i < 0) throw DbError("Campo '" + name + "' não existe em " + table_);
  cols_[size_t(i)].value = std::move(v);
  // Marked even when the value is unchanged, so Post writes it anyway.
  cols_[size_t(i)].assigned = true;
}

void RecordEditor::Post() {
  if (state_ != State::Edit && state_ != State::Insert) throw DbError("Registro de " + table_ + " não está em edição");
  std::vector<const Column*> set;
  // Collected in cols_ order, not the order of the Set calls, so the same columns give the same
  // text and reuse its query.
  for (const Column& c : cols_)
    if (c.assigned) set.push_back(&c);
  std::string sql;
  if (state_ == State::Insert) {
    if (set.empty()) {
      sql = "insert into " + table_ + " default values";
    } else {
      std::string names, values;
      for (size_t i = 0; i < set.size(); ++i) {
        names += (i ? ", " : "") + set[i]->name;
        values += (i ? ", " : "") + std::string(":v") + std::to_string(i);
      }
      sql = "insert into " + table_ + " (" + names + ") values (" + values + ")";
    }
  } else {
    if (set.empty()) {
      state_ = State::Browse;
      return;
    }
    sql = "update " + table_ + " set ";
    for (size_t i = 0; i < set.size(); ++i) sql += (i ? ", " : "") + set[i]->name + " = :v" + std::to_string(i);
    sql += " where ";
    for (size_t i = 0; i < key_.size(); ++i) sql += (i ? " and " : "") + key_[i].first + " = :k" + std::to_string(i);
  }
  Query& q = Statement(sql);
  // The row is found by its old key: when id goes from 5 to 8, :v0 gets 8 and :k0 still gets 5.
  if (state_ == State::Edit)
    for (size_t i = 0; i < key_.size(); ++i) q.ParamByName("k" + std::to_string(i)).SetValue(key_[i].second);
  for (size_t i = 0; i < set.size(); ++i) q.ParamByName("v" + std::to_string(i)).SetValue(set[i]->value);
  // If this throws, the marks and state stay as they were and the edit is still pending.
  q.ExecSQL();
  // A key column changed by this post now finds the row under its new value.
  for (auto& [k, v] : key_) {
    int i = Index(k);
    if (i >= 0 && cols_[size_t(i)].assigned) v = cols_[size_t(i)].value;
  }
  for (Column& c : cols_) c.assigned = false;
  state_ = State::Browse;
}

}  // namespace kv::db
