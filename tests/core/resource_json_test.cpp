#include <gtest/gtest.h>

#include "core/resource_json.h"

using namespace kv::core;

namespace {
Json J(const char* text) { return Json::parse(text); }
}  // namespace

TEST(JsonLeitura, TextReader) {
  struct {
    const char* doc;
    const char* path;
    const char* expected;
  } cases[] = {
      {R"({"a":5})", "a", "5"},
      {R"({"a":true})", "a", "true"},
      {R"({"a":null})", "a", ""},
      {R"({"a":{"b":1}})", "a", ""},
      {R"({"a":{"b":1}})", "a.b", "1"},
      {R"({"a":"ação"})", "a", "ação"},
      {R"({"registros":[{"venda":{"ven_numero":77}}]})", "registros[0].venda.ven_numero", "77"},
      {R"({"registros":[{"venda":1}]})", "registros[3].venda", ""},
      {R"({"a":[1]})", "a.b", ""},
      {R"({"A":1})", "a", ""},
      {R"([10,20])", "[1]", "20"},
      {R"({"a":12.5})", "a", "12.5"},
  };
  for (const auto& c : cases) EXPECT_EQ(PegarJsonTexto(J(c.doc), c.path), c.expected) << c.doc << " @ " << c.path;
  EXPECT_EQ(PegarJsonTexto(nullptr, "a"), "");
}

TEST(JsonLeitura, NumberReaders) {
  EXPECT_EQ(PegarJsonInteiro(J(R"({"q":"42"})"), "q"), 42);
  EXPECT_EQ(PegarJsonInteiro(J(R"({"q":12.5})"), "q"), 0);
  EXPECT_EQ(PegarJsonInteiro(J(R"({"q":"x"})"), "q"), 0);
  EXPECT_EQ(PegarJsonInteiro(J(R"({"q":false})"), "q"), 0);
  EXPECT_EQ(PegarJsonInteiro(J(R"({"q":true})"), "q"), 1);
  EXPECT_EQ(PegarJsonInteiro(J(R"({"q":3000000000})"), "q"), 0);
  EXPECT_EQ(PegarJsonInt64(J(R"({"q":3000000000})"), "q"), 3000000000LL);
  EXPECT_EQ(PegarJsonInteiro(J(R"({"q":[1]})"), "q"), 0);
  EXPECT_DOUBLE_EQ(PegarJsonFloat(J(R"({"v":"12.5"})"), "v"), 12.5);
  EXPECT_EQ(PegarJsonFloat(J(R"({"v":"12,5"})"), "v"), 0);
  EXPECT_DOUBLE_EQ(PegarJsonFloat(J(R"({"v":7})"), "v"), 7);
  EXPECT_EQ(PegarJsonFloat(J(R"({"v":{}})"), "v"), 0);
}

TEST(JsonLeitura, TryReaders) {
  std::string out = "old";
  EXPECT_FALSE(TentarPegarJsonTexto(J("{}"), "a", out));
  EXPECT_EQ(out, "");
  EXPECT_FALSE(TentarPegarJsonTexto(J(R"({"a":[1]})"), "a", out));
  out = "old";
  EXPECT_TRUE(TentarPegarJsonTexto(J(R"({"a":null})"), "a", out));
  EXPECT_EQ(out, "");
  const Json doc = J(R"({"a":{},"b":[1,2]})");
  const Json* arr = nullptr;
  EXPECT_FALSE(TentarPegarJsonArray(doc, "a", arr));
  EXPECT_EQ(arr, nullptr);
  EXPECT_TRUE(TentarPegarJsonArray(doc, "b", arr));
  ASSERT_NE(arr, nullptr);
  EXPECT_EQ(arr->size(), 2u);
}

TEST(JsonEscrita, ValidateAndEditMembers) {
  EXPECT_FALSE(ValidarJson(""));
  EXPECT_FALSE(ValidarJson("{"));
  EXPECT_TRUE(ValidarJson("[]"));
  EXPECT_TRUE(ValidarJson("123"));

  Json o = J(R"({"a":1,"b":2})");
  SubstituirParJsonTexto(&o, "a", "3");
  EXPECT_EQ(JsonParaTexto(o), R"({"b":2,"a":"3"})");
  SubstituirParJsonInteiro(&o, "b", 9);
  EXPECT_EQ(JsonParaTexto(o), R"({"a":"3","b":9})");
  EXPECT_EQ(SubstituirParJsonInteiro(nullptr, "a", 1), nullptr);
  Json e = Json::object();
  EXPECT_TRUE(RemoverParJson(&e, "a"));
  EXPECT_FALSE(RemoverParJson(nullptr, "a"));
  EXPECT_FALSE(RemoverParJson(&e, ""));
  AdicionarParJsonInteiro(e, "n", 4);
  AdicionarParJsonFloat(e, "f", 0.1 + 0.2);
  AdicionarParJsonFloat(e, "w", 2.0);
  EXPECT_EQ(JsonParaTexto(e), R"({"n":4,"f":0.3,"w":2})");
}

TEST(JsonEscrita, CompactAsciiText) {
  Json o = Json::object();
  o["m"] = "ação\n\t\x01";
  o["x"] = JsonNumero(1234567.891);
  o["bad"] = std::string("\xff\xfe");  // not UTF-8: replaced, never an error
  const std::string text = JsonParaTexto(o);
  EXPECT_EQ(text.find_first_of("\n\t\x01"), std::string::npos);
  EXPECT_NE(text.find(R"("m":"a\u00e7\u00e3o\n\t\u0001")"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("x":1234567.891)"), std::string::npos) << text;
  for (unsigned char c : text) EXPECT_LT(c, 128);
}
