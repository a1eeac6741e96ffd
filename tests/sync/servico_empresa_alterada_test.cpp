// A company row changed on the server reaches the device with the very next incremental run, however
// close the change comes to the runs before it.
#include <gtest/gtest.h>

#include "core/db/query.h"
#include "core/dm.h"
#include "sync/classe_sincronizacao.h"
#include "sync/classe_sincronizacao_automatica.h"
#include "sync/servico_fixture.h"
#include "sync/sincronizacao_global.h"

using Json = nlohmann::ordered_json;

namespace kv::test {
namespace {

class EmpresaAlterada : public ServicoTest {
 protected:
  sync::TSincronizacaoService& Servico() { return sync::SincronizacaoService(); }
  std::string NomeLocal() {
    db::Query q(core::DM().conexaoEscrita);
    q.Open("select emp_nome_fantasia from empresa where emp_idpk = 1");
    return q.Eof() ? std::string() : q.FieldByName("emp_nome_fantasia").AsString();
  }
  void RenomearNoServidor(const std::string& nome) {
    Json empresa;
    for (const Json& r : sandbox->Rows("empresa"))
      if (r.value("emp_idpk", Json()) == 1) empresa = r;
    ASSERT_TRUE(empresa.is_object());
    empresa["emp_nome_fantasia"] = nome;
    sandbox->PutRows("empresa", Json::array({empresa}));
  }
};

TEST_F(EmpresaAlterada, AChangeDuringARunComesWithTheNextRun) {
  ASSERT_TRUE(Servico().BuscarAlteracoes("", false, false));
  for (const char* durante : {"ReceberEmpresas", "ReceberSequenciaFiscal"}) {
    RenomearNoServidor("antes");
    // Something else changed too, so the run has more than the company to do.
    ASSERT_TRUE(Servico().BuscarAlteracoes("", false, false));
    ASSERT_EQ(NomeLocal(), "antes");
    const std::string nome = std::string("durante ") + durante;
    Json outro;
    for (const Json& r : sandbox->Rows("produto_categoria")) { outro = r; break; }
    sandbox->PutRows("produto_categoria", Json::array({outro}));
    auto anterior = Servico().OnPasso;
    Servico().OnPasso = [&, anterior](const std::string& p) {
      if (anterior) anterior(p);
      if (p == durante) RenomearNoServidor(nome);
    };
    ASSERT_TRUE(Servico().BuscarAlteracoes("", false, false));
    Servico().OnPasso = anterior;
    ASSERT_TRUE(Servico().BuscarAlteracoes("", false, false));
    EXPECT_EQ(NomeLocal(), nome);
  }
}

TEST_F(EmpresaAlterada, AfterTheFullReceiveAndTheAutomaticCycle) {
  const QDateTime d = QDateTime::currentDateTime().addMonths(-12);
  ASSERT_TRUE(Servico().ReceberTudo(d, d, d, d, false));
  for (int i = 0; i < 4; ++i) {
    const std::string nome = "Auto " + std::to_string(i);
    RenomearNoServidor(nome);
    if (i % 2) {
      ASSERT_TRUE(Servico().BuscarAlteracoes("", false, false));
    } else {
      sync::TSincronizacaoServiceAutomatica a;
      a.BuscarAlteracoesAutomatico("1");
    }
    EXPECT_EQ(NomeLocal(), nome) << i;
  }
}

}  // namespace
}  // namespace kv::test
