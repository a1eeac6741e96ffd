// The running program's widgets listed for scripts that drive it from outside (xdotool under Xvfb): with
// KORVESSA_LISTA_WIDGETS naming a folder, the program looks for a file "pedido" in it a few times a second
// and, finding one, deletes it and writes "widgets.txt" (written to a temporary name, then renamed, so a
// reader never sees half a list). One line per visible widget, tab-separated:
//   W <window> <name> <class> <x> <y> <width> <height> <enabled 0|1> <text>
// in screen coordinates, windows first (the main window is 0; dialogs, menus and pop-ups follow); then
//   FOCO <name> <class> <text>                the widget with the keyboard focus
//   FORA <name (class) x,y w×h>               each widget lying outside the main window (WidgetsForaDaJanela)
//   PROBLEMA <line>                           each problem a person sees (ProblemasDeTela)
//   FIM
// The text is the button's, label's, field's or combo box's own, tabs and line breaks as spaces.
#pragma once

#include <QString>

class QWidget;

namespace kv::shell {

// Starts listing `janela`'s widgets on request when KORVESSA_LISTA_WIDGETS is set; does nothing otherwise.
void IniciarListaWidgets(QWidget* janela);

// The list described above, as written to "widgets.txt".
QString ListaWidgets(const QWidget* janela);

}  // namespace kv::shell
