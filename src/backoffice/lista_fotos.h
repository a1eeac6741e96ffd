// The photos of one product as the image viewer walks them: their addresses and names in display
// order (the main photo first) and the one shown.
//
// Invariants:
// - index is -1 with no photo, else 0 <= index < count; Next and Prior stop at the ends (no wrap).
// - A nameless photo is called "Imagem " and its position among the photos added.
// - A picture that arrives for a photo that is no longer the one shown is not shown (Atual).
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

#include "sale/contexto_venda.h"

namespace kv::backoffice {

class TPictureList {
 public:
  // The target picture: loads a file into the screen's picture; false when it is not a loadable picture.
  using TControle = std::function<bool(const QString& arquivo)>;
  // The program's picture cache: fills a target from the file of a URL cached in `pasta` (the list's
  // pathFiles), now or after its download.
  using TCache = std::function<void(const QString& url, const QString& pasta, TControle controle)>;

  TPictureList() = default;
  TPictureList(TControle control, TCache cache) : FControl(std::move(control)), FCache(std::move(cache)) {}

  // An address empty after trimming adds nothing and gives false.
  bool Add(const QString& url, const QString& descricao);
  bool Clear();
  // Shows photo i (nothing when out of range); true when the photo shown changed.
  bool Load(int i);
  bool Next() { return Load(Findex + 1); }
  bool Prior() { return Findex > 0 && Load(Findex - 1); }

  int index() const { return Findex; }
  int count() const { return Fcount; }
  QString PictureText() const { return FPictureText; }
  QString Url() const { return Findex >= 0 ? FImages.value(Findex) : QString(); }
  // True while `url` is still the photo shown at `indice`.
  bool Atual(int indice, const QString& url) const { return indice == Findex && url == Url(); }
  bool TemAnterior() const { return Findex > 0; }
  bool TemProxima() const { return Findex + 1 < FImages.size(); }

  // The folder the photos are cached in; setting it creates the folder when missing.
  QString pathFiles() const { return FpathFiles; }
  void setPathFiles(const QString& pasta);
  const TControle& Control() const { return FControl; }
  // Fills `control` with the picture of `url` through the cache, its file under pathFiles; nothing for
  // an empty address or no target.
  void LoadPicturures(const QString& url, const TControle& control) const;

 private:
  TControle FControl;
  TCache FCache;
  QString FpathFiles;
  QStringList FImages, FDesc;
  int Findex = -1;
  int Fcount = 0;
  QString FPictureText;
};

// The photos of a product (address, name), the main one first; none for an id that is not a number.
std::vector<std::pair<QString, QString>> FotosProduto(sale::ContextoVenda& ctx, const QString& produtoIdpk);

}  // namespace kv::backoffice
