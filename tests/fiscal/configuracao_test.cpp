// Configuration, endpoint table, schema lookup, file saving and the notes collection, as tables of
// the cases the shops meet.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "componente_fixture.h"
#include "fiscal/component/KrvNFeEventos.h"
#include "fiscal/model/KrvDFeUtil.h"

namespace kv::fiscal::teste {
namespace {

namespace fs = std::filesystem;

// Runs f and returns the text of the exception it raises, so a test can compare the whole message
// in one line. "(nada)" stands for no exception, which makes a missing refusal show up as a plain
// mismatch. Only exceptions derived from std::exception are caught; others go on to the test
// runner.
std::string Mensagem(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(nada)";
}

// Section names are model, state and environment, with P for taProducao and H for taHomologacao.
// The gaps are deliberate inputs of the cases: NFCe_AC_P redirects to an absent NFCe_SVRS_P,
// NFCe_XX_P and NFCe_YY_P redirect to one another, and one MG key has an empty value.
const char* kTabela = R"(
; a small table for the lookups
[NFCe_RS_P]
NFeAutorizacao_4.00=https://rs/aut4
NfeAutorizacao_3.10=https://rs/aut310
URL-QRCode=https://rs/qr
[NFCe_AC_H]
Usar=NFCe_SVRS_H
URL-QRCode=https://ac/qr
[NFCe_AC_P]
Usar=NFCe_SVRS_P
URL-QRCode=https://ac/qr-p
[NFCe_SVRS_H]
NFeAutorizacao_4.00=https://svrs-h/aut4
[NFCe_MG_P]
URL-QRCode_2.00=https://mg/qr
NfeConsultaCadastro_4.00=
[NFCe_PR_P]
URL-ConsultaNFCe_3.10=https://pr/c310
URL-ConsultaNFCe_4.00=https://pr/c400
[NFCe_XX_P]
Usar=NFCe_YY_P
[NFCe_YY_P]
Usar=NFCe_XX_P
[NFCe_BA_P]
NFeAutorizacao_4.00=https://ba/aut4
SoapAction=SOAP_BA
[NFCe_BA_H]
NFeAutorizacao_3.10=https://ba-h/aut310
SoapAction=SOAP_BA
[SOAP_BA]
NFeAutorizacao_4.00=http://ba/acao
NFeAutorizacao_3.10=http://ba/acao310
)";

// Puts the table in a fresh folder and makes the component read it in place of the path the
// fixture had set. The error messages expected below quote this file name without folder or
// extension, so renaming it here means changing them too.
std::unique_ptr<TKrvNFe> ComTabela(const std::string& texto = kTabela) {
  auto c = ComponenteNFCe();
  const std::string ini = kv::test::NewTempDir("ini") + "/ZAZaZOzAvodozav.ini";
  GravarTexto(ini, texto);
  c->Configuracoes().Arquivos().SetIniServicos(ini);
  return c;
}

// One lookup: what is asked for, then either the address and the version it must end at, or the
// message it must raise. When url is null, versaoFinal is not looked at.
struct CasoEndpoint {
  const char* uf;
  TKrvTipoAmbiente amb;
  const char* servico;
  double versao;
  const char* url;  // null: raises `erro`
  double versaoFinal;
  const char* erro;
};

void ConferirEndpoints(TKrvNFe& c, std::initializer_list<CasoEndpoint> casos) {
  for (const auto& k : casos) {
    SCOPED_TRACE(std::string(k.uf) + " " + k.servico);
    // The lookup takes the version by reference and rewrites it to the one it found, so each case
    // works on its own copy.
    double v = k.versao;
    std::string url;
    if (k.url) {
      c.LerServicoDeParams("NFCe", k.uf, k.amb, k.servico, v, url);
      EXPECT_EQ(url, k.url);
      EXPECT_DOUBLE_EQ(v, k.versaoFinal);
    } else {
      EXPECT_EQ(Mensagem([&] { c.LerServicoDeParams("NFCe", k.uf, k.amb, k.servico, v, url); }), k.erro);
    }
  }
}

TEST(Endpoints, LookupsAndRedirects) {
  auto c = ComTabela();
  // Keys match whatever their letter case. With no key for the exact version, the nearest lower
  // one serves: RS asked for 3.50 gets the 3.10 address and v becomes 3.10. A higher one never
  // does: MG has the QR code for 2.00 only, so 1.0 fails. The redirect is followed only when the
  // section lacks the key, so AC keeps its own QR-code address but finds its authorisation in
  // NFCe_SVRS_H. An empty value counts as not found.
  ConferirEndpoints(*c, {
      {"RS", taProducao, "NfeAutorizacao", 4.00, "https://rs/aut4", 4.00, nullptr},
      {"AC", taHomologacao, "NfeAutorizacao", 4.00, "https://svrs-h/aut4", 4.00, nullptr},
      {"AC", taProducao, "URL-QRCode", 2.0, "https://ac/qr-p", 2.0, nullptr},
      {"RS", taProducao, "NfeAutorizacao", 3.50, "https://rs/aut310", 3.10, nullptr},
      {"PR", taProducao, "URL-ConsultaNFCe", 3.50, "https://pr/c310", 3.10, nullptr},
      {"MG", taProducao, "URL-QRCode", 1.0, nullptr, 0,
       "URL para o serviço \"URL-QRCode\" não encontrada na sessão \"NFCe_MG_P\" no arquivo \"ZAZaZOzAvodozav\""},
      {"MG", taProducao, "NfeConsultaCadastro", 4.0, nullptr, 0,
       "URL para o serviço \"NfeConsultaCadastro\" não encontrada na sessão \"NFCe_MG_P\" no arquivo "
       "\"ZAZaZOzAvodozav\""},
      {"SVC-AN", taProducao, "NfeAutorizacao", 4.0, nullptr, 0,
       "Sessão \"NFCe_SVC-AN_P\", não encontrada no arquivo \"ZAZaZOzAvodozav\""},
      {"AC", taProducao, "NfeAutorizacao", 4.0, nullptr, 0,
       "Sessão \"NFCe_SVRS_P\", não encontrada no arquivo \"ZAZaZOzAvodozav\""},
      {"XX", taProducao, "NfeAutorizacao", 4.0, nullptr, 0,
       "Redirecionamento circular detectado: Sessão \"NFCe_XX_P\" no arquivo \"ZAZaZOzAvodozav\""},
      {"", taProducao, "NfeAutorizacao", 4.0, nullptr, 0, "UF não pode ser vazia"},
  });
  double v = 4;
  std::string url;
  EXPECT_EQ(Mensagem([&] { c->LerServicoDeParams("", "RS", taProducao, "NfeAutorizacao", v, url); }),
            "ModeloDFe não pode ser vazio");
  std::string servico, acao;
  v = 4;
  // This overload also fills the service and the SOAP action. The SoapAction key of the state's
  // section names another section, here SOAP_BA, where the action is read.
  c->LerServicoDeParams("NFCe", "BA", taProducao, "NfeAutorizacao", v, url, servico, acao);
  EXPECT_EQ(acao, "http://ba/acao");
  // The action is looked up from the version whose address was found, not the one asked for.
  v = 4;
  c->LerServicoDeParams("NFCe", "BA", taHomologacao, "NfeAutorizacao", v, url, servico, acao);
  EXPECT_EQ(url, "https://ba-h/aut310");
  EXPECT_EQ(acao, "http://ba/acao310");
  // A service with a schema needs the schema files.
  const std::string vazia = kv::test::NewTempDir("vazia");
  c->Configuracoes().Arquivos().SetPathSchemas(vazia);
  v = 4;
  // The folder was set without a final slash, yet the message shows one, because the setting is
  // normalised when it is stored.
  EXPECT_EQ(Mensagem([&] { c->LerServicoDeParams("NFCe", "RS", taProducao, "NfeAutorizacao", v, url); }),
            "Nenhum arquivo de Schema encontrado na pasta: \r\n" + vazia + "/");
  v = 2;
  // A QR-code address has no schema behind it, so the same empty folder does not stop this lookup.
  EXPECT_NO_THROW(c->LerServicoDeParams("NFCe", "RS", taProducao, "URL-QRCode", v, url));
}

TEST(Endpoints, BuiltInTableAndItsReplacement) {
  TIniMemoria t;
  t.SetText(TabelaServicosEmbutida());
  // The count and the first and last names pin the size and order of the built-in table. Adding,
  // removing or moving a section there means updating these lines.
  EXPECT_EQ(t.Sections().size(), 127u);
  EXPECT_EQ(t.Sections().front(), "NFe_AC_P");
  EXPECT_EQ(t.Sections().back(), "SOAP_V4_BA");
  EXPECT_EQ(t.ReadString("NFCe_AC_P", "Usar"), "NFCe_SVRS_P");
  EXPECT_EQ(t.ReadString("NFCe_TO_H", "Usar"), "NFCe_SVRS_H");
  EXPECT_EQ(t.ReadString("NFe_MA_H", "Usar"), "NFe_SVAN_H");
  EXPECT_EQ(t.ReadString("NFe_BA_P", "SoapAction"), "SOAP_V4_BA");
  // A missing key reads as an empty string, which here means that RS has no redirect and answers
  // for itself.
  EXPECT_EQ(t.ReadString("NFCe_RS_P", "Usar"), "");
  EXPECT_TRUE(t.ReadSection("NFCe_SVAN_P").empty());
  // RS answers its 4.00 authorisation itself, under the key spelled as the 4.00 services are.
  const auto rs = t.ReadSection("NFCe_RS_P");
  // std::find compares exactly, so unlike the lookup itself this check does notice a change of
  // letter case in the key.
  EXPECT_NE(std::find(rs.begin(), rs.end(), "NFeAutorizacao_4.00"), rs.end());
  // Every SOAP action is its service's namespace, "/", the operation.
  for (const char* secao : {"SOAP_V4", "SOAP_V4_SP", "SOAP_V4_BA"})
    for (const auto& chave : t.ReadSection("WSDL_V4")) {
      SCOPED_TRACE(std::string(secao) + " " + chave);
      // The keys come from WSDL_V4, so each of its services must also have an action in all three
      // SOAP sections; a missing one reads as empty and fails the prefix check.
      const std::string ns = t.ReadString("WSDL_V4", chave), acao = t.ReadString(secao, chave);
      // An empty namespace would reduce the expected prefix to "/", so the test stops here rather
      // than compare against it.
      ASSERT_FALSE(ns.empty());
      // Searching backwards from position 0 can match only at the start, so this is a "starts
      // with" test. The next line requires at least one character after the slash.
      EXPECT_EQ(acao.rfind(ns + "/", 0), 0u);
      EXPECT_GT(acao.size(), ns.size() + 1);
    }

  auto c = ComponenteNFCe();  // no INI file: the built-in table
  // The fixture sets an INI path inside its fresh folder but creates no file there, which is what
  // leaves the built-in table in use.
  ConferirEndpoints(*c, {
      {"SP", taHomologacao, "NfeAutorizacao", 4.0, "https://homologacao.nfce.fazenda.sp.gov.br/ws/NFeAutorizacao4.asmx",
       4.0, nullptr},
      {"RS", taProducao, "NfeAutorizacao", 4.0, "https://nfce.sefazrs.rs.gov.br/ws/NfeAutorizacao/NFeAutorizacao4.asmx",
       4.0, nullptr},
      {"ES", taProducao, "NfeAutorizacao", 4.0, "https://nfce.svrs.rs.gov.br/ws/NfeAutorizacao/NFeAutorizacao4.asmx",
       4.0, nullptr},
      {"AC", taHomologacao, "NfeAutorizacao", 4.0,
       "https://nfce-homologacao.svrs.rs.gov.br/ws/NfeAutorizacao/NFeAutorizacao4.asmx", 4.0, nullptr},
      // No versioned QR-code key in AC: the unversioned one, without going to the SVRS.
      {"AC", taProducao, "URL-QRCode", 2.0, "http://www.sefaznet.ac.gov.br/nfce/qrcode", 2.0, nullptr},
      // MG publishes its QR-code page for version 2 only, and no register query.
      {"MG", taProducao, "URL-QRCode", 1.0, nullptr, 0,
       "URL para o serviço \"URL-QRCode\" não encontrada na sessão \"NFCe_MG_P\" no arquivo \"ZAZaZOzAvodozav\""},
      {"MG", taProducao, "NfeConsultaCadastro", 4.0, nullptr, 0,
       "URL para o serviço \"NfeConsultaCadastro\" não encontrada na sessão \"NFCe_MG_P\" no arquivo "
       "\"ZAZaZOzAvodozav\""},
  });
  // A file in the data folder replaces the whole table.
  auto d = ComTabela();
  EXPECT_EQ(d->LerURLDeParams("NFCe", "RS", taProducao, "URL-QRCode", 2.0), "https://rs/qr");
  // An empty file there replaces nothing: the built-in table still serves.
  auto vazio = ComTabela("");
  ConferirEndpoints(*vazio, {
      {"SP", taHomologacao, "NfeAutorizacao", 4.0, "https://homologacao.nfce.fazenda.sp.gov.br/ws/NFeAutorizacao4.asmx",
       4.0, nullptr},
  });
}

// With the built-in table a shop of any state, in either environment, finds the services of a sale
// and of its cancellation, and its signed note (QR code and consultation address included) passes
// the schemas.
TEST(Endpoints, BuiltInTableServesEveryState) {
  auto c = ComponenteNFCe();
  int estados = 0;
  // The range covers the numeric state codes from 11 to 53, gaps included; codes without a state
  // give an empty abbreviation and are skipped. The final count of 27, the states plus the Federal
  // District, keeps a broken conversion from skipping states unnoticed.
  for (int cUF = 11; cUF <= 53; ++cUF) {
    const std::string uf = CodigoUFParaUF(cUF);
    if (uf.empty()) continue;
    ++estados;
    for (TKrvTipoAmbiente amb : {taProducao, taHomologacao}) {
      SCOPED_TRACE(uf + (amb == taProducao ? " P" : " H"));
      for (const char* servico : {"NfeAutorizacao", "NfeConsultaProtocolo", "RecepcaoEvento"}) {
        std::string url;
        // If the lookup raises, url stays empty and the https check below fails as well, both
        // reporting the service name.
        EXPECT_NO_THROW(url = c->LerURLDeParams("NFCe", uf, amb, servico, 4.0)) << servico;
        EXPECT_EQ(url.rfind("https://", 0), 0u) << servico << " " << url;
      }
      // The collection is emptied on each round, so the reference below must not be kept beyond
      // it.
      c->NotasFiscais().Clear();
      NotaFiscal& n = c->NotasFiscais().Add();
      n.NFe() = NFCeMinima();
      // The state and environment are set after the assignment because NFCeMinima() replaces the
      // whole note. The component itself stays configured for SP; only the note changes state.
      n.NFe().Ide.cUF = cUF;
      n.NFe().Ide.tpAmb = amb;
      EXPECT_NO_THROW(n.Assinar());
      EXPECT_NO_THROW(n.Validar());
    }
  }
  EXPECT_EQ(estados, 27);
}

// The files hold only "x", since the search goes by name and version and does not read the
// contents.
TEST(Schemas, FoundByNameAndVersion) {
  auto c = ComponenteNFCe();
  const std::string pasta = kv::test::NewTempDir("xsd");
  for (const char* f : {"nfe_v4.00.xsd", "consSitNFe_v3.10.xsd", "consSitNFe_v4.00.xsd", "leia.txt"})
    GravarTexto(pasta + "/" + f, "x");
  c->Configuracoes().Arquivos().SetPathSchemas(pasta);
  struct Caso {
    const char* base;
    double versao;
    const char* arquivo;  // empty: none found
    double versaoFinal;
  };
  // An exact version is tried first, then the highest one not above the request: consSitNFe asked
  // for 4.10 gets 4.00, and asked for 3.50 gets 3.10 although 4.00 exists. When nothing is found,
  // the path comes back empty and the version becomes 0.
  const Caso casos[] = {
      {"Nfe", 4.00, "nfe_v4.00.xsd", 4.00},  // exact name, letter case aside
      {"Nfe", 4.10, "", 0},                  // prefix search keeps the letter case
      {"consSitNFe", 4.10, "consSitNFe_v4.00.xsd", 4.00},
      {"consSitNFe", 3.50, "consSitNFe_v3.10.xsd", 3.10},
  };
  for (const auto& k : casos) {
    SCOPED_TRACE(std::string(k.base) + " " + std::to_string(k.versao));
    double v = k.versao;
    std::string arquivo;
    c->LocalizarArquivoSchema(k.base, v, arquivo);
    EXPECT_EQ(arquivo, std::string(k.arquivo).empty() ? "" : pasta + "/" + k.arquivo);
    EXPECT_DOUBLE_EQ(v, k.versaoFinal);
  }
  // Here the caller gives a layout instead of a base name, and the component turns it into the
  // name to search for.
  EXPECT_EQ(c->GerarNomeArqSchema(LayNfeAutorizacao, 4.00), pasta + "/nfe_v4.00.xsd");
}

TEST(Configuracao, SettingsNormaliseAndForward) {
  TKrvNFe c;
  auto& g = c.Configuracoes().Geral();
  auto& ws = c.Configuracoes().WebServices();
  auto& arq = c.Configuracoes().Arquivos();
  // A lower-case abbreviation is not accepted, and the state stays at the SP the component starts
  // with. The code follows the state: 35 for SP, 43 for RS.
  ws.SetUF("rs");
  EXPECT_EQ(ws.UF(), "SP");
  EXPECT_EQ(ws.UFCodigo(), 35);
  ws.SetUF("RS");
  EXPECT_EQ(ws.UFCodigo(), 43);
  // Zero and negative numbers of attempts fall back to 5; positive ones are kept.
  for (auto [dado, esperado] : {std::pair{0, 5}, {-3, 5}, {7, 7}}) {
    ws.SetTentativas(dado);
    EXPECT_EQ(ws.Tentativas(), esperado);
  }
  // The interval has a floor of 1000: 200 is raised to it, while 1500 passes unchanged.
  ws.SetIntervaloTentativas(200);
  EXPECT_EQ(ws.IntervaloTentativas(), 1000u);
  ws.SetIntervaloTentativas(1500);
  EXPECT_EQ(ws.IntervaloTentativas(), 1500u);
  // The identifier is padded with zeros to six digits and never cut, so seven digits stay seven.
  // Text that is not a number becomes 000000.
  for (auto [dado, esperado] : {std::pair{"12", "000012"}, {"1234567", "1234567"}, {"000012", "000012"}, {"abc", "000000"}}) {
    g.SetIdCSC(dado);
    EXPECT_EQ(g.IdCSC(), esperado);
  }
  g.SetCSC("  ABC  ");
  EXPECT_EQ(g.CSC(), "ABC");
  // A format must contain %MSG%, or the alert would lose its message; without that marker the
  // default replaces it.
  const std::string padrao = "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.";
  for (auto [dado, esperado] : {std::pair<std::string, std::string>{"", padrao}, {"sem marcador", padrao},
                                {"so %MSG%", "so %MSG%"}}) {
    g.SetFormatoAlerta(dado);
    EXPECT_EQ(g.FormatoAlerta(), esperado);
  }
  // A day folder needs its month folder, so turning the day on turns the month on, and turning the
  // month off takes the day with it.
  arq.SetSepararPorDia(true);
  EXPECT_TRUE(arq.SepararPorMes());
  arq.SetSepararPorMes(false);
  EXPECT_FALSE(arq.SepararPorDia());
  arq.SetPathSalvar("  /tmp/kv-x  ");
  EXPECT_EQ(arq.PathSalvar(), "/tmp/kv-x/");
  // Spaces are dropped and letters raised to upper case, and the SSL object receives the
  // normalised number. The settings below are forwarded to it in the same way.
  c.Configuracoes().Certificados().SetNumeroSerie(" 3a 4b 5c ");
  EXPECT_EQ(c.Configuracoes().Certificados().NumeroSerie(), "3A4B5C");
  EXPECT_EQ(c.SSL().NumeroSerie(), "3A4B5C");
  ws.SetTimeOut(30000);
  ws.SetTimeOutPorThread(true);
  ws.SetProxyHost("proxy");
  EXPECT_EQ(c.SSL().TimeOut, 30000);
  EXPECT_TRUE(c.SSL().TimeOutPorThread);
  EXPECT_EQ(c.SSL().ProxyHost, "proxy");
  c.Configuracoes().Certificados().SetSenha("s1");
  EXPECT_EQ(c.SSL().Senha(), "s1");
  EXPECT_EQ(c.Configuracoes().Certificados().Senha(), "s1");

  // SSLLib follows from the three back-ends chosen one by one: this trio amounts to libOpenSSL,
  // and changing a single member of it makes the result libCustom.
  g.SetSSLCryptLib(cryOpenSSL);
  g.SetSSLHttpLib(httpOpenSSL);
  g.SetSSLXmlSignLib(xsLibXml2);
  EXPECT_EQ(g.SSLLib(), libOpenSSL);
  g.SetSSLHttpLib(httpNone);
  EXPECT_EQ(g.SSLLib(), libCustom);
  EXPECT_THROW(g.SetSSLXmlSignLib(xsXmlSec), EKrvDFeException);
  // The XML back-end is let go, and its calls answer with the base class's refusal.
  std::string msg;
  EXPECT_THROW(c.SSL().Validar("<a/>", Schemas() + "/nfe_v4.00.xsd", msg), EKrvDFeException);
}

TEST(Configuracao, FolderComposition) {
  TKrvNFe c;
  auto& arq = c.Configuracoes().Arquivos();
  const std::string base = kv::test::NewTempDir("pastas") + "/";
  const TDateTime d = EncodeDateTime(2025, 3, 5, 10, 0, 0);
  struct Caso {
    bool ano, mes, dia;
    const char* esperado;
  };
  const Caso casos[] = {{false, true, false, "202503"}, {true, true, false, "2025/03"}, {true, true, true, "2025/03/05"}};
  for (const auto& k : casos) {
    // GetPath fills this list from the switches when it is empty and then keeps it. Without
    // clearing it, the second case would still use the order built for the first.
    arq.OrdenacaoPath.clear();
    arq.SepararPorAno = k.ano;
    arq.SetSepararPorMes(k.mes);
    arq.SetSepararPorDia(k.dia);
    // The call creates the folder as well as naming it, as the next line checks.
    EXPECT_EQ(arq.GetPath(base, "", "", "", d), base + k.esperado);
    EXPECT_TRUE(fs::is_directory(base + k.esperado));
  }
  // The NFC-e module's choice: CNPJ, month, model literal.
  arq.OrdenacaoPath.clear();
  arq.SepararPorAno = false;
  arq.SetSepararPorDia(false);
  arq.SetSepararPorMes(true);
  arq.SepararPorCNPJ = true;
  arq.AdicionarLiteral = true;
  arq.PathNFe = base;
  // The CNPJ is reduced to its digits for the folder name. Model 65 brings the NFCe literal; model
  // 57, below, gets none.
  EXPECT_EQ(arq.GetPathNFe(d, "11.222.333/0001-81", "", 65), base + "11222333000181/202503/NFCe");
  EXPECT_EQ(arq.GetPathNFe(d, "11.222.333/0001-81", "", 57), base + "11222333000181/202503");
  // The order list stays filled: switching the CNPJ folder off afterwards changes nothing.
  arq.SepararPorCNPJ = false;
  EXPECT_EQ(arq.GetPathNFe(d, "11222333000181", "", 65), base + "11222333000181/202503/NFCe");
  // A folder already ending with the literal does not get it twice.
  EXPECT_EQ(arq.GetPath(base + "x/NFCe", "NFCe", "11222333000181", "", d), base + "x/NFCe/11222333000181/202503/NFCe");
  arq.OrdenacaoPath = {opLiteral};
  EXPECT_EQ(arq.GetPath(base + "y/NFCe", "NFCe"), base + "y/NFCe");
  // GetPath with date 0 uses today.
  arq.OrdenacaoPath = {opData};
  arq.SepararPorAno = true;
  EXPECT_EQ(arq.GetPath(base, ""), base + FormatDateTime("yyyy/mm", NowLocal()));

  // No CNPJ given: the loaded certificate's; a certificate that cannot be loaded stops the
  // composition instead of giving a folder without the CNPJ.
  arq.OrdenacaoPath = {opCNPJ, opLiteral};
  // This component has no certificate configured, so asking for its CNPJ raises the certificate
  // loader's own message.
  EXPECT_EQ(Mensagem([&] { arq.GetPath(base, "NFCe"); }),
            "DadosPFX, ArquivoPFX, URLPFX ou NumeroSerie não especificados !");
  EXPECT_FALSE(fs::exists(base + "NFCe"));
  auto comCertificado = ComponenteNFCe();
  auto& arqCert = comCertificado->Configuracoes().Arquivos();
  arqCert.OrdenacaoPath = {opCNPJ, opLiteral};
  EXPECT_EQ(arqCert.GetPath(base, "NFCe"), base + "11222333000181/NFCe");
  // Naming another PFX must drop the certificate already loaded by the call above; otherwise the
  // old CNPJ would still be used and nothing would be raised.
  comCertificado->Configuracoes().Certificados().SetArquivoPFX(base + "nao-existe.pfx");
  EXPECT_THROW(arqCert.GetPath(base + "z", "NFCe"), EKrvDFeException);
  EXPECT_FALSE(fs::exists(base + "z/NFCe"));
}

TEST(Gravacao, SavesWholeFilesOnly) {
  auto c = ComponenteNFCe();
  // The stored path ends with a slash, so file names can be appended directly. A bare name given
  // to Gravar lands in this folder.
  const std::string pasta = c->Configuracoes().Arquivos().PathSalvar();
  const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  EXPECT_TRUE(c->Gravar("a.xml", decl + "<a/>"));
  EXPECT_EQ(LerBinario(pasta + "a.xml"), decl + "<a/>");
  // Both "<->" marks are removed from the text, and the declaration is added because the input has
  // none.
  EXPECT_TRUE(c->Gravar("b.xml", "<b><-><->/b>"));
  EXPECT_EQ(LerBinario(pasta + "b.xml"), decl + "<b>/b>");
  // A declaration of another encoding gives way to the UTF-8 one instead of staying behind it.
  EXPECT_TRUE(c->Gravar("d.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><d/>"));
  EXPECT_EQ(LerBinario(pasta + "d.xml"), decl + "<d/>");
  for (const auto& e : fs::directory_iterator(pasta))
    EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos) << e.path();
  EXPECT_EQ(Mensagem([&] { c->Gravar("", "<a/>"); }), "Nome de arquivo não informado");
  // An ordinary file stands where a folder is needed, so creating the path fails whatever the
  // user's permissions. Only the start of the message is compared, as the rest depends on the
  // cause.
  const std::string bloqueada = pasta + "arquivo-no-caminho";
  GravarTexto(bloqueada, "x");
  EXPECT_EQ(Mensagem([&] { c->Gravar(bloqueada + "/c.xml", "<a/>"); }).rfind("Erro ao salvar.\r\n", 0), 0u);
  // A log hook that marks the error handled turns it into a false result.
  c->OnGerarLog = [](const std::string&, bool& tratado) { tratado = true; };
  EXPECT_FALSE(c->Gravar("", "<a/>"));
  // The hook has to go, or it would also swallow the exception expected next. With an empty
  // message, GerarException uses the text of the cause.
  c->OnGerarLog = nullptr;
  std::runtime_error causa("causa");
  EXPECT_EQ(Mensagem([&] { c->GerarException("", &causa); }), "causa");
}

