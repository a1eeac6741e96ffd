/*
 * Runs the start in two halves that meet in TDadosInicio. Executar works through the database,
 * runtime files and version steps on a worker and returns early at the first failure that rules
 * out the rest, leaving later fields at their defaults. DecidirInicio then turns those fields,
 * plus the stored user and its last synchronisation, into one action. The TFimEspera shared
 * through FimEsperaInicio lets other threads wait out the splash's pause without knowing when it
 * began.
 */
#include "shell/inicializacao.h"

#include <chrono>
#include <thread>

#include "core/check_db.h"
#include "core/classe_usuario.h"
#include "core/conectividade.h"
#include "core/dm.h"
#include "core/formato_br.h"
#include "core/mensagens_erro.h"
#include "core/migrations.h"
#include "core/resource_atualizacao.h"

namespace kv::shell {

namespace {

void Dormir(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

void TFimEspera::Definir(int ms) {
  // The steady clock keeps the pause's length right even if the system time is changed while it
  // runs.
  const auto fim = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  FFimNs = std::chrono::duration_cast<std::chrono::nanoseconds>(fim.time_since_epoch()).count();
}

int TFimEspera::RestanteMs() const {
  const long long agora =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
  const long long resta = FFimNs.load() - agora;
  // Rounds up, so a pause with 1 ns left still answers 1 ms and 1,500,000 ns answers 2. Rounding
  // down would let Pendente turn false, and Aguardar wake, before the end.
  return resta > 0 ? static_cast<int>((resta + 999999) / 1000000) : 0;
}

void TFimEspera::Aguardar() const { Dormir(RestanteMs()); }

TFimEspera& FimEsperaInicio() {
  static TFimEspera f;
  return f;
}

QString StatusDependencias() { return QStringLiteral("Verificando/Baixando dependências..."); }
QString StatusErroDependencias() { return QStringLiteral("Não foi possível baixar as dependencias!"); }
QString TextoErroDependencias() { return QStringLiteral("Conecte-se a internet e reabra o aplicativo"); }
QString StatusErroBanco() { return QStringLiteral("Não foi possível abrir o banco de dados!"); }
QString TextoErroBanco(const std::string& motivo) {
  return QString::fromStdString(kv::core::MensagemErroBanco(motivo));
}

// Only a reference is kept, so the updater must outlive this object.
TInicializacao::TInicializacao(kv::core::TAtualizacao& atualizacao) : FAtualizacao(atualizacao) {}

TDadosInicio TInicializacao::Executar() {
  TDadosInicio d;
  // Both callbacks are optional; the test matters because calling an empty std::function throws.
  auto status = [this](const QString& s) {
    if (Status) Status(s);
  };
  auto aviso = [this](const QString& t, const char* tipo, int s) {
    if (Aviso) Aviso(t, QString::fromLatin1(tipo), s);
  };
  if (!EsperaAoLado) Dormir(EsperaInicialMs);
  // ErroConexao is read only after this wait, when the opening has ended. AposAbertura runs in
  // between, so it is called after a failed opening too.
  kv::core::DM().AguardarAbertura();
  if (AposAbertura) AposAbertura();

  // The data module's opening failed: its toast is shown here, once the window that shows it is up.
  // The start stops on the splash instead of carrying on: every later step (version, user, sign-in,
  // sale) reads or writes the database, and going on let the operator sign in and ring up a sale
  // whose every write failed, with nothing stored.
  if (const std::string& erro = kv::core::DM().ErroConexao(); !erro.empty()) {
    aviso(TextoErroBanco(erro), "erro", 5);
    status(StatusErroBanco());
    d.erroBanco = TextoErroBanco(erro);
    return d;
  }

  // Stays false if the check throws, so an exception stops the start just as missing files do.
  bool dependencias = false;
  try {
    dependencias = FAtualizacao.VerificarDependencias();
  } catch (const std::exception& e) {
    kv::core::DM().RegistrarExcecao(e, "VerificarDependencias", "frame.splash");
  }
  if (!dependencias) {
    status(StatusErroDependencias());
    d.erroDependencias = true;
    return d;
  }

  const bool online = TemInternet ? TemInternet() : kv::core::TemInternet(false);
  if (online) {
    try {
      // If the query throws, the flag keeps its false and the start goes on without forcing an
      // update.
      FAtualizacao.ConsultarVersaoKorvessa(false);
      d.atualizacaoObrigatoria = FAtualizacao.Estado().AtualizacaoObrigatoria;
    } catch (const std::exception& e) {
      kv::core::DM().RegistrarExcecao(e, "ConsultarVersaoKorvessa", "frame.splash");
    }
  } else {
    aviso(QStringLiteral("Não foi possível verificar se existe atualização do Korvessa.\r\nSem conexão com a internet."),
          "aviso", 5);
  }

  status(QStringLiteral("Verificando versão..."));
  auto& dm = kv::core::DM();
  try {
    const int64_t armazenada = kv::core::VersaoBancoArmazenada(dm);
    const int64_t programa = kv::core::NumeroVersaoPrograma();
    // Stored 5 with program 7 counts as an update; 7 with 7 does not, nor does a negative stored
    // version. AtualizarVersaoBanco is called in all these cases.
    const bool mudou = armazenada >= 0 && armazenada < programa;
    if (mudou) {
      status(QStringLiteral("Atualizando aplicativo..."));
      // A shorter pause than the first: 1000 gives 100 ms here, and 0 removes both.
      Dormir(EsperaInicialMs > 0 ? 100 : 0);
      d.tipoAbertura = "atualizacao";
    }
    // A separate try, so that a failed write only shows a toast and the start continues, while a
    // failed read above ends the task.
    try {
      kv::core::AtualizarVersaoBanco(dm, programa);
    } catch (const std::exception& e) {
      // Logged by the version step itself.
      aviso(QStringLiteral("Erro ao salvar versão do sistema no BD!\r\n\r\n") + QString::fromStdString(kv::core::MensagemOperador(e)), "aviso", 3);
    }
  } catch (const std::exception&) {
    // The version table could not be read (or the migration list loaded): the start-up task ends
    // here, its status line left as it is, and the decision runs on what was found so far.
    return d;
  }
  status(QStringLiteral("Carregando dados da empresa..."));
  return d;
}

TDecisaoInicio DecidirInicio(const TDadosInicio& dados) {
  TDecisaoInicio r;
  // Tested first because the steps below query the database.
  if (!dados.erroBanco.isEmpty()) {
    r.acao = TAcaoInicio::ErroBanco;
    return r;
  }
  // Returns before StartApp, whereas missing runtime files are answered only after it has run.
  if (dados.atualizacaoObrigatoria) {
    r.acao = TAcaoInicio::AtualizacaoObrigatoria;
    return r;
  }
  kv::core::DM().StartApp();
  if (dados.erroDependencias) {
    r.acao = TAcaoInicio::ErroDependencias;
    return r;
  }
  auto& usuario = kv::core::Usuario();
  // Must come before DadosUsuario, whose copy is then tested for an open user.
  usuario.PreencherDadosUsuarioAberto();
  const auto u = usuario.DadosUsuario();
  if (!u.Idpk.empty()) {
    db::Query q(kv::core::DM().conexaoLeitura);
    q.SetSQL("select data_ultima_sincronizacao from config where empresa_idpk = :empresa");
    long long empresa = 0;
    kv::core::TryStrToInt64(u.EmpresaAbertaIdpk, empresa);
    q.ParamByName("empresa").SetValue(db::Value(empresa));
    q.Open();
    if (!q.Eof() && !q.FieldByName("data_ultima_sincronizacao").IsNull())
      r.ultimaSincronizacao = q.FieldByName("data_ultima_sincronizacao").AsDateTime();
    // A missing row, a null column and a date at or before DataHoraZero all count as never
    // synchronised. Validity is tested first, so the comparison only sees a real date.
    const bool zero = !r.ultimaSincronizacao.isValid() || r.ultimaSincronizacao <= kv::core::DataHoraZero();
    if (!zero)
      r.acao = TAcaoInicio::CarregaDadosEmpresa;
    else if (dados.tipoAbertura == "atualizacao")
      r.acao = TAcaoInicio::SincronizarAtualizacao;
    else
      r.acao = TAcaoInicio::PrimeiraSincronizacao;
    return r;
  }
  // Reached only with no open user, so ultimaSincronizacao is left invalid here.
  r.acao = usuario.ExisteUsuarioLogado() ? TAcaoInicio::ControleUsuario : TAcaoInicio::Home;
  return r;
}

}  // namespace kv::shell
