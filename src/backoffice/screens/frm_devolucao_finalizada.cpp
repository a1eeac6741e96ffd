/*
 * Shows the result of one stored return: the amount, a preview of its papers, and the ways to
 * print them or go back. SetParams supplies the return's id, FrameEnter reads the amount and
 * queues the build, and GerarDocumentos fills FDocumentos and shows the first paper. The list and
 * DocIndex are the shared state: ExibirDocumentos moves the index, and AtualizarNavegacao derives
 * the tabs and arrows from both. FVersaoMontagem ties a queued build to the showing that asked for
 * it, so SetParams must come before FrameEnter, and entering or leaving cancels what is still
 * waiting.
 */
#include "backoffice/screens/frm_devolucao_finalizada.h"
#include "backoffice/screens/disposicao_finalizada.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QThread>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>
#include <QTimer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/formato_br.h"
#include "cash/screens/widgets_caixa.h"
#include "core/formatacao.h"
#include "core/resource_thread.h"
#include "core/mensagens_erro.h"
#include "printing/documentos_impressao.h"
#include "printing/layouts_devolucao.h"
#include "printing/screens/frm_pdf.h"
#include "sale/screens/telas_cadastro.h"
#include "shell/screens/frm_background.h"
#include "shell/screens/util_telas.h"

