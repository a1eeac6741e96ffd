// Fuzz target for the receipt tag language: tagged text as layouts and shop settings hand it to the
// driver, decoded for several printer models (tags, blocks, barcodes, QR codes, page mode, logos),
// and the escaping every layout applies to data.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "printing/krv_pos_printer.h"
#include "printing/krv_tag_processor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using kv::printing::TKrvPosPrinterModelo;
  static const TKrvPosPrinterModelo modelos[] = {TKrvPosPrinterModelo::ppTexto, TKrvPosPrinterModelo::ppEscPosEpson,
                                                 TKrvPosPrinterModelo::ppEscBematech, TKrvPosPrinterModelo::ppEscDaruma,
                                                 TKrvPosPrinterModelo::ppEscPosStar, TKrvPosPrinterModelo::ppEscDatecs};
  const std::string texto(reinterpret_cast<const char*>(data), size);
  try {
    kv::printing::TKrvPosPrinter p;
    p.SetModelo(modelos[size % (sizeof modelos / sizeof modelos[0])]);
    (void)p.DecodificarTags(texto);
  } catch (const std::exception&) {
  }
  (void)kv::printing::EscaparTags(texto);
  return 0;
}
