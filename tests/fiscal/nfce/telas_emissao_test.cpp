// The emission panel, the cancel overlay, the certificate and CSC set-up and the sale options in the
// real main window, driven as the operator drives them, against fake-sefaz; pictures of every state
// at the counter's screen sizes (and a check that each card fits 1024×768).
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "core/avisos.h"
#include "core/conectividade.h"
#include "core/classe_empresa.h"
#include "core/classe_usuario.h"
#include "core/resource_thread.h"
#include "emissao_fixture.h"
#include "fiscal/nfce/certificado_csc.h"
#include "fiscal/nfce/screens/frm_certificado_csc_configurar.h"
#include "fiscal/nfce/screens/frm_nfce_emissao.h"
#include "fiscal/nfce/screens/frm_venda_nfce_cancelar.h"
#include "fiscal/nfce/screens/frm_venda_opcoes.h"
#include "shell/screens/aguardando.h"
#include "shell/screens/frm_background.h"
#include "shell/screens/programa.h"
#include "shell/screens/screen_registry.h"
#include "shell/screens/teclado.h"
#include "shell/shell_services.h"
#include "shell/side_menu.h"
#include "fiscal/nfce/screens/registro_nfce.h"
#include "sale/screens/frm_venda_finalizada.h"
#include "sale/screens/registro_venda.h"
#include "fiscal/nfce/screens/frm_ncm_selecionar.h"
#include "fiscal/nfce/screens/frm_nfce_ajustar.h"
#include "support/esperas_gui.h"
#include "sandbox_fixture.h"
#include <nlohmann/json.hpp>

