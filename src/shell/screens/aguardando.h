// The wait overlays: the wait mode dims the window (translucent black) and shows a card with a turning
// indicator, the message and "(Não feche o Korvessa)"; the list mode whitens the area (translucent white)
// and shows a lighter message with its indicator. A second call while shown only changes parent, mode
// and message; one FecharAguardando hides it.
#pragma once

#include <QTimer>
#include <QWidget>

class QLabel;
class QFrame;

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
  bool FListagem = false;
};

}  // namespace kv::shell
