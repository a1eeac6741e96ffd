// The print loop and the print centre ("ROUTE/PDF") over fixture rows: documents sent one after the
// other to the receipt printer's in-process port or as PDF jobs to a capturing printer list, the
// failure that stops the loop, a slow printer that leaves the window free, the second-printer rule,
// and the screen's document list, selection overlay and pictures at the counter's screen sizes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFrame>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QThreadPool>
#include <QTest>
#include <QTimer>
#include <fstream>

#include "core/avisos.h"
#include "core/classe_parametros.h"
#include "core/dm.h"
#include "core/registro_excecao.h"
#include "core/resource_thread.h"
#include "fixture_json.h"
#include "impressoras_falsas.h"
#include "printing/documentos_impressao.h"
#include "printing/krv_pos_printer.h"
#include "printing/screens/frm_pdf.h"
#include "shell/route_control.h"
#include "shell/screens/frm_background.h"
#include "shell/screens/programa.h"
#include "shell/screens/screen_registry.h"
#include "support/esperas_gui.h"
#include "support/db_template.h"
#include "support/test_env.h"

using namespace kv::printing;

namespace {

using kv::test::Aguardar;
using kv::test::DefinirParametros;

std::vector<std::pair<std::string, std::string>>& Toasts() {
  static std::vector<std::pair<std::string, std::string>> t;
  return t;
}
// How long each toast of Toasts() shows, in seconds.
std::vector<int>& SegundosToasts() {
  static std::vector<int> s;
  return s;
}
bool Disse(const std::string& trecho) {
  for (const auto& [t, k] : Toasts())
    if (t.find(trecho) != std::string::npos) return true;
  return false;
}



class CentralImpressao : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    kv::test::OpenFreshDatabase(kv::core::DM());
    fixture_ = kv::printdev::LerFixture(kv::test::SourcePath("tests/printing/fixtures/impressao.json"));
    kv::printdev::CarregarFixture(kv::core::DM().conexaoEscrita, fixture_);
    kv::core::DefinirExibidorToast(
        [](const std::string& t, const std::string& k, const std::string&, int segundos) {
          Toasts().push_back({t, k});
          SegundosToasts().push_back(segundos);
        });
  }
  void SetUp() override {
    Toasts().clear();
    SegundosToasts().clear();
    falsas = std::make_shared<test::ImpressorasFalsas>();
    falsas->impressoras = {"Escritorio"};
    falsas->portas = {"SINK:balcao", "SINK:segunda"};
    printer = std::make_shared<TKrvPosPrinter>();
    printer->PausaComandosMs = 0;
    ImpressaoPDF().DefinirImpressorasSistema(falsas);
    ImpressaoPDF().DefinirPosPrinter(printer);
    ImpressaoPDF().AlimentarComponentePdf();  // as the company load does
    ctx.Leitura = &kv::core::DM().conexaoLeitura;
    ctx.PastaSistema = kv::test::NewTempDir("sistema") + "/";
    ctx.Modelo = TKrvPosPrinterModelo::ppEscPosEpson;
    ctx = kv::printdev::ContextoDaFixture(fixture_, ctx);
    opcoes.pausaMs = 0;
  }
  void TearDown() override { QThreadPool::globalInstance()->waitForDone(); }

  TResultadoImpressao Imprimir(const TListaDocumentos& docs) {
    bool fim = false;
    TResultadoImpressao r;
    ImprimirDocumentos(docs, [&](const TResultadoImpressao& x) {
      r = x;
      fim = true;
    }, opcoes);
    EXPECT_TRUE(Aguardar([&] { return fim; }));
    return r;
  }
  std::string Recebido() {
    std::lock_guard<std::mutex> g(printer->Device().Sink().Mutex);
    return printer->Device().Sink().Recebido;
  }

  static nlohmann::ordered_json fixture_;
  std::shared_ptr<test::ImpressorasFalsas> falsas;
  std::shared_ptr<TKrvPosPrinter> printer;
  TContextoImpressao ctx;
  TOpcoesImpressao opcoes;
};
nlohmann::ordered_json CentralImpressao::fixture_;

}  // namespace

TEST_F(CentralImpressao, LoopEnviaCadaDocumentoAoReceptor) {
  DefinirParametros({{"tipo_impressao", "0"}, {"impressora_desktop_padrao", "SINK:balcao"}, {"modelo_impressora", "1"}});
  auto venda = DocumentoVenda("201", 1, &ctx);
  auto caixa = DocumentoCaixaResumido("15", &ctx);
  ASSERT_TRUE(venda && caixa);
  opcoes.pausaMs = 600;
  QElapsedTimer t;
  t.start();
  const auto r = Imprimir({venda, caixa});
  EXPECT_TRUE(r.sucesso);
  EXPECT_EQ(r.enviados, 2);
  EXPECT_GE(t.elapsed(), 1200);  // the pause after each document
  const std::string b = Recebido();
  EXPECT_NE(b.find("Venda: 15"), std::string::npos);
  EXPECT_LT(b.find("Venda: 15"), b.find("Caixa: 000012"));
  EXPECT_TRUE(Disse("Impressão efetuada"));
  // The finished sale's good run says nothing: its screen only speaks of a failure.
  Toasts().clear();
  opcoes = OpcoesImpressaoVendaFinalizada();
  opcoes.pausaMs = 0;
  EXPECT_TRUE(Imprimir({venda}).sucesso);
  EXPECT_TRUE(Toasts().empty()) << Toasts().front().first;
}

