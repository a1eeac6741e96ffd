#include "core/backup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <mutex>
#include <stdexcept>

#include "core/classe_usuario.h"
#include "core/db/query.h"
#include "core/dm.h"
#include "core/formato_br.h"

namespace kv::core {

namespace {
std::mutex g_mutex;
TEnviarBackup g_enviar;
constexpr int kCopiasMantidas = 3;

// The file is the database the data module has open.
bool BancoAberto(const std::string& arquivo) {
  auto& c = DM().conexaoEscrita;
  if (!c.Connected()) return false;
  const QFileInfo a(QString::fromStdString(arquivo)), b(QString::fromStdString(c.Params().database));
  return a.exists() && b.exists() && a.canonicalFilePath() == b.canonicalFilePath();
}

void AlterarEstadoBackup(const char* sql) {
  auto& dm = DM();
  dm.ExecInTransaction(dm.transacaoEscrita, [&] {
    db::Query q(dm.conexaoEscrita, &dm.transacaoEscrita);
    q.ExecSQL(sql);
  });
}

}  // namespace

void CopiarBancoEmUso(const std::string& origem, const std::string& destino) {
  const QString alvo = QString::fromStdString(destino);
  AlterarEstadoBackup("ALTER DATABASE BEGIN BACKUP");
  bool copiado = false;
  std::string erro;
  try {
    copiado = QFile::copy(QString::fromStdString(origem), alvo);
    if (!copiado) erro = "Não foi possível copiar " + origem + " para " + destino + ".";
  } catch (const std::exception& e) {
    erro = e.what();
  }
  // The live database leaves the backup state whatever happened to the copy.
  AlterarEstadoBackup("ALTER DATABASE END BACKUP");
  if (!copiado) {
    QFile::remove(alvo);
    throw std::runtime_error(erro);
  }
  QFile::setPermissions(alvo, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  // The copy still says "backup in progress": nbackup -F marks it a normal database of its own.
  QProcess p;
  p.start(QStringLiteral("nbackup"), {QStringLiteral("-F"), alvo});
  const bool terminou = p.waitForFinished(120000);
  if (!terminou || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    const std::string causa = p.error() == QProcess::FailedToStart
                                  ? std::string("o utilitário nbackup não foi encontrado")
                                  : QString::fromLocal8Bit(p.readAllStandardError()).trimmed().toStdString();
    QFile::remove(alvo);
    throw std::runtime_error("Não foi possível preparar a cópia do banco de dados (" + causa + ").");
  }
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
  QDir().mkpath(pasta);
  const QString copia = pasta + QString::fromStdString(NomeCopiaBackup(arquivo, QDateTime::currentDateTime(), email));
  if (QFile::exists(copia)) throw std::runtime_error("A cópia " + copia.toStdString() + " já existe.");
  if (BancoAberto(arquivo)) {
    CopiarBancoEmUso(arquivo, copia.toStdString());
  } else if (!QFile::copy(QString::fromStdString(arquivo), copia)) {
    throw std::runtime_error("Não foi possível copiar " + arquivo + " para " + copia.toStdString() + ".");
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
      throw EEnvioBackup(copia.toStdString(), e.what());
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
