// Field validators and the document validator (CNPJ, CPF, state registrations, GTIN).
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <optional>

#include "fiscal/model/KrvDFeUtil.h"
#include "fiscal/model/KrvValidador.h"
#include "support/test_env.h"

using namespace kv::fiscal;

// In an alphanumeric CNPJ each character counts as its ASCII code less 48, so A is 17. For
// 12ABC34501DE the weights 5 to 2 and then 9 to 2 give 459, which leaves 8 modulo 11, and 11 - 8 =
// 3. With that 3 appended the second sum is 424, which leaves 6 and gives 5, hence the ending 35.
TEST(Validadores, CnpjCpfAndGtin) {
  EXPECT_TRUE(ValidarCNPJ("12.ABC.345/01DE-35"));
  EXPECT_TRUE(ValidarCNPJ("11.222.333/0001-81"));
  EXPECT_FALSE(ValidarCNPJ("11.222.333/0001-82"));
  // All zeros satisfy the modulo 11 arithmetic, so this number has to be refused by a rule of its
  // own.
  EXPECT_FALSE(ValidarCNPJ("00000000000000"));
  EXPECT_FALSE(ValidarCNPJ("1122233300018"));
  // The A in twelfth place is allowed; the B stands where the first check digit belongs.
  EXPECT_FALSE(ValidarCNPJ("11222333000AB1"));  // letters only in the first twelve
  EXPECT_TRUE(ValidarCPF("123.456.789-09"));
  EXPECT_FALSE(ValidarCPF("123.456.789-08"));
  // Repeated ones also pass the arithmetic (the first sum is 54, which leaves 10 and gives 1), so
  // they need their own refusal too.
  EXPECT_FALSE(ValidarCPF("111.111.111-11"));
  EXPECT_TRUE(ValidarCNPJouCPF("12345678909"));
  EXPECT_TRUE(ValidarCNPJouCPF("11222333000181"));
  EXPECT_TRUE(ValidarGTIN("7891000315507"));
  EXPECT_FALSE(ValidarGTIN("7891000315508"));
  EXPECT_TRUE(ValidarGTIN("96385074"));        // GTIN-8
  EXPECT_TRUE(ValidarGTIN("036000291452"));    // GTIN-12
  EXPECT_TRUE(ValidarGTIN("17891000315504"));  // GTIN-14
  // The words a document carries in place of a code are not a valid GTIN for this function.
  EXPECT_FALSE(ValidarGTIN("SEM GTIN"));
  // Twelve digits is an accepted length, so this fails on arithmetic: the first eleven give 83
  // with weights 3 and 1 from the right and call for a 7, not the final 0.
  EXPECT_FALSE(ValidarGTIN("789100031550"));   // 12 digits, wrong digit
  // The reason the validator gives, which the writer's GTIN alert carries.
  EXPECT_EQ(ErroGTINDocto("7891000315507"), "");
  EXPECT_EQ(ErroGTINDocto("7891000315508"), "Dígito verificador do GTIN inválido");
  // Thirteen characters long, so the letter and not the length is what gets reported.
  EXPECT_EQ(ErroGTINDocto("789100031550X"), "GTIN deve conter somente dígitos");
  EXPECT_EQ(ErroGTINDocto("7891000315"), "GTIN deve ter 8, 12, 13 ou 14 dígitos");
  EXPECT_TRUE(ValidarPrefixoGTIN("7891000315507"));
  EXPECT_FALSE(ValidarPrefixoGTIN("2001000315507"));  // restricted circulation
}

