// A PIX charge paid while the program went down: the charge is made on the sandbox's PIX service and
// paid by its payer, and a child process (this test binary again) polls it and is killed with SIGKILL
// just before the recording commits. The restart asks the server for the charge the line is linked to
// and records it once (never a second charge), puts the sale back in front of the cashier, and the
// sale is finished once with its cash line and stock; an open or expired charge is left or unlinked.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "core/http_simples.h"
#include "core/resource_json.h"
#include "payment/acerto_cobrancas_inicio.h"
#include "payment/cobranca_pix.h"
#include "payment/cobranca_registros.h"
#include "sale/pagamento_fixture.h"
#include "sale/pendencias_inicio.h"
#include "support/processo_filho.h"
#include "sync/sandbox_fixture.h"

namespace kv::payment {
namespace {

using kv::sale::test::PagamentoTest;

// The sandbox's PIX service over plain HTTP, signed in as the shop's operator.
class TServicoPixHttp : public IServicoPix {
 public:
  TServicoPixHttp(std::string base, std::string token) : base_(std::move(base)), token_(std::move(token)) {}
  static std::string Entrar(const std::string& base) {
    const Json corpo = {{"email", "operador@mercadoexemplo.com.br"}, {"senha", "operador123"},
                        {"dispositivo", {{"nome", "teste"}}}};
    const core::HttpResposta r = core::HttpPost(base + "/api/v1/Login/Logar", corpo.dump(), "application/json");
    bool ok = false;
    const Json j = core::ParseJson(r.conteudo, &ok);
    return ok ? core::PegarJsonTexto(j, "token") : std::string();
  }
  std::optional<Json> PostPixInstantaneo(const Json& pedido) override {
    return Ler(core::HttpPost(Url("Pix/Instantaneo"), pedido.dump(), "application/json", Opcoes()));
  }
  std::optional<Json> GetPixInstantaneo(const std::string& id) override {
    return Ler(core::HttpGet(Url("Pix/Instantaneo/" + id), Opcoes()));
  }
  std::optional<Json> DeletePixInstantaneo(const std::string& id) override {
    return Ler(core::HttpDelete(Url("Pix/Remover/" + id), Opcoes()));
  }

