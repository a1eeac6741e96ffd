// Tag translation of the receipt-printer component: every tag of the tag language turned into the
// current command set's bytes, and the component's font, alignment and page-mode state kept up to date.
#include <algorithm>

#include "printing/krv_pos_image.h"
#include "printing/krv_pos_printer.h"
#include "printing/krv_pos_texto.h"

namespace kv::printing {

namespace {

using F = TKrvPosTipoFonte;
using texto::Aparar;
using texto::DividirLinhas;
using texto::LogicoOu;
using texto::NumeroOu;

// Tells encoded image data from a file name: the length must be a multiple of 4, with at most two
// trailing equals signs and only alphabet characters before them. A name such as logo.bmp has the
// right length but fails on the dot.
bool EhBase64(const std::string& s) {
  if (s.empty() || s.size() % 4) return false;
  size_t fim = s.size();
  int iguais = 0;
  while (fim > 0 && s[fim - 1] == '=') {
    --fim;
    ++iguais;
  }
  if (iguais > 2) return false;
  for (size_t i = 0; i < fim; ++i) {
    char c = s[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/'))
      return false;
  }
  return true;
}

// Collects 6 bits per character and emits a byte whenever 8 or more are waiting. For TQ== the
// values 19 and 16 make 1232 in 12 bits; shifted right by 4 that is 77, the letter M. The first
// equals sign ends the loop and the 4 spare bits are dropped. Old bits shifted off the top of acc
// have already been emitted.
ByteString DecodificarBase64(const std::string& s) {
  auto val = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  ByteString r;
  uint32_t acc = 0;
  int bits = 0;
  for (char c : s) {
    int v = val(c);
    if (v < 0) break;
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      r.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  return r;
}

// Matches whole tags in lower case, brackets included, so the caller folds the case first.
bool EhTagCodBarras(const std::string& tag) {
  static const char* kTags[] = {"<ean8>",    "<ean13>",   "<std>",     "<inter>",   "<code11>", "<code39>",
                                "<code93>",  "<code128>", "<upca>",    "<upce>",    "<codabar>", "<msi>",
                                "<code128a>", "<code128b>", "<code128c>", "<qrcode>"};
  for (const char* t : kTags)
    if (tag == t) return true;
  return false;
}

}  // namespace


// Turns a single tag into bytes in three steps: the command set may translate it itself, otherwise
// the common chain does, and then the component's state follows the tag. A tag the model lists as
// unsupported gives nothing and leaves the state untouched. An unknown tag also ends with an empty
// result.
void TKrvPosPrinter::DoTraduzirTag(const std::string& tag, ByteString& r) {
  r.clear();
  TKrvPosPrinterClass* cs = posPrinter_;
  if (cs->TagsNaoSuportadas.Contem(tag)) return;
  const TKrvPosComandos& c = cs->Cmd;
  if (!cs->TraduzirTag(tag, r)) {
    // Tags missing from a model's command table come out empty here. The cut tags feed
    // LinhasEntreCupons lines first and add the cut command only when CortaPapel is set, so with
    // it off the paper still advances. The plain cut tag takes the partial or the total branch
    // according to TipoCorte.
    if (tag == "<e>") r = cs->ComandoFonte(F::ftExpandido, true);
    else if (tag == "</e>") r = cs->ComandoFonte(F::ftExpandido, false);
    else if (tag == "<a>") r = cs->ComandoFonte(F::ftAlturaDupla, true);
    else if (tag == "</a>") r = cs->ComandoFonte(F::ftAlturaDupla, false);
    else if (tag == "<n>") r = cs->ComandoFonte(F::ftNegrito, true);
    else if (tag == "</n>") r = cs->ComandoFonte(F::ftNegrito, false);
    else if (tag == "<s>") r = cs->ComandoFonte(F::ftSublinhado, true);
    else if (tag == "</s>") r = cs->ComandoFonte(F::ftSublinhado, false);
    else if (tag == "<c>") r = cs->ComandoFonte(F::ftCondensado, true);
    else if (tag == "</c>") r = cs->ComandoFonte(F::ftCondensado, false);
    else if (tag == "<i>") r = cs->ComandoFonte(F::ftItalico, true);
    else if (tag == "</i>") r = cs->ComandoFonte(F::ftItalico, false);
    else if (tag == "<in>") r = cs->ComandoFonte(F::ftInvertido, true);
    else if (tag == "</in>") r = cs->ComandoFonte(F::ftInvertido, false);
    else if (tag == "</fa>") r = cs->ComandoFonte(F::ftFonteB, false);
    else if (tag == "</fb>") r = cs->ComandoFonte(F::ftFonteB, true);
    else if (tag == "</ae>") r = c.AlinhadoEsquerda;
    else if (tag == "</ce>") r = c.AlinhadoCentro;
    else if (tag == "</ad>") r = c.AlinhadoDireita;
    else if (tag == "</fn>") r = c.FonteNormal;
    else if (tag == "</zera>") r = c.Zera + cs->ComandoInicializa();
    else if (tag == "</reset>") r = c.Zera;
    else if (tag == "</linha_simples>") r = std::string(static_cast<size_t>(std::max(0, Colunas())), '-');
    else if (tag == "</linha_dupla>") r = std::string(static_cast<size_t>(std::max(0, Colunas())), '=');
    else if (tag == "</pular_linhas>") r = cs->ComandoPuloLinhas(LinhasEntreCupons);
    else if (tag == "</corte_parcial>" || (tag == "</corte>" && TipoCorte == TKrvPosTipoCorte::ctParcial))
      r = cs->ComandoPuloLinhas(LinhasEntreCupons) + (CortaPapel ? c.CorteParcial : ByteString());
    else if (tag == "</corte_total>" || (tag == "</corte>" && TipoCorte == TKrvPosTipoCorte::ctTotal))
      r = cs->ComandoPuloLinhas(LinhasEntreCupons) + (CortaPapel ? c.CorteTotal : ByteString());
    else if (tag == "</abre_gaveta>") r = cs->ComandoGaveta(1);
    else if (tag == "</beep>") r = c.Beep;
    else if (tag == "</logo>") r = ConfigLogo.IgnorarLogo ? ByteString() : cs->ComandoLogo();
    else if (tag == "</lf>") r = cs->ComandoPuloLinhas(1);
    else if (tag == "</cr>") r = "\x0D";
    else if (tag == "<mp>") r = c.LigaModoPagina;
    else if (tag == "</mp>") r = c.ImprimePagina + c.DesligaModoPagina;
    else if (tag == "</mp_imprimir>") r = c.ImprimePagina;
    else if (tag == "</mp_configurar>") r = cs->ComandoConfiguraModoPagina();
  }

  // Updates the state even when the command set did the translation or the command is empty, so
  // FonteStatus records what the text asked for, not what the printer can do.
  auto ligaDesliga = [&](const char* liga, const char* desliga, F f) {
    if (tag == liga) FonteStatus.Incluir(f);
    else if (tag == desliga) FonteStatus.Excluir(f);
  };
  ligaDesliga("<e>", "</e>", F::ftExpandido);
  ligaDesliga("<a>", "</a>", F::ftAlturaDupla);
  ligaDesliga("<n>", "</n>", F::ftNegrito);
  ligaDesliga("<s>", "</s>", F::ftSublinhado);
  ligaDesliga("<c>", "</c>", F::ftCondensado);
  ligaDesliga("<i>", "</i>", F::ftItalico);
  ligaDesliga("<in>", "</in>", F::ftInvertido);
  // Both font tags are written as closing tags: the fb one switches font B on and the fa one
  // switches it off.
  ligaDesliga("</fb>", "</fa>", F::ftFonteB);
  if (tag == "</ae>") Alinhamento = TKrvPosTipoAlinhamento::alEsquerda;
  else if (tag == "</ce>") Alinhamento = TKrvPosTipoAlinhamento::alCentro;
  else if (tag == "</ad>") Alinhamento = TKrvPosTipoAlinhamento::alDireita;
  else if (tag == "<mp>") ModoPagina = true;
  else if (tag == "</mp>") ModoPagina = false;
  else if (tag == "</fn>") FonteStatus = TKrvPosFonte{F::ftNormal};
  else if (tag == "</zera>" || tag == "</reset>") {
    // The zera tag sends the setup sequence after the reset command and so leaves the component
    // initialized. The reset tag sends the reset command alone, which discards the printer's
    // setup, so the flag goes to false.
    Inicializada = tag == "</zera>";
    for (F f : {F::ftCondensado, F::ftExpandido, F::ftNegrito, F::ftSublinhado, F::ftInvertido, F::ftItalico,
                F::ftAlturaDupla})
      FonteStatus.Excluir(f);
  }
  GravarLog("TraduzirTag(" + tag + ") -> " + r, true);
}

// Reduces barcode data to what the tag's symbology can encode, silently dropping the other
// characters. Fixed-length codes are also padded or cut, and an unrecognized tag leaves the data
// as it is apart from the final length limit.
ByteString TKrvPosPrinter::AjustarCodBarras(const ByteString& codigo, const std::string& tag0) const {
  std::string tag = MinusculasAscii(tag0);
  auto manter = [&](auto pred) {
    std::string r;
    // The cast to unsigned matters where char is signed: bytes from 0x80 up would otherwise be
    // negative and pass the code93 test of at most 127.
    for (char c : codigo)
      if (pred(static_cast<unsigned char>(c))) r.push_back(c);
    return r;
  };
  auto digito = [](unsigned char c) { return c >= '0' && c <= '9'; };
  // Pads with zeros on the left or keeps the first n digits. For ean13 n is 12, so 789123 becomes
  // 000000789123, and a full 13-digit code loses its last digit, the check digit. Empty data
  // becomes all zeros.
  auto ajustar = [](std::string d, size_t n) {
    if (d.size() < n) d.insert(0, n - d.size(), '0');
    else d.resize(n);
    return d;
  };
  std::string r;
  if (tag == "<upca>") r = ajustar(manter(digito), 11);
  else if (tag == "<ean13>") r = ajustar(manter(digito), 12);
  else if (tag == "<ean8>") r = ajustar(manter(digito), 7);
  else if (tag == "<upce>" || tag == "<code128c>" || tag == "<std>" || tag == "<code11>" || tag == "<msi>")
    r = manter(digito);
  else if (tag == "<code39>")
    r = manter([&](unsigned char c) {
      // Lower-case letters are dropped, not converted: ab12C becomes 12C.
      return c == ' ' || c == '$' || c == '%' || c == '*' || c == '+' || c == '-' || c == '.' || c == '/' ||
             digito(c) || (c >= 'A' && c <= 'Z');
    });
  else if (tag == "<code93>") r = manter([](unsigned char c) { return c <= 127; });
  else if (tag == "<inter>") {
    r = manter(digito);
    // Interleaved 2 of 5 encodes digits in pairs, so an odd count gets a leading zero: 123 becomes
    // 0123.
    if (r.size() % 2) r.insert(r.begin(), '0');
  } else if (tag == "<codabar>")
    r = manter([&](unsigned char c) {
      // Besides digits and signs, the letters A to D are kept in either case, since they serve as
      // start and stop characters.
      return c == '$' || c == '+' || c == '-' || c == '.' || c == '/' || c == ':' || digito(c) ||
             (c >= 'A' && c <= 'D') || (c >= 'a' && c <= 'd');
    });
  else r = codigo;
  // 255 is the largest length a single byte can express.
  if (r.size() > 255) r.resize(255);
  return r;
}

int32_t TKrvPosPrinter::CalcularAlturaQRCode(const ByteString& dados) const {
  static const int kCap[] = {20, 38, 61, 90, 122, 154, 178, 221, 262, 311, 366, 419, 483, 528, 600};
  // Characters, not bytes: a UTF-8 sequence counts once.
  size_t n = 0;
  // UTF-8 continuation bytes have the top bits 10 and are skipped: an accented e stored as C3 A9
  // counts once, for C3.
  for (unsigned char c : dados)
    if ((c & 0xC0) != 0x80) ++n;
  // Picks the first version whose table entry is greater than the count, then converts its side to
  // a height. A QR code of version v has 17 + 4v modules per side. 19 characters give version 1
  // and (17 + 4 + 10) * 8 = 248; 20 characters move on to version 2 and 280. From 600 characters
  // on, the method throws.
  for (int v = 1; v <= 15; ++v)
    if (n < static_cast<size_t>(kCap[v - 1])) return (17 + 4 * v + 10) * 8;
  throw EPosPrinterException("QRCode muito grande");
}

// Returns tag text, not printer bytes, and changes no setting: the values reach ConfigModoPagina
// only when the text is translated by DoTraduzirTagBloco. Height comes before width in the
// parameters. Line spacing is not a parameter; it is taken from the component.
std::string TKrvPosPrinter::ConfigurarRegiaoModoPagina(int32_t esquerda, int32_t topo, int32_t altura, int32_t largura,
                                                       TKrvPosDirecao direcao) const {
  auto bloco = [](const std::string& nome, int64_t v) {
    return "<" + nome + ">" + std::to_string(v) + "</" + nome + ">";
  };
  // The configure tag has to stay last, because the command set builds its page-mode command after
  // the preceding blocks have stored their values.
  return bloco("mp_direcao", static_cast<int>(direcao)) + bloco("mp_esquerda", esquerda) + bloco("mp_topo", topo) +
         bloco("mp_altura", altura) + bloco("mp_largura", largura) + bloco("mp_espaco", EspacoEntreLinhas) +
         "</mp_configurar>";
}

// Accepts three forms of image: rows of 0 and 1, base64 data, or a file name, tried in that order.
// Art must come first because 0 and 1 are also base64 characters, so a text such as 01100110 would
// pass as encoded data. The file name is the fallback for whatever matches neither.
ByteString TKrvPosPrinter::TraduzirBmp(const ByteString& conteudo) {
  std::string t = Aparar(conteudo);
  if (t.empty()) return {};
  bool arte = true;
  // Only the first 10 characters of the trimmed text are examined. A line break among them counts
  // as not art, so the first row must have at least 10 columns unless it is the whole text.
  for (size_t i = 0; i < std::min<size_t>(10, t.size()); ++i)
    if (t[i] != '0' && t[i] != '1') arte = false;
  if (arte) {
    int32_t w, h;
    ByteString raster;
    LinhasBinariasParaRaster(DividirLinhas(t), w, h, raster);
    if (!raster.empty() && w > 0 && h > 0) return posPrinter_->ComandoImprimirImagemRasterStr(raster, w, h);
    return {};
  }
  if (EhBase64(t)) return posPrinter_->ComandoImprimirImagemStream(DecodificarBase64(t));
  return posPrinter_->ComandoImprimirImagemArquivo(t);
}

// Translates a tag together with its enclosed text. The result is one of three kinds: text or a
// command to print, an empty string for tags that only store a setting, or the unchanged content
// when the tag is unsupported or unknown. As in DoTraduzirTag, the command set is asked first.
void TKrvPosPrinter::DoTraduzirTagBloco(const std::string& tag, const ByteString& conteudo, ByteString& r) {
  r = conteudo;
  TKrvPosPrinterClass* cs = posPrinter_;
  if (cs->TagsNaoSuportadas.Contem(tag)) return;
  if (!cs->TraduzirTagBloco(tag, conteudo, r)) {
    // A negative column count is raised to 0 before the conversion, which would otherwise wrap to
    // a huge size and a huge padding string.
    size_t colunas = static_cast<size_t>(std::max(0, Colunas()));
    if (tag == "<ae>") {
      // Alignment blocks always come out exactly as wide as the line: longer content is cut at the
      // right, shorter content is filled with spaces. Widths are counted in bytes.
      r = conteudo.size() >= colunas ? conteudo.substr(0, colunas) : conteudo + std::string(colunas - conteudo.size(), ' ');
    } else if (tag == "<ad>") {
      r = conteudo.size() >= colunas ? conteudo.substr(0, colunas) : std::string(colunas - conteudo.size(), ' ') + conteudo;
    } else if (tag == "<ce>") {
      if (conteudo.size() >= colunas) {
        r = conteudo.substr(0, colunas);
      } else {
        // An odd remainder goes to the right: 3 characters in 10 columns get 3 spaces in front and
        // 4 behind.
        size_t frente = (colunas - conteudo.size()) / 2;
        r = std::string(frente, ' ') + conteudo;
        r += std::string(colunas - r.size(), ' ');
      }
    } else if (tag == "<abre_gaveta>") {
      r = cs->ComandoGaveta(NumeroOu(conteudo, 1));
    } else if (tag == "<qrcode_tipo>") {
      // Settings blocks pass the current value as the fallback, so text that is not a number
      // leaves the setting as it was. The result is cleared because the content is a parameter and
      // must not be printed.
      ConfigQRCode.SetTipo(NumeroOu(conteudo, ConfigQRCode.Tipo()));
      r.clear();
    } else if (tag == "<qrcode_largura>") {
      ConfigQRCode.SetLarguraModulo(NumeroOu(conteudo, ConfigQRCode.LarguraModulo()));
      r.clear();
    } else if (tag == "<qrcode_error>") {
      ConfigQRCode.SetErrorLevel(NumeroOu(conteudo, ConfigQRCode.ErrorLevel()));
      r.clear();
    } else if (tag == "<qrcode>") {
      r = cs->ComandoQrCode(conteudo);
    } else if (tag == "<bmp>") {
      r = TraduzirBmp(conteudo);
    } else if (tag == "<mp_direcao>") {
      // Unlike the neighboring page-mode settings, unreadable text selects direction 0 instead of
      // keeping the current one.
      ConfigModoPagina.Direcao = static_cast<TKrvPosDirecao>(NumeroOu(conteudo, 0) & 0xFF);
      r.clear();
    } else if (tag == "<mp_esquerda>") {
      ConfigModoPagina.Esquerda = NumeroOu(conteudo, ConfigModoPagina.Esquerda);
      r.clear();
    } else if (tag == "<mp_topo>") {
      ConfigModoPagina.Topo = NumeroOu(conteudo, ConfigModoPagina.Topo);
      r.clear();
    } else if (tag == "<mp_altura>") {
      ConfigModoPagina.Altura = NumeroOu(conteudo, ConfigModoPagina.Altura);
      r.clear();
    } else if (tag == "<mp_espaco>") {
      // The value is narrowed to one byte, so 300 is stored as 44.
      ConfigModoPagina.EspacoEntreLinhas = static_cast<uint8_t>(NumeroOu(conteudo, ConfigModoPagina.EspacoEntreLinhas));
      r.clear();
    } else if (tag == "<mp_largura>") {
      ConfigModoPagina.Largura = NumeroOu(conteudo, ConfigModoPagina.Largura);
      r.clear();
    } else if (tag == "<mp_pos>") {
      r = cs->ComandoPosicionaModoPagina(texto::LerPonto(conteudo));
    } else if (tag == "<barra_mostrar>") {
      ConfigBarras.MostrarCodigo = LogicoOu(conteudo, ConfigBarras.MostrarCodigo);
      r.clear();
    } else if (tag == "<barra_largura>") {
      ConfigBarras.LarguraLinha = NumeroOu(conteudo, ConfigBarras.LarguraLinha);
      r.clear();
    } else if (tag == "<barra_altura>") {
      ConfigBarras.Altura = NumeroOu(conteudo, ConfigBarras.Altura);
      r.clear();
    } else if (tag == "<logo_imprimir>") {
      // The tag says whether to print the logo while the field says whether to ignore it, so the
      // value is inverted on the way in and the fallback on the way out. With unreadable text the
      // two inversions cancel and the setting stays.
      ConfigLogo.IgnorarLogo = !LogicoOu(conteudo, !ConfigLogo.IgnorarLogo);
      r.clear();
    } else if (tag == "<logo_kc1>") {
      ConfigLogo.KeyCode1 = static_cast<uint8_t>(NumeroOu(conteudo, ConfigLogo.KeyCode1));
      r.clear();
    } else if (tag == "<logo_kc2>") {
      ConfigLogo.KeyCode2 = static_cast<uint8_t>(NumeroOu(conteudo, ConfigLogo.KeyCode2));
      r.clear();
    } else if (tag == "<logo_fatorx>") {
      ConfigLogo.FatorX = static_cast<uint8_t>(NumeroOu(conteudo, ConfigLogo.FatorX));
      r.clear();
    } else if (tag == "<logo_fatory>") {
      ConfigLogo.FatorY = static_cast<uint8_t>(NumeroOu(conteudo, ConfigLogo.FatorY));
      r.clear();
    } else if (EhTagCodBarras(MinusculasAscii(tag))) {
      // The case is folded only for recognizing the tag; the command set receives the tag as
      // written, with data already filtered and padded.
      r = cs->ComandoCodBarras(tag, AjustarCodBarras(conteudo, tag));
    }
  }
  GravarLog("TraduzirTagBloco(" + tag + ", " + conteudo + ") -> " + r, true);
}

}  // namespace kv::printing