// On the PDF path each document goes on a page of its own length: a short receipt printed after a long
// one does not take the long one's length of paper.
TEST_F(CentralImpressao, ReciboCurtoDepoisDeUmLongoSaiComOProprioComprimento) {
  DefinirParametros({{"tipo_impressao", "1"}, {"impressora_desktop_padrao", "Escritorio"}});
  auto documento = [&](const std::string& titulo, double altura) {
    auto lay = std::make_shared<TLayoutImpressao>(ctx);
    TMontadorPagina m(lay->Pagina);
    m.Texto(QString::fromStdString(titulo), 12, true, Qt::AlignHCenter, altura, false);
    m.Fim();
    return NovoDocumento(lay, titulo);
  };
  const auto r = Imprimir({documento("Longo", 2700), documento("Curto", 270)});  // 800 mm and 80 mm
  EXPECT_TRUE(r.sucesso);
  ASSERT_EQ(falsas->trabalhos.size(), 2u);
  EXPECT_EQ(falsas->trabalhos[0].media, "Custom.80x800mm");
  EXPECT_EQ(falsas->trabalhos[1].titulo, "Curto.pdf");
  EXPECT_EQ(falsas->trabalhos[1].media, "Custom.80x80mm");
}

// A caller that asks for it (the finished return): a receipt printer that will not activate gives its
// notice as an "aviso", and the rest is not printed; without it the failure is the loop's usual one.
TEST_F(CentralImpressao, ImpressoraQueNaoAtivaDaOAvisoDoChamador) {
  const std::string porta = kv::test::NewTempDir("sem_porta") + "/nao-existe/lp0";
  falsas->portas.push_back(porta);
  DefinirParametros({{"tipo_impressao", "0"}, {"impressora_desktop_padrao", porta}, {"modelo_impressora", "1"}});
  auto venda = DocumentoVenda("201", 1, &ctx);
  auto caixa = DocumentoCaixaResumido("15", &ctx);
  ASSERT_TRUE(venda && caixa);
  opcoes.avisoImpressoraInativa = "Não foi possível ativar a impressora!";
  auto r = Imprimir({venda, caixa});
  EXPECT_FALSE(r.sucesso);
  EXPECT_TRUE(r.impressoraInativa);
  EXPECT_EQ(r.enviados, 0);
  ASSERT_FALSE(Toasts().empty());
  EXPECT_EQ(Toasts().back().first, "Não foi possível ativar a impressora!");
  EXPECT_EQ(Toasts().back().second, "aviso");
  EXPECT_FALSE(Disse("Impressão efetuada"));
  Toasts().clear();
  opcoes.avisoImpressoraInativa.clear();
  r = Imprimir({venda, caixa});
  EXPECT_FALSE(r.impressoraInativa);
  ASSERT_FALSE(Toasts().empty());
  EXPECT_EQ(Toasts().back().second, "erro");
  // The finished sale's print: its own notice ("aviso", 5 s), the run ended there, reported as failed
  // (the screen keeps the operator on it) and logged under its tag.
  Toasts().clear();
  SegundosToasts().clear();
  opcoes.mensagensVendaFinalizada = true;
  opcoes.tagFalha = "Imprimir";
  opcoes.unidadeFalha = "frame.venda.finalizada";
  const auto logadosImprimir = [] {
    kv::core::AguardarLogsPendentes(5000);
    auto q = kv::core::CriarQuery(&kv::core::DM().conexaoLeitura, nullptr,
                                  "select count(*) as n from erro where err_conteudo containing '\"Imprimir\"'");
    return q->FieldByName("n").AsInteger();
  };
  const int antes = logadosImprimir();
  r = Imprimir({venda, caixa});
  EXPECT_FALSE(r.sucesso);
  EXPECT_EQ(r.enviados, 0);
  EXPECT_EQ(r.falhou, venda->Text);
  ASSERT_EQ(Toasts().size(), 1u);
  EXPECT_EQ(Toasts()[0].first, "Não foi possível ativar a impressora!");
  EXPECT_EQ(Toasts()[0].second, "aviso");
  EXPECT_EQ(SegundosToasts()[0], 5);
  EXPECT_EQ(logadosImprimir(), antes + 1);
}

TEST_F(CentralImpressao, FalhaParaOLoopSemDizerQueImprimiu) {
  DefinirParametros({{"tipo_impressao", "1"}, {"impressora_desktop_padrao", "Sumiu"}});
  auto venda = DocumentoVenda("201", 1, &ctx);
  auto caixa = DocumentoCaixaResumido("15", &ctx);
  const auto r = Imprimir({venda, caixa});
  EXPECT_FALSE(r.sucesso);
  EXPECT_EQ(r.enviados, 0);
  EXPECT_EQ(r.falhou, "Venda");
  EXPECT_TRUE(Disse("Não foi possível imprimir Venda\r\nNão foi possível configurar a impressora: Impressora não encontrada: Sumiu"));
  EXPECT_FALSE(Disse("Impressão efetuada"));
  EXPECT_TRUE(falsas->trabalhos.empty());

  // A PDF folder that cannot be made: a clear message, nothing printed.
  Toasts().clear();
  DefinirParametros({{"tipo_impressao", "1"}, {"impressora_desktop_padrao", "Escritorio"}});
  const std::string ocupado = kv::test::NewTempDir("ocupado") + "/arquivo";
  std::ofstream(ocupado) << "x";
  venda->Frame->Ctx.PastaSistema = ocupado + "/";
  const auto r2 = Imprimir({venda});
  EXPECT_FALSE(r2.sucesso);
  EXPECT_TRUE(Disse("Não foi possível criar o diretório do PDF"));
  EXPECT_FALSE(Disse("Impressão efetuada"));
}

int LinhasErro() {
  kv::core::AguardarLogsPendentes(5000);
  auto q = kv::core::CriarQuery(&kv::core::DM().conexaoLeitura, nullptr, "select count(*) as n from erro");
  return q->FieldByName("n").AsInteger();
}

