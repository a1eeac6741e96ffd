/*
 * Stores a sale item with its chosen add-ons and reports the outcome as a result value. A save
 * reads the product, tests its stock when the product controls it, writes the item row and the
 * add-on rows in one transaction, and then has the sale recompute its totals. Each of these steps
 * depends on the one before, and a failure returns early with its kind in Falha. The two price
 * functions are plain arithmetic, and the save uses the second to derive the unit price from the
 * total it is given.
 */
#include "sale/venda_item_adicionais.h"

#include <algorithm>

#include "core/arredondamento.h"
#include "core/mensagens_erro.h"

namespace kv::sale {

namespace {

// Passed with each logged failure here, next to the name of the operation that failed.
const char* kUnidadeVendaItemAdicionais = "venda.produto.adicional";

const QString kSemEstoque = QStringLiteral(
    "O Produto não pode ser liberado para a venda pois não tem estoque!\r\n\r\nOpções:\r\n* Lançar entrada de "
    "estoque.\r\n\r\n* Alterar o produto e permitir estoque negativo.\r\n\r\n* Alterar o produto e remover o "
    "controle de estoque.");

// The operator's words for a failure (the raw cause is logged by the caller).
QString Msg(const std::exception& e) { return QString::fromStdString(core::MensagemOperador(e)); }

// A column's text value, null when blank.
db::Value TextoAparadoOuNulo(db::Query& q, const char* campo) {
  // Only the emptiness test trims: a column holding blanks becomes null, while " 12 " is handed on
  // as the field gives it, blanks included.
  const db::Field& f = q.FieldByName(campo);
  if (f.IsNull() || QString::fromStdString(f.AsString()).trimmed().isEmpty()) return db::Value();
  return f.GetValue();
}

}  // namespace

double ValorTotalItemAdicionais(double valorProduto, double totalAdicionais, double quantidade) {
  // The floor applies to one unit, before multiplying: product 10, add-ons 2.50 and quantity 3
  // give 37.50, while product 10 with add-ons of -12 gives 0 instead of -6.
  return std::max(0.0, valorProduto + totalAdicionais) * quantidade;
}

double ValorUnitarioItemAdicionais(double valorTotal, double quantidade) {
  // Answers 0 before the division, which would otherwise give infinity or NaN as the price to
  // store.
  if (quantidade == 0) return 0;
  // The rounded price need not multiply back to the total: 10 / 3 is stored as 3.333333, and three
  // times that is 9.999999. The row therefore takes its total from the item, not from this figure.
  return core::ArredondarABNT(valorTotal / quantidade, 6, 0.00001);
}

namespace {

// Handles its own failures in the product read and in the transaction, showing and logging them.
// Exceptions from the stock reads between the two pass through to GravarItemComAdicionais.
TResultadoItemAdicionais GravarItemEAdicionais(TVenda& venda, ContextoVenda& ctx, const TItemComAdicionais& item) {
  TResultadoItemAdicionais r;
  // Starts as the caller's id, so a failed edit still names its item and a failed insertion
  // answers an empty id.
  r.VendaItemIdpk = item.VendaItemIdpk;
  std::unique_ptr<db::Query> p;
  try {
    // The outer joins let a product without a stock row or a unit still load; its joined columns
    // are then null.
    p = ctx.Ler(
        "select pro.*, pre.pre_estoque_disponivel, pru.pru_sigla from produto pro left outer join produto_estoque pre "
        "on pre_produto_idpk = pro.pro_idpk left outer join produto_unidade pru on pru.pru_idpk = "
        "pro.pro_produto_unidade_idpk where pro_idpk = :id",
        {{"id", IdOuNulo(item.ProdutoIdpk)}});
    // Thrown into the catch just below, so a missing product is shown and logged exactly like a
    // failed read.
    if (p->IsEmpty()) throw std::runtime_error("Produto " + item.ProdutoIdpk.toStdString() + " não encontrado.");
  } catch (const std::exception& e) {
    ctx.Aviso(QStringLiteral("Não foi possíve inserir o produto na venda!\r\n\r\n") + Msg(e), "erro", 8);
    ctx.Registrar(e, "AdicionarProdutoVenda", kUnidadeVendaItemAdicionais);
    r.Falha = TFalhaItemAdicionais::GravacaoItem;
    return r;
  }

  // Stock: an edited item's stored quantity is already counted in the sale (checked as new, an edit that
  // kept the quantity was refused for the stock the item itself holds).
  if (p->FieldByName("pro_controlar_estoque").AsInteger() == 1 &&
      p->FieldByName("pro_permite_estoque_negativo").AsInteger() == 0) {
    // Stays 0 for a new item, and also when the edited id has no active row in this sale.
    double anterior = 0;
    if (!item.VendaItemIdpk.isEmpty()) {
      // The stored quantity is converted by its package multiplier, a null one counting as 1: a
      // row with quantity 2 and multiplier 6 counts as 12 units.
      auto a = ctx.Ler(
          "select vei_quantidade * coalesce(vei_pacote_barra_multiplicador, 1) as qtde from venda_itens where "
          "(vei_idpk = :item) and (vei_venda_idpk = :venda) and (situacao = 'A')",
          {{"item", IdOuNulo(item.VendaItemIdpk)}, {"venda", IdOuNulo(venda.VendaIdpk)}});
      if (!a->IsEmpty()) anterior = a->FieldByName("qtde").AsFloat();
    }
    if (!venda.VerificaEstoqueDisponivel(item.ProdutoIdpk, item.Quantidade, anterior, false)) {
      ctx.Aviso(kSemEstoque, "aviso", 10);
      r.Falha = TFalhaItemAdicionais::SemEstoque;
      return r;
    }
  }

  // Read once, so every add-on row written by this save carries the same insertion time.
  const QDateTime agora = ctx.Agora();
  // A copy, because item.VendaItemIdpk must stay empty for a new item: the steps below test it to
  // tell an insertion from an edit after this variable has received its new id.
  QString itemIdpk = item.VendaItemIdpk;
  // Tells the catch below which half of the transaction was running when it failed.
  bool escrevendoAdicionais = false;
  try {
    // One transaction for the item and its add-ons: apart, a failed add-on write left the item stored
    // at its add-on price with add-ons it does not hold.
    ctx.ExecInTransaction([&] {
      if (itemIdpk.isEmpty()) itemIdpk = QString::number(ctx.MinCode("vei_idpk", "venda_itens"));
      // Matching on the id lets one statement serve both cases: it updates the row of an edited
      // item and inserts a new one. An edit rewrites every listed column, so it takes the
      // product's current name, costs and weights again and sets the discount to 0 and the package
      // multiplier to 1. The comment is cut to 200 characters.
      ctx.Escrever(
          "UPDATE OR INSERT INTO venda_itens (vei_idpk, vei_venda_idpk, vei_produto_pacote_barra_idpk, "
          "vei_pacote_barra_multiplicador, vei_desconto_valor, vei_desconto_tipo, vei_detalhes, vei_produto_idpk, "
          "vei_produto_nome, vei_produto_unidade, vei_produto_codigo_interno, vei_valor_custo, vei_custo_medio, "
          "vei_peso_bruto, vei_peso_liquido, vei_volume_qtde, vei_produto_sku, vei_regra_fiscal_idpk, vei_quantidade, "
          "vei_valor_unitario, vei_valor_total, vei_produto_tipo, vei_produto_anp_idpk, situacao) VALUES (:vei_idpk, "
          ":vei_venda_idpk, :vei_produto_pacote_barra_idpk, :vei_pacote_barra_multiplicador, :vei_desconto_valor, "
          ":vei_desconto_tipo, :vei_detalhes, :vei_produto_idpk, :vei_produto_nome, :vei_produto_unidade, "
          ":vei_produto_codigo_interno, :vei_valor_custo, :vei_custo_medio, :vei_peso_bruto, :vei_peso_liquido, "
          ":vei_volume_qtde, :vei_produto_sku, :vei_regra_fiscal_idpk, :vei_quantidade, :vei_valor_unitario, "
          ":vei_valor_total, :vei_produto_tipo, :vei_produto_anp_idpk, :situacao) MATCHING (vei_idpk)",
          {{"vei_idpk", IdOuNulo(itemIdpk)},
           {"vei_venda_idpk", IdOuNulo(venda.VendaIdpk)},
           {"vei_produto_pacote_barra_idpk", db::Value()},
           {"vei_pacote_barra_multiplicador", db::Value(1)},
           {"vei_desconto_valor", db::Value(0)},
           {"vei_desconto_tipo", db::Value("$")},
           {"vei_detalhes", db::Value(item.Detalhes.left(200))},
           {"vei_produto_idpk", p->FieldByName("pro_idpk").GetValue()},
           {"vei_produto_nome", p->FieldByName("pro_descricao").GetValue()},
           {"vei_produto_unidade", p->FieldByName("pru_sigla").GetValue()},
           {"vei_produto_codigo_interno", TextoAparadoOuNulo(*p, "pro_codigo_interno")},
           {"vei_valor_custo", p->FieldByName("pro_preco_custo").GetValue()},
           {"vei_custo_medio", p->FieldByName("pro_custo_medio").GetValue()},
           {"vei_peso_bruto", p->FieldByName("pro_peso_bruto").GetValue()},
           {"vei_peso_liquido", p->FieldByName("pro_peso_liquido").GetValue()},
           {"vei_volume_qtde", db::Value(p->FieldByName("pro_volume_qtde").AsInteger())},
           {"vei_produto_sku", p->FieldByName("pro_sku").GetValue()},
           {"vei_regra_fiscal_idpk", TextoAparadoOuNulo(*p, "pro_produto_regra_fiscal_idpk")},
           {"vei_quantidade", db::Value(item.Quantidade)},
           {"vei_valor_unitario", db::Value(ValorUnitarioItemAdicionais(item.ValorTotal, item.Quantidade))},
           {"vei_valor_total", db::Value(item.ValorTotal)},
           {"vei_produto_tipo", p->FieldByName("pro_tipo").GetValue()},
           {"vei_produto_anp_idpk", TextoAparadoOuNulo(*p, "pro_produto_anp_idpk")},
           {"situacao", db::Value("A")}});

      // Set once the item row is written; whatever is thrown from here on is reported as an add-on
      // failure, though the item row belongs to the same transaction.
      escrevendoAdicionais = true;
      const db::Value vendaId = IdOuNulo(venda.VendaIdpk);
      const db::Value itemId = IdOuNulo(itemIdpk);
      // Cancels all the item's add-on rows first; the loop then sets those still chosen back to
      // "A", and what remains "C" is what was dropped. Run after the loop, it would cancel the
      // rows just written. It leaves metodo_sincronizacao alone because the delete below depends
      // on it.
      if (!item.VendaItemIdpk.isEmpty())
        ctx.Escrever(
            "update item_adicional set situacao = 'C' where (ita_venda_idpk = :venda) and (ita_venda_itens_idpk = :item)",
            {{"venda", vendaId}, {"item", itemId}});
      for (const TAdicionalSelecionado& a : item.Selecionados) {
        // A choice that carries a row id updates that row; one without an id gets a new GUID and
        // is inserted.
        const bool atualizar = !a.ItaIdpk.isEmpty();
        const db::Value idpk(atualizar ? a.ItaIdpk : NovoGuid());
        // Both statements use these parameter names, so one list serves them; its backing array
        // lives as long as this variable, to the end of the loop pass. The total covers one unit
        // of the item: 2 add-ons at 3.50 store 7.00 even when the item's quantity is 4. A choice
        // at quantity 0 is written too.
        const std::initializer_list<ParametroSql> valores = {
            {"idpk", idpk},
            {"empresa_idpk", IdOuNulo(ctx.Sessao.EmpresaAbertaIdpk)},
            {"data_insercao", db::Value(agora)},
            {"produto_adicional_idpk", db::Value(a.PaiGrupoAdicionalIdpk)},
            {"produto_adicional_item_idpk", db::Value(a.PaiIdpk)},
            {"venda_idpk", vendaId},
            {"venda_itens_idpk", itemId},
            {"valor_unitario", db::Value(a.ValorUnitario)},
            {"quantidade", db::Value(a.Quantidade)},
            {"valor_total", db::Value(a.Quantidade * a.ValorUnitario)},
            {"situacao", db::Value("A")},
            {"metodo_sincronizacao", db::Value(atualizar ? 2 : 1)}};
        if (atualizar)
          ctx.Escrever(
              "UPDATE item_adicional SET ita_empresa_idpk = :empresa_idpk, ita_data_insercao = :data_insercao, "
              "ita_produto_adicional_idpk = :produto_adicional_idpk, ita_produto_adicional_item_idpk = "
              ":produto_adicional_item_idpk, ita_venda_idpk = :venda_idpk, ita_venda_itens_idpk = :venda_itens_idpk, "
              "ita_valor_unitario = :valor_unitario, ita_quantidade = :quantidade, ita_valor_total = :valor_total, "
              "situacao = :situacao, metodo_sincronizacao = :metodo_sincronizacao where (ita_idpk = :idpk)",
              valores);
        else
          ctx.Escrever(
              "INSERT INTO item_adicional (ita_idpk, ita_empresa_idpk, ita_data_insercao, ita_produto_adicional_idpk, "
              "ita_produto_adicional_item_idpk, ita_venda_idpk, ita_venda_itens_idpk, ita_valor_unitario, "
              "ita_quantidade, ita_valor_total, situacao, metodo_sincronizacao) VALUES (:idpk, :empresa_idpk, "
              ":data_insercao, :produto_adicional_idpk, :produto_adicional_item_idpk, :venda_idpk, :venda_itens_idpk, "
              ":valor_unitario, :quantidade, :valor_total, :situacao, :metodo_sincronizacao)",
              valores);
      }
      // Must follow the loop, when the rows still chosen are "A" again. If an edit drops one row
      // with metodo 1 and one with metodo 2, the first is deleted and the second stays as "C".
      if (!item.VendaItemIdpk.isEmpty())
        ctx.Escrever(
            "delete from item_adicional where (ita_venda_idpk = :venda) and (ita_venda_itens_idpk = :item) and "
            "(situacao = 'C') and (metodo_sincronizacao = 1)",
            {{"venda", vendaId}, {"item", itemId}});
    });
  } catch (const std::exception& e) {
    // The operator sees the worded message, while Erro keeps the exception's own text; of the
    // failure paths, this one alone fills Erro.
    if (escrevendoAdicionais) {
      ctx.Aviso(QStringLiteral("Não foi possíve inserir os adicionais do produto na venda!\r\n\r\n") + Msg(e), "erro", 8);
      ctx.Registrar(e, "SalvarAdicionaisProdutoVenda", kUnidadeVendaItemAdicionais);
      r.Falha = TFalhaItemAdicionais::GravacaoAdicionais;
      r.Erro = QString::fromUtf8(e.what());
    } else {
      ctx.Aviso(QStringLiteral("Não foi possíve inserir o produto na venda!\r\n\r\n") + Msg(e), "erro", 8);
      ctx.Registrar(e, "AdicionarProdutoVenda", kUnidadeVendaItemAdicionais);
      r.Falha = TFalhaItemAdicionais::GravacaoItem;
    }
    return r;
  }
  // Reached only after the transaction block returned, so a new id is not answered for an item
  // whose write failed, and the sale's totals are recomputed only after a successful write.
  r.VendaItemIdpk = itemIdpk;
  venda.AtualizaTotalVenda();
  return r;
}

}  // namespace

TResultadoItemAdicionais GravarItemComAdicionais(TVenda& venda, ContextoVenda& ctx, const TItemComAdicionais& item) {
  // What the steps above do not answer themselves (the stock check's reads, an unreadable id) is logged
  // and nothing is written.
  try {
    return GravarItemEAdicionais(venda, ctx, item);
  } catch (const std::exception& e) {
    ctx.Registrar(e, "AdicionarAtualizarProdutoVenda", kUnidadeVendaItemAdicionais);
    // The inner result is lost when an exception leaves the function, so a new one is built with
    // the caller's id. This path shows no notice; the caller learns of the failure from Falha.
    TResultadoItemAdicionais r;
    r.VendaItemIdpk = item.VendaItemIdpk;
    r.Falha = TFalhaItemAdicionais::GravacaoItem;
    return r;
  }
}

}  // namespace kv::sale
