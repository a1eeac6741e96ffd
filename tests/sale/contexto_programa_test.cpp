// The program's sale context follows the open user and company and reads the open company's settings.
#include <gtest/gtest.h>

#include "core/classe_empresa.h"
#include "core/classe_parametros.h"
#include "core/classe_usuario.h"
#include "core/db/query.h"
#include "core/dm.h"
#include "sale/classe_venda.h"
#include "sale/contexto_programa.h"
#include "support/db_template.h"

TEST(ContextoPrograma, SessionAndSettingsComeFromTheOpenUserAndCompany) {
  auto& dm = kv::core::DM();
  kv::test::OpenFreshDatabase(dm);
  kv::db::Query q(dm.conexaoEscrita);
  q.ExecSQL("insert into usuario_logado (usuario_idpk, nome, email, senha, empresa_aberta_idpk, aberto) "
            "values (101, 'Otávio', 'op@x.com', 's', 1, 1)");
  auto& ctx = kv::sale::ContextoPrograma();
  EXPECT_TRUE(ctx.Sessao.UsuarioIdpk.isEmpty());

  kv::core::Usuario().PreencherDadosUsuarioAberto();
  kv::sale::AtualizarSessaoPrograma();
  EXPECT_EQ(ctx.Sessao.UsuarioIdpk, QStringLiteral("101"));
  EXPECT_EQ(ctx.Sessao.UsuarioNome, QStringLiteral("Otávio"));
  EXPECT_EQ(ctx.Sessao.EmpresaAbertaIdpk, QStringLiteral("1"));
  const std::string chave = "intervalo_tempo_sincronizacao_automatica";
  EXPECT_EQ(ctx.GetValueByProperty(QString::fromStdString(chave)),
            QString::fromStdString(kv::core::Parametros().GetValueByProperty(chave)));

  // Another user opened: the next refresh follows.
  q.ExecSQL("insert into usuario_logado (usuario_idpk, nome, email, senha, empresa_aberta_idpk, aberto) "
            "values (102, 'Sílvia', 's@x.com', 's', 2, 0)");
  kv::core::Usuario().AbrirUsuario("102");
  kv::sale::AtualizarSessaoPrograma();
  EXPECT_EQ(ctx.Sessao.UsuarioIdpk, QStringLiteral("102"));
  EXPECT_EQ(ctx.Sessao.EmpresaAbertaIdpk, QStringLiteral("2"));
  dm.DataModuleDestroy();
}

TEST(ContextoPrograma, TheProgramsSalePublishesItsIdForOtherThreads) {
  auto& dm = kv::core::DM();
  kv::test::OpenFreshDatabase(dm);
  kv::db::Query(dm.conexaoEscrita)
      .ExecSQL("insert into usuario_logado (usuario_idpk, nome, email, senha, empresa_aberta_idpk, aberto) "
               "values (101, 'Otávio', 'op@x.com', 's', 1, 1)");
  kv::db::Query(dm.conexaoEscrita).ExecSQL("insert into empresa (emp_idpk, emp_sistema_idpk) values (1, 1)");
  kv::core::Usuario().PreencherDadosUsuarioAberto();
  kv::sale::AtualizarSessaoPrograma();
  auto& venda = kv::sale::VendaDoPrograma();
  EXPECT_EQ(kv::sale::VendaAbertaPublicada(), "");
  venda.IniciarNovaVenda();
  ASSERT_FALSE(venda.VendaIdpk.isEmpty());
  EXPECT_EQ(kv::sale::VendaAbertaPublicada(), venda.VendaIdpk.toStdString());
  venda.LimparDadosVenda();
  EXPECT_EQ(kv::sale::VendaAbertaPublicada(), "");

  // Any other sale object (a screen's own, a test's) publishes nothing.
  kv::sale::TVenda outra(kv::sale::ContextoPrograma(), &kv::sale::CaixaDoPrograma());
  outra.IniciarNovaVenda();
  EXPECT_EQ(kv::sale::VendaAbertaPublicada(), "");
  dm.DataModuleDestroy();
}
