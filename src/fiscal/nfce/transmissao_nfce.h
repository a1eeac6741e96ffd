// Sending an NFC-e built from its rows and writing the answer back to its row: authorised, the row
// gets status 3 with the saved file's path, key, protocol, its date-time and the QR-code link, and
// is queued for upload; refused (or not sent at all), status 2 with the send's own message. The
// emission panel runs this on its worker after the rows are generated and numbered.
//
// Invariants:
// - Nothing is sent when the document could not be built: the row then holds status 2 with the
//   build's message.
// - The message shown (MensagemErro) explains the usual causes; the row keeps the raw message.
// - Every id and text reaches SQL as a bound parameter.
#pragma once

#include <string>

namespace kv::core {
class TDM;
}
namespace kv::fiscal {
class TKrvNFe;
}

namespace kv::nfce {

class TDocumentoNfce;

class TTransmissaoNfce {
 public:
  TTransmissaoNfce(kv::core::TDM& dm, kv::fiscal::TKrvNFe& componente, std::string empresaIdpk);

  // Sends the component's first note as batch `lote` (the device's fiscal series). True when it was
  // authorised (status 100 with a protocol); then the row is stored as issued.
  bool TransmitirNfce(const std::string& ANfceIdpk, int lote);
  // Builds the document from the rows and sends it; a failed build is stored as the send's failure.
  bool GerarETransmitir(TDocumentoNfce& documento, const std::string& ANfceIdpk, int lote);

  // The text the panel shows after a failure.
  std::string MensagemErro;

 private:
  void PreencherErroNfce(const std::string& ANfceIdpk, const std::string& AMotivoErro);
  void PreencherDadosNfceEmitida(const std::string& ANfceIdpk);
  void LimparCsc();

  kv::core::TDM& dm_;
  kv::fiscal::TKrvNFe& nfe_;
  std::string empresaIdpk_;
};

}  // namespace kv::nfce
