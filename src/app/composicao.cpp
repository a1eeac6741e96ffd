#include "app/composicao.h"

#include <QImage>
#include <algorithm>
#include <stdexcept>

#include "cash/screens/registro_caixa.h"
#include "core/classe_empresa.h"
#include "app/ligacao_cobrancas.h"
#include "app/ligacoes_programa.h"
#include "backoffice/screens/registro_backoffice.h"
#include "core/db/query.h"
#include "core/dm.h"
#include "core/porta_serial.h"
#include "core/classe_usuario.h"
#include "core/classe_banner.h"
#include "sale/classe_caixa.h"
#include "core/conectividade.h"
#include "core/imagens.h"
#include "core/classe_parametros.h"
#include "fiscal/nfce/listas_fiscais.h"
#include "payment/cobranca_manual.h"
#include "printing/documentos_impressao.h"
#include "printing/krv_pos_printer.h"
#include "printing/screens/frm_pdf.h"
#include "printing/screens/frm_korvessa_impressao_baixar.h"
#include "core/resource_thread.h"
#include "fiscal/nfce/screens/registro_nfce.h"
#include "core/resource_device.h"
#include "fiscal/nfce/dm_fiscal.h"
#include "sale/classe_venda.h"
#include "sale/contexto_programa.h"
#include "sale/pendencias_inicio.h"
#include "fiscal/nfce/consulta_inicio.h"
#include "sale/screens/frm_cliente_cadastro.h"
#include "sale/screens/registro_clientes.h"
#include "sale/screens/registro_venda.h"
#include "sale/screens/servicos_pedido.h"
#include "scales/modulo_balanca.h"
#include "shell/ganchos_inicio.h"
#include "shell/shell_services.h"
#include "shell/screens/frm_background.h"
#include "shell/screens/frm_login.h"
#include "shell/screens/inicio_servicos.h"
#include "shell/screens/programa.h"
#include "shell/screens/screen_registry.h"
#include "sync/screens/ligacao_sincronizacao.h"
#include "sync/classe_sincronizacao.h"
#include "sync/sincronizacao_global.h"
#include "sync/sincronizacao_parent.h"
#include "sync/sincronizacao_transacoes.h"
#include "sync/sincronizacao_ui.h"

