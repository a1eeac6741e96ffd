/*
 * Runs SQL with named parameters and keeps the returned rows in memory. SetSQL turns the text into
 * engine SQL and a parameter list, EnsurePrepared compiles it or takes a kept statement from the
 * connection, and ExecuteRows binds each parameter row, executes it and reads the result. Work
 * joins the transaction when the calling thread owns it; otherwise it runs in a detached
 * transaction that is committed or rolled back before the call ends. Open reads the whole result,
 * blobs included, so field values stay readable after the cursor is closed.
 */
#include "core/db/query.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <unordered_map>

#include "core/db/connection.h"
#include "core/db/fb_api.h"
#include "core/db/name_map.h"
#include "core/db/sql_text.h"
#include "core/db/transaction.h"

using namespace Firebird;

namespace kv::db {

namespace {

// Folds ASCII letters only; other bytes, such as those of accented letters, must match exactly.
bool IEquals(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = char(x - 32);
    if (y >= 'a' && y <= 'z') y = char(y - 32);
    if (x != y) return false;
  }
  return true;
}

// Finds the prefix of the engine's system tables in any letter case. A match makes BindOne shorten
// long names in parameters and ReadOne lengthen them in results, because the system tables store
// the physical names.
bool ContainsCatalogue(const std::string& sql) {
  for (size_t i = 0; i + 4 <= sql.size(); ++i) {
    if ((sql[i] == 'R' || sql[i] == 'r') && (sql[i + 1] == 'D' || sql[i + 1] == 'd') &&
        (sql[i + 2] == 'B' || sql[i + 2] == 'b') && sql[i + 3] == '$')
      return true;
  }
  return false;
}

// Zero or a negative n gives 1. The largest power that fits in 64 bits is 10^18, so n must not
// exceed 18.
int64_t Pow10(int n) {
  int64_t r = 1;
  while (n-- > 0) r *= 10;
  return r;
}

// Rounds v * 10^scale half away from zero, forgiving the representation error of decimal fractions
// (2.675 is stored as 2.67499999...; as money it means 2.675).
// False when the result does not fit in 64 bits (or v is not finite): llround's result is then
// undefined, and a price of 1e9 in a DECIMAL(15,10) column went in as -922337203,69.
bool ScaleRound(double v, int scale, int64_t& out) {
  double r = v * double(Pow10(scale));
  if (!std::isfinite(r)) return false;
  // Two representable steps away from zero make up for the error of the product: 1.005 * 100 gives
  // 100.49999999999999, one step below 100.5, and after the move llround returns 101 instead of
  // 100.
  double toward = r >= 0 ? HUGE_VAL : -HUGE_VAL;
  r = std::nextafter(std::nextafter(r, toward), toward);
  // 2^63 is exact as a double; every double below it in magnitude fits in int64.
  if (r >= 9223372036854775808.0 || r < -9223372036854775808.0) return false;
  out = int64_t(std::llround(r));
  return true;
}

// Upper bound of bytes per character, by which DescribeFields divides a column's byte length: 120
// bytes of UTF8 become a size of 30.
unsigned BytesPerChar(unsigned charset) {
  switch (charset) {
    case 4: return 4;   // UTF8
    case 3: return 3;   // UNICODE_FSS
    default: return 1;
  }
}

// Expects the engine's own scale, which is negative for decimals: a 64-bit column with two
// decimals arrives with -2 and becomes Bcd, while scale 0 stays LargeInt.
FieldKind KindOf(unsigned type, int scale, int subType) {
  switch (type) {
    case SQL_SHORT: return scale < 0 ? FieldKind::Bcd : FieldKind::SmallInt;
    case SQL_LONG: return scale < 0 ? FieldKind::Bcd : FieldKind::Integer;
    case SQL_INT64: return scale < 0 ? FieldKind::Bcd : FieldKind::LargeInt;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return FieldKind::Float;
    case SQL_TEXT:
    case SQL_VARYING: return FieldKind::String;
    case SQL_BLOB: return subType == 1 ? FieldKind::Memo : FieldKind::Blob;
    case SQL_TYPE_DATE: return FieldKind::Date;
    case SQL_TYPE_TIME: return FieldKind::Time;
    case SQL_TIMESTAMP: return FieldKind::DateTime;
    case SQL_BOOLEAN: return FieldKind::Boolean;
    default: return FieldKind::Unknown;
  }
}

std::string ReadBlob(IAttachment* att, ITransaction* tra, ISC_QUAD id) {
  fb::Status st;
  IBlob* b = att->openBlob(&st, tra, &id, 0, nullptr);
  std::string out;
  char buf[32768];
  try {
    for (;;) {
      unsigned got = 0;
      int r = b->getSegment(&st, sizeof buf, buf, &got);
      if (r == IStatus::RESULT_NO_DATA) break;
      // A segment longer than the buffer arrives in several pieces, so got is appended whether or
      // not the segment is complete.
      out.append(buf, got);
    }
    b->close(&st);
  } catch (...) {
    // A successful close gives up the interface itself; release is needed only when reading or
    // closing failed.
    b->release();
    throw;
  }
  return out;
}

// Writes in pieces because a segment's length is limited to 16 bits: 70000 bytes go as 32768,
// 32768 and 4464. Empty data still creates a blob, with no segments, so it stays distinct from
// NULL.
ISC_QUAD WriteBlob(IAttachment* att, ITransaction* tra, const std::string& data) {
  fb::Status st;
  ISC_QUAD id{};
  IBlob* b = att->createBlob(&st, tra, &id, 0, nullptr);
  try {
    for (size_t off = 0; off < data.size(); off += 32768) {
      size_t n = std::min<size_t>(32768, data.size() - off);
      b->putSegment(&st, unsigned(n), data.data() + off);
    }
    b->close(&st);
  } catch (...) {
    b->release();
    throw;
  }
  return id;
}

QDate DecodeDate(ISC_DATE d) {
  unsigned y, m, day;
  fb::Util()->decodeDate(d, &y, &m, &day);
  return QDate(int(y), int(m), int(day));
}

QTime DecodeTime(ISC_TIME t) {
  unsigned h, m, s, frac;
  fb::Util()->decodeTime(t, &h, &m, &s, &frac);
  // The engine counts ten-thousandths of a second and QTime milliseconds: 1234 becomes 123 ms and
  // the last digit is dropped. EncodeTime multiplies by 10 for the way back.
  return QTime(int(h), int(m), int(s), int(frac / 10));
}

// A stored date and time as a local QDateTime. A time that the local zone skipped (the start of a
// daylight-saving period) keeps its fields as a UTC value instead of becoming invalid.
QDateTime WallClock(QDate d, QTime t) {
  QDateTime local(d, t);
  return local.isValid() ? local : QDateTime(d, t, Qt::UTC);
}

ISC_DATE EncodeDate(QDate d) { return fb::Util()->encodeDate(unsigned(d.year()), unsigned(d.month()), unsigned(d.day())); }
ISC_TIME EncodeTime(QTime t) {
  return fb::Util()->encodeTime(unsigned(t.hour()), unsigned(t.minute()), unsigned(t.second()), unsigned(t.msec() * 10));
}

}  // namespace

