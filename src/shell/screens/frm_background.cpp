#include "shell/screens/frm_background.h"
#include "shell/screens/filtro_pai.h"

#include "core/downloads_segundo_plano.h"
#include "core/classe_empresa.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QDesktopServices>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QInputMethod>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QRadioButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QScroller>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <utility>
#include <cctype>
#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

#include "core/dm.h"
#include "core/encerramento.h"
#include "core/mensagens_erro.h"
#include "core/registro_excecao.h"
#include "core/transferencias.h"
#include "sync/resource_api.h"
#include "sync/sincronizacao_global.h"
#include "sync/sincronizacao_interno.h"
#include "sync/sincronizacao_parent.h"
#include "sync/sincronizacao_ui.h"
#include "shell/login.h"
#include "shell/route_table.h"
#include "shell/screens/aguardando.h"
#include "shell/screens/frm_pai.h"
#include "shell/screens/icons.h"
#include "shell/screens/mensagem_aviso.h"
#include "shell/screens/mensagem_pergunta.h"
#include "shell/screens/screen_registry.h"
#include "shell/svg_controller.h"
#include "shell/screens/teclado.h"
#include "shell/shell_services.h"
#include "shell/worker.h"
#include "shell/screens/util_telas.h"

namespace kv::shell {

namespace {

// The side menu's entries: each one entry high, one step apart.
constexpr int kEntradaMenuAltura = 46;
constexpr int kEntradaMenuEspaco = 2;
constexpr int kEntradaMenuPasso = kEntradaMenuAltura + kEntradaMenuEspaco;

// The part shared by an entry's icon, highlighted icon and text names ("svgGerencial",
// "svgGerencialClicado", "txtGerencial" for the entry "lyBtnGerencial").
QString ParteNomeEntradaMenu(const std::string& entrada) {
  static const std::pair<const char*, const char*> partes[] = {
      {"lyBtnVenda", "Venda"},           {"lyBtnConsultarPedidos", "Pedidos"},
      {"lyBtnConsultarVendas", "Vendas"}, {"lyBtnConsultarCupons", "Cupons"},
      {"lyBtnDevolucao", "Devolucao"},   {"lyBtnValeCredito", "ValeCredito"},
      {"lyBtnCadastroClientes", "Clientes"}, {"lyBtnCadastroProdutos", "Produtos"},
      {"lyBtnEtiquetas", "Etiquetas"},   {"lyBtnCrediario", "Crediario"},
      {"lyBtnControleCaixa", "ControleCaixa"}, {"lyBtnGerencial", "Gerencial"},
      {"lyBtnConfiguracao", "Configuracao"}, {"lyBtnAcessarKorvessaWeb", "KorvessaWeb"},
      {"lyBtnFechar", "Fechar"}};
  for (const auto& [e, parte] : partes)
    if (entrada == e) return QString::fromLatin1(parte);
  return QString::fromStdString(entrada.substr(entrada.rfind("lyBtn") == 0 ? 5 : 0));
}

// The company's name in the top bar: whole up to 240 pixels, then cut with "…" (whole in the hint). It
// asks the bar for no more than 100 pixels and takes what the bar has left, so that neither a long name
// nor what else the bar shows (the errors button) ever makes the bar, and with it the window, wider
// than the screen.
class TRotuloNomeEmpresa : public QLabel {
 public:
  static constexpr int kLarguraMaxima = 240;
  static constexpr int kLarguraMinima = 100;
  explicit TRotuloNomeEmpresa(QWidget* parent) : QLabel(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  }
  void DefinirNome(const QString& nome) {
    FNome = nome;
    setToolTip(nome);
    Cortar();
    updateGeometry();
  }
  QSize sizeHint() const override {
    ensurePolished();
    return {std::min(Inteira(), kLarguraMaxima), QLabel::sizeHint().height()};
  }
  QSize minimumSizeHint() const override {
    ensurePolished();
    return {std::min(Inteira(), kLarguraMinima), QLabel::minimumSizeHint().height()};
  }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QLabel::resizeEvent(e);
    Cortar();
  }
  void changeEvent(QEvent* e) override {
    QLabel::changeEvent(e);
    if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange) {
      Cortar();
      updateGeometry();
    }
  }

 private:
  int Inteira() const { return fontMetrics().horizontalAdvance(FNome) + 2; }
  void Cortar() {
    const int largura = std::min(contentsRect().width(), kLarguraMaxima);
    const QString texto = fontMetrics().elidedText(FNome, Qt::ElideRight, std::max(largura, 0));
    if (texto != text()) QLabel::setText(texto);
  }
  QString FNome;
};

// The side menu's list of entries. When they do not all fit, it shows as many whole entries as fit
// and leaves the rest of its height empty above the footer (an entry is never drawn in part under it),
// and it rests only on whole entries: the wheel moves one entry, a finger's drag and the scroll bar
// stop on one.
class TRolagemMenu : public QScrollArea {
 public:
  explicit TRolagemMenu(QWidget* parent) : QScrollArea(parent) {
    connect(verticalScrollBar(), &QScrollBar::sliderReleased, this, [this] { Encaixar(); });
  }
  // `entradas`: how many entries are shown.
  void AjustarEntradas(int entradas) {
    FEntradas = entradas;
    Ajustar();
  }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QScrollArea::resizeEvent(e);
    Ajustar();
  }

 private:
  void Ajustar() {
    const int altura = height() - 2 * frameWidth();
    const int conteudo = FEntradas * kEntradaMenuPasso - kEntradaMenuEspaco;
    int sobra = 0;
    if (conteudo > altura && altura > 0) {
      const int cabem = std::max(1, (altura + kEntradaMenuEspaco) / kEntradaMenuPasso);
      sobra = std::max(0, altura - (cabem * kEntradaMenuPasso - kEntradaMenuEspaco));
    }
    if (viewportMargins().bottom() != sobra) setViewportMargins(0, 0, 0, sobra);
    verticalScrollBar()->setSingleStep(kEntradaMenuPasso);
    QScroller::scroller(viewport())->setSnapPositionsY(0, kEntradaMenuPasso);
    Encaixar();
  }
  void Encaixar() {
    QScrollBar* b = verticalScrollBar();
    const int v = (b->value() + kEntradaMenuPasso / 2) / kEntradaMenuPasso * kEntradaMenuPasso;
    b->setValue(std::min(v, b->maximum()));
  }
  int FEntradas = 0;
};
TFrmBackGround* gInstance = nullptr;
// After the window is first shown: the splash or the first screen is drawn by then.
constexpr int kPrepararSombrasMs = 400;

QString VersaoInteira() {
  QString digits;
  for (QChar c : QStringLiteral(KV_VERSION ".0"))
    if (c.isDigit()) digits += c;
  bool ok = false;
  const int v = digits.toInt(&ok);
  return ok ? QString::number(v) : QStringLiteral("-1");
}

QString SiteAtualizacao() {
  const QString v = qEnvironmentVariable("KV_UPDATE_SITE");
  return v.isEmpty() ? QStringLiteral("https://atualizacao.korvessa.com.br/") : v;
}

void AbrirEndereco(const QString& url) {
  if (url.trimmed().isEmpty()) return;
  if (ShellServices().AbrirUrl)
    ShellServices().AbrirUrl(url);
  else
    QDesktopServices::openUrl(QUrl(url));
}

QToolButton* BotaoJanela(QWidget* parent, const QString& icone, const QString& dica) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QStringLiteral("btnJanela"));
  b->setIcon(Icone(icone));
  b->setIconSize(QSize(20, 20));
  b->setFixedSize(36, 36);
  b->setToolTip(dica);
  b->setCursor(Qt::PointingHandCursor);
  b->setFocusPolicy(Qt::NoFocus);
  return b;
}
// Parts of the window shown and hidden together are laid out once, with the rest of what changes
// before the window is next drawn: each part shown on a shown window would lay the whole window out
// (and the screen in it) there and then.
class TDisposicaoUnica {
 public:
  explicit TDisposicaoUnica(QWidget* janela) : FJanela(janela), FLayout(janela->layout()) {
    if (FLayout && FLayout->isEnabled())
      FLayout->setEnabled(false);
    else
      FLayout = nullptr;
  }
  ~TDisposicaoUnica() {
    if (!FLayout) return;
    FLayout->setEnabled(true);
    QCoreApplication::postEvent(FJanela, new QEvent(QEvent::LayoutRequest));
  }
  TDisposicaoUnica(const TDisposicaoUnica&) = delete;
  TDisposicaoUnica& operator=(const TDisposicaoUnica&) = delete;

 private:
  QWidget* FJanela;
  QLayout* FLayout;
};

// The words of the upload errors button in the top bar.
const QString& TextoErrosEnvio() {
  static const QString t = QStringLiteral("Erros no envio de registros ao Korvessa Web");
  return t;
}

// Does the open sale hold any line, cancelled ones included? A sale whose lines were all cancelled
// still has a story the next user must not inherit. A failed read answers yes: the log-off waits.
bool VendaAbertaTemLinhas() {
  const auto& idAberta = kv::sync::SincronizacaoUI().VendaAbertaIdpk;
  const std::string id = idAberta ? idAberta() : std::string();
  if (id.empty()) return false;
  try {
    const long long idpk = std::stoll(id);
    auto q = kv::core::CriarQuery(&kv::core::DM().conexaoLeitura, nullptr,
                                  "select vei_venda_idpk from venda_itens where vei_venda_idpk = :venda");
    q->ParamByName("venda").SetValue(kv::db::Value(idpk));
    q->Open();
    return !q->Eof();
  } catch (const std::exception& e) {
    if (ShellServices().RegistrarExcecao)
      ShellServices().RegistrarExcecao(QStringLiteral("DesconectarUsuario"), QStringLiteral("form.principal"),
                                       QString::fromUtf8(e.what()));
    return true;
  }
}

}  // namespace

