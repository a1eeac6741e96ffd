#include "core/fuso_horario.h"

#include <QByteArray>
#include <QTimeZone>
#include <cstdlib>
#include <ctime>

namespace kv::core {

void FixarFusoHorario() {
  if (const char* tz = std::getenv("TZ"); tz && *tz) return;
  // The zone's name when the machine gives a known one; otherwise the file the C library reads anyway.
  QByteArray zona = QTimeZone::systemTimeZoneId();
  if (zona.isEmpty() || !QTimeZone::isTimeZoneIdAvailable(zona)) zona = QByteArrayLiteral(":/etc/localtime");
  ::setenv("TZ", zona.constData(), 1);
  ::tzset();
}

}  // namespace kv::core
