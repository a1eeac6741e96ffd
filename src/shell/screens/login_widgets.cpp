/*
 * Builds the brand header, the text link and the password field used by the sign-in screens. The
 * two functions return plain widgets owned by the parent they are given, already wired and named.
 * The password field keeps no flag of its own: its echo mode is the state, and the eye button
 * flips that mode and then changes its icon to match.
 */
#include "shell/screens/login_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "shell/screens/icons.h"

namespace kv::shell {

QFrame* CriarCabecalhoMarca(QWidget* parent, const QString& texto, int tamanhoLogo) {
  auto* f = new QFrame(parent);
  f->setObjectName(QStringLiteral("rcCabecalho"));
  auto* v = new QVBoxLayout(f);
  v->setContentsMargins(24, 24, 24, 24);
  v->setSpacing(12);
  auto* logo = new QLabel(QStringLiteral("K"), f);
  logo->setObjectName(QStringLiteral("svgLogo"));
  logo->setAlignment(Qt::AlignCenter);
  logo->setFixedSize(tamanhoLogo, tamanhoLogo);
  // Half the side as radius makes the square label a circle: a side of 77 gives a 38 px radius and
  // a 25 pt letter.
  logo->setStyleSheet(QStringLiteral("border-radius: %1px; font-size: %2pt;").arg(tamanhoLogo / 2).arg(tamanhoLogo / 3));
  v->addWidget(logo, 0, Qt::AlignHCenter);
  if (!texto.isEmpty()) {
    auto* t = new QLabel(texto, f);
    t->setObjectName(QStringLiteral("txtTexto"));
    t->setAlignment(Qt::AlignCenter);
    t->setWordWrap(true);
    v->addWidget(t);
  }
  return f;
}

QLabel* CriarLinkLogin(const QString& texto, QWidget* parent, std::function<void()> acao) {
  // The text goes into the markup as it is, so "&" or "<" in it is read as HTML.
  auto* l = new QLabel(QStringLiteral("<a href=\"#\">") + texto + QStringLiteral("</a>"), parent);
  l->setObjectName(QStringLiteral("linkLogin"));
  l->setAlignment(Qt::AlignCenter);
  l->setCursor(Qt::PointingHandCursor);
  l->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
  // The parent is the connection's context, so it must not be null, and the action is no longer
  // called once it is destroyed.
  QObject::connect(l, &QLabel::linkActivated, parent, [acao](const QString&) { acao(); });
  return l;
}

TCampoSenha::TCampoSenha(QWidget* parent) : QLineEdit(parent) {
  setEchoMode(QLineEdit::Password);
  setPlaceholderText(QStringLiteral("Senha"));
  setObjectName(QStringLiteral("edtSenha"));
  rcExibirSenha = new QToolButton(this);
  rcExibirSenha->setObjectName(QStringLiteral("rcExibirSenha"));
  rcExibirSenha->setCursor(Qt::PointingHandCursor);
  rcExibirSenha->setIconSize(QSize(22, 22));
  MostrarIconeOlho(QStringLiteral("ico-see-password-black.svg"));
  // Without this a tap on the eye would take the focus from the field in the middle of typing.
  rcExibirSenha->setFocusPolicy(Qt::NoFocus);
  rcExibirSenha->setToolTip(QStringLiteral("Exibir senha"));
  auto* h = new QHBoxLayout(this);
  h->setContentsMargins(0, 0, 6, 0);
  h->addStretch(1);
  h->addWidget(rcExibirSenha);
  // Keeps the typed text from running under the eye button, which lies over the field's right end.
  setTextMargins(0, 0, 44, 0);
  connect(rcExibirSenha, &QToolButton::clicked, this, &TCampoSenha::AlternarExibicao);
}

void TCampoSenha::AlternarExibicao() {
  const bool exibir = !Exibindo();
  setEchoMode(exibir ? QLineEdit::Normal : QLineEdit::Password);
  MostrarIconeOlho(exibir ? QStringLiteral("ico-not-see-password-black.svg") : QStringLiteral("ico-see-password-black.svg"));
}

void TCampoSenha::MostrarIconeOlho(const QString& arquivo) { CarregarIconeSvg(rcExibirSenha, arquivo); }

}  // namespace kv::shell
