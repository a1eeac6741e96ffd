// Runtime files and the self-update against the sandbox's update repository over loopback HTTP.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <fstream>
#include <zlib.h>

#include "core/avisos.h"
#include "core/resource_atualizacao.h"
#include "support/test_env.h"
#include "support/zip_util.h"
#include "sync/sandbox_fixture.h"

namespace fs = std::filesystem;
using kv::core::ExtrairPacote;
using kv::core::TAtualizacao;
using kv::test::ReadAll;
using kv::test::WriteZip;
using kv::test::ZipEntry;

namespace {

// fs::exists follows links and is false for a dangling one, so the second test is needed to notice
// a link that was extracted without a valid target.
bool Existe(const std::string& p) { return fs::exists(p) || fs::is_symlink(p); }

// One sandbox process serves the whole suite, while each test gets its own folders, its own
// TAtualizacao and zeroed counters. SetUp clears the faults but removes nothing that was
// published, so a test should publish the files it depends on instead of assuming an empty
// repository.
struct Repositorio : ::testing::Test {
  static kv::test::SandboxProcess* sandbox;
  static void SetUpTestSuite() { sandbox = new kv::test::SandboxProcess(); }
  static void TearDownTestSuite() {
    delete sandbox;
    sandbox = nullptr;
  }

  void SetUp() override {
    // The trailing slash matters: paths are built by plain concatenation, as in pasta + "Schemas".
    pasta = kv::test::NewTempDir("programa") + "/";
    bin = kv::test::NewTempDir("bin") + "/";
    a.PastaPrograma = pasta;
    a.CaminhoExecutavel = bin + "korvessa-local";
    a.RepositorioUrl = sandbox->BaseUrl();
    a.VersaoPrograma = 20321;
    a.TemInternet = [] { return true; };
    a.AnunciarNovaVersao = [this](int64_t v) { anunciada = v; };
    a.AvisarSemAtualizacao = [this] { ++semAtualizacao; };
    sandbox->ClearFaults();
  }

  // A failed ASSERT returns from this helper only; the calling test is marked as failed but
  // carries on with its next statement.
  void Publicar(const std::string& caminho, const std::string& conteudo) {
    ASSERT_EQ(sandbox->Request("PUT", caminho, conteudo).first, 200);
  }
  // The archive is built in a temporary folder of its own, so it never appears in pasta, whose
  // contents the tests inspect.
  void PublicarZip(const std::string& caminho, const std::vector<ZipEntry>& entradas) {
    const std::string z = kv::test::NewTempDir("zip") + "/p.zip";
    WriteZip(z, entradas);
    Publicar(caminho, ReadAll(z));
  }
  // The unnamed stream is destroyed at the end of its statement, so the script is flushed and
  // closed before the mode is changed.
  void Executavel(const std::string& caminho, const std::string& script) {
    std::ofstream(caminho) << script;
    ::chmod(caminho.c_str(), 0755);
  }

  TAtualizacao a;
  std::string pasta, bin;
  int64_t anunciada = 0;
  int semAtualizacao = 0;
};
kv::test::SandboxProcess* Repositorio::sandbox = nullptr;

// Exits with 0, which matters for the swap: a package whose script exits with 3 is expected to be
// rolled back.
const std::string kScriptBom = "#!/bin/sh\necho korvessa-local nova\nexit 0\n";

}  // namespace

TEST(ExtrairPacote, UnpacksNestedEntriesWithTheirModesAndDeletesTheZip) {
  const std::string dir = kv::test::NewTempDir();
  const std::string zip = dir + "/Schemas.zip";
  // bin/run has no folder entry of its own, unlike Schemas/, so extraction has to create missing
  // parents as well as honour explicit folder entries.
  WriteZip(zip, {{"Schemas/", "", 0755}, {"Schemas/NFe/nfe_v4.00.xsd", "<xs:schema/>"}, {"bin/run", "#!/bin/sh\n", 0755}});
  std::string erro;
  ASSERT_TRUE(ExtrairPacote(zip, dir + "/out", &erro)) << erro;
  EXPECT_EQ(ReadAll(dir + "/out/Schemas/NFe/nfe_v4.00.xsd"), "<xs:schema/>");
  EXPECT_TRUE(QFileInfo(QString::fromStdString(dir + "/out/bin/run")).isExecutable());
  EXPECT_FALSE(Existe(zip));
}

