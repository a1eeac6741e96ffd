// The NFC-e QR code printed as a picture (the default model prints it that way): the column bands
// sent to the printer are drawn back into dots and read by a QR reader.
#include <gtest/gtest.h>

#include <zint.h>

#include <fstream>

#include "printing_test_util.h"
#include "qr_bandas.h"
#include "support/test_env.h"

using namespace kv::printing;
using namespace kv::printing::test;

namespace {

void Put16(ByteString& s, uint32_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(ByteString& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

// The symbol as a 24-bit BMP file, as the layouts save pictures.
std::string SalvarQrComoBmp(const std::string& texto) {
  zint_symbol* z = ZBarcode_Create();
  z->symbology = BARCODE_QRCODE;
  z->scale = 1.5f;
  EXPECT_EQ(ZBarcode_Encode_and_Buffer(z, reinterpret_cast<const unsigned char*>(texto.data()),
                                       static_cast<int>(texto.size()), 0),
            0);
  int w = z->bitmap_width, h = z->bitmap_height;
  int passo = (w * 3 + 3) / 4 * 4;
  ByteString s = "BM";
  Put32(s, 54 + passo * h);
  Put32(s, 0);
  Put32(s, 54);
  Put32(s, 40);
  Put32(s, w);
  Put32(s, h);
  Put16(s, 1);
  Put16(s, 24);
  for (int i = 0; i < 6; ++i) Put32(s, 0);
  for (int y = h - 1; y >= 0; --y) {
    ByteString linha;
    for (int x = 0; x < w; ++x) {
      const unsigned char* p = z->bitmap + (y * w + x) * 3;
      linha += static_cast<char>(p[2]);
      linha += static_cast<char>(p[1]);
      linha += static_cast<char>(p[0]);
    }
    linha.resize(passo, '\0');
    s += linha;
  }
  ZBarcode_Delete(z);
  std::string arq = kv::test::NewTempDir("qr") + "/qrcode.bmp";
  std::ofstream(arq, std::ios::binary) << s;
  return arq;
}

}  // namespace

TEST(QrCodePicture, PrintedBandsDecodeBackToTheText) {
  const std::string url =
      "https://www.sefaz.rs.gov.br/NFCE/NFCE-COM.aspx?p=43261212345678000199650010000001231000001234|2|1|1|"
      "ABCDEF0123456789ABCDEF0123456789ABCDEF01";
  ByteString b = ImprimirTexto(TKrvPosPrinterModelo::ppCustomPos, "<bmp>" + SalvarQrComoBmp(url) + "</bmp>");

  // 1B 33 10, then per band 1B 2A 21 nL nH, n columns of 3 bytes and a line feed, then 1B 32.
  ASSERT_EQ(ToHex(b.substr(0, 3)), "1B 33 10");
  ASSERT_EQ(ToHex(b.substr(b.size() - 2)), "1B 32");
  size_t i = 3;
  int largura = 0;
  std::vector<ByteString> bandas;
  while (i + 5 <= b.size() - 2) {
    ASSERT_EQ(ToHex(b.substr(i, 3)), "1B 2A 21");
    int n = static_cast<uint8_t>(b[i + 3]) | (static_cast<uint8_t>(b[i + 4]) << 8);
    largura = n;
    bandas.push_back(b.substr(i + 5, static_cast<size_t>(n) * 3));
    i += 5 + static_cast<size_t>(n) * 3;
    ASSERT_EQ(b[i], '\x0A');
    ++i;
  }
  ASSERT_EQ(i, b.size() - 2);
  EXPECT_EQ(LerQrDasBandas(bandas, largura), url);
}
