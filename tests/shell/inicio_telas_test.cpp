// The start-up path in the main window, offscreen, against the sandbox: the splash's decision, the
// welcome and sign-in screens, the company load to the counter route, and the re-login screen.
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "core/classe_usuario.h"
#include "core/db/query.h"
#include "core/dm.h"
#include "core/http_simples.h"
#include "core/registro_excecao.h"
#include "core/resource_atualizacao.h"
#include "core/resource_device.h"
#include "core/resource_thread.h"
#include "shell/ganchos_inicio.h"
#include "shell/login.h"
#include "shell/screens/aguardando.h"
#include "shell/screens/frm_background.h"
#include "shell/screens/frm_empresa_selecionar.h"
#include "shell/screens/frm_login.h"
#include "shell/screens/icons.h"
#include "shell/screens/frm_splash.h"
#include "shell/screens/login_widgets.h"
#include "shell/screens/inicio_servicos.h"
#include "shell/screens/mensagem_aviso.h"
#include "shell/screens/mensagem_pergunta.h"
#include "shell/screens/screen_registry.h"
#include "shell/shell_services.h"
#include "support/db_template.h"
#include "support/test_env.h"
#include "support/zip_util.h"
#include "sync/api_config.h"
#include "sync/sandbox_fixture.h"
#include "sync/sandbox_programa.h"
#include "sync/sincronizacao_global.h"
#include "sync/sincronizacao_ui.h"
#include "support/processo_filho.h"

using kv::core::DM;
namespace db = kv::db;
using namespace kv::shell;

namespace {

template <typename F>
bool WaitFor(F cond, int ms = 8000) {
  QElapsedTimer t;
  t.start();
  while (!cond() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 5);
  return cond();
}

void Exec(const std::string& sql) {
  db::Query q(DM().conexaoEscrita);
  q.ExecSQL(sql);
}

// Stand-ins for the screens of later subsystems, only so the test sees where the run goes.
class TTelaDestino : public TFrmPai {
 public:
  using TFrmPai::TFrmPai;
  void SetParams(const Json& p) override { params = p; }
  Json params;
};

class InicioTelas : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    sandbox = kv::test::AbrirSandboxPrograma(false);
    // Runtime folders already in place; the repository has no version file.
    const QString home = QString::fromStdString(kv::core::PegarDiretorioAplicacao());
    for (const QString pasta : {home + "Schemas"}) {
      QDir().mkpath(pasta);
      QFile(pasta + "/" + kv::core::kMarcaPastaCompleta).open(QIODevice::WriteOnly);
    }
    kv::core::Atualizacao().RepositorioUrl = sandbox->BaseUrl();
    TFrmSplash::EsperaEntradaMs = 0;
    TFrmSplash::EsperaInicialMs = 0;
  }
  static void TearDownTestSuite() {
    kv::test::FecharSandboxPrograma(sandbox);
  }
  void SetUp() override {
    ShellServices() = TShellServices{};
    GanchosInicio() = TGanchosInicio{};
    GanchosInicio().IniciarSincronizacaoAutomatica = [this](uint32_t ms) {
      intervalos.push_back(ms);
      if (!threadCriada) throw std::runtime_error("Erro de conexão com o banco de dados: recusada");
      return true;
    };
    RegisterShellScreens();
    RegisterInicioScreens();
    for (const char* r : {"ROUTE/SINCRONIZAR_RECEBIMENTO", "ROUTE/VENDAPDV", "ROUTE/CONTROLEUSUARIO"})
      RegisterScreen(r, [](QWidget* host) { return new TTelaDestino(host); });
    w = std::make_unique<TFrmBackGround>();
    LigarInicio(*w);
    w->resize(1366, 768);
  }
  void TearDown() override {
    kv::core::TMyThread::Aguardar(10000);
    w.reset();
    ShellServices() = TShellServices{};
  }
  std::string Rota() const { return w->Route() ? w->Route()->ActiveRoute() : std::string(); }
  template <typename T>
  T* Tela(const char* rota) {
    auto r = w->Route()->ActiveFrame();
    return r && r->getRoute() == rota ? dynamic_cast<T*>(r->getReference()) : nullptr;
  }
  QString Toast() const { return w->MensagemAviso()->isVisible() ? w->MensagemAviso()->Mensagem() : QString(); }

  static kv::test::SandboxProcess* sandbox;
  std::unique_ptr<TFrmBackGround> w;
  std::vector<uint32_t> intervalos;
  bool threadCriada = true;
};
kv::test::SandboxProcess* InicioTelas::sandbox = nullptr;

}  // namespace

