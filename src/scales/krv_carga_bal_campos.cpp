#include "scales/krv_carga_bal_campos.h"

#include <QString>
#include <array>
#include <cmath>

#include "core/cp1252.h"

namespace kv::scales::campos {

std::string Cp1252(std::string_view utf8) {
  for (unsigned char c : utf8)
    if (c >= 0x80) return kv::core::Utf8ParaCp1252(std::string(utf8));
  return std::string(utf8);
}

std::string Caractere(char16_t c) {
  if (c < 0x80) return std::string(1, static_cast<char>(c));
  std::string utf8;
  if (c < 0x800) {
    utf8 += static_cast<char>(0xC0 | (c >> 6));
  } else {
    utf8 += static_cast<char>(0xE0 | (c >> 12));
    utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  }
  utf8 += static_cast<char>(0x80 | (c & 0x3F));
  return kv::core::Utf8ParaCp1252(utf8);
}

size_t Caracteres(std::string_view utf8) {
  size_t n = 0;
  for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
  return n;
}

std::string CompletarDireita(std::string_view texto, size_t w, char fill) {
  std::string out(texto.substr(0, w));
  out.append(w - out.size(), fill);
  return out;
}

std::string CompletarEsquerda(std::string_view texto, size_t w, char fill) {
  if (texto.size() >= w) return std::string(texto.substr(0, w));
  std::string out(w - texto.size(), fill);
  out.append(texto);
  return out;
}

// A text of at most w characters stays whole; a longer one is cut to w characters and then, when
// those hold a blank, to the characters before the last blank among them.
std::string TruncarNaPalavra(std::string_view texto, size_t w) {
  if (texto.size() <= w) return std::string(texto);
  std::string_view corte = texto.substr(0, w);
  const size_t branco = corte.rfind(' ');
  if (branco != std::string_view::npos) corte = corte.substr(0, branco);
  return std::string(corte);
}

std::string PrimeiraPalavra(std::string_view texto) { return std::string(texto.substr(0, texto.find(' '))); }

int64_t SomarCaracteres(std::string_view cp1252) {
  // The text's 16-bit code units, not its bytes: the euro sign, the curly quotes and the other characters of
  // 0x80-0x9F count as their Unicode values (the euro 8364, not 128). A byte the code page leaves undefined
  // counts as itself.
  static const std::array<int, 256> unidades = [] {
    std::array<int, 256> t{};
    for (int b = 0; b < 256; ++b) {
      const QString u = QString::fromStdString(core::Cp1252ParaUtf8(std::string(1, static_cast<char>(b))));
      t[b] = (u.size() == 1 && u[0].unicode() != 0xFFFD) ? u[0].unicode() : b;
    }
    return t;
  }();
  int64_t soma = 0;
  for (unsigned char c : cp1252) soma += unidades[c];
  return soma;
}

int64_t FormatarValor(CargaBalCurrency valor, int d) {
  double multiplicador = 1;
  for (int i = 0; i < d; ++i) multiplicador *= 10;
  return static_cast<int64_t>(std::trunc(static_cast<double>(valor.Raw()) * multiplicador / 10000.0));
}

int64_t FormatarValorDouble(double valor, int d) {
  return FormatarValor(CargaBalCurrency::FromRaw(static_cast<int64_t>(std::nearbyint(valor * 10000.0))), d);
}

namespace {

struct TabelaDobra {
  unsigned char t[256];
  TabelaDobra() {
    for (int c = 0; c < 256; ++c) t[c] = static_cast<unsigned char>(c);
    for (int c = 'A'; c <= 'Z'; ++c) t[c] = static_cast<unsigned char>(c + 32);
    for (int c = 0xC0; c <= 0xDE; ++c)
      if (c != 0xD7) t[c] = static_cast<unsigned char>(c + 32);
    t[0x8A] = 0x9A;  // Š
    t[0x8C] = 0x9C;  // Œ
    t[0x8E] = 0x9E;  // Ž
    t[0x9F] = 0xFF;  // Ÿ
  }
};
const TabelaDobra kDobra;

}  // namespace

void DobrarNoLugar(std::string& s) {
  for (char& ch : s) ch = static_cast<char>(kDobra.t[static_cast<unsigned char>(ch)]);
}

std::string Dobrar(std::string_view cp1252) {
  std::string out(cp1252);
  DobrarNoLugar(out);
  return out;
}

bool IguaisSemCaixa(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (kDobra.t[static_cast<unsigned char>(a[i])] != kDobra.t[static_cast<unsigned char>(b[i])]) return false;
  return true;
}

}  // namespace kv::scales::campos
