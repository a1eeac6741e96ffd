/*
 * Builds the printer strings that can be derived from the command table: fonts, line spacing, line
 * feeds and the setup sequence. Images and logos take two stages: a file or an in-memory bitmap
 * becomes a raster with its width and height, which then goes to a virtual raster method, so a
 * command set overrides only the second stage. Information values are cleaned in AdicionarInfo
 * before they enter the Info list. PedirSemErro is the one method here that exchanges bytes,
 * through the owner's TxRx.
 */
#include "printing/krv_pos_printer_class.h"

#include <algorithm>

#include "printing/krv_pos_image.h"
#include "printing/krv_pos_printer.h"
#include "printing/krv_pos_texto.h"

namespace kv::printing {

// An existing name gets its new value in place and keeps its position; a new name goes to the end.
// Names match exactly, capitals included.
void TKrvInfoList::Set(const std::string& nome, const std::string& valor) {
  for (auto& [n, v] : itens_)
    if (n == nome) {
      v = valor;
      return;
    }
  itens_.emplace_back(nome, valor);
}

std::string TKrvInfoList::Valor(const std::string& nome) const {
  for (const auto& [n, v] : itens_)
    if (n == nome) return v;
  return {};
}

bool TKrvInfoList::Tem(const std::string& nome) const {
  for (const auto& [n, v] : itens_)
    if (n == nome) return true;
  return false;
}

std::string TKrvInfoList::Texto() const {
  std::string s;
  for (const auto& [n, v] : itens_) s += n + "=" + v + "\n";
  return s;
}

// Takes out the first match only. Add accepts duplicates, so a tag added twice is still listed
// after one Remove.
void TKrvListaTags::Remove(const std::string& t) {
  auto it = std::find(itens_.begin(), itens_.end(), t);
  if (it != itens_.end()) itens_.erase(it);
}

bool TKrvListaTags::Contem(const std::string& t) const {
  return std::find(itens_.begin(), itens_.end(), t) != itens_.end();
}

TKrvPosPrinterClass::TKrvPosPrinterClass(TKrvPosPrinter* owner) : PosPrinter(owner) {}

ByteString TKrvPosPrinterClass::ComandoEspacoEntreLinhas(uint8_t espacos) {
  if (espacos == 0) return Cmd.EspacoEntreLinhasPadrao;
  // Without this check a printer that has no spacing command would receive the bare spacing byte
  // as data.
  if (Cmd.EspacoEntreLinhas.empty()) return {};
  return Cmd.EspacoEntreLinhas + Byte(espacos);
}

ByteString TKrvPosPrinterClass::ComandoInicializa() {
  return ComandoEspacoEntreLinhas(PosPrinter->EspacoEntreLinhas) + ComandoPaginaCodigo(PosPrinter->PaginaDeCodigo);
}

ByteString TKrvPosPrinterClass::ComandoPuloLinhas(int32_t nLinhas) {
  ByteString r;
  // A space goes before each feed, so 2 gives space, feed, space, feed. Zero or a negative count
  // gives an empty string.
  for (int32_t i = 0; i < nLinhas; ++i) r += " " + Cmd.PuloDeLinha;
  return r;
}

ByteString TKrvPosPrinterClass::ComandoFonte(TKrvPosTipoFonte tipo, bool ligar) {
  switch (tipo) {
    case TKrvPosTipoFonte::ftNormal: return {};
    case TKrvPosTipoFonte::ftCondensado: return ligar ? Cmd.LigaCondensado : Cmd.DesligaCondensado;
    case TKrvPosTipoFonte::ftExpandido: return ligar ? Cmd.LigaExpandido : Cmd.DesligaExpandido;
    case TKrvPosTipoFonte::ftNegrito: return ligar ? Cmd.LigaNegrito : Cmd.DesligaNegrito;
    case TKrvPosTipoFonte::ftSublinhado: return ligar ? Cmd.LigaSublinhado : Cmd.DesligaSublinhado;
    case TKrvPosTipoFonte::ftInvertido: return ligar ? Cmd.LigaInvertido : Cmd.DesligaInvertido;
    case TKrvPosTipoFonte::ftItalico: return ligar ? Cmd.LigaItalico : Cmd.DesligaItalico;
    // Font B has no off command in the table; switching it off means selecting font A.
    case TKrvPosTipoFonte::ftFonteB: return ligar ? Cmd.FonteB : Cmd.FonteA;
    case TKrvPosTipoFonte::ftAlturaDupla: return ligar ? Cmd.LigaAlturaDupla : Cmd.DesligaAlturaDupla;
  }
  return {};
}

void TKrvPosPrinterClass::ArquivoImagemToRasterStr(const std::string& arquivo, int32_t& largura, int32_t& altura,
                                                   ByteString& raster) {
  largura = 0;
  altura = 0;
  raster.clear();
  std::string aparado = arquivo;
  // On a name made only of blanks the search gives npos and the erase empties the copy, so the
  // method leaves with size 0 by 0 and an empty raster. The copy serves this test alone; the file
  // is read under the name as given.
  aparado.erase(0, aparado.find_first_not_of(" \t\r\n"));
  if (aparado.empty()) return;
  TKrvBitmap bmp = DecodificarBMP(LerArquivoBinario(arquivo));
  BitmapParaRaster(bmp, true, largura, altura, raster, 127);
}

ByteString TKrvPosPrinterClass::ComandoImprimirImagemArquivo(const std::string& arquivoBMP) {
  int32_t w, h;
  ByteString r;
  ArquivoImagemToRasterStr(arquivoBMP, w, h, r);
  return ComandoImprimirImagemRasterStr(r, w, h);
}

ByteString TKrvPosPrinterClass::ComandoImprimirImagemStream(const ByteString& bmp) {
  int32_t w, h;
  ByteString r;
  BMPMonocromaticoParaRaster(bmp, true, w, h, r);
  return ComandoImprimirImagemRasterStr(r, w, h);
}

ByteString TKrvPosPrinterClass::ComandoGravarLogoArquivo(const std::string& arquivoBMP) {
  int32_t w, h;
  ByteString r;
  ArquivoImagemToRasterStr(arquivoBMP, w, h, r);
  return ComandoGravarLogoRasterStr(r, w, h);
}

ByteString TKrvPosPrinterClass::ComandoGravarLogoStream(const ByteString& bmp) {
  int32_t w, h;
  ByteString r;
  BMPMonocromaticoParaRaster(bmp, true, w, h, r);
  return ComandoGravarLogoRasterStr(r, w, h);
}

void TKrvPosPrinterClass::AdicionarInfo(const std::string& nome, const std::string& valor) {
  std::string v = texto::Aparar(valor);
  if (v.empty()) return;
  // One leading separator is dropped after trimming, so _1.05 is stored as 1.05.
  if (v[0] == ':' || v[0] == '_') v.erase(0, 1);
  Info.Set(nome, v);
}

ByteString TKrvPosPrinterClass::PedirSemErro(const ByteString& req, uint8_t bytes, bool terminador) {
  try {
    // The timeout of 0 makes TxRx fall back to the device's own.
    return PosPrinter->TxRx(req, bytes, 0, terminador);
  } catch (...) {
    return {};
  }
}

void TKrvPosPrinterClass::ExigirLogoUnico(const std::string& quem) {
  const auto& l = PosPrinter->ConfigLogo;
  if (l.KeyCode1 != 1 || l.KeyCode2 != 0) throw EPosPrinterException(quem + " apenas aceitas KeyCode1=1, KeyCode2=0");
}

}  // namespace kv::printing
