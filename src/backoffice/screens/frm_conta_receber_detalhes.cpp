/*
 * Shows one receivable in an overlay with tabs for its general data, origin, entries and charges,
 * and issues, shows, prints or deletes its boleto and PIX charges. The shared state is FDetalhe:
 * CarregarDadosConta fills it from the id already stored in it, and the other loaders read it, so
 * that call has to come first. The free function at the end builds the overlay and plugs in the
 * callbacks for charging, synchronising, opening the PDF and closing, before the method of the
 * same name loads the data. A charge operation runs on a worker, and its completion reloads the
 * charge cards and starts a synchronisation.
 */
#include "backoffice/screens/frm_conta_receber_detalhes.h"

#include <QClipboard>
#include <QComboBox>
#include <QEvent>
#include <QGuiApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "backoffice/screens/celulas.h"
#include "cash/screens/widgets_caixa.h"
#include "core/tag_manipulador.h"
#include "core/conectividade.h"
#include "core/data_folder.h"
#include "core/download.h"
#include "core/formato_br.h"
#include "shell/screens/util_telas.h"
#include "printing/layouts_pagamento.h"
#include "sync/classe_sincronizacao.h"
#include "sync/sincronizacao_global.h"
#include "sync/sincronizacao_interno.h"
#include "sync/sincronizacao_parent.h"
#include "core/resource_thread.h"
#include "sale/contexto_programa.h"
#include "sale/screens/telas_cadastro.h"
#include "shell/screens/frm_background.h"
#include "shell/screens/icons.h"

namespace kv::backoffice {

namespace {

// Keeps an overlay panel over a widget whenever that widget moves or resizes.
class TSobreWidget : public QObject {
 public:
  // The panel is the QObject parent, so this filter is destroyed with the panel, and Qt drops a
  // destroyed filter from the object it was watching.
  TSobreWidget(QWidget* alvo, QWidget* painel) : QObject(painel), alvo_(alvo), painel_(painel) {
    alvo->installEventFilter(this);
  }
  // setGeometry works in the coordinates of the panel's parent, so the target's top left corner is
  // mapped there first. The panel's parent must therefore be the target itself or one of its
  // ancestors; when it is the target itself, the corner maps to (0, 0) and the panel covers it
  // whole.
  void Ajustar() {
    painel_->setGeometry(QRect(alvo_->mapTo(painel_->parentWidget(), QPoint(0, 0)), alvo_->size()));
  }
  bool eventFilter(QObject* o, QEvent* e) override {
    // Qt delivers these events after the geometry has changed, so Ajustar already reads the new
    // size.
    if (o == alvo_ && (e->type() == QEvent::Resize || e->type() == QEvent::Move)) Ajustar();
    // The event is only observed: returning true here would keep the target from handling its own
    // resize.
    return false;
  }

