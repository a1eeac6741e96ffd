// The sale domain's clock: every "now" and "today" the domain writes or computes with comes from
// here, so that dates are fixed in tests.
#pragma once

#include <QDateTime>

namespace kv::sale {

class IRelogio {
 public:
  virtual ~IRelogio() = default;
  virtual QDateTime Agora() const = 0;
  QDate Hoje() const { return Agora().date(); }
};

// The machine's local time.
class RelogioSistema : public IRelogio {
 public:
  QDateTime Agora() const override { return QDateTime::currentDateTime(); }
};

// A clock that shows a set time until it is set again.
class RelogioFixo : public IRelogio {
 public:
  explicit RelogioFixo(QDateTime agora) : agora_(std::move(agora)) {}
  QDateTime Agora() const override { return agora_; }
  void Definir(QDateTime agora) { agora_ = std::move(agora); }

 private:
  QDateTime agora_;
};

// The process-wide system clock, the default of the domain objects.
const IRelogio& RelogioPadrao();

}  // namespace kv::sale