// What reading one output column of a fetched row needs, taken from the output metadata once when
// the statement is prepared (asking the engine per column and row costs a status object and
// several calls each time).
// Not in an anonymous namespace: Query::Prepared, which has external linkage, holds a vector of them.
struct ColunaSaida {
  unsigned nullOffset = 0, offset = 0, type = 0, length = 0, charSet = 0;
  // The scale is held with its sign reversed, so a positive value is the number of decimal places.
  int scale = 0, subType = 0;
};

// A compiled statement with its message layouts and buffers. It has one owner at a time: the query
// using it, or the connection's store between uses. The buffers are overwritten for each execution
// and each fetched row, so values must be copied out before the next one.
struct Query::Prepared : Connection::CachedStatement {
  Connection* connection = nullptr;
  // Expires with the connection; the plain pointer above may be followed only while this has not
  // expired.
  std::weak_ptr<int> alive;
  IStatement* stmt = nullptr;
  IMessageMetadata* in = nullptr;
  IMessageMetadata* out = nullptr;
  std::vector<unsigned char> inBuf, outBuf;
  unsigned type = 0;
  bool hasCursor = false;
  unsigned outCount = 0;
  std::vector<ColunaSaida> outCols;
  // The connection's generation at prepare time. When the connection's number differs, the
  // statement is no longer used and the text is prepared again.
  uint64_t generation = 0;
  bool catalogue = false;
  // The fields as described the first time, handed to each query that takes the statement up.
  std::vector<Field> fields;
  bool described = false;

  ~Prepared() override {
    if (in) in->release();
    if (out) out->release();
    if (stmt) {
      fb::Status st;
      // free gives up the interface when it succeeds. If it fails, for example because the
      // connection is gone, the reference is dropped instead, and no exception may leave a
      // destructor.
      try {
        stmt->free(&st);
      } catch (...) {
        stmt->release();
      }
    }
  }
};

// A text as the engine reads it, made once per text and shared by every query of the text.
struct Query::ParsedText {
  std::string engineSql;               // with '?' and physical names
  std::vector<std::string> positions;  // parameter name of each '?'
  std::vector<std::string> names;      // each parameter once, in order of first use
  std::vector<int> paramOf;            // index in names of each '?'
};

