/*
 * Builds the support screen as a grid of groups inside a scroll area and answers its taps. The
 * constructor creates the widgets and connects them to the handlers; links leave through Abrir,
 * navigation goes through the main window's route controller, and the backup runs on a worker
 * behind a waiting overlay. The handlers look the main window up at the moment of the tap and do
 * nothing that needs it when there is none. FrameEnter and FrameExit form a pair around the side
 * menu, hiding it and bringing it back.
 */
#include "shell/screens/suporte_screen.h"

#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "core/formatacao.h"
#include "core/mensagens_erro.h"
#include "shell/screens/frm_background.h"
#include "shell/screens/icons.h"
#include "shell/shell_services.h"
#include "shell/suporte.h"
#include "shell/worker.h"
#include "shell/screens/util_telas.h"

#include <QDateTime>
#include <QThread>

namespace kv::shell {

namespace {
// A blank address is ignored, so a link missing from the configuration makes its card do nothing.
// The shell's AbrirUrl closure comes first because it reports a failed opening; without it the
// desktop is asked directly.
void Abrir(const QString& url) {
  if (url.trimmed().isEmpty()) return;
  if (ShellServices().AbrirUrl)
    ShellServices().AbrirUrl(url);
  else
    QDesktopServices::openUrl(QUrl(url));
}

// A card that runs the same handler for a click and a tap.
class TCartaoToque : public QFrame {
 public:
  TCartaoToque(QWidget* parent, std::function<void()> tap) : QFrame(parent), FTap(std::move(tap)) {
    setObjectName(QStringLiteral("cartaoSuporte"));
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(72);
  }

 protected:
  // The handler runs on release, not on press. Qt delivers the release to the widget that was
  // pressed, even when the pointer has slid off it, so the test against rect() lets the operator
  // cancel by moving away before letting go. A disabled card or another button does nothing.
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && isEnabled() && rect().contains(e->position().toPoint()) && FTap) FTap();
  }

 private:
  std::function<void()> FTap;
};

QLabel* Titulo(const QString& t, QWidget* parent, const char* name = "tituloGrupo") {
  auto* l = new QLabel(t, parent);
  l->setObjectName(QString::fromLatin1(name));
  l->setWordWrap(true);
  return l;
}
}  // namespace

