/*
 * Runs one catalogue query for a company and turns each row into a load item, collecting values
 * that do not fit instead of stopping at the first. After the last row it either returns the item
 * count or empties the list and throws one message naming the products at fault.
 */
#include "scales/krv_carga_bal_produtos.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/db/query.h"
#include "core/formato_br.h"

namespace kv::scales {

int PreencherProdutosCargaBal(kv::db::Connection& conexao, long long empresaIdpk, const TOpcoesSetorCargaBal& setor,
                              TKrvCargaBal& carga) {
  carga.Produtos.Clear();
  int setorGeral = 1;
  // Set again on failure, so the result does not depend on what the conversion left in the
  // variable.
  if (!kv::core::TryStrToInt(setor.CodigoSetorGeral, setorGeral)) setorGeral = 1;

  kv::db::Query q(conexao);
  q.SetSQL(
      "select pro_codigo_interno, pro_descricao, pro_preco_venda, pro_balanca_validade, pro_balanca_validade_dias, "
      "pru_sigla, prc_idpk, prc_descricao from produto "
      "left outer join produto_unidade on pru_idpk = pro_produto_unidade_idpk "
      "left outer join produto_categoria on prc_idpk = pro_produto_categoria_idpk "
      "where (pro_usa_balanca = 1) and (pro_empresa_idpk = :empresa)");
  q.ParamByName("empresa").SetValue(empresaIdpk);
  q.Open();
  std::string foraDaFaixa;
  for (q.First(); !q.Eof(); q.Next()) {
    TKrvCargaBalItem& it = carga.Produtos.New();
    it.ModeloEtiqueta = 1;
    it.Tipo = q.FieldByName("pru_sigla").AsString() == "UN" ? tpvUnidade : tpvPeso;
    const long long codigo = q.FieldByName("pro_codigo_interno").AsLargeInt();
    it.Descricao = q.FieldByName("pro_descricao").AsString();
    // The loop goes on after a refusal so that later products are checked too. The narrowed code
    // stored below is discarded with the whole list in that case.
    if (codigo < std::numeric_limits<int32_t>::min() || codigo > std::numeric_limits<int32_t>::max())
      foraDaFaixa +=
          "\nProduto " + std::to_string(codigo) + " (" + it.Descricao + "): Codigo grande demais para a balança";
    it.Codigo = static_cast<int32_t>(codigo);
    it.ValorVenda = CargaBalCurrency(q.FieldByName("pro_preco_venda").AsFloat());
    const long long dias = q.FieldByName("pro_balanca_validade_dias").AsLargeInt();
    // Zero or negative days leave the default validity even when the flag is on; 32767 is the
    // largest accepted value.
    if (q.FieldByName("pro_balanca_validade").AsInteger() == 1 && dias > 0) {
      if (dias > std::numeric_limits<int16_t>::max())
        foraDaFaixa += "\nProduto " + std::to_string(codigo) + " (" + it.Descricao +
                       "): Validade de " + std::to_string(dias) + " dias grande demais para a balança";
      else
        it.Validade = static_cast<int16_t>(dias);
    }
    // With sectors by category, a product without a category still falls back to the general
    // sector.
    if (setor.PorCategoria && !q.FieldByName("prc_idpk").IsNull()) {
      it.Setor.Codigo = q.FieldByName("prc_idpk").AsInteger();
      it.Setor.Descricao = q.FieldByName("prc_descricao").AsString();
    } else {
      it.Setor.Codigo = setorGeral;
      it.Setor.Descricao = "GERAL";
    }
  }
  if (!foraDaFaixa.empty()) {
    // Emptied before the throw, so a caller that catches the error finds no partial load.
    carga.Produtos.Clear();
    throw EKrvCargaBal("Não foi possível gerar os arquivos de carga:" + foraDaFaixa);
  }
  return carga.Produtos.Count();
}

}  // namespace kv::scales
