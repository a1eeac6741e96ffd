// The users of the device, on a real database against the sandbox over loopback HTTP: the sign-in of
// the device-user control online and offline, what a refusal leaves alone, the stored logins' pages and
// search, the signed-in users screen's removal, both screens' modes, and their screenshots.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "backoffice/controle_usuario.h"
#include "backoffice/screens/frm_usuario_controle.h"
#include "backoffice/screens/frm_usuario_logado.h"
#include "backoffice/screens/lista_usuarios_logados.h"
#include "backoffice/screens/registro_backoffice.h"
#include "core/classe_parametros.h"
#include "core/classe_usuario.h"
#include "core/db/query.h"
#include "core/dm.h"
#include "core/resource_thread.h"
#include "shell/login.h"
#include "shell/screens/frm_background.h"
#include "shell/screens/frm_empresa_selecionar.h"
#include "shell/screens/login_widgets.h"
#include "shell/screens/mensagem_aviso.h"
#include "shell/screens/mensagem_pergunta.h"
#include "shell/screens/programa.h"
#include "shell/screens/screen_registry.h"
#include "shell/shell_services.h"
#include "support/db_template.h"
#include "support/test_env.h"
#include "sync/api_config.h"
#include "sync/sandbox_fixture.h"
#include "sync/sandbox_programa.h"
#include "sync/sincronizacao_global.h"
#include "sync/sincronizacao_interno.h"

using kv::core::DM;
namespace db = kv::db;
using namespace kv::backoffice;

namespace {

constexpr const char* kOperador = "operador@mercadoexemplo.com.br";
constexpr const char* kSupervisor = "supervisor@mercadoexemplo.com.br";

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

long long Contar(const std::string& sql) {
  db::Query q(DM().conexaoLeitura);
  q.Open(sql);
  return q.Fields(0).AsLargeInt();
}

// Every stored login as one text: what a refusal must leave as it was.
std::string Logins() {
  db::Query q(DM().conexaoLeitura);
  q.Open("select usuario_idpk, email, senha, token_auth, aberto, empresa_aberta_idpk from usuario_logado order by usuario_idpk");
  std::string s;
  while (!q.Eof()) {
    for (int i = 0; i < 6; ++i) s += q.Fields(i).AsString() + "|";
    s += "\n";
    q.Next();
  }
  return s;
}

void InserirLogin(int id, const std::string& nome, const std::string& email, int aberto) {
  Exec("insert into usuario_logado (usuario_idpk, nome, email, senha, empresa_aberta_idpk, aberto, autenticado) values (" +
       std::to_string(id) + ", '" + nome + "', '" + email + "', 'segredo', 1, " + std::to_string(aberto) + ", 1)");
}

class UsuariosDispositivo : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    sandbox = kv::test::AbrirSandboxPrograma();
    qApp->setStyleSheet(kv::shell::EstiloPrograma());
    kv::shell::RegisterShellScreens();
    RegisterBackofficeScreens();
  }
  static void TearDownTestSuite() {
    kv::test::FecharSandboxPrograma(sandbox);
  }
  void SetUp() override {
    for (const char* t : {"usuario_logado", "usuario_empresa", "config", "empresa_slug", "empresa", "usuario", "erro"})
      Exec(std::string("delete from ") + t);
    kv::core::Usuario().LimparUsuario();
    sandbox->ClearFaults();
    kv::shell::ShellServices() = kv::shell::TShellServices{};
    kv::core::Parametros().LoadParams(
        R"([{"name": "senha_supervisor", "value": ""}, {"name": "excluir_usuario_logado", "value": "N"}])");
  }
  void TearDown() override {
    kv::core::TMyThread::Aguardar(10000);
    janela.reset();
  }

  void AbrirJanela(int largura = 1366, int altura = 768) {
    janela = std::make_unique<kv::shell::TFrmBackGround>();
    janela->resize(largura, altura);
    janela->show();
    ASSERT_TRUE(WaitFor([&] { return janela->Route() != nullptr; }));
  }
  template <typename T>
  T* Abrir(const char* rota, kv::shell::IRouteParams params = nullptr) {
    janela->Route()->Open(rota, params);
    QApplication::processEvents();
    auto f = janela->Route()->ActiveFrame();
    return f && f->getRoute() == rota ? dynamic_cast<T*>(f->getReference()) : nullptr;
  }
  void Foto(const QString& nome) {
    QApplication::processEvents();
    const QString pasta = QString::fromStdString(kv::test::BinaryPath("artifacts/screenshots"));
    QDir().mkpath(pasta);
    const QImage img = janela->grab().toImage();
    EXPECT_EQ(img.size(), janela->size());
    EXPECT_TRUE(img.save(pasta + QStringLiteral("/") + nome + QStringLiteral("-%1x%2.png").arg(janela->width()).arg(janela->height())));
  }

  static kv::test::SandboxProcess* sandbox;
  std::unique_ptr<kv::shell::TFrmBackGround> janela;
};
kv::test::SandboxProcess* UsuariosDispositivo::sandbox = nullptr;

}  // namespace

