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

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "fiscal/component/KrvNFe.h"
#include "fiscal/model/KrvObjectList.h"
#include "fiscal/model/Signature.h"
#include "fiscal/model/pcnConversao.h"
#include "fiscal/model/pcnConversaoNFe.h"
#include "fiscal/writer/KrvXmlWriter.h"

namespace kv::fiscal {

// The fixed conditions of use of the correction letter.
extern const char* const kCondicaoUsoCCe;

// Groups of the event detail (EPEC recipient, extension request items, reconciled payments and the
// item lists of the tax-reform events).
struct TDestinatario {
  std::string UF, CNPJCPF, idEstrangeiro, IE;
};
struct TitemPedidoCollectionItem {
  int numItem = 0;
  Currency qtdeItem;
};
struct TdetPagCollectionItem {
  TpcnIndicadorPagamento indPag = ipVista;
  TpcnFormaPagamento tPag = fpDinheiro;
  std::string xPag;
  Currency vPag;
  TDateTime dPag = 0;
  std::string CNPJPag, UFPag, CNPJIF;
  TpcnBandeiraCartao tBand = bcVisa;
  std::string cAut, CNPJReceb, UFReceb;
};
struct TgIBSgCBS_CredPres {
  double pCredPres = 0, vCredPres = 0;
};
struct TgCredPresCollectionItem {
  int nItem = 0;
  double vBCCredPres = 0;
  TcCredPres cCredPres = cpNenhum;
  TgIBSgCBS_CredPres gIBSCredPres, gCBSCredPres;
};
// The stock control of the tax-reform items, one class per event type: quantity and unit under the
// names of that type (and, for losses in the supplier's transport, the taxes of the lost quantity).
struct TgControleEstoque {
  double qConsumo = 0;
  std::string uConsumo;
};
struct TgControleEstoqueZFM {
  double qtde = 0;
  std::string unidade;
};
struct TgControleEstoquePerecimento {
  double qPerecimento = 0;
  std::string uPerecimento;
};
struct TgControleEstoquePerecimentoForn {
  double qPerecimento = 0;
  std::string uPerecimento;
  double vIBS = 0, vCBS = 0;
};
struct TgControleEstoqueItemNaoFornecido {
  double qNaoFornecida = 0;
  std::string uNaoFornecida;
};
struct TgControleEstoqueImobilizacao {
  double qImobilizado = 0;
  std::string uImobilizado;
};
struct TgControleEstoqueComb {
  double qComb = 0;
  std::string uComb;
};
// The items of the tax-reform lists: number, taxes and their stock control (items for personal
// consumption also name the referenced document).
template <class Controle>
struct TgItemEstoqueBase {
  int nItem = 0;
  double vIBS = 0, vCBS = 0;
  Controle gControleEstoque;
};
struct TgConsumoCollectionItem : TgItemEstoqueBase<TgControleEstoque> {
  TDFeReferenciado DFeReferenciado;
};
struct TgConsumoZFMCollectionItem : TgItemEstoqueBase<TgControleEstoqueZFM> {};
struct TgPerecimentoCollectionItem : TgItemEstoqueBase<TgControleEstoquePerecimento> {};
struct TgPerecimentoFornCollectionItem : TgItemEstoqueBase<TgControleEstoquePerecimentoForn> {};
struct TgItemNaoFornecidoCollectionItem : TgItemEstoqueBase<TgControleEstoqueItemNaoFornecido> {};
struct TgImobilizacaoCollectionItem : TgItemEstoqueBase<TgControleEstoqueImobilizacao> {};
struct TgConsumoCombCollectionItem : TgItemEstoqueBase<TgControleEstoqueComb> {};
struct TgCreditoCollectionItem {
  int nItem = 0;
  double vCredIBS = 0, vCredCBS = 0;
};
// One person allowed to download the note (the document model has an autXML item of its own).
struct TautXMLEventoCollectionItem {
  std::string CNPJCPF;
};
struct TRetchNFePendCollectionItem {
  std::string ChavePend;
};

// The detail's lists own their items: New (and Add) makes an item with its groups and appends it,
// an index outside 0..Count()-1 raises EArgumentOutOfRange.
using TitemPedidoCollection = TKrvObjectList<TitemPedidoCollectionItem>;
using TautXMLEventoCollection = TKrvObjectList<TautXMLEventoCollectionItem>;
using TdetPagCollection = TKrvObjectList<TdetPagCollectionItem>;
using TgCredPresCollection = TKrvObjectList<TgCredPresCollectionItem>;
using TgConsumoCollection = TKrvObjectList<TgConsumoCollectionItem>;
using TgConsumoZFMCollection = TKrvObjectList<TgConsumoZFMCollectionItem>;
using TgPerecimentoCollection = TKrvObjectList<TgPerecimentoCollectionItem>;
using TgPerecimentoFornCollection = TKrvObjectList<TgPerecimentoFornCollectionItem>;
using TgItemNaoFornecidoCollection = TKrvObjectList<TgItemNaoFornecidoCollectionItem>;
using TgImobilizacaoCollection = TKrvObjectList<TgImobilizacaoCollectionItem>;
using TgConsumoCombCollection = TKrvObjectList<TgConsumoCombCollectionItem>;
using TgCreditoCollection = TKrvObjectList<TgCreditoCollectionItem>;
using TRetchNFePendCollection = TKrvObjectList<TRetchNFePendCollectionItem>;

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
  TautXMLEventoCollection autXML;
  TAutorizacao tpAutorizacao = taNaoPermite;
  // EPEC.
  TDateTime dhEmi = 0;
  TTipoNFe tpNF = tnEntrada;
  TDestinatario dest;
  Currency vNF, vICMS, vST;
  // Extension request.
  TitemPedidoCollection itemPedido;
  // Financial reconciliation.
  TdetPagCollection detPag;
  // Tax-reform item lists, one per event type.
  TgCredPresCollection gCredPres;
  TgConsumoCollection gConsumo;
  TgConsumoZFMCollection gConsumoZFM;
  TgPerecimentoCollection gPerecimento;
  TgPerecimentoFornCollection gPerecimentoForn;
  TgItemNaoFornecidoCollection gItemNaoFornecido;
  TgImobilizacaoCollection gImobilizacao;
  TgConsumoCombCollection gConsumoComb;
  TgCreditoCollection gCredito;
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
  TRetchNFePendCollection chNFePend;
  std::string XML;
  std::string NomeArquivo;
};

