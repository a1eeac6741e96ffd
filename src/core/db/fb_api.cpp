/*
 * Holds the process-wide engine interfaces and turns the engine's exceptions into DbError. HasCode
 * and Rethrow walk the same status vector, a list of arguments closed by isc_arg_end, and must
 * step over it alike.
 */
#include "core/db/fb_api.h"

#include <cstring>

namespace kv::db::fb {

Firebird::IMaster* Master() {
  static Firebird::IMaster* m = Firebird::fb_get_master_interface();
  return m;
}

Firebird::IUtil* Util() {
  static Firebird::IUtil* u = Master()->getUtilInterface();
  return u;
}

bool HasCode(const Firebird::FbException& e, long code) {
  const intptr_t* v = e.getStatus()->getErrors();
  if (!v) return false;
  // Each argument is a kind followed by its value; a counted string takes two slots.
  for (size_t i = 0; v[i] != isc_arg_end;) {
    // Only a gds argument carries an error code; an equal number in another kind of argument is
    // not a match.
    if (v[i] == isc_arg_gds && v[i + 1] == code) return true;
    i += v[i] == isc_arg_cstring ? 3 : 2;
  }
  return false;
}

void Rethrow(const Firebird::FbException& e, const std::string& sql, const std::string& prefix) {
  char buf[2048];
  buf[0] = 0;
  Util()->formatStatus(buf, sizeof buf, e.getStatus());
  const intptr_t* v = e.getStatus()->getErrors();
  std::vector<long> codes;
  for (size_t i = 0; v && v[i] != isc_arg_end;) {
    // Codes keep the vector's order, so the primary one stays first, as DbError expects.
    if (v[i] == isc_arg_gds) codes.push_back(long(v[i + 1]));
    i += v[i] == isc_arg_cstring ? 3 : 2;
  }
  std::string msg = prefix + buf;
  while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
  for (char& c : msg)
    if (c == '\n') c = ' ';
  throw DbError(msg, std::move(codes), sql);
}

}  // namespace kv::db::fb
