/*
 * Lets the operator search the products and pick one, leaving the result in the public F fields
 * for `OnClose` to read. Opening, a restarted search and scrolling to the bottom all lead to
 * Listar, which appends a page to the table and to `linhas_` in step, so a table row number is
 * also the index into `linhas_`. A tap or Enter leads to Escolher, which fills the results only
 * once its checks pass and then calls Fechar. `fechado_` is set there and cleared by Abrir, and
 * while it is set neither a choice nor a cancel is taken.
 */
#include "sale/screens/frm_produto_selecionar.h"

#include <algorithm>
#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QStyle>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>
#include <stdexcept>

#include "core/arredondamento.h"
#include "core/classe_empresa.h"
#include "core/formato_br.h"
#include "core/imagens.h"
#include "core/tag_manipulador.h"
#include "sale/classe_venda.h"
#include "sale/screens/telas_cadastro.h"
#include "shell/screens/icons.h"
#include "shell/screens/util_telas.h"

namespace kv::sale {

namespace {
// Rows asked for per page. The offset is the number of rows already held, so full pages start at
// 0, 30 and 60.
constexpr int kPagina = 30;
const char* kUnidadeFrmProdutoSelecionar = "uFrmProdutoSelecionar";
QString Dinheiro(double v) { return QStringLiteral("R$") + QString::fromStdString(core::FormatFloat("###,###,##0.00", v)); }

constexpr int kColunaFoto = 0;
constexpr int kColunaNome = 1;
// Extra data on the name cell's item: Listar writes both roles and the delegate below reads them.
// They lie above Qt::UserRole so they cannot collide with Qt's own roles.
constexpr int kPapelTipo = Qt::UserRole + 1;
constexpr int kPapelFavorito = Qt::UserRole + 2;

// The name cell: the favourite star just left of the name and the kind tag ("KIT" on orange,
// "Variação" on blue, white bold text on a rounded box) just right of it.
class TDelegadoNomeProduto : public TDelegadoListaCartoes {
 public:
  using TDelegadoListaCartoes::TDelegadoListaCartoes;
  // The style draws the empty cell first, which keeps the background and selection, then star,
  // name and tag are laid by hand from left to right. The left edge of `r` moves on past whatever
  // is already drawn.
  void paint(QPainter* p, const QStyleOptionViewItem& opcao, const QModelIndex& i) const override {
    QStyleOptionViewItem o = opcao;
    initStyleOption(&o, i);
    const QString nome = o.text;
    // Emptied after the copy in `nome`; otherwise the style would draw the full name beneath the
    // one drawn by hand.
    o.text.clear();
    QStyle* estilo = o.widget ? o.widget->style() : QApplication::style();
    estilo->drawControl(QStyle::CE_ItemViewItem, &o, p, o.widget);
    QRect r = o.rect.adjusted(6, 0, -6, 0);
    p->save();
    if (i.data(kPapelFavorito).toBool()) {
      const QPixmap estrela = kv::shell::IconePixmap(QStringLiteral("venda-modo"), 16, QColor(0xEA, 0xB3, 0x08), o.widget ? o.widget->devicePixelRatioF() : 1.0);
      p->drawPixmap(r.left(), r.center().y() - 8, estrela);
      // The star is 16 px wide, so 20 leaves a 4 px gap before the name.
      r.setLeft(r.left() + 20);
    }
    const QString tipo = i.data(kPapelTipo).toString();
    const QString etiqueta = tipo == QLatin1String("K") ? QStringLiteral("KIT") : tipo == QLatin1String("V") ? QStringLiteral("Variação") : QString();
    QFont fe = o.font;
    fe.setBold(true);
    // One point smaller than the name but at least 7: a 10 pt font gives 9, a 7.5 pt one gives 7.
    // A font sized in pixels reports -1 here and also ends at 7.
    fe.setPointSizeF(std::max(7.0, o.font.pointSizeF() - 1));
    const int larguraEtiqueta = etiqueta.isEmpty() ? 0 : QFontMetrics(fe).horizontalAdvance(etiqueta) + 12;
    const QFontMetrics fm(o.font);
    // The name gives way to the tag: with 200 px free and a tag of 40, it is cut to 200 - 46 = 154
    // px. The lower bound of 0 covers a column narrower than its tag.
    const QString visivel = fm.elidedText(nome, Qt::ElideRight, std::max(0, r.width() - (larguraEtiqueta ? larguraEtiqueta + 6 : 0)));
    p->setFont(o.font);
    p->setPen(o.palette.color(QPalette::Text));
    p->drawText(r, Qt::AlignLeft | Qt::AlignVCenter, visivel);
    if (!etiqueta.isEmpty()) {
      // Placed after the text as actually drawn, so the tag follows a short name closely and still
      // fits after a shortened one. The 6 px gap is the one reserved above.
      const QRect caixa(r.left() + fm.horizontalAdvance(visivel) + 6, r.center().y() - 10, larguraEtiqueta, 20);
      p->setRenderHint(QPainter::Antialiasing);
      p->setPen(Qt::NoPen);
      p->setBrush(tipo == QLatin1String("K") ? QColor(0xFA, 0x8C, 0x16) : QColor(0x16, 0x77, 0xFF));
      p->drawRoundedRect(caixa, 4, 4);
      p->setFont(fe);
      p->setPen(Qt::white);
      p->drawText(caixa, Qt::AlignCenter, etiqueta);
    }
    // The view uses the same painter for its other cells, so the pen, brush, font and antialiasing
    // set here must not leak into them.
    p->restore();
  }
};
}  // namespace

TFrmProdutoSelecionar::TFrmProdutoSelecionar(QWidget* anchor, ContextoVenda& ctx, TVenda& venda, TConfigSeletorProduto config)
    : TSobreposicaoVenda(anchor, 940), ctx_(ctx), venda_(venda), config_(std::move(config)) {
  setObjectName(QStringLiteral("FrmProdutoSelecionar"));
  // The list's card fills the backdrop but for 20 px on every side.
  if (auto* fora = layout()) {
    fora->setContentsMargins(20, 20, 20, 20);
    // A layout item with an alignment keeps to its size hint; an empty alignment lets the card
    // stretch over all the space inside the margins.
    fora->setAlignment(Qt::Alignment());
    fora->setAlignment(Cartao(), Qt::Alignment());
  }
  Cartao()->setMinimumWidth(0);
  Cartao()->setMaximumWidth(QWIDGETSIZE_MAX);
  auto* cab = new QHBoxLayout;
  auto* t = new QLabel(QStringLiteral("Produtos"), Cartao());
  t->setObjectName(QStringLiteral("tituloSobreposicao"));
  cab->addWidget(t, 1);
  auto* cancelar = BotaoVenda(ComAtalho(QStringLiteral("Cancelar"), core::Empresa().AtalhosGerais().AtalhoVoltar),
                              QStringLiteral("btnCancelar"), Cartao());
  cab->addWidget(cancelar);
  Corpo()->addLayout(cab);
  auto* busca = new QHBoxLayout;
  edtBuscar = CampoTexto(Cartao(), "edtBuscar");
  edtBuscar->setPlaceholderText(QStringLiteral("Buscar pelo nome ou código"));
  auto* btnBuscar = BotaoVenda(QStringLiteral("Buscar"), QStringLiteral("btnPrimario"), Cartao());
  // The style sheet on the next line selects by this object name, so the two must change together.
  btnBuscar->setObjectName(QStringLiteral("btnBuscar"));
  btnBuscar->setStyleSheet(QStringLiteral("QPushButton#btnBuscar{background:#00ACFA;color:white;border:none;}"));
  busca->addWidget(edtBuscar, 1);
  rcApagar = BotaoApagarBusca(Cartao(), edtBuscar, [this] { ReiniciarBusca(); });
  busca->addWidget(rcApagar);
  busca->addWidget(btnBuscar);
  Corpo()->addLayout(busca);
  auto* dica = new QLabel(QStringLiteral("Clique uma vez no produto ou selecione pelas setas do teclado e pressione a tecla "
                                         "\"Enter\" para adicionar"),
                          Cartao());
  dica->setObjectName(QStringLiteral("textoSecundario"));
  dica->setWordWrap(true);
  Corpo()->addWidget(dica);
  lbProdutos = ListaCartoes(Cartao(), {QStringLiteral("Foto"), QStringLiteral("Nome"), QStringLiteral("UN"), QStringLiteral("Cód. Interno"),
                                       QStringLiteral("SKU"), QStringLiteral("Cód. Barras"), QStringLiteral("Estoque"),
                                       QStringLiteral("Preço Venda")}, kColunaNome);
  lbProdutos->horizontalHeader()->setSectionResizeMode(kColunaFoto, QHeaderView::Fixed);
  lbProdutos->setColumnWidth(kColunaFoto, 48);
  // A view does not take ownership of its delegate; the list is passed as parent so that it frees
  // it.
  lbProdutos->setItemDelegateForColumn(kColunaNome, new TDelegadoNomeProduto(lbProdutos));
  lbProdutos->setMinimumHeight(360);
  Corpo()->addWidget(lbProdutos);
  // The empty list: a product icon beside "Ops," / "nenhuma produto foi encontrada.", centred over the list.
  auto* sobreLista = new QGridLayout(lbProdutos->viewport());
  auto* painelVazio = new QWidget(lbProdutos->viewport());
  // The panel lies over the list's viewport, so without this it would swallow clicks meant for the
  // rows beneath it.
  painelVazio->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* vazio = new QHBoxLayout(painelVazio);
  imgNenhumRegistro = new QLabel(painelVazio);
  imgNenhumRegistro->setPixmap(kv::shell::IconePixmap(QStringLiteral("menu-produtos"), 48, QColor(0xC0, 0xC4, 0xCC)));
  // Both labels stay hidden until Listar has run and knows whether there are rows; otherwise the
  // notice would show before the first search.
  imgNenhumRegistro->hide();
  rcNenhumRegistro = new QLabel(QStringLiteral("Ops,\nnenhuma produto foi encontrada."), painelVazio);
  rcNenhumRegistro->hide();
  vazio->addWidget(imgNenhumRegistro);
  vazio->addWidget(rcNenhumRegistro);
  sobreLista->addWidget(painelVazio, 0, 0, Qt::AlignCenter);

  tmBuscar = new QTimer(this);
  // Single shot, so several restarts within 200 ms end in one search.
  tmBuscar->setSingleShot(true);
  tmBuscar->setInterval(200);
  connect(tmBuscar, &QTimer::timeout, this, core::ComTag("tmBuscarTimer", kUnidadeFrmProdutoSelecionar, [this] {
            core::ExecutarComTag("ListarProdutos", kUnidadeFrmProdutoSelecionar, [this] { Listar(true); });
          }));
  // Enter and the search button: the search restarts and the list takes the keyboard.
  auto buscar = [this] {
    // This only arms the timer, so the row selected next belongs to the list still on screen.
    // Listar selects the first row again when the new rows arrive.
    ReiniciarBusca();
    if (lbProdutos->rowCount() > 0) lbProdutos->selectRow(0);
    lbProdutos->setFocus();
  };
  connect(edtBuscar, &QLineEdit::returnPressed, this, buscar);
  connect(btnBuscar, &QPushButton::clicked, this, buscar);
  connect(cancelar, &QPushButton::clicked, this, [this, cancelar] {
    // Held for 100 ms against a double tap.
    if (kv::shell::ComponentClick(cancelar, 100)) Cancelar();
  });
  connect(lbProdutos, &QTableWidget::cellClicked, this,
          core::ComTag("AdicionarProdutoTap", kUnidadeFrmProdutoSelecionar, [this](int r, int c) {
            // A row's photo answers the tap itself: only the rest of the row chooses it.
            if (c == kColunaFoto && r >= 0 && r < static_cast<int>(linhas_.size()) &&
                !linhas_[static_cast<size_t>(r)].Foto.trimmed().isEmpty())
              return;
            // A card takes no second tap for 50 ms.
            if (toqueCartao_.isValid() && toqueCartao_.elapsed() < 50) return;
            // Until the first tap the clock is not valid, which is why the check above tests
            // isValid before elapsed.
            toqueCartao_.start();
            Escolher(r);
          }));
  // Reaching the bottom asks for the next page, which is added under the rows already shown.
  connect(lbProdutos->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
    if (v == lbProdutos->verticalScrollBar()->maximum())
      core::ExecutarComTag("ListarProdutos", kUnidadeFrmProdutoSelecionar, [this] { Listar(false); });
  });
  AoCancelar = [this] { Cancelar(); };
  // The filter sees the list's keys before the table handles them, which is what lets Enter choose
  // and Escape return to the search box.
  lbProdutos->installEventFilter(this);
}

