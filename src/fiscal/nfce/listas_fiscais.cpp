#include "fiscal/nfce/listas_fiscais.h"

#include <initializer_list>
#include <utility>

namespace kv::nfce {

namespace {

core::Json Lista(std::initializer_list<std::pair<const char*, const char*>> itens) {
  core::Json a = core::Json::array();
  for (const auto& [valor, rotulo] : itens) a.push_back({{"value", valor}, {"label", rotulo}});
  return a;
}

}  // namespace

core::Json MontarJsonCfopVarejo() {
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

}  // namespace kv::nfce