TEST_F(UsuariosDispositivo, OnlineSignInStoresANewUserWithItsCompaniesAndAKnownOneGoesToTheCompanyLoad) {
  auto r = AcessarDispositivo(kOperador, "operador123", true);
  ASSERT_TRUE(r.Ok()) << r.mensagem.toStdString();
  EXPECT_EQ(r.tipo, TAcessoDispositivo::PrimeiraSincronizacao);
  EXPECT_EQ(kv::core::Usuario().DadosUsuario().Idpk, "101");
  EXPECT_EQ(Logins().substr(0, 4), "101|");
  EXPECT_EQ(Contar("select count(*) from usuario_logado where usuario_idpk = 101 and aberto = 1 and autenticado = 1 "
                   "and senha = 'operador123' and empresa_aberta_idpk = 1"), 1);
  // Both stores the operator works in, with their links.
  EXPECT_EQ(Contar("select count(*) from empresa where emp_idpk in (1, 2)"), 2);
  EXPECT_EQ(Contar("select count(*) from usuario_empresa where use_usuario_idpk = 101"), 2);
  // Stored with the finance days of a new sign-in here: Saturday on, Sunday and holidays off.
  EXPECT_EQ(Contar("select count(*) from empresa where emp_idpk in (1, 2) and emp_financeiro_domingo = 0 and "
                   "emp_financeiro_sabado = 1 and emp_financeiro_feriado = 0"), 2);

  // A second account signs in: only it stays open.
  r = AcessarDispositivo(kSupervisor, "supervisor123", true);
  EXPECT_EQ(r.tipo, TAcessoDispositivo::PrimeiraSincronizacao);
  EXPECT_EQ(Contar("select count(*) from usuario_logado where aberto = 1"), 1);
  EXPECT_EQ(kv::core::Usuario().DadosUsuario().Idpk, "102");

  // The operator again: seen before, so the new token is kept and the company is loaded.
  Exec("update usuario_logado set token_auth = 'velho', senha = 'antiga' where usuario_idpk = 101");
  r = AcessarDispositivo(kOperador, "operador123", true);
  EXPECT_EQ(r.tipo, TAcessoDispositivo::CarregarEmpresa);
  EXPECT_EQ(Contar("select count(*) from usuario_logado where usuario_idpk = 101 and aberto = 1 and "
                   "senha = 'operador123' and token_auth <> 'velho'"), 1);
}

