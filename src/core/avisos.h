// How core tells the operator something without knowing any screen: a toast (text, kind "aviso",
// "erro", "informacao" or "sucesso", position such as "TopCentro", seconds on screen). The shell
// installs the routine that shows it; until then toasts are silent.
//
// Invariant: ExibirToast may be called from any thread and never raises.
#pragma once

#include <functional>
#include <string>

namespace kv::core {

using TExibirToast =
    std::function<void(const std::string& texto, const std::string& tipo, const std::string& posicao, int segundos)>;

void DefinirExibidorToast(TExibirToast exibidor);
void ExibirToast(const std::string& texto, const std::string& tipo, const std::string& posicao = "TopCentro",
                 int segundos = 5);

}  // namespace kv::core
