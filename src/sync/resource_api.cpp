/*
 * Sends HTTP requests through libcurl and hands back the status, headers and body, or null when no
 * answer came. Each verb of TApiImpl picks the address form, a Body and the text for failure
 * reports, then goes through Send, which sets up a new handle, performs it and calls the error
 * handlers. Headers, time-outs and protocols have to be set before the verb is called, since Send
 * reads them at that moment. The cause of a failure stays in thread-local flags, so it must be
 * asked for on the thread that made the request and before its next one.
 */
#include "sync/resource_api.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "core/resource_json.h"
#include "core/transferencias.h"
#include "sync/api_config.h"

namespace fs = std::filesystem;

namespace kv::sync {

namespace {

constexpr int kConnectTimeoutMs = 10000;
constexpr const char* kOrigin = "software_origem=KorvessaLocal";

// curl_global_init must run once, before the first handle; call_once holds back other threads
// until it is done. Send and HaveInternet both start here.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// MIME type by file extension, for multipart parts.
std::string MimeByExtension(const std::string& fileName) {
  static const std::map<std::string, std::string> types = {
      {".json", "application/json"}, {".xml", "application/xml"},   {".txt", "text/plain"},
      {".pdf", "application/pdf"},   {".zip", "application/zip"},   {".png", "image/png"},
      {".jpg", "image/jpeg"},        {".jpeg", "image/jpeg"},       {".gif", "image/gif"},
      {".bmp", "image/bmp"},         {".svg", "image/svg+xml"},     {".html", "text/html"},
      {".csv", "text/csv"},          {".fdb", "application/octet-stream"},
      {".pfx", "application/x-pkcs12"}, {".p12", "application/x-pkcs12"}};
  // The extension keeps its dot and is lowered before the lookup: "NOTA.XML" gives ".xml" and so
  // application/xml. A name without an extension finds nothing and goes as
  // application/octet-stream.
  auto it = types.find(Lower(fs::path(fileName).extension().string()));
  return it == types.end() ? "application/octet-stream" : it->second;
}

class TResponse : public IResponse {
 public:
  TResponse(THttpResponse r, std::string data) : FResponse(std::move(r)), FResponseData(std::move(data)) {}
  const THttpResponse& GetResponse() const override { return FResponse; }
  const std::string& GetResponseData() const override { return FResponseData; }

 private:
  THttpResponse FResponse;
  std::string FResponseData;
};

// Per thread, so that requests running in parallel do not overwrite each other's cause. Send
// clears both just before the transfer; HaveInternet leaves them as they are.
thread_local bool t_certificadoRecusado = false;
thread_local bool t_servidorSemResposta = false;

size_t OnWriteString(char* data, size_t size, size_t n, void* user) {
  static_cast<std::string*>(user)->append(data, size * n);
  return size * n;
}

size_t OnWriteFile(char* data, size_t size, size_t n, void* user) {
  auto* out = static_cast<std::ofstream*>(user);
  out->write(data, static_cast<std::streamsize>(size * n));
  // A count other than the one received makes libcurl end the transfer with a write error, so a
  // disk failure the stream has noticed ends the request.
  return out->good() ? size * n : 0;
}

size_t OnHeader(char* data, size_t size, size_t n, void* user) {
  auto* r = static_cast<THttpResponse*>(user);
  std::string line(data, size * n);
  line = Trim(line);
  if (line.rfind("HTTP/", 0) == 0) {
    // A new status line (after a 100 Continue or a redirect) starts a new answer.
    r->Headers.clear();
    std::istringstream in(line);
    std::string proto;
    in >> proto >> r->StatusCode;
    std::getline(in, r->StatusText);
    r->StatusText = Trim(r->StatusText);
  } else if (auto colon = line.find(':'); colon != std::string::npos) {
    // The split is at the first colon, so a value with colons of its own, such as a Location
    // address, stays whole. Repeated names are kept as separate entries in arrival order.
    r->Headers.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
  }
  return size * n;
}

struct CurlFree {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

// One request's body.
struct Body {
  enum Kind { None, Bytes, Multipart } kind = None;
  std::string bytes;
  // multipart
  std::vector<std::pair<std::string, std::string>> fields;
  std::string fileField, fileName, fileData, filePath;
};

// Holds one request's settings. Custom headers pile up and are not cleared by a request, so a
// second call on the same object would send them again.
class TApiImpl : public IApi {
 public:
  TApiImpl(std::string auth, int req, int resp)
      : FAuthorization(std::move(auth)), FTimeoutRequest(req), FTimeoutResponse(resp) {}

