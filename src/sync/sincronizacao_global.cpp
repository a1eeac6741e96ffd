#include "sync/sincronizacao_global.h"
#include "sync/sincronizacao_cliente.h"
#include "sync/sincronizacao_interno.h"

#include <memory>
#include <mutex>

namespace kv::sync {

namespace {
std::mutex g_mutex;
std::unique_ptr<TSincronizacao> g_engine;
}  // namespace

void CriarSincronizacao(const std::string& ambiente) {
  std::lock_guard lock(g_mutex);
  if (!g_engine) g_engine = std::make_unique<TSincronizacao>(ambiente);
}

TSincronizacao& Sincronizacao() {
  std::lock_guard lock(g_mutex);
  if (!g_engine) g_engine = std::make_unique<TSincronizacao>("P");
  return *g_engine;
}

void LiberarSincronizacao() {
  std::lock_guard lock(g_mutex);
  g_engine.reset();
}

bool SincronizacaoCriada() {
  std::lock_guard lock(g_mutex);
  return g_engine != nullptr;
}

bool DocumentoClienteNoServidor(const std::string& empresaIdpk, const std::string& documento) {
  if (!SincronizacaoCriada()) return false;
  try {
    TSincronizacao& motor = Sincronizacao();
    motor.SetEmpresaIdpk(empresaIdpk);
    return motor.Cliente().getClienteDocumento(documento);
  } catch (...) {
    return false;
  }
}

// Mends: every "no internet" text was shown also when the server had answered something unreadable,
// a plainly wrong cause (the device is online) that sent the operator to a connection that works.
std::string TextoServidorIndisponivel(const std::string& textoSemConexao) {
  if (SincronizacaoCriada() && Sincronizacao().Interno().RespostaNaoCompreendida())
    return MensagemRespostaNaoCompreendida();
  if (SincronizacaoCriada() && Sincronizacao().Interno().ServidorSemResposta()) {
    // The screen's own further lines stay; only the wrong cause is replaced.
    const std::string semInternet = "Dispositivo sem conexão de internet";
    const size_t inicio = textoSemConexao.find(semInternet);
    if (inicio != std::string::npos) {
      size_t fim = inicio + semInternet.size();
      if (fim < textoSemConexao.size() && textoSemConexao[fim] == '.') ++fim;
      while (fim < textoSemConexao.size() && (textoSemConexao[fim] == '\r' || textoSemConexao[fim] == '\n')) ++fim;
      const std::string resto = textoSemConexao.substr(fim);
      return textoSemConexao.substr(0, inicio) + MensagemServidorSemResposta() + (resto.empty() ? "" : "\r\n" + resto);
    }
    return MensagemServidorSemResposta();
  }
  return textoSemConexao;
}

}  // namespace kv::sync
