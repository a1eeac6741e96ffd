// The device layer against real peers: a pseudo-terminal standing for a serial printer and a TCP
// capture server standing for a network printer, both answering status requests from a script.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "printing_test_util.h"

using namespace kv::printing;
using namespace kv::printing::test;
using M = TKrvPosPrinterModelo;
using S = TKrvPosTipoStatus;

namespace {

using Roteiro = std::map<ByteString, ByteString>;

// Consumes known requests at the head of what arrived and answers them; other bytes are data.
class Interpretador {
 public:
  // Keys must be non-empty: an empty request would match at every head, consume nothing and keep
  // Receber looping.
  explicit Interpretador(Roteiro r) : roteiro_(std::move(r)) {}
  // Walks the new bytes from the head. A scripted request found there is cut off and its reply
  // queued; otherwise one byte is dropped and the match is tried again. With the script {10 04 01
  // -> 16}, the input 'A' 10 04 01 first loses the 'A', then matches and returns 16. The loop ends
  // only once pendente_ is empty, and the replies come back joined in request order.
  ByteString Receber(const ByteString& dados) {
    std::lock_guard<std::mutex> g(m_);
    pendente_ += dados;
    recebido_ += dados;
    ByteString resposta;
    bool achou = true;
    while (achou && !pendente_.empty()) {
      achou = false;
      // The first matching key in map order wins, so where one request is a prefix of another the
      // shorter one, which sorts first, would answer.
      for (const auto& [pedido, r] : roteiro_)
        if (pendente_.compare(0, pedido.size(), pedido) == 0) {
          resposta += r;
          pendente_.erase(0, pedido.size());
          achou = true;
          break;
        }
      if (!achou && !pendente_.empty()) {
        // A byte that starts no request is print data. Dropping just this one lets a request that
        // follows directly after it still be found.
        pendente_.erase(0, 1);
        achou = true;
      }
    }
    return resposta;
  }
  // Returns a copy under the lock, because the test thread reads while the serving thread may be
  // appending.
  ByteString Recebido() {
    std::lock_guard<std::mutex> g(m_);
    return recebido_;
  }

