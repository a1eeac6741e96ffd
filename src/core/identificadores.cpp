/*
 * Makes identifiers from fresh Qt UUIDs; the Id128 form omits braces and hyphens.
 */
#include "core/identificadores.h"

#include <QUuid>

namespace kv::core {

std::string GerarGuid() {
  const QUuid id = QUuid::createUuid();
  if (id.isNull()) return {};
  return id.toString(QUuid::Id128).toUpper().toStdString();
}

}  // namespace kv::core
