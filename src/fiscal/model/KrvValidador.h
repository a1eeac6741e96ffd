// The document validator: check digits of CNPJ (numeric and alphanumeric), CPF, the state
// registration (IE) of each of the 27 states, GTIN and GS1 prefixes, and the modulo-11 digit
// calculator shared with the other fiscal checks.
// Invariants: pure functions; punctuation (". / -" and blanks) is ignored; nothing raises.
#pragma once

#include <string>
#include <string_view>

namespace kv::fiscal {

// Modulo-11 check digit: characters weighed from the rightmost leftwards with m1, m1+1, ..., m2,
// then m1 again, each counting its character code minus 48; r = sum mod 11; the digit is 0 when
// r is 0 or 1 and 11 - r otherwise.
int Modulo11(std::string_view s, int m1 = 2, int m2 = 9);

bool ValidarCNPJDocto(std::string_view cnpj);  // 14 characters; letters allowed in the first 12
bool ValidarCPFDocto(std::string_view cpf);
// State registration of the state; "ISENTO" is accepted for every state.
bool ValidarIEDocto(std::string_view ie, std::string_view uf);
bool ValidarGTINDocto(std::string_view gtin);         // 8, 12, 13 or 14 digits with a right digit
// Why a GTIN fails that check, in the operator's words; empty when it passes.
std::string ErroGTINDocto(std::string_view gtin);
bool ValidarPrefixoGTINDocto(std::string_view gtin);  // GS1 prefix assigned to a member organisation

// The validator object the fiscal checks go through: the kind of document, the document and its
// complement (the state abbreviation of a state registration). Validar() runs the check of that kind
// above and leaves MsgErro empty when the document passes.
enum class TKrvValTipoDocto { docCNPJ, docCPF, docInscEst, docGTIN, docPrefixoGTIN };

class TKrvValidador {
 public:
  TKrvValTipoDocto TipoDocto = TKrvValTipoDocto::docCNPJ;
  std::string Documento;
  std::string Complemento;
  std::string MsgErro;

  bool Validar();
};

// The check-digit calculator: Formula frModulo11 over Documento with the weights running from
// MultiplicadorInicial to MultiplicadorFinal (Modulo11 above).
enum class TKrvCalcDigitoFormula { frModulo11 };

class TKrvCalcDigito {
 public:
  std::string Documento;
  TKrvCalcDigitoFormula Formula = TKrvCalcDigitoFormula::frModulo11;
  int MultiplicadorInicial = 2;
  int MultiplicadorFinal = 9;

  int Calcular() const { return Modulo11(Documento, MultiplicadorInicial, MultiplicadorFinal); }
};

}  // namespace kv::fiscal
