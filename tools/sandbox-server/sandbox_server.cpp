#include "sandbox_server.h"
#include "update_repository.h"

#include "cadastros_routes.h"
#include "consultas_routes.h"
#include "transacoes_routes.h"
#include "cobrancas_routes.h"

#include <httplib.h>
#include <openssl/rand.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace kv::sandbox {

namespace {

// Works byte by byte and keeps the length. Dispatch relies on that when it measures a prefix on
// the lower-case path and cuts at the same offset in the path as sent. The lambda takes unsigned
// char because std::tolower is undefined for negative values, which bytes above 127 can be where
// char is signed.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

std::string Upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
  return s;
}

// The whole text must be a number: "12" gives 12, while "12abc" stops after two characters and
// gives the fallback. Empty and out-of-range text makes std::stoll throw and ends in the fallback
// too, so callers never see an exception from a bad query value.
int64_t ToInt(const std::string& s, int64_t fallback = 0) {
  try {
    size_t used = 0;
    int64_t v = std::stoll(s, &used);
    return used == s.size() ? v : fallback;
  } catch (...) {
    return fallback;
  }
}

// Turns "a%2Fb+c" into "a/b c". A percent sign without two hex digits after it is copied
// unchanged, so "100%" stays "100%".
std::string PercentDecode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
               std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The query string of a request target, decoded; only the query counts, never a form body.
std::map<std::string, std::string> ParseQuery(const std::string& target) {
  std::map<std::string, std::string> out;
  auto q = target.find('?');
  if (q == std::string::npos) return out;
  std::string rest = target.substr(q + 1);
  size_t pos = 0;
  // The bound includes rest.size() so that a trailing "&" leads to one last, empty pair, which is
  // skipped before the loop breaks.
  while (pos <= rest.size()) {
    size_t amp = rest.find('&', pos);
    std::string pair = rest.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
    if (!pair.empty()) {
      auto eq = pair.find('=');
      // Splitting comes before decoding, so an encoded "&" or "=" stays inside its value. A key
      // without "=" gets an empty value, and when a key is repeated the last value wins.
      out[PercentDecode(pair.substr(0, eq))] = eq == std::string::npos ? "" : PercentDecode(pair.substr(eq + 1));
    }
    if (amp == std::string::npos) break;
    pos = amp + 1;
  }
  return out;
}

// Used both for a real token refusal and for the "401" fault, so a client sees the same answer in
// either case.
const char* kUnauthorized = "Token de acesso inválido ou expirado.";

}  // namespace

std::string Base64Decode(const std::string& in) {
  static const std::string chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // bits is the number of collected bits beyond a full byte, starting at -8 for none. For "TWFu"
  // it goes to -2, then 4 (first byte out, back to -4), then 2 (second byte, -6), then 0 (third
  // byte, -8): four characters make three bytes.
  int val = 0, bits = -8;
  for (unsigned char c : in) {
    auto p = chars.find(static_cast<char>(c));
    if (p == std::string::npos) continue;  // line breaks and padding
    val = (val << 6) + static_cast<int>(p);
    bits += 6;
    if (bits >= 0) {
      out += static_cast<char>((val >> bits) & 0xFF);
      bits -= 8;
    }
  }
  return out;
}

// Compares keys without regard to case by walking the map, since the keys are stored as sent. A
// key that is present with an empty value returns that empty text, not the fallback.
std::string Call::Param(const std::string& key, const std::string& fallback) const {
  for (const auto& [k, v] : query)
    if (Lower(k) == Lower(key)) return v;
  return fallback;
}

