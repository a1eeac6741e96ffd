// The checkout-scale component: a serial transport, a polling timer and exactly one protocol object,
// whose class the value of `Modelo` decides (the model factory).
//
// Invariants:
// - The protocol object changes only through `Modelo`, and only while closed; `ArqLOG`, `OnGravarLog`,
//   `PosIni` and `PosFim` carry over to the new object (a model's own positions stay when the
//   component carries 0 and 0).
// - A weighing leaves the component open or closed as it found it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "scales/krv_bal_class.h"
#include "scales/krv_bal_device.h"

class QTimer;

namespace kv::scales {

// The setting `modelo_balanca_ckt`; values 40 to 255 select the generic protocol.
enum class TKrvBALModelo : uint8_t {
  balNenhum, balFilizola, balToledo, balToledo2090, balToledo2180, balUrano, balLucasTec, balMagna, balDigitron,
  balMagellan, balUranoPOP, balLider, balRinnert, balMuller, balSaturno, balAFTS, balGenerica, balLibratek,
  balMicheletti, balAlfa, balToledo9091_8530_8540, balWeightechWT1000, balMarelCG62XL, balWeightechWT3000_ABS,
  balToledo2090N, balToledoBCS21, balPrecision, balDigitron_UL, balLibratekWT3000IR, balToledoTi420,
  balWeightechWT27R_ETH, balCapital, balMarte, balLenkeLK2500, balWeighTRUTest, balUranoUDC, balSiciliano,
  balTrentin, balWeightechWT3000IR_ABS, balRamuza
};
constexpr int kUltimoModelo = 39;

// "balToledo" for 2; empty beyond the last model.
std::string NomeModeloBalanca(int valor);
// The model names without their "bal" prefix, values 0 to 39 ("Nenhum", "Filizola", ... "Ramuza").
std::vector<std::string> NomesModelosCheckout();

// (Peso, Resposta)
using TKrvBALLePeso = std::function<void(double peso, const std::string& resposta)>;

class TKrvBAL {
 public:
  TKrvBAL();
  virtual ~TKrvBAL();
  TKrvBAL(const TKrvBAL&) = delete;
  TKrvBAL& operator=(const TKrvBAL&) = delete;

  TKrvBALModelo Modelo() const { return static_cast<TKrvBALModelo>(fsModelo); }
  int ModeloValor() const { return fsModelo; }
  // The factory; raises "Não é possível mudar o Modelo com KrvBAL Ativo" while open.
  void SetModelo(TKrvBALModelo m) { SetModeloValor(static_cast<int>(m)); }
  void SetModeloValor(int valor);

  const std::string& Porta() const { return fsDevice.Porta; }
  void SetPorta(const std::string& p) { fsDevice.Porta = p; }
  int Intervalo() const { return fsIntervalo; }
  void SetIntervalo(int ms);
  bool MonitorarBalanca() const { return fsMonitorarBalanca; }
  void SetMonitorarBalanca(bool v);
  const std::string& ArqLOG() const { return fsBAL->ArqLOG; }
  void SetArqLOG(const std::string& a) { fsBAL->ArqLOG = a; }
  void SetOnGravarLog(TKrvGravarLog f) { fsBAL->OnGravarLog = std::move(f); }
  int PosIni() const { return fsBAL->PosIni; }
  int PosFim() const { return fsBAL->PosFim; }
  void SetPosIni(int v) { fsBAL->PosIni = v; }
  void SetPosFim(int v) { fsBAL->PosFim = v; }
  TKrvDevice& Device() { return fsDevice; }
  TKrvBALLePeso OnLePeso;
  double UltimoPesoLido() const { return fsBAL->UltimoPesoLido(); }
  const std::string& UltimaResposta() const { return fsBAL->UltimaResposta(); }
  bool Ativo() const { return fsAtivo; }
  void SetAtivo(bool v) { v ? Ativar() : Desativar(); }
  TKrvBALClass& BAL() { return *fsBAL; }
  std::string ModeloStr() const { return fsBAL->ModeloStr(); }

  void Ativar();
  void Desativar();
  // One synchronous weighing: the weight in kilograms or a negative code.
  double LePeso(int millisecTimeOut);
  void SolicitarPeso() { fsBAL->SolicitarPeso(); }
  bool EnviarPrecoKg(double valor, int millisecTimeOut);

  // The polling timer's handler; then the reading forwarded to the protocol object.
  virtual void LeituraAutomatica();
  virtual double InterpretarRepostaPeso(const std::string& resposta) { return fsBAL->InterpretarRepostaPeso(resposta); }

 private:
  void AplicarIntervalo();
  TKrvDevice fsDevice;
  std::unique_ptr<QTimer> fsTimer;
  bool fsAtivo = false;
  uint8_t fsModelo = 0;
  std::unique_ptr<TKrvBALClass> fsBAL;
  bool fsMonitorarBalanca = false;
  int fsIntervalo = 200;
};

// The protocol object of a model value (the factory's table), owned by `owner`.
std::unique_ptr<TKrvBALClass> CriarProtocoloBalanca(int valor, TKrvBAL* owner);

}  // namespace kv::scales
