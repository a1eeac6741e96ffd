// The reviewers' command: tagged text in, the bytes for a model out as upper-case hex pairs.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "support/test_env.h"

namespace {

struct Saida {
  int codigo;
  std::string texto;
};

// The text goes through the shell inside single quotes, so entrada must not contain one; printf
// '%s' passes it on without adding a newline. A run that did not exit normally gives codigo -1.
Saida Rodar(const std::string& entrada, const std::string& args) {
  std::string cmd = "printf '%s' '" + entrada + "' | " + kv::test::BinaryPath("bin/posprinter-dump") + " " + args +
                    " 2>/dev/null";
  FILE* f = popen(cmd.c_str(), "r");
  std::string s;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  // A pipeline's status is that of its last command, so this reports on the dump program and not
  // on printf.
  int st = pclose(f);
  return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, s};
}

}  // namespace

TEST(PosPrinterDump, PrintsTheBytesOfAModel) {
  Saida s = Rodar("</zera><c></ce>ABC</corte_total>", "--model 7 --spacing 0 --lines-between 4 --codepage utf8");
  EXPECT_EQ(s.codigo, 0);
  EXPECT_EQ(s.texto, "1B 40 1B 32 1B 21 01 1B 61 01 41 42 43 20 0A 20 0A 20 0A 20 0A 1B 69\n");
  // The two UTF-8 bytes become the single byte 87, centred in 4 columns with one blank before and
  // two after.
  s = Rodar("<ce>\xC3\xA7</ce>", "--model 1 --columns 4 --codepage cp850");
  EXPECT_EQ(s.texto, "1B 32 1B 74 02 20 87 20 20\n");
  EXPECT_NE(Rodar("x", "--model 99").codigo, 0);
  EXPECT_NE(Rodar("x", "--codepage cp999 --model 1").codigo, 0);
  EXPECT_NE(Rodar("<bmp>/nao/existe.bmp</bmp>", "--model 1").codigo, 0);
}
