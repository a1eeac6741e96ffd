// The scales data module over the fake scale: the settings as the company stores them (with their
// fallbacks) applied to the real port, the texts the operator reads, the port that refuses or
// vanishes, and the port held exclusively.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <fcntl.h>
#include <map>

#include "balanca_falsa.h"
#include "scales/modulo_balanca.h"

using namespace kv::scales;
using kv::scaledev::TBalancaFalsa;
using kv::scaledev::TEstado;

namespace {

// One toast as the module asked for it. The fixture's MostrarAviso fills it by position as {t, k,
// pos, s}, so the order of these members has to follow that call.
struct Aviso {
  QString texto, tipo, posicao;
  int segundos;
};

// Fixture that stands in for the host program through the module's three callbacks: settings come
// from the map p, toasts are collected in avisos and log causes in log. Each test gets a fresh
// fixture, but inside one test all three keep growing, so a test that counts toasts twice has to
// clear avisos in between.
class Modulo : public ::testing::Test {
 protected:
  void SetUp() override {
    // The count check keeps p[k] from inserting keys that were merely asked for. A setting that is
    // absent and one stored as an empty string look the same to the module: both arrive as "".
    dm.LerParametro = [this](const std::string& k) { return p.count(k) ? p[k] : std::string(); };
    dm.MostrarAviso = [this](const QString& t, const QString& k, const QString& pos, int s) {
      avisos.push_back({t, k, pos, s});
    };
    // Just the cause is kept, one per line; the second argument is dropped. Tests search this text
    // with find, and print it when an activation that should work does not.
    dm.RegistrarLog = [this](const std::string& causa, const std::string&) { log += causa + "\n"; };
  }
  // Writes the two settings needed to reach the fake scale, its model number and its port. Call it
  // before applying a case's own values, so that a case may still replace the port.
  void Configurar(const TBalancaFalsa& f) {
    p["modelo_balanca_ckt"] = std::to_string(f.Modelo());
    p["porta_balanca_ckt"] = f.Ligacao();
  }
  TDmBalanca dm;
  std::map<std::string, std::string> p;
  std::vector<Aviso> avisos;
  std::string log;
};

TEST_F(Modulo, NoModelNoScaleAndNoMessage) {
  // An empty value, zero, a negative number and a letter must all count as "no scale chosen". No
  // port is configured here, so an attempt to open one would show up as a toast.
  for (const char* v : {"", "0", "-3", "x"}) {
    p["modelo_balanca_ckt"] = v;
    dm.AtivarBalancaCheckout();
    EXPECT_FALSE(dm.BalancaAtivada()) << v;
    EXPECT_FALSE(dm.KrvBalanca.Ativo());
  }
  // Checked once after the loop: avisos is not cleared between the values, so a toast from any of
  // the four would still be there.
  EXPECT_TRUE(avisos.empty());
}

// One serial setting and the check of its effect. The name becomes part of the test's name, so it
// must be unique and made of letters, digits and underscores.
struct Ajuste {
  const char* nome;
  std::map<std::string, std::string> valores;
  // Receives the device's fields, the termios computed from its configuration, and the termios
  // read back from the fake's terminal. A check uses the last one when the terminal keeps the
  // flag, and the computed one when it does not.
  std::function<void(const TKrvDevice&, const termios& construido, const termios& lido)> confere;
};

class Ajustes : public Modulo, public ::testing::WithParamInterface<Ajuste> {};

TEST_P(Ajustes, SettingReachesThePort) {
  TBalancaFalsa f(2);
  // The working model and port go in first and the case's values over them, so each case differs
  // from a good configuration by its own setting alone.
  Configurar(f);
  for (const auto& [k, v] : GetParam().valores) p[k] = v;
  dm.AtivarBalancaCheckout();
  ASSERT_TRUE(dm.BalancaAtivada()) << log;
  const TKrvDevice& d = dm.KrvBalanca.Device();
  // A pseudo-terminal keeps 8 data bits and no parity: those are checked on the termios built.
  GetParam().confere(d, kv::core::MontarTermios(d.Config()), f.TermiosAtual());
  // A full weighing closes each case, so a setting that reaches the port but stops the exchange
  // with the scale also fails.
  EXPECT_NEAR(dm.KrvBalanca.LePeso(1000), 1.235, 1e-9);
}

// In the lambdas c is the termios built and l the one read back. The empty and unreadable values
// check the fallbacks: "" and "96OO", written with two letters O, both give 9600 baud, while ""
// and "x" give 8 data bits. Parity is numbered 0 none, 1 odd, 2 even, 3 mark, 4 space.
const Ajuste kAjustes[] = {
    {"baud_19200", {{"baudrate_balanca_ckt", "19200"}},
     [](const TKrvDevice& d, const termios&, const termios& l) {
       EXPECT_EQ(d.Baud, 19200);
       // The speed is read back from the terminal, which shows that the setting went beyond the
       // Baud field and was applied to the port.
       EXPECT_EQ(cfgetospeed(&l), static_cast<speed_t>(B19200));
     }},
    {"baud_vazio", {{"baudrate_balanca_ckt", ""}},
     [](const TKrvDevice& d, const termios&, const termios& l) {
       EXPECT_EQ(d.Baud, 9600);
       EXPECT_EQ(cfgetospeed(&l), static_cast<speed_t>(B9600));
     }},
    {"baud_letras", {{"baudrate_balanca_ckt", "96OO"}}, [](const TKrvDevice& d, const termios&, const termios&) { EXPECT_EQ(d.Baud, 9600); }},
    {"databits_7", {{"databits_balanca_ckt", "7"}},
     [](const TKrvDevice& d, const termios& c, const termios&) {
       EXPECT_EQ(d.Data, 7);
       // The character size is a field of several bits, not a flag, so it is masked with CSIZE and
       // compared whole; testing the CS7 bits alone would also accept CS8.
       EXPECT_EQ(c.c_cflag & CSIZE, static_cast<tcflag_t>(CS7));
     }},
    {"databits_vazio_8", {{"databits_balanca_ckt", ""}},
     [](const TKrvDevice& d, const termios& c, const termios&) {
       EXPECT_EQ(d.Data, 8);
       EXPECT_EQ(c.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
     }},
    {"databits_letra_8", {{"databits_balanca_ckt", "x"}}, [](const TKrvDevice& d, const termios&, const termios&) { EXPECT_EQ(d.Data, 8); }},
    {"paridade_nenhuma", {{"parity_balanca_ckt", "0"}},
     [](const TKrvDevice&, const termios& c, const termios&) { EXPECT_FALSE(c.c_cflag & PARENB); }},
    {"paridade_impar", {{"parity_balanca_ckt", "1"}},
     [](const TKrvDevice&, const termios& c, const termios&) {
       // Comparing all three parity bits at once also proves that CMSPAR is off; with it on, the
       // same PARENB and PARODD would mean mark parity instead of odd.
       EXPECT_EQ(c.c_cflag & (PARENB | PARODD | CMSPAR), static_cast<tcflag_t>(PARENB | PARODD));
     }},
    {"paridade_par", {{"parity_balanca_ckt", "2"}},
     [](const TKrvDevice&, const termios& c, const termios&) {
       EXPECT_EQ(c.c_cflag & (PARENB | PARODD | CMSPAR), static_cast<tcflag_t>(PARENB));
     }},
    {"paridade_marca", {{"parity_balanca_ckt", "3"}},
     [](const TKrvDevice&, const termios& c, const termios& l) {
       EXPECT_EQ(c.c_cflag & (PARENB | PARODD | CMSPAR), static_cast<tcflag_t>(PARENB | PARODD | CMSPAR));
       EXPECT_TRUE(l.c_cflag & CMSPAR);
     }},
    {"paridade_espaco", {{"parity_balanca_ckt", "4"}},
     [](const TKrvDevice&, const termios& c, const termios& l) {
       // Space parity is the mark combination without PARODD: CMSPAR makes the parity bit
       // constant, and PARODD then chooses between one and zero.
       EXPECT_EQ(c.c_cflag & (PARENB | PARODD | CMSPAR), static_cast<tcflag_t>(PARENB | CMSPAR));
       EXPECT_TRUE(l.c_cflag & CMSPAR);
     }},
    {"stop_1", {{"stopbits_balanca_ckt", "0"}},
     [](const TKrvDevice&, const termios&, const termios& l) { EXPECT_FALSE(l.c_cflag & CSTOPB); }},
    {"stop_1_e_meio", {{"stopbits_balanca_ckt", "1"}},
     [](const TKrvDevice& d, const termios&, const termios& l) {
       // termios has a single bit for the stop length, so one and a half is sent as CSTOPB, just
       // like two. The Stop field is where the two settings remain distinct.
       EXPECT_EQ(d.Stop, TKrvSerialStop::s1eMeio);
       EXPECT_TRUE(l.c_cflag & CSTOPB);
     }},
    {"stop_2", {{"stopbits_balanca_ckt", "2"}},
     [](const TKrvDevice&, const termios&, const termios& l) { EXPECT_TRUE(l.c_cflag & CSTOPB); }},
    {"hs_nenhum", {{"handshaking_balanca_ckt", "0"}},
     [](const TKrvDevice&, const termios&, const termios& l) {
       EXPECT_FALSE(l.c_cflag & CRTSCTS);
       EXPECT_FALSE(l.c_iflag & (IXON | IXOFF));
     }},
    {"hs_xon_xoff", {{"handshaking_balanca_ckt", "1"}},
     [](const TKrvDevice&, const termios&, const termios& l) {
       // Equality requires both directions of software flow control; a plain truth test on the
       // mask would pass with just IXON or just IXOFF set.
       EXPECT_EQ(l.c_iflag & (IXON | IXOFF), static_cast<tcflag_t>(IXON | IXOFF));
     }},
    {"hs_rts_cts", {{"handshaking_balanca_ckt", "2"}},
     [](const TKrvDevice&, const termios&, const termios& l) { EXPECT_TRUE(l.c_cflag & CRTSCTS); }},
    {"hs_dtr_dsr", {{"handshaking_balanca_ckt", "3"}},
     [](const TKrvDevice& d, const termios&, const termios& l) {
       // There is no termios flag checked for DTR/DSR: the test looks at the device's field and
       // makes sure that RTS/CTS was not switched on in its place.
       EXPECT_EQ(d.HandShake, TKrvHandShake::hsDTR_DSR);
       EXPECT_FALSE(l.c_cflag & CRTSCTS);
     }},
};

INSTANTIATE_TEST_SUITE_P(Configuracoes, Ajustes, ::testing::ValuesIn(kAjustes),
                         [](const ::testing::TestParamInfo<Ajuste>& i) { return std::string(i.param.nome); });

TEST_F(Modulo, RefusedSettingsAndPortsToastAndLogTheReason) {
  TBalancaFalsa f(2);
  struct Caso {
    std::map<std::string, std::string> valores;
    const char* motivo;
  };
  // The first two cases keep the fake's good port and spoil a line setting; the other three
  // replace the port with a device that is no terminal, a path that does not exist and a COM name
  // without a port.
  const Caso casos[] = {
      {{{"baudrate_balanca_ckt", "12345"}}, "Velocidade serial não suportada: 12345"},
      {{{"parity_balanca_ckt", "7"}}, "Configuração serial da balança inválida"},
      {{{"porta_balanca_ckt", "/dev/null"}}, "não é uma porta serial"},
      {{{"porta_balanca_ckt", "/tmp/nao-existe-balanca"}}, "a porta não existe"},
      {{{"porta_balanca_ckt", "COM77"}}, "A porta COM77 não existe neste computador"},
  };
  for (const auto& c : casos) {
    // Without this, a bad value from one case would stay in force for the next: the speed 12345
    // would still be set when the parity case runs.
    p.clear();
    Configurar(f);
    for (const auto& [k, v] : c.valores) p[k] = v;
    avisos.clear();
    log.clear();
    dm.AtivarBalancaCheckout();
    EXPECT_FALSE(dm.BalancaAtivada()) << c.motivo;
    ASSERT_EQ(avisos.size(), 1u) << c.motivo;
    // The operator gets the same general text in every case; the specific reason is looked for in
    // the log below.
    EXPECT_EQ(avisos[0].texto,
              QStringLiteral("Não foi possível ativar a balança de checkout.\r\nFavor verificar as configurações da balança."));
    EXPECT_EQ(avisos[0].tipo, QStringLiteral("aviso"));
    EXPECT_EQ(avisos[0].posicao, QStringLiteral("TopCentro"));
    EXPECT_EQ(avisos[0].segundos, 5);
    EXPECT_NE(log.find(c.motivo), std::string::npos) << log;
  }
}

// A mute scale makes the weighing last as long as its time-out. "1" must take 1000 to 2000 ms and
// the unreadable "x" 3000 to 4000 ms; the two windows do not overlap, so neither case can pass
// with the other's time-out.
TEST_F(Modulo, WeighingTimeOutComesFromTheSetting) {
  TBalancaFalsa f(2, 1.235, TEstado::Mudo);
  Configurar(f);
  dm.AtivarBalancaCheckout();
  ASSERT_TRUE(dm.BalancaAtivada());
  for (auto [texto, ms] : {std::pair<const char*, int>{"1", 1000}, {"x", 3000}}) {
    // Changed while the scale is already open: the time-out has to be read again at each weighing,
    // not just at activation.
    p["timeout_balanca_ckt"] = texto;
    const auto t0 = std::chrono::steady_clock::now();
    dm.LerPesoBalancaCheckout();
    const auto gasto =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_GE(gasto, ms) << texto;
    EXPECT_LE(gasto, ms + 1000) << texto;
    EXPECT_EQ(dm.PesoLido(), 0);
    EXPECT_TRUE(dm.RespostaBalanca().isEmpty());  // -9 with nothing received
  }
}

TEST_F(Modulo, TheOperatorsTexts) {
  TBalancaFalsa f(2);
  Configurar(f);
  dm.AtivarBalancaCheckout();
  struct Caso {
    TEstado e;
    QString texto;
  };
  // The last row shows how an unreadable answer is displayed: the control bytes 2 and 3 around the
  // five letters become #2 and #3, and each byte is followed by a blank.
  const Caso casos[] = {
      {TEstado::Estavel, QStringLiteral("Peso Estável")},
      {TEstado::Sobrecarga, QStringLiteral("Sobrepeso!")},
      {TEstado::Negativo, QStringLiteral("Peso Negativo!")},
      {TEstado::Instavel, QStringLiteral("Peso Instavel!\r\nTente nova leitura!")},
      {TEstado::Erro, QStringLiteral("#2 E E E E E #3 ")},  // -12: the answer as received
  };
  for (const auto& c : casos) {
    f.DefinirEstado(c.e);
    dm.LerPesoBalancaCheckout();
    EXPECT_EQ(dm.RespostaBalanca(), c.texto);
    // Of these states just the stable one yields a weight; the others must leave 0, not the weight
    // of the stable reading made before them.
    EXPECT_EQ(dm.PesoLido(), c.e == TEstado::Estavel ? 1.235 : 0.0);
  }
  // A zero reading asks for the product on the scale.
  f.DefinirEstado(TEstado::Estavel);
  f.DefinirPeso(0);
  dm.LerPesoBalancaCheckout();
  EXPECT_EQ(dm.RespostaBalanca(), QStringLiteral("TimeOut!\r\nColoque o produto sobre a Balança!"));
  // Three decimals.
  dm.KrvBalancaLePeso(1.23456, "x");
  // 1.23456 has to be rounded, not cut, since cutting at three decimals would give 1.234. The
  // handler is called directly, so no port takes part.
  EXPECT_EQ(dm.PesoLido(), 1.235);
  EXPECT_EQ(dm.RespostaBalanca(), QStringLiteral("Peso Estável"));
  // The literal is split after \x02 because the digits 1 and 0 would otherwise be read as part of
  // the hex escape. Of the six bytes, the quote marks 34, 39 and 96 are shown as codes like the
  // control byte, while the digits stay as they are.
  EXPECT_EQ(TDmBalanca::FormatarRespostaBalanca(std::string("\x02" "10\"'`", 6)), QStringLiteral("#2 1 0 #34 #39 #96 "));
}

// A weighing on a port that vanished raises: the reason is toasted and the weight kept, and the
// scale is closed so that the next weighing opens it again.
TEST_F(Modulo, AVanishedPortToastsTheReasonThenTheScaleIsClosed) {
  // Held by pointer so that the fake can be destroyed in the middle of the test while the module
  // still has its port open.
  auto f = std::make_unique<TBalancaFalsa>(2);
  Configurar(*f);
  dm.AtivarBalancaCheckout();
  dm.LerPesoBalancaCheckout();
  EXPECT_EQ(dm.PesoLido(), 1.235);
  const QString resposta = dm.RespostaBalanca();
  f.reset();  // the terminal closes: /dev/pts/N is gone
  p["timeout_balanca_ckt"] = "1";
  dm.LerPesoBalancaCheckout();
  EXPECT_EQ(dm.PesoLido(), 1.235);  // untouched: the handler did not run
  EXPECT_EQ(dm.RespostaBalanca(), resposta);
  ASSERT_EQ(avisos.size(), 1u);
  EXPECT_EQ(avisos[0].tipo, QStringLiteral("erro"));
  EXPECT_TRUE(avisos[0].texto.startsWith(QStringLiteral("Não foi possível ler o peso!\r\n\r\n"))) << avisos[0].texto.toStdString();
  EXPECT_FALSE(dm.BalancaAtivada());
  EXPECT_FALSE(dm.KrvBalanca.Ativo());
  avisos.clear();
  // Looked for before the next activation: log is not cleared with avisos, so a cause added by
  // that second attempt could otherwise satisfy the search.
  EXPECT_NE(log.find("não existe mais"), std::string::npos);
  dm.AtivarBalancaCheckout();
  EXPECT_FALSE(dm.BalancaAtivada());
  EXPECT_EQ(avisos.size(), 1u);
}

TEST_F(Modulo, WeighingAClosedPortOpensAndClosesItAndAFailureToastsTheReason) {
  TBalancaFalsa f(2);
  TKrvBAL& bal = dm.KrvBalanca;
  // Model and port are set on the component itself, without AtivarBalancaCheckout, so the port is
  // still closed when the weighing starts.
  bal.SetModelo(TKrvBALModelo::balToledo);
  bal.SetPorta(f.Caminho());
  dm.LerPesoBalancaCheckout();
  EXPECT_EQ(dm.PesoLido(), 1.235);
  EXPECT_FALSE(bal.Ativo());
  bal.SetPorta("/dev/null");
  // 7 is a marker: neither the 1.235 of the previous weighing nor the 0 of a failed reading, so
  // finding it afterwards proves that nothing wrote the weight.
  dm.SetPesoLido(7);
  dm.LerPesoBalancaCheckout();
  ASSERT_EQ(avisos.size(), 1u);
  EXPECT_EQ(avisos[0].tipo, QStringLiteral("erro"));
  EXPECT_TRUE(avisos[0].texto.startsWith(QStringLiteral("Não foi possível ler o peso!\r\n\r\n")));
  EXPECT_TRUE(avisos[0].texto.contains(QStringLiteral("não é uma porta serial")));
  EXPECT_EQ(dm.PesoLido(), 7);  // untouched: the handler did not run
  // The model cannot change while open.
  bal.SetPorta(f.Caminho());
  bal.Ativar();
  try {
    bal.SetModelo(TKrvBALModelo::balFilizola);
    // Reached when no exception came. FAIL records the failure and returns from the test, so the
    // catch below cannot mistake it for the expected refusal.
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Não é possível mudar o Modelo com KrvBAL Ativo");
  }
  EXPECT_EQ(bal.ModeloStr(), "Toledo");
}

TEST(Listas, CheckoutAndBackOfficeModels) {
  // The smallest object with the three calls that the list loaders make, so the lists can be
  // checked without creating a widget.
  struct Combo {
    QStringList itens;
    int atual = -1;
    void clear() { itens.clear(); }
    void addItem(const QString& s) { itens << s; }
    void setCurrentIndex(int i) { atual = i; }
  } c;
  TDmBalanca::CarregarBalancasCheckout(c);
  EXPECT_EQ(c.itens.size(), 40);
  EXPECT_EQ(c.itens.front(), QStringLiteral("Nenhum"));
  // The position in the list is the model number stored in the settings: entry 20 is model 20, and
  // "Nenhum" takes position 0. Inserting a name in the middle would change the meaning of numbers
  // already stored.
  EXPECT_EQ(c.itens[20], QStringLiteral("Toledo9091_8530_8540"));
  EXPECT_EQ(c.atual, 0);
  // The same combo is filled again on purpose: the exact comparison below fails if the 40 earlier
  // entries were not cleared first.
  TDmBalanca::CarregarBalancasRetaguarda(c);
  EXPECT_EQ(c.itens, (QStringList{"Filizola", "Toledo", "Urano", "UranoS", "ToledoMGV5", "ToledoMGV6", "ToledoMGV7",
                                  "UranoURF32", "Ramuza", "ToledoMGV5Ver1", "TriunfoRdc429"}));
}

// The port is held exclusively: a second open by an ordinary user fails while the scale has it.
TEST(Exclusividade, ASecondProgramCannotOpenTheScalesPort) {
  TBalancaFalsa f(2);
  // Opens the file permissions to everyone, so that the refusal can come from exclusive use alone;
  // otherwise 'nobody' could be turned away with EACCES instead of EBUSY.
  chmod(f.Caminho().c_str(), 0666);
  TKrvBAL bal;
  bal.SetModelo(TKrvBALModelo::balToledo);
  bal.SetPorta(f.Caminho());
  bal.Ativar();
  // O_NOCTTY keeps the terminal from becoming this process's controlling terminal, and O_NONBLOCK
  // keeps open from waiting on the line. A successful open is closed at once, so the probe leaves
  // nothing held.
  const auto tentar = [&]() -> int {  // errno of a plain open, 0 when it opened
    const int fd = open(f.Caminho().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0) {
      close(fd);
      return 0;
    }
    return errno;
  };
  if (getuid() != 0) {
    EXPECT_EQ(tentar(), EBUSY);
  } else {
    const passwd* ninguem = getpwnam("nobody");
    if (!ninguem) GTEST_SKIP() << "root ignores exclusive use and there is no user 'nobody' to try it as";
    const pid_t pid = fork();
    if (pid == 0) {
      // The group is changed first, because after setuid the process no longer has the right to
      // change it. The child leaves through _exit so that it does not run the test program's exit
      // handlers; its status is 0 for EBUSY, 1 for another result and 99 when it could not change
      // user.
      if (setgid(ninguem->pw_gid) != 0 || setuid(ninguem->pw_uid) != 0) _exit(99);
      _exit(tentar() == EBUSY ? 0 : 1);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    ASSERT_TRUE(WIFEXITED(st));
    ASSERT_NE(WEXITSTATUS(st), 99) << "could not become 'nobody'";
    EXPECT_EQ(WEXITSTATUS(st), 0);
  }
  bal.Desativar();
  if (getuid() == 0) {
    // As root this lookup has already succeeded above, since a missing 'nobody' ends the test at
    // the skip. The child now expects the open to work, so here 0 means that the port was free.
    const passwd* ninguem = getpwnam("nobody");
    const pid_t pid = fork();
    if (pid == 0) {
      if (setgid(ninguem->pw_gid) != 0 || setuid(ninguem->pw_uid) != 0) _exit(99);
      _exit(tentar() == 0 ? 0 : 1);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    EXPECT_EQ(WEXITSTATUS(st), 0);  // released when closed
  }
}

}  // namespace

namespace {

// Polling: with MonitorarBalanca on and the scale open, waiting bytes are read on the timer, without
// a request, and handed to OnLePeso; a weighing stops the timer for its duration.
TEST(Monitoramento, WaitingBytesAreReadOnTheTimer) {
  // QCoreApplication keeps references to argc and argv, so both must outlive it. The application
  // is needed because the timer fires only while events are processed.
  int argc = 1;
  char nome[] = "teste";
  char* argv[] = {nome, nullptr};
  QCoreApplication app(argc, argv);
  TBalancaFalsa f(26, 1.235);  // Precision sends by itself
  TKrvBAL bal;
  bal.SetModelo(TKrvBALModelo::balPrecision);
  bal.SetPorta(f.Caminho());
  std::vector<double> lidos;
  bal.OnLePeso = [&](double p, const std::string&) { lidos.push_back(p); };
  // Switched on before opening, so it is Ativar that has to start the timer.
  bal.SetMonitorarBalanca(true);  // not open yet: no timer
  bal.Ativar();
  QElapsedTimer t;
  t.start();
  while (lidos.empty() && t.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_FALSE(lidos.empty());
  EXPECT_NEAR(lidos.back(), 1.235, 1e-9);
  EXPECT_EQ(f.Pedidos(), 0);
  EXPECT_NEAR(bal.LePeso(1000), 1.235, 1e-9);
  EXPECT_TRUE(bal.MonitorarBalanca());  // restored after the weighing
  bal.Desativar();
  // Counted after closing, so readings delivered earlier, on the timer or by the weighing, do not
  // matter; the 400 ms of event processing that follow must add none.
  const size_t antes = lidos.size();
  t.restart();
  while (t.elapsed() < 400) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(lidos.size(), antes);  // closed: the timer is off
}

}  // namespace
