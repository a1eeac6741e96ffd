// The side menu's entries and what a tap on each does.
//
// Invariants: an entry is offered only when the user's permissions show it and, for entries that open a
// route, when that route's screen is registered; tapping the entry of the screen already shown does
// nothing; "Caixa" and "Configurações" pass the supervisor gate before they open; one entry at most is
// highlighted.
#pragma once

#include <QString>
#include <functional>
#include <string>
#include <vector>

namespace kv::shell {

enum class TMenuParams { None, EmptyObject };
enum class TMenuGate { None, Caixa, Configuracao };
enum class TMenuAcao { Route, Etiquetas, KorvessaWeb, Fechar };

struct TMenuEntry {
  std::string name;      // lyBtnVenda ...
  QString text;          // "PDV - Venda"
  QString hint;          // tooltip; may be empty
  std::string route;     // empty for entries without a route
  TMenuParams params = TMenuParams::None;
  TMenuAcao acao = TMenuAcao::Route;
  TMenuGate gate = TMenuGate::None;
  QString icon;          // icon name in the program's icon set
  bool highlight = true; // has a highlighted state
};

const std::vector<TMenuEntry>& MenuEntries();

// The supervisor prompt's description for a gate, or empty when the route opens at once.
// param reads a setting by key ("senha_supervisor", "abrir_configuracoes", ...).
QString DescricaoSenhaSupervisor(TMenuGate gate, const std::function<QString(const QString&)>& param);

class TSideMenu {
 public:
  // Hooks, set by the main window.
  std::function<bool(const std::string& route)> RouteAvailable;
  std::function<QString(const QString& key)> Param;
  // Shows the supervisor prompt; calls ok only when a valid password was given.
  std::function<void(const QString& descricao, std::function<void()> ok)> SolicitarSenhaSupervisor;
  std::function<void(const std::string& route, bool emptyParams)> OpenRoute;
  std::function<void(TMenuAcao acao)> Executar;  // Etiquetas, KorvessaWeb, Fechar
  std::function<void(const std::string& entry)> Guard;  // the 100 ms double-tap guard of a control
  std::function<void()> Changed;  // visibility or highlight changed

  TSideMenu();

  // Visibility set by the user's permissions (entries start visible, "Fechar" hidden).
  void SetVisible(const std::string& entry, bool visible);
  bool IsVisible(const std::string& entry) const;
  // Visible and, for entries with a route, registered.
  bool IsOffered(const std::string& entry) const;

  // Highlights one entry by name (screens entered other ways call it with their entry).
  void AtualizaMenuClicado(const std::string& entry);
  const std::string& Highlighted() const { return FHighlighted; }

  void Tap(const std::string& entry);

 private:
  const TMenuEntry* Find(const std::string& entry) const;
  std::vector<std::pair<std::string, bool>> FVisible;
  std::string FHighlighted;
};

}  // namespace kv::shell
