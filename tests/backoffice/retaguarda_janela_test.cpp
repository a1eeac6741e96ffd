// The back-office screens inside the real main window: the sales list with its chips and open
// filter, the sale view with its NFC-e and errors, the product and customer lists (filter open,
// customer details), both management tabs and the print selection, the image viewer and the price
// check found and not found; each at 1024x768 with the side menu open and folded, then at 1366x768
// and 1920x1080, into build/artifacts/screenshots/retaguarda-janela-*.png, failing on a widget
// outside the window.
#include <QTest>

#include "backoffice/screens/frm_cliente.h"
#include "backoffice/screens/frm_gerencial.h"
#include "backoffice/screens/frm_preco_consulta.h"
#include "backoffice/screens/frm_produto.h"
#include "backoffice/screens/frm_venda_visualizar.h"
#include "backoffice/screens/frm_vendas.h"
#include "backoffice/screens/frm_visualizador_imagem.h"
#include "core/resource_thread.h"
#include "printing/screens/frm_korvessa_impressao_baixar.h"
#include "printing/screens/selecao_documentos.h"
#include "backoffice/retaguarda_dados.h"
#include "sale/balcao_fixture.h"
#include "shell/screens/screen_registry.h"
#include "support/test_env.h"

namespace kv::sale::test {
namespace {

using namespace kv::backoffice;

const char* const kRotas[] = {"ROUTE/VENDAS", "ROUTE/VISUALIZARVENDA", "ROUTE/PRODUTO", "ROUTE/CLIENTE", "ROUTE/GERENCIAL",
                              "ROUTE/VISUALIZADORIMAGEM", "ROUTE/CONSULTAPRECO", "ROUTE/PDF"};

class RetaguardaJanelaTest : public BalcaoTest {
 public:
  void SetUp() override {
    // The back-office routes over this test's database (the window loads the registered ones).
    auto rota = [this](const char* nome, std::function<kv::shell::TFrmPai*(QWidget*)> criar) {
      kv::shell::RegisterScreen(nome, [this, criar](QWidget* host) { return aberta = criar(host); });
    };
    rota("ROUTE/VENDAS", [this](QWidget* host) {
      TAmbienteVendas a;
      a.Contexto = ctx.get();
      return new TFrmVendas(std::move(a), host);
    });
    rota("ROUTE/VISUALIZARVENDA", [this](QWidget* host) {
      TAmbienteVendaVisualizar a;
      a.Contexto = ctx.get();
      return new TFrmVendaVisualizar(std::move(a), host);
    });
    rota("ROUTE/PRODUTO", [this](QWidget* host) {
      TAmbienteProdutos a;
      a.Contexto = ctx.get();
      return new TFrmProduto(std::move(a), host);
    });
    rota("ROUTE/CLIENTE", [this](QWidget* host) {
      TAmbienteClientes a;
      a.Contexto = ctx.get();
      return new TFrmCliente(std::move(a), host);
    });
    rota("ROUTE/GERENCIAL", [this](QWidget* host) {
      TAmbienteGerencial a;
      a.Contexto = ctx.get();
      a.ContextoImpressao = [this] {
        printing::TContextoImpressao c;
        c.Leitura = leitura.get();
        c.PastaSistema = kv::test::NewTempDir("gerencial_janela") + "/";
        return c;
      };
      auto* g = new TFrmGerencial(std::move(a), host);
      g->EsperaMontagemMs = 0;
      return g;
    });
    rota("ROUTE/VISUALIZADORIMAGEM", [this](QWidget* host) {
      TAmbienteVisualizador a;
      a.Contexto = ctx.get();
      return new TFrmVisualizadorImagem(std::move(a), host);
    });
    rota("ROUTE/CONSULTAPRECO", [this](QWidget* host) {
      TAmbientePrecoConsulta a;
      a.Contexto = ctx.get();
      return new TFrmPrecoConsulta(std::move(a), host);
    });
    // The print centre stands in as an empty screen: the tests go there and come back.
    kv::shell::RegisterScreen("ROUTE/PDF", [](QWidget* host) { return new kv::shell::TFrmPai(host); });
    BalcaoTest::SetUp();
    InserirDadosRetaguarda([this](const std::string& sql) { Exec(sql); }, 101);
    Exec("insert into venda_itens (vei_idpk, vei_venda_idpk, vei_produto_idpk, vei_produto_nome, vei_quantidade, vei_valor_unitario, "
         "vei_valor_total, situacao, vei_detalhes) values (1001, 101, 120, 'Arroz 5kg', 2, 12.9, 25.8, 'A', 'pacote fechado')");
    Pagamento(1001, "101", 3, 25.80, "Cartão de crédito");
  }
  void TearDown() override {
    kv::core::TMyThread::Aguardar(5000);
    for (const char* r : kRotas) kv::shell::UnregisterScreen(r);
    BalcaoTest::TearDown();
  }