TEST(ExtrairPacote, RefusesEntriesThatLeaveTheFolderBeforeWritingAnything) {
  // The harmless ok.txt comes first in every case, so an extractor that validated entries one at a
  // time would already have written it when it met the bad one. Its absence shows that the whole
  // list is checked beforehand.
  const std::vector<std::pair<const char*, std::vector<ZipEntry>>> casos = {
      {"absolute", {{"ok.txt", "a"}, {"/tmp/kv-escape.txt", "x"}}},
      {"dot-dot", {{"ok.txt", "a"}, {"sub/../../escape.txt", "x"}}},
      {"backslash dot-dot", {{"ok.txt", "a"}, {"sub\\..\\..\\escape.txt", "x"}}},
      {"drive", {{"ok.txt", "a"}, {"C:/escape.txt", "x"}}},
      {"symlink", {{"ok.txt", "a"}, {"link", "/etc/passwd", 0777, true}}},
  };
  for (const auto& [nome, entradas] : casos) {
    SCOPED_TRACE(nome);
    const std::string dir = kv::test::NewTempDir();
    const std::string zip = dir + "/p.zip";
    WriteZip(zip, entradas);
    std::string erro;
    // The destination lies two levels below dir so that an escape lands somewhere the test can
    // look: out/inner/sub/../../escape.txt resolves to out/escape.txt.
    EXPECT_FALSE(ExtrairPacote(zip, dir + "/out/inner", &erro));
    EXPECT_FALSE(erro.empty());
    EXPECT_FALSE(Existe(dir + "/out/inner/ok.txt")) << "nothing is written from an unsafe package";
    EXPECT_FALSE(Existe(dir + "/out/escape.txt"));
    EXPECT_FALSE(Existe(dir + "/escape.txt"));
    EXPECT_FALSE(Existe(dir + "/out/inner/link"));
    EXPECT_FALSE(Existe(zip));
  }
  EXPECT_FALSE(Existe("/tmp/kv-escape.txt"));
}

TEST(ExtrairPacote, CorruptOrMissingArchiveFails) {
  const std::string dir = kv::test::NewTempDir();
  std::ofstream(dir + "/lixo.zip") << "isto nao e um zip";
  EXPECT_FALSE(ExtrairPacote(dir + "/lixo.zip", dir + "/out"));
  // The archive is deleted on failure too, so a damaged download cannot be mistaken for a usable
  // package later.
  EXPECT_FALSE(Existe(dir + "/lixo.zip"));
  EXPECT_FALSE(ExtrairPacote(dir + "/nada.zip", dir + "/out"));
  // A truncated archive (the end of the file lost in transit).
  WriteZip(dir + "/t.zip", {{"a.txt", std::string(5000, 'a')}});
  std::string bytes = ReadAll(dir + "/t.zip");
  // The bytes are read beforehand because trunc empties the file on opening. Cutting the second
  // half removes the central directory, which the zip format keeps at the end.
  std::ofstream(dir + "/t.zip", std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() / 2);
  EXPECT_FALSE(ExtrairPacote(dir + "/t.zip", dir + "/out"));
}

TEST(ExtrairPacote, AnEntryNameThatDoesNotFitTheReadersBufferRefusesThePackage) {
  // 4096 is the smallest length tried and must already be refused; the larger two show that a
  // longer name is not silently shortened and accepted.
  for (size_t tamanho : {size_t(4096), size_t(4097), size_t(9000)}) {
    SCOPED_TRACE(tamanho);
    // Folder names of 100 bytes: every piece fits the file system, the whole does not fit the reader.
    std::string nome;
    while (nome.size() + 101 < tamanho) nome += std::string(100, 'd') + "/";
    // Fills up to the exact length: for 4096 the loop stops at 40 folders, 4040 bytes, and 56
    // letters follow.
    nome += std::string(tamanho - nome.size(), 'f');
    ASSERT_EQ(nome.size(), tamanho);
    const std::string dir = kv::test::NewTempDir();
    const std::string zip = dir + "/p.zip";
    WriteZip(zip, {{"ok.txt", "a"}, {nome, "x"}});
    std::string erro;
    EXPECT_FALSE(ExtrairPacote(zip, dir + "/out", &erro));
    // Checking the message ties the refusal to the name's length, not to some other failure on
    // such a deep path.
    EXPECT_NE(erro.find("longo demais"), std::string::npos) << erro;
    EXPECT_FALSE(Existe(dir + "/out/ok.txt"));
  }
}

