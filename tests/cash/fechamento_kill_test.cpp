// The closing of a register as one fact: a child process (this test binary again) closes a register
// with a withdrawal and is killed with SIGKILL at each commit boundary of the closing; the database it
// leaves has the register either open with nothing of the closing posted, or closed with its one
// closing line, and closing again changes nothing more. A failing write leaves the register as it was;
// a register half-closed by older versions (its closing line posted, still open) is reported at the
// start and on the closing panel, never closed by itself.
#include <signal.h>

#include <cstdlib>
#include <string>

#include "caixa_fixture.h"
#include "sale/pendencias_inicio.h"
#include "support/processo_filho.h"

namespace kv::cash::test {
namespace {

using sale::TFuncaoCaixa;

// The child: closes the register named by the environment and kills itself at the step named there.
TEST(FechamentoFilho, FecharAteEtapa) {
  const char* base = std::getenv("KV_FECHAMENTO_BASE");
  if (!base) GTEST_SKIP() << "runs only as the child of FechamentoMorto";
  const std::string etapa = std::getenv("KV_FECHAMENTO_ETAPA");
  sale::test::ContextoFilho filho(base);
  sale::ContextoVenda& ctx = *filho.ctx;
  sale::TCaixa caixa(ctx);
  caixa.PreencheCaixaAberto();
  caixa.EtapaFechamento = [&](const char* e) {
    if (etapa == e) raise(SIGKILL);
  };
  TFuncoesCaixa f(ctx, caixa, {});
  f.Preparar(caixa.Idpk, TFuncaoCaixa::fcFechamento, {});
  f.CarregarFechamento();
  EXPECT_TRUE(f.ConfirmarFechamento("50,00"));
}

class FechamentoTest : public CaixaDbTest {
 protected:
  // Opening 100,00 and a cash sale line of 77,67: 177,67 expected, 127,67 after a 50,00 withdrawal.
  QString AbrirComVenda() {
    TFuncoesCaixa f(*ctx, *caixa, Servicos());
    f.Preparar({}, TFuncaoCaixa::fcAbertura, {});
    EXPECT_TRUE(f.ConfirmarAbertura(relogio.Agora(), "100,00"));
    const QString id = caixa->Idpk;
    proximaLinha = -1000;  // below the ids the domain takes
    Linha(id.toStdString(), 4, 77.67, "Venda - Dinheiro", "1", "null", "'-5'");
    return id;
  }
  int Fechamentos() {
    return static_cast<int>(Num("select count(*) from financeiro_conta_lancamento where fcl_descricao = 'Fechamento de caixa'"));
  }
  bool Fechar(const QString& id, const char* retirada) {
    TFuncoesCaixa f(*ctx, *caixa, Servicos());
    f.Preparar(id, TFuncaoCaixa::fcFechamento, {});
    f.CarregarFechamento();
    return f.ConfirmarFechamento(QString::fromLatin1(retirada));
  }
};

class FechamentoMorto : public FechamentoTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(FechamentoMorto, TheRegisterIsOpenWithNothingPostedOrClosedOnce) {
  const QString id = AbrirComVenda();
  caixa.reset();
  Desconectar();

  const int status = kv::test::RodarFilho("FechamentoFilho.FecharAteEtapa",
                                          {{"KV_FECHAMENTO_BASE", path}, {"KV_FECHAMENTO_ETAPA", GetParam()}});
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child was not killed at " << GetParam();

