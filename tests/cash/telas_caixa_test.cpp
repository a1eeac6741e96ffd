// The cash screens in the real main window over a scratch database: the sale screen's cash
// commands open the cash functions overlay, a shift run through the overlay and the register
// screen (withdrawal edited with the supervisor password), the blind closing, the entries list's
// pages, search and late pages, the register search, and pictures at the counter's screen sizes.
#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

#include <QApplication>
#include <QFile>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QTest>

#include "balcao_fixture.h"
#include "cash/screens/frm_caixa.h"
#include "cash/screens/frm_caixa_busca.h"
#include "cash/screens/frm_caixa_funcoes.h"
#include "cash/screens/registro_caixa.h"
#include "cash/screens/widgets_caixa.h"
#include "core/avisos.h"
#include "core/resource_thread.h"
#include "fiscal/nfce/screens/frm_nfce.h"
#include "printing/documentos_impressao.h"
#include "printing/impressoras_falsas.h"
#include "sale/screens/frm_senha_supervisor.h"
#include "sale/screens/frm_venda_finalizada.h"
#include "shell/screens/aguardando.h"
#include "shell/screens/mensagem_aviso.h"
#include "shell/screens/mensagem_pergunta.h"
#include "shell/screens/programa.h"
#include "shell/screens/screen_registry.h"
#include "shell/screens/teclado.h"
#include "shell/screens/util_telas.h"
#include "support/esperas_gui.h"
#include "support/test_env.h"
#include "support/toque.h"

namespace kv::cash::test {
namespace {

using sale::TFuncaoCaixa;
using sale::test::Aguardar;
using sale::test::Esperar;

class TelasCaixaTest : public sale::test::BalcaoTest {
 public:
  void SetUp() override {
    shell::RegisterScreen("ROUTE/CAIXA", [this](QWidget* host) -> shell::TFrmPai* {
      telaCaixa = new TFrmCaixa(*ctx, *caixa, Servicos(), host);
      return telaCaixa;
    });
    shell::RegisterScreen("ROUTE/CAIXABUSCA", [this](QWidget* host) -> shell::TFrmPai* {
      telaBusca = new TFrmCaixaBusca(*ctx, *caixa, host);
      return telaBusca;
    });
    BalcaoTest::SetUp();
    parametros["fechamento_cego_caixa"] = "N";
    overlay = LigarFuncoesCaixa(*ctx, *caixa, Servicos(), [this] { return janela->CamadaSobreposicao(); });
    tela->FrameEnter();
  }
  void TearDown() override {
    // A page of entries may still be read on a worker: it finishes before the database goes.
    kv::core::TMyThread::Aguardar(10000);
    ServicosImpressaoCaixa() = {};
    BalcaoTest::TearDown();
    shell::UnregisterScreen("ROUTE/CAIXA");
    shell::UnregisterScreen("ROUTE/CAIXABUSCA");
  }
  TServicosCaixa Servicos() {
    TServicosCaixa s;
    s.PermitirSincronizacaoAutomatica = [this](bool v) { permitirSinc = v; };
    s.SincronizarAgora = [this] { ++sincronizacoes; };
    s.VerificarPendenciasEnvio = [this] { ++verificacoes; };
    s.AbrirGaveta = [this] {
      if (gaveta) gaveta();
    };
    if (consultarServidor)
      s.ConsultarCaixaAbertoServidor = [this](bool enviarCaixas) {
        ++(enviarCaixas ? consultasComEnvio : consultasSemEnvio);
        while (!liberarConsulta) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (consultaFalha && !enviarCaixas) throw std::runtime_error("connection reset by peer");
        return respostaServidor.load();
      };
    return s;
  }
  TFrmCaixaFuncoes* F() const { return overlay ? overlay->data() : nullptr; }
  bool Aberto() const { return F() && F()->isVisible(); }
  QAction* Acao(const QString& inicio) {
    for (QAction* a : tela->Atalhos())
      if (a->text().startsWith(inicio)) return a;
    return nullptr;
  }
  void Digitar(QLineEdit* e, const QString& texto) {
    e->setFocus();
    e->selectAll();
    // Key clicks carry only ASCII; other texts are put in as a paste would.
    bool ascii = true;
    for (QChar c : texto) ascii = ascii && c.unicode() < 128;
    if (ascii)
      QTest::keyClicks(e, texto);
    else
      e->setText(texto);
    QApplication::processEvents();
  }
  void Confirmar() {
    F()->btnConfirmar->click();
    QApplication::processEvents();
  }
  void FecharOverlay() {
    F()->btnCancelar->click();
    ASSERT_TRUE(Aguardar([&] { return !Aberto(); }));
  }
  void AbrirCaixaTela(const shell::Json& params = shell::Json::object()) {
    janela->Route()->Open("ROUTE/CAIXA", shell::TRouteParams::New(params));
    ASSERT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/CAIXA" && telaCaixa && telaCaixa->isVisible(); }));
    ASSERT_TRUE(Aguardar([&] { return !telaCaixa->Listando(); }));
  }
  void Senha(const QString& senha) {
    ASSERT_TRUE(Aguardar([] { return sale::SenhaSupervisorAberta() != nullptr; }));
    sale::SenhaSupervisorAberta()->edtSenha->setText(senha);
    sale::SenhaSupervisorAberta()->btnConfirmarClick();
    QApplication::processEvents();
  }
  // A sale finished through the domain, paid in cash.
  void VendaDinheiro(int produto, double valor, int pagamento) {
    sale::TVenda v(*ctx, caixa.get());
    Produto(produto, valor);
    v.IniciarNovaVenda();
    ASSERT_FALSE(v.InsereProdutoVenda(1, 0, QString::number(produto), "").isEmpty());
    Pagamento(pagamento, v.VendaIdpk, 1, valor, "Dinheiro");
    ASSERT_TRUE(v.FinalizarVenda());
  }
  void Salvar(const QString& nome) {
    Esperar(80);
    const QString pasta = QString::fromStdString(kv::test::BinaryPath("artifacts/screenshots"));
    QDir().mkpath(pasta);
    const QImage img = janela->grab().toImage();
    ASSERT_EQ(img.size(), tamanho);
    ASSERT_TRUE(img.save(QStringLiteral("%1/caixa-%2-%3x%4.png").arg(pasta, nome).arg(tamanho.width()).arg(tamanho.height())));
  }

  // The printing subsystem's cash layouts over the test's database.
  void UsarLayouts() {
    ServicosImpressaoCaixa() = ImpressaoCaixaPelosLayouts([this] {
      printing::TContextoImpressao c;
      c.Leitura = leitura.get();
      c.Agora = relogio.Agora();
      c.Operador = "Operadora Ana";
      c.DadosEmpresa.Fantasia = "Mercado Exemplo";
      return c;
    });
  }