 private:
  QWidget* alvo_;
  QWidget* painel_;
};

}  // namespace


namespace {

// Column widths shared by a card list's header and its cards (0 = fills the rest).
constexpr int kColunasLancamento[] = {100, 120, 110, 140, 0, 110};
// Six fixed columns take 670 px; with six gaps of 6 px and the two side margins of 6 px, a row
// needs 718 px before the description, the elastic column, gets anything.
constexpr int kColunasBoletoPix[] = {100, 110, 110, 0, 110, 110, 130};

// N is deduced from the width array, so there is one label per width. A title list shorter than
// the array gives empty labels instead of a failure, because value() returns an empty string
// outside its range.
template <size_t N>
QWidget* CabecalhoCardsDetalhe(QWidget* pai, const char* nome, const QStringList& titulos, const int (&larguras)[N]) {
  auto* cab = new QFrame(pai);
  cab->setObjectName(QString::fromLatin1(nome));
  cab->setStyleSheet(QStringLiteral("#%1 { background: #F0F2F4; } #%1 QLabel { color: #374151; font-weight: bold; }")
                         .arg(QString::fromLatin1(nome)));
  cab->setFixedHeight(36);
  auto* h = new QHBoxLayout(cab);
  // These margins and the spacing must stay equal to the ones in IniciarCardDetalhe, or the titles
  // drift away from the columns below them.
  h->setContentsMargins(6, 0, 6, 0);
  h->setSpacing(6);
  for (size_t i = 0; i < N; ++i) {
    auto* t = new QLabel(titulos.value(static_cast<int>(i)), cab);
    if (larguras[i] > 0) t->setFixedWidth(larguras[i]);
    // Only a "Valor" in the last position is aligned to the right, which is the case of the
    // entries list; the charges list ends in "Ação".
    if (i + 1 == N && titulos.value(static_cast<int>(i)) == QStringLiteral("Valor")) t->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    h->addWidget(t, larguras[i] > 0 ? 0 : 1);
  }
  return cab;
}

// A text column of a detail card, at its header's width.
QLabel* ColunaCardDetalhe(QWidget* card, QHBoxLayout* h, const char* nome, const QString& texto, int largura,
                          Qt::Alignment al = Qt::AlignLeft | Qt::AlignVCenter) {
  auto* t = new QLabel(texto, card);
  t->setObjectName(QString::fromLatin1(nome));
  t->setAlignment(al);
  if (largura > 0) t->setFixedWidth(largura);
  // The same stretch rule as in the header: a column of width 0 gets stretch 1 and a fixed one
  // gets 0, so that header and card divide a given row width alike.
  h->addWidget(t, largura > 0 ? 0 : 1);
  return t;
}

// A card list: the header over a scrolling column of cards.
QScrollArea* ListaCardsDetalhe(QWidget* pai, const char* nome, QWidget* cabecalho, QVBoxLayout*& cards) {
  // Hands back two things: the scroll area as the result, and through the reference `cards` the
  // layout into which the loaders insert their cards. The header lies inside the scrolled body, so
  // a vertical scroll bar narrows it together with the cards and the columns stay aligned; it also
  // scrolls away with them.
  auto* area = new QScrollArea(pai);
  area->setObjectName(QString::fromLatin1(nome));
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  auto* corpo = new QWidget(area);
  corpo->setObjectName(QStringLiteral("corpoCardsDetalhe"));
  // The selector names this widget, so the white background does not cascade to the cards and
  // their labels.
  corpo->setStyleSheet(QStringLiteral("#corpoCardsDetalhe { background: #FFFFFF; }"));
  auto* v = new QVBoxLayout(corpo);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  v->addWidget(cabecalho);
  // Cards go into a layout of their own, placed before the stretch, so a plain addWidget appends
  // below the last card while the stretch keeps a short list at the top.
  cards = new QVBoxLayout();
  cards->setSpacing(0);
  v->addLayout(cards);
  v->addStretch();
  // The area takes ownership of the body; the loaders fetch it back with widget() to make it the
  // parent of their cards.
  area->setWidget(corpo);
  return area;
}

// A small mark of a card (it must leave room for the text between two of them in a 40 px card).
QLabel* IconeCardDetalhe(QWidget* pai, const char* nome, const QString& icone, const QColor& cor, const QString& dica) {
  auto* img = new QLabel(pai);
  img->setObjectName(QString::fromLatin1(nome));
  // The pixmap is drawn for the screen's pixel ratio. Two such marks and the 1 px margins above
  // and below leave at most 14 px for the date in a 40 px card (40 - 2 - 24).
  img->setPixmap(kv::shell::IconePixmap(icone, 12, cor, pai->devicePixelRatioF()));
  img->setFixedHeight(12);
  img->setToolTip(dica);
  return img;
}

// Cards go on the next turn of the event loop: a card's own button may be what asked for the reload.
template <typename T>
void LiberarCardsDetalhe(std::vector<T*>& cards) {
  for (auto* c : cards) {
    // Deletion waits for the event loop, so the old cards are hidden at once; otherwise they would
    // be seen beside the ones added in this same turn.
    c->hide();
    c->deleteLater();
  }
  // The pointers are about to dangle, and the loaders take both the next card's number and the
  // empty-list test from this vector's size.
  cards.clear();
}

// The style is tied to the object name the card has at this moment. After a rename the old
// selector no longer matches, so this must be called again, as the two card loaders do.
void EstiloCardDetalhe(QFrame* card) {
  card->setAttribute(Qt::WA_StyledBackground);
  card->setStyleSheet(QStringLiteral("#%1 { background: #FFFFFF; border: none; border-bottom: 1px solid #E5E7EB; }"
                                     "#%1:hover { background: #F0F2F4; }")
                          .arg(card->objectName()));
}

// A detail card's frame: its name, height and look, and the row its columns go into.
QHBoxLayout* IniciarCardDetalhe(QFrame* card, const QString& nome, int altura) {
  // The name has to be set before EstiloCardDetalhe runs, because the selector is built from it.
  card->setObjectName(nome);
  card->setFixedHeight(altura);
  card->setCursor(Qt::ArrowCursor);
  EstiloCardDetalhe(card);
  auto* h = new QHBoxLayout(card);
  h->setContentsMargins(6, 0, 6, 0);
  h->setSpacing(6);
  return h;
}

}  // namespace

// A card is a snapshot: its texts are set here once, and a reload replaces the card instead of
// updating it.
TFrmCardMovimentoLancamento::TFrmCardMovimentoLancamento(const TLancamentoConta& l, QWidget* parent)
    : TfrmCardPai(parent), LancamentoIdpk(l.Idpk) {
  auto* h = IniciarCardDetalhe(this, QStringLiteral("TFrmCardMovimentoLancamento"), 40);
  // The date column: the waiting-to-be-sent mark above the date, the refusal's red icon below it.
  auto* data = new QWidget(this);
  data->setFixedWidth(kColunasLancamento[0]);
  auto* vd = new QVBoxLayout(data);
  vd->setContentsMargins(0, 1, 0, 1);
  vd->setSpacing(0);
  ImgPendente = IconeCardDetalhe(data, "ImgPendente", QStringLiteral("aviso"), QColor(0xFA, 0xAD, 0x14),
                                 QStringLiteral("Venda/Nfce pendente de envio ao KorvessaWeb"));
  // A hidden mark takes no room in the layout, and the stretches at both ends keep whatever
  // remains centred in height.
  ImgPendente->setVisible(l.Pendente);
  // An invalid date formats as an empty text, so an entry without a date simply shows none.
  TxtData = new QLabel(l.Data.toString(QStringLiteral("dd/MM/yyyy")), data);
  TxtData->setObjectName(QStringLiteral("TxtData"));
  LyErroSincronizacao = new QWidget(data);
  LyErroSincronizacao->setObjectName(QStringLiteral("LyErroSincronizacao"));
  auto* le = new QHBoxLayout(LyErroSincronizacao);
  le->setContentsMargins(0, 0, 0, 0);
  SvgErroSincronizacao = IconeCardDetalhe(LyErroSincronizacao, "SvgErroSincronizacao", QStringLiteral("erro"),
                                          QColor(0xF5, 0x22, 0x2D), QStringLiteral("Erro na sincronização com o KorvessaWeb"));
  le->addWidget(SvgErroSincronizacao, 0, Qt::AlignLeft);
  // Only the presence of an error text counts here; the tooltip is a fixed sentence and the text
  // itself is not shown on the card.
  LyErroSincronizacao->setVisible(!l.ErroSincronizacao.isEmpty());
  vd->addStretch();
  vd->addWidget(ImgPendente, 0, Qt::AlignLeft);
  vd->addWidget(TxtData);
  vd->addWidget(LyErroSincronizacao);
  vd->addStretch();
  h->addWidget(data);
  TxtUsuario = ColunaCardDetalhe(this, h, "TxtUsuario", l.Usuario, kColunasLancamento[1]);
  TxtTipo = ColunaCardDetalhe(this, h, "TxtTipo", l.Tipo, kColunasLancamento[2]);
  TxtFormaPgto = ColunaCardDetalhe(this, h, "TxtFormaPgto", l.Forma, kColunasLancamento[3]);
  TxtDescricao = ColunaCardDetalhe(this, h, "TxtDescricao", l.Descricao, kColunasLancamento[4]);
  TxtValor = ColunaCardDetalhe(this, h, "TxtValor", Numero(l.Valor), kColunasLancamento[5], Qt::AlignRight | Qt::AlignVCenter);
  // A deleted entry: its texts in red and its body disabled; it counts for nothing.
  if (l.Excluido) {
    // The colour is set on each label because a style sheet colour without a state also holds for
    // a disabled widget; the palette's disabled grey would otherwise replace it after the
    // setEnabled below.
    for (QLabel* t : {TxtData, TxtUsuario, TxtTipo, TxtFormaPgto, TxtDescricao, TxtValor})
      t->setStyleSheet(QStringLiteral("color: #FF0000;"));
    setEnabled(false);
  }
}

TFrmCardBoletoPix::TFrmCardBoletoPix(const TCobrancaConta& c, QWidget* parent) : TfrmCardPai(parent), Cobranca(c) {
  auto* h = IniciarCardDetalhe(this, QStringLiteral("TFrmCardBoletoPix"), 50);
  // Whatever is not "pix" is treated as a boleto: gold tag, link instead of payload, print button
  // instead of view.
  const bool pix = c.Tipo == QStringLiteral("pix");
  // LinkUrl carries the PIX payload or the boleto's link. Of PixIdpk and BoletoIdpk only the one
  // of the card's kind receives the id, and the tap handlers tell the two kinds apart by which one
  // is filled.
  LinkUrl = pix ? c.Hash : c.Link;
  (pix ? PixIdpk : BoletoIdpk) = c.Idpk;
  // The kind's tag: PIX in green, BOLEPIX in gold.
  auto* colTipo = new QWidget(this);
  colTipo->setFixedWidth(kColunasBoletoPix[0]);
  auto* ht = new QHBoxLayout(colTipo);
  ht->setContentsMargins(0, 0, 0, 0);
  RcTagTipo = new QFrame(colTipo);
  RcTagTipo->setObjectName(QStringLiteral("RcTagTipo"));
  RcTagTipo->setStyleSheet(QStringLiteral("#RcTagTipo{background:%1;border:1px solid %2;border-radius:4px;}"
                                          "#RcTagTipo QLabel{color:%3;font-size:9pt;background:transparent;border:none;}")
                               .arg(pix ? QStringLiteral("#F6FFED") : QStringLiteral("#FFFBE6"),
                                    pix ? QStringLiteral("#B7EB8F") : QStringLiteral("#FFE58F"),
                                    pix ? QStringLiteral("#389E0D") : QStringLiteral("#D48806")));
  auto* hTag = new QHBoxLayout(RcTagTipo);
  hTag->setContentsMargins(6, 1, 6, 1);
  TxtTipo = new QLabel(pix ? QStringLiteral("PIX") : QStringLiteral("BOLEPIX"), RcTagTipo);
  TxtTipo->setObjectName(QStringLiteral("TxtTipo"));
  TxtTipo->setAlignment(Qt::AlignCenter);
  hTag->addWidget(TxtTipo);
  ht->addWidget(RcTagTipo, 0, Qt::AlignLeft | Qt::AlignVCenter);
  h->addWidget(colTipo);
  TxtSituacao = ColunaCardDetalhe(this, h, "TxtSituacao", c.Status, kColunasBoletoPix[1]);
  TxtIdentificador = ColunaCardDetalhe(this, h, "TxtIdentificador", c.Idpk, kColunasBoletoPix[2]);
  TxtDescricao = ColunaCardDetalhe(this, h, "TxtDescricao", c.Descricao, kColunasBoletoPix[3]);
  TxtVencimento = ColunaCardDetalhe(this, h, "TxtVencimento", c.Vencimento.toString(QStringLiteral("dd/MM/yyyy")),
                                    kColunasBoletoPix[4]);
  // The column's title says it is money: no "R$".
  TxtValor = ColunaCardDetalhe(this, h, "TxtValor", Numero(c.Valor), kColunasBoletoPix[5], Qt::AlignRight | Qt::AlignVCenter);
  auto* acoes = new QWidget(this);
  acoes->setFixedWidth(kColunasBoletoPix[6]);
  auto* ha = new QHBoxLayout(acoes);
  ha->setContentsMargins(6, 0, 0, 0);
  rcBtnVisualizar = cash::BotaoIcone(QStringLiteral("bo-foto"), QColor("#00ACFA"), QStringLiteral("Visualizar"), 36, acoes);
  rcBtnVisualizar->setObjectName(QStringLiteral("rcBtnVisualizar"));
  rcBtnImprimir = cash::BotaoIcone(QStringLiteral("bo-imprimir"), QColor("#00ACFA"), QStringLiteral("Imprimir"), 36, acoes);
  rcBtnImprimir->setObjectName(QStringLiteral("rcBtnImprimir"));
  rcBtnExcluir = cash::BotaoIcone(QStringLiteral("bo-excluir"), QColor("#FF4D4F"), QStringLiteral("Excluir"), 36, acoes);
  rcBtnExcluir->setObjectName(QStringLiteral("rcBtnExcluir"));
  // Viewing belongs to PIX and printing to boleto, while deleting stays available for both. The
  // clicks are connected by CarregarBoletosPix, not here.
  rcBtnVisualizar->setVisible(pix);
  rcBtnImprimir->setVisible(!pix);
  for (QPushButton* b : {rcBtnVisualizar, rcBtnImprimir, rcBtnExcluir}) ha->addWidget(b);
  ha->addStretch();
  h->addWidget(acoes);
}

TFrmContasReceberDetalhes::TFrmContasReceberDetalhes(sale::ContextoVenda& ctx, QWidget* parent) : TFrmPai(parent), ctx_(ctx) {
  setObjectName(QStringLiteral("TFrmContasReceberDetalhes"));
  // Kept as a member because the PIX panel hides the white card while it is shown and has to bring
  // it back afterwards.
  FCorpo = Cartao();
  auto* voltar = cash::Botao(QStringLiteral("Voltar"), "btnSecundario", this);
  sale::CabecalhoTela(Conteudo(), this, QStringLiteral("Detalhes da conta"), {voltar});
  // The order of the addTab calls below fixes the indexes used elsewhere: 0 is "Geral", 1
  // "Origem", 2 "Lançamentos" and 3 "Boleto / PIX". A tab inserted before the last one would shift
  // the index that CarregarAbasConta hides.
  tcAbas = new QTabWidget(this);
  tcAbas->setObjectName(QStringLiteral("tcAbas"));
  // The tab buttons: the chosen one underlined and captioned in blue, the others white and black;
  // the pointer over a button turns its caption blue.
  tcAbas->setStyleSheet(QStringLiteral(
      "#tcAbas > QTabBar::tab { background: white; color: black; border: none; border-bottom: 3px solid white; "
      "padding: 8px 18px; font-weight: 600; }"
      "#tcAbas > QTabBar::tab:selected { color: #00ACFA; border-bottom: 3px solid #00ACFA; }"
      "#tcAbas > QTabBar::tab:hover { color: #00ACFA; }"
      "#tcAbas::pane { border: none; border-top: 1px solid #E5E7EB; }"));
  auto* geral = new QWidget(tcAbas);
  auto* vg = new QVBoxLayout(geral);
  txtGeral = new QLabel(geral);
  // CarregarDadosConta writes an HTML table into this label.
  txtGeral->setTextFormat(Qt::RichText);
  txtGeral->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  vg->addWidget(txtGeral, 1);
  tcAbas->addTab(geral, QStringLiteral("Geral"));
  auto* origem = new QWidget(tcAbas);
  auto* vo = new QVBoxLayout(origem);
  auto* linhaOrigem = new QHBoxLayout();
  txtOrigem = new QLabel(QStringLiteral("Este lançamento teve origem na "), origem);
  rcTagOrigem = new QLabel(QStringLiteral("VENDA"), origem);
  rcTagOrigem->setObjectName(QStringLiteral("rcTagOrigem"));
  rcTagOrigem->setProperty("etiqueta", true);
  rcTagOrigem->setAlignment(Qt::AlignCenter);
  // The minimum is measured on "VENDA" plus 20 px, so the tag does not shrink when the text
  // changes to "NFCE".
  rcTagOrigem->setMinimumWidth(rcTagOrigem->fontMetrics().horizontalAdvance(QStringLiteral("VENDA")) + 20);
  linhaOrigem->addWidget(txtOrigem);
  linhaOrigem->addWidget(rcTagOrigem);
  linhaOrigem->addStretch();
  vo->addLayout(linhaOrigem);
  btnAbrirOrigem = cash::Botao(QStringLiteral("Abrir Origem"), "btnPrimario", origem);
  vo->addWidget(btnAbrirOrigem, 0, Qt::AlignLeft);
  txtAvisoOrigem = new QLabel(
      QStringLiteral("A venda/nfce não foi encontrada no PDV, portanto não é possivel abrir origem, apenas pelo Web!"), origem);
  txtAvisoOrigem->setObjectName(QStringLiteral("txtAvisoOrigem"));
  txtAvisoOrigem->setWordWrap(true);
  txtAvisoOrigem->setStyleSheet(
      QStringLiteral("background: #FFFBE6; border: 1px solid #FFE58F; border-radius: 6px; padding: 8px; color: #614700;"));
  vo->addWidget(txtAvisoOrigem);
  vo->addStretch();
  tcAbas->addTab(origem, QStringLiteral("Origem"));
  auto* lanc = new QWidget(tcAbas);
  auto* vl = new QVBoxLayout(lanc);
  vsLancamentos = ListaCardsDetalhe(
      lanc, "vsLancamentos",
      CabecalhoCardsDetalhe(lanc, "cabecalhoLancamentos",
                            {QStringLiteral("Data"), QStringLiteral("Usuário"), QStringLiteral("Tipo"),
                             QStringLiteral("Forma de pgto."), QStringLiteral("Descrição"), QStringLiteral("Valor")},
                            kColunasLancamento),
      lyCardsLancamento);
  vl->addWidget(vsLancamentos, 1);
  // Shares its place with the list above: CarregarLancamentos shows one of the two, and each has
  // stretch 1 so that the visible one fills the tab.
  txtNenhumLancamento = new QLabel(QStringLiteral("Ops,\nnenhum lançamento foi encontrado"), lanc);
  txtNenhumLancamento->setObjectName(QStringLiteral("txtNenhumLancamento"));
  txtNenhumLancamento->setAlignment(Qt::AlignCenter);
  txtNenhumLancamento->setStyleSheet(QStringLiteral("color:#A0A0A0;font-size:13pt;"));
  vl->addWidget(txtNenhumLancamento, 1);
  tcAbas->addTab(lanc, QStringLiteral("Lançamentos"));
  auto* cob = new QWidget(tcAbas);
  auto* vc = new QVBoxLayout(cob);
  // The issuing form: only while the receivable has no live charge.
  lyEmissao = new QWidget(cob);
  auto* ve = new QVBoxLayout(lyEmissao);
  ve->setContentsMargins(0, 0, 0, 0);
  auto* form = new QHBoxLayout();
  cbConta = new QComboBox(lyEmissao);
  cbConta->setMinimumHeight(44);
  edtDescricao = sale::CampoTexto(lyEmissao, "edtDescricao", 200);
  form->addWidget(sale::CampoRotulado(lyEmissao, QStringLiteral("Conta"), cbConta, true), 1);
  form->addWidget(sale::CampoRotulado(lyEmissao, QStringLiteral("Descrição"), edtDescricao), 1);
  ve->addLayout(form);
  auto* botoes = new QHBoxLayout();
  auto* gerarBoleto = cash::Botao(QStringLiteral("Gerar boleto"), "btnPrimario", lyEmissao);
  auto* gerarPix = cash::Botao(QStringLiteral("Gerar PIX cobrança"), "btnPrimario", lyEmissao);
  botoes->addWidget(gerarBoleto);
  botoes->addWidget(gerarPix);
  botoes->addStretch();
  ve->addLayout(botoes);
  vc->addWidget(lyEmissao);
  vsBoletoPix = ListaCardsDetalhe(
      cob, "vsBoletoPix",
      CabecalhoCardsDetalhe(cob, "cabecalhoBoletoPix",
                            {QStringLiteral("Tipo"), QStringLiteral("Situação"), QStringLiteral("Identificador"),
                             QStringLiteral("Descrição"), QStringLiteral("Vencimento"), QStringLiteral("Valor"),
                             QStringLiteral("Ação")},
                            kColunasBoletoPix),
      lyCardsBoletoPix);
  vc->addWidget(vsBoletoPix, 1);
  txtNenhumaCobranca = new QLabel(QStringLiteral("Ops,\nnenhum boleto/pix foi encontrado"), cob);
  txtNenhumaCobranca->setObjectName(QStringLiteral("txtNenhumaCobranca"));
  txtNenhumaCobranca->setAlignment(Qt::AlignCenter);
  txtNenhumaCobranca->setStyleSheet(QStringLiteral("color:#A0A0A0;font-size:13pt;"));
  vc->addWidget(txtNenhumaCobranca, 1);
  tcAbas->addTab(cob, QStringLiteral("Boleto / PIX"));
  // Issuing passes no id: ExecutarCobranca then takes the id of the open receivable from FDetalhe.
  connect(gerarBoleto, &QPushButton::clicked, this, [this] { ExecutarCobranca("emitir", "boleto", QString()); });
  connect(gerarPix, &QPushButton::clicked, this, [this] { ExecutarCobranca("emitir", "pix", QString()); });
  Conteudo()->addWidget(tcAbas, 1);

  // The PIX panel: a translucent layer over the whole overlay, its white body in the middle.
  rcFundoCobrancaPix = new QFrame(this);
  rcFundoCobrancaPix->setObjectName(QStringLiteral("rcFundoCobrancaPix"));
  rcFundoCobrancaPix->setAttribute(Qt::WA_StyledBackground, true);
  rcFundoCobrancaPix->setStyleSheet(QStringLiteral("#rcFundoCobrancaPix { background: rgba(0, 0, 0, 160); }"));
  auto* fundoPix = new QVBoxLayout(rcFundoCobrancaPix);
  auto* corpoPix = new QFrame(rcFundoCobrancaPix);
  corpoPix->setObjectName(QStringLiteral("rcCorpoPix"));
  corpoPix->setStyleSheet(QStringLiteral("#rcCorpoPix { background: white; border-radius: 8px; }"));
  corpoPix->setFixedWidth(460);
  fundoPix->addWidget(corpoPix, 0, Qt::AlignCenter);
  auto* vp = new QVBoxLayout(corpoPix);
  auto* topoPix = new QHBoxLayout();
  auto* tituloPix = new QLabel(QStringLiteral("Pix Cobrança"), corpoPix);
  tituloPix->setStyleSheet(QStringLiteral("font-size: 14pt; font-weight: 600;"));
  auto* voltarPix = cash::Botao(QStringLiteral("Voltar"), "btnSecundario", corpoPix);
  topoPix->addWidget(tituloPix, 1);
  topoPix->addWidget(voltarPix);
  vp->addLayout(topoPix);
  txtPixDescricao = new QLabel(corpoPix);
  txtPixValor = new QLabel(corpoPix);
  vp->addWidget(txtPixDescricao);
  vp->addWidget(txtPixValor);
  pbQrCode = new QLabel(corpoPix);
  pbQrCode->setFixedSize(230, 230);
  vp->addWidget(pbQrCode, 0, Qt::AlignHCenter);
  auto* copia = new QHBoxLayout();
  edtCopiaColaPix = sale::CampoTexto(corpoPix, "edtCopiaColaPix", 0);
  edtCopiaColaPix->setReadOnly(true);
  auto* btnCopiarPix = cash::BotaoIcone(QStringLiteral("bo-copiar"), QColor("#00ACFA"), QStringLiteral("Copiar"), 44,
                                        corpoPix);
  copia->addWidget(sale::CampoRotulado(corpoPix, QStringLiteral("Pix copia e cola"), edtCopiaColaPix), 1);
  copia->addWidget(btnCopiarPix, 0, Qt::AlignBottom);
  vp->addLayout(copia);
  vp->addStretch();
  rcFundoCobrancaPix->hide();
  // The PIX layer is in no layout, so without this object nothing would give it the overlay's size
  // or follow a resize. VisualizarPix casts the member back to TSobreWidget to adjust it just
  // before showing.
  FSobreCorpo = new TSobreWidget(this, rcFundoCobrancaPix);
  // Reverses the swap made by VisualizarPix; the tab and the cards are still as they were.
  connect(voltarPix, &QPushButton::clicked, this, [this] {
    FCorpo->show();
    rcFundoCobrancaPix->hide();
  });
  connect(btnCopiarPix, &QPushButton::clicked, this, [this, btnCopiarPix] {
    if (!kv::shell::ComponentClick(btnCopiarPix, 100)) return;
    // The selection only shows the user what was taken; the clipboard gets the field's text
    // directly.
    edtCopiaColaPix->selectAll();
    QGuiApplication::clipboard()->setText(edtCopiaColaPix->text());
    ctx_.Aviso(QStringLiteral("Codigo pix copiado"), "aplicado", 3);
  });
  connect(voltar, &QPushButton::clicked, this, [this, voltar] {
    if (kv::shell::ComponentClick(voltar, 100)) btnVoltarTap();
  });
  connect(btnAbrirOrigem, &QPushButton::clicked, this, [this] { btnAbrirOrigemTap(); });
}

void TFrmContasReceberDetalhes::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  // Darkens what lies behind with black at alpha 160 of 255, about 63%. It is painted before the
  // base class so that the base's own painting stays on top.
  p.fillRect(rect(), QColor(0, 0, 0, 0xA0));
  TFrmPai::paintEvent(e);
}

