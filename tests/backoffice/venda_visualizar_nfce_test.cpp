// The sale view's "Atualizar dados da NFC-e" against the sandbox: an NFC-e refused for a number the
// server already holds is looked up there; found with the same total, it takes the server's id and
// the view loads again with the sale's error gone; found with another total, nothing changes and
// the operator is told why.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>

#include "backoffice/screens/frm_venda_visualizar.h"
#include "core/dm.h"
#include "sale/contexto_venda.h"
#include "sync/engine_fixture.h"
#include "sync/sincronizacao_nfce.h"
#include "sync/sincronizacao_ui.h"

namespace kv::backoffice {
namespace {

class VendaVisualizarNfceTest : public kv::test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(EntrarNaEmpresa({"venda", "venda_itens", "venda_forma_pagamento", "nfce", "nfce_item",
                                             "nfce_forma_pagamento"}));
    auto& dm = core::DM();
    ctx = std::make_unique<sale::ContextoVenda>(dm.conexaoLeitura, dm.conexaoEscrita, dm.transacaoEscrita);
    ctx->Sessao.EmpresaIdpk = "1";
    ctx->Sessao.EmpresaAbertaIdpk = "1";
    Inserir("venda", {{"ven_idpk", 55}, {"ven_numero", "55"}, {"ven_empresa_idpk", 1}, {"ven_tipo", "venda"},
                      {"ven_status", "Finalizada"}, {"ven_valor_total", 50}, {"ven_data", "2026-03-10"}, {"sincronizacao", 1},
                      {"erro_sincronizacao", "Erro sincronizacao NFCe"}});
    Nfce(-33, "55", 321, 50, {{"erro_sincronizacao", "Rejeição: Já existe outra NFCe com mesmo número e série"}});
    sync::SincronizacaoUI().Toast = [this](const std::string& t, const std::string&, const std::string&, int) {
      avisos.push_back(t);
    };
  }
  void TearDown() override {
    sync::SincronizacaoUI().Toast = nullptr;
    EngineTest::TearDown();
  }

  // The view of sale 55 as the program opens it, asking the engine as the program's hook does.
  std::unique_ptr<TFrmVendaVisualizar> Abrir() {
    TAmbienteVendaVisualizar a;
    a.Contexto = ctx.get();
    a.TemInternet = [] { return true; };
    sync::TSincronizacao* e = engine.get();
    a.ExisteNfceServidor = [e](const QString& nfce, const QString& serie, const QString& numero, double total) {
      return QString::fromStdString(e->Nfce().GetExisteNfce(nfce.toStdString(), serie.toStdString(), numero.toStdString(), total, true));
    };
    auto v = std::make_unique<TFrmVendaVisualizar>(std::move(a));
    v->resize(1366, 768);
    v->show();
    v->FrameEnter();
    v->SetParams(kv::shell::Json{{"VendaIdpk", "55"}});
    return v;
  }

  static bool Aguardar(const std::function<bool()>& f, int ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (!f() && t.elapsed() < ms) QTest::qWait(20);
    return f();
  }

  std::unique_ptr<sale::ContextoVenda> ctx;
  std::vector<std::string> avisos;
};

TEST_F(VendaVisualizarNfceTest, TheServersCopyWithTheSameTotalGivesItsIdAndTheViewLoadsAgain) {
  sandbox->PutRows("nfce", Json::array({{{"nof_idpk", 7001}, {"nof_empresa_idpk", 1}, {"nof_serie", 1}, {"nof_numero", 321},
                                         {"nof_total_nota", 50}}}));
  auto v = Abrir();
  QStringList aguardando;
  v->ExibirAguardando = [&](const QString& t) { aguardando << t; };
  ASSERT_TRUE(v->BotaoAtualizarNfce()->isVisibleTo(v.get()));
  EXPECT_TRUE(v->ErroVisivel());
  EXPECT_EQ(v->ErroTexto(), "Venda: Erro sincronizacao NFCe\r\nNFC-e: Rejeição: Já existe outra NFCe com mesmo número e série");
  QTest::mouseClick(v->BotaoAtualizarNfce(), Qt::LeftButton);
  ASSERT_TRUE(Aguardar([&] { return Count("select count(*) from nfce where nof_idpk = 7001 and nof_origem_id = '55'") == 1; }));
  EXPECT_EQ(Count("select count(*) from nfce where nof_idpk = -33"), 0);
  // The sale has a server id: it is taken as sent, its error gone.
  ASSERT_TRUE(Aguardar([&] { return Count("select count(*) from venda where ven_idpk = 55 and sincronizacao = 0 and erro_sincronizacao is null") == 1; }));
  // The view loaded again: the sale's error is no longer shown.
  ASSERT_TRUE(Aguardar([&] { return !v->ErroTexto().contains("Venda:"); }));
  EXPECT_TRUE(avisos.empty());
  EXPECT_EQ(sandbox->LogOf("/api/v1/NFCe/Consultar").size(), 1u);
  // Asking the server, then updating this device's rows once its copy was found.
  EXPECT_EQ(aguardando, (QStringList{"Consultando a NFC-e no KorvessaWeb... Aguarde!", "Atualizando dados da NFC-e... Aguarde!"}));
}

TEST_F(VendaVisualizarNfceTest, AnotherTotalOnTheServerChangesNothingAndSaysWhy) {
  sandbox->PutRows("nfce", Json::array({{{"nof_idpk", 7001}, {"nof_empresa_idpk", 1}, {"nof_serie", 1}, {"nof_numero", 321},
                                         {"nof_total_nota", 60.25}}}));
  auto v = Abrir();
  QTest::mouseClick(v->BotaoAtualizarNfce(), Qt::LeftButton);
  ASSERT_TRUE(Aguardar([&] { return !avisos.empty(); }));
  EXPECT_EQ(avisos[0], "NFC-e encontrada mas com valor diferente da nota do PDV.\r\nTotal NFC-e KorvessaWeb: 60,25\r\nTotal NFC-e PDV: 50");
  QTest::qWait(200);
  EXPECT_EQ(Count("select count(*) from nfce where nof_idpk = -33"), 1);
  EXPECT_EQ(Count("select count(*) from venda where ven_idpk = 55 and sincronizacao = 1"), 1);
  EXPECT_TRUE(v->ErroTexto().startsWith("Venda: "));
}

// The NFC-e is asked about as it stands when the button is pressed, not as the view loaded it: its
// total corrected meanwhile matches the server's copy.
TEST_F(VendaVisualizarNfceTest, TheUpdateAsksAboutTheNfceAsItIsNow) {
  sandbox->PutRows("nfce", Json::array({{{"nof_idpk", 7001}, {"nof_empresa_idpk", 1}, {"nof_serie", 1}, {"nof_numero", 321},
                                         {"nof_total_nota", 60.25}}}));
  auto v = Abrir();
  Exec("update nfce set nof_total_nota = 60.25 where nof_idpk = -33");
  QTest::mouseClick(v->BotaoAtualizarNfce(), Qt::LeftButton);
  ASSERT_TRUE(Aguardar([&] { return Count("select count(*) from nfce where nof_idpk = 7001 and nof_origem_id = '55'") == 1; }))
      << (avisos.empty() ? std::string() : avisos[0]);
  EXPECT_TRUE(avisos.empty());
}

}  // namespace
}  // namespace kv::backoffice
