// The first five minutes, end to end and offscreen: the sandbox serves the sample shop and the update
// repository; the program, put together exactly as the executable does it, starts on an empty data
// folder, fetches its runtime files, creates its database, and the operator signs in, starts the first
// synchronisation and lands on the counter with the catalogue in the local database.
#include <QAbstractAnimation>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <thread>

#include "balanca_falsa.h"
#include "scales/modulo_balanca.h"
#include "app/composicao.h"
#include "app/ganchos_programa.h"
#include "sync/classe_sincronizacao_automatica.h"
#include <QLineEdit>

#include "backoffice/screens/frm_configuracao.h"
#include "backoffice/screens/frm_lista_base.h"
#include "backoffice/screens/frm_pedidos_abertos.h"
#include "backoffice/screens/frm_usuario_controle.h"
#include "cash/screens/frm_caixa_funcoes.h"
#include "cash/screens/registro_caixa.h"
#include "core/classe_banner.h"
#include "backoffice/screens/lista_usuarios_logados.h"
#include "core/classe_empresa.h"
#include "core/classe_parametros.h"
#include "sync/classe_sincronizacao.h"
#include "core/classe_usuario.h"
#include "core/db/query.h"
#include "core/dm.h"
#include "printing/impressao_pdf.h"
#include "core/resource_device.h"
#include "core/resource_thread.h"
#include "printing/krv_pos_device.h"
#include "printing/krv_pos_printer.h"
#include "payment/screens/frm_opcoes.h"
#include "payment/screens/frm_tef_cobranca.h"
#include "sale/classe_caixa.h"
#include "sale/screens/frm_grade_produtos.h"
#include "sale/screens/frm_venda_divisao.h"
#include "shell/screens/aguardando.h"
#include "shell/screens/mensagem_aviso.h"
#include "shell/screens/mensagem_pergunta.h"
#include "shell/ganchos_inicio.h"
#include "shell/screens/frm_background.h"
#include "shell/screens/frm_empresa_selecionar.h"
#include "shell/screens/frm_login.h"
#include "shell/screens/frm_splash.h"
#include "shell/screens/login_widgets.h"
#include "sale/classe_venda.h"
#include "sale/contexto_programa.h"
#include "sale/screens/frm_venda_finalizada.h"
#include "sale/screens/frm_venda_pagamento.h"
#include "sale/screens/frm_venda_parcelas_gerar.h"
#include "sale/screens/frm_venda_pdv.h"
#include "shell/screens/programa.h"
#include "shell/screens/util_telas.h"
#include "shell/side_menu.h"
#include "shell/shell_services.h"
#include "support/test_env.h"
#include "support/zip_util.h"
#include "app/programa_e2e.h"
#include "sync/sandbox_fixture.h"
#include "sync/screens/frame_sincronizar_geral.h"
#include "sync/sincronizacao_automatica_thread.h"
#include "sync/sincronizacao_global.h"
#include "sync/sincronizacao_ui.h"

using kv::core::DM;
using namespace kv::shell;

TEST_F(PrimeiroUso, EmptyDataFolderToTheCounterWithTheCatalogueDownloaded) {
  // Runtime files fetched and unpacked, then the welcome.
  ASSERT_TRUE(WaitFor([&] { return Rota() == "ROUTE/HOME"; }, 30000)) << Rota();
  EXPECT_TRUE(QFileInfo::exists(home + "Schemas/NFe/leiaute.txt"));
  EXPECT_TRUE(QFileInfo::exists(home + "database/BASE.FDB"));

  // Sign-in, then the first synchronisation screen and the full receive with its progress.
  auto* sinc = Entrar();
  ASSERT_NE(sinc, nullptr) << Rota();
  // The sign-in's password eye came from the image store and is kept in the icon cache.
  EXPECT_TRUE(WaitFor([&] { return QFileInfo::exists(home + "imagens/SVG/ico-see-password-black.svg"); }, 10000));
  EXPECT_TRUE(sinc->PrimeiraSincronizacao());
  EXPECT_FALSE(janela->BarraAtiva());
  // The catalogue's first page is held back a moment, so the picture shows the receive under way.
  sandbox->AddFault({{"path", "/api/v1/Produto/Produto"}, {"kind", "delay"}, {"delay_ms", 1500}});
  // The screen's own button has the keyboard: Enter starts the receive.
  ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == sinc->btnReceber; }, 2000))
      << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : std::string("nenhum"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  ASSERT_TRUE(WaitFor([&] { return Mensagem() == QStringLiteral("Sincronizando produtos..."); }, 20000))
      << Mensagem().toStdString() << " / " << Rota();
  {
    QApplication::processEvents();
    const QString pasta = QString::fromStdString(kv::test::BinaryPath("artifacts/screenshots"));
    QDir().mkpath(pasta);
    const QImage img = janela->grab().toImage();
    EXPECT_EQ(img.size(), QSize(1366, 768));
    EXPECT_TRUE(img.save(pasta + QStringLiteral("/inicio-primeira-sinc-1366x768.png")));
  }

  // The company load opens the counter with the catalogue in the local database.
  ASSERT_TRUE(WaitFor([&] { return Rota() == "ROUTE/VENDAPDV"; }, 120000)) << Rota();
  EXPECT_TRUE(janela->BarraAtiva());
  EXPECT_EQ(kv::core::Usuario().DadosUsuario().Idpk, "101");
  EXPECT_EQ(Contar("select count(*) as n from produto"), 300);
  EXPECT_GE(Contar("select count(*) as n from cliente"), 50);
  EXPECT_GT(Contar("select count(*) as n from config where data_ultima_sincronizacao is not null"), 0);
  // The favourite tiles fetch their photos from the server into the small-copy cache.
  const auto foto1081 = [&] {
    const QStringList f = QDir(home + "produto_fotos").entryList({QStringLiteral("resized_*_produto_1081.png")}, QDir::Files);
    return f.isEmpty() ? QString() : home + "produto_fotos/" + f.first();
  };
  EXPECT_TRUE(WaitFor([&] { return !foto1081().isEmpty(); }, 15000))
      << QDir(home + "produto_fotos").entryList(QDir::Files).join(QLatin1Char(' ')).toStdString();
  EXPECT_EQ(QImage(foto1081()).size(), QSize(100, 100));
  // So does the company's first banner, kept for the banner tab.
  EXPECT_TRUE(WaitFor([&] {
    const QStringList f = QDir(home + "imagens/banner").entryList({QStringLiteral("*_banner_1.png")}, QDir::Files);
    return !f.isEmpty() && !QImage(home + "imagens/banner/" + f.first()).isNull();
  }, 15000));

  // The manual synchronisation sends the device's own settings row and moves the mark.
  auto marca = [] {
    kv::db::Query q(DM().conexaoLeitura);
    q.Open("select data_ultima_sincronizacao as d from config where empresa_idpk = 1");
    return q.FieldByName("d").AsDateTime();
  };
  ASSERT_TRUE(WaitFor([&] { return Ocioso(); }, 20000));
  const QDateTime primeira = marca();
  QTest::qWait(1100);
  const bool enviou = Sincronizar([&] {
    return Ocioso() && marca() > primeira && janela->TextoPendencias() == QStringLiteral("Tudo em ordem por aqui!");
  });
  EXPECT_TRUE(enviou) << primeira.toString().toStdString() << " / " << janela->TextoPendencias().toStdString();
  // The top bar's "Última sinc" follows the new mark.
  auto* ultima = janela->findChild<QLabel*>(QStringLiteral("txtUltimaSinc"));
  ASSERT_NE(ultima, nullptr);
  const QString esperado = QStringLiteral("Última sinc: ") + marca().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
  EXPECT_TRUE(WaitFor([&] { return ultima->text() == esperado; }, 5000))
      << ultima->text().toStdString() << " / " << esperado.toStdString();

  // A first scan opens a sale: the company box refuses a switch under it, and the
  // synchronisation knows which sale to leave alone.
  auto* pdv = dynamic_cast<kv::sale::TFrmVendaPdv*>(Tela("ROUTE/VENDAPDV"));
  ASSERT_NE(pdv, nullptr);
  EXPECT_FALSE(ShellServices().VendaAberta());
  QTest::keyClicks(pdv->CampoBusca(), "7891000000083");
  QTest::keyClick(pdv->CampoBusca(), Qt::Key_Return);
  ASSERT_TRUE(WaitFor([&] { return pdv->Cards().size() == 1; }, 10000));
  EXPECT_TRUE(ShellServices().VendaAberta());
  const std::string venda = kv::sync::SincronizacaoUI().VendaAbertaIdpk();
  EXPECT_EQ(venda, kv::sale::VendaDoPrograma().VendaIdpk.toStdString());
  EXPECT_EQ(venda.rfind('-', 0), 0u) << venda;
  janela->TrocarEmpresa();
  EXPECT_EQ(janela->EmpresaSelecionar(), nullptr);
}

// F5 against a server that takes the connection and never answers: the device is online, and the
// operator is told the server did not answer, not that there is no internet.
TEST_F(PrimeiroUso, TheSyncButtonSaysASilentServerDidNotAnswer) {
  ASSERT_NE(NoBalcao(), nullptr) << Rota();
  ASSERT_TRUE(WaitFor([&] { return Ocioso(); }, 20000));
  kv::sync::SetTempoLimiteSincronizacao(1500);
  sandbox->AddFault({{"path", "/api/v1/Interno/Test"}, {"method", "GET"}, {"kind", "hang"}, {"delay_ms", 60000},
                     {"times", 1}});
  janela->MensagemAviso()->hide();
  janela->btnSincronizarClick();
  EXPECT_TRUE(WaitFor([&] {
    return janela->MensagemAviso()->isVisible() &&
           janela->MensagemAviso()->Mensagem().contains(QStringLiteral("O servidor não respondeu a tempo."));
  }, 20000)) << janela->MensagemAviso()->Mensagem().toStdString();
  EXPECT_FALSE(janela->MensagemAviso()->Mensagem().contains(QStringLiteral("Dispositivo sem conexão")));
  kv::sync::SetTempoLimiteSincronizacao(60000);
}

TEST_F(PrimeiroUso, ClosingDuringAManualSynchronisationWaitsForTheRunToEnd) {
  ASSERT_NE(NoBalcao(), nullptr) << Rota();
  ASSERT_EQ(Contar("select count(*) as n from sistema_integrado_parametro where sincronizacao = 1"), 1);

  // The server takes the device's settings and never answers; the operator closes the program meanwhile.
  sandbox->AddFault({{"path", "/api/v1/SistemaIntegrado/Parametro"}, {"method", "POST"}, {"kind", "hang"},
                     {"delay_ms", 600000}});
  int seqEnvio = 0;
  auto enviando = [&] {
    for (const auto& e : sandbox->LogOf("/api/v1/SistemaIntegrado/Parametro"))
      if (e.value("method", "") == "POST") seqEnvio = e.value("seq", 0);
    return seqEnvio > 0;
  };
  ASSERT_TRUE(Sincronizar(enviando, false));
  QElapsedTimer fechando;
  fechando.start();
  janela->DestruirComponentesEFechar();
  // The close waits for the run in flight; the send that never answers is ended by its transfer's
  // inactivity watch (a minute), not left hanging, and the run then ends.
  EXPECT_LT(fechando.elapsed(), 90000);
  EXPECT_TRUE(kv::core::TMyThread::Aguardar(5000));
}