void TFrmContasReceberDetalhes::AbrirDetalhesContaReceber(const QString& idpk) {
  // Starts from an empty detail holding just the id, which is where CarregarDadosConta looks for
  // it. The PIX panel and the chosen tab are also reset, so an earlier receivable leaves nothing
  // selected.
  FDetalhe = TDetalheContaReceber{};
  FDetalhe.Dados.Idpk = idpk;
  FCorpo->show();
  rcFundoCobrancaPix->hide();
  SelecionarAba(0);
  try {
    CarregarDadosConta();
  } catch (const std::exception& e) {
    // Logged only: the overlay closes and the list stays as it was.
    ctx_.Registrar(e, "ContaReceberTap/FContaReceberDetalhes", "frame.contas.receber.detalhes");
    FecharDetalhes();
    return;
  }
  setFocus();
  CarregarAbasConta();
}

// Fills the tabs that depend on FDetalhe, so CarregarDadosConta must have succeeded before. The
// result tells AtualizarTela whether the charges tab is available.
bool TFrmContasReceberDetalhes::CarregarAbasConta() {
  CarregarLancamentos();
  // Charges are issued only on an open receivable.
  const bool aberta = FDetalhe.Dados.Status == QStringLiteral("Aberta");
  // Hiding a tab, unlike removing it, keeps the indexes of the others, so 3 remains the charges
  // tab when the receivable is reloaded.
  tcAbas->setTabVisible(3, aberta);
  if (aberta) {
    CarregarContasEmissao();
    CarregarBoletosPix();
  }
  return aberta;
}

