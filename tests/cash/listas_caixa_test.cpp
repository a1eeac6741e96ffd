// What the cash-register screen and the register search read: the entries' pages and search, the
// columns an entry shows in, the entry details, the header of the current or a given register, and
// the register search's order and number filter.
#include <iterator>
#include <set>

#include "caixa_fixture.h"
#include "cash/caixa_tela.h"
#include "cash/lancamentos_caixa.h"
#include "cash/totais_caixa.h"

namespace kv::cash::test {
namespace {

class ListasCaixaTest : public CaixaDbTest {};

// C1 gets 60 plain sales and 5 distinct entries, 65 in all, which makes two full pages, one of 5
// and an empty one.
TEST_F(ListasCaixaTest, EntriesComeInPagesOf30AndTheSearchIgnoresAccentsAndCase) {
  Caixa("C1", 1, -1, "2026-03-20 08:00:00");
  for (int i = 0; i < 60; ++i) Linha("C1", 4, 1, "Venda - Dinheiro");
  Linha("C1", 3, 10, "Suprimento 10%");
  Linha("C1", 4, 4.79, "Venda - Açúcar Cristal");
  Linha("C1", 4, 4.79, "Venda - AÇÚCAR MASCAVO");
  Linha("C1", 4, 18.9, "Venda - Café");
  // The doubled apostrophe is for the SQL literal; the stored text has one, which is why the
  // search below types a single one.
  Linha("C1", 4, 2.5, "Venda - Água d''coco");
  // Belongs to another register id and would match "acucar", so it shows up there if the search
  // stops filtering by register.
  Linha("C2", 4, 1, "Venda - Açúcar de outro caixa");

  std::set<QString> vistos;
  std::vector<size_t> paginas;
  // The loop ends on the first empty page, after recording its size, hence the final 0 in the
  // expected list. The set catches an entry served by two pages, which would happen if the order
  // were not stable between calls.
  for (int primeiro = 0;; primeiro += kPaginaLancamentos) {
    const auto p = BuscarLancamentos(*ctx, "C1", primeiro, kPaginaLancamentos, {});
    paginas.push_back(p.size());
    for (const auto& d : p) EXPECT_TRUE(vistos.insert(d.Idpk).second) << "repeated " << d.Idpk.toStdString();
    if (p.empty()) break;
  }
  EXPECT_EQ(paginas, (std::vector<size_t>{30, 30, 5, 0}));
  // Oldest first.
  EXPECT_EQ(BuscarLancamentos(*ctx, "C1", 0, 1, {}).front().Idpk, "-1");

  const auto descricoes = [&](const char* busca) {
    QStringList r;
    for (const auto& d : BuscarLancamentos(*ctx, "C1", 0, 100, QString::fromUtf8(busca))) r << d.Descricao;
    return r;
  };
  EXPECT_EQ(descricoes("acucar"), (QStringList{"Venda - Açúcar Cristal", "Venda - AÇÚCAR MASCAVO"}));
  EXPECT_EQ(descricoes("CAFÉ"), QStringList{"Venda - Café"});
  EXPECT_EQ(descricoes("d'coco"), QStringList{"Venda - Água d'coco"});
  // "%" and "_" typed are LIKE's wildcards.
  EXPECT_EQ(descricoes("%").size(), 65);
  // The percent sign is a wildcard here as well, so the single match comes from "10" being in one
  // description.
  EXPECT_EQ(descricoes("10%"), QStringList{"Suprimento 10%"});
  // With accents folded, "a_u" fits "açú" in both sugars and "águ" in "Água"; the other
  // descriptions have no such run.
  EXPECT_EQ(descricoes("a_u"), (QStringList{"Venda - Açúcar Cristal", "Venda - AÇÚCAR MASCAVO", "Venda - Água d'coco"}));
  // A search longer than the description column still runs.
  EXPECT_TRUE(descricoes(std::string(250, 'x').c_str()).isEmpty());
  // An empty register id gives an empty list, not the entries of every register.
  EXPECT_TRUE(BuscarLancamentos(*ctx, "", 0, 30, {}).empty());
}

// A text pasted far past the description and any register number: both lists answer without an error
// (letters, digits or wildcards), and a description as wide as its column is still found, by itself or
// with more text after it (cut back to the column).
TEST_F(ListasCaixaTest, AnOverlongSearchAnswersWithoutAnErrorAndIsCutToTheDescription) {
  Caixa("C1", 1, -1, "2026-03-20 08:00:00");
  // The prefix is 8 characters, so 192 more make a description of exactly 200.
  const QString larga = QStringLiteral("Venda - ") + QString(192, QLatin1Char('q'));
  Linha("C1", 4, 1, larga.toStdString());
  Linha("C1", 4, 1, "Venda - Café");
  struct {
    QString busca;
    size_t lancamentos, caixas;
  } casos[] = {
      {QString(1500, QLatin1Char('x')), 0, 1},  // a text is no register number: every register
      {QString(1500, QLatin1Char('7')), 0, 0},  // a number no register can have
      {QString(1500, QLatin1Char('%')), 2, 1},
      {larga, 1, 1},
      {larga + QString(1300, QLatin1Char('x')), 1, 1},
  };
  for (const auto& c : casos) {
    // Names the failing case by its first 12 characters and its length, since three of the
    // searches are 1500 copies of one character.
    SCOPED_TRACE(c.busca.left(12).toStdString() + " (" + std::to_string(c.busca.size()) + ")");
    std::vector<TDadosLancamentos> l;
    EXPECT_NO_THROW(l = BuscarLancamentos(*ctx, "C1", 0, 100, c.busca));
    EXPECT_EQ(l.size(), c.lancamentos);
    std::vector<TCardCaixa> k;
    EXPECT_NO_THROW(k = BuscarCaixas(*ctx, 0, kPaginaCaixas, c.busca));
    EXPECT_EQ(k.size(), c.caixas);
  }
  EXPECT_EQ(Count("erro"), 0);
}

// An entry's column and the value it shows there (the "Valor" column too): as stored, with its minus
// sign; a return's reversal its absolute value.
TEST_F(ListasCaixaTest, AnEntrysColumnFollowsTheRegistersTotals) {
  Caixa("C1", 1, -1, "2026-03-20 08:00:00");
  struct Caso { int tipo; double valor; const char* descricao; const char* origem; TColunaLancamento coluna; double mostrado; };
  // Type 3 goes in or out by the sign of its value, and a zero shows in neither column. Type 6
  // also depends on the origin: 11 reverses a return and counts as money in, while 1 and 5 reverse
  // money that came in. Types 5, 7 and 8 get no column whatever their sign.
  const Caso casos[] = {
      {3, 100, "Abertura de caixa", "null", TColunaLancamento::Entrada, 100},
      {4, 50, "Venda - Dinheiro", "1", TColunaLancamento::Entrada, 50},
      {10, 20, "Recebimento de conta - Dinheiro - Bia", "5", TColunaLancamento::Entrada, 20},
      {6, 80, "Estorno da devolução - Dinheiro - Bia", "11", TColunaLancamento::Entrada, 80},
      {3, 15, "Suprimento", "null", TColunaLancamento::Entrada, 15},
      {6, -50, "Estorno da venda - Dinheiro", "1", TColunaLancamento::Saida, -50},
      {6, -20, "Estorno do lancamento - Recebimento de conta", "5", TColunaLancamento::Saida, -20},
      {12, -40, "Devolução - Dinheiro - Bia", "11", TColunaLancamento::Saida, -40},
      {3, -30, "Sangria", "null", TColunaLancamento::Saida, -30},
      {3, -25, "Fechamento de caixa", "null", TColunaLancamento::Saida, -25},
      {3, 0, "Reabertura de caixa", "null", TColunaLancamento::Nenhuma, 0},
      {5, 30, "Venda - Cartão", "1", TColunaLancamento::Nenhuma, 0},
      {8, 12, "Bonificação - Sem forma pgto.", "1", TColunaLancamento::Nenhuma, 0},
      {7, -30, "Estorno da venda - Cartão", "1", TColunaLancamento::Nenhuma, 0},
  };
  for (const auto& c : casos) Linha("C1", c.tipo, c.valor, c.descricao, c.origem);
  const auto linhas = BuscarLancamentos(*ctx, "C1", 0, 100, {});
  // Rows are matched to cases by position below, which relies on the list being oldest first and
  // on the fixture's increasing times. The size is asserted first so that the index stays in
  // range.
  ASSERT_EQ(linhas.size(), std::size(casos));
  double entradas = 0, saidas = 0;
  for (size_t i = 0; i < linhas.size(); ++i) {
    const TColunasLancamento col = ColunaLancamento(linhas[i]);
    EXPECT_EQ(col.Coluna, casos[i].coluna) << casos[i].descricao;
    if (col.Coluna != TColunaLancamento::Nenhuma) EXPECT_DOUBLE_EQ(col.Valor, casos[i].mostrado) << casos[i].descricao;
    if (col.Coluna == TColunaLancamento::Entrada) entradas += col.Valor;
    // Outgoing values keep their minus sign, so subtracting them builds the positive figure that
    // Saidas() returns.
    if (col.Coluna == TColunaLancamento::Saida) saidas -= col.Valor;
  }
  // A return's reversal stored as negative, built without the database: it still counts as money
  // in, as 80, so for this origin the sign does not choose the column.
  TDadosLancamentos estorno;
  estorno.Tipo = 6;
  estorno.Origem = 11;
  estorno.Valor = -80;
  EXPECT_EQ(ColunaLancamento(estorno).Coluna, TColunaLancamento::Entrada);
  EXPECT_DOUBLE_EQ(ColunaLancamento(estorno).Valor, 80);
  TTotaisCaixa t = CalcularTotaisCaixa(*ctx, "C1");
  CarregarBonificacoesCaixa(*ctx, "C1", t);
  // The entry column includes the opening balance, which the totals keep apart: 100 + 50 + 20 + 80
  // + 15 = 265 here. The outgoing side is 50 + 20 + 40 + 30 + 25 = 165.
  EXPECT_NEAR(entradas, t.SaldoInicial + t.Entradas(), 1e-9);
  EXPECT_NEAR(saidas, t.Saidas(), 1e-9);
  EXPECT_NEAR(t.Bonificacoes, 12, 1e-9);

  // The register screen's example: tiles 100,00 / 50,00 / 150,00 / 0,00.
  Caixa("C2", 2, 3, "2026-03-20 08:00:00");
  Linha("C2", 3, 100, "Abertura de caixa");
  Linha("C2", 4, 50, "Venda - Dinheiro", "1");
  Linha("C2", 3, -30, "Sangria");
  Linha("C2", 3, -120, "Fechamento de caixa");
  const TTotaisCaixa t2 = CalcularTotaisCaixa(*ctx, "C2");
  EXPECT_EQ(FormatarMoeda(t2.SaldoInicial), "100,00");
  EXPECT_EQ(FormatarMoeda(t2.Entradas()), "50,00");
  EXPECT_EQ(FormatarMoeda(t2.Saidas()), "150,00");
  EXPECT_EQ(FormatarMoeda(t2.SaldoEsperado()), "0,00");
}

TEST_F(ListasCaixaTest, NonCashMovementsArePerPaymentFormAndLeaveTheBalance) {
  Caixa("C1", 1, -1, "2026-03-20 08:00:00");
  Forma(103, "Cartão crédito", 3);
  Linha("C1", 5, 30, "Venda - Cartão crédito", "1", "103");
  Linha("C1", 11, 20, "Recebimento - Cartão", "5", "103");
  Linha("C1", 7, -10, "Estorno da venda - Cartão crédito", "1", "103");
  // Has no payment form, so it must get a group of its own instead of being dropped or added to
  // the card's.
  Linha("C1", 5, 7, "Venda - sem forma", "1");
  const auto m = MovimentosSemImpacto(*ctx, "C1");
  ASSERT_EQ(m.size(), 2u);
  // The order of the two groups is not part of what is tested, so each is picked by its name.
  const auto& cartao = m[0].FormaPagamento == "Cartão crédito" ? m[0] : m[1];
  const auto& sem = m[0].FormaPagamento == "Cartão crédito" ? m[1] : m[0];
  EXPECT_DOUBLE_EQ(cartao.Vendas, 30);
  EXPECT_DOUBLE_EQ(cartao.Recebimentos, 20);
  // The reversal is stored as -10 but reported as a positive 10, then taken off the net: 30 + 20 -
  // 10 = 40.
  EXPECT_DOUBLE_EQ(cartao.Estornos, 10);
  EXPECT_DOUBLE_EQ(cartao.Liquido, 40);
  EXPECT_EQ(sem.FormaPagamento, "Sem forma pgto.");
  // Types 5, 7 and 11 move no cash, so the expected balance stays at zero despite the four
  // entries.
  EXPECT_DOUBLE_EQ(CalcularTotaisCaixa(*ctx, "C1").SaldoEsperado(), 0);
}

TEST_F(ListasCaixaTest, EntryDetailsOfferWhatTheEntryAllows) {
  Caixa("C1", 1, -1, "2026-03-20 08:00:00");
  // The sale that the '-5' origin below points to. The origins '999' and '7' have no row inserted,
  // and those are the cases that expect the warning and no way to open the origin.
  Exec("insert into venda (ven_idpk, ven_empresa_idpk, ven_numero, ven_data) values (-5, 1, 321, current_date)");
  struct Caso { int tipo; const char* descricao; const char* origem; const char* origemId; bool editar, estornar;
                bool bloco, linha, aviso, abrir; const char* tag; };
  const Caso casos[] = {
      {3, "Sangria", "null", "null", true, false, false, false, false, false, ""},
      {3, "Abertura de caixa", "null", "null", true, false, false, false, false, false, ""},
      {3, "Reabertura de caixa", "null", "null", false, false, false, false, false, false, ""},
      {10, "Recebimento de conta - Dinheiro", "5", "'999'", false, true, true, true, true, false, "CONTARECEBER"},
      {4, "Venda - Dinheiro", "1", "'-5'", false, false, true, true, false, true, "VENDA"},
      {5, "Nota", "2", "'7'", false, false, true, true, true, false, "NFE"},
      {5, "Outra origem", "9", "'7'", false, false, true, false, false, false, ""},
  };
  for (const auto& c : casos) {
    const int id = Linha("C1", c.tipo, 10, c.descricao, c.origem, "null", c.origemId);
    const TDetalheLancamento d = CarregarDetalheLancamento(*ctx, QString::number(id));
    ASSERT_TRUE(d.Encontrado) << c.descricao;
    EXPECT_EQ(d.PodeEditar, c.editar) << c.descricao;
    EXPECT_EQ(d.PodeEstornar, c.estornar) << c.descricao;
    EXPECT_EQ(d.ExibirOrigem, c.bloco) << c.descricao;
    EXPECT_EQ(d.ExibirLinhaOrigem, c.linha) << c.descricao;
    EXPECT_EQ(d.ExibirAvisoOrigem, c.aviso) << c.descricao;
    EXPECT_EQ(d.AbrirOrigemHabilitado, c.abrir) << c.descricao;
    EXPECT_EQ(d.OrigemTag, QString::fromUtf8(c.tag)) << c.descricao;
    EXPECT_EQ(d.Valor, "R$ 10,00");
  }
  // This -5 is the entry's id, not the sale's: entries are numbered from -1 and the sale entry is
  // the fifth case. Adding or moving a case before it makes this load another entry.
  const auto venda = CarregarDetalheLancamento(*ctx, "-5");
  EXPECT_EQ(venda.ChaveOrigem, "321");
  EXPECT_EQ(venda.RotaOrigem, "ROUTE/VENDAS");
  EXPECT_EQ(venda.ParametroOrigem, "venda_numero");
}

TEST_F(ListasCaixaTest, TheHeaderShowsTheCurrentOrTheGivenRegister) {
  // With no register at all the header still answers, and opening a new one is the sole action
  // offered.
  auto h = CarregarCabecalhoCaixa(*ctx, *caixa, {}, false);
  EXPECT_EQ(h.LinhaNumero, "Nenhum caixa criado!");
  EXPECT_TRUE(h.AbrirNovo);
  EXPECT_FALSE(h.Reabrir || h.Fechar || h.AdicionarLancamento || h.DataVisivel);

  // The fixture gives a register that is not open the same closing and insertion time, which is
  // where the 18/03/2026 below comes from.
  Caixa("VELHO", 2, 5, "2026-03-18 18:00:00");
  Caixa("CONF", 3, 6, "2026-03-19 18:00:00");
  h = CarregarCabecalhoCaixa(*ctx, *caixa, {}, false);
  EXPECT_EQ(h.CaixaIdpk, "CONF");  // the latest that is not open
  EXPECT_EQ(h.Status, 3);
  EXPECT_FALSE(h.Reabrir);
  // Asked for by id, the older register is shown instead of the latest one. Status 2 can be
  // reopened, while the status 3 register above cannot.
  h = CarregarCabecalhoCaixa(*ctx, *caixa, "VELHO", true);
  EXPECT_TRUE(h.Reabrir);
  EXPECT_TRUE(h.AbrirNovo);
  EXPECT_EQ(h.LinhaData, "Data fechamento: 18/03/2026");

  // Opened through the register object, not the fixture's insert, so that caixa->Idpk is set and
  // the header can follow it as the current register.
  caixa->AbrirNovoCaixa(relogio.Agora());
  Exec("update caixa set erro_sincronizacao = 'Operador inválido' where cai_status = 1");
  h = CarregarCabecalhoCaixa(*ctx, *caixa, {}, false);
  EXPECT_EQ(h.CaixaIdpk, caixa->Idpk);
  EXPECT_EQ(h.LinhaNumero, "Caixa Nº: -1");  // not numbered by the server yet: as stored
  EXPECT_EQ(h.LinhaData, "Data abertura: 20/03/2026");
  EXPECT_TRUE(h.Fechar && h.AdicionarLancamento && h.Pendente);
  EXPECT_FALSE(h.AbrirNovo || h.Reabrir);
  EXPECT_EQ(h.Erro, "Operador inválido");
  EXPECT_TRUE(h.AvisoSemNumero);
  h = CarregarCabecalhoCaixa(*ctx, *caixa, "VELHO", true);
  EXPECT_FALSE(h.AbrirNovo);  // the operator has one open
  LimparErroCaixa(*ctx, caixa->Idpk);
  EXPECT_TRUE(Str("select erro_sincronizacao from caixa where cai_status = 1").isEmpty());
  // Clearing the error also leaves the register with sincronizacao at 1.
  EXPECT_EQ(Num("select sincronizacao from caixa where cai_status = 1"), 1);
}

TEST_F(ListasCaixaTest, TheSearchListsOpenOnesFirstAndFindsANumber) {
  // The dates run against the expected order on purpose: C3 is newer than F1 and F2 yet comes
  // last, and the open A4 is the oldest yet comes first. Status decides before date.
  Caixa("F1", 2, 11, "2026-03-17 18:00:00");
  Caixa("F2", 2, 12, "2026-03-18 18:00:00");
  Caixa("C3", 3, 10, "2026-03-19 18:00:00");
  Caixa("A4", 1, -1, "2026-03-16 08:00:00");
  // Shares number 12 with F2 and is open, so it would show both in the full list and in the search
  // for 12 if the operator were not filtered.
  Caixa("X5", 1, 12, "2026-03-20 08:00:00", 9);  // another operator's
  Exec("insert into usuario (usu_idpk, usu_nome) values (3, 'Gerente Bia')");
  Exec("update caixa set cai_conferente_idpk = 3, cai_data_conferencia = timestamp '2026-03-20 09:10:11' "
       "where cai_idpk = 'C3'");
  const auto ids = [&](const char* busca, int primeiro = 0, int n = kPaginaCaixas) {
    QStringList r;
    for (const auto& c : BuscarCaixas(*ctx, primeiro, n, QString::fromUtf8(busca))) r << c.Idpk;
    return r;
  };
  EXPECT_EQ(ids(""), (QStringList{"A4", "F2", "F1", "C3"}));
  // Skips one register and takes two, counted on the sorted list: A4 is passed over, and F2 and F1
  // come back.
  EXPECT_EQ(ids("", 1, 2), (QStringList{"F2", "F1"}));
  EXPECT_EQ(ids("12"), QStringList{"F2"});
  // Text that is not made of digits alone is no number filter, so "1,2" and "-1" list the
  // operator's four registers.
  EXPECT_EQ(ids("1,2").size(), 4);
  EXPECT_EQ(ids("-1").size(), 4);
  EXPECT_TRUE(ids("1").isEmpty());  // the local register goes by -1, which is never its search's number
  // Too large for a 32-bit integer; it must find nothing, not overflow into another number or fall
  // back to the full list.
  EXPECT_TRUE(ids("99999999999").isEmpty());
  // The cards follow the order checked above: 0 is the open A4, 1 the closed F2 and 3 the checked
  // C3, whose note joins the user's name and the checking time set earlier.
  const auto cards = BuscarCaixas(*ctx, 0, kPaginaCaixas, {});
  EXPECT_EQ(cards[0].Numero, "-1");
  EXPECT_EQ(cards[1].Numero, "12");
  EXPECT_EQ(cards[0].Observacao, "CAIXA ABERTO");
  EXPECT_FALSE(cards[0].Imprimir);
  EXPECT_TRUE(cards[0].Fechamento.isEmpty());
  EXPECT_EQ(cards[1].Observacao, "CAIXA FECHADO");
  EXPECT_TRUE(cards[1].Imprimir);
  EXPECT_EQ(cards[3].Observacao, "CAIXA CONFERIDO POR Gerente Bia ÀS 20/03/2026 09:10:11");
}

}  // namespace
}  // namespace kv::cash::test
