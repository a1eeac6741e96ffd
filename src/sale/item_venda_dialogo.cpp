/*
 * Holds the state and rules behind the dialog that adds a product to a sale or edits one of its
 * lines. One of the two loading methods fills the fields first: both read the product with its
 * package and price table, and then list the packages to choose from. Changes to package or
 * discount type recompute the total from unit price, quantity and discount. Saving neither
 * validates nor asks whether a supervisor password is needed, so the caller does both before it.
 * The save writes the line and any kit parts in one transaction and then refreshes the sale's
 * totals.
 */
#include "sale/item_venda_dialogo.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "core/formato_br.h"
#include "core/mensagens_erro.h"
#include "sale/arredondamento.h"
#include "sale/limites_venda.h"
#include "sale/regra_preco.h"
#include "sale/senha_supervisor.h"

namespace kv::sale {

namespace {

constexpr const char* kUnidadeItemVendaDialogo = "frame.venda.produto.inserir.editar";

// For ids that may be absent: empty or unreadable text becomes 0, so the parameter is still bound
// and the statement can run without a package or table.
db::Value IdOuZero(const QString& id) {
  bool ok = false;
  const qint64 v = id.trimmed().toLongLong(&ok);
  return db::Value(static_cast<long long>(ok ? v : 0));
}
// For ids the statement cannot do without. The exception ends in the catch block of whichever
// loading or saving method asked for it.
db::Value Id(const QString& id) {
  bool ok = false;
  const qint64 v = id.trimmed().toLongLong(&ok);
  if (!ok) throw std::runtime_error("Identificador invalido: " + id.toStdString());
  return db::Value(static_cast<long long>(v));
}
QString Txt(db::Query& q, const char* c) { return QString::fromStdString(q.FieldByName(c).AsString()); }
// Blank text is written as NULL rather than as an empty string; other values pass through
// unchanged.
db::Value NuloSeVazio(const db::Field& f) {
  if (f.IsNull() || QString::fromStdString(f.AsString()).trimmed().isEmpty()) return db::Value();
  return f.GetValue();
}

}  // namespace

// Fills the labels, price rules and unit price from ProdutoIdpk, PacoteIdpk and the sale's table,
// so those must be set before the call. `escolha` is true when the operator picks a package in the
// dialog, and `precoSemTabela`, which may be null, receives the price before the table is applied.
// False means the product was not found and no field was changed.
bool TItemVendaDialogo::LerProduto(double* precoSemTabela, bool escolha) {
  const bool comPacote = !PacoteIdpk.trimmed().isEmpty();
  const bool comTabela = !venda_.TabelaPrecoIdpk.trimmed().isEmpty();
  std::string sql =
      "select pro.*, pru.pru_descricao, pru.pru_sigla, pru2.pru_descricao as pacote_barra_unidade, "
      "pru2.pru_sigla as pacote_barra_sigla, tpe.tpe_tipo_preco, tpe.tpe_preco, tap.tap_tipo_variacao, "
      "tap.tap_percentual, pcb.pcb_idpk, pcb.pcb_descricao, pcb.pcb_cod_barra, pcb.pcb_multiplicador, "
      "pcb.pcb_tipo_preco, pcb.pcb_valor from produto pro ";
  // With a package only that package's own exception counts, and without one only an exception
  // that names no package. A package that has no exception therefore falls to the table's general
  // percentage, not to the product's exception.
  if (comPacote)
    sql +=
        "left outer join tabela_preco_excecao tpe on tpe.tpe_produto_pacote_barra_idpk = :pacote "
        "and tpe.tpe_produto_idpk = pro.pro_idpk and tpe.tpe_tabela_preco_idpk = :tabela ";
  else
    sql +=
        "left outer join tabela_preco_excecao tpe on tpe.tpe_produto_idpk = pro.pro_idpk "
        "and tpe.tpe_produto_pacote_barra_idpk is null and tpe.tpe_tabela_preco_idpk = :tabela ";
  sql +=
      "left outer join tabela_preco tap on tap.tap_idpk = :tabela "
      "left outer join produto_unidade pru on pru.pru_idpk = pro.pro_produto_unidade_idpk "
      "left outer join produto_pacote_barra pcb on pcb.pcb_idpk = :pacote "
      "left outer join produto_unidade pru2 on pru2.pru_idpk = pcb.pcb_produto_unidade_idpk "
      "where pro.pro_idpk = :produto";
  db::Query q(*ctx_.Leitura);
  q.SetSQL(sql);
  q.ParamByName("pacote").SetValue(IdOuZero(PacoteIdpk));
  q.ParamByName("tabela").SetValue(IdOuZero(venda_.TabelaPrecoIdpk));
  q.ParamByName("produto").SetValue(Id(ProdutoIdpk));
  q.Open();
  if (q.IsEmpty()) return false;

  // Labels.
  Nome = Txt(q, "pro_descricao");
  Codigo = QStringLiteral("Código: ") + Txt(q, "pro_codigo_interno");
  Sku = QStringLiteral("SKU: ") + Txt(q, "pro_sku");
  // A package id whose row no longer exists is treated as no package for labels and base price.
  const bool pacote = comPacote && !q.FieldByName("pcb_idpk").IsNull();
  if (pacote) {
    if (!Txt(q, "pcb_descricao").isEmpty()) Nome += QStringLiteral(" - ") + Txt(q, "pcb_descricao");
    Unidade = QStringLiteral("Unidade: ") + Txt(q, "pacote_barra_unidade");
    Codigo += QStringLiteral(" - Cód. Pacote Barra: ") + Txt(q, "pcb_idpk");
    CodBarra = Txt(q, "pcb_cod_barra").trimmed();
  } else {
    Unidade = QStringLiteral("Unidade: ") + Txt(q, "pru_descricao");
    CodBarra = Txt(q, "pro_cod_barra").trimmed();
  }
  PermiteMudarPreco = q.FieldByName("pro_permite_mudar_preco").AsInteger() != 0;
  const double minimo = q.FieldByName("pro_preco_minimo").AsFloat();
  PrecoVendaMinimo = minimo > 0 ? minimo : 0;

  // Price: package rule, then the sale's table. The dialog keeps its own table rule: an exception of
  // type 2 (or of an unknown type) leaves the price as it is, and that price is the table price the
  // dialog holds the operator to.
  const double precoProduto = q.FieldByName("pro_preco_venda").AsFloat();
  double base = precoProduto;
  if (pacote) {
    const double b = precoProduto * q.FieldByName("pcb_multiplicador").AsFloat();
    const double valor = q.FieldByName("pcb_valor").AsFloat();
    // With a product price of 10,00, a multiplier of 12 and a value of 5, type 1 gives 120,00,
    // type 2 gives 126,00, type 3 gives 114,00 and type 4 gives 5,00. Without a known type, a
    // package picked in the dialog costs 120,00, while one being loaded gets 0 and then takes the
    // product price below.
    const db::Field& tipo = q.FieldByName("pcb_tipo_preco");
    switch (tipo.IsNull() ? 0 : tipo.AsInteger()) {
      case 1: base = b; break;
      case 2: base = b + b * valor / 100.0; break;
      case 3: base = b - b * valor / 100.0; break;
      case 4: base = valor; break;
      default: base = escolha ? b : 0; break;
    }
    if (!escolha && base == 0) base = precoProduto;
  }
  // Handed out before the table changes it, because CarregarInsercao divides a label's amount by
  // this price.
  if (precoSemTabela) *precoSemTabela = base;
  ValorTabelaPreco = 0;
  double u = base;
  if (comTabela) {
    const db::Field& excecao = q.FieldByName("tpe_tipo_preco");
    if (excecao.IsNull()) {
      const db::Field& variacao = q.FieldByName("tap_tipo_variacao");
      const double pct = q.FieldByName("tap_percentual").AsFloat();
      // Variation 1 raises the price and everything else, a missing variation included, lowers it:
      // 20,00 at 10 percent becomes 22,00 or 18,00.
      u = !variacao.IsNull() && variacao.AsInteger() == 1 ? u + u * pct / 100.0 : u - u * pct / 100.0;
    } else {
      const double preco = q.FieldByName("tpe_preco").AsFloat();
      // The exception's number is a price, a percentage or an amount of money depending on the
      // type. With a base of 20,00 and a number of 5, type 1 gives 5,00, type 3 gives 21,00, type
      // 4 gives 19,00, type 5 gives 25,00 and type 6 gives 15,00.
      switch (excecao.AsInteger()) {
        case 1: u = preco; break;
        case 3: u = u + u * preco / 100.0; break;
        case 4: u = u - u * preco / 100.0; break;
        case 5: u = u + preco; break;
        case 6: u = u - preco; break;
        default: break;
      }
    }
    ValorTabelaPreco = u;  // kept as the rule gives it, and written so
  }
  ValorUnitario = Arredondar2(u);
  return true;
}

// False when the sale has no price table. A price equal to the table's passes, and the small
// tolerance keeps binary rounding noise from refusing it.
bool TItemVendaDialogo::AbaixoDaTabela() const {
  // Compared with the table price to the cent, as the field shows it: an unrounded table price of
  // 2,563 refused the 2,56 the field itself showed.
  return !venda_.TabelaPrecoIdpk.isEmpty() && ValorUnitario < Arredondar2(ValorTabelaPreco) - 1e-9;
}

// Clears what an earlier edit may have left in the fields, then reads the product, fixes the
// quantity and computes the total, in that order because each step uses the one before. A failed
// read is logged and loading goes on with a base price of 0, so a label's amount is then ignored.
void TItemVendaDialogo::CarregarInsercao(const QString& produtoIdpk, const QString& pacoteIdpk, double quantidade,
                                         double valorTotal) {
  Insercao = true;
  ExibirValorAnterior = false;
  ProdutoIdpk = produtoIdpk;
  PacoteIdpk = pacoteIdpk;
  VendaItemIdpk.clear();
  MultiplicadorQtde = 1;
  DescontoAnterior = QtdeAnterior = ValorTotalAnterior = 0;
  Desconto = 0;
  DescontoPercentual = false;
  Detalhes.clear();
  double base = 0;
  try {
    LerProduto(&base);
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "CarregarDadosProdutoInsercao", kUnidadeItemVendaDialogo);
  }
  double q = quantidade;
  // A label's amount buys its quantity at the product's own (or package) price; without a price
  // there is nothing to divide by and the quantity stays.
  if (valorTotal > 0 && base > 0) q = Arredondar(valorTotal / base, 6);
  if (q <= 0) q = 1;
  Quantidade = q;
  // The stock check multiplies the quantity by this, so 2 packages of 12 are checked as 24. It
  // stays at 1 when the package is missing or the read fails.
  if (!PacoteIdpk.isEmpty()) {
    try {
      auto m = ctx_.Ler("select pcb_multiplicador from produto_pacote_barra where pcb_idpk = :id",
                        {{"id", IdOuZero(PacoteIdpk)}});
      if (!m->IsEmpty()) MultiplicadorQtde = m->FieldByName("pcb_multiplicador").AsFloat();
    } catch (const std::exception& e) {
      ctx_.Registrar(e, "CarregarDadosProdutoInsercao", kUnidadeItemVendaDialogo);
    }
  }
  RecalcularValorTotal();
  CarregarPacotes();
}

