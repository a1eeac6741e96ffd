// The product list ("ROUTE/PRODUTO", "Produtos"): the open company's products 30 a page, found by
// code or words, narrowed by the "Filtros" panel (ordering, status, favourites, category with its
// subcategories, tax type, product type), with the counts per type that also filter by type; a
// tap on a product's photo opens its photos in the image viewer; "Etiquetas" starts the label
// program (or offers it), as the side menu's entry does.
//
// Invariants: the panel's values are the filter (chips, list and counts are built from them); the
// counts leave out the product type, the search and the zero-price rule.
#pragma once

#include <QFrame>
#include <array>
#include <optional>
#include <functional>

#include "backoffice/produtos.h"
#include "backoffice/screens/frm_lista_base.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace kv::backoffice {

class TFrmFiltroProduto : public TFrmFiltroValores {
  Q_OBJECT
 public:
  TFrmFiltroProduto(QWidget* owner, sale::ContextoVenda& ctx);
  TFiltroProdutoValores Filtro() const { return TFiltroProdutoValores::DeJson(Valores()); }
  void CarregarCategorias();
  void DefinirTipo(int tipo);
  void LoadFilterFilePath() override;
  void Open(const QByteArray& paramsJson = QByteArray()) override;

  QComboBox *cbbOrdenacao, *cbbStatus, *cbbFavoritos, *cbbCategoria, *cbbTipoTrib, *cbbTipo;
  // The combos' remove icons (the category's is SkSvg1).
  QPushButton *svgRemOrdenacao, *svgRemStatus, *svgRemFavoritos, *SkSvg1, *svgRemTipoTrib, *svgRemTipo;
  // Each combo's change shows or hides its remove icon; each icon's tap sets its combo to 0.
  void cbbOrdenacaoChange();
  void cbbStatusChange();
  void cbbFavoritosChange();
  void cbbCategoriaChange();
  void cbbTipoTribChange();
  void cbbTipoChange();
  void svgRemOrdenacaoTap();
  void svgRemStatusTap();
  void svgRemFavoritosTap();
  void SkSvg1Tap();
  void svgRemTipoTribTap();
  void svgRemTipoTap();
  // The "tipo" of the opening parameters (the product list opens the panel without any).
  QString Tipo;

 protected:
  JsonValores LerControles() const override;
  void Mostrar(const JsonValores& v) override;
  JsonValores Padrao() const override;
  std::string WhereSalvo(const JsonValores& v) const override;
  std::string OrderBySalvo(const JsonValores& v) const override;
  JsonValores Salvaveis(const JsonValores& v) const override;

 private:
  sale::ContextoVenda& ctx_;
};

class TFrmCardProduto : public QFrame {
  Q_OBJECT
 public:
  TFrmCardProduto(const TDadosProdutos& d, QWidget* parent);
  TDadosProdutos Dados;
  QPushButton* imgProduto;
  QLabel *txtNomeProduto, *txtTipoProduto, *lyFavorito, *txtPreco, *txtEstoque;
  QLabel *txtCodigoInterno, *txtCodigoBarra, *txtUnidade, *txtSku;
  QFrame* rcTipoProduto;
};

struct TAmbienteProdutos {
  sale::ContextoVenda* Contexto = nullptr;
  std::function<bool()> ExibirProdutosPrecoZero;
  std::function<bool()> BuscaPorPalavrasChave;
};

class TFrmProduto : public TFrmListaBase {
  Q_OBJECT
 public:
  TFrmProduto(TAmbienteProdutos amb, QWidget* parent = nullptr);
  void FrameExit() override;
  // The hardware back key, with the on-screen keyboard hidden, is consumed and closes an open filter
  // panel (the panel takes it first when no field has the focus).
  bool HasKeyUp() const override { return true; }
  void FrameKeyUp(int& key, int modifiers) override;
  void SelecionarTipoProduto(const QString& chave);
  // A tap on the total of a type (in the order Simples, Kits, Fabricado, Com adicional, Todos).
  void rcTotalizadorClick(int indice);
  void rcTotalizadorSimplesClick() { rcTotalizadorClick(0); }
  void rcTotalizadorKitsClick() { rcTotalizadorClick(1); }
  void rcTotalizadorFabricadoClick() { rcTotalizadorClick(2); }
  void rcTotalizadorComAdicionalClick() { rcTotalizadorClick(3); }
  void rcTotalizadorTodosClick() { rcTotalizadorClick(4); }
  void btnBuscarClick() { btnBuscarTap(); }
  void AbrirFotosProduto(TFrmCardProduto* card);
  std::vector<TFrmCardProduto*> Cards() const;
  // The last card while a further page may follow (its first painting asks for it), else none.
  TFrmCardProduto* FUltimoCardProduto() const;
  // "Simples 3", "Kits 1", ... in the order of the boxes.
  QStringList Totais() const;
  QString TotalDestacado() const { return FDestacado; }
  TFrmFiltroProduto* Filtro() const { return static_cast<TFrmFiltroProduto*>(FiltroPainel()); }
  // "Etiquetas": the companion label-printing program, or the offer to download it.
  void btnEtiquetasTap();
  QPushButton* btnEtiquetas;

 protected:
  int ListarPagina(int pular, int quantidade) override;
  // The page (from the first row: with the counts per type, in one statement) is read on a worker;
  // the boxes and the cards are filled back on the main thread.
  std::function<TFilling()> LeituraEmSegundoPlano(int pular, int quantidade) override;
  TFrmFiltroValores* CriarFiltro() override;
  std::vector<TChipFiltro> ChipsRemoviveis() const override;
  void AoEntrar() override;
  void AoAplicarFiltro() override;

 private:
  TConsultaProdutos Consulta() const;
  void DestacarTotalizador(const QString& chave);
  TAmbienteProdutos amb_;
  QString FDestacado;
  std::array<QPushButton*, 5> FBoxes{};
};

}  // namespace kv::backoffice
