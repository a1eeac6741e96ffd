/*
 * Holds one process-wide set of addresses, filled from the environment on first use and guarded by
 * a mutex. Readers work on a copy taken under the lock, while setters trim and replace the shared
 * one.
 */
#include "sync/api_config.h"

#include <cstdlib>
#include <mutex>

namespace kv::sync {

namespace {

std::mutex& ConfigMutex() {
  static std::mutex m;
  return m;
}

std::string TrimSlash(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

// Returns a reference to the shared object, so callers must hold ConfigMutex while using it.
ApiEndpoints& Config() {
  static ApiEndpoints cfg = [] {
    ApiEndpoints c;
    // A variable that is set but empty counts as unset and leaves the default in place.
    if (const char* v = std::getenv("KORVESSA_API_URL"); v && *v) c.overrideUrl = TrimSlash(v);
    if (const char* v = std::getenv("KORVESSA_PROBE_URL"); v && *v) c.probeUrl = v;
    if (const char* v = std::getenv("KORVESSA_CA_BUNDLE"); v && *v) c.caFile = v;
    if (const char* v = std::getenv("KORVESSA_CEP_URL"); v && *v) c.cepUrl = TrimSlash(v);
    if (const char* v = std::getenv("KORVESSA_CNPJ_URL"); v && *v) c.cnpjUrl = TrimSlash(v);
    if (const char* v = std::getenv("KORVESSA_CNPJ2_URL"); v && *v) c.cnpj2Url = TrimSlash(v);
    return c;
  }();
  return cfg;
}

// "scheme://host:port/path" -> "host:port"
std::string HostPart(const std::string& url) {
  auto p = url.find("://");
  size_t start = p == std::string::npos ? 0 : p + 3;
  auto end = url.find_first_of("/?#", start);
  return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

ApiEndpoints GetApiEndpoints() {
  std::lock_guard lock(ConfigMutex());
  return Config();
}

void SetApiEndpoints(const ApiEndpoints& endpoints) {
  std::lock_guard lock(ConfigMutex());
  ApiEndpoints e = endpoints;
  e.production = TrimSlash(e.production);
  e.sandbox = TrimSlash(e.sandbox);
  e.local = TrimSlash(e.local);
  e.overrideUrl = TrimSlash(e.overrideUrl);
  Config() = e;
}

void SetApiOverrideUrl(const std::string& url) {
  std::lock_guard lock(ConfigMutex());
  Config().overrideUrl = TrimSlash(url);
}

std::string MontarUrlApi(const std::string& ambiente, const std::string& path) {
  // GetApiEndpoints takes the lock itself and std::mutex is not recursive, so this must not be
  // called with the lock held.
  ApiEndpoints c = GetApiEndpoints();
  if (!c.overrideUrl.empty()) return c.overrideUrl + path;
  if (ambiente == "S") return c.sandbox + path;
  if (ambiente == "L") return c.local + path;
  return c.production + path;
}

bool IsServerAddress(const std::string& url) {
  ApiEndpoints c = GetApiEndpoints();
  std::string host = HostPart(url);
  for (const auto& d : c.serverDomains)
    if (!d.empty() && url.find(d) != std::string::npos) return true;
  return !c.overrideUrl.empty() && !host.empty() && host == HostPart(c.overrideUrl);
}

// Works on bytes, so a UTF-8 "ã" becomes "%C3%A3" and a space "%20".
std::string UrlEncode(const std::string& value) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size() * 3);
  // The unsigned type keeps bytes above 127 from becoming negative indexes into the hex table.
  for (unsigned char ch : value) {
    if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-' ||
        ch == '_' || ch == '.' || ch == '~') {
      out += static_cast<char>(ch);
    } else {
      out += '%';
      out += hex[ch >> 4];
      out += hex[ch & 15];
    }
  }
  return out;
}

}  // namespace kv::sync
