/*
 * Builds the cash, sale and payment objects over the scratch database and fills it with what
 * payment tests need. Payment forms and the customer are inserted by plain SQL, while sales go
 * through the domain calls, so their totals are computed by the code under test. A sale must be
 * open before a customer is put on it, because the update is keyed by the current sale's id.
 */
#include "pagamento_fixture.h"

#include <sstream>

namespace kv::sale::test {

void PagamentoTest::SetUp() {
  SaleDbTest::SetUp();
  // Reads the map at each call, so a test may change parametros after SetUp; an unset key gives an
  // empty string.
  ctx->Parametro = [this](const QString& k) { return parametros.value(k); };
  caixa = std::make_unique<TCaixa>(*ctx);
  venda = std::make_unique<TVenda>(*ctx, caixa.get());
  pagamento = std::make_unique<TPagamentoVenda>(*ctx, *venda);
  pagamento->Contas.ContaCaixa = "10";
  pagamento->Contas.ContaZiridov = "30";
}

void PagamentoTest::TearDown() {
  // Reverse of construction: the payment was built on the sale, the sale on the cash object, and
  // all of them on the base fixture's context.
  pagamento.reset();
  venda.reset();
  caixa.reset();
  SaleDbTest::TearDown();
}

void PagamentoTest::Formas(bool integradas) { FormasPagamento(*this, integradas); }

void FormasPagamento(SaleDbTest& t, bool integradas) {
  struct F {
    int c;
    const char* nome;
    const char* conta;
  };
  const F formas[] = {{1, "Dinheiro", "10"},        {2, "Cheque", "null"},      {3, "Cartão de crédito", "20"},
                      {4, "Cartão de débito", "20"}, {5, "Crediário", "null"},   {7, "PIX maquininha", "20"},
                      {15, "Boleto", "null"},        {16, "Depósito", "null"},   {17, "PIX", "null"},
                      {66, "PIX parcelado", "30"},   {88, "Vale-crédito", "null"}, {99, "Outros", "null"}};
  for (const auto& f : formas) {
    std::ostringstream sql;
    // Only these four kinds can be integrated; cash stays 'N' even with integradas true.
    const bool cobranca = f.c == 3 || f.c == 4 || f.c == 7 || f.c == 17;
    sql << "insert into forma_pagamento (fop_idpk, fop_empresa_idpk, fop_financeiro_conta_idpk, fop_descricao, "
           "fop_classificacao, fop_numero_maximo_parcelas, fop_status, fop_cobranca_integrada) values ("
        << 100 + f.c << ", 1, " << f.conta << ", '" << f.nome << "', " << f.c << ", " << (f.c == 5 ? "6" : "null")
        << ", 1, '" << (cobranca && integradas ? "S" : "N") << "')";
    t.Exec(sql.str());
  }
}

void PagamentoTest::Cliente(int situacao, bool naVenda) {
  Exec("insert into pessoa (pes_idpk, pes_empresa_idpk, pes_nome_razaosocial, pes_nome_fantasia, pes_cnpj_cpf) "
       "values (500, 1, 'José da Silva', 'Zé', '52998224725')");
  Exec("insert into cliente (cli_idpk, cli_empresa_idpk, cli_pessoa_idpk, cli_situacaocadastro) values (500, 1, 500, " +
       std::to_string(situacao) + ")");
  if (!naVenda) return;
  Exec("update venda set ven_cliente_idpk = 500, ven_cliente_nome = 'José da Silva', ven_cliente_documento = "
       "'52998224725' where ven_idpk = " +
       venda->VendaIdpk.toStdString());
  // The object in memory must match the row just updated before the customer's situation is
  // checked.
  venda->ClienteIdpk = "500";
  venda->ClienteInformado = true;
  venda->ClienteNomeDoc = "José da Silva";
  venda->VerificarSituacaoClienteVenda();
}

void PagamentoTest::VendaDe(std::initializer_list<double> precos) {
  venda->IniciarNovaVenda();
  for (double p : precos) {
    // The counter runs on between calls: after two prices used ids 1 and 2, the next sale starts
    // at 3.
    const int id = proximoProduto++;
    Produto(id, p);
    venda->InsereProdutoVenda(1, 0, QString::number(id), "");
  }
  ASSERT_TRUE(pagamento->AtualizarTotais());
}

TFormaPagamento PagamentoTest::Forma(int classificacao) {
  for (const auto& f : pagamento->ListarFormasPagamento())
    if (f.Classificacao == classificacao) return f;
  // Records a failure without stopping the test, which goes on with a default form.
  ADD_FAILURE() << "forma " << classificacao << " não oferecida";
  return {};
}

double PagamentoTest::Venda(const char* coluna) {
  return Num(std::string("select ") + coluna + " from venda where ven_idpk = " + venda->VendaIdpk.toStdString());
}

}  // namespace kv::sale::test