  IApi& HeaderCustom(const std::string& pColumn, const std::string& pValue) override {
    // Stored as one line that Send cuts at the first '=': a value may hold '=' ("X-Filtro=a=b"
    // gives "a=b"), but a name may not.
    if (!pColumn.empty() && !pValue.empty()) FHeader.push_back(pColumn + "=" + pValue);
    return *this;
  }

  IResponsePtr Put(const std::string& url, const nlohmann::ordered_json& p) override {
    // The address goes out as given, without DecorateUrl, as in both Patch forms and DownloadFile.
    return Send("PUT", url, JsonBody(p), nullptr, url);
  }
  IResponsePtr Delete(const std::string& url) override {
    return Send("DELETE", TApi::DecorateUrl(url), Body{}, nullptr, TApi::DecorateUrl(url));
  }
  IResponsePtr Post(const std::string& url, const nlohmann::ordered_json& p) override {
    // Goes on through the stream form, so a bad status reports the answer's body here too.
    std::istringstream in(p.is_null() ? std::string() : JsonToSend(p));
    return Post(url, in);
  }
  IResponsePtr Post(const std::string& url, const std::vector<std::string>& lines) override {
    std::string all;
    // All lines are joined before the scan, so a CR LF pair split over two of them is dropped too:
    // "a\r" and "\nb" give "ab". A CR or LF standing alone is kept.
    for (const auto& l : lines) all += l;
    std::string joined;
    for (size_t i = 0; i < all.size(); ++i) {
      if (all[i] == '\r' && i + 1 < all.size() && all[i + 1] == '\n') {
        ++i;
        continue;
      }
      joined += all[i];
    }
    std::istringstream in(joined);
    return Post(url, in);
  }
  IResponsePtr Post(const std::string& url, std::istream& stream) override {
    Body b;
    b.kind = Body::Bytes;
    b.bytes.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    // Status failures of this form report the answer body rather than the address.
    return Send("POST", TApi::DecorateUrl(url), std::move(b), nullptr, std::string(), true);
  }
  IResponsePtr Post(const std::string& url, std::istream* stream, const std::string& fileName) override {
    if (!stream) return nullptr;
    Body b;
    b.kind = Body::Multipart;
    b.fileField = "files";
    b.fileName = fileName;
    b.fileData.assign(std::istreambuf_iterator<char>(*stream), std::istreambuf_iterator<char>());
    auto u = TApi::DecorateUrl(url);
    return Send("POST", u, std::move(b), nullptr, u);
  }
  IResponsePtr PostFile(const std::string& url, const std::string& path) override {
    std::error_code ec;
    if (path.empty() || !fs::is_regular_file(path, ec)) return nullptr;
    Body b;
    b.kind = Body::Multipart;
    b.fields.emplace_back("main", "true");
    b.fileField = "file";
    b.filePath = path;
    b.fileName = fs::path(path).filename().string();
    auto u = TApi::DecorateUrl(url);
    return Send("POST", u, std::move(b), nullptr, u);
  }
  IResponsePtr Patch(const std::string& url, std::istream& stream) override {
    Body b;
    b.kind = Body::Bytes;
    b.bytes.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    return Send("PATCH", url, std::move(b), nullptr, url);
  }
  IResponsePtr Patch(const std::string& url, const nlohmann::ordered_json& p) override {
    return Send("PATCH", url, JsonBody(p), nullptr, url);
  }
  // Send writes the body straight to disk, which is why the response carries the path instead. A
  // bad status still gives a response, and its body is what the file then holds, so callers must
  // look at StatusCode before using the file. The old file is removed before the request, so a
  // null result does not bring it back.
  IResponsePtr DownloadFile(const std::string& url, const std::string& saveFile) override {
    try {
      fs::path target(saveFile);
      if (target.has_parent_path()) fs::create_directories(target.parent_path());
      std::error_code ec;
      fs::remove(target, ec);
      std::ofstream out(target, std::ios::binary | std::ios::trunc);
      if (!out) throw std::runtime_error("Não foi possível criar o arquivo " + saveFile);
      auto r = Send("GET", url, Body{}, &out, url);
      out.close();
      if (!r) return nullptr;
      return std::make_shared<TResponse>(r->GetResponse(), saveFile);
    } catch (const std::exception& e) {
      if (FOnInternalError) FOnInternalError(e.what());
      return nullptr;
    }
  }
  IResponsePtr Get(const std::string& url) override {
    auto u = TApi::DecorateUrl(url);
    return Send("GET", u, Body{}, nullptr, u);
  }
  IApi& SetSecureProtocols(const TSecureProtocols& value) override {
    FSecureProtocols = value;
    return *this;
  }

