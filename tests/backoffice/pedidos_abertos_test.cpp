// The open orders on a real local database: the page query with its search and filter (all values
// bound), the saved filter rebuilt from its control values, an order's items, an item cancelled and
// brought back with the order's totals, and a sale in progress found again after a restart.
#include <algorithm>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "backoffice/pedidos_abertos.h"
#include "fiscal/nfce/listagem_nfce.h"
#include "sale/seletor_produtos.h"
#include "core/db/query.h"
#include "sale/divisao_pedido.h"
#include "sale/item_venda_card.h"
#include "sale_fixture.h"

namespace kv::sale::test {
namespace {

using namespace kv::backoffice;

class PedidosAbertosTest : public SaleDbTest {
 protected:
  void SetUp() override {
    SaleDbTest::SetUp();
    hoje = QDate(2026, 3, 20);
  }
  // An order row: id, number, day, status, upload state, seller, customer.
  void Pedido(int id, const std::string& numero, const QDate& dia, const char* status = "Pendente", int sinc = 0,
              const char* vendedor = "null", const std::string& cliente = "", const std::string& erro = "") {
    Exec("insert into venda (ven_idpk, ven_numero, ven_empresa_idpk, ven_tipo, ven_status, ven_data, ven_hora, sincronizacao, "
         "ven_vendedor_idpk, ven_cliente_nome, erro_sincronizacao, ven_valor_total) values (" +
         std::to_string(id) + ", '" + numero + "', 1, 'pedido', '" + status + "', '" + dia.toString(Qt::ISODate).toStdString() +
         "', '10:00:00', " + std::to_string(sinc) + ", " + vendedor + ", '" + cliente + "', " +
         (erro.empty() ? "null" : "'" + erro + "'") + ", 10)");
  }
  QStringList Numeros(const TConsultaPedidos& c) {
    QStringList r;
    for (const auto& d : BuscarPedido(*ctx, c)) r << d.Numero;
    return r;
  }
  TConsultaPedidos Consulta(const QString& busca = {}) {
    TConsultaPedidos c;
    c.EmpresaIdpk = "1";
    c.UsuarioIdpk = "7";
    c.Filtro = FiltroPedidoPadrao(hoje);
    c.Busca = busca;
    return c;
  }
  QDate hoje;
};

TEST_F(PedidosAbertosTest, SearchByNumberFirstThenByNamesWithEveryValueBound) {
  Pedido(1, "42", hoje, "Pendente", 0, "null", "José da Silva");
  Pedido(2, "7", hoje, "Pendente", 0, "null", "Maria 0042");
  Pedido(3, "8", hoje, "Pendente", 0, "null", "Ana O''Brien");
  Exec("update venda set ven_cliente_responsavel = 'Joao Responsavel' where ven_idpk = 3");
  Pedido(-3, "-3", hoje, "Pendente", 1, "null", "Local");  // not yet numbered by the server
  struct {
    const char* busca;
    QStringList esperado;
  } casos[] = {
      {"0042", {"42"}},              // the number without its zeros
      {" 0042 ", {"42"}},            // the number read from the trimmed text
      {"silva ", {}},                // the names searched with the text as typed, its blank too
      {"da silva", {"42"}},
      {"0007", {"7"}},
      {"0099", {}},                  // no order 99: the names are searched with the text as typed
      {"042", {"42"}},
      {"3", {}},                     // the local order goes by -3 only
      {"-3", {"-3"}},
      {"jose", {"42"}},              // no regard to accents or case
      {"JOÃO", {"8"}},               // the responsible person too
      {"o'brien", {"8"}},
      {"x' or '1'='1", {}},          // text stays text
      {"%", {"-3", "42", "7", "8"}},  // a typed wildcard is one: every order
      {"", {"-3", "42", "7", "8"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.busca);
    QStringList r = Numeros(Consulta(QString::fromUtf8(c.busca)));
    r.sort();
    QStringList e = c.esperado;
    e.sort();
    EXPECT_EQ(r, e);
  }
  Pedido(4, "0", hoje, "Pendente", 0, "null", "Zero 0");
  // Zero is not a number search: the names holding it are found.
  QStringList zero = Numeros(Consulta("0"));
  zero.sort();
  EXPECT_EQ(zero, (QStringList{"0", "7"}));
}

// 1,500 characters pasted in a search: the orders, the NFC-e list and the counter's product picker cut
// the text to what a name can hold and answer from the engine without an error; the cut text still
// finds the order whose name it spells.
TEST_F(PedidosAbertosTest, AnOverlongSearchIsCutToWhatCanMatch) {
  const std::string nome = "Cliente " + std::string(92, 'a');  // the name column's 100 characters
  Pedido(1, "1", hoje, "Pendente", 0, "null", nome);
  Produto(1, 5.0);
  for (const QString& longa : {QString::fromStdString(nome) + QString(1400, 'z'), QString(1500, '7'), QString(1500, '%')}) {
    SCOPED_TRACE(longa.left(12).toStdString());
    EXPECT_NO_THROW(Numeros(Consulta(longa)));
    kv::nfce::TListagemNfce nfce(*ctx, {"1", "7", false});
    kv::nfce::TFiltroNfce f;
    f.De = hoje.addMonths(-1);
    f.Ate = hoje;
    EXPECT_NO_THROW(EXPECT_TRUE(nfce.BuscarPaginaNfce(f, 0, 30, longa).empty()));
    TConfigSeletorProduto seletor;
    seletor.EmpresaIdpk = "1";
    for (bool palavras : {false, true}) {
      seletor.PalavrasChave = palavras;
      // The picker's own % and _ are wildcards: a run of % lists every product, without an error.
      if (longa.startsWith(QLatin1Char('%')))
        EXPECT_NO_THROW(BuscarProdutosSeletor(*ctx->Leitura, seletor, longa, 0, 30));
      else
        EXPECT_NO_THROW(EXPECT_TRUE(BuscarProdutosSeletor(*ctx->Leitura, seletor, longa, 0, 30).empty()));
    }
  }
  EXPECT_EQ(Numeros(Consulta(QString::fromStdString(nome) + QString(1400, 'z'))), QStringList{"1"});
}

TEST_F(PedidosAbertosTest, FilterConditionsOrderAndPages) {
  Pedido(1, "1", hoje, "Pendente", 0, "7");
  Pedido(2, "2", hoje.addDays(-1), "Cancelada", 1, "8");
  Pedido(3, "3", hoje.addDays(-2), "Pendente", 0, "null", "", "falhou");
  Pedido(4, "4", hoje.addMonths(-2), "Pendente", 0, "7");  // outside the last month
  Exec("update venda set ven_tipo = 'venda' where ven_idpk = 1");
  Pedido(5, "5", hoje, "Pendente", 0, "7");
  struct {
    int status, sinc;
    const char* vendedor;
    QStringList esperado;
  } casos[] = {
      {0, 0, "", {"2", "5", "3"}},  // pending upload first, then newest
      {1, 0, "", {"5", "3"}},
      {2, 0, "", {"2"}},
      {0, 1, "", {"5", "3"}},
      {0, 2, "", {"2"}},
      {0, 3, "", {"3"}},
      {0, 0, "7", {"5"}},
      {0, 0, "1 or 1=1", {}},       // a seller id that is not a number finds nobody
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::to_string(c.status) + "/" + std::to_string(c.sinc) + "/" + c.vendedor);
    auto q = Consulta();
    q.Filtro.Status = c.status;
    q.Filtro.Sincronizacao = c.sinc;
    q.Filtro.VendedorIdpk = QString::fromUtf8(c.vendedor);
    EXPECT_EQ(Numeros(q), c.esperado);
  }
  // A user with partial rights sees his own orders and those without a seller.
  auto q = Consulta();
  q.SomenteDoVendedor = true;
  EXPECT_EQ(Numeros(q), (QStringList{"5", "3"}));
  // Pages: 2 at a time, the second page continues where the first stopped, the last is empty.
  q = Consulta();
  q.Quantidade = 2;
  EXPECT_EQ(Numeros(q), (QStringList{"2", "5"}));
  q.Primeiro = 2;
  EXPECT_EQ(Numeros(q), QStringList{"3"});
  q.Primeiro = 3;
  EXPECT_TRUE(Numeros(q).isEmpty());
}

// A year of finished sales stays on the device beside the open orders: the first page walks the
// orders' own index in the list's order and reads about the rows it shows, however many sales there
// are, whatever the filter and whatever the index statistics.
TEST_F(PedidosAbertosTest, TheFirstPageReadsAboutTheOrdersItShowsWhateverTheFinishedSales) {
  CriarIndices({"venda"});
  for (int i = 1; i <= 30; ++i)
    Pedido(i, std::to_string(i), hoje.addDays(-(i % 20)), i % 3 ? "Pendente" : "Cancelada", i % 4 == 0, i % 2 ? "7" : "null",
           "Cliente " + std::to_string(i));
  const auto lidosNaPrimeiraPagina = [&](const TConsultaPedidos& c, size_t& mostrados) {
    return LidosPor(*ctx->Leitura, [&] { mostrados = BuscarPedido(*ctx, c).size(); });
  };
  size_t semVendas = 0;
  const double lidosSemVendas = lidosNaPrimeiraPagina(Consulta(), semVendas);
  EXPECT_EQ(semVendas, 20u);
  EXPECT_LE(lidosSemVendas, 3 * 20.0);

  Exec("execute block as declare i int = 1000; begin while (i < 5000) do begin "
       "insert into venda (ven_idpk, ven_numero, ven_empresa_idpk, ven_tipo, ven_status, ven_data, ven_hora, sincronizacao) "
       "values (:i, :i, 1, 'venda', 'Finalizada', dateadd(-mod(:i, 30) day to date '2026-03-20'), '11:00:00', mod(:i, 2)); "
       "i = i + 1; end end");
  for (int vez = 0; vez < 2; ++vez) {
    if (vez == 1) {
      RecalcularEstatisticas({"venda"});
    }
    struct {
      const char* nome;
      int status, sinc;
      const char* vendedor;
      bool somenteDoVendedor;
      const char* busca;
    } casos[] = {
        {"no filter", 0, 0, "", false, ""},
        {"pending", 1, 0, "", false, ""},
        {"not uploaded", 0, 2, "", false, ""},
        {"one seller", 0, 0, "7", false, ""},
        {"own orders", 0, 0, "", true, ""},
        {"a number", 0, 0, "", false, "12"},
        {"a name", 0, 0, "", false, "cliente"},
    };
    for (const auto& c : casos) {
      SCOPED_TRACE(std::string(c.nome) + (vez ? " (statistics computed)" : ""));
      auto q = Consulta(QString::fromUtf8(c.busca));
      q.Filtro.Status = c.status;
      q.Filtro.Sincronizacao = c.sinc;
      q.Filtro.VendedorIdpk = QString::fromUtf8(c.vendedor);
      q.SomenteDoVendedor = c.somenteDoVendedor;
      std::vector<std::string> planos;
      q.Planos = &planos;
      BuscarPedido(*ctx, q);
      ASSERT_FALSE(planos.empty());
      for (const auto& plano : planos) {
        EXPECT_NE(plano.find("IDX_VEN_EMP_TIPO_ORDEM"), std::string::npos) << plano;
        EXPECT_EQ(plano.find("NATURAL"), std::string::npos) << plano;
      }
    }
    size_t mostrados = 0;
    const double lidos = lidosNaPrimeiraPagina(Consulta(), mostrados);
    EXPECT_EQ(mostrados, 20u);
    EXPECT_LE(lidos, 3 * 20.0);
  }
  // The list is the same as before the sales: pending upload first, then newest.
  const auto pedidos = BuscarPedido(*ctx, Consulta());
  ASSERT_EQ(pedidos.size(), 20u);
  EXPECT_TRUE(pedidos.front().Pendente);
  for (size_t i = 1; i < pedidos.size(); ++i)
    if (pedidos[i].Pendente == pedidos[i - 1].Pendente) EXPECT_LE(pedidos[i].Data, pedidos[i - 1].Data);
    else EXPECT_TRUE(pedidos[i - 1].Pendente);
}

// The file records the conditions as text ("where", "order_by") beside the values; loading builds
// the conditions again from the values.
TEST_F(PedidosAbertosTest, TheSavedFilterRecordsItsConditionsAndTheyAreRebuiltFromItsValues) {
  QTemporaryDir pasta;
  const QString arquivo = pasta.filePath("TFrmFiltroPedido.json");
  TFiltroPedidoValores f = FiltroPedidoPadrao(hoje);
  f.Status = 1;
  f.Sincronizacao = 3;
  f.VendedorIdpk = "8";
  f.VendedorNome = "Vendedor Jõao";
  f.De = QDate(2020, 1, 1);
  ASSERT_TRUE(SalvarFiltroPedido(arquivo, f));
  QFile in(arquivo);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  const QByteArray texto = in.readAll();
  in.close();
  EXPECT_EQ(texto, QByteArray(R"x({"cbbStatus":1,"cbbSincronizacao":3,"cbbVendedor":{"usu_idpk":8,"usu_nome":"Vendedor J\u00f5ao"},)x"
                              R"x("where":"(ven_status = 'Pendente') and (ven.erro_sincronizacao <> '') and (ven_vendedor_idpk = 8)",)x"
                              R"x("order_by":""})x"));
  // Loaded the next day: the controls as saved, the dates of the last month again.
  const TFiltroPedidoValores c = CarregarFiltroPedido(arquivo, hoje.addDays(1));
  EXPECT_EQ(c.Status, 1);
  EXPECT_EQ(c.Sincronizacao, 3);
  EXPECT_EQ(c.VendedorIdpk, "8");
  EXPECT_EQ(c.De, hoje.addDays(1).addMonths(-1));
  EXPECT_EQ(c.Ate, hoje.addDays(1));
  EXPECT_EQ(CondicaoFiltroPedido(c).sql,
            "(ven_status = 'Pendente') and (ven.erro_sincronizacao <> '') and (ven_vendedor_idpk = :filtro_vendedor)");

  // A file with a statement in it: the statement is never used, the controls are.
  QFile out(arquivo);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
  out.write(R"({"where":"1=1) or (1=1","order_by":"ven_idpk; delete from venda","cbbStatus":9,"cbbSincronizacao":"2",
              "cbbVendedor":{"usu_idpk":"1) or (1=1","usu_nome":"x"}})");
  out.close();
  Pedido(1, "1", hoje, "Pendente", 0, "7");
  const TFiltroPedidoValores m = CarregarFiltroPedido(arquivo, hoje);
  EXPECT_EQ(m.Status, 0);
  EXPECT_EQ(m.Sincronizacao, 0);
  auto q = Consulta();
  q.Filtro = m;
  EXPECT_TRUE(Numeros(q).isEmpty());
  EXPECT_EQ(Count("venda"), 1);
  // A file that does not parse gives the defaults.
  ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
  out.write("{nao e json");
  out.close();
  EXPECT_EQ(CarregarFiltroPedido(arquivo, hoje).Status, 0);
}

TEST_F(PedidosAbertosTest, ItemsKitsAddOnsAndAnItemCancelledAndBroughtBack) {
  Produto(1, 10.00);
  Produto(50, 10.00, "pro_tipo = 'K'");
  Produto(51, 4.00);
  Produto(52, 1.00);
  Composicao(50, 51, 1, 2, 80);
  Composicao(50, 52, 2, 1, 20);
  TVenda venda(*ctx);
  venda.IniciarNovaVenda();
  const QString pedido = venda.VendaIdpk;
  const QString a = venda.InsereProdutoVenda(2, 0, "1", "");
  const QString kit = venda.InsereProdutoVenda(1, 0, "50", "");
  Exec("insert into produto_adicional (pra_idpk, pra_empresa_idpk, pra_data_insercao, pra_nome) values ('G1', 1, "
       "current_timestamp, 'Molhos')");
  int n = 0;
  for (const char* nome : {"Alho", "Ervas"}) {
    ++n;
    Exec(std::string("insert into produto_adicional_item (pai_idpk, pai_empresa_idpk, pai_data_insercao, pai_produto_idpk, "
                     "pai_nome) values ('I") + std::to_string(n) + "', 1, current_timestamp, 1, '" + nome + "')");
    Exec("insert into item_adicional (ita_idpk, ita_empresa_idpk, ita_data_insercao, ita_produto_adicional_idpk, "
         "ita_produto_adicional_item_idpk, ita_venda_idpk, ita_venda_itens_idpk, ita_quantidade) values ('A" +
         std::to_string(n) + "', 1, current_timestamp, 'G1', 'I" + std::to_string(n) + "', " + pedido.toStdString() + ", " +
         a.toStdString() + ", 1)");
  }
  Exec("update venda_itens set vei_detalhes = 'sem cebola' where vei_idpk = " + a.toStdString());
  // The kit has an add-on of the same group; another order's add-on on a line of the same id is not
  // this order's.
  Exec("insert into item_adicional (ita_idpk, ita_empresa_idpk, ita_data_insercao, ita_produto_adicional_idpk, "
       "ita_produto_adicional_item_idpk, ita_venda_idpk, ita_venda_itens_idpk, ita_quantidade) values ('A3', 1, "
       "current_timestamp, 'G1', 'I2', " + pedido.toStdString() + ", " + kit.toStdString() + ", 2)");
  Exec("insert into item_adicional (ita_idpk, ita_empresa_idpk, ita_data_insercao, ita_produto_adicional_idpk, "
       "ita_produto_adicional_item_idpk, ita_venda_idpk, ita_venda_itens_idpk, ita_quantidade) values ('A4', 1, "
       "current_timestamp, 'G1', 'I1', 999, " + a.toStdString() + ", 5)");
  const auto itens = BuscarProdutosPedido(*ctx, pedido, 0, 15);
  ASSERT_EQ(itens.size(), 2u);
  // A local order lists its items in the order they were added (-1, -2, ...).
  EXPECT_EQ(itens[1].VendaItemIdpk, kit);
  // The kit's parts in the order they were added.
  EXPECT_EQ(itens[1].Adicionais, "ITENS QUE COMPÕEM O KIT\r\n2x Produto 51\r\n1x Produto 52Molhos: 2x Ervas");
  EXPECT_EQ(itens[0].Adicionais, "Molhos: 1x Alho, 1x Ervas\r\nComentário: sem cebola");
  EXPECT_TRUE(itens[0].TemAdicional);
  // The split screen shows the same add-ons.
  const auto linhas = ListarLinhasDivisao(*ctx, pedido);
  ASSERT_EQ(linhas.size(), 2u);
  EXPECT_EQ(linhas[0].Informacoes, "Molhos: 1x Alho, 1x Ervas\r\nComentário: sem cebola");
  EXPECT_EQ(linhas[1].Informacoes, "Molhos: 2x Ervas");

  // The kit cancelled with its parts, the order's total stored with it; then brought back.
  EXPECT_DOUBLE_EQ(AlterarSituacaoItemPedido(*ctx, pedido, kit, false), 20.00);
  EXPECT_EQ(Num("select count(*) from venda_itens where situacao = 'C' and (vei_idpk = " + kit.toStdString() +
                " or vei_item_pai_idpk = " + kit.toStdString() + ")"),
            3);
  EXPECT_DOUBLE_EQ(Num("select ven_valor_total from venda where ven_idpk = " + pedido.toStdString()), 20.00);
  EXPECT_DOUBLE_EQ(AlterarSituacaoItemPedido(*ctx, pedido, kit, true), 30.00);
  // A failure in the total's write leaves the item as it was.
  const std::string antes = DumpAll();
  Falhar("update", "venda", "new.ven_idpk = " + pedido.toStdString());
  EXPECT_THROW(AlterarSituacaoItemPedido(*ctx, pedido, a, false), ETotalPedido);
  EXPECT_EQ(DumpAll(), antes);
  // An item of another order is not touched through this one.
  EXPECT_ANY_THROW(AlterarSituacaoItemPedido(*ctx, "-99", a, false));
}

// An order's lines come in the order they were added on the details and the counter, also after the order went up and took a server id while its lines kept the
// device's ids, and when lines from the server and from the device are mixed.
TEST_F(PedidosAbertosTest, LinesKeepTheOrderTheyWereAddedIn) {
  struct {
    int pedido;
    std::vector<int> linhas;  // as added
  } casos[] = {
      {-5, {-1, -2, -3}},             // made on the device
      {700, {-4, -5, -6}},            // went up; its lines kept the device's ids
      {701, {9001, 9002, 9003}},      // came from the server
      {702, {9004, 9005, -7, -9}},    // came from the server, lines added here
  };
  for (const auto& c : casos) {
    Pedido(c.pedido, std::to_string(c.pedido), hoje);
    QStringList esperado;
    // Inserted in a shuffled order: the listing must not depend on it.
    std::vector<int> insercao(c.linhas.rbegin(), c.linhas.rend());
    std::swap(insercao.front(), insercao.back());
    for (int l : insercao)
      Exec("insert into venda_itens (vei_idpk, vei_venda_idpk, vei_produto_idpk, vei_produto_nome, vei_quantidade, "
           "vei_valor_unitario, vei_valor_total, situacao) values (" + std::to_string(l) + ", " + std::to_string(c.pedido) +
           ", 1, 'P', 1, 1, 1, 'A')");
    for (int l : c.linhas) esperado << QString::number(l);
    const QString id = QString::number(c.pedido);
    SCOPED_TRACE(id.toStdString());
    QStringList detalhes, divisao, balcao;
    for (const auto& i : BuscarProdutosPedido(*ctx, id, 0, 15)) detalhes << i.VendaItemIdpk;
    for (const auto& l : ListarLinhasDivisao(*ctx, id)) divisao << l.Produto.VendaProdutoIdpk.trimmed();
    for (const auto& i : CarregarItensVenda(*ctx->Leitura, "1", id)) balcao << i.VendaItemIdpk.trimmed();
    EXPECT_EQ(balcao, esperado);
    // The order's details and the split screen order by the line id: falling for an order made here,
    // rising for one the server numbered (its device lines, negative, first).
    std::vector<int> ordenadas = c.linhas;
    std::sort(ordenadas.begin(), ordenadas.end());
    if (c.pedido < 0) std::reverse(ordenadas.begin(), ordenadas.end());
    QStringList esperadoDivisao;
    for (int l : ordenadas) esperadoDivisao << QString::number(l);
    EXPECT_EQ(divisao, esperadoDivisao);
    EXPECT_EQ(detalhes, esperadoDivisao);
  }
}

// An order's upload sends 0 for "no picking run" and the server's copy comes back with it: such an
// order is not being picked (it showed "PEDIDO EM SEPARAÇÃO" and could not be loaded any more).
TEST_F(PedidosAbertosTest, OnlyAPickingRunsIdMarksAnOrderAsBeingPicked) {
  const std::pair<const char*, bool> casos[] = {{"null", false}, {"0", false}, {"42", true}};
  int id = 500;
  for (const auto& [separacao, esperado] : casos) {
    Pedido(++id, std::to_string(id), hoje);
    Exec("update venda set ven_separacao_idpk = " + std::string(separacao) + " where ven_idpk = " + std::to_string(id));
  }
  const auto lista = BuscarPedido(*ctx, Consulta());
  ASSERT_EQ(lista.size(), 3u);
  for (const auto& d : lista) {
    const int i = d.PedidoIdpk.toInt() - 501;
    ASSERT_TRUE(i >= 0 && i < 3) << d.PedidoIdpk.toStdString();
    EXPECT_EQ(d.Separacao, casos[i].second) << casos[i].first;
  }
}

TEST_F(PedidosAbertosTest, ASaleInProgressIsFoundAgainAfterARestart) {
  Produto(1, 10.00);
  QString id;
  {
    TVenda venda(*ctx);
    venda.IniciarNovaVenda();
    venda.InsereProdutoVenda(3, 0, "1", "");
    id = venda.VendaIdpk;
  }
  // The program starts again: the sale object is new, the clean-up of empty sales runs.
  Desconectar();
  Conectar();
  TVenda::ExcluirVendasVazias(*ctx, {});
  auto c = Consulta();
  c.Filtro = FiltroPedidoPadrao(QDate::currentDate());
  c.Filtro.De = QDate(2000, 1, 1);
  c.Filtro.Ate = QDate(2100, 1, 1);
  const auto lista = BuscarPedido(*ctx, c);
  ASSERT_EQ(lista.size(), 1u);
  EXPECT_EQ(lista[0].PedidoIdpk, id);
  EXPECT_TRUE(lista[0].Pendente);
  TVenda outra(*ctx);
  outra.CarregaPedidoNaVenda(id);
  EXPECT_EQ(outra.VendaIdpk, id);
  EXPECT_TRUE(outra.ExisteItensVenda(id));
}

}  // namespace
}  // namespace kv::sale::test
