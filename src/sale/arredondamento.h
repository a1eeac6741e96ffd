// Money rounding of the sale domain: the program's ABNT NBR 5891 rounding at 2, 3 or 6 decimals
// with the tolerance 0.00001, the only rounding the domain applies to money and quantities.
//
// Invariants: Arredondar(x, d) == -Arredondar(-x, d); a value already on the grid stays unchanged.
#pragma once

namespace kv::sale {

constexpr double kTolerancia = 0.00001;

double Arredondar(double valor, int casas);
inline double Arredondar2(double valor) { return Arredondar(valor, 2); }

// True when two money amounts are equal to the cent.
bool MesmoCentavo(double a, double b);

}  // namespace kv::sale
