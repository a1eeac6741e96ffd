/*
 * Settles electronic charges left waiting and connects the sale's charge hooks to the payment
 * screens. One settlement round lets local data decide which peers to ask, passes those peers to
 * the payment code, then reads local data again for what still waits. The follow-up timer repeats
 * that round on a worker, one at a time, until a round succeeds with nothing waiting, and hands
 * paid sales to VoltarVendasCobradas. The hooks are filled separately, by LigarCobrancas, which
 * must run before a screen calls them. Rounds and PIX screens share one PIX service.
 */
#include "app/ligacao_cobrancas.h"

#include <QCoreApplication>
#include <QTimer>
#include <memory>
#include <optional>

#include "app/ligacoes_programa.h"
#include "core/dm.h"
#include "core/resource_thread.h"
#include "sale/pendencias_inicio.h"
#include "shell/route_control.h"
#include "shell/screens/frm_background.h"

#include "core/classe_empresa.h"
#include "core/classe_usuario.h"
#include "payment/acerto_cobrancas_inicio.h"
#include "payment/cobranca_pix.h"
#include "payment/cobranca_pos.h"
#include "payment/impressao_cobranca_pix.h"
#include "payment/screens/frm_cobranca_visualizar.h"
#include "payment/screens/frm_opcoes.h"
#include "payment/screens/frm_pix_cobranca.h"
#include "payment/screens/frm_pos_cobranca.h"
#include "payment/screens/resultado_cobranca.h"
#include "shell/shell_services.h"
#include "sync/classe_sincronizacao.h"
#include "sale/contexto_programa.h"
#include "sale/screens/cobrancas_integradas.h"
#include "sync/sincronizacao_global.h"
#include "sync/sincronizacao_parent.h"

