// The README and the documentation index are what a newcomer opens first: every link and every
// picture they name must be in the repository, and the README must stay short enough to read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty string, not an error, so callers need their own
// check that the page was there.
std::string Ler(const fs::path& p) {
  std::ifstream f(p);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Markdown links and images "[text](target)" outside code spans; web addresses are not checked.
std::vector<std::string> Alvos(const std::string& texto) {
  std::vector<std::string> r;
  std::string semCodigo = std::regex_replace(texto, std::regex("`[^`\n]*`"), "");
  // Matching starts at "](", so "[a](b.png)" and "![a](b.png)" both give "b.png".
  static const std::regex link(R"(\]\(([^)\s]+)\))");
  for (auto it = std::sregex_iterator(semCodigo.begin(), semCodigo.end(), link); it != std::sregex_iterator(); ++it) {
    std::string alvo = (*it)[1];
    if (alvo.rfind("http://", 0) == 0 || alvo.rfind("https://", 0) == 0 || alvo.rfind("mailto:", 0) == 0) continue;
    // "guia.md#uso" is checked as "guia.md"; a bare "#uso" becomes empty and is dropped.
    auto h = alvo.find('#');
    if (h != std::string::npos) alvo.erase(h);
    if (!alvo.empty()) r.push_back(alvo);
  }
  return r;
}

const fs::path kRaiz = KV_SOURCE_DIR;

}  // namespace

TEST(Documentacao, EveryLinkAndPictureOfTheReadmeAndTheDocsResolves) {
  // Both index pages are listed by hand so that a missing one fails the ASSERT below; the folder
  // scan finds only what exists, and skips docs/README.md so as not to check it twice.
  std::vector<fs::path> paginas = {kRaiz / "README.md", kRaiz / "docs" / "README.md"};
  for (const auto& e : fs::directory_iterator(kRaiz / "docs"))
    if (e.path().extension() == ".md" && e.path().filename() != "README.md") paginas.push_back(e.path());
  int vistos = 0;
  for (const auto& pagina : paginas) {
    ASSERT_TRUE(fs::exists(pagina)) << pagina;
    for (const auto& alvo : Alvos(Ler(pagina))) {
      ++vistos;
      // Targets are relative to the page: "images/a.png" in docs/README.md means
      // docs/images/a.png.
      const fs::path destino = pagina.parent_path() / alvo;
      EXPECT_TRUE(fs::exists(destino)) << pagina.lexically_relative(kRaiz) << " points at " << alvo
                                       << ", which is not in the repository";
      // Existence is not enough here, since a build output exists on a machine that has built.
      EXPECT_EQ(alvo.find("build/"), std::string::npos)
          << pagina.lexically_relative(kRaiz) << " points into the build folder: " << alvo;
    }
  }
  // Without this floor, a pattern that matched nothing would let the test pass.
  EXPECT_GT(vistos, 10);
}

TEST(Documentacao, ReadmeShowsItsPicturesAndStaysShort) {
  const std::string readme = Ler(kRaiz / "README.md");
  int linhas = 0;
  for (char c : readme) linhas += c == '\n';
  EXPECT_LE(linhas, 250) << "README.md is meant to be read in five minutes; move detail to docs/";
  // An empty README would pass the line limit above, but fails on this count.
  int imagens = 0;
  static const std::regex imagem(R"(!\[[^\]]*\]\((docs/images/[^)]+\.png)\))");
  for (auto it = std::sregex_iterator(readme.begin(), readme.end(), imagem); it != std::sregex_iterator(); ++it) {
    ++imagens;
    EXPECT_TRUE(fs::exists(kRaiz / (*it)[1].str())) << (*it)[1];
  }
  EXPECT_GE(imagens, 3);
  EXPECT_NE(readme.find("./run.sh"), std::string::npos);
  EXPECT_NE(readme.find("./test.sh"), std::string::npos);
}
