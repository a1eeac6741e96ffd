// The integrated charges the payment screen can start (PIX with QR code on screen, the card machine,
// the TEF terminal): each kind is offered once the program's composition registered the overlay that
// takes it; a kind left unregistered keeps its tiles greyed.
//
// Invariants: an opener calls `aoFechar` exactly once, on the main thread, paid or not; which kind
// takes a line follows the company's machine set-up (TEF active first, else the card machine).
#pragma once

#include <QString>
#include <functional>

#include "sale/pagamento_venda.h"

class QWidget;

namespace kv::sale {

struct TPedidoCobranca {
  QString Origem = QStringLiteral("venda");
  QString OrigemIdpk;          // the sale (or the receivable)
  QString FormaPgtoIdpk;
  QString VendaFormaPgtoIdpk;  // empty for a receivable
  QString ContaIdpk;
  QString PixIdpk;             // a PIX charge already made for the line
  double Valor = 0;
  int Classificacao = 0;
};

struct TResultadoCobranca {
  bool Paga = false;
  QString Idpk;     // the card or PIX movement
  QString Tipo;     // "cartao" or "pix"
  QString PixIdpk;  // the PIX charge left for the line (kept when unpaid, for a later charge)
  QString ContaIdpk;  // the account the overlay charged to (the card machine's or TEF's choice), or empty
  double Valor = 0;   // the amount the overlay charged
};

using TAbrirCobranca =
    std::function<void(QWidget* sobre, const TPedidoCobranca& pedido, std::function<void(const TResultadoCobranca&)> aoFechar)>;

// Shows a recorded charge ("cartao" or "pix" and the movement's id) over `sobre`, read-only.
using TVerCobranca = std::function<void(QWidget* sobre, const QString& tipo, const QString& idpk)>;

// Asks, in the modal two-answer choice dialog over `sobre`, `texto` with `opcao1` (F1) and `opcao2`
// (F2): 1 or 2 for the answer, 0 when the dialog was closed without one.
using TEscolherOpcao =
    std::function<int(QWidget* sobre, const QString& texto, const QString& opcao1, const QString& opcao2)>;

// Asks, in the same choice dialog over `sobre`, the yes-or-no `texto` with "SIM" (Enter) and "NÃO"
// (Esc); `resposta` gets 1 or 2, or any other number when the dialog was closed without either.
using TPerguntarSimNao = std::function<void(QWidget* sobre, const QString& texto, std::function<void(int)> resposta)>;

struct TCobrancasIntegradas {
  TAbrirCobranca Pix;  // PIX by the server's PIX service, on screen (classification 17)
  TAbrirCobranca Pos;  // the card machine (credit, debit, food voucher, PIX by terminal)
  TAbrirCobranca Tef;  // the TEF terminal (the same classifications)
  TVerCobranca Ver;    // the charge view, for the sale view and the receivables
  TEscolherOpcao Escolher;  // "TEF" or "POS", "TELA" or "POS"; unset, the first device is taken
  TPerguntarSimNao PerguntarSimNao;  // whether a card or PIX line without integration has its data typed
};
TCobrancasIntegradas& CobrancasIntegradas();

// The opener that charges a line of `classificacao` now; null when none is registered for it.
const TAbrirCobranca* CobrancaDaForma(int classificacao, const TContasPagamento& contas);

// Where a new integrated line is charged. A card line (credit, debit, food voucher, PIX by
// terminal) goes to the TEF terminal when it is active and no card machine is set up, to the card
// machine whenever TEF is off (signed in or not), and the operator is asked "TEF" or "POS" when the shop has both. A PIX
// QR line goes on screen, and the operator is asked "TELA" or "POS" when the card machine is active.
enum class TDispositivoCobranca { Nenhum, Tef, Pos, Pix, PerguntarTefPos, PerguntarTelaPos };
TDispositivoCobranca DispositivoCobranca(int classificacao, const TContasPagamento& contas, bool tefDisponivel);

constexpr const char* kPerguntaTefPos = "Qual maquininha deseja gerar a cobrança?";
constexpr const char* kPerguntaTelaPos = "Onde deseja gerar o cobrança PIX Ziridov?";

}  // namespace kv::sale
