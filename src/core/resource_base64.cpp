/*
 * Turns files and byte strings into Base64 text in lines of 76 characters and decodes such text
 * back to bytes; the encoders share one line-breaking helper, whose breaks the decoder drops.
 */
#include "core/resource_base64.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <stdexcept>

namespace kv::core {

namespace {

std::string Mime(const QByteArray& raw) {
  const QByteArray b64 = raw.toBase64();
  std::string out;
  out.reserve(static_cast<std::size_t>(b64.size() + b64.size() / 76 * 2));
  for (qsizetype i = 0; i < b64.size(); i += 76) {
    // The break precedes each line but the first, so the text never ends in one: 100 characters
    // give 76, CRLF, 24.
    if (i > 0) out += "\r\n";
    out.append(b64.constData() + i, static_cast<std::size_t>(std::min<qsizetype>(76, b64.size() - i)));
  }
  return out;
}

}  // namespace

std::string ConverterArquivoEmBase64(const std::string& path) {
  // A blank path gives empty text instead of the exception below.
  if (QString::fromStdString(path).trimmed().isEmpty()) return {};
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly))
    throw std::runtime_error("Não foi possível abrir o arquivo " + path);
  return Mime(f.readAll());
}

std::string ConverterStreamEmBase64(const std::string& bytes) { return Mime(QByteArray::fromStdString(bytes)); }

std::string CodificarBase64(const std::string& text) { return Mime(QByteArray::fromStdString(text)); }

std::string DecodificarBase64(const std::string& base64) {
  QByteArray clean;
  clean.reserve(static_cast<qsizetype>(base64.size()));
  // Whitespace must go first, since the strict decoding below fails on characters outside the
  // alphabet.
  for (char c : base64)
    if (c != '\r' && c != '\n' && c != ' ' && c != '\t') clean += c;
  auto result = QByteArray::fromBase64Encoding(clean, QByteArray::AbortOnBase64DecodingErrors);
  if (!result) throw std::invalid_argument("Texto Base64 inválido.");
  return result.decoded.toStdString();
}

}  // namespace kv::core
