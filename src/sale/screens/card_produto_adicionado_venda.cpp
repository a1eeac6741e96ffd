#include "sale/screens/card_produto_adicionado_venda.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/formato_br.h"
#include "sale/arredondamento.h"
#include "shell/screens/icons.h"

namespace kv::sale {

namespace {

QToolButton* Icone(const QString& nome, const QColor& cor, const QString& dica, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QStringLiteral("iconeCardVenda"));
  b->setIcon(kv::shell::Icone(nome, cor));
  b->setIconSize(QSize(22, 22));
  b->setFixedSize(44, 44);
  b->setToolTip(dica);
  b->setCursor(Qt::PointingHandCursor);
  b->setFocusPolicy(Qt::NoFocus);
  return b;
}

// Shows or hides `w` only when that changes anything: showing a child of a card not yet shown lays
// the card out again at once, before it has its place and style.
void Mostrar(QWidget* w, bool visivel) {
  if (w && w->isHidden() == visivel) w->setVisible(visivel);
}

// A label of the card's row: the name, wrapped to the width the figures leave and as tall as its
// lines, or a figure of a fixed width. A plain label measures its text several times whenever its text
// changes (the preferred size, one line, the widest word, and for the name the height at its width),
// yet the row takes neither width from it (the name's is ignored, a figure's is fixed) and the row's
// 44-pixel buttons are taller than any one line: the height at the width is all the row reads, and
// the name measures it once per text, font and width.
class TRotuloCard : public QLabel {
 public:
  explicit TRotuloCard(QWidget* parent) : QLabel(parent) {}

  QSize sizeHint() const override { return minimumSizeHint(); }
  QSize minimumSizeHint() const override {
    const QMargins m = contentsMargins();
    return QSize(minimumWidth(), fontMetrics().height() + m.top() + m.bottom() + 2 * margin());
  }
  int heightForWidth(int largura) const override {
    if (largura != FLargura || font() != FFonte || text() != FTexto) {
      FAltura = QLabel::heightForWidth(largura);
      FLargura = largura;
      FFonte = font();
      FTexto = text();
    }
    return FAltura;
  }

 private:
  mutable int FLargura = -1, FAltura = 0;
  mutable QFont FFonte;
  mutable QString FTexto;
};

QString Fmt(const char* p, double v) { return QString::fromStdString(kv::core::FormatFloat(p, v)); }

// The struck-through look of a cancelled item's name. The style is applied again only when the look
// changes: every card is filled as active, and applying the style sheet is the dearest part of a new
// card.
void MarcarExcluido(QLabel* nome, bool excluido) {
  const QVariant atual = nome->property("excluido");
  if (atual.isValid() && atual.toBool() == excluido) return;
  nome->setProperty("excluido", excluido);
  if (nome->testAttribute(Qt::WA_WState_Polished)) {
    nome->style()->unpolish(nome);
    nome->style()->polish(nome);
  }
  QFont f = nome->font();
  if (f.strikeOut() == excluido) return;
  f.setStrikeOut(excluido);
  nome->setFont(f);
}

}  // namespace