namespace kv::nfce::teste {
namespace {

void Esperar(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The screens' workers may take long on a busy machine.
template <class F>
bool Aguardar(F cond, int ms = 20000) {
  return kv::test::Aguardar(cond, ms);
}

class TelasEmissao : public NfceTest {
 protected:
  void SetUp() override {
    NfceTest::SetUp();
    if (qApp->styleSheet().isEmpty()) qApp->setStyleSheet(kv::shell::EstiloPrograma());
    kv::shell::ShellServices() = kv::shell::TShellServices{};
    kv::shell::RegisterShellScreens();
    janela = std::make_unique<kv::shell::TFrmBackGround>();
    janela->resize(1366, 768);
    janela->show();
    kv::core::DefinirExibidorToast([this](const std::string& t, const std::string& tipo, const std::string&, int) {
      std::lock_guard<std::mutex> l(mu);
      avisos.push_back(tipo + ": " + t);
    });
    // The device is online (the retry asks before it sends); the authority is fake-sefaz.
    kv::core::DefinirVerificadorInternet([](bool) { return true; });
    Esperar(50);
  }
  void TearDown() override {
    kv::core::TMyThread::Aguardar(20000);
    kv::core::DefinirExibidorToast(nullptr);
    kv::core::DefinirVerificadorInternet({});
    janela.reset();
    NfceTest::TearDown();
  }
  bool Disse(const std::string& trecho) {
    std::lock_guard<std::mutex> l(mu);
    for (const auto& t : avisos)
      if (t.find(trecho) != std::string::npos) return true;
    return false;
  }
  // Pictures at 1024×768, 1366×768 and 1920×1080; at 1024×768 the card must lie inside the window.
  void Salvar(const QString& nome, QWidget* cartao) {
    for (const QSize tamanho : {QSize(1024, 768), QSize(1366, 768), QSize(1920, 1080)}) {
      janela->resize(tamanho);
      Esperar(120);
      if (tamanho.width() == 1024) {
        const QRect r(cartao->mapTo(janela.get(), QPoint(0, 0)), cartao->size());
        EXPECT_TRUE(janela->rect().contains(r)) << nome.toStdString() << " não cabe em 1024x768";
      }
      const QString pasta = QString::fromStdString(kv::test::BinaryPath("artifacts/screenshots"));
      QDir().mkpath(pasta);
      const QImage img = janela->grab().toImage();
      ASSERT_TRUE(img.save(QStringLiteral("%1/nfce-%2-%3x%4.png").arg(pasta, nome).arg(tamanho.width()).arg(tamanho.height())));
    }
    janela->resize(1366, 768);
    Esperar(60);
  }
  // The cancel overlay of NFC-e `nfce` and the fixture's sale, sent with `justificativa`.
  TFrmVendaNfceCancelar* EnviarCancelamento(const std::string& nfce, const char* justificativa = "Cancelamento das vendas") {
    auto* o = new TFrmVendaNfceCancelar(janela.get());
    o->NfceIdpk = QString::fromStdString(nfce);
    o->VendaIdpk = QString::fromStdString(venda);
    o->Mostrar();
    o->Justificativa()->setText(QString::fromUtf8(justificativa));
    o->btnConfirmarCancelamentoClick();
    return o;
  }
  // The panel over the window, emitting sale `id`; `fechou` turns true when it tells its owner it closed.
  TFrmNfceEmissao* Emitir(const std::string& id, bool& fechou) {
    auto* p = new TFrmNfceEmissao(janela.get());
    p->OnClose = [&fechou](TFrmNfceEmissao*) { fechou = true; };
    p->EfetuarNfce(QString::fromStdString(id), "", false);
    return p;
  }
  static std::vector<QString> Visiveis(TFrmNfceEmissao* p) {
    std::vector<QString> r;
    for (QPushButton* b : {p->BotaoEmitirNovamente(), p->BotaoEmitirProxNumero(), p->BotaoAjustarNfce(),
                           p->BotaoFinalizarVenda(), p->BotaoVoltar()})
      if (b->isVisible()) r.push_back(b->text());
    return r;
  }
  // Number 36 authorised under another key, as another device of the shop would have done.
  void OutroDispositivoAutorizou(int numero) {
    auto outro = ComponenteNFCe();
    Apontar(*outro);
    NotaFiscal& n = outro->NotasFiscais().Add();
    n.NFe() = NFCeParaEnviar();
    n.NFe().Ide.nNF = numero;
    n.NFe().Ide.cNF = 99999999;
    outro->Enviar(int64_t{1});
  }
  int Registradas() const {
    const auto j = nlohmann::json::parse(sefaz->Controle("GET", "/_control/registros"), nullptr, false);
    return j.is_array() ? static_cast<int>(j.size()) : -1;
  }

  std::unique_ptr<kv::shell::TFrmBackGround> janela;
  std::mutex mu;
  std::vector<std::string> avisos;
};

TEST_F(TelasEmissao, PanelAuthorisesAndTellsItsOwnerOnce) {
  auto* p = new TFrmNfceEmissao(janela.get());
  int avisado = 0;
  p->OnClose = [&](TFrmNfceEmissao*) { ++avisado; };
  p->EfetuarNfce(QString::fromStdString(venda), "", false);
  EXPECT_TRUE(p->HomologacaoVisivel());
  EXPECT_EQ(p->TextoEstado(), "Efetuando a emissão na receita!");
  EXPECT_TRUE(Visiveis(p).empty());
  Salvar("painel-aguardando", p->Cartao());
  ASSERT_TRUE(Aguardar([&] { return avisado > 0; }));
  EXPECT_EQ(p->TextoEstado(), "NFC-e emitida com sucesso!");
  Salvar("painel-sucesso", p->Cartao());
  Esperar(200);
  EXPECT_EQ(avisado, 1);
  EXPECT_EQ(Nfce(p->NfceIdpk().toStdString(), "nof_status"), "3");
  delete p;
}

// Each failure ends in its button set; the keys follow the buttons.
TEST_F(TelasEmissao, PanelErrorStatesOfferTheirRecovery) {
  struct Caso {
    const char* nome;
    std::function<void()> preparar;
    std::vector<QString> botoes;
    const char* estado;
    const char* texto;
  };
  std::string vendaDoCaso;
  const std::vector<Caso> casos = {
      {"painel-erro-rejeicao",
       [&] { sefaz->Script(R"({"servico":"autorizacao","tipo":"rejeicao","cStat":778,"xMotivo":"Rejeição: Informado NCM inexistente [nItem:2]"})"); },
       {"Tentar emitir novamente (F3)", "Ajustar NFC-e (F5)", "Finalizar e corrigir depois (F1)"}, "NFC-e rejeitada!",
       "Rejeição: Informado NCM inexistente [nItem:2]"},
      {"painel-erro-sem-resposta", [&] { sefaz->Script(R"({"servico":"autorizacao","tipo":"drop-antes"})"); },
       {"Tentar emitir novamente (F3)", "Ajustar NFC-e (F5)", "Finalizar e corrigir depois (F1)"}, "Sem resposta da SEFAZ!",
       "Houveram falhas ao enviar NFC-e para a receita."},
      {"painel-erro-duplicidade", [&] { OutroDispositivoAutorizou(ProximoNumero()); },
       {"Emitir com próximo número", "Finalizar e corrigir depois (F1)"}, "NFC-e rejeitada!", "[chNFe:"},
      {"painel-erro-csc",
       [&] {
         Exec("update empresa set emp_certificado_csc = 'ABCDEF0123456789ABCDEF0123456789ABCD' where emp_idpk = 1");
         Ambiente(2);
       },
       {"Tentar emitir novamente (F3)", "Ajustar NFC-e (F5)", "Finalizar e corrigir depois (F1)"}, "NFC-e rejeitada!",
       kTextoCsc},
      {"painel-erro-inicio", [&] { vendaDoCaso = "424242"; }, {"Voltar (Esc)"}, "Erro ao iniciar a geração da NFC-e!",
       "Não foi possível gerar a NFC-e da venda."},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    venda = NovaVenda();
    vendaDoCaso = venda;
    caso.preparar();
    bool fechou = false;
    auto* p = Emitir(vendaDoCaso, fechou);
    ASSERT_TRUE(Aguardar([&] { return !p->Ocupado(); }));
    EXPECT_EQ(p->TextoEstado(), caso.estado);
    EXPECT_TRUE(p->TextoErro().contains(QString::fromUtf8(caso.texto))) << p->TextoErro().toStdString();
    // The advice names only what the program lets the cashier do: the payment screen's "Finalizar venda"
    // refuses a sale whose note went without answer; "Finalizar e Emitir NFC-e" asks the SEFAZ first.
    EXPECT_FALSE(p->TextoErro().contains(QStringLiteral("\"Finalizar venda\""))) << p->TextoErro().toStdString();
    if (caso.estado == std::string("Sem resposta da SEFAZ!")) {
      // Its own buttons by their captions, and the NFC-e list by the side menu's name for it.
      const QString erro = p->TextoErro();
      for (QPushButton* b : {p->BotaoEmitirNovamente(), p->BotaoFinalizarVenda()})
        EXPECT_TRUE(erro.contains(QLatin1Char('"') + b->text() + QLatin1Char('"'))) << b->text().toStdString() << " em "
                                                                                    << erro.toStdString();
      const auto& menu = kv::shell::MenuEntries();
      const auto lista = std::find_if(menu.begin(), menu.end(),
                                      [](const kv::shell::TMenuEntry& e) { return e.route == "ROUTE/CUPOMFISCALLISTAGEM"; });
      ASSERT_NE(lista, menu.end());
      EXPECT_TRUE(erro.contains(QStringLiteral("menu \"") + lista->text + QLatin1Char('"'))) << erro.toStdString();
      for (const char* ausente : {"Movimentações", "Finalizar e Emitir NFC-e"})
        EXPECT_FALSE(erro.contains(QString::fromUtf8(ausente))) << ausente;
    }
    EXPECT_EQ(Visiveis(p), caso.botoes);
    // Every caption whole, its key included, at the counter's screen sizes; the text reads whole
    // without its scroll bar.
    for (const QSize tamanho : {QSize(1024, 768), QSize(1280, 800)}) {
      janela->resize(tamanho);
      Esperar(120);
      auto* area = p->Cartao()->findChild<QScrollArea*>();
      ASSERT_NE(area, nullptr);
      EXPECT_FALSE(area->verticalScrollBar()->isVisible()) << "em " << tamanho.width();
      EXPECT_LE(area->widget()->heightForWidth(area->viewport()->width()), area->viewport()->height()) << "em " << tamanho.width();
      for (QPushButton* b : {p->BotaoEmitirNovamente(), p->BotaoEmitirProxNumero(), p->BotaoAjustarNfce(),
                             p->BotaoFinalizarVenda(), p->BotaoVoltar()})
        if (b->isVisible()) {
          EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString() << " em " << tamanho.width();
          EXPECT_LE(b->mapTo(p->Cartao(), QPoint(b->width(), 0)).x(), p->Cartao()->width()) << b->text().toStdString();
        }
    }
    Salvar(caso.nome, p->Cartao());
    // Esc does nothing unless "Voltar" is offered.
    QTest::keyClick(p, Qt::Key_Escape);
    Esperar(120);
    EXPECT_EQ(fechou, caso.botoes.size() == 1);
    // F1 finishes now and fixes later (the NFC-e keeps its error).
    if (!fechou) {
      QTest::keyClick(p, Qt::Key_F1);
      ASSERT_TRUE(Aguardar([&] { return fechou; }));
      EXPECT_EQ(Venda("ven_status || ven_nota_gerada"), "FinalizadaS");
      EXPECT_EQ(Nfce(p->NfceIdpk().toStdString(), "nof_status"), "2");
    }
    delete p;
    DarCertificadoECsc();
    Ambiente(2);
  }
}

// A counter that cannot be stepped during the generation: the operator is told which counter and
// number (in Portuguese, no engine text), the log has the counter's tag, nothing of the generation
// stays, the owner gets no NFC-e, and the next issue takes the same number.
TEST_F(TelasEmissao, ACounterThatCannotBeSteppedIsToldAndLeavesNothing) {
  kv::core::TMyThread::Aguardar(10000);
  const std::string antes = Estado();
  const int numero = ProximoNumero();
  Falhar("update", "sequencia_fiscal");
  bool fechou = false;
  auto* p = Emitir(venda, fechou);
  ASSERT_TRUE(Aguardar([&] { return !p->Ocupado(); }));
  EXPECT_EQ(p->TextoEstado(), "Erro ao iniciar a geração da NFC-e!");
  const QString erro = p->TextoErro();
  EXPECT_TRUE(erro.startsWith(QStringLiteral("Não foi possível gerar a NFC-e da venda.\r\n"))) << erro.toStdString();
  for (const char* cru : {"KV_FALHA_TESTE", "falha injetada", "exception", "sequencia_fiscal"})
    EXPECT_FALSE(erro.contains(QString::fromLatin1(cru), Qt::CaseInsensitive)) << cru << " em " << erro.toStdString();
  EXPECT_TRUE(Disse("erro: Não foi possivel atualizar o número da nfce em homologação para: " + std::to_string(numero) +
                    "\r\n"));
  EXPECT_EQ(Visiveis(p), std::vector<QString>{p->BotaoVoltar()->text()});
  QTest::keyClick(p, Qt::Key_Escape);
  ASSERT_TRUE(Aguardar([&] { return fechou; }, 3000));
  EXPECT_TRUE(p->NfceIdpk().isEmpty());
  delete p;
  kv::core::TMyThread::Aguardar(10000);
  EXPECT_EQ(Str("select count(*) from erro where err_conteudo containing 'AtualizarNumeroNfce2'"), "1");
  EXPECT_EQ(Estado(), antes);

  PararDeFalhar();
  fechou = false;
  p = Emitir(venda, fechou);
  ASSERT_TRUE(Aguardar([&] { return fechou; })) << p->TextoErro().toStdString();
  EXPECT_EQ(Nfce(p->NfceIdpk().toStdString(), "nof_numero"), std::to_string(numero));
  delete p;
}

// The issue's flows through the panel, as the operator runs them: each ends with one authorisation,
// under the number and key the table says.
TEST_F(TelasEmissao, PanelFlowsEndAuthorised) {
  struct Caso {
    const char* nome;
    std::function<void()> preparar;
    int tecla;          // the recovery key after the first answer (0: none needed)
    int envios;         // authorisation requests in all (the other device's included)
    bool mesmaChave;    // the authorised key is the first one sent
    bool proximoNumero; // authorised under the next number
  };
  const std::vector<Caso> casos = {
      {"autorizada", [] {}, 0, 1, true, false},
      {"queda depois de registrar", [&] { sefaz->Script(R"({"servico":"autorizacao","tipo":"drop-depois"})"); }, Qt::Key_F3, 1,
       true, false},
      {"tempo esgotado depois de registrar",
       [&] {
         c->Configuracoes().WebServices().SetTimeOut(1000);
         sefaz->Script(R"({"servico":"autorizacao","tipo":"timeout","ms":1500})");
       },
       Qt::Key_F3, 1, true, false},
      {"queda antes de registrar", [&] { sefaz->Script(R"({"servico":"autorizacao","tipo":"drop-antes"})"); }, Qt::Key_F3, 2,
       true, false},
      {"duplicidade com diferença", [&] { OutroDispositivoAutorizou(ProximoNumero()); }, -1, 3, false, true},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    for (const char* c : {"/_control/log", "/_control/registros"}) sefaz->Controle("DELETE", c);
    venda = NovaVenda();
    const int numero = ProximoNumero();
    caso.preparar();
    bool fechou = false;
    auto* p = Emitir(venda, fechou);
    ASSERT_TRUE(Aguardar([&] { return !p->Ocupado(); }));
    const std::string id = p->NfceIdpk().toStdString();
    const std::string chave = Nfce(id, "nof_chave");
    if (caso.tecla != 0) {
      ASSERT_FALSE(p->Emitida());
      // What the authority recorded before the answer was lost is there before the operator retries.
      ASSERT_TRUE(Aguardar([&] { return caso.envios > 1 || Registradas() >= 1; }, 5000));
      if (caso.tecla > 0) {
        QTest::keyClick(p, static_cast<Qt::Key>(caso.tecla));
      } else {
        // The renumbering runs on the main thread, before the worker builds and sends.
        auto& renumerar = OperacoesNfce().AtualizarNfceProximoNumero;
        const auto original = renumerar;
        std::atomic<int> chamadas{0}, foraDaPrincipal{0};
        renumerar = [&, original](const std::string& nfce) {
          ++chamadas;
          if (QThread::currentThread() != qApp->thread()) ++foraDaPrincipal;
          original(nfce);
        };
        QTest::mouseClick(p->BotaoEmitirProxNumero(), Qt::LeftButton);
        ASSERT_TRUE(Aguardar([&] { return fechou; })) << p->TextoErro().toStdString();
        renumerar = original;
        EXPECT_EQ(chamadas.load(), 1);
        EXPECT_EQ(foraDaPrincipal.load(), 0);
      }
    }
    ASSERT_TRUE(Aguardar([&] { return fechou; })) << p->TextoErro().toStdString();
    EXPECT_TRUE(p->Emitida());
    EXPECT_EQ(Nfce(id, "nof_status"), "3");
    EXPECT_EQ(Nfce(id, "nof_chave") == chave, caso.mesmaChave);
    EXPECT_EQ(Nfce(id, "nof_numero"), std::to_string(caso.proximoNumero ? numero + 1 : numero));
    EXPECT_EQ(sefaz->Requisicoes("autorizacao"), caso.envios);
    EXPECT_EQ(Registradas(), caso.proximoNumero ? 2 : 1);
    EXPECT_EQ(Venda("ven_status || ven_nota_gerada"), "FinalizadaS");
    delete p;
  }
}

// The retry (F3) first asks about the key ("Consultando NFC-e..."); when the authority does not know
// the note, the same note goes again and the panel says it is sending, until it is authorised.
TEST_F(TelasEmissao, RetryShowsTheQueryThenTheSend) {
  venda = NovaVenda();
  sefaz->Script(R"({"servico":"autorizacao","tipo":"drop-antes"})");
  bool fechou = false;
  auto* p = Emitir(venda, fechou);
  ASSERT_TRUE(Aguardar([&] { return !p->Ocupado(); }));
  ASSERT_FALSE(p->Emitida());
  // The answer comes in ten pieces 300 ms apart: long enough to see the send.
  sefaz->Script(R"({"servico":"autorizacao","tipo":"lento","ms":300})");
  QTest::keyClick(p, Qt::Key_F3);
  EXPECT_EQ(p->TextoEstado(), "Consultando NFC-e...");
  ASSERT_TRUE(Aguardar([&] { return p->TextoEstado() == QStringLiteral("Efetuando a emissão na receita!"); }, 10000))
      << p->TextoEstado().toStdString();
  EXPECT_TRUE(p->Ocupado());
  EXPECT_TRUE(Visiveis(p).empty());
  ASSERT_TRUE(Aguardar([&] { return fechou; }, 30000)) << p->TextoErro().toStdString();
  EXPECT_TRUE(p->Emitida());
  EXPECT_EQ(p->TextoEstado(), "NFC-e emitida com sucesso!");
  delete p;
}

// A transport failure is never a rejection: the panel says the authority did not answer, with the
// cause in Portuguese (no library text), and the retry, which asks about the key first, ends with
// exactly one authorisation. A long wait shows its seconds and, from 5 s on, the way out, which gives
// the sale back to its owner with no NFC-e and the note "sent, outcome unknown".
TEST_F(TelasEmissao, TransportFailuresSayNoAnswerAndTheWaitTakesNoKeys) {
  struct Caso {
    const char* script;
    bool longa;         // the answer comes, late: the panel waits for it
    const char* causa;  // part of the cause shown when no answer came
  };
  const std::vector<Caso> casos = {
      {R"({"servico":"autorizacao","tipo":"timeout","ms":7000})", true, ""},
      {R"({"servico":"autorizacao","tipo":"lento","ms":900})", true, ""},
      {R"({"servico":"autorizacao","tipo":"drop-antes"})", false, "A conexão com o servidor foi interrompida"},
      {R"({"servico":"autorizacao","tipo":"drop-depois"})", false, "A conexão com o servidor foi interrompida"},
      {R"({"servico":"autorizacao","tipo":"500"})", false, "O servidor da SEFAZ respondeu com erro (HTTP 500)"},
      {R"({"servico":"autorizacao","tipo":"vazio"})", false, "A SEFAZ respondeu sem o resultado do envio"},
  };
  c->Configuracoes().WebServices().SetTimeOut(20000);
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.script);
    for (const char* ctl : {"/_control/log", "/_control/registros", "/_control/scripts"}) sefaz->Controle("DELETE", ctl);
    venda = NovaVenda();
    sefaz->Script(caso.script);
    bool fechou = false;
    auto* p = Emitir(venda, fechou);
    if (caso.longa) {
      // A long wait shows no button and takes no key: Esc, F1, F3 and F5 leave it running.
      Esperar(5500);
      ASSERT_TRUE(p->Ocupado());
      EXPECT_TRUE(Visiveis(p).empty());
      for (const Qt::Key k : {Qt::Key_Escape, Qt::Key_F1, Qt::Key_F3, Qt::Key_F5}) QTest::keyClick(p, k);
      Esperar(120);
      EXPECT_FALSE(fechou);
      EXPECT_TRUE(p->Ocupado());
      EXPECT_EQ(p->TextoEstado(), "Efetuando a emissão na receita!");
      // The late answer ends it, authorised.
      ASSERT_TRUE(Aguardar([&] { return fechou; }, 20000)) << p->TextoErro().toStdString();
      EXPECT_TRUE(p->Emitida());
      EXPECT_EQ(Nfce(p->NfceIdpk().toStdString(), "nof_status"), "3");
      EXPECT_EQ(Registradas(), 1);
      delete p;
      continue;
    }
    ASSERT_TRUE(Aguardar([&] { return !p->Ocupado(); }));
    EXPECT_EQ(p->TextoEstado(), "Sem resposta da SEFAZ!");
    const QString erro = p->TextoErro();
    EXPECT_FALSE(erro.contains(QStringLiteral("rejeitada"), Qt::CaseInsensitive)) << erro.toStdString();
    EXPECT_TRUE(erro.contains(QStringLiteral("Mensagem original: ") + QString::fromUtf8(caso.causa))) << erro.toStdString();
    for (const char* ingles : {"Connection", "Time Out", "curl", "Failure", "Server", "reset", "Timeout"})
      EXPECT_FALSE(erro.contains(QString::fromLatin1(ingles))) << ingles << " em " << erro.toStdString();
    const std::string id = Str("select nof_idpk from nfce where nof_origem_id = '" + venda + "'");
    delete p;
    // The retry (F3 on the payment screen opens the panel again with the sale's rows).
    bool emitiu = false;
    auto* r = new TFrmNfceEmissao(janela.get());
    r->OnClose = [&emitiu](TFrmNfceEmissao*) { emitiu = true; };
    r->EfetuarNfce(QString::fromStdString(venda), QString::fromStdString(id), false);
    ASSERT_TRUE(Aguardar([&] { return emitiu; }, 30000)) << r->TextoErro().toStdString();
    EXPECT_TRUE(r->Emitida());
    EXPECT_EQ(Nfce(id, "nof_status"), "3");
    EXPECT_EQ(Registradas(), 1);
    delete r;
  }
}

// "[nItem:2]": the operator opens the correction from the panel, fixes item 2's NCM in the item
// editor and emits; the document sent again carries the fix and is authorised.
TEST_F(TelasEmissao, RejectedItemCorrectedInTheItemEditorThenAuthorised) {
  sefaz->Script(R"({"servico":"autorizacao","tipo":"rejeicao","cStat":778,"xMotivo":"Rejeição: Informado NCM inexistente [nItem:2]","vezes":1})");
  bool fechou = false;
  auto* p = Emitir(venda, fechou);
  ASSERT_TRUE(Aguardar([&] { return !p->Ocupado(); }));
  const std::string id = p->NfceIdpk().toStdString();
  // The correction screen's own keys work over the panel: Esc goes back to the panel's error state.
  TFrmNfceAjustar* ajuste = nullptr;
  auto abrir = [&] {
    QTest::keyClick(p, Qt::Key_F5);
    return Aguardar([&] { return (ajuste = janela->findChild<TFrmNfceAjustar*>()) && ajuste->Cards().size() == 2; });
  };
  ASSERT_TRUE(abrir());
  Esperar(150);
  QTest::keyClick(ajuste->Cards()[0], Qt::Key_Escape);
  ASSERT_TRUE(Aguardar([&] { return !janela->findChild<TFrmNfceAjustar*>(); }));
  EXPECT_EQ(p->TextoEstado(), "NFC-e rejeitada!");
  EXPECT_FALSE(fechou);
  Esperar(150);
  ASSERT_TRUE(abrir());
  auto* card = ajuste->Cards()[1];
  EXPECT_TRUE(card->Item.Rejeitado());
  EXPECT_FALSE(ajuste->Cards()[0]->Item.Rejeitado());
  QTest::mouseClick(card, Qt::LeftButton);
  Esperar(120);
  ajuste->edtNcm->setText(QStringLiteral("07133319"));
  QTest::keyClick(ajuste->edtNcm, Qt::Key_F1);
  ASSERT_TRUE(Aguardar([&] { return card->Corrigido(); })) << (avisos.empty() ? std::string() : avisos.back());
  Esperar(120);
  QTest::keyClick(ajuste, Qt::Key_F3);
  ASSERT_TRUE(Aguardar([&] { return fechou; })) << p->TextoErro().toStdString();
  EXPECT_TRUE(p->Emitida());
  EXPECT_EQ(Nfce(id, "nof_status"), "3");
  const std::string proc = LerBinario(Nfce(id, "nof_xml"));
  const auto item2 = proc.find("<det nItem=\"2\">");
  ASSERT_NE(item2, std::string::npos);
  EXPECT_EQ(proc.find("<NCM>07133319</NCM>", item2), proc.find("<NCM>", item2));
  EXPECT_EQ(sefaz->Requisicoes("autorizacao"), 2);
  delete p;
}

// A receivable receipt's NFC-e through the panel: no statement touches the sales.
TEST_F(TelasEmissao, ReceiptModeRunsNothingOnTheSales) {
  Exec("create exception e_venda_tocada 'venda tocada'");
  Exec("create trigger t_venda_tocada for venda before insert or update or delete as begin exception e_venda_tocada; end");
  sefaz->Script(R"({"servico":"autorizacao","tipo":"drop-antes"})");
  auto* p = new TFrmNfceEmissao(janela.get());
  bool fechou = false;
  p->OnClose = [&](TFrmNfceEmissao*) { fechou = true; };
  p->EfetuarNfceRecebimento("", "", "", "", "1", "1", 10.0, false);
  const bool parou = Aguardar([&] { return !p->Ocupado(); });
  const QString erro = p->TextoErro();
  if (parou && !p->Emitida()) QTest::keyClick(p, Qt::Key_F3);
  const bool emitiu = Aguardar([&] { return fechou; });
  Exec("drop trigger t_venda_tocada");
  Exec("drop exception e_venda_tocada");
  ASSERT_TRUE(parou);
  EXPECT_TRUE(erro.contains(QStringLiteral("Houveram falhas"))) << erro.toStdString();
  ASSERT_TRUE(emitiu) << p->TextoErro().toStdString();
  EXPECT_EQ(Nfce(p->NfceIdpk().toStdString(), "nof_status"), "3");
  EXPECT_EQ(Nfce(p->NfceIdpk().toStdString(), "nof_origem"), "5");
  delete p;
}

// A receipt run that cannot even start (here the fiscal component cannot be had): the toast of the
// receipt, for 8 seconds, and the start-failure state whose only way out is "Voltar".
TEST_F(TelasEmissao, ReceiptRunThatCannotStartSaysSoAndOffersOnlyVoltar) {
  struct Toast {
    std::string texto, tipo, posicao;
    int segundos;
  };
  std::vector<Toast> toasts;
  kv::core::DefinirExibidorToast([&](const std::string& t, const std::string& tipo, const std::string& pos, int s) {
    toasts.push_back({t, tipo, pos, s});
  });
  OperacoesNfce().Componente = []() -> kv::fiscal::TKrvNFe* { throw std::runtime_error("componente indisponível"); };
  const auto antes = Count("nfce");
  auto* p = new TFrmNfceEmissao(janela.get());
  bool fechou = false;
  p->OnClose = [&](TFrmNfceEmissao*) { fechou = true; };
  p->EfetuarNfceRecebimento("", "", "", "", "1", "1", 10.0, false);
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_EQ(toasts[0].texto.rfind("Erro ao tentar emitirt NFC-e de recebimento!\r\n\r\n", 0), 0u) << toasts[0].texto;
  EXPECT_GT(toasts[0].texto.size(), std::string("Erro ao tentar emitirt NFC-e de recebimento!\r\n\r\n").size());
  EXPECT_EQ(toasts[0].tipo, "aviso");
  EXPECT_EQ(toasts[0].posicao, "TopCentro");
  EXPECT_EQ(toasts[0].segundos, 8);
  EXPECT_TRUE(p->isVisible());
  EXPECT_FALSE(p->Ocupado());
  EXPECT_EQ(p->TextoEstado(), "Erro ao iniciar a geração da NFC-e!");
  EXPECT_EQ(Visiveis(p), std::vector<QString>{p->BotaoVoltar()->text()});
  QTest::keyClick(p, Qt::Key_Escape);
  EXPECT_TRUE(Aguardar([&] { return fechou; }, 3000));
  EXPECT_EQ(Count("nfce"), antes);
  delete p;
}

TEST_F(TelasEmissao, CancelOverlayStates) {
  TEmissaoNfce e(venda, "", false);
  const std::string id = e.Emitir("1").nfceIdpk;
  ASSERT_FALSE(id.empty());
  std::vector<std::string> estornos;
  TFrmVendaNfceCancelar::EstornoCaixa() = [&](const std::string& v, bool b) { estornos.push_back(v + (b ? "b" : "v")); };
  TFrmVendaNfceCancelar::CaixaControlado() = [] { return true; };

  auto* o = new TFrmVendaNfceCancelar(janela.get());
  o->NfceIdpk = QString::fromStdString(id);
  o->VendaIdpk = QString::fromStdString(venda);
  o->Mostrar();
  Salvar("cancelar-justificativa", o->Cartao());
  o->Justificativa()->setText("Cliente desist");  // 14
  o->btnConfirmarCancelamentoClick();
  EXPECT_TRUE(Disse("A justificativa deve ter mais de 15 caracteres!"));
  EXPECT_TRUE(o->BotaoConfirmar()->isVisible());

  sefaz->Script(R"({"servico":"evento","tipo":"rejeicao","cStat":501,"xMotivo":"Rejeição: Prazo de Cancelamento Superior ao Previsto na Legislação"})");
  o->Justificativa()->setText("Desistência do Comprador");
  Esperar(150);
  o->btnConfirmarCancelamentoClick();
  ASSERT_TRUE(Aguardar([&] { return !o->Ocupado() && o->BotaoVoltar()->isVisible(); }));
  EXPECT_EQ(o->TextoDescricao(), "Erro ao cancelar NFC-e!");
  EXPECT_TRUE(o->TextoErro().contains("Código: 501\r\nMotivo: Rejeição: Prazo"));
  EXPECT_FALSE(o->BotaoConfirmar()->isVisible());
  Salvar("cancelar-erro", o->Cartao());
  EXPECT_EQ(Nfce(id, "nof_status"), "3");
  delete o;

  o = new TFrmVendaNfceCancelar(janela.get());
  o->NfceIdpk = QString::fromStdString(id);
  o->VendaIdpk = QString::fromStdString(venda);
  o->Mostrar();
  o->Justificativa()->setText("Cancelamento das vendas");
  o->btnConfirmarCancelamentoClick();
  ASSERT_TRUE(Aguardar([&] { return !o->Ocupado() && o->BotaoVoltar()->isVisible(); }));
  EXPECT_EQ(o->TextoDescricao(), "NFC-e cancelada com sucesso!");
  EXPECT_FALSE(o->Sugestoes()->isVisible());
  Salvar("cancelar-sucesso", o->Cartao());
  EXPECT_EQ(Nfce(id, "nof_status"), "4");
  EXPECT_EQ(estornos, std::vector<std::string>{venda + "v"});
  delete o;
  TFrmVendaNfceCancelar::EstornoCaixa() = nullptr;
  TFrmVendaNfceCancelar::CaixaControlado() = nullptr;
}

// The justification's clear button follows the committed text, not each keystroke: typing leaves it
// as it was; Enter, a suggestion or the button itself set it.
TEST_F(TelasEmissao, CancelOverlayClearButtonFollowsTheCommittedText) {
  auto* o = new TFrmVendaNfceCancelar(janela.get());
  o->NfceIdpk = QStringLiteral("1");
  o->VendaIdpk = QString::fromStdString(venda);
  o->Mostrar();
  QLineEdit* edt = o->Justificativa();
  edt->setFocus();
  QTest::keyClicks(edt, QStringLiteral("Cliente"));
  EXPECT_TRUE(o->BotaoApagar()->isHidden());
  QTest::keyClick(edt, Qt::Key_Return);  // too short: refused, but the text is committed
  EXPECT_FALSE(o->BotaoApagar()->isHidden());
  QTest::keyClick(edt, Qt::Key_Backspace);
  EXPECT_FALSE(o->BotaoApagar()->isHidden());
  QTest::mouseClick(o->BotaoApagar(), Qt::LeftButton);
  EXPECT_EQ(edt->text(), QString());
  EXPECT_TRUE(o->BotaoApagar()->isHidden());
  QPushButton* sugestao = o->Sugestoes()->findChildren<QPushButton*>().value(0);
  ASSERT_NE(sugestao, nullptr);
  QTest::mouseClick(sugestao, Qt::LeftButton);
  EXPECT_EQ(edt->text(), QStringLiteral("Cancelamento das vendas"));
  EXPECT_FALSE(o->BotaoApagar()->isHidden());
  delete o;
}

// "Voltar" answers while the cancellation runs; a cash reversal that fails after the NFC-e was cancelled
// is told as such, the overlay left waiting.
TEST_F(TelasEmissao, CancelOverlayGoesBackWhileBusyAndTellsAFailedReversal) {
  TEmissaoNfce e(venda, "", false);
  const std::string id = e.Emitir("1").nfceIdpk;
  ASSERT_FALSE(id.empty());
  TFrmVendaNfceCancelar::CaixaControlado() = [] { return true; };
  TFrmVendaNfceCancelar::EstornoCaixa() = [](const std::string&, bool) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    throw std::runtime_error("caixa indisponível");
  };
  auto* o = new TFrmVendaNfceCancelar(janela.get());
  bool fechou = false;
  o->OnClose = [&](TFrmVendaNfceCancelar*) { fechou = true; };
  o->NfceIdpk = QString::fromStdString(id);
  o->VendaIdpk = QString::fromStdString(venda);
  o->Mostrar();
  o->Justificativa()->setText("Cancelamento das vendas");
  o->btnConfirmarCancelamentoClick();
  ASSERT_TRUE(o->Ocupado());
  o->BotaoVoltar()->click();
  EXPECT_TRUE(Aguardar([&] { return fechou; }));
  ASSERT_TRUE(Aguardar([&] { return !o->Ocupado(); }));
  EXPECT_EQ(o->TextoDescricao(), "Aguarde, cancelando NFC-e...");
  EXPECT_TRUE(Disse("erro: NFC-e cancelada, mas não foi possível estornar os lançamentos do caixa."));
  EXPECT_FALSE(Disse("Não foi possível cancelar"));
  EXPECT_EQ(Nfce(id, "nof_status"), "4");
  delete o;
  TFrmVendaNfceCancelar::EstornoCaixa() = nullptr;
  TFrmVendaNfceCancelar::CaixaControlado() = nullptr;
}

