// The management statistics on a real local database: no sales, "Pendente" sales counted with no
// payment line (the remainder card), 100,00 / 3 = R$ 33,33, cancelled sales with and without lines,
// exact sums of many small lines, the partial right, and the screen's texts and cards; the sales
// reports tab: both reports built for the filter, shown one at a time, the print selection and the
// print loop against a capturing printer list (success only when every document was sent).
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>
#include <cstring>
#include <new>
#include <tuple>
#include <vector>

#include "backoffice/gerencial.h"
#include "backoffice/screens/frm_gerencial.h"
#include "core/avisos.h"
#include "shell/screens/aguardando.h"
#include "shell/screens/filtro_pai.h"
#include "shell/screens/frm_background.h"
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

// Days before yesterday are summed once and read from their summary after that; a change to such a
// day's sales or payment lines marks it and it is summed again. Whatever the filter, the figures are
// those the sales themselves give (the read without the summaries: no write transaction).
TEST_F(GerencialTest, PastDaysSummedOnceAndAgainWhenTheyChange) {
  const QDate hoje = QDate::currentDate();
  const auto dia = [&](int antes) { return hoje.addDays(-antes).toString(Qt::ISODate).toStdString(); };
  Venda(1, "Finalizada", 40.00, "7", dia(10).c_str());
  Venda(2, "Cancelada", 15.00, "null", dia(10).c_str());
  Venda(3, "Pendente", 12.00, "8", dia(3).c_str());
  Venda(4, "Finalizada", 20.00, "8", dia(1).c_str());
  Venda(5, "Finalizada", 7.50, "7", dia(0).c_str());
  Pagamento(11, "1", 1, 40.00, "Dinheiro");
  Pagamento(12, "2", 1, 15.00, "Cartão");
  Pagamento(14, "4", 1, 20.00, "Cartão");
  Pagamento(15, "5", 1, 7.50, "Dinheiro");
  Exec("delete from venda_resumo_pendente");

  sale::ContextoVenda semResumos = *ctx;
  semResumos.TransacaoEscrita = nullptr;
  const auto confere = [&](const char* caso) {
    for (const auto& [de, ate, vendedor, parcial] : std::vector<std::tuple<int, int, const char*, bool>>{
             {30, 0, "", false}, {10, 10, "", false}, {12, 2, "", false}, {3, 1, "8", false}, {30, 0, "", true}, {1, 0, "7", false}}) {
      TConsultaGerencial c = Consulta();
      c.Filtro.De = hoje.addDays(-de);
      c.Filtro.Ate = hoje.addDays(-ate);
      c.Filtro.VendedorIdpk = vendedor;
      c.SomenteDoVendedor = parcial;
      const TEstatisticasGerencial r = CalcularEstatisticas(*ctx, c), v = CalcularEstatisticas(semResumos, c);
      const auto texto = [](const TEstatisticasGerencial& e) {
        QString t = QString("%1 %2 %3 %4 %5 |").arg(e.QtdeVendas).arg(e.VendidoCentavos).arg(e.QtdeCanceladas).arg(e.CanceladoCentavos).arg(e.TicketMedioCentavos);
        for (const auto& f : e.Formas) t += QString(" %1=%2").arg(f.Descricao).arg(f.Centavos);
        t += " |";
        for (const auto& f : e.FormasCanceladas) t += QString(" %1=%2").arg(f.Descricao).arg(f.Centavos);
        return t.toStdString();
      };
      EXPECT_EQ(texto(r), texto(v)) << caso << ": " << de << ".." << ate << " " << vendedor << " " << parcial;
    }
  };
  confere("first read");
  // The days up to the day before yesterday are summed (with their day marks); yesterday and today are not.
  EXPECT_EQ(Num("select count(*) from venda_resumo_dia where vrd_tipo = 0"), 31 - 2);
  EXPECT_EQ(Num("select count(*) from venda_resumo_dia where vrd_data >= '" + dia(1) + "'"), 0);
  TConsultaGerencial mes = Consulta();
  mes.Filtro.De = hoje.addDays(-30);
  mes.Filtro.Ate = hoje;
  EXPECT_EQ(CalcularEstatisticas(*ctx, mes).VendidoCentavos, 4000 + 1200 + 2000 + 750);

  // Today's and yesterday's writes mark nothing; older days are marked by sale and by payment line.
  Exec("update venda set ven_valor_total = 9.00 where ven_idpk = 5");
  Exec("update venda set ven_valor_total = 21.00 where ven_idpk = 4");
  Exec("update venda set sincronizacao = 1, ven_cliente_nome = 'Outro' where ven_idpk = 1");
  EXPECT_EQ(Count("venda_resumo_pendente"), 1);  // yesterday's change: marked, though never summed
  Exec("delete from venda_resumo_pendente");
  Exec("update venda set ven_status = 'Cancelada' where ven_idpk = 1");
  Pagamento(13, "3", 1, 12.00, "Pix");
  Exec("update venda_forma_pagamento set situacao = 'C' where vfp_idpk = 12");
  Exec("update venda set ven_data = '" + dia(20) + "' where ven_idpk = 2");  // moved: both days marked
  EXPECT_EQ(Num("select count(distinct vrp_data) from venda_resumo_pendente"), 3);
  confere("after the changes");
  EXPECT_EQ(Count("venda_resumo_pendente"), 0);
  const TEstatisticasGerencial e = CalcularEstatisticas(*ctx, mes);
  EXPECT_EQ(e.QtdeCanceladas, 2);
  EXPECT_EQ(e.CanceladoCentavos, 4000 + 1500);

  // A sale deleted with its lines, and a day of the old sales' type changed: summed again.
  Exec("delete from venda_forma_pagamento where vfp_venda_idpk = 1");
  Exec("delete from venda where ven_idpk = 1");
  Exec("update venda set ven_tipo = 'pedido' where ven_idpk = 3");
  confere("after deletes");
  EXPECT_EQ(CalcularEstatisticas(*ctx, mes).QtdeVendas, 2);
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
  ASSERT_TRUE(QTest::qWaitFor([&] { return !tela.Calculando(); }, 10000));
  EXPECT_EQ(tela.Valores(), (QStringList{"R$ 100,00", "R$ 0,00", "3", "0", "R$ 33,33", QStringLiteral("20/03/2026 até 20/03/2026")}));
  EXPECT_EQ(tela.CardsFormas(), QStringList{"Dinheiro|R$ 100,00"});
  EXPECT_FALSE(tela.Filtro()->cbbVendedor->isEnabled());
  EXPECT_EQ(tela.BotaoFiltro()->text(), "Filtrando");
  // Coming back starts from an empty card list; the cards come again once the figures are read.
  tela.FrameExit();
  tela.FrameEnter();
  EXPECT_TRUE(tela.CardsFormas().isEmpty());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !tela.Calculando(); }, 10000));
  EXPECT_EQ(tela.CardsFormas(), QStringList{"Dinheiro|R$ 100,00"});
}

