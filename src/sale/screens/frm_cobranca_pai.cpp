/*
 * Carries a charge overlay from opening to the single report back to its caller. IniciarCobranca
 * stores the fields and re-arms the two closing flags, the key handler forwards Esc and Enter to
 * the actions set on the overlay, and both closing methods end in ChamarOnClose. That call
 * consumes the callback, so another charge on the same overlay needs OnClose assigned again.
 */
#include "sale/screens/frm_cobranca_pai.h"

#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include "core/formatacao.h"
#include "shell/screens/frm_background.h"
#include "shell/screens/icons.h"

namespace kv::sale {

TFrmCobrancaPai::TFrmCobrancaPai(QWidget* anchor, int largura, int altura)
    : TSobreposicaoVenda(anchor, largura) {
  if (altura > 0) Cartao()->setFixedHeight(altura);
}

void TFrmCobrancaPai::AnexarAtalho(QPushButton* botao, const std::string& atalho) {
  if (!botao) return;
  botao->setText(botao->text() + QString::fromStdString(kv::core::FormatarEntreParenteses(atalho)));
}

void TFrmCobrancaPai::IniciarCobranca(const payment::TCamposCobranca& campos) {
  if (auto* j = kv::shell::TFrmBackGround::Instance()) j->MenuVisivel(false);
  FCampos = campos;
  FCampos.ZerarResultado();
  // A count of 0 or below becomes 1, a single payment.
  if (FCampos.ParceladoVezes < 1) FCampos.ParceladoVezes = 1;
  FOnCloseChamado = false;
  FOnCloseAgendado = false;
  Mostrar();
  setFocus();
}

void TFrmCobrancaPai::ChamarOnClose() {
  if (FOnCloseChamado) return;
  FOnCloseChamado = true;
  // Moved to a local first, so the callback stays alive even if it replaces OnClose; no member is
  // touched after it returns.
  auto f = std::move(OnClose);
  OnClose = nullptr;
  if (f) f(this);
}

void TFrmCobrancaPai::ChamarOnCloseDepois(int ms) {
  if (FOnCloseChamado || FOnCloseAgendado) return;
  FOnCloseAgendado = true;
  // With the overlay as the timer's context, the pending call is dropped if the overlay is
  // destroyed first.
  QTimer::singleShot(ms, this, [this] { ChamarOnClose(); });
}

QWidget* TFrmCobrancaPai::CriarBlocoErro(QLabel*& texto) {
  auto* bloco = new QWidget(Cartao());
  auto* e = new QVBoxLayout(bloco);
  auto* icone = new QLabel(bloco);
  icone->setPixmap(kv::shell::IconePixmap(QStringLiteral("venda-aviso"), 56, QColor(0xEF, 0x44, 0x44)));
  icone->setAlignment(Qt::AlignCenter);
  e->addWidget(icone);
  texto = new QLabel(bloco);
  texto->setObjectName(QStringLiteral("txtMsgErro"));
  texto->setWordWrap(true);
  texto->setAlignment(Qt::AlignCenter);
  texto->setStyleSheet(QStringLiteral("font-size:16pt;color:#B91C1C;"));
  e->addWidget(texto);
  bloco->hide();
  Corpo()->addWidget(bloco);
  return bloco;
}

bool TFrmCobrancaPai::event(QEvent* e) {
  if (e->type() == QEvent::ShortcutOverride || e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    const bool esc = k->key() == Qt::Key_Escape;
    const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
    if (esc || enter) {
      if (e->type() == QEvent::KeyPress) {
        if (esc && TagVoltar == 0 && AcaoVoltar) AcaoVoltar();
        if (enter && TagConfirmar == 0 && AcaoConfirmar) AcaoConfirmar();
      }
      // Accepting ShortcutOverride keeps the key from a QShortcut and has Qt deliver it as a
      // KeyPress, where the action runs. A silenced key is swallowed too.
      e->accept();
      return true;
    }
  }
  return TSobreposicaoVenda::event(e);
}

}  // namespace kv::sale
