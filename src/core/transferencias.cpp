/*
 * Cuts HTTP transfers short and sorts the ways they can end. A process-wide flag and a per-thread
 * flag feed TransferenciaInterrompida, which the libcurl progress callback consults on each call.
 * When the callback stops a transfer it records the reason in its TVigiaTransferencia, and the
 * classification reads those marks before the result code. Vigiar therefore has to run before the
 * transfer, and the same object must be passed to the classification afterwards.
 */
#include "core/transferencias.h"

namespace kv::core {

namespace {

std::atomic<bool> g_encerradas{false};
thread_local TSinalCancelamento t_sinal;

}  // namespace

void EncerrarTransferencias() { g_encerradas = true; }
bool TransferenciasEncerradas() { return g_encerradas.load(); }

// Saving the previous flag lets guards nest: the destructor puts the outer one back. As t_sinal is
// thread-local, a guard must be destroyed on the thread that made it, in reverse order of
// creation.
TCancelamentoTransferencias::TCancelamentoTransferencias(TSinalCancelamento sinal) : FAnterior(t_sinal) {
  t_sinal = std::move(sinal);
}

TCancelamentoTransferencias::~TCancelamentoTransferencias() { t_sinal = FAnterior; }

TSinalCancelamento SinalCancelamentoAtual() { return t_sinal; }

bool TransferenciaInterrompida() { return g_encerradas.load() || (t_sinal && t_sinal->load()); }

// libcurl keeps the raw `this`, so the object must neither move nor be destroyed until the
// transfer has ended.
void TVigiaTransferencia::Vigiar(CURL* c) {
  FUltimaAtividade = Relogio::now();
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &TVigiaTransferencia::Progresso);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, this);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
}

int TVigiaTransferencia::Progresso(void* p, curl_off_t, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow) {
  auto* v = static_cast<TVigiaTransferencia*>(p);
  if (TransferenciaInterrompida() || (v->parar && v->parar->load())) {
    v->interrompida = true;
    // A non-zero return makes libcurl abort with the same code for a cancel and for a timeout;
    // only the two marks tell them apart.
    return 1;
  }
  const auto agora = Relogio::now();
  // The counters start at -1, so the first call counts as activity even with 0 bytes moved. Later,
  // a change in either one restarts the clock.
  if (ulnow != v->FEnviado || dlnow != v->FRecebido) {
    v->FEnviado = ulnow;
    v->FRecebido = dlnow;
    v->FUltimaAtividade = agora;
    return 0;
  }
  // With 400 of 1000 body bytes sent envioMs applies; at 1000 of 1000, or with no body (ultotal
  // 0), silencioMs does.
  const bool enviando = ultotal > 0 && ulnow < ultotal;
  const int limite = enviando ? v->envioMs : v->silencioMs;
  if (limite <= 0) return 0;
  if (std::chrono::duration_cast<std::chrono::milliseconds>(agora - v->FUltimaAtividade).count() > limite) {
    v->excedeuTempo = true;
    return 1;
  }
  return 0;
}

}  // namespace kv::core

namespace kv::core {

bool CertificadoRecusado(CURLcode rc) {
  switch (rc) {
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return true;
    default:
      return false;
  }
}

TFalhaTransferencia ClassificarFalhaTransferencia(CURLcode rc, const TVigiaTransferencia& vigia) {
  // The marks come first because the code of an abort by the callback would otherwise fall through
  // to Outra.
  if (vigia.interrompida) return TFalhaTransferencia::Interrompida;
  if (vigia.excedeuTempo || rc == CURLE_OPERATION_TIMEDOUT) return TFalhaTransferencia::TempoEsgotado;
  if (CertificadoRecusado(rc)) return TFalhaTransferencia::Certificado;
  switch (rc) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return TFalhaTransferencia::SemConexao;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return TFalhaTransferencia::ConexaoPerdida;
    default:
      return TFalhaTransferencia::Outra;
  }
}

std::string MensagemFalhaTransferencia(TFalhaTransferencia falha) {
  switch (falha) {
    case TFalhaTransferencia::Interrompida:
      return "Transferência interrompida";
    case TFalhaTransferencia::TempoEsgotado:
      return "Tempo limite excedido: o servidor não respondeu";
    case TFalhaTransferencia::Certificado:
      return "O certificado do servidor foi recusado";
    case TFalhaTransferencia::SemConexao:
      return "Não foi possível conectar ao servidor. Verifique a conexão e tente novamente";
    case TFalhaTransferencia::ConexaoPerdida:
      return "A conexão com o servidor foi interrompida. Tente novamente";
    case TFalhaTransferencia::Outra:
      break;
  }
  return "Falha na comunicação com o servidor";
}

std::string MensagemFalhaTransferencia(CURLcode rc, const char*, const TVigiaTransferencia& vigia) {
  return MensagemFalhaTransferencia(ClassificarFalhaTransferencia(rc, vigia));
}

std::string CausaFalhaTransferencia(CURLcode rc, const char* detalhe) {
  const std::string texto = detalhe && *detalhe ? std::string(detalhe) : std::string(curl_easy_strerror(rc));
  return texto + " (libcurl " + std::to_string(static_cast<int>(rc)) + ")";
}

void SeguirRedirecionamentos(CURL* c, const std::string& url) {
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  // A sixth redirect makes libcurl fail the transfer, which is classified as Outra.
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  const bool seguro = url.size() >= 8 && (url.compare(0, 8, "https://") == 0 || url.compare(0, 8, "HTTPS://") == 0);
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, seguro ? "https" : "http,https");
}

}  // namespace kv::core
