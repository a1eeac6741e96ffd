// Returns on a real local database: the sale search (numbers as text, the NFC-e key), the items with
// what earlier returns took back, totals from the stored amounts to the cent, the save with its
// voucher and cash line in one transaction, quantities checked inside it, and the local cancel with
// its reversal, refused for a used voucher or a closed register; a failure at each write leaves the
// database as before.
#include "backoffice/devolucao.h"
#include "backoffice/vale_credito.h"
#include "sale/pagamento_venda.h"
#include "sale_fixture.h"

namespace kv::sale::test {
namespace {

using namespace kv::backoffice;

class DevolucaoTest : public SaleDbTest {
 protected:
  void SetUp() override {
    SaleDbTest::SetUp();
    Exec("insert into forma_pagamento (fop_idpk, fop_empresa_idpk, fop_descricao, fop_classificacao, fop_status) "
         "values (1, 1, 'Dinheiro', 1, 1)");
    Exec("insert into forma_pagamento (fop_idpk, fop_empresa_idpk, fop_descricao, fop_classificacao, fop_status) "
         "values (88, 1, 'Vale-crédito', 88, 1)");
    // Sale 100: 3 units of 10/3 each stored as a total of 10,00; 2,5 kg at 7,99.
    Venda(100, "0042", "2026-03-19", "Finalizada", "José Antônio");
    Exec("insert into venda_itens (vei_idpk, vei_venda_idpk, vei_produto_nome, vei_quantidade, vei_valor_unitario, "
         "vei_valor_total) values (1, 100, 'Caneta azul', 3, 3.333333, 10)");
    Exec("insert into venda_itens (vei_idpk, vei_venda_idpk, vei_produto_nome, vei_quantidade, vei_valor_unitario, "
         "vei_valor_total) values (2, 100, 'Queijo', 2.5, 7.99, 19.975)");
    caixa = std::make_unique<TCaixa>(*ctx);
    dev = std::make_unique<TServicoDevolucao>(*ctx, caixa.get());
  }
  void TearDown() override {
    dev.reset();
    caixa.reset();
    SaleDbTest::TearDown();
  }
  void Venda(int id, const char* numero, const char* dia, const char* status, const char* cliente) {
    Exec("insert into venda (ven_idpk, ven_numero, ven_empresa_idpk, ven_tipo, ven_status, ven_data, ven_hora, "
         "ven_cliente_nome, ven_valor_total) values (" + std::to_string(id) + ", '" + numero + "', 1, 'venda', '" +
         status + "', '" + dia + "', '10:00:00', '" + cliente + "', 29.98)");
  }
  TNovaDevolucao Nova(const char* forma, int classificacao, double q1, double q2) {
    TNovaDevolucao d;
    d.VendaIdpk = "100";
    d.ClienteIdpk = "";
    d.DataDevolucao = QDate(2026, 3, 20);
    d.TipoEscolhido = true;
    d.FormaPagamentoIdpk = forma;
    d.Classificacao = classificacao;
    d.Quantidades = {{"1", q1}, {"2", q2}};
    return d;
  }
  // Customers of the searches: a company found by its trade name, a person by the start of her CPF.
  void Clientes() {
    Exec("insert into pessoa (pes_idpk, pes_empresa_idpk, pes_nome_razaosocial, pes_nome_fantasia, pes_cnpj_cpf) values "
           "(7, 1, 'Comércio Silva Ltda', 'Padaria Pão Quente', '12345678000199')");
    Exec("insert into pessoa (pes_idpk, pes_empresa_idpk, pes_nome_razaosocial, pes_nome_fantasia, pes_cnpj_cpf) values "
           "(8, 1, 'Maria Souza', '', '98765432100')");
    Exec("insert into cliente (cli_idpk, cli_empresa_idpk, cli_pessoa_idpk) values (7, 1, 7)");
    Exec("insert into cliente (cli_idpk, cli_empresa_idpk, cli_pessoa_idpk) values (8, 1, 8)");
  }

  std::unique_ptr<TCaixa> caixa;
  std::unique_ptr<TServicoDevolucao> dev;
  int falhasFeitas = 0;  // triggers made by Falhar, named falha_1, falha_2, ...
};

TEST_F(DevolucaoTest, SalesSearchComparesNumbersAsNumbersAndFindsTheNfceKey) {
  Venda(101, "7", "2026-03-18", "Finalizada", "Maria");
  Venda(102, "8", "2026-03-18", "Cancelada", "Maria");
  Venda(103, "PED-9", "2026-03-17", "Finalizada", "Ana");  // a number that is no number must not break the search
  Exec("insert into nfce (nof_idpk, nof_empresa_idpk, nof_numero, nof_serie, nof_origem_id, nof_chave, nof_data_emissao) values (5, 1, 77, 1, "
       "'101', '35260312345678000199650010000000771000000771', '2026-03-18')");
  struct {
    const char* busca;
    std::vector<QString> ids;
  } casos[] = {
      {"", {"100", "101", "103"}},
      {"0042", {"100"}},
      {"42", {"100"}},
      {"00000042", {"100"}},
      {"4", {}},
      {"77", {"101"}},
      {"077", {"101"}},
      {"9", {}},
      {"12345678901234567890", {}},  // too long for a number
      {"35260312345678000199650010000000771000000771", {"101"}},
      {" 42 ", {"100"}},  // pasted or scanned with blanks around it
      {"35260312345678000199650010000000771000000771 ", {"101"}},
      {"jose antonio", {"100"}},
      {"queijo", {"100"}},
      {"maria", {"101"}},
      {"' or 1=1 --", {}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.busca);
    std::vector<QString> ids;
    for (const auto& v : ListarVendasDevolucao(*ctx, QString::fromUtf8(c.busca), 0)) ids.push_back(v.VendaIdpk);
    EXPECT_EQ(ids, c.ids);
  }
  const auto v = ListarVendasDevolucao(*ctx, "77", 0);
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].Identificador, "77/1");
  EXPECT_EQ(ListarVendasDevolucao(*ctx, "", 1, 20).size(), 2u);
}