// The place the route controller shows screens in.
class TScreenHost : public QWidget, public IRouteHost {
 public:
  explicit TScreenHost(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("lyFundoFrames"));
    setAttribute(Qt::WA_StyledBackground, true);
  }
  void AttachFrame(IRouteFrame* frame) override {
    auto* w = dynamic_cast<QWidget*>(frame);
    if (!w) return;
    if (w->parentWidget() != this) w->setParent(this);
    w->setGeometry(rect());
    w->show();
    w->raise();
  }
  void PrepareFrame(IRouteFrame* frame) override {
    auto* w = dynamic_cast<QWidget*>(frame);
    if (!w) return;
    if (w->parentWidget() != this) w->setParent(this);
    w->hide();
    w->setGeometry(rect());
    // The style sheet is resolved for every widget of the screen now, and its layout worked out at
    // the host's size, instead of on its first showing.
    w->ensurePolished();
    frame->PrepararAntesDeExibir();
    if (QLayout* l = w->layout()) l->activate();
    DesenharFora(w);
    // Shown once beside the host, where nothing of it can be seen, and hidden again: a screen's first
    // showing walks every part of it (the moves and sizes it was given while hidden, the show events,
    // its layouts), about 3 ms of the payment screen's first entry; the drawing off screen above does
    // not. Outside the host's area the showing paints nothing.
    w->move(width(), 0);
    w->show();
    w->hide();
    w->setGeometry(rect());
  }
  void DetachFrame(IRouteFrame* frame) override {
    auto* w = dynamic_cast<QWidget*>(frame);
    if (!w) return;
    // The screen leaving lets go of the keyboard first: hiding the widget that has it would make Qt
    // walk the window's whole focus chain (every card of a large sale) for another one to take it;
    // the screen coming in takes it on entering.
    if (QWidget* foco = QApplication::focusWidget(); foco && (foco == w || w->isAncestorOf(foco))) foco->clearFocus();
    w->hide();
  }
  void FrameEntered(IRouteFrame*) override {
    if (auto* j = qobject_cast<TFrmBackGround*>(parentWidget())) j->AgendarFocoTela();
  }
  void AnimateFrame(IRouteFrame* frame, TREffectType effect) override {
    auto* w = dynamic_cast<QWidget*>(frame);
    if (!w) return;
    if (effect == TREffectType::etCenterToSides) {
      // From a 50 x 50 square near the middle to the whole host: position and size at once.
      w->raise();
      auto* a = new QPropertyAnimation(w, "geometry", w);
      a->setDuration(400);
      a->setEasingCurve(QEasingCurve::OutBack);
      a->setStartValue(QRect(width() / 2 - 50, height() / 2 - 50, 50, 50));
      a->setEndValue(rect());
      a->start(QAbstractAnimation::DeleteWhenStopped);
      return;
    }
    QPoint start;
    switch (effect) {
      case TREffectType::etRightToLeft: start = QPoint(width(), 0); break;
      case TREffectType::etLeftToRight: start = QPoint(-width(), 0); break;
      default: start = QPoint(0, height()); break;
    }
    auto* a = new QPropertyAnimation(w, "pos", w);
    a->setDuration(400);
    a->setEasingCurve(QEasingCurve::OutBack);
    a->setStartValue(start);
    a->setEndValue(QPoint(0, 0));
    a->start(QAbstractAnimation::DeleteWhenStopped);
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    for (QObject* o : children())
      if (auto* w = qobject_cast<QWidget*>(o)) w->setGeometry(rect());
  }
  void paintEvent(QPaintEvent* e) override {
    QWidget::paintEvent(e);
    for (QObject* o : children())
      if (auto* w = qobject_cast<QWidget*>(o); w && w->isVisible()) return;
    // Nothing shown yet: the product's name over the background.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f = font();
    f.setPointSize(28);
    f.setBold(true);
    p.setFont(f);
    p.setPen(kCorDestaque);
    p.drawText(rect().adjusted(0, -30, 0, -30), Qt::AlignCenter, QStringLiteral("Korvessa Local"));
    f.setPointSize(12);
    f.setBold(false);
    p.setFont(f);
    p.setPen(QColor(0x6B, 0x72, 0x80));
    p.drawText(rect().adjusted(0, 40, 0, 40), Qt::AlignCenter, QStringLiteral("Versão %1").arg(QStringLiteral(KV_VERSION)));
  }
};

// Layer above everything else: shown while one of its overlays is shown.
class TOverlayLayer : public QWidget {
 public:
  explicit TOverlayLayer(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("lyFundoFrameAux"));
    hide();
  }
  void Atualizar() {
    bool any = false;
    for (QObject* o : children())
      if (auto* w = qobject_cast<QWidget*>(o); w && !w->isHidden()) any = true;
    setVisible(any);
    if (any) raise();
  }

 protected:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::ChildAdded) {
      if (auto* c = static_cast<QChildEvent*>(e)->child(); c && c->isWidgetType()) c->installEventFilter(this);
    } else if (e->type() == QEvent::ChildRemoved) {
      QTimer::singleShot(0, this, [this] { Atualizar(); });
      if (AoFechar) AoFechar();
    }
    return QWidget::event(e);
  }
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::ShowToParent || e->type() == QEvent::HideToParent) Atualizar();
    if (e->type() == QEvent::HideToParent && AoFechar) AoFechar();
    return false;
  }

 public:
  // An overlay of the layer was hidden or taken away.
  std::function<void()> AoFechar;
  void resizeEvent(QResizeEvent*) override {
    for (QObject* o : children())
      if (auto* w = qobject_cast<QWidget*>(o)) w->setGeometry(rect());
  }
};

TFrmBackGround* TFrmBackGround::Instance() { return gInstance; }

TFrmBackGround::TFrmBackGround(QWidget* parent) : QWidget(parent) { FormCreate(); }

void TFrmBackGround::FormCreate() {
  gInstance = this;
  setObjectName(QStringLiteral("FrmBackGround"));
  // The icon loader's waiting animation: a spinner over the control while its icon downloads.
  SVGController::SetPlaceholder([](QObject* alvo, const QString&) -> std::function<void()> {
    auto* controle = qobject_cast<QWidget*>(alvo);
    if (!controle) return {};
    QPointer<TSpinner> espera = new TSpinner(controle, std::max(8, std::min(controle->width(), controle->height())));
    espera->setGeometry(0, 0, controle->width(), controle->height());
    espera->setRunning(true);
    espera->show();
    return [espera] {
      if (!espera) return;
      espera->setRunning(false);
      espera->hide();
      espera->deleteLater();
    };
  });
  setWindowTitle(QStringLiteral("Korvessa Local"));
  setAttribute(Qt::WA_StyledBackground, true);
  resize(1024, 768);
  if (QScreen* s = QGuiApplication::primaryScreen()) {
    const QRect area = s->availableGeometry();
    setWindowFlag(Qt::FramelessWindowHint, true);
    setGeometry(area);
    FAplicacaoMaximizada = true;
  }

  auto* raiz = new QVBoxLayout(this);
  raiz->setContentsMargins(0, 0, 0, 0);
  raiz->setSpacing(0);
  CriarBarra();
  raiz->addWidget(rcBarra);
  auto* corpo = new QHBoxLayout;
  corpo->setSpacing(0);
  CriarMenu();
  corpo->addWidget(multiView);
  auto* direita = new QVBoxLayout;
  direita->setSpacing(0);
  rcAvisoVersao = new QFrame(this);
  rcAvisoVersao->setObjectName(QStringLiteral("rcAvisoVersao"));
  rcAvisoVersao->setFixedHeight(40);
  {
    auto* h = new QHBoxLayout(rcAvisoVersao);
    h->setContentsMargins(16, 0, 8, 0);
    txtVersaoNova = new QLabel(rcAvisoVersao);
    txtVersaoNova->setObjectName(QStringLiteral("txtVersaoNova"));
    auto* atualizar = new QPushButton(QStringLiteral("Atualizar agora"), rcAvisoVersao);
    atualizar->setObjectName(QStringLiteral("btnBanner"));
    auto* notas = new QPushButton(QStringLiteral("Notas de atualização"), rcAvisoVersao);
    notas->setObjectName(QStringLiteral("btnBanner"));
    h->addWidget(txtVersaoNova, 1);
    h->addWidget(atualizar);
    h->addWidget(notas);
    connect(notas, &QPushButton::clicked, this, [this, notas] {
      Guardar(notas);
      AbrirEndereco(SiteAtualizacao() + QStringLiteral("?sistema=korvessa-local"));
    });
    connect(atualizar, &QPushButton::clicked, this, [this, atualizar] {
      Guardar(atualizar);
      if (ShellServices().EfetuarAtualizacao) ShellServices().EfetuarAtualizacao();
    });
  }
  rcAvisoVersao->hide();
  direita->addWidget(rcAvisoVersao);
  lyFundoFrames = new TScreenHost(this);
  direita->addWidget(lyFundoFrames, 1);
  corpo->addLayout(direita, 1);
  raiz->addLayout(corpo, 1);

  // Overlay layer, input blocker and toast float above the layout.
  lyBloquearTela = new QWidget(this);
  lyBloquearTela->setObjectName(QStringLiteral("lyBloquearTela"));
  lyBloquearTela->hide();
  rcApoio = new QWidget(this);
  rcApoio->setObjectName(QStringLiteral("rcApoio"));
  {
    // One sample of each shared button style and an edit: what a screen's control of that kind looks
    // like, drawn from the style sheet (a screen's own control takes the style by the same name).
    auto* amostras = new QHBoxLayout(rcApoio);
    for (const char* estilo : {"btnPrimario", "btnSecundario", "btnConfirmarAzul", "btnVerde"}) {
      auto* b = new QPushButton(rcApoio);
      b->setObjectName(QString::fromLatin1(estilo));
      b->setFocusPolicy(Qt::NoFocus);
      amostras->addWidget(b);
    }
    auto* edit = new QLineEdit(rcApoio);
    edit->setObjectName(QStringLiteral("edtApoio"));
    edit->setFocusPolicy(Qt::NoFocus);
    amostras->addWidget(edit);
  }
  rcApoio->hide();
  lyFundoFrameAux = new TOverlayLayer(this);
  lyFundoFrameAux->AoFechar = [this] { AgendarFocoTela(); };
  FAguardando = new TFrmAguardando(lyFundoFrameAux);
  FCarregandoLista = new TFrmAguardando(lyFundoFrameAux);
  FMensagemAviso = new TFrmMensagemAviso(this);

  // Popup of the user photo.
  rcOpcoesUsuario = new QFrame(this);
  rcOpcoesUsuario->setObjectName(QStringLiteral("rcOpcoesUsuario"));
  rcOpcoesUsuario->setFixedWidth(260);
  {
    auto* shadow = new QGraphicsDropShadowEffect(rcOpcoesUsuario);
    shadow->setBlurRadius(20);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(0, 0, 0, 50));
    rcOpcoesUsuario->setGraphicsEffect(shadow);
    auto* v = new QVBoxLayout(rcOpcoesUsuario);
    lblUsuarioNome = new QLabel(rcOpcoesUsuario);
    lblUsuarioNome->setObjectName(QStringLiteral("lblUsuarioNome"));
    lblUsuarioEmail = new QLabel(rcOpcoesUsuario);
    lblUsuarioEmail->setObjectName(QStringLiteral("lblUsuarioEmail"));
    v->addWidget(lblUsuarioNome);
    v->addWidget(lblUsuarioEmail);
    auto* editar = new QPushButton(QStringLiteral("Editar perfil"), rcOpcoesUsuario);
    auto* adicionar = new QPushButton(QStringLiteral("Adicionar novo usuário"), rcOpcoesUsuario);
    auto* desconectar = new QPushButton(QStringLiteral("Desconectar usuário"), rcOpcoesUsuario);
    for (auto* b : {editar, adicionar, desconectar}) {
      b->setObjectName(QStringLiteral("btnOpcaoUsuario"));
      v->addWidget(b);
    }
    connect(editar, &QPushButton::clicked, this, [this, editar] {
      Guardar(editar);
      AbrirKorvessaWeb(QStringLiteral("/a/configuracao/usuario"));
    });
    connect(adicionar, &QPushButton::clicked, this, [this] {
      rcOpcoesUsuario->hide();
      if (FRoute) FRoute->Open("ROUTE/USUARIOLOGADO");
    });
    connect(desconectar, &QPushButton::clicked, this, [this, desconectar] {
      Guardar(desconectar);
      DesconectarUsuario();
    });
  }
  rcOpcoesUsuario->hide();

  // Shortcuts of the whole window, gathered in the action list actPrincipal.
  actPrincipal = new QObject(this);
  actPrincipal->setObjectName(QStringLiteral("actPrincipal"));
  FActSincronizar = new QAction(QStringLiteral("Sincronizar"), actPrincipal);
  FActSincronizar->setObjectName(QStringLiteral("ActSincronizar"));
  FActSincronizar->setShortcut(QKeySequence(Qt::Key_F5));
  FActSincronizar->setShortcutContext(Qt::WindowShortcut);
  connect(FActSincronizar, &QAction::triggered, this, [this] { btnSincronizarClick(); });
  addAction(FActSincronizar);
  actAbrirGaveta = new QAction(QStringLiteral("Abrir gaveta"), actPrincipal);
  actAbrirGaveta->setObjectName(QStringLiteral("actAbrirGaveta"));
  actAbrirGaveta->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
  actAbrirGaveta->setShortcutContext(Qt::WindowShortcut);
  connect(actAbrirGaveta, &QAction::triggered, this, [this] {
    if (FBarraAtiva) AbrirGaveta();
  });
  addAction(actAbrirGaveta);

  FMenu.RouteAvailable = [this](const std::string& r) { return FRoute && FRoute->IsRegistered(r); };
  FMenu.Param = [](const QString& k) { return ShellServices().Parametro ? ShellServices().Parametro(k) : QString(); };
  FMenu.SolicitarSenhaSupervisor = [](const QString& d, std::function<void()> ok) {
    if (ShellServices().SolicitarSenhaSupervisor) ShellServices().SolicitarSenhaSupervisor(d, std::move(ok));
  };
  FMenu.OpenRoute = [this](const std::string& r, bool empty) { AbrirRotaMenu(r, empty); };
  FMenu.Executar = [this](TMenuAcao acao) {
    if (acao == TMenuAcao::Fechar) close();
    if (acao == TMenuAcao::KorvessaWeb) AbrirKorvessaWeb(QStringLiteral("/a/painel-gerencial"));
    if (acao == TMenuAcao::Etiquetas) AbrirKorvessaImpressao();
  };
  FMenu.Guard = [this](const std::string& name) {
    GarantirMenu();
    for (auto& [n, b] : FBotoesMenu)
      if (n == name) Guardar(b);
  };
  FMenu.Changed = [this] { AtualizarMenu(); };

  multiView->hide();
  ControleBarra(false);
  qApp->installEventFilter(this);
}

