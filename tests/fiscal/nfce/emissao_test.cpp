// The course of an issue against fake-sefaz: authorisation, rejections and their recovery, sends
// without an answer, duplicates, the CSC error, and the receipt mode that never touches the sale.
#include <filesystem>

#include "fiscal/nfce/emissao_nfce.h"
#include "emissao_fixture.h"

namespace kv::nfce::teste {
namespace {

namespace fs = std::filesystem;

class Emissao : public NfceTest {
 protected:
  void EsperarAutorizada(const TResultadoEmissao& r) {
    ASSERT_TRUE(r.emitida) << r.erro;
    const std::string id = r.nfceIdpk;
    EXPECT_EQ(Nfce(id, "nof_status"), "3");
    EXPECT_EQ(Nfce(id, "sincronizacao"), "1");
    EXPECT_EQ(Nfce(id, "nof_protocolo").size(), 15u);
    EXPECT_FALSE(Nfce(id, "nof_protocolo_data_hora").empty());
    EXPECT_NE(Nfce(id, "nof_qrcode_link").find("p="), std::string::npos);
    const std::string xml = Nfce(id, "nof_xml");
    ASSERT_TRUE(fs::exists(xml)) << xml;
    const std::string proc = LerBinario(xml);
    EXPECT_NE(proc.find("<nfeProc"), std::string::npos);
    EXPECT_NE(proc.find("<nProt>" + Nfce(id, "nof_protocolo") + "</nProt>"), std::string::npos);
    EXPECT_NE(proc.find(Nfce(id, "nof_chave")), std::string::npos);
  }
  int Autorizadas() const { return sefaz->Requisicoes("autorizacao"); }
};

TEST_F(Emissao, AuthorisedStoresWhatThePanelPrintsAndCancels) {
  TEmissaoNfce e("-7", "", false);
  const TResultadoEmissao r = e.Emitir("1");
  EsperarAutorizada(r);
  EXPECT_EQ(Str("select ven_status || ven_tipo || ven_nota_gerada || sincronizacao from venda where ven_idpk = -7"),
            "FinalizadavendaS1");
  // The number is the one the rows were given: the issue never steps the counter.
  EXPECT_EQ(Nfce(r.nfceIdpk, "nof_numero"), "501");
  EXPECT_EQ(Num("select count(*) from nfce"), 1);
}

// Each row: the answer scripted for the first send, what the panel shows, what the row keeps, and
// how the operator's recovery ends (always one authorisation, never a second number by itself).
TEST_F(Emissao, FailedSendsEndInAStateAndRecover) {
  struct Caso {
    const char* nome;
    std::string script;
    std::string texto;         // part of the error text
    bool incerto;              // the row keeps the "outcome unknown" mark
    bool mesmaChave;           // the recovery went out with the first build's key
    int envios;                // authorisation requests in all
  };
  const Caso casos[] = {
      {"rejeitada nItem", R"({"servico":"autorizacao","tipo":"rejeicao","cStat":778,"xMotivo":"Rejeição: Informado NCM inexistente [nItem:2]"})",
       "Rejeição: Informado NCM inexistente [nItem:2]", false, false, 2},
      {"queda depois de registrar", R"({"servico":"autorizacao","tipo":"drop-depois"})", "Houveram falhas ao enviar NFC-e para a receita.",
       true, true, 1},
      {"queda antes de registrar", R"({"servico":"autorizacao","tipo":"drop-antes"})", "Houveram falhas ao enviar NFC-e para a receita.",
       true, true, 2},
      {"erro http", R"({"servico":"autorizacao","tipo":"500"})", "Houveram falhas ao enviar NFC-e para a receita.", true, true, 2},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    sefaz->Controle("DELETE", "/_control/log");
    Exec("update venda set ven_status = 'Aberta' where ven_idpk = -7");
    sefaz->Script(caso.script);
    TEmissaoNfce e("-7", "", false);
    const TResultadoEmissao r = e.Emitir("1");
    ASSERT_FALSE(r.emitida);
    EXPECT_FALSE(r.falhaInicio);
    EXPECT_NE(r.erro.find(caso.texto), std::string::npos) << r.erro;
    const std::string id = e.NfceIdpk();
    const std::string chave = Nfce(id, "nof_chave");
    EXPECT_EQ(Nfce(id, "nof_status"), "2");
    EXPECT_EQ(LerLinhaNfce(id).EnvioIncerto(), caso.incerto) << Nfce(id, "nof_erro");
    // The sale is finished with its note whatever the send gave.
    EXPECT_EQ(Str("select ven_status from venda where ven_idpk = -7"), "Finalizada");

    const TResultadoEmissao depois = e.TentarNovamente("1");
    EsperarAutorizada(depois);
    EXPECT_EQ(Nfce(id, "nof_chave") == chave, caso.mesmaChave);
    EXPECT_EQ(Nfce(id, "nof_numero"), Str("select min(nof_numero) from nfce where nof_idpk = " + id));
    EXPECT_EQ(Autorizadas(), caso.envios);
    // A retry of an authorised NFC-e sends nothing.
    EXPECT_TRUE(e.TentarNovamente("1").emitida);
    EXPECT_EQ(Autorizadas(), caso.envios);
  }
}

TEST_F(Emissao, DuplicateWithAnotherKeyOffersTheNextNumberUnlessItIsOurOwnEarlierBuild) {
  // Another device authorised number 501 under its own key.
  {
    auto outro = ComponenteNFCe();
    sefaz->Apontar(*outro);
    NotaFiscal& n = outro->NotasFiscais().Add();
    n.NFe() = NFCeMinima();
    n.NFe().Ide.nNF = 501;
    n.NFe().Ide.cNF = 99999999;
    outro->Enviar(int64_t{1});
  }
  TEmissaoNfce e("-7", "", false);
  TResultadoEmissao r = e.Emitir("1");
  ASSERT_FALSE(r.emitida);
  EXPECT_TRUE(r.duplicidadeComDiferenca);
  EXPECT_NE(r.erro.find("Tente emitir novamente com o próximo número!"), std::string::npos) << r.erro;
  r = e.EmitirProximoNumero("1");
  EsperarAutorizada(r);
  EXPECT_EQ(Nfce(r.nfceIdpk, "nof_numero"), "502");

  // Our own earlier build: authorised, then the row lost it (a crash before storing) and the retry
  // rebuilt under a new key. The duplicate names our earlier key, which is stored instead.
  const std::string id = NovaLinha("-7", 1, 1);
  Construir(id);
  const TResultadoEnvio primeiro = TransmitirNfce(*c, id, 1);
  ASSERT_EQ(primeiro.desfecho, TDesfecho::Autorizada) << primeiro.mensagem;
  const std::string chave = Nfce(id, "nof_chave");
  Exec("update nfce set nof_status = 1, nof_protocolo = null, nof_xml = null where nof_idpk = " + id);
  TEmissaoNfce de_novo("-7", id, false);
  r = de_novo.EmitirExistente("1");
  EsperarAutorizada(r);
  EXPECT_EQ(Nfce(id, "nof_chave"), chave);
}

TEST_F(Emissao, CscHashErrorClearsTheCompanysCsc) {
  c->Configuracoes().Geral().SetCSC("ABCDEF0123456789ABCDEF0123456789ABCD");
  TEmissaoNfce e("-7", "", false);
  const TResultadoEmissao r = e.Emitir("1");
  ASSERT_FALSE(r.emitida);
  EXPECT_TRUE(r.cscLimpo);
  EXPECT_EQ(r.erro, kTextoCsc);
  EXPECT_EQ(Str("select coalesce(emp_certificado_csc, 'nulo') || coalesce(emp_certificado_csc_id, 'nulo') || "
                "sincronizacao_certificado_csc from empresa"),
            "nulonulo0");
  EXPECT_TRUE(c->Configuracoes().Geral().CSC().empty());
}

TEST_F(Emissao, FailuresBeforeTheSendEndInAState) {
  // No rows made.
  OperacoesNfce().GerarNfce = [](const std::string&) { return std::string(); };
  TResultadoEmissao r = TEmissaoNfce("-7", "", false).Emitir("1");
  EXPECT_TRUE(r.falhaInicio);
  EXPECT_FALSE(r.erro.empty());
  // The build raised or gave no document: the row keeps the reason, nothing was sent.
  OperacoesNfce().GerarNfce = [this](const std::string& v) { return NovaLinha(v, 1, 1); };
  OperacoesNfce().GerarXmlNfce = [](const std::string&) { throw std::runtime_error("Regra fiscal ausente"); };
  TEmissaoNfce e("-7", "", false);
  r = e.Emitir("1");
  EXPECT_FALSE(r.emitida);
  EXPECT_NE(r.erro.find("Regra fiscal ausente"), std::string::npos);
  EXPECT_EQ(Nfce(e.NfceIdpk(), "nof_status"), "2");
  OperacoesNfce().GerarXmlNfce = [](const std::string&) {};
  r = e.TentarNovamente("1");
  EXPECT_NE(r.erro.find("O XML da NFC-e não foi gerado."), std::string::npos);
  EXPECT_EQ(sefaz->Requisicoes("autorizacao"), 0);
}

TEST_F(Emissao, ReceiptModeNeverTouchesTheSale) {
  Exec("create exception e_venda_tocada 'venda tocada'");
  Exec("create trigger t_venda_tocada for venda before insert or update or delete as begin exception e_venda_tocada; end");
  sefaz->Script(R"({"servico":"autorizacao","tipo":"drop-antes"})");
  TEmissaoNfce e("-7", "", true);
  TResultadoEmissao r = e.EmitirRecebimento("1", "", "", "", "", "", 10.0);
  ASSERT_FALSE(r.emitida) << r.erro;
  r = e.TentarNovamente("1");
  EsperarAutorizada(r);
  EXPECT_EQ(Nfce(r.nfceIdpk, "nof_origem"), "5");
}

}  // namespace
}  // namespace kv::nfce::teste
