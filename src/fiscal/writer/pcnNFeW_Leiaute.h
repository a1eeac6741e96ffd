// The NF-e layout's field table as this writer uses it: for each field of each group, its layout
// Id, the description its alerts carry (the NFC-e correction screen shows it to the operator),
// its type, size and occurrence. The writer takes every field's Id and description from here.
// Invariants:
//  - a field is found by the name of its group element and its own tag; a group whose name
//    another part of the note uses too is kept under its part: "total:<name>" for the totals'
//    gIBSUF, gCBS, ... and "det:<name>" for an item's obsCont and obsFisco; the ICMS sub-groups
//    fall back to "ICMS*" for the fields they share;
//  - a field whose Id, size or occurrence changed between layout versions has one row per span of
//    versions (desde <= infNFe.Versao < ate); the spans of one field do not overlap;
//  - -1 in the type, a size or the occurrence marks a value that the layout version or the
//    field's own rule decides (a rate of two or four decimals, a field required only in some states).
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "fiscal/model/KrvDFe_Conversao.h"

namespace kv::fiscal {

// Formats in the type column that the layout version decides: the rate format (tcDe4 of up to 7
// digits from 3.10, tcDe2 of up to 5 before) and the product's unit values (tcDe10 from 2.00,
// tcDe4 before).
inline constexpr int tcTaxa = -2;
inline constexpr int tcValorUnitario = -3;

struct TCampoLeiaute {
  const char* grupo;
  const char* tag;
  const char* id;
  const char* descricao;
  int tipo;  // a TKrvTipoCampo, tcTaxa, tcValorUnitario, or -1
  int min;
  int max;
  int ocorrencia;  // 1 required, 0 optional, -1 decided by a rule
  double desde = 0;  // the first layout version the row holds for
  double ate = 99;   // the first layout version it no longer holds for
};

std::span<const TCampoLeiaute> TabelaLeiauteNFe();

// The type and maximum size of a row in a layout version (tcTaxa and tcValorUnitario resolved).
int TipoNaVersao(const TCampoLeiaute& c, double versao);
int MaximoNaVersao(const TCampoLeiaute& c, double versao);

// The row of a field in a group for the layout version a note carries; parte is "total" or "det"
// inside those parts of the note (their own rows are tried first), empty elsewhere. Null when the
// table has none for that version.
const TCampoLeiaute* CampoLeiaute(std::string_view grupo, std::string_view tag, std::string_view parte = "",
                                  double versao = 4.00);

}  // namespace kv::fiscal
