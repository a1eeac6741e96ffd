/*
 * Builds the screen that turns four list positions into start dates and hands them to a full
 * receive. SetParams reads the mode from the "acao" parameter, and the header, the back key and
 * the receive itself follow that mode. A tap on the receive button computes the dates first, then
 * passes copies to a worker, whose completion step loads the company data or opens the sale route.
 * SetParams hides the menu and FrameEnter hides the bar; FrameExit restores both. Log-off has its
 * own worker and ends in a user-switch route or a restart.
 */
#include "sync/screens/frame_sincronizar_geral.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <filesystem>

#include "core/classe_usuario.h"
#include "core/dm.h"
#include "core/formato_br.h"
#include "core/resource_device.h"
#include "core/resource_thread.h"
#include "shell/screens/frm_background.h"
#include "sync/classe_sincronizacao.h"
#include "sync/login_cache.h"
#include "sync/sincronizacao_ui.h"
#include "shell/screens/util_telas.h"

namespace kv::sync {

namespace {

QLabel* Rotulo(const QString& texto, QWidget* pai, const char* nome) {
  auto* l = new QLabel(texto, pai);
  l->setObjectName(QString::fromLatin1(nome));
  l->setWordWrap(true);
  return l;
}

// Each item's index is its position in Periodos(familia), and DatasEscolhidas later passes
// currentIndex() to DataPeriodo with the same family. Sorting the list or inserting an item here
// alone would therefore pick the wrong period without any error.
QComboBox* Lista(TFamiliaPeriodo familia, QWidget* pai, const char* nome) {
  auto* c = new QComboBox(pai);
  c->setObjectName(QString::fromLatin1(nome));
  c->setMinimumHeight(44);
  for (const auto& p : Periodos(familia)) c->addItem(QString::fromStdString(p.texto));
  c->setCurrentIndex(PeriodoPadrao(familia));
  return c;
}

}  // namespace

TFrmSincronizacaoGeral::TFrmSincronizacaoGeral(QWidget* parent) : TFrmPai(parent) {
  setObjectName(QStringLiteral("FrmSincronizacaoGeral"));

  lyCabecalho = new QWidget(this);
  lyCabecalho->setObjectName(QStringLiteral("lyCabecalho"));
  {
    auto* h = new QHBoxLayout(lyCabecalho);
    h->setContentsMargins(0, 0, 0, 0);
    lblSinc = Rotulo(QString(), lyCabecalho, "lblSinc");
    btnVoltar = new QPushButton(QStringLiteral("Voltar"), lyCabecalho);
    btnVoltar->setObjectName(QStringLiteral("btnVoltar"));
    btnVoltar->setMinimumHeight(44);
    h->addWidget(lblSinc, 1);
    h->addWidget(btnVoltar);
    connect(btnVoltar, &QPushButton::clicked, this, [this] { btnVoltarClick(); });
  }
  lyCabecalhoInicial = new QWidget(this);
  lyCabecalhoInicial->setObjectName(QStringLiteral("lyCabecalhoInicial"));
  {
    auto* v = new QVBoxLayout(lyCabecalhoInicial);
    v->setContentsMargins(0, 0, 0, 0);
    txtTituloPrimSinc = Rotulo(QStringLiteral("Seja bem-vindo ao Korvessa"), lyCabecalhoInicial, "tituloTela");
    v->addWidget(txtTituloPrimSinc);
    v->addWidget(Rotulo(QStringLiteral("Agora vamos buscar as informações no sistema e deixarmos tudo pronto para você "
                                       "utilizar."),
                        lyCabecalhoInicial, "subtituloTela"));
  }
  // Both headers go into the layout, and SetParams shows one and hides the other, so the screen
  // can change mode without being rebuilt.
  Conteudo()->addWidget(lyCabecalho);
  Conteudo()->addWidget(lyCabecalhoInicial);

  auto* scroll = new QScrollArea(this);
  kv::shell::RolagemPorToque(scroll, [] { return 60; });
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* blocos = new QWidget(scroll);
  auto* v = new QVBoxLayout(blocos);
  v->setSpacing(16);
  // Wraps one list in a titled frame and appends it to the column, so the order of the calls below
  // is the order on screen. The title and description names repeat in the four blocks; the frame's
  // and the list's own names tell one block from another.
  auto bloco = [&](const char* nome, const QString& titulo, const QString& descricao, QComboBox* lista) {
    auto* b = new QFrame(blocos);
    b->setObjectName(QString::fromLatin1(nome));
    auto* bv = new QVBoxLayout(b);
    bv->addWidget(Rotulo(titulo, b, "tituloGrupo"));
    bv->addWidget(Rotulo(descricao, b, "descricaoGrupo"));
    lista->setParent(b);
    bv->addWidget(lista);
    v->addWidget(b);
  };
  cbbCadastro = Lista(TFamiliaPeriodo::Cadastros, blocos, "cbbCadastro");
  cbbFinanceiro = Lista(TFamiliaPeriodo::Financeiro, blocos, "cbbFinanceiro");
  cbbVenda = Lista(TFamiliaPeriodo::Vendas, blocos, "cbbVenda");
  cbbContasReceber = Lista(TFamiliaPeriodo::ContasReceber, blocos, "cbbContasReceber");
  bloco("lyCadastro", QStringLiteral("Cadastros"),
        QStringLiteral("Importe os clientes, produtos, estoque, categorias, e demais informações."), cbbCadastro);
  bloco("lyFinanceiro", QStringLiteral("Financeiro"),
        QStringLiteral("Importe os caixas, lançamento de caixa, boletos, pix e demais informações relacionadas ao "
                       "financeiro."),
        cbbFinanceiro);
  bloco("lyVenda", QStringLiteral("Vendas"), QStringLiteral("Importe seus orçamentos, pedidos, vendas e NFC-e."), cbbVenda);
  bloco("lyContasReceber", QStringLiteral("Contas a receber / Crediário"), QStringLiteral("Importe as contas a receber/crediários."),
        cbbContasReceber);
  v->addStretch(1);
  // The layout is already installed on blocos at this point; QScrollArea needs that order for the
  // content to show, and it takes ownership of the widget here.
  scroll->setWidget(blocos);
  // The stretch of 1 gives the scroll area the spare height, so on a short window the blocks
  // scroll while the header and footer stay in view.
  Conteudo()->addWidget(scroll, 1);

  auto* rodape = new QWidget(this);
  rodape->setObjectName(QStringLiteral("lyRodape"));
  auto* h = new QHBoxLayout(rodape);
  h->setContentsMargins(0, 0, 0, 0);
  btnFazerLogoff = new QPushButton(QStringLiteral("Fazer Logoff"), rodape);
  btnFazerLogoff->setObjectName(QStringLiteral("btnFazerLogoff"));
  btnFazerLogoff->setMinimumHeight(44);
  btnReceber = new QPushButton(QStringLiteral("Sincronizar agora"), rodape);
  btnReceber->setObjectName(QStringLiteral("btnReceber"));
  btnReceber->setMinimumHeight(44);
  // The screen's one action: it has the keyboard when the screen shows, and Enter presses it.
  btnReceber->setAutoDefault(true);
  h->addWidget(btnFazerLogoff);
  h->addStretch(1);
  h->addWidget(btnReceber);
  Conteudo()->addWidget(rodape);
  connect(btnReceber, &QPushButton::clicked, this, [this] { btnReceberClick(); });
  connect(btnFazerLogoff, &QPushButton::clicked, this, [this] { btnFazerLogoffClick(); });
  // An empty object puts the screen in its ordinary mode, so captions and visible parts are
  // consistent even before a route supplies parameters. It must come last, because it touches the
  // headers and both footer buttons.
  SetParams(kv::shell::Json::object());
}

// Can run again on a screen already built, so each branch sets both headers, the caption and the
// log-off button; a widget handled in one branch only would keep its state from the previous mode.
void TFrmSincronizacaoGeral::SetParams(const kv::shell::Json& params) {
  if (auto* w = kv::shell::TFrmBackGround::Instance()) w->MenuVisivel(false);
  btnReceber->setEnabled(true);
  // A missing "acao", one that is not a string, or params that are not an object all give an empty
  // FAcao, which means the ordinary mode. For example {"acao": 5} shows the last synchronisation,
  // not the welcome. This has to precede the PrimeiraSincronizacao() test, which reads FAcao.
  FAcao = params.is_object() && params.contains("acao") && params["acao"].is_string() ? params["acao"].get<std::string>()
                                                                                     : std::string();
  if (PrimeiraSincronizacao()) {
    lyCabecalho->hide();
    lyCabecalhoInicial->show();
    SetTxtSincronizar(QStringLiteral("Iniciar sincronização"));
    btnFazerLogoff->show();
  } else {
    // The zero date stands when there is no main window to ask.
    QDateTime marca = core::DataHoraZero();
    if (auto* w = kv::shell::TFrmBackGround::Instance()) marca = w->DataHoraUltimaSincronizacao();
    lblSinc->setText(QStringLiteral("A última sincronização com o sistema web foi ") +
                     QString::fromStdString(core::FormatDateTimeBR("dd/mm/yyyy hh:nn:ss", marca)) + QStringLiteral("."));
    lyCabecalho->show();
    lyCabecalhoInicial->hide();
    SetTxtSincronizar(QStringLiteral("Sincronizar agora"));
    btnFazerLogoff->hide();
  }
}

QString TFrmSincronizacaoGeral::txtSincronizar() const { return btnReceber->text(); }
void TFrmSincronizacaoGeral::SetTxtSincronizar(const QString& caption) { btnReceber->setText(caption); }

namespace {
// The screen's action takes the keyboard once the screen is on view (the route shows it a moment after
// entering it), so Enter starts the synchronisation with no Tab first.
void FocarBotaoReceber(QPushButton* botao, int tentativas) {
  QPointer<QPushButton> b(botao);
  // The first call, with 10, tries as soon as the event loop is free; the nine that may follow
  // wait 30 ms each, so it gives up after roughly 270 ms. The button is also the timer's context
  // object, so destroying it cancels a pending try.
  QTimer::singleShot(tentativas == 10 ? 0 : 30, botao, [b, tentativas] {
    if (!b || b->hasFocus()) return;
    if (b->isVisible() && b->isEnabled()) {
      b->setFocus(Qt::OtherFocusReason);
      return;
    }
    // Reached while the button is hidden or disabled; the count falls by one each time, which ends
    // the chain.
    if (tentativas > 1) FocarBotaoReceber(b, tentativas - 1);
  });
}
}  // namespace

void TFrmSincronizacaoGeral::FrameEnter() {
  if (auto* w = kv::shell::TFrmBackGround::Instance()) w->ControleBarra(false);
  FocarBotaoReceber(btnReceber, 10);
}

void TFrmSincronizacaoGeral::FrameExit() {
  if (auto* w = kv::shell::TFrmBackGround::Instance()) {
    w->MenuVisivel(true);
    w->ControleBarra(true);
  }
}

void TFrmSincronizacaoGeral::FrameKeyUp(int& key, int) {
  // Returning with key unchanged leaves the event for other handling, such as Back closing the
  // on-screen keyboard.
  if (key != Qt::Key_Back || KeyboardVisible) return;  // the hardware back key, as Qt delivers it
  // Cleared before the mode is tested, so Back is consumed in the first synchronisation too, where
  // it goes nowhere.
  key = 0;
  if (!PrimeiraSincronizacao()) btnVoltarClick();
}

void TFrmSincronizacaoGeral::btnVoltarClick() {
  FrameState = kv::shell::TFrEventsState::fsEnabledEvents;
  if (auto* w = kv::shell::TFrmBackGround::Instance(); w && w->Route())
    w->Route()->Open("ROUTE/VENDAPDV", kv::shell::TRouteParams::New(kv::shell::Json::object()));
}

// The order is cadastros, vendas, financeiro, contas a receber, as ReceberTudo is given them, and
// differs from the screen, where Financeiro comes before Vendas. Swapping two entries would still
// compile and fetch each family from the other's date.
std::array<QDateTime, 4> TFrmSincronizacaoGeral::DatasEscolhidas(const QDateTime& agora) const {
  return {DataPeriodo(TFamiliaPeriodo::Cadastros, cbbCadastro->currentIndex(), agora),
          DataPeriodo(TFamiliaPeriodo::Vendas, cbbVenda->currentIndex(), agora),
          DataPeriodo(TFamiliaPeriodo::Financeiro, cbbFinanceiro->currentIndex(), agora),
          DataPeriodo(TFamiliaPeriodo::ContasReceber, cbbContasReceber->currentIndex(), agora)};
}

void TFrmSincronizacaoGeral::btnReceberTap() {
  // A refused click ends here, before the overlay opens or a worker starts.
  if (!kv::shell::ComponentClick(btnReceber, 100)) return;
  ChamarUI(SincronizacaoUI().Aguardando, std::string("Aguarde..."));
  // The lists are widgets and may be read on the main thread only, so the dates are taken now and
  // copied into the worker. One clock reading serves all four, so the periods count back from the
  // same instant.
  const auto datas = DatasEscolhidas(QDateTime::currentDateTime());
  // False for the first synchronisation, true for a run from the ordinary mode.
  const bool tudo = !PrimeiraSincronizacao();
  core::TMyThread::Anonymous(
      [datas, tudo] {
        try {
          SincronizacaoService().ReceberTudo(datas[0], datas[1], datas[2], datas[3], tudo);
        } catch (const std::exception& e) {
          // The exception is recorded and goes no further, so a failed receive still reaches the
          // completion step below.
          core::DM().RegistrarExcecao(e, "ReceberTudo", "frame.sincronizar.geral");
        }
      },
      [] {
        if (SincronizacaoUI().CarregaDadosEmpresa)
          SincronizacaoUI().CarregaDadosEmpresa();
        else
          ChamarUI(SincronizacaoUI().AbrirRota, std::string("ROUTE/VENDAPDV"), kv::shell::Json::object());
      });
}

void TFrmSincronizacaoGeral::btnFazerLogoffTap() {
  core::TMyThread::Anonymous([] {
    // Copied before the user is removed, because the cache folder is deleted by this address at
    // the end.
    const std::string email = core::Usuario().DadosUsuario().Email;
    core::Usuario().RemoverUsuarioLogado();
    // With another user still logged in, the database is kept and the user-switch screen opens.
    // Only when nobody remains does the code below delete the database and the login cache folder,
    // then restart the program.
    if (core::Usuario().ExisteUsuarioLogado()) {
      ChamarUI(SincronizacaoUI().AbrirRota, std::string("ROUTE/CONTROLEUSUARIO"),
               kv::shell::Json{{"acao", "trocar_usuario"}});
      return;
    }
    core::DM().DeleteDB();
    if (!email.empty()) ApagarPastaLoginCache(email);
    core::RestartApplication();
  });
}

}  // namespace kv::sync
