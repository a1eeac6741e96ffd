// The tax-authority stand-in's check of an emitter's state registration: one registration of each
// state's published form is valid there; a changed check digit, a wrong prefix or length, and
// another state's number are not.
#include <gtest/gtest.h>

#include "inscricao_estadual.h"

namespace kv::fakesefaz {
namespace {

struct Caso {
  const char* uf;
  const char* ie;
};

// Registrations each state gives as examples of its form (both forms where two are in use).
const Caso kValidas[] = {
    {"AC", "0100482300112"}, {"AL", "240000048"},     {"AP", "030123459"},      {"AM", "999999990"},
    {"BA", "12345663"},      {"BA", "61234557"},      {"BA", "100000306"},      {"CE", "060000015"},
    {"DF", "0730000100109"}, {"ES", "999999990"},     {"GO", "109876547"},      {"MA", "120000385"},
    {"MT", "00130000019"},   {"MS", "283115947"},     {"MG", "0623079040081"},  {"PA", "159999995"},
    {"PB", "060000015"},     {"PR", "1234567850"},    {"PE", "032141840"},      {"PE", "18100100000049"},
    {"PI", "012345679"},     {"RJ", "99999993"},      {"RN", "200400401"},      {"RN", "2000400400"},
    {"RS", "2243658792"},    {"RO", "00000000625213"}, {"RR", "240066281"},     {"SC", "251040852"},
    {"SP", "110042490114"},  {"SE", "271234563"},     {"TO", "29010227836"},    {"TO", "290227836"},
};

TEST(InscricaoEstadual, EachStatesFormIsValidThereAndAnyChangedDigitIsNot) {
  for (const Caso& c : kValidas) {
    const std::string ie = c.ie;
    EXPECT_TRUE(InscricaoEstadualValida(ie, c.uf)) << c.uf << " " << ie;
    // Every digit that takes part in a check: changing the last one always breaks it.
    std::string outra = ie;
    outra.back() = outra.back() == '9' ? '0' : outra.back() + 1;
    EXPECT_FALSE(InscricaoEstadualValida(outra, c.uf)) << c.uf << " " << outra;
  }
}

TEST(InscricaoEstadualRecusa, FirstCheckDigitsPrefixesLengthsAndOtherStates) {
  const Caso invalidas[] = {
      {"SP", "110042491114"},    // the ninth digit (the first check digit) changed
      {"MG", "0623079040091"},   // the first of two check digits changed
      {"PR", "1234567860"},      // likewise
      {"AC", "0200482300112"},   // not "01"
      {"DF", "0830000100109"},   // not "07"
      {"MA", "130000385"},       // not "12"
      {"AL", "241000048"},       // not a company kind of Alagoas
      {"TO", "29040227836"},     // eleven digits with no company kind
      {"RO", "101625213"},       // the form retired for the fourteen digits
      {"SP", "11004249011"},     // one digit short
      {"RS", "110042490114"},    // São Paulo's number in Rio Grande do Sul
      {"SP", "2243658792"},      // and the other way round
      {"PR", "ISENTO"},
      {"SP", "110.042.490.114"}, // the layout carries digits only
      {"XX", "110042490114"},
      {"SP", ""},
  };
  for (const Caso& c : invalidas) EXPECT_FALSE(InscricaoEstadualValida(c.ie, c.uf)) << c.uf << " " << c.ie;
}

}  // namespace
}  // namespace kv::fakesefaz
