// The tag language's processor on its own: tags translated by marker callbacks ("[tag]" for a
// single tag, "{tag:content}" for a block), so each case shows exactly what the processor matched.
#include <gtest/gtest.h>

#include <algorithm>

#include <random>

#include "printing/krv_tag_processor.h"

using namespace kv::printing;

namespace {

struct Marcador {
  TKrvTagProcessor p;
  std::vector<std::string> pedacos;
  Marcador() {
    RegistrarTagsPadrao(p);
    p.OnTraduzirTag = [](const std::string& t, ByteString& r) { r = "[" + t + "]"; };
    p.OnTraduzirTagBloco = [](const std::string& t, const ByteString& c, ByteString& r) { r = "{" + t + ":" + c + "}"; };
    p.OnAdicionarBlocoResposta = [this](const ByteString& c) { pedacos.push_back(c); };
  }
};

struct Caso {
  const char* entrada;
  const char* saida;
};

}  // namespace

TEST(TagProcessor, TextToTextEdgeCases) {
  const Caso casos[] = {
      {"sem tags", "sem tags"},
      {"a<n>b</n>c", "a[<n>]b[</n>]c"},
      {"x <FOO> y", "x <foo> y"},                       // unknown tag: lower case, kept
      {"a < b", "a < b"},                               // "<" without ">"
      {"a > b", "a > b"},                               // ">" without "<"
      {"a<n", "a<n"},                                   // the rest after a lone "<" is copied
      {"<<ce>AB</ce>", "<{<ce>:AB}"},                   // two "<": the tag starts at the second
      {"<CE>ab</CE>", "{<ce>:ab}"},                     // case-insensitive, also the closing tag
      {"<ce>abc", "abc"},                               // unclosed block vanishes
      {"<ce>a<ce>b</ce>c</ce>", "{<ce>:ab}c[</ce>]"},   // same block nested: the first closing wins
      {"<ce>a<n>b</ce>", "{<ce>:a[<n>]b}"},             // content is processed first
      {"<ignorar_tags><n>x</n></ignorar_tags>", "<n>x</n>"},
      {"<ae><ce>x</ce></ae>", "{<ae>:{<ce>:x}}"},       // different blocks nest
      {"</ce>", "[</ce>]"},                             // a closing tag alone is the single tag
      {"<n a>", "<n a>"},                               // spaces make another (unknown) name
  };
  for (const Caso& c : casos) {
    Marcador m;
    EXPECT_EQ(m.p.DecodificarTagsFormatacao(c.entrada), c.saida) << c.entrada;
    EXPECT_EQ(m.p.Nivel(), 0);
  }
}

TEST(TagProcessor, SwitchesAndBlockWithoutCallback) {
  Marcador m;
  m.p.TraduzirTags = false;
  EXPECT_EQ(m.p.DecodificarTagsFormatacao("a<n>b</n>"), "a<n>b</n>");

  Marcador ig;
  ig.p.IgnorarTags = true;
  EXPECT_EQ(ig.p.DecodificarTagsFormatacao("<n>w</n>"), "w");
  EXPECT_EQ(ig.p.DecodificarTagsFormatacao("<ce><n>w</n></ce>"), "<n>w</n>");
  EXPECT_EQ(ig.p.DecodificarTagsFormatacao("<FOO>w"), "<foo>w");

  Marcador semBloco;
  semBloco.p.OnTraduzirTagBloco = nullptr;  // the raw content comes back
  EXPECT_EQ(semBloco.p.DecodificarTagsFormatacao("<ce><n>x</n></ce>"), "<n>x</n>");
}

