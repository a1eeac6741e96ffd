// Whole-file text reading and writing, and the small URL helpers used by downloads and caches.
//
// Invariants:
// - Reading decodes by byte-order mark, else UTF-8, else (bytes that are not UTF-8) Windows-1252;
//   a missing file reads as empty text.
// - Writing creates missing folders and replaces the file with UTF-8 without a byte-order mark,
//   through a temporary file, so a failed write never leaves half a file.
#pragma once

#include <string>

namespace kv::core {

std::string LerArquivoTexto(const std::string& path);
// False when the path is empty or the file cannot be written. `privateFile` creates it with mode 0600.
bool SalvarArquivoTexto(const std::string& path, const std::string& text, bool privateFile = false);

// The text after the last "/" or ":" (the whole text when there is neither).
std::string ExtrairNomeArquivoUrl(const std::string& url);
// Up to and including the third "/" (scheme, host and the slash after it); the whole text when it has fewer.
std::string ExtrairBaseUrl(const std::string& url);
// True for texts starting with http://, https:// or ftp:// (letter case ignored).
bool EhUrl(const std::string& text);

}  // namespace kv::core
