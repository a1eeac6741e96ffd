// Reading back a QR code printed as column bands (ESC * 33: 24 dots high, 3 bytes per column, most
// significant bit on top): the dots are drawn into a picture with a white border and decoded.
#pragma once

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include <string>
#include <vector>

#include "printing/krv_pos_types.h"

namespace kv::printing::test {

inline std::string LerQrDasBandas(const std::vector<ByteString>& bandas, int largura) {
  const int margem = 16;
  const int w = largura + 2 * margem, h = static_cast<int>(bandas.size()) * 24 + 2 * margem;
  std::vector<uint8_t> lum(static_cast<size_t>(w) * h, 255);
  for (size_t bnd = 0; bnd < bandas.size(); ++bnd)
    for (int x = 0; x < largura; ++x)
      for (int k = 0; k < 24; ++k)
        if (static_cast<uint8_t>(bandas[bnd][x * 3 + k / 8]) & (0x80 >> (k % 8)))
          lum[(margem + bnd * 24 + k) * w + margem + x] = 0;
  ZXing::DecodeHints dicas;
  dicas.setFormats(ZXing::BarcodeFormat::QRCode);
  auto r = ZXing::ReadBarcode(ZXing::ImageView(lum.data(), w, h, ZXing::ImageFormat::Lum), dicas);
  return r.isValid() ? r.text() : std::string();
}

}  // namespace kv::printing::test