Query::Query() = default;
Query::Query(Connection& connection, Transaction* transaction) : conn_(&connection), tra_(transaction) {}
Query::~Query() { ReleasePrepared(); }

// Hands the statement to the connection's store for the next query with the same engine text, or
// destroys it when it cannot be reused.
void Query::ReleasePrepared() {
  if (!prep_) return;
  Connection* c = prep_->connection;
  // The order matters: alive is tested before the connection is touched, since the query may
  // outlive it.
  if (c && !prep_->alive.expired() && c->Params().statementCache && prep_->generation == c->Generation() &&
      parsed_ && !parsed_->engineSql.empty()) {
    c->KeepStatement(parsed_->engineSql, std::move(prep_));
    return;
  }
  prep_.reset();
}

// The prepared statement belongs to the old connection and has to go back there before the pointer
// changes. Setting the same connection again leaves an open result as it is.
void Query::SetConnection(Connection* c) {
  if (c != conn_) {
    Close();
    ReleasePrepared();
  }
  conn_ = c;
}

void Query::SetTransaction(Transaction* t) { tra_ = t; }


// The texts read so far. Texts are the program's own statements, a few hundred at most; a run that
// makes texts without end (values pasted into them) empties the store when it grows past its bounds.
std::shared_ptr<const Query::ParsedText> Query::ReadText(const std::string& sql) {
  // Guards both the store and its byte count. It is not held while a text is parsed, so two
  // threads may parse the same text at once; each uses its own equal result and the store keeps
  // the first.
  static std::mutex mu;
  static std::unordered_map<std::string, std::shared_ptr<const Query::ParsedText>> kept;
  static size_t keptBytes = 0;
  constexpr size_t kMaxTexts = 1024, kMaxBytes = 8u << 20, kMaxText = 64u << 10;
  {
    std::lock_guard lk(mu);
    auto it = kept.find(sql);
    if (it != kept.end()) return it->second;
  }
  auto t = std::make_shared<Query::ParsedText>();
  ParsedSql parsed = ParseNamedParams(sql);
  t->engineSql = names::MapStatement(parsed.text);
  t->positions = std::move(parsed.params);
  t->paramOf.assign(t->positions.size(), 0);
  // Gives each '?' the index of its parameter, ignoring case: positions x, y, X yield the names x,
  // y and the indexes 0, 1, 0, so one value serves both places of x.
  for (size_t k = 0; k < t->positions.size(); ++k) {
    size_t j = 0;
    while (j < t->names.size() && !IEquals(t->names[j], t->positions[k])) ++j;
    if (j == t->names.size()) t->names.push_back(t->positions[k]);
    t->paramOf[k] = int(j);
  }
  if (sql.size() > kMaxText) return t;
  std::lock_guard lk(mu);
  // The engine text is not much different in length from the original, so twice the original
  // stands for both in this test; the exact sum is added below.
  if (kept.size() >= kMaxTexts || keptBytes + 2 * sql.size() > kMaxBytes) {
    // Clearing drops only the store's references. Queries hold their text by shared_ptr and go on
    // using it.
    kept.clear();
    keptBytes = 0;
  }
  if (kept.emplace(sql, t).second) keptBytes += sql.size() + t->engineSql.size();
  return t;
}

void Query::SetSQL(const std::string& sql) {
  Close();
  // The same text again keeps its prepared statement (and its parameters' values).
  if (prep_ && sql == sql_) return;
  ReleasePrepared();
  sql_ = sql;
  parsed_ = ReadText(sql);
  // Values pass from the old text to the new one by parameter name; those whose name is gone are
  // dropped. The vector is rebuilt, so a Param reference taken before a change of text must not be
  // used afterwards.
  std::vector<Param> old = std::move(params_);
  params_.clear();
  params_.reserve(parsed_->names.size());
  for (const std::string& n : parsed_->names) {
    Param p;
    p.name_ = n;
    for (Param& o : old)
      if (IEquals(o.name_, n)) {
        p = std::move(o);
        // The moved parameter brings its old spelling along, which may differ in case from the new
        // text.
        p.name_ = n;
        break;
      }
    if (int(p.rows_.size()) < arraySize_) p.rows_.resize(arraySize_);
    params_.push_back(std::move(p));
  }
}

// Accepts the name with or without its leading colon and in any ASCII case; returns nullptr when
// there is none.
Param* Query::FindParam(const std::string& name) {
  std::string n = !name.empty() && name[0] == ':' ? name.substr(1) : name;
  for (Param& p : params_)
    if (IEquals(p.name_, n)) return &p;
  return nullptr;
}

