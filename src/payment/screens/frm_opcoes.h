// A small modal question with two or three answers, each a button with its keyboard shortcut in
// the caption ("A VISTA (F1)"): cash or instalments, who pays the interest, TEF or card machine,
// on screen or card machine, yes or no.
//
// Invariants:
// - `OpcaoEscolhida` is 0 until a button or its shortcut answers 1, 2 or 3; closing the window
//   otherwise leaves 0, which every caller treats as neither answer.
// - A two-answer dialog hides its third button but keeps the third shortcut, which answers 3.
// - Esc answers only when it is one of the three shortcuts; otherwise it does nothing.
#pragma once

#include <QDialog>
#include <QKeySequence>
#include <QString>

class QAction;
class QLabel;
class QPushButton;

namespace kv::payment {

class TFrmOpcoes : public QDialog {
  Q_OBJECT
 public:
  explicit TFrmOpcoes(QWidget* owner);

  void PreencherOpcoes(const QString& Opcao1, const QString& Opcao2, const QString& Opcao3, const QString& Texto,
                       const QKeySequence& Atalho1, const QKeySequence& Atalho2, const QKeySequence& Atalho3);
  int OpcaoEscolhida = 0;

  // The caption text of a shortcut: "F1", "Enter", "Esc".
  static QString TextoAtalho(const QKeySequence& atalho);

  // Creates the dialog over `owner`, asks and answers OpcaoEscolhida (0 when closed unanswered).
  static int Perguntar(QWidget* owner, const QString& Texto, const QString& Opcao1, const QString& Opcao2,
                       const QString& Opcao3 = {}, const QKeySequence& Atalho1 = QKeySequence(Qt::Key_F1),
                       const QKeySequence& Atalho2 = QKeySequence(Qt::Key_F2),
                       const QKeySequence& Atalho3 = QKeySequence(Qt::Key_F3));

  QLabel* TxtMensagem;
  QPushButton *BtnUm, *BtnDois, *BtnTres;
  QAction *ActUm, *ActDois, *ActTres;

 protected:
  void showEvent(QShowEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void Escolher(int opcao);
};

}  // namespace kv::payment