  TOverlayCaixa overlay;
  TFrmCaixa* telaCaixa = nullptr;
  TFrmCaixaBusca* telaBusca = nullptr;
  std::atomic<bool> permitirSinc{true};
  int sincronizacoes = 0;
  std::atomic<int> verificacoes{0};
  // The server's answer on the opening's check, when a test asks for the check (before SetUp).
  bool consultarServidor = false;
  std::atomic<bool> liberarConsulta{true};
  std::atomic<TConsultaCaixaServidor> respostaServidor{TConsultaCaixaServidor::Nenhum};
  std::atomic<bool> consultaFalha{false};  // the register screen's check raises on its worker
  // The checks asked with and without sending the registers waiting on the device first.
  std::atomic<int> consultasComEnvio{0}, consultasSemEnvio{0};
  std::function<void()> gaveta;  // the drawer command
};

TEST_F(TelasCaixaTest, TheSaleScreensCashCommandsOpenTheOverlayAndNoSaleIsChargedWithoutARegister) {
  ASSERT_TRUE(Acao("Abrir caixa")->isEnabled());
  ASSERT_TRUE(Acao("Fechar caixa")->isEnabled());
  Ler("7891000100103");
  ASSERT_EQ(tela->Cards().size(), 1u);
  tela->btnPagamentoClick();
  EXPECT_TRUE(Disse("Nenhum caixa aberto, é necessário abrir um caixa para fazer vendas!"));
  ASSERT_TRUE(Aberto());
  EXPECT_EQ(F()->Funcoes().Funcao(), TFuncaoCaixa::fcAbertura);
  EXPECT_FALSE(permitirSinc);
  EXPECT_EQ(janela->Route()->ActiveRoute(), "ROUTE/VENDAPDV");  // the payment screen did not open
  QTest::keyClick(F(), Qt::Key_Escape);
  ASSERT_TRUE(Aguardar([&] { return !Aberto(); }));
  EXPECT_TRUE(permitirSinc);
  EXPECT_FALSE(caixa->FuncoesAtualizaram);
  EXPECT_EQ(Count("caixa"), 0);

  Acao("Abrir caixa")->trigger();
  ASSERT_TRUE(Aberto());
  Digitar(F()->edtSaldoInicial, "abc.12,345");  // letters, points and a third decimal do not get in
  EXPECT_EQ(F()->edtSaldoInicial->text(), "12,34");
  Confirmar();
  ASSERT_TRUE(Aguardar([&] { return !Aberto(); }));
  EXPECT_TRUE(permitirSinc);
  EXPECT_TRUE(caixa->FuncoesAtualizaram);
  EXPECT_EQ(sincronizacoes, 1);
  EXPECT_EQ(caixa->Status, sale::TStatusCaixa::scAberto);
  EXPECT_DOUBLE_EQ(Num("select fcl_valor from financeiro_conta_lancamento where fcl_descricao = 'Abertura de caixa'"), 12.34);
  EXPECT_EQ(tela->TextoCaixa(), "Caixa: -1");  // a register not yet uploaded keeps its provisional negative number
  Acao("Abrir caixa")->trigger();
  EXPECT_TRUE(Disse("Já existe um caixa aberto!"));
  EXPECT_FALSE(Aberto());
}

// The opening refuses a value it cannot read and keeps the panel, with nothing opened; a register
// closed at -50 proposes -50,00 for the next one, and that balance is taken even while the
// supervisor's lock keeps the field shut.
TEST_F(TelasCaixaTest, AnOpeningRefusedForItsValueKeepsThePanelAndANegativeProposedBalanceIsTaken) {
  Acao("Abrir caixa")->trigger();
  ASSERT_TRUE(Aberto());
  F()->edtSaldoInicial->setText(QStringLiteral("10,,5"));  // as a paste would put it
  Confirmar();
  Esperar(120);
  EXPECT_TRUE(Aberto());
  EXPECT_EQ(Count("caixa"), 0);
  EXPECT_TRUE(Disse("vírgula"));
  F()->edtSaldoInicial->clear();  // a blank balance is 0
  Confirmar();
  ASSERT_TRUE(Aguardar([&] { return !Aberto(); }));
  EXPECT_DOUBLE_EQ(Num("select fcl_valor from financeiro_conta_lancamento where fcl_descricao = 'Abertura de caixa'"), 0);

  Exec("update caixa set cai_status = 2, cai_saldo_final = -50, cai_data_fechamento = timestamp '2026-03-20 18:00:00'");
  caixa->PreencheCaixaAberto();
  parametros["buscar_saldo_anterior_caixa"] = "S";
  parametros["senha_supervisor"] = "4321";
  parametros["editar_valor_abertura_caixa"] = "S";
  Acao("Abrir caixa")->trigger();
  ASSERT_TRUE(Aberto());
  EXPECT_EQ(F()->edtSaldoInicial->text(), "-50,00");
  EXPECT_FALSE(F()->edtSaldoInicial->isEnabled());
  Confirmar();
  ASSERT_TRUE(Aguardar([&] { return !Aberto(); }));
  EXPECT_EQ(caixa->Status, sale::TStatusCaixa::scAberto);
  EXPECT_DOUBLE_EQ(Num("select fcl_valor from financeiro_conta_lancamento where fcl_descricao = 'Abertura de caixa' "
                       "and fcl_caixa_idpk = '" + caixa->Idpk.toStdString() + "'"), -50);

  // Unlocked, the field passed through on the way to "Confirmar" keeps the negative balance.
  TEdtMoeda campo;
  campo.PermitirNegativo = true;
  campo.setText(QStringLiteral("-50,00"));
  QFocusEvent saida(QEvent::FocusOut);
  QApplication::sendEvent(&campo, &saida);
  EXPECT_EQ(campo.text(), "-50,00");
}

// A finger on a money field: the on-screen keypad opens with the field's name, what it confirms
// comes back in the money format with the focus on the field (so Enter goes on), and "Voltar"
// leaves the field as it was.
TEST_F(TelasCaixaTest, MoneyFieldsOpenTheOnScreenKeypadOnATap) {
  Acao("Abrir caixa")->trigger();
  ASSERT_TRUE(Aberto());
  // With a keyboard at hand, a mouse click only focuses the field.
  qputenv("KORVESSA_TECLADO_FISICO", "S");
  QTest::mouseClick(F()->edtSaldoInicial, Qt::LeftButton);
  EXPECT_FALSE(janela->Teclado() && janela->Teclado()->Aberto());
  kv::test::Tocar(F()->edtSaldoInicial);
  auto* teclado = janela->Teclado();
  ASSERT_TRUE(teclado && teclado->Aberto());
  EXPECT_EQ(teclado->Titulo(), "Saldo Inicial (R$)");
  for (const char* t : {"1", "5", "0", ",", "5"}) teclado->Tecla(QString::fromLatin1(t));
  teclado->Confirmar();
  EXPECT_FALSE(teclado->Aberto());
  EXPECT_EQ(F()->edtSaldoInicial->text(), "150,50");
  ASSERT_TRUE(Aguardar([&] { return F()->edtSaldoInicial->hasFocus(); }));

  kv::test::Tocar(F()->edtSaldoInicial);
  ASSERT_TRUE(teclado->Aberto());
  teclado->Tecla(QStringLiteral("9"));
  teclado->Voltar();
  EXPECT_EQ(F()->edtSaldoInicial->text(), "150,50");
  // The keypad keeps a third decimal; the field says why it is no amount and keeps its own.
  kv::test::Tocar(F()->edtSaldoInicial);
  ASSERT_TRUE(teclado->Aberto());
  teclado->LimparValor();
  for (const char* t : {"4", "7", ",", "3", "7", "5"}) teclado->Tecla(QString::fromLatin1(t));
  EXPECT_EQ(teclado->ValorExibido(), "47,375");
  teclado->Confirmar();
  EXPECT_EQ(janela->MensagemAviso()->Mensagem(), "Valor inválido: informe no máximo dois dígitos de centavos.");
  EXPECT_EQ(F()->edtSaldoInicial->text(), "150,50");
  // Enter in the opening balance only moves on to "Confirmar"; Enter there opens the register.
  QTest::keyClick(F()->edtSaldoInicial, Qt::Key_Return);
  ASSERT_TRUE(Aguardar([&] { return F()->btnConfirmar->hasFocus(); }));
  EXPECT_TRUE(Aberto());
  EXPECT_DOUBLE_EQ(Num("select count(*) from financeiro_conta_lancamento where fcl_descricao = 'Abertura de caixa'"), 0);
  QTest::keyClick(F()->btnConfirmar, Qt::Key_Return);
  ASSERT_TRUE(Aguardar([&] { return !Aberto(); }));
  EXPECT_DOUBLE_EQ(Num("select fcl_valor from financeiro_conta_lancamento where fcl_descricao = 'Abertura de caixa'"), 150.50);
}

TEST_F(TelasCaixaTest, AShiftThroughTheOverlayAndTheRegisterScreen) {
  parametros["senha_supervisor"] = "4321";
  parametros["editar_lancamento_caixa"] = "S";
  Acao("Abrir caixa")->trigger();
  ASSERT_TRUE(Aberto());
  Digitar(F()->edtSaldoInicial, "100,00");
  Confirmar();
  ASSERT_TRUE(Aguardar([&] { return !Aberto(); }));
  const QString id = caixa->Idpk;
  VendaDinheiro(1, 35.50, 1);
  VendaDinheiro(2, 12.25, 2);

  // A withdrawal typed as 5,00 from the sale screen...
  Acao("Lançar sangria")->trigger();
  ASSERT_TRUE(Aberto());
  EXPECT_EQ(F()->txtTitulo->text(), "Lançamento de sangria");
  EXPECT_TRUE(F()->lyCkSangria->isChecked());
  Digitar(F()->edtValorLancamento, "5,00");
  Confirmar();
  // ...shows its slip section: without the printing layouts, its figures and why it cannot print.
  EXPECT_TRUE(F()->rcImpressaoCaixa->isVisible());
  EXPECT_FALSE(F()->btnImprimir->isEnabled());
  EXPECT_FALSE(F()->btnImprimir->toolTip().isEmpty());
  EXPECT_EQ(F()->btnCancelar->text(), "Fechar");
  FecharOverlay();

  // ...is corrected to 50,00 from the register screen, with the supervisor password.
  AbrirCaixaTela();
  ASSERT_EQ(telaCaixa->CaixaIdpk(), id);
  TFrmCardLancamentoCaixa* sangria = nullptr;
  for (auto* c : telaCaixa->Cards())
    if (c->TxtDescricao->TextoCompleto() == "Sangria") sangria = c;
  ASSERT_TRUE(sangria);
  EXPECT_EQ(sangria->TxtValorSaida->text(), "-5,00");
  Exec("insert into usuario (usu_idpk, usu_nome) values (7, 'Operadora Ana')");
  telaCaixa->ExibirDetalhesLancamento(sangria->FLancamentoIdpk);
  ASSERT_TRUE(telaCaixa->rcFundoDetalhes->isVisible());
  // The user's name comes with the server's copy of the entry; a local entry has none yet.
  EXPECT_EQ(telaCaixa->txtUsuarioLanc->text(), "");
  EXPECT_TRUE(telaCaixa->btnEditarLanc->isEnabled());
  EXPECT_FALSE(telaCaixa->btnEstornarLanc->isEnabled());
  telaCaixa->btnEditarLanc->click();
  Senha("errada");
  EXPECT_TRUE(Disse("Senha incorreta!"));
  EXPECT_FALSE(Aberto());
  Senha("4321");
  ASSERT_TRUE(Aguardar([&] { return Aberto(); }));
  EXPECT_TRUE(telaCaixa->rcFundoDetalhes->isVisible());  // the details stay under the overlay
  EXPECT_EQ(F()->txtTitulo->text(), "Edição do lançamento de sangria");
  EXPECT_FALSE(F()->lyCkSuprimento->isEnabled());
  Digitar(F()->edtValorLancamento, "50,00");
  Confirmar();
  FecharOverlay();
  EXPECT_DOUBLE_EQ(Num("select fcl_valor from financeiro_conta_lancamento where fcl_descricao = 'Sangria'"), -50);

  // A top-up of 20,00 from the register screen.
  telaCaixa->btnAdicionarLancamento->click();
  ASSERT_TRUE(Aberto());
  F()->lyCkSuprimento->click();
  EXPECT_EQ(F()->txtTitulo->text(), "Lançamento de suprimento");
  Digitar(F()->edtValorLancamento, "20,00");
  Confirmar();
  FecharOverlay();

  ASSERT_TRUE(Aguardar([&] { return !telaCaixa->Listando(); }));
  EXPECT_EQ(telaCaixa->txtSaldoInicial->text(), "100,00");
  EXPECT_EQ(telaCaixa->txtEntrada->text(), "67,75");
  EXPECT_EQ(telaCaixa->txtSaida->text(), "50,00");
  EXPECT_EQ(telaCaixa->txtSaldoAtual->text(), "117,75");

  // The ordinary closing with a withdrawal of 100,00 at closing.
  Exec("update caixa set sincronizacao = 0");
  telaCaixa->btnFecharCaixa->click();
  ASSERT_TRUE(Aberto());
  ASSERT_TRUE(F()->rcFundoFechamento->isVisible());
  EXPECT_EQ(F()->txtTotalizadorSaldoInicialCaixaValor->text(), "R$ 100,00");
  EXPECT_EQ(F()->txtTotalizadorEntradaCaixaValor->text(), "R$ 67,75");
  EXPECT_EQ(F()->txtTotalizadorSaidaCaixaValor->text(), "R$ 50,00");
  EXPECT_EQ(F()->txtTotalizadorSaldoEsperadoValor->text(), "R$ 117,75");
  EXPECT_EQ(F()->txtFecRetiradaFechamento->text(), "- R$ 0,00");
  EXPECT_EQ(F()->txtFecSaldoAposFechamento->text(), "R$ 117,75");
  Digitar(F()->edtFecRetirada, "100,00");
  EXPECT_EQ(F()->txtFecSaldoAposFechamento->text(), "R$ 17,75");
  EXPECT_EQ(F()->txtFecRetiradaFechamento->text(), QString(QChar(0x2212)) + " R$ 100,00");
  F()->btnConfirmarFechamento->click();
  QApplication::processEvents();
  EXPECT_TRUE(F()->rcImpressaoCaixa->isVisible());
  EXPECT_FALSE(F()->MotivoSemImpressao().isEmpty());
  FecharOverlay();
  EXPECT_TRUE(permitirSinc);

  EXPECT_EQ(Num("select cai_status from caixa"), 2);
  EXPECT_DOUBLE_EQ(Num("select cai_saldo_final from caixa"), 17.75);
  EXPECT_EQ(Num("select sincronizacao from caixa"), 1);
  EXPECT_DOUBLE_EQ(Num("select fcl_valor from financeiro_conta_lancamento where fcl_descricao = 'Fechamento de caixa'"), -100);
  ASSERT_TRUE(Aguardar([&] { return !telaCaixa->Listando(); }));
  EXPECT_EQ(telaCaixa->txtSaldoAtual->text(), "17,75");
  EXPECT_TRUE(telaCaixa->btnReabrirCaixa->isVisible());
  EXPECT_TRUE(telaCaixa->btnAbrirCaixa->isVisible());
  EXPECT_FALSE(telaCaixa->btnFecharCaixa->isVisible());

  // Reopened with the supervisor password, and closed again.
  parametros["reabrir_caixa"] = "S";
  telaCaixa->btnReabrirCaixa->click();
  Senha("4321");
  EXPECT_TRUE(Disse("Caixa reaberto!"));
  EXPECT_EQ(caixa->Idpk, id);
  ASSERT_TRUE(Aguardar([&] { return !telaCaixa->Listando(); }));
  EXPECT_TRUE(telaCaixa->btnFecharCaixa->isVisible());
  telaCaixa->btnFecharCaixa->click();
  EXPECT_EQ(F()->txtTotalizadorSaldoEsperadoValor->text(), "R$ 17,75");
  // The button ignores taps for 100 ms after the first closing's; a person is never that quick.
  ASSERT_TRUE(Aguardar([&] { return F()->btnConfirmarFechamento->isEnabled(); }));
  F()->btnConfirmarFechamento->click();
  ASSERT_TRUE(Aguardar([&] { return F()->rcImpressaoCaixa->isVisible(); }));
  FecharOverlay();
  EXPECT_EQ(Num("select cai_status from caixa"), 2);
  EXPECT_DOUBLE_EQ(Num("select cai_saldo_final from caixa"), 17.75);
}

TEST_F(TelasCaixaTest, BlindClosingShowsTheDifferencesAfterConfirm) {
  parametros["fechamento_cego_caixa"] = "S";
  Exec("insert into forma_pagamento (fop_idpk, fop_empresa_idpk, fop_descricao, fop_classificacao, fop_status) "
       "values (101, 1, 'Dinheiro', 1, 1)");
  caixa->AbrirNovoCaixa(relogio.Agora());
  caixa->LancarMovimento(sale::TTipoLancamentoCaixa::tcAbertura, 100, "");
  VendaDinheiro(1, 80, 1);
  AbrirCaixaTela();
  telaCaixa->btnFecharCaixa->click();
  ASSERT_TRUE(Aberto());
  EXPECT_EQ(F()->txtTitulo->text(), "Fechamento às cegas");
  EXPECT_FALSE(F()->txtSaldoAtualCego->isVisible());  // nothing computed is shown before the check
  ASSERT_EQ(F()->CardsFormaPgto.size(), 1u);
  // A cash register not numbered by the server yet: its negative number as stored.
  EXPECT_TRUE(Str("select cai_numero from caixa").startsWith("-"));
  EXPECT_EQ(F()->txtNumeroCaixa->text(), Str("select cai_numero from caixa"));
  Digitar(F()->edtSaldoInicialCego, "100,00");
  Digitar(F()->CardsFormaPgto[0]->EdtFormaPgtoCaixaCego, "75,00");
  Digitar(F()->edtSuprimentoCego, "5,00");
  Digitar(F()->edtSaldoFinalCego, "180,00");
  Confirmar();
  EXPECT_EQ(F()->txtDiferencaSaldoInicialCego->text(), "Correto");
  EXPECT_EQ(F()->CardsFormaPgto[0]->TxtDiferencaCego->text(), "Falta: 5,00");
  EXPECT_EQ(F()->txtDiferencaSuprimentoCego->text(), "Sobra: 5,00");
  EXPECT_EQ(F()->txtDiferencaSaldoAtualCego->text(), "Correto");
  EXPECT_EQ(F()->btnConfirmar->text(), "Finalizar e imprimir");
  EXPECT_TRUE(F()->btnEditarFechamentoCego->isVisible());
  EXPECT_EQ(Num("select cai_status from caixa"), 2);
  EXPECT_DOUBLE_EQ(Num("select cai_saldo_final from caixa"), 180);
  EXPECT_TRUE(Str("select cai_fechamento_cego from caixa").startsWith("{\"saldo_inicial\":"));

  // "Editar" asks, reopens the values, and the next confirm replaces the document only.
  F()->btnEditarFechamentoCego->click();
  ASSERT_TRUE(shell::ExisteMensagemPerguntaAberta());
  janela->MensagemPergunta()->ActSim();
  EXPECT_TRUE(F()->edtSaldoFinalCego->isEnabled());
  Digitar(F()->edtSaldoFinalCego, "170,00");
  Confirmar();
  EXPECT_EQ(F()->txtDiferencaSaldoAtualCego->text(), "Falta: 10,00");
  EXPECT_DOUBLE_EQ(Num("select cai_saldo_final from caixa"), 180);
  EXPECT_TRUE(Str("select cai_fechamento_cego from caixa").contains("\"valor_informado\":170"));
  Confirmar();  // "Finalizar e imprimir"
  EXPECT_TRUE(F()->rcImpressaoCaixa->isVisible());
  EXPECT_FALSE(F()->btnConfirmar->isVisible());
  FecharOverlay();
}

// A withdrawal above the cash in the drawer is posted as typed, without a question: the drawer may
// hold what the register does not know of.
TEST_F(TelasCaixaTest, AWithdrawalAboveTheCashIsPostedAsTyped) {
  caixa->AbrirNovoCaixa(relogio.Agora(), 100.0);
  AbrirCaixaTela();
  telaCaixa->btnAdicionarLancamento->click();
  ASSERT_TRUE(Aberto());
  Digitar(F()->edtValorLancamento, "1.000,00");
  Confirmar();
  EXPECT_FALSE(shell::ExisteMensagemPerguntaAberta());
  EXPECT_DOUBLE_EQ(Num("select fcl_valor from financeiro_conta_lancamento where fcl_descricao = 'Sangria'"), -1000);
  EXPECT_TRUE(F()->rcImpressaoCaixa->isVisible());
  FecharOverlay();
}

// A blind closing whose write fails says so once and leaves the panel as it was: the amounts still
// open to correct, "Confirmar" on the button, nothing compared, and the register open. Tried again,
// it closes.
TEST_F(TelasCaixaTest, ABlindClosingThatFailsKeepsThePanelWithOneTrueMessage) {
  parametros["fechamento_cego_caixa"] = "S";
  caixa->AbrirNovoCaixa(relogio.Agora());
  caixa->LancarMovimento(sale::TTipoLancamentoCaixa::tcAbertura, 100, "");
  AbrirCaixaTela();
  telaCaixa->btnFecharCaixa->click();
  ASSERT_TRUE(Aberto());
  Digitar(F()->edtSaldoFinalCego, "100,00");
  const std::string antes = DumpAll();
  Falhar("update", "caixa", "new.cai_status = 2");
  notificador.avisos.clear();
  notificador.erros.clear();
  Confirmar();
  ASSERT_EQ(notificador.avisos.size(), 1u);
  ASSERT_EQ(notificador.erros.size(), 1u);
  EXPECT_TRUE(notificador.erros.front().startsWith("FecharCaixa:")) << notificador.erros.front().toStdString();
  EXPECT_TRUE(Disse("Não foi possível fechar o caixa. Nada foi lançado e o caixa continua aberto"));
  EXPECT_EQ(F()->btnConfirmar->text(), "Confirmar");
  EXPECT_EQ(F()->btnCancelar->text(), "Voltar");
  EXPECT_FALSE(F()->btnEditarFechamentoCego->isVisible());
  EXPECT_FALSE(F()->txtDiferencaSaldoAtualCego->isVisible());
  EXPECT_TRUE(F()->edtSaldoFinalCego->isEnabled());
  EXPECT_EQ(DumpAll(), antes);
  EXPECT_EQ(caixa->Status, sale::TStatusCaixa::scAberto);

  Exec("drop trigger falha_1");
  Confirmar();
  EXPECT_EQ(F()->btnConfirmar->text(), "Finalizar e imprimir");
  EXPECT_EQ(Num("select cai_status from caixa"), 2);
  FecharOverlay();
}

// An edit after the blind closing whose store fails says so once and keeps the amounts open: the
// comparison on screen would otherwise stand for a document that the printouts and the upload never
// see. The register's status that cannot be read says the same, not that the register stays open.
TEST_F(TelasCaixaTest, ABlindClosingEditThatCannotBeStoredStaysOpenToEdit) {
  parametros["fechamento_cego_caixa"] = "S";
  caixa->AbrirNovoCaixa(relogio.Agora());
  caixa->LancarMovimento(sale::TTipoLancamentoCaixa::tcAbertura, 100, "");
  AbrirCaixaTela();
  telaCaixa->btnFecharCaixa->click();
  ASSERT_TRUE(Aberto());
  Digitar(F()->edtSaldoFinalCego, "100,00");
  Confirmar();
  ASSERT_EQ(Num("select cai_status from caixa"), 2);
  F()->btnEditarFechamentoCego->click();
  ASSERT_TRUE(shell::ExisteMensagemPerguntaAberta());
  janela->MensagemPergunta()->ActSim();

  const QString falha = "Não foi possível guardar o fechamento às cegas. Tente novamente.";
  auto ficouParaEditar = [&] {
    EXPECT_EQ(F()->btnConfirmar->text(), "Confirmar");
    EXPECT_FALSE(F()->btnEditarFechamentoCego->isVisible());
    EXPECT_FALSE(F()->txtDiferencaSaldoAtualCego->isVisible());
    EXPECT_TRUE(F()->edtSaldoFinalCego->isEnabled());
  };
  auto erros = [&] {
    int n = 0;
    for (const auto& a : notificador.avisos) n += a.tipo == "erro";
    return n;
  };
  Digitar(F()->edtSaldoFinalCego, "90,00");
  const std::string antes = DumpAll();
  Falhar("update", "caixa", "1 = 1");
  notificador.avisos.clear();
  notificador.erros.clear();
  Confirmar();
  EXPECT_EQ(erros(), 1);
  EXPECT_TRUE(Disse(falha));
  ASSERT_EQ(notificador.erros.size(), 1u);
  EXPECT_TRUE(notificador.erros.front().startsWith("GuardarJsonFechamentoCaixaCego:"));
  ficouParaEditar();
  EXPECT_EQ(DumpAll(), antes);
  EXPECT_TRUE(Str("select cai_fechamento_cego from caixa").contains("\"valor_informado\":100"));

  // The status unreadable: the column is gone for the moment.
  Exec("drop trigger falha_1");
  Exec("alter table caixa alter column cai_status to cai_status_fora");
  notificador.avisos.clear();
  notificador.erros.clear();
  Confirmar();
  EXPECT_EQ(erros(), 1);
  EXPECT_TRUE(Disse(falha));
  EXPECT_FALSE(Disse("continua aberto"));
  ficouParaEditar();
  Exec("alter table caixa alter column cai_status_fora to cai_status");

  Confirmar();
  EXPECT_EQ(F()->btnConfirmar->text(), "Finalizar e imprimir");
  EXPECT_TRUE(Str("select cai_fechamento_cego from caixa").contains("\"valor_informado\":90"));
  FecharOverlay();
}

// The blind closing by keyboard alone: Tab (and Shift+Tab) and Enter walk the amounts in order, the
// payment forms' among them, and then "Confirmar", without leaving the overlay; typed digits replace the
// amount shown; Enter on the last amount does nothing (a slip must not close the register), Tab reaches
// "Confirmar" and Enter there compares; Enter again goes on to the printouts.
// The counter's own commands win over the search field's editing keys: Ctrl+E (withdrawal/top-up) runs
// with the field holding the keyboard and a text in it, which stays.
TEST_F(TelasCaixaTest, CtrlEFromTheSearchFieldOpensTheWithdrawal) {
  caixa->AbrirNovoCaixa(relogio.Agora());
  QLineEdit* busca = tela->CampoBusca();
  busca->setFocus();
  QTest::keyClicks(busca, "feij");
  ASSERT_TRUE(busca->hasFocus());
  Tecla(Qt::Key_E, Qt::ControlModifier);
  ASSERT_TRUE(Aguardar([&] { return Aberto(); }));
  EXPECT_EQ(F()->Funcoes().Funcao(), TFuncaoCaixa::fcLancamento);
  EXPECT_EQ(busca->text(), "feij");
  FecharOverlay();
}

// A top-up by keys alone: Ctrl+E opens on "Sangria" with the keyboard in the value; Shift+Tab reaches
// the options, Enter or Space chooses one and the keyboard stays on it; Tab goes back to the value,
// and the entry posted is a top-up.
TEST_F(TelasCaixaTest, ATopUpIsChosenAndPostedByKeysAlone) {
  caixa->AbrirNovoCaixa(relogio.Agora());
  tela->CampoBusca()->setFocus();
  Tecla(Qt::Key_E, Qt::ControlModifier);
  ASSERT_TRUE(Aguardar([&] { return Aberto() && QApplication::focusWidget() == F()->edtValorLancamento; }));
  EXPECT_TRUE(F()->lyCkSangria->isChecked());
  const auto foco = [](QWidget* w) { return Aguardar([w] { return QApplication::focusWidget() == w && w->isEnabled(); }); };
  Tecla(Qt::Key_Backtab, Qt::ShiftModifier);
  ASSERT_TRUE(foco(F()->lyCkSuprimento));
  Tecla(Qt::Key_Return);
  EXPECT_TRUE(F()->lyCkSuprimento->isChecked());
  EXPECT_FALSE(F()->lyCkSangria->isChecked());
  EXPECT_EQ(F()->txtTitulo->text(), "Lançamento de suprimento");
  ASSERT_TRUE(foco(F()->lyCkSuprimento));  // the double-tap guard gave it back
  Tecla(Qt::Key_Backtab, Qt::ShiftModifier);
  ASSERT_TRUE(foco(F()->lyCkSangria));
  Tecla(Qt::Key_Space);
  EXPECT_TRUE(F()->lyCkSangria->isChecked());
  ASSERT_TRUE(foco(F()->lyCkSangria));
  Tecla(Qt::Key_Tab);
  ASSERT_TRUE(foco(F()->lyCkSuprimento));
  Tecla(Qt::Key_Space);
  EXPECT_TRUE(F()->lyCkSuprimento->isChecked());
  ASSERT_TRUE(foco(F()->lyCkSuprimento));
  Tecla(Qt::Key_Tab);
  ASSERT_TRUE(foco(F()->edtValorLancamento));
  Digitar(F()->edtValorLancamento, "20,00");
  Tecla(Qt::Key_Return);
  ASSERT_TRUE(foco(F()->edtObservacao));
  QTest::keyClicks(F()->edtObservacao, "Troco");
  Tecla(Qt::Key_Return);
  ASSERT_TRUE(Aguardar([&] { return F()->txtTitulo->text() == "Impressão"; }));
  EXPECT_DOUBLE_EQ(Num("select fcl_valor from financeiro_conta_lancamento where fcl_descricao = 'Suprimento'"), 20);
  FecharOverlay();
}

// A synchronisation that ends while the register's overlay is open refreshes the counter under it: the
// overlay's field keeps the keyboard (typed amounts must not land in the search field behind), and the
// search field has it back once the overlay closes.
TEST_F(TelasCaixaTest, TheCounterRefreshedUnderTheRegisterOverlayLeavesItTheKeyboard) {
  caixa->AbrirNovoCaixa(relogio.Agora());
  QLineEdit* busca = tela->CampoBusca();
  busca->setFocus();
  Tecla(Qt::Key_E, Qt::ControlModifier);
  ASSERT_TRUE(Aguardar([&] { return Aberto() && QApplication::focusWidget() == F()->edtValorLancamento; }));
  tela->AtualizarTela();
  Esperar(50);
  EXPECT_EQ(QApplication::focusWidget(), F()->edtValorLancamento);
  QTest::keyClicks(QApplication::focusWidget(), "20");
  EXPECT_TRUE(busca->text().isEmpty());
  FecharOverlay();
  EXPECT_TRUE(Aguardar([&] { return busca->hasFocus(); }));
}

TEST_F(TelasCaixaTest, BlindClosingByKeyboardWalksTheAmountsInOrder) {
  UsarLayouts();
  parametros["fechamento_cego_caixa"] = "S";
  Exec("insert into forma_pagamento (fop_idpk, fop_empresa_idpk, fop_descricao, fop_classificacao, fop_status) "
       "values (101, 1, 'Dinheiro', 1, 1)");
  Exec("insert into forma_pagamento (fop_idpk, fop_empresa_idpk, fop_descricao, fop_classificacao, fop_status) "
       "values (102, 1, 'Cheque', 2, 1)");
  caixa->AbrirNovoCaixa(relogio.Agora());
  caixa->LancarMovimento(sale::TTipoLancamentoCaixa::tcAbertura, 100, "");
  VendaDinheiro(1, 80, 1);
  AbrirCaixaTela();
  telaCaixa->btnFecharCaixa->click();
  ASSERT_TRUE(Aberto());
  ASSERT_GE(F()->CardsFormaPgto.size(), 1u);
  std::vector<QWidget*> ordem{F()->edtSaldoInicialCego};
  for (auto* c : F()->CardsFormaPgto) ordem.push_back(c->EdtFormaPgtoCaixaCego);
  for (QWidget* w : {static_cast<QWidget*>(F()->edtSuprimentoCego), static_cast<QWidget*>(F()->edtSangriaCego),
                     static_cast<QWidget*>(F()->edtSaldoFinalCego), static_cast<QWidget*>(F()->btnConfirmar)})
    ordem.push_back(w);
  ASSERT_TRUE(Aguardar([&] { return QApplication::focusWidget() == ordem[0]; }));
  for (size_t i = 1; i <= ordem.size(); ++i) {
    Tecla(Qt::Key_Tab);
    Esperar(30);
    EXPECT_EQ(QApplication::focusWidget(), ordem[i % ordem.size()]) << "Tab " << i;
  }
  Tecla(Qt::Key_Backtab, Qt::ShiftModifier);
  Esperar(30);
  EXPECT_EQ(QApplication::focusWidget(), ordem.back());
  Tecla(Qt::Key_Tab);
  Esperar(30);
  ASSERT_EQ(QApplication::focusWidget(), ordem[0]);

  // Enter walks them as the amounts are typed over the ones shown.
  const size_t ultimo = ordem.size() - 2;
  for (size_t i = 0; i <= ultimo; ++i) {
    ASSERT_EQ(QApplication::focusWidget(), ordem[i]) << "Enter " << i;
    QTest::keyClicks(ordem[i], i == 0 ? "100" : "5");
    EXPECT_TRUE(static_cast<QLineEdit*>(ordem[i])->text() == (i == 0 ? "100" : "5"));
    Tecla(Qt::Key_Return);
    Esperar(30);
  }
  // Enter on "Saldo final" stayed there and closed nothing.
  EXPECT_EQ(QApplication::focusWidget(), ordem[ultimo]);
  EXPECT_EQ(F()->btnConfirmar->text(), "Confirmar");
  EXPECT_TRUE(caixa->ExisteCaixaAberto());
  Tecla(Qt::Key_Tab);
  Esperar(30);
  ASSERT_EQ(QApplication::focusWidget(), F()->btnConfirmar);
  Tecla(Qt::Key_Return);
  Esperar(30);
  EXPECT_EQ(F()->btnConfirmar->text(), "Finalizar e imprimir");
  EXPECT_EQ(F()->txtDiferencaSaldoInicialCego->text(), "Correto");
  Tecla(Qt::Key_Return);
  EXPECT_TRUE(F()->rcImpressaoCaixa->isVisible());
  // Tab reaches the printouts' buttons ("Salvar em PDF", then "Imprimir selecionado"), and Enter on a
  // report's tab switches to it.
  std::vector<QWidget*> alcancados;
  for (int i = 0; i < 8; ++i) {
    Tecla(Qt::Key_Tab);
    Esperar(30);
    alcancados.push_back(QApplication::focusWidget());
  }
  const auto pos = [&](QWidget* w) { return std::find(alcancados.begin(), alcancados.end(), w) - alcancados.begin(); };
  ASSERT_LT(pos(F()->btnSalvarPdf), 8);
  EXPECT_EQ(pos(F()->btnImprimir), pos(F()->btnSalvarPdf) + 1);
  ASSERT_TRUE(F()->btnSalvarPdf->isEnabled());
  for (int i = 0; i < 8 && QApplication::focusWidget() != F()->btnCompleto; ++i) {
    Tecla(Qt::Key_Tab);
    Esperar(30);
  }
  ASSERT_EQ(QApplication::focusWidget(), F()->btnCompleto);
  Tecla(Qt::Key_Return);
  EXPECT_TRUE(F()->btnCompleto->isChecked());
  // The complete report, longer than its area, scrolls down to its last line.
  Esperar(30);
  QScrollBar* rolagem = F()->vertScrollImpressao->verticalScrollBar();
  rolagem->setValue(rolagem->maximum());
  Esperar(30);
  QWidget* pagina = F()->Documentos()[F()->DocIndex()].Pagina;
  QWidget* vista = F()->vertScrollImpressao->viewport();
  EXPECT_GT(rolagem->maximum(), 0);
  EXPECT_LE(pagina->mapTo(vista, QPoint(0, pagina->height())).y(), vista->height());
  Tecla(Qt::Key_Escape);
  ASSERT_TRUE(Aguardar([&] { return !Aberto(); }));
}

TEST_F(TelasCaixaTest, TheEntriesListPagesSearchesAndDropsALatePage) {
  caixa->AbrirNovoCaixa(relogio.Agora());
  const std::string id = caixa->Idpk.toStdString();
  for (int i = 0; i < 63; ++i)
    Exec("insert into financeiro_conta_lancamento (fcl_idpk, fcl_empresa_idpk, fcl_caixa_idpk, fcl_tipo, fcl_valor, "
         "fcl_descricao, fcl_data_insercao) values (" + std::to_string(-100 - i) + ", 1, '" + id + "', 4, 1, " +
         (i == 10 ? "'Venda - Açúcar'" : i == 20 ? "'Venda - AÇÚCAR'" : "'Venda - Arroz'") +
         ", timestamp '2026-03-20 08:00:00' + " + std::to_string(i) + " / 86400e0)");
  AbrirCaixaTela();
  ASSERT_TRUE(Aguardar([&] { return telaCaixa->Cards().size() == 30; }));
  // Scrolling to the end paints the last card, which asks for the next page.
  QScrollBar* barra = telaCaixa->vsLancamentos->verticalScrollBar();
  for (int esperado : {60, 63})
    ASSERT_TRUE(Aguardar([&] {
      barra->setValue(barra->maximum());
      return telaCaixa->Cards().size() == esperado;
    })) << telaCaixa->Cards().size();
  Esperar(200);
  barra->setValue(barra->maximum());
  Esperar(200);
  EXPECT_EQ(telaCaixa->Cards().size(), 63);  // an empty page ends the loading
  telaCaixa->edtBuscar->setText("acucar");
  QTest::keyClick(telaCaixa->edtBuscar, Qt::Key_Return);
  ASSERT_TRUE(Aguardar([&] { return telaCaixa->Cards().size() == 2; }));
  EXPECT_EQ(telaCaixa->Cards()[1]->TxtDescricao->TextoCompleto(), "Venda - AÇÚCAR");

  // A page that arrives after the screen was left adds nothing.
  telaCaixa->edtBuscar->clear();
  telaCaixa->IniciarListagem(true);
  janela->Route()->Open("ROUTE/VENDAPDV");
  ASSERT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/VENDAPDV"; }));
  Esperar(200);
  EXPECT_TRUE(telaCaixa->Cards().isEmpty());
}

// Without a pointer: Tab reaches the register screen's buttons and Space presses the one with the
// keyboard ("Adicionar Lançamento" opens the entry overlay).
TEST_F(TelasCaixaTest, TheRegisterScreensButtonsAreReachedByTabAndPressedByTheKeyboard) {
  ASSERT_TRUE(caixa->AbrirNovoCaixa(relogio.Agora()));
  AbrirCaixaTela();
  telaCaixa->edtBuscar->setFocus();
  ASSERT_TRUE(Aguardar([&] { return QApplication::focusWidget() == telaCaixa->edtBuscar; }));
  QSet<QWidget*> alcancados;
  for (int i = 0; i < 20 && QApplication::focusWidget() != telaCaixa->btnAdicionarLancamento; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    alcancados << QApplication::focusWidget();
  }
  EXPECT_TRUE(alcancados.contains(telaCaixa->btnFecharCaixa));
  ASSERT_EQ(QApplication::focusWidget(), telaCaixa->btnAdicionarLancamento);
  QTest::keyClick(telaCaixa->btnAdicionarLancamento, Qt::Key_Space);
  ASSERT_TRUE(Aguardar([&] { return Aberto(); }));
  EXPECT_EQ(F()->Funcoes().Funcao(), TFuncaoCaixa::fcLancamento);
  FecharOverlay();
  telaCaixa->btnVerCaixas->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(QApplication::focusWidget(), telaCaixa->btnVerCaixas);
}

// At the counter's narrowest screen the entries' columns sit under their headings, with or without the
// pending and error markers, and the last column is never under the scroll bar.
class TelasCaixa1024 : public TelasCaixaTest {
 public:
  void SetUp() override {
    tamanho = QSize(1024, 768);
    TelasCaixaTest::SetUp();
  }
};

TEST_F(TelasCaixa1024, TheEntriesColumnsLineUpWithTheirHeadingsAndClearTheScrollBar) {
  // A sale's description is read whole; one longer than two lines of its column is shortened.
  static constexpr const char* kVenda = "Venda 2 - Cartão de Crédito - Mariana Ribeiro";
  static constexpr const char* kLonga =
      "Devolução - Dinheiro - Um cliente de nome bem comprido - com uma observação que passa de duas linhas da "
      "coluna de descrição de um lançamento";
  caixa->AbrirNovoCaixa(relogio.Agora());
  const std::string id = caixa->Idpk.toStdString();
  for (int i = 0; i < 20; ++i)
    Exec("insert into financeiro_conta_lancamento (fcl_idpk, fcl_empresa_idpk, fcl_caixa_idpk, fcl_tipo, fcl_valor, "
         "fcl_descricao, fcl_data_insercao, sincronizacao, erro_sincronizacao) values (" + std::to_string(-100 - i) +
         ", 1, '" + id + "', " + (i % 2 ? "12, -15, '" + std::string(kLonga) : "4, 1234.5, '" + std::string(kVenda)) + "', " +
         "timestamp '2026-03-20 08:00:00' + " + std::to_string(i) + " / 86400e0, " + (i % 3 ? "1" : "0") + ", " +
         (i % 4 == 0 ? "'recusado'" : "null") + ")");
  AbrirCaixaTela();
  ASSERT_TRUE(Aguardar([&] { return telaCaixa->Cards().size() == 20; }));
  Esperar(100);
  QMap<QString, QLabel*> cabecalho;
  auto* cab = telaCaixa->findChild<QFrame*>(QStringLiteral("cabecalhoLista"));
  ASSERT_TRUE(cab);
  for (auto* l : cab->findChildren<QLabel*>()) cabecalho[l->text()] = l;
  const auto faixa = [&](QWidget* w) {
    const QPoint p = w->mapTo(janela.get(), QPoint(0, 0));
    return std::pair<int, int>(p.x(), p.x() + w->width());
  };
  QWidget* viewport = telaCaixa->vsLancamentos->viewport();
  const int direitaVisivel = viewport->mapTo(janela.get(), QPoint(viewport->width(), 0)).x();
  // Within the pixel of the card's border.
  const auto alinhados = [&](QWidget* a, QWidget* b) {
    return std::abs(faixa(a).first - faixa(b).first) <= 2 && std::abs(faixa(a).second - faixa(b).second) <= 2;
  };
  for (auto* card : telaCaixa->Cards()) {
    EXPECT_TRUE(alinhados(card->TxtValor, cabecalho.value("Valor"))) << faixa(card->TxtValor).first;
    EXPECT_TRUE(alinhados(card->TxtValorEntrada, cabecalho.value("Entrada"))) << faixa(card->TxtValorEntrada).first;
    EXPECT_TRUE(alinhados(card->TxtValorSaida, cabecalho.value(QStringLiteral("Saída")))) << faixa(card->TxtValorSaida).first;
    EXPECT_LE(faixa(card->TxtValorSaida).second, direitaVisivel);
    // Shown in two lines at most, inside its column: whole, or ending in "…" with the whole as the hint.
    const QString mostrado = card->TxtDescricao->text();
    const QStringList linhas = mostrado.split(QLatin1Char('\n'));
    EXPECT_LE(linhas.size(), 2) << mostrado.toStdString();
    for (const QString& l : linhas)
      EXPECT_LE(card->TxtDescricao->fontMetrics().horizontalAdvance(l), card->TxtDescricao->contentsRect().width());
    EXPECT_LE(card->TxtDescricao->fontMetrics().lineSpacing() * linhas.size(), card->TxtDescricao->contentsRect().height());
    if (card->TxtDescricao->TextoCompleto() == QString::fromUtf8(kVenda)) {
      EXPECT_EQ(QString(mostrado).replace(QLatin1Char('\n'), QLatin1Char(' ')), QString::fromUtf8(kVenda));
    } else {
      EXPECT_TRUE(mostrado.endsWith(QChar(0x2026))) << mostrado.toStdString();
      EXPECT_EQ(card->TxtDescricao->toolTip(), QString::fromUtf8(kLonga));
    }
  }
  EXPECT_LE(faixa(cabecalho.value(QStringLiteral("Saída"))).second, direitaVisivel);
}

// At 1024x768: the closing's movement table shows a negative net total as "R$ 2,10" in red; the
// withdrawal at closing is on screen without scrolling; in the blind closing a form's field taken by a
// tap is scrolled whole into view, and the comparison shows two long payment-form names that differ
// only at the end whole, over more lines.
TEST_F(TelasCaixa1024, TheClosingShowsANegativeTotalInRedAndEveryNameWhole) {
  const QString longo = QStringLiteral("CARTÃO DE CRÉDITO PARCELADO ADMINISTRADORA SUL");
  const QString longo2 = QStringLiteral("CARTÃO DE CRÉDITO PARCELADO ADMINISTRADORA NORTE");
  Exec("insert into forma_pagamento (fop_idpk, fop_empresa_idpk, fop_descricao, fop_classificacao, fop_status) "
       "values (101, 1, 'Dinheiro', 1, 1)");
  Exec("insert into forma_pagamento (fop_idpk, fop_empresa_idpk, fop_descricao, fop_classificacao, fop_status) "
       "values (102, 1, '" + longo.toStdString() + "', 3, 1)");
  Exec("insert into forma_pagamento (fop_idpk, fop_empresa_idpk, fop_descricao, fop_classificacao, fop_status) "
       "values (103, 1, '" + longo2.toStdString() + "', 3, 1)");
  for (int f = 104; f <= 106; ++f)
    Exec("insert into forma_pagamento (fop_idpk, fop_empresa_idpk, fop_descricao, fop_classificacao, fop_status) "
         "values (" + std::to_string(f) + ", 1, 'Cartão de débito " + std::to_string(f) + "', 4, 1)");
  ASSERT_TRUE(caixa->AbrirNovoCaixa(relogio.Agora(), 100.0));
  caixa->LancarMovimento(sale::TTipoLancamentoCaixa::tcSangria, 2.10, "");
  AbrirCaixaTela();
  telaCaixa->btnFecharCaixa->click();
  ASSERT_TRUE(Aberto());
  ASSERT_TRUE(F()->rcFundoFechamento->isVisible());
  auto* total = qobject_cast<QLabel*>(F()->gridComposicao->itemAtPosition(7, 3)->widget());
  ASSERT_TRUE(total);
  EXPECT_EQ(total->text(), "R$ 2,10");
  EXPECT_TRUE(total->styleSheet().contains("rgba(196,62,62")) << total->styleSheet().toStdString();
  auto* sangrias = qobject_cast<QLabel*>(F()->gridComposicao->itemAtPosition(5, 3)->widget());
  ASSERT_TRUE(sangrias);
  EXPECT_EQ(sangrias->text(), "- R$ 2,10");
  // The withdrawal field and the confirm are both inside the window.
  Esperar(80);
  for (QWidget* w : {static_cast<QWidget*>(F()->edtFecRetirada), static_cast<QWidget*>(F()->btnConfirmarFechamento)}) {
    const QRect r(w->mapTo(janela.get(), QPoint(0, 0)), w->size());
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(janela->rect().contains(r)) << r.y() << "+" << r.height();
  }
  FecharOverlay();

  parametros["fechamento_cego_caixa"] = "S";
  telaCaixa->btnFecharCaixa->click();
  ASSERT_TRUE(Aberto());
  Esperar(80);
  // A form's field taken by a tap comes whole into view in the forms' own scroll box, also the last
  // one, below the box's first rows; so does the first again.
  ASSERT_GE(F()->CardsFormaPgto.size(), 6u);
  QWidget* ultimo = F()->CardsFormaPgto.back()->EdtFormaPgtoCaixaCego;
  QWidget* primeiro = F()->CardsFormaPgto.front()->EdtFormaPgtoCaixaCego;
  QScrollArea* formas = nullptr;
  for (QWidget* p = ultimo->parentWidget(); p && !formas; p = p->parentWidget()) formas = qobject_cast<QScrollArea*>(p);
  ASSERT_TRUE(formas);
  const auto inteiroNaVista = [&](QWidget* w) {
    QWidget* vista = formas->viewport();
    return vista->rect().contains(QRect(w->mapTo(vista, QPoint(0, 0)), w->size()));
  };
  ASSERT_GT(formas->verticalScrollBar()->maximum(), 0);  // the box does scroll here
  formas->verticalScrollBar()->setValue(0);
  ASSERT_FALSE(inteiroNaVista(ultimo));
  for (QWidget* campo : {ultimo, primeiro}) {
    campo->setFocus(Qt::MouseFocusReason);
    Esperar(40);
    EXPECT_TRUE(inteiroNaVista(campo)) << "y " << campo->mapTo(formas->viewport(), QPoint(0, 0)).y();
  }
  Digitar(F()->edtSaldoFinalCego, "97,90");
  Confirmar();  // the comparison, with its three columns beside the names
  Esperar(80);
  TFrmCardFormaPgtoCaixaCego* cartao = nullptr;
  for (auto* c : F()->CardsFormaPgto)
    if (c->Descricao == longo) cartao = c;
  ASSERT_TRUE(cartao);
  QLabel* nome = cartao->TxtFormaPgtoCaixaCego;
  EXPECT_EQ(nome->text(), longo);
  EXPECT_TRUE(nome->wordWrap());
  EXPECT_GE(nome->height(), nome->heightForWidth(nome->width())) << nome->width();
  EXPECT_GT(nome->height(), nome->fontMetrics().height() + 4);  // on more than one line
  // The value columns keep their room within the window.
  const QPoint direita = cartao->EdtFormaPgtoCaixaCego->mapTo(janela.get(), QPoint(cartao->EdtFormaPgtoCaixaCego->width(), 0));
  EXPECT_LE(direita.x(), janela->width());
  FecharOverlay();
}

// The blind closing's result, longer than its list at 1024x768, is read whole by keys: Home/End,
// the arrows and PageUp/PageDown scroll it, and Enter still finishes the closing.
TEST_F(TelasCaixa1024, TheBlindClosingsResultScrollsByKeys) {
  parametros["fechamento_cego_caixa"] = "S";
  for (int f = 101; f <= 108; ++f)
    Exec("insert into forma_pagamento (fop_idpk, fop_empresa_idpk, fop_descricao, fop_classificacao, fop_status) "
         "values (" + std::to_string(f) + ", 1, 'Forma " + std::to_string(f) + "', 4, 1)");
  ASSERT_TRUE(caixa->AbrirNovoCaixa(relogio.Agora(), 100.0));
  AbrirCaixaTela();
  telaCaixa->btnFecharCaixa->click();
  ASSERT_TRUE(Aberto());
  ASSERT_GE(F()->CardsFormaPgto.size(), 6u);
  // Every amount typed by keys, Enter walking down to "Saldo Final"; Tab and Enter confirm.
  ASSERT_TRUE(Aguardar([&] { return QApplication::focusWidget() == F()->edtSaldoInicialCego; }));
  for (int i = 0; i < 20 && QApplication::focusWidget() != F()->edtSaldoFinalCego; ++i) {
    QTest::keyClicks(QApplication::focusWidget(), "1");
    Tecla(Qt::Key_Return);
    Esperar(30);
  }
  ASSERT_EQ(QApplication::focusWidget(), F()->edtSaldoFinalCego);
  Tecla(Qt::Key_Tab);
  Esperar(30);
  ASSERT_EQ(QApplication::focusWidget(), F()->btnConfirmar);
  Tecla(Qt::Key_Return);
  Esperar(80);
  ASSERT_EQ(F()->btnConfirmar->text(), "Finalizar e imprimir");

  QScrollBar* barra = F()->rcFormasPgtoCego->verticalScrollBar();
  ASSERT_GT(barra->maximum(), 0);
  const auto naVista = [&](TFrmCardFormaPgtoCaixaCego* c) {
    QWidget* vista = F()->rcFormasPgtoCego->viewport();
    return vista->rect().contains(QRect(c->mapTo(vista, QPoint(0, 0)), c->size()));
  };
  auto* primeiro = F()->CardsFormaPgto.front();
  auto* ultimo = F()->CardsFormaPgto.back();
  const auto ate = [&](int tecla, TFrmCardFormaPgtoCaixaCego* c) {
    for (int i = 0; i < 12 && !naVista(c); ++i) {
      Tecla(tecla);
      Esperar(20);
    }
    return naVista(c);
  };
  barra->setValue(barra->maximum());
  EXPECT_TRUE(ate(Qt::Key_Up, primeiro));
  EXPECT_TRUE(ate(Qt::Key_Down, ultimo));
  EXPECT_TRUE(ate(Qt::Key_PageUp, primeiro));
  EXPECT_TRUE(ate(Qt::Key_PageDown, ultimo));
  Tecla(Qt::Key_Home);
  Esperar(20);
  EXPECT_TRUE(naVista(primeiro));
  EXPECT_EQ(barra->value(), 0);
  Tecla(Qt::Key_End);
  Esperar(20);
  EXPECT_TRUE(naVista(ultimo));
  Salvar("fechamento-cego-rolado-por-teclas");
  // The keys moved nothing else: Enter still prints.
  Tecla(Qt::Key_Return);
  EXPECT_TRUE(Aguardar([&] { return F()->rcImpressaoCaixa->isVisible(); }));
  FecharOverlay();
}

// The closing opens the drawer before it reads the register; the no-impact list is 45 a row and 45
// for its totals, and each tab gives the detail block its own height.
TEST_F(TelasCaixaTest, TheClosingOpensTheDrawerFirstEachTabSizesTheDetailsAndABlankWithdrawalIsNone) {
  parametros["abrir_gaveta_abertura_fechamento_caixa"] = "S";
  Exec("insert into forma_pagamento (fop_idpk, fop_empresa_idpk, fop_descricao, fop_classificacao, fop_status) "
       "values (102, 1, 'Cartão de crédito', 3, 1)");
  Exec("insert into forma_pagamento (fop_idpk, fop_empresa_idpk, fop_descricao, fop_classificacao, fop_status) "
       "values (103, 1, 'Cartão de débito', 4, 1)");
  ASSERT_TRUE(caixa->AbrirNovoCaixa(relogio.Agora(), 100.0));
  int linha = -900;
  for (const char* forma : {"102", "103"})
    Exec("insert into financeiro_conta_lancamento (fcl_idpk, fcl_empresa_idpk, fcl_caixa_idpk, fcl_tipo, fcl_valor, "
         "fcl_descricao, fcl_origem, fcl_forma_pagamento_idpk) values (" + std::to_string(linha--) + ", 1, '" +
         caixa->Idpk.toStdString() + "', 5, 25.00, 'Venda', 1, " + forma + ")");
  QStringList aoAbrirGaveta;
  gaveta = [&] { aoAbrirGaveta << (F() ? F()->txtTotalizadorSaldoInicialCaixaValor->text() : QStringLiteral("?")); };
  AbrirCaixaTela();
  telaCaixa->btnFecharCaixa->click();
  ASSERT_TRUE(Aberto());
  ASSERT_TRUE(F()->rcFundoFechamento->isVisible());
  EXPECT_EQ(aoAbrirGaveta, QStringList{QString()});  // nothing read yet
  EXPECT_EQ(F()->txtTotalizadorSaldoInicialCaixaValor->text(), "R$ 100,00");
  auto* detalhes = F()->findChild<QWidget*>(QStringLiteral("rcFecDetalhamentoFinanceiro"));
  ASSERT_TRUE(detalhes);
  EXPECT_EQ(detalhes->height(), 435);
  F()->rcFecMenuSemImpactoSaldo->click();
  Esperar(30);
  EXPECT_EQ(detalhes->height(), 3 * 45 + 230);  // two forms and the totals
  F()->rcFecMenuBonificacao->click();
  Esperar(30);
  EXPECT_EQ(detalhes->height(), 285);
  F()->rcFecMenuComposicaoSaldo->click();
  Esperar(30);
  EXPECT_EQ(detalhes->height(), 435);
  gaveta = nullptr;

  // A withdrawal cleared and confirmed at once (the button takes no focus, so the field is not
  // reformatted) is none: the register closes with the expected balance and a closing line of 0.
  F()->edtFecRetirada->clear();
  F()->btnConfirmarFechamento->click();
  QApplication::processEvents();
  EXPECT_FALSE(Disse("Informe o valor."));
  EXPECT_EQ(Num("select cai_status from caixa"), 2);
  EXPECT_DOUBLE_EQ(Num("select cai_saldo_final from caixa"), 100);
  EXPECT_DOUBLE_EQ(Num("select fcl_valor from financeiro_conta_lancamento where fcl_descricao = 'Fechamento de caixa'"), 0);
  FecharOverlay();
}

TEST_F(TelasCaixaTest, TheRegisterSearchListsOpenOnesFirstAndShowsTheChosenOne) {
  caixa->AbrirNovoCaixa(relogio.Agora());
  caixa->FecharCaixa(10);
  relogio.Definir(relogio.Agora().addSecs(3600));
  caixa->AbrirNovoCaixa(relogio.Agora());
  AbrirCaixaTela();
  EXPECT_TRUE(Aguardar([&] { return verificacoes > 0; }));  // entering refreshes the pending-upload text
  telaCaixa->btnVerCaixas->click();
  ASSERT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/CAIXABUSCA" && telaBusca; }));
  ASSERT_TRUE(Aguardar([&] { return telaBusca->Cards().size() == 2; }));
  EXPECT_EQ(telaBusca->Cards()[0]->txtStatus->text(), "ABERTO");
  EXPECT_FALSE(telaBusca->Cards()[0]->btnImprimir->isVisibleTo(telaBusca->Cards()[0]));
  EXPECT_EQ(telaBusca->Cards()[1]->txtStatus->text(), "FECHADO");
  const QString fechado = telaBusca->Cards()[1]->FCaixaIdpk;
  telaBusca->Cards()[1]->btnVisualizarCaixa->click();
  ASSERT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/CAIXA" && telaCaixa->CaixaIdpk() == fechado; }));
  EXPECT_EQ(telaCaixa->tagStatus->text(), "FECHADO");
  EXPECT_FALSE(telaCaixa->btnReabrirCaixa->isHidden());
}

// "Lista dos caixas": Esc, which its "Voltar (Esc)" names, goes back to the register shown before, from
// the list and from the search field; over the printouts of a register it only closes them.
TEST_F(TelasCaixaTest, EscOnTheRegisterListDoesWhatItsBackButtonSays) {
  UsarLayouts();
  caixa->AbrirNovoCaixa(relogio.Agora());
  caixa->FecharCaixa(10);
  AbrirCaixaTela();
  const QString mostrado = telaCaixa->CaixaIdpk();
  const auto lista = [&] {
    Esperar(150);  // the button ignores a second tap within 100 ms
    telaCaixa->btnVerCaixas->click();
    return Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/CAIXABUSCA" && telaBusca && telaBusca->isVisible() &&
                                 telaBusca->Cards().size() == 1; });
  };
  ASSERT_TRUE(lista());
  EXPECT_EQ(telaBusca->btnVoltar->text(), "Voltar (Esc)");
  // Over the printouts Esc closes them and the list stays.
  telaBusca->Cards()[0]->btnImprimir->click();
  ASSERT_TRUE(Aguardar([&] { return Aberto(); }));
  Tecla(Qt::Key_Escape);
  ASSERT_TRUE(Aguardar([&] { return !Aberto(); }));
  Esperar(50);
  EXPECT_EQ(janela->Route()->ActiveRoute(), "ROUTE/CAIXABUSCA");
  for (const bool busca : {false, true}) {
    if (busca) ASSERT_TRUE(lista());
    QWidget* foco = busca ? static_cast<QWidget*>(telaBusca->edtBuscar) : static_cast<QWidget*>(telaBusca->lbCaixas);
    foco->setFocus();
    ASSERT_TRUE(Aguardar([&] { return QApplication::focusWidget() == foco || foco->isAncestorOf(QApplication::focusWidget()); }));
    Tecla(Qt::Key_Escape);
    EXPECT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/CAIXA"; })) << busca;
    EXPECT_EQ(telaCaixa->CaixaIdpk(), mostrado) << busca;
  }
}

