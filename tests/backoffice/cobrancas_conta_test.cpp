// A receivable's boleto and PIX charge against the sandbox over loopback HTTP: issued for the open
// balance (not the original amount), stored from the answer, deleted on the server and marked here;
// the server's refusals ("personalizado.list"), no answer and a malformed answer write nothing.
// Also an uploaded return cancelled on the server: removed there, then its cash line reversed here
// once; the server's refusal and no answer leave the return and the register as they were.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "backoffice/cobrancas_conta.h"
#include "backoffice/devolucao.h"
#include "sale/classe_caixa.h"
#include "core/db/query.h"
#include "core/dm.h"
#include "core/resource_thread.h"
#include "sale/contexto_venda.h"
#include "support/db_template.h"
#include "sync/api_config.h"
#include "sync/sandbox_fixture.h"
#include "sync/sandbox_programa.h"
#include "sync/sincronizacao_global.h"
#include "sync/sincronizacao_parent.h"

using kv::core::DM;
using namespace kv::backoffice;
using Json = nlohmann::ordered_json;

namespace {

void Exec(const std::string& sql) {
  kv::db::Query q(DM().conexaoEscrita);
  q.ExecSQL(sql);
}
double Num(const std::string& sql) {
  kv::db::Query q(DM().conexaoLeitura);
  q.Open(sql);
  return q.IsEmpty() ? 0 : q.Fields(0).AsFloat();
}
std::string Str(const std::string& sql) {
  kv::db::Query q(DM().conexaoLeitura);
  q.Open(sql);
  return q.IsEmpty() ? std::string() : q.Fields(0).AsString();
}

class CobrancasContaTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    sandbox = kv::test::AbrirSandboxPrograma();
  }
  static void TearDownTestSuite() {
    kv::test::FecharSandboxPrograma(sandbox);
  }
  void SetUp() override {
    sandbox->ClearFaults();
    for (const char* t : {"financeiro_movimento", "financeiro_movimento_boleto", "financeiro_movimento_pix"})
      Exec(std::string("delete from ") + t);
    Exec("insert into empresa (emp_idpk, emp_sistema_idpk) select 1, 1 from rdb$database where not exists "
         "(select 1 from empresa where emp_idpk = 1)");
    // 100,00 with 30,00 paid: the open balance is 70,00, locally and on the server.
    Exec("insert into financeiro_movimento (fmo_idpk, fmo_empresa_idpk, fmo_status, fmo_valor, fmo_quitada_valor_bruto, "
         "fmo_data_vencimento, fmo_cliente_idpk, fmo_sacado_nome, fmo_descricao, fmo_ultima_alteracao) values (501, 1, "
         "'Aberta', 100, 30, '2026-04-10', 9, 'Ana Souza', 'Parcela 1/2', current_timestamp)");
    Exec("insert into financeiro_movimento (fmo_idpk, fmo_empresa_idpk, fmo_status, fmo_valor, fmo_data_vencimento, "
         "fmo_ultima_alteracao) values (502, 1, 'Aberta', 40, '2026-04-10', current_timestamp)");
    sandbox->PutRows("financeiro_movimento",
                     Json::array({{{"fmo_idpk", 501}, {"fmo_empresa_idpk", 1}, {"fmo_status", "Aberta"}, {"fmo_valor", 100.0},
                                   {"fmo_quitada_valor_bruto", 30.0}, {"fmo_excluido", "N"}}}));
    auto& eng = kv::sync::Sincronizacao();
    // A lost answer signs the operator in again, as the program's re-login does with the signed-in user.
    kv::sync::TUsuarioReautenticacao u;
    u.Credenciais = [](std::string& email, std::string& senha, std::string& idpk) {
      email = "operador@mercadoexemplo.com.br";
      senha = "operador123";
      idpk = "101";
    };
    eng.SetUsuarioReautenticacao(u);
    Json login = {{"email", "operador@mercadoexemplo.com.br"}, {"senha", "operador123"}};
    ASSERT_TRUE(eng.Autenticar(&login, false).has_value());
    ctx = std::make_unique<kv::sale::ContextoVenda>(DM().conexaoLeitura, DM().conexaoEscrita, DM().transacaoEscrita);
    ctx->Sessao = {"101", "Operador", "", "1", "1"};
  }
  static kv::test::SandboxProcess* sandbox;
  std::unique_ptr<kv::sale::ContextoVenda> ctx;
};
kv::test::SandboxProcess* CobrancasContaTest::sandbox = nullptr;

