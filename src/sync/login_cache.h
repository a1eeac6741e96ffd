// The cached server login: one file per user e-mail and environment in the data folder, holding the
// last accepted login answer with the password used (Base64) in its "senha".
//
// Invariants:
// - The user's folder name is derived from the e-mail, never taken as a path: bytes outside
//   [A-Za-z0-9@._+-] and a leading "." are written as "%XX", so no e-mail reaches outside the
//   logins folder; the same e-mail always gives the same folder.
// - Environment "S" uses "S_login.json"; every other environment "P_login.json".
// - Files are written with mode 0600 (their folders 0700), through a temporary file.
#pragma once

#include <string>

namespace kv::sync {

// "<data folder>/logins/<safe e-mail>/<S|P>_login.json"
std::string CaminhoLoginCache(const std::string& email, const std::string& ambiente);
// The folder name for an e-mail.
std::string PastaSeguraEmail(const std::string& email);
// Writes the cache file (creating its folder); false on failure.
bool SalvarLoginCache(const std::string& caminho, const std::string& texto);
void ApagarLoginCache(const std::string& caminho);

}  // namespace kv::sync