std::string NomeComponenteTela(const IRouteFrame& tela) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> d(abi::__cxa_demangle(typeid(tela).name(), nullptr, nullptr, &status), std::free);
  std::string nome = status == 0 && d ? d.get() : typeid(tela).name();
  if (const size_t p = nome.rfind("::"); p != std::string::npos) nome.erase(0, p + 2);
  if (nome.size() > 1 && nome[0] == 'T' && std::isupper(static_cast<unsigned char>(nome[1]))) nome.erase(0, 1);
  return nome;
}

TFrmBackGround::~TFrmBackGround() {
  if (gInstance == this) kv::core::DefinirProvedorTelaAtiva({});
  qApp->removeEventFilter(this);
  // The overlays freed with the window hand the keyboard to nobody.
  if (lyFundoFrameAux) lyFundoFrameAux->AoFechar = nullptr;
  FFechando = true;
  FRoute.reset();
  if (gInstance == this) gInstance = nullptr;
}

void TFrmBackGround::CriarBarra() {
  rcBarra = new QWidget(this);
  rcBarra->setObjectName(QStringLiteral("rcBarra"));
  rcBarra->setAttribute(Qt::WA_StyledBackground, true);
  rcBarra->setFixedHeight(40);
  // What the bar holds never widens the window past the screen: the bar gives up room (the company's
  // name is cut) instead of asking the window for more.
  rcBarra->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  auto* h = new QHBoxLayout(rcBarra);
  h->setContentsMargins(12, 2, 8, 2);
  h->setSpacing(6);

  rcEmpresa = new QFrame(rcBarra);
  rcEmpresa->setObjectName(QStringLiteral("rcEmpresa"));
  rcEmpresa->setToolTip(QStringLiteral("Clique para selecionar a empresa"));
  rcEmpresa->setFixedHeight(36);
  {
    auto* eh = new QHBoxLayout(rcEmpresa);
    eh->setContentsMargins(6, 1, 10, 1);
    imgEmpresaLogo = new QLabel(rcEmpresa);
    imgEmpresaLogo->setObjectName(QStringLiteral("imgEmpresaLogo"));
    imgEmpresaLogo->setFixedSize(32, 32);
    imgEmpresaLogo->setAlignment(Qt::AlignCenter);
    imgEmpresaLogo->setPixmap(imgEmpresaDefault(26));
    eh->addWidget(imgEmpresaLogo);
    auto* textos = new QVBoxLayout;
    textos->setSpacing(0);
    lblEmpresaNome = new TRotuloNomeEmpresa(rcEmpresa);
    lblEmpresaNome->setObjectName(QStringLiteral("lblEmpresaNome"));
    lblEmpresaDocumento = new QLabel(rcEmpresa);
    lblEmpresaDocumento->setObjectName(QStringLiteral("lblEmpresaDocumento"));
    textos->addWidget(lblEmpresaNome);
    textos->addWidget(lblEmpresaDocumento);
    eh->addLayout(textos);
    imgEmpresaSeta = new QLabel(rcEmpresa);
    imgEmpresaSeta->setObjectName(QStringLiteral("imgEmpresaSeta"));
    imgEmpresaSeta->setPixmap(IconePixmap(QStringLiteral("seta-baixo"), 18));
    eh->addWidget(imgEmpresaSeta);
  }
  h->addWidget(rcEmpresa);
  h->addStretch(1);

  // The errors button: its icon and its words in two lines, so that the whole text fits the 40-pixel bar
  // beside the sync block on a 1024-pixel screen.
  btnErrosSinc = new QPushButton(rcBarra);
  btnErrosSinc->setObjectName(QStringLiteral("btnErrosSinc"));
  btnErrosSinc->setToolTip(QStringLiteral("Clique para ver os erros de sincronização!"));
  {
    auto* eh = new QHBoxLayout(btnErrosSinc);
    eh->setContentsMargins(8, 0, 8, 0);
    eh->setSpacing(6);
    auto* icone = new QLabel(btnErrosSinc);
    icone->setPixmap(IconePixmap(QStringLiteral("lista-erros"), 18, QColor(0xDC, 0x26, 0x26)));
    icone->setAttribute(Qt::WA_TransparentForMouseEvents);
    lblErros = new QLabel(TextoErrosEnvio(), btnErrosSinc);
    lblErros->setObjectName(QStringLiteral("lblErros"));
    lblErros->setWordWrap(true);
    lblErros->setAttribute(Qt::WA_TransparentForMouseEvents);
    eh->addWidget(icone);
    eh->addWidget(lblErros, 1);
  }
  btnErrosSinc->hide();
  connect(btnErrosSinc, &QPushButton::clicked, this, [this] {
    if (FRoute) FRoute->Open("ROUTE/ERROS");
  });
  h->addWidget(btnErrosSinc);

  lyLoadingSincronizacao = new TSpinner(rcBarra, 22);
  lyLoadingSincronizacao->setObjectName(QStringLiteral("lyLoadingSincronizacao"));
  lyLoadingSincronizacao->setRunning(false);
  h->addWidget(lyLoadingSincronizacao);

  lyInfoSincronizacao = new QWidget(rcBarra);
  {
    auto* sh = new QHBoxLayout(lyInfoSincronizacao);
    sh->setContentsMargins(0, 0, 0, 0);
    btnSincronizar = new QPushButton(QStringLiteral("Sincronizar (F5)"), lyInfoSincronizacao);
    btnSincronizar->setObjectName(QStringLiteral("btnSincronizar"));
    btnSincronizar->setIcon(Icone(QStringLiteral("sincronizar"), Qt::white));
    btnSincronizar->setFixedHeight(36);
    btnSincronizar->setFocusPolicy(Qt::NoFocus);
    auto* textos = new QVBoxLayout;
    textos->setSpacing(0);
    txtStatusSinc = new QLabel(lyInfoSincronizacao);
    txtStatusSinc->setObjectName(QStringLiteral("txtStatusSinc"));
    txtUltimaSinc = new QLabel(lyInfoSincronizacao);
    txtUltimaSinc->setObjectName(QStringLiteral("txtUltimaSinc"));
    textos->addWidget(txtStatusSinc);
    textos->addWidget(txtUltimaSinc);
    sh->addWidget(btnSincronizar);
    sh->addLayout(textos);
    connect(btnSincronizar, &QPushButton::clicked, this, [this] { btnSincronizarClick(); });
  }
  h->addWidget(lyInfoSincronizacao);
  h->addSpacing(4);

  btnSuporte = BotaoJanela(rcBarra, QStringLiteral("suporte"), QStringLiteral("Suporte"));
  btnTelaCheia = BotaoJanela(rcBarra, QStringLiteral("tela-cheia"), QStringLiteral("Usar korvessa em tela cheia"));
  btnMinimizar = BotaoJanela(rcBarra, QStringLiteral("minimizar"), QStringLiteral("Minimizar"));
  btnTamanho = BotaoJanela(rcBarra, QStringLiteral("maximizar"), QStringLiteral("Tamanho da janela"));
  btnFechar = BotaoJanela(rcBarra, QStringLiteral("fechar"), QStringLiteral("Fechar"));
  btnFechar->setObjectName(QStringLiteral("btnJanelaFechar"));
  for (auto* b : {btnSuporte, btnTelaCheia, btnMinimizar, btnTamanho, btnFechar}) h->addWidget(b);
  connect(btnSuporte, &QToolButton::clicked, this, [this] {
    Guardar(btnSuporte);
    if (FRoute) FRoute->Open("ROUTE/SUPORTE");
  });
  connect(btnTelaCheia, &QToolButton::clicked, this, [this] {
    Guardar(btnTelaCheia);
    AlternarTelaCheia();
  });
  connect(btnMinimizar, &QToolButton::clicked, this, [this] { setWindowState(windowState() | Qt::WindowMinimized); });
  connect(btnTamanho, &QToolButton::clicked, this, [this] {
    Guardar(btnTamanho);
    AlternarTamanhoJanela();
  });
  connect(btnFechar, &QToolButton::clicked, this, [this] { close(); });

  rrUsuario = new QToolButton(rcBarra);
  rrUsuario->setObjectName(QStringLiteral("rrUsuario"));
  rrUsuario->setIcon(Icone(QStringLiteral("usuario"), kCorDestaque));
  rrUsuario->setIconSize(QSize(24, 24));
  rrUsuario->setFixedSize(36, 36);
  rrUsuario->setCursor(Qt::PointingHandCursor);
  rrUsuario->setFocusPolicy(Qt::NoFocus);
  h->addWidget(rrUsuario);
  connect(rrUsuario, &QToolButton::clicked, this, [this] {
    if (rcOpcoesUsuario->isVisible()) {
      rcOpcoesUsuario->hide();
      return;
    }
    rcOpcoesUsuario->adjustSize();
    // Right edge on the photo's right edge; top at the photo's y in the bar plus the bar's height.
    const QPoint p = rrUsuario->mapTo(this, QPoint(0, 0));
    const int yFoto = rrUsuario->mapTo(rcBarra, QPoint(0, 0)).y();
    rcOpcoesUsuario->move(std::max(0, p.x() - rcOpcoesUsuario->width() + rrUsuario->width()),
                          rcBarra->mapTo(this, QPoint(0, 0)).y() + yFoto + rcBarra->height());
    rcOpcoesUsuario->show();
    rcOpcoesUsuario->raise();
  });
}