TEST_F(UsuariosDispositivo, RefusalsShowTheirMessageAndChangeNoStoredLogin) {
  ASSERT_TRUE(AcessarDispositivo(kOperador, "operador123", true).Ok());
  ASSERT_TRUE(AcessarDispositivo(kSupervisor, "supervisor123", true).Ok());
  const std::string antes = Logins();
  const QString naoCompreendida = QString::fromStdString(kv::sync::MensagemRespostaNaoCompreendida());
  struct Caso {
    const char* nome;
    const char* email;
    const char* senha;
    bool online;
    const char* semJson;  // the server path that answers with a body that is not JSON, if any
    TAcessoDispositivo::Tipo tipo;
    QString mensagem;
    const char* tipoMensagem;
  };
  const std::vector<Caso> casos = {
      {"blank password", kOperador, "   ", true, nullptr, TAcessoDispositivo::CamposVazios,
       QStringLiteral("Desculpe, usuário ou senha não informado."), "erro"},
      {"blank e-mail", "", "operador123", false, nullptr, TAcessoDispositivo::CamposVazios,
       QStringLiteral("Desculpe, usuário ou senha não informado."), "erro"},
      {"wrong password online", kOperador, "errada", true, nullptr, TAcessoDispositivo::Recusado,
       QStringLiteral("Desculpe, usuário ou senha não encontrados."), "erro"},
      {"wrong password offline", kOperador, "errada", false, nullptr, TAcessoDispositivo::SemContaOffline,
       QStringLiteral("Dispositivo sem conexão de internet.\r\n\r\nDados informados incorretamente!\r\n"
                      "É necessário entrar com uma conta ja adicionada ao PDV!"),
       "aviso"},
      {"never signed in here, offline", "marcos.ramos@mercadoexemplo.com.br", "x", false, nullptr,
       TAcessoDispositivo::SemContaOffline, MensagemSemContaOffline(), "aviso"},
      // An answer that cannot be read is no refusal of the credentials...
      {"unreadable sign-in answer", kOperador, "operador123", true, "/api/v1/Login/Logar", TAcessoDispositivo::Recusado,
       naoCompreendida, "aviso"},
      // ...and a probe answered with one is no missing connection.
      {"unreadable probe answer, offline", kOperador, "errada", false, "/api/v1/Interno/Test",
       TAcessoDispositivo::SemContaOffline, naoCompreendida, "aviso"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    sandbox->ClearFaults();
    if (c.semJson) sandbox->AddFault({{"path", c.semJson}, {"kind", "nonjson"}});
    // The screen's worker probes the server first and signs in offline when the probe fails.
    if (!c.online && c.semJson) EXPECT_FALSE(kv::sync::Sincronizacao().Interno().TestarServidorOnline());
    const auto r = AcessarDispositivo(c.email, c.senha, c.online);
    EXPECT_FALSE(r.Ok());
    EXPECT_EQ(r.tipo, c.tipo);
    EXPECT_EQ(r.mensagem, c.mensagem);
    EXPECT_EQ(r.tipoMensagem, QString::fromLatin1(c.tipoMensagem));
    EXPECT_EQ(Logins(), antes);
    EXPECT_EQ(kv::core::Usuario().DadosUsuario().Idpk, "102");
  }
  sandbox->ClearFaults();
  EXPECT_TRUE(kv::sync::Sincronizacao().Interno().TestarServidorOnline());
}

TEST_F(UsuariosDispositivo, OfflineOpensAStoredLoginComparedWithoutBlanksButNotARemovedOne) {
  ASSERT_TRUE(AcessarDispositivo(kOperador, "operador123", true).Ok());
  ASSERT_TRUE(AcessarDispositivo(kSupervisor, "supervisor123", true).Ok());
  sandbox->ClearLog();
  auto r = AcessarDispositivo("  operador@mercadoexemplo.com.br ", " operador123  ", false);
  EXPECT_EQ(r.tipo, TAcessoDispositivo::CarregarEmpresa);
  EXPECT_EQ(kv::core::Usuario().DadosUsuario().Idpk, "101");
  EXPECT_TRUE(sandbox->LogOf("/api/v1/Login/Logar").empty());

  // Removed from the device, the supervisor cannot come back without the server.
  kv::core::Usuario().RemoverUsuarioLogado("102");
  const std::string antes = Logins();
  r = AcessarDispositivo(kSupervisor, "supervisor123", false);
  EXPECT_EQ(r.tipo, TAcessoDispositivo::SemContaOffline);
  EXPECT_EQ(Logins(), antes);
  // The user's other rows stay.
  EXPECT_EQ(Contar("select count(*) from usuario where usu_idpk = 102"), 1);
}

TEST_F(UsuariosDispositivo, AUserWithoutCompaniesIsStoredWithCompanyZero) {
  sandbox->PutRows("usuario", {{{"usu_idpk", 150}, {"usu_sistema_idpk", 1}, {"usu_nome", "Nina Sem Loja"},
                                {"usu_email", "nina@exemplo.com.br"}, {"usu_senha", "nina123"}}});
  const auto r = AcessarDispositivo("nina@exemplo.com.br", "nina123", true);
  EXPECT_EQ(r.tipo, TAcessoDispositivo::PrimeiraSincronizacao);
  EXPECT_EQ(Contar("select count(*) from usuario_logado where usuario_idpk = 150 and empresa_aberta_idpk = 0 and aberto = 1"), 1);
  EXPECT_EQ(Contar("select count(*) from usuario_empresa where use_usuario_idpk = 150"), 0);
}

TEST_F(UsuariosDispositivo, AFailedCompanyWriteLeavesNoRowOfTheSignIn) {
  // The server's answer carries a company the device cannot store.
  const kv::core::Json resposta = {
      {"status", "sucesso"}, {"token", "t"}, {"usu_idpk", 160}, {"usu_nome", "Rui"}, {"usu_email", "rui@exemplo.com.br"},
      {"usuario_empresa",
       {{{"use_idpk", 901}, {"use_usuario_idpk", 160}, {"use_empresa_idpk", 9},
         {"usuario", {{"usu_idpk", 160}, {"usu_nome", "Rui"}}},
         {"empresa", {{{"emp_idpk", "nove"}, {"emp_nome_razaosocial", "Loja"}}}}}}}};
  sandbox->AddFault({{"path", "/api/v1/Login/Logar"}, {"kind", "status"}, {"status", 200}, {"body", resposta.dump()}});
  const auto r = AcessarDispositivo("rui@exemplo.com.br", "rui123", true);
  EXPECT_EQ(r.tipo, TAcessoDispositivo::FalhaGravacao);
  // The failure's own message, in Portuguese.
  EXPECT_EQ(r.mensagem, QStringLiteral("Chave inválida: nove"));
  EXPECT_EQ(r.tipoMensagem, QStringLiteral("erro"));
  EXPECT_EQ(Logins(), "");
  EXPECT_EQ(Contar("select count(*) from usuario where usu_idpk = 160"), 0);
  // The log is written by a worker.
  EXPECT_TRUE(WaitFor([] { return Contar("select count(*) from erro where err_conteudo containing 'SalvarLogin/Empresa'") > 0; }));
  // The whole write's failure is the transaction's entry here, not the sign-in's "SalvarLogin".
  EXPECT_TRUE(WaitFor([] {
    return Contar("select count(*) from erro where err_conteudo containing '\"funcao\":\"ExecInTransaction\"'") > 0;
  }));
  EXPECT_EQ(Contar("select count(*) from erro where err_conteudo containing '\"funcao\":\"SalvarLogin\"'"), 0);
}

// A first sign-in here stores its companies charging on Saturdays, not on Sundays or holidays,
// whatever the answer says.
TEST_F(UsuariosDispositivo, StoredCompaniesChargeOnSaturdaysOnly) {
  const kv::core::Json resposta = {
      {"status", "sucesso"}, {"token", "t"}, {"usu_idpk", 170}, {"usu_nome", "Lia"}, {"usu_email", "lia@exemplo.com.br"},
      {"usuario_empresa",
       {{{"use_idpk", 902}, {"use_usuario_idpk", 170}, {"use_empresa_idpk", 17},
         {"usuario", {{"usu_idpk", 170}, {"usu_sistema_idpk", 1}, {"usu_nome", "Lia"}}},
         {"empresa", {{{"emp_idpk", 17}, {"emp_sistema_idpk", 1}, {"emp_nome_razaosocial", "Loja"},
                       {"emp_financeiro_domingo", 1}, {"emp_financeiro_sabado", 0}, {"emp_financeiro_feriado", 1}}}}}}}};
  sandbox->AddFault({{"path", "/api/v1/Login/Logar"}, {"kind", "status"}, {"status", 200}, {"body", resposta.dump()}});
  const auto r = AcessarDispositivo("lia@exemplo.com.br", "lia123", true);
  ASSERT_EQ(r.tipo, TAcessoDispositivo::PrimeiraSincronizacao) << r.mensagem.toStdString();
  EXPECT_EQ(Contar("select count(*) from empresa where emp_idpk = 17 and emp_financeiro_domingo = 0 and "
                   "emp_financeiro_sabado = 1 and emp_financeiro_feriado = 0"), 1);
}

TEST_F(UsuariosDispositivo, StoredLoginsComeInPagesByNameAndASearchIgnoresAccents) {
  for (int i = 0; i < 20; ++i) InserirLogin(500 + i, "Usuário " + std::string(1, static_cast<char>('A' + i)), "u" + std::to_string(i) + "@x.com", 0);
  InserirLogin(102, "Sílvia Supervisora", kSupervisor, 0);
  const auto primeira = ConsultarUsuariosLogados(0);
  ASSERT_EQ(primeira.size(), 15u);
  EXPECT_EQ(primeira[0].Nome, "Sílvia Supervisora");
  EXPECT_EQ(ConsultarUsuariosLogados(15).size(), 6u);
  EXPECT_TRUE(ConsultarUsuariosLogados(21).empty());
  for (const char* busca : {"silvia", "SÍLVIA", "supervisor@"}) {
    SCOPED_TRACE(busca);
    const auto achados = ConsultarUsuariosLogados(0, busca);
    ASSERT_EQ(achados.size(), 1u);
    EXPECT_EQ(achados[0].Idpk, "102");
  }
  // Pasted far past the e-mail's width: nothing, without an error; an e-mail as wide as its column is
  // found, by itself or with more text after it.
  const std::string email = std::string(71, 'l') + "@x.com.br";
  InserirLogin(103, "Longo", email, 0);
  const std::string z(1500, 'z');
  for (const auto& [busca, achados] : std::vector<std::pair<std::string, size_t>>{{z, 0}, {email, 1}, {email + z, 1}}) {
    SCOPED_TRACE(busca.size());
    std::vector<TUsuarioLogadoLinha> r;
    EXPECT_NO_THROW(r = ConsultarUsuariosLogados(0, busca));
    EXPECT_EQ(r.size(), achados);
  }
}

TEST_F(UsuariosDispositivo, SignedInUsersScreenRemovesAnotherLoginAfterTheQuestions) {
  InserirLogin(101, "Otávio Operador", kOperador, 1);
  InserirLogin(102, "Sílvia Supervisora", kSupervisor, 0);
  for (int i = 0; i < 18; ++i) InserirLogin(600 + i, "Vendedor " + std::to_string(10 + i), "v" + std::to_string(i) + "@x.com", 0);
  kv::core::Usuario().PreencherDadosUsuarioAberto();
  QStringList prompts;
  bool liberar = false;
  kv::shell::ShellServices().SolicitarSenhaSupervisor = [&](const QString& d, std::function<void()> ok) {
    prompts << d;
    if (liberar) ok();
  };
  AbrirJanela();
  auto* tela = Abrir<TFrmUsuarioLogado>("ROUTE/USUARIOLOGADO");
  ASSERT_NE(tela, nullptr);
  // 20 logins: the first page of 15, then the rest once the last card shows up and is painted.
  ASSERT_TRUE(WaitFor([&] { return tela->Lista()->Quantidade() >= 15; }));
  auto* rolagem = tela->Lista()->findChild<QScrollArea*>(QStringLiteral("lbUsuarios"));
  ASSERT_NE(rolagem, nullptr);
  auto rolarAteOFim = [&] {
    rolagem->verticalScrollBar()->setValue(rolagem->verticalScrollBar()->maximum());
    return tela->Lista()->Quantidade();
  };
  ASSERT_TRUE(WaitFor([&] { return rolarAteOFim() == 20; })) << tela->Lista()->Quantidade();
  auto margemEmail = [&] { return tela->Lista()->findChild<QWidget*>(QStringLiteral("cabecalhoLista"))->layout()->contentsMargins().right(); };
  // The "Email" header sits over the cards' delete area, 20 further in while the cards overflow.
  EXPECT_EQ(margemEmail(), 69);
  auto cartao = [&](const char* id) -> TFrmCardUsuario* {
    for (auto& c : tela->Lista()->Cartoes())
      if (c && c->UsuarioIdpk == id) return c;
    return nullptr;
  };
  ASSERT_NE(cartao("101"), nullptr);
  // Each card is named after its class and the number of cards before it, across pages; the style
  // (white card, grey bottom rule) still reaches it.
  const auto& cartoes = tela->Lista()->Cartoes();
  for (size_t i : {size_t{0}, size_t{14}, size_t{15}, size_t{19}})
    EXPECT_EQ(cartoes[i]->objectName(), QStringLiteral("TFrmCardUsuario%1").arg(i));
  {
    const QImage img = cartoes[0]->grab().toImage();
    EXPECT_EQ(img.pixelColor(img.width() / 2, img.height() - 1).name(), QStringLiteral("#e5e7eb"));
  }
  EXPECT_TRUE(cartao("101")->RcExcluir->isHidden());
  EXPECT_FALSE(cartao("102")->RcExcluir->isHidden());
  Foto(QStringLiteral("usuarios-logados"));

  // "Não" keeps it.
  QTest::mouseClick(cartao("102")->RcExcluir, Qt::LeftButton);
  auto* pergunta = janela->MensagemPergunta();
  ASSERT_TRUE(pergunta->isVisible());
  EXPECT_EQ(pergunta->Mensagem(), QStringLiteral("Deseja realmente excluir o usuário?"));
  pergunta->ActNao();
  EXPECT_EQ(Contar("select count(*) from usuario_logado where usuario_idpk = 102"), 1);

  // Protected by the supervisor password: a refused prompt asks nothing more.
  kv::core::Parametros().SetValueByProperty("senha_supervisor", "1234");
  kv::core::Parametros().SetValueByProperty("excluir_usuario_logado", "S");
  QTest::mouseClick(cartao("102")->RcExcluir, Qt::LeftButton);
  EXPECT_EQ(prompts, QStringList{QStringLiteral("EXCLUIR USUÁRIO LOGADO")});
  EXPECT_FALSE(pergunta->isVisible());
  liberar = true;
  QTest::mouseClick(cartao("102")->RcExcluir, Qt::LeftButton);
  ASSERT_TRUE(pergunta->isVisible());
  pergunta->ActSim();
  EXPECT_EQ(Contar("select count(*) from usuario_logado where usuario_idpk = 102"), 0);
  EXPECT_EQ(Contar("select count(*) from usuario_logado"), 19);
  // Listed again from the first page.
  EXPECT_EQ(tela->Lista()->Quantidade(), 15);
  EXPECT_TRUE(WaitFor([&] { return rolarAteOFim() == 19 && !cartao("102"); }));

  // The search lists by the typed text after its pause.
  QTest::keyClicks(tela->edtBuscar, "otavio");
  ASSERT_TRUE(WaitFor([&] { return tela->Lista()->Quantidade() == 1; }));
  EXPECT_NE(cartao("101"), nullptr);
  EXPECT_EQ(margemEmail(), 49);
  EXPECT_FALSE(tela->rcApagar->isHidden());

  // "Adicionar usuário" leads to the device-user control in its add mode.
  QTest::mouseClick(tela->btnFiltro, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return janela->Route()->ActiveRoute() == "ROUTE/CONTROLEUSUARIO"; }));
  auto f = janela->Route()->ActiveFrame();
  auto* controle = dynamic_cast<TFrmUsuarioControle*>(f->getReference());
  ASSERT_NE(controle, nullptr);
  EXPECT_EQ(controle->Acao(), QStringLiteral("adicionar_usuario"));
  QTest::mouseClick(controle->btnVoltar, Qt::LeftButton);
  EXPECT_TRUE(WaitFor([&] { return janela->Route()->ActiveRoute() == "ROUTE/USUARIOLOGADO"; }));
}