  void SetOnInternalError(TOnInternalError h) override { FOnInternalError = std::move(h); }
  void SetOnCommunicationError(TOnCommunicationError h) override { FOnCommunicationError = std::move(h); }
  void SetTimeoutRequest(int ms) override { FTimeoutRequest = ms; }
  void SetTimeoutResponse(int ms) override { FTimeoutResponse = ms; }
  int TimeoutRequest() const override { return FTimeoutRequest; }
  int TimeoutResponse() const override { return FTimeoutResponse; }
  const std::vector<std::string>& Header() const override { return FHeader; }

 private:
  static Body JsonBody(const nlohmann::ordered_json& p) {
    Body b;
    b.kind = Body::Bytes;
    if (!p.is_null()) b.bytes = JsonToSend(p);
    return b;
  }

  // std::set keeps the enum's order, so begin is the lowest version and rbegin the highest.
  // Versions between them are allowed even when not listed: TLS11 with TLS13 lets TLS 1.2 through.
  // An empty set leaves libcurl's defaults.
  void ApplyProtocols(CURL* c) const {
    if (FSecureProtocols.empty()) return;
    // libcurl takes a range: the lowest allowed version and the highest.
    auto lo = *FSecureProtocols.begin();
    auto hi = *FSecureProtocols.rbegin();
    auto minOf = [](TSecureProtocol p) -> long {
      switch (p) {
        case TSecureProtocol::TLS11: return CURL_SSLVERSION_TLSv1_1;
        case TSecureProtocol::TLS12: return CURL_SSLVERSION_TLSv1_2;
        case TSecureProtocol::TLS13: return CURL_SSLVERSION_TLSv1_3;
        default: return CURL_SSLVERSION_TLSv1;
      }
    };
    auto maxOf = [](TSecureProtocol p) -> long {
      switch (p) {
        case TSecureProtocol::TLS13: return CURL_SSLVERSION_MAX_TLSv1_3;
        case TSecureProtocol::TLS12: return CURL_SSLVERSION_MAX_TLSv1_2;
        case TSecureProtocol::TLS11: return CURL_SSLVERSION_MAX_TLSv1_1;
        default: return CURL_SSLVERSION_MAX_TLSv1_0;
      }
    };
    // The maximum constants use the upper 16 bits, so both limits fit in one option value.
    curl_easy_setopt(c, CURLOPT_SSLVERSION, minOf(lo) | maxOf(hi));
  }