// Loads an existing line. `descontoReais` is the line's discount in money even when the row stores
// a percentage. A line that no longer exists ends the loading early, before the package list is
// rebuilt.
void TItemVendaDialogo::CarregarEdicao(const QString& produtoIdpk, const QString& vendaItemIdpk,
                                       double valorUnitarioAnterior, double descontoReais) {
  Insercao = false;
  ProdutoIdpk = produtoIdpk;
  VendaItemIdpk = vendaItemIdpk;
  ValorUnitarioAnterior = valorUnitarioAnterior;
  ExibirValorAnterior = valorUnitarioAnterior != 0;
  try {
    auto q = ctx_.Ler(
        "select vei_produto_pacote_barra_idpk, vei_detalhes, vei_valor_unitario, valor_unitario_tabela_preco, "
        "vei_quantidade, vei_pacote_barra_multiplicador, vei_desconto_tipo, vei_valor_total from venda_itens "
        "where vei_idpk = :id",
        {{"id", Id(vendaItemIdpk)}});
    if (q->IsEmpty()) return;
    PacoteIdpk = Txt(*q, "vei_produto_pacote_barra_idpk");
    // Needs PacoteIdpk from the line above. It also sets unit and table price to today's values,
    // so the stored ones have to be copied after it, or opening a line for editing would reprice
    // it.
    LerProduto(nullptr);
    Detalhes = Txt(*q, "vei_detalhes");
    ValorUnitario = q->FieldByName("vei_valor_unitario").AsFloat();
    // Without a previous price from the caller the stored one serves as the fallback for
    // EscolherPacote. ExibirValorAnterior was decided earlier from the argument and stays false.
    if (ValorUnitarioAnterior == 0) ValorUnitarioAnterior = ValorUnitario;
    ValorTabelaPreco = q->FieldByName("valor_unitario_tabela_preco").AsFloat();
    QtdeAnterior = q->FieldByName("vei_quantidade").AsFloat();
    // The dialog starts from at least a positive quantity, while QtdeAnterior keeps the stored one
    // for the stock check.
    Quantidade = QtdeAnterior > 0 ? QtdeAnterior : 1;
    MultiplicadorQtde = q->FieldByName("vei_pacote_barra_multiplicador").IsNull()
                            ? 1
                            : q->FieldByName("vei_pacote_barra_multiplicador").AsFloat();
    DescontoAnterior = descontoReais;
    DescontoPercentual = Txt(*q, "vei_desconto_tipo") == QLatin1String("%");
    const double bruto = ValorUnitario * QtdeAnterior;
    // The money is turned back into the percentage the field shows, using the stored quantity:
    // 3,00 on 2 x 15,00 gives 10. A gross of 0 gives 0 instead of a division by zero.
    Desconto = DescontoPercentual ? (bruto != 0 ? Arredondar2(descontoReais / bruto * 100.0) : 0) : descontoReais;
    ValorTotal = q->FieldByName("vei_valor_total").AsFloat();
    ValorTotalAnterior = ValorTotal;
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "CarregarDadosProdutoEdicao", kUnidadeItemVendaDialogo);
  }
  CarregarPacotes();
}

