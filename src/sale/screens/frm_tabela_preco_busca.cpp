/*
 * Shows the open company's price tables as clickable cards and reports the one picked.
 * SelecionarTabelaPreco stores the current table, builds the cards from ListarTabelasPreco and
 * shows the overlay. A card leads to Escolher and the cancel button to Cancelar; both end in
 * Fechar, which hides the overlay and calls `OnClose` shortly after. `fechado_` makes the first of
 * them count, and the caller reads `FTabelaPrecoIdpk` and `Cancelado`.
 */
#include "sale/screens/frm_tabela_preco_busca.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "core/classe_empresa.h"
#include "core/formato_br.h"
#include "core/tag_manipulador.h"
#include "sale/screens/telas_cadastro.h"
#include "shell/screens/icons.h"
#include "shell/screens/util_telas.h"

namespace kv::sale {

// Reads the tables and turns each into display text, so the cards need no further formatting. No
// order is asked of the query, so the cards follow whatever order the database returns.
std::vector<TTabelaPrecoCard> ListarTabelasPreco(ContextoVenda& ctx) {
  std::vector<TTabelaPrecoCard> out;
  auto q = ctx.Ler("select tap_idpk, tap_descricao, tap_tipo_variacao, tap_percentual from tabela_preco "
                   "where tap_empresa_idpk = :empresa",
                   {{"empresa", IdOuNulo(ctx.Sessao.EmpresaAbertaIdpk)}});
  for (q->First(); !q->Eof(); q->Next()) {
    TTabelaPrecoCard c;
    c.Idpk = Texto(*q, "tap_idpk").trimmed();
    c.Descricao = Texto(*q, "tap_descricao").toUpper();
    // Only type 1 is shown as an increase; any other number reads as a discount.
    c.Tipo = q->FieldByName("tap_tipo_variacao").AsInteger() == 1 ? QStringLiteral("Acréscimo") : QStringLiteral("Desconto");
    c.Percentual = QString::fromStdString(core::FloatToStrBR(q->FieldByName("tap_percentual").AsFloat())) + QLatin1Char('%');
    out.push_back(c);
  }
  return out;
}

TFrmTabelaPrecoBusca::TFrmTabelaPrecoBusca(QWidget* anchor, ContextoVenda& ctx) : TSobreposicaoVenda(anchor, 551), ctx_(ctx) {
  setObjectName(QStringLiteral("FrmTabelaPrecoBusca"));
  auto* cab = new QHBoxLayout;
  auto* t = new QLabel(QStringLiteral("Selecione a tabela de preço"), Cartao());
  t->setObjectName(QStringLiteral("tituloSobreposicao"));
  cab->addWidget(t, 1);
  auto* cancelar = BotaoVenda(ComAtalho(QStringLiteral("Cancelar"), core::Empresa().AtalhosGerais().AtalhoVoltar),
                              QStringLiteral("btnCancelar"), Cartao());
  cab->addWidget(cancelar);
  Corpo()->addLayout(cab);
  // The notice: a warning icon beside the bold text, on a translucent yellow box.
  auto* aviso = new QFrame(Cartao());
  aviso->setObjectName(QStringLiteral("rcAvisoTabelaPreco"));
  aviso->setStyleSheet(QStringLiteral("QFrame#rcAvisoTabelaPreco{background:rgba(255,196,9,50);border-radius:8px;}"));
  auto* la = new QHBoxLayout(aviso);
  la->setContentsMargins(10, 10, 10, 10);
  auto* imgAviso = new QLabel(aviso);
  imgAviso->setObjectName(QStringLiteral("imgAviso"));
  imgAviso->setPixmap(kv::shell::IconePixmap(QStringLiteral("aviso"), 20, QColor(0xFA, 0xAD, 0x14)));
  auto* txtAviso = new QLabel(QStringLiteral("Valores dos itens da venda serão atualizados!"), aviso);
  txtAviso->setObjectName(QStringLiteral("txtAviso"));
  txtAviso->setStyleSheet(QStringLiteral("font-weight:bold;background:transparent;"));
  la->addWidget(imgAviso);
  la->addWidget(txtAviso, 1);
  Corpo()->addWidget(aviso);
  auto* area = new QScrollArea(Cartao());
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  vertScroll = new QWidget(area);
  cartoes_ = new QVBoxLayout(vertScroll);
  // Each card sits 5 px in from the top, left and right, and 5 px below the one before it.
  cartoes_->setContentsMargins(5, 5, 5, 0);
  cartoes_->setSpacing(5);
  // The stretch stays last and takes the spare height, which keeps a few cards packed at the top
  // instead of spread over the area.
  cartoes_->addStretch(1);
  area->setWidget(vertScroll);
  Corpo()->addWidget(area, 1);
  Cartao()->setFixedHeight(416);
  connect(cancelar, &QPushButton::clicked, this, [this, cancelar] {
    // Held for 100 ms against a double tap.
    if (kv::shell::ComponentClick(cancelar, 100)) Cancelar();
  });
  // The base's cancel hook ends in the same method as the button, but without the button's 100 ms
  // hold.
  AoCancelar = [this] { Cancelar(); };
}

void TFrmTabelaPrecoBusca::SelecionarTabelaPreco(const QString& tabelaAtual) {
  core::ExecutarComTag("listarTabelaPreco", "uFrmTabelaPrecoBusca", [&] {
    // Starts as the table in use, so after a cancel the field still holds it and not an empty id.
    FTabelaPrecoIdpk = tabelaAtual;
    fechado_ = false;
    // The cards are built before the overlay is shown, so it does not appear empty first.
    core::ExecutarComTag("ListarTabelaPreco", "uFrmTabelaPrecoBusca", [this] { ListarTabelaPreco(); });
    Mostrar();
    setFocus();
  });
}

// Only the resting border varies; the hover colours are the same for each card. The listing and
// the mouse-leave handler both build their style here.
QString TFrmTabelaPrecoBusca::EstiloCartaoTabelaPreco(const QString& borda) {
  return QStringLiteral("QPushButton{text-align:left;border:1px solid %1;border-radius:5px;background:#FFFFFF;}"
                        "QPushButton:hover{border-color:#00ACFA;background:rgba(240,244,250,250);}")
      .arg(borda);
}

bool TFrmTabelaPrecoBusca::eventFilter(QObject* o, QEvent* e) {
  // A card the mouse has left keeps a grey border of its own (#E5E7EB) on white.
  if (e->type() == QEvent::Leave && o->objectName() == QLatin1String("cardTabelaPreco")) {
    auto* b = static_cast<QWidget*>(o);
    const QString estilo = EstiloCartaoTabelaPreco(QStringLiteral("#E5E7EB"));
    // Setting a style sheet makes Qt work out the widget's style again, so it is skipped when the
    // card already has this one. That is the case from the second leave onwards.
    if (b->styleSheet() != estilo) b->setStyleSheet(estilo);
  }
  return TSobreposicaoVenda::eventFilter(o, e);
}

void TFrmTabelaPrecoBusca::ListarTabelaPreco() {
  for (const auto& c : ListarTabelasPreco(ctx_)) {
    // The card: the name in bold and, under it in grey, the table's variation.
    auto* b = new QPushButton(vertScroll);
    b->setObjectName(QStringLiteral("cardTabelaPreco"));
    // Keeps the table's id on the card itself; the click below uses its own copy.
    b->setProperty("tabela", c.Idpk);
    b->setMinimumHeight(55);
    b->setAccessibleName(c.Descricao);
    b->setStyleSheet(EstiloCartaoTabelaPreco(QStringLiteral("rgba(230,230,230,250)")));
    b->setAttribute(Qt::WA_Hover, true);
    // Lets eventFilter see the mouse leave the card; that method recognises cards by the object
    // name set above.
    b->installEventFilter(this);
    auto* v = new QVBoxLayout(b);
    v->setContentsMargins(10, 5, 10, 5);
    v->setSpacing(0);
    auto* nome = new QLabel(c.Descricao, b);
    nome->setObjectName(QStringLiteral("TxtDescricao"));
    nome->setStyleSheet(QStringLiteral("font-weight:bold;background:transparent;"));
    auto* tipo = new QLabel(c.Tipo + QLatin1Char(' ') + c.Percentual, b);
    tipo->setObjectName(QStringLiteral("TxtTipo"));
    tipo->setStyleSheet(QStringLiteral("color:#6B7280;background:transparent;"));
    for (QLabel* l : {nome, tipo}) {
      // The labels cover most of the button, so they let the mouse through; otherwise a click on
      // the text would not press the card.
      l->setAttribute(Qt::WA_TransparentForMouseEvents);
      v->addWidget(l);
    }
    // The id is captured by value because `c` ends with this turn of the loop, long before a click
    // comes.
    connect(b, &QPushButton::clicked, this, core::ComTag("SelecionarTabelaPrecoTap", "uFrmTabelaPrecoBusca", [this, b, id = c.Idpk] {
      // Held for 100 ms against a double tap.
      if (kv::shell::ComponentClick(b, 100)) Escolher(id);
    }));
    // Inserted just before the closing stretch: with two cards present the count is 3, so the new
    // one goes to index 2 and the listed order is kept.
    cartoes_->insertWidget(cartoes_->count() - 1, b);
  }
}

void TFrmTabelaPrecoBusca::Escolher(const QString& tabelaIdpk) {
  // A table without an id cannot be picked: the tap is ignored and the overlay stays open.
  if (fechado_ || tabelaIdpk.isEmpty()) return;
  FTabelaPrecoIdpk = tabelaIdpk;
  Fechar();
}

void TFrmTabelaPrecoBusca::Cancelar() {
  if (fechado_) return;
  // Needed because `FTabelaPrecoIdpk` is filled either way, so the id alone does not tell a cancel
  // from picking the current table again.
  Cancelado = true;
  Fechar();
}

void TFrmTabelaPrecoBusca::Fechar() {
  fechado_ = true;  // a second tap before the close answers nothing more
  Esconder();
  // The caller is told 50 ms after the overlay is hidden, once the click handler has returned. If
  // the overlay is destroyed before that, `OnClose` does not run.
  QTimer::singleShot(50, this, [this] {
    if (OnClose) OnClose();
  });
}

}  // namespace kv::sale
