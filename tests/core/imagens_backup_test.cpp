#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>

#include <filesystem>
#include <fstream>
#include <thread>

#include "core/downloads_segundo_plano.h"
#include "core/arquivos.h"
#include "core/backup.h"
#include "core/classe_usuario.h"
#include "core/conectividade.h"
#include "core/dm.h"
#include "core/imagens.h"
#include "core/resource_device.h"
#include "core/resource_thread.h"
#include "servicos_fixture.h"

using namespace kv;
using namespace kv::core;
namespace fs = std::filesystem;

namespace {

class CacheImagens : public ::testing::Test {
 protected:
  void SetUp() override {
    test::TestApp();
    server_.Get(R"(/img/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
      ++downloads;
      if (req.matches[1] == "falta.png") {
        res.status = 404;
        return;
      }
      // A picture in a folder says which one it is.
      const std::string nome = req.matches[1];
      res.set_content(nome.find('/') == std::string::npos ? std::string("IMG") : "IMG " + nome, "image/png");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    DefinirRedimensionadorImagem([](const std::string& from, const std::string& to, int w, int h) {
      if (LerArquivoTexto(from) != "IMG" || w != 100 || h != 100) return false;
      return SalvarArquivoTexto(to, "IMG100");
    });
  }
  void TearDown() override {
    DefinirRedimensionadorImagem({});
    server_.stop();
    thread_.join();
  }
  std::string Url(const std::string& name) const { return "http://127.0.0.1:" + std::to_string(port_) + "/img/" + name; }
  // A picture that loads only files holding "IMG..." and records what it showed.
  TCarregarArquivoImagem Loader() {
    return [this](const std::string& file) {
      const std::string content = LerArquivoTexto(file);
      if (content.rfind("IMG", 0) != 0) return false;
      shown = content;
      return true;
    };
  }

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  int downloads = 0;
  std::string shown;
};

}  // namespace

TEST_F(CacheImagens, ProductPhotosAreKeptOnlyAsTheirResizedCopy) {
  LoadProductPicturures(Url("foto.png"), Loader());
  ASSERT_TRUE(TMyThread::Aguardar(10000));
  EXPECT_EQ(shown, "IMG100");
  const std::string folder = PegarDiretorioAplicacao() + "produto_fotos/";
  EXPECT_TRUE(fs::exists(ArquivoCacheImagem(TTipoImagem::Produto, Url("foto.png"))));
  EXPECT_FALSE(fs::exists(folder + NomeCacheUrl(Url("foto.png"))));

  shown.clear();
  LoadProductPicturures(Url("foto.png"), Loader());  // from the cache, no download
  EXPECT_EQ(shown, "IMG100");
  EXPECT_EQ(downloads, 1);

  // A damaged cached copy is deleted; the photo is fetched again at the next call.
  std::ofstream(ArquivoCacheImagem(TTipoImagem::Produto, Url("foto.png"))) << "lixo";
  shown.clear();
  LoadProductPicturures(Url("foto.png"), Loader());
  ASSERT_TRUE(TMyThread::Aguardar(10000));
  EXPECT_EQ(shown, "");
  EXPECT_FALSE(fs::exists(ArquivoCacheImagem(TTipoImagem::Produto, Url("foto.png"))));
  EXPECT_EQ(downloads, 1);
  LoadProductPicturures(Url("foto.png"), Loader());
  ASSERT_TRUE(TMyThread::Aguardar(10000));
  EXPECT_EQ(shown, "IMG100");
  EXPECT_EQ(LerArquivoTexto(ArquivoCacheImagem(TTipoImagem::Produto, Url("foto.png"))), "IMG100");
  EXPECT_FALSE(fs::exists(folder + NomeCacheUrl(Url("foto.png"))));
  EXPECT_EQ(downloads, 2);
}

TEST_F(CacheImagens, TilesSharingAPhotoShareOneDownloadAndAllShowIt) {
  // A product and its boxes ask for the same photo before the first download ends.
  std::vector<std::string> mostradas(3);
  for (auto& m : mostradas)
    LoadProductPicturures(Url("caixa.png"), [&m](const std::string& file) {
      m = LerArquivoTexto(file);
      return m == "IMG100";
    });
  ASSERT_TRUE(TMyThread::Aguardar(10000));
  EXPECT_EQ(mostradas, std::vector<std::string>(3, "IMG100"));
  EXPECT_EQ(downloads, 1);
  const std::string folder = PegarDiretorioAplicacao() + "produto_fotos/";
  EXPECT_EQ(LerArquivoTexto(ArquivoCacheImagem(TTipoImagem::Produto, Url("caixa.png"))), "IMG100");
  EXPECT_FALSE(fs::exists(folder + NomeCacheUrl(Url("caixa.png"))));

  // Once done, a damaged copy is deleted and the next request starts a new download.
  std::ofstream(ArquivoCacheImagem(TTipoImagem::Produto, Url("caixa.png"))) << "lixo";
  LoadProductPicturures(Url("caixa.png"), Loader());
  LoadProductPicturures(Url("caixa.png"), Loader());
  ASSERT_TRUE(TMyThread::Aguardar(10000));
  EXPECT_EQ(downloads, 2);
  EXPECT_EQ(shown, "IMG100");
}

TEST_F(CacheImagens, AddressesEndingInTheSameNameKeepTheirOwnPictures) {
  // Two shops' banners are both called "banner.png": each is shown, neither takes the other's copy.
  LoadPicture(Url("loja1/banner.png"), Loader());
  ASSERT_TRUE(TMyThread::Aguardar(10000));
  EXPECT_EQ(shown, "IMG loja1/banner.png");
  LoadPicture(Url("loja2/banner.png"), Loader());
  ASSERT_TRUE(TMyThread::Aguardar(10000));
  EXPECT_EQ(shown, "IMG loja2/banner.png");
  shown.clear();
  LoadPicture(Url("loja1/banner.png"), Loader());  // from its own cached copy
  ASSERT_TRUE(TMyThread::Aguardar(10000));
  EXPECT_EQ(shown, "IMG loja1/banner.png");
  EXPECT_EQ(downloads, 2);
}

TEST_F(CacheImagens, BannersAndLogos) {
  const std::string banner = ArquivoCacheImagem(TTipoImagem::Banner, Url("b.png"));
  SalvarArquivoTexto(banner, "lixo");  // damaged: deleted and downloaded again at once
  LoadPicture(Url("b.png"), Loader());
  ASSERT_TRUE(TMyThread::Aguardar(10000));
  EXPECT_EQ(shown, "IMG");
  EXPECT_EQ(LerArquivoTexto(banner), "IMG");

  shown.clear();
  CarregaLogoEmpresa(Url("logo.png"), Loader());
  ASSERT_TRUE(TMyThread::Aguardar(10000));
  EXPECT_EQ(shown, "IMG");
  EXPECT_TRUE(fs::exists(PegarDiretorioAplicacao() + "imagens/empresa/logo.bmp"));

  shown.clear();
  LoadEmpresaPicture(Url("falta.png"), Loader());
  ASSERT_TRUE(TMyThread::Aguardar(10000));
  EXPECT_EQ(shown, "");
  EXPECT_FALSE(fs::exists(ArquivoCacheImagem(TTipoImagem::Empresa, Url("falta.png"))));
  EXPECT_FALSE(fs::exists(ArquivoCacheImagem(TTipoImagem::Empresa, Url("falta.png")) + ".part"));

  LoadPicture("  ", Loader());  // blank address: nothing at all
  EXPECT_EQ(TMyThread::EmAndamento(), 0);
}

// A full-size photo kept in the caller's folder (made when missing): downloaded there once, shown
// from there afterwards, at its own size.
TEST_F(CacheImagens, AFullSizePhotoIsKeptInTheCallersFolder) {
  const std::string pasta = PegarDiretorioAplicacao() + "visualizador_teste/fotos";
  fs::remove_all(pasta);
  CarregarImagemNaPasta(pasta, Url("grande.png"), Loader());
  ASSERT_TRUE(TMyThread::Aguardar(10000));
  EXPECT_EQ(shown, "IMG");
  const std::string arquivo = pasta + "/" + NomeCacheUrl(Url("grande.png"));
  EXPECT_EQ(LerArquivoTexto(arquivo), "IMG");
  EXPECT_FALSE(fs::exists(ArquivoCacheImagem(TTipoImagem::Foto, Url("grande.png"))));
  shown.clear();
  CarregarImagemNaPasta(pasta + "/", Url("grande.png"), Loader());  // from the folder, no download
  EXPECT_EQ(shown, "IMG");
  EXPECT_EQ(downloads, 1);
  CarregarImagemNaPasta("", Url("grande.png"), Loader());  // no folder: nothing at all
  EXPECT_EQ(TMyThread::EmAndamento(), 0);
  EXPECT_EQ(downloads, 1);
  fs::remove_all(PegarDiretorioAplicacao() + "visualizador_teste");
}

TEST_F(CacheImagens, OfflineNothingIsDownloadedOrCached) {
  DefinirVerificadorInternet([](bool) { return false; });
  shown.clear();
  LoadProductPicturures(Url("offline.png"), Loader());
  ASSERT_TRUE(TMyThread::Aguardar(10000));
  DefinirVerificadorInternet({});
  EXPECT_EQ(downloads, 0);
  EXPECT_EQ(shown, "");
  EXPECT_FALSE(fs::exists(ArquivoCacheImagem(TTipoImagem::Produto, Url("offline.png"))));
  EXPECT_FALSE(fs::exists(PegarDiretorioAplicacao() + "produto_fotos/" + NomeCacheUrl(Url("offline.png"))));
}

// A picture host that accepts and never answers: more downloads than the program has workers hang on
// it, and the program's own work still runs at once.
TEST_F(CacheImagens, PhotosHangingOnASilentHostHoldUpNoneOfTheProgramsWork) {
  const int mudo = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(mudo, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(mudo, 512), 0);
  socklen_t n = sizeof a;
  ::getsockname(mudo, reinterpret_cast<sockaddr*>(&a), &n);
  const std::string base = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/fotos/";
  for (int i = 0; i < 80; ++i) CarregarImagem(TTipoImagem::Produto, base + std::to_string(i) + ".png", Loader());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  std::atomic<bool> feito{false};
  TMyThread::Anonymous([&feito] { feito = true; });
  const auto inicio = std::chrono::steady_clock::now();
  while (!feito && std::chrono::steady_clock::now() - inicio < std::chrono::seconds(5))
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(feito.load());

  // The close waits for the program's own work, not for the pictures: a silent picture host does not
  // hold "Fechando sistema..." for minutes. (The downloads are still counted by the general wait.)
  TMyThread::Anonymous([] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); });
  const auto fechando = std::chrono::steady_clock::now();
  EXPECT_TRUE(AguardarSemDownloads(5000));
  EXPECT_LT(std::chrono::steady_clock::now() - fechando, std::chrono::seconds(3));
  EXPECT_FALSE(TMyThread::Aguardar(100));

  // The host goes: the connections it never answered are refused or closed, and the downloads end.
  ::shutdown(mudo, SHUT_RDWR);
  ::close(mudo);
  EXPECT_TRUE(TMyThread::Aguardar(90000));
  EXPECT_TRUE(shown.empty());
}

