#include "sync/screens/ligacao_sincronizacao.h"

#include <QCoreApplication>
#include <QPointer>

#include <chrono>
#include <mutex>

#include "core/downloads_segundo_plano.h"
#include "core/classe_empresa.h"
#include "core/classe_usuario.h"
#include "core/dm.h"
#include "core/resource_thread.h"
#include "shell/screens/frm_background.h"
#include "shell/screens/mensagem_pergunta.h"
#include "shell/screens/screen_registry.h"
#include "shell/ganchos_inicio.h"
#include "shell/shell_services.h"
#include "sync/classe_sincronizacao.h"
#include "sync/screens/frame_erros.h"
#include "sync/screens/frame_sincronizar_geral.h"
#include "sync/sincronizacao_automatica_thread.h"
#include "sync/sincronizacao_global.h"
#include "sync/sincronizacao_ui.h"

namespace kv::sync {

void RegisterSyncScreens() {
  kv::shell::RegisterScreen("ROUTE/SINCRONIZAR_RECEBIMENTO",
                            [](QWidget* host) { return new TFrmSincronizacaoGeral(host); });
  kv::shell::RegisterScreen("ROUTE/ERROS", [](QWidget* host) { return new TFrmErros(host); });
}

void SincronizarAgora() {
  std::unique_lock trava(TravaSincronizacao(), std::try_to_lock);
  auto& s = SincronizacaoService();
  if (!trava.owns_lock()) {
    ChamarUI(SincronizacaoUI().Toast, std::string("Ja existe uma sincronização em andamento!"), std::string("aviso"),
             std::string("TopCentro"), 3);
    return;
  }
  const std::string vendaAberta = SincronizacaoUI().VendaAbertaIdpk ? SincronizacaoUI().VendaAbertaIdpk() : "";
  s.VerificarPendenciasEnvio();
  if (!s.PendenciasEnvio().empty()) s.EnviarTudo(core::Usuario().DadosUsuario().EmpresaAbertaIdpk, vendaAberta);
  s.VerificarPendenciasEnvioErros();
  s.BuscarAlteracoes("", false, true);
}

void SincronizarUsuarioAoDesconectar() {
  // Another run holding the lock does this work itself; the disconnection goes on without it.
  std::unique_lock trava(TravaSincronizacao(), std::try_to_lock);
  if (!trava.owns_lock()) return;
  auto& s = SincronizacaoService();
  const std::string vendaAberta = SincronizacaoUI().VendaAbertaIdpk ? SincronizacaoUI().VendaAbertaIdpk() : "";
  s.VerificarPendenciasEnvio();
  if (!s.PendenciasEnvio().empty()) s.EnviarTudo(core::Usuario().DadosUsuario().EmpresaAbertaIdpk, vendaAberta);
  s.BuscarAlteracoes("", false, true);
}

void LigarSincronizacao(kv::shell::TFrmBackGround& janela) {
  QPointer<kv::shell::TFrmBackGround> w(&janela);
  auto principal = [w](std::function<void(kv::shell::TFrmBackGround&)> f) {
    core::RunOnMainThread([w, f] { if (w) f(*w); }, false);
  };
  auto& ui = SincronizacaoUI();
  ui.NaThreadPrincipal = [](std::function<void()> passo) { core::RunOnMainThread(std::move(passo), true); };
  ui.Aguardando = [w](const std::string& t) { if (w) w->ExibirAguardando(QString::fromStdString(t)); };
  ui.FecharAguardando = [w] { if (w) w->FecharAguardando(); };
  ui.Toast = [w](const std::string& t, const std::string& tipo, const std::string& pos, int s) {
    if (w) w->ExibirMensagemAviso(QString::fromStdString(t), QString::fromStdString(tipo), QString::fromStdString(pos), s);
  };
  // The receiving worker waits for its route and label steps, so they happen before its next step.
  ui.AbrirRota = [w](const std::string& rota, const nlohmann::ordered_json& params) {
    core::RunOnMainThread([w, rota, params] {
      if (w && w->Route()) w->Route()->Open(rota, kv::shell::TRouteParams::New(params));
    }, true);
  };
  ui.Perguntar = [](const std::string& texto, std::function<void()> sim) {
    core::RunOnMainThread([texto, sim] { kv::shell::MyShowMessage(QString::fromStdString(texto), sim, [] {}); }, false);
  };
  ui.StatusPendencias = [principal](bool p, bool f) { principal([p, f](auto& j) { j.ExibirPendencias(p, f); }); };
  ui.ErrosEnvio = [principal](bool e) { principal([e](auto& j) { j.ExibirErrosEnvio(e); }); };
  ui.UltimaSincronizacao = [w](const QDateTime& m, bool r) {
    core::RunOnMainThread([w, m, r] { if (w) w->SetDataHoraUltimaSincronizacao(m, r); }, true);
  };
  ui.IndicadorAutomatico = [principal](bool a) { principal([a](auto& j) { j.ExibirSincronizacaoAutomatica(a); }); };

  auto& s = kv::shell::ShellServices();
  if (!s.ServidorOnline)
    s.ServidorOnline = [] { return SincronizacaoCriada() && Sincronizacao().Interno().TestarServidorOnline(); };
  s.SincronizacaoEmAndamento = [] {
    return core::DM().StatusSincronizacao == core::stsEmAndamento ||
           core::DM().StatusSincronizacaoAutomatica == core::stsEmAndamento;
  };
  s.SincronizarTrabalho = [] { SincronizarAgora(); };
  s.DesconectarTrabalho = [] { SincronizarUsuarioAoDesconectar(); };
  s.SincronizacaoAtualizarTela = [] { return SincronizacaoService().AtualizarTela.load(); };
  s.SincronizarConcluir = [] {
    auto& servico = SincronizacaoService();
    if (servico.AtualizarParametros) core::Empresa().PreencherParametros();
  };

  ui.CarregaDadosEmpresa = [w] {
    core::RunOnMainThread([w] { if (w) w->CarregaDadosEmpresa(); }, false);
  };
  auto& inicio = kv::shell::GanchosInicio();
  inicio.BuscarAlteracoes = [] { SincronizacaoService().BuscarAlteracoes("", false, true); };
  inicio.VerificarPendenciasEnvio = [] { SincronizacaoService().VerificarPendenciasEnvio(); };
  inicio.IniciarSincronizacaoAutomatica = [](uint32_t ms) {
    IniciarSincronizacaoAutomatica(ms);
    return ThreadSincronizacaoAutomatica() != nullptr;
  };

  DefinirFotografiaSincronizacao([w] {
    TFotografiaSincronizacao f;
    if (w && w->Route()) f.rotaAtual = w->Route()->ActiveRoute();
    f.permitirSincronizacaoAutomatica = core::DM().PermitirSincronizacaoAutomatica;
    f.empresaIdpk = core::Usuario().DadosUsuario().EmpresaAbertaIdpk;
    return f;
  });
  core::DM().PararSincronizacaoAutomatica = [] { PararSincronizacaoAutomatica(); };
  janela.Shutdown().Set("ThreadSincronizacaoAutomatica", [] { PararSincronizacaoAutomatica(); });
  janela.Shutdown().Set("SincronizacaoService", [] {
    // Fault mended: work started after the close's first wait for the workers (a list entered while the
    // automatic cycle's stop served the window's events starts its pending-upload check, which takes no
    // lock) went on using the service after it was freed. The workers still running end first.
    core::AguardarSemDownloads(30000);
    // A manual run or a full receive still going holds the lock and uses the service and the engine:
    // they are released only once it has ended. The wait serves the main thread, so the run's display
    // steps still go through.
    std::unique_lock trava(TravaSincronizacao(), std::defer_lock);
    while (!trava.try_lock_for(std::chrono::milliseconds(10)))
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    SincronizacaoUI() = {};
    LiberarSincronizacaoService();
  });
}

}  // namespace kv::sync
