/*
 * Carries a sale through its payment: derives what each payment form allows, writes and removes
 * payment lines, recomputes the totals from the items, spreads discount and freight over them, and
 * checks that the sale may be finished. The shared state is venda_: the line methods keep its paid
 * sum and flags, while the total methods replace its totals once their transaction has ended.
 * Falta and Pago are read from that state, so it must be current before a line is added.
 * PrepararFinalizacao runs last and stores the totals again before it accepts the sale.
 */
#include "sale/pagamento_venda.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>

#include "core/formato_br.h"
#include "core/mensagens_erro.h"
#include "core/valor_monetario.h"
#include "sale/arredondamento.h"
#include "sale/pendencias_inicio.h"
#include "sale/rateio.h"

namespace kv::sale {

namespace {

constexpr const char* kUnidadePagamentoVenda = "frame.venda.pagamento";

db::Value Id(const QString& id) { return IdInteiro(id); }

// The operator's words for a failure (the raw cause is logged by the caller).
QString Msg(const std::exception& e) { return QString::fromStdString(core::MensagemOperador(e)); }

// Together with 7 these make up maquininha in RegraFormaPagamento; TemCobranca uses them as well.
bool Cartao(int c) { return c == 3 || c == 4 || c == 10; }
// These forms lead to the Crediario action and are refused by AdicionarLinha when the customer is
// blocked.
bool ComParcelas(int c) { return c == 5 || c == 15 || c == 66; }

// An amount of the totaliser, read by the program's money reader; blank is 0.
// Thousands points are read, not refused: the fields show applied values as money ("1.250,00"), which would block every later apply.
bool LerValorTotalizador(const QString& texto, double& valor) {
  if (texto.trimmed().isEmpty()) {
    valor = 0;
    return true;
  }
  const kv::core::TValorDigitado lido = kv::core::LerValorMonetario(texto.toStdString(), true);
  // On a refusal valor is left as the caller had it, so the result must be checked before the
  // value is used.
  if (!lido.Valido) return false;
  valor = lido.Valor;
  return true;
}

}  // namespace

// Takes the words from the exception itself, so a message shown directly and one shown from a
// caught EVendaNaoEncontrada are the same.
QString TextoVendaNaoEncontrada() { return QString::fromUtf8(EVendaNaoEncontrada().what()); }

// CarregarLinhas marks a line as received only when this holds, so a movement's paid status
// doesn't count on a line without integration.
bool TLinhaPagamento::TemCobranca() const {
  return Integrada && (Cartao(Classificacao) || Classificacao == 7 || Classificacao == 17 || Classificacao == 77);
}

// ---------------------------------------------------------------------------------------------
// Rules by classification
// ---------------------------------------------------------------------------------------------

TRegraForma RegraFormaPagamento(int c, bool integrada, const QString& contaDaForma, const TPermissoesPagamento& permissoes,
                                const TContasPagamento& contas, const std::function<QString(const QString&)>& parametro) {
  // Without a parameter reader each setting reads as empty. Empty is neither "N" nor "S", so a
  // permitted voucher stays offered and the cash drawer is not opened.
  const auto param = [&](const char* k) { return parametro ? parametro(QString::fromLatin1(k)) : QString(); };
  const bool maquininha = Cartao(c) || c == 7;
  TRegraForma r;
  // Decides only whether ListarFormasPagamento keeps the form; the account, warning and actions
  // below are filled in either way. A classification not named here is offered.
  switch (c) {
    case 6: case 15: case 77: r.Oferecida = false; break;
    case 3: case 4: case 10: r.Oferecida = permissoes.Cartao; break;
    case 7: case 17: case 66: r.Oferecida = permissoes.Pix; break;
    case 88: r.Oferecida = permissoes.ValeCredito && param("utilizar_vale_credito") != QLatin1String("N"); break;
    default: r.Oferecida = true;
  }
  // Lets AdicionarLinha take more than what is missing and record the rest as change.
  r.AceitaTroco = c == 1 || c == 2;

  // A voucher (88) has no account at all; GravarLinha stores null for it.
  if (c != 88) {
    QString conta = contaDaForma.trimmed();
    // The order of the branches matters. Classification 1 and a card or 7 without integration use
    // the register's account only when the form names none, while 2, 5, 16, 18, 19 and 99 take it
    // even over the form's own. 17 likewise takes ContaZiridov. An integrated card or 7 moves to
    // ContaPos when TEF is off and POS is on; with TEF active it keeps the form's account.
    if (conta.isEmpty() && maquininha && !integrada)
      conta = contas.ContaCaixa;
    else if ((c == 1 && conta.isEmpty()) || c == 2 || c == 5 || c == 16 || c == 18 || c == 19 || c == 99)
      conta = contas.ContaCaixa;
    else if (c == 17)
      conta = contas.ContaZiridov;
    else if (maquininha && integrada && !contas.TefAtivo && contas.PosAtivo)
      conta = contas.ContaPos;
    r.Conta = conta.trimmed();
  }

  // Reached without an account only. Classification 5 may lack one without a warning, and 88 never
  // has one.
  if (r.Conta.isEmpty() && c != 5 && c != 88) {
    r.Aviso = QStringLiteral("Nenhuma conta caixa vinculada à essa forma de pagamento!");
    if (maquininha) {
      // The general text is narrowed from the widest cause to the most specific: no terminal set
      // up, TEF not active, then 7 without a POS bank. When none of them applies the warning is
      // cleared, so a card form with TEF active can be used without an account.
      if (contas.BancoPos.isEmpty() && param("usa_tef") == QLatin1String("N"))
        r.Aviso = QStringLiteral(
            "Não é possível gerar cobrança POS/TEF sem maquininha ativada no PDV!\r\n\r\nPrimeiro ative a maquininha "
            "nas configurações do PDV.");
      else if (!contas.TefAtivo)
        r.Aviso = QStringLiteral("Nenhuma maquininha POS ativada!");
      else if (c == 7 && contas.BancoPos.isEmpty())
        r.Aviso = QStringLiteral("É necessário informar uma conta bancária para movimentação da forma de pagamento!");
      else
        r.Aviso.clear();
    }
  }
  // Set even when Aviso is empty, so it means something only together with a warning. For example,
  // an integrated card with TEF off gives EscolherPos, and an integrated 7 with TEF active gives
  // AvisoContaBancaria.
  if (maquininha) {
    if (!integrada || (contas.TefAtivo && c == 7))
      r.AoEscolherComAviso = TAcaoAviso::AvisoContaBancaria;
    else if (contas.TefAtivo)
      r.AoEscolherComAviso = TAcaoAviso::Nenhuma;
    else
      r.AoEscolherComAviso = TAcaoAviso::EscolherPos;
  } else {
    r.AoEscolherComAviso = TAcaoAviso::EscolherContaCaixa;
  }

  // GravarLinha hands this to the caller as TResultadoLinha.Acao once the line is stored; nothing
  // is carried out here. A card form gives CobrancaIntegrada when integrated and DadosManuais when
  // not.
  if (c == 1)
    r.AoAdicionar = param("abrir_gaveta_pagamento_dinheiro") == QLatin1String("S") ? TAcaoForma::AbrirGaveta
                                                                                   : TAcaoForma::Nenhuma;
  else if (maquininha)
    r.AoAdicionar = integrada ? TAcaoForma::CobrancaIntegrada : TAcaoForma::DadosManuais;
  else if (c == 17)
    r.AoAdicionar = integrada ? TAcaoForma::CobrancaIntegrada : TAcaoForma::Nenhuma;
  else if (ComParcelas(c))
    r.AoAdicionar = TAcaoForma::Crediario;
  else if (c == 88)
    r.AoAdicionar = TAcaoForma::ValeCredito;
  return r;
}

// Both sides are rounded first, so a residue of binary arithmetic is neither a debt nor change. A
// total of 100,00 with 120,00 paid gives Troco 20,00; with 99,99 paid it gives Falta 0,01.
TFaltaTroco CalcularFaltaTroco(double total, double pago) {
  const double t = Arredondar2(total), p = Arredondar2(pago);
  if (MesmoCentavo(t, p)) return {TSituacaoPagamento::Pago, 0};
  if (p > t) return {TSituacaoPagamento::Troco, Arredondar2(p - t)};
  return {TSituacaoPagamento::Falta, Arredondar2(t - p)};
}

// Change is reported as 0 and not as a negative amount, so callers may test it simply as zero or
// above zero.
double TPagamentoVenda::Falta() const {
  const TFaltaTroco f = FaltaTroco();
  return f.Situacao == TSituacaoPagamento::Falta ? f.Valor : 0;
}

// Paying too much counts as paid too.
bool TPagamentoVenda::Pago() const { return FaltaTroco().Situacao != TSituacaoPagamento::Falta; }

// ---------------------------------------------------------------------------------------------
// Payment forms and lines
// ---------------------------------------------------------------------------------------------

std::vector<TFormaPagamento> TPagamentoVenda::ListarFormasPagamento() {
  // Builds the list in the order of the form's id, except for the voucher, which is held back in
  // vale until its balance can decide its place.
  std::vector<TFormaPagamento> formas;
  std::optional<TFormaPagamento> vale;
  // A form with no company belongs to every company; the others are listed for the open one only.
  auto q = ctx_.Ler(
      "select fp.* from forma_pagamento fp where ((fop_empresa_idpk = :empresa) or (fop_empresa_idpk is null)) "
      "and (fop_classificacao <> 15) and (fop_status = 1) order by fop_idpk",
      {{"empresa", IdOuNulo(ctx_.Sessao.EmpresaAbertaIdpk)}});
  for (q->First(); !q->Eof(); q->Next()) {
    TFormaPagamento f;
    f.Idpk = Texto(*q, "fop_idpk");
    f.Descricao = Texto(*q, "fop_descricao");
    f.Classificacao = q->FieldByName("fop_classificacao").AsInteger();
    // Integrated unless the form says "N", so any other content counts as integrated.
    f.Integrada = Texto(*q, "fop_cobranca_integrada") != QLatin1String("N");
    f.Regra = RegraFormaPagamento(f.Classificacao, f.Integrada, Texto(*q, "fop_financeiro_conta_idpk"), Permissoes,
                                  Contas, ctx_.Parametro);
    if (!f.Regra.Oferecida) continue;
    // Held aside instead of pushed, since it goes either to the front or to the end of the list.
    if (f.Classificacao == 88) {
      // Vouchers belong to a customer: without one on the sale no balance is read.
      if (!venda_.ClienteIdpk.trimmed().isEmpty()) {
        auto s = ctx_.Ler(
            "select sum(vac_valor) as valor_total, sum(vac_valor_utilizado) as valor_utilizado from vale_credito "
            "where vac_cliente_idpk = :cliente and vac_excluido = 'N' and vac_status = 1",
            {{"cliente", Id(venda_.ClienteIdpk)}});
        // What was issued less what was used: 100,00 issued and 30,00 used leave 70,00.
        f.SaldoVale = Arredondar2(s->FieldByName("valor_total").AsFloat() - s->FieldByName("valor_utilizado").AsFloat());
      }
      vale = f;
      continue;
    }
    formas.push_back(f);
  }
  if (vale) {
    // A usable voucher is put first so that the operator sees it; one without balance or customer
    // still stays in the list, at the end.
    if (vale->SaldoVale > 0 && !venda_.ClienteIdpk.trimmed().isEmpty())
      formas.insert(formas.begin(), *vale);
    else
      formas.push_back(*vale);
  }
  return formas;
}

// Reads through the write connection and is called inside the transaction that writes next, so the
// check and the write see the same sale. Throwing there stops the write before it starts.
void TPagamentoVenda::ExigirVenda() {
  auto v = ctx_.Escrever("select 1 from venda where ven_idpk = :id", {{"id", Id(venda_.VendaIdpk)}});
  if (v->IsEmpty()) throw EVendaNaoEncontrada();
}

// Must run inside the caller's transaction, as it touches several tables. A local line (id below
// 1) is deleted with its instalments and movements; any other is kept and marked 'C', which takes
// it out of the queries that ask for situacao 'A'.
void TPagamentoVenda::ExcluirLinhaBanco(const QString& id, bool local, const QString& cartao, const QString& pix) {
  if (local) {
    // Instalments go before the line they point to, so none is left without its parent.
    ctx_.Escrever("delete from venda_forma_pagamento_parcela where vpp_venda_forma_pagamento_idpk = :id",
                  {{"id", Id(id)}});
    ctx_.Escrever("delete from venda_forma_pagamento where vfp_idpk = :id", {{"id", Id(id)}});
    if (!cartao.trimmed().isEmpty())
      ctx_.Escrever("delete from financeiro_movimento_cartao where fmc_idpk = :id", {{"id", Id(cartao)}});
    // Fault mended: deleting a movement the server holds would lose the record of a PIX charge that may be paid.
    if (!pix.trimmed().isEmpty())
      ctx_.Escrever("delete from financeiro_movimento_pix where fmp_idpk = :id and fmp_idpk < 0", {{"id", Id(pix)}});
  } else {
    // Here cartao and pix are not used: the movements of a line that is only cancelled stay as
    // they are.
    ctx_.Escrever("update venda_forma_pagamento_parcela set situacao = 'C' where vpp_venda_forma_pagamento_idpk = :id",
                  {{"id", Id(id)}});
    ctx_.Escrever("update venda_forma_pagamento set situacao = 'C' where vfp_idpk = :id", {{"id", Id(id)}});
  }
}

namespace {

// Sums the applied amounts and not the received ones, so change doesn't make the lines differ from
// the sale's total.
constexpr const char* kSqlSomaLinhas =
    "select sum(vfp_forma_pagamento_valor) as valor_recebido from venda_forma_pagamento "
    "where (situacao = 'A') and (vfp_venda_idpk = :venda)";
// Outer joins keep a line in the result when its form or its movement has no row here; the joined
// columns are then null, and CarregarLinhas falls back to what the line itself holds.
constexpr const char* kSqlLinhas =
    "select vfp.*, fop_classificacao, fmc_status, fmp_status, fmc_idpk, fmp_idpk from venda_forma_pagamento vfp "
    "left outer join forma_pagamento fop on fop_idpk = vfp_forma_pagamento_idpk "
    "left outer join financeiro_movimento_pix on fmp_idpk = vfp_antecipado_pix_idpk "
    "left outer join financeiro_movimento_cartao on fmc_idpk = vfp_antecipado_cartao_idpk "
    "where (situacao = 'A') and (vfp_venda_idpk = :venda) order by vfp_idpk desc";

}  // namespace

// Reloads the sale's payment lines and rebuilds ValorTotalPago from them. The sale's total and its
// three payment flags must be current before the call, because they decide whether the stored
// lines are kept or dropped.
std::vector<TLinhaPagamento> TPagamentoVenda::CarregarLinhas() {
  std::vector<TLinhaPagamento> linhas;
  // Starting from 0 makes a second call safe to repeat without counting lines twice; it stays 0
  // when the lines are dropped.
  venda_.ValorTotalPago = 0;
  if (venda_.VendaIdpk.isEmpty()) return linhas;
  const db::Value venda = Id(venda_.VendaIdpk);
  auto soma = ctx_.Ler(kSqlSomaLinhas, {{"venda", venda}});
  // With lines applied for 50,00 and a total that is now 62,00, the lines are dropped. A sum short
  // of the total because the payment was only begun counts as a difference too. A null sum means
  // there are no lines, and an advance payment, instalments or a voucher on the sale keep the
  // lines whatever the sum.
  if (!soma->FieldByName("valor_recebido").IsNull() && !venda_.ExistePagamentoAntecipado && !venda_.ExisteCrediario &&
      !venda_.ExisteValeCredito &&
      !MesmoCentavo(soma->FieldByName("valor_recebido").AsFloat(), venda_.ValorTotalVenda) &&
      // A charge still waiting (a card machine asked before a restart) may yet be paid: its line is the
      // only record of it, so the lines stay and the operator sees them.
      !TVenda::ExisteCobrancaPendenteVenda(ctx_, venda_.VendaIdpk)) {
    // The lines were taken for another total (items changed since): they go, with what hangs on them.
    // Dropping the lines alone would leave their instalments active and a card or PIX movement of the
    // device recorded as received money of a payment that no longer exists (and sent as such).
    try {
      ctx_.ExecInTransaction([&] {
        auto velhas = ctx_.Escrever(
            "select vfp_idpk, vfp_antecipado_cartao_idpk, vfp_antecipado_pix_idpk from venda_forma_pagamento "
            "where vfp_venda_idpk = :venda",
            {{"venda", venda}});
        // The ids are copied out first, so that the rows being read are not changed under the
        // loop.
        std::vector<std::tuple<QString, QString, QString>> ids;
        for (velhas->First(); !velhas->Eof(); velhas->Next())
          ids.emplace_back(Texto(*velhas, "vfp_idpk"), Texto(*velhas, "vfp_antecipado_cartao_idpk"),
                           Texto(*velhas, "vfp_antecipado_pix_idpk"));
        // Same rule as in ExcluirLinha: an id that isn't a number converts to 0 and so counts as
        // local.
        for (const auto& [id, cartao, pix] : ids) ExcluirLinhaBanco(id, id.toLongLong() <= 0, cartao, pix);
      });
    } catch (const std::exception& e) {
      ctx_.Registrar(e, "PreencherFormasPagamentoVenda", kUnidadePagamentoVenda);
    }
    // The caller gets an empty list and a paid sum of 0, and the operator enters the payment
    // again.
    return linhas;
  }
  auto q = ctx_.Ler(kSqlLinhas, {{"venda", venda}});
  for (q->First(); !q->Eof(); q->Next()) {
    TLinhaPagamento l;
    l.VendaFormaPgtoIdpk = Texto(*q, "vfp_idpk");
    l.FormaPgtoIdpk = Texto(*q, "vfp_forma_pagamento_idpk");
    l.Descricao = Texto(*q, "vfp_forma_pagamento_descricao");
    // The form's present classification wins; the one stored on the line serves when the form's
    // row is gone.
    l.Classificacao = q->FieldByName("fop_classificacao").IsNull() ? q->FieldByName("vfp_classificacao").AsInteger()
                                                                    : q->FieldByName("fop_classificacao").AsInteger();
    l.Integrada = Texto(*q, "vfp_cobranca_integrada") == QLatin1String("S");
    // Taken from the joined movement and not from the line, so it is empty when the movement has
    // no row here.
    l.CartaoIdpk = Texto(*q, "fmc_idpk");
    l.PixIdpk = Texto(*q, "fmp_idpk");
    l.ValeCreditoIdpk = Texto(*q, "vfp_vale_credito_idpk");
    const QString fmc = Texto(*q, "fmc_status"), fmp = Texto(*q, "fmp_status");
    // A received line can't be removed by ExcluirLinha. Cards and PIX use different status words,
    // hence the three comparisons.
    l.Recebido = l.TemCobranca() && (fmc == QLatin1String("Recebido") || fmc == QLatin1String("Confirmado") ||
                                     fmp == QLatin1String("Liquidado"));
    // Fault mended: an unpaid charge has no movement here; without its id "COBRAR" would make a second one.
    if (l.PixIdpk.isEmpty() && !l.Recebido) l.PixIdpk = Texto(*q, "vfp_antecipado_pix_idpk");
    l.ContaIdpk = Texto(*q, "vfp_financeiro_conta_idpk");
    if (l.ContaIdpk.isEmpty() && l.Classificacao == 17) l.ContaIdpk = Contas.ContaZiridov;
    l.Parcelas = q->FieldByName("vfp_forma_pagamento_parcelas").AsInteger();
    const double recebido = q->FieldByName("vfp_forma_pagamento_valor_recebido").AsFloat();
    // The received amount is preferred and the applied one stands in when it is 0. For 120,00
    // handed over on a sale of 100,00 Valor is 120,00, which lets CalcularFaltaTroco show the
    // 20,00 of change again after a reload.
    l.Valor = Arredondar2(recebido != 0 ? recebido : q->FieldByName("vfp_forma_pagamento_valor").AsFloat());
    venda_.ValorTotalPago = Arredondar2(venda_.ValorTotalPago + l.Valor);
    linhas.push_back(l);
  }
  return linhas;
}

// Common end of AdicionarLinha and AdicionarVale, which have already checked the amounts. A
// non-empty valeIdpk makes it a voucher line, without account and without integration. venda_
// changes only after the transaction has succeeded, so a failed write leaves the paid sum as it
// was.
TResultadoLinha TPagamentoVenda::GravarLinha(const TFormaPagamento& forma, double recebido, double aplicado,
                                             double troco, const QString& valeIdpk) {
  TResultadoLinha r;
  const bool vale = !valeIdpk.isEmpty();
  // Declared outside the lambda because the returned line needs it after the transaction.
  qint64 id = 0;
  try {
    ctx_.ExecInTransaction([&] {
      ExigirVenda();
      id = ctx_.MinCode("vfp_idpk", "venda_forma_pagamento");
      // Both amounts are stored: valor is what counts towards the sale, recebido what was handed
      // over, troco the difference. The description is cut to 50 characters, and the instalment
      // count starts at 0.
      ctx_.Escrever(
          "insert into venda_forma_pagamento (vfp_idpk, vfp_empresa_idpk, vfp_venda_idpk, vfp_forma_pagamento_idpk, "
          "vfp_forma_pagamento_descricao, vfp_forma_pagamento_valor, vfp_forma_pagamento_valor_recebido, "
          "vfp_forma_pagamento_troco, vfp_financeiro_conta_idpk, vfp_forma_pagamento_parcelas, vfp_classificacao, "
          "vfp_fixar_parcelas, vfp_vale_credito_idpk, vfp_cobranca_integrada, situacao, vfp_ultima_alteracao) values "
          "(:id, :empresa, :venda, :forma, :descricao, :valor, :recebido, :troco, :conta, 0, :classificacao, 1, "
          ":vale, :integrada, 'A', :agora)",
          {{"id", db::Value(static_cast<long long>(id))},
           {"empresa", IdOuNulo(ctx_.Sessao.EmpresaIdpk)},
           {"venda", Id(venda_.VendaIdpk)},
           {"forma", IdOuNulo(forma.Idpk)},
           {"descricao", db::Value(forma.Descricao.left(50))},
           {"valor", db::Value(aplicado)},
           {"recebido", db::Value(recebido)},
           {"troco", db::Value(troco)},
           {"conta", vale ? db::Value() : IdOuNulo(forma.Regra.Conta)},
           {"classificacao", db::Value(forma.Classificacao)},
           {"vale", TextoOuNulo(valeIdpk)},
           {"integrada", db::Value(!vale && forma.Integrada ? "S" : "N")},
           {"agora", db::Value(ctx_.Agora())}});
    });
  } catch (const EVendaNaoEncontrada&) {
    // Passed on, unlike other failures: with the sale gone there is nothing to try again. This
    // handler must stand before the general one, which would otherwise catch it.
    throw;
  } catch (const std::exception& e) {
    // A plain line's failed write is only logged and its card goes again; a voucher line's is said too.
    if (vale)
      ctx_.Aviso(QStringLiteral("Não foi possível adicionar a forma de pagamento na venda\r\n") + Msg(e), "erro", 5);
    ctx_.Registrar(e, vale ? "AdicionarFormaPgtoValeCreditoVenda/BD" : "AdicionarFormaPgtoVenda/BD", kUnidadePagamentoVenda);
    // Gravada has not been set, which is how the caller learns that no line exists.
    return r;
  }
  r.Gravada = true;
  r.Aplicado = aplicado;
  r.Troco = troco;
  r.Acao = forma.Regra.AoAdicionar;
  TLinhaPagamento& l = r.Linha;
  l.VendaFormaPgtoIdpk = QString::number(id);
  l.FormaPgtoIdpk = forma.Idpk;
  l.Descricao = forma.Descricao;
  l.Classificacao = forma.Classificacao;
  l.ContaIdpk = vale ? QString() : forma.Regra.Conta;
  l.Integrada = !vale && forma.Integrada;
  // The received amount, as CarregarLinhas loads it, so that ExcluirLinha later takes off exactly
  // what is added to ValorTotalPago below.
  l.Valor = recebido;
  l.ValeCreditoIdpk = valeIdpk;
  venda_.ValorTotalPago = Arredondar2(venda_.ValorTotalPago + recebido);
  // From now on CarregarLinhas keeps the lines even if the sale's total changes.
  if (vale) venda_.ExisteValeCredito = true;
  return r;
}

// Checks in order the form, the customer, what is already paid and the amount, and only then
// writes. Each refusal returns an empty result; all but the one for a form without id also tell
// the operator.
TResultadoLinha TPagamentoVenda::AdicionarLinha(const TFormaPagamento& forma, double valor) {
  venda_.ValorTotalVenda = Arredondar2(venda_.ValorTotalVenda);
  venda_.ValorTotalPago = Arredondar2(venda_.ValorTotalPago);
  if (forma.Idpk.trimmed().isEmpty()) return {};
  if (ComParcelas(forma.Classificacao) && venda_.ClienteSituacao == TSituacaoCliente::scBloqueado) {
    ctx_.Aviso(QStringLiteral("O cliente informado está com a situação cadastral bloqueada, não é possível fazer vendas "
                              "parceladas!"),
               "info", 5);
    return {};
  }
  if (Pago()) {
    ctx_.Aviso(QStringLiteral("O valor a pagar ja foi pago"), "aviso", 3);
    return {};
  }
  // In whole cents from here on: what is received, applied and given back add up exactly.
  const long long recebido = kv::core::ParaCentavos(valor);
  if (recebido <= 0) {
    ctx_.Aviso(QStringLiteral("Favor informar o valor a pagar"), "aviso", 3);
    return {};
  }
  const long long total = kv::core::ParaCentavos(venda_.ValorTotalVenda);
  const long long pago = kv::core::ParaCentavos(venda_.ValorTotalPago);
  const long long falta = std::max(0LL, total - pago);
  // With 40,00 missing, 50,00 is accepted in cash and refused on a card.
  if (recebido > falta && !forma.Regra.AceitaTroco) {
    ctx_.Aviso(QStringLiteral("Apenas a forma de pagamento \"Dinheiro\" e \"Cheque\" aceita valor maior que o total!"),
               "aviso", 3);
    return {};
  }
  // Total 100,00, paid 60,00 and received 50,00 give 10,00 of change, so 40,00 is applied to the
  // sale.
  const long long troco = std::max(0LL, pago + recebido - total);
  return GravarLinha(forma, kv::core::DeCentavos(recebido), kv::core::DeCentavos(recebido - troco),
                     kv::core::DeCentavos(troco), {});
}

// A voucher gives no change, so it may cover at most what is missing, and the same value is stored
// as received and applied.
TResultadoLinha TPagamentoVenda::AdicionarVale(const TFormaPagamento& forma, const QString& valeIdpk, double valor) {
  const double v = Arredondar2(valor);
  // A zero amount is refused as for every other form: it would write a line of nothing tied to the voucher.
  if (valeIdpk.trimmed().isEmpty() || v <= 0) {
    ctx_.Aviso(QStringLiteral("Informe um valor maior que zero para utilizar o vale-crédito!"), "aviso", 3);
    return {};
  }
  if (Pago()) {
    ctx_.Aviso(QStringLiteral("O valor a pagar ja foi pago"), "aviso", 3);
    return {};
  }
  // The second test lets through a value that equals the missing amount to the cent but is a hair
  // above it as a double.
  if (v > Falta() && !MesmoCentavo(v, Falta())) {
    ctx_.Aviso(QStringLiteral("Não é possível informar o valor maior que o faltante a receber!"), "aviso", 3);
    return {};
  }
  return GravarLinha(forma, v, v, 0, valeIdpk.trimmed());
}

// Returns false, with the paid sum untouched, when the charge was received or the database
// refused. A line that has no id yet was never stored, so only the sum is corrected.
bool TPagamentoVenda::ExcluirLinha(const TLinhaPagamento& linha) {
  if (linha.Recebido) return false;  // a paid charge stays on the sale
  if (!linha.VendaFormaPgtoIdpk.trimmed().isEmpty()) {
    bool ok = false;
    const qint64 id = linha.VendaFormaPgtoIdpk.trimmed().toLongLong(&ok);
    // GravarLinha's own ids are text too, so they are read back as a number; one that can't be
    // read is treated as local.
    const bool local = !ok || id < 1;
    try {
      ctx_.ExecInTransaction([&] { ExcluirLinhaBanco(linha.VendaFormaPgtoIdpk, local, linha.CartaoIdpk, linha.PixIdpk); });
    } catch (const std::exception& e) {
      ctx_.Registrar(e, local ? "ExcluirFormaPagamento2" : "ExcluirFormaPagamento1", kUnidadePagamentoVenda);
      return false;
    }
  }
  // Takes off Valor, the received amount, just as GravarLinha added it; change disappears together
  // with its line.
  venda_.ValorTotalPago = Arredondar2(venda_.ValorTotalPago - linha.Valor);
  // What is left on the sale decides the flags, not the line that went.
  try {
    // Another instalment, voucher or received line may remain, so the flags are read from the
    // database. They matter afterwards because CarregarLinhas keeps or drops the lines by them. If
    // reading fails the line is gone all the same, so the result stays true.
    venda_.ExisteCrediario = TVenda::ExisteParcelasVenda(ctx_, venda_.VendaIdpk);
    venda_.ExisteValeCredito = TVenda::ExisteValeCreditoVenda(ctx_, venda_.VendaIdpk);
    venda_.ExistePagamentoAntecipado = TVenda::ExisteCobrancaRecebidaVenda(ctx_, venda_.VendaIdpk);
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "ExcluirFormaPagamento", kUnidadePagamentoVenda);
  }
  return true;
}