SandboxServer::SandboxServer(Store& store, int tokenTtlSeconds)
    : store_(store), svr_(std::make_unique<httplib::Server>()), tokenTtl_(tokenTtlSeconds) {
  // A "hang" or "delay" fault blocks its worker thread for the whole wait, so the pool has to be
  // large enough for other requests to be served meanwhile. httplib takes ownership of the
  // returned pool.
  svr_->new_task_queue = [] { return new httplib::ThreadPool(48); };
  // One request per connection: an idle client cannot keep a worker occupied between requests.
  svr_->set_keep_alive_max_count(1);
  svr_->set_payload_max_length(256 * 1024 * 1024);
  // The handler captures this, so the object must stay at its address for as long as the server
  // runs. httplib sends HEAD requests to the Get handlers, which is how they reach Dispatch.
  auto handler = [this](const httplib::Request& req, httplib::Response& res) { Dispatch(req, res); };
  svr_->Get(".*", handler);
  svr_->Post(".*", handler);
  svr_->Put(".*", handler);
  svr_->Patch(".*", handler);
  svr_->Delete(".*", handler);
  RegisterBuiltins();
}

// Stop releases waiting handlers, but it does not join a thread that is inside Run. The caller
// must let Run return before destroying the object.
SandboxServer::~SandboxServer() { Stop(); }

void SandboxServer::Route(const std::string& method, const std::string& path, Handler handler, bool needsToken) {
  // The key joins method and path, for example "GET /api/v1/interno/test", in the same form that
  // Dispatch builds for its lookup. Registering the same key again replaces the earlier handler.
  routes_[Upper(method) + " " + Lower(path)] = {std::move(handler), needsToken};
}

void SandboxServer::RoutePrefix(const std::string& method, const std::string& prefix, Handler handler,
                                bool needsToken) {
  prefixRoutes_[Upper(method) + " " + Lower(prefix)] = {std::move(handler), needsToken};
}

void SandboxServer::RouteControl(const std::string& path, Handler handler) {
  controlRoutes_[Lower(path)] = std::move(handler);
}

int SandboxServer::Bind(int port) {
  if (port == 0) return svr_->bind_to_any_port("127.0.0.1");
  return svr_->bind_to_port("127.0.0.1", port) ? port : -1;
}

void SandboxServer::Run() { svr_->listen_after_bind(); }

bool SandboxServer::IsRunning() const { return svr_->is_running(); }

void SandboxServer::Stop() {
  {
    // The flag is set under the mutex so that a thread in WaitOrStop cannot check it, miss the
    // change and then sleep through the notification.
    std::lock_guard lock(m_);
    stopping_ = true;
  }
  stopCv_.notify_all();
  svr_->stop();
}

// Returns true when the full time passed and false when Stop ended the wait. The mutex is released
// while waiting, so other requests go on. The stop flag is never cleared, so after Stop each call
// returns at once.
bool SandboxServer::WaitOrStop(int ms) {
  std::unique_lock lock(m_);
  return !stopCv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_; });
}

