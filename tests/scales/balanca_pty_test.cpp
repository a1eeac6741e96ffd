// The checkout scale over a real pseudo-terminal against the fake scale: every model's request,
// stable answer and status answers through the real serial path; the wait loop's timing; the
// price per kilogram; bad input that must end in a code, never in a wrong weight or a hang.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>
#include <tuple>

#include "balanca_falsa.h"
#include "scales/krv_bal.h"

using namespace kv::scales;
using kv::scaledev::TBalancaFalsa;
using kv::scaledev::TEstado;
using Relogio = std::chrono::steady_clock;

namespace {

long long Ms(Relogio::time_point a, Relogio::time_point b) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(b - a).count();
}

struct Modelo {
  int valor;
  double peso;  // the stable answer's weight for 1,235 kg in the scale's resolution
  std::map<TEstado, int> codigos;
};

using E = TEstado;
const Modelo kModelos[] = {
    {1, 1.235, {{E::Instavel, -1}, {E::Negativo, -2}, {E::Sobrecarga, -10}}},
    {2, 1.235, {{E::Instavel, -1}, {E::Negativo, -2}, {E::Sobrecarga, -10}, {E::Erro, -12}}},
    {3, 1.235, {{E::Negativo, -2}, {E::Sobrecarga, -10}}},
    {4, 1.235, {{E::Instavel, -1}, {E::Negativo, -2}}},
    {5, 1.235, {{E::Instavel, -1}, {E::Negativo, -2}}},
    {6, 1.235, {{E::Instavel, -1}, {E::Negativo, -2}}},
    {7, 1.235, {{E::Negativo, -2}}},
    {8, 1.24, {{E::Instavel, -1}, {E::Negativo, -2}, {E::Sobrecarga, -10}, {E::Erro, -9}}},
    {9, 1.235, {{E::Instavel, -1}, {E::Negativo, -2}, {E::Sobrecarga, -10}}},
    {10, 1.235, {{E::Instavel, -1}, {E::Negativo, -2}}},
    {11, 1.235, {{E::Instavel, -1}, {E::Negativo, -2}}},
    {12, 1.235, {{E::Instavel, -1}, {E::Negativo, -2}, {E::Sobrecarga, -10}}},
    {13, 1.235, {{E::Instavel, -1}, {E::Negativo, -2}, {E::Sobrecarga, -10}}},
    {14, 1.235, {{E::Instavel, -1}, {E::Negativo, -2}, {E::Sobrecarga, -10}}},
    {15, 1.235, {{E::Instavel, -1}, {E::Negativo, -2}, {E::Sobrecarga, -10}}},
    {16, 1.235, {{E::Instavel, -1}, {E::Negativo, -2}, {E::Sobrecarga, -10}}},
    {17, 1.235, {{E::Instavel, -1}, {E::Negativo, -2}, {E::Sobrecarga, -10}}},
    {18, 1.235, {{E::Negativo, -2}}},
    {19, 1.24, {{E::Instavel, -1}, {E::Negativo, -2}, {E::Sobrecarga, -10}}},
    {20, 1.235, {{E::Negativo, -2}}},
    {21, 1.235, {{E::Instavel, -1}, {E::Negativo, -2}}},
    {22, 1.235, {{E::Instavel, -1}, {E::Negativo, -2}, {E::Sobrecarga, -10}, {E::Erro, -9}}},
    {23, 1.235, {{E::Instavel, -1}, {E::Negativo, -2}}},
    {24, 1.235, {{E::Instavel, -1}, {E::Negativo, -2}, {E::Sobrecarga, -10}}},
    {25, 1.235, {{E::Instavel, -1}, {E::Negativo, -2}}},
    {26, 1.235, {{E::Instavel, -1}, {E::Negativo, -2}}},
    {27, 1.24, {{E::Instavel, -1}, {E::Negativo, -2}, {E::Sobrecarga, -10}, {E::Erro, -9}}},
    {28, 1.235, {{E::Instavel, -1}, {E::Negativo, -2}, {E::Sobrecarga, -10}, {E::Erro, -9}}},
    {29, 1.235, {{E::Instavel, -1}, {E::Negativo, -2}}},
    {30, 1.235, {{E::Instavel, -1}, {E::Negativo, -2}, {E::Sobrecarga, -10}}},
    {31, 1.235, {{E::Negativo, -2}}},
    {32, 1.235, {{E::Instavel, -1}, {E::Negativo, -2}, {E::Sobrecarga, -10}}},
    {33, 1.235, {{E::Instavel, -1}, {E::Negativo, -2}}},
    {34, 1.235, {{E::Instavel, -1}, {E::Negativo, -2}}},
    {35, 1.235, {{E::Instavel, -1}, {E::Negativo, -2}}},
    {36, 1.235, {{E::Negativo, -2}}},
    {37, 1.235, {{E::Instavel, -11}, {E::Negativo, -2}, {E::Sobrecarga, -10}}},
    {38, 1.235, {{E::Instavel, -1}, {E::Negativo, -2}, {E::Sobrecarga, -10}, {E::Erro, -9}}},
    {39, 1.235, {{E::Instavel, -1}, {E::Negativo, -2}, {E::Sobrecarga, -10}, {E::Erro, -12}}},
};

