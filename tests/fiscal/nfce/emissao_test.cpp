// The course of an issue, through the fiscal data module, against fake-sefaz: authorisation,
// rejections and their recovery, sends without an answer, duplicates, the CSC error, and the receipt
// mode that never touches the sale.
#include <QElapsedTimer>
#include <atomic>
#include <filesystem>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/classe_empresa_dados.h"
#include "core/transferencias.h"
#include "emissao_fixture.h"
#include "support/processo_filho.h"
#include "support/tempo_teste.h"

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
    EXPECT_NE(Nfce(id, "nof_qrcode_link").find("p=" + Nfce(id, "nof_chave")), std::string::npos);
    const std::string xml = Nfce(id, "nof_xml");
    ASSERT_TRUE(fs::exists(xml)) << xml;
    const std::string proc = LerBinario(xml);
    EXPECT_NE(proc.find("<nfeProc"), std::string::npos);
    EXPECT_NE(proc.find("<nProt>" + Nfce(id, "nof_protocolo") + "</nProt>"), std::string::npos);
    EXPECT_NE(proc.find("<chNFe>" + Nfce(id, "nof_chave") + "</chNFe>"), std::string::npos);
    EXPECT_NE(proc.find("<det nItem=\"2\">"), std::string::npos);
  }
  int Autorizacoes() const { return sefaz->Requisicoes("autorizacao"); }
  int Registradas() const {
    const auto j = nlohmann::json::parse(sefaz->Controle("GET", "/_control/registros"), nullptr, false);
    return j.is_array() ? static_cast<int>(j.size()) : -1;
  }
  std::string NumeroNaSequencia() { return Str("select sef_numero_homologacao_nf from sequencia_fiscal where sef_idpk = 1"); }
};

TEST_F(Emissao, AuthorisedStoresWhatThePanelPrintsAndCancels) {
  TEmissaoNfce e(venda, "", false);
  const TResultadoEmissao r = e.Emitir("1");
  EsperarAutorizada(r);
  EXPECT_EQ(Venda("ven_status || ven_tipo || ven_nota_gerada || sincronizacao"), "FinalizadavendaS1");
  // The number is the one the rows were given: the issue never steps the counter again.
  EXPECT_EQ(Nfce(r.nfceIdpk, "nof_numero"), "36");
  EXPECT_EQ(NumeroNaSequencia(), "36");
  EXPECT_EQ(kv::core::Empresa().SequenciaFiscal().NumeroUltimaNfce, 36);
  EXPECT_EQ(Count("nfce"), 1);
  EXPECT_EQ(Registradas(), 1);
}

