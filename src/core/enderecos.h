// Base addresses of the outside services that core reaches (card-machine identity, token and document
// services and the store's project, messaging
// send link, file downloads through them), kept in one place so that tests and the demo point them
// at loopback.
//
// Invariants:
// - A name resolves, in this order, to the value set with DefinirEnderecoBase, to the environment
//   variable KORVESSA_URL_<NAME> (upper case), and to the built-in default.
// - Addresses are stored without a trailing "/".
#pragma once

#include <string>

namespace kv::core {

// Known names.
inline constexpr const char* kEnderecoIdentidadePos = "identidade_pos";       // card-machine sign-in host
inline constexpr const char* kChaveIdentidadePos = "identidade_pos_chave";    // its web API key (also the token service's)
inline constexpr const char* kEnderecoTokenPos = "token_pos";                 // card-machine token refresh host
inline constexpr const char* kEnderecoLojaPos = "loja_pos";                   // card-machine cloud document store host
inline constexpr const char* kProjetoLojaPos = "loja_pos_projeto";            // the store's project id
inline constexpr const char* kEnderecoWhatsapp = "whatsapp";                  // messaging send link host

std::string EnderecoBase(const std::string& name);
void DefinirEnderecoBase(const std::string& name, const std::string& value);

}  // namespace kv::core
