// The receipt of the receivables marked in the receivables list: what the receipt screen shows of
// them (one `TContaReceber` per receivable), its payment inputs, its checks and the posting itself.
//
// Invariants:
// - Only the open company's marked rows are listed and posted, and exactly those listed: the rows
//   are read again inside the posting's transaction, and a row marked, unmarked or changed since
//   it was listed refuses the receipt (nothing written, the screen lists again).
// - The principal settled comes from fmo_quitada_valor_bruto and all that was paid from
//   fmo_quitada_valor_liquido; fine and interest run on the open balance (`TContaReceber`); every
//   amount applied is whole cents (ABNT), and a receivable is "Quitada" when what it received covers
//   its updated value to the cent.
// - An amount applied settles the fine and interest due first, then the principal: the net grows
//   by all of it, the gross by the principal part. What the screen shows left ("Resta:") is what the
//   receivable reads after the posting, to the cent, that same day.
// - The amount is spread smallest receivable first; each takes its whole updated value while the
//   amount lasts and the one where it runs out takes the rest.
// - One receipt is one transaction: payment entries, card/PIX rows, cash lines, statuses and the
//   cleared marks commit together. A failure anywhere (a cash line included) leaves the database as
//   before with the marks in place, so that a retry posts once.
// - A 'Cancelada', 'Quitada' or 'Prevista' receivable is never received.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "sale/classe_caixa.h"
#include "sale/classe_conta_receber_recebimento.h"
#include "sale/contexto_venda.h"

namespace kv::backoffice {

// A refusal of the receipt, in the operator's words.
class ERecebimentoConta : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The marked rows changed since they were listed: the screen lists them again.
class EContasAlteradas : public ERecebimentoConta {
 public:
  EContasAlteradas()
      : ERecebimentoConta(
            "As contas selecionadas foram alteradas desde a listagem. A lista foi atualizada, confira e receba "
            "novamente.") {}
};

// A payment method offered by the receipt.
struct TFormaRecebimento {
  QString Idpk, Descricao;
  int Classificacao = 0;
  bool Integrada = false;
  QString ContaPadraoIdpk;  // empty when none ("0" counts as none)
};

struct TContaFinanceiraItem {
  QString Idpk, Descricao;
};

// What the operator chose on the screen.
struct TDadosRecebimento {
  QDate DataQuitacao;
  QString Descricao;
  QString FormaPagamentoIdpk;
  int Classificacao = 0;
  bool Integrada = false;
  QString FinanceiroContaIdpk;
  QString ValorTexto;          // the amount field as typed
  bool CobrancaVisivel = false;   // "COBRAR" is shown (an integrated charge is due)
  bool CobrancaRecebida = false;  // ... and it was paid
  double ValorCobrado = 0;        // the paid charge's amount, posted in place of the field
};

// The classifications that charge through an overlay (PIX, or a card charge when integrated).
bool FormaCobraIntegrada(int classificacao, bool integrada);
// True when a receivable of this status (fmo_status) may be marked and received.
bool StatusPermiteRecebimento(const QString& status);

class TRecebimentoContas {
 public:
  TRecebimentoContas(sale::ContextoVenda& ctx, sale::TCaixa* caixa) : ctx_(ctx), caixa_(caixa) {}

  // Reads the open company's marked rows; objects already listed keep their manual fine/interest.
  void ListarContasSelecionadas();
  const std::vector<std::unique_ptr<sale::TContaReceber>>& Contas() const { return contas_; }
  sale::TContaReceber* BuscarContaReceber(const QString& movimentoIdpk);

  bool ContasReceberMesmoCliente = true;
  QString ClienteIdpk;
  QString ContaReceberIdpk;  // the one listed receivable, empty with several

  struct TTotais {
    double Original = 0, JurosMulta = 0, Quitado = 0, Atualizado = 0;
  };
  TTotais Totalizar();
  // The total to receive, to the cent.
  double TotalValorAtualizado();

  std::vector<TFormaRecebimento> CarregarFormasPagamento(bool cartaoBloqueado, bool pixBloqueado);
  std::vector<TContaFinanceiraItem> CarregarContas();
  // The account a chosen method puts in the box ("" for none), and whether "COBRAR" shows.
  QString ContaDaForma(const TFormaRecebimento& f, const QString& contaZiridov, bool tefAtivo, bool posAtivo,
                       const QString& contaPos) const;

  // Drops a receivable from the selection (its mark cleared).
  void Desmarcar(const QString& movimentoIdpk);

  // The toast of the first failing check (empty when the receipt may go on), in the screen's order.
  QString Validar(const TDadosRecebimento& d);
  // Posts the receipt; returns the "contas_recebidas" entries (id;amount). Raises
  // `EContasAlteradas` when the marked rows changed since listed, `ERecebimentoConta` for a refusal,
  // anything else for a failed write; nothing is written then.
  QStringList Receber(const TDadosRecebimento& d);

  // Called at each step of a receipt ("lancamento", "caixa" and "status" inside the transaction,
  // "gravado" after the commit); for tests that stop the process there.
  std::function<void(const char* etapa)> EtapaRecebimento;

  // The amount the receipt posts: the paid charge's, else the field's (0 when unreadable).
  static double ValorInformado(const TDadosRecebimento& d);
  // The amount field's text as an amount: a decimal number as typed ("1,234" is 1,23), else an amount
  // as shown ("1.234,56"); 0 when it is neither.
  static double ValorDoTexto(const QString& texto);

 private:
  struct TLinhaLida;
  // What the posting did to one receivable, in cents: its updated value, what it took of the amount,
  // and its paid and settled amounts before.
  struct TContaLancada {
    QString Idpk;
    long long Atualizado = 0, Aplicado = 0, PagoAntes = 0;
  };
  // One payment entry per receivable (smallest first) while the amount lasts, with its card or PIX
  // row and its cash line; adds the "contas_recebidas" entries. Runs inside the receipt's transaction.
  std::vector<TContaLancada> LancarMovimentoFinanceiro(const TDadosRecebimento& d, const std::vector<QString>& ordem,
                                                       bool lancarDois, bool controlaCaixa, QStringList& recebidas);
  // The receivables' new status and settled amounts, their marks cleared; same transaction.
  void AtualizarCabecalhoContasReceber(const std::vector<TContaLancada>& lancadas);
  void InserirCobrancaNaoIntegrada(const char* tipo, const TDadosRecebimento& d, const QString& contaReceberIdpk,
                                   double valor);

  sale::ContextoVenda& ctx_;
  sale::TCaixa* caixa_;
  std::vector<std::unique_ptr<sale::TContaReceber>> contas_;
  // What each listed row held when listed: a row that differs at the posting was changed meanwhile.
  std::vector<std::pair<QString, QString>> assinaturas_;
};

// The "contas_recebidas" entry of one receivable: its id, ";" and the amount as the shortest
// pt-BR decimal ("-7;120,5").
QString EntradaContaRecebida(const QString& idpk, double valor);

}  // namespace kv::backoffice
