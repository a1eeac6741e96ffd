/*
 * Keeps one map from route name to the factory that builds its screen.
 */
#include "shell/screens/screen_registry.h"

#include "shell/screens/browser_screen.h"
#include "shell/screens/suporte_screen.h"

namespace kv::shell {

namespace {
// Created on the first call, so the order in which subsystems register does not matter.
std::map<std::string, ScreenFactory>& Registry() {
  static std::map<std::string, ScreenFactory> r;
  return r;
}
}  // namespace

// Registering a route again replaces its factory.
void RegisterScreen(const std::string& route, ScreenFactory factory) { Registry()[route] = std::move(factory); }
void UnregisterScreen(const std::string& route) { Registry().erase(route); }
const std::map<std::string, ScreenFactory>& RegisteredScreens() { return Registry(); }

void RegisterShellScreens() {
  RegisterScreen("ROUTE/SUPORTE", [](QWidget* host) { return new TFrmSuporte(host); });
  RegisterScreen("ROUTE/BROWSER", [](QWidget* host) { return new TFrmBrowser(host); });
}

}  // namespace kv::shell
