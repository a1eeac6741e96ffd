// The Windows-1252 code page, for the few files the program reads or writes in it (old text files,
// payment and scale exchange files).
//
// Invariants:
// - Decoding maps all 256 bytes (the five undefined ones to U+FFFD).
// - Encoding writes "?" for characters the code page lacks.
#pragma once

#include <string>

namespace kv::core {

std::string Cp1252ParaUtf8(const std::string& bytes);
std::string Utf8ParaCp1252(const std::string& utf8);

}  // namespace kv::core