TEST(Backup, DatedCopiesOfTheUserThreeKept) {
  EXPECT_EQ(NomeCopiaBackup("/x/database/BASE.FDB", QDateTime(QDate(2025, 3, 2), QTime(14, 30, 5)), ""),
            "020325143005_BASE.FDB");
  EXPECT_EQ(NomeCopiaBackup("/x/BASE.FDB", QDateTime(QDate(2025, 3, 2), QTime(14, 30, 5)), "ana@loja.com"),
            "020325143005_ana@loja.com_BASE.FDB");

  // Copies of whoever is logged in in this process (nobody, or a user of another test).
  const std::string email = Usuario().DadosUsuario().Email;
  const std::string quem = email.empty() ? "" : email + "_";
  const std::string dir = test::NewTempDir("bk");
  const std::string file = dir + "/BASE.FDB";
  SalvarArquivoTexto(file, "dados");
  const std::string folder = dir + "/backup/";
  // Older copies across a year boundary (day-first names do not sort by age), one of another file
  // and one of another user.
  for (const std::string old : {"311224235959_" + quem + "BASE.FDB", "010125000000_" + quem + "BASE.FDB",
                                "150124120000_" + quem + "BASE.FDB", "010120000000_" + quem + "OUTRO.FDB",
                                std::string("010120000000_outro@loja.com_BASE.FDB")})
    SalvarArquivoTexto(folder + old, "velho");
  std::vector<std::string> uploaded;
  DefinirEnvioBackup([&](const std::string& f) { uploaded.push_back(f); });
  const std::string copy = EfetuarBackupArquivo(file, folder);
  DefinirEnvioBackup({});
  EXPECT_EQ(LerArquivoTexto(copy), "dados");
  EXPECT_EQ(uploaded, std::vector<std::string>{copy});
  EXPECT_EQ(fs::path(copy).parent_path(), fs::path(folder).parent_path());
  EXPECT_EQ(fs::status(copy).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(fs::exists(folder + "311224235959_" + quem + "BASE.FDB"));
  EXPECT_TRUE(fs::exists(folder + "010125000000_" + quem + "BASE.FDB"));
  EXPECT_FALSE(fs::exists(folder + "150124120000_" + quem + "BASE.FDB"));
  EXPECT_TRUE(fs::exists(folder + "010120000000_" + quem + "OUTRO.FDB"));
  EXPECT_TRUE(fs::exists(folder + "010120000000_outro@loja.com_BASE.FDB"));
  EXPECT_THROW(EfetuarBackupArquivo(dir + "/nao-existe.FDB", folder), std::runtime_error);
}

TEST(Backup, AFailedUploadReachesTheCallerAndPrunesNothing) {
  const std::string email = Usuario().DadosUsuario().Email;
  const std::string quem = email.empty() ? "" : email + "_";
  const std::string dir = test::NewTempDir("bk");
  const std::string file = dir + "/BASE.FDB";
  SalvarArquivoTexto(file, "dados");
  const std::string folder = dir + "/backup/";
  for (const char* stamp : {"010120000000_", "020120000000_", "030120000000_"})
    SalvarArquivoTexto(folder + stamp + quem + "BASE.FDB", "velho");
  DefinirEnvioBackup([](const std::string&) { throw std::runtime_error("sem servidor"); });
  EXPECT_THROW(EfetuarBackupArquivo(file, folder), std::runtime_error);
  DefinirEnvioBackup({});
  int copias = 0;
  for (const auto& e : fs::directory_iterator(folder)) copias += e.path().filename().string().find("BASE.FDB") != std::string::npos;
  EXPECT_EQ(copias, 4);  // the new copy stays, nothing was pruned

  // The data module's hook is this routine.
  ASSERT_TRUE(static_cast<bool>(DM().EfetuarBackupArquivo));
  const std::string outra = dir + "/outra/";
  DM().EfetuarBackupArquivo(file, outra);
  EXPECT_EQ(std::distance(fs::directory_iterator(outra), fs::directory_iterator()), 1);
}
