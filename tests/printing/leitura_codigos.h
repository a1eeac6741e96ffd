// Reading printed codes back (the pictures the receipt printer gets as ESC * 33 column bands, the QR
// codes and barcodes of a page picture, a PDF page rendered back by pdftoppm), and the bytes a text
// makes: through the driver into the in-process port and as posprinter-dump prints them.
#pragma once

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include <QImage>
#include <QProcess>
#include <QString>
#include <string>
#include <vector>

#include "printing/krv_pos_printer.h"
#include "printing_test_util.h"
#include "qr_bandas.h"
#include "support/test_env.h"

namespace kv::printing::test {

// Every picture of the bytes (runs of ESC * 33 bands), each read back as a QR code, in order.
inline std::vector<std::string> LerQrsDasImagens(const ByteString& b) {
  std::vector<std::string> r;
  size_t i = b.find("\x1B\x2A\x21");
  while (i != std::string::npos) {
    std::vector<ByteString> bandas;
    int largura = 0;
    while (i + 5 <= b.size() && b.compare(i, 3, "\x1B\x2A\x21") == 0) {
      const int n = static_cast<uint8_t>(b[i + 3]) | (static_cast<uint8_t>(b[i + 4]) << 8);
      largura = n;
      bandas.push_back(b.substr(i + 5, static_cast<size_t>(n) * 3));
      i += 5 + static_cast<size_t>(n) * 3 + 1;  // the line feed after each band
    }
    r.push_back(LerQrDasBandas(bandas, largura));
    i = b.find("\x1B\x2A\x21", i);
  }
  return r;
}

// The first picture of the bytes read back as a QR code.
inline std::string LerQrDaImagem(const ByteString& b) {
  const auto r = LerQrsDasImagens(b);
  return r.empty() ? std::string() : r.front();
}

// Every code of `formato` in a picture, top to bottom.
inline ZXing::Results LerCodigos(const QImage& imagem, ZXing::BarcodeFormat formato) {
  const QImage img = imagem.convertToFormat(QImage::Format_Grayscale8);
  std::vector<uint8_t> lum(static_cast<size_t>(img.width()) * img.height());
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) lum[static_cast<size_t>(y) * img.width() + x] = qGray(img.pixel(x, y));
  ZXing::DecodeHints dicas;
  dicas.setFormats(formato);
  dicas.setTryHarder(true);
  const ZXing::ImageView vista(lum.data(), img.width(), img.height(), ZXing::ImageFormat::Lum);
  if (formato == ZXing::BarcodeFormat::QRCode) return ZXing::ReadBarcodes(vista, dicas);
  // Linear codes one at a time: zxing-cpp 1.4 cannot merge the rows of several linear results.
  ZXing::Results r;
  auto um = ZXing::ReadBarcode(vista, dicas);
  if (um.isValid()) r.push_back(um);
  return r;
}

inline std::string LerQrDeImagem(const QImage& imagem) {
  for (const auto& r : LerCodigos(imagem, ZXing::BarcodeFormat::QRCode))
    if (r.isValid()) return r.text();
  return {};
}

// Runs a command and returns its standard output.
inline std::string Executar(const QString& programa, const QStringList& args) {
  QProcess p;
  p.start(programa, args);
  p.waitForFinished(60000);
  return QString::fromUtf8(p.readAllStandardOutput()).toStdString();
}

// The first page of a PDF rendered at 300 dpi in grey.
inline QImage PaginaDoPdf(const std::string& pdf, const std::string& prefixo) {
  Executar("pdftoppm", {"-r", "300", "-gray", "-png", "-f", "1", "-l", "1", QString::fromStdString(pdf),
                        QString::fromStdString(prefixo)});
  QImage img(QString::fromStdString(prefixo + "-1.png"));
  if (img.isNull()) img = QImage(QString::fromStdString(prefixo + "-01.png"));
  return img;
}

// The bytes posprinter-dump prints for a text and model, as hex.
inline std::string Dump(const std::string& texto, int modelo) {
  QProcess p;
  p.start(QString::fromStdString(kv::test::BinaryPath("bin/posprinter-dump")),
          {"--model", QString::number(modelo), "--lines-between", "4"});
  p.write(QByteArray::fromStdString(texto));
  p.closeWriteChannel();
  p.waitForFinished(30000);
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed().toStdString();
}

// The bytes of a text printed through the driver into the in-process port, as posprinter-dump sets it.
inline ByteString PelaPortaSink(const std::string& texto, TKrvPosPrinterModelo modelo) {
  TKrvPosPrinter p;
  p.SetModelo(modelo);
  p.PaginaDeCodigo = TKrvPosPaginaCodigo::pcUTF8;
  p.ColunasFonteNormal = 48;
  p.LinhasEntreCupons = 4;
  p.SetPorta("SINK:");
  p.Ativar();
  p.Buffer().SetText(texto);
  p.Imprimir("", false, true, true, 1);
  return p.Device().Sink().Recebido;
}

}  // namespace kv::printing::test
