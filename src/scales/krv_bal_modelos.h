// The protocol of each checkout-scale model: what it sends to ask for a weight, how its answer is
// framed and where the weight and the status are in it. Each class overrides only what its scale
// does differently from the generic protocol (`TKrvBALClass`).
//
// Invariants (besides the base's): an answer never gives a negative weight (-2 instead), an
// unstable status never gives a weight, and a parser never raises.
#pragma once

#include <string>

#include "scales/krv_bal_class.h"

namespace kv::scales {

// Generic wait loop with requests as the `LePeso` of a model (AguardarPeso with requests).
class TKrvBALComEspera : public TKrvBALClass {
 public:
  using TKrvBALClass::TKrvBALClass;
  double LePeso(int ms) override { return AguardarPeso(ms, true); }
};

class TKrvBALFilizola : public TKrvBALComEspera {
 public:
  explicit TKrvBALFilizola(TKrvBAL* o);
  double InterpretarRepostaPeso(const std::string& r) override;
};

// Self-checkout commands (tare, zero, display) and the answer normalisation of its descendants.
class TKrvBALSelfCheckout : public TKrvBALClass {
 public:
  using TKrvBALClass::TKrvBALClass;
  void AtivarTara();
  void DesativarTara();
  void ZerarDispositivo();
  void LigarDisplay();
  void DesligarDisplay();
  // "+III,III" -> "IIIII", "-III,III" -> "NNNNN", "+SSS,SSS" -> "SSSSS"; a signed reading becomes
  // "NNNNN" (a negative weight is never read as positive); the "+" signs go.
  static std::string NormalizarResposta(const std::string& s);

 protected:
  void Comando(char c, const std::string& rotulo);
  // STX, the price in cents (6 digits), ETX; true when the scale answers exactly ACK.
  bool EnviarPrecoSelfCheckout(double valor, int ms);
};

class TKrvBALToledo : public TKrvBALSelfCheckout {
 public:
  explicit TKrvBALToledo(TKrvBAL* o);
  void LogLeitura() override;
  double InterpretarRepostaPeso(const std::string& r) override;
  bool EnviarPrecoKg(double valor, int ms) override { return EnviarPrecoSelfCheckout(valor, ms); }
  std::string fpProtocolo = "Não Definido";
  int fpDecimais = 1000;
};

class TKrvBALToledo2090 : public TKrvBALClass {
 public:
  explicit TKrvBALToledo2090(TKrvBAL* o);
  void SolicitarPeso() override;
  double InterpretarRepostaPeso(const std::string& r) override;
};

// Several answers per reading up to CR; the last `comparadas` must agree.
class TKrvBALLeiturasRepetidas : public TKrvBALClass {
 public:
  TKrvBALLeiturasRepetidas(TKrvBAL* o, int leituras, int comparadas, bool mensagemNaFalha)
      : TKrvBALClass(o), leituras_(leituras), comparadas_(comparadas), mensagemNaFalha_(mensagemNaFalha) {}
  void LeSerial(int ms) override;

