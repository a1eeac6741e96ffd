// Pictures to raster data and column bands, from small BMP fixtures built here, including
// truncated and hostile files.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "printing/krv_pos_image.h"
#include "printing/krv_pos_printer.h"
#include "printing_test_util.h"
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

// A BMP with the given depth; `linhas` are the stored rows (bottom row first), already padded.
ByteString Bmp(int32_t w, int32_t h, int bpp, const ByteString& linhas, uint32_t tamDados, bool paleta) {
  ByteString s = "BM";
  uint32_t offset = 54 + (paleta ? 8 : 0);
  Put32(s, offset + static_cast<uint32_t>(linhas.size()));
  Put32(s, 0);
  Put32(s, offset);
  Put32(s, 40);
  Put32(s, static_cast<uint32_t>(w));
  Put32(s, static_cast<uint32_t>(h));
  Put16(s, 1);
  Put16(s, static_cast<uint32_t>(bpp));
  Put32(s, 0);
  Put32(s, tamDados);
  Put32(s, 2835);
  Put32(s, 2835);
  Put32(s, paleta ? 2 : 0);
  Put32(s, 0);
  if (paleta) {
    Put32(s, 0x000000);
    Put32(s, 0xFFFFFF);
  }
  return s + linhas;
}

// 21 x 10, 1 bit: row y (from the top) has its first y dots black (index 0), the rest white,
// and the fill bits after the 21st dot are 0.
ByteString Bmp1Bit21x10(uint32_t tamDados = 40) {
  ByteString linhas;
  for (int arq = 0; arq < 10; ++arq) {
    int y = 9 - arq;
    ByteString l(4, '\0');
    for (int x = 0; x < 21; ++x)
      if (x >= y) l[x / 8] = static_cast<char>(l[x / 8] | (0x80 >> (x % 8)));  // white
    linhas += l;
  }
  return Bmp(21, 10, 1, linhas, tamDados, true);
}

}  // namespace

TEST(Raster, MonochromeBmp21x10) {
  for (uint32_t tamDados : {40u, 0u}) {  // 0: read from the data offset to the end of the file
    int32_t w, h;
    ByteString r;
    BMPMonocromaticoParaRaster(Bmp1Bit21x10(tamDados), true, w, h, r);
    EXPECT_EQ(w, 24);
    EXPECT_EQ(h, 10);
    ASSERT_EQ(r.size(), 30u);
    EXPECT_EQ(ToHex(r.substr(0, 3)), "00 00 00");  // top row: no black dot, no fill dot
    EXPECT_EQ(ToHex(r.substr(3, 3)), "80 00 00");
    EXPECT_EQ(ToHex(r.substr(27, 3)), "FF 80 00");  // bottom row: nine black dots
  }
}

TEST(Raster, MonochromeBmpOfWidthZeroIsAnEmptyRaster) {
  for (uint32_t tamDados : {40u, 0u}) {
    int32_t w = 7, h = 7;
    ByteString r = "lixo";
    BMPMonocromaticoParaRaster(Bmp(0, 10, 1, ByteString(tamDados, '\0'), tamDados, true), true, w, h, r);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 10);
    EXPECT_TRUE(r.empty());
  }
}

TEST(Raster, TrueColourBmpAndThreshold) {
  // 21 x 10, 24 bits: column x has grey 127 when x is even (prints) and 128 when odd (does not).
  ByteString linhas;
  for (int y = 0; y < 10; ++y) {
    ByteString l;
    for (int x = 0; x < 21; ++x) l += ByteString(3, static_cast<char>(x % 2 ? 128 : 127));
    l.resize(64, '\0');
    linhas += l;
  }
  std::string arq = kv::test::NewTempDir("bmp") + "/cinza.bmp";
  std::ofstream(arq, std::ios::binary) << Bmp(21, 10, 24, linhas, 0, false);
  TKrvPosPrinter p;
  int32_t w, h;
  ByteString r;
  p.PosPrinter()->ArquivoImagemToRasterStr(arq, w, h, r);
  EXPECT_EQ(w, 21);
  EXPECT_EQ(h, 10);
  ASSERT_EQ(r.size(), 30u);
  EXPECT_EQ(ToHex(r.substr(0, 3)), "AA AA A8");
  try {
    p.PosPrinter()->ArquivoImagemToRasterStr("/nao/existe.bmp", w, h, r);
    FAIL();
  } catch (const EPosPrinterException& e) {
    EXPECT_STREQ(e.what(), "Arquivo: /nao/existe.bmp não encontrado");
  }
  p.PosPrinter()->ArquivoImagemToRasterStr("  ", w, h, r);
  EXPECT_EQ(w, 0);
  EXPECT_TRUE(r.empty());
}

