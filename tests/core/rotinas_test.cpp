/*
 * Checks the small shared routines: identifiers, releasing objects, text files and their
 * encodings, address helpers and payment lookups. The file cases write raw bytes into a scratch
 * folder and read them back as UTF-8, which shows how the encoding is recognised from the content.
 * The other cases compare plain inputs with fixed results.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>

#include "core/arquivos.h"
#include "core/cp1252.h"
#include "core/formas_pagamento.h"
#include "core/identificadores.h"
#include "core/resource_sql.h"
#include "support/test_env.h"

using namespace kv::core;
namespace fs = std::filesystem;

namespace {
struct Throwing {
  // Destructors are noexcept by default, and a throw from one would end the process.
  // noexcept(false) lets the exception reach LiberarObjeto, which must swallow it and still clear
  // the pointer.
  ~Throwing() noexcept(false) { throw std::runtime_error("no destrutor"); }
};
}  // namespace

TEST(Identificadores, GuidAndRelease) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const std::string g = GerarGuid();
    // 32 hexadecimal digits are the 128 bits of a GUID without dashes or braces.
    ASSERT_EQ(g.size(), 32u);
    EXPECT_EQ(g.find_first_not_of("0123456789ABCDEF"), std::string::npos) << g;
    seen.insert(g);
  }
  EXPECT_EQ(seen.size(), 100u);

  Throwing* t = new Throwing;
  EXPECT_NO_THROW(LiberarObjeto(t));
  EXPECT_EQ(t, nullptr);
  Throwing* none = nullptr;
  EXPECT_NO_THROW(LiberarObjeto(none));
}

TEST(Arquivos, TextReadWrite) {
  const std::string dir = kv::test::NewTempDir("txt");
  // Folders a and b do not exist yet, so saving has to create them.
  const std::string nested = dir + "/a/b/c.txt";
  ASSERT_TRUE(SalvarArquivoTexto(nested, "ação"));
  EXPECT_EQ(LerArquivoTexto(nested), "ação");
  EXPECT_FALSE(SalvarArquivoTexto("", "x"));
  EXPECT_EQ(LerArquivoTexto(dir + "/nada.txt"), "");

  std::ofstream(dir + "/bom.txt", std::ios::binary) << "\xEF\xBB\xBFol\xC3\xA1";
  // The three marker bytes at the start are dropped from the text.
  EXPECT_EQ(LerArquivoTexto(dir + "/bom.txt"), "olá");
  // E7 followed by a plain letter is not valid UTF-8, so the file is read as Windows-1252, where
  // 80 is the euro sign.
  std::ofstream(dir + "/ansi.txt", std::ios::binary) << "a\xE7\xE3o \x80";
  EXPECT_EQ(LerArquivoTexto(dir + "/ansi.txt"), "ação €");
  // The length is explicit because of the zero bytes, and the literal is split so that the letter
  // a is not taken as another digit of the escape before it.
  std::ofstream(dir + "/u16.txt", std::ios::binary) << std::string("\xFF\xFE" "a\0\xE7\0", 6);
  EXPECT_EQ(LerArquivoTexto(dir + "/u16.txt"), "aç");

  ASSERT_TRUE(SalvarArquivoTexto(dir + "/secreto.txt", "s", true));
  EXPECT_EQ(fs::status(dir + "/secreto.txt").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(Utf8ParaCp1252("ação€ž★"), "a\xE7\xE3o\x80\x9E?");
  // One "?" per character the code page lacks, a character beyond 16 bits and a broken byte included.
  EXPECT_EQ(Utf8ParaCp1252("p\xC3\xA3o \xF0\x9F\x98\x80 a\xFF" "b \xC3"), "p\xE3o ? a?b ?");
}

TEST(Arquivos, UrlHelpers) {
  EXPECT_EQ(ExtrairNomeArquivoUrl("https://cdn.example.com/img/foto.png"), "foto.png");
  EXPECT_EQ(ExtrairNomeArquivoUrl("foto.png"), "foto.png");
  // A colon also ends the part in front of the name.
  EXPECT_EQ(ExtrairNomeArquivoUrl("c:foto.png"), "foto.png");
  EXPECT_EQ(ExtrairBaseUrl("https://host.com/a/b"), "https://host.com/");
  // With no path after the host the address comes back unchanged, without a slash added.
  EXPECT_EQ(ExtrairBaseUrl("https://host.com"), "https://host.com");
  EXPECT_TRUE(EhUrl("HTTPS://x"));
  EXPECT_TRUE(EhUrl("ftp://x"));
  EXPECT_FALSE(EhUrl("arquivo.pfx"));
  EXPECT_FALSE(EhUrl(" http://x"));
  EXPECT_EQ(AplicarCollateSemAcento("cid_cidade"), "(cid_cidade collate unicode_ci_ai)");
  EXPECT_EQ(AplicarCollateSemAcento(""), "");
}

TEST(FormasPagamento, ColoursAndAcquirers) {
  EXPECT_EQ(PegaCorFormaPgto(1), "#AA88C273");
  EXPECT_EQ(PegaCorFormaPgto(12), "#AAcca8a8");
  EXPECT_EQ(PegaCorFormaPgto(6), "#AAD8D2C2");
  EXPECT_EQ(PegaCorFormaPgto(99), "#AAD8D2C2");
  struct {
    const char* name;
    const char* cnpj;
  } cases[] = {{"redecard", "01425787000104"}, {"banco rede x", "01425787000104"},
               {"visa electron", "01027058000191"}, {"cielo", ""},
               {"pagseguro", "08561701000101"},  {"ticketlog", "47866934000174"},
               {"policard", ""},                 {"pix sicoob", "02038232000164"},
               {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(BuscarCnpjCredenciadora(c.name), c.cnpj) << c.name;
}