TEST(EhPacoteAtualizacao, NamesOfVersionedPackagesOnly) {
  // The rule shown by these rows is a known prefix, then digits only, then .zip, with letter case
  // ignored. A name without a number is rejected, which keeps the unversioned package out of the
  // clean-up of old ones.
  const std::vector<std::pair<const char*, bool>> casos = {
      {"Korvessa20331.zip", true}, {"korvessa20331.ZIP", true}, {"KorvessaSandbox7.zip", true},
      {"sk4d20301.zip", true},     {"Korvessa.zip", false},     {"notas.zip", false},
      {"Korvessa20331.exe", false}, {"KorvessaSandbox.zip", false}, {"Korvessa2a.zip", false},
  };
  for (const auto& [nome, esperado] : casos) EXPECT_EQ(kv::core::EhPacoteAtualizacao(nome), esperado) << nome;
}

TEST_F(Repositorio, MissingRuntimeFolderIsDownloadedAndUnpacked) {
  PublicarZip("/korvessaLocal/Schemas.zip", {{"Schemas/NFe/leiauteNFe_v4.00.xsd", "<xs:schema/>"}});
  ASSERT_TRUE(a.VerificarDependencias());
  EXPECT_EQ(ReadAll(pasta + "Schemas/NFe/leiauteNFe_v4.00.xsd"), "<xs:schema/>");
  // The icons are not a runtime folder: the icon loader fetches them one by one.
  EXPECT_FALSE(Existe(pasta + "imagens/SVG"));
  EXPECT_FALSE(Existe(pasta + "Schemas.zip"));
  // Present folders are not fetched again.
  sandbox->ClearLog();
  EXPECT_TRUE(a.VerificarDependencias());
  // An empty request log proves that the second call was answered from the disk alone.
  EXPECT_EQ(sandbox->Log().size(), 0u);
}

TEST_F(Repositorio, RuntimeFilesWithoutInternetOrWithABrokenDownloadFail) {
  int avisos = 0;
  a.AvisoSemInternetDependencias = [&] { ++avisos; };
  a.TemInternet = [] { return false; };
  EXPECT_FALSE(a.GarantirDependencia("Schemas"));
  // With the folder absent and no connection, the call fails and the notice is raised exactly
  // once.
  EXPECT_EQ(avisos, 1);

  a.TemInternet = [] { return true; };
  PublicarZip("/korvessaLocal/Schemas.zip", {{"Schemas/a.xsd", std::string(200000, 'x')}});
  sandbox->AddFault({{"path", "/korvessaLocal/Schemas.zip"}, {"kind", "drop"}});
  std::vector<std::string> toasts;
  kv::core::DefinirExibidorToast([&](const std::string& t, const std::string& tipo, const std::string&, int) {
    toasts.push_back(tipo + ": " + t);
  });
  EXPECT_FALSE(a.GarantirDependencia("Schemas"));
  // The handler holds a reference to the local toasts vector, so it must be removed before that
  // vector goes out of scope.
  kv::core::DefinirExibidorToast(nullptr);
  // A failed download is said, as every download's failure is.
  ASSERT_EQ(toasts.size(), 1u);
  // rfind with position 0 can match only at the start, which makes this a prefix test; the text
  // after the prefix is left free.
  EXPECT_EQ(toasts[0].rfind("erro: Erro ao baixar o arquivo: ", 0), 0u) << toasts[0];
  EXPECT_FALSE(Existe(pasta + "Schemas"));
  EXPECT_FALSE(Existe(pasta + "Schemas.zip"));
  // A package that does not yield its folder does not count.
  PublicarZip("/korvessaLocal/Schemas.zip", {{"outra/a.xsd", "x"}});
  EXPECT_FALSE(a.GarantirDependencia("Schemas"));
}

