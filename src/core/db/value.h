// A database value: null, integer, floating-point, text, date, time, date-time, boolean or bytes.
// Parameters hold Values until a statement runs; result rows are vectors of Values. Conversions
// between kinds follow what a caller reading a field expects: null reads as 0, "" or an invalid
// date; text reads as a number when it is one (decimal point or comma), else 0.
//
// Text is UTF-8 in std::string. Date-times are local times without a zone, as the engine stores
// TIMESTAMP columns.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <cstdint>
#include <string>
#include <variant>

namespace kv::db {

struct Bytes {
  std::string data;
  bool operator==(const Bytes&) const = default;
};

class Value {
 public:
  enum class Kind { Null, Integer, Float, Text, Date, Time, DateTime, Boolean, Blob };

  Value() = default;
  Value(std::nullptr_t) {}
  Value(int v) : v_(int64_t(v)) {}
  Value(long v) : v_(int64_t(v)) {}
  Value(long long v) : v_(int64_t(v)) {}
  Value(unsigned v) : v_(int64_t(v)) {}
  Value(double v) : v_(v) {}
  Value(bool v) : v_(v) {}
  Value(const char* v) : v_(std::string(v)) {}
  Value(std::string v) : v_(std::move(v)) {}
  Value(std::string_view v) : v_(std::string(v)) {}
  Value(const QString& v) : v_(v.toStdString()) {}
  Value(QDate v) : v_(v) {}
  Value(QTime v) : v_(v) {}
  Value(QDateTime v) : v_(v) {}
  Value(Bytes v) : v_(std::move(v)) {}

  Kind GetKind() const;
  bool IsNull() const { return std::holds_alternative<std::monostate>(v_); }

  std::string AsString() const;
  // AsString as a QString; text is converted straight from its UTF-8.
  QString AsQString() const;
  int64_t AsInt64() const;
  int AsInteger() const { return int(AsInt64()); }
  double AsFloat() const;
  bool AsBoolean() const;
  QDateTime AsDateTime() const;
  QDate AsDate() const;
  QTime AsTime() const;
  const std::string& AsBytes() const;  // text or blob bytes; empty for other kinds

  bool operator==(const Value&) const = default;

 private:
  std::variant<std::monostate, int64_t, double, std::string, QDate, QTime, QDateTime, bool, Bytes> v_;
};

}  // namespace kv::db
