/*
 * Builds the cash tests' data by writing rows straight into the database with SQL text, past the
 * domain's own opening and posting code. SetUp must run first, since it creates the register
 * object on the sale fixture's context. Text arguments go into the statements unescaped, so a
 * caller doubles an apostrophe itself.
 */
#include "caixa_fixture.h"

#include <sstream>

namespace kv::cash::test {

void CaixaDbTest::SetUp() {
  SaleDbTest::SetUp();
  parametros = {{"controlar_caixa", "S"}};
  // The map is read at each call, so a test can change a setting after SetUp.
  ctx->Parametro = [this](const QString& k) { return parametros.value(k); };
  caixa = std::make_unique<sale::TCaixa>(*ctx);
}

void CaixaDbTest::TearDown() {
  // The register object was built on the base's context, so it goes before the base tears down.
  caixa.reset();
  SaleDbTest::TearDown();
}

void CaixaDbTest::Caixa(const std::string& id, int status, int numero, const std::string& insercao, int operador,
                        int empresa) {
  std::ostringstream s;
  s << "insert into caixa (cai_idpk, cai_empresa_idpk, cai_operador_idpk, cai_status, cai_numero, cai_data, "
       "cai_data_abertura, cai_data_insercao, cai_data_fechamento, sincronizacao) values ('"
    << id << "', " << empresa << ", " << operador << ", " << status << ", " << numero << ", date '2026-03-20', timestamp '"
    << insercao << "', timestamp '" << insercao << "', " << (status == 1 ? std::string("null") : "timestamp '" + insercao + "'")
    << ", 0)";
  Exec(s.str());
}

int CaixaDbTest::Linha(const std::string& caixaId, int tipo, double valor, const std::string& descricao,
                       const char* origem, const char* forma, const char* origemId) {
  // Ids count down from proximaLinha, and each entry is stamped -id seconds after 08:00:00: -1
  // gives 08:00:01, -2 gives 08:00:02. Insertion order is therefore also time order.
  const int id = proximaLinha--;
  std::ostringstream s;
  s << "insert into financeiro_conta_lancamento (fcl_idpk, fcl_empresa_idpk, fcl_caixa_idpk, fcl_tipo, fcl_valor, "
       "fcl_descricao, fcl_origem, fcl_forma_pagamento_idpk, fcl_origem_id, fcl_lancamento_tipo, fcl_data_insercao, "
       "sincronizacao) values ("
    << id << ", 1, '" << caixaId << "', " << tipo << ", " << valor << ", '" << descricao << "', " << origem << ", "
    << forma << ", " << origemId << ", 'M', timestamp '2026-03-20 08:00:00' + " << (-id) << " / 86400e0, 1)";
  Exec(s.str());
  return id;
}

void CaixaDbTest::Forma(int id, const std::string& descricao, int classificacao, int status, int empresa) {
  std::ostringstream s;
  s << "insert into forma_pagamento (fop_idpk, fop_empresa_idpk, fop_descricao, fop_classificacao, fop_status) values ("
    << id << ", " << empresa << ", '" << descricao << "', " << classificacao << ", " << status << ")";
  Exec(s.str());
}

TServicosCaixa CaixaDbTest::Servicos() {
  TServicosCaixa s;
  s.PermitirSincronizacaoAutomatica = [this](bool v) { permitirSinc = v; };
  s.AbrirGaveta = [this] { ++gavetas; };
  return s;
}

}  // namespace kv::cash::test
