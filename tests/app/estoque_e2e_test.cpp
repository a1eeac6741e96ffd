// The stock of a product through a day at the counter, in the program as the executable puts it
// together, against the sandbox: two sales of it, one cancelled from the sales list and the other
// returned; the counter's figure follows each step as the server's would, and after the synchronisation
// the stock the server sends agrees with it.
#include <QTableWidget>
#include <QPushButton>

#include "app/programa_e2e.h"
#include "backoffice/screens/frm_devolucao.h"
#include "backoffice/screens/frm_devolucao_finalizada.h"
#include "backoffice/screens/frm_vendas.h"
#include "fiscal/nfce/screens/frm_venda_opcoes.h"
#include "sale/screens/frm_senha_supervisor.h"

namespace {

using Json = kv::test::SandboxProcess::Json;

constexpr const char* kBarras = "7891000000083";  // product 1001, stock kept
constexpr long long kProduto = 1001;

class EstoqueE2E : public PrimeiroUso {
 protected:
  double EstoqueLocal() {
    kv::db::Query q(kv::core::DM().conexaoLeitura);
    q.Open("select pre_estoque_disponivel as n from produto_estoque where pre_produto_idpk = " + std::to_string(kProduto));
    return q.Eof() ? -99999 : q.FieldByName("n").AsFloat();
  }
  double EstoqueNoServidor() {
    for (const auto& l : sandbox->Rows("produto_estoque"))
      if (l.value("pre_produto_idpk", Json()).dump() == std::to_string(kProduto))
        return l["pre_estoque_disponivel"].is_number() ? l["pre_estoque_disponivel"].get<double>() : -99999;
    return -99999;
  }
  std::string StatusLocal(const std::string& venda) {
    kv::db::Query q(kv::core::DM().conexaoLeitura);
    q.Open("select ven_status as n from venda where ven_idpk = " + venda);
    return q.Eof() ? std::string() : q.FieldByName("n").AsString();
  }
  // One more sale of the product at the counter the program is on, paid in the first form.
  void VenderOutra(std::string& venda) {
    auto* pdv = dynamic_cast<kv::sale::TFrmVendaPdv*>(Tela("ROUTE/VENDAPDV"));
    ASSERT_NE(pdv, nullptr) << Rota();
    QTest::keyClicks(pdv->CampoBusca(), kBarras);
    QTest::keyClick(pdv->CampoBusca(), Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return pdv->Cards().size() == 1; }, 10000));
    QTest::mouseClick(pdv->BotaoPagamento(), Qt::LeftButton);
    auto* pagamento = Aberta<kv::sale::TFrmVendaPagamento>("ROUTE/VENDAPAGAMENTO");
    ASSERT_NE(pagamento, nullptr) << Rota();
    QTest::mouseClick(pagamento->CardForma(1), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return pagamento->BotaoFinalizar()->isVisible(); }, 5000)) << Aviso();
    QTest::mouseClick(pagamento->BotaoFinalizar(), Qt::LeftButton);
    auto* vendida = Aberta<kv::sale::TFrmVendaFinalizada>("ROUTE/VENDAFINALIZADA");
    ASSERT_NE(vendida, nullptr) << Rota() << " / " << Aviso();
    venda = kv::sale::VendaDoPrograma().VendaIdpk.toStdString();
    QTest::mouseClick(vendida->BotaoProximaVenda(), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return Rota() == "ROUTE/VENDAPDV" && Ocioso(); }, 30000)) << Rota();
  }
  // "Cancelar venda" on the sale's card of the sales list, behind the supervisor's password.
  void CancelarNaLista(const std::string& venda) {
    janela->Route()->Open("ROUTE/VENDAS", nullptr);
    auto* lista = Aberta<kv::backoffice::TFrmVendas>("ROUTE/VENDAS");
    ASSERT_NE(lista, nullptr) << Rota();
    kv::backoffice::TFrmCardVenda* card = nullptr;
    ASSERT_TRUE(WaitFor([&] {
      for (auto* c : lista->Cards())
        if (c->VendaIdpk.toStdString() == venda) card = c;
      return card != nullptr;
    }, 10000));
    lista->VendaTap(card);
    kv::nfce::TFrmVendaOpcoes* opcoes = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (opcoes = janela->findChild<kv::nfce::TFrmVendaOpcoes*>()) && opcoes->isVisible(); }, 5000));
    ASSERT_EQ(opcoes->BotaoCancelar()->text(), "Cancelar venda");
    QTest::mouseClick(opcoes->BotaoCancelar(), Qt::LeftButton);
    if (WaitFor([] { return kv::sale::SenhaSupervisorAberta() != nullptr; }, 3000)) {
      auto* senha = kv::sale::SenhaSupervisorAberta();
      QTest::keyClicks(senha->edtSenha, "4321");
      QTest::keyClick(senha->edtSenha, Qt::Key_Return);
    }
    ASSERT_TRUE(WaitFor([&] { return StatusLocal(venda) == "Cancelada" && Ocioso(); }, 15000)) << Aviso();
  }
  // The returns wizard: the only finished sale, whole, refunded with a credit voucher.
  void DevolverInteira(const std::string& venda) {
    janela->Route()->Open("ROUTE/DEVOLUCAO", nullptr);
    auto* lista = Aberta<kv::backoffice::TFrmDevolucao>("ROUTE/DEVOLUCAO");
    ASSERT_NE(lista, nullptr) << Rota();
    lista->btnNovaDevolucaoTap();
    auto* assistente = Aberta<kv::backoffice::TFrmDevolucaoCadastro>("ROUTE/DEVOLUCAOCADASTRO");
    ASSERT_NE(assistente, nullptr) << Rota() << " / " << Aviso();
    ASSERT_TRUE(WaitFor([&] { return assistente->Vendas()->rowCount() > 0; }, 10000));
    ASSERT_EQ(assistente->Vendas()->rowCount(), 1);  // the cancelled sale is not offered
    assistente->EscolherVenda(0);
    ASSERT_TRUE(WaitFor([&] { return assistente->Itens()->rowCount() > 0 && Ocioso(); }, 15000)) << Aviso();
    int vale = -1;
    for (int i = 0; i < assistente->TipoFinanceiro()->count(); ++i)
      if (assistente->TipoFinanceiro()->itemText(i).startsWith(QStringLiteral("Vale-"), Qt::CaseInsensitive)) vale = i;
    ASSERT_GE(vale, 0);
    assistente->TipoFinanceiro()->setCurrentIndex(vale);
    assistente->btnSalvarDevolucaoTap();
    auto* fim = Aberta<kv::backoffice::TFrmDevolucaoFinalizada>("ROUTE/DEVOLUCAOFINALIZADA");
    ASSERT_NE(fim, nullptr) << Rota() << " / " << Aviso();
    ASSERT_EQ(Contar("select count(*) as n from devolucao where dev_venda_idpk = " + venda), 1);
    fim->btnFinalizarTap();
    ASSERT_NE(Aberta<kv::backoffice::TFrmDevolucao>("ROUTE/DEVOLUCAO"), nullptr) << Rota();
  }
};

