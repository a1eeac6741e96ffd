/*
 * Runs a checkout scale through one replaceable protocol object, chosen by a numeric model value,
 * and keeps the port, the polling timer and the open state around it. Setting the model swaps the
 * protocol object and is refused while the component is open. Weight arrives in two ways: a
 * synchronous weighing, which suspends polling and then restores the earlier state, or the timer,
 * which reads what the scale has already sent. Both hand the result to OnLePeso. Whether the timer
 * runs is decided in a single method, called again whenever one of its conditions changes.
 */
#include "scales/krv_bal.h"

#include <QTimer>
#include <stdexcept>

#include "scales/krv_bal_modelos.h"

namespace kv::scales {

namespace {

// Indexed by model value, so the order must match TKrvBALModelo and the count must stay
// kUltimoModelo + 1; a new model needs its entry here, in the enum and in the factory's switch.
const char* const kNomes[] = {
    "balNenhum", "balFilizola", "balToledo", "balToledo2090", "balToledo2180", "balUrano", "balLucasTec", "balMagna",
    "balDigitron", "balMagellan", "balUranoPOP", "balLider", "balRinnert", "balMuller", "balSaturno", "balAFTS",
    "balGenerica", "balLibratek", "balMicheletti", "balAlfa", "balToledo9091_8530_8540", "balWeightechWT1000",
    "balMarelCG62XL", "balWeightechWT3000_ABS", "balToledo2090N", "balToledoBCS21", "balPrecision", "balDigitron_UL",
    "balLibratekWT3000IR", "balToledoTi420", "balWeightechWT27R_ETH", "balCapital", "balMarte", "balLenkeLK2500",
    "balWeighTRUTest", "balUranoUDC", "balSiciliano", "balTrentin", "balWeightechWT3000IR_ABS", "balRamuza"};

}  // namespace

std::string NomeModeloBalanca(int valor) {
  // Guards the array access: -1 and 40 both answer an empty name.
  if (valor < 0 || valor > kUltimoModelo) return {};
  return kNomes[valor];
}

std::vector<std::string> NomesModelosCheckout() {
  std::vector<std::string> r;
  // Skips the three letters of "bal". The position in the list is the model value, so index 2 is
  // "Toledo"; sorting or filtering the list would break that link.
  for (int i = 0; i <= kUltimoModelo; ++i) r.push_back(std::string(kNomes[i]).substr(3));
  return r;
}

std::unique_ptr<TKrvBALClass> CriarProtocoloBalanca(int valor, TKrvBAL* o) {
  using M = TKrvBALModelo;
  // Values above 39 are treated as 0, which ends in the base class below.
  switch (static_cast<M>(valor > kUltimoModelo ? 0 : valor)) {
    case M::balFilizola: return std::make_unique<TKrvBALFilizola>(o);
    case M::balToledo: return std::make_unique<TKrvBALToledo>(o);
    case M::balToledo2090: return std::make_unique<TKrvBALToledo2090>(o);
    case M::balToledo2180: return std::make_unique<TKrvBALToledo2180>(o);
    case M::balUrano: return std::make_unique<TKrvBALUrano>(o);
    case M::balLucasTec: return std::make_unique<TKrvBALLucasTec>(o);
    case M::balMagna: return std::make_unique<TKrvBALMagna>(o);
    case M::balDigitron: return std::make_unique<TKrvBALDigitron>(o);
    case M::balMagellan: return std::make_unique<TKrvBALMagellan>(o);
    case M::balUranoPOP: return std::make_unique<TKrvBALUranoPOP>(o);
    case M::balLider: return std::make_unique<TKrvBALLider>(o);
    case M::balRinnert: return std::make_unique<TKrvBALRinnert>(o);
    case M::balMuller: return std::make_unique<TKrvBALMuller>(o);
    case M::balSaturno: return std::make_unique<TKrvBALSaturno>(o);
    case M::balAFTS: return std::make_unique<TKrvBALAFTS>(o);
    case M::balLibratek: return std::make_unique<TKrvBALLibratek>(o);
    case M::balMicheletti: return std::make_unique<TKrvBALMicheletti>(o);
    case M::balAlfa: return std::make_unique<TKrvBALAlfa>(o);
    case M::balToledo9091_8530_8540: return std::make_unique<TKrvBALToledo9091_8530_8540>(o);
    case M::balWeightechWT1000: return std::make_unique<TKrvBALWeightechWT1000>(o);
    case M::balMarelCG62XL: return std::make_unique<TKrvBALMarelCG62XL>(o);
    case M::balWeightechWT3000_ABS: return std::make_unique<TKrvBALWeightechWT3000_ABS>(o);
    case M::balToledo2090N: return std::make_unique<TKrvBALToledo2090N>(o);
    case M::balToledoBCS21: return std::make_unique<TKrvBALToledoBCS21>(o);
    case M::balPrecision: return std::make_unique<TKrvBALPrecision>(o);
    case M::balDigitron_UL: return std::make_unique<TKrvBALDigitron_UL>(o);
    case M::balLibratekWT3000IR: return std::make_unique<TKrvBALLibratekWT3000IR>(o);
    case M::balToledoTi420: return std::make_unique<TKrvBALToledoTi420>(o);
    case M::balWeightechWT27R_ETH: return std::make_unique<TKrvbalWeightechWT27R_ETH>(o);
    case M::balCapital: return std::make_unique<TKrvBALCapital>(o);
    case M::balMarte: return std::make_unique<TKrvBALMarte>(o);
    case M::balLenkeLK2500: return std::make_unique<TKrvBALLenkeLK2500>(o);
    case M::balWeighTRUTest: return std::make_unique<TKrvBALWeighTRUTest>(o);
    case M::balUranoUDC: return std::make_unique<TKrvBALUranoUDC>(o);
    case M::balSiciliano: return std::make_unique<TKrvBALSiciliano>(o);
    case M::balTrentin: return std::make_unique<TKrvBALTrentin>(o);
    case M::balWeightechWT3000IR_ABS: return std::make_unique<TKrvBALWeightechWT3000IR_ABS>(o);
    case M::balRamuza: return std::make_unique<TKrvBALRamuza>(o);
    case M::balNenhum:
    case M::balGenerica: break;
  }
  // The base class serves as the generic protocol, so the factory does not answer null.
  return std::make_unique<TKrvBALClass>(o);
}

// Starts with model 0 and its matching base protocol object, because the accessors use fsBAL
// without testing it. The timer is not created until polling is first needed.
TKrvBAL::TKrvBAL() {
  fsDevice.Porta = "COM1";
  fsDevice.TimeOut = 1000;
  fsBAL = std::make_unique<TKrvBALClass>(this);
}

TKrvBAL::~TKrvBAL() {
  // Closing may throw, and an exception leaving a destructor would end the program. The timer goes
  // before the protocol object its handler uses.
  try {
    Desativar();
  } catch (...) {
  }
  fsTimer.reset();
  fsBAL.reset();
}

void TKrvBAL::SetModeloValor(int valor) {
  // Keeps the low byte, the range fsModelo can hold: 258 becomes 2, and 300 becomes 44, which is
  // kept as the model value although it runs the generic protocol.
  valor &= 0xFF;
  // Setting the current model again is accepted even while open, and keeps the existing protocol
  // object.
  if (valor == fsModelo) return;
  // Written with its accents: the stored form of this text has each accented letter mis-encoded as three
  // replacement characters, and shown as stored it would reach the operator as garbled text.
  if (fsAtivo) throw std::runtime_error("Não é possível mudar o Modelo com KrvBAL Ativo");
  // Log settings and positions live in the protocol object, so they are copied out before it is
  // destroyed.
  const std::string arq = fsBAL ? fsBAL->ArqLOG : std::string();
  TKrvGravarLog log = fsBAL ? fsBAL->OnGravarLog : TKrvGravarLog();
  const int ini = fsBAL ? fsBAL->PosIni : 0;
  const int fim = fsBAL ? fsBAL->PosFim : 0;
  fsBAL.reset();
  fsBAL = CriarProtocoloBalanca(valor, this);
  // A model's own field positions stay unless the component carries positions of its own: handed the
  // 0 and 0 that nothing in the program changes, a Libratek scale would read an empty weight field and
  // answer -9 to every stable weighing, so it could never weigh anything.
  if (ini != 0 || fim != 0) {
    fsBAL->PosIni = ini;
    fsBAL->PosFim = fim;
  }
  fsBAL->ArqLOG = arq;
  fsBAL->OnGravarLog = std::move(log);
  fsModelo = static_cast<uint8_t>(valor);
}

void TKrvBAL::SetIntervalo(int ms) {
  fsIntervalo = ms;
  AplicarIntervalo();
}

void TKrvBAL::SetMonitorarBalanca(bool v) {
  fsMonitorarBalanca = v;
  AplicarIntervalo();
}

void TKrvBAL::AplicarIntervalo() {
  // Polling needs all three: monitoring wanted, component open and a positive interval. An
  // interval of 0 therefore switches polling off without changing fsMonitorarBalanca.
  const bool ligar = fsMonitorarBalanca && fsAtivo && fsIntervalo > 0;
  if (!ligar) {
    if (fsTimer) fsTimer->stop();
    return;
  }
  // Created on first use and then kept. The handler captures this, which holds because the
  // component owns the timer. As a QTimer, it fires only in a thread that runs an event loop.
  if (!fsTimer) {
    fsTimer = std::make_unique<QTimer>();
    QObject::connect(fsTimer.get(), &QTimer::timeout, [this] { LeituraAutomatica(); });
  }
  fsTimer->setInterval(fsIntervalo);
  fsTimer->start();
}

void TKrvBAL::Ativar() {
  if (fsAtivo) return;
  fsBAL->Ativar();
  // Set only after the protocol object has opened, so a failed opening leaves the component
  // closed; it must precede AplicarIntervalo, which tests it.
  fsAtivo = true;
  AplicarIntervalo();
}

void TKrvBAL::Desativar() {
  if (!fsAtivo) return;
  // Stopped first, so no poll starts on a port being closed.
  if (fsTimer) fsTimer->stop();
  fsBAL->Desativar();
  fsAtivo = false;
}

double TKrvBAL::LePeso(int millisecTimeOut) {
  const bool ativo = fsAtivo;
  const bool monitorar = fsMonitorarBalanca;
  // Stops the timer, so a poll cannot take the bytes this weighing waits for.
  SetMonitorarBalanca(false);
  // Restores the earlier state on return and on exception alike. It swallows errors because a
  // second exception during unwinding would end the program. A component found closed with
  // monitoring on is closed again and its flag set back, but the timer stays off until the next
  // opening.
  struct Restaurar {
    TKrvBAL& b;
    bool ativo, monitorar;
    ~Restaurar() {
      try {
        b.SetAtivo(ativo);
        b.SetMonitorarBalanca(monitorar);
      } catch (...) {
      }
    }
  } restaurar{*this, ativo, monitorar};
  if (!fsAtivo) Ativar();
  const double peso = fsBAL->LePeso(millisecTimeOut);
  // Runs before the guard restores the state, so the handler sees the component open with
  // monitoring off, and a change it makes to either is overwritten.
  if (OnLePeso) OnLePeso(fsBAL->UltimoPesoLido(), fsBAL->UltimaResposta());
  return peso;
}

bool TKrvBAL::EnviarPrecoKg(double valor, int millisecTimeOut) {
  const bool ativo = fsAtivo;
  // The same guard as in LePeso, for the open state alone: a component opened just to send the
  // price is closed again.
  struct Restaurar {
    TKrvBAL& b;
    bool ativo;
    ~Restaurar() {
      try {
        b.SetAtivo(ativo);
      } catch (...) {
      }
    }
  } restaurar{*this, ativo};
  Ativar();
  return fsBAL->EnviarPrecoKg(valor, millisecTimeOut);
}

void TKrvBAL::LeituraAutomatica() {
  // Paused while reading, so ticks do not pile up behind a slow read; AplicarIntervalo starts a
  // full interval again at the end.
  if (fsTimer) fsTimer->stop();
  // Sends no request: it reads only when the scale has already delivered bytes, so an idle tick
  // costs no wait.
  if (fsDevice.Ativo() && fsDevice.BytesParaLer() > 0) {
    fsBAL->LeSerial(500);
    if (OnLePeso) OnLePeso(fsBAL->UltimoPesoLido(), fsBAL->UltimaResposta());
  }
  // Tests the conditions again instead of simply restarting, so polling stays off if the OnLePeso
  // handler closed the component or ended monitoring.
  AplicarIntervalo();
}

}  // namespace kv::scales
