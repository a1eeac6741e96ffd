// The sandbox server: a stand-in for the maker's server on 127.0.0.1, with the same resources under
// "/api/v1/", bearer tokens that expire, paging, the change watermark, a request log and scripted
// faults driven through "/_control/".
//
// Invariants:
// - Paths match without regard to letter case; any content type is accepted and bodies are read as
//   JSON when they parse.
// - Answers use the server envelope {"status","mensagem","registros","total_registros"}; a resource
//   that needs a token answers 401 when the bearer token is missing, unknown or expired.
// - Every "/api/..." request is logged (method, path, query, headers that matter, body, status) before
//   faults apply; control requests are not logged.
// - A fault applies to the requests it matches, after skipping `after` of them, `times` times; with
//   "every": N only each Nth of them. "drop" does the work and then drops the connection; "hang"
//   waits its delay and drops before any work.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sandbox_store.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace kv::sandbox {

// The bytes of a base64 text (line breaks and padding skipped), as clients send files in JSON.
std::string Base64Decode(const std::string& in);

// What a resource handler sees of a request.
struct Call {
  const httplib::Request& req;
  httplib::Response& res;
  std::string path;                            // lower case
  std::map<std::string, std::string> query;    // decoded query values (keys as sent)
  Json body;                                   // the body parsed as JSON, or null
  int64_t usuario = 0;                         // the token's user, 0 when unauthenticated
  std::string rest;                            // after the prefix of a prefix route, as sent
  std::string Param(const std::string& key, const std::string& fallback = "") const;
};

class SandboxServer {
 public:
  using Handler = std::function<void(Call&)>;

  SandboxServer(Store& store, int tokenTtlSeconds = 3600);
  ~SandboxServer();

  // Registers a resource; `path` like "/api/v1/Interno/Test" (any case).
  void Route(const std::string& method, const std::string& path, Handler handler, bool needsToken);
  // Registers a resource for every path below `prefix` ("/api/v1/Cliente/Cliente/" answers
  // "/api/v1/Cliente/Cliente/1500", with "1500" in Call::rest). Exact routes win.
  void RoutePrefix(const std::string& method, const std::string& prefix, Handler handler, bool needsToken);
  // Registers a test control below "/_control/" (any method; the body parsed as JSON in Call::body).
  void RouteControl(const std::string& path, Handler handler);
  // A paged download: rows of `table` for "empresa_idpk", changed since "ultima_alteracao" when sent,
  // paged by "registro_inicial"/"qtde_registros", with "total_registros" when asked ("S"). `filters`
  // maps further query keys to the columns they must equal.
  void AddConsultar(const std::string& path, const std::string& table,
                    std::map<std::string, std::string> filters = {});

  // Binds 127.0.0.1 (port 0: any free port) and returns the port; -1 on failure.
  int Bind(int port);
  // Serves until Stop.
  void Run();
  // True once Run listens (a caller on another thread waits for it before it may Stop).
  bool IsRunning() const;
  void Stop();

  // Answers with the envelope.
  static void Reply(httplib::Response& res, int status, const Json& body);
  static Json Envelope(const std::string& status, const std::string& mensagem);
  // Pages `rows` by the call's paging keys into an envelope.
  static Json Page(const Call& call, const std::vector<Json>& rows);

  Store& store() { return store_; }

 private:
  struct Fault {
    std::string path;    // lower case; "*" for every API path
    std::string method;  // upper case; empty for any
    std::string kind;    // "401", "hang", "drop", "delay", "nonjson", "longerror", "500", "status"
    int after = 0;
    int times = 1;       // -1: always
    int delayMs = 0;
    int every = 0;       // > 1: only each Nth matching request (counted after `after`)
    int seen = 0;
    int status = 0;
    std::string body;
  };
  struct Token {
    int64_t usuario;
    int64_t expires;
  };

  void Dispatch(const httplib::Request& req, httplib::Response& res);
  void Control(const httplib::Request& req, httplib::Response& res, const std::string& path);
  std::optional<Fault> TakeFault(const std::string& method, const std::string& path);
  bool WaitOrStop(int ms);
  void RegisterBuiltins();
  std::string NewToken(int64_t usuario);
  int64_t UserOfToken(const std::string& authorization);
  void Login(Call& call);

  Store& store_;
  std::unique_ptr<httplib::Server> svr_;
  std::map<std::string, std::pair<Handler, bool>> routes_;  // "METHOD path" (lower-case path)
  std::map<std::string, std::pair<Handler, bool>> prefixRoutes_;  // "METHOD prefix" (lower case)
  std::map<std::string, Handler> controlRoutes_;                  // lower-case path

  std::mutex m_;
  std::condition_variable stopCv_;
  bool stopping_ = false;
  std::vector<Fault> faults_;
  Json log_ = Json::array();
  int64_t logSeq_ = 0;
  std::map<std::string, Token> tokens_;
  int tokenTtl_;
};

// The server with the built-in resources and the given store, as the tool runs it.
std::unique_ptr<SandboxServer> MakeSandbox(Store& store, int tokenTtlSeconds);

}  // namespace kv::sandbox