// A list entered while the close's steps run (the automatic cycle's stop serves the window's events, user
// input included) starts its pending-upload check after the close's first wait for the workers: the
// synchronisation service that check runs on is freed only once it has ended.
TEST_F(PrimeiroUso, APendingCheckAListStartsDuringTheCloseEndsBeforeTheServiceIsFreed) {
  ASSERT_NE(NoBalcao(), nullptr) << Rota();
  janela->Route()->Open("ROUTE/CLIENTE");
  ASSERT_TRUE(WaitFor([&] { return Rota() == "ROUTE/CLIENTE"; }, 10000)) << Rota();
  auto* lista = dynamic_cast<kv::backoffice::TFrmListaBase*>(Tela("ROUTE/CLIENTE"));
  ASSERT_NE(lista, nullptr);
  ASSERT_TRUE(WaitFor([&] { return Ocioso(); }, 20000));
  // The check is held at its first question (the open sale) while the steps after it run.
  auto terminou = std::make_shared<std::atomic<bool>>(false);
  auto& ui = kv::sync::SincronizacaoUI();
  ui.VendaAbertaIdpk = [] {
    QThread::msleep(800);
    return std::string();
  };
  ui.StatusPendencias = [terminou](bool, bool) { *terminou = true; };
  janela->Shutdown().Set("ThreadSincronizacaoAutomatica", [lista] {
    lista->VerificarPendencias();
    kv::sync::PararSincronizacaoAutomatica();
  });
  bool terminouAntes = false;
  janela->Shutdown().Set("FuncoesCaixa", [&] { terminouAntes = terminou->load(); });
  janela->DestruirComponentesEFechar();
  EXPECT_TRUE(terminouAntes);
  EXPECT_TRUE(kv::core::TMyThread::Aguardar(5000));
}

// Every hook a part of the program offers is installed by the composition the executable uses; a hook
// added to a table of hooks without being listed (and so checked) fails here.
TEST_F(PrimeiroUso, EveryHookThePartsOfferIsInstalledByTheComposition) {
  std::map<std::string, size_t> porTabela;
  for (const auto& g : kv::app::GanchosPrograma()) {
    ++porTabela[g.tabela];
    if (g.pendente.empty())
      EXPECT_TRUE(g.instalado()) << g.tabela << "." << g.nome << ": offered, but the composition does not install it";
    else
      EXPECT_FALSE(g.instalado()) << g.tabela << "." << g.nome << ": installed now, drop its note (" << g.pendente << ")";
  }
  for (const auto& t : kv::app::TabelasGanchos()) {
    EXPECT_GT(porTabela[t.nome], 0u) << t.nome;
    if (t.ganchosNoTipo > 0)
      EXPECT_EQ(porTabela[t.nome], t.ganchosNoTipo) << t.nome << " holds hooks that app/ganchos_programa.cpp does not list";
  }
}

// The headers' types of nothing but hooks (plain structs without a base, whose data members are all
// std::function), found by reading the sources: comments dropped, each type's body split into its
// declarations at its own brace depth; methods (a parenthesis outside a template's angle brackets),
// nested types, static members and aliases are not data.
// A header without its comments (string and character literals kept as they are).
static std::string SemComentarios(const std::string& t) {
  std::string r;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '"' || t[i] == '\'') {
      const char aspas = t[i];
      r += t[i++];
      for (; i < t.size() && t[i] != aspas; ++i) {
        if (t[i] == '\\' && i + 1 < t.size()) r += t[i++];
        r += t[i];
      }
      if (i < t.size()) r += t[i];
    } else if (t.compare(i, 2, "//") == 0) {
      i = std::min(t.find('\n', i), t.size()) - 1;
    } else if (t.compare(i, 2, "/*") == 0) {
      i = std::min(t.find("*/", i + 2), t.size() - 2) + 1;
      r += ' ';
    } else {
      r += t[i];
    }
  }
  return r;
}

static std::map<std::string, std::string> TiposSoDeGanchos() {
  std::map<std::string, std::string> tipos;
  const std::regex cabeca(R"(\b(?:struct|class)\s+(T\w+)\s*(?:final\s*)?\{)");
  const std::regex naoDado(R"(^(?:(?:public|private|protected)\s*:\s*)*(?:using|static|friend|typedef|enum|struct|class|template)\b)");
  const std::regex acesso(R"(^(?:(?:public|private|protected)\s*:\s*)+)");
  for (const auto& e : std::filesystem::recursive_directory_iterator(kv::test::SourcePath("src"))) {
    if (e.path().extension() != ".h") continue;
    const std::string texto = SemComentarios(kv::test::ReadAll(e.path().string()));
    for (std::sregex_iterator m(texto.begin(), texto.end(), cabeca), fim; m != fim; ++m) {
      int profundidade = 1, ganchos = 0, outros = 0;
      std::string atual;
      for (size_t i = m->position() + m->length(); i < texto.size() && profundidade > 0; ++i) {
        const char c = texto[i];
        if (c == '{') {
          ++profundidade;
        } else if (c == '}') {
          if (--profundidade == 1) atual.clear();  // a method's body or a nested type ended
        } else if (profundidade == 1 && c == ';') {
          const std::string d = std::regex_replace(atual, acesso, "");
          const auto ini = d.find_first_not_of(" \t\r\n");
          if (ini != std::string::npos) {
            const std::string decl = d.substr(ini);
            if (decl.rfind("std::function<", 0) == 0) ++ganchos;
            else if (!std::regex_search(decl, naoDado) && decl.find('(') == std::string::npos) ++outros;
          }
          atual.clear();
        } else if (profundidade == 1) {
          atual += c;
        }
      }
      if (ganchos > 0 && outros == 0) tipos[(*m)[1]] = e.path().filename().string();
    }
  }
  return tipos;
}

// A new table of hooks fails here until the composition's list names it (and so checks its hooks);
// so does a new process-wide single hook. The ones left out say why.
TEST(HookTables, EveryTypeOfNothingButHooksAndEverySingleHookIsListed) {
  const std::map<std::string, std::string> foraDaLista = {
      {"TPermissions", "a request's answers, given by each caller"},
      {"EtapaEmissaoNfce", "a test's stop point inside an issue, empty in the program"},
      {"EscolherArquivo", "the certificate file dialog by default; tests answer it"},
      {"PontoDeFalhaTef", "a test's stop point inside a TEF charge, empty in the program"},
      {"AntesPassoGravacao", "a test's stop point inside the settings save, empty in the program"},
      {"PontoDeFalhaCobranca", "a test's stop point inside a charge's recording, empty in the program"},
      {"EtapaBackup", "a test's stop point inside a backup, empty in the program"},
      {"TInteracaoCobranca", "a TEF charge's answers, given by each caller"},
      {"TContaPos", "the card machine's account handed to each charge (ContaPosEmpresa in the program)"},
      {"TGanchosLista", "a list screen's hooks, made for each list by GanchosListaPrograma"},
  };
  std::set<std::string> listados;
  for (const auto& t : kv::app::TabelasGanchos())
    if (!t.tipo.empty()) listados.insert(t.tipo);
  for (const auto& g : kv::app::GanchosPrograma()) listados.insert(g.nome);

  const auto tipos = TiposSoDeGanchos();
  for (const char* conhecido : {"TShellServices", "TEmpresaGanchos", "TServicosCaixa"})
    EXPECT_TRUE(tipos.count(conhecido)) << conhecido << ": the reading of the headers misses a table";
  for (const auto& [tipo, arquivo] : tipos)
    EXPECT_TRUE(listados.count(tipo) || foraDaLista.count(tipo))
        << tipo << " (" << arquivo << ") holds only hooks: list it in app/ganchos_programa.cpp";

  // Single hooks reached through an accessor: std::function<...>& Name().
  const std::regex acessor(R"(std::function<[^;{}]*>&\s*(\w+)\s*\(\s*\)\s*;)");
  int vistos = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(kv::test::SourcePath("src"))) {
    if (e.path().extension() != ".h") continue;
    const std::string texto = kv::test::ReadAll(e.path().string());
    for (std::sregex_iterator m(texto.begin(), texto.end(), acessor), fim; m != fim; ++m, ++vistos)
      EXPECT_TRUE(listados.count((*m)[1]) || foraDaLista.count((*m)[1]))
          << (*m)[1] << " (" << e.path().filename().string() << ") is a hook: list it in app/ganchos_programa.cpp";
  }
  EXPECT_GT(vistos, 0);
}

// The demonstration's scale (./run.sh) on the counter: a fake Toledo on a pseudo-terminal named by
// KORVESSA_BALANCA_DEMO; the company load opens it, F10 reads it, and the port closes at exit.
// "Configurações" from the side menu in the composed program: a change saved is stored, taken by the
// running automatic synchronisation, and is what the next start reads.
TEST_F(PrimeiroUso, TheSettingsScreenSavesAChangeThatSurvivesARestart) {
  ASSERT_NE(NoBalcao(), nullptr) << Rota();
  janela->Route()->Open("ROUTE/CONFIGURACAO", nullptr);
  ASSERT_TRUE(WaitFor([&] { return Rota() == "ROUTE/CONFIGURACAO"; }, 5000)) << Rota();
  auto* tela = dynamic_cast<kv::backoffice::TFrmConfiguracao*>(Tela("ROUTE/CONFIGURACAO"));
  ASSERT_NE(tela, nullptr);
  tela->Edits.at("intervalo_tempo_sincronizacao_automatica")->setText(QStringLiteral("9"));
  tela->btnSalvarAlteracoesTap();
  EXPECT_TRUE(WaitFor([&] { return janela->MensagemAviso()->Mensagem() == QStringLiteral("Configurações salvas"); }, 5000))
      << janela->MensagemAviso()->Mensagem().toStdString();
  ASSERT_NE(kv::sync::ThreadSincronizacaoAutomatica(), nullptr);
  EXPECT_EQ(kv::sync::ThreadSincronizacaoAutomatica()->Intervalo(), 9u * 60000u);
  // What the next start reads: the device's stored settings.
  kv::db::Query q(kv::core::DM().conexaoLeitura);
  q.Open("select dados_calculados from sistema_integrado_parametro where sip_dispositivo_idpk is not null");
  ASSERT_FALSE(q.Eof());
  kv::core::TParametros lido;
  lido.LoadParams(q.FieldByName("dados_calculados").AsString());
  EXPECT_EQ(lido.GetValueByProperty("intervalo_tempo_sincronizacao_automatica"), "9");
  WaitFor([&] { return Ocioso(); }, 20000);
}