// Each row: the answer scripted for the first send, what the panel shows, what the row keeps, and
// how the operator's retry ends: one authorisation under the first number, the key changed only
// after a definite rejection.
TEST_F(Emissao, FailedSendsEndInAStateAndTheRetryEndsAuthorised) {
  struct Caso {
    const char* nome;
    std::string script;
    std::string texto;  // part of the error text
    bool incerto;       // the row keeps the "outcome unknown" mark
    int envios;         // authorisation requests in all
  };
  const Caso casos[] = {
      {"rejeitada nItem", R"({"servico":"autorizacao","tipo":"rejeicao","cStat":778,"xMotivo":"Rejeição: Informado NCM inexistente [nItem:2]"})",
       "Erro ao enviar a NFC-e: \r\nRejeição: Informado NCM inexistente [nItem:2]", false, 2},
      {"queda depois de registrar", R"({"servico":"autorizacao","tipo":"drop-depois"})",
       "Houveram falhas ao enviar NFC-e para a receita.", true, 1},
      {"tempo esgotado depois de registrar", R"({"servico":"autorizacao","tipo":"timeout","ms":)" + std::to_string(kv::test::TestMs(1500)) + "}",
       "Houveram falhas ao enviar NFC-e para a receita.", true, 1},
      {"queda antes de registrar", R"({"servico":"autorizacao","tipo":"drop-antes"})",
       "Houveram falhas ao enviar NFC-e para a receita.", true, 2},
      {"erro http", R"({"servico":"autorizacao","tipo":"500"})", "Houveram falhas ao enviar NFC-e para a receita.", true, 2},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    for (const char* c : {"/_control/log", "/_control/registros"}) sefaz->Controle("DELETE", c);
    venda = NovaVenda();
    c->Configuracoes().WebServices().SetTimeOut(kv::test::TestMs(1000));
    sefaz->Script(caso.script);
    TEmissaoNfce e(venda, "", false);
    const TResultadoEmissao r = e.Emitir("1");
    ASSERT_FALSE(r.emitida);
    EXPECT_FALSE(r.falhaInicio);
    EXPECT_FALSE(r.naoEnviada);
    EXPECT_NE(r.erro.find(caso.texto), std::string::npos) << r.erro;
    const std::string id = e.NfceIdpk();
    const std::string chave = Nfce(id, "nof_chave"), numero = Nfce(id, "nof_numero");
    ASSERT_EQ(chave.size(), 44u);
    EXPECT_EQ(Nfce(id, "nof_status"), "2");
    EXPECT_EQ(LerLinhaNfce(id).EnvioIncerto(), caso.incerto) << Nfce(id, "nof_erro");
    // The sale is finished with its note whatever the send gave.
    EXPECT_EQ(Venda("ven_status || ven_nota_gerada"), "FinalizadaS");
    // The authority got there first: the retry must find what it recorded.
    QElapsedTimer t;
    t.start();
    while (caso.envios == 1 && Registradas() < 1 && t.elapsed() < kv::test::TestMs(5000))
      std::this_thread::sleep_for(std::chrono::milliseconds(50));

    const TResultadoEmissao depois = e.TentarNovamente("1");
    EsperarAutorizada(depois);
    // A send without answer goes again as the kept signed file, under its key; a rejected note is
    // built again, under a new key.
    if (caso.incerto) EXPECT_EQ(Nfce(id, "nof_chave"), chave);
    else EXPECT_NE(Nfce(id, "nof_chave"), chave);
    EXPECT_EQ(Nfce(id, "nof_numero"), numero);
    EXPECT_EQ(Autorizacoes(), caso.envios);
    EXPECT_EQ(Registradas(), 1);
    // A retry of an authorised NFC-e sends nothing.
    EXPECT_TRUE(e.TentarNovamente("1").emitida);
    EXPECT_EQ(Autorizacoes(), caso.envios);
  }
  EXPECT_EQ(NumeroNaSequencia(), "40");
}

// Neither the send nor the retry's status query get an answer: the retry sends again, the kept signed
// file under its key (the authority, which did record it, answers a duplicate of our own), or the rows
// built again when the file is gone; either way the note is authorised once.
TEST_F(Emissao, ARetryWhoseQueryGetsNoAnswerEitherSendsAgain) {
  struct Caso {
    const char* nome;
    const char* envio;  // how the first send drops
    bool semArquivo;    // the kept signed file is gone before the retry
  };
  const Caso casos[] = {{"registrada, arquivo guardado", "drop-depois", false},
                        {"não registrada, sem arquivo", "drop-antes", true}};
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    for (const char* c : {"/_control/log", "/_control/registros", "/_control/scripts"}) sefaz->Controle("DELETE", c);
    venda = NovaVenda();
    c->Configuracoes().WebServices().SetTimeOut(kv::test::TestMs(1000));
    sefaz->Script(std::string(R"({"servico":"autorizacao","tipo":")") + caso.envio + R"("})");
    TEmissaoNfce e(venda, "", false);
    ASSERT_FALSE(e.Emitir("1").emitida);
    const std::string id = e.NfceIdpk();
    const TLinhaNfce linha = LerLinhaNfce(id);
    ASSERT_TRUE(linha.EnvioIncerto()) << Nfce(id, "nof_erro");
    QElapsedTimer t;
    t.start();
    while (!caso.semArquivo && Registradas() < 1 && t.elapsed() < kv::test::TestMs(5000))
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (caso.semArquivo) fs::remove(CaminhoXmlAssinado(linha, linha.chave));

    sefaz->Script(R"({"servico":"consulta","tipo":"drop-antes"})");
    const int consultas = sefaz->Requisicoes("consulta");
    EsperarAutorizada(e.TentarNovamente("1"));
    EXPECT_GT(sefaz->Requisicoes("consulta"), consultas);
    EXPECT_EQ(Autorizacoes(), 2);
    EXPECT_EQ(Registradas(), 1);
    if (caso.semArquivo) EXPECT_NE(Nfce(id, "nof_chave"), linha.chave);
    else EXPECT_EQ(Nfce(id, "nof_chave"), linha.chave);
  }
}