// Records a charge that no terminal reports, under "pix" for classification 7 and "cartao" for the
// others. The line must already be stored, as its id is passed on; the new id is kept in the
// matching field, so that ExcluirLinha can remove the movement as well. aplicado is passed
// separately because linha.Valor may include change.
QString TPagamentoVenda::ReceberSemIntegracao(TLinhaPagamento& linha, double aplicado) {
  const bool pix = linha.Classificacao == 7;
  const QString id = venda_.InserirCobrancaNaoIntegrada(pix ? QStringLiteral("pix") : QStringLiteral("cartao"),
                                                        linha.FormaPgtoIdpk, linha.VendaFormaPgtoIdpk, linha.ContaIdpk,
                                                        linha.Classificacao, aplicado);
  (pix ? linha.PixIdpk : linha.CartaoIdpk) = id;
  return id;
}

// ---------------------------------------------------------------------------------------------
// Totals, discount and other values
// ---------------------------------------------------------------------------------------------

namespace {

// produtos is before discount, and total is produtos less desconto plus freight, insurance and
// other expenses. liquido and bruto are weights, not money.
struct TotaisVenda {
  double produtos = 0, desconto = 0, total = 0;
  double volumes = 0, liquido = 0, bruto = 0;
};

// Only active lines without a parent: the parts of a kit are rows as well, and counting them would
// add the kit's value twice.
constexpr const char* kSqlItens =
    "select vei_valor_unitario, vei_quantidade, vei_desconto_valor, vei_desconto_tipo, vei_volume_qtde, "
    "vei_peso_liquido, vei_peso_bruto from venda_itens where vei_item_pai_idpk is null and situacao = 'A' "
    "and vei_venda_idpk = :venda";

// NFC-e rows an earlier issue of the sale left (any but authorised ones).
constexpr const char* kSqlNfceDaVenda =
    "select first 1 1 as x from nfce where nof_status <> 3 and nof_origem = 1 and "
    "(nof_origem_id = :id or origem_idempotente = :chave)";

// The sale's totals summed by the engine, for a sale whose every item has a total on whole cents and
// no discount in percent (a shop's usual sale): one row comes back instead of one per item (0.15 ms
// against 0.7 ms for 200 items). "complexos" counts the items that need the rounding below; a sale
// with any of them is summed item by item. On whole cents both roundings agree, so the totals are
// those of the loop below, to the cent.
constexpr const char* kSqlSomaItens =
    "select sum(iif(abs(centavos_item - round(centavos_item)) > 0.000001 or (desconto > 0 and tipo = '%'), 1, 0)) "
    "as complexos, sum(round(centavos_item)) as centavos, sum(iif(desconto > 0, desconto, 0)) as desconto, "
    "sum(ceiling(volumes * qtde - 0.000000001)) as volumes, sum(liquido * qtde) as liquido, "
    "sum(peso_bruto * qtde) as bruto from (select "
    "cast(vei_valor_unitario as double precision) * vei_quantidade * 100 as centavos_item, "
    "cast(vei_quantidade as double precision) as qtde, coalesce(vei_desconto_valor, 0) as desconto, "
    "vei_desconto_tipo as tipo, coalesce(vei_volume_qtde, 0) as volumes, coalesce(vei_peso_liquido, 0) as liquido, "
    "coalesce(vei_peso_bruto, 0) as peso_bruto "
    "from venda_itens where vei_item_pai_idpk is null and situacao = 'A' and vei_venda_idpk = :venda)";

// The sale's totals from its items, read through the write transaction (`escrita`) or by a reader.
TotaisVenda SomarItens(ContextoVenda& ctx, const TVenda& venda, bool escrita) {
  // Inside a transaction the write connection must be used, so that the sum includes items changed
  // there and not yet committed.
  const auto ler = [&](const char* sql) {
    return escrita ? ctx.Escrever(sql, {{"venda", Id(venda.VendaIdpk)}}) : ctx.Ler(sql, {{"venda", Id(venda.VendaIdpk)}});
  };
  // These three come from the object and not from the sale's row, so a caller that changes them
  // must set them on venda before asking for the sum.
  const double outros = venda.ValorTotalFrete + venda.ValorTotalSeguro + venda.ValorTotalOutrasDespesas;
  TotaisVenda t;
  {
    auto s = ler(kSqlSomaItens);
    // 3 × 1,50 makes 450 whole cents and can be summed by the engine; 0,335 × 9,99 makes 334,665
    // cents, so that sale goes through the loop.
    if (s->FieldByName("complexos").AsInteger() == 0) {
      // The query sums in cents, so this brings the value back to reais.
      const double produtos = s->FieldByName("centavos").AsFloat() / 100;
      const double desconto = s->FieldByName("desconto").AsFloat();
      t.produtos = Arredondar2(produtos);
      t.desconto = Arredondar2(desconto);
      t.total = Arredondar2(produtos - desconto + outros);
      t.volumes = s->FieldByName("volumes").AsFloat();
      t.liquido = s->FieldByName("liquido").AsFloat();
      t.bruto = s->FieldByName("bruto").AsFloat();
      return t;
    }
  }
  auto q = ler(kSqlItens);
  // The columns are looked up once: a large sale has hundreds of rows.
  const db::Field& unitario = q->FieldByName("vei_valor_unitario");
  const db::Field& quantidade = q->FieldByName("vei_quantidade");
  const db::Field& descontoValor = q->FieldByName("vei_desconto_valor");
  const db::Field& descontoTipo = q->FieldByName("vei_desconto_tipo");
  const db::Field& volume = q->FieldByName("vei_volume_qtde");
  const db::Field& liquido = q->FieldByName("vei_peso_liquido");
  const db::Field& bruto = q->FieldByName("vei_peso_bruto");
  for (q->First(); !q->Eof(); q->Next()) {
    const double unit = unitario.AsFloat();
    const double qtde = quantidade.AsFloat();
    const double dv = descontoValor.AsFloat();
    double d = 0;
    // A percentage becomes reais per item, rounded to the cent: 10 % of 2 × 9,99 is 1,998 and
    // counts as 2,00. A discount of 0 or less is ignored.
    if (dv > 0) d = descontoTipo.AsString() == "%" ? Arredondar2(unit * qtde * (dv / 100)) : dv;
    // Rounded per item before summing, so the products total equals the sum of the line values;
    // rounding only the final sum could differ by cents.
    const double g = Arredondar2(unit * qtde);
    t.desconto += d;
    t.produtos += g;
    t.total += g - d;
    // Part of a volume counts as a whole one, so 2,5 becomes 3. The small subtraction keeps a
    // product such as 3,0000000000000004, which is 3 but for binary rounding, from becoming 4.
    t.volumes += std::ceil(volume.AsFloat() * qtde - 1e-9);
    t.liquido += liquido.AsFloat() * qtde;
    t.bruto += bruto.AsFloat() * qtde;
  }
  // Freight, insurance and other expenses are added once to the sale's total, and neither to its
  // products nor to its discount.
  t.total = Arredondar2(t.total + outros);
  t.produtos = Arredondar2(t.produtos);
  t.desconto = Arredondar2(t.desconto);
  return t;
}

// The sale's totals from its items, written to its row; inside the caller's transaction.
constexpr const char* kSqlGravarTotais =
    "update venda set sincronizacao = 1, ven_valor_total = :total, ven_volume_qtde = :volumes, "
    "ven_peso_bruto = :bruto, ven_peso_liquido = :liquido, ven_produtos_valor = :produtos, ven_desconto_tipo = '$', "
    "ven_desconto_valor = :desconto, ven_total_frete = :frete, ven_total_seguro = :seguro, "
    "ven_total_despesas_acessorias = :outras, ven_ultima_alteracao = :agora where ven_idpk = :id";

// Sums through the write connection and stores the result, so it must come after every item change
// of the same transaction. The discount type is written as '$' because percentages have become
// reais in the sum.
TotaisVenda GravarTotais(ContextoVenda& ctx, const TVenda& venda) {
  const TotaisVenda t = SomarItens(ctx, venda, true);
  auto u = ctx.Escrever(kSqlGravarTotais,
      {{"total", db::Value(t.total)},
       {"volumes", db::Value(t.volumes)},
       {"bruto", db::Value(t.bruto)},
       {"liquido", db::Value(t.liquido)},
       {"produtos", db::Value(t.produtos)},
       {"desconto", db::Value(t.desconto)},
       {"frete", db::Value(Arredondar2(venda.ValorTotalFrete))},
       {"seguro", db::Value(Arredondar2(venda.ValorTotalSeguro))},
       {"outras", db::Value(Arredondar2(venda.ValorTotalOutrasDespesas))},
       {"agora", db::Value(ctx.Agora())},
       {"id", Id(venda.VendaIdpk)}});
  // No row updated means the sale doesn't exist. Throwing inside the transaction keeps the
  // caller's earlier item changes from being committed.
  if (u->RowsAffected() != 1) throw EVendaNaoEncontrada();
  return t;
}

// The totals could not be written: the operator is told, the failure logged; false for the caller.
bool FalhaNosTotais(ContextoVenda& ctx, const std::exception& e) {
  // The operator gets the translated message, while the log gets the exception itself.
  ctx.Aviso(QStringLiteral("Não foi possível atualizar os totais da venda\r\n") + Msg(e), "erro", 5);
  ctx.Registrar(e, "AtualizarTotais1", kUnidadePagamentoVenda);
  return false;
}

// Called after the transaction and not inside it; otherwise the object would hold totals that a
// failed commit never stored. Volumes and weights are written to the row only.
void Assumir(TVenda& venda, const TotaisVenda& t) {
  venda.ValorTotalDescontoReais = t.desconto;
  venda.ValorTotalProdutos = t.produtos;
  venda.ValorTotalVenda = t.total;
}

}  // namespace

