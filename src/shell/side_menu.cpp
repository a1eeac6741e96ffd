/*
 * Keeps the menu as a fixed table of entries and turns a tap into a hook call. Tap looks the entry
 * up, drops it unless IsOffered agrees, then hands its action to Executar or, for a route, passes
 * the gate and calls OpenRoute. Besides the hooks, the state is one visible flag per entry and the
 * highlighted name; Changed fires only when one of these takes a new value. RouteAvailable must be
 * set before a route entry can be offered.
 */
#include "shell/side_menu.h"

#include <algorithm>

namespace kv::shell {

const std::vector<TMenuEntry>& MenuEntries() {
  using P = TMenuParams;
  using A = TMenuAcao;
  using G = TMenuGate;
  // Built once and never changed, so a pointer into it stays valid for the whole run. Values
  // follow the field order of TMenuEntry, and a row that stops at the icon keeps highlight true.
  // Find returns the first match, so names must be unique.
  static const std::vector<TMenuEntry> entries = {
      {"lyBtnVenda", "PDV - Venda", "Venda", "ROUTE/VENDAPDV", P::None, A::Route, G::None, "menu-venda"},
      {"lyBtnConsultarPedidos", "Pedidos", "Pedidos", "ROUTE/PEDIDOS", P::EmptyObject, A::Route, G::None, "menu-pedidos"},
      {"lyBtnConsultarVendas", "Vendas", "Vendas", "ROUTE/VENDAS", P::None, A::Route, G::None, "menu-vendas"},
      {"lyBtnConsultarCupons", "Cupons Fiscais (NFC-e)", "Cupons Fiscais (NFC-e)", "ROUTE/CUPOMFISCALLISTAGEM", P::None,
       A::Route, G::None, "menu-cupons"},
      {"lyBtnDevolucao", "Devolução", "Devolução", "ROUTE/DEVOLUCAO", P::EmptyObject, A::Route, G::None, "menu-devolucao"},
      {"lyBtnValeCredito", "Vale-crédito", "Vale-crédito", "ROUTE/VALECREDITO", P::EmptyObject, A::Route, G::None,
       "menu-vale"},
      {"lyBtnCadastroClientes", "Clientes", "Clientes", "ROUTE/CLIENTE", P::None, A::Route, G::None, "menu-clientes"},
      {"lyBtnCadastroProdutos", "Produtos", "Produtos", "ROUTE/PRODUTO", P::None, A::Route, G::None, "menu-produtos"},
      {"lyBtnEtiquetas", "Etiquetas", "Abrir etiquetador", "", P::None, A::Etiquetas, G::None, "menu-etiquetas", false},
      {"lyBtnCrediario", "Contas a Receber", "Crediário", "ROUTE/CONTASRECEBER", P::None, A::Route, G::None,
       "menu-receber"},
      {"lyBtnControleCaixa", "Caixa", "", "ROUTE/CAIXA", P::EmptyObject, A::Route, G::Caixa, "menu-caixa"},
      {"lyBtnGerencial", "Gerencial", "Gerencial", "ROUTE/GERENCIAL", P::EmptyObject, A::Route, G::None, "menu-gerencial"},
      {"lyBtnConfiguracao", "Configurações", "Configurações", "ROUTE/CONFIGURACAO", P::EmptyObject, A::Route,
       G::Configuracao, "menu-configuracao"},
      {"lyBtnAcessarKorvessaWeb", "KorvessaWeb", "Acessar KorvessaWeb", "", P::None, A::KorvessaWeb, G::None, "menu-web",
       false},
      {"lyBtnFechar", "Fechar", "Fechar", "", P::None, A::Fechar, G::None, "menu-fechar", false},
  };
  return entries;
}

// An empty "senha_supervisor" turns both gates off. The cash gate needs two settings at "S": with
// "fechamento_cego_caixa" at "S" and "abrir_menu_caixa_fechamento_cego" at "N" the result is empty
// and the route opens without a prompt.
QString DescricaoSenhaSupervisor(TMenuGate gate, const std::function<QString(const QString&)>& param) {
  auto p = [&](const char* k) { return param ? param(QString::fromLatin1(k)) : QString(); };
  if (p("senha_supervisor").isEmpty()) return {};
  if (gate == TMenuGate::Configuracao && p("abrir_configuracoes") == QLatin1String("S"))
    return QStringLiteral("ABRIR CONFIGURAÇÕES");
  if (gate == TMenuGate::Caixa && p("fechamento_cego_caixa") == QLatin1String("S") &&
      p("abrir_menu_caixa_fechamento_cego") == QLatin1String("S"))
    return QStringLiteral("ABRIR MENU DO CAIXA");
  return {};
}

TSideMenu::TSideMenu() {
  for (const auto& e : MenuEntries()) FVisible.emplace_back(e.name, e.name != "lyBtnFechar");
}

const TMenuEntry* TSideMenu::Find(const std::string& entry) const {
  for (const auto& e : MenuEntries())
    if (e.name == entry) return &e;
  return nullptr;
}

void TSideMenu::SetVisible(const std::string& entry, bool visible) {
  // An unknown name changes nothing and adds no entry. The list keeps its size after the
  // constructor, so a Changed handler may read the menu from inside this loop.
  for (auto& [name, v] : FVisible)
    if (name == entry && v != visible) {
      v = visible;
      if (Changed) Changed();
    }
}

bool TSideMenu::IsVisible(const std::string& entry) const {
  for (const auto& [name, v] : FVisible)
    if (name == entry) return v;
  return false;
}

bool TSideMenu::IsOffered(const std::string& entry) const {
  const TMenuEntry* e = Find(entry);
  if (!e || !IsVisible(entry)) return false;
  if (e->acao == TMenuAcao::Route) return RouteAvailable && RouteAvailable(e->route);
  return true;
}

void TSideMenu::AtualizaMenuClicado(const std::string& entry) {
  const TMenuEntry* e = Find(entry);
  // Entries without a highlighted state, such as "lyBtnEtiquetas", leave the previous highlight
  // where it was.
  if (!e || !e->highlight || FHighlighted == entry) return;
  FHighlighted = entry;
  if (Changed) Changed();
}

void TSideMenu::Tap(const std::string& entry) {
  const TMenuEntry* e = Find(entry);
  if (!e || !IsOffered(entry)) return;
  switch (e->acao) {
    case TMenuAcao::Etiquetas:
    case TMenuAcao::KorvessaWeb:
      if (e->acao == TMenuAcao::KorvessaWeb && Guard) Guard(entry);
      if (Executar) Executar(e->acao);
      return;
    case TMenuAcao::Fechar:
      if (Guard) Guard(entry);
      if (Executar) Executar(e->acao);
      return;
    case TMenuAcao::Route: break;
  }
  if (FHighlighted == entry) return;  // its screen is the one shown
  // The prompt may call this after Tap has returned, so it keeps the table pointer and not the
  // caller's string. The menu itself must still exist by then.
  auto open = [this, e] {
    AtualizaMenuClicado(e->name);
    if (OpenRoute) OpenRoute(e->route, e->params == TMenuParams::EmptyObject);
  };
  if (e->gate == TMenuGate::None) {
    AtualizaMenuClicado(e->name);
    if (Guard) Guard(entry);
    if (OpenRoute) OpenRoute(e->route, e->params == TMenuParams::EmptyObject);
    return;
  }
  // Behind a gate the highlight moves only inside open, so a cancelled prompt leaves the current
  // screen's entry highlighted and a later tap can ask again.
  if (Guard) Guard(entry);
  const QString descricao = DescricaoSenhaSupervisor(e->gate, Param);
  if (descricao.isEmpty()) {
    open();
  } else if (SolicitarSenhaSupervisor) {
    SolicitarSenhaSupervisor(descricao, open);
  }
}

}  // namespace kv::shell