void TFrmBackGround::CriarMenu() {
  multiView = new QWidget(this);
  multiView->setObjectName(QStringLiteral("multiView"));
  multiView->setAttribute(Qt::WA_StyledBackground, true);
  multiView->setFixedWidth(kMenuLargura);
  auto* v = new QVBoxLayout(multiView);
  v->setContentsMargins(6, 10, 6, 8);
  v->setSpacing(4);
}

void TFrmBackGround::GarantirMenu() {
  if (FMenuCabecalho) return;
  auto* v = static_cast<QVBoxLayout*>(multiView->layout());
  FMenuCabecalho = new QWidget(multiView);
  {
    // The menu is 160 wide: the logo and the name share what its margins leave.
    auto* h = new QHBoxLayout(FMenuCabecalho);
    h->setContentsMargins(0, 0, 0, 8);
    h->setSpacing(4);
    auto* logo = new QLabel(QStringLiteral("K"), FMenuCabecalho);
    logo->setObjectName(QStringLiteral("logoMarca"));
    logo->setAlignment(Qt::AlignCenter);
    logo->setFixedSize(30, 30);
    FMenuTitulo = new QLabel(QStringLiteral("Korvessa Local"), FMenuCabecalho);
    FMenuTitulo->setObjectName(QStringLiteral("menuTitulo"));
    h->addWidget(logo);
    h->addWidget(FMenuTitulo, 1);
  }
  v->addWidget(FMenuCabecalho);

  auto* scroll = new TRolagemMenu(multiView);
  scroll->setObjectName(QStringLiteral("menuScroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setFocusPolicy(Qt::NoFocus);  // it follows the entry holding the keyboard
  FMenuEntradas = new QWidget(scroll);
  FMenuEntradas->setObjectName(QStringLiteral("menuEntradas"));
  auto* ev = new QVBoxLayout(FMenuEntradas);
  ev->setContentsMargins(0, 0, 0, 0);
  ev->setSpacing(kEntradaMenuEspaco);
  for (const auto& e : MenuEntries()) {
    auto* b = new QPushButton(FMenuEntradas);
    b->setObjectName(QStringLiteral("menuEntrada"));
    b->setProperty("entrada", QString::fromStdString(e.name));
    b->setToolTip(e.hint);
    b->setIconSize(QSize(22, 22));
    b->setFixedHeight(kEntradaMenuAltura);
    // The entry holds its icon, its highlighted icon and its text; only the entry takes taps.
    const QString parte = ParteNomeEntradaMenu(e.name);
    auto* linhaEntrada = new QHBoxLayout(b);
    linhaEntrada->setContentsMargins(8, 0, 6, 0);
    linhaEntrada->setSpacing(6);
    auto* svg = new QLabel(b);
    svg->setObjectName(QStringLiteral("svg") + parte);
    svg->setPixmap(Icone(e.icon).pixmap(b->iconSize()));
    auto* svgClicado = new QLabel(b);
    svgClicado->setObjectName(QStringLiteral("svg") + parte + QStringLiteral("Clicado"));
    svgClicado->setPixmap(Icone(e.icon, kCorDestaque).pixmap(b->iconSize()));
    svgClicado->hide();
    auto* txt = new QLabel(e.text, b);
    txt->setObjectName(QStringLiteral("txt") + parte);
    // The caption lives in the child label: the entry keeps it as its accessible name for screen
    // readers and the widget listing.
    b->setAccessibleName(e.text);
    txt->setProperty("textoEntradaMenu", true);
    for (auto* parteEntrada : {svg, svgClicado, txt}) {
      parteEntrada->setAttribute(Qt::WA_TransparentForMouseEvents);
      parteEntrada->setFocusPolicy(Qt::NoFocus);
    }
    svg->setFixedSize(b->iconSize());
    svgClicado->setFixedSize(b->iconSize());
    txt->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    linhaEntrada->addWidget(svg);
    linhaEntrada->addWidget(svgClicado);
    linhaEntrada->addWidget(txt, 1);
    if (e.name == "lyBtnVenda") svgVenda = svg, svgVendaClicado = svgClicado, txtVenda = txt;
    if (e.name == "lyBtnCadastroProdutos") svgProdutos = svg, svgProdutosClicado = svgClicado, txtProdutos = txt;
    if (e.name == "lyBtnGerencial") svgGerencial = svg, svgGerencialClicado = svgClicado, txtGerencial = txt;
    // As wide as the menu leaves, never wider: a long name goes on two lines (below).
    b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    b->setCursor(Qt::PointingHandCursor);
    // Reached by Tab (a tap leaves the keyboard where it was); Enter or Space opens the entry and
    // the screen that comes in takes the keyboard.
    b->setFocusPolicy(Qt::TabFocus);
    const std::string name = e.name;
    connect(b, &QPushButton::clicked, this, [this, name] { FMenu.Tap(name); });
    ev->addWidget(b);
    FBotoesMenu.emplace_back(e.name, b);
  }
  ev->addStretch(1);
  scroll->setWidget(FMenuEntradas);
  RolagemPorToque(scroll, [] { return kEntradaMenuPasso; });
  MarcarLinhasInteiras(scroll);
  v->addWidget(scroll, 1);

  lblSandbox = new QLabel(QStringLiteral("Ambiente do aplicativo em SANDBOX"), multiView);
  lblSandbox->setObjectName(QStringLiteral("lblSandbox"));
  lblSandbox->setWordWrap(true);
  lblSandbox->setAlignment(Qt::AlignCenter);
  lblSandbox->hide();
  v->addWidget(lblSandbox);

  auto* rodape = new QWidget(multiView);
  rodape->setObjectName(QStringLiteral("lyAbrirFecharMenu"));
  auto* rv = new QVBoxLayout(rodape);
  rv->setContentsMargins(0, 4, 0, 0);
  rv->setSpacing(4);
  lblVersao = new QLabel(TextoVersao(), rodape);
  lblVersao->setObjectName(QStringLiteral("lblVersao"));
  lblVersao->setAlignment(Qt::AlignCenter);
  auto* linha = new QHBoxLayout;
  btnAbrirFecharMenu = new QToolButton(rodape);
  btnAbrirFecharMenu->setObjectName(QStringLiteral("btnAbrirFecharMenu"));
  btnAbrirFecharMenu->setIcon(Icone(QStringLiteral("menu-recolher")));
  btnAbrirFecharMenu->setIconSize(QSize(22, 22));
  btnAbrirFecharMenu->setFixedSize(44, 44);
  btnAbrirFecharMenu->setFocusPolicy(Qt::TabFocus);  // reached by Tab like the entries
  btnNovidades = new QPushButton(QStringLiteral("NOVIDADES"), rodape);
  btnNovidades->setObjectName(QStringLiteral("btnNovidades"));
  btnNovidades->setToolTip(QStringLiteral("Clique para mais informações sobre as versões lançadas..."));
  btnNovidades->setMinimumHeight(44);
  btnBuscarAtualizacao = new QToolButton(rodape);
  btnBuscarAtualizacao->setObjectName(QStringLiteral("btnBuscarAtualizacao"));
  btnBuscarAtualizacao->setToolTip(QStringLiteral("Clique para buscar se existe atualização."));
  btnBuscarAtualizacao->setIcon(Icone(QStringLiteral("atualizar")));
  btnBuscarAtualizacao->setFixedSize(44, 44);
  linha->addWidget(btnAbrirFecharMenu);
  linha->addWidget(btnNovidades, 1);
  // The version and the search for an update side by side; "NOVIDADES" keeps its whole width.
  auto* versao = new QHBoxLayout;
  versao->addWidget(lblVersao, 1);
  versao->addWidget(btnBuscarAtualizacao);
  rv->addLayout(versao);
  rv->addLayout(linha);
  v->addWidget(rodape);
  connect(btnAbrirFecharMenu, &QToolButton::clicked, this, [this] { AlternarMenu(); });
  connect(btnBuscarAtualizacao, &QToolButton::clicked, this, [this] {
    Guardar(btnBuscarAtualizacao);
    if (ShellServices().VerificaVersaoKorvessa) ShellServices().VerificaVersaoKorvessa(true);
  });
  connect(btnNovidades, &QPushButton::clicked, this, [this] {
    Guardar(btnNovidades);
    AbrirEndereco(SiteAtualizacao() + QStringLiteral("?sistema=korvessa-local"));
  });
  AtualizarMenu();
  // Styled and laid out now, while nothing waits for the processor, rather than when it first shows.
  multiView->ensurePolished();
}

QString TFrmBackGround::TextoVersao() const { return QStringLiteral("Versão (") + VersaoInteira() + QStringLiteral(")"); }

void TFrmBackGround::PosicionarEntradaMenu(const std::string& entrada, const std::string& referencia, bool acima) {
  auto* lista = FMenuEntradas ? qobject_cast<QVBoxLayout*>(FMenuEntradas->layout()) : nullptr;
  QWidget *botao = nullptr, *ref = nullptr;
  for (auto& [name, b] : FBotoesMenu) {
    if (name == entrada) botao = b;
    if (name == referencia) ref = b;
  }
  if (!lista || !botao || !ref || botao == ref) return;
  lista->removeWidget(botao);
  const int i = lista->indexOf(ref);
  lista->insertWidget(acima ? i : i + 1, botao);
}

std::vector<std::string> TFrmBackGround::OrdemEntradasMenu() const {
  std::vector<std::string> ordem;
  auto* lista = FMenuEntradas ? FMenuEntradas->layout() : nullptr;
  for (int i = 0; lista && i < lista->count(); ++i)
    for (const auto& [name, b] : FBotoesMenu)
      if (lista->itemAt(i)->widget() == b) ordem.push_back(name);
  return ordem;
}

void TFrmBackGround::AtualizarMenu() {
  // A menu not filled yet is brought up to date when it is.
  for (auto& [name, b] : FBotoesMenu) {
    const TMenuEntry* e = nullptr;
    for (const auto& m : MenuEntries())
      if (m.name == name) e = &m;
    b->setVisible(FMenu.IsOffered(name));
    const bool destaque = FMenu.Highlighted() == name;
    b->setProperty("destaque", destaque);
    const QString parte = ParteNomeEntradaMenu(name);
    auto* svg = b->findChild<QLabel*>(QStringLiteral("svg") + parte, Qt::FindDirectChildrenOnly);
    auto* svgClicado = b->findChild<QLabel*>(QStringLiteral("svg") + parte + QStringLiteral("Clicado"), Qt::FindDirectChildrenOnly);
    auto* txt = b->findChild<QLabel*>(QStringLiteral("txt") + parte, Qt::FindDirectChildrenOnly);
    // The normal icon shows on a plain entry, the highlighted one on the current screen's entry,
    // whose text is bold.
    svg->setVisible(!destaque);
    svgClicado->setVisible(destaque);
    txt->setProperty("destaque", destaque);
    QFont fonte = txt->font();
    fonte.setBold(destaque);
    txt->setFont(fonte);
    for (QWidget* x : {static_cast<QWidget*>(b), static_cast<QWidget*>(txt)}) {
      x->style()->unpolish(x);
      x->style()->polish(x);
    }
    // A name wider than the menu goes on two lines rather than being cut.
    QString texto = FMenuExpandido ? e->text : QString();
    if (txt->fontMetrics().horizontalAdvance(texto) > kMenuLargura - b->iconSize().width() - 44) {
      const int espaco = texto.lastIndexOf(QLatin1Char(' '));
      if (espaco > 0) texto[espaco] = QLatin1Char('\n');
    }
    txt->setText(texto);
    txt->setVisible(FMenuExpandido);
  }
  int mostradas = 0;
  for (auto& [name, b] : FBotoesMenu)
    if (!b->isHidden()) ++mostradas;
  if (FMenuEntradas)
    if (auto* rolagem = dynamic_cast<TRolagemMenu*>(FMenuEntradas->parentWidget() ? FMenuEntradas->parentWidget()->parentWidget() : nullptr))
      rolagem->AjustarEntradas(mostradas);
}

void TFrmBackGround::AlternarMenu() {
  GarantirMenu();
  FMenuExpandido = !FMenuExpandido;
  multiView->setFixedWidth(FMenuExpandido ? kMenuLargura : kMenuRecolhido);
  // Folded, the entries keep a finger's width beside the scroll bar.
  multiView->layout()->setContentsMargins(FMenuExpandido ? 6 : 1, 10, FMenuExpandido ? 6 : 1, 8);
  FMenuTitulo->setVisible(FMenuExpandido);
  lblVersao->setVisible(FMenuExpandido);
  btnNovidades->setVisible(FMenuExpandido);
  lblSandbox->setMaximumHeight(FMenuExpandido ? QWIDGETSIZE_MAX : 0);
  btnAbrirFecharMenu->setIcon(Icone(FMenuExpandido ? QStringLiteral("menu-recolher") : QStringLiteral("menu-expandir")));
  AtualizarMenu();
}

void TFrmBackGround::MenuVisivel(bool visivel) {
  GarantirMenu();
  TDisposicaoUnica umaVez(this);
  // The program's hooks are in place by the time the menu first shows (not when it is built).
  btnBuscarAtualizacao->setVisible(static_cast<bool>(ShellServices().VerificaVersaoKorvessa));
  multiView->setVisible(visivel);
}

bool TFrmBackGround::MenuVisivelAgora() const { return multiView && !multiView->isHidden(); }

void TFrmBackGround::AtualizaMenuClicado(const QString& texto) {
  for (const auto& e : MenuEntries())
    if (e.text == texto || QString::fromStdString(e.name) == texto) FMenu.AtualizaMenuClicado(e.name);
}

void TFrmBackGround::AtualizaMenuClicado(TParteMenu svgMenuParte, TParteMenu svgMenuClicadoParte, TParteMenu textParte) {
  GarantirMenu();
  QWidget* svgMenu = this->*svgMenuParte;
  QWidget* svgMenuClicado = this->*svgMenuClicadoParte;
  QLabel* text = this->*textParte;
  // The three parts belong to one entry: the entry they sit in is the one highlighted.
  QWidget* entrada = text ? text->parentWidget() : nullptr;
  if (!entrada || !svgMenu || !svgMenuClicado || svgMenu->parentWidget() != entrada ||
      svgMenuClicado->parentWidget() != entrada)
    return;
  // Already highlighted: nothing to do.
  if (svgMenu->isHidden() && !svgMenuClicado->isHidden()) return;
  for (const auto& [name, b] : FBotoesMenu)
    if (b == entrada) FMenu.AtualizaMenuClicado(name);
}

void TFrmBackGround::AbrirRotaMenu(const std::string& route, bool emptyParams) {
  if (!FRoute) return;
  FRoute->Open(route, emptyParams ? TRouteParams::New() : nullptr);
  // The sale opened from the menu takes the whole width; the sale screen's menu toggle brings the menu
  // back.
  if (route == "ROUTE/VENDAPDV") {
    MenuVisivel(false);
    DefinirTelaVendaMaximizada(true);
  }
}

void TFrmBackGround::Guardar(QWidget* w, int ms) { ComponentClick(w, ms); }

void TFrmBackGround::FormActivate() {
  // The first activation loads the routes; later ones do nothing (LoadRoutes keeps that mark).
  LoadRoutes();
}

void TFrmBackGround::LoadRoutes() {
  if (FRotasCarregadas) return;
  FRotasCarregadas = true;
  FRoute = std::make_unique<TRouteControl>(lyFundoFrames);
  FRoute->MainForm().setMainForm(this);
  // The system's on-screen keyboard coming and going reaches the screen shown.
  connect(QGuiApplication::inputMethod(), &QInputMethod::visibleChanged, this, [this] {
    if (!FRoute) return;
    QInputMethod* im = QGuiApplication::inputMethod();
    const QRect area = im->keyboardRectangle().toRect();
    if (im->isVisible()) FRoute->ForwardKeyboardShown(true, area);
    else FRoute->ForwardKeyboardHidden(false, area);
  });
  const auto& known = RegisteredScreens();
  QWidget* host = lyFundoFrames;
  for (const auto& route : RouteTable()) {
    auto it = known.find(route);
    if (it == known.end()) continue;
    ScreenFactory f = it->second;
    FRoute->Add(route, [f, host]() -> IRouteFrame* { return f(host); });
  }
  AtualizarMenu();
  // A failure logged without a frame names the screen on display: its component name.
  kv::core::DefinirProvedorTelaAtiva([]() -> std::string {
    auto* j = Instance();
    if (!j || j->Fechando() || !j->Route()) return {};
    const IRouteObject ativa = j->Route()->ActiveFrame();
    IRouteFrame* tela = ativa ? ativa->getReference() : nullptr;
    return tela ? NomeComponenteTela(*tela) : std::string();
  });
  FRoute->OpenSplash("ROUTE/SPLASH");
}

void TFrmBackGround::PrepararSessao(const char* rota) {
  GarantirMenu();
  multiView->resize(kMenuLargura, lyFundoFrames->height());
  if (QLayout* l = multiView->layout()) l->activate();
  DesenharFora(multiView);
  if (rota && FRoute) FRoute->Prepare(rota);
}

void TFrmBackGround::AbrirRota(const std::string& route, IRouteParams params) {
  QPointer<TFrmBackGround> self(this);
  RunOnMainThread(
      [self, route, params] {
        if (self && self->FRoute) self->FRoute->Open(route, params);
      },
      false);
}

void TFrmBackGround::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // The screens' keys (F3 "Cobrar" and the rest) act only in the active window, while typed text
  // reaches the focused field anyway: without a window manager (a counter started straight into the
  // program) nothing else activates the window until a first tap, and a scanner's codes would go in
  // while the function keys did nothing. The window asks for it whenever it is shown.
  if (!e->spontaneous()) activateWindow();
  FormActivate();
  // The side menu (hidden behind the splash) is filled once the splash has come in.
  if (!FMenuCabecalho) QTimer::singleShot(0, this, [this] { GarantirMenu(); });
  // The cards' shadows, and the toast, are drawn once, after the first screen is up and before
  // anything is typed.
  static bool sombras = false;
  if (!std::exchange(sombras, true)) {
    QTimer::singleShot(kPrepararSombrasMs, this, [this] {
      PrepararSombras(devicePixelRatioF());
      if (FMensagemAviso) FMensagemAviso->Preparar();
    });
  }
}

void TFrmBackGround::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  lyFundoFrameAux->setGeometry(rect());
  lyBloquearTela->setGeometry(rect());
  if (FKeyboard && FKeyboard->isVisible()) FKeyboard->setGeometry(rect());
}

