// The management statistics on a real local database: no sales, "Pendente" sales counted with no
// payment line (the remainder card), 100,00 / 3 = R$ 33,33, cancelled sales with and without lines,
// exact sums of many small lines, the partial right, and the screen's texts and cards; the sales
// reports tab: both reports built for the filter, shown one at a time, the print selection and the
// print loop against a capturing printer list (success only when every document was sent).
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>

#include "backoffice/gerencial.h"
#include "backoffice/screens/frm_gerencial.h"
#include "core/avisos.h"
#include "core/classe_parametros.h"
#include "printing/krv_pos_printer.h"
#include "printing/screens/selecao_documentos.h"
#include "sale_fixture.h"
#include "support/esperas_gui.h"
#include "support/test_env.h"
#include "../printing/impressoras_falsas.h"

namespace kv::sale::test {
namespace {

using kv::test::Aguardar;
using kv::test::DefinirParametros;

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

std::vector<std::string>& Toasts() {
  static std::vector<std::string> t;
  return t;
}
bool Disse(const std::string& trecho) {
  for (const auto& t : Toasts())
    if (t.find(trecho) != std::string::npos) return true;
  return false;
}

class RelatoriosGerencialTest : public GerencialTest {
 protected:
  void SetUp() override {
    GerencialTest::SetUp();
    Toasts().clear();
    kv::core::DefinirExibidorToast([](const std::string& t, const std::string&, const std::string&, int) { Toasts().push_back(t); });
    falsas = std::make_shared<printing::test::ImpressorasFalsas>();
    falsas->impressoras = {"Escritorio"};
    printing::ImpressaoPDF().DefinirImpressorasSistema(falsas);
    auto printer = std::make_shared<printing::TKrvPosPrinter>();
    printer->PausaComandosMs = 0;
    printing::ImpressaoPDF().DefinirPosPrinter(printer);
    DefinirParametros({{"tipo_impressao", "1"}, {"impressora_desktop_padrao", "Escritorio"}});
    pasta = kv::test::NewTempDir("gerencial") + "/";
    Venda(1, "Finalizada", 100.00, "7");
    Venda(2, "Cancelada", 15.00, "8");
    Venda(3, "Finalizada", 50.00, "8", "2026-03-19");  // outside the day
    Pagamento(10, "1", 1, 100.00, "Dinheiro");
    Pagamento(11, "2", 1, 15.00, "Dinheiro");
    amb.Contexto = ctx.get();
    amb.SomenteDoVendedor = [this] { return parcial; };
    amb.ContextoImpressao = [this] {
      printing::TContextoImpressao c;
      c.PastaSistema = pasta;
      return c;
    };
  }
  void TearDown() override {
    QThreadPool::globalInstance()->waitForDone();
    kv::core::DefinirExibidorToast(nullptr);
    GerencialTest::TearDown();
  }
  std::unique_ptr<TFrmGerencial> Abrir() {
    auto t = std::make_unique<TFrmGerencial>(amb);
    t->resize(1366, 700);
    t->EsperaMontagemMs = t->EsperaConfirmarMs = 0;
    t->OpcoesImpressao.pausaMs = 0;
    t->show();
    t->FrameEnter();
    return t;
  }
  static bool Montados(TFrmGerencial& t) { return t.Documentos().size() == 2 && t.rcShare->isEnabled(); }
  std::vector<std::string> Titulos() {
    std::lock_guard<std::mutex> g(falsas->mu);
    std::vector<std::string> r;
    for (const auto& j : falsas->trabalhos) r.push_back(j.titulo);
    return r;
  }

