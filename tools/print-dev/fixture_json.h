// Test and preview data for the print layouts: a JSON object whose members are table names, each an
// array of rows (objects of column: value), written into a local database with bound parameters.
// Dates and times go as text ("2026-03-20", "10:15:30", "2026-03-20 10:15:30"); numbers, texts and
// null as they stand. The member "_contexto" is not a table: it holds what the layouts read besides
// the database (company print fields, operator, clock, settings), see ContextoDaFixture.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "printing/impressao_pdf.h"

namespace kv::db {
class Connection;
}

namespace kv::printdev {

// Inserts every row of every table, in the file's order, in one transaction of `conexao`.
void CarregarFixture(kv::db::Connection& conexao, const nlohmann::ordered_json& fixture);
nlohmann::ordered_json LerFixture(const std::string& arquivo);
// The layout context of the fixture's "_contexto" on top of `base`: "empresa" (the empresa_* print
// fields), "dados_empresa" (RazaoSocial, Cnpj, ... of the open company), "operador", "agora"
// ("dd/MM/yyyy HH:mm:ss"), "imprimir_logo" ("S"/"N"), "empresa_idpk" and "usuario_idpk" (the open
// company and the logged user), "gerencial" ("parcial" for a partial management permission).
kv::printing::TContextoImpressao ContextoDaFixture(const nlohmann::ordered_json& fixture,
                                                   kv::printing::TContextoImpressao base);

}  // namespace kv::printdev