// The back-office links carry the operator's sign-in: a program pointed at another server (the demo's
// sandbox) finds the back office there, and only a normal installation uses the maker's host.
TEST_F(InicioTelas, TheBackOfficeOfAProgramPointedAtAnotherServerIsThatServers) {
  const QString web = QString::fromStdString(sandbox->BaseUrl()) + "/web";
  EXPECT_EQ(GetFrontUrl(), web);
  const kv::core::HttpResposta pagina = kv::core::HttpGet((web + "/auth/login?senha=c2VncmVkbw").toStdString());
  EXPECT_EQ(pagina.status, 200);
  EXPECT_NE(pagina.conteudo.find("KorvessaWeb (demonstração)"), std::string::npos) << pagina.conteudo;
  EXPECT_EQ(pagina.conteudo.find("c2VncmVkbw"), std::string::npos);

  const auto enderecos = kv::sync::GetApiEndpoints();
  auto instalacao = enderecos;
  instalacao.overrideUrl.clear();
  kv::sync::SetApiEndpoints(instalacao);
  EXPECT_EQ(GetFrontUrl(), "https://app.korvessa.com.br");
  setenv("KORVESSA_WEB_URL", "https://retaguarda.example", 1);
  EXPECT_EQ(GetFrontUrl(), "https://retaguarda.example");
  unsetenv("KORVESSA_WEB_URL");
  kv::sync::SetApiEndpoints(enderecos);
}

TEST_F(InicioTelas, EmptyDeviceGoesFromTheSplashThroughSignInToTheFirstDownload) {
  w->show();
  ASSERT_TRUE(WaitFor([&] { return Rota() == "ROUTE/HOME"; })) << Rota();
  EXPECT_FALSE(w->BarraAtiva());
  auto* inicial = Tela<TFrmInicial>("ROUTE/HOME");
  ASSERT_NE(inicial, nullptr);
  // By keys alone: "Iniciar" has the focus as the screen comes, and Enter presses it.
  w->activateWindow();
  ASSERT_TRUE(WaitFor([&] { return inicial->btnIniciar->hasFocus(); }));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  ASSERT_TRUE(WaitFor([&] { return Rota() == "ROUTE/SIGNIN"; }));
  auto* login = Tela<TFrmLogin>("ROUTE/SIGNIN");
  ASSERT_NE(login, nullptr);

  // Blank fields: the toast, no request.
  sandbox->ClearLog();
  login->edtEmail->setText("   ");
  login->edtSenha->setText("x");
  QTest::mouseClick(login->btnAcessar, Qt::LeftButton);
  EXPECT_EQ(Toast(), QStringLiteral("Desculpe, usuário ou senha não informado."));
  EXPECT_EQ(sandbox->LogOf("/api/v1/Login/Logar").size(), 0u);

  // The eye shows and masks the password.
  login->edtSenha->AlternarExibicao();
  EXPECT_TRUE(login->edtSenha->Exibindo());
  login->edtSenha->AlternarExibicao();
  EXPECT_FALSE(login->edtSenha->Exibindo());

  // Wrong password: the refusal toast; the screen stays.
  login->edtEmail->setText("operador@mercadoexemplo.com.br");
  login->edtSenha->setText("errada");
  QTest::mouseClick(login->btnAcessar, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return Toast() == QStringLiteral("Desculpe, usuário ou senha não encontrados."); })) << Toast().toStdString();
  EXPECT_EQ(Rota(), "ROUTE/SIGNIN");

  // Enter in the password field signs in and hands over to the first full download.
  login->edtSenha->setText("operador123");
  login->edtSenha->setFocus();
  QTest::keyClick(login->edtSenha, Qt::Key_Return);
  ASSERT_TRUE(WaitFor([&] { return Rota() == "ROUTE/SINCRONIZAR_RECEBIMENTO"; })) << Rota();
  auto* destino = Tela<TTelaDestino>("ROUTE/SINCRONIZAR_RECEBIMENTO");
  ASSERT_NE(destino, nullptr);
  EXPECT_EQ(destino->params.value("acao", ""), "primeira_sinc");
  EXPECT_EQ(kv::core::Usuario().DadosUsuario().Idpk, "101");
  EXPECT_FALSE(w->Aguardando()->isVisible());
}

