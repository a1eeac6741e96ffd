/*
 * Fills a new database through the write connection, then opens the read connection on the same
 * file and builds the sale context over both. The constructor must have committed the catalogue
 * before a benchmark reads it through `leitura`. FormaDinheiro adds a payment form when one is
 * needed, and Conectar comes after the constructor to make the context and the register object.
 */
#include "support/venda_bench.h"

#include <QDateTime>

#include "core/db/query.h"
#include "core/db/transaction.h"
#include "support/base_bench.h"

namespace kv::bench {

// Adding to 1000000000 keeps the number at ten digits, so every code has 13: product 1 is
// "7891000000001".
std::string EanBench(int i) { return "789" + std::to_string(1000000000 + i); }

TBaseVendaBench::TBaseVendaBench(const std::string& prefixo, const TCatalogoBench& catalogo) {
  caminho = CriarBaseBench(escrita, prefixo);
  db::Transaction& tx = escrita.DefaultTransaction();
  db::Query q(escrita);
  q.ExecSQL("insert into empresa (emp_idpk, emp_sistema_idpk) values (1, 1)");
  q.ExecSQL("insert into produto_unidade (pru_idpk, pru_sigla, pru_descricao) values (1, 'UN', 'Unidade')");
  tx.StartTransaction();
  db::Query p(escrita, &tx);
  p.SetSQL("insert into produto (pro_idpk, pro_empresa_idpk, pro_descricao, pro_codigo_interno, pro_cod_barra, "
           "pro_preco_venda, pro_preco_custo, pro_custo_medio, pro_inativo, pro_controlar_estoque, "
           "pro_permite_estoque_negativo, pro_tipo, pro_produto_unidade_idpk) values (:id, 1, :nome, :id, :barra, "
           ":preco, 1, 1, 1, 1, :negativo, 'S', 1)");
  // Bound once, before the loop; the loop sets only the values that change from product to
  // product.
  p.ParamByName("negativo").SetValue(catalogo.estoqueNegativo ? 1 : 0);
  db::Query e(escrita, &tx);
  // The stock row takes the product's number as its own id, so one `:id` fills both columns.
  e.SetSQL("insert into produto_estoque (pre_idpk, pre_empresa_idpk, pre_produto_idpk, pre_estoque_inicial, "
           "pre_estoque_atual, pre_estoque_reservado, pre_estoque_disponivel) values (:id, 1, :id, 0, 1e6, 0, 1e6)");
  db::Query k(escrita, &tx);
  k.SetSQL("insert into produto_pacote_barra (pcb_idpk, pcb_empresa_idpk, pcb_produto_idpk, pcb_produto_unidade_idpk, "
           "pcb_multiplicador, pcb_cod_barra, pcb_descricao, pcb_tipo_preco, pcb_valor, pcb_volume_qtde, "
           "pcb_peso_liquido, pcb_peso_bruto) values (:id, 1, :produto, 1, 6, :barra, 'CX 6', 3, 5, 1, 1, 1)");
  for (int i = 1; i <= catalogo.produtos; ++i) {
    p.ParamByName("id").SetValue(i);
    p.ParamByName("nome").SetValue("Produto " + std::to_string(i));
    p.ParamByName("barra").SetValue(EanBench(i));
    // Prices repeat every `cicloPreco` products: with 50, product 49 costs 19.13 and product 50 is
    // back at 1.00. The cycle must not be 0, as it is the divisor.
    p.ParamByName("preco").SetValue(1.0 + (i % catalogo.cicloPreco) * 0.37);
    p.ExecSQL();
    e.ParamByName("id").SetValue(i);
    e.ExecSQL();
    // The loop ends at `produtos`, so a larger `pacotes` adds no further boxes. Product 1's box
    // has the 14-digit code "17891000000001".
    if (i <= catalogo.pacotes) {
      k.ParamByName("id").SetValue(i);
      k.ParamByName("produto").SetValue(i);
      k.ParamByName("barra").SetValue("1" + EanBench(i));
      k.ExecSQL();
    }
  }
  // Other connections see the catalogue only from this commit on.
  tx.Commit();
}

// The account's id is fixed, so a second call on the same database inserts account 10 again,
// whatever `idpk` is.
void TBaseVendaBench::FormaDinheiro(int idpk) {
  db::Query q(escrita);
  q.ExecSQL("insert into financeiro_conta (fco_idpk, fco_empresa_idpk, fco_tipo, fco_descricao) values (10, 1, 'C', "
            "'Caixa da loja')");
  q.ExecSQL("insert into forma_pagamento (fop_idpk, fop_empresa_idpk, fop_financeiro_conta_idpk, fop_descricao, "
            "fop_classificacao, fop_status, fop_cobranca_integrada) values (" +
            std::to_string(idpk) + ", 1, 10, 'Dinheiro', 1, 1, 'N')");
}

std::unique_ptr<sale::ContextoVenda> ConectarContexto(db::Connection& escrita, db::Connection& leitura,
                                                      const std::string& caminho, bool cacheDeComandos) {
  // `escrita` is already connected when TBaseVendaBench calls this, so its flag changes on an open
  // connection; `leitura` gets its settings before Connect.
  escrita.Params().statementCache = cacheDeComandos;
  leitura.Params().database = caminho;
  leitura.Params().readOnly = true;
  leitura.Params().statementCache = cacheDeComandos;
  leitura.Connect();
  auto ctx = std::make_unique<sale::ContextoVenda>(leitura, escrita, escrita.DefaultTransaction());
  ctx->Sessao = {"7", "Bench", "", "1", "1"};
  return ctx;
}

void TBaseVendaBench::Conectar(bool controlarCaixa, bool cacheDeComandos) {
  ctx = ConectarContexto(escrita, leitura, caminho, cacheDeComandos);
  const QString controlar = controlarCaixa ? QStringLiteral("S") : QStringLiteral("N");
  // Only "controlar_caixa" has an answer here; the other keys get a null string. The answer is
  // captured by value because the function outlives this call.
  ctx->Parametro = [controlar](const QString& k) { return k == "controlar_caixa" ? controlar : QString(); };
  caixa = std::make_unique<sale::TCaixa>(*ctx);
  if (controlarCaixa) caixa->AbrirNovoCaixa(QDateTime::currentDateTime());
}

}  // namespace kv::bench
