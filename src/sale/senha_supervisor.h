// The supervisor gate: some actions run only after a supervisor's password. The shop keeps one
// password ("senha_supervisor") and one "S"/"N" switch per action.
//
// Invariants:
// - An action asks only when the password is set and its switch is "S" (a missing switch takes
//   the action's default).
// - The typed password must equal the stored one exactly (no trimming); the built-in master
//   password is compared with the blanks around the typed text removed.
#pragma once

#include <QString>

#include "sale/contexto_venda.h"

namespace kv::sale {

bool ExigeSenhaSupervisor(const ContextoVenda& ctx, const QString& chaveAcao, const QString& padrao = QStringLiteral("S"));

bool SenhaSupervisorConfere(const QString& digitada, const QString& senhaSupervisor, bool mestre);

}  // namespace kv::sale
