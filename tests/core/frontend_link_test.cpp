/*
 * Checks two JSON builders: the link that carries login data to the web front end, and the
 * flattening of nested component groups. The link's setters chain, and getEncode then packs the
 * fields as Base64 JSON behind "?encode=". Both tests compare serialized text, so key order and
 * escapes count as well as values.
 */
#include <gtest/gtest.h>

#include "core/dm.h"
#include "core/frontend_link.h"
#include "core/resource_base64.h"

using namespace kv::core;
using Json = nlohmann::ordered_json;

TEST(FrontendLink, EncodesTheDocumentInOrderOnOneLine) {
  // The company id decides its own JSON form: blank drops the key, "12a" is quoted, and numeric
  // text goes in unquoted exactly as typed, so "12.50" keeps its trailing zero.
  struct Case {
    std::string id;
    std::string json;
  } cases[] = {
      {"42", R"({"email":"ana@loja.com.br","senha":"s\u00e9nha","empresa_idpk":42,"redirect":"/vendas"})"},
      {"  ", R"({"email":"ana@loja.com.br","senha":"s\u00e9nha","redirect":"/vendas"})"},
      {"12a", R"({"email":"ana@loja.com.br","senha":"s\u00e9nha","empresa_idpk":"12a","redirect":"/vendas"})"},
      {"12.50", R"({"email":"ana@loja.com.br","senha":"s\u00e9nha","empresa_idpk":12.50,"redirect":"/vendas"})"},
  };
  for (const Case& c : cases) {
    auto link = TFrontendLink::New();
    link->setEmail("ana@loja.com.br").setSenha("sénha").setEmpresaIdpk(c.id).setRedirect("/vendas");
    std::string url = link->getEncode("https://app.exemplo.com.br/auth/login");
    const std::string prefix = "https://app.exemplo.com.br/auth/login?encode=";
    ASSERT_EQ(url.substr(0, prefix.size()), prefix);
    std::string b64 = url.substr(prefix.size());
    // Base64 encoders often wrap long output, and a line break would cut the address.
    EXPECT_EQ(b64.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(DecodificarBase64(b64), c.json) << c.id;
  }
  EXPECT_EQ(TFrontendLink::New()->setEmail("x").getEncode(""), "");
  // Control characters always go as four-digit escapes, never the short forms.
  std::string url = TFrontendLink::New()->setEmail("a").setSenha("p\tw\n").setEmpresaIdpk("7").setRedirect("/").getEncode("u");
  // The 9 skipped characters are "u?encode=", the one-letter address plus the parameter name.
  EXPECT_EQ(DecodificarBase64(url.substr(9)), R"({"email":"a","senha":"p\u0009w\u000a","empresa_idpk":7,"redirect":"/"})");
}

// Groups vanish and their children take their place at any depth; a group without components adds
// nothing. An empty or null input gives null, not an empty array.
TEST(MontarPropriedades, FlattensGroupsInOrderWithoutTouchingTheInput) {
  Json in = Json::parse(R"([
    {"key":"a"},
    {"type":"group","components":[{"key":"b"},{"type":"group","components":[{"key":"c"}]},{"key":"d"}]},
    {"type":"group"},
    {"key":"e","type":"text"}])");
  Json copy = in;
  Json out = TDM::MontarPropriedades(in);
  EXPECT_EQ(out.dump(), R"([{"key":"a"},{"key":"b"},{"key":"c"},{"key":"d"},{"key":"e","type":"text"}])");
  EXPECT_EQ(in, copy);
  EXPECT_TRUE(TDM::MontarPropriedades(Json::array()).is_null());
  EXPECT_TRUE(TDM::MontarPropriedades(Json()).is_null());
}