// The next start of a synchronised counter: the company's load, the change query and the counter with
// its grid are made behind the splash while the splash's pause runs; the bar, the menu and that
// counter show only when the pause is over.
TEST_F(PrimeiroUso, ARestartMakesTheCounterBehindTheSplashAndShowsItWhenThePauseEnds) {
  ASSERT_NE(NoBalcao(), nullptr) << Rota();
  FecharPrograma();

  constexpr int kPausa = 4000;
  kv::shell::TFrmSplash::EsperaInicialMs = kPausa;
  struct Volta {
    ~Volta() { kv::shell::TFrmSplash::EsperaInicialMs = 0; }
  } volta;
  kv::core::DM().DataModuleCreate();
  ASSERT_TRUE(kv::core::DM().ErroConexao().empty()) << kv::core::DM().ErroConexao();
  janela = std::make_unique<kv::shell::TFrmBackGround>();
  kv::app::LigarPrograma(*janela);
  janela->resize(1366, 768);
  QElapsedTimer relogio;
  relogio.start();
  janela->show();

  kv::sale::TFrmVendaPdv* feito = nullptr;
  bool sessaoSobreSplash = false;
  ASSERT_TRUE(WaitFor([&] {
    // The splash still shown, not handing over to the counter already opened.
    if (Rota() == "ROUTE/SPLASH" && !janela->Route()->HandOverPending()) {
      if (!feito) feito = janela->findChild<kv::sale::TFrmVendaPdv*>();
      sessaoSobreSplash = sessaoSobreSplash || janela->MenuVisivelAgora() || janela->BarraAtiva();
    }
    return Rota() == "ROUTE/VENDAPDV";
  }, 60000)) << Rota();
  EXPECT_GE(relogio.elapsed(), kPausa);
  ASSERT_NE(feito, nullptr) << "the counter was made only once the splash had gone";
  EXPECT_EQ(dynamic_cast<kv::sale::TFrmVendaPdv*>(Tela("ROUTE/VENDAPDV")), feito);
  ASSERT_NE(feito->GradeProdutos(), nullptr);
  EXPECT_FALSE(feito->GradeProdutos()->Tiles().empty());
  EXPECT_FALSE(sessaoSobreSplash) << "the bar or the menu showed over the splash";
  EXPECT_TRUE(janela->MenuVisivelAgora());
  EXPECT_TRUE(janela->BarraAtiva());
  EXPECT_TRUE(WaitFor([&] { return Ocioso(); }, 30000));
}

// The executable itself started over the synchronised shop: its database opens on a worker once the
// window is up, and the embedded engine, starting then, puts handlers of its own on the stop signals.
// A stop signal at the counter must still close the program in its own order, the connections open
// for the close's last writes (the window's state saved), with nothing failing against a connection
// shut down under it.
TEST_F(PrimeiroUso, TheProgramStartedOverTheShopStopsInItsOwnOrderOnASignal) {
  ASSERT_NE(NoBalcao(), nullptr) << Rota();
  FecharPrograma();
  sandbox->ClearLog();

  // On a copy of the data folder, with an engine lock folder of its own: this process's engine may
  // still hold the database file it closed.
  const std::string pasta = kv::test::NewTempDir("programa");
  const std::string dados = pasta + "/home";
  std::filesystem::create_directory(dados);
  for (const auto& e : std::filesystem::directory_iterator(home.toStdString()))
    if (e.path().filename() != "firebird")
      std::filesystem::copy(e.path(), std::filesystem::path(dados) / e.path().filename(), std::filesystem::copy_options::recursive);
  const std::string registro = pasta + "/programa.log";
  const std::string execucao = pasta + "/run";
  std::filesystem::create_directory(execucao);
  std::filesystem::permissions(execucao, std::filesystem::perms::owner_all);
  std::vector<std::string> ambiente{"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + execucao, "KORVESSA_HOME=" + dados};
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0 && std::strncmp(*e, "XDG_RUNTIME_DIR=", 16) != 0 &&
        std::strncmp(*e, "KORVESSA_HOME=", 14) != 0 && std::strncmp(*e, "FIREBIRD_", 9) != 0)
      ambiente.emplace_back(*e);
  std::vector<char*> env;
  for (auto& a : ambiente) env.push_back(a.data());
  env.push_back(nullptr);
  std::string programa = KV_PROGRAMA;
  char* args[] = {programa.data(), nullptr};
  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  posix_spawn_file_actions_addopen(&acoes, 1, registro.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&acoes, 1, 2);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, programa.c_str(), &acoes, nullptr, args, env.data()), 0);
  posix_spawn_file_actions_destroy(&acoes);
  struct Fim {
    pid_t pid;
    ~Fim() {
      if (pid > 0 && kill(pid, 0) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
    }
  } fim{pid};

  // The company's load asks the server for changes; the counter shows at the pause's end after it.
  const auto alteracoes = [&] { return sandbox->Log().dump().find("UltimaAlteracao") != std::string::npos; };
  int estado = 0;
  bool acabou = false;  // waitpid reaps it once
  const auto terminou = [&] { return acabou = acabou || waitpid(pid, &estado, WNOHANG) == pid; };
  ASSERT_TRUE(WaitFor([&] { return alteracoes(); }, 60000)) << kv::test::ReadAll(registro);
  QTest::qWait(3000);
  ASSERT_FALSE(terminou()) << kv::test::ReadAll(registro);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  ASSERT_TRUE(WaitFor(terminou, 15000)) << "still running";
  fim.pid = 0;
  EXPECT_TRUE(WIFEXITED(estado)) << estado;
  const std::string saida = kv::test::ReadAll(registro);
  EXPECT_EQ(saida.find("connection shutdown"), std::string::npos) << saida;
  EXPECT_EQ(saida.find("Falha ao gravar o log de erros"), std::string::npos) << saida;
}

TEST_F(PrimeiroUso, TheDemoScaleIsOpenedByTheCompanyLoadAndReadOnTheCounter) {
  kv::scaledev::TBalancaFalsa balanca(2, 1.235);
  setenv("KORVESSA_BALANCA_DEMO", balanca.Caminho().c_str(), 1);
  // The start-up company load runs on a worker; the scale is opened on the main thread all the same.
  auto lerParametro = kv::scales::DmBalanca().LerParametro;
  std::atomic<int> lidosForaDoPrincipal{0};
  kv::scales::DmBalanca().LerParametro = [&](const std::string& chave) {
    if (!kv::core::IsMainThread()) ++lidosForaDoPrincipal;
    return lerParametro(chave);
  };
  auto* pdv = NoBalcao();
  ASSERT_NE(pdv, nullptr) << Rota();
  EXPECT_TRUE(kv::scales::DmBalanca().BalancaAtivada());
  EXPECT_EQ(lidosForaDoPrincipal.load(), 0);
  kv::scales::DmBalanca().LerParametro = lerParametro;
  EXPECT_TRUE(pdv->BoxBalanca()->isVisibleTo(pdv));
  EXPECT_EQ(pdv->BoxBalanca()->toolTip(), QStringLiteral("Balança Ativa (F10)"));
  QTest::keyClick(pdv->CampoBusca(), Qt::Key_F10);
  EXPECT_TRUE(WaitFor([&] { return pdv->TextoDescricao() == QStringLiteral("BALANÇA PESO: 1,235 KG"); }, 5000))
      << pdv->TextoDescricao().toStdString();
  // A manual synchronisation that brings the device's settings again (as the one after a register is
  // opened or closed) keeps the demo scale's box on the counter.
  ASSERT_TRUE(WaitFor([&] { return Ocioso(); }, 20000));
  kv::sync::SincronizacaoService().AtualizarParametros = true;
  kv::shell::ShellServices().SincronizarConcluir();
  pdv->AtualizarTela();  // as the window refreshes the screen shown after such a synchronisation
  QApplication::processEvents();
  EXPECT_EQ(kv::core::Parametros().GetValueByProperty("modelo_balanca_ckt"), "2");
  EXPECT_TRUE(pdv->BoxBalanca()->isVisibleTo(pdv));
  unsetenv("KORVESSA_BALANCA_DEMO");
  // The scale goes with the window, after the shutdown's releases.
  janela->DestruirComponentesEFechar();
  EXPECT_TRUE(kv::scales::DmBalanca().BalancaAtivada());
  janela.reset();
  EXPECT_FALSE(kv::scales::DmBalanca().BalancaAtivada());
}

// A company renamed on the server shows its new name in the top bar after a manual synchronisation,
// not only after a restart.
TEST_F(PrimeiroUso, TheTopBarFollowsACompanyRenamedByASynchronisation) {
  ASSERT_NE(NoBalcao(), nullptr) << Rota();
  auto* nome = janela->findChild<QLabel*>(QStringLiteral("lblEmpresaNome"));
  ASSERT_NE(nome, nullptr);
  const QString antes = nome->toolTip();
  ASSERT_FALSE(antes.isEmpty());
  using Json = kv::test::SandboxProcess::Json;
  Json empresa;
  for (const Json& r : sandbox->Rows("empresa"))
    if (r.value("emp_idpk", Json()) == 1) empresa = r;
  ASSERT_TRUE(empresa.is_object());
  empresa["emp_nome_razaosocial"] = "Mercado Renomeado Ltda";
  sandbox->PutRows("empresa", Json::array({empresa}));
  ASSERT_TRUE(WaitFor([&] { return Ocioso(); }, 20000));
  ASSERT_TRUE(Sincronizar([&] { return kv::core::Empresa().DadosEmpresa().RazaoSocial == "Mercado Renomeado Ltda"; }));
  EXPECT_TRUE(WaitFor([&] { return nome->toolTip() == QStringLiteral("MERCADO RENOMEADO LTDA"); }, 10000))
      << antes.toStdString() << " / " << nome->toolTip().toStdString();
}

