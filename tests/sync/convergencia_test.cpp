// Repeated incremental receives under a server that drops every Nth request converge: once the
// faults stop, one run leaves the local tables equal to the server's.
#include <gtest/gtest.h>

#include <set>

#include "core/db/query.h"
#include "core/dm.h"
#include "sync/classe_sincronizacao.h"
#include "sync/servico_fixture.h"

using Json = nlohmann::ordered_json;

namespace kv::test {
namespace {

// Seeds the sandbox server with categories and payment forms and the device with two products,
// then runs the incremental receive eight times under dropped requests while the server's data
// changes. Each run must either report success or leave the company's mark where it was. One more
// run without faults must succeed, after which both sides are read as sets of id and description
// and compared, so row order does not matter.
class Convergencia : public ServicoTest {
 protected:
  void SetUp() override {
    ServicoTest::SetUp();
    // The comparisons read whole tables with no company filter, so rows left in them would break
    // the equality.
    Limpar({"produto_categoria", "forma_pagamento", "produto"});
  }
  // (id, description) of company 1, locally and on the server.
  std::set<std::pair<long long, std::string>> Local(const std::string& tabela, const std::string& id,
                                                    const std::string& descricao) {
    std::set<std::pair<long long, std::string>> s;
    db::Query q(core::DM().conexaoEscrita);
    q.Open("select " + id + ", " + descricao + " from " + tabela);
    for (; !q.Eof(); q.Next()) s.insert({q.Fields(0).AsLargeInt(), q.Fields(1).AsString()});
    return s;
  }
  std::set<std::pair<long long, std::string>> Servidor(const std::string& tabela, const std::string& id,
                                                       const std::string& descricao) {
    std::set<std::pair<long long, std::string>> s;
    for (const Json& r : sandbox->Rows(tabela)) s.insert({r.value(id, 0LL), r.value(descricao, std::string())});
    return s;
  }
  // Both ends of the range are included. The test publishes 1 to 30 and later 25 to 40, so 25 to
  // 30 arrive as changed rows and 31 to 40 as new ones.
  void Publicar(int de, int ate, const std::string& sufixo) {
    Json cat = Json::array(), fop = Json::array();
    for (int i = de; i <= ate; ++i) {
      cat.push_back({{"prc_idpk", i}, {"prc_empresa_idpk", 1}, {"prc_descricao", "Categoria " + std::to_string(i) + sufixo}});
      fop.push_back({{"fop_idpk", i}, {"fop_empresa_idpk", 1}, {"fop_descricao", "Forma " + std::to_string(i) + sufixo},
                     {"fop_classificacao", 1}});
    }
    sandbox->PutRows("produto_categoria", cat);
    sandbox->PutRows("forma_pagamento", fop);
  }
};

TEST_F(Convergencia, RunsUnderDroppedRequestsConvergeOnceTheFaultsStop) {
  auto& servico = sync::SincronizacaoService();
  Publicar(1, 30, "");
  // These products are put on the device only, so a receive can remove them only by applying the
  // deletions announced in run 4.
  for (int id : {901, 902}) Inserir("produto", {{"pro_idpk", id}, {"pro_empresa_idpk", 1}});

  // Every 4th request is dropped, on every path.
  for (int i = 0; i < 80; ++i) sandbox->AddFault({{"path", "*"}, {"kind", "drop"}, {"after", 3}, {"times", 1}});
  int completas = 0, falhas = 0;
  for (int run = 0; run < 8; ++run) {
    // The server keeps changing meanwhile: new and changed rows, and deletions.
    if (run == 2) Publicar(25, 40, " (nova)");
    if (run == 4)
      sandbox->AddDeletions(Json::array({{{"exc_tabela", "produto"}, {"exc_chave", "901"}, {"exc_empresa_idpk", 1}},
                                         {{"exc_tabela", "produto"}, {"exc_chave", "902"}, {"exc_empresa_idpk", 1}}}));
    // Read again before each run, because a successful run may move the mark.
    const QDateTime antes = Marca(1);
    if (servico.BuscarAlteracoes("", false, false)) {
      ++completas;
    } else {
      ++falhas;
      EXPECT_EQ(Marca(1), antes) << "run " << run;  // a failed run never moves the mark
    }
  }
  // Without at least one failed run the check on the mark would never have been exercised.
  EXPECT_GT(falhas, 0);

  sandbox->ClearFaults();
  ASSERT_TRUE(servico.BuscarAlteracoes("", false, false))
      << ::testing::PrintToString(servico.PassosIncompletos());
  EXPECT_EQ(Local("produto_categoria", "prc_idpk", "prc_descricao"), Servidor("produto_categoria", "prc_idpk", "prc_descricao"));
  EXPECT_EQ(Local("forma_pagamento", "fop_idpk", "fop_descricao"), Servidor("forma_pagamento", "fop_idpk", "fop_descricao"));
  // Ids 1 to 30 and 25 to 40 overlap in six, which leaves 40 distinct rows; this also rules out
  // two equal but incomplete sides.
  EXPECT_EQ(Local("produto_categoria", "prc_idpk", "prc_descricao").size(), 40u);
  EXPECT_EQ(Count("select count(*) from produto where pro_idpk in (901, 902)"), 0);
}

}  // namespace
}  // namespace kv::test