  // libcurl keeps pointers to the body bytes, errbuf, response, received and the header list
  // without copying them, so they must outlive curl_easy_perform. Failures before or during the
  // transfer are thrown and end in the catch below, which reports them and returns null.
  IResponsePtr Send(const char* method, const std::string& url, Body body, std::ofstream* file,
                    const std::string& endpointText, bool reportBody = false) {
    try {
      GlobalInit();
      std::unique_ptr<CURL, CurlFree> c(curl_easy_init());
      if (!c) throw std::runtime_error("Falha ao iniciar o cliente HTTP");
      CURL* h = c.get();
      char errbuf[CURL_ERROR_SIZE] = {0};
      curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
      curl_easy_setopt(h, CURLOPT_URL, url.c_str());
      curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
      curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(kConnectTimeoutMs));
      curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
      curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
      ApiEndpoints cfg = GetApiEndpoints();
      if (!cfg.caFile.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, cfg.caFile.c_str());
      ApplyProtocols(h);

      std::string received;
      THttpResponse response;
      curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
      curl_easy_setopt(h, CURLOPT_HEADERDATA, &response);
      if (file) {
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnWriteFile);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, file);
      } else {
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnWriteString);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &received);
      }

      // Needed again after a failure, to tell a time-out from other causes, so it lives as long as
      // the transfer.
      core::TVigiaTransferencia vigia;
      vigia.envioMs = FTimeoutRequest;
      vigia.silencioMs = FTimeoutResponse;
      vigia.Vigiar(h);

      std::string m = method;
      curl_mime* mime = nullptr;
      // The order of the tests matters: GET ignores the body, a multipart form is built whatever
      // the method, a DELETE without a body changes only the method word, and the rest goes as a
      // POST whose method word is replaced for PUT and PATCH.
      if (m == "GET") {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
      } else if (body.kind == Body::Multipart) {
        mime = curl_mime_init(h);
        for (const auto& [k, v] : body.fields) {
          curl_mimepart* part = curl_mime_addpart(mime);
          curl_mime_name(part, k.c_str());
          curl_mime_data(part, v.c_str(), v.size());
        }
        curl_mimepart* part = curl_mime_addpart(mime);
        curl_mime_name(part, body.fileField.c_str());
        if (!body.filePath.empty()) {
          // Read from disk while sending, unlike curl_mime_data, which copies; the file must stay
          // in place until the request ends.
          curl_mime_filedata(part, body.filePath.c_str());
        } else {
          curl_mime_data(part, body.fileData.data(), body.fileData.size());
        }
        curl_mime_filename(part, body.fileName.c_str());
        curl_mime_type(part, MimeByExtension(body.fileName).c_str());
        curl_easy_setopt(h, CURLOPT_MIMEPOST, mime);
        if (m != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method);
      } else if (m == "DELETE" && body.kind == Body::None) {
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method);
      } else {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.bytes.data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.bytes.size()));
        if (m != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method);
      }
      std::unique_ptr<curl_mime, decltype(&curl_mime_free)> mimeGuard(mime, curl_mime_free);

      // Headers: the JSON defaults, or only the custom lines.
      curl_slist* headers = nullptr;
      auto add = [&](const std::string& line) { headers = curl_slist_append(headers, line.c_str()); };
      // One custom line switches off all the defaults, FAuthorization included, so a caller that
      // adds one must add its own authorization when it needs it.
      if (FHeader.empty()) {
        // For a multipart body libcurl writes this header itself, with the boundary that separates
        // the parts; a fixed type would make the form unreadable.
        if (body.kind != Body::Multipart) add("Content-Type: application/json");
        add("Accept: application/json");
        if (!FAuthorization.empty()) add("Authorization: " + FAuthorization);
      } else {
        bool hasType = false, hasAccept = false;
        for (const auto& line : FHeader) {
          auto eq = line.find('=');
          std::string name = line.substr(0, eq);
          std::string value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
          hasType |= Lower(name) == "content-type";
          hasAccept |= Lower(name) == "accept";
          add(name + ": " + value);
        }
        // libcurl adds its own defaults; only the custom lines may go out.
        if (!hasType && body.kind != Body::Multipart) add("Content-Type:");
        if (!hasAccept) add("Accept:");
      }
      // Stops libcurl from announcing larger bodies with "Expect: 100-continue" and waiting for
      // the server's go-ahead.
      add("Expect:");
      std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerGuard(headers, curl_slist_free_all);
      curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);

      t_certificadoRecusado = false;
      t_servidorSemResposta = false;
      CURLcode rc = curl_easy_perform(h);
      if (rc != CURLE_OK) {
        t_certificadoRecusado = core::CertificadoRecusado(rc);
        // The connection was made (the device is online) and the server kept silent until the time-out.
        // A connection dropped at once is not told apart from a network that fails: it keeps the
        // no-connection text.
        curl_off_t conectou = 0;
        curl_easy_getinfo(h, CURLINFO_CONNECT_TIME_T, &conectou);
        const core::TFalhaTransferencia falha = core::ClassificarFalhaTransferencia(rc, vigia);
        t_servidorSemResposta = conectou > 0 && falha == core::TFalhaTransferencia::TempoEsgotado;
        throw std::runtime_error(core::MensagemFalhaTransferencia(rc, errbuf, vigia) + " (" + url + ")");
      }
      long code = 0;
      curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
      response.StatusCode = static_cast<int>(code);
      // The handler only reports: a 404 still goes back to the caller as a response. It has to run
      // before the return below, which moves response and received away.
      if (std::to_string(code).rfind("20", 0) != 0 && FOnCommunicationError)
        FOnCommunicationError(response.StatusCode, response.StatusText,
                              reportBody ? received : "Endpoint: " + endpointText);
      return std::make_shared<TResponse>(std::move(response), std::move(received));
    } catch (const std::exception& e) {
      if (FOnInternalError) FOnInternalError(e.what());
      return nullptr;
    }
  }

  TOnInternalError FOnInternalError;
  TOnCommunicationError FOnCommunicationError;
  std::string FAuthorization;
  int FTimeoutRequest;
  int FTimeoutResponse;
  std::vector<std::string> FHeader;
  TSecureProtocols FSecureProtocols;
};

}  // namespace

