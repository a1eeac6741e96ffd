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

void Rethrow(const Firebird::FbException& e, const std::string& sql, const std::string& prefix) {
  char buf[2048];
  buf[0] = 0;
  Util()->formatStatus(buf, sizeof buf, e.getStatus());
  const intptr_t* v = e.getStatus()->getErrors();
  long code = (v && v[0] == isc_arg_gds) ? long(v[1]) : 0;
  std::string msg = prefix + buf;
  while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
  for (char& c : msg)
    if (c == '\n') c = ' ';
  throw DbError(msg, code, sql);
}

}  // namespace kv::db::fb
