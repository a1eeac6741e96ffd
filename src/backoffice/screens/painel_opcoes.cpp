#include "backoffice/screens/painel_opcoes.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "cash/screens/widgets_caixa.h"

namespace kv::backoffice {

TPainelOpcoes MontarPainelOpcoes(QWidget* dono) {
  TPainelOpcoes p;
  p.Fundo = new QFrame(dono);
  p.Fundo->setObjectName(QStringLiteral("rcOpcoes"));
  p.Fundo->setStyleSheet(QStringLiteral("#rcOpcoes { background: rgba(0,0,0,160); } #painelOpcoes { background: white; "
                                        "border-radius: 10px; } #cabOpcoes { background: #57D78F; border-top-left-radius: "
                                        "10px; border-top-right-radius: 10px; }"));
  auto* fundo = new QVBoxLayout(p.Fundo);
  p.Cartao = new QFrame(p.Fundo);
  p.Cartao->setObjectName(QStringLiteral("painelOpcoes"));
  p.Cartao->setFixedWidth(360);
  p.Acoes = new QVBoxLayout(p.Cartao);
  p.Acoes->setContentsMargins(0, 0, 0, 12);
  auto* cab = new QFrame(p.Cartao);
  cab->setObjectName(QStringLiteral("cabOpcoes"));
  auto* hc = new QHBoxLayout(cab);
  p.Titulo = new QLabel(cab);
  p.Titulo->setStyleSheet(QStringLiteral("color: white; font-weight: 600;"));
  hc->addWidget(p.Titulo, 1);
  p.Fechar = cash::BotaoIcone(QStringLiteral("bo-excluir"), Qt::white, QStringLiteral("Fechar"), 36, cab);
  hc->addWidget(p.Fechar);
  p.Acoes->addWidget(cab);
  fundo->addWidget(p.Cartao, 0, Qt::AlignCenter);
  p.Fundo->hide();
  QObject::connect(p.Fechar, &QPushButton::clicked, p.Fundo, &QWidget::hide);
  return p;
}

}  // namespace kv::backoffice