// The same through an automatic run, which the top bar follows when the run ends.
TEST_F(PrimeiroUso, TheTopBarFollowsACompanyRenamedByAnAutomaticRun) {
  ASSERT_NE(NoBalcao(), nullptr) << Rota();
  auto* nome = janela->findChild<QLabel*>(QStringLiteral("lblEmpresaNome"));
  ASSERT_NE(nome, nullptr);
  using Json = kv::test::SandboxProcess::Json;
  Json empresa;
  for (const Json& r : sandbox->Rows("empresa"))
    if (r.value("emp_idpk", Json()) == 1) empresa = r;
  ASSERT_TRUE(empresa.is_object());
  empresa["emp_nome_razaosocial"] = "Mercado Automatico Ltda";
  sandbox->PutRows("empresa", Json::array({empresa}));
  ASSERT_TRUE(WaitFor([&] { return Ocioso(); }, 20000));
  // One cycle of the automatic service, on a worker as the automatic thread runs it.
  std::atomic<bool> fim{false};
  std::thread ciclo([&] {
    kv::sync::TSincronizacaoServiceAutomatica servico;
    servico.BuscarAlteracoesAutomatico(kv::core::Empresa().DadosEmpresa().Idpk);
    fim = true;
  });
  const bool terminou = WaitFor([&] { return fim.load(); }, 60000);
  ciclo.join();
  ASSERT_TRUE(terminou);
  EXPECT_TRUE(WaitFor([&] { return nome->toolTip() == QStringLiteral("MERCADO AUTOMATICO LTDA"); }, 10000))
      << nome->toolTip().toStdString();
}

// The server refuses every sale sent to it with a message: the sale stays waiting, with the error.
static void RecusarVendas(kv::test::SandboxProcess& sandbox) {
  using Json = kv::test::SandboxProcess::Json;
  const Json recusa = {{"registros", Json::array({{{"venda", {{"status", "erro"}, {"mensagem", "Venda recusada pelo servidor"}}}}})}};
  sandbox.AddFault({{"path", "/api/v1/PDV/Venda"}, {"kind", "status"}, {"status", 200}, {"body", recusa.dump()}, {"times", 1000}});
}

// A sale the server refused brings the errors button into the top bar, and every end of a
// synchronisation, manual or automatic, loads the company's name into the bar again. On a 1024x768
// screen the window stays the screen's width through all of it, with the side menu open and folded:
// the bar gives up room (the company's name is cut, whole in its hint) and every widget stays inside
// the window, the errors button's words whole.
TEST_F(PrimeiroUso, TheErrorsButtonAndTheCompanyRefreshKeepTheWindowAtTheScreensWidth) {
  janela->resize(1024, 768);
  RecusarVendas(*sandbox);
  std::string venda;
  VenderNoBalcao(venda);
  if (HasFatalFailure()) return;
  auto* erros = janela->findChild<QPushButton*>(QStringLiteral("btnErrosSinc"));
  auto* nome = janela->findChild<QLabel*>(QStringLiteral("lblEmpresaNome"));
  ASSERT_TRUE(erros && nome);
  ASSERT_TRUE(Sincronizar([&] { return erros->isVisible(); })) << Aviso();
  // One cycle of the automatic service, whose end loads the company again too.
  std::atomic<bool> fim{false};
  std::thread ciclo([&] {
    kv::sync::TSincronizacaoServiceAutomatica servico;
    servico.BuscarAlteracoesAutomatico(kv::core::Empresa().DadosEmpresa().Idpk);
    fim = true;
  });
  const bool terminou = WaitFor([&] { return fim.load(); }, 60000);
  ciclo.join();
  ASSERT_TRUE(terminou);
  ASSERT_TRUE(WaitFor([&] { return Ocioso(); }, 20000));
  QTest::qWait(100);

  const QString inteiro = QStringLiteral("MERCADO EXEMPLO COMERCIO DE ALIMENTOS LTDA");
  auto* palavras = erros->findChild<QLabel*>(QStringLiteral("lblErros"));
  ASSERT_NE(palavras, nullptr);
  for (const char* menu : {"aberto", "recolhido", "aberto de novo"}) {
    if (std::string(menu) != "aberto") janela->AlternarMenu();
    QTest::qWait(400);  // the menu's fold runs its course
    SCOPED_TRACE(menu);
    EXPECT_TRUE(erros->isVisible());
    EXPECT_EQ(janela->width(), 1024);
    EXPECT_EQ(janela->height(), 768);
    const QStringList fora = kv::shell::WidgetsForaDaJanela(janela.get());
    EXPECT_TRUE(fora.isEmpty()) << fora.join(QStringLiteral("\n")).toStdString();
    EXPECT_EQ(nome->toolTip(), inteiro);
    EXPECT_TRUE(nome->text() == inteiro || (nome->text().endsWith(QChar(0x2026)) && inteiro.startsWith(nome->text().chopped(1))))
        << nome->text().toStdString();
    EXPECT_LE(nome->fontMetrics().horizontalAdvance(nome->text()), nome->contentsRect().width() + 1);
    const QFontMetrics fe = palavras->fontMetrics();
    EXPECT_LE(fe.horizontalAdvance(QStringLiteral("Erros no envio de registros")), palavras->contentsRect().width());
    EXPECT_TRUE(erros->rect().contains(palavras->geometry()));
  }
}

// At start, with a sale the server refused still waiting, the errors button shows with the top bar:
// the start's company load checks what waits before the bar is on.
TEST_F(PrimeiroUso, AtStartTheErrorsButtonShowsWithTheTopBar) {
  RecusarVendas(*sandbox);
  std::string venda;
  VenderNoBalcao(venda);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(Sincronizar([&] { return janela->findChild<QPushButton*>(QStringLiteral("btnErrosSinc"))->isVisible(); }));
  FecharPrograma();

  // The next start, with the splash's pause the program has.
  kv::shell::TFrmSplash::EsperaInicialMs = 1000;
  struct Volta {
    ~Volta() { kv::shell::TFrmSplash::EsperaInicialMs = 0; }
  } volta;
  kv::core::DM().DataModuleCreate();
  ASSERT_TRUE(kv::core::DM().ErroConexao().empty()) << kv::core::DM().ErroConexao();
  janela = std::make_unique<kv::shell::TFrmBackGround>();
  kv::app::LigarPrograma(*janela);
  janela->resize(1024, 768);
  janela->show();
  auto* erros = janela->findChild<QPushButton*>(QStringLiteral("btnErrosSinc"));
  ASSERT_NE(erros, nullptr);
  bool barra = false, botao = false;
  ASSERT_TRUE(WaitFor([&] {
    if (!barra && janela->BarraAtiva()) {
      barra = true;
      botao = erros->isVisibleTo(janela.get());
    }
    return barra;
  }, 60000)) << Rota();
  EXPECT_TRUE(botao) << "the top bar showed without the errors button";
  EXPECT_EQ(janela->TextoPendencias(), QStringLiteral("Pendências de sincronização..."));
  ASSERT_TRUE(WaitFor([&] { return Rota() == "ROUTE/VENDAPDV" && Ocioso(); }, 60000)) << Rota();
  EXPECT_TRUE(erros->isVisible());
}

// The shutdown frees the process-wide objects through their owners, in its order, before the data
// module; the sale open at the counter stays named for the next run.
TEST_F(PrimeiroUso, TheShutdownFreesTheProcessWideObjectsThroughTheirOwners) {
  auto* pdv = NoBalcao();
  ASSERT_NE(pdv, nullptr) << Rota();
  ASSERT_FALSE(kv::core::Empresa().DadosEmpresa().Idpk.empty());
  ASSERT_FALSE(kv::core::Usuario().DadosUsuario().Idpk.empty());
  for (const char* slot : {"FuncoesCaixa", "ImpressaoPDF", "Venda", "Banner", "Caixa", "Empresa", "Usuario",
                           "DmImpressao", "DmFiscal", "DmTef", "DM"})
    EXPECT_TRUE(janela->Shutdown().Has(slot)) << slot;
  EXPECT_FALSE(janela->Shutdown().Set("DmBalanca", [] {}));
  // The cash functions panel, opened once, is freed with the rest.
  kv::sale::CaixaDoPrograma().AbrirFuncoesCaixa(QString(), kv::sale::TFuncaoCaixa::fcAbertura, nullptr, QString());
  QPointer<QWidget> painel = kv::cash::FuncoesCaixaDoPrograma();
  ASSERT_FALSE(painel.isNull());
  EXPECT_EQ(janela->FuncoesCaixa(), painel.data());  // the window keeps the panel it frees
  QFile arquivo(QString::fromStdString(kv::core::PegarDiretorioAplicacao()) + QStringLiteral("venda_aberta"));
  const QByteArray antes = arquivo.open(QIODevice::ReadOnly) ? arquivo.readAll() : QByteArray();
  arquivo.close();
  janela->DestruirComponentesEFechar();
  EXPECT_TRUE(painel.isNull());
  EXPECT_TRUE(kv::core::Empresa().DadosEmpresa().Idpk.empty());
  EXPECT_TRUE(kv::core::Usuario().DadosUsuario().Idpk.empty());
  EXPECT_TRUE(kv::core::Banner().PegarTodasUrl().empty());
  EXPECT_TRUE(kv::sale::VendaDoPrograma().VendaIdpk.isEmpty());
  const QByteArray depois = arquivo.open(QIODevice::ReadOnly) ? arquivo.readAll() : QByteArray();
  EXPECT_EQ(depois, antes);
}