// The payment screen hands in the rows it already made for the sale: they keep their number, the
// counter stays at it, and the next NFC-e takes the number after it.
TEST_F(Emissao, ResendingTheSalesRowsKeepsTheirNumberAndTheCounter) {
  sefaz->Script(R"({"servico":"autorizacao","tipo":"rejeicao","cStat":778,"xMotivo":"Rejeição: Informado NCM inexistente [nItem:2]"})");
  TEmissaoNfce primeira(venda, "", false);
  ASSERT_FALSE(primeira.Emitir("1").emitida);
  const std::string id = primeira.NfceIdpk();
  const int numero = std::stoi(Nfce(id, "nof_numero"));

  TEmissaoNfce reenvio(venda, id, false);
  EsperarAutorizada(reenvio.Emitir("1"));
  EXPECT_EQ(Nfce(id, "nof_numero"), std::to_string(numero));
  EXPECT_EQ(NumeroNaSequencia(), std::to_string(numero));
  EXPECT_EQ(kv::core::Empresa().SequenciaFiscal().NumeroUltimaNfce, numero);

  venda = NovaVenda();
  TEmissaoNfce proxima(venda, "", false);
  const TResultadoEmissao r = proxima.Emitir("1");
  EsperarAutorizada(r);
  EXPECT_EQ(Nfce(r.nfceIdpk, "nof_numero"), std::to_string(numero + 1));
  EXPECT_EQ(Count("nfce"), 2);
}

// A send without answer, then a correction: the authority does not know the key, so the corrected
// rows are built again and sent; the kept signed file (without the correction) never goes.
TEST_F(Emissao, ACorrectionAfterASendWithoutAnswerIsBuiltAgain) {
  sefaz->Script(R"({"servico":"autorizacao","tipo":"drop-antes"})");
  TEmissaoNfce e(venda, "", false);
  const TResultadoEmissao r = e.Emitir("1");
  ASSERT_FALSE(r.emitida);
  ASSERT_TRUE(LerLinhaNfce(e.NfceIdpk()).EnvioIncerto()) << r.erro;
  Exec("update nfce set nof_adic_inf_complementares = 'Entrega no balcao lateral' where nof_idpk = " + e.NfceIdpk());
  const TResultadoEmissao corrigida = e.EmitirCorrigida("1");
  EsperarAutorizada(corrigida);
  const std::string proc = LerBinario(Nfce(corrigida.nfceIdpk, "nof_xml"));
  EXPECT_NE(proc.find("Entrega no balcao lateral"), std::string::npos);
}

// The operator's retry of a row that never got its key says so, and builds and sends the rows.
TEST_F(Emissao, ARetryOfARowWithoutKeySaysSoAndBuildsIt) {
  sefaz->Script(R"({"servico":"autorizacao","tipo":"drop-antes"})");
  TEmissaoNfce e(venda, "", false);
  ASSERT_FALSE(e.Emitir("1").emitida);
  Exec("update nfce set nof_chave = null where nof_idpk = " + e.NfceIdpk());
  toasts.clear();
  EsperarAutorizada(e.TentarNovamente("1"));
  EXPECT_NE(std::find(toasts.begin(), toasts.end(), "NFC-e sem chave de acesso preenchida!"), toasts.end());
}

// A retry whose status query finds the note cancelled at the authority is an error, never an issue:
// the row records the cancellation and nothing is sent again.
TEST_F(Emissao, ARetryOfANoteCancelledThereEndsInAnError) {
  TEmissaoNfce e(venda, "", false);
  ASSERT_TRUE(e.Emitir("1").emitida);
  const std::string id = e.NfceIdpk();
  ASSERT_EQ(CancelarNfce(*c, id, "Cancelada em outro caixa da loja", false).value("status", ""), "sucesso");
  // This counter never learnt of the authorisation nor of the cancellation.
  Exec("update nfce set nof_status = 2, nof_protocolo = null where nof_idpk = " + id);
  const int envios = Autorizacoes();
  const TResultadoEmissao r = e.TentarNovamente("1");
  EXPECT_FALSE(r.emitida);
  EXPECT_EQ(r.erro.rfind("NFC-e cancelada na receita.\r\n", 0), 0u) << r.erro;
  EXPECT_EQ(Nfce(id, "nof_status"), "4");
  EXPECT_EQ(Autorizacoes(), envios);
}

