// The business rules an authority applies to a note that passed the schema, the signature and the
// key: the rules of the taxpayer's guide ("Regras de Validação") on the fields this program writes,
// each answered with the guide's code and text.
//
// Invariants:
// - the first rule broken decides the answer; a note that breaks none gets cStat 0 here (the caller
//   goes on to its own checks and authorises);
// - totals are recomputed from the items as written in the XML, independently of the writer that
//   made them, and compared to the cent (vNF: within the guide's tolerance of one cent);
// - times are compared as instants: a dhEmi's own offset is honoured.
#pragma once

#include <libxml/tree.h>

#include <ctime>
#include <string>

namespace kv::fakesefaz {

struct Recusa {
  int cStat = 0;
  std::string xMotivo;
  explicit operator bool() const { return cStat != 0; }
};

// The note (infNFe) against the rules; `cUFAutorizador` 0 skips the state check; `recebimento` is
// the receipt time.
Recusa RegrasDaNota(xmlNodePtr infNFe, int cUFAutorizador, time_t recebimento);

// The signing certificate (base64 DER of X509Certificate) valid at `agora`: 291 otherwise.
Recusa ValidadeDoCertificado(const std::string& x509Base64, time_t agora);

// A dhEmi ("AAAA-MM-DDThh:mm:ss-03:00") as an instant; -1 when it is not one.
time_t InstanteDh(const std::string& dh);

// The state code (35) of a state's initials ("SP"); 0 for anything else.
int CodigoUF(const std::string& sigla);
// The initials ("SP") of a state's code (35); empty for anything else.
std::string SiglaUF(int codigo);

}  // namespace kv::fakesefaz
