// A serial port of this machine (termios), shared by the devices that talk over one: the receipt
// printer and the checkout scale. It opens a named port with a baud rate, data bits, parity, stop
// bits and handshake, sends bytes, reads with a time-out and tells how many bytes wait.
//
// Port names: "COMn" is the Linux port /dev/ttyS(n-1) when it exists (else refused); any other
// name is the device path as given (/dev/ttyUSB0, /dev/pts/3, ...).
//
// Invariants:
// - The settings are applied whole or the port is not opened: a baud rate termios lacks, a path that
//   is not a terminal or a port another program holds exclusively are refused with `ESerial`.
// - The port is held exclusively (TIOCEXCL) while open.
// - Bytes that arrive after a terminator stay for the next read; `LimparEntrada` discards them too.
// - Linux limits, logged once per process through `AvisoSerial`: DTR/DSR raises DTR and does not
//   watch DSR; 1.5 stop bits exist only with 5 data bits (2 otherwise); mark and space parity use
//   CMSPAR.
#pragma once

#include <termios.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>

namespace kv::core {

class ESerial : public std::runtime_error {
 public:
  explicit ESerial(const std::string& msg) : std::runtime_error(msg) {}
};

// The enumerations' ordinal values are what the settings store.
enum class TKrvSerialParity { pNone = 0, pOdd = 1, pEven = 2, pMark = 3, pSpace = 4 };
enum class TKrvSerialStop { s1 = 0, s1eMeio = 1, s2 = 2 };
enum class TKrvHandShake { hsNenhum = 0, hsXON_XOFF = 1, hsRTS_CTS = 2, hsDTR_DSR = 3 };

struct TConfigSerial {
  int Baud = 9600;
  int DataBits = 8;  // 5 to 8
  TKrvSerialParity Parity = TKrvSerialParity::pNone;
  TKrvSerialStop Stop = TKrvSerialStop::s1;
  TKrvHandShake HandShake = TKrvHandShake::hsNenhum;
};

// "9600,8,N,1,NENHUM" (parity N O E M S; stop 1, 1.5, 2).
std::string ConfigSerialTexto(const TConfigSerial& c);

// The termios the port gets for `c`, built from `base` (raw mode, no echo, reads never block).
// Throws ESerial for a baud rate termios lacks or data bits outside 5..8.
termios MontarTermios(const TConfigSerial& c, const termios& base = termios{});

// The device path of a port name; throws ESerial for "COMn" without /dev/ttyS(n-1).
std::string CaminhoPortaSerial(const std::string& porta);

// Where the transport writes the once-per-process notes on Linux limits (default: standard error).
std::function<void(const std::string&)>& AvisoSerial();

class TPortaSerial {
 public:
  TPortaSerial() = default;
  ~TPortaSerial();
  TPortaSerial(const TPortaSerial&) = delete;
  TPortaSerial& operator=(const TPortaSerial&) = delete;

  // Opens `porta` (a name as above) with `c`.
  void Abrir(const std::string& porta, const TConfigSerial& c);
  void Fechar();  // waits for pending output first
  bool Aberta() const { return fd_ >= 0; }
  int Fd() const { return fd_; }

  // Sends every byte (with `intervaloMs` between bytes when above 0); throws ESerial on failure.
  void Enviar(const std::string& dados, int intervaloMs = 0);

  // Reads `numBytes` bytes, or up to and including `terminador` (0..255, dropped from the result),
  // or, with neither, whatever arrives: the first bytes and those that follow without a pause of
  // `PausaFimPacoteMs`, at most `LimitePacote` bytes. Stops at the deadline and returns what came
  // (possibly nothing). Throws ESerial when the port fails.
  std::string Ler(int numBytes, int timeoutMs, int terminador = -1);
  // The same, but a read that ends at the deadline without what it waited for throws ESerial
  // ("Tempo esgotado..."): no bytes, or a count or terminator that did not arrive.
  std::string LerOuFalhar(int numBytes, int timeoutMs, int terminador = -1);

  // Discards what waits to be read (the system's buffer and bytes kept from earlier reads).
  void LimparEntrada();
  // Bytes waiting to be read (FIONREAD plus bytes kept from earlier reads).
  int BytesEsperando() const;

  int PausaFimPacoteMs = 30;
  std::size_t LimitePacote = 4096;
  // Time spent waiting for the quiet that ends packets, added up (benchmarks subtract it).
  std::chrono::nanoseconds TempoFimPacote{0};

 private:
  std::string LerAte(int numBytes, int timeoutMs, int terminador, bool& completo);
  std::string porta_;
  int fd_ = -1;
  std::string pendente_;
};

}  // namespace kv::core
