// Where the program finds the maker's server and the other web addresses it talks to.
//
// `MontarUrlApi` gives the server's base address for an environment code: "S" the sandbox API host,
// "L" plain HTTP to the local machine on port 100, anything else (the program uses "P") production.
// One override (a setting, or the environment variable KORVESSA_API_URL) points every environment at
// another server, such as a sandbox on loopback; its host then counts as the server's own domain, so
// requests to it carry the origin parameter like requests to the real server do.
//
// Invariants:
// - Base addresses never end with "/"; callers append "/api/v1/...".
// - The configuration is process-wide and read under a lock, so workers may build addresses while a
//   screen changes a setting.
#pragma once

#include <string>
#include <vector>

namespace kv::sync {

struct ApiEndpoints {
  std::string production = "https://api.korvessa.com.br";
  std::string sandbox = "https://api-sandbox.korvessa.com.br";
  std::string local = "http://127.0.0.1:100";
  // Requests whose address contains one of these get "software_origem=KorvessaLocal".
  std::vector<std::string> serverDomains = {"korvessa.com.br"};
  // When non-empty, every environment uses this address.
  std::string overrideUrl;
  // The internet probe's address (a HEAD request; any status below 400 means online).
  std::string probeUrl = "https://www.google.com/";
  // The public lookups of the customer screens: postal codes ("/ws/{cep}/json/") and the two
  // company registries ("/cnpj/{cnpj}", and "/v1/cnpj/{cnpj}" as the fallback).
  std::string cepUrl = "https://viacep.com.br";
  std::string cnpjUrl = "https://publica.cnpj.ws";
  std::string cnpj2Url = "https://receitaws.com.br";
  // Extra CA bundle trusted for HTTPS (a test CA, for instance); empty: the system's store only.
  std::string caFile;
};

// The current configuration. The first call reads KORVESSA_API_URL, KORVESSA_PROBE_URL,
// KORVESSA_CA_BUNDLE, KORVESSA_CEP_URL, KORVESSA_CNPJ_URL and KORVESSA_CNPJ2_URL from the environment.
ApiEndpoints GetApiEndpoints();
void SetApiEndpoints(const ApiEndpoints& endpoints);
// Points every environment at `url` (empty: back to the built-in addresses).
void SetApiOverrideUrl(const std::string& url);

// The server's base address by environment code, followed by `path`.
std::string MontarUrlApi(const std::string& ambiente, const std::string& path = "");

// True when `url` is an address of the maker's server (built-in domain or the override's host).
bool IsServerAddress(const std::string& url);

// Percent-encodes a query value (RFC 3986 unreserved characters stay as they are).
std::string UrlEncode(const std::string& value);

}  // namespace kv::sync
