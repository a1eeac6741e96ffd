// Cancelling an authorised NFC-e with its sale, the status query, and the operator's justification.
#include <filesystem>
#include <fstream>
#include <vector>

#include "fiscal/nfce/cancelamento_venda.h"
#include "emissao_fixture.h"

namespace kv::nfce::teste {
namespace {

namespace fs = std::filesystem;

class Cancelamento : public NfceTest {
 protected:
  std::string Autorizada() {
    TEmissaoNfce e(venda, "", false);
    const TResultadoEmissao r = e.Emitir("1");
    EXPECT_TRUE(r.emitida) << r.erro;
    return r.nfceIdpk;
  }
  TEstornoCaixa Gravador() {
    return [this](const std::string& venda, bool bonificacao) { estornos.push_back(venda + (bonificacao ? ":bonificacao" : ":venda")); };
  }
  std::string NovaVendaAutorizadaSemArquivo() {
    venda = NovaVenda();
    return Autorizada();
  }
  std::vector<std::string> estornos;
};

TEST_F(Cancelamento, RegisteredCancellationCancelsNfceAndSaleAndReversesTheCash) {
  struct Caso {
    const char* script;  // null: the authority registers in time (135)
    bool controlarCaixa, bonificacao;
    const char* estorno;
  };
  const Caso casos[] = {
      {nullptr, true, false, ":venda"},
      {R"({"servico":"evento","tipo":"rejeicao","cStat":155,"xMotivo":"Cancelamento homologado fora de prazo"})", true, true,
       ":bonificacao"},
      {nullptr, false, false, nullptr},
  };
  for (const Caso& caso : casos) {
    estornos.clear();
    venda = NovaVenda();
    const std::string id = Autorizada();
    if (caso.script) sefaz->Script(caso.script);
    const auto r = CancelarVendaComNfce(*c, id, venda, caso.bonificacao, "   Cliente desistiu da compra   ",
                                        caso.controlarCaixa, Gravador());
    ASSERT_TRUE(r.sucesso) << r.erro;
    EXPECT_EQ(Nfce(id, "nof_status"), "4");
    EXPECT_EQ(Nfce(id, "nof_canc_justificativa"), "   Cliente desistiu da compra   ");
    EXPECT_EQ(Nfce(id, "nof_canc_protocolo").size(), 15u);
    const std::string xml = Nfce(id, "nof_canc_xml");
    EXPECT_NE(xml.find("procEventoNFe.xml"), std::string::npos);
    EXPECT_TRUE(fs::exists(xml));
    EXPECT_EQ(Venda("ven_status || sincronizacao"), "Cancelada1");
    EXPECT_EQ(estornos, caso.estorno ? std::vector<std::string>{venda + caso.estorno} : std::vector<std::string>{});
  }
}

// On a device east of the authority's zone the authorisation and the cancellation are stored in the
// device's zone, as the emission is: each follows the one before it by seconds, whichever way the
// authorisation was recorded (the send's answer, or the status query after a lost answer).
TEST_F(Cancelamento, TheAuthoritysTimesAreStoredInTheDevicesZone) {
  struct Fuso {
    std::string antes = getenv("TZ") ? getenv("TZ") : "";
    Fuso() {
      setenv("TZ", "Asia/Tokyo", 1);
      tzset();
    }
    ~Fuso() {
      if (antes.empty()) unsetenv("TZ");
      else setenv("TZ", antes.c_str(), 1);
      tzset();
    }
  } fuso;
  const auto segundos = [&](const std::string& id, const std::string& de, const std::string& ate) {
    return Num("select datediff(second from " + de + " to " + ate + ") from nfce where nof_idpk = " + id);
  };
  const std::string emissao = "nof_data_emissao + nof_hora_emissao";
  const std::string id = Autorizada();
  EXPECT_NEAR(segundos(id, emissao, "nof_protocolo_data_hora"), 0, 120);
  ASSERT_TRUE(CancelarVendaComNfce(*c, id, venda, false, "Cliente desistiu da compra", false, Gravador()).sucesso);
  EXPECT_NEAR(segundos(id, "nof_protocolo_data_hora", "nof_canc_data"), 0, 120);

  venda = NovaVenda();
  sefaz->Script(R"({"servico":"autorizacao","tipo":"drop-depois"})");
  TEmissaoNfce e(venda, "", false);
  ASSERT_FALSE(e.Emitir("1").emitida);
  // No signed file either: the query records the answer's protocol alone.
  const TLinhaNfce linha = LerLinhaNfce(e.NfceIdpk());
  fs::remove(CaminhoXmlAssinado(linha, linha.chave));
  Exec("update nfce set nof_xml = '' where nof_idpk = " + e.NfceIdpk());
  EXPECT_TRUE(ConsultarNfce(*c, e.NfceIdpk(), false));
  EXPECT_EQ(Nfce(e.NfceIdpk(), "nof_status"), "3");
  EXPECT_NEAR(segundos(e.NfceIdpk(), emissao, "nof_protocolo_data_hora"), 0, 120);
}

TEST_F(Cancelamento, RefusalsShowCodeAndReasonAndChangeNothing) {
  const std::string id = Autorizada();
  const std::string antes = Str("select nof_status || nof_protocolo from nfce where nof_idpk = " + id);
  sefaz->Script(R"({"servico":"evento","tipo":"rejeicao","cStat":501,"xMotivo":"Rejeição: Prazo de Cancelamento Superior ao Previsto na Legislação"})");
  auto r = CancelarVendaComNfce(*c, id, venda, false, "Cliente desistiu da compra", true, Gravador());
  EXPECT_FALSE(r.sucesso);
  EXPECT_EQ(r.erro, "Ocorreu a seguinte falha ao cancelar o cupom eletrônico:\r\nCódigo: 501\r\n"
                    "Motivo: Rejeição: Prazo de Cancelamento Superior ao Previsto na Legislação");
  // A duplicate event for a note the authority still holds as authorised: refused like any other.
  sefaz->Script(R"({"servico":"evento","tipo":"rejeicao","cStat":573,"xMotivo":"Rejeição: Duplicidade de Evento"})");
  r = CancelarVendaComNfce(*c, id, venda, false, "Cliente desistiu da compra", true, Gravador());
  EXPECT_EQ(r.erro, "Ocorreu a seguinte falha ao cancelar o cupom eletrônico:\r\nCódigo: 573\r\n"
                    "Motivo: Rejeição: Duplicidade de Evento");
  EXPECT_EQ(Nfce(id, "nof_status"), "3");
  EXPECT_EQ(Venda("ven_status"), "Finalizada");
  EXPECT_TRUE(estornos.empty());
  (void)antes;
  // A failure without a code shows only the reason.
  r = CancelarVendaComNfce(*c, "-999", "", false, "Cliente desistiu da compra", true, Gravador());
  EXPECT_EQ(r.erro, "Ocorreu a seguinte falha ao cancelar o cupom eletrônico:\r\nMotivo: NFC-e não encontrada!");
}

TEST_F(Cancelamento, MovedXmlIsFoundInTheCompanyFolderAndALostOneIsNotFetched) {
  const std::string id = Autorizada();
  const std::string salvo = Nfce(id, "nof_xml");
  ASSERT_TRUE(fs::exists(salvo));
  const std::string nome = fs::path(salvo).filename().string();
  // The stored path went stale (another folder, another machine): the file under the company's XML folder is used.
  Exec("update nfce set nof_xml = '/pasta/que/nao/existe/" + nome + "' where nof_idpk = " + id);
  // Nothing else to fall back on: neither the path nor the folder has the file, and a path is no address.
  const std::string outra = NovaVendaAutorizadaSemArquivo();
  Exec("update nfce set nof_xml = '/pasta/que/nao/existe/perdido-nfe.xml' where nof_idpk = " + outra);
  const auto perdido = CancelarNfce(*c, outra, "Cliente desistiu da compra", false);
  EXPECT_EQ(perdido.value("motivo", ""), "Não foi possivel baixar o XML da NFC-e!");
  EXPECT_EQ(Nfce(outra, "nof_status"), "3");
  ASSERT_EQ(CancelarNfce(*c, id, "Cliente desistiu da compra", false).value("status", ""), "sucesso");
  EXPECT_EQ(Nfce(id, "nof_status"), "4");
}

TEST_F(Cancelamento, JustificationIsCountedAsTypedBlanksIncluded) {
  struct Caso {
    std::string texto, aviso;
  };
  const Caso casos[] = {
      {"", "Para cancelar uma NFC-e é necessário informar uma justificativa!"},
      {"   ", "A justificativa deve ter mais de 15 caracteres!"},
      {"Cliente desisti", ""},                                        // 15
      {"Cliente desist", "A justificativa deve ter mais de 15 caracteres!"},  // 14
      {" Cliente desist", ""},                                        // 15 with the blank
      {"  Cliente  ", "A justificativa deve ter mais de 15 caracteres!"},
      {"Cancelamento das vendas", ""},
      {"Erros cadastrais no CNPJ/Razão Social", ""},
      {"Cálculos de Preços e Impostos Incorretos", ""},
      {"Desistência do Comprador", ""},
  };
  for (const Caso& caso : casos) EXPECT_EQ(ValidarJustificativa(caso.texto).texto, caso.aviso) << caso.texto;
  // The text goes as passed, never cut: one longer than the authority's 255 characters is refused
  // before anything is sent, and the row stays as it was.
  const std::string id = Autorizada();
  const int enviados = sefaz->Requisicoes("evento");
  const auto longa = CancelarNfce(*c, id, std::string(300, 'x'), false);
  EXPECT_EQ(longa.value("status", ""), "erro");
  EXPECT_EQ(sefaz->Requisicoes("evento"), enviados);
  EXPECT_EQ(Nfce(id, "nof_status"), "3");
  // Accepted as typed, but the event drops the blanks at its ends: too short without them, it is refused in
  // Portuguese before anything is sent.
  const auto margem = CancelarVendaComNfce(*c, id, "", false, " Cliente desist", false, Gravador());
  EXPECT_FALSE(margem.sucesso);
  EXPECT_EQ(margem.erro, "Ocorreu a seguinte falha ao cancelar o cupom eletrônico:\r\nMotivo: A justificativa deve ter "
                         "mais de 15 caracteres, sem contar os espaços no início e no fim!");
  EXPECT_EQ(sefaz->Requisicoes("evento"), enviados);
  EXPECT_EQ(Nfce(id, "nof_status"), "3");
  ASSERT_EQ(CancelarNfce(*c, id, std::string(255, 'x'), false).value("status", ""), "sucesso");
  EXPECT_EQ(Nfce(id, "nof_canc_justificativa"), std::string(255, 'x'));
}

TEST_F(Cancelamento, SaleWithoutNfceIsCancelledAtOnce) {
  CancelarVendaSemNfce(venda, true, true, Gravador());
  EXPECT_EQ(Venda("ven_status || sincronizacao"), "Cancelada1");
  EXPECT_EQ(estornos, std::vector<std::string>{venda + ":bonificacao"});
  estornos.clear();
  Exec("update venda set ven_status = 'Finalizada' where ven_idpk = " + venda);
  CancelarVendaSemNfce(venda, false, false, Gravador());
  EXPECT_TRUE(estornos.empty());
}

TEST_F(Cancelamento, StatusQueryStoresAnAuthorisationAndRecordsACancellation) {
  // Sent, authorised there, and the answer lost on the way back.
  sefaz->Script(R"({"servico":"autorizacao","tipo":"drop-depois"})");
  TEmissaoNfce e(venda, "", false);
  ASSERT_FALSE(e.Emitir("1").emitida);
  const std::string id = e.NfceIdpk();
  ASSERT_EQ(Nfce(id, "nof_erro").rfind(kEnvioSemResposta, 0), 0u);
  EXPECT_TRUE(ConsultarNfce(*c, id, false));
  EXPECT_EQ(Nfce(id, "nof_status"), "3");
  // The no-answer mark goes with the authorisation; a real error text is the row's last error and stays.
  EXPECT_EQ(Nfce(id, "nof_erro"), "");
  Exec("update nfce set nof_status = 2, nof_erro = 'Rejeição: Duplicidade de NF-e' where nof_idpk = " + id);
  EXPECT_TRUE(ConsultarNfce(*c, id, false));
  EXPECT_EQ(Nfce(id, "nof_status"), "3");
  EXPECT_EQ(Nfce(id, "nof_erro"), "Rejeição: Duplicidade de NF-e");
  EXPECT_TRUE(fs::exists(Nfce(id, "nof_xml")));
  EXPECT_NE(LerBinario(Nfce(id, "nof_xml")).find("<nfeProc"), std::string::npos);
  EXPECT_TRUE(fs::exists(pasta + "/temp.xml"));
  // Cancelled at the authority: recorded.
  auto& ws = WS();
  ws.Eventos.Clear();
  c->NotasFiscais().Clear();
  c->NotasFiscais().LoadFromFile(Nfce(id, "nof_xml"));
  auto& ev = ws.Eventos.New();
  ev.InfEvento.tpEvento = teCancelamento;
  ev.InfEvento.dhEvento = NowLocal();
  ev.InfEvento.detEvento.xJust = "Cancelada em outro terminal";
  ASSERT_TRUE(c->EnviarEvento(1));
  toasts.clear();
  tiposToast.clear();
  EXPECT_TRUE(ConsultarNfce(*c, id, true));
  EXPECT_EQ(Nfce(id, "nof_status"), "4");
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_EQ(toasts[0].find("Autorizado"), std::string::npos) << toasts[0];
  EXPECT_EQ(tiposToast, std::vector<std::string>{"sucesso"});
  // The query's answer lost: no state, nothing raised, the row as it was.
  sefaz->Script(R"({"servico":"consulta","tipo":"drop-antes"})");
  EXPECT_FALSE(ConsultarNfce(*c, id, false));
  EXPECT_EQ(Nfce(id, "nof_status"), "4");
  // No key: nothing asked.
  Exec("update nfce set nof_chave = null where nof_idpk = " + id);
  sefaz->Controle("DELETE", "/_control/log");
  EXPECT_FALSE(ConsultarNfce(*c, id, false));
  EXPECT_EQ(sefaz->Requisicoes("consulta"), 0);
}

TEST_F(Cancelamento, AStatusQueryOfANoteCancelledElsewhereKeepsTheStoredAuthorisedNote) {
  const std::string id = Autorizada();
  const TLinhaNfce linha = LerLinhaNfce(id);
  const std::string armazenado = Nfce(id, "nof_xml");
  const std::string autorizado = LerBinario(armazenado);
  ASSERT_NE(autorizado.find("<protNFe"), std::string::npos);
  // Cancelled at the authority from another terminal: nothing of this one's records or files changes.
  auto& ws = WS();
  ws.Eventos.Clear();
  c->NotasFiscais().Clear();
  c->NotasFiscais().LoadFromFile(armazenado);
  auto& ev = ws.Eventos.New();
  ev.InfEvento.tpEvento = teCancelamento;
  ev.InfEvento.dhEvento = NowLocal();
  ev.InfEvento.detEvento.xJust = "Cancelada em outro terminal";
  ASSERT_TRUE(c->EnviarEvento(1));
  ASSERT_EQ(LerBinario(armazenado), autorizado);
  // The query records the cancellation; the stored note and its signed copy keep the authorisation.
  EXPECT_TRUE(ConsultarNfce(*c, id, false));
  EXPECT_EQ(Nfce(id, "nof_status"), "4");
  EXPECT_EQ(LerBinario(armazenado), autorizado);
  EXPECT_EQ(LerBinario(CaminhoXmlAssinado(linha, linha.chave)), autorizado);
}

TEST_F(Cancelamento, StatusQueryWithoutTheSignedFileRecordsTheProtocolOnly) {
  sefaz->Script(R"({"servico":"autorizacao","tipo":"drop-depois"})");
  TEmissaoNfce e(venda, "", false);
  ASSERT_FALSE(e.Emitir("1").emitida);
  const std::string id = e.NfceIdpk();
  // Neither the signed file nor a saved one on this device: only the answer's protocol is there to keep.
  const TLinhaNfce linha = LerLinhaNfce(id);
  fs::remove(CaminhoXmlAssinado(linha, linha.chave));
  Exec("update nfce set nof_xml = '' where nof_idpk = " + id);
  Exec("update venda set sincronizacao = 0 where ven_idpk = " + venda);
  toasts.clear();
  tiposToast.clear();
  // The support copy of the answer cannot be written: the authorisation is recorded all the same.
  fs::remove(pasta + "/temp.xml");
  fs::create_directory(pasta + "/temp.xml");
  EXPECT_TRUE(ConsultarNfce(*c, id, true));
  fs::remove_all(pasta + "/temp.xml");
  EXPECT_EQ(Nfce(id, "nof_status"), "3");
  EXPECT_EQ(Nfce(id, "nof_protocolo").size(), 15u);
  EXPECT_FALSE(Nfce(id, "nof_protocolo_data_hora").empty());
  EXPECT_EQ(Nfce(id, "nof_xml"), "");
  EXPECT_EQ(Nfce(id, "nof_erro"), "");  // the no-answer mark went with the authorisation
  EXPECT_EQ(Nfce(id, "sincronizacao"), "1");
  EXPECT_EQ(Venda("sincronizacao"), "1");
  EXPECT_EQ(toasts, std::vector<std::string>{"Autorizado o uso da NFC-e"});
  EXPECT_EQ(tiposToast, std::vector<std::string>{"sucesso"});
  // Recorded already: asked again, nothing is written.
  Exec("update nfce set nof_protocolo = '999', sincronizacao = 0 where nof_idpk = " + id);
  EXPECT_TRUE(ConsultarNfce(*c, id, false));
  EXPECT_EQ(Nfce(id, "nof_protocolo") + Nfce(id, "sincronizacao"), "9990");
  // No key: nothing is asked, and the answer file takes the query service's last answer again.
  const std::string resposta = LerBinario(pasta + "/temp.xml");
  ASSERT_FALSE(resposta.empty());
  fs::remove(pasta + "/temp.xml");
  const std::string chave = Nfce(id, "nof_chave");
  Exec("update nfce set nof_chave = null where nof_idpk = " + id);
  EXPECT_FALSE(ConsultarNfce(*c, id, false));
  EXPECT_EQ(LerBinario(pasta + "/temp.xml"), resposta);
  Exec("update nfce set nof_chave = '" + chave + "' where nof_idpk = " + id);
  // No answer: the operator reads a Portuguese cause, not the transport's text.
  toasts.clear();
  sefaz->Script(R"({"servico":"consulta","tipo":"drop-antes"})");
  EXPECT_FALSE(ConsultarNfce(*c, id, true));
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_EQ(toasts[0].find("Erro"), std::string::npos) << toasts[0];
  EXPECT_EQ(toasts[0].find("reply"), std::string::npos) << toasts[0];
  // No key: said even with the result toasts off.
  toasts.clear();
  Exec("update nfce set nof_chave = null where nof_idpk = " + id);
  EXPECT_FALSE(ConsultarNfce(*c, id, false));
  EXPECT_EQ(toasts, std::vector<std::string>{"NFC-e sem chave de acesso preenchida!"});
}

TEST_F(Cancelamento, CancellationFailuresChangeNothingAndSpeakPortuguese) {
  const std::string id = Autorizada();
  const std::string arquivo = Nfce(id, "nof_xml");
  const std::string original = LerBinario(arquivo);
  // A stored file that holds no NFC-e: its own toast and tag, no reason in the result.
  {
    std::ofstream(arquivo, std::ios::trunc) << "<html>pagina de erro</html>";
  }
  toasts.clear();
  auto r = CancelarNfce(*c, id, "Cliente desistiu da compra", true);
  EXPECT_EQ(r.value("status", ""), "erro");
  EXPECT_FALSE(r.contains("motivo"));
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_EQ(toasts[0].rfind("Não será possível cancelar esta NFC-e.\r\n", 0), 0u) << toasts[0];
  kv::core::TMyThread::Aguardar(10000);  // the log is written in the background
  EXPECT_NE(Str("select count(*) from erro where err_conteudo containing 'CancelarNfce/CarregarXml'"), "0");
  {
    std::ofstream(arquivo, std::ios::binary | std::ios::trunc) << original;
  }
  // The event's answer lost: a Portuguese reason, the row as it was.
  sefaz->Script(R"({"servico":"evento","tipo":"drop-antes"})");
  r = CancelarNfce(*c, id, "Cliente desistiu da compra", true);
  EXPECT_EQ(r.value("status", ""), "erro");
  EXPECT_FALSE(r.value("motivo", "").empty()) << r.dump();
  EXPECT_EQ(r.value("motivo", "").find("Erro Interno"), std::string::npos) << r.dump();
  EXPECT_EQ(Nfce(id, "nof_status"), "3");
  // Right after that lost answer, a failure before the request (the certificate will not open) is said as
  // itself, not as the connection dropping again.
  c->Configuracoes().Certificados().SetSenha("senha-errada");
  r = CancelarNfce(*c, id, "Cliente desistiu da compra", true);
  c->Configuracoes().Certificados().SetSenha(kv::fiscal::teste::kSenha);
  EXPECT_EQ(r.value("status", ""), "erro");
  EXPECT_FALSE(r.value("motivo", "").empty()) << r.dump();
  EXPECT_EQ(r.value("motivo", "").find("conexão"), std::string::npos) << r.dump();
  EXPECT_EQ(Nfce(id, "nof_status"), "3");
  // An answer with no sense in it is no lost answer: a Portuguese reason without the answer's text, the
  // answer itself logged under the operation.
  kv::core::TMyThread::Aguardar(10000);
  const auto contar = [&](const char* tag) {
    return Str(std::string("select count(*) from erro where err_conteudo containing '") + tag + "'");
  };
  const std::string semRespostaAntes = contar("SemRespostaSefaz"), cancelarAntes = contar("CancelarNfce");
  sefaz->Script(R"({"servico":"evento","tipo":"ilegivel"})");
  r = CancelarNfce(*c, id, "Cliente desistiu da compra", true);
  EXPECT_EQ(r.value("status", ""), "erro");
  EXPECT_EQ(r.value("motivo", ""), "Não foi possível ler a resposta do serviço de eventos da SEFAZ.") << r.dump();
  EXPECT_EQ(Nfce(id, "nof_status"), "3");
  kv::core::TMyThread::Aguardar(10000);
  EXPECT_EQ(contar("SemRespostaSefaz"), semRespostaAntes);
  EXPECT_NE(contar("CancelarNfce"), cancelarAntes);
  EXPECT_NE(contar("resposta sem sentido"), "0");
  // Registered at the authority but the sale cannot be written: both updates roll back.
  Exec("create exception e_teste_venda 'venda bloqueada'");
  Exec("create trigger t_teste_venda for venda before update as begin exception e_teste_venda; end");
  toasts.clear();
  r = CancelarNfce(*c, id, "Cliente desistiu da compra", true);
  Exec("drop trigger t_teste_venda");
  Exec("drop exception e_teste_venda");
  EXPECT_EQ(r.value("status", ""), "erro");
  EXPECT_EQ(Nfce(id, "nof_status"), "3");
  EXPECT_EQ(Nfce(id, "nof_canc_protocolo"), "");
  EXPECT_EQ(Venda("ven_status"), "Finalizada");
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_EQ(toasts[0].rfind("Não foi possível atualizar o registro da NFC-e para cancelada\r\n", 0), 0u) << toasts[0];
  EXPECT_EQ(toasts[0].find("exception"), std::string::npos) << toasts[0];
  kv::core::TMyThread::Aguardar(10000);  // the log is written in the background
  EXPECT_NE(Str("select count(*) from erro where err_conteudo containing 'CancelarNfce/AtualizarRegistroNfce'"), "0");
  // The NFC-e of a receivable's receipt has no sale: with the sale's cancellation asked, only the NFC-e changes.
  const std::string recibo = NovaVendaAutorizadaSemArquivo();
  Exec("update nfce set nof_origem_id = null where nof_idpk = " + recibo);
  r = CancelarNfce(*c, recibo, "Cliente desistiu da compra", true);
  EXPECT_EQ(r.value("status", ""), "sucesso") << r.dump();
  EXPECT_EQ(Nfce(recibo, "nof_status"), "4");
  EXPECT_EQ(Venda("ven_status"), "Finalizada");
}

}  // namespace
}  // namespace kv::nfce::teste