void SandboxServer::Reply(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  // The replace handler swaps invalid UTF-8 for a replacement character. With the default handler
  // dump would throw, for instance when an error message echoes odd bytes from the request path.
  res.set_content(body.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json; charset=utf-8");
}

Json SandboxServer::Envelope(const std::string& status, const std::string& mensagem) {
  return Json{{"status", status}, {"mensagem", mensagem}};
}

// With 10 rows, registro_inicial=4 and qtde_registros=3 the page holds rows 4, 5 and 6, counted
// from zero. A missing or unreadable count becomes -1 and means all remaining rows, while 0 gives
// an empty page. A start past the end is still a success with no rows, and total_registros counts
// all rows, not the page.
Json SandboxServer::Page(const Call& call, const std::vector<Json>& rows) {
  int64_t first = std::max<int64_t>(0, ToInt(call.Param("registro_inicial", "0")));
  int64_t count = ToInt(call.Param("qtde_registros", ""), -1);
  Json page = Json::array();
  for (int64_t i = first; i < static_cast<int64_t>(rows.size()) && (count < 0 || i < first + count); ++i)
    page.push_back(rows[static_cast<size_t>(i)]);
  Json out = Envelope("sucesso", "");
  out["registros"] = std::move(page);
  if (Upper(call.Param("total_registros")) == "S") out["total_registros"] = rows.size();
  return out;
}

// Encodes 24 random bytes as 48 hex digits, high half of each byte first, and files the token
// under its user. The mutex is released on return, so Login can lock it again to read the expiry.
std::string SandboxServer::NewToken(int64_t usuario) {
  unsigned char raw[24];
  RAND_bytes(raw, sizeof raw);
  static const char* hex = "0123456789abcdef";
  std::string t;
  for (unsigned char c : raw) {
    t += hex[c >> 4];
    t += hex[c & 15];
  }
  std::lock_guard lock(m_);
  // The expiry is fixed here, so a later change of tokenTtl_ affects only tokens issued after it.
  tokens_[t] = Token{usuario, NowSeconds() + tokenTtl_};
  return t;
}

// Returns 0 for a missing scheme, an unknown token or an expired one, and Dispatch turns that 0
// into a 401. The word "bearer" matches in any case, but the token itself must match exactly.
int64_t SandboxServer::UserOfToken(const std::string& authorization) {
  const std::string prefix = "bearer ";
  if (Lower(authorization.substr(0, prefix.size())) != prefix) return 0;
  std::string token = authorization.substr(prefix.size());
  std::lock_guard lock(m_);
  auto it = tokens_.find(token);
  // A token is already refused in the second equal to its expiry. Expired entries stay in the map
  // until a reset.
  if (it == tokens_.end() || it->second.expires <= NowSeconds()) return 0;
  return it->second.usuario;
}

// Rules are tried in the order they were added, and at most one applies to a request. The method
// is compared as received, so a rule for GET does not catch a HEAD request.
std::optional<SandboxServer::Fault> SandboxServer::TakeFault(const std::string& method, const std::string& path) {
  std::lock_guard lock(m_);
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if (it->path != "*" && it->path != path) continue;
    if (!it->method.empty() && it->method != method) continue;
    // A request used up by this countdown ends the search, so rules further down neither apply to
    // it nor count it.
    if (it->after > 0) {
      --it->after;
      return std::nullopt;
    }
    // "every": only each Nth matching request.
    if (it->every > 1 && ++it->seen % it->every != 0) continue;
    // Copied before the erase, which would leave the iterator invalid. A rule with times of 0 or
    // below is never used up and stays until the faults are cleared.
    Fault f = *it;
    if (it->times > 0 && --it->times == 0) faults_.erase(it);
    return f;
  }
  return std::nullopt;
}

