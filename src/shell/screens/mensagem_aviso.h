// The toast: a white card near the top of the window with an icon and a title by kind and the message.
// One toast at a time: a new one replaces the shown one and restarts its timer. A duration of 0 keeps it
// until its close icon is tapped or another toast replaces it.
#pragma once

#include <QFrame>
#include <QPointer>
#include <QTimer>

#include "shell/toast_kind.h"

class QLabel;
class QToolButton;

namespace kv::shell {

class TFrmMensagemAviso : public QFrame {
  Q_OBJECT
 public:
  explicit TFrmMensagemAviso(QWidget* window);
  ~TFrmMensagemAviso() override;

  // Shows the toast inside its parent window (main thread).
  void ExibirMensagemAviso(const QString& msg, const QString& tipo, const QString& posicao, int duracao);
  void Fechar();
  // Lays itself out and draws itself and its icons once, hidden, so that the first toast of a run does
  // not wait for its fonts, layout and pictures.
  void Preparar();

  QString Titulo() const;
  QString Mensagem() const;
  TToastIcone IconeAtual() const { return FIcone; }
  bool TimerAtivo() const { return timer.isActive(); }
  int TimerIntervalo() const { return timer.interval(); }

 protected:
  bool event(QEvent* e) override;

 private:
  // Places its shadow (a widget of its own, just under the toast) where the toast is.
  void AcompanharSombra();

  QPointer<QWidget> FSombra;
  QLabel* FIconeLabel;
  QLabel* txtTituloAviso;
  QLabel* txtMensagemAviso;
  QToolButton* svgFecharAviso;
  QTimer timer;
  TToastIcone FIcone = TToastIcone::Aviso;
  QString FMensagem;
};

}  // namespace kv::shell
