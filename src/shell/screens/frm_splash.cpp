#include "shell/screens/frm_splash.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPropertyAnimation>
#include <QVariantAnimation>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "core/dm.h"
#include "core/resource_atualizacao.h"
#include "shell/screens/aguardando.h"
#include "shell/screens/inicio_servicos.h"
#include "shell/screens/frm_background.h"
#include "shell/screens/login_widgets.h"
#include "shell/worker.h"

namespace kv::shell {

int TFrmSplash::EsperaEntradaMs = 300;
int TFrmSplash::EsperaInicialMs = 1000;

TFrmSplash::TFrmSplash(QWidget* parent) : TFrmPai(parent) {
  setObjectName(QStringLiteral("frmSplash"));
  rcFundoMargem->setObjectName(QStringLiteral("rcSplash"));
  // The splash covers the whole host: its ground is painted here (black at the entry, then white).
  layout()->setContentsMargins(0, 0, 0, 0);
  Conteudo()->addStretch(2);
  lyControll = new QWidget(rcFundoMargem);
  lyControll->setObjectName(QStringLiteral("lyControll"));
  lyControll->setFixedSize(225, 170);
  svgLogo = new QLabel(QStringLiteral("K"), lyControll);
  svgLogo->setObjectName(QStringLiteral("svgLogo"));
  svgLogo->setAlignment(Qt::AlignCenter);
  svgLogo->setFixedSize(77, 77);
  svgLogo->setStyleSheet(QStringLiteral("border-radius: 38px; font-size: 26pt;"));
  svgLogo->move((225 - 77) / 2, (170 - 77) / 2);
  // The status line sits on the bottom 50 px of the logo's box; it is placed by hand (PosicionarInfo)
  // so that a long status is not cut at the box's 225 px.
  lyInfo = new QWidget(rcFundoMargem);
  lyInfo->setObjectName(QStringLiteral("lyInfo"));
  auto* h = new QHBoxLayout(lyInfo);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(10);
  aiLoading = new TSpinner(lyInfo, 28);
  txtInfo = new QLabel(QStringLiteral("Verificando versão..."), lyInfo);
  txtInfo->setObjectName(QStringLiteral("txtInfo"));
  h->addWidget(aiLoading);
  h->addWidget(txtInfo);
  Conteudo()->addWidget(lyControll, 0, Qt::AlignHCenter);
  Conteudo()->addStretch(3);
  txtErro = new QLabel(TextoErroDependencias(), rcFundoMargem);
  txtErro->setObjectName(QStringLiteral("txtErro"));
  txtErro->setAlignment(Qt::AlignCenter);
  txtErro->setFixedHeight(100);
  txtErro->hide();
  Conteudo()->addWidget(txtErro);
  lyInfo->hide();
}

void TFrmSplash::PosicionarInfo() {
  lyInfo->adjustSize();
  const QRect caixa = lyControll->geometry();
  lyInfo->setGeometry(caixa.center().x() - lyInfo->width() / 2, caixa.bottom() + 1 - 50, lyInfo->width(), 50);
  lyInfo->raise();
}

void TFrmSplash::resizeEvent(QResizeEvent* e) {
  TFrmPai::resizeEvent(e);
  QTimer::singleShot(0, this, [this] { PosicionarInfo(); });
}

void TFrmSplash::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), FCorFundo);
}

void TFrmSplash::FrameEnter() {
  if (FIniciado) return;
  FIniciado = true;
  // Entry: a black ground, the logo in the middle of its box, no status yet.
  FCorFundo = QColor(Qt::black);
  update();
  lyInfo->hide();
  QPointer<TFrmSplash> self(this);
  QTimer::singleShot(EsperaEntradaMs, this, [self] {
    if (!self) return;
    // The ground fades to white and the logo rises to the top of its box, both in 0.3 s.
    auto* fundo = new QVariantAnimation(self);
    fundo->setStartValue(QColor(Qt::black));
    fundo->setEndValue(QColor(Qt::white));
    fundo->setDuration(300);
    fundo->setEasingCurve(QEasingCurve::Linear);
    QObject::connect(fundo, &QVariantAnimation::valueChanged, self, [self](const QVariant& v) {
      if (!self) return;
      self->FCorFundo = v.value<QColor>();
      self->update();
    });
    fundo->start(QAbstractAnimation::DeleteWhenStopped);
    auto* logo = new QPropertyAnimation(self->svgLogo, "pos", self);
    logo->setEndValue(QPoint(self->svgLogo->x(), 0));
    logo->setDuration(300);
    logo->setEasingCurve(QEasingCurve::Linear);
    logo->start(QAbstractAnimation::DeleteWhenStopped);
    self->lyInfo->show();
    self->PosicionarInfo();
    self->aiLoading->setRunning(true);
    self->SetStatus(QStringLiteral("Carregando informações..."));
    self->LoadSystem();
  });
}

