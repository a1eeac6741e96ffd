/*
 * Connects the back-office screens to the running program by registering a factory for each route.
 * A factory typically refreshes the program session, fills an environment struct with pointers to
 * the shared sale objects and with small functions over permissions, settings and synchronization,
 * then moves it into the new screen. The returns and voucher routes share builder functions, so
 * their list and entry screens get the same wiring. Most rights and settings are wrapped in
 * functions and looked up when the screen asks, while shortcuts are read once as the screen is
 * created.
 */
#include "backoffice/screens/registro_backoffice.h"

#include "backoffice/screens/frm_configuracao.h"
#include "backoffice/screens/frm_conta_receber_detalhes.h"
#include "backoffice/screens/frm_conta_receber_recebimento.h"
#include "backoffice/screens/frm_contas_receber.h"
#include "backoffice/screens/frm_devolucao.h"
#include "backoffice/screens/frm_devolucao_finalizada.h"
#include "backoffice/screens/frm_finalizadas.h"
#include "backoffice/screens/frm_vale_credito.h"
#include "backoffice/screens/frm_usuario_controle.h"
#include "backoffice/screens/frm_pedidos_abertos.h"
#include "backoffice/screens/frm_usuario_logado.h"
#include "backoffice/screens/frm_cliente.h"
#include "backoffice/screens/frm_gerencial.h"
#include "backoffice/screens/frm_preco_consulta.h"
#include "backoffice/screens/frm_produto.h"
#include "backoffice/screens/frm_venda_visualizar.h"
#include "backoffice/screens/frm_visualizador_imagem.h"
#include "core/imagens.h"
#include "backoffice/screens/frm_vendas.h"
#include "core/conectividade.h"
#include "fiscal/nfce/screens/frm_certificado_csc_configurar.h"
#include "fiscal/nfce/screens/frm_nfce_emissao.h"
#include "fiscal/nfce/screens/frm_venda_nfce_cancelar.h"
#include "fiscal/nfce/screens/frm_venda_opcoes.h"
#include "sale/screens/cobrancas_integradas.h"
#include "sale/screens/frm_produto_selecionar.h"
#include "shell/screens/frm_background.h"
#include "sync/sincronizacao_global.h"
#include "sync/sincronizacao_nfce.h"
#include "sync/sincronizacao_parent.h"
#include "core/classe_empresa.h"
#include "sale/classe_caixa.h"
#include "sale/contexto_programa.h"
#include "sale/screens/frm_senha_supervisor.h"
#include "sale/screens/frm_venda_cliente_inserir.h"
#include "shell/screens/frm_background.h"
#include "sync/sincronizacao_global.h"
#include "sync/sincronizacao_interno.h"
#include "sync/sincronizacao_devolucao.h"
#include "sync/classe_sincronizacao.h"
#include "core/classe_usuario.h"
#include "core/resource_thread.h"
#include "shell/screens/screen_registry.h"

