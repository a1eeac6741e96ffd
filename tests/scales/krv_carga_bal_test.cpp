// The load model, the formats' edge cases as one table, the values refused instead of cut, the
// generation's refusals and their order, the all-or-nothing save and the progress messages.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "krv_carga_bal_teste.h"
#include "scales/krv_carga_bal_campos.h"
#include "scales/krv_carga_bal_geracao.h"

namespace kv::scales::teste {
namespace {

namespace fs = std::filesystem;
using Mudanca = std::function<void(TKrvCargaBal&)>;

// Product 42 sold by weight, QUEIJO MINAS at 29,90 with 10 days of shelf life and no tare.
TKrvCargaBalItem& Queijo(TKrvCargaBal& c) {
  // New appends the item and returns a reference to it, so a caller can change one field in the
  // same statement, as in Queijo(c).Codigo = 5. Repeated calls add further products that share
  // code 42 until the caller changes it.
  TKrvCargaBalItem& it = c.Produtos.New();
  it.Codigo = 42;
  it.Descricao = "QUEIJO MINAS";
  it.ValorVenda = 29.9;
  it.Validade = 10;
  return it;
}

// Splits at each CR LF and drops the pair. After the loop, de stands just past the last
// terminator, so it equals the size only when nothing follows: "A\r\nB\r\n" gives two lines and de
// = 6. An unterminated tail fails the check and is not returned.
std::vector<std::string> Linhas(const std::string& bytes) {
  std::vector<std::string> out;
  size_t de = 0;
  for (size_t p; (p = bytes.find("\r\n", de)) != std::string::npos; de = p + 2) out.push_back(bytes.substr(de, p - de));
  EXPECT_EQ(de, bytes.size()) << "a última linha também termina em CR LF";
  return out;
}

// Generates, then reads back the files the load itself lists, keyed by bare file name, so that
// results from different folders can be compared. Looking up a missing name with [] adds an empty
// entry, so check count first where absence matters.
std::map<std::string, std::string> GerarEm(TKrvCargaBal& c, const std::string& pasta) {
  c.GerarArquivos(pasta);
  std::map<std::string, std::string> out;
  for (const std::string& p : c.ArquivosGerados()) out[fs::path(p).filename().string()] = Ler(p);
  return out;
}

TEST(CargaBalModelo, ItemNovoEListas) {
  TKrvCargaBal c;
  TKrvCargaBalItem& it = c.Produtos.New();
  EXPECT_EQ(it.Lote, "0");
  EXPECT_EQ(it.ImpValidade, 1);
  EXPECT_EQ(it.ImpEmbalagem, 1);
  EXPECT_EQ(it.Tipo, tpvPeso);
  EXPECT_EQ(it.TipoValidade, tpvDias);
  EXPECT_EQ(it.Teclado.Pagina_Teclado, 1);
  EXPECT_EQ(it.Teclado.Codigo_Teclado, 1);
  EXPECT_EQ(it.Teclado.Tecla, 0);
  // Valid indexes run from 0 to Count() - 1; Count() itself and -1 must throw instead of reading
  // outside the list.
  EXPECT_THROW(c.Produtos.Items(c.Produtos.Count()), std::out_of_range);
  EXPECT_THROW(c.Produtos.Items(-1), std::out_of_range);
  c.Produtos.Clear();
  TKrvCargaBalItem& novo = c.Produtos.New();
  EXPECT_EQ(&c.Produtos.Items(0), &novo);
  EXPECT_EQ(c.Operadores.New().Tipo, u'\0');

  novo.Nutricional.Descricao = "PORCAO";
  novo.Nutricional.Sodio429 = 12.5;
  novo.Nutricional.Codigo = 3;
  novo.Nutricional.Sodio = 1.5;
  novo.Nutricional.MedCaseira = tpLata;
  // Limpar is a partial reset: the code, Sodio and the household measure go back to their
  // defaults, while the description and Sodio429 stay. Code that reuses an item must not count on
  // it for those two.
  novo.Nutricional.Limpar();
  EXPECT_EQ(novo.Nutricional.Descricao, "PORCAO");
  EXPECT_EQ(novo.Nutricional.Sodio429, 12.5);
  EXPECT_EQ(novo.Nutricional.Codigo, 0);
  EXPECT_EQ(novo.Nutricional.Sodio.Raw(), 0);
  EXPECT_EQ(novo.Nutricional.MedCaseira, tpColherSopa);
}

// CodigoInformacaoExtra both returns the recipe code and stores it in the item, so calling it for
// one model changes what a later call sees. A recipe of three characters with no code of its own
// takes the product's code, 123; one of two characters counts as no recipe, and its code 55 is
// overwritten with 0.
TEST(CargaBalModelo, CodigoInformacaoExtraAtualizaOItem) {
  TKrvCargaBalItem it;
  it.Codigo = 123;
  it.InformacaoExtra.Receita = "abc";
  EXPECT_EQ(it.CodigoInformacaoExtra(modFilizola), 123);
  EXPECT_EQ(it.InformacaoExtra.Codigo, 123);
  it.InformacaoExtra.Receita = "ab";
  it.InformacaoExtra.Codigo = 55;
  EXPECT_EQ(it.CodigoInformacaoExtra(modUrano), 55);  // formats without recipe codes leave it alone
  EXPECT_EQ(it.CodigoInformacaoExtra(modToledoMGV5Ver1), 55);
  EXPECT_EQ(it.CodigoInformacaoExtra(modFilizola), 0);
  EXPECT_EQ(it.InformacaoExtra.Codigo, 0);
  it.InformacaoExtra.Receita = "pão";  // three characters, four bytes
  EXPECT_EQ(it.CodigoInformacaoExtra(modToledoMGV6), 123);
}

TEST(CargaBalModelo, NomesDosModelos) {
  const std::vector<std::string> exibicao = {"Filizola",
                                             "Toledo",
                                             "Urano",
                                             "Urano (S)",
                                             "Toledo MGV5",
                                             "Toledo MGV6",
                                             "Toledo MGV7",
                                             "Urano URF32",
                                             "Ramuza",
                                             "ToledoMGV5Ver1",
                                             "Triunfo MGV5 Ver2 RDC429"};
  TKrvCargaBal c;
  // The display names are indexed by the enumeration's value, so a new model needs its name at the
  // same position in the list. The enumeration name is a second, separate name, and it must lead
  // back to the same model.
  for (int m = 0; m < kModelosCargaBal; ++m) {
    c.Modelo = static_cast<TKrvCargaBalModelo>(m);
    EXPECT_EQ(c.ModeloStr(), exibicao[m]);
    EXPECT_EQ(ModeloCargaBalPorNome(NomeEnumeracaoCargaBal(c.Modelo)), m);
  }
  EXPECT_EQ(NomeEnumeracaoCargaBal(modUranoS), "UranoS");
  // The lookup ignores case, and an unknown name gives -1, which is no valid model.
  EXPECT_EQ(ModeloCargaBalPorNome("toledomgv6"), modToledoMGV6);
  EXPECT_EQ(ModeloCargaBalPorNome("Balanca"), -1);
}

TEST(CargaBalCampos, FormatadoresETextos) {
  using namespace campos;
  // The first 15 characters are "QUEIJO MINAS FR"; the cut moves back to the last space so that no
  // broken word is left. Without a space, as in the next check, the text is cut at the width
  // itself.
  EXPECT_EQ(TruncarNaPalavra("QUEIJO MINAS FRESCAL", 15), "QUEIJO MINAS");
  EXPECT_EQ(TruncarNaPalavra("ABCDEFGHIJ", 5), "ABCDE");
  EXPECT_EQ(TruncarNaPalavra("CURTO", 40), "CURTO");
  EXPECT_EQ(PrimeiraPalavra("MARIA SILVA"), "MARIA");
  EXPECT_EQ(PrimeiraPalavra("JOAO"), "JOAO");
  EXPECT_EQ(CompletarDireita("abcd", 3), "abc");
  EXPECT_EQ(CompletarEsquerda("7", 4), "0007");
  EXPECT_EQ(FormatarValor(12.34, 2), 1234);
  // Extra decimals are dropped, not rounded: 2.999 with two decimals gives 299, where rounding
  // would give 300.
  EXPECT_EQ(FormatarValor(2.999, 2), 299);
  EXPECT_EQ(FormatarValor(0.015, 3), 15);
  EXPECT_EQ(FormatarValor(12.3456, 3), 12345);
  EXPECT_EQ(FormatarValorDouble(0.3, 1), 3);  // 0.3 is 0.29999... as a double: rounded to 0.3000 first
  // 12.35 with one decimal is 123.5 tenths, cut to 123. The rounding to four decimals repairs the
  // binary error of a double and does not round the last digit kept.
  EXPECT_EQ(FormatarValorDouble(12.35, 1), 123);
  EXPECT_EQ(Cp1252("PÃO FRANCÊS"), "P\xC3O FRANC\xCAS");
  EXPECT_EQ(Cp1252("QUEIJO ★ € 😀"), "QUEIJO ? \x80 ?");  // one "?" per character the code page lacks
  // Lower case is worked out on code page bytes, accents included: Ÿ is byte 9F and its small form
  // ÿ is byte FF, so an ASCII-only conversion would miss it.
  EXPECT_EQ(Dobrar(Cp1252("PÃO Ÿ")), "p\xE3o \xFF");
  // The Urano checksum adds the text's characters, not its bytes: the euro sign counts 8364, not 128.
  EXPECT_EQ(SomarCaracteres(""), 0);
  EXPECT_EQ(SomarCaracteres(Cp1252("Aé")), 65 + 233);
  EXPECT_EQ(SomarCaracteres(Cp1252("€ “x”")), 8364 + 32 + 8220 + 120 + 8221);
  // Byte 81 has no character in Windows-1252, so it counts as its own value, 129.
  EXPECT_EQ(SomarCaracteres("\x02\x81"), 2 + 0x81);
}

// One product in a format, a change to it, and the line (or field at a position) it must give.
struct Caso {
  // More than a label: the loop below looks for "111", "131", "setor 0" and "um cabeçalho" inside
  // the name to decide on extra checks. Renaming a case can silently switch one on or off.
  const char* nome;
  TKrvCargaBalModelo modelo;
  // Runs after one product is already in the load, so it may use Items(0) straight away.
  Mudanca mudar;
  const char* arquivo;
  int linha;    // from 0
  int posicao;  // from 1; 0 compares the whole line
  std::string esperado;
};

TEST(CargaBalFormatos, CasosDeBorda) {
  // "OBS03TECLADO 3" has 14 characters, so 91 spaces fill the header line up to 105 columns.
  const std::string cheio = std::string(105 - 14, ' ');
  // Puts two products on keyboard 3, on keys 1 and 2. The expected file is one header followed by
  // two key lines, which shows that the header is not repeated for the second product.
  auto teclado3 = [](TKrvCargaBal& c) {
    for (int i = 0; i < 2; ++i) {
      TKrvCargaBalItem& it = i == 0 ? c.Produtos.Items(0) : Queijo(c);
      it.Teclado.Codigo_Teclado = 3;
      it.Teclado.Tecla = i + 1;
    }
  };
  // These values have more decimals than their fields or no exact binary form: 12.34 with one
  // decimal is written 00123, and 0.3 must come out as 003, not 002.
  auto nutricao = [](TKrvCargaBal& c) {
    TKrvCargaBalNutricional& n = c.Produtos.Items(0).Nutricional;
    n.Codigo = 7;
    n.Sodio429 = 12.34;
    n.AcucaresTotais429 = 0.3;
    n.Lactose429 = 0.05;
  };
  // With these values the Urano line adds up to 1943, which is 0797 in hexadecimal. The sum takes
  // in the two opening bytes 0A 02 and stops before the checksum and the closing 03.
  auto urano = [](TKrvCargaBal& c) {
    TKrvCargaBalItem& it = c.Produtos.Items(0);
    it.Codigo = 12;
    it.Descricao = "QUEIJO";
    it.ValorVenda = 10.5;
    it.Validade = 5;
  };
  // The checksum of a line of ASCII and framing bytes, less or more what its other characters count.
  auto SomaHex = [](const std::string& linha, int64_t ajuste) {
    int64_t soma = ajuste;
    for (unsigned char c : linha) soma += c;
    char b[16];
    std::snprintf(b, sizeof b, "%04llX", static_cast<long long>(soma));
    return std::string(b);
  };
  const std::string receitaL =
      std::string("\f\x02") + "00012P" + P("QUEIJO", 20) + "000010,50" + "0005" + "D" + B(209) + P("?", 615);
  // A field is compared at its column, so decimals show in the digits. The same tare of 0.015 kg
  // is 0015 for Filizola, with three decimals, and 00150 for Ramuza, with four.
  const std::vector<Caso> casos = {
      {"Filizola, produto 42", modFilizola, [](TKrvCargaBal&) {}, "CADTXT.TXT", 0, 0,
       "000042P" + P("QUEIJO MINAS", 22) + "0002990" + "010" + B(126) + "0000"},
      {"Filizola, tara de 15 g", modFilizola, [](TKrvCargaBal& c) { c.Produtos.Items(0).Tara.Valor = 0.015; },
       "CADTXT.TXT", 0, 166, "0015"},
      {"Filizola, tecla sem setor", modFilizola, [](TKrvCargaBal& c) { c.Produtos.Items(0).Teclado.Tecla = 5; },
       "SETORTXT.TXT", 0, 0, B(12) + "000042" + "0001" + "005"},
      {"Urano, soma 0797", modUrano, urano, "PRODUTOS.TXT", 0, 0,
       std::string("\n\x02") + "00012P" + P("QUEIJO", 20) + "000010,50" + "0005" + "D" + "0797" + "\x03"},
      {"Urano, soma dos caracteres, não dos bytes (€ conta 8364, gravado 0x80)", modUrano,
       [&](TKrvCargaBal& c) {
         // The € stands where the plain line has a space, so the sum becomes 1943 - 32 + 8364 =
         // 10275, or 2823 in hexadecimal.
         urano(c);
         c.Produtos.Items(0).Descricao = "QUEIJO €";
       },
       "PRODUTOS.TXT", 0, 0,
       std::string("\n\x02") + "00012P" + P("QUEIJO \x80", 20) + "000010,50" + "0005" + "D" + "2823" + "\x03"},
      // A character the code page lacks is written "?" but counts as the text's own code units.
      {"Urano, Ć conta 262, gravado ?", modUrano,
       [&](TKrvCargaBal& c) {
         // The byte written is "?", worth 63, but the sum takes 262: 1943 - 32 + 262 = 2173, or
         // 087D. The sum must therefore be made from the text before it is converted.
         urano(c);
         c.Produtos.Items(0).Descricao = "QUEIJO Ć";
       },
       "PRODUTOS.TXT", 0, 0,
       std::string("\n\x02") + "00012P" + P("QUEIJO ?", 20) + "000010,50" + "0005" + "D" + "087D" + "\x03"},
      {"Urano S, 😀 conta as duas unidades D83D DE00", modUranoS,
       [&](TKrvCargaBal& c) {
         // The plain Urano S line adds up to 3387, 0d3b, this time without its opening bytes 10
         // 02. The two units add 55357 + 56832 in place of one space, giving 115544, or 1c358: a
         // large sum takes a fifth digit instead of being cut to four.
         urano(c);
         c.Produtos.Items(0).Descricao = "QUEIJO 😀";
       },
       "PRODUTOS.TXT", 0, 0,
       "\x10\x02"
       "000012PQUEIJO ?" +
           B(22) + "000010,500005D0000" + B(28) + "1c358\x03"},
      {"Urano, receita com Ł na soma da linha", modUrano,
       [&](TKrvCargaBal& c) {
         // Ł is code 321 and is written as "?", worth 63, so the expected checksum adds the
         // difference of 258 to the sum of the line's bytes. The recipe goes on the second line of
         // the same file.
         urano(c);
         c.Produtos.Items(0).InformacaoExtra.Receita = "Ł";
       },
       "PRODUTOS.TXT", 1, 0,
       receitaL + SomaHex(receitaL, 0x141 - '?') + "\x03"},
      {"Urano S, soma 0d3b", modUranoS, urano, "PRODUTOS.TXT", 0, 0,
       "\x10\x02"
       "000012PQUEIJO" +
           B(24) + "000010,500005D0000" + B(28) + "0d3b\x03"},
      {"Urano URF32, 1.234,50", modUranoURF32, [](TKrvCargaBal& c) { c.Produtos.Items(0).ValorVenda = 1234.5; },
       "PRODUTOS.TXT", 0, 29, " 1,234,50"},
      {"Urano URF32, validade 30", modUranoURF32, [](TKrvCargaBal& c) { c.Produtos.Items(0).Validade = 30; },
       "PRODUTOS.TXT", 0, 38, "   30D"},
      {"MGV6, cabeçalho do teclado 3", modToledoMGV6, teclado3, "TXTECLAS.TXT", 0, 0, "OBS03TECLADO 3" + cheio},
      {"MGV6, um cabeçalho só para o teclado 3", modToledoMGV6, teclado3, "TXTECLAS.TXT", 1, 1, "03101000042"},
      {"MGV7, nutrição de 111", modToledoMGV7, nutricao, "INFNUTRI.TXT", 0, 106, "000000"},
      {"MGV7, nutrição de 131", modToledoMGV7,
       [&](TKrvCargaBal& c) {
         // The extended fields lengthen the line from 111 to 131 columns. From column 106 come 21
         // zeros and then 8.75 cut to one decimal, 00087, which ends exactly at column 131.
         nutricao(c);
         c.Produtos.Items(0).Nutricional.ImprimeCamposEstendido = true;
         c.Produtos.Items(0).Nutricional.ProteinasEstendido429 = 8.75;
       },
       "INFNUTRI.TXT", 0, 106, Z(21) + "00087"},
      {"MGV7, Sodio429 12,34", modToledoMGV7, nutricao, "INFNUTRI.TXT", 0, 93, "00123"},
      {"Triunfo, Sodio429 12,34", modTriunfoRdc429, nutricao, "INFNUTRI.TXT", 0, 89, "00123"},
      {"Triunfo, AcucaresTotais429 0,3", modTriunfoRdc429, nutricao, "INFNUTRI.TXT", 0, 68, "003"},
      {"Triunfo, ImpValidade 10", modTriunfoRdc429, [](TKrvCargaBal& c) { c.Produtos.Items(0).ImpValidade = 10; },
       "ITENSMGV.TXT", 0, 85, "1"},
      {"MGV6, V(6,2) de 2,999", modToledoMGV6, [](TKrvCargaBal& c) { c.Produtos.Items(0).ValorVenda = 2.999; },
       "ITENSMGV.TXT", 0, 10, "000299"},
      {"MGV6, tara de 1,2345 kg", modToledoMGV6,
       [](TKrvCargaBal& c) {
         // The tare is written in whole grams: 1.2345 kg gives 001234, and the remaining half gram
         // is dropped.
         c.Produtos.Items(0).Tara.Codigo = 1;
         c.Produtos.Items(0).Tara.Valor = 1.2345;
       },
       "TARA.TXT", 0, 7, "001234000000"},
      {"MGV6, setor 0 sem DEPTO", modToledoMGV6, [](TKrvCargaBal&) {}, "ITENSMGV.TXT", 0, 1, "000000042"},
      {"Ramuza, tara 00150", modRamuza, [](TKrvCargaBal& c) { c.Produtos.Items(0).Tara.Valor = 0.015; },
       "RAMUZA_ORIGINAL.TXT", 0, 36, "00150"},
      {"Ramuza, posição 7", modRamuza,
       [](TKrvCargaBal& c) {
         // Seven products now share code 42, and the last one's line opens with 0007. The number
         // at the start is the position in the load, counted from 1, not the product's code.
         for (int i = 0; i < 6; ++i) Queijo(c);
       },
       "RAMUZA_ORIGINAL.TXT", 6, 1, "0007A0"},
      {"Ramuza, 0,5 g de carboidrato", modRamuza,
       [](TKrvCargaBal& c) { c.Produtos.Items(0).Nutricional.Carboidrato = 0.5; }, "RAMUZA_ORIGINAL.TXT", 0, 53,
       "0200000050"},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    TKrvCargaBal c;
    c.Modelo = k.modelo;
    Queijo(c);
    k.mudar(c);
    auto arquivos = GerarEm(c, kv::test::NewTempDir("borda"));
    // This has to come before the [] lookup, which would create the missing entry and hide the
    // absence behind an empty file.
    ASSERT_TRUE(arquivos.count(k.arquivo));
    const std::vector<std::string> linhas = Linhas(arquivos[k.arquivo]);
    ASSERT_LT(static_cast<size_t>(k.linha), linhas.size());
    const std::string& l = linhas[k.linha];
    // Positions count from 1 and substr from 0, hence the - 1. A field that starts past the end of
    // the line makes substr throw, which also fails the test.
    if (k.posicao == 0)
      EXPECT_TRUE(MesmosBytes(k.esperado, l));
    else
      EXPECT_TRUE(MesmosBytes(k.esperado, l.substr(k.posicao - 1, k.esperado.size())));
    if (std::string(k.nome).find("111") != std::string::npos) EXPECT_EQ(l.size(), 111u);
    if (std::string(k.nome).find("131") != std::string::npos) EXPECT_EQ(l.size(), 131u);
    if (std::string(k.nome).find("setor 0") != std::string::npos) EXPECT_FALSE(arquivos.count("DEPTO.TXT"));
    if (std::string(k.nome).find("um cabeçalho") != std::string::npos) EXPECT_EQ(linhas.size(), 3u);
  }
}

// The three products share nutrition code 7. The first and third have the same values and are
// merged; the second differs in Sodio429 alone and keeps its own line, so one code gives two
// lines.
TEST(CargaBalFormatos, NutricaoIgualMasNao429DaDuasLinhas) {
  TKrvCargaBal c;
  c.Modelo = modToledoMGV7;
  for (int i = 0; i < 3; ++i) {
    TKrvCargaBalItem& it = Queijo(c);
    it.Nutricional.Codigo = 7;
    it.Nutricional.Sodio429 = i == 1 ? 5 : 0;
  }
  auto arquivos = GerarEm(c, kv::test::NewTempDir("nutri"));
  EXPECT_EQ(Linhas(arquivos["INFNUTRI.TXT"]).size(), 2u);
}

// A number that does not fit or is negative refuses the generation, naming every product, field and
// file, and writes nothing.
struct Recusa {
  TKrvCargaBalModelo modelo;
  Mudanca mudar;
  // Looked up inside the full message, because the text opens with a line that names the model.
  std::string mensagem;
};

TEST(CargaBalFormatos, NumerosQueNaoCabemSaoRecusados) {
  const std::vector<Recusa> recusas = {
      {modToledoMGV6, [](TKrvCargaBal& c) { c.Produtos.Items(0).Codigo = 1234567; },
       "Produto 1234567 (QUEIJO MINAS): Codigo não cabe em 6 dígitos em ITENSMGV.TXT"},
      {modToledo, [](TKrvCargaBal& c) { c.Produtos.Items(0).ValorVenda = 12345.67; },
       "Produto 42 (QUEIJO MINAS): ValorVenda não cabe em 6 dígitos em TXITENS.TXT"},
      {modFilizola, [](TKrvCargaBal& c) { c.Produtos.Items(0).ValorVenda = -1; },
       "Produto 42 (QUEIJO MINAS): ValorVenda não pode ser negativo em CADTXT.TXT"},
      {modFilizola, [](TKrvCargaBal& c) { c.Produtos.Items(0).Validade = 1234; },
       "Produto 42 (QUEIJO MINAS): Validade não cabe em 3 dígitos em CADTXT.TXT"},
      {modUrano, [](TKrvCargaBal& c) { c.Produtos.Items(0).ValorVenda = 1000000; },
       "Produto 42 (QUEIJO MINAS): ValorVenda não cabe em 9 caracteres em PRODUTOS.TXT"},
      {modUranoURF32, [](TKrvCargaBal& c) { c.Produtos.Items(0).ValorVenda = 1234567.89; },
       "Produto 42 (QUEIJO MINAS): ValorVenda não cabe em 9 caracteres em PRODUTOS.TXT"},
      {modUranoURF32, [](TKrvCargaBal& c) { c.Produtos.Items(0).Codigo = -3; },
       "Produto -3 (QUEIJO MINAS): Codigo não pode ser negativo em PRODUTOS.TXT"},
      {modRamuza, [](TKrvCargaBal& c) { c.Produtos.Items(0).Tara.Valor = 10; },
       "Produto 42 (QUEIJO MINAS): Tara.Valor não cabe em 5 dígitos em RAMUZA_ORIGINAL.TXT"},
      {modRamuza, [](TKrvCargaBal& c) { c.Produtos.Items(0).Nutricional.Carboidrato = 12.5; },
       "Produto 42 (QUEIJO MINAS): Nutricional.Carboidrato não cabe em 3 dígitos em RAMUZA_ORIGINAL.TXT"},
      {modRamuza,
       [](TKrvCargaBal& c) {
         // Joins 9999 products to the one already there, so the product with code 9999 stands at
         // position 10000. That needs five digits, although its code still fits in four.
         for (int i = 1; i < 10000; ++i) Queijo(c).Codigo = i;
       },
       "Produto 9999 (QUEIJO MINAS): Posição não cabe em 4 dígitos em RAMUZA_ORIGINAL.TXT"},
      {modToledoMGV7,
       [](TKrvCargaBal& c) {
         c.Produtos.Items(0).Nutricional.Codigo = 1;
         // 12 needs two digits in a field of one. The message says "1 dígitos", with the plural
         // kept for a single digit.
         c.Produtos.Items(0).Nutricional.AltoSodio429 = 12;
       },
       "Produto 42 (QUEIJO MINAS): Nutricional.AltoSodio429 não cabe em 1 dígitos em INFNUTRI.TXT"},
      {modFilizola, [](TKrvCargaBal& c) { c.Produtos.Items(0).Tipo = tpvEAN13; },
       "Produto 42 (QUEIJO MINAS): venda por EAN-13 não existe no formato Filizola"},
      {modUranoS, [](TKrvCargaBal& c) { c.Produtos.Items(0).Tipo = tpvEAN13Und; },
       "Produto 42 (QUEIJO MINAS): venda por EAN-13 não existe no formato Urano (S)"},
      {modRamuza, [](TKrvCargaBal& c) { c.Produtos.Items(0).Tipo = tpvEAN13; },
       "Produto 42 (QUEIJO MINAS): venda por EAN-13 não existe no formato Ramuza"},
  };
  for (const Recusa& r : recusas) {
    SCOPED_TRACE(r.mensagem);
    TKrvCargaBal c;
    c.Modelo = r.modelo;
    Queijo(c);
    r.mudar(c);
    // A new folder for each refusal, so that finding it empty proves this very call left nothing
    // there, hidden temporary files included.
    const std::string pasta = kv::test::NewTempDir("recusa");
    try {
      c.GerarArquivos(pasta);
      // ADD_FAILURE lets the loop go on to the remaining refusals, where FAIL would leave the test
      // at the first one.
      ADD_FAILURE() << "gerou";
    } catch (const EKrvCargaBal& e) {
      EXPECT_NE(std::string(e.what()).find(r.mensagem), std::string::npos) << e.what();
    }
    EXPECT_TRUE(fs::is_empty(pasta));
    EXPECT_TRUE(c.ArquivosGerados().empty());
  }
}

TEST(CargaBalFormatos, UmaMensagemComTodosOsProdutosRecusados) {
  TKrvCargaBal c;
  c.Modelo = modToledoMGV6;
  // The load has one bad product, one good and one bad again. The good one, code 5, must not
  // appear in the message, and the last must, so the check cannot stop at the first problem found.
  Queijo(c).Codigo = 1234567;
  Queijo(c).Codigo = 5;
  TKrvCargaBalItem& caro = Queijo(c);
  caro.Codigo = 6;
  caro.Descricao = "PRESUNTO";
  caro.ValorVenda = 12345.67;
  // Sector 100 needs three digits in a field of two, and that field exists in both ITENSMGV.TXT
  // and DEPTO.TXT. It is reported once per file, so this product has three complaints on a single
  // line.
  caro.Setor.Codigo = 100;
  try {
    c.GerarArquivos(kv::test::NewTempDir("recusas"));
    FAIL();
  } catch (const EKrvCargaBal& e) {
    EXPECT_EQ(std::string(e.what()),
              "Não foi possível gerar os arquivos de carga (Toledo MGV6):\n"
              "Produto 1234567 (QUEIJO MINAS): Codigo não cabe em 6 dígitos em ITENSMGV.TXT\n"
              "Produto 6 (PRESUNTO): Setor.Codigo não cabe em 2 dígitos em ITENSMGV.TXT; ValorVenda não cabe em 6 "
              "dígitos em ITENSMGV.TXT; Setor.Codigo não cabe em 2 dígitos em DEPTO.TXT");
  }
}

TEST(CargaBalGeracao, RecusasEOrdem) {
  TKrvCargaBal c;
  // Turns a refusal into its text and a success into "gerou", so that each step below is one
  // comparison. An exception of another type is not caught and fails the test.
  auto mensagem = [&](const std::string& pasta) {
    try {
      c.GerarArquivos(pasta);
    } catch (const EKrvCargaBal& e) {
      return std::string(e.what());
    }
    return std::string("gerou");
  };
  const std::string informe = "Informe o diretório onde serão gerados os arquivos de carga!";
  const std::string naoExiste = "Diretorio informado não existe!";
  const std::string pasta = kv::test::NewTempDir("ordem");
  EXPECT_EQ(mensagem(""), informe);  // with no products either, the folder comes first
  EXPECT_EQ(mensagem("   "), informe);
  EXPECT_EQ(mensagem(" \t\r\n"), informe);
  EXPECT_EQ(mensagem(pasta + "/nao-ha"), naoExiste);
  // The temporary stream closes at the end of this statement, so the file is there for the next
  // call. A path that exists but is not a folder gets the same message as one that does not exist.
  std::ofstream(pasta + "/arquivo.txt") << "x";
  EXPECT_EQ(mensagem(pasta + "/arquivo.txt"), naoExiste);
  EXPECT_EQ(mensagem(pasta), "Não foram informados os produtos para a geração!");
  Queijo(c);
  // A value outside the enumeration is refused with a message even though the folder and a product
  // are in place.
  c.Modelo = static_cast<TKrvCargaBalModelo>(-1);
  EXPECT_EQ(mensagem(pasta), "Selecione o modelo da balança para gerar os arquivos de carga!");
  c.Modelo = modUrano;
  // Adds a second product with the same code 42: repeated codes do not stop the generation.
  Queijo(c);
  EXPECT_EQ(mensagem(pasta), "gerou");
  EXPECT_EQ(c.ArquivosGerados(), std::vector<std::string>{pasta + "/PRODUTOS.TXT"});
  // A trailing slash must not end up doubled in the listed paths.
  EXPECT_EQ(mensagem(pasta + "/"), "gerou");
  EXPECT_EQ(c.ArquivosGerados(), std::vector<std::string>{pasta + "/PRODUTOS.TXT"});
  // A refused call leaves the previous list as it was.
  EXPECT_EQ(mensagem(""), informe);
  EXPECT_EQ(c.ArquivosGerados().size(), 1u);
  // A link to a folder is a folder.
  fs::create_directory_symlink(pasta, pasta + "-link");
  EXPECT_EQ(mensagem(pasta + "-link"), "gerou");
}

TEST(CargaBalGeracao, FilizolaSemReceitaNutricaoSetorNemTeclaSoGravaOCadastro) {
  TKrvCargaBal c;
  Queijo(c);
  // A recipe of two characters is too short to count, so no recipe file is expected.
  Queijo(c).InformacaoExtra.Receita = "ab";
  const std::string pasta = kv::test::NewTempDir("so-cadtxt");
  c.GerarArquivos(pasta);
  EXPECT_EQ(c.ArquivosGerados(), std::vector<std::string>{pasta + "/CADTXT.TXT"});
  // A Filizola line has 169 columns, and CR LF brings it to 171 bytes for each of the two
  // products.
  EXPECT_EQ(Ler(pasta + "/CADTXT.TXT").size(), 2u * 171u);
}

// Takes a picture of a folder as "name=content" entries, so comparing two of them reveals a file
// added, lost or changed, hidden temporary files included. The sort is needed because
// directory_iterator gives no fixed order.
std::vector<std::string> Conteudo(const std::string& pasta) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(pasta)) out.push_back(e.path().filename().string() + "=" + Ler(e.path()));
  std::sort(out.begin(), out.end());
  return out;
}