TEST_F(DevolucaoTest, TotalsComeFromStoredAmountsToTheCent) {
  auto itens = ListarItensDevolucao(*ctx, "100");
  ASSERT_EQ(itens.size(), 2u);
  EXPECT_EQ(itens[0].Nome, "1- Caneta azul");
  // 1 of 3 pens: 10 / 3 = 3,33 (not 3,333333 × 1 shown with two decimals and read back).
  auto t = CalcularTotaisDevolucao(itens, {1, 0}, 0, false, 0);
  EXPECT_DOUBLE_EQ(t.TotalProdutos, 3.33);
  t = CalcularTotaisDevolucao(itens, {3, 2.5}, 10, true, 1.5);
  EXPECT_DOUBLE_EQ(t.TotalProdutos, 29.98);  // 10 + 19,975 → 19,98 (ABNT)
  EXPECT_DOUBLE_EQ(t.TotalDevolver, 28.33);  // (29,98 + 1,50) − 3,148 → 28,33
  EXPECT_DOUBLE_EQ(CalcularTotaisDevolucao(itens, {1, 0}, 5, false, 0).TotalDevolver, 0);
  struct {
    const char* texto;
    double qtde;
    bool aviso;
  } casos[] = {{"2", 2, false}, {"1,5", 1.5, false}, {"4", 3, true}, {"", 3, false}, {"1,", 3, false},
               {"1.000", 3, false}, {"abc", 3, false}, {"1,2,3", 3, false},
               {",5", 3, false}, {",", 3, false}, {"0,5", 0.5, false}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    const auto r = ValidarQtdeDevolver(c.texto, 3);
    EXPECT_DOUBLE_EQ(r.Qtde, c.qtde);
    EXPECT_EQ(!r.Aviso.isEmpty(), c.aviso);
  }
  EXPECT_EQ(ValidarQtdeDevolver("4", 2.5).Aviso, "Não é possível preencher a quantidade a devolver maior que 2,5!");
}

// A line returned a unit at a time hands back, over all its returns, what the line was sold for:
// not a cent more, not a cent less, in the returns and in the drawer.
TEST_F(DevolucaoTest, ALineReturnedInPartsRefundsExactlyItsTotal) {
  parametroControlarCaixa = "S";
  ASSERT_TRUE(caixa->AbrirNovoCaixa(relogio.Agora()));
  // 3 units at 7,00 with 1,00 off the line: 20,00.
  Exec("insert into venda_itens (vei_idpk, vei_venda_idpk, vei_produto_nome, vei_quantidade, vei_valor_unitario, "
       "vei_valor_total) values (3, 100, 'Caderno', 3, 7, 20)");
  struct {
    const char* item;
    double linha;
  } casos[] = {{"3", 20.00}, {"1", 10.00}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.item);
    for (int i = 0; i < 3; ++i) {
      TNovaDevolucao d = Nova("1", 1, 0, 0);
      d.Parcial = true;
      d.Quantidades = {{c.item, 1}};
      dev->Salvar(d);
    }
    const std::string devs = "(select dei_devolucao_idpk from devolucao_item where dei_venda_itens_idpk = " +
                             std::string(c.item) + ")";
    EXPECT_DOUBLE_EQ(Num("select sum(dev_valor_total) from devolucao where dev_idpk in " + devs), c.linha);
    EXPECT_DOUBLE_EQ(Num("select sum(fcl_valor) from financeiro_conta_lancamento where fcl_tipo = 12 and "
                         "fcl_origem_id in " + devs),
                     -c.linha);
  }
}

TEST_F(DevolucaoTest, AVoucherRefundSavesReturnItemsAndVoucherOnce) {
  Exec("insert into financeiro_categoria (fca_idpk, fca_empresa_idpk, fca_descricao) values (5, 1, 'Devoluções')");
  TNovaDevolucao nova = Nova("88", 88, 1, 0);
  nova.FinanceiroCategoriaIdpk = "5";  // the chosen category is kept whatever the refund type
  const QString id = dev->Salvar(nova);
  EXPECT_EQ(Num("select dev_financeiro_categoria_idpk from devolucao"), 5);
  EXPECT_EQ(id.size(), 32);
  EXPECT_EQ(Count("devolucao_item"), 2);  // the cheese kept by the customer too, with quantity 0
  EXPECT_EQ(Num("select count(*) from devolucao_item where dei_venda_itens_idpk = 2 and dei_qtde_devolvida = 0"), 1);
  EXPECT_DOUBLE_EQ(Num("select dev_valor_total from devolucao"), 3.33);
  EXPECT_EQ(Str("select dev_financeiro_lancado from devolucao"), "S");
  EXPECT_DOUBLE_EQ(Num("select vac_valor from vale_credito"), 3.33);
  EXPECT_EQ(Str("select vac_origem_id from vale_credito"), id);
  const QString codigo = Str("select vac_codigo from vale_credito");
  EXPECT_TRUE(codigo.size() == 13 || codigo.size() == 14) << codigo.toStdString();
  EXPECT_EQ(ListarItensDevolucao(*ctx, "100")[0].QtdeDevolvida, 1);
  EXPECT_EQ(QuantidadeDevolucoesVenda(*ctx, "100"), 1);
}

