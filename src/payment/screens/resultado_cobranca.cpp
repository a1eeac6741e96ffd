/*
 * Gathers five values from a charge form, read through a const reference, into one result struct
 * returned by value.
 */
#include "payment/screens/resultado_cobranca.h"

namespace kv::payment {

kv::sale::TResultadoCobranca ResultadoCobranca(const TFrmCobrancaPai& s) {
  kv::sale::TResultadoCobranca r;
  r.Paga = s.CobrancaPaga();
  r.Idpk = s.CobrancaPagaIdpk();
  r.Tipo = s.TipoCobranca();
  r.ContaIdpk = s.FinanceiroContaIdpk();
  r.Valor = s.ValorCobranca();
  return r;
}

}  // namespace kv::payment
