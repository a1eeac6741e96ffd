// Code pages of the printer path. Text enters as UTF-8 and becomes bytes of Windows-1252 (the
// single-byte page the layouts are written for); those bytes are then written in the printer's
// code page (CP437, 850, 852, 860, 1252 through glibc iconv, or UTF-8), or reduced to plain ASCII.
//
// Invariants:
// - ASCII bytes (0..127) pass every conversion unchanged, so tags and commands survive it.
// - A character the target cannot hold becomes "?"; nothing is dropped.
// - Bytes that are not valid UTF-8 are taken as Windows-1252 bytes as they are.
#pragma once

#include <string>

#include "printing/krv_pos_types.h"

namespace kv::printing {

ByteString Utf8ParaCp1252(const std::string& texto);
std::string Cp1252ParaUtf8(const ByteString& bytes);
ByteString Cp1252ParaPagina(const ByteString& bytes, TKrvPosPaginaCodigo pagina);
// pcNone: accented Latin letters to their base letter, and any byte then not printable ASCII,
// backspace, LF or CR to a space.
ByteString Cp1252ParaAscii(const ByteString& bytes);

}  // namespace kv::printing