// The time of a code gives room for a hundred codes a second (the random number cut to 14 digits): a code
// the company holds already is drawn again; another company's does not count; none left refuses.
TEST_F(DevolucaoTest, AVoucherCodeTheCompanyHoldsIsDrawnAgain) {
  const QDateTime agora(QDate(2026, 3, 20), QTime(10, 30, 0));
  const std::string base = "260320103000";
  const auto vale = [&](const std::string& sufixo, int empresa) {
    Exec("insert into vale_credito (vac_idpk, vac_empresa_idpk, vac_data_insercao, vac_codigo, vac_status, vac_valor) "
         "values ('V" + std::to_string(empresa) + "-" + sufixo + "', " + std::to_string(empresa) +
         ", '2026-03-20 10:30:00', '" + base + sufixo + "', 1, 10)");
  };
  for (int n = 0; n < 100; ++n)
    if (n != 42) vale(std::to_string(n), 1);
  vale("42", 2);
  EXPECT_EQ(TServicoDevolucao::GerarCodigoVale(*ctx, agora).toStdString(), base + "42");
  vale("42", 1);
  try {
    TServicoDevolucao::GerarCodigoVale(*ctx, agora);
    ADD_FAILURE() << "no code is left";
  } catch (const EDevolucao& e) {
    EXPECT_STREQ(e.what(), "Não foi possível gerar um código único para o vale-crédito!");
  }
}

TEST_F(DevolucaoTest, QuantitiesAreCheckedAgainstWhatIsLeftInsideTheSave) {
  dev->Salvar(Nova("88", 88, 2, 0));
  const std::string antes = DumpAll();
  // A form opened before that return still offers 3 pens.
  EXPECT_THROW(dev->Salvar(Nova("88", 88, 2, 0)), EDevolucao);
  EXPECT_EQ(DumpAll(), antes);
  auto alheio = Nova("88", 88, 1, 0);
  alheio.Quantidades.push_back({"999", 1});
  EXPECT_THROW(dev->Salvar(alheio), EDevolucao);
  auto nada = Nova("88", 88, 0, 0);
  try {
    dev->Salvar(nada);
    ADD_FAILURE();
  } catch (const EDevolucao& e) {
    EXPECT_STREQ(e.what(), "Não é permitido devolver com o valor total a devolver menor ou igual a 0!");
  }
  auto semTipo = Nova("", 0, 1, 0);
  semTipo.TipoEscolhido = false;
  EXPECT_THROW(dev->Salvar(semTipo), EDevolucao);
  EXPECT_EQ(DumpAll(), antes);
  // "Sem pagamento": no form, no voucher.
  auto controle = Nova("", 0, 1, 0);
  dev->Salvar(controle);
  EXPECT_EQ(Count("vale_credito"), 1);
}

// A line removed from the sale before it finished and a kit's part row are not what the customer took
// home: neither is offered nor accepted by the save.
TEST_F(DevolucaoTest, OnlyTheSalesActiveTopLevelLinesCanBeReturned) {
  Exec("insert into venda_itens (vei_idpk, vei_venda_idpk, vei_produto_nome, vei_quantidade, vei_valor_unitario, "
       "vei_valor_total, situacao) values (3, 100, 'Banana prata', 1.2, 7.49, 8.99, 'C')");
  Exec("insert into venda_itens (vei_idpk, vei_venda_idpk, vei_produto_nome, vei_quantidade, vei_valor_unitario, "
       "vei_valor_total, vei_item_pai_idpk) values (4, 100, 'Tinta da caneta', 3, 1, 3, 1)");
  const auto itens = ListarItensDevolucao(*ctx, "100");
  ASSERT_EQ(itens.size(), 2u);
  EXPECT_EQ(itens[1].Nome, "2- Queijo");
  const std::string antes = DumpAll();
  for (const char* alheio : {"3", "4"}) {
    auto nova = Nova("88", 88, 3, 2.5);
    nova.Quantidades.push_back({alheio, 1});
    EXPECT_THROW(dev->Salvar(nova), EDevolucao) << alheio;
  }
  EXPECT_EQ(DumpAll(), antes);
  dev->Salvar(Nova("88", 88, 3, 2.5));
  EXPECT_DOUBLE_EQ(Num("select vac_valor from vale_credito"), 29.98);  // the sale's total, not a cent more
}

TEST_F(DevolucaoTest, ACashRefundNeedsAnOpenRegisterWhenRegistersAreControlled) {
  parametroControlarCaixa = "S";
  EXPECT_THROW(dev->Salvar(Nova("1", 1, 1, 0)), EDevolucao);
  EXPECT_EQ(Count("devolucao"), 0);
  ASSERT_TRUE(caixa->AbrirNovoCaixa(relogio.Agora()));
  const QString id = dev->Salvar(Nova("1", 1, 1, 0));
  EXPECT_EQ(Str("select dev_caixa_idpk from devolucao"), caixa->Idpk);
  EXPECT_DOUBLE_EQ(Num("select fcl_valor from financeiro_conta_lancamento where fcl_origem = 11"), -3.33);
  EXPECT_EQ(Num("select fcl_tipo from financeiro_conta_lancamento where fcl_origem = 11"), 12);
  EXPECT_EQ(Str("select fcl_origem_id from financeiro_conta_lancamento where fcl_origem = 11"), id);
}