std::string UltimoErro() {
  auto q = kv::core::CriarQuery(&kv::core::DM().conexaoLeitura, nullptr,
                                "select first 1 err_conteudo from erro order by err_ultima_alteracao desc");
  return q->Eof() ? std::string() : q->FieldByName("err_conteudo").AsString();
}

// No printer on the machine: a failure as any other — the loop stops there, the operator reads the
// service's message in Portuguese and it goes to the error log; nothing is offered in its place. The
// company load's own preparation shows nothing (no print was asked) and goes to the log as the load's.
// A job CUPS refuses says so in Portuguese; CUPS's text only in the log.
TEST_F(CentralImpressao, SemImpressoraEUmaFalhaComoAsOutras) {
  falsas->impressoras.clear();
  falsas->portas.clear();
  auto venda = DocumentoVenda("201", 1, &ctx);
  auto caixa = DocumentoCaixaResumido("15", &ctx);
  ASSERT_TRUE(venda && caixa);
  int antes = LinhasErro();
  ConfigurarImpressoraPrincipal();
  kv::core::TMyThread::Aguardar(10000);
  EXPECT_EQ(LinhasErro(), antes + 1);
  for (const char* parte : {"\"funcao\":\"PreencherConfiguracoesEmpresaAberta\"", "\"frame_erro\":\"classe.empresa\"",
                            "configurar a impressora"})
    EXPECT_NE(UltimoErro().find(parte), std::string::npos) << parte << ": " << UltimoErro();
  EXPECT_FALSE(Disse("configurar a impressora"));
  antes = LinhasErro();
  for (const char* tipo : {"1", "0"}) {
    DefinirParametros({{"tipo_impressao", tipo}, {"impressora_desktop_padrao", ""}});
    const auto r = Imprimir({venda, caixa});
    EXPECT_FALSE(r.sucesso) << tipo;
    EXPECT_TRUE(r.semImpressora) << tipo;
    EXPECT_EQ(r.enviados, 0) << tipo;
    EXPECT_EQ(r.falhou, "Venda") << tipo;
    EXPECT_TRUE(Disse("Não foi possível imprimir Venda\r\nNão foi possível configurar a impressora: "
                      "Nenhuma impressora foi encontrada."))
        << tipo;
    EXPECT_EQ(LinhasErro(), antes + 1) << tipo;
    EXPECT_NE(UltimoErro().find("Nenhuma impressora foi encontrada."), std::string::npos) << UltimoErro();
    antes = LinhasErro();
  }

  falsas->impressoras = {"Escritorio"};
  falsas->recusaCups = "client-error-document-format-not-supported";
  DefinirParametros({{"tipo_impressao", "1"}, {"impressora_desktop_padrao", "Escritorio"}});
  const auto r = Imprimir({venda});
  EXPECT_FALSE(r.sucesso);
  EXPECT_FALSE(r.semImpressora);
  EXPECT_TRUE(Disse("Não foi possível imprimir Venda\r\nNão foi possível imprimir em Escritorio."));
  EXPECT_FALSE(Disse("client-error"));
  EXPECT_EQ(LinhasErro(), antes + 1);
  EXPECT_NE(UltimoErro().find("client-error-document-format-not-supported"), std::string::npos) << UltimoErro();
}

// The print centre's loop: a failure, no printer at all included, ends the loop and goes to the log
// under "imprimirWindows"; nothing is shown.
TEST_F(CentralImpressao, FalhasDaCentralSoNoLog) {
  auto venda = DocumentoVenda("201", 1, &ctx);
  ASSERT_TRUE(venda);
  opcoes.falhasSoNoLog = true;
  const int antes = LinhasErro();
  falsas->impressoras.clear();
  falsas->portas.clear();
  DefinirParametros({{"tipo_impressao", "1"}, {"impressora_desktop_padrao", ""}});
  EXPECT_TRUE(Imprimir({venda}).semImpressora);
  EXPECT_EQ(LinhasErro(), antes + 1);
  EXPECT_NE(UltimoErro().find("Nenhuma impressora foi encontrada."), std::string::npos) << UltimoErro();
  falsas->impressoras = {"Escritorio"};
  falsas->recusaCups = "client-error-document-format-not-supported";
  DefinirParametros({{"tipo_impressao", "1"}, {"impressora_desktop_padrao", "Escritorio"}});
  EXPECT_FALSE(Imprimir({venda}).sucesso);
  EXPECT_EQ(LinhasErro(), antes + 2);
  EXPECT_TRUE(Toasts().empty());
}

TEST_F(CentralImpressao, ImpressoraLentaNaoTravaAJanela) {
  DefinirParametros({{"tipo_impressao", "1"}, {"impressora_desktop_padrao", "Escritorio"}});
  falsas->demoraMs = 1500;
  auto venda = DocumentoVenda("201", 1, &ctx);
  bool fim = false;
  int batidas = 0;
  QTimer relogio;
  QObject::connect(&relogio, &QTimer::timeout, [&] { ++batidas; });
  relogio.start(50);
  QElapsedTimer t;
  t.start();
  ImprimirDocumentos({venda}, [&](const TResultadoImpressao&) { fim = true; }, opcoes);
  EXPECT_LT(t.elapsed(), 300);
  ASSERT_TRUE(Aguardar([&] { return fim; }));
  EXPECT_GE(batidas, 15);  // the window kept serving events while the job was sent
  ASSERT_EQ(falsas->trabalhos.size(), 1u);
  EXPECT_EQ(falsas->trabalhos[0].titulo, "Venda.pdf");
  EXPECT_EQ(falsas->trabalhos[0].media.rfind("Custom.80x", 0), 0u);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(ctx.PastaSistema + "PDF/Venda.pdf")));
}

