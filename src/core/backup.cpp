#include "core/backup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <mutex>
#include <stdexcept>

#include "core/classe_usuario.h"
#include "core/formato_br.h"

namespace kv::core {

namespace {
std::mutex g_mutex;
TEnviarBackup g_enviar;
constexpr int kCopiasMantidas = 3;
}  // namespace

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
  if (!QFile::copy(QString::fromStdString(arquivo), copia))
    throw std::runtime_error("Não foi possível copiar " + arquivo + " para " + copia.toStdString() + ".");
  QFile::setPermissions(copia, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

  TEnviarBackup enviar;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    enviar = g_enviar;
  }
  if (enviar) enviar(copia.toStdString());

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