// Failures that are no failed reversal are shown as failures: the return check that cannot read
// (nothing sent), and the local record that cannot be written after the authority answered. Neither
// says the NFC-e was cancelled, and the raw cause stays out of the operator's text.
TEST_F(TelasEmissao, CancelOverlayShowsOtherFailuresAsFailures) {
  TEmissaoNfce e(venda, "", false);
  const std::string id = e.Emitir("1").nfceIdpk;
  ASSERT_FALSE(id.empty());
  std::vector<std::string> estornos;
  TFrmVendaNfceCancelar::CaixaControlado() = [] { return true; };
  TFrmVendaNfceCancelar::EstornoCaixa() = [&](const std::string& v, bool) { estornos.push_back(v); };
  struct Caso {
    const char* nome;
    std::vector<std::string> quebrar, consertar;
    int eventos;
  };
  const std::vector<Caso> casos = {
      {"devolução ilegível",
       {"alter table devolucao alter column dev_excluido to dev_excluido_x"},
       {"alter table devolucao alter column dev_excluido_x to dev_excluido"},
       0},
      {"registro local",
       {"create exception e_teste_nfce 'nfce bloqueada'",
        "create trigger t_teste_nfce for nfce before update as begin exception e_teste_nfce; end"},
       {"drop trigger t_teste_nfce", "drop exception e_teste_nfce"},
       1},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    {
      std::lock_guard<std::mutex> l(mu);
      avisos.clear();
    }
    const int eventosAntes = sefaz->Requisicoes("evento");
    for (const auto& sql : caso.quebrar) Exec(sql);
    kv::core::DM().conexaoLeitura.ClearStatements();  // prepared again against the changed table
    auto* o = EnviarCancelamento(id);
    const bool parou = Aguardar([&] { return !o->Ocupado(); });
    for (const auto& sql : caso.consertar) Exec(sql);
    ASSERT_TRUE(parou);
    EXPECT_EQ(o->TextoDescricao(), "Erro ao cancelar NFC-e!");
    EXPECT_TRUE(o->TextoErro().startsWith("Ocorreu a seguinte falha ao cancelar o cupom eletrônico:\r\n"))
        << o->TextoErro().toStdString();
    EXPECT_TRUE(o->TextoErro().contains("Motivo: ")) << o->TextoErro().toStdString();
    EXPECT_FALSE(o->TextoErro().contains("exception", Qt::CaseInsensitive)) << o->TextoErro().toStdString();
    EXPECT_FALSE(o->TextoErro().contains("dev_excluido", Qt::CaseInsensitive)) << o->TextoErro().toStdString();
    EXPECT_TRUE(o->BotaoVoltar()->isVisible());
    EXPECT_TRUE(Disse("erro: Não foi possível cancelar"));
    EXPECT_FALSE(Disse("NFC-e cancelada"));
    EXPECT_EQ(sefaz->Requisicoes("evento") - eventosAntes, caso.eventos);
    delete o;
  }
  EXPECT_EQ(Nfce(id, "nof_status"), "3");
  EXPECT_EQ(Venda("ven_status"), "Finalizada");
  EXPECT_TRUE(estornos.empty());
  TFrmVendaNfceCancelar::EstornoCaixa() = nullptr;
  TFrmVendaNfceCancelar::CaixaControlado() = nullptr;
}

