// Money amounts as people type them: the one reader behind every money field of the program
// (payment lines, discounts, the cash register's entries and closing, the on-screen keypad).
//
// Accepted: optional "R$" and blanks around, an optional minus where the field allows it, digits,
// at most one decimal comma with at most two digits after it ("10," is 10,00; ",5" is 0,50), and
// thousands points only in whole groups of three and only in a number that also has its comma
// ("1.000,00"). Anything else is refused with a Portuguese message saying why; nothing is guessed:
// "10,,5" and "12,345" are refused, never read as 10,50 or cut to 12,34, and "1.000" (a thousand,
// or one with three decimals?) asks for the comma.
//
// Invariants:
// - A valid result holds the exact cents typed (`Centavos`), and `Valor` is those cents / 100.
// - |Centavos| never exceeds kValorMaximoCentavos, so every accepted amount and sums of many of them
//   stay exact in a double and in the database's DECIMAL columns.
// - The reader never raises.
#pragma once

#include <string>

namespace kv::core {

// R$ 999.999.999,99: the largest amount any money field takes.
constexpr long long kValorMaximoCentavos = 99'999'999'999LL;

struct TValorDigitado {
  bool Valido = false;
  long long Centavos = 0;
  double Valor = 0;
  std::string Mensagem;  // why the text was refused; empty when valid
};

// Reads a typed amount. A blank text is refused ("Informe o valor."); a negative one too unless
// `permitirNegativo`.
TValorDigitado LerValorMonetario(const std::string& texto, bool permitirNegativo = false);

// An amount in cents, rounded to the cent by the program's rounding (ABNT).
long long ParaCentavos(double valor);
// Cents back to an amount.
inline double DeCentavos(long long centavos) { return static_cast<double>(centavos) / 100.0; }

}  // namespace kv::core
