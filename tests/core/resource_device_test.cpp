#include <algorithm>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "core/arquivos.h"
#include "core/resource_base64.h"
#include "core/resource_device.h"
#include "support/test_env.h"

using namespace kv::core;
namespace fs = std::filesystem;

namespace {

// Parent folders come first because an ofstream does not create them. The stream is a temporary,
// so it is flushed and closed when the statement ends and the next read sees the content.
void WriteFile(const std::string& path, const std::string& content) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

std::string TokenPath() { return PegarDiretorioAplicacao() + "deviceToken.txt"; }

}  // namespace

TEST(Dispositivo, DataFolderEndsWithSeparator) {
  const std::string dir = PegarDiretorioAplicacao();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '/');
  EXPECT_EQ(dir, std::string(getenv("KORVESSA_HOME")) + "/");
}

TEST(Dispositivo, VersionDigits) {
  // The parts are joined digit by digit, without padding: 2, 0, 32 and 1 give 20321. Text that
  // holds no number gives -1.
  EXPECT_EQ(VersaoParaInteiro("2.0.32.1"), 20321);
  EXPECT_EQ(VersaoParaInteiro("1.2.3.4"), 1234);
  EXPECT_EQ(VersaoParaInteiro("2.0.8.1"), 2081);
  EXPECT_EQ(VersaoParaInteiro("vWindows"), -1);
  EXPECT_EQ(VersaoParaInteiro(""), -1);
  EXPECT_EQ(VersaoParaInteiro("2.14.748.3647"), 2147483647);  // ten digits that still fit
  EXPECT_EQ(VersaoParaInteiro("2.14.748.3648"), -1);          // beyond an integer
  // The program's own version is four parts ("1.0.0" counts as 1.0.0.0).
  std::string quatro = KV_VERSION;
  while (std::count(quatro.begin(), quatro.end(), '.') < 3) quatro += ".0";
  EXPECT_EQ(PegarVersaoAplicativo(), VersaoParaInteiro(quatro));
  EXPECT_EQ(PegarIdentificadorAplicativo(), LerDadosVersaoExecutavel().ProgramID);
}

TEST(Dispositivo, HardwareIdentifierFromAdaptersOrMachineId) {
  const std::string root = kv::test::NewTempDir("net");
  WriteFile(root + "/net/eth0/address", "00:1a:2b:3c:4d:5e\n");
  WriteFile(root + "/net/wlan0/address", "aa:bb:cc:dd:ee:0f\n");
  WriteFile(root + "/net/lo/address", "00:00:00:00:00:00\n");
  WriteFile(root + "/machine-id", "1a2b3c4d5e6f77889900aabbccddeeff\n");
  // The answer is wlan0's address, in upper case and with dashes, rather than eth0's or the
  // all-zero loopback one.
  EXPECT_EQ(PegarIdentificadorHardwareDe(root + "/net", root + "/machine-id"), "AA-BB-CC-DD-EE-0F");
  fs::create_directories(root + "/empty");
  // With no adapter the first eight digits of the machine id serve, in two groups: 1a2b3c4d
  // becomes 1A2B-3C4D.
  EXPECT_EQ(PegarIdentificadorHardwareDe(root + "/empty", root + "/machine-id"), "1A2B-3C4D");
  EXPECT_EQ(PegarIdentificadorHardwareDe(root + "/empty", root + "/missing"), "0000-0000");
}

TEST(Dispositivo, TokenIsReadBackFromItsFile) {
  // Line breaks go wherever they stand, the middle included, and letters are raised, so the three
  // contents give one token.
  for (const char* conteudo : {"abc-123\r\n", "abc-123\n", "abc-\r\n123"}) {
    WriteFile(TokenPath(), conteudo);
    EXPECT_EQ(PegarDeviceToken(), "ABC-123") << conteudo;
  }
  // Without a file the first call makes a token and saves it; the second must return that same
  // token.
  fs::remove(TokenPath());
  const std::string made = PegarDeviceToken();
  EXPECT_FALSE(made.empty());
  EXPECT_EQ(LerArquivoTexto(TokenPath()), made);
  EXPECT_EQ(PegarDeviceToken(), made);
}

