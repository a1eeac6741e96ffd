// A deletion the server lists with a key that cannot be the row's key: refused once and logged, while
// the runs around it, and every run after it, end well and move the company's mark.
#include <gtest/gtest.h>

#include "core/dm.h"
#include "sync/classe_sincronizacao.h"
#include "sync/servico_fixture.h"
#include "sync/sincronizacao_global.h"

using Json = nlohmann::ordered_json;

namespace kv::test {
namespace {

class ExclusaoChave : public ServicoTest {
 protected:
  sync::TSincronizacaoService& Servico() { return sync::SincronizacaoService(); }
  static Json Exc(const std::string& tabela, const std::string& chave) {
    return {{"exc_tabela", tabela}, {"exc_chave", chave}, {"exc_empresa_idpk", 1}};
  }
  int Logadas() {
    int n = 0;
    for (const auto& [tag, msg] : logados) n += tag == "GetExclusoes";
    return n;
  }
};

TEST_F(ExclusaoChave, ADeletionWithAWordKeyIsRefusedOnceAndLaterRunsEndWell) {
  const QDateTime velha(QDate(2026, 1, 2), QTime(3, 4, 5));
  DefinirMarca(1, velha);
  Inserir("produto", {{"pro_idpk", 7}, {"pro_empresa_idpk", 1}});
  Inserir("venda", {{"ven_idpk", 70}, {"ven_empresa_idpk", 1}});
  // 9999999999 is a number no INTEGER key holds.
  sandbox->AddDeletions(Json::array(
      {Exc("produto", "abc"), Exc("venda", "x7"), Exc("cliente", "9999999999"), Exc("produto", "7")}));

  ASSERT_TRUE(Servico().BuscarAlteracoes("", false, false));
  EXPECT_FALSE(Servico().UltimoRecebimentoFalhou());
  EXPECT_EQ(Count("select count(*) from produto where pro_idpk = 7"), 0);  // the good one beside it went
  EXPECT_EQ(Count("select count(*) from venda where ven_idpk = 70"), 1);
  const QDateTime marca = Marca(1);
  EXPECT_GT(marca, velha);
  EXPECT_EQ(Logadas(), 3);

  // The next runs list the same deletions again (inside the mark's step back): nothing fails and
  // nothing is logged twice.
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(Servico().BuscarAlteracoes("", false, false)) << i;
    EXPECT_FALSE(Servico().UltimoRecebimentoFalhou()) << i;
    std::lock_guard l(mu);
    ASSERT_FALSE(statusFalhas.empty());
    EXPECT_FALSE(statusFalhas.back()) << i;
  }
  EXPECT_GE(Marca(1), marca);
  // The open orders' refresh reads the sales' deletions on its own: the word key stops it no more.
  EXPECT_NO_THROW(Servico().BuscarAlteracoesPedidos(velha));
  EXPECT_EQ(Count("select count(*) from venda where ven_idpk = 70"), 1);
  EXPECT_EQ(Logadas(), 3);
}

}  // namespace
}  // namespace kv::test
