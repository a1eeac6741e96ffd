// The readers of the tax authority's answers to authorisation, receipt query and consultation.
// Answers are parsed by libxml2 without network access, without entity substitution and without
// any document type: an answer carrying a DOCTYPE or an entity declaration is refused as unreadable,
// so a hostile answer can neither expand nor disclose anything.
// Invariants: a protocol's XML text is its element exactly as parsed and serialised again (the
// authority's text is not edited); a reader that cannot read leaves empty texts and zero codes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "fiscal/component/KrvNFeEventos.h"
#include "fiscal/model/KrvDFe_Conversao.h"
#include "fiscal/model/KrvUtil.h"

namespace kv::fiscal {

// One authorisation protocol (protNFe/infProt).
struct TProtDFe {
  std::string Id, verAplic, chDFe, nProt, digVal, xMotivo, xMsg;
  TKrvTipoAmbiente tpAmb = taHomologacao;
  TDateTime dhRecbto = 0;
  int cStat = 0, cMsg = 0;
  std::string XMLprotDFe;
  std::string Versao;  // the layout version of the answer that carried the protocol
};

// retEnviNFe: the acknowledgement of a batch (asynchronous path).
class TretEnvDFe {
 public:
  std::string XmlRetorno;
  std::string versao, verAplic, xMotivo;
  TKrvTipoAmbiente tpAmb = taHomologacao;
  int cStat = 0, cUF = 0;
  struct {
    std::string nRec;
    TDateTime dhRecbto = 0;
    int tMed = 0;
  } infRec;
  bool LerXml();
};

// retConsReciNFe: the result of a receipt query.
class TRetConsReciDFe {
 public:
  std::string XmlRetorno;
  std::string versao, verAplic, nRec, xMotivo, xMsg;
  TKrvTipoAmbiente tpAmb = taHomologacao;
  int cStat = 0, cUF = 0, cMsg = 0;
  std::vector<TProtDFe> ProtDFe;
  bool LerXML();
};

// The cancellation record of a consultation answer (retCancNFe/infCanc).
struct TRetCancNFe {
  std::string versao, verAplic, xMotivo, chNFE, nProt;
  TKrvTipoAmbiente tpAmb = taHomologacao;
  int cStat = 0, cUF = 0;
  TDateTime dhRecbto = 0;
};

class TRetEventoNFe;

// One registered event of a consultation answer (procEventoNFe/retEvento/infEvento).
struct TEventoConsultado {
  std::string XML;  // the procEventoNFe element as parsed and serialised again
  std::string chNFe, nProt, xMotivo, xEvento;
  int tpEvento = 0, nSeqEvento = 0, cStat = 0;
  TDateTime dhRegEvento = 0;
  // The whole event as the event reader reads it: the event sent and the authority's results.
  std::shared_ptr<TRetEventoNFe> RetEventoNFe;
};

// retConsSitNFe (and the synchronous retEnviNFe, read the same way).
class TRetConsSitNFe {
 public:
  std::string XmlRetorno;
  std::string versao, verAplic, nRec, xMotivo, chNfe;
  TKrvTipoAmbiente tpAmb = taHomologacao;
  int cUF = 0, cStat = 0;
  TDateTime dhRecbto = 0;
  TProtDFe protNFe;
  std::string XMLprotNFe;
  TRetCancNFe retCancNFe;
  std::vector<TEventoConsultado> procEventoNFe;
  bool LerXml();
};

// An event document: the answer of the event reception (retEnvEvento), a procEventoNFe, an
// envEvento, a bare evento or an NFeDFe wrapper.
using TRetInfEventoCollection = TKrvObjectList<TRetInfEvento>;

class TRetEventoNFe {
 public:
  std::string XmlRetorno;
  int64_t idLote = 0;
  std::string versao, verAplic, xMotivo;
  TKrvTipoAmbiente tpAmb = taProducao;
  int cOrgao = 0, cStat = 0;
  TInfEvento InfEvento;
  TSignature signature;
  // The results in document order; an index outside the list raises EArgumentOutOfRange.
  TRetInfEventoCollection retEvento;
  std::string XML;
  bool LerXml();
};

}  // namespace kv::fiscal