TEST_F(CobrancasContaTest, BoletoAndPixForTheOpenBalanceIssuedStoredAndDeleted) {
  TCobrancasConta c(*ctx, kv::sync::Sincronizacao());
  sandbox->ClearLog();
  EXPECT_EQ(c.Emitir("boleto", "501", "3", "Boleto da parcela", QDate(2026, 4, 30)), "");
  const Json log = sandbox->LogOf("/api/v1/FinanceiroMovimento/Boleto");
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log.dump().find("R$ 70,00"), std::string::npos) << log.dump();
  EXPECT_DOUBLE_EQ(Num("select fmb_valor from financeiro_movimento_boleto where fmb_financeiro_movimento_idpk = 501"), 70);
  const std::string boleto = Str("select fmb_idpk from financeiro_movimento_boleto");
  EXPECT_NE(Str("select fmb_link_url from financeiro_movimento_boleto").find("/boleto/pdf/" + boleto), std::string::npos);
  EXPECT_TRUE(ArquivoPdfBoleto("/dados", QString::fromStdString(boleto)).endsWith("/PDF_BOLETO/" + QString::fromStdString(boleto) + ".pdf"));
  {
    // Without the file and offline: nothing to open, nothing written; a kept file opens with no connection asked.
    QTemporaryDir pasta;
    int perguntas = 0;
    const auto offline = [&] { ++perguntas; return false; };
    EXPECT_TRUE(ObterArquivoPdfBoleto(pasta.path(), QString::fromStdString(boleto), "http://127.0.0.1:1/b.pdf", offline).isEmpty());
    EXPECT_EQ(perguntas, 1);
    EXPECT_FALSE(QDir(pasta.path() + "/PDF_BOLETO").exists() && !QDir(pasta.path() + "/PDF_BOLETO").isEmpty());
    const QString arquivo = ArquivoPdfBoleto(pasta.path(), QString::fromStdString(boleto));
    QDir().mkpath(QFileInfo(arquivo).absolutePath());
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("%PDF-1.4");
    f.close();
    EXPECT_EQ(ObterArquivoPdfBoleto(pasta.path(), QString::fromStdString(boleto), "http://127.0.0.1:1/b.pdf", offline), arquivo);
    EXPECT_EQ(perguntas, 1);
  }
  // A second live boleto is refused with the server's words; nothing is written.
  EXPECT_EQ(c.Emitir("boleto", "501", "3", "Outro", QDate(2026, 4, 30)), "Já existe uma cobrança ativa para esta conta.\r\n");
  EXPECT_EQ(Num("select count(*) from financeiro_movimento_boleto"), 1);
  EXPECT_EQ(c.Excluir("boleto", QString::fromStdString(boleto)), "");
  EXPECT_EQ(Str("select fmb_excluido from financeiro_movimento_boleto"), "S");
  EXPECT_TRUE(ListarCobrancasConta(*ctx, "501").empty());

  EXPECT_EQ(c.Emitir("pix", "501", "3", "PIX da parcela", QDate(2026, 4, 30)), "");
  const Json pedidos = sandbox->LogOf("/api/v1/FinanceiroMovimento/PixCobranca");
  ASSERT_EQ(pedidos.size(), 1u);
  EXPECT_EQ(Json::parse(pedidos[0]["body"].get<std::string>()).value("fmp_cliente_idpk", Json()), "");
  const auto lista = ListarCobrancasConta(*ctx, "501");
  ASSERT_EQ(lista.size(), 1u);
  EXPECT_EQ(lista[0].Tipo, "pix");
  EXPECT_DOUBLE_EQ(lista[0].Valor, 70);
  EXPECT_TRUE(lista[0].Hash.startsWith("000201"));
  EXPECT_EQ(c.Excluir("pix", lista[0].Idpk), "");
  EXPECT_TRUE(ListarCobrancasConta(*ctx, "501").empty());
}