// The component on the fake's terminal; the generic and Marte frames carry the weight at 2..6.
void Ligar(TKrvBAL& bal, const TBalancaFalsa& f) {
  bal.SetModeloValor(f.Modelo());
  bal.SetPorta(f.Caminho());
  if (f.Modelo() == 16 || f.Modelo() == 32) {
    bal.SetPosIni(2);
    bal.SetPosFim(5);
  }
}

class CadaModelo : public ::testing::TestWithParam<Modelo> {};

TEST_P(CadaModelo, RequestStableWeightAndEveryStatusOverThePty) {
  const Modelo& m = GetParam();
  TBalancaFalsa f(m.valor, 1.235);
  TKrvBAL bal;
  Ligar(bal, f);
  bal.Ativar();
  const double peso = bal.LePeso(1500);
  EXPECT_NEAR(peso, m.peso, 1e-9) << bal.UltimaResposta();
  // The model's own request reached the scale; the scales that send by themselves get none.
  if (kv::scaledev::PedidoModelo(m.valor).empty())
    EXPECT_EQ(f.Pedidos(), 0);
  else
    EXPECT_GE(f.Pedidos(), 1);
  for (const auto& [estado, codigo] : m.codigos) {
    ASSERT_TRUE(f.DefinirEstado(estado)) << kv::scaledev::NomeEstado(estado);
    EXPECT_EQ(bal.LePeso(600), codigo) << kv::scaledev::NomeEstado(estado) << " " << bal.UltimaResposta();
  }
  // A state the model cannot express is refused by the fake, as the real scale never sends it.
  for (E e : {E::Instavel, E::Negativo, E::Sobrecarga, E::Erro})
    if (!m.codigos.count(e)) EXPECT_FALSE(f.DefinirEstado(e)) << kv::scaledev::NomeEstado(e);
  // A silent scale: -9 within the time-out plus one second.
  f.DefinirEstado(E::Mudo);
  const auto t0 = Relogio::now();
  EXPECT_EQ(bal.LePeso(400), -9);
  EXPECT_LE(Ms(t0, Relogio::now()), 400 + 1000 + 300);
  EXPECT_TRUE(bal.Ativo());
}

INSTANTIATE_TEST_SUITE_P(Balancas, CadaModelo, ::testing::ValuesIn(kModelos),
                         [](const ::testing::TestParamInfo<Modelo>& i) { return NomeModeloBalanca(i.param.valor); });

TEST(WaitLoop, UnstableRepeatsTheRequestEvery200msUntilTheDeadline) {
  TBalancaFalsa f(16, 1.235, E::Instavel);
  TKrvBAL bal;
  Ligar(bal, f);
  // When each request leaves (the log line is written just before the bytes).
  std::vector<Relogio::time_point> envios;
  bal.SetOnGravarLog([&](const std::string& l, bool&) {
    if (l.find(" TX -> ") != std::string::npos) envios.push_back(Relogio::now());
  });
  const auto t0 = Relogio::now();
  EXPECT_EQ(bal.LePeso(1500), -1);
  const long long total = Ms(t0, Relogio::now());
  EXPECT_GE(total, 1500);
  EXPECT_LE(total, 1500 + 1000 + 300);
  ASSERT_GE(envios.size(), 4u);
  for (size_t i = 1; i < envios.size(); ++i) EXPECT_GE(Ms(envios[i - 1], envios[i]), 200);
  EXPECT_EQ(f.Pedidos(), static_cast<int>(envios.size()));  // each one reached the scale
  EXPECT_FALSE(bal.Ativo());  // closed before the weighing, closed after
  // Stable again: the next weighing ends at the first answer.
  f.DefinirEstado(E::Estavel);
  EXPECT_NEAR(bal.LePeso(1500), 1.235, 1e-9);
}

TEST(SingleRead, OneRequestAPauseAndOneRead) {
  TBalancaFalsa f(25, 1.235, E::Instavel);
  TKrvBAL bal;
  Ligar(bal, f);
  const auto t0 = Relogio::now();
  EXPECT_EQ(bal.LePeso(1500), -1);
  EXPECT_LT(Ms(t0, Relogio::now()), 1000);
  EXPECT_EQ(f.Pedidos(), 1);
}