void TFrmContasReceberDetalhes::AtualizarTela() {
  TFrmPai::AtualizarTela();
  // An empty id means that no receivable has been opened in this overlay yet, so there is nothing
  // to reload.
  if (FDetalhe.Dados.Idpk.isEmpty()) return;
  try {
    // A failed refresh keeps the overlay open, unlike a failed opening: the exception leaves
    // DetalharContaReceber before its result is assigned, so FDetalhe and the tabs keep the
    // previous data.
    CarregarDadosConta();
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "AtualizarTela", "frame.contas.receber.detalhes");
    return;
  }
  // The receivable may have stopped being "Aberta" since the last load, for instance after a
  // synchronisation. Its charges tab is then hidden, perhaps while it was the current one, so the
  // screen returns to "Geral".
  if (!CarregarAbasConta()) SelecionarAba(0);
}

// "Geral", "Origem", "Lançamentos" or "Boleto / PIX" (0 to 3): the tab bar marks the chosen one.
void TFrmContasReceberDetalhes::SelecionarAba(int aba) { tcAbas->setCurrentIndex(aba); }

void TFrmContasReceberDetalhes::CarregarDadosConta() {
  // The id is read out of the old FDetalhe before the result replaces it. The reference date comes
  // from the context's clock, not from the system directly.
  FDetalhe = DetalharContaReceber(ctx_, FDetalhe.Dados.Idpk, ctx_.Agora().date());
  // The first arg call below fills the nine lowest markers, %1 to %9, and the second fills %10 and
  // %11, so a new row needs its marker and its value at the same position. Description, category
  // and account are escaped because the label renders HTML: a "<" typed in a description must stay
  // a character.
  const auto& d = FDetalhe.Dados;
  // "Desconto:" is always nothing here; "Valor Recebido:" is what the entries settled.
  txtGeral->setText(
      QStringLiteral("<table cellspacing='8'>"
                     "<tr><td><b>Descrição:</b></td><td>%1</td></tr><tr><td><b>Data do vencimento:</b></td><td>%2</td></tr>"
                     "<tr><td><b>Status:</b></td><td>%3</td></tr><tr><td><b>Valor:</b></td><td>%4</td></tr>"
                     "<tr><td><b>Juros:</b></td><td>%5</td></tr><tr><td><b>Multa:</b></td><td>%6</td></tr>"
                     "<tr><td><b>Desconto:</b></td><td>%7</td></tr><tr><td><b>Valor Recebido:</b></td><td>%8</td></tr>"
                     "<tr><td><b>Valor Atualizado:</b></td><td>%9</td></tr><tr><td><b>Categoria:</b></td><td>%10</td></tr>"
                     "<tr><td><b>Conta:</b></td><td>%11</td></tr>"
                     "</table>")
          .arg(d.Descricao.toHtmlEscaped(), d.DataVencimento.toString(QStringLiteral("dd/MM/yyyy")), d.Status,
               Moeda(d.ValorOriginal), Moeda(FDetalhe.Juros), Moeda(FDetalhe.Multa), Moeda(0),
               Moeda(FDetalhe.TotalLancamentos), Moeda(d.ValorAtualizado))
          .arg(FDetalhe.Categoria.toHtmlEscaped(), FDetalhe.Conta.toHtmlEscaped()));
  // The origin: a sale or an NFC-e found here opens by its number; otherwise only on the web.
  const bool nfce = FDetalhe.OrigemTipo == QStringLiteral("NFCE");
  // There are three cases. "NFCE" has its own text and colour; any other origin reads "VENDA"; an
  // empty origin also reads "VENDA", but in another red and with the warning instead of the
  // button.
  rcTagOrigem->setText(nfce ? QStringLiteral("NFCE") : QStringLiteral("VENDA"));
  rcTagOrigem->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 4px; padding: 2px 8px; "
                                            "font-weight: 600;")
                                 .arg(nfce ? QStringLiteral("#CB2B83")
                                           : FDetalhe.OrigemTipo.isEmpty() ? QStringLiteral("#F5222D") : QStringLiteral("#D32029")));
  // Both the kind and the number are needed to open the origin; btnAbrirOrigemTap tests the same
  // pair.
  const bool abre = !FDetalhe.OrigemTipo.isEmpty() && !FDetalhe.OrigemNumero.isEmpty();
  btnAbrirOrigem->setVisible(abre);
  txtAvisoOrigem->setVisible(!abre);
}

