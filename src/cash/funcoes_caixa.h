// The rules of the cash functions overlay, without widgets: one operation at a time on the
// operator's register (opening, a withdrawal or top-up, editing one, the ordinary closing with a
// withdrawal at closing, the blind closing, the printouts), each through the cash domain.
//
// Invariants:
// - From Preparar until Liberar (or the object's end) the automatic synchronisation runs no cycle;
//   the hold is released exactly once whichever way the operation ends.
// - A refused action writes nothing: a value of zero, a blank or malformed value (a blank withdrawal
//   at closing is none, and the register closes), an entry of a register that is not open, an opening
//   while the operator has a register open.
// - Money typed by the operator is read by the program's one money reader: at most one comma, two
//   decimals, whole thousands groups; any other text is refused with the reader's message.
// - AtualizarExibicao tells the caller whether the operation that ended changed data.
#pragma once

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

#include "cash/totais_caixa.h"
#include "sale/classe_caixa.h"

namespace kv::cash {

// AguardandoEnvio: the operator's register the server holds open was closed on this device and its
// closing still waits to go up; nothing is loaded and a new register may be opened.
enum class TConsultaCaixaServidor { Offline, Nenhum, Encontrado, AguardandoEnvio };

// What the overlay needs of the rest of the program; every hook may be left empty.
struct TServicosCaixa {
  // The automatic synchronisation's permission (TDM.PermitirSincronizacaoAutomatica).
  std::function<void(bool)> PermitirSincronizacaoAutomatica;
  std::function<void()> AbrirGaveta;
  // On a worker: logs in, uploads the pending registers when `enviarCaixas` (the overlay's opening;
  // the register screen's check does not) and asks the server whether the operator has an open
  // register (stored locally when found).
  std::function<TConsultaCaixaServidor(bool enviarCaixas)> ConsultarCaixaAbertoServidor;
  // The main window's manual synchronisation, after an operation that changed data.
  std::function<void()> SincronizarAgora;
  // Refreshes the top bar's pending-upload text (worker thread).
  std::function<void()> VerificarPendenciasEnvio;
};

// Money typed into a value field: digits, one comma, up to two decimals, within the money reader's
// largest amount; empty and a lone comma are accepted while typing.
bool TextoMoedaValido(const QString& texto);
// The amount of a value field through the program's money reader ("1.250,00" is 1250); 0 when the
// reader refuses the text ("10,,5", "12,345", "abc").
double LerMoeda(const QString& texto);
// Why the reader refuses a value field's text; none when it is an amount.
std::optional<QString> RecusaTextoMoeda(const QString& texto);
// "###,###,###,##0.00".
QString FormatarMoeda(double valor);
// What the operator reads when a closing failed (the cause goes to the log).
QString MensagemFalhaFechamento(const std::exception& e);

class TFuncoesCaixa {
 public:
  TFuncoesCaixa(sale::ContextoVenda& ctx, sale::TCaixa& caixa, TServicosCaixa servicos);
  ~TFuncoesCaixa();
  TFuncoesCaixa(const TFuncoesCaixa&) = delete;
  TFuncoesCaixa& operator=(const TFuncoesCaixa&) = delete;

  // Starts an operation: holds the automatic synchronisation.
  void Preparar(const QString& caixaIdpk, sale::TFuncaoCaixa funcao, const QString& lancamentoIdpk);
  // Ends it: releases the hold (idempotent).
  void Liberar();
  bool SincronizacaoSuspensa() const { return suspensa_; }

  sale::TFuncaoCaixa Funcao() const { return funcao_; }
  const QString& CaixaIdpk() const { return caixaIdpk_; }
  const QString& LancamentoIdpk() const { return lancamentoIdpk_; }
  bool AtualizarExibicao = false;

  // --- opening ---
  struct TAbertura {
    QString SaldoProposto = QStringLiteral("0,00");
    QString DescricaoSaldoAnterior;  // empty: the line stays hidden
    bool SaldoBloqueado = false;     // the supervisor unlocks it
  };
  TAbertura PrepararAbertura();
  // Why the opening balance's text cannot be taken; none when it can. A blank field is 0, and a
  // negative balance proposed from the last closed register is taken as it is.
  static std::optional<QString> RecusaSaldoInicial(const QString& textoSaldo);
  // Opens the register and posts its opening balance; false when the value or the domain refused.
  bool ConfirmarAbertura(const QDateTime& data, const QString& textoSaldo);

  // --- withdrawal / top-up ---
  struct TLancamento {
    QString NumeroCaixa;
    bool Editando = false;
    bool Encontrado = false;
    sale::TTipoLancamentoCaixa Tipo = sale::TTipoLancamentoCaixa::tcSangria;
    QString Valor = QStringLiteral("0,00");
    QString Observacao;
    QString Titulo;
  };
  TLancamento CarregarLancamento();
  static QString TituloLancamento(sale::TTipoLancamentoCaixa tipo);
  // The refusal text of a value, or nothing when it may be posted.
  static std::optional<QString> RecusaValor(const QString& texto);
  // Posts (or edits) the entry; the new or edited entry's id, empty when refused.
  QString ConfirmarLancamento(sale::TTipoLancamentoCaixa tipo, const QString& textoValor, const QString& observacao);

  // --- ordinary closing ---
  struct TFechamento {
    QString Numero, Data, Operador;
    TTotaisCaixa Totais;
  };
  TFechamento CarregarFechamento();
  const TFechamento& Fechamento() const { return fechamento_; }
  double SaldoAposRetirada(const QString& textoRetirada) const;
  // Posts the closing line with the withdrawal and closes with what remains, in one transaction.
  // False when it failed: the message was shown, nothing was posted and the register stays open.
  bool ConfirmarFechamento(const QString& textoRetirada);
  // The notice of a register left half-closed by an interrupted closing of older versions (its
  // closing withdrawal posted, the register still open); none for a whole register.
  std::optional<QString> AvisoFechamentoInterrompido(const QString& caixaIdpk);

  // A register with a stored blind closing prints the blind layouts.
  bool TemFechamentoCego(const QString& caixaIdpk);

  sale::ContextoVenda& Contexto() { return ctx_; }
  sale::TCaixa& Caixa() { return caixa_; }
  const TServicosCaixa& Servicos() const { return servicos_; }

 private:
  sale::ContextoVenda& ctx_;
  sale::TCaixa& caixa_;
  TServicosCaixa servicos_;
  sale::TFuncaoCaixa funcao_ = sale::TFuncaoCaixa::fcAbertura;
  QString caixaIdpk_, lancamentoIdpk_;
  bool suspensa_ = false;
  TFechamento fechamento_;
};

}  // namespace kv::cash