TEST_F(TelasCaixaTest, ThePrintingSectionShowsTheRegistersLayouts) {
  UsarLayouts();
  caixa->AbrirNovoCaixa(relogio.Agora());
  caixa->LancarMovimento(sale::TTipoLancamentoCaixa::tcAbertura, 100, "");
  tela->actLancarSangriaSuprimentoExecute();
  F()->lyCkSuprimento->click();
  Digitar(F()->edtValorLancamento, "30,00");
  Confirmar();
  ASSERT_EQ(F()->Documentos().size(), 1u);
  EXPECT_EQ(F()->Documentos()[0].Titulo, "Comprovante de lancamento");
  EXPECT_FALSE(F()->lyMenu->isVisible());  // a slip has no COMPLETO/RESUMIDO
  EXPECT_TRUE(F()->btnImprimir->isEnabled());
  F()->btnCompleto->click();  // one document: nothing changes
  EXPECT_EQ(F()->DocIndex(), 0);
  FecharOverlay();

  AbrirCaixaTela();
  telaCaixa->btnFecharCaixa->click();
  F()->btnConfirmarFechamento->click();
  QApplication::processEvents();
  ASSERT_EQ(F()->Documentos().size(), 2u);
  EXPECT_EQ(F()->Documentos()[0].Titulo, "Caixa resumido");
  EXPECT_EQ(F()->Documentos()[1].Titulo, "Caixa completo");
  EXPECT_EQ(F()->DocIndex(), 0);
  EXPECT_TRUE(F()->MotivoSemImpressao().isEmpty());
  F()->btnCompleto->click();
  EXPECT_EQ(F()->DocIndex(), 1);
  EXPECT_FALSE(F()->Documentos()[0].Pagina->isVisible());  // only the page shown is attached
  EXPECT_TRUE(F()->Documentos()[1].Pagina->isVisible());
  const QString pdf = QString::fromStdString(kv::test::NewTempDir("caixa-pdf")) + "/caixa.pdf";
  ASSERT_TRUE(F()->Documentos()[1].SalvarPdf(pdf));
  QFile arquivo(pdf);
  ASSERT_TRUE(arquivo.open(QIODevice::ReadOnly));
  EXPECT_TRUE(arquivo.read(4) == "%PDF");
  FecharOverlay();

  // A register closed blind prints the blind layouts, also from the register search.
  Exec("update caixa set cai_fechamento_cego = '{\"saldo_inicial\":{\"valor_informado\":100,\"valor_calculado\":100,"
       "\"valor_diferenca\":0},\"sangria\":{\"valor_informado\":0,\"valor_calculado\":0,\"valor_diferenca\":0},"
       "\"suprimento\":{\"valor_informado\":30,\"valor_calculado\":30,\"valor_diferenca\":0},\"saldo_atual\":"
       "{\"valor_informado\":130,\"valor_calculado\":130,\"valor_diferenca\":0},\"formas_pagamento\":[]}'");
  caixa->AbrirFuncoesCaixa(telaCaixa->CaixaIdpk(), TFuncaoCaixa::fcImpressao, [] {}, {});
  ASSERT_EQ(F()->Documentos().size(), 2u);
  EXPECT_EQ(F()->Documentos()[0].Titulo, "Caixa cego resumido");
  EXPECT_FALSE(F()->btnConfirmar->isVisible());
  FecharOverlay();
}