// Rebuilds the package choices. The list stays empty when the property holds "2", when there is no
// product, or when the product has no packages; the main option is offered only next to at least
// one package.
void TItemVendaDialogo::CarregarPacotes() {
  pacotes_.clear();
  if (ProdutoIdpk.isEmpty() ||
      ctx_.GetValueByProperty(QStringLiteral("sincronizar_produto_pacote_barra")).trimmed() == QLatin1String("2"))
    return;
  try {
    auto p = ctx_.Ler(
        "select pcb_idpk, pcb_descricao, pcb_multiplicador from produto_pacote_barra where pcb_produto_idpk = :id "
        "order by pcb_descricao, pcb_idpk",
        {{"id", Id(ProdutoIdpk)}});
    if (p->IsEmpty()) return;
    // Collects which options active lines of this sale already use for the same product. A line
    // without a package stands for the main option. When editing, the line being edited counts as
    // well if it is active.
    std::vector<QString> usados;
    bool principalUsado = false;
    if (!venda_.VendaIdpk.isEmpty()) {
      auto u = ctx_.Ler(
          "select vei_produto_pacote_barra_idpk from venda_itens where vei_venda_idpk = :venda "
          "and vei_produto_idpk = :produto and situacao = 'A'",
          {{"venda", Id(venda_.VendaIdpk)}, {"produto", Id(ProdutoIdpk)}});
      for (u->First(); !u->Eof(); u->Next()) {
        if (u->FieldByName("vei_produto_pacote_barra_idpk").IsNull()) principalUsado = true;
        else usados.push_back(Txt(*u, "vei_produto_pacote_barra_idpk"));
      }
    }
    // The main option has an empty id, which is also how PacoteIdpk says that no package is
    // chosen.
    pacotes_.push_back({QString(), QStringLiteral("PRINCIPAL"), 1, PacoteIdpk.isEmpty(), principalUsado});
    for (p->First(); !p->Eof(); p->Next()) {
      OpcaoPacote o;
      o.Idpk = Txt(*p, "pcb_idpk");
      o.Descricao = Txt(*p, "pcb_descricao");
      o.Multiplicador = p->FieldByName("pcb_multiplicador").AsFloat();
      o.Selecionado = o.Idpk == PacoteIdpk;
      o.Utilizado = std::find(usados.begin(), usados.end(), o.Idpk) != usados.end();
      pacotes_.push_back(o);
    }
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "CarregarProdutoPacoteBarra", kUnidadeItemVendaDialogo);
  }
}