TEST_F(InicioTelas, CompanyLoadOpensTheCounterAndStartsTheAutomaticThreadOnce) {
  ASSERT_TRUE(Acessar("operador@mercadoexemplo.com.br", "operador123").Ok());
  int recebimentos = 0;
  GanchosInicio().BuscarAlteracoes = [&] { ++recebimentos; };
  Exec("delete from config");
  Exec("insert into config (codigo, empresa_idpk, data_ultima_sincronizacao) values (1, 1, '2026-01-02 03:04:00')");
  threadCriada = false;  // the first load's thread fails to connect
  w->show();
  // A synchronised user: the splash goes to the company load, which receives and opens the counter.
  ASSERT_TRUE(WaitFor([&] { return Rota() == "ROUTE/VENDAPDV"; })) << Rota();
  EXPECT_EQ(recebimentos, 1);
  EXPECT_TRUE(w->BarraAtiva());
  EXPECT_EQ(w->EmpresaExibidaIdpk(), QStringLiteral("1"));
  EXPECT_EQ(w->QuantidadeEmpresas(), 2);  // the operator works in both stores of the sample shop
  EXPECT_EQ(w->TextoUltimaSincronizacao(), QStringLiteral("Última sinc: 02/01/2026 03:04"));
  ASSERT_TRUE(WaitFor([&] { return intervalos.size() == 1; }));
  EXPECT_EQ(intervalos[0], 2u * 60000u);

  // A thread that could not be made (its connection failed) is tried again by the next load; once it
  // exists, a further load never starts a second one. A mark in the future skips the receive.
  Exec("update config set data_ultima_sincronizacao = '2099-01-01 00:00:00'");
  threadCriada = true;
  for (const size_t pedidos : {1u, 0u}) {
    intervalos.clear();
    w->Route()->Open("ROUTE/SUPORTE");
    w->CarregaDadosEmpresa();
    ASSERT_TRUE(WaitFor([&] { return Rota() == "ROUTE/VENDAPDV"; })) << Rota();
    kv::core::TMyThread::Aguardar(10000);
    QApplication::processEvents();
    EXPECT_EQ(intervalos.size(), pedidos);
  }
  EXPECT_EQ(recebimentos, 1);

  // A load started on the main thread whose company read raises: the next screen still opens, and the
  // failure comes back to the main thread as an exception reaching the event loop would: logged under
  // "ApplicationException" with no screen name, nothing shown.
  std::vector<std::pair<QString, QString>> registros;
  ShellServices().RegistrarExcecao = [&](const QString& tag, const QString& unidade, const QString& m) {
    if (m == QStringLiteral("sessão recusada")) registros.push_back({tag, unidade});
  };
  GanchosInicio().SessaoAlterada = [] { throw std::runtime_error("sessão recusada"); };
  w->Route()->Open("ROUTE/SUPORTE");
  w->CarregaDadosEmpresa();
  ASSERT_TRUE(WaitFor([&] { return Rota() == "ROUTE/VENDAPDV" && !registros.empty(); })) << Rota();
  EXPECT_EQ(registros, (std::vector<std::pair<QString, QString>>{{QStringLiteral("ApplicationException"), QString()}}));
  EXPECT_EQ(Toast(), QString());

  // A failing pending check or PDF viewer ends the load there: the failure goes to the caller and no
  // screen is opened.
  GanchosInicio().SessaoAlterada = nullptr;
  for (const bool pendencias : {true, false}) {
    SCOPED_TRACE(pendencias ? "VerificarPendenciasEnvio" : "AlimentarComponentePdf");
    const auto falhar = [] { throw std::runtime_error("sessão recusada"); };
    GanchosInicio().VerificarPendenciasEnvio = pendencias ? std::function<void()>(falhar) : nullptr;
    GanchosInicio().AlimentarComponentePdf = pendencias ? nullptr : std::function<void()>(falhar);
    registros.clear();
    w->Route()->Open("ROUTE/SUPORTE");
    w->CarregaDadosEmpresa();
    ASSERT_TRUE(WaitFor([&] { return !registros.empty(); }));
    kv::core::TMyThread::Aguardar(10000);
    QApplication::processEvents();
    EXPECT_EQ(registros, (std::vector<std::pair<QString, QString>>{{QStringLiteral("ApplicationException"), QString()}}));
    EXPECT_EQ(Rota(), "ROUTE/SUPORTE");
  }
}

