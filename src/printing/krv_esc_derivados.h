// The command sets of the printer families that speak ESC/POS close enough to Epson to derive from
// it: Diebold, CustomPos (the program's default model), Star, ZJiang, GPrinter, Datecs and Sunmi.
// Each changes a few fixed commands and unsupported tags, and overrides a handful of operations;
// everything else is the Epson behaviour.
#pragma once

#include "printing/krv_esc_pos_epson.h"

namespace kv::printing {

class TKrvEscDiebold : public TKrvEscPosEpson {
 public:
  explicit TKrvEscDiebold(TKrvPosPrinter* owner);
  ByteString ComandoCodBarras(const std::string& tag, const ByteString& codigo) override;
  ByteString ComandoQrCode(const ByteString& codigo) override;
  ByteString ComandoLogo() override;
  std::string LerInfo() override;
};

class TKrvEscCustomPos : public TKrvEscPosEpson {
 public:
  explicit TKrvEscCustomPos(TKrvPosPrinter* owner);
  ByteString ComandoQrCode(const ByteString& codigo) override;
  ByteString ComandoConfiguraModoPagina() override { return {}; }
  void ValidarCodigosLogo() override;
  ByteString ComandoImprimirImagemRasterStr(const ByteString& raster, int32_t largura, int32_t altura) override;
  ByteString ComandoGravarLogoRasterStr(const ByteString& raster, int32_t largura, int32_t altura) override;
  ByteString ComandoApagarLogo() override;
  std::string LerInfo() override;
};

class TKrvEscPosStar : public TKrvEscPosEpson {
 public:
  explicit TKrvEscPosStar(TKrvPosPrinter* owner);
  ByteString ComandoPaginaCodigo(TKrvPosPaginaCodigo pag) override;
  ByteString ComandoGaveta(int32_t numGaveta) override;
  ByteString ComandoImprimirImagemRasterStr(const ByteString& raster, int32_t largura, int32_t altura) override;
  void LerStatus(TKrvPosPrinterStatus& status) override;
};

class TKrvEscZJiang : public TKrvEscPosEpson {
 public:
  explicit TKrvEscZJiang(TKrvPosPrinter* owner);
  ByteString ComandoQrCode(const ByteString& codigo) override;
  void ValidarCodigosLogo() override;
};

class TKrvEscGPrinter : public TKrvEscPosEpson {
 public:
  explicit TKrvEscGPrinter(TKrvPosPrinter* owner);
};

class TKrvEscDatecs : public TKrvEscPosEpson {
 public:
  explicit TKrvEscDatecs(TKrvPosPrinter* owner);
  ByteString ComandoQrCode(const ByteString& codigo) override;
  void ValidarCodigosLogo() override;
  std::string LerInfo() override;
};

class TKrvEscSunmi : public TKrvEscPosEpson {
 public:
  explicit TKrvEscSunmi(TKrvPosPrinter* owner);
  ByteString ComandoPaginaCodigo(TKrvPosPaginaCodigo pag) override;
  ByteString ComandoQrCode(const ByteString& codigo) override;
  ByteString ComandoImprimirImagemRasterStr(const ByteString& raster, int32_t largura, int32_t altura) override;
  ByteString ComandoLogo() override { return {}; }
  ByteString ComandoGravarLogoRasterStr(const ByteString&, int32_t, int32_t) override { return {}; }
  ByteString ComandoApagarLogo() override { return {}; }
  std::string LerInfo() override;
};

}  // namespace kv::printing
