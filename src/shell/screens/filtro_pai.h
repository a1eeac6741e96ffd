// Base of every "Filtro Avançado" panel sliding over a list screen. It builds the list's SQL conditions
// (subclasses in AssembleSQL), keeps the last applied filter, and saves and restores itself as one JSON
// file named after the panel's class in the data folder. "Limpar" is enabled exactly when that file
// exists. A panel whose owner is not a screen never shows or hides.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

class QPushButton;
class QVBoxLayout;
class QFrame;

class QPropertyAnimation;

namespace kv::shell {

class TFrmFiltroPai : public QWidget {
  Q_OBJECT
 public:
  // owner: the list screen the panel slides over. className names the saved file.
  TFrmFiltroPai(QWidget* owner, const QString& className);

  QString SQLWhere, SQLWhereTotalizador, SQLWhereData, SQLOrderBy;
  QString filtroFilePath;
  std::function<void()> eventApply, eventCancel;
  bool FiltroCancelado = false;
  // The hardware back key closes the panel as a plain close (the values chosen stay), not as "Cancelar".
  bool VoltarFechaSemCancelar = false;

  virtual void AssembleSQL() {}
  virtual void LoadFilterFilePath() {}
  virtual void Open(const QByteArray& paramsJson = QByteArray());
  virtual void Close();

  void btnAplicarTap();
  void btnCancelarTap();
  virtual void btnLimparFiltroTap();
  virtual void btnSalvarFiltroTap();
  // A released key while the panel is open over the screen shown (the main window hands it here before
  // the screen): the back key (Escape on a keyboard) with no field of the window focused acts as
  // "Cancelar" (or as a plain close with VoltarFechaSemCancelar) and is consumed (key set to 0); with a
  // field focused the key is left alone.
  void FrameKeyUp(int& key, int modifiers);
  // The panel open over `tela` (a screen), if any.
  static TFrmFiltroPai* AbertoSobre(QWidget* tela);
  bool LimparHabilitado() const;
  // Back to how a new panel starts (hidden, nothing cancelled), for a screen that keeps its panel
  // between visits rather than building it again each time.
  void Recomecar();

  QVBoxLayout* Campos() const { return FCampos; }
  static QString PastaDados();

 protected:
  // The sliding card that holds the title, the fields and the buttons (500 × 350 unless a panel sizes it).
  QFrame* Painel() const { return rctFundo; }
  void mouseReleaseEvent(QMouseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  // An open panel follows its screen's size (the window resized, the side menu folded).
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  bool OwnerIsScreen() const;
  // Slides the card to height `y`, centred across; a resize while it slides keeps it centred.
  void Deslizar(int y);
  QWidget* rctFundoPreto;
  QFrame* rctFundo;
  QPointer<QPropertyAnimation> deslize_;
  bool FFechando = false;  // sliding out after Close
  QVBoxLayout* FCampos;
  QPushButton* btnLimparFiltro;
  QPushButton* btnSalvarFiltro;
};

}  // namespace kv::shell