TEST_F(DevolucaoTest, AFailureAtEachWriteOfTheSaveLeavesTheDatabaseAsBefore) {
  parametroControlarCaixa = "S";
  ASSERT_TRUE(caixa->AbrirNovoCaixa(relogio.Agora()));
  const std::string antes = DumpAll();
  // Each failure names the write it was at (the cash line counts as the return's).
  const char* falhas[][3] = {{"devolucao", "1 = 1", "SalvarDevolucao"},
                             {"devolucao_item", "new.dei_venda_itens_idpk = 2", "SalvarItemDevolucao"},
                             {"vale_credito", "1 = 1", "GerarValeCredito"},
                             {"financeiro_conta_lancamento", "new.fcl_origem = 11", "SalvarDevolucao"}};
  for (const auto& f : falhas) {
    SCOPED_TRACE(f[0]);
    Falhar("insert", f[0], f[1]);
    EXPECT_ANY_THROW(dev->Salvar(Nova("88", 88, 1, 1)));
    EXPECT_STREQ(dev->EtapaFalha(), f[2]);
    EXPECT_EQ(DumpAll(), antes);
    Exec("drop trigger falha_" + std::to_string(++falhasFeitas));
  }
  // A failure before the first write (the sale's items cannot be read) names none, even right after
  // a failed write.
  auto semVenda = Nova("88", 88, 1, 1);
  semVenda.VendaIdpk = "x";
  EXPECT_ANY_THROW(dev->Salvar(semVenda));
  EXPECT_STREQ(dev->EtapaFalha(), "");
  EXPECT_EQ(DumpAll(), antes);
  dev->Salvar(Nova("88", 88, 1, 1));
  EXPECT_EQ(Count("devolucao"), 1);
}

TEST_F(DevolucaoTest, LocalCancelWritesTheReversalToTheReturnsRegisterAndDeletesTheRest) {
  parametroControlarCaixa = "S";
  ASSERT_TRUE(caixa->AbrirNovoCaixa(relogio.Agora()));
  const QString id = dev->Salvar(Nova("88", 88, 1, 0));
  const QString registro = caixa->Idpk;
  EXPECT_EQ(dev->VerificarCancelamento(id), TServicoDevolucao::TCancelamento::Local);
  // A failure at each write leaves everything as it was.
  const std::string antes = DumpAll();
  const char* falhas[][3] = {{"insert", "financeiro_conta_lancamento", "1 = 1"},
                             {"delete", "vale_credito", "1 = 1"},
                             {"delete", "devolucao_item", "1 = 1"},
                             {"delete", "devolucao", "1 = 1"}};
  for (const auto& f : falhas) {
    SCOPED_TRACE(f[1]);
    Falhar(f[0], f[1], f[2]);
    EXPECT_ANY_THROW(dev->CancelarLocal(id));
    EXPECT_EQ(DumpAll(), antes);
    Exec("drop trigger falha_" + std::to_string(++falhasFeitas));
  }
  dev->CancelarLocal(id);
  EXPECT_EQ(Count("devolucao"), 0);
  EXPECT_EQ(Count("devolucao_item"), 0);
  EXPECT_EQ(Count("vale_credito"), 0);
  EXPECT_EQ(Str("select fcl_caixa_idpk from financeiro_conta_lancamento where fcl_tipo = 7"), registro);
  EXPECT_DOUBLE_EQ(Num("select fcl_valor from financeiro_conta_lancamento where fcl_tipo = 7"), 3.33);
}

TEST_F(DevolucaoTest, CancelRefusedForAUsedVoucherOrAClosedRegister) {
  parametroControlarCaixa = "S";
  ASSERT_TRUE(caixa->AbrirNovoCaixa(relogio.Agora()));
  const QString usado = dev->Salvar(Nova("88", 88, 1, 0));
  Exec("update vale_credito set vac_valor_utilizado = 0.01");
  try {
    dev->VerificarCancelamento(usado);
    ADD_FAILURE();
  } catch (const EDevolucao& e) {
    EXPECT_STREQ(e.what(), "Não é possível cancelar a devolução: o vale-crédito gerado por ela já foi utilizado!");
  }
  EXPECT_THROW(dev->CancelarLocal(usado), EDevolucao);
  EXPECT_EQ(Count("devolucao"), 1);

  const QString id = dev->Salvar(Nova("1", 1, 1, 0));
  Exec("update caixa set cai_status = 2, cai_numero = 12");
  try {
    dev->VerificarCancelamento(id);
    ADD_FAILURE();
  } catch (const EDevolucao& e) {
    EXPECT_EQ(QString::fromUtf8(e.what()),
              "Não é possível cancelar uma devolução efetuada em outro caixa!\r\n\r\nÉ necessário reabrir o caixa "
              "número 000012 que a devolução foi feita.");
  }
  EXPECT_THROW(dev->CancelarLocal(id), EDevolucao);
  EXPECT_EQ(Count("devolucao"), 2);
}

