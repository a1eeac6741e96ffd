// The regular build's short run of a fuzz target: its seeds, then byte-level mutations of them
// (replaced bytes from an alphabet of the format's own characters, cut spans, copied spans), each fed
// to LLVMFuzzerTestOneInput. The libFuzzer build (-DKV_FUZZ=ON with clang) explores much further;
// this keeps every target compiled, linked and crash-free in every test run.
// With KV_FUZZ_SEMENTES naming a folder, the seeds are also written there, one file each: the
// libFuzzer run starts from them (a package, for one, must get past its headers before anything else
// of the reader is reached).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace kv::test {

inline void Alimentar(const std::string& s) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

inline void ReproduzirMutacoes(const std::vector<std::string>& sementes, const std::string& alfabeto, int rodadas,
                               unsigned semente = 12345) {
  if (const char* pasta = std::getenv("KV_FUZZ_SEMENTES"); pasta && *pasta)
    for (size_t i = 0; i < sementes.size(); ++i)
      std::ofstream(std::string(pasta) + "/semente-" + std::to_string(i), std::ios::binary) << sementes[i];
  for (const auto& s : sementes) Alimentar(s);
  std::mt19937 rng(semente);
  for (int i = 0; i < rodadas; ++i) {
    std::string s = sementes[rng() % sementes.size()];
    const int mutacoes = 1 + static_cast<int>(rng() % 6);
    for (int m = 0; m < mutacoes && !s.empty(); ++m) {
      const size_t pos = rng() % s.size();
      switch (rng() % 3) {
        case 0: s[pos] = alfabeto[rng() % alfabeto.size()]; break;
        case 1: s.erase(pos, 1 + rng() % 8); break;
        default: s.insert(pos, s.substr(rng() % s.size(), rng() % 24)); break;
      }
    }
    Alimentar(s);
  }
}

}  // namespace kv::test
