// A cancellation whose answer never came back to the device: the authority registered it, the device
// did not; asked again, it must be finished. And an event answer with nothing to read in it.
#include <chrono>
#include <thread>

#include "emissao_fixture.h"
#include "fiscal/nfce/cancelamento_venda.h"
#include "fiscal/nfce/nfce_situacao.h"
#include "support/tempo_teste.h"

namespace kv::nfce::teste {
namespace {

// A cancellation the authority registered while the device never stored it (the answer arrived after
// the time-out; the local write failed after the answer). Asked again, the authority answers "already
// cancelled": the operator must end with the NFC-e and its sale cancelled, and the cash reversed once.
class CancelamentoRetomado : public NfceTest {};

TEST_F(CancelamentoRetomado, ACancellationRegisteredThereIsRecordedWhenAskedAgain) {
  struct Caso {
    const char* nome;
    bool lento;       // the authority answers after the device gave up; otherwise the local write fails
    bool consultada;  // "Consultar NFC-e" ran between the two
  };
  for (const Caso caso : {Caso{"resposta atrasada", true, false}, Caso{"gravação local falhou", false, false},
                          Caso{"consultada antes", false, true}}) {
    SCOPED_TRACE(caso.nome);
    for (const char* k : {"/_control/scripts", "/_control/registros"}) sefaz->Controle("DELETE", k);
    venda = NovaVenda();
    const TResultadoEmissao emitida = TEmissaoNfce(venda, "", false).Emitir("1");
    ASSERT_TRUE(emitida.emitida) << emitida.erro;
    const std::string id = emitida.nfceIdpk;
    std::vector<std::string> estornos;
    const TEstornoCaixa estornar = [&](const std::string& v, bool) { estornos.push_back(v); };

    if (caso.lento) {
      c->Configuracoes().WebServices().SetTimeOut(kv::test::TestMs(1000));
      // The authority takes longer than the device waits, and registers the event all the same.
      sefaz->Script(R"({"servico":"evento","tipo":"timeout","ms":)" + std::to_string(kv::test::TestMs(4500)) + "}");
    } else {
      Exec("create exception e_teste_venda 'venda bloqueada'");
      Exec("create trigger t_teste_venda for venda before update as begin exception e_teste_venda; end");
    }
    TResultadoCancelamento primeira;
    try {
      primeira = CancelarVendaComNfce(*c, id, venda, false, "Cliente desistiu da compra", true, estornar);
    } catch (const std::exception& e) {
      primeira.erro = e.what();
    }
    if (caso.lento) {
      c->Configuracoes().WebServices().SetTimeOut(20000);
      sefaz->Controle("DELETE", "/_control/scripts");
      std::this_thread::sleep_for(std::chrono::milliseconds(kv::test::TestMs(3000)));  // the late registration
    } else {
      Exec("drop trigger t_teste_venda");
      Exec("drop exception e_teste_venda");
    }
    EXPECT_FALSE(primeira.sucesso);
    EXPECT_EQ(Nfce(id, "nof_status"), "3");
    if (caso.consultada) {
      EXPECT_TRUE(ConsultarNfce(*c, id, false));
      EXPECT_EQ(Nfce(id, "nof_status"), "4");
    }

    // The operator asks again for the cancellation.
    TResultadoCancelamento segunda;
    try {
      segunda = CancelarVendaComNfce(*c, id, venda, false, "Cliente desistiu da compra", true, estornar);
    } catch (const std::exception& e) {
      segunda.erro = e.what();
    }
    EXPECT_TRUE(segunda.sucesso) << segunda.erro;
    EXPECT_EQ(Nfce(id, "nof_status"), "4");
    EXPECT_EQ(Nfce(id, "nof_canc_justificativa"), "Cliente desistiu da compra");
    EXPECT_EQ(Nfce(id, "nof_canc_protocolo").size(), 15u);
    EXPECT_EQ(Venda("ven_status"), "Cancelada");
    EXPECT_EQ(estornos, std::vector<std::string>{venda});
  }
}

// An event answer with nothing in it to read (HTTP 200, a SOAP body without the result, or no body): the
// operator reads a reason in Portuguese, never the answer's XML, which goes to the log.
TEST_F(CancelamentoRetomado, AnEventAnswerWithoutResultShowsNoXmlToTheOperator) {
  const TResultadoEmissao emitida = TEmissaoNfce(venda, "", false).Emitir("1");
  ASSERT_TRUE(emitida.emitida) << emitida.erro;
  struct Caso {
    const char* tipo;
    const char* noLog;  // a piece of the answer as it came, in the log
  };
  for (const Caso caso : {Caso{"sem-resultado", "soap:Envelope"}, Caso{"vazio", nullptr}}) {
    SCOPED_TRACE(caso.tipo);
    Exec("delete from erro");
    sefaz->Controle("DELETE", "/_control/scripts");
    sefaz->Script(std::string(R"({"servico":"evento","tipo":")") + caso.tipo + "\"}");
    const TResultadoCancelamento r =
        CancelarVendaComNfce(*c, emitida.nfceIdpk, venda, false, "Cliente desistiu da compra", false, nullptr);
    EXPECT_FALSE(r.sucesso);
    EXPECT_NE(r.erro.find("Motivo: Não foi possível ler a resposta do serviço de eventos da SEFAZ."), std::string::npos)
        << r.erro;
    EXPECT_EQ(r.erro.find('<'), std::string::npos) << r.erro;
    EXPECT_EQ(Nfce(emitida.nfceIdpk, "nof_status"), "3");
    if (!caso.noLog) continue;
    kv::core::TMyThread::Aguardar(10000);  // the log is written in the background
    EXPECT_EQ(Str(std::string("select count(*) from erro where err_conteudo containing 'CancelarNfce' and "
                              "err_conteudo containing '") + caso.noLog + "'"),
              "1");
  }
}

}  // namespace
}  // namespace kv::nfce::teste