TFrmCardProdutoAdicionadoVenda::TFrmCardProdutoAdicionadoVenda(QWidget* parent) : TfrmCardPai(parent) {
  setObjectName(QStringLiteral("cardItemVenda"));
  // One row of touch targets (44 px) and a thin margin: eight items fit the list at 1366×768.
  setMinimumHeight(48);
  setToolTip(QStringLiteral("Clique para editar"));
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(12, 1, 8, 1);
  v->setSpacing(0);

  // One row: name, unit, quantity box, unit price, total and the icons.
  auto* linha = new QHBoxLayout;
  linha->setSpacing(6);
  txtNomeProduto = new TRotuloCard(this);
  txtNomeProduto->setObjectName(QStringLiteral("txtNomeItemVenda"));
  txtNomeProduto->setWordWrap(true);
  // The name takes all the width the numbers leave; it never widens the list.
  txtNomeProduto->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  txtNomeProduto->setMinimumWidth(60);
  txtNomeProduto->setAttribute(Qt::WA_TransparentForMouseEvents);
  linha->addWidget(txtNomeProduto, 1);

  // The item's figures sit in the same row (one widget less to style and lay out per card); a cancelled
  // item hides them together.
  txtUnidade = new TRotuloCard(this);
  txtUnidade->setObjectName(QStringLiteral("txtUnidadeItemVenda"));
  txtUnidade->setFixedWidth(kLarguraUnidade);
  txtUnidade->setAlignment(Qt::AlignCenter);
  linha->addWidget(txtUnidade);
  FQuantidade = new QFrame(this);
  FQuantidade->setObjectName(QStringLiteral("rctAddSub"));
  auto* hq = new QHBoxLayout(FQuantidade);
  hq->setContentsMargins(2, 2, 2, 2);
  hq->setSpacing(0);
  rctSub = Icone(QStringLiteral("venda-menos"), kv::shell::kCorTexto, QStringLiteral("Clique para diminuir uma quantidade"),
                 FQuantidade);
  rctSub->setObjectName(QStringLiteral("rctSub"));
  rctSub->setFixedSize(44, 44);
  edtQtde = new QLineEdit(FQuantidade);
  edtQtde->setObjectName(QStringLiteral("edtQtdeCard"));
  edtQtde->setToolTip(QStringLiteral("Clique para editar a quantidade"));
  edtQtde->setAlignment(Qt::AlignCenter);
  edtQtde->setFixedWidth(kLarguraCampoQtde);
  edtQtde->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9,]*")), edtQtde));
  edtQtde->installEventFilter(this);
  rctAdd = Icone(QStringLiteral("venda-mais"), kv::shell::kCorTexto, QStringLiteral("Clique para adicionar uma quantidade"),
                 FQuantidade);
  rctAdd->setObjectName(QStringLiteral("rctAdd"));
  rctAdd->setFixedSize(44, 44);
  hq->addWidget(rctSub);
  hq->addWidget(edtQtde);
  hq->addWidget(rctAdd);
  FQuantidade->setFixedWidth(44 + kLarguraCampoQtde + 44 + 4);
  linha->addWidget(FQuantidade);
  txtPrecoVenda = new TRotuloCard(this);
  txtPrecoVenda->setObjectName(QStringLiteral("txtPrecoItemVenda"));
  txtPrecoVenda->setFixedWidth(kLarguraUnitario);
  txtPrecoVenda->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  linha->addWidget(txtPrecoVenda);
  txtValorTotal = new TRotuloCard(this);
  txtValorTotal->setObjectName(QStringLiteral("txtTotalItemVenda"));
  txtValorTotal->setFixedWidth(kLarguraTotal);
  txtValorTotal->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  linha->addWidget(txtValorTotal);

  svgEditarProduto = Icone(QStringLiteral("venda-editar"), kv::shell::kCorDestaque, QStringLiteral("Clique para editar"), this);
  svgExcluiProduto = Icone(QStringLiteral("venda-excluir"), QColor(0xDC, 0x26, 0x26), QStringLiteral("Clique para excluir"), this);
  linha->addWidget(svgEditarProduto);
  linha->addWidget(svgExcluiProduto);
  v->addLayout(linha);
  FLinha = linha;
  FColuna = v;
  // The return icon, the discount and add-on lines and the quantity row are made when first shown:
  // most cards never show them, and every widget of a new card is styled before it is drawn.

  connect(rctAdd, &QToolButton::clicked, this, [this] { if (OnMais) OnMais(); });
  connect(rctSub, &QToolButton::clicked, this, [this] { if (OnMenos) OnMenos(); });
  connect(svgExcluiProduto, &QToolButton::clicked, this, [this] { if (OnExcluir) OnExcluir(); });
  connect(svgEditarProduto, &QToolButton::clicked, this, [this] { if (OnAlterar && !Dados.Excluido) OnAlterar(); });
  SetDefaultClick([this] { if (OnAlterar && !Dados.Excluido) OnAlterar(); });
}

std::array<QWidget*, 4> TFrmCardProdutoAdicionadoVenda::Figuras() const {
  return {txtUnidade, FQuantidade, txtPrecoVenda, txtValorTotal};
}

void TFrmCardProdutoAdicionadoVenda::CriarRetorno() {
  if (svgRetornarProduto) return;
  svgRetornarProduto = Icone(QStringLiteral("venda-retornar"), QColor(0x15, 0x80, 0x3D),
                             QStringLiteral("Clique para retornar o item na venda"), this);
  svgRetornarProduto->hide();
  FLinha->addWidget(svgRetornarProduto);
  connect(svgRetornarProduto, &QToolButton::clicked, this, [this] { if (OnRetornar) OnRetornar(); });
}

