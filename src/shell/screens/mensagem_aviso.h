// The toast: a white card near the top of the window with an icon and a title by kind and the message.
// One toast at a time: a new one replaces the shown one and restarts its timer. A duration of 0 keeps it
// until its close icon is tapped or another toast replaces it.
#pragma once

#include <QFrame>
#include <QTimer>

#include "shell/toast_kind.h"

class QLabel;
class QToolButton;

namespace kv::shell {

class TFrmMensagemAviso : public QFrame {
  Q_OBJECT
 public:
  explicit TFrmMensagemAviso(QWidget* window);

  // Shows the toast inside its parent window (main thread).
  void ExibirMensagemAviso(const QString& msg, const QString& tipo, const QString& posicao, int duracao);
  void Fechar();

  QString Titulo() const;
  QString Mensagem() const;
  TToastIcone IconeAtual() const { return FIcone; }
  bool TimerAtivo() const { return timer.isActive(); }
  int TimerIntervalo() const { return timer.interval(); }

 private:
  QLabel* FIconeLabel;
  QLabel* txtTituloAviso;
  QLabel* txtMensagemAviso;
  QToolButton* svgFecharAviso;
  QTimer timer;
  TToastIcone FIcone = TToastIcone::Aviso;
};

}  // namespace kv::shell
