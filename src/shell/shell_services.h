// What the shell asks of the rest of the program. Subsystems that come later fill these hooks when the
// program starts; until a hook is set the shell does the least safe thing (no synchronisation, no sale,
// no drawer, a supervisor gate that refuses). All hooks are called on the main thread unless noted.
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "shell/fechamento.h"

class QWidget;

namespace kv::shell {

struct TShellServices {
  // Settings of the open company by key (TParametros.GetValueByProperty).
  std::function<QString(const QString& key)> Parametro;
  // Logs an exception (TDM.RegistrarExcecao): tag, screen/unit name, message. Any thread.
  std::function<void(const QString& tag, const QString& unidade, const QString& mensagem)> RegistrarExcecao;

  // Synchronisation button: is the server online (any thread), is a run going on, the worker part and
  // the main-thread completion.
  std::function<bool()> ServidorOnline;
  std::function<bool()> SincronizacaoEmAndamento;
  std::function<void()> SincronizarTrabalho;   // worker thread
  std::function<void()> SincronizarConcluir;   // main thread
  // True when the last receive brought data a visible screen shows (the screen is refreshed then).
  std::function<bool()> SincronizacaoAtualizarTela;
  // The user disconnection's worker part: pending check, send-all when something waits, receive.
  std::function<void()> DesconectarTrabalho;

  std::function<void()> AbrirGaveta;
  // The current sale for the close questions; nothing when no sale is open.
  std::function<std::optional<TVendaFechamento>()> VendaAtual;
  // True when a sale is open (company switch, user disconnection refuse then).
  std::function<bool()> VendaAberta;
  // Supervisor password prompt; calls ok only after a valid password.
  std::function<void(const QString& descricao, std::function<void()> ok)> SolicitarSenhaSupervisor;
  // Logged user's name and e-mail (support message, user popup).
  std::function<QString()> NomeUsuario;
  std::function<QString()> EmailUsuario;
  // Database backup of the support screen (worker thread): copies and uploads the database file.
  std::function<void()> BackupBanco;
  // Web back office link for a redirect path ("/a/painel-gerencial"); empty when it cannot be built.
  std::function<QString(const QString& redirect)> LinkKorvessaWeb;
  // Stores the side menu state at shutdown ("aberta"/"fechada") and the sale banner state.
  std::function<void(bool menuAberto)> SalvarEstadoAbaMenu;
  std::function<void()> SalvarEstadoBannerVenda;
  // Internet reachable (browser screen). Any thread.
  std::function<bool()> HaveConnection;
  // Self-update: the version check (true: report also when there is nothing to install) and the update.
  std::function<void(bool avisarSemAtualizacao)> VerificaVersaoKorvessa;
  std::function<void()> EfetuarAtualizacao;
  // Opens an address with the system's default handler.
  std::function<void(const QString& url)> AbrirUrl;
  // The offer to download the companion label program, built on the window's overlay layer; the
  // callback runs once when it closes (the window releases it then). Null when no offer exists.
  std::function<QWidget*(QWidget* camada, std::function<void(QWidget*)> aoFechar)> OferecerKorvessaImpressao;
};

TShellServices& ShellServices();

}  // namespace kv::shell
