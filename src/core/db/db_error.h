// Errors of the database layer. Every failure of the engine or of the layer reaches callers as a
// DbError carrying the engine's message (and error code when it has one); the statement text is kept
// apart so the message stays readable on screen while logs can still show what failed.
#pragma once

#include <cerrno>
#include <stdexcept>
#include <string>
#include <system_error>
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

// The reason of a failed file operation in the operator's words: the system's own text is English.
inline std::string MotivoSistema(const std::error_code& ec) {
  switch (ec.value()) {
    case EACCES:
    case EPERM: return "sem permissão";
    case ENOSPC: return "disco cheio";
    case EROFS: return "disco somente para leitura";
    case ENOENT: return "caminho não encontrado";
    case ENOTDIR: return "parte do caminho não é uma pasta";
    case EEXIST: return "já existe";
    case EBUSY: return "em uso";
    case ENAMETOOLONG: return "nome longo demais";
    default: return "erro do sistema " + std::to_string(ec.value());
  }
}

}  // namespace kv::db
