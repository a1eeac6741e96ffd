// Internal: shared access to the engine's OO interface (master, util, status) and the translation
// of engine errors into DbError. Not for use outside the database layer.
#pragma once

#include <firebird/Interface.h>

#include <string>

#include "core/db/db_error.h"

namespace kv::db::fb {

Firebird::IMaster* Master();
Firebird::IUtil* Util();

// A throwing status wrapper that releases its status on destruction.
class Status : public Firebird::ThrowStatusWrapper {
 public:
  Status() : Firebird::ThrowStatusWrapper(Master()->getStatus()) {}
  ~Status() { dispose(); }
};

// Whether the engine's error names this code anywhere in its chain (not only as the first error).
bool HasCode(const Firebird::FbException& e, long code);

// Turns the engine's exception into a DbError with its formatted message.
[[noreturn]] void Rethrow(const Firebird::FbException& e, const std::string& sql = {},
                          const std::string& prefix = {});

}  // namespace kv::db::fb
