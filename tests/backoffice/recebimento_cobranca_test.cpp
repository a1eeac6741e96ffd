// The receipt charged electronically, in the real main window on a real database: "COBRAR" runs the
// TEF charge on the payment-library simulator, the screen takes the charged state, "Finalizar" posts
// the charged amount to the machine's account, and the finished receipt shows "Recibo" and the card
// proofs in the copies the settings ask for. Also the charge's refusals (nothing charged), the
// "TEF"/"POS" and "TELA"/"POS" questions, an unpaid close, and the receipt NFC-e of an "RS" company.
// Last, every receivables, returns and voucher screen and wizard page drawn inside the real main
// window (side menu open and folded at 1024x768, then 1366x768 and 1920x1080) into
// build/artifacts/screenshots/receber-janela-*.png, failing on a widget outside the window.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QStackedWidget>
#include <QTableWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <fstream>
#include <nlohmann/json.hpp>

#include "backoffice/screens/frm_conta_receber_detalhes.h"
#include "backoffice/screens/frm_conta_receber_recebimento.h"
#include "backoffice/screens/frm_contas_receber.h"
#include "backoffice/screens/frm_devolucao.h"
#include "backoffice/screens/frm_finalizadas.h"
#include "backoffice/screens/frm_vale_credito.h"
#include "core/avisos.h"
#include "core/resource_thread.h"
#include "printing/documentos_impressao.h"
#include "printing/impressao_pdf.h"
#include "printing/krv_pos_printer.h"
#include "printing/impressoras_falsas.h"
#include "support/esperas_gui.h"
#include "payment/modulo_tef.h"
#include "payment/screens/frm_tef_cobranca.h"
#include "payment/screens/resultado_cobranca.h"
#include "sale/balcao_fixture.h"
#include "shell/screens/screen_registry.h"
#include "shell/screens/util_telas.h"
#include "support/test_env.h"

namespace kv::sale::test {
namespace {

using namespace kv::backoffice;
using Json = nlohmann::ordered_json;

class RecebimentoCobrancaTest : public BalcaoTest {
 public:
  void SetUp() override {
    CobrancasIntegradas() = TCobrancasIntegradas{};
    kv::shell::RegisterScreen("ROUTE/RECEBERCONTA", [this](QWidget* host) -> kv::shell::TFrmPai* {
      TAmbienteRecebimento amb;
      amb.Contexto = ctx.get();
      amb.Caixa = caixa.get();
      amb.TefAtivo = [this] { return tefAtivo; };
      amb.PosAtivo = [this] { return posAtivo; };
      amb.BancoPos = [this] { return bancoPos; };
      amb.ContaZiridov = [this] { return contaPix; };
      amb.TemInternet = [this] { return internet; };
      amb.Uf = [this] { return uf; };
      amb.Perguntar = [this](const QString& texto, std::function<void(bool)> resposta) {
        perguntas << texto;
        resposta(respostaNfce);
      };
      amb.EmitirNfceRecebimento = [this](QWidget*, const TCobrancaIntegrada& c, std::function<void(const QString&)> fim) {
        nfces.push_back(c);
        fim(nfceFeita);
      };
      rec = new TFrmContaReceberRecebimento(std::move(amb), host);
      aberta = rec;
      return rec;
    });
    kv::shell::RegisterScreen("ROUTE/CONTARECEBERFINALIZADA", [this](QWidget* host) -> kv::shell::TFrmPai* {
      fim = new TFrmContaReceberFinalizada(*ctx, host);
      aberta = fim;
      fim->ContextoAtual = [this] {
        printing::TContextoImpressao c;
        c.Leitura = leitura.get();
        c.Agora = relogio.Agora();
        return c;
      };
      return fim;
    });
    // The back-office routes over this test's database (the window loads the registered ones).
    auto rota = [this](const char* nome, std::function<kv::shell::TFrmPai*(QWidget*)> criar) {
      kv::shell::RegisterScreen(nome, [this, criar](QWidget* host) { return aberta = criar(host); });
    };
    rota("ROUTE/CONTASRECEBER", [this](QWidget* host) {
      TAmbienteContasReceber a;
      a.Contexto = ctx.get();
      a.Caixa = caixa.get();
      a.Hoje = [] { return QDate(2026, 3, 20); };
      a.EnviarRecebimentos = [this] { ++envios; };
      return new TFrmContasReceber(std::move(a), host);
    });
    rota("ROUTE/DETALHESCONTA", [this](QWidget* host) { return new TFrmContasReceberDetalhes(*ctx, host); });
    rota("ROUTE/DEVOLUCAO", [this](QWidget* host) { return new TFrmDevolucao(AmbDevolucao(), host); });
    rota("ROUTE/DEVOLUCAOCADASTRO", [this](QWidget* host) { return new TFrmDevolucaoCadastro(AmbDevolucao(), host); });
    rota("ROUTE/DEVOLUCAOFINALIZADA", [this](QWidget* host) { return new TFrmDevolucaoFinalizada(*ctx, host); });
    rota("ROUTE/VALECREDITO", [this](QWidget* host) { return new TFrmValeCredito(AmbVale(), host); });
    rota("ROUTE/VALECREDITOCADASTRO", [this](QWidget* host) { return new TFrmValeCreditoCadastro(AmbVale(), host); });
    BalcaoTest::SetUp();
    dir = kv::test::NewTempDir("receber_cobranca") + "/";
    ::setenv("KORVESSA_HOME", dir.c_str(), 1);
    ::setenv("PathPGWebLib_x64", kv::test::BinaryPath("lib/tef-sim/PGWebLib.so").c_str(), 1);
    Exec("insert into financeiro_conta (fco_idpk, fco_empresa_idpk, fco_tipo, fco_descricao) values (55, 1, 'B', "
         "'Banco Central')");
    Exec("insert into financeiro_conta (fco_idpk, fco_empresa_idpk, fco_tipo, fco_descricao) values (4, 1, 'C', 'Caixa')");
    // The company's PIX account: the account box never lists a 'P' account.
    Exec("insert into financeiro_conta (fco_idpk, fco_empresa_idpk, fco_tipo, fco_descricao) values (56, 1, 'P', "
         "'Conta PIX')");
    Exec("insert into forma_pagamento (fop_idpk, fop_empresa_idpk, fop_descricao, fop_classificacao, fop_status, "
         "fop_cobranca_integrada, fop_financeiro_conta_idpk) values (41, 1, 'Cartão de débito', 4, 1, 'S', 55)");
    Exec("insert into forma_pagamento (fop_idpk, fop_empresa_idpk, fop_descricao, fop_classificacao, fop_status, "
         "fop_cobranca_integrada) values (17, 1, 'PIX cobrança', 17, 1, 'S')");
    // Two receivables of one customer, 50,00 and 100,00, not due yet (marked in the list).
    for (const char* c : {"1, 100", "2, 50"})
      Exec(std::string("insert into financeiro_movimento (selecionado, fmo_idpk, fmo_valor, fmo_empresa_idpk, "
                       "fmo_status, fmo_data_vencimento, fmo_cliente_idpk, fmo_sacado_nome, fmo_descricao, "
                       "fmo_ultima_alteracao) values (1, ") +
           c + ", 1, 'Aberta', '2026-04-20', 9, 'Ana Souza', 'Parcela', current_timestamp)");
    ASSERT_TRUE(caixa->AbrirNovoCaixa(relogio.Agora()));
  }
  void TearDown() override {
    if (dm) dm->DesInilizarTef();
    kv::core::TMyThread::Aguardar(5000);
    CobrancasIntegradas() = TCobrancasIntegradas{};
    for (const char* r : {"ROUTE/RECEBERCONTA", "ROUTE/CONTARECEBERFINALIZADA", "ROUTE/CONTASRECEBER", "ROUTE/DETALHESCONTA",
                          "ROUTE/DEVOLUCAO", "ROUTE/DEVOLUCAOCADASTRO", "ROUTE/DEVOLUCAOFINALIZADA", "ROUTE/VALECREDITO",
                          "ROUTE/VALECREDITOCADASTRO"})
      kv::shell::UnregisterScreen(r);
    BalcaoTest::TearDown();
    dm.reset();
  }