// Closing the screen while its figures are being read: the wait overlay still closes when they come
// back, and nothing of the gone screen is read for it (its memory is blanked after it is destroyed,
// as a reuse of it would leave it).
TEST_F(GerencialTest, TheWaitClosesWhenTheScreenIsGoneBeforeTheFigures) {
  Venda(1, "Finalizada", 100.00);
  kv::shell::TFrmBackGround janela;
  janela.resize(1366, 768);
  janela.show();
  TAmbienteGerencial amb;
  amb.Contexto = ctx.get();
  void* memoria = ::operator new(sizeof(TFrmGerencial));
  auto* tela = new (memoria) TFrmGerencial(amb);
  tela->resize(1200, 700);
  tela->show();
  tela->FrameEnter();
  ASSERT_TRUE(janela.Aguardando()->FExibindoAguardando);
  tela->~TFrmGerencial();
  std::memset(memoria, 0, sizeof(TFrmGerencial));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !janela.Aguardando()->FExibindoAguardando; }, 10000));
  QThreadPool::globalInstance()->waitForDone();
  ::operator delete(memoria);
}

// A statistics card shows the one line that has a value, the finished one first, 10 taller than it;
// with neither value it is left as it was made.
TEST(CardEstatisticaFormaPgto, ShowsOnlyTheLineWithAValue) {
  struct Caso {
    const char* valor;
    const char* cancelado;
    bool linha, linhaCanc;
    int altura;
  };
  for (const Caso& c : {Caso{"R$ 10,00", "R$ 5,00", true, false, 35}, Caso{"R$ 10,00", "", true, false, 35},
                        Caso{"", "R$ 5,00", false, true, 35}, Caso{"", "", true, true, 60}}) {
    SCOPED_TRACE(std::string(c.valor) + "/" + c.cancelado);
    QWidget lista;
    TFrmCardEstatisticaFormaPgto card(&lista);
    EXPECT_EQ(card.TxtFormaPgtoCanc->text(), "Cancelada:");
    card.TxtFormaPgto->setText(QStringLiteral("Dinheiro"));
    card.TxtValorFormaPgto->setText(QString::fromUtf8(c.valor));
    card.TxtValorFormaPgtoCanc->setText(QString::fromUtf8(c.cancelado));
    card.AjustaCard();
    EXPECT_EQ(card.LyFormaPgto->isVisibleTo(&card), c.linha);
    EXPECT_EQ(card.LyFormaPgtoCanc->isVisibleTo(&card), c.linhaCanc);
    EXPECT_EQ(card.height(), c.altura);
    EXPECT_EQ(card.width(), 420);
  }
}

