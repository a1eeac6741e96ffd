// What the add-on screen shows of one product: the product block, the item being edited (its
// quantity and comment), and the product's active add-on groups with their active add-ons, each
// with the row stored for the item when there is one; plus the texts the cards show.
//
// Invariants:
// - Groups come oldest first and only when they have an active add-on for the product; each
//   group's add-ons follow the group's ordering (1 insertion, 2 name, 3 price up, else price down).
// - A stored add-on carries its stored price and quantity; the catalogue price is kept beside them.
// - Reads never write; every value reaches SQL as a bound parameter.
#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "sale/contexto_venda.h"
#include "sale/venda_adicional_controller.h"

namespace kv::sale {

struct TProdutoAdicionalTela {
  QString Idpk, Descricao, CodigoInterno, Sigla, Composicao, FotoPath;
  double PrecoVenda = 0;  // pro_preco_venda when above 0, else 0
};

struct TItemAdicionalTela {
  double Quantidade = 1;  // 1 when the stored one is negative
  QString Detalhes;
};

enum class TSeletorAdicional { Quantidade, Multipla, Unica, Nenhum };

struct TAdicionalTela {
  QString PaiIdpk, GrupoIdpk, Nome, Detalhes, Imagem;
  double ValorCatalogo = 0;
  bool AceitaMultiplos = true;
  // The row stored for the item (active), when there is one.
  QString ItaIdpk;
  double ItaQuantidade = 0, ItaValorUnitario = 0;
  bool Armazenado() const { return !ItaIdpk.isEmpty(); }
  double ValorExibido() const { return Armazenado() ? ItaValorUnitario : ValorCatalogo; }
};

struct TGrupoAdicionalTela {
  TGrupoAdicionalInfo Info;
  QString Detalhes;
  QString ObrigatorioTexto;  // pra_obrigatorio as stored (the badge shows only for exactly "S")
  std::vector<TAdicionalTela> Adicionais;
};

std::optional<TProdutoAdicionalTela> CarregarProdutoAdicional(ContextoVenda& ctx, const QString& produtoIdpk);
std::optional<TItemAdicionalTela> CarregarItemAdicional(ContextoVenda& ctx, const QString& vendaIdpk,
                                                        const QString& itemIdpk);
// The groups and add-ons of the product; `itemIdpk` joins the rows stored for that item (empty: the
// rows not yet tied to an item).
std::vector<TGrupoAdicionalTela> ListarGruposAdicionais(ContextoVenda& ctx, const QString& produtoIdpk,
                                                       const QString& itemIdpk);

TSeletorAdicional SeletorDe(int tipoSelecao, bool aceitaMultiplos);
// "Grátis" for 0 or less, else "R$ 1.234,56".
QString TextoPrecoAdicional(double valor);
// A quantity as the cards show it: "2", "1,5".
QString TextoQuantidade(double valor);

}  // namespace kv::sale
