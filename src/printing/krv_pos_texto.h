// Small text routines of the receipt-printer component: trimming, the decimal numbers, points and
// yes/no values written inside tag blocks, layout files and printer replies, and splitting text into
// lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "printing/krv_pos_types.h"

namespace kv::printing::texto {

// Trims blanks and control characters at both ends.
std::string Aparar(const std::string& s);
// A decimal integer (optional sign, surrounding blanks allowed); `padrao` when the text is not one
// or does not fit 32 bits.
int32_t NumeroOu(const std::string& s, int32_t padrao);
// "X,Y" (or "X" alone); a coordinate that is not a number is 0.
TKrvPoint LerPonto(const std::string& s);
// "0"/"1" or the words false/true in any case; `padrao` otherwise.
bool LogicoOu(const std::string& s, bool padrao);
// Lines split at CR, LF or CR LF; a final line break adds no empty line.
std::vector<std::string> DividirLinhas(const std::string& s);

}  // namespace kv::printing::texto
