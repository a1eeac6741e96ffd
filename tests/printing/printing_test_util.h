// Helpers of the receipt-printer tests: hex notation of byte strings and a component printing into
// the in-process port with the settings the program uses at a counter.
#pragma once

#include <QFontMetricsF>
#include <string>

#include "printing/krv_pos_printer.h"
#include "printing/pagina_impressao.h"

namespace kv::printing::test {

// "1B 40 (20 0A)x4 'ABC'" -> bytes. Pairs of hex digits; (...)xN repeats a group; '...' is text.
inline ByteString Hex(const std::string& s) {
  ByteString r;
  size_t i = 0;
  auto hexval = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  while (i < s.size()) {
    char c = s[i];
    if (c == ' ') {
      ++i;
    } else if (c == '\'') {
      size_t f = s.find('\'', i + 1);
      r += s.substr(i + 1, f - i - 1);
      i = f + 1;
    } else if (c == '(') {
      int nivel = 1;
      size_t f = i + 1;
      while (nivel) {
        if (s[f] == '(') ++nivel;
        if (s[f] == ')') --nivel;
        ++f;
      }
      ByteString grupo = Hex(s.substr(i + 1, f - i - 2));
      size_t n = 1, k = f;
      if (k < s.size() && s[k] == 'x') {
        ++k;
        n = 0;
        while (k < s.size() && isdigit(static_cast<unsigned char>(s[k]))) n = n * 10 + (s[k++] - '0');
      }
      for (size_t j = 0; j < n; ++j) r += grupo;
      i = k;
    } else {
      r.push_back(static_cast<char>(hexval(s[i]) * 16 + hexval(s[i + 1])));
      i += 2;
    }
  }
  return r;
}

inline std::string ToHex(const ByteString& b) {
  static const char* k = "0123456789ABCDEF";
  std::string r;
  for (size_t i = 0; i < b.size(); ++i) {
    if (i) r.push_back(' ');
    r.push_back(k[static_cast<unsigned char>(b[i]) >> 4]);
    r.push_back(k[static_cast<unsigned char>(b[i]) & 15]);
  }
  return r;
}

// The counter's settings: 48 columns, default line spacing, 4 lines between receipts, UTF-8,
// QR codes of model 2 with module 5 and error level L, printing into "SINK:".
inline void ConfigurarBalcao(TKrvPosPrinter& p, TKrvPosPrinterModelo m) {
  p.SetModelo(m);
  p.PaginaDeCodigo = TKrvPosPaginaCodigo::pcUTF8;
  p.EspacoEntreLinhas = 0;
  p.LinhasEntreCupons = 4;
  p.ConfigQRCode.SetTipo(2);
  p.ConfigQRCode.SetLarguraModulo(5);
  p.ConfigQRCode.SetErrorLevel(0);
  p.PausaComandosMs = 0;
  p.SetPorta("SINK:");
}

// Prints tagged text as the print service does (buffer, no extra line feed) and returns the bytes.
inline ByteString ImprimirTexto(TKrvPosPrinterModelo m, const std::string& texto) {
  TKrvPosPrinter p;
  ConfigurarBalcao(p, m);
  p.Ativar();
  p.Buffer().SetText(texto);
  p.Imprimir();
  return p.Device().Sink().Recebido;
}

// A page text drawn with its own wrapping stays inside its box: no line runs past the box's right edge
// (a word too long to break at a blank did) and the lines are not taller than the box.
inline bool TextoDentroDaCaixa(const TElementoPagina& e) {
  const int quebra = e.quebra == 1 ? Qt::TextWordWrap : e.quebra == 2 ? Qt::TextWrapAnywhere : 0;
  const QRectF r = QFontMetricsF(FontePagina(e.tamanho, e.negrito, e.italico))
                       .boundingRect(QRectF(0, 0, e.rect.width(), 1e6), quebra | Qt::AlignLeft | Qt::AlignTop, e.texto);
  return r.width() <= e.rect.width() + 0.01 && r.height() <= e.rect.height() + 0.01;
}

}  // namespace kv::printing::test
