// A short fuzzing run of the search field's grammar (scale labels included) in every test run.
#include <gtest/gtest.h>

#include "support/fuzz_replay.h"

TEST(FuzzEtiqueta, MutatedCodesAndScaleLabelsNeverCrashTheReader) {
  const std::vector<std::string> sementes = {"2000120015003", "2123450012508", "3*7891000100103", "0,5*2999900001234",
                                             "29999000012345", "2881234000017", "coca cola 2l", "2*", "*3",
                                             "1e308*7891000100103"};
  kv::test::ReproduzirMutacoes(sementes, "0123456789*,.e- \xC3\xA7", 5000);
  SUCCEED();
}
