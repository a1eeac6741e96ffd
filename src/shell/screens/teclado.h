// The on-screen keypad: covers the whole host window with a title, the value being typed, twelve large
// keys and "Voltar" / "Confirmar". "Confirmar" writes the value into the edited control (a label, a button
// or an edit field); "Voltar" leaves it unchanged; both run the after closure. While open, physical keys
// do nothing: they neither type into it nor reach the screen underneath, whose shortcuts are off (the
// main window swallows them). A keyboard user types into the field itself.
//
// Fields open it for a tap on a touch screen, or for any click on a machine without a physical
// keyboard; with a keyboard a mouse click only focuses the field (PedidoDeTeclado decides).
#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "shell/teclado_model.h"

class QKeyEvent;
class QLabel;
class QLineEdit;
class QMouseEvent;
class QPushButton;

namespace kv::shell {

// The host window's side of the keypad: while Active, the window's physical keys neither type into the
// keypad nor reach the screen underneath (the main window's key filter reads Ativo).
class TTecFormParent {
 public:
  explicit TTecFormParent(QWidget* owner) : FOwner(owner) {}
  void Active(bool on);
  bool Ativo() const { return FAtivo; }
  QWidget* Form() const { return FOwner; }
  // The host's handlers while the keypad is open (the main window's key filter calls them and stops
  // every key they return true for). A key press: Enter and the back key are emptied, every other key
  // has no handler; either way none reaches the keypad or the screen. A key release: every key is
  // emptied.
  bool FormKeyDown(QKeyEvent* e) const;
  bool FormKeyUp(QKeyEvent* e) const;
  // A resize of the host while open: the keypad keeps covering the host's whole client area.
  void FormResize(QWidget* fundo) const;

 private:
  QPointer<QWidget> FOwner;
  bool FAtivo = false;
};

class TTeclado : public QWidget {
  Q_OBJECT
 public:
  explicit TTeclado(QWidget* hostWindow);

  void Open(QWidget* component, TTecTypeFormat format, const QString& description, std::function<void()> before,
            std::function<void()> after);
  void Close();
  void SetCasasDecimais(int n) { FCasasDecimais = n; }

  bool Aberto() const { return isVisible(); }
  const TTecFormParent& Parent() const { return Owner; }
  // The value shown, and the control's text when the keypad opened.
  const QString& ComponentValue() const { return FModel.Valor(); }
  const QString& componentOriginalValue() const { return FModel.ValorOriginal(); }
  const TTecModel& Modelo() const { return FModel; }
  QString Titulo() const;
  QString ValorExibido() const;

  // Key actions, as the keys run them.
  void Tecla(const QString& text);
  void Apagar();
  void LimparValor();
  void Confirmar();
  void Voltar();

  // Whether a click on a field should open the keypad: a tap on a touch screen, or any click when the
  // machine has no physical keyboard.
  static bool PedidoDeTeclado(const QMouseEvent* e);

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void Atualizar();
  QPushButton* NovaTecla(const QString& text, QWidget* parent);

  TTecFormParent Owner;
  // The keypad's cover is this widget; its title bar and its button bar.
  QWidget* const Fundo = this;
  QWidget* Top = nullptr;
  QWidget* Bottom = nullptr;
  TTecModel FModel;
  QPointer<QWidget> FComponent;
  std::function<void()> AfterExecute;  // run when the keypad closes
  QObject* Gesture = nullptr;          // no gesture manager: the long tap on delete is timed by FLongPress
  int FCasasDecimais = 2;
  QString FTitulo;
  QLabel* tfDescricao;
  QLabel* tValue;
  QWidget* Valid;
  QLabel* vDescricao;
  QPushButton* cBtnCom;
  QPushButton* cBtnDel;
  QTimer FLongPress;
  bool FLongPressDone = false;
};

// Opens the main window's keypad for `campo` when it is tapped (see PedidoDeTeclado); `titulo` names the
// value, `depois` runs when the keypad closes. A mouse click on a machine with a keyboard only focuses it.
// The keypad itself (the main window keeps one and reuses it).
using TTecLayout = TTeclado;

void InstalarTecladoNaTela(QLineEdit* campo, TTecTypeFormat formato, const QString& titulo,
                           std::function<void()> depois = {});
// The same with a title read at each opening (a title that follows a unit toggle).
void InstalarTecladoNaTela(QLineEdit* campo, TTecTypeFormat formato, std::function<QString()> titulo,
                           std::function<void()> depois = {});

}  // namespace kv::shell