TEST(Notas, CollectionEdgeCases) {
  auto c = ComponenteNFCe();
  c->Configuracoes().Geral().SetModeloDF(moNFCe);
  auto& notas = c->NotasFiscais();
  NotaFiscal& nova = notas.Add();
  // Add fills in defaults; the model 65 comes from the moNFCe set above.
  EXPECT_EQ(nova.NFe().Ide.modelo, 65);
  EXPECT_DOUBLE_EQ(nova.NFe().infNFe.Versao, 4.00);
  EXPECT_EQ(nova.NFe().Ide.verProc, "KrvNFe");
  EXPECT_EQ(nova.NFe().Emit.EnderEmit.nro, "SEM NUMERO");
  // The file name is built from the access key, and a note just added has none yet.
  EXPECT_EQ(Mensagem([&] { nova.CalcularNomeArquivoCompleto(); }), "ID Inválido. Impossível Salvar XML");
  notas.Clear();
  // Saving an empty collection counts as success.
  EXPECT_TRUE(notas.GravarXML());

  // Two nfeProc documents in one text give two notes; a text without </NFe> gives none.
  const std::string proc = LerArquivoTexto(std::string(KV_SOURCE_DIR) +
                                           "/tests/fiscal/fixtures/manual/nfce_dinheiro_cartao.xml");
  EXPECT_FALSE(notas.LoadFromString("<nada/>"));
  EXPECT_TRUE(notas.LoadFromString(proc + "\n" + proc));
  EXPECT_EQ(notas.Count(), 2u);
  EXPECT_EQ(notas[0].NumID(), "35250311222333000181650010000010011202503106");
  EXPECT_TRUE(notas[0].Confirmada());
  const std::string arquivo = kv::test::NewTempDir("carga") + "/nota.xml";
  // The three bytes put before the text are the UTF-8 byte order mark, which loading must skip.
  // The note then remembers the file it came from.
  GravarTexto(arquivo, "\xEF\xBB\xBF" + proc);
  notas.Clear();
  EXPECT_TRUE(notas.LoadFromFile(arquivo));
  EXPECT_EQ(notas[0].NomeArq, arquivo);

  // A changed key moves the file name to the new key, in the same folder.
  NotaFiscal& n = notas.Add();
  n.NFe() = NFCeMinima();
  // Saving gives the note its key and its file name, which the steps below need as a starting
  // point.
  n.GravarXML();
  const std::string pasta = fs::path(n.NomeArq).parent_path().string();
  // The note number is part of the key, as nine digits, so 124 appears in it as 000000124 once
  // GerarXML has built the key again.
  n.NFe().Ide.nNF = 124;
  n.GerarXML();
  EXPECT_EQ(n.NomeArq, pasta + "/" + n.NumID() + "-nfe.xml");
  EXPECT_NE(n.NumID().find("000000124"), std::string::npos);
}