// The error layout offers "Finalizar e corrigir depois" also before any NFC-e row exists.
TEST_F(TelasEmissao, ErrorLayoutAlwaysOffersToFinishAndCorrectLater) {
  auto* p = new TFrmNfceEmissao(janela.get());
  p->show();
  p->ControlePainelEmissao(true, 6, QStringLiteral("Rejeição: qualquer"), 3);
  EXPECT_TRUE(p->BotaoFinalizarVenda()->isVisible());
  delete p;
}

// The cancellation by keys alone: the options come in with the keyboard on the first one and Tab goes
// round them ("Consultar NFC-e" and "Cancelar Venda e NFC-e" among them) without leaving the card;
// Enter chooses. In the cancel step the justification has the keyboard, Tab reaches the suggestions and
// "Enviar Cancelamento", Enter on a suggestion takes it and Enter in the field sends; "Voltar" then
// has the keyboard and Enter closes. Esc is "Voltar" too.
TEST_F(TelasEmissao, TheCancellationGoesByKeysAlone) {
  TEmissaoNfce e(venda, "", false);
  const std::string id = e.Emitir("1").nfceIdpk;
  ASSERT_FALSE(id.empty());
  janela->activateWindow();
  const auto tecla = [](int k) {
    QWidget* alvo = QApplication::focusWidget();
    ASSERT_NE(alvo, nullptr);
    QTest::keyClick(alvo, static_cast<Qt::Key>(k));
    QApplication::processEvents();
  };
  auto* o = new TFrmVendaOpcoes(janela.get());
  bool fechou = false;
  o->OnClose = [&](TFrmVendaOpcoes*) { fechou = true; };
  o->AbrirOpcoes(QString::fromStdString(venda), QString::fromStdString(id), "", "12", "EMITIDA", true, false, false,
                 false, false);
  ASSERT_TRUE(Aguardar([&] { return QApplication::focusWidget() && o->isAncestorOf(QApplication::focusWidget()); }));
  QList<QWidget*> vistos;
  for (int i = 0; i < 10; ++i) {
    vistos << QApplication::focusWidget();
    tecla(Qt::Key_Tab);
  }
  EXPECT_TRUE(vistos.contains(o->BotaoConsultar()));
  EXPECT_TRUE(vistos.contains(o->BotaoCancelar()));
  for (QWidget* w : vistos) EXPECT_TRUE(o->isAncestorOf(w)) << w->objectName().toStdString();
  for (int i = 0; i < 10 && QApplication::focusWidget() != o->BotaoCancelar(); ++i) tecla(Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), o->BotaoCancelar());
  tecla(Qt::Key_Return);
  TFrmVendaNfceCancelar* c = nullptr;
  ASSERT_TRUE(Aguardar([&] {
    c = janela->findChild<TFrmVendaNfceCancelar*>();
    return c && c->isVisible() && c->Justificativa()->hasFocus();
  }));
  vistos.clear();
  for (int i = 0; i < 10; ++i) {
    tecla(Qt::Key_Tab);
    vistos << QApplication::focusWidget();
  }
  EXPECT_TRUE(vistos.contains(c->BotaoConfirmar()));
  for (QWidget* w : vistos) EXPECT_TRUE(c->isAncestorOf(w));
  QPushButton* sugestao = nullptr;
  for (auto* b : c->Sugestoes()->findChildren<QPushButton*>())
    if (b->text() == QStringLiteral("Desistência do Comprador")) sugestao = b;
  ASSERT_NE(sugestao, nullptr);
  for (int i = 0; i < 10 && QApplication::focusWidget() != sugestao; ++i) tecla(Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), sugestao);
  tecla(Qt::Key_Return);
  EXPECT_EQ(c->Justificativa()->text(), "Desistência do Comprador");
  ASSERT_TRUE(c->Justificativa()->hasFocus());
  tecla(Qt::Key_Return);
  ASSERT_TRUE(Aguardar([&] { return !c->Ocupado() && c->BotaoVoltar()->isVisible(); }));
  EXPECT_EQ(c->TextoDescricao(), "NFC-e cancelada com sucesso!");
  EXPECT_EQ(Nfce(id, "nof_status"), "4");
  EXPECT_TRUE(c->BotaoVoltar()->hasFocus());
  EXPECT_FALSE(fechou);
  tecla(Qt::Key_Return);
  EXPECT_TRUE(Aguardar([&] { return fechou; }));
  delete o;

  // Esc leaves the justification step.
  auto* v = new TFrmVendaNfceCancelar(janela.get());
  bool voltou = false;
  v->OnClose = [&](TFrmVendaNfceCancelar*) { voltou = true; };
  v->NfceIdpk = QString::fromStdString(id);
  v->Mostrar();
  ASSERT_TRUE(Aguardar([&] { return v->Justificativa()->hasFocus(); }));
  tecla(Qt::Key_Escape);
  EXPECT_TRUE(Aguardar([&] { return voltou; }));
  delete v;
}

