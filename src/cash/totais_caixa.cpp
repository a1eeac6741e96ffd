#include "cash/totais_caixa.h"

#include <map>

#include "sale/arredondamento.h"

namespace kv::cash {

double TTotaisCaixa::Entradas() const { return Vendas + Recebimentos + EstornosDevolucao + Suprimentos; }

double TTotaisCaixa::Saidas() const {
  return -(EstornosVenda + EstornosRecebimento + Devolucoes + Sangrias + Fechamentos);
}

double TTotaisCaixa::SaldoEsperado() const { return sale::Arredondar2(SaldoInicial + Entradas() - Saidas()); }

double TTotaisCaixa::SaldoComOutrosEstornos() const {
  return sale::Arredondar2(SaldoInicial + Entradas() - SaidasComOutrosEstornos());
}

TTotaisCaixa CalcularTotaisCaixa(sale::ContextoVenda& ctx, const QString& caixaIdpk) {
  TTotaisCaixa t;
  if (caixaIdpk.trimmed().isEmpty()) return t;
  // The running totals the database keeps with each line written (caixa_total): one row per
  // connection that posted to the register, on its key.
  auto q = ctx.Ler(
      "select sum(cxt_saldo_inicial) as saldo_inicial, sum(cxt_vendas) as vendas, "
      "sum(cxt_recebimentos) as recebimentos, sum(cxt_estornos_venda) as est_venda, "
      "sum(cxt_estornos_recebimento) as est_receb, sum(cxt_estornos_devolucao) as est_devol, "
      "sum(cxt_devolucoes) as devolucoes, sum(cxt_sangrias) as sangrias, sum(cxt_fechamentos) as fechamentos, "
      "sum(cxt_suprimentos) as suprimentos, sum(cxt_bonificacoes) as bonificacoes, "
      "sum(cxt_estornos_bonificacao) as est_bonif, sum(cxt_estornos_outros) as est_outros from caixa_total where cxt_caixa_idpk = :caixa",
      {{"caixa", db::Value(caixaIdpk)}});
  if (q->IsEmpty()) return t;
  const auto v = [&](const char* c) {
    const db::Field& f = q->FieldByName(c);
    return f.IsNull() ? 0.0 : f.AsFloat();
  };
  t.SaldoInicial = v("saldo_inicial");
  t.Vendas = v("vendas");
  t.Recebimentos = v("recebimentos");
  t.EstornosVenda = v("est_venda");
  t.EstornosRecebimento = v("est_receb");
  t.EstornosDevolucao = v("est_devol");
  t.Devolucoes = v("devolucoes");
  t.Sangrias = v("sangrias");
  t.Fechamentos = v("fechamentos");
  t.Suprimentos = v("suprimentos");
  t.Bonificacoes = v("bonificacoes");
  t.EstornosBonificacao = v("est_bonif");
  t.EstornosOutros = v("est_outros");
  return t;
}

std::vector<TMovimentoSemImpacto> MovimentosSemImpacto(sale::ContextoVenda& ctx, const QString& caixaIdpk) {
  std::vector<TMovimentoSemImpacto> r;
  auto q = ctx.Ler(
      "SELECT fcl_forma_pagamento_idpk, COALESCE(fop_descricao, 'Sem forma pgto.') AS forma_pagamento, "
      "SUM(CASE WHEN fcl_tipo = 5 THEN fcl_valor ELSE 0 END) AS vendas, "
      "SUM(CASE WHEN fcl_tipo = 11 THEN fcl_valor ELSE 0 END) AS recebimentos, "
      "SUM(CASE WHEN fcl_tipo = 7 AND fcl_origem IN (1, 5) THEN fcl_valor * -1 ELSE 0 END) AS estornos, "
      "SUM(CASE WHEN fcl_tipo IN (5, 11) THEN fcl_valor WHEN fcl_tipo = 7 AND fcl_origem IN (1, 5) THEN fcl_valor "
      "ELSE 0 END) AS valor_liquido FROM financeiro_conta_lancamento LEFT JOIN forma_pagamento ON "
      "fop_idpk = fcl_forma_pagamento_idpk WHERE fcl_caixa_idpk = :caixa_idpk AND fcl_tipo IN (5, 7, 11) "
      "GROUP BY fcl_forma_pagamento_idpk, fop_descricao ORDER BY fop_descricao",
      {{"caixa_idpk", db::Value(caixaIdpk)}});
  for (q->First(); !q->Eof(); q->Next()) {
    TMovimentoSemImpacto m;
    m.FormaPagamentoIdpk = sale::Texto(*q, "fcl_forma_pagamento_idpk");
    m.FormaPagamento = sale::Texto(*q, "forma_pagamento");
    m.Vendas = q->FieldByName("vendas").AsFloat();
    m.Recebimentos = q->FieldByName("recebimentos").AsFloat();
    m.Estornos = q->FieldByName("estornos").AsFloat();
    m.Liquido = q->FieldByName("valor_liquido").AsFloat();
    r.push_back(m);
  }
  return r;
}

std::vector<TFormaPagamentoCaixa> FormasPagamentoCaixa(sale::ContextoVenda& ctx, const QString& caixaIdpk) {
  std::map<QString, double> totais;
  // What each form brought into the register: its sales and receipts, less their reversals, less what
  // was refunded through it. A return refunded otherwise than in cash is stored positive (kind 13) and
  // its cancellation positive too (kind 7 of origin 11); summed as stored, every voucher issued,
  // spent or given back counted as money in, and a right count of the vouchers showed "Falta".
  try {
    auto t = ctx.Ler(
        "select fcl_forma_pagamento_idpk, sum(case when fcl_tipo = 13 then -abs(fcl_valor) when fcl_tipo = 7 and "
        "fcl_origem = 11 then abs(fcl_valor) else fcl_valor end) as total from financeiro_conta_lancamento "
        "where fcl_caixa_idpk = :caixa and fcl_forma_pagamento_idpk is not null group by fcl_forma_pagamento_idpk",
        {{"caixa", db::Value(caixaIdpk)}});
    for (t->First(); !t->Eof(); t->Next())
      totais[sale::Texto(*t, "fcl_forma_pagamento_idpk")] = t->FieldByName("total").AsFloat();
  } catch (const std::exception& e) {
    // Without the totals every form still gets its card, computed at 0,00.
    totais.clear();
    ctx.Registrar(e, "ListarFormasPgtoFechamentoCego", "frame.caixa.funcoes");
  }
  std::vector<TFormaPagamentoCaixa> r;
  auto q = ctx.Ler(
      "select fop_idpk, fop_descricao from forma_pagamento where (fop_empresa_idpk = :empresa) and (fop_status = 1) "
      "and (fop_classificacao <> 6) and (fop_classificacao <> 15) and (fop_classificacao <> 77) order by fop_descricao",
      {{"empresa", sale::IdOuNulo(ctx.Sessao.EmpresaAbertaIdpk)}});
  for (q->First(); !q->Eof(); q->Next()) {
    TFormaPagamentoCaixa f;
    f.Idpk = sale::Texto(*q, "fop_idpk");
    f.Descricao = sale::Texto(*q, "fop_descricao");
    const auto it = totais.find(f.Idpk);
    f.Total = it == totais.end() ? 0 : sale::Arredondar2(it->second);
    r.push_back(f);
  }
  return r;
}

}  // namespace kv::cash
