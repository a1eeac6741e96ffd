// Program entry of Korvessa Local.
#include <QApplication>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "core/check_db.h"
#include "core/dm.h"
#include "printing/krv_pos_printer.h"

namespace {

// The data module holds the receipt printer with its initial settings; the driver lives above core.
void InstalarImpressoraDoDM() {
  kv::core::TDM::SetPosPrinterFactory([](const kv::core::KrvPosPrinterConfig& c) {
    using namespace kv::printing;
    auto p = std::make_shared<TKrvPosPrinter>();
    if (c.Modelo == "ppCustomPos") p->SetModelo(TKrvPosPrinterModelo::ppCustomPos);
    if (c.PaginaDeCodigo == "pcUTF8") p->PaginaDeCodigo = TKrvPosPaginaCodigo::pcUTF8;
    p->ConfigBarras.MostrarCodigo = c.BarrasMostrarCodigo;
    p->ConfigBarras.LarguraLinha = c.BarrasLarguraLinha;
    p->ConfigBarras.Altura = c.BarrasAltura;
    p->ConfigBarras.Margem = c.BarrasMargem;
    p->ConfigQRCode.SetTipo(c.QRCodeTipo);
    p->ConfigQRCode.SetLarguraModulo(c.QRCodeLarguraModulo);
    p->ConfigQRCode.SetErrorLevel(c.QRCodeErrorLevel);
    p->LinhasEntreCupons = c.LinhasEntreCupons;
    p->ControlePorta = c.ControlePorta;
    return p;
  });
}

}  // namespace

int main(int argc, char** argv) {
  InstalarImpressoraDoDM();
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("korvessa-local %s\n", KV_VERSION);
      return 0;
    }
    if (std::strcmp(argv[i], "--check-db") == 0) return kv::core::CheckDb(std::cout, std::cerr);
  }
  QApplication app(argc, argv);
  return 0;
}