TEST_F(InicioTelas, EmptyStoredPasswordLeadsToTheReloginScreenWhichSignsInAgain) {
  ASSERT_TRUE(Acessar("operador@mercadoexemplo.com.br", "operador123").Ok());
  Exec("update usuario_logado set senha = ''");
  Exec("delete from config");
  kv::core::Usuario().PreencherDadosUsuario("101");
  w->show();
  ASSERT_TRUE(WaitFor([&] { return Rota() == "ROUTE/SINCRONIZAR_RECEBIMENTO"; })) << Rota();
  sandbox->ClearLog();
  w->CarregaDadosEmpresa();
  ASSERT_TRUE(WaitFor([&] { return Rota() == "ROUTE/AUTENTICAR"; })) << Rota();
  // The load signs in again with the stored credentials, blank password and all: the cached login,
  // whose password no longer matches, goes, and the server is asked (and refuses).
  EXPECT_EQ(sandbox->LogOf("/api/v1/Login/Logar").size(), 1u);
  kv::core::TMyThread::Aguardar(10000);
  QApplication::processEvents();
  EXPECT_TRUE(intervalos.empty()) << "no automatic thread without a password";

  auto* re = Tela<TFrmReautenticar>("ROUTE/AUTENTICAR");
  ASSERT_NE(re, nullptr);
  EXPECT_FALSE(w->BarraAtiva());
  EXPECT_EQ(re->edtEmail->text(), QStringLiteral("operador@mercadoexemplo.com.br"));
  EXPECT_TRUE(re->txtTexto->text().startsWith(QStringLiteral("Olá Otávio")));
  EXPECT_FALSE(re->btnAcessar->isEnabled());
  re->edtSenha->setText("errada");
  EXPECT_TRUE(re->btnAcessar->isEnabled());
  QTest::mouseClick(re->btnAcessar, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return Toast().startsWith(QStringLiteral("Desculpe, a senha informada não pertence ao usuário")); }));
  EXPECT_EQ(Rota(), "ROUTE/AUTENTICAR");
  EXPECT_FALSE(w->Aguardando()->isVisible());

  re->edtSenha->setText("operador123");
  QTest::mouseClick(re->btnAcessar, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return Rota() == "ROUTE/VENDAPDV"; })) << Rota();
  EXPECT_TRUE(w->BarraAtiva());
  EXPECT_EQ(kv::core::Usuario().DadosUsuario().Senha, "operador123");
}

TEST_F(InicioTelas, StoredLoginsWithoutAnOpenUserGoToTheDeviceUserChoice) {
  ASSERT_TRUE(Acessar("operador@mercadoexemplo.com.br", "operador123").Ok());
  kv::core::Usuario().SairDoUsuario();
  w->show();
  ASSERT_TRUE(WaitFor([&] { return Rota() == "ROUTE/CONTROLEUSUARIO"; })) << Rota();
  EXPECT_EQ(Tela<TTelaDestino>("ROUTE/CONTROLEUSUARIO")->params.value("acao", ""), "trocar_usuario");
}

TEST_F(InicioTelas, CompanyBoxSwitchesTheOpenCompanyOnlyWhenAnotherIsChosen) {
  ASSERT_TRUE(Acessar("operador@mercadoexemplo.com.br", "operador123").Ok());
  Exec("delete from config");
  Exec("insert into config (codigo, empresa_idpk, data_ultima_sincronizacao) values (1, 1, '2099-01-01 00:00:00')");
  // The sign-in brought the operator's second store (company 2) with its link.
  w->show();
  ASSERT_TRUE(WaitFor([&] { return Rota() == "ROUTE/VENDAPDV"; })) << Rota();
  EXPECT_EQ(w->QuantidadeEmpresas(), 2);

  // A sale in progress refuses the switch.
  ShellServices().VendaAberta = [] { return true; };
  w->TrocarEmpresa();
  EXPECT_EQ(w->EmpresaSelecionar(), nullptr);
  EXPECT_EQ(Toast(), QStringLiteral("Não é possível trocar de empresa com uma venda em aberto!"));
  ShellServices().VendaAberta = nullptr;

  // Closing without a choice keeps the company.
  Exec("update empresa set emp_logotipo_foto = null where emp_idpk = 1");
  w->TrocarEmpresa();
  auto* escolha = qobject_cast<TFrmEmpresaSelecionar*>(w->EmpresaSelecionar());
  ASSERT_NE(escolha, nullptr);
  EXPECT_EQ(escolha->QuantidadeCartoes(), 2);
  // A base-class frame without the base's white card: the corner inside the card's margin shows the
  // dimmed backdrop.
  EXPECT_TRUE(escolha->Cartao()->isHidden());
  EXPECT_NE(escolha->grab().toImage().pixelColor(15, 15), QColor(Qt::white));
  // A company without a logo shows the main window's default image; the border turns blue under the
  // pointer and back to grey after.
  auto* semLogo = escolha->findChild<TFrmCardEmpresa*>(QStringLiteral("TFrmCardEmpresa1"));
  ASSERT_NE(semLogo, nullptr);
  EXPECT_EQ(semLogo->ImgEmpresa->pixmap().toImage(), imgEmpresaDefault(32).toImage());
  QEvent entrar(QEvent::Enter), sair(QEvent::Leave);
  QCoreApplication::sendEvent(semLogo->Corpo(), &entrar);
  EXPECT_TRUE(semLogo->Corpo()->styleSheet().contains(QStringLiteral("#00ACFA")));
  QCoreApplication::sendEvent(semLogo->Corpo(), &sair);
  EXPECT_TRUE(semLogo->Corpo()->styleSheet().contains(QStringLiteral("#E5E7EB")));
  escolha->Fechar();
  ASSERT_TRUE(WaitFor([&] { return w->EmpresaSelecionar() == nullptr; }));
  EXPECT_EQ(kv::core::Usuario().DadosUsuario().EmpresaAbertaIdpk, "1");

  // Choosing the other company makes it the open one and shows it.
  w->TrocarEmpresa();
  escolha = qobject_cast<TFrmEmpresaSelecionar*>(w->EmpresaSelecionar());
  ASSERT_NE(escolha, nullptr);
  // A second tap on the card and a tap on the other card right after change nothing: the first
  // tap's company is the one opened.
  auto* cartao2 = escolha->findChild<QWidget*>(QStringLiteral("TFrmCardEmpresa2"));
  auto* cartao1 = escolha->findChild<QWidget*>(QStringLiteral("TFrmCardEmpresa1"));
  ASSERT_NE(cartao2, nullptr);
  ASSERT_NE(cartao1, nullptr);
  QTest::mouseClick(cartao2, Qt::LeftButton);
  EXPECT_FALSE(cartao2->isEnabled());
  QTest::mouseClick(cartao2, Qt::LeftButton);
  QTest::mouseClick(cartao1, Qt::LeftButton);
  EXPECT_EQ(escolha->EmpresaIdpk, QStringLiteral("2"));
  ASSERT_TRUE(WaitFor([&] { return w->EmpresaExibidaIdpk() == QStringLiteral("2"); }));
  EXPECT_EQ(kv::core::Usuario().DadosUsuario().EmpresaAbertaIdpk, "2");
  EXPECT_EQ(kv::sync::Sincronizacao().EmpresaIdpk(), "2");
}

