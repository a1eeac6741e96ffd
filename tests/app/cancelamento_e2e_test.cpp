// A finished sale cancelled from the sales list, in the program as the executable puts it together,
// against the sandbox: the cancellation survives a synchronisation whose upload failed while its
// receive brought the server's finished copy back, reaches the server with the next one, and the
// sales list, the management screen and the register's totals count the sale as cancelled, and the
// sale no longer offers to be cancelled. A cash reversal that cannot be written is told, never
// passed over as a cancellation that went through.
#include <QPushButton>

#include "app/programa_e2e.h"
#include "backoffice/screens/frm_gerencial.h"
#include "cash/totais_caixa.h"
#include "backoffice/screens/frm_vendas.h"
#include "fiscal/nfce/screens/frm_certificado_csc_configurar.h"
#include "fiscal/nfce/screens/frm_nfce_emissao.h"
#include "fiscal/nfce/screens/frm_venda_nfce_cancelar.h"
#include "fiscal/nfce/screens/frm_venda_opcoes.h"
#include "sale/screens/frm_senha_supervisor.h"

namespace {

using Json = kv::test::SandboxProcess::Json;

class CancelamentoE2E : public PrimeiroUso {
 protected:
  // The options of a sale, tapped in the sales list; null when the card or its options did not show.
  kv::nfce::TFrmVendaOpcoes* Opcoes(kv::backoffice::TFrmVendas* lista, const std::string& venda) {
    kv::backoffice::TFrmCardVenda* card = nullptr;
    if (!WaitFor([&] {
          for (auto* c : lista->Cards())
            if (c->VendaIdpk.toStdString() == venda) card = c;
          return card != nullptr;
        }, 10000))
      return nullptr;
    lista->VendaTap(card);
    kv::nfce::TFrmVendaOpcoes* opcoes = nullptr;
    WaitFor([&] { return (opcoes = janela->findChild<kv::nfce::TFrmVendaOpcoes*>()) && opcoes->isVisible(); }, 5000);
    return opcoes && opcoes->isVisible() ? opcoes : nullptr;
  }
  std::string StatusNoServidor(const std::string& venda) {
    for (const auto& l : sandbox->Rows("venda"))
      if (l.contains("ven_idpk") && l["ven_idpk"].dump() == venda) return l.value("ven_status", "");
    return "";
  }
  std::string Local(const std::string& venda) {
    kv::db::Query q(kv::core::DM().conexaoLeitura);
    q.Open("select ven_status || sincronizacao as n from venda where ven_idpk = " + venda);
    return q.Eof() ? std::string() : q.FieldByName("n").AsString();
  }
  // A sale finished at the counter and sent to the server: its id (empty on a fatal failure).
  std::string VendaEnviada() {
    std::string vendida;
    VenderNoBalcao(vendida);
    if (HasFatalFailure()) return {};
    // The sale on the server, finished, under its id.
    const auto enviada = [&] {
      kv::db::Query q(kv::core::DM().conexaoLeitura);
      q.Open("select max(ven_idpk) as n from venda where sincronizacao = 0 and ven_status = 'Finalizada'");
      return !q.Eof() && q.FieldByName("n").AsLargeInt() > 0 &&
             StatusNoServidor(q.FieldByName("n").AsString()) == "Finalizada";
    };
    EXPECT_TRUE(enviada() || Sincronizar(enviada));
    kv::db::Query q(kv::core::DM().conexaoLeitura);
    q.Open("select max(ven_idpk) as n from venda");
    return q.FieldByName("n").AsString();
  }
  // "Cancelar venda" from the sales list, behind the supervisor's password.
  void CancelarNaLista(const std::string& venda) {
    janela->Route()->Open("ROUTE/VENDAS", nullptr);
    auto* lista = Aberta<kv::backoffice::TFrmVendas>("ROUTE/VENDAS");
    ASSERT_NE(lista, nullptr) << Rota();
    auto* opcoes = Opcoes(lista, venda);
    ASSERT_NE(opcoes, nullptr);
    ASSERT_EQ(opcoes->BotaoCancelar()->text(), "Cancelar venda");
    QTest::mouseClick(opcoes->BotaoCancelar(), Qt::LeftButton);
    if (WaitFor([] { return kv::sale::SenhaSupervisorAberta() != nullptr; }, 3000)) {
      auto* senha = kv::sale::SenhaSupervisorAberta();
      QTest::keyClicks(senha->edtSenha, "4321");
      QTest::keyClick(senha->edtSenha, Qt::Key_Return);
    }
  }
  // The register's inserts of negative values fail inside the engine, as a reversal that cannot be
  // written does; `false` takes the failure away again.
  static void EstornosFalham(bool falhar) {
    auto& escrita = kv::core::DM().conexaoEscrita;
    kv::db::Query q(escrita);
    if (falhar) {
      q.ExecSQL("create exception e_teste_estorno 'estorno bloqueado'");
      q.ExecSQL("create trigger t_teste_estorno for financeiro_conta_lancamento before insert as begin "
                "if (new.fcl_valor < 0) then exception e_teste_estorno; end");
    } else {
      q.ExecSQL("drop trigger t_teste_estorno");
      q.ExecSQL("drop exception e_teste_estorno");
    }
    escrita.ClearStatements();  // prepared again against the changed table
  }
  static long long LinhasCaixa(const std::string& venda) {
    return Contar("select count(*) as n from financeiro_conta_lancamento where fcl_origem = 1 and fcl_origem_id = '" +
                  venda + "'");
  }
};

TEST_F(CancelamentoE2E, ACancelledSaleStaysCancelledHereAndOnTheServer) {
  const std::string venda = VendaEnviada();
  if (HasFailure()) return;
  CancelarNaLista(venda);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(WaitFor([&] { return Local(venda) == "Cancelada1" && Ocioso(); }, 15000)) << Local(venda) << " / " << Aviso();

  // A synchronisation whose upload of the sale gets no usable answer, while its receive brings the
  // server's finished copy: the sale stays cancelled and waiting.
  sandbox->AddFault({{"path", "/api/v1/PDV/Venda"}, {"kind", "status"}, {"status", 503}, {"times", 20}});
  const size_t antes = sandbox->LogOf("/api/v1/Venda/Venda").size();
  ASSERT_TRUE(Sincronizar([&] { return sandbox->LogOf("/api/v1/Venda/Venda").size() > antes; }));
  ASSERT_TRUE(WaitFor([&] { return Ocioso(); }, 20000));
  EXPECT_EQ(StatusNoServidor(venda), "Finalizada");
  EXPECT_EQ(Local(venda), "Cancelada1");

  // The next one takes the cancellation up; the receives after it keep it.
  sandbox->Request("DELETE", "/_control/faults");
  ASSERT_TRUE(Sincronizar([&] { return StatusNoServidor(venda) == "Cancelada"; }));
  ASSERT_TRUE(Sincronizar([&] { return Local(venda) == "Cancelada0"; })) << Local(venda);

  // What the owner reads: the sales list counts it as cancelled and no longer offers to cancel it.
  janela->Route()->Open("ROUTE/VENDAS", nullptr);
  auto* lista = Aberta<kv::backoffice::TFrmVendas>("ROUTE/VENDAS");
  ASSERT_NE(lista, nullptr) << Rota();
  ASSERT_TRUE(WaitFor([&] { return lista->Totais().size() == 4 && lista->Totais()[2].startsWith("Cancelada (1)"); }, 10000))
      << lista->Totais().join(" / ").toStdString();
  EXPECT_TRUE(lista->Totais()[3].startsWith("Finalizada (0)")) << lista->Totais().join(" / ").toStdString();
  auto* opcoes = Opcoes(lista, venda);
  ASSERT_NE(opcoes, nullptr);
  EXPECT_FALSE(opcoes->BotaoCancelar()->isVisible()) << opcoes->BotaoCancelar()->text().toStdString();
  QTest::keyClick(opcoes, Qt::Key_Escape);
  WaitFor([&] { return !janela->findChild<kv::nfce::TFrmVendaOpcoes*>(); }, 2000);

  // The register: the sale's money is reversed once, in the drawer and in the other payment forms.
  EXPECT_EQ(Contar("select count(*) as n from financeiro_conta_lancamento where fcl_origem = 1 and fcl_origem_id = '" +
                   venda + "' and fcl_valor < 0"),
            Contar("select count(*) as n from financeiro_conta_lancamento where fcl_origem = 1 and fcl_origem_id = '" +
                   venda + "' and fcl_valor > 0"));
  const auto totais = kv::cash::CalcularTotaisCaixa(kv::sale::ContextoPrograma(), kv::sale::CaixaDoPrograma().PegaIdpkCaixaAberto());
  EXPECT_NEAR(totais.Vendas + totais.EstornosVenda, 0.0, 0.005) << totais.Vendas << " / " << totais.EstornosVenda;
  for (const auto& m : kv::cash::MovimentosSemImpacto(kv::sale::ContextoPrograma(), kv::sale::CaixaDoPrograma().PegaIdpkCaixaAberto()))
    EXPECT_NEAR(m.Vendas - m.Estornos, 0.0, 0.005) << m.FormaPagamento.toStdString();

  // The management screen: one cancelled sale.
  janela->Route()->Open("ROUTE/GERENCIAL", nullptr);
  auto* gerencial = Aberta<kv::backoffice::TFrmGerencial>("ROUTE/GERENCIAL");
  ASSERT_NE(gerencial, nullptr) << Rota();
  ASSERT_TRUE(WaitFor([&] { return !gerencial->Calculando() && gerencial->Valores().size() >= 4 && gerencial->Valores()[3] == "1"; }, 10000))
      << gerencial->Valores().join(" / ").toStdString();
}

// Without an NFC-e the sale's status and its cash reversal are one write: when the reversal cannot be
// written nothing is cancelled and the operator is told the cancel failed; once it can, a second cancel
// goes through and reverses the sale once.
TEST_F(CancelamentoE2E, ASaleWhoseCashReversalFailsIsNotCancelledUntilItCanBeReversed) {
  const std::string venda = VendaEnviada();
  if (HasFailure()) return;
  const long long linhas = LinhasCaixa(venda);
  ASSERT_GT(linhas, 0);
  const std::string antes = Local(venda);
  ASSERT_TRUE(WaitFor([&] { return Ocioso(); }, 20000));
  EstornosFalham(true);
  CancelarNaLista(venda);
  const bool avisou = WaitFor([&] { return Aviso() == "Não foi possível cancelar" && Ocioso(); }, 15000);
  QTest::qWait(1300);  // past the moment a cancel that went through says so
  const std::string aviso = Aviso();
  const long long depois = LinhasCaixa(venda);
  EstornosFalham(false);
  EXPECT_TRUE(avisou) << aviso;
  EXPECT_EQ(aviso, "Não foi possível cancelar");
  EXPECT_EQ(janela->MensagemAviso()->IconeAtual(), kv::shell::TToastIcone::Erro);
  EXPECT_EQ(Local(venda), antes);
  EXPECT_EQ(depois, linhas);
  auto* cancelamento = janela->findChild<kv::nfce::TFrmVendaNfceCancelar*>();
  ASSERT_NE(cancelamento, nullptr);
  ASSERT_TRUE(cancelamento->BotaoVoltar()->isVisible());
  EXPECT_FALSE(cancelamento->BotaoConfirmar()->isVisible());
  QTest::mouseClick(cancelamento->BotaoVoltar(), Qt::LeftButton);
  WaitFor([&] { return !janela->findChild<kv::nfce::TFrmVendaNfceCancelar*>(); }, 3000);
  if (auto* opcoes = janela->findChild<kv::nfce::TFrmVendaOpcoes*>()) {
    QTest::keyClick(opcoes, Qt::Key_Escape);
    WaitFor([&] { return !janela->findChild<kv::nfce::TFrmVendaOpcoes*>(); }, 3000);
  }

  CancelarNaLista(venda);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(WaitFor([&] { return Local(venda) == "Cancelada1" && Ocioso(); }, 15000)) << Local(venda) << " / " << Aviso();
  EXPECT_EQ(LinhasCaixa(venda), 2 * linhas);
}

// With an NFC-e the authority has cancelled it before the cash is reversed: the program's reversal
// raises a posting it could not write, sale or bonus, for the screen to tell it; once it can write,
// one call reverses the sale once.
TEST_F(CancelamentoE2E, TheProgramsCashReversalRaisesAPostingItCouldNotWrite) {
  const std::string venda = VendaEnviada();
  if (HasFailure()) return;
  const long long linhas = LinhasCaixa(venda);
  ASSERT_GT(linhas, 0);
  const auto& estornar = kv::nfce::TFrmVendaNfceCancelar::EstornoCaixa();
  ASSERT_TRUE(estornar);
  ASSERT_TRUE(WaitFor([&] { return Ocioso(); }, 20000));
  EstornosFalham(true);
  for (const bool bonificacao : {false, true}) {
    SCOPED_TRACE(bonificacao ? "bonificação" : "venda");
    EXPECT_ANY_THROW(estornar(venda, bonificacao));
  }
  EXPECT_EQ(LinhasCaixa(venda), linhas);
  EstornosFalham(false);
  estornar(venda, false);
  EXPECT_EQ(LinhasCaixa(venda), 2 * linhas);
  const auto totais = kv::cash::CalcularTotaisCaixa(kv::sale::ContextoPrograma(), kv::sale::CaixaDoPrograma().PegaIdpkCaixaAberto());
  EXPECT_NEAR(totais.Vendas + totais.EstornosVenda, 0.0, 0.005) << totais.Vendas << " / " << totais.EstornosVenda;
}

}  // namespace
