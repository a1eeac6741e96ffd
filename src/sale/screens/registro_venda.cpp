/*
 * Connects the counter, payment and finished-sale screens to the rest of the program.
 * `RegisterSaleScreens` installs the warning and supervisor password hooks, then registers one
 * factory per route; each fills an environment structure with the shared context and sale plus
 * callbacks into the company, synchronisation and shell services. Values behind callbacks are read
 * when the screen asks, while shortcuts are read once, as the screen is created.
 */
#include "sale/screens/registro_venda.h"

#include "core/classe_banner.h"
#include "core/classe_empresa.h"
#include "core/classe_parametros.h"
#include "core/classe_usuario.h"
#include "sale/classe_caixa.h"
#include "sale/classe_venda.h"
#include "sale/contexto_programa.h"
#include "sale/screens/frm_senha_supervisor.h"
#include "sale/screens/frm_venda_finalizada.h"
#include "sale/screens/frm_venda_pagamento.h"
#include "sale/screens/frm_venda_pdv.h"
#include "sync/classe_sincronizacao.h"
#include "shell/screens/frm_background.h"
#include "shell/screens/screen_registry.h"
#include "shell/shell_services.h"

namespace kv::sale {

namespace {

// The session and settings of the logged user and open company, as the sale domain reads them.
void AtualizarSessao(ContextoVenda& ctx) {
  // Copies the values rather than linking to them, so a change of user or company reaches the sale
  // domain only when this runs again: on creation of the counter and payment screens and through
  // their `AoEntrar`.
  const auto u = kv::core::Usuario().DadosUsuario();
  ctx.Sessao.UsuarioIdpk = QString::fromStdString(u.Idpk);
  ctx.Sessao.UsuarioNome = QString::fromStdString(u.Nome);
  ctx.Sessao.TabelaPrecoIdpk = QString::fromStdString(u.TabelaPrecoIdpk);
  ctx.Sessao.EmpresaAbertaIdpk = QString::fromStdString(u.EmpresaAbertaIdpk);
  ctx.Sessao.EmpresaIdpk = QString::fromStdString(kv::core::Empresa().DadosEmpresa().Idpk);
  // A reader that is already installed is kept. The default one looks the parameter up at each
  // call, so it needs no refresh.
  if (!ctx.Parametro)
    ctx.Parametro = [](const QString& k) {
      return QString::fromStdString(kv::core::Parametros().GetValueByProperty(k.toStdString()));
    };
}

}  // namespace

// Created on the first call and then shared by reference until the program ends, so what one
// caller sets is seen by the others; the next two accessors work the same way.
TImpressaoVendaFinalizada& ImpressaoVendaFinalizada() {
  static TImpressaoVendaFinalizada g;
  return g;
}

TEmissaoNfcePagamento& EmissaoNfcePagamento() {
  static TEmissaoNfcePagamento g;
  return g;
}

TBalancaVenda& BalancaVenda() {
  static TBalancaVenda g;
  return g;
}

void RegisterSaleScreens() {
  NotificadorDoPrograma().MostrarAviso = [](const QString& texto, const QString& tipo, const QString& posicao, int s) {
    // With no background window yet, the warning is dropped.
    if (auto* j = kv::shell::TFrmBackGround::Instance()) j->ExibirMensagemAviso(texto, tipo, posicao, s);
  };
  kv::shell::ShellServices().SolicitarSenhaSupervisor = [](const QString& descricao, std::function<void()> ok) {
    SolicitarSenhaSupervisor(
        ContextoPrograma(), [ok = std::move(ok)](bool certo) {
          // The continuation runs only after a correct password, and an empty one is tolerated; a
          // refusal runs nothing.
          if (certo && ok) ok();
        },
        descricao);
  };
  kv::shell::RegisterScreen("ROUTE/VENDAPDV", [](QWidget* host) -> kv::shell::TFrmPai* {
    ContextoVenda& ctx = ContextoPrograma();
    AtualizarSessao(ctx);
    TAmbienteVendaPdv amb;
    amb.Contexto = &ctx;
    amb.Venda = &VendaDoPrograma();
    amb.Caixa = &CaixaDoPrograma();
    amb.Configuracoes = [] { return kv::core::Empresa().Configuracoes(); };
    amb.DefinirBannerVendaAberto = [](bool aberto) {
      kv::core::Empresa().AlterarConfiguracoes([aberto](kv::core::TConfiguracoes& c) { c.BannerVendaAberto = aberto; });
    };
    amb.Atalhos = kv::core::Empresa().AtalhosVenda();
    amb.AtalhosItem = kv::core::Empresa().AtalhosAlteraProdutoVenda();
    amb.AtalhosGerais = kv::core::Empresa().AtalhosGerais();
    amb.UsarAdicionais = true;
    amb.UsarGradeProdutos = true;
    amb.UrlBanner = [] { return QString::fromStdString(kv::core::Banner().PegarPrimeiraUrl()); };
    amb.AoEntrar = [&ctx] { AtualizarSessao(ctx); };
    // The scale hooks are passed on only if set before the screen is created. The wrappers look
    // the hook up again at each call, so a replacement takes effect, but they do not test it
    // again: it must stay set while the screen can call it.
    if (BalancaVenda().BalancaAtivada) amb.BalancaAtivada = [] { return BalancaVenda().BalancaAtivada(); };
    if (BalancaVenda().LerPesoBalanca)
      amb.LerPesoBalanca = [](double& peso, QString& resposta) { return BalancaVenda().LerPesoBalanca(peso, resposta); };
    amb.InicializarTef = [] {
      // The hook is optional; without it the initialisation does nothing.
      if (auto f = kv::core::Empresa().GanchosInstalados().InicializarTef) f();
    };
    amb.TomarVendaRetomada = [] {
      // The id is copied before the shared value is cleared, so a pending sale is handed over once
      // and a second call gets an empty id.
      const QString id = VendaARetomar();
      VendaARetomar().clear();
      return id;
    };
    auto* tela = new TFrmVendaPdv(std::move(amb), host);
    return tela;
  });
  // The drawer is opened through the shell's hook (the receipt printer), also while the top bar
  // is hidden, as on the payment and finished-sale screens.
  const auto gaveta = [] {
    if (kv::shell::ShellServices().AbrirGaveta) kv::shell::ShellServices().AbrirGaveta();
  };
  kv::shell::RegisterScreen("ROUTE/VENDAPAGAMENTO", [gaveta](QWidget* host) -> kv::shell::TFrmPai* {
    ContextoVenda& ctx = ContextoPrograma();
    AtualizarSessao(ctx);
    TAmbienteVendaPagamento amb;
    amb.Contexto = &ctx;
    amb.Venda = &VendaDoPrograma();
    amb.Caixa = &CaixaDoPrograma();
    amb.Configuracoes = [] { return kv::core::Empresa().Configuracoes(); };
    amb.Permissoes = [] { return kv::core::Empresa().PermissoesUsuario(); };
    amb.Atalhos = kv::core::Empresa().AtalhosVenda();
    amb.AtalhosGerais = kv::core::Empresa().AtalhosGerais();
    amb.AbrirGaveta = gaveta;
    amb.RecarregarConfiguracoes = [] { kv::core::Empresa().PreencherConfiguracoesEmpresaAberta(); };
    amb.PreencherMaquininha = [](const TMaquininhaOpcao& m) {
      // Spaces around the e-mail and password are removed, while the two ids are passed unchanged.
      kv::core::Empresa().PreencherDadosMaquininhaPos(m.Idpk.toStdString(), m.ContaIdpk.toStdString(),
                                                      m.Email.trimmed().toStdString(), m.Senha.trimmed().toStdString());
    };
    amb.AutenticarMaquininha = [] { return kv::core::Empresa().AutenticarMaquinhaPos(); };
    amb.LimparMaquininha = [] { kv::core::Empresa().LimparDadosMaquininhaPos(); };
    amb.AoEntrar = [&ctx] { AtualizarSessao(ctx); };
    amb.ServidorOnline = [] {
      // A missing check counts as online: only an installed hook that answers false reports the
      // server as offline.
      return !kv::shell::ShellServices().ServidorOnline || kv::shell::ShellServices().ServidorOnline();
    };
    amb.EnviarCobranca = [](const QString& idpk, const QString& tipo) {
      return QString::fromStdString(
          kv::sync::SincronizacaoService().EnviarCobrancaCartaoPix(idpk.toStdString(), tipo.toStdString()));
    };
    amb.TemInternet = [] {
      const auto& teste = kv::shell::ShellServices().HaveConnection;
      // Follows the same rule as the server check: with no test installed, the connection is
      // assumed to exist.
      return !teste || teste();
    };
    return new TFrmVendaPagamento(std::move(amb), host);
  });
  kv::shell::RegisterScreen("ROUTE/VENDAFINALIZADA", [gaveta](QWidget* host) -> kv::shell::TFrmPai* {
    // This factory does not refresh the session and sets no `AoEntrar`, so the screen works with
    // the session values already in the context.
    TAmbienteVendaFinalizada amb;
    amb.Contexto = &ContextoPrograma();
    amb.Venda = &VendaDoPrograma();
    amb.Atalhos = kv::core::Empresa().AtalhosVenda();
    amb.AbrirGaveta = gaveta;
    amb.ServidorOnline = [] {
      return !kv::shell::ShellServices().ServidorOnline || kv::shell::ShellServices().ServidorOnline();
    };
    amb.EnviarVenda = [](const QString& venda) {
      return QString::fromStdString(kv::sync::SincronizacaoService().EnviarVenda(venda.toStdString(), venda.toStdString()));
    };
    // The printing hooks are taken over as the screen is created, so they must be filled in before
    // this route is opened.
    amb.Impressao = ImpressaoVendaFinalizada();
    return new TFrmVendaFinalizada(std::move(amb), host);
  });
}

}  // namespace kv::sale
