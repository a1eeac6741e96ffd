// The program's pt-BR number reader. It needs no Qt, so that the fiscal side, which has none, reads a
// number exactly as the screens and records do.
#pragma once

#include <string>

namespace kv::core {

// Parses "[-]1234,56" (decimal comma, optional exponent; no thousands points). Blank gives false.
bool TryStrToFloatBR(const std::string& text, double& out);
double StrToFloatDefBR(const std::string& text, double fallback = 0.0);

}  // namespace kv::core
