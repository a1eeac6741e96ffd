/*
 * Filters the document kinds in one pass and returns their indexes, so one index can appear more
 * than once.
 */
#include "sale/documentos_venda_finalizada.h"

namespace kv::sale {

std::vector<int> OrdemImpressaoFinalizada(const std::vector<TTipoDocumentoFinalizada>& tipos,
                                          const TOpcoesImpressaoFinalizada& opcoes) {
  using T = TTipoDocumentoFinalizada;
  std::vector<int> ordem;
  int recibo = -1;
  for (int i = 0; i < static_cast<int>(tipos.size()); ++i) {
    const T t = tipos[i];
    if (t == T::ComprovanteCrediario && !opcoes.ImprimirComprovanteCrediario) continue;
    if (t == T::Carne && !opcoes.ImprimirCarne) continue;
    if (t == T::Recibo && recibo < 0) recibo = i;
    // With only SegundaViaVendaCrediario set, the list Recibo, ComprovanteCrediario,
    // ComprovanteCrediario gives 0, 0, 1, 0, 2.
    if (t == T::ComprovanteCrediario && opcoes.SegundaViaVendaCrediario && !opcoes.SegundaViaVenda && recibo >= 0)
      ordem.push_back(recibo);
    ordem.push_back(i);
  }
  return ordem;
}

}  // namespace kv::sale