QWidget* TFrmBackGround::CamadaSobreposicao() const { return lyFundoFrameAux; }

bool TFrmBackGround::SobreposicaoAberta() const {
  for (QObject* o : lyFundoFrameAux->children())
    if (auto* w = qobject_cast<QWidget*>(o); w && !w->isHidden() && w != FAguardando && w != FCarregandoLista) return true;
  return false;
}

bool TFrmBackGround::TelaBloqueada() const {
  return (FKeyboard && FKeyboard->isVisible()) || (FMensagemPergunta && FMensagemPergunta->isVisible()) ||
         (FAguardando && FAguardando->isVisible()) || lyBloquearTela->isVisible();
}

void TFrmBackGround::AgendarFocoTela() {
  if (FFocoAgendado) return;
  FFocoAgendado = true;
  QTimer::singleShot(0, this, [this] {
    FFocoAgendado = false;
    FocarTelaAtiva();
  });
}

void TFrmBackGround::FocarTelaAtiva() {
  if (FFechando || !isVisible() || (FKeyboard && FKeyboard->isVisible())) return;
  QWidget* alvo = nullptr;
  IRouteFrame* frame = nullptr;
  // Overlays are raised as they open: the last one shown is on top. The wait cards take no keys: the
  // screen or overlay under them keeps the keyboard.
  const QObjectList filhos = lyFundoFrameAux->children();
  for (auto it = filhos.rbegin(); it != filhos.rend() && !alvo; ++it)
    if (auto* w = qobject_cast<QWidget*>(*it); w && !w->isHidden() && w != FAguardando && w != FCarregandoLista) alvo = w;
  if (!alvo && FRoute && FRoute->ActiveFrame()) {
    frame = FRoute->ActiveFrame()->getReference();
    alvo = dynamic_cast<QWidget*>(frame);
  }
  if (!alvo || !alvo->isVisible()) return;
  // A dialog window of ours that closed (the TEF's questions) may leave no window of the program
  // active, and the keys then reach nothing: the main window takes them back.
  if (!QApplication::activeWindow() && !QApplication::activeModalWidget() && !QApplication::activePopupWidget() &&
      !isMinimized())
    activateWindow();
  QWidget* foco = QApplication::focusWidget();
  if (!foco) foco = focusWidget();  // the window's own, while its activation is under way
  if (foco && (foco == alvo || alvo->isAncestorOf(foco)) && foco->isVisible() && foco->isEnabled()) return;
  QWidget* campo = frame ? frame->PrimeiroCampo() : nullptr;
  if (campo && (!campo->isVisible() || !campo->isEnabled() || !(campo == alvo || alvo->isAncestorOf(campo))))
    campo = nullptr;
  if (!campo) campo = PrimeiroCampoDe(alvo);
  (campo ? campo : alvo)->setFocus(Qt::OtherFocusReason);
}

