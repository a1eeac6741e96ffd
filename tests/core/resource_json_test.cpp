/*
 * Pins down how JSON is read by path, converted, edited and written. The reading cases feed small
 * documents to the readers and expect an empty text or a zero where the value is missing or does
 * not fit, not an error. A separate case follows numbers through ParseJson, which keeps the digits
 * as received for reading while dump writes its own form. The writing cases check the order of
 * members after an edit and that the final text is compact ASCII.
 */
#include <gtest/gtest.h>

#include "core/resource_json.h"

using namespace kv::core;

namespace {
Json J(const char* text) { return Json::parse(text); }
}  // namespace

TEST(JsonLeitura, TextReader) {
  // A dot enters an object and [n] picks an element. A missing index, a name asked of an array,
  // another letter case, a null and a whole object all read as empty text.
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

// A number read as text gives its digits as the server wrote them; the value stays a number and is
// written back as before.
TEST(JsonLeitura, ANumberReadAsTextKeepsItsReceivedDigits) {
  struct {
    const char* numero;
    const char* texto;     // read as text
    const char* reescrito; // written back
  } casos[] = {
      {"12.50", "12.50", "12.5"},
      {"100", "100", "100"},
      {"1e2", "1e2", "100.0"},
      {"1E+2", "1E+2", "100.0"},
      {"-0.10", "-0.10", "-0.1"},
      {"12.5", "12.5", "12.5"},
      {"9223372036854775807", "9223372036854775807", "9223372036854775807"},
      {"18446744073709551615", "18446744073709551615", "18446744073709551615"},
      {"123456789012345678901234567890", "123456789012345678901234567890", "1.2345678901234568e+29"},
      {"-99999999999999999999", "-99999999999999999999", "-1e+20"},
  };
  // Each number is placed both inside an array element and at the top level, so the kept digits
  // are checked at both depths. 1e2 is held as a floating value and is therefore written back as
  // 100.0, while 100 stays an integer.
  for (const auto& c : casos) {
    const std::string doc = std::string(R"({"r":[{"v":)") + c.numero + R"(,"w":"x"}],"n":)" + c.numero + "}";
    bool ok = false;
    const Json j = ParseJson(doc, &ok);
    ASSERT_TRUE(ok) << doc;
    EXPECT_EQ(PegarJsonTexto(j, "r[0].v"), c.texto) << c.numero;
    EXPECT_EQ(PegarJsonTexto(j, "n"), c.texto) << c.numero;
    EXPECT_EQ(j["n"].dump(), c.reescrito) << c.numero;
    EXPECT_EQ(j.dump(), std::string(R"({"r":[{"v":)") + c.reescrito + R"(,"w":"x"}],"n":)" + c.reescrito + "}");
    // A copy reads as the same number (its own node carries no received digits; a node at a freed
    // place only takes digits written for the same value).
    const Json copia = j;
    // The two sides are compared as numbers, since the copy may spell the same value differently,
    // such as 12.5 for 12.50.
    EXPECT_EQ(Json::parse(PegarJsonTexto(copia, "n")), j["n"]) << c.numero;
  }
  // A node that took another value at the same place is not given the old digits.
  bool ok = false;
  Json j = ParseJson(R"({"p":12.50})", &ok);
  // 12.75 differs from the 12.5 that was parsed here, so the stored 12.50 no longer applies.
  j["p"] = 12.75;
  EXPECT_EQ(PegarJsonTexto(j, "p"), "12.75");
  // A repeated key keeps the last value, read as the library writes it.
  j = ParseJson(R"({"p":1.50,"p":2.50,"q":3.50})", &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(PegarJsonTexto(j, "p"), "2.5");
  // Not JSON stays not JSON.
  ParseJson("{\"a\":12.50", &ok);
  EXPECT_FALSE(ok);
  ParseJson("12.50 x", &ok);
  EXPECT_FALSE(ok);
}

TEST(JsonLeitura, NumberReaders) {
  EXPECT_EQ(PegarJsonInteiro(J(R"({"q":"42"})"), "q"), 42);
  EXPECT_EQ(PegarJsonInteiro(J(R"({"q":12.5})"), "q"), 0);
  EXPECT_EQ(PegarJsonInteiro(J(R"({"q":"x"})"), "q"), 0);
  EXPECT_EQ(PegarJsonInteiro(J(R"({"q":false})"), "q"), 0);
  EXPECT_EQ(PegarJsonInteiro(J(R"({"q":true})"), "q"), 1);
  // 3000000000 is above 2147483647, so the 32-bit reader gives 0 instead of a wrapped number; the
  // 64-bit one below returns it whole.
  EXPECT_EQ(PegarJsonInteiro(J(R"({"q":3000000000})"), "q"), 0);
  EXPECT_EQ(PegarJsonInt64(J(R"({"q":3000000000})"), "q"), 3000000000LL);
  EXPECT_EQ(PegarJsonInteiro(J(R"({"q":[1]})"), "q"), 0);
  EXPECT_DOUBLE_EQ(PegarJsonFloat(J(R"({"v":"12.5"})"), "v"), 12.5);
  // A decimal comma makes the whole text invalid: the result is 0, not the 12 before the comma.
  EXPECT_EQ(PegarJsonFloat(J(R"({"v":"12,5"})"), "v"), 0);
  EXPECT_DOUBLE_EQ(PegarJsonFloat(J(R"({"v":7})"), "v"), 7);
  EXPECT_EQ(PegarJsonFloat(J(R"({"v":{}})"), "v"), 0);
}

TEST(JsonLeitura, TryReaders) {
  std::string out = "old";
  // The output is cleared even on failure, so no old value survives a missing member.
  EXPECT_FALSE(TentarPegarJsonTexto(J("{}"), "a", out));
  EXPECT_EQ(out, "");
  EXPECT_FALSE(TentarPegarJsonTexto(J(R"({"a":[1]})"), "a", out));
  out = "old";
  // A null member counts as found, with empty text, unlike a missing one.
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
  // Replacing removes the member and adds it again at the end, so a moves behind b.
  EXPECT_EQ(JsonParaTexto(o), R"({"b":2,"a":"3"})");
  SubstituirParJsonInteiro(&o, "b", 9);
  EXPECT_EQ(JsonParaTexto(o), R"({"a":"3","b":9})");
  EXPECT_EQ(SubstituirParJsonInteiro(nullptr, "a", 1), nullptr);
  Json e = Json::object();
  // Removing a key that is not there still succeeds; false is kept for a null object or an empty
  // key.
  EXPECT_TRUE(RemoverParJson(&e, "a"));
  EXPECT_FALSE(RemoverParJson(nullptr, "a"));
  EXPECT_FALSE(RemoverParJson(&e, ""));
  AdicionarParJsonInteiro(e, "n", 4);
  AdicionarParJsonFloat(e, "f", 0.1 + 0.2);
  AdicionarParJsonFloat(e, "w", 2.0);
  // 0.1 + 0.2 is 0.30000000000000004 as a double, yet it is written as 0.3, and a whole value
  // loses its fraction.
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
  // The byte is taken as unsigned because a plain char may be negative above 127 and would then
  // pass the comparison.
  for (unsigned char c : text) EXPECT_LT(c, 128);
}
