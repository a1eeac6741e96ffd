/*
 * Asks for a justification and cancels a finished sale, with its NFC-e when NfceIdpk is filled and
 * without one otherwise. The owner fills the public ids before the confirmation, which copies
 * them, the text and the two static cash hooks into locals and hands the work to a worker. The
 * worker touches no widget: it leaves its outcome in shared objects, and the completion step turns
 * that into a toast and a panel state. FOcupado and the hidden confirm button stop a second start,
 * while closing stays possible, so the completion checks that the panel still exists.
 */
#include "fiscal/nfce/screens/frm_venda_nfce_cancelar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include "core/avisos.h"
#include "core/dm.h"
#include "core/mensagens_erro.h"
#include "fiscal/nfce/emissao_nfce.h"
#include "shell/screens/aguardando.h"
#include "shell/screens/icons.h"
#include "shell/worker.h"

namespace kv::nfce {

namespace {

// The unit name that both cancel paths pass along when they log a failure.
const char* const kUnidadeFrmVendaNfceCancelar = "frame.venda.nfce.cancelar";

// A ready-made justification: a flat row that fills grey under the pointer.
class TSugestao : public QPushButton {
 public:
  TSugestao(const QString& texto, QWidget* pai) : QPushButton(texto, pai) {
    setCursor(Qt::PointingHandCursor);
    // Focus by Tab only: a mouse click leaves the focus in the justification edit, so clicking a
    // suggestion does not fire its editingFinished first.
    setFocusPolicy(Qt::TabFocus);
    setStyleSheet(QStringLiteral(
        "QPushButton { background: #FFFFFF; border: 1px solid #E5E7EB; border-radius: 8px; text-align: left; "
        "padding: 0 12px; font-size: 15px; color: #1F2937; min-height: 38px; max-height: 38px; } QPushButton:hover, QPushButton:focus { background: #E5E7EB; }"));
  }
};

}  // namespace

// One function object for the whole program, created on the first call and handed out by reference
// so that it can be assigned. Each confirmation takes its own copy, so a later assignment does not
// reach a cancellation already under way.
TEstornoCaixa& TFrmVendaNfceCancelar::EstornoCaixa() {
  static TEstornoCaixa e;
  return e;
}

// Shared and assignable like the reversal hook. It starts empty, and calling an empty
// std::function throws, so test it before the call; the confirmation reads an empty one as "not
// controlled".
std::function<bool()>& TFrmVendaNfceCancelar::CaixaControlado() {
  static std::function<bool()> f;
  return f;
}

TFrmVendaNfceCancelar::TFrmVendaNfceCancelar(QWidget* anchor) : TSobreposicaoVenda(anchor, 540) {
  setObjectName(QStringLiteral("frmVendaNfceCancelar"));
  // The fixed height keeps the card the same size when later states hide the justification and the
  // suggestions; the stretch above the buttons takes up the freed room.
  Cartao()->setFixedHeight(540);
  auto* cab = new QHBoxLayout;
  auto* titulo = new QLabel(QStringLiteral("Cancelar NFC-e"), Cartao());
  titulo->setStyleSheet(QStringLiteral("font-size: 22px; font-weight: bold; color: #1F2937;"));
  svgFecharCancelamento = new QToolButton(Cartao());
  svgFecharCancelamento->setIcon(kv::shell::Icone(QStringLiteral("fechar")));
  svgFecharCancelamento->setIconSize(QSize(24, 24));
  svgFecharCancelamento->setFixedSize(44, 44);
  svgFecharCancelamento->setAutoRaise(true);
  svgFecharCancelamento->setCursor(Qt::PointingHandCursor);
  cab->addWidget(titulo, 1);
  cab->addWidget(svgFecharCancelamento);
  Corpo()->addLayout(cab);

  svgEstado = new QLabel(Cartao());
  svgEstado->setAlignment(Qt::AlignCenter);
  svgEstado->setPixmap(kv::shell::IconePixmap(QStringLiteral("informacao"), 56, QColor(0x1E, 0x90, 0xFF)));
  Corpo()->addWidget(svgEstado);
  txtDescricao = new QLabel(QStringLiteral("Por favor, informe a justificativa do cancelamento"), Cartao());
  txtDescricao->setAlignment(Qt::AlignCenter);
  txtDescricao->setWordWrap(true);
  txtDescricao->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold; color: #1F2937;"));
  Corpo()->addWidget(txtDescricao);
  txtMensagemErro = new QLabel(Cartao());
  txtMensagemErro->setWordWrap(true);
  txtMensagemErro->setTextInteractionFlags(Qt::TextSelectableByMouse);
  txtMensagemErro->setStyleSheet(QStringLiteral("font-size: 15px; color: #B91C1C;"));
  txtMensagemErro->hide();
  Corpo()->addWidget(txtMensagemErro);

  lyTextoJustificativa = new QWidget(Cartao());
  auto* lj = new QVBoxLayout(lyTextoJustificativa);
  lj->setContentsMargins(0, 0, 0, 0);
  auto* nota = new QLabel(QStringLiteral("Informe uma justificativa com no mínimo 15 caracteres"), lyTextoJustificativa);
  nota->setStyleSheet(QStringLiteral("font-size: 14px; color: #6B7280;"));
  lj->addWidget(nota);
  auto* linha = new QHBoxLayout;
  edtJustificativaCancelamento = new QLineEdit(lyTextoJustificativa);
  edtJustificativaCancelamento->setPlaceholderText(QStringLiteral("Informe a justificativa..."));
  edtJustificativaCancelamento->setMaxLength(255);
  edtJustificativaCancelamento->setMinimumHeight(48);
  rcApagarJustificativa = new QToolButton(lyTextoJustificativa);
  rcApagarJustificativa->setText(QStringLiteral("X"));
  rcApagarJustificativa->setFixedSize(36, 36);
  rcApagarJustificativa->setCursor(Qt::PointingHandCursor);
  rcApagarJustificativa->setStyleSheet(QStringLiteral(
      "QToolButton { background: #EF4444; color: white; border-radius: 18px; font-weight: bold; border: none; }"));
  rcApagarJustificativa->hide();
  linha->addWidget(edtJustificativaCancelamento, 1);
  linha->addWidget(rcApagarJustificativa);
  lj->addLayout(linha);
  Corpo()->addWidget(lyTextoJustificativa);

  lySugestoes = new QWidget(Cartao());
  auto* ls = new QVBoxLayout(lySugestoes);
  ls->setContentsMargins(0, 0, 0, 0);
  ls->setSpacing(4);
  auto* tit = new QLabel(QStringLiteral("Sugestões"), lySugestoes);
  tit->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: bold; color: #374151;"));
  ls->addWidget(tit);
  for (const char* s : {"Cancelamento das vendas", "Erros cadastrais no CNPJ/Razão Social",
                        "Cálculos de Preços e Impostos Incorretos", "Desistência do Comprador"}) {
    auto* b = new TSugestao(QString::fromUtf8(s), lySugestoes);
    // setText fires textChanged, which repaints the border, but not editingFinished, so the clear
    // button has to be updated by hand here.
    connect(b, &QPushButton::clicked, this, [this, b] {
      edtJustificativaCancelamento->setText(b->text());
      AtualizarApagar();
      edtJustificativaCancelamento->setFocus();
    });
    ls->addWidget(b);
  }
  Corpo()->addWidget(lySugestoes);

  lyIndicador = new kv::shell::TSpinner(Cartao(), 64);
  lyIndicador->hide();
  Corpo()->addWidget(lyIndicador, 0, Qt::AlignHCenter);

  Corpo()->addStretch(1);
  auto* rod = new QHBoxLayout;
  btnConfirmarCancelamento = kv::sale::BotaoVenda(QStringLiteral("Enviar Cancelamento"), QStringLiteral("btnPrimario"), Cartao());
  btnVoltar = kv::sale::BotaoVenda(QStringLiteral("Voltar"), QStringLiteral("btnVoltar"), Cartao());
  for (auto* b : {btnConfirmarCancelamento, btnVoltar}) b->setMinimumHeight(48);
  // Hidden until the first state change. FocarPasso reads this button's visibility to tell the
  // asking step from the later ones, so showing it earlier would also move the keyboard focus.
  btnVoltar->hide();
  rod->addWidget(btnConfirmarCancelamento);
  rod->addWidget(btnVoltar);
  Corpo()->addLayout(rod);

  // The border follows every keystroke; the clear button only a committed text (Enter, leaving the
  // edit, a suggestion or the clear button itself).
  connect(edtJustificativaCancelamento, &QLineEdit::textChanged, this, [this] { AtualizarBorda(); });
  connect(edtJustificativaCancelamento, &QLineEdit::editingFinished, this, [this] { AtualizarApagar(); });
  // clear() does not fire editingFinished either; without the explicit update the button would
  // stay beside an empty edit.
  connect(rcApagarJustificativa, &QToolButton::clicked, this, [this] {
    edtJustificativaCancelamento->clear();
    AtualizarApagar();
    edtJustificativaCancelamento->setFocus();
  });
  // Enter obeys the same condition as the mouse: once a state change has hidden the confirm
  // button, it sends nothing.
  connect(edtJustificativaCancelamento, &QLineEdit::returnPressed, this, [this] {
    if (btnConfirmarCancelamento->isVisible()) btnConfirmarCancelamentoClick();
  });
  connect(btnConfirmarCancelamento, &QPushButton::clicked, this, [this] { btnConfirmarCancelamentoClick(); });
  connect(btnVoltar, &QPushButton::clicked, this, [this] { svgFecharCancelamentoClick(); });
  connect(svgFecharCancelamento, &QToolButton::clicked, this, [this] { svgFecharCancelamentoClick(); });
  AoCancelar = [this] { svgFecharCancelamentoClick(); };
  // Paints the starting border: no textChanged has fired yet, and the empty text gives red.
  AtualizarBorda();
}

void TFrmVendaNfceCancelar::AtualizarApagar() {
  rcApagarJustificativa->setVisible(!edtJustificativaCancelamento->text().isEmpty());
}

// Red up to 14 characters, green from 15: a text of 14 fails "> 14", one of 15 passes. The size is
// that of the untrimmed text, spaces included. The colour is only a hint, since the confirmation
// asks ValidarJustificativa and never reads the border.
void TFrmVendaNfceCancelar::AtualizarBorda() {
  const bool ok = edtJustificativaCancelamento->text().size() > 14;  // as the confirmation counts
  edtJustificativaCancelamento->setStyleSheet(QStringLiteral("QLineEdit { border: 2px solid %1; border-radius: 8px; "
                                                             "padding: 0 10px; font-size: 16px; }")
                                                  .arg(ok ? QStringLiteral("#22C55E") : QStringLiteral("#FF0000")));
}

QString TFrmVendaNfceCancelar::TextoDescricao() const { return txtDescricao->text(); }
// isHidden() tells whether the label itself was hidden, so the text can be read even while the
// panel is not on screen; isVisible() would also depend on the parents.
QString TFrmVendaNfceCancelar::TextoErro() const { return txtMensagemErro->isHidden() ? QString() : txtMensagemErro->text(); }

// Puts the panel into one state. mensagem picks the sentence and ocorrencia, on its own, the icon
// and colour: 2 success, 3 error, 4 warning, any other information. A failed cancellation, for
// example, is (true, false, 5, text, 3): the error sentence, a red icon, the cause below and no
// spinner. With exibirPainel false only the icon and the error text are hidden and the rest stays
// as it was.
void TFrmVendaNfceCancelar::ControlePainelCancelamento(bool exibirPainel, bool exibirIndicador, int mensagem,
                                                       const QString& mensagemErro, int ocorrencia) {
  svgEstado->hide();
  txtMensagemErro->hide();
  if (!exibirPainel) return;
  const char* icone = ocorrencia == 2 ? "sucesso" : ocorrencia == 3 ? "erro" : ocorrencia == 4 ? "aviso" : "informacao";
  const QColor cor = ocorrencia == 2 ? QColor(0x38, 0xA8, 0x00)
                     : ocorrencia == 3 ? QColor(0xFB, 0x13, 0x13)
                     : ocorrencia == 4 ? QColor(0xFF, 0xA5, 0x00)
                                       : QColor(0x1E, 0x90, 0xFF);
  svgEstado->setPixmap(kv::shell::IconePixmap(QString::fromLatin1(icone), 56, cor, devicePixelRatioF()));
  svgEstado->show();
  static const char* const kTextos[] = {"",
                                        "Por favor, informe a justificativa do cancelamento.",
                                        "Esta nota possui uma nota vinculada!",
                                        "Aguarde, cancelando NFC-e...",
                                        "NFC-e cancelada com sucesso!",
                                        "Erro ao cancelar NFC-e!",
                                        "Aguarde, cancelando venda...",
                                        "Venda cancelada com sucesso!"};
  // The range check guards the array of eight texts (0 to 7); a number outside it keeps the
  // sentence already shown, while 0 blanks it.
  if (mensagem >= 0 && mensagem <= 7) txtDescricao->setText(QString::fromUtf8(kTextos[mensagem]));
  const bool pedir = mensagem == 1;
  // Messages 0 and 5 leave both blocks as they are. In the confirmation, 5 follows 3, which has
  // already hidden them, so they stay hidden under the error.
  if (mensagem != 5 && mensagem != 0) {
    lySugestoes->setVisible(pedir);
    lyTextoJustificativa->setVisible(pedir);
  }
  lyIndicador->setVisible(exibirIndicador);
  lyIndicador->setRunning(exibirIndicador);
  // Both conditions count: a text passed with another occurrence is not shown.
  if (!mensagemErro.isEmpty() && ocorrencia == 3) {
    txtMensagemErro->setText(mensagemErro);
    txtMensagemErro->show();
  }
  // Runs for every shown state, message 1 included, and nothing here shows the confirm button
  // again: the first state change ends the sending step for this panel. The focus call must come
  // after this swap, because it picks its target by which button is visible.
  btnConfirmarCancelamento->hide();
  btnVoltar->show();
  Cartao()->adjustSize();
  FocarPasso();
}

void TFrmVendaNfceCancelar::showEvent(QShowEvent* e) {
  TSobreposicaoVenda::showEvent(e);
  QPointer<TFrmVendaNfceCancelar> self(this);
  // The focus waits for the next turn of the event loop, when the show event, base class included,
  // has been handled.
  QTimer::singleShot(0, this, [self] {
    if (self) self->FocarPasso();
  });
}

// isVisibleTo(this) asks about the widget's own state inside the panel. The target is "Voltar"
// once it has been revealed and the justification before that; a target that is hidden or already
// focused is left alone.
void TFrmVendaNfceCancelar::FocarPasso() {
  if (!isVisible()) return;
  QWidget* alvo = btnVoltar->isVisibleTo(this) ? static_cast<QWidget*>(btnVoltar) : edtJustificativaCancelamento;
  if (alvo->isVisibleTo(this) && !alvo->hasFocus()) alvo->setFocus(Qt::OtherFocusReason);
}

void TFrmVendaNfceCancelar::btnConfirmarCancelamentoClick() {
  // Two gates: FOcupado covers a running worker, the disabled button the 100 ms after a click. The
  // second also holds when validation ends the attempt early, so a double click does not show the
  // same warning twice.
  if (FOcupado || !btnConfirmarCancelamento->isEnabled()) return;
  btnConfirmarCancelamento->setEnabled(false);
  QPointer<QPushButton> botao(btnConfirmarCancelamento);
  QTimer::singleShot(100, this, [botao] {
    if (botao) botao->setEnabled(true);
  });
  const std::string nfce = NfceIdpk.trimmed().toStdString();
  const std::string venda = VendaIdpk.trimmed().toStdString();
  const bool bonificacao = Bonificacao;
  // The first call returns the hook, the second runs it. It is evaluated here, before the worker
  // starts, and the worker gets only the resulting bool.
  const bool controlar = CaixaControlado() && CaixaControlado()();
  const TEstornoCaixa estornar = EstornoCaixa();
  QPointer<TFrmVendaNfceCancelar> self(this);
  if (!nfce.empty()) {
    const std::string just = edtJustificativaCancelamento->text().toStdString();
    // An empty aviso.texto means accepted. A refusal returns before FOcupado or the panel state
    // changes, so the user can correct the text and send again.
    const TAvisoJustificativa aviso = ValidarJustificativa(just);
    if (!aviso.texto.empty()) {
      kv::core::ExibirToast(aviso.texto, aviso.tipo, "TopCentro", aviso.segundos);
      return;
    }
    // Covers both a hook that was not installed and one that returns null. The check stands before
    // FOcupado is set, so leaving here has nothing to undo.
    auto* comp = OperacoesNfce().Componente ? OperacoesNfce().Componente() : nullptr;
    if (!comp) {
      kv::core::ExibirToast("A emissão de NFC-e não está disponível nesta instalação.", "aviso", "TopCentro", 4);
      return;
    }
    FOcupado = true;
    ControlePainelCancelamento(true, true, 3, QString(), 1);
    // Shared ownership lets the worker write and the completion read these results even if the
    // panel is destroyed in between.
    auto r = std::make_shared<TResultadoCancelamento>();
    auto estornoFalhou = std::make_shared<bool>(false);
    // The worker captures copies and no panel member. Using a member in this lambda would capture
    // "this" through [=] and tie the worker to a panel that may be gone.
    kv::shell::Anonymous(
        [=] {
          try {
            // Lives exactly as long as the cancellation call: it is released on leaving the try
            // block, before a handler runs.
            TTravaComponente trava;
            *r = CancelarVendaComNfce(*comp, nfce, venda, bonificacao, just, controlar, estornar);
          } catch (const EEstornoCaixa& e) {
            // The reversal failed after a registered cancellation: both stay cancelled.
            kv::core::DM().RegistrarExcecao(e, "BtnConfirmarCancelamentoTap", kUnidadeFrmVendaNfceCancelar);
            *estornoFalhou = true;
          } catch (const std::exception& e) {
            // Nothing was registered by the authority (or the local record failed): a failure, never a
            // cancellation; the raw cause goes to the log.
            r->sucesso = false;
            r->erro = "Ocorreu a seguinte falha ao cancelar o cupom eletrônico:\r\nMotivo: " +
                      kv::core::TratarFalha(e, "BtnConfirmarCancelamentoTap", kUnidadeFrmVendaNfceCancelar);
          }
        },
        [self, r, estornoFalhou] {
          // Must be tested before r->sucesso: when the reversal throws, the assignment to *r never
          // happens and r says nothing about the cancellation.
          if (*estornoFalhou) {
            // NFC-e and sale are cancelled: silence would leave the cash postings unreversed unnoticed.
            kv::core::ExibirToast("NFC-e cancelada, mas não foi possível estornar os lançamentos do caixa.", "erro",
                                  "TopCentro", 5);
          } else {
            kv::core::ExibirToast(r->sucesso ? "NFC-e cancelada" : "Não foi possível cancelar",
                                  r->sucesso ? "aplicado" : "erro", "TopCentro", 3);
          }
          // The toasts come before this check on purpose of order: the user learns the outcome
          // even after closing the panel, and only what touches the panel is skipped.
          if (!self) return;  // closed with "Voltar" while it ran
          self->FOcupado = false;
          if (*estornoFalhou) return;  // stays in the waiting state, "Voltar" at hand
          if (!r->sucesso)
            self->ControlePainelCancelamento(true, false, 5, QString::fromStdString(r->erro), 3);
          else
            self->ControlePainelCancelamento(true, false, 4, QString(), 2);
        });
    return;
  }
  // Reached only without an NFC-e id. With no sale id either there is nothing to cancel, and the
  // panel stays in its asking step.
  if (venda.empty()) return;
  FOcupado = true;
  ControlePainelCancelamento(true, true, 6, QString(), 1);
  auto ok = std::make_shared<bool>(false);
  // Same split as above, but the outcome is a single flag: the cause of a failure goes to the log
  // and the user sees only the short toast.
  kv::shell::Anonymous(
      [=] {
        try {
          CancelarVendaSemNfce(venda, bonificacao, controlar, estornar);
          *ok = true;
        } catch (const std::exception& e) {
          kv::core::DM().RegistrarExcecao(e, "BtnConfirmarCancelamentoTap", kUnidadeFrmVendaNfceCancelar);
        }
      },
      [self, ok] {
        if (!*ok) kv::core::ExibirToast("Não foi possível cancelar", "erro", "TopCentro", 3);
        if (!self) return;  // closed with "Voltar" while it ran
        self->FOcupado = false;
        if (!*ok) return;
        self->ControlePainelCancelamento(true, false, 7, QString(), 2);
        // The panel is the timer's context object, so if it is destroyed within that second the
        // timer is dropped and this toast does not appear.
        QTimer::singleShot(1000, self, [] { kv::core::ExibirToast("Venda cancelada", "aplicado", "TopCentro", 3); });
      });
}

// Shared by "Voltar", the close icon and AoCancelar. It does not test FOcupado, so the panel can
// close while a cancellation runs; the worker goes on and its completion finds self null once the
// panel is destroyed. The callback checks self again because it runs through FecharDepois and not
// directly.
void TFrmVendaNfceCancelar::svgFecharCancelamentoClick() {
  QPointer<TFrmVendaNfceCancelar> self(this);
  FecharDepois([self] {
    if (self && self->OnClose) self->OnClose(self);
  });
}

}  // namespace kv::nfce
