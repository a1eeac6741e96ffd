// The checkout scale's serial transport: the port name and serial values the settings give, over
// the machine's shared serial port. A read that ends without what it waited for (nothing at all, a
// count or a terminator that did not come) raises; the protocol turns that into code -9.
//
// Invariants: the serial values apply at the next `Ativar`; `SetDefaultValues` resets them (not the
// port name).
#pragma once

#include <string>

#include "core/porta_serial.h"

namespace kv::scales {

using kv::core::TKrvHandShake;
using kv::core::TKrvSerialParity;
using kv::core::TKrvSerialStop;

class TKrvDevice {
 public:
  std::string Name = "KrvDevice";
  std::string Porta = "COM1";
  int Baud = 9600;
  int Data = 8;
  TKrvSerialParity Parity = TKrvSerialParity::pNone;
  TKrvSerialStop Stop = TKrvSerialStop::s1;
  TKrvHandShake HandShake = TKrvHandShake::hsNenhum;
  int TimeOut = 1000;  // milliseconds

  void SetDefaultValues();
  kv::core::TConfigSerial Config() const;
  std::string DeviceToString() const;  // "9600,8,N,1,NENHUM"

  void Ativar();
  void Desativar();
  bool Ativo() const { return porta_.Aberta(); }
  // The port's device file is still there (a USB adapter pulled out, a closed pseudo-terminal: no).
  bool PortaPresente() const;

  void Limpar();
  void EnviaString(const std::string& s);
  // Whatever arrives (numBytes 0, no terminator), `numBytes` bytes, or up to `terminador` (dropped).
  std::string LeString(int timeoutMs, int numBytes = 0, int terminador = -1);
  int BytesParaLer() const { return porta_.BytesEsperando(); }

  kv::core::TPortaSerial& Serial() { return porta_; }

 private:
  kv::core::TPortaSerial porta_;
  std::string caminho_;
};

}  // namespace kv::scales
