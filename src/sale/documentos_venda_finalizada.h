// The documents a finished sale prints and in which order: the receipt (sale, order or NFC-e),
// then each payment line's documents (card and PIX receipts, store-credit receipts, booklets).
// The operator's two tick boxes leave out store-credit receipts and booklets; a shop that prints
// one sale receipt may ask for the sale's receipt once more before each store-credit receipt.
//
// Invariants:
// - The order of the list is kept; a document is printed at most once, except the repeated
//   receipt, which is always the first receipt of the list and only comes before a store-credit
//   receipt that follows it.
// - Unticking "Imprimir Carnê" leaves out every booklet (instalment, boleto and PIX charge);
//   unticking "Imprimir Comprovante do Crediário" every store-credit receipt copy.
#pragma once

#include <vector>

namespace kv::sale {

// What a document of the finished sale is, as the print order needs it.
enum class TTipoDocumentoFinalizada { Recibo, ComprovantePix, ComprovanteCartao, ComprovanteCrediario, Carne, ValeCredito };

struct TOpcoesImpressaoFinalizada {
  bool ImprimirComprovanteCrediario = true;
  bool ImprimirCarne = true;
  bool SegundaViaVenda = false;            // "imprimir_segunda_via_venda"
  bool SegundaViaVendaCrediario = false;   // "imprimir_segunda_via_venda_crediario"
};

// Positions in `tipos` of the documents to print, in printing order.
std::vector<int> OrdemImpressaoFinalizada(const std::vector<TTipoDocumentoFinalizada>& tipos,
                                          const TOpcoesImpressaoFinalizada& opcoes);

// A document of the payment lines (shown under "DOCUMENTO(S)"), as opposed to the receipt.
inline bool DocumentoDePagamento(TTipoDocumentoFinalizada t) { return t != TTipoDocumentoFinalizada::Recibo; }

}  // namespace kv::sale
