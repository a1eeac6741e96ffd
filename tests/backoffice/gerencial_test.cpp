// The management statistics on a real local database: no sales, "Pendente" sales counted with no
// payment line (the remainder card), 100,00 / 3 = R$ 33,33, cancelled sales with and without lines,
// exact sums of many small lines, the partial right, and the screen's texts and cards.
#include <QComboBox>

#include "backoffice/gerencial.h"
#include "backoffice/screens/frm_gerencial.h"
#include "sale_fixture.h"

namespace kv::sale::test {
namespace {

using namespace kv::backoffice;

class GerencialTest : public SaleDbTest {
 protected:
  void Venda(int id, const char* status, double valor, const char* vendedor = "null", const char* dia = "2026-03-20") {
    Exec("insert into venda (ven_idpk, ven_numero, ven_empresa_idpk, ven_tipo, ven_status, ven_data, ven_valor_total, "
         "ven_vendedor_idpk) values (" + std::to_string(id) + ", '" + std::to_string(id) + "', 1, 'venda', '" + status + "', '" +
         dia + "', " + std::to_string(valor) + ", " + vendedor + ")");
  }
  TConsultaGerencial Consulta() {
    TConsultaGerencial c;
    c.EmpresaIdpk = "1";
    c.UsuarioIdpk = "7";
    c.Filtro.De = c.Filtro.Ate = QDate(2026, 3, 20);
    return c;
  }
};

TEST_F(GerencialTest, FiguresAndPaymentForms) {
  TEstatisticasGerencial vazio = CalcularEstatisticas(*ctx, Consulta());
  EXPECT_EQ(vazio.QtdeVendas, 0);
  EXPECT_EQ(vazio.TicketMedioCentavos, 0);
  EXPECT_TRUE(vazio.Formas.empty());
  EXPECT_TRUE(vazio.FormasCanceladas.empty());

  Venda(1, "Finalizada", 40.00, "7");
  Venda(2, "Finalizada", 30.00);
  Venda(3, "Pendente", 30.00, "8");  // counted, no payment line listed
  Venda(4, "Cancelada", 15.00);
  Venda(5, "Cancelada", 5.00);       // no payment line at all
  Venda(6, "Finalizada", 99.00, "null", "2026-03-19");  // outside the period
  // 40,00 in forty lines of 0,10 and 0,90: summed exactly.
  for (int i = 0; i < 40; ++i) Pagamento(100 + i, "1", 1, i % 2 ? 0.10 : 1.90, "Dinheiro");
  Pagamento(200, "2", 3, 30.00, "Cartão");
  Pagamento(201, "4", 1, 15.00, "Dinheiro");
  Pagamento(202, "2", 1, 5.00, "Dinheiro", "C");  // a cancelled line
  TEstatisticasGerencial e = CalcularEstatisticas(*ctx, Consulta());
  EXPECT_EQ(e.QtdeVendas, 3);
  EXPECT_EQ(e.VendidoCentavos, 10000);
  EXPECT_EQ(e.TicketMedioCentavos, 3333);  // 100,00 / 3
  EXPECT_EQ(e.QtdeCanceladas, 2);
  EXPECT_EQ(e.CanceladoCentavos, 2000);
  ASSERT_EQ(e.Formas.size(), 3u);
  EXPECT_EQ(e.Formas[0].Descricao, QStringLiteral("Cartão"));
  EXPECT_EQ(e.Formas[1].Descricao, "Dinheiro");
  EXPECT_EQ(e.Formas[1].Centavos, 4000);
  EXPECT_EQ(e.Formas[2].Descricao, "Sem forma de pagamento");
  EXPECT_EQ(e.Formas[2].Centavos, 3000);
  ASSERT_EQ(e.FormasCanceladas.size(), 2u);
  EXPECT_EQ(e.FormasCanceladas[1].Descricao, "Sem forma de pagamento");
  EXPECT_EQ(e.FormasCanceladas[1].Centavos, 500);
  // Lines that cover the sales: no remainder.
  Exec("delete from venda where ven_idpk in (3, 5)");
  e = CalcularEstatisticas(*ctx, Consulta());
  EXPECT_EQ(e.Formas.size(), 2u);
  EXPECT_EQ(e.FormasCanceladas.size(), 1u);
  // A seller, and the partial right (own sales and those without a seller).
  TConsultaGerencial c = Consulta();
  c.Filtro.VendedorIdpk = "7";
  EXPECT_EQ(CalcularEstatisticas(*ctx, c).VendidoCentavos, 4000);
  c.Filtro.VendedorIdpk = "ninguém";  // not a number: filters nothing
  EXPECT_EQ(CalcularEstatisticas(*ctx, c).VendidoCentavos, 7000);
  c = Consulta();
  c.SomenteDoVendedor = true;
  c.UsuarioIdpk = "8";
  EXPECT_EQ(CalcularEstatisticas(*ctx, c).VendidoCentavos, 3000);
}

TEST_F(GerencialTest, ScreenShowsTheDaysFigures) {
  Venda(1, "Finalizada", 100.00);
  Venda(2, "Pendente", 0.00);
  Venda(3, "Pendente", 0.00);
  Pagamento(10, "1", 1, 100.00, "Dinheiro");
  TAmbienteGerencial amb;
  amb.Contexto = ctx.get();
  amb.SomenteDoVendedor = [] { return true; };
  TFrmGerencial tela(amb);
  tela.resize(1200, 700);
  tela.FrameEnter();
  EXPECT_EQ(tela.Valores(), (QStringList{"R$ 100,00", "R$ 0,00", "3", "0", "R$ 33,33", QStringLiteral("20/03/2026 até 20/03/2026")}));
  EXPECT_EQ(tela.CardsFormas(), QStringList{"Dinheiro|R$ 100,00"});
  EXPECT_FALSE(tela.Filtro()->cbbVendedor->isEnabled());
  EXPECT_EQ(tela.BotaoFiltro()->text(), "Filtrando");
}

}  // namespace
}  // namespace kv::sale::test
