/*
 * Holds the program's single set of hooks, empty until filled.
 */
#include "shell/shell_services.h"

namespace kv::shell {

TShellServices& ShellServices() {
  static TShellServices services;
  return services;
}

}  // namespace kv::shell
