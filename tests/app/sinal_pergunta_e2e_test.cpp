// A stop signal while the program waits on a modal question (a nested event loop): the program closes
// in its own order within seconds, the question closed as unanswered, and the sale stays as it was.
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <unistd.h>

#include "app/programa_e2e.h"
#include "core/classe_empresa.h"
#include "payment/screens/frm_opcoes.h"
#include "payment/screens/frm_pix_cobranca.h"
#include "shell/sinal_encerramento.h"

namespace {

class SinalComPergunta : public PrimeiroUso {
 protected:
  SinalComPergunta() {
    // The sample shop's card machine active on the server, signed in by the company load as run.sh
    // points the program at the sandbox.
    argumentosSandbox = "--maquininha-ativa 1";
  }
  void SetUp() override {
    PrimeiroUso::SetUp();
    if (HasFatalFailure()) return;
    const std::string api = sandbox->BaseUrl();
    for (const char* nome : {"KORVESSA_URL_IDENTIDADE_POS", "KORVESSA_URL_TOKEN_POS", "KORVESSA_URL_LOJA_POS"})
      setenv(nome, api.c_str(), 1);
    setenv("KORVESSA_URL_IDENTIDADE_POS_CHAVE", "AIzaSyKorvessaSandboxDemoKey0123456789", 1);
    setenv("KORVESSA_URL_LOJA_POS_PROJETO", "korvessa-pos", 1);
  }
};

kv::payment::TFrmOpcoes* PerguntaDeDispositivoAberta() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* o = qobject_cast<kv::payment::TFrmOpcoes*>(w); o && o->isVisible()) return o;
  return nullptr;
}

TEST_F(SinalComPergunta, AStopSignalWithTheScreenOrCardMachineQuestionOpenClosesTheProgramAndKeepsTheSale) {
  auto* pdv = NoBalcao();
  ASSERT_NE(pdv, nullptr) << Rota();
  ASSERT_TRUE(WaitFor([] { return kv::core::Empresa().Configuracoes().PosAtivo; }, 20000)) << Aviso();
  // The stop signal's routine, as the executable installs it.
  kv::shell::AoReceberSinalDeEncerramento([this] { janela->DestruirComponentesEFechar(); });
  ASSERT_TRUE(kv::sale::CaixaDoPrograma().AbrirNovoCaixa(QDateTime::currentDateTime()));
  QTest::keyClicks(pdv->CampoBusca(), "7891000000083");
  QTest::keyClick(pdv->CampoBusca(), Qt::Key_Return);
  ASSERT_TRUE(WaitFor([&] { return pdv->Cards().size() == 1; }, 10000));
  QTest::mouseClick(pdv->BotaoPagamento(), Qt::LeftButton);
  auto* pagamento = Aberta<kv::sale::TFrmVendaPagamento>("ROUTE/VENDAPAGAMENTO");
  ASSERT_NE(pagamento, nullptr) << Rota();
  const std::string id = kv::sale::VendaDoPrograma().VendaIdpk.toStdString();
  const std::string total = "select ven_valor_total as n from venda where ven_status <> 'Finalizada' and ven_idpk = " + id;
  const long long itens = Contar("select count(*) as n from venda_itens where vei_venda_idpk = " + id);
  ASSERT_EQ(itens, 1);
  const std::string valor = [&] {
    kv::db::Query q(DM().conexaoLeitura);
    q.Open(total);
    return q.FieldByName("n").AsString();
  }();

  // The PIX QR tile asks "TELA" or "POS" in a dialog of its own; the signal comes while it waits.
  // A question still open 15 s later is answered, so that a program that does not close returns.
  bool perguntou = false;
  QElapsedTimer desdeOSinal;
  QTimer vigia;
  QObject::connect(&vigia, &QTimer::timeout, [&] {
    auto* pergunta = PerguntaDeDispositivoAberta();
    if (pergunta && !perguntou) {
      perguntou = true;
      desdeOSinal.start();
      ::kill(::getpid(), SIGTERM);
    } else if (pergunta && desdeOSinal.elapsed() > 15000) {
      pergunta->BtnUm->click();
    }
  });
  vigia.start(50);
  QTest::mouseClick(pagamento->CardForma(17), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return perguntou; }, 15000)) << Aviso();
  // The program's close ran (its window gone) within seconds, with the question closed unanswered.
  EXPECT_TRUE(WaitFor([&] { return !janela->isVisible() && !PerguntaDeDispositivoAberta(); }, 5000));
  EXPECT_LT(desdeOSinal.elapsed(), 5000);
  vigia.stop();
  // The unanswered question took no device: no charge was opened.
  EXPECT_EQ(janela->findChild<kv::payment::TFrmPixCobranca*>(), nullptr);
  EXPECT_TRUE(sandbox->LogOf("/api/v1/Pix/Instantaneo").empty()) << sandbox->Log().dump();

  // Started again on the same data: the sale is still open with its item and its total.
  kv::core::DM().DataModuleCreate();
  ASSERT_TRUE(kv::core::DM().ErroConexao().empty()) << kv::core::DM().ErroConexao();
  EXPECT_EQ(Contar("select count(*) as n from venda_itens where vei_venda_idpk = " + id), itens);
  kv::db::Query q(DM().conexaoLeitura);
  q.Open(total);
  ASSERT_FALSE(q.IsEmpty());
  EXPECT_EQ(q.FieldByName("n").AsString(), valor);
}

}  // namespace
