// The NFC-e document built from stored rows in the real embedded database: the sample sale signed,
// valid against the schemas and verified by xmlsec1; its QR code (online and offline) recomputed
// here from the CSC; the key kept across rebuilds; the edge cases of identification, items and
// payments as tables; and the failures that end a build.
#include <openssl/sha.h>

#include <functional>
#include <tuple>
#include <vector>

#include "documento_fixture.h"
#include "fiscal/model/KrvDFeUtil.h"
#include "fiscal/nfce/ajuste_nfce.h"

namespace kv::nfce::teste {
namespace {

using namespace kv::fiscal;

// Gives the SHA-1 as 40 upper-case hex digits, the form in which the QR code carries its hash. The
// buffer holds two digits and the terminator for one byte at a time.
std::string Sha1Hex(const std::string& s) {
  unsigned char d[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(s.data()), s.size(), d);
  std::string r;
  char b[3];
  for (unsigned char c : d) {
    std::snprintf(b, sizeof b, "%02X", c);
    r += b;
  }
  return r;
}

// Splits what follows "?p=" at the bars, so "K|2|2|1|H" gives five fields. The text has to contain
// "?p=".
std::vector<std::string> CamposQr(const std::string& qr) {
  std::vector<std::string> r;
  const std::string p = qr.substr(qr.find("?p=") + 3);
  size_t i = 0;
  for (size_t j; (j = p.find('|', i)) != std::string::npos; i = j + 1) r.push_back(p.substr(i, j - i));
  // The last field has no bar after it and is added here; a text ending in a bar would give an
  // empty last field.
  r.push_back(p.substr(i));
  return r;
}

// Follows the sample sale through the whole build: the stored key, the schema check, the
// signature, the saved file, and then the model field by field.
TEST_F(DocumentoNfceTest, VendaExemploAssinadaValidaEComChaveGravada) {
  VendaExemplo();
  auto doc = Documento();
  const std::string chave = doc.GerarXmlNfce("-1");

  // An access key has 44 digits. The assertion stops the test here, since a build without a proper
  // key makes the checks below pointless.
  ASSERT_EQ(chave.size(), 44u);
  EXPECT_EQ(Campo("select nof_chave from nfce where nof_idpk = -1"), chave);
  const std::string xml = Nota().XMLOriginal();
  EXPECT_NO_THROW(Nota().Validar()) << Nota().ErroValidacaoCompleto;
  // The signature is checked by a tool outside the library that made it, so a mistake shared by
  // its signing and verifying code would still show.
  EXPECT_TRUE(kv::fiscal::teste::VerificaComXmlsec1(xml)) << xml;
  EXPECT_TRUE(std::filesystem::exists(Nota().NomeArq)) << Nota().NomeArq;
  const size_t supl = xml.find("<infNFeSupl>"), assinatura = xml.find("<Signature");
  ASSERT_NE(supl, std::string::npos);
  // The schema wants infNFe, then the supplement, then the signature. The signature refers to
  // infNFe alone, which is why the supplement can be put into the text after signing.
  EXPECT_LT(xml.find("</infNFe>"), supl);
  EXPECT_LT(supl, assinatura);
  // The supplement put into the signed text is what a new generation of the signed note writes.
  Nota().GerarXML();
  EXPECT_EQ(Nota().XMLOriginal(), xml);

  TNFe& n = Modelo();
  EXPECT_EQ(n.Ide.modelo, 65);
  EXPECT_EQ(n.Ide.nNF, 11);
  EXPECT_EQ(n.Ide.tpAmb, taHomologacao);
  EXPECT_EQ(n.Ide.indFinal, cfConsumidorFinal);
  EXPECT_EQ(n.Ide.indPres, pcPresencial);
  EXPECT_EQ(n.Transp.modFrete, mfSemFrete);
  EXPECT_EQ(n.Emit.CRT, crtRegimeNormal);
  // The postcode is held as a number, so 01001000 loses its leading zero.
  EXPECT_EQ(n.Emit.EnderEmit.CEP, 1001000);

  ASSERT_EQ(n.Det.Count(), 2);
  EXPECT_EQ(n.Det[0].Prod.cProd, "REF350");
  EXPECT_EQ(n.Det[0].Prod.cEAN, "7891000315507");
  EXPECT_EQ(n.Det[0].Prod.NCM, "22021000");
  EXPECT_EQ(n.Det[1].Prod.cProd, "2002");      // SKU "0": the internal code
  EXPECT_EQ(n.Det[1].Prod.cEAN, "SEM GTIN");   // a 12-digit UPC is no EAN-13
  EXPECT_EQ(n.Det[1].Prod.cEANTrib, "SEM GTIN");
  EXPECT_EQ(n.Det[1].Imposto.ICMS.CST, cst60);
  EXPECT_NE(xml.find("<vNF>42.30</vNF>"), std::string::npos);

  // Payments in descending id order (local ids grow downwards: cash, debit, credit, PIX); the
  // change counts every amount received.
  ASSERT_EQ(n.pag.Count(), 4);
  EXPECT_EQ(n.pag[3].tPag, fpPagamentoInstantaneo);
  EXPECT_EQ(n.pag[3].tpIntegra, tiPagIntegrado);
  EXPECT_EQ(n.pag[3].CNPJ, kCnpjPix);
  EXPECT_EQ(n.pag[3].cAut, "E90731542202412121500s0123456789");
  EXPECT_EQ(n.pag[2].tPag, fpCartaoCredito);
  EXPECT_EQ(n.pag[2].tpIntegra, tiPagIntegrado);
  EXPECT_EQ(n.pag[2].CNPJ, "01425787000104");  // from the network "Rede", stored without CNPJ
  EXPECT_EQ(n.pag[2].tBand, bcMasterCard);
  EXPECT_EQ(n.pag[2].cAut, "123456");
  EXPECT_EQ(n.pag[1].tPag, fpCartaoDebito);
  EXPECT_EQ(n.pag[1].tpIntegra, tiPagNaoIntegrado);
  EXPECT_EQ(n.pag[0].tPag, fpDinheiro);
  EXPECT_DOUBLE_EQ(static_cast<double>(n.pag[0].vPag), 17.7);
  // A change of 7.70 on a note of 42.30 means 50.00 received in all, so the 17.70 in cash leaves
  // 32.30 for the other three payments.
  EXPECT_DOUBLE_EQ(static_cast<double>(n.pag.vTroco), 7.70);
  EXPECT_NE(xml.find("<vTroco>7.70</vTroco>"), std::string::npos);
  EXPECT_NE(xml.find("<infCpl>Tributos aproximados: R$ 5,10"), std::string::npos);
  EXPECT_NE(xml.find("<infRespTec><CNPJ>99999999000191</CNPJ>"), std::string::npos);
}

TEST_F(DocumentoNfceTest, QrCodeVersao2ComHashDoCscEUrlDaTabela) {
  VendaExemplo();
  auto doc = Documento();
  const std::string chave = doc.GerarXmlNfce("-1");
  const TinfNFeSupl& s = Modelo().infNFeSupl;
  // Searching backwards from position 0 can match at the start only, so a result of 0 means that
  // the text begins with this address.
  EXPECT_EQ(s.qrCode.rfind("https://www.homologacao.nfce.fazenda.sp.gov.br/NFCeConsultaPublica/Paginas/ConsultaQRCode.aspx?p=", 0), 0u)
      << s.qrCode;
  EXPECT_EQ(s.urlChave, "https://www.homologacao.nfce.fazenda.sp.gov.br/NFCeConsultaPublica");
  const auto f = CamposQr(s.qrCode);
  // The online form has five fields: the key, the QR version, the environment, the CSC identifier
  // and the hash. Here they are the key, 2, 2 for homologation, 1 and the SHA-1.
  ASSERT_EQ(f.size(), 5u) << s.qrCode;
  EXPECT_EQ(f[0], chave);
  EXPECT_EQ(f[1], "2");
  EXPECT_EQ(f[2], "2");
  EXPECT_EQ(f[3], "1");
  // The hash covers the first four fields joined by bars with the CSC appended directly, with no
  // bar before it. The CSC enters the hash but is not a field of the address.
  EXPECT_EQ(f[4], Sha1Hex(f[0] + "|2|2|1" + kv::fiscal::teste::kCSC));

  // The same rows issued offline (type 9) carry the eight-field form with day, total and digest.
  auto offline = Documento();
  // The emission type is set before the build because it becomes part of the key, and so of the
  // signed text and the QR code.
  offline.TipoEmissao = teOffLine;
  const std::string chaveOffline = offline.GerarXmlNfce("-1");
  // Counting from 0, position 34 of the key is the emission type, right after the nine digits of
  // the number.
  EXPECT_EQ(chaveOffline[34], '9');
  const auto g = CamposQr(Modelo().infNFeSupl.qrCode);
  // Offline, the day, the total and the digest are put between the environment and the CSC
  // identifier, which makes five fields into eight.
  ASSERT_EQ(g.size(), 8u) << Modelo().infNFeSupl.qrCode;
  EXPECT_EQ(g[0], chaveOffline);
  EXPECT_EQ(g[3], FormatDateTime("dd", Modelo().Ide.dEmi));
  EXPECT_EQ(g[4], "42.30");
  std::string digest;
  char b[3];
  // Each byte of the digest value becomes two lower-case digits, unlike the upper-case hash.
  // Reading it as unsigned char keeps values from 0x80 up from being printed as negative numbers.
  for (unsigned char c : Modelo().signature.DigestValue) {
    std::snprintf(b, sizeof b, "%02x", c);
    digest += b;
  }
  EXPECT_EQ(g[5], digest);
  // The same rule as online, over seven fields: the CSC follows the identifier 1 directly.
  EXPECT_EQ(g[7], Sha1Hex(g[0] + "|2|2|" + g[3] + "|42.30|" + g[5] + "|1" + kv::fiscal::teste::kCSC));
}

// Every build draws a new random code: building the stored NFC-e again gives a new key, written
// back to the row; a drawn code equal to the number, or of zeros, is drawn again.
TEST_F(DocumentoNfceTest, CadaConstrucaoSorteiaUmNovoCodigo) {
  VendaExemplo();
  Exec("update nfce set nof_numero = 12 where nof_idpk = -1");
  auto doc = Documento();
  // The first build takes 4711. The second draws 0, then 12, which equals the note's number,
  // rejects both and takes 55555555, so the two builds use four draws.
  std::vector<int> sorteios = {4711, 0, 12, 55555555};
  size_t proximo = 0;
  // The index wraps, so a build that drew too often would not read past the list but would show in
  // the count checked below.
  doc.GerarCNF = [&] { return sorteios[proximo++ % sorteios.size()]; };
  const std::string primeira = doc.GerarXmlNfce("-1");
  // Positions 35 to 42 of the key hold the random code, padded with zeros to eight digits, and
  // positions 25 to 33 hold the number, padded to nine.
  EXPECT_EQ(primeira.substr(35, 8), "00004711");
  EXPECT_EQ(primeira.substr(25, 9), "000000012");
  const std::string segunda = doc.GerarXmlNfce("-1");
  EXPECT_EQ(segunda.substr(35, 8), "55555555");
  EXPECT_EQ(proximo, 4u);
  // The row carries the key of the latest build, not that of the first.
  EXPECT_EQ(Campo("select nof_chave from nfce where nof_idpk = -1"), segunda);
  // The program's own draw, twice over the same rows.
  EXPECT_NE(Documento().GerarXmlNfce("-1"), segunda);
}

// Identification and parties (one table: each case changes the sample's rows, then checks).
TEST_F(DocumentoNfceTest, IdentificacaoEPartes) {
  // preparar runs after the sample sale is stored and before the build, so it may change rows, the
  // company or the settings. conferir gets the finished model and the XML text.
  struct Caso {
    const char* nome;
    std::function<void(DocumentoNfceTest&)> preparar;
    std::function<void(TNFe&, const std::string& xml)> conferir;
  };
  const std::vector<Caso> casos = {
      {"cliente com consumidor final 0: a NFC-e e sempre de consumidor final",
       [](auto& t) {
         // The stored 0 for final consumer must not reach the note, and the CPF is stored with
         // punctuation to show that the build keeps its digits alone.
         t.Exec("update nfce set nof_cliente_idpk = 5, nof_dest_consumidorfinal = 0, nof_dest_cnpj_cpf = '529.982.247-25', "
                "nof_dest_razao_social = 'JOAO DA SILVA' where nof_idpk = -1");
       },
       [](TNFe& n, auto&) {
         EXPECT_EQ(n.Ide.indFinal, cfConsumidorFinal);
         EXPECT_EQ(n.Dest.CNPJCPF, "52998224725");
       }},
      {"empresa sem codigo de pais: Brasil, que o leiaute exige",
       [](auto& t) { t.empresa.PaisCodigo = 0; },
       [](TNFe& n, const std::string& xml) {
         EXPECT_EQ(n.Emit.EnderEmit.cPais, 1058);
         EXPECT_NE(xml.find("<cPais>1058</cPais><xPais>Brasil</xPais>"), std::string::npos);
       }},
      {"sem cliente ignora consumidor final",
       [](auto& t) { t.Exec("update nfce set nof_cliente_idpk = 0, nof_dest_consumidorfinal = 0 where nof_idpk = -1"); },
       [](TNFe& n, auto&) { EXPECT_EQ(n.Ide.indFinal, cfConsumidorFinal); }},
      {"frete com venda: entrega em domicilio no endereco da empresa",
       [](auto& t) {
         // Freight means delivery only when the sale it came from exists. Here sale -7 is inserted
         // and 0.01 is enough; the next case names sale -8, which has no row, and stays in person
         // despite a freight of 5.
         t.Inserir("venda", {{"ven_idpk", -7}, {"ven_empresa_idpk", 1}, {"ven_data", Value(QDate(2026, 12, 12))}});
         t.Exec("update nfce set nof_origem_id = '-7', nof_total_frete = 0.01, nof_cliente_idpk = 5, "
                "nof_dest_cnpj_cpf = '52998224725', nof_dest_razao_social = 'JOAO' where nof_idpk = -1");
       },
       [](TNFe& n, const std::string& xml) {
         EXPECT_EQ(n.Ide.indPres, pcEntregaDomicilio);
         EXPECT_EQ(n.Ide.indIntermed, iiOperacaoSemIntermediador);
         EXPECT_EQ(n.Transp.modFrete, mfContaEmitente);
         EXPECT_EQ(n.Entrega.xLgr, "RUA DAS FLORES");
         EXPECT_EQ(n.Entrega.nro, "100");
         EXPECT_EQ(n.Entrega.cMun, 3550308);
         EXPECT_EQ(n.Dest.EnderDest.nro, "0");  // never the company's number
         EXPECT_EQ(n.Dest.EnderDest.CEP, 0);    // "01001-000" is not a plain number
         EXPECT_NE(xml.find("<entrega>"), std::string::npos);
       }},
      {"frete sem a venda: presencial",
       [](auto& t) { t.Exec("update nfce set nof_origem_id = '-8', nof_total_frete = 5 where nof_idpk = -1"); },
       [](TNFe& n, auto&) {
         EXPECT_EQ(n.Ide.indPres, pcPresencial);
         EXPECT_EQ(n.Ide.indIntermed, iiSemOperacao);
       }},
      {"catalogo com entrega",
       [](auto& t) {
         // There is no freight in this case: the catalogue's form of receipt, 2, is what makes the
         // note a delivery.
         t.Inserir("venda", {{"ven_idpk", -9}, {"ven_empresa_idpk", 1}, {"ven_data", Value(QDate(2026, 12, 12))},
                             {"ven_catalogo_forma_recebimento", 2}});
         t.Exec("update nfce set nof_origem_id = '-9' where nof_idpk = -1");
       },
       [](TNFe& n, auto&) { EXPECT_EQ(n.Ide.indPres, pcEntregaDomicilio); }},
      {"cliente de outro estado continua interno",
       [](auto& t) {
         // The customer is in RJ and the sale still counts as internal. The country code 0 is
         // replaced by 1058.
         t.Exec("update nfce set nof_cliente_idpk = 5, nof_dest_cnpj_cpf = '52998224725', nof_dest_razao_social = 'ANA', "
                "nof_dest_logradouro = 'RUA A', nof_dest_bairro = 'CENTRO', nof_dest_cidade = 'RIO DE JANEIRO', "
                "nof_dest_cidade_ibge = '3304557', nof_dest_uf = 'RJ', nof_dest_pais_codigo = 0 where nof_idpk = -1");
       },
       [](TNFe& n, auto&) {
         EXPECT_EQ(n.Ide.idDest, doInterna);
         EXPECT_EQ(n.Dest.EnderDest.cMun, 3304557);
         EXPECT_EQ(n.Dest.EnderDest.cPais, 1058);
       }},
      {"e-mail com dois enderecos e nome fantasia",
       [](auto& t) {
         t.nfe->Configuracoes().WebServices().Ambiente = taProducao;  // homologation writes its own name
         t.Exec("update nfce set nof_cliente_idpk = 5, nof_dest_cnpj_cpf = '99999999000191', "
                "nof_dest_email = ' a@x.com;b@y.com ', nof_dest_razao_social = 'COMERCIO DE ALIMENTOS E BEBIDAS DO VALE "
                "DO PARAIBA LIMITADA', nof_dest_nome_fantasia = 'MERCADINHO' where nof_idpk = -1");
       },
       [](TNFe& n, auto&) {
         // The blanks around the text are dropped and the part before the semicolon is kept.
         EXPECT_EQ(n.Dest.Email, "a@x.com");
         // The legal name has 59 characters. A space and the trade name are added and the result
         // is cut at 60, so just the space survives.
         EXPECT_EQ(n.Dest.xNome, "COMERCIO DE ALIMENTOS E BEBIDAS DO VALE DO PARAIBA LIMITADA ");
         EXPECT_EQ(n.Dest.xNome.size(), 60u);
       }},
      {"e-mail so com ponto e virgula, nomes iguais",
       [](auto& t) {
         t.nfe->Configuracoes().WebServices().Ambiente = taProducao;
         t.Exec("update nfce set nof_cliente_idpk = 5, nof_dest_cnpj_cpf = '52998224725', nof_dest_email = ';', "
                "nof_dest_razao_social = 'ANA', nof_dest_nome_fantasia = 'ANA' where nof_idpk = -1");
       },
       [](TNFe& n, auto&) {
         EXPECT_EQ(n.Dest.Email, "");
         // A trade name equal to the legal name is not added a second time.
         EXPECT_EQ(n.Dest.xNome, "ANA");
       }},
      {"estrangeiro sem dados de exportacao",
       [](auto& t) {
         // The row holds a CPF as well as a foreign document. For person type 'E' the CPF is
         // ignored and the document is written.
         t.Exec("update nfce set nof_cliente_idpk = 5, nof_dest_tipo_pessoa = 'E', nof_dest_cnpj_cpf = '52998224725', "
                "nof_dest_doc_estrangeiro = 'P1234567', nof_dest_razao_social = 'JOHN SMITH', nof_dest_logradouro = "
                "'MAIN ST', nof_dest_pais_codigo = 2496 where nof_idpk = -1");
       },
       [](TNFe& n, const std::string& xml) {
         EXPECT_EQ(n.Dest.CNPJCPF, "");
         EXPECT_EQ(n.Dest.idEstrangeiro, "P1234567");
         // The row has no export data, so the build supplies a state and a place itself. The last
         // case of this table shows that values stored in the row are used as they stand.
         EXPECT_EQ(n.exporta.UFembarq, "SP");
         EXPECT_EQ(n.exporta.xLocEmbarq, "CENTRO, SAO PAULO");
         // An address abroad has no Brazilian city code, so the layout's fixed values are used:
         // 9999999 for the city and EX for the state.
         EXPECT_EQ(n.Dest.EnderDest.cMun, 9999999);
         EXPECT_EQ(n.Dest.EnderDest.UF, "EX");
         EXPECT_EQ(n.Dest.EnderDest.xBairro, "EXTERIOR");
         EXPECT_NE(xml.find("<idEstrangeiro>P1234567</idEstrangeiro>"), std::string::npos);
       }},
      {"totais gravados que os itens nao somam: a nota leva a soma dos itens",
       [](auto& t) {
         // The stored totals are made wrong on purpose, with products off by 5, a base of 999 and
         // a tax of 99, so a build that copied them would fail the sums below.
         t.Exec("update nfce set nof_total_produtos = nof_total_produtos + 5, nof_total_imp_icms_base = 999, "
                "nof_total_imp_icms_valor = 99 where nof_idpk = -1");
       },
       [](TNFe& n, const std::string&) {
         double vProd = 0, vBC = 0, vICMS = 0;
         for (int i = 0; i < n.Det.Count(); ++i) {
           vProd += static_cast<double>(n.Det[i].Prod.vProd);
           vBC += static_cast<double>(n.Det[i].Imposto.ICMS.vBC);
           vICMS += static_cast<double>(n.Det[i].Imposto.ICMS.vICMS);
         }
         // The sums are made with doubles, so they are compared within a tenth of a cent instead
         // of exactly.
         EXPECT_NEAR(static_cast<double>(n.Total.ICMSTot.vProd), vProd, 0.001);
         EXPECT_NEAR(static_cast<double>(n.Total.ICMSTot.vBC), vBC, 0.001);
         EXPECT_NEAR(static_cast<double>(n.Total.ICMSTot.vICMS), vICMS, 0.001);
       }},
      {"estrangeiro com os dados de exportacao da nota",
       [](auto& t) {
         t.Exec("update nfce set nof_cliente_idpk = 5, nof_dest_tipo_pessoa = 'E', nof_dest_doc_estrangeiro = 'P1234567', "
                "nof_dest_razao_social = 'JOHN SMITH', nof_dest_logradouro = 'MAIN ST', nof_dest_pais_codigo = 2496, "
                "nof_exp_ufembarq = 'PR', nof_exp_xlocembarq = 'PORTO DE PARANAGUA', nof_exp_ufsaidapais = 'PR', "
                "nof_exp_xlocexporta = 'PARANAGUA', nof_exp_xlocdespacho = 'RECINTO ALFANDEGADO' where nof_idpk = -1");
       },
       [](TNFe& n, const std::string&) {
         EXPECT_EQ(n.exporta.UFembarq, "PR");
         EXPECT_EQ(n.exporta.xLocEmbarq, "PORTO DE PARANAGUA");
         EXPECT_EQ(n.exporta.UFSaidaPais, "PR");
         EXPECT_EQ(n.exporta.xLocExporta, "PARANAGUA");
         EXPECT_EQ(n.exporta.xLocDespacho, "RECINTO ALFANDEGADO");
       }},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // GoogleTest runs these two once for the whole test, so they are repeated here to give each
    // case fresh rows and settings. TearDown comes first because a SetUp has already run; the
    // framework tears down the last case.
    TearDown();
    SetUp();
    VendaExemplo();
    c.preparar(*this);
    auto doc = Documento();
    // The production endpoints of the test table carry no QR-code address: those cases are not signed.
    const bool producao = nfe->Configuracoes().WebServices().Ambiente == taProducao;
    doc.Assinar = !producao;
    // The assertion leaves the whole test when a build fails, since the model would then hold
    // nothing worth checking; the cases after it don't run.
    ASSERT_NO_THROW(doc.GerarXmlNfce("-1"));
    c.conferir(Modelo(), Nota().XMLOriginal());
    // The schema requires a signature, so the unsigned production cases are checked through the
    // model alone.
    if (!producao) EXPECT_NO_THROW(Nota().Validar()) << Nota().ErroValidacaoCompleto;
  }
}

TEST_F(DocumentoNfceTest, RegimeDaEmpresa) {
  // Codes 1 to 3 map one to one, and 4 is expected to come out as the normal regime, like 3.
  const std::pair<const char*, TpcnCRT> casos[] = {
      {"1", crtSimplesNacional}, {"2", crtSimplesExcessoReceita}, {"3", crtRegimeNormal}, {"4", crtRegimeNormal}};
  VendaExemplo();
  // The rows carry both codes, as the rules give them; each regime writes its own.
  Exec("update nfce_item set nfi_simples_csosn = '102'");
  // The sale is stored once and built again for each code, so the company's regime is the one
  // thing that changes between passes.
  for (const auto& [crt, esperado] : casos) {
    empresa.Crt = crt;
    Documento().GerarXmlNfce("-1");
    EXPECT_EQ(Modelo().Emit.CRT, esperado) << crt;
  }
  // A Simples issuer's item without CSOSN is written as CSOSN 900; a single-phase fuel code (CST 61)
  // is written as its own group in any regime.
  empresa.Crt = "1";
  Exec("update nfce_item set nfi_simples_csosn = ''");
  Exec("update nfce set nof_chave = null where nof_idpk = -1");
  ASSERT_NO_THROW(Documento().GerarXmlNfce("-1"));
  EXPECT_EQ(Modelo().Det[0].Imposto.ICMS.CSOSN, csosn900);
  EXPECT_NE(Nota().XMLOriginal().find("<ICMSSN900>"), std::string::npos);
  // The company is still in regime 1 and the CSOSN is still empty, so the ICMS61 group can come
  // from the CST alone.
  Exec("update nfce_item set nfi_icms_cst = '61'");
  Exec("update nfce set nof_chave = null where nof_idpk = -1");
  ASSERT_NO_THROW(Documento().GerarXmlNfce("-1"));
  EXPECT_NE(Nota().XMLOriginal().find("<ICMS61>"), std::string::npos);
}

// Items and their taxes, each case a row of its own in one NFC-e.
TEST_F(DocumentoNfceTest, ItensETributos) {
  // Several rows below hold codes that do not exist, so this test reads the model and does not
  // validate the XML against the schema.
  Nfce(-1, {{"nof_total_nota", 100}, {"nof_total_produtos", 100}});
  Pagamento(-1, -11, 1, 100, 100);
  Inserir("produto_anp", {{"pra_idpk", 320102001}, {"pra_descricao", "GASOLINA C COMÚM"}, {"pra_adrem_icms_aliquota", 1.4139}});
  Inserir("produto_adicional", {{"pra_idpk", "GA"}, {"pra_empresa_idpk", 1}, {"pra_data_insercao", Value(QDate(2026, 12, 12))}, {"pra_nome", "A"}});
  Inserir("produto_adicional", {{"pra_idpk", "GB"}, {"pra_empresa_idpk", 1}, {"pra_data_insercao", Value(QDate(2026, 12, 12))}, {"pra_nome", "B"}});
  for (auto [id, nome] : {std::pair{"X", "x"}, {"Y", "y"}, {"Z", "z"}})
    Inserir("produto_adicional_item", {{"pai_idpk", id}, {"pai_empresa_idpk", 1}, {"pai_data_insercao", Value(QDate(2026, 12, 12))},
                                       {"pai_produto_idpk", 1}, {"pai_nome", nome}});
  int seq = 0;
  // Stores one add-on choice for item -102; the counter keeps the row ids distinct.
  auto adicional = [&](const char* grupo, const char* item, double qtd) {
    Inserir("item_adicional", {{"ita_idpk", "IA" + std::to_string(++seq)}, {"ita_empresa_idpk", 1},
                               {"ita_data_insercao", Value(QDate(2026, 12, 12))}, {"ita_produto_adicional_idpk", grupo},
                               {"ita_produto_adicional_item_idpk", item}, {"ita_quantidade", qtd},
                               {"ita_nfce_idpk", -1}, {"ita_nfce_item_idpk", -102}});
  };
  // The rows go in as B z, A y, A x and are expected as "A: 1x x, 2x y B: 1x z", so an output that
  // followed the insert order would be caught.
  adicional("GB", "Z", 1);
  adicional("GA", "Y", 2);
  adicional("GA", "X", 1);

  // This item collects repairs: a percentage discount, a short CEST, an empty unit, unknown PIS
  // and COFINS codes and a bar code with a wrong last digit.
  Item(-1, -101, 1, {{"nfi_desconto_tipo", "%"}, {"nfi_desconto_valor", 10}, {"nfi_quantidade", 3},
                     {"nfi_valor_unitario", 9.99}, {"nfi_produto_cest_codigo", "123"}, {"nfi_icms_cst", "30"},
                     {"nfi_pis_cst", "48"}, {"nfi_cofins_cst", "xy"}, {"nfi_detalhes", "sem gelo"},
                     {"nfi_produto_unidade_sigla", ""}, {"nfi_produto_cod_barra", "7891000315508"}});
  // This item has the add-ons, so it shows how they are joined with the comment and both
  // additional texts. It also carries a discount in money and the IBS and CBS columns.
  Item(-1, -102, 2, {{"nfi_detalhes", "c"}, {"nfi_informacoes_adicionais", "info"},
                     {"nfi_informacoes_adicionais_automaticamente", "auto"}, {"nfi_icms_cst", ""},
                     {"nfi_simples_csosn", "999"}, {"nfi_desconto_valor", 1.5}, {"nfi_ibscbs_cst", "10"},
                     {"nfi_ibscbs_cclasstrib", "000001"}, {"nfi_isel_cstis", "999"},
                     {"nfi_ibscbs_gibscbs_gibsuf_vibsuf", 0.10}, {"nfi_ibscbs_gibscbs_gibsmun_vdif", 1.25},
                     {"nfi_ibscbs_gibscbs_gcbs_pcbs", 0.9}});
  // Kit -103 is replaced in the note by its two components, -104 and -105, while kit -106 has none
  // and is written as an item itself.
  Item(-1, -103, 3, {{"nfi_produto_tipo", "K"}, {"nfi_produto_nome", "KIT"}});
  Item(-1, -104, 4, {{"nfi_item_pai_idpk", -103}, {"nfi_produto_nome", "COMPONENTE 1"}, {"nfi_icms_cst", "80"},
                     {"nfi_ibscbs_cst", "999"}, {"nfi_pis_cst", "07"}});
  Item(-1, -105, 5, {{"nfi_item_pai_idpk", -103}, {"nfi_produto_nome", "COMPONENTE 2"},
                     {"nfi_icms_diferido_valor", 33.33}, {"nfi_icmsop_diferido_valor", 100.00},
                     {"nfi_icms_diferido_percentual", 33.33}, {"nfi_icms_cst", "51"}});
  Item(-1, -106, 6, {{"nfi_produto_tipo", "K"}, {"nfi_produto_nome", "KIT SEM COMPONENTES"}});
  // Fuel is taxed by quantity: 10 units at the 1.4139 stored for its ANP code give 14.139, which
  // is rounded to 14.14.
  Item(-1, -107, 7, {{"nfi_produto_nome", "GASOLINA COMUM"}, {"nfi_produto_anp_idpk", 320102001}, {"nfi_quantidade", 10},
                     {"nfi_valor_unitario", 6.00}, {"nfi_icms_cst", "61"}, {"nfi_cfop_codigo", 5656},
                     {"nfi_ncm", "27101259"}});
  Item(-1, -108, 8, {{"nfi_informacoes_adicionais", "RECEBIMENTO"}, {"nfi_cfop_codigo", 5949}});

  auto doc = Documento();
  doc.GerarXmlNfce("-1");
  TNFe& n = Modelo();
  // Eight rows give seven items. Indexes 0 and 1 are rows -101 and -102, 2 and 3 the components, 4
  // the kit without components, 5 the fuel and 6 the receipt line.
  ASSERT_EQ(n.Det.Count(), 7);  // the kit with components gives no item of its own
  const auto& a = n.Det[0];
  EXPECT_EQ(a.Prod.nItem, 1);
  // In homologation the writer stores the text it wrote for the first item in the model.
  EXPECT_EQ(a.Prod.xProd, "NOTA FISCAL EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL");
  // The first twelve digits give a weighted sum of 73, so the check digit is 80 - 73 = 7. The
  // stored code ends in 8 and is not written.
  EXPECT_EQ(a.Prod.cEAN, "SEM GTIN");  // wrong check digit
  EXPECT_EQ(a.Prod.uCom, "UN");
  EXPECT_EQ(a.Prod.uTrib, "UN");
  // 3 x 9.99 is 29.97, and 10 % of that is 2.997, rounded to 3.00.
  EXPECT_DOUBLE_EQ(static_cast<double>(a.Prod.vDesc), 3.00);  // 10 % of 29.97
  EXPECT_DOUBLE_EQ(static_cast<double>(a.Prod.vProd), 29.97);
  // The CEST is padded with zeros to its seven digits.
  EXPECT_EQ(a.Prod.CEST, "0000123");
  EXPECT_EQ(a.Imposto.ICMS.CST, cst30);
  EXPECT_DOUBLE_EQ(static_cast<double>(a.Imposto.ICMS.vBC), 0);  // CST 30 clears its own ICMS
  EXPECT_DOUBLE_EQ(static_cast<double>(a.Imposto.ICMS.vICMS), 0);
  // Neither "48" for PIS nor "xy" for COFINS is a known code, and both fall back to 99.
  EXPECT_EQ(a.Imposto.PIS.CST, pis99);
  EXPECT_EQ(a.Imposto.COFINS.CST, cof99);
  // Without add-ons the comment "sem gelo" does not come here, and both additional texts are
  // empty, so just the separators between them are left.
  EXPECT_EQ(a.infAdProd, " -   ");

  const auto& b = n.Det[1];
  EXPECT_EQ(b.Prod.xProd, "REFRIGERANTE LATA 350ML");  // with add-ons the comment goes to infAdProd
  // The parts are the add-on groups, the comment, " - ", the additional text, two blanks and the
  // automatic text. No separator stands between the last add-on and "Comentário".
  EXPECT_EQ(b.infAdProd, "A: 1x x, 2x y B: 1x zComentário: c - info  auto");
  EXPECT_EQ(b.Imposto.ICMS.CST, cst00);  // empty CST reads as 0
  // An unknown CSOSN such as "999" becomes empty, whereas a blank one is read as 900, as the next
  // item shows.
  EXPECT_EQ(b.Imposto.ICMS.CSOSN, csosnVazio);
  EXPECT_DOUBLE_EQ(static_cast<double>(b.Prod.vDesc), 1.5);
  // The code is stored as "10" and read as the three-digit 010.
  EXPECT_EQ(b.Imposto.IBSCBS.CST, cst010);
  EXPECT_DOUBLE_EQ(b.Imposto.IBSCBS.gIBSCBS.gIBSUF.vIBSUF, 0.10);
  EXPECT_DOUBLE_EQ(b.Imposto.IBSCBS.gIBSCBS.gIBSMun.gDif.vDif, 1.25);
  EXPECT_DOUBLE_EQ(b.Imposto.IBSCBS.gIBSCBS.gCBS.pCBS, 0.9);
  // An unknown selective-tax code is left out, not passed on.
  EXPECT_EQ(b.Imposto.ISel.CSTIS, "");

  const auto& c = n.Det[2];
  // Items are numbered as they are written. The kit stood third and gives no item, so its first
  // component, stored as the fourth row, becomes number 3.
  EXPECT_EQ(c.Prod.nItem, 3);
  EXPECT_EQ(c.Prod.xProd, "COMPONENTE 1");
  EXPECT_EQ(c.Imposto.ICMS.CST, cstVazio);  // 80 is not offered
  EXPECT_EQ(c.Imposto.ICMS.CSOSN, csosn900);  // an empty CSOSN reads as 900
  EXPECT_EQ(c.Imposto.IBSCBS.CST, cstNenhum);  // "999" is not a code
  EXPECT_EQ(c.Imposto.PIS.CST, pis07);

  EXPECT_DOUBLE_EQ(static_cast<double>(n.Det[3].Imposto.ICMS.vICMS), 66.67);  // deferral 100.00 - 33.33
  EXPECT_EQ(n.Det[4].Prod.xProd, "KIT SEM COMPONENTES");

  const auto& f = n.Det[5];
  EXPECT_EQ(f.Prod.comb.cProdANP, 320102001);
  // The description comes from the ANP table, not from the item's name, and loses its accent on
  // the way.
  EXPECT_EQ(f.Prod.comb.descANP, "GASOLINA C COMUM");
  EXPECT_EQ(f.Prod.comb.UFcons, "SP");
  EXPECT_DOUBLE_EQ(static_cast<double>(f.Imposto.ICMS.adRemICMS), 1.4139);
  EXPECT_DOUBLE_EQ(static_cast<double>(f.Imposto.ICMS.vICMSMono), 14.14);
  // The fuel is the one single-phase item, so its tax and its quantity are also the note's totals.
  EXPECT_DOUBLE_EQ(static_cast<double>(n.Total.ICMSTot.vICMSMono), 14.14);
  EXPECT_DOUBLE_EQ(static_cast<double>(n.Total.ICMSTot.qBCMono), 10);

  // The item marked RECEBIMENTO takes its code from its CFOP, 5949, and not from a product.
  EXPECT_EQ(n.Det[6].Prod.cProd, "CFOP5949");
}

// The module's alert format names the element path of each alert.
TEST_F(DocumentoNfceTest, AlertasComONivelDaTag) {
  // The format is set before the build, because the alerts are written while the XML is generated.
  nfe->Configuracoes().Geral().SetFormatoAlerta("\r\nTAG: %TAGNIVEL% \r\nCAMPO: %DESCRICAO% - %MSG%.");
  VendaExemplo();
  // Item 2 alone loses its NCM, so the alert has to name the second det element and not just the
  // field.
  Exec("update nfce_item set nfi_ncm = '' where nfi_item = 2");
  Documento().GerarXmlNfce("-1");
  EXPECT_NE(Nota().Alertas.find("TAG: <det nItem=\"2\"><prod> \r\nCAMPO: Código NCM - Nenhum valor informado."),
            std::string::npos)
      << Nota().Alertas;
  // The correction screen finds the item by that line.
  const auto porItem = TAjusteNfce::RejeicoesPorItem(QString::fromStdString(Nota().Alertas));
  // The item number is read from the det element in the alert's TAG line, so changing the alert
  // format can break this lookup.
  EXPECT_EQ(porItem.count(2), 1u);
}

// Payments: one table of rows replacing the sample's payments.
TEST_F(DocumentoNfceTest, Pagamentos) {
  // pagar stores the payments of a note of 42.30, and conferir sees just the payment group of the
  // model.
  struct Caso {
    const char* nome;
    std::function<void(DocumentoNfceTest&)> pagar;
    std::function<void(TpagCollection&)> conferir;
  };
  // The last two amounts of a payment are its value and what was received. Cash of 42.30 with
  // 50.00 received is written as 50.00 with a change of 7.70.
  const std::vector<Caso> casos = {
      {"dinheiro 50 para 42,30",
       [](auto& t) { t.Pagamento(-1, -21, 1, 42.30, 50.00); },
       [](TpagCollection& p) {
         // An assertion inside a lambda leaves just the lambda: a wrong count spares the indexing
         // below, and the loop goes on to the next case.
         ASSERT_EQ(p.Count(), 1);
         EXPECT_EQ(p[0].tPag, fpDinheiro);
         EXPECT_DOUBLE_EQ(static_cast<double>(p[0].vPag), 50.00);
         EXPECT_DOUBLE_EQ(static_cast<double>(p.vTroco), 7.70);
       }},
      {"dinheiro 30 e debito 20: o troco soma tudo",
       [](auto& t) {
         // Change is worked out on the whole: 30.00 + 20.00 - 42.30 = 7.70, even though the debit
         // card was charged its exact value.
         t.Pagamento(-1, -21, 1, 22.30, 30.00);
         t.Pagamento(-1, -22, 4, 20.00, 20.00);
       },
       [](TpagCollection& p) {
         ASSERT_EQ(p.Count(), 2);
         EXPECT_EQ(p[1].tPag, fpCartaoDebito);
         EXPECT_DOUBLE_EQ(static_cast<double>(p.vTroco), 7.70);
       }},
      // Classifications without a code of their own enter the change and are written as "other",
      // named after their form (or "Outros" without a usable name): 40 + 5 + 5 - 7,70 = 42,30.
      {"classificacoes 6 e 90: linhas 99 que entram no troco",
       [](auto& t) {
         t.Pagamento(-1, -21, 1, 40.00, 40.00);
         t.Pagamento(-1, -22, 6, 5.00, 5.00, {{"nfp_forma_pagamento_descricao", "  Cupom de troca  "}});
         t.Pagamento(-1, -23, 90, 5.00, 5.00, {{"nfp_forma_pagamento_descricao", "X"}});
       },
       [](TpagCollection& p) {
         ASSERT_EQ(p.Count(), 3);
         EXPECT_EQ(p[0].tPag, fpDinheiro);
         EXPECT_EQ(p[1].tPag, fpOutro);
         // The blanks around the form's description are trimmed.
         EXPECT_EQ(p[1].xPag, "Cupom de troca");
         EXPECT_EQ(p[1].indPag, ipVista);
         EXPECT_DOUBLE_EQ(static_cast<double>(p[1].vPag), 5.00);
         EXPECT_EQ(p[2].tPag, fpOutro);
         // The one-letter description "X" is not used as a name, so the default takes its place.
         EXPECT_EQ(p[2].xPag, "Outros");
         EXPECT_DOUBLE_EQ(static_cast<double>(p.vTroco), 7.70);
         double soma = 0;
         for (int i = 0; i < p.Count(); ++i) soma += static_cast<double>(p[i].vPag);
         // The rule behind these lines: payments less change must equal the note's total, here
         // 50.00 - 7.70 = 42.30. Leaving out the two "other" payments would break it.
         EXPECT_NEAR(soma - static_cast<double>(p.vTroco), 42.30, 0.001);
       }},
      {"credito em 3 parcelas, 1 parcela, crediario e boleto",
       [](auto& t) {
         // A credit card is deferred when it has several instalments and at sight otherwise. Store
         // credit (5) and bank slip (15) are deferred even without a number of instalments.
         t.Pagamento(-1, -21, 3, 10, 10, {{"nfp_forma_pagamento_parcelas", 3}});
         t.Pagamento(-1, -22, 3, 10, 10);
         t.Pagamento(-1, -23, 5, 10, 10);
         t.Pagamento(-1, -24, 15, 12.30, 12.30);
       },
       [](TpagCollection& p) {
         ASSERT_EQ(p.Count(), 4);
         EXPECT_EQ(p[3].tPag, fpBoletoBancario);
         EXPECT_EQ(p[3].indPag, ipPrazo);
         EXPECT_EQ(p[2].tPag, fpCreditoLoja);
         EXPECT_EQ(p[2].indPag, ipPrazo);
         EXPECT_EQ(p[1].indPag, ipVista);
         EXPECT_EQ(p[0].indPag, ipPrazo);
         EXPECT_EQ(p[0].tpIntegra, tiPagNaoIntegrado);
       }},
      {"cartao integrado ainda pendente e cartao 77",
       [](auto& t) {
         // Both payments are marked as integrated. The first is refused because its card movement
         // is still pending, the second because classification 77 is not integrated even with a
         // received movement, so neither carries acquirer or brand.
         t.MovimentoCartao(-31, "Pendente");
         t.MovimentoCartao(-32, "Recebido", {{"fmc_transacao_cnpj_credenciador", "73.814.629/0001-49"}});
         t.Pagamento(-1, -21, 3, 20, 20, {{"nfp_cobranca_integrada", "S"}, {"nfp_antecipado_cartao_idpk", -31}});
         t.Pagamento(-1, -22, 77, 22.30, 22.30, {{"nfp_cobranca_integrada", "S"}, {"nfp_antecipado_cartao_idpk", -32}});
       },
       [](TpagCollection& p) {
         ASSERT_EQ(p.Count(), 2);
         for (int i = 0; i < 2; ++i) {
           EXPECT_EQ(p[i].tPag, fpCartaoCredito);
           EXPECT_EQ(p[i].tpIntegra, tiPagNaoIntegrado);
           EXPECT_EQ(p[i].CNPJ, "");
           EXPECT_EQ(p[i].tBand, bcNenhum);
         }
       }},
      {"cartao recebido com CNPJ proprio e codigo sem NSU",
       [](auto& t) {
         // The acquirer's own CNPJ is used without its punctuation, the brand "HIPER CARD" is
         // recognised as Hiper, and with an empty NSU the authorisation code is written instead.
         t.MovimentoCartao(-31, "Recebido", {{"fmc_transacao_cnpj_credenciador", "73.814.629/0001-49"},
                                             {"fmc_transacao_nsu", ""}, {"fmc_transacao_bandeira", "HIPER CARD"}});
         t.Pagamento(-1, -21, 10, 42.30, 42.30, {{"nfp_cobranca_integrada", "S"}, {"nfp_antecipado_cartao_idpk", -31}});
       },
       [](TpagCollection& p) {
         ASSERT_EQ(p.Count(), 1);
         EXPECT_EQ(p[0].tPag, fpValeAlimentacao);
         EXPECT_EQ(p[0].tpIntegra, tiPagIntegrado);
         EXPECT_EQ(p[0].CNPJ, "73814629000149");
         EXPECT_EQ(p[0].tBand, bcHiper);
         EXPECT_EQ(p[0].cAut, "AUT99");
       }},
      {"PIX do servico sem CNPJ gravado e sem CNPJ do servico configurado",
       [](auto& t) {
         // With no CNPJ in the movement or in the settings, the payment stays integrated and its
         // CNPJ is left empty, while an authorisation is still written.
         t.config.CnpjServicoPix.clear();
         t.MovimentoPix(-41, "Liquidado");
         t.Pagamento(-1, -21, 17, 42.30, 42.30, {{"nfp_antecipado_pix_idpk", -41}});
       },
       [](TpagCollection& p) {
         ASSERT_EQ(p.Count(), 1);
         EXPECT_EQ(p[0].tPag, fpPagamentoInstantaneo);
         EXPECT_EQ(p[0].tpIntegra, tiPagIntegrado);
         EXPECT_EQ(p[0].CNPJ, "");
         EXPECT_FALSE(p[0].cAut.empty());
       }},
      {"PIX pelo terminal sem S fica nao integrado; vale interno e outros",
       [](auto& t) {
         // Classification 7 needs the "S" mark to count as integrated, even with a settled
         // movement and a CNPJ. Classification 17 in the case before has no mark and is
         // integrated.
         t.MovimentoPix(-41, "Liquidado", {{"fmp_cnpj_credenciador", "73814629000149"}});
         t.Pagamento(-1, -21, 7, 20, 20, {{"nfp_antecipado_pix_idpk", -41}});
         t.Pagamento(-1, -22, 88, 12.30, 12.30);
         t.Pagamento(-1, -23, 99, 10, 10);
       },
       [](TpagCollection& p) {
         ASSERT_EQ(p.Count(), 3);
         EXPECT_EQ(p[2].xPag, "Outros");
         EXPECT_EQ(p[1].xPag, "Vale-crédito interno");
         EXPECT_EQ(p[1].tPag, fpOutro);
         EXPECT_EQ(p[0].tPag, fpPagamentoInstantaneo);
         EXPECT_EQ(p[0].tpIntegra, tiPagNaoIntegrado);
       }},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // As in the table of parties, each case starts again from an empty shop and settings.
    TearDown();
    SetUp();
    Nfce(-1);
    // One exempt item of 42.30 stands in for the sample sale, so the payments are the part that
    // varies. The ICMS columns are zero here and the header's totals are zeroed below to match.
    Item(-1, -101, 1, {{"nfi_quantidade", 1}, {"nfi_valor_unitario", 42.30}, {"nfi_valor_total", 42.30},
                       {"nfi_icms_base", 0}, {"nfi_icms_aliquota", 0}, {"nfi_icms_valor", 0}, {"nfi_icms_cst", "40"}});
    Exec("update nfce set nof_total_imp_icms_base = 0, nof_total_imp_icms_valor = 0 where nof_idpk = -1");
    c.pagar(*this);
    Documento().GerarXmlNfce("-1");
    c.conferir(Modelo().pag);
    // The schema check also covers the payment lines that fell back to a default, such as "Outros"
    // or a card without acquirer data.
    EXPECT_NO_THROW(Nota().Validar()) << Nota().ErroValidacaoCompleto;
  }
}

TEST_F(DocumentoNfceTest, MunicipioDoIbsCbsConformeOEstado) {
  VendaExemplo();
  // Builds the note again on each call, so it sees the changes made to the row and to the company
  // in between.
  auto cMun = [&] {
    Documento().GerarXmlNfce("-1");
    return Modelo().Ide.cMunFGIBS;
  };
  // Without an IBS/CBS base the municipality is left at 0.
  EXPECT_EQ(cMun(), 0);
  Exec("update nfce set nof_total_imp_ibscbstot_vbcibscbs = 42.30 where nof_idpk = -1");
  empresa.Uf = "RS";
  // With a base and the state RS, the company's city code is written. Just the state was changed,
  // so the code is still the one of São Paulo.
  EXPECT_EQ(cMun(), 3550308);
  empresa.Uf = "PR";
  // The base is still there, so it is the state that decides: PR gives 0 again.
  EXPECT_EQ(cMun(), 0);
}

TEST_F(DocumentoNfceTest, NfceDeRecebimentoValida) {
  // A receipt of customer accounts is an NFC-e without goods. Its header totals of 150 match the
  // one item and the one payment below, and its ICMS totals are zero.
  Nfce(-2, {{"nof_origem", 5}, {"nof_tipo", 2}, {"recebimento", "S"}, {"nof_total_produtos", 150},
            {"nof_total_nota", 150}, {"nof_total_imp_icms_base", 0}, {"nof_total_imp_icms_valor", 0}});
  // The item has no product behind it: no bar code, an NCM of zeros, an ICMS code without tax and
  // zero amounts. The note still has to pass the schema and the signature check.
  Item(-2, -201, 1, {{"nfi_produto_nome", "RECEBIMENTO DE CONTAS"}, {"nfi_informacoes_adicionais", "RECEBIMENTO"},
                     {"nfi_cfop_codigo", 5949}, {"nfi_quantidade", 1}, {"nfi_valor_unitario", 150},
                     {"nfi_valor_total", 150}, {"nfi_produto_cod_barra", ""}, {"nfi_icms_cst", "41"},
                     {"nfi_icms_base", 0}, {"nfi_icms_aliquota", 0}, {"nfi_icms_valor", 0}, {"nfi_ncm", "00000000"},
                     {"nfi_pis_cst", "49"}, {"nfi_cofins_cst", "49"}});
  // The payment may share the id -201 with the item, because they are rows of different tables.
  Pagamento(-2, -201, 1, 150, 150);
  Documento().GerarXmlNfce("-2");
  EXPECT_EQ(Modelo().Det[0].Prod.cProd, "CFOP5949");
  EXPECT_NO_THROW(Nota().Validar()) << Nota().ErroValidacaoCompleto;
  EXPECT_TRUE(kv::fiscal::teste::VerificaComXmlsec1(Nota().XMLOriginal()));
}

// A failed block ends the build with its message: no key is stored and no file is saved.
TEST_F(DocumentoNfceTest, FalhaDeUmBlocoEncerraAConstrucao) {
  VendaExemplo();
  // This marker is no real key, so finding it unchanged after a failure proves that the build did
  // not write to the row.
  Exec("update nfce set nof_chave = 'ANTIGA' where nof_idpk = -1");
  const std::string pasta = nfe->Configuracoes().Arquivos().PathSalvar();
  // Counts the files under the save folder, with 0 when the folder was never created.
  auto arquivos = [&] {
    int n = 0;
    if (std::filesystem::exists(pasta))
      for (auto& e : std::filesystem::recursive_directory_iterator(pasta)) n += e.is_regular_file();
    return n;
  };
  // etapa is the stage the exception must name, trecho a piece of text its message must contain,
  // and estragar causes the failure.
  struct Caso {
    const char* etapa;
    std::function<void()> estragar;
    const char* id;
    const char* trecho;
  };
  // The order matters. No reset runs between the cases, so each step that needs it first undoes
  // the damage before it: the city code, then the postcode, then the password. The dropped table
  // comes last because nothing restores it.
  const std::vector<Caso> casos = {
      {"GerarXmlNfce/1", [&] { empresa.Ibge = ""; }, "-1", "IBGE"},
      {"GerarXmlNfce/1", [&] { empresa.Ibge = "3550308"; empresa.Cep = "sem"; }, "-1", "CEP"},
      {"GerarXmlNfce/1", [&] { empresa.Cep = "01001000"; }, "999", "NFC-e 999 não encontrada"},
      {"GerarXmlNfce", [] {}, "x1", "não é um número"},
      {"GerarXmlNfce", [&] { nfe->Configuracoes().Certificados().SetSenha("S3nhaSecreta"); }, "-1", ""},
      {"GerarXmlNfce/2", [&] {
         nfe->Configuracoes().Certificados().SetSenha(kv::fiscal::teste::kSenha);
         // Statements kept prepared on the program's connections hold the table: let them go first.
         dm->conexaoLeitura.ClearStatements();
         dm->conexaoEscrita.ClearStatements();
         Exec("drop table item_adicional");
       }, "-1", ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.etapa) + " " + c.trecho);
    c.estragar();
    try {
      Documento().GerarXmlNfce(c.id);
      // A build that succeeds is recorded as a failure and the loop goes on. The handler below
      // takes ENfceDocumento alone, so an exception of another type would end the test.
      ADD_FAILURE() << "no failure";
    } catch (const ENfceDocumento& e) {
      EXPECT_EQ(e.Etapa, c.etapa);
      // An empty piece of text is found in any message, so the cases without one check the stage
      // and not the wording.
      EXPECT_NE(std::string(e.what()).find(c.trecho), std::string::npos) << e.what();
      // The certificate password and the CSC must not show up in an error message, whichever stage
      // failed.
      EXPECT_EQ(std::string(e.what()).find("S3nhaSecreta"), std::string::npos) << e.what();
      EXPECT_EQ(std::string(e.what()).find(kv::fiscal::teste::kCSC), std::string::npos);
    }
    // Checked after each case, because a failure in a late stage must leave the row and the folder
    // as untouched as one in the first.
    EXPECT_EQ(Campo("select nof_chave from nfce where nof_idpk = -1"), "ANTIGA");
    EXPECT_EQ(arquivos(), 0);
  }
}

}  // namespace
}  // namespace kv::nfce::teste
