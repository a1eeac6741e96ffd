// Small parts the cash screens share: the money field (digits and one comma only, reformatted
// on leaving, all text selected on a tap), labels and buttons with the cash screens' look, the
// status tag, and the stylesheet of the cash screens.
#pragma once

#include <QColor>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <functional>

class QScrollArea;
class QVBoxLayout;

namespace kv::cash {

// Money as the operator types it: only 0-9, one comma and two decimals get in. A tap on the field
// opens the on-screen keypad of the main window (titled `Titulo`); what it confirms is written back
// in the money format and the field keeps the focus, so Enter goes on as after typing.
class TEdtMoeda : public QLineEdit {
  Q_OBJECT
 public:
  explicit TEdtMoeda(QWidget* parent = nullptr, const QString& titulo = QStringLiteral("Valor (R$)"));
  double Valor() const;
  void DefinirValor(double v);
  std::function<void()> AoEnter;
  QString Titulo;
  // The field may hold a negative amount it was given (the opening balance proposed from a register
  // closed below zero); the operator still types only digits and the comma.
  bool PermitirNegativo = false;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  void AbrirTeclado();
};

QLabel* Rotulo(const QString& texto, const char* objeto, QWidget* parent);
// The card list of a cash screen added to `destino`: a scroll area whose white content stacks the
// cards on `layout` (a stretch last), and the hidden "Ops," notice with `vazio` shown in its place.
struct TListaCartoesCaixa {
  QScrollArea* rolagem;
  QVBoxLayout* layout;
  QWidget* aviso;
};
TListaCartoesCaixa CriarListaCartoes(QWidget* pai, QVBoxLayout* destino, const char* nomeConteudo, const QString& vazio);
// An icon of the program's set as a label (the pending mark) or as a round icon button.
QLabel* RotuloIcone(const QString& icone, const QColor& cor, const QString& dica, QWidget* parent);
QPushButton* BotaoIcone(const QString& icone, const QColor& cor, const QString& dica, int tamanho, QWidget* parent);
QPushButton* Botao(const QString& texto, const char* objeto, QWidget* parent);
// The status tag colours ("ABERTO", "FECHADO", "CONFERIDO").
void PintarTag(QLabel* tag, int status);
// Paints a label with a colour given as #AARRGGBB.
void Colorir(QLabel* l, const QString& argb, bool negrito = false);
QString CorCss(const QString& argb);
// The stylesheet of the cash screens and overlay.
const QString& EstiloCaixa();

}  // namespace kv::cash