// Reads nothing from the database: the entries came with FDetalhe, and the cards keep their order.
void TFrmContasReceberDetalhes::CarregarLancamentos() {
  LiberarCardsDetalhe(FCardsLancamento);
  for (const auto& l : FDetalhe.Lancamentos) {
    auto* card = new TFrmCardMovimentoLancamento(l, vsLancamentos->widget());
    // The size before the push gives each card its position, so the first name ends in 0. The
    // rename makes the styling below necessary.
    card->setObjectName(QStringLiteral("TFrmCardMovimentoLancamento") + QString::number(FCardsLancamento.size()));
    EstiloCardDetalhe(card);
    lyCardsLancamento->addWidget(card);
    FCardsLancamento.push_back(card);
  }
  vsLancamentos->setVisible(!FCardsLancamento.empty());
  txtNenhumLancamento->setVisible(FCardsLancamento.empty());
}

// Runs on every refresh of an open receivable, so it also drops an account the user had chosen and
// puts the receivable's description back over an edited one.
void TFrmContasReceberDetalhes::CarregarContasEmissao() {
  cbConta->clear();
  try {
    auto q = ctx_.Ler("select fco_idpk, fco_descricao from financeiro_conta where (fco_empresa_idpk = :empresa) and "
                      "(habilitada_emissao = 'S') and ((fco_tipo = 'P') or (fco_tipo = 'B')) order by fco_descricao",
                      {{"empresa", sale::IdOuNulo(ctx_.Sessao.EmpresaAbertaIdpk)}});
    // The account's id travels as the item's data, which is what ExecutarCobranca reads; the
    // description is only what is shown.
    for (q->First(); !q->Eof(); q->Next()) cbConta->addItem(sale::Texto(*q, "fco_descricao"), sale::Texto(*q, "fco_idpk"));
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "CarregarContasEmissao", "frame.contas.receber.detalhes");
  }
  // QComboBox selects the first item by itself when an empty box is filled. Clearing the selection
  // makes the user choose, and ExecutarCobranca refuses to issue without a choice.
  cbConta->setCurrentIndex(-1);
  edtDescricao->setText(FDetalhe.Dados.Descricao);
}

