// Price table, customer and payments of the current sale (methods of TVenda).
#include <stdexcept>
#include <vector>

#include "sale/arredondamento.h"
#include "sale/classe_venda.h"
#include "sale/rateio.h"

namespace kv::sale {

namespace {

constexpr const char* kUnidadeClasseVendaPrecosPagamentos = "classe.venda";

// Card and PIX lines taken outside the integrations whose charge is not recorded yet.
constexpr const char* kSqlCobrancasNaoIntegradas =
    "select vfp.vfp_idpk, vfp.vfp_forma_pagamento_idpk, vfp.vfp_financeiro_conta_idpk, vfp.vfp_classificacao, "
    "vfp.vfp_forma_pagamento_valor from venda_forma_pagamento vfp "
    "left outer join financeiro_movimento_pix fmp on fmp.fmp_idpk = vfp.vfp_antecipado_pix_idpk "
    "left outer join financeiro_movimento_cartao fmc on fmc.fmc_idpk = vfp.vfp_antecipado_cartao_idpk "
    "where vfp.vfp_venda_idpk = :venda and vfp.situacao = 'A' and vfp.vfp_cobranca_integrada = 'N' "
    "and vfp.vfp_classificacao in (3, 4, 7, 10) and coalesce(fmp.fmp_status, '') <> 'Liquidado' "
    "and coalesce(fmc.fmc_status, '') not in ('Recebido', 'Confirmado')";

// Parses an id that must be present: blank, non-numeric or overflowing text throws, so a statement
// never runs with a made-up key. Optional ids go through IdOuNulo instead. A leading minus is
// accepted, and "-15" becomes -15: ExcluirFormasPagamentoVenda relies on that sign.
db::Value Id(const QString& id) {
  bool ok = false;
  const qint64 v = id.trimmed().toLongLong(&ok);
  if (!ok) throw std::runtime_error("Identificador invalido: " + id.toStdString());
  return db::Value(static_cast<long long>(v));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Price table and customer
// ---------------------------------------------------------------------------------------------

void TVenda::PreencherTabelaPrecoVenda(const QString& ATabelaPrecoIdpk, bool AVendedor, bool ACliente) {
  // A blank table id is valid input: it takes the sale off its table, and RepricarItens then
  // prices the lines without one. Only a missing sale makes the call do nothing.
  if (VendaIdpk.isEmpty()) return;
  // The transaction below changes the member before it commits. A rollback restores the rows but
  // not C++ fields, so the old id is kept for the catch.
  const QString anterior = TabelaPrecoIdpk;
  std::pair<double, double> totais;
  try {
    // The table, the lines' new prices and the sale's totals commit together: committed apart, a failed
    // re-pricing left the sale under a table its prices did not follow.
    ctx_.ExecInTransaction([&] {
      ctx_.Escrever("update venda set ven_tabela_preco_idpk = :tabela where ven_idpk = :id",
                    {{"tabela", IdOuNulo(ATabelaPrecoIdpk)}, {"id", Id(VendaIdpk)}});
      // Must come before RepricarItens, which takes the table from this member and not from the
      // parameter. The trim turns an id made of blanks into an empty one, which RepricarItens
      // reads as "no table".
      TabelaPrecoIdpk = ATabelaPrecoIdpk.trimmed();
      RepricarItens();
      // Runs after the lines are re-priced, so that the sale's totals are those of the new prices.
      totais = GravarTotalVenda(VendaIdpk);
    });
  } catch (const std::exception& e) {
    // The error is logged and not passed on. The caller sees a sale unchanged in the database and
    // in memory: the flags, the totals and AtualizarTelaVenda below are not touched.
    TabelaPrecoIdpk = anterior;
    ctx_.Registrar(e, "PreencherTabelaPrecoVenda", kUnidadeClasseVendaPrecosPagamentos);
    return;
  }
  // Reached only once the transaction has succeeded. The two flags record where the table came
  // from, and RemoverClienteVenda later reads TabelaPrecoCliente to decide whether the table
  // leaves with the customer.
  TabelaPrecoVendedor = AVendedor;
  TabelaPrecoCliente = ACliente;
  ValorTotalVenda = totais.first;
  ValorTotalProdutos = totais.second;
  AtualizarTelaVenda = true;
}

void TVenda::AtualizaValoresItensTabelaPrecoVenda() {
  // Prices the lines again under the table the sale already has. Unlike PreencherTabelaPrecoVenda,
  // it changes neither the table id nor the flags that tell its origin, so there is no member to
  // put back on failure.
  if (VendaIdpk.isEmpty()) return;
  std::pair<double, double> totais;
  try {
    ctx_.ExecInTransaction([&] {
      RepricarItens();
      totais = GravarTotalVenda(VendaIdpk);
    });
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "AtualizaValoresItensTabelaPrecoVenda", kUnidadeClasseVendaPrecosPagamentos);
    return;
  }
  // The pair holds the sale's total first and the products' total second. Both are copied after
  // the transaction, so a failure leaves the old totals on the object, in step with the
  // rolled-back rows.
  ValorTotalVenda = totais.first;
  ValorTotalProdutos = totais.second;
  AtualizarTelaVenda = true;
}

// Expects to be called inside the caller's transaction, since it opens none itself and writes line
// by line. It must be followed by GravarTotalVenda, because it leaves the sale's own totals alone.
void TVenda::RepricarItens() {
  const bool comTabela = !TabelaPrecoIdpk.isEmpty();
  // Without a table, :tabela is bound as null, no table or exception row joins, and their columns
  // come back null. The package condition spells out the null case because null = null is not true
  // in SQL: a line sold by package matches the exception of that same package, and a line without
  // one matches the exception without one. Cancelled lines are returned and re-priced too; their
  // situacao matters only for the kits.
  auto linhas = ctx_.Escrever(
      "select vei.vei_idpk, vei.vei_quantidade, vei.vei_desconto_valor, vei.vei_desconto_tipo, "
      "vei.vei_produto_tipo, vei.vei_item_pai_idpk, vei.situacao, pro.pro_idpk, pro.pro_preco_venda, pcb.pcb_idpk, "
      "pcb.pcb_tipo_preco, pcb.pcb_valor, pcb.pcb_multiplicador, tpe.tpe_tipo_preco, tpe.tpe_preco, "
      "tap.tap_tipo_variacao, tap.tap_percentual, (select count(*) from item_adicional ita where "
      "ita.ita_venda_idpk = vei.vei_venda_idpk and ita.ita_venda_itens_idpk = vei.vei_idpk and "
      "ita.situacao = 'A') as adicionais from venda_itens vei "
      "left outer join produto pro on pro.pro_idpk = vei.vei_produto_idpk and pro.pro_empresa_idpk = :empresa "
      "left outer join produto_pacote_barra pcb on pcb.pcb_idpk = vei.vei_produto_pacote_barra_idpk "
      "left outer join tabela_preco tap on tap.tap_idpk = :tabela "
      "left outer join tabela_preco_excecao tpe on tpe.tpe_tabela_preco_idpk = :tabela and "
      "tpe.tpe_produto_idpk = vei.vei_produto_idpk and ((vei.vei_produto_pacote_barra_idpk is null and "
      "tpe.tpe_produto_pacote_barra_idpk is null) or tpe.tpe_produto_pacote_barra_idpk = "
      "vei.vei_produto_pacote_barra_idpk) where vei.vei_venda_idpk = :venda",
      {{"empresa", IdOuNulo(ctx_.Sessao.EmpresaAbertaIdpk)},
       {"tabela", comTabela ? Id(TabelaPrecoIdpk) : db::Value()},
       {"venda", Id(VendaIdpk)}});
  // Kits are noted here and spread after the loop, when their own lines already hold the new price
  // and the result is no longer being walked.
  std::vector<QString> kits;
  for (linhas->First(); !linhas->Eof(); linhas->Next()) {
    // A line with active add-ons keeps its price.
    if (linhas->FieldByName("adicionais").AsInteger() > 0) continue;
    // Kit parts are spread again from their re-priced kit line below: priced by their own products
    // they no longer added up to the kit, and the NFC-e's parts then differed from the sale's total.
    if (!linhas->FieldByName("vei_item_pai_idpk").IsNull()) continue;
    // A line whose product left the catalogue was priced at 0 (a free line): it keeps its price.
    if (linhas->FieldByName("pro_idpk").IsNull()) continue;
    // Left empty when the line has no package row, so that the price rule can tell "no package"
    // from a package whose value is 0.
    std::optional<PacotePreco> pacote;
    if (!linhas->FieldByName("pcb_idpk").IsNull())
      pacote =
          PacotePreco{linhas->FieldByName("pcb_tipo_preco").AsInteger(), linhas->FieldByName("pcb_valor").AsFloat(),
                      linhas->FieldByName("pcb_multiplicador").AsFloat()};
    // Follows the same idea as the package: an empty optional means the sale has no table, which
    // differs from a table with a percentage of 0.
    std::optional<TabelaPrecoRegra> tabela;
    if (comTabela) {
      TabelaPrecoRegra t;
      // A table with no variation type, or a table id that matched no row, counts as type 1.
      t.tipoVariacao =
          linhas->FieldByName("tap_tipo_variacao").IsNull() ? 1 : linhas->FieldByName("tap_tipo_variacao").AsInteger();
      t.percentual = linhas->FieldByName("tap_percentual").AsFloat();
      // The outer join gives a null type when the table has no exception for this product and
      // package. The line then follows the table's general percentage.
      if (!linhas->FieldByName("tpe_tipo_preco").IsNull())
        t.excecao = ExcecaoTabelaPreco{linhas->FieldByName("tpe_tipo_preco").AsInteger(),
                                       linhas->FieldByName("tpe_preco").AsFloat()};
      tabela = t;
    }
    // Yields two prices: unitario is what the line charges, while tabela is only stored beside it
    // in valor_unitario_tabela_preco.
    const PrecoLinha p = CalcularPrecoLinha(linhas->FieldByName("pro_preco_venda").AsFloat(), pacote, tabela);
    // Unit and table prices are written as the rule gives them (insertion rounds them, re-pricing not).
    const double unitario = p.unitario;
    // Rounding happens on the line's amount and not on the unit price. With quantity 3 and unit
    // price 1.234, the product 3.702 becomes a gross of 3.70; a discount of 0.50 then gives a
    // total of 3.20, while 1.234 is stored as it is.
    const double bruto = Arredondar2(linhas->FieldByName("vei_quantidade").AsFloat() * unitario);
    const std::string tipo = linhas->FieldByName("vei_desconto_tipo").AsString();
    // The stored discount type and value stay as they were; the amount they stand for is worked
    // out again on the new gross. That is why the update below writes no discount column.
    const double desconto =
        ValorDescontoLinha(bruto, tipo.c_str(), linhas->FieldByName("vei_desconto_valor").AsFloat());
    const double total = Arredondar2(bruto - desconto);
    ctx_.Escrever(
        "update venda_itens set vei_valor_unitario = :unit, vei_valor_total = :total, "
        "valor_unitario_tabela_preco = :tabela where vei_idpk = :id",
        {{"unit", db::Value(unitario)},
         {"total", db::Value(total)},
         {"tabela", db::Value(p.tabela)},
         {"id", linhas->FieldByName("vei_idpk").GetValue()}});
    // Only an active kit is spread again: the spread writes its parts active, and a cancelled kit's parts
    // came back into the stock check, the finish's stock and the upload.
    if (linhas->FieldByName("vei_produto_tipo").AsString() == "K" && Texto(*linhas, "situacao") == QLatin1String("A"))
      kits.push_back(Texto(*linhas, "vei_idpk"));
  }
  // Each kit spreads its new price over its parts, the lines skipped above for having a parent.
  // The call must stay after the loop's updates, or it would start from the kit's old price.
  for (const QString& kit : kits) InsereAlteraProdutoCompostoVenda(kit, VendaIdpk);
}

// Starts from approved, so a sale without a customer, or a customer with no local row, keeps that
// status. This also clears the status left by a previous customer.
void TVenda::VerificarSituacaoClienteVenda() {
  ClienteSituacao = TSituacaoCliente::scAprovado;
  if (VendaIdpk.isEmpty() || ClienteIdpk.isEmpty()) return;
  auto q = ctx_.Ler("select cli_situacaocadastro from cliente where cli_idpk = :id", {{"id", Id(ClienteIdpk)}});
  if (q->IsEmpty()) return;
  const int codigo = q->FieldByName("cli_situacaocadastro").AsInteger();
  ClienteSituacao = SituacaoClientePorCodigo(codigo);
  // Code 2 only warns the operator here. Nothing is refused in this method; the restriction
  // depends on whoever reads ClienteSituacao when a payment is chosen.
  if (codigo == 2)
    ctx_.Aviso(QStringLiteral("Cliente em situação irregular!\r\nSomente formas de pagamento sem parcelamento poderão "
                              "ser selecionadas."),
               "info", 5);
}

// Works in two stages: the customer's columns are cleared and committed, then the price table that
// came with the customer is replaced. The second stage has its own transaction, so a failed
// re-pricing still leaves the customer removed.
void TVenda::RemoverClienteVenda() {
  if (VendaIdpk.isEmpty()) return;
  try {
    ctx_.ExecInTransaction([&] {
      ctx_.Escrever(
          "update venda set ven_cliente_idpk = null, ven_cliente_nome = null, ven_cliente_apelido = null, "
          "ven_cliente_documento = null, ven_cliente_cep = null, ven_cliente_logradouro = null, "
          "ven_cliente_logradouro_numero = null, ven_cliente_complemento = null, ven_cliente_bairro = null, "
          "ven_cliente_cidade_idpk = null, ven_cliente_cidade = null, ven_cliente_uf = null, "
          "ven_cliente_pais_codigo = null, ven_cliente_fone = null, ven_cliente_email = null, "
          "ven_cliente_indicadorie = null where ven_idpk = :id",
          {{"id", Id(VendaIdpk)}});
    });
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "RemoverClienteVenda", kUnidadeClasseVendaPrecosPagamentos);
    return;
  }
  // Changed only after the update has succeeded; on failure the object goes on showing the
  // customer that the row still has.
  ClienteInformado = false;
  ClienteIdpk.clear();
  ClienteNomeDoc.clear();
  ClienteSituacao = TSituacaoCliente::scAprovado;
  // A table from another source survives the customer's removal. One brought by the customer gives
  // way to the session's table, marked as the seller's, or to none when the session has no table.
  // Both calls pass false for ACliente, so a successful change also clears this flag.
  if (TabelaPrecoCliente) {
    if (!ctx_.Sessao.TabelaPrecoIdpk.isEmpty())
      PreencherTabelaPrecoVenda(ctx_.Sessao.TabelaPrecoIdpk, true, false);
    else
      PreencherTabelaPrecoVenda(QString(), false, false);
  }
}

// ---------------------------------------------------------------------------------------------
// Payments and charges
// ---------------------------------------------------------------------------------------------

void TVenda::ExcluirFormasPagamentoVenda() {
  if (VendaIdpk.isEmpty()) return;
  try {
    ctx_.ExecInTransaction([&] {
      // The sign of the id tells the two kinds of sale apart: 812 has its payments marked 'C' and
      // kept, while -12 goes to ExcluirPagamentosLocais. The instalments are cancelled in the same
      // transaction as their payments, so neither is left active without the other.
      if (Id(VendaIdpk).AsInt64() >= 0) {
        // A sale the server numbered: its payments are cancelled and go back with the sale.
        ctx_.Escrever(
            "update venda_forma_pagamento_parcela set situacao = 'C' where vpp_venda_forma_pagamento_idpk in "
            "(select vfp_idpk from venda_forma_pagamento where vfp_venda_idpk = :venda)",
            {{"venda", Id(VendaIdpk)}});
        ctx_.Escrever("update venda_forma_pagamento set situacao = 'C' where vfp_venda_idpk = :venda",
                      {{"venda", Id(VendaIdpk)}});
      } else {
        ExcluirPagamentosLocais(VendaIdpk);
      }
    });
  } catch (const std::exception& e) {
    // The failure is logged and the method returns normally. A caller that depends on the payments
    // being gone can ask VerificaExisteFormasPagamentoVenda afterwards.
    ctx_.Registrar(e, "ExcluirFormasPagamentoVenda", kUnidadeClasseVendaPrecosPagamentos);
  }
}

// Counts active payments only, so a sale whose payments were all cancelled with 'C' answers false,
// the same as one that never had a payment.
bool TVenda::VerificaExisteFormasPagamentoVenda() {
  if (VendaIdpk.isEmpty()) return false;
  auto q = ctx_.Ler("select first 1 1 as x from venda_forma_pagamento where vfp_venda_idpk = :v and situacao = 'A'",
                    {{"v", Id(VendaIdpk)}});
  return !q->IsEmpty();
}

// Records a charge as already received and ties it to its payment. Returns the new movement's id
// as text, or an empty text when the type is neither "cartao" nor "pix".
QString TVenda::InserirCobrancaNaoIntegrada(const QString& ATipoCobranca, const QString& AFormaPgtoIdpk,
                                            const QString& AVendaFormaPgtoIdpk, const QString& AFinanceiroContaIdpk,
                                            int AFormaPgtoClassificacao, double AValorRecebido) {
  QString resultado;
  try {
    // The account's name and type are copied into the card movement, so it keeps them as they were
    // at this moment. A blank or unknown account leaves both texts empty and does not stop the
    // charge.
    QString contaNome, contaTipo;
    if (!AFinanceiroContaIdpk.trimmed().isEmpty()) {
      auto c = ctx_.Ler("select fco_descricao, fco_tipo from financeiro_conta where fco_idpk = :id",
                        {{"id", Id(AFinanceiroContaIdpk)}});
      if (!c->IsEmpty()) {
        contaNome = Texto(*c, "fco_descricao");
        contaTipo = Texto(*c, "fco_tipo");
      }
    }
    // The comparison is exact, including case. With any other text no movement is inserted, but
    // the payment is still updated below, with both links null.
    const bool cartao = ATipoCobranca == QStringLiteral("cartao");
    const bool pix = ATipoCobranca == QStringLiteral("pix");
    // The movement and the link from the payment to it commit together: a movement kept without its
    // link is recorded once more by the next check, the charge counted twice.
    ctx_.ExecInTransaction([&] {
      // Read once, so that the description's stamp and the movement's dates agree to the second.
      const QDateTime agora = ctx_.Agora();
      const QString carimbo = agora.toString(QStringLiteral("yyyyMMddHHmmss"));
      qint64 id = 0;
      if (cartao) {
        id = ctx_.MinCode("fmc_idpk", "financeiro_movimento_cartao");
        // The two code sets do not follow the same order: a payment classified 3 is stored as type
        // 2, 4 as type 1 and 10 as type 3. Any other classification stays 0.
        int fmcTipo = 0;
        if (AFormaPgtoClassificacao == 3)
          fmcTipo = 2;
        else if (AFormaPgtoClassificacao == 4)
          fmcTipo = 1;
        else if (AFormaPgtoClassificacao == 10)
          fmcTipo = 3;
        // The status 'Recebido' is what keeps this payment out of the next search for unrecorded
        // charges. No fee is applied, so gross, received and net are the same amount: 50.00 is
        // written three times. The key is a new GUID on each call, so it cannot recognise a
        // repeated one; the link written below does that.
        ctx_.Escrever(
            "insert into financeiro_movimento_cartao (fmc_idpk, fmc_empresa_idpk, fmc_idempotente, "
            "fmc_financeiro_conta_idpk, fmc_origem, fmc_origem_id, fmc_forma_pagamento_idpk, fmc_status, "
            "fmc_conta_nome, fmc_conta_tipo, fmc_tipo, fmc_taxa, fmc_antecipacao_taxa, fmc_descricao, fmc_data, "
            "fmc_transacao_data, fmc_qtde_parcelas, fmc_valor, fmc_transacao_valor_recebido, "
            "fmc_transacao_valor_liquido) values (:id, :empresa, :chave, :conta, 1, :origem, :forma, 'Recebido', "
            ":conta_nome, :conta_tipo, :tipo, 0, 0, :descricao, :agora, :agora, 0, :valor, :valor, :valor)",
            {{"id", db::Value(static_cast<long long>(id))},
             {"empresa", IdOuNulo(ctx_.Sessao.EmpresaIdpk)},
             {"chave", db::Value(NovoGuid())},
             {"conta", IdOuNulo(AFinanceiroContaIdpk)},
             {"origem", db::Value(VendaIdpk)},
             {"forma", IdOuNulo(AFormaPgtoIdpk)},
             {"conta_nome", db::Value(contaNome)},
             {"conta_tipo", db::Value(contaTipo)},
             {"tipo", db::Value(fmcTipo)},
             {"descricao", db::Value(QStringLiteral("COBRANÇA CARTÃO - ") + carimbo)},
             {"agora", db::Value(agora)},
             {"valor", db::Value(AValorRecebido)}});
      } else if (pix) {
        // The PIX counterpart of the card branch: 'Liquidado' is the status the search treats as
        // settled, and the received value equals the charged one.
        id = ctx_.MinCode("fmp_idpk", "financeiro_movimento_pix");
        ctx_.Escrever(
            "insert into financeiro_movimento_pix (fmp_idpk, fmp_empresa_idpk, fmp_idempotente, "
            "fmp_financeiro_conta_idpk, fmp_origem, fmp_origem_id, fmp_forma_pagamento_idpk, fmp_status, "
            "fmp_pix_tipo, fmp_ziridov_tipo, fmp_taxa, fmp_descricao, fmp_data, fmp_pagamento_data, fmp_valor, "
            "fmp_cobranca_valor_recebido) values (:id, :empresa, :chave, :conta, 1, :origem, :forma, 'Liquidado', "
            "'I', 'B', 0, :descricao, :agora, :agora, :valor, :valor)",
            {{"id", db::Value(static_cast<long long>(id))},
             {"empresa", IdOuNulo(ctx_.Sessao.EmpresaIdpk)},
             {"chave", db::Value(NovoGuid())},
             {"conta", IdOuNulo(AFinanceiroContaIdpk)},
             {"origem", db::Value(VendaIdpk)},
             {"forma", IdOuNulo(AFormaPgtoIdpk)},
             {"descricao", db::Value(QStringLiteral("COBRANÇA PIX - ") + carimbo)},
             {"agora", db::Value(agora)},
             {"valor", db::Value(AValorRecebido)}});
      }
      if (cartao || pix) resultado = QString::number(id);
      // Both links are written each time and the unused one is set to null, so a payment points to
      // one movement at most. The account is overwritten too: a blank one clears what the payment
      // had.
      ctx_.Escrever(
          "update venda_forma_pagamento set vfp_antecipado_status = 2, vfp_tipo = 2, "
          "vfp_financeiro_conta_idpk = :conta, vfp_antecipado_cartao_idpk = :cartao, "
          "vfp_antecipado_pix_idpk = :pix where vfp_idpk = :vfp",
          {{"conta", IdOuNulo(AFinanceiroContaIdpk)},
           {"cartao", cartao ? db::Value(static_cast<long long>(id)) : db::Value()},
           {"pix", pix ? db::Value(static_cast<long long>(id)) : db::Value()},
           {"vfp", Id(AVendaFormaPgtoIdpk)}});
    });
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "InserirCobrancaNaoIntegrada", kUnidadeClasseVendaPrecosPagamentos);
    // Unlike the other methods here that log their errors, this one passes the failure on, so the
    // caller does not take an unrecorded charge for a recorded one.
    throw;
  }
  return resultado;
}

