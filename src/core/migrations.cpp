#include "core/migrations.h"

#include <QDateTime>
#include <cctype>
#include <sstream>

#include "core/dm.h"

namespace kv::core {

extern const char* const kMigracoesSqlJson;

// Packed with fixed places, not the digits run together: this program's 1.0.0 would store 1000, below
// every migration of the list, and each later version (1.0.1 gives 1010) would run them all again,
// emptying the exception log (20201) and re-copying columns over the current layout.
int64_t NumeroVersao(const std::string& versao) {
  std::vector<int64_t> parts;
  std::stringstream ss(versao);
  std::string p;
  while (std::getline(ss, p, '.')) {
    if (p.empty() || p.size() > 4 || p.find_first_not_of("0123456789") != std::string::npos) return -1;
    parts.push_back(std::stoll(p));
  }
  if (parts.size() < 2 || parts.size() > 4) return -1;
  parts.resize(4, 0);
  if (parts[0] > 99 || parts[1] > 99 || parts[2] > 999 || parts[3] > 999) return -1;
  return parts[0] * 100000000 + parts[1] * 1000000 + parts[2] * 1000 + parts[3];
}

int64_t NumeroVersaoPrograma() {
#ifdef KV_VERSION
  return NumeroVersao(KV_VERSION);
#else
  return -1;
#endif
}

nlohmann::json CarregarSqlJson() {
  nlohmann::json j = nlohmann::json::parse(kMigracoesSqlJson, nullptr, false);
  return j.is_discarded() ? nlohmann::json() : j;
}

int64_t VersaoBancoArmazenada(TDM& dm) {
  auto q = CriarQuery(&dm.conexaoLeitura, nullptr, "select versao_bd from versao_app");
  if (q->Eof()) return -1;
  std::string digits;
  for (char c : q->Fields(0).AsString())
    if (c >= '0' && c <= '9') digits += c;
  if (digits.empty()) return 0;
  if (digits.size() > 18) digits.resize(18);
  return std::stoll(digits);
}

int AtualizarBancoLocal(TDM& dm, int64_t versaoArmazenada, const nlohmann::json& lista) {
  if (!lista.is_array()) return 0;
  int falhas = 0;
  for (const auto& m : lista) {
    if (!m.is_object()) continue;
    int64_t versao = m.contains("versao") && m["versao"].is_number_integer() ? m["versao"].get<int64_t>() : 0;
    if (versao <= versaoArmazenada) continue;
    if (!m.contains("sql") || !m["sql"].is_array()) continue;
    for (const auto& s : m["sql"]) {
      if (!s.is_string()) continue;
      std::string sql = s.get<std::string>();
      // The list writes each statement with its terminator; the engine takes it without.
      while (!sql.empty() && (sql.back() == ';' || std::isspace((unsigned char)sql.back()))) sql.pop_back();
      if (sql.find_first_not_of(" \t\r\n") == std::string::npos) continue;
      try {
        dm.ExecInTransaction(dm.transacaoEscrita, [&] {
          db::Query q(dm.conexaoEscrita, &dm.transacaoEscrita);
          q.ExecSQL(sql);
        });
      } catch (const std::exception&) {
        // Expected whenever a migration runs again (the column is there already): skipped quietly.
        ++falhas;
      }
    }
  }
  return falhas;
}

int AtualizarBancoLocal(TDM& dm, int64_t versaoArmazenada) {
  return AtualizarBancoLocal(dm, versaoArmazenada, CarregarSqlJson());
}

void AtualizarVersaoBanco(TDM& dm, int64_t versaoPrograma) {
  AtualizarVersaoBanco(dm, versaoPrograma, CarregarSqlJson());
}

void AtualizarVersaoBanco(TDM& dm, int64_t versaoPrograma, const nlohmann::json& lista) {
  if (versaoPrograma < 0) versaoPrograma = NumeroVersaoPrograma();
  const int64_t armazenada = VersaoBancoArmazenada(dm);
  const bool novo = armazenada < 0;
  if (!novo && armazenada > versaoPrograma) {
    // Written by a newer program (an update rolled back, a copied database): its number stays, so the
    // newer program does not run its migrations a second time, and the case is kept in the log.
    dm.RegistrarExcecao("Banco de dados na versão " + std::to_string(armazenada) +
                            ", mais nova que a deste programa (" + std::to_string(versaoPrograma) +
                            "); a versão armazenada foi mantida.",
                        "VersaoBancoMaisNova", "UAtualizarBanco");
    return;
  }
  // Only a lower stored number runs the migrations (a different one, higher, was handled above):
  // an older program writing its own lower number made the newer one's next start run its
  // migrations a second time over data already converted.
  if (!novo && armazenada >= versaoPrograma) return;
  if (!novo) AtualizarBancoLocal(dm, armazenada, lista);
  const char* tag = novo ? "SalvarVersaoBD1" : "SalvarVersaoBD2";
  try {
    dm.ExecInTransaction(dm.transacaoEscrita, [&] {
      db::Query q(dm.conexaoEscrita, &dm.transacaoEscrita);
      q.SetSQL(novo ? "insert into versao_app (versao_bd, ultima_alteracao) values (:versao_bd, :ultima_alteracao)"
                    : "update versao_app set versao_bd = :versao_bd, ultima_alteracao = :ultima_alteracao");
      q.ParamByName("versao_bd").SetValue(std::to_string(versaoPrograma));
      q.ParamByName("ultima_alteracao").SetValue(QDateTime::currentDateTime());
      q.ExecSQL();
    });
  } catch (const std::exception& e) {
    dm.RegistrarExcecao(e, tag, "frame.splash");  // the splash writes the version
    throw;
  }
}

}  // namespace kv::core