 private:
  int leituras_, comparadas_;
  bool mensagemNaFalha_;
};

class TKrvBALToledo2180 : public TKrvBALLeiturasRepetidas {
 public:
  explicit TKrvBALToledo2180(TKrvBAL* o);
  double InterpretarRepostaPeso(const std::string& r) override;
};

class TKrvBALUrano : public TKrvBALComEspera {
 public:
  explicit TKrvBALUrano(TKrvBAL* o);
  double InterpretarRepostaPeso(const std::string& r) override;
};

class TKrvBALLucasTec : public TKrvBALLeiturasRepetidas {
 public:
  explicit TKrvBALLucasTec(TKrvBAL* o);
  double InterpretarRepostaPeso(const std::string& r) override;
};

class TKrvBALMagna : public TKrvBALClass {
 public:
  explicit TKrvBALMagna(TKrvBAL* o);
  void SolicitarPeso() override;
  double InterpretarRepostaPeso(const std::string& r) override;
};

class TKrvBALDigitron : public TKrvBALClass {
 public:
  explicit TKrvBALDigitron(TKrvBAL* o);
  double InterpretarRepostaPeso(const std::string& r) override;
};

class TKrvBALMagellan : public TKrvBALClass {
 public:
  explicit TKrvBALMagellan(TKrvBAL* o);
  void SolicitarPeso() override;
  double InterpretarRepostaPeso(const std::string& r) override;
  int fpDecimais = 1000;
};

class TKrvBALUranoPOP : public TKrvBALClass {
 public:
  explicit TKrvBALUranoPOP(TKrvBAL* o);
  double LePeso(int ms) override;
  double InterpretarRepostaPeso(const std::string& r) override;
};

class TKrvBALLider : public TKrvBALClass {
 public:
  explicit TKrvBALLider(TKrvBAL* o);
  double LePeso(int ms) override;
  void LogLeitura() override;
  double InterpretarRepostaPeso(const std::string& r) override;
};

class TKrvBALRinnert : public TKrvBALComEspera {
 public:
  explicit TKrvBALRinnert(TKrvBAL* o);
  double InterpretarRepostaPeso(const std::string& r) override;
};

class TKrvBALMuller : public TKrvBALComEspera {
 public:
  explicit TKrvBALMuller(TKrvBAL* o);
  double InterpretarRepostaPeso(const std::string& r) override;
};

class TKrvBALSaturno : public TKrvBALClass {
 public:
  explicit TKrvBALSaturno(TKrvBAL* o);
  double InterpretarRepostaPeso(const std::string& r) override;
};

class TKrvBALAFTS : public TKrvBALClass {
 public:
  explicit TKrvBALAFTS(TKrvBAL* o);
  double InterpretarRepostaPeso(const std::string& r) override;
};

class TKrvBALLibratek : public TKrvBALClass {
 public:
  explicit TKrvBALLibratek(TKrvBAL* o);
  void SolicitarPeso() override {}
  double LePeso(int ms) override;
  void LeSerial(int ms) override;
  // The status and weight of one answer (the parse of `LeSerial`).
  double InterpretarRepostaPeso(const std::string& r) override;
};

// ---- Values 18 to 39

class TKrvBALMicheletti : public TKrvBALClass {
 public:
  explicit TKrvBALMicheletti(TKrvBAL* o);
  double InterpretarRepostaPeso(const std::string& r) override;
};

class TKrvBALAlfa : public TKrvBALClass {
 public:
  explicit TKrvBALAlfa(TKrvBAL* o);
  double InterpretarRepostaPeso(const std::string& r) override;
};

class TKrvBALToledo9091_8530_8540 : public TKrvBALClass {
 public:
  explicit TKrvBALToledo9091_8530_8540(TKrvBAL* o);
  double InterpretarRepostaPeso(const std::string& r) override;
};

class TKrvBALWeightechWT1000 : public TKrvBALComEspera {
 public:
  explicit TKrvBALWeightechWT1000(TKrvBAL* o);
  double InterpretarRepostaPeso(const std::string& r) override;
};

class TKrvBALMarelCG62XL : public TKrvBALComEspera {
 public:
  explicit TKrvBALMarelCG62XL(TKrvBAL* o);
  double InterpretarRepostaPeso(const std::string& r) override;
};

class TKrvBALWeightechWT3000_ABS : public TKrvBALComEspera {
 public:
  explicit TKrvBALWeightechWT3000_ABS(TKrvBAL* o);
  double InterpretarRepostaPeso(const std::string& r) override;
};

class TKrvBALToledo2090N : public TKrvBALClass {
 public:
  explicit TKrvBALToledo2090N(TKrvBAL* o);
  double InterpretarRepostaPeso(const std::string& r) override;
};

class TKrvBALToledoBCS21 : public TKrvBALClass {
 public:
  explicit TKrvBALToledoBCS21(TKrvBAL* o);
  double InterpretarRepostaPeso(const std::string& r) override;
  int fpDecimais = 1000;
};

class TKrvBALPrecision : public TKrvBALClass {
 public:
  explicit TKrvBALPrecision(TKrvBAL* o);
  void SolicitarPeso() override;
  double InterpretarRepostaPeso(const std::string& r) override;
};

class TKrvBALDigitron_UL : public TKrvBALClass {
 public:
  explicit TKrvBALDigitron_UL(TKrvBAL* o);
  double InterpretarRepostaPeso(const std::string& r) override;
};

class TKrvBALLibratekWT3000IR : public TKrvBALClass {
 public:
  explicit TKrvBALLibratekWT3000IR(TKrvBAL* o);
  double InterpretarRepostaPeso(const std::string& r) override;
};

class TKrvBALToledoTi420 : public TKrvBALLeiturasRepetidas {
 public:
  explicit TKrvBALToledoTi420(TKrvBAL* o);
  double InterpretarRepostaPeso(const std::string& r) override;
};

class TKrvbalWeightechWT27R_ETH : public TKrvBALClass {
 public:
  explicit TKrvbalWeightechWT27R_ETH(TKrvBAL* o);
  double InterpretarRepostaPeso(const std::string& r) override;
};

class TKrvBALCapital : public TKrvBALClass {
 public:
  explicit TKrvBALCapital(TKrvBAL* o);
  double InterpretarRepostaPeso(const std::string& r) override;
};

class TKrvBALMarte : public TKrvBALClass {
 public:
  explicit TKrvBALMarte(TKrvBAL* o);
  void SolicitarPeso() override;
};

class TKrvBALLenkeLK2500 : public TKrvBALClass {
 public:
  explicit TKrvBALLenkeLK2500(TKrvBAL* o);
  void SolicitarPeso() override;
  double InterpretarRepostaPeso(const std::string& r) override;
};

class TKrvBALWeighTRUTest : public TKrvBALClass {
 public:
  explicit TKrvBALWeighTRUTest(TKrvBAL* o);
  void SolicitarPeso() override;
  void LeSerial(int ms) override;
  double LePeso(int ms) override { return AguardarPeso(ms, true); }
  double InterpretarRepostaPeso(const std::string& r) override;
};

class TKrvBALUranoUDC : public TKrvBALUrano {
 public:
  explicit TKrvBALUranoUDC(TKrvBAL* o);
  void SolicitarPeso() override;
};

class TKrvBALSiciliano : public TKrvBALClass {
 public:
  explicit TKrvBALSiciliano(TKrvBAL* o);
  void LogLeitura() override;
  double InterpretarRepostaPeso(const std::string& r) override;
  std::string fpProtocolo = "Não Definido";
};

class TKrvBALTrentin : public TKrvBALClass {
 public:
  explicit TKrvBALTrentin(TKrvBAL* o);
  double LePeso(int ms) override;
  void LeSerial(int ms) override;
  double InterpretarRepostaPeso(const std::string& r) override;
  std::string fpProtocolo = "Não Definido";
  int fpDecimais = 1000;
};

class TKrvBALWeightechWT3000IR_ABS : public TKrvBALClass {
 public:
  explicit TKrvBALWeightechWT3000IR_ABS(TKrvBAL* o);
  double InterpretarRepostaPeso(const std::string& r) override;
};

class TKrvBALRamuza : public TKrvBALSelfCheckout {
 public:
  explicit TKrvBALRamuza(TKrvBAL* o);
  void LogLeitura() override;
  double InterpretarRepostaPeso(const std::string& r) override;
  bool EnviarPrecoKg(double valor, int ms) override { return EnviarPrecoSelfCheckout(valor, ms); }
  std::string fpProtocolo = "Não Definido";
  int fpDecimais = 1000;
};

// The 19-character answers "ST,GS,+0001.235  kg" of the Weightech/Libratek indicators.
struct TFormatoFm1Fm2Fm9Util {
  // True and the weight or code for a valid answer; false and -9 otherwise.
  static bool InterpretarResposta(const std::string& resposta, double& peso);
};

}  // namespace kv::scales
