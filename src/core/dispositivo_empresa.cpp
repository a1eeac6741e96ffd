/*
 * Looks up a company's device id in the cached login text. The file's path is shared state behind
 * a mutex and must be set before the lookup by company can find anything.
 */
#include "core/dispositivo_empresa.h"

#include <mutex>

#include "core/arquivos.h"
#include "core/resource_json.h"

namespace kv::core {

namespace {
std::mutex g_mutex;
std::string g_arquivo;
}  // namespace

void DefinirArquivoLoginCache(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_arquivo = path;
}

std::string ArquivoLoginCache() {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Returned as a copy made under the lock, so reading and parsing the file happen without holding
  // it.
  return g_arquivo;
}

std::string DispositivoDoLogin(const std::string& loginJson, const std::string& empresaIdpk) {
  const Json login = ParseJson(loginJson);
  const Json* lista = nullptr;
  if (!TentarPegarJsonArray(login, "usuario_empresa", lista)) return {};
  for (const auto& e : *lista) {
    if (!e.is_object()) continue;
    // The search ends at the first match, even when its device id is empty.
    if (PegarJsonTexto(e, "use_empresa_idpk") == empresaIdpk) return PegarJsonTexto(e, "dispositivo.dis_idpk");
  }
  return {};
}

std::string DispositivoDaEmpresa(const std::string& empresaIdpk) {
  const std::string path = ArquivoLoginCache();
  if (path.empty()) return {};
  return DispositivoDoLogin(LerArquivoTexto(path), empresaIdpk);
}

}  // namespace kv::core
