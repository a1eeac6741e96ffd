// The XML back-end over libxml2 (xsLibXml2): the enveloped XMLDSig signature of NF-e notes and
// events (C14N 1.0, RSA-SHA1 by default, Reference URI "#" + Id), XSD validation and signature checks.
// Invariants:
// - every call parses its own document (no network, no DTD, no entity substitution; a document
//   carrying a DTD is refused) and frees it before returning; no process-wide libxml2 setting is
//   changed;
// - line breaks are removed from the input before anything is canonicalised, so the signed bytes
//   are the bytes sent;
// - signing an already signed document replaces its Signature; signing twice gives equal bytes.
#pragma once

#include <string>

#include "fiscal/component/KrvDFeSSL.h"

namespace kv::fiscal {

// A schema error of libxml2 ("Element '{ns}x': [facet ...] ...") said in Portuguese.
std::string TraduzirErroSchema(const std::string& original);

class TDFeSSLXmlSignLibXml2 : public TDFeSSLXmlSignClass {
 public:
  explicit TDFeSSLXmlSignLibXml2(TDFeSSL& ssl) : TDFeSSLXmlSignClass(ssl) {}
  std::string ClassName() const override { return "TDFeSSLXmlSignLibXml2"; }

  std::string Assinar(const std::string& conteudoXML, const std::string& docElement, const std::string& infElement,
                      const std::string& signatureNode, const std::string& selectionNamespaces,
                      const std::string& idSignature, const std::string& idAttr,
                      const std::string& idSignatureValue) override;
  bool Validar(const std::string& conteudoXML, const std::string& arqSchema, std::string& msgErro) override;
  bool VerificarAssinatura(const std::string& conteudoXML, std::string& msgErro, const std::string& infElement,
                           const std::string& signatureNode, const std::string& selectionNamespaces,
                           const std::string& idSignature, const std::string& idAttr) override;
  virtual void AjustarParametrosAssinatura(std::string& signatureNode, std::string& selectionNamespaces);
};

// The text without any line break (CR LF, CR and LF removed).
std::string RemoverQuebrasDeLinha(const std::string& s);

}  // namespace kv::fiscal
