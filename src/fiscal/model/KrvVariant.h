// A small variant value: what the typed field writers take and the typed readers answer
// (empty, text, whole number, decimal or date-time, flag).
// Invariants: conversions never read the locale; a failed conversion answers the stated default.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "fiscal/model/KrvUtil.h"

namespace kv::fiscal {

class TKrvVariant {
 public:
  enum class Tipo { Vazio, Texto, Inteiro, Real, Logico };
  TKrvVariant() = default;
  TKrvVariant(const char* s) : tipo_(Tipo::Texto), texto_(s ? s : "") {}  // NOLINT
  TKrvVariant(std::string s) : tipo_(Tipo::Texto), texto_(std::move(s)) {}  // NOLINT
  TKrvVariant(std::string_view s) : tipo_(Tipo::Texto), texto_(s) {}        // NOLINT
  TKrvVariant(int v) : tipo_(Tipo::Inteiro), inteiro_(v) {}                 // NOLINT
  TKrvVariant(int64_t v) : tipo_(Tipo::Inteiro), inteiro_(v) {}             // NOLINT
  TKrvVariant(double v) : tipo_(Tipo::Real), real_(v) {}                    // NOLINT
  TKrvVariant(Currency v) : tipo_(Tipo::Real), real_(static_cast<double>(v)) {}  // NOLINT
  TKrvVariant(bool v) : tipo_(Tipo::Logico), inteiro_(v ? 1 : 0) {}          // NOLINT

  Tipo tipo() const { return tipo_; }
  bool Vazio() const { return tipo_ == Tipo::Vazio; }
  // The value as text ("" when empty; decimals in their shortest form with "."; "True"/"False").
  std::string Texto() const;
  // The value as a number; false when it does not convert.
  bool ComoInteiro(int64_t& v) const;
  bool ComoReal(double& v) const;

  std::string AsString() const { return Texto(); }
  int64_t AsInt64() const;    // 0 when not a number
  int AsInteger() const;      // 0 when not a number
  double AsFloat() const;     // 0 when not a number
  bool AsBoolean() const;     // flag, a non-zero number, or the text "true" in any case
  TDateTime AsDateTime() const { return AsFloat(); }
  Currency AsCurrency() const { return Currency(AsFloat()); }

 private:
  Tipo tipo_ = Tipo::Vazio;
  std::string texto_;
  int64_t inteiro_ = 0;
  double real_ = 0;
};

}  // namespace kv::fiscal