TEST_F(TelasEmissao, CertificateThenCscSteps) {
  Exec("update empresa set emp_certificado = null, emp_certificado_atual = null, emp_certificado_atual_caminho = null, "
       "emp_certificado_senha = null, emp_certificado_validade = null, emp_certificado_csc = null, "
       "emp_certificado_csc_id = null where emp_idpk = 1");
  Ambiente(2);
  ASSERT_EQ(kv::core::Empresa().DadosEmpresa().Cnpj, "11222333000181");
  TFrmCertificadoCscConfigurar::EscolherArquivo() = [](QWidget*) { return QString::fromStdString(Certs("empresa-legacy.pfx")); };
  auto* t = new TFrmCertificadoCscConfigurar(janela.get());
  bool fechou = false;
  t->OnClose = [&](TFrmCertificadoCscConfigurar*) { fechou = true; };
  t->Configurar();
  ASSERT_TRUE(t->EtapaCertificado());
  EXPECT_FALSE(t->AreaUpload()->isEnabled());
  EXPECT_FALSE(t->BotaoSalvar()->isVisible());
  Salvar("certificado-etapa", t->Cartao());
  t->Senha()->setText(kSenha);
  EXPECT_TRUE(t->AreaUpload()->isEnabled());
  t->Senha()->clear();
  EXPECT_FALSE(t->AreaUpload()->isEnabled());
  t->Senha()->setText(kSenha);
  ASSERT_TRUE(t->AreaUpload()->isEnabled());
  t->rcBuscaCertificadoClick();
  EXPECT_TRUE(t->Ocupado());
  ASSERT_TRUE(Aguardar([&] { return !t->Ocupado(); }));
  EXPECT_TRUE(Disse("DADOS DO CERTIFICADO DIGITAL")) << (avisos.empty() ? std::string() : avisos.back());
  ASSERT_TRUE(t->EtapaCsc());
  Salvar("certificado-csc-etapa", t->Cartao());
  t->btnConfirmarClick();
  EXPECT_TRUE(Disse("Favor informar todos dados solicitados!"));
  // The CSC has letters: its field must not ask for a digits-only keyboard; the id's does.
  EXPECT_FALSE(t->Csc()->inputMethodHints() & Qt::ImhDigitsOnly);
  EXPECT_TRUE(t->CscId()->inputMethodHints() & Qt::ImhDigitsOnly);
  // A tap on the id opens the numeric keypad and its value reaches the field; a tap on the CSC does not.
  qputenv("KORVESSA_TECLADO_FISICO", "N");
  QTest::mouseClick(t->Csc(), Qt::LeftButton);
  EXPECT_FALSE(janela->Teclado() && janela->Teclado()->Aberto());
  QTest::mouseClick(t->CscId(), Qt::LeftButton);
  qunsetenv("KORVESSA_TECLADO_FISICO");
  auto* teclado = janela->Teclado();
  ASSERT_TRUE(teclado && teclado->Aberto());
  EXPECT_EQ(teclado->Titulo(), "CSC ID");
  EXPECT_EQ(teclado->Modelo().Formato(), shell::TTecTypeFormat::ttInteger);
  teclado->Tecla("1");
  teclado->Confirmar();
  EXPECT_FALSE(teclado->Aberto());
  EXPECT_EQ(t->CscId()->text(), "1");
  t->Csc()->setText(" " + QString::fromLatin1(kCSC) + " ");
  QTest::keyClick(t, Qt::Key_F1);
  ASSERT_TRUE(Aguardar([&] { return fechou; }));
  EXPECT_EQ(c->Configuracoes().Geral().CSC(), kCSC);
  EXPECT_EQ(c->Configuracoes().Geral().IdCSC(), "000001");
  delete t;
  // With both stored, nothing is shown and the owner is told at once; the stored certificate is
  // loaded into the component on the way (here it had been dropped from it).
  const std::string pfx = Str("select emp_certificado_atual_caminho from empresa where emp_idpk = 1");
  ASSERT_FALSE(pfx.empty());
  c->Configuracoes().Certificados().SetArquivoPFX("");
  c->SSL().SetArquivoPFX("");
  fechou = false;
  t = new TFrmCertificadoCscConfigurar(janela.get());
  t->OnClose = [&](TFrmCertificadoCscConfigurar*) { fechou = true; };
  t->Configurar();
  ASSERT_TRUE(Aguardar([&] { return fechou; }));
  EXPECT_FALSE(t->EtapaCertificado() || t->EtapaCsc());
  EXPECT_EQ(c->Configuracoes().Certificados().ArquivoPFX(), pfx);
  EXPECT_EQ(c->SSL().ArquivoPFX(), pfx);
  delete t;

  // "Cancelar" is held disabled against a second tap for 100 ms and tells the owner once.
  int vezes = 0;
  auto* u = new TFrmCertificadoCscConfigurar(janela.get());
  u->OnClose = [&](TFrmCertificadoCscConfigurar*) { ++vezes; };
  auto* cancelar = u->findChild<QPushButton*>(QStringLiteral("btnCancelar"));
  ASSERT_NE(cancelar, nullptr);
  u->btnCancelarClick();
  EXPECT_FALSE(cancelar->isEnabled());
  u->btnCancelarClick();
  ASSERT_TRUE(Aguardar([&] { return vezes == 1 && cancelar->isEnabled(); }));
  QTest::qWait(150);
  EXPECT_EQ(vezes, 1);
  delete u;
}

