/*
 * Tells whether an action must wait for a supervisor's password and whether the typed one matches,
 * keeping nothing between the two questions.
 */
#include "sale/senha_supervisor.h"

namespace kv::sale {

namespace {
const QString kSenhaMestre = QStringLiteral("#857Tqlv!ZonKed946&");
}

bool ExigeSenhaSupervisor(const ContextoVenda& ctx, const QString& chaveAcao, const QString& padrao) {
  if (ctx.GetValueByProperty(QStringLiteral("senha_supervisor")).isEmpty()) return false;
  QString chave = ctx.GetValueByProperty(chaveAcao).trimmed();
  // A switch holding only blanks counts as missing and takes the action's default.
  if (chave.isEmpty()) chave = padrao;
  return chave == QLatin1String("S");
}

bool SenhaSupervisorConfere(const QString& digitada, const QString& senhaSupervisor, bool mestre) {
  if (mestre) return digitada.trimmed() == kSenhaMestre;
  return !senhaSupervisor.isEmpty() && digitada == senhaSupervisor;
}

}  // namespace kv::sale
