// The sandbox's master-data resources: the downloads of the catalogue, prices, fiscal rules, payment
// forms, finance tables, users, cities and tax tables with their nested members, and the customer,
// company, settings and personalisation resources that devices also write to.
//
// Invariants:
// - Downloads page by "registro_inicial"/"qtde_registros", count with "total_registros=S", filter by
//   "empresa_idpk" and by "ultima_alteracao" (rows changed at or after the mark), and nest child
//   rows from their own tables only into the rows of the page.
// - Ids of rows created through the API are given by the server, above every id it holds.
// - A refusal of a write is answered with status 200 and "status" "erro" with a "mensagem"; an id
//   the server does not hold is answered 404.
#pragma once

namespace kv::sandbox {

class SandboxServer;

void RegisterCadastros(SandboxServer& server);

}  // namespace kv::sandbox