void SandboxServer::Dispatch(const httplib::Request& req, httplib::Response& res) {
  std::string path = Lower(req.path);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // Control commands, stored files and the web page are answered before the logging and fault
  // steps, so a "*" fault cannot block the commands that would remove it.
  if (path.rfind("/_control", 0) == 0) return Control(req, res, path);
  if (path.rfind("/arquivos/", 0) == 0) {
    // Files stored for download addresses: /arquivos/<bucket>/<name>, names as stored.
    std::string rest = req.path.substr(std::string("/arquivos/").size());
    auto slash = rest.find('/');
    auto data = slash == std::string::npos ? std::nullopt : store_.GetFile(rest.substr(0, slash), rest.substr(slash + 1));
    if (!data) return Reply(res, 404, Envelope("erro", "Arquivo não encontrado."));
    res.status = 200;
    res.set_content(*data, "application/octet-stream");
    return;
  }

  if (path == "/web" || path.rfind("/web/", 0) == 0) {
    // The web back office of the demo: a page that says so (the sign-in query is not echoed).
    res.status = 200;
    res.set_content("<!DOCTYPE html><html lang=\"pt-BR\"><head><meta charset=\"utf-8\"><title>KorvessaWeb "
                    "(demonstração)</title></head><body><h1>KorvessaWeb (demonstração)</h1><p>A retaguarda web não "
                    "faz parte do servidor de demonstração.</p></body></html>",
                    "text/html; charset=utf-8");
    return;
  }

  Call call{req, res, path, {}, Json(), 0, {}};
  call.query = ParseQuery(req.target);
  if (!req.files.empty()) {
    Json parts = Json::object();
    // Only the name, type and size of each part are kept, so handlers and the log do not see the
    // uploaded content. Of several parts with the same name the last remains.
    for (const auto& [name, file] : req.files)
      parts[name] = {{"filename", file.filename}, {"content_type", file.content_type}, {"size", file.content.size()}};
    call.body = Json{{"multipart", parts}};
  } else if (!req.body.empty()) {
    call.body = Json::parse(req.body, nullptr, false);
    // Text that is not JSON becomes null rather than an error, so each handler decides with checks
    // such as is_object whether it can go on.
    if (call.body.is_discarded()) call.body = Json();
  }

  size_t logIndex;
  {
    std::lock_guard lock(m_);
    auto q = req.target.find('?');
    // The entry is written before the answer exists, so its status starts at 0 and is filled in
    // later. The seq counter carries on after the log is cleared, so numbers are not reused.
    Json entry = {{"seq", ++logSeq_},
                  {"method", req.method},
                  {"path", req.path},
                  {"query", q == std::string::npos ? "" : req.target.substr(q + 1)},
                  {"params", Json::object()},
                  {"authorization", req.get_header_value("Authorization")},
                  {"content_type", req.get_header_value("Content-Type")},
                  {"accept", req.get_header_value("Accept")},
                  {"header_names", Json::array()},
                  {"body", req.files.empty() ? req.body : call.body.dump()},
                  {"status", 0}};
    for (const auto& [k, v] : call.query) entry["params"][k] = v;
    for (const auto& [k, v] : req.headers) entry["header_names"].push_back(k);
    log_.push_back(std::move(entry));
    logIndex = log_.size() - 1;
  }
  // Looks the entry up by index under the lock, because other requests may append to the log
  // meanwhile. The bounds check covers a log that was cleared while this request was still
  // running.
  auto setLoggedStatus = [&](int status, const std::string& note = "") {
    std::lock_guard lock(m_);
    if (logIndex < log_.size()) {
      log_[logIndex]["status"] = status;
      if (!note.empty()) log_[logIndex]["fault"] = note;
    }
  };

  // Taken after logging, so a request answered by a fault still shows in the log. The kinds that
  // return below never reach a route handler, so they change no stored data.
  std::optional<Fault> fault = TakeFault(req.method, path);
  bool dropAfter = false;
  if (fault) {
    const std::string& k = fault->kind;
    if (k == "401") {
      Reply(res, 401, Envelope("erro", kUnauthorized));
      return setLoggedStatus(401, k);
    }
    if (k == "500") {
      Reply(res, 500, Envelope("erro", "Erro interno do servidor."));
      return setLoggedStatus(500, k);
    }
    if (k == "nonjson") {
      res.status = 200;
      res.set_content("<html><body><h1>502 Bad Gateway</h1></body></html>", "text/html");
      return setLoggedStatus(200, k);
    }
    if (k == "longerror") {
      Json e = Envelope("erro", std::string(9000, 'x'));
      e["mensagem"] = "Falha ao processar a requisição: " + std::string(9000 - 34, 'x');
      Reply(res, 400, e);
      return setLoggedStatus(400, k);
    }
    if (k == "status") {
      res.status = fault->status;
      if (!fault->body.empty()) res.set_content(fault->body, "application/json; charset=utf-8");
      return setLoggedStatus(fault->status, k);
    }
    // A delay only postpones: the request then goes through normal routing and gets its real
    // answer.
    if (k == "delay") WaitOrStop(fault->delayMs);
    if (k == "hang") {
      // Without a delay the wait lasts 600000 ms, ten minutes, unless Stop ends it sooner.
      WaitOrStop(fault->delayMs > 0 ? fault->delayMs : 600000);
      dropAfter = true;
      setLoggedStatus(0, k);
    }
    if (k == "drop") dropAfter = true;
  }

  // Lets a "drop" through to do its work but keeps a "hang" out. dropAfter is true only when a
  // fault was taken, so reading fault->kind here is valid.
  if (!dropAfter || fault->kind == "drop") {
    // HEAD is answered by the GET resource.
    const std::string method = req.method == "HEAD" ? std::string("GET") : Upper(req.method);
    auto it = routes_.find(method + " " + path);
    if (it == routes_.end()) {
      // The longest prefix route that the path extends.
      size_t best = 0;
      // Runs only when no exact route matched. Of the prefixes for the same method the longest
      // wins, so a more specific one beats a general one whatever the registration order.
      for (auto p = prefixRoutes_.begin(); p != prefixRoutes_.end(); ++p) {
        const std::string& k = p->first;
        if (k.compare(0, method.size() + 1, method + " ") != 0) continue;
        const std::string prefix = k.substr(method.size() + 1);
        // The path must be strictly longer than the prefix, so a request for the prefix alone does
        // not match and call.rest always has something behind the prefix to take.
        if (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 && prefix.size() > best) {
          best = prefix.size();
          it = p;
          call.rest = PercentDecode(req.path.substr(prefix.size()));
        }
      }
      if (best == 0) it = routes_.end();
    }
    if (it == routes_.end()) {
      Reply(res, 404, Envelope("erro", "Recurso não encontrado: " + req.path));
    } else {
      // For a route without the token requirement the header is not looked at, and usuario stays 0
      // even when the client sent a valid token.
      if (it->second.second) call.usuario = UserOfToken(req.get_header_value("Authorization"));
      if (it->second.second && call.usuario == 0) {
        Reply(res, 401, Envelope("erro", kUnauthorized));
      } else {
        // Handlers may let exceptions escape, such as those the JSON library throws for a field of
        // the wrong type. They become a 500 in the envelope, and the status is still logged.
        try {
          it->second.first(call);
        } catch (const std::exception& e) {
          Reply(res, 500, Envelope("erro", std::string("Erro interno do servidor: ") + e.what()));
        }
      }
    }
    // For a "drop" this records the status the handler produced, which the client never gets to
    // see.
    setLoggedStatus(res.status, fault ? fault->kind : "");
  }

  if (dropAfter) {
    // The work is done (or never started); the connection closes before a complete answer.
    res.status = 200;
    // The answer already built is removed first. The provider then announces 1024 bytes and fails
    // without sending one, which makes httplib give up on the response and close the connection.
    res.body.clear();
    res.headers.clear();
    res.set_content_provider(
        1024, "application/json", [](size_t, size_t, httplib::DataSink&) { return false; }, nullptr);
  }
}