TEST_F(UsuariosDispositivo, DeviceUserControlModesAndACardFillsOnlyTheEmail) {
  InserirLogin(101, "Otávio Operador", kOperador, 1);
  InserirLogin(102, "Sílvia Supervisora", kSupervisor, 0);
  Exec("insert into usuario (usu_idpk, usu_nome, usu_imagem_perfil) values (102, 'Sílvia Supervisora', "
       "'http://127.0.0.1:9/perfil-102.png')");
  kv::core::Usuario().PreencherDadosUsuarioAberto();
  AbrirJanela(1024, 768);
  auto* tela = Abrir<TFrmUsuarioControle>("ROUTE/CONTROLEUSUARIO",
                                          kv::shell::TRouteParams::New()->AddPair("acao", "trocar_usuario"));
  ASSERT_NE(tela, nullptr);
  // Switching closes the open user.
  EXPECT_EQ(Contar("select count(*) from usuario_logado where aberto = 1"), 0);
  EXPECT_TRUE(kv::core::Usuario().DadosUsuario().Idpk.empty());
  EXPECT_EQ(tela->txtTitulo->text(),
            QStringLiteral("Selecione um usuário logado e informe a senha ou adicione uma nova conta!"));
  EXPECT_TRUE(tela->btnVoltar->isHidden());
  EXPECT_FALSE(tela->lyUsuariosLogado->isHidden());
  EXPECT_FALSE(janela->BarraAtiva());
  ASSERT_EQ(tela->Lista()->Quantidade(), 2);
  // The list area starts 5 below the title's top and still shows whole cards at 1024x768.
  QApplication::processEvents();
  EXPECT_EQ(tela->lyUsuariosLogado->childrenRect().top() + tela->lyUsuariosLogado->mapToGlobal(QPoint(0, 0)).y(),
            tela->txtTitulo->mapToGlobal(QPoint(0, 0)).y() + 5);
  EXPECT_GE(tela->Lista()->findChild<QScrollArea*>(QStringLiteral("lbUsuarios"))->height(), 2 * 50);
  EXPECT_EQ(tela->Lista()->findChild<QWidget*>(QStringLiteral("cabecalhoLista"))->layout()->contentsMargins().right(), 4);
  // Only the card whose user has a picture has it tagged with the user and tappable; a tap on it is the card's.
  const auto& cartoes = tela->Lista()->Cartoes();
  ASSERT_EQ(cartoes[1]->UsuarioIdpk, QStringLiteral("102"));
  EXPECT_EQ(cartoes[1]->imgUsuario->property("Tag").toString(), QStringLiteral("102"));
  EXPECT_EQ(cartoes[1]->imgUsuario->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_FALSE(cartoes[0]->imgUsuario->property("Tag").isValid());
  QTest::mouseClick(cartoes[1]->imgUsuario, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return tela->edtEmail->text() == QString::fromUtf8(kSupervisor); }));
  tela->edtSenha->setText(QStringLiteral("digitada"));
  QTest::mouseClick(tela->Lista()->Cartoes()[0], Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return tela->edtEmail->text() == QString::fromUtf8(kOperador); }));
  EXPECT_EQ(tela->edtSenha->text(), QStringLiteral("digitada"));

  // Empty fields are refused before any worker starts; Enter in the password is "Acessar".
  tela->edtSenha->clear();
  QTest::keyClick(tela->edtSenha, Qt::Key_Return);
  EXPECT_EQ(janela->MensagemAviso()->Mensagem(), QStringLiteral("Desculpe, usuário ou senha não informado."));

  // The add mode: no list, a way back.
  tela = Abrir<TFrmUsuarioControle>("ROUTE/CONTROLEUSUARIO",
                                    kv::shell::TRouteParams::New()->AddPair("acao", "adicionar_usuario"));
  ASSERT_NE(tela, nullptr);
  EXPECT_EQ(tela->txtTitulo->text(), QStringLiteral("Para adicionar um novo usuário, informe as credenciais!"));
  EXPECT_FALSE(tela->btnVoltar->isHidden());
  EXPECT_TRUE(tela->lyUsuariosLogado->isHidden());
  EXPECT_EQ(tela->Lista()->Quantidade(), 0);
}

