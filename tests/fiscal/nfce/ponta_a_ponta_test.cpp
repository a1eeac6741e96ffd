// A sale rung up at the counter through the sale domain and issued through the program's own fiscal
// data module, without stand-ins: rows and number, the document built from the rows and signed, the
// send with Enviar to fake-sefaz over mutual TLS, and what the row keeps once authorised. A
// rejection followed by the operator's retry rebuilds under a new key of the same number, and the
// authority never answers with a duplicate.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "core/classe_empresa.h"
#include "core/dm.h"
#include "core/resource_thread.h"
#include "fiscal/componente_fixture.h"
#include "fiscal/nfe_escrita.h"
#include "fiscal/nfce/emissao_nfce.h"
#include "fiscal/writer/ValidadorSchemaNFe.h"
#include "loja_nfce_fixture.h"
#include "sale/classe_venda.h"
#include "sale/contexto_programa.h"
#include "sale/pagamento_venda.h"

namespace kv::nfce::test {
namespace {

namespace fs = std::filesystem;
using kv::fiscal::teste::Certs;
using kv::fiscal::teste::FakeSefazProcesso;

std::string SemEspacos(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
  return s;
}

// One fake-sefaz for the suite: the module's one component reads its endpoint table once.
class PontaAPonta : public LojaNfce {
 public:
  static void SetUpTestSuite() {
    LojaNfce::SetUpTestSuite();
    sefaz = std::make_unique<FakeSefazProcesso>();
    sefaz->Apontar(modulo().KrvNfce());
  }
  static void TearDownTestSuite() { sefaz.reset(); }

  void SetUp() override {
    LojaNfce::SetUp();
    setenv("KORVESSA_CA_BUNDLE", Certs("ca.pem").c_str(), 1);
    for (const char* c : {"/_control/log", "/_control/registros", "/_control/scripts"}) sefaz->Controle("DELETE", c);
    // The company in homologation with the test certificate (its CNPJ is the sample shop's) and a CSC.
    Exec("update empresa set emp_certificado = 'arquivo', emp_certificado_atual = 'arquivo', "
         "emp_certificado_atual_caminho = '" + Certs("empresa.pfx") + "', emp_certificado_senha = 'senha123', "
         "emp_certificado_csc = '" + std::string(kv::fiscal::teste::kCSC) + "', emp_certificado_csc_id = '1' "
         "where emp_idpk = 1");
    // The official schemas laid out as the runtime package unpacks them into the data folder.
    const fs::path schemas = kv::core::Empresa().Configuracoes().CaminhoSistema + "Schemas/NFe";
    fs::create_directories(schemas.parent_path());
    if (!fs::exists(schemas)) fs::create_directory_symlink(kv::fiscal::teste::Schemas(), schemas);
    Ambiente(2);
    LigarOperacoesNfce();
    kv::sale::AtualizarSessaoPrograma();
  }
  void TearDown() override {
    OperacoesNfce() = {};
    Exec("update empresa set emp_certificado = null, emp_certificado_atual = null, emp_certificado_atual_caminho = null, "
         "emp_certificado_senha = null, emp_certificado_csc = null, emp_certificado_csc_id = null where emp_idpk = 1");
    modulo().PreencherDadosNfce("1");
    unsetenv("KORVESSA_CA_BUNDLE");
    LojaNfce::TearDown();
  }

