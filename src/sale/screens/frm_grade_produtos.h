// The touch grid beside the sale's item list: a row of category cards ("Todos", "Favoritos") with a
// "Banner" button, and under it either pages of product tiles or the company's banner picture. A
// tap on a tile hands the tile to the sale screen, which inserts it through its insertion path.
//
// Invariants:
// - Exactly one view is shown: the tiles of the selected category, or the banner (then no category
//   is selected and the tiles are cleared).
// - Tiles are listed 50 at a time; the next page is asked for when the last tile of a full page is
//   first painted, so a short (or empty) page ends the listing.
// - The tiles take their look from the list that holds them (one style sheet for all of them).
// - Pictures load through the picture cache, downloads off the main thread; a tile without one keeps
//   the neutral placeholder.
#pragma once

#include <QPixmap>

#include <QFrame>
#include <functional>
#include <optional>
#include <vector>

#include "sale/grade_produtos.h"

class QLabel;
class QListWidget;
class QScrollArea;
class QHBoxLayout;
class QPushButton;

namespace kv::sale {

class TFrmCardCategorias : public QFrame {
  Q_OBJECT
 public:
  TFrmCardCategorias(const QString& chave, const QString& texto, QWidget* parent);
  QString ProdutoCategoriaIdpk;
  QLabel* TxtCategoria;
  void Selecionar(bool selecionado);
  bool Selecionado() const { return selecionado_; }
  std::function<void()> AoTocar;

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  bool selecionado_ = false;
};

class TFrmCardProdutoCategoria : public QFrame {
  Q_OBJECT
 public:
  TFrmCardProdutoCategoria(const TTileProduto& tile, QWidget* parent);
  TTileProduto Tile;
  QLabel* imgProduto;
  QLabel* TxtNomeProduto;
  QLabel* TxtPrecoVenda;
  std::function<void()> AoTocar;
  std::function<void()> AoPintarPrimeiraVez;

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
};

class TFrmGradeProdutos : public QWidget {
  Q_OBJECT
 public:
  // `consulta` gives the current query (company, the sale's price table, settings) each time a page
  // is listed; `aoTocarTile` inserts a tapped tile; `bannerAberto` reads the open company's flag of the
  // banner view and `definirBanner` changes it there (in memory), so the view outlives the screen.
  TFrmGradeProdutos(ContextoVenda& ctx, std::function<TConsultaTiles()> consulta,
                    std::function<void(const TTileProduto&)> aoTocarTile, std::function<bool()> bannerAberto,
                    std::function<void(bool)> definirBanner, QWidget* parent = nullptr);

  void ExibirCategorias();
  void CategoriaTap(TFrmCardCategorias* card);
  void ListarCardProdutos();
  void CarregarBanner(const QString& url);
  void ExibirBanner();
  void LimparTiles();

  const std::vector<TFrmCardProdutoCategoria*>& Tiles() const { return tiles_; }
  const std::vector<TFrmCardCategorias*>& Categorias() const { return categorias_; }
  TFrmCardCategorias* CategoriaSelecionada() const { return selecionada_; }
  int PaginasPedidas() const { return paginas_; }

  QListWidget* lbCardsProdutos;
  QLabel* imgBannerEmpresa;
  QPushButton* rcBtnBanner;

 protected:
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  // Lays the tiles out in as many columns as the list's width holds.
  void AjustarTiles();
  // Brings the selected category tab into view in the sideways-scrolling strip.
  void AjustarCategorias();
  void EscalarBanner();

  ContextoVenda& ctx_;
  QPixmap banner_;
  std::function<TConsultaTiles()> consulta_;
  std::function<void(const TTileProduto&)> aoTocarTile_;
  bool BannerAberto() const { return bannerAberto_ && bannerAberto_(); }
  void DefinirBanner(bool aberto) {
    if (definirBanner_) definirBanner_(aberto);
  }
  std::function<bool()> bannerAberto_;
  std::function<void(bool)> definirBanner_;
  QHBoxLayout* hsCategorias_;
  QScrollArea* faixaCategorias_;
  std::vector<TFrmCardCategorias*> categorias_;
  std::vector<TFrmCardProdutoCategoria*> tiles_;
  TFrmCardCategorias* selecionada_ = nullptr;
  int paginas_ = 0;
};

}  // namespace kv::sale
