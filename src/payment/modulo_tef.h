// The program's one TEF data module: owns the TEF component (PayGo Web), starts and stops it, keeps
// the TEF state the screens share (client active, what the running operation does, the operator's
// cancel, the acquirer account picked in the TEF menu), answers the component's events through the
// operator dialogs, settles the charges journalled before a stop, and shows the wait overlay.
//
// Invariants:
// - The client starts at most once per process; a failed start leaves it stopped, `TefAtivo` false,
//   and the program goes on without TEF (the reason in a toast).
// - Every dialog runs on the main thread; the event handlers may run on a worker.
// - A failing field or menu dialog counts as cancelled (menu -1).
// - A pending transaction is put to the operator with the library's text; "Sim" confirms and
//   records, anything else reverses. One the library reports with nothing in the program to record it
//   against is reversed (and said so).
#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "payment/krv_tef_api.h"
#include "payment/tef_campo.h"
#include "payment/tef_cobranca.h"

namespace kv::sale {
class ContextoVenda;
}

namespace kv::payment {

enum class TStatusTef { stDesativado, stAtivando, stAtivo };
enum class TStatusTrasacao { sttLivre, sttIniciada, sttEmPagamento, sttCancelada, sttAguardandoTEF, sttOperacaoTEF, sttFinalizada };

// A typed field to show (what TFrmObtemCampo is filled with).
struct TCampoTef {
  QString Titulo;
  int TamanhoMinimo = 0, TamanhoMaximo = 0;
  QString Resposta;
  bool Ocultar = false;
  QString Mascara;
  TTipoCampo TipoCampo = TTipoCampo::tcoString;
  bool SomenteLeitura = false;
};

// A menu to show (what TFrmMenuTef is filled with) and what it answered.
struct TMenuTef {
  QString Titulo;
  QStringList Opcoes;
  bool UsaTeclasDeAtalho = false;
  int ItemSelecionado = 0;
  // Answers.
  QString NomeItemSelecionado;
  bool SelecaoDeAdquirente = false;
  QString ContaFinanceiraAdquirente;
};

// The screens' side of the module, installed by the program's composition; each runs on the main
// thread (the module marshals its calls there).
struct TDialogosTef {
  std::function<int(const QString& mensagem)> Pergunta;                 // 6 yes, 7 no, 0 closed
  std::function<void(const QString& mensagem, int tempoEsperaMs)> ExibeMensagem;
  std::function<bool(TCampoTef& campo)> ObtemCampo;                      // true: closed with OK
  std::function<int(TMenuTef& menu)> MenuTef;                            // 1 OK, 4 back, other cancel
  std::function<void(const QString& mensagem)> MensagemCliente;          // the open TEF charge's message
  std::function<void(const QString& mensagem)> ExibirAguardando;
  std::function<void()> FecharAguardando;
  std::function<void(const QString& texto, const QString& tipo, int segundos)> Aviso;
  // Uploads a recorded movement ("cartao" or "pix"); answers the server's id or "".
  std::function<QString(const QString& idpk, const QString& tipo)> EnviarCobranca;
  // A sale's charge left by a stop was recorded now (at the TEF start, or the pending question
  // answered "Sim"): the sale is to be finished by the cashier. Called with the sale's id, on the
  // thread that recorded it.
  std::function<void(const QString& vendaIdpk)> CobrancaRecuperada;
};

class TDmTef {
 public:
  TDmTef();
  ~TDmTef();

  TKrvTEFAPI TefDesktop;
  std::atomic<bool> CanceladoPeloOperador{false};
  QString ContaFinanceiraAdquirente;
  std::atomic<TStatusTef> StatusTef{TStatusTef::stDesativado};
  std::atomic<TStatusTrasacao> StatusTransacao{TStatusTrasacao::sttLivre};
  TDialogosTef Dialogos;
  // The database the settled charges are recorded in (the program's context unless a test sets one).
  sale::ContextoVenda* Contexto = nullptr;
  TDiarioCobrancaTef Diario;

  bool InicializarTef();
  bool DesInilizarTef();
  void IniciarOperacao();
  static const QStringList& Adquirentes();
  // Fills a combo box with the acquirer list, its painting held while it changes.
  template <class Combo>
  static void PreencherAdquirentesComboBox(Combo* combo) {
    if (!combo) return;
    combo->setUpdatesEnabled(false);
    combo->clear();
    combo->addItems(Adquirentes());
    combo->setUpdatesEnabled(true);
  }
  // The greeting the PIN pad shows between payments.
  static QString SaudacaoPinPad();

  // The charge's course off the screen (run on a worker): the request for the classification and the
  // operator's choices, journalled before it leaves; approved, the charge recorded (asking for an
  // account when it has none; a failed recording offered again while `tentarNovamente` says so);
  // the messages through `mensagem`. True when the charge was paid and recorded.
  struct TInteracaoCobranca {
    std::function<void(const QString&)> mensagem;
    std::function<QString(const QString& mensagem, bool voltar)> selecionarConta;  // main thread
    std::function<bool(const QString& mensagem)> tentarNovamente;                 // main thread
  };
  bool ExecutarCobrancaTef(TCamposCobranca& campos, bool empresaPagaJuros, bool clientePagaJuros,
                           const TInteracaoCobranca& ui);

  // Records an approved charge once, marks its response recorded and closes its journal entry; the
  // upload follows when a sender is installed. Raises what the recording raises.
  void RegistrarCobranca(TCamposCobranca& campos, TKrvTEFResp& resposta, const std::string& idDiario);
  // The charges journalled before the last stop: recorded when confirmed and missing, closed when
  // reversed or never answered.
  void AcertarCobrancasPendentes();

  // Event handlers (public for the tests).
  void TefDesktopQuandoDetectarTransacaoPendente(TKrvTEFResp& resp, const std::string& msg);
  void TefDesktopQuandoEsperarOperacao(TKrvTEFAPIOperacaoAPI op, bool& cancelar);
  void TefDesktopQuandoExibirMensagem(const std::string& msg, TKrvTEFAPITela tela, int ms);
  void TefDesktopQuandoFinalizarOperacao(TKrvTEFResp& resp);
  void TefDesktopQuandoPerguntarCampo(const TKrvTEFAPIDefinicaoCampo& def, std::string& resposta, bool& validado,
                                      bool& cancelado);
  void TefDesktopQuandoPerguntarMenu(const std::string& titulo, const std::vector<std::string>& opcoes, int& item);

  // The field dialog's kind for a definition.
  static TCampoTef MontarCampo(const TKrvTEFAPIDefinicaoCampo& def);

 private:
  sale::ContextoVenda& Ctx();
  void Aviso(const QString& texto, const QString& tipo, int segundos);
  void MensagemTEF(const QString& msg);
  TKrvTEFResp* RespostaGuardada(const std::string& rede, const std::string& nsu);
  void CobrancaRecuperadaVenda(const TCamposCobranca& campos);
};

// The program's module (created on first use).
TDmTef& DmTef();

}  // namespace kv::payment
