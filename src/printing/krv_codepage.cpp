/*
 * Converts printer text between UTF-8, Windows-1252 and the printer's code page, with Unicode code
 * points as the pivot. The first request for a page asks iconv for the meaning of its upper 128
 * bytes and builds a table for each direction; later requests reuse the cached pair under a mutex.
 * Utf8ParaCp1252 decodes sequences by hand and looks up the reverse table, while Cp1252ParaPagina
 * chains the forward table of Windows-1252 with the reverse table of the target. The ASCII
 * reduction needs no iconv table.
 */
#include "printing/krv_codepage.h"

#include <iconv.h>

#include <array>
#include <mutex>
#include <unordered_map>

namespace kv::printing {

namespace {

// Unicode of each byte of a single-byte code page, through iconv; bytes the page leaves undefined
// keep their own value.
std::array<uint32_t, 256> TabelaUnicode(const char* pagina) {
  std::array<uint32_t, 256> t{};
  iconv_t cd = iconv_open("UTF-32LE", pagina);
  for (int i = 0; i < 256; ++i) {
    t[i] = static_cast<uint32_t>(i);
    // If iconv_open fails, each byte keeps its own number, so the table is still complete and no
    // error is raised.
    if (i < 128 || cd == reinterpret_cast<iconv_t>(-1)) continue;
    char in = static_cast<char>(i);
    char out[8];
    char* pin = &in;
    char* pout = out;
    size_t nin = 1, nout = sizeof out;
    // Returns the converter to its initial state, so a byte that failed to convert cannot affect
    // the next one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // Four of the eight output bytes left over means exactly one UTF-32 unit was written.
    if (iconv(cd, &pin, &nin, &pout, &nout) != static_cast<size_t>(-1) && nout == 4) {
      auto* u = reinterpret_cast<unsigned char*>(out);
      // Low byte first: for Windows-1252 byte 0x80, iconv writes AC 20 00 00, which gives U+20AC.
      t[i] = u[0] | (u[1] << 8) | (u[2] << 16) | (static_cast<uint32_t>(u[3]) << 24);
    }
  }
  if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  return t;
}

struct Pagina {
  std::array<uint32_t, 256> paraUnicode;
  std::unordered_map<uint32_t, uint8_t> deUnicode;
};

// The reference is used after the lock is released. That holds because entries are never erased or
// changed once inserted, and unordered_map keeps references to its elements valid through a
// rehash.
const Pagina& ObterPagina(const char* nome) {
  static std::mutex m;
  static std::unordered_map<std::string, Pagina> cache;
  std::lock_guard<std::mutex> g(m);
  auto it = cache.find(nome);
  if (it != cache.end()) return it->second;
  Pagina p;
  p.paraUnicode = TabelaUnicode(nome);
  // Runs downwards so that when two bytes share a code point the lower one is written last and
  // wins; ASCII characters therefore map back to themselves.
  for (int i = 255; i >= 0; --i) p.deUnicode[p.paraUnicode[i]] = static_cast<uint8_t>(i);
  return cache.emplace(nome, std::move(p)).first->second;
}

// Emits one to four bytes by the size of c. U+20AC takes the three-byte branch and becomes E2 82
// AC.
void AnexarUtf8(std::string& s, uint32_t c) {
  if (c < 0x80) {
    s.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    s.push_back(static_cast<char>(0xC0 | (c >> 6)));
    s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    s.push_back(static_cast<char>(0xE0 | (c >> 12)));
    s.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    s.push_back(static_cast<char>(0xF0 | (c >> 18)));
    s.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    s.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

const char* NomeIconv(TKrvPosPaginaCodigo p) {
  switch (p) {
    case TKrvPosPaginaCodigo::pc437: return "IBM437";
    case TKrvPosPaginaCodigo::pc850: return "IBM850";
    case TKrvPosPaginaCodigo::pc852: return "IBM852";
    case TKrvPosPaginaCodigo::pc860: return "IBM860";
    case TKrvPosPaginaCodigo::pc1252: return "CP1252";
    default: return nullptr;
  }
}

}  // namespace

ByteString Utf8ParaCp1252(const std::string& texto) {
  const Pagina& cp = ObterPagina("CP1252");
  ByteString r;
  r.reserve(texto.size());
  size_t i = 0, n = texto.size();
  auto u = [&](size_t k) { return static_cast<unsigned char>(texto[k]); };
  while (i < n) {
    unsigned char c = u(i);
    uint32_t cp32 = 0;
    size_t len = 0;
    if (c < 0x80) {
      r.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    // Lead bytes C0 and C1 could only start overlong forms of ASCII, so they are left with len 0
    // and count as invalid.
    if ((c & 0xE0) == 0xC0 && c >= 0xC2) {
      len = 2;
      cp32 = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp32 = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0 && c <= 0xF4) {
      len = 4;
      cp32 = c & 0x07;
    }
    // A sequence cut off by the end of the text is invalid, and this test also keeps the loop
    // below from reading past the end.
    bool valido = len > 0 && i + len <= n;
    for (size_t k = 1; valido && k < len; ++k) {
      if ((u(i + k) & 0xC0) != 0x80) valido = false;
      else cp32 = (cp32 << 6) | (u(i + k) & 0x3F);
    }
    // Refuses overlong three- and four-byte forms and values above the Unicode limit.
    if (valido && ((len == 3 && cp32 < 0x800) || (len == 4 && (cp32 < 0x10000 || cp32 > 0x10FFFF)))) valido = false;
    if (!valido) {  // a stray byte: keep it as a Windows-1252 byte
      r.push_back(static_cast<char>(c));
      // Steps over one byte only, so the bytes after it are decoded afresh: E9 20 yields E9 and
      // then a space.
      ++i;
      continue;
    }
    auto it = cp.deUnicode.find(cp32);
    r.push_back(it != cp.deUnicode.end() ? static_cast<char>(it->second) : '?');
    // Skips the whole sequence, so an unmappable character gives a single "?" whatever its length.
    i += len;
  }
  return r;
}

std::string Cp1252ParaUtf8(const ByteString& bytes) {
  const Pagina& cp = ObterPagina("CP1252");
  std::string r;
  for (unsigned char c : bytes) AnexarUtf8(r, cp.paraUnicode[c]);
  return r;
}

ByteString Cp1252ParaPagina(const ByteString& bytes, TKrvPosPaginaCodigo pagina) {
  if (pagina == TKrvPosPaginaCodigo::pcNone) return Cp1252ParaAscii(bytes);
  if (pagina == TKrvPosPaginaCodigo::pcUTF8) return Cp1252ParaUtf8(bytes);
  if (pagina == TKrvPosPaginaCodigo::pc1252) return bytes;
  const Pagina& origem = ObterPagina("CP1252");
  // pcNone and pcUTF8 must have returned by now, because NomeIconv has no name for them. Example:
  // 0xE9 is U+00E9, which becomes 0x82 in CP850.
  const Pagina& destino = ObterPagina(NomeIconv(pagina));
  ByteString r;
  r.reserve(bytes.size());
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      r.push_back(static_cast<char>(c));
      continue;
    }
    auto it = destino.deUnicode.find(origem.paraUnicode[c]);
    r.push_back(it != destino.deUnicode.end() ? static_cast<char>(it->second) : '?');
  }
  return r;
}

ByteString Cp1252ParaAscii(const ByteString& bytes) {
  // Base letters of Latin-1 0xC0..0xFF.
  static const char kBase[] =
      "AAAAAAACEEEEIIII"   // C0..CF
      "DNOOOOOx0UUUUYbB"   // D0..DF
      "aaaaaaaceeeeiiii"   // E0..EF
      "onooooo/0uuuuyby";  // F0..FF
  ByteString r = bytes;
  for (char& ch : r) {
    unsigned char c = static_cast<unsigned char>(ch);
    // Folding comes before the printable test, otherwise accented letters would turn into spaces.
    // 0xE7 takes entry 39, "c"; 0x80 to 0xBF have no entry and become spaces. Each byte yields one
    // byte, so column positions hold.
    if (c >= 0xC0) c = static_cast<unsigned char>(kBase[c - 0xC0]);
    if (!((c >= 32 && c <= 126) || c == 8 || c == 10 || c == 13)) c = ' ';
    ch = static_cast<char>(c);
  }
  return r;
}

}  // namespace kv::printing
