// The payment of a sale over a scratch database: the sale domain, the payment service, the
// company's payment forms (one of each kind), a customer and builders for sales of given totals.
#pragma once

#include <QMap>
#include <memory>

#include "sale/crediario.h"
#include "sale/pagamento_venda.h"
#include "sale/vale_credito_selecao.h"
#include "sale_fixture.h"

namespace kv::sale::test {

// The company's payment forms: id = 100 + classification; cards and PIX not integrated unless
// `integradas`; cash has account 10, cards 20, the PIX charge plan 30, the others none.
void FormasPagamento(SaleDbTest& t, bool integradas = false);

class PagamentoTest : public SaleDbTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Payment forms: id = 100 + classification; cards and PIX not integrated unless `integradas`.
  void Formas(bool integradas = false);
  // Customer 500 "José da Silva" (situation `situacao`), put on the current sale when `naVenda`.
  void Cliente(int situacao = 0, bool naVenda = true);
  // A sale whose products total the given prices (one new product per price, ids from 1).
  void VendaDe(std::initializer_list<double> precos);
  TFormaPagamento Forma(int classificacao);
  // The amount of a column of the sale's row.
  double Venda(const char* coluna);

  QMap<QString, QString> parametros;
  int proximoProduto = 1;
  std::unique_ptr<TCaixa> caixa;
  std::unique_ptr<TVenda> venda;
  std::unique_ptr<TPagamentoVenda> pagamento;
};

}  // namespace kv::sale::test
