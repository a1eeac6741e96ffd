// Numbers typed in the program's format: decimal comma, optional thousands points, optional "R$".
#pragma once

#include <QString>
#include <optional>

namespace kv::sale {

// The number in the text, or none when the text is not one.
std::optional<double> LerNumeroBr(const QString& texto);

}  // namespace kv::sale