TEST_F(InicioTelas, UserPhotoIsFetchedOnceAndShutdownStoresTheMenuAndBannerState) {
  // A profile picture stored on the server.
  QImage img(40, 40, QImage::Format_RGB32);
  img.fill(Qt::darkCyan);
  QByteArray png;
  QBuffer buf(&png);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "PNG");
  const auto up = sandbox->Request("POST", "/api/v1/Interno/ArquivoGerarUrl",
                                   Json{{"file_name", "foto-101.png"}, {"aws_bucket", "fotos"},
                                        {"file_base64", png.toBase64().toStdString()}}.dump());
  ASSERT_EQ(up.first, 200) << up.second;
  const std::string url = Json::parse(up.second).value("url", "");

  ASSERT_TRUE(Acessar("operador@mercadoexemplo.com.br", "operador123").Ok());
  Exec("update usuario set usu_imagem_perfil = '" + url + "' where usu_idpk = 101");
  Exec("delete from config");
  Exec("insert into config (codigo, empresa_idpk, data_ultima_sincronizacao) values (1, 1, '2099-01-01 00:00:00')");
  kv::core::Usuario().PreencherDadosUsuario("101");
  w->show();
  ASSERT_TRUE(WaitFor([&] { return Rota() == "ROUTE/VENDAPDV"; })) << Rota();
  ASSERT_TRUE(WaitFor([&] { return w->FotoUsuarioCarregada(); }));
  const QString arquivo = QString::fromStdString(kv::core::PegarDiretorioAplicacao()) + "imagens/usuario/foto-101.png";
  EXPECT_TRUE(QFile::exists(arquivo));
  // The cached file is used without asking the server again.
  sandbox->ClearLog();
  w->CarregarFotoUsuario();
  EXPECT_TRUE(w->FotoUsuarioCarregada());
  EXPECT_EQ(sandbox->LogOf("/arquivos/fotos/foto-101.png").size(), 0u);

  // A link of an earlier run's server, where nothing answers now: the default picture, nothing said.
  const auto textoFoto = QStringLiteral("Não foi possivel carregar a imagem do usuário: \r\n");
  const auto linhasFoto = [] {
    kv::core::AguardarLogsPendentes(5000);
    db::Query c(DM().conexaoLeitura);
    c.Open("select count(*) from erro where err_conteudo containing '\"CarregarFotoUsuario\"'");
    return c.Fields(0).AsInteger();
  };
  const int antes = linhasFoto();
  Exec("update usuario set usu_imagem_perfil = 'http://127.0.0.1:9/arquivos/fotos/antiga.png' where usu_idpk = 101");
  kv::core::Usuario().PreencherDadosUsuario("101");
  w->CarregarFotoUsuario();
  kv::core::TMyThread::Aguardar(15000);
  QApplication::processEvents();
  EXPECT_FALSE(w->FotoUsuarioCarregada());
  EXPECT_FALSE(w->MensagemAviso()->isVisible() && w->MensagemAviso()->Mensagem().startsWith(textoFoto));
  EXPECT_EQ(linhasFoto(), antes);

  // A file that comes but is not a picture: the default picture, and the operator is told why (the
  // reason also goes to the log).
  const auto quebrada = sandbox->Request("POST", "/api/v1/Interno/ArquivoGerarUrl",
                                         Json{{"file_name", "quebrada-101.png"}, {"aws_bucket", "fotos"},
                                              {"file_base64", QByteArray("não é imagem").toBase64().toStdString()}}.dump());
  ASSERT_EQ(quebrada.first, 200) << quebrada.second;
  Exec("update usuario set usu_imagem_perfil = '" + Json::parse(quebrada.second).value("url", "") +
       "' where usu_idpk = 101");
  kv::core::Usuario().PreencherDadosUsuario("101");
  w->CarregarFotoUsuario();
  kv::core::TMyThread::Aguardar(15000);
  QApplication::processEvents();
  EXPECT_FALSE(w->FotoUsuarioCarregada());
  EXPECT_TRUE(WaitFor([&] { return w->MensagemAviso()->isVisible(); }, 3000));
  EXPECT_TRUE(w->MensagemAviso()->Mensagem().startsWith(textoFoto)) << w->MensagemAviso()->Mensagem().toStdString();
  EXPECT_EQ(linhasFoto(), antes + 1);

  ShellServices().SalvarEstadoAbaMenu(false);
  ShellServices().SalvarEstadoBannerVenda();
  db::Query q(DM().conexaoLeitura);
  q.Open("select aba_menu_padrao, banner_venda_aberto from config where empresa_idpk = 1");
  EXPECT_EQ(q.FieldByName("aba_menu_padrao").AsString(), "fechada");
  EXPECT_EQ(q.FieldByName("banner_venda_aberto").AsString(), "N");
  ShellServices().SalvarEstadoAbaMenu(true);
  q.Open("select aba_menu_padrao from config where empresa_idpk = 1");
  EXPECT_EQ(q.FieldByName("aba_menu_padrao").AsString(), "aberta");
}