// Uses the same constant that VerificarInserirCobrancasNaoIntegradas runs, so the prepared text
// and the executed one cannot drift apart.
void TVenda::PrepararComandoCobrancasNaoIntegradas() { ctx_.PrepararLeitura(kSqlCobrancasNaoIntegradas); }

// Can be repeated without doubling a charge: once recorded, a payment is linked to a settled
// movement and the query no longer returns it. An error leaves the loop at that payment, and a
// later call finds it again with those still waiting.
void TVenda::VerificarInserirCobrancasNaoIntegradas() {
  if (VendaIdpk.isEmpty()) return;
  auto q = ctx_.Ler(kSqlCobrancasNaoIntegradas, {{"venda", Id(VendaIdpk)}});
  for (q->First(); !q->Eof(); q->Next()) {
    // The query admits classifications 3, 4, 7 and 10 alone, so whatever is not 7 here is a card.
    // A payment of 50.00 classified 7 becomes a PIX movement of 50.00.
    const int classificacao = q->FieldByName("vfp_classificacao").AsInteger();
    InserirCobrancaNaoIntegrada(classificacao == 7 ? QStringLiteral("pix") : QStringLiteral("cartao"),
                                Texto(*q, "vfp_forma_pagamento_idpk"), Texto(*q, "vfp_idpk"),
                                Texto(*q, "vfp_financeiro_conta_idpk"), classificacao,
                                q->FieldByName("vfp_forma_pagamento_valor").AsFloat());
  }
}

