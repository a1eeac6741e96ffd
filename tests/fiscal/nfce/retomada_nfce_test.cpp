// An NFC-e issue stopped before the authority authorised anything (the program killed at a step of
// the issue, or closed while the panel showed the authority's refusal), then the program started
// again: the paid sale comes back to the counter, open, with its payments, and the cashier issues the
// note again or finishes without it.
#include <signal.h>

#include <nlohmann/json.hpp>

#include "core/arquivos.h"
#include "emissao_fixture.h"
#include "fiscal/nfce/consulta_inicio.h"
#include "sale/classe_caixa.h"
#include "sale/classe_venda.h"
#include "sale/contexto_programa.h"
#include "sale/pagamento_venda.h"
#include "sale/pendencias_inicio.h"
#include "support/db_template.h"
#include "support/processo_filho.h"

namespace kv::nfce::teste {
namespace {

const char* Variavel(const char* nome) {
  const char* v = std::getenv(nome);
  return v && *v ? v : nullptr;
}

// "morrer:<step>": an open register, a sale paid 19.00 in cash open at the counter, its NFC-e issued
// until the program dies at the step (before the authority authorised anything), or until the
// authority refused it ("recusada", the program then closed); "reiniciar": the program started again
// as its start runs, then the cashier issues the note again ("emitir") or finishes without it
// ("sem-nfce").
TEST(RetomadaNfceFilho, Rodar) {
  const char* modo = Variavel("KV_RET_MODO");
  if (!modo) GTEST_SKIP() << "só como processo filho";
  const std::string m = modo;
  const std::string pasta = Variavel("KV_RET_PASTA");
  const bool morrer = m.rfind("morrer:", 0) == 0;
  NfceTest::AbrirLojaNoFilho(pasta, Variavel("KV_RET_INI"), morrer);
  struct Loja : NfceTest {
    void TestBody() override {}
  } f;
  auto& dm = kv::core::DM();
  kv::sale::AtualizarSessaoPrograma();
  kv::sale::ContextoPrograma().Parametro = [](const QString& k) {
    return k == QLatin1String("controlar_caixa") ? QStringLiteral("S") : QString();
  };
  auto& ctx = kv::sale::ContextoPrograma();
  auto& caixa = kv::sale::CaixaDoPrograma();
  if (morrer) {
    ASSERT_TRUE(caixa.AbrirNovoCaixa(QDateTime::currentDateTime()));
    const std::string venda = f.NovaVenda();
    kv::sale::PublicarVendaAberta(QString::fromStdString(venda));
    const std::string alvo = m.substr(7);
    EtapaEmissaoNfce() = [alvo](const char* e) {
      if (alvo == e) raise(SIGKILL);
    };
    const TResultadoEmissao r = TEmissaoNfce(venda, "", false).Emitir("1");
    // "recusada": the authority refused the note and the program is closed from the error panel.
    if (alvo == "recusada") {
      EXPECT_FALSE(r.emitida);
      kv::core::TMyThread::Aguardar(10000);
      dm.DataModuleDestroy();
      return;
    }
    FAIL() << "não morreu em " << alvo;
  }
  const std::string venda = f.Str("select ven_idpk from venda");
  // The start: a note sent without a stored answer is asked about, then the half-done work is taken up.
  kv::nfce::ConsultarNfcesSemRespostaDoInicio("1");
  const kv::sale::TPendenciasInicio p =
      kv::sale::ConcluirPendenciasInicio(ctx, caixa, {kv::sale::VendaAbertaAnterior()});
  const QString aviso = kv::sale::TextoPendenciasInicio(p);
  // Open again, undated, nothing posted, its payment kept, and the first sale for the counter.
  EXPECT_EQ(f.Str("select ven_status || '|' || ven_tipo || '|' || coalesce(ven_data_venda, '-') from venda"),
            "Pendente|pedido|-");
  EXPECT_EQ(f.Num("select count(*) from financeiro_conta_lancamento where fcl_tipo = 4"), 0);
  EXPECT_EQ(f.Num("select sum(vfp_forma_pagamento_valor) from venda_forma_pagamento where situacao = 'A'"), 19);
  EXPECT_EQ(f.Num("select count(*) from nfce where nof_status = 3"), 0);
  ASSERT_EQ(p.Retomar.size(), 1u) << aviso.toStdString();
  EXPECT_EQ(p.Retomar[0].Idpk.toStdString(), venda);
  // The operator is told which sale came back and why.
  const bool semResposta = std::string(Variavel("KV_RET_NOTA")) == "sem-resposta";
  EXPECT_EQ(p.Retomar[0].Nfce, semResposta ? kv::sale::TNfceInterrompida::SemResposta
                                           : kv::sale::TNfceInterrompida::NaoAutorizada);
  EXPECT_TRUE(aviso.startsWith(QStringLiteral("A venda %1 estava emitindo a NFC-e quando o programa parou").arg(p.Retomar[0].Numero)))
      << aviso.toStdString();
  EXPECT_TRUE(aviso.contains(semResposta ? QStringLiteral("a consulta não confirmou a autorização")
                                         : QStringLiteral("a NFC-e não foi autorizada")))
      << aviso.toStdString();
  // Once: a second start finds nothing.
  EXPECT_TRUE(kv::sale::ConcluirPendenciasInicio(ctx, caixa, {kv::sale::VendaAbertaAnterior()}).Vazia());

  // The cashier takes it up from the counter.
  caixa.PreencheCaixaAberto();
  kv::sale::TVenda v(ctx, &caixa);
  v.CarregaPedidoNaVenda(QString::fromStdString(venda));
  ASSERT_EQ(v.VendaIdpk.toStdString(), venda);
  if (std::string(Variavel("KV_RET_FIM")) == "emitir") {
    // "Finalizar e Emitir NFC-e": the note the stopped issue left is issued.
    const std::string nfce = f.Str("select nof_idpk from nfce");
    const TResultadoEmissao r = TEmissaoNfce(venda, nfce, false).Emitir("1");
    ASSERT_TRUE(r.emitida) << r.erro;
    EXPECT_EQ(r.nfceIdpk, nfce);
  } else {
    // "Finalizar Venda": the note never authorised is deleted.
    kv::sale::TPagamentoVenda pagamento(ctx, v);
    pagamento.ExcluirNfce = [](const QString& id) { DmFiscal().ExcluirDadosNfce(id.toStdString()); };
    // The payment screen's entry: the totals from the items, then the payment lines.
    ASSERT_TRUE(pagamento.AtualizarTotais());
    pagamento.CarregarLinhas();
    ASSERT_TRUE(pagamento.PrepararFinalizacao());
    EXPECT_EQ(f.Num("select count(*) from nfce"), 0);
  }
  ASSERT_TRUE(v.FinalizarVenda());
  EXPECT_FALSE(f.Str("select ven_data_venda from venda").empty());
  EXPECT_EQ(f.Num("select count(*) from financeiro_conta_lancamento where fcl_tipo = 4"), 1);
  EXPECT_EQ(f.Num("select sum(fcl_valor) from financeiro_conta_lancamento where fcl_tipo = 4"), 19);
  kv::core::TMyThread::Aguardar(10000);
  dm.DataModuleDestroy();
}

class RetomadaNfceMorta : public ::testing::Test {
 protected:
  int Filho(const std::string& modo, const std::string& nota = {}, const std::string& fim = {}) {
    return kv::test::RodarFilho("RetomadaNfceFilho.Rodar", {{"KV_RET_MODO", modo},
                                                             {"KV_RET_INI", ini},
                                                             {"KV_RET_PASTA", pasta},
                                                             {"KV_RET_NOTA", nota},
                                                             {"KV_RET_FIM", fim}});
  }
  FakeSefazProcesso sefaz;
  std::string pasta, ini;
};

// Killed after the sale was marked with its note and before the authority authorised anything, or
// closed while the panel shows the authority's refusal: the sale paid in cash comes back to the
// counter once, the operator is told, and it is finished with its cash line, its note issued once.
TEST_F(RetomadaNfceMorta, StoppedBeforeTheAuthorisationTheStartDoesNotLoseThePaidSale) {
  struct Caso {
    const char* etapa;
    const char* nota;  // what the start finds of the note: never authorised, or sent without an answer
    const char* fim;   // what the cashier does then
  };
  for (const Caso c : {Caso{"venda", "nao-autorizada", "emitir"}, Caso{"xml", "nao-autorizada", "emitir"},
                       Caso{"marcada", "sem-resposta", "emitir"}, Caso{"recusada", "nao-autorizada", "sem-nfce"}}) {
    SCOPED_TRACE(c.etapa);
    pasta = kv::test::NewTempDir("retomada-morta");
    kv::test::CopyTemplateTo(pasta);
    ini = pasta + "/ZAZaZOzAvodozav.ini";
    GravarTexto(ini, sefaz.Controle("GET", "/_control/ini"));
    const bool recusada = std::string(c.etapa) == "recusada";
    for (const char* k : {"/_control/scripts", "/_control/registros"}) sefaz.Controle("DELETE", k);
    if (recusada)
      sefaz.Controle("POST", "/_control/scripts",
                     R"({"servico":"autorizacao","tipo":"rejeicao","cStat":778,"xMotivo":"Rejeição: Informado NCM inexistente [nItem:2]"})");
    const int morreu = Filho(std::string("morrer:") + c.etapa);
    if (recusada)
      EXPECT_TRUE(WIFEXITED(morreu) && WEXITSTATUS(morreu) == 0) << "status " << morreu;
    else
      EXPECT_TRUE(WIFSIGNALED(morreu) && WTERMSIG(morreu) == SIGKILL) << "status " << morreu;
    const int reiniciou = Filho("reiniciar", c.nota, c.fim);
    EXPECT_TRUE(WIFEXITED(reiniciou) && WEXITSTATUS(reiniciou) == 0) << "o reinício falhou";
    const auto j = nlohmann::json::parse(sefaz.Controle("GET", "/_control/registros"), nullptr, false);
    EXPECT_EQ(j.is_array() ? static_cast<int>(j.size()) : -1, recusada ? 0 : 1);
  }
}

// While the program runs, the sale whose refused issue is still on the panel (the open sale) is not
// taken from under it when the register is opened; once it is no longer the open sale, it is.
class RetomadaNfceAberta : public NfceTest {};

TEST_F(RetomadaNfceAberta, TheSaleWhoseIssueIsStillOnScreenIsLeftAlone) {
  sefaz->Script(R"({"servico":"autorizacao","tipo":"rejeicao","cStat":778,"xMotivo":"Rejeição: Informado NCM inexistente [nItem:2]"})");
  ASSERT_FALSE(TEmissaoNfce(venda, "", false).Emitir("1").emitida);
  kv::sale::AtualizarSessaoPrograma();
  auto& ctx = kv::sale::ContextoPrograma();
  kv::sale::PublicarVendaAberta(QString::fromStdString(venda));
  const kv::sale::TPendenciasInicio aberta = kv::sale::ConcluirPendenciasInicio(ctx, kv::sale::CaixaDoPrograma());
  kv::sale::PublicarVendaAberta(QString());
  EXPECT_TRUE(aberta.Retomar.empty());
  EXPECT_EQ(Venda("ven_status"), "Finalizada");
  const kv::sale::TPendenciasInicio depois = kv::sale::ConcluirPendenciasInicio(ctx, kv::sale::CaixaDoPrograma());
  ASSERT_EQ(depois.Retomar.size(), 1u);
  EXPECT_EQ(depois.Retomar[0].Idpk.toStdString(), venda);
  EXPECT_EQ(Venda("ven_status"), "Pendente");
}

}  // namespace
}  // namespace kv::nfce::teste