// The hooks at work in the composed program: rights hide menu entries, the web back office opens through
// the system handler, Ctrl+G reaches the receipt printer, a sale in progress holds the disconnection and
// changes the close question, a company switch loads its cash register and its own catalogue, and the
// disconnection ends on the device-user control, from which the operator signs in again.
TEST_F(PrimeiroUso, TheComposedProgramUsesItsHooks) {
  auto* pdv = NoBalcao();
  ASSERT_NE(pdv, nullptr) << Rota();

  // The operator's rights: the counter, no management reports.
  EXPECT_TRUE(janela->Menu().IsVisible("lyBtnVenda"));
  EXPECT_FALSE(janela->Menu().IsVisible("lyBtnGerencial"));

  // The web back office and the profile page, through the system's handler (here: a recorder).
  QStringList abertos;
  ShellServices().AbrirUrl = [&](const QString& u) { abertos << u; };
  janela->Menu().Tap("lyBtnAcessarKorvessaWeb");
  for (auto* b : janela->findChildren<QPushButton*>())
    if (b->text() == QStringLiteral("Editar perfil")) b->click();
  ASSERT_EQ(abertos.size(), 2);
  auto pedido = [](const QString& link) {
    const int i = link.indexOf(QStringLiteral("?encode="));
    return i < 0 ? kv::core::Json() : kv::core::Json::parse(QByteArray::fromBase64(link.mid(i + 8).toLatin1()).toStdString());
  };
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(abertos[i].toStdString());
    EXPECT_TRUE(abertos[i].contains(QStringLiteral("/auth/login?encode=")));
    const auto j = pedido(abertos[i]);
    EXPECT_EQ(j.value("email", ""), "operador@mercadoexemplo.com.br");
    EXPECT_EQ(j.value("redirect", ""), i == 0 ? "/a/painel-gerencial" : "/a/configuracao/usuario");
  }

  // A company switch runs the session hook on the main thread: the start's questions to the authority
  // and the charge peers go to a worker, so a silent peer never freezes the window.
  ASSERT_TRUE(WaitFor([&] { return Ocioso(); }, 20000));
  ASSERT_TRUE(kv::core::IsMainThread());
  GanchosInicio().SessaoAlterada();
  EXPECT_EQ(kv::core::TMyThread::EmAndamento(), 1);
  EXPECT_TRUE(kv::core::TMyThread::Aguardar(30000));

  // Ctrl+G: without a receipt printer set up it says so; with one (here a capturing port) the drawer
  // command reaches it.
  auto impressora = DM().KrvPosPrinter;
  ASSERT_TRUE(impressora);
  impressora->Desativar();
  impressora->SetPorta("");
  janela->ActAbrirGaveta()->trigger();
  EXPECT_TRUE(WaitFor([&] { return janela->MensagemAviso()->Mensagem() == QStringLiteral("Nenhuma impressora foi encontrada."); }, 5000))
      << janela->MensagemAviso()->Mensagem().toStdString();
  impressora->SetPorta("SINK:gaveta");
  auto recebido = [&] {
    auto& sink = impressora->Device().Sink();
    std::lock_guard<std::mutex> g(sink.Mutex);
    return std::string(sink.Recebido.begin(), sink.Recebido.end());
  };
  // The drawer waits for a print job holding the print service's send lock, and opens after it.
  {
    std::lock_guard<std::recursive_mutex> trabalho(kv::printing::ImpressaoPDF().MutexEnvio());
    janela->ActAbrirGaveta()->trigger();
    QTest::qWait(400);
    EXPECT_EQ(recebido().find("\x1B\x70"), std::string::npos) << "the drawer did not wait for the print job";
  }
  EXPECT_TRUE(WaitFor([&] { return recebido().find("\x1B\x70") != std::string::npos; }, 5000)) << recebido().size();

  // A sale in progress: no disconnection, and the close question says it stays stored.
  QTest::keyClicks(pdv->CampoBusca(), "7891000000083");
  QTest::keyClick(pdv->CampoBusca(), Qt::Key_Return);
  ASSERT_TRUE(WaitFor([&] { return pdv->Cards().size() == 1; }, 10000));
  janela->DesconectarUsuario();
  EXPECT_EQ(janela->MensagemAviso()->Mensagem(), QStringLiteral("Existe uma venda em andamento!"));
  EXPECT_EQ(Rota(), "ROUTE/VENDAPDV");
  janela->FecharAplicacao();
  auto* pergunta = janela->MensagemPergunta();
  ASSERT_TRUE(pergunta->isVisible());
  EXPECT_EQ(pergunta->Mensagem(), QStringLiteral("Existe uma venda em andamento!\r\n\r\nA venda ficará salva como pedido."));
  EXPECT_TRUE(pergunta->CaptionSim().startsWith(QStringLiteral("Ok"))) << pergunta->CaptionSim().toStdString();
  EXPECT_TRUE(pergunta->CaptionNao().startsWith(QStringLiteral("Voltar"))) << pergunta->CaptionNao().toStdString();
  pergunta->ActNao();
  EXPECT_FALSE(janela->Fechando());
  pdv->LimparDadosVenda();
  ASSERT_FALSE(ShellServices().VendaAberta());

  // The other store: its open cash register comes with it, and the counter lists its own catalogue.
  ASSERT_FALSE(pdv->GradeProdutos()->Tiles().empty());
  const auto pdfPrimeiraCarga = kv::printing::ImpressaoPDF().ControlePdf();
  ASSERT_NE(pdfPrimeiraCarga, nullptr);
  {
    kv::db::Query q(DM().conexaoEscrita);
    q.ExecSQL("insert into caixa (cai_idpk, cai_empresa_idpk, cai_operador_idpk, cai_status, cai_numero, cai_data, "
              "cai_data_abertura) values ('CX2', 2, 101, 1, 7, current_date, current_timestamp)");
  }
  ASSERT_TRUE(WaitFor([&] { return Ocioso(); }, 20000));
  janela->TrocarEmpresa();
  auto* escolha = dynamic_cast<TFrmEmpresaSelecionar*>(janela->EmpresaSelecionar());
  ASSERT_NE(escolha, nullptr);
  EXPECT_EQ(escolha->QuantidadeCartoes(), 2);
  escolha->SelecionarEmpresa(QStringLiteral("2"));
  ASSERT_TRUE(WaitFor([&] { return kv::core::Empresa().DadosEmpresa().Idpk == "2" && Ocioso(); }, 30000));
  EXPECT_EQ(kv::sale::CaixaDoPrograma().Status, kv::sale::TStatusCaixa::scAberto);
  EXPECT_EQ(kv::sale::CaixaDoPrograma().Numero, 7);
  EXPECT_TRUE(WaitFor([&] { return pdv->GradeProdutos()->Tiles().empty(); }, 10000));

  // "Desconectar usuário": the open company is read again first (here the stored login's open
  // company was moved back to the first store, as a receive may do), then the device-user
  // control, where the operator picks the stored login.
  {
    kv::db::Query q(DM().conexaoEscrita);
    q.ExecSQL("update usuario_logado set empresa_aberta_idpk = 1 where aberto = 1");
  }
  janela->DesconectarUsuario();
  ASSERT_TRUE(WaitFor([&] { return Rota() == "ROUTE/CONTROLEUSUARIO"; }, 30000)) << Rota();
  EXPECT_EQ(kv::core::Empresa().DadosEmpresa().Idpk, "1");
  auto* controle = dynamic_cast<kv::backoffice::TFrmUsuarioControle*>(Tela("ROUTE/CONTROLEUSUARIO"));
  ASSERT_NE(controle, nullptr);
  EXPECT_EQ(controle->Acao(), QStringLiteral("trocar_usuario"));
  EXPECT_TRUE(kv::core::Usuario().DadosUsuario().Idpk.empty());
  ASSERT_EQ(controle->Lista()->Quantidade(), 1);
  QTest::mouseClick(controle->Lista()->Cartoes()[0], Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return controle->edtEmail->text() == QStringLiteral("operador@mercadoexemplo.com.br"); }, 5000));
  QTest::keyClicks(controle->edtSenha, "operador123");
  QTest::keyClick(controle->edtSenha, Qt::Key_Return);
  ASSERT_TRUE(WaitFor([&] { return Rota() == "ROUTE/VENDAPDV"; }, 60000)) << Rota();
  EXPECT_EQ(kv::core::Usuario().DadosUsuario().Idpk, "101");
  EXPECT_TRUE(janela->BarraAtiva());
  // The company load after the sign-in made the PDF printer again, as the first load did.
  EXPECT_NE(kv::printing::ImpressaoPDF().ControlePdf(), nullptr);
  EXPECT_NE(kv::printing::ImpressaoPDF().ControlePdf(), pdfPrimeiraCarga);
  EXPECT_TRUE(janela->Menu().IsOffered("lyBtnConsultarCupons"));

  // The side menu follows the user signed in: a seller, new on this device, has no NFC-e list.
  ASSERT_TRUE(WaitFor([&] { return Ocioso(); }, 20000));
  janela->DesconectarUsuario();
  ASSERT_TRUE(WaitFor([&] { return Rota() == "ROUTE/CONTROLEUSUARIO"; }, 30000)) << Rota();
  controle = dynamic_cast<kv::backoffice::TFrmUsuarioControle*>(Tela("ROUTE/CONTROLEUSUARIO"));
  ASSERT_NE(controle, nullptr);
  controle->edtEmail->setText(QStringLiteral("marcos.ramos@mercadoexemplo.com.br"));
  QTest::keyClicks(controle->edtSenha, "vendedor123");
  QTest::keyClick(controle->edtSenha, Qt::Key_Return);
  ASSERT_TRUE(WaitFor([&] { return Rota() == "ROUTE/SINCRONIZAR_RECEBIMENTO"; }, 30000)) << Rota();
  QTest::mouseClick(dynamic_cast<kv::sync::TFrmSincronizacaoGeral*>(Tela("ROUTE/SINCRONIZAR_RECEBIMENTO"))->btnReceber,
                    Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return Rota() == "ROUTE/VENDAPDV"; }, 120000)) << Rota();
  EXPECT_EQ(kv::core::Usuario().DadosUsuario().Idpk, "103");
  EXPECT_TRUE(WaitFor([&] { return !janela->Menu().IsOffered("lyBtnConsultarCupons"); }, 5000));
  EXPECT_TRUE(janela->Menu().IsOffered("lyBtnConsultarPedidos"));
}

