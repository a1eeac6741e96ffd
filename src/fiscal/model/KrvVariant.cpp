/*
 * Converts a tagged value on demand: the tag selects which stored member is read, and the numeric
 * readers go through ComoInteiro or ComoReal, turning a refusal into 0.
 */
#include "fiscal/model/KrvVariant.h"

#include <cmath>

namespace kv::fiscal {

std::string TKrvVariant::Texto() const {
  switch (tipo_) {
    case Tipo::Texto: return texto_;
    case Tipo::Inteiro: return std::to_string(inteiro_);
    case Tipo::Real: return ShortestDecimal(real_);
    case Tipo::Logico: return inteiro_ ? "True" : "False";
    default: return "";
  }
}

bool TKrvVariant::ComoInteiro(int64_t& v) const {
  switch (tipo_) {
    case Tipo::Inteiro:
    case Tipo::Logico: v = inteiro_; return true;
    case Tipo::Real:
      // The bound stays below 2^63, about 9.223e18, so llround cannot overflow; halves round away
      // from zero, 2.5 giving 3.
      if (!std::isfinite(real_) || std::fabs(real_) > 9.2e18) return false;
      v = static_cast<int64_t>(std::llround(real_));
      return true;
    case Tipo::Texto: {
      // INT64_MIN doubles as the failure mark, so text holding exactly that number is refused too.
      int64_t r = StrToInt64Def(texto_, INT64_MIN);
      if (r == INT64_MIN) return false;
      v = r;
      return true;
    }
    default: return false;
  }
}

bool TKrvVariant::ComoReal(double& v) const {
  switch (tipo_) {
    case Tipo::Inteiro:
    case Tipo::Logico: v = static_cast<double>(inteiro_); return true;
    case Tipo::Real: v = real_; return true;
    case Tipo::Texto: return TryStringToFloat(texto_, v);
    default: return false;
  }
}

int64_t TKrvVariant::AsInt64() const {
  int64_t v = 0;
  return ComoInteiro(v) ? v : 0;
}
int TKrvVariant::AsInteger() const { return static_cast<int>(AsInt64()); }
double TKrvVariant::AsFloat() const {
  double v = 0;
  return ComoReal(v) ? v : 0;
}
bool TKrvVariant::AsBoolean() const {
  // Text is never parsed as a number here, so "1" is false; a decimal is rounded first, making 0.4
  // false.
  if (tipo_ == Tipo::Texto) return SameText(Trim(texto_), "true");
  return AsInt64() != 0;
}

}  // namespace kv::fiscal
