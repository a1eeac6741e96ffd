#include "sale/classe_conta_receber_recebimento.h"

#include <algorithm>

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

double TContaReceber::JurosMultaEm(const QDate& dia, double& multa, double& juros) const {
  multa = 0;
  juros = 0;
  const QDate vencimento = DataVencimento.date();
  if (Status != QStringLiteral("Quitada") && vencimento.isValid() && vencimento < dia) {
    const qint64 dias = vencimento.daysTo(dia);
    if (dias > CarenciaDias) {
      multa = SaldoDevedor() * (PercentualMulta / 100.0);
      juros = SaldoDevedor() * ((PercentualJurosMes / 3000.0) * static_cast<double>(dias));
    }
  }
  return multa + juros;
}

double TContaReceber::ValorJurosMulta() {
  const QDate hoje = relogio_->Hoje();
  const double devidos = JurosMultaEm(hoje, FMultaCalculada, FJurosCalculado);
  if (UsaJurosMultaManual) return JurosMultaManual;
  if (JurosMultaPagos <= 0) return devidos;
  // What was paid settled the fine and interest due up to the last payment; the balance left keeps
  // running interest from that day on. Netting the paid amount against every later computation
  // would charge nothing more until the new interest passed what was paid.
  const QDate ultima = DataUltimaQuitacao.isValid() && DataUltimaQuitacao < hoje ? DataUltimaQuitacao : hoje;
  double multa = 0, juros = 0;
  const double naquelaData = ultima == hoje ? devidos : JurosMultaEm(ultima, multa, juros);
  return devidos - std::min(naquelaData, JurosMultaPagos);
}

double TContaReceber::ValorTotalReceber() { return ValorOriginal + ValorJurosMulta(); }

double TContaReceber::ValorAtualizado() { return SaldoDevedor() + ValorJurosMulta(); }

}  // namespace kv::sale