// False means there is no sale id, or the write failed and the operator was told; a sale that no
// longer exists throws instead. On false the totals in venda_ are unchanged.
bool TPagamentoVenda::AtualizarTotais() {
  if (venda_.VendaIdpk.isEmpty()) return false;
  TotaisVenda t;
  try {
    ctx_.ExecInTransaction([&] { t = GravarTotais(ctx_, venda_); });
  } catch (const EVendaNaoEncontrada&) {
    throw;
  } catch (const std::exception& e) {
    return FalhaNosTotais(ctx_, e);
  }
  Assumir(venda_, t);
  return true;
}

// Gives the percentage for a discount held in reais: 15,00 on products of 120,00 is 12,5. Without
// products it is 0, which avoids the division.
double TPagamentoVenda::DescontoPercentual() const {
  if (venda_.ValorTotalProdutos <= 0) return 0;
  return Arredondar2(venda_.ValorTotalDescontoReais / venda_.ValorTotalProdutos * 100);
}

// An empty result means accepted. Nothing is changed here, so a screen can check the text before
// it calls AplicarDesconto.
QString TPagamentoVenda::ValidarDesconto(const QString& texto, bool percentual) const {
  double v = 0;
  if (!LerValorTotalizador(texto, v) || v < 0) return QStringLiteral("Valor inválido!");
  // 0 is accepted even when the products total is 0, since it removes the discount. An amount in
  // reais is rounded before comparing: 49,999 on products of 50,00 counts as 50,00 and is refused.
  if (v != 0 && ((percentual && v >= 100) || (!percentual && Arredondar2(v) >= venda_.ValorTotalProdutos)))
    return QStringLiteral("Não é permitido o valor de desconto maior ou igual ao valor total dos produtos!");
  return {};
}

