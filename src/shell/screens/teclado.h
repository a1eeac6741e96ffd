// The on-screen keypad: covers the whole host window with a title, the value being typed, twelve large
// keys and "Voltar" / "Confirmar". "Confirmar" writes the value into the edited control (a label, a button
// or an edit field); "Voltar" leaves it unchanged; both run the after closure. While open, physical keys
// do not reach the screen underneath (the main window checks Aberto()).
#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "shell/teclado_model.h"

class QLabel;
class QPushButton;

namespace kv::shell {

class TTeclado : public QWidget {
  Q_OBJECT
 public:
  explicit TTeclado(QWidget* hostWindow);

  void Open(QWidget* component, TTecTypeFormat format, const QString& description, std::function<void()> before,
            std::function<void()> after);
  void Close();
  void SetCasasDecimais(int n) { FCasasDecimais = n; }

  bool Aberto() const { return isVisible(); }
  const TTecModel& Modelo() const { return FModel; }
  QString Titulo() const;
  QString ValorExibido() const;

  // Key actions, as the keys run them.
  void Tecla(const QString& text);
  void Apagar();
  void LimparValor();
  void Confirmar();
  void Voltar();

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void Atualizar();
  QPushButton* NovaTecla(const QString& text, QWidget* parent);

  TTecModel FModel;
  QPointer<QWidget> FComponent;
  std::function<void()> FAfter;
  int FCasasDecimais = 2;
  QString FTitulo;
  QLabel* tfDescricao;
  QLabel* tValue;
  QLabel* vDescricao;
  QPushButton* cBtnCom;
  QPushButton* cBtnDel;
  QTimer FLongPress;
  bool FLongPressDone = false;
};

}  // namespace kv::shell
