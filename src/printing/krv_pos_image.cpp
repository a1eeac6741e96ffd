/*
 * Converts pictures between BMP bytes, decoded pixels, packed raster rows, "0"/"1" text and column
 * bands. Colour pictures are decoded to 0xRRGGBB pixels and become dots by a brightness threshold,
 * while 1-bit pictures are rewritten as a monochrome BMP and take the stream route. Raster data
 * reaches column form by way of text lines, which the band builder reads dot by dot. Sizes and
 * offsets taken from a BMP are checked against the data before rows are copied, and the bounded
 * reader raises EKrvImage when a read would pass the end.
 */
#include "printing/krv_pos_image.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include <QByteArray>
#include <QImage>

namespace kv::printing {

namespace {

// 67,108,864 pixels. At four bytes per decoded pixel this limits the pixel vector to 256 MiB.
constexpr int64_t kMaxPixels = 64LL * 1024 * 1024;

// Bounded little-endian reads.
class Leitor {
 public:
  explicit Leitor(const ByteString& d) : d_(d) {}
  // Positions are 64-bit so that a 32-bit offset from the file plus a length cannot wrap round and
  // pass the test. The reader keeps only a reference, so the bytes must outlive it.
  void Exigir(int64_t pos, int64_t n) const {
    if (pos < 0 || n < 0 || pos + n > static_cast<int64_t>(d_.size()))
      throw EKrvImage("Imagem BMP truncada ou inválida");
  }
  uint8_t U8(int64_t pos) const {
    Exigir(pos, 1);
    return static_cast<uint8_t>(d_[pos]);
  }
  uint16_t U16(int64_t pos) const { return static_cast<uint16_t>(U8(pos) | (U8(pos + 1) << 8)); }
  uint32_t U32(int64_t pos) const {
    return static_cast<uint32_t>(U16(pos)) | (static_cast<uint32_t>(U16(pos + 2)) << 16);
  }
  int32_t I32(int64_t pos) const { return static_cast<int32_t>(U32(pos)); }
  int64_t Tamanho() const { return static_cast<int64_t>(d_.size()); }

