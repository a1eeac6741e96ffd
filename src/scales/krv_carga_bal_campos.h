// The fixed-width fields of the scale load files, written in Windows-1252 bytes, and the record builder
// that refuses numbers which do not fit.
//
// Invariants:
// - Texts are converted to Windows-1252 before they are measured, so a width counts characters as
//   the scale reads them (one byte each); "?" stands for a character the code page lacks.
// - T, Z and the helpers cut a longer text to its width (the leading characters); N, S, V, D and the
//   price fields never cut: a number that does not fit, or is negative, is reported to the generation
//   and the field is filled with zeros so the line keeps its width.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "scales/krv_carga_bal.h"

namespace kv::scales::campos {

// UTF-8 to Windows-1252 ("?" for what the code page lacks); ASCII passes through untouched.
std::string Cp1252(std::string_view utf8);
// One character (a UTF-16 code unit, 0 included) as Windows-1252.
std::string Caractere(char16_t c);
// Characters of a UTF-8 text.
size_t Caracteres(std::string_view utf8);

// T(w): padded on the right with `fill`, or cut to its first w characters.
std::string CompletarDireita(std::string_view texto, size_t w, char fill = ' ');
// Z(w) and S-like filling: padded on the left with `fill`, or cut to its first w characters.
std::string CompletarEsquerda(std::string_view texto, size_t w, char fill = '0');
// The text up to the last blank within its first w characters when longer than w (see the .cpp).
std::string TruncarNaPalavra(std::string_view texto, size_t w);
// The characters before the first blank; the whole text when it has none.
std::string PrimeiraPalavra(std::string_view texto);
// Sum of the 16-bit code units of a text, given as the Windows-1252 bytes it is written in.
int64_t SomarCaracteres(std::string_view cp1252);
// Amount times 10^d, truncated toward zero (d <= 0 means times 1).
int64_t FormatarValor(CargaBalCurrency valor, int d);
// A double first rounded to four decimals (halves to even), then as FormatarValor.
int64_t FormatarValorDouble(double valor, int d);
// Bytes folded to lower case for the case-insensitive merging of equal lines (ASCII and the
// Windows-1252 Latin letters).
std::string Dobrar(std::string_view cp1252);
void DobrarNoLugar(std::string& cp1252);
bool IguaisSemCaixa(std::string_view a, std::string_view b);

}  // namespace kv::scales::campos