  // The TEF client on the simulator, and the program's TEF opener over it.
  void IniciarTef() {
    std::ofstream(dir + "cenario.json") << Json::object().dump();
    ::setenv("KRV_TEF_SIM_CENARIO", (dir + "cenario.json").c_str(), 1);
    dm = std::make_unique<kv::payment::TDmTef>();
    dm->Contexto = ctx.get();
    dm->Diario = kv::payment::TDiarioCobrancaTef(dir + "cobrancas");
    dm->TefDesktop.SetDiretorioTrabalho(dir + "tef");
    parametros["usa_tef"] = "S";
    ASSERT_TRUE(dm->InicializarTef());
    CobrancasIntegradas().Tef = [this](QWidget* sobre, const TPedidoCobranca& p,
                                       std::function<void(const TResultadoCobranca&)> aoFechar) {
      pedidos.push_back(p);
      auto* o = new kv::payment::TFrmTefCobranca(*ctx, sobre, *dm);
      o->OnClose = [aoFechar](kv::payment::TFrmCobrancaPai* s) {
        const TResultadoCobranca r = kv::payment::ResultadoCobranca(*s);
        s->hide();
        s->deleteLater();
        aoFechar(r);
      };
      o->GerarCobrancaTef(p.OrigemIdpk, p.Origem, p.FormaPgtoIdpk, p.VendaFormaPgtoIdpk, p.ContaIdpk, p.Valor,
                          p.Classificacao);
    };
  }
  // A card machine that answers at once, paid or not, with its own account.
  void PosFalso() {
    CobrancasIntegradas().Pos = [this](QWidget*, const TPedidoCobranca& p,
                                       std::function<void(const TResultadoCobranca&)> aoFechar) {
      pedidos.push_back(p);
      TResultadoCobranca r;
      r.Paga = posPaga;
      r.Idpk = QStringLiteral("-5");
      r.Tipo = p.Classificacao == 17 ? QStringLiteral("pix") : QStringLiteral("cartao");
      r.ContaIdpk = QStringLiteral("4");
      r.Valor = p.Valor;
      aoFechar(r);
    };
  }
  // From the list, as the operator comes (the finished receipt goes back to it).
  void AbrirRecebimento() {
    janela->Route()->Open("ROUTE/CONTASRECEBER");
    ASSERT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/CONTASRECEBER"; }));
    Esperar(50);
    for (const char* id : {"1", "2"}) MarcarContaReceber(*ctx, id, true);  // the first visit cleared the marks
    janela->Route()->Open("ROUTE/RECEBERCONTA");
    ASSERT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/RECEBERCONTA" && rec && rec->isVisible(); }));
  }
  void Forma(const QString& nome) {
    const int i = rec->FormaPagamento()->findText(nome);
    ASSERT_GE(i, 0) << nome.toStdString();
    rec->FormaPagamento()->setCurrentIndex(i);
  }
  // The papers' titles, once the screen has built them (under its wait overlay, just after it opens).
  QStringList Titulos() const {
    EXPECT_TRUE(QTest::qWaitFor([&] { return fim && !fim->Montando(); }, 10000));
    QStringList r;
    for (const auto& d : fim->Documentos()) r << QString::fromStdString(d->Text);
    return r;
  }

