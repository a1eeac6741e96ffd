/*
 * Gives one more than the larger of two sources, the counter file and the provisional numbers
 * still stored in venda, and saves it before returning it negated.
 */
#include "sale/numeracao_provisoria.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <mutex>

#include "sale/contexto_venda.h"

namespace kv::sale {

qint64 ProximoNumeroProvisorio(ContextoVenda& ctx) {
  // Serialises the threads of this process, since reading and rewriting the file must not
  // interleave.
  static std::mutex mu;
  std::lock_guard<std::mutex> g(mu);
  const QString arquivo = QString::fromStdString(ctx.Escrita->Params().database) + QStringLiteral(".provisorio");
  qint64 ultimo = 0;
  QFile f(arquivo);
  if (f.open(QIODevice::ReadOnly)) {
    bool ok = false;
    const qint64 n = QString::fromLatin1(f.readAll()).trimmed().toLongLong(&ok);
    if (ok && n > 0) ultimo = n;
    f.close();
  }
  // The rows not numbered by the server yet (few: they leave with the next upload).
  auto q = ctx.Escrever("select ven_numero from venda where ven_numero starting with '-'");
  for (q->First(); !q->Eof(); q->Next()) {
    bool ok = false;
    const qint64 n = Texto(*q, "ven_numero").trimmed().toLongLong(&ok);
    // With 9 in the file and "-12" in a row, ultimo becomes 12 and the result is -13.
    if (ok && n < 0) ultimo = std::max(ultimo, -n);
  }
  const qint64 proximo = ultimo + 1;
  // QSaveFile replaces the old file only on commit, so an interrupted write keeps the previous
  // counter.
  QSaveFile s(arquivo);
  if (!s.open(QIODevice::WriteOnly) || s.write(QByteArray::number(proximo)) < 0 || !s.commit())
    throw std::runtime_error("Não foi possível guardar a numeração provisória das vendas.");
  return -proximo;
}

}  // namespace kv::sale