// "Imprimir selecionado" on a machine without a printer: the failure goes to the log and nothing is
// said, neither the failure nor "Impressão efetuada".
TEST_F(TelasCaixaTest, APrintThatFailsIsNotShown) {
  UsarLayouts();
  auto semImpressoras = std::make_shared<printing::test::ImpressorasFalsas>();
  printing::ImpressaoPDF().DefinirImpressorasSistema(semImpressoras);
  kv::test::DefinirParametros({{"tipo_impressao", "1"}, {"impressora_desktop_padrao", ""}});
  std::vector<std::string> toasts;
  kv::core::DefinirExibidorToast(
      [&toasts](const std::string& t, const std::string&, const std::string&, int) { toasts.push_back(t); });
  caixa->AbrirNovoCaixa(relogio.Agora());
  tela->actLancarSangriaSuprimentoExecute();
  F()->lyCkSuprimento->click();
  Digitar(F()->edtValorLancamento, "30,00");
  Confirmar();
  ASSERT_EQ(F()->Documentos().size(), 1u);
  F()->btnImprimir->click();
  ASSERT_TRUE(Aguardar([] { return !printing::ImpressaoEmAndamento(); }));
  Esperar(50);
  kv::core::DefinirExibidorToast(nullptr);
  printing::ImpressaoPDF().DefinirImpressorasSistema(nullptr);
  kv::test::DefinirParametros({});
  EXPECT_TRUE(toasts.empty()) << toasts.front();
  FecharOverlay();
}