void SandboxServer::Control(const httplib::Request& req, httplib::Response& res, const std::string& path) {
  Json body = req.body.empty() ? Json() : Json::parse(req.body, nullptr, false);
  // An empty body is allowed and arrives as null. Malformed JSON is refused here for all commands,
  // including those added with RouteControl.
  if (body.is_discarded()) return Reply(res, 400, Envelope("erro", "JSON inválido"));
  const std::string& m = req.method;
  auto ok = [&](Json extra = Json::object()) {
    Json e = Envelope("sucesso", "");
    for (auto& [k, v] : extra.items()) e[k] = v;
    Reply(res, 200, e);
  };
  // Looked up before the built-in commands, so a registered control with the same path takes
  // precedence. No token is checked, and usuario is 0.
  if (auto it = controlRoutes_.find(path); it != controlRoutes_.end()) {
    Call call{req, res, path, ParseQuery(req.target), body, 0, ""};
    return it->second(call);
  }
  auto stampOf = [](const Json& j) -> std::optional<int64_t> {
    if (j.is_object() && j.contains("_alteracao") && j["_alteracao"].is_string())
      return ParseQueryDate(j["_alteracao"].get<std::string>());
    return std::nullopt;
  };

  if (path == "/_control/faults") {
    if (m == "DELETE") {
      std::lock_guard lock(m_);
      faults_.clear();
      return ok();
    }
    // A single rule may be sent without an array. New rules go behind the existing ones, which
    // keep precedence in TakeFault.
    Json list = body.is_array() ? body : Json::array({body});
    std::lock_guard lock(m_);
    for (const Json& f : list) {
      Fault fault;
      fault.path = Lower(f.value("path", "*"));
      while (fault.path.size() > 1 && fault.path.back() == '/') fault.path.pop_back();
      fault.method = Upper(f.value("method", ""));
      fault.kind = f.value("kind", "");
      fault.after = f.value("after", 0);
      fault.times = f.value("times", 1);
      fault.delayMs = f.value("delay_ms", 0);
      fault.every = f.value("every", 0);
      fault.status = f.value("status", 0);
      // A JSON string is used as the raw answer text, which allows bodies that are not valid JSON.
      // Any other value is sent in serialised form.
      fault.body = f.contains("body") ? (f["body"].is_string() ? f["body"].get<std::string>() : f["body"].dump()) : "";
      faults_.push_back(fault);
    }
    return ok();
  }
  if (path == "/_control/log") {
    std::lock_guard lock(m_);
    if (m == "DELETE") {
      log_ = Json::array();
      return ok();
    }
    return Reply(res, 200, log_);
  }
  if (path == "/_control/reset") {
    // {"amostra": "minima"} keeps only the company and its two login users.
    store_.ResetToSample(body.is_object() && body.value("amostra", "") == "minima");
    std::lock_guard lock(m_);
    // Clearing the tokens forces clients to log in again. The token lifetime and the log's seq
    // counter keep their values.
    faults_.clear();
    log_ = Json::array();
    tokens_.clear();
    return ok();
  }
  if (path == "/_control/token_ttl") {
    std::lock_guard lock(m_);
    tokenTtl_ = body.value("seconds", tokenTtl_);
    return ok();
  }
  // {"segundos": N}: the server's clock N seconds off the machine's (a device whose clock runs ahead).
  if (path == "/_control/relogio") {
    SetClockOffset(body.value("segundos", int64_t{0}));
    return ok();
  }
  if (path == "/_control/tokens/expire") {
    std::lock_guard lock(m_);
    // The tokens stay known but fail the expiry check in UserOfToken, so clients meet the same 401
    // as after a natural expiry.
    for (auto& [t, tok] : tokens_) tok.expires = 0;
    return ok();
  }
  if (path == "/_control/erros") return Reply(res, 200, Json(store_.Errors()));
  if (path == "/_control/exclusoes" && m == "POST") {
    Json list = body.is_array() ? body : Json::array({body});
    std::vector<std::pair<Json, std::optional<int64_t>>> dels;
    for (Json d : list) {
      auto stamp = stampOf(d);
      // The stamp is an instruction to this command, so it is removed before the document is
      // stored. The loop works on a copy for that reason.
      d.erase("_alteracao");
      dels.emplace_back(std::move(d), stamp);
    }
    store_.AddDeletions(dels);
    return ok();
  }
  if (path == "/_control/alteracoes" && m == "POST") {
    // {"tabelas": [names], "empresa_idpk": 1}
    int64_t empresa = body.value("empresa_idpk", int64_t{0});
    std::vector<std::string> tabelas;
    for (const Json& t : body.value("tabelas", Json::array())) tabelas.push_back(t.get<std::string>());
    store_.AddChanges(tabelas, empresa, stampOf(body));
    return ok();
  }
  const std::string rowsPrefix = "/_control/rows/";
  if (path.rfind(rowsPrefix, 0) == 0) {
    // The name comes from the lower-case path, so tables are addressed in lower case here.
    std::string table = path.substr(rowsPrefix.size());
    if (m == "GET") return Reply(res, 200, Json(store_.Rows(table)));
    if (m == "DELETE") {
      auto q = ParseQuery(req.target);
      // Without a key the whole table is emptied, recording no deletions.
      if (!q.count("chave")) store_.ClearTable(table);
      else store_.DeleteRow(table, q["chave"], ToInt(q["empresa_idpk"]));
      return ok();
    }
    Json list = body.is_array() ? body : body.value("rows", Json::array());
    // Rows are grouped because PutRows takes one stamp per call. Groups are stored with the
    // unstamped rows first and then by ascending stamp, so the order sent holds only within a
    // group.
    std::map<std::optional<int64_t>, std::vector<Json>> byStamp;
    for (Json r : list) {
      auto stamp = stampOf(r);
      r.erase("_alteracao");
      byStamp[stamp].push_back(std::move(r));
    }
    for (auto& [stamp, rows] : byStamp) store_.PutRows(table, rows, stamp);
    return ok({{"quantidade", list.size()}});
  }
  Reply(res, 404, Envelope("erro", "Comando de controle desconhecido: " + path));
}

