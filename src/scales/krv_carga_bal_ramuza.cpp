// The Ramuza writer: one line per product with its tare, label layout and eight nutrient groups.
#include "scales/krv_carga_bal_geracao.h"

namespace kv::scales::geracao {

// Walks the products once and adds one record to lItens for each. Within an item the record is
// built in a single chain of calls, so the order of the calls is the order of the fields in the
// line.
void GerarRamuza(Geracao& g) {
  TKrvCargaBal& carga = g.carga;
  const int total = carga.Produtos.Count();
  for (int i = 0; i < total; ++i) {
    TKrvCargaBalItem& it = carga.Produtos.Items(i);
    const TKrvCargaBalNutricional& n = it.Nutricional;
    g.Produto(i, it);
    Registro r(g, lItens, 192);
    // The position starts at 1, while Produto and ProgressoProduto get the index i, which starts
    // at 0.
    r.N(i + 1, 4, "Posição")
        .C("A0")
        .N(it.Codigo, 6, "Codigo")
        .V(it.ValorVenda, 6, 2, "ValorVenda")
        .C(std::string(1, TipoPesoUnidade(g, it, '0', '1')))
        .N(it.Validade, 3, "Validade")
        .C("0000000000000")
        .N(it.Tara.Valor.Raw(), 5, "Tara.Valor")
        .N(it.ModeloEtiqueta, 2, "ModeloEtiqueta");
    // The order of this table fixes the group numbers written below: Carboidrato at k = 0 goes
    // under "02" and Sodio at k = 6 under "08". Moving an entry moves its value to another group.
    const struct {
      const char* campo;
      const CargaBalCurrency* valor;
    } grupos[] = {{"Nutricional.Carboidrato", &n.Carboidrato},
                  {"Nutricional.Proteina", &n.Proteina},
                  {"Nutricional.GorduraTotal", &n.GorduraTotal},
                  {"Nutricional.GorduraSaturada", &n.GorduraSaturada},
                  {"Nutricional.GorduraTrans", &n.GorduraTrans},
                  {"Nutricional.Fibra", &n.Fibra},
                  {"Nutricional.Sodio", &n.Sodio}};
    // Group "01" stands outside the table because the energy value is written without decimals.
    r.C("01").N(n.Qtd, 5, "Nutricional.Qtd").N(n.ValorEnergetico, 3, "Nutricional.ValorEnergetico");
    // The bound 7 must follow the size of the table. The leading "0" gives a two-character number
    // only while k + 2 stays below 10.
    for (int k = 0; k < 7; ++k)
      r.C("0" + std::to_string(k + 2)).N(n.Qtd, 5, "Nutricional.Qtd").V(*grupos[k].valor, 3, 2, grupos[k].campo);
    for (int k = 0; k < 4; ++k) r.C("0000000000");
    r.C("##").T(it.Descricao, 24).C("####").Adicionar();
    g.ProgressoProduto(i, it);
  }
}

}  // namespace kv::scales::geracao