// Each row holds a valid registration and the same one with its last digit moved by one, so the
// check digit alone separates them. For AL, 24000004 with weights 9 to 2 sums 58; 58 times 10
// leaves 8 modulo 11, hence 240000048. The punctuation differs by state and must not matter.
TEST(Validadores, StateRegistrationOfEveryState) {
  struct Caso {
    const char* uf;
    const char* valida;
    const char* invalida;
  } casos[] = {
      {"AC", "01.004.823/001-12", "01.004.823/001-13"}, {"AL", "240000048", "240000049"},
      {"AP", "030123459", "030123458"},                 {"AM", "999999990", "999999991"},
      {"BA", "123456-63", "123456-64"},                 {"CE", "06000001-5", "06000001-6"},
      {"DF", "07.300001.001-09", "07.300001.001-08"},   {"ES", "999999990", "999999991"},
      {"GO", "10.987.654-7", "10.987.654-8"},           {"MA", "120000385", "120000386"},
      {"MT", "0013000001-9", "0013000001-8"},           {"MS", "283115947", "283115948"},
      {"MG", "062.307.904/0081", "062.307.904/0082"},   {"PA", "15-999999-5", "15-999999-6"},
      {"PB", "06000001-5", "06000001-4"},               {"PR", "123.45678-50", "123.45678-51"},
      {"PE", "0321418-40", "0321418-41"},               {"PI", "012345679", "012345678"},
      {"RJ", "99.999.99-3", "99.999.99-4"},             {"RN", "20.040.040-1", "20.040.040-2"},
      {"RS", "224/3658792", "224/3658793"},             {"RO", "0000000062521-3", "0000000062521-4"},
      {"RR", "24006628-1", "24006628-2"},               {"SC", "251.040.852", "251.040.853"},
      {"SP", "110.042.490.114", "110.042.490.115"},     {"SE", "27123456-3", "27123456-4"},
      {"TO", "29.01.022783-6", "29.01.022783-7"},
  };
  for (auto& c : casos) {
    EXPECT_TRUE(ValidarIE(c.valida, c.uf)) << c.uf << " " << c.valida;
    EXPECT_FALSE(ValidarIE(c.invalida, c.uf)) << c.uf << " " << c.invalida;
  }
  // Other accepted forms.
  EXPECT_TRUE(ValidarIE("P-01100424.3/002", "SP"));
  // Fourteen digits, where the table's row for PE has nine: one state can have several lengths,
  // each with its own rule. RN, BA and RO follow with second lengths of theirs.
  EXPECT_TRUE(ValidarIE("18.1.001.0000004-9", "PE"));
  EXPECT_TRUE(ValidarIE("20.0.040.040-0", "RN"));
  EXPECT_TRUE(ValidarIE("100000306", "BA"));
  EXPECT_TRUE(ValidarIE("101.62521-3", "RO"));
  // The word for an exempt taxpayer is accepted in place of a number, while empty text is not.
  EXPECT_TRUE(ValidarIE("ISENTO", "SP"));
  EXPECT_FALSE(ValidarIE("", "SP"));
  EXPECT_FALSE(ValidarIE("110042490114", "XX"));
  // This is the SP number from the table, refused under RJ: the state picks the rule, and no other
  // state's rule is tried.
  EXPECT_FALSE(ValidarIE("110042490114", "RJ"));
}

TEST(Validadores, DatedNumbersFollowTheCurrentYear) {
  // Pins the year the validators compare with, so the numbers below do not expire as time passes.
  // The setting outlives the call, so the test ends by setting it to 0.
  DefinirAnoAtualValidadores(2026);
  // Empty text and all zeros both mean that no number was given, and pass.
  EXPECT_TRUE(ValidarNumeroRE(""));
  EXPECT_TRUE(ValidarNumeroRE("000000000000"));
  for (auto re : {"250000000001", "260000000999", "270000000500"}) EXPECT_TRUE(ValidarNumeroRE(re)) << re;
  // In order: a year too far back, a serial of zero, eleven digits instead of twelve, and a letter
  // among the digits.
  for (auto re : {"240000000001", "260000000000", "26000000001", "2600000000a1"}) EXPECT_FALSE(ValidarNumeroRE(re)) << re;
  EXPECT_TRUE(ValidarDrawback("260000019"));
  EXPECT_FALSE(ValidarDrawback("260000018"));
  EXPECT_TRUE(ValidarDrawback("20260000019"));  // eleven digits lose the first two
  // The span of years is wider than for the RE number: 24 is already refused there in 2026 but
  // lies inside the span here.
  EXPECT_FALSE(ValidarDrawback("230000019"));   // year outside 24-28
  DefinirAnoAtualValidadores(0);
}