// A return whose voucher was spent at this counter, before any upload, keeps its voucher's credit:
// road 1, the voucher pays a sale that is then finished and the return is cancelled; road 2, the
// voucher is deleted from the list after that and the return cancelled. Every kind of use refuses the
// cancel, here or on the server, deleted or not; a line taken off the sale gives the cancel back.
TEST_F(DevolucaoTest, ACancelIsRefusedWhileAnyUseOfItsVoucherExistsHereOrOnTheServerDeletedOrNot) {
  const auto recusado = [&](const QString& id) {
    try {
      dev->VerificarCancelamento(id);
      ADD_FAILURE() << "cancel not refused";
    } catch (const EDevolucao& e) {
      EXPECT_STREQ(e.what(), "Não é possível cancelar a devolução: o vale-crédito gerado por ela já foi utilizado!");
    }
    EXPECT_THROW(dev->CancelarLocal(id), EDevolucao);
    EXPECT_EQ(Num("select count(*) from devolucao where dev_idpk = '" + id.toStdString() + "'"), 1);
    EXPECT_EQ(Num("select count(*) from vale_credito where vac_origem_id = '" + id.toStdString() + "'"), 1);
  };
  const QString id = dev->Salvar(Nova("88", 88, 1, 0));  // a voucher of 3,33
  const QString vale = Str("select vac_idpk from vale_credito");
  // Road 1: a new sale of 5,00 paid with 3,33 of the voucher and 1,67 in cash, finished, not sent.
  Produto(900, 5);
  TVenda venda(*ctx, caixa.get());
  venda.IniciarNovaVenda();
  venda.InsereProdutoVenda(1, 0, "900", "");
  TPagamentoVenda pagamento(*ctx, venda);
  pagamento.Contas.ContaCaixa = "10";
  ASSERT_TRUE(pagamento.AtualizarTotais());
  TFormaPagamento formaVale, dinheiro;
  for (const auto& f : pagamento.ListarFormasPagamento()) {
    if (f.Classificacao == 88) formaVale = f;
    if (f.Classificacao == 1) dinheiro = f;
  }
  ASSERT_TRUE(pagamento.AdicionarVale(formaVale, vale, 2).Gravada);
  EXPECT_DOUBLE_EQ(ConsultarVales(*ctx, QString(), 0).at(0).ValorUtilizado, 2);
  EXPECT_EQ(ConsultarVales(*ctx, QString(), 0).at(0).Status, "DISPONÍVEL");
  ASSERT_TRUE(pagamento.AdicionarVale(formaVale, vale, 1.33).Gravada);
  {
    SCOPED_TRACE("the sale still open at the counter");
    recusado(id);
  }
  ASSERT_TRUE(pagamento.AdicionarLinha(dinheiro, 1.67).Gravada);
  ASSERT_TRUE(venda.FinalizarVenda());
  {
    SCOPED_TRACE("road 1: the sale finished, not sent");
    recusado(id);
  }
  // The voucher list shows the use at once, before any upload, and counts it once after it.
  const auto listado = [&] {
    const auto vales = ConsultarVales(*ctx, QString(), 0);
    EXPECT_EQ(vales.size(), 1u);
    return vales.empty() ? TValeInfo() : vales[0];
  };
  EXPECT_DOUBLE_EQ(listado().ValorUtilizado, 3.33);
  EXPECT_EQ(listado().Status, "UTILIZADO");
  Exec("update venda set sincronizacao = 0");
  Exec("update vale_credito set vac_valor_utilizado = 3.33");
  EXPECT_DOUBLE_EQ(listado().ValorUtilizado, 3.33);
  Exec("update venda set sincronizacao = 1");
  Exec("update vale_credito set vac_valor_utilizado = 0");
  // Road 2: the used voucher deleted from the list, then the return cancelled.
  ExcluirValeCredito(*ctx, vale);
  {
    SCOPED_TRACE("road 2: the voucher deleted");
    recusado(id);
  }
  // The sale sent: its line stays, and the server's count comes down with the voucher.
  Exec("update venda set sincronizacao = 0");
  Exec("update vale_credito set vac_valor_utilizado = 3.33, vac_status = 2, sincronizacao = 0");
  {
    SCOPED_TRACE("counted by the server, deleted");
    recusado(id);
  }
  // With no line naming it any more, the server's count alone, or its status alone, still refuses.
  Exec("delete from venda_forma_pagamento");
  for (const char* usado : {"vac_valor_utilizado = 0.01, vac_status = 1", "vac_valor_utilizado = 0, vac_status = 2"}) {
    SCOPED_TRACE(usado);
    Exec(std::string("update vale_credito set ") + usado);
    recusado(id);
  }
  // Never used: the cancel goes.
  Exec("update vale_credito set vac_valor_utilizado = 0, vac_status = 1, vac_excluido = 'N', sincronizacao = 1");
  EXPECT_EQ(dev->VerificarCancelamento(id), TServicoDevolucao::TCancelamento::Local);
  dev->CancelarLocal(id);
  EXPECT_EQ(Count("devolucao"), 0);
}

// The edit touches the sync marks and the observation only; the view lists every returned line, also
// one whose sale line is gone from this device.
TEST_F(DevolucaoTest, EditingTheObservationMarksTheReturnForUpload) {
  const QString id = dev->Salvar(Nova("88", 88, 1, 0));
  Exec("update devolucao set metodo_sincronizacao = 0, sincronizacao = 0, erro_sincronizacao = 'x', "
       "dev_ultima_alteracao = timestamp '2026-01-02 08:00:00'");
  dev->EditarObservacao(id, "Troca de tamanho");
  EXPECT_EQ(Num("select count(*) from devolucao where dev_ultima_alteracao = timestamp '2026-01-02 08:00:00' and "
                "dev_observacao = 'Troca de tamanho'"), 1);
  EXPECT_EQ(Num("select metodo_sincronizacao from devolucao"), 2);
  EXPECT_EQ(Num("select sincronizacao from devolucao"), 1);
  EXPECT_EQ(Str("select coalesce(erro_sincronizacao, 'nulo') from devolucao"), "nulo");
  EXPECT_EQ(dev->VerificarCancelamento(id), TServicoDevolucao::TCancelamento::Servidor);
  Exec("delete from venda_itens where vei_idpk = 2");
  const auto itens = ListarItensDevolvidos(*ctx, id);
  ASSERT_EQ(itens.size(), 2u);
  EXPECT_DOUBLE_EQ(itens[0].QtdeDevolvida + itens[1].QtdeDevolvida, 1);
}


