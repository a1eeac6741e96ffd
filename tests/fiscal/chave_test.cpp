// The access key: building with its check digit and random code, checking, and taking apart.
#include <gtest/gtest.h>

#include "fiscal/model/KrvDFeUtil.h"

using namespace kv::fiscal;

namespace {
// A key has room for the year and month alone, so this date shows up as 2503 at offsets 2-5.
const TDateTime kMarco2025 = EncodeDateTime(2025, 3, 10, 10, 0, 0);
}

TEST(Chave, BuildsTheDocumentedKey) {
  // The fields join as 35, 2503, 11222333000181, 65, 001, 000000123, 1, 12345670 and the check
  // digit. With modulo-11 weights 2 to 9 from the right the sum is 477, remainder 4, so the digit
  // is 11 - 4 = 7.
  std::string chave = GerarChaveAcesso(35, kMarco2025, "11.222.333/0001-81", 1, 123, 1, 12345670, 65);
  EXPECT_EQ(chave, "35250311222333000181650010000001231123456707");
  EXPECT_EQ(chave.substr(0, 43), "3525031122233300018165001000000123112345670");
  EXPECT_TRUE(ValidarChave(chave));
  EXPECT_TRUE(ValidarChave("NFe" + chave));
  // Punctuation does not matter; a CPF stands in 10-20 after three zeros.
  EXPECT_EQ(GerarChaveAcesso(35, kMarco2025, "11222333000181", 1, 123, 1, 12345670, 65), chave);
  // Series 920 marks a CPF issuer, which is what lets the extractor below drop the three padding
  // zeros.
  std::string cpf = GerarChaveAcesso(35, kMarco2025, "123.456.789-09", 920, 5, 1, 12345670, 55);
  EXPECT_EQ(cpf.substr(6, 14), "00012345678909");
  EXPECT_EQ(ExtrairCNPJCPFChave(cpf), "12345678909");
  EXPECT_TRUE(ValidarChave(cpf));
}

TEST(Chave, CodeZeroIsReplacedAndOddCodesAreWrittenAsTheyStand) {
  // The replacement code is random, so one passing key would prove little; each round also checks
  // that the code differs from the document number.
  for (int i = 0; i < 200; ++i) {
    std::string chave = GerarChaveAcesso(35, kMarco2025, "11222333000181", 1, 45678901, 1, 0, 65);
    int codigo = ExtrairCodigoChave(chave);
    EXPECT_TRUE(ValidarCodigoDFe(codigo, 45678901, 8)) << codigo;
    EXPECT_TRUE(ValidarChave(chave));
  }
  // Unlike 0, -2 asks for no random code and fills the field with zeros.
  EXPECT_EQ(GerarChaveAcesso(35, kMarco2025, "11222333000181", 1, 123, 1, -2, 65).substr(35, 8), "00000000");
  // The extra digit takes the first of the eight code places, so 12345670 loses its last digit and
  // the field reads 51234567.
  std::string extra = GerarChaveAcesso(35, kMarco2025, "11222333000181", 1, 123, 1, 12345670, 65, 5);
  EXPECT_EQ(extra.substr(35, 1), "5");
  EXPECT_EQ(extra.substr(36, 7), "1234567");
  // Too long numbers keep their first digits.
  EXPECT_EQ(GerarChaveAcesso(35, kMarco2025, "11222333000181", 1, 1234567890, 1, 12345670, 65).substr(25, 9),
            "123456789");
}

TEST(Chave, ForbiddenCodes) {
  EXPECT_FALSE(ValidarCodigoDFe(123, 123, 8));
  // Codes are judged padded to the given width: 1234567 is refused as 01234567, and 90123456 as a
  // run that wraps from 9 to 0. Document number 1 matches none of them, so the refusal comes from
  // the pattern.
  for (int c : {0, 11111111, 99999999, 12345678, 90123456, 1234567}) EXPECT_FALSE(ValidarCodigoDFe(c, 1, 8)) << c;
  for (int c : {0, 1111111, 123456, 9012345}) EXPECT_FALSE(ValidarCodigoDFe(c, 1, 7)) << c;
  EXPECT_TRUE(ValidarCodigoDFe(12345670, 1, 8));
  EXPECT_TRUE(ValidarCodigoDFe(1111111, 1, 8));  // the 7-digit list does not apply to 8 digits
}

