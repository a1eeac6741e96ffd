// The values of a document's XML signature (Reference URI, digest, signature value, certificate)
// and their text form, the Signature group of an enveloped RSA-SHA1 signature.
// Invariants: a plain value holder; the values are inserted into the text unescaped, as they were read.
#pragma once

#include <string>

namespace kv::fiscal {

class TSignature {
 public:
  std::string URI;              // Reference URI, such as "#NFe" followed by the access key
  std::string DigestValue;      // Base64, exactly as in the document
  std::string SignatureValue;
  std::string X509Certificate;
  std::string IdSignature;       // raw attribute text inserted after the namespace declaration
  std::string IdSignatureValue;  // raw attribute text of SignatureValue

  void Clear() { *this = TSignature(); }
  void Assign(const TSignature& src) { *this = src; }
  // The Signature group as one line of text.
  std::string GerarXML() const;
};

}  // namespace kv::fiscal
