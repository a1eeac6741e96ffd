// The operator's cash register: the cache of the logged operator's open register in the open
// company, its opening, closing and reopening, and every cash line posted into it (manual lines,
// sales, bonuses, returns, receivables, and their cancellations and reversals).
//
// Invariants:
// - A new object and every cleared cache read closed with no id; a filled cache is the operator's
//   open register of the open company.
// - At most one open register per operator and company is made here.
// - Cash lines are never deleted: a reversal adds the opposite amount. A line is reversed once: each
//   reversal pairs with one line of the same amount, kind, text, origin and payment form, and a
//   reversal is refused once every such line has its pair.
// - Automatic lines go only into an open register, and all the lines of one call commit together.
// - Every text stored is at most 200 characters.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "sale/contexto_venda.h"
#include "sale/lancamento_caixa.h"

namespace kv::sale {

enum class TStatusCaixa { scAberto, scFechado, scConferido };
enum class TFuncaoCaixa { fcAbertura, fcFechamento, fcFechamentoCego, fcLancamento, fcEdicaoLancamento, fcImpressao };

// Opens the cash-functions overlay (register id, mode, close event, cash-line id); set by the shell.
using AbridorFuncoesCaixa =
    std::function<void(const QString&, TFuncaoCaixa, std::function<void()>, const QString&)>;

// A cash posting that could not be made, with the toast the operator is given for it.
class ELancamentoCaixa : public std::runtime_error {
 public:
  ELancamentoCaixa(const QString& texto, const char* tipo, int segundos)
      : std::runtime_error(texto.toStdString()), Texto(texto), Tipo(tipo), Segundos(segundos) {}
  QString Texto;
  const char* Tipo;  // a literal: "aviso", "erro"
  int Segundos;
};

// A closing of a register that is no longer open.
class ECaixaNaoAberto : public std::runtime_error {
 public:
  ECaixaNaoAberto() : std::runtime_error("Não existe caixa aberto!") {}
};

// The register the operator closed last in the open company, as the next opening proposes it.
struct TCaixaFechado {
  qint64 Numero = 0;
  QDateTime DataFechamento;
  double SaldoFinal = 0;
};

class TCaixa {
 public:
  explicit TCaixa(ContextoVenda& contexto) : ctx_(contexto) {}

  bool ControlaCaixa = false;
  // Starts closed: read as open before the first fill, the sale screen's status bar showed an open "Caixa: 000000".
  TStatusCaixa Status = TStatusCaixa::scFechado;
  QString Idpk;
  int Numero = 0;
  QDate Data;
  bool PendenteSincronizacao = false;

  AbridorFuncoesCaixa AbridorFuncoes;
  // Set by the cash functions overlay before it calls its close event: whether the operation changed data.
  bool FuncoesAtualizaram = false;

  // --- lifecycle ---
  QString PegaIdpkCaixaAberto();
  void LimparDadosCaixa();
  void PreencheCaixaAberto();
  // True when it opened one; false when the operator already has an open register in the company
  // (checked inside the opening's transaction, so two racing openings make one register) or it failed.
  // With `ASaldoInicial` the opening line ("Abertura de caixa") is posted in the same transaction:
  // a register is never found open without it, nor the line without its register.
  bool AbrirNovoCaixa(const QDateTime& ADataAbertura, std::optional<double> ASaldoInicial = std::nullopt);
  // Called inside the opening's transaction after the register row and before the opening line; for
  // tests that make the opening fail half-way.
  std::function<void(const char* etapa)> EtapaAbertura;
  // Closes a register with `ASaldoFinal`.
  // Without `ARetirada`: the operator's cached open register; with none open the operator is told so
  // and nothing is written; a failed write is logged and the register stays open.
  // With `ARetirada` (also when it is 0): the closing line with that withdrawal, the register
  // `ACaixaIdpk` closed and, for a blind closing, its document `AFechamentoCego`, all in one
  // transaction. Raises (nothing written) when that register is not open or a write fails; the
  // caller shows it.
  void FecharCaixa(double ASaldoFinal, std::optional<double> ARetirada = std::nullopt,
                   const QString& AFechamentoCego = QString(), const QString& ACaixaIdpk = QString());
  // Called at each step of a closing ("lancamento" inside the transaction, "fechado" after the
  // commit); for tests that stop the process there.
  std::function<void(const char* etapa)> EtapaFechamento;
  // The closing line left by a closing interrupted between its two writes (versions that made them
  // apart): a register still open with more "Fechamento de caixa" lines than "Reabertura de caixa"
  // lines. The amount of the withdrawal already posted (positive); none when the register is whole.
  std::optional<double> RetiradaFechamentoInterrompido(const QString& ACaixaIdpk);
  void ReabrirCaixa(const QString& ACaixaIdpk);
  bool ExisteCaixaAberto();
  QString CaixaDaVendaAberto(const QString& AVendaIdpk);
  QString CaixaDoLancamentoAberto(const QString& ALancamentoIdpk);
  QString CaixaDaDevolucaoAberto(const QString& ADevolucaoIdpk);
  // The final balance of the operator's register closed last in the open company, 0 when there is
  // none; `ACaixaAnterior`, when given, receives that register (none without one). Database errors
  // go through.
  double BuscarSaldoAnterior(std::optional<TCaixaFechado>* ACaixaAnterior = nullptr);
  void AbrirFuncoesCaixa(const QString& ACaixaIdpk, TFuncaoCaixa AFuncao, std::function<void()> AFuncaoFechar,
                         const QString& AIdpkLancamento);

