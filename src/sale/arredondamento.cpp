#include "sale/arredondamento.h"

#include <cmath>

namespace kv::sale {

double Arredondar(double valor, int casas) {
  // Round the magnitude, then restore the sign. The scaled value is first brought to the nearest
  // representable step well below the tolerance so that 2.675 (stored as 2.67499999...) counts as
  // an exact half, as it is on paper.
  const bool negativo = valor < 0;
  long double v = std::fabs(static_cast<long double>(valor));
  const long double escala = std::pow(10.0L, casas);
  long double s = v * escala;
  s = std::round(s * 1e9L) / 1e9L;
  long double inteiro = std::floor(s);
  long double fracao = s - inteiro;
  long double r;
  if (fracao > 0.5L + kTolerancia) {
    r = inteiro + 1;
  } else if (fracao < 0.5L - kTolerancia) {
    r = inteiro;
  } else {
    // An exact half: up when the kept digit is odd.
    r = std::fmod(inteiro, 2.0L) != 0 ? inteiro + 1 : inteiro;
  }
  double res = static_cast<double>(r / escala);
  if (negativo && res != 0) res = -res;
  return res;
}

bool MesmoCentavo(double a, double b) { return std::llround(a * 100) == std::llround(b * 100); }

}  // namespace kv::sale
