// The NF-e events: the in-memory event (infEvento with its detail), the authority's result of one
// event, and the writer of the event batch (envEvento), which is also the component's queue of
// events to send.
//
// Invariants:
// - an event's Id is "ID" + its six-digit code + the 44-digit key + the sequence in two digits;
// - bad data never stops the writer: sizes, missing values, invalid documents and keys become
//   alerts while the elements are written as they are;
// - the batch text carries no XML declaration and no line break.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "fiscal/component/KrvNFe.h"
#include "fiscal/model/Signature.h"
#include "fiscal/model/pcnConversao.h"
#include "fiscal/model/pcnConversaoNFe.h"
#include "fiscal/writer/KrvXmlWriter.h"

namespace kv::fiscal {

// The fixed conditions of use of the correction letter.
extern const char* const kCondicaoUsoCCe;

class TDetEvento {
 public:
  std::string versao, descEvento, xCorrecao, nProt, xJust, verAplic, chNFeRef, IE;
  std::string idPedidoCancelado, nProtEvento, tpEventoAut;
  int cOrgaoAutor = 0;
  TpcnTipoAutor tpAutor = taEmpresaEmitente;
  TIndAceitacao indAceitacao = iaNaoAceite;
  TDateTime dPrevEntrega = 0;
  // Delivery proof and failed delivery.
  TDateTime dhEntrega = 0, dhHashComprovante = 0, dhTentativaEntrega = 0, dhHashTentativaEntrega = 0;
  std::string nDoc, xNome, hashComprovante, xJustMotivo, hashTentativaEntrega, UF;
  double latGPS = 0, longGPS = 0;
  int nTentativa = 0;
  TtpMotivo tpMotivo = tmNaoEncontrado;
  // Interested party: the documents allowed to download the note.
  std::vector<std::string> autXML;
  TAutorizacao tpAutorizacao = taNaoInformar;
  const std::string& xCondUso() const { return FxCondUso; }
  // An empty text stores the fixed conditions of use.
  void SetxCondUso(const std::string& v) { FxCondUso = v.empty() ? kCondicaoUsoCCe : v; }

 private:
  std::string FxCondUso;
};

class TInfEvento {
 public:
  std::string id, CNPJ, chNFe, versaoEvento;
  TKrvTipoAmbiente tpAmb = taProducao;
  TDateTime dhEvento = 0;
  TKrvTipoEvento tpEvento = teNaoMapeado;
  int nSeqEvento = 0;
  TDetEvento detEvento;
  // The stored body code, else the state code that opens the key (0 when it is not a number).
  int cOrgao() const;
  void SetcOrgao(int v) { FcOrgao = v; }
  std::string DescEvento() const;
  std::string TipoEvento() const;

 private:
  int FcOrgao = 0;
};

class TRetInfEvento {
 public:
  std::string Id, verAplic, xMotivo, chNFe, xEvento, CNPJDest, emailDest, nProt;
  TKrvTipoAmbiente tpAmb = taProducao;
  int cOrgao = 0, cStat = 0, nSeqEvento = 0, cOrgaoAutor = 0;
  TKrvTipoEvento tpEvento = teNaoMapeado;
  TDateTime dhRegEvento = 0;
  std::vector<std::string> chNFePend;
  std::string XML;
  std::string NomeArquivo;
};

struct TInfEventoCollectionItem {
  TInfEvento InfEvento;
  TSignature signature;
  TRetInfEvento RetInfEvento;
  std::string XML;
};

class TEventoNFe : public TKrvXmlWriter, public TEventosNFeBase {
 public:
  TEventoNFe();
  int64_t idLote = 0;
  std::string Versao = "1.00";
  std::string XmlEnvio;
  // The zone whose offset goes into the event date-times.
  TKrvTimeZoneConf TimeZoneConf;
  TKrvXmlWriterOptions& Opcoes() { return *FOpcoes; }

  TInfEventoCollectionItem& New();
  void Clear() { FEventos.clear(); }
  TInfEventoCollectionItem& Evento(size_t i);
  size_t Count() const override { return FEventos.size(); }
  TEventoPendente Item(size_t i) override;

  bool GerarXml() override;

 private:
  TKrvXmlNode GerarEvento(size_t i);
  TKrvXmlNode GerarDetEvento(const TInfEvento& inf);
  std::string DataHoraComFuso(TDateTime d, int cOrgao);
  std::string DataHoraDaUF(TDateTime d, const std::string& uf);
  std::vector<std::unique_ptr<TInfEventoCollectionItem>> FEventos;
};

}  // namespace kv::fiscal
