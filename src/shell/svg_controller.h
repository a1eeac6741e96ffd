// Icons fetched on demand from the image store and cached in the data folder (imagens/SVG).
//
// LoadSVGImage returns at once: the picture is cleared, and later, on the main thread, set from the cached
// file, downloaded from the image store when missing. When the store gives no answer, an icon of the set
// built into the program is shown from that copy (not cached), so icons show on a machine that never
// reached the store. The remote address is the store's base address followed by the bare file name (sub-folders
// of the name only shape the cache path). The colour text replaces every "var(--kit-color-primary)".
// The cache only grows: a cached file is used as it is until a caller asks for a refresh. A download
// writes whatever body the store answers; a download that got no answer caches nothing and leaves the
// picture empty, so a later load asks again.
// The picture is delivered only while its target object is alive.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>

namespace kv::shell {

class SVGController {
 public:
  using Downloader = std::function<bool(const QString& url, const QString& targetFile)>;
  using Setter = std::function<void(const QByteArray& svg)>;

  // The cache folder: <data folder>/imagens/SVG/.
  static QString CacheDir();
  static void SetCacheDir(const QString& dir);  // for tests; empty restores the default
  static QString BaseUrl();                     // KV_SVG_BASE_URL or the maker's store; ends with "/"
  static void SetBaseUrl(const QString& url);
  static void SetDownloader(Downloader d);      // null restores the HTTP download
  static QString RemoteUrl(const QString& fileName);
  // The built-in copy of an icon (":/icons/<bare name>"), empty when the program has none.
  static QByteArray BuiltIn(const QString& fileName);

  static QByteArray AplicarCor(QByteArray svg, const QString& cor);

  // The waiting animation shown over a control while its icon downloads: show(target, animation file)
  // puts it up on the main thread and returns the call that takes it down. The screens' layer installs
  // it; without one, no placeholder is shown (the animation file is still fetched).
  using Placeholder = std::function<std::function<void()>(QObject* target, const QString& arquivoAnimacao)>;
  static void SetPlaceholder(Placeholder p);

  // target: the control (its lifetime bounds the delivery); setter: puts the SVG text into it.
  static bool LoadSVGImage(QObject* target, Setter setter, const QString& fileName, const QString& cor = QString(),
                           bool placeholder = false, bool refresh = false);

  // Downloads url into targetFile; the body of any answer is written whatever its status, and nothing
  // is written when no answer came.
  static bool HttpDownload(const QString& url, const QString& targetFile);
};

}  // namespace kv::shell
