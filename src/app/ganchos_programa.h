// Every hook that a part of the program offers to the others, listed by the table that holds it, with
// whether the composition has installed it. The composition test walks this list: each hook must be
// installed, unless it names the part of the program that is not built yet and installs it later.
//
// Invariants: a table whose type holds nothing but hooks is listed whole, under its type's name. Its
// type's size, counted in hooks, must equal the number of its entries here, so a hook added to such a
// type without an entry (and so without a check that it is installed) fails the composition test; a
// new type of nothing but hooks that is not listed here fails it too.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace kv::app {

struct TGanchoPrograma {
  std::string tabela;
  std::string nome;
  std::function<bool()> instalado;
  // Not empty: the hook is installed by a part that this build does not have yet (which one).
  std::string pendente;
};

struct TTabelaGanchos {
  std::string nome;
  std::size_t ganchosNoTipo;  // the type's size counted in hooks (0: the type also holds other things)
  std::string tipo;           // the type of a table of nothing but hooks, as the headers name it
};

std::vector<TGanchoPrograma> GanchosPrograma();
std::vector<TTabelaGanchos> TabelasGanchos();

}  // namespace kv::app
