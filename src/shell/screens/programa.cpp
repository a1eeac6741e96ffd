/*
 * Joins the Qt application object and the main window to core, and holds the program-wide look and
 * the PDF file naming. LigarServicos fills the ShellServices closures and core's hooks; the ones
 * that touch the window hold it through a QPointer, so a call after the window is gone does
 * nothing or takes another way out. The style, the combo box filter and the cursor's rest are set
 * up by AplicarEstiloPrograma and hang on the application object. Exceptions that escape an event
 * handler end in TAplicacao::notify, which passes them to the RegistrarExcecao closure set here.
 */
#include "shell/screens/programa.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTranslator>
#include <QUrl>

#include "core/avisos.h"
#include "core/backup.h"
#include "core/dm.h"
#include "core/encerramento.h"
#include "core/resource_device.h"
#include "shell/screens/frm_background.h"
#include "shell/screens/mensagem_pergunta.h"
#include "shell/shell_services.h"
#include "shell/worker.h"
#include "sync/sincronizacao_global.h"

namespace kv::shell {

TAplicacao::TAplicacao(int& argc, char** argv) : QApplication(argc, argv) {}

// Wraps Qt's delivery of each event, so an exception from a handler stops here instead of
// unwinding through the event loop. The event then counts as not handled (false) and the loop goes
// on with the next one. Until LigarServicos has set RegistrarExcecao, the exception is dropped
// without a record.
bool TAplicacao::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    if (ShellServices().RegistrarExcecao)
      ShellServices().RegistrarExcecao(QStringLiteral("ApplicationException"), QString(), QString::fromUtf8(e.what()));
  } catch (...) {
    if (ShellServices().RegistrarExcecao)
      ShellServices().RegistrarExcecao(QStringLiteral("ApplicationException"), QString(), QStringLiteral("erro desconhecido"));
  }
  return false;
}

QString EstiloPrograma() {
  QFile qss(QStringLiteral(":/style.qss"));
  return qss.open(QIODevice::ReadOnly) ? QString::fromUtf8(qss.readAll()) : QString();
}

namespace {

// Each combo box, as it is first polished, takes a styled delegate for its list.
class TListasTocaveis : public QObject {
 public:
  using QObject::QObject;
  // Sits on the application object, so it sees the Polish event of widgets created later, with no
  // call from the screens. A combo box that already has a QStyledItemDelegate, or a class derived
  // from it, keeps it. Returning false lets the polish itself go on.
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Polish)
      if (auto* combo = qobject_cast<QComboBox*>(o); combo && !qobject_cast<QStyledItemDelegate*>(combo->itemDelegate()))
        combo->setItemDelegate(new QStyledItemDelegate(combo));
    return false;
  }
};

// Stops the cursor's blinking after a while without input and brings it back with the next input.
class TRepousoCursor : public QObject {
 public:
  explicit TRepousoCursor(QApplication& app) : QObject(&app) {
    FEspera.setSingleShot(true);
    connect(&FEspera, &QTimer::timeout, this, [this] { Repousar(); });
    app.installEventFilter(this);
  }
  // While the cursor rests, only the interval changes: the timer stays stopped, and the next input
  // starts it with the new wait.
  void SetEspera(int ms) {
    FEspera.setInterval(ms);
    if (!FRepouso) FEspera.start();
  }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    switch (e->type()) {
      case QEvent::KeyPress:
      case QEvent::MouseButtonPress:
      case QEvent::TouchBegin:
      case QEvent::Wheel:
      case QEvent::InputMethod:
        Despertar();
        break;
      default:
        break;
    }
    return false;
  }

 private:
  void Repousar() {
    const int piscar = QApplication::cursorFlashTime();
    if (piscar <= 0) return;  // not blinking anyway
    // The system's rate is kept before it is overwritten with 0, because Despertar has nowhere
    // else to read it from.
    FPiscar = piscar;
    FRepouso = true;
    QApplication::setCursorFlashTime(0);  // the cursor stays lit
  }
  void Despertar() {
    if (FRepouso) {
      FRepouso = false;
      // Unless someone set a rate of their own meanwhile.
      if (QApplication::cursorFlashTime() == 0) QApplication::setCursorFlashTime(FPiscar);
    }
    // Restarting on each input counts the wait from the last one: with 10000 ms, a key at second 9
    // moves the rest to second 19.
    FEspera.start();
  }

  QTimer FEspera;
  bool FRepouso = false;
  int FPiscar = 0;
};

}  // namespace

void AplicarEstiloPrograma(QApplication& app) {
  app.setStyleSheet(EstiloPrograma());
  static QPointer<TListasTocaveis> filtro;
  // The filter is a child of the application, so the QPointer turns null when that application is
  // destroyed, and a later one in the same process gets its own filter. A second call on the same
  // application renews the stylesheet without filtering twice.
  if (!filtro) {
    filtro = new TListasTocaveis(&app);
    app.installEventFilter(filtro);
  }
  RepousarCursorOcioso(app);
}