TEST_F(PrimeiroUso, SignInRingUpThreeItemsPayCashAndStoreCreditAndFinish) {
  auto* pdv = NoBalcao();
  ASSERT_NE(pdv, nullptr) << Rota();
  // The sample shop controls its cash register: no sale is paid before the day's register is open.
  EXPECT_EQ(kv::core::Parametros().GetValueByProperty("controlar_caixa"), "S");
  EXPECT_EQ(kv::core::Parametros().GetValueByProperty("fechamento_cego_caixa"), "S");
  ASSERT_TRUE(kv::sale::CaixaDoPrograma().AbrirNovoCaixa(QDateTime::currentDateTime()));
  for (const char* codigo : {"7891000000083", "7891000000168", "7891000000243"}) {
    const size_t antes = pdv->Cards().size();
    QTest::keyClicks(pdv->CampoBusca(), codigo);
    QTest::keyClick(pdv->CampoBusca(), Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return pdv->Cards().size() == antes + 1; }, 10000)) << codigo;
  }
  // The sale's customer, as the customer screens put it on the sale.
  auto& venda = kv::sale::VendaDoPrograma();
  {
    kv::db::Query q(DM().conexaoEscrita);
    q.ExecSQL("update venda set ven_cliente_idpk = 5001, ven_cliente_nome = 'Cliente da Loja' where ven_idpk = " +
              venda.VendaIdpk.toStdString());
  }
  venda.ClienteIdpk = "5001";
  venda.ClienteInformado = true;
  venda.ClienteNomeDoc = "Cliente da Loja";

  ASSERT_TRUE(pdv->BotaoPagamento()->isEnabled());
  QTest::mouseClick(pdv->BotaoPagamento(), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return Rota() == "ROUTE/VENDAPAGAMENTO"; }, 5000)) << Rota();
  auto* pagamento = dynamic_cast<kv::sale::TFrmVendaPagamento*>(Tela("ROUTE/VENDAPAGAMENTO"));
  ASSERT_NE(pagamento, nullptr);
  ASSERT_TRUE(WaitFor([&] { return pagamento->TextoTotal() == "60,89"; }, 5000)) << pagamento->TextoTotal().toStdString();
  pagamento->CampoPagar()->setText("20,89");
  QTest::mouseClick(pagamento->CardForma(1), Qt::LeftButton);
  ASSERT_EQ(pagamento->CardsLinhas().size(), 1u);
  pagamento->CampoPagar()->setText("40,00");
  QTest::mouseClick(pagamento->CardForma(5), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return pagamento->Parcelas() && pagamento->Parcelas()->isVisible(); }, 5000))
      << janela->MensagemAviso()->Mensagem().toStdString() << " / " << pagamento->CardsLinhas().size();
  pagamento->Parcelas()->CampoQuantidade()->setText("2");
  pagamento->Parcelas()->btnGerarParcelasClick();
  pagamento->Parcelas()->btnConfirmarClick();
  const auto dito = [&] { return janela->MensagemAviso()->Mensagem().toStdString(); };
  ASSERT_TRUE(WaitFor([&] { return !pagamento->Parcelas(); }, 5000)) << dito();
  // The footer shows once the paid sale is checked for charges still to take.
  ASSERT_TRUE(WaitFor([&] { return pagamento->BotaoFinalizar()->isVisible(); }, 5000))
      << pagamento->TextoAviso().toStdString() << " / " << dito();
  QTest::mouseClick(pagamento->BotaoFinalizar(), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return Rota() == "ROUTE/VENDAFINALIZADA"; }, 5000)) << Rota() << " / " << dito();
  auto* finalizada = dynamic_cast<kv::sale::TFrmVendaFinalizada*>(Tela("ROUTE/VENDAFINALIZADA"));
  ASSERT_NE(finalizada, nullptr);
  EXPECT_TRUE(finalizada->Finalizada());
  // The preview holds the sale's receipt and the store-credit documents from the real layouts.
  ASSERT_TRUE(WaitFor([&] { return !finalizada->Documentos().empty(); }, 10000));
  QStringList titulos;
  for (const auto& d : finalizada->Documentos()) titulos << d.Titulo;
  EXPECT_EQ(titulos.value(0), QStringLiteral("Venda")) << titulos.join(" | ").toStdString();
  EXPECT_TRUE(titulos.contains(QStringLiteral("Comprovante de Crediário"))) << titulos.join(" | ").toStdString();
  EXPECT_TRUE(titulos.contains(QStringLiteral("Carne de prestações"))) << titulos.join(" | ").toStdString();
  EXPECT_TRUE(finalizada->OpcoesCrediario()->isVisible());
  EXPECT_TRUE(finalizada->Documentos()[0].Pagina->isVisible());
  const std::string id = venda.VendaIdpk.toStdString();
  EXPECT_EQ(Contar("select count(*) as n from venda where ven_status = 'Finalizada' and ven_valor_total = 60.89 "
                   "and ven_idpk = " + id),
            1);
  EXPECT_EQ(Contar("select count(*) as n from venda_forma_pagamento where situacao = 'A' and vfp_venda_idpk = " + id), 2);
  EXPECT_EQ(Contar("select count(*) as n from venda_forma_pagamento_parcela vpp join venda_forma_pagamento vfp on "
                   "vfp.vfp_idpk = vpp.vpp_venda_forma_pagamento_idpk where vfp.vfp_venda_idpk = " + id +
                   " and vfp.vfp_classificacao = 5"),
            2);
  QTest::mouseClick(finalizada->BotaoProximaVenda(), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return Rota() == "ROUTE/VENDAPDV"; }, 5000)) << Rota();
  EXPECT_TRUE(WaitFor([&] { return venda.VendaIdpk.isEmpty(); }, 2000));
}


// The sample shop uses TEF: with the payment-library simulator the company load starts the TEF
// client, the credit tile opens the TEF charge, the approved card payment is recorded on the sale's
// line and the card movement goes up to the server.
TEST_F(PrimeiroUso, TheSampleShopChargesACardThroughTheTefClient) {
  const std::string cenario = home.toStdString() + "/../tef-cenario.json";
  { std::ofstream(cenario) << "{}"; }
  setenv("PathPGWebLib_x64", kv::test::BinaryPath("lib/tef-sim/PGWebLib.so").c_str(), 1);
  setenv("KRV_TEF_SIM_CENARIO", cenario.c_str(), 1);
  auto* pdv = NoBalcao();
  ASSERT_NE(pdv, nullptr) << Rota();
  ASSERT_TRUE(WaitFor([] { return kv::core::Empresa().Configuracoes().TefAtivo; }, 20000))
      << janela->MensagemAviso()->Mensagem().toStdString();
  // The sample shop controls its cash register: the day's register is opened before paying.
  ASSERT_TRUE(kv::sale::CaixaDoPrograma().AbrirNovoCaixa(QDateTime::currentDateTime()));
  QTest::keyClicks(pdv->CampoBusca(), "7891000000083");
  QTest::keyClick(pdv->CampoBusca(), Qt::Key_Return);
  ASSERT_TRUE(WaitFor([&] { return pdv->Cards().size() == 1; }, 10000));
  QTest::mouseClick(pdv->BotaoPagamento(), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return Rota() == "ROUTE/VENDAPAGAMENTO"; }, 5000)) << Rota();
  auto* pagamento = dynamic_cast<kv::sale::TFrmVendaPagamento*>(Tela("ROUTE/VENDAPAGAMENTO"));
  ASSERT_NE(pagamento, nullptr);
  ASSERT_TRUE(pagamento->CardForma(3)->isEnabled());
  // "Qual o tipo do pagamento?": A VISTA.
  QTimer respondedor;
  // The PIN pad's customer messages reach the charge opened over the payment screen.
  QString mensagemCliente;
  QObject::connect(&respondedor, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* o = qobject_cast<kv::payment::TFrmOpcoes*>(w); o && o->isVisible()) o->BtnUm->click();
    if (auto* c = janela->findChild<kv::payment::TFrmTefCobranca*>();
        c && !c->txtMensagemCliente->text().trimmed().isEmpty())
      mensagemCliente = c->txtMensagemCliente->text();
  });
  respondedor.start(50);
  const size_t envios = sandbox->LogOf("/api/v1/Cartao/Inserir").size();
  QTest::mouseClick(pagamento->CardForma(3), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] {
    return !pagamento->CardsLinhas().empty() && pagamento->CardsLinhas().back()->Linha.Recebido;
  }, 30000)) << janela->MensagemAviso()->Mensagem().toStdString();
  respondedor.stop();
  EXPECT_FALSE(mensagemCliente.isEmpty());
  const std::string id = kv::sale::VendaDoPrograma().VendaIdpk.toStdString();
  EXPECT_EQ(Contar("select count(*) as n from venda_forma_pagamento where vfp_antecipado_status = 2 and "
                   "vfp_antecipado_cartao_idpk is not null and vfp_venda_idpk = " + id),
            1);
  EXPECT_EQ(Contar("select count(*) as n from financeiro_movimento_cartao where fmc_status = 'Recebido' and "
                   "fmc_transacao_rede = 'DEMO'"),
            1);
  // The movement of a sale still local goes up inside the sale's own upload (so it names the sale's
  // server id), not on its own.
  EXPECT_EQ(sandbox->LogOf("/api/v1/Cartao/Inserir").size(), envios);
  // The overlay closes once the charge's worker has ended (its completion runs on the main thread).
  EXPECT_TRUE(WaitFor([&] {
    auto* cobranca = janela->findChild<kv::payment::TFrmTefCobranca*>();
    return !cobranca || !cobranca->isVisible();
  }, 10000));
}

// Opening a register from the counter first asks the server whether the operator already has one
// open on another device: none (the opening goes on), one (it is brought here and the overlay
// closes), and no server (the operator is told and may open one offline).
TEST_F(PrimeiroUso, OpeningARegisterAsksTheServerForOneOpenElsewhere) {
  auto* pdv = NoBalcao();
  ASSERT_NE(pdv, nullptr) << Rota();
  ASSERT_NE(kv::sale::CaixaDoPrograma().Status, kv::sale::TStatusCaixa::scAberto);
  // This shop controls its registers.
  kv::core::Parametros().SetValueByProperty("controlar_caixa", "S");
  auto abrirCaixa = [&] {
    for (QAction* a : pdv->Atalhos())
      if (a->text().startsWith(QStringLiteral("Abrir caixa"))) {
        a->trigger();
        return true;
      }
    return false;
  };
  auto overlay = [&] { return janela->findChild<kv::cash::TFrmCaixaFuncoes*>(); };
  auto aberto = [&] { return overlay() && overlay()->isVisible(); };
  auto consultas = [&] { return sandbox->LogOf("/api/v1/Caixa/Consultar").size(); };

  // No register on the server: the opening form stays for the operator.
  size_t antes = consultas();
  ASSERT_TRUE(abrirCaixa());
  ASSERT_TRUE(WaitFor([&] { return consultas() > antes && Ocioso(); }, 20000))
      << aberto() << " " << janela->MensagemAviso()->Mensagem().toStdString() << " " << consultas();
  EXPECT_TRUE(aberto());
  EXPECT_TRUE(overlay()->edtSaldoInicial->isVisible());
  const auto pedido = sandbox->LogOf("/api/v1/Caixa/Consultar").back();
  EXPECT_EQ(pedido["params"].value("operador_idpk", ""), "101") << pedido.dump();
  EXPECT_EQ(pedido["params"].value("status", ""), "1") << pedido.dump();
  QTest::mouseClick(overlay()->btnCancelar, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return !aberto(); }, 5000));

  // The server holds one, opened on another device: it comes here and no second one is opened.
  sandbox->PutRows("caixa", kv::test::SandboxProcess::Json::array({{{"cai_idpk", "CAIXASERVIDOR01"}, {"cai_empresa_idpk", 1},
                                                    {"cai_operador_idpk", 101}, {"cai_status", 1}, {"cai_numero", 42},
                                                    {"cai_data", "2026-03-20"},
                                                    {"cai_data_abertura", "2026-03-20 08:00:00"},
                                                    {"cai_data_insercao", "2026-03-20 08:00:00"}}}));
  ASSERT_TRUE(abrirCaixa());
  ASSERT_TRUE(WaitFor([&] { return !aberto() && Ocioso(); }, 20000));
  EXPECT_EQ(kv::sale::CaixaDoPrograma().Status, kv::sale::TStatusCaixa::scAberto);
  EXPECT_EQ(kv::sale::CaixaDoPrograma().Idpk, QStringLiteral("CAIXASERVIDOR01"));
  EXPECT_EQ(kv::sale::CaixaDoPrograma().Numero, 42);
  EXPECT_EQ(Contar("select count(*) as n from caixa where cai_status = 1"), 1);
  EXPECT_EQ(Contar("select count(*) as n from financeiro_conta_lancamento"), 0);

  // Without the server: said so, and the opening form stays.
  kv::sale::CaixaDoPrograma().LimparDadosCaixa();
  {
    kv::db::Query q(DM().conexaoEscrita);
    q.ExecSQL("delete from caixa");
  }
  ASSERT_TRUE(WaitFor([&] { return Ocioso(); }, 20000));
  kv::core::Parametros().SetValueByProperty("controlar_caixa", "S");  // the refresh after the last one read them again
  sandbox->AddFault({{"path", "/api/v1/Interno/Test"}, {"kind", "drop"}, {"times", 20}});
  ASSERT_TRUE(abrirCaixa());
  EXPECT_TRUE(WaitFor([&] {
    return janela->MensagemAviso()->Mensagem().contains(QStringLiteral("Dispositivo sem conexão de internet."));
  }, 20000)) << janela->MensagemAviso()->Mensagem().toStdString();
  EXPECT_TRUE(aberto());
  sandbox->Request("DELETE", "/_control/faults");

  // The database refuses the opening: the operator is told, the form stays with what was typed, and
  // the register is still closed; confirmed again once the database takes it, it opens.
  ASSERT_TRUE(WaitFor([&] { return Ocioso(); }, 20000));
  kv::sale::CaixaDoPrograma().EtapaAbertura = [](const char*) { throw std::runtime_error("lock conflict on no wait transaction"); };
  overlay()->edtSaldoInicial->setText(QStringLiteral("25,00"));
  QTest::mouseClick(overlay()->btnConfirmar, Qt::LeftButton);
  QTest::qWait(300);
  EXPECT_TRUE(aberto());
  EXPECT_EQ(overlay()->edtSaldoInicial->text(), QStringLiteral("25,00"));
  EXPECT_TRUE(janela->MensagemAviso()->Mensagem().startsWith(QStringLiteral("Não foi possível abrir o caixa.")))
      << janela->MensagemAviso()->Mensagem().toStdString();
  EXPECT_NE(kv::sale::CaixaDoPrograma().Status, kv::sale::TStatusCaixa::scAberto);
  EXPECT_EQ(Contar("select count(*) as n from caixa"), 0);
  kv::sale::CaixaDoPrograma().EtapaAbertura = nullptr;
  QTest::mouseClick(overlay()->btnConfirmar, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return !aberto(); }, 5000));
  EXPECT_EQ(kv::sale::CaixaDoPrograma().Status, kv::sale::TStatusCaixa::scAberto);
  EXPECT_EQ(Contar("select count(*) as n from financeiro_conta_lancamento where fcl_valor = 25"), 1);
}

