// Loads the sandbox's sample shop (or a shop made from it) into the local database opened by the
// process-wide data module and opens it as the program does: the operator as the open user, this
// device (id 1) in the cached login, the company loaded with its fiscal module configured.
// Shared by the NFC-e tests and the NFC-e benchmark.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace kv::nfce::test {

// Inserts the rows of the tables the NFC-e module reads (dates in the sample's day/month/year form).
void CarregarLoja(const nlohmann::ordered_json& loja);
// The open user, the device in a cached login under `pasta`, and company 1 loaded.
void AbrirLoja(const std::string& pasta);

}  // namespace kv::nfce::test
