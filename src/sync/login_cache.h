// The cached server login: one file per user e-mail and environment in the data folder, holding the
// last accepted login answer with the password used (Base64) in its "senha".
//
// Invariants:
// - The user's folder name is derived from the e-mail, never taken as a path: bytes outside
//   [A-Za-z0-9@._+-] and a leading "." are written as "%XX", and an empty e-mail is "%", so no
//   e-mail names the data folder itself or reaches outside it (the log-off removes the user's folder
//   whole); the same e-mail always gives the same folder.
// - Environment "S" uses "S_login.json"; every other environment "P_login.json".
// - Files are written with mode 0600 (their folders 0700), through a temporary file.
#pragma once

#include <string>

namespace kv::sync {

// "<data folder>/<safe e-mail>/<S|P>_login.json"
std::string CaminhoLoginCache(const std::string& email, const std::string& ambiente);
// Earlier versions kept the file under "<data folder>/logins/": moved to its place when it is not
// there yet, so that a user signed in before the update keeps the offline sign-in.
void MoverLoginCacheAntigo(const std::string& email, const std::string& ambiente);
// The log-off's removal of the user's cached logins (both environments, and an earlier version's
// folder, which would otherwise be moved back at the next sign-in).
void ApagarPastaLoginCache(const std::string& email);
// The folder name for an e-mail.
std::string PastaSeguraEmail(const std::string& email);
// Writes the cache file (creating its folder); false on failure.
bool SalvarLoginCache(const std::string& caminho, const std::string& texto);
void ApagarLoginCache(const std::string& caminho);

}  // namespace kv::sync