// A blind closing the server refuses stays waiting here, while the server still holds the register
// open: Ctrl+Q sends it again, tells the operator that it waits, and opens a new register, from the
// counter and from the register screen alike.
TEST_F(PrimeiroUso, AClosingTheServerRefusedLetsANewRegisterOpen) {
  auto* pdv = NoBalcao();
  ASSERT_NE(pdv, nullptr) << Rota();
  ASSERT_EQ(kv::core::Parametros().GetValueByProperty("fechamento_cego_caixa"), "S");
  auto overlay = [&] { return janela->findChild<kv::cash::TFrmCaixaFuncoes*>(); };
  auto aberto = [&] { return overlay() && overlay()->isVisible(); };
  auto& caixa = kv::sale::CaixaDoPrograma();
  auto abrirPorTeclas = [&] {
    pdv->activateWindow();
    pdv->setFocus();
    QTest::keyClick(pdv->CampoBusca(), Qt::Key_Q, Qt::ControlModifier);
  };

  // Opened by keys, with no register on the server, and sent up.
  const size_t antes = sandbox->LogOf("/api/v1/Caixa/Consultar").size();
  abrirPorTeclas();
  ASSERT_TRUE(WaitFor([&] { return sandbox->LogOf("/api/v1/Caixa/Consultar").size() > antes && Ocioso(); }, 20000));
  ASSERT_TRUE(aberto());
  overlay()->edtSaldoInicial->setText(QStringLiteral("50,00"));
  QTest::mouseClick(overlay()->btnConfirmar, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return !aberto(); }, 5000));
  ASSERT_EQ(caixa.Status, kv::sale::TStatusCaixa::scAberto);
  const std::string id = caixa.Idpk.toStdString();
  ASSERT_TRUE(Sincronizar([&] {
    return Contar("select count(*) as n from caixa where cai_numero > 0 and sincronizacao = 0") == 1;
  }));

  // The server refuses every change of it from now on; closed blind by keys.
  sandbox->AddFault({{"path", "/api/v1/Caixa/Alterar/" + id}, {"method", "PUT"}, {"kind", "status"}, {"status", 400},
                     {"times", 1000},
                     {"body", R"({"status": "erro", "mensagem": "Caixa bloqueado para alterações."})"}});
  QTest::keyClick(pdv->CampoBusca(), Qt::Key_W, Qt::ControlModifier);
  ASSERT_TRUE(WaitFor([&] { return aberto() && overlay()->edtSaldoInicialCego->isVisible(); }, 5000));
  overlay()->edtSaldoFinalCego->setText(QStringLiteral("50,00"));
  QTest::mouseClick(overlay()->btnConfirmar, Qt::LeftButton);  // "Confirmar"
  ASSERT_TRUE(WaitFor([&] { return overlay()->btnConfirmar->text() == QStringLiteral("Finalizar e imprimir"); }, 5000));
  QTest::mouseClick(overlay()->btnConfirmar, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return overlay()->rcImpressaoCaixa->isVisible(); }, 10000));
  QTest::mouseClick(overlay()->btnCancelar, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return !aberto(); }, 5000));
  ASSERT_NE(caixa.Status, kv::sale::TStatusCaixa::scAberto);
  ASSERT_TRUE(Sincronizar([&] {
    return Contar("select count(*) as n from caixa where erro_sincronizacao is not null and sincronizacao = 1") == 1;
  }));
  bool abertoNoServidor = false;
  for (const auto& r : sandbox->Rows("caixa"))
    if (r.value("cai_idpk", "") == id) abertoNoServidor = r.value("cai_status", 0) == 1;
  ASSERT_TRUE(abertoNoServidor);

  // Ctrl+Q at the counter: the closing is offered again, the operator hears that it waits, and the
  // opening form stays for a new register.
  const size_t enviosAntes = sandbox->LogOf("/api/v1/Caixa/Alterar/" + id).size();
  abrirPorTeclas();
  ASSERT_TRUE(WaitFor([&] {
    return janela->MensagemAviso()->Mensagem().contains(QStringLiteral("aguarda envio")) && Ocioso();
  }, 20000)) << janela->MensagemAviso()->Mensagem().toStdString();
  EXPECT_GT(sandbox->LogOf("/api/v1/Caixa/Alterar/" + id).size(), enviosAntes);
  ASSERT_TRUE(aberto());
  EXPECT_TRUE(overlay()->edtSaldoInicial->isVisible());
  EXPECT_NE(caixa.Status, kv::sale::TStatusCaixa::scAberto);
  overlay()->edtSaldoInicial->setText(QStringLiteral("30,00"));
  QTest::mouseClick(overlay()->btnConfirmar, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return !aberto(); }, 5000));
  EXPECT_EQ(caixa.Status, kv::sale::TStatusCaixa::scAberto);
  EXPECT_NE(caixa.Idpk.toStdString(), id);
  // The refused closing is still kept, closed and waiting.
  EXPECT_EQ(Contar("select count(*) as n from caixa where cai_idpk = '" + id +
                   "' and cai_data_fechamento is not null and sincronizacao = 1"), 1);
}