TFrmSuporte::TFrmSuporte(QWidget* parent) : TFrmPai(parent) {
  setObjectName(QStringLiteral("FrmSuporte"));
  auto* cab = new QHBoxLayout;
  auto* voltar = new QPushButton(QStringLiteral("Voltar"), this);
  voltar->setObjectName(QStringLiteral("btnVoltar"));
  voltar->setIcon(Icone(QStringLiteral("voltar")));
  voltar->setMinimumHeight(44);
  cab->addWidget(Titulo(QStringLiteral("Suporte"), this, "tituloTela"), 1);
  cab->addWidget(voltar);
  Conteudo()->addLayout(cab);
  Conteudo()->addWidget(Titulo(QStringLiteral("Recursos de suporte disponíveis para você."), this, "subtituloTela"));

  auto* scroll = new QScrollArea(this);
  RolagemPorToque(scroll, [] { return 60; });
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* inner = new QWidget(scroll);
  inner->setObjectName(QStringLiteral("suporteConteudo"));
  auto* grid = new QGridLayout(inner);
  grid->setContentsMargins(0, 8, 0, 8);
  grid->setHorizontalSpacing(24);
  grid->setVerticalSpacing(12);

  // Contato
  auto* contato = new QFrame(inner);
  contato->setObjectName(QStringLiteral("grupoSuporte"));
  auto* cv = new QVBoxLayout(contato);
  cv->addWidget(Titulo(QStringLiteral("Contato"), contato));
  cv->addWidget(Titulo(QStringLiteral("Conversar com um de nossos técnicos"), contato, "textoDestaque"));
  cv->addWidget(Titulo(QStringLiteral("Seg a Sex das 08:00 às 11:30 e 13:00 às 18:00"), contato, "textoSecundario"));
  cv->addWidget(Titulo(QStringLiteral("Sáb das 08:00 às 11:30"), contato, "textoSecundario"));
  txPhone = Titulo(QString(), contato, "textoDestaque");
  cv->addWidget(txPhone);
  btnWhatsapp = new QPushButton(QStringLiteral("Whatsapp"), contato);
  btnWhatsapp->setObjectName(QStringLiteral("btnWhatsapp"));
  btnWhatsapp->setProperty("estilo", QStringLiteral("btnPrimario"));
  btnWhatsapp->setIcon(Icone(QStringLiteral("conversa"), Qt::white));
  btnWhatsapp->setMinimumHeight(44);
  cv->addWidget(btnWhatsapp, 0, Qt::AlignLeft);
  cv->addStretch();
  grid->addWidget(contato, 0, 0);

  // Backup
  auto* backup = new QFrame(inner);
  backup->setObjectName(QStringLiteral("grupoSuporte"));
  auto* bv = new QVBoxLayout(backup);
  bv->addWidget(Titulo(QStringLiteral("Backup"), backup));
  // The card is created as a child of the screen and moves under the group when the layout takes
  // it. The member is set in the same expression, and the closure reads it through this at the
  // tap, so the order of the two does not matter.
  bv->addWidget(rctBackup = Cartao(QStringLiteral("Cópia de segurança"), QStringLiteral("Clique aqui para efetuar o backup de seu banco de dados"),
                       QStringLiteral("backup"), [this](QWidget*) { rctBackupTap(); }));
  bv->addStretch();
  grid->addWidget(backup, 0, 1);

  // Acesso remoto
  auto* remoto = new QFrame(inner);
  remoto->setObjectName(QStringLiteral("grupoSuporte"));
  auto* rv = new QVBoxLayout(remoto);
  rv->addWidget(Titulo(QStringLiteral("Acesso remoto"), remoto));
  auto* cartoes = new QHBoxLayout;
  cartoes->addWidget(rcRustdesk = Cartao(QStringLiteral("Programa de acesso remoto 01"), QStringLiteral("Clique aqui para baixar"),
                            QStringLiteral("download"), [this](QWidget*) { rcRustdeskTap(); }));
  cartoes->addWidget(rctAnyDesk = Cartao(QStringLiteral("Programa de acesso remoto 02"), QStringLiteral("Clique aqui para baixar"),
                            QStringLiteral("download"), [this](QWidget*) { rctAnyDeskTap(); }));
  cartoes->addWidget(rctTeamViewer = Cartao(QStringLiteral("Programa de acesso remoto 03"), QStringLiteral("Clique aqui para baixar"),
                            QStringLiteral("download"), [this](QWidget*) { rctTeamViewerTap(); }));
  rv->addLayout(cartoes);
  // These names replace the shared "cartaoSuporte" that the card gives itself in its constructor,
  // so they have to come after Cartao.
  rcRustdesk->setObjectName(QStringLiteral("rcRustdesk"));
  rctAnyDesk->setObjectName(QStringLiteral("rctAnyDesk"));
  rctTeamViewer->setObjectName(QStringLiteral("rctTeamViewer"));
  rctBackup->setObjectName(QStringLiteral("rctBackup"));
  auto* nota = new QFrame(remoto);
  nota->setObjectName(QStringLiteral("notaAtencao"));
  auto* nv = new QVBoxLayout(nota);
  nv->addWidget(Titulo(QStringLiteral("Atenção"), nota, "textoDestaque"));
  nv->addWidget(Titulo(QStringLiteral("Baixar os programas de acesso remoto caso for solicitado por um dos técnicos de suporte."),
                       nota, "textoSecundario"));
  rv->addWidget(nota);
  // Row 1 spans both columns because the three cards stand side by side in it; the groups in row 0
  // take one column each.
  grid->addWidget(remoto, 1, 0, 1, 2);

  // Lista de pendências de sincronização
  auto* pendencias = new QFrame(inner);
  pendencias->setObjectName(QStringLiteral("grupoSuporte"));
  auto* pv = new QVBoxLayout(pendencias);
  pv->addWidget(Titulo(QStringLiteral("Lista de pendências de sincronização"), pendencias));
  btnErros = new QPushButton(QStringLiteral("Acessar"), pendencias);
  btnErros->setObjectName(QStringLiteral("btnSecundario"));
  btnErros->setIcon(Icone(QStringLiteral("lista-erros"), kCorDestaque));
  btnErros->setMinimumHeight(44);
  pv->addWidget(btnErros, 0, Qt::AlignLeft);
  pv->addStretch();
  grid->addWidget(pendencias, 2, 0);
  // Row 3 holds nothing and takes the spare height, so the groups keep to the top on a tall
  // window.
  grid->setRowStretch(3, 1);
  // The scroll area takes ownership of the content here, after its layout has been set and filled,
  // as QScrollArea expects.
  scroll->setWidget(inner);
  Conteudo()->addWidget(scroll, 1);

  connect(voltar, &QPushButton::clicked, this, [this] { btnVoltarClick(); });
  connect(btnWhatsapp, &QPushButton::clicked, this, [this] { btnWhatsappTap(); });
  connect(btnErros, &QPushButton::clicked, this, [this] { btnErrosTap(); });
  // The text is set here as well as in FrameEnter, so the label is filled even before the screen
  // is first entered.
  txPhone->setText(TextoTelefone());
}