bool TItemVendaDialogo::AlgumPacoteUtilizado() const {
  for (const auto& p : pacotes_)
    if (p.Utilizado) return true;
  return false;
}

// Switches to another package, or to the main option with an empty id, and prices the line again.
// False means the option was already chosen and nothing changed, so a price typed by the operator
// survives a second tap.
bool TItemVendaDialogo::EscolherPacote(const QString& idpk) {
  if (idpk == PacoteIdpk) return false;
  for (auto& p : pacotes_) p.Selecionado = p.Idpk == idpk;
  PacoteIdpk = idpk;
  try {
    // PacoteIdpk has to be set already, since the product is read by it. The true flag prices a
    // package without a known price type by its multiplier.
    LerProduto(nullptr, true);
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "PacoteBarraItemTap", kUnidadeItemVendaDialogo);
  }
  // The unit price's exit rule: an option without price takes the previous price.
  if (!(ValorUnitario > 0)) ValorUnitario = Insercao ? 0 : ValorUnitarioAnterior;
  RecalcularValorTotal();
  return true;
}

// A percentage follows price and quantity, while a money discount stays fixed. The result is not
// rounded; callers round after subtracting it where they need cents.
double TItemVendaDialogo::DescontoReais() const {
  return DescontoPercentual ? ValorUnitario * Quantidade * Desconto / 100.0 : Desconto;
}