void SandboxServer::AddConsultar(const std::string& path, const std::string& table,
                                 std::map<std::string, std::string> filters) {
  // The table and filters are captured by value because the handler outlives this call.
  Route("GET", path, [this, table, filters](Call& call) {
    int64_t empresa = ToInt(call.Param("empresa_idpk"));
    std::optional<int64_t> since;
    std::string mark = call.Param("ultima_alteracao");
    if (!mark.empty()) {
      since = ParseQueryDate(mark);
      if (!since) return Reply(call.res, 400, Envelope("erro", "Data de última alteração inválida: " + mark));
    }
    std::map<std::string, std::string> equals;
    for (const auto& [param, column] : filters) {
      std::string v = call.Param(param);
      // A filter that is missing or empty is left out, so an empty value means no restriction
      // rather than a search for empty columns.
      if (!v.empty()) equals[column] = v;
    }
    Reply(call.res, 200, Page(call, store_.Query(table, empresa, since, equals)));
  }, true);
}

void SandboxServer::Login(Call& call) {
  const Json& b = call.body;
  if (!b.is_object()) return Reply(call.res, 400, Envelope("erro", "Requisição de login inválida."));
  std::string email = b.value("email", "");
  std::string senha = b.value("senha", "");
  auto user = store_.FindUserByEmail(email);
  // The order matters: user is tested before it is dereferenced. Refusing an empty password also
  // keeps out a user row without usu_senha, whose default would otherwise equal it. All cases
  // share one answer, so a client cannot tell an unknown email from a wrong password.
  if (email.empty() || senha.empty() || !user || user->value("usu_senha", "") != senha)
    return Reply(call.res, 401, Envelope("erro", "Usuário ou senha inválidos."));
  int64_t usuario = user->value("usu_idpk", int64_t{0});
  int64_t device = store_.RegisterDevice(b.value("dispositivo", Json::object()), usuario);
  std::string token = NewToken(usuario);
  int64_t expires;
  {
    std::lock_guard lock(m_);
    expires = tokens_[token].expires;
  }
  Json links = Json::array();
  // Each link is copied and extended for the answer, so the stored row is unchanged. empresa is an
  // array with one entry, or none when the company row is not found, and the activity and slug
  // rows are added only where they exist.
  for (const Json& link : store_.LinksOfUser(usuario)) {
    Json l = link;
    l["usuario"] = *user;
    Json empresas = Json::array();
    if (auto emp = store_.FindRow("empresa", std::to_string(link.value("use_empresa_idpk", int64_t{0})))) {
      Json e = *emp;
      if (auto era = store_.FindRow("empresa_ramo_atividade", std::to_string(e.value("emp_ramoatividade_idpk", int64_t{0}))))
        e["empresa_ramo_atividade"] = *era;
      if (auto slug = store_.FindRow("empresa_slug", std::to_string(e.value("emp_idpk", int64_t{0}))))
        e["empresa_slug"] = *slug;
      empresas.push_back(std::move(e));
    }
    l["empresa"] = std::move(empresas);
    l["dispositivo"] = {{"dis_idpk", device}};
    links.push_back(std::move(l));
  }
  Json out = Envelope("sucesso", "Login efetuado com sucesso.");
  out["token"] = token;
  out["token_exp"] = FormatAnswerDate(expires);
  out["usu_idpk"] = usuario;
  out["usu_nome"] = user->value("usu_nome", "");
  out["usu_email"] = user->value("usu_email", "");
  out["usuario_empresa"] = std::move(links);
  Reply(call.res, 200, out);
}

