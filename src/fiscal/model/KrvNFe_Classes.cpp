/*
 * Gives a new document its starting values and turns a vehicle's fuel code into its description.
 */
#include "fiscal/model/KrvNFe_Classes.h"

namespace kv::fiscal {

TNFe::TNFe() {
  infNFe.Versao = 0;
  Emit.EnderEmit.xPais = "BRASIL";
  // A party abroad needs both the country name and this code replaced.
  Emit.EnderEmit.cPais = 1058;
  Dest.EnderDest.xPais = "BRASIL";
  Dest.EnderDest.cPais = 1058;
}

std::string TveicProd::CombDescricao() const {
  static const char* const kDescricoes[] = {
      "01 - ALCOOL",
      "02 - GASOLINA",
      "03 - DIESEL",
      "04 - GASOGENIO",
      "05 - GAS METANO",
      "06 - ELETRICO/FONTE INTERNA",
      "07 - ELETRICO/FONTE EXTERNA",
      "08 - GASOL/GAS NATURAL COMBUSTIVEL",
      "09 - ALCOOL/GAS NATURAL COMBUSTIVEL",
      "10 - DIESEL/GAS NATURAL COMBUSTIVEL",
      "11 - VIDE/CAMPO/OBSERVACAO",
      "12 - ALCOOL/GAS NATURAL VEICULAR",
      "13 - GASOLINA/GAS NATURAL VEICULAR",
      "14 - DIESEL/GAS NATURAL VEICULAR",
      "15 - GAS NATURAL VEICULAR",
      "16 - ALCOOL/GASOLINA",
      "17 - GASOLINA/ALCOOL/GAS NATURAL",
      "18 - GASOLINA/ELETRICO",
  };
  const int n = StrToIntDef(tpComb, 0);
  // The index is the code less one: "03" parses to 3 and picks "03 - DIESEL". Text that is no
  // number becomes 0 and is returned unchanged.
  if (n >= 1 && n <= 18) return kDescricoes[n - 1];
  return tpComb;
}

}  // namespace kv::fiscal
