#include "core/frontend_link.h"

#include "core/resource_base64.h"
#include "core/resource_json.h"

namespace kv::core {

std::shared_ptr<IFrontendLink> TFrontendLink::New() { return std::make_shared<TFrontendLink>(); }

IFrontendLink& TFrontendLink::setEmail(const std::string& v) {
  email_ = v;
  return *this;
}
IFrontendLink& TFrontendLink::setSenha(const std::string& v) {
  senha_ = v;
  return *this;
}
IFrontendLink& TFrontendLink::setEmpresaIdpk(const std::string& v) {
  empresaIdpk_ = v;
  return *this;
}
IFrontendLink& TFrontendLink::setRedirect(const std::string& v) {
  redirect_ = v;
  return *this;
}

std::string TFrontendLink::getEncode(const std::string& pBaseUrl) const {
  if (pBaseUrl.empty()) return {};
  Json doc = Json::object();
  doc["email"] = email_;
  doc["senha"] = senha_;
  std::string id = empresaIdpk_;
  id.erase(0, id.find_first_not_of(" \t\r\n"));
  id.erase(id.find_last_not_of(" \t\r\n") + 1);
  if (!id.empty()) {
    Json n = Json::parse(empresaIdpk_, nullptr, false);
    doc["empresa_idpk"] = (!n.is_discarded() && n.is_number()) ? n : Json(empresaIdpk_);
  }
  doc["redirect"] = redirect_;
  std::string b64 = CodificarBase64(JsonParaTexto(doc));
  std::string oneLine;
  oneLine.reserve(b64.size());
  for (char c : b64)
    if (c != '\r' && c != '\n') oneLine += c;
  return pBaseUrl + "?encode=" + oneLine;
}

}  // namespace kv::core