// Rounds once, at the end: 3 x 2,50 less 10 percent is 7,50 - 0,75 = 6,75.
void TItemVendaDialogo::RecalcularValorTotal() { ValorTotal = Arredondar2(ValorUnitario * Quantidade - DescontoReais()); }

// The way back from a typed total: 10,00 at 4,00 gives 2,5. It leaves the quantity alone when
// there is a discount, or no price to divide by.
void TItemVendaDialogo::CalcularQuantidadePeloValorTotal() {
  if (Desconto > 0 || !(ValorUnitario > 0)) return;
  Quantidade = Arredondar(ValorTotal / ValorUnitario, 3);
}

// Only the meaning of the number in Desconto changes: 10 goes from R$ 10,00 to 10 percent, and the
// total follows.
void TItemVendaDialogo::AlternarTipoDesconto() {
  DescontoPercentual = !DescontoPercentual;
  RecalcularValorTotal();
}

// The ban on changing the price comes first and hides the table price; an empty text means there
// is nothing to tell.
QString TItemVendaDialogo::AvisoPreco() const {
  if (!PermiteMudarPreco) return QStringLiteral("Produto não permite alteração de preço!");
  if (ValorTabelaPreco > 0)
    return QStringLiteral("Valor pela tabela de preço: ") +
           QString::fromStdString(kv::core::FormatFloat("###,###,###,##0.00", ValorTabelaPreco));
  return {};
}

