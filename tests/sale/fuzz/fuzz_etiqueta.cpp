// Fuzz target for what the sale screen's search field reads: quantities before "*", the shop's own
// barcodes and scale labels, under both label models and every product-code length, with and
// without a weight read from the scale beforehand.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "sale/codigo_busca.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString texto = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  static const char* const modelos[] = {"1", "2"};
  static const char* const tamanhos[] = {"4", "5", "6", "x", ""};
  for (const char* modelo : modelos)
    for (const char* tamanho : tamanhos)
      for (double peso : {0.0, 1.234}) {
        kv::sale::ConfigCodigoBusca c;
        c.ModeloCodBarrasBalanca = QString::fromLatin1(modelo);
        c.TamanhoCodigoBalanca = QString::fromLatin1(tamanho);
        const kv::sale::CodigoLido lido = kv::sale::LerCodigoBusca(texto, peso, c);
        // A label never yields a quantity or an amount that is not a number.
        if (std::isnan(lido.Quantidade) || std::isnan(lido.ValorTotal)) __builtin_trap();
      }
  return 0;
}
