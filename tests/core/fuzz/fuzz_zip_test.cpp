// A short fuzzing run of the package extraction in every test run: real packages (stored and
// deflated, folders, modes, long and unsafe names) mutated byte by byte.
#include <gtest/gtest.h>

#include "support/fuzz_replay.h"
#include "support/test_env.h"
#include "support/zip_util.h"

TEST(FuzzZip, MutatedPackagesNeverCrashTheExtraction) {
  const std::string dir = kv::test::NewTempDir("fuzz-zip");
  std::vector<std::vector<kv::test::ZipEntry>> pacotes = {
      {{"Schemas/", "", 0755}, {"Schemas/NFe/nfe_v4.00.xsd", "<xs:schema/>"}, {"bin/run", "#!/bin/sh\n", 0755}},
      {{"imagens/SVG/a.svg", std::string(3000, 's')}, {"imagens/SVG/b.svg", "<svg/>"}},
      {{"../fora.txt", "x"}, {"link", "/etc/passwd", 0777, true}},
      {{std::string(300, 'n') + "/" + std::string(200, 'm'), "nome longo"}},
  };
  std::vector<std::string> sementes;
  for (size_t i = 0; i < pacotes.size(); ++i) {
    const std::string z = dir + "/s" + std::to_string(i) + ".zip";
    kv::test::WriteZip(z, pacotes[i]);
    sementes.push_back(kv::test::ReadAll(z));
  }
  kv::test::ReproduzirMutacoes(sementes, std::string("PK\x03\x04\x01\x02\x05\x06\xFF\x00/.", 12), 1500);
  SUCCEED();
}