// Returns the first rule broken, with the field it belongs to, or an empty refusal when the line
// may be saved. The order decides which message the operator sees, and the division by Quantidade
// further down relies on zero having been refused here.
RecusaItem TItemVendaDialogo::Validar(const QString& textoQuantidade) const {
  if (!(ValorUnitario > 0)) return {QStringLiteral("Informe um valor unitário válido para o produto!"), 3, TCampoItem::Preco};
  if (Quantidade == 0 || textoQuantidade.size() > 15)
    return {QStringLiteral("Informe uma quantidade válida para o produto!"), 3, TCampoItem::Quantidade};
  const double bruto = ValorUnitario * Quantidade;
  const double liquido = Arredondar2(bruto - DescontoReais());
  // The bounds the card's quantity box and the insertion hold a line to, with the total the save would
  // write: past them the line was written and every update of the sale's totals failed after it. A
  // quantity below zero is left to the minimum-price rule below.
  if (Quantidade > 0) {
    const double unitario = Arredondar2(ValorUnitario);
    const double d = DescontoPercentual ? Arredondar2(unitario * Quantidade * Desconto / 100.0) : Desconto;
    // The line's previous total is taken out of the sale's total so that an edited line is not
    // counted twice: a sale of 100,00 holding this line at 30,00 leaves 70,00 for the others. For
    // an insertion the previous total is 0.
    if (const QString recusa = RecusaLimitesItem(Quantidade, unitario, std::max(Arredondar2(unitario * Quantidade - d), 0.0),
                                                 std::max(venda_.ValorTotalVenda - ValorTotalAnterior, 0.0));
        !recusa.isEmpty())
      return {recusa, 5, TCampoItem::Quantidade};
  }
  // True: the domain's own no-stock toast comes first, then the options below.
  if (!venda_.VerificaEstoqueDisponivel(ProdutoIdpk, Quantidade * MultiplicadorQtde, QtdeAnterior * MultiplicadorQtde,
                                        true))
    return {QStringLiteral(
                "O Produto não pode ser liberado para a venda pois não tem estoque!\r\n\r\nOpções:\r\n* Lançar entrada "
                "de estoque.\r\n\r\n* Alterar o produto e permitir estoque negativo.\r\n\r\n* Alterar o produto e "
                "remover o controle de estoque."),
            10, TCampoItem::Nenhum};
  if (AbaixoDaTabela())
    return {QStringLiteral("Não é possível informar o valor de venda menor que o valor da tabela de preço!"), 4,
            TCampoItem::Preco};
  // Held against the net unit price, not the line total: a unit minimum against the total let 3 units
  // at R$ 1,00 pass a R$ 2,00 minimum and refused half a kilo at full price (wrong money either way).
  // A net total below zero (a negative quantity, a discount beyond the total) is below any minimum.
  if (liquido < 0 || Arredondar2(liquido / Quantidade) < Arredondar2(PrecoVendaMinimo))
    return {QStringLiteral("Não é possível salvar com um preço de venda menor que o preço mínimo de venda!"), 3,
            TCampoItem::Preco};
  // Negative totals were refused above, so only a net of exactly 0,00 gets this far, and only when
  // the minimum price is 0. Unlike the quantity change on the card, the dialog does not accept a
  // line discounted down to nothing.
  if (liquido <= 0)
    return {QStringLiteral("Não é possível dar um desconto maior que o total da venda do produto!"), 3,
            TCampoItem::Desconto};
  return {};
}

