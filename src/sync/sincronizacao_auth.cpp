/*
 * Posts the credentials and leaves the status and an unreadable-body mark in thread-local
 * variables, which the two free functions read afterwards. Each Logar resets both, so ask on the
 * same thread and before the next login.
 */
#include "sync/sincronizacao_auth.h"

#include "core/resource_json.h"

namespace kv::sync {

namespace {
// HTTP status of the calling thread's last login answer (0: none).
thread_local int t_statusLogin = 0;
// The calling thread's last login answer came but could not be read.
thread_local bool t_loginNaoCompreendido = false;
}  // namespace

bool LoginNaoCompreendido() { return t_loginNaoCompreendido; }

bool RecusaExplicita(const std::optional<Json>& resposta) {
  if (!resposta || core::PegarJsonTexto(*resposta, "status") == "sucesso") return false;
  // A parsed "erro" under 401 is a refusal and under 503 is not; status 0 means no answer came.
  return t_statusLogin > 0 && t_statusLogin < 500;
}

std::optional<Json> TAuth::Logar(const Json* payload) {
  t_statusLogin = 0;
  t_loginNaoCompreendido = false;
  if (!payload) return std::nullopt;
  try {
    auto api = TApi::New("", kTimeoutLogin, kTimeoutLogin);
    auto r = api->Post(UrlApi("Login/Logar"), *payload);
    if (!r) return std::nullopt;
    t_statusLogin = r->StatusCode();
    bool ok = false;
    Json answer = core::ParseJson(r->GetResponseData(), &ok);
    if (!ok || !answer.is_object()) {
      // An unreadable body under 401 gives nothing too, but is neither marked nor logged.
      if (t_statusLogin != 0 && t_statusLogin != 401) {
        t_loginNaoCompreendido = true;
        RegistrarRespostaNaoCompreendida(t_statusLogin, r->GetResponseData(), "Logar", NomeUnidade());
      }
      return std::nullopt;
    }
    return answer;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace kv::sync
