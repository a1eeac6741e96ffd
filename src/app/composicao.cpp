#include "app/composicao.h"

#include <QImage>

#include "core/classe_empresa.h"
#include "core/dm.h"
#include "core/classe_usuario.h"
#include "core/conectividade.h"
#include "core/imagens.h"
#include "printing/documentos_impressao.h"
#include "printing/krv_pos_printer.h"
#include "printing/screens/frm_pdf.h"
#include "printing/screens/frm_korvessa_impressao_baixar.h"
#include "sale/contexto_programa.h"
#include "sale/screens/frm_cliente_cadastro.h"
#include "sale/screens/registro_clientes.h"
#include "sale/screens/registro_venda.h"
#include "shell/ganchos_inicio.h"
#include "shell/shell_services.h"
#include "shell/screens/frm_background.h"
#include "shell/screens/frm_login.h"
#include "shell/screens/inicio_servicos.h"
#include "shell/screens/programa.h"
#include "shell/screens/screen_registry.h"
#include "sync/screens/ligacao_sincronizacao.h"
#include "sync/sincronizacao_global.h"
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

}  // namespace

void PrepararPrograma() {
  kv::core::DefinirRedimensionadorImagem(RedimensionarComQt);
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
}

void LigarPrograma(kv::shell::TFrmBackGround& janela) {
  kv::shell::LigarServicos(janela);
  kv::shell::LigarInicio(janela);
  // The sale domain's copy of the session follows the open user and company.
  kv::shell::GanchosInicio().SessaoAlterada = [] { kv::sale::AtualizarSessaoPrograma(); };
  kv::sync::LigarSincronizacao(janela);
  // The open sale: no company switch under it, and the synchronisation's sends leave it alone.
  kv::shell::ShellServices().VendaAberta = [] { return !kv::sale::VendaAbertaPublicada().empty(); };
  kv::sync::SincronizacaoUI().VendaAbertaIdpk = [] { return kv::sale::VendaAbertaPublicada(); };
  // Each company load prepares the main printer (port, model, spacing) from the settings.
  kv::core::Empresa().AlterarGanchos(
      [](kv::core::TEmpresaGanchos& g) { g.ConfigurarImpressao = [] { kv::printing::ConfigurarImpressoraPrincipal(); }; });
  // A new customer's document is first looked up on the server, when it can be reached.
  kv::sale::TFrmClienteCadastro::DocumentoExisteNoServidor() = [](const std::string& documento) {
    if (!kv::core::TemInternet()) return false;
    return kv::sync::DocumentoClienteNoServidor(kv::core::Usuario().DadosUsuario().EmpresaAbertaIdpk, documento);
  };
}

}  // namespace kv::app