bool UltimaFalhaFoiCertificadoRecusado() { return t_certificadoRecusado; }
void EsquecerUltimaFalhaCertificado() { t_certificadoRecusado = false; }
bool UltimaFalhaFoiServidorSemResposta() { return t_servidorSemResposta; }

// For a name sent several times, such as Set-Cookie, this gives the first value only; the others
// are in Headers.
std::string THttpResponse::Header(const std::string& name) const {
  for (const auto& [k, v] : Headers)
    if (Lower(k) == Lower(name)) return v;
  return {};
}

std::string JsonToSend(const nlohmann::ordered_json& value) { return core::JsonParaTextoEscapado(value); }

IApiPtr TApi::New(const std::string& pAuthorization, int pRequestTimeOut, int pResponseTimeout) {
  return std::make_shared<TApiImpl>(pAuthorization, pRequestTimeOut, pResponseTimeout);
}

// Adds the parameter on each call without looking for it, so it must be given the raw address.
// "?a=1" is followed by "&", an address without a query by "?"; one that IsServerAddress rejects
// comes back unchanged.
std::string TApi::DecorateUrl(const std::string& url) {
  if (!IsServerAddress(url)) return url;
  return url + (url.find('?') != std::string::npos ? "&" : "?") + kOrigin;
}

// Uses its own handle, apart from Send, so no handler is called. A failed transfer or an exception
// counts as no internet.
bool TApi::HaveInternet() {
  try {
    GlobalInit();
    std::unique_ptr<CURL, CurlFree> c(curl_easy_init());
    if (!c) return false;
    ApiEndpoints cfg = GetApiEndpoints();
    CURL* h = c.get();
    curl_easy_setopt(h, CURLOPT_URL, cfg.probeUrl.c_str());
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    core::SeguirRedirecionamentos(h, cfg.probeUrl);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(kConnectTimeoutMs));
    // Limits the probe as a whole, unlike Send, where a transfer may run on as long as data keeps
    // coming.
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, 30000L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    core::TVigiaTransferencia vigia;
    vigia.Vigiar(h);
    if (!cfg.caFile.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, cfg.caFile.c_str());
    if (curl_easy_perform(h) != CURLE_OK) return false;
    long code = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
    return code > 0 && code < 400;
  } catch (...) {
    return false;
  }
}

}  // namespace kv::sync