  template <typename T>
  T* Abrir(const char* rota, const kv::shell::Json& p = kv::shell::Json::object()) {
    janela->Route()->Open(rota, kv::shell::TRouteParams::New(p));
    EXPECT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == rota && aberta && aberta->isVisible(); })) << rota;
    Esperar(150);
    return qobject_cast<T*>(aberta);
  }
  void Fotos(const QString& nome) { BalcaoTest::Fotos(QStringLiteral("retaguarda-janela"), nome, false); }

  kv::shell::TFrmPai* aberta = nullptr;
};

TEST_F(RetaguardaJanelaTest, EveryScreenFitsTheMainWindowWithTheSideMenuOpenAndFolded) {
  auto* vendas = Abrir<TFrmVendas>("ROUTE/VENDAS");
  ASSERT_NE(vendas, nullptr);
  vendas->FiltrarPorStatus("finalizada");
  Esperar(150);
  ASSERT_FALSE(vendas->Chips().isEmpty());
  Fotos("vendas");
  vendas->BotaoFiltro()->click();
  Esperar(450);
  Fotos("vendas-filtro");

  auto* venda = Abrir<TFrmVendaVisualizar>("ROUTE/VISUALIZARVENDA", {{"VendaIdpk", "101"}});
  ASSERT_NE(venda, nullptr);
  ASSERT_TRUE(venda->NfceVisivel());
  ASSERT_TRUE(venda->ErroVisivel());
  Fotos("venda-visualizar");
  // "Ver rejeição" hides the side menu while its overlay shows; "OK" brings it back.
  auto* rejeicao = venda->findChild<QPushButton*>(QStringLiteral("btnMostrarErroRejeicao"));
  if (rejeicao && rejeicao->isVisible()) {
    janela->MenuVisivel(true);  // the photographs above leave the menu as their last shot had it
    ASSERT_TRUE(janela->MenuVisivelAgora());
    rejeicao->click();
    EXPECT_FALSE(janela->MenuVisivelAgora());
    auto* fundo = venda->findChild<QWidget*>(QStringLiteral("rcFundoErro"));
    ASSERT_TRUE(fundo && fundo->isVisible());
    QPushButton* ok = nullptr;
    for (auto* b : fundo->findChildren<QPushButton*>())
      if (b->text() == QLatin1String("OK")) ok = b;
    ASSERT_TRUE(ok);
    ok->click();
    EXPECT_TRUE(janela->MenuVisivelAgora());
    EXPECT_FALSE(fundo->isVisible());
  } else {
    ADD_FAILURE() << "the sale's NFC-e shows no rejection";
  }

  auto* produtos = Abrir<TFrmProduto>("ROUTE/PRODUTO");
  ASSERT_NE(produtos, nullptr);
  Fotos("produtos");
  produtos->BotaoFiltro()->click();
  Esperar(450);
  Fotos("produtos-filtro");

  auto* clientes = Abrir<TFrmCliente>("ROUTE/CLIENTE");
  ASSERT_NE(clientes, nullptr);
  ASSERT_TRUE(Aguardar([&] { return !clientes->Cards().empty(); }));
  clientes->BotaoFiltro()->click();
  Esperar(450);
  Fotos("clientes-filtro");
  clientes->Filtro()->btnCancelarTap();
  Esperar(450);
  clientes->ExibirDetalhesCliente(clientes->Cards()[0]);
  Esperar(300);
  Fotos("clientes-detalhes");

  auto* gerencial = Abrir<TFrmGerencial>("ROUTE/GERENCIAL");
  ASSERT_NE(gerencial, nullptr);
  Fotos("gerencial");
  gerencial->tcPrincipalChange(1);
  ASSERT_TRUE(Aguardar([&] { return gerencial->Documentos().size() == 2u; }));
  Esperar(150);
  Fotos("gerencial-relatorio");
  gerencial->btnImprimirTap();
  Esperar(450);
  Fotos("gerencial-selecao");

  ASSERT_NE(Abrir<TFrmVisualizadorImagem>("ROUTE/VISUALIZADORIMAGEM", {{"tipo", "produto"}, {"produto_idpk", "120"}}), nullptr);
  Fotos("visualizador");

  auto* preco = Abrir<TFrmPrecoConsulta>("ROUTE/CONSULTAPRECO", {{"acao", "consulta_preco"}});
  ASSERT_NE(preco, nullptr);
  preco->BuscarProduto("Arroz");
  Esperar(150);
  Fotos("preco-encontrado");
  preco->BuscarProduto("nada disso");
  Esperar(150);
  Fotos("preco-nao-encontrado");
}

