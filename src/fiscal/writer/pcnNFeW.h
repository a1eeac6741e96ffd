// The NF-e / NFC-e writer: turns one filled TNFe into its document (NFe, or nfeProc when the note
// carries its protocol) in the writer's DOM, in the layout the note carries (4.00 with the
// tax-reform groups for every new note; a stored note of 3.10, 3.00, 2.00 or older is written
// back in the fields of its own layout).
// Invariants:
//  - the access key is computed from the model and written back (infNFe.ID, Ide.cNF, Ide.cDV), so
//    a second generation from the same model reuses the same random code and gives the same bytes;
//  - groups follow the layout's order; a value the layout cannot carry (a missing contingency date,
//    an ICMS situation without a group of its own) becomes an alert, never a silent invalid group;
//  - a note read from a valid document writes that document back byte for byte (every group the
//    reader fills is written again, from the model's own values: the change, the references, ...);
//  - which sub-group an item's ICMS and IBSCBS get follows the situation tables (monophasic CSTs
//    before the issuer's regime; IBSCBS by its CST and the model), not the values present;
//  - a key that came with the note and that its fields no longer give is an alert;
//  - the generated Signature carries the algorithms the signer uses (C14N 1.0 inclusive, SHA-1).
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "fiscal/model/KrvNFe_Classes.h"
#include "fiscal/writer/KrvXmlWriter.h"

namespace kv::fiscal {


class TNFeXmlWriterOptions : public TKrvXmlWriterOptions {
 public:
  bool AjustarTagNro = false;
  bool GerarTagIPIparaNaoTributado = true;
  bool NormatizarMunicipios = false;
  TKrvTagAssinatura GerarTagAssinatura = taSomenteSeAssinada;
  std::string PathArquivoMunicipios;
  bool ValidarInscricoes = false;
  bool ValidarListaServicos = false;
  bool CamposFatObrigatorios = true;
  TForcarGeracaoTag ForcarGerarTagRejeicao938 = fgtNunca;
  TForcarGeracaoTag ForcarGerarTagRejeicao906 = fgtNunca;
};

// The sub-group of an item's IBSCBS that its situation code selects (some only on model 55).
enum TGrupoIBSCBS : uint8_t { gibsNenhum, gibsPadrao, gibsMono, gibsTransfCred, gibsAjusteCompet };
TGrupoIBSCBS GrupoIBSCBS(TCSTIBSCBS cst, int modelo);

// Sets the ICMS totals group (bases, values, products, discounts, freight, insurance, others, II,
// IPI, PIS, COFINS and vNF by the layout's formula) to the sums of what the writer writes for the
// items: an item whose ICMS group carries no base adds none. Leaves vTotTrib and the single-phase
// totals alone.
void TotalizarPelosItens(TNFe& nfe);

class TNFeXmlWriter : public TKrvXmlWriter {
 public:
  explicit TNFeXmlWriter(TNFe& nfe);
  TNFe& NFe() { return *FNFe; }
  TNFeXmlWriterOptions& Opcoes() { return static_cast<TNFeXmlWriterOptions&>(*FOpcoes); }
  int IdCSRT = 0;
  std::string CSRT;
  TTimeZoneConf TimeZoneConf;
  // Carried for the component; the groups read the note's own version, model, environment and form.
  TpcnVersaoDF VersaoDF = ve400;
  TpcnModeloDF ModeloDF = moNFe;
  TKrvTipoAmbiente tpAmb = taProducao;
  TKrvTipoEmissao tpEmis = teNormal;
  // The ICMS sub-group's name after "ICMS" for a situation ("40" for 40, 41 and 50, "Part" for the
  // partition ones, "ST" for the retained ST of another state); empty for a situation with no group.
  std::string SufixoGrupoICMS(TCSTIcms cst) const;

