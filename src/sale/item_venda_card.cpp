/*
 * Turns a sale's item rows into display-ready cards and builds the texts those cards show. Both
 * loaders select the same columns and hand the open row to one builder, which works out the
 * discount in money and percent and runs further queries for kit parts and add-ons. Loading a
 * whole sale also numbers the cards, while loading one line leaves its number at 0. The text
 * functions work on values already loaded and touch no database. Nothing here catches a database
 * error, so it reaches the caller.
 */
#include "sale/item_venda_card.h"

#include <map>

#include "core/db/query.h"
#include "core/formato_br.h"
#include "sale/arredondamento.h"
#include "sale/contexto_venda.h"

namespace kv::sale {

namespace {

QString Fmt(const char* padrao, double v) { return QString::fromStdString(kv::core::FormatFloat(padrao, v)); }
QString Txt(db::Query& q, const char* c) { return QString::fromStdString(q.FieldByName(c).AsString()); }

// An id that is no number becomes a null value instead of an exception. Both loaders test for it
// and return nothing before running a query.
db::Value Id(const QString& id) {
  bool ok = false;
  const qint64 v = id.trimmed().toLongLong(&ok);
  return ok ? db::Value(static_cast<long long>(v)) : db::Value();
}

// The loaders append their where clause directly, so the text has to end in a space. The outer
// join keeps a line whose product row is gone, and the photo subselect takes a single row so that
// two main photos cannot break or double the line.
const char* kColunas =
    "select vei.vei_idpk, vei.vei_produto_idpk, vei.vei_produto_codigo_interno, vei.vei_produto_cod_barra, "
    "vei.vei_desconto_valor, vei.vei_desconto_tipo, vei.vei_produto_nome, vei.vei_produto_unidade, "
    "vei.vei_quantidade, vei.vei_valor_unitario, vei.vei_valor_total, vei.vei_detalhes, "
    "vei.vei_pacote_barra_multiplicador, vei.situacao, pro.pro_controlar_estoque, pro.pro_permite_estoque_negativo, "
    "pro.pro_preco_minimo, pro.pro_permite_mudar_preco, pro.pro_tipo, "
    "(select first 1 prf.prf_foto_path from produto_foto prf where prf.prf_produto_idpk = vei.vei_produto_idpk "
    "and prf.prf_foto_principal = 1) as prf_foto_path "
    "from venda_itens vei left outer join produto pro on pro.pro_idpk = vei.vei_produto_idpk ";

// `reconstrucao`: the whole list is being rebuilt; there the add-on text replaces the kit's lines,
// while a single card refreshed after an insertion or an edit gets it after them.
ItemVendaCard Montar(db::Connection& leitura, const QString& empresaIdpk, const QString& vendaIdpk, db::Query& q,
                     bool reconstrucao) {
  ItemVendaCard c;
  c.VendaItemIdpk = Txt(q, "vei_idpk");
  c.ProdutoIdpk = Txt(q, "vei_produto_idpk");
  c.NomeProduto = Txt(q, "vei_produto_nome");
  c.DetalheProduto = Txt(q, "vei_detalhes");
  c.CodigoInterno = Txt(q, "vei_produto_codigo_interno");
  c.CodBarra = Txt(q, "vei_produto_cod_barra");
  c.Unidade = Txt(q, "vei_produto_unidade").left(2);
  c.TipoProduto = Txt(q, "pro_tipo");
  c.FotoPath = Txt(q, "prf_foto_path");
  c.Quantidade = q.FieldByName("vei_quantidade").AsFloat();
  c.ValorUnitario = q.FieldByName("vei_valor_unitario").AsFloat();
  c.ValorTotal = q.FieldByName("vei_valor_total").AsFloat();
  // A line without a stored multiplier counts as 1, because the quantity change multiplies by it
  // for the stock check and a 0 would ask for no stock.
  c.MultiplicadorQtde = q.FieldByName("vei_pacote_barra_multiplicador").IsNull()
                            ? 1
                            : q.FieldByName("vei_pacote_barra_multiplicador").AsFloat();
  const double minimo = q.FieldByName("pro_preco_minimo").AsFloat();
  c.PrecoVendaMinimo = minimo > 0 ? minimo : 0;
  c.PermiteAlterarPreco = q.FieldByName("pro_permite_mudar_preco").AsInteger() != 0;
  c.ControlaEstoque = q.FieldByName("pro_controlar_estoque").AsInteger() != 0;
  c.PermiteEstoqueNegativo = q.FieldByName("pro_permite_estoque_negativo").AsInteger() != 0;
  c.Excluido = Txt(q, "situacao") == QLatin1String("C");

  const double desconto = q.FieldByName("vei_desconto_valor").AsFloat();
  // A zero discount leaves the defaults, "$" with both amounts at 0, whatever type the row holds.
  if (desconto != 0) {
    c.TipoDesconto = Txt(q, "vei_desconto_tipo");
    const double bruto = c.ValorUnitario * c.Quantidade;
    // The stored number is a percentage or money depending on the type, and the other form is
    // worked out from the gross. With 2 x 15,00, a stored 10 of type "%" gives 3,00 in money, and
    // a stored 3,00 in money gives 10 percent.
    if (c.TipoDesconto == QLatin1String("%")) {
      c.DescontoPorcentagemProduto = desconto;
      c.DescontoProduto = bruto * desconto / 100.0;
    } else {
      // Every type other than "%", an empty one included, is taken as money.
      c.TipoDesconto = QStringLiteral("$");
      c.DescontoProduto = desconto;
      c.DescontoPorcentagemProduto = bruto != 0 ? Arredondar(desconto / bruto * 100.0, 2) : 0;
    }
  }

  QStringList linhas;
  if (c.TipoProduto == QLatin1String("K")) {
    db::Query k(leitura);
    // The parts in the order they were added: unordered, the engine listed them as it had stored them.
    k.SetSQL("select vei_composicao_quantidade, vei_produto_nome, vei_detalhes from venda_itens "
             "where vei_item_pai_idpk = :id order by " + OrdemItensVenda("vei_idpk"));
    k.ParamByName("id").SetValue(Id(c.VendaItemIdpk));
    k.Open();
    for (k.First(); !k.Eof(); k.Next()) {
      QString l = Fmt("0.###", k.FieldByName("vei_composicao_quantidade").AsFloat()) + QStringLiteral("x ") +
                  Txt(k, "vei_produto_nome");
      const QString det = Txt(k, "vei_detalhes").trimmed();
      // The full rebuild puts " - " between name and detail; the single card appends it directly.
      if (!det.isEmpty()) l += (reconstrucao ? QStringLiteral(" - ") : QString()) + det;
      linhas << l;
    }
    // Added only after the loop, so that a kit without part lines shows no heading.
    if (!linhas.isEmpty()) linhas.prepend(QStringLiteral("ITENS QUE COMPÕEM O KIT"));
  }

  db::Query a(leitura);
  a.SetSQL(
      "select pra.pra_nome as nome_grupo_adicional, pai.pai_nome as nome_adicional, ita.ita_quantidade "
      "from item_adicional ita inner join produto_adicional pra on pra.pra_idpk = ita.ita_produto_adicional_idpk "
      "inner join produto_adicional_item pai on pai.pai_idpk = ita.ita_produto_adicional_item_idpk "
      "where ita.situacao = 'A' and ita.ita_venda_idpk = :venda and ita.ita_venda_itens_idpk = :item "
      "order by pra.pra_nome, pai.pai_nome");
  a.ParamByName("venda").SetValue(Id(vendaIdpk));
  a.ParamByName("item").SetValue(Id(c.VendaItemIdpk));
  a.Open();
  if (!a.IsEmpty()) {
    c.TemAdicional = true;
    if (reconstrucao) linhas.clear();
    QString grupoAtual;
    QString linha;
    for (a.First(); !a.Eof(); a.Next()) {
      const QString grupo = Txt(a, "nome_grupo_adicional");
      const QString item = Fmt("0.###", a.FieldByName("ita_quantidade").AsFloat()) + QStringLiteral("x ") +
                           Txt(a, "nome_adicional");
      // Rows come sorted by group name, so a change of name closes one text line and opens the
      // next: Molhos/Alho, Molhos/Mostarda, Queijos/Prato become "Molhos: 1x Alho, 1x Mostarda"
      // and "Queijos: 1x Prato". The empty check opens the first line even when the group's name
      // is empty and so equals the starting value.
      if (grupo != grupoAtual || linha.isEmpty()) {
        if (!linha.isEmpty()) linhas << linha;
        grupoAtual = grupo;
        linha = grupo + QStringLiteral(": ") + item;
      } else {
        linha += QStringLiteral(", ") + item;
      }
    }
    // The loop stores a group only when the next one starts, so the last one is added here.
    if (!linha.isEmpty()) linhas << linha;
    // MontaNomeProduto drops the comment when there are add-ons, so it has to appear here to be on
    // the card at all.
    if (!c.DetalheProduto.trimmed().isEmpty()) linhas << QStringLiteral("Comentário: ") + c.DetalheProduto;
  }
  c.DescricaoAdicional = linhas.join(QLatin1Char('\n')).trimmed();
  (void)empresaIdpk;
  return c;
}

}  // namespace

QString MontaNomeProduto(const ItemVendaCard& c) {
  QString s = QString::number(c.OrdemItem) + QStringLiteral(" - ") + c.NomeProduto + QLatin1Char(' ');
  if (!c.TemAdicional) s += c.DetalheProduto;
  s += QStringLiteral(" (") + c.CodigoInterno + QLatin1Char(')');
  return s.toUpper();
}

QString TextoDesconto(const ItemVendaCard& c) {
  // Either amount is enough to show the text: 0,01 off 1.000,00 rounds to 0 percent but is still a
  // discount.
  if (c.DescontoProduto == 0 && c.DescontoPorcentagemProduto == 0) return {};
  return QStringLiteral("DESCONTO DE ") + Fmt("###,###,##0.##", c.DescontoPorcentagemProduto) +
         QStringLiteral("% = ") + Fmt("R$ ###,###,##0.00", c.DescontoProduto);
}

QString TextoDescricaoVenda(const QString& descricao, double quantidade, double unitario, double total) {
  if (!(quantidade > 0 && total > 0)) return descricao;
  return descricao + QStringLiteral(" (") + QString::fromStdString(kv::core::FloatToStrBR(quantidade)) +
         QLatin1Char('x') + Fmt("###,###,###,##0.####", unitario) + QLatin1Char('=') +
         Fmt("R$###,###,###,##0.00##", total) + QLatin1Char(')');
}

std::vector<ItemVendaCard> CarregarItensVenda(db::Connection& leitura, const QString& empresaIdpk,
                                              const QString& vendaIdpk) {
  std::vector<ItemVendaCard> r;
  const db::Value venda = Id(vendaIdpk);
  if (venda.IsNull()) return r;
  db::Query q(leitura);
  // Ordering by the id's sign alone listed an order that went up (server id, lines still holding the
  // device's -1, -2, ...) upside down, and mixed server and device lines out of the order they were added:
  // the cards follow the order of adding whatever ids the sale and its lines hold.
  q.SetSQL(std::string(kColunas) + "where vei.vei_item_pai_idpk is null and vei.vei_venda_idpk = :venda order by " +
           OrdemItensVenda("vei.vei_idpk"));
  q.ParamByName("venda").SetValue(venda);
  q.Open();
  int ordem = 0;
  for (q.First(); !q.Eof(); q.Next()) {
    if (Txt(q, "situacao") == QLatin1String("C") && q.FieldByName("vei_valor_total").AsFloat() <= 0) continue;
    ItemVendaCard c = Montar(leitura, empresaIdpk, vendaIdpk, q, true);
    // Cancelled cards stay in the list with number 0 and do not advance the counter: active,
    // cancelled, active gives 1, 0, 2.
    if (!c.Excluido) c.OrdemItem = ++ordem;
    r.push_back(std::move(c));
  }
  return r;
}

std::optional<ItemVendaCard> CarregarItemVenda(db::Connection& leitura, const QString& empresaIdpk,
                                               const QString& vendaIdpk, const QString& itemIdpk) {
  const db::Value item = Id(itemIdpk);
  if (item.IsNull()) return std::nullopt;
  db::Query q(leitura);
  // The id of a kit part finds nothing here, because only lines without a parent become cards.
  q.SetSQL(std::string(kColunas) + "where vei.vei_item_pai_idpk is null and vei.vei_idpk = :item");
  q.ParamByName("item").SetValue(item);
  q.Open();
  if (q.IsEmpty()) return std::nullopt;
  return Montar(leitura, empresaIdpk, vendaIdpk, q, false);
}

}  // namespace kv::sale