// Runtime files that cannot be fetched stop the start-up on the splash with its error, and nothing
// keeps turning there.
TEST_F(InicioTelas, SplashErrorStopsTheSpinner) {
  const QString schemas = QString::fromStdString(kv::core::PegarDiretorioAplicacao()) + "Schemas";
  QDir(schemas).removeRecursively();
  const std::string repositorio = kv::core::Atualizacao().RepositorioUrl;
  kv::core::Atualizacao().RepositorioUrl = "http://127.0.0.1:1";
  w->show();
  TFrmSplash* splash = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (splash = Tela<TFrmSplash>("ROUTE/SPLASH")) && splash->Concluido(); }, 20000));
  kv::core::Atualizacao().RepositorioUrl = repositorio;
  QDir().mkpath(schemas);
  EXPECT_TRUE(splash->ErroVisivel());
  EXPECT_FALSE(splash->Carregando());
}

// A database that cannot be opened stops the start-up on the splash with its whole reason: a long
// data folder path wraps instead of being cut, on the smallest screen.
TEST_F(InicioTelas, AnUnusableDatabaseShowsItsWholeReasonOnTheSplash) {
  const std::string antes = DM().GetDataFolder();
  const std::string home = kv::test::NewTempDir("home") + "/" + std::string(70, 'p') + "/" + std::string(70, 'q');
  std::filesystem::create_directories(home + "/database");
  std::ofstream(home + "/database/BASE.FDB") << std::string(8192, 'x');
  DM().SetDataFolder(home);
  DM().DataModuleCreate();
  w->resize(1024, 768);
  w->show();
  TFrmSplash* splash = nullptr;
  const bool concluido = WaitFor([&] { return (splash = Tela<TFrmSplash>("ROUTE/SPLASH")) && splash->Concluido(); }, 20000);
  DM().SetDataFolder(antes);
  DM().DataModuleCreate();
  ASSERT_TRUE(concluido);
  EXPECT_EQ(splash->Decisao().acao, TAcaoInicio::ErroBanco);
  EXPECT_FALSE(splash->Carregando());
  WaitFor([] { return false; }, 100);  // nothing goes on from there
  EXPECT_EQ(Rota(), "ROUTE/SPLASH");
  auto* erro = splash->findChild<QLabel*>(QStringLiteral("txtErro"));
  ASSERT_NE(erro, nullptr);
  ASSERT_TRUE(erro->isVisible());
  QString texto = erro->text();
  texto.remove(QChar(0x200B));
  EXPECT_TRUE(texto.contains(QString::fromStdString(home + "/database/BASE.FDB"))) << texto.toStdString();
  EXPECT_TRUE(texto.contains(QStringLiteral("não é um banco de dados"))) << texto.toStdString();
  // All of it shows: the window did not grow past the screen for it, the label is as tall as its
  // wrapped text needs and lies inside the window.
  EXPECT_LE(w->minimumSizeHint().width(), 1024);
  EXPECT_LE(w->width(), 1024);
  EXPECT_GE(erro->height(), erro->heightForWidth(erro->width()));
  EXPECT_TRUE(w->rect().contains(QRect(erro->mapTo(w.get(), QPoint(0, 0)), erro->size())));
  EXPECT_LE(erro->sizeHint().width(), erro->width());
}