// The device-user control in both modes, the signed-in users and the company chooser with the two
// stores of the sample shop, at the three screen sizes the counters use.
TEST_F(UsuariosDispositivo, Screenshots) {
  ASSERT_TRUE(AcessarDispositivo(kOperador, "operador123", true).Ok());
  ASSERT_TRUE(AcessarDispositivo(kSupervisor, "supervisor123", true).Ok());
  InserirLogin(103, "Marcos Vinícius Ramos", "marcos.ramos@mercadoexemplo.com.br", 0);
  InserirLogin(104, "Juliana Paes Moreira", "juliana.moreira@mercadoexemplo.com.br", 0);
  for (const QSize tamanho : {QSize(1024, 768), QSize(1366, 768), QSize(1920, 1080)}) {
    SCOPED_TRACE(tamanho.width());
    ASSERT_TRUE(AcessarDispositivo(kOperador, "operador123", false).Ok());
    AbrirJanela(tamanho.width(), tamanho.height());
    janela->AtualizarExibicaoEmpresa();
    janela->ExibirUsuario(QStringLiteral("Otávio Operador"), QString::fromUtf8(kOperador));
    janela->MenuVisivel(true);
    janela->ControleBarra(true);
    ASSERT_NE(Abrir<TFrmUsuarioLogado>("ROUTE/USUARIOLOGADO"), nullptr);
    WaitFor([] { return false; }, 100);
    Foto(QStringLiteral("usuarios-logados"));
    ASSERT_NE(Abrir<TFrmUsuarioControle>("ROUTE/CONTROLEUSUARIO",
                                         kv::shell::TRouteParams::New()->AddPair("acao", "adicionar_usuario")),
              nullptr);
    Foto(QStringLiteral("controle-usuario-adicionar"));
    auto* trocar = Abrir<TFrmUsuarioControle>("ROUTE/CONTROLEUSUARIO",
                                              kv::shell::TRouteParams::New()->AddPair("acao", "trocar_usuario"));
    ASSERT_NE(trocar, nullptr);
    WaitFor([] { return false; }, 100);
    Foto(QStringLiteral("controle-usuario-trocar"));
    // The e-mail column is narrow beside the sign-in form: an address that does not fit ends in "…"
    // and keeps the whole address as its hint (at 1024 pixels every address here is too long).
    int cortados = 0;
    for (const auto& c : trocar->Lista()->Cartoes()) {
      ASSERT_TRUE(c);
      if (c->TxtEmail->text() == c->Email) continue;
      ++cortados;
      EXPECT_TRUE(c->TxtEmail->text().endsWith(QChar(0x2026))) << c->TxtEmail->text().toStdString();
      EXPECT_EQ(c->TxtEmail->toolTip(), c->Email);
    }
    if (tamanho.width() == 1024) EXPECT_EQ(cortados, trocar->Lista()->Quantidade());

    // The chooser over the window, as the top bar opens it for the operator's two stores.
    ASSERT_TRUE(AcessarDispositivo(kOperador, "operador123", false).Ok());
    janela->ControleBarra(true);
    janela->MenuVisivel(true);
    auto* escolha = new kv::shell::TFrmEmpresaSelecionar(janela->CamadaSobreposicao());
    escolha->TrocarEmpresa(QStringLiteral("1"));
    EXPECT_EQ(escolha->QuantidadeCartoes(), 2);
    // The box fits its two cards, one with a name on two lines: nothing cut, no scrolling.
    QApplication::processEvents();
    auto* caixa = escolha->findChild<QScrollArea*>();
    ASSERT_NE(caixa, nullptr);
    EXPECT_EQ(caixa->verticalScrollBar()->maximum(), 0);
    Foto(QStringLiteral("empresa-selecionar"));
    delete escolha;
    janela.reset();
  }
}