Param& Query::ParamByName(const std::string& name) {
  if (Param* p = FindParam(name)) return *p;
  throw DbError("Parâmetro '" + name + "' não encontrado");
}

// Sizes below 1 count as 1. Rows are added but not removed, so shrinking the size keeps the values
// already set.
void Query::SetArraySize(int n) {
  arraySize_ = n < 1 ? 1 : n;
  for (Param& p : params_)
    if (int(p.rows_.size()) < arraySize_) p.rows_.resize(arraySize_);
}

void Param::SetValue(int row, Value v) {
  if (row < 0) throw DbError("Linha de parâmetro inválida");
  // Grows on demand: setting row 5 of a parameter with one row makes six, and rows 1 to 4 are
  // null.
  if (size_t(row) >= rows_.size()) rows_.resize(size_t(row) + 1);
  rows_[size_t(row)] = std::move(v);
}

// A row that was not set reads as null, so executing past the filled rows binds NULL rather than
// failing.
const Value& Param::GetValue(int row) const {
  static const Value null;
  return row >= 0 && size_t(row) < rows_.size() ? rows_[size_t(row)] : null;
}

const Value& Field::GetValue() const { return q_->CurrentValue(index_); }

// Returns null when the query is closed or the current row lies outside the result, as with an
// empty one. The reference points into the stored rows and ends with Close or the next execution.
// The field index is not checked here.
const Value& Query::CurrentValue(int field) const {
  static const Value null;
  if (!active_ || cur_ < 0 || cur_ >= int(rows_.size())) return null;
  return rows_[size_t(cur_)][size_t(field)];
}

// Ignores ASCII case; when several columns share a name, the first one is returned.
Field* Query::FindField(const std::string& name) {
  for (Field& f : fields_)
    if (IEquals(f.name_, name)) return &f;
  // A long logical name asked for by its physical form, or the other way round.
  std::string logical = names::Logical(name);
  if (logical != name)
    for (Field& f : fields_)
      if (IEquals(f.name_, logical)) return &f;
  return nullptr;
}

Field& Query::FieldByName(const std::string& name) {
  if (Field* f = FindField(name)) return *f;
  throw DbError("Campo '" + name + "' não encontrado");
}

// Drops the result only. The prepared statement, the field list and the parameters stay, so the
// query can be run again without a new prepare.
void Query::Close() {
  active_ = false;
  rows_.clear();
  cur_ = 0;
}

// Tries the query's own statement first, then the connection's store, and only then asks the
// engine to prepare. The caller must have checked that there is a connection and must pass a
// running transaction.
void Query::EnsurePrepared(void* traHandle) {
  Connection* c = tra_ ? &tra_->GetConnection() : conn_;
  if (prep_ && prep_->generation == c->Generation()) return;
  // A statement of another generation is destroyed here, not given back to the store.
  prep_.reset();
  if (!parsed_ || parsed_->engineSql.find_first_not_of(" \t\r\n") == std::string::npos)
    throw DbError("Comando SQL vazio");
  const std::string& engineSql = parsed_->engineSql;
  if (c->Params().statementCache)
    if (auto kept = c->TakeStatement(engineSql)) {
      // The cast relies on the store receiving only Prepared objects, which is what
      // ReleasePrepared gives it.
      auto* p = static_cast<Prepared*>(kept.release());
      prep_.reset(p);
      if (prep_->generation == c->Generation()) {
        DescribeFields();
        c->StatementTaken(sql_);
        return;
      }
      prep_.reset();
    }
  auto p = std::make_unique<Prepared>();
  p->connection = c;
  p->alive = c->Alive();
  fb::Status st;
  IAttachment* att = c->Attachment();
  ITransaction* tra = static_cast<ITransaction*>(traHandle);
  try {
    p->stmt = att->prepare(&st, tra, 0, engineSql.c_str(), SQL_DIALECT_V6, IStatement::PREPARE_PREFETCH_METADATA);
    p->type = p->stmt->getType(&st);
    p->hasCursor = (p->stmt->getFlags(&st) & IStatement::FLAG_HAS_CURSOR) != 0;
    IMessageMetadata* in = p->stmt->getInputMetadata(&st);
    // Guards the one-to-one match between '?' positions and engine inputs on which binding relies.
    // This DbError passes the handler below untouched, and the destructor of p frees the
    // statement.
    if (in->getCount(&st) != parsed_->positions.size()) {
      in->release();
      throw DbError("Quantidade de parâmetros não confere com o comando", 0, sql_);
    }
    // Fixed-length text parameters are sent as variable-length text: no padding to compute.
    IMetadataBuilder* b = in->getBuilder(&st);
    for (unsigned i = 0; i < in->getCount(&st); ++i)
      if (in->getType(&st, i) == SQL_TEXT) b->setType(&st, i, SQL_VARYING);
    p->in = b->getMetadata(&st);
    b->release();
    in->release();
    // The length must come from the rebuilt layout, where each converted text also carries a
    // two-byte length; the original layout may be shorter.
    p->inBuf.assign(p->in->getMessageLength(&st), 0);
    p->out = p->stmt->getOutputMetadata(&st);
    p->outCount = p->out->getCount(&st);
    p->outBuf.assign(p->out->getMessageLength(&st), 0);
    p->outCols.resize(p->outCount);
    for (unsigned i = 0; i < p->outCount; ++i) {
      ColunaSaida& col = p->outCols[i];
      col.nullOffset = p->out->getNullOffset(&st, i);
      col.offset = p->out->getOffset(&st, i);
      col.type = p->out->getType(&st, i);
      col.length = p->out->getLength(&st, i);
      col.charSet = p->out->getCharSet(&st, i);
      col.scale = -p->out->getScale(&st, i);
      col.subType = p->out->getSubType(&st, i);
    }
  } catch (const FbException& e) {
    fb::Rethrow(e, sql_);
  }
  p->generation = c->Generation();
  p->catalogue = ContainsCatalogue(sql_);
  // Reports real prepares only; a statement taken from the store returns earlier without this
  // event.
  if (c->StatementObserver) c->StatementObserver(Connection::StatementEvent::Prepared, sql_);
  // Installed only once everything above has succeeded, so a failed prepare leaves the query
  // without a statement instead of with a half-filled one.
  prep_ = std::move(p);
  DescribeFields();
  c->StatementTaken(sql_);
}