TEST(Dispositivo, UnreadableTokenFileRaises) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  WriteFile(TokenPath(), "x");
  fs::permissions(TokenPath(), fs::perms::none);
  EXPECT_THROW(PegarDeviceToken(), std::runtime_error);
  fs::permissions(TokenPath(), fs::perms::owner_all);
  fs::remove(TokenPath());
}

TEST(Dispositivo, NameAndLinks) {
  EXPECT_FALSE(PegarNomeDispositivo().empty());
  EXPECT_EQ(MontarLinkWhatsapp("", "oi"), "");
  // Each UTF-8 byte of the text is escaped, so á gives %C3%A1, and & becomes %26 so that it cannot
  // start another parameter.
  EXPECT_EQ(MontarLinkWhatsapp("5511987654321", "olá mundo&"),
            "https://api.whatsapp.com/send?phone=5511987654321&text=ol%C3%A1%20mundo%26");
}

TEST(Base64, MimeLinesAndDecoding) {
  // 100 bytes make 34 groups of three, the last one padded, hence 136 characters: a line of 76 and
  // one of 60.
  const std::string text(100, 'a');
  const std::string b64 = CodificarBase64(text);
  const auto br = b64.find("\r\n");
  ASSERT_EQ(br, 76u);
  EXPECT_EQ(b64.size() - 2, 136u);
  EXPECT_EQ(b64.find("\r\n", br + 2), std::string::npos);
  EXPECT_EQ(DecodificarBase64(b64), text);
  EXPECT_EQ(CodificarBase64("ação"), "YcOnw6Nv");
  EXPECT_EQ(CodificarBase64(""), "");
  EXPECT_THROW(DecodificarBase64("@@@"), std::invalid_argument);
  EXPECT_EQ(ConverterArquivoEmBase64("  "), "");
  const std::string f = kv::test::NewTempDir("b64") + "/f.bin";
  // The length is given because the content starts with a zero byte, which would otherwise end the
  // text at once.
  WriteFile(f, std::string("\0\1\2", 3));
  EXPECT_EQ(ConverterArquivoEmBase64(f), "AAEC");
}

// Whether the desktop's handler took an address: it refuses (no browser), it is missing, it takes
// it at once, or it stays with the browser it started.
TEST(Dispositivo, OpeningAnAddressTellsWhetherTheHandlerTookIt) {
  int argc = 1;
  char nome[] = "t";
  char* argv[] = {nome};
  std::unique_ptr<QCoreApplication> app;
  // Qt allows one application object per process, so an existing one is reused. It keeps
  // references to argc and argv, which are declared earlier to outlive it.
  if (!QCoreApplication::instance()) app = std::make_unique<QCoreApplication>(argc, argv);
  const QString pasta = QString::fromStdString(kv::test::NewTempDir("xdg"));
  const QByteArray path = qgetenv("PATH");
  const struct {
    const char* script;  // nullptr: no handler at all
    bool abriu;
  } casos[] = {{"exit 3", false}, {nullptr, false}, {"exit 0", true}, {"sleep 5", true}};
  for (const auto& c : casos) {
    // Emptying the folder keeps the script of the previous case from answering for this one.
    QDir(pasta).removeRecursively();
    QDir().mkpath(pasta);
    if (c.script) {
      QFile f(pasta + QStringLiteral("/xdg-open"));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(QByteArray("#!/bin/sh\n") + c.script + "\n");
      f.close();
      f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    qputenv("PATH", (pasta + QStringLiteral(":/usr/bin:/bin")).toLocal8Bit());
    std::optional<bool> resposta;
    kv::core::AbrirUrl("https://exemplo.com.br/novidades", [&](bool abriu) { resposta = abriu; });
    QElapsedTimer t;
    t.start();
    while (!resposta && t.elapsed() < 8000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // PATH is restored before the assertions, since a failed ASSERT leaves the test at once.
    qputenv("PATH", path);
    ASSERT_TRUE(resposta.has_value()) << (c.script ? c.script : "sem xdg-open");
    EXPECT_EQ(*resposta, c.abriu) << (c.script ? c.script : "sem xdg-open");
  }
}
