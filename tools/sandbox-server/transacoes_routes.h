// The sandbox's transaction resources: the sale document of the counter ("/api/v1/PDV/Venda", a sale
// with its NFC-e and the card and PIX receipts that paid it), the sales and NFC-e downloads with
// their nested rows, and the NFC-e lookup by series and number.
//
// Invariants:
// - Documents are written whole or not at all: a sale whose key the server holds refuses the whole
//   document ("ven_idempotente_UNIQUE"), nothing stored; a cancelled order refuses its update
//   ("pedido CANCELADO").
// - A document states the whole sale: its items, add-ons, payment lines and instalments replace
//   what the server held, so a document sent twice leaves one copy of every row.
// - The server gives ids (sales, numbers, items, lines, NFC-e, receipts) above every id it holds;
//   a receipt whose key it holds keeps its id; the NFC-e number and series are unique per company
//   ("Já existe outra NFCe com mesmo número e série").
// - Every stored sale and NFC-e carries its last change ("DD/MM/YYYY HH:MM:SS") and its company.
#pragma once

#include "sandbox_store.h"

namespace kv::sandbox {

class SandboxServer;

void RegisterTransacoes(SandboxServer& server);
// A receivable's payment entry ("Quitação", negative fml_valor) settles its receivable on the server
// as an uploaded entry does: fine and interest first, then the principal; paid whole, "Quitada".
void AplicarPagamentoConta(Store& st, const Json& entrada);

}  // namespace kv::sandbox
