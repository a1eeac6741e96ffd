/*
 * Runs blocking HTTP requests through libcurl. The public calls differ only in the method, body
 * and sink they hand to Perform, which uses a new handle for each request and returns an
 * HttpResposta instead of raising. The reply body goes either into the result's text or, for a
 * download, into a ".part" file that takes the target's name once the request succeeds and the
 * file closes without error. The one-time libcurl start-up is the only state kept between calls.
 */
#include "core/http_simples.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/transferencias.h"

#include <curl/curl.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace kv::core {

namespace {

// Global start-up must not race when several threads make their first request together, so
// call_once holds the others until it is done.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t ToString(char* data, size_t size, size_t n, void* user) {
  static_cast<std::string*>(user)->append(data, size * n);
  return size * n;
}

// libcurl compares the returned byte count with what it delivered, so a short write, as on a full
// disk, aborts the transfer with an error.
size_t ToFile(char* data, size_t size, size_t n, void* user) {
  return std::fwrite(data, size, n, static_cast<FILE*>(user)) * size;
}

HttpResposta Perform(const std::string& url, const char* method, const std::string* body,
                     const std::string& contentType, const HttpOpcoes& o, FILE* sink) {
  GlobalInit();
  HttpResposta r;
  CURL* c = curl_easy_init();
  if (!c) {
    r.erro = "Não foi possível iniciar a requisição HTTP.";
    return r;
  }
  char errbuf[CURL_ERROR_SIZE] = {0};
  curl_slist* headers = nullptr;
  for (const auto& [k, v] : o.cabecalhos) headers = curl_slist_append(headers, (k + ": " + v).c_str());
  if (body) headers = curl_slist_append(headers, ("Content-Type: " + contentType).c_str());
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, o.conexaoTimeoutMs);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https,ftp,ftps");
  SeguirRedirecionamentos(c, url);
  // The wait for the answer and any silence during it are bounded, not the whole transfer: a large
  // package on a slow link may take long as long as it keeps coming.
  TVigiaTransferencia vigia;
  vigia.envioMs = static_cast<int>(o.respostaTimeoutMs);
  vigia.silencioMs = static_cast<int>(o.respostaTimeoutMs);
  vigia.Vigiar(c);
  if (const char* ca = std::getenv("KORVESSA_CA_BUNDLE"); ca && *ca) curl_easy_setopt(c, CURLOPT_CAINFO, ca);
  if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  if (body) {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    // libcurl keeps this pointer without copying, so the body must outlive the perform call. The
    // explicit size lets a body with zero bytes go out whole.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body->data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
  }
  // Replaces only the method word: with no body, DELETE otherwise runs like a GET.
  if (method) curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method);
  if (sink) {
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, ToFile);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, sink);
  } else {
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, ToString);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &r.conteudo);
  }
  const CURLcode rc = curl_easy_perform(c);
  if (rc == CURLE_OK) {
    r.concluida = true;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.status);
  } else {
    r.erro = MensagemFalhaTransferencia(rc, errbuf, vigia);
    r.causa = CausaFalhaTransferencia(rc, errbuf);
  }
  if (headers) curl_slist_free_all(headers);
  curl_easy_cleanup(c);
  return r;
}

}  // namespace

HttpResposta HttpGet(const std::string& url, const HttpOpcoes& opcoes) {
  return Perform(url, nullptr, nullptr, {}, opcoes, nullptr);
}

HttpResposta HttpPost(const std::string& url, const std::string& corpo, const std::string& contentType,
                      const HttpOpcoes& opcoes) {
  return Perform(url, nullptr, &corpo, contentType, opcoes, nullptr);
}

HttpResposta HttpDelete(const std::string& url, const HttpOpcoes& opcoes) {
  return Perform(url, "DELETE", nullptr, {}, opcoes, nullptr);
}

HttpResposta HttpBaixarArquivo(const std::string& url, const std::string& destino, const HttpOpcoes& opcoes) {
  const QString target = QString::fromStdString(destino);
  QDir().mkpath(QFileInfo(target).absolutePath());
  const QString temp = target + ".part";
  FILE* f = nullptr;
  if (opcoes.arquivoPrivado) {
    const int fd = ::open(temp.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::fchmod(fd, 0600);  // an older .part keeps its mode through O_CREAT
      f = ::fdopen(fd, "wb");
      // Once fdopen succeeds the stream owns the descriptor and fclose closes it; on failure it is
      // still ours to close.
      if (!f) ::close(fd);
    }
  } else {
    f = std::fopen(temp.toLocal8Bit().constData(), "wb");
  }
  if (!f) {
    HttpResposta r;
    r.erro = "Não foi possível criar o arquivo " + destino;
    return r;
  }
  HttpResposta r = Perform(url, nullptr, nullptr, {}, opcoes, f);
  // Closing writes out the last buffered bytes, so a full disk may show only here; it must come
  // before the rename.
  const bool flushed = std::fclose(f) == 0;
  if (r.Sucesso() && flushed) {
    // QFile::rename refuses to overwrite, so the old target has to go first.
    QFile::remove(target);
    if (QFile::rename(temp, target)) return r;
    // The status is still 2xx here, so clearing this is what makes Sucesso() false.
    r.concluida = false;
    r.erro = "Não foi possível gravar o arquivo " + destino;
  } else if (r.concluida && !r.Sucesso()) {
    // A 404 gives "HTTP 404" with concluida still true; its body, written to the .part, is deleted
    // below.
    r.erro = "HTTP " + std::to_string(r.status);
  } else if (!flushed) {
    r.concluida = false;
    r.erro = "Não foi possível gravar o arquivo " + destino;
  }
  QFile::remove(temp);
  return r;
}

std::string CodificarUrl(const std::string& texto) {
  GlobalInit();
  std::string out;
  // "a b&c" becomes "a%20b%26c"; the returned buffer is libcurl's and must go back through
  // curl_free.
  char* e = curl_easy_escape(nullptr, texto.data(), static_cast<int>(texto.size()));
  if (e) {
    out = e;
    curl_free(e);
  }
  return out;
}

}  // namespace kv::core
