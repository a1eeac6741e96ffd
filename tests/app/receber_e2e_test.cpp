// Receivables and returns end to end, in the program as the executable puts it together, against the
// sandbox serving the sample shop: a receivable received by debit card through the TEF client (on the
// payment-library simulator) shows its receipt and both card proofs and reaches the server once,
// however often the uploads run; a return refunded with a credit voucher prints "Devolução" and
// "Vale-crédito", and the return and its voucher reach the server once each.
#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <fstream>

#include "app/programa_e2e.h"
#include "backoffice/screens/frm_conta_receber_recebimento.h"
#include "backoffice/screens/frm_contas_receber.h"
#include "backoffice/screens/frm_devolucao.h"
#include "backoffice/screens/frm_finalizadas.h"
#include "core/classe_empresa.h"
#include "payment/screens/frm_opcoes.h"
#include "printing/screens/frm_pdf.h"
#include "sale/classe_caixa.h"
#include "sale/classe_venda.h"
#include "sale/contexto_programa.h"
#include "sale/screens/frm_mensagem_valor.h"
#include "sale/screens/frm_senha_supervisor.h"
#include "sale/screens/frm_venda_finalizada.h"
#include "sale/screens/frm_venda_pagamento.h"
#include "shell/screens/mensagem_aviso.h"
#include "sync/classe_sincronizacao.h"

namespace {

using Json = kv::test::SandboxProcess::Json;

class ReceberE2E : public PrimeiroUso {
 protected:
  void TearDown() override {
    respondedor.stop();
    PrimeiroUso::TearDown();
  }

  // The TEF client on the payment-library simulator, every charge approved; its questions ("Qual o
  // tipo do pagamento?") answered with their first option.
  void UsarSimuladorTef() {
    const std::string cenario = home.toStdString() + "/../tef-cenario.json";
    { std::ofstream(cenario) << "{}"; }
    setenv("PathPGWebLib_x64", kv::test::BinaryPath("lib/tef-sim/PGWebLib.so").c_str(), 1);
    setenv("KRV_TEF_SIM_CENARIO", cenario.c_str(), 1);
    QObject::connect(&respondedor, &QTimer::timeout, [] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* o = qobject_cast<kv::payment::TFrmOpcoes*>(w); o && o->isVisible()) o->BtnUm->click();
    });
    respondedor.start(50);
  }
  // The sandbox's rows of a table whose column equals a value (compared as text).
  std::vector<Json> NoServidor(const std::string& tabela, const std::string& coluna, const std::string& valor) {
    std::vector<Json> r;
    for (const auto& l : sandbox->Rows(tabela)) {
      const Json& v = l.contains(coluna) ? l[coluna] : Json();
      if ((v.is_string() ? v.get<std::string>() : v.dump()) == valor) r.push_back(l);
    }
    return r;
  }

  // Runs `enviar` until the sandbox has heard from the program again and the program is idle.
  bool Novamente(const std::function<void()>& enviar) {
    for (int tentativa = 0; tentativa < 5; ++tentativa) {
      if (!WaitFor([&] { return Ocioso(); }, 20000)) return false;
      const size_t antes = sandbox->Log().size();
      enviar();
      if (WaitFor([&] { return sandbox->Log().size() > antes && Ocioso(); }, 20000)) return true;
    }
    return false;
  }

  QTimer respondedor;
};