TEST(Notas, BatchLimitsComeBeforeSigning) {
  auto c = ComponenteNFCe();
  EXPECT_EQ(Mensagem([&] { c->Enviar(1); }), "ERRO: Nenhuma NF-e adicionada ao Lote");
  // 51 is one above the limit. The refusal must come before any note is touched, which the empty
  // XML checked below shows.
  for (int i = 0; i < 51; ++i) c->NotasFiscais().Add().NFe() = NFCeMinima();
  EXPECT_EQ(Mensagem([&] { c->Enviar(1); }),
            "ERRO: Conjunto de NF-e transmitidas (máximo de 50 NF-e) excedido. Quantidade atual: 51");
  EXPECT_TRUE(c->NotasFiscais()[0].XMLOriginal().empty());  // nothing signed
}

}  // namespace
}  // namespace kv::fiscal::teste

namespace kv::fiscal::teste {
namespace {

// Stands for the web-service container until it exists: counts the batches it is handed.
class ContainerContador : public TWebServicesNFeBase {
 public:
  // Both point to variables of the test, so it can still read the results after the component has
  // taken ownership of the container.
  int* envios;
  std::string* lote;
  ContainerContador(int* e, std::string* l) : envios(e), lote(l) {}
  bool Envia(const std::string& l, bool sincrono, bool zipado) override {
    ++*envios;
    *lote = l;
    // True only for a synchronous, uncompressed batch, so the success expected from Enviar also
    // checks the defaults it passes on.
    return sincrono && !zipado;
  }
};

TEST(Notas, FiftyNotesAreSignedAndValidatedBeforeSending) {
  auto c = ComponenteNFCe();
  c->Configuracoes().Arquivos().Salvar = false;
  for (int i = 0; i < 50; ++i) {
    NotaFiscal& n = c->NotasFiscais().Add();
    n.NFe() = NFCeMinima();
    // A different number gives each note a key of its own.
    n.NFe().Ide.nNF = 100 + i;
  }
  // Without a container Enviar fails only at the moment of sending. The notes found signed
  // afterwards show that all fifty were handled before that point.
  c->WebServices.reset();
  EXPECT_EQ(Mensagem([&] { c->Enviar(7); }), "Serviços web da NF-e não disponíveis nesta versão");
  for (size_t i = 0; i < 50; ++i) EXPECT_FALSE(c->NotasFiscais()[i].XMLAssinado().empty());
  int envios = 0;
  std::string lote;
  c->WebServices = std::make_unique<ContainerContador>(&envios, &lote);
  // The batch number does not fit in 32 bits, so a narrower type anywhere on the way would change
  // the text that arrives. One call carries all fifty notes.
  EXPECT_TRUE(c->Enviar(int64_t{123456789012}));
  EXPECT_EQ(envios, 1);
  EXPECT_EQ(lote, "123456789012");
}

}  // namespace
}  // namespace kv::fiscal::teste

