/*
 * Concatenates the Signature element in the order XML-DSig requires, with the algorithms fixed and
 * the remaining values taken from the fields.
 */
#include "fiscal/model/Signature.h"

namespace kv::fiscal {

std::string TSignature::GerarXML() const {
  std::string s;
  // A non-empty IdSignature must start with its own space, since it directly follows the closing
  // quote.
  s += "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"" + IdSignature + ">";
  // The signature covers the canonical form of SignedInfo, which keeps whitespace between
  // elements, so a line break added here would invalidate it.
  s += "<SignedInfo>";
  s += "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\" />";
  s += "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\" />";
  s += "<Reference URI=\"" + URI + "\">";
  s += "<Transforms>";
  s += "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\" />";
  s += "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\" />";
  s += "</Transforms>";
  s += "<DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/>";
  s += "<DigestValue>" + DigestValue + "</DigestValue>";
  s += "</Reference></SignedInfo>";
  s += "<SignatureValue" + IdSignatureValue + ">" + SignatureValue + "</SignatureValue>";
  s += "<KeyInfo><X509Data><X509Certificate>" + X509Certificate + "</X509Certificate></X509Data></KeyInfo>";
  s += "</Signature>";
  return s;
}

}  // namespace kv::fiscal