// The panel lives for a visit; "Limpar" after midnight puts the period on the new day and leaves no seller.
TEST_F(GerencialTest, ClearingTheFilterAfterMidnightShowsTheNewDay) {
  Venda(1, "Finalizada", 100.00);
  TAmbienteGerencial amb;
  amb.Contexto = ctx.get();
  TFrmGerencial tela(amb);
  tela.resize(1200, 700);
  tela.FrameEnter();
  relogio.Definir(QDateTime(QDate(2026, 3, 21), QTime(0, 20)));
  tela.BotaoFiltro()->click();
  tela.Filtro()->btnLimparFiltroTap();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !tela.Calculando(); }, 10000));
  EXPECT_EQ(tela.Filtro()->DeData->date(), QDate(2026, 3, 21));
  EXPECT_EQ(tela.Filtro()->Filtro().Ate, QDate(2026, 3, 21));
  EXPECT_EQ(tela.Valores().value(0), "R$ 0,00");
  // The seller combo shows no selection, and no seller filters.
  EXPECT_EQ(tela.Filtro()->cbbVendedor->currentIndex(), -1);
  EXPECT_TRUE(tela.Filtro()->Filtro().VendedorIdpk.isEmpty());
  // Opened again and cancelled, the combo goes back to no selection (not to "Todos"); the panel takes
  // the "tipo" of the parameters it is opened with.
  tela.Filtro()->Open(QByteArray(R"({"tipo":"gerencial"})"));
  EXPECT_EQ(tela.Filtro()->Tipo, "gerencial");
  tela.Filtro()->cbbVendedor->setCurrentIndex(0);
  tela.Filtro()->btnCancelarTap();
  EXPECT_EQ(tela.Filtro()->cbbVendedor->currentIndex(), -1);
  EXPECT_TRUE(tela.Filtro()->Filtro().VendedorIdpk.isEmpty());
}

