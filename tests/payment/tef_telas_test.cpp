// The TEF screens driven offscreen: the operator dialogs, the data module's handlers around them, and
// the charge overlay in the real main window over the simulator library, drawn at three sizes.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <fstream>
#include <nlohmann/json.hpp>

#include "core/classe_empresa.h"
#include "core/classe_parametros.h"
#include "core/dispositivo_empresa.h"
#include "core/resource_json.h"
#include "core/db/query.h"
#include "core/dm.h"
#include "core/resource_thread.h"
#include "payment/modulo_tef.h"
#include "payment/screens/frm_tef_cobranca.h"
#include "payment/screens/frm_tef_dialogos.h"
#include "sale/balcao_fixture.h"
#include "support/test_env.h"
#include "sync/engine_fixture.h"

namespace kv::payment {
namespace {

using Json = nlohmann::ordered_json;
using kv::sale::test::Aguardar;
using kv::sale::test::BalcaoTest;

// ---- dialogs

TEST(TefDialogos, CampoValorMascaraETamanho) {
  TFrmObtemCampo f(nullptr);
  TCampoTef c;
  c.Titulo = "VALOR DO SAQUE";
  c.TipoCampo = TTipoCampo::tcoCurrency;
  c.Resposta = "999";
  f.Preencher(c);
  f.show();
  EXPECT_EQ(f.EdtResposta->text(), "R$ 0,00") << "an amount starts at zero";
  f.EdtResposta->clear();
  // The letter is dropped and each digit enters from the right as cents, so 123456 ends as R$
  // 1.234,56. Resposta gives the same amount with no symbol or thousands mark and with a point for
  // the decimals.
  QTest::keyClicks(f.EdtResposta, "1a23456");
  EXPECT_EQ(f.EdtResposta->text(), "R$ 1.234,56");
  EXPECT_EQ(f.Resposta(), "1234.56");
  f.close();

  TFrmObtemCampo m(nullptr);
  QStringList recusas;
  m.AvisarRecusa = [&](const QString& t) { recusas << t; };
  // Starts from a blank definition so that the title, the currency type and the answer of the
  // first window do not leak into the mask case.
  c = TCampoTef{};
  c.Mascara = "@@/@@";
  m.Preencher(c);
  m.show();
  // The third digit brings the "/" with it, though nobody typed it. The mark belongs to the
  // display alone: Resposta gives back the three digits.
  QTest::keyClicks(m.EdtResposta, "123");
  EXPECT_EQ(m.EdtResposta->text(), "12/3");
  EXPECT_EQ(m.Resposta(), "123");
  m.Confirmar();
  EXPECT_EQ(recusas, QStringList{"O Tamanho Mínimo para este campo e: 4"}) << "n places and no limits: exactly n";
  EXPECT_TRUE(m.isVisible());
  QTest::keyClicks(m.EdtResposta, "4");
  m.Confirmar();
  EXPECT_EQ(m.result(), QDialog::Accepted);

  // The filter answers with the character to insert, here raised to upper case, or with nothing
  // when the field type does not admit it.
  EXPECT_EQ(FiltrarCaractere('a', TTipoCampo::tcoAlfa), QChar('A'));
  EXPECT_FALSE(FiltrarCaractere('1', TTipoCampo::tcoAlfa));
  // The type is read from the mask: the R$ sign makes it an amount of money, while a comma before
  // the last two places makes it a plain decimal.
  EXPECT_EQ(TipoCampoDaMascara("R$ @@@", 2), TTipoCampo::tcoCurrency);
  EXPECT_EQ(TipoCampoDaMascara("@@@@,@@", 2), TTipoCampo::tcoDecimal);
}

TEST(TefDialogos, MensagemFechaNoPrazoEParaAoToque) {
  TFrmExibeMensagem f(nullptr);
  f.SetMensagem("TRANSACAO NEGADA");
  // The wait, in milliseconds, has to be set before show, since showing the window is what starts
  // the timer.
  f.TempoEspera = 10000;
  f.show();
  EXPECT_TRUE(f.TmEspera->isActive());
  // The test moves the deadline and calls Tick itself instead of waiting in real time. The label
  // shows whole seconds rounded down, so 5500 ms reads as 5, and the spare half second absorbs a
  // slow machine.
  f.Limite = QDateTime::currentDateTime().addMSecs(5500);
  f.Tick();
  EXPECT_EQ(f.BtnOk->text(), "OK (5) - (Enter)");
  // A tick more than a second after the deadline counts up from there; within the second it closes.
  f.Limite = QDateTime::currentDateTime().addMSecs(-3000);
  f.Tick();
  EXPECT_EQ(f.BtnOk->text(), "OK (3) - (Enter)");
  EXPECT_TRUE(f.isVisible());
  f.Limite = QDateTime::currentDateTime().addMSecs(-200);
  f.Tick();
  EXPECT_EQ(f.result(), QDialog::Accepted);
  EXPECT_FALSE(f.isVisible());

  TFrmExibeMensagem g(nullptr);
  g.TempoEspera = 0;
  g.show();
  EXPECT_FALSE(g.TmEspera->isActive()) << "0 never closes by itself";
  TFrmExibeMensagem h(nullptr);
  h.TempoEspera = 10000;
  h.show();
  // A click on the text is enough to stop the countdown, and the button then drops the seconds
  // from its label.
  QTest::mouseClick(h.TxtMensagem, Qt::LeftButton);
  EXPECT_FALSE(h.TmEspera->isActive());
  EXPECT_EQ(h.BtnOk->text(), "OK (Enter)");
  // Esc stops the countdown but does not close it: only OK or Enter do.
  TFrmExibeMensagem e(nullptr);
  e.TempoEspera = 10000;
  e.show();
  e.activateWindow();
  // Key presses depend on the focus, so the test goes on once the window is really active; Esc is
  // then sent both to the focused button and to the window itself.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&e));
  e.BtnOk->setFocus();
  QTest::keyClick(e.BtnOk, Qt::Key_Escape);
  QTest::keyClick(&e, Qt::Key_Escape);
  EXPECT_TRUE(e.isVisible());
  EXPECT_FALSE(e.TmEspera->isActive());
  QTest::keyClick(e.BtnOk, Qt::Key_Return);
  EXPECT_FALSE(e.isVisible());
  EXPECT_EQ(e.result(), QDialog::Accepted);
}

// Enter confirms the field window wherever the focus is, a button included; a long question keeps
// the question window 417 wide and grows it down so that the whole text shows.
TEST(TefDialogos, EnterConfirmaOCampoEAPerguntaCresceParaBaixo) {
  TFrmObtemCampo f(nullptr);
  TCampoTef c;
  c.Titulo = "CODIGO";
  f.Preencher(c);
  f.show();
  f.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
  QTest::keyClicks(f.EdtResposta, "12");
  // The focus goes to the cancel button on purpose: a focused button in a dialog normally takes
  // Return as a click on itself, which would reject the window.
  f.BtnCancelar->setFocus();
  QTest::keyClick(f.BtnCancelar, Qt::Key_Return);
  EXPECT_FALSE(f.isVisible());
  EXPECT_EQ(f.result(), QDialog::Accepted);
  EXPECT_EQ(f.Resposta(), "12");

  TFrmPergunta p(nullptr);
  p.TxtMensagem->setText("Transacao pendente\r\nErro: " + QString("TRANSACAO PENDENTE NA REDE ").repeated(8) +
                         "\r\n\r\nConfirmar?");
  p.show();
  EXPECT_EQ(p.width(), 417);
  EXPECT_GT(p.height(), 245);
  // heightForWidth is the height the wrapped text needs at the label's present width, so a smaller
  // label would mean lines cut off.
  EXPECT_GE(p.TxtMensagem->height(), p.TxtMensagem->heightForWidth(p.TxtMensagem->width())) << "the whole question shows";
}

// Adds nothing to its base; it gives these cases a suite name of their own along with the
// database, ctx and Exec.
class TefMenuTest : public kv::sale::test::SaleDbTest {};

TEST_F(TefMenuTest, MenuDeAdquirentesExigeConta) {
  TFrmMenuTef m(*ctx, nullptr);
  m.SetOpcoes({"1 - CREDITO", "2 - DEBITO"});
  // The menu decides from the option names whether it is a choice of acquirer: credit and debit
  // are not acquirers, while CIELO and REDE below are. An ordinary menu confirms at once, with no
  // account involved.
  EXPECT_FALSE(m.SelecaoDeAdquirente);
  m.show();
  m.Confirmar();
  EXPECT_EQ(m.result(), 1);

  TFrmMenuTef a(*ctx, nullptr);
  a.SetOpcoes({"1 - CIELO", "2 - REDE"});
  ASSERT_TRUE(a.SelecaoDeAdquirente);
  // An acquirer with no linked account is marked in its text and disabled, yet Confirmar still
  // acts on it by asking for an account.
  EXPECT_EQ(a.LbOpcoes->item(0)->text(), "1 - CIELO - SEM CONTA VINCULADA");
  EXPECT_FALSE(a.LbOpcoes->item(0)->flags() & Qt::ItemIsEnabled);
  QString pedida;
  // The handler gets the bare name, without the "1 - " in front and without the suffix about the
  // missing account. An empty string from it means no account was chosen, and the menu must not
  // close on that.
  a.SelecionarConta = [&](const QString& adq) {
    pedida = adq;
    return QString();
  };
  a.show();
  a.Confirmar();
  EXPECT_EQ(pedida, "CIELO");
  EXPECT_TRUE(a.isVisible()) << "no account, the menu stays";
  a.SelecionarConta = [](const QString&) { return QStringLiteral("55"); };
  a.Confirmar();
  EXPECT_EQ(a.result(), 1);
  EXPECT_EQ(a.ContaFinanceiraAdquirente, "55");
  // The position counts from zero, so the first option is 0 although the window's result is 1.
  EXPECT_EQ(a.ItemSelecionado(), 0);
  EXPECT_EQ(a.NomeItemSelecionado, "CIELO");
}

// The account window's list ignores the mouse wheel: scrolling over it never changes the account.
TEST_F(TefMenuTest, ContaDaAdquirenteNaoMudaComARoda) {
  // Two accounts are needed: with a single one the wheel would have nowhere to go and the test
  // would pass for the wrong reason.
  Exec("insert into financeiro_conta (fco_idpk, fco_empresa_idpk, fco_tipo, fco_descricao) values (55, 1, 'B', 'Banco A')");
  Exec("insert into financeiro_conta (fco_idpk, fco_empresa_idpk, fco_tipo, fco_descricao) values (56, 1, 'B', 'Banco B')");
  TFrmSelecaoContaAdquirente f(*ctx, nullptr);
  f.show();
  QComboBox* cb = f.CbContasFinanceiras;
  ASSERT_EQ(cb->count(), 2);
  ASSERT_EQ(cb->currentIndex(), 0);
  const QPointF meio(cb->width() / 2.0, cb->height() / 2.0);
  // A delta of -120 is one notch downwards, which moves an ordinary combo box to its next item;
  // from index 0 that would be the second account.
  QWheelEvent roda(meio, cb->mapToGlobal(meio), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
  QApplication::sendEvent(cb, &roda);
  EXPECT_EQ(cb->currentIndex(), 0);
  EXPECT_EQ(cb->currentData().toString(), "55");
}

// With no account to choose, Enter does nothing and the OK button closes the window without one.
TEST_F(TefMenuTest, ContaDaAdquirenteSemContaFechaPeloBotao) {
  TFrmSelecaoContaAdquirente f(*ctx, nullptr);
  f.NomeAdquirente = QStringLiteral("CIELO");
  f.show();
  ASSERT_EQ(f.CbContasFinanceiras->count(), 0);
  EXPECT_EQ(f.CbContasFinanceiras->height(), 37);
  QTest::keyClick(&f, Qt::Key_Return);
  EXPECT_TRUE(f.isVisible());
  f.BtnOk->click();
  EXPECT_FALSE(f.isVisible());
  // The window ends as accepted even without a choice, so a caller has to look at
  // IdpkContaFinanceira and not at the result to know whether there is an account.
  EXPECT_EQ(f.result(), QDialog::Accepted);
  EXPECT_TRUE(f.IdpkContaFinanceira.isEmpty());
}

// A link changed in the account window is stored where it was: the settings read back from the
// database give the new account, and the acquirer's entry keeps its place among the others.
class TefContaAdquirenteTest : public kv::test::EngineTest {
 protected:
  // The first field of the first row as text, or an empty string when there is no row. It reads
  // through the connection that Gravar writes with, so it sees those writes straight away.
  std::string Ler(const std::string& sql) {
    kv::db::Query q(kv::core::DM().conexaoEscrita);
    q.Open(sql);
    return q.Eof() ? std::string() : q.Fields(0).AsString();
  }
  void Gravar(const std::string& sql) { kv::db::Query(kv::core::DM().conexaoEscrita).ExecSQL(sql); }
};

TEST_F(TefContaAdquirenteTest, ContaTrocadaFicaGravadaNoLugar) {
  // Company 1 is added when the database lacks it, because the rows below refer to it. The deletes
  // that follow clear what an interrupted run may have left, or the inserts with the same keys
  // would collide.
  if (Ler("select count(*) from empresa where emp_idpk = 1") == "0") Gravar("insert into empresa (emp_idpk, emp_sistema_idpk) values (1, 1)");
  Gravar("delete from financeiro_conta where fco_idpk in (9055, 9056)");
  Gravar("delete from sistema_integrado_parametro where sip_idpk = -7");
  Gravar("insert into financeiro_conta (fco_idpk, fco_empresa_idpk, fco_tipo, fco_descricao) values (9055, 1, 'B', 'Banco A')");
  Gravar("insert into financeiro_conta (fco_idpk, fco_empresa_idpk, fco_tipo, fco_descricao) values (9056, 1, 'B', 'Banco B')");
  // The settings row of the device, both columns starting as empty lists. The window has to find
  // this very row by company 1 and device 987654, the same numbers the login file below gives.
  Gravar("insert into sistema_integrado_parametro (sip_idpk, sip_empresa_idpk, sip_dispositivo_sistema_integrado_idpk, "
         "sip_dispositivo_idpk, sip_dados, dados_calculados, sincronizacao) values (-7, 1, 5, 987654, '[]', '[]', 0)");
  auto& p = kv::core::Parametros();
  // Settings, login path and company data belong to the whole process, so their present values are
  // copied here and put back at the end for the tests that run afterwards.
  const Json arvore = p.ArvoreAgrupada(), plana = p.ListaPlana();
  // This device is 987654 in the open company 1.
  const std::string loginAnterior = kv::core::ArquivoLoginCache();
  const std::string login = kv::test::NewTempDir("login") + "/login.json";
  {
    std::ofstream(login) << R"({"usuario_empresa":[{"use_empresa_idpk":1,"dispositivo":{"dis_idpk":987654}}]})";
  }
  // The login file is complete by now, since its stream closed inside the block above, and this
  // path makes it the source of the device number.
  kv::core::DefinirArquivoLoginCache(login);
  const kv::core::TDadosEmpresa empresaAnterior = kv::core::Empresa().DadosEmpresa();
  kv::core::Empresa().AlterarDadosEmpresa([](kv::core::TDadosEmpresa& d) {
    d = kv::core::TDadosEmpresa{};
    d.Idpk = "1";
  });
  // Starts from the default schema and adds two acquirers, both linked to account 9055. CIELO
  // comes first on purpose: a change that removed and re-added its entry would land behind STONE
  // and be caught below.
  p.LoadJsonArr(kv::core::JsonParaTexto(p.SchemaPadrao()));
  p.CriarPropriedadeAdquirente("CIELO", "9055", "987654");
  p.CriarPropriedadeAdquirente("STONE", "9055", "987654");
  auto& dm = kv::core::DM();
  kv::sale::ContextoVenda ctx(dm.conexaoLeitura, dm.conexaoEscrita, dm.transacaoEscrita);
  ctx.Sessao.EmpresaAbertaIdpk = "1";
  {
    TFrmSelecaoContaAdquirente f(ctx, nullptr);
    f.NomeAdquirente = QStringLiteral("CIELO");
    f.show();
    // Picks the account by its id and not by its position, so the order in which the window lists
    // the accounts does not matter.
    f.CbContasFinanceiras->setCurrentIndex(f.CbContasFinanceiras->findData(QStringLiteral("9056")));
    f.Confirmar();
    EXPECT_EQ(f.IdpkContaFinanceira, "9056");
  }
  EXPECT_EQ(p.GetValueByProperty("CIELO"), "9056");
  // A second settings object, loaded from the two database columns and nothing else, shows that
  // the change was saved. The check before it proves the copy in memory.
  kv::core::TParametros lidos;
  lidos.LoadJsonArr(Ler("select sip_dados from sistema_integrado_parametro where sip_idpk = -7"));
  lidos.LoadParams(Ler("select dados_calculados from sistema_integrado_parametro where sip_idpk = -7"));
  EXPECT_EQ(lidos.GetValueByProperty("CIELO"), "9056");
  const Json adquirentes = lidos.PegarAdquirentes();
  ASSERT_EQ(adquirentes.size(), 2u);
  EXPECT_EQ(adquirentes[0]["name"], "CIELO");
  EXPECT_EQ(adquirentes[1]["name"], "STONE");
  Gravar("delete from sistema_integrado_parametro where sip_idpk = -7");
  Gravar("delete from financeiro_conta where fco_idpk in (9055, 9056)");
  kv::core::Empresa().AlterarDadosEmpresa([&](kv::core::TDadosEmpresa& d) { d = empresaAnterior; });
  kv::core::DefinirArquivoLoginCache(loginAnterior);
  // The grouped tree is put back first and the flat list after it, the same order in which the two
  // columns were loaded above.
  p.LoadJsonArr(kv::core::JsonParaTexto(arvore));
  p.LoadParams(kv::core::JsonParaTexto(plana));
}

TEST(TefModulo, DialogoQueFalhaContaComoCancelado) {
  TDmTef dm;
  std::vector<QString> avisos;
  dm.Dialogos.Aviso = [&](const QString& t, const QString&, int) { avisos.push_back(t); };
  // Both dialogs throw, as if no window could be opened. The handlers must catch that, warn the
  // operator and answer as a cancel, since the running operation waits for an answer.
  dm.Dialogos.ObtemCampo = [](TCampoTef&) -> bool { throw std::runtime_error("sem janela"); };
  dm.Dialogos.MenuTef = [](TMenuTef&) -> int { throw std::runtime_error("sem janela"); };
  std::string resposta = "123";
  // The values start as the opposite of what is expected, so the checks fail if the handler leaves
  // them untouched; item below starts at 3 for the same reason.
  bool validado = true, cancelado = false;
  dm.TefDesktopQuandoPerguntarCampo(TKrvTEFAPIDefinicaoCampo{}, resposta, validado, cancelado);
  EXPECT_TRUE(cancelado);
  EXPECT_FALSE(validado);
  int item = 3;
  dm.TefDesktopQuandoPerguntarMenu("REDE", {"1 - A", "2 - B"}, item);
  EXPECT_EQ(item, -1);
  ASSERT_EQ(avisos.size(), 2u);
  EXPECT_TRUE(avisos[0].startsWith("Não foi possível abrir o campo de pergunta do TEF!\r\n\r\nsem janela"));
  EXPECT_TRUE(avisos[1].startsWith("Não foi possível abrir o menu de seleção do TEF!"));
  // The back button answers -2; the operator's cancel reaches the running operation once.
  dm.Dialogos.MenuTef = [](TMenuTef&) { return 4; };
  dm.TefDesktopQuandoPerguntarMenu("REDE", {"1 - A"}, item);
  EXPECT_EQ(item, -2);
  // The first wait hands the cancel over and uses it up. cancelar is set back to false by hand
  // before the second wait, so a true there could come from the handler alone.
  dm.CanceladoPeloOperador = true;
  bool cancelar = false;
  dm.TefDesktopQuandoEsperarOperacao(TKrvTEFAPIOperacaoAPI::opapiPinPad, cancelar);
  EXPECT_TRUE(cancelar);
  cancelar = false;
  dm.TefDesktopQuandoEsperarOperacao(TKrvTEFAPIOperacaoAPI::opapiPinPad, cancelar);
  EXPECT_FALSE(cancelar);
  EXPECT_EQ(TDmTef::MontarCampo(TKrvTEFAPIDefinicaoCampo{"VALOR", "R$ @.@@@,@@"}).TipoCampo, TTipoCampo::tcoCurrency);
}

// ---- the charge overlay in the window

class TefTelasTest : public BalcaoTest, public ::testing::WithParamInterface<QSize> {
 public:
  void SetUp() override {
    // Set before the base SetUp so that the size is already known when that runs.
    tamanho = GetParam();
    BalcaoTest::SetUp();
    dir = kv::test::NewTempDir("teftelas") + "/";
    ::setenv("KORVESSA_HOME", dir.c_str(), 1);
    ::setenv("PathPGWebLib_x64", kv::test::BinaryPath("lib/tef-sim/PGWebLib.so").c_str(), 1);
    Exec("insert into financeiro_conta (fco_idpk, fco_empresa_idpk, fco_tipo, fco_descricao) values (55, 1, 'B', "
         "'Banco Central')");
    // The payment that the charges refer to by its id 301: classification 3, R$ 100,00, on sale
    // -1.
    Pagamento(301, "-1", 3, 100, "CREDITO");
  }
  void TearDown() override {
    // The order matters: the library is shut down, background work gets up to 5 seconds to end,
    // and then the module it may still be using is destroyed. A test skipped before Iniciar has no
    // module, hence the check.
    if (dm) dm->DesInilizarTef();
    kv::core::TMyThread::Aguardar(5000);
    dm.reset();
    BalcaoTest::TearDown();
  }
  // Writes the scenario and points the simulator at it before the module starts. The module gets
  // the context as a plain pointer, so dm must be gone before the context is.
  void Iniciar(const Json& cenario) {
    std::ofstream(dir + "cenario.json") << cenario.dump();
    ::setenv("KRV_TEF_SIM_CENARIO", (dir + "cenario.json").c_str(), 1);
    dm = std::make_unique<TDmTef>();
    dm->Contexto = ctx.get();
    dm->Diario = TDiarioCobrancaTef(dir + "cobrancas");
    dm->TefDesktop.SetDiretorioTrabalho(dir + "tef");
    // As the program does, with this test's screen standing for the sale's payment screen.
    dm->Dialogos.MensagemCliente = [this](const QString& m) {
      // With no charge on the payment screen the lookup gives null and the message is dropped.
      if (auto* o = TFrmTefCobranca::DaTelaPagamento("ROUTE/VENDAPAGAMENTO", tela)) o->txtMensagemCliente->setText(m);
    };
    ASSERT_TRUE(dm->InicializarTef());
  }
  // The test owns the result and deletes it itself. Closing the charge raises fechou but leaves
  // the object alive, so its labels and outcome can still be read afterwards.
  TFrmTefCobranca* Cobranca() {
    auto* o = new TFrmTefCobranca(*ctx, tela, *dm);
    o->OnClose = [this](TFrmCobrancaPai*) { fechou = true; };
    return o;
  }
  // The state of the menu enters the name at 1024 wide, where some screens are drawn both ways and
  // would overwrite each other: "tef-parcelas-menu-aberto-1024x768" against plain
  // "tef-parcelas-1366x768".
  std::string Nome(const char* estado, bool menuAberto) const {
    return std::string("tef-") + estado + (tamanho.width() == 1024 ? (menuAberto ? "-menu-aberto" : "-menu-fechado") : "") +
           "-" + std::to_string(tamanho.width()) + "x" + std::to_string(tamanho.height());
  }
  // Draws the window (and a dialog over it, centred) into the artifacts, failing on a widget that
  // lies outside the window.
  void Foto(const char* estado, QWidget* dialogo = nullptr) {
    kv::sale::test::Esperar(60);
    for (QWidget* w : janela->findChildren<QWidget*>()) {
      // Hidden widgets may keep an old position, and dialogs are windows with coordinates of their
      // own, so neither is measured against the main window.
      if (!w->isVisible() || w->isWindow()) continue;
      const QRect r(w->mapTo(janela.get(), QPoint(0, 0)), w->size());
      EXPECT_TRUE(janela->rect().contains(r))
          << estado << ": " << w->metaObject()->className() << " " << w->objectName().toStdString() << " at "
          << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
    }
    QImage img = janela->grab().toImage();
    // A dialog is a separate window and does not appear in the main window's image, so it is
    // painted on top. A 527x136 dialog on a 1366x768 image goes to 419,316.
    if (dialogo) {
      EXPECT_LE(dialogo->width(), janela->width());
      EXPECT_LE(dialogo->height(), janela->height());
      QPainter p(&img);
      const QImage d = dialogo->grab().toImage();
      const QRect onde((img.width() - d.width()) / 2, (img.height() - d.height()) / 2, d.width(), d.height());
      p.fillRect(onde, Qt::white);  // the dialog's own window, which a grab leaves out
      p.setPen(QColor(0x9C, 0xA3, 0xAF));
      // Shifting the top left corner by one pixel puts the whole outline just outside the dialog,
      // so the image drawn next does not cover it.
      p.drawRect(onde.adjusted(-1, -1, 0, 0));
      p.drawImage(onde.topLeft(), d);
    }
    const QString pasta = QString::fromStdString(kv::test::BinaryPath("artifacts/screenshots"));
    QDir().mkpath(pasta);
    const bool menu = kv::shell::TFrmBackGround::Instance() && kv::shell::TFrmBackGround::Instance()->MenuVisivelAgora();
    ASSERT_TRUE(img.save(pasta + "/" + QString::fromStdString(Nome(estado, menu)) + ".png"));
  }

  std::string dir;
  std::unique_ptr<TDmTef> dm;
  bool fechou = false;
};

TEST_P(TefTelasTest, CobrancaParceladaAguardandoEAprovada) {
  // The events are spaced by 250 ms, and the four NOTHING entries keep the charge waiting after
  // the password message, leaving time to draw that state before the approval.
  Iniciar({{"atraso_evento_ms", 250},
           {"capturas", Json::parse(R"([{"tipo": 6, "eventos": ["DISPLAY:DIGITE A SENHA NO PINPAD", "NOTHING",
             "NOTHING", "NOTHING", "NOTHING", "OK"]}])")}});
  auto* o = Cobranca();
  std::vector<QString> perguntas;
  o->Perguntar = [&](const QString& t, const QString&, const QString&) {
    perguntas.push_back(t);
    return perguntas.size() == 1 ? 2 : 1;  // PARCELADO, EMPRESA PAGA JUROS
  };
  // The questions and the instalment panel come up within this call, so they can be checked right
  // after it; the terminal's part starts once the count is confirmed.
  o->GerarCobrancaTef("-1", "venda", "103", "301", "55", 100, 3);
  EXPECT_EQ(perguntas, (std::vector<QString>{"Qual o tipo do pagamento?", "Pagamento dos juros?"}));
  ASSERT_TRUE(o->lyParcelas->isVisible());
  EXPECT_TRUE(o->EmpresaPagaJuros());
  o->edtQtdeParcelas->setText("3");
  EXPECT_EQ(o->txtValorParcelas->text(), "3x de R$ 33,33");
  EXPECT_EQ(o->Cartao()->size(), QSize(500, 400));
  // At 1024 wide the screen is drawn with the side menu open and closed; at the larger sizes,
  // closed alone.
  for (bool menu : {true, false}) {
    if (tamanho.width() != 1024 && menu) continue;
    janela->MenuVisivel(menu);
    Foto("parcelas");
  }
  o->edtQtdeParcelas->setText("256");
  o->ConfirmarParcelamento();
  EXPECT_TRUE(o->lyParcelas->isVisible()) << "above 255 (the request's one byte) refused";
  o->edtQtdeParcelas->setText("3");
  // Return in the count field confirms like the button does, and this time the charge goes to the
  // terminal; the amount label then spells out the plan, 100 / 3 = 33,33.
  QTest::keyClick(o->edtQtdeParcelas, Qt::Key_Return);
  EXPECT_EQ(o->txtValor->text(), "R$ 100,00 em 3x de R$ 33,33");
  ASSERT_TRUE(Aguardar([&] { return o->txtMensagemCliente->text().contains("DIGITE A SENHA"); }));
  // A customer message reaches the charge only on the sale's payment screen and only its own charge.
  EXPECT_EQ(TFrmTefCobranca::DaTelaPagamento("ROUTE/VENDAPAGAMENTO", tela), o);
  EXPECT_EQ(TFrmTefCobranca::DaTelaPagamento("ROUTE/RECEBERCONTA", tela), nullptr);
  {
    QWidget outra;
    EXPECT_EQ(TFrmTefCobranca::DaTelaPagamento("ROUTE/VENDAPAGAMENTO", &outra), nullptr);
  }
  for (bool menu : {true, false}) {
    if (tamanho.width() != 1024 && menu) continue;
    janela->MenuVisivel(menu);
    Foto("aguardando");
  }
  EXPECT_EQ(o->Cartao()->size(), QSize(500, 400));
  // fechou comes from OnClose, so the outcome, the final message and the recorded movement are
  // read once the charge is over, with 30 seconds as the limit.
  ASSERT_TRUE(Aguardar([&] { return fechou; }, 30000));
  EXPECT_TRUE(o->CobrancaPaga());
  EXPECT_EQ(o->txtMensagemCliente->text(), "APROVADO! \r\nAGUARDE, GERANDO RETORNO PARA O CAIXA...");
  EXPECT_EQ(Num("select fmc_qtde_parcelas from financeiro_movimento_cartao"), 3);
  Foto("aprovada");
  // The charge was built on *dm, so it has to go before TearDown destroys the module.
  delete o;
}

TEST_P(TefTelasTest, DialogosSobreAJanela) {
  Iniciar(Json::object());
  TFrmPergunta p(janela.get());
  p.TxtMensagem->setText("Transacao pendente\r\nErro: Transação Pendente.\r\nRede: DEMO\r\nNSU: NSU101001\r\nVenda: "
                         "-1\r\nValor: R$ 100,00\r\n\r\nConfirmar?");
  p.adjustSize();
  p.show();
  EXPECT_GE(p.TxtMensagem->height(), p.TxtMensagem->heightForWidth(p.TxtMensagem->width())) << "the whole question shows";
  Foto("pergunta", &p);
  TFrmExibeMensagem m(janela.get());
  m.SetMensagem("TRANSACAO NEGADA PELO EMISSOR");
  m.TempoEspera = 10000;
  m.show();
  // Moves the deadline so that the picture shows 7 seconds left at any speed of the machine: 7500
  // ms rounded down.
  m.Limite = QDateTime::currentDateTime().addMSecs(7500);
  m.Tick();
  Foto("contagem", &m);
  TFrmObtemCampo c(janela.get());
  TCampoTef campo;
  campo.Titulo = "INFORME O VALOR DA GORJETA";
  campo.TipoCampo = TTipoCampo::tcoCurrency;
  c.Preencher(campo);
  c.show();
  // Four digits typed as cents, so the picture shows R$ 12,50.
  QTest::keyClicks(c.EdtResposta, "1250");
  Foto("campo-valor", &c);
  TFrmMenuTef menu(*ctx, janela.get());
  menu.SetTitulo("SELECIONE A REDE");
  // These are acquirer names, so the menu is drawn in its form with linked accounts, and none of
  // the three has one here.
  menu.SetOpcoes({"1 - CIELO", "2 - REDE", "3 - STONE"});
  menu.show();
  Foto("menu-adquirentes", &menu);
}

// The library's messages (a decline among them) come on the main window's middle, 527 wide, with or
// without a charge and its side menu; a long message wraps and the window grows to show it whole.
TEST_P(TefTelasTest, AMessageWindowSitsOnTheMainWindowsMiddle) {
  Iniciar(Json::object());
  auto* o = Cobranca();
  int n = 0;
  // The first question gets 2, instalments, and any later one gets 1, which leaves the charge open
  // on its instalment panel behind the messages.
  o->Perguntar = [&](const QString&, const QString&, const QString&) { return ++n == 1 ? 2 : 1; };
  o->GerarCobrancaTef("-1", "venda", "103", "301", "55", 100, 3);
  ASSERT_TRUE(o->lyParcelas->isVisible());
  const QString longa = QStringLiteral("TRANSACAO NEGADA PELO EMISSOR - SALDO INSUFICIENTE PARA A OPERACAO ").repeated(3);
  for (const QString texto : {QStringLiteral("TRANSACAO NEGADA PELO EMISSOR"), longa}) {
    for (bool menu : {true, false}) {
      janela->MenuVisivel(menu);
      // Lets the window settle after the menu opens or closes, before the message is placed over
      // it.
      kv::sale::test::Esperar(60);
      TFrmExibeMensagem m(janela.get());
      m.SetMensagem(texto);
      m.TempoEspera = 10000;
      m.show();
      EXPECT_EQ(m.width(), 527);
      // The distance between the two centres, sideways plus up and down; 10 pixels allow for
      // rounding and frames, while centring on the area beside the menu would miss by far more.
      const QPoint desvio = m.geometry().center() - janela->geometry().center();
      EXPECT_LE(desvio.manhattanLength(), 10) << (menu ? "menu open" : "menu closed");
      EXPECT_GE(m.TxtMensagem->height(), m.TxtMensagem->heightForWidth(m.TxtMensagem->width())) << "the whole text shows";
      if (texto == longa) EXPECT_GT(m.height(), 136);
      // One picture per size is enough: the short text, 29 characters, with the menu open.
      if (menu && texto.size() < 40) Foto("negada", &m);
    }
  }
  delete o;
}

TEST_P(TefTelasTest, PixPeloTerminalSemContaNaoCobra) {
  // This case is about behaviour and not layout, so one of the three sizes is enough.
  if (tamanho.width() != 1366) GTEST_SKIP();
  Iniciar(Json::object());
  auto* o = Cobranca();
  o->SelecionarConta = [](const QString&, bool voltar) {
    EXPECT_TRUE(voltar);
    return QString();
  };
  // The account argument is empty. For classification 7 the account is asked for before anything
  // reaches the terminal, with going back allowed, and the empty answer closes the charge unpaid.
  o->GerarCobrancaTef("-1", "venda", "103", "301", "", 30, 7);
  ASSERT_TRUE(Aguardar([&] { return fechou; }));
  EXPECT_FALSE(o->CobrancaPaga());
  EXPECT_TRUE(Disse("Não é possível gerar cobrança PIX pelo TEF sem vincular uma conta financeira, a operação será "
                    "cancelada!"));
  delete o;
}

// A card with no account runs first and asks for it once approved, with no way back; the movement
// takes the chosen account.
TEST_P(TefTelasTest, CartaoSemContaPedeAContaDepoisDeAprovado) {
  if (tamanho.width() != 1366) GTEST_SKIP();
  Iniciar(Json::object());
  auto* o = Cobranca();
  std::vector<bool> pedidos;
  o->SelecionarConta = [&](const QString& msg, bool voltar) {
    EXPECT_TRUE(msg.startsWith("Informe uma conta bancaria para lançar o financeiro!"));
    EXPECT_EQ(dm->StatusTransacao, TStatusTrasacao::sttFinalizada);  // after the terminal answered
    pedidos.push_back(voltar);
    return QStringLiteral("55");
  };
  o->GerarCobrancaTef("-1", "venda", "104", "301", "", 40, 4);
  // The account is empty here too, but a card does not ask for it during this call; the list of
  // requests must still be empty when it returns.
  EXPECT_TRUE(pedidos.empty());
  ASSERT_TRUE(Aguardar([&] { return fechou; }, 30000));
  EXPECT_TRUE(o->CobrancaPaga());
  // Exactly one request, with going back refused: the card has been approved by then, so the
  // charge has to end with an account.
  EXPECT_EQ(pedidos, std::vector<bool>{false});
  EXPECT_EQ(Num("select fmc_financeiro_conta_idpk from financeiro_movimento_cartao"), 55);
  delete o;
}

// Each case runs once per size, and the size is part of its name, such as
// CobrancaParceladaAguardandoEAprovada/1366x768. The name function must stay with letters, digits
// and underscores, which is all that test names accept.
INSTANTIATE_TEST_SUITE_P(Tamanhos, TefTelasTest,
                         ::testing::Values(QSize(1024, 768), QSize(1366, 768), QSize(1920, 1080)),
                         [](const auto& info) {
                           return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
                         });

}  // namespace
}  // namespace kv::payment
