// The NFC-e series and last number of this device, read and written inside the caller's write
// transaction, so that a number, its rows and the counter are committed (or undone) together.
//
// Invariants:
// - The last number used is the larger of the highest local NFC-e number of the series, company and
//   environment and the environment's stored counter (sef_numero_nf for production,
//   sef_numero_homologacao_nf for homologation).
// - Only the sequence row the series came from (this device's, else the company's first) is written.
#pragma once

#include "core/classe_empresa.h"
#include "fiscal/nfce/linha_nfce.h"

namespace kv::nfce {

struct TNumeroNfce {
  long long sefIdpk = 0;  // the sequence row
  int serie = 0;
  int numero = 0;         // the last number used, or the number taken
};

// The series and the last number used; raises EDmFiscal when the company has no sequence row.
TNumeroNfce LerSequenciaNfce(TConsultas& c, const kv::core::TDadosEmpresa& empresa, int ambiente);
// The series and the next number (last + 1).
TNumeroNfce ProximoNumeroNfce(TConsultas& c, const kv::core::TDadosEmpresa& empresa, int ambiente);
// Writes `valor` into the environment's counter of the sequence row.
void GravarContadorNfce(TConsultas& c, const TNumeroNfce& seq, int ambiente, int valor);
// The counter stepped forward to a number just given, or back to the one before a deleted note: as
// GravarContadorNfce, and a failure is told to the
// operator (the environment and the number it was meant to hold) and logged under the counter's
// tag, then raised again so that the caller's transaction rolls back.
void AvancarContadorNfce(TConsultas& c, const TNumeroNfce& seq, int ambiente, int valor);

}  // namespace kv::nfce