// The folder goes away in the middle of a generation (replaced by a file: root ignores permissions):
// the set written before stays whole where it went, nothing half-written is left behind.
TEST(CargaBalGeracao, PastaQueSomeNoMeioDeixaOConjuntoAnterior) {
  // A folder inside the temporary one, so that it can be renamed and its old path taken over
  // without leaving that place.
  const std::string pasta = kv::test::NewTempDir("some") + "/balanca";
  fs::create_directory(pasta);
  TKrvCargaBal c;
  CargaCompleta(c);
  c.Modelo = modToledoMGV6;
  c.GerarArquivos(pasta);
  const std::vector<std::string> antes = Conteudo(pasta);
  // Makes sure there is a full earlier set to protect; two empty pictures would also compare as
  // equal.
  ASSERT_EQ(antes.size(), 12u);

  // The second generation must produce different bytes, otherwise a replaced file would look just
  // like a kept one.
  c.Produtos.Items(0).Descricao = "QUEIJO MINAS FRESCAL";
  // Progress is reported before a product is written, so atual 1 means that the first product is
  // done and the second is about to start. The rename then happens with the generation under way,
  // and the new plain file makes the old path unusable as a folder.
  c.OnProgresso = [&](const std::string& m, int atual, int) {
    if (m.rfind("Gerando produto", 0) == 0 && atual == 1) {
      fs::rename(pasta, pasta + ".antes");
      std::ofstream(pasta) << "não sou uma pasta";
    }
  };
  try {
    c.GerarArquivos(pasta);
    FAIL();
  } catch (const EKrvCargaBal& e) {
    EXPECT_EQ(std::string(e.what()),
              "Não foi possível gravar o arquivo " + pasta + "/ITENSMGV.TXT: a pasta não existe mais.");
  }
  // A generation that fails while writing empties the list, although the earlier run had filled
  // it. This differs from a call refused for its folder argument, which leaves the list alone.
  EXPECT_TRUE(c.ArquivosGerados().empty());
  EXPECT_EQ(Conteudo(pasta + ".antes"), antes);
}