// "Imprimir" leaves for the print centre and "Voltar" there comes back to the sale as it was shown:
// its items, payments and NFC-e are still there and a second "Imprimir" opens the print centre again.
TEST_F(RetaguardaJanelaTest, PrintingAndComingBackKeepsTheSaleShown) {
  auto* venda = Abrir<TFrmVendaVisualizar>("ROUTE/VISUALIZARVENDA", {{"VendaIdpk", "101"}});
  ASSERT_NE(venda, nullptr);
  ASSERT_EQ(venda->CardsProdutos().size(), 1u);
  const QString titulo = venda->TituloTexto();
  for (int vez = 0; vez < 2; ++vez) {
    SCOPED_TRACE(vez);
    venda->btnImprimirVendaClick();
    ASSERT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/PDF"; }));
    janela->Route()->Back();
    ASSERT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/VISUALIZARVENDA" && venda->isVisible(); }));
    Esperar(50);
    EXPECT_EQ(venda->TituloTexto(), titulo);
    ASSERT_EQ(venda->CardsProdutos().size(), 1u);
    EXPECT_TRUE(venda->CardsProdutos()[0]->TxtNomeProduto->text().contains(QStringLiteral("Arroz 5kg")));
    EXPECT_EQ(venda->CardsPagamento().size(), 1u);
    EXPECT_TRUE(venda->NfceVisivel());
    EXPECT_EQ(venda->FrameState, kv::shell::TFrEventsState::fsEnabledEvents);
  }
}

// "Etiquetas" on the product list does what the side menu's entry does: here, with the label program
// not installed, the offer over the window (closed by its "Voltar").
TEST_F(RetaguardaJanelaTest, ProductListLabelsButtonOffersTheLabelProgram) {
  kv::printing::RegisterPrintingScreens();
  auto* produtos = Abrir<TFrmProduto>("ROUTE/PRODUTO");
  ASSERT_NE(produtos, nullptr);
  EXPECT_TRUE(produtos->btnEtiquetas->isVisible());
  EXPECT_EQ(produtos->btnEtiquetas->text(), QStringLiteral("Etiquetas"));
  produtos->btnEtiquetas->click();
  auto* oferta = qobject_cast<kv::printing::TFrmKorvessaImpressaoBaixar*>(janela->BaixarKorvessaImpressao());
  ASSERT_NE(oferta, nullptr);
  EXPECT_TRUE(oferta->isVisible());
  oferta->BtnVoltarClick();
  EXPECT_EQ(janela->BaixarKorvessaImpressao(), nullptr);
}

}  // namespace
}  // namespace kv::sale::test