// Works from its arguments and not from the object's open sale. The id must be filled in, since Id
// throws on a blank one. The active test is on the payment; the instalment's own status is not
// looked at.
bool TVenda::ExisteParcelasVenda(ContextoVenda& ctx, const QString& AVendaIdpk) {
  auto q = ctx.Ler(
      "select first 1 1 as x from venda_forma_pagamento vfp join venda_forma_pagamento_parcela vpp on "
      "vpp.vpp_venda_forma_pagamento_idpk = vfp.vfp_idpk where vfp.vfp_venda_idpk = :venda and vfp.situacao = 'A'",
      {{"venda", Id(AVendaIdpk)}});
  return !q->IsEmpty();
}

// True when at least one active payment has classification 88; its amount plays no part.
bool TVenda::ExisteValeCreditoVenda(ContextoVenda& ctx, const QString& AVendaIdpk) {
  auto q = ctx.Ler(
      "select first 1 1 as x from venda_forma_pagamento where vfp_venda_idpk = :venda and situacao = 'A' "
      "and vfp_classificacao = 88",
      {{"venda", Id(AVendaIdpk)}});
  return !q->IsEmpty();
}

// Looks at integrated charges only ('S'), so those recorded by InserirCobrancaNaoIntegrada for 'N'
// payments do not count. A payment with no movement has null statuses, which match neither
// comparison, and is left out.
bool TVenda::ExisteCobrancaRecebidaVenda(ContextoVenda& ctx, const QString& AVendaIdpk) {
  auto q = ctx.Ler(
      "select first 1 1 as x from venda_forma_pagamento vfp "
      "left outer join financeiro_movimento_pix fmp on fmp.fmp_idpk = vfp.vfp_antecipado_pix_idpk "
      "left outer join financeiro_movimento_cartao fmc on fmc.fmc_idpk = vfp.vfp_antecipado_cartao_idpk "
      "where vfp.vfp_venda_idpk = :venda and vfp.situacao = 'A' and vfp.vfp_cobranca_integrada = 'S' "
      "and (fmp.fmp_status = 'Liquidado' or fmc.fmc_status in ('Recebido', 'Confirmado'))",
      {{"venda", Id(AVendaIdpk)}});
  return !q->IsEmpty();
}

// Here coalesce turns a missing status into an empty text, so an integrated payment with no
// movement yet counts as pending. This is not the opposite of ExisteCobrancaRecebidaVenda: a sale
// with one settled PIX and one card still waiting answers true to both.
bool TVenda::ExisteCobrancaPendenteVenda(ContextoVenda& ctx, const QString& AVendaIdpk) {
  auto q = ctx.Ler(
      "select first 1 1 as x from venda_forma_pagamento vfp "
      "left outer join financeiro_movimento_pix fmp on fmp.fmp_idpk = vfp.vfp_antecipado_pix_idpk "
      "left outer join financeiro_movimento_cartao fmc on fmc.fmc_idpk = vfp.vfp_antecipado_cartao_idpk "
      "where vfp.vfp_venda_idpk = :venda and vfp.situacao = 'A' and vfp.vfp_cobranca_integrada = 'S' "
      "and vfp.vfp_classificacao in (3, 4, 7, 10, 17, 77) and coalesce(fmp.fmp_status, '') <> 'Liquidado' "
      "and coalesce(fmc.fmc_status, '') not in ('Recebido', 'Confirmado')",
      {{"venda", Id(AVendaIdpk)}});
  return !q->IsEmpty();
}

}  // namespace kv::sale
