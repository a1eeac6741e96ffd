/*
 * Builds the whole card in the constructor: a row whose left column stacks the two texts around
 * the chevron, with the delete button at the right end. The texts start empty and the owner writes
 * them through the public label pointers.
 */
#include "payment/screens/frm_card_adquirente.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "shell/screens/icons.h"

namespace kv::payment {

TFrmCardAdquirente::TFrmCardAdquirente(QWidget* parent) : TfrmCardPai(parent) {
  setObjectName(QStringLiteral("TFrmCardAdquirente"));
  setFixedSize(206, 55);
  auto* h = new QHBoxLayout(this);
  h->setContentsMargins(8, 1, 6, 1);
  h->setSpacing(6);
  auto* v = new QVBoxLayout();
  v->setSpacing(0);
  TxtAdquirente = new QLabel(this);
  TxtAdquirente->setObjectName(QStringLiteral("TxtAdquirente"));
  auto* seta = new QLabel(this);
  seta->setPixmap(kv::shell::IconePixmap(QStringLiteral("seta-baixo"), 8, kv::shell::kCorDestaque, devicePixelRatioF()));
  seta->setFixedHeight(8);
  TxtContaFinanceira = new QLabel(this);
  TxtContaFinanceira->setObjectName(QStringLiteral("TxtContaFinanceira"));
  for (auto* l : {TxtAdquirente, TxtContaFinanceira}) {
    // In the label's own style: the program's stylesheet gives every widget its size, and a font set
    // in code does not outweigh it.
    l->setStyleSheet(QStringLiteral("font-size:14pt;"));
    l->setTextInteractionFlags(Qt::NoTextInteraction);
  }
  v->addWidget(TxtAdquirente);
  v->addWidget(seta);
  v->addWidget(TxtContaFinanceira);
  // The stretch of 1 gives the text column the width the button leaves: 206 less the margins 8 and
  // 6, the gap of 6 and the button's 26 is 160.
  h->addLayout(v, 1);
  RcExcluir = new QPushButton(this);
  RcExcluir->setObjectName(QStringLiteral("RcExcluir"));
  RcExcluir->setFixedSize(26, 26);
  RcExcluir->setIcon(kv::shell::Icone(QStringLiteral("pg-lixeira"), Qt::white));
  RcExcluir->setCursor(Qt::PointingHandCursor);
  RcExcluir->setToolTip(QStringLiteral("Excluir"));
  RcExcluir->setStyleSheet(QStringLiteral("QPushButton { background: #FF4D4F; border: none; border-radius: 6px; }"));
  h->addWidget(RcExcluir, 0, Qt::AlignVCenter);
  // AoExcluir is read at click time, so the owner may set it after construction; calling an empty
  // std::function would throw, hence the test.
  connect(RcExcluir, &QPushButton::clicked, this, [this] {
    if (AoExcluir) AoExcluir();
  });
}

}  // namespace kv::payment