  std::unique_ptr<TKrvXmlWriterOptions> CriarOpcoes() override;
  bool GerarXml() override;
  // The supplement group (QR code and consultation address) alone, as GerarXml writes it into the
  // note; empty when the note has no QR code.
  std::string TextoInfNFeSupl();
  std::string ObterNomeArquivo() override;
  // When on, every field whose type, size or occurrence differs from the layout's field table,
  // or that the table lacks, is listed in DivergenciasLeiaute ("group/tag: what differs").
  bool ConferirLeiaute = false;
  std::vector<std::string> DivergenciasLeiaute;

 private:
  TKrvXmlNode E(const std::string& nome) { return FDocument->CreateElement(nome); }
  // One field of the group pai. Its layout Id and description come from the layout's field
  // table (pcnNFeW_Leiaute.h) when the table has the field; the ones passed serve otherwise.
  TKrvXmlNode Campo(TKrvXmlNode& pai, TKrvTipoCampo t, std::string_view id, std::string_view tag, int mn, int mx,
                    int oc, const TKrvVariant& v, std::string_view desc = "");
  std::string Dh(TDateTime dt);
  // A value counts as given when it does not round to zero at its number of decimals.
  static bool Nz(double v, int casas = 2) { return std::fabs(v) >= 0.5 * std::pow(10.0, -casas); }
  // A test "greater than zero" on the model's fixed-point values (four decimals): a negative value
  // counts as absent, the smallest positive one (0.0001) as present.
  static bool Pos(double v, int = 2) { return v >= 0.00005; }
  // An alert when a repeated group occurs more often than the layout allows; all are still written.
  void AlertarOcorrencias(int quantidade, int maximo, const char* id, const char* tag, const char* descricao);
  // The document validator's reason as the alert of a GTIN field that is neither empty nor
  // "SEM GTIN" and fails the check.
  void AlertarGTIN(const char* id, const char* tag, const std::string& gtin);
  // The name attribute of an observation: required, at most 20 characters.
  void AlertarXCampo(const char* id, const std::string& xCampo);