void RepousarCursorOcioso(QApplication& app, int repousoMs) {
  static QPointer<TRepousoCursor> repouso;
  if (!repouso) repouso = new TRepousoCursor(app);
  repouso->SetEspera(repousoMs);
}

bool InstalarTraducoesQt(QCoreApplication& app) {
  static QPointer<QTranslator> traducao;
  if (traducao) return true;
  auto* t = new QTranslator(&app);
  // QTranslator tries the names from the most specific to the least: qtbase_pt_BR first, then
  // qtbase_pt. On failure nothing is kept, so a later call tries again; after a success the
  // QPointer makes further calls return true at once.
  if (!t->load(QLocale(QLocale::Portuguese, QLocale::Brazil), QStringLiteral("qtbase"), QStringLiteral("_"),
               QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete t;
    return false;
  }
  app.installTranslator(t);
  traducao = t;
  return true;
}

// The forbidden characters are replaced after the parts are joined, so a slash in the title is
// caught too: "Vendas  10/02" with "Caixa 1" and 5 March 2024 gives "Vendas 10-02 Caixa 1
// 05-03-2024.pdf". A blank extra or an invalid date leaves no gap, and when nothing remains the
// name is "documento.pdf".
QString NomeArquivoPdf(const QString& titulo, const QString& extra, const QDate& data) {
  QString nome = titulo.simplified();
  if (!extra.trimmed().isEmpty()) nome += QLatin1Char(' ') + extra.simplified();
  if (data.isValid()) nome += QLatin1Char(' ') + data.toString(QStringLiteral("dd-MM-yyyy"));
  static const QRegularExpression proibidos(QStringLiteral("[/\\\\:*?\"<>|]"));
  nome.replace(proibidos, QStringLiteral("-"));
  nome = nome.trimmed();
  if (nome.isEmpty()) nome = QStringLiteral("documento");
  return nome + QStringLiteral(".pdf");
}

QString EscolherArquivoPdf(QWidget* pai, const QString& nomeSugerido, const QString& filtros,
                           QString* filtroEscolhido) {
  QString pasta = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  // The documents folder may be unknown or not created yet; the chooser then opens in the home
  // folder.
  if (pasta.isEmpty() || !QDir(pasta).exists()) pasta = QDir::homePath();
  QString nome = nomeSugerido.trimmed().isEmpty() ? QStringLiteral("documento.pdf") : nomeSugerido.trimmed();
  if (!nome.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) nome += QStringLiteral(".pdf");
  QFileDialog d(pai, QStringLiteral("Salvar em PDF"), pasta,
                filtros.isEmpty() ? QStringLiteral("Arquivo PDF (*.pdf)") : filtros);
  d.setAcceptMode(QFileDialog::AcceptSave);
  d.setFileMode(QFileDialog::AnyFile);
  d.setDefaultSuffix(QStringLiteral("pdf"));
  d.setFilter(d.filter() | QDir::Hidden);  // hidden files shown
  // Qt's own dialog, so that its texts follow the program's translation.
  d.setOption(QFileDialog::DontUseNativeDialog, true);
  d.setLabelText(QFileDialog::Accept, QStringLiteral("Salvar"));
  d.setLabelText(QFileDialog::Reject, QStringLiteral("Cancelar"));
  d.setLabelText(QFileDialog::FileName, QStringLiteral("Nome do arquivo:"));
  d.setLabelText(QFileDialog::FileType, QStringLiteral("Tipo:"));
  d.setLabelText(QFileDialog::LookIn, QStringLiteral("Salvar em:"));
  d.selectFile(nome);
  // The keyboard goes back where it was (the button that asked, so Enter and Tab go on from there):
  // a window manager that gives no focus back on the dialog's close would leave it nowhere.
  const QPointer<QWidget> comFoco = QApplication::focusWidget();
  const int resposta = d.exec();
  // exec runs its own event loop, in which the widget that had the focus may be destroyed; the
  // QPointer is null then and the focus is left alone.
  if (comFoco) {
    comFoco->activateWindow();
    comFoco->setFocus(Qt::ActiveWindowFocusReason);
  }
  if (resposta != QDialog::Accepted || d.selectedFiles().isEmpty()) return {};
  if (filtroEscolhido) *filtroEscolhido = d.selectedNameFilter();
  QString f = d.selectedFiles().first();
  // The default suffix is added by Qt only to a name without one. "vendas.2024" already counts as
  // having a suffix, so it gets its ending here and becomes "vendas.2024.pdf".
  if (!f.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) f += QStringLiteral(".pdf");
  return f;
}

void AbrirEnderecoNoSistema(const QString& url) {
  // The notice names the page without its query: the web back office's sign-in link carries the
  // operator's credentials there, and the counter's screen faces the customers.
  const QString pagina = QUrl(url).adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
  // The full address goes to the system, while the closure carries just the shortened page for the
  // notice. A successful opening shows nothing.
  kv::core::AbrirUrl(url.toStdString(), [pagina](bool abriu) {
    if (auto* j = TFrmBackGround::Instance(); j && !abriu)
      j->ExibirMensagemAviso(QStringLiteral("Não foi possível abrir o endereço, verifique se existe um navegador "
                                            "instalado:\r\n") + pagina,
                             QStringLiteral("aviso"), QStringLiteral("TopCentro"), 6);
  });
}

void LigarServicos(TFrmBackGround& janela) {
  auto& s = ShellServices();
  s.RegistrarExcecao = [](const QString& tag, const QString& unidade, const QString& mensagem) {
    kv::core::TDM::Instance().RegistrarExcecao(mensagem.toStdString(), tag.toStdString(), unidade.toStdString());
  };
  s.AbrirUrl = AbrirEnderecoNoSistema;
  // Failures leave this closure as exceptions whose text is the reason; the support screen's
  // backup catches them and shows it. The copies go to a "backup" folder beside the database file,
  // and mkpath also succeeds when that folder is already there.
  s.BackupBanco = [] {
    auto& dm = kv::core::TDM::Instance();
    const QString arquivo = QString::fromStdString(dm.DatabasePath());
    if (!QFile::exists(arquivo)) throw std::runtime_error("Banco de dados não encontrado: " + arquivo.toStdString());
    const QString pasta = QFileInfo(arquivo).absolutePath() + QStringLiteral("/backup/");
    if (!QDir().mkpath(pasta)) throw std::runtime_error("Não foi possível criar a pasta " + pasta.toStdString());
    if (dm.EfetuarBackupArquivo) {
      dm.EfetuarBackupArquivo(arquivo.toStdString(), pasta.toStdString());
    } else {
      // The time stamp goes in front of the database's own file name: 5 March 2024 at 14:07:09
      // gives "050324140709_" plus the name. QFile::copy does not overwrite, so a second copy
      // within the same second fails and is reported.
      const QString destino =
          pasta + QDateTime::currentDateTime().toString(QStringLiteral("ddMMyyhhmmss_")) + QFileInfo(arquivo).fileName();
      if (!QFile::copy(arquivo, destino)) throw std::runtime_error("Não foi possível copiar " + arquivo.toStdString());
      // The copy holds the same data as the database, so its access is narrowed to the owner, to
      // read and write.
      QFile::setPermissions(destino, QFile::ReadOwner | QFile::WriteOwner);
    }
  };

  // Backups go up to the server's temporary storage; a copy that could not be sent is an error.
  kv::core::DefinirEnvioBackup([](const std::string& arquivo) {
    // An empty address means that the upload failed; it becomes an exception because this hook
    // returns nothing its caller could check.
    if (kv::sync::Sincronizacao().Interno().ArquivoGerarUrl(arquivo, "temporario").empty())
      throw std::runtime_error("Não foi possível enviar a cópia de segurança ao servidor.");
  });

  // The hooks below live in core and can outlast the window, so they hold this QPointer by value
  // and test it, rather than keep the reference passed in.
  QPointer<TFrmBackGround> w(&janela);
  kv::core::DefinirExibidorToast([w](const std::string& texto, const std::string& tipo, const std::string& posicao,
                                     int segundos) {
    // core says "informacao" where the toast's kind is "info"
    const QString kind = tipo == "informacao" ? QStringLiteral("info") : QString::fromStdString(tipo);
    if (w) w->ExibirMensagemAviso(QString::fromStdString(texto), kind, QString::fromStdString(posicao), segundos);
  });
  kv::core::DefinirAvisoReiniciar([](const std::string& texto, std::function<void()> aoFechar) {
    // MyShowMessage belongs to the main thread, so the notice is handed over to it; text and
    // closure are copied because the call may run after this hook has returned.
    RunOnMainThread([texto, aoFechar] { MyShowMessage(QString::fromStdString(texto), aoFechar, QStringLiteral("Ok"), QStringLiteral("informacao")); }, false);
  });
  // A program told to end ends: no closing question (its "Não" would leave it running, after a reset
  // on a deleted database).
  kv::core::DefinirEncerramento([w] {
    // The closing waits for the next turn of the event loop, so the code that asked for the end
    // returns before the components are destroyed. With the window as context, the timer does
    // nothing if the window goes first. Without a window the event loop is simply told to quit.
    if (w)
      QTimer::singleShot(0, w, [w] {
        if (w) w->DestruirComponentesEFechar();
      });
    else if (QCoreApplication::instance())
      QCoreApplication::quit();
  });
  kv::core::TDM::Instance().MostrarErro = [w](const std::string& m) {
    if (w) w->ExibirMensagemAviso(QString::fromStdString(m), QStringLiteral("erro"), QStringLiteral("TopCentro"), 5);
  };
  janela.Shutdown().Set("DM", [] { kv::core::TDM::Instance().DataModuleDestroy(); });
}

}  // namespace kv::shell
