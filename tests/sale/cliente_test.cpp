// Customer entry at the counter: the registration rules and rows, the search, the sale's copy of its
// customer, and the postal-code and company-registry lookups against the sandbox's stand-ins.
#include <QElapsedTimer>

#include "core/formatacao.h"
#include "core/validacao.h"
#include "sale/cliente_cadastro.h"
#include "sale/cliente_venda.h"
#include "sale/consulta_cadastro.h"
#include "sale_fixture.h"
#include "sync/api_config.h"
#include "sync/sandbox_fixture.h"

namespace kv::sale::test {
namespace {

// Base for the customer tests. It adds three cities to the database that SaleDbTest prepares, each
// with the same number as key and as cid_ibge, so a test can name a city by that number. Rio is in
// another state than the other two.
class ClienteTest : public SaleDbTest {
 public:
  void SetUp() override {
    SaleDbTest::SetUp();
    Exec("insert into cidade (cid_idpk, cid_cidade, cid_uf, cid_ibge, cid_pais_idpk) values (3550308, 'São Paulo', 'SP', '3550308', 1058)");
    Exec("insert into cidade (cid_idpk, cid_cidade, cid_uf, cid_ibge, cid_pais_idpk) values (3509502, 'Campinas', 'SP', '3509502', 1058)");
    Exec("insert into cidade (cid_idpk, cid_cidade, cid_uf, cid_ibge, cid_pais_idpk) values (3304557, 'Rio de Janeiro', 'RJ', '3304557', 1058)");
  }
  // Builds a stored customer by plain inserts, without going through TClienteCadastro, so a test
  // of search or edit doesn't depend on the save. One id serves as key of the person, the customer
  // and the address, which is why "10" can stand for any of them later. The texts are pasted into
  // the SQL, so nome must hold no single quote, and cidade has to be one of the keys from SetUp.
  // No phone or e-mail row is made.
  void Cliente(int id, const std::string& nome, const std::string& doc, int cidade = 3550308, int codigo = 0) {
    const std::string s = std::to_string(id);
    Exec("insert into pessoa (pes_idpk, pes_empresa_idpk, pes_nome_razaosocial, pes_nome_fantasia, pes_cnpj_cpf) values (" + s +
         ", 1, '" + nome + "', '', '" + doc + "')");
    Exec("insert into cliente (cli_idpk, cli_empresa_idpk, cli_pessoa_idpk, cli_codigoindividual) values (" + s + ", 1, " + s +
         ", " + std::to_string(codigo) + ")");
    Exec("insert into endereco (end_idpk, end_empresa_idpk, end_pessoa_idpk, end_logradouro, end_cidade_idpk, end_principal) "
         "values (" + s + ", 1, " + s + ", 'Rua " + nome + "', " + std::to_string(cidade) + ", 1)");
  }
};

// Follows one save through the tables it writes. The masks typed in the form are stripped on the
// way: "01.310-100" is stored as 01310100 and "(11) 9 8765-4321" as 11987654321.
TEST_F(ClienteTest, NewCustomerGetsNegativeIdsInEveryTableAndIsMarkedForUpload) {
  TClienteCadastro cad(*ctx);
  TDadosCliente d;
  d.Nome = "Maria Souza";
  d.Documento = "529.982.247-25";
  d.Cep = "01.310-100";
  d.Logradouro = "Avenida Paulista";
  d.CidadeIdpk = "3550308";
  d.Telefone = "(11) 9 8765-4321";
  d.Email = "maria@exemplo.com.br";
  d.IndicadorIe = 2;
  d.Perfil = 0;
  EXPECT_EQ(cad.Salvar(d), TClienteCadastro::TResultado::Cadastrado);
  // Salvar writes the new key back into the form data. The tables start without customers, so the
  // first local key is -1, and the queries below rely on that number.
  EXPECT_EQ(d.ClienteIdpk, "-1");
  EXPECT_EQ(Str("select pes_cnpj_cpf from pessoa where pes_idpk = -1"), "52998224725");
  EXPECT_EQ(Str("select end_cep from endereco where end_pessoa_idpk = -1"), "01310100");
  EXPECT_EQ(Str("select tel_telefone from telefone where tel_pessoa_idpk = -1"), "11987654321");
  EXPECT_EQ(Num("select sincronizacao from cliente where cli_idpk = -1"), 1);
  EXPECT_EQ(Num("select cli_indicadorie from cliente where cli_idpk = -1"), 2);
  EXPECT_EQ(Num("select count(*) from email where ema_pessoa_idpk = -1 and ema_idpk < 0"), 1);

  // The same document again is refused before anything is written.
  const std::string antes = DumpAll();
  // The same CPF, this time without its mask. The refusal therefore has to compare digits with
  // digits, while its message shows the masked form.
  TDadosCliente outro;
  outro.Nome = "Outra";
  outro.Documento = "52998224725";
  try {
    cad.Salvar(outro);
    // FAIL leaves the test at once, so the comparison of the dumps below runs only when the save
    // was refused.
    FAIL();
  } catch (const EClienteCadastro& e) {
    EXPECT_EQ(std::string(e.what()), "Desculpe, já existe outro cliente com este documento cadastrado (529.982.247-25).");
  }
  EXPECT_EQ(DumpAll(), antes);
}

// Texts typed with blanks around them are stored without: the fiscal note's recipient takes them,
// and its schema refuses a text that begins or ends with a blank.
TEST_F(ClienteTest, TextsTypedWithBlanksAroundThemAreStoredTrimmed) {
  TClienteCadastro cad(*ctx);
  TDadosCliente d;
  // A company here, so that the trade name and the responsible person are filled along with the
  // other texts.
  d.PessoaFisica = false;
  d.Nome = "  Mercado Bom Preço Ltda ";
  d.Fantasia = " Bom Preço ";
  d.Responsavel = " Carla ";
  d.Documento = "11.222.333/0001-81";
  d.Logradouro = " Avenida Paulista ";
  d.Numero = " 1000 ";
  d.Complemento = " sala 2 ";
  d.Bairro = " Bela Vista ";
  d.CidadeIdpk = "3550308";
  d.Email = " compras@bompreco.com.br ";
  // A fatal check, because the queries below append the person's key that this save fills in. With
  // no key they would be broken SQL and hide the real failure.
  ASSERT_EQ(cad.Salvar(d), TClienteCadastro::TResultado::Cadastrado);
  const std::string p = d.PessoaIdpk.toStdString();
  const struct {
    const char* sql;
    const char* esperado;
  } casos[] = {
      {"select pes_nome_razaosocial from pessoa where pes_idpk = ", "Mercado Bom Preço Ltda"},
      {"select pes_nome_fantasia from pessoa where pes_idpk = ", "Bom Preço"},
      {"select pes_responsavel from pessoa where pes_idpk = ", "Carla"},
      {"select end_logradouro from endereco where end_pessoa_idpk = ", "Avenida Paulista"},
      {"select end_numero from endereco where end_pessoa_idpk = ", "1000"},
      {"select end_complemento from endereco where end_pessoa_idpk = ", "sala 2"},
      {"select end_bairro from endereco where end_pessoa_idpk = ", "Bela Vista"},
      {"select ema_email from email where ema_pessoa_idpk = ", "compras@bompreco.com.br"},
  };
  // Each query ends in "= " and is completed with the key. Only the outer blanks go: " sala 2 "
  // becomes "sala 2" with its inner blank kept. The expected texts carry accents, so they are
  // decoded as UTF-8 before the comparison.
  for (const auto& c : casos) EXPECT_EQ(Str(c.sql + p), QString::fromUtf8(c.esperado)) << c.sql;
}

// Validar is static and takes just the form data, so these rules can be tried without saving
// anything. The document is optional, but a name is required even when the document is empty too.
TEST_F(ClienteTest, RegistrationRulesCheckNameAndDocumentLength) {
  // Length decides, after the mask is dropped: 11 for a person, 14 for a company. "5299822472" has
  // 10 digits and fails, while "529.982.247-24" has 11 and passes. Letters count as characters in
  // a company's number: "12.ABC.345/01DE-35" gives 12ABC34501DE35, which is 14. A valid number of
  // the other kind is refused, as the last row shows.
  struct Caso {
    bool fisica;
    const char* nome;
    const char* doc;
    const char* erro;  // null: accepted
  } casos[] = {
      {true, "", "", "Nome do cliente não informado."},
      {false, " ", "", "Razão social do cliente não informada"},
      {true, "Ana", "", nullptr},
      {true, "Ana", "529.982.247-25", nullptr},
      {true, "Ana", "529.982.247-24", nullptr},  // wrong check digits, right length
      {true, "Ana", "5299822472", "O CPF informado é inválido"},
      {true, "Ana", "11.222.333/0001-81", "O CPF informado é inválido"},
      {false, "Empresa", "11.222.333/0001-81", nullptr},
      {false, "Empresa", "11.222.333/0001-82", nullptr},
      {false, "Empresa", "12.ABC.345/01DE-35", nullptr},
      {false, "Empresa", "529.982.247-25", "O CNPJ informado é inválido"},
  };
  for (const auto& c : casos) {
    TDadosCliente d;
    d.PessoaFisica = c.fisica;
    d.Nome = c.nome;
    d.Documento = c.doc;
    if (!c.erro) {
      EXPECT_NO_THROW(TClienteCadastro::Validar(d)) << c.doc;
    } else {
      try {
        TClienteCadastro::Validar(d);
        // Unlike FAIL, this records the failure and goes on, so one wrong row doesn't hide the
        // rows after it.
        ADD_FAILURE() << c.doc;
      } catch (const EClienteCadastro& e) {
        EXPECT_EQ(std::string(e.what()), c.erro) << c.doc;
      }
    }
  }
}

// The two sales differ only in their key and in sincronizacao, so a difference in the outcome can
// come from that flag alone: 1 is still waiting, 0 is not and must keep the name it was made with.
TEST_F(ClienteTest, EditRefreshesOnlyTheSalesWaitingToBeSent) {
  Cliente(10, "Joao", "52998224725");
  Exec("insert into venda (ven_idpk, ven_empresa_idpk, ven_data, ven_cliente_idpk, ven_cliente_nome, sincronizacao) values (1, 1, current_date, 10, 'Joao', 1)");
  Exec("insert into venda (ven_idpk, ven_empresa_idpk, ven_data, ven_cliente_idpk, ven_cliente_nome, sincronizacao) values (2, 1, current_date, 10, 'Joao', 0)");
  Exec("update cliente set cli_nota_fiscal_infadic = 'Entregar no portão' where cli_idpk = 10");
  TClienteCadastro cad(*ctx);
  TDadosCliente d;
  // Loading puts the key into d, and the same object goes back to Salvar, which then answers
  // Alterado instead of Cadastrado. Loading also applies the mask, so the stored 52998224725 comes
  // out as 529.982.247-25.
  ASSERT_TRUE(cad.Carregar("10", d));
  EXPECT_EQ(d.Documento, "529.982.247-25");
  d.Nome = "João da Silva";
  d.Telefone = "11987654321";
  EXPECT_EQ(cad.Salvar(d), TClienteCadastro::TResultado::Alterado);
  // The edit writes back the additional information it loaded.
  EXPECT_EQ(Str("select cli_nota_fiscal_infadic from cliente where cli_idpk = 10"), "Entregar no portão");
  // The waiting sale takes the new name and also the phone, which it didn't have before.
  EXPECT_EQ(Str("select ven_cliente_nome from venda where ven_idpk = 1"), "João da Silva");
  EXPECT_EQ(Str("select ven_cliente_fone from venda where ven_idpk = 1"), "11987654321");
  EXPECT_EQ(Str("select ven_cliente_nome from venda where ven_idpk = 2"), "Joao");
}

TEST_F(ClienteTest, EditingACustomerWritesItsFirstAddressPhoneAndEmailOnly) {
  // As downloaded: two rows of each for one person, the principal ones second.
  Exec("insert into pessoa (pes_idpk, pes_empresa_idpk, pes_nome_razaosocial, pes_tipo_pessoa) values (20, 1, 'Rita', 'F')");
  // All keys and principal flags are chosen to disagree: the lower key of each pair has principal
  // 0. Code that picked the principal row would load 202, 212 and 222, and the checks below would
  // show it.
  Exec("insert into cliente (cli_idpk, cli_empresa_idpk, cli_pessoa_idpk) values (20, 1, 20)");
  Exec("insert into endereco (end_idpk, end_empresa_idpk, end_pessoa_idpk, end_logradouro, end_cep, end_principal) "
       "values (201, 1, 20, 'Rua da Entrega', '13010000', 0)");
  Exec("insert into endereco (end_idpk, end_empresa_idpk, end_pessoa_idpk, end_logradouro, end_cep, end_principal) "
       "values (202, 1, 20, 'Rua Principal', '01310100', 1)");
  Exec("insert into telefone (tel_idpk, tel_empresa_idpk, tel_pessoa_idpk, tel_telefone, tel_principal) values (211, 1, 20, '1133334444', 0)");
  Exec("insert into telefone (tel_idpk, tel_empresa_idpk, tel_pessoa_idpk, tel_telefone, tel_principal) values (212, 1, 20, '11987654321', 1)");
  Exec("insert into email (ema_idpk, ema_empresa_idpk, ema_pessoa_idpk, ema_email, ema_principal) values (221, 1, 20, 'loja@rita.com', 0)");
  Exec("insert into email (ema_idpk, ema_empresa_idpk, ema_pessoa_idpk, ema_email, ema_principal) values (222, 1, 20, 'rita@rita.com', 1)");
  TClienteCadastro cad(*ctx);
  TDadosCliente d;
  ASSERT_TRUE(cad.Carregar("20", d));
  EXPECT_EQ(d.Logradouro, "Rua da Entrega");
  // The loaded phone is already formatted for display, so the expected value goes through the same
  // formatter instead of a fixed text.
  EXPECT_EQ(d.Telefone.toStdString(), core::FormatarTelefone("1133334444"));
  EXPECT_EQ(d.Email, "loja@rita.com");
  d.Logradouro = "Rua Nova";
  d.Telefone = "1140041234";
  d.Email = "nova@rita.com";
  ASSERT_EQ(cad.Salvar(d), TClienteCadastro::TResultado::Alterado);
  // Both rows of each pair are read back. The lower key must hold the new text and the principal
  // row its old one, including the postal code of address 202, which an update by person instead
  // of by row would have overwritten.
  const std::pair<const char*, const char*> linhas[] = {
      {"select end_logradouro from endereco where end_idpk = 201", "Rua Nova"},
      {"select end_logradouro from endereco where end_idpk = 202", "Rua Principal"},
      {"select end_cep from endereco where end_idpk = 202", "01310100"},
      {"select tel_telefone from telefone where tel_idpk = 211", "1140041234"},
      {"select tel_telefone from telefone where tel_idpk = 212", "11987654321"},
      {"select ema_email from email where ema_idpk = 221", "nova@rita.com"},
      {"select ema_email from email where ema_idpk = 222", "rita@rita.com"},
  };
  for (const auto& [sql, esperado] : linhas) EXPECT_EQ(Str(sql), esperado) << sql;
  // Two rows in each of three tables, as before the edit: the save neither adds a row for the new
  // values nor removes the second one.
  EXPECT_EQ(Count("endereco") + Count("telefone") + Count("email"), 6);
}

TEST_F(ClienteTest, NewCustomerWithoutPhoneOrEmailStillGetsTheirRows) {
  TClienteCadastro cad(*ctx);
  TDadosCliente d;
  d.Nome = "Ana";
  ASSERT_EQ(cad.Salvar(d), TClienteCadastro::TResultado::Cadastrado);
  // Joining the columns with ':' checks the whole row at once. "-1::1" is key -1, an empty phone
  // and principal 1. The phone must be empty and not null, since a null would turn the whole
  // joined text into null.
  EXPECT_EQ(Str("select tel_idpk || ':' || tel_telefone || ':' || tel_principal from telefone where tel_pessoa_idpk = -1"), "-1::1");
  EXPECT_EQ(Str("select ema_idpk || ':' || ema_email || ':' || ema_principal from email where ema_pessoa_idpk = -1"), "-1::1");
  EXPECT_EQ(Str("select end_idpk || ':' || end_principal from endereco where end_pessoa_idpk = -1"), "-1:1");
}

// The insert into the e-mail table is made to fail while the save is writing several tables. The
// dumps must still be equal, so whatever had been written by then has to be rolled back together.
TEST_F(ClienteTest, AFailedSaveLeavesNothingBehind) {
  Falhar("insert", "email", "1 = 1");
  const std::string antes = DumpAll();
  TClienteCadastro cad(*ctx);
  TDadosCliente d;
  d.Nome = "Ana";
  d.Email = "ana@exemplo.com";
  EXPECT_ANY_THROW(cad.Salvar(d));
  EXPECT_EQ(DumpAll(), antes);
  // The form data must not keep a key for a customer that was never stored, or the caller would
  // take it for an existing one.
  EXPECT_TRUE(d.ClienteIdpk.isEmpty());
}

TEST_F(ClienteTest, SearchByCodeDocumentAndWordsWithoutAccents) {
  // Only this customer has an individual code; the other two get 0. The third has no document and
  // a percent sign in its name, for the wildcard cases below.
  Cliente(1, "José Álvares", "52998224725", 3550308, 123);
  Cliente(2, "Maria Pereira", "11222333000181", 3509502);
  Cliente(3, "Carlos 100%", "", 3304557);
  TBuscaClientes busca(*ctx, core::tpLiberado);
  // Makes a fresh paging state for each search, so every call starts at the first page. The names
  // are joined in the order returned, so the expected texts check the sorting as well.
  auto nomes = [&](const QString& t) {
    QStringList n;
    TPaginacaoClientes p;
    for (const auto& c : busca.Pagina(t, p)) n << c.Nome;
    return n.join(",");
  };
  EXPECT_EQ(nomes("123"), "José Álvares");
  EXPECT_EQ(nomes("-123"), "José Álvares");            // the code is the text's digits
  EXPECT_EQ(nomes("52998224725"), "José Álvares");     // no such code: the document part finds it
  EXPECT_EQ(nomes("jose"), "José Álvares");
  EXPECT_EQ(nomes(" alvares"), "José Álvares");
  EXPECT_EQ(nomes("alvares "), "");                    // the text's own spaces are searched too
  // No name contains this word. It is found through the city of the address, and in capitals.
  EXPECT_EQ(nomes("CAMPINAS"), "Maria Pereira");
  EXPECT_EQ(nomes("100%"), "Carlos 100%");
  EXPECT_EQ(nomes("mar_a"), "Maria Pereira");          // % and _ typed are wildcards
  EXPECT_EQ(nomes("jos%lvares"), "José Álvares");
  EXPECT_EQ(nomes("o'brien"), "");                    // quotes are data, never SQL
  EXPECT_EQ(nomes(""), "Carlos 100%,José Álvares,Maria Pereira");
  // Here the paging state is shared on purpose: with one customer to a page, the second call
  // continues after the first and returns the next name.
  TPaginacaoClientes umPorVez;
  EXPECT_EQ(busca.Pagina("", umPorVez, 1).at(0).Nome, "Carlos 100%");
  EXPECT_EQ(busca.Pagina("", umPorVez, 1).at(0).Nome, "José Álvares");
  // Blocked: the quick search finds nobody, the list still shows everyone; partial: the customers of
  // the user or of nobody.
  TPaginacaoClientes bloqueado;
  EXPECT_EQ(TBuscaClientes(*ctx, core::tpBloqueado).Pagina("", bloqueado).size(), 3u);
  EXPECT_TRUE(TBuscaClientes(*ctx, core::tpBloqueado).Buscar("jose").empty());
  // Customer 1 is linked to users 7 and 8, customer 2 to user 8 only, and customer 3 to nobody.
  // The expected list keeps 1 and 3 and drops 2. Customer 1 must also appear once although it has
  // two links.
  Exec("insert into cliente_usuario (clu_empresa_idpk, clu_cliente_idpk, clu_usuario_idpk) values (1, 1, 7)");
  Exec("insert into cliente_usuario (clu_empresa_idpk, clu_cliente_idpk, clu_usuario_idpk) values (1, 1, 8)");
  Exec("insert into cliente_usuario (clu_empresa_idpk, clu_cliente_idpk, clu_usuario_idpk) values (1, 2, 8)");
  QStringList parcial;
  TPaginacaoClientes p;
  for (const auto& c : TBuscaClientes(*ctx, core::tpParcial).Pagina("", p)) parcial << c.Nome;
  EXPECT_EQ(parcial.join(","), "Carlos 100%,José Álvares");
}

TEST_F(ClienteTest, CustomerListKeepsPagingPastAPageShortenedByARepeatedCustomer) {
  // Two customers with two principal addresses: one inside the first page (it shows 29 customers for
  // 30 rows), one across the page break (its second row opens the next page).
  for (int i = 1; i <= 31; ++i) {
    // The two-digit number makes the order by name equal to the numeric order ("Cliente 02" before
    // "Cliente 10"), which the page arithmetic below depends on.
    char nome[16];
    std::snprintf(nome, sizeof nome, "Cliente %02d", i);
    Cliente(i, nome, "");
  }
  // The extra addresses take keys 105 and 129, clear of the keys 1 to 31 used by the first ones.
  // There are now 33 rows for 31 customers.
  for (int id : {5, 29})
    Exec("insert into endereco (end_idpk, end_empresa_idpk, end_pessoa_idpk, end_logradouro, end_principal) values (" +
         std::to_string(100 + id) + ", 1, " + std::to_string(id) + ", 'Outra rua', 1)");
  TBuscaClientes busca(*ctx, core::tpLiberado);
  TPaginacaoClientes p;
  QStringList vistos;
  std::vector<size_t> paginas;
  // The paging state decides when to stop. The limit of five pages keeps the test from looping
  // forever if the end were never reported.
  while (!p.Fim && paginas.size() < 5) {
    const auto pagina = busca.Pagina("", p, 30);
    paginas.push_back(pagina.size());
    for (const auto& c : pagina) vistos << c.Idpk;
  }
  // Customer 5 fills rows 5 and 6, so customer 29 starts at row 30, the last of the first page: 30
  // rows, 29 customers. Its second row is row 31 and is skipped, which leaves customers 30 and 31.
  // A pager that took 29 customers for a short last page would stop too early.
  EXPECT_EQ(paginas, (std::vector<size_t>{29, 2}));
  EXPECT_EQ(vistos.size(), 31);
  // removeDuplicates returns how many entries it took out, so 0 means that customer 29 was not
  // shown again on the second page.
  EXPECT_EQ(vistos.removeDuplicates(), 0);
  EXPECT_TRUE(busca.Pagina("", p, 30).empty());  // ended: no further query
}

TEST_F(ClienteTest, ConfirmWritesTheSalesCopyAndUnlinkRemovesIt) {
  Cliente(10, "Joao", "52998224725");
  Exec("insert into venda (ven_idpk, ven_empresa_idpk, ven_data, sincronizacao) values (5, 1, current_date, 1)");
  TVenda venda(*ctx);
  venda.VendaIdpk = "5";
  // The service works on the caller's sale object as well as on the database row, so the checks
  // below look at both.
  TClienteVendaServico servico(*ctx, venda);

  // A customer known by document alone, with no record behind it. The sale counts as having a
  // customer, but its key stays empty, null in the table, and the document takes the name's place
  // for display.
  TClienteDaVenda semCadastro;
  semCadastro.Documento = "529.982.247-25";
  servico.Confirmar(semCadastro);
  EXPECT_TRUE(venda.ClienteInformado);
  EXPECT_TRUE(venda.ClienteIdpk.isEmpty());
  EXPECT_EQ(venda.ClienteNomeDoc, "529.982.247-25");
  EXPECT_EQ(Num("select ven_cliente_indicadorie from venda where ven_idpk = 5"), 3);
  EXPECT_EQ(Str("select coalesce(ven_cliente_idpk, 'nulo') from venda where ven_idpk = 5"), "nulo");

  // Confirming again replaces the earlier customer without an unlink in between.
  TClienteDaVenda cadastrado;
  cadastrado.Cadastrado = true;
  cadastrado.ClienteIdpkNovo = "10";
  cadastrado.Nome = "Joao";
  cadastrado.Fone = "11987654321";
  servico.Confirmar(cadastrado);
  EXPECT_EQ(venda.ClienteIdpk, "10");
  EXPECT_EQ(Str("select ven_cliente_fone from venda where ven_idpk = 5"), "11987654321");
  EXPECT_EQ(Count("telefone"), 0);  // the customer record is never written from here

  // An advance payment refuses both, and nothing moves.
  venda.ExistePagamentoAntecipado = true;
  // The dump is taken after the flag is set, and both operations are tried against it. The object
  // is checked too: a refusal that came after changing the sale in memory would leave it out of
  // step with its row.
  const std::string antes = Dump("venda");
  EXPECT_THROW(servico.Confirmar(semCadastro), EClienteVenda);
  EXPECT_THROW(servico.Desvincular(), EClienteVenda);
  EXPECT_EQ(Dump("venda"), antes);
  EXPECT_EQ(venda.ClienteIdpk, "10");
  venda.ExistePagamentoAntecipado = false;
  // With the flag cleared the same call succeeds, which shows that the advance payment alone was
  // the obstacle.
  EXPECT_TRUE(servico.Desvincular());
  EXPECT_FALSE(venda.ClienteInformado);
}

TEST_F(ClienteTest, TheQuickPromptLeavesTradeNameAndResponsibleEmptyAndTheCepAsTyped) {
  // The row starts with 'antigo' in both columns, so the null expected below proves that they were
  // overwritten and not simply left out of the update.
  Exec("insert into venda (ven_idpk, ven_empresa_idpk, ven_data, ven_cliente_apelido, ven_cliente_responsavel, sincronizacao) "
       "values (5, 1, current_date, 'antigo', 'antigo', 1)");
  TVenda venda(*ctx);
  venda.VendaIdpk = "5";
  TClienteDaVenda d;
  d.Solicitacao = true;
  d.Documento = "529.982.247-25";
  d.Responsavel = "ignorado";
  // One digit short on purpose. It must arrive in the sale with its hyphen and its seven digits,
  // neither completed nor refused.
  d.Cep = "01310-10";
  TClienteVendaServico(*ctx, venda).Confirmar(d);
  EXPECT_EQ(Str("select coalesce(ven_cliente_apelido, 'nulo') || '/' || coalesce(ven_cliente_responsavel, 'nulo') || '/' || "
                "ven_cliente_cep from venda where ven_idpk = 5"),
            "nulo/nulo/01310-10");
  // The customer-of-the-sale screen writes an empty trade name and its responsible.
  d.Solicitacao = false;
  // The same data with only Solicitacao changed. The trade name goes from null to an empty text
  // and the responsible, ignored before, is now written. coalesce is what makes null and empty
  // look different in the result.
  TClienteVendaServico(*ctx, venda).Confirmar(d);
  EXPECT_EQ(Str("select coalesce(ven_cliente_apelido, 'nulo') || '/' || coalesce(ven_cliente_responsavel, 'nulo') || '/' || "
                "ven_cliente_cep from venda where ven_idpk = 5"),
            "/ignorado/01310-10");
}

// Name and document may each be missing, but not both. A document that is given must be valid, and
// a phone is refused when it is recognised as a landline: "1133334444" fails, "11987654321"
// passes.
TEST_F(ClienteTest, ConfirmValidationTable) {
  struct Caso {
    const char* nome;
    const char* doc;
    const char* fone;
    const char* erro;
  } casos[] = {
      {"Ana", "", "", nullptr},
      {"", "", "", "Para informar um cliente é necessário pelo menos o \"Nome\" ou seu \"CPF/CNPJ\"!"},
      {"Ana", "123", "", "CPF/CNPJ não é valido!"},
      {"Ana", "", "1133334444", "Celular informado é inválido!"},
      {"Ana", "", "11987654321", nullptr},
      {"Ana", "", "12", nullptr},  // neither a mobile nor a landline: accepted as typed
  };
  for (const auto& c : casos) {
    TClienteDaVenda d;
    d.Nome = c.nome;
    d.Documento = c.doc;
    d.Fone = c.fone;
    if (!c.erro) {
      EXPECT_NO_THROW(TClienteVendaServico::Validar(d)) << c.fone;
    } else {
      try {
        TClienteVendaServico::Validar(d);
        ADD_FAILURE() << c.nome << c.doc << c.fone;
      } catch (const EClienteVenda& e) {
        EXPECT_EQ(std::string(e.what()), c.erro);
      }
    }
  }
}

// Adds a local sandbox process that answers for the web services. Each test gets its own, held by
// the fixture, so faults and logs from one test don't reach another.
class ConsultaTest : public ClienteTest {
 public:
  void SetUp() override {
    ClienteTest::SetUp();
    sandbox = std::make_unique<kv::test::SandboxProcess>();
    // The current endpoints are read first and only three of them replaced, so the rest keep their
    // values. All three share one base address; the sandbox tells the services apart by path, such
    // as /ws/, /cnpj/ and /v1/cnpj/.
    auto e = kv::sync::GetApiEndpoints();
    e.cepUrl = e.cnpjUrl = e.cnpj2Url = sandbox->BaseUrl();
    kv::sync::SetApiEndpoints(e);
  }
  std::unique_ptr<kv::test::SandboxProcess> sandbox;
};

TEST_F(ConsultaTest, PostalCodeFillsTheAddressAndTheLocalCity) {
  TEnderecoConsultado end;
  // The lookup has two steps: ConsultarCep asks the service, and InterpretarCep reads the answer
  // and looks for its city in the local table, which is why only the second needs the context.
  EXPECT_EQ(TConsultaCadastro::InterpretarCep(TConsultaCadastro::ConsultarCep("01.310-100"), *ctx, end),
            TSituacaoConsulta::Preenchida);
  EXPECT_EQ(end.Logradouro, "Avenida Paulista");
  EXPECT_EQ(end.Cep, "01.310-100");
  // Fatal, because the next line reads through Cidade, which is empty when no city was matched.
  ASSERT_TRUE(end.Cidade);
  EXPECT_EQ(end.Cidade->Idpk, "3550308");
  // An unknown code ({"erro": "true"}) fills nothing; a malformed one is never sent.
  EXPECT_EQ(TConsultaCadastro::InterpretarCep(TConsultaCadastro::ConsultarCep("99999999"), *ctx, end),
            TSituacaoConsulta::NaoEncontrada);
  // The result object still held São Paulo from the first lookup, so this also checks that a
  // failed lookup clears the old city.
  EXPECT_FALSE(end.Cidade);
  // The log is emptied so that the count below covers the malformed code alone. "0131010" has
  // seven digits and is stopped before a request is made.
  sandbox->ClearLog();
  EXPECT_EQ(TConsultaCadastro::ConsultarCep("0131010").Situacao, TSituacaoConsulta::ChaveInvalida);
  EXPECT_EQ(sandbox->Log().size(), 0u);
  // A town-wide code: no street to copy, the city still found.
  EXPECT_EQ(TConsultaCadastro::InterpretarCep(TConsultaCadastro::ConsultarCep("07000000"), *ctx, end),
            TSituacaoConsulta::Preenchida);
  EXPECT_TRUE(end.Logradouro.empty());
}

TEST_F(ConsultaTest, CompanyRegistryFallsBackToTheSecondServiceAndReportsItsLimit) {
  TEmpresaConsultada emp;
  EXPECT_EQ(TConsultaCadastro::BuscarCnpj("11.222.333/0001-81", *ctx, emp), TSituacaoConsulta::Preenchida);
  // Servico tells which registry supplied the data: 1 for the first, 2 for the fallback.
  EXPECT_EQ(emp.Servico, 1);
  EXPECT_EQ(emp.RazaoSocial, "EMPRESA TESTE LTDA");
  EXPECT_EQ(emp.Responsavel, "JOÃO PEREIRA");
  EXPECT_EQ(emp.InscricaoEstadual, "110042490114");
  EXPECT_TRUE(emp.SimplesNacional);
  EXPECT_EQ(emp.Telefone, "1133334444");
  EXPECT_EQ(emp.Cidade.Idpk, "3550308");
  // Unknown to the first (404): the second answers, its city matched without accents.
  EXPECT_EQ(TConsultaCadastro::BuscarCnpj("58307164000146", *ctx, emp), TSituacaoConsulta::Preenchida);
  // The same result object is reused, so these values must have replaced those of the previous
  // company.
  EXPECT_EQ(emp.Servico, 2);
  EXPECT_EQ(emp.Cidade.Cidade, "Campinas");
  EXPECT_EQ(emp.Responsavel, "CARLOS LIMA");
  EXPECT_EQ(TConsultaCadastro::BuscarCnpj("99.999.999/0001-91", *ctx, emp), TSituacaoConsulta::LimiteExcedido);
  EXPECT_EQ(TConsultaCadastro::MensagemCnpj(TSituacaoConsulta::LimiteExcedido),
            "Você excedeu o limite de 3 consultas por minuto. Aguarde um minuto e após, tente novamente.");
  // A CPF has 11 digits and can't be a company's number, so it is reported as an invalid key and
  // not as a company that wasn't found.
  EXPECT_EQ(TConsultaCadastro::BuscarCnpj("529.982.247-25", *ctx, emp), TSituacaoConsulta::ChaveInvalida);
}

TEST_F(ConsultaTest, SecondRegistryFillsFromAnyStatusButNothingWithoutCityAndState) {
  TEmpresaConsultada emp;
  // Neither registry knows it: the second's 404 has no "municipio"/"uf", nothing is filled, nothing said.
  EXPECT_EQ(TConsultaCadastro::BuscarCnpj("12345678000195", *ctx, emp), TSituacaoConsulta::NaoEncontrada);
  EXPECT_TRUE(emp.RazaoSocial.empty());
  EXPECT_EQ(TConsultaCadastro::MensagemCnpj(TSituacaoConsulta::NaoEncontrada), "");
  // A status other than 200 that still carries a company is used.
  sandbox->AddFault({{"path", "/v1/cnpj/12345678000195"},
                     {"kind", "status"},
                     {"status", 206},
                     {"body", R"({"razao_social":"PARCIAL LTDA","municipio":"CAMPINAS","uf":"sp"})"}});
  // The first registry still doesn't know the number, so the lookup reaches the altered second
  // one. Its "CAMPINAS" and "sp" match the local Campinas, SP in spite of the letter case.
  EXPECT_EQ(TConsultaCadastro::BuscarCnpj("12345678000195", *ctx, emp), TSituacaoConsulta::Preenchida);
  EXPECT_EQ(emp.RazaoSocial, "PARCIAL LTDA");
  EXPECT_EQ(emp.Cidade.Idpk, "3509502");
}

TEST_F(ConsultaTest, BadOrSilentAnswersFillNothing) {
  TEnderecoConsultado end;
  sandbox->AddFault({{"path", "/ws/01310100/json"}, {"kind", "nonjson"}});
  // BuscarCep does the request and the interpretation in one call. A body that isn't JSON ends
  // like an unknown code, not as an error of its own.
  EXPECT_EQ(TConsultaCadastro::BuscarCep("01310100", *ctx, end), TSituacaoConsulta::NaoEncontrada);
  EXPECT_TRUE(end.Logradouro.empty());
  // An empty body says "try again later"; an unknown code, like an unreadable answer, says nothing.
  sandbox->AddFault({{"path", "/ws/01310100/json"}, {"kind", "status"}, {"status", 200}});
  EXPECT_EQ(TConsultaCadastro::BuscarCep("01310100", *ctx, end), TSituacaoConsulta::RespostaVazia);
  EXPECT_EQ(TConsultaCadastro::MensagemCep(TSituacaoConsulta::RespostaVazia),
            "Desculpe, não foi possível consultar o CEP. Tente novamente mais tarde.");
  EXPECT_EQ(TConsultaCadastro::BuscarCep("99999999", *ctx, end), TSituacaoConsulta::NaoEncontrada);
  EXPECT_EQ(TConsultaCadastro::MensagemCep(TSituacaoConsulta::NaoEncontrada), "");
  sandbox->AddFault({{"path", "/ws/01310100/json"}, {"kind", "drop"}});
  EXPECT_EQ(TConsultaCadastro::BuscarCep("01310100", *ctx, end), TSituacaoConsulta::SemResposta);
  EXPECT_EQ(TConsultaCadastro::MensagemCep(TSituacaoConsulta::SemResposta), "");
  // A dropped connection is silent by default; the second argument asks for the message, and the
  // situation itself is the same in both calls.
  EXPECT_EQ(TConsultaCadastro::MensagemCep(TSituacaoConsulta::SemResposta, true),
            "Desculpe, não foi possível consultar o CEP. Tente novamente mais tarde.");
}

TEST_F(ConsultaTest, AFirstRegistryWithoutAnswerEndsTheLookupUnlessTheCallerWantsTheSecond) {
  TEmpresaConsultada emp;
  // Two drops, because the two lookups below each ask the first registry once. The second must
  // fail there as well, or the fallback would not be reached.
  sandbox->AddFault({{"path", "/cnpj/11222333000181"}, {"kind", "drop"}, {"times", 2}});
  sandbox->ClearLog();
  EXPECT_EQ(TConsultaCadastro::BuscarCnpj("11222333000181", *ctx, emp), TSituacaoConsulta::SemResposta);
  EXPECT_EQ(TConsultaCadastro::MensagemCnpj(TSituacaoConsulta::SemResposta), "");
  // Nothing was sent to the second registry: without an answer the lookup stops, unlike the 404
  // case, where it goes on.
  EXPECT_EQ(sandbox->LogOf("/v1/cnpj/11222333000181").size(), 0u);
  // The last argument allows the fallback after silence as well, and the second registry then
  // supplies the company.
  EXPECT_EQ(TConsultaCadastro::BuscarCnpj("11222333000181", *ctx, emp, true), TSituacaoConsulta::Preenchida);
  EXPECT_EQ(emp.Servico, 2);
  EXPECT_EQ(emp.RazaoSocial, "EMPRESA TESTE LTDA");
  // A first registry that hangs ends within its time-out.
  sandbox->AddFault({{"path", "/cnpj/11222333000181"}, {"kind", "hang"}, {"delay_ms", 30000}});
  QElapsedTimer t;
  t.start();
  EXPECT_EQ(TConsultaCadastro::BuscarCnpj("11222333000181", *ctx, emp), TSituacaoConsulta::SemResposta);
  // The limit is the lookup's own time-out plus three seconds for everything around the wait. The
  // second registry isn't asked here, so its waiting time has no part in the sum.
  EXPECT_LT(t.elapsed(), TConsultaCadastro::kTempoCnpjMs + 3000);
}

}  // namespace
}  // namespace kv::sale::test