// A retry whose query finds the note denied ends in an error with the authority's reason; nothing is
// sent again and the sale is not told it has its note.
TEST_F(Emissao, ARetryOfANoteDeniedThereEndsInAnError) {
  TEmissaoNfce e(venda, "", false);
  ASSERT_TRUE(e.Emitir("1").emitida);
  const std::string id = e.NfceIdpk();
  Exec("update nfce set nof_status = 2, nof_protocolo = null where nof_idpk = " + id);
  const int envios = Autorizacoes();
  sefaz->Script(R"({"servico":"consulta","tipo":"denegada","cStat":302,"xMotivo":"Uso Denegado: Irregularidade fiscal do destinatario"})");
  const TResultadoEmissao r = e.TentarNovamente("1");
  EXPECT_FALSE(r.emitida);
  EXPECT_NE(r.erro.find("Uso Denegado"), std::string::npos) << r.erro;
  EXPECT_EQ(Autorizacoes(), envios);
}

// The note carries the emitter as stored when it is built, not as the company load found it: a
// receive that changed the company's IE and name (here wrongly) is refused by the authority, and once
// the IE is corrected the retry sends the corrected one, with no restart between.
TEST_F(Emissao, TheNoteCarriesTheEmitterAsStoredWhenItIsBuilt) {
  const std::string ie = Str("select emp_ie_rg from empresa where emp_idpk = 1");
  const std::string nome = Str("select emp_nome_razaosocial from empresa where emp_idpk = 1");
  Exec("update empresa set emp_ie_rg = '110042490115', emp_nome_razaosocial = 'Mercado Exemplo Novo Ltda' "
       "where emp_idpk = 1");
  TEmissaoNfce e(venda, "", false);
  const TResultadoEmissao r = e.Emitir("1");
  ASSERT_FALSE(r.emitida);
  EXPECT_NE(r.erro.find("IE do emitente inválida"), std::string::npos) << r.erro;

  Exec("update empresa set emp_ie_rg = '" + ie + "' where emp_idpk = 1");
  const TResultadoEmissao depois = e.TentarNovamente("1");
  EsperarAutorizada(depois);
  const std::string proc = LerBinario(Nfce(depois.nfceIdpk, "nof_xml"));
  EXPECT_NE(proc.find("<IE>" + ie + "</IE>"), std::string::npos);
  EXPECT_NE(proc.find("<xNome>Mercado Exemplo Novo Ltda</xNome>"), std::string::npos);
  EXPECT_EQ(kv::core::Empresa().DadosEmpresa().Ie, ie);

  // The same for the CSC: a wrong one received is used (and refused), the corrected one follows.
  venda = NovaVenda();
  Exec("update empresa set emp_certificado_csc = 'ABCDEF0123456789ABCDEF0123456789ABCD' where emp_idpk = 1");
  TEmissaoNfce f(venda, "", false);
  const TResultadoEmissao csc = f.Emitir("1");
  ASSERT_FALSE(csc.emitida);
  EXPECT_TRUE(csc.cscLimpo);
  Exec("update empresa set emp_certificado_csc = '" + std::string(kCSC) + "', emp_certificado_csc_id = '1' "
       "where emp_idpk = 1");
  EsperarAutorizada(f.TentarNovamente("1"));
  Exec("update empresa set emp_nome_razaosocial = '" + nome + "' where emp_idpk = 1");
  kv::core::RecarregarDadosEmpresa(kv::core::Empresa());
}