// Each call puts the search off to 200 ms after the latest one.
void TFrmProdutoSelecionar::ReiniciarBusca() {
  tmBuscar->stop();
  tmBuscar->start();
}

void TFrmProdutoSelecionar::SelecionarProduto(const QString& acao, const QString& busca, double qtde, double valorTotal,
                                              const QString& pacoteBarraIdpk) {
  core::ExecutarComTag("SelecionarProduto", kUnidadeFrmProdutoSelecionar,
                       [&] { Abrir(acao, busca, qtde, valorTotal, pacoteBarraIdpk); });
}

// Resets what a former opening left, so one picker can be opened again. `FProdutoIdpk` is not
// touched here: a choice sets it and a cancel clears it before the close.
void TFrmProdutoSelecionar::Abrir(const QString& acao, const QString& busca, double qtde, double valorTotal,
                                  const QString& pacoteBarraIdpk) {
  fechado_ = false;
  FAcao = acao;
  FProdutoPacoteBarraIdpk = pacoteBarraIdpk;
  FQtdeProduto = qtde;
  FValorTotal = valorTotal;
  FUsaBalanca = false;
  // Read from the sale at each opening, because its price table may have changed since `config_`
  // was handed to the constructor.
  config_.TabelaPrecoIdpk = venda_.TabelaPrecoIdpk;
  edtBuscar->setText(busca.trimmed());
  Mostrar();
  // The first search runs directly, without the timer's 200 ms.
  core::ExecutarComTag("ListarProdutos", kUnidadeFrmProdutoSelecionar, [this] { Listar(true); });
  lbProdutos->setFocus();
}