TEST_F(Repositorio, NewerVersionIsAnnouncedAndItsPackageFetchedWhileOldPackagesGo) {
  Publicar("/korvessaLocal/versao.json", R"({"versao": "2.0.33.1", "versao_minima": 0})");
  PublicarZip("/korvessaLocal/linux64/Korvessa.zip", {{"korvessa-local", kScriptBom, 0755}});
  for (const char* velho : {"Korvessa20301.zip", "sk4d20301.zip", "KorvessaSandbox7.zip", "Korvessa.zip", "notas.zip"})
    std::ofstream(pasta + velho) << "x";
  // The query alone does all the work checked below: it reads the version file, announces the
  // version, downloads the package under a versioned name and removes older versioned packages.
  a.ConsultarVersaoKorvessa(false);
  const auto e = a.Estado();
  EXPECT_TRUE(e.NovaVersaoDisponivel);
  EXPECT_FALSE(e.AtualizacaoObrigatoria);
  EXPECT_EQ(e.VersaoRepositorio, 20331);
  EXPECT_EQ(anunciada, 20331);
  EXPECT_TRUE(Existe(pasta + "Korvessa20331.zip"));
  // These three match EhPacoteAtualizacao and go; the two checked next do not match it and must
  // survive.
  for (const char* velho : {"Korvessa20301.zip", "sk4d20301.zip", "KorvessaSandbox7.zip"}) EXPECT_FALSE(Existe(pasta + velho)) << velho;
  EXPECT_TRUE(Existe(pasta + "Korvessa.zip"));
  EXPECT_TRUE(Existe(pasta + "notas.zip"));
}

TEST_F(Repositorio, VersionFileCases) {
  struct Caso {
    const char* json;
    bool nova, obrigatoria;
    int64_t repositorio;
  };
  // Rows with an unusable version file expect the program's own 20321 as the repository version,
  // so bad content reads as "nothing newer". In the first row the minimum 20330 is above 20321 and
  // the update is mandatory; in the second, 20000 is below it and the update is optional.
  const std::vector<Caso> casos = {
      {R"({"versao": "2.0.33.1", "versao_minima": "2.0.33.0"})", true, true, 20331},
      {R"({"versao": 20331, "versao_minima": 20000})", true, false, 20331},
      // A minimum above the program but no newer version: nothing is mandatory.
      {R"({"versao": "2.0.32.1", "versao_minima": "2.0.33.0"})", false, false, 20321},
      {R"({"versao": "sem numero"})", false, false, 20321},
      {R"(["nao", "objeto"])", false, false, 20321},
      {"<html>erro</html>", false, false, 20321},
  };
  // The same object serves all rows, so the later ones also show that a query resets the flags set
  // by an earlier one.
  for (const auto& c : casos) {
    SCOPED_TRACE(c.json);
    Publicar("/korvessaLocal/versao.json", c.json);
    a.ConsultarVersaoKorvessa(true);
    EXPECT_EQ(a.Estado().NovaVersaoDisponivel, c.nova);
    EXPECT_EQ(a.Estado().AtualizacaoObrigatoria, c.obrigatoria);
    EXPECT_EQ(a.Estado().VersaoRepositorio, c.repositorio);
  }
  // One notice for each of the four rows without a newer version, and none for the first two.
  EXPECT_EQ(semAtualizacao, 4);
}

TEST_F(Repositorio, SandboxEnvironmentReadsItsOwnFolder) {
  a.Ambiente = "S";
  Publicar("/korvessaLocalSandbox/versao.json", R"({"versao": "2.0.40.0"})");
  PublicarZip("/korvessaLocalSandbox/linux64/Korvessa.zip", {{"korvessa-local", kScriptBom, 0755}});
  a.ConsultarVersaoKorvessa(false);
  EXPECT_EQ(a.Estado().VersaoRepositorio, 20400);
  EXPECT_TRUE(Existe(pasta + "KorvessaSandbox20400.zip"));
}