  TKrvXmlNode GerarInfNFe();
  TKrvXmlNode GerarInfNFeSupl();
  TKrvXmlNode GerarIde();
  void GerarRefs(TKrvXmlNode& ide);
  TKrvXmlNode GerarNFref(int k);
  TKrvXmlNode GerarRefNFe(TKrvXmlNode& nfref, int k);
  TKrvXmlNode GerarRefNF(int k);
  TKrvXmlNode GerarRefNFP(int k);
  TKrvXmlNode GerarRefCTe(TKrvXmlNode& nfref, int k);
  TKrvXmlNode GerarRefECF(int k);
  // The tax-reform groups of ide under their short names.
  TKrvXmlNode GerarCompraGov() { return GerarGrupoGCompraGov(FNFe->Ide.gCompraGov); }
  TKrvXmlNode GerarPagAntecipado() { return GerarGrupoGPagAntecipado(FNFe->Ide.gPagAntecipado); }
  TKrvXmlNode GerarEmit();
  TKrvXmlNode GerarEnderEmit();
  TKrvXmlNode GerarAvulsa();
  TKrvXmlNode GerarDest();
  TKrvXmlNode GerarEnderDest(std::string& UF);
  TKrvXmlNode GerarRetirada();
  TKrvXmlNode GerarEntrega();
  std::vector<TKrvXmlNode> GerarAutXML();
  void AjustarMunicipio(bool exterior, std::string& UF, std::string& xMun, int& cMun);
  void AlertarPais(const std::string& id, int cPais);
  TKrvXmlNode GerarLocal(const TLocal& l, const char* tag, const char* pre);
  TKrvXmlNode GerarDet(TDetCollectionItem& det);
  TKrvXmlNode GerarProd(TDetCollectionItem& det);
  TKrvXmlNode GerarImpostoDevol(TDetCollectionItem& det);
  TKrvXmlNode GerarObsItem(TDetCollectionItem& det);
  TKrvXmlNode GerarObsCont(TobsItem& obs);
  TKrvXmlNode GerarObsFisco(TobsItem& obs);
  std::vector<TKrvXmlNode> GerarNVE(TKrvXmlNode& prod, TProd& p);
  std::vector<TKrvXmlNode> GerarCredPresumido(TProd& p);
  std::vector<TKrvXmlNode> GerarDetExport(TProd& p);
  std::vector<TKrvXmlNode> GerarRastro(TProd& p);
  void GerarDI(TKrvXmlNode& prod, TProd& p);
  std::vector<TKrvXmlNode> GerarAdi(TDICollectionItem& di);  // the adi elements of one DI
  void GerarEspecificos(TKrvXmlNode& prod, TProd& p);
  TKrvXmlNode GerarVeicProd(TProd& p);
  std::vector<TKrvXmlNode> GerarMed(TProd& p);
  std::vector<TKrvXmlNode> GerarArma(TProd& p);
  void GerarComb(TKrvXmlNode& prod, TComb& c);
  void CampoUFCons(TKrvXmlNode& pai, const std::string& uf);
  TKrvXmlNode GerarCIDE(TComb& c);
  TKrvXmlNode GerarICMSComb(TComb& c);
  TKrvXmlNode GerarICMSInter(TComb& c);
  TKrvXmlNode GerarICMSCons(TComb& c);
  TKrvXmlNode GerarEncerrante(TComb& c);
  std::vector<TKrvXmlNode> GerarOrigComb(TComb& c);
  TKrvXmlNode GerarImposto(TDetCollectionItem& det);
  TKrvXmlNode GerarICMS(TICMS& icms);
  TKrvXmlNode GerarICMSSN(TICMS& icms);
  bool ForcarTagRejeicao938();
  bool ForcarTagRejeicao906();
  // Runs of fields that ICMS groups of both regimes share, appended to the group g.
  void CamposBaseICMS(TKrvXmlNode& g, TICMS& c, bool reducao, bool reducaoOpcional);
  void CamposICMSST(TKrvXmlNode& g, TICMS& c);
  void CamposICMSSTRetido(TKrvXmlNode& g, TICMS& c);
  void CamposFCPSTRet(TKrvXmlNode& g, TICMS& c);
  void CamposICMSEfetivo(TKrvXmlNode& g, TICMS& c);
  TKrvXmlNode GerarIPI(TIPI& ipi);
  TKrvXmlNode GerarII(TDetCollectionItem& det);  // empty when the item carries no II group
  TKrvXmlNode GerarISSQN(TISSQN& s);
  // The formats of one generation, set by GerarXml from the note's layout before any group: the rate
  // format of the item tax groups, four decimals in up to 7 characters from 3.10 (FpUsar_tcDe4), two
  // in up to 5 before; the unit values of the product, ten decimals from 2.00, four before; and the
  // rate format of the ICMS group, set by that group from the former.
  bool FpUsar_tcDe4 = true;
  TKrvTipoCampo FormatoValor4ou2 = tcDe4;
  TKrvTipoCampo FormatoValor10ou4 = tcDe10;
  TKrvTipoCampo FormatoAliq4ou2 = tcDe4;
  int MaxAliq() const { return FpUsar_tcDe4 ? 7 : 5; }
  // The note's layout is this version or a later one.
  bool Desde(double versao) const { return FNFe->infNFe.Versao >= versao - 1e-6; }
  TKrvXmlNode GerarPIS(TPIS& pis);
  TKrvXmlNode GerarCOFINS(TCOFINS& cof);
  TKrvXmlNode GerarPISST(TPISST& st);
  TKrvXmlNode GerarCOFINSST(TCOFINSST& st);
  // PIS and COFINS, and their substitution groups, are written from one description of either
  // contribution: the id, tag and description of each field (the group's own serve its alert; the
  // code is a contribution's situation code and a substitution group's total indicator), and the
  // values of one item.
  struct TCampoContribuicao {
    const char* id;
    const char* tag;
    const char* descricao;
  };
  struct TLayoutContribuicao {
    TCampoContribuicao grupo, codigo, vBC, aliquota, qBCProd, vAliqProd, valor;
  };
  struct TValoresContribuicao {
    std::string codigo;
    Currency vBC, aliquota, qBCProd, vAliqProd, valor;
  };
  TKrvXmlNode GerarContribuicao(const TLayoutContribuicao& l, const TValoresContribuicao& v);
  TKrvXmlNode GerarContribuicaoST(const TLayoutContribuicao& l, const TValoresContribuicao& v);
  void CamposContribuicao(TKrvXmlNode& g, const TLayoutContribuicao& l, const TValoresContribuicao& v,
                          bool porQuantidade);
  // The tax-reform groups of the header and of an item: those that decide themselves answer an
  // empty node when there is nothing to write; the others always give their element.
  TKrvXmlNode GerarGrupoGCompraGov(TgCompraGov& cg);
  TKrvXmlNode GerarGrupoGPagAntecipado(TgPagAntecipado& p);
  TKrvXmlNode GerarGrupoDFeReferenciado(TDFeReferenciado& ref);
  TKrvXmlNode GerarGrupoIS(TgIS& is);
  TKrvXmlNode GerarGrupoIBSCBS(TIBSCBS& g);
  // The item writers call these groups by their short names.
  TKrvXmlNode GerarDFeReferenciado(TDFeReferenciado& ref) { return GerarGrupoDFeReferenciado(ref); }
  TKrvXmlNode GerarIS(TgIS& is) { return GerarGrupoIS(is); }
  TKrvXmlNode GerarIBSCBS(TIBSCBS& g) { return GerarGrupoIBSCBS(g); }
  TKrvXmlNode GerarGrupoGIBSCBS(TgIBSCBS& b);
  void CamposAliquotaIBSCBS(TKrvXmlNode& x, const char* tagAliquota, double aliquota, TgDif& dif, TgDevTrib& dev,
                            TgRed& red);
  TKrvXmlNode GerarGrupoGIBSUF(TgIBSUF& u);
  TKrvXmlNode GerarGrupoGIBSMun(TgIBSMun& m);
  TKrvXmlNode GerarGrupoGCBS(TgCBS& c);
  TKrvXmlNode GerarGrupoGDif(TgDif& dif);
  TKrvXmlNode GerarGrupoGDevTrib(TgDevTrib& dev);
  TKrvXmlNode GerarGrupoGRed(TgRed& red);
  TKrvXmlNode GerarGrupoGALCZFMCBS(const TgALCZFMCBS& a);
  TKrvXmlNode GerarGrupoGTribRegular(TgTribRegular& r);
  TKrvXmlNode GerarGrupoGTribCompraGov(TgTribCompraGov& cg);
  TKrvXmlNode GerarGrupoGIBSCBSMono(TgIBSCBSMono& m);
  TKrvXmlNode GerarGrupoGMonoPadrao(const TgMonoPadrao& p);
  TKrvXmlNode CamposRetencaoMono(const std::string& suf, bool informado, double q, double adIBS, double vIBS,
                                 double adCBS, double vCBS, const char* descIBS, const char* descCBS);
  TKrvXmlNode GerarGrupoGMonoReten(const TgMonoReten& re);
  TKrvXmlNode GerarGrupoGMonoRet(const TgMonoRet& rt);
  TKrvXmlNode GerarGrupoGMonoDif(const TgMonoDif& df);
  TKrvXmlNode GerarGrupoGTransfCred(const TgTransfCred& t);
  TKrvXmlNode GerarGrupoGAjusteCompet(const TgAjusteCompet& a);
  TKrvXmlNode GerarGrupoGEstornoCred(const TgEstornoCred& e);
  TKrvXmlNode GerarGrupoGCredPresOper(TgCredPresOper& cp);
  TKrvXmlNode GerarGrupoGIBSCBSCredPres(const TgIBSCBSCredPres& c, const char* tag);
  TKrvXmlNode GerarGrupoGCredPresIBSZFM(const TCredPresIBSZFM& z);
  // Both the kind of government body and the kind of operation are set.
  bool CompraGovernamental() const;
  // The closing groups. The frame calls them by their short names, which forward to the group
  // writers.
  TKrvXmlNode GerarTotal();
  TKrvXmlNode GerarTransp() { return GerarGrupoTransp(); }
  TKrvXmlNode GerarCobr() { return GerarGrupoCobr(); }
  std::vector<TKrvXmlNode> GerarPag() { return GerarGrupoPag(); }
  TKrvXmlNode GerarInfIntermed() { return GerarGrupoInfIntermed(); }
  TKrvXmlNode GerarInfAdic() { return GerarGrupoInfAdic(); }
  TKrvXmlNode GerarExporta() { return GerarGrupoExporta(); }
  TKrvXmlNode GerarCompra() { return GerarGrupoCompra(); }
  TKrvXmlNode GerarCana() { return GerarGrupoCana(); }
  TKrvXmlNode GerarInfRespTec() { return GerarGrupoInfRespTec(); }
  TKrvXmlNode GerarAgropecuario();
  std::vector<TKrvXmlNode> GerarDefensivo();  // one defensivo element per prescription
  TKrvXmlNode GerarProtNFe() { return GerarGrupoProtNFe(); }

