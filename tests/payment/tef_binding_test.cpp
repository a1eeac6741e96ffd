// The library binding, the component and the provider, driven against the simulator library.
#include <dirent.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <typeinfo>

#include "core/formato_br.h"
#include "payment/krv_tef_api_paygoweb.h"
#include "payment/pgweb_api.h"
#include "tef_sim_fixture.h"
#include "support/processo_filho.h"

using namespace kv::payment;
using namespace kv::payment::teste;

std::vector<std::string> TefSimFixture::ArquivosResposta() const {
  std::vector<std::string> r;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string n = e->d_name;
      if (n.rfind("Krv_", 0) == 0) r.push_back(n);
    }
    ::closedir(d);
  }
  std::sort(r.begin(), r.end());
  return r;
}

namespace {

std::string Ler(const std::string& f) {
  std::ifstream in(f, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

Json Req(const Json& host, std::size_t i = SIZE_MAX) {
  const auto& r = host["requisicoes"];
  return r[i == SIZE_MAX ? r.size() - 1 : i]["parametros"];
}

}  // namespace

using TefBinding = TefSimFixture;

TEST_F(TefBinding, CargaDaBibliotecaELinhasDoLog) {
  Iniciar();
  EXPECT_TRUE(NoLog("LibFullName: Usando Path da Váriável de Ambiente \"PathPGWebLib_x64\""));
  EXPECT_TRUE(NoLog("PW_iInit( " + dir + "PGWeb/ )"));
  EXPECT_TRUE(NoLog("PW_iNewTransac( PWOPER_VERSION )"));
  EXPECT_TRUE(NoLog("PW_iAddParam( PWINFO_AUTCAP, 396 )"));
  auto it = std::find(log.begin(), log.end(), "PW_iInit( " + dir + "PGWeb/ )");
  ASSERT_NE(it, log.end());
  EXPECT_EQ(*(it + 1), "  PWRET_OK");
  // The log file: two-digit-year stamp with milliseconds, " - ", the text.
  const std::string arq = Ler(dir + "tef");
  EXPECT_NE(arq.find(" - Inicializar\r\n"), std::string::npos);
  EXPECT_EQ(arq[2], '/');
  EXPECT_EQ(Host()["ocioso"]["mensagem"], "Zevantrix       Korvessa Local 1");
}

TEST_F(TefBinding, BibliotecaAusenteOuSemOpcionais) {
  if (!kv::test::NoProcessoProprio()) return;
  Biblioteca("lib/nao-existe/PGWebLib.so");
  tef = Criar();
  try {
    tef->Inicializar();
    FAIL() << "carregou uma biblioteca ausente";
  } catch (const EKrvTEFPayGoWeb& e) {
    EXPECT_STREQ(e.what(), "Erro ao carregar método \"PW_iInit\" da biblioteca: PGWebLib.so");
  }
  EXPECT_FALSE(tef->Inicializado());

  Biblioteca("lib/tef-sim-minimo/PGWebLib.so");
  log.clear();
  Iniciar();
  EXPECT_TRUE(tef->Inicializado());
  EXPECT_TRUE(NoLog("     Método não obrigatório: PW_End não encontrado na biblioteca:"));
  EXPECT_FALSE(NoLog("PW_iPPSetIdleImage("));
  EXPECT_TRUE(PagarCredito(25.00));
}

TEST_F(TefBinding, VersaoDaBiblioteca) {
  struct Caso {
    std::string versao;
    bool aceita;
  } casos[] = {{"0004.0000.0082.0002", false}, {"0004.0000.0082.0003", true}, {"0004.0000.0083", true}};
  for (const auto& c : casos) {
    Cenario({{"versao", c.versao}});
    tef = Criar();
    if (c.aceita) {
      EXPECT_NO_THROW(tef->Inicializar()) << c.versao;
      EXPECT_EQ(tef->VersaoAPI(), c.versao);
    } else {
      try {
        tef->Inicializar();
        ADD_FAILURE() << c.versao;
      } catch (const EKrvTEFPayGoWeb& e) {
        EXPECT_NE(std::string(e.what()).find("tem versão 0004.0000.0082.0002, inferior a 0004.0000.0082.0003"),
                  std::string::npos);
      }
    }
    tef.reset();
  }
}

TEST_F(TefBinding, CreditoParceladoPelaLojaAprovadoEConfirmado) {
  Iniciar();
  int antesFinal = 0;
  tef->QuandoFinalizarOperacao = [&](TKrvTEFResp& r) {
    antesFinal = r.CNFEnviado() ? 1 : -1;
    ++finalizadas;
  };
  ASSERT_TRUE(PagarCredito(100.00, 3, TKrvTEFModalidadeFinanciamento::tefmfParceladoEstabelecimento));
  const Json h = Host();
  const Json p = Req(h);
  EXPECT_EQ(p["37"], "10000");
  EXPECT_EQ(p["40"], "VENDA-1");
  EXPECT_EQ(p["41"], "1");
  EXPECT_EQ(p["59"], "4");
  EXPECT_EQ(p["60"], "3");
  EXPECT_EQ(p["39"], "2");
  EXPECT_EQ(p["36"], "396");
  EXPECT_EQ(h["transacoes"].back()["estado"], "confirmada");
  EXPECT_EQ(h["transacoes"].back()["status"], 0x121);
  EXPECT_EQ(antesFinal, 1) << "confirmed before the end-of-operation event";
  TKrvTEFResp& r = tef->UltimaRespostaTEF();
  EXPECT_TRUE(r.TransacaoAprovada());
  EXPECT_EQ(r.Parcelas.size(), 3u);
  EXPECT_EQ(r.Header(), "CRT");
  const auto arqs = ArquivosResposta();
  ASSERT_EQ(arqs, std::vector<std::string>{"Krv_000.tef"});
  const std::string conteudo = Ler(dir + arqs[0]);
  EXPECT_NE(conteudo.find("899-001 = S\r\n"), std::string::npos);
  EXPECT_NE(conteudo.find("899-002 = 0\r\n"), std::string::npos);  // the decision, on disk
  EXPECT_NE(conteudo.find("899-100 = CRT\r\n"), std::string::npos);
  EXPECT_TRUE(NoLog("PW_iConfirmation( PWCNF_CNF_AUTO, "));
}

TEST_F(TefBinding, ValoresEnviadosERecusados) {
  Iniciar();
  EXPECT_TRUE(PagarCredito(0.10));
  EXPECT_EQ(Req(Host())["37"], "10");
  EXPECT_TRUE(PagarCredito(10.00, 0, TKrvTEFModalidadeFinanciamento::tefmfAVista, "VENDA-2", "40=X\n7=abc"));
  EXPECT_EQ(Req(Host())["37"], "1000");
  EXPECT_EQ(Req(Host())["40"], "VENDA-2");
  // Fractions of a cent are dropped; a charge of 0 cents is the library's to refuse.
  EXPECT_FALSE(PagarCredito(0.004));
  EXPECT_EQ(Req(Host())["37"], "0");
  const std::size_t antes = Host()["requisicoes"].size();
  for (double v : {0.0, -5.0}) {
    try {
      PagarCredito(v);
      ADD_FAILURE() << v;
    } catch (const EKrvTEFAPIErro& e) {
      EXPECT_STREQ(e.what(), "Valor do Pagamento inválido");
    }
  }
  EXPECT_EQ(Host()["requisicoes"].size(), antes) << "nothing reached the library";
}

TEST_F(TefBinding, NegadaNaoFicaGuardada) {
  Cenario({{"negar_centavos_final", 13}});
  Iniciar();
  EXPECT_FALSE(PagarCredito(10.13));
  EXPECT_FALSE(tef->UltimaRespostaTEF().Sucesso);
  EXPECT_TRUE(Mostrou("1|TRANSACAO NEGADA"));
  EXPECT_TRUE(ArquivosResposta().empty());
  EXPECT_EQ(finalizadas, 1);
  EXPECT_TRUE(PagarCredito(10.14, 0, TKrvTEFModalidadeFinanciamento::tefmfAVista, "VENDA-2"));
}

TEST_F(TefBinding, MenusCamposDigitadosEValidacao) {
  Cenario({{"capturas", Json::parse(R"([
    {"tipo": 1, "info": 53, "prompt": "SELECIONE A REDE", "atalhos": 1, "opcoes": [["CIELO", "CIELO"], ["REDE", "REDE"]]},
    {"tipo": 2, "info": 60, "prompt": "PARCELAS", "tipos": 1, "valor_max": 12, "valor_min": 2,
     "msg_maior": "MAXIMO 12", "msg_menor": "MINIMO 2"},
    {"tipo": 2, "info": 73, "prompt": "DESCONTO", "mascara": "@.@@@,@@", "tipos": 1},
    {"tipo": 2, "info": 58, "prompt": "TELEFONE", "tipos": 7},
    {"tipo": 6, "eventos": ["OK"]}])")}});
  Iniciar();
  respostasMenu = {1};
  respostasCampo = {"13", "1", "x", "3", "12.34", "11.22"};
  ASSERT_TRUE(PagarCredito(50.00));
  EXPECT_EQ(titulosMenu, std::vector<std::string>{"SELECIONE A REDE"});
  EXPECT_TRUE(Mostrou("1|MAXIMO 12"));
  EXPECT_TRUE(Mostrou("1|MINIMO 2"));
  const Json p = Host()["transacoes"].back();
  EXPECT_EQ(p["authsyst"], "REDE");
  EXPECT_EQ(tef->UltimaRespostaTEF().Rede, "REDE");
  EXPECT_EQ(tef->UltimaRespostaTEF().NFCeSAT.CNPJCredenciadora, "01.425.787/0001-04");
  EXPECT_TRUE(NoLog("PW_iAddParam( PWINFO_INSTALLMENTS, 3 )"));
  EXPECT_TRUE(NoLog("PW_iAddParam( PWINFO_DISCOUNTAMT, 1234 )"));   // an amount field drops the point
  EXPECT_TRUE(NoLog("PW_iAddParam( PWINFO_PHONEFULLNO, 11.22 )"));  // any other keeps it

  // A menu answer out of the list is a cancellation; nothing half written, and the library's
  // transaction is aborted, so that the next sale starts.
  respostasMenu = {7};
  log.clear();
  EXPECT_FALSE(PagarCredito(50.00, 0, TKrvTEFModalidadeFinanciamento::tefmfAVista, "VENDA-3"));
  EXPECT_EQ(std::count(log.begin(), log.end(), "PW_iPPAbort"), 1);
  EXPECT_EQ(Host()["transacoes"].size(), 1u);
  respostasMenu = {0};
  respostasCampo = {"3", "1", "11"};
  EXPECT_TRUE(PagarCredito(50.00, 0, TKrvTEFModalidadeFinanciamento::tefmfAVista, "VENDA-4"));
  EXPECT_EQ(Host()["transacoes"].size(), 2u);
}

TEST_F(TefBinding, CartaoDigitadoAposFallback) {
  Cenario({{"capturas", Json::parse(R"([
    {"tipo": 3, "modo": 2, "prompt": "NUMERO DO CARTAO", "tipos": 0, "eventos": ["DISPLAY:INSIRA O CARTAO", "FALLBACK"]},
    {"tipo": 6, "eventos": ["NOTHING", "DISPLAY:SENHA:", "OK"]}])")}});
  Iniciar();
  respostasCampo = {"4111111111111111", "1230"};
  ASSERT_TRUE(PagarCredito(20.00));
  EXPECT_EQ(titulosCampo, (std::vector<std::string>{"NUMERO DO CARTAO", "VENCIMENTO CARTAO"}));
  EXPECT_TRUE(NoLog("PW_iAddParam( PWINFO_CARDFULLPAN, 4111111111111111 )"));
  EXPECT_TRUE(NoLog("PW_iAddParam( PWINFO_CARDEXPDATE, 1230 )"));
  EXPECT_TRUE(Mostrou("0|INSIRA O CARTAO"));
  EXPECT_TRUE(Mostrou("0|SENHA:"));
}

TEST_F(TefBinding, OperadorCancelaNoPinPad) {
  Cenario({{"capturas", Json::parse(R"([{"tipo": 6, "eventos": ["NOTHING", "NOTHING", "NOTHING", "OK"]}])")}});
  Iniciar();
  cancelarAposEsperas = 1;
  EXPECT_FALSE(PagarCredito(30.00));
  EXPECT_EQ(std::count(log.begin(), log.end(), "PW_iPPAbort"), 1) << "aborted by the cancel, not again at the end";
  EXPECT_EQ(std::count(log.begin(), log.end(), "PW_iPPEventLoop"), 1);
  EXPECT_TRUE(Mostrou("1|OPERACAO CANCELADA"));
  EXPECT_TRUE(Host()["transacoes"].empty());
  // The cancelled transaction ended in the library: the next one starts and is approved.
  cancelarAposEsperas = -1;
  EXPECT_TRUE(PagarCredito(30.00, 0, TKrvTEFModalidadeFinanciamento::tefmfAVista, "VENDA-2"));
}

TEST_F(TefBinding, FalhasDoPinPadEDoAutorizador) {
  struct Caso {
    Json cenario;
    std::string mensagem;
  } casos[] = {
      {{{"pinpad_perdido", true}}, "1|Falha na comunicação com o PIN-pad."},
      {{{"resultado", "falha_host"}}, "1|FALHA NA CONEXAO COM O AUTORIZADOR"},
      {{{"resultado", "erro_pinpad"}}, "1|ERRO PINPAD"},
      {{{"capturas", Json::parse(R"([{"tipo": 6, "eventos": ["CANCEL"]}])")}}, "1|OPERACAO CANCELADA NO PINPAD"},
  };
  for (const auto& c : casos) {
    Cenario(c.cenario);
    mensagens.clear();
    Iniciar();
    EXPECT_FALSE(PagarCredito(15.00)) << c.mensagem;
    EXPECT_TRUE(Mostrou(c.mensagem)) << c.mensagem;
    EXPECT_FALSE(tef->EmTransacao());
    tef.reset();
  }
  // A final code whose result message is empty fails the payment with nothing said to the operator and
  // nothing reversed.
  Cenario({{"resultado", "falha_sem_mensagem"}});
  log.clear();
  Iniciar();
  EXPECT_FALSE(PagarCredito(15.00));
  EXPECT_FALSE(NoLog("OnExibeMensagem( PWRET_"));
  EXPECT_FALSE(NoLog("EstornarTransacaoEmAndamento"));
  EXPECT_FALSE(tef->EmTransacao());
}

TEST_F(TefBinding, CarteiraDigitalComQRCode) {
  Cenario({{"capturas", Json::parse(R"([{"tipo": 20, "info": 8055, "prompt": "LEIA O QR CODE", "repeticoes": 2}])")}});
  Iniciar();
  std::vector<std::string> qrs;
  tef->QuandoExibirQRCode = [&](const std::string& q) { qrs.push_back(q); };
  tef->ExibicaoQRCode = TKrvTEFAPIExibicaoQRCode::qrapiExibirAplicacao;
  ASSERT_TRUE(tef->EfetuarPagamento("VENDA-9", 12.00, TKrvTEFModalidadePagamento::tefmpCarteiraVirtual, 0,
                                    TKrvTEFModalidadeFinanciamento::tefmfAVista));
  EXPECT_EQ(Req(Host())["7969"], "8");
  ASSERT_EQ(qrs.size(), 2u) << "shown once for the same code, taken off at the end";
  EXPECT_FALSE(qrs[0].empty());
  EXPECT_TRUE(qrs[1].empty());
  EXPECT_TRUE(Mostrou("2|LEIA O QR CODE"));
}

TEST_F(TefBinding, PendenteNoArquivoPerguntadaAoReiniciar) {
  Iniciar();
  tef->ConfirmarTransacaoAutomaticamente = false;
  ASSERT_TRUE(PagarCredito(40.00));
  const std::string nsu = tef->UltimaRespostaTEF().NSU;
  EXPECT_EQ(Host()["transacoes"].back()["estado"], "pendente");
  tef.reset();  // the program stops before confirming

  decisaoPendente = TKrvTEFStatusTransacao::tefstsErroDiverso;
  Iniciar();
  ASSERT_EQ(pendencias.size(), 1u);
  EXPECT_EQ(pendencias[0], "Transação Pendente.\r\nRede: DEMO\r\nNSU: " + nsu);
  EXPECT_EQ(Host()["transacoes"].back()["estado"], "desfeita");
  EXPECT_EQ(Host()["transacoes"].back()["status"], 0x3231);
  // Reversed: settled, and the next sale's new identifier may delete its file.
  EXPECT_TRUE(PagarCredito(5.00, 0, TKrvTEFModalidadeFinanciamento::tefmfAVista, "VENDA-2"));
  EXPECT_EQ(ArquivosResposta(), std::vector<std::string>{"Krv_000.tef"});
  EXPECT_NE(Ler(dir + "Krv_000.tef").find("NSU"), std::string::npos);
}

TEST_F(TefBinding, DecisaoGravadaPerguntadaAoReiniciarEMantidaAoConfirmarPendentes) {
  Iniciar();
  tef->ConfirmarTransacaoAutomaticamente = false;
  ASSERT_TRUE(PagarCredito(40.00));
  // A reversal reached the disk, the library never heard it: the next operation's confirmation of the
  // pending responses keeps it a reversal.
  TKrvTEFResp& guardada = tef->RespostasTEF().GetItem(0);
  guardada.Conteudo.GravaInformacao(899, 2, std::to_string(static_cast<int>(TKrvTEFStatusTransacao::tefstsErroDiverso)));
  tef->RespostasTEF().GravarRespostaTEF(guardada);
  tef->ConfirmarTransacoesPendentes();
  EXPECT_EQ(Host()["transacoes"].back()["estado"], "desfeita");

  ASSERT_TRUE(PagarCredito(25.00, 0, TKrvTEFModalidadeFinanciamento::tefmfAVista, "VENDA-1"));
  TKrvTEFResp& segunda = tef->RespostasTEF().GetItem(1);
  segunda.Conteudo.GravaInformacao(899, 2, "1");
  tef->RespostasTEF().GravarRespostaTEF(segunda);
  tef.reset();
  // At the next start the operator is asked, as for any pending response.
  Iniciar();
  ASSERT_EQ(pendencias.size(), 1u);
  EXPECT_EQ(Host()["transacoes"].back()["estado"], "confirmada");
  const std::string arq = tef->RespostasTEF().GetItem(1).ArqBackup();
  EXPECT_NE(Ler(arq).find("899-001 = S"), std::string::npos);
  // Sent again after a restart although already settled at the host: counts as done.
  tef.reset();
  std::string c = Ler(arq);
  c.replace(c.find("899-001 = S"), 11, "899-001 = N");
  std::ofstream(arq, std::ios::binary) << c;
  Iniciar();
  EXPECT_EQ(pendencias.size(), 2u);
  EXPECT_TRUE(NoLog("transação já resolvida no autorizador"));
  EXPECT_NE(Ler(arq).find("899-001 = S"), std::string::npos);
}

// The host already confirmed the payment, but its file never got the mark; at the restart the operator
// answers "Não". The library's refusal stands: nothing reads as reversed and the earlier decision stays.
TEST_F(TefBinding, EstornoDeTransacaoJaConfirmadaNoAutorizadorNaoContaComoFeito) {
  Iniciar();
  ASSERT_TRUE(PagarCredito(40.00));
  const std::string arq = tef->RespostasTEF().GetItem(0).ArqBackup();
  tef.reset();
  std::string c = Ler(arq);
  ASSERT_NE(c.find("899-001 = S"), std::string::npos);
  c.replace(c.find("899-001 = S"), 11, "899-001 = N");
  std::ofstream(arq, std::ios::binary) << c;

  decisaoPendente = TKrvTEFStatusTransacao::tefstsErroDiverso;
  std::vector<TKrvTEFStatusTransacao> finais;
  tef = Criar();
  tef->QuandoFinalizarTransacao = [&](TKrvTEFResp&, TKrvTEFStatusTransacao s) { finais.push_back(s); };
  try {
    tef->Inicializar();
    ADD_FAILURE() << "a reversal of a confirmed transaction was taken as done";
  } catch (const EKrvTEFErro& e) {
    EXPECT_NE(std::string(e.what()).find("não existe ou já foi confirmada"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(finais.empty());
  EXPECT_EQ(Host()["transacoes"].back()["estado"], "confirmada");
  c = Ler(arq);
  EXPECT_NE(c.find("899-001 = N"), std::string::npos);
  EXPECT_EQ(c.find("899-600"), std::string::npos);
  // Answered with a confirmation, as first decided, it counts as settled.
  tef.reset();
  decisaoPendente = TKrvTEFStatusTransacao::tefstsSucessoManual;
  Iniciar();
  EXPECT_NE(Ler(arq).find("899-001 = S"), std::string::npos);
  EXPECT_TRUE(NoLog("transação já resolvida no autorizador"));
}

// Two payments of one sale; the second's file is lost, so the library reports it as pending during a
// third. Reversing it leaves the first payment, still the last response, as it was.
TEST_F(TefBinding, PendenteDaBibliotecaNaoMarcaOPagamentoAnteriorDaVenda) {
  Iniciar();
  ASSERT_TRUE(PagarCredito(30.00));
  tef->ConfirmarTransacaoAutomaticamente = false;
  ASSERT_TRUE(PagarCredito(20.00));
  ASSERT_EQ(ArquivosResposta(), (std::vector<std::string>{"Krv_000.tef", "Krv_001.tef"}));
  tef.reset();
  std::remove((dir + "Krv_001.tef").c_str());
  Iniciar();
  ASSERT_EQ(tef->RespostasTEF().Count(), 1);
  const std::string nsu1 = tef->RespostasTEF().GetItem(0).NSU;
  ASSERT_EQ(tef->UltimaRespostaTEF().NSU, nsu1);

  decisaoPendente = TKrvTEFStatusTransacao::tefstsErroDiverso;
  EXPECT_FALSE(PagarCredito(10.00));
  ASSERT_EQ(pendencias.size(), 1u);
  EXPECT_EQ(pendencias[0].find(nsu1), std::string::npos);
  const Json h = Host();
  EXPECT_EQ(h["transacoes"][0]["estado"], "confirmada");
  EXPECT_EQ(h["transacoes"][1]["estado"], "desfeita");
  TKrvTEFResp& primeira = tef->RespostasTEF().GetItem(0);
  EXPECT_FALSE(RespostaRegistrada(primeira));
  const auto d = DecisaoGravada(primeira);
  EXPECT_FALSE(d && StatusEstorno(*d));
  const std::string arq = Ler(dir + "Krv_000.tef");
  EXPECT_EQ(arq.find("899-600"), std::string::npos);
  EXPECT_EQ(arq.find("899-002 = 5"), std::string::npos);
}

TEST_F(TefBinding, PendenteNoAutorizadorPerguntadaDuranteOPagamento) {
  Iniciar();
  tef->ConfirmarTransacaoAutomaticamente = false;
  ASSERT_TRUE(PagarCredito(40.00));
  tef.reset();
  // The response file is lost: only the host knows the transaction.
  for (const auto& f : ArquivosResposta()) std::remove((dir + f).c_str());
  decisaoPendente = TKrvTEFStatusTransacao::tefstsErroDiverso;
  Iniciar();
  EXPECT_TRUE(pendencias.empty());
  EXPECT_FALSE(PagarCredito(10.00, 0, TKrvTEFModalidadeFinanciamento::tefmfAVista, "VENDA-2"));
  ASSERT_EQ(pendencias.size(), 1u);
  EXPECT_NE(pendencias[0].find("Rede: DEMO"), std::string::npos);
  EXPECT_EQ(Host()["transacoes"].back()["estado"], "desfeita");
  EXPECT_TRUE(PagarCredito(10.00, 0, TKrvTEFModalidadeFinanciamento::tefmfAVista, "VENDA-2"));
}

TEST_F(TefBinding, NovoIdentificadorApagaAsRespostasMenosAsDePagamentoNaoRegistrado) {
  Iniciar();
  tef->ConfirmarTransacaoAutomaticamente = false;
  ASSERT_TRUE(PagarCredito(40.00, 0, TKrvTEFModalidadeFinanciamento::tefmfAVista, "VENDA-1"));
  ASSERT_EQ(ArquivosResposta(), std::vector<std::string>{"Krv_000.tef"});
  // Even one still to be confirmed goes with its file: the library keeps it and reports it as pending.
  tef->RespostasTEF().SetIdentificadorTransacao("");
  EXPECT_EQ(tef->RespostasTEF().Count(), 0);
  EXPECT_TRUE(ArquivosResposta().empty());
  tef->ConfirmarTransacaoAutomaticamente = true;
  EXPECT_FALSE(PagarCredito(15.00, 0, TKrvTEFModalidadeFinanciamento::tefmfAVista, "VENDA-2"));
  ASSERT_EQ(pendencias.size(), 1u);
  ASSERT_TRUE(PagarCredito(15.00, 0, TKrvTEFModalidadeFinanciamento::tefmfAVista, "VENDA-2"));

  // An approved, confirmed payment the program has not recorded keeps its file for the next start;
  // a new file takes the first free name.
  ASSERT_EQ(ArquivosResposta(), std::vector<std::string>{"Krv_000.tef"});
  std::ofstream(dir + "Krv_001.tef") << "";
  tef->RespostasTEF().SetIdentificadorTransacao("VENDA-3");
  EXPECT_EQ(tef->RespostasTEF().Count(), 0);
  ASSERT_TRUE(PagarCredito(12.00, 0, TKrvTEFModalidadeFinanciamento::tefmfAVista, "VENDA-4"));
  EXPECT_EQ(ArquivosResposta(), (std::vector<std::string>{"Krv_000.tef", "Krv_001.tef", "Krv_002.tef"}));
  MarcarRespostaRegistrada(tef->RespostasTEF().GetItem(0));
  tef->RespostasTEF().SetIdentificadorTransacao("VENDA-5");
  EXPECT_EQ(ArquivosResposta(), (std::vector<std::string>{"Krv_000.tef", "Krv_001.tef"}));

  // At the next start the empty (unreadable) file is moved aside.
  tef.reset();
  Iniciar();
  const auto arqs = ArquivosResposta();
  EXPECT_NE(std::find(arqs.begin(), arqs.end(), "Krv_001.tef.ilegivel"), arqs.end());
  ASSERT_EQ(tef->RespostasTEF().Count(), 1);
  EXPECT_EQ(tef->RespostasTEF().GetItem(0).DocumentoVinculado, "VENDA-2");
}

// A copy of the store holds its own copies of the responses, with the store's identifier, and writes no file.
TEST_F(TefBinding, CopiaDoArmazemDeRespostas) {
  Iniciar();
  tef->ConfirmarTransacaoAutomaticamente = false;
  ASSERT_TRUE(PagarCredito(40.00, 0, TKrvTEFModalidadeFinanciamento::tefmfAVista, "VENDA-1"));
  TKrvTEFAPIRespostas& origem = tef->RespostasTEF();
  ASSERT_EQ(origem.Count(), 1);
  const auto arquivos = ArquivosResposta();
  TKrvTEFAPIRespostas copia([] { return std::make_unique<TKrvTEFResp>(); }, dir, true, true);
  copia.SetIdentificadorTransacao("OUTRA");
  copia.Assign(origem);
  ASSERT_EQ(copia.Count(), 1);
  EXPECT_EQ(copia.IdentificadorTransacao(), origem.IdentificadorTransacao());
  EXPECT_EQ(copia.DataHoraIdentificador(), origem.DataHoraIdentificador());
  EXPECT_NE(&copia.GetItem(0), &origem.GetItem(0));
  EXPECT_EQ(copia.GetItem(0).NSU, origem.GetItem(0).NSU);
  EXPECT_EQ(copia.GetItem(0).DocumentoVinculado, "VENDA-1");
  EXPECT_EQ(ArquivosResposta(), arquivos);
}

// Choosing another provider deletes the stored responses, even one still to be confirmed.
TEST_F(TefBinding, TrocaDeModeloLimpaAsRespostasGuardadas) {
  Iniciar();
  ASSERT_TRUE(PagarCredito(15.00, 0, TKrvTEFModalidadeFinanciamento::tefmfAVista, "VENDA-1"));
  tef->ConfirmarTransacaoAutomaticamente = false;
  ASSERT_TRUE(PagarCredito(12.00, 0, TKrvTEFModalidadeFinanciamento::tefmfAVista, "VENDA-1"));
  ASSERT_EQ(ArquivosResposta().size(), 2u);
  tef->DesInicializar();
  tef->RespostasTEF().CarregarRespostasDoDiretorioTrabalho();
  ASSERT_EQ(tef->RespostasTEF().Count(), 2);
  MarcarRespostaRegistrada(tef->RespostasTEF().GetItem(0));
  tef->SetModelo(TKrvTEFAPITipo::tefApiNenhum);
  EXPECT_EQ(tef->RespostasTEF().Count(), 0);
  EXPECT_TRUE(ArquivosResposta().empty());
}

// A call the library refuses without a message still raises, naming the return code: an empty error
// would be taken for success. A refused idle-time query never turns a finished payment into an error.
TEST_F(TefBinding, RecusasSemMensagemEConsultaOciosaRecusada) {
  Cenario({{"falha_init_sem_mensagem", true}});
  tef = Criar();
  try {
    tef->Inicializar();
    ADD_FAILURE() << "iniciou";
  } catch (const EKrvTEFPayGoWeb& e) {
    EXPECT_STREQ(e.what(), "PWRET_INVPARAM");
  }
  tef.reset();

  Cenario({{"falha_display_sem_mensagem", true}, {"falha_tempo_ocioso", true}});
  Iniciar();
  EXPECT_TRUE(PagarCredito(10.00));
  auto& api = static_cast<TKrvTEFAPIClassPayGoWeb&>(tef->Provider()).TEFPayGoAPI();
  try {
    api.ExibirMensagemPinPad("AGUARDE");
    ADD_FAILURE() << "exibiu";
  } catch (const EKrvTEFPayGoWeb& e) {
    EXPECT_STREQ(e.what(), "PWRET_PPCOMERR");
  }
}

// Transaction calls the library refuses without a message raise the return code's name: an empty
// error would pass for success.
TEST_F(TefBinding, ChamadasDaTransacaoRecusadasSemMensagem) {
  Iniciar();
  Cenario({{"sem_mensagem", {"PW_iNewTransac", "PW_iAddParam", "PW_iConfirmation", "PW_iPPAbort"}}});
  auto& api = static_cast<TKrvTEFAPIClassPayGoWeb&>(tef->Provider()).TEFPayGoAPI();
  const std::vector<std::pair<const char*, std::function<void()>>> chamadas = {
      {"PWRET_INVCALL", [&] { api.IniciarTransacao(0x21); }},
      {"PWRET_INVCALL", [&] { api.AdicionarParametro(37, "1000"); }},
      {"PWRET_INVCALL", [&] { api.FinalizarTransacao(0x121, "1", "2", "3", "4", "5"); }},
      {"PWRET_INVCALL", [&] { api.AbortarTransacao(); }},
  };
  for (const auto& [esperado, chamada] : chamadas) {
    try {
      chamada();
      ADD_FAILURE() << "passou: " << esperado;
    } catch (const EKrvTEFPayGoWeb& e) {
      EXPECT_STREQ(e.what(), esperado);
    }
  }
}

// An opening that fails releases the transaction, and the next one starts. When the library asks for
// the transaction's confirmation from its opening on, its reversal is tried first; a reversal that
// fails in turn is logged and the opening's own error is raised all the same.
TEST_F(TefBinding, AberturaQueFalhaLiberaATransacao) {
  for (const bool confirmacao : {false, true}) {
    SCOPED_TRACE(confirmacao);
    Cenario({{"confirmacao_na_abertura", confirmacao}});
    log.clear();
    Iniciar();
    try {
      PagarCredito(10.00, 0, TKrvTEFModalidadeFinanciamento::tefmfAVista, "VENDA-1", "58=1\n60=abc");
      ADD_FAILURE();
    } catch (const EKrvTEFPayGoWeb& e) {
      EXPECT_STREQ(e.what(), "Valor abc Inválido para parâmetro PWINFO_INSTALLMENTS");
    }
    EXPECT_EQ(NoLog("EKrvTEFPayGoWeb: A transação informada para confirmação não existe"), confirmacao);
    auto& prov = static_cast<TKrvTEFAPIClassPayGoWeb&>(tef->Provider());
    EXPECT_FALSE(prov.TEFPayGoAPI().EmTransacao());
    EXPECT_FALSE(tef->EmTransacao());
    EXPECT_TRUE(PagarCredito(10.00));
  }
  try {
    PagarCredito(10.00, 120, TKrvTEFModalidadeFinanciamento::tefmfParceladoEmissor, "VENDA-5");
    ADD_FAILURE();
  } catch (const EKrvTEFPayGoWeb& e) {
    EXPECT_STREQ(e.what(), "Valor 120 Inválido para parâmetro PWINFO_INSTALLMENTS");
  }
}

// The PIN pad's idle text: the two 16-character lines of house, name and version, trimmed as every
// idle text is (blank lines go as an empty text); a message of exactly 8 characters is an image name.
TEST_F(TefBinding, TextoOciosoDoPinPad) {
  struct Caso {
    const char *casa, *nome, *versao, *mensagem, *texto, *imagem;
  } casos[] = {
      {"Zevantrix", "Korvessa Local", "1.0", "", "Zevantrix       Korvessa Local 1", ""},
      {"", "", "", "", "", ""},
      {"Zevantrix", "Korvessa Local", "1.0", " LOGO1234 ", "Zevantrix       Korvessa Local 1", "LOGO1234"},
      {"Zevantrix", "Korvessa Local", "1.0", "BEMVIND", "BEMVIND", ""},
      {"Zevantrix", "Korvessa Local", "1.0", "BEM-VINDO", "BEM-VINDO", ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.casa) + "|" + c.mensagem);
    tef = Criar();
    tef->DadosAutomacao.NomeSoftwareHouse = c.casa;
    tef->DadosAutomacao.NomeAplicacao = c.nome;
    tef->DadosAutomacao.VersaoAplicacao = c.versao;
    tef->DadosAutomacao.MensagemPinPad = c.mensagem;
    tef->Inicializar();
    EXPECT_EQ(Host()["ocioso"]["mensagem"], c.texto);
    EXPECT_EQ(Host()["ocioso"]["imagem"], c.imagem);
    tef.reset();
  }
}

// The identification texts are cut to a count of letters: an accented name keeps every letter whole.
TEST(TefBiblioteca, TextosDeIdentificacaoCortadosPorLetra) {
  TKrvTEFPGWebAPI api;
  const std::string acentos = "  " + std::string(40, 'a') + "Ção São João Ltda  ";
  api.SetSoftwareHouse(acentos);
  EXPECT_EQ(QString::fromStdString(api.SoftwareHouse()).size(), 50);
  EXPECT_EQ(api.SoftwareHouse(), std::string(40, 'a') + "Ção São Jo");
  api.SetNomeEstabelecimento(std::string(99, 'x') + "ÉÉ");
  EXPECT_EQ(api.NomeEstabelecimento(), std::string(99, 'x') + "É");
  // The component's own settings are trimmed (and cut) as they are set.
  TKrvTEFAPIDadosAutomacao a;
  a.VersaoAplicacao = "  " + std::string(127, 'v') + "ÇÃ  ";
  EXPECT_EQ(a.VersaoAplicacao.str(), std::string(127, 'v') + "Ç");
  TKrvTEFAPIDadosEstabelecimento e;
  e.RazaoSocial = "  Mercado São João  ";
  EXPECT_EQ(e.RazaoSocial.str(), "Mercado São João");
}

// A transaction run on a library that is not loaded is refused before any library call, its closing
// collection included.
TEST(TefBiblioteca, TransacaoSemBibliotecaCarregadaRecusada) {
  TKrvTEFPGWebAPI api;
  for (const auto& chamada : std::vector<std::function<void()>>{[&] { api.ExecutarTransacao(); },
                                                                [&] { api.ObterDadosDaTransacao(); }}) {
    try {
      chamada();
      ADD_FAILURE();
    } catch (const EKrvTEFPayGoWeb& e) {
      EXPECT_STREQ(e.what(), "Biblioteca PGWebLib ainda NÃO foi carregada");
    }
  }
}

TEST_F(TefBinding, ProcessamentoOciosoNuncaNoMeioDaTransacao) {
  Cenario({{"atraso_evento_ms", 150},
           {"capturas", Json::parse(R"([{"tipo": 6, "eventos": ["NOTHING", "NOTHING", "NOTHING", "OK"]}])")}});
  Iniciar();
  auto& api = static_cast<TKrvTEFAPIClassPayGoWeb&>(tef->Provider()).TEFPayGoAPI();
  std::atomic<bool> fim{false};
  std::thread t([&] {
    EXPECT_TRUE(PagarCredito(10.00));
    fim = true;
  });
  while (!api.EmTransacao() && !fim) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  api.OnTimerOcioso();
  t.join();
  EXPECT_TRUE(NoLog("PW_iIdleProc adiado: transação em andamento"));
  EXPECT_FALSE(Host().contains("idle_em_transacao"));
  // Outside a transaction it runs; an idle time 20 minutes ahead arms the timer for 300000 ms.
  api.OnTimerOcioso();
  EXPECT_EQ(Host().value("idle", 0), 1);
  const QDateTime adiante = QDateTime::currentDateTime().addSecs(20 * 60);
  api.AjustarTempoOcioso(kv::core::FormatDateTimeBR("yymmddhhnnss", adiante));
  EXPECT_EQ(api.IntervaloOciosoArmado(), 300000);
}

// An idle time already past when a payment ends: the idle call is made once, after the transaction
// (the library is no longer executing it and the displays are already cleared), and never inside it.
// The payment runs on a worker thread, as the charge screen runs it.
TEST_F(TefBinding, TempoOciosoVencidoChamaUmaVezAposATransacao) {
  const QDateTime passado = QDateTime::currentDateTime().addSecs(-3600);
  Cenario({{"campos", {{"32516", kv::core::FormatDateTimeBR("yymmddhhnnss", passado)}}}});
  Iniciar();
  log.clear();
  bool aprovada = false;
  std::thread([&] { aprovada = PagarCredito(12.00); }).join();
  ASSERT_TRUE(aprovada);
  const Json h = Host();
  EXPECT_EQ(h.value("idle", 0), 1);
  EXPECT_FALSE(h.contains("idle_em_transacao"));
  EXPECT_EQ(std::count(log.begin(), log.end(), "PW_iIdleProc"), 1);
  EXPECT_FALSE(NoLog("adiado"));
  const auto idle = std::find(log.begin(), log.end(), "PW_iIdleProc");
  const auto colheu = std::find(log.begin(), log.end(), "TKrvTEFPGWebAPI.ObterDadosDaTransacao");
  const auto limpou = std::find(colheu, log.end(), "  OnExibeMensagem( , tmTodas, -1 )");
  ASSERT_NE(limpou, log.end());
  EXPECT_GT(idle, limpou);
}

// The simulator refuses what the real library refuses, with its return codes, driven by its C entry
// points as the program drives them: a menu answer that was not offered, a typed answer shorter than
// the request's minimum (or longer than its maximum), a malformed date, a second transaction while one
// is open and an unknown environment. The sound answer to the same request is taken.
TEST(TefSimulador, RecusaOQueABibliotecaRecusa) {
  const std::string dir = kv::test::NewTempDir("tefsim") + "/";
  void* h = ::dlopen(kv::test::BinaryPath("lib/tef-sim/PGWebLib.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(h, nullptr) << ::dlerror();
  auto F = [h](const char* nome) { return ::dlsym(h, nome); };
  auto init = reinterpret_cast<TPW_iInit>(F("PW_iInit"));
  auto nova = reinterpret_cast<TPW_iNewTransac>(F("PW_iNewTransac"));
  auto param = reinterpret_cast<TPW_iAddParam>(F("PW_iAddParam"));
  auto exec = reinterpret_cast<TPW_iExecTransac>(F("PW_iExecTransac"));
  auto abortar = reinterpret_cast<TPW_iSemArgumentos>(F("PW_iPPAbort"));
  auto fim = reinterpret_cast<TPW_iSemArgumentos>(F("PW_End"));
  auto ambiente = reinterpret_cast<TPW_iSetEnvironment>(F("PW_iSetEnvironment"));
  ASSERT_TRUE(init && nova && param && exec && abortar && fim && ambiente);

  // A sale that stops at its first request (the capture of the case).
  auto abrirAte = [&](const Json& captura, PW_GetData& pedido) {
    const std::string f = dir + "cenario.json";
    std::ofstream(f, std::ios::trunc) << Json{{"capturas", Json::array({captura})}}.dump();
    ::setenv("KRV_TEF_SIM_CENARIO", f.c_str(), 1);
    ASSERT_EQ(init(dir.c_str()), PWRET_OK);
    ASSERT_EQ(nova(PWOPER_SALE), PWRET_OK);
    for (const auto& [p, v] : std::vector<std::pair<uint16_t, const char*>>{
             {PWINFO_AUTNAME, "Korvessa"}, {PWINFO_AUTVER, "1.0"}, {PWINFO_AUTDEV, "Zevantrix"}, {PWINFO_AUTCAP, "396"},
             {PWINFO_TOTAMNT, "1000"}, {PWINFO_CURRENCY, "986"}})
      ASSERT_EQ(param(p, v), PWRET_OK) << p;
    int16_t n = 10;
    ASSERT_EQ(exec(&pedido, &n), PWRET_MOREDATA);
  };
  const Json menu = Json::parse(R"({"tipo": 1, "info": 53, "opcoes": [["CIELO", "CIELO"], ["REDE", "REDE"]]})");
  const Json digitado = Json::parse(R"({"tipo": 2, "info": 58, "min": 4, "max": 8})");
  const Json mmaa = Json::parse(R"({"tipo": 2, "info": 194, "validacao": 4, "min": 4, "max": 4})");
  const Json ddmmaa = Json::parse(R"({"tipo": 2, "info": 87, "validacao": 5, "min": 6, "max": 6})");
  struct Caso {
    const char* nome;
    Json captura;
    uint16_t info;
    const char* resposta;
    int16_t retorno;
  };
  const std::vector<Caso> casos = {
      {"menu: offered value", menu, 53, "REDE", PWRET_OK},
      {"menu: value not offered", menu, 53, "STONE", PWRET_INVPARAM},
      {"menu: an option's text, not its value", menu, 53, "Rede", PWRET_INVPARAM},
      {"typed: at the minimum", digitado, 58, "1234", PWRET_OK},
      {"typed: shorter than the minimum", digitado, 58, "123", PWRET_INVPARAM},
      {"typed: longer than the maximum", digitado, 58, "123456789", PWRET_INVPARAM},
      {"MMAA: December 2030", mmaa, 194, "1230", PWRET_OK},
      {"MMAA: month 13", mmaa, 194, "1330", PWRET_INVPARAM},
      {"MMAA: month 00", mmaa, 194, "0030", PWRET_INVPARAM},
      {"MMAA: letters", mmaa, 194, "12AB", PWRET_INVPARAM},
      {"DDMMAA: 29 February of a leap year", ddmmaa, 87, "290224", PWRET_OK},
      {"DDMMAA: 29 February of another year", ddmmaa, 87, "290223", PWRET_INVPARAM},
      {"DDMMAA: 31 April", ddmmaa, 87, "310424", PWRET_INVPARAM},
      {"DDMMAA: day 00", ddmmaa, 87, "000124", PWRET_INVPARAM},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    PW_GetData pedido{};
    abrirAte(k.captura, pedido);
    EXPECT_EQ(pedido.wIdentificador, k.info);
    EXPECT_EQ(param(k.info, k.resposta), k.retorno);
    // A second transaction while this one is open is refused; aborted, the next one starts.
    EXPECT_EQ(nova(PWOPER_SALE), PWRET_INVCALL);
    EXPECT_EQ(abortar(), PWRET_OK);
    EXPECT_EQ(nova(PWOPER_SALE), PWRET_OK);
    EXPECT_EQ(abortar(), PWRET_OK);
    fim();
  }

  // The card's expiry typed after a fallback is a date too, whatever the request.
  PW_GetData pedido{};
  abrirAte(Json::parse(R"({"tipo": 3, "modo": 1})"), pedido);
  EXPECT_EQ(param(PWINFO_CARDEXPDATE, "1330"), PWRET_INVPARAM);
  EXPECT_EQ(param(PWINFO_CARDEXPDATE, "0131"), PWRET_OK);
  abortar();

  // Environments: 0 production, 1 homologation; any other value is refused.
  for (const auto& [valor, retorno] : std::vector<std::pair<int16_t, int16_t>>{
           {0, PWRET_OK}, {1, PWRET_OK}, {2, PWRET_INVPARAM}, {-1, PWRET_INVPARAM}, {99, PWRET_INVPARAM}})
    EXPECT_EQ(ambiente(valor), retorno) << valor;
  fim();
  ::unsetenv("KRV_TEF_SIM_CENARIO");
  ::dlclose(h);
}

TEST(TefValidacao, CamposDigitados) {
  using D = TKrvTEFPGWebAPIDefinicaoCampo;
  struct Caso {
    int validacao, tipos;
    unsigned min, max;
    std::string resposta, erro;
  } casos[] = {
      {1, 7, 0, 0, "", "OBRIGATORIO"}, {1, 7, 0, 0, "a", ""},
      {2, 7, 0, 0, "1234", ""}, {2, 7, 0, 0, "1235", "OBRIGATORIO"}, {2, 7, 0, 0, "0", ""},
      {4, 1, 0, 0, "12-30", ""},       {4, 1, 0, 0, "13/30", "OBRIGATORIO"},
      {5, 1, 0, 0, "12-3", "OBRIGATORIO"}, {5, 1, 0, 0, "310125", ""},
      {0, 1, 0, 12, "13", "MAIOR"},    {0, 1, 0, 12, "+13", "MAIOR"}, {0, 1, 1, 0, "0", "MENOR"},
      {0, 1, 1, 0, "abc", "MENOR"},
      {3, 7, 0, 0, "529.982.247-25", ""}, {3, 7, 0, 0, "11.111.111/1111-11", "OBRIGATORIO"},
  };
  for (const auto& c : casos) {
    D d;
    d.ValidacaoDado = static_cast<uint8_t>(c.validacao);
    d.TiposEntradaPermitidos = static_cast<uint8_t>(c.tipos);
    d.ValorMinimo = c.min;
    d.ValorMaximo = c.max;
    d.MsgValidacao = "OBRIGATORIO";
    d.MsgDadoMaior = "MAIOR";
    d.MsgDadoMenor = "MENOR";
    std::string r = c.resposta;
    EXPECT_EQ(TKrvTEFPGWebAPI::ValidarRespostaCampo(r, d), c.erro) << c.validacao << " " << c.resposta;
  }
  D semMsg;
  semMsg.ValidacaoDado = 1;
  std::string vazio;
  EXPECT_FALSE(TKrvTEFPGWebAPI::ValidarRespostaCampo(vazio, semMsg).empty()) << "asked again even without a text";
  TKrvTEFPGWebAPI api;
  EXPECT_EQ(TKrvTEFPGWebAPI::CapacidadesAutomacao(api), 396u);
  api.ExibicaoQRCode = TKrvTEFPGWebAPIExibicaoQRCode::qreNaoSuportado;
  EXPECT_EQ(TKrvTEFPGWebAPI::CapacidadesAutomacao(api), 140u);
}

// An operation the provider does not implement is refused naming the provider's own class.
TEST(TefProvedor, OperacaoNaoImplementadaNomeiaAClasseDoProvedor) {
  TKrvTEFAPIComum comum;
  // A blank error text raises nothing.
  EXPECT_NO_THROW(comum.DoException("   "));
  EXPECT_THROW(comum.DoException("x"), EKrvTEFAPIErro);
  TKrvTEFAPI api;
  // The same model changes nothing: the new component keeps its base provider until another is chosen.
  api.SetModelo(TKrvTEFAPITipo::tefApiNenhum);
  EXPECT_EQ(typeid(api.Provider()), typeid(TKrvTEFAPIComumClass));
  api.SetModelo(TKrvTEFAPITipo::tefApiPayGoWeb);
  api.SetPathDLL("/opt/pgweb/");
  EXPECT_EQ(api.Provider().PathDLL, "/opt/pgweb/");
  api.SetModelo(TKrvTEFAPITipo::tefApiNenhum);
  EXPECT_EQ(api.PathDLL(), "") << "the new provider starts with its own";
  for (auto [componente, classe] : {std::pair<TKrvTEFAPIComum*, const char*>{&comum, "TKrvTEFAPIComumClass"},
                                    std::pair<TKrvTEFAPIComum*, const char*>{&api, "TKrvTEFAPIClass"}}) {
    try {
      componente->Provider().AbortarTransacaoEmAndamento();
      ADD_FAILURE() << classe;
    } catch (const EKrvTEFAPIErro& e) {
      EXPECT_EQ(std::string(e.what()),
                std::string("Método: AbortarTransacaoEmAndamento \r\nnão implementado para o TEF: ") + classe);
    }
  }
  // The PIN-pad operations: the component logs and forwards; the base provider has none but the display size.
  std::vector<std::string> log;
  api.QuandoGravarLog = [&](const std::string& l, bool& tratado) {
    log.push_back(l);
    tratado = true;
  };
  uint16_t largura = 0, altura = 0;
  api.ObterDimensoesVisorPinPad(largura, altura);
  EXPECT_EQ(largura, 150);
  EXPECT_EQ(altura, 150);
  try {
    api.ExibirImagemPinPad("logo");
    ADD_FAILURE();
  } catch (const EKrvTEFAPIErro& e) {
    EXPECT_EQ(std::string(e.what()), "Método: ExibirImagemPinPad \r\nnão implementado para o TEF: TKrvTEFAPIClass");
  }
  EXPECT_NE(std::find(log.begin(), log.end(), "ExibirImagemPinPad( logo )"), log.end());
  // A QR code goes as a picture: loaded into the PIN pad first (not there on the base provider).
  try {
    api.ExibirQRCodePinPad("00020101", "qr", 120);
    ADD_FAILURE();
  } catch (const EKrvTEFAPIErro& e) {
    EXPECT_EQ(std::string(e.what()), "Método: CarregarImagemPinPad \r\nnão implementado para o TEF: TKrvTEFAPIClass");
  }
  EXPECT_NE(std::find(log.begin(), log.end(), "ExibirQRCodePinPad( 00020101, qr, 120 )"), log.end());
}

// An amount typed as 12.34 reaches the library as 1234; a typed text that is no amount keeps its point.
TEST(TefProvedor, RespostaDigitadaPerdeOPontoSoNoValor) {
  struct Caso {
    const char* mascara;
    const char* resposta;
    const char* enviada;
  } casos[] = {
      {"R$ @.@@@.@@@,@@", "1234", "1234"},  {"R$ @.@@@.@@@,@@", "12.3", "12.3"},
      {"R$ @.@@@.@@@,@@", "12.34", "1234"}, {"@@@@@@,@@", "0.50", "050"},
      {"", "joao@mail.br", "joao@mail.br"}, {"@@@@@@@@", "ab.cd", "ab.cd"},
  };
  for (const auto& c : casos) {
    TKrvTEFPGWebAPIDefinicaoCampo d;
    d.MascaraDeCaptura = c.mascara;
    EXPECT_EQ(TKrvTEFAPIClassPayGoWeb::AjustarRespostaValor(c.resposta, d), c.enviada) << c.mascara << " " << c.resposta;
  }
}