TEST_F(CentralImpressao, CopiasDoQrApagadasDepoisDoEnvio) {
  DefinirParametros({{"tipo_impressao", "0"}, {"impressora_desktop_padrao", "SINK:balcao"}, {"modelo_impressora", "7"}});
  ctx.Modelo = TKrvPosPrinterModelo::ppCustomPos;
  auto nfce = DocumentoNfce("101", "", &ctx);
  ASSERT_TRUE(nfce);
  ASSERT_EQ(nfce->Frame->ArquivosTemporarios.size(), 1u);
  const QString qr = QString::fromStdString(nfce->Frame->ArquivosTemporarios[0]);
  EXPECT_TRUE(QFile::exists(qr));
  EXPECT_TRUE(Imprimir({nfce}).sucesso);
  EXPECT_FALSE(QFile::exists(qr));
}

TEST_F(CentralImpressao, SegundaImpressoraSoComAsDuasOpcoes) {
  auto venda = DocumentoVenda("201", 1, &ctx);
  venda->TipoDocumentos = TTipoDocumentos::tcCrediario;
  const std::vector<std::pair<std::string, std::string>> base = {
      {"tipo_impressao", "0"}, {"impressora_desktop_padrao", "SINK:balcao"}, {"tipo_impressao_secundaria", "0"},
      {"impressora_desktop_secundaria", "SINK:segunda"}, {"modelo_impressora", "1"}, {"modelo_impressora_secundaria", "1"}};
  for (const auto& [comprov, secundaria, porta] :
       std::vector<std::tuple<std::string, std::string, std::string>>{{"S", "S", "SINK:segunda"}, {"S", "N", "SINK:balcao"},
                                                                      {"N", "S", "SINK:balcao"}}) {
    auto p = base;
    p.push_back({"imprimir_comprov_crediario_impressora_secundaria", comprov});
    p.push_back({"imprimir_impressora_secundaria", secundaria});
    DefinirParametros(p);
    EXPECT_TRUE(Imprimir({venda}).sucesso);
    EXPECT_EQ(printer->Porta(), porta) << comprov << secundaria;
  }
}

// The finished sale's extra sale copy before a store-credit receipt goes where that receipt goes; the
// sale's own first receipt stays on the main printer.
TEST_F(CentralImpressao, CopiaDaVendaAntesDoCrediarioVaiParaAImpressoraDele) {
  auto venda = DocumentoVenda("201", 1, &ctx);
  ASSERT_TRUE(venda);
  auto cred = std::make_shared<TDocumento>(*venda);
  cred->Text = "Comprovante de Crediário";
  cred->TipoImpressao = TTipoImpressao::dtDocumentos;
  cred->TipoDocumentos = TTipoDocumentos::tcCrediario;
  DefinirParametros({{"tipo_impressao", "0"}, {"impressora_desktop_padrao", "SINK:balcao"},
                     {"tipo_impressao_secundaria", "0"}, {"impressora_desktop_secundaria", "SINK:segunda"},
                     {"modelo_impressora", "1"}, {"modelo_impressora_secundaria", "1"},
                     {"imprimir_comprov_crediario_impressora_secundaria", "S"}, {"imprimir_impressora_secundaria", "S"}});
  // Each document's printer is the one set when the next document starts (the last one's at the end).
  std::vector<std::string> portas;
  opcoes.aoImprimir = [&](const std::shared_ptr<TDocumento>&) { portas.push_back(printer->Porta()); };
  ASSERT_TRUE(Imprimir({venda, cred, venda, cred}).sucesso);
  portas.push_back(printer->Porta());
  portas.erase(portas.begin());
  EXPECT_EQ(portas, (std::vector<std::string>{"SINK:balcao", "SINK:segunda", "SINK:segunda", "SINK:segunda"}));
}

// ---- The screen ----

namespace {

class TelaCentral : public CentralImpressao {
 public:
  void SetUp() override {
    CentralImpressao::SetUp();
    if (qApp->styleSheet().isEmpty()) qApp->setStyleSheet(kv::shell::EstiloPrograma());
    // The print centre as the program registers it, reading the fixture's company and clock.
    RegistrarCentralImpressao();
    const auto fabrica = kv::shell::RegisteredScreens().at("ROUTE/PDF");
    kv::shell::RegisterScreen("ROUTE/PDF", [this, fabrica](QWidget* host) {
      auto* t = static_cast<TFrmPDF*>(fabrica(host));
      t->ContextoAtual = [this] { return ctx; };
      return t;
    });
    kv::shell::RegisterScreen("ROUTE/INICIO_TESTE", [](QWidget* host) { return new kv::shell::TFrmPai(host); });
    DefinirParametros({{"tipo_impressao", "0"}, {"impressora_desktop_padrao", "SINK:balcao"}, {"modelo_impressora", "1"}});
  }
  void TearDown() override {
    janela.reset();
    CentralImpressao::TearDown();
  }
  void Abrir(const kv::shell::Json& params, QSize tamanho = QSize(1366, 768)) {
    if (!janela) {
      janela = std::make_unique<kv::shell::TFrmBackGround>();
      janela->resize(tamanho);
      janela->show();
      ASSERT_TRUE(Aguardar([&] { return janela->Route() && janela->Route()->IsRegistered("ROUTE/PDF"); }));
    }
    janela->Route()->Open("ROUTE/PDF", kv::shell::TRouteParams::New(params));
    ASSERT_TRUE(Aguardar([&] { return Tela() && Tela()->isVisible(); }));
    Aguardar([&] {
      return Tela()->LyRodape->isEnabled() ||
             Tela()->txtCarregando->text() == QStringLiteral("Nenhum documento para impressão.");
    }, 5000);
    QApplication::processEvents();
  }
  TFrmPDF* Tela() { return janela ? janela->findChild<TFrmPDF*>() : nullptr; }
  void Foto(const QString& nome) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 80) QApplication::processEvents(QEventLoop::AllEvents, 5);
    const QString pasta = QString::fromStdString(kv::test::BinaryPath("artifacts/screenshots"));
    QDir().mkpath(pasta);
    const QImage img = janela->grab().toImage();
    ASSERT_TRUE(img.save(QStringLiteral("%1/impressao-%2-%3x%4.png").arg(pasta, nome).arg(img.width()).arg(img.height())));
  }
  std::unique_ptr<kv::shell::TFrmBackGround> janela;
};

}  // namespace

