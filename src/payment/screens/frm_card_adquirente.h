// The card of one acquirer-to-account link of the TEF charges (settings screen, "Financeiro"): the
// acquirer's name on top, the linked account's description below, a chevron between them and a red
// delete box on the right. It has no behaviour of its own: the screen that lists the links fills the
// texts and handles the delete box (AoExcluir).
#pragma once

#include <QPushButton>
#include <functional>

#include "shell/screens/card_pai.h"

class QLabel;

namespace kv::payment {

class TFrmCardAdquirente : public kv::shell::TfrmCardPai {
  Q_OBJECT
 public:
  explicit TFrmCardAdquirente(QWidget* parent = nullptr);

  QLabel* TxtAdquirente;
  QLabel* TxtContaFinanceira;
  QPushButton* RcExcluir;
  std::function<void()> AoExcluir;
};

}  // namespace kv::payment
