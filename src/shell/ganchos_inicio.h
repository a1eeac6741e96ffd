// What the start-up path (splash, sign-in, company load) asks of the synchronisation service and the
// sale domain, which plug in when the program starts. An empty hook is skipped: no receive, no
// automatic thread, nothing to refresh.
#pragma once

#include <functional>
#include <string>

namespace kv::shell {

struct TGanchosInicio {
  // Incremental receive of the open company, with its own wait overlay (worker thread).
  std::function<void()> BuscarAlteracoes;
  // The pending-upload check, which also sets the top bar's pending text (worker thread).
  std::function<void()> VerificarPendenciasEnvio;
  // Creates (once) and starts the automatic synchronisation thread with its interval (main thread);
  // answers whether the thread exists afterwards (its service's connection may have failed).
  std::function<bool(uint32_t intervaloMs)> IniciarSincronizacaoAutomatica;
  // Makes the print service's PDF printer again (before the company's configuration is loaded).
  std::function<void()> AlimentarComponentePdf;
  // The open user and company were (re)loaded: whoever keeps a copy of the session refreshes it.
  std::function<void()> SessaoAlterada;
};

TGanchosInicio& GanchosInicio();

}  // namespace kv::shell
