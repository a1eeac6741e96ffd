// A receivable being paid at the counter: its open balance and the fine and interest due today.
//
// Invariants:
// - The balance is never negative; fine and interest are computed on the balance, never on the
//   original amount, and are 0 for a settled ("Quitada") receivable, one not yet due, or one still
//   within its grace days.
// - Interest runs per day at the monthly rate ÷ 30 for every day since the due date once the grace
//   has passed; the fine is charged once. Nothing is rounded here.
// - A part payment settles the fine and interest due first and the principal with the rest
//   (`ValorQuitado` is the principal settled). The fine and interest it settled (`JurosMultaPagos`)
//   count against those due on the day of the last payment (`DataUltimaQuitacao`): what is left that
//   day is exactly what was due less what was paid, so paying in two parts the same day never costs
//   more than paying once, and from then on interest runs again on the balance left.
// - Every read recomputes with today's date from the object's clock.
#pragma once

#include <QDateTime>
#include <QString>

#include "sale/relogio.h"

namespace kv::sale {

class TContaReceber {
 public:
  explicit TContaReceber(const IRelogio& relogio = RelogioPadrao()) : relogio_(&relogio) {}

  QString MovimentoIdpk;
  QString ClienteIdpk;
  QString ClienteNome;
  QString Descricao;
  QString Status;
  QDateTime DataVencimento;
  double ValorOriginal = 0;
  double ValorQuitado = 0;      // principal settled (fmo_quitada_valor_bruto)
  double JurosMultaPagos = 0;   // fine and interest settled by part payments
  QDate DataUltimaQuitacao;     // day of the last part payment; none: taken as today
  double PercentualMulta = 0;
  double PercentualJurosMes = 0;
  int CarenciaDias = 0;
  double JurosMultaManual = 0;
  bool UsaJurosMultaManual = false;

  // Fills the settled amounts from a row's columns: the gross is the principal settled, what the net
  // (all that was paid) holds beyond it settled fine and interest.
  void DefinirQuitado(double valorBruto, double valorLiquido);

  double SaldoDevedor() const;
  double ValorJurosMulta();
  double ValorTotalReceber();
  double ValorAtualizado();

  // The last computation, for display.
  double MultaCalculada() const { return FMultaCalculada; }
  double JurosCalculado() const { return FJurosCalculado; }

 private:
  // Fine and interest due on `dia` on the balance open now.
  double JurosMultaEm(const QDate& dia, double& multa, double& juros) const;

  const IRelogio* relogio_;
  double FMultaCalculada = 0;
  double FJurosCalculado = 0;
};

}  // namespace kv::sale
