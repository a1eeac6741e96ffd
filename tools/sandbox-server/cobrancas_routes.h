// The sandbox's electronic-charge peers:
// - the server's instant PIX charge of the PIX screen ("/api/v1/Pix/Instantaneo", its status query
//   and "/api/v1/Pix/Remover"), whose "fmp_hash" is a valid PIX copy-and-paste payload (EMV BR Code
//   with its CRC16) for the charge's amount; test controls pay it (with the payer's data) or let it
//   expire;
// - the card machine's cloud document store with its identity and token services (see
//   README "Card-machine cloud stand-in"), written from what the program reads and writes of them.
// - a receivable's boleto and PIX charge ("/api/v1/FinanceiroMovimento/Boleto" and ".../PixCobranca",
//   their removal); a test control or the demo payer pays the PIX charge, and its payment entry
//   settles the receivable.
//
// Invariants:
// - A charge belongs to its company: another company's query or removal finds nothing.
// - A settled charge cannot be removed: the refusal carries the "personalizado" list the real
//   service sends; an amount that is not above zero is refused the same way.
#pragma once

#include <string>

namespace kv::sandbox {

class SandboxServer;

void RegisterCobrancas(SandboxServer& server);
// The demo: every PIX charge (the counter's instant charge and a receivable's charge) and every
// card-machine charge is paid `atrasoMs` (8 seconds by default) after it was made.
void SetDemoCobrancas(bool ligado, int atrasoMs = 8000);

// CRC16/CCITT-FALSE (polynomial 0x1021, initial 0xFFFF) as four upper-case hexadecimal digits: the
// check of a PIX copy-and-paste payload, computed over the payload up to and including "6304".
std::string Crc16Pix(const std::string& dados);
// A PIX copy-and-paste payload of `valor` reais for the transaction id `txid`.
std::string PayloadPix(double valor, const std::string& txid);

}  // namespace kv::sandbox
