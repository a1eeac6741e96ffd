#include "sale/classe_conta_receber_recebimento.h"

namespace kv::sale {

void TContaReceber::DefinirQuitado(double valorBruto, double valorLiquido) {
  ValorQuitado = valorBruto;
  const double juros = valorLiquido - valorBruto;
  JurosMultaPagos = juros > 0.000001 ? juros : 0;
}

double TContaReceber::SaldoDevedor() const {
  const double saldo = ValorOriginal - ValorQuitado;
  return saldo < 0 ? 0 : saldo;
}

double TContaReceber::ValorJurosMulta() {
  FMultaCalculada = 0;
  FJurosCalculado = 0;
  const QDate hoje = relogio_->Hoje();
  const QDate vencimento = DataVencimento.date();
  if (Status != QStringLiteral("Quitada") && vencimento.isValid() && vencimento < hoje) {
    const qint64 dias = vencimento.daysTo(hoje);
    if (dias > CarenciaDias) {
      FMultaCalculada = SaldoDevedor() * (PercentualMulta / 100.0);
      FJurosCalculado = SaldoDevedor() * ((PercentualJurosMes / 3000.0) * static_cast<double>(dias));
    }
  }
  if (UsaJurosMultaManual) return JurosMultaManual;
  const double devidos = FMultaCalculada + FJurosCalculado - JurosMultaPagos;
  return devidos > 0 ? devidos : 0;
}

double TContaReceber::ValorTotalReceber() { return ValorOriginal + ValorJurosMulta(); }

double TContaReceber::ValorAtualizado() { return SaldoDevedor() + ValorJurosMulta(); }

}  // namespace kv::sale