// A receivable of the sample shop's customer, downloaded by the first synchronisation, received with a
// TEF debit card: the receipt and the two card proofs show, the receivable is cleared, and its payment
// entry and card receipt go up with the list's upload; running the uploads again adds nothing.
TEST_F(ReceberE2E, AReceivablePaidByCardShowsItsProofsAndGoesUpOnce) {
  const std::string venc = QDate::currentDate().addDays(20).toString("dd/MM/yyyy").toStdString();
  sandbox->PutRows("financeiro_movimento",
                   Json::array({{{"fmo_idpk", 9101}, {"fmo_empresa_idpk", 1}, {"fmo_status", "Aberta"}, {"fmo_valor", 45.9},
                                 {"fmo_excluido", "N"}, {"fmo_data_vencimento", venc}, {"fmo_cliente_idpk", 5001},
                                 {"fmo_sacado_nome", "Cliente da Loja"}, {"fmo_descricao", "Parcela do crediário"},
                                 {"fmo_parcela", "1/1"}, {"fmo_ultima_alteracao", "01/12/2026 08:00:00"}}}));
  UsarSimuladorTef();
  ASSERT_NE(NoBalcao(), nullptr) << Rota();
  ASSERT_TRUE(WaitFor([] { return kv::core::Empresa().Configuracoes().TefAtivo; }, 20000)) << Aviso();
  ASSERT_EQ(Contar("select count(*) as n from financeiro_movimento where fmo_idpk = 9101 and fmo_status = 'Aberta'"), 1);
  ASSERT_TRUE(kv::sale::CaixaDoPrograma().AbrirNovoCaixa(QDateTime::currentDateTime()));

  // The list: the receivable marked, "Receber" behind the supervisor's password.
  janela->Route()->Open("ROUTE/CONTASRECEBER", nullptr);
  auto* lista = Aberta<kv::backoffice::TFrmContasReceber>("ROUTE/CONTASRECEBER");
  ASSERT_NE(lista, nullptr) << Rota();
  const auto listada = [&] {
    for (QWidget* w : lista->Itens())
      if (w->property("MovimentoIdpk").toString() == "9101") return true;
    return false;
  };
  ASSERT_TRUE(WaitFor(listada, 10000));
  lista->SelecionarContaTap("9101");
  ASSERT_EQ(Contar("select count(*) as n from financeiro_movimento where fmo_idpk = 9101 and selecionado = 1"), 1);
  QTest::mouseClick(lista->BotaoReceber(), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([] { return kv::sale::SenhaSupervisorAberta() != nullptr; }, 5000)) << Aviso();
  auto* senha = kv::sale::SenhaSupervisorAberta();
  QTest::keyClicks(senha->edtSenha, "4321");
  QTest::keyClick(senha->edtSenha, Qt::Key_Return);

  auto* rec = Aberta<kv::backoffice::TFrmContaReceberRecebimento>("ROUTE/RECEBERCONTA");
  ASSERT_NE(rec, nullptr) << Rota() << " / " << Aviso();
  const int forma = rec->FormaPagamento()->findText(QStringLiteral("Cartão de Débito (integrado)"));
  ASSERT_GE(forma, 0);
  rec->FormaPagamento()->setCurrentIndex(forma);
  ASSERT_TRUE(rec->BotaoCobrar()->isVisible());
  rec->Valor()->setText(QStringLiteral("45,90"));
  QTest::mouseClick(rec->BotaoCobrar(), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return rec->BotaoCobrar()->text() == "RECEBIDO"; }, 30000)) << Aviso();
  ASSERT_TRUE(rec->TemCobrancaIntegrada());
  EXPECT_EQ(rec->CobrancaIntegrada()->TipoIntegracao, "tef");
  rec->btnReceberTap();

  auto* fim = Aberta<kv::backoffice::TFrmContaReceberFinalizada>("ROUTE/CONTARECEBERFINALIZADA");
  ASSERT_NE(fim, nullptr) << Rota() << " / " << Aviso();
  ASSERT_TRUE(WaitFor([&] { return !fim->Montando(); }, 10000));  // built under the wait overlay
  QStringList titulos;
  for (const auto& d : fim->Documentos()) titulos << QString::fromStdString(d->Text);
  EXPECT_EQ(titulos, QStringList({"Recibo", "Comprovante Cartão 1 - Via cliente",
                                  "Comprovante Cartão 2 - Via estabelecimento"}));
  EXPECT_EQ(Contar("select count(*) as n from financeiro_movimento where fmo_idpk = 9101 and fmo_status = 'Quitada'"), 1);
  EXPECT_EQ(Contar("select count(*) as n from financeiro_movimento_cartao where fmc_origem_id = '9101'"), 1);

  // Back to the list, which uploads the receipt.
  fim->btnFinalizarTap();
  ASSERT_NE(Aberta<kv::backoffice::TFrmContasReceber>("ROUTE/CONTASRECEBER"), nullptr) << Rota();
  const auto enviado = [&] {
    return NoServidor("financeiro_movimento_cartao", "fmc_origem_id", "9101").size() == 1 &&
           NoServidor("financeiro_movimento_lancamento", "fml_financeiro_movimento_idpk", "9101").size() == 1;
  };
  // (An automatic cycle holding the synchronisation meanwhile makes the list's upload give way: the
  // button then sends what is pending.)
  if (!WaitFor([&] { return enviado() && Ocioso(); }, 20000)) ASSERT_TRUE(Sincronizar(enviado));
  ASSERT_TRUE(enviado()) << sandbox->Rows("financeiro_movimento_cartao").dump()
                         << sandbox->Rows("financeiro_movimento_lancamento").dump();
  EXPECT_EQ(Contar("select count(*) as n from financeiro_movimento_cartao where fmc_idpk < 0"), 0);
  EXPECT_EQ(Contar("select count(*) as n from financeiro_movimento_lancamento where sincronizacao = 1"), 0);

  // The uploads again, the list's and the synchronisation button's: nothing new on the server.
  ASSERT_TRUE(Novamente([] { kv::sync::SincronizacaoService().EnviarRecebimentosContas("1", ""); }));
  ASSERT_TRUE(Novamente([&] { janela->btnSincronizarClick(); }));
  const auto cartoes = NoServidor("financeiro_movimento_cartao", "fmc_origem_id", "9101");
  ASSERT_EQ(cartoes.size(), 1u) << sandbox->Rows("financeiro_movimento_cartao").dump();
  EXPECT_DOUBLE_EQ(cartoes[0].value("fmc_valor", 0.0), 45.9);
  EXPECT_EQ(NoServidor("financeiro_movimento_lancamento", "fml_financeiro_movimento_idpk", "9101").size(), 1u);
}