// One file of the set cannot be put in place (a folder took its name): the files already written
// under temporary names go away and the earlier set is left as it was.
TEST(CargaBalGeracao, ArquivoQueNaoPodeSerTrocadoDeixaOConjuntoAnterior) {
  const std::string pasta = kv::test::NewTempDir("troca");
  TKrvCargaBal c;
  CargaCompleta(c);
  c.Modelo = modToledoMGV6;
  c.GerarArquivos(pasta);
  fs::remove(pasta + "/TARA.TXT");
  // A file cannot be renamed over a folder, so this name blocks one member of the set. The picture
  // is taken afterwards, so it already includes the folder.
  fs::create_directory(pasta + "/TARA.TXT");
  const std::vector<std::string> antes = Conteudo(pasta);
  c.Produtos.Items(0).Descricao = "QUEIJO MINAS FRESCAL";
  try {
    c.GerarArquivos(pasta);
    FAIL();
  } catch (const EKrvCargaBal& e) {
    EXPECT_EQ(std::string(e.what()),
              "Não foi possível gravar o arquivo " + pasta + "/TARA.TXT: existe uma pasta com esse nome.");
  }
  EXPECT_EQ(Conteudo(pasta), antes);
  EXPECT_TRUE(c.ArquivosGerados().empty());

  // The same load works again once the obstacle is gone: the failure left its products usable, and
  // the new description now reaches the file.
  fs::remove(pasta + "/TARA.TXT");
  c.GerarArquivos(pasta);
  EXPECT_NE(Ler(pasta + "/ITENSMGV.TXT").find("QUEIJO MINAS FRESCAL"), std::string::npos);
  EXPECT_EQ(c.ArquivosGerados().size(), 12u);
  struct stat st {};
  ASSERT_EQ(::stat((pasta + "/ITENSMGV.TXT").c_str(), &st), 0);
  // The mask keeps the permission bits and drops the file type. The final files must be readable
  // by other users, a point to watch because temporary files are often created for their owner
  // alone.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(CargaBalGeracao, MensagensDeProgresso) {
  for (int modelo = 0; modelo < kModelosCargaBal; ++modelo) {
    const auto m = static_cast<TKrvCargaBalModelo>(modelo);
    SCOPED_TRACE(NomeEnumeracaoCargaBal(m));
    TKrvCargaBal c;
    CargaCompleta(c);
    c.Modelo = m;
    std::vector<std::string> ouvidas;
    // atual counts what is already finished, so products go from 0/3 to 2/3 and the closing
    // message says 3/3. Operators have a count and a total of their own.
    c.OnProgresso = [&](const std::string& msg, int atual, int total) {
      ouvidas.push_back(msg + " " + std::to_string(atual) + "/" + std::to_string(total));
    };
    c.GerarArquivos(kv::test::NewTempDir("progresso"));
    std::vector<std::string> esperadas = {
        "Iniciando a geração dos arquivos 0/3", "Gerando produto 000042 QUEIJO MINAS 0/3",
        "Gerando produto 000007 PÃO FRANCÊS 1/3", "Gerando produto 001234 MORTADELA DEFUMADA ESPECIAL DA CASA 2/3"};
    // These two models report operators as well, between the last product and the closing message.
    // Operator codes are shown as they are, while product codes are filled to six digits.
    if (m == modToledoMGV6 || m == modToledoMGV7) {
      esperadas.push_back("Gerando operador 1 MARIA SILVA 0/2");
      esperadas.push_back("Gerando operador 12 JOAO 1/2");
    }
    esperadas.push_back("Terminado 3/3");
    EXPECT_EQ(ouvidas, esperadas);
  }
}

