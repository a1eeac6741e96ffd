#include "sync/sincronizacao_auth.h"

#include "core/resource_json.h"

namespace kv::sync {

std::optional<Json> TAuth::Logar(const Json* payload) {
  if (!payload) return std::nullopt;
  try {
    auto api = TApi::New("", kTimeoutLogin, kTimeoutLogin);
    auto r = api->Post(UrlApi("Login/Logar"), *payload);
    if (!r) return std::nullopt;
    bool ok = false;
    Json answer = core::ParseJson(r->GetResponseData(), &ok);
    if (!ok || !answer.is_object()) return std::nullopt;
    return answer;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace kv::sync