  TKrvXmlNode GerarGrupoTotal();
  TKrvXmlNode GerarGrupoICMSUFDest(TICMSUFDest& u);  // always the element
  TKrvXmlNode GerarICMSUFDest(TICMSUFDest& u) { return GerarGrupoICMSUFDest(u); }
  TKrvXmlNode GerarGrupoICMSTot();
  TKrvXmlNode GerarGrupoISSQNtot();
  TKrvXmlNode GerarGrupoRetTrib();
  TKrvXmlNode GerarGrupoISTot(TISTot& is);
  TKrvXmlNode GerarGrupoIBSCBSTot(TIBSCBSTot& b);
  TKrvXmlNode GerarGrupoGIBSTot(TgIBSTot& i);
  TKrvXmlNode GerarGrupoGIBSUFTot(TgIBSUFTot& u);
  TKrvXmlNode GerarGrupoGIBSMunTot(TgIBSMunTot& m);
  TKrvXmlNode GerarGrupoGCBSTot(TgCBSTot& c);
  TKrvXmlNode GerarGrupoGMono(const TgMono& m);
  TKrvXmlNode GerarGrupoGEstornoCredTot(const TgEstornoCred& e);
  TKrvXmlNode GerarGrupoTransp();
  TKrvXmlNode GerarGrupoTransporta();
  TKrvXmlNode GerarGrupoRetTransp();
  TKrvXmlNode GerarGrupoVeicTransp();
  std::vector<TKrvXmlNode> GerarGrupoReboque();
  std::vector<TKrvXmlNode> GerarGrupoVol();
  std::vector<TKrvXmlNode> GerarGrupoLacres(int volume);
  TKrvXmlNode GerarGrupoCobr();
  TKrvXmlNode GerarGrupoFat();
  std::vector<TKrvXmlNode> GerarGrupoDup();
  std::vector<TKrvXmlNode> GerarGrupoPag();
  TKrvXmlNode GerarGrupoInfIntermed();
  TKrvXmlNode GerarGrupoInfAdic();
  std::vector<TKrvXmlNode> GerarGrupoObsCont();
  std::vector<TKrvXmlNode> GerarGrupoObsFisco();
  std::vector<TKrvXmlNode> GerarGrupoProcRef();
  TKrvXmlNode GerarGrupoExporta();
  TKrvXmlNode GerarGrupoCompra();
  TKrvXmlNode GerarGrupoCana();
  std::vector<TKrvXmlNode> GerarGrupoForDia();
  std::vector<TKrvXmlNode> GerarGrupoDeduc();
  TKrvXmlNode GerarGrupoInfRespTec();
  TKrvXmlNode GerarGrupoProtNFe();

  TNFe* FNFe;
  std::string FpChaveNFe;
  std::string FUltimoId;  // the Id this writer gave the note in its last generation
  bool FpGerarGrupoIBSCBSTot = false;
};

}  // namespace kv::fiscal