TEST_F(CobrancasContaTest, RefusalsNoAnswerAndMalformedAnswersWriteNothing) {
  TCobrancasConta c(*ctx, kv::sync::Sincronizacao());
  // The server does not know receivable 502.
  EXPECT_EQ(c.Emitir("boleto", "502", "3", "x", QDate(2026, 4, 30)), "Conta a receber 502 não encontrada.\r\n");
  // Locally the balance is 70 but the server holds it paid further: amount above its balance.
  sandbox->PutRows("financeiro_movimento",
                   Json::array({{{"fmo_idpk", 501}, {"fmo_empresa_idpk", 1}, {"fmo_status", "Aberta"}, {"fmo_valor", 100.0},
                                 {"fmo_quitada_valor_bruto", 90.0}, {"fmo_excluido", "N"}}}));
  EXPECT_EQ(c.Emitir("pix", "501", "3", "x", QDate(2026, 4, 30)),
            "O valor da cobrança não pode ser maior que o saldo em aberto da conta.\r\n");
  sandbox->AddFault({{"path", "/api/v1/financeiromovimento/boleto"}, {"kind", "drop"}});
  EXPECT_EQ(c.Emitir("boleto", "501", "3", "x", QDate(2026, 4, 30)), "Não foi possível comunicar com o servidor!");
  sandbox->AddFault({{"path", "/api/v1/financeiromovimento/boleto"}, {"kind", "nonjson"}});
  EXPECT_EQ(c.Emitir("boleto", "501", "3", "x", QDate(2026, 4, 30)), "Não foi possível comunicar com o servidor!");
  EXPECT_EQ(c.Emitir("boleto", "501", "", "x", QDate(2026, 4, 30)), "Informe a conta de emissão!");
  // Settled in full here and on the server: no R$ 0,00 charge is asked for.
  Exec("update financeiro_movimento set fmo_quitada_valor_bruto = 100 where fmo_idpk = 501");
  sandbox->PutRows("financeiro_movimento",
                   Json::array({{{"fmo_idpk", 501}, {"fmo_empresa_idpk", 1}, {"fmo_status", "Aberta"}, {"fmo_valor", 100.0},
                                 {"fmo_quitada_valor_bruto", 100.0}, {"fmo_excluido", "N"}}}));
  sandbox->ClearLog();
  for (const char* tipo : {"boleto", "pix"})
    EXPECT_EQ(c.Emitir(tipo, "501", "3", "x", QDate(2026, 4, 30)), "A conta não tem saldo em aberto para cobrar!");
  EXPECT_TRUE(sandbox->LogOf("/api/v1/FinanceiroMovimento/Boleto").empty());
  EXPECT_TRUE(sandbox->LogOf("/api/v1/FinanceiroMovimento/PixCobranca").empty());
  EXPECT_EQ(Num("select count(*) from financeiro_movimento_boleto"), 0);
  EXPECT_EQ(Num("select count(*) from financeiro_movimento_pix"), 0);
  EXPECT_EQ(c.Excluir("pix", "424242"), "Cobrança PIX 424242 não encontrada.\r\n");
}

