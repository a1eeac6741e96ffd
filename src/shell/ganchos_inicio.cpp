/*
 * Holds the program's single set of start-up hooks, created on first use.
 */
#include "shell/ganchos_inicio.h"


namespace kv::shell {

TGanchosInicio& GanchosInicio() {
  static TGanchosInicio g;
  return g;
}

}  // namespace kv::shell