// The entry's receipt is built under "Carregando impressão do lancamento de caixa...", which is on
// screen (painted) before the build takes the main thread, and gone once the receipt shows.
TEST_F(TelasCaixaTest, TheReceiptIsBuiltUnderAWaitOverlayAlreadyPainted) {
  struct Pinturas : QObject {
    int n = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++n;
      return false;
    }
  } pinturas;
  UsarLayouts();
  const auto gerar = ServicosImpressaoCaixa().GerarLayout;
  int pintadas = -1;
  QString texto;
  ServicosImpressaoCaixa().GerarLayout = [&, gerar](TLayoutCaixa l, const QString& id, QWidget* pai) {
    if (pintadas < 0) {
      pintadas = pinturas.n;
      texto = janela->Aguardando()->isVisible() ? janela->Aguardando()->Mensagem() : QString();
    }
    return gerar(l, id, pai);
  };
  caixa->AbrirNovoCaixa(relogio.Agora());
  caixa->LancarMovimento(sale::TTipoLancamentoCaixa::tcAbertura, 100, "");
  tela->actLancarSangriaSuprimentoExecute();
  F()->lyCkSuprimento->click();
  Digitar(F()->edtValorLancamento, "30,00");
  janela->Aguardando()->installEventFilter(&pinturas);
  Confirmar();
  janela->Aguardando()->removeEventFilter(&pinturas);
  ASSERT_EQ(F()->Documentos().size(), 1u);
  EXPECT_EQ(texto, "Carregando impressão do lancamento de caixa...");
  EXPECT_GT(pintadas, 0);
  EXPECT_FALSE(janela->Aguardando()->isVisible());
  FecharOverlay();
}