// Spreads one discount for the whole sale over its items, each in proportion to its value, then
// rewrites kits and totals in the same transaction. It replaces the discounts the items had,
// unless the sale already carries this very amount.
bool TPagamentoVenda::AplicarDesconto(const QString& texto, bool percentual) {
  if (venda_.VendaIdpk.isEmpty()) return false;
  double campo = 0;
  // A text that can't be read counts as 0 and clears the discount; ValidarDesconto is where it
  // gets its message.
  if (!LerValorTotalizador(texto, campo)) campo = 0;
  // From here on the discount is in reais: 10 % of 89,90 is 8,99. The percentage applies to the
  // products total held in memory.
  const double d = percentual ? Arredondar2(campo / 100 * venda_.ValorTotalProdutos) : Arredondar2(campo);
  TotaisVenda t;
  try {
    ctx_.ExecInTransaction([&] {
      auto v = ctx_.Escrever("select ven_produtos_valor, ven_desconto_valor from venda where ven_idpk = :id",
                             {{"id", Id(venda_.VendaIdpk)}});
      if (v->IsEmpty()) throw EVendaNaoEncontrada();
      const double produtos = v->FieldByName("ven_produtos_valor").AsFloat();
      // When the sale's discount is already this amount, the items keep their own types and values
      // and only their totals are written again. Without this, confirming an unchanged field would
      // level out discounts given item by item.
      const bool mesmo = MesmoCentavo(v->FieldByName("ven_desconto_valor").AsFloat(), d);
      auto itens = ctx_.Escrever(
          "select vei_idpk, vei_valor_unitario, vei_quantidade, vei_desconto_tipo, vei_desconto_valor, "
          "vei_produto_tipo from venda_itens where (vei_item_pai_idpk is null) and (vei_venda_idpk = :venda) "
          "and (situacao = 'A')",
          {{"venda", Id(venda_.VendaIdpk)}});
      const int n = itens->RecordCount();
      // What is still to be given out; it reaches the last item as the exact remainder.
      double resto = d;
      int i = 0;
      // Collected during the loop and handled after it, once every line has its final discount.
      std::vector<QString> kits;
      for (itens->First(); !itens->Eof(); itens->Next(), ++i) {
        const double unit = itens->FieldByName("vei_valor_unitario").AsFloat();
        const double qtde = itens->FieldByName("vei_quantidade").AsFloat();
        QString tipo = Texto(*itens, "vei_desconto_tipo");
        double desconto = itens->FieldByName("vei_desconto_valor").AsFloat();
        if (d > 0 && !mesmo) {
          // A products total of 0 gives no share rather than a division by zero.
          const double parte = produtos > 0 ? unit * qtde * 100 / produtos : 0;
          tipo = QStringLiteral("$");
          // The last item takes the remainder, so the shares add up to d to the cent: 10,00 over
          // three items of 10,00 gives 3,33, 3,33 and 3,34.
          if (i == n - 1) {
            desconto = resto;
          } else {
            // Shares that each round up (1 % of six items of 1,50: 0,02 each for 0,09) left the last item a
            // negative discount and the sale more off than asked: none takes more than is left.
            desconto = std::min(Arredondar2(parte / 100 * d), std::max(0.0, resto));
            resto = Arredondar2(resto - desconto);
          }
        } else if (d <= 0) {
          desconto = 0;
        }
        // The gross value is rounded before the discount comes off, as SomarItens does for the
        // products total.
        double total = Arredondar2(unit * qtde);
        if (desconto > 0)
          total = Arredondar2(total - (tipo == QLatin1String("%") ? Arredondar2(total * desconto / 100) : desconto));
        ctx_.Escrever(
            "update venda_itens set vei_desconto_tipo = :tipo, vei_desconto_valor = :desconto, "
            "vei_valor_total = :total where vei_idpk = :id",
            {{"tipo", TextoOuNulo(tipo)},
             {"desconto", db::Value(Arredondar2(desconto))},
             {"total", db::Value(total)},
             {"id", itens->FieldByName("vei_idpk").GetValue()}});
        if (Texto(*itens, "vei_produto_tipo") == QLatin1String("K")) kits.push_back(Texto(*itens, "vei_idpk"));
      }
      // A kit's parts follow from its line, so they are rewritten only after the new discount is
      // stored on it.
      for (const QString& kit : kits) venda_.InsereAlteraProdutoCompostoVenda(kit, venda_.VendaIdpk);
      // Last in the transaction, because it sums the item rows just written.
      t = GravarTotais(ctx_, venda_);
    });
  } catch (const EVendaNaoEncontrada&) {
    throw;
  } catch (const std::exception& e) {
    ctx_.Aviso(QStringLiteral("Não foi possível recalcular os itens para atualizar o total da venda\r\n") + Msg(e),
               "erro", 5);
    ctx_.Registrar(e, "TotalizadorRecalcular", kUnidadePagamentoVenda);
    return false;
  }
  // Must stand before Assumir, which overwrites the old discount this compares with.
  if (!MesmoCentavo(d, venda_.ValorTotalDescontoReais)) AlterouDesconto = true;
  Assumir(venda_, t);
  return true;
}

