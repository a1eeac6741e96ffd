// The exception log's documents: what one logged failure records (program version, company, user,
// device, tag, exception class and message, screen, time and the record being worked on), as the
// rows of table erro hold them for upload.
//
// Invariants:
// - The documents are compact pure-ASCII JSON with their keys in a fixed order.
// - Everything a document needs is copied on the caller's thread before any thread switch.
// - The screen step never blocks a logging caller for long: without an answer from the main thread
//   within a short wait, the caller's frame text (possibly empty) stands.
#pragma once

#include <QDateTime>
#include <exception>
#include <functional>
#include <string>

#include "core/resource_json.h"

namespace kv::core {

struct TDadosLogErro {
  std::string versao, empresaIdpk, empresaNome, usuarioIdpk, deviceToken, funcao, tipoExcecao, erro, frame,
      dataHora, objetoErroJson;
};

// Waits up to `timeoutMs` for the log rows still being written on workers; false when some remain.
// The data module waits on it before closing its connections.
bool AguardarLogsPendentes(int timeoutMs);
int LogsPendentes();

// The exception's class name without namespaces ("DbError", "runtime_error").
std::string NomeClasseExcecao(const std::exception& e);

// The exception document ("versao" ... "data_hora", and "objeto_erro" for a non-blank object text:
// parsed when it is JSON, else as a string).
Json MontarDocumentoExcecao(const TDadosLogErro& d);
// The synchronisation-error document (no exception class, frame or object).
Json MontarDocumentoErroSincronizacao(const TDadosLogErro& d);

// The component name of the screen on display (installed by the route controller).
void DefinirProvedorTelaAtiva(std::function<std::string()> provedor);

// Fills company, user, device, version and time (the caller fills the rest).
TDadosLogErro ColetarContextoLog();
// Asks the main thread for the screen on display, waiting at most `esperaMs` from a worker.
std::string TelaAtiva(int esperaMs = 2000);

}  // namespace kv::core
