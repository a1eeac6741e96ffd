// The sign-in link of the web back office: the operator's e-mail and password, the company and the
// page to open, as compact JSON in Base64 after the back office's address ("?encode=").
//
// Invariants:
// - An empty base address gives an empty link.
// - "empresa_idpk" is present only when the company id is not blank, as a JSON number when it is
//   one (else as text, so the document stays valid JSON).
// - The Base64 text is one line (no CR LF) and is not URL-encoded.
#pragma once

#include <memory>
#include <string>

namespace kv::core {

class IFrontendLink {
 public:
  virtual ~IFrontendLink() = default;
  virtual IFrontendLink& setEmail(const std::string& v) = 0;
  virtual IFrontendLink& setSenha(const std::string& v) = 0;
  virtual IFrontendLink& setEmpresaIdpk(const std::string& v) = 0;
  virtual IFrontendLink& setRedirect(const std::string& v) = 0;
  virtual std::string getEncode(const std::string& pBaseUrl) const = 0;
};

class TFrontendLink : public IFrontendLink {
 public:
  static std::shared_ptr<IFrontendLink> New();
  IFrontendLink& setEmail(const std::string& v) override;
  IFrontendLink& setSenha(const std::string& v) override;
  IFrontendLink& setEmpresaIdpk(const std::string& v) override;
  IFrontendLink& setRedirect(const std::string& v) override;
  std::string getEncode(const std::string& pBaseUrl) const override;

 private:
  std::string email_, senha_, empresaIdpk_, redirect_;
};

}  // namespace kv::core