QWidget* TFrmBackGround::PrimeiroCampoDe(QWidget* area) {
  if (!area) return nullptr;
  QWidget* w = area;
  // The chain is the window's ring of widgets; the bound only guards against a broken ring.
  for (int i = 0; i < 100000; ++i) {
    w = w->nextInFocusChain();
    if (!w || w == area) break;
    if (!area->isAncestorOf(w) || !w->isVisible() || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus)) continue;
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
      if (!e->isReadOnly()) return w;
    } else if (auto* t = qobject_cast<QPlainTextEdit*>(w)) {
      if (!t->isReadOnly()) return w;
    } else if (auto* t = qobject_cast<QTextEdit*>(w)) {
      if (!t->isReadOnly()) return w;
    } else if (qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w)) {
      return w;
    }
  }
  return nullptr;
}

TFrmMensagemPergunta* TFrmBackGround::MensagemPergunta() {
  if (!FMensagemPergunta) FMensagemPergunta = new TFrmMensagemPergunta(lyFundoFrameAux);
  return FMensagemPergunta;
}

void TFrmBackGround::ExibirMensagemAviso(const QString& msg, const QString& tipo, const QString& posicao, int duracao) {
  QPointer<TFrmBackGround> self(this);
  RunOnMainThread([=] {
    if (self && self->FMensagemAviso) self->FMensagemAviso->ExibirMensagemAviso(msg, tipo, posicao, duracao);
  });
}

void TFrmBackGround::ExibirAguardando(const QString& msg, QWidget* parent, bool listagem, bool exibirLoading) {
  QPointer<TFrmBackGround> self(this);
  QPointer<QWidget> p(parent);
  RunOnMainThread([=] {
    if (!self || !self->FAguardando) return;
    QWidget* alvo = p ? p.data() : static_cast<QWidget*>(self->lyFundoFrameAux);
    self->FAguardando->ExibirAguardando(msg, alvo, listagem, exibirLoading);
    self->lyFundoFrameAux->Atualizar();
  });
}

void TFrmBackGround::FecharAguardando() {
  QPointer<TFrmBackGround> self(this);
  RunOnMainThread([=] {
    if (self && self->FAguardando && self->FAguardando->isVisible()) {
      self->FAguardando->FecharAguardando();
      self->AgendarFocoTela();
    }
  });
}

void TFrmBackGround::ExibirCarregandoLista(const QString& msg, QWidget* parent, bool listagem) {
  QPointer<TFrmBackGround> self(this);
  QPointer<QWidget> p(parent);
  RunOnMainThread([=] {
    if (!self || !self->FCarregandoLista || self->FCarregandoLista->isVisible()) return;
    self->lyBloquearTela->setGeometry(self->rect());
    self->lyBloquearTela->show();
    self->lyBloquearTela->raise();
    QWidget* alvo = p ? p.data() : static_cast<QWidget*>(self->lyFundoFrameAux);
    self->FCarregandoLista->ExibirAguardando(msg, alvo, listagem, true);
    self->lyFundoFrameAux->Atualizar();
  });
}

void TFrmBackGround::FecharCarregandoLista() {
  QPointer<TFrmBackGround> self(this);
  RunOnMainThread([=] {
    if (!self) return;
    self->lyBloquearTela->hide();
    if (self->FCarregandoLista && self->FCarregandoLista->isVisible()) self->FCarregandoLista->FecharAguardando();
    self->AgendarFocoTela();
  });
}

void TFrmBackGround::ControleBarra(bool exibir) {
  TDisposicaoUnica umaVez(this);
  FBarraAtiva = exibir;
  btnSuporte->setVisible(exibir);
  rrUsuario->setVisible(exibir);
  lyInfoSincronizacao->setVisible(exibir);
  rcEmpresa->setVisible(exibir);
  // The last check's answer shows with the bar: the start-up check runs before the bar is on.
  btnErrosSinc->setVisible(exibir && FErrosEnvio);
  if (!exibir) rcOpcoesUsuario->hide();
  FActSincronizar->setEnabled(exibir);
  actAbrirGaveta->setEnabled(exibir);
}

void TFrmBackGround::ExibirEmpresa(const QString& nome, const QString& documento, int quantidadeEmpresas) {
  // A long company name is cut with "…" (whole in the hint) rather than widening the top bar.
  static_cast<TRotuloNomeEmpresa*>(lblEmpresaNome)->DefinirNome(nome.toUpper());
  lblEmpresaDocumento->setText(documento);
  lblEmpresaDocumento->setVisible(!documento.isEmpty());
  FQuantidadeEmpresas = quantidadeEmpresas;
  // Only a user with exactly one company has a plain box; with none or several the arrow shows (the
  // choice itself opens only for two or more).
  const bool selecionavel = quantidadeEmpresas != 1;
  imgEmpresaSeta->setVisible(selecionavel);
  rcEmpresa->setProperty("selecionavel", selecionavel);
  rcEmpresa->setCursor(selecionavel ? Qt::PointingHandCursor : Qt::ArrowCursor);
  rcEmpresa->setToolTip(selecionavel ? QStringLiteral("Clique para selecionar a empresa") : QString());
  rcEmpresa->style()->unpolish(rcEmpresa);
  rcEmpresa->style()->polish(rcEmpresa);
}

void TFrmBackGround::ExibirUsuario(const QString& nome, const QString& email) {
  lblUsuarioNome->setText(nome);
  lblUsuarioEmail->setText(email);
}

void TFrmBackGround::ExibirPendencias(bool pendente, bool falhou) {
  // A third text for a receive that failed: with only two, a failed receive with nothing waiting to upload
  // would read "Tudo em ordem por aqui!", a failure reported as success.
  FTextoPendencias = falhou     ? QStringLiteral("Última sincronização com falhas")
                     : pendente ? QStringLiteral("Pendências de sincronização...")
                                : QStringLiteral("Tudo em ordem por aqui!");
  txtStatusSinc->setProperty("pendente", pendente || falhou);
  txtStatusSinc->style()->unpolish(txtStatusSinc);
  txtStatusSinc->style()->polish(txtStatusSinc);
  AplicarTextoPendencias(btnErrosSinc && !btnErrosSinc->isHidden());
}