TEST_F(TelaCentral, NfceAbreComUmDocumentoQueImprimeNaHora) {
  Abrir({{"impressao", "nfce"}, {"idpk", "101"}});
  auto* t = Tela();
  ASSERT_EQ(t->Documentos().size(), 1u);
  EXPECT_EQ(t->Documentos()[0]->Text, "Nfce");
  EXPECT_TRUE(t->RcAvisoNfcePendente->isHidden());
  EXPECT_TRUE(t->LyRodape->isEnabled());
  EXPECT_EQ(t->TxtDocumentoNome->text(), QStringLiteral("Nfce"));
  // One document prints at once, without the selection overlay.
  t->btnImprimir->click();
  EXPECT_TRUE(t->lySelecao->isHidden());
  ASSERT_TRUE(Aguardar([&] { return Disse("Impressão efetuada"); }));
  EXPECT_NE(Recebido().find("DANFE NFC-e"), std::string::npos);
}

// The hardware back key, with the on-screen keyboard hidden, closes the open selection first and then goes
// back; with the keyboard shown it is left to the keyboard.
TEST_F(TelaCentral, TeclaVoltarDoAparelhoFechaASelecaoEDepoisVolta) {
  Abrir({{"impressao", "nfce"}, {"idpk", "101"}});
  auto* t = Tela();
  t->lySelecao->show();
  int tecla = Qt::Key_Back;
  t->KeyboardVisible = true;
  t->FrameKeyUp(tecla, 0);
  EXPECT_EQ(tecla, Qt::Key_Back);
  EXPECT_FALSE(t->lySelecao->isHidden());
  t->KeyboardVisible = false;
  t->FrameState = kv::shell::TFrEventsState::fsDisabledEvents;
  t->FrameKeyUp(tecla, 0);
  EXPECT_EQ(tecla, 0);
  EXPECT_TRUE(t->lySelecao->isHidden());
  EXPECT_EQ(t->FrameState, kv::shell::TFrEventsState::fsDisabledEvents);  // "Voltar" did not run
  tecla = Qt::Key_Back;
  t->FrameKeyUp(tecla, 0);
  EXPECT_EQ(tecla, 0);
  EXPECT_EQ(t->FrameState, kv::shell::TFrEventsState::fsEnabledEvents);  // "Voltar" ran
}

// Esc is the screen's "Voltar" even while the selection is open.
TEST_F(TelaCentral, EscComASelecaoAbertaVolta) {
  Abrir({{"impressao", "nfce"}, {"idpk", "101"}});
  auto* t = Tela();
  t->lySelecao->show();
  t->FrameState = kv::shell::TFrEventsState::fsDisabledEvents;
  int tecla = Qt::Key_Escape;
  t->FrameKeyUp(tecla, 0);
  EXPECT_EQ(tecla, 0);
  EXPECT_EQ(t->FrameState, kv::shell::TFrEventsState::fsEnabledEvents);  // "Voltar" ran
}

TEST_F(TelaCentral, NfcePendenteMostraOAvisoEAVenda) {
  Abrir({{"impressao", "nfce"}, {"idpk", "102"}, {"venda_idpk", "201"}});
  auto* t = Tela();
  EXPECT_FALSE(t->RcAvisoNfcePendente->isHidden());
  ASSERT_EQ(t->Documentos().size(), 1u);
  EXPECT_EQ(t->Documentos()[0]->Text, "Venda");
  EXPECT_TRUE(t->FNfceIdpk.empty());
}

TEST_F(TelaCentral, NfceInexistenteSemVendaNaoMontaNada) {
  Abrir({{"impressao", "nfce"}, {"idpk", "999"}});
  auto* t = Tela();
  EXPECT_TRUE(t->Documentos().empty());
  EXPECT_FALSE(t->LyRodape->isEnabled());
}

