// Checks of the document and code numbers that customer entry, company data and product screens
// accept: CPF, CNPJ (numeric and alphanumeric), mobile and landline telephones, decimal numbers typed
// with a comma, NCM and CEST codes.
//
// Invariants:
// - No check raises; a text that cannot be valued is simply false.
// - Repeated-digit numbers (000.000.000-00 … 999.999.999-99 and the 14-digit likes) are refused even
//   though their check digits add up.
#pragma once

#include <string>

namespace kv::core {

bool ValidarCpfCnpj(const std::string& text);
bool ValidarCpf(const std::string& text);
bool ValidarCnpj(const std::string& text);
// A CNPJ character's value in the check sums: digits their value, letters code - 48 ("A" is 17).
// Raises std::invalid_argument("Caractere inválido no CNPJ.") for anything else.
int ValorCaractereCnpj(char c);
bool ValidarCelular(const std::string& text);
bool ValidarTelefoneFixo(const std::string& text);
bool ValidarNumeroDecimal(const std::string& text);
bool ContemSomenteDigitos(const std::string& text);
bool ValidarNcm(const std::string& text);
bool ValidarCest(const std::string& text);

}  // namespace kv::core