class ConsultaServidorCaixaTest : public TelasCaixaTest {
 public:
  void SetUp() override {
    consultarServidor = true;
    TelasCaixaTest::SetUp();
  }
};

// The opening asks the server under "Consultando se existe caixa aberto para o operador...": offline it
// says so and the opening goes on; an open register found there is taken and the overlay closes.
TEST_F(ConsultaServidorCaixaTest, TheOpeningAsksTheServerUnderItsWaitOverlay) {
  liberarConsulta = false;
  respostaServidor = TConsultaCaixaServidor::Offline;
  Acao("Abrir caixa")->trigger();
  ASSERT_TRUE(Aberto());
  EXPECT_TRUE(janela->Aguardando()->isVisible());
  EXPECT_EQ(janela->Aguardando()->Mensagem(), "Consultando se existe caixa aberto para o operador...");
  liberarConsulta = true;
  ASSERT_TRUE(Aguardar([&] { return !janela->Aguardando()->isVisible(); }));
  ASSERT_TRUE(Aguardar([&] { return Disse("Não foi possivel consultar se já existe algum caixa aberto para o operador "); }));
  EXPECT_EQ(notificador.avisos.back().tipo, "aviso");
  EXPECT_TRUE(Aberto());
  FecharOverlay();

  respostaServidor = TConsultaCaixaServidor::Encontrado;
  Acao("Abrir caixa")->trigger();
  ASSERT_TRUE(Aguardar([&] { return Disse("Encontrado um caixa aberto para o operador!"); }));
  EXPECT_EQ(notificador.avisos.back().tipo, "sucesso");
  EXPECT_TRUE(Aguardar([&] { return !Aberto(); }));
  EXPECT_EQ(Count("caixa"), 0);  // no new register opened
  // The overlay's check sends the registers waiting on the device before it asks.
  EXPECT_EQ(consultasComEnvio, 2);
  EXPECT_EQ(consultasSemEnvio, 0);
}

