// A checkout scale on a pseudo-terminal: it opens the terminal pair itself, offers the path of the
// program's end, and answers each request in the framing of one scale model (value 1 to 39 of the
// program's model list). Scales that send by themselves stream a frame every 100 ms.
//
// It is strict: bytes that are not its model's request get no answer, a price message that is not
// STX, six digits, ETX gets NAK, and a state the model cannot express is refused.
#pragma once

#include <termios.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kv::scaledev {

enum class TEstado { Estavel, Instavel, Negativo, Sobrecarga, Erro, Mudo };

// "estavel", "instavel", "negativo", "sobrecarga", "erro", "mudo".
std::optional<TEstado> EstadoDoNome(const std::string& nome);
const char* NomeEstado(TEstado e);

// The answer model `modelo` gives for `peso` kg in state `e` (nothing for Mudo or a state the model
// cannot express).
std::optional<std::string> RespostaModelo(int modelo, double peso, TEstado e);
// The request that asks model `modelo` for a weight (empty: the model sends by itself).
std::string PedidoModelo(int modelo);
// The model takes a price per kilogram (STX, six digits, ETX).
bool AceitaPreco(int modelo);

class TBalancaFalsa {
 public:
  explicit TBalancaFalsa(int modelo, double peso = 1.235, TEstado estado = TEstado::Estavel);
  ~TBalancaFalsa();
  TBalancaFalsa(const TBalancaFalsa&) = delete;
  TBalancaFalsa& operator=(const TBalancaFalsa&) = delete;

  const std::string& Caminho() const { return caminho_; }
  // A link of its own to the terminal, gone with the scale. A terminal's number is handed to the
  // next terminal opened on the machine as soon as it closes: a program that opens the port again
  // after this scale is turned off finds nothing at the link, never another process's terminal.
  const std::string& Ligacao() const { return ligacao_; }
  int Modelo() const { return modelo_; }
  void DefinirPeso(double kg);
  // False (state kept) when the model cannot express `e`.
  bool DefinirEstado(TEstado e);
  // Closes the terminal: the port vanishes.
  void Desligar();

  // What it received as requests, when, and the last accepted price in cents (-1: none).
  int Pedidos() const { return pedidos_; }
  std::vector<std::chrono::steady_clock::time_point> MomentosPedidos() const;
  long long UltimoPreco() const { return preco_; }
  // The terminal's settings as the program left them.
  termios TermiosAtual() const;

 private:
  void Laco();
  void Responder(const std::string& bytes);
  int modelo_;
  int mestre_ = -1;
  int escravo_ = -1;  // kept open so the terminal stays raw and never hangs up between clients
  std::string caminho_;
  std::string pastaLigacao_;
  std::string ligacao_;
  mutable std::mutex m_;
  double peso_;
  TEstado estado_;
  std::string recebido_;
  std::atomic<int> pedidos_{0};
  std::atomic<long long> preco_{-1};
  std::vector<std::chrono::steady_clock::time_point> momentos_;
  std::atomic<bool> parar_{false};
  std::thread t_;
};

}  // namespace kv::scaledev
