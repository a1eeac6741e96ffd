// An engine on the data module's database, pointed at a sandbox server process: one sandbox and one
// database per test process, reset before each test; the engine's user hooks record what they are
// told, and the synchronisers' exception log is captured.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sync/sandbox_fixture.h"
#include "sync/sincronizacao_parent.h"

namespace kv::test {

inline constexpr const char* kOperador = "operador@mercadoexemplo.com.br";
inline constexpr const char* kSenhaOperador = "operador123";

// No cached login of the operator (either environment) from an earlier test.
void ApagarLoginsCache();

class EngineTest : public ::testing::Test {
 protected:
  using Json = nlohmann::ordered_json;

  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  // Logs the operator in through the engine (no forced login).
  std::optional<Json> Login(const std::string& senha = kSenhaOperador);

  // Database helpers on the data module's write connection (each statement commits).
  void Exec(const std::string& sql);
  long long Count(const std::string& sql);
  // Inserts a row, filling the other not-null columns without default with placeholder values.
  void Inserir(const std::string& tabela, const Json& valores);
  void Limpar(const std::vector<std::string>& tabelas);
  // The operator signed in to company 1, `tabelas` emptied and the rows of `empresas` present (call it
  // inside ASSERT_NO_FATAL_FAILURE: a refused sign-in fails the test).
  void EntrarNaEmpresa(const std::vector<std::string>& tabelas, std::initializer_list<int> empresas = {1, 2});
  // A transmitted NFC-e of sale `venda` waiting to be sent, with one item and one cash payment of `total`;
  // `extra` overrides or adds columns of its row.
  void Nfce(long long id, const std::string& venda, int numero, double total, Json extra = Json::object());

  static SandboxProcess* sandbox;
  std::unique_ptr<sync::TSincronizacao> engine;

  // What the user hooks were told.
  std::string senhaUsuario = kSenhaOperador;
  std::vector<std::string> toasts;
  int limpezasUsuario = 0;
  std::vector<std::pair<std::string, std::string>> logados;  // (tag, message)
};

}  // namespace kv::test
