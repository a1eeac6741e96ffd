// The papers of a payment: the card and PIX receipts (one copy per frame: "VIA CLIENTE" or
// "VIA ESTABELECIMENTO"), the store-credit receipt the customer signs for an instalment plan, the
// instalment booklet with one coupon per instalment and the PIX booklet with one coupon and QR code
// per PIX charge of a synchronised sale. Each fills its page and its tag text once, from stored rows.
//
// Invariants:
// - Ids reach the statements as bound parameters; an id without a row gives false (or, for the PIX
//   booklet, an empty text) and no text.
// - Every stored value placed in the tag text goes through EscaparTags.
// - Only active instalments (situacao 'A') are listed and counted.
// - A PIX coupon's QR code decodes to its charge's `fmp_hash`; a charge without one prints the hash
//   notice, never an empty QR command.
#pragma once

#include <functional>
#include <vector>

#include <QImage>
#include <string>
#include <vector>

#include "printing/documentos_impressao.h"
#include "printing/impressao_pdf.h"

namespace kv::printing {

namespace detalhe_pagamento {
// The document (sale or NFC-e), its company and its customer as the store-credit papers show them.
struct DocumentoCliente {
  std::string empresaNome, empresaDocumento;
  std::string documento, dataVenda;  // dataVenda empty for an NFC-e
  std::string nome, cpfCnpj, endereco, fone, email;
  bool nfce = false;
};

// One instalment: its number, due date and amount.
struct Parcela {
  std::string numero, vencimento;
  double valor = 0;
};

// One PIX charge of the PIX booklet: its coupon's texts and QR text (`hash`).
struct CobrancaPix {
  std::string pagador, descricao, instrucao, vencimento, valor, hash;
};
}  // namespace detalhe_pagamento

// The card type printed for a payment classification: 3 and 77 credit in N instalments, 4 debit,
// 7 and 17 PIX, anything else a voucher.
std::string TipoCartao(int classificacao, const std::string& parcelas);

class TFrmImpressaoComprovanteCartao : public TLayoutImpressao {
 public:
  using TLayoutImpressao::TLayoutImpressao;
  // One of the three ids is used: the NFC-e payment row's, else the sale payment row's, else the
  // card charge's (then `FormaPgto` names the card type).
  bool GerarPdf(const std::string& VendaFormaPgtoIdpk, const std::string& NfceFormaPgtoIdpk,
                const std::string& CobrancaIdpk, const std::string& FormaPgto, int Via);

 private:
  // Writes the tag text into `MmTexto` from the fields the page showed; `GerarPdf` calls it last.
  void GerarImpressaoTexto();
  struct Campos {
    std::string copia, agora, empresa, cnpj, codigo, nsu, bandeira, data, tipo, valor;
  } texto_;
};

class TFrmImpressaoComprovantePix : public TLayoutImpressao {
 public:
  using TLayoutImpressao::TLayoutImpressao;
  bool GerarPdf(const std::string& TrasacaoIdpk, int Via);

 private:
  // Writes the tag text into `MmTexto` from the fields the page showed; `GerarPdf` calls it last.
  void GerarImpressaoTexto();
  struct Campos {
    std::string copia, agora, e2e, pagador, documento, data, conta, descricao, status, valor;
  } texto_;
};

// The store-credit receipt and the instalment booklet of one instalment payment row; `Tipo` is
// "venda" or "nfce" (anything else fails with the layout's toast).
class TFrmImpressaoComprovCrediario : public TLayoutImpressao {
 public:
  using TLayoutImpressao::TLayoutImpressao;
  bool GerarPdf(const std::string& Tipo, const std::string& VendaNfceIdpk, const std::string& VendaNfceFormaPgtoIdpk);

 private:
  // Writes the tag text into `MmTexto` from the page's texts and the instalments; `GerarPdf` calls it
  // last and takes what it raises.
  void GerarImpressaoTexto(const std::string& Tipo, const std::vector<detalhe_pagamento::Parcela>& qrParcelas);
  detalhe_pagamento::DocumentoCliente texto_;
};

class TFrmImpressaoCarne : public TLayoutImpressao {
 public:
  using TLayoutImpressao::TLayoutImpressao;
  bool GerarPdf(const std::string& Tipo, const std::string& VendaNfceIdpk, const std::string& VendaNfceFormaPgtoIdpk);

 private:
  // Writes the tag text into `MmTexto` from the page's texts and the instalments; `GerarPdf` calls it
  // last and takes what it raises.
  void GerarImpressaoTexto(const std::string& Tipo, const std::vector<detalhe_pagamento::Parcela>& qrParcelas);
  detalhe_pagamento::DocumentoCliente texto_;
};

// The QR picture of a PIX coupon: no quiet zone, the modules filling `lado` pixels edge to edge.
QImage QrCodeSemMargem(const std::string& texto, int lado);
// The QR bitmap of a text: a quiet zone of `margem` modules around it and every module a block of
// `pixels` by `pixels` (black on white), so (columns x pixels) by (rows x pixels) in all. Null for an
// empty text.
QImage QrCodeModulos(const std::string& texto, int pixels, int margem);

class TFrmImpressaoCarnePix : public TLayoutImpressao {
 public:
  using TLayoutImpressao::TLayoutImpressao;
  void GerarPdf(const std::string& VendaIdpk);
  // The QR texts of the coupons, in the page's order (empty for a charge without one).
  std::vector<std::string> QrCodes;

 private:
  // Writes the tag text into `MmTexto` from the page and its coupons; `GerarPdf` calls it last.
  void GerarImpressaoTexto();
  std::string dadosVenda_, dataVenda_;
  std::vector<detalhe_pagamento::CobrancaPix> cobrancas_;
};

// Which receipts of the payment lines are built and in how many copies, from the settings:
// "imprimir_comprov_pix" / "imprimir_comprov_cartao" ("N" leaves those receipts out), the copies of card
// and PIX receipts ("imprimir_comprov_estab" = "S": the establishment's only; else
// "imprimir_comprov_cliente" = "S": the customer's only; else both, customer first) and the store-credit
// receipt's second copy ("imprimir_segunda_via_comprovante_crediario" = "S").
struct TCopiasComprovantes {
  bool Pix = true;
  bool Cartao = true;
  std::vector<int> ViasCartaoPix{1, 2};  // 1 customer, 2 establishment
  int ViasCrediario = 1;
};
TCopiasComprovantes CopiasComprovantes(const std::function<std::string(const std::string&)>& parametro);

// The payment documents of one payment row of a sale or NFC-e: every copy for the print centre, the
// copies the settings ask for (CopiasComprovantes of the program's settings) for a line that says so.
TListaDocumentos DocumentosDaLinhaPagamento(const TLinhaPagamentoImpressao& linha, int numeroLinha,
                                            const TContextoImpressao* ctx = nullptr);

}  // namespace kv::printing