TEST_F(InicioTelas, VersionBelowTheMinimumStopsOnTheSplashWithTheUpdatePrompt) {
  // The repository's newer version with a minimum above this program, and its package.
  const std::string tmp = kv::test::NewTempDir("upd");
  kv::test::WriteZip(tmp + "/k.zip", {{"korvessa-local", "#!/bin/sh\necho nova\n", 0755}});
  ASSERT_EQ(sandbox->Request("PUT", "/korvessaLocal/versao.json", R"({"versao": "99.0.0.0", "versao_minima": "98.0.0.0"})").first, 200);
  ASSERT_EQ(sandbox->Request("PUT", "/korvessaLocal/linux64/Korvessa.zip", kv::test::ReadAll(tmp + "/k.zip")).first, 200);
  auto& a = kv::core::Atualizacao();
  a.CaminhoExecutavel = tmp + "/korvessa-local";
  {
    std::ofstream f(a.CaminhoExecutavel);
    f << "#!/bin/sh\necho velha\n";
  }
  ::chmod(a.CaminhoExecutavel.c_str(), 0755);

  w->show();
  ASSERT_TRUE(WaitFor([&] { return w->MensagemPerguntaExiste() && w->MensagemPergunta()->isVisible(); })) << Rota();
  auto* p = w->MensagemPergunta();
  EXPECT_EQ(p->Mensagem(), QStringLiteral("Nova versão disponível! (99000)\r\n\r\nEsta atualização é obrigatória para continuar "
                                          "utilizando o Korvessa."));
  EXPECT_TRUE(p->CaptionSim().startsWith(QStringLiteral("Atualizar")));
  EXPECT_TRUE(p->CaptionNao().startsWith(QStringLiteral("Fechar sistema")));
  EXPECT_EQ(Rota(), "ROUTE/SPLASH");
  EXPECT_TRUE(QFile::exists(QString::fromStdString(kv::core::PegarDiretorioAplicacao() + "Korvessa99000.zip")));

  // "Atualizar": the executable is swapped, the old one kept, and the program asks to be reopened.
  p->ActSim();
  ASSERT_TRUE(WaitFor([&] { return p->isVisible() && p->Mensagem().startsWith(QStringLiteral("Korvessa Atualizado!")); }));
  EXPECT_EQ(p->Mensagem(), QStringLiteral("Korvessa Atualizado!\r\n\r\nReabra o Korvessa para concluir."));
  EXPECT_EQ(kv::test::ReadAll(a.CaminhoExecutavel), "#!/bin/sh\necho nova\n");
  EXPECT_EQ(kv::test::ReadAll(a.CaminhoExecutavel + "_old"), "#!/bin/sh\necho velha\n");
  EXPECT_EQ(Rota(), "ROUTE/SPLASH");
  ASSERT_EQ(sandbox->Request("PUT", "/korvessaLocal/versao.json", "{}").first, 200);
}