// An order against the sandbox: saved with F12, found in "Pedidos" and loaded with F3, split while the
// server answers (the order goes up with what is left on it), the partial sale undone without network
// (the undo completes, says so, and the order waits), and the next synchronisation sends the order whole
// again; the partial sale never reaches the server. Then the orders list, asking the server while it is
// shown, lists an order placed on the digital catalogue.
TEST_F(PrimeiroUso, AnOrderSplitOnlineAndUndoneOfflineGoesUpWhole) {
  auto* pdv = NoBalcao();
  ASSERT_NE(pdv, nullptr) << Rota();
  auto& venda = kv::sale::VendaDoPrograma();
  const auto tecla = [&](Qt::Key k) {
    QWidget* alvo = QApplication::focusWidget();
    QTest::keyClick(alvo ? alvo : janela.get(), k);
    QApplication::processEvents();
  };
  // Quantity of each product on an order's active lines, here and at the server.
  using Quantidades = std::map<long long, double>;
  const auto local = [](const QString& id) {
    Quantidades r;
    kv::db::Query q(DM().conexaoLeitura);
    q.Open("select vei_produto_idpk, vei_quantidade from venda_itens where situacao = 'A' and vei_item_pai_idpk is null "
           "and vei_venda_idpk = " + std::to_string(id.toLongLong()));
    for (; !q.Eof(); q.Next()) r[q.Fields(0).AsLargeInt()] += q.Fields(1).AsFloat();
    return r;
  };
  using Json = kv::test::SandboxProcess::Json;
  // The server keeps numbers as it got them: a number or its text.
  const auto numero = [](const Json& j, const char* campo) {
    if (!j.contains(campo) || j[campo].is_null()) return 0.0;
    return j[campo].is_number() ? j[campo].get<double>() : QString::fromStdString(j[campo].get<std::string>()).toDouble();
  };
  const auto servidor = [&](const QString& id) {
    Quantidades r;
    for (const auto& l : sandbox->Rows("venda_itens"))
      if (numero(l, "vei_venda_idpk") == id.toDouble() && numero(l, "vei_item_pai_idpk") == 0 && l.value("situacao", "A") != "C")
        r[static_cast<long long>(numero(l, "vei_produto_idpk"))] += numero(l, "vei_quantidade");
    return r;
  };
  const auto sincronizacao = [](const QString& id) {
    return Contar("select sincronizacao as n from venda where ven_idpk = " + std::to_string(id.toLongLong()));
  };

  // Three lines, one of three units, saved as an order.
  for (const char* codigo : {"3*7891000000083", "7891000000168", "7891000000243"}) {
    const size_t antes = pdv->Cards().size();
    pdv->CampoBusca()->setFocus();
    pdv->CampoBusca()->setText(QString::fromLatin1(codigo));
    QTest::keyClick(pdv->CampoBusca(), Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return pdv->Cards().size() == antes + 1; }, 10000)) << codigo;
  }
  const QString id = venda.VendaIdpk;
  const Quantidades inteiro = local(id);
  ASSERT_EQ(inteiro.size(), 3u);
  tecla(Qt::Key_F12);
  ASSERT_TRUE(WaitFor([&] { return Rota() == "ROUTE/VENDAFINALIZADA"; }, 5000)) << Rota();
  auto* finalizada = dynamic_cast<kv::sale::TFrmVendaFinalizada*>(Tela("ROUTE/VENDAFINALIZADA"));
  ASSERT_NE(finalizada, nullptr);
  QTest::mouseClick(finalizada->BotaoProximaVenda(), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return Rota() == "ROUTE/VENDAPDV" && venda.VendaIdpk.isEmpty(); }, 5000)) << Rota();

  // Found in "Pedidos" and loaded with F3.
  tecla(Qt::Key_F6);
  ASSERT_TRUE(WaitFor([&] { return Rota() == "ROUTE/PEDIDOS"; }, 5000)) << Rota();
  auto* lista = dynamic_cast<kv::backoffice::TFrmPedidosAbertos*>(Tela("ROUTE/PEDIDOS"));
  ASSERT_NE(lista, nullptr);
  kv::backoffice::TFrmCardPedido* card = nullptr;
  ASSERT_TRUE(WaitFor([&] {
    for (auto* c : lista->CardsPedidos())
      if (c->Dados.PedidoIdpk == id) card = c;
    return card && !lista->Checando();
  }, 10000));
  QTest::mouseClick(card, Qt::LeftButton);
  tecla(Qt::Key_F3);
  ASSERT_TRUE(WaitFor([&] { return Rota() == "ROUTE/VENDAPDV" && venda.VendaIdpk == id; }, 5000)) << Rota();

  // Split while the server answers: two of the three units and the second line whole.
  QTest::mouseClick(pdv->BotaoDividirVenda(), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return pdv->VendaDivisao() && pdv->VendaDivisao()->isVisible(); }, 5000));
  auto cards = pdv->VendaDivisao()->Cards();
  ASSERT_EQ(cards.size(), 3u);
  const auto digitar = [&](kv::sale::TFrmCardProdutoDivisaoVenda* c, const QString& texto) {
    QTest::mouseClick(c->EdtQtde, Qt::LeftButton);
    c->EdtQtde->selectAll();
    QTest::keyClicks(c->EdtQtde, texto);
    QTest::keyClick(c->EdtQtde, Qt::Key_Return);
    QApplication::processEvents();
  };
  digitar(cards[0], "2");
  digitar(cards[1], "1");
  tecla(Qt::Key_F3);
  ASSERT_TRUE(WaitFor([&] { return !pdv->VendaDivisao() && Ocioso(); }, 20000));
  ASSERT_TRUE(venda.VendaParcial);
  // The order went up and took the server's id; the partial sale follows it.
  const QString pedido = venda.OrigemIdpk;
  ASSERT_GT(pedido.toLongLong(), 0) << pedido.toStdString();
  const Quantidades depoisDaDivisao = local(pedido);
  EXPECT_EQ(servidor(pedido), depoisDaDivisao);
  double vendido = 0, sobrou = 0;
  for (const auto& [p, q] : inteiro) vendido += q;
  for (const auto& [p, q] : depoisDaDivisao) sobrou += q;
  EXPECT_DOUBLE_EQ(vendido - sobrou, 3);
  EXPECT_EQ(sincronizacao(pedido), 0);

  // Without network: the undo completes, says the order was not sent, and the order waits.
  sandbox->AddFault({{"path", "/api/v1/Interno/Test"}, {"kind", "drop"}, {"times", 1000}});
  janela->MensagemAviso()->hide();
  QTest::mouseClick(pdv->BotaoDesfazerVendaParcial(), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return janela->MensagemPerguntaExiste() && janela->MensagemPergunta()->isVisible(); }, 5000));
  janela->MensagemPergunta()->ActSim();
  ASSERT_TRUE(WaitFor([&] { return venda.VendaIdpk.isEmpty(); }, 10000));
  EXPECT_TRUE(WaitFor([&] {
    return janela->MensagemAviso()->isVisible() &&
           janela->MensagemAviso()->Mensagem() == QStringLiteral("Dispositivo sem conexão de internet.");
  }, 10000)) << janela->MensagemAviso()->Mensagem().toStdString();
  EXPECT_EQ(local(pedido), inteiro);
  // Each product back on its own line: the order's lines came back from the server under new ids
  // after the split, and the taken units went back onto them.
  EXPECT_EQ(Contar("select count(*) as n from venda_itens where situacao = 'A' and vei_item_pai_idpk is null and "
                   "vei_venda_idpk = " + std::to_string(pedido.toLongLong())),
            static_cast<long long>(inteiro.size()));
  EXPECT_EQ(sincronizacao(pedido), 1);
  EXPECT_EQ(servidor(pedido), depoisDaDivisao);

  // The next synchronisation sends it whole; no partial sale of it ever reached the server.
  sandbox->ClearFaults();
  EXPECT_TRUE(Sincronizar([&] { return Ocioso() && sincronizacao(pedido) == 0; }));
  EXPECT_EQ(servidor(pedido), inteiro);
  EXPECT_EQ(local(pedido), inteiro);
  for (const auto& v : sandbox->Rows("venda")) EXPECT_NE(numero(v, "ven_origem_id"), pedido.toDouble()) << v.dump();

  // The orders list asks the server while it is shown: an order placed on the digital catalogue
  // meanwhile is listed.
  ASSERT_TRUE(WaitFor([&] { return Ocioso(); }, 20000));
  tecla(Qt::Key_F6);
  ASSERT_TRUE(WaitFor([&] { return Rota() == "ROUTE/PEDIDOS"; }, 5000)) << Rota();
  lista = dynamic_cast<kv::backoffice::TFrmPedidosAbertos*>(Tela("ROUTE/PEDIDOS"));
  ASSERT_NE(lista, nullptr);
  lista->DefinirIntervalo(300);
  ASSERT_TRUE(WaitFor([&] { return lista->ChecagensServidor() > 0 && !lista->Checando(); }, 20000));
  const auto catalogo = [&] {
    for (auto* c : lista->CardsPedidos())
      if (c->Dados.ClienteNome == QStringLiteral("Cliente do Catálogo")) return c;
    return static_cast<kv::backoffice::TFrmCardPedido*>(nullptr);
  };
  EXPECT_EQ(catalogo(), nullptr);
  const int checagens = lista->ChecagensServidor();
  const QDateTime agora = QDateTime::currentDateTime();
  sandbox->PutRows("venda_itens", Json::array({{{"vei_idpk", 880001}, {"vei_venda_idpk", 880000}, {"vei_produto_idpk",
      inteiro.begin()->first}, {"vei_produto_nome", "Produto do catálogo"}, {"vei_quantidade", 2}, {"vei_valor_unitario", 5},
      {"vei_valor_total", 10}, {"vei_desconto_valor", 0}}}));
  sandbox->PutRows("venda", Json::array({{{"ven_idpk", 880000}, {"ven_numero", 880000}, {"ven_empresa_idpk", 1},
      {"ven_tipo", "pedido"}, {"ven_status", "Pendente"}, {"ven_idempotente", "CATALOGO880000"},
      {"ven_data", agora.toString("dd/MM/yyyy").toStdString()}, {"ven_hora", agora.toString("HH:mm:ss").toStdString()},
      {"ven_cliente_nome", "Cliente do Catálogo"}, {"ven_valor_total", 10}, {"ven_sistema_integrado_idpk", 753159},
      {"ven_catalogo_forma_recebimento", 2}, {"ven_catalogo_pagar_entrega", "S"},
      {"ven_ultima_alteracao", agora.toString("dd/MM/yyyy HH:mm:ss").toStdString()}}}));
  ASSERT_TRUE(WaitFor([&] { return catalogo() != nullptr; }, 20000)) << lista->ChecagensServidor();
  EXPECT_GT(lista->ChecagensServidor(), checagens);
  EXPECT_EQ(catalogo()->txtPagarEntrega->text(), QStringLiteral("PAGAR ENTREGA"));
}

// The screen check over every route of the side menu, as the program puts them together, at 1024x768
// with the side menu open and folded, then at 1366x768 and 1920x1080: no widget outside the window,
// no list scrolled sideways, no text cut without "…", no header off its column, no laid-out widget
// drawn over its neighbour, no side-menu entry shown in part. The pictures go to
// build/artifacts/screenshots/rotas-<route>-<view>.png.
TEST_F(PrimeiroUso, EveryRouteLooksWholeAtTheCountersSizes) {
  ASSERT_NE(NoBalcao(), nullptr) << Rota();
  const QString pasta = QString::fromStdString(kv::test::BinaryPath("artifacts/screenshots"));
  QDir().mkpath(pasta);
  struct Vista {
    QSize tamanho;
    int menu;  // 1 open, 0 folded, -1 as it is
  };
  QStringList falhas;
  for (const kv::shell::TMenuEntry& e : kv::shell::MenuEntries()) {
    if (e.route.empty() || !janela->Route()->IsRegistered(e.route)) continue;
    janela->resize(1366, 768);
    janela->Route()->Open(e.route, e.params == kv::shell::TMenuParams::EmptyObject
                                       ? kv::shell::TRouteParams::New(kv::shell::Json::object())
                                       : nullptr);
    if (!WaitFor([&] { return Rota() == e.route && Ocioso(); }, 20000)) {
      falhas << QString::fromStdString(e.route) + QStringLiteral(": não abriu (") + QString::fromStdString(Rota()) + ")";
      continue;
    }
    for (const Vista v : {Vista{{1024, 768}, 1}, Vista{{1024, 768}, 0}, Vista{{1366, 768}, -1}, Vista{{1920, 1080}, -1}}) {
      janela->resize(v.tamanho);
      if (v.menu >= 0) janela->MenuVisivel(v.menu == 1);
      QTest::qWait(120);
      WaitFor([&] {
        for (auto* a : janela->findChildren<QAbstractAnimation*>())
          if (a->state() == QAbstractAnimation::Running && a->loopCount() == 1) return false;
        return true;
      }, 3000);
      const QString vista = QStringLiteral("%1x%2%3")
                                .arg(v.tamanho.width())
                                .arg(v.tamanho.height())
                                .arg(v.menu == 1 ? QStringLiteral("-menu-aberto") : v.menu == 0 ? QStringLiteral("-menu-fechado") : QString());
      // A screen that lays itself out again for the new size (the counter's footer going to two rows)
      // gets a moment to settle on a busy machine; what is still wrong after it is a fault.
      QStringList problemas;
      WaitFor([&] {
        problemas = kv::shell::WidgetsForaDaJanela(janela.get()) + kv::shell::ProblemasDeTela(janela.get());
        return problemas.isEmpty();
      }, 2000);
      for (const QString& p : problemas)
        falhas << QString::fromStdString(e.route) + QStringLiteral(" ") + vista + QStringLiteral(": ") + p;
      QString nome = QString::fromStdString(e.route).mid(6).toLower();
      janela->grab().save(QStringLiteral("%1/rotas-%2-%3.png").arg(pasta, nome, vista));
    }
  }
  janela->resize(1366, 768);
  EXPECT_TRUE(falhas.isEmpty()) << falhas.join(QStringLiteral("\n")).toStdString();
}
