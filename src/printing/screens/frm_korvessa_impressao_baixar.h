// The offer to download the companion label-printing program, shown over the main window when the
// program is not installed: a dark veil with a white box that says what the program does, "Baixar"
// (opens the installer's download address; the box stays) and "Voltar" (closes, as a tap on the veil).
//
// Invariants: closing only calls FOnClose (the opener releases the frame there, after the click has
// returned); without FOnClose the frame stays open. It is not a route screen.
#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

namespace kv::printing {

class TFrmKorvessaImpressaoBaixar : public QWidget {
  Q_OBJECT
 public:
  explicit TFrmKorvessaImpressaoBaixar(QWidget* parent);

  // Covers the parent, takes the focus and shows the message with both buttons.
  void AbrirFrame();
  void BtnBaixarClick();
  void BtnVoltarClick();

  // The installer's address: the maker's file repository, "/instaladores/InstaladorKorvessaImpressao.exe".
  static QString EnderecoInstalador();

  std::function<void(TFrmKorvessaImpressaoBaixar*)> FOnClose;
  // Opens an address with the system's handler (the shell's, by default QDesktopServices).
  std::function<void(const QString&)> AbrirEndereco;

  QLabel* txtTitulo;
  QLabel* skLabelMensagem;
  QPushButton* btnBaixar;
  QPushButton* btnVoltar;

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  QWidget* FCaixa;
};

// Installs the offer as the shell's response to the label program not being installed, and the PDF
// preview as what a print does when the machine has no printer.
void RegisterPrintingScreens();

}  // namespace kv::printing