void SandboxServer::RegisterBuiltins() {
  Route("POST", "/api/v1/Login/Logar", [this](Call& c) { Login(c); }, false);
  Route("GET", "/api/v1/Interno/Test", [](Call& c) { Reply(c.res, 200, Json{{"situacao", "online"}}); }, false);
  Route("GET", "/api/v1/Interno/ServidorDados", [](Call& c) {
    Json out = Envelope("sucesso", "");
    out["data_hora"] = FormatAnswerDate(NowSeconds());
    out["versao"] = "1.0.0";
    Reply(c.res, 200, out);
  }, false);
  Route("POST", "/api/v1/Interno/ArquivoGerarUrl", [this](Call& c) {
    const Json& b = c.body;
    std::string name = b.is_object() ? b.value("file_name", "") : "";
    std::string bucket = b.is_object() ? b.value("aws_bucket", "") : "";
    // Slashes are refused because the download address is split at its first one: a slash in the
    // bucket would move the boundary and the file would not be found again.
    if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos ||
        bucket.find('/') != std::string::npos || bucket.find("..") != std::string::npos || !b.contains("file_base64"))
      return Reply(c.res, 400, Envelope("erro", "Arquivo inválido."));
    if (bucket.empty()) bucket = "temporario";
    store_.PutFile(bucket, name, Base64Decode(b.value("file_base64", "")));
    // Built from the Host header, so the address uses the same host and port by which the client
    // reached the server.
    std::string host = c.req.get_header_value("Host");
    Json out = Envelope("sucesso", "Arquivo armazenado.");
    out["url"] = "http://" + host + "/arquivos/" + bucket + "/" + name;
    Reply(c.res, 200, out);
  }, false);
  Route("POST", "/api/v1/Interno/Erro", [this](Call& c) {
    if (!c.body.is_object()) return Reply(c.res, 400, Envelope("erro", "Documento de erro inválido."));
    Json doc = c.body;
    store_.AddError(doc);
    Reply(c.res, 200, Envelope("sucesso", "Erro registrado."));
  }, false);
  Route("GET", "/api/v1/UltimaAlteracao/Consultar", [this](Call& c) {
    int64_t empresa = ToInt(c.Param("empresa_idpk"));
    bool linked = false;
    for (const Json& l : store_.LinksOfUser(c.usuario))
      if (l.value("use_empresa_idpk", int64_t{-1}) == empresa && l.value("use_status", "A") == "A") linked = true;
    if (!linked) {
      Json e = Envelope("erro", "Usuário sem permissão de acesso à empresa.");
      e["tag"] = "PERMISSAO_ACESSO_EMPRESA";
      return Reply(c.res, 403, e);
    }
    std::optional<int64_t> since;
    if (std::string mark = c.Param("ultima_alteracao"); !mark.empty()) since = ParseQueryDate(mark);
    std::vector<Json> rows;
    // Each table name is wrapped as a row so that Page can treat the list like any other download.
    for (const auto& t : store_.ChangedTables(empresa, since)) rows.push_back(Json{{"ula_tabela", t}});
    Reply(c.res, 200, Page(c, rows));
  }, true);
  Route("GET", "/api/v1/Exclusao/Consultar", [this](Call& c) {
    std::optional<int64_t> since;
    if (std::string mark = c.Param("ultima_alteracao"); !mark.empty()) since = ParseQueryDate(mark);
    Reply(c.res, 200, Page(c, store_.Deletions(ToInt(c.Param("empresa_idpk")), since, c.Param("tabela"))));
  }, true);
  AddConsultar("/api/v1/ProdutoCategoria/Consultar", "produto_categoria");
}

std::unique_ptr<SandboxServer> MakeSandbox(Store& store, int tokenTtlSeconds) {
  // The server keeps a reference to the store, so the store must outlive it. All routes are in
  // place on return, and the caller goes on with Bind and then Run.
  auto server = std::make_unique<SandboxServer>(store, tokenTtlSeconds);
  RegisterCadastros(*server);
  RegisterConsultas(*server);
  RegisterTransacoes(*server);
  RegisterCobrancas(*server);
  RegisterUpdateRepository(*server, store);
  return server;
}

}  // namespace kv::sandbox