void Query::DescribeFields() {
  if (prep_->described) {
    fields_ = prep_->fields;
    // The saved fields still point at the query that first described them. Each copy must be
    // pointed at this one, or its values would be read from another query.
    for (Field& f : fields_) f.q_ = this;
    return;
  }
  fb::Status st;
  fields_.clear();
  IMessageMetadata* out = prep_->out;
  for (unsigned i = 0; i < prep_->outCount; ++i) {
    Field f;
    f.q_ = this;
    f.index_ = int(i);
    f.name_ = names::Logical(out->getAlias(&st, i));
    f.origin_ = names::Logical(out->getField(&st, i));
    f.relation_ = names::Logical(out->getRelation(&st, i));
    unsigned type = out->getType(&st, i);
    f.scale_ = -out->getScale(&st, i);
    f.kind_ = KindOf(type, out->getScale(&st, i), out->getSubType(&st, i));
    unsigned len = out->getLength(&st, i);
    f.size_ = (type == SQL_TEXT || type == SQL_VARYING) ? int(len / BytesPerChar(out->getCharSet(&st, i))) : int(len);
    f.nullable_ = out->isNullable(&st, i);
    fields_.push_back(std::move(f));
  }
  prep_->fields = fields_;
  prep_->described = true;
}

namespace {

// Writes one value into the input message at the offsets given by the metadata, after its null
// flag. Conversion follows the type the engine expects, not the kind of the value, and a value
// that does not fit throws before the statement runs.
void BindOne(IMessageMetadata* m, unsigned i, unsigned char* buf, const Value& v, bool catalogue,
             IAttachment* att, ITransaction* tra, const std::string& pname) {
  fb::Status st;
  auto* nullp = reinterpret_cast<short*>(buf + m->getNullOffset(&st, i));
  unsigned char* p = buf + m->getOffset(&st, i);
  unsigned type = m->getType(&st, i);
  // SQL_NULL is the type of a parameter used only in a null test; it has no data, just the flag.
  if (v.IsNull() || type == SQL_NULL) {
    *nullp = v.IsNull() ? -1 : 0;
    return;
  }
  *nullp = 0;
  auto bad = [&](const char* what) -> DbError {
    return DbError("Valor inválido para o parâmetro '" + pname + "' (" + what + "): " + v.AsString());
  };
  switch (type) {
    case SQL_VARYING: {
      std::string s = v.GetKind() == Value::Kind::Blob ? v.AsBytes() : v.AsString();
      // Only text made wholly of identifier characters and longer than 31 bytes is taken for a
      // name; other text goes in as given.
      if (catalogue && s.size() > names::kMaxIdentifier &&
          s.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_$") == std::string::npos)
        s = names::Physical(s);
      unsigned len = m->getLength(&st, i);
      // The limit is in bytes, so an accented letter in UTF8 counts as two.
      if (s.size() > len)
        throw DbError("Texto longo demais para o parâmetro '" + pname + "' (" + std::to_string(len) +
                      " bytes)");
      // Layout of a variable-length text: a two-byte length, then the bytes, with no terminator.
      uint16_t n = uint16_t(s.size());
      std::memcpy(p, &n, 2);
      std::memcpy(p + 2, s.data(), s.size());
      return;
    }
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: {
      int scale = -m->getScale(&st, i);
      int64_t n;
      if (scale > 0) {
        double d = v.AsFloat();
        // A zero from text is ambiguous. If \"abc\" converts to 0, its letters show that it was no
        // number, while \"0,00\" has only zeros and a separator and is accepted.
        if (v.GetKind() == Value::Kind::Text && d == 0 && v.AsString().find_first_not_of("0.,- ") != std::string::npos)
          throw bad("número");
        if (!ScaleRound(d, scale, n)) throw bad("fora do intervalo");
      } else {
        if (v.GetKind() == Value::Kind::Float) {
          const double d = v.AsFloat();
          // Tested before rounding, because llround has no defined result outside 64 bits. The
          // upper bound is 2^63 itself, hence >=, while -2^63 still fits.
          if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0)
            throw bad("fora do intervalo");
          n = int64_t(std::llround(d));
        } else {
          n = v.AsInt64();
          if (v.GetKind() == Value::Kind::Text && n == 0 && v.AsString().find_first_not_of("0.,- ") != std::string::npos)
            throw bad("número");
        }
      }
      if (type == SQL_SHORT) {
        // The stored integer is tested, not the value as written: with two decimals, 400 becomes
        // 40000 and is refused, since the largest such value is 327.67.
        if (n < INT16_MIN || n > INT16_MAX) throw bad("fora do intervalo");
        int16_t x = int16_t(n);
        std::memcpy(p, &x, 2);
      } else if (type == SQL_LONG) {
        if (n < INT32_MIN || n > INT32_MAX) throw bad("fora do intervalo");
        int32_t x = int32_t(n);
        std::memcpy(p, &x, 4);
      } else {
        std::memcpy(p, &n, 8);
      }
      return;
    }
    case SQL_FLOAT: {
      float f = float(v.AsFloat());
      std::memcpy(p, &f, 4);
      return;
    }
    case SQL_DOUBLE:
    case SQL_D_FLOAT: {
      double d = v.AsFloat();
      std::memcpy(p, &d, 8);
      return;
    }
    case SQL_TIMESTAMP: {
      QDateTime d = v.AsDateTime();
      if (!d.isValid()) throw bad("data e hora");
      ISC_TIMESTAMP ts{EncodeDate(d.date()), EncodeTime(d.time())};
      std::memcpy(p, &ts, sizeof ts);
      return;
    }
    case SQL_TYPE_DATE: {
      QDate d = v.AsDate();
      if (!d.isValid()) throw bad("data");
      ISC_DATE x = EncodeDate(d);
      std::memcpy(p, &x, sizeof x);
      return;
    }
    case SQL_TYPE_TIME: {
      QTime t = v.AsTime();
      if (!t.isValid()) throw bad("hora");
      ISC_TIME x = EncodeTime(t);
      std::memcpy(p, &x, sizeof x);
      return;
    }
    case SQL_BOOLEAN: {
      FB_BOOLEAN b = v.AsBoolean() ? FB_TRUE : FB_FALSE;
      std::memcpy(p, &b, 1);
      return;
    }
    case SQL_BLOB: {
      std::string s = v.GetKind() == Value::Kind::Blob || v.GetKind() == Value::Kind::Text ? v.AsBytes() : v.AsString();
      // The content is written first, in the transaction that will run the statement; the message
      // carries only the resulting id.
      ISC_QUAD id = WriteBlob(att, tra, s);
      std::memcpy(p, &id, sizeof id);
      return;
    }
    default:
      throw DbError("Tipo de parâmetro não suportado (" + std::to_string(type) + ") em '" + pname + "'");
  }
}

// Turns one column of the output message into a value that owns its data, so the buffer can be
// reused for the next row. A column type not handled here reads as null.
Value ReadOne(const ColunaSaida& col, const unsigned char* buf, bool catalogue, IAttachment* att,
              ITransaction* tra) {
  short nul;
  // Copied with memcpy, like the values below, so the read does not depend on the buffer's
  // alignment.
  std::memcpy(&nul, buf + col.nullOffset, 2);
  if (nul) return Value();
  const unsigned char* p = buf + col.offset;
  const unsigned type = col.type;
  const int scale = col.scale;
  auto text = [&](std::string s) -> Value {
    if (col.charSet == 1) return Value(Bytes{std::move(s)});  // OCTETS
    if (catalogue && names::IsShortened(s)) return Value(names::Logical(s));
    return Value(std::move(s));
  };
  switch (type) {
    case SQL_TEXT: {
      std::string s(reinterpret_cast<const char*>(p), col.length);
      // Fixed-length text comes padded with blanks, which are removed; an all-blank column becomes
      // empty. Binary columns keep them as data. Trimming must come before the name lookup, which
      // would miss a padded name.
      if (col.charSet != 1) {
        size_t e = s.find_last_not_of(' ');
        s.resize(e == std::string::npos ? 0 : e + 1);
      }
      return text(std::move(s));
    }
    case SQL_VARYING: {
      uint16_t n;
      std::memcpy(&n, p, 2);
      return text(std::string(reinterpret_cast<const char*>(p + 2), n));
    }
    case SQL_SHORT: {
      int16_t x;
      std::memcpy(&x, p, 2);
      // The stored integer is divided by its power of ten: 1234 with two decimals reads as 12.34.
      return scale > 0 ? Value(double(x) / double(Pow10(scale))) : Value(int(x));
    }
    case SQL_LONG: {
      int32_t x;
      std::memcpy(&x, p, 4);
      return scale > 0 ? Value(double(x) / double(Pow10(scale))) : Value(int(x));
    }
    case SQL_INT64: {
      int64_t x;
      std::memcpy(&x, p, 8);
      return scale > 0 ? Value(double(x) / double(Pow10(scale))) : Value((long long)x);
    }
    case SQL_FLOAT: {
      float f;
      std::memcpy(&f, p, 4);
      return Value(double(f));
    }
    case SQL_DOUBLE:
    case SQL_D_FLOAT: {
      double d;
      std::memcpy(&d, p, 8);
      return Value(d);
    }
    case SQL_TIMESTAMP: {
      ISC_TIMESTAMP ts;
      std::memcpy(&ts, p, sizeof ts);
      return Value(WallClock(DecodeDate(ts.timestamp_date), DecodeTime(ts.timestamp_time)));
    }
    case SQL_TYPE_DATE: {
      ISC_DATE d;
      std::memcpy(&d, p, sizeof d);
      return Value(DecodeDate(d));
    }
    case SQL_TYPE_TIME: {
      ISC_TIME t;
      std::memcpy(&t, p, sizeof t);
      return Value(DecodeTime(t));
    }
    case SQL_BOOLEAN: return Value(*p != 0);
    case SQL_BLOB: {
      ISC_QUAD id;
      std::memcpy(&id, p, sizeof id);
      // Blobs are read while the row is fetched, because the id can be opened only with a live
      // transaction.
      std::string s = ReadBlob(att, tra, id);
      if (col.subType == 1) return Value(std::move(s));
      return Value(Bytes{std::move(s)});
    }
    default: return Value();
  }
}

}  // namespace