// Builds one tappable card: the picture at the left, title and text stacked at the right taking
// the remaining width. The closure is called with a null widget, so a handler must not use its
// argument; the callers here ignore it and use their own member.
QWidget* TFrmSuporte::Cartao(const QString& titulo, const QString& texto, const QString& icone,
                             std::function<void(QWidget*)> tap) {
  auto* c = new TCartaoToque(this, [tap] { tap(nullptr); });
  auto* h = new QHBoxLayout(c);
  auto* ic = new QLabel(c);
  // Drawn at the screen's pixel ratio so it stays sharp: 32 logical pixels at a ratio of 2 need a
  // 64-pixel picture.
  ic->setPixmap(IconePixmap(icone, 32, kCorDestaque, devicePixelRatioF()));
  ic->setFixedSize(40, 40);
  auto* tv = new QVBoxLayout;
  tv->setSpacing(2);
  tv->addWidget(Titulo(titulo, c, "textoDestaque"));
  tv->addWidget(Titulo(texto, c, "textoSecundario"));
  h->addWidget(ic);
  h->addLayout(tv, 1);
  return c;
}

// Reads the configuration on each call and keeps no copy, so a changed number shows the next time
// the text is asked for.
QString TFrmSuporte::TextoTelefone() const {
  return QStringLiteral("Fone: ") +
         QString::fromStdString(kv::core::FormatarTelefone(TSuporteConfig::Atual().telefone.toStdString()));
}

// Gate in front of the download and backup cards: a false result ends the handler before anything
// is opened or copied. The Whatsapp, back and error list buttons do not pass through it.
bool TFrmSuporte::Guardar(QWidget* cartao) { return ComponentClick(cartao, 100); }

void TFrmSuporte::FrameEnter() {
  if (auto* w = TFrmBackGround::Instance()) w->MenuVisivel(false);
  // The screen object may stay alive between visits, so the number is read anew on entering.
  txPhone->setText(TextoTelefone());
}

void TFrmSuporte::FrameExit() {
  if (auto* w = TFrmBackGround::Instance()) w->MenuVisivel(true);
}

void TFrmSuporte::btnVoltarClick() {
  // Both the window and its route controller can be absent, so each is tested before the call.
  if (auto* w = TFrmBackGround::Instance(); w && w->Route()) w->Route()->Back("", TRouteParams::New());
}

void TFrmSuporte::btnErrosTap() {
  if (auto* w = TFrmBackGround::Instance(); w && w->Route()) w->Route()->Open("ROUTE/ERROS");
}

void TFrmSuporte::btnWhatsappTap() {
  const auto c = TSuporteConfig::Atual();
  // The user closures are optional; without them the message is built with an empty name and
  // e-mail instead of calling an empty function, which would throw.
  const QString nome = ShellServices().NomeUsuario ? ShellServices().NomeUsuario() : QString();
  const QString email = ShellServices().EmailUsuario ? ShellServices().EmailUsuario() : QString();
  Abrir(LinkWhatsapp(c.whatsappHost, c.telefone, MensagemSuporte(nome, email)));
}

void TFrmSuporte::rcRustdeskTap() {
  if (Guardar(rcRustdesk)) Abrir(TSuporteConfig::Atual().rustdeskUrl);
}
void TFrmSuporte::rctAnyDeskTap() {
  if (Guardar(rctAnyDesk)) Abrir(TSuporteConfig::Atual().anydeskUrl);
}
void TFrmSuporte::rctTeamViewerTap() {
  if (Guardar(rctTeamViewer)) Abrir(TSuporteConfig::Atual().teamviewerUrl);
}

// Runs in a fixed order: gate, window, service, overlay, work. The service is tested before the
// overlay opens, so a missing one ends in a notice and leaves no overlay waiting. Both closures
// hold the window by QPointer, because it may close while the copy is being made.
void TFrmSuporte::rctBackupTap() {
  if (!Guardar(rctBackup)) return;
  auto* w = TFrmBackGround::Instance();
  if (!w) return;
  if (!ShellServices().BackupBanco) {
    w->ExibirMensagemAviso(QStringLiteral("O banco de dados ainda não está disponível para backup."),
                           QStringLiteral("aviso"), QStringLiteral("TopCentro"), 5);
    return;
  }
  w->ExibirAguardando(QStringLiteral("Efetuando backup..."));
  QPointer<TFrmBackGround> janela(w);
  Anonymous(
      [janela] {
        // Keeps the waiting overlay up for at least half a second, so a quick copy does not make
        // it flash by.
        QThread::msleep(500);
        try {
          ShellServices().BackupBanco();
        } catch (const std::exception& e) {
          // The worker routine drops a failure of its work and the overlay closes all the same, so a
          // backup that failed (no copy made, or not sent) would look as if it had run: say so.
          if (janela)
            janela->ExibirMensagemAviso(QString::fromStdString(kv::core::MensagemOperador(e)), QStringLiteral("erro"), QStringLiteral("TopCentro"), 5);
        }
      },
      [janela] {
        // Closes the overlay after success and failure alike, since the work above catches its own
        // exceptions.
        if (janela) janela->FecharAguardando();
      });
}

}  // namespace kv::shell