// The answer's rows are merged into the local table: an existing row is edited (columns the answer leaves
// out keep their values), a new one inserted; keys that name no column, even ones shaped like SQL, are
// skipped. An answer that is neither "sucesso" nor "erro" writes nothing and shows nothing; "erro" gives every
// listed message followed by CR LF, or the answer's "mensagem".
TEST_F(CobrancasContaTest, AnswerRowsAreMergedByColumnAndOtherStatusesDoNothing) {
  TCobrancasConta c(*ctx, kv::sync::Sincronizacao());
  const auto responder = [&](const Json& corpo) {
    sandbox->AddFault({{"path", "/api/v1/financeiromovimento/boleto"}, {"kind", "status"}, {"status", 200},
                       {"body", corpo.dump()}});
  };
  responder({{"status", "sucesso"},
             {"registros", Json::array({{{"fmb_idpk", "777"}, {"fmb_status", "Emitido"}, {"fmb_valor", 70.0},
                                         {"fmb_instrucao", "Pagar até o vencimento"}, {"fmb_chave", "K-1"},
                                         {"status", "sucesso"}, {"fmb_status = 'X' where 1 = 1 --", "y"}},
                                        {{"fmb_idpk", 0}, {"fmb_status", "Ignorado"}}})}});
  ASSERT_EQ(c.Emitir("boleto", "501", "3", "x", QDate(2026, 4, 30)), "");
  EXPECT_EQ(Num("select count(*) from financeiro_movimento_boleto"), 1);
  EXPECT_EQ(Str("select fmb_status from financeiro_movimento_boleto where fmb_idpk = 777"), "Emitido");
  EXPECT_EQ(Str("select fmb_chave from financeiro_movimento_boleto where fmb_idpk = 777"), "K-1");
  EXPECT_EQ(Num("select fmb_financeiro_movimento_idpk from financeiro_movimento_boleto"), 501);
  EXPECT_EQ(Num("select fmb_financeiro_conta_idpk from financeiro_movimento_boleto"), 3);
  EXPECT_EQ(Num("select fmb_empresa_idpk from financeiro_movimento_boleto"), 1);
  // The same row again: edited in place, not replaced.
  responder({{"status", "sucesso"}, {"registros", Json::array({{{"fmb_idpk", 777}, {"fmb_status", "Pago"}}})}});
  ASSERT_EQ(c.Emitir("boleto", "501", "3", "x", QDate(2026, 4, 30)), "");
  EXPECT_EQ(Num("select count(*) from financeiro_movimento_boleto"), 1);
  EXPECT_EQ(Str("select fmb_status from financeiro_movimento_boleto where fmb_idpk = 777"), "Pago");
  EXPECT_EQ(Str("select fmb_instrucao from financeiro_movimento_boleto where fmb_idpk = 777"), "Pagar até o vencimento");

  const struct {
    Json corpo;
    QString mensagem;
  } recusas[] = {
      // Neither a success nor a refusal: no word, and nothing written.
      {{{"status", "pendente"}, {"registros", Json::array({{{"fmb_idpk", 778}}})}}, ""},
      {{{"status", "erro"}, {"mensagem", "Geral"},
        {"personalizado", {{"list", Json::array({{{"message", "Um"}}, {{"message", ""}}, {{"message", "Dois"}}})}}}},
       "Um\r\nDois\r\n"},
      {{{"status", "erro"}, {"mensagem", "Só a mensagem"}, {"personalizado", {{"list", Json::array()}}}}, "Só a mensagem"},
      {{{"status", "erro"}}, ""},
  };
  for (const auto& r : recusas) {
    responder(r.corpo);
    EXPECT_EQ(c.Emitir("boleto", "501", "3", "x", QDate(2026, 4, 30)), r.mensagem) << r.corpo.dump();
  }
  EXPECT_EQ(Num("select count(*) from financeiro_movimento_boleto"), 1);
}

