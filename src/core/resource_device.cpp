/*
 * Derives the program's version numbers and the device's identity from compiled-in constants and
 * system files, and routes program ending and link opening to Qt or to installed routines. The
 * token is built on the data folder and the hardware identifier, which is computed only while no
 * token file exists. Ending and restarting share two replaceable routines behind one mutex; each
 * is copied out under the lock and called after it is released. A restart passes through the
 * notice, when one is installed, and then takes the ordinary ending path.
 */
#include "core/resource_device.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <QUrl>
#include <atomic>
#include <memory>
#include <mutex>
#include <utility>
#include <stdexcept>

#include "core/arquivos.h"
#include "core/data_folder.h"
#include "core/enderecos.h"
#include "core/resource_thread.h"
#include "core/encerramento.h"

#ifndef KV_VERSION
#define KV_VERSION "0.0.0"
#endif

#include <limits>

namespace kv::core {

std::string PegarDiretorioAplicacao() {
  std::string dir = DataFolder();
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

int VersaoParaInteiro(const std::string& versionText) {
  // Every digit of the text, in order, read as one integer: 2.0.32.1 gives 20321.
  bool any = false;
  // Wider than the result: the check after each digit keeps the value within int, so the next
  // multiplication by ten cannot overflow. Text too large for int gives -1, the same answer as
  // text without digits.
  long long value = 0;
  for (char c : versionText) {
    if (c < '0' || c > '9') continue;
    any = true;
    value = value * 10 + (c - '0');
    if (value > std::numeric_limits<int>::max()) return -1;
  }
  return any ? static_cast<int>(value) : -1;
}

namespace {

// The compiled-in version as four dotted parts (a three-part version gets ".0").
std::string VersaoQuatroPartes() {
  std::string v = KV_VERSION;
  int dots = 0;
  for (char c : v) dots += c == '.';
  while (dots++ < 3) v += ".0";
  return v;
}

}  // namespace

// The parts are completed before the digits are joined, so 1.2.3 gives 1230 and not 123.
int PegarVersaoAplicativo() { return VersaoParaInteiro(VersaoQuatroPartes()); }

std::string PegarVersaoWindows() {
  const QString v = QSysInfo::productVersion();
  if (!v.isEmpty() && v != "unknown") return v.toStdString();
  return QSysInfo::kernelVersion().toStdString();
}

// The name the server's device registry knows this program's devices by ("dis_sistema_operacional");
// the system's own version goes beside it.
std::string PegarSistemaOperacional() { return "WINDOWS"; }

std::string PegarNomeDispositivo() {
  const QString host = QSysInfo::machineHostName().trimmed();
  if (host.isEmpty()) return " " + PegarVersaoWindows();
  return host.toStdString();
}

std::string PegarIdentificadorHardwareDe(const std::string& netClassDir, const std::string& machineIdFile) {
  std::string result;
  try {
    QDir dir(QString::fromStdString(netClassDir));
    // Name order settles which adapter wins: with eth0 and wlan0 both readable, the result is
    // wlan0's address.
    const QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QString& name : names) {
      if (name == "lo") continue;
      QFile f(dir.filePath(name) + "/address");
      // An adapter whose address cannot be opened leaves the previous result standing, unlike one
      // whose address reads as empty, which clears it.
      if (!f.open(QIODevice::ReadOnly)) continue;
      const QString addr = QString::fromLatin1(f.readAll()).trimmed();
      // Each adapter replaces the previous one; one without address bytes gives an empty result.
      result = addr.toUpper().replace(':', '-').toStdString();
    }
  } catch (...) {
  }
  if (!result.empty()) return result;
  QFile mid(QString::fromStdString(machineIdFile));
  // Stays in use when the machine id is unreadable or shorter than eight characters, giving
  // 0000-0000.
  QString hex = "00000000";
  if (mid.open(QIODevice::ReadOnly)) {
    const QString id = QString::fromLatin1(mid.readAll()).trimmed().toUpper();
    if (id.size() >= 8) hex = id.left(8);
  }
  return (hex.left(4) + "-" + hex.mid(4, 4)).toStdString();
}

std::string PegarIdentificadorHardware() {
  return PegarIdentificadorHardwareDe("/sys/class/net", "/etc/machine-id");
}

std::string PegarDeviceToken() {
  static std::mutex m;
  // Held from the existence check to the write, so that two threads of this process cannot both
  // create the token.
  std::lock_guard<std::mutex> lock(m);
  const QString path = QString::fromStdString(PegarDiretorioAplicacao()) + "deviceToken.txt";
  QFile f(path);
  if (f.exists()) {
    if (!f.open(QIODevice::ReadOnly))
      throw std::runtime_error("Não foi possível ler o arquivo deviceToken.txt: " + f.errorString().toStdString());
    QString t = QString::fromUtf8(f.readAll());
    // Pairs go before lone line feeds; in the opposite order the carriage return of each pair
    // would stay in the token.
    t.remove(QStringLiteral("\r\n"));
    // Mends: a file ending in a lone line feed (as Linux editors save it) would give a token with a line
    // break, and the server would take the device for another one at every login and in every log row.
    t.remove(u'\n');
    return t.toUpper().toStdString();
  }
  const std::string token = QString::fromStdString(PegarIdentificadorHardware()).trimmed().toStdString();
  // The token is returned only once it is stored; otherwise a later change of adapter could give
  // this device a different one.
  if (!SalvarArquivoTexto(path.toStdString(), token))
    throw std::runtime_error("Não foi possível gravar o arquivo deviceToken.txt.");
  return token;
}

TEXEVersionData LerDadosVersaoExecutavel() {
  TEXEVersionData d;
  d.CompanyName = "Korvessa";
  d.FileDescription = "Korvessa Local";
  d.FileVersion = VersaoQuatroPartes();
  d.InternalName = "korvessa-local";
  d.LegalCopyright = "Korvessa";
  d.OriginalFileName = "korvessa-local";
  d.ProductName = "Korvessa Local";
  d.ProductVersion = KV_VERSION;
  d.ProgramID = "KorvessaLocal";
  return d;
}

std::string PegarIdentificadorAplicativo() { return LerDadosVersaoExecutavel().ProgramID; }

namespace {
// Guards both routines below; the flag is atomic and needs no lock.
std::mutex g_avisoMutex;
TAvisoReiniciar g_aviso;
std::function<void()> g_encerrar;
std::atomic<bool> g_bancoApagado{false};
}  // namespace

bool BancoApagado() { return g_bancoApagado; }
void MarcarBancoApagado(bool apagado) { g_bancoApagado = apagado; }

void DefinirEncerramento(std::function<void()> encerrar) {
  std::lock_guard<std::mutex> lock(g_avisoMutex);
  g_encerrar = std::move(encerrar);
}

void EncerrarAplicacao() {
  std::function<void()> encerrar;
  {
    std::lock_guard<std::mutex> lock(g_avisoMutex);
    // Copied so that the call happens without the mutex, which is not recursive: a routine that
    // installs another one would otherwise deadlock.
    encerrar = g_encerrar;
  }
  RunOnMainThread([encerrar] {
    if (encerrar)
      encerrar();
    else if (QCoreApplication::instance())
      QCoreApplication::quit();
  }, false);
}

void DefinirAvisoReiniciar(TAvisoReiniciar aviso) {
  std::lock_guard<std::mutex> lock(g_avisoMutex);
  g_aviso = std::move(aviso);
}

void RestartApplication() {
  TAvisoReiniciar aviso;
  {
    std::lock_guard<std::mutex> lock(g_avisoMutex);
    aviso = g_aviso;
  }
  if (!aviso) {
    EncerrarAplicacao();
    return;
  }
  // The ending routine is looked up when the notice closes, so one installed while it is showing
  // is the one used.
  RunOnMainThread([aviso] { aviso("Reabra o Korvessa para logar novamente...", [] { EncerrarAplicacao(); }); },
                  false);
}

void AbrirUrl(const std::string& url, std::function<void(bool abriu)> resultado) {
  const QString u = QString::fromStdString(url).trimmed();
  if (u.isEmpty()) return;
  if (!resultado) {
    QProcess::startDetached(QStringLiteral("xdg-open"), {u});
    return;
  }
  // The handler may stay in the foreground with the browser it started: after two seconds it
  // counts as done and is left running on its own (the shell exits, the handler is not killed).
  auto* p = new QProcess;
  // Shared because both signal connections hold a copy of the responder; emptying it before the
  // call lets the result be delivered at most once.
  auto r = std::make_shared<std::function<void(bool)>>(std::move(resultado));
  const auto responder = [p, r](bool ok) {
    if (*r) std::exchange(*r, nullptr)(ok);
    // Deletion is deferred because this runs inside a signal of the process object itself.
    p->deleteLater();
  };
  QObject::connect(p, &QProcess::finished, p, [responder](int codigo, QProcess::ExitStatus status) {
    responder(status == QProcess::NormalExit && codigo == 0);
  });
  QObject::connect(p, &QProcess::errorOccurred, p, [responder](QProcess::ProcessError e) {
    // A process that never starts emits no finished signal, so it is answered here; a crash does
    // emit it and is answered above as false.
    if (e == QProcess::FailedToStart) responder(false);
  });
  // The address travels as the positional argument $1 ("abrir" fills $0), so the shell does not
  // parse its characters as commands. Ten waits of 0.2 s make the two seconds; a handler ending
  // sooner passes on its own exit code.
  p->start(QStringLiteral("/bin/sh"),
           {QStringLiteral("-c"),
            QStringLiteral("command -v xdg-open >/dev/null || exit 127; xdg-open \"$1\" >/dev/null 2>&1 & a=$!; "
                           "for i in 1 2 3 4 5 6 7 8 9 10; do sleep 0.2; kill -0 $a 2>/dev/null || { wait $a; exit $?; }; "
                           "done; exit 0"),
            QStringLiteral("abrir"), u});
}

std::string MontarLinkWhatsapp(const std::string& telefone, const std::string& texto) {
  if (telefone.empty()) return {};
  // Encoding keeps the text inside its own parameter: "a & b" becomes "a%20%26%20b", where a bare
  // & would start another one.
  const QByteArray encoded = QUrl::toPercentEncoding(QString::fromStdString(texto));
  return EnderecoBase(kEnderecoWhatsapp) + "/send?phone=" + telefone + "&text=" + encoded.toStdString();
}

void AbrirWhatsapp(const std::string& telefone, const std::string& texto) {
  const std::string link = MontarLinkWhatsapp(telefone, texto);
  if (!link.empty()) AbrirUrl(link);
}

}  // namespace kv::core
