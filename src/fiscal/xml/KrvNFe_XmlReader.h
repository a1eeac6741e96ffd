// The NF-e / NFC-e reader of layout 4.00 with the tax-reform groups: turns the text of a stored
// document (root NFe, or nfeProc / procNFe with its protocol) back into the note model.
// Invariants:
//  - the target note is reset before reading, so reading again into the same note never
//    duplicates its lists; the protocol's time-zone setting (not a document value) survives;
//  - only the frame is required: infNFe with its Id and versao attributes; every other element
//    looked up is assigned whether present or not (absent: empty text, 0, or the converter's value
//    for the empty code), and a whole group that is absent keeps the model's starting values;
//  - items are numbered by their position (1, 2, 3 ...), never by the nItem attribute;
//  - a date-time keeps its clock time as written; its UTC offset is dropped;
//  - decimals take "." or "," as the decimal mark; whole numbers keep their sign;
//  - every failure raises (EKrvException family) and leaves the note as far as it was filled.
#pragma once

#include <string>

#include "fiscal/model/KrvNFe_Classes.h"
#include "fiscal/xml/KrvXmlReader.h"

namespace kv::fiscal {

class TNFeXmlReader : public TKrvXmlReader {
 public:
  explicit TNFeXmlReader(TNFe* nfe) : NFe(nfe) {}

  // The target note; not owned.
  TNFe* NFe;

  // Reads Arquivo into NFe; true when it completes. Raises EKrvException ("Destino não informado,
  // informe a classe [TNFe] de destino.", "Arquivo xml da Nfe não carregado.", "Arquivo xml
  // incorreto.", "Não encontrei o atributo: Id" / "versao"), EKrvXmlException when the text does
  // not parse, EConvertError for dates and versions that are not what they claim.
  bool LerXml() override;

 private:
  using No = TKrvXmlNode;

  // Typed reads of the first child with the exact name (an absent node reads as empty).
  std::string Txt(const No& pai, const char* tag) const;
  int Int(const No& pai, const char* tag) const;
  double Dec(const No& pai, const char* tag) const;
  Currency Cur(const No& pai, const char* tag) const { return Currency(Dec(pai, tag)); }
  TDateTime Dat(const No& pai, const char* tag) const;

  void LerProtNFe(const No& prot);
  void LerInfNFe(const No& inf);
  void LerIde(const No& ide);
  void LerNFref(const No& ref);
  void LerGCompraGov(const No& g);
  void LerGPagAntecipado(const No& g);
  void LerEmit(const No& emit);
  void LerEnderEmit(const No& g);
  void LerEnderDest(const No& g);
  void LerRetirada(const No& g);
  void LerEntrega(const No& g);
  template <class Endereco>  // the issuer's or the recipient's address
  void LerEndereco(const No& g, Endereco& a) const;
  void LerAvulsa(const No& avulsa);
  void LerDest(const No& dest);
  void LerLocal(const No& local, TLocal& l);
  void LerInfRespTec(const No& resp);
  void LerAgropecuario(const No& agro);
  void LerInfNFeSupl(const No& supl);
  void LerInfPAA(const No& paa);

  // Items.
  void LerDet(const No& det);
  void LerProd(const No& prod, TProd& p);
  void LerDI(const No& di, TDICollectionItem& d);
  void LerDetExport(const No& de, TdetExportCollectionItem& x);
  void LerRastro(const No& r, TRastroCollectionItem& x);
  void LerMed(const No& m, TMedCollectionItem& x);
  void LerArma(const No& a, TArmaCollectionItem& x);
  void LerDFeReferenciado(const No& r, TDFeReferenciado& ref);
  void LerVeicProd(const No& veic, TveicProd& v);
  void LerComb(const No& comb, TComb& c);
  void LerImposto(const No& imposto, TImposto& im);
  void LerICMS(const No& grupo, TICMS& c);
  void LerObsItem(const No& obs, TDetCollectionItem& det);

  // Totals, transport, billing, payment and the closing groups.
  void LerTotal(const No& total);
  void LerTransp(const No& transp);
  void LerVol(const No& x, TVolCollectionItem& v);
  void LerCobrPag(const No& inf);
  void LerInfAdic(const No& adic);
  void LerInfIntermed(const No& g);
  void LerExporta(const No& g);
  void LerCompra(const No& g);
  void LerCana(const No& g);

  // Tax-reform groups.
  void LerIS(const No& g, TgIS& is);
  void LerIBSCBS(const No& g, TIBSCBS& t);
  void LerGIBSCBS(const No& g, TgIBSCBS& t);
  void LerGIBSCBSMono(const No& g, TgIBSCBSMono& m);
  void LerGCredPresOper(const No& g, TgCredPresOper& c);
  void LerGIBSCBSCredPres(const No& g, TgIBSCBSCredPres& c);
  void LerGTransfCred(const No& g, TgTransfCred& t);
  void LerGAjusteCompet(const No& g, TgAjusteCompet& a);
  void LerGEstornoCred(const No& g, TgEstornoCred& e);
  void LerGCredPresIBSZFM(const No& g, TCredPresIBSZFM& z);
  void LerGIBSUF(const No& g, TgIBSUF& u);
  void LerGIBSMun(const No& g, TgIBSMun& m);
  void LerGCBS(const No& g, TgCBS& c);
  void LerGDif(const No& g, TgDif& dif);
  void LerGDevTrib(const No& g, TgDevTrib& dev);
  void LerGRed(const No& g, TgRed& red);
  void LerGALCZFMCBS(const No& g, TgALCZFMCBS& a);
  void LerGTribRegular(const No& g, TgTribRegular& r);
  void LerGTribCompraGov(const No& g, TgTribCompraGov& c);
  void LerGMonoPadrao(const No& g, TgMonoPadrao& p);
  void LerGMonoReten(const No& g, TgMonoReten& r);
  void LerGMonoRet(const No& g, TgMonoRet& r);
  void LerGMonoDif(const No& g, TgMonoDif& d);
  void LerISTot(const No& g, TISTot& t);
  void LerIBSCBSTot(const No& g, TIBSCBSTot& t);
  void LerGIBSTot(const No& g, TgIBSTot& i);
  void LerGIBSUFTot(const No& g, TgIBSUFTot& u);
  void LerGIBSMunTot(const No& g, TgIBSMunTot& m);
  void LerGCBSTot(const No& g, TgCBSTot& c);
  void LerGMono(const No& g, TgMono& m);
  void LerGEstornoCredTot(const No& g, TgEstornoCred& e);
};

}  // namespace kv::fiscal