 private:
  std::string Url(const std::string& recurso) const { return base_ + "/api/v1/" + recurso + "?empresa_idpk=1"; }
  core::HttpOpcoes Opcoes() const {
    core::HttpOpcoes o;
    o.cabecalhos["Authorization"] = "Bearer " + token_;
    return o;
  }
  static std::optional<Json> Ler(const core::HttpResposta& r) {
    if (!r.Sucesso()) return std::nullopt;
    bool ok = false;
    Json j = core::ParseJson(r.conteudo, &ok);
    if (!ok || !j.is_object()) return std::nullopt;
    return j;
  }
  std::string base_, token_;
};

TCamposCobranca CamposLinha(const QString& venda, const QString& linha, double valor) {
  TCamposCobranca c;
  c.Origem = kOrigemVenda;
  c.OrigemIdpk = venda;
  c.FormaPgtoIdpk = "117";
  c.VendaFormaPgtoIdpk = linha;
  c.ValorCobranca = valor;
  c.DescricaoCobranca = QStringLiteral("COBRANÇA PIX - 20260320101530");
  c.FormaPgtoClassificacao = 17;
  c.TipoCobranca = kTipoPix;
  return c;
}

// The child: polls the paid charge and dies just before its recording commits.
TEST(CobrancaPixFilho, ConsultarAteCommit) {
  const char* base = std::getenv("KV_PIX_BASE");
  if (!base) GTEST_SKIP() << "runs only as the child of CobrancaPixMorta";
  sale::test::ContextoFilho filho(base);
  TServicoPixHttp servico(std::getenv("KV_PIX_URL"), std::getenv("KV_PIX_TOKEN"));
  TCobrancaPix cobranca(*filho.ctx, servico);
  cobranca.Campos = CamposLinha(std::getenv("KV_PIX_VENDA"), std::getenv("KV_PIX_LINHA"), 50.5);
  cobranca.PixIdpk = std::getenv("KV_PIX_ID");
  PontoDeFalhaCobranca() = [](const char* p) {
    if (std::string(p) == "pix") raise(SIGKILL);
  };
  cobranca.ConsultarCobrancaPix();
}

// The child: the counter asks for the charge the customer has not paid yet, and dies while it waits.
TEST(CobrancaPixFilho, MorreEsperando) {
  const char* base = std::getenv("KV_PIX_BASE");
  if (!base) GTEST_SKIP() << "runs only as the child of CobrancaPixMorta";
  sale::test::ContextoFilho filho(base);
  TServicoPixHttp servico(std::getenv("KV_PIX_URL"), std::getenv("KV_PIX_TOKEN"));
  TCobrancaPix cobranca(*filho.ctx, servico);
  cobranca.Campos = CamposLinha(std::getenv("KV_PIX_VENDA"), std::getenv("KV_PIX_LINHA"), 50.5);
  cobranca.PixIdpk = std::getenv("KV_PIX_ID");
  if (!cobranca.ConsultarCobrancaPix().Paga) raise(SIGKILL);
}

class CobrancaPixMorta : public PagamentoTest {
 protected:
  static void SetUpTestSuite() { sandbox = new kv::test::SandboxProcess(); }
  static void TearDownTestSuite() {
    delete sandbox;
    sandbox = nullptr;
  }
  void SetUp() override {
    PagamentoTest::SetUp();
    sandbox->Request("POST", "/_control/reset", R"({"amostra":"minima"})");
    token = TServicoPixHttp::Entrar(sandbox->BaseUrl());
    ASSERT_FALSE(token.empty());
    servico = std::make_unique<TServicoPixHttp>(sandbox->BaseUrl(), token);
    parametros["controlar_caixa"] = "S";
    Formas(true);
    VendaDe({30, 20.5});
    Estoque(1, 10);
    caixa->AbrirNovoCaixa(relogio.Agora());
    const sale::TResultadoLinha l = pagamento->AdicionarLinha(Forma(17), 50.5);
    ASSERT_TRUE(l.Gravada);
    vendaIdpk = venda->VendaIdpk;
    linha = l.Linha.VendaFormaPgtoIdpk;
    // The charge is made and linked to the line, as the PIX screen does.
    TCobrancaPix cobranca(*ctx, *servico);
    cobranca.Campos = CamposLinha(vendaIdpk, linha, 50.5);
    ASSERT_EQ(cobranca.InserirCobrancaPix().Estado, TCobrancaPixGerada::Situacao::Gerada);
    pixIdpk = cobranca.PixIdpk;
  }
  std::string Linha() {
    return Str("select coalesce(vfp_antecipado_pix_idpk, 0) || '|' || coalesce(vfp_antecipado_status, 1) from "
               "venda_forma_pagamento where vfp_idpk = " + linha.toStdString())
        .toStdString();
  }
  void Controle(const char* rota) {
    const auto r = sandbox->Request("POST", rota, Json{{"fmp_idpk", pixIdpk.toLongLong()}}.dump());
    ASSERT_EQ(r.first, 200) << r.second;
  }
  // What the next start finds: the charges settled with the server, then the paid sales put back.
  TAcertoCobrancas Reiniciar() {
    Conectar();
    ctx->Parametro = [this](const QString& k) { return parametros.value(k); };
    caixa = std::make_unique<sale::TCaixa>(*ctx);
    return AcertarCobrancasInicio(*ctx, servico.get(), nullptr);
  }