// Years of returns and vouchers stay on the device: each list's page walks its own index newest first
// (no natural scan, no sort of the company's rows), whatever the search, and shows the newest first.
// Each list's first page, with none, a thousand or twenty thousand returns and vouchers in the
// table (half of them another company's), reads about the rows it shows.
TEST_F(DevolucaoTest, TheReturnsAndVouchersFirstPagesReadAboutTheRowsShownWhateverTheTable) {
  CriarIndices({"devolucao", "vale_credito"});
  int feitos = 0;
  for (const int ate : {0, 2000, 40000}) {
    SCOPED_TRACE(ate);
    if (ate > feitos)
      Exec("execute block as declare i int = " + std::to_string(feitos + 1) + "; begin while (i <= " + std::to_string(ate) +
           ") do begin insert into devolucao (dev_idpk, dev_empresa_idpk, dev_usuario_idpk, dev_tipo, dev_data_devolucao, "
           "dev_valor_total, dev_excluido, dev_data_insercao, dev_venda_idpk) values (lpad(:i, 32, '0'), 1 + mod(:i, 2), "
           "mod(:i, 3), 1, date '2026-03-01', 25, 'N', dateadd(:i minute to timestamp '2024-01-01 08:00:00'), 100); "
           "insert into vale_credito (vac_idpk, vac_empresa_idpk, vac_codigo, vac_valor, vac_valor_utilizado, vac_status, "
           "vac_excluido, vac_data_insercao) values (lpad(:i, 32, '0'), 1 + mod(:i, 2), lpad(:i, 13, '0'), 30, 0, 1, 'N', "
           "dateadd(:i minute to timestamp '2024-01-01 08:00:00')); i = i + 1; end end");
    feitos = ate;
    RecalcularEstatisticas({"devolucao", "vale_credito"});
    const size_t esperados = ate ? 30u : 0u;
    size_t devolucoes = 0, vales = 0;
    // A few reads a listing makes whatever the table holds (none of them returns or vouchers).
    EXPECT_LE(LidosPor(*ctx->Leitura, [&] { devolucoes = ConsultarDevolucoes(*ctx, QString(), 0, 30).size(); }), 3.0 * 30 + 20);
    EXPECT_LE(LidosPor(*ctx->Leitura, [&] { vales = ConsultarVales(*ctx, QString(), 0, 30).size(); }), 3.0 * 30 + 20);
    EXPECT_EQ(devolucoes, esperados);
    EXPECT_EQ(vales, esperados);
  }
}

TEST_F(DevolucaoTest, TheReturnsAndVouchersPagesWalkTheirIndexNewestFirst) {
  CriarIndices({"devolucao", "vale_credito"});
  Exec("execute block as declare i int = 1; begin while (i <= 3000) do begin "
       "insert into devolucao (dev_idpk, dev_empresa_idpk, dev_usuario_idpk, dev_tipo, dev_data_devolucao, dev_valor_total, "
       "dev_excluido, dev_data_insercao, dev_venda_idpk) values (lpad(:i, 32, '0'), 1 + mod(:i, 2), mod(:i, 3), 1, "
       "date '2026-03-01', 25, 'N', dateadd(:i minute to timestamp '2025-01-01 08:00:00'), 100); "
       "insert into vale_credito (vac_idpk, vac_empresa_idpk, vac_codigo, vac_valor, vac_valor_utilizado, vac_status, "
       "vac_excluido, vac_data_insercao) values (lpad(:i, 32, '0'), 1 + mod(:i, 2), lpad(:i, 13, '0'), 30, 0, 1, 'N', "
       "dateadd(:i minute to timestamp '2025-01-01 08:00:00')); i = i + 1; end end");
  RecalcularEstatisticas({"devolucao", "vale_credito"});
  // A page walks `indice` in the list's order (plain "ORDER") or, for one code, looks it up by its own.
  const auto semVarredura = [](const std::vector<std::string>& planos, const std::string& indice) {
    ASSERT_EQ(planos.size(), 1u);
    EXPECT_NE(planos[0].find(indice), std::string::npos) << planos[0];
    EXPECT_EQ(planos[0].find("NATURAL"), std::string::npos) << planos[0];
    if (indice.rfind("ORDER ", 0) == 0) EXPECT_EQ(planos[0].find("SORT"), std::string::npos) << planos[0];
  };
  struct Caso {
    const char *busca, *usuario, *indice;
  };
  for (const Caso& c : {Caso{"", "", "ORDER IDX_DEV_EMP_INSERCAO"}, Caso{"", "2", "ORDER IDX_DEV_EMP_INSERCAO"},
                        Caso{"0042", "", "ORDER IDX_DEV_EMP_INSERCAO"}, Caso{"José", "", "ORDER IDX_DEV_EMP_INSERCAO"}}) {
    SCOPED_TRACE(std::string(c.busca) + "/" + c.usuario);
    std::vector<std::string> planos;
    ConsultarDevolucoes(*ctx, QString::fromUtf8(c.busca), 0, 30, QString::fromUtf8(c.usuario), &planos);
    semVarredura(planos, c.indice);
  }
  for (const Caso& c : {Caso{"", "", "ORDER IDX_VAC_EMP_INSERCAO"}, Caso{"0000000000012", "", "INDEX (IDX_VAC_EMP_CODIGO)"},
                        Caso{"Cliente", "", "ORDER IDX_VAC_EMP_INSERCAO"}}) {
    SCOPED_TRACE(c.busca);
    std::vector<std::string> planos;
    ConsultarVales(*ctx, QString::fromUtf8(c.busca), 0, 30, &planos);
    semVarredura(planos, c.indice);
  }
  // Company 1 holds the even rows: the newest is 3000, then 2998, ...
  const auto devolucoes = ConsultarDevolucoes(*ctx, QString(), 0, 30);
  ASSERT_EQ(devolucoes.size(), 30u);
  EXPECT_EQ(devolucoes[0].Idpk, QString("3000").rightJustified(32, '0'));
  EXPECT_EQ(devolucoes[1].Idpk, QString("2998").rightJustified(32, '0'));
  const auto doUsuario = ConsultarDevolucoes(*ctx, QString(), 0, 30, QStringLiteral("2"));
  ASSERT_EQ(doUsuario.size(), 30u);
  EXPECT_EQ(doUsuario[0].Idpk, QString("2996").rightJustified(32, '0'));  // even and 2 in thirds
  const auto vales = ConsultarVales(*ctx, QString(), 30, 30);
  ASSERT_EQ(vales.size(), 30u);
  EXPECT_EQ(vales[0].Codigo, QString("2940").rightJustified(13, '0'));
  EXPECT_EQ(ConsultarVales(*ctx, QStringLiteral("0000000000014"), 0, 30).size(), 1u);
}

