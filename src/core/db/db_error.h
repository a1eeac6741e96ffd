// Errors of the database layer. Every failure of the engine or of the layer reaches callers as a
// DbError carrying the engine's message (and error code when it has one); the statement text is kept
// apart so the message stays readable on screen while logs can still show what failed.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace kv::db {

class DbError : public std::runtime_error {
 public:
  explicit DbError(const std::string& message, long code = 0, std::string sql = {})
      : std::runtime_error(message), code_(code), sql_(std::move(sql)) {
    if (code) codes_.push_back(code);
  }
  DbError(const std::string& message, std::vector<long> codes, std::string sql)
      : std::runtime_error(message), code_(codes.empty() ? 0 : codes.front()), sql_(std::move(sql)),
        codes_(std::move(codes)) {}

  // The engine's primary error code (isc_...), 0 for errors raised by the layer itself.
  long Code() const { return code_; }
  // Every engine code of the status vector, the primary one first (the detail of an arithmetic
  // exception, for one, comes second).
  const std::vector<long>& Codes() const { return codes_; }
  bool HasCode(long code) const {
    for (long c : codes_)
      if (c == code) return true;
    return false;
  }
  // The statement being prepared or run, when the error came from one.
  const std::string& Sql() const { return sql_; }

 private:
  long code_;
  std::string sql_;
  std::vector<long> codes_;
};

}  // namespace kv::db