// The chosen file vanished before it could be copied: the screen says so, then takes the company's
// earlier file through the check and the save, and with the CSC stored it closes.
TEST_F(TelasEmissao, AFailedCopyTakesTheEarlierCertificateFile) {
  Exec("update empresa set emp_certificado = null, sincronizacao_certificado = 0 where emp_idpk = 1");
  const std::string destino = CaminhoCertificadoEmpresa("1");
  std::filesystem::create_directories(std::filesystem::path(destino).parent_path());
  std::filesystem::copy_file(Certs("empresa.pfx"), destino, std::filesystem::copy_options::overwrite_existing);
  TFrmCertificadoCscConfigurar::EscolherArquivo() = [](QWidget*) { return QString::fromStdString(pasta + "/sumido.pfx"); };
  auto* t = new TFrmCertificadoCscConfigurar(janela.get());
  bool fechou = false;
  t->OnClose = [&](TFrmCertificadoCscConfigurar*) { fechou = true; };
  t->Configurar();
  ASSERT_TRUE(t->EtapaCertificado());
  t->Senha()->setText(kSenha);
  {
    std::lock_guard<std::mutex> l(mu);
    avisos.clear();
  }
  t->rcBuscaCertificadoClick();
  ASSERT_TRUE(Aguardar([&] { return !t->Ocupado(); }));
  {
    std::lock_guard<std::mutex> l(mu);
    ASSERT_EQ(avisos.size(), 2u);
    EXPECT_EQ(avisos[0].rfind("aviso: Erro ao importar o certificado: ", 0), 0u) << avisos[0];
    EXPECT_EQ(avisos[1].rfind("sucesso: DADOS DO CERTIFICADO DIGITAL", 0), 0u) << avisos[1];
  }
  EXPECT_TRUE(Aguardar([&] { return fechou; }));
  EXPECT_EQ(Str("select sincronizacao_certificado || emp_certificado_atual_caminho from empresa"), "1" + destino);
  EXPECT_FALSE(Str("select emp_certificado from empresa").empty());
  delete t;
}