// Asks ListarCobrancasConta for the charges instead of taking them from FDetalhe, so it can run
// alone once a charge operation ends.
void TFrmContasReceberDetalhes::CarregarBoletosPix() {
  LiberarCardsDetalhe(FCardsBoletoPix);
  std::vector<TCobrancaConta> cobrancas;
  try {
    cobrancas = ListarCobrancasConta(ctx_, FDetalhe.Dados.Idpk);
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "CarregarBoletosPix", "frame.contas.receber.detalhes");
  }
  for (const auto& c : cobrancas) {
    auto* card = new TFrmCardBoletoPix(c, vsBoletoPix->widget());
    card->setObjectName(QStringLiteral("TFrmCardBoletoPix") + QString::number(FCardsBoletoPix.size()));
    EstiloCardDetalhe(card);
    // The lambdas hold a plain pointer to the card. The buttons are inside the card, so these
    // connections end with it, and the delayed deletion keeps the card alive while one of its own
    // taps is running.
    connect(card->rcBtnVisualizar, &QPushButton::clicked, this, [this, card] { VisualizarPixTap(card); });
    connect(card->rcBtnImprimir, &QPushButton::clicked, this, [this, card] { ImprimirBoletoTap(card); });
    connect(card->rcBtnExcluir, &QPushButton::clicked, this, [this, card] { ExcluirCobrancaTap(card); });
    lyCardsBoletoPix->addWidget(card);
    FCardsBoletoPix.push_back(card);
  }
  // The form and the list exclude each other: a single card is enough to hide the form, which
  // returns once the last charge is gone.
  lyEmissao->setVisible(FCardsBoletoPix.empty());
  vsBoletoPix->setVisible(!FCardsBoletoPix.empty());
  txtNenhumaCobranca->setVisible(FCardsBoletoPix.empty());
}

