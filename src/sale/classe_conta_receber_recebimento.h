// A receivable being paid at the counter: its open balance and the fine and interest due today.
//
// Invariants:
// - The balance is never negative; fine and interest are computed on the balance, never on the
//   original amount, and are 0 for a settled ("Quitada") receivable, one not yet due, or one still
//   within its grace days.
// - Interest runs per day at the monthly rate ÷ 30 for every day since the due date once the grace
//   has passed; the fine is a share of the balance (charged once where payments are replayed).
//   Nothing is rounded here but what was due on a payment's day, to the cent, as the receipt settled it.
// - What a receipt takes is paid whole, fine and interest included: `ValorQuitado` (the gross) is all
//   that was paid, and the fine and interest run on the balance it leaves. A row that holds fine and
//   interest paid apart from the principal (its net above its gross, `JurosMultaPagos`) is read the way
//   it was settled: with its payments known (`Quitacoes`), they are replayed in day order, interest
//   running on each balance open between two payments.
// - Every read recomputes with today's date from the object's clock.
#pragma once

#include <QDateTime>
#include <QString>
#include <vector>

#include "sale/relogio.h"

namespace kv::sale {

// The column "quitacoes" of a financeiro_movimento row: its payments not deleted, as
// "yyyy-MM-dd=amount" joined by ';' (read by `TContaReceber::DefinirQuitacoes`); read only where a
// payment settled fine and interest, the one case a later computation needs them.
inline constexpr const char* kSqlQuitacoesConta =
    "case when fmo_quitada_valor_liquido > fmo_quitada_valor_bruto then (select cast(list(cast(fml_data as varchar(10)) || '=' || cast(-fml_valor as varchar(20)), ';') as varchar(8000)) "
    "from financeiro_movimento_lancamento where fml_financeiro_movimento_idpk = fmo_idpk and fml_valor < 0 and "
    "fml_excluido = 'N') end as quitacoes";

// One payment of a receivable: its day and the amount paid.
struct TQuitacaoConta {
  QDate Dia;
  double Valor = 0;
};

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
  double ValorQuitado = 0;      // settled (fmo_quitada_valor_bruto)
  double JurosMultaPagos = 0;   // fine and interest a row keeps settled apart (its net above its gross)
  std::vector<TQuitacaoConta> Quitacoes;  // the payments made; none known: what was paid is netted
  double PercentualMulta = 0;
  double PercentualJurosMes = 0;
  int CarenciaDias = 0;
  double JurosMultaManual = 0;
  bool UsaJurosMultaManual = false;

  // Fills the settled amounts from a row's columns: the gross is what was settled, what the net holds
  // beyond it is fine and interest settled apart.
  void DefinirQuitado(double valorBruto, double valorLiquido);
  // Fills `Quitacoes` from the column of `kSqlQuitacoesConta` (null or empty: none).
  void DefinirQuitacoes(const QString& lista);

  double SaldoDevedor() const;
  double ValorJurosMulta();
  double ValorTotalReceber();
  double ValorAtualizado();

  // The last computation, for display.
  double MultaCalculada() const { return FMultaCalculada; }
  double JurosCalculado() const { return FJurosCalculado; }

 private:
  // Fine and interest still due on `dia`, after the payments made.
  double JurosMultaEm(const QDate& dia, double& multa, double& juros) const;

  const IRelogio* relogio_;
  double FMultaCalculada = 0;
  double FJurosCalculado = 0;
};

}  // namespace kv::sale
