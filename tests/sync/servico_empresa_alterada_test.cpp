// A company row changed on the server reaches the device with the very next incremental run, however
// close the change comes to the runs before it.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "core/classe_usuario.h"
#include "core/db/query.h"
#include "core/dm.h"
#include "fiscal/nfce/certificado_csc.h"
#include "shell/login.h"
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
  std::string Local(const std::string& sql) {
    db::Query q(core::DM().conexaoEscrita);
    q.Open(sql);
    return q.Eof() ? std::string("<nenhuma>") : q.Fields(0).AsString();
  }
  // The first download after a sign-in ("Iniciar sincronização"), with the screen's default periods.
  bool PrimeiraSincronizacao() {
    const QDateTime d = QDateTime::currentDateTime().addMonths(-1);
    return Servico().ReceberTudo(d, d, d, d, false);
  }
  // `quando`, when valid, is the change's time on the server (else now).
  void RenomearNoServidor(const std::string& nome, const QDateTime& quando = {}) {
    Json empresa;
    for (const Json& r : sandbox->Rows("empresa"))
      if (r.value("emp_idpk", Json()) == 1) empresa = r;
    ASSERT_TRUE(empresa.is_object());
    empresa["emp_nome_fantasia"] = nome;
    if (quando.isValid()) empresa["_alteracao"] = quando.toString("dd-MM-yyyy hh:mm:ss").toStdString();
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

// The sign-in answered by the stored login (its token still valid) after the operator's login was removed
// from the device: the company row, its slug and the operator's link a synchronisation brought in after
// that login stay as received, and the first download that follows keeps them.
TEST_F(EmpresaAlterada, ASignInFromTheStoredLoginKeepsTheRowsASyncBroughtSince) {
  core::Usuario().RemoverUsuarioLogado("101");
  ASSERT_EQ(shell::Acessar(kOperador, kSenhaOperador).tipo, shell::TResultadoLogin::Aceito);
  ASSERT_TRUE(PrimeiraSincronizacao());

  // Changed on the server two minutes before the next run: after the first download's mark, before the mark
  // that run leaves.
  const QDateTime quando = RelogioServidor().addSecs(-120);
  RenomearNoServidor("Renomeada no servidor", quando);
  Json slug;
  for (const Json& r : sandbox->Rows("empresa_slug"))
    if (r.value("ems_empresa_idpk", Json()) == 1) slug = r;
  ASSERT_TRUE(slug.is_object());
  slug["ems_slug"] = "slug-novo";
  slug["_alteracao"] = quando.toString("dd-MM-yyyy hh:mm:ss").toStdString();
  sandbox->PutRows("empresa_slug", Json::array({slug}));
  ASSERT_TRUE(Servico().BuscarAlteracoes("", false, false));
  ASSERT_EQ(NomeLocal(), "Renomeada no servidor");

  // The operator leaves the device ("Usuários logados", excluir) and signs in again.
  core::Usuario().RemoverUsuarioLogado("101");
  const shell::TResultadoLogin r = shell::Acessar(kOperador, kSenhaOperador);
  ASSERT_EQ(r.tipo, shell::TResultadoLogin::Aceito) << r.mensagem.toStdString();
  EXPECT_EQ(NomeLocal(), "Renomeada no servidor");
  // The sign-in's own columns are still written.
  EXPECT_EQ(Local("select count(*) from usuario_logado where usuario_idpk = 101 and aberto = 1 and senha = '" +
                  std::string(kSenhaOperador) + "'"), "1");
  EXPECT_EQ(Local("select padrao from usuario_empresa where use_usuario_idpk = 101 and use_empresa_idpk = 1"), "S");
  // The first download after the sign-in asks for what changed since the mark, which is past the change:
  // the company the sale screen then shows is the one the device holds.
  ASSERT_TRUE(PrimeiraSincronizacao());
  EXPECT_EQ(NomeLocal(), "Renomeada no servidor");
  EXPECT_EQ(Local("select ems_slug from empresa_slug where ems_empresa_idpk = 1"), "slug-novo");
}

// A company missing on the device is still stored from the stored login's answer.
TEST_F(EmpresaAlterada, ASignInFromTheStoredLoginStoresACompanyTheDeviceLacks) {
  core::Usuario().RemoverUsuarioLogado("101");
  ASSERT_TRUE(shell::Acessar(kOperador, kSenhaOperador).Ok());
  core::Usuario().RemoverUsuarioLogado("101");
  Exec("delete from usuario_empresa");
  Exec("delete from empresa");
  const shell::TResultadoLogin r = shell::Acessar(kOperador, kSenhaOperador);
  ASSERT_EQ(r.tipo, shell::TResultadoLogin::Aceito) << r.mensagem.toStdString();
  EXPECT_EQ(Local("select count(*) from empresa where emp_idpk = 1"), "1");
  EXPECT_EQ(Local("select padrao from usuario_empresa where use_usuario_idpk = 101 and use_empresa_idpk = 1"), "S");
}

// A sign-in the server answers afresh (the stored login's token too near its end to be used) keeps the CSC
// the operator changed on the device and has not sent yet: the answer holds the server's older one.
TEST_F(EmpresaAlterada, ASignInKeepsTheCscWaitingForUpload) {
  sandbox->SetTokenTtl(600);
  struct Ttl {
    SandboxProcess* s;
    ~Ttl() { s->SetTokenTtl(3600); }
  } ttl{sandbox};
  core::Usuario().RemoverUsuarioLogado("101");
  ASSERT_TRUE(shell::Acessar(kOperador, kSenhaOperador).Ok());
  ASSERT_TRUE(PrimeiraSincronizacao());
  ASSERT_TRUE(nfce::SalvarCsc("1", "CSCDOOPERADOR", "000002", nullptr));
  core::Usuario().RemoverUsuarioLogado("101");
  sandbox->ClearLog();
  ASSERT_TRUE(shell::Acessar(kOperador, kSenhaOperador).Ok());
  ASSERT_EQ(sandbox->LogOf("/api/v1/Login/Logar").size(), 1u);
  EXPECT_EQ(Local("select emp_certificado_csc || '/' || emp_certificado_csc_id || '/' || sincronizacao_certificado_csc "
                  "from empresa where emp_idpk = 1"),
            "CSCDOOPERADOR/000002/1");
}

// The device's clock ten minutes ahead of the server's, and the server's clock not answered for one run
// (manual, automatic, full receive): the mark that run leaves is not taken from the device's clock, so a
// change the server makes after it still comes with the next run.
TEST_F(EmpresaAlterada, ARunWithoutTheServersClockPassesNoChange) {
  sandbox->Request("POST", "/_control/relogio", R"({"segundos": -600})");
  struct Relogio {
    SandboxProcess* s;
    ~Relogio() {
      s->Request("POST", "/_control/relogio", R"({"segundos": 0})");
      s->ClearFaults();
    }
  } relogio{sandbox};
  const QDateTime d = QDateTime::currentDateTime().addMonths(-12);
  ASSERT_TRUE(Servico().ReceberTudo(d, d, d, d, false));
  const std::vector<std::function<void()>> rodadas = {
      [&] { ASSERT_TRUE(Servico().BuscarAlteracoes("", false, false)); },
      [&] { sync::TSincronizacaoServiceAutomatica().BuscarAlteracoesAutomatico("1"); },
      [&] { ASSERT_TRUE(Servico().ReceberTudo(d, d, d, d, false)); },
  };
  for (size_t i = 0; i < rodadas.size(); ++i) {
    SCOPED_TRACE(i);
    sandbox->AddFault({{"path", "/api/v1/Interno/ServidorDados"}, {"kind", "status"}, {"status", 500}});
    rodadas[i]();
    sandbox->ClearFaults();
    const std::string nome = "Depois da rodada " + std::to_string(i);
    RenomearNoServidor(nome);
    ASSERT_TRUE(Servico().BuscarAlteracoes("", false, false));
    EXPECT_EQ(NomeLocal(), nome);
  }
}

// Changes of the company in quick succession (often within one second of the stamps): each comes with the
// run after it.
TEST_F(EmpresaAlterada, ChangesInQuickSuccessionEachComeWithTheNextRun) {
  ASSERT_TRUE(Servico().BuscarAlteracoes("", false, false));
  for (const char* nome : {"primeira", "segunda", "terceira"}) {
    RenomearNoServidor(nome);
    ASSERT_TRUE(Servico().BuscarAlteracoes("", false, false));
    EXPECT_EQ(NomeLocal(), nome);
  }
}

}  // namespace
}  // namespace kv::test
