// Base64 of files, byte buffers and texts, MIME style: standard alphabet with "=" padding, broken into
// lines of 76 characters joined by CR LF. Decoding ignores line breaks and white space.
//
// Invariants:
// - Encoding of an empty input, or of a blank path, is empty text.
// - DecodificarBase64 raises std::invalid_argument for text that is not Base64.
#pragma once

#include <string>

namespace kv::core {

std::string ConverterArquivoEmBase64(const std::string& path);
std::string ConverterStreamEmBase64(const std::string& bytes);
std::string CodificarBase64(const std::string& text);
std::string DecodificarBase64(const std::string& base64);

}  // namespace kv::core