TEST(CargaBalJson, MembroDesconhecidoOuDeTipoErradoERecusado) {
  // Returns the refusal's text, or an empty text when the load is accepted. Malformed JSON raises
  // the parser's own exception, which is not caught here.
  auto erro = [](const char* texto) {
    TKrvCargaBal c;
    try {
      CarregarCargaBalJson(nlohmann::ordered_json::parse(texto), c);
    } catch (const EKrvCargaBal& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  // The path in the message counts list positions from 0, so the second product is Produtos[1].
  // The misspelt member is refused and not ignored, so a typing mistake cannot drop a value
  // unnoticed.
  EXPECT_EQ(erro(R"({"Produtos": [{"Codigo": 1}, {"Tara": {"Valr": 1}}]})"),
            "Carga em JSON: Produtos[1].Tara.Valr não existe no modelo.");
  EXPECT_EQ(erro(R"({"Produtos": [{"Tipo": "tpvQuilo"}]})"),
            "Carga em JSON: Produtos[0].Tipo valor desconhecido \"tpvQuilo\".");
  // 40000 is a valid JSON number but does not fit the field; it is refused instead of being
  // wrapped to another value.
  EXPECT_EQ(erro(R"({"Produtos": [{"Validade": 40000}]})"),
            "Carga em JSON: Produtos[0].Validade fora da faixa do campo.");
  EXPECT_EQ(erro(R"({"Modelo": "Balanca"})"), "Carga em JSON: carga.Modelo valor desconhecido \"Balanca\".");
  // The JSON takes the enumeration name, UranoS, not the display name "Urano (S)".
  EXPECT_EQ(erro(R"({"Modelo": "UranoS", "Produtos": []})"), "");
}

}  // namespace
}  // namespace kv::scales::teste

