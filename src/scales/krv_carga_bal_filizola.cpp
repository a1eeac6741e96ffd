// The Filizola writer: products, sectors with keys, nutrition tables and recipes.
#include "scales/krv_carga_bal_geracao.h"

namespace kv::scales::geracao {

// Writes up to four records for each product, in list order, each to its own file. The second
// constructor argument equals the sum of the field widths: 6+1+22+7+3+126+4 gives 169 for the item
// line, so changing a width means changing that total too.
void GerarFilizola(Geracao& g) {
  TKrvCargaBal& carga = g.carga;
  const int total = carga.Produtos.Count();
  for (int i = 0; i < total; ++i) {
    TKrvCargaBalItem& it = carga.Produtos.Items(i);
    // Comes before any field of the product, because a refused value is filed under the product
    // announced last.
    g.Produto(i, it);
    Registro(g, lItens, 169)
        .N(it.Codigo, 6, "Codigo")
        .C(std::string(1, TipoPesoUnidade(g, it, 'P', 'U')))
        .T(it.Descricao, 22)
        .V(it.ValorVenda, 7, 2, "ValorVenda")
        .N(it.Validade, 3, "Validade")
        .Brancos(126)
        .V(it.Tara.Valor, 4, 3, "Tara.Valor")
        .Adicionar();
    // A product with neither a sector name nor a key gets no line here. The position is the list
    // index plus one in four digits, so product number 10000 with a sector or key is refused.
    if (!it.Setor.Descricao.empty() || it.Teclado.Tecla > 0)
      Registro(g, lDepartamentos, 25)
          .T(it.Setor.Descricao, 12)
          .N(it.Codigo, 6, "Codigo")
          .N(i + 1, 4, "Posição")
          .N(it.Teclado.Tecla, 3, "Teclado.Tecla")
          .Adicionar();
    const TKrvCargaBalNutricional& n = it.Nutricional;
    // The description alone decides: a table with values but no description is not written.
    if (!n.Descricao.empty())
      Registro(g, lNutricao, 131)
          .N(it.Codigo, 6, "Codigo")
          .T(n.Descricao, 35)
          .N(n.ValorEnergetico, 5, "Nutricional.ValorEnergetico")
          .C("0000")
          .V(n.Carboidrato, 5, 1, "Nutricional.Carboidrato")
          .C("0000")
          .V(n.Proteina, 5, 1, "Nutricional.Proteina")
          .C("0000")
          .V(n.GorduraTotal, 5, 1, "Nutricional.GorduraTotal")
          .C("0000")
          .V(n.GorduraSaturada, 5, 1, "Nutricional.GorduraSaturada")
          .C("0000")
          .V(n.GorduraTrans, 5, 1, "Nutricional.GorduraTrans")
          .C("0000")
          .V(n.Fibra, 5, 1, "Nutricional.Fibra")
          .C("0000")
          .C("*********")
          .C("*********")
          .V(n.Sodio, 5, 1, "Nutricional.Sodio")
          .C("0000")
          .Adicionar();
    // Called even when no recipe line follows, since it also resets the stored code. With recipe
    // "Sal", code 0 and product 45, it returns 45 and stores it in the item.
    const int32_t codigoInfo = it.CodigoInformacaoExtra(modFilizola);
    if (campos::Caracteres(it.InformacaoExtra.Receita) > 2)
      Registro(g, lReceitas, 865)
          .Brancos(12)
          .N(it.Codigo, 6, "Codigo")
          .N(codigoInfo, 6, "InformacaoExtra.Codigo")
          .T(it.InformacaoExtra.Receita, 840)
          .C("@")
          .AdicionarUnica();
    g.ProgressoProduto(i, it);
  }
}

}  // namespace kv::scales::geracao