// A late receivable (27,90, 2 % fine, 3 % a month) whose fine and interest the owner types as 1,50,
// part paid with 5,00 in cash: the whole 5,00 is what is paid, here and on the server, so the balance
// the list shows after the receipt is the one it shows after the synchronisation brings the row back.
TEST_F(ReceberE2E, APartPaymentWithTypedInterestShowsTheSameBalanceAfterTheSync) {
  const QDate hoje = QDate::currentDate();
  sandbox->PutRows("financeiro_movimento",
                   Json::array({{{"fmo_idpk", 9102}, {"fmo_empresa_idpk", 1}, {"fmo_status", "Aberta"}, {"fmo_valor", 27.9},
                                 {"fmo_excluido", "N"}, {"fmo_data_vencimento", hoje.addDays(-10).toString("dd/MM/yyyy").toStdString()},
                                 {"fmo_cliente_idpk", 5001}, {"fmo_sacado_nome", "Cliente da Loja"},
                                 {"fmo_descricao", "Parcela em atraso"}, {"fmo_parcela", "1/1"}, {"fmo_multa", 2},
                                 {"fmo_juros_mes", 3}, {"fmo_carencia_dias", 0}, {"fmo_quitada_valor_bruto", 0},
                                 {"fmo_quitada_valor_liquido", 0}, {"fmo_ultima_alteracao", "01/12/2026 08:00:00"}}}));
  ASSERT_NE(NoBalcao(), nullptr) << Rota();
  ASSERT_EQ(Contar("select count(*) as n from financeiro_movimento where fmo_idpk = 9102 and fmo_status = 'Aberta'"), 1);
  ASSERT_TRUE(kv::sale::CaixaDoPrograma().AbrirNovoCaixa(QDateTime::currentDateTime()));

  janela->Route()->Open("ROUTE/CONTASRECEBER", nullptr);
  auto* lista = Aberta<kv::backoffice::TFrmContasReceber>("ROUTE/CONTASRECEBER");
  ASSERT_NE(lista, nullptr) << Rota();
  // The balance the list's row shows, empty while the row is not listed.
  const auto saldo = [&]() -> QString {
    for (QWidget* w : lista->Itens())
      if (w->property("MovimentoIdpk").toString() == "9102")
        if (auto* l = w->findChild<QLabel*>(QStringLiteral("txtValorAtualizado"))) return l->text();
    return {};
  };
  ASSERT_TRUE(WaitFor([&] { return !saldo().isEmpty(); }, 10000));
  lista->SelecionarContaTap("9102");
  QTest::mouseClick(lista->BotaoReceber(), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([] { return kv::sale::SenhaSupervisorAberta() != nullptr; }, 5000)) << Aviso();
  auto* senha = kv::sale::SenhaSupervisorAberta();
  QTest::keyClicks(senha->edtSenha, "4321");
  QTest::keyClick(senha->edtSenha, Qt::Key_Return);

  auto* rec = Aberta<kv::backoffice::TFrmContaReceberRecebimento>("ROUTE/RECEBERCONTA");
  ASSERT_NE(rec, nullptr) << Rota() << " / " << Aviso();
  // The fine and interest typed in their prompt, which has no "Cancelar".
  rec->ContaReceberEditarJurosMultaTap("9102");
  ASSERT_TRUE(kv::sale::MensagemValorAberta());
  auto* prompt = kv::sale::MensagemValor();
  EXPECT_EQ(prompt->txtMensagem->text(), QStringLiteral("Informe o valor de juros e multa em reais"));
  EXPECT_TRUE(prompt->btnCancelar->isHidden());
  prompt->edtValor->setText(QStringLiteral("1,50"));
  QTest::keyClick(prompt->edtValor, Qt::Key_Return);
  ASSERT_FALSE(kv::sale::MensagemValorAberta());
  const int forma = rec->FormaPagamento()->findText(QStringLiteral("Dinheiro"));
  ASSERT_GE(forma, 0);
  rec->FormaPagamento()->setCurrentIndex(forma);
  if (rec->Conta()->currentIndex() < 0) rec->Conta()->setCurrentIndex(0);
  rec->Valor()->setText(QStringLiteral("5,00"));
  rec->btnReceberTap();
  auto* fim = Aberta<kv::backoffice::TFrmContaReceberFinalizada>("ROUTE/CONTARECEBERFINALIZADA");
  ASSERT_NE(fim, nullptr) << Rota() << " / " << Aviso();
  ASSERT_TRUE(WaitFor([&] { return !fim->Montando(); }, 10000));
  EXPECT_EQ(Contar("select count(*) as n from financeiro_movimento where fmo_idpk = 9102 and fmo_status = 'Aberta' and "
                   "fmo_quitada_valor_bruto = 5 and fmo_quitada_valor_liquido = 5"),
            1);

  // Back to the list, which uploads the entry; the balance it reads before the row comes back.
  fim->btnFinalizarTap();
  lista = Aberta<kv::backoffice::TFrmContasReceber>("ROUTE/CONTASRECEBER");
  ASSERT_NE(lista, nullptr) << Rota();
  ASSERT_TRUE(WaitFor([&] { return !saldo().isEmpty(); }, 10000));
  const QString antes = saldo();
  // 22,90 open, its fine (0,458) and ten days of interest (0,229) on it.
  EXPECT_EQ(antes, QStringLiteral("R$ 23,59"));
  const auto noServidor = [&] {
    const auto r = NoServidor("financeiro_movimento", "fmo_idpk", "9102");
    return r.size() == 1 && r[0].value("fmo_quitada_valor_bruto", 0.0) == 5.0;
  };
  if (!WaitFor([&] { return noServidor() && Ocioso(); }, 20000)) ASSERT_TRUE(Sincronizar(noServidor));
  EXPECT_DOUBLE_EQ(NoServidor("financeiro_movimento", "fmo_idpk", "9102")[0].value("fmo_quitada_valor_liquido", 0.0), 5.0);
  // The next synchronisation brings the server's row down; the list read again shows the same.
  const auto baixada = [&] {
    return Contar("select count(*) as n from financeiro_movimento where fmo_idpk = 9102 and "
                  "fmo_ultima_alteracao > '2026-12-01 08:00:00'") == 1;
  };
  ASSERT_TRUE(Sincronizar(baixada));
  EXPECT_EQ(Contar("select count(*) as n from financeiro_movimento where fmo_idpk = 9102 and "
                   "fmo_quitada_valor_bruto = 5 and fmo_quitada_valor_liquido = 5"),
            1);
  janela->Route()->Open("ROUTE/CONTASRECEBER", nullptr);
  lista = Aberta<kv::backoffice::TFrmContasReceber>("ROUTE/CONTASRECEBER");
  ASSERT_NE(lista, nullptr) << Rota();
  ASSERT_TRUE(WaitFor([&] { return !saldo().isEmpty(); }, 10000));
  EXPECT_EQ(saldo(), antes);
}

