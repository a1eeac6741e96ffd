#include "payment/screens/frm_cobranca_pai.h"
#include "payment/screens/resultado_cobranca.h"

#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include "core/formatacao.h"
#include "sale/screens/campos_pagamento.h"
#include "shell/screens/frm_background.h"

namespace kv::payment {

TFrmCobrancaPai::TFrmCobrancaPai(QWidget* anchor, int largura, int altura)
    : kv::sale::TSobreposicaoVenda(anchor, largura) {
  if (altura > 0) Cartao()->setFixedHeight(altura);
}

void TFrmCobrancaPai::AnexarAtalho(QPushButton* botao, const std::string& atalho) {
  if (!botao) return;
  botao->setText(botao->text() + QString::fromStdString(kv::core::FormatarEntreParenteses(atalho)));
}

void TFrmCobrancaPai::IniciarCobranca(const TCamposCobranca& campos) {
  if (auto* j = kv::shell::TFrmBackGround::Instance()) j->MenuVisivel(false);
  FCampos = campos;
  FCampos.ZerarResultado();
  if (FCampos.ParceladoVezes < 1) FCampos.ParceladoVezes = 1;
  FOnCloseChamado = false;
  FOnCloseAgendado = false;
  Mostrar();
  setFocus();
}

void TFrmCobrancaPai::ChamarOnClose() {
  if (FOnCloseChamado) return;
  FOnCloseChamado = true;
  auto f = std::move(OnClose);
  OnClose = nullptr;
  if (f) f(this);
}

void TFrmCobrancaPai::ChamarOnCloseDepois(int ms) {
  if (FOnCloseChamado || FOnCloseAgendado) return;
  FOnCloseAgendado = true;
  QTimer::singleShot(ms, this, [this] { ChamarOnClose(); });
}

QWidget* TFrmCobrancaPai::CriarBlocoErro(QLabel*& texto) {
  auto* bloco = new QWidget(Cartao());
  auto* e = new QVBoxLayout(bloco);
  auto* icone = new QLabel(bloco);
  icone->setPixmap(QIcon(QStringLiteral(":/icons/venda-aviso.svg")).pixmap(56, 56));
  icone->setAlignment(Qt::AlignCenter);
  e->addWidget(icone);
  texto = kv::sale::Rotulo(QString(), "txtMsgErro", bloco);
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
      e->accept();
      return true;
    }
  }
  return kv::sale::TSobreposicaoVenda::event(e);
}

kv::sale::TResultadoCobranca ResultadoCobranca(const TFrmCobrancaPai& s) {
  kv::sale::TResultadoCobranca r;
  r.Paga = s.CobrancaPaga();
  r.Idpk = s.CobrancaPagaIdpk();
  r.Tipo = s.TipoCobranca();
  r.ContaIdpk = s.FinanceiroContaIdpk();
  r.Valor = s.ValorCobranca();
  return r;
}

}  // namespace kv::payment