// The returns list: the customer's document (typed with or without its punctuation) and trade name
// find a return; a partial user sees his own returns and those of no user, never another's; the NF-e
// of return shows its status tag; the error icon's clearing keeps the return marked for upload.
TEST_F(DevolucaoTest, ReturnsListFindsDocumentAndTradeNameAndShowsReturnsWithoutUser) {
  Clientes();
  const char* linhas[][4] = {{"A", "7", "5", "3"}, {"B", "8", "6", "null"}, {"C", "null", "null", "null"}};
  int n = 0;
  for (const auto& l : linhas)
    Exec(std::string("insert into devolucao (dev_idpk, dev_empresa_idpk, dev_cliente_idpk, dev_usuario_idpk, dev_tipo, "
                     "dev_data_devolucao, dev_valor_total, dev_excluido, dev_data_insercao, dev_venda_idpk, "
                     "dev_nota_fiscal_devolucao_idpk, nota_fiscal_status, sincronizacao, erro_sincronizacao) values ('") +
         l[0] + "', 1, " + l[1] + ", " + l[2] + ", 1, '2026-03-20', 10, 'N', dateadd(" + std::to_string(++n) +
         " minute to timestamp '2026-03-20 08:00:00'), 100, " + (std::string(l[3]) == "null" ? "null" : "11") + ", " +
         l[3] + ", 1, 'Cliente inválido')");
  // The search reads the whole observation, past its first 200 characters.
  Exec("update devolucao set dev_observacao = lpad('', 250, 'x') || ' Troca de Tamanho' where dev_idpk = 'B'");
  struct Caso {
    const char *busca, *usuario;
    QStringList ids;
  };
  for (const Caso& c : {Caso{"", "", {"C", "B", "A"}}, Caso{"111.222.333/0001-44", "", {}},
                        Caso{"12.345.678/0001-99", "", {"A"}}, Caso{"12345678000199", "", {"A"}},
                        Caso{"987.654.321-00", "", {"B"}}, Caso{"padaria pao", "", {"A"}}, Caso{"0042", "", {"C", "B", "A"}}, Caso{"42", "", {"C", "B", "A"}},
                        Caso{"", "5", {"C", "A"}}, Caso{"", "6", {"C", "B"}}, Caso{"troca de tamanho", "", {"B"}},
                        Caso{"josé antônio", "", {}}}) {  // the sale's customer is not the return's
    SCOPED_TRACE(std::string(c.busca) + "/" + c.usuario);
    QStringList ids;
    for (const auto& d : ConsultarDevolucoes(*ctx, QString::fromUtf8(c.busca), 0, 30, QString::fromUtf8(c.usuario))) ids << d.Idpk;
    EXPECT_EQ(ids, c.ids);
  }
  const auto todas = ConsultarDevolucoes(*ctx, QString(), 0, 30);
  EXPECT_TRUE(todas[0].Cliente.isEmpty()) << "a return without a customer: \"Cliente não informado\"";
  EXPECT_EQ(todas[2].Venda, "0042");
  EXPECT_TRUE(todas[2].TemNotaFiscal);
  EXPECT_EQ(TagStatusNota(todas[2].StatusNota).Texto, "EMITIDA");
  EXPECT_FALSE(todas[0].TemNotaFiscal);
  for (const auto& [status, texto, cor] : std::initializer_list<std::tuple<int, const char*, const char*>>{
           {0, "AGUARDANDO", "#1D39C4"}, {1, "AGUARDANDO", "#1D39C4"}, {2, "INCORRETA", "#FFA500"}, {3, "EMITIDA", "#389E0D"},
           {4, "CANCELADA", "#FA541C"}, {5, "REJEITADA", "#531DAB"}, {6, "ESTORNADA", "#FA541C"}, {9, "AGUARDANDO", "#52C41A"}}) {
    EXPECT_EQ(TagStatusNota(status).Texto, texto) << status;
    EXPECT_EQ(TagStatusNota(status).Cor, cor) << status;
  }
  LimparErroDevolucao(*ctx, "A");
  EXPECT_TRUE(Str("select erro_sincronizacao from devolucao where dev_idpk = 'A'").isEmpty());
  EXPECT_EQ(Num("select sincronizacao from devolucao where dev_idpk = 'A'"), 1);
  EXPECT_EQ(Str("select erro_sincronizacao from devolucao where dev_idpk = 'B'"), "Cliente inválido");
}

