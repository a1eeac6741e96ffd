// The program object and the joints between the shell and the rest of the program.
//
// TAplicacao logs every exception that reaches the event loop under "ApplicationException" and shows
// nothing. LigarServicos connects the main window to core: toasts asked by core, the restart notice,
// the exception log, the desktop's URL handler, the database backup of the support screen and the data
// module's release at the end of the shutdown.
#pragma once

#include <QApplication>
#include <QDate>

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
// The text cursor blinks while the operator works and stops, lit, after `repousoMs` without a key, a
// click, a touch or a wheel turn, as the desktop's own fields do: a counter left alone then wakes for
// nothing (each blink woke the event loop and repainted the field twice a second, all day). The next
// input brings the blinking back at the system's rate. Installed once per application (the program's
// style does it, with kRepousoCursorMs); a later call only changes the wait.
constexpr int kRepousoCursorMs = 10000;
void RepousarCursorOcioso(QApplication& app, int repousoMs = kRepousoCursorMs);
// Qt's own texts (file chooser, print and colour dialogs, context menus of edit fields) in Portuguese,
// from the system's Qt translations; false when they are not installed.
bool InstalarTraducoesQt(QCoreApplication& app);

// "Salvar em PDF": Qt's own chooser in Portuguese, opening in the user's documents folder with
// `nomeSugerido` (a file name without folder; ".pdf" added when missing). Returns the chosen path with
// ".pdf", or empty when cancelled. `filtros` (";;"-separated) and `filtroEscolhido` as QFileDialog's.
QString EscolherArquivoPdf(QWidget* pai, const QString& nomeSugerido, const QString& filtros = {},
                           QString* filtroEscolhido = nullptr);
// A file name from its parts: "<titulo> <extra> <dd-mm-aaaa>.pdf", without characters a file name
// cannot hold.
QString NomeArquivoPdf(const QString& titulo, const QString& extra, const QDate& data);

}  // namespace kv::shell
