// Icon loader: built-in icons without network, cached files, colour substitution, refresh, sub-folder
// names fetched by their bare name, and the store's answer cached whatever its status (real HTTP over
// loopback).
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <httplib.h>
#include <thread>

#include "shell/svg_controller.h"
#include "support/test_env.h"

using kv::shell::SVGController;

namespace {

class SvgStore : public ::testing::Test {
 protected:
  void SetUp() override {
    server.Get(R"(/svg/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
      ++hits;
      paths.push_back(req.matches[1]);
      if (req.matches[1] == "faltando.svg") {
        res.status = 404;
        res.set_content("nao encontrado", "text/plain");
        return;
      }
      res.set_content(R"svg(<svg><path fill="var(--kit-color-primary)"/><rect fill="var(--kit-color-primary)"/></svg>)svg",
                      "image/svg+xml");
    });
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    // stop() before the listener runs is lost and the join would hang
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    cache = QString::fromStdString(kv::test::NewTempDir("svg")) + "/";
    SVGController::SetCacheDir(cache);
    SVGController::SetBaseUrl(QString("http://127.0.0.1:%1/svg/").arg(port));
  }
  void TearDown() override {
    server.stop();
    thread.join();
    SVGController::SetCacheDir({});
    SVGController::SetBaseUrl({});
  }
  QByteArray Load(const QString& name, const QString& cor = {}, bool refresh = false) {
    QObject target;
    QByteArray got;
    bool delivered = false;
    SVGController::LoadSVGImage(&target, [&](const QByteArray& svg) {
      got = svg;
      delivered = !svg.isEmpty();
    }, name, cor, false, refresh);
    QElapsedTimer t;
    t.start();
    while (!delivered && t.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return got;
  }
  httplib::Server server;
  std::thread thread;
  int port = 0;
  std::atomic<int> hits{0};
  std::vector<std::string> paths;
  QString cache;
};

// The cache first, the store when the file is missing: even an icon the program carries is asked of the
// store and its answer cached. Only when the store gives no answer is the built-in copy shown, and it is
// not cached, so the next load asks the store again.
TEST_F(SvgStore, TheStoreIsAskedBeforeTheBuiltInCopyWhichServesOnlyWhenItGivesNoAnswer) {
  const QString nome = QStringLiteral("ico-see-password-black.svg");
  ASSERT_FALSE(SVGController::BuiltIn(nome).isEmpty());
  EXPECT_EQ(Load(nome), R"svg(<svg><path fill=""/><rect fill=""/></svg>)svg");
  EXPECT_EQ(paths, std::vector<std::string>{"ico-see-password-black.svg"});
  EXPECT_TRUE(QFile::exists(cache + nome));
  Load(nome);
  EXPECT_EQ(hits, 1);  // then from the cache

  QFile::remove(cache + nome);
  SVGController::SetBaseUrl(QStringLiteral("http://127.0.0.1:1/svg/"));
  EXPECT_EQ(Load(nome), SVGController::BuiltIn(nome));
  EXPECT_FALSE(QFile::exists(cache + nome));
  SVGController::SetBaseUrl(QString("http://127.0.0.1:%1/svg/").arg(port));
  Load(nome);
  EXPECT_EQ(hits, 2);
  EXPECT_TRUE(QFile::exists(cache + nome));
}

TEST_F(SvgStore, DownloadsOnceThenUsesTheCacheWithColour) {
  EXPECT_EQ(Load("a/b.svg", "#FF0000"), R"svg(<svg><path fill="#FF0000"/><rect fill="#FF0000"/></svg>)svg");
  EXPECT_EQ(paths, std::vector<std::string>{"b.svg"});  // fetched by its bare name
  EXPECT_TRUE(QFile::exists(cache + "a/b.svg"));         // cached under its sub-folder
  EXPECT_EQ(Load("a/b.svg"), R"svg(<svg><path fill=""/><rect fill=""/></svg>)svg");
  EXPECT_EQ(hits, 1);
  Load("a/b.svg", "#00ACFA", true);  // refresh fetches again
  EXPECT_EQ(hits, 2);
}

TEST_F(SvgStore, EmptyNameOnlyClearsAndA404IsCachedAsItCame) {
  QObject target;
  int calls = 0;
  QByteArray last = "x";
  SVGController::LoadSVGImage(&target, [&](const QByteArray& s) { ++calls; last = s; }, QString());
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(last.isEmpty());
  EXPECT_EQ(Load("faltando.svg"), "nao encontrado");
}

TEST_F(SvgStore, AStoreThatCannotBeReachedCachesNothingSoTheIconIsFetchedLater) {
  SVGController::SetBaseUrl(QStringLiteral("http://127.0.0.1:1/svg/"));
  EXPECT_TRUE(Load("c.svg").isEmpty());
  EXPECT_FALSE(QFile::exists(cache + "c.svg"));
  SVGController::SetBaseUrl(QString("http://127.0.0.1:%1/svg/").arg(port));
  EXPECT_TRUE(Load("c.svg").contains("<svg"));
}

// With the placeholder wanted, the waiting animation is fetched like an icon and covers the control
// only while the icon downloads; a cached icon needs neither.
TEST_F(SvgStore, ThePlaceholderCoversTheControlOnlyWhileTheIconDownloads) {
  int mostrado = 0, retirado = 0;
  QString animacao;
  SVGController::SetPlaceholder([&](QObject*, const QString& arquivo) -> std::function<void()> {
    ++mostrado;
    animacao = arquivo;
    return [&] { ++retirado; };
  });
  const auto carregar = [&](const QString& nome) {
    QObject target;
    bool entregue = false;
    SVGController::LoadSVGImage(&target, [&](const QByteArray& svg) { entregue = !svg.isEmpty(); }, nome, {}, true);
    QElapsedTimer t;
    t.start();
    while (!entregue && t.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
  };
  carregar("d.svg");
  EXPECT_EQ(paths, (std::vector<std::string>{"wait.json", "d.svg"}));
  EXPECT_EQ(animacao, cache + "wait.json");
  EXPECT_EQ(mostrado, 1);
  EXPECT_EQ(retirado, 1);
  carregar("d.svg");
  EXPECT_EQ(mostrado, 1);
  EXPECT_EQ(hits, 2);
  // An icon the store cannot give and the program has no copy of: nothing to show, the waiting
  // animation stays where it was put.
  SVGController::SetBaseUrl(QStringLiteral("http://127.0.0.1:1/svg/"));  // the store gives no answer
  carregar("ausente-da-loja.svg");
  SVGController::SetBaseUrl(QString("http://127.0.0.1:%1/svg/").arg(port));
  EXPECT_EQ(mostrado, 2);
  EXPECT_EQ(retirado, 1);
  SVGController::SetPlaceholder({});
}

}  // namespace
