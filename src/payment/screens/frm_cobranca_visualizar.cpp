/*
 * Shows one charge record, looked up by kind and id, in a fixed panel of two boxes of caption and
 * value rows. ExibirInformacoesCobranca is the way in: it shows the overlay, keeps the two keys
 * and has CarregarCobranca blank the fields, load the record and write its texts. The status tag
 * is handled in two halves, its text by EscreverStatus and its colour by PintarTag, and both need
 * the tag widgets to be built first. Closing is left to the owner through OnClose.
 */
#include "payment/screens/frm_cobranca_visualizar.h"
#include "shell/screens/util_telas.h"

#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "sale/screens/campos_pagamento.h"

namespace kv::payment {

namespace {

// Used both as the tag's side margin and in the width given to the text fitting, so the two stay
// in step: 69 - 2 * 4 leaves 61 for the text.
constexpr int kMargemTag = 4;

// Tight margins and no row spacing: the five rows of the second box keep their full height in the 383 panel.
void Apertar(QGridLayout* g) {
  g->setContentsMargins(12, 4, 12, 4);
  g->setVerticalSpacing(0);
}

QFrame* Caixa(QWidget* p) {
  auto* f = new QFrame(p);
  f->setObjectName(QStringLiteral("rcCaixaCobranca"));
  // The selector names the object because QLabel is itself a QFrame: a plain QFrame rule would
  // also draw the border round each label inside the box.
  f->setStyleSheet(QStringLiteral("QFrame#rcCaixaCobranca{background:#F9FAFB;border:1px solid #E5E7EB;border-radius:8px;}"));
  return f;
}

QLabel* Valor(QWidget* p) {
  auto* l = new QLabel(p);
  l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  l->setStyleSheet(QStringLiteral("font-size:17pt;color:#111827;border:none;background:transparent;"));
  // Selectable by mouse, so an id can be copied out of the view; the view has no copy button.
  l->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return l;
}

QLabel* Rotulo(const QString& t, QWidget* p) {
  auto* l = new QLabel(t, p);
  // 160 wide: "Data do pagamento:" at 16 pt wraps onto a second line.
  l->setFixedWidth(160);
  l->setWordWrap(true);
  l->setStyleSheet(QStringLiteral("font-size:16pt;color:#6B7280;border:none;background:transparent;"));
  return l;
}

}  // namespace

// ctx is kept as a reference and used on each load, so it must outlive the overlay.
TFrmCobrancaVisualizar::TFrmCobrancaVisualizar(sale::ContextoVenda& ctx, QWidget* anchor)
    : kv::sale::TSobreposicaoVenda(anchor, 559), ctx_(ctx) {
  setObjectName(QStringLiteral("FrmCobrancaVisualizar"));
  Cartao()->setFixedHeight(383);
  Corpo()->setContentsMargins(24, 12, 24, 12);
  Corpo()->setSpacing(8);
  auto* topo = new QHBoxLayout;
  auto* titulo = sale::Rotulo(QStringLiteral("Informações da Cobrança"), "tituloSobreposicao", Cartao());
  titulo->setStyleSheet(QStringLiteral("font-size:18pt;font-weight:bold;color:#1F2937;"));
  topo->addWidget(titulo, 1);
  btnVoltar = sale::BotaoVenda(QStringLiteral("Voltar"), QStringLiteral("btnVoltar"), Cartao());
  topo->addWidget(btnVoltar);
  Corpo()->addLayout(topo);

  auto* um = Caixa(Cartao());
  auto* g1 = new QGridLayout(um);
  Apertar(g1);
  txtDescricao = new QLabel(um);
  txtDescricao->setWordWrap(true);
  txtDescricao->setStyleSheet(QStringLiteral("font-size:17pt;font-weight:bold;color:#111827;border:none;"));
  // The description has no caption, so it spans both columns.
  g1->addWidget(txtDescricao, 0, 0, 1, 2);
  g1->addWidget(Rotulo(QStringLiteral("Tipo:"), um), 1, 0);
  txtTipo = Valor(um);
  g1->addWidget(txtTipo, 1, 1);
  g1->addWidget(Rotulo(QStringLiteral("Valor:"), um), 2, 0);
  txtValor = Valor(um);
  g1->addWidget(txtValor, 2, 1);
  g1->addWidget(Rotulo(QStringLiteral("Status:"), um), 3, 0);
  rcTagStatus = new QFrame(um);
  rcTagStatus->setObjectName(QStringLiteral("rcTagStatus"));
  rcTagStatus->setFixedSize(69, 25);
  auto* lt = new QHBoxLayout(rcTagStatus);
  lt->setContentsMargins(kMargemTag, 0, kMargemTag, 0);
  txtStatus = new QLabel(rcTagStatus);
  txtStatus->setAlignment(Qt::AlignCenter);
  lt->addWidget(txtStatus);
  // Gives the still empty status its text style. It reads the tag's width, so it has to come after
  // setFixedSize and after txtStatus is created.
  EscreverStatus(QString());
  g1->addWidget(rcTagStatus, 3, 1, Qt::AlignRight);
  Corpo()->addWidget(um);

  auto* dois = Caixa(Cartao());
  auto* g2 = new QGridLayout(dois);
  Apertar(g2);
  g2->addWidget(Rotulo(QStringLiteral("Data do pagamento:"), dois), 0, 0);
  txtDataPagamento = Valor(dois);
  g2->addWidget(txtDataPagamento, 0, 1);
  g2->addWidget(Rotulo(QStringLiteral("ID da transação:"), dois), 1, 0);
  txtIdTransacao = Valor(dois);
  g2->addWidget(txtIdTransacao, 1, 1);
  // The only caption kept in a member, because each loaded charge rewrites it with its own title.
  txtTituloNsuEndToEnd = Rotulo(QStringLiteral("NSU:"), dois);
  g2->addWidget(txtTituloNsuEndToEnd, 2, 0);
  txtNsuEndToEndId = Valor(dois);
  g2->addWidget(txtNsuEndToEndId, 2, 1);
  g2->addWidget(Rotulo(QStringLiteral("Rede:"), dois), 3, 0);
  txtRede = Valor(dois);
  g2->addWidget(txtRede, 3, 1);
  g2->addWidget(Rotulo(QStringLiteral("Bandeira"), dois), 4, 0);
  txtBandeira = Valor(dois);
  g2->addWidget(txtBandeira, 4, 1);
  Corpo()->addWidget(dois);

  // The starting colour, which stays until a loaded charge supplies one of its own.
  PintarTag(QStringLiteral("#FFF5222D"));
  connect(btnVoltar, &QPushButton::clicked, this, [this] {
    if (OnClose) OnClose(this);
  });
  // The inherited cancel hook closes the view in the same way as the button.
  AoCancelar = [this] {
    if (OnClose) OnClose(this);
  };
}

// FCorTag keeps the string as given, alpha included, while the style gets QColor::name(), which
// drops the alpha: "#FFF5222D" is painted as "#f5222d".
void TFrmCobrancaVisualizar::PintarTag(const QString& cor) {
  FCorTag = cor;
  const QColor c(cor);  // #AARRGGBB
  rcTagStatus->setStyleSheet(QStringLiteral("QFrame#rcTagStatus{background:%1;border-radius:6px;}").arg(c.name()));
}

void TFrmCobrancaVisualizar::EscreverStatus(const QString& status) {
  // 11 pt in a 69-wide tag, sizes that cannot both hold "Confirmado" or "Aguardando": the tag keeps its
  // width and such a status is drawn smaller until it fits.
  txtStatus->setText(status);
  // No font size is set here, since the fitting call below decides it; that call comes last, when
  // the label already holds its text and weight.
  txtStatus->setStyleSheet(QStringLiteral("color:#FFFFFF;font-weight:bold;background:transparent;border:none;"));
  kv::shell::AjustarTamanhoAoTexto(txtStatus, 11, 6, rcTagStatus->width() - 2 * kMargemTag);
}

// The status goes through EscreverStatus instead of clear(), so its size is worked out again from
// the full 11 pt and does not stay at what a longer text needed.
void TFrmCobrancaVisualizar::LimparCampos() {
  for (QLabel* l : {txtDescricao, txtTipo, txtValor, txtDataPagamento, txtIdTransacao, txtNsuEndToEndId, txtRede,
                    txtBandeira})
    l->clear();
  EscreverStatus(QString());
}

// The keys are stored before the load because CarregarCobranca takes no arguments and reads them
// from the fields. The same overlay can be asked for another charge, as each load clears the
// previous one first.
void TFrmCobrancaVisualizar::ExibirInformacoesCobranca(const QString& ATipoCobranca, const QString& ACobrancaIdpk) {
  Mostrar();
  setFocus();
  FTipoCobranca = ATipoCobranca;
  FCobrancaIdpk = ACobrancaIdpk;
  CarregarCobranca();
}

void TFrmCobrancaVisualizar::CarregarCobranca() {
  LimparCampos();
  std::optional<TCobrancaVisualizada> c;
  try {
    // The namespace is needed: inside this method the bare name finds the member, which takes no
    // arguments, and would not compile.
    c = payment::CarregarCobranca(ctx_, FTipoCobranca, FCobrancaIdpk);
  } catch (const std::exception& e) {
    // A failed load is only logged here. c stays empty, so the operator gets the same notice as
    // for a record that was not found, and the log is what tells the two apart.
    ctx_.Registrar(e, "CarregarCobranca", "frame.cobranca.visualizar");
  }
  if (!c) {
    ctx_.Aviso(QStringLiteral("Não foi possível encontrar os dados da cobrança no PDV!"), "aviso", 4);
    return;
  }
  txtDescricao->setText(c->Descricao);
  txtValor->setText(c->Valor_());
  EscreverStatus(c->Status);
  txtDataPagamento->setText(c->DataTexto());
  txtIdTransacao->setText(c->CodTransacao);
  txtNsuEndToEndId->setText(c->NsuEndToEnd);
  txtRede->setText(c->Rede);
  txtBandeira->setText(c->Bandeira);
  txtTipo->setText(c->Tipo);
  txtTituloNsuEndToEnd->setText(c->TituloNsu());
  // An empty colour is skipped because it would make an invalid QColor, whose name() is "#000000",
  // and the tag would turn black.
  if (const QString cor = c->CorStatus(); !cor.isEmpty()) PintarTag(cor);
}

}  // namespace kv::payment