 private:
  const ByteString& d_;
};

// Counts the zero bits below the mask's lowest set bit. A zero mask must return early, because the
// loop would never meet a set bit.
int Deslocamento(uint32_t mascara) {
  int n = 0;
  if (!mascara) return 0;
  while (!(mascara & 1u)) {
    mascara >>= 1;
    ++n;
  }
  return n;
}

// Scales a masked field to 0..255, rounding to nearest. With mask 0x7C00 and value 0x4000 the
// shift is 10, the field 16 and its maximum 31: (16 * 255 + 15) / 31 = 132. An absent mask gives
// 0.
uint8_t Canal(uint32_t v, uint32_t mascara) {
  if (!mascara) return 0;
  int s = Deslocamento(mascara);
  uint32_t m = mascara >> s;
  uint32_t x = (v & mascara) >> s;
  return static_cast<uint8_t>(m ? (x * 255u + m / 2) / m : 0);
}

// A run-length compressed BMP (RLE8 at 8 bits, RLE4 at 4 bits per pixel) through Qt's own reader:
// its runs, deltas and end-of-line codes give the same picture as an uncompressed file.
TKrvBitmap DecodificarBMPCompactado(const ByteString& dados, int32_t w, int32_t h, int bpp) {
  if (w <= 0 || h <= 0) throw EKrvImage("Dimensões do BMP inválidas");
  // The header's size is checked before Qt decodes anything, so an oversized picture is refused
  // before its pixels are allocated.
  if (static_cast<int64_t>(w) * h > kMaxPixels) throw EKrvImage("BMP grande demais");
  const QImage img =
      QImage::fromData(QByteArray(dados.data(), static_cast<qsizetype>(dados.size())), "BMP").convertToFormat(QImage::Format_RGB32);
  // The decoded size must match the header's, since the loops below index the image by w and h. A
  // picture Qt cannot decode arrives here as a null image.
  if (img.isNull() || img.width() != w || img.height() != h) throw EKrvImage("Imagem BMP truncada ou inválida");
  TKrvBitmap bmp;
  bmp.Width = w;
  bmp.Height = h;
  bmp.BitsPorPixel = bpp;
  bmp.Pixels.resize(static_cast<size_t>(w) * h);
  for (int32_t y = 0; y < h; ++y) {
    const QRgb* linha = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    // Format_RGB32 keeps 0xFF in the top byte. The mask drops it, so pixels compare equal to those
    // of the uncompressed route.
    for (int32_t x = 0; x < w; ++x) bmp.Pixels[static_cast<size_t>(y) * w + x] = linha[x] & 0xFFFFFFu;
  }
  return bmp;
}

}  // namespace

ByteString LerArquivoBinario(const std::string& nome) {
  struct stat st {};
  // Only a regular file is accepted: a directory exists too, but has no contents to read. An empty
  // file is no error and gives an empty string.
  if (stat(nome.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    throw EPosPrinterException("Arquivo: " + nome + " não encontrado");
  std::ifstream f(nome, std::ios::binary);
  if (!f) throw EPosPrinterException("Arquivo: " + nome + " não encontrado");
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

TKrvBitmap DecodificarBMP(const ByteString& dados) {
  Leitor r(dados);
  // 26 bytes are the 14-byte file header plus the smallest accepted picture header, 12 bytes. This
  // also makes the fixed reads that follow valid for that short form.
  if (r.Tamanho() < 26 || dados[0] != 'B' || dados[1] != 'M') throw EKrvImage("Arquivo não é um BMP válido");
  uint32_t offset = r.U32(10);
  uint32_t tamCab = r.U32(14);
  int32_t w, h;
  int bpp;
  uint32_t compressao = 0;
  int64_t paleta = 14 + tamCab;
  int entradaPaleta = 4;
  uint32_t coresUsadas = 0;
  // Default masks for 16-bit pixels: five bits per channel, with the top bit unused. Bit-field
  // files replace them below.
  uint32_t mr = 0x7C00, mg = 0x03E0, mb = 0x001F;
  // The short header has 16-bit dimensions and three-byte palette entries without the filler byte.
  if (tamCab == 12) {
    w = r.U16(18);
    h = static_cast<int16_t>(r.U16(20));
    bpp = r.U16(24);
    entradaPaleta = 3;
  } else if (tamCab >= 40) {
    w = r.I32(18);
    h = r.I32(22);
    bpp = r.U16(28);
    compressao = r.U32(30);
    coresUsadas = r.U32(46);
    if (compressao == 3) {  // bit fields follow the header (or sit inside a larger one)
      mr = r.U32(54);
      mg = r.U32(58);
      mb = r.U32(62);
      // With a 40-byte header the three masks stand between header and palette, so the palette
      // starts 12 bytes later. Larger headers already contain them.
      if (tamCab == 40) paleta += 12;
    } else if (compressao == 1 || compressao == 2) {
      return DecodificarBMPCompactado(dados, w, h, bpp);
    } else if (compressao != 0) {
      throw EKrvImage("BMP compactado não suportado");
    } else if (bpp == 32) {
      mr = 0xFF0000;
      mg = 0x00FF00;
      mb = 0x0000FF;
    }
  } else {
    throw EKrvImage("Cabeçalho BMP não suportado");
  }
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
    throw EKrvImage("Profundidade de cor do BMP não suportada: " + std::to_string(bpp));
  bool descendente = h < 0;
  // Widened before negation, because the lowest 32-bit height has no positive 32-bit counterpart.
  // A negative height means the rows are stored from the top.
  int64_t altura = descendente ? -static_cast<int64_t>(h) : h;
  if (w <= 0 || altura <= 0) throw EKrvImage("Dimensões do BMP inválidas");
  if (static_cast<int64_t>(w) * altura > kMaxPixels) throw EKrvImage("BMP grande demais");
  // Rows are padded to a multiple of four bytes: 10 pixels at 24 bits need 30 bytes and occupy 32.
  int64_t passo = ((static_cast<int64_t>(w) * bpp + 31) / 32) * 4;
  // The whole pixel block must be present before the pixel vector is allocated, so a small file
  // cannot claim a large picture.
  r.Exigir(offset, passo * altura);

  std::vector<uint32_t> cores;
  if (bpp <= 8) {
    // A colour count of 0 means the full palette for the depth, for example 16 entries at 4 bits.
    // The limit of 256 stops a false count from growing the table.
    uint32_t n = coresUsadas ? coresUsadas : (1u << bpp);
    if (n > 256) n = 256;
    for (uint32_t i = 0; i < n; ++i) {
      int64_t p = paleta + static_cast<int64_t>(i) * entradaPaleta;
      // Only the three colour bytes are required. They are stored blue, green, red, and a fourth
      // byte is ignored.
      r.Exigir(p, 3);
      cores.push_back((static_cast<uint32_t>(r.U8(p + 2)) << 16) | (r.U8(p + 1) << 8) | r.U8(p));
    }
  }

  TKrvBitmap bmp;
  bmp.Width = w;
  bmp.Height = static_cast<int32_t>(altura);
  bmp.BitsPorPixel = bpp;
  bmp.Pixels.resize(static_cast<size_t>(w) * altura);
  if (bpp == 1) bmp.Indices.resize(bmp.Pixels.size());
  for (int64_t y = 0; y < altura; ++y) {
    // Bottom-up files hold the last row first: with three rows, picture row 0 is file row 2.
    int64_t linhaArquivo = descendente ? y : altura - 1 - y;
    int64_t base = offset + linhaArquivo * passo;
    for (int32_t x = 0; x < w; ++x) {
      uint32_t cor = 0;
      size_t idx = static_cast<size_t>(y) * w + x;
      switch (bpp) {
        case 1:
        case 4:
        case 8: {
          int64_t bit = static_cast<int64_t>(x) * bpp;
          uint8_t byte = r.U8(base + bit / 8);
          // The leftmost pixel sits in the highest bits. At 4 bits, x = 2 starts at bit 8, so byte
          // 1 is shifted by 4. For x = 3 the shift is 0.
          int desl = 8 - bpp - static_cast<int>(bit % 8);
          uint32_t i = (byte >> desl) & ((1u << bpp) - 1);
          // An index beyond a short palette gives black instead of reading past the table.
          cor = i < cores.size() ? cores[i] : 0;
          if (bpp == 1) bmp.Indices[idx] = static_cast<uint8_t>(i);
          break;
        }
        case 16: {
          uint32_t v = r.U16(base + x * 2);
          cor = (Canal(v, mr) << 16) | (Canal(v, mg) << 8) | Canal(v, mb);
          break;
        }
        case 24: {
          int64_t p = base + static_cast<int64_t>(x) * 3;
          cor = (static_cast<uint32_t>(r.U8(p + 2)) << 16) | (r.U8(p + 1) << 8) | r.U8(p);
          break;
        }
        case 32: {
          uint32_t v = r.U32(base + static_cast<int64_t>(x) * 4);
          cor = (Canal(v, mr) << 16) | (Canal(v, mg) << 8) | Canal(v, mb);
          break;
        }
      }
      bmp.Pixels[idx] = cor;
    }
  }
  return bmp;
}

// Builds the file field by field: 14 bytes of file header, 40 of picture header and 8 of palette,
// which is why the pixels start at 62. Rows are written from the bottom and padded to four bytes,
// so a 10-pixel row takes 4.
ByteString EscreverBMPMonocromatico(const TKrvBitmap& bmp) {
  int64_t passo = ((static_cast<int64_t>(bmp.Width) + 31) / 32) * 4;
  int64_t dadosTam = passo * bmp.Height;
  ByteString s;
  auto put16 = [&](uint32_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
  };
  auto put32 = [&](uint32_t v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
  };
  s += "BM";
  put32(static_cast<uint32_t>(62 + dadosTam));
  put32(0);
  put32(62);
  put32(40);
  put32(static_cast<uint32_t>(bmp.Width));
  put32(static_cast<uint32_t>(bmp.Height));
  put16(1);
  put16(1);
  put32(0);
  put32(static_cast<uint32_t>(dadosTam));
  put32(3780);
  put32(3780);
  put32(2);
  put32(0);
  put32(0x000000);
  put32(0xFFFFFF);
  for (int64_t y = bmp.Height - 1; y >= 0; --y) {
    ByteString linha(static_cast<size_t>(passo), '\0');
    for (int32_t x = 0; x < bmp.Width; ++x) {
      size_t idx = static_cast<size_t>(y) * bmp.Width + x;
      // The palette index decides when there is one. Otherwise every colour except pure black
      // counts as 1.
      bool um = !bmp.Indices.empty() ? bmp.Indices[idx] != 0 : (bmp.Pixels[idx] & 0xFFFFFF) != 0;
      if (um) linha[x / 8] = static_cast<char>(linha[x / 8] | (0x80 >> (x % 8)));
    }
    s += linha;
  }
  return s;
}

// The strict form needs 30 bytes, so that the plane count at 26 and the bit depth at 28 can both
// be read. Short or empty input answers false and does not raise.
bool EhBMP(const ByteString& stream, bool verificarMonocromatico) {
  if (stream.size() < 2 || stream[0] != 'B' || stream[1] != 'M') return false;
  if (!verificarMonocromatico) return true;
  if (stream.size() < 30) return false;
  Leitor r(stream);
  return r.U16(26) == 1 && r.U16(28) == 1;
}

void BitmapParaRaster(const TKrvBitmap& bmp, bool inverter, int32_t& largura, int32_t& altura,
                      ByteString& raster, uint8_t limiar) {
  largura = 0;
  altura = 0;
  raster.clear();
  // A 1-bit picture is decided by its palette index, not by brightness. Its reported width is
  // rounded up to whole bytes: 10 pixels become 16.
  if (bmp.BitsPorPixel == 1) {
    BMPMonocromaticoParaRaster(EscreverBMPMonocromatico(bmp), true, largura, altura, raster);
    return;
  }
  // Here the width stays exact and the spare bits of the last byte stay 0. Rows gather in a local
  // string, so the outputs remain empty if something throws.
  int32_t bytesLinha = (bmp.Width + 7) / 8;
  ByteString r;
  r.reserve(static_cast<size_t>(bytesLinha) * bmp.Height);
  for (int32_t y = 0; y < bmp.Height; ++y) {
    ByteString linha(static_cast<size_t>(bytesLinha), '\0');
    for (int32_t x = 0; x < bmp.Width; ++x) {
      uint32_t c = bmp.Pixels[static_cast<size_t>(y) * bmp.Width + x];
      // 0.3 R + 0.59 G + 0.11 B, truncated, in whole numbers so that a grey of 128 stays 128.
      int lum = static_cast<int>((30 * ((c >> 16) & 0xFF) + 59 * ((c >> 8) & 0xFF) + 11 * (c & 0xFF)) / 100);
      // With a limit of 127 and inverter set, brightness 127 prints a dot and 128 does not.
      // Without inverter it is the reverse.
      bool ponto = inverter ? lum <= limiar : lum > limiar;
      if (ponto) linha[x / 8] = static_cast<char>(linha[x / 8] | (0x80 >> (x % 8)));
    }
    r += linha;
  }
  largura = bmp.Width;
  altura = bmp.Height;
  raster = std::move(r);
}

void BMPMonocromaticoParaRaster(const ByteString& stream, bool inverter, int32_t& largura, int32_t& altura,
                                ByteString& raster) {
  largura = 0;
  altura = 0;
  raster.clear();
  if (!EhBMP(stream, true)) throw EKrvImage("Imagem não é BMP Monocromática");
  Leitor r(stream);
  int64_t offset = r.U32(10);
  int64_t tamDados = r.U32(34);
  int32_t w = r.I32(18);
  int32_t h = r.I32(22);
  // Heights below 1 are refused, which includes pictures stored from the top: the loop below
  // relies on bottom-up rows.
  if (h < 1) throw EKrvImage("Altura do Bitmap [" + std::to_string(h) + "] inválida");
  // A negative width gives rows of no bytes that still need a fill mask: the mask would be written
  // before the start of an empty row (a crash).
  if (w < 0) throw EKrvImage("Largura do Bitmap [" + std::to_string(w) + "] inválida");
  if (w == 0) {  // rows of no bytes: the picture is its height and an empty raster
    altura = h;
    return;
  }
  int64_t tam = r.Tamanho();
  int64_t bytesLinha = (static_cast<int64_t>(w) + 7) / 8;
  int64_t larguraSaida = bytesLinha * 8;
  uint8_t mascara = 0;
  // Marks the unused low bits of a row's last byte. For w = 10 the output is 16 wide, 6 bits are
  // spare and the mask is 0x3F.
  if (larguraSaida != w) mascara = static_cast<uint8_t>((1u << (larguraSaida - w)) - 1);
  // An uncompressed BMP may leave its data size as 0, so everything after the pixel offset is
  // taken.
  if (tamDados == 0) tamDados = tam - offset;
  // No pixel data (the offset at or past the end): no row would be read, and an empty raster under a
  // header announcing its rows would make the printer take the bytes that follow as the picture.
  if (tamDados <= 0) throw EKrvImage("Imagem BMP truncada ou inválida");
  // The stored row length comes from the data size, not the width. 12 bytes over 3 rows give 32
  // bits, or 4 bytes per row, whatever padding that contains.
  double bitsLinha = static_cast<double>(tamDados) * 8.0 / h;
  int64_t linhaArmazenada = (static_cast<int64_t>(std::trunc(bitsLinha)) + 7) / 8;
  if (bitsLinha != std::trunc(bitsLinha)) tamDados = linhaArmazenada * h;
  // A stored row shorter than the picture's row cannot be read without running into its neighbour
  // or past the data: the header lies.
  if (linhaArmazenada < bytesLinha) throw EKrvImage("Imagem BMP truncada ou inválida");
  // The pixel data must hold every row the header announces: a shorter raster would make the
  // printer take the bytes that follow the picture as part of it.
  if (offset + linhaArmazenada * static_cast<int64_t>(h) > tam) throw EKrvImage("Imagem BMP truncada ou inválida");

  ByteString saida;
  // Walks back from the last stored row, which is the top of the picture. With offset 62, two
  // 4-byte rows and w = 10, the rows start at 66 and then 62, and only the first 2 bytes of each
  // are kept.
  int64_t p = std::min(tam - 1, offset + tamDados - 1);
  while (p >= offset) {
    int64_t inicio = p - (linhaArmazenada - 1);
    r.Exigir(inicio, bytesLinha);
    ByteString linha = stream.substr(static_cast<size_t>(inicio), static_cast<size_t>(bytesLinha));
    // Spare bits are set before the inversion, so with inverter they end as 0 and print nothing.
    // Without it they stay 1.
    if (mascara) linha.back() = static_cast<char>(static_cast<uint8_t>(linha.back()) | mascara);
    if (inverter)
      for (char& c : linha) c = static_cast<char>(~static_cast<uint8_t>(c));
    saida += linha;
    p = inicio - 1;
  }
  // Every row the header announces, no fewer: a shorter raster would let the printer take the
  // bytes after the picture as part of it.
  if (saida.size() != static_cast<size_t>(bytesLinha) * static_cast<size_t>(h))
    throw EKrvImage("Imagem BMP truncada ou inválida");
  largura = static_cast<int32_t>(larguraSaida);
  altura = h;
  raster = std::move(saida);
}

// Each output line covers whole bytes, so a width of 10 gives lines of 16 characters. Bytes at the
// end that do not fill a row are left out.
void RasterStrToAscII(const ByteString& raster, int32_t largura, bool inverter, std::vector<std::string>& linhas) {
  linhas.clear();
  if (largura <= 0) throw EKrvImage("RasterStrToAscII: AWidth é obrigatório");
  size_t b = (static_cast<size_t>(largura) + 7) / 8;
  size_t n = raster.size() / b;
  for (size_t row = 0; row < n; ++row) {
    std::string linha;
    linha.reserve(b * 8);
    for (size_t i = 0; i < b; ++i) {
      uint8_t v = static_cast<uint8_t>(raster[row * b + i]);
      if (inverter) v = static_cast<uint8_t>(~v);
      for (int bit = 7; bit >= 0; --bit) linha.push_back((v >> bit) & 1 ? '1' : '0');
    }
    linhas.push_back(std::move(linha));
  }
}

// The first line sets the width for all. "1010000011" has width 10 and packs into 0xA0 0xC0. Any
// character other than '1' is a blank dot.
void LinhasBinariasParaRaster(const std::vector<std::string>& linhas, int32_t& largura, int32_t& altura,
                              ByteString& raster) {
  largura = 0;
  altura = 0;
  raster.clear();
  if (linhas.empty()) return;
  altura = static_cast<int32_t>(linhas.size());
  largura = static_cast<int32_t>(linhas.front().size());
  size_t b = (static_cast<size_t>(largura) + 7) / 8;
  for (const std::string& l0 : linhas) {
    std::string l = l0;
    // Pads short lines with blanks and cuts long ones to the row's whole bytes, so each line
    // yields exactly b bytes and the loop stays inside the string.
    l.resize(b * 8, '0');
    for (size_t i = 0; i < b; ++i) {
      uint8_t v = 0;
      for (int k = 0; k < 8; ++k)
        if (l[i * 8 + k] == '1') v |= static_cast<uint8_t>(0x80 >> k);
      raster.push_back(static_cast<char>(v));
    }
  }
}

// Cuts the picture into horizontal bands, each stored column by column from the left, with
// bytesPorBanda bytes per column and the top dot in the highest bit. Bands hold a number of
// columns rounded up to a multiple of 8, while largura returns the first line's own length.
void LinhasBinariasParaColunas(const std::vector<std::string>& linhas, int32_t& largura, int32_t& altura,
                               std::vector<ByteString>& bandas, int32_t bytesPorBanda) {
  bandas.clear();
  largura = 0;
  altura = static_cast<int32_t>(linhas.size());
  if (altura == 0) return;
  largura = static_cast<int32_t>(linhas.front().size());
  int64_t colunas = ((static_cast<int64_t>(largura) + 7) / 8) * 8;
  // Without a usable band height the whole picture becomes one band: 20 rows need 3 bytes per
  // column.
  if (bytesPorBanda <= 0 || bytesPorBanda > altura) bytesPorBanda = (altura + 7) / 8;
  int64_t h = static_cast<int64_t>(bytesPorBanda) * 8;
  // Rounded up so that the last rows get a band too: 20 rows in one-byte bands make 3 bands, the
  // last filled with 4 blank rows.
  int64_t nBandas = (altura + h - 1) / h;
  for (int64_t bnd = 0; bnd < nBandas; ++bnd) {
    ByteString banda;
    banda.reserve(static_cast<size_t>(colunas * bytesPorBanda));
    for (int64_t x = 0; x < colunas; ++x) {
      uint8_t v = 0;
      int k = 0;
      // The band height is a multiple of 8, so each column ends with its last byte stored and no
      // bits carry into the next.
      for (int64_t y = 0; y < h; ++y) {
        int64_t row = bnd * h + y;
        char c = '0';
        if (row < altura && x < static_cast<int64_t>(linhas[row].size())) c = linhas[row][x];
        if (c == '1') v |= static_cast<uint8_t>(0x80 >> k);
        if (++k == 8) {
          banda.push_back(static_cast<char>(v));
          v = 0;
          k = 0;
        }
      }
    }
    bandas.push_back(std::move(banda));
  }
}

// An empty raster gives no bands. A width of 0 or less raises EKrvImage, with the bands already
// emptied.
void RasterParaColunas(const ByteString& raster, int32_t largura, std::vector<ByteString>& bandas,
                       int32_t bytesPorBanda) {
  bandas.clear();
  std::vector<std::string> linhas;
  RasterStrToAscII(raster, largura, false, linhas);
  int32_t w, h;
  LinhasBinariasParaColunas(linhas, w, h, bandas, bytesPorBanda);
}

}  // namespace kv::printing