// Closing the program while the authority keeps silent ends the send at once, not after the
// time-out; the row keeps the "outcome unknown" mark, so the next try consults the key first.
TEST_F(Emissao, ClosingDuringASilentSendEndsItAtOnceWithTheOutcomeUnknown) {
  if (!kv::test::NoProcessoProprio()) return;
  c->Configuracoes().WebServices().SetTimeOut(60000);
  sefaz->Script(R"({"servico":"autorizacao","tipo":"timeout","ms":60000})");
  std::atomic<bool> marcada{false};
  EtapaEmissaoNfce() = [&](const char* etapa) {
    if (std::string(etapa) == "marcada") marcada = true;
  };
  TEmissaoNfce e(venda, "", false);
  TResultadoEmissao r;
  std::thread emissao([&] { r = e.Emitir("1"); });
  QElapsedTimer t;
  t.start();
  while (!marcada && t.elapsed() < 20000) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::this_thread::sleep_for(std::chrono::milliseconds(700));  // the request is out, the authority silent
  t.restart();
  kv::core::EncerrarTransferencias();
  emissao.join();
  EtapaEmissaoNfce() = nullptr;
  EXPECT_LT(t.elapsed(), 2000);
  EXPECT_FALSE(r.emitida);
  EXPECT_NE(r.erro.find("Houveram falhas ao enviar NFC-e para a receita."), std::string::npos) << r.erro;
  EXPECT_EQ(Nfce(e.NfceIdpk(), "nof_chave").size(), 44u);
  EXPECT_TRUE(LerLinhaNfce(e.NfceIdpk()).EnvioIncerto()) << Nfce(e.NfceIdpk(), "nof_erro");
}

TEST_F(Emissao, DuplicateWithAnotherKeyOffersTheNextNumberUnlessItIsOurOwnEarlierBuild) {
  // Another device authorised number 36 under its own key.
  {
    auto outro = ComponenteNFCe();
    Apontar(*outro);
    NotaFiscal& n = outro->NotasFiscais().Add();
    n.NFe() = NFCeParaEnviar();
    n.NFe().Ide.nNF = ProximoNumero();
    n.NFe().Ide.cNF = 99999999;
    outro->Enviar(int64_t{1});
    ASSERT_EQ(outro->NotasFiscais()[0].cStat(), 100);
  }
  TEmissaoNfce e(venda, "", false);
  TResultadoEmissao r = e.Emitir("1");
  ASSERT_FALSE(r.emitida);
  EXPECT_TRUE(r.duplicidadeComDiferenca);
  EXPECT_NE(r.erro.find("Tente emitir novamente com o próximo número!"), std::string::npos) << r.erro;
  r = e.EmitirProximoNumero("1");
  EsperarAutorizada(r);
  EXPECT_EQ(Nfce(r.nfceIdpk, "nof_numero"), "37");
  EXPECT_EQ(NumeroNaSequencia(), "37");

  // Our own earlier build: authorised, then the row lost its key and state (as rows written by an
  // older version could), so the retry builds under a new code; the authority names our first key,
  // whose signed file this NFC-e kept: that authorisation is stored and nothing is renumbered.
  venda = NovaVenda();
  TEmissaoNfce nossa(venda, "", false);
  EsperarAutorizada(nossa.Emitir("1"));
  const std::string id = nossa.NfceIdpk();
  const std::string chave = Nfce(id, "nof_chave");
  Exec("update nfce set nof_status = 2, nof_chave = null, nof_protocolo = null, nof_xml = null where nof_idpk = " + id);
  r = nossa.EmitirExistente("1");
  EsperarAutorizada(r);
  EXPECT_EQ(Nfce(id, "nof_chave"), chave);
  EXPECT_EQ(Nfce(id, "nof_numero"), "38");
  EXPECT_EQ(Registradas(), 3);
}

TEST_F(Emissao, CscHashErrorClearsTheCompanysCsc) {
  Exec("update empresa set emp_certificado_csc = 'ABCDEF0123456789ABCDEF0123456789ABCD' where emp_idpk = 1");
  Ambiente(2);
  TEmissaoNfce e(venda, "", false);
  const TResultadoEmissao r = e.Emitir("1");
  ASSERT_FALSE(r.emitida);
  EXPECT_TRUE(r.cscLimpo);
  EXPECT_EQ(r.erro, kTextoCsc);
  EXPECT_EQ(Str("select coalesce(emp_certificado_csc, 'nulo') || coalesce(emp_certificado_csc_id, 'nulo') || "
                "sincronizacao_certificado_csc from empresa where emp_idpk = 1"),
            "nulonulo0");
  EXPECT_TRUE(c->Configuracoes().Geral().CSC().empty());
  EXPECT_FALSE(kv::core::Empresa().Configuracoes().CertificadoCscPreenchido);
}

