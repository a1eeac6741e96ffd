// A short fuzzing run of the scale answers in every test run.
#include <gtest/gtest.h>

#include <string>

#include "support/fuzz_replay.h"

// Hands sample scale answers to a mutation helper, so the checks of the fuzz target run as an
// ordinary test. No expectation is made on each answer here: the target itself ends the process
// when a result is neither a weight nor a status code.
TEST(FuzzRespostas, MutatedScaleAnswersGiveAWeightOrACode) {
  // The control bytes are joined with + because a hex escape swallows the hex digits after it:
  // "\x0201235" would not be STX and five digits. The sample ending in \xB5 is split before its E
  // for the same reason.
  const std::string STX(1, '\x02'), ETX(1, '\x03'), CR(1, '\r'), LF(1, '\n'), SOH(1, '\x01');
  const std::vector<std::string> sementes = {
      STX + "01235" + ETX,
      STX + "X  1234" + "0" + std::string(12, '.') + CR,
      "T2090\r\n" + STX + "0x00001234000000\r\n",
      "P`01,235\rP`01,235\rP`01,235\rP`01,235\rP`01,235\r",
      "E PESO:-01,235 kg\r",
      STX + "PESO 1,235 kg L TARA 0,000 kg T BRUTO 1,235 kg B \r",
      "\t -1,235kg\r",
      "PESO L: 1,235 kg\r",
      SOH + " 1,235E" + STX + SOH + " 1,235I" + STX,
      "+01,235" + ETX,
      "\xB0\xB1,\xB2\xB3\xB5" "E\r\n",
      "=532,100\r",
      "ST,GS,+0001.235kg\r",
      "P+  -00124\r",
      LF + "0" + std::string(17, ' ') + "001,235\r",
      STX + "MAREL CG62 XL    1.235\r",
      STX + "0r0001235000000" + ETX,
      STX + "S+001,250" + CR,
      STX + "H001235" + CR,
      "OL,GS,-0001.235  kg\r\n",
      "ST,kg,GS-999999\r",
      "E-01,250X\r",
      STX + "0001235MN\r",
      "[-1.235]\r\n",
      STX + "00000,200xxxxx00,265" + ETX,
      STX + " MMMMMMM\r",
      STX + "+III,III" + ETX + STX + "-000,500kg\r",
  };
  kv::test::ReproduzirMutacoes(sementes, std::string("\x01\x02\x03\x05\r\n\t`+-.,0123456789 IESNCMOkgLTB:[]", 44),
                               4000);
  SUCCEED();
}