TEST(Validadores, CodedFieldChecks) {
  EXPECT_TRUE(ValidarRECOPI("00000000000000000109"));
  EXPECT_FALSE(ValidarRECOPI("00000000000000000108"));
  // Weights 9 to 2 over 12345678 sum 156, which leaves 2 modulo 11, so the ninth digit is 11 - 2 =
  // 9.
  EXPECT_TRUE(ValidarISUF("123456789"));
  EXPECT_TRUE(ValidarISUF("12.3456.78-9"));
  EXPECT_FALSE(ValidarISUF("123456780"));
  EXPECT_FALSE(ValidarISUF("12345678"));
  EXPECT_TRUE(ValidarNVE("AB1234"));
  EXPECT_FALSE(ValidarNVE("A12345"));
  EXPECT_FALSE(ValidarNVE("AB123"));
  EXPECT_TRUE(ValidarItemListaServicos(1401));
  EXPECT_FALSE(ValidarItemListaServicos(1707));
  EXPECT_FALSE(ValidarItemListaServicos(14));  // never a partial match
  // The result has three states: 1 for a known code, 0 for none given and -1 for an unknown one,
  // so it must not be used as a plain bool.
  EXPECT_EQ(ValidarCodigoPais(1058), 1);
  EXPECT_EQ(ValidarCodigoPais(0), 0);
  EXPECT_EQ(ValidarCodigoPais(1), -1);
  // As an int the code has lost its leading zero, and the lookup must still find it among
  // four-digit codes.
  EXPECT_EQ(ValidarCodigoPais(132), 1);  // 0132
  EXPECT_TRUE(ValidarCodigoUF(91));
  EXPECT_TRUE(ValidarCodigoUF(90));
  EXPECT_FALSE(ValidarCodigoUF(10));
  EXPECT_TRUE(ValidarUF("EX"));
  EXPECT_FALSE(ValidarUF("sp"));
  EXPECT_FALSE(ValidarUF(""));
  // Empty text and "P." would both be found inside a dotted list of states, so whole two-letter
  // codes have to be compared.
  EXPECT_FALSE(ValidarUF("P."));
  // 2201919 is an official code that breaks the check digit rule: its first six digits call for a
  // 1. 9999999 stands for a place abroad. Both pass as exceptions.
  for (int m : {9999999, 2201919, 3550308, 4106902, 5300108}) EXPECT_TRUE(ValidarMunicipio(m)) << m;
  // 2201911 has the digit the arithmetic asks for and is still refused, since the real
  // municipality uses 2201919. The last value has six digits instead of seven.
  for (int m : {2201911, 3500000, 3550309, 1234567, 355030}) EXPECT_FALSE(ValidarMunicipio(m)) << m;
  // Model 2 may be referenced from layout 4.00 on, while model 1 is already accepted in 3.10.
  EXPECT_FALSE(ValidarModeloNFRef(2, 3.10));
  EXPECT_TRUE(ValidarModeloNFRef(2, 4.00));
  EXPECT_TRUE(ValidarModeloNFRef(1, 3.10));
  // With the flag set, a number is trimmed and padded to three digits; text such as S/N is just
  // trimmed, as happens to everything when the flag is off.
  EXPECT_EQ(FormatarNumeroEndereco(true, " 7 "), "007");
  EXPECT_EQ(FormatarNumeroEndereco(true, "12"), "012");
  EXPECT_EQ(FormatarNumeroEndereco(true, "123"), "123");
  EXPECT_EQ(FormatarNumeroEndereco(true, " S/N "), "S/N");
  EXPECT_EQ(FormatarNumeroEndereco(false, " 7 "), "7");
}

