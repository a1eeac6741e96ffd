// The exception log: every logged failure becomes one row of table erro (origin 3, marked for
// upload), written on a worker through the write transaction with logging off, so a failure to log
// is never logged again and never reaches the caller.
#include <QCoreApplication>
#include <QDebug>
#include <QDateTime>
#include <atomic>
#include <chrono>
#include <thread>
#include <condition_variable>
#include <cxxabi.h>
#include <memory>
#include <mutex>
#include <typeinfo>

#include "core/classe_empresa.h"
#include "core/classe_usuario.h"
#include "core/dm.h"
#include "core/formato_br.h"
#include "core/identificadores.h"
#include "core/registro_excecao.h"
#include "core/resource_device.h"
#include "core/resource_thread.h"

namespace kv::core {

namespace {

std::mutex& TelaMutex() {
  static std::mutex m;
  return m;
}
std::function<std::string()>& ProvedorTela() {
  static std::function<std::string()> f;
  return f;
}

void GravarLinha(const std::string& conteudo) {
  DM().AguardarAbertura();  // a failure met while the database still opens on its worker
  DM().ExecInTransaction(
      DM().transacaoEscrita,
      [&] {
        auto q = CriarQuery(&DM().conexaoEscrita, &DM().transacaoEscrita, "");
        q->SetSQL(
            "INSERT INTO erro (sincronizacao, idpk, err_origem, err_conteudo, err_ultima_alteracao) values "
            "(:sincronizacao, :idpk, :err_origem, :err_conteudo, :err_ultima_alteracao)");
        q->ParamByName("sincronizacao").SetValue(1);
        q->ParamByName("idpk").SetValue(GerarGuid());
        q->ParamByName("err_origem").SetValue(3);
        q->ParamByName("err_conteudo").SetValue(conteudo);
        q->ParamByName("err_ultima_alteracao").SetValue(QDateTime::currentDateTime());
        q->ExecSQL();
      },
      false);
}

// Log rows still being written. Counted by the writer itself (not by the main loop, which no longer
// runs at exit) so that closing the data module can wait for them: a process ending right after a
// failure keeps its log row, and no writer finds the connections torn down under it.
std::atomic<int> g_logsPendentes{0};

void GravarEmSegundoPlano(std::function<Json()> montar) {
  ++g_logsPendentes;
  TMyThread::Anonymous([montar = std::move(montar)] {
    try {
      GravarLinha(JsonParaTextoEscapado(montar()));
    } catch (const std::exception& e) {
      qWarning().noquote() << "Falha ao gravar o log de erros:" << e.what();
    } catch (...) {
      qWarning() << "Falha ao gravar o log de erros.";
    }
    --g_logsPendentes;
  });
}

// Exceptions that escape completions and queued main-thread steps are logged like any other (a work's
// own failure is its caller's to report, and is dropped).
[[maybe_unused]] const bool kHandlerInstalado = [] {
  TMyThread::SetExceptionHandler([](std::exception_ptr e, const std::string& tag) {
    try {
      if (e) std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      DM().RegistrarExcecao(ex, tag, "resource.thread");
    } catch (...) {
      DM().RegistrarExcecao(std::string("Exceção desconhecida."), tag, "resource.thread");
    }
  });
  return true;
}();

}  // namespace

bool AguardarLogsPendentes(int timeoutMs) {
  const auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (g_logsPendentes.load() > 0) {
    if (std::chrono::steady_clock::now() >= limite) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

int LogsPendentes() { return g_logsPendentes.load(); }

std::string NomeClasseExcecao(const std::exception& e) {
  const char* raw = typeid(e).name();
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(raw, nullptr, nullptr, &status), std::free);
  std::string name = status == 0 && demangled ? demangled.get() : raw;
  const auto template_ = name.find('<');
  const auto colon = name.rfind("::", template_);
  if (colon != std::string::npos) name = name.substr(colon + 2);
  return name;
}

void DefinirProvedorTelaAtiva(std::function<std::string()> provedor) {
  std::lock_guard<std::mutex> lock(TelaMutex());
  ProvedorTela() = std::move(provedor);
}

std::string TelaAtiva(int esperaMs) {
  std::function<std::string()> provedor;
  {
    std::lock_guard<std::mutex> lock(TelaMutex());
    provedor = ProvedorTela();
  }
  if (!provedor) return {};
  if (IsMainThread()) {
    try {
      return provedor();
    } catch (...) {
      return {};
    }
  }
  struct Estado {
    std::mutex m;
    std::condition_variable cv;
    bool pronto = false;
    std::string nome;
  };
  auto estado = std::make_shared<Estado>();
  RunOnMainThread(
      [estado, provedor] {
        std::string nome;
        try {
          nome = provedor();
        } catch (...) {
        }
        std::lock_guard<std::mutex> lock(estado->m);
        estado->nome = nome;
        estado->pronto = true;
        estado->cv.notify_all();
      },
      false);
  std::unique_lock<std::mutex> lock(estado->m);
  estado->cv.wait_for(lock, std::chrono::milliseconds(esperaMs), [&] { return estado->pronto; });
  return estado->pronto ? estado->nome : std::string();
}

TDadosLogErro ColetarContextoLog() {
  TDadosLogErro d;
  d.versao = std::to_string(PegarVersaoAplicativo());
  const TDadosEmpresa empresa = Empresa().DadosEmpresa();
  d.empresaIdpk = empresa.Idpk;
  d.empresaNome = empresa.RazaoSocial;
  d.usuarioIdpk = Usuario().DadosUsuario().Idpk;
  try {
    d.deviceToken = PegarDeviceToken();
  } catch (...) {
    // A log entry is never lost for want of the device token.
  }
  d.dataHora = FormatDateTimeBR("dd/mm/yyyy hh:nn:ss", QDateTime::currentDateTime());
  return d;
}

// The members both log documents open with, in their order.
static Json CabecalhoDocumento(const TDadosLogErro& d) {
  Json doc = Json::object();
  doc["versao"] = d.versao;
  doc["empresa_idpk"] = d.empresaIdpk;
  doc["empresa_nome"] = d.empresaNome;
  doc["usuario_idpk"] = d.usuarioIdpk;
  doc["device_token"] = d.deviceToken;
  doc["funcao"] = d.funcao;
  return doc;
}

Json MontarDocumentoExcecao(const TDadosLogErro& d) {
  Json doc = CabecalhoDocumento(d);
  doc["tipo_excessao"] = d.tipoExcecao;
  doc["erro"] = d.erro;
  doc["frame_erro"] = d.frame;
  doc["data_hora"] = d.dataHora;
  if (d.objetoErroJson.find_first_not_of(" \t\r\n") != std::string::npos) {
    bool ok = false;
    Json obj = ParseJson(d.objetoErroJson, &ok);
    doc["objeto_erro"] = ok ? obj : Json(d.objetoErroJson);
  }
  return doc;
}

Json MontarDocumentoErroSincronizacao(const TDadosLogErro& d) {
  Json doc = CabecalhoDocumento(d);
  doc["erro"] = d.erro;
  doc["data_hora"] = d.dataHora;
  return doc;
}

void TDM::RegistrarExcecao(const std::exception& e, const std::string& funcao, const std::string& frame,
                           const std::string& objetoErroJson) {
  try {
    TDadosLogErro d = ColetarContextoLog();
    d.funcao = funcao;
    d.tipoExcecao = NomeClasseExcecao(e);
    d.erro = e.what();
    d.frame = frame;
    d.objetoErroJson = objetoErroJson;
    if (d.frame.empty()) d.frame = TelaAtiva();
    GravarEmSegundoPlano([d] { return MontarDocumentoExcecao(d); });
  } catch (...) {
    // Callers log from inside their own error handling (catch blocks, worker threads, slots): a
    // failure to gather or queue the entry escaping from here would replace the error being handled,
    // or end the program from a thread, so it is dropped.
  }
}

void TDM::RegistrarExcecao(const std::string& mensagem, const std::string& funcao, const std::string& frame,
                           const std::string& objetoErroJson) {
  RegistrarExcecao(std::runtime_error(mensagem), funcao, frame, objetoErroJson);
}

void TDM::RegistrarErroSincronizacao(const std::string& erro, const std::string& funcao) {
  try {
    TDadosLogErro d = ColetarContextoLog();
    d.funcao = funcao;
    d.erro = erro;
    GravarEmSegundoPlano([d] { return MontarDocumentoErroSincronizacao(d); });
  } catch (...) {
    // Same as above: a failing log write must not break the synchronisation's error path.
  }
}

}  // namespace kv::core
