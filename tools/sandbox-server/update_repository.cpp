/*
 * Serves a fixed set of repository files and a flat collection of icons over HTTP GET and PUT. A
 * PUT writes the request body into the shared Store; a GET looks there first, then under the
 * folder on disk, and answers 404 when both fail. The folder is one process-wide string behind a
 * mutex, read at request time, so a change made after registration reaches later requests. The
 * handlers keep a reference to the Store, which must outlive them.
 */
#include "update_repository.h"

#include <httplib.h>

#include <fstream>
#include <mutex>
#include <sstream>

#include "sandbox_server.h"
#include "sandbox_store.h"

namespace kv::sandbox {

namespace {

std::mutex g_mutex;
std::string g_folder;

// Returns a copy taken under the lock, so no handler holds a reference into the string while
// SetRepositoryFolder replaces it.
std::string Folder() {
  std::lock_guard lock(g_mutex);
  return g_folder;
}

std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

void SetRepositoryFolder(const std::string& folder) {
  std::lock_guard lock(g_mutex);
  g_folder = folder;
}

void RegisterUpdateRepository(SandboxServer& server, Store& store) {
  std::vector<std::string> files;
  for (const std::string base : {"korvessaLocal", "korvessaLocalSandbox"}) {
    files.push_back(base + "/versao.json");
    files.push_back(base + "/linux64/Korvessa.zip");
  }
  files.push_back("korvessaLocal/Schemas.zip");
  for (const std::string& rel : files) {
    server.Route("GET", "/" + rel, [rel, &store](Call& c) {
      std::optional<std::string> data = store.GetFile("repositorio", rel);
      // An empty folder is skipped: joined anyway, the path would start at the file system's root.
      if (!data && !Folder().empty()) data = ReadFile(Folder() + "/" + rel);
      if (!data) return SandboxServer::Reply(c.res, 404, SandboxServer::Envelope("erro", "Arquivo não encontrado."));
      c.res.status = 200;
      const bool json = rel.size() > 5 && rel.substr(rel.size() - 5) == ".json";
      c.res.set_content(*data, json ? "application/json" : "application/zip");
    }, false);
    server.Route("PUT", "/" + rel, [rel, &store](Call& c) {
      store.PutFile("repositorio", rel, c.req.body);
      SandboxServer::Reply(c.res, 200, SandboxServer::Envelope("sucesso", "Arquivo armazenado."));
    }, false);
  }
  // The static image store of the icons: "/svg/<file>", stored by a PUT or read from the folder "svg"
  // beside the repository's folders.
  auto nomeValido = [](const std::string& n) {
    // A name is a single path element. ".." is refused anywhere in it, so "a..b.svg" fails too;
    // the GET then answers 404, the PUT 400.
    return !n.empty() && n.find('/') == std::string::npos && n.find("..") == std::string::npos;
  };
  server.RoutePrefix("GET", "/svg/", [&store, nomeValido](Call& c) {
    std::optional<std::string> data;
    if (nomeValido(c.rest)) {
      data = store.GetFile("svg", c.rest);
      if (!data && !Folder().empty()) data = ReadFile(Folder() + "/svg/" + c.rest);
    }
    if (!data) return SandboxServer::Reply(c.res, 404, SandboxServer::Envelope("erro", "Arquivo não encontrado."));
    c.res.status = 200;
    const bool json = c.rest.size() > 5 && c.rest.substr(c.rest.size() - 5) == ".json";
    c.res.set_content(*data, json ? "application/json" : "image/svg+xml");
  }, false);
  server.RoutePrefix("PUT", "/svg/", [&store, nomeValido](Call& c) {
    if (!nomeValido(c.rest)) return SandboxServer::Reply(c.res, 400, SandboxServer::Envelope("erro", "Nome inválido."));
    store.PutFile("svg", c.rest, c.req.body);
    SandboxServer::Reply(c.res, 200, SandboxServer::Envelope("sucesso", "Arquivo armazenado."));
  }, false);
}

}  // namespace kv::sandbox
