// The command-line check of the local database (korvessa-local --check-db): opens or creates the
// database in the data folder and prints a short summary. Used until the program has its window.
#pragma once

#include <ostream>
#include <string>

namespace kv::core {

// The operator's text for a database that could not be opened or created; `motivo` (the database
// layer's message) names the file.
std::string MensagemErroBanco(const std::string& motivo);

// Returns the process exit code: 0 when the database opened, 1 otherwise (the reason on `err`).
int CheckDb(std::ostream& out, std::ostream& err);

}  // namespace kv::core