TEST(TagProcessor, OutermostPiecesAreReportedInOrder) {
  Marcador m;
  m.p.DecodificarTagsFormatacao("um<n>dois");
  EXPECT_EQ(m.pedacos, (std::vector<std::string>{"um", "[<n>]", "dois"}));

  Marcador vazio;
  vazio.p.OnTraduzirTag = [](const std::string&, ByteString& r) { r.clear(); };
  vazio.p.DecodificarTagsFormatacao("um<n>dois");
  EXPECT_EQ(vazio.pedacos, (std::vector<std::string>{"um", "dois"}));

  Marcador bloco;
  bloco.p.DecodificarTagsFormatacao("a<ce>b<n>c</ce>");
  EXPECT_EQ(bloco.pedacos, (std::vector<std::string>{"a", "{<ce>:b[<n>]c}"}));
}

TEST(TagProcessor, CallbackErrorLeavesNestingAtZero) {
  Marcador m;
  m.p.OnTraduzirTag = [](const std::string&, ByteString&) { throw std::runtime_error("falhou"); };
  EXPECT_THROW(m.p.DecodificarTagsFormatacao("<ce>a<n>b</ce>"), std::runtime_error);
  EXPECT_EQ(m.p.Nivel(), 0);
}

TEST(TagProcessor, TagTableAndListing) {
  Marcador m;
  const TKrvTag* q = m.p.Tags().AcharTag("<QRCODE>");
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->Sequencia, 52);
  EXPECT_TRUE(q->EhBloco);
  EXPECT_EQ(m.p.Tags().AcharTag("<nada>"), nullptr);

  TKrvTag t;
  t.SetNome("  QRcode ");
  EXPECT_EQ(t.Nome(), "<qrcode>");
  t.SetNome("/Ce>");
  EXPECT_EQ(t.Nome(), "</ce>");
  EXPECT_EQ(t.Tamanho(), 5);

  std::vector<std::string> l;
  m.p.RetornarTags(l, true);
  ASSERT_EQ(l.size(), 78u);
  EXPECT_EQ(l[0], "<e> - Liga Expandido");
  EXPECT_EQ(l[33], "<ad> - Bloco - Texto Alinhado a Direita");
  EXPECT_NE(std::find(l.begin(), l.end(), "<code128b> - Bloco - Cod.Barras Code128 - Subtipo B (padrão) = <code128>"), l.end());
  EXPECT_EQ(l[77], "<ignorar_tags> - Bloco - Ignora todas as Tags contidas no Bloco");
  m.p.RetornarTags(l, false);
  EXPECT_EQ(l[56], "<qrcode>");
  EXPECT_EQ(l[61], "<mp>");
}

// Whatever a customer typed comes back exactly as typed, at the top level and inside blocks,
// and no tag of it is ever translated.
TEST(TagProcessor, EscapedDataNeverBecomesATag) {
  const std::string alfabeto = "<>/nceigortaps_ NCE";
  std::mt19937 rng(1234);
  std::uniform_int_distribution<size_t> letra(0, alfabeto.size() - 1), tam(0, 24);
  std::vector<std::string> amostras = {"<n>", "</ignorar_tags>", "<ce>x</ce>", "<<>>", "</ce", "a<b>c",
                                       "<ignorar_tags>", ">"};
  for (int i = 0; i < 400; ++i) {
    std::string s;
    for (size_t k = tam(rng); k > 0; --k) s.push_back(alfabeto[letra(rng)]);
    amostras.push_back(s);
  }
  for (const std::string& s : amostras) {
    Marcador m;
    EXPECT_EQ(m.p.DecodificarTagsFormatacao(EscaparTags(s)), s) << s;
    EXPECT_EQ(m.p.DecodificarTagsFormatacao("<ce>" + EscaparTags(s) + "</ce>"), "{<ce>:" + s + "}") << s;
    EXPECT_EQ(m.p.DecodificarTagsFormatacao("<ae><n>" + EscaparTags(s) + "</ae>"), "{<ae>:[<n>]" + s + "}") << s;
  }
  EXPECT_EQ(EscaparTags("A\x1B@B\nC"), "A @B C");  // control bytes cannot carry commands
}