void TFrmBackGround::AplicarTextoPendencias(bool) {
  // The status is shown whole, in a width that fits its longest message so a change of state never
  // moves the top bar.
  txtStatusSinc->ensurePolished();
  const QFontMetrics fm = txtStatusSinc->fontMetrics();
  int largura = 0;
  for (const QString& t : {QStringLiteral("Tudo em ordem por aqui!"), QStringLiteral("Pendências de sincronização..."),
                           QStringLiteral("Última sincronização com falhas")})
    largura = std::max(largura, fm.horizontalAdvance(t));
  txtStatusSinc->setMinimumWidth(largura);
  txtStatusSinc->setText(FTextoPendencias);
  txtStatusSinc->setToolTip(FTextoPendencias);
}

QString TFrmBackGround::TextoPendencias() const { return FTextoPendencias; }

void TFrmBackGround::ExibirErrosEnvio(bool visivel) {
  // The words break after "registros": the button is as wide as the longer of the two lines.
  lblErros->ensurePolished();
  const QString texto = TextoErrosEnvio();
  const int quebra = texto.indexOf(QStringLiteral(" ao "));
  const QFontMetrics fm = lblErros->fontMetrics();
  const int linha = std::max(fm.horizontalAdvance(texto.left(quebra)), fm.horizontalAdvance(texto.mid(quebra + 1))) + 4;
  lblErros->setFixedWidth(linha);
  btnErrosSinc->setFixedWidth(linha + 8 + 18 + 6 + 8 + 2);
  FErrosEnvio = visivel;
  btnErrosSinc->setVisible(visivel && FBarraAtiva);
}

void TFrmBackGround::ExibirSandbox(bool sandbox) {
  GarantirMenu();
  lblSandbox->setVisible(sandbox);
}
void TFrmBackGround::ExibirSincronizacaoAutomatica(bool ativa) { lyLoadingSincronizacao->setRunning(ativa); }

void TFrmBackGround::ExibirNovaVersao(const QString& versao) {
  txtVersaoNova->setText(QStringLiteral("Nova versão disponível (") + versao + QStringLiteral(")"));
  rcAvisoVersao->setVisible(!versao.isEmpty());
}

void TFrmBackGround::SetDataHoraUltimaSincronizacao(const QDateTime& mark, bool exibirRotulo) {
  FDataHoraUltimaSincronizacao = mark;
  txtUltimaSinc->setText(exibirRotulo ? TextoUltimaSincronizacao() : QString());
}

