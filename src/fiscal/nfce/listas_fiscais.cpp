/*
 * Turns literal tables of code and text pairs into JSON arrays. The public functions each hand
 * their table to one local helper, which fixes the shape of the entries, so a change of key or
 * layout is made in a single place. No state is kept between calls and nothing is read from disk
 * or database: the array is built anew from the literals at each call. Codes are text throughout,
 * so leading zeros survive, and the order of a table is the order of its array.
 */
#include "fiscal/nfce/listas_fiscais.h"

#include <initializer_list>
#include <utility>

namespace kv::nfce {

namespace {

// Walks the pairs in the order written, with neither sorting nor removal of repeats, so a code
// given twice yields two entries. The pair "40", "40 - Isenta" becomes an object with "value" "40"
// and "label" "40 - Isenta".
core::Json Lista(std::initializer_list<std::pair<const char*, const char*>> itens) {
  // Created as an array from the start, so that a table without pairs would still give an empty
  // array.
  core::Json a = core::Json::array();
  // The two inner pairs become the named keys of one object. Renaming a key here renames it in all
  // four lists at once.
  for (const auto& [valor, rotulo] : itens) a.push_back({{"value", valor}, {"label", rotulo}});
  return a;
}

}  // namespace

// The code stands twice in each row, alone as the value and again at the head of the label, so a
// changed code has to be changed in both places. The rows go by ascending code.
core::Json MontarJsonCfopVarejo() {
  // Long labels are split into adjacent literals, which the compiler joins with nothing between
  // them. The blank at a break therefore has to stay inside one of the pieces, or "consignação"
  // and "mercantil" would run together.
  return Lista({
      {"5101", "5101 - Venda de produção do estabelecimento."},
      {"5102", "5102 - Venda de mercadoria de terceiros."},
      {"5103", "5103 - Venda de produção do estabelecimento efetuada fora do estabelecimento."},
      {"5104", "5104 - Venda de mercadoria adquirida ou recebida de terceiros, efetuada fora do estabelecimento."},
      {"5115", "5115 - Venda de mercadoria adquirida ou recebida de terceiros, recebida anteriormente em consignação "
               "mercantil."},
      {"5403", "5403 - Venda de mercadoria adquirida ou recebida de terceiros¹ em operação com mercadoria sujeita ao "
               "regime de ST, na condição de contribuinte substituto."},
      {"5405", "5405 - Venda de mercadoria adquirida ou recebida de terceiros em operação com mercadoria sujeita ao "
               "regime de ST, na condição de contribuinte substituto."},
      {"5656", "5656 - Venda de combustível ou lubrificante de terceiros, destinados a consumidor final."},
      {"5667", "5667 - Venda de combustível ou lubrificante a consumidor ou usuário final estabelecida em outra UF."},
      {"5949", "5949 - Outra saída de mercadoria ou prestação de serviço não especificada."},
  });
}

// The document builder's csosns table maps these same ten codes. A code added here alone would
// reach the document as csosnVazio, so both tables have to grow together.
core::Json MontarJsonCsosn() {
  return Lista({
      {"101", "101 - Tributada pelo Simples Nacional COM permissão de crédito"},
      {"102", "102 - Tributada pelo Simples Nacional SEM permissão de crédito"},
      {"103", "103 - Isenção do ICMS no Simples Nacional para faixa de receita bruta"},
      {"201", "201 - Tributada pelo Simples Nacional COM permissão de crédito e com cobrança de ICMS por Substituição "
              "Tributária"},
      {"202", "202 - Tributada pelo Simples Nacional SEM permissão de crédito e com cobrança de ICMS por Substituição "
              "Tributária"},
      {"203", "203 - Isenção do ICMS no Simples Nacional para faixa de receita bruta e com cobrança de ICMS por "
              "Substituição Tributária"},
      {"300", "300 - Imune"},
      {"400", "400 - Não tributada pelo Simples Nacional"},
      {"500", "500 - ICMS cobrado anteriormente por Substituição tributária ou por antecipação"},
      {"900", "900 - Outros"},
  });
}

// The values keep two characters, "00" and "02" included, while the document builder compares them
// as numbers, where "02" matches 2. Its table knows one code more, 45, which is not offered here;
// a code added here and not there would end as cstVazio.
core::Json MontarJsonCst() {
  return Lista({
      {"00", "00 - Tributada integralmente"},
      {"02", "02 - Tributação monofásica própria sobre combustíveis"},
      {"10", "10 - Tributada e com cobrança de ICMS por substituição tributária"},
      {"15", "15 - Tributação monofásica própria e com responsabilidade pela retenção sobre combustíveis"},
      {"20", "20 - Com redução da base de cálculo"},
      {"30", "30 - Isenta ou não tributada e com cobrança de ICMS por substituição tributária"},
      {"40", "40 - Isenta"},
      {"41", "41 - Não tributada"},
      {"50", "50 - Suspensão"},
      {"51", "51 - Diferimento"},
      {"53", "53 - Tributação monofásica sobre combustíveis com recolhimento diferido"},
      {"60", "60 - ICMS cobrando anteriormente por substituição tributária"},
      {"61", "61 - Tributação monofásica sobre combustíveis cobrada anteriormente"},
      {"70", "70 - Com redução da base de cálculo e cobrança de ICMS por substituição tributária"},
      {"90", "90 - Outros"},
  });
}

// The card networks with the CNPJ of their acquirer: 97 names, 73 distinct CNPJ (several names
// share one acquirer).
core::Json MontarJsonRedesCartao() {
  // Since several rows share a value, the value alone cannot tell which name was picked; one CNPJ
  // stands in three rows running, and code that needs the network has to keep the label too. The
  // CNPJ is bare digits held as text, because many begin with a zero. The rows follow no sorting
  // by name or number, and a row added or removed alters the counts stated above and in the
  // header.
  return Lista({
      {"02038232000164", "BIN"},
      {"02038232000164", "SIPAG"},
      {"02038232000164", "SICOOB"},
      {"17351180000159", "TRIBANCO"},
      {"04627085000193", "BIGCARD"},
      {"03817702000150", "BRASILCARD"},
      {"03766873000106", "CABAL"},
      {"07599577000100", "CREDPAR"},
      {"71225700000122", "ECX"},
      {"12592831000189", "ELAVON"},
      {"03506307000157", "ECOFROTAS"},
      {"03506307000157", "TICKETLOG"},
      {"12886711000194", "JETPAR"},
      {"08011683000194", "USACARD"},
      {"01425787000104", "REDE"},
      {"01425787000104", "REDECARD"},
      {"65697260000103", "REPON"},
      {"03877288000175", "SENFFNET"},
      {"04966359000179", "SIGA"},
      {"69034668000156", "SODEXO"},
      {"69034668000156", "WIZEO"},
      {"16501555000157", "STONE"},
      {"51427102000129", "TECBAN"},
      {"47866934000174", "TICKET"},
      {"47866934000174", "TKTCAR"},
      {"02561118000114", "VALESHOP"},
      {"01027058000191", "VISA"},
      {"01027058000191", "CIELO"},
      {"01027058000191", "PIX CIELO"},
      {"92702067000196", "BANRISUL"},
      {"92702067000196", "VERO"},
      {"62895230000113", "CSHOP"},
      {"09205425000101", "FANCARD"},
      {"08602597000156", "BANCRED"},
      {"03847413000102", "BCARD"},
      {"03847413000102", "BANESECARD"},
      {"60539095000148", "ACCORD"},
      {"36767291000195", "COOPERCR"},
      {"36767291000195", "ORGCARD"},
      {"10440482000154", "GETNET"},
      {"12815827000132", "REPOM"},
      {"00604122000197", "VLCARD"},
      {"06167186000154", "MUXX"},
      {"06167186000154", "DEMO"},
      {"04815773000187", "NEUS"},
      {"05903733000150", "ALGORIX"},
      {"11970623000103", "SENFF"},
      {"09370323000141", "LIBCARD"},
      {"09370323000141", "LIBERCARD"},
      {"05022353000106", "RV"},
      {"04962772000165", "FIRST DATA"},
      {"04962772000165", "CARDSE"},
      {"04962772000165", "FDCORBAN"},
      {"03645772000179", "CONDUCTOR"},
      {"04670195000138", "CREDSYSTEM"},
      {"01583361000170", "INFOCARDS"},
      {"06255692000103", "NDDCARGO"},
      {"17887874000105", "GLOBAL"},
      {"28653025000103", "GAX"},
      {"16581207000137", "DMCARD"},
      {"72840002000108", "CTF"},
      {"72840002000108", "FLEETCOR"},
      {"72840002000108", "FLEETCOF"},
      {"58160789000128", "SAFRA"},
      {"58160789000128", "SAFRAPAY"},
      {"08561701000101", "PAGSEGURO"},
      {"08561701000101", "PAGBANK"},
      {"20551972000181", "BEBLUE"},
      {"10573521000191", "MERCPAG"},
      {"59158642000166", "ACCENTIV"},
      {"34889238000131", "ASPEB"},
      {"27175514000134", "VALLEEXP"},
      {"20217208000174", "GOLDICAR"},
      {"92559830000171", "GREENCAR"},
      {"08644984000155", "DAYCARD"},
      {"01722480000167", "VERDECAR"},
      {"23484182000119", "HUBPREPA"},
      {"10956143000125", "GOODCARD"},
      {"27509356000101", "RVCARDS"},
      {"13147504000180", "REDEUSE"},
      {"04740876000125", "VELOE"},
      {"04740876000125", "ALELO"},
      {"24734420000160", "IZPAY"},
      {"59285411000113", "BANCO PAN"},
      {"09437293000143", "REDETREL"},
      {"18488755000495", "VALOREM"},
      {"26401688000105", "VEE"},
      {"60701190000104", "ITAU"},
      {"60701190000104", "ITI"},
      {"60701190000104", "PIX ITAU"},
      {"31872495000172", "C6 BANK"},
      {"31872495000172", "PIX C6"},
      {"31872495000172", "C6 PAY"},
      {"32778350000170", "AME"},
      {"26900161000125", "RAPPI"},
      {"62895230000547", "CREDISHOP"},
      {"10573521000515", "MERCADO PAGO"},
  });
}

}  // namespace kv::nfce
