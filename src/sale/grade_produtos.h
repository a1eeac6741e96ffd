// The touch grid of the sale screen, without the widgets: the category keys, the page query of
// product tiles (products and, when the shop sells packages as tiles, their packages) with the
// sale's price table, and the price each tile shows.
//
// Invariants:
// - Pages are ordered by description, then product id, then package (the product's own tile
//   first), so consecutive pages neither repeat nor skip a tile. A product or package shows one tile
//   even when its rows repeat (a second principal photo, a second price exception).
// - Only sellable products (pro_inativo = 1) of the open company are listed, and products priced 0
//   only when the company shows them.
// - The tile price only shows; the item a tap inserts is priced by the insertion path.
#pragma once

#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "sale/contexto_venda.h"

namespace kv::sale {

inline const QString kCategoriaTodos = QStringLiteral("1");
inline const QString kCategoriaFavoritos = QStringLiteral("2");

struct TTileProduto {
  QString ProdutoIdpk;
  QString NomeProduto;
  QString ProdutoPacoteBarraIdpk;  // empty for the product's own tile
  QString FotoPath;
  double PrecoVenda = 0;
  double QtdeProduto = 1;
  bool UsaBalanca = false;  // weighed, and not a package
};

struct TConsultaTiles {
  QString Categoria;          // "1" all, "2" favourites, else a category id, empty for all
  QString TabelaPrecoIdpk;    // the sale's price table, empty for none
  QString EmpresaIdpk;        // the open company
  QString SincronizarPacotes; // setting "sincronizar_produto_pacote_barra": "0" shows packages as tiles
  bool ExibirPrecoZero = false;

  bool operator==(const TConsultaTiles&) const = default;
};

// The price a tile shows (all values as stored, nothing rounded). `tpeTipoPreco` and `pcbTipoPreco`
// are empty when the row has none.
struct TPrecoTile {
  double ProPrecoVenda = 0;
  bool Pacote = false;
  std::optional<int> PcbTipoPreco;
  double PcbValor = 0, PcbMultiplicador = 1;
  bool ComTabela = false;
  std::optional<int> TpeTipoPreco;
  double TpePreco = 0;
  int TapTipoVariacao = 0;
  double TapPercentual = 0;
};
double PrecoTile(const TPrecoTile& p);

// One page of tiles: `primeiro` tiles after the first `pular`. A failure is logged under
// "BuscarProdutosCardsCategorias" and gives an empty page. A page costs the rows up to its end, not
// the catalogue: the products are read in their index's order. `planos`, when given, receives the
// plans of the statements (tests).
std::vector<TTileProduto> BuscarProdutosCardsCategorias(ContextoVenda& ctx, int pular, int primeiro,
                                                        const TConsultaTiles& consulta,
                                                        std::vector<std::string>* planos = nullptr);

// The tile price as shown: "R$1.234,56" (no space after the sign).
QString TextoPrecoTile(double valor);

}  // namespace kv::sale
