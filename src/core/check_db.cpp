/*
 * Opens or creates the database through the data module, updates an older one and prints its table
 * and index counts with the recorded version. A standard exception from a step ends the check with
 * its message on `err` and exit code 1.
 */
#include "core/check_db.h"

#include "core/db/catalogue.h"
#include "core/dm.h"
#include "core/migrations.h"

namespace kv::core {

std::string MensagemErroBanco(const std::string& motivo) {
  return "Erro de conexão com o banco de dados: " + motivo;
}

int CheckDb(std::ostream& out, std::ostream& err) {
  TDM& dm = DM();
  try {
    // Comes first because the lines below read through conexaoLeitura.
    dm.CreateDB();
    // As at every start: bring an older database up to this version (a new one just records it).
    if (db::TableExists(dm.conexaoLeitura, "versao_app")) AtualizarVersaoBanco(dm);
    out << "Banco de dados: " << dm.DatabasePath() << "\n";
    out << "Tabelas: " << db::TableNames(dm.conexaoLeitura).size() << "\n";
    out << "Índices: " << db::IndexNames(dm.conexaoLeitura).size() << "\n";
    if (db::TableExists(dm.conexaoLeitura, "versao_app")) {
      auto q = CriarQuery(&dm.conexaoLeitura, nullptr, "select versao_bd from versao_app");
      // A version table without rows prints "(nenhuma)".
      out << "Versão do banco: " << (q->Eof() ? std::string("(nenhuma)") : q->Fields(0).AsString()) << "\n";
    }
    dm.DataModuleDestroy();
    return 0;
  } catch (const std::exception& e) {
    err << MensagemErroBanco(e.what()) << "\n";
    return 1;
  }
}

}  // namespace kv::core
