// Stand-ins for the three public lookup services the customer screens use: a postal-code service
// ("/ws/{8 digits}/json/") and two company-registry services ("/cnpj/{14}" and "/v1/cnpj/{14}").
// They answer with the members the program reads, for addresses in the sample shop's cities.
//
// Invariants:
// - An unknown postal code answers 200 with {"erro": "true"}, as the public service does.
// - The first registry answers 404 for a CNPJ it does not hold; the second answers 429 with its
//   rate-limit text for the CNPJ "99999999000191" (scripted refusal) and 404 for other unknown ones.
// - Each service also answers through the sandbox's scripted faults (delay, hang, drop, nonjson).
#pragma once

namespace kv::sandbox {

class SandboxServer;

void RegisterConsultas(SandboxServer& server);

}  // namespace kv::sandbox
