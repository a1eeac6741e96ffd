/*
 * Turns the Epson command set into seven other dialects, mostly by editing inherited tables. A
 * constructor first runs Epson's, which fills Cmd, TagsNaoSuportadas and BitsModoImpressao, and
 * then replaces or clears entries, so inherited methods such as ComandoFonte follow the changes
 * unaided. Overrides cover what a table can't express: the command builders read the current
 * settings from PosPrinter and return finished bytes without sending them. Only LerInfo and
 * LerStatus exchange data with the printer.
 */
#include "printing/krv_esc_derivados.h"

#include <algorithm>

#include "printing/krv_pos_printer.h"

namespace kv::printing {

namespace {

using S = TKrvPosTipoStatus;

// Goes together with clearing LigaModoPagina, DesligaModoPagina and ImprimePagina: a family that
// calls this has no page-mode bytes left in Cmd for these tags to use.
void AdicionarTagsModoPagina(TKrvListaTags& l) {
  for (const char* t : {"<mp>", "</mp>", "</mp_imprimir>", "<mp_direcao>", "<mp_esquerda>", "<mp_topo>",
                        "<mp_largura>", "<mp_altura>", "<mp_espaco>", "</mp_configurar>"})
    l.Add(t);
}

}  // namespace

// ---- Diebold

TKrvEscDiebold::TKrvEscDiebold(TKrvPosPrinter* owner) : TKrvEscPosEpson(owner) {
  ModeloStr = "EscDiebold";
  Cmd.DesligaExpandido = B({0x1B, 0x21, 0x00});
  Cmd.LigaItalico = B({0x1B, 0x34});
  Cmd.DesligaItalico = B({0x1B, 0x35});
  // Code 128 goes out without a code-set selector here (see ComandoCodBarras), so set C can't be
  // asked for.
  TagsNaoSuportadas.Add("<code128c>");
  // Epson's constructor listed the italic tags as unsupported; now that both commands exist they
  // must leave the list. Italic keeps -1 in BitsModoImpressao, so ComandoFonte repeats LigaItalico
  // after an ESC ! while italic is in force.
  TagsNaoSuportadas.Remove("<i>");
  TagsNaoSuportadas.Remove("</i>");
}

ByteString TKrvEscDiebold::ComandoCodBarras(const std::string& tag, const ByteString& codigo) {
  const auto& c = PosPrinter->ConfigBarras;
  // Code 128 tags lose their {A, {B or {C selector here; other tags give the same bytes as on
  // Epson.
  return MontarCodBarrasCode128Simples(tag, codigo, c.MostrarCodigo, c.Altura, c.LarguraLinha);
}

ByteString TKrvEscDiebold::ComandoQrCode(const ByteString& codigo) {
  const auto& q = PosPrinter->ConfigQRCode;
  // Right alignment gets the same 0x31 as centre; only left differs.
  int a = PosPrinter->Alinhamento == TKrvPosTipoAlinhamento::alEsquerda ? 0x30 : 0x31;
  return B({0x1B, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x42, a}) +
         MontarQrCodeFuncoes(0x1B, q.LarguraModulo(), q.ErrorLevel(), codigo);
}

ByteString TKrvEscDiebold::ComandoLogo() {
  const auto& l = PosPrinter->ConfigLogo;
  int n = 0;
  // Two ASCII digits form the logo number: '0' and '5' give 5. If either code is not a digit, n
  // stays 0.
  if (l.KeyCode1 >= '0' && l.KeyCode1 <= '9' && l.KeyCode2 >= '0' && l.KeyCode2 <= '9')
    n = (l.KeyCode1 - '0') * 10 + (l.KeyCode2 - '0');
  // Keeps the number to one digit: '1' and '2' give 12, sent as 9.
  n = std::min(n, 9);
  return B({0x1D, 0x30, 0x39, n});
}

std::string TKrvEscDiebold::LerInfo() {
  // Info is a member that outlives the call; without clearing, a second read would list the
  // entries twice.
  Info.Clear();
  AdicionarInfo("Fabricante", "Diebold");
  return Info.Texto();
}

// ---- CustomPos

TKrvEscCustomPos::TKrvEscCustomPos(TKrvPosPrinter* owner) : TKrvEscPosEpson(owner) {
  ModeloStr = "EscCustomPos";
  Cmd.CorteTotal = B({0x1B, 0x69});
  Cmd.CorteParcial = B({0x1B, 0x6D});
  Cmd.Beep.clear();
  Cmd.ImprimePagina.clear();
  Cmd.LigaModoPagina.clear();
  Cmd.DesligaModoPagina.clear();
  // Italic and condensed need no commands of their own: the table below gives them bits 6 and 0,
  // so ComandoFonte sends them inside the ESC ! byte.
  Cmd.LigaItalico.clear();
  Cmd.DesligaItalico.clear();
  Cmd.LigaCondensado.clear();
  Cmd.DesligaCondensado.clear();
  TagsNaoSuportadas.Add("</beep>");
  AdicionarTagsModoPagina(TagsNaoSuportadas);
  TagsNaoSuportadas.Remove("<i>");
  TagsNaoSuportadas.Remove("</i>");
  // Epson's bits plus italic on bit 6.
  BitsModoImpressao = {-1, 0, 5, 3, 7, -1, 6, -1, 4};
}

ByteString TKrvEscCustomPos::ComandoQrCode(const ByteString& codigo) {
  const auto& q = PosPrinter->ConfigQRCode;
  // The order is model, module size (at least 2), error level, store, print. The store count
  // covers the three bytes 31 50 31 plus the data: 20 bytes of data give 23, sent as 17 00.
  return B({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x41, q.Tipo() == 2 ? 0x00 : 0x01}) +
         B({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x42, std::max(q.LarguraModulo(), 2)}) +
         B({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x45, q.ErrorLevel()}) + B({0x1D, 0x28, 0x6B}) +
         LE16(static_cast<int32_t>(codigo.size()) + 3) + B({0x31, 0x50, 0x31}) + codigo +
         B({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x31});
}

// The inherited ComandoLogo reaches this check only when KeyCode2 is not 0; with 0 it sends FS p
// unchecked.
void TKrvEscCustomPos::ValidarCodigosLogo() { ExigirLogoUnico("Custom"); }

ByteString TKrvEscCustomPos::ComandoImprimirImagemRasterStr(const ByteString& raster, int32_t largura,
                                                            int32_t altura) {
  // Column format whatever KeyCode2 holds, whereas Epson switches to GS ( L graphics when it is
  // set.
  return MontarImagemColunas(PosPrinter, raster, largura, altura, true);
}

ByteString TKrvEscCustomPos::ComandoGravarLogoRasterStr(const ByteString&, int32_t, int32_t) {
  // Throwing stops the inherited method from building Epson logo bytes for this family, and tells
  // the caller that nothing was stored.
  throw EPosPrinterException("Comando GravarLogoRasterStr ainda não suportado na CustomPos");
}

ByteString TKrvEscCustomPos::ComandoApagarLogo() {
  throw EPosPrinterException("Comando ApagarLogo ainda não suportado na CustomPos");
}

std::string TKrvEscCustomPos::LerInfo() {
  Info.Clear();
  AdicionarInfo("Fabricante", "CUSTOM");
  AdicionarInfo("Firmware", PedirSemErro(B({0x1D, 0x49, 0x03}), 4, false));
  std::string modelo;
  ByteString ultima = PedirSemErro(B({0x1D, 0x49, 0x01}), 1, false);
  if (ultima.size() == 1) {
    uint8_t v = static_cast<uint8_t>(ultima[0]);
    // These two identifiers are shared by several models, so a second, two-byte request tells them
    // apart. Its reply replaces the first one in ultima.
    if (v == 0x8E || v == 0xFF) {
      ultima = PedirSemErro(B({0x1D, 0x49, 0xFF}), 2, false);
      if (ultima == B({0x02, 0x0A})) modelo = "K3";
      else if (ultima == B({0x02, 0x29})) modelo = "Q3X";
      else if (ultima == B({0x02, 0x4F})) modelo = "Q3X ETH";
    } else if (v == 0x5F || v == 0x65) {
      ultima = PedirSemErro(B({0x1D, 0x49, 0x05}), 1, false);
      if (ultima == B({0xBC})) modelo = "KUBE II";
      else if (ultima == B({0xA6})) modelo = "KUBE II ETH";
    }
  }
  // An unrecognised reply is shown in readable form instead of being dropped. It is the last reply
  // received, so after a follow-up request the first identifier is gone; if that request got
  // nothing, the model stays empty.
  if (modelo.empty() && !ultima.empty()) modelo = TraduzirControles(ultima);
  AdicionarInfo("Modelo", modelo);
  ByteString g = PedirSemErro(B({0x1D, 0x49, 0x02}), 1, false);
  // Without a reply the entry is left out, so a silent printer is not reported as having no
  // cutter.
  if (!g.empty()) AdicionarInfoLogica("Guilhotina", Bit(static_cast<uint8_t>(g[0]), 1));
  return Info.Texto();
}

// ---- Star

TKrvEscPosStar::TKrvEscPosStar(TKrvPosPrinter* owner) : TKrvEscPosEpson(owner) {
  ModeloStr = "EscPosStar";
  Cmd.Beep = B({0x1B, 0x1D, 0x07, 0x01, 0x02, 0x05});
}

ByteString TKrvEscPosStar::ComandoPaginaCodigo(TKrvPosPaginaCodigo pag) {
  // FS . cancels Kanji mode, in which bytes from 0x80 up could be taken as halves of two-byte
  // characters instead of characters of the page. It is sent even when the Epson method returns
  // nothing for an unmapped page.
  return B({0x1C, 0x2E}) + TKrvEscPosEpson::ComandoPaginaCodigo(pag);
}

ByteString TKrvEscPosStar::ComandoGaveta(int32_t) {
  const auto& g = PosPrinter->ConfigGaveta;
  // DLE DC4 takes a pulse length in coarse steps, so the one-byte TempoOFF is scaled down by
  // integer division: 200 gives 6, 255 gives 8. SinalInvertido selects the connector pin; the
  // drawer number plays no part.
  return B({0x10, 0x14, 0x01, g.SinalInvertido ? 0x01 : 0x00, g.TempoOFF / 31});
}

ByteString TKrvEscPosStar::ComandoImprimirImagemRasterStr(const ByteString& raster, int32_t largura,
                                                          int32_t altura) {
  return MontarImagemColunas(PosPrinter, raster, largura, altura, false);
}

void TKrvEscPosStar::LerStatus(TKrvPosPrinterStatus& st) {
  try {
    // Inside the try, so that a failure to open the connection also ends as stErroLeitura.
    PosPrinter->SetAtivo(true);
    ByteString r = PosPrinter->TxRx(B({0x1D, 0x72, 0x01}), 1);
    if (!r.empty()) {
      uint8_t v = static_cast<uint8_t>(r[0]);
      // Either bit of a sensor pair is enough here, while Epson's LerStatus wants both.
      if (Bit(v, 0) || Bit(v, 1)) st.Incluir(S::stPoucoPapel);
      if (Bit(v, 2) || Bit(v, 3)) st.Incluir(S::stSemPapel);
    }
    r = PosPrinter->TxRx(B({0x1D, 0x72, 0x02}), 1);
    // A set bit means open, the reverse of the drawer bit in Epson's DLE EOT reply.
    if (!r.empty() && Bit(static_cast<uint8_t>(r[0]), 0)) st.Incluir(S::stGavetaAberta);
  } catch (...) {
    st.Incluir(S::stErroLeitura);
  }
}

// ---- ZJiang

TKrvEscZJiang::TKrvEscZJiang(TKrvPosPrinter* owner) : TKrvEscPosEpson(owner) {
  ModeloStr = "EscZJiang";
  // The same bytes as the inherited CorteParcial, so both cuts act alike.
  Cmd.CorteTotal = B({0x1D, 0x56, 0x01});
  Cmd.Beep = B({0x1B, 0x42, 0x01, 0x03});
  Cmd.LigaModoPagina.clear();
  Cmd.DesligaModoPagina.clear();
  Cmd.ImprimePagina.clear();
  AdicionarTagsModoPagina(TagsNaoSuportadas);
}

ByteString TKrvEscZJiang::ComandoQrCode(const ByteString& codigo) {
  const auto& q = PosPrinter->ConfigQRCode;
  // One ESC Z command carries settings and data together, so the length counts the data alone,
  // with no 3 added. Level 0 falls back to 0x4C, the letter L, and the module size is capped at 8.
  return B({0x1B, 0x5A, 0x00, LetraErrorLevel(q.ErrorLevel(), 0x4C), std::min(q.LarguraModulo(), 8)}) +
         LE16(static_cast<int32_t>(codigo.size())) + codigo;
}

void TKrvEscZJiang::ValidarCodigosLogo() { ExigirLogoUnico(ModeloStr); }

// ---- GPrinter

TKrvEscGPrinter::TKrvEscGPrinter(TKrvPosPrinter* owner) : TKrvEscPosEpson(owner) {
  ModeloStr = "EscGPrinter";
  Cmd.Beep = B({0x1B, 0x42, 0x01, 0x03});
}

// ---- Datecs

TKrvEscDatecs::TKrvEscDatecs(TKrvPosPrinter* owner) : TKrvEscPosEpson(owner) {
  ModeloStr = "EscDatecs";
  Cmd.Beep = B({0x07});
}

ByteString TKrvEscDatecs::ComandoQrCode(const ByteString& codigo) {
  const auto& q = PosPrinter->ConfigQRCode;
  // Error levels start at 1 here: 0 to 3 become 1 to 4. The length again counts only the data.
  return B({0x1D, 0x53, 0x00, 0x1D, 0x51, 0x06, std::min(q.LarguraModulo(), 14), q.ErrorLevel() + 1}) +
         LE16(static_cast<int32_t>(codigo.size())) + codigo;
}

void TKrvEscDatecs::ValidarCodigosLogo() { ExigirLogoUnico(ModeloStr); }

std::string TKrvEscDatecs::LerInfo() {
  Info.Clear();
  AdicionarInfo("Fabricante", "Datecs");
  ByteString r = PedirSemErro(B({0x1B, 0x5A}), 0, false);
  // One reply holds both values: the model in the first 22 characters and the firmware in the next
  // 3. The size test is needed because substr throws when it starts past the end; starting at 0,
  // as for the model, works even on an empty reply.
  AdicionarInfo("Firmware", r.size() > 22 ? r.substr(22, 3) : std::string());
  AdicionarInfo("Modelo", r.substr(0, 22));
  AdicionarInfo("Serial", PedirSemErro(B({0x1B, 0x4E}), 0, false));
  AdicionarInfo("Guilhotina", "0");
  return Info.Texto();
}

// ---- Sunmi

TKrvEscSunmi::TKrvEscSunmi(TKrvPosPrinter* owner) : TKrvEscPosEpson(owner) {
  ModeloStr = "EscSunmi";
  Cmd.FonteA = B({0x1B, 0x4D, 0x00});
  // Font A is selected again right after the ESC @ reset, so a reset leaves the printer in a known
  // font.
  Cmd.Zera = B({0x1B, 0x40, 0x1B, 0x4D, 0x00});
  Cmd.Beep = B({0x1B, 0x1D, 0x07, 0x31, 0x02, 0x05});
  Cmd.LigaCondensado.clear();
  Cmd.DesligaCondensado.clear();
  // The logo operations of this class return empty strings, so their tags are withdrawn as well.
  for (const char* t : {"</logo>", "<logo_kc1>", "<logo_kc2>", "<logo_fatorx>", "<logo_fatory>"})
    TagsNaoSuportadas.Add(t);
  // As CustomPos, and font B shares bit 0 with condensed.
  BitsModoImpressao = {-1, 0, 5, 3, 7, -1, 6, 0, 4};
}

ByteString TKrvEscSunmi::ComandoPaginaCodigo(TKrvPosPaginaCodigo pag) {
  return B({0x1C, 0x2E}) + TKrvEscPosEpson::ComandoPaginaCodigo(pag);
}

ByteString TKrvEscSunmi::ComandoQrCode(const ByteString& codigo) {
  const auto& q = PosPrinter->ConfigQRCode;
  return B({0x1D, 0x28, 0x6B, 0x04, 0x00, 0x31, 0x41, 0x00, 0x00}) +
         MontarQrCodeFuncoes(0x1D, q.LarguraModulo(), q.ErrorLevel(), codigo);
}

ByteString TKrvEscSunmi::ComandoImprimirImagemRasterStr(const ByteString& raster, int32_t largura,
                                                        int32_t altura) {
  return MontarImagemColunas(PosPrinter, raster, largura, altura, false);
}

std::string TKrvEscSunmi::LerInfo() {
  Info.Clear();
  ByteString fw = PedirSemErro(B({0x1D, 0x49, 0x41}), 0, true);
  // The firmware request doubles as a probe: with no answer the remaining requests are skipped and
  // the result is empty.
  if (fw.empty()) return {};
  AdicionarInfo("Firmware", fw);
  ByteString fab = PedirSemErro(B({0x1D, 0x49, 0x42}), 0, true);
  AdicionarInfo("Fabricante", fab);
  bool ehSunmi = MinusculasAscii(fab).find("sunmi") != std::string::npos;
  ByteString modelo = PedirSemErro(B({0x1D, 0x49, 0x43}), 0, true);
  AdicionarInfo("Modelo", modelo);
  // The cutter is deduced from names, ignoring case: the maker must contain "sunmi" and the model
  // "nt".
  bool guilhotina = ehSunmi && MinusculasAscii(modelo).find("nt") != std::string::npos;
  AdicionarInfo("Serial", PedirSemErro(B({0x1D, 0x49, 0x44}), 0, true));
  AdicionarInfoLogica("Guilhotina", guilhotina);
  return Info.Texto();
}

}  // namespace kv::printing