TEST_F(Repositorio, UpdateSwapsTheExecutableAndKeepsThePreviousCopy) {
  Executavel(a.CaminhoExecutavel, "#!/bin/sh\necho velho\n");
  Publicar("/korvessaLocal/versao.json", R"({"versao": "2.0.33.1"})");
  PublicarZip("/korvessaLocal/linux64/Korvessa.zip", {{"korvessa-local", kScriptBom, 0755}});
  // The order matters: the query establishes the new version, the download makes sure its package
  // is present, and only then can the executable be swapped.
  a.ConsultarVersaoKorvessa(false);
  ASSERT_TRUE(a.BaixarPacotesAtualizacao());
  ASSERT_TRUE(a.SubstituirExecutaveis());
  EXPECT_EQ(ReadAll(a.CaminhoExecutavel), kScriptBom);
  EXPECT_EQ(ReadAll(a.CaminhoExecutavel + "_old"), "#!/bin/sh\necho velho\n");
  // A package is consumed by a successful swap, so it is not applied a second time.
  EXPECT_FALSE(Existe(pasta + "Korvessa20331.zip"));
}

TEST_F(Repositorio, BrokenPackageRollsBackToTheRunningExecutable) {
  const std::string velho = "#!/bin/sh\necho velho\n";
  struct Caso {
    const char* nome;
    std::vector<ZipEntry> entradas;
  };
  const std::vector<Caso> casos = {
      {"new file does not run", {{"korvessa-local", "#!/bin/sh\nexit 3\n", 0755}}},
      {"no executable inside", {{"LEIAME.txt", "nada"}}},
      {"unsafe entry", {{"korvessa-local", kScriptBom, 0755}, {"../fora", "x"}}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // Each case starts again from the old script, so a failed rollback in one case cannot distort
    // the next.
    Executavel(a.CaminhoExecutavel, velho);
    Publicar("/korvessaLocal/versao.json", R"({"versao": "2.0.33.1"})");
    PublicarZip("/korvessaLocal/linux64/Korvessa.zip", c.entradas);
    // Without this, a package left by the previous case could satisfy the existence check below
    // and the new contents would not be tested.
    QFile::remove(QString::fromStdString(pasta + "Korvessa20331.zip"));
    a.ConsultarVersaoKorvessa(false);
    ASSERT_TRUE(Existe(pasta + "Korvessa20331.zip"));
    EXPECT_FALSE(a.SubstituirExecutaveis());
    EXPECT_EQ(ReadAll(a.CaminhoExecutavel), velho);
    // Restoring the bytes is not enough: the file put back must still have its execute permission
    // or the program could not start again.
    EXPECT_TRUE(QFileInfo(QString::fromStdString(a.CaminhoExecutavel)).isExecutable());
  }
  // A corrupt download never becomes a package.
  QFile::remove(QString::fromStdString(pasta + "Korvessa20331.zip"));
  sandbox->AddFault({{"path", "/korvessaLocal/linux64/Korvessa.zip"}, {"kind", "drop"}, {"times", -1}});
  a.ConsultarVersaoKorvessa(false);
  EXPECT_FALSE(Existe(pasta + "Korvessa20331.zip"));
  // With no package on disk the swap reports failure and leaves the executable as it was.
  EXPECT_FALSE(a.SubstituirExecutaveis());
  EXPECT_EQ(ReadAll(a.CaminhoExecutavel), velho);
}

TEST_F(Repositorio, ExecutableThatCannotBeMovedAbortsTheUpdate) {
  Publicar("/korvessaLocal/versao.json", R"({"versao": "2.0.33.1"})");
  PublicarZip("/korvessaLocal/linux64/Korvessa.zip", {{"korvessa-local", kScriptBom, 0755}});
  a.ConsultarVersaoKorvessa(false);
  // The path is changed after the query, so the package is already in place and only the move of
  // the executable can fail, its folder being absent.
  a.CaminhoExecutavel = bin + "nao-existe/korvessa-local";
  EXPECT_FALSE(a.SubstituirExecutaveis());
  // Unlike after a successful swap, the package stays on disk.
  EXPECT_TRUE(Existe(pasta + "Korvessa20331.zip"));
}

TEST_F(Repositorio, APackageThatFailsHalfWayLeavesNoFolderAndIsFetchedAgain) {
  // The second entry's checksum is wrong: it is found only when that entry has been read.
  const std::string z = kv::test::NewTempDir("zip") + "/p.zip";
  const std::string segundo(3000, 'b');
  WriteZip(z, {{"Schemas/a.xsd", "<xs:schema/>"}, {"Schemas/NFe/b.xsd", segundo}});
  std::string bytes = ReadAll(z);
  const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(segundo.data()), static_cast<uInt>(segundo.size()));
  // Takes the first four bytes of the number as laid out in memory. On a little-endian machine
  // these are the low 32 bits in the byte order that zip headers use, so the text can be searched
  // for in the archive.
  const std::string certo(reinterpret_cast<const char*>(&crc), 4);
  const uLong crcErrado = crc ^ 0x1u;
  const std::string errado(reinterpret_cast<const char*>(&crcErrado), 4);
  int trocas = 0;
  // Both copies are replaced by the same wrong value, so the headers agree with each other and
  // only the computed checksum of the data reveals the damage.
  for (size_t i = bytes.find(certo); i != std::string::npos; i = bytes.find(certo, i + 4), ++trocas)
    bytes.replace(i, 4, errado);
  ASSERT_EQ(trocas, 2);  // the local header and the central directory
  // Published as raw bytes, because PublicarZip would build a new archive with correct checksums.
  Publicar("/korvessaLocal/Schemas.zip", bytes);

  EXPECT_FALSE(a.GarantirDependencia("Schemas"));
  // The first entry was intact, yet the folder must not appear at all: a partial one could pass
  // for a complete one on the next call.
  EXPECT_FALSE(Existe(pasta + "Schemas"));
  EXPECT_FALSE(Existe(pasta + "Schemas/a.xsd"));

  PublicarZip("/korvessaLocal/Schemas.zip", {{"Schemas/a.xsd", "<xs:schema/>"}, {"Schemas/NFe/b.xsd", segundo}});
  sandbox->ClearLog();
  EXPECT_TRUE(a.GarantirDependencia("Schemas"));
  // Exactly one request shows that the earlier failure was not remembered as a finished folder.
  EXPECT_EQ(sandbox->Log().size(), 1u);
  EXPECT_EQ(ReadAll(pasta + "Schemas/NFe/b.xsd"), segundo);
  // Nothing of the scratch work stays in the data folder.
  for (const auto& e : fs::directory_iterator(pasta))
    EXPECT_EQ(e.path().filename().string().find(".extraindo"), std::string::npos) << e.path();
}

