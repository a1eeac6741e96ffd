#include "app/ligacoes_programa.h"

#include <QPointer>
#include <cstdlib>
#include <memory>

#include "core/classe_empresa.h"
#include "core/classe_empresa_dados.h"
#include "core/classe_parametros.h"
#include "core/classe_usuario.h"
#include "core/dm.h"
#include "core/formato_br.h"
#include "core/frontend_link.h"
#include "core/mensagens_erro.h"
#include "core/resource_device.h"
#include "fiscal/nfce/emissao_nfce.h"
#include "fiscal/nfce/listagem_nfce.h"
#include "fiscal/nfce/screens/frm_certificado_csc_configurar.h"
#include "fiscal/nfce/screens/frm_certificado_selecionar.h"
#include "fiscal/nfce/screens/frm_nfce.h"
#include "fiscal/nfce/screens/frm_nfce_emissao.h"
#include "fiscal/nfce/screens/frm_venda_nfce_cancelar.h"
#include "fiscal/nfce/screens/frm_venda_opcoes.h"
#include "fiscal/nfce/dm_fiscal.h"
#include "payment/modulo_tef.h"
#include "payment/screens/frm_tef_cobranca.h"
#include "payment/screens/resultado_cobranca.h"
#include "payment/screens/frm_tef_dialogos.h"
#include "printing/impressao_pdf.h"
#include "printing/krv_pos_printer.h"
#include "core/resource_thread.h"
#include "sale/screens/cobrancas_integradas.h"
#include "sale/screens/frm_venda_pagamento.h"
#include "sync/classe_sincronizacao.h"
#include "sync/sincronizacao_ui.h"
#include "sale/classe_caixa.h"
#include "sale/classe_venda.h"
#include "sale/contexto_programa.h"
#include "sale/pendencias_inicio.h"
#include "sale/screens/frm_venda_pdv.h"
#include "sale/screens/registro_venda.h"
#include "scales/modulo_balanca.h"
#include "shell/screens/frm_background.h"
#include "shell/screens/frm_login.h"
#include "shell/screens/mensagem_pergunta.h"
#include "shell/shell_services.h"
#include "shell/worker.h"