TEST(Validadores, MunicipalityLookups) {
  std::string pasta = kv::test::NewTempDir("ibge");
  // Starts with a value so that the test can see the lookup clear it.
  std::string uf = "x";
  // A code whose first two digits are no state code never touches the table (no file needed).
  EXPECT_EQ(ObterNomeMunicipio(1000000, uf, pasta, true), "");
  EXPECT_EQ(uf, "");
  // A missing table raises only when asked to.
  EXPECT_THROW(ObterNomeMunicipio(3550308, uf, pasta, true), EKrvDFeException);
  EXPECT_EQ(ObterNomeMunicipio(3550308, uf, pasta, false), "");
  {
    // The inner block closes the file, so its rows are on disk before anything reads them.
    std::ofstream f(pasta + "/KrvIBGE.txt");
    f << "3550308;São Paulo;35;SP\n4106902;Curitiba;41;PR\n3509502;Campinas;35;SP\n";
  }
  // The lookups that must succeed use a folder no earlier call has asked about, so they hold
  // whether or not a failed load is remembered.
  std::string pasta2 = kv::test::NewTempDir("ibge2");
  {
    std::ofstream f(pasta2 + "/KrvIBGE.txt");
    f << "3550308;São Paulo;35;SP\n4106902;Curitiba;41;PR\n3509502;Campinas;35;SP\n";
  }
  EXPECT_EQ(ObterNomeMunicipio(4106902, uf, pasta2, true), "Curitiba");
  EXPECT_EQ(uf, "PR");
  // Names match without regard to accents or letter case, but within the given state: Curitiba
  // asked for in SP gives 0.
  EXPECT_EQ(ObterCodigoMunicipio("sao paulo", "SP", pasta2), 3550308);
  EXPECT_EQ(ObterCodigoMunicipio("CAMPINAS", "SP", pasta2), 3509502);
  EXPECT_EQ(ObterCodigoMunicipio("Curitiba", "SP", pasta2), 0);
}

// The table shipped with the program answers when the data folder has none, and every code in it
// carries a valid check digit.
TEST(Validadores, ShippedMunicipalityTable) {
  std::string uf;
  EXPECT_EQ(ObterNomeMunicipio(5300108, uf, "", true), "Brasília");
  EXPECT_EQ(uf, "DF");
  EXPECT_EQ(ObterNomeMunicipio(4314902, uf, "", true), "Porto Alegre");
  EXPECT_EQ(ObterCodigoMunicipio("sao paulo", "SP", ""), 3550308);
  EXPECT_EQ(ObterCodigoMunicipio("Mojuí dos Campos", "PA", ""), 1504752);
  std::ifstream f(std::string(KV_SOURCE_DIR) + "/resources/fiscal/KrvIBGE.txt");
  ASSERT_TRUE(f.good());
  std::string linha;
  int municipios = 0;
  while (std::getline(f, linha)) {
    if (linha.empty() || linha[0] == '#') continue;
    ++municipios;
    // The code is the text before the first semicolon; a row that does not begin with a number
    // makes stoi throw and fails the test.
    const int codigo = std::stoi(linha.substr(0, linha.find(';')));
    EXPECT_TRUE(ValidarMunicipio(codigo)) << linha;
  }
  // Guards against a row lost or added, which the check digits cannot reveal.
  EXPECT_EQ(municipios, 5570);
}