// "Abrir novo caixa" asks the server first: a register open there is loaded on the screen, a
// synchronisation starts and the opening overlay never shows; with none there the overlay opens.
TEST_F(ConsultaServidorCaixaTest, TheRegisterScreenAsksTheServerBeforeTheOpeningOverlay) {
  AbrirCaixaTela();
  respostaServidor = TConsultaCaixaServidor::Encontrado;
  const int antes = sincronizacoes;
  telaCaixa->btnAbrirCaixa->click();
  ASSERT_TRUE(Aguardar([&] { return Disse("Encontrado um caixa aberto para o operador!"); }));
  Esperar(100);
  EXPECT_FALSE(Aberto());
  EXPECT_EQ(sincronizacoes, antes + 1);
  EXPECT_FALSE(janela->Aguardando()->isVisible());

  respostaServidor = TConsultaCaixaServidor::Nenhum;
  telaCaixa->btnAbrirCaixa->click();
  ASSERT_TRUE(Aguardar([&] { return Aberto(); }));
  EXPECT_EQ(F()->Funcoes().Funcao(), TFuncaoCaixa::fcAbertura);
  ASSERT_TRUE(Aguardar([&] { return !janela->Aguardando()->isVisible(); }));
  FecharOverlay();
  // The screen's own check sends nothing first.
  EXPECT_EQ(consultasSemEnvio, 2);

  // Offline: the toast says so and the overlay opens. A check that raised says nothing and the
  // overlay opens all the same.
  respostaServidor = TConsultaCaixaServidor::Offline;
  notificador.avisos.clear();
  telaCaixa->btnAbrirCaixa->click();
  ASSERT_TRUE(Aguardar([&] { return Aberto(); }));
  ASSERT_TRUE(Aguardar([&] { return !janela->Aguardando()->isVisible(); }));
  ASSERT_FALSE(notificador.avisos.empty());
  EXPECT_EQ(notificador.avisos.front().texto,
            "Não foi possivel consultar se já existe algum caixa aberto para o operador " + ctx->Sessao.UsuarioNome +
                "\r\nDispositivo sem conexão de internet.");
  FecharOverlay();
  consultaFalha = true;
  respostaServidor = TConsultaCaixaServidor::Nenhum;
  notificador.avisos.clear();
  telaCaixa->btnAbrirCaixa->click();
  ASSERT_TRUE(Aguardar([&] { return Aberto(); }));
  ASSERT_TRUE(Aguardar([&] { return !janela->Aguardando()->isVisible(); }));
  EXPECT_FALSE(Disse("Não foi possivel consultar"));
  FecharOverlay();
}

// A cash printout's page wider than tall is given the height of its width + 50, on screen and in its
// PDF; a tall page keeps its height.
TEST(PaginaImpressaoCaixaTest, AWidePageGetsItsWidthPlus50AsHeight) {
  struct Caso {
    double altura, alturaFinal;
  };
  for (const Caso c : {Caso{100, 320}, Caso{269, 320}, Caso{270, 270}, Caso{600, 600}}) {
    SCOPED_TRACE(c.altura);
    auto layout = std::make_shared<printing::TLayoutImpressao>(printing::TContextoImpressao{});
    layout->Pagina.Largura = 270;
    layout->Pagina.DefinirAltura(c.altura);
    auto doc = printing::NovoDocumento(layout, "Comprovante de lancamento");
    QWidget dono;
    const TPaginaImpressaoCaixa p = PaginaImpressaoCaixa(doc, &dono);
    ASSERT_NE(p.Pagina, nullptr);
    EXPECT_DOUBLE_EQ(layout->Pagina.Altura(), c.alturaFinal);
    EXPECT_EQ(p.Pagina->size(), QSize(378, static_cast<int>(c.alturaFinal * 1.4)));
    // The PDF page is 227 points wide (80 mm) and as tall as the page's proportion gives.
    const QString pdf = QString::fromStdString(kv::test::NewTempDir("caixa-pdf-larga")) + "/pagina.pdf";
    ASSERT_TRUE(p.SalvarPdf(pdf));
    QFile arquivo(pdf);
    ASSERT_TRUE(arquivo.open(QIODevice::ReadOnly));
    const QRegularExpressionMatch m =
        QRegularExpression(R"(/MediaBox\s*\[\s*0\s+0\s+([\d.]+)\s+([\d.]+))").match(QString::fromLatin1(arquivo.readAll()));
    ASSERT_TRUE(m.hasMatch());
    EXPECT_NEAR(m.captured(2).toDouble(), printing::AlturaPaginaPontos(270, c.alturaFinal), 1);
  }
}


// A layout that fails while the printouts are built: the operator is told why, as an error, the wait
// overlay goes away and nothing is left to print.
TEST_F(TelasCaixaTest, APrintoutThatFailsToBuildIsSaidAndTheWaitEnds) {
  ServicosImpressaoCaixa().GerarLayout = [](TLayoutCaixa, const QString&, QWidget*) -> TPaginaImpressaoCaixa {
    throw std::runtime_error("Layout sem dados do caixa.");
  };
  caixa->AbrirNovoCaixa(relogio.Agora());
  caixa->LancarMovimento(sale::TTipoLancamentoCaixa::tcAbertura, 100, "");
  AbrirCaixaTela();
  caixa->AbrirFuncoesCaixa(telaCaixa->CaixaIdpk(), TFuncaoCaixa::fcImpressao, [] {}, {});
  ASSERT_TRUE(Aberto());
  EXPECT_TRUE(F()->Documentos().empty());
  EXPECT_FALSE(janela->Aguardando()->isVisible());
  ASSERT_FALSE(notificador.avisos.empty());
  const auto& a = notificador.avisos.back();
  EXPECT_EQ(a.texto, QStringLiteral("Não foi possível gerar as impressões\r\nLayout sem dados do caixa."));
  EXPECT_EQ(a.tipo, "erro");
  EXPECT_EQ(a.segundos, 5);
  FecharOverlay();
}

// "Abrir Origem": a finished sale opens on the finished-sale screen, which only shows it and comes
// back to the same register; an origin whose screen is not in the program stays disabled and says
// why.
class OrigemCaixaTest : public TelasCaixaTest {
 public:
  void SetUp() override {
    // The finished-sale screen of the program, as the composition registers it before the window.
    shell::RegisterScreen("ROUTE/VENDAFINALIZADA", [this](QWidget* host) -> shell::TFrmPai* {
      sale::TAmbienteVendaFinalizada amb;
      amb.Contexto = ctx.get();
      amb.Venda = venda.get();
      finalizada = new sale::TFrmVendaFinalizada(std::move(amb), host);
      return finalizada;
    });
    TelasCaixaTest::SetUp();
  }
  void TearDown() override {
    TelasCaixaTest::TearDown();
    shell::UnregisterScreen("ROUTE/VENDAFINALIZADA");
  }
  sale::TFrmVendaFinalizada* finalizada = nullptr;
};

TEST_F(OrigemCaixaTest, AnEntrysOriginOpensWhereItsScreenExists) {
  ASSERT_TRUE(caixa->AbrirNovoCaixa(relogio.Agora()));
  VendaDinheiro(1, 35.50, 1);
  Exec("insert into nfce (nof_idpk, nof_empresa_idpk, nof_numero, nof_status) values (-5, 1, 77, 3)");
  Exec("insert into financeiro_conta_lancamento (fcl_idpk, fcl_empresa_idpk, fcl_caixa_idpk, fcl_tipo, fcl_valor, "
       "fcl_descricao, fcl_origem, fcl_origem_id, fcl_data_insercao) values (-90, 1, '" + caixa->Idpk.toStdString() +
       "', 4, 9.9, 'Venda - NFC-e', 3, '-5', timestamp '2026-03-20 11:00:00')");
  const double linhas = Num("select count(*) from financeiro_conta_lancamento");
  AbrirCaixaTela();
  const QString registro = telaCaixa->CaixaIdpk();
  const QString idVenda = Str("select fcl_idpk from financeiro_conta_lancamento where fcl_origem = 1");
  const QString idVendaOrigem = Str("select fcl_origem_id from financeiro_conta_lancamento where fcl_origem = 1");

  telaCaixa->ExibirDetalhesLancamento(idVenda);
  EXPECT_EQ(telaCaixa->tagOrigemLanc->text(), "VENDA");
  ASSERT_TRUE(telaCaixa->btnAbrirOrigemLanc->isEnabled());
  QTest::mouseClick(telaCaixa->btnAbrirOrigemLanc, Qt::LeftButton);
  ASSERT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/VENDAFINALIZADA" && finalizada; }));
  EXPECT_TRUE(finalizada->Visualizacao());
  EXPECT_EQ(finalizada->TextoTotal(), "R$ 35,50");
  EXPECT_EQ(finalizada->BotaoProximaVenda()->text(), "Voltar");
  // Only shown: nothing posted again, no sale of the counter touched.
  EXPECT_EQ(Num("select count(*) from financeiro_conta_lancamento"), linhas);
  EXPECT_TRUE(venda->VendaIdpk.isEmpty()) << venda->VendaIdpk.toStdString() << " / " << idVendaOrigem.toStdString();
  QTest::mouseClick(finalizada->BotaoProximaVenda(), Qt::LeftButton);
  ASSERT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/CAIXA"; }));
  ASSERT_TRUE(Aguardar([&] { return !telaCaixa->Listando(); }));
  EXPECT_EQ(telaCaixa->CaixaIdpk(), registro);

  // The NFC-e list is not in the program: disabled, with the reason.
  telaCaixa->ExibirDetalhesLancamento("-90");
  EXPECT_EQ(telaCaixa->tagOrigemLanc->text(), "NFCE");
  EXPECT_FALSE(telaCaixa->btnAbrirOrigemLanc->isEnabled());
  EXPECT_EQ(telaCaixa->btnAbrirOrigemLanc->toolTip(),
            "A tela desta origem ainda não faz parte desta versão do programa.");
}

// The program with the NFC-e list, as the composition registers it before the window.
class OrigemNfceCaixaTest : public OrigemCaixaTest {
 public:
  void SetUp() override {
    shell::RegisterScreen("ROUTE/CUPOMFISCALLISTAGEM", [this](QWidget* host) -> shell::TFrmPai* {
      nfce::TAmbienteListaNfce amb;
      amb.Contexto = ctx.get();
      amb.Sessao = [] { return nfce::TSessaoListagemNfce{"1", "1", false}; };
      amb.PerfilOperador = [] { return false; };
      amb.Hoje = [this] { return relogio.Agora().date(); };
      lista = new nfce::TFrmNfce(std::move(amb), host);
      return lista;
    });
    OrigemCaixaTest::SetUp();
  }
  void TearDown() override {
    OrigemCaixaTest::TearDown();
    shell::UnregisterScreen("ROUTE/CUPOMFISCALLISTAGEM");
  }
  nfce::TFrmNfce* lista = nullptr;
};

// An NFC-e origin opens the NFC-e list on that NFC-e alone, over its register's days: a register of
// January lies outside the list's usual month back from today.
TEST_F(OrigemNfceCaixaTest, AnNfceOriginOpensTheNfceListOnThatNfce) {
  QFile::remove(shell::TFrmFiltroPai::PastaDados() + "TFrmFiltroNfce.json");
  ASSERT_TRUE(caixa->AbrirNovoCaixa(relogio.Agora()));
  for (const auto& [id, numero] : {std::pair{-5, 77}, {-6, 78}, {-7, 770}})
    Exec("insert into nfce (nof_idpk, nof_empresa_idpk, nof_numero, nof_serie, nof_status, nof_total_nota, "
         "nof_data_emissao) values (" + std::to_string(id) + ", 1, " + std::to_string(numero) +
         ", 1, 3, 9.9, date '2026-03-20')");
  Exec("insert into financeiro_conta_lancamento (fcl_idpk, fcl_empresa_idpk, fcl_caixa_idpk, fcl_tipo, fcl_valor, "
       "fcl_descricao, fcl_origem, fcl_origem_id, fcl_data_insercao) values (-90, 1, '" + caixa->Idpk.toStdString() +
       "', 4, 9.9, 'Venda - NFC-e', 3, '-5', timestamp '2026-03-20 11:00:00')");
  AbrirCaixaTela();
  telaCaixa->ExibirDetalhesLancamento("-90");
  EXPECT_EQ(telaCaixa->tagOrigemLanc->text(), "NFCE");
  ASSERT_TRUE(telaCaixa->btnAbrirOrigemLanc->isEnabled()) << telaCaixa->btnAbrirOrigemLanc->toolTip().toStdString();
  QTest::mouseClick(telaCaixa->btnAbrirOrigemLanc, Qt::LeftButton);
  ASSERT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/CUPOMFISCALLISTAGEM" && lista; }));
  EXPECT_EQ(lista->edtBuscar->text(), "77");
  ASSERT_TRUE(Aguardar([&] { return !lista->Listando() && !lista->Cards().empty(); }));
  ASSERT_EQ(lista->Cards().size(), 1);
  EXPECT_EQ(lista->Cards().first()->TxtNumeroNfce->text(), "0000077");
  EXPECT_EQ(lista->rrFiltroData->text(), "Data de emissão: 20/03/2026 - 20/03/2026");

  Exec("insert into caixa (cai_idpk, cai_empresa_idpk, cai_operador_idpk, cai_status, cai_numero, cai_data, "
       "cai_data_abertura, cai_data_insercao, cai_data_fechamento, sincronizacao) values ('JANEIRO', 1, " +
       ctx->Sessao.UsuarioIdpk.toStdString() + ", 2, 1001, date '2026-01-09', timestamp '2026-01-09 08:00:00', "
       "timestamp '2026-01-09 08:00:00', timestamp '2026-01-10 18:00:00', 0)");
  Exec("insert into nfce (nof_idpk, nof_empresa_idpk, nof_numero, nof_serie, nof_status, nof_total_nota, "
       "nof_data_emissao) values (-9, 1, 75, 1, 3, 9.9, date '2026-01-10')");
  Exec("insert into financeiro_conta_lancamento (fcl_idpk, fcl_empresa_idpk, fcl_caixa_idpk, fcl_tipo, fcl_valor, "
       "fcl_descricao, fcl_origem, fcl_origem_id, fcl_data_insercao) values (-91, 1, 'JANEIRO', 4, 9.9, "
       "'Venda - NFC-e', 3, '-9', timestamp '2026-01-10 11:00:00')");
  AbrirCaixaTela({{"acao", "visualizar_caixa"}, {"cai_idpk", "JANEIRO"}});
  telaCaixa->ExibirDetalhesLancamento("-91");
  ASSERT_TRUE(telaCaixa->btnAbrirOrigemLanc->isEnabled());
  QTest::mouseClick(telaCaixa->btnAbrirOrigemLanc, Qt::LeftButton);
  ASSERT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/CUPOMFISCALLISTAGEM"; }));
  EXPECT_EQ(lista->edtBuscar->text(), "75");
  EXPECT_EQ(lista->rrFiltroData->text(), "Data de emissão: 09/01/2026 - 10/01/2026");
  ASSERT_TRUE(Aguardar([&] { return !lista->Listando() && !lista->Cards().empty(); }));
  ASSERT_EQ(lista->Cards().size(), 1);
  EXPECT_EQ(lista->Cards().first()->TxtNumeroNfce->text(), "0000075");
}