TEST(Chave, Validation) {
  const std::string nt = "41180678393592000146558900000006041028190697";
  EXPECT_TRUE(ValidarChave(nt));
  std::string trocado = nt;
  trocado[43] = '8';
  EXPECT_FALSE(ValidarChave(trocado));
  std::string mes13 = "35251311222333000181650010000001231123456707";
  int dv;
  // A new month changes the weighted sum, so the digit is recalculated to leave the month as the
  // only fault.
  ASSERT_TRUE(CalcularDVChave(dv, mes13.substr(0, 43)));
  mes13[43] = char('0' + dv);
  EXPECT_FALSE(ValidarChave(mes13));  // right digit, impossible month
  EXPECT_FALSE(ValidarChave(nt.substr(0, 43)));
  EXPECT_FALSE(ValidarChave(nt.substr(0, 43) + "X"));
  EXPECT_FALSE(ValidarChave(""));
  EXPECT_FALSE(ValidarAAMM("2513"));
  EXPECT_FALSE(ValidarAAMM("25a1"));
  EXPECT_TRUE(ValidarAAMM("9912"));
}

TEST(Chave, CheckDigitIgnoresLetterCaseInBuilderAndChecker) {
  // An alphanumeric CNPJ given in lower case builds the same key as in upper case.
  std::string a = GerarChaveAcesso(35, kMarco2025, "12.abc.345/01de-35", 1, 1, 1, 12345670, 65);
  std::string b = GerarChaveAcesso(35, kMarco2025, "12.ABC.345/01DE-35", 1, 1, 1, 12345670, 65);
  EXPECT_EQ(a, b);
  EXPECT_TRUE(ValidarChave(a));
  int d1, d2;
  // The check digit is left out, since the calculation takes the first 43 characters.
  std::string corpo = b.substr(0, 43);
  std::string lower = corpo;
  for (char& c : lower) c = static_cast<char>(std::tolower(c));
  ASSERT_TRUE(CalcularDVChave(d1, corpo));
  ASSERT_TRUE(CalcularDVChave(d2, lower));
  EXPECT_EQ(d1, d2);
  EXPECT_EQ(d1, b[43] - '0');
}

TEST(Chave, ExtractorsAndTheirLayouts) {
  EXPECT_EQ(ExtrairChaveAcesso("NFe35250311222333000181650010000001231123456707"),
            "35250311222333000181650010000001231123456707");
  // An event Id comes back with all 52 digits: event type 110111, the 44-digit key and sequence
  // 01. The key is not cut out of it.
  EXPECT_EQ(ExtrairChaveAcesso("ID11011135250311222333000181650010000001231123456707" "01"),
            "11011135250311222333000181650010000001231123456707" "01");
  EXPECT_EQ(ExtrairChaveAcesso("abc"), "");
  EXPECT_EQ(ExtrairChaveAcesso("A1B2"), "");
  const std::string k = "35250311222333000181650010000001231123456707";
  EXPECT_EQ(ExtrairUFChave(k), 35);
  EXPECT_EQ(ExtrairModeloChave(k), "65");
  EXPECT_EQ(ExtrairSerieChave(k), 1);
  EXPECT_EQ(ExtrairTipoEmissaoChave(k), 1);
  EXPECT_EQ(ExtrairCodigoChave(k), 12345670);
  EXPECT_EQ(ExtrairDigitoChave(k), 7);
  EXPECT_EQ(ExtrairCNPJCPFChave(k), "11222333000181");
  // Model 59: nine-digit series, no emission type, six-digit code.
  const std::string sat = "35250311222333000181599000012340001236543219";
  // Offsets 22-30 hold the series, 31-36 the number and 37-42 the code, so the model must be known
  // before these fields are cut.
  EXPECT_EQ(ExtrairSerieChave(sat), 900001234);
  EXPECT_EQ(ExtrairTipoEmissaoChave(sat), 0);
  EXPECT_EQ(ExtrairCodigoChave(sat), 654321);
  // Models 55/65: series 910-969 means a CPF issuer, other series a CNPJ.
  std::string s920 = GerarChaveAcesso(35, kMarco2025, "11222333000181", 920, 1, 1, 12345670, 55);
  std::string s970 = GerarChaveAcesso(35, kMarco2025, "11222333000181", 970, 1, 1, 12345670, 55);
  // The series alone decides: a CNPJ under series 920 still loses its first three digits, giving
  // 22333000181, while 970 lies just past the range.
  EXPECT_EQ(ExtrairCNPJCPFChave(s920), s920.substr(9, 11));
  EXPECT_EQ(ExtrairCNPJCPFChave(s970), "11222333000181");
  // The code field is numeric here; the letters stand in the model, which selects the layout.
  EXPECT_THROW(ExtrairCodigoChave("35250311222333000181XX0010000001231123456707"), EConvertError);
  EXPECT_THROW(ExtrairCodigoChave(""), EConvertError);
}