  // --- postings ---
  QString LancarMovimento(TTipoLancamentoCaixa ATipoLancamento, double AValor, const QString& AObservacao);
  // Edits only entries of an open register; a closed or reconciled register's entries stay as they are.
  QString EditarLancamento(TTipoLancamentoCaixa ATipoLancamento, double AValor, const QString& AObservacao,
                           const QString& AIdpkLancamento);
  // Reverses an entry once, into the open register; an entry of a closed register is refused (false).
  bool LancarMovimentoEstorno(const QString& ALancamentoIdpk);
  void LancarFinanceiroVenda(const QString& AVendaIdpk, bool AEstorno);
  void LancarFinanceiroBonificacao(const QString& AVendaIdpk, bool AEstorno);

  // The same postings of a sale, raising, for a caller's running transaction (finishing a sale) or a
  // cancellation that tells a failed reversal. They raise when there is no open register.
  void PostarFinanceiroVenda(const QString& AVendaIdpk, bool AEstorno);
  void PostarFinanceiroBonificacao(const QString& AVendaIdpk, bool AEstorno);
  // The cash line of a receivable's payment entry, raising, for the receipt's own transaction: the
  // entry and the receivable are read through that transaction, so an entry written moments before
  // in it is seen. Raises when there is no open register; `ELancamentoCaixa` when a row is missing or
  // the line cannot be written.
  void PostarFinanceiroRecebimentoConta(const QString& AContaReceberIdpk, const QString& AMovimentoLancamentoIdpk,
                                        bool ARecebimentoAgrupado);
  // The cash line of a return (or of its reversal), raising, into the register `ACaixaIdpk` (the
  // open one when empty), inside the caller's transaction. False (nothing posted) when the return is
  // not one of the open company's; raises on a failed write or when no register is given or open.
  bool PostarFinanceiroDevolucao(const QString& ADevolucaoIdpk, bool AEstorno, const QString& ACaixaIdpk = QString());
  // Has the statements of a sale's postings compiled ahead (see TVenda::PrepararComandosFinalizacao).
  void PrepararComandosPostagemVenda();

 private:
  QString CaixaFechadoDoDocumento(const char* sql, const db::Value& id, const char* tag);
  qint64 InserirLinha(const QString& caixaIdpk, const db::Value& forma, const char* lancamentoTipo, const QDate& data,
                      double valor, const QString& descricao, const QString& observacao, int tipo,
                      const db::Value& origem, const db::Value& origemId);
  void ExigirCaixaAberto();
  // Runs a posting; a failure is logged under `funcao` and raised on.
  void RegistrarFalha(const char* funcao, const std::function<void()>& postagem);
  // The cash line of a receivable's payment entry, from the receivable's and the entry's rows.
  void InserirLinhaRecebimento(db::Query& conta, db::Query& lanc, bool agrupado);
  // cai_status of the register of an entry (0 when the entry or its register is not found).
  int StatusCaixaDoLancamento(const db::Value& lancamentoIdpk);

  ContextoVenda& ctx_;
  std::recursive_mutex cache_;
};

}  // namespace kv::sale