namespace kv::app {

namespace {

// The server's PIX service: the synchronisation engine's PIX synchroniser, for the open company.
kv::payment::IServicoPix& ServicoPix() {
  // Built on first use and kept until the program ends. The company is passed as a function, not a
  // value, so the service is not tied to the company open when it was created.
  static std::unique_ptr<kv::payment::IServicoPix> s = kv::payment::ServicoPixSincronizacao(
      kv::sync::Sincronizacao().FinanceiroPix(), [] { return kv::core::Usuario().DadosUsuario().EmpresaAbertaIdpk; });
  return *s;
}

}  // namespace

TCobrancasDoInicio AcertarCobrancasDoInicio() {
  auto& ctx = kv::sale::ContextoPrograma();
  TCobrancasDoInicio r;
  const kv::core::TConfiguracoes cfg = kv::core::Empresa().Configuracoes();
  // Each peer is asked only when something waits for it, and only while the server answers.
  std::optional<bool> online;
  // Asks at most once per call and keeps the answer for both peers. An unset ServidorOnline hook
  // counts as online.
  const auto alcancavel = [&online] {
    if (!online) online = !kv::shell::ShellServices().ServidorOnline || kv::shell::ShellServices().ServidorOnline();
    return *online;
  };
  // Stays null when no PIX charge needs asking; the settlement then gets a null peer, as it does
  // for an unused card machine.
  kv::payment::IServicoPix* pix = nullptr;
  if (kv::sync::SincronizacaoCriada()) {
    // A null status counts as 1, so it still waits: 1 <> 2 holds. A line with status 2 is left
    // out, and so is a sale that is no longer 'Pendente'.
    auto q = ctx.Ler("select first 1 1 from venda_forma_pagamento join venda on ven_idpk = vfp_venda_idpk where "
                     "vfp_antecipado_pix_idpk is not null and coalesce(vfp_antecipado_status, 1) <> 2 and "
                     "ven_status = 'Pendente'",
                     {});
    if (!q->IsEmpty() && alcancavel()) pix = &ServicoPix();
  }
  std::unique_ptr<kv::payment::TTrocaPos> pos;
  // The order of the tests matters: the server is asked last, so a company without a card machine,
  // or with no open document, costs no network call.
  if (cfg.PosAtivo && !kv::payment::TTrocaPos::DocumentosAbertos().empty() && alcancavel())
    pos = std::make_unique<kv::payment::TTrocaPos>(kv::payment::ContaPosEmpresa());
  if (pix || pos) {
    const kv::payment::TAcertoCobrancas acerto = kv::payment::AcertarCobrancasInicio(
        ctx, pix, pos.get(), QString::fromStdString(cfg.BancoPosIdpk), QString::fromStdString(cfg.ContaPosIdpk));
    r.Pagas = acerto.VendasPagas;
    r.SemCodigo = acerto.VendasSemCodigo;
  }
  // What still waits, asked of the local data only: offline, the charges wait all the same.
  std::vector<QString> linhasPos;
  // Read again instead of reusing the check above, because the settlement in between may have
  // changed the open documents.
  for (const auto& [linha, documento] : kv::payment::TTrocaPos::DocumentosAbertos()) linhasPos.push_back(linha);
  r.Aguardando = kv::sale::VendasComCobrancaAguardando(ctx, linhasPos);
  return r;
}

namespace {

// State kept between ticks: the timer, created on first use, and whether a round is still running.
struct TAcompanhamento {
  QTimer* timer = nullptr;
  bool consultando = false;
};

TAcompanhamento& Acompanhamento() {
  static TAcompanhamento a;
  return a;
}

// One tick of the follow-up. A skipped tick leaves the timer running, so the charges are asked for
// at a later one.
void CicloAcompanhamento() {
  auto& a = Acompanhamento();
  // A round may outlast the interval. If one starts at 3 s and takes 7 s, the ticks at 6 s and 9 s
  // return here and the next round starts at 12 s.
  if (a.consultando) return;
  // The payment screen's charge screens ask for the same charges: two askers could record one
  // card-machine charge twice.
  auto* janela = kv::shell::TFrmBackGround::Instance();
  if (janela && janela->Route() && janela->Route()->ActiveRoute() == "ROUTE/VENDAPAGAMENTO") return;
  if (kv::core::Usuario().DadosUsuario().EmpresaAbertaIdpk.empty()) return;
  a.consultando = true;
  // Shared ownership, since both functions below run after this one may have returned.
  auto r = std::make_shared<TCobrancasDoInicio>();
  auto falhou = std::make_shared<bool>(false);
  kv::core::TMyThread::Anonymous(
      [r, falhou] {
        try {
          *r = AcertarCobrancasDoInicio();
        } catch (const std::exception& e) {
          *falhou = true;
          kv::core::DM().RegistrarExcecao(e, "AcompanharCobrancasAguardando", "ligacao_cobrancas");
        }
      },
      [r, falhou] {
        auto& a = Acompanhamento();
        a.consultando = false;
        // A round that threw also leaves Aguardando empty, because *r was never assigned. Without
        // the falhou test, one network error would end the follow-up with charges still waiting.
        if (!*falhou && r->Aguardando.empty() && a.timer) a.timer->stop();
        // With true, the operator is told even when the paid sale is already on the counter.
        if (!r->Pagas.empty()) VoltarVendasCobradas(kv::shell::TFrmBackGround::Instance(), r->Pagas, true);
      });
}

}  // namespace

void AcompanharCobrancasAguardando() {
  auto& a = Acompanhamento();
  if (!a.timer) {
    // Owned by the application object, which deletes it.
    a.timer = new QTimer(QCoreApplication::instance());
    a.timer->setInterval(3000);
    QObject::connect(a.timer, &QTimer::timeout, [] { CicloAcompanhamento(); });
  }
  // Calling start() on a running QTimer begins its interval anew, so repeated calls could keep
  // putting off the next tick.
  if (!a.timer->isActive()) a.timer->start();
}

// Each hook is assigned, not chained, so a second call replaces the earlier functions.
void LigarCobrancas() {
  kv::sale::CobrancasIntegradas().Pos = [](QWidget* sobre, const kv::sale::TPedidoCobranca& p,
                                           std::function<void(const kv::sale::TResultadoCobranca&)> aoFechar) {
    auto* o = new kv::payment::TFrmPosCobranca(kv::sale::ContextoPrograma(), kv::payment::ContaPosEmpresa(),
                                               kv::core::Empresa().AtalhosGerais(), sobre);
    o->ServidorOnline = [] {
      return !kv::shell::ShellServices().ServidorOnline || kv::shell::ShellServices().ServidorOnline();
    };
    o->EnviarCobranca = [](const QString& idpk, const QString& tipo) {
      return QString::fromStdString(
          kv::sync::SincronizacaoService().EnviarCobrancaCartaoPix(idpk.toStdString(), tipo.toStdString()));
    };
    // The result is copied out before the screen is released, and aoFechar runs last, so the
    // caller never depends on the closing screen. deleteLater is used because the screen is still
    // running its own OnClose.
    o->OnClose = [aoFechar](kv::payment::TFrmCobrancaPai* s) {
      const kv::sale::TResultadoCobranca r = kv::payment::ResultadoCobranca(*s);
      s->hide();
      s->deleteLater();
      if (aoFechar) aoFechar(r);
    };
    // Started after the hooks above are set, so a charge that needs the server or closes at once
    // finds them in place.
    o->GerarCobrancaPos(p.OrigemIdpk, p.Origem, p.FormaPgtoIdpk, p.VendaFormaPgtoIdpk, p.ContaIdpk, p.Valor,
                        p.Classificacao);
  };
  kv::sale::CobrancasIntegradas().Escolher = [](QWidget* sobre, const QString& texto, const QString& opcao1,
                                                const QString& opcao2) {
    return kv::payment::TFrmOpcoes::Perguntar(sobre, texto, opcao1, opcao2);
  };
  // The answer is delivered through resposta before this hook returns, unlike the charge hooks,
  // which report when their screen closes.
  kv::sale::CobrancasIntegradas().PerguntarSimNao = [](QWidget* sobre, const QString& texto,
                                                       std::function<void(int)> resposta) {
    resposta(kv::payment::TFrmOpcoes::Perguntar(sobre, texto, QStringLiteral("SIM"), QStringLiteral("NÃO"), {},
                                                QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Escape),
                                                QKeySequence(Qt::Key_F3)));
  };
  kv::sale::CobrancasIntegradas().Ver = [](QWidget* sobre, const QString& tipo, const QString& idpk) {
    auto* v = new kv::payment::TFrmCobrancaVisualizar(kv::sale::ContextoPrograma(), sobre);
    v->OnClose = [](kv::payment::TFrmCobrancaVisualizar* s) {
      s->hide();
      s->deleteLater();
    };
    v->ExibirInformacoesCobranca(tipo, idpk);
  };
  kv::sale::CobrancasIntegradas().Pix = [](QWidget* sobre, const kv::sale::TPedidoCobranca& p,
                                           std::function<void(const kv::sale::TResultadoCobranca&)> aoFechar) {
    auto& ctx = kv::sale::ContextoPrograma();
    auto* o = new kv::payment::TFrmPixCobranca(ctx, ServicoPix(), kv::core::Empresa().AtalhosGerais(), sobre);
    o->ImprimirQrCode = [](const std::shared_ptr<kv::printing::TDocumento>& d) { kv::payment::ImprimirQrCodePix(d); };
    o->OnClose = [aoFechar](kv::payment::TFrmCobrancaPai* s) {
      // The cast holds because this OnClose is only set on the TFrmPixCobranca created above.
      auto* pix = static_cast<kv::payment::TFrmPixCobranca*>(s);
      kv::sale::TResultadoCobranca r = kv::payment::ResultadoCobranca(*pix);
      // The common result is completed here with the type and the PIX record's id, which the base
      // charge screen's result is not relied on to carry.
      r.Tipo = QStringLiteral("pix");
      r.PixIdpk = pix->PixIdpk();
      pix->hide();
      pix->deleteLater();
      if (aoFechar) aoFechar(r);
    };
    // Takes the request's PixIdpk where the card-machine charge takes an account and a
    // classification.
    o->GerarCobrancaPix(p.OrigemIdpk, p.Origem, p.FormaPgtoIdpk, p.VendaFormaPgtoIdpk, p.PixIdpk, p.Valor);
  };
}

}  // namespace kv::app
