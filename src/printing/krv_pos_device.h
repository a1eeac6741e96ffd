// The receipt printer's transport: one port named by a text, opened and closed on demand, that sends
// byte strings and reads replies within a time-out. The port's name decides its kind:
//   "TCP:host[:port]"            a raw TCP socket (port 9100 when omitted)
//   "RAW:queue"                  a CUPS queue receiving one raw job per transmission
//   "USB:lpN" or "/dev/usb/lpN"  a USB printer-class device file
//   "COMn", "/dev/tty*", "/dev/pts/*", "/dev/rfcomm*"   a serial port (termios); "COMn" is the
//                                Linux port /dev/ttyS(n-1) when it exists, else it is refused
//   "LPTn"                       the parallel port /dev/lp(n-1)
//   "DLL" or "DLL:brand"         a vendor library driven through the four hook routes
//   "BTH:..."                    Bluetooth (refused here: pair it as /dev/rfcomm* instead)
//   "SINK:..."                   an in-process port that keeps what it receives (tests, previews)
//   any other non-empty text     a file, created or appended to
//   empty                        no port: sends go nowhere
//
// Invariants:
// - The port's name cannot change while the device is active.
// - A read asked for a byte count or a terminator that does not arrive within the time-out raises
//   `EKrvDevice`; a read of "whatever arrives" (count 0, no terminator) never raises for silence.
// - When the hook routes are set they replace the port's own open, close, send and read.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "printing/krv_pos_types.h"

namespace kv::printing {

enum class TKrvDeviceType { dtNone, dtFile, dtSerial, dtParallel, dtTCP, dtRawPrinter, dtHook, dtUSB, dtBlueTooth, dtSink };
const char* DeviceTypeNome(TKrvDeviceType t);  // "dtRawPrinter"

// What a USB id names: 0 miscellaneous, 1 receipt printer, 2 label printer, 3 fiscal device.
enum class TKrvTipoDispositivoUSB { tduDesconhecido = -1, tduDiversos = 0, tduImpressoraPos = 1, tduEtiqueta = 2, tduFiscal = 3 };

struct TKrvIdUSB {
  uint16_t Vendor = 0;
  uint16_t Produto = 0;  // 0 matches every product of the vendor
  std::string Descricao;
  TKrvTipoDispositivoUSB Tipo = TKrvTipoDispositivoUSB::tduDiversos;
  int Protocolo = 0;  // the printer model's ordinal, 0 = unknown
};

// The in-process port: keeps every transmission and answers reads from `Entrada`, which
// `Responder` (when set) fills after each transmission.
class TKrvDeviceSink {
 public:
  std::mutex Mutex;
  ByteString Recebido;
  std::vector<ByteString> Envios;
  ByteString Entrada;
  int Aberturas = 0;
  int Fechamentos = 0;
  std::function<ByteString(const ByteString& enviado)> Responder;
  void Limpar() {
    std::lock_guard<std::mutex> g(Mutex);
    Recebido.clear();
    Envios.clear();
    Entrada.clear();
    Aberturas = Fechamentos = 0;
  }
};

class TKrvTransporte;

class TKrvDevice {
 public:
  TKrvDevice();
  ~TKrvDevice();

  std::string Name = "KrvDevice";
  const std::string& Porta() const { return porta_; }
  void SetPorta(const std::string& porta);
  TKrvDeviceType Tipo() const { return tipo_; }
  static TKrvDeviceType TipoDaPorta(const std::string& porta);

  int TimeOut = 300;               // milliseconds
  int IntervaloAposByte = 0;       // milliseconds between sent bytes
  // Serial parameters.
  int Baud = 9600;
  int DataBits = 8;
  char Parity = 'N';
  int StopBits = 1;
  enum class THandShake { hsNenhum, hsRTS_CTS, hsXON_XOFF } HandShake = THandShake::hsNenhum;
  std::string ParamsString() const;  // "9600,8,N,1,NENHUM"
  void SetParamsString(const std::string& s);

  bool IsSerialPort() const { return tipo_ == TKrvDeviceType::dtSerial; }
  bool IsTCPPort() const { return tipo_ == TKrvDeviceType::dtTCP; }
  bool IsDLLPort() const { return tipo_ == TKrvDeviceType::dtHook; }

  void Ativar();
  void Desativar();
  bool Ativo() const { return ativo_; }
  void EnviaString(const ByteString& s);
  // Reads `numBytes` bytes, or up to and including `terminador` (0..255), or, with neither,
  // whatever arrives within the time-out.
  ByteString Ler(int numBytes, int timeoutMs, int terminador = -1);
  void Limpar();

  // The four replaceable routes (vendor libraries).
  std::function<void(const std::string& porta)> HookAtivar;
  std::function<void()> HookDesativar;
  std::function<void(const ByteString&)> HookEnviar;
  std::function<ByteString(int numBytes, int timeoutMs)> HookLer;
  void LimparHooks();

  // The in-process port of "SINK:" names (created on first use, kept across activations).
  TKrvDeviceSink& Sink();

  // Port lists offered to the settings screen.
  std::vector<std::string> AcharPortasUSB() const;
  std::vector<std::string> AcharPortasRAW() const;
  std::vector<std::string> AcharPortasSeriais() const;

  // The kind and protocol of the USB device behind a serial or USB port, from its vendor and
  // product ids; `tipo` and `protocolo` are left as given when the port is of another kind or
  // the device is not found.
  void DetectarTipoEProtocoloDispositivoUSB(TKrvTipoDispositivoUSB& tipo, int& protocolo) const;

  // Where the system describes its devices (changed by tests).
  std::string RaizSysfs = "/sys";
  std::string PastaDispositivosUSB = "/dev/usb";
  std::vector<TKrvIdUSB> TabelaIdsUSB;

 private:
  std::string CaminhoDispositivo() const;  // the file behind serial, USB, parallel and file ports
  std::string porta_;
  TKrvDeviceType tipo_ = TKrvDeviceType::dtNone;
  bool ativo_ = false;
  std::unique_ptr<TKrvTransporte> transporte_;
  std::shared_ptr<TKrvDeviceSink> sink_;
};

}  // namespace kv::printing
