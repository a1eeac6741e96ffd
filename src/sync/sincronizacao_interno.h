// The server's unauthenticated services: the online test, the server data with its clock, and the
// upload of a local file that returns a download address for it.
//
// Invariants:
// - The online test never re-authenticates and answers true only for {"situacao": "online"}. An
//   answer it cannot read is told apart from no answer at all: MensagemServidorIndisponivel says which
//   (mends a plainly wrong cause: "no internet" on a device that is online sent the operator to check a
//   connection that works while the server's fault went unsaid), and the answer goes to the log. A
//   server that was reached and then kept silent (or dropped the connection) is said as not answering.
// - The server data and the file upload re-authenticate at most once (the upload also when there is
//   no answer), and report failure as nothing / an empty address, never as an exception.
#pragma once

#include <atomic>
#include <optional>

#include "sync/sincronizacao_pai.h"

namespace kv::sync {

class TInterno : public TSincronizacaoPai {
 public:
  using TSincronizacaoPai::TSincronizacaoPai;
  std::string NomeUnidade() const override { return "sincronizacao.interno"; }

  bool TestarServidorOnline();
  // The last online test found a server that answered something other than its online answer.
  bool RespostaNaoCompreendida() const { return FRespostaNaoCompreendida; }
  // The last online test reached the server, which then did not answer (the device is online).
  bool ServidorSemResposta() const { return FServidorSemResposta; }
  // The connection was found missing before the online test could run: that test's answer is old.
  void SemConexao() {
    FRespostaNaoCompreendida = false;
    FServidorSemResposta = false;
  }
  // What the operator is told when the last online test failed.
  std::string MensagemServidorIndisponivel() const;
  std::optional<Json> ServidorDados();
  std::string ArquivoGerarUrl(const std::string& filePath, const std::string& bucket);

 private:
  std::atomic<bool> FRespostaNaoCompreendida{false};
  std::atomic<bool> FServidorSemResposta{false};
  // Sends without a token; a 401 (and, when asked, no answer at all) re-authenticates once and sends
  // again.
  TResultado EnviarSemToken(const std::function<IResponsePtr(IApi&)>& enviar, int timeoutEnvio, int timeoutResposta,
                            bool semRespostaReautentica = false);
};

// The operator's words for a server whose answer could not be read.
std::string MensagemRespostaNaoCompreendida();
// The operator's words for a server that was reached and did not answer.
std::string MensagemServidorSemResposta();

}  // namespace kv::sync
