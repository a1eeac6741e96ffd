/*
 * Asks for a password before a guarded action and reports the answer through a callback, without
 * blocking the caller. ExecutarComSupervisor decides whether a password is needed; if so,
 * SolicitarSenhaSupervisor fills and shows the prompt held in `gPrompt`. The buttons, Enter and
 * the base's confirm and cancel hooks all reach the two click methods, which pass true or false to
 * `OnSenhaValida`. That handler hides the prompt, gives it up and only then calls the requester.
 */
#include "sale/screens/frm_senha_supervisor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "sale/senha_supervisor.h"
#include "shell/screens/icons.h"

namespace kv::sale {

namespace {
// Becomes null by itself if the prompt is destroyed some other way, so the next request builds a
// new one instead of using a dead pointer.
QPointer<TFrmSenhaSupervisor> gPrompt;
}

TFrmSenhaSupervisor::TFrmSenhaSupervisor(QWidget* anchor, ContextoVenda& ctx) : TSobreposicaoVenda(anchor, 460), ctx_(ctx) {
  setObjectName(QStringLiteral("FrmSenhaSupervisor"));
  Corpo()->setContentsMargins(0, 0, 0, 20);
  txtDescricao = new QLabel(Cartao());
  txtDescricao->setObjectName(QStringLiteral("rcDescricaoSupervisor"));
  txtDescricao->setAlignment(Qt::AlignCenter);
  txtDescricao->setWordWrap(true);
  txtDescricao->setMinimumHeight(48);
  Corpo()->addWidget(txtDescricao);

  auto* icone = new QLabel(Cartao());
  icone->setObjectName(QStringLiteral("svgTipoPergunta"));  // the question mark
  icone->setPixmap(kv::shell::IconePixmap(QStringLiteral("venda-pergunta"), 48, kv::shell::kCorDestaque));
  icone->setAlignment(Qt::AlignCenter);
  Corpo()->addWidget(icone);

  txtTitulo = new QLabel(Cartao());
  txtTitulo->setObjectName(QStringLiteral("tituloSobreposicao"));
  txtTitulo->setAlignment(Qt::AlignCenter);
  Corpo()->addWidget(txtTitulo);

  edtSenha = new QLineEdit(Cartao());
  edtSenha->setObjectName(QStringLiteral("edtSenha"));
  edtSenha->setEchoMode(QLineEdit::Password);
  edtSenha->setMinimumHeight(48);
  auto* linha = new QHBoxLayout;
  linha->setContentsMargins(24, 0, 24, 0);
  linha->addWidget(edtSenha);
  Corpo()->addLayout(linha);

  btnConfirmar = BotaoVenda(QStringLiteral("Confirmar"), QStringLiteral("btnPrimario"), Cartao());
  btnCancelar = BotaoVenda(QStringLiteral("Cancelar"), QStringLiteral("btnCancelar"), Cartao());
  auto* rodape = new QHBoxLayout;
  rodape->setContentsMargins(24, 0, 24, 0);
  rodape->addWidget(btnConfirmar);
  rodape->addWidget(btnCancelar);
  Corpo()->addLayout(rodape);

  connect(btnConfirmar, &QPushButton::clicked, this, [this] { btnConfirmarClick(); });
  connect(btnCancelar, &QPushButton::clicked, this, [this] { btnCancelarClick(); });
  connect(edtSenha, &QLineEdit::returnPressed, this, [this] { btnConfirmarClick(); });
  AoConfirmar = [this] { btnConfirmarClick(); };
  AoCancelar = [this] { btnCancelarClick(); };
}

void TFrmSenhaSupervisor::btnConfirmarClick() {
  // After an answer the prompt is hidden but lives until the event loop deletes it; a second Enter
  // in that time stops here.
  if (!isVisible()) return;
  // `FSenhaMestre`, set by each request, is passed along so the check knows which of the two
  // passwords was asked for.
  if (SenhaSupervisorConfere(edtSenha->text(), ctx_.GetValueByProperty(QStringLiteral("senha_supervisor")), FSenhaMestre)) {
    if (OnSenhaValida) OnSenhaValida(true);
    return;
  }
  ctx_.Aviso(QStringLiteral("Senha incorreta!"), "erro", 5);
  edtSenha->setFocus();
  edtSenha->selectAll();
}

void TFrmSenhaSupervisor::btnCancelarClick() {
  if (!isVisible()) return;
  if (OnSenhaValida) OnSenhaValida(false);
}

TFrmSenhaSupervisor* SenhaSupervisorAberta() { return gPrompt && gPrompt->isVisible() ? gPrompt.data() : nullptr; }

void SolicitarSenhaSupervisor(ContextoVenda& ctx, std::function<void(bool)> AOnResult, const QString& descricao,
                              QWidget* anchor, bool mestre) {
  // While a prompt exists, `anchor` and `ctx` of a new request are not used: it keeps those it was
  // built with.
  if (!gPrompt) gPrompt = new TFrmSenhaSupervisor(anchor, ctx);
  TFrmSenhaSupervisor* p = gPrompt;
  p->FSenhaMestre = mestre;
  p->txtTitulo->setText(mestre ? QStringLiteral("Informe a senha mestre!") : QStringLiteral("Informe a senha do supervisor!"));
  p->txtDescricao->setText(descricao);
  // A reused prompt may still hold what was typed for the earlier request.
  p->edtSenha->clear();
  p->btnConfirmar->setText(QStringLiteral("Confirmar (Enter)"));
  p->btnCancelar->setText(QStringLiteral("Cancelar (Esc)"));
  // The answer discards this prompt; it is released after the handler that answered has returned.
  // A hidden prompt answers nothing more, so the answer is given once.
  p->OnSenhaValida = [p, resposta = std::move(AOnResult)](bool ok) {
    p->hide();
    // Given up before the requester is called, so an answer that asks for another password gets a
    // new prompt rather than this one. The comparison leaves any newer prompt in place.
    if (gPrompt == p) gPrompt = nullptr;
    // Deletion waits for the event loop because this runs inside the prompt's own click handler,
    // which would otherwise return into a freed object.
    p->deleteLater();
    if (resposta) resposta(ok);
  };
  p->Mostrar();
  p->edtSenha->setFocus();
}

void ExecutarComSupervisor(ContextoVenda& ctx, const QString& chave, const QString& titulo, QWidget* anchor,
                           std::function<void()> acao, std::function<void()> depois) {
  // Without a password both callbacks run before this function returns; with one they run later,
  // so what they capture must outlive the call.
  if (!ExigeSenhaSupervisor(ctx, chave)) {
    if (acao) acao();
    if (depois) depois();
    return;
  }
  SolicitarSenhaSupervisor(
      ctx,
      [acao = std::move(acao), depois = std::move(depois)](bool ok) {
        // A cancelled prompt skips `acao` but still runs `depois`, which suits work due either
        // way, such as giving the focus back.
        if (ok && acao) acao();
        if (depois) depois();
      },
      titulo, anchor);
}

}  // namespace kv::sale