void TFrmContasReceberDetalhes::VisualizarPixTap(TFrmCardBoletoPix* card) {
  if (!kv::shell::ComponentClick(card->rcBtnVisualizar, 100) || card->PixIdpk.isEmpty()) return;
  VisualizarPix(card->Cobranca);
}

void TFrmContasReceberDetalhes::ImprimirBoletoTap(TFrmCardBoletoPix* card) {
  // The id is empty on a PIX card, so this does nothing there.
  if (!kv::shell::ComponentClick(card->rcBtnImprimir, 100) || card->BoletoIdpk.isEmpty()) return;
  if (AbrirPdfBoleto) AbrirPdfBoleto(card->BoletoIdpk, card->LinkUrl);
}

void TFrmContasReceberDetalhes::ExcluirCobrancaTap(TFrmCardBoletoPix* card) {
  if (!kv::shell::ComponentClick(card->rcBtnExcluir, 100)) return;
  // The filled id decides both the kind and the target of the deletion.
  if (!card->BoletoIdpk.isEmpty())
    ExecutarCobranca(QStringLiteral("excluir"), QStringLiteral("boleto"), card->BoletoIdpk);
  else if (!card->PixIdpk.isEmpty())
    ExecutarCobranca(QStringLiteral("excluir"), QStringLiteral("pix"), card->PixIdpk);
}

void TFrmContasReceberDetalhes::VisualizarPix(const TCobrancaConta& c) {
  // Without a payload there is nothing to encode, so the user is warned and the tabs stay in view.
  if (c.Hash.trimmed().isEmpty()) {
    ctx_.Aviso(QStringLiteral("URL para gerar o QRCODE não existe!"), "aviso", 5);
    return;
  }
  GerarQrCodePix(c.Hash);
  txtPixDescricao->setText(QStringLiteral("Descrição: ") + c.Descricao);
  txtPixValor->setText(QStringLiteral("Valor: R$ ") + Numero(c.Valor));
  edtCopiaColaPix->setText(c.Hash);
  // setText leaves the cursor at the end of a long code; moving it to the start shows its
  // beginning.
  edtCopiaColaPix->setCursorPosition(0);
  // Over the whole overlay while shown.
  static_cast<TSobreWidget*>(FSobreCorpo)->Ajustar();
  FCorpo->hide();
  rcFundoCobrancaPix->show();
  rcFundoCobrancaPix->raise();
}

void TFrmContasReceberDetalhes::GerarQrCodePix(const QString& texto) {
  // A quiet zone of 4 modules, each module a 5 by 5 block; the bitmap is drawn stretched over the whole
  // box, unsmoothed.
  QRCodeBitmap = printing::QrCodeModulos(texto.toStdString(), 5, 4);
  // Clearing the box matters because the label is reused: the code of a charge viewed earlier must
  // not stand beside the data of this one.
  if (QRCodeBitmap.isNull()) {
    pbQrCode->clear();
    return;
  }
  // Unsmoothed scaling keeps the module edges sharp for a reader. A code of 37 modules a side, for
  // example, is (37 + 2 x 4) x 5 = 225 px and is stretched to the 230 px box.
  pbQrCode->setPixmap(
      QPixmap::fromImage(QRCodeBitmap.scaled(pbQrCode->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation)));
}

// One path serves the four combinations of issuing or deleting a boleto or a PIX. What the worker
// needs is copied out of the widgets and FDetalhe first, since widgets may be used only on the
// main thread. `id` matters only when deleting.
void TFrmContasReceberDetalhes::ExecutarCobranca(const QString& acao, const QString& tipo, const QString& id) {
  if (!Cobrar) return;
  // The account is required only for issuing; a deletion passes on whatever is selected, possibly
  // nothing.
  const QString conta = cbConta->currentIndex() >= 0 ? cbConta->currentData().toString() : QString();
  if (acao == QStringLiteral("emitir") && conta.isEmpty()) {
    ctx_.Aviso(QStringLiteral("Obrigatório informar uma conta!"), "aviso", 5);
    cbConta->setFocus();
    return;
  }
  // Shown only after the checks above, because their early returns would leave it open; from here
  // on the completion below closes it.
  sale::ExibirAguardandoTela(acao == QStringLiteral("excluir")
                                 ? (tipo == QStringLiteral("boleto") ? QStringLiteral("Excluindo boleto...")
                                                                     : QStringLiteral("Excluindo Pix cobrança..."))
                                 : (tipo == QStringLiteral("boleto") ? QStringLiteral("Gerando boleto...")
                                                                     : QStringLiteral("Gerando cobrança PIX...")));
  // Both lambdas capture by value, so the message lives behind a shared pointer: the worker writes
  // it and the completion reads the same string. `falha` is shared for the same reason.
  auto mensagem = std::make_shared<QString>();
  auto cobrar = Cobrar;
  // The target is the charge when deleting and the receivable when issuing.
  const QString alvo = acao == QStringLiteral("excluir") ? id : FDetalhe.Dados.Idpk;
  const QString descricao = edtDescricao->text();
  // The due date the "Data do vencimento:" line shows.
  const QDate venc = FDetalhe.Dados.DataVencimento;
  // The overlay may be closed and deleted while the worker runs. The guarded pointer then turns
  // null, and the completion skips the toast and the reload but still closes the wait and
  // synchronises.
  QPointer<TFrmContasReceberDetalhes> eu(this);
  auto sincronizar = Sincronizar;
  const bool boleto = tipo == QStringLiteral("boleto");
  // The name under which a failure is logged; deleting a PIX, for example, gives
  // "ExcluirPixCobranca".
  const std::string operacao = acao == QStringLiteral("excluir") ? (boleto ? "ExcluirBoleto" : "ExcluirPixCobranca")
                                                                 : (boleto ? "GerarBoleto" : "GerarPixCobranca");
  sale::ContextoVenda* ctx = &ctx_;
  auto falha = std::make_shared<std::exception_ptr>();
  core::TMyThread::Anonymous(
      [=] {
        // What the server call (or the storing of its answer) raises ends the worker with no toast and
        // nothing written; it is logged under the operation's name back on the main thread.
        try {
          *mensagem = cobrar(acao, tipo, alvo, conta, descricao, venc);
        } catch (...) {
          *falha = std::current_exception();
        }
      },
      [eu, mensagem, sincronizar, ctx, operacao, falha] {
        // The pointer is null when nothing was thrown. The log entry comes before the test of
        // `eu`, so a failure is recorded whether or not the overlay is still there.
        if (*falha) {
          try {
            std::rethrow_exception(*falha);
          } catch (const std::exception& e) {
            ctx->Registrar(e, operacao.c_str(), "frame.contas.receber.detalhes");
          } catch (...) {
            ctx->Registrar(std::runtime_error("Exceção desconhecida."), operacao.c_str(), "frame.contas.receber.detalhes");
          }
        }
        sale::FecharAguardandoTela();
        if (eu) {
          // An empty message means there is nothing to report; any text returned by the operation
          // is shown as an error.
          if (!mensagem->isEmpty()) eu->ctx_.Aviso(*mensagem, "erro", 5);
          eu->CarregarBoletosPix();
        }
        // Issued, removed or refused: the manual synchronisation brings the server's state down.
        if (sincronizar) sincronizar();
      });
}

