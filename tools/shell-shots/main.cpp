// shell-shots: draws the main window in its typical states and saves one PNG per state, for reviewing the
// look at the screen size the display offers (run under Xvfb at 1366x768 and 1920x1080).
//   shell-shots <output folder>
// Prints the files written; exits non-zero when one could not be written.
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <cstdio>

#include "shell/screens/frm_background.h"
#include "shell/screens/mensagem_aviso.h"
#include "shell/screens/mensagem_pergunta.h"
#include "shell/screens/screen_registry.h"
#include "shell/screens/teclado.h"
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

  TFrmBackGround janela;
  janela.show();
  Esperar(300);
  janela.ExibirEmpresa(QStringLiteral("Mercadinho Boa Vista Ltda"), QStringLiteral("12.345.678/0001-95"), 2);
  janela.ExibirUsuario(QStringLiteral("Maria Souza"), QStringLiteral("maria@mercadinho.com.br"));
  janela.ExibirPendencias(false);
  janela.SetDataHoraUltimaSincronizacao(QDateTime(QDate(2026, 12, 12), QTime(8, 42)));
  janela.MenuVisivel(true);
  janela.ControleBarra(true);
  Esperar(200);

  int falhas = 0;
  auto salvar = [&](const QString& nome) {
    Esperar(250);
    const QString arquivo = pasta + QLatin1Char('/') + nome + QLatin1Char('-') + sufixo + QStringLiteral(".png");
    if (janela.grab().save(arquivo)) {
      std::printf("%s\n", qPrintable(arquivo));
    } else {
      std::fprintf(stderr, "não foi possível gravar %s\n", qPrintable(arquivo));
      ++falhas;
    }
  };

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
  janela.FecharAguardando();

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