// Asks only for a discount above zero that differs in money from the one the line had, so saving
// an untouched discount or removing it needs no password. A percentage can ask again after a
// quantity change: 10 percent of 30,00 is 3,00, but of 45,00 it is 4,50.
bool TItemVendaDialogo::DescontoPedeSenha() const {
  const double d = DescontoReais();
  return ExigeSenhaSupervisor(ctx_, QStringLiteral("desconto_item_venda")) && !MesmoCentavo(d, DescontoAnterior) &&
         d > 0;
}

// Writes the line as new when VendaItemIdpk is empty and over the existing row otherwise. Product
// data is read again here rather than taken from the dialog's labels. False means the operator has
// already been shown the error.
bool TItemVendaDialogo::Salvar() {
  try {
    const bool comPacote = !PacoteIdpk.trimmed().isEmpty();
    std::string sql = "select pro.*, pre.pre_estoque_disponivel, pru.pru_sigla";
    // The package columns exist in the result only in this branch, which is why every later use of
    // a pcb_ field depends on comPacote. The unit then comes from the package instead of the
    // product.
    if (comPacote)
      sql +=
          ", pcb.* from produto pro left outer join produto_pacote_barra pcb on pcb.pcb_idpk = :pacote "
          "left outer join produto_unidade pru on pru.pru_idpk = pcb.pcb_produto_unidade_idpk ";
    else
      sql += " from produto pro left outer join produto_unidade pru on pru.pru_idpk = pro.pro_produto_unidade_idpk ";
    sql += "left outer join produto_estoque pre on pre.pre_produto_idpk = pro.pro_idpk where pro.pro_idpk = :produto";
    db::Query q(*ctx_.Leitura);
    q.SetSQL(sql);
    if (comPacote) q.ParamByName("pacote").SetValue(Id(PacoteIdpk));
    q.ParamByName("produto").SetValue(Id(ProdutoIdpk));
    q.Open();
    if (q.IsEmpty()) throw std::runtime_error("Produto não encontrado: " + ProdutoIdpk.toStdString());
    const double m = comPacote ? q.FieldByName("pcb_multiplicador").AsFloat() : 1;
    const double bruto = ValorUnitario * Quantidade;
    // The total uses the discount in money, rounded to cents: 10 percent of 6,99 is 0,70, leaving
    // 6,29. The row itself stores Desconto as entered, together with its type, which is how the
    // card reads it back.
    const double d = DescontoPercentual ? Arredondar2(bruto * Desconto / 100.0) : Desconto;
    const double total = Arredondar2(bruto - d);
    QString nome = Txt(q, "pro_descricao");
    if (comPacote) nome += QStringLiteral(" ") + Txt(q, "pcb_descricao");
    const bool kit = Txt(q, "pro_tipo") == QLatin1String("K");
    QString id = VendaItemIdpk;
    const bool novo = id.isEmpty();
    ctx_.ExecInTransaction([&] {
      // The id stays in a local variable until the transaction has gone through.
      if (novo) id = QString::number(ctx_.MinCode("vei_idpk", "venda_itens"));
      // One statement serves both cases, matched by the line's id. It also sets situacao to 'A',
      // so saving a cancelled line makes it active again.
      const std::string sql =
          "update or insert into venda_itens (vei_idpk, vei_venda_idpk, vei_produto_pacote_barra_idpk, "
          "vei_produto_cod_barra, vei_pacote_barra_multiplicador, vei_peso_bruto, vei_peso_liquido, vei_volume_qtde, "
          "vei_desconto_valor, vei_desconto_tipo, vei_detalhes, vei_produto_idpk, vei_produto_nome, "
          "vei_produto_unidade, vei_produto_codigo_interno, vei_valor_custo, vei_custo_medio, vei_produto_sku, "
          "vei_regra_fiscal_idpk, vei_quantidade, vei_valor_unitario, vei_valor_total, vei_produto_tipo, "
          "valor_unitario_tabela_preco, vei_produto_anp_idpk, situacao) values (:vei_idpk, "
          ":vei_venda_idpk, :pacote, :cod_barra, :mult, :peso_bruto, :peso_liquido, :volume, :desconto, :tipo, "
          ":detalhes, :produto, :nome, :unidade, :interno, :custo, :custo_medio, :sku, :regra, :qtde, :unit, :total, "
          ":pro_tipo, :tabela, :anp, 'A') matching (vei_idpk)";
      db::Query w(*ctx_.Escrita, ctx_.TransacaoEscrita);
      w.SetSQL(sql);
      // Package lines take barcode, weights and volume from the package, and costs are multiplied:
      // a cost of 2,00 in a package of 12 is stored as 24,00. A parameter that the statement does
      // not contain is skipped.
      for (const ParametroSql& p : std::initializer_list<ParametroSql>{{"vei_idpk", Id(id)},
           {"vei_venda_idpk", Id(venda_.VendaIdpk)},
           {"pacote", comPacote ? Id(PacoteIdpk) : db::Value()},
           {"cod_barra", q.FieldByName(comPacote ? "pcb_cod_barra" : "pro_cod_barra").GetValue()},
           {"mult", db::Value(m)},
           {"peso_bruto", q.FieldByName(comPacote ? "pcb_peso_bruto" : "pro_peso_bruto").GetValue()},
           {"peso_liquido", q.FieldByName(comPacote ? "pcb_peso_liquido" : "pro_peso_liquido").GetValue()},
           {"volume", q.FieldByName(comPacote ? "pcb_volume_qtde" : "pro_volume_qtde").GetValue()},
           {"desconto", db::Value(Desconto)},
           {"tipo", db::Value(DescontoPercentual ? "%" : "$")},
           {"detalhes", db::Value(Detalhes.trimmed())},
           {"produto", q.FieldByName("pro_idpk").GetValue()},
           {"nome", db::Value(nome.left(kTamanhoNomeItem))},
           {"unidade", q.FieldByName("pru_sigla").GetValue()},
           {"interno", NuloSeVazio(q.FieldByName("pro_codigo_interno"))},
           {"custo", db::Value(q.FieldByName("pro_preco_custo").AsFloat() * m)},
           {"custo_medio", db::Value(q.FieldByName("pro_custo_medio").AsFloat() * m)},
           {"sku", q.FieldByName("pro_sku").GetValue()},
           {"regra", NuloSeVazio(q.FieldByName("pro_produto_regra_fiscal_idpk"))},
           {"qtde", db::Value(Quantidade)},
           {"unit", db::Value(Arredondar2(ValorUnitario))},
           {"total", db::Value(total)},
           {"pro_tipo", q.FieldByName("pro_tipo").GetValue()},
           {"tabela", db::Value(ValorTabelaPreco)},
           {"anp", NuloSeVazio(q.FieldByName("pro_produto_anp_idpk"))}})
        if (auto* prm = w.FindParam(p.first)) prm->SetValue(p.second);
      w.ExecSQL();
      // Runs after the kit's own row is written and in the same transaction, so the parts are not
      // saved apart from it. It takes the local id because VendaItemIdpk is still empty for a new
      // line.
      if (kit) venda_.InsereAlteraProdutoCompostoVenda(id, venda_.VendaIdpk);
    });
    // Set only after success, so that a failed insertion is still an insertion when the operator
    // tries again.
    VendaItemIdpk = id;
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "AdicionarProdutoVenda", kUnidadeItemVendaDialogo);
    ctx_.Aviso(QStringLiteral("Não foi possíve inserir o produto na venda!\r\n\r\n") + QString::fromStdString(kv::core::MensagemOperador(e)),
               "erro", 8);
    return false;
  }
  // Both totals are refreshed after the transaction, once the line is written. They stand outside
  // the try block, so an exception from them goes to the caller and is not reported as a failed
  // insertion.
  venda_.AtualizaTotalVenda();
  venda_.AtualizaTotalQuantidadeProdutosVenda();
  return true;
}

}  // namespace kv::sale