// The company's certificate address serving a file that is not a certificate: the company load keeps
// the working certificate (the operator is told once, the log says why), and the next NFC-e is
// authorised with it.
TEST_F(TelasEmissao, ACertificateAddressServingAnotherFileKeepsTheWorkingCertificate) {
  kv::test::SandboxProcess servidor;
  const auto [status, corpo] = servidor.Request(
      "POST", "/api/v1/Interno/ArquivoGerarUrl",
      R"({"aws_bucket":"temp","file_name":"certificado.pfx","file_base64":"PEVycm9yPk5vU3VjaEtleTwvRXJyb3I+Cg=="})");
  ASSERT_EQ(status, 200) << corpo;
  const std::string url = nlohmann::json::parse(corpo).value("url", "");
  ASSERT_FALSE(url.empty()) << corpo;
  const std::string destino = CaminhoCertificadoEmpresa("1");
  std::filesystem::create_directories(std::filesystem::path(destino).parent_path());
  std::filesystem::copy_file(Certs("empresa.pfx"), destino, std::filesystem::copy_options::overwrite_existing);
  const std::string original = LerBinario(destino);
  Exec("update empresa set emp_certificado = '" + url + "', emp_certificado_atual = 'endereco-anterior', "
       "emp_certificado_atual_caminho = '" + destino + "' where emp_idpk = 1");
  {
    std::lock_guard<std::mutex> l(mu);
    avisos.clear();
  }
  // The company load as the program installs it.
  kv::core::Empresa().AlterarGanchos([](kv::core::TEmpresaGanchos& g) {
    g.PreencherDadosNfce = [](const std::string& id) { DmFiscal().PreencherDadosNfce(id); };
  });
  for (int carga = 0; carga < 2; ++carga) {
    kv::core::Empresa().PreencheDadosEmpresaAberta("1", true);
    ASSERT_TRUE(kv::core::TMyThread::Aguardar(10000));
  }
  kv::core::Empresa().AlterarGanchos([](kv::core::TEmpresaGanchos& g) { g.PreencherDadosNfce = nullptr; });
  Apontar(*c);
  EXPECT_EQ(LerBinario(destino), original);
  EXPECT_FALSE(std::filesystem::exists(destino + ".baixado"));
  EXPECT_EQ(Str("select emp_certificado_atual || '|' || emp_certificado_atual_caminho from empresa where emp_idpk = 1"),
            "endereco-anterior|" + destino);
  EXPECT_TRUE(kv::core::Empresa().Configuracoes().CertificadoDigitalAtivo);
  {
    std::lock_guard<std::mutex> l(mu);
    // Told once, in Portuguese: the second load does not fetch the refused address again.
    const auto n = std::count_if(avisos.begin(), avisos.end(), [](const std::string& a) {
      return a.find("O certificado digital recebido do Korvessa Web não pôde ser aberto") != std::string::npos;
    });
    EXPECT_EQ(n, 1);
  }
  EXPECT_TRUE(Disse("O certificado digital atual continua em uso."));
  // The log says why (written in the background).
  EXPECT_TRUE(Aguardar([&] {
    return Str("select count(*) from erro where err_conteudo containing 'BaixarCertificadoDigital' and "
               "err_conteudo containing 'abre como certificado digital'") != "0";
  }, 10000));

  bool fechou = false;
  auto* p = Emitir(venda, fechou);
  ASSERT_TRUE(Aguardar([&] { return fechou; })) << p->TextoErro().toStdString();
  EXPECT_TRUE(p->Emitida());
  EXPECT_EQ(Nfce(p->NfceIdpk().toStdString(), "nof_status"), "3");
  delete p;
}

// A stored certificate that does not open (a text in its place): the issue fails before anything is
// sent, is never headed as a rejection, says so in Portuguese without the component's words, and the
// authority received nothing.
TEST_F(TelasEmissao, AFailureBeforeTheSendIsNotARejectionAndShowsNoComponentText) {
  const std::string destino = CaminhoCertificadoEmpresa("1");
  std::filesystem::create_directories(std::filesystem::path(destino).parent_path());
  GravarTexto(destino, "<Error>NoSuchKey</Error>\n");
  Exec("update empresa set emp_certificado_atual_caminho = '" + destino + "' where emp_idpk = 1");
  DmFiscal().PreencherDadosNfce("1");
  bool fechou = false;
  auto* p = Emitir(venda, fechou);
  ASSERT_TRUE(Aguardar([&] { return !p->Ocupado(); }));
  EXPECT_EQ(p->TextoEstado(), "NFC-e não enviada!");
  const QString erro = p->TextoErro();
  EXPECT_TRUE(erro.contains(QStringLiteral("O certificado digital da empresa não pôde ser aberto"))) << erro.toStdString();
  for (const char* componente : {"PFXDataToCertContextWinApi", "DadosPFX", "rejeitada"})
    EXPECT_FALSE(erro.contains(QString::fromLatin1(componente), Qt::CaseInsensitive)) << erro.toStdString();
  EXPECT_EQ(Nfce(p->NfceIdpk().toStdString(), "nof_erro").find("PFXDataToCertContextWinApi"), std::string::npos);
  EXPECT_EQ(sefaz->Requisicoes("autorizacao"), 0);
  Salvar("painel-erro-nao-enviada", p->Cartao());
  delete p;
  std::filesystem::remove(destino);
  // The fiscal module keeps what it loaded: the working certificate goes back for the tests after.
  Exec("update empresa set emp_certificado_atual_caminho = '" + Certs("empresa.pfx") + "' where emp_idpk = 1");
  DmFiscal().PreencherDadosNfce("1");
}

TEST_F(TelasEmissao, SaleOptionsByState) {
  struct Caso {
    const char* nome;
    QString nfce, status;
    bool erro, bonificacao, recebimento;
    QString cabecalho;
    std::vector<bool> linhas;  // visualizar, SEFAZ, consultar, emitir, imprimir, cancelar
    QString cancelar;
  };
  const Caso casos[] = {
      {"opcoes-venda", "", "Finalizada", false, false, false, "Venda: #Sem número", {true, false, false, true, true, true}, "Cancelar venda"},
      {"opcoes-nfce-incorreta", "-1", "INCORRETA", true, false, false, "NFC-e: #12", {true, true, true, true, true, true},
       "Cancelar Venda e NFC-e"},
      {"opcoes-nfce-recebimento", "-1", "EMITIDA", false, false, true, "NFC-e: #12", {false, true, true, false, true, true}, "Cancelar NFC-e"},
      {"opcoes-bonificacao", "", "Finalizada", false, true, false, "Bonificação: #12", {true, false, false, false, true, true},
       "Cancelar bonificação"},
      {"opcoes-cancelada", "", "Cancelada", false, false, false, "Venda: #12", {true, false, false, false, true, false}, ""},
      // The NFC-e list passes its status in capitals: a cancelled NFC-e offers no second cancellation.
      {"opcoes-nfce-cancelada", "-1", "CANCELADA", false, false, false, "Venda: #12", {true, false, false, false, true, false},
       ""},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    auto* o = new TFrmVendaOpcoes(janela.get());
    o->AbrirOpcoes(QString::fromStdString(venda), caso.nfce, "", caso.nome == std::string("opcoes-venda") ? "" : "12", caso.status, true, false,
                   caso.erro, caso.bonificacao, caso.recebimento);
    EXPECT_EQ(o->Cabecalho(), caso.cabecalho);
    const std::vector<bool> linhas = {o->BotaoVisualizar()->isVisible(), o->BotaoVisualizarSefaz()->isVisible(),
                                      o->BotaoConsultar()->isVisible(),
                                      o->BotaoEmitir()->isVisible(), o->BotaoImprimir()->isVisible(),
                                      o->BotaoCancelar()->isVisible()};
    std::vector<bool> esperadas = caso.linhas;
    // "Emitir NFC-e" never shows to a user whose NFC-e right is blocked.
    if (kv::core::Empresa().PermissoesUsuario().Nfce == kv::core::tpBloqueado) esperadas[3] = false;
    EXPECT_EQ(linhas, esperadas);
    if (caso.linhas[5]) EXPECT_EQ(o->BotaoCancelar()->text(), caso.cancelar);
    if (std::string(caso.nome) == "opcoes-nfce-incorreta") Salvar(caso.nome, o->Cartao());
    delete o;
  }
  // A sale the server has not numbered yet shows its number as given.
  auto* o = new TFrmVendaOpcoes(janela.get());
  o->AbrirOpcoes(QString::fromStdString(venda), "", "", "-3", "Finalizada", false, false, false, false, false);
  EXPECT_EQ(o->Cabecalho(), "Venda: #-3");
  delete o;
}

