// A small HTTP client for core's own outside calls (file and picture downloads, the card-machine
// sign-in). The server's API client lives in the synchronisation layer; core cannot depend on it.
//
// Invariants:
// - TLS peers are verified; KORVESSA_CA_BUNDLE names an extra CA file (tests use a test CA).
// - Success is a completed request with a 2xx status; anything else is reported, never as success.
// - Redirects are followed, but never from https to plain http.
// - The program's close (and a cancel of the calling thread's operation) ends a request at once.
// - A download is written to a temporary file beside the target and renamed over it only on success,
//   so a failed or partial download leaves no file (and an existing target untouched).
#pragma once

#include <map>
#include <string>

namespace kv::core {

struct HttpResposta {
  bool concluida = false;  // a reply arrived (whatever its status)
  long status = 0;         // HTTP status; 0 when no reply arrived
  std::string conteudo;
  std::string erro;        // the operator's text when the request did not complete (Portuguese)
  std::string causa;       // the raw cause behind `erro`, for the log
  bool Sucesso() const { return concluida && status >= 200 && status < 300; }
};

// Time-outs: reaching the host, then silence (the wait for the first byte of the answer, or any pause
// while it or the request body is moving). The whole transfer has no bound of its own.
struct HttpOpcoes {
  long conexaoTimeoutMs = 10000;
  long respostaTimeoutMs = 30000;
  std::map<std::string, std::string> cabecalhos;
  // Downloads: the file is created with mode 0600 from its first byte (certificates, logins).
  bool arquivoPrivado = false;
};

HttpResposta HttpGet(const std::string& url, const HttpOpcoes& opcoes = {});
HttpResposta HttpPost(const std::string& url, const std::string& corpo, const std::string& contentType,
                      const HttpOpcoes& opcoes = {});
HttpResposta HttpDelete(const std::string& url, const HttpOpcoes& opcoes = {});
// GET into `destino`; the reply body is not kept in `conteudo` when it succeeds.
HttpResposta HttpBaixarArquivo(const std::string& url, const std::string& destino, const HttpOpcoes& opcoes = {});

// Percent-encodes a query value.
std::string CodificarUrl(const std::string& texto);

}  // namespace kv::core