  // The counter's sale: two of one product and one of another by their codes, paid in cash with
  // change; then the payment screen's checks before "Finalizar e Emitir NFC-e". `depois` goes on
  // with the sale and its payment screen.
  QString VendaNoBalcao(const std::function<void(kv::sale::TVenda&, kv::sale::TPagamentoVenda&)>& depois = {}) {
    auto& ctx = kv::sale::ContextoPrograma();
    kv::sale::TVenda venda(ctx, &kv::sale::CaixaDoPrograma());
    venda.IniciarNovaVenda();
    EXPECT_FALSE(venda.VendaIdpk.isEmpty());
    for (const auto& [produto, quantidade] : {std::pair{"1001", 2.0}, {"1126", 1.0}}) {
      const auto r = venda.InserirProduto(quantidade, 0, produto, "");
      EXPECT_EQ(r.Recusa, kv::sale::TRecusaInsercao::Nenhuma) << produto;
    }
    EXPECT_GT(venda.ValorTotalVenda, 0);
    kv::sale::TPagamentoVenda pagamento(ctx, venda);
    const auto formas = pagamento.ListarFormasPagamento();
    const auto dinheiro = std::find_if(formas.begin(), formas.end(), [](const auto& f) { return f.Classificacao == 1; });
    EXPECT_NE(dinheiro, formas.end());
    if (dinheiro == formas.end()) return {};
    // Notes handed over that leave change, as at a real counter.
    const auto linha = pagamento.AdicionarLinha(*dinheiro, std::floor(venda.ValorTotalVenda / 10) * 10 + 10);
    EXPECT_TRUE(linha.Gravada);
    EXPECT_TRUE(pagamento.Pago());
    venda.VerificarInserirCobrancasNaoIntegradas();
    EXPECT_TRUE(pagamento.AtualizarTotais());
    total = venda.ValorTotalVenda;
    if (depois) depois(venda, pagamento);
    return venda.VendaIdpk;
  }

  std::string Nfce(const std::string& id, const std::string& coluna) {
    return Str("select " + coluna + " from nfce where nof_idpk = " + id);
  }

  void EsperarAutorizada(const std::string& id) {
    EXPECT_EQ(Nfce(id, "nof_status"), "3");
    const std::string chave = Nfce(id, "nof_chave");
    ASSERT_EQ(chave.size(), 44u);
    EXPECT_EQ(chave.substr(20, 2), "65");
    EXPECT_EQ(std::stoi(chave.substr(25, 9)), std::stoi(Nfce(id, "nof_numero")));
    EXPECT_EQ(Nfce(id, "nof_protocolo").size(), 15u);
    EXPECT_FALSE(Nfce(id, "nof_protocolo_data_hora").empty());
    EXPECT_EQ(Nfce(id, "nof_erro"), "");
    const std::string qr = Nfce(id, "nof_qrcode_link");
    EXPECT_NE(qr.find("?p=" + chave + "|2|2|1|"), std::string::npos) << qr;
    const std::string arquivo = Nfce(id, "nof_xml");
    ASSERT_TRUE(fs::exists(arquivo)) << arquivo;
    const std::string proc = kv::fiscal::teste::LerBinario(arquivo);
    EXPECT_NE(proc.find("<nfeProc"), std::string::npos);
    EXPECT_NE(proc.find("<chNFe>" + chave + "</chNFe>"), std::string::npos);
    EXPECT_NE(proc.find("<nProt>" + Nfce(id, "nof_protocolo") + "</nProt>"), std::string::npos);
    EXPECT_NE(proc.find("<infNFeSupl>"), std::string::npos);
    // The authorised document is what the rows say.
    char vNF[32];
    std::snprintf(vNF, sizeof vNF, "<vNF>%.2f</vNF>", Num("select nof_total_nota from nfce where nof_idpk = " + id));
    EXPECT_NE(proc.find(vNF), std::string::npos) << vNF;
    EXPECT_TRUE(kv::fiscal::teste::VerificaComXmlsec1(proc)) << arquivo;
  }

  void SemDuplicidade() {
    const std::string log = SemEspacos(sefaz->Controle("GET", "/_control/log"));
    EXPECT_EQ(log.find("\"cStat\":204"), std::string::npos) << log;
    EXPECT_EQ(log.find("\"cStat\":539"), std::string::npos) << log;
  }

