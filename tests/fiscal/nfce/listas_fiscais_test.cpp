// The fixed code lists and the card-brand conversion.
#include <gtest/gtest.h>

#include <set>

#include "fiscal/nfce/listas_fiscais.h"
#include "fiscal/nfce/nfce_documento.h"

namespace kv::nfce {
namespace {

using namespace kv::fiscal;

TEST(ListasFiscais, QuantidadesOrdemEConteudo) {
  EXPECT_EQ(MontarJsonCfopVarejo().size(), 10u);
  EXPECT_EQ(MontarJsonCsosn().size(), 10u);
  const auto cst = MontarJsonCst();
  // Stops the test on a wrong size, because cst[14] below reads the last of the 15 entries by
  // position and the const array is not bounds-checked.
  ASSERT_EQ(cst.size(), 15u);
  std::set<std::string> codigos;
  for (const auto& c : cst) codigos.insert(c["value"].get<std::string>());
  for (const char* fora : {"01", "12", "13", "14", "21", "72", "73", "74", "80", "81"}) EXPECT_EQ(codigos.count(fora), 0u) << fora;
  // An ordered_json object compares its keys in order too, so "value" has to come before "label".
  EXPECT_EQ(cst[14], (nlohmann::ordered_json{{"value", "90"}, {"label", "90 - Outros"}}));

  const auto redes = MontarJsonRedesCartao();
  ASSERT_EQ(redes.size(), 97u);
  std::set<std::string> cnpjs;
  for (const auto& r : redes) {
    const std::string v = r["value"];
    EXPECT_EQ(v.size(), 14u) << r.dump();
    cnpjs.insert(v);
  }
  // Fewer than the 97 entries: 97 - 73 = 24 of them repeat a value already in the list, so a value
  // alone does not identify one label.
  EXPECT_EQ(cnpjs.size(), 73u);
  EXPECT_EQ(redes[0], (nlohmann::ordered_json{{"value", "02038232000164"}, {"label", "BIN"}}));
  EXPECT_EQ(redes[96]["label"], "MERCADO PAGO");
  EXPECT_EQ(MontarJsonCfopVarejo()[6]["value"], "5405");
  EXPECT_EQ(MontarJsonCsosn()[9]["label"], "900 - Outros");

  // Each call gives an array of its own.
  auto a = MontarJsonCsosn();
  a.clear();
  EXPECT_EQ(MontarJsonCsosn().size(), 10u);
}

TEST(ListasFiscais, BandeiraDoCartao) {
  // Upper-case text with more words after the brand still matches, but "visa" in lower case, an
  // empty text and an unlisted brand fall to bcOutros. One blank separates bcHipercard from
  // bcHiper.
  const std::pair<const char*, TpcnBandeiraCartao> casos[] = {
      {"VISA ELECTRON", bcVisa},   {"MAESTRO INTERNACIONAL", bcMasterCard}, {"MASTERCARD", bcMasterCard},
      {"HIPERCARD", bcHipercard},  {"HIPER CARD", bcHiper},                 {"ELO DEBITO", bcElo},
      {"VR BENEFICIOS", bcVR},     {"TICKET RESTAURANTE", bcTicket},        {"visa", bcOutros},
      {"", bcOutros},              {"AMEX", bcOutros},                      {"POLICARD", bcPolicard}};
  for (const auto& [texto, bandeira] : casos) EXPECT_EQ(StrToBandeiraCartaoXml(texto), bandeira) << texto;
}

}  // namespace
}  // namespace kv::nfce
