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
  kv::core::TDM::SetPosPrinterFactory([](const kv::core::KrvPosPrinterConfig&) {
    auto p = std::make_shared<kv::printing::TKrvPosPrinter>();
    kv::printing::AplicarConfiguracaoPadrao(*p);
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