  Conectar();
  ctx->Parametro = [this](const QString& k) { return parametros.value(k); };
  caixa = std::make_unique<sale::TCaixa>(*ctx);
  // The start finds nothing half-done in either legal state.
  const sale::TPendenciasInicio inicio = sale::ConcluirPendenciasInicio(*ctx, *caixa);
  EXPECT_TRUE(inicio.Vazia()) << sale::TextoPendenciasInicio(inicio).toStdString();
  if (std::string(GetParam()) == "lancamento") {
    EXPECT_EQ(Num("select cai_status from caixa"), 1);
    EXPECT_EQ(Fechamentos(), 0);
    // Closed again, once, with the right balance.
    ASSERT_TRUE(Fechar(id, "50,00"));
  } else {
    EXPECT_EQ(Num("select cai_status from caixa"), 2);
  }
  EXPECT_EQ(Fechamentos(), 1);
  EXPECT_DOUBLE_EQ(Num("select cai_saldo_final from caixa"), 127.67);
  EXPECT_DOUBLE_EQ(Num("select sum(fcl_valor) from financeiro_conta_lancamento"), 127.67);
  // A second closing of the closed register is refused by the domain's two warnings and changes
  // nothing; the overlay goes on to the printouts.
  const std::string antes = DumpAll();
  EXPECT_TRUE(Fechar(id, "50,00"));
  EXPECT_TRUE(notificador.Disse("Não existe caixa aberto, não é possível efetuar lançamento!"));
  EXPECT_TRUE(notificador.Disse("Não existe caixa aberto!"));
  EXPECT_EQ(DumpAll(), antes);
}

INSTANTIATE_TEST_SUITE_P(Etapas, FechamentoMorto, ::testing::Values("lancamento", "fechado"),
                         [](const auto& i) { return std::string(i.param); });

TEST_F(FechamentoTest, AFailingClosingShowsItsMessageAndPostsNothing) {
  const QString id = AbrirComVenda();
  const std::string antes = DumpAll();
  Falhar("update", "caixa", "new.cai_status = 2");
  notificador.erros.clear();
  EXPECT_FALSE(Fechar(id, "50,00"));
  EXPECT_TRUE(notificador.Disse("Não foi possível fechar o caixa. Nada foi lançado e o caixa continua aberto"));
  EXPECT_FALSE(notificador.Disse("falha_injetada"));  // the engine's text goes to the log only
  ASSERT_EQ(notificador.erros.size(), 1u);
  EXPECT_TRUE(notificador.erros.front().startsWith("FecharCaixa:")) << notificador.erros.front().toStdString();
  EXPECT_EQ(DumpAll(), antes);
  EXPECT_EQ(caixa->Idpk, id);
}

// The withdrawal and the opening balance are read by the money reader: what it cannot read is said
// and nothing is written (never "10,,5" taken as 10,50 nor "12,345" cut to 12,34).
TEST_F(FechamentoTest, UnreadableAmountsAreRefusedWithTheReadersMessage) {
  const QString id = AbrirComVenda();
  const std::string antes = DumpAll();
  EXPECT_FALSE(Fechar(id, "10,,5"));
  EXPECT_TRUE(notificador.Disse("uma só vírgula"));
  EXPECT_FALSE(Fechar(id, "12,345"));
  EXPECT_TRUE(notificador.Disse("dois dígitos de centavos"));
  EXPECT_EQ(DumpAll(), antes);
  ASSERT_TRUE(Fechar(id, "1.000,00"));
  EXPECT_DOUBLE_EQ(Num("select cai_saldo_final from caixa"), -822.33);

  TFuncoesCaixa f(*ctx, *caixa, Servicos());
  f.Preparar({}, TFuncaoCaixa::fcAbertura, {});
  const std::string fechado = DumpAll();
  EXPECT_FALSE(f.ConfirmarAbertura(relogio.Agora(), "abc"));
  EXPECT_EQ(DumpAll(), fechado);
}

TEST_F(FechamentoTest, AHalfClosedRegisterOfOlderVersionsIsReportedNeverClosedTwice) {
  const QString id = AbrirComVenda();
  // What the old two-commit closing left when stopped between its writes.
  Linha(id.toStdString(), 3, -50, "Fechamento de caixa");
  const std::string antes = DumpAll();
  const sale::TPendenciasInicio inicio = sale::ConcluirPendenciasInicio(*ctx, *caixa);
  ASSERT_TRUE(inicio.AvisoCaixa.has_value());
  EXPECT_TRUE(inicio.AvisoCaixa->contains("retirada de fechamento de R$ 50,00 já está lançada")) << inicio.AvisoCaixa->toStdString();
  EXPECT_EQ(DumpAll(), antes);  // reported, not closed

  // The closing panel says it too, and its expected balance already counts the withdrawal.
  TFuncoesCaixa f(*ctx, *caixa, Servicos());
  f.Preparar(id, TFuncaoCaixa::fcFechamento, {});
  EXPECT_NEAR(f.CarregarFechamento().Totais.SaldoEsperado(), 127.67, 1e-9);
  EXPECT_TRUE(notificador.Disse("não lance essa retirada de novo"));
  ASSERT_TRUE(f.ConfirmarFechamento("0,00"));
  EXPECT_DOUBLE_EQ(Num("select cai_saldo_final from caixa"), 127.67);

  // Closed and reopened on purpose is whole: nothing to report.
  caixa->ReabrirCaixa(id);
  EXPECT_FALSE(sale::ConcluirPendenciasInicio(*ctx, *caixa).AvisoCaixa.has_value());
}

// A sale whose NFC-e was authorised while no register could take its cash line (the start could not
// finish it) is finished into the register opened next, once.
TEST_F(FechamentoTest, OpeningARegisterFinishesTheAuthorisedSalesThatWaitedForIt) {
  Produto(1, 19);
  Exec("insert into venda (ven_idpk, ven_empresa_idpk, ven_data, ven_numero, ven_status, ven_tipo, ven_nota_gerada, "
       "ven_valor_total, ven_produtos_valor) values (-9, 1, current_date, 321, 'Finalizada', 'venda', 'S', 19, 19)");
  Exec("insert into venda_itens (vei_idpk, vei_venda_idpk, vei_produto_idpk, vei_quantidade, vei_valor_unitario, "
       "vei_valor_total, vei_produto_tipo, situacao) values (-90, -9, 1, 1, 19, 19, 'P', 'A')");
  Pagamento(-91, "-9", 1, 19, "Dinheiro");
  Exec("insert into nfce (nof_idpk, nof_empresa_idpk, nof_origem, nof_origem_id, nof_status) values (-5, 1, 1, '-9', 3)");
  const sale::TPendenciasInicio inicio = sale::ConcluirPendenciasInicio(*ctx, *caixa);
  ASSERT_EQ(inicio.Pendentes.size(), 1u);
  EXPECT_TRUE(sale::TextoPendenciasInicio(inicio).contains("321"));
  EXPECT_EQ(Str("select ven_data_venda from venda where ven_idpk = -9"), "");

  AbrirComVenda();
  EXPECT_TRUE(notificador.Disse("concluídas ao iniciar"));
  EXPECT_NE(Str("select ven_data_venda from venda where ven_idpk = -9"), "");
  EXPECT_EQ(Num("select count(*) from financeiro_conta_lancamento where fcl_tipo = 4 and fcl_valor = 19"), 1);
  EXPECT_TRUE(sale::ConcluirPendenciasInicio(*ctx, *caixa).Vazia());
}

}  // namespace
}  // namespace kv::cash::test
