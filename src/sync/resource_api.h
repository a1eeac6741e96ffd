// The program's one HTTP client: one `TApi` per request, made with `TApi::New`, used once and dropped.
//
// The client does not read the server's JSON: it returns the status code and the body text and leaves
// the answer envelope, re-authentication and paging to its callers. It never retries.
//
// Invariants:
// - A request returns null when it could not get an answer (refused connection, unresolved host,
//   time-out, TLS failure, dropped connection); otherwise it returns the answer whatever its status.
//   Transport errors never escape as exceptions.
// - Success means a 2xx status; any other status fires `OnCommunicationError` (when assigned).
// - Without custom headers a request carries "Content-Type" and "Accept" "application/json" (and the
//   default authorization when set); with custom headers only those go out.
// - Requests to the maker's server (GET, DELETE and every POST) carry "software_origem=KorvessaLocal".
// - Bodies are sent as given and answers decoded as UTF-8; no compressed transfer is asked for.
// - Time-outs: connection 10 s; the send time-out bounds the silence while the request goes out and
//   the response time-out the silence while waiting for (and reading) the answer, so a large answer
//   that keeps coming is never cut.
// - The program's close, or a cancel of the calling thread's operation (core/transferencias.h), ends
//   a request in flight at once; it then reports no answer.
#pragma once

#include <functional>
#include <istream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace kv::sync {

// Status line and headers of one answer.
struct THttpResponse {
  int StatusCode = 0;
  std::string StatusText;
  std::vector<std::pair<std::string, std::string>> Headers;
  // First header of that name (case-insensitive), or empty.
  std::string Header(const std::string& name) const;
};

class IResponse {
 public:
  virtual ~IResponse() = default;
  virtual const THttpResponse& GetResponse() const = 0;
  // The body text; for `DownloadFile`, the path of the saved file.
  virtual const std::string& GetResponseData() const = 0;
  int StatusCode() const { return GetResponse().StatusCode; }
};
using IResponsePtr = std::shared_ptr<IResponse>;

enum class TSecureProtocol { SSL2, SSL3, TLS1, TLS11, TLS12, TLS13 };
using TSecureProtocols = std::set<TSecureProtocol>;

using TOnInternalError = std::function<void(const std::string& error)>;
using TOnCommunicationError = std::function<void(int statusCode, const std::string& statusText, const std::string& error)>;

class IApi {
 public:
  virtual ~IApi() = default;
  // Adds the header line pColumn=pValue when both are non-empty.
  virtual IApi& HeaderCustom(const std::string& pColumn, const std::string& pValue) = 0;
  virtual IResponsePtr Put(const std::string& pCurl, const nlohmann::ordered_json& pParam) = 0;
  virtual IResponsePtr Delete(const std::string& pCurl) = 0;
  // JSON body, written compactly with \u escapes; a null value sends an empty body.
  virtual IResponsePtr Post(const std::string& pCurl, const nlohmann::ordered_json& pParam) = 0;
  // The lines joined without any separator (line breaks removed).
  virtual IResponsePtr Post(const std::string& pCurl, const std::vector<std::string>& pParam) = 0;
  // The stream's bytes from its current position.
  virtual IResponsePtr Post(const std::string& pCurl, std::istream& pParam) = 0;
  // Multipart form with one part "files" holding the stream, named pFileName.
  virtual IResponsePtr Post(const std::string& pCurl, std::istream* pParam, const std::string& pFileName) = 0;
  // Multipart form with "main" = "true" and the file part "file"; null when the file is missing.
  virtual IResponsePtr PostFile(const std::string& pCurl, const std::string& pParamFilePath) = 0;
  virtual IResponsePtr Patch(const std::string& pCurl, std::istream& pParam) = 0;
  virtual IResponsePtr Patch(const std::string& pCurl, const nlohmann::ordered_json& pParam) = 0;
  // GET written straight into pSaveFile (its folder is created, an older file replaced).
  virtual IResponsePtr DownloadFile(const std::string& pCurl, const std::string& pSaveFile) = 0;
  virtual IResponsePtr Get(const std::string& pCurl) = 0;
  virtual IApi& SetSecureProtocols(const TSecureProtocols& value) = 0;

  virtual void SetOnInternalError(TOnInternalError handler) = 0;
  virtual void SetOnCommunicationError(TOnCommunicationError handler) = 0;
  virtual void SetTimeoutRequest(int ms) = 0;
  virtual void SetTimeoutResponse(int ms) = 0;
  virtual int TimeoutRequest() const = 0;
  virtual int TimeoutResponse() const = 0;
  virtual const std::vector<std::string>& Header() const = 0;
};
using IApiPtr = std::shared_ptr<IApi>;

class TApi {
 public:
  static IApiPtr New(const std::string& pAuthorization, int pRequestTimeOut, int pResponseTimeout);
  // HEAD to the configured probe address; true for a final status below 400.
  static bool HaveInternet();
  // The request's address after the origin parameter is added (GET, DELETE and POST forms).
  static std::string DecorateUrl(const std::string& url);
};

// Whether the calling thread's last request got no answer because the server's certificate (or the
// TLS handshake) was refused; lets the screens say so instead of "no internet".
bool UltimaFalhaFoiCertificadoRecusado();
// Forgets it (an online check answered without a request of this thread).
void EsquecerUltimaFalhaCertificado();

// Whether the calling thread's last request reached the server (the connection was made) and then got
// no answer: it timed out or the server dropped the connection. The device is online then.
bool UltimaFalhaFoiServidorSemResposta();

// A JSON value written the way the program sends it: compact, non-ASCII as \u escapes.
std::string JsonToSend(const nlohmann::ordered_json& value);

}  // namespace kv::sync