  static TDmFiscal& modulo() { return DmFiscal(); }
  static inline std::unique_ptr<FakeSefazProcesso> sefaz;
  double total = 0;
};

TEST_F(PontaAPonta, SaleFromTheCounterIsNumberedBuiltSignedSentAndAuthorised) {
  const QString venda = VendaNoBalcao();
  ASSERT_FALSE(venda.isEmpty());
  const int numero = kv::core::Empresa().SequenciaFiscal().NumeroUltimaNfce + 1;

  TEmissaoNfce emissao(venda.toStdString(), "", false);
  const TResultadoEmissao r = emissao.Emitir("1");
  ASSERT_TRUE(r.emitida) << r.erro;
  const std::string id = r.nfceIdpk;
  EXPECT_EQ(Nfce(id, "nof_numero"), std::to_string(numero));
  EXPECT_EQ(Num("select sef_numero_homologacao_nf from sequencia_fiscal where sef_idpk = 1"), numero);
  EXPECT_NEAR(Num("select nof_total_nota from nfce where nof_idpk = " + id), total, 0.005);
  EXPECT_EQ(Nfce(id, "nof_origem_id"), venda.toStdString());
  // The items by ascending sale-line id: the device's own ids run downwards, so the last line rung up
  // comes first.
  const std::string v = venda.toStdString();
  const auto item = [&](int n) {
    return Str("select nfi_produto_codigo_interno from nfce_item where nfi_nfce_idpk = " + id + " and nfi_item = " +
               std::to_string(n));
  };
  const auto linha = [&](const char* qual) {
    return Str("select vei_produto_codigo_interno from venda_itens where vei_idpk = (select " + std::string(qual) +
               "(vei_idpk) from venda_itens where vei_venda_idpk = " + v + ")");
  };
  EXPECT_LT(std::stoi(Str("select max(vei_idpk) from venda_itens where vei_venda_idpk = " + v)), 0);
  EXPECT_NE(linha("max"), linha("min"));
  EXPECT_EQ(item(1), linha("min"));
  EXPECT_EQ(item(2), linha("max"));
  EsperarAutorizada(id);
  EXPECT_EQ(Str("select ven_status || ven_nota_gerada || sincronizacao from venda where ven_idpk = " + venda.toStdString()),
            "FinalizadaS1");
  EXPECT_EQ(sefaz->Requisicoes("autorizacao"), 1);
  SemDuplicidade();
}

// The sale finished without its NFC-e after the rows were made but never sent: the payment screen
// deletes them through the fiscal module, which gives the number back.
TEST_F(PontaAPonta, FinishingWithoutTheUnsentNoteDeletesItsRowsAndGivesItsNumberBack) {
  modulo().PreencherDadosNfce("1");
  const int antes = kv::core::Empresa().SequenciaFiscal().NumeroUltimaNfce;
  std::string id;
  VendaNoBalcao([&](kv::sale::TVenda& venda, kv::sale::TPagamentoVenda& pagamento) {
    id = modulo().GerarNfce(venda.VendaIdpk.toStdString());
    EXPECT_EQ(Nfce(id, "nof_numero"), std::to_string(antes + 1));
    // As the program's composition hands it to the payment screen.
    pagamento.ExcluirNfce = [](const QString& nfce) { DmFiscal().ExcluirDadosNfce(nfce.toStdString()); };
    EXPECT_TRUE(pagamento.PrepararFinalizacao());
  });
  ASSERT_FALSE(id.empty());
  for (const char* t : {"nfce where nof_idpk", "nfce_item where nfi_nfce_idpk", "nfce_forma_pagamento where nfp_nfce_idpk"})
    EXPECT_EQ(Num(std::string("select count(*) from ") + t + " = " + id), 0) << t;
  EXPECT_EQ(kv::core::Empresa().SequenciaFiscal().NumeroUltimaNfce, antes);
  EXPECT_EQ(Num("select sef_numero_homologacao_nf from sequencia_fiscal where sef_idpk = 1"), antes);
}

TEST_F(PontaAPonta, RejectedThenRetriedIsRebuiltUnderANewKeyAndAuthorised) {
  const QString venda = VendaNoBalcao();
  ASSERT_FALSE(venda.isEmpty());
  sefaz->Script(
      R"({"servico":"autorizacao","tipo":"rejeicao","cStat":778,"xMotivo":"Rejeição: Informado NCM inexistente [nItem:2]","vezes":1})");
  TEmissaoNfce emissao(venda.toStdString(), "", false);
  const TResultadoEmissao rejeitada = emissao.Emitir("1");
  ASSERT_FALSE(rejeitada.emitida);
  EXPECT_NE(rejeitada.erro.find("Rejeição: Informado NCM inexistente [nItem:2]"), std::string::npos) << rejeitada.erro;
  const std::string id = emissao.NfceIdpk();
  EXPECT_EQ(Nfce(id, "nof_status"), "2");
  const std::string chave = Nfce(id, "nof_chave");
  const std::string numero = Nfce(id, "nof_numero");
  ASSERT_EQ(chave.size(), 44u);

  // "Tentar emitir novamente": the key is asked about, unknown there, so the rows are built again
  // (same number, a new random code and so a new key) and sent.
  const TResultadoEmissao autorizada = emissao.TentarNovamente("1");
  ASSERT_TRUE(autorizada.emitida) << autorizada.erro;
  EXPECT_NE(Nfce(id, "nof_chave"), chave);
  EXPECT_EQ(Nfce(id, "nof_chave").substr(0, 35), chave.substr(0, 35));
  EXPECT_EQ(Nfce(id, "nof_numero"), numero);
  EsperarAutorizada(id);
  EXPECT_EQ(Num("select count(*) from nfce"), 1);
  EXPECT_EQ(sefaz->Requisicoes("autorizacao"), 2);
  SemDuplicidade();
}

// The sample's rules carry both regimes' codes (rule 1: CST 00 / CSOSN 102 at 18 %, 2: 60 / 500,
// 3: 40 / 103, 4: 20 with a 61.11 % reduction / 102). A sale with item and sale discounts, freight
// and change, issued by a Simples Nacional company and by a normal-regime one: each note is valid,
// its totals are the sums of what its items carry (read back by XPath from the authorised file), and
// the stricter authority authorises it.
TEST_F(PontaAPonta, TotalsFollowTheItemsAsWrittenInEitherRegimeAndTheAuthorityAgrees) {
  struct Regime {
    int crt;
    std::vector<std::string> grupos;
  };
  const Regime regimes[] = {{1, {"ICMSSN102", "ICMSSN500", "ICMSSN102", "ICMSSN102"}},
                            {3, {"ICMS20", "ICMS60", "ICMS40", "ICMS00"}}};
  for (const Regime& regime : regimes) {
    SCOPED_TRACE("CRT " + std::to_string(regime.crt));
    Exec("update empresa set emp_crt_idpk = " + std::to_string(regime.crt) + " where emp_idpk = 1");
    kv::core::Empresa().PreencheDadosEmpresaAberta("1", true);
    const std::vector<LinhaVenda> linhas = {
        {.produto = 1001, .quantidade = 2, .unitario = 27.90, .descontoTipo = "%", .desconto = 10, .frete = 3.50},
        {.produto = 1023, .quantidade = 1, .unitario = 10.99, .desconto = 1},
        {.produto = 1063, .quantidade = 3, .unitario = 3.49, .desconto = 1},
        {.produto = 1126, .quantidade = 4, .unitario = 2.49, .desconto = 1}};
    // Products 87.22, item discounts 5.58 and 1.00, the sale's discount of 2.00 spread on the last
    // two items as the sale does it, freight 3.50: 82.14, paid with R$ 100 in cash.
    const int venda = Venda(linhas, {{.valor = 100}}, 82.14, "ven_total_frete = 3.50");
    TEmissaoNfce emissao(std::to_string(venda), "", false);
    const TResultadoEmissao r = emissao.Emitir("1");
    ASSERT_TRUE(r.emitida) << r.erro;
    const std::string proc = kv::fiscal::teste::LerBinario(Nfce(r.nfceIdpk, "nof_xml"));
    std::vector<std::string> erros;
    const size_t a = proc.find("<NFe "), b = proc.find("</NFe>");
    ASSERT_NE(b, std::string::npos);
    EXPECT_TRUE(kv::fiscal::ValidarSchemaNFe(proc.substr(a, b + 6 - a), kv::fiscal::teste::Schemas(), erros))
        << kv::fiscal::teste::Juntar(erros);
    EXPECT_EQ(kv::fiscal::teste::Juntar(kv::fiscal::teste::TotaisDiferentesDosItens(proc)), "");
    using kv::fiscal::teste::L;
    using kv::fiscal::teste::SomaXPath;
    const std::string tot = "//" + L("ICMSTot") + "/";
    for (size_t i = 0; i < regime.grupos.size(); ++i)
      EXPECT_NE(proc.find("<det nItem=\"" + std::to_string(i + 1) + "\">"), std::string::npos);
    for (const auto& g : regime.grupos) EXPECT_NE(proc.find("<" + g + ">"), std::string::npos) << g;
    // No base at all in the Simples Nacional, the CST 00 and 20 items' in the normal regime.
    if (regime.crt == 1) EXPECT_EQ(SomaXPath(proc, tot + L("vBC")), 0);
    else EXPECT_GT(SomaXPath(proc, tot + L("vBC")), 9.96);
    EXPECT_NEAR(SomaXPath(proc, tot + L("vFrete")), 3.50, 0.001);
    EXPECT_NEAR(SomaXPath(proc, tot + L("vDesc")), 8.58, 0.001);
    EXPECT_NEAR(SomaXPath(proc, tot + L("vNF")), 82.14, 0.001);
    EXPECT_NEAR(SomaXPath(proc, "//" + L("vTroco")), 100 - 82.14, 0.001);
    EXPECT_EQ(Nfce(r.nfceIdpk, "nof_status"), "3");
  }
  Exec("update empresa set emp_crt_idpk = 1 where emp_idpk = 1");
  kv::core::Empresa().PreencheDadosEmpresaAberta("1", true);
}

// What the operator sees of a refusal: a note the authority refuses by its rules (payments below the
// total) keeps its number and key, stores the code and text, and the corrected resend is authorised.
TEST_F(PontaAPonta, RefusalsByTheRulesReachTheOperatorAndKeepTheNumberForTheResend) {
  TEmissaoNfce emissao(std::to_string(Venda({{.produto = 1126, .quantidade = 2, .unitario = 2.49}}, {{.valor = 10}})), "",
                       false);
  sefaz->Script(R"({"servico":"autorizacao","tipo":"rejeicao","cStat":778,"xMotivo":"Rejeição: Informado NCM inexistente [nItem:1]"})");
  ASSERT_FALSE(emissao.Emitir("1").emitida);
  const std::string id = emissao.NfceIdpk();
  const std::string chave = Nfce(id, "nof_chave"), numero = Nfce(id, "nof_numero");
  Exec("update nfce_forma_pagamento set nfp_forma_pagamento_valor_recebido = 1 where nfp_nfce_idpk = " + id);
  const TResultadoEmissao r = emissao.TentarNovamente("1");
  ASSERT_FALSE(r.emitida);
  EXPECT_NE(r.erro.find("Erro ao enviar a NFC-e: \r\nRejeição: Total dos pagamentos menor que o total da nota"),
            std::string::npos)
      << r.erro;
  EXPECT_EQ(Nfce(id, "nof_erro"), "Rejeição: Total dos pagamentos menor que o total da nota");
  EXPECT_EQ(Nfce(id, "nof_status"), "2");
  // Each rebuild is a new key of the same number.
  EXPECT_NE(Nfce(id, "nof_chave"), chave);
  EXPECT_EQ(Nfce(id, "nof_chave").substr(0, 35), chave.substr(0, 35));
  EXPECT_EQ(Nfce(id, "nof_numero"), numero);
  EXPECT_EQ(Nfce(id, "nof_protocolo"), "");

  Exec("update nfce_forma_pagamento set nfp_forma_pagamento_valor_recebido = 10 where nfp_nfce_idpk = " + id);
  const TResultadoEmissao corrigida = emissao.TentarNovamente("1");
  ASSERT_TRUE(corrigida.emitida) << corrigida.erro;
  EXPECT_EQ(Nfce(id, "nof_chave").substr(0, 35), chave.substr(0, 35));
  EXPECT_EQ(Nfce(id, "nof_numero"), numero);
  EsperarAutorizada(id);
  SemDuplicidade();
}


// A sale paid partly by a payment form without a payment code of its own (classification 6, 90 or
// any other): what was handed over still decides the change, and the note carries that payment as
// "99" under its form's name, so the payments less the change are the total and the authority
// authorises it (it refuses payments below the total with 865).
TEST_F(PontaAPonta, APaymentWithoutACodeOfItsOwnEntersTheChangeAndTheNoteIsAuthorised) {
  using kv::fiscal::teste::L;
  using kv::fiscal::teste::SomaXPath;
  for (int classificacao : {6, 90, 12}) {
    SCOPED_TRACE(classificacao);
    const int venda = Venda({{.produto = 1126, .quantidade = 2, .unitario = 21.15}},
                            {{.valor = 40}, {.forma = 1, .classificacao = classificacao, .valor = 10}});
    TEmissaoNfce emissao(std::to_string(venda), "", false);
    const TResultadoEmissao r = emissao.Emitir("1");
    ASSERT_TRUE(r.emitida) << r.erro;
    EsperarAutorizada(r.nfceIdpk);
    const std::string proc = kv::fiscal::teste::LerBinario(Nfce(r.nfceIdpk, "nof_xml"));
    EXPECT_NE(proc.find("<detPag><indPag>0</indPag><tPag>99</tPag><xPag>Forma 1</xPag><vPag>10.00</vPag></detPag>"),
              std::string::npos)
        << proc;
    EXPECT_NE(proc.find("<vTroco>7.70</vTroco>"), std::string::npos);
    EXPECT_NEAR(SomaXPath(proc, "//" + L("vPag")) - SomaXPath(proc, "//" + L("vTroco")),
                SomaXPath(proc, "//" + L("vNF")), 0.001);
  }
  SemDuplicidade();
}

// A receivable received by a TEF debit card in a company of Rio Grande do Sul, whose receipts of
// store credit need an NFC-e: the note carries the fixed receipt item and the card's own data
// (integrated payment, acquirer, authorisation), goes to Rio Grande do Sul's authority, is signed and
// authorised, and the sale tables are not touched.
TEST_F(PontaAPonta, TheReceiptOfAReceivableInRioGrandeDoSulIsSignedAndAuthorised) {
  Exec("update empresa set emp_cidade_idpk = 4314902, emp_fiscal_uf_emissao = 'RS', emp_ie_rg = '0240000013' "
       "where emp_idpk = 1");
  kv::core::Empresa().PreencheDadosEmpresaAberta("1", true);
  modulo().PreencherDadosNfce("1");
  // The card receipt as the TEF charge leaves it, its origin the receivable.
  Exec("insert into financeiro_movimento_cartao (fmc_idpk, fmc_empresa_idpk, fmc_status, fmc_tipo, fmc_valor, "
       "fmc_financeiro_conta_idpk, fmc_transacao_rede, fmc_transacao_bandeira, fmc_transacao_cnpj_credenciador, "
       "fmc_transacao_nsu, fmc_transacao_valor_recebido, fmc_origem, fmc_origem_id, fmc_forma_pagamento_idpk) values "
       "(-31, 1, 'Recebido', 2, 80.50, 2, 'CIELO', 'VISA', '01027058000191', '000123456', 80.50, 5, '9101', 4)");
  const std::string antes = Str("select count(*) || '/' || coalesce(max(ven_idpk), 0) from venda");

  TEmissaoNfce emissao("", "", true);
  const TResultadoEmissao r = emissao.EmitirRecebimento("1", "tef", "cartao", "-31", "4", "2", 80.5);
  Exec("update empresa set emp_cidade_idpk = 3550308, emp_fiscal_uf_emissao = 'SP', emp_ie_rg = '110042490114' "
       "where emp_idpk = 1");
  kv::core::Empresa().PreencheDadosEmpresaAberta("1", true);
  Exec("delete from financeiro_movimento_cartao where fmc_idpk = -31");
  ASSERT_TRUE(r.emitida) << r.erro;
  EsperarAutorizada(r.nfceIdpk);
  EXPECT_EQ(Nfce(r.nfceIdpk, "nof_chave").substr(0, 2), "43");
  EXPECT_EQ(Nfce(r.nfceIdpk, "nof_origem"), "5");
  EXPECT_EQ(Nfce(r.nfceIdpk, "recebimento"), "S");
  const std::string proc = SemEspacos(kv::fiscal::teste::LerBinario(Nfce(r.nfceIdpk, "nof_xml")));
  for (const char* trecho : {"<cUF>43</cUF>", "<cMunFG>4314902</cMunFG>", "<xProd>", "<CFOP>5949</CFOP>",
                             "<tPag>04</tPag>", "<vPag>80.50</vPag>", "<tpIntegra>1</tpIntegra>",
                             "<CNPJ>01027058000191</CNPJ>", "<tBand>01</tBand>", "<cAut>000123456</cAut>",
                             "<vNF>80.50</vNF>"})
    EXPECT_NE(proc.find(trecho), std::string::npos) << trecho;
  EXPECT_EQ(Str("select count(*) || '/' || coalesce(max(ven_idpk), 0) from venda"), antes);
  EXPECT_EQ(sefaz->Requisicoes("autorizacao"), 1);
  SemDuplicidade();
}

}  // namespace
}  // namespace kv::nfce::test