// ---------------------------------------------------------------------------------------------
// Pictures

class TelasCaixaShots : public TelasCaixaTest, public ::testing::WithParamInterface<QSize> {
 public:
  void SetUp() override {
    tamanho = GetParam();
    TelasCaixaTest::SetUp();
    UsarLayouts();
  }
  // Every visible part of the overlay lies inside the window.
  void CabeNaJanela() {
    for (QWidget* w : {static_cast<QWidget*>(F()->rcFundoMargem), static_cast<QWidget*>(F()->rcFundoFechamento)})
      if (w->isVisible()) {
        const QRect r(w->mapTo(janela.get(), QPoint(0, 0)), w->size());
        EXPECT_TRUE(janela->rect().contains(r)) << w->objectName().toStdString();
      }
  }
};

TEST_P(TelasCaixaShots, CashScreens) {
  Exec("insert into usuario (usu_idpk, usu_nome) values (7, 'Operadora Ana')");
  Exec("insert into forma_pagamento (fop_idpk, fop_empresa_idpk, fop_descricao, fop_classificacao, fop_status) "
       "values (101, 1, 'Dinheiro', 1, 1)");
  Exec("insert into forma_pagamento (fop_idpk, fop_empresa_idpk, fop_descricao, fop_classificacao, fop_status) "
       "values (103, 1, 'Cartão de crédito', 3, 1)");
  Acao("Abrir caixa")->trigger();
  Digitar(F()->edtSaldoInicial, "150,00");
  CabeNaJanela();
  Salvar("abertura");
  Confirmar();
  ASSERT_TRUE(Aguardar([&] { return !Aberto(); }));
  VendaDinheiro(1, 35.50, 1);
  VendaDinheiro(2, 12.25, 2);
  Exec("update financeiro_conta_lancamento set fcl_descricao = 'Venda - Dinheiro - Maria Souza' where fcl_tipo = 4");
  caixa->LancarMovimento(sale::TTipoLancamentoCaixa::tcSuprimento, 20, "Troco do dia");
  Exec("insert into financeiro_conta_lancamento (fcl_idpk, fcl_empresa_idpk, fcl_caixa_idpk, fcl_tipo, fcl_valor, "
       "fcl_descricao, fcl_origem, fcl_forma_pagamento_idpk, fcl_data_insercao, sincronizacao) values (-90, 1, '" +
       caixa->Idpk.toStdString() + "', 5, 64.9, 'Venda - Cartão de crédito', 1, 103, timestamp '2026-03-20 11:00:00', 0)");

  tela->actLancarSangriaSuprimentoExecute();
  Digitar(F()->edtValorLancamento, "50,00");
  Digitar(F()->edtObservacao, "Depósito no banco");
  CabeNaJanela();
  Salvar("sangria");
  Confirmar();
  Salvar("sangria-comprovante");
  FecharOverlay();

  AbrirCaixaTela();
  Salvar("tela-caixa");
  telaCaixa->ExibirDetalhesLancamento(telaCaixa->Cards()[1]->FLancamentoIdpk);
  Salvar("detalhes-lancamento");
  telaCaixa->rcFundoDetalhes->hide();

  telaCaixa->btnFecharCaixa->click();
  Digitar(F()->edtFecRetirada, "100,00");
  CabeNaJanela();
  Salvar("fechamento-composicao");
  F()->SelecionarAbaFechamento(1);
  Salvar("fechamento-sem-impacto");
  F()->SelecionarAbaFechamento(2);
  Salvar("fechamento-bonificacoes");
  FecharOverlay();

  parametros["fechamento_cego_caixa"] = "S";
  telaCaixa->btnFecharCaixa->click();
  Digitar(F()->edtSaldoInicialCego, "150,00");
  Digitar(F()->CardsFormaPgto[1]->EdtFormaPgtoCaixaCego, "40,00");
  Digitar(F()->CardsFormaPgto[0]->EdtFormaPgtoCaixaCego, "64,90");
  Digitar(F()->edtSuprimentoCego, "20,00");
  Digitar(F()->edtSangriaCego, "50,00");
  Digitar(F()->edtSaldoFinalCego, "170,00");
  // Enter on "Saldo Final" stays there and checks nothing.
  QTest::keyClick(F()->edtSaldoFinalCego, Qt::Key_Return);
  Esperar(30);
  EXPECT_EQ(F()->btnConfirmar->text(), "Confirmar");
  CabeNaJanela();
  Salvar("cego-antes");
  Confirmar();
  CabeNaJanela();
  Salvar("cego-depois");
  Confirmar();  // "Finalizar e imprimir"
  F()->btnCompleto->click();
  CabeNaJanela();
  Salvar("impressao-cego-completo");
  QScrollBar* rolagemImpressao = F()->vertScrollImpressao->verticalScrollBar();
  rolagemImpressao->setValue(rolagemImpressao->maximum());
  Salvar("impressao-cego-completo-fim");
  FecharOverlay();

  // The search with a reconciled register (the longest observation, a checker of a long name) and one
  // the server refused.
  Exec("insert into usuario (usu_idpk, usu_nome) values (8, 'Maria Aparecida dos Santos Figueiredo')");
  Exec("insert into caixa (cai_idpk, cai_empresa_idpk, cai_operador_idpk, cai_status, cai_numero, cai_data, "
       "cai_data_abertura, cai_data_insercao, cai_data_fechamento, cai_conferente_idpk, cai_data_conferencia, "
       "sincronizacao, erro_sincronizacao) values ('CONF', 1, 7, 3, 1041, date '2026-03-19', "
       "timestamp '2026-03-19 08:00:00', timestamp '2026-03-19 08:00:00', timestamp '2026-03-19 18:00:00', 8, "
       "timestamp '2026-03-19 19:30:00', 0, null)");
  Exec("insert into caixa (cai_idpk, cai_empresa_idpk, cai_operador_idpk, cai_status, cai_numero, cai_data, "
       "cai_data_abertura, cai_data_insercao, cai_data_fechamento, sincronizacao, erro_sincronizacao) values ('ERRO', "
       "1, 7, 2, 1040, date '2026-03-18', timestamp '2026-03-18 08:00:00', timestamp '2026-03-18 08:00:00', "
       "timestamp '2026-03-18 18:00:00', 1, 'Caixa recusado pelo servidor')");
  telaCaixa->btnVerCaixas->click();
  ASSERT_TRUE(Aguardar([&] { return telaBusca && telaBusca->Cards().size() == 3; }));
  Esperar(80);
  // Every row and its buttons fit the list: no sideways scroll, nothing cut at the right.
  QWidget* vista = telaBusca->lbCaixas->viewport();
  EXPECT_EQ(telaBusca->lbCaixas->horizontalScrollBar()->maximum(), 0);
  for (auto* c : telaBusca->Cards())
    for (QWidget* b : {static_cast<QWidget*>(c->btnVisualizarCaixa), static_cast<QWidget*>(c->btnImprimir)})
      if (b->isVisible()) {
        const QRect r(b->mapTo(vista, QPoint(0, 0)), b->size());
        EXPECT_TRUE(vista->rect().contains(r)) << b->objectName().toStdString() << " of " << c->txtNumero->text().toStdString();
      }
  // Every card is a row 50 high under the six column titles, also in the narrow list of a 1024-pixel
  // window; an observation takes two lines at most, and one cut there has its whole text as the hint.
  QStringList titulos;
  for (auto* l : telaBusca->findChildren<QLabel*>())
    if (l->objectName() == "rotuloCaixa" && l->isVisible()) titulos << l->text();
  for (const char* t : {"Número", "Observação", "Abertura", "Fechamento", "Status", "Ações"})
    EXPECT_TRUE(titulos.contains(QString::fromUtf8(t))) << t << " in " << titulos.join(", ").toStdString();
  for (auto* c : telaBusca->Cards()) {
    EXPECT_EQ(c->height(), 50) << c->FCaixaIdpk.toStdString();
    const kv::shell::TRotuloElidido* obs = c->txtObservacao;
    const QRect texto = obs->fontMetrics().boundingRect(QRect(0, 0, obs->contentsRect().width(), 10000),
                                                        Qt::TextWordWrap, obs->text());
    EXPECT_LE(texto.height(), 2 * obs->fontMetrics().lineSpacing()) << c->FCaixaIdpk.toStdString() << ": " << obs->width();
    EXPECT_LE(obs->geometry().bottom(), c->height()) << c->FCaixaIdpk.toStdString();
    const bool inteiro = QString(obs->text()).replace('\n', ' ') == obs->TextoCompleto();
    EXPECT_TRUE(inteiro || obs->toolTip() == obs->TextoCompleto()) << c->FCaixaIdpk.toStdString();
    if (c->FCaixaIdpk == "CONF")
      EXPECT_EQ(obs->TextoCompleto(), "CAIXA CONFERIDO POR Maria Aparecida dos Santos Figueiredo ÀS 19/03/2026 19:30:00");
    else
      EXPECT_TRUE(inteiro) << c->FCaixaIdpk.toStdString() << ": " << obs->text().toStdString();  // "CAIXA FECHADO"
    // The dates are read whole, on two lines where their column is narrow.
    for (const QLabel* d : {c->txtDataAbertura, c->txtDataFechamento}) {
      const QRect r = d->fontMetrics().boundingRect(QRect(0, 0, d->contentsRect().width(), 10000), Qt::TextWordWrap,
                                                    d->text());
      EXPECT_LE(r.height(), d->height()) << d->text().toStdString();
      for (const QString& palavra : d->text().split(QLatin1Char(' ')))
        EXPECT_LE(d->fontMetrics().horizontalAdvance(palavra), d->contentsRect().width()) << d->text().toStdString();
    }
  }
  EXPECT_TRUE(kv::shell::WidgetsForaDaJanela(janela.get()).isEmpty())
      << kv::shell::WidgetsForaDaJanela(janela.get()).join("; ").toStdString();
  Salvar("busca");
}

INSTANTIATE_TEST_SUITE_P(Tamanhos, TelasCaixaShots,
                         ::testing::Values(QSize(1366, 768), QSize(1920, 1080), QSize(1024, 768)),
                         [](const auto& i) { return std::to_string(i.param.width()) + "x" + std::to_string(i.param.height()); });


// A focused button carries one focus mark, its frame at the border: inside the frame it is drawn as
// when not focused (the style's own rectangle round the text crossed the text's last letter).
TEST(BotaoCaixa, FocusIsMarkedByTheBorderFrameAlone) {
  kv::shell::AplicarEstiloPrograma(*qApp);
  QWidget janela;
  auto* b = Botao(QStringLiteral("Receber"), "btnPrimario", &janela);
  janela.resize(200, 80);
  b->setGeometry(10, 10, b->sizeHint().width(), 44);
  janela.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&janela));
  const QRect miolo = b->rect().adjusted(4, 4, -4, -4);
  b->clearFocus();  // the shown window gives it the focus first
  ASSERT_FALSE(b->hasFocus());
  const QImage semFoco = b->grab().toImage();
  b->setFocus(Qt::TabFocusReason);
  janela.setAttribute(Qt::WA_KeyboardFocusChange);  // reached by Tab, as the operator does
  ASSERT_TRUE(b->hasFocus());
  const QImage comFoco = b->grab().toImage();
  EXPECT_NE(comFoco, semFoco);  // the frame
  EXPECT_EQ(comFoco.copy(miolo), semFoco.copy(miolo));
}

}  // namespace
}  // namespace kv::cash::test
