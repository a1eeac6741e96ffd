// The command sets that do not derive from Epson: Bematech, its descendant Elgin (model ppEscVox),
// Daruma, and ESC/P2 for dot-matrix printers. They reuse the Epson unit's single-form Code 128,
// column-format image, legacy logo and QR error-level routines.
//
// Invariants:
// - Status and information reads never raise for transport errors.
// - Daruma holds one piece of state: whether the printer received its configuration block at the
//   last activation; until then every initialisation carries the block.
#pragma once

#include "printing/krv_pos_printer_class.h"

namespace kv::printing {

class TKrvEscBematech : public TKrvPosPrinterClass {
 public:
  explicit TKrvEscBematech(TKrvPosPrinter* owner);
  ByteString ComandoCodBarras(const std::string& tag, const ByteString& codigo) override;
  ByteString ComandoQrCode(const ByteString& codigo) override;
  ByteString ComandoPaginaCodigo(TKrvPosPaginaCodigo pag) override;
  ByteString ComandoGaveta(int32_t numGaveta) override;
  ByteString ComandoInicializa() override;
  void LerStatus(TKrvPosPrinterStatus& status) override;
  std::string LerInfo() override;
  ByteString ComandoImprimirImagemRasterStr(const ByteString& raster, int32_t largura, int32_t altura) override;
  ByteString ComandoLogo() override;
  ByteString ComandoGravarLogoRasterStr(const ByteString& raster, int32_t largura, int32_t altura) override;
  ByteString ComandoApagarLogo() override;
};

class TKrvEscElgin : public TKrvEscBematech {
 public:
  explicit TKrvEscElgin(TKrvPosPrinter* owner);
  ByteString ComandoQrCode(const ByteString& codigo) override;
  ByteString ComandoGaveta(int32_t numGaveta) override;
  void LerStatus(TKrvPosPrinterStatus& status) override;
};

class TKrvEscDaruma : public TKrvPosPrinterClass {
 public:
  explicit TKrvEscDaruma(TKrvPosPrinter* owner);
  void Configurar() override;
  ByteString ComandoInicializa() override;
  ByteString ComandoCodBarras(const std::string& tag, const ByteString& codigo) override;
  ByteString ComandoQrCode(const ByteString& codigo) override;
  ByteString ComandoLogo() override;
  ByteString ComandoGaveta(int32_t numGaveta) override;
  void LerStatus(TKrvPosPrinterStatus& status) override;
  std::string LerInfo() override;
  static ByteString ComandoConfiguracaoDaruma(char valor);
  bool Configurado() const { return configurado_; }

 private:
  bool configurado_ = false;
};

class TKrvEscEpsonP2 : public TKrvPosPrinterClass {
 public:
  explicit TKrvEscEpsonP2(TKrvPosPrinter* owner);
};

}  // namespace kv::printing