namespace kv::scales::teste {
namespace {

// A load larger than what a list keeps in memory: equal lines are still merged when the first one is
// already in the file, and a refusal at the last product leaves nothing in the folder.
TEST(CargaBalGeracao, CargaGrandeMesclaEDescartaSemSobras) {
  TKrvCargaBal c;
  c.Modelo = modToledoMGV6;
  // Products i and i + 1500 share a recipe code and a text that differs only in case. Products 1
  // and 1501, for example, both have recipe code 1, so 3000 products must give 1500 recipe lines,
  // with the two halves of a pair far apart.
  for (int i = 0; i < 3000; ++i) {
    TKrvCargaBalItem& it = Queijo(c);
    it.Codigo = i + 1;
    const std::string r = "RECEITA DA CASA NUMERO " + std::to_string(i % 1500);
    it.InformacaoExtra.Codigo = i % 1500 + 1;
    it.InformacaoExtra.Receita = i < 1500 ? r : campos::Dobrar(r);
  }
  const std::string pasta = kv::test::NewTempDir("grande");
  auto arquivos = GerarEm(c, pasta);
  const std::vector<std::string> info = Linhas(arquivos["TXINFO.TXT"]);
  ASSERT_EQ(info.size(), 1500u);
  // The merged lines keep the order in which their recipes first appeared, so the last one has
  // code 1500.
  EXPECT_EQ(info[1499].substr(0, 6), "001500");
  EXPECT_EQ(Linhas(arquivos["ITENSMGV.TXT"]).size(), 3000u);
  // Just the item and recipe files may remain; a forgotten temporary file would raise the count
  // above 2.
  EXPECT_EQ(std::distance(fs::directory_iterator(pasta), fs::directory_iterator()), 2);

  // The bad code is in the last product, so the refusal comes after 2999 good ones have gone
  // through and a good deal of output has to be thrown away.
  c.Produtos.Items(2999).Codigo = 1234567;
  const std::string vazia = kv::test::NewTempDir("grande-recusa");
  EXPECT_THROW(c.GerarArquivos(vazia), EKrvCargaBal);
  EXPECT_TRUE(fs::is_empty(vazia));
}

}  // namespace
}  // namespace kv::scales::teste

