#include "core/download.h"

#include <QFile>

#include "core/avisos.h"
#include "core/conectividade.h"
#include "core/dm.h"
#include "core/http_simples.h"

namespace kv::core {

namespace {
bool Baixar(const std::string& url, const std::string& destino, bool privado, std::string* erro,
            std::string* causa = nullptr, long conexaoMs = 0, long respostaMs = 0) {
  HttpOpcoes o;
  o.arquivoPrivado = privado;
  if (conexaoMs > 0) o.conexaoTimeoutMs = conexaoMs;
  if (respostaMs > 0) o.respostaTimeoutMs = respostaMs;
  const HttpResposta r = HttpBaixarArquivo(url, destino, o);
  // Only a 2xx answer is the file: a 404 or 500 page stored as the certificate or package read as a success.
  if (r.Sucesso()) return true;
  if (erro) *erro = r.erro.empty() ? "HTTP " + std::to_string(r.status) : r.erro;
  if (causa) *causa = r.causa.empty() ? (erro ? *erro : r.erro) : r.causa;
  return false;
}
}  // namespace

bool BaixarArquivoSilencioso(const std::string& url, const std::string& destino, std::string* erro,
                             long conexaoTimeoutMs, long respostaTimeoutMs) {
  return Baixar(url, destino, false, erro, nullptr, conexaoTimeoutMs, respostaTimeoutMs);
}

bool BaixarArquivo(const std::string& url, const std::string& nomeArquivo, const std::string& pasta, bool privado) {
  if (!TemInternet(true)) return false;
  std::string folder = pasta;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  const std::string destino = folder + nomeArquivo;
  std::string erro, causa;
  if (Baixar(url, destino, privado, &erro, &causa)) {
    if (privado)
      QFile::setPermissions(QString::fromStdString(destino), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
  }
  // A refused answer is reported and leaves no file: an error page kept under the file's name would be taken for it.
  ExibirToast("Erro ao baixar o arquivo: " + erro, "erro", "TopCentro", 5);
  DM().RegistrarExcecao("Erro ao baixar o arquivo " + url + ": " + causa, "BaixarArquivo", "resource.download");
  return false;
}

}  // namespace kv::core
