// Text forms shown and parsed all over the program: document numbers (CPF/CNPJ), postal codes,
// telephone numbers, money text, dates written out in Portuguese, digits-only and accent-free text,
// and filling to a length.
//
// Invariants:
// - No routine raises; bad input gives empty text, 0 or the input back, as each one states.
// - Texts are UTF-8; lengths and positions count characters, not bytes.
// - Numbers and dates use the program-wide pt-BR conventions (formato_br.h), never the system locale.
#pragma once

#include <QDate>
#include <QDateTime>
#include <string>

namespace kv::core {

// "Hoje às hh:nn:ss" for a moment of today, else "dd/mm/yyyy hh:nn:ss".
std::string FormatarDataHoraHoje(const QDateTime& when);
// "Quarta, 05 de março de 2025"; the plain "dd/mm/yyyy" when the date cannot be written out.
std::string FormatarDataPorExtenso(const QDate& date);

// Trimmed, upper-cased, only 0-9 and A-Z kept; when that is neither 11 nor 14 characters long,
// the text comes back unchanged.
std::string LimparCpfCnpj(const std::string& text);
// 000.000.000-00 for 11 characters, 00.000.000/0000-00 for 14 (letters pass), else empty.
std::string FormatarCpfCnpj(const std::string& text);
// Only the characters 0-9, in order.
std::string ExtrairDigitos(const std::string& text);
std::string ExtrairNumeros(const std::string& text);
// "(11) 9 8765-4321" for more than 10 characters, else "(11) 8765-4321"; empty stays empty.
std::string FormatarTelefone(const std::string& digits);
// The digits; with more than 4 of them, the form 00.000-000.
std::string FormatarCep(const std::string& text);
// The mask chosen by the number of digits (8 to 13), a leading 0 kept in front; other counts give
// the text as typed, and a text without digits gives empty text.
std::string AplicarMascaraTelefone(const std::string& text);
// "R$ 1.234,56" -> 1234.56; 0 when the rest is not a number.
double ConverterMoedaParaFloat(const std::string& text);
// " (text)" or empty for a blank text.
std::string FormatarEntreParenteses(const std::string& text);
// The number a sale or order goes by on screen and on paper, as stored: one the server has not
// numbered yet shows the device's negative number ("-7"), without blanks around it. Any other text
// comes back unchanged.
std::string FormatarNumeroVenda(const std::string& numero);
// A cash register's number in six digits ("000015"); one not numbered by the server yet as stored
// ("-1").
std::string FormatarNumeroCaixa(long long numero);
// Printout table: áàãâäÁÀÃÂÄéèêÉÈÊíìÍÌóòöõôÓÒÖÕÔúùüÚÙÜçÇñÑ one for one by plain letters.
std::string SubstituirCaracteresAcentuados(const std::string& text);
// Search/key table: the forty pairs of á..ç / Á..Ç (with ë î ï, without ù ü ñ).
std::string RemoverAcentos(const std::string& text);
// Cuts to `length`, or fills with `filler` on the left ("E"), right ("D") or alternately ("M").
std::string CompletarTexto(const std::string& text, int length, const std::string& mode,
                           const std::string& filler);
std::string CompletarZerosEsquerda(const std::string& text, int length);
std::string CompletarZerosEsquerdaInteiro(long long value, int length);
// Without leading "0"s; "0" when nothing is left.
std::string RemoverZerosEsquerda(const std::string& text);
std::string ConverterInteiroParaTexto(long long value, const std::string& fallback = "");
std::string RemoverCaracteresNulos(const std::string& text);
bool EhPar(long long value);

}  // namespace kv::core
