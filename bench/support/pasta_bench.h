// The temporary data folders of a benchmark run: made under the system's temporary directory and
// removed when the run ends (KV_BENCH_MANTER=1 keeps them, to look at the database afterwards).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace kv::bench {

namespace detalhe {
inline std::mutex& TravaPastas() {
  static std::mutex m;
  return m;
}
inline std::vector<std::string>& Pastas() {
  static std::vector<std::string> v;
  return v;
}
inline void RemoverPastas() {
  std::lock_guard<std::mutex> g(TravaPastas());
  for (const auto& p : Pastas()) {
    std::error_code ec;
    std::filesystem::remove_all(p, ec);
  }
  Pastas().clear();
}
}  // namespace detalhe

// A fresh folder named `<prefixo>-XXXXXX`; aborts the run when none can be made.
inline std::string PastaTemporaria(const std::string& prefixo) {
  std::string t = (std::filesystem::temp_directory_path() / (prefixo + "-XXXXXX")).string();
  if (!mkdtemp(t.data())) std::abort();
  const char* manter = std::getenv("KV_BENCH_MANTER");
  if (manter && *manter && std::string(manter) != "0") return t;
  std::lock_guard<std::mutex> g(detalhe::TravaPastas());
  if (detalhe::Pastas().empty()) std::atexit(detalhe::RemoverPastas);
  detalhe::Pastas().push_back(t);
  return t;
}

}  // namespace kv::bench