TEST_F(CobrancasContaTest, AnUploadedReturnIsCancelledOnTheServerAndReversedHereOnce) {
  for (const char* t : {"devolucao_item", "devolucao", "vale_credito", "financeiro_conta_lancamento", "caixa",
                        "venda_itens", "venda", "forma_pagamento"})
    Exec(std::string("delete from ") + t);
  Exec("insert into forma_pagamento (fop_idpk, fop_empresa_idpk, fop_descricao, fop_classificacao, fop_status) "
       "values (1, 1, 'Dinheiro', 1, 1)");
  Exec("insert into venda (ven_idpk, ven_numero, ven_empresa_idpk, ven_tipo, ven_status, ven_data, ven_hora, "
       "ven_valor_total) values (100, '42', 1, 'venda', 'Finalizada', '2026-03-19', '10:00:00', 30)");
  Exec("insert into venda_itens (vei_idpk, vei_venda_idpk, vei_produto_nome, vei_quantidade, vei_valor_unitario, "
       "vei_valor_total) values (1, 100, 'Caneta azul', 3, 10, 30)");
  ctx->Parametro = [](const QString& k) { return k == "controlar_caixa" ? QStringLiteral("S") : QString(); };
  kv::sale::TCaixa caixa(*ctx);
  ASSERT_TRUE(caixa.AbrirNovoCaixa(QDateTime::currentDateTime()));
  TServicoDevolucao dev(*ctx, &caixa);
  TNovaDevolucao d;
  d.VendaIdpk = "100";
  d.DataDevolucao = QDate::currentDate();
  d.TipoEscolhido = true;
  d.FormaPagamentoIdpk = "1";
  d.Classificacao = 1;
  d.Quantidades = {{"1", 2}};
  const QString id = dev.Salvar(d);
  // As the upload leaves it: known to the server, no longer pending here.
  Exec("update devolucao set sincronizacao = 0, metodo_sincronizacao = 0");
  sandbox->PutRows("devolucao", Json::array({{{"dev_idpk", id.toStdString()}, {"dev_empresa_idpk", 1},
                                              {"dev_valor_total", 20.0}, {"dev_excluido", "N"}}}));
  ASSERT_EQ(dev.VerificarCancelamento(id), TServicoDevolucao::TCancelamento::Servidor);
  const double lancamentos = Num("select count(*) from financeiro_conta_lancamento");
  kv::sync::Sincronizacao().SetEmpresaIdpk("1");  // as the upload preparation leaves it
  auto& remota = kv::sync::Sincronizacao().Devolucao();
  sandbox->ClearLog();

  // No answer, then the server's refusal: nothing changes here.
  sandbox->AddFault({{"path", "/api/v1/devolucao/remover/" + id.toStdString()}, {"kind", "drop"}});
  EXPECT_FALSE(remota.Delete(id.toStdString()));
  sandbox->ClearFaults();
  sandbox->PutRows("devolucao", Json::array({{{"dev_idpk", id.toStdString()}, {"dev_empresa_idpk", 1},
                                              {"dev_valor_total", 20.0}, {"dev_excluido", "S"}}}));
  EXPECT_FALSE(remota.Delete(id.toStdString()));
  EXPECT_EQ(sandbox->LogOf("/api/v1/Devolucao/Remover/" + id.toStdString()).size(), 2u) << "both reached the server";
  EXPECT_EQ(Str("select coalesce(dev_excluido, 'N') from devolucao"), "N");
  EXPECT_EQ(Num("select count(*) from financeiro_conta_lancamento"), lancamentos);

  sandbox->PutRows("devolucao", Json::array({{{"dev_idpk", id.toStdString()}, {"dev_empresa_idpk", 1},
                                              {"dev_valor_total", 20.0}, {"dev_excluido", "N"}}}));
  ASSERT_TRUE(remota.Delete(id.toStdString())) << sandbox->LogOf("/api/v1/Devolucao/Remover/" + id.toStdString()).dump();
  EXPECT_EQ(Str("select dev_excluido from devolucao"), "S");
  dev.EstornarAposCancelamentoServidor(id);
  dev.EstornarAposCancelamentoServidor(id);  // a second call reverses nothing more
  EXPECT_EQ(Num("select count(*) from financeiro_conta_lancamento"), lancamentos + 1);
  // The reversal takes back the refund's amount, in the register that holds the return.
  EXPECT_EQ(Num("select count(*) from financeiro_conta_lancamento where fcl_valor = 20 and fcl_caixa_idpk = '" +
                caixa.Idpk.toStdString() + "'"),
            1)
      << Str("select list(fcl_tipo || ':' || fcl_valor || ':' || coalesce(fcl_caixa_idpk, '-')) from financeiro_conta_lancamento");
  // Cancelled: a second cancel is refused.
  EXPECT_THROW(dev.VerificarCancelamento(id), EDevolucao);
}

}  // namespace