// The preview at the counter's smallest screen: a white rectangle 280 wide with the 270-wide page 5 in
// from each side and no scroll bars; a receipt longer than the screen scrolls by the wheel down to its
// last line.
TEST_F(TelaCentral, PreviewSemBarrasMostraOReciboLongoInteiro) {
  Abrir({{"impressao", "nfce"}, {"idpk", "101"}}, QSize(1024, 768));
  auto* t = Tela();
  auto* pagina = t->findChild<TPaginaWidget*>();
  ASSERT_NE(pagina, nullptr);
  EXPECT_EQ(t->RctPreview->width(), 280);
  EXPECT_EQ(t->LyFrame->width(), 270);
  EXPECT_EQ(t->LyFrame->mapTo(t->RctPreview, QPoint(0, 0)).x(), 5);
  QScrollArea* area = t->Rolagem();
  EXPECT_FALSE(area->verticalScrollBar()->isVisible());
  EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
  QWidget* vp = area->viewport();
  ASSERT_GT(pagina->height(), vp->height());  // a receipt longer than the screen shows
  for (int i = 0; i < 200 && pagina->mapTo(vp, QPoint(0, pagina->height())).y() > vp->height(); ++i) {
    QWheelEvent roda(QPointF(50, 50), vp->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(vp, &roda);
  }
  // The last line of the page reached the view, and its first line left it.
  EXPECT_LE(pagina->mapTo(vp, QPoint(0, pagina->height())).y(), vp->height());
  EXPECT_LT(pagina->mapTo(vp, QPoint(0, 0)).y(), 0);
  Foto("nfce-1024");
}

// The list built, even empty (a sale id with no row): the footer is enabled all the same; its buttons
// find nothing to print or save.
TEST_F(TelaCentral, ListaMontadaVaziaHabilitaORodape) {
  Abrir({{"impressao", "venda"}, {"idpk", "999"}});
  auto* t = Tela();
  EXPECT_TRUE(t->Documentos().empty());
  EXPECT_TRUE(t->LyRodape->isEnabled());
  // "Imprimir" opens the selection with no rows; confirming it says nothing was chosen.
  t->btnImprimirClick();
  EXPECT_FALSE(t->lySelecao->isHidden());
  t->BtnConfirmarImpressaoClick();
  EXPECT_TRUE(Disse("Desculpe, nenhum documento foi selecionado."));
  EXPECT_FALSE(t->lySelecao->isHidden());
  EXPECT_FALSE(Disse("Impressão efetuada"));
  // With no document shown there is nothing to save: the file dialog is not even offered.
  bool perguntou = false;
  t->EscolherArquivoPdf = [&](bool&) {
    perguntou = true;
    return QString();
  };
  QTest::qWait(150);
  t->btnSalvarClick();
  EXPECT_FALSE(perguntou);
}

TEST_F(TelaCentral, SelecaoDeVariosDocumentosEFotos) {
  // The payment documents come from builders registered by their layouts (a card receipt here).
  static bool ligado = false;
  ligado = true;
  RegistrarDocumentosPagamento([this](const TLinhaPagamentoImpressao& l, int n) {
    TListaDocumentos r;
    if (!ligado || l.classificacao != 3) return r;
    for (int via = 1; via <= 2; ++via) {
      auto lay = std::make_shared<TLayoutImpressao>(ctx);
      TMontadorPagina m(lay->Pagina);
      m.Texto(QStringLiteral("Comprovante do cartão"), 12, true, Qt::AlignHCenter, 20);
      m.Fim();
      lay->MmTexto = {"</zera><c>Comprovante do cartao via " + std::to_string(via), "</corte_total>"};
      r.push_back(NovoDocumento(lay, "Comprovante Cartão " + std::to_string(n) +
                                         (via == 1 ? " - Via cliente" : " - Via estabelecimento"),
                                TTipoImpressao::dtDocumentos, TTipoDocumentos::tcCartao, via));
    }
    return r;
  });
  for (QSize tamanho : {QSize(1366, 768), QSize(1920, 1080)}) {
    janela.reset();
    Abrir({{"impressao", "nfce"}, {"idpk", "101"}}, tamanho);
    auto* t = Tela();
    ASSERT_EQ(t->Documentos().size(), 3u);
    EXPECT_EQ(t->Documentos()[1]->Text, "Comprovante Cartão 1 - Via cliente");
    EXPECT_FALSE(t->LyDocList->isHidden());
    EXPECT_FALSE(t->LyMenu->isHidden());
    EXPECT_EQ(t->BtnDocumentos->text(), QStringLiteral("COMPROVANTE(S)"));
    Foto("nfce");
    t->imgFatProxClick();
    EXPECT_EQ(t->DocIndex(), 1);
    t->BtnVendaNfceClick();
    EXPECT_EQ(t->DocIndex(), 0);

    QElapsedTimer espera;
    espera.start();
    while (espera.elapsed() < 120) QApplication::processEvents();
    t->btnImprimirClick();
    ASSERT_FALSE(t->lySelecao->isHidden());
    Foto("selecao");
    for (int i = 0; i < 3; ++i) t->layTemplateClick(i);
    // A double tap on a row within 100 ms toggles it once; a tap after that toggles it back.
    QList<QFrame*> linhas;
    for (QFrame* f : t->lySelecao->findChildren<QFrame*>(QStringLiteral("layTemplate")))
      if (f->property("indice").toInt() == 0) linhas.push_back(f);
    ASSERT_EQ(linhas.size(), 1);
    QTest::mouseClick(linhas[0], Qt::LeftButton);
    QTest::mouseClick(linhas[0], Qt::LeftButton);
    EXPECT_TRUE(linhas[0]->property("marcado").toBool());
    QTest::qWait(150);
    QTest::mouseClick(linhas[0], Qt::LeftButton);
    EXPECT_FALSE(linhas[0]->property("marcado").toBool());
    // The unmarked row shows the empty box in place of the check.
    EXPECT_FALSE(linhas[0]->findChild<QLabel*>(QStringLiteral("checkTrue"))->isVisibleTo(linhas[0]));
    EXPECT_TRUE(linhas[0]->findChild<QLabel*>(QStringLiteral("checkFalse"))->isVisibleTo(linhas[0]));
    t->BtnConfirmarImpressaoClick();
    EXPECT_TRUE(Disse("Desculpe, nenhum documento foi selecionado."));
    EXPECT_FALSE(t->lySelecao->isHidden());
    t->layTemplateClick(2);
    t->EsperaConfirmarMs = 0;
    t->BtnConfirmarImpressaoClick();  // a second tap within 100 ms of the first does nothing
    EXPECT_FALSE(t->lySelecao->isHidden());
    QTest::qWait(110);
    t->BtnConfirmarImpressaoClick();
    EXPECT_TRUE(t->lySelecao->isHidden());
    ASSERT_TRUE(Aguardar([&] { return Disse("Impressão efetuada"); }));
    const std::string b = Recebido();
    EXPECT_NE(b.find("via 2"), std::string::npos);
    EXPECT_EQ(b.find("via 1"), std::string::npos);
    EXPECT_EQ(b.find("DANFE"), std::string::npos);
    Toasts().clear();
    printer->Device().Sink().Limpar();
  }
  ligado = false;
}

TEST_F(TelaCentral, VendaComFotoESalvarEmPdf) {
  for (QSize tamanho : {QSize(1366, 768), QSize(1920, 1080)}) {
    janela.reset();
    Abrir({{"impressao", "venda"}, {"idpk", "201"}}, tamanho);
    auto* t = Tela();
    ASSERT_EQ(t->Documentos().size(), 1u);
    Foto("venda");
  }
  auto* t = Tela();
  const std::string arq = kv::test::NewTempDir("salvar") + "/venda.pdf";
  t->EscolherArquivoPdf = [&](bool& a4) {
    a4 = false;
    return QString::fromStdString(arq);
  };
  t->btnSalvar->click();
  EXPECT_TRUE(QFile::exists(QString::fromStdString(arq)));
  // A "folder" that is a file: the writer's failure is told, the screen goes on.
  t->EscolherArquivoPdf = [&](bool&) { return QString::fromStdString(arq + "/venda.pdf"); };
  QTest::qWait(150);
  t->btnSalvar->click();
  EXPECT_TRUE(Disse("Não foi possível salvar o PDF"));
}

// A page drawn a strip at a time (as its scroll area shows a part of a long receipt) looks as the
// same strips of the page drawn whole (a scaled picture may round one level apart).
TEST_F(TelaCentral, APageDrawnAStripAtATimeLooksAsTheWholePage) {
  Abrir({{"impressao", "venda"}, {"idpk", "201"}});
  auto* pagina = Tela()->findChild<TPaginaWidget*>();
  ASSERT_NE(pagina, nullptr);
  pagina->resize(pagina->sizeHint());
  const QImage inteira = pagina->grab().toImage();
  ASSERT_GT(inteira.height(), 200);
  for (const QRect faixa : {QRect(0, 0, inteira.width(), 40), QRect(0, 57, inteira.width(), 33),
                            QRect(0, inteira.height() - 61, inteira.width(), 61)}) {
    SCOPED_TRACE(faixa.y());
    const QImage parte = pagina->grab(faixa).toImage(), esperada = inteira.copy(faixa);
    ASSERT_EQ(parte.size(), esperada.size());
    int pior = 0;
    for (int y = 0; y < parte.height(); ++y)
      for (int x = 0; x < parte.width(); ++x) {
        const QRgb a = parte.pixel(x, y), b = esperada.pixel(x, y);
        pior = std::max({pior, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
      }
    EXPECT_LE(pior, 1);
  }
}

// ---- The payment, return and voucher documents of the layouts, as the program registers them ----

namespace {

class TelaCentralPagamentos : public TelaCentral {
 public:
  void SetUp() override {
    TelaCentral::SetUp();
    static bool carregado = false;
    if (!carregado) {
      carregado = true;
      auto f = kv::printdev::LerFixture(kv::test::SourcePath("tests/printing/fixtures/pagamentos.json"));
      for (const char* t : {"_contexto", "cidade", "empresa"}) f.erase(t);  // already there
      kv::printdev::CarregarFixture(kv::core::DM().conexaoEscrita, f);
    }
    RegistrarDocumentosLayouts();
  }
  std::vector<std::string> Titulos() {
    std::vector<std::string> r;
    for (const auto& d : Tela()->Documentos()) r.push_back(d->Text);
    return r;
  }
};

}  // namespace

TEST_F(TelaCentralPagamentos, VendaComCartaoECrediarioTemCincoDocumentos) {
  Abrir({{"impressao", "venda"}, {"idpk", "301"}});
  EXPECT_EQ(Titulos(), (std::vector<std::string>{"Venda", "Comprovante Cartão 1 - Via cliente",
                                                 "Comprovante Cartão 1 - Via estabelecimento",
                                                 "Comprovante de Crediário", "Carne de prestações"}));
  const auto& docs = Tela()->Documentos();
  EXPECT_EQ(docs[2]->Via, 2);
  EXPECT_EQ(docs[2]->TipoDocumentos, TTipoDocumentos::tcCartao);
  EXPECT_EQ(docs[3]->TipoDocumentos, TTipoDocumentos::tcCrediario);
  EXPECT_EQ(docs[4]->TipoDocumentos, TTipoDocumentos::tcCarne);
  EXPECT_NE(docs[2]->TextoImpressaoESCPOS.find("VIA ESTABELECIMENTO"), std::string::npos);
  // A payment page shorter than wide (the card receipt) is made its width + 50 high; a longer one keeps
  // its own height.
  const TPagina& cartao = docs[1]->Frame->Pagina;
  EXPECT_EQ(cartao.Altura(), cartao.Largura + 50);
  EXPECT_GT(cartao.Cortes.back(), 0.0);
  EXPECT_LT(cartao.Cortes.back(), cartao.Largura);
  const TPagina& crediario = docs[3]->Frame->Pagina;
  EXPECT_EQ(crediario.Altura(), crediario.Cortes.back());
  EXPECT_GT(crediario.Altura(), crediario.Largura + 50);
  // The screen's context reaches the payment layouts: the fixture's company heads the receipt.
  EXPECT_NE(docs[3]->TextoImpressaoESCPOS.find("Mercado Exemplo Ltda"), std::string::npos);
  EXPECT_EQ(Tela()->BtnDocumentos->text(), QStringLiteral("COMPROVANTE(S)"));
  Foto("venda-comprovantes");
  Tela()->imgFatProxClick();
  Foto("comprovante-cartao");
  Tela()->imgFatProxClick();
  Tela()->imgFatProxClick();
  Foto("comprovante-crediario");
}

TEST_F(TelaCentralPagamentos, PixPeloTerminalSemReciboPixDaComprovantesDeCartao) {
  Abrir({{"impressao", "venda"}, {"idpk", "302"}});
  EXPECT_EQ(Titulos(), (std::vector<std::string>{"Venda", "Comprovante Cartão 1 - Via cliente",
                                                 "Comprovante Cartão 1 - Via estabelecimento"}));
  janela.reset();
  Abrir({{"impressao", "venda"}, {"idpk", "303"}});
  EXPECT_EQ(Titulos(), (std::vector<std::string>{"Venda", "Comprovante PIX 1 - Via cliente",
                                                 "Comprovante PIX 1 - Via estabelecimento"}));
  janela.reset();
  // Classification 66: the store-credit receipt and the PIX booklet.
  Abrir({{"impressao", "venda"}, {"idpk", "304"}});
  EXPECT_EQ(Titulos(), (std::vector<std::string>{"Venda", "Comprovante de Crediário", "Carne de prestações PIX Cobrança"}));
  janela.reset();
  // A cancelled sale: its receipt only.
  Abrir({{"impressao", "venda"}, {"idpk", "306"}});
  EXPECT_EQ(Titulos(), (std::vector<std::string>{"Venda"}));
}

TEST_F(TelaCentralPagamentos, DevolucaoComValeTemDevolucaoEValeCredito) {
  Abrir({{"impressao", "devolucao"}, {"idpk", "DEV1"}});
  EXPECT_EQ(Titulos(), (std::vector<std::string>{"Devolução", "Vale-crédito"}));
  auto* t = Tela();
  EXPECT_EQ(t->BtnVendaNfce->text(), QStringLiteral("DEVOLUÇÃO"));
  EXPECT_EQ(t->BtnDocumentos->text(), QStringLiteral("VALE-CRÉDITO"));
  EXPECT_TRUE(t->LyDocList->isHidden());
  Foto("devolucao");
  t->BtnDocumentosClick();
  Foto("vale");
}

// A document whose layout found nothing stays out of the list (listed, it would be previewed and printed
// blank): an NFC-e without its key, a return or a voucher that is not there, a PIX receipt without its PIX
// row and a store-credit payment without instalments (its receipt and its booklet).
TEST_F(TelaCentralPagamentos, DocumentoSemDadosFicaForaDaLista) {
  struct Caso {
    const char* impressao;
    const char* idpk;
    std::vector<std::string> titulos;
  };
  for (const Caso& c : {Caso{"nfce", "402", {}}, Caso{"devolucao", "DEV404", {}}, Caso{"vale", "VAC404", {}},
                        Caso{"venda", "307", {"Venda"}}}) {
    SCOPED_TRACE(c.idpk);
    janela.reset();
    Abrir({{"impressao", c.impressao}, {"idpk", c.idpk}});
    EXPECT_EQ(Titulos(), c.titulos);
  }
  EXPECT_TRUE(Disse("Desculpe, esta nota não foi salva corretamente."));
}

// The finished sale says its own failure texts and logs them under its own tag.
TEST_F(CentralImpressao, VendaFinalizadaDizQueNaoConcluiuAImpressao) {
  DefinirParametros({{"tipo_impressao", "1"}, {"impressora_desktop_padrao", "Sumiu"}});
  opcoes = OpcoesImpressaoVendaFinalizada();
  auto venda = DocumentoVenda("201", 1, &ctx);
  ASSERT_TRUE(venda);
  const auto r = Imprimir({venda});
  EXPECT_FALSE(r.sucesso);
  EXPECT_TRUE(Disse("Não foi possível concluir a impressão.\r\nNão foi possível configurar a impressora: "
                    "Impressora não encontrada: Sumiu"));
  EXPECT_FALSE(Disse("Não foi possível imprimir Venda"));
  kv::core::AguardarLogsPendentes(5000);
  EXPECT_NE(UltimoErro().find("\"Imprimir\""), std::string::npos) << UltimoErro();
}

// Sale and order receipts: one copy keeps the plain title, two copies are numbered.
TEST_F(CentralImpressao, TitulosDoReciboDeVendaEDePedido) {
  struct Caso {
    bool pedido, duas;
    int via;
    const char* titulo;
  };
  for (const Caso& c : {Caso{false, false, 1, "Venda"}, Caso{false, true, 1, "Venda - 1ª Via"},
                        Caso{false, true, 2, "Venda - 2ª Via"}, Caso{true, false, 1, "Pedido"},
                        Caso{true, true, 1, "Pedido - 1ª Via"}, Caso{true, true, 2, "Pedido - 2ª Via"}})
    EXPECT_EQ(TituloDocumentoVenda(c.pedido, c.duas, c.via), c.titulo);
  auto d = DocumentoVenda("201", 2, &ctx, true, true);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->Text, "Pedido - 2ª Via");
  EXPECT_EQ(d->Via, 2);
}

// The finished sale's payment lines: an NFC-e's own lines, a sale's active ones, none for a cancelled sale.
TEST_F(TelaCentralPagamentos, LinhasDePagamentoDaVendaFinalizada) {
  const auto venda = LinhasPagamentoVendaFinalizada("301", "", &ctx);
  ASSERT_EQ(venda.size(), 2u);
  EXPECT_EQ(venda[0].vendaNfceFormaPgtoIdpk, "51");
  EXPECT_EQ(venda[0].classificacao, 3);
  EXPECT_EQ(venda[0].antecipadoCartaoIdpk, "901");
  EXPECT_EQ(venda[1].classificacao, 5);
  EXPECT_FALSE(venda[1].nfce);
  EXPECT_TRUE(LinhasPagamentoVendaFinalizada("306", "", &ctx).empty());  // cancelled
  const auto nfce = LinhasPagamentoVendaFinalizada("301", "401", &ctx);
  ASSERT_EQ(nfce.size(), 1u);
  EXPECT_TRUE(nfce[0].nfce);
  EXPECT_EQ(nfce[0].idpk, "401");
  EXPECT_EQ(nfce[0].vendaNfceFormaPgtoIdpk, "61");
  EXPECT_EQ(nfce[0].classificacao, 5);
  EXPECT_EQ(nfce[0].vendaIdpk, "301");
}