  TAmbienteGerencial amb;
  bool parcial = false;
  std::string pasta;
  std::shared_ptr<printing::test::ImpressorasFalsas> falsas;
};

TEST_F(RelatoriosGerencialTest, BothReportsOfTheFilterShownOneAtATime) {
  auto t = Abrir();
  EXPECT_EQ(t->AbaAtiva(), 0);
  EXPECT_FALSE(t->rcShare->isEnabled());
  t->rcBtnRelVendas->click();
  EXPECT_EQ(t->AbaAtiva(), 1);
  ASSERT_TRUE(Aguardar([&] { return Montados(*t); }));
  EXPECT_TRUE(t->txtCarregando->isHidden());
  EXPECT_EQ(t->Documentos()[0]->Text, "Gerencial resumido");
  EXPECT_EQ(t->Documentos()[1]->Text, "Gerencial completo");
  EXPECT_EQ(t->DocIndex(), 0);
  EXPECT_EQ(t->txtDocumentoNome->text(), "Gerencial resumido");
  EXPECT_TRUE(t->lyDocList->isHidden());  // two documents: no arrows
  // The day's figures of the statistics: R$ 100,00 sold, R$ 15,00 cancelled; the 19th left out.
  const std::string& resumo = t->Documentos()[0]->TextoImpressaoESCPOS;
  EXPECT_NE(resumo.find("100,00"), std::string::npos);
  EXPECT_NE(resumo.find("15,00"), std::string::npos);
  EXPECT_EQ(resumo.find("50,00"), std::string::npos);
  t->btnCompleto->click();
  EXPECT_EQ(t->DocIndex(), 1);
  EXPECT_EQ(t->txtDocumentoNome->text(), "Gerencial completo");
  t->btnCompleto->click();  // already shown: nothing
  EXPECT_EQ(t->DocIndex(), 1);
  t->btnResumido->click();
  EXPECT_EQ(t->DocIndex(), 0);

  // Applying the filter returns to the statistics and discards the reports; the tab builds them anew.
  t->BotaoFiltro()->click();
  t->Filtro()->DeData->setDate(QDate(2026, 3, 19));
  t->Filtro()->btnAplicarTap();
  EXPECT_EQ(t->AbaAtiva(), 0);
  EXPECT_TRUE(t->Documentos().empty());
  EXPECT_FALSE(t->rcShare->isEnabled());
  t->rcBtnRelVendas->click();
  ASSERT_TRUE(Aguardar([&] { return Montados(*t); }));
  EXPECT_NE(t->Documentos()[0]->TextoImpressaoESCPOS.find("150,00"), std::string::npos);

  // A partial right: own sales and those without a seller (user 7: sale 1 only).
  t->FrameExit();
  EXPECT_TRUE(t->Documentos().empty());
  parcial = true;
  t->FrameEnter();
  t->BotaoFiltro()->click();
  t->Filtro()->DeData->setDate(QDate(2026, 3, 19));
  t->Filtro()->btnAplicarTap();
  t->rcBtnRelVendas->click();
  ASSERT_TRUE(Aguardar([&] { return Montados(*t); }));
  const std::string& proprio = t->Documentos()[1]->TextoImpressaoESCPOS;
  EXPECT_NE(proprio.find("100,00"), std::string::npos);
  EXPECT_EQ(proprio.find("15,00"), std::string::npos);
  EXPECT_EQ(proprio.find("50,00"), std::string::npos);
}

TEST_F(RelatoriosGerencialTest, PrintSelectionAndTheLoopsOutcome) {
  auto t = Abrir();
  t->rcBtnRelVendas->click();
  ASSERT_TRUE(Aguardar([&] { return Montados(*t); }));
  t->btnImprimir->click();
  ASSERT_TRUE(t->lySelecao->isVisible());
  EXPECT_EQ(t->lySelecao->geometry(), t->rect());
  // Nothing ticked: the notice, the selection stays.
  t->AlternarSelecao(0);
  t->AlternarSelecao(1);
  t->btnConfirmarImpressaoClick();
  EXPECT_TRUE(notificador.Disse(QStringLiteral("Desculpe, nenhum documento foi selecionado.")));
  EXPECT_TRUE(t->lySelecao->isVisible());
  t->AlternarSelecao(1);
  t->btnConfirmarImpressaoClick();
  EXPECT_FALSE(t->lySelecao->isVisible());
  ASSERT_TRUE(Aguardar([&] { return Disse("Impressão efetuada"); }));
  ASSERT_TRUE(Aguardar([&] { return t->rcShare->isEnabled(); }));
  EXPECT_EQ(Titulos(), std::vector<std::string>{"Gerencial completo.pdf"});

  // Both ticked again on the next opening; the Back key closes the selection.
  QTest::qWait(120);
  t->btnImprimir->click();
  ASSERT_TRUE(t->lySelecao->isVisible());
  int tecla = Qt::Key_Escape;
  t->FrameKeyUp(tecla, 0);
  EXPECT_FALSE(t->lySelecao->isVisible());

  // A printer that is gone: the failure shown and logged, never "Impressão efetuada".
  Toasts().clear();
  DefinirParametros({{"tipo_impressao", "1"}, {"impressora_desktop_padrao", "Sumiu"}});
  QTest::qWait(120);
  t->btnImprimir->click();
  t->btnConfirmarImpressaoClick();
  ASSERT_TRUE(Aguardar([&] { return t->rcShare->isEnabled() && !Toasts().empty(); }));
  EXPECT_FALSE(Disse("Impressão efetuada"));
  EXPECT_TRUE(Disse("Não foi possível"));
  EXPECT_EQ(Titulos().size(), 1u);
}

}  // namespace
}  // namespace kv::sale::test
