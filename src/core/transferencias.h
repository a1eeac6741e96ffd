// Ending network transfers early: the program's close aborts every transfer in flight (and any that
// starts afterwards), and an operation the operator may cancel (a manual synchronisation) installs a
// cancel flag that the transfers of its own thread watch.
//
// Invariants:
// - Both HTTP clients (core's and the server's) poll TransferenciaInterrompida() from libcurl's progress
//   callback, so an aborted transfer ends within a fraction of a second and reports no answer.
// - The close's abort never lifts for the rest of the process; a cancel flag affects only the thread
//   that installed it, and only while its guard lives.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

namespace kv::core {

// Close or SIGTERM: every transfer in flight ends now, later ones end at once. It also marks that the
// close has begun (no modal notice opens after it).
void EncerrarTransferencias();
bool TransferenciasEncerradas();

using TSinalCancelamento = std::shared_ptr<std::atomic<bool>>;

// While alive, the transfers of the calling thread end as soon as `sinal` is set.
class TCancelamentoTransferencias {
 public:
  explicit TCancelamentoTransferencias(TSinalCancelamento sinal);
  ~TCancelamentoTransferencias();
  TCancelamentoTransferencias(const TCancelamentoTransferencias&) = delete;
  TCancelamentoTransferencias& operator=(const TCancelamentoTransferencias&) = delete;

 private:
  TSinalCancelamento FAnterior;
};

// The calling thread's cancel flag (null when none): a helper thread working for the operation
// installs it too, so a cancel reaches the transfers it makes.
TSinalCancelamento SinalCancelamentoAtual();

// True when the program is closing or the calling thread's cancel flag is set.
bool TransferenciaInterrompida();

// Watches one libcurl transfer (install with Vigiar): ends it when interrupted (or when `parar`, a flag
// of the caller's own, is set), when the request body stops going out for `envioMs`, or when nothing
// arrives for `silencioMs` afterwards (the wait for the first byte of the answer included). A large
// answer may take long as long as it keeps coming.
struct TVigiaTransferencia {
  using Relogio = std::chrono::steady_clock;
  int envioMs = 0;     // 0: unbounded
  int silencioMs = 0;  // 0: unbounded
  const std::atomic<bool>* parar = nullptr;
  bool excedeuTempo = false;
  bool interrompida = false;

  void Vigiar(CURL* c);

 private:
  static int Progresso(void* vigia, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow);
  Relogio::time_point FUltimaAtividade = Relogio::now();
  curl_off_t FEnviado = -1, FRecebido = -1;
};

// What went wrong with a transfer that ended without an answer, as the operator is told it.
enum class TFalhaTransferencia {
  Interrompida,     // the close or the operator's cancel
  TempoEsgotado,    // the server did not answer in time
  Certificado,      // the server's certificate (or the TLS handshake) was refused; never "no internet"
  SemConexao,       // the server could not be reached (refused, unknown name, no route)
  ConexaoPerdida,   // the connection broke while the answer was coming
  Outra,
};
TFalhaTransferencia ClassificarFalhaTransferencia(CURLcode rc, const TVigiaTransferencia& vigia);
// The Portuguese text of each kind; libcurl's own words never reach the operator.
std::string MensagemFalhaTransferencia(TFalhaTransferencia falha);
std::string MensagemFalhaTransferencia(CURLcode rc, const char* detalhe, const TVigiaTransferencia& vigia);
// The raw cause, for the log: libcurl's detail (or its text for `rc`) with the code.
std::string CausaFalhaTransferencia(CURLcode rc, const char* detalhe);
// Whether `rc` means that the server's certificate (or the TLS handshake) was refused.
bool CertificadoRecusado(CURLcode rc);

// Lets `c` follow redirects, never from an https address to plain http.
void SeguirRedirecionamentos(CURL* c, const std::string& url);

}  // namespace kv::core