  static kv::test::SandboxProcess* sandbox;
  std::string token;
  std::unique_ptr<TServicoPixHttp> servico;
  QString vendaIdpk, linha, pixIdpk;
};

kv::test::SandboxProcess* CobrancaPixMorta::sandbox = nullptr;

TEST_F(CobrancaPixMorta, APixPaidBeforeTheCrashIsRecordedOnceAndTheSaleComesBackToTheCashier) {
  Controle("/_control/pix/pagar");
  pagamento.reset();
  venda.reset();
  caixa.reset();
  Desconectar();
  const int status = kv::test::RodarFilho(
      "CobrancaPixFilho.ConsultarAteCommit",
      {{"KV_PIX_BASE", path}, {"KV_PIX_URL", sandbox->BaseUrl()}, {"KV_PIX_TOKEN", token},
       {"KV_PIX_VENDA", vendaIdpk.toStdString()}, {"KV_PIX_LINHA", linha.toStdString()},
       {"KV_PIX_ID", pixIdpk.toStdString()}});
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child was not killed: " << status;

  Conectar();
  // Nothing of the recording committed: the line still points to the charge, unpaid.
  EXPECT_EQ(Linha(), pixIdpk.toStdString() + "|1");
  EXPECT_EQ(Count("financeiro_movimento_pix"), 0);
  // Loaded again (the sale opened from the orders), the line offers that charge to be asked for.
  {
    sale::TVenda v(*ctx, nullptr);
    v.VendaIdpk = vendaIdpk;
    sale::TPagamentoVenda p(*ctx, v);
    v.ValorTotalVenda = 50.5;
    const auto linhas = p.CarregarLinhas();
    ASSERT_EQ(linhas.size(), 1u);
    EXPECT_EQ(linhas[0].PixIdpk, pixIdpk);
    EXPECT_FALSE(linhas[0].Recebido);
  }
  Desconectar();

  const TAcertoCobrancas acerto = Reiniciar();
  ASSERT_EQ(acerto.VendasPagas, std::vector<QString>{vendaIdpk});
  EXPECT_EQ(Linha(), pixIdpk.toStdString() + "|2");
  EXPECT_EQ(Num("select count(*) from financeiro_movimento_pix where fmp_status = 'Liquidado' and fmp_idpk = " +
                pixIdpk.toStdString() + " and fmp_origem_id = '" + vendaIdpk.toStdString() + "'"),
            1);
  // A second start finds nothing more to record.
  EXPECT_TRUE(AcertarCobrancasInicio(*ctx, servico.get(), nullptr).VendasPagas.empty());
  EXPECT_EQ(Count("financeiro_movimento_pix"), 1);
  // One charge on the server: none was made again.
  EXPECT_EQ(sandbox->Rows("pix_instantaneo").size(), 1u);

  // The sale goes back in front of the cashier, named by the number the cashier knows.
  const sale::TPendenciasInicio inicio = sale::ConcluirPendenciasInicio(*ctx, *caixa, {QString(), vendaIdpk});
  ASSERT_EQ(inicio.Retomar.size(), 1u);
  EXPECT_EQ(inicio.Retomar[0].Idpk, vendaIdpk);
  EXPECT_TRUE(sale::TextoPendenciasInicio(inicio).contains(inicio.Retomar[0].Numero));
  EXPECT_TRUE(inicio.Retomar[0].Numero.startsWith("-")) << inicio.Retomar[0].Numero.toStdString();  // as stored

  // Finished by the cashier: once, with its cash line and stock.
  caixa->PreencheCaixaAberto();
  sale::TVenda v(*ctx, caixa.get());
  v.CarregaPedidoNaVenda(vendaIdpk);
  ASSERT_TRUE(v.FinalizarVenda());
  EXPECT_EQ(Str("select ven_status from venda where ven_idpk = " + vendaIdpk.toStdString()), "Finalizada");
  EXPECT_DOUBLE_EQ(Num("select pre_estoque_disponivel from produto_estoque where pre_produto_idpk = 1"), 9);
  // Its cash lines counted per sale and kind: one PIX line of 50,50 and no other sale's line, so a
  // line posted twice fails here (two sums over the same lines could not tell).
  EXPECT_EQ(Num("select count(*) from financeiro_conta_lancamento where fcl_origem = 1"), 1);
  EXPECT_EQ(Num("select count(*) from financeiro_conta_lancamento where fcl_origem = 1 and fcl_tipo = 5 and "
                "fcl_valor = 50.5 and fcl_origem_id = '" + vendaIdpk.toStdString() + "'"),
            1);
  EXPECT_EQ(Num("select count(*) from (select fcl_origem_id, fcl_tipo from financeiro_conta_lancamento group by "
                "fcl_origem_id, fcl_tipo having count(*) > 1)"),
            0);
  EXPECT_TRUE(sale::ConcluirPendenciasInicio(*ctx, *caixa, {vendaIdpk}).Retomar.empty());
}

// Killed while the QR code waited: the start finds the charge still open, puts the sale back on the
// counter marked as waiting, and the follow-up keeps asking; the customer pays after the restart, the
// next round records it once and names the sale, and nothing is left waiting.
TEST_F(CobrancaPixMorta, ASaleKilledWhileItsChargeWaitsComesBackAndItsChargeIsFollowedToTheEnd) {
  pagamento.reset();
  venda.reset();
  caixa.reset();
  Desconectar();
  const int status = kv::test::RodarFilho(
      "CobrancaPixFilho.MorreEsperando",
      {{"KV_PIX_BASE", path}, {"KV_PIX_URL", sandbox->BaseUrl()}, {"KV_PIX_TOKEN", token},
       {"KV_PIX_VENDA", vendaIdpk.toStdString()}, {"KV_PIX_LINHA", linha.toStdString()},
       {"KV_PIX_ID", pixIdpk.toStdString()}});
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child was not killed: " << status;

  TAcertoCobrancas acerto = Reiniciar();
  EXPECT_TRUE(acerto.VendasPagas.empty());
  EXPECT_EQ(acerto.Abertas, 1);
  const std::vector<QString> aguardando = sale::VendasComCobrancaAguardando(*ctx);
  ASSERT_EQ(aguardando, std::vector<QString>{vendaIdpk});
  // The sale that was on the counter comes back first, marked as waiting, and the notice says so.
  const sale::TPendenciasInicio inicio = sale::ConcluirPendenciasInicio(*ctx, *caixa, {vendaIdpk}, aguardando);
  ASSERT_EQ(inicio.Retomar.size(), 1u);
  EXPECT_EQ(inicio.Retomar[0].Idpk, vendaIdpk);
  EXPECT_TRUE(inicio.Retomar[0].CobrancaAguardando);
  const QString aviso = sale::TextoPendenciasInicio(inicio);
  EXPECT_TRUE(aviso.contains("aguardando pagamento") && aviso.contains(inicio.Retomar[0].Numero)) << aviso.toStdString();

  // A round while the customer has not paid: still waiting, nothing recorded.
  EXPECT_TRUE(AcertarCobrancasInicio(*ctx, servico.get(), nullptr).VendasPagas.empty());
  EXPECT_EQ(sale::VendasComCobrancaAguardando(*ctx), aguardando);
  // Paid after the restart: the next round records it once, and the follow-up has nothing left.
  Controle("/_control/pix/pagar");
  acerto = AcertarCobrancasInicio(*ctx, servico.get(), nullptr);
  ASSERT_EQ(acerto.VendasPagas, std::vector<QString>{vendaIdpk});
  EXPECT_EQ(Linha(), pixIdpk.toStdString() + "|2");
  EXPECT_EQ(Count("financeiro_movimento_pix"), 1);
  EXPECT_TRUE(sale::VendasComCobrancaAguardando(*ctx).empty());
  const auto pagas = sale::VendasComCobrancaPaga(*ctx, acerto.VendasPagas);
  ASSERT_EQ(pagas.size(), 1u);
  EXPECT_TRUE(sale::TextoCobrancaRecebida(pagas).contains(pagas[0].Numero));
  EXPECT_EQ(sandbox->Rows("pix_instantaneo").size(), 1u);
}

// A charge the server holds open without its code (a stop between making it and refusing it): the
// customer can never pay it, so the start's notice tells the operator to remove that payment and
// charge again, instead of announcing a payment to wait for.
TEST_F(CobrancaPixMorta, AWaitingChargeWithoutItsCodeComesBackWithWhatTheOperatorMustDo) {
  auto linhas = sandbox->Rows("pix_instantaneo");
  ASSERT_EQ(linhas.size(), 1u);
  linhas[0]["fmp_hash"] = "";
  sandbox->PutRows("pix_instantaneo", linhas);
  pagamento.reset();
  venda.reset();
  caixa.reset();
  Desconectar();
  const TAcertoCobrancas acerto = Reiniciar();
  EXPECT_EQ(acerto.Abertas, 1);
  ASSERT_EQ(acerto.VendasSemCodigo, std::vector<QString>{vendaIdpk});
  const std::vector<QString> aguardando = sale::VendasComCobrancaAguardando(*ctx);
  const sale::TPendenciasInicio inicio =
      sale::ConcluirPendenciasInicio(*ctx, *caixa, {vendaIdpk}, aguardando, acerto.VendasSemCodigo);
  ASSERT_EQ(inicio.Retomar.size(), 1u);
  EXPECT_TRUE(inicio.Retomar[0].CobrancaSemCodigo);
  const QString aviso = sale::TextoPendenciasInicio(inicio);
  EXPECT_TRUE(aviso.contains(QStringLiteral("sem código de pagamento")) &&
              aviso.contains(QStringLiteral("Remova essa forma de pagamento e cobre o cliente de novo.")))
      << aviso.toStdString();
  EXPECT_FALSE(aviso.contains(QStringLiteral("não cobre o cliente de novo"))) << aviso.toStdString();
}

// The charges a start finds open or expired: the open one stays linked (the screen shows it again),
// the expired one loses its link (the next charge is a new one); neither is recorded nor put back.
TEST_F(CobrancaPixMorta, AnOpenChargeStaysLinkedAndAnExpiredOneIsUnlinked) {
  pagamento.reset();
  venda.reset();
  caixa.reset();
  Desconectar();
  TAcertoCobrancas acerto = Reiniciar();
  EXPECT_TRUE(acerto.VendasPagas.empty());
  EXPECT_EQ(acerto.Abertas, 1);
  EXPECT_EQ(Linha(), pixIdpk.toStdString() + "|1");
  EXPECT_TRUE(sale::ConcluirPendenciasInicio(*ctx, *caixa, {vendaIdpk}).Retomar.empty());

  Controle("/_control/pix/expirar");
  acerto = AcertarCobrancasInicio(*ctx, servico.get(), nullptr);
  EXPECT_EQ(acerto.Encerradas, 1);
  EXPECT_EQ(Linha(), "0|1");
  EXPECT_EQ(Count("financeiro_movimento_pix"), 0);
  // An expired charge waits no longer: the follow-up ends.
  EXPECT_TRUE(sale::VendasComCobrancaAguardando(*ctx).empty());
}

}  // namespace
}  // namespace kv::payment