// A receipt NFC-e's options carry its receivable's origin where a sale id goes: its cancellation gets
// no sale, so the sale row that happens to have that id is never cancelled or reversed with it.
TEST_F(TelasEmissao, AReceiptNfceIsCancelledWithoutTheSaleOfItsOriginId) {
  auto* o = new TFrmVendaOpcoes(janela.get());
  o->AbrirOpcoes(QString::fromStdString(venda), "77", "", "5", "EMITIDA", true, false, false, false, true);
  o->IniciarCancelamento();
  ASSERT_TRUE(o->Cancelamento());
  EXPECT_TRUE(o->Cancelamento()->VendaIdpk.isEmpty());
  EXPECT_EQ(o->Cancelamento()->NfceIdpk, QStringLiteral("77"));
  // A sale's own NFC-e is cancelled with its sale.
  o->AbrirOpcoes(QString::fromStdString(venda), "77", "", "5", "EMITIDA", true, false, false, false, false);
  o->IniciarCancelamento();
  ASSERT_TRUE(o->Cancelamento());
  EXPECT_EQ(o->Cancelamento()->VendaIdpk, QString::fromStdString(venda));
  delete o;
}

// A sale with a return (its items refunded) is not cancelled, NFC-e or not: the tap says why and no
// overlay opens, nor does the overlay itself cancel it; a cancelled return no longer stands in the way.
TEST_F(TelasEmissao, ASaleWithAReturnIsNotCancelledAndTheOperatorIsToldWhy) {
  TEmissaoNfce e(venda, "", false);
  const std::string id = e.Emitir("1").nfceIdpk;
  ASSERT_FALSE(id.empty());
  Exec("insert into devolucao (dev_idpk, dev_empresa_idpk, dev_data_insercao, dev_data_devolucao, dev_venda_idpk, "
       "dev_nfce_idpk, dev_valor_total) values ('D0000000000000000000000000000001', 1, current_timestamp, current_date, " +
       venda + ", " + id + ", 19)");
  for (const std::string nfce : {id, std::string()}) {
    SCOPED_TRACE(nfce.empty() ? "sem NFC-e" : "com NFC-e");
    auto* o = new TFrmVendaOpcoes(janela.get());
    o->AbrirOpcoes(QString::fromStdString(venda), QString::fromStdString(nfce), "", "12",
                   nfce.empty() ? "Finalizada" : "EMITIDA", true, false, false, false, false);
    QTest::mouseClick(o->BotaoCancelar(), Qt::LeftButton);
    Esperar(150);
    EXPECT_TRUE(Disse("aviso: Não é possível cancelar uma venda com devolução!"));
    EXPECT_EQ(o->Cancelamento(), nullptr);
    delete o;
  }
  // The overlay reached another way refuses it before the authority is asked.
  auto* c = EnviarCancelamento(id);
  ASSERT_TRUE(Aguardar([&] { return !c->Ocupado() && c->BotaoVoltar()->isVisible(); }));
  EXPECT_TRUE(c->TextoErro().contains("Não é possível cancelar uma venda com devolução!"));
  delete c;
  EXPECT_EQ(Nfce(id, "nof_status"), "3");
  EXPECT_EQ(Venda("ven_status"), "Finalizada");
  EXPECT_EQ(sefaz->Requisicoes("evento"), 0);

  Exec("update devolucao set dev_excluido = 'S'");
  auto* o = new TFrmVendaOpcoes(janela.get());
  o->AbrirOpcoes(QString::fromStdString(venda), QString::fromStdString(id), "", "12", "EMITIDA", true, false, false,
                 false, false);
  QTest::mouseClick(o->BotaoCancelar(), Qt::LeftButton);
  ASSERT_TRUE(Aguardar([&] { return o->Cancelamento() != nullptr; }));
  // The overlay brings its own backdrop: the panel's is not drawn under it.
  EXPECT_TRUE(o->Cancelamento()->isVisible());
  EXPECT_TRUE(o->SemFundo);
  EXPECT_FALSE(o->Cartao()->isVisible());
  delete o;
}

// "Visualizar" shows the finished sale on the finished-sale screen, and "Voltar" comes back to the
// list.
TEST_F(TelasEmissao, VisualizarShowsTheFinishedSaleAndComesBack) {
  janela.reset();
  kv::sale::RegisterSaleScreens();
  RegisterNfceScreens();
  janela = std::make_unique<kv::shell::TFrmBackGround>();
  janela->resize(1024, 768);
  janela->show();
  const std::string id = TEmissaoNfce(venda, "", false).Emitir("1").nfceIdpk;
  ASSERT_FALSE(id.empty());
  janela->Route()->Open("ROUTE/CUPOMFISCALLISTAGEM");
  ASSERT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/CUPOMFISCALLISTAGEM"; }));
  auto* o = new TFrmVendaOpcoes(janela.get());
  o->AbrirOpcoes(QString::fromStdString(venda), QString::fromStdString(id), "", "36", "EMITIDA", true, false, false,
                 false, false);
  ASSERT_TRUE(o->BotaoVisualizar()->isVisible());
  QTest::mouseClick(o->BotaoVisualizar(), Qt::LeftButton);
  ASSERT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/VENDAFINALIZADA"; }));
  auto* tela = dynamic_cast<kv::sale::TFrmVendaFinalizada*>(janela->Route()->ActiveFrame()->getReference());
  ASSERT_TRUE(tela);
  ASSERT_TRUE(Aguardar([&] { return tela->Visualizacao() && tela->TextoTotal() == "R$ 19,00"; }));
  EXPECT_EQ(Venda("ven_status"), "Finalizada");
  QTest::mouseClick(tela->BotaoProximaVenda(), Qt::LeftButton);
  ASSERT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/CUPOMFISCALLISTAGEM"; }));
  Esperar(100);

  Exec("update venda set ven_status = 'Cancelada' where ven_idpk = " + venda);
  auto* cancelada = new TFrmVendaOpcoes(janela.get());
  cancelada->AbrirOpcoes(QString::fromStdString(venda), QString::fromStdString(id), "", "36", "CANCELADA", true, false,
                         false, false, false);
  // A cancelled sale still offers "Visualizar"; with no screen that shows it the tap only closes.
  ASSERT_TRUE(cancelada->BotaoVisualizar()->isVisible());
  QTest::mouseClick(cancelada->BotaoVisualizar(), Qt::LeftButton);
  Esperar(150);
  EXPECT_EQ(janela->Route()->ActiveRoute(), "ROUTE/CUPOMFISCALLISTAGEM");
  delete cancelada;
}

// The panel's buttons take one tap per 100 ms: a double tap on the SEFAZ link opens it once.
// A query that fails (here an id the database cannot read) is told in Portuguese and its cause logged
// under the button's tag: the wait closes and so does the panel, telling its owner to reload.
TEST_F(TelasEmissao, AFailedQueryFromTheOptionsPanelIsToldAndLogged) {
  Exec("delete from erro");
  auto* o = new TFrmVendaOpcoes(janela.get());
  bool fechou = false;
  o->OnClose = [&](TFrmVendaOpcoes*) { fechou = true; };
  o->AbrirOpcoes(QString::fromStdString(venda), "x", "", "36", "INCORRETA", true, false, true, false, false);
  ASSERT_TRUE(o->BotaoConsultar()->isVisible());
  o->BotaoConsultar()->click();
  // Only the wait card while the query runs, no backdrop under it.
  EXPECT_TRUE(o->SemFundo);
  EXPECT_FALSE(o->Cartao()->isVisible());
  ASSERT_TRUE(Aguardar([&] { return fechou; }, 20000));
  EXPECT_TRUE(o->AtualizarLista());
  EXPECT_TRUE(Disse("erro: Não foi possível consultar a NFC-e.\r\n"));
  {
    std::lock_guard<std::mutex> l(mu);
    for (const auto& t : avisos)
      for (const char* ingles : {"conversion", "error", "string"}) EXPECT_EQ(t.find(ingles), std::string::npos) << t;
  }
  EXPECT_FALSE(janela->Aguardando()->isVisible());
  kv::core::TMyThread::Aguardar(10000);
  EXPECT_EQ(Str("select count(*) from erro where err_conteudo containing 'btnConsultarNfceTap'"), "1");
  delete o;
}

TEST_F(TelasEmissao, OptionsPanelButtonsIgnoreADoubleTap) {
  int abertos = 0;
  const auto antes = kv::shell::ShellServices().AbrirUrl;
  kv::shell::ShellServices().AbrirUrl = [&](const QString&) { ++abertos; };
  auto* o = new TFrmVendaOpcoes(janela.get());
  o->AbrirOpcoes(QString::fromStdString(venda), "1", "https://www.sefaz.exemplo/nfce?p=1", "36", "EMITIDA", true, false,
                 false, false, false);
  o->BotaoVisualizarSefaz()->click();
  o->BotaoVisualizarSefaz()->click();
  EXPECT_EQ(abertos, 1);
  Esperar(150);
  delete o;
  kv::shell::ShellServices().AbrirUrl = antes;
}

}  // namespace
}  // namespace kv::nfce::teste