// Run-length compressed BMPs (RLE8, RLE4) decode as their uncompressed pictures: encoded runs,
// absolute runs, end of line and end of picture. Palette index 0 is black and prints.
TEST(Raster, RunLengthCompressedBmps) {
  auto comprimido = [](int32_t w, int32_t h, int bpp, uint32_t compressao, const ByteString& dados) {
    ByteString b = Bmp(w, h, bpp, dados, static_cast<uint32_t>(dados.size()), true);
    b[30] = static_cast<char>(compressao);
    return b;
  };
  auto bytes = [](std::initializer_list<int> v) {
    ByteString s;
    for (int c : v) s.push_back(static_cast<char>(c));
    return s;
  };
  struct {
    const char* nome;
    ByteString bmp;
    int32_t w, h;
    const char* raster;
  } casos[] = {
      // Stored bottom row first: 3 black then 7 white; 0 1 0 1 as an absolute run then 6 white; 10 black.
      {"RLE8", comprimido(10, 3, 8, 1,
                          bytes({3, 0, 7, 1, 0, 0,  //
                                 0, 4, 0, 1, 0, 1, 6, 1, 0, 0,  //
                                 10, 0, 0, 1})),
       10, 3, "FF C0 A0 00 E0 00"},
      // One row of 10 alternating black and white from one encoded run of the pair (0, 1).
      {"RLE4", comprimido(10, 1, 4, 2, bytes({10, 0x01, 0, 0, 0, 1})), 10, 1, "AA 80"},
  };
  for (auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const std::string arq = kv::test::NewTempDir("bmp-rle") + "/logo.bmp";
    std::ofstream(arq, std::ios::binary) << c.bmp;
    TKrvPosPrinter p;
    int32_t w = 0, h = 0;
    ByteString r;
    p.PosPrinter()->ArquivoImagemToRasterStr(arq, w, h, r);
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
    EXPECT_EQ(ToHex(r), c.raster);
  }
  // A compressed file cut short is refused, not read as a partial picture.
  ByteString cortado = casos[0].bmp.substr(0, casos[0].bmp.size() - 12);
  EXPECT_THROW(DecodificarBMP(cortado), EKrvImage);
}

TEST(Raster, HostileOrBrokenBmpsRaise) {
  struct {
    const char* nome;
    ByteString dados;
    const char* msg;  // nullptr: any EKrvImage
  } casos[] = {
      {"truncado", Bmp1Bit21x10().substr(0, 70), nullptr},
      {"cabecalho curto", ByteString("BM\x10\x00", 4), "Imagem não é BMP Monocromática"},
      {"altura negativa", Bmp(21, -10, 1, ByteString(40, '\0'), 40, true), "Altura do Bitmap [-10] inválida"},
      {"largura negativa", Bmp(-5, 10, 1, ByteString(40, '\0'), 40, true), "Largura do Bitmap [-5] inválida"},
      {"largura enorme", Bmp(0x7FFFFFF0, 1, 1, ByteString(4, '\0'), 4, true), nullptr},
      {"tamanho mente", Bmp(64, 10, 1, ByteString(80, '\0'), 1, true), nullptr},
      {"colorido", Bmp(1, 1, 24, ByteString(4, '\0'), 4, false), "Imagem não é BMP Monocromática"},
  };
  for (auto& c : casos) {
    int32_t w = 7, h = 7;
    ByteString r = "lixo";
    try {
      BMPMonocromaticoParaRaster(c.dados, true, w, h, r);
      ADD_FAILURE() << c.nome << " " << w << "x" << h << " " << r.size();
    } catch (const EKrvImage& e) {
      if (c.msg) EXPECT_STREQ(e.what(), c.msg) << c.nome;
    }
    EXPECT_TRUE(r.empty()) << c.nome;
  }
  EXPECT_THROW(DecodificarBMP(Bmp(100, 100, 24, ByteString(10, '\0'), 0, false)), EKrvImage);
  EXPECT_THROW(DecodificarBMP("BM"), EKrvImage);
}

