#include "core/backup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "core/classe_usuario.h"
#include "core/db/query.h"
#include "core/dm.h"
#include "core/formato_br.h"
#include "core/mensagens_erro.h"

namespace kv::core {

namespace {
std::mutex g_mutex;
TEnviarBackup g_enviar;
// Held for the whole of a copy of the open database: a frozen state seen while holding it belongs to
// no running copy.
std::mutex g_copiaMutex;
constexpr int kCopiasMantidas = 3;
constexpr const char* kUnidade = "backup";

// The file is the database the data module has open.
bool BancoAberto(const std::string& arquivo) {
  auto& c = DM().conexaoEscrita;
  if (!c.Connected()) return false;
  const QFileInfo a(QString::fromStdString(arquivo)), b(QString::fromStdString(c.Params().database));
  return a.exists() && b.exists() && a.canonicalFilePath() == b.canonicalFilePath();
}

void AlterarEstadoBackup(TDM& dm, const char* sql) {
  dm.ExecInTransaction(dm.transacaoEscrita, [&] {
    db::Query q(dm.conexaoEscrita, &dm.transacaoEscrita);
    q.ExecSQL(sql);
  });
}

// 0 normal, 1 frozen (stalled), 2 merging the delta file back.
int EstadoBackup(TDM& dm) {
  db::Query q(dm.conexaoEscrita);
  q.Open("select mon$backup_state from mon$database");
  return q.Eof() ? 0 : q.Fields(0).AsInteger();
}

void Etapa(const char* e) {
  if (EtapaBackup()) EtapaBackup()(e);
}

// Logs the cause and raises the operator's text.
[[noreturn]] void Falhar(const std::string& texto, const std::string& causa, const char* funcao) {
  try {
    DM().RegistrarExcecao(texto + " " + causa, funcao, kUnidade);
  } catch (...) {
  }
  throw EBackup(texto);
}

// Ends a frozen state while holding g_copiaMutex (so no copy of this program holds it).
bool EncerrarCongelamento(TDM& dm) {
  int estado = 0;
  try {
    estado = EstadoBackup(dm);
    if (estado == 0) return false;
    AlterarEstadoBackup(dm, "ALTER DATABASE END BACKUP");
  } catch (const std::exception& e) {
    Falhar("Não foi possível liberar o banco de dados de uma cópia de segurança interrompida.", CausaTecnica(e),
           "EncerrarBackupInterrompido");
  }
  try {
    DM().RegistrarExcecao("Cópia de segurança interrompida encontrada (estado " + std::to_string(estado) +
                              "); o banco de dados foi liberado.",
                          "EncerrarBackupInterrompido", kUnidade);
  } catch (...) {
  }
  return true;
}

// Copies a file's bytes into a new file (mode 0600, never over an existing one) and flushes it.
void CopiarBytes(const std::string& origem, const std::string& destino) {
  const int in = ::open(origem.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) throw std::runtime_error("open " + origem + ": " + std::strerror(errno));
  const int out = ::open(destino.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (out < 0) {
    const int err = errno;
    ::close(in);
    throw std::runtime_error("open " + destino + ": " + std::strerror(err));
  }
  std::string erro;
  std::vector<char> buf(1 << 20);
  bool primeiro = true;
  for (;;) {
    const ssize_t n = ::read(in, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      erro = "read " + origem + ": " + std::strerror(errno);
      break;
    }
    if (n == 0) break;
    for (ssize_t feito = 0; feito < n;) {
      const ssize_t w = ::write(out, buf.data() + feito, static_cast<size_t>(n - feito));
      if (w < 0) {
        if (errno == EINTR) continue;
        erro = "write " + destino + ": " + std::strerror(errno);
        break;
      }
      feito += w;
    }
    if (!erro.empty()) break;
    if (primeiro) {
      primeiro = false;
      Etapa("copiando");
    }
  }
  if (erro.empty() && ::fsync(out) != 0) erro = "fsync " + destino + ": " + std::strerror(errno);
  ::close(in);
  if (::close(out) != 0 && erro.empty()) erro = "close " + destino + ": " + std::strerror(errno);
  if (!erro.empty()) throw std::runtime_error(erro);
}

// Gives the finished temporary file its name without ever replacing a file, and makes the rename
// durable.
void PorNoLugar(const std::string& temporario, const std::string& destino) {
  if (::link(temporario.c_str(), destino.c_str()) == 0) {
    ::unlink(temporario.c_str());
  } else {
    // A folder on a file system without hard links: the name was checked free under the copy's lock.
    const int err = errno;
    const bool semLinks = err == EPERM || err == EOPNOTSUPP || err == ENOSYS;
    if (!semLinks || QFileInfo::exists(QString::fromStdString(destino)) ||
        ::rename(temporario.c_str(), destino.c_str()) != 0)
      throw std::runtime_error("link " + destino + ": " + std::strerror(semLinks ? errno : err));
  }
  const std::string pasta = QFileInfo(QString::fromStdString(destino)).absolutePath().toStdString();
  const int d = ::open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (d >= 0) {
    ::fsync(d);
    ::close(d);
  }
}

// Validates a database file no connection holds (gfix -v -full, which also puts the pages' change
// numbers right); `saida` gets what it reported. False when it could not run.
bool ValidarArquivo(const std::string& arquivo, std::string& saida) {
  QProcess p;
  p.start(QStringLiteral("gfix"), {QStringLiteral("-v"), QStringLiteral("-full"), QStringLiteral("-user"),
                                   QStringLiteral("SYSDBA"), QString::fromStdString(arquivo)});
  const bool terminou = p.waitForFinished(600000);
  saida = QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError()).simplified().toStdString();
  if (terminou && p.exitStatus() == QProcess::NormalExit) return true;
  if (p.error() == QProcess::FailedToStart) saida = "gfix não encontrado";
  if (p.state() != QProcess::NotRunning) {
    p.kill();
    p.waitForFinished(5000);
  }
  return false;
}

// Removes what stopped copies left in a folder (called while holding g_copiaMutex).
void RemoverCopiasParciais(const QString& pasta) {
  const QDir dir(pasta);
  for (const QString& f : dir.entryList({QStringLiteral("*") + QString::fromLatin1(kSufixoCopiaParcial)}, QDir::Files))
    QFile::remove(dir.filePath(f));
}

}  // namespace

std::function<void(const char*)>& EtapaBackup() {
  static std::function<void(const char*)> f;
  return f;
}

void RemoverMarcaCopia(const std::string& banco) {
  if (!banco.empty()) QFile::remove(QString::fromStdString(banco + kSufixoMarcaCopia));
}

std::string ValidarAposCopia(const std::string& banco) {
  const QString marca = QString::fromStdString(banco + kSufixoMarcaCopia);
  if (banco.empty() || !QFileInfo::exists(marca)) return {};
  if (!QFileInfo::exists(QString::fromStdString(banco))) {
    QFile::remove(marca);
    return {};
  }
  std::string saida;
  if (!ValidarArquivo(banco, saida))
    return "Banco de dados copiado desde a última abertura; a validação não pôde ser feita (" + saida + ").";
  QFile::remove(marca);
  // Only a validation that found something is worth a line in the log.
  return saida.empty() ? std::string() : "Banco de dados copiado desde a última abertura; validado (" + saida + ").";
}

bool EncerrarBackupInterrompido(TDM& dm) {
  auto& c = dm.conexaoEscrita;
  if (!c.Connected()) return false;
  // The engine keeps a frozen database's writes in <file>.delta: without that file there is nothing
  // to end, and the opening pays for no query.
  if (!QFileInfo::exists(QString::fromStdString(c.Params().database + ".delta"))) return false;
  std::lock_guard<std::mutex> lock(g_copiaMutex);
  return EncerrarCongelamento(dm);
}

void CopiarBancoEmUso(const std::string& origem, const std::string& destino) {
  std::lock_guard<std::mutex> lock(g_copiaMutex);
  const QString alvo = QString::fromStdString(destino);
  const std::string temporario = destino + kSufixoCopiaParcial;
  RemoverCopiasParciais(QFileInfo(alvo).absolutePath());
  if (QFileInfo::exists(alvo)) throw EBackup("Já existe uma cópia com o nome " + destino + ".");
  // A copy stopped half-way left the database frozen: it is released before this one begins.
  auto& dm = DM();
  EncerrarCongelamento(dm);
  // Marked until the next opening has validated the file (see kSufixoMarcaCopia).
  {
    QFile marca(QString::fromStdString(dm.conexaoEscrita.Params().database + kSufixoMarcaCopia));
    if (marca.open(QIODevice::WriteOnly)) marca.close();
  }
  try {
    AlterarEstadoBackup(dm, "ALTER DATABASE BEGIN BACKUP");
  } catch (const std::exception& e) {
    Falhar("Não foi possível preparar o banco de dados para a cópia de segurança.", CausaTecnica(e), "CopiarBancoEmUso");
  }
  Etapa("congelado");
  std::string erro;
  try {
    CopiarBytes(origem, temporario);
    Etapa("copiado");
  } catch (const std::exception& e) {
    erro = e.what();
  }
  // The live database leaves the backup state whatever happened to the copy.
  std::string erroLiberar;
  try {
    AlterarEstadoBackup(dm, "ALTER DATABASE END BACKUP");
  } catch (const std::exception& e) {
    erroLiberar = CausaTecnica(e);
  }
  if (!erro.empty()) {
    QFile::remove(QString::fromStdString(temporario));
    Falhar("Não foi possível copiar o banco de dados para a pasta de backup.", erro + " " + erroLiberar,
           "CopiarBancoEmUso");
  }
  if (!erroLiberar.empty()) {
    QFile::remove(QString::fromStdString(temporario));
    Falhar("Não foi possível liberar o banco de dados depois da cópia de segurança.", erroLiberar, "CopiarBancoEmUso");
  }
  Etapa("liberado");
  // The copy still says "backup in progress": nbackup -F marks it a normal database of its own.
  QProcess p;
  p.start(QStringLiteral("nbackup"), {QStringLiteral("-F"), QString::fromStdString(temporario)});
  const bool terminou = p.waitForFinished(120000);
  if (!terminou || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    const std::string causa = p.error() == QProcess::FailedToStart
                                  ? std::string("nbackup não encontrado")
                                  : QString::fromLocal8Bit(p.readAllStandardError()).trimmed().toStdString();
    if (p.state() != QProcess::NotRunning) {
      p.kill();
      p.waitForFinished(5000);
    }
    QFile::remove(QString::fromStdString(temporario));
    Falhar("Não foi possível preparar a cópia do banco de dados.", causa, "CopiarBancoEmUso");
  }
  // nbackup rewrote the header: flushed before the copy takes its name.
  if (const int fd = ::open(temporario.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
  // The copy's pages get their change numbers right before it takes its name (see kSufixoMarcaCopia). A
  // copy that could not be validated is still a whole database: the cause goes to the log.
  if (std::string saida; !ValidarArquivo(temporario, saida)) {
    try {
      DM().RegistrarExcecao("A cópia de segurança não pôde ser validada (" + saida + ").", "CopiarBancoEmUso", kUnidade);
    } catch (...) {
    }
  }
  Etapa("preparado");
  try {
    PorNoLugar(temporario, destino);
  } catch (const std::exception& e) {
    QFile::remove(QString::fromStdString(temporario));
    Falhar("Não foi possível gravar a cópia do banco de dados na pasta de backup.", e.what(), "CopiarBancoEmUso");
  }
  Etapa("renomeado");
}

void DefinirEnvioBackup(TEnviarBackup enviar) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_enviar = std::move(enviar);
}

std::string NomeCopiaBackup(const std::string& arquivo, const QDateTime& quando, const std::string& email) {
  const std::string nome = QFileInfo(QString::fromStdString(arquivo)).fileName().toStdString();
  std::string out = FormatDateTimeBR("ddmmyyhhnnss", quando) + "_";
  if (!email.empty()) out += email + "_";
  return out + nome;
}

std::string EfetuarBackupArquivo(const std::string& arquivo, const std::string& pastaBackup) {
  const std::string email = Usuario().DadosUsuario().Email;
  QString pasta = QString::fromStdString(pastaBackup);
  if (!pasta.endsWith('/')) pasta += '/';
  if (!QDir().mkpath(pasta)) Falhar("Não foi possível criar a pasta de backup.", pasta.toStdString(), "EfetuarBackupArquivo");
  const QString copia = pasta + QString::fromStdString(NomeCopiaBackup(arquivo, QDateTime::currentDateTime(), email));
  if (QFile::exists(copia)) throw EBackup("Já existe uma cópia com o nome " + copia.toStdString() + ".");
  if (BancoAberto(arquivo)) {
    CopiarBancoEmUso(arquivo, copia.toStdString());
  } else {
    // A file no connection writes: copied under the temporary name, then put in place.
    const std::string temporario = copia.toStdString() + kSufixoCopiaParcial;
    try {
      {
        std::lock_guard<std::mutex> lock(g_copiaMutex);
        RemoverCopiasParciais(pasta);
      }
      CopiarBytes(arquivo, temporario);
      PorNoLugar(temporario, copia.toStdString());
    } catch (const std::exception& e) {
      QFile::remove(QString::fromStdString(temporario));
      Falhar("Não foi possível copiar o banco de dados para a pasta de backup.", e.what(), "EfetuarBackupArquivo");
    }
  }
  QFile::setPermissions(copia, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

  TEnviarBackup enviar;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    enviar = g_enviar;
  }
  if (enviar) {
    try {
      enviar(copia.toStdString());
    } catch (const std::exception& e) {
      throw EEnvioBackup(copia.toStdString(), TratarFalha(e, "EfetuarBackupArquivo", kUnidade));
    }
  }

  // The user's copies of this file, newest first by the time in their names.
  const QString nome = QFileInfo(QString::fromStdString(arquivo)).fileName();
  const QString userPart = email.empty() ? QString() : QRegularExpression::escape(QString::fromStdString(email)) + "_";
  const QRegularExpression re("^(\\d\\d)(\\d\\d)(\\d\\d)(\\d{6})_" + userPart + QRegularExpression::escape(nome) + "$");
  std::vector<std::pair<QString, QString>> copias;  // (sortable time, file name)
  for (const QString& f : QDir(pasta).entryList(QDir::Files)) {
    const auto m = re.match(f);
    if (m.hasMatch()) copias.emplace_back(m.captured(3) + m.captured(2) + m.captured(1) + m.captured(4), f);
  }
  std::sort(copias.begin(), copias.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  const QString propria = QFileInfo(copia).fileName();
  for (std::size_t i = kCopiasMantidas; i < copias.size(); ++i)
    if (copias[i].second != propria) QFile::remove(pasta + copias[i].second);
  return copia.toStdString();
}

}  // namespace kv::core
