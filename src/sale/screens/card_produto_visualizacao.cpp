/*
 * Shows one sale item as a row of picture, name block, four right-aligned columns and a slot for
 * one action icon. The constructor builds the widgets; afterwards Preencher sets the texts,
 * CarregarFoto swaps the picture, and AtualizarParaProdutoExcluido and AtualizarRetornoProduto
 * switch between the cancelled and the active look through Cor. No separate flag records that
 * look: ProdutoExcluido reads it from the return icon. The card's width decides in resizeEvent
 * which columns stay, unless the list has taken that over.
 */
#include "sale/screens/card_produto_visualizacao.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/imagens.h"
#include "shell/screens/icons.h"
#include "shell/screens/util_telas.h"

namespace kv::sale {

namespace {

QLabel* Coluna(QWidget* parent, int largura, const char* nome, const char* coluna) {
  auto* l = new QLabel(parent);
  l->setObjectName(QString::fromLatin1(nome));
  kv::shell::MarcarColuna(l, coluna);
  l->setFixedWidth(largura);
  l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  l->setAttribute(Qt::WA_TransparentForMouseEvents);
  return l;
}

QFrame* Separador(QWidget* parent) {
  auto* f = new QFrame(parent);
  f->setObjectName(QStringLiteral("separadorCard"));
  f->setFixedWidth(1);
  f->setStyleSheet(QStringLiteral("background:#E5E7EB;"));
  return f;
}

// Takes no focus, so a tap leaves the keyboard where it was. The width of 37 equals that of the
// slot holding the icons, which has no margins and shows one of them at a time.
QToolButton* Icone(const QString& nome, const QColor& cor, const QString& dica, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setIcon(kv::shell::Icone(nome, cor));
  b->setIconSize(QSize(20, 20));
  b->setFixedSize(37, 44);
  b->setToolTip(dica);
  b->setCursor(Qt::PointingHandCursor);
  b->setFocusPolicy(Qt::NoFocus);
  b->setAutoRaise(true);
  return b;
}

}  // namespace

TFrmCardProdutoVisualizacao::TFrmCardProdutoVisualizacao(QWidget* parent) : TfrmCardPai(parent) {
  setObjectName(QStringLiteral("cardProdutoVisualizacao"));
  // 50 high for a name of one or two lines and its add-on line; a longer name makes the card taller.
  setMinimumHeight(50);
  setAutoFillBackground(true);
  auto* h = new QHBoxLayout(this);
  h->setContentsMargins(4, 2, 0, 2);
  h->setSpacing(6);
  rcImagem = new QWidget(this);
  rcImagem->setFixedWidth(46);
  auto* hi = new QHBoxLayout(rcImagem);
  hi->setContentsMargins(0, 0, 0, 0);
  ImgProduto = new QLabel(rcImagem);
  ImgProduto->setAlignment(Qt::AlignCenter);
  ImgProduto->setPixmap(kv::shell::IconePixmap(QStringLiteral("menu-produtos"), 36, QColor(0xC0, 0xC4, 0xCC)));
  hi->addWidget(ImgProduto);
  h->addWidget(rcImagem);

  auto* info = new QWidget(this);
  info->setObjectName(QStringLiteral("lyInfoProduto"));
  info->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* vi = new QVBoxLayout(info);
  vi->setContentsMargins(0, 0, 0, 0);
  vi->setSpacing(0);
  // The name breaks between words inside its column and is read whole: two products that differ only
  // at the end of the name ("Arroz Branco Tipo 1 Tio João 5kg" and "... Camil 1kg") must not look alike.
  TxtNomeProduto = new QLabel(info);
  TxtNomeProduto->setObjectName(QStringLiteral("TxtNomeProduto"));
  TxtNomeProduto->setWordWrap(true);
  {
    // The column's width comes from the card, never from the name; its height follows the lines.
    QSizePolicy p(QSizePolicy::Ignored, QSizePolicy::Preferred);
    p.setHeightForWidth(true);
    TxtNomeProduto->setSizePolicy(p);
  }
  // Likewise the add-on or kit line: one line ending in "…", the whole of it the hint.
  TxtAdicionais = new kv::shell::TRotuloReticencias(QString(), info);
  TxtAdicionais->setObjectName(QStringLiteral("TxtAdicionais"));
  TxtAdicionais->setStyleSheet(QStringLiteral("color:#6B7280;"));
  TxtAdicionais->hide();
  vi->addStretch();
  vi->addWidget(TxtNomeProduto);
  vi->addWidget(TxtAdicionais);
  vi->addStretch();
  h->addWidget(info, 1);

  txtQuantidade = Coluna(this, 55, "txtQuantidade", "quantidade");
  txtValor = Coluna(this, 70, "txtValor", "valor");
  txtDesconto = Coluna(this, 78, "txtDesconto", "desconto");
  txtTotal = Coluna(this, 96, "txtTotal", "total");
  // Each column brings the separator on its left. The discount's one is remembered because it must
  // disappear with its column, or two lines would stand side by side.
  for (QLabel* l : {txtQuantidade, txtValor, txtDesconto, txtTotal}) {
    QFont f = l->font();
    f.setPointSize(13);
    l->setFont(f);
    QFrame* sep = Separador(this);
    if (l == txtDesconto) sepDesconto_ = sep;
    h->addWidget(sep);
    h->addWidget(l);
  }
  h->addWidget(Separador(this));
  auto* excluir = lyExcluir = new QWidget(this);
  excluir->setObjectName(QStringLiteral("lyExcluir"));
  excluir->setFixedWidth(37);
  auto* he = new QHBoxLayout(excluir);
  he->setContentsMargins(0, 0, 0, 0);
  svgExcluiProduto = Icone(QStringLiteral("venda-excluir"), QColor(0xFF, 0x4D, 0x4F), QStringLiteral("Clique para excluir o item."), excluir);
  svgRetornarProduto = Icone(QStringLiteral("venda-retornar"), QColor(0x00, 0xAC, 0xFA),
                             QStringLiteral("Clique para retornar o item no pedido"), excluir);
  svgRetornarProduto->hide();
  he->addWidget(svgExcluiProduto);
  he->addWidget(svgRetornarProduto);
  h->addWidget(excluir);
  connect(svgExcluiProduto, &QToolButton::clicked, this, [this] {
    if (svgExcluiProduto->isVisible() && OnExcluir) OnExcluir();
  });
  connect(svgRetornarProduto, &QToolButton::clicked, this, [this] {
    if (svgRetornarProduto->isVisible() && svgRetornarProduto->isEnabled() && OnRetornar) OnRetornar();
  });
  setStyleSheet(QStringLiteral("#cardProdutoVisualizacao{background:white;border:1px solid #E5E7EB;border-right:none;"
                               "border-radius:5px;}"));
  // Comes last: it touches both icons, the picture box and the labels, which must exist by now.
  AtualizarRetornoProduto();
}

// FOrdemProduto must be set before the call: 3 with "Arroz" gives "3- Arroz", while 0 gives the
// bare name. The name is substituted last, so a "%1" inside it stays plain text.
void TFrmCardProdutoVisualizacao::Preencher(const QString& nome, const QString& adicionais, const QString& quantidade,
                                             const QString& valor, const QString& desconto, const QString& total) {
  TxtNomeProduto->setText(FOrdemProduto > 0 ? QStringLiteral("%1- %2").arg(FOrdemProduto).arg(nome) : nome);
  TxtAdicionais->setText(adicionais);
  TxtAdicionais->setVisible(!adicionais.isEmpty());
  TxtAdicionais->setToolTip(adicionais);
  txtQuantidade->setText(quantidade);
  txtValor->setText(valor);
  txtDesconto->setText(desconto);
  txtTotal->setText(total);
}

void TFrmCardProdutoVisualizacao::CarregarFoto(const QString& url, const QString& produtoIdpk) {
  if (url.trimmed().isEmpty()) return;
  ImgProduto->setProperty("Tag", produtoIdpk);
  QPointer<QLabel> img(ImgProduto);
  // The card may be gone when the file arrives, so the callback holds a QPointer to the label and
  // not the card itself. A file that does not load as an image answers false and leaves the
  // picture alone. A good one is fitted into 40 by 40 with its proportions kept: 400 by 200
  // becomes 40 by 20.
  kv::core::LoadProductPicturures(url.toStdString(), [img](const std::string& arquivo) {
    QPixmap pm(QString::fromStdString(arquivo));
    if (pm.isNull()) return false;
    if (img) img->setPixmap(pm.scaled(QSize(40, 40), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    return true;
  });
}

// Uses isHidden because isVisible is also false while a parent is off screen, which would make a
// cancelled item read as active.
bool TFrmCardProdutoVisualizacao::ProdutoExcluido() const { return !svgRetornarProduto->isHidden(); }

void TFrmCardProdutoVisualizacao::paintEvent(QPaintEvent* e) {
  TfrmCardPai::paintEvent(e);
  // The member is emptied before the callback is scheduled, so a second paint cannot run it again.
  // The zero timer lets this paint finish first, and having the card as context drops the call if
  // the card is destroyed meanwhile.
  if (AoPintar) {
    auto f = std::move(AoPintar);
    AoPintar = nullptr;
    QTimer::singleShot(0, this, f);
  }
}

void TFrmCardProdutoVisualizacao::Cor(const QString& cor, bool riscado) {
  for (QLabel* l : {txtQuantidade, txtValor, txtDesconto, txtTotal, static_cast<QLabel*>(TxtNomeProduto)}) {
    QFont f = l->font();
    f.setStrikeOut(riscado);
    f.setBold(false);
    f.setItalic(false);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color:%1;").arg(cor));
  }
}

void TFrmCardProdutoVisualizacao::AtualizarRetornoProduto() {
  svgRetornarProduto->hide();
  svgExcluiProduto->show();
  rcImagem->setEnabled(true);
  Cor(QStringLiteral("#000000"), false);
}

void TFrmCardProdutoVisualizacao::AtualizarParaProdutoExcluido(bool permiteVoltar) {
  svgRetornarProduto->setEnabled(permiteVoltar);
  svgRetornarProduto->show();
  svgExcluiProduto->hide();
  rcImagem->setEnabled(false);
  Cor(QStringLiteral("#FF0000"), true);
}

void TFrmCardProdutoVisualizacao::resizeEvent(QResizeEvent* e) {
  TfrmCardPai::resizeEvent(e);
  const int w = e->size().width();
  // With the list in charge nothing is decided here. Otherwise 550 or less hides photo and
  // discount, 551 to 659 hides the photo alone, and 660 or more shows both; a card growing from
  // 500 to 600 therefore still has no discount column.
  if (ColunasPelaLista) {
  } else if (w <= 550) {
    txtDesconto->hide();
    rcImagem->hide();
  } else if (w < 660) {
    rcImagem->hide();  // the discount keeps whatever it showed
  } else {
    rcImagem->show();
    txtDesconto->show();  // the layout keeps it just left of the total
  }
  // Runs in all the cases above, so the separator follows the discount even where that column was
  // left untouched. The callback comes after it and sees the final columns.
  sepDesconto_->setVisible(!txtDesconto->isHidden());
  if (AoRedimensionar) AoRedimensionar();
}

void TFrmCardProdutoVisualizacao::MostrarColunas(bool foto, bool desconto) {
  rcImagem->setVisible(foto);
  txtDesconto->setVisible(desconto);
  sepDesconto_->setVisible(desconto);
}

void TFrmCardProdutoVisualizacao::enterEvent(QEnterEvent* e) {
  TfrmCardPai::enterEvent(e);
  // Hovering edits the style sheet text, so both colour strings here and in leaveEvent must match
  // the constructor's exactly; a different spelling there makes the replacement find nothing.
  setStyleSheet(styleSheet().replace(QStringLiteral("background:white"), QStringLiteral("background:#F0F2F4")));
}

void TFrmCardProdutoVisualizacao::leaveEvent(QEvent* e) {
  TfrmCardPai::leaveEvent(e);
  setStyleSheet(styleSheet().replace(QStringLiteral("background:#F0F2F4"), QStringLiteral("background:white")));
}

}  // namespace kv::sale
