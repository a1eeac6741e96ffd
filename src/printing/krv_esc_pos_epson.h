// The Epson ESC/POS command set, ancestor of most receipt-printer families, and the routines of its
// unit that other families reuse: the barcode builder, its single-form Code 128 variant, the QR code
// functions, the error-level letters, the column-format image, the legacy stored-logo command and
// the key-code digit conversion.
//
// Invariants:
// - Multi-byte numbers inside commands are little-endian.
// - The font commands read the component's `FonteStatus` and never write it.
// - Status and information reads never raise for transport errors: a failed status read adds
//   stErroLeitura, a failed information request leaves its value out.
#pragma once

#include <array>

#include "printing/krv_pos_printer_class.h"

namespace kv::printing {

ByteString MontarCodBarrasEscPos(const std::string& tag, const ByteString& codigo, bool mostrarCodigo,
                                 int32_t altura, int32_t larguraLinha);
ByteString MontarCodBarrasCode128Simples(const std::string& tag, const ByteString& codigo, bool mostrarCodigo,
                                         int32_t altura, int32_t larguraLinha);
ByteString MontarImagemColunas(TKrvPosPrinter* impressora, const ByteString& raster, int32_t largura,
                               int32_t altura, bool puloAposFaixa);
uint8_t KeyCodeParaNumero(uint8_t keyCode);
ByteString MontarGravarLogoLegado(const ByteString& raster, int32_t largura, int32_t altura, uint8_t keyCode);
// Wraps a graphics body in GS ( L, or GS 8 L when it is longer than 65,535 bytes.
ByteString EmbrulharGraficoGS(const ByteString& corpo);
// The QR code functions after the model (or alignment) function: module size (fn 67), error level
// (fn 69), store the data (fn 80) and print (fn 81), each opened by `prefixo` ( k — GS on most
// printers, ESC on Diebold.
ByteString MontarQrCodeFuncoes(uint8_t prefixo, int32_t larguraModulo, int32_t errorLevel, const ByteString& codigo);
// The letter of a QR error level 1 to 3 (M, Q, H); `padrao` for any other level.
int LetraErrorLevel(int nivel, int padrao);

// The ESC ! bit of each font attribute, indexed by TKrvPosTipoFonte; -1 where the attribute has a
// command of its own.
using TBitsModoImpressao = std::array<int, 9>;
// The byte of a set of font attributes for ESC !.
uint8_t ByteModoImpressao(TKrvPosFonte fonte, const TBitsModoImpressao& bits);

class TKrvEscPosEpson : public TKrvPosPrinterClass {
 public:
  explicit TKrvEscPosEpson(TKrvPosPrinter* owner);

  ByteString ComandoCodBarras(const std::string& tag, const ByteString& codigo) override;
  ByteString ComandoQrCode(const ByteString& codigo) override;
  ByteString ComandoPaginaCodigo(TKrvPosPaginaCodigo pag) override;
  ByteString ComandoGaveta(int32_t numGaveta) override;
  ByteString ComandoFonte(TKrvPosTipoFonte tipo, bool ligar) override;
  ByteString ComandoConfiguraModoPagina() override;
  ByteString ComandoPosicionaModoPagina(TKrvPoint p) override;
  ByteString ComandoCarregaCheque(bool lerCMC7, uint8_t segundosEspera) override;
  ByteString ComandoEjetarCheque() override;
  void LerStatus(TKrvPosPrinterStatus& status) override;
  std::string LerInfo() override;
  ByteString ComandoLerCMC7(uint8_t segundosEspera) override;
  ByteString LeituraCheque() override;
  ByteString ComandoImprimirImagemRasterStr(const ByteString& raster, int32_t largura, int32_t altura) override;
  ByteString ComandoLogo() override;
  ByteString ComandoGravarLogoRasterStr(const ByteString& raster, int32_t largura, int32_t altura) override;
  ByteString ComandoApagarLogo() override;
  virtual void ValidarCodigosLogo();

 protected:
  ByteString ComandoAguardarCheque(uint8_t segundosEspera);
  // Epson: condensed bit 0, bold 3, double height 4, expanded 5, underline 7; a family that packs
  // more attributes into ESC ! sets its own in its constructor.
  TBitsModoImpressao BitsModoImpressao = {-1, 0, 5, 3, 7, -1, -1, -1, 4};
};

}  // namespace kv::printing