// The hardware Back key is consumed with nothing open, and closes the filter panel also when a field of
// the panel has the focus (the panel then leaves the key to the screen); with the on-screen keyboard
// shown the key is left alone.
TEST_F(GerencialTest, TheBackKeyClosesTheFilterPanelEvenWithAFieldFocused) {
  TAmbienteGerencial amb;
  amb.Contexto = ctx.get();
  TFrmGerencial tela(amb);
  tela.resize(1200, 700);
  tela.show();
  tela.FrameEnter();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !tela.Calculando(); }, 10000));
  int key = Qt::Key_Back;
  tela.FrameKeyUp(key, 0);
  EXPECT_EQ(key, 0);
  tela.BotaoFiltro()->click();
  TFrmFiltroGerencial* f = tela.Filtro();
  ASSERT_TRUE(f && f->isVisible());
  f->cbbVendedor->setFocus();
  key = Qt::Key_Back;
  if (tela.window()->focusWidget()) {
    f->FrameKeyUp(key, 0);
    EXPECT_EQ(key, Qt::Key_Back);
  }
  tela.FrameKeyUp(key, 0);
  EXPECT_EQ(key, 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !f->isVisible(); }, 2000));
  tela.KeyboardVisible = true;
  key = Qt::Key_Back;
  tela.FrameKeyUp(key, 0);
  EXPECT_EQ(key, Qt::Key_Back);
}

// A saved seller who no longer exists: the combo shows no selection and the saved seller still filters
// until the next "Aplicar".
TEST_F(GerencialTest, SavedSellerNoLongerListedStillFilters) {
  Venda(1, "Finalizada", 100.00, "99");
  Venda(2, "Finalizada", 50.00);
  const QString arquivo = kv::shell::TFrmFiltroPai::PastaDados() + QStringLiteral("TFrmFiltroGerencial.json");
  QDir().mkpath(kv::shell::TFrmFiltroPai::PastaDados());  // a fresh data folder may not exist yet
  {
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(R"j({"cbbVendedor":{"usu_idpk":99,"usu_nome":"Ex-vendedor"},"where":"(ven_vendedor_idpk = 99)"})j");
  }
  TAmbienteGerencial amb;
  amb.Contexto = ctx.get();
  TFrmGerencial tela(amb);
  tela.resize(1200, 700);
  tela.FrameEnter();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !tela.Calculando(); }, 10000));
  EXPECT_EQ(tela.Filtro()->cbbVendedor->currentIndex(), -1);
  EXPECT_EQ(tela.Filtro()->Filtro().VendedorIdpk, "99");
  EXPECT_EQ(tela.Valores().value(0), "R$ 100,00");
  // An unchanged "Aplicar" builds the condition from the combo, which selects nobody: the gone seller is
  // dropped, and "Salvar" does not write him back.
  tela.BotaoFiltro()->click();
  tela.Filtro()->btnAplicarTap();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !tela.Calculando(); }, 10000));
  EXPECT_EQ(tela.Filtro()->Filtro().VendedorIdpk, "");
  EXPECT_EQ(tela.Valores().value(0), "R$ 150,00");
  tela.BotaoFiltro()->click();
  tela.Filtro()->btnSalvarFiltroTap();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !tela.Calculando(); }, 10000));
  {
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const auto salvo = nlohmann::ordered_json::parse(f.readAll().toStdString());
    EXPECT_EQ(salvo.value("where", "?"), "");
    EXPECT_FALSE(salvo.contains("cbbVendedor"));
  }
  QFile::remove(arquivo);
}

