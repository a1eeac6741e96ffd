// Add-on choice rules and order split rules.
#include <gtest/gtest.h>

#include "sale/classe_venda_divisao_controller.h"
#include "sale/venda_adicional_controller.h"

namespace kv::sale {
namespace {

// The defaults describe an optional group with selection type 1 and price type 1, so a test spells
// out only what differs.
TGrupoAdicionalInfo Grupo(const QString& id, int min, int max, int selecao = 1, int preco = 1,
                          bool obrigatorio = false) {
  TGrupoAdicionalInfo g;
  g.PraIdpk = id;
  g.PraQuantidadeMinima = min;
  g.PraQuantidadeMaxima = max;
  g.PraTipoSelecao = selecao;
  g.PraTipoPreco = preco;
  g.PraObrigatorio = obrigatorio;
  return g;
}

// Counts entries, not quantities: an add-on chosen once with quantity 5 counts 1. The comparison
// adds 0 or 1 for each entry.
int Contar(TVendaAdicionalController& c, const QString& pai) {
  int n = 0;
  for (const auto& a : c.GetSelecionados()) n += a.PaiIdpk == pai;
  return n;
}

// Asking for an unregistered group gives no error but a neutral record, recognisable by its empty
// id, whose limits of 0 and 999 hardly restrict anything.
TEST(Adicional, UnknownGroupDefaults) {
  TVendaAdicionalController c;
  const TGrupoAdicionalInfo g = c.ObterGrupoInfo("x");
  EXPECT_TRUE(g.PraIdpk.isEmpty());
  EXPECT_EQ(g.PraQuantidadeMinima, 0);
  EXPECT_EQ(g.PraQuantidadeMaxima, 999);
  EXPECT_EQ(g.PraTipoSelecao, 1);
  EXPECT_EQ(g.PraTipoPreco, 1);
  EXPECT_FALSE(g.PraObrigatorio);
}

// The maximum is tested when a box is ticked and the minimum only when one is unticked; otherwise
// no group could ever get its first entry. A refused call leaves the selection as it was.
TEST(Adicional, CheckBoxesRespectMaximumAndMinimum) {
  TVendaAdicionalController c;
  c.GruposAdicionais().push_back(Grupo("G", 2, 3));
  c.AlternarMultiplo("A", "G", 1, true);
  c.AlternarMultiplo("A", "G", 1, true);  // no duplicate test: two entries
  EXPECT_EQ(Contar(c, "A"), 2);
  c.AlternarMultiplo("B", "G", 1, true);
  c.AlternarMultiplo("C", "G", 1, true);  // would make 4 > 3
  EXPECT_EQ(Contar(c, "C"), 0);

  TVendaAdicionalController m;
  m.GruposAdicionais().push_back(Grupo("G", 2, 5));
  m.AlternarMultiplo("A", "G", 1, true);
  m.AlternarMultiplo("B", "G", 1, true);
  m.AlternarMultiplo("B", "G", 1, false);  // would leave 1, between 0 and the minimum
  EXPECT_EQ(Contar(m, "B"), 1);
  // Refused like B before it: what decides is the total that would be left, 1 of at least 2, not
  // which entry goes.
  m.AlternarMultiplo("A", "G", 1, false);
  EXPECT_EQ(Contar(m, "A"), 1);
  m.Limpar();
  m.AlternarMultiplo("A", "G", 1, true);
  m.AlternarMultiplo("A", "G", 1, false);  // the group may become empty
  EXPECT_TRUE(m.GetSelecionados().empty());
}

// The last argument is the new quantity, not a step. An increase is checked against the maximum
// alone, a decrease against the minimum, with 0 as the exception.
TEST(Adicional, SteppersCanFillAGroupUpToItsMinimum) {
  TVendaAdicionalController c;
  c.GruposAdicionais().push_back(Grupo("G", 2, 3, 1, 1, true));
  EXPECT_TRUE(c.AlterarQuantidade("A", "G", 4.0, 1));   // 0 -> 1, below the minimum, allowed
  EXPECT_DOUBLE_EQ(c.SomarQuantidadeGrupo("G"), 1);
  EXPECT_TRUE(c.AlterarQuantidade("A", "G", 4.0, 2));   // and on up to the minimum
  EXPECT_FALSE(c.AlterarQuantidade("A", "G", 4.0, 1));  // a decrease below the minimum
  EXPECT_TRUE(c.AlterarQuantidade("B", "G", 1.0, 1));
  // A is still 2, so B at 2 would make 4. Had the refused decrease above taken effect, the total
  // would be 3 and this call would pass.
  EXPECT_FALSE(c.AlterarQuantidade("B", "G", 1.0, 2));  // 4 > 3
  // Removal goes through even though the group is mandatory and is left with 1, below its minimum
  // of 2.
  EXPECT_TRUE(c.AlterarQuantidade("A", "G", 4.0, 0));   // 0 always removes
  EXPECT_EQ(Contar(c, "A"), 0);
  ASSERT_EQ(c.GetSelecionados().size(), 1u);
  EXPECT_DOUBLE_EQ(c.GetSelecionados()[0].ValorUnitario, 1.0);

  TVendaAdicionalController unico;
  // The group's maximum is 3, yet 50 is accepted, because selection type 2 skips the quantity
  // limits.
  unico.GruposAdicionais().push_back(Grupo("R", 2, 3, 2));
  EXPECT_TRUE(unico.AlterarQuantidade("A", "R", 1, 50));  // type 2: no limits
}

// Choosing C drops A and B, the entries of group G, and appends C with quantity 1. X belongs to H
// and stays, so it moves up to the first position.
TEST(Adicional, SingleChoiceReplacesTheGroup) {
  TVendaAdicionalController c;
  c.AdicionarAdicional({"A", "G", "ita-1", 0, 2, 1.0});
  c.AdicionarAdicional({"X", "H", "", 0, 1, 1.0});
  c.AdicionarAdicional({"B", "G", "", 0, 1, 1.0});
  c.SelecionarUnico("C", "G", 7.0);
  ASSERT_EQ(c.GetSelecionados().size(), 2u);
  EXPECT_EQ(c.GetSelecionados()[0].PaiIdpk, "X");
  EXPECT_EQ(c.GetSelecionados()[1].PaiIdpk, "C");
  EXPECT_DOUBLE_EQ(c.GetSelecionados()[1].Quantidade, 1);
  // Removal needs both the add-on and its group to match; C was chosen in G.
  c.RemoverSelecionadoUnico("C", "H");  // wrong group: nothing
  EXPECT_EQ(c.GetSelecionados().size(), 2u);
  c.RemoverSelecionadoUnico("C", "G");
  EXPECT_EQ(c.GetSelecionados().size(), 1u);
}

TEST(Adicional, TotalsByPriceType) {
  struct Caso { int tipo; double esperado; };
  // The lines are 2 x 3.00 = 6.00 and 1 x 5.00 = 5.00. Type 1 adds them to 11.00 and type 2 gives
  // the same sum negated. Type 3 divides 11.00 by the quantity 3, an average weighted by quantity,
  // and type 4 takes the larger line, 6.00. An unknown type such as 9 contributes nothing.
  const Caso casos[] = {{1, 11.00}, {2, -11.00}, {3, 11.00 / 3}, {4, 6.00}, {9, 0}};
  for (const auto& caso : casos) {
    TVendaAdicionalController c;
    c.GruposAdicionais().push_back(Grupo("G", 0, 10, 1, caso.tipo));
    c.GruposAdicionais().push_back(Grupo("G", 0, 10, 1, caso.tipo));  // counted once
    c.AdicionarAdicional({"A", "G", "", 0, 2, 3.00});
    c.AdicionarAdicional({"B", "G", "", 0, 1, 5.00});
    // Its group is not registered, so the 100.00 must appear in none of the totals.
    c.AdicionarAdicional({"Z", "desconhecido", "", 0, 1, 100.00});
    EXPECT_NEAR(c.CalcularTotal(), caso.esperado, 1e-9) << caso.tipo;
  }
  // With no entries the average would divide by a quantity of 0; the total must be 0 rather than
  // NaN.
  TVendaAdicionalController vazio;
  vazio.GruposAdicionais().push_back(Grupo("G", 0, 10, 1, 3));
  EXPECT_DOUBLE_EQ(vazio.CalcularTotal(), 0);
}

TEST(Adicional, MandatoryCountsEntriesNotQuantities) {
  // The minimums are left to the add-on screen's own group check: here only entries count.
  TVendaAdicionalController c;
  // H is optional, so having no entry there does not fail the check. The groups come in as an
  // argument and are not registered in the controller.
  const std::vector<TGrupoAdicionalInfo> grupos = {Grupo("G", 2, 5, 1, 1, true), Grupo("H", 3, 5),
                                                   Grupo("R", 1, 1, 2, 1, true)};
  EXPECT_FALSE(c.ValidarGruposObrigatorios(grupos));
  c.AdicionarAdicional({"A", "G", "", 0, 0, 1.0});
  EXPECT_FALSE(c.ValidarGruposObrigatorios(grupos));  // R still has no entry
  c.AdicionarAdicional({"B", "R", "", 0, 1, 0.0});
  EXPECT_TRUE(c.ValidarGruposObrigatorios(grupos));   // G's one entry at quantity 0 passes
  c.AdicionarAdicional({"C", "H", "", 0, 1, 1.0});
  EXPECT_TRUE(c.ValidarGruposObrigatorios(grupos));   // H below its minimum is not this check's
}

// Leaves the divided quantity at its default, so a new line adds nothing to the total until
// AlterarQuantidade is called for it.
TProdutosVenda Linha(const QString& id, double qtde, double unit, double desc) {
  TProdutosVenda p;
  p.VendaProdutoIdpk = id;
  p.QuantidadeOriginal = qtde;
  p.ValorUnitario = unit;
  p.ValorDesconto = desc;
  return p;
}

TEST(Divisao, TotalsProRateTheDiscount) {
  TVendaDivisaoController c;
  EXPECT_DOUBLE_EQ(c.CalcularTotal(), 0);
  EXPECT_FALSE(c.TemProdutoSelecionado());
  // With no lines, none falls short of its ordered quantity, so the empty split counts as whole.
  EXPECT_TRUE(c.VendaInteira());

  c.AdicionarProdutoVenda(Linha("-1", 4, 10.00, 2.00));
  c.AdicionarProdutoVenda(Linha("-2", 3, 5.00, 1.50));
  c.AdicionarProdutoVenda(Linha("-3", 2.5, 8.00, 0));
  EXPECT_DOUBLE_EQ(c.CalcularTotal(), 0);
  EXPECT_TRUE(c.AlterarQuantidade("-1", "p", 0, 1));
  // One of four units carries a quarter of the discount: 10.00 - 2.00 x 1/4 = 9.50.
  EXPECT_NEAR(c.CalcularTotal(), 9.50, 1e-9);
  EXPECT_TRUE(c.AlterarQuantidade("-2", "p", 0, 2));
  // Two of three units: 10.00 - 1.50 x 2/3 = 9.00, added to the 9.50 before.
  EXPECT_NEAR(c.CalcularTotal(), 9.50 + 9.00, 1e-9);
  // 0.125 x 8.00 is 1.00. Rounding the quantity to two decimals would give 1.04 and miss the tight
  // tolerance below.
  EXPECT_TRUE(c.AlterarQuantidade("-3", "p", 0, 0.125));  // weighed goods, exact
  EXPECT_NEAR(c.CalcularTotal(), 9.50 + 9.00 + 1.00, 1e-12);
  EXPECT_TRUE(c.TemProdutoSelecionado());
  EXPECT_FALSE(c.VendaInteira());
  // An unknown key is reported as false and adds no line, as the size of 3 confirms.
  EXPECT_FALSE(c.AlterarQuantidade("nao-existe", "p", 0, 1));
  EXPECT_EQ(c.GetProdutosVenda().size(), 3u);
}

TEST(Divisao, WholeOrderAndDuplicateKeys) {
  TVendaDivisaoController c;
  c.AdicionarProdutoVenda(Linha("-1", 2, 10.00, 0));
  c.AdicionarProdutoVenda(Linha("-1", 2, 99.00, 0));
  c.AlterarQuantidade("-1", "p", 0, 2);
  EXPECT_EQ(c.GetProdutosVenda()[1].QuantidadeDividida, 0);  // only the first entry changes
  EXPECT_DOUBLE_EQ(c.CalcularTotal(), 20.00);                // and only it counts
  // The second line stands at 0 of 2, so the order is not whole although the first is fully taken.
  EXPECT_FALSE(c.VendaInteira());
  // GetProdutosVenda gives access to the stored lines themselves, so this write reaches the
  // controller without passing through AlterarQuantidade.
  c.GetProdutosVenda()[1].QuantidadeDividida = 3;  // above the order: still whole
  EXPECT_TRUE(c.VendaInteira());
}

}  // namespace
}  // namespace kv::sale