TEST_F(InicioTelas, ReloginScreenSwitchesUserOrLogsOffErasingTheDatabase) {
  if (!kv::test::NoProcessoProprio()) return;
  ASSERT_TRUE(Acessar("operador@mercadoexemplo.com.br", "operador123").Ok());
  w->show();
  ASSERT_TRUE(WaitFor([&] { return Rota() == "ROUTE/SINCRONIZAR_RECEBIMENTO"; })) << Rota();
  w->Route()->Open("ROUTE/AUTENTICAR", TRouteParams::New());
  ASSERT_TRUE(WaitFor([&] { return Rota() == "ROUTE/AUTENTICAR"; }));
  auto* re = Tela<TFrmReautenticar>("ROUTE/AUTENTICAR");
  ASSERT_NE(re, nullptr);

  // "Trocar usuário": "Não" stays, "Sim" opens the device-user screen to switch.
  QTest::mouseClick(re->btnTrocarUsuario, Qt::LeftButton);
  ASSERT_TRUE(w->MensagemPerguntaExiste() && w->MensagemPergunta()->isVisible());
  EXPECT_EQ(w->MensagemPergunta()->Mensagem(), QStringLiteral("Deseja realmente trocar de usuário?"));
  w->MensagemPergunta()->ActNao();
  EXPECT_EQ(Rota(), "ROUTE/AUTENTICAR");
  QTest::mouseClick(re->btnTrocarUsuario, Qt::LeftButton);
  w->MensagemPergunta()->ActSim();
  ASSERT_TRUE(WaitFor([&] { return Rota() == "ROUTE/CONTROLEUSUARIO"; }));
  EXPECT_EQ(Tela<TTelaDestino>("ROUTE/CONTROLEUSUARIO")->params.value("acao", ""), "trocar_usuario");

  // "Desconectar conta": the database is backed up and deleted.
  w->Route()->Open("ROUTE/AUTENTICAR", TRouteParams::New());
  ASSERT_TRUE(WaitFor([&] { return Rota() == "ROUTE/AUTENTICAR"; }));
  QTest::mouseClick(re->btnLogout, Qt::LeftButton);
  EXPECT_TRUE(w->MensagemPergunta()->Mensagem().startsWith(QStringLiteral("Deseja realmente efetuar o logof")));
  EXPECT_TRUE(w->MensagemPergunta()->CaptionSim().startsWith(QStringLiteral("Fazer logof")));
  const QString banco = QString::fromStdString(DM().DatabasePath());
  ASSERT_TRUE(QFile::exists(banco));
  w->MensagemPergunta()->ActSim();
  ASSERT_TRUE(WaitFor([&] { return !QFile::exists(banco); }));
  const QDir backup(QFileInfo(banco).absolutePath() + QStringLiteral("/backup"));
  EXPECT_FALSE(backup.entryList({QStringLiteral("*BASE.FDB")}, QDir::Files).isEmpty());
}

// "Desconectar usuário" waits while the open sale holds any line: one whose lines were all cancelled
// too. A sale with no line lets the user go to the device-user control.
TEST_F(InicioTelas, LogOffWaitsWhileTheOpenSaleHoldsAnyLineCancelledOnesIncluded) {
  ASSERT_TRUE(Acessar("operador@mercadoexemplo.com.br", "operador123").Ok());
  w->show();
  // The start ends on the first download or, after an earlier case stored a mark, on the counter.
  ASSERT_TRUE(WaitFor([&] { return Rota() == "ROUTE/SINCRONIZAR_RECEBIMENTO" || Rota() == "ROUTE/VENDAPDV"; }, 20000))
      << Rota();
  kv::core::TMyThread::Aguardar(10000);
  const std::string inicio = Rota();
  Exec("insert into venda (ven_idpk, ven_empresa_idpk, ven_numero, ven_data, ven_status) "
       "values (-71, 1, 71, current_date, 'Aberta')");
  Exec("insert into venda_itens (vei_idpk, vei_venda_idpk, vei_produto_nome, vei_quantidade, vei_valor_unitario, "
       "vei_valor_total, situacao) values (-71, -71, 'Caneta azul', 1, 2.5, 2.5, 'C')");
  TVendaFechamento venda;
  venda.status = "Aberta";
  venda.temItens = false;  // no active item: the only line was cancelled
  ShellServices().VendaAtual = [&] { return std::optional<TVendaFechamento>(venda); };
  auto& ui = kv::sync::SincronizacaoUI();
  const auto idAnterior = ui.VendaAbertaIdpk;
  ui.VendaAbertaIdpk = [] { return std::string("-71"); };
  int trabalhos = 0;
  ShellServices().DesconectarTrabalho = [&] { ++trabalhos; };

  w->DesconectarUsuario();
  EXPECT_EQ(Toast(), QStringLiteral("Existe uma venda em andamento!"));
  EXPECT_FALSE(w->Aguardando()->isVisible());
  QTest::qWait(100);
  EXPECT_EQ(trabalhos, 0);
  EXPECT_EQ(Rota(), inicio);

  Exec("delete from venda_itens where vei_venda_idpk = -71");
  w->MensagemAviso()->hide();
  w->DesconectarUsuario();
  EXPECT_TRUE(WaitFor([&] { return Rota() == "ROUTE/CONTROLEUSUARIO"; }, 20000)) << Rota();
  EXPECT_EQ(trabalhos, 1);
  EXPECT_NE(Toast(), QStringLiteral("Existe uma venda em andamento!"));

  // A reload of the open company that fails after the work still closes the wait overlay.
  ShellServices().DesconectarTrabalho = [] { kv::core::DM().conexaoLeitura.Disconnect(); };
  w->DesconectarUsuario();
  EXPECT_TRUE(WaitFor([&] { return !kv::core::DM().conexaoLeitura.Connected(); }, 20000));
  EXPECT_TRUE(WaitFor([&] { return !w->Aguardando()->isVisible(); }, 20000));
  kv::core::DM().conexaoLeitura.Connect();

  ui.VendaAbertaIdpk = idAnterior;
  Exec("delete from venda where ven_idpk = -71");
}
