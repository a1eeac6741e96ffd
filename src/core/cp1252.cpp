/*
 * Converts text between Windows-1252 and UTF-8. Both directions share one table for bytes 0x80 to
 * 0x9F, the only range where the code page and Unicode differ; the other bytes equal their code
 * points. Decoding indexes the table, while encoding searches it for the code point to find the
 * byte.
 */
#include "core/cp1252.h"

#include <QString>

namespace kv::core {

namespace {

// Code points of bytes 0x80..0x9F; 0xFFFD where the code page defines nothing.
const char16_t kHigh[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                            0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

}  // namespace

std::string Cp1252ParaUtf8(const std::string& bytes) {
  QString out;
  out.reserve(static_cast<qsizetype>(bytes.size()));
  for (unsigned char b : bytes) {
    if (b >= 0x80 && b <= 0x9F) out += QChar(kHigh[b - 0x80]);
    else out += QChar(static_cast<char16_t>(b));
  }
  return out.toStdString();
}

// Decodes the UTF-8 directly (this runs for every field of the scale load files): a malformed
// sequence, like a character the code page lacks, gives one "?".
std::string Utf8ParaCp1252(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size());
  const size_t n = utf8.size();
  for (size_t i = 0; i < n;) {
    const unsigned char b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    const int extra = b >= 0xF0 && b <= 0xF4 ? 3 : b >= 0xE0 && b <= 0xEF ? 2 : b >= 0xC2 && b <= 0xDF ? 1 : -1;
    // Takes the payload bits of the lead byte; each continuation byte then adds six. For E2 82 AC
    // the value goes 0x02, 0x82, 0x20AC, which the table turns into byte 0x80.
    char32_t u = extra == 3 ? (b & 0x07) : extra == 2 ? (b & 0x0F) : (b & 0x1F);
    bool valida = extra > 0 && i + static_cast<size_t>(extra) < n;
    for (int k = 1; valida && k <= extra; ++k) {
      const unsigned char c = static_cast<unsigned char>(utf8[i + static_cast<size_t>(k)]);
      if ((c & 0xC0) != 0x80) valida = false;
      else u = (u << 6) | (c & 0x3F);
    }
    // Refuses overlong forms, surrogates and values past U+10FFFF, which have the right bit
    // pattern but are not valid UTF-8.
    if (valida && ((extra == 2 && (u < 0x800 || (u >= 0xD800 && u <= 0xDFFF))) || (extra == 3 && (u < 0x10000 || u > 0x10FFFF))))
      valida = false;
    if (!valida) {
      out += '?';
      ++i;
      continue;
    }
    i += static_cast<size_t>(extra) + 1;
    if (u >= 0xA0 && u <= 0xFF) {
      out += static_cast<char>(u);
      continue;
    }
    char mapped = '?';
    // 0xFFFD marks the undefined bytes, so it must not match, or U+FFFD in the text would be
    // written as one of them.
    for (int k = 0; k < 32; ++k)
      if (kHigh[k] == u && u != 0xFFFD) mapped = static_cast<char>(0x80 + k);
    out += mapped;
  }
  return out;
}

}  // namespace kv::core
