/*
 * Connects the scale protocols to the shared serial port: `Ativar` opens it with the values
 * `Config` packs, after which requests, reads and clearing pass straight through.
 */
#include "scales/krv_bal_device.h"

#include <sys/stat.h>

namespace kv::scales {

void TKrvDevice::SetDefaultValues() {
  const kv::core::TConfigSerial padrao;
  Baud = padrao.Baud;
  Data = padrao.DataBits;
  Parity = padrao.Parity;
  Stop = padrao.Stop;
  HandShake = padrao.HandShake;
}

kv::core::TConfigSerial TKrvDevice::Config() const {
  kv::core::TConfigSerial c;
  c.Baud = Baud;
  c.DataBits = Data;
  c.Parity = Parity;
  c.Stop = Stop;
  c.HandShake = HandShake;
  return c;
}

std::string TKrvDevice::DeviceToString() const { return kv::core::ConfigSerialTexto(Config()); }

void TKrvDevice::Ativar() {
  if (Ativo()) return;
  // Stored before opening and kept after `Desativar`, so `PortaPresente` can still test the same
  // path.
  caminho_ = kv::core::CaminhoPortaSerial(Porta);
  porta_.Abrir(Porta, Config());
}

void TKrvDevice::Desativar() { porta_.Fechar(); }

bool TKrvDevice::PortaPresente() const {
  struct stat st {};
  // Before the first `Ativar` no path has been resolved, and the port name itself is tested.
  const std::string c = caminho_.empty() ? Porta : caminho_;
  return stat(c.c_str(), &st) == 0;
}

void TKrvDevice::Limpar() { porta_.LimparEntrada(); }

void TKrvDevice::EnviaString(const std::string& s) { porta_.Enviar(s); }

std::string TKrvDevice::LeString(int timeoutMs, int numBytes, int terminador) {
  return porta_.LerOuFalhar(numBytes, timeoutMs, terminador);
}

}  // namespace kv::scales