namespace kv::scales::teste {
namespace {

// The same as a user the folder's permissions stop (root writes anyway, so the run as root skips it).
TEST(CargaBalGeracao, PastaSemPermissaoNoMeioDeixaOConjuntoAnterior) {
  if (::geteuid() == 0) GTEST_SKIP() << "root ignora as permissões da pasta";
  const std::string pasta = kv::test::NewTempDir("sem-permissao");
  TKrvCargaBal c;
  CargaCompleta(c);
  c.Modelo = modFilizola;
  c.GerarArquivos(pasta);
  const std::vector<std::string> antes = Conteudo(pasta);
  c.OnProgresso = [&](const std::string& m, int atual, int) {
    // Without write permission the folder can still be listed and read, but no entry can be
    // created or renamed in it. This strikes after the first product, once the folder has passed
    // the initial checks.
    if (m.rfind("Gerando produto", 0) == 0 && atual == 1)
      fs::permissions(pasta, fs::perms::owner_read | fs::perms::owner_exec);
  };
  EXPECT_THROW(c.GerarArquivos(pasta), EKrvCargaBal);
  // Write access is given back so that the folder can be changed or removed again.
  fs::permissions(pasta, fs::perms::owner_all);
  EXPECT_EQ(Conteudo(pasta), antes);
}

}  // namespace
}  // namespace kv::scales::teste