// True replaces the list from the first row, false adds the next page. A search still waiting on
// the timer is dropped, since this call already reads the current text.
void TFrmProdutoSelecionar::Listar(bool doInicio) {
  tmBuscar->stop();
  if (doInicio) {
    // The table and `linhas_` are emptied together; if one kept rows, a tap would pick the wrong
    // product.
    lbProdutos->setRowCount(0);
    linhas_.clear();
  } else if (paginaVazia_) {
    return;  // the last page came empty
  }
  // A failing search lists nothing for this page; its cause goes to the log.
  std::vector<TLinhaSeletorProduto> pagina;
  core::ExecutarComTag("BuscarProdutos", kUnidadeFrmProdutoSelecionar, [&] {
    pagina = BuscarProdutosSeletor(*ctx_.Leitura, config_, edtBuscar->text(), static_cast<int>(linhas_.size()), kPagina);
  });
  for (auto& l : pagina) {
    // Taken before the append, so it is the index the new row will have.
    const int r = lbProdutos->rowCount();
    // The empty first text fills the photo column. With the five after it, then stock and price,
    // the row covers the eight headings.
    AcrescentarLinhaSeletor(lbProdutos, {QString(), l.Nome, l.Unidade, l.CodigoInterno, l.Sku, l.CodigoBarra}, l);
    lbProdutos->item(r, kColunaNome)->setData(kPapelTipo, l.Tipo);
    lbProdutos->item(r, kColunaNome)->setData(kPapelFavorito, l.Favorito);
    MostrarFoto(r, l);
    // Moved last, after the cells and the photo have read from `l`.
    linhas_.push_back(std::move(l));
  }
  // Moving the rows out does not change the vector's size, so this still tells whether the page
  // had any. A short page of 12 does not end the paging; the next request, from offset 12, comes
  // back empty and does.
  paginaVazia_ = pagina.empty();
  rcNenhumRegistro->setVisible(linhas_.empty());
  imgNenhumRegistro->setVisible(linhas_.empty());
  if (doInicio) {
    if (!linhas_.empty()) {
      // With the first row selected, Enter can choose at once. In the other branch the search text
      // is selected instead, so typing replaces it.
      lbProdutos->selectRow(0);
    } else {
      edtBuscar->selectAll();
      edtBuscar->setFocus();
    }
  }
}