  // The window at each size, and at 1024 px with the side menu open and folded (on the screens that
  // show it), into the artifacts; every visible widget inside the window.
  void Fotos(const QString& nome) {
    const std::string rota = janela->Route()->ActiveRoute();
    BalcaoTest::Fotos(QStringLiteral("receber-janela"), nome,
                      rota == "ROUTE/RECEBERCONTA" || rota == "ROUTE/CONTARECEBERFINALIZADA" || rota == "ROUTE/DEVOLUCAOFINALIZADA");
  }

  TAmbienteDevolucao AmbDevolucao() {
    TAmbienteDevolucao a;
    a.Contexto = ctx.get();
    a.Caixa = caixa.get();
    return a;
  }
  TAmbienteVale AmbVale() {
    TAmbienteVale a;
    a.Contexto = ctx.get();
    return a;
  }

  std::string dir;
  kv::shell::TFrmPai* aberta = nullptr;
  std::unique_ptr<kv::payment::TDmTef> dm;
  TFrmContaReceberRecebimento* rec = nullptr;
  TFrmContaReceberFinalizada* fim = nullptr;
  int envios = 0;  // uploads of receipts the list started
  bool tefAtivo = true, posAtivo = false, internet = true, respostaNfce = false, posPaga = true;
  QString bancoPos, uf = QStringLiteral("SP"), nfceFeita, contaPix = QStringLiteral("56");
  QStringList perguntas;
  std::vector<TPedidoCobranca> pedidos;
  std::vector<TCobrancaIntegrada> nfces;
};

TEST_F(RecebimentoCobrancaTest, ACardChargeOnTheTefTerminalPostsTheChargedAmountAndPrintsItsProofs) {
  IniciarTef();
  AbrirRecebimento();
  Forma(QStringLiteral("Cartão de débito"));
  ASSERT_TRUE(rec->BotaoCobrar()->isVisible());

  // Refused before anything is charged, each with its toast.
  struct Caso {
    const char* valor;
    bool internet;
    const char* aviso;
  };
  for (const Caso& c : {Caso{"0,00", true, "Obrigatório informar um valor para gerar a cobrança!"},
                        Caso{"200,00", true, "Não é permitido informar o valor a receber maior que o total a receber!"},
                        Caso{"120,00", false, "Não é possível gerar cobrança POS/PIX sem conexão com a internet!"}}) {
    internet = c.internet;
    rec->Valor()->setText(QString::fromUtf8(c.valor));
    rec->GerarCobrancaIntegrada();
    EXPECT_TRUE(Disse(QString::fromUtf8(c.aviso))) << c.aviso;
  }
  EXPECT_TRUE(pedidos.empty());
  internet = true;

  // "Receber" without the charge is refused too.
  rec->btnReceberTap();
  EXPECT_TRUE(Disse("Não é possível finalizar sem ter RECEBIDO a transação!"));
  EXPECT_EQ(Count("financeiro_movimento_lancamento"), 0);

  rec->Valor()->setText("120,00");
  QTest::keyClick(rec->Valor(), Qt::Key_Return);  // Enter charges while "COBRAR" shows
  ASSERT_EQ(pedidos.size(), 1u);
  EXPECT_EQ(pedidos[0].Origem, "conta_receber");
  EXPECT_EQ(pedidos[0].OrigemIdpk, "") << "several receivables: no single origin";
  EXPECT_EQ(pedidos[0].ContaIdpk, "55");
  EXPECT_DOUBLE_EQ(pedidos[0].Valor, 120.0);
  ASSERT_TRUE(Aguardar([&] { return rec->BotaoCobrar()->text() == "RECEBIDO"; }, 30000));
  EXPECT_EQ(rec->BotaoCobrar()->property("estilo").toString(), "BtnVerde") << "the charged button is the green one";
  {
    // The style really paints it green (an id rule of the same name must not win over it).
    const QImage img = rec->BotaoCobrar()->grab().toImage();
    EXPECT_EQ(img.pixelColor(img.width() / 2, 2).name(), "#52c41a");
  }
  Fotos("recebimento-cobrado");
  ASSERT_TRUE(rec->TemCobrancaIntegrada());
  const TCobrancaIntegrada c = *rec->CobrancaIntegrada();
  EXPECT_EQ(c.TipoIntegracao, "tef");
  EXPECT_EQ(c.TipoCobranca, "cartao");
  EXPECT_DOUBLE_EQ(c.ValorRecebido, 120.0);
  EXPECT_FALSE(rec->Valor()->isEnabled());
  EXPECT_TRUE(perguntas.isEmpty()) << "outside RS no receipt NFC-e is asked";
  // A second tap does not charge again.
  rec->GerarCobrancaIntegrada();
  EXPECT_EQ(pedidos.size(), 1u);

  rec->btnReceberTap();
  ASSERT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/CONTARECEBERFINALIZADA" && fim; }));
  // Smallest first: the 50,00 cleared, 70,00 on the 100,00; one card row of 120,00 on the machine's account.
  EXPECT_EQ(Num("select count(*) from financeiro_movimento where fmo_status = 'Quitada'"), 1);
  EXPECT_EQ(Num("select cast(fmo_quitada_valor_bruto * 100 as integer) from financeiro_movimento where fmo_idpk = 1"),
            7000);
  EXPECT_EQ(Num("select cast(sum(fml_valor) * 100 as integer) from financeiro_movimento_lancamento"), -12000);
  EXPECT_EQ(Num("select count(*) from financeiro_movimento_lancamento where fml_financeiro_lancar = 2 and "
                "fml_financeiro_conta_idpk = 55"),
            2);
  EXPECT_EQ(Num("select count(*) from financeiro_movimento_cartao"), 1);
  EXPECT_EQ(Num("select cast(fmc_valor * 100 as integer) from financeiro_movimento_cartao"), 12000);
  EXPECT_EQ(Num("select fmc_origem from financeiro_movimento_cartao"), 5);
  EXPECT_EQ(Num("select count(*) from financeiro_movimento where selecionado = 1"), 0);

  EXPECT_EQ(Titulos(), QStringList({"Recibo", "Comprovante Cartão 1 - Via cliente",
                                    "Comprovante Cartão 2 - Via estabelecimento"}));
  EXPECT_EQ(fim->TituloDocumento()->text(), "Recibo");
  Fotos("finalizado-cartao");
  fim->ExibirDocumentos(2);
  EXPECT_EQ(fim->TituloDocumento()->text(), "Comprovante Cartão 2 - Via estabelecimento");
  {
    // Asked for the document it shows, the preview is left as it is (not drawn again).
    auto* preview = fim->findChild<QScrollArea*>(QStringLiteral("vsPreview"));
    ASSERT_TRUE(preview);
    QWidget* pagina = preview->widget();
    fim->ExibirDocumentos(2);
    EXPECT_EQ(preview->widget(), pagina);
  }
  fim->ExibirDocumentos(3);  // past the end: stays
  EXPECT_EQ(fim->DocumentoExibido(), 2);
  {
    // "Imprimir" from the receipt: each paper goes into the preview as it is printed, so the preview
    // ends on the last one; a print that went through shows no toast.
    std::vector<std::string> toasts;
    kv::core::DefinirExibidorToast(
        [&toasts](const std::string& t, const std::string&, const std::string&, int) { toasts.push_back(t); });
    auto falsas = std::make_shared<kv::printing::test::ImpressorasFalsas>();
    falsas->portas = {"SINK:recibo"};
    printing::ImpressaoPDF().DefinirImpressorasSistema(falsas);
    auto printer = std::make_shared<printing::TKrvPosPrinter>();
    printer->PausaComandosMs = 0;
    printing::ImpressaoPDF().DefinirPosPrinter(printer);
    kv::test::DefinirParametros({{"tipo_impressao", "0"}, {"impressora_desktop_padrao", "SINK:recibo"}, {"modelo_impressora", "1"}});
    fim->ExibirDocumentos(0);
    ASSERT_EQ(fim->DocumentoExibido(), 0);
    fim->btnImprimirTap();
    // A tap holds the button for 100 ms against a double tap.
    EXPECT_FALSE(fim->BotaoImprimir()->isEnabled());
    ASSERT_TRUE(Aguardar([&] { return fim->DocumentoExibido() == 2 && !printing::ImpressaoEmAndamento(); }));
    Esperar(100);
    EXPECT_TRUE(fim->BotaoImprimir()->isEnabled());
    EXPECT_EQ(fim->TituloDocumento()->text(), "Comprovante Cartão 2 - Via estabelecimento");
    {
      std::lock_guard<std::mutex> g(printer->Device().Sink().Mutex);
      EXPECT_FALSE(printer->Device().Sink().Recebido.empty());
    }
    kv::core::DefinirExibidorToast(nullptr);
    kv::test::DefinirParametros({});
    EXPECT_TRUE(toasts.empty()) << toasts.front();
    EXPECT_FALSE(Disse("Impressão efetuada"));
  }
  // The copies the settings ask for: the establishment's only wins over the customer's only.
  struct Copias {
    const char *estab, *cliente;
    QStringList titulos;
  };
  for (const Copias& k : {Copias{"S", "S", {"Recibo", "Comprovante Cartão 2 - Via estabelecimento"}},
                          Copias{"N", "S", {"Recibo", "Comprovante Cartão 1 - Via cliente"}}}) {
    parametros["imprimir_comprov_estab"] = k.estab;
    parametros["imprimir_comprov_cliente"] = k.cliente;
    fim->FrameEnter();
    EXPECT_EQ(Titulos(), k.titulos);
  }
  // A receipt page that cannot be built is said, and ends the build: no proof follows it.
  fim->SetParams({{"contas_recebidas", kv::shell::Json::array()}});
  fim->FrameEnter();
  EXPECT_EQ(Titulos(), QStringList());
  EXPECT_TRUE(Disse("Não foi possível gerar as impressões"));
  EXPECT_EQ(fim->TituloDocumento()->text(), "Nenhum documento para exibir");
  // Back to the list, which confirms and uploads the receipt once.
  fim->btnFinalizarTap();
  ASSERT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/CONTASRECEBER"; }));
  Esperar(50);
  EXPECT_EQ(envios, 1);
  EXPECT_TRUE(Disse("Recebimento foi realizado!")) << "the list's confirmation";

  // The next receipt has charged nothing: its button is the plain "COBRAR" again, not the green one.
  MarcarContaReceber(*ctx, "1", true);
  janela->Route()->Open("ROUTE/RECEBERCONTA");
  ASSERT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/RECEBERCONTA" && rec && rec->isVisible(); }));
  Forma(QStringLiteral("Cartão de débito"));
  ASSERT_TRUE(rec->BotaoCobrar()->isVisible());
  EXPECT_EQ(rec->BotaoCobrar()->text(), "COBRAR");
  EXPECT_EQ(rec->BotaoCobrar()->property("estilo").toString(), "BtnPrincipal");
  EXPECT_TRUE(rec->Valor()->isEnabled());
}

TEST_F(RecebimentoCobrancaTest, TheQuestionsAnUnpaidCloseAndTheReceiptNfceOfAnRsCompany) {
  PosFalso();
  CobrancasIntegradas().Pix = [this](QWidget*, const TPedidoCobranca& p, std::function<void(const TResultadoCobranca&)> f) {
    pedidos.push_back(p);
    TResultadoCobranca r;
    r.Paga = true;
    r.Idpk = QStringLiteral("-8");
    r.Tipo = QStringLiteral("pix");
    r.Valor = p.Valor;
    f(r);
  };
  QStringList escolhas;
  int escolha = 0;
  CobrancasIntegradas().Escolher = [&](QWidget*, const QString& texto, const QString&, const QString&) {
    escolhas << texto;
    return escolha;
  };
  // With TEF on and a card machine chosen the card asks "TEF" or "POS"; without a TEF opener the
  // card machine takes it.
  bancoPos = "3";
  posAtivo = true;
  tefAtivo = false;
  uf = "rs";
  AbrirRecebimento();
  Forma(QStringLiteral("Cartão de débito"));
  rec->Valor()->setText("150,00");
  posPaga = false;
  rec->GerarCobrancaIntegrada();
  ASSERT_EQ(pedidos.size(), 1u);
  EXPECT_EQ(rec->BotaoCobrar()->text(), "COBRAR") << "an unpaid close returns the inputs";
  EXPECT_EQ(rec->BotaoCobrar()->property("estilo").toString(), "BtnPrincipal");
  EXPECT_TRUE(rec->Valor()->isEnabled());
  EXPECT_FALSE(rec->TemCobrancaIntegrada());

  // PIX with the card machine on: "TELA" or "POS"; a closed dialog takes the screen, "POS" the
  // machine without an account.
  Forma(QStringLiteral("PIX cobrança"));
  rec->GerarCobrancaIntegrada();
  ASSERT_EQ(pedidos.size(), 2u);
  EXPECT_EQ(pedidos[1].ContaIdpk, "56") << "the screen's PIX charges the company's PIX account";
  EXPECT_EQ(escolhas.value(0), "Onde deseja gerar o cobrança PIX Ziridov?");
  EXPECT_EQ(rec->CobrancaIntegrada()->TipoIntegracao, "ziridov");
  EXPECT_EQ(rec->CobrancaIntegrada()->TipoCobranca, "pix");
  ASSERT_EQ(perguntas.size(), 1) << "an RS company is asked for the receipt NFC-e";
  EXPECT_TRUE(perguntas[0].startsWith("De acordo com o DECRETO Nº 56.670"));
  EXPECT_TRUE(perguntas[0].endsWith("\r\n\r\nDeseja emitir a NFC-e de recebimento?"));
  EXPECT_FALSE(rec->EmitirNfceRecebimento);
  rec->FrameExit();
  rec->FrameEnter();  // a new visit starts uncharged
  EXPECT_FALSE(rec->TemCobrancaIntegrada());
  Forma(QStringLiteral("PIX cobrança"));
  rec->Valor()->setText("150,00");
  escolha = 2;
  posPaga = true;
  respostaNfce = true;
  rec->GerarCobrancaIntegrada();
  ASSERT_EQ(pedidos.size(), 3u);
  EXPECT_EQ(pedidos[2].ContaIdpk, "") << "the card machine picks the PIX account";
  EXPECT_EQ(rec->CobrancaIntegrada()->TipoIntegracao, "pos");
  EXPECT_EQ(rec->CobrancaIntegrada()->ContaIdpk, "4") << "the machine's account becomes the receipt's";
  EXPECT_TRUE(rec->EmitirNfceRecebimento);

  // The NFC-e not made: posted once, the screen stays; "Finalizar" again posts nothing new.
  nfceFeita.clear();
  rec->btnReceberTap();
  ASSERT_EQ(nfces.size(), 1u);
  EXPECT_EQ(nfces[0].TipoIntegracao, "pos");
  EXPECT_EQ(nfces[0].CobrancaIdpk, "-5");
  EXPECT_DOUBLE_EQ(nfces[0].ValorRecebido, 150.0);
  EXPECT_EQ(janela->Route()->ActiveRoute(), "ROUTE/RECEBERCONTA");
  EXPECT_EQ(Num("select count(*) from financeiro_movimento_lancamento where fml_financeiro_conta_idpk = 4"), 2);
  EXPECT_EQ(Num("select count(*) from financeiro_movimento where fmo_status = 'Quitada'"), 2);
  nfceFeita = "77";
  rec->btnReceberTap();
  EXPECT_EQ(nfces.size(), 2u);
  EXPECT_EQ(Count("financeiro_movimento_lancamento"), 2);
  ASSERT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/CONTARECEBERFINALIZADA" && fim; }));
}

// Without the charge's data the receipt NFC-e is not made: the toast, and the screen stays where it
// is with the receipt posted once; "Finalizar" then leads on without it.
TEST_F(RecebimentoCobrancaTest, AReceiptNfceWithoutChargeDataStopsWhereItIs) {
  Exec("insert into forma_pagamento (fop_idpk, fop_empresa_idpk, fop_descricao, fop_classificacao, fop_status, "
       "fop_cobranca_integrada, fop_financeiro_conta_idpk) values (1, 1, 'Dinheiro', 1, 1, 'N', 4)");
  AbrirRecebimento();
  Forma(QStringLiteral("Dinheiro"));
  rec->Valor()->setText("150,00");
  rec->EmitirNfceRecebimento = true;
  rec->btnReceberTap();
  EXPECT_TRUE(Disse("Não foi possível emitir a NFC-e do recebimento: dados da cobrança não encontrados."));
  Esperar(100);
  EXPECT_EQ(janela->Route()->ActiveRoute(), "ROUTE/RECEBERCONTA");
  EXPECT_EQ(Count("financeiro_movimento_lancamento"), 2);
  EXPECT_TRUE(nfces.empty());
  rec->btnReceberTap();
  ASSERT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/CONTARECEBERFINALIZADA" && fim; }));
  EXPECT_EQ(Count("financeiro_movimento_lancamento"), 2) << "posted once";
}

// One Enter in the amount field, as a keyboard sends it: its press receives and opens the finished
// receipt, its release reaches whatever holds the keyboard then and leaves the receipt on screen with
// its print offer; an Enter pressed there goes back to the list.
TEST_F(RecebimentoCobrancaTest, OneEnterInTheAmountReceivesAndTheFinishedReceiptStays) {
  Exec("insert into forma_pagamento (fop_idpk, fop_empresa_idpk, fop_descricao, fop_classificacao, fop_status, "
       "fop_cobranca_integrada, fop_financeiro_conta_idpk) values (1, 1, 'Dinheiro', 1, 1, 'N', 4)");
  janela->activateWindow();
  AbrirRecebimento();
  Forma(QStringLiteral("Dinheiro"));
  rec->Valor()->setText("150,00");
  rec->Valor()->setFocus();
  QApplication::processEvents();
  const auto focado = [&]() -> QWidget* { return QApplication::focusWidget() ? QApplication::focusWidget() : janela.get(); };
  QTest::keyPress(rec->Valor(), Qt::Key_Return);
  ASSERT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/CONTARECEBERFINALIZADA" && fim && !fim->Montando(); }));
  Esperar(100);
  QTest::keyRelease(focado(), Qt::Key_Return);
  Esperar(300);
  EXPECT_EQ(janela->Route()->ActiveRoute(), "ROUTE/CONTARECEBERFINALIZADA");
  EXPECT_EQ(Num("select count(*) from financeiro_movimento where fmo_status = 'Quitada'"), 2);
  ASSERT_TRUE(fim->isVisible());
  EXPECT_TRUE(fim->BotaoImprimir()->isVisible());
  EXPECT_EQ(fim->Documentos().size(), 1u);
  EXPECT_EQ(envios, 0);
  const QString pasta = QString::fromStdString(kv::test::BinaryPath("artifacts/screenshots"));
  QDir().mkpath(pasta);
  janela->grab().save(pasta + QStringLiteral("/receber-janela-enter-finalizado.png"));

  QWidget* alvo = focado();
  QTest::keyPress(alvo, Qt::Key_Return);
  QTest::keyRelease(alvo, Qt::Key_Return);
  ASSERT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/CONTASRECEBER"; }));
}

// The company's PIX account is a 'P' account, which the account box never lists: PIX hides the box
// and keeps that account, so the charge and the receipt's entries go to it; without one the charge
// is refused.
TEST_F(RecebimentoCobrancaTest, APixReceiptGoesToThePixAccountTheBoxDoesNotList) {
  CobrancasIntegradas().Pix = [this](QWidget*, const TPedidoCobranca& p, std::function<void(const TResultadoCobranca&)> f) {
    pedidos.push_back(p);
    TResultadoCobranca r;
    r.Paga = true;
    r.Idpk = QStringLiteral("-8");
    r.Tipo = QStringLiteral("pix");
    r.Valor = p.Valor;
    f(r);
  };
  contaPix.clear();
  // The PIX method's own account is not the company's PIX account: it never takes the charge.
  Exec("update forma_pagamento set fop_financeiro_conta_idpk = 55 where fop_idpk = 17");
  AbrirRecebimento();
  EXPECT_EQ(rec->Conta()->findData(QStringLiteral("56")), -1) << "the box lists no PIX account";
  Forma(QStringLiteral("PIX cobrança"));
  EXPECT_TRUE(rec->BotaoCobrar()->isVisible());
  EXPECT_FALSE(rec->Conta()->isVisible()) << "PIX hides the account box, with or without its account";
  rec->Valor()->setText("150,00");
  rec->GerarCobrancaIntegrada();
  EXPECT_TRUE(Disse("Obrigatório informar uma conta para geração de cobrança!"));
  EXPECT_FALSE(rec->Conta()->isVisible()) << "the refusal leaves the box hidden";
  EXPECT_TRUE(pedidos.empty());

  // From a method whose account the box shows, to PIX with the company's PIX account.
  contaPix = QStringLiteral("56");
  Forma(QStringLiteral("Cartão de débito"));
  EXPECT_EQ(rec->Conta()->currentData().toString(), "55");
  Forma(QStringLiteral("PIX cobrança"));
  EXPECT_FALSE(rec->Conta()->isVisible());
  rec->GerarCobrancaIntegrada();
  ASSERT_EQ(pedidos.size(), 1u);
  EXPECT_EQ(pedidos[0].ContaIdpk, "56");
  ASSERT_TRUE(rec->TemCobrancaIntegrada());
  EXPECT_EQ(rec->CobrancaIntegrada()->ContaIdpk, "56");
  rec->btnReceberTap();
  ASSERT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/CONTARECEBERFINALIZADA" && fim; }));
  EXPECT_EQ(Num("select count(*) from financeiro_movimento_lancamento where fml_financeiro_conta_idpk = 56"), 2);
}

// A card charge goes by the "usa_tef" setting, not by whether the terminal or the machine answer:
// the terminal, the question when a card machine is chosen too, else the card machine.
TEST_F(RecebimentoCobrancaTest, ACardChargeGoesByTheTefSetting) {
  QStringList chamados;
  // Each charge closes unpaid at once, so the next case may charge again.
  CobrancasIntegradas().Tef = [&](QWidget*, const TPedidoCobranca&, std::function<void(const TResultadoCobranca&)> fim) {
    chamados << "tef";
    fim(TResultadoCobranca{});
  };
  CobrancasIntegradas().Pos = [&](QWidget*, const TPedidoCobranca&, std::function<void(const TResultadoCobranca&)> fim) {
    chamados << "pos";
    fim(TResultadoCobranca{});
  };
  CobrancasIntegradas().Escolher = [&](QWidget*, const QString&, const QString&, const QString&) {
    chamados << "pergunta";
    return 1;
  };
  struct Caso {
    const char* usaTef;
    const char* banco;
    bool tefAtivo, posAtivo;
    QStringList esperado;
  };
  for (const Caso& c : {Caso{"S", "", false, false, {"tef"}}, Caso{"S", "3", false, true, {"pergunta", "tef"}},
                        Caso{"N", "", true, false, {"pos"}}, Caso{"", "3", false, false, {"pos"}}}) {
    SCOPED_TRACE(std::string(c.usaTef) + "/" + c.banco);
    parametros["usa_tef"] = c.usaTef;
    bancoPos = c.banco;
    tefAtivo = c.tefAtivo;
    posAtivo = c.posAtivo;
    chamados.clear();
    AbrirRecebimento();
    Forma(QStringLiteral("Cartão de débito"));
    ASSERT_TRUE(rec->BotaoCobrar()->isVisible());
    rec->Valor()->setText("10,00");
    rec->GerarCobrancaIntegrada();
    EXPECT_EQ(chamados, c.esperado);
    janela->Route()->Open("ROUTE/CONTASRECEBER");
  }
}

// In the real window the filter panel slides over the list each time "Filtros" is tapped, and the
// button reads "Filtrando" only while a filter narrows the list.
TEST_F(RecebimentoCobrancaTest, TheFilterPanelOpensOverTheListEveryTime) {
  janela->Route()->Open("ROUTE/CONTASRECEBER");
  ASSERT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/CONTASRECEBER" && aberta && aberta->isVisible(); }));
  auto* lista = static_cast<TFrmContasReceber*>(aberta);
  EXPECT_EQ(lista->BotaoFiltro()->text(), "Filtros");
  for (int vez = 0; vez < 2; ++vez) {
    SCOPED_TRACE(vez);
    lista->BotaoFiltro()->click();
    ASSERT_TRUE(lista->FiltroPainel());
    ASSERT_TRUE(Aguardar([&] { return lista->FiltroPainel()->isVisible(); }));
    if (vez == 0) {
      ConferirEncaixe = true;
      Fotos("lista-filtro");
    }
    auto* painel = static_cast<TFrmFiltroContaReceber*>(lista->FiltroPainel());
    painel->cbbStatus->setCurrentIndex(vez == 0 ? 1 : 0);
    painel->btnAplicarTap();
    ASSERT_TRUE(Aguardar([&] { return !lista->FiltroPainel()->isVisible(); }));
    EXPECT_EQ(lista->BotaoFiltro()->text(), vez == 0 ? "Filtrando" : "Filtros");
  }
}

TEST_F(RecebimentoCobrancaTest, EveryScreenInTheMainWindowAtEachSize) {
  Exec("insert into venda (ven_idpk, ven_numero, ven_empresa_idpk, ven_tipo, ven_status, ven_data, ven_hora, "
       "ven_cliente_nome, ven_valor_total) values (100, '42', 1, 'venda', 'Finalizada', '2026-03-19', '10:00:00', "
       "'Ana Souza', 30)");
  Exec("insert into venda_itens (vei_idpk, vei_venda_idpk, vei_produto_nome, vei_quantidade, vei_valor_unitario, "
       "vei_valor_total) values (1, 100, 'Caneta azul', 3, 10, 30)");
  Exec("insert into forma_pagamento (fop_idpk, fop_empresa_idpk, fop_descricao, fop_classificacao, fop_status) "
       "values (88, 1, 'Vale-crédito', 88, 1)");
  auto abrir = [&](const char* rota, const kv::shell::Json& p = kv::shell::Json::object()) {
    janela->Route()->Open(rota, kv::shell::TRouteParams::New(p));
    ASSERT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == rota && aberta && aberta->isVisible(); }));
  };

  // A row of each tag, with long names, and one with a share link.
  const char* linhas[][4] = {{"3", "2026-03-01", "Aberta", "Maria Aparecida dos Santos Oliveira Ferreira"},
                             {"4", "2026-03-22", "Aberta", "Comercial de Alimentos Boa Esperança Ltda"},
                             {"5", "2026-03-01", "Quitada", "José"},
                             {"6", "2026-05-01", "Prevista", ""},
                             {"7", "2026-02-01", "Perdida", "Pedro Henrique"},
                             {"8", "2026-05-01", "Cancelada", "Cliente cancelado"}};
  for (const auto& l : linhas)
    Exec(std::string("insert into financeiro_movimento (fmo_idpk, fmo_valor, fmo_empresa_idpk, fmo_status, "
                     "fmo_data_vencimento, fmo_cliente_idpk, fmo_sacado_nome, fmo_descricao, fmo_parcela, "
                     "fmo_link_compartilhamento, fmo_ultima_alteracao) values (") +
         l[0] + ", 12345.67, 1, '" + l[2] + "', '" + l[1] + "', 9, '" + l[3] +
         "', 'Venda 1234 - Parcela 10/12 do crediário', '10/12', 'http://exemplo/r/1', current_timestamp)");
  // The receivables screens fit their window: no horizontal scrolling, no tag cut.
  ConferirEncaixe = true;
  abrir("ROUTE/CONTASRECEBER");
  Fotos("lista");
  // The five totals boxes keep their 140 by 65 px in the window.
  for (const char* nome : {"rcTotalizadorVencida", "rcTotalizadorVenceHoje", "rcTotalizadorAberta", "rcTotalizadorQuitada",
                           "rcTotalizadorTotal"}) {
    auto* caixa = aberta->findChild<QPushButton*>(QString::fromLatin1(nome));
    ASSERT_NE(caixa, nullptr);
    EXPECT_EQ(caixa->size(), QSize(140, 65));
  }
  // Each row's selection box is its small box, whole inside the row (not a 44 px button cut by it).
  for (QWidget* card : static_cast<TFrmContasReceber*>(aberta)->Itens()) {
    auto* caixa = card->findChild<QPushButton*>(QStringLiteral("rcContaSelecionada"));
    ASSERT_NE(caixa, nullptr);
    EXPECT_EQ(caixa->size(), QSize(24, 25));
    EXPECT_TRUE(card->rect().contains(QRect(caixa->mapTo(card, QPoint(0, 0)), caixa->size())));
  }
  // A marked row's box shows its tick, and loses it when unmarked.
  for (QWidget* card : static_cast<TFrmContasReceber*>(aberta)->Itens()) {
    if (card->property("Status").toString() == "QUITADA") continue;
    auto* lista = static_cast<TFrmContasReceber*>(aberta);
    auto* caixa = card->findChild<QPushButton*>(QStringLiteral("rcContaSelecionada"));
    EXPECT_TRUE(caixa->icon().isNull());
    lista->SelecionarContaTap(card->property("MovimentoIdpk").toString());
    EXPECT_FALSE(caixa->icon().isNull());
    Fotos("lista-marcada");
    Esperar(150);
    lista->SelecionarContaTap(card->property("MovimentoIdpk").toString());
    EXPECT_TRUE(caixa->icon().isNull());
    break;
  }
  abrir("ROUTE/DETALHESCONTA");
  static_cast<TFrmContasReceberDetalhes*>(aberta)->AbrirDetalhesContaReceber("1");
  Fotos("detalhe");
  IniciarTef();
  // Descriptions as a sale's instalments carry them: at each size the cards show them whole, or ending
  // in "…", never cut mid-word (Fotos fails on a cut text).
  Exec("update financeiro_movimento set fmo_descricao = 'Venda 2 - Parcela 1/2' where fmo_idpk = 1");
  Exec("update financeiro_movimento set fmo_descricao = 'Venda 1234 - Parcela 10/12 do crediário da loja' "
       "where fmo_idpk = 2");
  AbrirRecebimento();
  Forma(QStringLiteral("Cartão de débito"));
  rec->Valor()->setText("150,00");
  Fotos("recebimento");
  const QSize antes = janela->size();
  janela->resize(1024, 768);
  Esperar(100);
  // At 1024 px the cards' descriptions and names read whole, on two lines where one is too narrow.
  int achados = 0;
  // (The label class has no meta-object of its own: found as labels, then told apart.)
  for (auto* q : rec->findChildren<QLabel*>())
    if (auto* l = dynamic_cast<kv::shell::TRotuloElidido*>(q);
        l && (l->TextoCompleto() == QLatin1String("Venda 2 - Parcela 1/2") ||
              l->TextoCompleto() == QLatin1String("Venda 1234 - Parcela 10/12 do crediário da loja"))) {
      ++achados;
      EXPECT_EQ(QString(l->text()).replace('\n', ' '), l->TextoCompleto()) << l->width();
    }
  EXPECT_GE(achados, 1);
  janela->resize(antes);
  Esperar(100);

  abrir("ROUTE/DEVOLUCAOCADASTRO", {{"acao", "insercao"}});
  auto* assistente = static_cast<TFrmDevolucaoCadastro*>(aberta);
  Fotos("devolucao-vendas");
  assistente->EscolherVenda(0);
  ASSERT_TRUE(Aguardar([&] { return !assistente->ListandoItens(); }));
  Fotos("devolucao-formulario");
  assistente->TipoFinanceiro()->setCurrentIndex(assistente->TipoFinanceiro()->findText("Vale-crédito"));
  Fotos("devolucao-vale");
  assistente->btnSalvarDevolucaoTap();
  ASSERT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/DEVOLUCAOFINALIZADA"; }));
  Fotos("devolucao-finalizada");
  abrir("ROUTE/DEVOLUCAO");
  Fotos("devolucoes");
  abrir("ROUTE/VALECREDITOCADASTRO", {{"acao", "insercao"}});
  Fotos("vale-cadastro");
  abrir("ROUTE/VALECREDITO");
  Fotos("vales");
}

}  // namespace
}  // namespace kv::sale::test
