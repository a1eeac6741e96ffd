// A short fuzzing run of a server page's reading in every test run.
#include <gtest/gtest.h>

#include "support/fuzz_replay.h"

// The only check is that the process survives: an uncaught exception or a crash during the
// mutations ends the run before SUCCEED.
TEST(FuzzPagina, MutatedServerPagesNeverCrashTheReading) {
  // The seeds reach different depths: the second has no "registros" and stops after the envelope,
  // the third carries the lowest 64-bit key and the impossible date 30/02/2026, the fourth mixes
  // records that are not objects with keys in other letter cases.
  const std::vector<std::string> sementes = {
      R"({"status":"sucesso","mensagem":"","total_registros":2,"registros":[{"pro_idpk":1,"pro_descricao":"Arroz 5kg","pro_usa_balanca":0,"pro_preco_venda":"24,90","pro_estoque":3.5,"pro_data_validade":"31/12/2026","pro_ultima_alteracao":"01/01/2026 10:00:00","pro_cod_barra":"7891000100103","pro_extra":{"a":[1,2]}},{"pro_idpk":"2","pro_descricao":null,"pro_preco_venda":1e308,"pro_cod_barra":"7777777777777777777777777777777777"}]})",
      R"({"status":"erro","mensagem":"Falha","tag":"PERMISSAO_ACESSO_EMPRESA"})",
      R"({"registros":[{"pro_idpk":-9223372036854775808,"pro_usa_balanca":"S","pro_data_validade":"30/02/2026","pro_ultima_alteracao":"x"}]})",
      R"({"registros":[[],{},"texto",null,true,{"PRO_IDPK":7.9,"Pro_Descricao":"\u00e7\u0000"}]})"};
  kv::test::ReproduzirMutacoes(sementes, "{}[]\":,0123456789.-eE/ nulltrsfa\\u\xC3", 4000);
  SUCCEED();
}
