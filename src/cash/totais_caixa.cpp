/*
 * Computes a register's figures from the lines of financeiro_conta_lancamento that carry its id.
 * CalcularTotaisCaixa fills a TTotaisCaixa with raw signed sums, and the struct's methods derive
 * entries, exits and the balances from them without touching the database.
 * CarregarBonificacoesCaixa is a separate step that adds the bonus figures to totals already made.
 * The last two functions break the movement down by payment form, one for lines kept out of the
 * balance and one for the drawer count.
 */
#include "cash/totais_caixa.h"

#include <map>

#include "sale/arredondamento.h"

namespace kv::cash {

double TTotaisCaixa::Entradas() const { return Vendas + Recebimentos + EstornosDevolucao + Suprimentos; }

// The sums of exits keep the sign of their lines, which is negative for money going out, and the
// minus turns them into a positive amount: Sangrias of -50 and Devolucoes of -20 give 70.
double TTotaisCaixa::Saidas() const {
  return -(EstornosVenda + EstornosRecebimento + Devolucoes + Sangrias + Fechamentos);
}

// With an opening of 100, sales of 250 and a withdrawal stored as -50, this is 100 + 250 - 50 =
// 300. Rounding happens once, at the end, so errors of the parts do not add up.
double TTotaisCaixa::SaldoEsperado() const { return sale::Arredondar2(SaldoInicial + Entradas() - Saidas()); }

double TTotaisCaixa::SaldoComOutrosEstornos() const {
  return sale::Arredondar2(SaldoInicial + Entradas() - SaidasComOutrosEstornos());
}

// Starts from all opening lines, not from the first: with openings of 100 and 30 it begins at 130,
// where the two balances above begin at 100.
double TTotaisCaixa::SaldoAtualTela() const {
  return sale::Arredondar2(SomaAberturas + Entradas() - SaidasComOutrosEstornos());
}

// A blank id returns before the database is asked anything. Each figure is its own query, so the
// sums are independent of each other and of their order.
TTotaisCaixa CalcularTotaisCaixa(sale::ContextoVenda& ctx, const QString& caixaIdpk) {
  TTotaisCaixa t;
  if (caixaIdpk.trimmed().isEmpty()) return t;
  // One sum over the register's lines; no line counts as 0.
  const auto soma = [&](const char* sql, const char* alias) {
    auto q = ctx.Ler(sql, {{"caixa", db::Value(caixaIdpk)}});
    // The alias must be the column name used in the query. SUM over no lines yields one row
    // holding NULL, so both the empty result and the null field are turned into 0.
    if (q->IsEmpty()) return 0.0;
    const db::Field& f = q->FieldByName(alias);
    return f.IsNull() ? 0.0 : f.AsFloat();
  };
  {
    // The opening balance is the first opening line's; the register screen's tile adds them all.
    auto q = ctx.Ler(
        "select * from financeiro_conta_lancamento where (fcl_descricao = 'Abertura de caixa') and "
        "(fcl_caixa_idpk = :caixa)",
        {{"caixa", db::Value(caixaIdpk)}});
    bool primeira = true;
    for (q->First(); !q->Eof(); q->Next()) {
      const db::Field& f = q->FieldByName("fcl_valor");
      const double v = f.IsNull() ? 0.0 : f.AsFloat();
      // Openings of 100 and 30 leave SaldoInicial at 100 and SomaAberturas at 130.
      if (primeira) t.SaldoInicial = v;
      primeira = false;
      t.SomaAberturas += v;
    }
  }
  t.Vendas = soma(
      "select sum(fcl_valor) as total_vendido from financeiro_conta_lancamento where (fcl_tipo = 4) and "
      "(fcl_caixa_idpk = :caixa)",
      "total_vendido");
  // Reversals share kind 6 and are told apart by origin: 1 here, 5 for receivables, 11 for
  // returns. The origins must stay disjoint from those of EstornosOutros, or an amount would be
  // counted twice.
  t.EstornosVenda = soma(
      "select sum(fcl_valor) as total_cancelado from financeiro_conta_lancamento where (fcl_tipo = 6) and "
      "(fcl_origem = 1) and (fcl_caixa_idpk = :caixa)",
      "total_cancelado");
  t.Recebimentos = soma(
      "select sum(fcl_valor) as total_recebido from financeiro_conta_lancamento where (fcl_tipo = 10) and "
      "(fcl_caixa_idpk = :caixa)",
      "total_recebido");
  t.EstornosRecebimento = soma(
      "select sum(fcl_valor) as total_recebimento_estornado from financeiro_conta_lancamento where (fcl_tipo = 6) "
      "and (fcl_origem = 5) and (fcl_caixa_idpk = :caixa)",
      "total_recebimento_estornado");
  t.EstornosDevolucao = soma(
      "select sum(fcl_valor) as total_estornado from financeiro_conta_lancamento where (fcl_tipo = 6) and "
      "(fcl_origem = 11) and (fcl_caixa_idpk = :caixa)",
      "total_estornado");
  t.Devolucoes = soma(
      "select sum(fcl_valor) as total_devolucoes from financeiro_conta_lancamento where (fcl_tipo = 12) and "
      "(fcl_caixa_idpk = :caixa)",
      "total_devolucoes");
  // Withdrawals, closings and supplies are found by their exact description, not by kind, so the
  // text here must match what is written when the line is recorded.
  t.Sangrias = soma(
      "select sum(fcl_valor) as total_sangria from financeiro_conta_lancamento where (fcl_descricao = 'Sangria') "
      "and (fcl_caixa_idpk = :caixa)",
      "total_sangria");
  t.Fechamentos = soma(
      "select sum(fcl_valor) as total_fechamento from financeiro_conta_lancamento where (fcl_descricao = "
      "'Fechamento de caixa') and (fcl_caixa_idpk = :caixa)",
      "total_fechamento");
  t.Suprimentos = soma(
      "select sum(fcl_valor) as total_suprimento from financeiro_conta_lancamento where (fcl_descricao = "
      "'Suprimento') and (fcl_caixa_idpk = :caixa)",
      "total_suprimento");
  // The register screen and the blind closing take every reversal but a return's as an exit: the
  // ones of an origin other than a sale's or a receivable's are summed apart.
  t.EstornosOutros = soma(
      "select sum(fcl_valor) as total_cancelamento from financeiro_conta_lancamento where (fcl_tipo = 6) and "
      "(fcl_origem <> 11) and (fcl_origem <> 1) and (fcl_origem <> 5) and (fcl_caixa_idpk = :caixa)",
      "total_cancelamento");
  return t;
}

// Writes just the two bonus fields and leaves the others of t as they were; the balances shown
// here do not use them.
void CarregarBonificacoesCaixa(sale::ContextoVenda& ctx, const QString& caixaIdpk, TTotaisCaixa& t) {
  auto q = ctx.Ler(
      "SELECT SUM(CASE WHEN fcl_tipo = 8 THEN fcl_valor ELSE 0 END) AS bonificacoes, SUM(CASE WHEN fcl_tipo = 9 "
      "THEN fcl_valor * -1 ELSE 0 END) AS estornos_bonificacoes, SUM(CASE WHEN fcl_tipo IN (8, 9) THEN fcl_valor "
      "ELSE 0 END) AS bonificacoes_liquidas FROM financeiro_conta_lancamento WHERE fcl_caixa_idpk = :caixa_idpk",
      {{"caixa_idpk", db::Value(caixaIdpk)}});
  const auto v = [&](const char* c) {
    if (q->IsEmpty()) return 0.0;
    const db::Field& f = q->FieldByName(c);
    return f.IsNull() ? 0.0 : f.AsFloat();
  };
  t.Bonificacoes = v("bonificacoes");
  // The query flips kind 9 to positive and this flips it back, so the field carries the sign of
  // its lines like the other totals: a line of -10 comes out of the query as 10 and is stored as
  // -10.
  t.EstornosBonificacao = -v("estornos_bonificacoes");
}

// Gives one entry per payment form. A form with a sale of 80 (kind 5) and a reversal of -30 (kind
// 7, origin 1) yields Vendas 80, Estornos 30 and Liquido 50. The left join keeps lines without a
// known form, under the substitute name. Kind 7 of another origin adds 0 to every column, though
// its form still gets a row.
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

// Totals are gathered per form first and then matched to the list of forms. A sale of 100, a
// reversal of -20, cash handed back of -10 and an issued voucher of 30 on one form give 70, as the
// voucher counts 0. A failure in the totals query is logged and survived; one in the query for the
// forms reaches the caller.
std::vector<TFormaPagamentoCaixa> FormasPagamentoCaixa(sale::ContextoVenda& ctx, const QString& caixaIdpk) {
  std::map<QString, double> totais;
  // What the drawer holds of each form: its sales and receipts, less their reversals, less the cash
  // handed back on returns. A voucher a return issues (kind 13) and the cancellation of that return
  // (kind 7 of origin 11) never pass through the drawer.
  // Fault mended: summed or netted, an issued voucher made a right count of the vouchers taken read "Sobra" or "Falta".
  try {
    auto t = ctx.Ler(
        "select fcl_forma_pagamento_idpk, sum(case when fcl_tipo = 13 then 0 when fcl_tipo = 7 and fcl_origem = 11 "
        "then 0 else fcl_valor end) as total from financeiro_conta_lancamento "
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
  // This query decides which cards exist: active forms of the open company outside three
  // classifications. A total whose form is not listed here is left out of the result.
  auto q = ctx.Ler(
      "select fop_idpk, fop_descricao from forma_pagamento where (fop_empresa_idpk = :empresa) and (fop_status = 1) "
      "and (fop_classificacao <> 6) and (fop_classificacao <> 15) and (fop_classificacao <> 77) order by fop_descricao",
      {{"empresa", sale::IdOuNulo(ctx.Sessao.EmpresaAbertaIdpk)}});
  for (q->First(); !q->Eof(); q->Next()) {
    TFormaPagamentoCaixa f;
    f.Idpk = sale::Texto(*q, "fop_idpk");
    f.Descricao = sale::Texto(*q, "fop_descricao");
    const auto it = totais.find(f.Idpk);
    // A form without movement gets 0 and keeps its card. Rounding clears the floating-point
    // residue of the sum before it is compared with a counted amount.
    f.Total = it == totais.end() ? 0 : sale::Arredondar2(it->second);
    r.push_back(f);
  }
  return r;
}

}  // namespace kv::cash