// Nothing leaves the device when the rows or the document cannot be made; the row keeps the reason
// and the retry after the fix goes out under the same number.
TEST_F(Emissao, FailuresBeforeTheSendEndInAStateAndSendNothing) {
  TResultadoEmissao r = TEmissaoNfce("424242", "", false).Emitir("1");
  EXPECT_TRUE(r.falhaInicio);
  EXPECT_NE(r.erro.find("Não foi possível gerar a NFC-e da venda."), std::string::npos) << r.erro;
  EXPECT_EQ(NumeroNaSequencia(), "35");

  struct Caso {
    const char* nome;
    std::string estraga, conserta;  // run once the rows exist / before the retry
    std::string texto;              // part of the error text
  };
  const Caso casos[] = {
      {"documento", "update cidade set cid_ibge = null where cid_idpk = 3550308",
       "update cidade set cid_ibge = '3550308' where cid_idpk = 3550308", "Não foi possível gerar a NFC-e:\r\n"},
      {"esquema", "update nfce_item set nfi_ncm = '123' where nfi_item = 2",
       "update nfce_item set nfi_ncm = (select pro_ncm from produto where pro_idpk = nfi_produto_idpk) where nfi_item = 2",
       "Não foi possível enviar a NFC-e:\r\n"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    venda = NovaVenda();
    EtapaEmissaoNfce() = [&](const char* etapa) {
      if (std::string(etapa) != "venda") return;
      Exec(caso.estraga);
      Ambiente(2);
    };
    TEmissaoNfce e(venda, "", false);
    r = e.Emitir("1");
    EtapaEmissaoNfce() = nullptr;
    ASSERT_FALSE(r.emitida);
    EXPECT_FALSE(r.falhaInicio);
    EXPECT_TRUE(r.naoEnviada);
    EXPECT_FALSE(r.rejeitada);
    EXPECT_NE(r.erro.find(caso.texto), std::string::npos) << r.erro;
    EXPECT_EQ(Nfce(e.NfceIdpk(), "nof_status"), "2");
    EXPECT_FALSE(Nfce(e.NfceIdpk(), "nof_erro").empty());
    EXPECT_FALSE(LerLinhaNfce(e.NfceIdpk()).EnvioIncerto());
    EXPECT_EQ(Autorizacoes(), 0);
    const std::string numero = Nfce(e.NfceIdpk(), "nof_numero");
    Exec(caso.conserta);
    Ambiente(2);
    EsperarAutorizada(e.TentarNovamente("1"));
    EXPECT_EQ(Nfce(e.NfceIdpk(), "nof_numero"), numero);
    sefaz->Controle("DELETE", "/_control/log");
  }
}

TEST_F(Emissao, ReceiptModeNeverTouchesTheSale) {
  Exec("create exception e_venda_tocada 'venda tocada'");
  Exec("create trigger t_venda_tocada for venda before insert or update or delete as begin exception e_venda_tocada; end");
  sefaz->Script(R"({"servico":"autorizacao","tipo":"drop-antes"})");
  TEmissaoNfce e("", "", true);
  const TResultadoEmissao primeira = e.EmitirRecebimento("1", "", "", "", "1", "1", 10.0);
  const TResultadoEmissao depois = e.TentarNovamente("1");
  Exec("drop trigger t_venda_tocada");
  Exec("drop exception e_venda_tocada");
  ASSERT_FALSE(primeira.emitida);
  ASSERT_FALSE(primeira.falhaInicio) << primeira.erro;
  ASSERT_TRUE(depois.emitida) << depois.erro;
  EXPECT_EQ(Nfce(depois.nfceIdpk, "nof_origem"), "5");
  EXPECT_EQ(Nfce(depois.nfceIdpk, "nof_status"), "3");
}

}  // namespace
}  // namespace kv::nfce::teste
