// The scale protocol object: asks the scale for a weight, reads the answer from the component's
// serial transport, turns it into a weight in kilograms or a status code, and writes the traffic log.
// `TKrvBALClass` itself is the generic protocol (weight field by `PosIni`/`PosFim`); each model's
// class overrides what its scale does differently.
//
// Result codes (`UltimoPesoLido`, `LePeso`):
//   > 0  weight in kilograms
//     0  no weight (empty answer, field not set, neither number nor status letter, a zero reading)
//    -1  unstable     -2  negative     -9  read error     -10  overload     -11, -12  "C" and "E"
//
// Invariants:
// - Reading never raises: a failed read or parse becomes -9 (a request that cannot be written does).
// - A negative number never comes back as a weight: every parser turns it into -2.
// - No protocol touches a process-wide setting: "," and "." are both read as the decimal mark here.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "scales/krv_bal_device.h"

namespace kv::scales {

class TKrvBAL;

// (const ALogLine, var Tratado): set Tratado to take the line over.
using TKrvGravarLog = std::function<void(const std::string& linha, bool& tratado)>;

constexpr char STX = 0x02, ETX = 0x03, EOT = 0x04, ENQ = 0x05, ACK = 0x06, CR = 0x0D, LF = 0x0A, SOH = 0x01,
               TAB = 0x09;

class TKrvBALClass {
 public:
  // The owner must be a component; a null owner raises "Essa Classe deve ser instanciada por TKrvBAL".
  explicit TKrvBALClass(TKrvBAL* owner);
  virtual ~TKrvBALClass() = default;
  TKrvBALClass(const TKrvBALClass&) = delete;
  TKrvBALClass& operator=(const TKrvBALClass&) = delete;

  // The eight operations, in slot order.
  virtual double AguardarPeso(int millisecTimeOut, bool solicitar);
  virtual void Ativar();
  virtual void Desativar();
  virtual void SolicitarPeso();
  virtual void LeSerial(int millisecTimeOut);
  virtual double LePeso(int millisecTimeOut);
  virtual double InterpretarRepostaPeso(const std::string& resposta);
  virtual bool EnviarPrecoKg(double valor, int millisecTimeOut);

  void GravaLog(const std::string& texto, bool traduz = false, bool comHora = true);

  const std::string& ModeloStr() const { return fpModeloStr; }
  bool Ativo() const { return fAtivo; }
  void SetAtivo(bool v) { v ? Ativar() : Desativar(); }
  std::string ArqLOG;
  TKrvGravarLog OnGravarLog;
  int PosIni = 0;
  int PosFim = 0;  // a length, not an end position
  const std::string& UltimaResposta() const { return fpUltimaResposta; }
  double UltimoPesoLido() const { return fpUltimoPesoLido; }

  // The fixed pause after a request, and the time the pauses took, added up (benchmarks subtract it).
  static constexpr int kPausaPedidoMs = 200;
  std::chrono::nanoseconds TempoEmPausas{0};

 protected:
  // Sleeps `ms` milliseconds (the protocol's fixed pauses).
  void Pausa(int ms);
  // " - hh:nn:ss:zzz"
  static std::string Hora();
  bool ComLog() const { return OnGravarLog || !ArqLOG.empty(); }
  void LogTx(const std::string& enviado) {
    if (ComLog()) GravaLog(" - " + Hora() + " TX -> " + enviado);
  }
  void LogRx(const std::string& recebido) {
    if (ComLog()) GravaLog(" - " + Hora() + " RX <- " + recebido);
  }
  void LogFinal(const std::string& extra = {});
  // The closing log line of a read (a model adds the framing it recognised).
  virtual void LogLeitura() { LogFinal(); }

  bool fAtivo = false;
  TKrvDevice* fpDevice = nullptr;
  std::string fpModeloStr = "Generica";
  double fpUltimoPesoLido = 0;
  std::string fpUltimaResposta;
};

// ---- Text and number routines shared by the model protocols (1-based positions as the scales'
// manuals count them).

// Trim of blanks and control characters at both ends.
std::string Trim(const std::string& s);
// Up to `n` characters from 1-based position `pos` (positions before 1 count from 1).
std::string Copy(const std::string& s, int pos, int n);
// 1-based position of `sub` in `s` (from `inicio`), 0 when absent.
int Pos(const std::string& sub, const std::string& s, int inicio = 1);
int PosUltimo(char c, const std::string& s);
std::string Maiusculas(std::string s);
std::string TrocarTodos(std::string s, const std::string& de, const std::string& para);
// Every "." and "," becomes ",".
std::string NormalizarSeparadores(std::string s);
// A decimal number with "," or "." as its mark (no thousands marks); blank is false.
bool LerDecimal(const std::string& texto, double& v);
// A whole number ([+-]digits).
bool LerInteiro(const std::string& texto, long long& v);
// Code of a status letter (first character of the trimmed text): I -1, N -2, S -10, else `outro`.
double CodigoLetra(const std::string& texto, double outro);
// Whole/D: a text without decimal mark is an integer divided by `divisor`, else a decimal number;
// false when neither. A negative number gives -2.
bool LerPesoInteiroOuDecimal(const std::string& texto, int divisor, double& v);
// A number as the scale wrote it (separators normalised, no division); a negative number gives -2.
bool LerPesoDecimal(const std::string& texto, double& v);
// Standard conversion: Whole/D, or the status letter (I, N, S; `outro` for anything else).
double ConversaoPadrao(const std::string& campo, int divisor, double outro = 0);
// A result as the log writes it ("1,235", "-9").
std::string NumeroLog(double v);
// A negative value that is not one of the status codes becomes -2.
double SemNegativo(double v);

}  // namespace kv::scales
