// The authorisation protocol of one note (the values of its protNFe group) and the builder of the
// nfeProc distribution document: the signed NFe element followed by protNFe, wrapped in nfeProc.
// The two pieces are normally handed over as texts; the builder can also take them from files
// (the note and a receipt- or situation-query answer) or make protNFe from its own fields.
// Invariants: copying copies every protocol field but not the generator; GerarXML never raises and
// writes output only when no alert was recorded and both pieces are present; a note text without an
// NFe element is an alert and a false answer; texts made into protNFe from the fields are escaped.
#pragma once

#include <memory>
#include <string>

#include "fiscal/model/KrvDFe_Conversao.h"
#include "fiscal/model/KrvUtil.h"
#include "fiscal/writer/pcnGerador.h"

namespace kv::fiscal {

inline constexpr const char* NAME_SPACE_NFE = "http://www.portalfiscal.inf.br/nfe";

class TProcNFe {
 public:
  TProcNFe() : gerador_(std::make_unique<TGerador>()) {}
  TProcNFe(const TProcNFe& o) : TProcNFe() { Assign(o); }
  TProcNFe& operator=(const TProcNFe& o) {
    Assign(o);
    return *this;
  }
  ~TProcNFe() = default;

  TGerador& Gerador() { return *gerador_; }
  const TGerador& Gerador() const { return *gerador_; }

  std::string PathNFe;
  std::string PathRetConsReciNFe;
  std::string PathRetConsSitNFe;
  TKrvTipoAmbiente tpAmb = taProducao;
  std::string verAplic;
  std::string chNFe;
  TDateTime dhRecbto = 0;
  std::string nProt;
  std::string digVal;
  int cStat = 0;
  std::string xMotivo;
  std::string Versao;
  int cMsg = 0;
  std::string xMsg;
  std::string XML_NFe;
  std::string XML_prot;
  // The zone whose offset goes into dhRecbto when protNFe is made from the fields.
  TTimeZoneConf TimeZoneConf;

  void Assign(const TProcNFe& src);
  // Builds nfeProc into Gerador().ArquivoFormatoXML; true when no alert was recorded.
  bool GerarXML();

 private:
  std::unique_ptr<TGerador> gerador_;
};

// The receipt-query request (consReciNFe) through the generator's field table: a value outside its
// size is an alert, never an error.
class TConsReciDFe {
 public:
  TConsReciDFe(std::string versao, std::string atributoNS, std::string tagGrupo)
      : Versao(std::move(versao)), AtributoNS(std::move(atributoNS)), TagGrupo(std::move(tagGrupo)) {}
  TGerador& Gerador() { return gerador_; }
  TKrvTipoAmbiente tpAmb = taHomologacao;
  std::string nRec;
  const std::string Versao, AtributoNS, TagGrupo;
  // True when the generator raised no alert.
  bool GerarXML();

 private:
  TGerador gerador_;
};

}  // namespace kv::fiscal
