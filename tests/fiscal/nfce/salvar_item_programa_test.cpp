// The item editor under the program's own application object: a save that fails is told to the
// operator, raised to the event loop's handler, which logs it, and the program goes on serving.
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "balcao_fixture.h"
#include "fiscal/nfce/screens/frm_ncm_selecionar.h"
#include "fiscal/nfce/screens/frm_nfce_ajustar.h"
#include "nfce_fixture.h"
#include "shell/screens/programa.h"
#include "shell/shell_services.h"

namespace kv::nfce::test {
namespace {

using sale::test::Aguardar;

// Fixture that runs the item editor under a real TAplicacao and counts, in noLaco, the exceptions
// that reach the application's handler. It does so by swapping the process-wide RegistrarExcecao
// hook in SetUp and putting the previous one back in TearDown.
class SalvarItemPrograma : public NfceLinhas<sale::test::BalcaoTest> {
 public:
  static void SetUpTestSuite() {
    // Qt allows one application object per process, so an existing one is kept; the test itself
    // asserts that it is a TAplicacao.
    if (qApp) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Static because Qt keeps referring to argc and argv for as long as the application object
    // lives.
    static int argc = 1;
    static char nome[] = "test_nfce_programa";
    static char* argv[] = {nome, nullptr};
    new shell::TAplicacao(argc, argv);
  }
  void SetUp() override {
    NfceLinhas<sale::test::BalcaoTest>::SetUp();
    Nfce(-1, 5, 15, "2026-03-20", 45.9, "", "nof_erro = 'Rejeição 778: Informado NCM inexistente [nItem:1]'");
    Item(-11, -1, 1, "Arroz 5kg", 1, 27.9);
    registrador = shell::ShellServices().RegistrarExcecao;
    // The lambda captures this fixture, so it must not outlive the test. Other tags are ignored,
    // and nothing is forwarded to the saved hook.
    shell::ShellServices().RegistrarExcecao = [this](const QString& tag, const QString&, const QString&) {
      if (tag == QStringLiteral("ApplicationException")) ++noLaco;
    };
  }
  void TearDown() override {
    shell::ShellServices().RegistrarExcecao = registrador;
    // The QPointer turns null if the editor was already destroyed, which avoids a double delete.
    // It goes before the base teardown because it uses the base fixture's ctx and janela.
    if (ajuste) delete ajuste.data();
    NfceLinhas<sale::test::BalcaoTest>::TearDown();
  }
  void Clicar(QPushButton* b) {
    // A click on a disabled button does nothing, so wait until it is enabled, which matters for
    // the second save.
    ASSERT_TRUE(Aguardar([&] { return b->isEnabled(); }));
    QTest::mouseClick(b, Qt::LeftButton);
  }

  QPointer<TFrmNfceAjustar> ajuste;
  int noLaco = 0;
  std::function<void(const QString&, const QString&, const QString&)> registrador;
};

TEST_F(SalvarItemPrograma, AFailedSaveReachesTheProgramsHandlerAndTheEditorServesOn) {
  ASSERT_NE(dynamic_cast<shell::TAplicacao*>(qApp), nullptr);
  TAmbienteAjusteNfce amb;
  amb.Contexto = ctx.get();
  amb.UfEmpresa = "SP";
  ajuste = new TFrmNfceAjustar(amb, janela->CamadaSobreposicao());
  ajuste->AjustarNfce("-1");
  ASSERT_TRUE(Aguardar([&] { return ajuste->isVisible() && ajuste->Cards().size() == 1; }));
  auto* card = ajuste->Cards()[0];
  QTest::mouseClick(card, Qt::LeftButton);
  ASSERT_TRUE(Aguardar([&] { return ajuste->edtCodigoInterno->text() == "89"; }));

  // The database refuses the update of this one NCM.
  Exec("create trigger tg_recusa_ncm for nfce_item before update as begin "
       "if (new.nfi_ncm = '99999999') then new.nfi_valor_total = 1 / 0; end");
  // Taken after the trigger exists and before the edit, so equality later shows the failed save
  // left no row changed.
  const std::string antes = Dump("nfce_item");
  ajuste->edtNcm->setText(QStringLiteral("99999999"));
  Clicar(ajuste->BtnSalvarItem);
  ASSERT_TRUE(Aguardar([&] { return Disse(QStringLiteral("Não foi possível salvar o item!\r\n")); }))
      << (notificador.avisos.empty() ? std::string() : notificador.avisos.back().texto.toStdString());
  EXPECT_EQ(noLaco, 1);
  EXPECT_EQ(Dump("nfce_item"), antes);
  EXPECT_FALSE(card->Corrigido());

  // The program is still running, and the same button saves the corrected code.
  ajuste->edtNcm->setText(QStringLiteral("10063021"));
  Clicar(ajuste->BtnSalvarItem);
  ASSERT_TRUE(Aguardar([&] { return Disse(QStringLiteral("Item atualizado")); }));
  EXPECT_TRUE(card->Corrigido());
  // The trigger is still active, but 10063021 does not match its condition; the count stays at 1
  // because the second save raised nothing.
  EXPECT_EQ(noLaco, 1);
}

}  // namespace
}  // namespace kv::nfce::test