TEST(PricePerKilo, ToledoAndRamuzaGetAck) {
  for (int modelo : {2, 39}) {
    TBalancaFalsa f(modelo);
    TKrvBAL bal;
    Ligar(bal, f);
    EXPECT_TRUE(bal.EnviarPrecoKg(12.3456, 1000)) << modelo;
    EXPECT_EQ(f.UltimoPreco(), 1235);
    EXPECT_TRUE(bal.EnviarPrecoKg(12345.67, 1000));
    EXPECT_EQ(f.UltimoPreco(), 123456);
    EXPECT_FALSE(bal.Ativo());
    f.DefinirEstado(E::Mudo);
    EXPECT_FALSE(bal.EnviarPrecoKg(1, 300));
  }
}

// A terminal whose other end the test writes by hand.
class PtyCru {
 public:
  PtyCru() {
    char nome[128];
    if (openpty(&mestre_, &escravo_, nome, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
    caminho_ = nome;
    fcntl(mestre_, F_SETFL, O_NONBLOCK);
  }
  ~PtyCru() {
    parar_ = true;
    if (t_.joinable()) t_.join();
    close(mestre_);
    close(escravo_);
  }
  const std::string& Caminho() const { return caminho_; }
  // Answers every ENQ with the next of `respostas` (the last one again when they run out).
  void ResponderEnq(std::vector<std::string> respostas) {
    t_ = std::thread([this, respostas] {
      size_t i = 0;
      while (!parar_) {
        char c;
        if (read(mestre_, &c, 1) == 1 && c == ENQ) {
          const std::string& r = respostas[std::min(i++, respostas.size() - 1)];
          (void)!write(mestre_, r.data(), r.size());
        } else {
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
      }
    });
  }
  // Writes `bloco` once.
  void Escrever(const std::string& bloco) { (void)!write(mestre_, bloco.data(), bloco.size()); }
  // Writes `bloco` without pause until stopped (an endless stream).
  void Jorrar(std::string bloco) {
    t_ = std::thread([this, bloco] {
      while (!parar_) {
        if (write(mestre_, bloco.data(), bloco.size()) <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        char lixo[256];
        (void)!read(mestre_, lixo, sizeof lixo);
      }
    });
  }

 private:
  int mestre_ = -1, escravo_ = -1;
  std::string caminho_;
  std::atomic<bool> parar_{false};
  std::thread t_;
};

TEST(RepeatedReads, TheLastThreeOfFiveMustAgree) {
  // Toledo 2180 reads five answers after one request; Ti420 the same.
  for (int modelo : {4, 29}) {
    {
      PtyCru p;
      p.ResponderEnq({"`01,200\r`01,300\r`01,500\r`01,500\r`01,500\r"});
      TKrvBAL bal;
      bal.SetModeloValor(modelo);
      bal.SetPorta(p.Caminho());
      EXPECT_NEAR(bal.LePeso(1000), 1.5, 1e-9) << modelo;
    }
    {
      PtyCru p;
      p.ResponderEnq({"`01,500\r`01,500\r`01,500\r`01,500\r`01,600\r"});
      TKrvBAL bal;
      bal.SetModeloValor(modelo);
      bal.SetPorta(p.Caminho());
      EXPECT_EQ(bal.LePeso(1000), -1) << modelo;
    }
  }
}

TEST(BadInput, NoiseHalfFramesOverlongAndEndlessStreamsEndInACode) {
  struct Caso {
    int modelo;
    std::string resposta;
  };
  const Caso casos[] = {
      {2, std::string("\x13\x7f\xff garbage \x02\x02\x03", 15)},  // noise
      {2, std::string(1, STX) + "012"},                              // half a frame: no ETX, read as framing C
      {16, std::string(9000, '9')},                                  // overlong
      {20, "PB 001235"},                                             // no STX
      {39, std::string(1, STX) + "-00500" + std::string(1, ETX)},    // signed: never a weight
  };
  for (const auto& c : casos) {
    PtyCru p;
    p.ResponderEnq({c.resposta});
    TKrvBAL bal;
    bal.SetModeloValor(c.modelo);
    bal.SetPorta(p.Caminho());
    if (c.modelo == 16) {
      bal.SetPosIni(1);
      bal.SetPosFim(5);
    }
    const auto t0 = Relogio::now();
    const double r = bal.LePeso(800);
    EXPECT_LE(Ms(t0, Relogio::now()), 800 + 1000 + 300);
    // Only the half frame's digits are a reading as framed; nothing else is a weight.
    if (c.modelo == 2 && c.resposta.size() == 4)
      EXPECT_NEAR(r, 0.012, 1e-9);
    else if (c.modelo == 16)
      EXPECT_NEAR(r, 99.999, 1e-9);  // the first five characters of the field, as configured
    else
      EXPECT_LE(r, 0) << c.modelo;
  }
  // An endless stream on a model that sends by itself: bounded by the time-out.
  PtyCru p;
  p.Jorrar("zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz");
  TKrvBAL bal;
  bal.SetModelo(TKrvBALModelo::balPrecision);
  bal.SetPorta(p.Caminho());
  const auto t0 = Relogio::now();
  EXPECT_LE(bal.LePeso(800), 0);
  EXPECT_LE(Ms(t0, Relogio::now()), 800 + 1000 + 300);
}

// Scales that send by themselves: what came before the request is an earlier weight and is dropped;
// the first frame after it is read.
TEST(SendsByItself, AFrameSentBeforeTheRequestIsNotTheWeight) {
  const std::string stx(1, '\x02');
  for (const auto& [modelo, antigo, novo] :
       {std::tuple{TKrvBALModelo::balPrecision, stx + "G002000\r", stx + "G001235\r"},
        std::tuple{TKrvBALModelo::balLenkeLK2500, stx + "0002000ST\r", stx + "0001235ST\r"}}) {
    PtyCru p;
    TKrvBAL bal;
    bal.SetModelo(modelo);
    bal.SetPorta(p.Caminho());
    bal.Ativar();
    p.Escrever(antigo);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::thread balanca([&p, novo = novo] {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      p.Escrever(novo);
    });
    EXPECT_NEAR(bal.LePeso(1500), 1.235, 1e-9) << static_cast<int>(modelo);
    balanca.join();
    bal.Desativar();
  }
}

// Weigh TRU-Test reads what waits at the port once the request's pause is over: an answer there is the
// weight; one that comes only later is not waited for (-9).
TEST(WeighTruTest, ReadsOnlyWhatWaitsAtThePortAfterThePause) {
  const std::string resposta = kv::scaledev::RespostaModelo(34, 1.235, E::Estavel).value();
  for (const int atrasoMs : {50, 300}) {
    SCOPED_TRACE(atrasoMs);
    PtyCru p;
    TKrvBAL bal;
    bal.SetModeloValor(34);
    bal.SetPorta(p.Caminho());
    bal.Ativar();
    std::thread balanca([&p, &resposta, atrasoMs] {
      std::this_thread::sleep_for(std::chrono::milliseconds(atrasoMs));
      p.Escrever(resposta);
    });
    const double peso = bal.LePeso(1000);
    balanca.join();
    if (atrasoMs < 200)
      EXPECT_NEAR(peso, 1.235, 1e-9) << bal.UltimaResposta();
    else
      EXPECT_EQ(peso, -9) << bal.UltimaResposta();
    bal.Desativar();
  }
}

TEST(Log, RequestsAndAnswersGoToTheHookOrTheFile) {
  TBalancaFalsa f(2);
  TKrvBAL bal;
  Ligar(bal, f);
  std::vector<std::string> linhas;
  bal.SetOnGravarLog([&](const std::string& l, bool& tratado) {
    linhas.push_back(l);
    tratado = true;
  });
  bal.LePeso(1000);
  ASSERT_GE(linhas.size(), 4u);
  EXPECT_NE(linhas[0].find("ATIVAR - "), std::string::npos);
  EXPECT_NE(linhas[0].find("Modelo: Toledo - Porta: " + f.Caminho()), std::string::npos);
  EXPECT_NE(linhas[1].find(" TX -> \x05"), std::string::npos);
  EXPECT_NE(linhas[2].find(" RX <- \x02" "01235\x03"), std::string::npos);
  EXPECT_NE(linhas[3].find("UltimoPesoLido: 1,235 - Resposta: "), std::string::npos);
  EXPECT_NE(linhas[3].find(" - Protocolo: Protocolo B"), std::string::npos);

  // Without a hook taking the lines over, they go to the file, each with its time, ending in CR LF.
  const std::string arquivo = ::testing::TempDir() + "/balanca-log-" + std::to_string(getpid()) + ".txt";
  std::remove(arquivo.c_str());
  bal.SetOnGravarLog(nullptr);
  bal.SetArqLOG(arquivo);
  bal.LePeso(1000);
  std::ifstream lido(arquivo, std::ios::binary);
  const std::string texto((std::istreambuf_iterator<char>(lido)), std::istreambuf_iterator<char>());
  EXPECT_EQ(texto.rfind("-- ", 0), 0u) << texto;
  EXPECT_NE(texto.find(" RX <- \x02" "01235\x03\r\n"), std::string::npos) << texto;
  EXPECT_NE(texto.find("UltimoPesoLido: 1,235 - Resposta: "), std::string::npos);
  std::remove(arquivo.c_str());
}

}  // namespace