// Runs the statement once for each parameter row from from up to but not including to. Without an
// explicit transaction, the connection's default one is used. With fetch set, the rows of the runs
// are gathered in rows_.
void Query::ExecuteRows(int from, int to, bool fetch) {
  Connection* c = tra_ ? &tra_->GetConnection() : conn_;
  if (!c) throw DbError("Consulta sem conexão");
  Transaction* t = tra_ ? tra_ : &c->DefaultTransaction();

  // The work itself, given a transaction handle; it neither commits nor rolls back, which lets
  // both paths below share it.
  auto body = [&](ITransaction* h) {
    EnsurePrepared(h);
    Prepared& P = *prep_;
    // Kept statements may name what this one changes.
    if (P.type == isc_info_sql_stmt_ddl) c->ClearStatements();
    IAttachment* att = c->Attachment();
    fb::Status st;
    rowsAffected_ = 0;
    if (fetch) rows_.clear();
    const std::vector<int>& map = parsed_->paramOf;
    const size_t nPositions = parsed_->positions.size();
    try {
      for (int row = from; row < to; ++row) {
        if (c->StatementObserver) c->StatementObserver(Connection::StatementEvent::Executed, sql_);
        for (size_t k = 0; k < nPositions; ++k) {
          // Positions that repeat a name read the same parameter.
          const Param& prm = params_[size_t(map[k])];
          BindOne(P.in, unsigned(k), P.inBuf.data(), prm.GetValue(row), P.catalogue, att, h, prm.name_);
        }
        auto readRow = [&] {
          std::vector<Value> r;
          r.reserve(P.outCount);
          for (unsigned i = 0; i < P.outCount; ++i) r.push_back(ReadOne(P.outCols[i], P.outBuf.data(), P.catalogue, att, h));
          rows_.push_back(std::move(r));
        };
        if (P.hasCursor) {
          // A cursor is opened even when no rows are wanted, so that the statement runs and its
          // errors show. This path leaves rowsAffected_ unchanged.
          IResultSet* rs = P.stmt->openCursor(&st, h, P.in, P.inBuf.data(), P.out, 0);
          try {
            if (fetch)
              while (rs->fetchNext(&st, P.outBuf.data()) == IStatus::RESULT_OK) readRow();
            rs->close(&st);
          } catch (...) {
            // Needed only after a failure, as a successful close has already given up the cursor.
            rs->release();
            throw;
          }
        } else {
          // Statements without a cursor return at most one row, straight into the output buffer,
          // as a procedure call or a RETURNING clause does.
          P.stmt->execute(&st, h, P.in, P.inBuf.data(), P.outCount ? P.out : nullptr,
                          P.outCount ? P.outBuf.data() : nullptr);
          if (fetch && P.outCount) readRow();
          // Adds up over the parameter rows: three runs that change two records each give 6.
          rowsAffected_ += int64_t(P.stmt->getAffectedRecords(&st));
        }
      }
    } catch (const FbException& e) {
      fb::Rethrow(e, sql_);
    }
  };

  // The calling thread already has the transaction open, so its outcome, also after an error, is
  // left to the code that opened it.
  if (t->OwnedByCurrentThread()) {
    body(t->Handle());
    return;
  }
  // Taken before the detached transaction starts and held until it has ended, so other work behind
  // the same gate waits for the whole of it.
  GateLock gate(c->StatementGate());
  ITransaction* h = t->StartDetached();
  fb::Status st;
  try {
    body(h);
    h->commit(&st);
  } catch (const FbException& e) {
    // Reached mostly when the commit fails, since body turns engine errors into DbError. An error
    // of the rollback is swallowed so that the first one reaches the caller.
    try {
      h->rollback(&st);
    } catch (...) {
      h->release();
    }
    fb::Rethrow(e, sql_);
  } catch (...) {
    // Covers DbError and other exceptions from body, such as a refused parameter; the whole batch
    // is undone.
    try {
      h->rollback(&st);
    } catch (...) {
      h->release();
    }
    throw;
  }
}