QString TFrmBackGround::TextoUltimaSincronizacao() const {
  const QDateTime zero(QDate(1899, 12, 30), QTime(0, 0));
  if (!FDataHoraUltimaSincronizacao.isValid() || FDataHoraUltimaSincronizacao == zero) return {};
  return QStringLiteral("Última sinc: ") + FDataHoraUltimaSincronizacao.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

void TFrmBackGround::btnSincronizarClick() {
  // The top bar being off stops only F5 (its action is disabled); screens that hide the bar call this
  // directly and get the run.
  Guardar(btnSincronizar);
  ExibirAguardando(QStringLiteral("Verificando pendências de sincronização..."));
  // Mends: a silent server held the whole counter behind this card for the run's every time-out. After
  // a few seconds the card offers "Cancelar", which ends the run's requests in flight (the mark stays,
  // as after any failed run).
  auto cancelado = std::make_shared<std::atomic<bool>>(false);
  if (FAguardando) FAguardando->OferecerCancelar([cancelado] { *cancelado = true; }, EsperaCancelarSincronizacaoMs);
  auto semConexao = std::make_shared<bool>(false);
  auto certificadoRecusado = std::make_shared<bool>(false);
  auto naoCompreendida = std::make_shared<bool>(false);
  auto semResposta = std::make_shared<bool>(false);
  auto emAndamento = std::make_shared<bool>(false);
  QPointer<TFrmBackGround> self(this);
  Anonymous(
      [cancelado, semConexao, certificadoRecusado, naoCompreendida, semResposta, emAndamento] {
        kv::core::TCancelamentoTransferencias cancelamento(cancelado);
        // The online test waits for the server too, so it never runs on the main thread.
        if (!ShellServices().ServidorOnline || !ShellServices().ServidorOnline()) {
          *semConexao = true;
          // Read on this thread: the reason of the request that just failed here.
          *certificadoRecusado = kv::sync::UltimaFalhaFoiCertificadoRecusado();
          *naoCompreendida = kv::sync::SincronizacaoCriada() && kv::sync::Sincronizacao().Interno().RespostaNaoCompreendida();
          *semResposta = kv::sync::SincronizacaoCriada() && kv::sync::Sincronizacao().Interno().ServidorSemResposta();
          return;
        }
        // Offline is said first; then a run already going (manual or automatic).
        if (ShellServices().SincronizacaoEmAndamento && ShellServices().SincronizacaoEmAndamento()) {
          *emAndamento = true;
          return;
        }
        if (ShellServices().SincronizarTrabalho) ShellServices().SincronizarTrabalho();
      },
      [self, cancelado, semConexao, certificadoRecusado, naoCompreendida, semResposta, emAndamento] {
        if (!self) return;
        if (self->FAguardando) self->FAguardando->RetirarCancelar();
        if (*semConexao && !*cancelado) {
          self->FecharAguardando();
          // A refused certificate is not a missing connection: the operator must know which it is.
          self->ExibirMensagemAviso(*certificadoRecusado ? MensagemCertificadoRecusado()
                                    : *naoCompreendida   ? QString::fromStdString(kv::sync::MensagemRespostaNaoCompreendida())
                                    // A server that took the connection and kept silent: the device is online.
                                    : *semResposta ? QString::fromStdString(kv::sync::MensagemServidorSemResposta())
                                                   : MensagemSemConexao(),
                                    QStringLiteral("aviso"), QStringLiteral("TopCentro"), 6);
          return;
        }
        if (*emAndamento && !*cancelado) {
          self->FecharAguardando();
          self->ExibirMensagemAviso(QStringLiteral("Ja existe uma sincronização em andamento!"), QStringLiteral("aviso"),
                                    QStringLiteral("TopCentro"), 3);
          return;
        }
        if (*cancelado)
          self->ExibirMensagemAviso(QStringLiteral("Sincronização cancelada."), QStringLiteral("aviso"),
                                    QStringLiteral("TopCentro"), 4);
        try {
          if (ShellServices().SincronizarConcluir) ShellServices().SincronizarConcluir();
          // The screen on display is refreshed only when the receive brought data it shows.
          const bool atualizar = ShellServices().SincronizacaoAtualizarTela && ShellServices().SincronizacaoAtualizarTela();
          if (atualizar && self->FRoute && self->FRoute->ActiveFrame() && self->FRoute->ActiveFrame()->getReference())
            self->FRoute->ActiveFrame()->getReference()->AtualizarTela();
        } catch (const std::exception& e) {
          self->ExibirMensagemAviso(QString::fromStdString(kv::core::MensagemOperador(e)), QStringLiteral("erro"), QStringLiteral("TopCentro"), 5);
        }
        self->FecharAguardando();
      });
}

void TFrmBackGround::AbrirGaveta() {
  // Ctrl+G acts only with the top bar; the screens that hide it (payment, finished sale) call
  // this directly.
  if (!ShellServices().AbrirGaveta) {
    ExibirMensagemAviso(QStringLiteral("Nenhuma impressora configurada para abrir a gaveta."), QStringLiteral("aviso"),
                        QStringLiteral("TopCentro"), 4);
    return;
  }
  ShellServices().AbrirGaveta();
}

void TFrmBackGround::KeyboardOpen(QWidget* component, TTecTypeFormat format, const QString& description,
                                  std::function<void()> before, std::function<void()> after, int casasDecimais) {
  if (!FKeyboard) FKeyboard = new TTeclado(this);
  FKeyboard->SetCasasDecimais(casasDecimais);
  FKeyboard->Open(component, format, description, std::move(before), std::move(after));
}

void TFrmBackGround::DesconectarUsuario() {
  if (ShellServices().VendaAtual) {
    if (auto venda = ShellServices().VendaAtual()) {
      // Not only the active items: a sale whose lines were all cancelled let the user log off under it.
      if (venda->temItens || VendaAbertaTemLinhas()) {
        ExibirMensagemAviso(QStringLiteral("Existe uma venda em andamento!"), QStringLiteral("aviso"),
                            QStringLiteral("TopCentro"), 4);
        return;
      }
      if (venda->transformandoPedido) {
        ExibirMensagemAviso(QStringLiteral("Existe um pedido em transformação para venda em andamento!"),
                            QStringLiteral("aviso"), QStringLiteral("TopCentro"), 4);
        return;
      }
    }
  }
  ExibirAguardando(QStringLiteral("Verificando pendências de sincronização do usuário..."));
  QPointer<TFrmBackGround> self(this);
  Anonymous(
      [] {
        if (ShellServices().DesconectarTrabalho) ShellServices().DesconectarTrabalho();
      },
      [self] {
        if (!self) return;
        // The receive may have changed the user's companies: the open company is read again (its
        // data is not refreshed) before the device-user control takes over.
        try {
          kv::core::Empresa().PreencheDadosEmpresaAberta("", false);
          self->rcOpcoesUsuario->hide();
          if (self->FRoute) self->FRoute->Open("ROUTE/CONTROLEUSUARIO", TRouteParams::New()->AddPair("acao", "trocar_usuario"));
        } catch (...) {
          // A failed reload still closes the wait overlay; the failure goes on to the log.
          if (self) self->FecharAguardando();
          throw;
        }
        self->FecharAguardando();
      });
}

void TFrmBackGround::AbrirKorvessaWeb(const QString& redirect) {
  if (!ShellServices().LinkKorvessaWeb) return;
  const QString link = ShellServices().LinkKorvessaWeb(redirect);
  if (!link.trimmed().isEmpty()) AbrirEndereco(link);
}

void TFrmBackGround::AlternarTelaCheia() {
  if (isFullScreen()) {
    btnTelaCheia->setToolTip(QStringLiteral("Usar modo tela cheia"));
    btnTelaCheia->setIcon(Icone(QStringLiteral("tela-cheia")));
    showNormal();
    FAplicacaoMaximizada = false;
    AlternarTamanhoJanela();
  } else {
    btnTelaCheia->setToolTip(QStringLiteral("Sair do modo tela cheia"));
    FAplicacaoMaximizada = true;
    btnTelaCheia->setIcon(Icone(QStringLiteral("tela-cheia-sair")));
    showFullScreen();
  }
}

void TFrmBackGround::AlternarTamanhoJanela() {
  if (FAplicacaoMaximizada || isFullScreen()) {
    if (isFullScreen()) showNormal();
    setWindowFlag(Qt::FramelessWindowHint, false);
    setGeometry(0, 0, 1024, 768);
    show();
    btnTelaCheia->setIcon(Icone(QStringLiteral("tela-cheia")));
    btnTamanho->setIcon(Icone(QStringLiteral("maximizar")));
    FAplicacaoMaximizada = false;
  } else {
    setWindowFlag(Qt::FramelessWindowHint, true);
    if (QScreen* s = screen()) setGeometry(s->availableGeometry());
    show();
    btnTamanho->setIcon(Icone(QStringLiteral("maximizar")));
    FAplicacaoMaximizada = true;
  }
}

void TFrmBackGround::BringForward() {
  if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
  show();
  showNormal();
  if (FAplicacaoMaximizada && !isFullScreen())
    if (QScreen* s = screen()) setGeometry(s->availableGeometry());
  raise();
  activateWindow();
  setFocus(Qt::ActiveWindowFocusReason);
}

void TFrmBackGround::closeEvent(QCloseEvent* e) {
  bool podeFechar = false;
  FormCloseQuery(podeFechar);
  e->setAccepted(podeFechar);
}

void TFrmBackGround::FormCloseQuery(bool& CanClose) {
  CanClose = FFecharPdv;
  if (!CanClose) FecharAplicacao();
}

void TFrmBackGround::FecharAplicacao() {
  if (FFechando) return;
  std::optional<TVendaFechamento> venda;
  if (ShellServices().VendaAtual) venda = ShellServices().VendaAtual();
  const TPerguntaFechamento p = PerguntaFechamento(venda);
  QPointer<TFrmBackGround> self(this);
  // The user pop-up does not stay open under the question.
  rcOpcoesUsuario->hide();
  if (!FRoute) {
    // Before the first activation there is nothing to ask about.
    DestruirComponentesEFechar();
    return;
  }
  if (kv::core::BancoApagado()) {
    // With the database deleted (log-off of the last user, a reset) no question is asked: answering "stay"
    // would keep the program running on a deleted database, where the next query fails and the program crashes.
    QTimer::singleShot(0, this, [self] {
      if (self) self->DestruirComponentesEFechar();
    });
    return;
  }
  MensagemPergunta()->Pergunta(
      p.mensagem,
      [self] {
        if (self) QTimer::singleShot(0, self, [self] { self->DestruirComponentesEFechar(); });
      },
      nullptr, nullptr, p.sim, p.nao);
}

void TFrmBackGround::DestruirComponentesEFechar() {
  if (FFechando) return;
  FFechando = true;
  // A running automatic cycle or synchronisation is waited for, not cut short: its requests end by
  // themselves (each transfer gives up after its time of silence). A stop signal ends them at once.
  ExibirAguardando(QStringLiteral("Fechando sistema... Aguarde!"), nullptr, false, false);
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  // Work already running on workers (the splash's steps, a company load, a synchronisation) ends while
  // everything it uses still exists; the start-up steps it would hand over to next are skipped, since
  // the window is closing.
  kv::core::AguardarSemDownloads(30000);
  // A database still opening on its worker (a close during the splash's pauses) is open before the
  // shutdown steps below use or close it.
  kv::core::DM().AguardarAbertura();

  auto& s = ShellServices();
  const bool menuAberto = FMenuExpandido;
  if (s.SalvarEstadoAbaMenu) FShutdown.Set("SalvarEstadoAbaMenu", [menuAberto] { ShellServices().SalvarEstadoAbaMenu(menuAberto); });
  if (s.SalvarEstadoBannerVenda) FShutdown.Set("SalvarEstadoBannerVenda", [] { ShellServices().SalvarEstadoBannerVenda(); });
  FShutdown.Set("MensagemAviso", [this] {
    delete FMensagemAviso;
    FMensagemAviso = nullptr;
  });
  FShutdown.Set("CarregandoLista", [this] {
    delete FCarregandoLista;
    FCarregandoLista = nullptr;
  });
  FShutdown.Set("Route", [this] { FRoute.reset(); });
  FShutdown.Set("Keyboard", [this] {
    delete FKeyboard;
    FKeyboard = nullptr;
  });
  FShutdown.Set("Aguardando", [this] {
    delete FAguardando;
    FAguardando = nullptr;
  });
  FShutdown.Run([](const std::string& slot, const std::string& what) {
    if (ShellServices().RegistrarExcecao)
      ShellServices().RegistrarExcecao(QString::fromStdString(slot), QStringLiteral("form.principal"),
                                       QString::fromStdString(what));
  });
  FFecharPdv = true;
  close();
}

QString TFrmBackGround::PegarCaminhoInstalacaoEtiquetas() {
  // The label program's installer records where it went under its maker's settings key.
  const QSettings chave(QStringLiteral("Zevantrix"), QStringLiteral("KorvessaImpressao"));
  return chave.value(QStringLiteral("InstallLocation")).toString();
}

void TFrmBackGround::AbrirKorvessaImpressao() {
  const QString pasta = PegarCaminhoInstalacaoEtiquetas();
  const QString programa = pasta.isEmpty() ? QString() : QDir(pasta).filePath(QStringLiteral("KorvessaImpressao.exe"));
  if (!programa.isEmpty() && QFileInfo::exists(programa)) {
    if (ShellServices().AbrirUrl) ShellServices().AbrirUrl(QUrl::fromLocalFile(programa).toString());
    return;
  }
  if (FBaixarKorvessaImpressao || !ShellServices().OferecerKorvessaImpressao) return;
  QPointer<TFrmBackGround> self(this);
  FBaixarKorvessaImpressao = ShellServices().OferecerKorvessaImpressao(CamadaSobreposicao(), [self](QWidget* oferta) {
    if (self) self->FBaixarKorvessaImpressao = nullptr;
    // Released after the click that closed it has returned.
    if (oferta) oferta->deleteLater();
  });
}

void TFrmBackGround::keyPressEvent(QKeyEvent* e) {
  const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
  auto* botao = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
  if (enter && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && botao && botao == FAlvoEnter &&
      botao->window() == this &&
      !qobject_cast<QCheckBox*>(botao) && !qobject_cast<QRadioButton*>(botao) && botao->isVisible() &&
      botao->isEnabled()) {
    e->accept();
    if (!e->isAutoRepeat()) FBotaoEnter = botao;  // a held key presses once
    return;
  }
  QWidget::keyPressEvent(e);
}

bool TFrmBackGround::eventFilter(QObject* o, QEvent* e) {
  const auto t = e->type();
  // The user popup goes away once the pointer has left it (not when it only moved onto one of its
  // buttons).
  if (t == QEvent::Leave && o == rcOpcoesUsuario && rcOpcoesUsuario->isVisible() &&
      !rcOpcoesUsuario->rect().contains(rcOpcoesUsuario->mapFromGlobal(QCursor::pos()))) {
    rcOpcoesUsuario->hide();
    return false;
  }
  if (t != QEvent::KeyPress && t != QEvent::KeyRelease && t != QEvent::ShortcutOverride) return false;
  auto* k = static_cast<QKeyEvent*>(e);
  if (t == QEvent::KeyRelease && FBotaoEnter && !k->isAutoRepeat() &&
      (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)) {
    QPointer<QAbstractButton> botao = FBotaoEnter;
    FBotaoEnter = nullptr;
    if (botao->isVisible() && botao->isEnabled()) botao->click();
    return true;
  }
  if (t == QEvent::KeyPress && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) &&
      o == QApplication::focusWidget())
    FAlvoEnter = o;
  auto* w = qobject_cast<QWidget*>(o);
  if (!w || w->window() != this) return false;
  // While the keypad is open physical keys do nothing: they neither type into it nor reach the screen's
  // shortcuts underneath.
  if (FKeyboard && FKeyboard->Parent().Ativo())
    return t == QEvent::KeyRelease ? FKeyboard->Parent().FormKeyUp(k) : FKeyboard->Parent().FormKeyDown(k);
  if (FMensagemPergunta && FMensagemPergunta->isVisible()) {
    if (t == QEvent::KeyPress && FMensagemPergunta->Tecla(k->key())) return true;
    if (t == QEvent::ShortcutOverride) {
      e->accept();
      return true;
    }
    return t != QEvent::KeyPress || k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter || k->key() == Qt::Key_Escape;
  }
  // A filter panel open over the screen shown takes a released key first (the back key cancels it, or
  // closes it where the screen's panel says so).
  if (t == QEvent::KeyRelease && !k->isAutoRepeat() && FRoute && FRoute->ActiveFrame() &&
      (o == w->window()->focusWidget() || (!w->window()->focusWidget() && o == this))) {
    if (auto* filtro = TFrmFiltroPai::AbertoSobre(dynamic_cast<QWidget*>(FRoute->ActiveFrame()->getReference()))) {
      int key = k->key();
      filtro->FrameKeyUp(key, static_cast<int>(k->modifiers()));
      if (key == 0) return true;
    }
  }
  if (t == QEvent::KeyRelease && !k->isAutoRepeat() && FRoute && o == w->window()->focusWidget()) {
    int key = k->key();
    if (FRoute->ForwardKeyUp(key, static_cast<int>(k->modifiers()))) return true;
  }
  if (t == QEvent::KeyRelease && !k->isAutoRepeat() && FRoute && !w->window()->focusWidget() && o == this) {
    int key = k->key();
    if (FRoute->ForwardKeyUp(key, static_cast<int>(k->modifiers()))) return true;
  }
  return false;
}

}  // namespace kv::shell
