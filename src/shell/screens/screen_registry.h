// Screens known to this build, by route name. Each subsystem registers its screens before the main window
// is shown (main.cpp calls each subsystem's registration); the main window then registers with its route
// controller every route of the program's route table whose screen is known, in the table's order, and
// the side menu offers only those routes.
#pragma once

#include <QWidget>
#include <functional>
#include <map>
#include <string>

namespace kv::shell {

class TFrmPai;
using ScreenFactory = std::function<TFrmPai*(QWidget* host)>;

void RegisterScreen(const std::string& route, ScreenFactory factory);
void UnregisterScreen(const std::string& route);
const std::map<std::string, ScreenFactory>& RegisteredScreens();

// The shell's own screens: "ROUTE/SUPORTE" and "ROUTE/BROWSER".
void RegisterShellScreens();

}  // namespace kv::shell
