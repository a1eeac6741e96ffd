/*
 * Ties the cash screens to the program's one sale context and register. RegisterCashScreens stores
 * the services, installs on the register the opener built by LigarFuncoesCaixa, and adds two
 * routes whose factories make a new screen at each call. The opener creates the overlay lazily and
 * shares its holder with OverlayDoPrograma, through which the overlay is later read and released.
 */
#include "cash/screens/registro_caixa.h"

#include "cash/screens/frm_caixa.h"
#include "cash/screens/frm_caixa_busca.h"
#include "cash/screens/frm_caixa_funcoes.h"
#include "sale/contexto_programa.h"
#include "shell/screens/frm_background.h"
#include "shell/screens/screen_registry.h"

namespace kv::cash {

TOverlayCaixa LigarFuncoesCaixa(sale::ContextoVenda& ctx, sale::TCaixa& caixa, TServicosCaixa servicos,
                                     std::function<QWidget*()> camada) {
  // One holder per register object: the overlay lives as long as the layer that owns it.
  auto holder = std::make_shared<QPointer<TFrmCaixaFuncoes>>();
  // The opener keeps references to ctx and caixa, so both must outlive it, and caixa must stay at
  // the same address because the opener is stored inside it.
  caixa.AbridorFuncoes = [&ctx, &caixa, servicos, camada, holder](const QString& id, sale::TFuncaoCaixa funcao,
                                                                   std::function<void()> fechar, const QString& lanc) {
    // The QPointer clears itself when the overlay is destroyed with its layer, so the next opening
    // builds a new one.
    if (!*holder) {
      QWidget* pai = camada ? camada() : nullptr;
      if (!pai) return;
      *holder = new TFrmCaixaFuncoes(pai, ctx, caixa, servicos);
      // The main window keeps a (non-owning) pointer to the panel made on its overlay layer.
      if (auto* j = shell::TFrmBackGround::Instance(); j && (j == pai || j->isAncestorOf(pai)))
        j->DefinirFuncoesCaixa(*holder);
    }
    TFrmCaixaFuncoes* f = *holder;
    const auto sincronizar = servicos.SincronizarAgora;
    // Replaced at each opening so that fechar is the one of this call. The flag is set before
    // fechar runs, so fechar can read it, and synchronisation comes last.
    f->FOnClose = [f, &caixa, fechar, sincronizar] {
      caixa.FuncoesAtualizaram = f->FAtualizarExibicao();
      if (fechar) fechar();
      if (caixa.FuncoesAtualizaram && sincronizar) sincronizar();
    };
    f->setFocus();
    f->FuncoesCaixa(id, funcao, lanc);
  };
  return holder;
}

namespace {
TServicosCaixa& Registrados() {
  static TServicosCaixa s;
  return s;
}
}  // namespace

const TServicosCaixa& ServicosCaixaRegistrados() { return Registrados(); }

namespace {
TOverlayCaixa& OverlayDoPrograma() {
  static TOverlayCaixa overlay;
  return overlay;
}
}  // namespace

TFrmCaixaFuncoes* FuncoesCaixaDoPrograma() {
  const auto& o = OverlayDoPrograma();
  return o ? o->data() : nullptr;
}

void LiberarFuncoesCaixa() {
  auto& o = OverlayDoPrograma();
  if (!o || !*o) return;
  // The pointer is saved and the holder emptied before the delete, so code running during
  // destruction already sees no overlay.
  TFrmCaixaFuncoes* f = o->data();
  *o = nullptr;
  delete f;
}

void RegisterCashScreens(TServicosCaixa servicos) {
  Registrados() = servicos;
  sale::ContextoVenda& ctx = sale::ContextoPrograma();
  sale::TCaixa& caixa = sale::CaixaDoPrograma();
  // The layer is looked up at opening time, so registration may come before the main window
  // exists; an opening without a window does nothing.
  OverlayDoPrograma() = LigarFuncoesCaixa(ctx, caixa, servicos, [] {
    auto* j = shell::TFrmBackGround::Instance();
    return j ? j->CamadaSobreposicao() : nullptr;
  });
  shell::RegisterScreen("ROUTE/CAIXA", [servicos](QWidget* host) -> shell::TFrmPai* {
    sale::AtualizarSessaoPrograma();
    return new TFrmCaixa(sale::ContextoPrograma(), sale::CaixaDoPrograma(), servicos, host);
  });
  shell::RegisterScreen("ROUTE/CAIXABUSCA", [](QWidget* host) -> shell::TFrmPai* {
    sale::AtualizarSessaoPrograma();
    return new TFrmCaixaBusca(sale::ContextoPrograma(), sale::CaixaDoPrograma(), host);
  });
}

}  // namespace kv::cash
