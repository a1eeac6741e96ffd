/*
 * Connects the NFC-e list and correction screens to the running program. Each screen receives an
 * environment struct with the shared context and the values or callbacks it needs, so the screen
 * itself does not look up the company or the session. The list gets callbacks, evaluated whenever
 * it asks; the correction screen gets values read once as it opens.
 */
#include "fiscal/nfce/screens/registro_nfce.h"

#include "core/classe_empresa.h"
#include "fiscal/nfce/screens/frm_nfce.h"
#include "fiscal/nfce/screens/frm_ncm_selecionar.h"
#include "fiscal/nfce/screens/frm_nfce_ajustar.h"
#include "sale/contexto_programa.h"
#include "shell/ganchos_inicio.h"
#include "shell/screens/screen_registry.h"

namespace kv::nfce {

void RegisterNfceScreens() {
  shell::RegisterScreen("ROUTE/CUPOMFISCALLISTAGEM", [](QWidget* host) -> shell::TFrmPai* {
    TAmbienteListaNfce amb;
    amb.Contexto = &sale::ContextoPrograma();
    // The session is refreshed before it is read, so the company and user are those of the moment
    // of the call, not of the registration. The last value is true only for the partial NFC-e
    // permission.
    amb.Sessao = [] {
      sale::AtualizarSessaoPrograma();
      const auto& s = sale::ContextoPrograma().Sessao;
      return TSessaoListagemNfce{s.EmpresaAbertaIdpk, s.UsuarioIdpk,
                                 core::Empresa().PermissoesUsuario().Nfce == core::tpParcial};
    };
    amb.PerfilOperador = [] { return core::Empresa().PermissoesUsuario().Perfil == core::perOperador; };
    amb.Hoje = [] { return sale::ContextoPrograma().Agora().date(); };
    amb.VerificarPendenciasEnvio = [] {
      // The hook is tested at each call, so it may be installed after the list was created, or not
      // at all.
      if (shell::GanchosInicio().VerificarPendenciasEnvio) shell::GanchosInicio().VerificarPendenciasEnvio();
    };
    return new TFrmNfce(std::move(amb), host);
  });
}

TFrmNfceAjustar* AbrirAjusteNfce(QWidget* pai, const QString& nfceIdpk, std::function<void(bool emitir)> fechado) {
  auto& ctx = sale::ContextoPrograma();
  if (nfceIdpk.trimmed().isEmpty()) {
    ctx.Aviso(QStringLiteral("Não é possível ajustar pois a NFC-e nem chegou ser gerada!"), "aviso", 4);
    return nullptr;
  }
  const auto empresa = core::Empresa().DadosEmpresa();
  const auto atalhos = core::Empresa().AtalhosVenda();
  TAmbienteAjusteNfce amb;
  amb.Contexto = &ctx;
  // Only the code "3" counts as the normal regime; any other value, an empty one included, gives
  // false.
  amb.RegimeNormal = empresa.Crt == "3";
  amb.UfEmpresa = QString::fromStdString(empresa.Uf);
  amb.AtalhoVoltar = QString::fromStdString(core::Empresa().AtalhosGerais().AtalhoVoltar);
  amb.AtalhoEmitirNfce = QString::fromStdString(atalhos.AtalhoEmitirNfce);
  amb.AtalhoVerRejeicao = QString::fromStdString(atalhos.AtalhoVerRejeicao);
  amb.AtalhoSalvarItem = QString::fromStdString(atalhos.AtalhoSalvarItem);
  auto* tela = new TFrmNfceAjustar(std::move(amb), pai);
  // The operator's choice is copied before the screen is scheduled for deletion. deleteLater only
  // queues the deletion, so `t` stays valid while `fechado` runs.
  tela->OnClose = [fechado](TFrmNfceAjustar* t) {
    const bool emitir = t->EmitirNfce;
    t->deleteLater();
    if (fechado) fechado(emitir);
  };
  // Called after OnClose is set, so that a close during loading would still reach the caller.
  tela->AjustarNfce(nfceIdpk.trimmed());
  return tela;
}

}  // namespace kv::nfce
