// A TEF charge from the request to the records, on the embedded database and the simulator library,
// and the charge killed at each step of its course: after every restart the host, the journal and the
// database agree (recorded once, or reversed and unpaid).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "payment/krv_tef_api.h"
#include "payment/modulo_tef.h"
#include "sale/sale_fixture.h"
#include "support/test_env.h"
#include "support/processo_filho.h"

namespace kv::payment {
namespace {

using Json = nlohmann::ordered_json;
using kv::sale::test::SaleDbTest;

// A file that does not exist yields an empty string, so a later find() on the text fails its
// expectation instead of throwing.
std::string Ler(const std::string& f) {
  std::ifstream in(f, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Every test works in one directory that holds the scenario, the journal and the TEF component's
// files. Because that state is on disk, a second module over the same directory stands for a
// restart, and a child process given the same directory continues the parent's story.
class TefCobrancaTest : public SaleDbTest {
 public:
  // Ends in "/" because the paths below are built by plain concatenation; the inherited value
  // already carries it.
  std::string dir;
  std::vector<QString> perguntas, mensagensDialogo;
  // The answer given to the module's question, 6 being "Sim".
  int respostaPergunta = 6;

  void SetUp() override {
    SaleDbTest::SetUp();
    // Set when this process is the child of a crash test: it must work in the parent's directory,
    // or the parent would find nothing of the killed charge afterwards.
    const char* herdado = std::getenv("KRV_TEF_FILHO_DIR");
    dir = herdado ? herdado : kv::test::NewTempDir("tefcob") + "/";
    ::setenv("KORVESSA_HOME", dir.c_str(), 1);
    ::setenv("PathPGWebLib_x64", kv::test::BinaryPath("lib/tef-sim/PGWebLib.so").c_str(), 1);
    // The child skips the seeding: it moves on to the parent's database, where these rows already
    // exist, and the scenario path reaches it through the environment.
    if (!herdado) {
      Exec("insert into financeiro_conta (fco_idpk, fco_empresa_idpk, fco_tipo, fco_descricao) values (55, 1, 'B', "
           "'Banco Central')");
      Pagamento(301, "-1", 3, 100, "CREDITO");
      Pagamento(302, "-1", 3, 10.13, "CREDITO");
      Pagamento(303, "-1", 3, 25, "CREDITO");
      Cenario(Json::object());
    }
  }
  void TearDown() override {
    // The hook is global to the process, so it is cleared here to keep one test's kill point from
    // firing in the next.
    PontoDeFalhaTef() = nullptr;
    SaleDbTest::TearDown();
  }

  void Cenario(const Json& c) {
    // The temporary stream is destroyed at the end of this statement, so the file is flushed and
    // closed before its path is published.
    std::ofstream(dir + "cenario.json") << c.dump();
    ::setenv("KRV_TEF_SIM_CENARIO", (dir + "cenario.json").c_str(), 1);
  }

  // Builds a module as a program start would, with dialogs that answer by themselves. The lambdas
  // hold the fixture's this, so the module must not outlive the test; questions and messages from
  // successive modules gather in the same vectors.
  std::unique_ptr<TDmTef> Modulo() {
    auto dm = std::make_unique<TDmTef>();
    dm->Contexto = ctx.get();
    dm->Diario = TDiarioCobrancaTef(dir + "cobrancas");
    dm->TefDesktop.SetDiretorioTrabalho(dir + "tef");
    dm->Dialogos.Pergunta = [this](const QString& m) {
      perguntas.push_back(m);
      return respostaPergunta;
    };
    // The wait time is kept as a prefix, so a message shown with espera 0 is stored as "0|text".
    dm->Dialogos.ExibeMensagem = [this](const QString& m, int espera) {
      mensagensDialogo.push_back(QString::number(espera) + "|" + m);
    };
    dm->Dialogos.ObtemCampo = [](TCampoTef&) { return false; };
    dm->Dialogos.MenuTef = [](TMenuTef&) { return 2; };
    return dm;
  }

  // The value is in currency units, and 100 reaches the host as "10000". The line given here is
  // the venda_forma_pagamento row that Linha() reads back.
  TCamposCobranca Venda(const char* linha, double valor) {
    TCamposCobranca c;
    c.Origem = kOrigemVenda;
    c.OrigemIdpk = "-1";
    c.FormaPgtoIdpk = "103";
    c.VendaFormaPgtoIdpk = linha;
    c.ValorCobranca = valor;
    c.DescricaoCobranca = "COBRANÇA TEF - 20260320101530";
    c.FormaPgtoClassificacao = 3;
    c.FinanceiroContaIdpk = "55";
    return c;
  }

  // Reads the simulator host's state afresh from disk, so each result is a snapshot and it
  // survives a killed process. Before the file exists the result is an empty object, which lets
  // value("seq", 0) fall back to 0.
  Json Host() {
    std::ifstream in(dir + "tef/PGWeb/tef-sim-host.json");
    Json j = Json::object();
    if (in) in >> j;
    return j;
  }
  // One journal file stands for one charge still to be settled; zero means that a restart has
  // nothing left to do.
  int Diario() { return static_cast<int>(QDir(QString::fromStdString(dir + "cobrancas")).entryList({"*.json"}).size()); }
  // Gives "id|status" in one string: "null|1" is a line still unpaid, "-1|2" one paid by movement
  // -1. The coalesce calls matter because a null operand would turn the whole SQL concatenation
  // into null.
  std::string Linha(int id) {
    return Str("select coalesce(vfp_antecipado_cartao_idpk, 'null') || '|' || coalesce(vfp_antecipado_status, 0) "
               "from venda_forma_pagamento where vfp_idpk = " + std::to_string(id))
        .toStdString();
  }
};

TEST_F(TefCobrancaTest, CreditoEmTresVezesEmpresaPagaJurosRegistradoUmaVez) {
  auto dm = Modulo();
  ASSERT_TRUE(dm->InicializarTef());
  TCamposCobranca c = Venda("301", 100);
  c.Parcelado = true;
  c.ParceladoVezes = 3;
  std::vector<QString> msgs;
  TDmTef::TInteracaoCobranca ui;
  ui.mensagem = [&](const QString& m) { msgs.push_back(m); };
  ASSERT_TRUE(dm->ExecutarCobrancaTef(c, true, false, ui));
  EXPECT_TRUE(c.CobrancaPaga);
  EXPECT_EQ(c.CobrancaPagaIdpk, "-1");
  EXPECT_EQ(c.TipoCobranca, "cartao");
  const Json h = Host();
  const Json p = h["requisicoes"].back()["parametros"];
  // The amount travels in cents without a separator: 100 becomes "10000".
  EXPECT_EQ(p["37"], "10000");
  EXPECT_EQ(p["59"], "4");
  EXPECT_EQ(p["60"], "3");
  EXPECT_EQ(p["40"], "-1");
  EXPECT_EQ(h["transacoes"].back()["estado"], "confirmada");
  // The NSU is taken from the host's own record, so the database row below is checked against what
  // the host approved and not against a constant.
  const std::string nsu = h["transacoes"].back()["extref"];
  const std::string resp = Ler(dir + "tef/Krv_000.tef");
  EXPECT_NE(resp.find("899-001 = S"), std::string::npos);
  EXPECT_NE(resp.find("899-600 = S"), std::string::npos);
  // All columns are joined into one value, so a single comparison covers the row and a null in any
  // of them makes it fail.
  EXPECT_EQ(Str("select fmc_status || '|' || fmc_tipo || '|' || fmc_qtde_parcelas || '|' || fmc_valor || '|' || "
                "fmc_transacao_nsu || '|' || fmc_transacao_rede || '|' || fmc_transacao_bandeira || '|' || "
                "fmc_transacao_ref || '|' || fmc_financeiro_conta_idpk || '|' || fmc_descricao from "
                "financeiro_movimento_cartao")
                .toStdString(),
            "Recebido|2|3|100.00|" + nsu + "|DEMO|VISA|" + std::string(h["transacoes"].back()["locref"]) +
                "|55|COBRANÇA TEF - 20260320101530");
  EXPECT_EQ(Linha(301), "-1|2");
  EXPECT_EQ(Diario(), 0);
  EXPECT_EQ(msgs.front(), "APROVADO! \r\nAGUARDE, GERANDO RETORNO PARA O CAIXA...");
  // The greeting is back on the PIN pad.
  EXPECT_EQ(h["pinpad"], std::string(" Zevantrix \r\n(11) 4000-1234"));

  // The same approval recorded again (a restart's settling) leaves one movement.
  TCamposCobranca de_novo = Venda("301", 100);
  // The charge is a fresh one with no movement id. The id it gets back, -1, must therefore come
  // from the movement already stored for this response.
  RegistrarCobrancaTefUmaVez(*ctx, de_novo, DadosRespostaTef(dm->TefDesktop.UltimaRespostaTEF()));
  EXPECT_EQ(de_novo.CobrancaPagaIdpk, "-1");
  EXPECT_EQ(Count("financeiro_movimento_cartao"), 1);
}

// A PIX goes up only under its local (negative) id: a new one is sent and takes the server's id; one
// the counter already holds under the server's id (the same NSU recorded before) is not sent again.
TEST_F(TefCobrancaTest, PixJaComIdDoServidorNaoSobeDeNovo) {
  struct Caso {
    bool jaGravado;
    const char* id;
    int envios;
  } casos[] = {{false, "9002", 1}, {true, "5001", 0}};
  // Both passes share one database and one host, so the second sees the first one's movement and a
  // higher sequence number.
  for (const auto& k : casos) {
    auto dm = Modulo();
    std::vector<std::pair<QString, QString>> envios;
    dm->Dialogos.EnviarCobranca = [&](const QString& id, const QString& tipo) {
      envios.emplace_back(id, tipo);
      return QStringLiteral("9002");
    };
    ASSERT_TRUE(dm->InicializarTef());
    if (k.jaGravado) {
      // The host numbers its approvals in order: the next NSU is known.
      const std::string nsu = "NSU" + std::to_string(100001 + Host().value("seq", 0));
      // With seq at 1, for example, the row is stored under NSU100002, the number the next
      // approval will carry. It has to be in place before the charge runs.
      Exec("insert into financeiro_movimento_pix (fmp_idpk, fmp_empresa_idpk, fmp_financeiro_conta_idpk, fmp_status, "
           "fmp_descricao, fmp_valor, fmp_pagamento_transacao_id, fmp_data, fmp_pagamento_endtoend_id, fmp_origem_id) "
           "values (5001, 1, 55, 'Liquidado', 'COBRANÇA TEF - 20260320101530', 100, '" + nsu +
           "', '2026-03-20 10:15:30', '" + nsu + "', '-1')");
    }
    TCamposCobranca c = Venda("301", 100);
    // Classification 7 makes this a PIX charge, recorded in financeiro_movimento_pix, where 3
    // gives a card charge.
    c.FormaPgtoClassificacao = 7;
    ASSERT_TRUE(dm->ExecutarCobrancaTef(c, false, false, {})) << k.id;
    EXPECT_EQ(c.TipoCobranca, "pix") << k.id;
    EXPECT_EQ(c.CobrancaPagaIdpk, k.id);
    // An ASSERT, because the next line indexes the vector and must not run on a wrong size.
    ASSERT_EQ(static_cast<int>(envios.size()), k.envios) << k.id;
    if (k.envios) EXPECT_EQ(envios[0], std::make_pair(QStringLiteral("-1"), QStringLiteral("pix")));
  }
  // One row from the first pass and the one inserted by hand; a third would mean the second charge
  // was recorded again.
  EXPECT_EQ(Count("financeiro_movimento_pix"), 2);
}

TEST_F(TefCobrancaTest, NegadaCanceladaEErroDePinPadNaoPagam) {
  struct Caso {
    Json cenario;
    const char* linha;
    double valor;
  } casos[] = {
      {{{"negar_centavos_final", 13}}, "302", 10.13},
      {{{"capturas", Json::parse(R"([{"tipo": 6, "eventos": ["NOTHING", "CANCEL"]}])")}}, "303", 25},
      {{{"resultado", "erro_pinpad"}}, "303", 25},
  };
  // The cases run in a fixed order that the last check relies on: the PIN pad error comes last, so
  // its dialog is the final one stored. The first is refused because 10.13 is 1013 cents, ending
  // in the 13 of the scenario.
  for (const auto& caso : casos) {
    Cenario(caso.cenario);
    auto dm = Modulo();
    ASSERT_TRUE(dm->InicializarTef());
    TCamposCobranca c = Venda(caso.linha, caso.valor);
    std::vector<QString> msgs;
    TDmTef::TInteracaoCobranca ui;
    ui.mensagem = [&](const QString& m) { msgs.push_back(m); };
    EXPECT_FALSE(dm->ExecutarCobrancaTef(c, false, false, ui));
    EXPECT_FALSE(c.CobrancaPaga);
    EXPECT_EQ(msgs.back(), "CANCELADO! \r\nAGUARDE, RETORNANDO...");
    EXPECT_EQ(Diario(), 0);
    dm->DesInilizarTef();
  }
  EXPECT_EQ(Count("financeiro_movimento_cartao"), 0);
  EXPECT_EQ(Linha(302), "null|1");
  ASSERT_FALSE(mensagensDialogo.empty());
  EXPECT_TRUE(mensagensDialogo.back().startsWith("0|ERRO PINPAD\r\n\r\nSOLUÇÃO: Desconecte a maquininha"));
}

// A request the TEF component raises on (here: never started): the charge ends unpaid and finished,
// with no message to the screen; the cause goes to the log under "Transacionar".
TEST_F(TefCobrancaTest, PedidoQueLevantaExcecaoNaoMostraNada) {
  // InicializarTef() is deliberately not called, which is what makes the request raise.
  auto dm = Modulo();
  TCamposCobranca c = Venda("301", 100);
  std::vector<QString> msgs;
  TDmTef::TInteracaoCobranca ui;
  ui.mensagem = [&](const QString& m) { msgs.push_back(m); };
  EXPECT_FALSE(dm->ExecutarCobrancaTef(c, false, false, ui));
  EXPECT_FALSE(c.CobrancaPaga);
  // The streamed front() is evaluated only when the expectation fails, which is when the vector
  // has an element.
  EXPECT_TRUE(msgs.empty()) << msgs.front().toStdString();
  EXPECT_EQ(dm->StatusTransacao, TStatusTrasacao::sttFinalizada);
  ASSERT_EQ(notificador.erros.size(), 1u);
  EXPECT_TRUE(notificador.erros[0].startsWith("Transacionar: ")) << notificador.erros[0].toStdString();
  EXPECT_TRUE(notificador.avisos.empty());
  EXPECT_EQ(Linha(301), "null|1");
  EXPECT_EQ(Diario(), 0);
}

TEST_F(TefCobrancaTest, FalhaAoRegistrarOfereceTentarNovamenteEAcertaNoReinicio) {
  auto dm = Modulo();
  ASSERT_TRUE(dm->InicializarTef());
  // The condition 1 = 1 holds for each row, so all inserts of card movements fail until the
  // trigger is dropped.
  Falhar("insert", "financeiro_movimento_cartao", "1 = 1");
  TCamposCobranca c = Venda("301", 100);
  int tentativas = 0;
  TDmTef::TInteracaoCobranca ui;
  ui.tentarNovamente = [&](const QString& m) {
    EXPECT_TRUE(m.startsWith("Não foi possível salvar os dados da transação de cartão!"));
    // The first failure returns true (1 < 2) and asks for another try, the second returns false (2
    // < 2) and gives up. The counter is not reset, so the other sale's charge below stops at its
    // first failure (3 < 2).
    return ++tentativas < 2;
  };
  EXPECT_FALSE(dm->ExecutarCobrancaTef(c, false, false, ui));
  EXPECT_EQ(tentativas, 2);
  EXPECT_FALSE(c.CobrancaPaga) << "never paid without its movement";
  EXPECT_EQ(Linha(301), "null|1");
  EXPECT_EQ(Diario(), 1);
  // The money side is already final at the host, which is why the journal entry has to stay until
  // a movement exists.
  EXPECT_EQ(Host()["transacoes"].back()["estado"], "confirmada");
  // Another sale's charge before the restart does not take the first one's response with it.
  TCamposCobranca outra = Venda("302", 10.13);
  outra.OrigemIdpk = "-2";
  EXPECT_FALSE(dm->ExecutarCobrancaTef(outra, false, false, ui));
  EXPECT_EQ(Diario(), 2);
  // The old module is destroyed before the next is built, so the two never run over the same
  // directory together.
  dm.reset();

  // The next start records them, once.
  Exec("drop trigger falha_1");
  dm = Modulo();
  ASSERT_TRUE(dm->InicializarTef());
  EXPECT_EQ(Count("financeiro_movimento_cartao"), 2);
  // Only the status is checked: two charges are settled in this start, and the test does not
  // depend on which of them takes which movement id.
  EXPECT_TRUE(QString::fromStdString(Linha(301)).endsWith("|2")) << Linha(301);
  EXPECT_EQ(Diario(), 0);
  dm.reset();
  // One more start with an empty journal must add nothing.
  dm = Modulo();
  ASSERT_TRUE(dm->InicializarTef());
  EXPECT_EQ(Count("financeiro_movimento_cartao"), 2);
}

TEST_F(TefCobrancaTest, BibliotecaQuebradaDeixaOProgramaSemTef) {
  if (!kv::test::NoProcessoProprio()) return;
  ::setenv("PathPGWebLib_x64", (dir + "nao-existe.so").c_str(), 1);
  auto dm = Modulo();
  std::vector<QString> avisos;
  dm->Dialogos.Aviso = [&](const QString& t, const QString&, int) { avisos.push_back(t); };
  EXPECT_FALSE(dm->InicializarTef());
  EXPECT_EQ(dm->StatusTef, TStatusTef::stDesativado);
  ASSERT_EQ(avisos.size(), 1u);
  EXPECT_TRUE(avisos[0].startsWith("Falha ao ativar o TEF!\r\n\r\nErro ao carregar método \"PW_iInit\""));
}

// ---- the charge killed on its way

// Runs in a child process: one charge of line 301, stopped dead at `KRV_TEF_FILHO_PONTO`.
TEST_F(TefCobrancaTest, Filho) {
  const char* ponto = std::getenv("KRV_TEF_FILHO_PONTO");
  // In an ordinary run of the suite the variable is absent and the test skips itself.
  if (!ponto) GTEST_SKIP() << "only as the crash tests' child";
  // SetUp() has connected to this process's own database; the connection is closed before path is
  // pointed at the parent's, then opened again.
  Desconectar();
  path = std::getenv("KRV_TEF_FILHO_DB");
  Conectar();
  const std::string alvo = ponto;
  // The name is captured by value and compared by content. SIGKILL cannot be caught, so no
  // destructor, rollback or flush runs and only what already reached the disk or the database
  // remains.
  PontoDeFalhaTef() = [alvo](const char* p) {
    if (alvo == p) ::kill(::getpid(), SIGKILL);
  };
  auto dm = Modulo();
  ASSERT_TRUE(dm->InicializarTef());
  TCamposCobranca c = Venda("301", 100);
  dm->ExecutarCobrancaTef(c, false, false, {});
  // Leaves without TearDown(), and an ordinary exit fails the parent's check for death by SIGKILL.
  _exit(3);  // not stopped: the parent sees it
}

struct Queda {
  const char* ponto;        // where the process dies
  bool simulador;           // the point is the library's own
  const char* estadoFinal;  // the host's state once settled
};

// Lets the test framework show a parameter by its point's name instead of its raw bytes.
void PrintTo(const Queda& q, std::ostream* os) { *os << q.ponto; }

class TefQuedaTest : public TefCobrancaTest, public ::testing::WithParamInterface<Queda> {};

TEST_P(TefQuedaTest, JournalEBancoConcordamAposReiniciar) {
  const Queda q = GetParam();
  // Closed before the fork so that the child does not inherit an open connection and can open the
  // same database by itself.
  Desconectar();
  const pid_t filho = ::fork();
  if (filho == 0) {
    ::setenv("KRV_TEF_FILHO_DIR", dir.c_str(), 1);
    ::setenv("KRV_TEF_FILHO_DB", path.c_str(), 1);
    if (q.simulador)
      ::setenv("KRV_TEF_SIM_MATAR", q.ponto, 1);
    else
      ::setenv("KRV_TEF_FILHO_PONTO", q.ponto, 1);
    // The child needs some value here, or it would skip itself; "-" matches no point of the
    // module, so only the library's own kill can stop it.
    if (q.simulador) ::setenv("KRV_TEF_FILHO_PONTO", "-", 1);
    ::execl("/proc/self/exe", "filho", "--gtest_filter=TefCobrancaTest.Filho", static_cast<char*>(nullptr));
    // Reached only if the exec fails. _exit keeps the forked copy from running on through the rest
    // of the suite.
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(filho, &status, 0), filho);
  // Both parts are needed: the signal number has meaning only for a signalled child. A skip, exit
  // code 3 or exit code 127 all fail here, so a point that was never reached cannot pass as a
  // crash.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child ended with " << status;
  Conectar();
  ::unsetenv("KRV_TEF_SIM_MATAR");

  // The sale of line 301, as the cashier knows it.
  Exec("insert into venda (ven_idpk, ven_empresa_idpk, ven_data, ven_numero, ven_status, ven_tipo, ven_valor_total) "
       "values (-1, 1, current_date, -1, 'Pendente', 'pedido', 100)");
  // The restart: stored responses settled, the question answered "Sim".
  auto dm = Modulo();
  std::vector<QString> recuperadas;
  // Set before InicializarTef(), since settling stored charges happens during that call.
  dm->Dialogos.CobrancaRecuperada = [&](const QString& v) { recuperadas.push_back(v); };
  ASSERT_TRUE(dm->InicializarTef());
  // A transaction the library alone still holds comes out at the next one.
  TCamposCobranca outra = Venda("303", 25);
  TDmTef::TInteracaoCobranca ui;
  dm->ExecutarCobrancaTef(outra, false, false, ui);

  const Json t = Host()["transacoes"][0];
  EXPECT_EQ(t["estado"], q.estadoFinal);
  const auto movimentos = Num("select count(*) from financeiro_movimento_cartao where fmc_transacao_nsu = '" +
                              std::string(t["extref"]) + "'");
  // The question is the library's text between the fixed lines, in Portuguese with its accent.
  for (const QString& p : perguntas) {
    EXPECT_TRUE(p.startsWith("Transacao pendente\r\nErro: ")) << p.toStdString();
    EXPECT_TRUE(p.endsWith("\r\n\r\nConfirmar?")) << p.toStdString();
    EXPECT_FALSE(p.contains("\r\nVenda: ") || p.contains("\r\nValor: ")) << p.toStdString();
  }
  if (std::string(q.estadoFinal) == "confirmada") {
    EXPECT_EQ(movimentos, 1);
    // Compares from the separator on, so "-1|2" gives "|2": the line must be paid, whatever id its
    // movement took.
    EXPECT_EQ(Linha(301).substr(Linha(301).find('|')), "|2");
    // The sale of the charge recorded now is handed on to be put back in front of the cashier.
    EXPECT_EQ(recuperadas, std::vector<QString>{QStringLiteral("-1")});
  } else {
    EXPECT_EQ(movimentos, 0);
    EXPECT_EQ(Linha(301), "null|1");
    EXPECT_TRUE(recuperadas.empty());
  }
  EXPECT_EQ(Diario(), 0);
}

// Dying at "aprovacao" ends in a reversal; from "arquivo" on, the restart must end with the charge
// confirmed and recorded once. The point names also become test names, so they must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Pontos, TefQuedaTest,
                         ::testing::Values(Queda{"aprovacao", true, "desfeita"}, Queda{"arquivo", false, "confirmada"},
                                           Queda{"decisao", false, "confirmada"},
                                           Queda{"confirmacao_depois", true, "confirmada"},
                                           Queda{"confirmada", false, "confirmada"},
                                           Queda{"commit", false, "confirmada"}),
                         [](const auto& info) { return std::string(info.param.ponto); });

}  // namespace
}  // namespace kv::payment