TEST(Validadores, SignatureTemplateAndXmlHelpers) {
  EXPECT_TRUE(XmlEstaAssinado("<NFe><Signature xmlns=\"x\"/></NFe>"));
  EXPECT_TRUE(XmlEstaAssinado("<signature>"));
  EXPECT_FALSE(XmlEstaAssinado("<NFe><infNFe/></NFe>"));

  const std::string uri = "NFe35250311222333000181650010000001231123456707";
  std::string sha1 = SignatureElement(uri, true, "", dgstSHA1, "", false);
  // The template is compared byte for byte, including the blank before each "/>" and the empty
  // digest, signature and certificate elements that signing has to fill.
  EXPECT_EQ(sha1,
            "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
            "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\" />"
            "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\" />"
            "<Reference URI=\"#" + uri + "\"><Transforms>"
            "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\" />"
            "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\" />"
            "</Transforms><DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\" />"
            "<DigestValue></DigestValue></Reference></SignedInfo><SignatureValue></SignatureValue>"
            "<KeyInfo><X509Data><X509Certificate></X509Certificate></X509Data></KeyInfo></Signature>");
  // Turning the second argument off leaves out the X509Data block, and turning the last one on
  // selects exclusive canonicalization. The Id texts bring their own leading blank because they
  // are inserted as they stand.
  std::string sha256 = SignatureElement(uri, false, " Id=\"S1\"", dgstSHA256, " Id=\"V1\"", true);
  EXPECT_NE(sha256.find("xmldsig-more#rsa-sha256"), std::string::npos);
  EXPECT_NE(sha256.find("xmlenc#sha256"), std::string::npos);
  EXPECT_NE(sha256.find("xml-exc-c14n#"), std::string::npos);
  EXPECT_NE(sha256.find("xmldsig#\" Id=\"S1\">"), std::string::npos);
  EXPECT_NE(sha256.find("<SignatureValue Id=\"V1\">"), std::string::npos);
  EXPECT_EQ(sha256.find("X509Data"), std::string::npos);
  // A digest other than the two supported ones falls back to the SHA-1 template.
  EXPECT_EQ(SignatureElement(uri, true, "", dgstMD5), sha1);
  // An empty URI is written without "#", which in XML Signature refers to the whole document.
  EXPECT_NE(SignatureElement("", true).find("<Reference URI=\"\">"), std::string::npos);

  const std::string nfe = "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe versao=\"4.00\" Id=\"" + uri +
                          "\"><ide/></infNFe></NFe>";
  // With no attribute name given, Id is looked for, here behind another attribute of the element.
  EXPECT_EQ(ExtraiURI(nfe, "infNFe", ""), uri);
  EXPECT_EQ(ExtraiURI("<a><b/></a>", "", ""), "");
  EXPECT_EQ(ExtraiURI(nfe, "evento", ""), "");
  // Caught by hand because the message is checked as well as the class; FAIL covers the case where
  // nothing is thrown.
  try {
    ExtraiURI("<infNFe Id=\"NFe123>", "infNFe", "Id");
    FAIL();
  } catch (const EKrvDFeException& e) {
    EXPECT_STREQ(e.what(), "Não encontrei inicio do URI: aspas final");
  }
  EXPECT_THROW(ExtraiURI("<infNFe Id=NFe123>", "infNFe", "Id"), EKrvDFeException);

  const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  const std::string proc = decl + "<nfeProc versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">" + nfe +
                           "<protNFe versao=\"4.00\"/></nfeProc>";
  // The source's declaration is carried over, and since the note declares its own namespace none
  // is added to it.
  EXPECT_EQ(ObterDFeXML(proc, "NFe", "http://www.portalfiscal.inf.br/nfe"), decl + nfe);
  // The prefix is dropped from the element's tags and the given namespace written in its place.
  // Without a declaration in the source there is none in the result.
  EXPECT_EQ(ObterDFeXML("<nfeProc><ns:NFe><infNFe/></ns:NFe></nfeProc>", "NFe", "urn:x"),
            "<NFe xmlns=\"urn:x\"><infNFe/></NFe>");
  EXPECT_EQ(ObterDFeXML("<nfeProc/>", "NFe", "urn:x"), "");

  // The hash is the base64 of the SHA-1 of the code followed by the access key.
  EXPECT_EQ(CalcularHashCSRT("G8063VRTNDMO886SFNK5LDUDEI24XJ22YIPO", "41180678393592000146558900000006041028190697"),
            "aWv6LeEM4X6u4+qBI2OYZ8grigw=");
}

// Date-times count in days, so a difference times 24 is in hours. The tolerance of 0.01 hour, 36
// seconds, absorbs the time that passes between two readings of the clock.
TEST(Validadores, CurrentTimeOfTheConfiguredZone) {
  TKrvTimeZoneConf manual{tzManual, "-05:00"};
  TKrvTimeZoneConf sistema{};
  TDateTime local = ObterDataHoraAtual(sistema, "SP");
  TDateTime acre = ObterDataHoraAtual(manual, "SP");
  // TZ is pinned to America/Sao_Paulo (-03:00) for the tests: -05:00 is two hours behind.
  EXPECT_NEAR((local - acre) * 24.0, 2.0, 0.01);
  TDateTime pcn = ObterDataHoraAtual({tzPCN, ""}, "AM");
  EXPECT_NEAR((local - pcn) * 24.0, 1.0, 0.01);
}