// The discount line sits under the item's row, the add-on line under it, the quantity row last.
void TFrmCardProdutoAdicionadoVenda::ExibirDesconto(const QString& texto) {
  if (!txtDesconto) {
    if (texto.isEmpty()) return;
    txtDesconto = new QLabel(this);
    txtDesconto->setObjectName(QStringLiteral("txtDescontoItemVenda"));
    txtDesconto->setAttribute(Qt::WA_TransparentForMouseEvents);
    txtDesconto->hide();
    FColuna->insertWidget(1, txtDesconto);
  }
  txtDesconto->setText(texto);
  Mostrar(txtDesconto, !texto.isEmpty());
}

void TFrmCardProdutoAdicionadoVenda::ExibirAdicional(const QString& texto) {
  if (!txtDescricaoAdicional) {
    if (texto.isEmpty()) return;
    txtDescricaoAdicional = new QLabel(this);
    txtDescricaoAdicional->setObjectName(QStringLiteral("txtAdicionalItemVenda"));
    txtDescricaoAdicional->setWordWrap(true);
    txtDescricaoAdicional->setAttribute(Qt::WA_TransparentForMouseEvents);
    txtDescricaoAdicional->hide();
    FColuna->insertWidget(txtDesconto ? 2 : 1, txtDescricaoAdicional);
  }
  txtDescricaoAdicional->setText(texto);
  Mostrar(txtDescricaoAdicional, !texto.isEmpty());
}

void TFrmCardProdutoAdicionadoVenda::CriarBotoesQtde() {
  if (lyBotoes) return;
  lyBotoes = new QWidget(this);
  auto* hb = new QHBoxLayout(lyBotoes);
  hb->setContentsMargins(0, 4, 0, 0);
  hb->addStretch();
  btnSalvarQtde = new QPushButton(QStringLiteral("Salvar quantidade"), lyBotoes);
  btnSalvarQtde->setObjectName(QStringLiteral("btnPrimario"));
  btnSalvarQtde->setToolTip(QStringLiteral("Clique para salvar a quantidade"));
  btnDescartarQtde = new QPushButton(QStringLiteral("Descartar"), lyBotoes);
  btnDescartarQtde->setObjectName(QStringLiteral("btnCancelar"));
  btnDescartarQtde->setToolTip(QStringLiteral("Clique para descartar a edição da quantidade"));
  hb->addWidget(btnDescartarQtde);
  hb->addWidget(btnSalvarQtde);
  lyBotoes->hide();
  FColuna->addWidget(lyBotoes);
  // Tab goes from the quantity to its buttons, as when they were made with the card.
  QWidget::setTabOrder(edtQtde, btnSalvarQtde);
  QWidget::setTabOrder(btnSalvarQtde, btnDescartarQtde);
  connect(btnSalvarQtde, &QPushButton::clicked, this, [this] { if (OnSalvarQtde) OnSalvarQtde(); });
  connect(btnDescartarQtde, &QPushButton::clicked, this, [this] { if (OnDescartarQtde) OnDescartarQtde(); });
}

bool TFrmCardProdutoAdicionadoVenda::eventFilter(QObject* o, QEvent* e) {
  if (o == edtQtde) {
    if (e->type() == QEvent::MouseButtonPress && !AlterandoQtde() && OnEditarQtde) {
      // The tap that opens the editing selects the whole quantity, so the digits typed next
      // replace it; the line edit's own press handling would put the cursor there instead.
      OnEditarQtde();
      return true;
    } else if (e->type() == QEvent::KeyPress) {
      const int k = static_cast<QKeyEvent*>(e)->key();
      if (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Escape) {
        if (OnTeclaQtde)
          OnTeclaQtde(k);
        else if (k == Qt::Key_Escape && OnDescartarQtde)
          OnDescartarQtde();
        else if (k != Qt::Key_Escape && OnSalvarQtde)
          OnSalvarQtde();
        return true;
      }
    } else if (e->type() == QEvent::FocusOut) {
      edtQtdeExit();
    }
  }
  return TfrmCardPai::eventFilter(o, e);
}

