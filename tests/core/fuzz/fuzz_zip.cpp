// Fuzz target for the updater's package extraction: any bytes as a downloaded package, unpacked into
// a scratch folder that must stay the only place written.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/resource_atualizacao.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace fs = std::filesystem;
  static const fs::path base = fs::temp_directory_path() / ("kv-fuzz-zip-" + std::to_string(::getpid()));
  std::error_code ec;
  fs::remove_all(base, ec);
  fs::create_directories(base, ec);
  const fs::path zip = base / "pacote.zip";
  std::ofstream(zip, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  std::string erro;
  (void)kv::core::ExtrairPacote(zip.string(), (base / "saida").string(), &erro);
  fs::remove_all(base, ec);
  return 0;
}
