// The program object and the joints between the shell and the rest of the program.
//
// TAplicacao logs every exception that reaches the event loop under "ApplicationException" and shows
// nothing. LigarServicos connects the main window to core: toasts asked by core, the restart notice,
// the exception log, the desktop's URL handler, the database backup of the support screen and the data
// module's release at the end of the shutdown.
#pragma once

#include <QApplication>

namespace kv::shell {

class TFrmBackGround;

class TAplicacao : public QApplication {
 public:
  TAplicacao(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

void LigarServicos(TFrmBackGround& janela);
// Opens an address with the system's handler; a toast says so when the system cannot open it.
void AbrirEnderecoNoSistema(const QString& url);

// The stylesheet built into the program.
QString EstiloPrograma();
// Gives the application the program's stylesheet, with every drop-down list's rows drawn by a
// delegate that takes the stylesheet's row height (the combo box's own ignores it: 25-pixel rows
// under the finger).
void AplicarEstiloPrograma(QApplication& app);

}  // namespace kv::shell
