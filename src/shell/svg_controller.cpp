#include "shell/svg_controller.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QPointer>
#include <memory>

#include "core/data_folder.h"
#include "core/http_simples.h"
#include "shell/worker.h"

namespace kv::shell {

namespace {
QMutex gMutex;
QString gCacheDir;
QString gBaseUrl;
SVGController::Downloader gDownloader;
SVGController::Placeholder gPlaceholder;

QString DataDir() { return QString::fromStdString(kv::core::DataFolder()); }

}  // namespace

QString SVGController::CacheDir() {
  QMutexLocker l(&gMutex);
  if (!gCacheDir.isEmpty()) return gCacheDir;
  return DataDir() + QStringLiteral("/imagens/SVG/");
}

void SVGController::SetCacheDir(const QString& dir) {
  QMutexLocker l(&gMutex);
  gCacheDir = dir.isEmpty() || dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
}

QString SVGController::BaseUrl() {
  QMutexLocker l(&gMutex);
  QString url = !gBaseUrl.isEmpty() ? gBaseUrl : qEnvironmentVariable("KV_SVG_BASE_URL");
  if (url.isEmpty()) url = QStringLiteral("https://static.korvessa.com.br/svg/");
  if (!url.endsWith(QLatin1Char('/'))) url += QLatin1Char('/');
  return url;
}

void SVGController::SetBaseUrl(const QString& url) {
  QMutexLocker l(&gMutex);
  gBaseUrl = url;
}

void SVGController::SetDownloader(Downloader d) {
  QMutexLocker l(&gMutex);
  gDownloader = std::move(d);
}

void SVGController::SetPlaceholder(Placeholder p) {
  QMutexLocker l(&gMutex);
  gPlaceholder = std::move(p);
}

QString SVGController::RemoteUrl(const QString& fileName) { return BaseUrl() + QFileInfo(fileName).fileName(); }

QByteArray SVGController::BuiltIn(const QString& fileName) {
  QFile f(QStringLiteral(":/icons/") + QFileInfo(fileName).fileName());
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

QByteArray SVGController::AplicarCor(QByteArray svg, const QString& cor) {
  return svg.replace(QByteArrayLiteral("var(--kit-color-primary)"), cor.toUtf8());
}

bool SVGController::HttpDownload(const QString& url, const QString& targetFile) {
  // The shared client: bounded silence, no redirect from https to plain http, and the program's close
  // ends a download in flight.
  const kv::core::HttpResposta r = kv::core::HttpGet(url.toStdString());
  if (!r.concluida) return false;  // no answer: nothing is cached, so a later load asks again
  QFile f(targetFile);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return f.write(r.conteudo.data(), static_cast<qint64>(r.conteudo.size())) == static_cast<qint64>(r.conteudo.size());
}

bool SVGController::LoadSVGImage(QObject* target, Setter setter, const QString& fileName, const QString& cor,
                                 bool placeholder, bool refresh) {
  if (setter) setter(QByteArray());
  if (fileName.isEmpty()) return false;
  const QString local = CacheDir() + fileName;
  QDir().mkpath(QFileInfo(local).absolutePath());
  if (refresh && QFile::exists(local)) QFile::remove(local);

  Downloader downloader;
  Placeholder mostrarEspera;
  {
    QMutexLocker l(&gMutex);
    downloader = gDownloader;
    mostrarEspera = gPlaceholder;
  }
  if (!downloader) downloader = &SVGController::HttpDownload;
  const QString url = RemoteUrl(fileName);
  const QString espera = CacheDir() + QStringLiteral("wait.json");
  QPointer<QObject> guard(target);
  Anonymous([=] {
    // While the icon downloads, the waiting animation (fetched like an icon) covers the control.
    auto tirarEspera = std::make_shared<std::function<void()>>();
    if (!QFile::exists(local) && placeholder) {
      if (!QFile::exists(espera)) downloader(RemoteUrl(QStringLiteral("wait.json")), espera);
      if (QFile::exists(espera) && mostrarEspera)
        RunOnMainThread(
            [guard, mostrarEspera, espera, tirarEspera] {
              try {
                if (guard) *tirarEspera = mostrarEspera(guard.data(), espera);
              } catch (...) {
              }
            },
            true);
    }
    if (!QFile::exists(local)) downloader(url, local);
    QByteArray conteudo;
    if (QFile::exists(local)) {
      QFile f(local);
      if (!f.open(QIODevice::ReadOnly)) return;
      conteudo = f.readAll();
    } else {
      // No answer from the store: the built-in copy of the program's own icon is shown (not cached, so a
      // later load asks the store again). Mends a blank control: on a first start without the store, the
      // password eye and the other loaded icons never appeared and the operator had nothing to tap.
      conteudo = BuiltIn(fileName);
    }
    // Nothing to show: the worker ends quietly and the waiting animation, if shown, stays.
    if (conteudo.isEmpty() && !QFile::exists(local)) return;
    if (*tirarEspera)
      RunOnMainThread(
          [guard, tirarEspera] {
            try {
              if (guard) (*tirarEspera)();
            } catch (...) {
            }
          },
          false);
    const QByteArray svg = AplicarCor(conteudo, cor);
    RunOnMainThread(
        [guard, setter, svg] {
          if (guard && setter) setter(svg);
        },
        false);
  });
  return false;
}

}  // namespace kv::shell
