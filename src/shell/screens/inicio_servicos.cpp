#include "shell/screens/inicio_servicos.h"

#include <QPointer>
#include <cstdlib>
#include <functional>
#include <utility>

#include "core/downloads_segundo_plano.h"
#include "core/classe_empresa.h"
#include "core/classe_usuario.h"
#include "core/dm.h"
#include "core/resource_atualizacao.h"
#include "core/resource_device.h"
#include "core/resource_thread.h"
#include "shell/screens/frm_background.h"
#include "shell/screens/mensagem_pergunta.h"
#include "shell/shell_services.h"
#include "shell/sinal_encerramento.h"
#include "shell/worker.h"
#include "sync/sincronizacao_global.h"

namespace kv::shell {

std::string AmbienteSincronizacao() {
  const char* a = std::getenv("KORVESSA_AMBIENTE");
  const std::string v = a ? a : "";
  return v == "S" || v == "L" ? v : "P";
}

namespace {

// The synchronisation engine (its own connection) with the logged user's re-login hooks, once the
// database's opening has ended, also when it failed (the engine then fails on its own connection and
// says so in the log).
void CriarSincronizacaoDoPrograma(QPointer<TFrmBackGround> w, const std::string& ambiente) {
  auto& dm = kv::core::DM();
  if (!kv::sync::SincronizacaoCriada()) {
    try {
      kv::sync::CriarSincronizacao(ambiente);
    } catch (const std::exception& e) {
      dm.RegistrarExcecao(e, "CriarSincronizacao", "form.principal");
    }
  }
  if (kv::sync::SincronizacaoCriada()) {
    kv::sync::TUsuarioReautenticacao u;
    u.Credenciais = [](std::string& email, std::string& senha, std::string& idpk) {
      const auto d = kv::core::Usuario().DadosUsuario();
      email = d.Email;
      senha = d.Senha;
      idpk = d.Idpk;
    };
    u.AtualizarDadosUsuarioReautenticacao = [](const std::string& senha, const std::string& token,
                                               const std::string& idpk) {
      kv::core::Usuario().AtualizarDadosUsuarioReautenticacao(senha, token, idpk);
    };
    u.MostrarErro = [w](const std::string& texto) {
      if (w) w->ExibirMensagemAviso(QString::fromStdString(texto), QStringLiteral("erro"), QStringLiteral("TopCentro"), 6);
    };
    u.FecharAguarde = [w] {
      if (w) w->FecharAguardando();
    };
    kv::sync::Sincronizacao().SetUsuarioReautenticacao(std::move(u));
  }
}

// What waits for the database's opening on its worker (main thread only).
std::function<void()>& AposAbertura() {
  static std::function<void()> f;
  return f;
}

}  // namespace

void ConcluirAbertura() {
  // Waits for the statements prepared ahead too: the start-up task, after its pause, stops them.
  kv::core::DM().AguardarAbertura(false);
  // The engine has started in the process (its first attachment): the program's stop signals are its
  // own again.
  ReafirmarSinaisDeEncerramento();
  RunOnMainThread([] {
    if (auto f = std::exchange(AposAbertura(), nullptr)) f();
  }, true);
}

void LigarInicio(TFrmBackGround& janela) {
  QPointer<TFrmBackGround> w(&janela);
  const std::string ambiente = AmbienteSincronizacao();
  // While the database still opens on its worker the engine is made as soon as it is open, from a
  // worker waiting for it (ConcluirAbertura; the start-up task calls it too after its pauses, and
  // goes on only once it is done).
  if (kv::core::DM().AberturaAoLado()) {
    AposAbertura() = [w, ambiente] { CriarSincronizacaoDoPrograma(w, ambiente); };
    Anonymous([] { ConcluirAbertura(); });
  } else {
    CriarSincronizacaoDoPrograma(w, ambiente);
  }

  auto& atualizacao = kv::core::Atualizacao();
  atualizacao.Ambiente = ambiente;
  atualizacao.AnunciarNovaVersao = [w](int64_t versao) {
    RunOnMainThread(
        [w, versao] {
          if (w) w->ExibirNovaVersao(QString::number(versao));
        },
        false);
  };
  atualizacao.AvisarSemAtualizacao = [w] {
    if (w) w->ExibirMensagemAviso(QStringLiteral("Nenhuma versão pendente para atualização!"), QStringLiteral("aviso"),
                                  QStringLiteral("TopCentro"), 5);
  };
  atualizacao.AvisoSemInternetDependencias = [] {
    RunOnMainThread(
        [] {
          MyShowMessage(QStringLiteral("É necessário conexão com a internet para baixar dependências!"),
                        [] { kv::core::EncerrarAplicacao(); }, QStringLiteral("Fechar"), QStringLiteral("informacao"));
        },
        false);
  };

  auto& s = ShellServices();
  s.VerificaVersaoKorvessa = [](bool avisar) {
    Anonymous([avisar] {
      try {
        kv::core::Atualizacao().ConsultarVersaoKorvessa(avisar);
      } catch (const std::exception& e) {
        kv::core::DM().RegistrarExcecao(e, "VerificaVersaoKorvessa", "resource.atualizacao");
      }
    });
  };
  s.EfetuarAtualizacao = [w] {
    if (w) w->EfetuarAtualizacaoKorvessa();
  };
  s.NomeUsuario = [] { return QString::fromStdString(kv::core::Usuario().DadosUsuario().Nome); };
  s.EmailUsuario = [] { return QString::fromStdString(kv::core::Usuario().DadosUsuario().Email); };
  s.HaveConnection = [] { return kv::sync::SincronizacaoCriada() && kv::sync::Sincronizacao().HaveConnection(); };
  s.ServidorOnline = [] { return kv::sync::SincronizacaoCriada() && kv::sync::Sincronizacao().Interno().TestarServidorOnline(); };
  s.SalvarEstadoAbaMenu = [](bool aberto) {
    try {
      auto& d = kv::core::DM();
      d.ExecInTransaction(d.transacaoEscrita, [&] {
        auto q = kv::core::CriarQuery(&d.conexaoEscrita, &d.transacaoEscrita, "");
        q->SetSQL("update config set aba_menu_padrao = :aba");
        q->ParamByName("aba").SetValue(std::string(aberto ? "aberta" : "fechada"));
        q->ExecSQL();
      });
    } catch (const std::exception& e) {
      kv::core::DM().RegistrarExcecao(e, "SalvarEstadoAbaMenu", "form.principal");
    }
  };
  s.SalvarEstadoBannerVenda = [] {
    try {
      auto& d = kv::core::DM();
      const bool aberto = kv::core::Empresa().Configuracoes().BannerVendaAberto;
      d.ExecInTransaction(d.transacaoEscrita, [&] {
        auto q = kv::core::CriarQuery(&d.conexaoEscrita, &d.transacaoEscrita, "");
        q->SetSQL("update config set banner_venda_aberto = :banner");
        q->ParamByName("banner").SetValue(std::string(aberto ? "S" : "N"));
        q->ExecSQL();
      });
    } catch (const std::exception& e) {
      kv::core::DM().RegistrarExcecao(e, "SalvarEstadoBannerVenda", "form.principal");
    }
  };
  // The engine goes before the data module whose file it holds open.
  janela.Shutdown().Set("DM", [] {
    // Work started while the steps before served the window's events ends before the engine and the
    // connections it reads on go.
    kv::core::AguardarSemDownloads(30000);
    kv::sync::LiberarSincronizacao();
    kv::core::DM().DataModuleDestroy();
  });
}

}  // namespace kv::shell