// Reads the three amounts, then spreads them over the items. campoInvalido receives the position
// of a text that can't be read (0 freight, 1 insurance, 2 other expenses); it is not set for
// negative values.
bool TPagamentoVenda::AplicarOutrosValores(const QString& frete, const QString& seguro, const QString& outras,
                                           int* campoInvalido) {
  const QString textos[3] = {frete, seguro, outras};
  static const char* const invalidos[3] = {"Valor de frete inválido!", "Valor de seguro inválido!",
                                           "Valor de outras despesas inválido!"};
  double v[3];
  for (int i = 0; i < 3; ++i) {
    if (!LerValorTotalizador(textos[i], v[i])) {
      if (campoInvalido) *campoInvalido = i;
      ctx_.Aviso(QString::fromUtf8(invalidos[i]), "erro", 3);
      return false;
    }
    // Rounded now, so that the comparison with the current values and the amounts stored use the
    // same cents.
    v[i] = Arredondar2(v[i]);
  }
  if (v[0] < 0 || v[1] < 0 || v[2] < 0) {
    ctx_.Aviso(QStringLiteral("Frete, seguro e outras despesas não podem ter valor negativo!"), "aviso", 4);
    return false;
  }
  // Nothing changed, so success is returned without a transaction and AlterouDesconto stays as it
  // was.
  if (MesmoCentavo(v[0], venda_.ValorTotalFrete) && MesmoCentavo(v[1], venda_.ValorTotalSeguro) &&
      MesmoCentavo(v[2], venda_.ValorTotalOutrasDespesas))
    return true;
  // The new values must be on venda_ before the transaction, since the totals are computed from
  // it; the old ones are kept to be put back on a failure.
  const double antes[3] = {venda_.ValorTotalFrete, venda_.ValorTotalSeguro, venda_.ValorTotalOutrasDespesas};
  venda_.ValorTotalFrete = v[0];
  venda_.ValorTotalSeguro = v[1];
  venda_.ValorTotalOutrasDespesas = v[2];
  TotaisVenda t;
  try {
    // The spread, the kits' parts and the totals commit together.
    ctx_.ExecInTransaction([&] {
      ExigirVenda();
      venda_.RatearFreteSeguroOutrasDespesas();
      // With nothing left to spread, the earlier shares are cleared on every active line, the
      // parts of kits included.
      if (v[0] == 0 && v[1] == 0 && v[2] == 0)
        ctx_.Escrever(
            "update venda_itens set vei_frete = 0, vei_seguro = 0, vei_outras_despesas = 0 where vei_venda_idpk = "
            ":venda and situacao = 'A'",
            {{"venda", Id(venda_.VendaIdpk)}});
      auto kits = ctx_.Escrever(
          "select vei_idpk from venda_itens where vei_venda_idpk = :venda and vei_item_pai_idpk is null "
          "and vei_produto_tipo = 'K' and situacao = 'A'",
          {{"venda", Id(venda_.VendaIdpk)}});
      // The ids are read to the end first, because rewriting a kit changes the table being read.
      std::vector<QString> ids;
      for (kits->First(); !kits->Eof(); kits->Next()) ids.push_back(Texto(*kits, "vei_idpk"));
      // After the spread, so that the parts are rewritten from the kit line's new amounts.
      for (const QString& kit : ids) venda_.InsereAlteraProdutoCompostoVenda(kit, venda_.VendaIdpk);
      t = GravarTotais(ctx_, venda_);
    });
  } catch (const std::exception& e) {
    // The transaction didn't commit, so the object goes back to what the database still holds.
    venda_.ValorTotalFrete = antes[0];
    venda_.ValorTotalSeguro = antes[1];
    venda_.ValorTotalOutrasDespesas = antes[2];
    // Tested here and not in a handler of its own, so that a missing sale also restores the three
    // values before the exception goes on.
    if (dynamic_cast<const EVendaNaoEncontrada*>(&e)) throw;
    ctx_.Aviso(QStringLiteral("Não foi possível aplicar frete, seguro e outras despesas.\r\n") + Msg(e), "erro", 5);
    ctx_.Registrar(e, "AplicarFreteSeguroOutrasDespesas", kUnidadePagamentoVenda);
    return false;
  }
  // The same flag as for a discount: it is raised here although only freight, insurance or other
  // expenses changed.
  AlterouDesconto = true;
  Assumir(venda_, t);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Finishing
// ---------------------------------------------------------------------------------------------

void TPagamentoVenda::PrepararComandosEntrada() {
  // The same statement is prepared on both connections because SomarItens may run on either. The
  // texts must be the very constants used later, or the preparation would serve other statements.
  ctx_.PrepararLeitura(kSqlSomaItens);
  ctx_.PrepararEscrita(kSqlSomaItens);
  ctx_.PrepararEscrita(kSqlGravarTotais);
  venda_.PrepararComandosRateio();
  venda_.PrepararComandoExisteItens();
  ctx_.PrepararLeitura(kSqlSomaLinhas);
  ctx_.PrepararLeitura(kSqlLinhas);
}

// Prepares the reader's NFC-e check only; the write transaction in PrepararFinalizacao uses a
// different text.
void TPagamentoVenda::PrepararComandosFinalizacao() {
  if (venda_.VendaIdpk.isEmpty()) return;
  ctx_.PrepararLeitura(kSqlNfceDaVenda);
  ctx_.PrepararLeitura(kSqlSomaItens);
  venda_.PrepararComandosFinalizacao();
}

// The last gate before a sale is finished. The order counts: pending charges and the paid amount
// are checked before any NFC-e row is removed, then the totals are stored again and the payment is
// checked against them. False means the sale stays open, with a message shown.
bool TPagamentoVenda::PrepararFinalizacao() {
  venda_.ValorTotalVenda = Arredondar2(venda_.ValorTotalVenda);
  venda_.ValorTotalPago = Arredondar2(venda_.ValorTotalPago);
  try {
    if (TVenda::ExisteCobrancaPendenteVenda(ctx_, venda_.VendaIdpk)) {
      ctx_.Aviso(QStringLiteral("Não é possivel finalizar a venda sem ter recebido o pagamento!"), "aviso", 3);
      return false;
    }
  } catch (const std::exception& e) {
    // Fault mended: a failed check would leave the cashier pressing finish with no word of why nothing happens.
    ctx_.Aviso(QStringLiteral("Não foi possível verificar as cobranças da venda!\r\n") + Msg(e), "erro", 5);
    ctx_.Registrar(e, "btnFinalizarVendaTap", kUnidadePagamentoVenda);
    return false;
  }
  // The total is tested on its own because CalcularFaltaTroco reports a total of 0 with nothing
  // paid as Pago.
  if (!(venda_.ValorTotalVenda > 0 && !Falta())) {
    ctx_.Aviso(QStringLiteral("Não é possivel finalizar a venda sem ter todo o valor pago!"), "aviso", 3);
    return false;
  }
  try {
    // NFC-e rows an earlier issue of this sale left: looked for by a reader, so that the usual sale,
    // which has none, costs no write transaction here.
    const bool comNfce =
        !ctx_.Ler(kSqlNfceDaVenda, {{"id", db::Value(venda_.VendaIdpk)}, {"chave", db::Value(venda_.IdEmpotente)}})
             ->IsEmpty();
    // Only collected inside the transaction; the deletions wait until it has ended and no note
    // turned out to be unanswered.
    std::vector<QString> nuncaEnviadas;
    bool semResposta = false;
    if (comNfce) ctx_.ExecInTransaction([&] {
      // Asked again through the write connection, now with status and error, as the reader's
      // answer only told that some row exists.
      auto nfces = ctx_.Escrever(
          "select nof_idpk, nof_status, nof_erro from nfce where nof_status <> 3 and nof_origem = 1 and "
          "(nof_origem_id = :id or origem_idempotente = :chave)",
          {{"id", db::Value(venda_.VendaIdpk)}, {"chave", db::Value(venda_.IdEmpotente)}});
      for (nfces->First(); !nfces->Eof(); nfces->Next()) {
        const int status = nfces->FieldByName("nof_status").AsInteger();
        // A cancelled (4) or reversed (6) NFC-e was authorised by the tax authority: deleting it would
        // lose a fiscal document and the number it used.
        if (status == 4 || status == 6) continue;
        // Fault mended: a note sent without the authority's answer may be authorised; deleted here, the
        // fiscal document would be lost and its number given to the next note. It is asked for first by
        // "Finalizar e Emitir NFC-e", which finishes the sale with it when it was authorised.
        if (NotaSemResposta(status, Texto(*nfces, "nof_erro"))) semResposta = true;
        nuncaEnviadas.push_back(Texto(*nfces, "nof_idpk"));
      }
    });
    // One unanswered note is enough to stop, and it does so before any of the collected notes is
    // deleted.
    if (semResposta) {
      ctx_.Aviso(QStringLiteral("A NFC-e desta venda foi enviada à SEFAZ sem resposta e pode ter sido autorizada.\r\n"
                                "Use \"Finalizar e Emitir NFC-e\": a SEFAZ é consultada antes de um novo envio."),
                 "aviso", 6);
      return false;
    }
    if (!nuncaEnviadas.empty()) {
      // Without a handler the notes can't be removed; throwing leads to the message below instead
      // of finishing with them in place.
      if (!ExcluirNfce) throw std::runtime_error("A NFC-e não enviada desta venda não pôde ser excluída.");
      for (const QString& nfce : nuncaEnviadas) ExcluirNfce(nfce);
    }
  } catch (const std::exception& e) {
    // Fault mended: a failed NFC-e clean-up would leave the cashier on the screen with no word of why.
    ctx_.Aviso(QStringLiteral("Não foi possível finalizar a venda!\r\n\r\n") + Msg(e), "erro", 5);
    ctx_.Registrar(e, "btnFinalizarVendaTap", kUnidadePagamentoVenda);
    return false;
  }
  // The totals from the items as they are now, stored again.
  // Fault mended: going on after a failed write would finish the sale with totals never stored.
  if (!AtualizarTotais()) return false;
  // Fault mended (a sale finished under-paid): the rewritten total may exceed what was paid.
  if (Falta() > 0) {
    ctx_.Aviso(QStringLiteral("Não é possivel finalizar a venda sem ter todo o valor pago!"), "aviso", 3);
    return false;
  }
  try {
    // Runs only once the sale is known to be paid. A failure here is logged and doesn't hold the
    // sale back, since the payment itself has been checked.
    venda_.VerificarInserirCobrancasNaoIntegradas();
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "btnFinalizarVendaClick\\VerificarInserirCobrancasNaoIntegradas", kUnidadePagamentoVenda);
  }
  return true;
}

// Empty when everything is in place. Otherwise it names what is lacking, with at most one sentence
// on the certificate: a missing one is not also called inactive.
QString AvisoCertificadoCsc(bool certificadoPreenchido, bool certificadoAtivo, bool cscPreenchido) {
  if (certificadoPreenchido && certificadoAtivo && cscPreenchido) return {};
  QString r;
  if (!certificadoPreenchido)
    r += QStringLiteral("Certificado digital não foi informado no sistema.\r\n");
  else if (!certificadoAtivo)
    r += QStringLiteral("Certificado digital não esta ativo.\r\n");
  // Independent of the certificate, so both can appear: an inactive certificate and no CSC give
  // two sentences before the closing one.
  if (!cscPreenchido) r += QStringLiteral("Código CSC não esta informado no sistema.\r\n");
  return r + QStringLiteral("Clique para configurar!");
}

}  // namespace kv::sale