namespace kv::fiscal::teste {
namespace {

// Records the keys consulted and the batch number, and answers with a fixed protocol. The test
// sets resposta to choose whether the batch is accepted.
class ContainerEventos : public TWebServicesNFeBase {
 public:
  std::vector<std::string> consultas;
  int64_t lote = 0;
  bool resposta = true;
  bool Envia(const std::string&, bool, bool) override { return true; }
  bool ConsultarProtocolo(const std::string& chave, std::string& protocolo, std::string&) override {
    consultas.push_back(chave);
    protocolo = "135250000000777";
    return true;
  }
  bool EnviaEvento(int64_t idLote, std::string& msg) override {
    lote = idLote;
    // The message is filled in even when the batch is accepted, so the successful calls also show
    // that it is ignored unless the result is false.
    msg = "Rejeição: Evento não atende o Schema XML";
    return resposta;
  }
};

TEST(Eventos, QueuedEventsAreCompletedFromTheLoadedNotes) {
  auto c = ComponenteNFCe();
  // The component owns the container; this plain pointer is only for reading what it recorded, and
  // stays valid while the component keeps it.
  auto* ws = new ContainerEventos;
  c->WebServices.reset(ws);
  TEventoNFe& fila = c->EventoNFe();
  EXPECT_EQ(Mensagem([&] { c->EnviarEvento(1); }), "ERRO: Nenhum Evento adicionado ao Lote");
  for (int i = 0; i < 21; ++i) fila.New();
  EXPECT_EQ(Mensagem([&] { c->EnviarEvento(1); }),
            "ERRO: Conjunto de Eventos transmitidos (máximo de 20) excedido. Quantidade atual: 21");

  const std::string proc = LerArquivoTexto(std::string(KV_SOURCE_DIR) +
                                           "/tests/fiscal/fixtures/manual/nfce_dinheiro_cartao.xml");
  ASSERT_TRUE(c->NotasFiscais().LoadFromString(proc));
  const std::string chave = c->NotasFiscais()[0].NumID();
  // A cancellation queued with only its key.
  auto cancelamento = [&](const std::string& chNFe) {
    // The queue is emptied first, as it still holds the 21 events of the limit check or the event
    // of an earlier step.
    fila.Clear();
    TInfEvento& e = fila.New().InfEvento;
    e.tpEvento = teCancelamento;
    e.chNFe = chNFe;
  };
  cancelamento(chave);
  c->Configuracoes().WebServices().Ambiente = taHomologacao;
  EXPECT_TRUE(c->EnviarEvento(7));
  EXPECT_EQ(ws->lote, 7);
  // The event is completed in place in the queue: sequence 1, the configured environment, and the
  // CNPJ and protocol of the loaded note with that key. This reference ends with the next Clear of
  // the queue.
  const TInfEvento& e = fila.Evento(0).InfEvento;
  EXPECT_EQ(e.nSeqEvento, 1);
  EXPECT_EQ(e.tpAmb, taHomologacao);
  EXPECT_EQ(e.CNPJ, "11222333000181");
  EXPECT_EQ(e.detEvento.nProt, c->NotasFiscais()[0].NFe().procNFe.nProt);
  EXPECT_FALSE(e.detEvento.nProt.empty());
  // The loaded note already had its protocol, so no query was needed.
  EXPECT_TRUE(ws->consultas.empty());

  // A note without protocol: the key is consulted first.
  c->NotasFiscais()[0].NFe().procNFe.nProt.clear();
  // A key with the "NFe" prefix still finds its note, and the query receives it exactly as it was
  // queued.
  cancelamento("NFe" + chave);
  EXPECT_TRUE(c->EnviarEvento(8));
  EXPECT_EQ(ws->consultas, std::vector<std::string>{"NFe" + chave});
  EXPECT_EQ(fila.Evento(0).InfEvento.detEvento.nProt, "135250000000777");

  // A key that matches no loaded note, and a refused batch.
  fila.Evento(0).InfEvento.chNFe = "35250311222333000181650010000099991202503106";
  // Only the note number inside the key differs from the loaded one, and that is enough for the
  // event to be refused.
  EXPECT_EQ(Mensagem([&] { c->EnviarEvento(9); }),
            "Não existe NFe com a chave [35250311222333000181650010000099991202503106] carregada");
  // The valid key is restored so that the refusal by the container is the only cause of failure
  // left. Its message then becomes the text of the exception.
  fila.Evento(0).InfEvento.chNFe = chave;
  ws->resposta = false;
  EXPECT_EQ(Mensagem([&] { c->EnviarEvento(10); }), "Rejeição: Evento não atende o Schema XML");
}

}  // namespace
}  // namespace kv::fiscal::teste