// A folder an older version unpacked in place carries no completion marker: it may be half of its
// package, so it is fetched again and replaced; offline it is used as it stands, without the notice
// that ends the program.
TEST_F(Repositorio, ARuntimeFolderWithoutItsCompletionMarkerIsFetchedAgain) {
  fs::create_directories(pasta + "Schemas/NFe");
  std::ofstream(pasta + "Schemas/a.xsd") << "metade";
  int avisos = 0;
  a.AvisoSemInternetDependencias = [&] { ++avisos; };
  a.TemInternet = [] { return false; };
  // Success offline depends on the folder being there; with no folder the same call fails and
  // raises the notice.
  EXPECT_TRUE(a.GarantirDependencia("Schemas"));
  EXPECT_EQ(avisos, 0);
  EXPECT_EQ(ReadAll(pasta + "Schemas/a.xsd"), "metade");

  a.TemInternet = [] { return true; };
  PublicarZip("/korvessaLocal/Schemas.zip", {{"Schemas/a.xsd", "<xs:schema/>"}, {"Schemas/NFe/b.xsd", "<b/>"}});
  sandbox->ClearLog();
  EXPECT_TRUE(a.GarantirDependencia("Schemas"));
  EXPECT_EQ(sandbox->Log().size(), 1u);
  // The old "metade" is gone, so the fetched folder replaces the existing one instead of only
  // adding missing files.
  EXPECT_EQ(ReadAll(pasta + "Schemas/a.xsd"), "<xs:schema/>");
  EXPECT_EQ(ReadAll(pasta + "Schemas/NFe/b.xsd"), "<b/>");
  // The marker inside the folder is what lets the last call below return without a request.
  EXPECT_TRUE(Existe(pasta + "Schemas/" + kv::core::kMarcaPastaCompleta));
  // The data folder should now hold Schemas; a scratch entry whose name starts with another
  // character, such as a dot, fails here.
  for (const auto& e : fs::directory_iterator(pasta)) EXPECT_EQ(e.path().filename().string()[0], 'S') << e.path();
  // Complete now: not fetched again.
  sandbox->ClearLog();
  EXPECT_TRUE(a.GarantirDependencia("Schemas"));
  EXPECT_EQ(sandbox->Log().size(), 0u);
}
