// The current sale on a real local database: start, items, kits, totals, price tables, payments,
// finishing, cancelling and clean-up.
#include <QRegularExpression>

#include "sale_fixture.h"

namespace kv::sale::test {
namespace {

class VendaTest : public SaleDbTest {
 protected:
  void SetUp() override {
    SaleDbTest::SetUp();
    caixa = std::make_unique<TCaixa>(*ctx);
    venda = std::make_unique<TVenda>(*ctx, caixa.get());
  }
  void TearDown() override {
    venda.reset();
    caixa.reset();
    SaleDbTest::TearDown();
  }
  double Item(const QString& id, const char* col) {
    return Num(std::string("select ") + col + " from venda_itens where vei_idpk = " + id.toStdString());
  }
  double Venda(const char* col) {
    return Num(std::string("select ") + col + " from venda where ven_idpk = " + venda->VendaIdpk.toStdString());
  }
  std::unique_ptr<TCaixa> caixa;
  std::unique_ptr<TVenda> venda;
};

TEST_F(VendaTest, StartingASaleTakesTheNextFreeNegativeId) {
  venda->IniciarNovaVenda();
  EXPECT_EQ(venda->VendaIdpk, "-1");
  EXPECT_EQ(venda->VendaNumero, "-1");
  EXPECT_TRUE(QRegularExpression("^[0-9A-F]{32}$").match(venda->IdEmpotente).hasMatch()) << venda->IdEmpotente.toStdString();
  EXPECT_EQ(Str("select ven_tipo from venda where ven_idpk = -1"), "pedido");
  EXPECT_EQ(Str("select ven_status from venda where ven_idpk = -1"), "Pendente");
  EXPECT_EQ(Str("select ven_idempotente from venda where ven_idpk = -1"), venda->IdEmpotente);
  EXPECT_EQ(Str("select ven_vendedor_nome from venda where ven_idpk = -1"), "Operadora Ana");
  EXPECT_EQ(Num("select sincronizacao from venda where ven_idpk = -1"), 1);

  // Leftover payment rows of sale -7 keep their id out of use.
  Pagamento(1, "-7", 1, 10, "Dinheiro");
  venda->IniciarNovaVenda();
  EXPECT_EQ(venda->VendaIdpk, "-8");
}

}  // namespace
}  // namespace kv::sale::test
