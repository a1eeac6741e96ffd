#include "sale/classe_conta_receber_recebimento.h"

#include <algorithm>

#include "core/valor_monetario.h"

namespace kv::sale {

void TContaReceber::DefinirQuitado(double valorBruto, double valorLiquido) {
  ValorQuitado = valorBruto;
  const double juros = valorLiquido - valorBruto;
  JurosMultaPagos = juros > 0.000001 ? juros : 0;
}

void TContaReceber::DefinirQuitacoes(const QString& lista) {
  Quitacoes.clear();
  for (const QString& item : lista.split(';', Qt::SkipEmptyParts)) {
    const int igual = item.indexOf('=');
    if (igual < 0) continue;
    TQuitacaoConta q;
    q.Dia = QDate::fromString(item.left(igual).trimmed(), Qt::ISODate);
    bool ok = false;
    q.Valor = item.mid(igual + 1).trimmed().toDouble(&ok);
    if (q.Dia.isValid() && ok && q.Valor > 0) Quitacoes.push_back(q);
  }
  std::stable_sort(Quitacoes.begin(), Quitacoes.end(),
                   [](const TQuitacaoConta& a, const TQuitacaoConta& b) { return a.Dia < b.Dia; });
}

double TContaReceber::SaldoDevedor() const {
  const double saldo = ValorOriginal - ValorQuitado;
  return saldo < 0 ? 0 : saldo;
}

double TContaReceber::JurosMultaEm(const QDate& dia, double& multa, double& juros) const {
  multa = 0;
  juros = 0;
  const QDate vencimento = DataVencimento.date();
  const auto vencida = [&](const QDate& d) {
    return Status != QStringLiteral("Quitada") && vencimento.isValid() && vencimento < d &&
           vencimento.daysTo(d) > CarenciaDias;
  };
  if (!vencida(dia)) return 0;
  const double taxaDia = PercentualJurosMes / 3000.0;
  // Replays the payments: until one falls past the grace, nothing was due and interest runs from the
  // due date on what they left; from then on each one settles the fine, then the interest, due on
  // its day, and interest runs again from that day on the balance it left.
  double saldo = ValorOriginal, multaPendente = 0, jurosPendente = 0;
  bool multaLancada = false;
  QDate desde = vencimento;
  for (const TQuitacaoConta& q : Quitacoes) {
    if (q.Dia > dia) break;
    if (!vencida(q.Dia)) {
      saldo -= q.Valor;
      continue;
    }
    const double m = multaPendente + (multaLancada ? 0 : saldo * (PercentualMulta / 100.0));
    const double j = jurosPendente + saldo * (taxaDia * static_cast<double>(desde.daysTo(q.Dia)));
    // Settled as the receipt settled it: what was due that day to the cent, then the principal.
    const double devido = core::DeCentavos(core::ParaCentavos(m + j));
    const double pago = std::min(q.Valor, devido);
    multaPendente = pago >= devido ? 0 : std::max(0.0, m - pago);
    jurosPendente = pago >= devido ? 0 : std::max(0.0, j - std::max(0.0, pago - m));
    saldo -= q.Valor - pago;
    multaLancada = true;
    desde = q.Dia;
  }
  // The balance left is the one stored: the principal settled, whatever the payments replayed say.
  saldo = SaldoDevedor();
  multa = multaPendente + (multaLancada ? 0 : saldo * (PercentualMulta / 100.0));
  juros = jurosPendente + saldo * (taxaDia * static_cast<double>(desde.daysTo(dia)));
  if (Quitacoes.empty() && JurosMultaPagos > 0) {
    // Paid fine and interest with no payments to place them: taken off what is due, the fine first.
    const double daMulta = std::min(multa, JurosMultaPagos);
    multa -= daMulta;
    juros = std::max(0.0, juros - (JurosMultaPagos - daMulta));
  }
  return multa + juros;
}

double TContaReceber::ValorJurosMulta() {
  const double devidos = JurosMultaEm(relogio_->Hoje(), FMultaCalculada, FJurosCalculado);
  return UsaJurosMultaManual ? JurosMultaManual : devidos;
}

double TContaReceber::ValorTotalReceber() { return ValorOriginal + ValorJurosMulta(); }

double TContaReceber::ValorAtualizado() { return SaldoDevedor() + ValorJurosMulta(); }

}  // namespace kv::sale
