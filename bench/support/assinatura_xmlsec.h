// The reference signer of the fiscal benchmarks: libxmlsec1 signing an NF-e document in place as
// the authority expects (enveloped RSA-SHA1 over the first element's Id, inclusive C14N, the
// certificate in KeyInfo). Needs xmlsec initialised and links libxmlsec1.
#pragma once

#include <libxml/tree.h>
#include <xmlsec/templates.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmltree.h>

#include <stdexcept>
#include <string>

namespace kv::bench {

inline void AssinarComXmlsec(xmlDocPtr doc, xmlSecKeyPtr chave) {
  xmlNodePtr raiz = xmlDocGetRootElement(doc);
  xmlNodePtr inf = raiz->children;
  while (inf && inf->type != XML_ELEMENT_NODE) inf = inf->next;
  xmlAttrPtr id = xmlHasProp(inf, BAD_CAST "Id");
  xmlChar* valor = xmlNodeListGetString(doc, id->children, 1);
  xmlAddID(nullptr, doc, valor, id);
  const std::string uri = "#" + std::string(reinterpret_cast<char*>(valor));
  xmlFree(valor);
  xmlNodePtr sig = xmlSecTmplSignatureCreate(doc, xmlSecTransformInclC14NId, xmlSecTransformRsaSha1Id, nullptr);
  xmlAddChild(raiz, sig);
  xmlNodePtr ref = xmlSecTmplSignatureAddReference(sig, xmlSecTransformSha1Id, nullptr, BAD_CAST uri.c_str(), nullptr);
  xmlSecTmplReferenceAddTransform(ref, xmlSecTransformEnvelopedId);
  xmlSecTmplReferenceAddTransform(ref, xmlSecTransformInclC14NId);
  xmlSecTmplKeyInfoAddX509Data(xmlSecTmplSignatureEnsureKeyInfo(sig, nullptr));
  xmlSecDSigCtxPtr ctx = xmlSecDSigCtxCreate(nullptr);
  ctx->signKey = xmlSecKeyDuplicate(chave);
  const int r = xmlSecDSigCtxSign(ctx, sig);
  xmlSecDSigCtxDestroy(ctx);
  if (r < 0) throw std::runtime_error("xmlsec sign");
}

}  // namespace kv::bench
