/*
 * Maps a payment classification code to a colour string, and a card network name to a CNPJ found
 * by scanning a constant table. Both look-ups are pure functions over constant data: an unlisted
 * code ends in the switch default, an unlisted name in an empty string. The order of the table is
 * part of the logic, because the scan stops at its first match.
 */
#include "core/formas_pagamento.h"

#include <cstring>

namespace kv::core {

// The strings carry eight hex digits, two more than a plain RGB colour. Most entries begin with
// AA; 7 begins with FF and 88 with 96, so those two do not share the common prefix. Codes 10 to 13
// fall through to one colour, and gaps in the numbering, such as 6 or 14, take the default.
std::string PegaCorFormaPgto(int classificacao) {
  switch (classificacao) {
    case 1: return "#AA88C273";
    case 2: return "#AAacc7d2";
    case 3: return "#AAa2d2df";
    case 4: return "#AA7AB2D3";
    case 5: return "#AAFD9191";
    case 7: return "#FF2DC2A0";
    case 10:
    case 11:
    case 12:
    case 13: return "#AAcca8a8";
    case 15: return "#AAF2BB7B";
    case 16: return "#AAabcaaf";
    case 17: return "#AAF5DD61";
    case 18: return "#AAC0C78C";
    case 19: return "#AACDC1FF";
    case 88: return "#96FF4B06";
    case 90: return "#AAFFFFDE";
    default: return "#AAD8D2C2";
  }
}

namespace {

struct Credenciadora {
  const char* inicio;
  const char* cnpj;  // empty: the network is known but has no number
};

// When one key is the beginning of another, the longer one must come first. "senffnet" stands
// before "senff" for this reason: in the opposite order a name starting with "senffnet" would stop
// at "senff" and get 11970623000103 instead of 03877288000175. Several keys may share a number, as
// "itau" and "iti" do. Keys are in lower case because the comparison is case-sensitive.
const Credenciadora kCredenciadoras[] = {
    {"bin", "02038232000164"},
    {"sipag", "02038232000164"},
    {"tribanco", "17351180000159"},
    {"mercado pago", "10573521000515"},
    {"bigcard", "04627085000193"},
    {"brasilcard", "03817702000150"},
    {"cabal", "03766873000106"},
    {"credpar", "07599577000100"},
    {"ecx", "71225700000122"},
    {"elavon", "12592831000189"},
    {"ecofrotas", "03506307000157"},
    {"jetpar", "12886711000194"},
    {"usacard", "08011683000194"},
    {"rede", "01425787000104"},
    {"repon", "65697260000103"},
    {"senffnet", "03877288000175"},
    {"siga", "04966359000179"},
    {"sodexo", "69034668000156"},
    {"stone", "16501555000157"},
    {"tecban", "51427102000129"},
    {"ticket", "47866934000174"},
    {"valeshop", "02561118000114"},
    {"visa", "01027058000191"},
    {"banrisul", "92702067000196"},
    {"cshop", "62895230000113"},
    {"policard", ""},
    {"fancard", "09205425000101"},
    {"bancred", "08602597000156"},
    {"bcard", "03847413000102"},
    {"accord", "60539095000148"},
    {"coopercr", "36767291000195"},
    {"orgcard", "36767291000195"},
    {"getnet", "10440482000154"},
    {"repom", "12815827000132"},
    {"vlcard", "00604122000197"},
    {"muxx", "06167186000154"},
    {"tktcar", "47866934000174"},
    {"premmia", ""},
    {"neus", "04815773000187"},
    {"algorix", "05903733000150"},
    {"senff", "11970623000103"},
    {"verycard", ""},
    {"fillip", ""},
    {"libcard", "09370323000141"},
    {"libercard", "09370323000141"},
    {"rv", "05022353000106"},
    {"fstdata", "04962772000165"},
    {"fdcorban", "04962772000165"},
    {"conduct", "03645772000179"},
    {"credsyst", "04670195000138"},
    {"icards", "01583361000170"},
    {"infocards", "01583361000170"},
    {"nddcargo", "06255692000103"},
    {"vero", "92702067000196"},
    {"global", "17887874000105"},
    {"gax", "28653025000103"},
    {"dmcard", "16581207000137"},
    {"ctf", "72840002000108"},
    {"tktlog", "03506307000157"},
    {"vcmais", ""},
    {"safra", "58160789000128"},
    {"pagseg", "08561701000101"},
    {"beblue", "20551972000181"},
    {"mercpag", "10573521000191"},
    {"fepas", ""},
    {"accentiv", "59158642000166"},
    {"aspeb", "34889238000131"},
    {"fleetcof", "72840002000108"},
    {"valleexp", "27175514000134"},
    {"goldicar", "20217208000174"},
    {"fleetcor", "72840002000108"},
    {"greencar", "92559830000171"},
    {"fleetcar", ""},
    {"daycard", "08644984000155"},
    {"greencf", ""},
    {"verdecar", "01722480000167"},
    {"hubprepa", "23484182000119"},
    {"goodcard", "10956143000125"},
    {"jgv", ""},
    {"softlab", ""},
    {"nucash", ""},
    {"veloe", "04740876000125"},
    {"izpay", "24734420000160"},
    {"bancopan", "59285411000113"},
    {"wizeo", "69034668000156"},
    {"valorem", "18488755000495"},
    {"alelo", "04740876000125"},
    {"vee", "26401688000105"},
    {"passepay", ""},
    {"itau", "60701190000104"},
    {"iti", "60701190000104"},
    {"demo", "06167186000154"},
    {"c6bank", "31872495000172"},
    {"ame", "32778350000170"},
    {"pagbank", "08561701000101"},
    {"rappi", "26900161000125"},
    {"banesecard", "03847413000102"},
    {"c6pix", "31872495000172"},
    {"pix c6 bank", "31872495000172"},
    {"pix cielo", "01027058000191"},
    {"pix itau", "60701190000104"},
    {"cardse", "04962772000165"},
    {"c6pay", "31872495000172"},
    {"cielo conecta", "01027058000191"},
    {"credishop", "62895230000547"},
    {"pix sicoob", "02038232000164"},
};

}  // namespace

std::string BuscarCnpjCredenciadora(const std::string& nomeRede) {
  for (const auto& c : kCredenciadoras) {
    // rfind with position 0 can match only at the start, so it works as a prefix test. For "rede",
    // find accepts any position, and table order still applies: "stone rede" resolves to "rede",
    // which is listed before "stone", while "sipag rede" resolves to "sipag", which is listed
    // earlier.
    const bool match = std::strcmp(c.inicio, "rede") == 0 ? nomeRede.find(c.inicio) != std::string::npos
                                                         : nomeRede.rfind(c.inicio, 0) == 0;
    // An entry with an empty number also ends the search, so the caller cannot tell a listed
    // network without a number from an unlisted one.
    if (match) return c.cnpj;
  }
  return {};
}

}  // namespace kv::core
