// The customer list on a real local database: one row per customer whatever its user links and main
// addresses, searches by code, document and words (quotes, "%", 50 digits), the city filter by city
// and state without accents, "Sem Cidade", the partial right, paging without repeats, and the screen
// with its details; the opening pages in the kept order, equal to the whole list's order through
// every kind of change, and what they read as the list grows.
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <iostream>

#include "core/resource_thread.h"
#include "backoffice/clientes.h"
#include "backoffice/screens/frm_cliente.h"
#include "core/data_folder.h"
#include "core/db/update_db.h"
#include "sale_fixture.h"

namespace kv::sale::test {
namespace {

using namespace kv::backoffice;

// The list's cards once the listing under way (read on a worker) has shown its page.
auto ClientesLidos(TFrmCliente& tela) {
  EXPECT_TRUE(QTest::qWaitFor([&] { return !tela.Listando(); }, 10000));
  return tela.Cards();
}

class ClientesTest : public SaleDbTest {
 protected:
  // A list's page still read on a worker uses the database.
  void TearDown() override {
    kv::core::TMyThread::Aguardar(5000);
    SaleDbTest::TearDown();
  }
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
  // One page as the list asks for it, and the same page cut from the whole list sorted in the
  // list's own order (no kept order: the customers with their persons).
  struct Pagina {
    int ordem = 5, pular = 0, quantidade = 30;
    bool parcial = false;
    int situacao = -1;
  };
  QStringList IdsPagina(const Pagina& k, std::vector<std::string>* planos = nullptr) {
    TConsultaClientes c;
    c.EmpresaIdpk = "1";
    c.UsuarioIdpk = "7";
    c.SomenteDoUsuario = k.parcial;
    c.Filtro.Ordenacao = k.ordem;
    c.Filtro.Situacao = k.situacao;
    c.Pular = k.pular;
    c.Quantidade = k.quantidade;
    c.Planos = planos;
    QStringList r;
    for (const auto& d : BuscarClientes(*ctx, c)) r << d.ClienteIdpk;
    return r;
  }
  QStringList IdsListaInteira(const Pagina& k) {
    TFiltroClienteValores f;
    f.Ordenacao = k.ordem;
    std::string sql = "select cli.cli_idpk from cliente cli left join pessoa pes on pes.pes_idpk = cli.cli_pessoa_idpk "
                      "where cli.cli_empresa_idpk = 1";
    if (k.parcial)
      sql += " and (exists (select 1 from cliente_usuario u where u.clu_cliente_idpk = cli.cli_idpk and u.clu_usuario_idpk = 7) "
             "or not exists (select 1 from cliente_usuario u2 where u2.clu_cliente_idpk = cli.cli_idpk))";
    if (k.situacao >= 0) sql += " and cli.cli_situacaocadastro = " + std::to_string(k.situacao);
    db::Query q(*escrita);
    q.Open(sql + " order by " + OrdemClientes(f));
    QStringList todos;
    for (q.First(); !q.Eof(); q.Next()) todos << QString::fromStdString(q.FieldByName("cli_idpk").AsString()).trimmed();
    return todos.mid(k.pular, k.quantidade);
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
  {
    // The opening's page shows the city of the first principal address by id.
    TConsultaClientes c;
    c.EmpresaIdpk = "1";
    c.UsuarioIdpk = "7";
    const auto pagina = BuscarClientes(*ctx, c);
    ASSERT_EQ(pagina.size(), 4u);
    EXPECT_EQ(pagina[0].ClienteIdpk, "1");
    EXPECT_EQ(pagina[0].Cidade + "/" + pagina[0].Uf, QStringLiteral("São Paulo/SP"));
    EXPECT_EQ(pagina[3].Cidade, "");  // no address
  }
  // An address that is not the principal one is not searched: its customer has no principal address.
  Exec("insert into endereco (end_idpk, end_empresa_idpk, end_pessoa_idpk, end_logradouro, end_cidade_idpk, end_principal) "
       "values (91, 1, 4, 'Alameda Fora', 3, 0)");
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
      {"%", {"1", "2", "3", "4"}},      // a typed wildcard is one
      {"99999999999999999999999999999999999999999999999999", {}},
      {"x' or '1'='1", {}},
      {"rua 3", {"3"}},                 // the principal address's street
      {"campinas", {"1", "3"}},         // any principal address's city
      {"rua dois", {"1"}},
      {"alameda", {}},                  // a further address, not the principal one
      {" souza", {"1"}},                // the words as typed: a space before the second name
      {" aninha", {}},                  // … which the name starting with them lacks
      {"aninha ", {}},
      {" 101 ", {"1"}},                 // a code with spaces around it
      {"   ", {"1", "2", "3", "4"}},    // spaces alone search nothing
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.busca);
    EXPECT_EQ(Ids(QString::fromUtf8(c.busca)), c.esperado);
  }
  // Addresses of more persons than are named in the statement: each customer's address is asked.
  Exec("update endereco set end_logradouro = 'Travessa Norte' where end_idpk = 2");
  Exec("execute block as declare i int = 1000; begin while (i < 1210) do begin insert into pessoa (pes_idpk, "
       "pes_empresa_idpk, pes_nome_razaosocial) values (:i, 1, 'Fornecedor'); insert into endereco (end_idpk, "
       "end_empresa_idpk, end_pessoa_idpk, end_logradouro, end_principal) values (:i, 1, :i, 'Travessa ' || :i, 1); "
       "i = i + 1; end end");
  EXPECT_EQ(Ids("travessa"), QStringList{"2"});
  // More cities than are named in the statement: the principal address's city still finds its customer.
  Exec("execute block as declare i int = 1000; begin while (i < 1210) do begin insert into cidade (cid_idpk, cid_pais_idpk, "
       "cid_cidade, cid_uf) values (:i, 1, 'Vila ' || :i, 'SP'); i = i + 1; end end");
  Exec("update endereco set end_cidade_idpk = 1005 where end_idpk = 3");
  EXPECT_EQ(Ids("vila"), QStringList{"3"});
  EXPECT_EQ(Ids("VILA 1005"), QStringList{"3"});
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
  // A customer whose person is gone is still found by the address his person left.
  Cliente(5, "Eva", "", "", 105, 3);
  Exec("update endereco set end_logradouro = 'Beco Sem Saída' where end_idpk = 5");
  Exec("delete from pessoa where pes_idpk = 5");
  EXPECT_EQ(Ids("beco sem saida"), QStringList{"5"});
  // … also by its city among many matching ones, listed before the named customers (no name).
  Exec("update endereco set end_cidade_idpk = 1006 where end_idpk = 5");
  EXPECT_EQ(Ids("vila"), (QStringList{"5", "3"}));
}

// A word found in the addresses of many persons or in many cities' names: the customers found are
// those whose name has it and those whose principal address has it in its street or its city, whatever
// the ordering and the city filter; a further address of another customer finds nothing.
TEST_F(ClientesTest, AWordInManyAddressesFindsExactlyTheMatchingCustomers) {
  Exec("execute block as declare i int = 1000; begin while (i < 1210) do begin insert into pessoa (pes_idpk, "
       "pes_empresa_idpk, pes_nome_razaosocial) values (:i, 1, 'Fornecedor'); insert into endereco (end_idpk, "
       "end_empresa_idpk, end_pessoa_idpk, end_logradouro, end_principal) values (:i, 1, :i, 'Travessa ' || :i, 1); "
       "insert into cidade (cid_idpk, cid_pais_idpk, cid_cidade, cid_uf) values (:i, 1, 'Vila ' || :i, 'SP'); "
       "i = i + 1; end end");
  Exec("update endereco set end_logradouro = 'Travessa Norte' where end_idpk = 2");  // customer 2's street
  Exec("update endereco set end_cidade_idpk = 1005 where end_idpk = 3");             // customer 3's city
  Cliente(6, "Padaria Travessa", "", "", 106, 3);                                     // names alone
  Cliente(7, "Vila Madalena Modas", "", "", 107, 1);
  // Customer 4's only address is not his principal one: neither its street nor its city finds him.
  Exec("insert into endereco (end_idpk, end_empresa_idpk, end_pessoa_idpk, end_logradouro, end_cidade_idpk, end_principal) "
       "values (92, 1, 4, 'Travessa Sul', 1006, 0)");
  const auto filtro = [](int ordem, const char* cidade = nullptr, const char* uf = nullptr) {
    TFiltroClienteValores f;
    f.Ordenacao = ordem;
    if (cidade) {
      f.Cidade = 1;
      f.CidadeNome = QString::fromUtf8(cidade);
      f.CidadeUf = uf;
    }
    return f;
  };
  struct {
    const char* busca;
    TFiltroClienteValores filtro;
    QStringList esperado;
  } casos[] = {
      {"travessa", filtro(5), {"2", "6"}},
      {"travessa", filtro(0), {"2", "6"}},
      {"travessa", filtro(4), {"6", "2"}},  // by street: "Rua 6", "Travessa Norte"
      {"travessa", filtro(3), {"6", "2"}},  // by city: "Campinas", "Sao Paulo"
      {"travessa", filtro(5, "Campinas", "SP"), {"6"}},
      {"vila", filtro(5), {"3", "7"}},
      {"vila", filtro(4), {"3", "7"}},      // "Rua 3", "Rua 7"
      {"vila", filtro(5, "São Paulo", "SP"), {"7"}},
      {"vila 1005", filtro(5), {"3"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.busca) + " / " + std::to_string(c.filtro.Ordenacao) + " " + c.filtro.CidadeNome.toStdString());
    EXPECT_EQ(Ids(QString::fromUtf8(c.busca), c.filtro), c.esperado);
  }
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
  EXPECT_EQ(ClientesLidos(tela).size(), 30u);
  EXPECT_EQ(tela.Chips(), QStringList{QStringLiteral("Ordenação: Pendente de Sincronização")});
  // Thirty cards overflow the list: the column titles leave room for its scroll bar.
  tela.show();
  QApplication::processEvents();
  const QScrollBar* barra = tela.Rolagem()->verticalScrollBar();
  ASSERT_TRUE(barra->isVisible());
  ASSERT_TRUE(tela.CabecalhoColunas());
  EXPECT_EQ(tela.CabecalhoColunas()->layout()->contentsMargins().right(), 6 + barra->width());
  tela.CampoBusca()->setText("aninha");
  tela.IniciarListagem(true);
  ASSERT_EQ(ClientesLidos(tela).size(), 1u);
  // The search button's magnifier is a part of its own; a tap on it searches as the button does.
  {
    auto* svgBuscar = tela.findChild<QLabel*>(QStringLiteral("svgBuscar"));
    ASSERT_NE(svgBuscar, nullptr);
    EXPECT_EQ(svgBuscar->parentWidget(), tela.BotaoBuscar());
    EXPECT_FALSE(svgBuscar->pixmap().isNull());
    tela.CampoBusca()->setText("souza");
    QTest::mouseClick(svgBuscar, Qt::LeftButton, {}, svgBuscar->rect().center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return ClientesLidos(tela).size() == 1u && !tela.Listando(); }, 3000));
    tela.CampoBusca()->setText("aninha");
    tela.IniciarListagem(true);
    ASSERT_EQ(ClientesLidos(tela).size(), 1u);
  }
  tela.ExibirDetalhesCliente(ClientesLidos(tela)[0]);
  EXPECT_TRUE(tela.DetalhesVisiveis());
  const QStringList d = tela.Detalhes();
  EXPECT_EQ(d[0], "101");
  EXPECT_EQ(d[1], "Ana Souza");
  EXPECT_EQ(d[4], QStringLiteral("São Paulo/SP"));
  EXPECT_TRUE(d[5].startsWith("Rua 1 10 , Centro"));
  EXPECT_EQ(d[6], "ana@exemplo.com");
  EXPECT_FALSE(d[7].isEmpty());
  // The dark background beside the details closes them; a tap on the details does not.
  tela.show();
  QTest::mouseClick(tela.Detalhes_Fundo(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FALSE(tela.DetalhesVisiveis());
  const TDetalhesCliente semEndereco = DetalhesCliente(*ctx, "4");
  EXPECT_EQ(semEndereco.Cidade, "/");
  EXPECT_FALSE(DetalhesCliente(*ctx, "999").Existe);
}

// The panel's combos each carry a remove icon that takes the choice away; "Limpar" lists those waiting
// for upload first while the panel and the chips show no choice, and applying it unchanged then lists
// by name.
TEST_F(ClientesTest, TheFilterPanelsRemoveIconsAndItsClearing) {
  TAmbienteClientes amb;
  amb.Contexto = ctx.get();
  TFrmCliente tela(amb);
  tela.resize(1200, 700);
  tela.FrameEnter();
  TFrmFiltroCliente* f = tela.Filtro();
  ASSERT_NE(f, nullptr);
  tela.BotaoFiltro()->click();
  f->cbbSituacaoCadastral->setCurrentIndex(2);
  auto* rem = f->findChild<QPushButton*>(QStringLiteral("svgRemSituacao"));
  ASSERT_NE(rem, nullptr);
  EXPECT_FALSE(rem->isHidden());
  rem->click();
  EXPECT_EQ(f->cbbSituacaoCadastral->currentIndex(), -1);
  EXPECT_TRUE(rem->isHidden());
  f->btnLimparFiltroTap();
  // No ordering shown, no ordering chip either, while the list keeps its default ordering.
  EXPECT_EQ(f->Filtro().Ordenacao, 5);
  EXPECT_TRUE(tela.Chips().isEmpty());
  for (QComboBox* c : {f->cbbCidade, f->cbbOrdenacao, f->cbbSituacaoCadastral}) EXPECT_EQ(c->currentIndex(), -1);
  tela.BotaoFiltro()->click();
  f->btnAplicarTap();
  EXPECT_EQ(f->Filtro().Ordenacao, -1);
  EXPECT_TRUE(tela.Chips().isEmpty());
  // An ordering chosen again is shown again.
  tela.BotaoFiltro()->click();
  f->cbbOrdenacao->setCurrentIndex(5);
  f->btnAplicarTap();
  EXPECT_EQ(tela.Chips(), QStringList{QStringLiteral("Ordenação: Pendente de Sincronização")});
}

// The hardware back key closes the customers' filter panel as a plain close (the choice stays); Esc
// cancels it (the choice goes back); with no panel open the screen consumes the back key.
TEST_F(ClientesTest, TheBackKeyClosesTheFilterPanelWithoutCancellingIt) {
  TAmbienteClientes amb;
  amb.Contexto = ctx.get();
  TFrmCliente tela(amb);
  tela.resize(1200, 700);
  tela.show();
  tela.FrameEnter();
  TFrmFiltroCliente* f = tela.Filtro();
  ASSERT_NE(f, nullptr);
  tela.BotaoFiltro()->click();
  ASSERT_TRUE(f->isVisible());
  f->cbbSituacaoCadastral->setCurrentIndex(2);
  int key = Qt::Key_Back;
  f->FrameKeyUp(key, 0);
  EXPECT_EQ(key, 0);
  EXPECT_FALSE(f->FiltroCancelado);
  EXPECT_EQ(f->cbbSituacaoCadastral->currentIndex(), 2);
  QTest::qWait(400);
  EXPECT_FALSE(f->isVisible());
  tela.BotaoFiltro()->click();
  f->cbbSituacaoCadastral->setCurrentIndex(1);
  key = Qt::Key_Escape;
  f->FrameKeyUp(key, 0);
  EXPECT_EQ(key, 0);
  EXPECT_TRUE(f->FiltroCancelado);
  QTest::qWait(400);
  EXPECT_EQ(f->cbbSituacaoCadastral->currentIndex(), 2);
  // A field of the panel focused: the panel leaves the key to the screen, which closes it all the same.
  tela.BotaoFiltro()->click();
  f->cbbSituacaoCadastral->setCurrentIndex(1);
  f->cbbSituacaoCadastral->setFocus();
  key = Qt::Key_Back;
  if (tela.window()->focusWidget()) {
    f->FrameKeyUp(key, 0);
    EXPECT_EQ(key, Qt::Key_Back);
  }
  tela.FrameKeyUp(key, 0);
  EXPECT_EQ(key, 0);
  EXPECT_FALSE(f->FiltroCancelado);
  QTest::qWait(400);
  EXPECT_FALSE(f->isVisible());
  EXPECT_EQ(f->cbbSituacaoCadastral->currentIndex(), 1);
  key = Qt::Key_Back;
  tela.FrameKeyUp(key, 0);
  EXPECT_EQ(key, 0);
}

// The filter button reads "Filtrando" while a condition or an ordering is in force and "Filtros" once
// neither is (after "Limpar" and an unchanged "Aplicar"); the saved file records the conditions and the
// ordering as statement text first, and a number it lacks reads as 0.
TEST_F(ClientesTest, TheFilterButtonsCaptionAndTheSavedFile) {
  const QString arquivo = QString::fromStdString(kv::core::DataFolder()) + "/TFrmFiltroCliente.json";
  QFile::remove(arquivo);
  TAmbienteClientes amb;
  amb.Contexto = ctx.get();
  TFrmCliente tela(amb);
  tela.resize(1200, 700);
  tela.FrameEnter();
  ClientesLidos(tela);
  EXPECT_EQ(tela.BotaoFiltro()->text(), "Filtrando");  // the default ordering is in force
  TFrmFiltroCliente* f = tela.Filtro();
  tela.BotaoFiltro()->click();
  f->btnLimparFiltroTap();
  ClientesLidos(tela);
  EXPECT_EQ(tela.BotaoFiltro()->text(), "Filtrando");
  tela.BotaoFiltro()->click();
  f->btnAplicarTap();
  ClientesLidos(tela);
  EXPECT_EQ(tela.BotaoFiltro()->text(), "Filtros");
  tela.BotaoFiltro()->click();
  f->cbbCidade->setCurrentIndex(f->cbbCidade->findText(QStringLiteral("São Paulo - SP")));
  f->cbbSituacaoCadastral->setCurrentIndex(2);
  f->cbbOrdenacao->setCurrentIndex(5);
  f->btnSalvarFiltroTap();
  ClientesLidos(tela);
  EXPECT_EQ(tela.BotaoFiltro()->text(), "Filtrando");
  QFile in(arquivo);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  const JsonValores salvo = JsonValores::parse(in.readAll().toStdString());
  in.close();
  ASSERT_GE(salvo.size(), 2u);
  EXPECT_EQ(salvo.begin().key(), "where");
  EXPECT_EQ(salvo.value("where", ""), "(lower(cid_cidade) like '%sao paulo%') and (cli_situacaocadastro = 2)");
  EXPECT_EQ(salvo.value("order_by", ""), "sincronizacao desc, pes_nome_razaosocial");
  tela.FrameExit();
  ASSERT_TRUE(in.open(QIODevice::WriteOnly | QIODevice::Truncate));
  in.write(R"({"where":"","order_by":"","cbbOrdenacao":1})");
  in.close();
  tela.FrameEnter();
  const TFiltroClienteValores lido = tela.Filtro()->Filtro();
  EXPECT_EQ(lido.Cidade, 0);
  EXPECT_EQ(lido.Situacao, 0);
  EXPECT_EQ(lido.Ordenacao, 1);
  ClientesLidos(tela);
  tela.FrameExit();
  // A file that is just "{}" is still a saved filter: every index 0, not the panel's start (ordering 5).
  ASSERT_TRUE(in.open(QIODevice::WriteOnly | QIODevice::Truncate));
  in.write("{}");
  in.close();
  tela.FrameEnter();
  const TFiltroClienteValores vazio = tela.Filtro()->Filtro();
  EXPECT_EQ(vazio.Cidade, 0);
  EXPECT_EQ(vazio.Situacao, 0);
  EXPECT_EQ(vazio.Ordenacao, 0);
  ClientesLidos(tela);
  tela.FrameExit();
  QFile::remove(arquivo);
}

// A details look-up that fails half-way still shows the details read before it (and says so); Esc
// with the details open leaves the screen, its cards freed.
TEST_F(ClientesTest, FailedDetailsShowWhatWasReadAndEscLeaves) {
  Exec("insert into email (ema_idpk, ema_empresa_idpk, ema_pessoa_idpk, ema_email) values (1, 1, 1, 'ana@exemplo.com')");
  Exec("alter table telefone drop tel_telefone");
  TAmbienteClientes amb;
  amb.Contexto = ctx.get();
  TFrmCliente tela(amb);
  tela.resize(1200, 700);
  tela.FrameEnter();
  tela.CampoBusca()->setText("aninha");
  tela.IniciarListagem(true);
  ASSERT_EQ(ClientesLidos(tela).size(), 1u);
  tela.ExibirDetalhesCliente(ClientesLidos(tela)[0]);
  EXPECT_TRUE(tela.DetalhesVisiveis());
  const QStringList d = tela.Detalhes();
  EXPECT_EQ(d[1], "Ana Souza");
  EXPECT_EQ(d[4], QStringLiteral("São Paulo/SP"));
  EXPECT_EQ(d[6], "ana@exemplo.com");
  EXPECT_TRUE(d[7].isEmpty());
  EXPECT_TRUE(notificador.Disse(QStringLiteral("Não foi possível carregar os detalhes do cliente.")));
  ASSERT_NE(tela.findChild<QPushButton*>(QStringLiteral("svgFechar")), nullptr);
  tela.ActVoltarExecute();
  EXPECT_TRUE(tela.Cards().empty());
  tela.FrameExit();
}

// The opening pages (pending upload first and then the name; the name alone) walk an order kept
// beside the customers; they must give the rows and order of the whole list sorted, through every
// write that moves a customer in it: customers without a person, namesakes across a page's end, a
// state of none, renamed, removed and late persons, a customer moved to another person, company or
// id, and a database whose customers came before the kept order did.
TEST_F(ClientesTest, TheOpeningPagesGiveTheWholeListOrderThroughEveryChange) {
  Exec("insert into empresa (emp_idpk, emp_sistema_idpk) values (2, 1)");
  for (int i = 10; i < 40; ++i) Cliente(i, i % 3 ? "Igual" : "Beto", "", "", 0, i % 2 ? 1 : 0);
  // Customers whose person is missing: never had one, and one whose person comes later.
  Exec("insert into cliente (cli_idpk, cli_empresa_idpk, cli_pessoa_idpk) values (50, 1, 950)");
  Exec("insert into cliente (cli_idpk, cli_empresa_idpk, cli_pessoa_idpk, sincronizacao) values (51, 1, 951, 1)");
  Exec("insert into cliente (cli_idpk, cli_empresa_idpk, cli_pessoa_idpk) values (52, 1, 952)");
  Exec("insert into pessoa (pes_idpk, pes_empresa_idpk, pes_nome_razaosocial) values (952, 1, 'Zé Tardio')");
  Exec("insert into pessoa (pes_idpk, pes_empresa_idpk, pes_nome_razaosocial) values (953, 1, 'Aaa Fornecedor')");
  Exec("update cliente set sincronizacao = 1 where cli_idpk in (3, 20, 21)");
  Exec("update cliente set sincronizacao = null where cli_idpk = 2");
  Exec("update cliente set sincronizacao = 2 where cli_idpk = 12");
  Exec("update cliente set cli_situacaocadastro = 2 where cli_idpk in (4, 13, 14, 50)");
  Exec("update pessoa set pes_nome_razaosocial = 'Abel' where pes_idpk = 25");      // renamed
  Exec("delete from pessoa where pes_idpk = 26");                                   // person gone
  Exec("update cliente set cli_pessoa_idpk = 1 where cli_idpk = 27");               // another person
  Exec("update cliente set cli_empresa_idpk = 2 where cli_idpk = 28");              // another company
  Exec("update cliente set cli_idpk = 60, sincronizacao = 0 where cli_idpk = 29");  // the server's id
  Exec("update pessoa set pes_idpk = 930 where pes_idpk = 30");                     // its customer left without
  Exec("update pessoa set pes_idpk = 30 where pes_idpk = 953");                     // … and another coming to it
  Exec("delete from cliente where cli_idpk = 32");
  Exec("update cliente set cli_limite = 10 where cli_idpk = 33");                   // nothing kept changes
  const std::vector<Pagina> casos = {
      {5, 0, 30}, {5, 0, 2}, {5, 2, 4}, {5, 30, 30}, {0, 0, 30}, {-1, 0, 7}, {0, 5, 3}, {0, 30, 30},
      {0, 0, 100}, {5, 0, 10, true}, {0, 0, 10, true}, {5, 0, 10, false, 2}, {0, 0, 100, false, 2},
  };
  const auto comparar = [&](const char* quando) {
    SCOPED_TRACE(quando);
    for (const Pagina& k : casos) {
      SCOPED_TRACE("order " + std::to_string(k.ordem) + " skip " + std::to_string(k.pular) + " take " +
                   std::to_string(k.quantidade) + (k.parcial ? " own" : "") + " status " + std::to_string(k.situacao));
      EXPECT_EQ(IdsPagina(k), IdsListaInteira(k));
    }
  };
  comparar("written with the kept order in place");
  // The higher upload state first; within one, the customers without a person before the names.
  EXPECT_EQ(IdsPagina({5, 0, 7}), (QStringList{"12", "51", "21", "3", "20", "26", "50"}));
  // A database whose customers were written before the kept order existed: it is made at start.
  Exec("alter trigger TRG_CLI_ORDEM inactive");
  Exec("alter trigger TRG_PES_CLIENTE_ORDEM inactive");
  Exec("update pessoa set pes_nome_razaosocial = 'Aaron' where pes_idpk = 34");
  Exec("update cliente set sincronizacao = 1 where cli_idpk = 35");
  Exec("insert into cliente (cli_idpk, cli_empresa_idpk, cli_pessoa_idpk) values (53, 1, 1)");
  db::UpdateTriggers(*escrita);
  comparar("made at start");
  EXPECT_EQ(Num("select count(*) from cliente_ordem"), Num("select count(*) from cliente"));
}

// The list opens on its first page in its default order: at 0, 1,000 and 100,000 customers it reads
// about the rows it shows (the kept order's row, the customer, his person, the principal address
// and its city), walking the kept order's index, and not the company's whole list. The customers
// are made as a database that had them before the order was kept: written with the order's
// triggers off, the order then made whole by the program's start (as one statement, not row by row).
TEST_F(ClientesTest, TheOpeningPageReadsAboutTheRowsItShowsWhateverTheCustomers) {
  CriarIndices({"cliente", "cliente_ordem", "pessoa", "endereco", "cidade", "cliente_usuario"});
  Desconectar();  // the triggers compiled before the indexes existed are compiled again
  Conectar();
  Exec("delete from cliente_usuario");
  Exec("delete from endereco");
  Exec("delete from cliente");
  Exec("delete from pessoa");
  const auto medir = [&](const Pagina& k, size_t esperados, double& lidos) {
    QStringList pagina;
    lidos = LidosPor(*ctx->Leitura, [&] { pagina = IdsPagina(k); });
    std::vector<std::string> planos;
    IdsPagina(k, &planos);
    EXPECT_EQ(static_cast<size_t>(pagina.size()), esperados);
    ASSERT_EQ(planos.size(), 1u);
    EXPECT_NE(planos[0].find(k.ordem == 5 ? "IDX_CLO_EMP_SINC_NOME" : "IDX_CLO_EMP_NOME"), std::string::npos) << planos[0];
    EXPECT_EQ(planos[0].find("NATURAL"), std::string::npos) << planos[0];
    // Five rows a customer shown (his place in the order, the customer, his person, his principal
    // address and its city) and the few the engine reads for any statement.
    EXPECT_LE(lidos, 5.0 * esperados + 20) << planos[0];
  };
  int feitos = 0;
  double lidosEmMil = 0;
  for (int tamanho : {0, 1000, 100000}) {
    SCOPED_TRACE(std::to_string(tamanho) + " customers");
    if (tamanho > feitos) {
      Exec("alter trigger TRG_CLI_ORDEM inactive");
      Exec("alter trigger TRG_PES_CLIENTE_ORDEM inactive");
      Exec("execute block as declare i int = " + std::to_string(feitos) + "; begin while (i < " + std::to_string(tamanho) +
           ") do begin insert into pessoa (pes_idpk, pes_empresa_idpk, pes_nome_razaosocial) values (:i, 1, 'Cliente ' || "
           "lpad(mod(:i * 7919, 100003), 6, '0')); insert into cliente (cli_idpk, cli_empresa_idpk, cli_pessoa_idpk, "
           "sincronizacao) values (:i, 1, :i, iif(mod(:i, 997) = 0, 1, 0)); insert into endereco (end_idpk, end_empresa_idpk, "
           "end_pessoa_idpk, end_logradouro, end_cidade_idpk, end_principal) values (:i, 1, :i, 'Rua', 1 + mod(:i, 3), 1); "
           "i = i + 1; end end");
      db::UpdateTriggers(*escrita);
    }
    feitos = tamanho;
    const size_t esperados = std::min(tamanho, 30);
    // As received (the index statistics of when the indexes were made), then as a maintained
    // database has them.
    for (int vez = 0; vez < 2; ++vez) {
      if (vez == 1) RecalcularEstatisticas({"cliente", "cliente_ordem", "pessoa", "endereco"});
      SCOPED_TRACE(vez ? "statistics computed" : "statistics of the empty tables");
      const std::vector<std::pair<const char*, Pagina>> casos = {
          {"default", {5}}, {"by name", {0}}, {"own customers", {5, 0, 30, true}}, {"one status", {5, 0, 30, false, 0}}};
      for (const auto& [nome, k] : casos) {
        SCOPED_TRACE(nome);
        double lidos = 0;
        medir(k, esperados, lidos);
        if (vez == 0 || k.ordem != 5 || k.parcial || k.situacao >= 0) continue;
        if (tamanho == 1000) lidosEmMil = lidos;
        if (tamanho > 1000) EXPECT_LE(lidos, 1.5 * lidosEmMil);
        EXPECT_EQ(IdsPagina(k), IdsListaInteira(k));
        QElapsedTimer relogio;
        relogio.start();
        for (int i = 0; i < 10; ++i) IdsPagina(k);
        std::cout << "[ " << tamanho << " customers: " << lidos << " rows read, " << relogio.nsecsElapsed() / 1e7
                  << " ms the first page ]" << std::endl;
      }
    }
  }
}

// The screen's opening (its filter panel made, the saved filter read, the first page listed) reads
// about the rows it shows at 1,000 and at 20,000 customers: the panel's city box is filled when the
// panel first opens, not at each opening. A saved city stays in force meanwhile (its chip and the
// list narrowed by it), and the opened panel shows it among the company's cities.
TEST_F(ClientesTest, TheScreensOpeningLeavesTheCitiesToThePanel) {
  CriarIndices({"cliente", "cliente_ordem", "pessoa", "endereco", "cidade", "cliente_usuario"});
  Desconectar();
  Conectar();
  QFile::remove(QString::fromStdString(kv::core::DataFolder()) + "/TFrmFiltroCliente.json");
  TAmbienteClientes amb;
  amb.Contexto = ctx.get();
  const auto abrir = [&](TFrmCliente& tela) {
    tela.FrameEnter();
    EXPECT_EQ(ClientesLidos(tela).size(), 30u);
    tela.FrameExit();
  };
  int feitos = 10;
  double lidosEmMil = 0;
  for (int tamanho : {1000, 20000}) {
    SCOPED_TRACE(std::to_string(tamanho) + " customers");
    Exec("execute block as declare i int = " + std::to_string(feitos) + "; begin while (i < " + std::to_string(tamanho) +
         ") do begin insert into pessoa (pes_idpk, pes_empresa_idpk, pes_nome_razaosocial) values (:i, 1, 'Cliente ' || "
         "lpad(:i, 6, '0')); insert into cliente (cli_idpk, cli_empresa_idpk, cli_pessoa_idpk, sincronizacao) values "
         "(:i, 1, :i, 0); insert into endereco (end_idpk, end_empresa_idpk, end_pessoa_idpk, end_logradouro, "
         "end_cidade_idpk, end_principal) values (:i + 1000000, 1, :i, 'Rua', 1 + mod(:i, 3), 1); i = i + 1; end end");
    feitos = tamanho;
    RecalcularEstatisticas({"cliente", "cliente_ordem", "pessoa", "endereco"});
    TFrmCliente tela(amb);
    tela.resize(1200, 700);
    const double lidos = LidosPor(*ctx->Leitura, [&] { abrir(tela); });
    // Five rows a customer shown (as the page alone) and the few the engine reads for any statement.
    EXPECT_LE(lidos, 5.0 * 30 + 20);
    if (tamanho == 1000) lidosEmMil = lidos;
    else EXPECT_LE(lidos, 1.5 * lidosEmMil);
    std::cout << "[ " << tamanho << " customers: the screen's opening read " << lidos << " rows ]" << std::endl;
  }
  TFrmCliente tela(amb);
  tela.resize(1200, 700);
  tela.FrameEnter();
  EXPECT_FALSE(tela.Filtro()->CidadesCarregadas());
  EXPECT_EQ(tela.Filtro()->cbbCidade->count(), 1);
  tela.BotaoFiltro()->click();
  ASSERT_TRUE(tela.Filtro()->CidadesCarregadas());
  QStringList cidades;
  for (int i = 0; i < tela.Filtro()->cbbCidade->count(); ++i) cidades << tela.Filtro()->cbbCidade->itemText(i);
  EXPECT_EQ(cidades, (QStringList{"Sem Cidade", "Campinas - SP", "Sao Paulo - MG", QStringLiteral("São Paulo - SP")}));
  tela.Filtro()->cbbCidade->setCurrentIndex(1);
  tela.Filtro()->btnSalvarFiltroTap();
  tela.FrameExit();
  // Opened again (the panel made anew): the saved city filters the list before the box is read.
  tela.FrameEnter();
  EXPECT_FALSE(tela.Filtro()->CidadesCarregadas());
  EXPECT_EQ(tela.Chips().value(0), "Cidade: Campinas - SP");
  ASSERT_FALSE(ClientesLidos(tela).empty());
  for (const auto* c : ClientesLidos(tela)) EXPECT_EQ(c->Dados.Cidade, "Campinas");
  tela.BotaoFiltro()->click();
  EXPECT_EQ(tela.Filtro()->cbbCidade->count(), 4);
  EXPECT_EQ(tela.Filtro()->cbbCidade->currentText(), "Campinas - SP");
  tela.Filtro()->btnCancelarTap();
  EXPECT_EQ(tela.Filtro()->Filtro().CidadeNome, "Campinas");
  tela.FrameExit();
  QFile::remove(QString::fromStdString(kv::core::DataFolder()) + "/TFrmFiltroCliente.json");
}

}  // namespace
}  // namespace kv::sale::test
