// The print order of a finished sale's documents: what the two tick boxes leave out and where the
// sale's receipt is repeated before the store-credit receipts.
#include <gtest/gtest.h>

#include "sale/documentos_venda_finalizada.h"

namespace kv::sale {
namespace {

using T = TTipoDocumentoFinalizada;

TEST(DocumentosFinalizada, TickBoxesAndTheExtraReceiptDecideThePrintOrder) {
  // Receipt, card receipt, two store-credit sets (receipt + booklet), as a two-line store-credit sale lists them.
  const std::vector<T> lista = {T::Recibo, T::ComprovanteCartao, T::ComprovanteCrediario, T::Carne,
                                T::ComprovanteCrediario, T::Carne};
  struct Caso {
    const char* nome;
    TOpcoesImpressaoFinalizada opcoes;
    std::vector<int> ordem;
  };
  const Caso casos[] = {
      {"everything", {true, true, false, false}, {0, 1, 2, 3, 4, 5}},
      {"no booklets", {true, false, false, false}, {0, 1, 2, 4}},
      {"no store-credit receipts", {false, true, false, false}, {0, 1, 3, 5}},
      {"neither", {false, false, false, false}, {0, 1}},
      {"receipt again before each store-credit receipt", {true, true, false, true}, {0, 1, 0, 2, 3, 0, 4, 5}},
      {"two sale copies already: no extra", {true, true, true, true}, {0, 1, 2, 3, 4, 5}},
      {"extra copy only before receipts printed", {false, true, false, true}, {0, 1, 3, 5}},
  };
  for (const auto& c : casos) EXPECT_EQ(OrdemImpressaoFinalizada(lista, c.opcoes), c.ordem) << c.nome;
  // Without a receipt before it (an NFC-e that could not be built) nothing is repeated.
  EXPECT_EQ(OrdemImpressaoFinalizada({T::ComprovanteCrediario, T::Recibo}, {true, true, false, true}),
            (std::vector<int>{0, 1}));
  EXPECT_TRUE(OrdemImpressaoFinalizada({}, {}).empty());
}

}  // namespace
}  // namespace kv::sale
