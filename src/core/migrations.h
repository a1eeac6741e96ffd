// Database migrations: a built-in, versioned list of SQL statements that alter tables created by
// earlier program versions, applied when the database was last brought up to date by an older
// program.
//
// Stored version numbers (table versao_app, column versao_bd):
// - This program stores its version a.b.c[.d] as a*100000000 + b*1000000 + c*1000 + d
//   (b below 100, c and d below 1000): 1.0.0 is 100000000, 2.1.3.4 is 201003004.
// - The digits run together do not order versions (2.1.0.0 gives 2100, below 2.0.32.1's 20321), so an
//   update would skip migrations it needs or re-run old ones over a newer layout (a wrong schema,
//   corrupted data); hence the packed number with fixed places.
// - Earlier programs stored the digits of their four-part version run together (2.0.32.1 gave
//   20321). Those numbers are all below 100000000, so every version of this program compares higher
//   than every one of them, and the earlier numbers keep their order among themselves.
// - The migration list names each migration by the stored number of the version that introduced it,
//   in the same scale.
//
// Invariants:
// - The stored version never goes down: an older program leaves a newer database's number alone.
// - Each statement runs and commits on its own (a DML statement sees the column a DDL before it
//   added); a failing statement is skipped quietly and the rest still run.
// - A new database (versao_app without a row) gets the program's number and no migration.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace kv::core {

class TDM;

// The stored number of a version text ("1.0.0", "2.1.3.4"); -1 when it is not a version.
int64_t NumeroVersao(const std::string& versao);
// The stored number of this program (KV_VERSION).
int64_t NumeroVersaoPrograma();

// The built-in migration list: [{"versao": n, "sql": ["...;", ...]}, ...] in ascending order.
nlohmann::json CarregarSqlJson();

// The stored number; -1 when versao_app has no row. Reads through the read connection.
int64_t VersaoBancoArmazenada(TDM& dm);

// Applies every migration of `lista` newer than `versaoArmazenada`, in list order. Returns the
// number of statements that failed (skipped without a word: nothing is logged).
int AtualizarBancoLocal(TDM& dm, int64_t versaoArmazenada, const nlohmann::json& lista);
int AtualizarBancoLocal(TDM& dm, int64_t versaoArmazenada);

// The start-up step: records the program's number in a new database; on an older one runs the
// migrations and then records the program's number; on an equal or newer one does nothing.
// `versaoPrograma` defaults to this program's number.
void AtualizarVersaoBanco(TDM& dm, int64_t versaoPrograma = -1);
void AtualizarVersaoBanco(TDM& dm, int64_t versaoPrograma, const nlohmann::json& lista);

}  // namespace kv::core
