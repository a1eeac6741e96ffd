// shell-shots: draws the main window in its typical states and saves one PNG per state, for reviewing the
// look at the screen size the display offers (run under Xvfb at 1024x768, 1366x768 and 1920x1080);
// fails when the window outgrows the screen or a widget lies past the window's edge.
//   shell-shots <output folder>
// Prints the files written; exits non-zero when one could not be written.
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <cstdio>

#include "core/resource_atualizacao.h"
#include "shell/screens/browser_screen.h"
#include "shell/screens/frm_background.h"
#include "shell/screens/frm_login.h"
#include "shell/screens/aguardando.h"
#include "shell/screens/frm_splash.h"
#include "shell/screens/login_widgets.h"
#include "shell/screens/mensagem_aviso.h"
#include "shell/screens/mensagem_pergunta.h"
#include "shell/screens/screen_registry.h"
#include "shell/screens/teclado.h"
#include "shell/screens/util_telas.h"
#include "shell/shell_services.h"

using namespace kv::shell;

namespace {
void Esperar(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}
}  // namespace

int main(int argc, char** argv) {
  // The browser screen's web view, drawn in software (no graphics card under Xvfb).
  TFrmBrowser::PrepararMotorWeb();
  if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS")) qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "uso: shell-shots <pasta de saída>\n");
    return 2;
  }
  QFile qss(QStringLiteral(":/style.qss"));
  if (qss.open(QIODevice::ReadOnly)) app.setStyleSheet(QString::fromUtf8(qss.readAll()));
  const QString pasta = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(pasta);
  const QSize tela = app.primaryScreen()->size();
  const QString sufixo = QStringLiteral("%1x%2").arg(tela.width()).arg(tela.height());

  ShellServices().NomeUsuario = [] { return QStringLiteral("Maria Souza"); };
  ShellServices().EmailUsuario = [] { return QStringLiteral("maria@mercadinho.com.br"); };
  RegisterShellScreens();
  RegisterInicioScreens();
  // The splash's task pauses long enough to be drawn, then finds no repository (a refused port) and
  // stays with its error.
  kv::core::Atualizacao().RepositorioUrl = "http://127.0.0.1:1";
  kv::core::Atualizacao().TemInternet = [] { return true; };
  TFrmSplash::EsperaEntradaMs = 0;
  TFrmSplash::EsperaInicialMs = 1200;

  TFrmBackGround janela;
  janela.show();
  int falhas = 0;
  auto salvar = [&](const QString& nome) {
    Esperar(250);
    // A text that changed just now must be laid out before the picture is taken.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QString arquivo = pasta + QLatin1Char('/') + nome + QLatin1Char('-') + sufixo + QStringLiteral(".png");
    if (janela.grab().save(arquivo)) {
      std::printf("%s\n", qPrintable(arquivo));
    } else {
      std::fprintf(stderr, "não foi possível gravar %s\n", qPrintable(arquivo));
      ++falhas;
    }
    // Every state fits the screen: the window no wider or taller than it, nothing past an edge.
    if (janela.width() > tela.width() || janela.height() > tela.height()) {
      std::fprintf(stderr, "%s: janela %dx%d maior que a tela\n", qPrintable(nome), janela.width(), janela.height());
      ++falhas;
    }
    for (const QString& fora : WidgetsForaDaJanela(&janela)) {
      std::fprintf(stderr, "%s: fora da janela: %s\n", qPrintable(nome), qPrintable(fora));
      ++falhas;
    }
  };

  salvar(QStringLiteral("splash"));
  auto* splash = dynamic_cast<TFrmSplash*>(janela.Route()->ActiveFrame()->getReference());
  for (int i = 0; i < 100 && splash && !splash->Concluido(); ++i) Esperar(50);
  salvar(QStringLiteral("splash-erro"));

  janela.Route()->Open("ROUTE/HOME");
  salvar(QStringLiteral("boas-vindas"));
  janela.Route()->Open("ROUTE/SIGNIN");
  Esperar(50);
  if (auto* login = dynamic_cast<TFrmLogin*>(janela.Route()->ActiveFrame()->getReference())) {
    login->edtEmail->setText(QStringLiteral("operador@mercadoexemplo.com.br"));
    login->edtSenha->setText(QStringLiteral("operador123"));
  }
  salvar(QStringLiteral("login"));
  janela.ExibirMensagemAviso(QStringLiteral("Desculpe, usuário ou senha não encontrados."), QStringLiteral("erro"),
                             QStringLiteral("TopCentro"), 0);
  salvar(QStringLiteral("login-recusado"));
  janela.MensagemAviso()->hide();
  janela.Route()->Open("ROUTE/AUTENTICAR", TRouteParams::New());
  Esperar(50);
  if (auto* re = dynamic_cast<TFrmReautenticar*>(janela.Route()->ActiveFrame()->getReference())) {
    re->txtTexto->setText(QStringLiteral("Olá Maria Souza, seu aplicativo foi desconectado. Informe sua senha de acesso para continuar..."));
    re->edtEmail->setText(QStringLiteral("maria@mercadinho.com.br"));
  }
  salvar(QStringLiteral("reautenticar"));
  janela.Route()->Open("ROUTE/SUPORTE");
  Esperar(100);

  janela.ExibirEmpresa(QStringLiteral("Mercadinho Boa Vista Ltda"), QStringLiteral("12.345.678/0001-95"), 2);
  janela.ExibirUsuario(QStringLiteral("Maria Souza"), QStringLiteral("maria@mercadinho.com.br"));
  janela.ExibirPendencias(false);
  janela.SetDataHoraUltimaSincronizacao(QDateTime(QDate(2026, 12, 12), QTime(8, 42)));
  janela.MenuVisivel(true);
  janela.ControleBarra(true);
  Esperar(200);

  salvar(QStringLiteral("janela-menu-aberto"));
  janela.AlternarMenu();
  salvar(QStringLiteral("janela-menu-recolhido"));
  janela.AlternarMenu();

  const struct {
    const char* tipo;
    const char* texto;
  } toasts[] = {
      {"sucesso", "Venda finalizada com sucesso."},
      {"aplicado", "Filtro aplicado à listagem."},
      {"info", "Sincronização concluída: 128 produtos recebidos."},
      {"erro", "Não foi possível conectar à impressora. Verifique o cabo e tente novamente."},
      {"aviso", "Dispositivo sem conexão de internet."},
  };
  for (const auto& t : toasts) {
    janela.ExibirMensagemAviso(QString::fromUtf8(t.texto), QString::fromLatin1(t.tipo), QStringLiteral("TopCentro"), 0);
    salvar(QStringLiteral("toast-") + QString::fromLatin1(t.tipo));
  }
  janela.MensagemAviso()->hide();

  MyShowMessage(QStringLiteral("Confirmar o encerramento do Korvessa?"), [] {}, [] {});
  salvar(QStringLiteral("pergunta"));
  janela.MensagemPergunta()->ActNao();

  janela.ExibirAguardando(QStringLiteral("Verificando pendências de sincronização..."));
  salvar(QStringLiteral("aguardando"));
  // A manual synchronisation that takes long offers to cancel it.
  janela.Aguardando()->OferecerCancelar([] {}, 0);
  salvar(QStringLiteral("aguardando-cancelar"));
  janela.Aguardando()->RetirarCancelar();
  janela.FecharAguardando();

  janela.ExibirPendencias(false, true);
  salvar(QStringLiteral("janela-sinc-com-falhas"));
  // Uploads waiting and some refused: the status and the errors button, both whole.
  janela.ExibirPendencias(true);
  janela.ExibirErrosEnvio(true);
  salvar(QStringLiteral("janela-pendencias-erros"));
  janela.ExibirErrosEnvio(false);
  janela.ExibirPendencias(false);

  // The browser screen with a page of the machine in its web view (the system browser does nothing here).
  {
    const QString pagina = pasta + QStringLiteral("/pagina-navegador.html");
    QFile f(pagina);
    if (f.open(QIODevice::WriteOnly))
      f.write("<html><body style='font-family:sans-serif'><h1>Recuperar senha</h1><p>Informe seu e-mail.</p></body></html>");
    f.close();
    ShellServices().AbrirUrl = [](const QString&) {};
    ShellServices().HaveConnection = [] { return true; };
    janela.Route()->Open("ROUTE/BROWSER", TRouteParams::New()
                                              ->AddPair("url", QUrl::fromLocalFile(pagina).toString().toStdString())
                                              ->AddPair("modo", "outro"));
    Esperar(300);
    // The web view draws through the X server, not into the widget's own grab: the screen is taken.
    const QString arquivo = pasta + QStringLiteral("/navegador-") + sufixo + QStringLiteral(".png");
    if (app.primaryScreen()->grabWindow(0).save(arquivo))
      std::printf("%s\n", qPrintable(arquivo));
    else
      ++falhas;
    Esperar(800);
  }

  QLabel valor(QStringLiteral("15,50"));
  janela.KeyboardOpen(&valor, TTecTypeFormat::ttFloat, QStringLiteral("Quantidade"));
  janela.Teclado()->Tecla(QStringLiteral("2"));
  salvar(QStringLiteral("teclado"));
  janela.Teclado()->Voltar();

  janela.Route()->Open("ROUTE/SUPORTE");
  Esperar(100);
  salvar(QStringLiteral("suporte"));

  return falhas == 0 ? 0 : 1;
}