// A cash sale returned whole for a credit voucher: the return's print holds "Devolução" and
// "Vale-crédito"; the synchronisation after the finished return sends both once, and a second
// synchronisation sends nothing again.
TEST_F(ReceberE2E, AReturnRefundedWithAVoucherPrintsBothAndGoesUpOnce) {
  // Two lines rung up, the first removed again: the sale is the second alone.
  std::string venda;
  VenderNoBalcao(venda, {"7891000000168", "7891000000083"}, 1);
  if (HasFatalFailure()) return;
  ASSERT_EQ(Contar("select count(*) as n from venda_itens where situacao = 'C' and vei_venda_idpk = " + venda), 1);

  // The wizard from the returns list: the sale, the whole of it, a voucher.
  janela->Route()->Open("ROUTE/DEVOLUCAO", nullptr);
  auto* lista = Aberta<kv::backoffice::TFrmDevolucao>("ROUTE/DEVOLUCAO");
  ASSERT_NE(lista, nullptr) << Rota();
  lista->btnNovaDevolucaoTap();
  auto* assistente = Aberta<kv::backoffice::TFrmDevolucaoCadastro>("ROUTE/DEVOLUCAOCADASTRO");
  ASSERT_NE(assistente, nullptr) << Rota() << " / " << Aviso();
  ASSERT_TRUE(WaitFor([&] { return assistente->Vendas()->rowCount() > 0; }, 10000));
  assistente->EscolherVenda(0);  // the sale's returns asked of the server first, then its items
  ASSERT_TRUE(WaitFor([&] { return assistente->Itens()->rowCount() > 0 && Ocioso(); }, 15000)) << Aviso();
  // Only the line the customer took home is offered.
  EXPECT_EQ(assistente->Itens()->rowCount(), 1);
  int vale = -1;
  for (int i = 0; i < assistente->TipoFinanceiro()->count(); ++i)
    if (assistente->TipoFinanceiro()->itemText(i).startsWith(QStringLiteral("Vale-"), Qt::CaseInsensitive)) vale = i;
  ASSERT_GE(vale, 0);
  assistente->TipoFinanceiro()->setCurrentIndex(vale);
  assistente->btnSalvarDevolucaoTap();
  auto* fim = Aberta<kv::backoffice::TFrmDevolucaoFinalizada>("ROUTE/DEVOLUCAOFINALIZADA");
  ASSERT_NE(fim, nullptr) << Rota() << " / " << Aviso();
  EXPECT_TRUE(fim->ValorDevolucao()->text().startsWith(QStringLiteral("Valor devolvido: R$ "))) << fim->ValorDevolucao()->text().toStdString();
  kv::db::Query q(kv::core::DM().conexaoLeitura);
  q.SetSQL("select dev_idpk, vac_idpk, vac_codigo, vac_valor from devolucao join vale_credito on vac_origem_id = dev_idpk "
           "where dev_venda_idpk = :v");
  q.ParamByName("v").SetValue(venda);
  q.Open();
  ASSERT_FALSE(q.Eof());
  const std::string devolucao = q.FieldByName("dev_idpk").AsString(), voucher = q.FieldByName("vac_idpk").AsString(),
                    codigo = q.FieldByName("vac_codigo").AsString();
  const double valor = q.FieldByName("vac_valor").AsFloat();
  EXPECT_DOUBLE_EQ(valor, 27.9);  // the sale's total, the removed line not refunded

  // Its papers: the return and the voucher, previewed on the screen itself (built just after it shows).
  ASSERT_TRUE(WaitFor([&] { return fim->Documentos().size() >= 2; }, 5000));
  QStringList titulos;
  for (const auto& d : fim->Documentos()) titulos << QString::fromStdString(d->Text);
  EXPECT_EQ(titulos, QStringList({"Devolução", "Vale-crédito"}));

  // Back to the list first, then the synchronisation sends both.
  fim->btnFinalizarTap();
  ASSERT_NE(Aberta<kv::backoffice::TFrmDevolucao>("ROUTE/DEVOLUCAO"), nullptr) << Rota();
  const auto enviados = [&] {
    return NoServidor("devolucao", "dev_idpk", devolucao).size() == 1 &&
           NoServidor("vale_credito", "vac_idpk", voucher).size() == 1;
  };
  if (!WaitFor([&] { return enviados() && Ocioso(); }, 20000)) ASSERT_TRUE(Sincronizar(enviados));
  EXPECT_EQ(Contar("select count(*) as n from devolucao where sincronizacao = 1"), 0);
  EXPECT_EQ(Contar("select count(*) as n from vale_credito where sincronizacao = 1"), 0);

  ASSERT_TRUE(Novamente([&] { janela->btnSincronizarClick(); }));
  const auto vales = NoServidor("vale_credito", "vac_idpk", voucher);
  ASSERT_EQ(vales.size(), 1u);
  EXPECT_EQ(vales[0].value("vac_codigo", Json()).is_string() ? vales[0]["vac_codigo"].get<std::string>() : vales[0]["vac_codigo"].dump(),
            codigo);
  EXPECT_DOUBLE_EQ(vales[0].value("vac_valor", 0.0), valor);
  EXPECT_EQ(NoServidor("devolucao", "dev_idpk", devolucao).size(), 1u);
  EXPECT_EQ(sandbox->LogOf("/api/v1/Devolucao/Inserir").size(), 1u);
  EXPECT_EQ(sandbox->LogOf("/api/v1/ValeCredito/Inserir").size(), 1u);
}

}  // namespace