namespace kv::backoffice {

namespace {
// Passed to Registrar with each failure logged here, beside the name of the step that failed.
constexpr const char* kUnidadeFrmDevolucaoFinalizada = "frame.devolucao.finalizada";
// From this width the data and the preview sit side by side.
// The wait before the papers are built, with the message on screen.
constexpr unsigned long kEsperaMontagemMs = 50;
}

// Builds the widgets, wires the buttons and gives the replaceable callbacks their defaults. The
// last two calls read nearly all of the widgets, so they have to stay after their creation.
TFrmDevolucaoFinalizada::TFrmDevolucaoFinalizada(sale::ContextoVenda& ctx, QWidget* parent) : TFrmPai(parent), ctx_(ctx) {
  setObjectName(QStringLiteral("TFrmDevolucaoFinalizada"));
  // The data and the preview are placed by FrameResize inside lyFundo, which scrolls when stacked.
  rolagem = new QScrollArea(this);
  rolagem->setObjectName(QStringLiteral("vsFundo"));
  // lyFundo follows the viewport's width by itself, while its height is fixed by FrameResize. When
  // that height exceeds the viewport's, the column scrolls.
  rolagem->setWidgetResizable(true);
  rolagem->setFrameShape(QFrame::NoFrame);
  rolagem->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  rolagem->setFocusPolicy(Qt::NoFocus);
  lyFundo = new QWidget;
  lyFundo->setObjectName(QStringLiteral("lyFundo"));
  // The selector names lyFundo alone, so the transparent background does not cascade to the
  // children.
  lyFundo->setStyleSheet(QStringLiteral("#lyFundo{background:transparent;}"));
  rolagem->setWidget(lyFundo);
  // The viewport and lyFundo can change size without the frame doing so, for instance when the
  // vertical scroll bar appears and takes width. The frame's own resizeEvent would miss that,
  // hence a filter on both.
  lyFundo->installEventFilter(this);
  rolagem->viewport()->installEventFilter(this);
  rolagem->viewport()->setAutoFillBackground(false);
  Conteudo()->addWidget(rolagem, 1);

  lyDados = new QWidget(lyFundo);
  lyDados->setObjectName(QStringLiteral("lyDados"));
  auto* dados = new QVBoxLayout(lyDados);
  dados->setContentsMargins(24, 24, 24, 24);
  // This stretch and the one after the amount share the spare height: the message stays centred
  // between them and the buttons are pushed to the bottom.
  dados->addStretch();
  auto* check = new QLabel(QStringLiteral("✔"), lyDados);
  check->setAlignment(Qt::AlignCenter);
  check->setStyleSheet(QStringLiteral("font-size: 40pt; color: #389E0D;"));
  dados->addWidget(check);
  auto* titulo = new QLabel(QStringLiteral("Devolução efetuada!"), lyDados);
  titulo->setObjectName(QStringLiteral("txtTitulo"));
  titulo->setAlignment(Qt::AlignCenter);
  titulo->setStyleSheet(QStringLiteral("font-size: 18pt; font-weight: 700; color: #389E0D;"));
  dados->addWidget(titulo);
  txtValorDevolucao = new QLabel(QStringLiteral("Valor devolvido: R$ 0,00"), lyDados);
  txtValorDevolucao->setObjectName(QStringLiteral("txtValorDevolucao"));
  txtValorDevolucao->setAlignment(Qt::AlignCenter);
  txtValorDevolucao->setStyleSheet(QStringLiteral("font-size: 14pt; font-weight: 600;"));
  dados->addWidget(txtValorDevolucao);
  dados->addStretch();
  btnImprimir = cash::Botao(QStringLiteral("Imprimir"), "btnPrimario", lyDados);
  btnImprimir->setObjectName(QStringLiteral("btnImprimir"));
  btnFinalizar = cash::Botao(QStringLiteral("Voltar para lista de devoluções"), "btnSecundario", lyDados);
  btnFinalizar->setObjectName(QStringLiteral("btnFinalizar"));
  dados->addWidget(btnImprimir);
  dados->addWidget(btnFinalizar);

  // The preview box: the tabs, the page (270 wide) in a scroll box without bars, and the arrows.
  rcImpressao = new QFrame(lyFundo);
  rcImpressao->setObjectName(QStringLiteral("rcImpressao"));
  rcImpressao->setStyleSheet(QStringLiteral("#rcImpressao{background:#F8FAFC;border:1px solid #E5E7EB;border-radius:10px;}"));
  auto* direita = new QVBoxLayout(rcImpressao);
  direita->setContentsMargins(5, 6, 5, 6);
  direita->setSpacing(6);
  lyMenu = new QWidget(rcImpressao);
  lyMenu->setObjectName(QStringLiteral("lyMenu"));
  auto* menu = new QHBoxLayout(lyMenu);
  menu->setContentsMargins(0, 0, 0, 0);
  menu->setSpacing(4);
  btnValeCredito = cash::Botao(QStringLiteral("VALE-CRÉDITO"), "btnCinza", lyMenu);
  btnValeCredito->setObjectName(QStringLiteral("btnValeCredito"));
  btnDevolucao = cash::Botao(QStringLiteral("DEVOLUÇÃO"), "btnCinza", lyMenu);
  btnDevolucao->setObjectName(QStringLiteral("btnDevolucao"));
  for (QPushButton* b : {btnValeCredito, btnDevolucao}) {
    // Two captions side by side in the 282 px box. The tab of the document on show is the disabled
    // one: it reads as the chosen tab (filled), the other as a plain grey one to press.
    b->setStyleSheet(QStringLiteral("QPushButton { padding: 0 4px; background: #F3F4F6; color: #374151; border-color: #E5E7EB; }"
                                    "QPushButton:disabled { background: #4B5563; color: #FFFFFF; border-color: #4B5563; }"));
    b->setMinimumWidth(0);
    menu->addWidget(b, 1);
  }
  direita->addWidget(lyMenu);
  vsImpressao = new QScrollArea(rcImpressao);
  vsImpressao->setObjectName(QStringLiteral("lyFrameImpressao"));
  // The page keeps the size it is given in ExibirDocumentos instead of being stretched to the box;
  // the alignment centres it when it is narrower.
  vsImpressao->setWidgetResizable(false);
  vsImpressao->setAlignment(Qt::AlignHCenter);
  vsImpressao->setFrameShape(QFrame::NoFrame);
  vsImpressao->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  vsImpressao->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  vsImpressao->viewport()->setAutoFillBackground(false);  // the box's colour around the page
  direita->addWidget(vsImpressao, 1);
  lyDocList = new QWidget(rcImpressao);
  lyDocList->setObjectName(QStringLiteral("lyDocList"));
  auto* nav = new QHBoxLayout(lyDocList);
  nav->setContentsMargins(0, 0, 0, 0);
  imgFatAnt = cash::BotaoIcone(QStringLiteral("bo-anterior"), QColor(0x37, 0x41, 0x51), QStringLiteral("Anterior"), 40, lyDocList);
  imgFatProx = cash::BotaoIcone(QStringLiteral("bo-proxima"), QColor(0x37, 0x41, 0x51), QStringLiteral("Próximo"), 40, lyDocList);
  txFaturaNome = new QLabel(lyDocList);
  txFaturaNome->setObjectName(QStringLiteral("txFaturaNome"));
  txFaturaNome->setAlignment(Qt::AlignCenter);
  txFaturaNome->setStyleSheet(QStringLiteral("font-weight: 600;"));
  nav->addWidget(imgFatAnt);
  nav->addWidget(txFaturaNome, 1);
  nav->addWidget(imgFatProx);
  direita->addWidget(lyDocList);

  connect(btnImprimir, &QPushButton::clicked, this, [this] { btnImprimirTap(); });
  connect(btnFinalizar, &QPushButton::clicked, this, [this] { btnFinalizarTap(); });
  connect(btnValeCredito, &QPushButton::clicked, this, [this] { btnValeCreditoClick(); });
  connect(btnDevolucao, &QPushButton::clicked, this, [this] { btnDevolucaoClick(); });
  connect(imgFatAnt, &QPushButton::clicked, this, [this] { imgFatAntClick(); });
  connect(imgFatProx, &QPushButton::clicked, this, [this] { imgFatProxClick(); });
  // The outcome handed over by the print service is ignored, so success and failure both finish
  // through fim. While another print is running these papers are not sent, but fim is still
  // called, because the caller relies on it to close its overlay and leave the screen.
  Imprimir = [](printing::TListaDocumentos docs, std::function<void()> fim) {
    if (printing::ImpressaoEmAndamento()) {
      if (fim) fim();
      return;
    }
    printing::TOpcoesImpressao opcoes;
    opcoes.avisoImpressoraInativa = "Não foi possível ativar a impressora!";
    printing::ImprimirDocumentos(
        std::move(docs), [fim](const printing::TResultadoImpressao&) { if (fim) fim(); }, std::move(opcoes));
  };
  ExibirAguardando = [](const QString& texto) { sale::ExibirAguardandoTela(texto); };
  FecharAguardando = [] { sale::FecharAguardandoTela(); };
  // With the list still empty this hides the arrows and tabs, so the screen starts without
  // navigation.
  AtualizarNavegacao();
  FrameResize();
}

void TFrmDevolucaoFinalizada::resizeEvent(QResizeEvent* e) {
  TFrmPai::resizeEvent(e);
  FrameResize();
}

void TFrmDevolucaoFinalizada::FrameResize() {
  // The height is set before the placing because PosicionarFundo reads it back from lyFundo. A
  // changed height also places the panels through the event filter; the direct call below covers a
  // resize that leaves the height as it was.
  lyFundo->setFixedHeight(AlturaFundoFinalizada(width(), rolagem->viewport()->height()));
  PosicionarFundo();
}

void TFrmDevolucaoFinalizada::PosicionarFundo() {
  // The frame's own width goes to this helper as it does to the height helper above, so both work
  // from the same figure even when a scroll bar narrows lyFundo. The panels get their room from
  // lyFundo's size.
  PosicionarFinalizada(lyDados, rcImpressao, width(), lyFundo->width(), lyFundo->height());
}

// Only reacts to the resizes and leaves the verdict to the base class, so the watched widgets
// still receive their events.
bool TFrmDevolucaoFinalizada::eventFilter(QObject* o, QEvent* e) {
  if (o == rolagem->viewport() && e->type() == QEvent::Resize) FrameResize();
  if (o == lyFundo && e->type() == QEvent::Resize) PosicionarFundo();
  return TFrmPai::eventFilter(o, e);
}

// Parameters that are not an object leave the previous return in place. An object without a text
// devolucao_idpk clears the id, which FrameEnter then answers with a warning.
void TFrmDevolucaoFinalizada::SetParams(const kv::shell::Json& params) {
  if (!params.is_object()) return;
  FDevolucaoIdpk = params.contains("devolucao_idpk") && params["devolucao_idpk"].is_string()
                       ? QString::fromStdString(params["devolucao_idpk"].get<std::string>())
                       : QString();
  // GerarDocumentos assigns the voucher id only when its query finds a row. Without this reset, a
  // return that has no voucher would show the voucher of the one before it.
  FValeIdpk.clear();
}

void TFrmDevolucaoFinalizada::FrameEnter() {
  if (auto* j = kv::shell::TFrmBackGround::Instance()) j->MenuVisivel(false);
  // The shortcuts are appended to the current captions, so a second pass would add them twice. A
  // change to the shortcut texts after the first showing therefore has no effect.
  if (!FAtalhosPostos) {
    FAtalhosPostos = true;
    btnImprimir->setText(btnImprimir->text() + QString::fromStdString(core::FormatarEntreParenteses(AtalhoImprimir.toStdString())));
    btnFinalizar->setText(btnFinalizar->text() +
                          QString::fromStdString(core::FormatarEntreParenteses(AtalhoConfirmar.toStdString())));
  }
  // The version and the preview are reset ahead of the early returns below, so a showing that
  // stops at a warning neither keeps the previous papers nor accepts their queued build.
  ++FVersaoMontagem;
  FDocumentos.clear();
  DocIndex = -1;
  // takeWidget hands ownership of the page back to the caller, so it must be deleted here. It
  // returns null for an empty preview, and deleting null does nothing.
  delete vsImpressao->takeWidget();
  AtualizarNavegacao();
  if (FDevolucaoIdpk.isEmpty()) {
    ctx_.Aviso(QStringLiteral("Nenhum documento informado."), "aviso", 4);
    return;
  }
  try {
    auto q = ctx_.Ler("select dev_valor_total from devolucao where (dev_idpk = :id)", {{"id", db::Value(FDevolucaoIdpk)}});
    if (q->IsEmpty()) {
      ctx_.Aviso(QStringLiteral("Devolução não encontrada!"), "aviso", 4);
      return;
    }
    txtValorDevolucao->setText(QStringLiteral("Valor devolvido: ") + QString::fromStdString(core::FormatarMoedaBR(q->FieldByName("dev_valor_total").AsFloat())));
  } catch (const std::exception& e) {
    // A failed read goes to the log only, and no papers are built.
    ctx_.Registrar(e, "FrameEnter", kUnidadeFrmDevolucaoFinalizada);
    return;
  }
  // The wait message opens only once the return has been read: the exits above have no overlay to
  // close, and from here MontarDocumento closes it.
  if (ExibirAguardando) ExibirAguardando(QStringLiteral("Carregando documentos para impressão..."));
  MontarDocumento();
}

void TFrmDevolucaoFinalizada::FrameExit() {
  // A build queued with version 1 finds 2 here after the screen is left, and is dropped.
  ++FVersaoMontagem;
  FDocumentos.clear();
  DocIndex = -1;
  delete vsImpressao->takeWidget();
}

void TFrmDevolucaoFinalizada::MontarDocumento() {
  // A worker waits 50 ms, so that the message is painted, and the papers are then built here on the
  // main thread (they are widgets' pages); the message closes once they are built.
  const int versao = FVersaoMontagem;
  // Becomes null if the screen is destroyed during the wait. The closing callback is copied beside
  // it for the same reason: the message must close even when there is no screen left to ask.
  QPointer<TFrmDevolucaoFinalizada> eu(this);
  const std::function<void()> fechar = FecharAguardando;
  core::TMyThread::Anonymous([] { QThread::msleep(kEsperaMontagemMs); },
                             [eu, versao, fechar] {
                               if (eu && eu->FVersaoMontagem == versao) eu->GerarDocumentos();
                               if (fechar) fechar();
                             });
}

// Puts the receipt at index 0 and the voucher, if there is one, at index 1; the two tab buttons
// rely on that order. If the voucher fails, the receipt already in the list is still shown after
// the error message; if the receipt fails, the list stays empty.
void TFrmDevolucaoFinalizada::GerarDocumentos() {
  FDocumentos.clear();
  // Back to -1 so that ExibirDocumentos(0) is not taken for a paper already on show and skipped.
  DocIndex = -1;
  delete vsImpressao->takeWidget();
  try {
    auto recibo = std::make_shared<printing::TFrmImpressaoDevolucao>(ContextoAtual());
    recibo->GerarPdf(FDevolucaoIdpk.toStdString());
    FDocumentos.push_back(printing::NovoDocumento(recibo, "Devolução", printing::TTipoImpressao::dtDevolucao));
    // The return's own voucher (origin 1): a voucher of another origin with the same id would print as this return's.
    auto q = ctx_.Ler("select first 1 vac_idpk from vale_credito where vac_origem = 1 and vac_origem_id = :id",
                      {{"id", db::Value(FDevolucaoIdpk)}});
    if (!q->IsEmpty()) FValeIdpk = sale::Texto(*q, "vac_idpk");
    if (!FValeIdpk.isEmpty()) {
      auto vale = std::make_shared<printing::TFrmImpressaoValeCredito>(ContextoAtual());
      vale->GerarPdf(FValeIdpk.toStdString());
      FDocumentos.push_back(printing::NovoDocumento(vale, "Vale-crédito", printing::TTipoImpressao::dtDocumentos,
                                                    printing::TTipoDocumentos::tcValeCredito));
    }
  } catch (const std::exception& e) {
    ctx_.Aviso(QStringLiteral("Não foi possível gerar as impressões\r\n") + QString::fromStdString(core::MensagemOperador(e)),
               "erro", 5);
    ctx_.Registrar(e, "MontarDocumentos", kUnidadeFrmDevolucaoFinalizada);
  }
  if (!FDocumentos.empty()) ExibirDocumentos(0);
}

void TFrmDevolucaoFinalizada::ExibirDocumentos(int indice) {
  // The arrows pass DocIndex minus or plus one unchecked and depend on this guard: from index 0,
  // the previous arrow would ask for -1 and is refused. An empty list refuses 0 as well.
  if (indice == DocIndex || indice < 0 || indice >= static_cast<int>(FDocumentos.size())) return;
  const auto& doc = FDocumentos[static_cast<size_t>(indice)];
  delete vsImpressao->takeWidget();
  // The preview is as tall as the printed matter, down to the paper's end mark; that height, as text,
  // is the preview's tag.
  const double fim = FimImpressao(*doc->Frame);
  auto* pagina = new printing::TPaginaWidget(vsImpressao, doc->Frame, 1.0);
  // Rounded up so the last fraction of a line is not cut, 412.3 giving 413, and never below one
  // pixel.
  pagina->setFixedHeight(std::max(1, static_cast<int>(std::ceil(fim))));
  pagina->setProperty("TagString", QString::number(fim));
  vsImpressao->setWidget(pagina);
  txFaturaNome->setText(QString::fromStdString(doc->Text));
  // Must be set before AtualizarNavegacao, which reads it to choose the tab and the arrows.
  DocIndex = indice;
  AtualizarNavegacao();
}

// The pointer form of dynamic_cast gives null on a mismatch, so a layout of neither type falls
// through to the full height of its page.
double TFrmDevolucaoFinalizada::FimImpressao(const printing::TLayoutImpressao& layout) {
  if (const auto* d = dynamic_cast<const printing::TFrmImpressaoDevolucao*>(&layout)) return d->TxtFimImpressao();
  if (const auto* v = dynamic_cast<const printing::TFrmImpressaoValeCredito*>(&layout)) return v->TxtFimImpressao();
  return layout.Pagina.Altura();
}

void TFrmDevolucaoFinalizada::AtualizarNavegacao() {
  const int n = static_cast<int>(FDocumentos.size());
  bool devolucao = false, documentos = false;
  // A paper that is not of the return type counts for the other tab. With two papers and index 0,
  // the previous arrow is off and the next one on, since 1 < 2.
  for (const auto& d : FDocumentos) (d->TipoImpressao == printing::TTipoImpressao::dtDevolucao ? devolucao : documentos) = true;
  lyDocList->setVisible(n > 1);
  imgFatAnt->setEnabled(DocIndex > 0);
  imgFatProx->setEnabled(DocIndex + 1 < n);
  lyMenu->setVisible(devolucao && documentos);
  // The range is tested before indexing because DocIndex is -1 while nothing is shown. The result
  // then enables exactly one of the two tabs.
  const bool naDevolucao = DocIndex >= 0 && DocIndex < n &&
                           FDocumentos[static_cast<size_t>(DocIndex)]->TipoImpressao == printing::TTipoImpressao::dtDevolucao;
  btnDevolucao->setEnabled(!naDevolucao);
  btnValeCredito->setEnabled(naDevolucao);
}

void TFrmDevolucaoFinalizada::btnValeCreditoClick() {
  // A lone paper is the receipt, so there is no voucher to switch to.
  if (FDocumentos.size() > 1) ExibirDocumentos(1);
}

void TFrmDevolucaoFinalizada::btnDevolucaoClick() { ExibirDocumentos(0); }

void TFrmDevolucaoFinalizada::FrameKeyUp(int& key, int) {
  if (key == Qt::Key_F1) {
    // Zero marks the key as taken; keys not handled here keep their value for the caller.
    key = 0;
    btnImprimirTap();
  } else if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape || key == Qt::Key_Back) {
    // Enter, Esc and the hardware back key all lead back to the returns list.
    key = 0;
    btnFinalizarTap();
  }
}

