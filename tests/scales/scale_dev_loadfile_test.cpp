// scale-dev loadfile on a database received from the sandbox's sample shop: every format writes its
// files with CR LF after every line, and the items file holds the shop's ten scale products; the
// category option gives one department per category.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include "core/dm.h"
#include "scales/krv_carga_bal.h"
#include "support/test_env.h"
#include "sync/engine_fixture.h"
#include "sync/sincronizacao_categoria.h"
#include "sync/sincronizacao_produto.h"
#include "sync/sincronizacao_produto_unidade.h"

namespace kv::test {
namespace {

namespace fs = std::filesystem;
using kv::scales::TKrvCargaBalModelo;

// The status stays -1 unless the command exits by itself, so a crash or a kill by a signal matches
// none of the exit codes the tests expect.
struct Saida {
  int status = -1;
  std::string texto;
};

// The output is read to its end before pclose, so a talkative command cannot block on a full pipe
// while this process waits for it.
Saida Rodar(const std::string& comando) {
  Saida s;
  FILE* p = ::popen((comando + " 2>&1").c_str(), "r");
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) s.texto.append(buf, n);
  // pclose returns a wait status and not the exit code, so it has to be decoded: on Linux an exit
  // code of 2 arrives as 512.
  const int st = ::pclose(p);
  s.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return s;
}

// Binary mode keeps each byte as written, which the CR LF and Windows-1252 checks rely on. A file
// that cannot be opened reads as an empty string.
std::string Ler(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Splits at CR LF only, so a lone LF stays inside its line. Empty input gives no lines and passes
// the check here, so callers must test for content themselves.
std::vector<std::string> Linhas(const std::string& bytes) {
  std::vector<std::string> out;
  size_t de = 0;
  // With "ab\r\nc\r\n" the breaks are found at 2 and 5, and de ends at 7, the size. Any tail
  // without CR LF leaves de short of the size.
  for (size_t p; (p = bytes.find("\r\n", de)) != std::string::npos; de = p + 2) out.push_back(bytes.substr(de, p - de));
  EXPECT_EQ(de, bytes.size()) << "every line ends in CR LF, the last one too";
  return out;
}

// The product code of an items-file line, and whether the line is a product record at all.
bool CodigoDoItem(TKrvCargaBalModelo m, const std::string& l, int& codigo) {
  // Columns count from 1, as num(6, 6) reads indexes 5 to 10. Leading zeros are accepted, but a
  // field that does not start with a number makes stoi throw.
  auto num = [&](size_t pos, size_t w) { return std::stoi(l.substr(pos - 1, w)); };
  switch (m) {
    case scales::modFilizola:
      codigo = num(1, 6);
      return true;
    case scales::modToledo:
      codigo = num(6, 6);
      return true;
    case scales::modUrano:
      // The record begins with LF and 0x02, so the code starts at column 3. Lines without that
      // prefix are not products and are skipped by the caller.
      if (l.rfind("\n\x02", 0) != 0) return false;
      codigo = num(3, 5);
      return true;
    case scales::modUranoS:
      if (l.rfind("\x10\x02", 0) != 0) return false;
      codigo = num(3, 6);
      return true;
    case scales::modUranoURF32:
      codigo = num(1, 6);
      return true;
    case scales::modRamuza:
      codigo = num(7, 6);
      return true;
    default:
      codigo = num(4, 6);
      return true;
  }
}

class ScaleDevLoadfile : public EngineTest {};

TEST_F(ScaleDevLoadfile, EveryFormatOnTheSampleShop) {
  sandbox->Request("POST", "/_control/reset", "{}");  // the whole sample shop
  Limpar({"produto_foto", "produto_pacote_barra", "produto_composicao", "produto_estoque", "produto", "produto_unidade",
          "produto_categoria", "empresa"});
  Inserir("empresa", {{"emp_idpk", 1}});
  ASSERT_TRUE(Login());
  engine->SetEmpresaIdpk("1");
  ASSERT_TRUE(engine->ProdutoUnidade().get());
  ASSERT_TRUE(engine->Categoria().Get());
  ASSERT_TRUE(engine->Produto().Get());
  // Confirms the ten products arrived before any file is generated, so a failed load is not
  // mistaken for a fault in the tool.
  ASSERT_EQ(Count("select count(*) from produto where pro_usa_balanca = 1 and pro_empresa_idpk = 1"), 10);
  const std::string banco = core::DM().DatabasePath();
  engine.reset();
  core::DM().AlternarConexoes(true);  // one process at a time on an embedded database

  const std::set<int> dez = {1, 2, 3, 4, 11, 12, 13, 21, 31, 32};
  const std::string ferramenta = std::string(KV_BINARY_DIR) + "/bin/scale-dev loadfile ";
  // The cast needs format values that run from 0 without gaps. A format added to the enumeration
  // is tested at once, with the default column layout and ITENSMGV.TXT unless it gets its own
  // case.
  for (int m = 0; m < scales::kModelosCargaBal; ++m) {
    const auto modelo = static_cast<TKrvCargaBalModelo>(m);
    const std::string nome = scales::NomeEnumeracaoCargaBal(modelo);
    SCOPED_TRACE(nome);
    // A new folder for each format, so the listing below finds only the files of this run.
    const std::string pasta = NewTempDir("scale-dev");
    const Saida r = Rodar(ferramenta + nome + " --db " + banco + " --out " + pasta + " --empresa 1");
    ASSERT_EQ(r.status, 0) << r.texto;
    EXPECT_NE(r.texto.find("Gerando produto 000021 Pão Francês kg"), std::string::npos) << r.texto;
    std::vector<fs::path> arquivos;
    for (const auto& e : fs::directory_iterator(pasta)) arquivos.push_back(e.path());
    ASSERT_FALSE(arquivos.empty());
    for (const fs::path& a : arquivos) {
      SCOPED_TRACE(a.filename().string());
      EXPECT_EQ(r.texto.find(a.string()) != std::string::npos, true);
      EXPECT_FALSE(Linhas(Ler(a)).empty());
    }
    const char* itens = m == scales::modFilizola ? "CADTXT.TXT"
                        : m == scales::modToledo ? "TXITENS.TXT"
                        : m == scales::modRamuza ? "RAMUZA_ORIGINAL.TXT"
                        : (m == scales::modUrano || m == scales::modUranoS || m == scales::modUranoURF32)
                            ? "PRODUTOS.TXT"
                            : "ITENSMGV.TXT";
    // A multiset keeps repeats: if product 21 were written twice, the set comparison would still
    // pass but the size would be 11.
    std::multiset<int> codigos;
    for (const std::string& l : Linhas(Ler(fs::path(pasta) / itens))) {
      int c = 0;
      if (CodigoDoItem(modelo, l, c)) codigos.insert(c);
    }
    EXPECT_EQ(std::set<int>(codigos.begin(), codigos.end()), dez);
    EXPECT_EQ(codigos.size(), 10u);
    const std::string bytes = Ler(fs::path(pasta) / itens);
    // Here ã and ê are the single bytes E3 and EA, while the console text checked above has them
    // in UTF-8.
    EXPECT_NE(bytes.find("P\xE3o Franc\xEAs"), std::string::npos) << "Windows-1252";
  }

  // Departments by category, and a general sector of our own.
  const std::string pasta = NewTempDir("scale-dev-setor");
  Saida r = Rodar(ferramenta + "ToledoMGV6 --db " + banco + " --out " + pasta + " --setor-categoria");
  ASSERT_EQ(r.status, 0) << r.texto;
  const std::vector<std::string> deptos = Linhas(Ler(fs::path(pasta) / "DEPTO.TXT"));
  // Each record is a two-digit department and a name padded to 40 bytes, for example 7 for
  // "Padaria" plus 33 spaces. The set ignores the order of the lines, and the size check after it
  // rules out repeats.
  EXPECT_EQ(
      std::set<std::string>(deptos.begin(), deptos.end()),
      (std::set<std::string>{"04Hortifr\xFAti" + std::string(30, ' '), "05A\xE7ougue" + std::string(33, ' '),
                             "07Padaria" + std::string(33, ' '), "06Frios e Latic\xEDnios" + std::string(22, ' ')}));
  EXPECT_EQ(deptos.size(), 4u);
  // The folder is reused, so finding exactly one line also shows that DEPTO.TXT was replaced and
  // not appended to.
  r = Rodar(ferramenta + "ToledoMGV6 --db " + banco + " --out " + pasta + " --setor-geral 9");
  ASSERT_EQ(r.status, 0) << r.texto;
  EXPECT_EQ(Linhas(Ler(fs::path(pasta) / "DEPTO.TXT")), (std::vector<std::string>{"09GERAL" + std::string(35, ' ')}));

  // A company without scale products, a format the tool does not know, a missing folder.
  r = Rodar(ferramenta + "Filizola --db " + banco + " --out " + pasta + " --empresa 77");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.texto.find("Nenhum produto foi encontrado para gerar o arquivo!"), std::string::npos) << r.texto;
  // An unknown format name ends with 2, apart from the 1 given when a load fails.
  r = Rodar(ferramenta + "Balanca --db " + banco + " --out " + pasta);
  EXPECT_EQ(r.status, 2);
  r = Rodar(ferramenta + "Urano --db " + banco + " --out " + pasta + "/nao-ha");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.texto.find("Diretorio informado não existe!"), std::string::npos) << r.texto;
  core::DM().AlternarConexoes(false);
}

