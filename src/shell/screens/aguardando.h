// The wait overlays: the wait mode dims the window (translucent black) and shows a card with a turning
// indicator, the message and "(Não feche o Korvessa)"; the list mode whitens the area (translucent white)
// and shows a lighter message with its indicator. A second call while shown only changes parent, mode
// and message; one FecharAguardando hides it.
// A long operation the operator may stop offers "Cancelar" on the card after a few seconds: the offer
// lasts until RetirarCancelar (hiding and showing the overlay again keeps it), and a tap runs the
// given routine once.
#pragma once

#include <QTimer>
#include <QWidget>
#include <functional>

class QLabel;
class QFrame;
class QPushButton;

namespace kv::shell {

class TSpinner : public QWidget {
 public:
  explicit TSpinner(QWidget* parent, int size);
  void setRunning(bool on);
  bool running() const { return FTimer.isActive(); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QTimer FTimer;
  int FAngle = 0;
};

class TFrmAguardando : public QWidget {
  Q_OBJECT
 public:
  explicit TFrmAguardando(QWidget* parent);

  void ExibirAguardando(const QString& msg, QWidget* parent, bool listagem, bool exibirLoading);
  void FecharAguardando();
  // Lays the overlay out and paints it at once: for a caller that keeps the main thread busy right
  // after showing it (the overlay's own paint would come only after that work).
  void Desenhar();
  void OferecerCancelar(std::function<void()> aoCancelar, int aposMs);
  void RetirarCancelar();
  bool CancelarVisivel() const;
  // Taps "Cancelar" (what the button does).
  void Cancelar();

  bool FExibindoAguardando = false;
  QString Mensagem() const;
  bool ModoLista() const { return FListagem; }
  bool Animando() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  QFrame* rcFundoSincronizacao;
  QLabel* txtMensagem;
  TSpinner* lyLoading;
  QWidget* lyFundoCarregamento;
  QLabel* txtMensagemCarregamento;
  TSpinner* lyLoading2;
  QPushButton* btnCancelar;
  QTimer FTimerCancelar;
  std::function<void()> FAoCancelar;
  bool FListagem = false;
};

}  // namespace kv::shell