// Empties and hides the overlay at once but leaves its deletion to OnClose. FDetalhe is not
// cleared here.
void TFrmContasReceberDetalhes::FecharDetalhes() {
  cbConta->clear();
  LiberarCardsDetalhe(FCardsLancamento);
  LiberarCardsDetalhe(FCardsBoletoPix);
  pbQrCode->clear();
  hide();
  // OnClose deletes the overlay, and this method may be running inside a click on one of its
  // buttons, so the call waits for the next turn of the event loop. With `this` as context, the
  // timer is dropped if the overlay is destroyed first.
  if (OnClose) QTimer::singleShot(0, this, [this] { OnClose(); });
}

void TFrmContasReceberDetalhes::btnAbrirOrigemTap() {
  if (FDetalhe.OrigemTipo.isEmpty() || FDetalhe.OrigemNumero.isEmpty()) return;
  // The number, the kind and the opener are taken before FecharDetalhes, so nothing after it
  // depends on the overlay's state.
  const std::string numero = FDetalhe.OrigemNumero.toStdString();
  const bool nfce = FDetalhe.OrigemTipo == QStringLiteral("NFCE");
  // AbrirRota replaces the normal navigation when it is set; otherwise the route goes to
  // sale::AbrirRotaTela.
  const auto abrir = AbrirRota ? AbrirRota : [](const std::string& r, const kv::shell::Json& p) { sale::AbrirRotaTela(r, p); };
  // Closed before navigating, so that the overlay does not stay over the screen being opened. An
  // NFC-e with number 125 then opens the receipt list with nfce_numero "125"; any other origin
  // opens the sales screen with venda_numero.
  FecharDetalhes();
  if (nfce)
    abrir("ROUTE/CUPOMFISCALLISTAGEM", kv::shell::Json{{"acao", "visualizar_nfce"}, {"nfce_numero", numero}});
  else
    abrir("ROUTE/VENDAS", kv::shell::Json{{"acao", "visualizar_venda"}, {"venda_numero", numero}});
}

void AbrirDetalhesContaReceber(const QString& idpk) {
  // Keeps at most one overlay in use: opening another receivable schedules the previous one for
  // deletion. The guarded pointer becomes null by itself when an overlay closes on its own.
  static QPointer<TFrmContasReceberDetalhes> aberto;
  if (aberto) aberto->deleteLater();
  auto* j = kv::shell::TFrmBackGround::Instance();
  QWidget* camada = j ? j->CamadaSobreposicao() : nullptr;
  // The overlay needs the main window's layer as its parent; without it nothing is opened.
  if (!camada) return;
  auto* d = new TFrmContasReceberDetalhes(sale::ContextoPrograma(), camada);
  d->setGeometry(camada->rect());
  d->OnClose = [d] { core::ExecutarComTag("FecharFContaReceberDetalhes", "frame.conta.receber", [d] { d->deleteLater(); }); };
  // Called on the worker thread, so it captures nothing of the overlay and touches no widget. `id`
  // is the receivable when issuing and the charge when deleting, matching the target chosen in
  // ExecutarCobranca, and the returned text becomes the error toast.
  d->Cobrar = [](const QString& acao, const QString& tipo, const QString& id, const QString& conta,
                 const QString& descricao, const QDate& vencimento) -> QString {
    auto& eng = kv::sync::Sincronizacao();
    kv::sync::SincronizacaoService().PrepararEnvio();
    TCobrancasConta c(sale::ContextoPrograma(), eng);
    return acao == QStringLiteral("emitir") ? c.Emitir(tipo, id, conta, descricao, vencimento) : c.Excluir(tipo, id);
  };
  // The window is looked up at the moment of the call, because it may have gone while the worker
  // was running.
  d->Sincronizar = [] {
    if (auto* janela = kv::shell::TFrmBackGround::Instance()) janela->btnSincronizarClick();
  };
  d->AbrirPdfBoleto = [](const QString& boleto, const QString& link) {
    // Not downloaded before: only with a connection, which warns by itself when there is none.
    const QString arquivo = ObterArquivoPdfBoleto(QString::fromStdString(core::DataFolder()), boleto, link,
                                                  [] { return core::TemInternet(true); });
    // An empty path means that no PDF could be obtained; otherwise the file opens in the system's
    // default program.
    if (!arquivo.isEmpty())
      QDesktopServices::openUrl(QUrl::fromLocalFile(arquivo));
    else
      sale::ContextoPrograma().Aviso(QStringLiteral("Arquivo PDF não encontrado!"), "aviso", 5);
  };
  // The callbacks are set before this point because a failed load already calls FecharDetalhes,
  // which needs OnClose to get the overlay deleted.
  const bool aberta = core::ExecutarComTag("ContaReceberTap/FContaReceberDetalhes", "frame.conta.receber", [&] {
    d->show();
    d->raise();
    d->AbrirDetalhesContaReceber(idpk);
  });
  // A load failure handled inside the method does not surface here: the overlay has hidden itself
  // and its deletion is pending, after which `aberto` reads as null.
  if (aberta)
    aberto = d;
  else
    d->deleteLater();
}

}  // namespace kv::backoffice
