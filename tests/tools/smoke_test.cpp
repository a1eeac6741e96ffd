#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/test_env.h"

// The program's executable builds and answers --version.
TEST(ProgramSmoke, VersionAnswers) {
  std::string cmd = kv::test::BinaryPath("bin/korvessa-local") + " --version > /dev/null";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}
