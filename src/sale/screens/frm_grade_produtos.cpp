#include "sale/screens/frm_grade_produtos.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "core/tag_manipulador.h"
#include "core/imagens.h"
#include "shell/screens/icons.h"
#include "shell/screens/util_telas.h"

namespace kv::sale {

namespace {

// The grid is a part of the sale screen and logs under its name.
const char* kUnidadeTela = "frame.venda.pdv";
const char* kBorda = "#E5E7EB";
const char* kDestaque = "#00ACFA";
constexpr int kTilesPagina = 50;

QString EstiloCard(int espessura, const char* cor) {
  return QStringLiteral("QFrame#card { background: white; border: %1px solid %2; border-radius: 5px; }"
                        "QFrame#card:hover { background: #F0F2F5; }")
      .arg(espessura)
      .arg(QString::fromLatin1(cor));
}

// The product tiles' look, set once on the list that holds them: a sheet of each tile's own would be
// read and applied again for each of the fifty tiles of a page.
QString EstiloTiles() {
  return EstiloCard(1, kBorda) + QStringLiteral("QFrame#card QLabel { border: none; background: transparent; }"
                                                "QLabel#txtNomeTile { font-size: 13px; }"
                                                "QLabel#txtPrecoTile { font-size: 15px; color: #6B7280; }");
}

// The picture a tile shows until (or instead of) its product's photo: drawn once, shared by all.
const QPixmap& FotoPadraoTile() {
  static const QPixmap foto = kv::shell::IconePixmap(QStringLiteral("menu-produtos"), 48, QColor(0xC0, 0xC4, 0xCC));
  return foto;
}

}  // namespace

TFrmCardCategorias::TFrmCardCategorias(const QString& chave, const QString& texto, QWidget* parent)
    : QFrame(parent), ProdutoCategoriaIdpk(chave) {
  setObjectName(QStringLiteral("card"));
  setFixedSize(150, 60);
  setCursor(Qt::PointingHandCursor);
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(3, 3, 3, 3);
  TxtCategoria = new QLabel(texto, this);
  TxtCategoria->setAlignment(Qt::AlignCenter);
  TxtCategoria->setStyleSheet(QStringLiteral("font-size: 14px; border: none; background: transparent;"));
  l->addWidget(TxtCategoria);
  Selecionar(false);
}

void TFrmCardCategorias::Selecionar(bool selecionado) {
  selecionado_ = selecionado;
  setStyleSheet(selecionado ? EstiloCard(3, kDestaque) : EstiloCard(1, kBorda));
}

void TFrmCardCategorias::mouseReleaseEvent(QMouseEvent* e) {
  QFrame::mouseReleaseEvent(e);
  if (rect().contains(e->position().toPoint()) && AoTocar) AoTocar();
}

TFrmCardProdutoCategoria::TFrmCardProdutoCategoria(const TTileProduto& tile, QWidget* parent)
    : QFrame(parent), Tile(tile) {
  setObjectName(QStringLiteral("tile"));
  setCursor(Qt::PointingHandCursor);
  // The tile sits 3 in from its list item's left and top; its bordered body keeps 1 around its content.
  auto* margem = new QVBoxLayout(this);
  margem->setContentsMargins(3, 3, 0, 0);
  auto* corpo = new QFrame(this);
  corpo->setObjectName(QStringLiteral("card"));
  margem->addWidget(corpo);
  auto* l = new QVBoxLayout(corpo);
  l->setContentsMargins(1, 1, 1, 1);
  l->setSpacing(2);
  imgProduto = new QLabel(corpo);
  imgProduto->setFixedHeight(72);
  imgProduto->setAlignment(Qt::AlignCenter);
  imgProduto->setPixmap(FotoPadraoTile());
  TxtNomeProduto = new QLabel(tile.NomeProduto, corpo);
  TxtNomeProduto->setObjectName(QStringLiteral("txtNomeTile"));
  TxtNomeProduto->setWordWrap(true);
  TxtNomeProduto->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  TxtPrecoVenda = new QLabel(TextoPrecoTile(tile.PrecoVenda), corpo);
  TxtPrecoVenda->setObjectName(QStringLiteral("txtPrecoTile"));
  TxtPrecoVenda->setAlignment(Qt::AlignCenter);
  l->addWidget(imgProduto);
  l->addWidget(TxtNomeProduto, 1);
  l->addWidget(TxtPrecoVenda);
  if (!tile.FotoPath.trimmed().isEmpty()) {
    QPointer<QLabel> img(imgProduto);
    core::LoadProductPicturures(tile.FotoPath.toStdString(), [img](const std::string& arquivo) {
      QPixmap p(QString::fromStdString(arquivo));
      if (p.isNull()) return false;
      if (img) img->setPixmap(p.scaled(72, 72, Qt::KeepAspectRatio, Qt::SmoothTransformation));
      return true;
    });
  }
}

void TFrmCardProdutoCategoria::mouseReleaseEvent(QMouseEvent* e) {
  QFrame::mouseReleaseEvent(e);
  if (rect().contains(e->position().toPoint()) && AoTocar) AoTocar();
}

void TFrmCardProdutoCategoria::paintEvent(QPaintEvent* e) {
  QFrame::paintEvent(e);
  if (AoPintarPrimeiraVez) {
    auto f = std::move(AoPintarPrimeiraVez);
    AoPintarPrimeiraVez = nullptr;
    // Listing the next page from inside a paint would change the list while it paints.
    QTimer::singleShot(0, this, f);
  }
}

// ---------------------------------------------------------------------------------------------

TFrmGradeProdutos::TFrmGradeProdutos(ContextoVenda& ctx, std::function<TConsultaTiles()> consulta,
                                     std::function<void(const TTileProduto&)> aoTocarTile,
                                     std::function<bool()> bannerAberto, std::function<void(bool)> definirBanner,
                                     QWidget* parent)
    : QWidget(parent),
      ctx_(ctx),
      consulta_(std::move(consulta)),
      aoTocarTile_(std::move(aoTocarTile)),
      bannerAberto_(std::move(bannerAberto)),
      definirBanner_(std::move(definirBanner)) {
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  auto* topo = new QHBoxLayout;
  // The category tabs scroll sideways (finger or wheel) in whatever width the pane has.
  auto* faixa = faixaCategorias_ = new QScrollArea(this);
  faixa->setObjectName(QStringLiteral("hsCategorias"));
  faixa->setFrameShape(QFrame::NoFrame);
  faixa->setWidgetResizable(true);
  faixa->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  faixa->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  faixa->setFixedHeight(60);
  faixa->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  auto* abas = new QWidget(faixa);
  hsCategorias_ = new QHBoxLayout(abas);
  hsCategorias_->setContentsMargins(0, 0, 0, 0);
  hsCategorias_->setSpacing(8);
  hsCategorias_->setAlignment(Qt::AlignLeft);
  faixa->setWidget(abas);
  kv::shell::RolagemPorToque(faixa, [] { return 158; });
  topo->addWidget(faixa, 1);
  // "Banner" is the strip's last tab.
  rcBtnBanner = new QPushButton(QStringLiteral("Banner"), abas);
  rcBtnBanner->setFixedSize(100, 60);
  rcBtnBanner->setCursor(Qt::PointingHandCursor);
  hsCategorias_->addWidget(rcBtnBanner);
  col->addLayout(topo);

  lbCardsProdutos = new QListWidget(this);
  lbCardsProdutos->setViewMode(QListView::IconMode);
  lbCardsProdutos->setResizeMode(QListView::Adjust);
  lbCardsProdutos->setMovement(QListView::Static);
  lbCardsProdutos->setSelectionMode(QAbstractItemView::NoSelection);
  lbCardsProdutos->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  lbCardsProdutos->setFrameShape(QFrame::NoFrame);
  lbCardsProdutos->setGridSize(QSize(158, 153));
  lbCardsProdutos->setStyleSheet(QStringLiteral("QListWidget { background: transparent; }") + EstiloTiles());
  col->addWidget(lbCardsProdutos, 1);

  imgBannerEmpresa = new QLabel(this);
  imgBannerEmpresa->setAlignment(Qt::AlignCenter);
  // The banner takes the tiles' place and never their width: its picture is scaled to it.
  imgBannerEmpresa->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  imgBannerEmpresa->hide();
  col->addWidget(imgBannerEmpresa, 1);
  // A finger drags the tiles; a wheel notch moves one row of them. The tiles re-flow whenever
  // the list's width changes (the window, the side menu, a scroll bar).
  kv::shell::RolagemPorToque(lbCardsProdutos, [this] { return lbCardsProdutos->gridSize().height(); });
  lbCardsProdutos->viewport()->installEventFilter(this);

  connect(rcBtnBanner, &QPushButton::clicked, this, [this] {
    if (kv::shell::ComponentClick(rcBtnBanner, 100)) ExibirBanner();
  });
  rcBtnBanner->setStyleSheet(EstiloCard(1, kBorda).replace(QStringLiteral("QFrame#card"), QStringLiteral("QPushButton")));
}

void TFrmGradeProdutos::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  AjustarTiles();
  AjustarCategorias();
  EscalarBanner();
}

