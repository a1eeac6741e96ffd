// A database file that is there but cannot be opened as a database: empty, cut short, damaged, or
// another kind of file. The opening wrote nothing to it. what() says so in Portuguese; Causa() keeps
// the engine's own words for the log.
#pragma once

#include <string>
#include <vector>

#include "core/db/db_error.h"

namespace kv::db {

class BancoIlegivel : public DbError {
 public:
  BancoIlegivel(const std::string& message, std::vector<long> codes = {}, std::string causa = {})
      : DbError(message, std::move(codes), {}), causa_(std::move(causa)) {}
  const std::string& Causa() const { return causa_; }

 private:
  std::string causa_;
};

}  // namespace kv::db
