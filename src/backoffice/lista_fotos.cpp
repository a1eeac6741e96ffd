/*
 * Keeps a product's photo addresses and captions as two parallel lists with one current position,
 * and reads those photos from produto_foto, the main one first.
 */
#include "backoffice/lista_fotos.h"

#include <QDir>

namespace kv::backoffice {

bool TPictureList::Add(const QString& url, const QString& descricao) {
  if (url.trimmed().isEmpty()) return false;
  // Counts accepted photos only, so a refused blank address uses up no number: nameless, blank,
  // nameless gives "Imagem 1" and "Imagem 2".
  ++Fcount;
  FImages << url;
  FDesc << (descricao.trimmed().isEmpty() ? QStringLiteral("Imagem ") + QString::number(Fcount) : descricao);
  return true;
}

bool TPictureList::Clear() {
  FImages.clear();
  FDesc.clear();
  Findex = -1;
  Fcount = 0;
  FPictureText.clear();
  return true;
}

bool TPictureList::Load(int i) {
  // Leaves the position and caption as they were, which is what stops Next at the last photo.
  if (i < 0 || i >= FImages.size()) return false;
  Findex = i;
  FPictureText = FDesc[i];
  return true;
}

void TPictureList::setPathFiles(const QString& pasta) {
  FpathFiles = pasta;
  if (!pasta.isEmpty()) QDir().mkpath(pasta);
}

void TPictureList::LoadPicturures(const QString& url, const TControle& control) const {
  if (url.trimmed().isEmpty() || !control || !FCache) return;
  FCache(url, FpathFiles, control);
}

std::vector<std::pair<QString, QString>> FotosProduto(sale::ContextoVenda& ctx, const QString& produtoIdpk) {
  std::vector<std::pair<QString, QString>> r;
  bool ok = false;
  // A blank id fails the conversion as well, so no statement runs for it.
  const long long id = produtoIdpk.trimmed().toLongLong(&ok);
  if (!ok) return r;
  auto q = ctx.Ler("select prf_descricao, prf_foto_path from produto_foto where prf_produto_idpk = :id "
                   "order by prf_foto_principal desc, prf_idpk",
                   {{"id", db::Value(id)}});
  for (q->First(); !q->Eof(); q->Next())
    r.emplace_back(QString::fromStdString(q->FieldByName("prf_foto_path").AsString()),
                   QString::fromStdString(q->FieldByName("prf_descricao").AsString()));
  return r;
}

}  // namespace kv::backoffice
