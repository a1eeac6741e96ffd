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
  // Built piece by piece: the company id goes in as the stored text itself, which a JSON value
  // would rewrite ("12.50" would become 12.5).
  std::string texto = "{\"email\":" + JsonParaTextoEscapado(Json(email_)) +
                      ",\"senha\":" + JsonParaTextoEscapado(Json(senha_));
  std::string id = empresaIdpk_;
  id.erase(0, id.find_first_not_of(" \t\r\n"));
  id.erase(id.find_last_not_of(" \t\r\n") + 1);
  if (!id.empty()) {
    Json n = Json::parse(empresaIdpk_, nullptr, false);
    // A stored id that is not a number written as it stands would send a document the server cannot
    // parse at all; such an id goes as a string instead.
    texto += ",\"empresa_idpk\":" +
             ((!n.is_discarded() && n.is_number()) ? empresaIdpk_ : JsonParaTextoEscapado(Json(empresaIdpk_)));
  }
  texto += ",\"redirect\":" + JsonParaTextoEscapado(Json(redirect_)) + "}";
  std::string b64 = CodificarBase64(texto);
  std::string oneLine;
  oneLine.reserve(b64.size());
  for (char c : b64)
    if (c != '\r' && c != '\n') oneLine += c;
  return pBaseUrl + "?encode=" + oneLine;
}

}  // namespace kv::core