namespace kv::app {

namespace {

// The picture cache keeps product photos as small copies of exactly the size the tiles show.
bool RedimensionarComQt(const std::string& origem, const std::string& destino, int largura, int altura) {
  const QImage imagem(QString::fromStdString(origem));
  if (imagem.isNull() || largura <= 0 || altura <= 0) return false;
  return imagem.scaled(largura, altura, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
      .save(QString::fromStdString(destino));
}

// What the cash functions overlay and the cash-register screen use of the rest of the program.
kv::cash::TServicosCaixa ServicosCaixa() {
  kv::cash::TServicosCaixa s;
  s.PermitirSincronizacaoAutomatica = [](bool permitir) { kv::core::DM().PermitirSincronizacaoAutomatica = permitir; };
  s.AbrirGaveta = [] {
    if (auto* j = kv::shell::TFrmBackGround::Instance()) j->AbrirGaveta();
  };
  s.VerificarPendenciasEnvio = [] {
    if (kv::shell::GanchosInicio().VerificarPendenciasEnvio) kv::shell::GanchosInicio().VerificarPendenciasEnvio();
  };
  s.SincronizarAgora = [] {
    if (auto* j = kv::shell::TFrmBackGround::Instance()) j->btnSincronizarClick();
  };
  // The server is asked whether the operator has an open register there, after the registers
  // waiting on the device went up when asked; offline is said without asking.
  s.ConsultarCaixaAbertoServidor = [](bool enviarCaixas) {
    const auto& online = kv::shell::ShellServices().ServidorOnline;
    if (!(online && online())) return kv::cash::TConsultaCaixaServidor::Offline;
    kv::sync::SincronizacaoService().PrepararEnvio();
    auto& caixa = kv::sync::Sincronizacao().Caixa();
    if (enviarCaixas) caixa.PostPut("");
    bool aguardando = false;
    if (caixa.GetCaixaAberto(kv::core::Usuario().DadosUsuario().Idpk, &aguardando))
      return kv::cash::TConsultaCaixaServidor::Encontrado;
    return aguardando ? kv::cash::TConsultaCaixaServidor::AguardandoEnvio : kv::cash::TConsultaCaixaServidor::Nenhum;
  };
  return s;
}

// What the transaction synchronisers need of the sale domain: the open sale, the order a sale on
// screen was split from, and the domain's own routines, run on the engine's connection.
void LigarVendaSincronizacao() {
  auto& g = kv::sync::GanchosVendaSinc();
  g.VendaAberta = [] { return kv::sale::VendaAbertaPublicadaComChave(); };
  g.OrigemAlterada = [](const std::string& antigo, const std::string& novo) {
    kv::core::RunOnMainThread([antigo, novo] {
      auto& venda = kv::sale::VendaDoPrograma();
      if (venda.OrigemIdpk.toStdString() == antigo) venda.OrigemIdpk = QString::fromStdString(novo);
    }, false);
  };
  auto contexto = [](kv::db::Connection& c, kv::db::Transaction& t) {
    kv::sale::ContextoVenda ctx(c, c, t);
    ctx.Notificador = &kv::sale::NotificadorDoPrograma();
    return ctx;
  };
  g.ExcluirVendasVazias = [contexto](kv::db::Connection& c, kv::db::Transaction& t, const std::string& aberta) {
    auto ctx = contexto(c, t);
    kv::sale::TVenda::ExcluirVendasVazias(ctx, QString::fromStdString(aberta));
  };
  g.ExisteCobrancaPendenteVenda = [contexto](kv::db::Connection& c, kv::db::Transaction& t, const std::string& venda) {
    auto ctx = contexto(c, t);
    return kv::sale::TVenda::ExisteCobrancaPendenteVenda(ctx, QString::fromStdString(venda));
  };
  g.ExcluirVendasComIdpkNegativo = [contexto](kv::db::Connection& c, kv::db::Transaction& t, const std::string& chave) {
    auto ctx = contexto(c, t);
    kv::sale::TVenda::ExcluirVendasComIdpkNegativo(ctx, QString::fromStdString(chave));
  };
  // A sale the counter lets go of (an order saved with F12, a sale finished offline) waits for upload
  // from that moment: the top bar says so now, not at the next automatic cycle.
  kv::sale::AoLiberarVendaAberta() = [] {
    kv::core::TMyThread::Anonymous([] {
      try {
        if (kv::shell::GanchosInicio().VerificarPendenciasEnvio) kv::shell::GanchosInicio().VerificarPendenciasEnvio();
      } catch (const std::exception& e) {
        kv::core::DM().RegistrarExcecao(e, "VerificarPendenciasEnvio", "composicao");
      }
    });
  };
}

// What the order screens use of the synchronisation: the automatic cycles' permission, the online
// test and the order's upload and the orders' receive, on the screens' workers.
void LigarServicosPedido() {
  auto& s = kv::sale::ServicosPedido();
  s.PermitirSincronizacaoAutomatica = [](bool permitir) { kv::core::DM().PermitirSincronizacaoAutomatica = permitir; };
  s.ServidorOnline = [] {
    const auto& online = kv::shell::ShellServices().ServidorOnline;
    return online && online();
  };
  s.EnviarVenda = [](const QString& venda, const QString& aberta) {
    kv::sync::SincronizacaoService().EnviarVenda(venda.toStdString(), aberta.toStdString());
  };
  s.BuscarAlteracoesPedidos = [](const QDateTime& desde) {
    auto& servico = kv::sync::SincronizacaoService();
    servico.BuscarAlteracoesPedidos(desde);
    return servico.AtualizarTela.exchange(false);
  };
  s.DataSincronizacao = [] { return kv::sync::SincronizacaoService().DataSincronizacao; };
}

// The documents of a finished sale, in the order the finished-sale screen shows and prints them:
// the NFC-e's receipt when the sale has one, else the sale or order receipt (two copies when so
// configured), then the documents of each payment line (card and PIX receipts, store-credit
// receipts and booklets) in the lines' order.
std::vector<kv::sale::TDocumentoVendaFinalizada> DocumentosVendaFinalizada(const QString& venda, const QString& nfce,
                                                                            QWidget* parent) {
  using kv::sale::TTipoDocumentoFinalizada;
  std::vector<kv::sale::TDocumentoVendaFinalizada> r;
  const auto acrescentar = [&](const std::shared_ptr<kv::printing::TDocumento>& d) {
    if (!d || !d->Frame) return;
    kv::sale::TDocumentoVendaFinalizada doc;
    doc.Titulo = QString::fromStdString(d->Text);
    if (d->TipoImpressao == kv::printing::TTipoImpressao::dtDocumentos) {
      switch (d->TipoDocumentos) {
        case kv::printing::TTipoDocumentos::tcPix: doc.Tipo = TTipoDocumentoFinalizada::ComprovantePix; break;
        case kv::printing::TTipoDocumentos::tcCartao: doc.Tipo = TTipoDocumentoFinalizada::ComprovanteCartao; break;
        case kv::printing::TTipoDocumentos::tcCrediario: doc.Tipo = TTipoDocumentoFinalizada::ComprovanteCrediario; break;
        case kv::printing::TTipoDocumentos::tcCarne: doc.Tipo = TTipoDocumentoFinalizada::Carne; break;
        case kv::printing::TTipoDocumentos::tcValeCredito: doc.Tipo = TTipoDocumentoFinalizada::ValeCredito; break;
      }
    }
    // The preview column is about 300 pixels wide.
    const double largura = std::max(1.0, static_cast<double>(d->Frame->Pagina.Largura));
    doc.Pagina = new kv::printing::TPaginaWidget(parent, d->Frame, std::min(1.4, 300.0 / largura));
    doc.Documento = d;
    r.push_back(std::move(doc));
  };
  // A receipt that fails keeps the documents built before it (a second copy failing dropped the first).
  try {
    if (!nfce.isEmpty()) {
      auto d = kv::printing::DocumentoNfce(nfce.toStdString());
      if (!d) throw kv::sale::EDocumentosIncompletos("Não foi possível gerar o documento \"NFC-e\".", std::move(r));
      acrescentar(d);
    } else {
      auto& atual = kv::sale::VendaDoPrograma();
      const bool pedido = atual.VendaIdpk == venda && atual.ModoFechamento == kv::sale::TModoFechamento::mfPedido;
      const bool duas = kv::core::Parametros().GetValueByProperty(pedido ? "imprimir_segunda_via_pedido"
                                                                         : "imprimir_segunda_via_venda") == "S";
      for (int via = 1; via <= (duas ? 2 : 1); ++via) {
        auto d = kv::printing::DocumentoVenda(venda.toStdString(), duas ? via : 1, nullptr, pedido, duas);
        if (!d)
          throw kv::sale::EDocumentosIncompletos(pedido ? "Não foi possível gerar o documento \"Pedido\"."
                                                        : "Não foi possível gerar o documento \"Venda\".",
                                                 std::move(r));
        acrescentar(d);
      }
    }
  } catch (kv::sale::EDocumentosIncompletos&) {
    throw;
  } catch (const std::exception& e) {
    throw kv::sale::EDocumentosIncompletos(e.what(), std::move(r));
  }
  // The documents of its payment lines; one that fails is left out and the others go on. With an
  // NFC-e the lines are the NFC-e's own; a sale's lines count while the sale is not cancelled.
  const auto registrar = [](const char* tag, const std::exception& e) {
    if (kv::shell::ShellServices().RegistrarExcecao)
      kv::shell::ShellServices().RegistrarExcecao(QString::fromLatin1(tag), QStringLiteral("frame.venda.finalizada"),
                                                  QString::fromUtf8(e.what()));
  };
  std::vector<kv::printing::TLinhaPagamentoImpressao> linhas;
  try {
    linhas = kv::printing::LinhasPagamentoVendaFinalizada(venda.toStdString(), nfce.toStdString());
  } catch (const std::exception& e) {
    registrar(nfce.isEmpty() ? "MontarDocumentos/ConsultaCobrancaVenda" : "MontarDocumentos/ConsultaCobrancaNfce", e);
  }
  try {
    int n = 0;
    for (auto l : linhas) {
      l.tagCarnePix = "MontarDocumentos/CarnePix";
      for (auto& d : kv::printing::DocumentosPagamento(l, ++n)) acrescentar(d);
    }
  } catch (const std::exception& e) {
    registrar("MontarDocumentos", e);
  }
  return r;
}

// The checkout scale: its settings, toasts and log, and the sale screen's two functions.
void LigarBalanca() {
  // The serial ports' notes on Linux limits go to the log once.
  kv::core::AvisoSerial() = [](const std::string& texto) { kv::core::DM().RegistrarExcecao(texto, "PortaSerial", "UModuloBalanca"); };
  auto& dm = kv::scales::DmBalanca();
  dm.LerParametro = [](const std::string& chave) { return kv::core::Parametros().GetValueByProperty(chave); };
  // The toast is queued to the main thread, so it shows after the step that opened the scale.
  dm.MostrarAviso = [](const QString& texto, const QString& tipo, const QString& posicao, int segundos) {
    kv::core::RunOnMainThread([=] {
      if (auto* j = kv::shell::TFrmBackGround::Instance()) j->ExibirMensagemAviso(texto, tipo, posicao, segundos);
    }, false);
  };
  dm.RegistrarLog = [](const std::string& causa, const std::string& funcao) {
    kv::core::DM().RegistrarExcecao(causa, funcao, "UModuloBalanca");
  };
  auto& venda = kv::sale::BalancaVenda();
  venda.BalancaAtivada = [] { return kv::scales::DmBalanca().BalancaAtivada(); };
  venda.LerPesoBalanca = [](double& peso, QString& resposta) {
    return kv::scales::DmBalanca().LerPesoParaVenda(peso, resposta);
  };
}

}  // namespace

void ConcluirPendenciasDoInicio(const std::vector<QString>& vendasCobradas, const std::vector<QString>& vendasAguardando,
                                const std::vector<QString>& vendasSemCodigo) {
  try {
    auto& ctx = kv::sale::ContextoPrograma();
    // The sale open at the counter when the program stopped, and those whose charge was recorded now.
    std::vector<QString> candidatas{kv::sale::VendaAbertaAnterior()};
    candidatas.insert(candidatas.end(), vendasCobradas.begin(), vendasCobradas.end());
    const kv::sale::TPendenciasInicio p =
        kv::sale::ConcluirPendenciasInicio(ctx, kv::sale::CaixaDoPrograma(), candidatas, vendasAguardando, vendasSemCodigo);
    // The first paid (or still charged) sale goes back to the counter, which opens it when it is shown.
    if (!p.Retomar.empty() && kv::sale::VendaDoPrograma().VendaIdpk.isEmpty())
      kv::sale::VendaARetomar() = p.Retomar.front().Idpk;
    if (!p.Vazia()) {
      const QString texto = kv::sale::TextoPendenciasInicio(p);
      ctx.Aviso(texto, p.Pendentes.empty() && !p.AvisoCaixa && p.Retomar.empty() ? "sucesso" : "aviso", 15);
    }
  } catch (const std::exception& e) {
    kv::core::DM().RegistrarExcecao(e, "ConcluirPendenciasInicio", "composicao");
  }
  // A charge still waiting is asked for until it ends: paid later, it was never noticed.
  if (!vendasAguardando.empty()) AcompanharCobrancasAguardando();
}

void PrepararPrograma() {
  kv::sync::InstalarVerificadorInternet();
  kv::core::DefinirRedimensionadorImagem(RedimensionarComQt);
  LigarBalanca();
  // The one fiscal data module, with the technical responsible's data of this installation.
  kv::nfce::CriarDmFiscal().ResponsavelTecnico =
      kv::nfce::CarregarResponsavelTecnico(kv::core::PegarDiretorioAplicacao() + "responsavel_tecnico.json");
  // The data module holds the receipt printer with its initial settings; the driver lives above core.
  kv::core::TDM::SetPosPrinterFactory([](const kv::core::KrvPosPrinterConfig&) {
    auto p = std::make_shared<kv::printing::TKrvPosPrinter>();
    kv::printing::AplicarConfiguracaoPadrao(*p);
    return p;
  });
  // Screens of every subsystem are registered before the window registers its routes.
  kv::shell::RegisterShellScreens();
  kv::sale::RegisterSaleScreens();
  kv::sale::RegisterClienteScreens();
  kv::shell::RegisterInicioScreens();
  kv::sync::RegisterSyncScreens();
  kv::printing::RegisterPrintingScreens();
  // The print centre: the documents of a sale, an NFC-e, a return or a credit voucher.
  kv::printing::RegistrarCentralImpressao();
  kv::printing::RegistrarDocumentosLayouts();
  kv::cash::RegisterCashScreens(ServicosCaixa());
  // The register printouts: the printing subsystem's cash layouts and print loop.
  kv::cash::ServicosImpressaoCaixa() = kv::cash::ImpressaoCaixaPelosLayouts();
  kv::backoffice::RegisterBackofficeScreens();
  // The NFC-e list (side menu "Cupons Fiscais (NFC-e)").
  kv::nfce::RegisterNfceScreens();
}

void LigarPrograma(kv::shell::TFrmBackGround& janela) {
  kv::shell::LigarServicos(janela);
  kv::shell::LigarInicio(janela);
  // The sale domain's copy of the session follows the open user and company.
  // After each company load, before the counter opens: sales whose NFC-e was authorised but whose
  // finishing was cut short are finished, and a half-closed register is reported to the operator.
  // Charges a stop left unrecorded are settled with their peers first (on the load's worker), so
  // that a sale paid meanwhile is put back in front of the cashier with the rest.
  kv::shell::GanchosInicio().AlimentarComponentePdf = [] { kv::printing::ImpressaoPDF().AlimentarComponentePdf(); };
  kv::shell::GanchosInicio().SessaoAlterada = [] {
    kv::sale::AtualizarSessaoPrograma();
    const std::string empresa = kv::core::Usuario().DadosUsuario().EmpresaAbertaIdpk;
    auto pendencias = [empresa] {
      // A note sent without its answer stored (the program stopped in between) is asked for first: found
      // authorised, its sale is completed below like any other.
      kv::nfce::ConsultarNfcesSemRespostaDoInicio(empresa);
      TCobrancasDoInicio cobrancas;
      try {
        cobrancas = AcertarCobrancasDoInicio();
      } catch (const std::exception& e) {
        kv::core::DM().RegistrarExcecao(e, "AcertarCobrancasDoInicio", "composicao");
      }
      kv::core::RunOnMainThread(
          [cobrancas] { ConcluirPendenciasDoInicio(cobrancas.Pagas, cobrancas.Aguardando, cobrancas.SemCodigo); }, true);
    };
    // The company picker calls this on the main thread: the authority and the charge peers may each
    // take their whole time-out, so there the questions go to a worker and the window stays live.
    if (kv::core::IsMainThread())
      kv::core::TMyThread::Anonymous(pendencias);
    else
      pendencias();
  };
  kv::sync::LigarSincronizacao(janela);
  // The open sale: no company switch under it, and the synchronisation's sends leave it alone.
  kv::shell::ShellServices().VendaAberta = [] { return !kv::sale::VendaAbertaPublicada().empty(); };
  kv::sync::SincronizacaoUI().VendaAbertaIdpk = [] { return kv::sale::VendaAbertaPublicada(); };
  LigarVendaSincronizacao();
  LigarServicosPedido();
  // The checkout scale goes with the window: its port closes when the window is destroyed.
  QObject::connect(&janela, &QObject::destroyed, [] { kv::scales::DmBalanca().Fechar(); });
  // The shutdown frees the process-wide objects through their owners' releases, before the data
  // module they read goes.
  janela.Shutdown().Set("FuncoesCaixa", [&janela] {
    // The panel the window keeps, then whatever the cash unit still holds (a panel made elsewhere).
    delete janela.FuncoesCaixa();
    kv::cash::LiberarFuncoesCaixa();
  });
  // The print service lets its receipt printer and the system's printers go.
  janela.Shutdown().Set("ImpressaoPDF", [] {
    kv::printing::ImpressaoPDF().DefinirPosPrinter(nullptr);
    kv::printing::ImpressaoPDF().DefinirImpressorasSistema(nullptr);
  });
  // The sale leaves memory without being published again: the file of the sale open at the counter
  // still names it for the next run.
  janela.Shutdown().Set("Venda", [] {
    auto& venda = kv::sale::VendaDoPrograma();
    venda.PublicarIdpk = false;
    venda.LimparDadosVenda();
  });
  janela.Shutdown().Set("Banner", [] { kv::core::Banner().LimparUrl(); });
  janela.Shutdown().Set("Caixa", [] { kv::sale::CaixaDoPrograma().LimparDadosCaixa(); });
  // The open company's data and its configuration (with the card-machine account) leave memory.
  janela.Shutdown().Set("Empresa", [] {
    auto& empresa = kv::core::Empresa();
    empresa.LimparDadosMaquininhaPos();
    empresa.AlterarConfiguracoes([](kv::core::TConfiguracoes& c) { c = {}; });
    empresa.AlterarDadosEmpresa([](kv::core::TDadosEmpresa& d) { d = {}; });
  });
  janela.Shutdown().Set("Usuario", [] { kv::core::Usuario().LimparUsuario(); });
  // The printing module closes the receipt printer's port.
  janela.Shutdown().Set("DmImpressao", [] {
    const auto impressora = kv::core::DM().KrvPosPrinter;
    if (impressora && impressora->Ativo()) impressora->Desativar();
  });
  janela.Shutdown().Set("DmFiscal", [] { kv::nfce::DmFiscal().LimparConfiguracaoCertificado(); });
  // Each company load prepares the main printer (port, model, spacing) from the settings.
  kv::core::Empresa().AlterarGanchos(
      [](kv::core::TEmpresaGanchos& g) { g.ConfigurarImpressao = [] { kv::printing::ConfigurarImpressoraPrincipal(); }; });
  // A new customer's document is first looked up on the server, when it can be reached.
  kv::sale::TFrmClienteCadastro::DocumentoExisteNoServidor() = [](const std::string& documento) {
    if (!kv::core::TemInternet()) return false;
    return kv::sync::DocumentoClienteNoServidor(kv::core::Usuario().DadosUsuario().EmpresaAbertaIdpk, documento);
  };
  // The company load's hooks and the window's commands (drawer, web back office, close questions).
  LigarEmpresa(janela);
  LigarTef(janela);
  LigarComandosJanela(janela);
  LigarNfce(janela);
  // The integrated charges the payment screen offers, and the view of a recorded charge.
  LigarCobrancas();
  // The card networks offered when a card payment's data is typed in by hand.
  kv::payment::RedesCartao() = [] { return kv::nfce::MontarJsonRedesCartao(); };
  // A PIX payment typed in without its acquirer names the installation's PIX service, as its NFC-e does.
  kv::payment::CnpjCredenciadoraPixPadrao() = [] {
    return QString::fromStdString(kv::nfce::DmFiscal().ResponsavelTecnico.CnpjServicoPix);
  };
  // The finished sale shows and prints its documents through the print service.
  kv::sale::ImpressaoVendaFinalizada().MontarDocumentos = DocumentosVendaFinalizada;
  kv::sale::ImpressaoVendaFinalizada().ImprimirDocumentos = [](std::vector<std::shared_ptr<void>> documentos,
                                                               std::function<void(bool)> fim) {
    kv::printing::TListaDocumentos docs;
    for (auto& d : documentos)
      if (d) docs.push_back(std::static_pointer_cast<kv::printing::TDocumento>(d));
    if (docs.empty()) {
      fim(false);
      return;
    }
    kv::printing::ImprimirDocumentos(
        docs, [fim](const kv::printing::TResultadoImpressao& r) { fim(r.sucesso); },
        kv::printing::OpcoesImpressaoVendaFinalizada());
  };
}

}  // namespace kv::app