void TFrmGradeProdutos::AjustarCategorias() {
  // The tabs keep their own sizes (categories 150 x 60, "Banner" 100 x 60); a strip narrower than
  // them scrolls sideways, and it is brought to the selected tab once it has taken its new width.
  QPointer<TFrmGradeProdutos> self(this);
  QTimer::singleShot(0, this, [self] {
    if (!self || !self->selecionada_) return;
    // The strip's range follows its contents only once its own layout request comes round, which a
    // busy program may not have reached yet: it is brought up to date here first.
    QEvent pedido(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(self->faixaCategorias_, &pedido);
    // A selected tab out of view (or cut by the edge) is brought to the strip's start.
    QScrollBar* barra = self->faixaCategorias_->horizontalScrollBar();
    const int x = self->selecionada_->x(), largura = self->faixaCategorias_->viewport()->width();
    if (x < barra->value() || x + self->selecionada_->width() > barra->value() + largura)
      barra->setValue(std::min(x, barra->maximum()));
  });
}

bool TFrmGradeProdutos::eventFilter(QObject* o, QEvent* e) {
  if (o == lbCardsProdutos->viewport() && e->type() == QEvent::Resize &&
      static_cast<QResizeEvent*>(e)->oldSize().width() != static_cast<QResizeEvent*>(e)->size().width())
    QTimer::singleShot(0, this, [this] { AjustarTiles(); });
  return QWidget::eventFilter(o, e);
}

void TFrmGradeProdutos::AjustarTiles() {
  const auto c = kv::shell::AjustarColunasListBox(lbCardsProdutos, 150, 8);
  if (c.colunas == 0) return;
  for (int i = 0; i < lbCardsProdutos->count(); ++i)
    lbCardsProdutos->item(i)->setSizeHint(QSize(static_cast<int>(c.larguraItem), 150));
}

void TFrmGradeProdutos::EscalarBanner() {
  if (banner_.isNull() || imgBannerEmpresa->width() <= 0) return;
  imgBannerEmpresa->setPixmap(
      banner_.scaled(imgBannerEmpresa->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void TFrmGradeProdutos::ExibirCategorias() {
  try {
    selecionada_ = nullptr;
    for (auto* c : categorias_) delete c;
    categorias_.clear();
    for (const auto& [chave, texto] : {std::pair{kCategoriaTodos, QStringLiteral("Todos")},
                                       std::pair{kCategoriaFavoritos, QStringLiteral("Favoritos")}}) {
      auto* card = new TFrmCardCategorias(chave, texto, this);
      card->AoTocar = core::ComTag("CategoriaTap", kUnidadeTela, [this, card] {
        if (kv::shell::ComponentClick(card, 100)) CategoriaTap(card);
      });
      hsCategorias_->insertWidget(hsCategorias_->indexOf(rcBtnBanner), card);
      categorias_.push_back(card);
      if (texto == QStringLiteral("Favoritos") && !selecionada_) {
        card->Selecionar(true);
        selecionada_ = card;
      }
    }
    AjustarCategorias();
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "ExibirCategorias", kUnidadeTela);
  }
}

void TFrmGradeProdutos::CategoriaTap(TFrmCardCategorias* card) {
  if (!card || card->ProdutoCategoriaIdpk.isEmpty()) return;
  if (selecionada_ && selecionada_ != card) selecionada_->Selecionar(false);
  card->Selecionar(true);
  selecionada_ = card;
  imgBannerEmpresa->hide();
  lbCardsProdutos->show();
  DefinirBanner(false);
  rcBtnBanner->setStyleSheet(EstiloCard(1, kBorda).replace(QStringLiteral("QFrame#card"), QStringLiteral("QPushButton")));
  LimparTiles();
  ListarCardProdutos();
}

void TFrmGradeProdutos::LimparTiles() {
  lbCardsProdutos->clear();
  tiles_.clear();
}

void TFrmGradeProdutos::ListarCardProdutos() {
  if (imgBannerEmpresa->isVisible() || BannerAberto()) return;
  try {
    TConsultaTiles c = consulta_ ? consulta_() : TConsultaTiles{};
    c.Categoria = selecionada_ ? selecionada_->ProdutoCategoriaIdpk : QString();
    const auto colunas = kv::shell::AjustarColunasListBox(lbCardsProdutos, 150, 8);
    const int largura = colunas.colunas > 0 ? static_cast<int>(colunas.larguraItem) : 150;
    ++paginas_;
    const auto pagina = BuscarProdutosCardsCategorias(ctx_, static_cast<int>(tiles_.size()), kTilesPagina, c);
    TFrmCardProdutoCategoria* ultimo = nullptr;
    for (const TTileProduto& t : pagina) {
      auto* item = new QListWidgetItem(lbCardsProdutos);
      item->setFlags(Qt::ItemIsEnabled);
      item->setSizeHint(QSize(largura, 150));
      auto* card = new TFrmCardProdutoCategoria(t, lbCardsProdutos);
      card->AoTocar = [this, card] {
        if (aoTocarTile_ && !card->Tile.ProdutoIdpk.isEmpty() && kv::shell::ComponentClick(card, 100))
          aoTocarTile_(card->Tile);
      };
      lbCardsProdutos->setItemWidget(item, card);
      tiles_.push_back(card);
      ultimo = card;
    }
    // A short page is the list's end: asking for the next one would walk the products again for
    // nothing (the favourites, a handful, would do it as soon as the counter is painted).
    if (ultimo && static_cast<int>(pagina.size()) == kTilesPagina) {
      QPointer<TFrmGradeProdutos> self(this);
      ultimo->AoPintarPrimeiraVez = [self] {
        if (self) self->ListarCardProdutos();
      };
    }
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "ListarCardProdutos", kUnidadeTela);
  }
}

void TFrmGradeProdutos::CarregarBanner(const QString& url) {
  try {
    if (!url.trimmed().isEmpty()) {
      QPointer<TFrmGradeProdutos> self(this);
      core::LoadPicture(url.toStdString(), [self](const std::string& arquivo) {
        QPixmap p(QString::fromStdString(arquivo));
        if (p.isNull()) return false;
        if (self) {
          self->banner_ = p;
          self->EscalarBanner();
        }
        return true;
      });
    }
    if (BannerAberto()) {
      ExibirBanner();
    } else {
      const bool saiuDoBanner = !imgBannerEmpresa->isHidden();
      imgBannerEmpresa->hide();
      lbCardsProdutos->show();
      rcBtnBanner->setStyleSheet(EstiloCard(1, kBorda).replace(QStringLiteral("QFrame#card"), QStringLiteral("QPushButton")));
      // A company whose flag is off, loaded while the banner showed: the tiles are listed now the banner
      // is gone (a listing asked for while it still showed found nothing to do, leaving the grid empty),
      // with no category marked, so all products.
      if (saiuDoBanner) {
        LimparTiles();
        ListarCardProdutos();
      }
    }
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "CarregarBanner", kUnidadeTela);
  }
}

void TFrmGradeProdutos::ExibirBanner() {
  core::ExecutarComTag("ExibirBanner", kUnidadeTela, [this] {
    if (selecionada_) selecionada_->Selecionar(false);
    selecionada_ = nullptr;
    rcBtnBanner->setStyleSheet(
        EstiloCard(2, kDestaque).replace(QStringLiteral("QFrame#card"), QStringLiteral("QPushButton")));
    LimparTiles();
    lbCardsProdutos->hide();
    imgBannerEmpresa->show();
    EscalarBanner();
    DefinirBanner(true);
  });
}

}  // namespace kv::sale
