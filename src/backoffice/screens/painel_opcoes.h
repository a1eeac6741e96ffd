// The options panel a back-office list opens over itself when a row is tapped: the dimmed list, a
// white card with a green header (the row's name and a close button) and the actions under it. The
// caller adds its action buttons to `Acoes`; the panel starts hidden and covers its owner once sized.
// While it shows, the main window's side menu is hidden (and shown again when it goes); the close
// icon and a tap on the dimmed layer outside the card close it.
#pragma once

#include <functional>

class QFrame;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace kv::backoffice {

struct TPainelOpcoes {
  QFrame* Fundo = nullptr;        // the dimmed layer over the list (hide/show it, size it to the owner)
  QFrame* Cartao = nullptr;       // the card, parent of the action buttons
  QLabel* Titulo = nullptr;       // the header's text
  QVBoxLayout* Acoes = nullptr;   // where the action buttons go
  QPushButton* Fechar = nullptr;  // hides the panel
};

// `tocarFora` and `fechar`, when given, run instead of hiding the panel on a tap on the dimmed layer
// outside the card and on the close icon (each guarded against a double tap).
TPainelOpcoes MontarPainelOpcoes(QWidget* dono, std::function<void()> tocarFora = {}, std::function<void()> fechar = {});
// A tap on `fundo` outside `cartao` hides `fundo` (an overlay's dark background).
void FecharAoTocarFora(QFrame* fundo, QWidget* cartao);

}  // namespace kv::backoffice