// The voucher list: a deleted voucher stays in the table, marked for upload as the server needs it
// (known to the server: a change; never uploaded: still new), and leaves the list; a partial user sees
// his vouchers and those of no user; the document and the trade name find a voucher.
TEST_F(DevolucaoTest, DeletedVouchersLeaveTheListMarkedForUploadAndThePartialUserSeesHisOwn) {
  Clientes();
  const char* vales[][5] = {{"V0", "0", "7", "5", "11111111111110"}, {"V1", "1", "8", "6", "22222222222221"},
                            {"V2", "2", "null", "null", "3333333333332"}};
  int n = 0;
  for (const auto& v : vales)
    Exec(std::string("insert into vale_credito (vac_idpk, vac_empresa_idpk, metodo_sincronizacao, sincronizacao, "
                     "vac_cliente_idpk, vac_usuario_idpk, vac_codigo, vac_valor, vac_valor_utilizado, vac_status, "
                     "vac_excluido, vac_observacao, vac_data_insercao, erro_sincronizacao) values ('") +
         v[0] + "', 1, " + v[1] + ", 0, " + v[2] + ", " + v[3] + ", '" + v[4] + "', 30, 0, 1, 'N', 'Troca de tamanho', dateadd(" +
         std::to_string(++n) + " minute to timestamp '2026-03-20 08:00:00'), 'Falhou')");
  struct Caso {
    const char *busca, *usuario;
    QStringList ids;
  };
  for (const Caso& c : {Caso{"", "", {"V2", "V1", "V0"}}, Caso{"", "5", {"V2", "V0"}}, Caso{"987.654.321-00", "", {"V1"}},
                        Caso{"12345678000199", "", {"V0"}}, Caso{"padaria", "", {"V0"}}, Caso{"TROCA", "5", {"V2", "V0"}},
                        Caso{"22222222222221", "", {"V1"}}}) {
    SCOPED_TRACE(std::string(c.busca) + "/" + c.usuario);
    QStringList ids;
    for (const auto& d : ConsultarVales(*ctx, QString::fromUtf8(c.busca), 0, 30, nullptr, QString::fromUtf8(c.usuario)))
      ids << d.Idpk;
    EXPECT_EQ(ids, c.ids);
  }
  EXPECT_EQ(ConsultarVales(*ctx, QString(), 0, 30)[0].ErroSincronizacao, "Falhou");
  for (const auto& [id, metodo] : std::initializer_list<std::pair<const char*, int>>{{"V0", 2}, {"V1", 1}, {"V2", 2}}) {
    ExcluirValeCredito(*ctx, id);
    const std::string onde = std::string(" from vale_credito where vac_idpk = '") + id + "'";
    EXPECT_EQ(Num("select metodo_sincronizacao" + onde), metodo) << id;
    EXPECT_EQ(Num("select sincronizacao" + onde), 1) << id;
    EXPECT_EQ(Str("select vac_excluido" + onde), "S") << id;
    EXPECT_TRUE(Str("select erro_sincronizacao" + onde).isEmpty()) << id;
  }
  EXPECT_EQ(Count("vale_credito"), 3);
  EXPECT_TRUE(ConsultarVales(*ctx, QString(), 0, 30).empty());
}

// A voucher made by hand: zero, nothing, letters and more than the largest amount are refused with
// the entry's message, and nothing is stored.
TEST_F(DevolucaoTest, AVoucherOfZeroOrAboveTheLargestAmountIsRefusedAndNothingStored) {
  for (const char* valor : {"0,00", "", "abc", "-5,00", "1.000.000.000,00", "99999999999"}) {
    SCOPED_TRACE(valor);
    try {
      SalvarValeCredito(*ctx, QString(), QString::fromUtf8(valor), QStringLiteral("Troca"));
      ADD_FAILURE() << "saved";
    } catch (const EValeCredito& e) {
      EXPECT_STREQ(e.what(), "Informe um valor de crédito!");
    }
  }
  EXPECT_EQ(Count("vale_credito"), 0);
  SalvarValeCredito(*ctx, QString(), QStringLiteral("999.999.999,99"), QString());
  EXPECT_DOUBLE_EQ(Num("select vac_valor from vale_credito"), 999999999.99);
}

// The value as typed: more decimals than cents ("1,239" + Enter) saves the rounded amount, and the
// field's own formatted text reads as money.
TEST_F(DevolucaoTest, AVoucherValueWithMoreDecimalsSavesItsRoundedAmount) {
  const struct { const char* texto; double valor; } casos[] = {{"1,239", 1.24}, {"1.500,00", 1500.0}, {"7", 7.0}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    const QString id = SalvarValeCredito(*ctx, QString(), QString::fromUtf8(c.texto), QString());
    EXPECT_DOUBLE_EQ(Num("select vac_valor from vale_credito where vac_idpk = '" + id.toStdString() + "'"), c.valor);
  }
}

}  // namespace
}  // namespace kv::sale::test