// With the partial right a saved seller still applies on top of it: another seller's sales are not
// the user's, so nothing is counted.
TEST_F(GerencialTest, APartialRightKeepsTheSavedSellerOnTop) {
  Venda(1, "Finalizada", 100.00, "7");
  Venda(2, "Finalizada", 50.00, "8");
  const QString arquivo = kv::shell::TFrmFiltroPai::PastaDados() + QStringLiteral("TFrmFiltroGerencial.json");
  QDir().mkpath(kv::shell::TFrmFiltroPai::PastaDados());
  {
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(R"j({"where":"(ven_vendedor_idpk = 8)","cbbVendedor":{"usu_idpk":8,"usu_nome":"Outro"}})j");
  }
  TAmbienteGerencial amb;
  amb.Contexto = ctx.get();
  bool parcial = false;
  amb.SomenteDoVendedor = [&] { return parcial; };
  TFrmGerencial tela(amb);
  tela.resize(1200, 700);
  tela.FrameEnter();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !tela.Calculando(); }, 10000));
  EXPECT_EQ(tela.Valores().value(0), "R$ 50,00");
  tela.FrameExit();
  parcial = true;
  tela.FrameEnter();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !tela.Calculando(); }, 10000));
  EXPECT_EQ(tela.Valores().value(0), "R$ 0,00");
  tela.FrameExit();
  QFile::remove(arquivo);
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
    printing::ImpressaoPDF().AlimentarComponentePdf();  // as the company load does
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
    EXPECT_EQ(t->OpcoesImpressao.pausaMs, 0);  // the reports print with no pause between them
    t->show();
    t->FrameEnter();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !t->Calculando(); }, 10000));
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

