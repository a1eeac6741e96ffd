// A database with the full local schema for tests, made once per test process and copied per use,
// so each test starts from a fresh file without paying for the schema creation again.
// Link kv_test_db to use it.
#pragma once

#include <string>

namespace kv::core {
class TDM;
}

namespace kv::test {

// Path of the process's template database (created on first call by the data module's CreateDB).
const std::string& TemplateDatabase();

// Copies the template to <dataFolder>/database/BASE.FDB (mode 0600), creating the folders.
void CopyTemplateTo(const std::string& dataFolder);

// A new data folder holding a copy of the template, opened by `dm` (SetDataFolder + CreateDB).
std::string OpenFreshDatabase(kv::core::TDM& dm);

}  // namespace kv::test
