// The silent incremental receive of one company, run by the automatic synchronisation thread:
// logs in again, asks which tables changed since the company's mark, lets the process-wide service
// receive them and moves the mark. It never shows an overlay or a toast and never changes screens;
// the only thing it shows is the busy indicator of the main window and the last-synchronisation
// label. It reads and writes the mark on a private connection whose statements commit by themselves.
//
// Invariants:
// - A cycle holds TravaSincronizacao() for its whole run; when a manual run holds it, the cycle
//   waits at most `EsperaManual` for it and is then skipped, touching neither the flags nor the
//   display.
// - Both flags are raised for the cycle and lowered, with the indicator hidden, on every way out.
// - The mark moves only when the changed-table list arrived whole and every step reached its end;
//   errors inside the company loop are logged ("BuscarAlteracoesAutomatico2 " + tables) and keep
//   the old mark, so the next cycle asks again.
// - Only an explicit login refusal forgets the stored password and token; the cycle never opens
//   the re-login screen.
#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace kv::db {
class Connection;
}

namespace kv::sync {

class TSincronizacaoServiceAutomatica {
 public:
  // Connects the private connection; raises "Erro de conexão com o banco de dados: ..." when it cannot.
  TSincronizacaoServiceAutomatica();
  ~TSincronizacaoServiceAutomatica();
  TSincronizacaoServiceAutomatica(const TSincronizacaoServiceAutomatica&) = delete;
  TSincronizacaoServiceAutomatica& operator=(const TSincronizacaoServiceAutomatica&) = delete;

  // One cycle for the company (empty: the open company). True when it stored a new mark.
  bool BuscarAlteracoesAutomatico(const std::string& AEmpresaIdpk);

  std::chrono::milliseconds EsperaManual{5000};

 private:
  std::unique_ptr<db::Connection> FConexao;
};

}  // namespace kv::sync
