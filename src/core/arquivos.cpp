/*
 * Reads and writes whole text files and cuts names and bases out of URL text. Reading tests the
 * byte-order marks first, then strict UTF-8, and only then falls back to Windows-1252. The URL
 * helpers just search the text and do not validate it.
 */
#include "core/arquivos.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>

#include "core/cp1252.h"

namespace kv::core {

std::string LerArquivoTexto(const std::string& path) {
  QFile f(QString::fromStdString(path));
  if (path.empty() || !f.exists() || !f.open(QIODevice::ReadOnly)) return {};
  const QByteArray data = f.readAll();
  if (data.startsWith("\xEF\xBB\xBF")) return data.mid(3).toStdString();
  if (data.startsWith("\xFF\xFE")) {
    QStringDecoder dec(QStringDecoder::Utf16LE);
    return QString(dec(data.mid(2))).toStdString();
  }
  if (data.startsWith("\xFE\xFF")) {
    QStringDecoder dec(QStringDecoder::Utf16BE);
    return QString(dec(data.mid(2))).toStdString();
  }
  // Stateless makes a sequence cut off at the end count as an error. A Windows-1252 file ending in
  // a lone 0xE9 would otherwise pass as UTF-8 and lose that letter.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = utf8(data);
  if (!utf8.hasError()) return text.toStdString();
  return Cp1252ParaUtf8(data.toStdString());
}

bool SalvarArquivoTexto(const std::string& path, const std::string& text, bool privateFile) {
  if (path.empty()) return false;
  const QString p = QString::fromStdString(path);
  QDir().mkpath(QFileInfo(p).absolutePath());
  QSaveFile f(p);
  if (!f.open(QIODevice::WriteOnly)) return false;
  // Narrowed before any text is written, so the temporary file does not hold private text under
  // wider permissions.
  if (privateFile) f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  if (f.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
    f.cancelWriting();
    return false;
  }
  if (!f.commit()) return false;
  if (privateFile) QFile::setPermissions(p, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  return true;
}

std::string ExtrairNomeArquivoUrl(const std::string& url) {
  const auto p = url.find_last_of("/:");
  return p == std::string::npos ? url : url.substr(p + 1);
}

std::string ExtrairBaseUrl(const std::string& url) {
  std::size_t pos = 0;
  for (int i = 0; i < 3; ++i) {
    pos = url.find('/', pos);
    if (pos == std::string::npos) return url;
    ++pos;
  }
  return url.substr(0, pos);
}

bool EhUrl(const std::string& text) {
  static const QRegularExpression http(QStringLiteral("^https?://"), QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression ftp(QStringLiteral("^ftp://"), QRegularExpression::CaseInsensitiveOption);
  const QString t = QString::fromStdString(text);
  return http.match(t).hasMatch() || ftp.match(t).hasMatch();
}

}  // namespace kv::core
