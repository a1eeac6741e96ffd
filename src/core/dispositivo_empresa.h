// This device's id for a company, as the server gave it at the last login: the cached login holds an
// array "usuario_empresa" whose entries carry "use_empresa_idpk" and "dispositivo.dis_idpk".
//
// Invariants:
// - The first entry of the company decides; a missing or malformed login gives empty text.
// - The synchronisation layer names the cached login file (DefinirArquivoLoginCache); without it
//   every company reads as having no device id.
#pragma once

#include <string>

namespace kv::core {

void DefinirArquivoLoginCache(const std::string& path);
std::string ArquivoLoginCache();
// From the cached login text.
std::string DispositivoDoLogin(const std::string& loginJson, const std::string& empresaIdpk);
// From the cached login file.
std::string DispositivoDaEmpresa(const std::string& empresaIdpk);

}  // namespace kv::core