// Shows a grey product icon at once and swaps in the photo when the loader delivers it, so the row
// does not wait for the picture.
void TFrmProdutoSelecionar::MostrarFoto(int linha, const TLinhaSeletorProduto& l) {
  auto* img = new QLabel(lbProdutos);
  img->setObjectName(QStringLiteral("imgProduto"));
  img->setAlignment(Qt::AlignCenter);
  img->setPixmap(kv::shell::IconePixmap(QStringLiteral("menu-produtos"), 32, QColor(0xC0, 0xC4, 0xCC), devicePixelRatioF()));
  // Without a photo the picture lets the tap through to its row.
  img->setAttribute(Qt::WA_TransparentForMouseEvents, l.Foto.trimmed().isEmpty());
  lbProdutos->setCellWidget(linha, kColunaFoto, img);
  if (l.Foto.trimmed().isEmpty()) return;
  img->setProperty("Tag", l.ProdutoIdpk);
  // The table owns the label and deletes it with its row, which a new search may do before the
  // photo arrives. The guarded pointer is then null and the picture is dropped.
  QPointer<QLabel> alvo(img);
  core::LoadProductPicturures(l.Foto.toStdString(), [alvo](const std::string& arquivo) {
    QPixmap pm(QString::fromStdString(arquivo));
    // The result tells the loader whether the file could be read as a picture, not whether a label
    // was still there to show it.
    if (pm.isNull()) return false;
    if (alvo) alvo->setPixmap(pm.scaled(QSize(40, 40), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    return true;
  });
}

// Checks run in the order quantity, stock, minimum price, and the quantity and product fields are
// written only after all three pass. A refusal therefore leaves the picker open, and the next
// choice starts again from the quantity given at opening.
void TFrmProdutoSelecionar::Escolher(int linha, int atrasoFechar, const char* tag) {
  if (fechado_ || linha < 0 || linha >= static_cast<int>(linhas_.size())) return;
  // A copy, so the row stays valid even if `linhas_` is refilled while the calls below run.
  const TLinhaSeletorProduto l = linhas_[static_cast<size_t>(linha)];
  if (l.ProdutoIdpk.isEmpty()) return;
  // A price query needs only the product id: stock, quantity and minimum price are not looked at.
  if (FAcao == QLatin1String("consulta_preco")) {
    FProdutoIdpk = l.ProdutoIdpk;
    Fechar(atrasoFechar);
    return;
  }
  FAcao = QStringLiteral("produto_insercao");
  const std::optional<double> qtde = QuantidadeEscolhida(ctx_, l, FQtdeProduto, FValorTotal, tag, kUnidadeFrmProdutoSelecionar);
  if (!qtde) return;
  // Stock is checked in units: 2 of a row whose multiplier is 12 ask for 24. The quantity handed
  // back stays 2, beside the row's package id.
  if (!venda_.VerificaEstoqueDisponivel(l.ProdutoIdpk, *qtde * l.Multiplicador, 0, true)) return;
  if (!PrecoMinimoAtendido(ctx_, l)) return;
  FQtdeProduto = *qtde;
  FProdutoIdpk = l.ProdutoIdpk;
  FProdutoPacoteBarraIdpk = l.PacoteIdpk;
  FUsaBalanca = l.UsaBalanca;
  Fechar(atrasoFechar);
}

void TFrmProdutoSelecionar::Cancelar() {
  if (fechado_) return;
  // The empty id is how the caller tells a cancel from a choice.
  FProdutoIdpk.clear();
  Fechar();
}

void TFrmProdutoSelecionar::Fechar(int atraso) {
  fechado_ = true;  // a double tap or a second Enter answers nothing more
  // The picker stays as it is: its caller frees it in the callback.
  QTimer::singleShot(atraso, this, [this] {
    if (OnClose) OnClose();
  });
}

bool TFrmProdutoSelecionar::eventFilter(QObject* o, QEvent* e) {
  if (o == lbProdutos && e->type() == QEvent::KeyPress) {
    const int k = static_cast<QKeyEvent*>(e)->key();
    if (k == Qt::Key_Return || k == Qt::Key_Enter) {
      core::ExecutarComTag("LbProdutosKeyDown", kUnidadeFrmProdutoSelecionar, [this] { Escolher(lbProdutos->currentRow(), 50, "LbProdutosKeyDown"); });
      // Consumed, so the table does not handle the same Enter as well.
      return true;
    }
    // In the list, Escape goes back to the search text instead of cancelling; being consumed here,
    // it goes no further.
    if (k == Qt::Key_Escape) {
      edtBuscar->selectAll();
      edtBuscar->setFocus();
      return true;
    }
  }
  if (o == lbProdutos && e->type() == QEvent::KeyRelease) {
    // The arrows move the highlight with the list's own selection; nothing more to follow up.
    core::ExecutarComTag("lbProdutosKeyUp", kUnidadeFrmProdutoSelecionar, [this] {
      // An empty list has current row -1 and no item to scroll to.
      if (lbProdutos->currentRow() >= 0) lbProdutos->scrollToItem(lbProdutos->item(lbProdutos->currentRow(), kColunaNome));
    });
  }
  return TSobreposicaoVenda::eventFilter(o, e);
}

void AcrescentarLinhaSeletor(QTableWidget* lista, const QStringList& textos, const TLinhaSeletorProduto& l) {
  const int r = lista->rowCount();
  lista->insertRow(r);
  // Runs on past the texts: six of them take columns 0 to 5, the stock 6 and the price 7. The list
  // therefore needs two more columns than `textos` has entries.
  int c = 0;
  for (const QString& t : textos) lista->setItem(r, c++, new QTableWidgetItem(t));
  auto* estoque = new QTableWidgetItem(QString::fromStdString(core::FormatFloat("###,###,###,##0.00", l.Estoque)));
  estoque->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  lista->setItem(r, c++, estoque);
  auto* preco = new QTableWidgetItem(Dinheiro(l.Preco));
  preco->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  QFont f = preco->font();
  f.setBold(true);
  preco->setFont(f);
  lista->setItem(r, c, preco);
}

std::optional<double> QuantidadeEscolhida(ContextoVenda& ctx, const TLinhaSeletorProduto& l, double qtde, double valorTotal,
                                          const char* tag, const char* unidade) {
  if (valorTotal > 0) {
    // A money amount asks how much it buys: a row without a price cannot answer. A row below zero
    // goes on to quantity 1 and the minimum-price check.
    if (l.Preco == 0) {
      // The exception is only built for the log, not thrown; the caller learns of the failure from
      // the empty result.
      ctx.Registrar(std::domain_error("Divisão por zero: quantidade pelo valor de um produto sem preço de venda."), tag,
                    unidade);
      return std::nullopt;
    }
    // An amount of 10.00 at a price of 4.00 gives 2.5. The amount replaces whatever `qtde` came
    // in.
    qtde = core::ArredondarABNT(valorTotal / l.Preco, 6, 0.00001);
  }
  // Also catches a negative price: 10.00 at -4.00 gives -2.5, which becomes 1.
  return qtde <= 0 ? 1 : qtde;
}

bool PrecoMinimoAtendido(ContextoVenda& ctx, const TLinhaSeletorProduto& l) {
  // An equal price passes: with a minimum of 5.00, 5.00 is accepted and 4.99 refused.
  if (l.PrecoMinimo <= l.Preco) return true;
  ctx.Aviso(QStringLiteral("Não é possivel inserir produto com preço menor que o preço mínimo!"), "aviso", 3);
  return false;
}

}  // namespace kv::sale
