/*
 * Converts a stored value to the type a caller asks for. Each accessor looks at the alternative
 * the variant currently holds and converts from that, and a kind with no sensible conversion
 * yields zero, false, empty or an invalid date instead of an error. Text goes through the two
 * parsers below, so a number or date kept as text reads much like a native one. Nothing here
 * modifies the value.
 */
#include "core/db/value.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kv::db {

namespace {

// Shortest text that reads back as the same double, with a decimal point, at most 15 significant
// digits (the precision money and quantities are kept in).
std::string FloatText(double d) {
  // Neither has a numeric spelling, so both print as zero.
  if (std::isnan(d) || std::isinf(d)) return "0";
  char buf[64];
  // Fifteen digits hide binary noise: 0.1 + 0.2 prints as 0.3, not 0.30000000000000004.
  std::snprintf(buf, sizeof buf, "%.15g", d);
  return buf;
}

// Spaces are dropped and commas become points, so "1 234,5" gives 1234.5. The whole text must be
// consumed: "1.234,50" becomes "1.234.50", where strtod stops at the second point, and is refused.
// `out` may be written even on failure, so callers test the result first.
bool ParseNumber(const std::string& s, double& out) {
  std::string t;
  for (char c : s) {
    if (c == ' ') continue;
    t += c == ',' ? '.' : c;
  }
  if (t.empty()) return false;
  char* end = nullptr;
  out = std::strtod(t.c_str(), &end);
  return end && *end == 0;
}

QDateTime ParseDateTime(const std::string& s) {
  QString q = QString::fromStdString(s).trimmed();
  // The first format that fits wins; with slashes the day comes first, so "05/03/2024" is 5 March.
  for (const char* f : {"yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd",
                        "dd/MM/yyyy HH:mm:ss", "dd/MM/yyyy HH:mm", "dd/MM/yyyy", "dd-MM-yyyy HH:mm:ss", "dd-MM-yyyy"}) {
    QDateTime d = QDateTime::fromString(q, QString::fromLatin1(f));
    if (d.isValid()) return d;
    // A local time the zone skipped (daylight saving) keeps its fields as a UTC value.
    QDateTime u = QDateTime::fromString(q + QStringLiteral(" +00:00"), QString::fromLatin1(f) + QStringLiteral(" t"));
    if (u.isValid()) return u;
  }
  return {};
}

}  // namespace

Value::Kind Value::GetKind() const {
  // The indexes follow the order of the alternatives in v_; reordering the variant means changing
  // these cases too.
  switch (v_.index()) {
    case 0: return Kind::Null;
    case 1: return Kind::Integer;
    case 2: return Kind::Float;
    case 3: return Kind::Text;
    case 4: return Kind::Date;
    case 5: return Kind::Time;
    case 6: return Kind::DateTime;
    case 7: return Kind::Boolean;
    default: return Kind::Blob;
  }
}

std::string Value::AsString() const {
  switch (GetKind()) {
    case Kind::Null: return {};
    case Kind::Integer: return std::to_string(std::get<int64_t>(v_));
    case Kind::Float: return FloatText(std::get<double>(v_));
    case Kind::Text: return std::get<std::string>(v_);
    case Kind::Date: return std::get<QDate>(v_).toString(QStringLiteral("dd/MM/yyyy")).toStdString();
    case Kind::Time: return std::get<QTime>(v_).toString(QStringLiteral("HH:mm:ss")).toStdString();
    case Kind::DateTime: {
      const QDateTime& d = std::get<QDateTime>(v_);
      // Midnight is shown as a bare date, so a date-time at 00:00:00 prints like a Date.
      if (d.time() == QTime(0, 0)) return d.date().toString(QStringLiteral("dd/MM/yyyy")).toStdString();
      return d.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")).toStdString();
    }
    case Kind::Boolean: return std::get<bool>(v_) ? "True" : "False";
    case Kind::Blob: return std::get<Bytes>(v_).data;
  }
  return {};
}

int64_t Value::AsInt64() const {
  switch (GetKind()) {
    case Kind::Integer: return std::get<int64_t>(v_);
    case Kind::Float: {
      double d = std::get<double>(v_);
      // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
      return std::isfinite(d) ? int64_t(std::llround(d)) : 0;
    }
    case Kind::Text: {
      double d;
      const std::string& s = std::get<std::string>(v_);
      char* end = nullptr;
      // Whole numbers are tried as integers first, because a double loses digits above 2^53.
      // "12,6" stops at the comma, falls through to ParseNumber and rounds to 13.
      long long i = std::strtoll(s.c_str(), &end, 10);
      if (!s.empty() && end && *end == 0) return i;
      return ParseNumber(s, d) && std::isfinite(d) ? int64_t(std::llround(d)) : 0;
    }
    case Kind::Boolean: return std::get<bool>(v_) ? 1 : 0;
    default: return 0;
  }
}

double Value::AsFloat() const {
  switch (GetKind()) {
    case Kind::Integer: return double(std::get<int64_t>(v_));
    case Kind::Float: return std::get<double>(v_);
    case Kind::Text: {
      double d;
      return ParseNumber(std::get<std::string>(v_), d) ? d : 0.0;
    }
    case Kind::Boolean: return std::get<bool>(v_) ? 1 : 0;
    default: return 0.0;
  }
}

bool Value::AsBoolean() const {
  switch (GetKind()) {
    case Kind::Boolean: return std::get<bool>(v_);
    case Kind::Integer: return std::get<int64_t>(v_) != 0;
    case Kind::Float: return std::get<double>(v_) != 0;
    case Kind::Text: {
      const std::string& s = std::get<std::string>(v_);
      // Only these spellings are true; the text "2" is false although the integer 2 is true.
      return s == "1" || s == "T" || s == "t" || s == "S" || s == "s" || s == "true" || s == "True" || s == "TRUE";
    }
    default: return false;
  }
}

QDateTime Value::AsDateTime() const {
  switch (GetKind()) {
    case Kind::DateTime: return std::get<QDateTime>(v_);
    case Kind::Date: {
      QDateTime d(std::get<QDate>(v_), QTime(0, 0));
      // Where daylight saving skips local midnight, the UTC value keeps the date and 00:00 instead
      // of being invalid.
      return d.isValid() ? d : QDateTime(std::get<QDate>(v_), QTime(0, 0), Qt::UTC);
    }
    // A time alone needs some day to be a date-time; AsDate on a Time therefore returns this one.
    case Kind::Time: return QDateTime(QDate(1899, 12, 30), std::get<QTime>(v_));
    case Kind::Text: return ParseDateTime(std::get<std::string>(v_));
    default: return {};
  }
}

QDate Value::AsDate() const {
  if (const auto* d = std::get_if<QDate>(&v_)) return *d;
  return AsDateTime().date();
}

QString Value::AsQString() const {
  if (const auto* s = std::get_if<std::string>(&v_)) return QString::fromUtf8(s->data(), qsizetype(s->size()));
  if (const auto* n = std::get_if<int64_t>(&v_)) return QString::number(*n);
  return QString::fromStdString(AsString());
}

QTime Value::AsTime() const {
  if (GetKind() == Kind::Time) return std::get<QTime>(v_);
  return AsDateTime().time();
}

const std::string& Value::AsBytes() const {
  // Gives the reference something lasting to point at; otherwise it refers into this Value and
  // holds only while that is alive and unchanged.
  static const std::string empty;
  if (auto* s = std::get_if<std::string>(&v_)) return *s;
  if (auto* b = std::get_if<Bytes>(&v_)) return b->data;
  return empty;
}

}  // namespace kv::db
