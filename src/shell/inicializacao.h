// The start-up of a run, behind the splash: the worker steps (runtime files, the version check, the
// database version) and then, on the main thread, the decision of where the run continues.
//
// The decision, in order: a database that could not be opened stops the run on the splash with its
// reason (naming the file); a mandatory update shows the update prompt; missing runtime files stop the
// run on the splash; an open user whose company was synchronised goes to the company load; one never
// synchronised goes to an incremental receive after a program update, else to the first full download;
// stored logins without an open user go to the device-user choice; otherwise the welcome screen.
//
// Invariants: the worker steps never raise (failures are logged and shown as the status or a toast);
// `tipoAbertura` is "atualizacao" exactly when this start changed the stored database version.
#pragma once

#include <QDateTime>
#include <QString>
#include <atomic>
#include <functional>
#include <string>

namespace kv::core {
class TAtualizacao;
}

namespace kv::shell {

struct TDadosInicio {
  bool atualizacaoObrigatoria = false;
  bool erroDependencias = false;
  std::string tipoAbertura;  // "" or "atualizacao"
  QString erroBanco;         // why the database could not be opened; empty when it is open
};

enum class TAcaoInicio {
  ErroBanco,               // stay on the splash with the database's reason
  AtualizacaoObrigatoria,  // EfetuarAtualizacaoKorvessa
  ErroDependencias,        // stay on the splash with its error
  CarregaDadosEmpresa,
  SincronizarAtualizacao,  // PrimeiraSincronizacaoOuAtualizacao("atualizacao")
  PrimeiraSincronizacao,   // PrimeiraSincronizacaoOuAtualizacao("primeira_sinc")
  ControleUsuario,         // "ROUTE/CONTROLEUSUARIO" {"acao": "trocar_usuario"}
  Home,                    // "ROUTE/HOME"
};

struct TDecisaoInicio {
  TAcaoInicio acao = TAcaoInicio::Home;
  QDateTime ultimaSincronizacao;  // the open company's mark (invalid when none)
};

// The splash's status texts.
QString StatusDependencias();
QString StatusErroDependencias();
QString TextoErroDependencias();
QString StatusErroBanco();
// The splash's text for a database that could not be opened: the reason as `--check-db` prints it.
QString TextoErroBanco(const std::string& motivo);

class TInicializacao {
 public:
  explicit TInicializacao(kv::core::TAtualizacao& atualizacao);

  // Status line changes (called on the worker).
  std::function<void(const QString&)> Status;
  // Toasts (text, kind, seconds), any thread.
  std::function<void(const QString&, const QString&, int)> Aviso;
  // Internet test for the version check (default: core's).
  std::function<bool()> TemInternet;
  // Once the database's opening (which the program's entry may leave running on a worker) has ended,
  // after the first pause or, with EsperaAoLado, at once: what waited for it (default: nothing).
  std::function<void()> AposAbertura;
  // Pause between steps (1,000 ms by default; tests set 0).
  int EsperaInicialMs = 1000;
  // The first pause runs beside the steps instead of before them: the caller keeps the screen as it
  // is until it ends (the splash does, through FimEsperaInicio).
  bool EsperaAoLado = false;

  // Steps 2 to 8, on a worker.
  TDadosInicio Executar();

 private:
  kv::core::TAtualizacao& FAtualizacao;
};

// The end of the splash's first pause. The start-up's checks and the company's load run while it
// lasts, behind the splash; whatever would show another screen, or the session's bar and menu, waits
// for its end. Any thread.
class TFimEspera {
 public:
  // The pause ends `ms` from now.
  void Definir(int ms);
  // The pause still runs.
  bool Pendente() const { return RestanteMs() > 0; }
  int RestanteMs() const;
  // Sleeps the calling worker until the end (returns at once when it has passed).
  void Aguardar() const;

 private:
  std::atomic<long long> FFimNs{0};
};
TFimEspera& FimEsperaInicio();

// The decision, on the main thread: loads the open user first.
TDecisaoInicio DecidirInicio(const TDadosInicio& dados);

}  // namespace kv::shell