namespace kv::app {

namespace {

const char* const kUnidadeLigacoesPrograma = "form.principal";

// The demonstration (./run.sh) offers a fake scale on a pseudo-terminal named by KORVESSA_BALANCA_DEMO: a
// device without a checkout scale set up uses it (Toledo protocol), in memory only.
void PreencherBalancaDemonstracao() {
  const char* porta = std::getenv("KORVESSA_BALANCA_DEMO");
  auto& p = kv::core::Parametros();
  if (!porta || !*porta || !p.GetValueByProperty("modelo_balanca_ckt").empty()) return;
  for (const auto& [chave, valor] : {std::pair<std::string, std::string>{"modelo_balanca_ckt", "2"}, {"porta_balanca_ckt", porta}}) {
    p.SetValueByProperty(chave, valor);
    p.UpdateJsonValue(chave, valor);
  }
}

std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// The sale screen, when it is the screen shown now.
kv::sale::TFrmVendaPdv* TelaVendaAtiva(kv::shell::TFrmBackGround* janela) {
  if (!janela || !janela->Route() || janela->Route()->ActiveRoute() != "ROUTE/VENDAPDV") return nullptr;
  auto frame = janela->Route()->ActiveFrame();
  return frame ? dynamic_cast<kv::sale::TFrmVendaPdv*>(frame->getReference()) : nullptr;
}

// The open cash register of the open user and company, with the sale domain's session brought up to
// date first (the company load runs before the session's own refresh).
void PreencherCaixaAberto() {
  kv::sale::AtualizarSessaoPrograma();
  kv::sale::CaixaDoPrograma().PreencheCaixaAberto();
}

// Ctrl+G and the automatic drawer: the drawer command through the receipt-printer driver, on the
// printer the print service set up for the company; on a worker, since the driver waits after the
// command and a network printer may be slow to answer. The driver is used by one thread at a time:
// the drawer takes the print service's send lock, as print jobs and the printer set-up do, so its
// bytes never interleave with a receipt's and the port is never rebuilt under it.
void AbrirGavetaImpressora(QPointer<kv::shell::TFrmBackGround> janela) {
  auto aviso = [janela](const QString& texto, const char* tipo) {
    if (janela) janela->ExibirMensagemAviso(texto, QString::fromLatin1(tipo), QStringLiteral("TopCentro"), 4);
  };
  kv::shell::Anonymous([aviso] {
    try {
      auto& servico = kv::printing::ImpressaoPDF();
      std::lock_guard<std::recursive_mutex> g(servico.MutexEnvio());
      auto& impressora = servico.Printer();
      if (!impressora.Ativo() && Trim(impressora.Porta()).empty()) {
        aviso(QStringLiteral("Nenhuma impressora foi encontrada."), "aviso");
        return;
      }
      if (!impressora.Ativo()) impressora.Ativar();
      impressora.AbrirGaveta(1);
    } catch (const std::exception& e) {
      kv::core::DM().RegistrarExcecao(e, "AbrirGaveta", kUnidadeLigacoesPrograma);
      aviso(QStringLiteral("Não foi possível abrir a gaveta: ") + QString::fromStdString(kv::core::MensagemOperador(e)), "erro");
    }
  });
}

}  // namespace

QString LinkKorvessaWeb(const QString& base, const QString& redirect) {
  if (base.trimmed().isEmpty()) return {};
  const auto u = kv::core::Usuario().DadosUsuario();
  auto link = kv::core::TFrontendLink::New();
  link->setEmail(u.Email).setSenha(u.Senha).setEmpresaIdpk(u.EmpresaAbertaIdpk).setRedirect(redirect.toStdString());
  return QString::fromStdString(link->getEncode((base + QStringLiteral("/auth/login")).toStdString()));
}

void LigarEmpresa(kv::shell::TFrmBackGround& janela) {
  QPointer<kv::shell::TFrmBackGround> w(&janela);
  kv::core::Empresa().AlterarGanchos([w](kv::core::TEmpresaGanchos& g) {
    g.AvisoEmpresaNaoEncontrada = [](const std::string& texto) {
      kv::shell::MyShowMessage(QString::fromStdString(texto), [] { kv::core::EncerrarAplicacao(); },
                               QStringLiteral("Fechar"), QStringLiteral("informacao"));
    };
    g.AplicarAbaMenu = [w](const std::string& aba) {
      if (w && aba == "fechada" && w->MenuExpandido()) w->AlternarMenu();
    };
    g.AplicarMenuLateral = [w](const kv::core::TMenuLateral& menu) {
      if (!w) return;
      for (const auto& [entrada, visivel] : menu.visivel) w->Menu().SetVisible(entrada, visivel);
      if (menu.caixaAcimaConfiguracao) w->PosicionarEntradaMenu("lyBtnControleCaixa", "lyBtnConfiguracao", true);
      if (menu.korvessaWebAbaixoConfiguracao) w->PosicionarEntradaMenu("lyBtnAcessarKorvessaWeb", "lyBtnConfiguracao", false);
      if (menu.etiquetasAbaixoProdutos) w->PosicionarEntradaMenu("lyBtnEtiquetas", "lyBtnCadastroProdutos", false);
    };
    g.PreencheCaixaAberto = [] { PreencherCaixaAberto(); };
    // The checkout scale opens once per company load and stays open between weighings. The start-up
    // load runs on a worker, and the scale is used on the main thread only: it is opened there too.
    g.AtivarBalancaCheckout = [] {
      kv::core::RunOnMainThread([] {
        PreencherBalancaDemonstracao();
        kv::scales::DmBalanca().AtivarBalancaCheckout();
      });
    };
    // The fiscal component follows the open company (environment, state, CSC, certificate, folders).
    g.PreencherDadosNfce = [](const std::string& empresaIdpk) { kv::nfce::DmFiscal().PreencherDadosNfce(empresaIdpk); };
    g.LimparConfiguracaoCertificado = [] { kv::nfce::DmFiscal().LimparConfiguracaoCertificado(); };
    g.AtualizarTelaVenda = [w] {
      if (auto* tela = TelaVendaAtiva(w)) {
        kv::sale::AtualizarSessaoPrograma();
        tela->AtualizaStatus();
        tela->CarregarBanner();
      }
    };
    g.FecharAguardando = [w] {
      if (w) w->FecharAguardando();
    };
    // The company load starts the TEF client on a worker when "usa_tef" is "S".
    g.InicializarTef = [] { kv::payment::DmTef().InicializarTef(); };
  });
}

void LigarTef(kv::shell::TFrmBackGround& janela) {
  QPointer<kv::shell::TFrmBackGround> w(&janela);
  auto& dm = kv::payment::DmTef();
  kv::payment::InstalarDialogosTef(dm, [w]() -> QWidget* { return w.data(); }, kv::sale::ContextoPrograma());
  auto& d = dm.Dialogos;
  d.MensagemCliente = [w](const QString& m) {
    if (!w || !w->Route()) return;
    const auto ativa = w->Route()->ActiveFrame();
    const auto* tela = ativa ? dynamic_cast<const QWidget*>(ativa->getReference()) : nullptr;
    if (auto* o = kv::payment::TFrmTefCobranca::DaTelaPagamento(w->Route()->ActiveRoute(), tela))
      o->txtMensagemCliente->setText(m);
  };
  d.ExibirAguardando = [w](const QString& m) {
    kv::core::RunOnMainThread([w, m] { if (w) w->ExibirAguardando(m); }, false);
  };
  d.FecharAguardando = [w] { kv::core::RunOnMainThread([w] { if (w) w->FecharAguardando(); }, false); };
  d.Aviso = [w](const QString& texto, const QString& tipo, int segundos) {
    kv::core::RunOnMainThread([=] { if (w) w->ExibirMensagemAviso(texto, tipo, QStringLiteral("TopCentro"), segundos); },
                              false);
  };
  d.EnviarCobranca = [](const QString& idpk, const QString& tipo) {
    const auto& online = kv::shell::ShellServices().ServidorOnline;
    if (online && !online()) return QString();
    return QString::fromStdString(
        kv::sync::SincronizacaoService().EnviarCobrancaCartaoPix(idpk.toStdString(), tipo.toStdString()));
  };
  // A sale's charge left by a stop and recorded by the TEF start (or the pending question answered
  // "Sim"): the sale goes back to the counter when it holds none, and the operator is told.
  d.CobrancaRecuperada = [w](const QString& venda) {
    kv::core::RunOnMainThread([w, venda] { VoltarVendasCobradas(w, {venda}, false); }, false);
  };
  janela.Shutdown().Set("DmTef", [] { kv::payment::DmTef().DesInilizarTef(); });
  // A card or PIX-by-terminal line of the payment screen, with TEF active, opens the TEF charge.
  kv::sale::CobrancaTefPagamento() = [](QWidget* tela, const kv::sale::TLinhaPagamento& l, const QString& venda,
                                        double valor, kv::sale::TFechouCobrancaTef fechou) -> QWidget* {
    auto* o = new kv::payment::TFrmTefCobranca(kv::sale::ContextoPrograma(), tela);
    o->OnClose = [fechou](kv::payment::TFrmCobrancaPai* p) {
      fechou(p->CobrancaPaga(), p->CobrancaPagaIdpk(), p->TipoCobranca(), p->FinanceiroContaIdpk());
    };
    o->GerarCobrancaTef(venda, kv::payment::kOrigemVenda, l.FormaPgtoIdpk, l.VendaFormaPgtoIdpk, l.ContaIdpk, valor,
                        l.Classificacao);
    return o;
  };
  // A receivable's card charge through the TEF terminal (the receipt's "COBRAR").
  kv::sale::CobrancasIntegradas().Tef = [](QWidget* sobre, const kv::sale::TPedidoCobranca& p,
                                           std::function<void(const kv::sale::TResultadoCobranca&)> aoFechar) {
    auto* o = new kv::payment::TFrmTefCobranca(kv::sale::ContextoPrograma(), sobre);
    o->OnClose = [aoFechar](kv::payment::TFrmCobrancaPai* s) {
      const kv::sale::TResultadoCobranca r = kv::payment::ResultadoCobranca(*s);
      s->hide();
      s->deleteLater();
      if (aoFechar) aoFechar(r);
    };
    o->GerarCobrancaTef(p.OrigemIdpk, p.Origem, p.FormaPgtoIdpk, p.VendaFormaPgtoIdpk, p.ContaIdpk, p.Valor,
                        p.Classificacao);
  };
}

void LigarComandosJanela(kv::shell::TFrmBackGround& janela) {
  QPointer<kv::shell::TFrmBackGround> w(&janela);
  auto& s = kv::shell::ShellServices();
  s.Parametro = [](const QString& chave) {
    return QString::fromStdString(kv::core::Parametros().GetValueByProperty(chave.toStdString()));
  };
  s.AbrirGaveta = [w] { AbrirGavetaImpressora(w); };
  s.LinkKorvessaWeb = [](const QString& redirect) { return LinkKorvessaWeb(kv::shell::GetFrontUrl(), redirect); };
  s.VendaAtual = []() -> std::optional<kv::shell::TVendaFechamento> {
    auto& venda = kv::sale::VendaDoPrograma();
    const QString id = venda.VendaIdpk.trimmed();
    if (id.isEmpty()) return std::nullopt;
    auto& ctx = kv::sale::ContextoPrograma();
    kv::shell::TVendaFechamento f;
    auto q = ctx.Ler("select ven_status from venda where ven_idpk = :id", {{"id", kv::sale::IdOuNulo(id)}});
    if (!q->IsEmpty()) f.status = kv::sale::Texto(*q, "ven_status");
    f.temItens = venda.ExisteItensVenda(id);
    f.parcial = venda.VendaParcial;
    f.transformandoPedido = venda.TransformandoPedidoParaVenda;
    f.cobrancaRecebida = kv::sale::TVenda::ExisteCobrancaRecebidaVenda(ctx, id);
    return f;
  };
  // After a manual synchronisation: the company's numbering, the user's rights and price table and the
  // open cash register, besides what the synchronisation reloads itself.
  auto concluir = s.SincronizarConcluir;
  s.SincronizarConcluir = [concluir, w] {
    auto& empresa = kv::core::Empresa();
    empresa.PreencheDadosEmpresaAberta(kv::core::Usuario().DadosUsuario().EmpresaAbertaIdpk, false);
    // The same company is not loaded again above: its record, as the receive may have changed it.
    try {
      kv::core::RecarregarDadosEmpresa(empresa);
    } catch (const std::exception& e) {
      kv::core::DM().RegistrarExcecao(e, "RecarregarDadosEmpresa", "ligacoes_programa");
    }
    // The top bar kept the name and document read at sign-in until a restart.
    if (w) w->AtualizarExibicaoEmpresa();
    empresa.PreencherDadosEmpresaImpressao();
    empresa.PreencherSequenciaFiscalEmpresaAberta();
    empresa.CarregarPermissoes();
    kv::core::Usuario().BuscarTabelaPrecoUsuarioEmpresa();
    if (concluir) concluir();  // the settings, when the receive brought them
    // Fault mended: the demo scale lives in memory only, and a reload of the settings took its box off the counter.
    PreencherBalancaDemonstracao();
    PreencherCaixaAberto();
  };
  // An automatic run brings the company's record down too: the top bar kept the old name until a restart.
  auto& ui = kv::sync::SincronizacaoUI();
  auto indicador = ui.IndicadorAutomatico;
  ui.IndicadorAutomatico = [indicador, w](bool ativo) {
    if (indicador) indicador(ativo);
    if (ativo) return;
    kv::core::RunOnMainThread([w] {
      try {
        kv::core::RecarregarDadosEmpresa(kv::core::Empresa());
      } catch (const std::exception& e) {
        kv::core::DM().RegistrarExcecao(e, "RecarregarDadosEmpresa", "ligacoes_programa");
      }
      if (w) w->AtualizarExibicaoEmpresa();
    }, false);
  };
}

void LigarNfce(kv::shell::TFrmBackGround& janela) {
  QPointer<kv::shell::TFrmBackGround> w(&janela);
  // A cancelled sale's cash lines are reversed in the open register. A bonus sale, with an NFC-e or
  // not, is reversed with the bonus posting: it has no payment lines, so the sale posting would reverse
  // nothing and leave the cancelled bonus counted in the register.
  kv::nfce::TFrmVendaNfceCancelar::EstornoCaixa() = [](const std::string& venda, bool bonificacao) {
    auto& caixa = kv::sale::CaixaDoPrograma();
    // Fault mended: the log-only posting let a cancel be reported as done with the drawer still counting the sale.
    if (bonificacao)
      caixa.PostarFinanceiroBonificacao(QString::fromStdString(venda), true);
    else
      caixa.PostarFinanceiroVenda(QString::fromStdString(venda), true);
  };
  kv::nfce::TFrmVendaNfceCancelar::CaixaControlado() = [] {
    return kv::core::Parametros().GetValueByProperty("controlar_caixa") == "S";
  };

  // The operations are the fiscal data module's.
  kv::nfce::LigarOperacoesNfce();

  // The system's certificate picker (the settings' A3 certificate), asked from a worker.
  kv::fiscal::SeletorCertificado() = [w](const std::vector<kv::fiscal::TOpcaoCertificado>& opcoes,
                                         const std::string& titulo, const std::string& texto) {
    kv::fiscal::TEscolhaCertificado escolha;
    kv::core::RunOnMainThread(
        [&] { escolha = kv::nfce::EscolherCertificado(w, opcoes, QString::fromStdString(titulo), QString::fromStdString(texto)); },
        true);
    return escolha;
  };

  auto& pagamento = kv::sale::EmissaoNfcePagamento();
  pagamento.Disponivel = [] { return kv::nfce::EmissaoDisponivel(); };
  pagamento.PreencherDadosNfce = [] {
    const auto& preencher = kv::nfce::OperacoesNfce().PreencherDadosNfce;
    if (preencher) preencher(kv::core::Usuario().DadosUsuario().EmpresaAbertaIdpk);
  };
  pagamento.ConfigurarCertificadoCsc = [w](std::function<void()> fechou) {
    auto* tela = new kv::nfce::TFrmCertificadoCscConfigurar(w);
    tela->OnClose = [fechou](kv::nfce::TFrmCertificadoCscConfigurar* t) {
      t->deleteLater();
      if (fechou) fechou();
    };
    tela->Configurar();
  };
  pagamento.EmitirNfce = [w](const QString& venda, const QString& nfce, std::function<void(const QString&)> fechou) {
    auto* painel = new kv::nfce::TFrmNfceEmissao(w);
    painel->OnClose = [fechou](kv::nfce::TFrmNfceEmissao* p) {
      const QString id = p->NfceIdpk();
      p->hide();
      p->deleteLater();
      if (fechou) fechou(id);
    };
    painel->EfetuarNfce(venda, nfce, false);
  };
  pagamento.ExcluirDadosNfce = [](const QString& nfce) { kv::nfce::DmFiscal().ExcluirDadosNfce(nfce.toStdString()); };

  // A card of the NFC-e list opens the sale options with its NFC-e; options still open from an
  // earlier tap are freed first.
  auto aberta = std::make_shared<QPointer<kv::nfce::TFrmVendaOpcoes>>();
  kv::nfce::GanchosListaNfce().AbrirOpcoesNfce = [w, aberta](const kv::nfce::TDadosNfce& d, std::function<void(bool)> fechado) {
    if (*aberta) {
      (*aberta)->hide();
      (*aberta)->deleteLater();
    }
    auto* opcoes = new kv::nfce::TFrmVendaOpcoes(w);
    *aberta = opcoes;
    opcoes->OnClose = [fechado](kv::nfce::TFrmVendaOpcoes* o) {
      const bool atualizar = o->AtualizarLista();
      o->deleteLater();
      if (fechado) fechado(atualizar);
    };
    const QString status = kv::nfce::TagStatusNfce(d.Status);
    opcoes->AbrirOpcoes(d.VendaIdpk, d.NfceIdpk, d.LinkNfce, d.TextoNumero(), status, !d.Pendente, false,
                        d.Status == 2 || d.Status == 5, false, d.NfceRecebimento);
  };
}

void VoltarVendasCobradas(kv::shell::TFrmBackGround* w, const std::vector<QString>& vendasCobradas, bool avisarNoBalcao) {
  try {
    auto& ctx = kv::sale::ContextoPrograma();
    const auto vendas = kv::sale::VendasComCobrancaPaga(ctx, vendasCobradas);
    if (vendas.empty()) return;
    const QString aberta = kv::sale::VendaDoPrograma().VendaIdpk.trimmed();
    if (aberta == vendas.front().Idpk) {  // on the counter already
      if (avisarNoBalcao) ctx.Aviso(kv::sale::TextoCobrancaRecebida(vendas), "aviso", 15);
      return;
    }
    if (!aberta.isEmpty()) {
      ctx.Aviso(avisarNoBalcao ? QStringLiteral("O pagamento da cobrança da venda %1 foi recebido: finalize-a em Pedidos em aberto.")
                                     .arg(vendas.front().Numero)
                               : QStringLiteral("A venda %1 já tem pagamento recebido (cartão ou PIX) e não foi finalizada: "
                                                "finalize-a em Pedidos em aberto.")
                                     .arg(vendas.front().Numero),
                "aviso", 15);
      return;
    }
    kv::sale::VendaARetomar() = vendas.front().Idpk;
    if (auto* tela = TelaVendaAtiva(w)) tela->RetomarVendaPendente();
    ctx.Aviso(avisarNoBalcao ? kv::sale::TextoCobrancaRecebida(vendas) : kv::sale::TextoVendasRetomadas(vendas), "aviso", 15);
  } catch (const std::exception& e) {
    kv::core::DM().RegistrarExcecao(e, "CobrancaRecuperada", "ligacoes_programa");
  }
}

}  // namespace kv::app
