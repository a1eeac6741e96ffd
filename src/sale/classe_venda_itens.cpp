// Items, kits and totals of the current sale (methods of TVenda).
#include <cmath>
#include <stdexcept>
#include <vector>

#include "core/mensagens_erro.h"
#include "sale/arredondamento.h"
#include "sale/classe_venda.h"
#include "sale/limites_venda.h"
#include "sale/numero_br.h"
#include "sale/rateio.h"

namespace kv::sale {

namespace {

// The unit name this file passes to ctx_.Registrar with each logged failure.
constexpr const char* kUnidadeClasseVendaItens = "classe.venda";

// Accepts spaces around the number (" 42 " gives 42) but throws on empty text or on anything that
// is not a whole number, so a bad id stops before its query runs. InserirProduto binds its product
// lookup outside its try block, so there the exception goes on to the caller.
db::Value Id(const QString& id) {
  bool ok = false;
  const qint64 v = id.trimmed().toLongLong(&ok);
  if (!ok) throw std::runtime_error("Identificador invalido: " + id.toStdString());
  return db::Value(static_cast<long long>(v));
}
db::Value Id(qint64 id) { return db::Value(static_cast<long long>(id)); }
// Blank text becomes null, so an optional reference column does not receive an empty string. Any
// other value is passed on as the field holds it, with its own type and without trimming.
db::Value NuloSeVazio(const db::Field& f) {
  if (f.IsNull()) return db::Value();
  const std::string s = f.AsString();
  if (QString::fromStdString(s).trimmed().isEmpty()) return db::Value();
  return f.GetValue();
}
// The operator's words for a failure (the raw cause is logged by the caller).
QString Msg(const std::exception& e) { return QString::fromStdString(core::MensagemOperador(e)); }

// Shown by InserirProduto, which asks VerificaEstoqueDisponivel to stay silent so that the
// operator does not get two notices for one refusal.
const QString kSemEstoqueInsercao = QStringLiteral(
    "O Produto não pode ser liberado para a venda pois não tem estoque!\r\n\r\nOpções:\r\n* Lançar entrada de "
    "estoque.\r\n\r\n* Alterar o produto e permitir estoque negativo.\r\n\r\n* Alterar o produto e remover o "
    "controle de estoque.");
const QString kSemEstoque = QStringLiteral(
    "Produto sem estoque disponível!\r\n\r\nOpções:\r\n* Lançar entrada de estoque.\r\n\r\n* Alterar o produto e "
    "permitir estoque negativo.\r\n\r\n* Alterar o produto e remover o controle de estoque.");

// The totals of a sale from its active top-level lines.
struct TotaisLinhas {
  // Tells a sale with no active lines from one whose lines add up to zero. CalcularTotalVenda
  // needs the difference, because it adds the charges only when there are lines.
  bool semLinhas = true;
  double total = 0;
  double produtos = 0;
  double quantidade = 0;
};

// Kit parts have a parent id and are left out, since the kit's own line already carries their
// value. With naTransacao the select goes through the same call as the writes, which lets
// GravarTotalVenda count a line that was inserted but not yet committed.
TotaisLinhas SomarLinhas(ContextoVenda& ctx, qint64 venda, bool naTransacao) {
  // The count of products is the sum of the lines' quantities (a weighed line counts its weight).
  const char* sql =
      "select sum(v.vei_quantidade) as qtde, "
      "sum(cast(v.vei_valor_unitario as double precision) * v.vei_quantidade) as total_produtos, "
      "sum(v.vei_valor_total) as total from venda_itens v "
      "where v.vei_venda_idpk = :venda and v.situacao = 'A' and v.vei_item_pai_idpk is null";
  auto q = naTransacao ? ctx.Escrever(sql, {{"venda", Id(venda)}}) : ctx.Ler(sql, {{"venda", Id(venda)}});
  TotaisLinhas t;
  // A sum over no rows still returns one row, holding null, so the test is on the null and not on
  // an empty result.
  if (q->FieldByName("qtde").IsNull()) return t;
  t.semLinhas = false;
  t.quantidade = q->FieldByName("qtde").AsFloat();
  t.produtos = q->FieldByName("total_produtos").AsFloat();
  t.total = q->FieldByName("total").AsFloat();
  return t;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Insertion
// ---------------------------------------------------------------------------------------------

TResultadoInsercao TVenda::InserirProduto(double AQtdeProduto, double AValorTotal, const QString& AProdutoIdpk,
                                          const QString& AProdutoPacoteBarraIdpk, bool ordemTela) {
  // The work runs in a fixed order: guards, one read of product, package and price table, the
  // price, the limits, the stock, and then a single transaction that writes. Each refusal returns
  // with its reason in r.Recusa before anything is written. With ordemTela the price is judged
  // after limits and stock instead of before them.
  TResultadoInsercao r;
  if (VendaIdpk.isEmpty()) {
    r.Recusa = TRecusaInsercao::SemVenda;
    return r;
  }
  if (ExistePagamentoAntecipado || ExisteCrediario || ExisteValeCredito) {
    ctx_.Aviso(QStringLiteral("Não é possivel inserir produto depois de possuir recebimento(s) antecipado(s)!"),
               "aviso", 3);
    r.Recusa = TRecusaInsercao::PagamentoAntecipado;
    return r;
  }
  // These two flags shape the SQL text and also decide which parameters are bound further down.
  // Both places must test the same flag, or a parameter would be bound that the text does not
  // have, or left unbound.
  const bool comPacote = !AProdutoPacoteBarraIdpk.trimmed().isEmpty();
  const bool comTabela = !TabelaPrecoIdpk.trimmed().isEmpty();

  // The related tables come in by left joins, so a product without a stock row, unit or price
  // exception still returns its row, with nulls in those columns.
  std::string sql = "select pro.*, pre.pre_estoque_disponivel, pu.pru_sigla";
  if (comPacote) sql += ", pcb.*";
  if (comTabela) sql += ", tpe.tpe_tipo_preco, tpe.tpe_preco, tap.tap_tipo_variacao, tap.tap_percentual";
  sql += " from produto pro";
  // The unit shown on the line follows what is sold: the package's unit when a package id was
  // given, the product's own otherwise.
  if (comPacote)
    sql +=
        " left outer join produto_pacote_barra pcb on pcb.pcb_idpk = :pacote"
        " left outer join produto_unidade pu on pu.pru_idpk = pcb.pcb_produto_unidade_idpk";
  else
    sql += " left outer join produto_unidade pu on pu.pru_idpk = pro.pro_produto_unidade_idpk";
  sql += " left outer join produto_estoque pre on pre.pre_produto_idpk = pro.pro_idpk";
  if (comTabela) {
    // An exception is looked up for exactly what is sold. Without a package the row must have a
    // null package id; otherwise the special price of a box could be applied to a single piece.
    if (comPacote)
      sql +=
          " left outer join tabela_preco_excecao tpe on tpe.tpe_produto_pacote_barra_idpk = :pacote"
          " and tpe.tpe_produto_idpk = pro.pro_idpk and tpe.tpe_tabela_preco_idpk = :tabela";
    else
      sql +=
          " left outer join tabela_preco_excecao tpe on tpe.tpe_produto_idpk = pro.pro_idpk"
          " and tpe.tpe_produto_pacote_barra_idpk is null and tpe.tpe_tabela_preco_idpk = :tabela";
    // Joined by the table's id alone, so the table's general percentage is available even when the
    // product has no exception.
    sql += " left outer join tabela_preco tap on tap.tap_idpk = :tabela";
  }
  sql += " where pro.pro_empresa_idpk = :empresa and pro.pro_idpk = :produto";

  db::Query q(*ctx_.Leitura);
  q.SetSQL(sql);
  if (comPacote) q.ParamByName("pacote").SetValue(Id(AProdutoPacoteBarraIdpk));
  if (comTabela) q.ParamByName("tabela").SetValue(Id(TabelaPrecoIdpk));
  // The company is part of the filter: a product id from another company finds no row and is
  // refused below like a product without a price.
  q.ParamByName("empresa").SetValue(IdOuNulo(ctx_.Sessao.EmpresaAbertaIdpk));
  q.ParamByName("produto").SetValue(Id(AProdutoIdpk));
  q.Open();

  const bool achou = !q.IsEmpty();
  const double precoProduto = achou ? q.FieldByName("pro_preco_venda").AsFloat() : 0;
  // Filled in before any price refusal, so that the caller can read it together with the reason.
  r.PermiteMudarPreco = achou && q.FieldByName("pro_permite_mudar_preco").AsInteger() == 1;
  // From the counter a product whose price may be typed goes to the item dialog instead of the notice.
  const auto semPreco = [&] {
    if (!(ordemTela && r.PermiteMudarPreco))
      ctx_.Aviso(QStringLiteral("Não é possivel inserir produto sem preço de venda!"), "aviso", 3);
    // The reason is set in r itself as well as in the copy returned. precoRecusado drops that copy
    // and relies on r.
    r.Recusa = TRecusaInsercao::SemPreco;
    return r;
  };
  // Outside the counter the product's own price must be above zero before package or table are
  // looked at. The counter lets a zero price through here, because precoRecusado judges the final
  // unit price later.
  if (!achou || (!ordemTela && !(precoProduto > 0))) return semPreco();

  std::optional<PacotePreco> pacote;
  double multiplicador = 1;
  // A package id whose row was not found leaves pacote empty. The line is then priced and written
  // as the plain product, with a null package and a multiplier of 1.
  if (comPacote && !q.FieldByName("pcb_idpk").IsNull()) {
    pacote = PacotePreco{q.FieldByName("pcb_tipo_preco").AsInteger(), q.FieldByName("pcb_valor").AsFloat(),
                         q.FieldByName("pcb_multiplicador").AsFloat()};
    // The multiplier turns packages into single pieces for stock and cost; it is not applied to
    // the line's quantity.
    multiplicador = pacote->multiplicador;
  }
  const double precoBase = PrecoBase(precoProduto, pacote);

  // A label's amount buys its quantity at the product's (or package's) own price.
  double quantidade = ordemTela ? Arredondar(AQtdeProduto, 3) : AQtdeProduto;
  // A positive amount marks a price label, and its quantity replaces the one passed in: 7,50 at a
  // base price of 30,00 gives 0,25. The base price is taken before any price table.
  const bool comEtiqueta = AValorTotal > 0;
  // Without a price (the screen's order comes here) no quantity follows from the amount (a division by
  // zero): the quantity stays and the price check below refuses or hands the amount to the item dialog.
  if (comEtiqueta && precoBase > 0) quantidade = Arredondar(AValorTotal / precoBase, 6);

  std::optional<TabelaPrecoRegra> tabela;
  if (comTabela) {
    TabelaPrecoRegra t;
    // A table with no variation type is handled as type 1. The exception is filled in only when
    // its row has a price type, so the rule can tell "no exception" from an exception with price
    // 0.
    t.tipoVariacao = q.FieldByName("tap_tipo_variacao").IsNull() ? 1 : q.FieldByName("tap_tipo_variacao").AsInteger();
    t.percentual = q.FieldByName("tap_percentual").AsFloat();
    if (!q.FieldByName("tpe_tipo_preco").IsNull())
      t.excecao = ExcecaoTabelaPreco{q.FieldByName("tpe_tipo_preco").AsInteger(), q.FieldByName("tpe_preco").AsFloat()};
    tabela = t;
  }
  const PrecoLinha preco = CalcularPrecoLinha(precoProduto, pacote, tabela);
  // Rounded once, here. The minimum price, the limits, the total and the stored line all use this
  // rounded value, which keeps them consistent with one another.
  const double unitario = Arredondar2(preco.unitario);
  // From the counter every table case gives the table price the resulting unit price (an exception of
  // type 2 included); elsewhere the table's own rule, where such an exception leaves it at 0.
  const double unitarioTabela = Arredondar2(ordemTela && tabela ? preco.unitario : preco.tabela);

  // Answers true after setting the reason in r, so the caller only has to return r. It is called
  // at one of two points: before quantity, limits and stock when the order does not come from the
  // screen, and after them when it does. At the counter a lack of stock is therefore reported
  // before a missing price.
  const auto precoRecusado = [&]() -> bool {
    // A table that takes the price to zero or below would write a free or negative line, and a negative
    // line takes money off the rest of the sale: refused as a product with no price.
    if (!(unitario > 0)) {
      // A negative price opened the item dialog with it, whose price gate then asked for the supervisor again and again.
      if (ordemTela && r.PermiteMudarPreco && unitario < 0) {
        // Reached only when the price could be typed. A negative price on a product with a fixed
        // price falls through to the notice for a missing price.
        ctx_.Aviso(QStringLiteral("O valor não pode ser negativo."), "aviso", 3);
        r.Recusa = TRecusaInsercao::PrecoNegativo;
        return true;
      }
      semPreco();
      return true;
    }
    // The minimum is compared in cents with the price after package and table. With a minimum of
    // 10,00, a table price of 9,99 is refused and 10,00 passes.
    if (Arredondar2(q.FieldByName("pro_preco_minimo").AsFloat()) > unitario) {
      ctx_.Aviso(QStringLiteral("Não é possivel inserir produto com preço menor que o preço mínimo!"), "aviso", 3);
      r.Recusa = TRecusaInsercao::PrecoMinimo;
      return true;
    }
    return false;
  };
  if (!ordemTela && precoRecusado()) return r;
  // A zero or negative quantity becomes one unit, before limits, stock and total are worked out
  // from it.
  if (quantidade <= 0) quantidade = 1;
  // Out of bounds, nothing is written (the stock query included): past a column's capacity the insert
  // failed inside the engine and the product was left out without a word to the operator.
  if (const QString recusa = RecusaLimitesItem(quantidade, std::max(unitario, 0.0),
                                               Arredondar2(quantidade * std::max(unitario, 0.0)), ValorTotalVenda);
      !recusa.isEmpty()) {
    // The test above took the unit price as at least zero because, at the counter, the price has
    // not been judged yet and may still be negative.
    ctx_.Aviso(recusa, "aviso", 5);
    r.Recusa = TRecusaInsercao::ForaDosLimites;
    return r;
  }
  const QString produtoIdpk = Texto(q, "pro_idpk");
  // Stock is asked for in single pieces: 2 packages with a multiplier of 12 need 24. What the sale
  // already holds of the product is added by VerificaEstoqueDisponivel, so only the new quantity
  // is passed, with 0 as the previous one.
  if (q.FieldByName("pro_controlar_estoque").AsInteger() == 1 &&
      q.FieldByName("pro_permite_estoque_negativo").AsInteger() == 0 &&
      !VerificaEstoqueDisponivel(produtoIdpk, quantidade * multiplicador, 0, false)) {
    ctx_.Aviso(kSemEstoqueInsercao, "aviso", 10);
    r.Recusa = TRecusaInsercao::SemEstoque;
    return r;
  }
  // From here on the unit price is above zero and not below the minimum, whichever order the
  // checks ran in.
  if (ordemTela && precoRecusado()) return r;

  // The line total. From the counter, a price label's line is quantity × the unit price (after any
  // price table) to 3 decimals; from elsewhere the label's amount stays the total even when a price
  // table changed the unit price after the quantity was derived. Without a label: quantity × unit price.
  // The unit price is the one stored, to the cent: a total from the unrounded price differed from
  // quantity × the unit value the line and its NFC-e show (100 × 2,04 charged as 203,98).
  const double total = !comEtiqueta ? Arredondar2(quantidade * unitario)
                       : ordemTela  ? Arredondar(quantidade * unitario, 3)
                                    : Arredondar2(AValorTotal);
  // The full name is built here and cut to kTamanhoNomeItem characters when it is bound, so a long
  // package description may lose its end.
  QString nome = Texto(q, "pro_descricao");
  if (pacote) nome += QStringLiteral(" ") + Texto(q, "pcb_descricao");
  const bool kit = Texto(q, "pro_tipo") == QStringLiteral("K");

  // Both results are kept outside the transaction and copied to the object only after it has
  // succeeded. A failed insert thus leaves the sale's totals in memory as they were.
  QString novoIdpk;
  std::pair<double, double> totais;
  try {
    // The line, the parts of a kit and the sale's total are written together, so an exception in
    // one of them undoes the others.
    ctx_.ExecInTransaction([&] {
      const qint64 id = ctx_.MinCode("vei_idpk", "venda_itens");
      // Bar code, weights and volume come from the package when there is one, from the product
      // otherwise. The product's costs are per piece and are multiplied: a cost of 3,00 in a
      // package of 12 is stored as 36,00. The line starts with no discount, written as 0 of type
      // '$'.
      ctx_.Escrever(
          "INSERT INTO venda_itens (vei_idpk, vei_venda_idpk, vei_produto_pacote_barra_idpk, vei_produto_cod_barra, "
          "vei_pacote_barra_multiplicador, vei_peso_bruto, vei_peso_liquido, vei_volume_qtde, vei_desconto_valor, "
          "vei_desconto_tipo, vei_detalhes, vei_produto_idpk, vei_produto_nome, vei_produto_unidade, "
          "vei_produto_codigo_interno, vei_valor_custo, vei_custo_medio, vei_produto_sku, vei_regra_fiscal_idpk, "
          "vei_quantidade, vei_valor_unitario, valor_unitario_tabela_preco, vei_valor_total, vei_produto_tipo, "
          "vei_data_insercao, vei_produto_anp_idpk, situacao) VALUES (:vei_idpk, :vei_venda_idpk, "
          ":vei_produto_pacote_barra_idpk, :vei_produto_cod_barra, :vei_pacote_barra_multiplicador, :vei_peso_bruto, "
          ":vei_peso_liquido, :vei_volume_qtde, 0, '$', '', :vei_produto_idpk, :vei_produto_nome, "
          ":vei_produto_unidade, :vei_produto_codigo_interno, :vei_valor_custo, :vei_custo_medio, :vei_produto_sku, "
          ":vei_regra_fiscal_idpk, :vei_quantidade, :vei_valor_unitario, :valor_unitario_tabela_preco, "
          ":vei_valor_total, :vei_produto_tipo, :vei_data_insercao, :vei_produto_anp_idpk, 'A')",
          {{"vei_idpk", Id(id)},
           {"vei_venda_idpk", Id(VendaIdpk)},
           {"vei_produto_pacote_barra_idpk", pacote ? Id(AProdutoPacoteBarraIdpk) : db::Value()},
           {"vei_produto_cod_barra", q.FieldByName(pacote ? "pcb_cod_barra" : "pro_cod_barra").GetValue()},
           {"vei_pacote_barra_multiplicador", db::Value(multiplicador)},
           {"vei_peso_bruto", q.FieldByName(pacote ? "pcb_peso_bruto" : "pro_peso_bruto").GetValue()},
           {"vei_peso_liquido", q.FieldByName(pacote ? "pcb_peso_liquido" : "pro_peso_liquido").GetValue()},
           {"vei_volume_qtde", q.FieldByName(pacote ? "pcb_volume_qtde" : "pro_volume_qtde").GetValue()},
           {"vei_produto_idpk", q.FieldByName("pro_idpk").GetValue()},
           {"vei_produto_nome", db::Value(nome.left(kTamanhoNomeItem))},
           {"vei_produto_unidade", q.FieldByName("pru_sigla").GetValue()},
           {"vei_produto_codigo_interno", NuloSeVazio(q.FieldByName("pro_codigo_interno"))},
           {"vei_valor_custo", db::Value(q.FieldByName("pro_preco_custo").AsFloat() * multiplicador)},
           {"vei_custo_medio", db::Value(q.FieldByName("pro_custo_medio").AsFloat() * multiplicador)},
           {"vei_produto_sku", q.FieldByName("pro_sku").GetValue()},
           {"vei_regra_fiscal_idpk", NuloSeVazio(q.FieldByName("pro_produto_regra_fiscal_idpk"))},
           {"vei_quantidade", db::Value(quantidade)},
           {"vei_valor_unitario", db::Value(unitario)},
           {"valor_unitario_tabela_preco", db::Value(unitarioTabela)},
           {"vei_valor_total", db::Value(total)},
           {"vei_produto_tipo", q.FieldByName("pro_tipo").GetValue()},
           {"vei_data_insercao", db::Value(ctx_.Agora())},
           {"vei_produto_anp_idpk", NuloSeVazio(q.FieldByName("pro_produto_anp_idpk"))}});
      novoIdpk = QString::number(id);
      // The kit's line must exist before this call, because the method reads quantity, price and
      // product back from that row.
      if (kit) InsereAlteraProdutoCompostoVenda(novoIdpk, VendaIdpk);
      // The sale's total commits with its line: a line kept under a failed total write left the sale
      // charging less than its lines.
      totais = GravarTotalVenda(VendaIdpk);
    }, ordemTela);
  } catch (const std::exception& e) {
    // The counter's failure is logged by the transaction and again by the sale screen.
    if (!ordemTela) ctx_.Registrar(e, "InsereProdutoVenda", kUnidadeClasseVendaItens);
    // A failed write is returned as a result and not thrown. No notice is shown here; r.Erro
    // carries the raw text for the caller.
    r.Recusa = TRecusaInsercao::FalhaGravacao;
    r.Erro = QString::fromUtf8(e.what());
    return r;
  }
  // The new id is set only on success, after the commit. AtualizarTelaVenda then signals that the
  // sale on screen has changed.
  r.VendaItemIdpk = novoIdpk;
  ValorTotalVenda = totais.first;
  ValorTotalProdutos = totais.second;
  AtualizarTelaVenda = true;
  return r;
}

// Writes one child line for each product in a kit's composition, sharing out the kit's value,
// discount and charges by the composition's percentages. It opens no transaction of its own and
// rethrows failures, so it has to be called inside one, as InserirProduto does. An empty sale id
// means the current sale.
void TVenda::InsereAlteraProdutoCompostoVenda(const QString& AVendaItemIdpk, const QString& AVendaIdpk) {
  const QString venda = AVendaIdpk.isEmpty() ? VendaIdpk : AVendaIdpk;
  try {
    auto kit = ctx_.Escrever(
        "select vei_valor_unitario, vei_quantidade, vei_frete, vei_seguro, vei_outras_despesas, vei_desconto_valor, "
        "vei_desconto_tipo, vei_produto_idpk from venda_itens where vei_idpk = :id",
        {{"id", Id(AVendaItemIdpk)}});
    if (kit->IsEmpty()) return;
    auto comp = ctx_.Escrever(
        "select prc_produto_filho_idpk, prc_quantidade, prc_rateio_percentual from produto_composicao "
        "where prc_empresa_idpk = :empresa and prc_produto_pai_idpk = :pai order by prc_ordem",
        {{"empresa", IdOuNulo(ctx_.Sessao.EmpresaAbertaIdpk)}, {"pai", kit->FieldByName("vei_produto_idpk").GetValue()}});
    // A kit without a composition stays a single line with no parts, which is not treated as an
    // error.
    if (comp->IsEmpty()) return;

    const double kitQtde = kit->FieldByName("vei_quantidade").AsFloat();
    // Worked out again from unit price and quantity instead of read from the line's total, so that
    // it is the value before discount: 50,00 × 2 = 100,00. The discount is shared out separately
    // below.
    const double kitValor = Arredondar2(kit->FieldByName("vei_valor_unitario").AsFloat() * kitQtde);
    const QString tipoDesconto = Texto(*kit, "vei_desconto_tipo");
    const double kitDesconto = kit->FieldByName("vei_desconto_valor").AsFloat();

    std::vector<double> percentuais;
    // The percentages are collected in cursor order, and the shares below are read by that same
    // position. Both loops therefore have to walk the same result from its first row.
    for (comp->First(); !comp->Eof(); comp->Next()) percentuais.push_back(comp->FieldByName("prc_rateio_percentual").AsFloat());
    const auto valores = RatearPorPercentual(kitValor, percentuais);
    const auto descontos = RatearPorPercentual(kitDesconto, percentuais);
    const auto fretes = RatearPorPercentual(kit->FieldByName("vei_frete").AsFloat(), percentuais);
    const auto seguros = RatearPorPercentual(kit->FieldByName("vei_seguro").AsFloat(), percentuais);
    const auto outras = RatearPorPercentual(kit->FieldByName("vei_outras_despesas").AsFloat(), percentuais);

    int i = 0;
    for (comp->First(); !comp->Eof(); comp->Next(), ++i) {
      const db::Value filho = comp->FieldByName("prc_produto_filho_idpk").GetValue();
      auto pro = ctx_.Escrever(
          "select pro.*, pu.pru_sigla from produto pro left outer join produto_unidade pu on "
          "pu.pru_idpk = pro.pro_produto_unidade_idpk where pro.pro_empresa_idpk = :empresa and pro.pro_idpk = :id",
          {{"empresa", IdOuNulo(ctx_.Sessao.EmpresaAbertaIdpk)}, {"id", filho}});
      // One missing product abandons the whole kit. Inside InserirProduto's transaction this also
      // undoes the kit's own line, so no kit is left with part of its contents.
      if (pro->IsEmpty()) throw std::runtime_error("Produto do kit não encontrado: " + filho.AsString());
      // A part is recognised by sale, parent line and product. Finding it turns the write into an
      // update, so calling the method again for a changed kit does not add its parts a second
      // time.
      auto existente = ctx_.Escrever(
          "select vei_idpk, vei_desconto_valor, vei_desconto_tipo from venda_itens where vei_venda_idpk = :venda "
          "and vei_item_pai_idpk = :pai and vei_produto_idpk = :produto",
          {{"venda", Id(venda)}, {"pai", Id(AVendaItemIdpk)}, {"produto", filho}});

      const double prcQtde = comp->FieldByName("prc_quantidade").AsFloat();
      // Composition quantities are per kit: 2 kits with 3 pieces each give 6.
      const double parteQtde = kitQtde * prcQtde;
      const double parteValor = valores[i];
      // A share of 60,00 over 6 pieces gives 10,00 each. Six decimals are kept because a share may
      // not divide evenly: 10,00 over 3 gives 3,333333. The part's total comes from the share and
      // not from this price, so the rounding here does not change it. A zero quantity gives price
      // 0 instead of a division by zero.
      const double parteUnit = parteQtde > 0 ? Arredondar(parteValor / parteQtde, 6) : 0;

      db::Value descValor, descTipo;
      double parteTotal = parteValor;
      // A discount in money is one amount for the whole kit, so each part takes its own share of
      // it.
      if (tipoDesconto == QStringLiteral("$")) {
        descValor = db::Value(descontos[i]);
        descTipo = db::Value("$");
        parteTotal = parteValor - descontos[i];
      } else if (tipoDesconto == QStringLiteral("%")) {
        // A percentage applies equally to each part and is copied, not shared out: a part worth
        // 60,00 under 10% is charged 54,00.
        descValor = db::Value(kitDesconto);
        descTipo = db::Value("%");
        parteTotal = parteValor - parteValor * kitDesconto / 100.0;
      } else if (!existente->IsEmpty()) {
        // With neither discount type on the kit, a part that already exists keeps the discount
        // columns it has, and a new one starts at zero.
        descValor = existente->FieldByName("vei_desconto_valor").GetValue();
        descTipo = existente->FieldByName("vei_desconto_tipo").GetValue();
      } else {
        descValor = db::Value(0.0);
        descTipo = db::Value("$");
      }
      // Rounded after the discount, since a percentage can leave fractions of a cent: 33,33 less
      // 10% is 29,997 and is stored as 30,00.
      parteTotal = Arredondar2(parteTotal);

      const bool novo = existente->IsEmpty();
      // An existing part keeps its id; only a new one takes a fresh number.
      const qint64 id = novo ? ctx_.MinCode("vei_idpk", "venda_itens") : existente->FieldByName("vei_idpk").AsLargeInt();
      const char* sqlNovo =
          "insert into venda_itens (vei_idpk, vei_venda_idpk, vei_produto_pacote_barra_idpk, vei_produto_cod_barra, "
          "vei_pacote_barra_multiplicador, vei_detalhes, vei_produto_idpk, vei_produto_nome, vei_produto_unidade, "
          "vei_produto_codigo_interno, vei_valor_custo, vei_custo_medio, vei_peso_bruto, vei_peso_liquido, "
          "vei_volume_qtde, vei_produto_sku, vei_regra_fiscal_idpk, vei_desconto_valor, vei_desconto_tipo, "
          "vei_frete, vei_seguro, vei_outras_despesas, vei_quantidade, vei_valor_unitario, "
          "valor_unitario_tabela_preco, vei_produto_tipo, vei_item_pai_idpk, vei_composicao_quantidade, "
          "vei_composicao_rateio_percentual, vei_data_insercao, situacao, vei_valor_total) values (:id, :venda, "
          "null, :cod_barra, 1, '', :produto, :nome, :unidade, :codigo_interno, :custo, :custo_medio, :peso_bruto, "
          ":peso_liquido, :volume, :sku, :regra, :desc_valor, :desc_tipo, :frete, :seguro, :outras, :qtde, :unit, "
          ":unit, :tipo, :pai, :comp_qtde, :comp_pct, :agora, 'A', :total)";
      // Sets the same columns as the insert, including the insertion time and the active status,
      // so an updated part ends up like one just written.
      const char* sqlAltera =
          "update venda_itens set vei_venda_idpk = :venda, vei_produto_pacote_barra_idpk = null, "
          "vei_produto_cod_barra = :cod_barra, vei_pacote_barra_multiplicador = 1, vei_detalhes = '', "
          "vei_produto_idpk = :produto, vei_produto_nome = :nome, vei_produto_unidade = :unidade, "
          "vei_produto_codigo_interno = :codigo_interno, vei_valor_custo = :custo, vei_custo_medio = :custo_medio, "
          "vei_peso_bruto = :peso_bruto, vei_peso_liquido = :peso_liquido, vei_volume_qtde = :volume, "
          "vei_produto_sku = :sku, vei_regra_fiscal_idpk = :regra, vei_desconto_valor = :desc_valor, "
          "vei_desconto_tipo = :desc_tipo, vei_frete = :frete, vei_seguro = :seguro, vei_outras_despesas = :outras, "
          "vei_quantidade = :qtde, vei_valor_unitario = :unit, valor_unitario_tabela_preco = :unit, "
          "vei_produto_tipo = :tipo, vei_item_pai_idpk = :pai, vei_composicao_quantidade = :comp_qtde, "
          "vei_composicao_rateio_percentual = :comp_pct, vei_data_insercao = :agora, situacao = 'A', "
          "vei_valor_total = :total where vei_idpk = :id";
      // Both statements use the same parameter names, which lets one list serve them. A column
      // added to one needs its parameter in the other and here.
      ctx_.Escrever(novo ? sqlNovo : sqlAltera,
                    {{"id", Id(id)},
                     {"venda", Id(venda)},
                     {"cod_barra", pro->FieldByName("pro_cod_barra").GetValue()},
                     {"produto", pro->FieldByName("pro_idpk").GetValue()},
                     {"nome", pro->FieldByName("pro_descricao").GetValue()},
                     {"unidade", pro->FieldByName("pru_sigla").GetValue()},
                     {"codigo_interno", pro->FieldByName("pro_codigo_interno").GetValue()},
                     {"custo", db::Value(pro->FieldByName("pro_preco_custo").AsFloat())},
                     {"custo_medio", db::Value(pro->FieldByName("pro_custo_medio").AsFloat())},
                     {"peso_bruto", pro->FieldByName("pro_peso_bruto").GetValue()},
                     {"peso_liquido", pro->FieldByName("pro_peso_liquido").GetValue()},
                     {"volume", pro->FieldByName("pro_volume_qtde").GetValue()},
                     {"sku", pro->FieldByName("pro_sku").GetValue()},
                     {"regra", NuloSeVazio(pro->FieldByName("pro_produto_regra_fiscal_idpk"))},
                     {"desc_valor", descValor},
                     {"desc_tipo", descTipo},
                     {"frete", db::Value(fretes[i])},
                     {"seguro", db::Value(seguros[i])},
                     {"outras", db::Value(outras[i])},
                     {"qtde", db::Value(parteQtde)},
                     {"unit", db::Value(parteUnit)},
                     {"tipo", pro->FieldByName("pro_tipo").GetValue()},
                     {"pai", Id(AVendaItemIdpk)},
                     {"comp_qtde", db::Value(prcQtde)},
                     {"comp_pct", comp->FieldByName("prc_rateio_percentual").GetValue()},
                     {"agora", db::Value(ctx_.Agora())},
                     {"total", db::Value(parteTotal)}});
    }
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "InsereAlteraProdutoCompostoVenda", kUnidadeClasseVendaItens);
    // Passed on after logging, so that the surrounding transaction fails and undoes the parts
    // already written.
    throw;
  }
}

// Stores values typed as text on one line of the sale. The total is taken as given, not worked out
// from quantity, price and discount. Neither the parts of a kit nor the sale's own total are
// updated here; AtualizaTotalVenda does the latter.
bool TVenda::AlteraProdutoVenda(const QString& AValorUnitarioProd, const QString& AValorDescontoProd,
                                const QString& ADescontoTipo, const QString& AValorTotalProd, const QString& AQtdeProd,
                                const QString& AVendaProdutoIdpk, const QString& ADetalheProduto) {
  try {
    // Text that cannot be read falls back to 1 for the quantity and 0 for the discount. Unit price
    // and total have no such default and are refused below.
    const double quantidade = LerNumeroBr(AQtdeProd).value_or(1);
    const auto total = LerNumeroBr(AValorTotalProd);
    const auto unitario = LerNumeroBr(AValorUnitarioProd);
    const double desconto = LerNumeroBr(AValorDescontoProd).value_or(0);
    bool idOk = false;
    const qint64 id = AVendaProdutoIdpk.trimmed().toLongLong(&idOk);
    // This and the following refusals are thrown inside the try block, so they end in the same
    // notice, log entry and false result as a database failure.
    if (!idOk)
      throw std::runtime_error(
          QStringLiteral("Item da venda invalido para atualizar: %1").arg(AVendaProdutoIdpk).toStdString());
    if (!total) throw std::runtime_error(("'" + AValorTotalProd + "' não é um número válido").toStdString());
    if (!unitario) throw std::runtime_error(("'" + AValorUnitarioProd + "' não é um número válido").toStdString());
    // The limit itself is accepted, and the size is judged without its sign. Written as "not
    // within the limit", the test also refuses a value that is not a number, which a plain
    // "greater than" would let through.
    const auto recusar = [](const char* campo, double valor, double limite, const QString& texto) {
      if (!(std::fabs(valor) <= limite))
        throw std::runtime_error(
            QStringLiteral("%1 invalido para atualizar item da venda: %2").arg(QLatin1String(campo), texto).toStdString());
    };
    recusar("Quantidade", quantidade, kQuantidadeMaximaItem, AQtdeProd);
    recusar("Valor unitario", *unitario, kValorUnitarioMaximo, AValorUnitarioProd);
    recusar("Valor total", *total, kValorTotalMaximo, AValorTotalProd);
    recusar("Valor desconto", desconto, kValorTotalMaximo, AValorDescontoProd);
    // The transaction starts only after all the checks, so a refused value costs no write.
    ctx_.ExecInTransaction([&] {
      ctx_.Escrever(
          "update venda_itens set vei_quantidade = :qtde, vei_valor_total = :total, vei_valor_unitario = :unit, "
          "vei_desconto_valor = :desconto, vei_desconto_tipo = :tipo, vei_detalhes = :detalhes where vei_idpk = :id",
          {{"qtde", db::Value(quantidade)},
           {"total", db::Value(*total)},
           {"unit", db::Value(*unitario)},
           {"desconto", db::Value(desconto)},
           {"tipo", db::Value(ADescontoTipo)},
           {"detalhes", db::Value(ADetalheProduto)},
           {"id", Id(id)}});
    });
  } catch (const std::exception& e) {
    ctx_.Aviso(QStringLiteral("Não foi possível atualizar os valor do produto da venda!\r\n") + Msg(e), "erro", 3);
    ctx_.Registrar(e, "AlteraProdutoVenda", kUnidadeClasseVendaItens);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Totals
// ---------------------------------------------------------------------------------------------

std::pair<double, double> TVenda::CalcularTotalVenda(const QString& alvo, bool naTransacao) {
  // For the current sale the charges come from the object, which may hold values not yet written
  // to its row.
  double frete = ValorTotalFrete, seguro = ValorTotalSeguro, outras = ValorTotalOutrasDespesas;
  if (alvo != VendaIdpk) {
    // Another sale: its own charges; with the current sale's, its stored total would be wrong.
    const char* sql =
        "select ven_total_frete, ven_total_seguro, ven_total_despesas_acessorias from venda where ven_idpk = :id";
    auto v = naTransacao ? ctx_.Escrever(sql, {{"id", Id(alvo)}}) : ctx_.Ler(sql, {{"id", Id(alvo)}});
    frete = Arredondar2(v->FieldByName("ven_total_frete").AsFloat());
    seguro = Arredondar2(v->FieldByName("ven_total_seguro").AsFloat());
    outras = Arredondar2(v->FieldByName("ven_total_despesas_acessorias").AsFloat());
  }
  double totalVenda = 0, totalProdutos = 0;
  const TotaisLinhas t = SomarLinhas(ctx_, Id(alvo).AsInt64(), naTransacao);
  // Without active lines both totals stay at zero and the charges are not added: a sale with
  // freight of 15,00 and no products totals 0,00.
  if (!t.semLinhas) {
    // Line totals of 120,00 with freight 15,00 and other costs 5,00 give 140,00. The products'
    // total is unit price × quantity, so it includes neither discounts nor charges.
    totalVenda = Arredondar2(Arredondar2(t.total) + frete + seguro + outras);
    totalProdutos = Arredondar2(t.produtos);
  }
  return {totalVenda, totalProdutos};
}

// The first value of the pair is the sale's total, the second the products' value. The method
// opens no transaction, so the caller has to hold one.
void TVenda::EscreverTotalVenda(const QString& alvo, const std::pair<double, double>& totais) {
  ctx_.Escrever(
      "update venda set ven_valor_total = :total, ven_produtos_valor = :produtos, ven_ultima_alteracao = :agora, "
      "sincronizacao = 1 where ven_idpk = :id",
      {{"total", db::Value(totais.first)},
       {"produtos", db::Value(totais.second)},
       {"agora", db::Value(ctx_.Agora())},
       {"id", Id(alvo)}});
}

// For use inside an open transaction: the lines are read through the write side, so uncommitted
// changes count. The totals are returned and not put in the object, because the transaction may
// still fail after this point.
std::pair<double, double> TVenda::GravarTotalVenda(const QString& alvo) {
  const auto totais = CalcularTotalVenda(alvo, true);
  EscreverTotalVenda(alvo, totais);
  return totais;
}

void TVenda::AtualizaTotalVenda(const QString& AIdpk) {
  // A blank id means the current sale. With no current sale either, there is nothing to update.
  const QString alvo = AIdpk.trimmed().isEmpty() ? VendaIdpk : AIdpk.trimmed();
  if (alvo.isEmpty()) return;
  const auto falhou = [this](const std::exception& e) {
    ctx_.Aviso(QStringLiteral("Não foi possível atualizar o total da venda!\r\n") + Msg(e), "erro", 3);
    ctx_.Registrar(e, "AtualizarTotalVenda1", kUnidadeClasseVendaItens);
    ctx_.Registrar(e, "AtualizaTotalVenda", kUnidadeClasseVendaItens);
  };
  std::pair<double, double> totais;
  try {
    // Read before the write transaction is opened, so this does not see lines that another
    // transaction has not committed yet.
    totais = CalcularTotalVenda(alvo, false);
  } catch (const std::exception& e) {
    // Caught too: let out, it would skip the callers' re-enabling of the counter's shortcuts (the
    // supervisor prompt's answer runs the item action, then enables them), leaving the counter locked.
    falhou(e);
    return;
  }
  // Only the current sale's totals go into the object: another sale's would overwrite them.
  if (alvo == VendaIdpk) {
    // Set before the row is written, so the screen's totals follow the lines even when the write
    // below fails.
    ValorTotalVenda = totais.first;
    ValorTotalProdutos = totais.second;
  }
  try {
    ctx_.ExecInTransaction([&] { EscreverTotalVenda(alvo, totais); });
  } catch (const std::exception& e) {
    falhou(e);  // the object keeps the lines' totals; the row keeps its old ones
    return;
  }
  // Reached only when the row was written; both failure paths return earlier.
  AtualizarTelaVenda = true;
}

void TVenda::AtualizaTotalQuantidadeProdutosVenda() {
  // Cleared first, so a sale with no lines, or one whose sum is not positive, shows zero and not
  // the previous count. The sum is rounded to two decimals: 1,236 of a weighed product counts as
  // 1,24.
  TotalQuantidadeProdutos = 0;
  if (VendaIdpk.isEmpty()) return;
  const TotaisLinhas t = SomarLinhas(ctx_, Id(VendaIdpk).AsInt64(), false);
  if (!t.semLinhas && t.quantidade > 0) TotalQuantidadeProdutos = Arredondar2(t.quantidade);
}

namespace {

// Must keep the same filter and order as kSqlRateioGravado: RateioPendente compares, position by
// position, the stored shares with those that would be written from this list.
constexpr const char* kSqlItensRateio =
    "select vei_idpk, vei_valor_unitario, vei_quantidade from venda_itens where vei_venda_idpk = :venda "
    "and situacao = 'A' and vei_item_pai_idpk is null order by vei_idpk desc";
constexpr const char* kSqlRatearItem =
    "update venda_itens set vei_frete = :frete, vei_seguro = :seguro, vei_outras_despesas = :outras "
    "where vei_idpk = :id";
// The lines of the spread in the same order, with the shares they hold now.
constexpr const char* kSqlRateioGravado =
    "select vei_valor_unitario, vei_quantidade, vei_frete, vei_seguro, vei_outras_despesas from venda_itens "
    "where vei_venda_idpk = :venda and situacao = 'A' and vei_item_pai_idpk is null order by vei_idpk desc";

}  // namespace

// Prepares the same constants that the methods below run, each on the side that uses it: the
// comparison on the read side, the list and the update on the write side.
void TVenda::PrepararComandosRateio() {
  ctx_.PrepararEscrita(kSqlItensRateio);
  ctx_.PrepararEscrita(kSqlRatearItem);
  ctx_.PrepararLeitura(kSqlRateioGravado);
}

// Works out the shares that RatearFreteSeguroOutrasDespesas would write and compares them with the
// stored ones, without writing. The two methods must weigh and round alike; if they differed, the
// spread would be seen as pending again after each write.
bool TVenda::RateioPendente() {
  auto linhas = ctx_.Ler(kSqlRateioGravado, {{"venda", Id(VendaIdpk)}});
  std::vector<double> pesos;
  for (linhas->First(); !linhas->Eof(); linhas->Next())
    pesos.push_back(linhas->FieldByName("vei_valor_unitario").AsFloat() * linhas->FieldByName("vei_quantidade").AsFloat());
  // Each charge is rounded to the cent and then divided by the lines' gross value: with lines
  // worth 30,00 and 70,00, freight of 10,00 gives 3,00 and 7,00.
  const auto fretes = RatearProporcional(Arredondar2(ValorTotalFrete), pesos);
  const auto seguros = RatearProporcional(Arredondar2(ValorTotalSeguro), pesos);
  const auto outras = RatearProporcional(Arredondar2(ValorTotalOutrasDespesas), pesos);
  size_t i = 0;
  for (linhas->First(); !linhas->Eof(); linhas->Next(), ++i) {
    // A null column counts as different even when the share is zero, so such a line gets its zero
    // written. Amounts are compared by the cent, which ignores small floating-point differences.
    const auto guarda = [&](const char* coluna, double parte) {
      const db::Field& f = linhas->FieldByName(coluna);
      return !f.IsNull() && MesmoCentavo(f.AsFloat(), parte);
    };
    // One difference is enough, because the spread rewrites all the lines.
    if (!guarda("vei_frete", fretes[i]) || !guarda("vei_seguro", seguros[i]) || !guarda("vei_outras_despesas", outras[i]))
      return true;
  }
  // A sale without lines also ends here, with nothing to spread.
  return false;
}

// Has to run inside a transaction: the list and the updates both go through the write side. The
// weight of a line is its unit price × quantity, before discount. The list holds top-level lines
// only, so the parts of a kit are not touched here.
void TVenda::RatearFreteSeguroOutrasDespesas() {
  auto linhas = ctx_.Escrever(kSqlItensRateio, {{"venda", Id(VendaIdpk)}});
  std::vector<qint64> ids;
  std::vector<double> pesos;
  for (linhas->First(); !linhas->Eof(); linhas->Next()) {
    // Ids and weights are filled together, so position i means the same line in both and in the
    // shares calculated from them.
    ids.push_back(linhas->FieldByName("vei_idpk").AsLargeInt());
    pesos.push_back(linhas->FieldByName("vei_valor_unitario").AsFloat() * linhas->FieldByName("vei_quantidade").AsFloat());
  }
  // Zero amounts are written too, so that no line keeps a share of a charge the sale no
  // longer has.
  const auto fretes = RatearProporcional(Arredondar2(ValorTotalFrete), pesos);
  const auto seguros = RatearProporcional(Arredondar2(ValorTotalSeguro), pesos);
  const auto outras = RatearProporcional(Arredondar2(ValorTotalOutrasDespesas), pesos);
  for (size_t i = 0; i < ids.size(); ++i) {
    ctx_.Escrever(kSqlRatearItem,
        {{"frete", db::Value(fretes[i])},
         {"seguro", db::Value(seguros[i])},
         {"outras", db::Value(outras[i])},
         {"id", Id(ids[i])}});
  }
}

void TVenda::AtualizaProdutosFreteSeguroOutrasDespesas() {
  if (VendaIdpk.isEmpty()) return;
  try {
    // The payment screen spreads the costs on every entry; with the shares already in place (the
    // usual sale: no costs, every line at zero) no write transaction is started, whose start and
    // commit would each wait for the disk.
    if (!RateioPendente()) return;
    // The lines are read again inside the transaction, so the shares are based on the lines as
    // they are at that moment and not on the earlier comparison.
    ctx_.ExecInTransaction([&] { RatearFreteSeguroOutrasDespesas(); });
  } catch (const std::exception& e) {
    // The failure is shown and logged but not passed on, so the caller carries on with the shares
    // the lines had before.
    ctx_.Aviso(QStringLiteral("Não foi possível recalcular os itens para atualizar o total da venda\r\n") + Msg(e),
               "erro", 5);
    ctx_.Registrar(e, "TotalizadorRecalcular1", kUnidadeClasseVendaItens);
    ctx_.Registrar(e, "TotalizadorRecalcular", kUnidadeClasseVendaItens);
  }
}

// Tells whether stock covers what the sale would need after a change. Quantities are in single
// pieces, with the package multiplier already applied. AQtdeAnterior is what the changed line
// holds now, and 0 for a new line.
bool TVenda::VerificaEstoqueDisponivel(const QString& AProdutoIdpk, double AQtdeNova, double AQtdeAnterior,
                                       bool AExibirMensagem) {
  auto p = ctx_.Ler(
      "select pro_controlar_estoque, pro_permite_estoque_negativo, pre_estoque_disponivel from produto "
      "left outer join produto_estoque on pre_produto_idpk = pro_idpk where pro_idpk = :id",
      {{"id", Id(AProdutoIdpk)}});
  // An unknown product, one without stock control and one that may go negative all pass, without
  // looking at the sale.
  if (p->IsEmpty() || p->FieldByName("pro_controlar_estoque").AsInteger() != 1 ||
      p->FieldByName("pro_permite_estoque_negativo").AsInteger() != 0)
    return true;
  double naVenda = 0;
  if (!VendaIdpk.isEmpty()) {
    // There is no filter on the parent line here, unlike in the totals, so pieces that go out
    // inside a kit are counted together with those sold on their own.
    auto s = ctx_.Ler(
        "select sum(vei_quantidade * vei_pacote_barra_multiplicador) as qtde from venda_itens "
        "where vei_venda_idpk = :venda and situacao = 'A' and vei_produto_idpk = :produto",
        {{"venda", Id(VendaIdpk)}, {"produto", Id(AProdutoIdpk)}});
    naVenda = Arredondar2(s->FieldByName("qtde").AsFloat());
  }
  // With 5 pieces on the sale, changing a line from 2 to 4 needs 5 - 2 + 4 = 7. Without taking off
  // the old quantity, that line would be counted twice.
  const double necessario = naVenda - AQtdeAnterior + AQtdeNova;
  // The small margin absorbs floating-point error: 0,1 + 0,2 comes out slightly above 0,3 and
  // would be refused with exactly 0,3 in stock.
  if (p->FieldByName("pre_estoque_disponivel").AsFloat() < necessario - 1e-9) {
    if (AExibirMensagem) ctx_.Aviso(kSemEstoque, "aviso", 10);
    return false;
  }
  return true;
}

// Looks for any line that names this one as its parent, among the NFC-e items or the sale's lines
// as ANfce chooses. The two tables have separate ids, so the flag must match where the id came
// from. One row is enough, and the status of the parts is not considered.
bool TVenda::VerificaKitTemProdutoComposto(const QString& AItemIdpk, bool ANfce) {
  auto q = ANfce ? ctx_.Ler("select first 1 1 as x from nfce_item where nfi_item_pai_idpk = :id", {{"id", Id(AItemIdpk)}})
                 : ctx_.Ler("select first 1 1 as x from venda_itens where vei_item_pai_idpk = :id", {{"id", Id(AItemIdpk)}});
  return !q->IsEmpty();
}

namespace {

// Uses the same conditions as SomarLinhas, so a sale has items here exactly when its totals have
// lines to add up.
constexpr const char* kSqlExisteItens =
    "select first 1 1 as x from venda_itens where vei_venda_idpk = :venda and situacao = 'A' "
    "and vei_item_pai_idpk is null";

}  // namespace

// A blank id answers false without a query, while text that is not a number makes Id throw.
bool TVenda::ExisteItensVenda(const QString& AVendaIdpk) {
  if (AVendaIdpk.trimmed().isEmpty()) return false;
  auto q = ctx_.Ler(kSqlExisteItens, {{"venda", Id(AVendaIdpk)}});
  return !q->IsEmpty();
}

// Prepares the very text that ExisteItensVenda runs, and on the read side, where that method runs
// it.
void TVenda::PrepararComandoExisteItens() { ctx_.PrepararLeitura(kSqlExisteItens); }

}  // namespace kv::sale
