/*
 * Builds ESC/POS byte strings from the component's settings and decodes the printer's replies. The
 * constructor fills Cmd with fixed sequences; the Comando methods assemble variable ones from the
 * settings at the time of the call and return them unsent. LeituraCheque, LerStatus and LerInfo do
 * the actual exchanges. The free functions hold byte layouts that need no Epson object, so derived
 * families call them with their own prefix or flags. ConfigLogo.KeyCode2 chooses the graphics
 * commands: non-zero leads to GS ( L, zero to the older FS p, FS q and ESC *.
 */
#include "printing/krv_esc_pos_epson.h"

#include <algorithm>

#include "printing/krv_pos_image.h"
#include "printing/krv_pos_printer.h"
#include "printing/krv_pos_texto.h"
#include "printing/krv_tag_processor.h"

namespace kv::printing {

namespace {

using F = TKrvPosTipoFonte;
using S = TKrvPosTipoStatus;

}  // namespace

// Bold (bit 3) with double height (bit 4) gives 0x18. Attributes marked -1 are skipped, so the
// caller has to send those separately.
uint8_t ByteModoImpressao(TKrvPosFonte fonte, const TBitsModoImpressao& bits) {
  uint8_t n = 0;
  for (int i = 0; i < 9; ++i)
    if (bits[i] >= 0 && fonte.Tem(static_cast<F>(i))) n |= static_cast<uint8_t>(1u << bits[i]);
  return n;
}

// Returns the settings GS w, GS h and GS H followed by GS k in its length-prefixed form. An
// unknown tag returns the code unchanged, so it prints as plain text.
ByteString MontarCodBarrasEscPos(const std::string& tag0, const ByteString& codigo, bool mostrarCodigo,
                                 int32_t altura, int32_t larguraLinha) {
  std::string tag = MinusculasAscii(tag0);
  int m;
  ByteString dados = codigo;
  std::string seletor;
  if (tag == "<upca>") m = 0x41;
  else if (tag == "<upce>") m = 0x42;
  else if (tag == "<ean13>") m = 0x43;
  else if (tag == "<ean8>") m = 0x44;
  else if (tag == "<code39>") m = 0x45;
  else if (tag == "<inter>") m = 0x46;
  else if (tag == "<codabar>") m = 0x47;
  else if (tag == "<code93>") m = 0x48;
  else if (tag == "<code128>" || tag == "<code128b>") { m = 0x49; seletor = "{B"; }
  else if (tag == "<code128a>") { m = 0x49; seletor = "{A"; }
  else if (tag == "<code128c>") {
    // Set C packs two digits into one byte. Other characters are dropped and an odd count gets a
    // leading zero: "12345" becomes "012345", sent as the bytes 1, 23 and 45.
    m = 0x49;
    seletor = "{C";
    std::string digitos;
    for (char c : codigo)
      if (c >= '0' && c <= '9') digitos.push_back(c);
    // Without an even count the loop below would read past the last digit.
    if (digitos.size() % 2) digitos.insert(digitos.begin(), '0');
    dados.clear();
    for (size_t i = 0; i < digitos.size(); i += 2)
      dados.push_back(static_cast<char>((digitos[i] - '0') * 10 + (digitos[i + 1] - '0')));
  } else if (tag == "<msi>") m = 0x52;
  else return codigo;
  // A code that already starts with '{' carries its own selector and keeps it. Packed set C data
  // can't be mistaken for one, as its bytes stop at 99 and '{' is 123.
  if (!seletor.empty() && (dados.empty() || dados[0] != '{')) dados = seletor + dados;
  // The length travels in one byte: longer data would spill into the stream as text or commands.
  if (dados.size() > 255) dados.resize(255);
  // Zero means "not configured" for width and height and takes a default of 2 or 50; other values
  // are forced into range, so a width of 9 becomes 4.
  int w = larguraLinha == 0 ? 2 : std::clamp(larguraLinha, 1, 4);
  int h = altura == 0 ? 50 : std::clamp(altura, 1, 255);
  // 2 prints the readable text below the bars, 0 prints none.
  int p = mostrarCodigo ? 2 : 0;
  return B({0x1D, 0x77, w, 0x1D, 0x68, h, 0x1D, 0x48, p, 0x1D, 0x6B, m, static_cast<int>(dados.size())}) + dados;
}

// Builds the normal command and then cuts the selector out, for printers whose Code 128 has a
// single form.
ByteString MontarCodBarrasCode128Simples(const std::string& tag0, const ByteString& codigo, bool mostrarCodigo,
                                         int32_t altura, int32_t larguraLinha) {
  std::string tag = MinusculasAscii(tag0);
  // With the plain tag the builder puts a two-byte "{B" in front, which is what gets removed
  // below.
  if (tag == "<code128a>" || tag == "<code128b>" || tag == "<code128c>") tag = "<code128>";
  ByteString r = MontarCodBarrasEscPos(tag, codigo, mostrarCodigo, altura, larguraLinha);
  // The fixed part is 13 bytes with the data length at index 12, so the selector sits at 13 and
  // 14. For "ABC" the command has 18 bytes and length 5; after the cut it has 16 and length 3. The
  // length must be rewritten, or the printer would wait for two more bytes and swallow what
  // follows.
  if (tag == "<code128>" && r.size() >= 15) {
    r.erase(13, 2);
    r[12] = static_cast<char>(r.size() - 13);
  }
  return r;
}

ByteString MontarImagemColunas(TKrvPosPrinter* impressora, const ByteString& raster, int32_t largura,
                               int32_t altura, bool puloAposFaixa) {
  TKrvPosPrinterClass* cs = impressora->PosPrinter();
  // Tight line spacing while the bands print, so that no white gaps appear between them; the
  // component's own spacing is put back at the end, or later text would keep this one.
  ByteString r = cs->ComandoEspacoEntreLinhas(16);
  std::vector<ByteString> bandas;
  RasterParaColunas(raster, largura, bandas, 3);
  // Rows are made of whole bytes, so the column count is rounded up to a multiple of 8: 100 dots
  // give 104. ESC * must announce this number, not the picture width, to match the bytes sent.
  int32_t colunas = ((largura + 7) / 8) * 8;
  for (const ByteString& banda : bandas) {
    // 24-dot bands use ESC * 33; a picture of fewer than three rows comes in 8-dot bands, which
    // need the 8-dot mode ESC * 1 so that the printer takes exactly the bytes given.
    int modo = banda.size() >= static_cast<size_t>(colunas) * 3 ? 0x21 : 0x01;
    r += B({0x1B, 0x2A, modo}) + LE16(colunas) + banda;
    if (puloAposFaixa) r += "\x0A";
  }
  r += cs->ComandoEspacoEntreLinhas(impressora->EspacoEntreLinhas);
  return r;
}

// Accepts the key as an ASCII digit or as a number: '1' and 1 both give 1. Other codes pass
// unchanged.
uint8_t KeyCodeParaNumero(uint8_t keyCode) {
  return (keyCode >= 0x30 && keyCode <= 0x39) ? static_cast<uint8_t>(keyCode - 0x30) : keyCode;
}

ByteString MontarGravarLogoLegado(const ByteString& raster, int32_t largura, int32_t altura, uint8_t keyCode) {
  if (keyCode != 1)
    throw EPosPrinterException("KrvPosPrinter gravando Logo em modo Legado (FS q), somente aceita a posição \"1\"");
  std::vector<ByteString> bandas;
  RasterParaColunas(raster, largura, bandas, 0);
  ByteString banda = bandas.empty() ? ByteString() : bandas.front();
  // FS q counts both sizes in units of 8 dots: x × 8 columns of y bytes each. Sent in dots, the
  // width would make the printer store a logo eight times as wide: the picture squeezed at the left of
  // a blank strip wider than the paper (so it prints off-centre or cut), in eight times the logo memory.
  int32_t x = (largura + 7) / 8;
  int32_t y = (altura + 7) / 8;
  // The printer reads exactly this many bytes after the header, so a short band is filled with
  // blank dots. A 100 × 50 logo gives x = 13, y = 7 and 728 bytes.
  size_t total = static_cast<size_t>(x) * y * 8;
  if (banda.size() < total) banda.append(total - banda.size(), '\0');
  return B({0x1C, 0x71, 0x01}) + LE16(x) + LE16(y) + banda;
}

ByteString EmbrulharGraficoGS(const ByteString& corpo) {
  // GS ( L has a two-byte count, which can't hold more than 65,535; GS 8 L has a four-byte one.
  if (corpo.size() > 65535) return B({0x1D, 0x38, 0x4C}) + LE32(static_cast<int64_t>(corpo.size())) + corpo;
  return B({0x1D, 0x28, 0x4C}) + LE16(static_cast<int32_t>(corpo.size())) + corpo;
}

// Size and level are set first, and printing comes last because it acts on the data stored just
// before. The store count includes its three bytes 31 50 30: 20 bytes of data give 23, sent as 17
// 00.
ByteString MontarQrCodeFuncoes(uint8_t prefixo, int32_t larguraModulo, int32_t errorLevel, const ByteString& codigo) {
  return B({prefixo, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x43, larguraModulo}) +
         B({prefixo, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x45, 0x30 + errorLevel}) + B({prefixo, 0x28, 0x6B}) +
         LE16(static_cast<int32_t>(codigo.size()) + 3) + B({0x31, 0x50, 0x30}) + codigo +
         B({prefixo, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x30});
}

// Level 0 also takes padrao, so the caller decides its letter; ZJiang passes L.
int LetraErrorLevel(int nivel, int padrao) {
  switch (nivel) {
    case 1: return 0x4D;
    case 2: return 0x51;
    case 3: return 0x48;
    default: return padrao;
  }
}

// Derived constructors run after this one and overwrite single entries, so a change here reaches
// each family that doesn't replace the entry.
TKrvEscPosEpson::TKrvEscPosEpson(TKrvPosPrinter* owner) : TKrvPosPrinterClass(owner) {
  ModeloStr = "EscPosEpson";
  Cmd.Zera = B({0x1B, 0x40});
  Cmd.PuloDeLinha = B({0x0A});
  Cmd.PuloDePagina = B({0x0C});
  Cmd.EspacoEntreLinhasPadrao = B({0x1B, 0x32});
  Cmd.EspacoEntreLinhas = B({0x1B, 0x33});
  Cmd.FonteNormal = B({0x1B, 0x21, 0x00});
  Cmd.FonteA = B({0x1B, 0x4D, 0x00});
  Cmd.FonteB = B({0x1B, 0x4D, 0x01});
  Cmd.LigaNegrito = B({0x1B, 0x45, 0x01});
  Cmd.DesligaNegrito = B({0x1B, 0x45, 0x00});
  // GS ! holds width and height in one byte, so its 0x00 ends both at once. ComandoFonte doesn't
  // use these entries while the attributes have a bit in BitsModoImpressao.
  Cmd.LigaExpandido = B({0x1D, 0x21, 0x10});
  Cmd.DesligaExpandido = B({0x1D, 0x21, 0x00});
  Cmd.LigaAlturaDupla = B({0x1D, 0x21, 0x01});
  Cmd.DesligaAlturaDupla = B({0x1D, 0x21, 0x00});
  Cmd.LigaItalico.clear();
  Cmd.DesligaItalico.clear();
  Cmd.LigaCondensado = B({0x0F});
  Cmd.DesligaCondensado = B({0x12});
  Cmd.AlinhadoEsquerda = B({0x1B, 0x61, 0x00});
  Cmd.AlinhadoCentro = B({0x1B, 0x61, 0x01});
  Cmd.AlinhadoDireita = B({0x1B, 0x61, 0x02});
  Cmd.CorteTotal = B({0x1D, 0x56, 0x00});
  Cmd.CorteParcial = B({0x1D, 0x56, 0x01});
  // The 05 00 counts the five bytes after it; changing the parameters means keeping that count
  // right.
  Cmd.Beep = B({0x1B, 0x28, 0x41, 0x05, 0x00, 0x61, 0x64, 0x01, 0x32, 0x32});
  Cmd.LigaModoPagina = B({0x1B, 0x4C});
  Cmd.DesligaModoPagina = B({0x1B, 0x53});
  Cmd.ImprimePagina = B({0x1B, 0x0C});
  Cmd.LigaSublinhado = B({0x1B, 0x2D, 0x01});
  Cmd.DesligaSublinhado = B({0x1B, 0x2D, 0x00});
  Cmd.LigaInvertido = B({0x1D, 0x42, 0x01});
  Cmd.DesligaInvertido = B({0x1D, 0x42, 0x00});
  TagsNaoSuportadas.Add("<msi>");
  // Italic has neither a command nor an ESC ! bit here; a family that gains either must remove
  // both tags from the list.
  TagsNaoSuportadas.Add("<i>");
  TagsNaoSuportadas.Add("</i>");
}

// An attribute carried by ESC ! is sent as the whole byte of the attributes then in force, followed
// by the attributes with commands of their own that ESC ! would otherwise reset.
ByteString TKrvEscPosEpson::ComandoFonte(TKrvPosTipoFonte tipo, bool ligar) {
  const auto& bits = BitsModoImpressao;
  // Attributes without an ESC ! bit are left to the base class.
  if (bits[static_cast<int>(tipo)] < 0) return TKrvPosPrinterClass::ComandoFonte(tipo, ligar);
  // Works on a copy because FonteStatus belongs to the component; the change is applied here only
  // to compute the byte.
  TKrvPosFonte copia = PosPrinter->FonteStatus;
  if (ligar) copia.Incluir(tipo);
  else copia.Excluir(tipo);
  // ESC ! replaces all its attributes at once, so the ones in force must be included: turning
  // underline on while bold is active sends 0x88, not 0x80, which would end bold.
  ByteString r = B({0x1B, 0x21, ByteModoImpressao(copia, bits)});
  if (copia.Tem(F::ftInvertido)) r += Cmd.LigaInvertido;
  // Where italic has its own bit it is already in the byte; only families with a separate command
  // need it repeated.
  if (copia.Tem(F::ftItalico) && bits[static_cast<int>(F::ftItalico)] < 0) r += Cmd.LigaItalico;
  return r;
}

ByteString TKrvEscPosEpson::ComandoCodBarras(const std::string& tag, const ByteString& codigo) {
  const auto& c = PosPrinter->ConfigBarras;
  return MontarCodBarrasEscPos(tag, codigo, c.MostrarCodigo, c.Altura, c.LarguraLinha);
}

ByteString TKrvEscPosEpson::ComandoQrCode(const ByteString& codigo) {
  const auto& q = PosPrinter->ConfigQRCode;
  // The model goes as an ASCII digit, so Tipo 2 is sent as 0x32. The 04 00 counts the four bytes
  // 31 41 n1 n2.
  return B({0x1D, 0x28, 0x6B, 0x04, 0x00, 0x31, 0x41, 0x30 + q.Tipo(), 0x00}) +
         MontarQrCodeFuncoes(0x1D, q.LarguraModulo(), q.ErrorLevel(), codigo);
}

ByteString TKrvEscPosEpson::ComandoPaginaCodigo(TKrvPosPaginaCodigo pag) {
  int n;
  switch (pag) {
    case TKrvPosPaginaCodigo::pc437: n = 0x00; break;
    case TKrvPosPaginaCodigo::pc850: n = 0x02; break;
    case TKrvPosPaginaCodigo::pc852: n = 0x12; break;
    case TKrvPosPaginaCodigo::pc860: n = 0x03; break;
    case TKrvPosPaginaCodigo::pc1252: n = 0x10; break;
    // An unmapped page yields no bytes, so the printer stays on its current page.
    default: return {};
  }
  return B({0x1B, 0x74, n});
}

ByteString TKrvEscPosEpson::ComandoGaveta(int32_t numGaveta) {
  const auto& g = PosPrinter->ConfigGaveta;
  // Drawers 0 and 1 both mean the first connector pin, higher numbers the second. ESC p counts
  // both times in units of 2 ms, so a TempoON of 50 is a 100 ms pulse.
  return B({0x1B, 0x70, numGaveta <= 1 ? 0x00 : 0x01, g.TempoON, g.TempoOFF});
}

// The GS ( L key codes must be printable ASCII. Virtual, so that a family can apply its own rule
// while the logo methods stay unchanged; they call it only when KeyCode2 is not 0.
void TKrvEscPosEpson::ValidarCodigosLogo() {
  const auto& l = PosPrinter->ConfigLogo;
  if (l.KeyCode1 < 32 || l.KeyCode1 > 126) throw EPosPrinterException("KeyCode1 deve estar entre 32 a 126");
  if (l.KeyCode2 < 32 || l.KeyCode2 > 126) throw EPosPrinterException("KeyCode2 deve estar entre 32 a 126");
}

ByteString TKrvEscPosEpson::ComandoLogo() {
  const auto& l = PosPrinter->ConfigLogo;
  if (l.KeyCode2 != 0) {
    ValidarCodigosLogo();
    return B({0x1D, 0x28, 0x4C, 0x06, 0x00, 0x30, 0x45, l.KeyCode1, l.KeyCode2, l.FatorX, l.FatorY});
  }
  // FS p can only double: bit 0 is width, bit 1 height. Factors 2 and 1 give 1, 2 and 2 give 3,
  // and a factor of 4 still prints at double size.
  int m = (l.FatorX > 1 ? 1 : 0) + (l.FatorY > 1 ? 2 : 0);
  return B({0x1C, 0x70, KeyCodeParaNumero(l.KeyCode1), m});
}

ByteString TKrvEscPosEpson::ComandoGravarLogoRasterStr(const ByteString& raster, int32_t largura, int32_t altura) {
  const auto& l = PosPrinter->ConfigLogo;
  if (l.KeyCode2 != 0) {
    ValidarCodigosLogo();
    // GS ( L fn 67: the parameter count covers exactly the header and the raster. A byte after the
    // raster would make the count disagree with the size the header declares; the printer then takes
    // the definition as malformed and no logo is stored.
    ByteString corpo = B({0x30, 0x43, 0x30, l.KeyCode1, l.KeyCode2, 0x01}) + LE16(largura) + LE16(altura) +
                       B({0x31}) + raster;
    // The header takes 11 bytes, so a 104 × 50 raster of 650 bytes gives a count of 661, sent as
    // 95 02.
    return EmbrulharGraficoGS(corpo);
  }
  return MontarGravarLogoLegado(raster, largura, altura, KeyCodeParaNumero(l.KeyCode1));
}

ByteString TKrvEscPosEpson::ComandoApagarLogo() {
  const auto& l = PosPrinter->ConfigLogo;
  if (l.KeyCode2 != 0) {
    ValidarCodigosLogo();
    return B({0x1D, 0x28, 0x4C, 0x04, 0x00, 0x30, 0x42, l.KeyCode1, l.KeyCode2});
  }
  // The legacy form deletes by overwriting: an empty raster of 1 × 1 dot is rounded up to one 8 ×
  // 8 blank block.
  return MontarGravarLogoLegado({}, 1, 1, KeyCodeParaNumero(l.KeyCode1));
}

ByteString TKrvEscPosEpson::ComandoImprimirImagemRasterStr(const ByteString& raster, int32_t largura,
                                                           int32_t altura) {
  // Here KeyCode2 only shows that the printer is set up for GS ( L; its value isn't sent.
  if (PosPrinter->ConfigLogo.KeyCode2 != 0) {
    ByteString corpo = B({0x30, 0x70, 0x30, 0x01, 0x01, 0x31}) + LE16(largura) + LE16(altura) + raster;
    // The first command only stores the picture in the print buffer; this second one prints it.
    return EmbrulharGraficoGS(corpo) + B({0x1D, 0x28, 0x4C, 0x02, 0x00, 0x30, 0x32});
  }
  return MontarImagemColunas(PosPrinter, raster, largura, altura, true);
}

ByteString TKrvEscPosEpson::ComandoConfiguraModoPagina() {
  const auto& p = PosPrinter->ConfigModoPagina;
  int d = 0;
  switch (p.Direcao) {
    case TKrvPosDirecao::dirEsquerdaParaDireita: d = 0; break;
    case TKrvPosDirecao::dirBaixoParaTopo: d = 1; break;
    case TKrvPosDirecao::dirDireitaParaEsquerda: d = 2; break;
    case TKrvPosDirecao::dirTopoParaBaixo: d = 3; break;
  }
  // ESC W takes the origin first and then the size, all in 16 bits: left, top, width, height.
  return B({0x1B, 0x54, d}) + ComandoEspacoEntreLinhas(p.EspacoEntreLinhas) + B({0x1B, 0x57}) + LE16(p.Esquerda) +
         LE16(p.Topo) + LE16(p.Largura) + LE16(p.Altura);
}

ByteString TKrvEscPosEpson::ComandoPosicionaModoPagina(TKrvPoint p) {
  // ESC $ sets the horizontal position and GS $ the vertical one; GS $ works only in page mode.
  return B({0x1B, 0x24}) + LE16(p.X) + B({0x1D, 0x24}) + LE16(p.Y);
}

ByteString TKrvEscPosEpson::ComandoAguardarCheque(uint8_t segundosEspera) {
  // The second ESC f parameter is in tenths of a second: 5 seconds are sent as 50.
  return B({0x1B, 0x3D, 0x01, 0x1B, 0x66, 0x00, (segundosEspera * 10) & 0xFF, 0x1B, 0x4A, 0x00});
}

ByteString TKrvEscPosEpson::ComandoCarregaCheque(bool lerCMC7, uint8_t segundosEspera) {
  // ComandoLerCMC7 already begins with the waiting command, so only one of the two is sent.
  ByteString r = lerCMC7 ? ComandoLerCMC7(0) : ComandoAguardarCheque(segundosEspera);
  return r + B({0x1D, 0x28, 0x47, 0x02, 0x00, 0x30, 0x04, 0x1D, 0x28, 0x47, 0x02, 0x00, 0x54, 0x01});
}

ByteString TKrvEscPosEpson::ComandoEjetarCheque() {
  // Standard mode is restored before the final form feed, because in page mode that byte would
  // print the page buffer.
  return B({0x10, 0x05, 0x03, 0x18}) + Cmd.DesligaModoPagina + B({0x1C, 0x61, 0x32}) + Cmd.PuloDePagina;
}

ByteString TKrvEscPosEpson::ComandoLerCMC7(uint8_t segundosEspera) {
  return ComandoAguardarCheque(segundosEspera) +
         B({0x1C, 0x28, 0x66, 0x08, 0x00, 0x00, 0xFF, 0x01, 0x01, 0x02, 0x01, 0x03, 0x00}) +
         B({0x1C, 0x61, 0x30, 0x01});
}

ByteString TKrvEscPosEpson::LeituraCheque() {
  // Reading back a check is slow, so a shorter device timeout is raised to 2000 for this request.
  int t = std::max(PosPrinter->Device().TimeOut, 2000);
  ByteString resp = PosPrinter->TxRx(B({0x1C, 0x62}), 0, t, true);
  // b is the number of header bytes for the reply's format, and the last of them is the status
  // byte. A bare '=' start has no header. An unknown start or a reply shorter than its header
  // gives an empty result.
  size_t b = 0;
  if (!resp.empty() && resp[0] == '_') b = 2;
  else if (resp.rfind("7*", 0) == 0) b = 3;
  else if (!resp.empty() && resp[0] == '=') b = 1;
  ByteString r;
  if (b == 0 || resp.size() < b) return {};
  if (b == 1) {
    r = texto::Aparar(resp);
  } else if (!Bit(static_cast<uint8_t>(resp[b - 1]), 5)) {
    r = texto::Aparar(resp.substr(b));
  }
  if (!r.empty()) {
    // Spaces go first, then anything before the first '=': " x=12 34=" becomes "=1234=".
    r.erase(std::remove(r.begin(), r.end(), ' '), r.end());
    size_t eq = r.find('=');
    if (eq != std::string::npos) r = r.substr(eq);
  }
  return r;
}

// DLE EOT requests are answered in real time, even while the printer is offline. Findings add up
// in st, so those made before an exception remain beside stErroLeitura.
void TKrvEscPosEpson::LerStatus(TKrvPosPrinterStatus& st) {
  try {
    PosPrinter->SetAtivo(true);
    // v is written only when a byte arrives, so it may be read only after a true result; a silent
    // request skips its group of flags.
    auto ler = [&](const ByteString& req, uint8_t& v) {
      ByteString r = PosPrinter->TxRx(req, 1);
      if (r.empty()) return false;
      v = static_cast<uint8_t>(r[0]);
      return true;
    };
    uint8_t v;
    if (ler(B({0x10, 0x04, 0x01}), v)) {
      // The drawer bit is low when open, unlike the other bits of this byte.
      if (!Bit(v, 2)) st.Incluir(S::stGavetaAberta);
      if (Bit(v, 3)) st.Incluir(S::stOffLine);
      if (Bit(v, 5)) st.Incluir(S::stErro);
      if (Bit(v, 6)) st.Incluir(S::stImprimindo);
    }
    if (ler(B({0x10, 0x04, 0x02}), v)) {
      if (Bit(v, 2)) st.Incluir(S::stTampaAberta);
      if (Bit(v, 3)) st.Incluir(S::stImprimindo);
      if (Bit(v, 5)) st.Incluir(S::stSemPapel);
      if (Bit(v, 6)) st.Incluir(S::stErro);
    }
    if (ler(B({0x10, 0x04, 0x04}), v)) {
      // Each paper sensor reports through two bits, and both must be set.
      if (Bit(v, 2) && Bit(v, 3)) st.Incluir(S::stPoucoPapel);
      if (Bit(v, 5) && Bit(v, 6)) st.Incluir(S::stSemPapel);
    }
    // Slip and MICR requests go only to printers known to have a check unit.
    if (PosPrinter->TemCheque() == 1) {
      // Both replies share the waiting and paper-edge bits. The edge bits are inverted: clear
      // means that the sensor sees paper.
      auto slip = [&](uint8_t b) {
        if (Bit(b, 3)) st.Incluir(S::stAguardandoSlip);
        if (!Bit(b, 5)) st.Incluir(S::stTOF);
        if (!Bit(b, 6)) st.Incluir(S::stBOF);
      };
      if (ler(B({0x10, 0x04, 0x05}), v)) {
        if (!Bit(v, 2)) st.Incluir(S::stSlip);
        slip(v);
      }
      if (ler(B({0x10, 0x04, 0x08, 0x01}), v)) {
        if (!Bit(v, 2)) st.Incluir(S::stMICR);
        slip(v);
      }
    }
  } catch (...) {
    st.Incluir(S::stErroLeitura);
  }
}

std::string TKrvEscPosEpson::LerInfo() {
  Info.Clear();
  AdicionarInfo("Fabricante", PedirSemErro(B({0x1D, 0x49, 0x42}), 0, true));
  AdicionarInfo("Firmware", PedirSemErro(B({0x1D, 0x49, 0x41}), 0, true));
  AdicionarInfo("Modelo", PedirSemErro(B({0x1D, 0x49, 0x43}), 0, true));
  ByteString serial = PedirSemErro(B({0x1D, 0x49, 0x44}), 0, true);
  // Some printers answer this request in the other reply format, so an empty serial is asked for
  // once more with the last argument changed.
  if (serial.empty()) serial = PedirSemErro(B({0x1D, 0x49, 0x44}), 0, false);
  AdicionarInfo("Serial", serial);
  try {
    ByteString r = PosPrinter->TxRx(B({0x1D, 0x49, 0x32}), 1);
    if (!r.empty()) {
      uint8_t v = static_cast<uint8_t>(r[0]);
      AdicionarInfoLogica("Guilhotina", Bit(v, 1));
      AdicionarInfoLogica("Cheque", Bit(v, 3));
      AdicionarInfoLogica(" MICR", Bit(v, 3));
      AdicionarInfoLogica("Autenticacao", Bit(v, 6));
    }
  } catch (...) {
  }
  return Info.Texto();
}

}  // namespace kv::printing
