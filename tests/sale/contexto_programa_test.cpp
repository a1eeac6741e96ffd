// The program's sale context follows the open user and company and reads the open company's settings;
// the program's sale publishes itself for other threads.
#include <gtest/gtest.h>

#include "core/classe_empresa.h"
#include "core/classe_parametros.h"
#include "core/classe_usuario.h"
#include "core/db/query.h"
#include "core/dm.h"
#include "sale/classe_venda.h"
#include "sale/contexto_programa.h"
#include "support/db_template.h"
#include "sync/sincronizacao_ui.h"

#include <future>
#include <vector>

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

namespace {
// Whether another thread can take the open sale's publication lock now.
bool TravaLivre() {
  return std::async(std::launch::async, [] {
           std::unique_lock trava(kv::sync::TravaVendaAberta(), std::try_to_lock);
           return trava.owns_lock();
         }).get();
}
}  // namespace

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
  // The new sale's row is written under the publication lock the sale upload reads the open sale
  // under, and the lock is let go once the sale is published: the upload never finds the row of the
  // sale in progress without its publication.
  struct RelogioEspiao : kv::sale::IRelogio {
    mutable std::vector<bool> travada;
    QDateTime Agora() const override {
      travada.push_back(!TravaLivre());
      return QDateTime(QDate(2026, 1, 10), QTime(10, 0));
    }
  } relogio;
  auto& ctx = kv::sale::ContextoPrograma();
  const kv::sale::IRelogio* antes = ctx.Relogio;
  ctx.Relogio = &relogio;
  // Letting go of the open sale (and only that) is told: what waits for upload changed.
  int liberadas = 0;
  kv::sale::AoLiberarVendaAberta() = [&] { ++liberadas; };
  venda.IniciarNovaVenda();
  EXPECT_EQ(liberadas, 0);
  ctx.Relogio = antes;
  ASSERT_FALSE(venda.VendaIdpk.isEmpty());
  ASSERT_FALSE(relogio.travada.empty());
  EXPECT_TRUE(relogio.travada.front());
  EXPECT_TRUE(TravaLivre());
  EXPECT_EQ(kv::sale::VendaAbertaPublicadaComChave(),
            std::make_pair(venda.VendaIdpk.toStdString(), venda.IdEmpotente.toStdString()));
  EXPECT_EQ(venda.IdEmpotente.size(), 32);
  venda.LimparDadosVenda();
  EXPECT_EQ(kv::sale::VendaAbertaPublicada(), "");
  EXPECT_EQ(liberadas, 1);
  venda.LimparDadosVenda();
  EXPECT_EQ(liberadas, 1);
  kv::sale::AoLiberarVendaAberta() = nullptr;

  // Any other sale object (a screen's own, a test's) publishes nothing.
  kv::sale::TVenda outra(kv::sale::ContextoPrograma(), &kv::sale::CaixaDoPrograma());
  outra.IniciarNovaVenda();
  EXPECT_EQ(kv::sale::VendaAbertaPublicada(), "");
  dm.DataModuleDestroy();
}
