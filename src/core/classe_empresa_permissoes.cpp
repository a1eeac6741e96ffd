// The logged user's profile and rights in the open company, and the side-menu entries they show.
#include "core/classe_empresa.h"
#include "core/classe_usuario.h"
#include "core/dm.h"
#include "core/formato_br.h"

namespace kv::core {

namespace {

// Numeric ids are bound as 64-bit integers and others as text.
db::Value Id(const std::string& id) {
  long long n = 0;
  if (TryStrToInt64(id, n)) return db::Value(n);
  return db::Value(id);
}

// A right of a column that knows 0 (denied), 1 (granted) and, when `parcial`, 2 (partial); its menu
// entries follow it when `entradas` is set. Other values change nothing.
void Aplicar(int valor, TTipoPermissao& direito, bool parcial, TMenuLateral& menu,
             std::initializer_list<const char*> entradas, bool esconderBloqueado = true) {
  if (valor == 0) {
    direito = tpBloqueado;
    // With esconderBloqueado false the right is still denied, but the entry keeps the visibility
    // it had before.
    if (esconderBloqueado)
      for (const char* e : entradas) menu.visivel[e] = false;
  } else if (valor == 1) {
    direito = tpLiberado;
    for (const char* e : entradas) menu.visivel[e] = true;
  } else if (valor == 2 && parcial) {
    direito = tpParcial;
    for (const char* e : entradas) menu.visivel[e] = true;
  }
}

}  // namespace

// Builds the new rights and menu on copies and publishes them only after everything has been read,
// so a failing query leaves both unchanged. Without an open company or a logged user it returns
// before touching anything.
void TEmpresa::CarregarPermissoes() {
  const std::string empresa = DadosEmpresa().Idpk;
  const std::string usuario = Usuario().DadosUsuario().Idpk;
  if (empresa.empty() || usuario.empty()) return;
  try {
    auto q = CriarQuery(&DM().conexaoLeitura, nullptr, "");
    // The outer join keeps the user's link to the company even when the user type has no
    // permission row; the upp_ columns are then NULL.
    q->SetSQL(
        "select use_usuario_idpk, upp.* from usuario_empresa left outer join usuario_tipo_permissao upp "
        "on upp.upp_usuario_tipo_idpk = use_usuario_tipo_idpk where use_empresa_idpk = :empresa and "
        "use_usuario_idpk = :usuario");
    q->ParamByName("empresa").SetValue(Id(empresa));
    q->ParamByName("usuario").SetValue(Id(usuario));
    q->Open();
    // No row, no such column and NULL all read as 0, which Aplicar takes as denied. A user with no
    // link to the company therefore gets the rights handled by Aplicar blocked.
    auto col = [&](const char* name) -> int {
      if (q->Eof()) return 0;
      db::Field* f = q->FindField(name);
      return f && !f->IsNull() ? f->AsInteger() : 0;
    };
    const int tipo = col("upp_usuario_tipo_idpk");

    TPermissoesUsuario p = PermissoesUsuario();
    TMenuLateral menu = MenuLateral();
    // Type 1 does not consult the permission columns: every right is granted and the listed
    // entries are shown.
    if (tipo == 1) {
      p.Perfil = perAdministrador;
      for (TTipoPermissao* d : {&p.Clientes, &p.Produtos, &p.VendasPedidos, &p.ContasReceber, &p.Pix, &p.Cartao,
                                &p.Nfce, &p.Gerencial, &p.Devolucao, &p.ValeCredito, &p.Autenticacao,
                                &p.Configuracao})
        *d = tpLiberado;
      for (const char* e : {"lyBtnVenda", "lyBtnConsultarPedidos", "lyBtnConsultarVendas", "lyBtnConsultarCupons",
                            "lyBtnDevolucao", "lyBtnValeCredito", "lyBtnCadastroClientes", "lyBtnCadastroProdutos",
                            "lyBtnCrediario", "lyBtnGerencial", "lyBtnAcessarKorvessaWeb"})
        menu.visivel[e] = true;
    } else {
      static const TPerfil kPerfis[] = {perGerente,        perComprador, perFinanceiro,    perFinanceiroAvan,
                                        perVendedor,       perVendedorAvan, perAplicativoInt, perOperador};
      // Types 2 to 9 index the table from 0, so 2 gives perGerente and 9 gives perOperador. The
      // range check keeps the index inside the eight elements; another type leaves the profile
      // unchanged.
      if (tipo >= 2 && tipo <= 9) p.Perfil = kPerfis[tipo - 2];

      Aplicar(col("upp_venda_venda"), p.VendasPedidos, true, menu, {"lyBtnConsultarVendas", "lyBtnConsultarPedidos"});
      // An empty list means that the right changes but no side-menu entry follows it.
      Aplicar(col("upp_financeiro_pix"), p.Pix, false, menu, {});
      Aplicar(col("upp_financeiro_cartao"), p.Cartao, false, menu, {});
      Aplicar(col("upp_fiscal_nfce"), p.Nfce, true, menu, {"lyBtnConsultarCupons"});
      Aplicar(col("upp_venda_devolucao"), p.Devolucao, true, menu, {"lyBtnDevolucao"});
      // A denied voucher right does not hide its entry (the server's data decides what it offers).
      Aplicar(col("upp_financeiro_vale_credito"), p.ValeCredito, true, menu, {"lyBtnValeCredito"}, false);
      Aplicar(col("upp_cadastro_cliente"), p.Clientes, true, menu, {"lyBtnCadastroClientes"});
      Aplicar(col("upp_cadastro_produto"), p.Produtos, false, menu, {"lyBtnCadastroProdutos"});
      Aplicar(col("upp_financeiro_conta_receber"), p.ContasReceber, false, menu, {"lyBtnCrediario"});
      // This needs the profile set above. For an operator the report column is not read at all: a
      // stored 1 would still leave the right blocked and the entry hidden.
      if (p.Perfil == perOperador) {
        p.Gerencial = tpBloqueado;
        menu.visivel["lyBtnGerencial"] = false;
      } else {
        Aplicar(col("upp_relatorio_venda"), p.Gerencial, true, menu, {"lyBtnGerencial"});
      }
      Aplicar(col("upp_configuracao_configuracao"), p.Configuracao, false, menu, {});
      const int acesso = col("upp_sistema_acesso");
      // Unlike in Aplicar, 0 grants access here, so a NULL column also shows the entry. Only other
      // values, such as 2, block it.
      if (acesso == 0 || acesso == 1) {
        p.Autenticacao = tpLiberado;
        menu.visivel["lyBtnAcessarKorvessaWeb"] = true;
        menu.korvessaWebAbaixoConfiguracao = true;
      } else {
        p.Autenticacao = tpBloqueado;
        menu.visivel["lyBtnAcessarKorvessaWeb"] = false;
      }
      auto aberto = [](TTipoPermissao t) { return t == tpLiberado || t == tpParcial; };
      // Has to follow the Aplicar calls, because it combines their results: with orders blocked
      // and NFC-e partial the sale entry is still shown.
      menu.visivel["lyBtnVenda"] = aberto(p.VendasPedidos) || aberto(p.Nfce);
    }
    // Set for every type, outside the branches, so the entry is hidden again when a user of type 4
    // or above follows one of type 1 to 3.
    const bool etiquetas = tipo == 1 || tipo == 2 || tipo == 3;
    menu.visivel["lyBtnEtiquetas"] = etiquetas;
    menu.etiquetasAbaixoProdutos = etiquetas;

    {
      // The block ends before AtualizarMenu, so the mutex is not held during that call.
      std::lock_guard<std::mutex> lock(mu_);
      permissoes_ = p;
    }
    // Replaces the whole menu state with the copy, including entries this load did not touch,
    // which the copy carried over.
    AtualizarMenu([&menu](TMenuLateral& m) { m = menu; });
  } catch (const std::exception& e) {
    DM().RegistrarExcecao(e, "CarregarPermissoes", "classe.empresa");
  }
}

}  // namespace kv::core