void TFrmSplash::FrameKeyUp(int& key, int) {
  if (key == Qt::Key_Back && !KeyboardVisible) key = 0;  // the hardware back key
}

QString TFrmSplash::Status() const { return txtInfo->text(); }
bool TFrmSplash::ErroVisivel() const { return !txtErro->isHidden(); }
bool TFrmSplash::Carregando() const { return aiLoading->running() && !aiLoading->isHidden(); }

void TFrmSplash::SetStatus(const QString& s) {
  QPointer<TFrmSplash> self(this);
  RunOnMainThread(
      [self, s] {
        if (self) {
          self->txtInfo->setText(s);
          self->PosicionarInfo();
        }
      },
      false);
}

void TFrmSplash::LoadSystem() {
  SetStatus(StatusDependencias());
  QPointer<TFrmSplash> self(this);
  auto dados = std::make_shared<TDadosInicio>();
  const int espera = EsperaInicialMs;
  // The pause runs from here while the checks and the company's load go on behind the splash; what
  // shows the next screen waits for its end.
  FimEsperaInicio().Definir(espera);
  Anonymous(
      [self, dados, espera] {
        TInicializacao inicio(kv::core::Atualizacao());
        inicio.EsperaInicialMs = espera;
        inicio.EsperaAoLado = true;
        inicio.AposAbertura = ConcluirAbertura;
        inicio.Status = [self](const QString& s) {
          if (self) self->SetStatus(s);
        };
        inicio.Aviso = [](const QString& t, const QString& tipo, int s) {
          if (auto* w = TFrmBackGround::Instance()) w->ExibirMensagemAviso(t, tipo, QStringLiteral("TopCentro"), s);
        };
        *dados = inicio.Executar();
      },
      [self, dados] {
        if (self) self->Decidir(*dados);
      });
}

void TFrmSplash::Decidir(const TDadosInicio& dados) {
  // The window is closing: nowhere to go on to.
  if (auto* w = TFrmBackGround::Instance(); w && w->Fechando()) return;
  try {
    FDecisao = DecidirInicio(dados);
  } catch (const std::exception& e) {
    kv::core::DM().RegistrarExcecao(e, "LoadSystem", "frame.splash");
    FDecisao.acao = TAcaoInicio::Home;
  }
  // The company's load starts at once, while the pause still runs: it shows the session and the
  // counter only once the pause is over (TFimEspera), and makes the counter meanwhile.
  if (FDecisao.acao == TAcaoInicio::CarregaDadosEmpresa) {
    if (auto* janela = TFrmBackGround::Instance()) {
      janela->SetDataHoraUltimaSincronizacao(FDecisao.ultimaSincronizacao);
      janela->CarregaDadosEmpresa();
    }
  }
  const int resta = FimEsperaInicio().RestanteMs();
  if (resta <= 0) {
    Concluir(dados);
    return;
  }
  QPointer<TFrmSplash> self(this);
  QTimer::singleShot(resta, this, [self, dados] {
    if (self) self->Concluir(dados);
  });
}

void TFrmSplash::Concluir(const TDadosInicio& dados) {
  auto* janela = TFrmBackGround::Instance();
  if (janela && janela->Fechando()) return;
  // Nothing runs any more once the start-up has decided, the error included.
  if (!dados.erroBanco.isEmpty()) {
    // Long paths get break points so the reason wraps instead of being cut.
    QString texto = dados.erroBanco;
    texto.replace(QLatin1Char('/'), QStringLiteral("/\u200B"));
    txtErro->setText(texto);
    txtErro->setWordWrap(true);
    txtErro->show();
  } else if (dados.erroDependencias) {
    txtErro->show();
  }
  aiLoading->setRunning(false);
  aiLoading->hide();
  FConcluido = true;
  if (!janela) return;
  switch (FDecisao.acao) {
    case TAcaoInicio::AtualizacaoObrigatoria:
      janela->EfetuarAtualizacaoKorvessa();
      break;
    case TAcaoInicio::ErroDependencias:
    case TAcaoInicio::ErroBanco:
    case TAcaoInicio::CarregaDadosEmpresa:  // started by Decidir
      break;
    case TAcaoInicio::SincronizarAtualizacao:
      janela->PrimeiraSincronizacaoOuAtualizacao("atualizacao");
      break;
    case TAcaoInicio::PrimeiraSincronizacao:
      janela->PrimeiraSincronizacaoOuAtualizacao("primeira_sinc");
      break;
    case TAcaoInicio::ControleUsuario:
      janela->AbrirRota("ROUTE/CONTROLEUSUARIO", TRouteParams::New()->AddPair("acao", "trocar_usuario"));
      break;
    case TAcaoInicio::Home:
      janela->AbrirRota("ROUTE/HOME");
      break;
  }
}

}  // namespace kv::shell
