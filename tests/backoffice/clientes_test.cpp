// The customer list on a real local database: one row per customer whatever its user links and main
// addresses, searches by code, document and words (quotes, "%", 50 digits), the city filter by city
// and state without accents, "Sem Cidade", the partial right, paging without repeats, and the screen
// with its details.
#include <QComboBox>
#include <QLineEdit>

#include "backoffice/clientes.h"
#include "backoffice/screens/frm_cliente.h"
#include "sale_fixture.h"

namespace kv::sale::test {
namespace {

using namespace kv::backoffice;

class ClientesTest : public SaleDbTest {
 protected:
  void SetUp() override {
    SaleDbTest::SetUp();
    Cidade(1, "São Paulo", "SP");
    Cidade(2, "Sao Paulo", "MG");  // same name, another state
    Cidade(3, "Campinas", "SP");
    Cliente(1, "Ana Souza", "Aninha", "12345678901", 101, 1);
    Cliente(2, "Bruno 100%", "", "98765432100", 102, 2);
    Cliente(3, "Carla O''Neil", "Loja da Carla", "11222333000181", 103, 3);
    Cliente(4, "Daniel Sem Endereço", "", "", 104, 0);
    // Two main addresses and two user links: still one customer.
    Exec("insert into endereco (end_idpk, end_empresa_idpk, end_pessoa_idpk, end_logradouro, end_cidade_idpk, end_principal) "
         "values (90, 1, 1, 'Rua Dois', 3, 1)");
    Exec("insert into cliente_usuario (clu_empresa_idpk, clu_cliente_idpk, clu_usuario_idpk) values (1, 1, 7)");
    Exec("insert into cliente_usuario (clu_empresa_idpk, clu_cliente_idpk, clu_usuario_idpk) values (1, 1, 8)");
    Exec("insert into cliente_usuario (clu_empresa_idpk, clu_cliente_idpk, clu_usuario_idpk) values (1, 2, 8)");
  }
  void Cidade(int id, const char* nome, const char* uf) {
    Exec("insert into cidade (cid_idpk, cid_pais_idpk, cid_cidade, cid_uf) values (" + std::to_string(id) + ", 1, '" + nome + "', '" + uf + "')");
  }
  void Cliente(int id, const std::string& nome, const std::string& fantasia, const std::string& doc, int codigo, int cidade) {
    const std::string s = std::to_string(id);
    Exec("insert into pessoa (pes_idpk, pes_empresa_idpk, pes_nome_razaosocial, pes_nome_fantasia, pes_cnpj_cpf) values (" + s + ", 1, '" +
         nome + "', '" + fantasia + "', '" + doc + "')");
    Exec("insert into cliente (cli_idpk, cli_empresa_idpk, cli_pessoa_idpk, cli_codigoindividual) values (" + s + ", 1, " + s + ", " +
         std::to_string(codigo) + ")");
    if (cidade)
      Exec("insert into endereco (end_idpk, end_empresa_idpk, end_pessoa_idpk, end_logradouro, end_numero, end_bairro, end_cep, "
           "end_cidade_idpk, end_principal) values (" + s + ", 1, " + s + ", 'Rua " + s + "', '10', 'Centro', '01001000', " +
           std::to_string(cidade) + ", 1)");
  }
  QStringList Ids(const QString& busca, TFiltroClienteValores f = {}, bool parcial = false) {
    TConsultaClientes c;
    c.EmpresaIdpk = "1";
    c.UsuarioIdpk = "7";
    c.SomenteDoUsuario = parcial;
    c.Busca = busca;
    c.Filtro = f;
    c.Quantidade = 100;
    QStringList r;
    for (const auto& d : BuscarClientes(*ctx, c)) r << d.ClienteIdpk;
    return r;
  }
};

TEST_F(ClientesTest, OneRowPerCustomerSearchesAndFilters) {
  EXPECT_EQ(Ids(""), (QStringList{"1", "2", "3", "4"}));
  struct {
    const char* busca;
    QStringList esperado;
  } casos[] = {
      {"101", {"1"}},                   // the customer's code
      {"-102", {"2"}},                  // the code made of its digits
      {"12345678901", {"1"}},           // 11 digits: the document too
      {"123.456.789-01", {"1"}},        // a formatted CPF: the document
      {"aninha", {"1"}},
      {"sao paulo", {"1", "2"}},
      {"o'neil", {"3"}},
      {"100%", {"2"}},
      {"%", {"2"}},
      {"99999999999999999999999999999999999999999999999999", {}},
      {"x' or '1'='1", {}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.busca);
    EXPECT_EQ(Ids(QString::fromUtf8(c.busca)), c.esperado);
  }
  TFiltroClienteValores f;
  f.Cidade = 1;
  f.CidadeNome = QStringLiteral("São Paulo");
  f.CidadeUf = "SP";
  EXPECT_EQ(Ids("", f), QStringList{"1"});
  f.CidadeNome = "SAO PAULO";
  f.CidadeUf = "MG";
  EXPECT_EQ(Ids("", f), QStringList{"2"});
  f.Cidade = 0;
  EXPECT_EQ(Ids("", f), QStringList{"4"});
  // The partial right: the user's customers and those of nobody.
  EXPECT_EQ(Ids("", {}, true), (QStringList{"1", "3", "4"}));
  // Saved values round trip by name, not by position in the list.
  f = {};
  f.Cidade = 1;
  f.CidadeNome = "Campinas";
  f.CidadeUf = "SP";
  f.Situacao = 2;
  const auto lido = TFiltroClienteValores::DeJson(f.ParaJson());
  EXPECT_EQ(lido.CidadeNome, "Campinas");
  EXPECT_EQ(lido.Situacao, 2);
  EXPECT_EQ(TFiltroClienteValores::DeJson(JsonValores::parse("{\"cbbOrdenacao\": 9}")).Ordenacao, 5);
}

TEST_F(ClientesTest, PagingNeverRepeatsAndTheScreenShowsDetails) {
  for (int i = 10; i < 75; ++i) Cliente(i, "Igual", "", "", 0, 0);
  for (int ordem = -1; ordem <= 5; ++ordem) {
    SCOPED_TRACE(ordem);
    QStringList todos;
    for (int pular = 0; pular < 120; pular += 30) {
      TConsultaClientes c;
      c.EmpresaIdpk = "1";
      c.Filtro.Ordenacao = ordem;
      c.Pular = pular;
      c.Quantidade = 30;
      for (const auto& d : BuscarClientes(*ctx, c)) todos << d.ClienteIdpk;
    }
    EXPECT_EQ(todos.size(), 69);
    EXPECT_EQ(todos.removeDuplicates(), 0);
  }
  Exec("insert into email (ema_idpk, ema_empresa_idpk, ema_pessoa_idpk, ema_email) values (1, 1, 1, 'ana@exemplo.com')");
  Exec("insert into telefone (tel_idpk, tel_empresa_idpk, tel_pessoa_idpk, tel_telefone) values (1, 1, 1, '11987654321')");
  TAmbienteClientes amb;
  amb.Contexto = ctx.get();
  TFrmCliente tela(amb);
  tela.resize(1200, 700);
  tela.FrameEnter();
  EXPECT_EQ(tela.Cards().size(), 30u);
  EXPECT_EQ(tela.Chips(), QStringList{QStringLiteral("Ordenação: Pendente de Sincronização")});
  tela.CampoBusca()->setText("aninha");
  tela.IniciarListagem(true);
  ASSERT_EQ(tela.Cards().size(), 1u);
  tela.ExibirDetalhesCliente(tela.Cards()[0]);
  EXPECT_TRUE(tela.DetalhesVisiveis());
  const QStringList d = tela.Detalhes();
  EXPECT_EQ(d[0], "101");
  EXPECT_EQ(d[1], "Ana Souza");
  EXPECT_EQ(d[4], QStringLiteral("São Paulo/SP"));
  EXPECT_TRUE(d[5].startsWith("Rua 1 10 , Centro"));
  EXPECT_EQ(d[6], "ana@exemplo.com");
  EXPECT_FALSE(d[7].isEmpty());
  const TDetalhesCliente semEndereco = DetalhesCliente(*ctx, "4");
  EXPECT_EQ(semEndereco.Cidade, "/");
  EXPECT_FALSE(DetalhesCliente(*ctx, "999").Existe);
}

}  // namespace
}  // namespace kv::sale::test
