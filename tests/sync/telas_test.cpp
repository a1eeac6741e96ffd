// The synchronisation screens and the top bar driven offscreen: the manual synchronisation screen's
// modes, periods and full receive; the error console's lists and actions; the top bar's status
// texts; and the shutdown while an automatic cycle runs.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>


#include "core/dm.h"
#include "core/resource_thread.h"
#include "shell/screens/frm_background.h"
#include "shell/screens/frm_pai.h"
#include "shell/screens/programa.h"
#include "shell/screens/util_telas.h"
#include "shell/shell_services.h"
#include "sync/api_config.h"
#include "sync/classe_sincronizacao.h"
#include "sync/periodos_sincronizacao.h"
#include "sync/screens/frame_erros.h"
#include "sync/screens/frame_sincronizar_geral.h"
#include "sync/screens/ligacao_sincronizacao.h"
#include "sync/servico_fixture.h"
#include "sync/sincronizacao_automatica_thread.h"
#include "sync/sincronizacao_global.h"
#include "sync/sincronizacao_ui.h"
#include "support/test_env.h"

using Json = nlohmann::ordered_json;

namespace kv::test {
namespace {

// Polls cond while running the main thread's event loop, because results that workers post to the
// main thread only arrive when events are processed. The last call to cond decides the result, so
// a condition that turns true right at the deadline still counts. cond runs many times and must
// have no side effects. A cond that is always false turns the helper into a plain pause of ms
// milliseconds that still lays out and paints.
template <typename F>
bool AguardarAte(F cond, int ms = 10000) {
  QElapsedTimer t;
  t.start();
  while (!cond() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 5);
  return cond();
}

TEST(Periodos, MonthsBackKeepTheTimeOfDayAndFallOnTheMonthsLastDay) {
  using F = sync::TFamiliaPeriodo;
  const QDateTime maio(QDate(2026, 5, 31), QTime(10, 20, 30));
  // The second argument is a position in the family's period list, not a number of months:
  // position 1 of Financeiro goes back 36 months, from 31/05/2026 to 31/05/2023.
  EXPECT_EQ(sync::DataPeriodo(F::Financeiro, 1, maio), QDateTime(QDate(2023, 5, 31), QTime(10, 20, 30)));
  const QDateTime marco(QDate(2026, 3, 31), QTime(8, 0));
  // Position 6 is one month back. 31 February does not exist, so the day is clamped to the 28th
  // while 08:00 is kept.
  EXPECT_EQ(sync::DataPeriodo(F::Financeiro, 6, marco), QDateTime(QDate(2026, 2, 28), QTime(8, 0)));
  // The presets: cadastros 240 months, vendas 1, financeiro 1, contas a receber 6.
  const std::vector<std::pair<F, int>> presets = {{F::Cadastros, 240}, {F::Vendas, 1}, {F::Financeiro, 1},
                                                  {F::ContasReceber, 6}};
  // PeriodoPadrao returns a position too, so it is passed through DataPeriodo and compared by
  // date. From 31/05/2026 the presets give 31/05/2006 for 240 months, 30/04/2026 for 1 and
  // 30/11/2025 for 6.
  for (const auto& [f, meses] : presets)
    EXPECT_EQ(sync::DataPeriodo(f, sync::PeriodoPadrao(f), maio), maio.addMonths(-meses));
}

class TelaSincronizacao : public ServicoTest {};

// One screen object goes through both modes, so the second half also proves that SetParams undoes
// everything the first synchronisation mode changed.
TEST_F(TelaSincronizacao, FirstSynchronisationWelcomesAndOffersLogOffOnly) {
  sync::TFrmSincronizacaoGeral tela;
  tela.SetParams(Json{{"acao", "primeira_sinc"}});
  EXPECT_TRUE(tela.lyCabecalho->isHidden());
  EXPECT_FALSE(tela.lyCabecalhoInicial->isHidden());
  EXPECT_EQ(tela.btnReceber->text(), "Iniciar sincronização");
  EXPECT_FALSE(tela.btnFazerLogoff->isHidden());
  // FrameKeyUp takes the key by reference and reports that it used it by setting it to 0.
  int tecla = Qt::Key_Back;
  tela.FrameKeyUp(tecla, 0);
  EXPECT_EQ(tecla, 0);  // consumed, and nothing else happens

  tela.SetParams(Json::object());
  EXPECT_FALSE(tela.lyCabecalho->isHidden());
  EXPECT_TRUE(tela.lyCabecalhoInicial->isHidden());
  EXPECT_EQ(tela.btnReceber->text(), "Sincronizar agora");
  EXPECT_TRUE(tela.btnFazerLogoff->isHidden());
  // No synchronisation mark exists yet, and the screen prints the zero date, 30/12/1899, instead
  // of leaving the text empty.
  EXPECT_EQ(tela.lblSinc->text(), "A última sincronização com o sistema web foi 30/12/1899 00:00:00.");
  EXPECT_EQ(tela.cbbFinanceiro->currentText(), "Último mês");
  EXPECT_EQ(tela.cbbContasReceber->currentText(), "Últimos 6 meses");
}

TEST_F(TelaSincronizacao, TheReceiveRunsWithTheChosenPeriodsAndShowsProgress) {
  sync::TFrmSincronizacaoGeral tela;
  tela.SetParams(Json::object());
  tela.cbbCadastro->setCurrentIndex(4);  // "Últimos 3 meses"
  std::vector<QDateTime> datasClientes;
  // The hook records the start date in force at the moment the customers' step begins, which shows
  // that the period picked in the combo reached the service. The vector is read only after
  // Aguardar has seen the workers finish.
  sync::SincronizacaoService().OnPasso = [&](const std::string& p) {
    if (p == "ReceberClientes") datasClientes.push_back(sync::SincronizacaoService().DataSincronizacao);
  };
  const QDateTime antes = QDateTime::currentDateTime();
  tela.btnReceber->click();
  ASSERT_TRUE(core::TMyThread::Aguardar(20000));
  ASSERT_EQ(datasClientes.size(), 1u);
  // antes is taken just before the click and the receive computes its own "now" a little later, so
  // the two dates may differ by a few seconds.
  EXPECT_LE(qAbs(datasClientes[0].secsTo(antes.addMonths(-3))), 5);
  EXPECT_TRUE(Marca(1).isValid());
  // mu guards the texts and routes the fixture records. Nothing drives the screen after this
  // point, so the lock can stay until the end of the test.
  std::lock_guard l(mu);
  ASSERT_FALSE(aguardando.empty());
  EXPECT_EQ(aguardando.front(), "Aguarde...");
  // Only the first overlay text has a fixed place. These four are looked up anywhere in the list,
  // so steps added between them do not break the test.
  for (const char* t : {"Fazendo login...", "Sincronizando produtos...", "Sincronizando clientes...",
                        "Atualizando configurações da empresa..."})
    EXPECT_NE(std::find(aguardando.begin(), aguardando.end(), t), aguardando.end()) << t;
  // With no company load installed, the sale screen opens.
  EXPECT_EQ(rotas.back(), "ROUTE/VENDAPDV");
}

// One index names a console page everywhere: the tab, its grid in grades, its empty panel in
// vazios and the argument of each action. The pages used here are 0 for sales, 1 for NFC-e, 4 for
// cash and 6 for customers. The tables are emptied after the base set-up so that row counts depend
// only on what each test inserts.
class ConsoleErros : public ServicoTest {
 protected:
  void SetUp() override {
    ServicoTest::SetUp();
    Limpar({"venda", "caixa", "cliente", "pessoa", "erro"});
  }
  static void Selecionar(QTableWidget* g, int linha) { g->selectRow(linha); }
};

TEST_F(ConsoleErros, ListsReadsAndClearsTheServerMessages) {
  Inserir("venda", {{"ven_idpk", 5}, {"ven_empresa_idpk", 1}, {"ven_numero", 12}, {"sincronizacao", 1},
                    {"erro_sincronizacao", "Produto inexistente"}});
  Inserir("venda", {{"ven_idpk", 6}, {"ven_empresa_idpk", 1}, {"sincronizacao", 1}, {"erro_sincronizacao", "Outro"}});
  // Sale 7 has sincronizacao 0, so it is not waiting to be sent and must stay out of the list: the
  // grid below has 2 rows, not 3.
  Inserir("venda", {{"ven_idpk", 7}, {"ven_empresa_idpk", 1}, {"sincronizacao", 0}});
  Inserir("caixa", {{"cai_idpk", "ABC'1"}, {"cai_empresa_idpk", 1}, {"cai_status", 1}, {"sincronizacao", 1},
                    {"erro_sincronizacao", "Caixa recusado"}});
  sync::TFrmErros tela;
  tela.FrameEnter();
  QTableWidget* venda = tela.grades[0];
  ASSERT_EQ(venda->rowCount(), 2);
  ASSERT_EQ(venda->columnCount(), 9);
  EXPECT_EQ(venda->horizontalHeaderItem(8)->text(), "ERRO");
  EXPECT_EQ(venda->columnWidth(0), 100);

  // Nothing selected: the message says so, the clearing does nothing.
  tela.MostrarErro(0);
  {
    // The lock is held only inside this block, so it is released before the screen is driven again
    // and can record another toast.
    std::lock_guard l(mu);
    EXPECT_EQ(toastsServico, std::vector<std::string>{"Nenhuma linha selecionada!"});
  }
  tela.LimparErroSelecionado(0);
  EXPECT_EQ(Count("select count(*) from venda where erro_sincronizacao is not null"), 2);

  // The order of the two sales in the grid is not part of the check, so the row of sale 5 is found
  // by its key.
  int linha5 = venda->item(0, 0)->text() == "5" ? 0 : 1;
  Selecionar(venda, linha5);
  tela.MostrarErro(0);
  EXPECT_FALSE(tela.rcFundoErroFormatado->isHidden());
  EXPECT_EQ(tela.txtErroFormatado->toPlainText(), "Produto inexistente");
  tela.btnVoltarErroTap();
  EXPECT_TRUE(tela.rcFundoErroFormatado->isHidden());

  // The row is still selected after the formatted error was closed, so sale 5 alone loses its
  // message. Sale 6 keeps its own until LimparTodos clears the whole page.
  tela.LimparErroSelecionado(0);
  EXPECT_EQ(Count("select count(*) from venda where ven_idpk = 5 and erro_sincronizacao is null"), 1);
  EXPECT_EQ(Count("select count(*) from venda where ven_idpk = 6 and erro_sincronizacao is not null"), 1);
  tela.LimparTodos(0);
  EXPECT_EQ(Count("select count(*) from venda where erro_sincronizacao is not null"), 0);

  // The cash page: status as text, a text key with a quote cleared through a parameter.
  tela.tcListaPendencias->setCurrentIndex(4);
  QTableWidget* caixa = tela.grades[4];
  ASSERT_EQ(caixa->rowCount(), 1);
  // The cash row was inserted with cai_status 1, which the grid shows as ABERTO.
  EXPECT_EQ(caixa->item(0, 2)->text(), "ABERTO");
  Selecionar(caixa, 0);
  tela.LimparErroSelecionado(4);
  EXPECT_EQ(Count("select count(*) from caixa where erro_sincronizacao is null"), 1);

  // An empty page shows its panel and no columns.
  tela.tcListaPendencias->setCurrentIndex(6);
  EXPECT_EQ(tela.grades[6]->columnCount(), 0);
  EXPECT_FALSE(tela.vazios[6]->isHidden());
}

TEST_F(ConsoleErros, ARefusedRowKeepsTheServerMessageAndIsSentAgain) {
  Inserir("pessoa", {{"pes_idpk", -2}, {"pes_empresa_idpk", 1}, {"pes_nome_razaosocial", "Cliente Local"},
                     {"pes_tipo_pessoa", "F"}, {"pes_cnpj_cpf", "52998224725"}});
  Inserir("cliente", {{"cli_idpk", -2}, {"cli_pessoa_idpk", -2}, {"cli_empresa_idpk", 1}, {"sincronizacao", 1}});
  sync::TFrmErros tela;
  tela.FrameEnter();
  tela.tcListaPendencias->setCurrentIndex(6);
  ASSERT_EQ(tela.grades[6]->rowCount(), 1);
  EXPECT_EQ(tela.grades[6]->item(0, 3)->text(), "Cliente Local");

  // The server refuses it: failure toast, the row stays with the server's message.
  sandbox->AddFault({{"path", "/api/v1/Cliente/Cliente"}, {"kind", "status"}, {"status", 200},
                     {"body", Json{{"status", "erro"}, {"mensagem", "CPF já cadastrado."}}}});
  tela.grades[6]->selectRow(0);
  tela.SincronizarSelecionado(6);
  // The send runs on a worker. The grid, the toast and the table are meaningful only after it has
  // finished.
  ASSERT_TRUE(core::TMyThread::Aguardar(20000));
  {
    std::lock_guard l(mu);
    EXPECT_NE(std::find(aguardando.begin(), aguardando.end(), "Enviando cliente... Aguarde!"), aguardando.end());
    EXPECT_EQ(toastsServico.back(), "Não foi possível sincronizar o cliente!\r\nContate o suporte.");
  }
  ASSERT_EQ(tela.grades[6]->rowCount(), 1);
  // The cell is searched for the message rather than compared with it, so text around the server's
  // words is allowed.
  EXPECT_NE(tela.grades[6]->item(0, 5)->text().toStdString().find("CPF já cadastrado."), std::string::npos);

  // Sent again once the server takes it: it leaves the list.
  tela.grades[6]->selectRow(0);
  // The grid was filled again after the refusal, so the row is selected anew before this second
  // send.
  tela.SincronizarSelecionado(6);
  ASSERT_TRUE(core::TMyThread::Aguardar(20000));
  {
    std::lock_guard l(mu);
    EXPECT_EQ(toastsServico.back(), "Cliente sincronizado com sucesso!");
  }
  EXPECT_EQ(Count("select count(*) from cliente where sincronizacao = 1"), 0);
  EXPECT_FALSE(tela.vazios[6]->isHidden());
}

// An NFC-e resent through its sale: the sale goes on the worker, the check whether its NFC-e still
// waits reads on the main thread, after the send.
TEST_F(ConsoleErros, AnNfceResentWithItsSaleIsCheckedOnTheMainThread) {
  // The detail tables come before the nfce and venda tables they point to.
  Limpar({"nfce_item", "nfce_forma_pagamento", "nfce", "venda_itens", "venda_forma_pagamento"});
  Inserir("venda", {{"ven_idpk", -1}, {"ven_empresa_idpk", 1}, {"ven_idempotente", "KC000000000000000000000000000001"},
                    {"ven_status", "Finalizada"}, {"ven_valor_total", 10.0}, {"sincronizacao", 1},
                    {"ven_ultima_alteracao", "2026-01-10 10:00:00"}});
  Inserir("venda_itens", {{"vei_idpk", -100}, {"vei_venda_idpk", -1}, {"vei_produto_tipo", "P"}, {"vei_quantidade", 1.0},
                          {"situacao", "A"}});
  Inserir("venda_forma_pagamento", {{"vfp_idpk", -101}, {"vfp_venda_idpk", -1}, {"vfp_empresa_idpk", 1},
                                    {"vfp_classificacao", 1}, {"vfp_forma_pagamento_valor", 10.0}, {"situacao", "A"}});
  // The origin "-1" is the id of the sale inserted above. That link is what makes the console send
  // the sale in order to resend this NFC-e.
  Nfce(-20, "-1", 321, 10.0);
  sync::TFrmErros tela;
  tela.FrameEnter();
  tela.tcListaPendencias->setCurrentIndex(1);
  ASSERT_EQ(tela.grades[1]->rowCount(), 1);
  std::mutex m;
  std::vector<bool> noPrincipal;
  auto& leitura = core::DM().conexaoLeitura;
  // The observer picks out the check by a fragment of its SQL and notes which thread executed it.
  // If that query's text changes, the fragment must change with it, or the list stays empty and
  // the test fails. The local mutex is there because statements may be observed from more than one
  // thread.
  leitura.StatementObserver = [&](db::Connection::StatementEvent e, const std::string& sql) {
    if (e != db::Connection::StatementEvent::Executed || sql.find("nof_origem_id = CAST") == std::string::npos) return;
    std::lock_guard l(m);
    noPrincipal.push_back(core::IsMainThread());
  };
  tela.grades[1]->selectRow(0);
  tela.SincronizarSelecionado(1);
  // The outcome is kept and the observer removed before the assertion. A failed ASSERT leaves the
  // function at once, and the observer would then still hold references to m and noPrincipal after
  // they are gone.
  const bool terminou = core::TMyThread::Aguardar(20000);
  leitura.StatementObserver = nullptr;
  ASSERT_TRUE(terminou);
  EXPECT_EQ(Count("select count(*) from venda where ven_idpk > 0"), 1);  // the sale went up
  // A single true means that the check ran exactly once and on the main thread. A second run or a
  // run on the worker would both change the vector.
  EXPECT_EQ(noPrincipal, std::vector<bool>{true});
  std::lock_guard l(mu);
  ASSERT_FALSE(toastsServico.empty());
  // Either outcome for the NFC-e is accepted. What must hold is that the toast agrees with whether
  // a row is still waiting in the table.
  EXPECT_EQ(toastsServico.back(), Count("select count(*) from nfce where sincronizacao = 1") == 0
                                      ? "NFC-e sincronizada com sucesso!"
                                      : "Não foi possível sincronizar NFC-e!\r\nContate o suporte.");
}

// A send made while an automatic cycle runs waits for it and goes, rather than failing at once.
TEST_F(ConsoleErros, ASendDuringARunningCycleWaitsForItAndGoes) {
  Inserir("pessoa", {{"pes_idpk", -2}, {"pes_empresa_idpk", 1}, {"pes_nome_razaosocial", "Cliente Local"},
                     {"pes_tipo_pessoa", "F"}, {"pes_cnpj_cpf", "52998224725"}});
  Inserir("cliente", {{"cli_idpk", -2}, {"cli_pessoa_idpk", -2}, {"cli_empresa_idpk", 1}, {"sincronizacao", 1}});
  sync::TFrmErros tela;
  tela.FrameEnter();
  tela.tcListaPendencias->setCurrentIndex(6);
  ASSERT_EQ(tela.grades[6]->rowCount(), 1);
  std::promise<void> travado;
  // The thread stands in for a cycle by holding the synchronisation lock for 800 ms. The promise
  // is fulfilled only once the lock is taken, so the send below is sure to meet it busy.
  std::thread ciclo([&] {
    std::lock_guard trava(sync::TravaSincronizacao());
    travado.set_value();
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
  });
  travado.get_future().wait();
  tela.grades[6]->selectRow(0);
  tela.SincronizarSelecionado(6);
  const bool terminou = core::TMyThread::Aguardar(20000);
  // The join comes before the assertion because a failed ASSERT returns, and destroying a
  // std::thread that was not joined ends the whole program.
  ciclo.join();
  ASSERT_TRUE(terminou);
  {
    std::lock_guard l(mu);
    ASSERT_FALSE(toastsServico.empty());
    EXPECT_EQ(toastsServico.back(), "Cliente sincronizado com sucesso!");
  }
  EXPECT_EQ(Count("select count(*) from cliente where sincronizacao = 1"), 0);
}

// A send before any run of this start logged in (no token in the engine) logs in first: the upload
// goes out with the operator's bearer token, never bare.
TEST_F(ConsoleErros, ASendBeforeAnyLoginGoesOutWithTheOperatorsToken) {
  Inserir("pessoa", {{"pes_idpk", -2}, {"pes_empresa_idpk", 1}, {"pes_nome_razaosocial", "Cliente Local"},
                     {"pes_tipo_pessoa", "F"}, {"pes_cnpj_cpf", "52998224725"}});
  Inserir("cliente", {{"cli_idpk", -2}, {"cli_pessoa_idpk", -2}, {"cli_empresa_idpk", 1}, {"sincronizacao", 1}});
  sync::TFrmErros tela;
  tela.FrameEnter();
  tela.tcListaPendencias->setCurrentIndex(6);
  ASSERT_EQ(tela.grades[6]->rowCount(), 1);
  // The token is dropped after the screen has loaded and the request log is emptied, so the log
  // holds only what this send causes.
  sync::Sincronizacao().SetToken("");
  sandbox->ClearLog();
  tela.grades[6]->selectRow(0);
  tela.SincronizarSelecionado(6);
  ASSERT_TRUE(core::TMyThread::Aguardar(20000));
  {
    std::lock_guard l(mu);
    ASSERT_FALSE(toastsServico.empty());
    EXPECT_EQ(toastsServico.back(), "Cliente sincronizado com sucesso!");
  }
  int envios = 0;
  for (const Json& e : sandbox->Log()) {
    // Other requests, such as the login itself, may carry no token. Only those whose path contains
    // "/Cliente/" are checked.
    if (e.value("path", "").find("/Cliente/") == std::string::npos) continue;
    ++envios;
    const std::string auth = e.value("authorization", "");
    // "Bearer " is 7 characters long, so a longer value proves that a token follows the prefix.
    EXPECT_TRUE(auth.rfind("Bearer ", 0) == 0 && auth.size() > 7) << auth;
    EXPECT_NE(e.value("status", 0), 401);
  }
  // Without this count the loop would pass when no upload was made at all.
  EXPECT_GE(envios, 1);
}

// The console's send tells a server whose online answer cannot be read from no connection at all;
// either way the row stays to be sent.
TEST_F(ConsoleErros, ASendThatFindsTheServerNotUnderstoodSaysSoAndWithoutServerSaysItsOwnText) {
  Inserir("pessoa", {{"pes_idpk", -2}, {"pes_empresa_idpk", 1}, {"pes_nome_razaosocial", "Cliente Local"},
                     {"pes_tipo_pessoa", "F"}, {"pes_cnpj_cpf", "52998224725"}});
  Inserir("cliente", {{"cli_idpk", -2}, {"cli_pessoa_idpk", -2}, {"cli_empresa_idpk", 1}, {"sincronizacao", 1}});
  sync::TFrmErros tela;
  tela.FrameEnter();
  tela.tcListaPendencias->setCurrentIndex(6);
  ASSERT_EQ(tela.grades[6]->rowCount(), 1);
  struct Caso {
    const char* nome;
    bool semServidor;
    std::string esperado;
  };
  const std::vector<Caso> casos = {
      {"unreadable online answer", false,
       "A resposta do servidor não foi compreendida.\r\nOs dados continuam guardados neste computador; tente "
       "novamente em instantes."},
      {"no server", true, "Dispositivo sem conexão de internet.\r\nNão foi possível sincronizar o cliente!"},
  };
  for (const auto& c : casos) {
    // In the case without a server the fault is never reached and stays queued, so faults are
    // cleared at the start of each case and again before the slow server.
    sandbox->ClearFaults();
    sandbox->AddFault({{"path", "/api/v1/Interno/Test"}, {"kind", "nonjson"}});
    sync::SetApiOverrideUrl(c.semServidor ? "http://127.0.0.1:1" : sandbox->BaseUrl());
    tela.grades[6]->selectRow(0);
    tela.SincronizarSelecionado(6);
    ASSERT_TRUE(core::TMyThread::Aguardar(20000)) << c.nome;
    {
      std::lock_guard l(mu);
      ASSERT_FALSE(toastsServico.empty()) << c.nome;
      EXPECT_EQ(toastsServico.back(), c.esperado) << c.nome;
    }
    // The row must survive each case still marked to be sent. The next case selects and sends the
    // same row.
    EXPECT_EQ(Count("select count(*) from cliente where cli_idpk = -2 and sincronizacao = 1"), 1) << c.nome;
  }
  sync::SetApiOverrideUrl(sandbox->BaseUrl());

  // A slow server: the online test waits behind the overlay, never holding the screen.
  sandbox->ClearFaults();
  sandbox->AddFault({{"path", "/api/v1/Interno/Test"}, {"kind", "delay"}, {"delay_ms", 1500}});
  QElapsedTimer relogio;
  relogio.start();
  tela.grades[6]->selectRow(0);
  tela.SincronizarSelecionado(6);
  // The server answers after 1500 ms, so returning in under 1000 ms proves the call did not wait
  // for it. The later check for at least 1500 ms proves that the delay really applied to this
  // send.
  EXPECT_LT(relogio.elapsed(), 1000);
  ASSERT_TRUE(core::TMyThread::Aguardar(20000));
  EXPECT_GE(relogio.elapsed(), 1500);
  sandbox->ClearFaults();
}

TEST_F(ConsoleErros, TheExceptionLogIsShownFormattedAndEmptied) {
  Inserir("erro", {{"idpk", 1}, {"err_conteudo", R"({"funcao":"Teste","erro":"falhou"})"}, {"sincronizacao", 1}});
  sync::TFrmErros tela;
  tela.FrameEnter();
  tela.tcPrincipal->setCurrentIndex(1);
  ASSERT_EQ(tela.sgListaErros->rowCount(), 1);
  tela.btnMostrarErroFormatadoTap();
  {
    std::lock_guard l(mu);
    EXPECT_EQ(toastsServico.back(), "Nenhuma linha selecionada!");
  }
  tela.sgListaErros->selectRow(0);
  tela.btnMostrarErroFormatadoTap();
  // The stored text is compact JSON. The screen indents it by two spaces and keeps the keys in
  // their stored order.
  EXPECT_EQ(tela.txtErroFormatado->toPlainText(), "{\n  \"funcao\": \"Teste\",\n  \"erro\": \"falhou\"\n}");
  tela.btnExcluirErrosTap();
  EXPECT_EQ(Count("select count(*) from erro"), 0);
  EXPECT_FALSE(tela.rcNenhumErro->isHidden());
}

// The console looks like the program: the formatted error is an opaque card over the console (its
// title hides the console's), and every action is a styled button; it fits the counter's sizes.
TEST_F(ConsoleErros, FormattedErrorIsAnOpaqueCardAndTheActionsAreButtons) {
  Inserir("venda", {{"ven_idpk", 5}, {"ven_empresa_idpk", 1}, {"ven_numero", 12}, {"sincronizacao", 1},
                    {"erro_sincronizacao", "Produto inexistente: o item 7891000100103 não existe no Korvessa Web."}});
  qApp->setStyleSheet(kv::shell::EstiloPrograma());
  const QString pasta = QString::fromStdString(BinaryPath("artifacts/screenshots"));
  QDir().mkpath(pasta);
  // A new screen is built for each size, so no layout or selection carries over from the one
  // before.
  for (QSize tamanho : {QSize(1024, 768), QSize(1366, 768), QSize(1920, 1080)}) {
    sync::TFrmErros tela;
    tela.resize(tamanho);
    tela.show();
    tela.FrameEnter();
    // The program's style sheet reaches these buttons through their object names, so an empty name
    // means a button drawn without the program's look.
    for (auto* b : tela.findChildren<QPushButton*>())
      EXPECT_FALSE(b->objectName().isEmpty()) << b->text().toStdString() << ": a button without a style";
    tela.grades[0]->selectRow(0);
    // The condition never holds, so this simply gives layout and painting 50 ms before the picture
    // is taken.
    AguardarAte([] { return false; }, 50);
    EXPECT_TRUE(tela.grab().save(pasta + QStringLiteral("/console-erros-lista-%1x%2.png").arg(tamanho.width()).arg(tamanho.height())));
    tela.MostrarErro(0);
    AguardarAte([] { return false; }, 50);
    ASSERT_FALSE(tela.rcFundoErroFormatado->isHidden());
    EXPECT_EQ(kv::shell::WidgetsForaDaJanela(&tela), QStringList()) << tamanho.width();
    const QImage img = tela.grab().toImage();
    // Where the console's title stands, the card is opaque white.
    QLabel* titulo = nullptr;
    // The title is found by its exact text. A change of wording makes titulo null and stops the
    // test at the assertion below.
    for (auto* l : tela.findChildren<QLabel*>())
      if (l->text() == QStringLiteral("Lista de registros não sincronizados")) titulo = l;
    ASSERT_TRUE(titulo);
    EXPECT_TRUE(tela.rcFundoErroFormatado->geometry().contains(titulo->mapTo(&tela, QPoint(0, 0))));
    // The end of the console's title, past where the card's own shorter title ends: no ink shows.
    const int largura = titulo->fontMetrics().horizontalAdvance(titulo->text());
    int tinta = 0;
    // Only the stretch from 60% to 95% of the title's width is scanned: for a title 400 wide, x
    // runs from 240 to 379. A pixel with lightness below 160, on a scale to 255, counts as ink.
    // Widget coordinates are used directly as image pixels, which holds at a device pixel ratio of
    // 1.
    for (int x = largura * 6 / 10; x < largura * 95 / 100; ++x)
      for (int y = 0; y < titulo->height(); ++y)
        if (img.pixelColor(titulo->mapTo(&tela, QPoint(x, y))).lightness() < 160) ++tinta;
    EXPECT_EQ(tinta, 0) << "the console's title shows through the formatted error";
    EXPECT_TRUE(img.save(pasta + QStringLiteral("/console-erros-%1x%2.png").arg(tamanho.width()).arg(tamanho.height())));
  }
}

// Builds a real main window and wires the synchronisation to it. The shell services are reset
// before the window exists, and LigarSincronizacao comes after it because it needs the window.
class BarraSuperior : public ServicoTest {
 protected:
  void SetUp() override {
    ServicoTest::SetUp();
    kv::shell::ShellServices() = {};
    qApp->setStyleSheet(kv::shell::EstiloPrograma());
    janela = std::make_unique<kv::shell::TFrmBackGround>();
    janela->resize(1366, 768);
    janela->show();
    janela->ControleBarra(true);
    sync::LigarSincronizacao(*janela);
    Limpar({"cliente"});
  }
  void TearDown() override {
    // The order matters: the automatic cycle is stopped and the workers are waited for before the
    // window is destroyed, since their display steps act on it. The hooks are cleared last so that
    // nothing of this window reaches the next test.
    sync::PararSincronizacaoAutomatica();
    core::TMyThread::Aguardar(10000);
    janela.reset();
    kv::shell::ShellServices() = {};
    core::DM().PararSincronizacaoAutomatica = nullptr;
    ServicoTest::TearDown();
  }
  QLabel* Rotulo(const char* nome) { return janela->findChild<QLabel*>(nome); }
  std::unique_ptr<kv::shell::TFrmBackGround> janela;
};

TEST_F(BarraSuperior, ShowsThePendingStatusInItsColourAndTheLastMark) {
  sync::SincronizacaoService().VerificarPendenciasEnvio();
  // The status may reach the bar only when the main thread processes events, so the text is
  // awaited rather than read at once.
  ASSERT_TRUE(AguardarAte([&] { return janela->TextoPendencias() == "Tudo em ordem por aqui!"; }));
  auto* l = Rotulo("txtStatusSinc");
  ASSERT_NE(l, nullptr);
  // A colour from the style sheet enters the palette only when the widget is polished, so
  // polishing is forced before the colour is read.
  l->ensurePolished();
  EXPECT_EQ(l->palette().color(QPalette::WindowText), QColor("#22C55E"));

  Inserir("cliente", {{"cli_idpk", -1}, {"cli_empresa_idpk", 1}, {"sincronizacao", 1}});
  sync::SincronizacaoService().VerificarPendenciasEnvio();
  ASSERT_TRUE(AguardarAte([&] { return janela->TextoPendencias() == "Pendências de sincronização..."; }));
  EXPECT_EQ(l->palette().color(QPalette::WindowText), QColor("#FF4D4F"));

  // A receive from a worker shows "Última sinc: " with the new mark once the company had one.
  DefinirMarca(1, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
  bool ok = false;
  core::TMyThread::Anonymous([&] { ok = sync::SincronizacaoService().BuscarAlteracoes("", false, false); });
  ASSERT_TRUE(core::TMyThread::Aguardar(20000));
  ASSERT_TRUE(ok);
  const QDateTime marca = Marca(1);
  ASSERT_TRUE(AguardarAte([&] { return !Rotulo("txtUltimaSinc")->text().isEmpty(); }));
  // The label stops at the minute, while the window keeps the full mark, which the next line
  // compares exactly.
  EXPECT_EQ(Rotulo("txtUltimaSinc")->text(), "Última sinc: " + marca.toString("dd/MM/yyyy HH:mm"));
  EXPECT_EQ(janela->DataHoraUltimaSincronizacao(), marca);

  // The longest status, a long company name and the mark still leave a top bar that fits a 1024 screen.
  janela->ExibirEmpresa("Mercado Exemplo Comercio de Alimentos e Bebidas Ltda", "11.222.333/0001-81", 2);
  janela->ExibirPendencias(false, true);
  EXPECT_EQ(janela->TextoPendencias(), "Última sincronização com falhas");
  EXPECT_EQ(l->toolTip(), "Última sincronização com falhas");
  janela->resize(1024, 768);
  janela->show();
  QApplication::processEvents();
  // A window cannot be made narrower than its layout's minimum. If the bar needed more than 1024,
  // the resize would be widened and the width check below would fail as well.
  EXPECT_LE(janela->minimumSizeHint().width(), 1024);
  EXPECT_EQ(janela->width(), 1024);
}

// The receiving worker waits for its label and route steps: when the call returns on the worker, the
// window already holds the new mark and the route's screen has been made.
TEST_F(BarraSuperior, TheWorkerWaitsForTheLabelAndTheRouteSteps) {
  // Written on the main thread by the route's factory and read on the worker, hence atomic.
  std::atomic<bool> telaFeita{false};
  janela->Route()->Add("ROUTE/TESTE_ESPERA", [&]() -> kv::shell::IRouteFrame* {
    telaFeita = true;
    return new kv::shell::TFrmPai(janela.get());
  });
  const QDateTime marca(QDate(2026, 3, 4), QTime(5, 6));
  QDateTime vistaNoFim;
  bool feitaNoFim = false;
  core::TMyThread::Anonymous([&] {
    // Each result is read on the worker right after its call, before Aguardar returns. Reading it
    // after the wait would also pass if the steps were merely queued. The calls can finish only
    // because Aguardar lets main-thread work run while it waits.
    sync::SincronizacaoUI().UltimaSincronizacao(marca, true);
    vistaNoFim = janela->DataHoraUltimaSincronizacao();
    sync::SincronizacaoUI().AbrirRota("ROUTE/TESTE_ESPERA", nlohmann::ordered_json::object());
    feitaNoFim = telaFeita;
  });
  ASSERT_TRUE(core::TMyThread::Aguardar(20000));
  EXPECT_EQ(vistaNoFim, marca);
  EXPECT_TRUE(feitaNoFim);
}

TEST_F(BarraSuperior, ShutdownDuringACycleEndsCleanly) {
  // Every display step of the cycle now waits for the main thread, as a careless hook would.
  auto indicador = sync::SincronizacaoUI().IndicadorAutomatico;
  // The previous hook is copied into the lambda, because reading it from the service there would
  // find the wrapper itself and recurse. The true makes the worker wait for the main thread, so
  // capturing a by reference holds.
  sync::SincronizacaoUI().IndicadorAutomatico = [indicador](bool a) {
    core::RunOnMainThread([&] { indicador(a); }, true);
  };
  // The 800 ms answer keeps the cycle busy long enough for the shutdown to start in the middle of
  // it.
  sandbox->AddFault({{"path", "/api/v1/UltimaAlteracao/Consultar"}, {"kind", "delay"}, {"delay_ms", 800}});
  sync::DefinirFotografiaSincronizacao([] { return sync::TFotografiaSincronizacao{"ROUTE/VENDAPDV", true, "1"}; });
  ASSERT_TRUE(sync::IniciarSincronizacaoAutomatica(60000));
  ASSERT_TRUE(AguardarAte([] { return core::DM().StatusSincronizacaoAutomatica == core::stsEmAndamento; }));
  QElapsedTimer t;
  t.start();
  // The shutdown runs on the main thread while the cycle may be waiting for that same thread. If
  // it waited for the cycle without serving such steps, each would wait for the other; the 15
  // second limit and the stopped state checked below rule that out.
  janela->Shutdown().Run([](const std::string&, const std::string&) {});
  EXPECT_LT(t.elapsed(), 15000);
  EXPECT_EQ(sync::ThreadSincronizacaoAutomatica(), nullptr);
  EXPECT_EQ(core::DM().StatusSincronizacaoAutomatica, core::stsParado);
  EXPECT_FALSE(core::DM().PermitirSincronizacaoAutomatica);
}

}  // namespace
}  // namespace kv::test
