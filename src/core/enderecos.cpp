/*
 * Resolves the base address or setting for a name from three layers, taking the first that has it:
 * the in-process override map, an environment variable, then the built-in table. The mutex guards
 * the map only; the environment and the defaults are read outside it.
 */
#include "core/enderecos.h"

#include <QByteArray>
#include <cstdlib>
#include <map>
#include <mutex>

namespace kv::core {

namespace {

std::mutex g_mutex;
std::map<std::string, std::string>& Overrides() {
  static std::map<std::string, std::string> m;
  return m;
}

std::string Defaults(const std::string& name) {
  if (name == kEnderecoIdentidadePos) return "https://identitytoolkit.googleapis.com";
  if (name == kChaveIdentidadePos) return "";
  if (name == kEnderecoTokenPos) return "https://securetoken.googleapis.com";
  if (name == kEnderecoLojaPos) return "https://firestore.googleapis.com";
  if (name == kProjetoLojaPos) return "korvessa-pos";
  if (name == kEnderecoWhatsapp) return "https://api.whatsapp.com";
  return {};
}

std::string StripSlash(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

}  // namespace

std::string EnderecoBase(const std::string& name) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = Overrides().find(name);
    // An override wins even when it is empty, whereas an empty environment variable falls through
    // to the default.
    if (it != Overrides().end()) return it->second;
  }
  // "token_pos" is looked up as KORVESSA_URL_TOKEN_POS.
  const std::string env = "KORVESSA_URL_" + QByteArray::fromStdString(name).toUpper().toStdString();
  if (const char* v = std::getenv(env.c_str()); v && *v) return StripSlash(v);
  return StripSlash(Defaults(name));
}

void DefinirEnderecoBase(const std::string& name, const std::string& value) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Overrides()[name] = StripSlash(value);
}

}  // namespace kv::core
