// A sale rung up at the counter through the sale domain and issued through the program's own fiscal
// data module, without stand-ins: rows and number, the document built from the rows and signed, the
// send with Enviar to fake-sefaz over mutual TLS, and what the row keeps once authorised. A
// rejection followed by the operator's retry rebuilds under the same key, and the authority never
// answers with a duplicate.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "core/classe_empresa.h"
#include "core/dm.h"
#include "core/resource_thread.h"
#include "fiscal/componente_fixture.h"
#include "fiscal/nfce/emissao_nfce.h"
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
  // change; then the payment screen's checks before "Finalizar e Emitir NFC-e".
  QString VendaNoBalcao() {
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
  // The receipt lists the items in the order they were rung up (the device's own ids run downwards).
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
  EXPECT_EQ(item(1), linha("max"));
  EXPECT_EQ(item(2), linha("min"));
  EsperarAutorizada(id);
  EXPECT_EQ(Str("select ven_status || ven_nota_gerada || sincronizacao from venda where ven_idpk = " + venda.toStdString()),
            "FinalizadaS1");
  EXPECT_EQ(sefaz->Requisicoes("autorizacao"), 1);
  SemDuplicidade();
}

TEST_F(PontaAPonta, RejectedThenRetriedKeepsTheKeyAndIsAuthorised) {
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
  // under the same key (same number, same random code) and sent.
  const TResultadoEmissao autorizada = emissao.TentarNovamente("1");
  ASSERT_TRUE(autorizada.emitida) << autorizada.erro;
  EXPECT_EQ(Nfce(id, "nof_chave"), chave);
  EXPECT_EQ(Nfce(id, "nof_numero"), numero);
  EsperarAutorizada(id);
  EXPECT_EQ(Num("select count(*) from nfce"), 1);
  EXPECT_EQ(sefaz->Requisicoes("autorizacao"), 2);
  SemDuplicidade();
}

}  // namespace
}  // namespace kv::nfce::test
