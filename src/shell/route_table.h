// The program's route names, in the order the main window registers them. A route is registered only when
// its screen exists in this build; the side menu offers only registered routes.
#pragma once

#include <string>
#include <vector>

namespace kv::shell {

const std::vector<std::string>& RouteTable();

}  // namespace kv::shell