void TFrmDevolucaoFinalizada::btnImprimirTap() {
  // The button and F1 alike: one print per 100 ms.
  if (!kv::shell::ComponentClick(btnImprimir, 100)) return;
  // With no papers or no print callback, the tap ends as a finished print does, back on the list.
  if (FDocumentos.empty() || !Imprimir) {
    btnFinalizarTap();
    return;
  }
  sale::ExibirAguardandoTela(QStringLiteral("Imprimindo..."));
  // 300 ms with the overlay drawn before the printing starts.
  QTimer::singleShot(300, this, [this] {
    // Printing may outlast the screen. Its callback closes the overlay in either case, and goes
    // back to the list only while the screen still exists.
    QPointer<TFrmDevolucaoFinalizada> eu(this);
    Imprimir(FDocumentos, [eu] {
      sale::FecharAguardandoTela();
      if (eu) eu->btnFinalizarTap();
    });
  });
}

void TFrmDevolucaoFinalizada::btnFinalizarTap() {
  // Brings back the menu hidden by FrameEnter, before the route changes.
  if (auto* j = kv::shell::TFrmBackGround::Instance()) j->MenuVisivel(true);
  sale::VoltarRota("ROUTE/DEVOLUCAO", kv::shell::Json{{"acao", "devolucao_finalizada"}});
}

}  // namespace kv::backoffice