namespace kv::backoffice {

namespace {

// The server is reached with the operator's login and the open company as the engine's company.
// The shared connectivity check first, then the server's online test; the screen shows its text when
// this gives false.
bool ServidorAlcancavel() {
  auto& eng = kv::sync::Sincronizacao();
  if (!kv::core::TemInternet(false)) {
    // With no network the online test is skipped, and the engine is told of the missing connection
    // so that it has a state to report.
    eng.Interno().SemConexao();
    return false;
  }
  return eng.Interno().TestarServidorOnline();
}

// PrepararEnvio runs only once the server has answered. On false nothing was prepared, and the
// callers below skip their request to the server.
bool PrepararServidor() {
  if (!ServidorAlcancavel()) return false;
  kv::sync::SincronizacaoService().PrepararEnvio();
  return true;
}

// The session is refreshed before the shared context is handed out, so a screen starts from
// current data. The environment keeps addresses of program-wide objects, not of locals, and can
// therefore be returned by value and moved into a screen.
TAmbienteDevolucao AmbienteDevolucao() {
  sale::AtualizarSessaoPrograma();
  TAmbienteDevolucao amb;
  amb.Contexto = &sale::ContextoPrograma();
  amb.Caixa = &sale::CaixaDoPrograma();
  amb.SomenteDoUsuario = [] { return kv::core::Empresa().PermissoesUsuario().Devolucao == kv::core::tpParcial; };
  // Carries two answers: the return value tells whether the server could be reached, and
  // `removida` tells whether the deletion worked. When the server is out of reach it returns false
  // and leaves `removida` untouched, so the caller must give it a starting value and check the
  // return first.
  amb.CancelarNoServidor = [](const QString& id, bool& removida) {
    if (!PrepararServidor()) return false;
    removida = kv::sync::Sincronizacao().Devolucao().Delete(id.toStdString());
    return true;
  };
  // Gives no result: with the server out of reach the request is skipped and the local data stays
  // as it was.
  amb.AtualizarDevolucoesVenda = [](const QString& venda) {
    if (PrepararServidor()) kv::sync::Sincronizacao().Devolucao().Get("", venda.toStdString(), false);
  };
  amb.Sincronizar = [] {
    if (auto* j = kv::shell::TFrmBackGround::Instance()) j->btnSincronizarClick();
  };
  // Opens the customer picker over the main window's overlay layer and returns it, or null when
  // there is no main window, in which case `fim` is never called. The customer right is read at
  // this moment and passed by value, so a later change counts from the next opening.
  amb.SelecionarCliente = [](std::function<void(const QString&, const QString&, const QString&)> fim) -> QWidget* {
    auto* j = kv::shell::TFrmBackGround::Instance();
    if (!j) return nullptr;
    auto* p = new sale::TFrmClienteSelecionar(j->CamadaSobreposicao(), sale::ContextoPrograma(),
                                              kv::core::Empresa().PermissoesUsuario().Clientes);
    // Set before SelecionarCliente so that even an immediate close reaches `fim`. It runs on a
    // close with or without a choice and passes on whatever the picker's fields hold. Deletion is
    // deferred because the picker may still be running the code that called this.
    p->OnClose = [p, fim] {
      fim(p->FClienteIdpk, p->FClienteNome, p->FClienteDocumento);
      p->deleteLater();
    };
    p->SelecionarCliente(QString());
    return p;
  };
  amb.ContaCaixa = [] { return QString::fromStdString(kv::core::Empresa().Configuracoes().ContaCaixaIpdk); };
  amb.SemTokenServidor = [] { return kv::sync::Sincronizacao().Token().empty(); };
  return amb;
}

// Builds the voucher screens' environment on the same pattern as AmbienteDevolucao, but without
// the cash register.
TAmbienteVale AmbienteVale() {
  sale::AtualizarSessaoPrograma();
  TAmbienteVale amb;
  amb.Contexto = &sale::ContextoPrograma();
  // This test and the next tell the values of one right apart: tpParcial gives true here and false
  // in Bloqueado, tpBloqueado gives the reverse, and another value gives false in both.
  amb.SomenteDoUsuario = [] { return kv::core::Empresa().PermissoesUsuario().ValeCredito == kv::core::tpParcial; };
  amb.Bloqueado = [] { return kv::core::Empresa().PermissoesUsuario().ValeCredito == kv::core::tpBloqueado; };
  // The bare reachability test, without the PrepararEnvio step that the returns' server calls go
  // through.
  amb.ServidorOnline = ServidorAlcancavel;
  // Customers go before vouchers because a voucher row carries its customer's id. The true
  // returned says that both sends were asked for, not that the server took them.
  amb.EnviarVales = [] {
    auto& s = kv::sync::SincronizacaoService();
    s.EnviarCliente("", true);
    s.EnviarValesCredito("", true);
    return true;
  };
  // Builds a whole returns environment just to take its picker, so both areas choose customers the
  // same way. The function captures nothing, so it outlives that temporary; the cost is a second
  // session refresh.
  amb.SelecionarCliente = AmbienteDevolucao().SelecionarCliente;
  return amb;
}

}  // namespace

void DefinirCacheFotosVisualizador(TAmbienteVisualizador& amb) {
  amb.CarregarFoto = [](const QString& url, const QString& pasta, std::function<bool(const QString&)> carregar) {
    // Translates between the screen's QString and the core's std::string. The file path goes to
    // `carregar`, whose true or false is handed back to the core loader.
    kv::core::CarregarImagemNaPasta(pasta.toStdString(), url.toStdString(),
                                    [carregar](const std::string& arquivo) { return carregar(QString::fromStdString(arquivo)); });
  };
  // Not "produto_fotos": the list downloads there under the same name and deletes it, leaving the viewer its 100 x 100 copy or nothing.
  amb.PastaFotos = QString::fromStdString(kv::core::PastaCacheImagem(kv::core::TTipoImagem::Foto));
}

// The lambdas run later, when a route's screen is created, so the session refresh and the shortcut
// reads inside them belong to that moment and not to registration. `host` is passed on to each
// screen's constructor.
void RegisterBackofficeScreens() {
  kv::shell::RegisterScreen("ROUTE/CONTROLEUSUARIO", [](QWidget* host) { return new TFrmUsuarioControle(host); });
  kv::shell::RegisterScreen("ROUTE/CONFIGURACAO", [](QWidget* host) { return new TFrmConfiguracao(host); });
  kv::shell::RegisterScreen("ROUTE/USUARIOLOGADO", [](QWidget* host) { return new TFrmUsuarioLogado(host); });
  kv::shell::RegisterScreen("ROUTE/PEDIDOS", [](QWidget* host) -> kv::shell::TFrmPai* {
    sale::AtualizarSessaoPrograma();
    TAmbientePedidos amb;
    // The address of the program-wide context, which stays valid after this factory returns and
    // `amb` has been moved away.
    amb.Contexto = &sale::ContextoPrograma();
    amb.Venda = &sale::VendaDoPrograma();
    // True for a partial right alone; a blocked right also gives false here, so this function
    // cannot be used to tell whether access is denied.
    amb.SomenteDoVendedor = [] { return kv::core::Empresa().PermissoesUsuario().VendasPedidos == kv::core::tpParcial; };
    // Shortcuts are fetched once as the screen is created, unlike the seller restriction above,
    // which is looked up at each call.
    amb.AtalhosGerais = kv::core::Empresa().AtalhosGerais();
    amb.AtalhosVenda = kv::core::Empresa().AtalhosVenda();
    return new TFrmPedidosAbertos(std::move(amb), host);
  });
  kv::shell::RegisterScreen("ROUTE/CONTASRECEBER", [](QWidget* host) -> kv::shell::TFrmPai* {
    sale::AtualizarSessaoPrograma();
    TAmbienteContasReceber amb;
    amb.Contexto = &sale::ContextoPrograma();
    amb.Caixa = &sale::CaixaDoPrograma();
    amb.EnviarRecebimentos = [] {
      // Read when the send is asked for, so the receipts go out under the company open at that
      // time, not the one open when the screen was created.
      const std::string empresa = kv::core::Usuario().DadosUsuario().EmpresaAbertaIdpk;
      // On the main thread: the service raises its flag and tests the server here, then sends on its
      // own worker.
      kv::sync::SincronizacaoService().EnviarRecebimentosContas(empresa, "");
    };
    amb.AbrirDetalhes = [](const QString& id) { AbrirDetalhesContaReceber(id); };
    // The supervisor's answer comes back through `fim`, not as a return value, so the screen has
    // to continue its work inside that callback.
    amb.SenhaSupervisor = [](std::function<void(bool)> fim) {
      sale::SolicitarSenhaSupervisor(sale::ContextoPrograma(), std::move(fim), QStringLiteral("RECEBIMENTO DE CONTA"));
    };
    return new TFrmContasReceber(std::move(amb), host);
  });
  kv::shell::RegisterScreen("ROUTE/RECEBERCONTA", [](QWidget* host) -> kv::shell::TFrmPai* {
    sale::AtualizarSessaoPrograma();
    TAmbienteRecebimento amb;
    amb.Contexto = &sale::ContextoPrograma();
    amb.Caixa = &sale::CaixaDoPrograma();
    // Card and PIX depend on the user's rights, while TEF and POS below depend on the company's
    // settings. They are separate questions: a user allowed to take cards may still find TEF
    // inactive.
    amb.CartaoBloqueado = [] { return kv::core::Empresa().PermissoesUsuario().Cartao == kv::core::tpBloqueado; };
    amb.PixBloqueado = [] { return kv::core::Empresa().PermissoesUsuario().Pix == kv::core::tpBloqueado; };
    amb.ContaZiridov = [] { return QString::fromStdString(kv::core::Empresa().Configuracoes().ContaZiridovIdpk); };
    amb.ContaPos = [] { return QString::fromStdString(kv::core::Empresa().Configuracoes().ContaPosIdpk); };
    amb.TefAtivo = [] { return kv::core::Empresa().Configuracoes().TefAtivo; };
    amb.PosAtivo = [] { return kv::core::Empresa().Configuracoes().PosAtivo; };
    amb.BancoPos = [] { return QString::fromStdString(kv::core::Empresa().Configuracoes().BancoPosIdpk); };
    amb.TemInternet = [] { return kv::core::TemInternet(false); };
    amb.Uf = [] { return QString::fromStdString(kv::core::Empresa().DadosEmpresa().Uf); };
    amb.EmitirNfceRecebimento = [](QWidget* sobre, const TCobrancaIntegrada& c,
                                   std::function<void(const QString&)> fechou) {
      // The panel is anchored to the main window when there is one, otherwise to the top-level
      // window of the calling widget, so it covers the whole window and not just that widget.
      QWidget* ancora = kv::shell::TFrmBackGround::Instance() ? static_cast<QWidget*>(kv::shell::TFrmBackGround::Instance())
                                                              : sobre->window();
      auto* painel = new kv::nfce::TFrmNfceEmissao(ancora);
      // The id is read while the panel still exists. The panel is then hidden and its deletion
      // deferred, since this callback may be running inside the panel's own code, and `fechou`
      // comes last so the caller continues with the panel out of view.
      painel->OnClose = [fechou](kv::nfce::TFrmNfceEmissao* p) {
        const QString id = p->NfceIdpk();
        p->hide();
        p->deleteLater();
        if (fechou) fechou(id);
      };
      // Started after OnClose is in place, so an emission that ends at once still reports its id.
      painel->EfetuarNfceRecebimento(QString(), c.TipoIntegracao, c.TipoCobranca, c.CobrancaIdpk, c.FormaPgtoIdpk,
                                     c.ContaIdpk, c.ValorRecebido, false);
    };
    return new TFrmContaReceberRecebimento(std::move(amb), host);
  });
  kv::shell::RegisterScreen("ROUTE/DETALHESCONTA", [](QWidget* host) -> kv::shell::TFrmPai* {
    return new TFrmContasReceberDetalhes(sale::ContextoPrograma(), host);
  });
  kv::shell::RegisterScreen("ROUTE/CONTARECEBERFINALIZADA", [](QWidget* host) -> kv::shell::TFrmPai* {
    return new TFrmContaReceberFinalizada(sale::ContextoPrograma(), host);
  });
  kv::shell::RegisterScreen("ROUTE/DEVOLUCAO", [](QWidget* host) -> kv::shell::TFrmPai* {
    // A fresh environment for each screen, which also refreshes the session. The list and the
    // entry screen hold separate structs that point to the same context and cash register.
    return new TFrmDevolucao(AmbienteDevolucao(), host);
  });
  kv::shell::RegisterScreen("ROUTE/DEVOLUCAOCADASTRO", [](QWidget* host) -> kv::shell::TFrmPai* {
    return new TFrmDevolucaoCadastro(AmbienteDevolucao(), host);
  });
  kv::shell::RegisterScreen("ROUTE/VALECREDITO", [](QWidget* host) -> kv::shell::TFrmPai* {
    return new TFrmValeCredito(AmbienteVale(), host);
  });
  kv::shell::RegisterScreen("ROUTE/VALECREDITOCADASTRO", [](QWidget* host) -> kv::shell::TFrmPai* {
    return new TFrmValeCreditoCadastro(AmbienteVale(), host);
  });
  kv::shell::RegisterScreen("ROUTE/DEVOLUCAOFINALIZADA", [](QWidget* host) -> kv::shell::TFrmPai* {
    sale::AtualizarSessaoPrograma();
    // This screen takes the bare context and receives its shortcuts as fields after construction,
    // so its constructor cannot rely on them.
    auto* t = new TFrmDevolucaoFinalizada(sale::ContextoPrograma(), host);
    t->AtalhoImprimir = QString::fromStdString(kv::core::Empresa().AtalhosVenda().AtalhoImprimir);
    t->AtalhoConfirmar = QString::fromStdString(kv::core::Empresa().AtalhosGerais().AtalhoConfirmar);
    return t;
  });
  kv::shell::RegisterScreen("ROUTE/VENDAS", [](QWidget* host) -> kv::shell::TFrmPai* {
    sale::AtualizarSessaoPrograma();
    TAmbienteVendas amb;
    amb.Contexto = &sale::ContextoPrograma();
    amb.SomenteDoVendedor = [] { return kv::core::Empresa().PermissoesUsuario().VendasPedidos == kv::core::tpParcial; };
    // Decided by the user's profile and not by a single right: totals are hidden for perOperador
    // and shown for the other profiles.
    amb.OcultarTotalizadores = [] { return kv::core::Empresa().PermissoesUsuario().Perfil == kv::core::perOperador; };
    // One right for the list's NFC-e link and the options' "Emitir NFC-e".
    const auto nfceBloqueada = [] { return kv::core::Empresa().PermissoesUsuario().Nfce == kv::core::tpBloqueado; };
    amb.NfceBloqueada = nfceBloqueada;
    // Captures its own copy of the NFC-e test, because the local one is gone by the time the
    // options are opened.
    amb.AbrirOpcoes = [nfceBloqueada](QWidget* dono, const TDadosVenda& d, std::function<void(bool)> fechado) -> QWidget* {
      QWidget* ancora = kv::shell::TFrmBackGround::Instance() ? static_cast<QWidget*>(kv::shell::TFrmBackGround::Instance()) : dono->window();
      return AbrirOpcoesVenda(ancora, d, std::move(fechado), nfceBloqueada);
    };
    return new TFrmVendas(std::move(amb), host);
  });
  kv::shell::RegisterScreen("ROUTE/VISUALIZARVENDA", [](QWidget* host) -> kv::shell::TFrmPai* {
    sale::AtualizarSessaoPrograma();
    TAmbienteVendaVisualizar amb;
    amb.Contexto = &sale::ContextoPrograma();
    amb.AtalhoVoltar = QString::fromStdString(kv::core::Empresa().AtalhosGerais().AtalhoVoltar);
    amb.AtalhoImprimir = QString::fromStdString(kv::core::Empresa().AtalhosVenda().AtalhoImprimir);
    amb.TemInternet = [] { return kv::core::TemInternet(false); };
    amb.ExisteNfceServidor = [](const QString& nfce, const QString& serie, const QString& numero, double total) {
      auto& s = kv::sync::Sincronizacao();
      // The engine is shared, so its company is set before each lookup, from the session as it
      // stands then and not from when the screen was created.
      s.SetEmpresaIdpk(sale::ContextoPrograma().Sessao.EmpresaAbertaIdpk.toStdString());
      return QString::fromStdString(
          s.Nfce().GetExisteNfce(nfce.toStdString(), serie.toStdString(), numero.toStdString(), total, true));
    };
    // "VER COBRANÇA" on a card or PIX line: the charge view the composition offers.
    if (sale::CobrancasIntegradas().Ver)
      amb.VerCobranca = [host](const QString& tipo, const QString& idpk) {
        // Checked again at the click, because Ver lives in a shared object and may have changed
        // since the screen was created. If it was missing at creation, VerCobranca stays empty,
        // which lets the screen tell that there is no charge view.
        if (const auto& ver = sale::CobrancasIntegradas().Ver) ver(host->window(), tipo, idpk);
      };
    return new TFrmVendaVisualizar(std::move(amb), host);
  });
  kv::shell::RegisterScreen("ROUTE/PRODUTO", [](QWidget* host) -> kv::shell::TFrmPai* {
    sale::AtualizarSessaoPrograma();
    TAmbienteProdutos amb;
    amb.Contexto = &sale::ContextoPrograma();
    // Asked at each call, so a changed setting takes effect the next time the screen consults it.
    amb.ExibirProdutosPrecoZero = [] { return kv::core::Empresa().Configuracoes().ExibirProdutosPrecoZero; };
    return new TFrmProduto(std::move(amb), host);
  });
  kv::shell::RegisterScreen("ROUTE/VISUALIZADORIMAGEM", [](QWidget* host) -> kv::shell::TFrmPai* {
    sale::AtualizarSessaoPrograma();
    TAmbienteVisualizador amb;
    amb.Contexto = &sale::ContextoPrograma();
    amb.AtalhoVoltar = QString::fromStdString(kv::core::Empresa().AtalhosGerais().AtalhoVoltar);
    // Fills the loader and the cache folder together, and has to come before `amb` is moved into
    // the screen.
    DefinirCacheFotosVisualizador(amb);
    return new TFrmVisualizadorImagem(std::move(amb), host);
  });
  kv::shell::RegisterScreen("ROUTE/CLIENTE", [](QWidget* host) -> kv::shell::TFrmPai* {
    sale::AtualizarSessaoPrograma();
    TAmbienteClientes amb;
    amb.Contexto = &sale::ContextoPrograma();
    amb.AtalhoCadastrar = QString::fromStdString(kv::core::Empresa().AtalhosGerais().AtalhoCadastrar);
    // The customer list gets a yes or no for the partial right, whereas the customer picker in
    // AmbienteDevolucao receives the right itself.
    amb.SomenteDoUsuario = [] { return kv::core::Empresa().PermissoesUsuario().Clientes == kv::core::tpParcial; };
    return new TFrmCliente(std::move(amb), host);
  });
  kv::shell::RegisterScreen("ROUTE/GERENCIAL", [](QWidget* host) -> kv::shell::TFrmPai* {
    sale::AtualizarSessaoPrograma();
    TAmbienteGerencial amb;
    amb.Contexto = &sale::ContextoPrograma();
    // Tests the Gerencial right, separate from the VendasPedidos right that limits the orders and
    // sales lists, so a user may be restricted in one and not in the other.
    amb.SomenteDoVendedor = [] { return kv::core::Empresa().PermissoesUsuario().Gerencial == kv::core::tpParcial; };
    return new TFrmGerencial(std::move(amb), host);
  });
  kv::shell::RegisterScreen("ROUTE/CONSULTAPRECO", [](QWidget* host) -> kv::shell::TFrmPai* {
    sale::AtualizarSessaoPrograma();
    TAmbientePrecoConsulta amb;
    amb.Contexto = &sale::ContextoPrograma();
    amb.AtalhoVoltar = QString::fromStdString(kv::core::Empresa().AtalhosGerais().AtalhoVoltar);
    // Uses the product picture loader, which takes no folder, unlike the image viewer's loader.
    // Here too the answer of `carregar` goes back to the loader.
    amb.CarregarFoto = [](const QString& url, std::function<bool(const QString&)> carregar) {
      kv::core::LoadProductPicturures(url.toStdString(),
                                      [carregar](const std::string& arquivo) { return carregar(QString::fromStdString(arquivo)); });
    };
    // Opens the product picker with `busca` as its search text. Its configuration is built anew at
    // each opening, so a change in the zero-price setting applies from the next one.
    amb.AbrirSeletor = [](QWidget* dono, const QString& busca, std::function<void(const QString&)> escolhido) {
      auto& ctx = sale::ContextoPrograma();
      // The price check lists what the counter lists: zero prices and package rows as the settings say.
      const sale::TConfigSeletorProduto config =
          ConfigSeletorConsultaPreco(ctx, kv::core::Empresa().Configuracoes().ExibirProdutosPrecoZero);
      QWidget* ancora = kv::shell::TFrmBackGround::Instance() ? static_cast<QWidget*>(kv::shell::TFrmBackGround::Instance()) : dono->window();
      auto* seletor = new sale::TFrmProdutoSelecionar(ancora, ctx, sale::VendaDoPrograma(), config);
      // The chosen id is copied before deletion is scheduled, and `escolhido` receives that copy.
      // It is called on each close with whatever FProdutoIdpk holds, so the receiver must cope
      // with a close without a choice.
      seletor->OnClose = [seletor, escolhido] {
        const QString id = seletor->FProdutoIdpk;
        seletor->deleteLater();
        if (escolhido) escolhido(id);
      };
      // Comes last because OnClose must already be set if the search closes the picker straight
      // away.
      seletor->SelecionarProduto(QStringLiteral("consulta_preco"), busca, 0, 0);
    };
    return new TFrmPrecoConsulta(std::move(amb), host);
  });
}

}  // namespace kv::backoffice