// Compiles without executing. The engine needs a transaction even for that, so a short one is used
// when the thread has none; the statement remains usable after it ends.
void Query::Prepare() {
  Connection* c = tra_ ? &tra_->GetConnection() : conn_;
  if (!c) throw DbError("Consulta sem conexão");
  Transaction* t = tra_ ? tra_ : &c->DefaultTransaction();
  if (t->OwnedByCurrentThread()) {
    EnsurePrepared(t->Handle());
    return;
  }
  ITransaction* h = t->StartDetached();
  fb::Status st;
  try {
    EnsurePrepared(h);
    h->commit(&st);
  } catch (...) {
    try {
      h->rollback(&st);
    } catch (...) {
      h->release();
    }
    throw;
  }
}

// Asks the engine rather than reading the text, so it may prepare the statement first and throw as
// Prepare does.
StatementKind Query::Kind() {
  Prepare();
  switch (prep_->type) {
    case isc_info_sql_stmt_select:
    case isc_info_sql_stmt_select_for_upd: return StatementKind::Select;
    case isc_info_sql_stmt_insert: return StatementKind::Insert;
    case isc_info_sql_stmt_update: return StatementKind::Update;
    case isc_info_sql_stmt_delete: return StatementKind::Delete;
    case isc_info_sql_stmt_ddl: return StatementKind::Ddl;
    case isc_info_sql_stmt_exec_procedure: return StatementKind::ExecProcedure;
    default: return StatementKind::Other;
  }
}

void Query::Open() {
  Close();
  ExecuteRows(0, 1, true);
  // Being active means having output columns, not rows: an empty select is active, while an update
  // run through Open is not.
  active_ = prep_ && prep_->outCount > 0;
  if (!active_) rows_.clear();
  cur_ = 0;
}

void Query::Open(const std::string& sql) {
  SetSQL(sql);
  Open();
}

// Uses parameter row 0 and discards output, including the values of a RETURNING clause; Open keeps
// them.
void Query::ExecSQL() {
  Close();
  ExecuteRows(0, 1, false);
}

void Query::ExecSQL(const std::string& sql) {
  SetSQL(sql);
  ExecSQL();
}

// Execute(3, 2) runs parameter rows 2, 3 and 4 in one transaction. A count of zero or less only
// closes the current result.
void Query::Execute(int times, int offset) {
  Close();
  if (times <= 0) return;
  ExecuteRows(offset, offset + times, false);
}

// True when the statement yields columns, even if no row came back.
bool Query::Run() {
  Open();
  return active_;
}

}  // namespace kv::db
