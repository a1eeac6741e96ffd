// The NFC-e document built from its stored rows: the identification, the parties, the items with
// their taxes, the totals, delivery, payments, change, additional data and the technical
// responsible go into the fiscal component's note, which is then generated, signed (the QR code and
// infNFeSupl come with the signature) and saved; the access key goes back to the row.
//
// Invariants:
// - The document is always made from the rows in the database, never from a sale in memory.
// - A block that fails ends the build: nothing of a half-built note is saved or keyed, and the
//   caller gets the block's message (ENfceDocumento) so that nothing is sent.
// - Every build draws a new random code (cNF), so building a stored NFC-e again gives a new key,
//   written back to the row. A note whose send has no answer is sent again from its kept signed
//   file, never rebuilt, so a note the authority may hold is not sent under a second key.
// - Every id and text reaches SQL as a bound parameter; the CSC, the CSRT and the certificate
//   password never reach a message or the exception log.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/classe_empresa.h"
#include "fiscal/model/pcnConversaoNFe.h"

namespace kv::core {
class TDM;
}
namespace kv::fiscal {
class TKrvNFe;
}

namespace kv::nfce {

class ENfceDocumento : public std::runtime_error {
 public:
  ENfceDocumento(const std::string& etapa, const std::string& mensagem)
      : std::runtime_error(mensagem), Etapa(etapa) {}
  std::string Etapa;  // "GerarXmlNfce/1", "GerarXmlNfce/2", "GerarXmlNfce/3" or "GerarXmlNfce"
};

// What the maker configures rather than the code: the technical responsible printed in every
// NFC-e and the CNPJ an on-screen PIX payment takes when its movement names no acquirer.
struct TConfigDocumentoNfce {
  std::string RespTecCnpj, RespTecContato, RespTecEmail, RespTecFone;
  std::string CnpjServicoPix;
};

// The brand of a card movement's brand text (tested by its beginning, upper case as stored).
kv::fiscal::TpcnBandeiraCartao StrToBandeiraCartaoXml(const std::string& ABandeiraCartao);

// The payment line a payment classification gives; `existe` false for the codes without a payment
// code of their own (6, 90 and any other). Their amount still enters the change, so the document
// writes them as "99" (other) with the payment form's description: the payments less the change
// always equal the note's total, as the authority requires.
struct TPagamentoClassificacao {
  bool existe = false;
  kv::fiscal::TpcnFormaPagamento tPag = kv::fiscal::fpDinheiro;
  enum Grupo { gNenhum, gCartao, gPix } grupo = gNenhum;
  bool prazo = false;        // store credit and boleto: always on credit
  bool parcelado = false;    // cards: on credit when paid in more than one instalment
  std::string xPag;
};
TPagamentoClassificacao PagamentoDaClassificacao(int classificacao);

class TDocumentoNfce {
 public:
  TDocumentoNfce(kv::core::TDM& dm, kv::fiscal::TKrvNFe& componente, kv::core::TDadosEmpresa empresa,
                 TConfigDocumentoNfce config);
  ~TDocumentoNfce();
  TDocumentoNfce(TDocumentoNfce&&) noexcept;

  // Builds, signs and saves the NFC-e of the row `ANfceIdpk` and stores its key in nof_chave.
  // Returns the key. Raises ENfceDocumento naming the block that failed.
  std::string GerarXmlNfce(const std::string& ANfceIdpk);

  // The emission type written (the module issues type 1; the offline form is type 9).
  kv::fiscal::TKrvTipoEmissao TipoEmissao = kv::fiscal::teNormal;
  // Off for a look at the document only: no signature (and so no QR code), no file, no key stored.
  bool Assinar = true;
  bool Gravar = true;
  // The random code of a new key (0 to 99,999,999).
  std::function<int()> GerarCNF;

 private:
  class Consulta;
  struct Estado;
  void Identificacao(Estado& e);
  void Itens(Estado& e);
  void Totais(Estado& e);
  void Pagamentos(Estado& e);
  void Fechamento(Estado& e);

  kv::core::TDM& dm_;
  kv::fiscal::TKrvNFe& nfe_;
  kv::core::TDadosEmpresa empresa_;
  TConfigDocumentoNfce config_;
  std::unique_ptr<Consulta> consulta_;  // statements prepared once per builder
};

}  // namespace kv::nfce