TEST_F(EstoqueE2E, ACancelAndAReturnLeaveTheCounterWithTheStockTheServerHolds) {
  const double inicial = EstoqueNoServidor();
  ASSERT_GT(inicial, 2);
  std::string cancelada, devolvida;
  VenderNoBalcao(cancelada, {kBarras});
  if (HasFatalFailure()) return;
  VenderOutra(devolvida);
  if (HasFatalFailure()) return;
  EXPECT_DOUBLE_EQ(EstoqueLocal(), inicial - 2);

  // The cancel gives its unit back at once.
  CancelarNaLista(cancelada);
  if (HasFatalFailure()) return;
  EXPECT_DOUBLE_EQ(EstoqueLocal(), inicial - 1);

  // The return is posted by the server: here nothing moves until the server's stock comes down.
  DevolverInteira(devolvida);
  if (HasFatalFailure()) return;
  EXPECT_DOUBLE_EQ(EstoqueLocal(), inicial - 1);
  EXPECT_EQ(Contar("select count(*) as n from devolucao where dev_estoque_lancado = 'N'"), 1);

  // After the synchronisation: both sales, the cancel and the return on the server, which holds the
  // first figure again, and the counter reads what it sent.
  const auto acertado = [&] {
    return Contar("select count(*) as n from devolucao where sincronizacao = 1") == 0 &&
           Contar("select count(*) as n from venda where sincronizacao = 1") == 0 && EstoqueLocal() == inicial;
  };
  EXPECT_TRUE(Sincronizar(acertado)) << EstoqueLocal() << " / " << EstoqueNoServidor();
  EXPECT_DOUBLE_EQ(EstoqueNoServidor(), inicial);
  EXPECT_DOUBLE_EQ(EstoqueLocal(), inicial);
  ASSERT_EQ(sandbox->Rows("devolucao").size(), 1u);
  EXPECT_EQ(sandbox->Rows("devolucao")[0].value("dev_estoque_lancado", Json()), "N");

  // Another synchronisation moves nothing.
  ASSERT_TRUE(WaitFor([&] { return Ocioso(); }, 20000));
  const size_t antes = sandbox->Log().size();
  janela->btnSincronizarClick();
  ASSERT_TRUE(WaitFor([&] { return sandbox->Log().size() > antes && Ocioso(); }, 30000));
  EXPECT_DOUBLE_EQ(EstoqueNoServidor(), inicial);
  EXPECT_DOUBLE_EQ(EstoqueLocal(), inicial);
}

}  // namespace