TEST(ScaleDevFixture, LoadfileFromAJsonLoad) {
  const std::string pasta = NewTempDir("scale-dev-json");
  const Saida r = Rodar(std::string(KV_BINARY_DIR) + "/bin/scale-dev loadfile ToledoMGV7 --fixture " +
                        SourcePath("tests/scales/fixtures/carga_completa.json") + " --out " + pasta);
  ASSERT_EQ(r.status, 0) << r.texto;
  EXPECT_NE(r.texto.find("Gerando operador 12 JOAO"), std::string::npos) << r.texto;
  EXPECT_TRUE(fs::exists(fs::path(pasta) / "Opecad.txt"));
  // The temporary stream closes at the end of this statement, so the JSON is completely on disk
  // before the tool opens it.
  std::ofstream(pasta + "/ruim.json") << R"({"Produtos": [{"Codigo": 1, "Preco": 2}]})";
  const Saida ruim = Rodar(std::string(KV_BINARY_DIR) + "/bin/scale-dev loadfile Ramuza --fixture " + pasta +
                           "/ruim.json --out " + pasta);
  EXPECT_EQ(ruim.status, 1);
  // An unknown field stops the load, and the message locates it by a path whose index counts from
  // 0.
  EXPECT_NE(ruim.texto.find("Carga em JSON: Produtos[0].Preco não existe no modelo."), std::string::npos) << ruim.texto;
}

}  // namespace
}  // namespace kv::test