struct TInfEventoCollectionItem {
  TInfEvento InfEvento;
  TSignature signature;
  TRetInfEvento RetInfEvento;
  std::string XML;
};

// One row of a tax-reform stock list as the event writer puts it out.
struct TLinhaEstoqueEvento {
  int nItem = 0;
  double vIBS = 0, vCBS = 0, quantidade = 0;
  std::string unidade;
  double vIBSControle = 0, vCBSControle = 0;
  const TDFeReferenciado* referenciado = nullptr;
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
  std::unique_ptr<TKrvXmlWriterOptions> CriarOpcoes() override { return std::make_unique<TKrvXmlWriterOptions>(); }

  TInfEventoCollectionItem& New();
  TInfEventoCollectionItem& Add() { return New(); }
  void Clear() { FEventos.Clear(); }
  // The event at a 0-based index; outside the list, the list's argument-out-of-range error.
  TInfEventoCollectionItem& Evento(size_t i);
  // Puts the item at the index, freeing the one it replaces (same error outside the list).
  void SetItem(size_t i, std::unique_ptr<TInfEventoCollectionItem> item);
  size_t Count() const override { return static_cast<size_t>(FEventos.Count()); }
  TEventoPendente Item(size_t i) override;

  bool GerarXml() override;

 private:
  TKrvXmlNode GerarEvento(size_t i);
  TKrvXmlNode GerarDetEvento(const TInfEvento& inf);
  std::string DataHoraComFuso(TDateTime d, int cOrgao);
  std::string DataHoraDaUF(TDateTime d, const std::string& uf);
  void Maximo(size_t quantidade, size_t maximo, const std::string& tag);
  void GerarDocumentoDest(TKrvXmlNode& dest, const TDestinatario& d);
  void GerarEpec(TKrvXmlNode& det, const TDetEvento& d, const std::string& chave);
  void GerarDetPag(TKrvXmlNode& det, const TDetEvento& d);
  void GerarItensEstoque(TKrvXmlNode& det, const std::vector<TLinhaEstoqueEvento>& itens, const std::string& elemento,
                         const std::array<const char*, 4>& ids, const std::array<const char*, 2>& tags, int forma);
  TKrvObjectList<TInfEventoCollectionItem> FEventos;
};

}  // namespace kv::fiscal