 private:
  std::mutex m_;
  Roteiro roteiro_;
  ByteString pendente_, recebido_;
};

class PortaSerialFalsa {
 public:
  // Opens the terminal pair, prepares both ends and only then starts the thread, so that Rodar
  // never sees an unset descriptor. If openpty fails, the exception leaves before there is a
  // thread to join.
  explicit PortaSerialFalsa(Roteiro r) : interp_(std::move(r)) {
    char nome[128];
    if (openpty(&mestre_, &escravo_, nome, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
    nome_ = nome;
    termios t{};
    tcgetattr(escravo_, &t);
    // Raw mode switches off echo and the translation of line ends and control characters. Without
    // it the scripted replies could be echoed back as if they had been printed, and a 0A byte
    // could arrive changed.
    cfmakeraw(&t);
    tcsetattr(escravo_, TCSANOW, &t);
    // Keeps read and write from blocking the thread, which must come back to test parar_ for the
    // destructor's join to finish.
    fcntl(mestre_, F_SETFL, O_NONBLOCK);
    th_ = std::thread([this] { Rodar(); });
  }
  ~PortaSerialFalsa() {
    // The thread must have ended before its descriptor is closed. Since poll gives up after 20 ms,
    // Rodar notices the flag soon even when nothing arrives.
    parar_ = true;
    th_.join();
    close(mestre_);
    close(escravo_);
  }
  const std::string& Nome() const { return nome_; }
  ByteString Recebido() { return interp_.Recebido(); }

 private:
  void Rodar() {
    while (!parar_) {
      pollfd p{mestre_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      char buf[512];
      ssize_t n = read(mestre_, buf, sizeof buf);
      if (n <= 0) continue;
      ByteString r = interp_.Receber(ByteString(buf, static_cast<size_t>(n)));
      // The negation uses the result of write, because a plain cast to void does not silence GCC's
      // unused-result warning.
      if (!r.empty()) (void)!write(mestre_, r.data(), r.size());
    }
  }
  // The slave end stays open for the object's whole life, so the master does not see a hang-up
  // when the printer under test closes the port between transmissions.
  int mestre_ = -1, escravo_ = -1;
  std::string nome_;
  Interpretador interp_;
  std::atomic<bool> parar_{false};
  std::thread th_;
};

class ServidorCaptura {
 public:
  // With responder false the server still records what arrives but sends nothing back, like a
  // printer that stays silent.
  explicit ServidorCaptura(Roteiro r, bool responder = true) : roteiro_(std::move(r)), responder_(responder) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in the address is 0, so the system picks a free one, and getsockname then reads
    // back which. Tests running side by side do not compete for a fixed port.
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t l = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &l);
    porta_ = ntohs(a.sin_port);
    // Listening starts before the constructor returns, so a client may connect at once; the
    // backlog holds it until the thread accepts.
    listen(fd_, 8);
    th_ = std::thread([this] { Rodar(); });
  }
  ~ServidorCaptura() {
    parar_ = true;
    th_.join();
    close(fd_);
  }
  std::string Porta() const { return "TCP:127.0.0.1:" + std::to_string(porta_); }
  std::vector<ByteString> Conexoes() {
    std::lock_guard<std::mutex> g(m_);
    return conexoes_;
  }

 private:
  // Serves one connection at a time, to its end. A second client waits in the backlog, so
  // conexoes_ follows the order of acceptance and an entry is complete once a later one exists.
  void Rodar() {
    while (!parar_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      int c = accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      size_t indice;
      {
        std::lock_guard<std::mutex> g(m_);
        conexoes_.emplace_back();
        indice = conexoes_.size() - 1;
      }
      // A fresh interpreter for each connection, so no bytes carry over from the previous one.
      Interpretador interp(roteiro_);
      // Tests parar_ here as well, so the destructor can finish while a client is still connected.
      while (!parar_) {
        pollfd q{c, POLLIN, 0};
        if (poll(&q, 1, 20) <= 0) continue;
        char buf[512];
        ssize_t n = read(c, buf, sizeof buf);
        // Zero means that the peer closed its side, which ends this capture and lets the next
        // client in.
        if (n <= 0) break;
        ByteString d(buf, static_cast<size_t>(n));
        {
          std::lock_guard<std::mutex> g(m_);
          conexoes_[indice] += d;
        }
        ByteString r = interp.Receber(d);
        if (responder_ && !r.empty()) (void)!write(c, r.data(), r.size());
      }
      close(c);
    }
  }
  Roteiro roteiro_;
  bool responder_;
  int fd_ = -1;
  int porta_ = 0;
  std::mutex m_;
  std::vector<ByteString> conexoes_;
  std::atomic<bool> parar_{false};
  std::thread th_;
};

// Polls every 10 ms for about 2 s at most, then evaluates the condition one last time. The
// condition runs repeatedly and must therefore be free of side effects.
template <class F>
bool Aguardar(F cond) {
  for (int i = 0; i < 200 && !cond(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return cond();
}

}  // namespace

TEST(SerialPort, PrintsAndReadsStatusAndInformation) {
  PortaSerialFalsa porta({{Hex("10 04 01"), Hex("16")},
                          {Hex("10 04 02"), Hex("20")},
                          {Hex("10 04 04"), Hex("60")},
                          {Hex("1D 49 42"), Hex("'_EPSON' 00")},
                          {Hex("1D 49 41"), Hex("'_1.0' 00")},
                          {Hex("1D 49 43"), Hex("'_TM-T20' 00")},
                          {Hex("1D 49 44"), Hex("'_SN1' 00")},
                          {Hex("1D 49 32"), Hex("02")}});
  TKrvPosPrinter p;
  ConfigurarBalcao(p, M::ppEscPosEpson);
  p.SetPorta(porta.Nome());
  p.Device().SetParamsString("115200,8,N,1");
  EXPECT_EQ(p.Device().Tipo(), TKrvDeviceType::dtSerial);
  // The replies to the three 10 04 requests together must give this one status and no other.
  EXPECT_EQ(p.LerStatusImpressora(), (TKrvPosPrinterStatus{S::stSemPapel}));
  EXPECT_EQ(p.TemGuilhotina(), 1);
  EXPECT_EQ(p.TemCheque(), 0);

  // With port control a serial printer keeps its initialisation between transmissions.
  p.ControlePorta = true;
  p.Imprimir("<n>A</corte_total>");
  p.Imprimir("B");
  // 'B' follows the cut directly, without a second 1B 32: the initialisation was sent once for
  // both jobs. The sequence is searched for within the capture because the earlier status and
  // information requests were recorded too.
  ByteString esperado = Hex("1B 32 1B 21 08 'A' (20 0A)x4 1D 56 00 'B'");
  ASSERT_TRUE(Aguardar([&] { return porta.Recebido().find(esperado) != std::string::npos; }))
      << ToHex(porta.Recebido());
}

TEST(SerialPort, ComNamesMapToLinuxPortsOrAreRefused) {
  TKrvPosPrinter p;
  ConfigurarBalcao(p, M::ppEscPosEpson);
  p.SetPorta("COM99");
  try {
    p.Ativar();
    // Reached only if Ativar returns, which would mean that the unknown port had been accepted.
    FAIL();
  } catch (const EKrvDevice& e) {
    EXPECT_NE(std::string(e.what()).find("A porta COM99 não existe neste computador"), std::string::npos);
  }
  EXPECT_FALSE(p.Ativo());
  // No parameters were set in this test, so this is the default string.
  EXPECT_EQ(p.Device().ParamsString(), "9600,8,N,1,NENHUM");
}

TEST(TcpPort, OneConnectionPerJobWithPortControl) {
  ServidorCaptura srv(Roteiro{});
  TKrvPosPrinter p;
  ConfigurarBalcao(p, M::ppCustomPos);
  p.SetPorta(srv.Porta());
  p.ControlePorta = true;
  p.Imprimir("A</corte_total>");
  p.Imprimir("B");
  // Waits for the second connection's full content. The server finishes one client before
  // accepting the next, so the first capture is complete by then and can be compared without
  // another wait.
  ASSERT_TRUE(Aguardar([&] {
    auto c = srv.Conexoes();
    return c.size() == 2 && c[1] == Hex("1B 32 'B'");
  }));
  // Each connection starts with its own 1B 32, unlike the serial case, where the second job goes
  // out without it.
  EXPECT_EQ(ToHex(srv.Conexoes()[0]), ToHex(Hex("1B 32 'A' (20 0A)x4 1B 69")));
}

TEST(TcpPort, StatusAndTheMinimumWaitForReplies) {
  ServidorCaptura srv(Roteiro{{Hex("1D F8 31"), Hex("04 B0 00 00 00")}});
  TKrvPosPrinter p;
  ConfigurarBalcao(p, M::ppEscBematech);
  p.SetPorta(srv.Porta());
  // One five-byte reply carries both statuses.
  EXPECT_EQ(p.LerStatusImpressora(), (TKrvPosPrinterStatus{S::stImprimindo, S::stSemPapel}));

  ServidorCaptura mudo(Roteiro{}, false);
  TKrvPosPrinter q;
  ConfigurarBalcao(q, M::ppEscPosEpson);
  q.SetPorta(mudo.Porta());
  q.Ativar();
  // Fixes the configured timeout first, because the elapsed time below means something only in
  // comparison with it.
  ASSERT_EQ(q.Device().TimeOut, 300);
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(q.TxRx(Hex("10 04 01"), 1, 0), "");
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  // The call lasts far longer than the 300 ms timeout, so an empty reply comes only after a longer
  // minimum wait. The check after it shows that TimeOut holds its own value again.
  EXPECT_GE(ms, 1450);
  EXPECT_EQ(q.Device().TimeOut, 300);

  TKrvPosPrinter r;
  ConfigurarBalcao(r, M::ppEscPosEpson);
  // Expects no listener on this loopback port, so the connection is refused and activation must
  // throw.
  r.SetPorta("TCP:127.0.0.1:1");
  EXPECT_THROW(r.Ativar(), EKrvDevice);
}

// Daruma configures itself from its own answers when it is reached over TCP or serial: its column
// count, its condensed ratio, and a configuration block sent straight to the port.
TEST(TcpPort, DarumaConfiguresItselfOnActivation) {
  ServidorCaptura srv(Roteiro{{Hex("1B C7"), "1.5\r"}, {Hex("1B C3"), "2100\r"},
                              {Hex("1B E5"), "XXXXXXXX1XX1XXXXXXXXXXXXXXXXXXXXXXXXXXX2\r"}});
  TKrvPosPrinter p;
  ConfigurarBalcao(p, M::ppEscDaruma);
  p.SetPorta(srv.Porta());
  p.Ativar();
  // The twelfth character of the 1B E5 reply is '1' here and gives 52 columns; in the next test it
  // is '2' and gives 34.
  EXPECT_EQ(p.ColunasFonteNormal, 52);
  EXPECT_DOUBLE_EQ(p.PosPrinter()->RazaoColunaFonte.Condensada, 0.8421);
  // 52 / 0.8421 is about 61.75, cut down to 61 whole columns.
  EXPECT_EQ(p.ColunasFonteCondensada(), 61);
  p.Imprimir("A");
  ByteString bloco = Hex("1B C6 ('X')x30 '1' ('X')x9");
  ASSERT_TRUE(Aguardar([&] {
    auto c = srv.Conexoes();
    return !c.empty() && c[0].size() >= 2 && c[0].substr(c[0].size() - 3) == Hex("1B 32 'A'");
  }));
  ByteString tudo = srv.Conexoes()[0];
  // The block went once, at activation; the initialisation then carries only the spacing.
  EXPECT_EQ(tudo.find(bloco), tudo.rfind(bloco));
  // Needed beside the comparison above, since find and rfind are also equal, both npos, when the
  // block is absent.
  EXPECT_NE(tudo.find(bloco), std::string::npos);
}

// The model number decides the condensed ratio and the block's value; a model reply that is not a
// number as a whole counts as 0.
TEST(TcpPort, DarumaTakesTheModelOnlyWhenItIsANumber) {
  // "20900" is a whole number and gives '0' with 0.75. "20900 TH" has a tail and "" has no digits,
  // so both count as 0 and give '1' with 0.8421.
  const struct {
    const char* modelo;
    char valor;
    double razao;
  } casos[] = {{"20900", '0', 0.75}, {"20900 TH", '1', 0.8421}, {"", '1', 0.8421}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.modelo);
    ServidorCaptura srv(Roteiro{{Hex("1B C7"), "1.5\r"}, {Hex("1B C3"), std::string(c.modelo) + "\r"},
                                {Hex("1B E5"), "XXXXXXXX1XX2XXXXXXXXXXXXXXXXXXXXXXXXXXX2\r"}});
    TKrvPosPrinter p;
    ConfigurarBalcao(p, M::ppEscDaruma);
    p.SetPorta(srv.Porta());
    p.Ativar();
    EXPECT_EQ(p.ColunasFonteNormal, 34);
    EXPECT_DOUBLE_EQ(p.PosPrinter()->RazaoColunaFonte.Condensada, c.razao);
    const ByteString bloco = Hex("1B C6 ('X')x30") + std::string(1, c.valor) + std::string(9, 'X');
    // Nothing is printed in this test, so the block can only come from the activation.
    ASSERT_TRUE(Aguardar([&] {
      auto con = srv.Conexoes();
      return !con.empty() && con[0].find(bloco) != std::string::npos;
    }));
  }
}
