// The consumer's fiscal receipt (DANFE NFC-e) of one stored NFC-e and the non-fiscal receipt of one
// sale, order or bonus sale: company, items with add-ons, comments and discounts, totals, payments
// with change, the consumer and, for the NFC-e, the consultation address, key, protocol, QR code and
// approximate taxes. Both fill their page and their tag text once from the local database.
//
// Invariants:
// - `GerarPdf` returns false and writes no text when the document's row is missing (and for the
//   NFC-e when it has no access key).
// - Every value in the tag text went through EscaparTags; ids are bound parameters.
// - The QR code decodes to the NFC-e's stored QR link; the item total is quantity x unit value minus
//   the discount, and a zero base gives a 0 % discount.
#pragma once

#include <QImage>
#include <string>

#include "printing/impressao_pdf.h"

namespace kv::db {
class Query;
}

namespace kv::printing {

namespace detalhe_venda {
// The consumer's values of the receipts (empty when not given).
struct ClienteVenda {
  std::string nome, doc, endereco, celular, email;
};

// The totals of the receipts: six label/value rows on the page and in the text.
struct TotaisVenda {
  std::string total, desconto, frete, seguro, outras, pagar;
  TotaisVenda() = default;
  TotaisVenda(kv::db::Query& q, const std::string& prefixo, const char* produtos, const char* desconto_, const char* nota);
  void Pagina(TMontadorPagina& m, double alturaPagar) const;
  void Texto(TMemo& t) const;
};
}  // namespace detalhe_venda

// The QR picture of a text: 4 pixels per module, a quiet zone of 4 modules.
QImage GerarImagemQrCode(const std::string& texto, int pixelsPorModulo = 4);

class TFrmImpressaoNfce : public TLayoutImpressao {
 public:
  using TLayoutImpressao::TLayoutImpressao;
  // `TipoImpressao` "resumida" leaves out the items and their count.
  bool GerarPdf(const std::string& NfceIdpk, const std::string& TipoImpressao = {});
  QImage QRCodeBitmap;
  std::string LinkQrCode;
  int QtdeItens = 0;
  // The tag text of all item rows and of all payment rows, built by `GerarPdf`.
  std::string ListaItensTexto;
  std::string ListaFormaPgtoTexto;

 private:
  // Writes the tag text into `MmTexto` from the page's texts and fields; `GerarPdf` calls it last.
  void GerarImpressaoTexto();
  struct Campos {
    std::string logo, vendedor;
    bool homologacao = false, resumida = false;
    std::string qtdItens;
    detalhe_venda::TotaisVenda totais;
    detalhe_venda::ClienteVenda c;
    std::string consulta, chave, dadosNfce, protocolo, dataAutorizacao, tributos;
  } texto_;
};

class TFrmImpressaoVenda : public TLayoutImpressao {
 public:
  using TLayoutImpressao::TLayoutImpressao;
  bool GerarPdf(const std::string& VendaIdpk, int Via = 1);
  // The tag text of all item rows and of all payment rows, built by `GerarPdf`.
  std::string ListaItensTexto;
  std::string ListaFormaPgtoTexto;

 private:
  // Writes the tag text into `MmTexto` from the page's texts, `ListaItensTexto` and
  // `ListaFormaPgtoTexto`; `GerarPdf` calls it last.
  void GerarImpressaoTexto();
  struct Campos {
    std::string logo, vendedor, dataTexto, titulo, via;
    detalhe_venda::TotaisVenda totais;
    detalhe_venda::ClienteVenda c;
  } texto_;
};

}  // namespace kv::printing