// The pointer over a tab turns its text blue; leaving it, the text goes back to black unless the tab is
// the selected one.
TEST_F(RelatoriosGerencialTest, TheTabUnderThePointerAndTheSelectedTabReadBlue) {
  auto t = Abrir();
  const auto azul = [](QLabel* l) { return l->styleSheet().contains(QStringLiteral("#00ACFA")); };
  EXPECT_TRUE(azul(t->txtBtnEstatistica));
  EXPECT_FALSE(azul(t->txtBtnRelVendas));
  QEvent entrar(QEvent::Enter), sair(QEvent::Leave);
  QApplication::sendEvent(t->rcBtnRelVendas, &entrar);
  EXPECT_TRUE(azul(t->txtBtnRelVendas));
  QApplication::sendEvent(t->rcBtnRelVendas, &sair);
  EXPECT_FALSE(azul(t->txtBtnRelVendas));
  QApplication::sendEvent(t->rcBtnEstatistica, &entrar);
  QApplication::sendEvent(t->rcBtnEstatistica, &sair);
  EXPECT_TRUE(azul(t->txtBtnEstatistica));
  t->rcBtnRelVendas->click();
  EXPECT_TRUE(azul(t->txtBtnRelVendas));
  EXPECT_FALSE(azul(t->txtBtnEstatistica));
  ASSERT_TRUE(Aguardar([&] { return Montados(*t); }));
}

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
  EXPECT_FALSE(t->txtDocumentoNome->isVisible()) << "the title shows with the arrows only";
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

  // A refresh over the reports comes back on the statistics, with its wait text up while they are
  // read; the reports of the same filter stay.
  QStringList carregando, lista;
  bool aberto = false, listaAberta = false;
  t->ExibirCarregando = [&](const QString& texto) {
    carregando << texto;
    aberto = true;
  };
  t->FecharCarregando = [&] { aberto = false; };
  t->ExibirCarregandoLista = [&](const QString& texto, QWidget* sobre) {
    lista << texto + "@" + sobre->objectName();
    listaAberta = true;
  };
  t->FecharCarregandoLista = [&] { listaAberta = false; };
  t->AtualizarTela();
  EXPECT_TRUE(aberto);  // the statistics are read on a worker, under the overlay
  ASSERT_TRUE(Aguardar([&] { return !t->Calculando(); }));
  EXPECT_EQ(t->AbaAtiva(), 0);
  EXPECT_EQ(carregando, QStringList{"Carregando gerencial..."});
  EXPECT_FALSE(aberto);
  EXPECT_EQ(t->Documentos().size(), 2u);

  // Applying the filter returns to the statistics under the body's list-loading overlay and discards
  // the reports; the tab builds them anew under the reports' own overlay.
  t->rcBtnRelVendas->click();
  t->BotaoFiltro()->click();
  t->Filtro()->DeData->setDate(QDate(2026, 3, 19));
  t->Filtro()->btnAplicarTap();
  EXPECT_EQ(t->AbaAtiva(), 0);
  EXPECT_TRUE(t->Documentos().empty());
  EXPECT_FALSE(t->rcShare->isEnabled());
  EXPECT_TRUE(listaAberta);
  ASSERT_TRUE(Aguardar([&] { return !t->Calculando(); }));
  EXPECT_FALSE(listaAberta);
  t->rcBtnRelVendas->click();
  ASSERT_TRUE(Aguardar([&] { return Montados(*t); }));
  EXPECT_FALSE(listaAberta);
  // The filter's wait covers the screen's body; a report's, the report's own box.
  EXPECT_EQ(lista, (QStringList{QStringLiteral("Carregando relatórios de vendas para impressão...@rcFundoMargem"),
                                QStringLiteral("Carregando relatórios de vendas para impressão...@rcRelatorioVendas")}));
  EXPECT_EQ(carregando.size(), 1);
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
  t->layTemplateClick(0);
  t->layTemplateClick(1);
  t->btnConfirmarImpressaoClick();
  EXPECT_TRUE(notificador.Disse(QStringLiteral("Desculpe, nenhum documento foi selecionado.")));
  EXPECT_TRUE(t->lySelecao->isVisible());
  t->layTemplateClick(1);
  t->btnConfirmarImpressaoClick();  // a second tap within 100 ms does nothing
  EXPECT_TRUE(t->lySelecao->isVisible());
  QTest::qWait(120);
  t->btnConfirmarImpressaoClick();
  EXPECT_FALSE(t->lySelecao->isVisible());
  ASSERT_TRUE(Aguardar([&] { return Disse("Impressão efetuada"); }));
  ASSERT_TRUE(Aguardar([&] { return t->rcShare->isEnabled(); }));
  EXPECT_EQ(Titulos(), std::vector<std::string>{"Gerencial completo.pdf"});

  // Both ticked again on the next opening; the hardware Back key (consumed) and Esc close the selection.
  for (const int tecla : {int(Qt::Key_Back), int(Qt::Key_Escape)}) {
    QTest::qWait(120);
    t->btnImprimir->click();
    ASSERT_TRUE(t->lySelecao->isVisible());
    int k = tecla;
    t->FrameKeyUp(k, 0);
    EXPECT_EQ(k, 0) << tecla;
    EXPECT_FALSE(t->lySelecao->isVisible()) << tecla;
  }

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

  // The menu entry tapped while the selection is open: back on the statistics, the selection closed.
  QTest::qWait(120);
  t->btnImprimir->click();
  ASSERT_TRUE(t->lySelecao->isVisible());
  ASSERT_EQ(t->AbaAtiva(), 1);
  t->SetParams(kv::shell::Json());
  EXPECT_EQ(t->AbaAtiva(), 0);
  EXPECT_FALSE(t->lySelecao->isVisible());
  EXPECT_TRUE(t->lyDocList->isHidden());
}

// A second "Imprimir" while a print runs neither opens the selection nor prints the documents again.
TEST_F(RelatoriosGerencialTest, ASecondPrintTapDuringAPrintPrintsNothingTwice) {
  auto t = Abrir();
  t->EsperaConfirmarMs = 400;
  t->rcBtnRelVendas->click();
  ASSERT_TRUE(Aguardar([&] { return Montados(*t); }));
  t->btnImprimir->click();
  ASSERT_TRUE(t->lySelecao->isVisible());
  t->btnConfirmarImpressaoClick();  // both documents ticked
  ASSERT_FALSE(t->lySelecao->isVisible());
  QTest::qWait(150);  // past the tap guards, the print still under way
  t->btnImprimir->click();
  EXPECT_FALSE(t->lySelecao->isVisible());
  t->btnConfirmarImpressaoClick();
  ASSERT_TRUE(Aguardar([&] { return Disse("Impressão efetuada") && t->rcShare->isEnabled(); }));
  QTest::qWait(500);
  EXPECT_EQ(Titulos(), (std::vector<std::string>{"Gerencial resumido.pdf", "Gerencial completo.pdf"}));
}

}  // namespace
}  // namespace kv::sale::test
