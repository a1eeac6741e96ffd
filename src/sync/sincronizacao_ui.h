// What the synchronisation service shows and asks of the program around it: the wait overlay, the
// toast, the re-login route, the main window's synchronisation block (status text, error button,
// last-synchronisation mark, busy indicator) and a few facts of the open sale and company. The
// shell fills these hooks at start-up; unset hooks do nothing, so the service also runs without a
// window (tools, tests).
//
// Invariants:
// - Every hook may be called from any thread. Only the steps the run must see done before it goes on
//   wait for the main thread (NaThreadPrincipal, the route and the label); every wait of the main
//   thread for a run (closing, shutdown) serves the main thread's events meanwhile, so neither waits
//   for the other for ever.
// - One lock (TravaSincronizacao) is held by every synchronisation run from its start to its end,
//   manual or automatic, so two runs never use the engine at the same time. The data module's two
//   flags only tell the screens that a run is going on.
#pragma once

#include <QDateTime>

#include <functional>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

namespace kv::sync {

struct TSincronizacaoUI {
  // Runs `passo` on the main thread and returns when it has run (the closing step of a send).
  std::function<void(std::function<void()> passo)> NaThreadPrincipal;
  // Wait overlay with its loading animation, and its closing.
  std::function<void(const std::string& texto)> Aguardando;
  std::function<void()> FecharAguardando;
  // Toast: text, kind ("aviso", "erro", "sucesso", "info"), position, seconds.
  std::function<void(const std::string& texto, const std::string& tipo, const std::string& posicao, int segundos)> Toast;
  // Opens a route with parameters (a JSON object).
  std::function<void(const std::string& rota, const nlohmann::ordered_json& params)> AbrirRota;
  // Yes/no question; `sim` runs on the main thread when the operator answers "Sim". The caller
  // never waits for the answer.
  std::function<void(const std::string& texto, std::function<void()> sim)> Perguntar;

  // The main window's synchronisation block.
  // Uploads waiting, and whether the last receive run failed.
  std::function<void(bool pendente, bool falhou)> StatusPendencias;
  std::function<void(bool visivel)> ErrosEnvio;
  // The last synchronisation mark; `exibirRotulo` false leaves the "Última sinc: " label empty.
  std::function<void(const QDateTime& marca, bool exibirRotulo)> UltimaSincronizacao;
  std::function<void(bool ativo)> IndicadorAutomatico;

  // The sale in progress on the sale screen (empty when none).
  std::function<std::string()> VendaAbertaIdpk;
  // Loads the open company again and opens the sale screen (after a company was discarded).
  std::function<void()> CarregaDadosEmpresa;
};

TSincronizacaoUI& SincronizacaoUI();

// Calls a hook when it is set.
template <class F, class... A>
void ChamarUI(const F& hook, A&&... a) {
  if (hook) hook(std::forward<A>(a)...);
}

// The lock of every synchronisation run.
std::recursive_timed_mutex& TravaSincronizacao();

// The open sale's publication: held by the sale screen from before it writes the row of the sale it
// opens (a new one, a split one, an order loaded into it) until that sale is published, and by the
// sale upload while it reads the open sale and picks (or deletes) the sales it sends. So the upload
// never finds the row of the sale in progress without also finding its publication. Held only for
// local database work, never across a request.
std::mutex& TravaVendaAberta();

// "Última sinc: DD/MM/YYYY HH:MM".
std::string TextoUltimaSincronizacao(const QDateTime& marca);

}  // namespace kv::sync