namespace kv::scales::teste {
namespace {

// Where the file system has no unnamed files, the lists go to hidden temporary names: the same bytes
// come out, and a failure or a refusal still leaves no temporary behind.
TEST(CargaBalGeracao, ComArquivosTemporariosNomeados) {
  // The switch belongs to no object and would carry over into later tests. The destructor turns it
  // off even when an ASSERT or an exception leaves the test early.
  struct Modo {
    Modo() { geracao::UsarSoArquivosNomeados(true); }
    ~Modo() { geracao::UsarSoArquivosNomeados(false); }
  } modo;
  TKrvCargaBal c;
  CargaCompleta(c);
  c.Modelo = modToledoMGV7;
  const std::string nomeados = kv::test::NewTempDir("nomeados");
  const auto comNome = GerarEm(c, nomeados);
  // Switched off for a single generation to get the reference result, then on again for the
  // failures below. The maps hold file names without folders, so the two results compare directly.
  geracao::UsarSoArquivosNomeados(false);
  EXPECT_EQ(GerarEm(c, kv::test::NewTempDir("sem-nome")), comNome);
  geracao::UsarSoArquivosNomeados(true);

  fs::remove(nomeados + "/TARA.TXT");
  // The same obstacle as in the earlier test, this time with named temporary files, which have to
  // be deleted explicitly and would otherwise show up in the picture of the folder.
  fs::create_directory(nomeados + "/TARA.TXT");
  const std::vector<std::string> antes = Conteudo(nomeados);
  c.Produtos.Items(0).Descricao = "OUTRO";
  EXPECT_THROW(c.GerarArquivos(nomeados), EKrvCargaBal);
  EXPECT_EQ(Conteudo(nomeados), antes);

  TKrvCargaBal grande;
  grande.Modelo = modToledoMGV6;
  // Here the two products of a pair are neighbours: 0 and 1 have recipe code 1, 2 and 3 have code
  // 2, and so on. The texts differ in the case of the first word, and over 900 characters each
  // make the lists large.
  for (int i = 0; i < 3000; ++i) {
    TKrvCargaBalItem& it = Queijo(grande);
    it.Codigo = i + 1;
    it.InformacaoExtra.Codigo = i / 2 + 1;
    it.InformacaoExtra.Receita = (i % 2 ? "receita " : "RECEITA ") + std::to_string(i / 2) + std::string(900, 'x');
  }
  const std::string pasta = kv::test::NewTempDir("grande-nomeados");
  auto arquivos = GerarEm(grande, pasta);
  EXPECT_EQ(Linhas(arquivos["TXINFO.TXT"]).size(), 1500u);
  EXPECT_EQ(std::distance(fs::directory_iterator(pasta), fs::directory_iterator()), 2);
  // A negative code in the last product refuses the load after nearly everything has been through
  // the named temporary files, and the folder must still end up empty.
  grande.Produtos.Items(2999).Codigo = -1;
  const std::string vazia = kv::test::NewTempDir("grande-nomeados-recusa");
  EXPECT_THROW(grande.GerarArquivos(vazia), EKrvCargaBal);
  EXPECT_TRUE(fs::is_empty(vazia));
}

}  // namespace
}  // namespace kv::scales::teste
