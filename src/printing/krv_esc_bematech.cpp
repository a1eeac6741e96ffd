/*
 * Builds the byte commands of four printer families and decodes their status replies into common
 * flags. Each constructor fills the command table and the list of unsupported tags, and the
 * overrides build the commands that depend on the settings held by PosPrinter. Status and
 * information go through a request and reply with the device, and exceptions from the status
 * exchange become a read-error flag. Elgin inherits the Bematech table and replaces only QR code,
 * drawer and status. Daruma also has an activation step, whose result decides what its later
 * initialisation bytes contain.
 */
#include "printing/krv_esc_bematech.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "printing/krv_esc_pos_epson.h"
#include "printing/krv_pos_printer.h"

namespace kv::printing {

namespace {

using S = TKrvPosTipoStatus;

}  // namespace

// ---- Bematech

TKrvEscBematech::TKrvEscBematech(TKrvPosPrinter* owner) : TKrvPosPrinterClass(owner) {
  ModeloStr = "EscBematech";
  Cmd.Zera = B({0x1B, 0x40});
  Cmd.PuloDeLinha = B({0x0A});
  Cmd.EspacoEntreLinhasPadrao = B({0x1B, 0x32});
  Cmd.EspacoEntreLinhas = B({0x1B, 0x33});
  Cmd.LigaNegrito = B({0x1B, 0x45});
  Cmd.DesligaNegrito = B({0x1B, 0x46});
  Cmd.LigaExpandido = B({0x1B, 0x57, 0x01});
  Cmd.DesligaExpandido = B({0x1B, 0x57, 0x00});
  Cmd.LigaAlturaDupla = B({0x1B, 0x64, 0x01});
  Cmd.DesligaAlturaDupla = B({0x1B, 0x64, 0x00});
  Cmd.LigaSublinhado = B({0x1B, 0x2D, 0x01});
  Cmd.DesligaSublinhado = B({0x1B, 0x2D, 0x00});
  Cmd.LigaItalico = B({0x1B, 0x34});
  Cmd.DesligaItalico = B({0x1B, 0x35});
  Cmd.LigaCondensado = B({0x1B, 0x0F});
  Cmd.DesligaCondensado = B({0x1B, 0x48});
  // Built from two commands assigned above, so it has to stay after them. Returning to the normal
  // font thereby also switches off condensed and italic.
  Cmd.FonteNormal = B({0x1B, 0x21, 0x00}) + Cmd.DesligaCondensado + Cmd.DesligaItalico;
  Cmd.FonteA = Cmd.DesligaCondensado;
  Cmd.FonteB = Cmd.LigaCondensado;
  Cmd.AlinhadoEsquerda = B({0x1B, 0x61, 0x00});
  Cmd.AlinhadoCentro = B({0x1B, 0x61, 0x01});
  Cmd.AlinhadoDireita = B({0x1B, 0x61, 0x02});
  Cmd.CorteTotal = B({0x1B, 0x77});
  Cmd.CorteParcial = B({0x1B, 0x6D});
  Cmd.Beep = B({0x1B, 0x28, 0x41, 0x04, 0x00, 0x01, 0x02, 0x01, 0x00});
  TagsNaoSuportadas.Add("<msi>");
  TagsNaoSuportadas.Add("<code128c>");
  TagsNaoSuportadas.Add("<mp>");
}

ByteString TKrvEscBematech::ComandoCodBarras(const std::string& tag, const ByteString& codigo) {
  const auto& c = PosPrinter->ConfigBarras;
  return MontarCodBarrasCode128Simples(tag, codigo, c.MostrarCodigo, c.Altura, c.LarguraLinha);
}

ByteString TKrvEscBematech::ComandoQrCode(const ByteString& codigo) {
  const auto& q = PosPrinter->ConfigQRCode;
  // The module width is sent doubled, so a setting of 4 goes out as 8. The byte count of codigo
  // comes right before the data and must match it.
  return B({0x1D, 0x6B, 0x51, q.ErrorLevel(), q.LarguraModulo() * 2, 0x00, 0x01}) +
         LE16(static_cast<int32_t>(codigo.size())) + codigo;
}

ByteString TKrvEscBematech::ComandoPaginaCodigo(TKrvPosPaginaCodigo pag) {
  switch (pag) {
    case TKrvPosPaginaCodigo::pc437: return B({0x1B, 0x74, 0x03});
    case TKrvPosPaginaCodigo::pc850: return B({0x1B, 0x74, 0x02});
    case TKrvPosPaginaCodigo::pc860: return B({0x1B, 0x74, 0x04});
    case TKrvPosPaginaCodigo::pcUTF8: return B({0x1B, 0x74, 0x08});
    // Pages without a case, such as pc852 and pc1252, give an empty command, so no page selection
    // is sent for them.
    default: return {};
  }
}

ByteString TKrvEscBematech::ComandoGaveta(int32_t numGaveta) {
  const auto& g = PosPrinter->ConfigGaveta;
  // The command has one time field, so the longer of the two settings is used: ON 50 and OFF 200
  // send 200.
  int t = std::max(g.TempoON, g.TempoOFF);
  // Drawer numbers of 1 or less, zero included, select the first drawer's command byte; higher
  // numbers all share the other one.
  return B({0x1B, numGaveta <= 1 ? 0x76 : 0x80, t});
}

ByteString TKrvEscBematech::ComandoInicializa() {
  return B({0x1D, 0xF9, 0x20, 0x00}) + TKrvPosPrinterClass::ComandoInicializa();
}

ByteString TKrvEscBematech::ComandoImprimirImagemRasterStr(const ByteString& raster, int32_t largura,
                                                           int32_t altura) {
  return MontarImagemColunas(PosPrinter, raster, largura, altura, true);
}

ByteString TKrvEscBematech::ComandoLogo() {
  const auto& l = PosPrinter->ConfigLogo;
  int n;
  // A second key code means the two are read as decimal digits: '1' and '2' give logo 12. If
  // either is not a digit, logo 1 is used. With no second code, the first is converted alone.
  if (l.KeyCode2 != 0) {
    if (l.KeyCode1 >= '0' && l.KeyCode1 <= '9' && l.KeyCode2 >= '0' && l.KeyCode2 <= '9')
      n = (l.KeyCode1 - '0') * 10 + (l.KeyCode2 - '0');
    else
      n = 1;
  } else {
    n = KeyCodeParaNumero(l.KeyCode1);
  }
  // Combines the two scale settings into one value: 1 for double width, 2 for double height, 3 for
  // both. Factors above 2 count as double.
  int m = (l.FatorX > 1 ? 1 : 0) + (l.FatorY > 1 ? 2 : 0);
  return B({0x1C, 0x70, n, m});
}

ByteString TKrvEscBematech::ComandoGravarLogoRasterStr(const ByteString& raster, int32_t largura, int32_t altura) {
  ExigirLogoUnico("Bematech");
  return MontarGravarLogoLegado(raster, largura, altura, PosPrinter->ConfigLogo.KeyCode1);
}

ByteString TKrvEscBematech::ComandoApagarLogo() {
  ExigirLogoUnico("Bematech");
  // Deleting goes through the same routine as storing, with an empty raster declared as 1 by 1
  // under the configured key.
  return MontarGravarLogoLegado({}, 1, 1, PosPrinter->ConfigLogo.KeyCode1);
}

void TKrvEscBematech::LerStatus(TKrvPosPrinterStatus& st) {
  try {
    ByteString r = PosPrinter->TxRx(B({0x1D, 0xF8, 0x31}), 5);
    // Five bytes are requested but only the first two are decoded, so a reply of two is enough and
    // a shorter one counts as a read error.
    if (r.size() < 2) {
      st.Incluir(S::stErroLeitura);
      return;
    }
    uint8_t b1 = static_cast<uint8_t>(r[0]), b2 = static_cast<uint8_t>(r[1]);
    if (Bit(b1, 2)) st.Incluir(S::stImprimindo);
    if (Bit(b1, 3)) st.Incluir(S::stOffLine);
    if (Bit(b1, 4)) st.Incluir(S::stImprimindo);
    if (Bit(b2, 1)) st.Incluir(S::stPoucoPapel);
    if (Bit(b2, 2)) st.Incluir(S::stSemPapel);
    // Bits 4 and 7 of the second byte are inverted: clear means open. With b1 at 0x00, a b2 of
    // 0x90 adds no flag, while a b2 of 0x00 reports both drawer and cover open.
    if (!Bit(b2, 4)) st.Incluir(S::stGavetaAberta);
    if (Bit(b2, 5)) st.Incluir(S::stSemPapel);
    if (Bit(b2, 6)) st.Incluir(S::stErro);
    if (!Bit(b2, 7)) st.Incluir(S::stTampaAberta);
  } catch (...) {
    st.Incluir(S::stErroLeitura);
  }
}

std::string TKrvEscBematech::LerInfo() {
  // Info is kept between calls, so it is emptied first to stop values of an earlier read from
  // mixing with this one.
  Info.Clear();
  AdicionarInfo("Modelo", PedirSemErro(B({0x1D, 0xF9, 0x27, 0x00}), 10, false));
  AdicionarInfo("Serial", PedirSemErro(B({0x1D, 0xF9, 0x27, 0x01}), 0, false));
  AdicionarInfo("Firmware", PedirSemErro(B({0x1D, 0xF9, 0x27, 0x03}), 3, false));
  ByteString st = PedirSemErro(B({0x1D, 0xF8, 0x31}), 5, false);
  // The cutter is read from the third status byte, with a clear bit 2 meaning present. A shorter
  // reply leaves the entry out instead of reporting a value.
  if (st.size() > 2) AdicionarInfoLogica("Guilhotina", !Bit(static_cast<uint8_t>(st[2]), 2));
  return Info.Texto();
}

// ---- Elgin

TKrvEscElgin::TKrvEscElgin(TKrvPosPrinter* owner) : TKrvEscBematech(owner) { ModeloStr = "EscElgin"; }

ByteString TKrvEscElgin::ComandoQrCode(const ByteString& codigo) {
  const auto& q = PosPrinter->ConfigQRCode;
  // Two commands in a row: the first carries the module width and QR type, the second the error
  // level and data. No length is sent; a zero byte closes the data.
  return B({0x1D, 0x6F, 0x00, q.LarguraModulo(), 0x00, q.Tipo()}) +
         B({0x1D, 0x6B, 0x0B, LetraErrorLevel(q.ErrorLevel(), 0x4C), 0x41, 0x2C}) + codigo + B({0x00});
}

// The drawer number is ignored, so every number gives the same command, with the longer of the two
// times.
ByteString TKrvEscElgin::ComandoGaveta(int32_t) {
  const auto& g = PosPrinter->ConfigGaveta;
  return B({0x1B, 0x76, 0x6E, std::max(g.TempoON, g.TempoOFF)});
}

void TKrvEscElgin::LerStatus(TKrvPosPrinterStatus& st) {
  try {
    ByteString r = PosPrinter->TxRx(B({0x05}), 1);
    // An empty reply adds no flag at all, unlike the Bematech version, which reports a read error.
    if (r.empty()) return;
    uint8_t v = static_cast<uint8_t>(r[0]);
    // Bits 0 and 3 are inverted, so a reply of 0x09 adds nothing and 0x00 reports both off line
    // and cover open.
    if (!Bit(v, 0)) st.Incluir(S::stOffLine);
    if (Bit(v, 1)) st.Incluir(S::stSemPapel);
    if (Bit(v, 2)) st.Incluir(S::stGavetaAberta);
    if (!Bit(v, 3)) st.Incluir(S::stTampaAberta);
    if (Bit(v, 4)) st.Incluir(S::stPoucoPapel);
  } catch (...) {
    st.Incluir(S::stErroLeitura);
  }
}

// ---- Daruma

TKrvEscDaruma::TKrvEscDaruma(TKrvPosPrinter* owner) : TKrvPosPrinterClass(owner) {
  ModeloStr = "EscDaruma";
  Cmd.Zera = B({0x1B, 0x40});
  Cmd.PuloDeLinha = B({0x0A});
  Cmd.EspacoEntreLinhasPadrao = B({0x1B, 0x32});
  Cmd.EspacoEntreLinhas = B({0x1B, 0x33});
  // Ends with the same byte as DesligaCondensado, so the normal font also leaves condensed mode.
  Cmd.FonteNormal = B({0x1B, 0x21, 0x00, 0x12});
  Cmd.FonteA = B({0x14});
  Cmd.FonteB = B({0x1B, 0x0F});
  Cmd.LigaNegrito = B({0x1B, 0x45});
  Cmd.DesligaNegrito = B({0x1B, 0x46});
  Cmd.LigaExpandido = B({0x1B, 0x57, 0x01});
  Cmd.DesligaExpandido = B({0x1B, 0x57, 0x00});
  Cmd.LigaAlturaDupla = B({0x1B, 0x77, 0x01});
  Cmd.DesligaAlturaDupla = B({0x1B, 0x77, 0x00});
  Cmd.LigaSublinhado = B({0x1B, 0x2D, 0x01});
  Cmd.DesligaSublinhado = B({0x1B, 0x2D, 0x00});
  Cmd.LigaItalico = B({0x1B, 0x34, 0x01});
  Cmd.DesligaItalico = B({0x1B, 0x34, 0x00});
  Cmd.LigaCondensado = B({0x1B, 0x0F});
  Cmd.DesligaCondensado = B({0x12});
  Cmd.AlinhadoEsquerda = B({0x1B, 0x6A, 0x00});
  Cmd.AlinhadoCentro = B({0x1B, 0x6A, 0x01});
  Cmd.AlinhadoDireita = B({0x1B, 0x6A, 0x02});
  Cmd.CorteTotal = B({0x1B, 0x6D});
  // Same bytes as CorteTotal: both kinds of cut give the same result on this command set.
  Cmd.CorteParcial = B({0x1B, 0x6D});
  Cmd.Beep = B({0x07});
  TagsNaoSuportadas.Add("<code128c>");
  TagsNaoSuportadas.Add("<mp>");
}

namespace {

// The whole text as a number, or `padrao` when it is not one: "20900 TH" is not 20900.
long NumeroOuPadrao(const std::string& texto, long padrao) {
  if (texto.empty()) return padrao;
  // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
  // otherwise reject a good number.
  errno = 0;
  char* fim = nullptr;
  const long v = std::strtol(texto.c_str(), &fim, 10);
  if (fim == texto.c_str() || *fim != '\0' || errno == ERANGE) return padrao;
  return v;
}

}  // namespace

ByteString TKrvEscDaruma::ComandoConfiguracaoDaruma(char valor) {
  // After the two command bytes come 40 characters, with valor in the 31st place and "X" in all
  // the others; the lengths of the fillers fix that position.
  return B({0x1B, 0xC6}) + std::string(30, 'X') + std::string(1, valor) + std::string(9, 'X');
}

void TKrvEscDaruma::Configurar() {
  // Cleared first, so that an early return or an exception further down leaves the printer marked
  // as not configured and ComandoInicializa keeps sending the block.
  configurado_ = false;
  TKrvDevice& d = PosPrinter->Device();
  // On any other kind of port nothing is read or sent here, and the block travels with the
  // initialisation bytes instead.
  if (!d.IsSerialPort() && !d.IsTCPPort() && !d.IsDLLPort()) return;
  // Must run before the lines below, which take the column count and model from the Info it fills.
  LerInfo();
  PosPrinter->ColunasFonteNormal = static_cast<int>(NumeroOuPadrao(Info.Valor("Colunas"), PosPrinter->ColunasFonteNormal));
  // A model that is not a plain number counts as 0 and so takes the second branch: "20900" selects
  // '0' and ratio 0.75, "20900 TH" selects '1' and 0.8421.
  const long modelo = NumeroOuPadrao(Info.Valor("Modelo"), 0);
  char valor;
  if (modelo > 20000) {
    valor = '0';
    RazaoColunaFonte.Condensada = 0.75;
  } else {
    valor = '1';
    RazaoColunaFonte.Condensada = 0.8421;
  }
  d.EnviaString(ComandoConfiguracaoDaruma(valor));
  // Set only after the send has returned, so an exception in it leaves the flag false.
  configurado_ = true;
}

ByteString TKrvEscDaruma::ComandoInicializa() {
  // Of the base class only the line spacing is used, not its whole initialisation. The
  // configuration block, when still due, goes in front of it with '1', the value Configurar picks
  // for an unreadable model.
  ByteString r = TKrvPosPrinterClass::ComandoEspacoEntreLinhas(PosPrinter->EspacoEntreLinhas);
  if (!configurado_) r = ComandoConfiguracaoDaruma('1') + r;
  return r;
}

ByteString TKrvEscDaruma::ComandoCodBarras(const std::string& tag0, const ByteString& codigo) {
  std::string tag = MinusculasAscii(tag0);
  int t;
  // Tags are compared in lower case. The four Code 128 tags share one type, and a tag outside this
  // list returns the data unchanged, without a bar code command.
  if (tag == "<ean13>") t = 1;
  else if (tag == "<ean8>") t = 2;
  else if (tag == "<std>") t = 3;
  else if (tag == "<inter>") t = 4;
  else if (tag == "<code128>" || tag == "<code128a>" || tag == "<code128b>" || tag == "<code128c>") t = 5;
  else if (tag == "<code39>") t = 6;
  else if (tag == "<code93>") t = 7;
  else if (tag == "<upca>") t = 8;
  else if (tag == "<codabar>") t = 9;
  else if (tag == "<msi>") t = 10;
  else if (tag == "<code11>") t = 11;
  else return codigo;
  const auto& c = PosPrinter->ConfigBarras;
  // Zero selects the default and other values are limited to the range: width 1 becomes 2 and 9
  // becomes 5; height 0 becomes 50 and 300 becomes 200.
  int w = c.LarguraLinha == 0 ? 2 : std::clamp(c.LarguraLinha, 2, 5);
  int h = c.Altura == 0 ? 50 : std::clamp(c.Altura, 50, 200);
  // The data ends at a NUL byte: one inside the data would end the command early.
  ByteString dados = codigo;
  dados.erase(std::remove(dados.begin(), dados.end(), '\0'), dados.end());
  return B({0x1B, 0x62, t, w, h, c.MostrarCodigo ? 1 : 0}) + dados + B({0x00});
}

ByteString TKrvEscDaruma::ComandoQrCode(const ByteString& codigo) {
  auto& q = PosPrinter->ConfigQRCode;
  int s = q.LarguraModulo() == 0 ? 5 : std::clamp(q.LarguraModulo(), 3, 7);
  int e = q.ErrorLevel() == 0 ? 0x00 : LetraErrorLevel(q.ErrorLevel(), 0x00);
  int32_t l = static_cast<int32_t>(codigo.size());
  if (l > 256) {
    if (q.LarguraModulo() < 4) q.SetLarguraModulo(4);
    // Data above 256 bytes with no error level chosen gets level M; a level set in the
    // configuration is kept.
    if (e == 0) e = 0x4D;
  }
  // The length also counts the size and error-level bytes that follow it, so 100 bytes of data are
  // announced as 102.
  return B({0x1B, 0x81}) + LE16(l + 2) + B({s, e}) + codigo;
}

// Fixed bytes: the key codes and scale factors of the logo configuration have no effect here.
ByteString TKrvEscDaruma::ComandoLogo() { return B({0x16, 0x08, 0x16, 0x09}); }

// Neither the drawer number nor the configured times are part of this command.
ByteString TKrvEscDaruma::ComandoGaveta(int32_t) { return B({0x1B, 0x70}); }

void TKrvEscDaruma::LerStatus(TKrvPosPrinterStatus& st) {
  try {
    ByteString r = PosPrinter->TxRx(B({0x05}), 1);
    if (!r.empty()) {
      uint8_t v = static_cast<uint8_t>(r[0]);
      if (Bit(v, 0)) st.Incluir(S::stImprimindo);
      if (Bit(v, 3)) st.Incluir(S::stErro);
      // Bit 4 is inverted in this reply and in the second one. If both are 0x10, no flag is added.
      if (!Bit(v, 4)) st.Incluir(S::stOffLine);
      if (Bit(v, 5)) st.Incluir(S::stSemPapel);
      if (Bit(v, 7)) st.Incluir(S::stTampaAberta);
    }
    // A second request adds its flags to those of the first, and an empty reply to either is
    // skipped. If this one throws, the flags already found stay and the read error joins them.
    r = PosPrinter->TxRx(B({0x1D, 0x05}), 1);
    if (!r.empty()) {
      uint8_t v = static_cast<uint8_t>(r[0]);
      if (Bit(v, 0)) st.Incluir(S::stPoucoPapel);
      if (Bit(v, 1)) st.Incluir(S::stSemPapel);
      if (Bit(v, 3)) st.Incluir(S::stOffLine);
      if (!Bit(v, 4)) st.Incluir(S::stTampaAberta);
      if (Bit(v, 6)) st.Incluir(S::stErro);
      if (Bit(v, 7)) st.Incluir(S::stGavetaAberta);
    }
  } catch (...) {
    st.Incluir(S::stErroLeitura);
  }
}

std::string TKrvEscDaruma::LerInfo() {
  Info.Clear();
  AdicionarInfo("Fabricante", "Daruma");
  AdicionarInfo("Firmware", PedirSemErro(B({0x1B, 0xC7}), 0x0D, true));
  AdicionarInfo("Modelo", PedirSemErro(B({0x1B, 0xC3}), 0x0D, true));
  try {
    ByteString r = PosPrinter->TxRx(B({0x1B, 0xE5}), 0x0D, 0, true);
    // Each field sits at a fixed offset, so the size is checked before each access: offset 8 needs
    // 9 bytes, offset 39 needs 40.
    if (r.size() >= 9) AdicionarInfo("Guilhotina", r.substr(8, 1));
    char c = r.size() >= 12 ? r[11] : '\0';
    // Configurar turns this text into the column count. '1' gives 52 and '2' gives 34; any other
    // character, or a reply under 12 bytes, gives 48. If the exchange throws, no entry is added.
    AdicionarInfo("Colunas", c == '1' ? "52" : (c == '2' ? "34" : "48"));
    if (r.size() >= 40) AdicionarInfo("CodPage", r.substr(39, 1));
  } catch (...) {
  }
  return Info.Texto();
}

// ---- ESC/P2

TKrvEscEpsonP2::TKrvEscEpsonP2(TKrvPosPrinter* owner) : TKrvPosPrinterClass(owner) {
  ModeloStr = "EscEpsonP2";
  // The reset ends with the byte of LigaCondensado, so the printer comes out of it in condensed
  // mode, in line with FonteNormal below.
  Cmd.Zera = B({0x1B, 0x40, 0x0F});
  Cmd.PuloDeLinha = B({0x0A});
  Cmd.EspacoEntreLinhasPadrao = B({0x1B, 0x32});
  Cmd.EspacoEntreLinhas = B({0x1B, 0x30});
  Cmd.LigaNegrito = B({0x1B, 0x47});
  Cmd.DesligaNegrito = B({0x1B, 0x48});
  Cmd.LigaExpandido = B({0x1B, 0x57, 0x31});
  Cmd.DesligaExpandido = B({0x1B, 0x57, 0x30});
  Cmd.LigaSublinhado = B({0x1B, 0x2D, 0x01});
  Cmd.DesligaSublinhado = B({0x1B, 0x2D, 0x00});
  Cmd.LigaItalico = B({0x1B, 0x34});
  Cmd.DesligaItalico = B({0x1B, 0x35});
  Cmd.LigaCondensado = B({0x0F});
  Cmd.DesligaCondensado = B({0x12});
  // Normal font and font B are both condensed here, and only font A is wide. These are copies, so
  // the condensed commands must be assigned first.
  Cmd.FonteNormal = Cmd.LigaCondensado;
  Cmd.FonteB = Cmd.LigaCondensado;
  Cmd.FonteA = Cmd.DesligaCondensado;
  // This class overrides no command method, so features such as bar codes, QR codes, cuts, logo,
  // drawer and beep are declared unsupported by tag. A new command for one of them also needs its
  // tag removed here.
  for (const char* t : {"<ean8>", "<ean13>", "<std>", "<inter>", "<code11>", "<code39>", "<code93>", "<code128>",
                        "<upca>", "<upce>", "<codabar>", "<msi>", "<code128a>", "<code128b>", "<code128c>",
                        "<qrcode>", "<ad>", "<ae>", "<ce>", "<in>", "</in>", "</corte_parcial>", "</corte_total>",
                        "<logo_imprimir>", "</abre_gaveta>", "<abre_gaveta>", "</beep>", "<mp>"})
    TagsNaoSuportadas.Add(t);
}

}  // namespace kv::printing