TEST(Raster, TextMatricesAndColumnBands) {
  int32_t w, h;
  ByteString r;
  LinhasBinariasParaRaster({"1111"}, w, h, r);
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 1);
  EXPECT_EQ(ToHex(r), "F0");
  LinhasBinariasParaRaster({"101", "11111111111"}, w, h, r);
  EXPECT_EQ(w, 3);
  EXPECT_EQ(ToHex(r), "A0 FF");

  std::vector<std::string> vinte(20, "1");
  std::vector<ByteString> bandas;
  for (int bpb : {3, 0}) {
    LinhasBinariasParaColunas(vinte, w, h, bandas, bpb);
    ASSERT_EQ(bandas.size(), 1u);
    EXPECT_EQ(bandas[0].size(), 8u * 3);
    EXPECT_EQ(ToHex(bandas[0].substr(0, 3)), "FF FF F0");  // column 0: 20 dots of 24
  }
  RasterParaColunas(Hex("FF"), 8, bandas, 3);  // one row: an 8-dot band
  ASSERT_EQ(bandas.size(), 1u);
  EXPECT_EQ(ToHex(bandas[0]), "80 80 80 80 80 80 80 80");

  std::vector<std::string> linhas;
  RasterStrToAscII(Hex("A5 0F"), 16, true, linhas);
  EXPECT_EQ(linhas, (std::vector<std::string>{"0101101011110000"}));
  try {
    RasterStrToAscII(Hex("A5"), 0, false, linhas);
    FAIL();
  } catch (const EKrvImage& e) {
    EXPECT_STREQ(e.what(), "RasterStrToAscII: AWidth é obrigatório");
  }
}

TEST(Raster, BmpBlockTakesTextArtBase64OrAFile) {
  // Ten characters of 0/1 make a drawing even if later lines hold other characters.
  EXPECT_EQ(ToHex(ImprimirTexto(TKrvPosPrinterModelo::ppEscPosEpson, "<bmp>1010101010\nxx</bmp>")),
            ToHex(Hex("1B 32 1D 28 4C 0E 00 30 70 30 01 01 31 0A 00 02 00 AA 80 00 00 1D 28 4C 02 00 30 32")));
  // A base64 monochrome BMP.
  static const char* k64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  ByteString bmp = Bmp1Bit21x10(), b64;
  for (size_t i = 0; i < bmp.size(); i += 3) {
    uint32_t v = static_cast<uint8_t>(bmp[i]) << 16;
    if (i + 1 < bmp.size()) v |= static_cast<uint8_t>(bmp[i + 1]) << 8;
    if (i + 2 < bmp.size()) v |= static_cast<uint8_t>(bmp[i + 2]);
    b64 += k64[(v >> 18) & 63];
    b64 += k64[(v >> 12) & 63];
    b64 += i + 1 < bmp.size() ? k64[(v >> 6) & 63] : '=';
    b64 += i + 2 < bmp.size() ? k64[v & 63] : '=';
  }
  ByteString b = ImprimirTexto(TKrvPosPrinterModelo::ppEscPosEpson, "<bmp>" + b64 + "</bmp>");
  EXPECT_EQ(ToHex(b.substr(0, 17)), "1B 32 1D 28 4C 28 00 30 70 30 01 01 31 18 00 0A 00");
  // Short first line (a break among the first ten characters): a file name that does not exist.
  TKrvPosPrinter p;
  ConfigurarBalcao(p, TKrvPosPrinterModelo::ppEscPosEpson);
  p.Ativar();
  try {
    p.Imprimir("<bmp>10\n1010101010</bmp>");
    FAIL();
  } catch (const EPosPrinterException& e) {
    EXPECT_STREQ(e.what(), "Arquivo: 10\n1010101010 não encontrado");
  }
}

// Damaged files: whatever the header says, the reader either refuses the file or returns a raster
// whose size matches the width and height it reports.
TEST(Raster, MutatedBmpsNeverYieldAnInconsistentRaster) {
  const ByteString base = Bmp1Bit21x10();
  std::mt19937 rng(42);
  std::uniform_int_distribution<size_t> pos(0, base.size() - 1), campo(0, 5);
  std::uniform_int_distribution<int> byte(0, 255);
  const size_t campos[] = {10, 18, 22, 34, 2, 28};
  for (int i = 0; i < 3000; ++i) {
    ByteString d = base;
    if (i % 3 == 0) d.resize(pos(rng));
    size_t c = campos[campo(rng)];
    if (c + 1 < d.size()) d[c + (i % 4 == 0 ? 1 : 0)] = static_cast<char>(byte(rng));
    if (i % 5 == 0 && !d.empty()) d[pos(rng) % d.size()] = static_cast<char>(byte(rng));
    int32_t w = 0, h = 0;
    ByteString r;
    try {
      BMPMonocromaticoParaRaster(d, true, w, h, r);
      EXPECT_EQ(r.size(), static_cast<size_t>(w / 8) * static_cast<size_t>(h)) << i;
    } catch (const EKrvImage&) {
      EXPECT_TRUE(r.empty());
    }
    try {
      DecodificarBMP(d);
    } catch (const EKrvImage&) {
    }
  }
}