void TFrmCardProdutoAdicionadoVenda::edtQtdeExit() {
  if (!edtQtde->text().trimmed().isEmpty()) return;
  if (Dados.Quantidade == 0)
    edtQtde->setText(QStringLiteral("1"));
  else
    ExibirQuantidade(Dados.Quantidade);
}

void TFrmCardProdutoAdicionadoVenda::ExibirQuantidade(double q) {
  edtQtde->setText(QString::fromStdString(kv::core::FloatToStrBR(q)));
  edtQtde->setCursorPosition(0);  // a long weight shows from its first digit
}

void TFrmCardProdutoAdicionadoVenda::Preencher(const ItemVendaCard& dados) {
  const int ordem = Dados.OrdemItem;
  Dados = dados;
  if (dados.OrdemItem == 0) Dados.OrdemItem = ordem;
  Identify = Dados.VendaItemIdpk;
  ExibirQuantidade(Dados.Quantidade);
  txtUnidade->setText(Dados.Unidade);
  txtPrecoVenda->setText(Fmt("###,###,###,##0.00", Dados.ValorUnitario));
  txtValorTotal->setText(Fmt("###,###,###,##0.00", Arredondar2(Dados.ValorTotal)));
  ExibirDesconto(TextoDesconto(Dados));
  ExibirAdicional(Dados.DescricaoAdicional);
  ExibirBotoesQtde(false);
  if (Dados.Excluido)
    AtualizarParaProdutoExcluido();
  else
    AtualizarRetornoProduto();
}

void TFrmCardProdutoAdicionadoVenda::MontaNomeProduto() { txtNomeProduto->setText(kv::sale::MontaNomeProduto(Dados)); }

void TFrmCardProdutoAdicionadoVenda::AtualizarParaProdutoExcluido() {
  // The card keeps its one-row height: the return icon is a 44 px touch target, which the name line + 6 cannot hold.
  CriarRetorno();
  for (QWidget* w : Figuras()) Mostrar(w, false);
  Mostrar(svgEditarProduto, false);
  Mostrar(svgExcluiProduto, false);
  Mostrar(svgRetornarProduto, true);
  txtNomeProduto->setText(Dados.NomeProduto + Dados.DetalheProduto);
  MarcarExcluido(txtNomeProduto, true);
  Mostrar(txtDesconto, false);
  Mostrar(lyBotoes, false);
  Mostrar(txtDescricaoAdicional, false);
  Dados.Excluido = true;
}

void TFrmCardProdutoAdicionadoVenda::AtualizarRetornoProduto() {
  for (QWidget* w : Figuras()) Mostrar(w, true);
  Mostrar(svgEditarProduto, true);
  Mostrar(svgExcluiProduto, true);
  Mostrar(svgRetornarProduto, false);
  Dados.Excluido = false;
  MontaNomeProduto();
  MarcarExcluido(txtNomeProduto, false);
  if (txtDesconto) Mostrar(txtDesconto, !txtDesconto->text().isEmpty());
  if (txtDescricaoAdicional) Mostrar(txtDescricaoAdicional, !txtDescricaoAdicional->text().isEmpty());
  Mostrar(lyBotoes, false);
}

void TFrmCardProdutoAdicionadoVenda::ExibirBotoesQtde(bool visivel) {
  if (visivel) CriarBotoesQtde();
  Mostrar(lyBotoes, visivel);
}
bool TFrmCardProdutoAdicionadoVenda::AlterandoQtde() const { return lyBotoes && !lyBotoes->isHidden(); }

QString TFrmCardProdutoAdicionadoVenda::TextoNome() const { return txtNomeProduto->text(); }
QString TFrmCardProdutoAdicionadoVenda::TextoTotal() const { return txtValorTotal->text(); }
QString TFrmCardProdutoAdicionadoVenda::TextoUnitario() const { return txtPrecoVenda->text(); }
QString TFrmCardProdutoAdicionadoVenda::TextoDescontoLinha() const { return txtDesconto ? txtDesconto->text() : QString(); }
QString TFrmCardProdutoAdicionadoVenda::TextoAdicional() const {
  return txtDescricaoAdicional ? txtDescricaoAdicional->text() : QString();
}

}  // namespace kv::sale
