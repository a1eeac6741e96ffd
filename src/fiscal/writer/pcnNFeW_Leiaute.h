// The NF-e layout's field table as this writer uses it: for each field of each group, its layout
// Id, the description its alerts carry (the NFC-e correction screen shows it to the operator),
// its type, size and occurrence. The writer takes every field's Id and description from here.
// Invariants:
//  - a field is found by the name of its group element and its own tag; a group whose name
//    another part of the note uses too is kept under its part: "total:<name>" for the totals'
//    gIBSUF, gCBS, ... and "det:<name>" for an item's obsCont and obsFisco; the ICMS sub-groups
//    fall back to "ICMS*" for the fields they share;
//  - -1 in the type, a size or the occurrence marks a value that the layout version or the
//    field's own rule decides (a rate of two or four decimals, a field required only in some states).
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "fiscal/model/KrvDFe_Conversao.h"

namespace kv::fiscal {

struct TCampoLeiaute {
  const char* grupo;
  const char* tag;
  const char* id;
  const char* descricao;
  int tipo;  // a TKrvTipoCampo, or -1
  int min;
  int max;
  int ocorrencia;  // 1 required, 0 optional, -1 decided by a rule
};

std::span<const TCampoLeiaute> TabelaLeiauteNFe();

// The row of a field in a group; parte is "total" or "det" inside those parts of the note (their
// own rows are tried first), empty elsewhere. Null when the table has none.
const TCampoLeiaute* CampoLeiaute(std::string_view grupo, std::string_view tag, std::string_view parte = "");

}  // namespace kv::fiscal
