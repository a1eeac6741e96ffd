// Fuzz target for the scale answers: the same bytes parsed by every model's protocol. A parser never
// raises, and its result is a weight (0 or more, finite) or one of the status codes: never another
// negative number.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "scales/krv_bal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string resposta(reinterpret_cast<const char*>(data), size);
  static kv::scales::TKrvBAL* bal = new kv::scales::TKrvBAL;
  for (int modelo = 1; modelo <= kv::scales::kUltimoModelo; ++modelo) {
    bal->SetModeloValor(modelo);
    if (modelo == 16 || modelo == 32) {
      bal->SetPosIni(static_cast<int>(size % 7));
      bal->SetPosFim(static_cast<int>(size % 11));
    }
    const double r = bal->InterpretarRepostaPeso(resposta);
    const bool codigo = r == -1 || r == -2 || r == -9 || r == -10 || r == -11 || r == -12;
    if (!std::isfinite(r) || (r < 0 && !codigo)) {
      std::fprintf(stderr, "modelo %d: %.17g\n", modelo, r);
      std::abort();
    }
    bal->SetPosIni(0);
    bal->SetPosFim(0);
  }
  return 0;
}