// A cancellation is dated now, or at the authorisation when the device's clock lags behind the
// authority's, compared as instants: a device west of the authority (Acre at -05:00, the authority at
// -03:00) must not send a time in the authority's future. 13:00Z is 10:00 at -03:00 and 08:00 in Acre.
TEST(Validadores, EventTimeIsNowAndNotBeforeTheAuthorisationInAnyZone) {
  const char* tzAntes = std::getenv("TZ");
  // Keeps a copy, since later setenv calls may invalidate the pointer, and tells an unset TZ from
  // an empty one so that each can be put back as it was.
  const std::optional<std::string> zonaOriginal = tzAntes ? std::optional<std::string>(tzAntes) : std::nullopt;
  const auto fuso = [](const std::optional<std::string>& z) {
    if (z) setenv("TZ", z->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  };
  const int64_t t1300 = 1797166800;  // 2026-12-13T13:00:00Z
  // Checks the constant first, because every row is built on it. The zone has not been touched
  // yet, so stopping here leaves nothing to restore.
  ASSERT_EQ(FormatDateTime("yyyy-mm-ddThh:nn:ss", UnixToDateTime(t1300)), "2026-12-13T13:00:00");
  // The expected text is the later of agora and autorizacao, written in the configured zone. In
  // the second row the clock says 12:58Z and the authorisation 13:00Z, so 08:00 in Acre results. A
  // fraction of a second in the stamp is dropped, and a stamp in another date format counts as
  // none.
  struct Caso {
    const char* maquina;
    TKrvTimeZoneConf tz;
    const char* uf;
    const char* autorizacao;
    int64_t agora;
    const char* esperado;
  } casos[] = {
      {"America/Rio_Branco", {tzSistema, ""}, "AC", "2026-12-13T10:00:00-03:00", t1300 + 300, "2026-12-13T08:05:00-05:00"},
      {"America/Rio_Branco", {tzSistema, ""}, "AC", "2026-12-13T10:00:00-03:00", t1300 - 120, "2026-12-13T08:00:00-05:00"},
      {"America/Sao_Paulo", {tzSistema, ""}, "SP", "2026-12-13T09:00:00-04:00", t1300 + 300, "2026-12-13T10:05:00-03:00"},
      {"America/Sao_Paulo", {tzSistema, ""}, "SP", "2026-12-13T09:00:00.250-04:00", t1300 - 60, "2026-12-13T10:00:00-03:00"},
      {"America/Sao_Paulo", {tzPCN, ""}, "AM", "2026-12-13T10:00:00-03:00", t1300 + 300, "2026-12-13T09:05:00-04:00"},
      {"America/Sao_Paulo", {tzManual, "-05:00"}, "SP", "2026-12-13T13:00:00Z", t1300 - 3600, "2026-12-13T08:00:00-05:00"},
      // No offset in the stamp: wall time of the zone written; no stamp at all: now.
      {"America/Sao_Paulo", {tzPCN, ""}, "AC", "2026-12-13T08:00:00", t1300 - 600, "2026-12-13T08:00:00-05:00"},
      {"America/Sao_Paulo", {tzPCN, ""}, "SP", "", t1300 + 300, "2026-12-13T10:05:00-03:00"},
      {"America/Sao_Paulo", {tzPCN, ""}, "SP", "13/12/2026 10:00", t1300 + 300, "2026-12-13T10:05:00-03:00"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(c.maquina) + " " + c.uf + " " + c.autorizacao);
    fuso(c.maquina);
    // The result is a wall time without an offset, so DateTimeTodh must be given the same zone and
    // state to name the right instant.
    const TDateTime d = DataHoraEventoAposAutorizacao(c.autorizacao, c.agora, c.tz, c.uf);
    EXPECT_EQ(DateTimeTodh(d, c.tz, c.uf), c.esperado);
  }
  // The checks in the loop do not leave the function when they fail, so this restore is still
  // reached.
  fuso(zonaOriginal);
}
