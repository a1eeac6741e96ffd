/*
 * Builds the DOM tree of an NF-e from a TNFe model: GerarXml composes the access key, sets the
 * value formats for the layout version and creates the root, and GerarInfNFe then calls one
 * builder per group. The builders write fields through Campo, which takes field ids and
 * descriptions from a layout table, and report bad values as alerts while the tree goes on
 * growing. The access key, the value formats, the tag path and the alert list are shared by the
 * whole run, so the key and formats must be set before a group is built. Generation also writes
 * back into the model: the Id, check digit, numeric code and signature URI, and in some cases the
 * recipient's name and indicator.
 */
#include "fiscal/writer/pcnNFeW.h"

#include <cmath>

#include "fiscal/model/KrvDFeUtil.h"
#include "fiscal/model/pcnConversao.h"
#include "fiscal/writer/pcnGerador.h"
#include "fiscal/writer/pcnNFeW_Leiaute.h"

namespace kv::fiscal {

namespace {
constexpr double VERSAO_REFORMA = 4.00;
std::string Versao2(double v) { return FloatToString(v, '.', 2); }
}  // namespace

// Keeps a pointer to the caller's note, not a copy, so the note must outlive the writer and shows
// the changes made during generation. The qualified call names this class's own factory, since a
// virtual call inside a constructor would not reach a derived override anyway.
TNFeXmlWriter::TNFeXmlWriter(TNFe& nfe) : FNFe(&nfe) { IniciarOpcoes(TNFeXmlWriter::CriarOpcoes()); }

std::unique_ptr<TKrvXmlWriterOptions> TNFeXmlWriter::CriarOpcoes() { return std::make_unique<TNFeXmlWriterOptions>(); }

// Reads the key from the model's Id, which GerarXml replaces; before a generation the name follows
// whatever Id the note came with.
std::string TNFeXmlWriter::ObterNomeArquivo() { return ExtrairChaveAcesso(FNFe->infNFe.ID) + "-nfe.xml"; }

// The state in cUF is passed along so that the UTC offset can fit the place of issue. The callers
// expect 25 characters: 10 for the date, the T, 8 for the time and 6 for an offset such as -03:00.
std::string TNFeXmlWriter::Dh(TDateTime dt) { return DateTimeTodh(dt, TimeZoneConf, CodigoUFParaUF(FNFe->Ide.cUF)); }

// Exactly the maximum is accepted: with a limit of 990, 990 items pass and 991 raise the alert.
// Nothing is cut, as the callers have already appended every element when they ask for this check.
void TNFeXmlWriter::AlertarOcorrencias(int quantidade, int maximo, const char* id, const char* tag,
                                       const char* descricao) {
  if (quantidade > maximo)
    RegistrarAlerta(id, tag, descricao,
                    "Número de ocorrências maior que o máximo permitido - Máximo " + std::to_string(maximo));
}

void TNFeXmlWriter::AlertarXCampo(const char* id, const std::string& xCampo) {
  // Length is counted on the decoded, trimmed text, so an accented letter counts once although
  // UTF-8 stores it in two bytes: "Observação" is 10 characters but 12 bytes. Exactly 20
  // characters pass, and a text of blanks counts as empty.
  const size_t n = Utf8Decode(Trim(xCampo)).size();
  if (n > 20) RegistrarAlerta(id, "xCampo", "Identificação do Campo", ERR_MSG_MAIOR);
  if (n == 0) RegistrarAlerta(id, "xCampo", "Identificação do Campo", ERR_MSG_VAZIO);
}

// Writes one field under pai and returns its node. The layout table, searched by group, tag, part
// and version, decides the id and description; type, sizes and occurrence stay the caller's even
// when the table disagrees. Changing an id at a call site therefore has no effect where the table
// knows the field.
TKrvXmlNode TNFeXmlWriter::Campo(TKrvXmlNode& pai, TKrvTipoCampo t, std::string_view id, std::string_view tag, int mn,
                                  int mx, int oc, const TKrvVariant& v, std::string_view desc) {
  const std::string grupo = pai.Name();
  // The path's beginning tells the totals and the items apart, so that a group name found in both
  // can have separate table entries. The blank after det matters: the item's tag carries an
  // attribute, and without the blank a longer name such as detPag would match as well.
  const char* parte = TagNivel.rfind("<total>", 0) == 0 ? "total" : TagNivel.rfind("<det ", 0) == 0 ? "det" : "";
  const TCampoLeiaute* c = CampoLeiaute(grupo, tag, parte, FNFe->infNFe.Versao);
  if (c) {
    // Both views now point into the table's entry instead of the caller's text, so the entry has
    // to stay alive until AdicionarCampo returns.
    id = c->id;
    desc = c->descricao;
  }
  // A self-check of the call sites against the table; it only fills DivergenciasLeiaute and
  // changes neither the XML nor the alerts. A call with sizes 1-7 where the table holds 1-15 would
  // be listed as "gCompraGov/pRedutor: tamanho 1-7/1-15", the caller's value first.
  if (ConferirLeiaute) {
    std::string d;
    if (!c) {
      d = " fora da tabela";
    } else {
      // Type and maximum can differ between layout versions, so they are resolved for the note's
      // version first. A negative table value switches off that one comparison.
      const int tipo = TipoNaVersao(*c, FNFe->infNFe.Versao), max = MaximoNaVersao(*c, FNFe->infNFe.Versao);
      if (tipo >= 0 && tipo != t) d += " tipo " + std::to_string(t) + "/" + std::to_string(tipo);
      if ((c->min >= 0 && c->min != mn) || (max >= 0 && max != mx))
        d += " tamanho " + std::to_string(mn) + "-" + std::to_string(mx) + "/" + std::to_string(c->min) + "-" +
             std::to_string(max);
      if (c->ocorrencia >= 0 && c->ocorrencia != oc) d += " ocorrência " + std::to_string(oc);
    }
    if (!d.empty()) DivergenciasLeiaute.push_back(grupo + "/" + std::string(tag) + ":" + d);
  }
  TKrvXmlNode n = AdicionarCampo(t, id, tag, mn, mx, oc, v, desc);
  Anexar(pai, n);
  return n;
}

// Returns true only when no alert was raised; on false the tree is still complete in FDocument and
// the caller decides what to do with it. The order is fixed: state reset, formats, key, then the
// groups that read them.
bool TNFeXmlWriter::GerarXml() {
  TNFe& n = *FNFe;
  // State left by an earlier run is dropped here, so one writer can generate repeatedly without
  // old alerts turning a good result into false.
  FpGerarGrupoIBSCBSTot = false;
  ListaDeAlertas.clear();
  DivergenciasLeiaute.clear();
  // The two formats change at different versions: a 3.00 note gets tcDe2 and tcDe10, a 3.10 note
  // tcDe4 and tcDe10, and a 1.10 note tcDe2 and tcDe4.
  FpUsar_tcDe4 = n.infNFe.Versao >= 3.10;
  FormatoValor4ou2 = FpUsar_tcDe4 ? tcDe4 : tcDe2;
  FormatoValor10ou4 = n.infNFe.Versao >= 2.00 ? tcDe10 : tcDe4;
  // A CNPJ of blanks (no avulsa group is written for it) would key the note with a CNPJ of zeros.
  const std::string doc = Trim(n.Avulsa.CNPJ).empty() ? n.Emit.CNPJCPF : n.Avulsa.CNPJ;
  // The key comes before every group because GerarIde writes the code and check digit taken from
  // it. An emission type whose text is not a number counts as 1.
  FpChaveNFe = GerarChaveAcesso(n.Ide.cUF, n.Ide.dEmi, doc, n.Ide.serie, n.Ide.nNF,
                                StrToIntDef(TpEmisToStr(n.Ide.tpEmis), 1), n.Ide.cNF, n.Ide.modelo);
  // A key that came with the note (read from its document, not made by this writer) and that its
  // fields no longer give means the note written is not the one that was keyed and signed.
  const std::string idAnterior = n.infNFe.ID;
  n.infNFe.ID = "NFe" + FpChaveNFe;
  // An Id equal to FUltimoId was made by this writer in an earlier run, so editing the note's
  // number between two runs raises nothing. A note loaded with a key for number 10 and then given
  // number 11 does raise the alert, which also makes GerarXml return false.
  if (!idAnterior.empty() && idAnterior != FUltimoId && idAnterior != n.infNFe.ID)
    RegistrarAlerta("A03", "Id", "Chave de acesso",
                    "Chave de acesso diferente da composta pelos campos da nota [" + idAnterior + "]");
  FUltimoId = n.infNFe.ID;
  // The caller's check digit is overwritten, so the cDV field always agrees with the last digit of
  // the key just composed.
  n.Ide.cDV = ExtrairDigitoChave(FpChaveNFe);
  // A code of zeros is kept as -2, so that the next generation writes zeros again instead of
  // drawing a new random code (0 means "draw one").
  n.Ide.cNF = ExtrairCodigoChave(FpChaveNFe);
  if (n.Ide.cNF == 0) n.Ide.cNF = -2;

  FDocument->Clear();
  TKrvXmlNode nfe = FDocument->CreateElement("NFe", NAME_SPACE_NFE);
  TKrvXmlNode raiz = nfe;
  // A protocol number is what turns the output into the processed form: nfeProc becomes the root
  // and holds the NFe, with the protocol appended after it at the end. Without one, the NFe itself
  // is the root.
  const bool comProt = !n.procNFe.nProt.empty();
  if (comProt) {
    raiz = FDocument->CreateElement("nfeProc", NAME_SPACE_NFE);
    raiz.SetAttribute("versao", Versao2(n.infNFe.Versao));
    FDocument->SetRoot(raiz);
    raiz.AppendChild(nfe);
  } else {
    FDocument->SetRoot(nfe);
  }
  nfe.AppendChild(GerarInfNFe());

  // The supplement stands between infNFe and the signature. It is a sibling of infNFe, so it lies
  // outside the element that the signature's URI refers to.
  if (!n.infNFeSupl.qrCode.empty()) nfe.AppendChild(GerarInfNFeSupl());

  const TSignature& s = n.signature;
  // A signature with only some of its three parts is neither full nor empty. With just a digest
  // present, for example, both conditional settings leave the element out and only taSempre writes
  // it.
  const bool cheia = !s.DigestValue.empty() && !s.SignatureValue.empty() && !s.X509Certificate.empty();
  const bool vazia = s.DigestValue.empty() && s.SignatureValue.empty() && s.X509Certificate.empty();
  const auto tag = Opcoes().GerarTagAssinatura;
  if (tag == taSempre || (tag == taSomenteSeAssinada && cheia) || (tag == taSomenteParaNaoAssinada && vazia)) {
    // The reference has to equal the Id attribute of infNFe with a # in front, or the signature
    // would point to no element. It is rebuilt on each run because the key may have changed since
    // the note was signed or loaded.
    n.signature.URI = "#NFe" + ExtrairChaveAcesso(n.infNFe.ID);
    nfe.AppendChild(GerarElementoSignature(n.signature));
  }
  if (comProt) raiz.AppendChild(GerarProtNFe());
  return ListaDeAlertas.empty();
}

TKrvXmlNode TNFeXmlWriter::GerarInfNFeSupl() {
  TNFe& n = *FNFe;
  // Works on a local copy, so the CDATA wrapper never enters the model and a second run does not
  // wrap the text twice.
  std::string qr = n.infNFeSupl.qrCode;
  // The text is written without escaping, so a bare ampersand, as in a query like ?a=1&b=2, would
  // break the XML; a CDATA section protects it. The form with ?p= is written plain.
  if (qr.find("?p=") == std::string::npos) qr = "<![CDATA[" + qr + "]]>";
  TKrvXmlNode supl = E("infNFeSupl");
  // The QR code's text goes as it is (no text preparation), outside the field table's calls.
  Anexar(supl, AdicionarCampo(tcStr, "ZX02", "qrCode", 60, 1000, 1, qr,
                              "Texto com o QR-Code impresso no DANFE NFC-e.", false));
  if (n.infNFe.Versao >= 4.00)
    Anexar(supl, AdicionarCampo(tcStr, "ZX03", "urlChave", 21, 85, 1, n.infNFeSupl.urlChave,
                                "URL de consulta por chave de acesso a ser impressa no DANFE NFC-e", false));
  return supl;
}

// Builds the group afresh from the model instead of taking it from the tree of the last GerarXml.
// An empty QR code gives an empty text, the same condition under which GerarXml leaves the group
// out.
std::string TNFeXmlWriter::TextoInfNFeSupl() {
  if (FNFe->infNFeSupl.qrCode.empty()) return "";
  return GerarInfNFeSupl().OuterXml();
}

// The calls follow the sequence the NF-e schema prescribes for the children of infNFe, so moving
// one makes the document invalid. Whether an optional group appears is decided mostly here, from
// its key fields: a pickup place without a street, for example, is left out whatever else it
// holds.
TKrvXmlNode TNFeXmlWriter::GerarInfNFe() {
  TNFe& n = *FNFe;
  TKrvXmlNode inf = E("infNFe");
  inf.SetAttribute("Id", n.infNFe.ID);
  inf.SetAttribute("versao", Versao2(n.infNFe.Versao));
  inf.AppendChild(GerarIde());
  inf.AppendChild(GerarEmit());
  // The same blank test as in GerarXml, so the avulsa group is present exactly when its CNPJ went
  // into the key.
  if (!Trim(n.Avulsa.CNPJ).empty()) inf.AppendChild(GerarAvulsa());
  // Model 65 may go without a recipient, and a name alone does not bring the group in: it takes a
  // document, a foreign id or the state EX. Every other model gets the group even when it is
  // empty, so that missing fields show up as alerts.
  if (!n.Dest.CNPJCPF.empty() || !n.Dest.idEstrangeiro.empty() || n.Dest.EnderDest.UF == "EX" || n.Ide.modelo != 65)
    inf.AppendChild(GerarDest());
  if (!Trim(n.Retirada.xLgr).empty()) inf.AppendChild(GerarRetirada());
  if (!Trim(n.Entrega.xLgr).empty()) inf.AppendChild(GerarEntrega());
  for (auto& a : GerarAutXML()) inf.AppendChild(a);
  AlertarOcorrencias(n.autXML.Count(), 10, "G50", "autXML", "");
  for (int i = 0; i < n.Det.Count(); ++i) inf.AppendChild(GerarDet(n.Det[i]));
  AlertarOcorrencias(n.Det.Count(), 990, "H02", "nItem", "Numero do item");
  inf.AppendChild(GerarTotal());
  inf.AppendChild(GerarTransp());
  const TFat& fat = n.Cobr.Fat;
  // Amounts count only when positive. Installments alone are enough to write the group, even with
  // no invoice data.
  if (!Trim(fat.nFat).empty() || static_cast<double>(fat.vOrig) > 0 || static_cast<double>(fat.vDesc) > 0 ||
      static_cast<double>(fat.vLiq) > 0 || n.Cobr.Dup.Count() > 0)
    inf.AppendChild(GerarCobr());
  const double versao = n.infNFe.Versao;
  // From 4.00 on, every model has payment groups; in the 3.x layouts only models other than 55 do.
  // At 3.10, then, a model 65 note gets them and a model 55 note does not.
  if (versao >= 4.00 || (versao >= 3.00 && n.Ide.modelo != 55))
    for (TKrvXmlNode& p : GerarPag()) inf.AppendChild(p);
  if (versao >= 4.00 && (!Trim(n.infIntermed.CNPJ).empty() || !Trim(n.infIntermed.idCadIntTran).empty()))
    inf.AppendChild(GerarInfIntermed());
  if (!Trim(n.InfAdic.infAdFisco).empty() || !Trim(n.InfAdic.infCpl).empty() || n.InfAdic.obsCont.Count() ||
      n.InfAdic.obsFisco.Count() || n.InfAdic.procRef.Count())
    inf.AppendChild(GerarInfAdic());
  // The layouts use different export fields, and each version looks only at its own pair: a 3.10
  // note with just UFembarq and xLocEmbarq filled writes no group.
  const bool exporta = versao >= 3.10 ? !Trim(n.exporta.UFSaidaPais).empty() || !Trim(n.exporta.xLocExporta).empty()
                                      : !Trim(n.exporta.UFembarq).empty() || !Trim(n.exporta.xLocEmbarq).empty();
  if (exporta) inf.AppendChild(GerarExporta());
  if (!Trim(n.compra.xNEmp).empty() || !Trim(n.compra.xPed).empty() || !Trim(n.compra.xCont).empty())
    inf.AppendChild(GerarCompra());
  if (!Trim(n.cana.safra).empty() || !Trim(n.cana.ref).empty() || n.cana.fordia.Count() || n.cana.deduc.Count())
    inf.AppendChild(GerarCana());
  if (versao >= 4.00 && !n.infRespTec.CNPJ.empty()) inf.AppendChild(GerarInfRespTec());
  if (n.agropecuario.defensivo.Count() || n.agropecuario.guiaTransito.tpGuia != tpgNenhum)
    inf.AppendChild(GerarAgropecuario());
  return inf;
}

// ------------------------------------------------------------------------------ identification

TKrvXmlNode TNFeXmlWriter::GerarIde() {
  // The guard needs a name so that it lives until the method returns; an unnamed temporary would
  // be destroyed at once, and the fields below would be written without their place in the tag
  // path.
  TNivelTag nivel(*this, "<ide>");
  TIde& i = FNFe->Ide;
  const double versao = FNFe->infNFe.Versao;
  TKrvXmlNode g = E("ide");
  Campo(g, tcInt, "B02", "cUF", 2, 2, 1, i.cUF, "Código IBGE da UF");
  if (!ValidarCodigoUF(i.cUF)) RegistrarAlerta("B02", "cUF", "Código IBGE da UF", ERR_MSG_INVALIDO);
  // The code is read from the key, not from i.cNF, because GerarXml leaves -2 there when the code
  // is all zeros.
  Campo(g, tcInt, "B03", "cNF", 8, 8, 1, ExtrairCodigoChave(FpChaveNFe), "Código do Documento Fiscal");
  Campo(g, tcStr, "B04", "natOp", 1, 60, 1, i.natOp, "Descrição da Natureza da Operação");
  if (versao < 4.00)
    Campo(g, tcStr, "B05", "indPag", 1, 1, 1, IndicadorPagamentoToStr(i.indPag), "Indicador da forma de pagamento");
  Campo(g, tcInt, "B06", "mod", 2, 2, 1, i.modelo, "Modelo do Documento Fiscal");
  Campo(g, tcInt, "B07", "serie", 1, 3, 1, i.serie, "Série do Documento Fiscal");
  Campo(g, tcInt, "B08", "nNF", 1, 9, 1, i.nNF, "Numero do Documento Fiscal");
  // From 3.00 on, date and time travel together with the offset; earlier layouts take a plain date
  // and put the exit time in a field of its own. A zero dSaiEnt means no date was given, and the
  // time is written only beside a date.
  if (versao >= 3.00) {
    Campo(g, tcStr, "B09", "dhEmi", 25, 25, 1, Dh(i.dEmi), "Data de emissão");
    if (i.modelo == 55 && i.dSaiEnt != 0)
      Campo(g, tcStr, "B10", "dhSaiEnt", 25, 25, 0, Dh(i.dSaiEnt), "Data de saída ou entrada da mercadoria/produto");
  } else {
    Campo(g, tcDat, "B09", "dEmi", 10, 10, 1, i.dEmi, "Data de emissão");
    Campo(g, tcDat, "B10", "dSaiEnt", 10, 10, 0, i.dSaiEnt, "Data de saída ou entrada da mercadoria/produto");
    if (i.dSaiEnt > 0)
      Campo(g, tcHor, "B10a", "hSaiEnt", 8, 8, 0, i.hSaiEnt, "Hora de saída ou entrada da mercadoria/produto");
  }
  Campo(g, tcDat, "B09", "dPrevEntrega", 10, 10, 0, i.dPrevEntrega, "Data de previsão de entrega");
  Campo(g, tcStr, "B11", "tpNF", 1, 1, 1, tpNFToStr(i.tpNF), "Tipo do Documento Fiscal");
  if (versao >= 3.00)
    Campo(g, tcStr, "B11a", "idDest", 1, 1, 1, DestinoOperacaoToStr(i.idDest), "Destino da Operação");
  Campo(g, tcInt, "B12", "cMunFG", 7, 7, 1, i.cMunFG, "Código do Município FG");
  if (!ValidarMunicipio(i.cMunFG)) RegistrarAlerta("B12", "cMunFG", "Código do Município FG", ERR_MSG_INVALIDO);
  // Zero means the municipality was not given. Testing that first also keeps ValidarMunicipio from
  // raising an alert for a note that simply does not use the field.
  if (i.cMunFGIBS > 0) {
    Campo(g, tcInt, "B12a", "cMunFGIBS", 7, 7, 0, i.cMunFGIBS, "Código do Município de consumo, fato gerador do IBS / CBS");
    if (!ValidarMunicipio(i.cMunFGIBS))
      RegistrarAlerta("B12", "cMunFGIBS", "Código do Município de consumo, fato gerador do IBS / CBS", ERR_MSG_INVALIDO);
  }
  // Before 3.00 the references come before the printing format.
  if (versao < 3.00) GerarRefs(g);
  Campo(g, tcStr, "B21", "tpImp", 1, 1, 1, TpImpToStr(i.tpImp), "Formato de Impressão do Documento Auxiliar");
  Campo(g, tcStr, "B22", "tpEmis", 1, 1, 1, TpEmisToStr(i.tpEmis), "Tipo de Emissão");
  Campo(g, tcInt, "B23", "cDV", 1, 1, 1, i.cDV, "Digito Verificador");
  Campo(g, tcStr, "B24", "tpAmb", 1, 1, 1, TpAmbToStr(i.tpAmb), "Identificação do Ambiente");
  Campo(g, tcStr, "B25", "finNFe", 1, 1, 1, FinNFeToStr(i.finNFe), "Finalidade de emissão da NFe");
  // The debit and credit kinds depend on the purpose of the note: a value left in the model under
  // another purpose is not written.
  if (versao >= 4.00 && i.finNFe == fnDebito)
    Campo(g, tcStr, "B25a", "tpNFDebito", 2, 2, 0, tpNFDebitoToStr(i.tpNFDebito), "Tipo de Nota de Débito");
  if (versao >= 4.00 && i.finNFe == fnCredito)
    Campo(g, tcStr, "B25b", "tpNFCredito", 2, 2, 0, tpNFCreditoToStr(i.tpNFCredito), "Tipo de Nota de Crédito");
  if (versao >= 3.00) {
    Campo(g, tcStr, "B25a", "indFinal", 1, 1, 1, ConsumidorFinalToStr(i.indFinal), "Indicador de Operação com Consumidor Final");
    Campo(g, tcStr, "B25b", "indPres", 1, 1, 1, PresencaCompradorToStr(i.indPres), "Indicador de Presença do Consumidor Final");
  }
  if (versao >= 4.00) {
    Campo(g, tcStr, "B25b", "indIntermed", 1, 1, 0, indIntermedToStr(i.indIntermed), "Indicador de Intermediador/marketplace");
    Campo(g, tcNumStr, "B25c", "cIndOp", 6, 6, 0, i.cIndOp, "Código indicador do local da operação de fornecimento");
  }
  Campo(g, tcStr, "B26", "procEmi", 1, 1, 1, procEmiToStr(i.procEmi), "Processo de emissão do DF-e");
  Campo(g, tcStr, "B27", "verProc", 1, 20, 1, i.verProc, "Versão do processo de emissão");
  // Either value brings in both fields, and both are passed as required, so a contingency date and
  // its reason should be filled in together.
  if (i.dhCont > 0 || !i.xJust.empty()) {
    // The older form carries no offset, hence 19 characters instead of 25, as in
    // 2011-05-10T08:30:00.
    if (versao >= 3.00)
      Campo(g, tcStr, "B28", "dhCont", 25, 25, 1, Dh(i.dhCont), "Data e Hora da entrada em contingência");
    else
      Campo(g, tcStr, "B28", "dhCont", 19, 19, 1, FormatDateTime("yyyy-mm-ddThh:nn:ss", i.dhCont),
            "Data e Hora da entrada em contingência");
    Campo(g, tcStr, "B29", "xJust", 1, 256, 1, i.xJust, "Justificativa da entrada em contingência");
  }
  // Complements the call before tpImp, so the references are written exactly once: a 2.00 note has
  // them before the printing format, a 3.00 note after the contingency fields.
  if (versao >= 3.00) GerarRefs(g);
  Anexar(g, GerarGrupoGCompraGov(i.gCompraGov));
  Anexar(g, GerarGrupoGPagAntecipado(i.gPagAntecipado));
  return g;
}

TKrvXmlNode TNFeXmlWriter::GerarGrupoGCompraGov(TgCompraGov& cg) {
  // Both enums must be set. If either is still at its "none" value the whole group is dropped,
  // along with the reduction and the earlier document keys, and the caller gets an empty node.
  if (cg.tpEnteGov == tcgNenhum || cg.tpOperGov == togNenhum) return {};
  TKrvXmlNode c = E("gCompraGov");
  Campo(c, tcStr, "BB02", "tpEnteGov", 1, 1, 1, tpEnteGovToStr(cg.tpEnteGov), "Tipo de Ente governamental");
  Campo(c, tcDe4, "BB03", "pRedutor", 1, 7, 1, cg.pRedutor, "Percentual de redução de aliquota em compra governamental");
  Campo(c, tcStr, "BB04", "tpOperGov", 1, 1, 1, tpOperGovToStr(cg.tpOperGov), "Tipo de Operação com o ente governamental");
  for (int k = 0; k < cg.refDFeAnt.Count(); ++k)
    Campo(c, tcStr, "BB05", "refDFeAnt", 44, 44, 1, cg.refDFeAnt[k].refDFEChave, "Chave de acesso do documento fiscal anterior");
  return c;
}

TKrvXmlNode TNFeXmlWriter::GerarGrupoGPagAntecipado(TgPagAntecipado& p) {
  if (p.refNFe.Count() == 0) return {};
  TKrvXmlNode c = E("gPagAntecipado");
  for (int k = 0; k < p.refNFe.Count(); ++k)
    Campo(c, tcStr, "BC02", "refNFe", 44, 44, 1, p.refNFe[k].refDFEChave, "Chave de acesso das NF-e referenciadas");
  return c;
}

// One NFref per item of the list, each with every reference the item carries, in the layout's
// order (a note read from a document carries one per item; the layout lets each hold only one).
void TNFeXmlWriter::GerarRefs(TKrvXmlNode& ide) {
  TNFrefCollection& refs = FNFe->Ide.NFref;
  for (int k = 0; k < refs.Count(); ++k) ide.AppendChild(GerarNFref(k));
  // Checked after writing, so all the references are in the tree even when there are more than 999
  // and the alert is raised.
  AlertarOcorrencias(refs.Count(), 999, "B12a", "NFref", "Quantidade de Documento Fiscal");
}

TKrvXmlNode TNFeXmlWriter::GerarNFref(int k) {
  TNFrefCollectionItem& r = FNFe->Ide.NFref[k];
  TKrvXmlNode g = E("NFref");
  // GerarRefNFe and GerarRefCTe attach their field to g themselves through Campo, so their result
  // must not be appended again; the other three return a group that is appended here. A document
  // number above zero, or a filled nCOO, marks those groups as present.
  GerarRefNFe(g, k);
  if (r.RefNF.nNF > 0) g.AppendChild(GerarRefNF(k));
  if (r.RefNFP.nNF > 0) g.AppendChild(GerarRefNFP(k));
  GerarRefCTe(g, k);
  if (!r.RefECF.nCOO.empty()) g.AppendChild(GerarRefECF(k));
  return g;
}

// The key of a referenced NF-e (or of its signed form), a field of NFref.
TKrvXmlNode TNFeXmlWriter::GerarRefNFe(TKrvXmlNode& nfref, int k) {
  TNFrefCollectionItem& r = FNFe->Ide.NFref[k];
  // The plain key wins when both forms are set, and the signed form is used only without it. The
  // element receives the key extracted from the text, while ValidarChave is given the text as the
  // model holds it.
  if (!r.refNFe.empty()) {
    TKrvXmlNode x = Campo(nfref, tcStr, "B13", "refNFe", 44, 44, 1, ExtrairChaveAcesso(r.refNFe), "Chave de acesso das NF-e referenciadas");
    if (!ValidarChave(r.refNFe)) RegistrarAlerta("B13", "refNFe", "Chave de acesso das NF-e referenciadas", ERR_MSG_INVALIDO);
    return x;
  }
  if (!r.refNFeSig.empty())
    return Campo(nfref, tcStr, "B13", "refNFeSig", 44, 44, 1, ExtrairChaveAcesso(r.refNFeSig), "Chave de acesso das NF-e referenciadas");
  return {};
}

TKrvXmlNode TNFeXmlWriter::GerarRefNF(int k) {
  TRefNF& x = FNFe->Ide.NFref[k].RefNF;
  TKrvXmlNode nf = E("refNF");
  Campo(nf, tcInt, "B15", "cUF", 2, 2, 1, x.cUF, "Código IBGE da UF");
  if (!ValidarCodigoUF(x.cUF)) RegistrarAlerta("B15", "cUF", "Código IBGE da UF", ERR_MSG_INVALIDO);
  Campo(nf, tcEsp, "B16", "AAMM", 4, 4, 1, x.AAMM, "Ano e Mês");
  if (!ValidarAAMM(x.AAMM)) RegistrarAlerta("B16", "AAMM", "Ano e Mês", "Periodo inválido");
  // 1058 is the country code GerarEnderEmit writes for the issuer, so the CNPJ of a referenced
  // note is treated as a domestic one.
  Anexar(nf, AdicionarCNPJ("B17", x.CNPJ, 1058, true));
  Campo(nf, tcInt, "B18", "mod", 2, 2, 1, x.modelo, "Modelo do Documento Fiscal");
  if (!ValidarModeloNFRef(x.modelo, FNFe->infNFe.Versao))
    RegistrarAlerta("B18", "mod", "Modelo do Documento Fiscal", "Modelo de documento inválido");
  Campo(nf, tcInt, "B19", "serie", 1, 3, 1, x.serie, "Série do Documento Fiscal");
  Campo(nf, tcInt, "B20", "nNF", 1, 9, 1, x.nNF, "Numero do Documento Fiscal");
  return nf;
}

TKrvXmlNode TNFeXmlWriter::GerarRefNFP(int k) {
  TRefNFP& x = FNFe->Ide.NFref[k].RefNFP;
  TKrvXmlNode nf = E("refNFP");
  Campo(nf, tcInt, "B20b", "cUF", 2, 2, 1, x.cUF, "Código IBGE da UF");
  if (!ValidarCodigoUF(x.cUF)) RegistrarAlerta("B20b", "cUF", "Código IBGE da UF", ERR_MSG_INVALIDO);
  Campo(nf, tcEsp, "B20c", "AAMM", 4, 4, 1, x.AAMM, "Ano e Mês");
  if (!ValidarAAMM(x.AAMM)) RegistrarAlerta("B20c", "AAMM", "Ano e Mês", "Periodo inválido");
  Anexar(nf, AdicionarCNPJCPF("B20d", "B20e", x.CNPJCPF));
  Campo(nf, tcStr, "B20f", "IE", 1, 14, 1, x.IE, "Inscrição Estadual");
  // The model is text here, unlike in the refNF group, and goes out as a number; text that does
  // not parse is passed on as 0.
  Campo(nf, tcInt, "B20f", "mod", 2, 2, 1, StrToIntDef(x.modelo, 0), "Modelo do Documento Fiscal");
  Campo(nf, tcInt, "B20g", "serie", 1, 3, 1, x.serie, "Série do Documento Fiscal");
  Campo(nf, tcInt, "B20h", "nNF", 1, 9, 1, x.nNF, "Numero do Documento Fiscal");
  return nf;
}

// The key of a referenced CT-e, a field of NFref.
TKrvXmlNode TNFeXmlWriter::GerarRefCTe(TKrvXmlNode& nfref, int k) {
  TNFrefCollectionItem& r = FNFe->Ide.NFref[k];
  if (r.refCTe.empty()) return {};
  TKrvXmlNode x = Campo(nfref, tcStr, "B20i", "refCTe", 44, 44, 1, ExtrairChaveAcesso(r.refCTe), "Chave de acesso do CT-e referenciado");
  if (!ValidarChave(r.refCTe)) RegistrarAlerta("B20i", "refCTe", "Chave de acesso do CT-e referenciado", ERR_MSG_INVALIDO);
  return x;
}

TKrvXmlNode TNFeXmlWriter::GerarRefECF(int k) {
  TRefECF& r = FNFe->Ide.NFref[k].RefECF;
  TKrvXmlNode e = E("refECF");
  Campo(e, tcStr, "B20k", "mod", 2, 2, 1, ECFModRefToStr(r.modelo), "Modelo do Documento Fiscal");
  // Both counters are held as text and converted like the model of refNFP, with 0 standing in for
  // anything that is not a number.
  Campo(e, tcInt, "B20l", "nECF", 3, 3, 1, StrToIntDef(r.nECF, 0), "Número de ordem seqüencial do ECF");
  Campo(e, tcInt, "B20m", "nCOO", 6, 6, 1, StrToIntDef(r.nCOO, 0), "Número do Contador de Ordem de Operação - COO");
  return e;
}

// ------------------------------------------------------------------------------------- parties

TKrvXmlNode TNFeXmlWriter::GerarEmit() {
  TNivelTag nivel(*this, "<emit>");
  TEmit& e = FNFe->Emit;
  TKrvXmlNode g = E("emit");
  Anexar(g, AdicionarCNPJCPF("C02", "C02a", e.CNPJCPF));
  Campo(g, tcStr, "C03", "xNome", 2, 60, 1, e.xNome, "Razão social ou Nome");
  Campo(g, tcStr, "C04", "xFant", 1, 60, 0, e.xFant, "Nome fantasia");
  g.AppendChild(GerarEnderEmit());
  Campo(g, tcStr, "C17", "IE", 0, 14, 1, e.IE == "ISENTO" ? std::string("ISENTO") : OnlyNumber(e.IE),
        "Inscrição Estadual");
  // The issuer's registration is checked against the state of the note (a tax office's own note
  // has none to check).
  if (Opcoes().ValidarInscricoes && FNFe->Ide.procEmi != peAvulsaFisco) {
    if (e.IE.empty())
      RegistrarAlerta("C17", "IE", "Inscrição Estadual", ERR_MSG_VAZIO);
    else if (!ValidarIE(e.IE, CodigoUFParaUF(FNFe->Ide.cUF)))
      RegistrarAlerta("C17", "IE", "Inscrição Estadual", ERR_MSG_INVALIDO);
  }
  Campo(g, tcStr, "C18", "IEST", 2, 14, 0, e.IEST, "Inscrição Estadual do Substituto tributário");
  Campo(g, tcStr, "C19", "IM", 1, 15, 0, e.IM, "Inscrição Municipal");
  // The CNAE goes only with a municipal registration: without IM it is left out silently, even
  // when filled.
  if (!e.IM.empty()) Campo(g, tcStr, "C20", "CNAE", 7, 7, 0, e.CNAE, "Classificação Nacional de Atividades Econômicas");
  if (FNFe->infNFe.Versao >= 2.00) Campo(g, tcStr, "C21", "CRT", 1, 1, 1, CRTToStr(e.CRT), "Código de Regime Tributário");
  Campo(g, tcStr, "C22", "ISUFEmit", 8, 9, 0, e.ISUFEmit, "Inscrição do emitente da Suframa");
  return g;
}

TKrvXmlNode TNFeXmlWriter::GerarEnderEmit() {
  TenderEmit& a = FNFe->Emit.EnderEmit;
  TKrvXmlNode end = E("enderEmit");
  Campo(end, tcStr, "C06", "xLgr", 2, 60, 1, a.xLgr, "Logradouro");
  Campo(end, tcStr, "C07", "nro", 1, 60, 1, FormatarNumeroEndereco(Opcoes().AjustarTagNro, a.nro), "Número do Logradouro");
  Campo(end, tcStr, "C08", "xCpl", 1, 60, 0, a.xCpl, "Complemento");
  Campo(end, tcStr, "C09", "xBairro", 2, 60, 1, a.xBairro, "Bairro");
  // The adjustment works on copies, so names and codes looked up for the output never reach the
  // model. The fields and checks below must use these copies to agree with what is written.
  std::string uf = a.UF, mun = a.xMun;
  int cMun = a.cMun;
  AjustarMunicipio(false, uf, mun, cMun);
  Campo(end, tcInt, "C10", "cMun", 1, 7, 1, cMun, "Código IBGE do município");
  if (!ValidarMunicipio(cMun)) RegistrarAlerta("C10", "cMun", "Código IBGE do município", ERR_MSG_INVALIDO);
  Campo(end, tcStr, "C11", "xMun", 2, 60, 1, mun, "Nome do município");
  Campo(end, tcStr, "C12", "UF", 2, 2, 1, uf, "Sigla da UF");
  if (!ValidarUF(uf)) RegistrarAlerta("C12", "UF", "Sigla da UF", ERR_MSG_INVALIDO);
  Campo(end, tcInt, "C13", "CEP", 8, 8, 1, a.CEP, "CEP");
  // The issuer is never foreign.
  Campo(end, tcInt, "C14", "cPais", 4, 4, 0, 1058, "Código do País");
  Campo(end, tcStr, "C15", "xPais", 1, 60, 0, a.xPais, "Nome do País");
  Campo(end, tcStr, "C16", "fone", 6, 14, 0, OnlyNumber(a.fone), "Telefone");
  return end;
}

TKrvXmlNode TNFeXmlWriter::GerarAvulsa() {
  TAvulsa& a = FNFe->Avulsa;
  TKrvXmlNode g = E("avulsa");
  Campo(g, tcStr, "D02", "CNPJ", 14, 14, 1, a.CNPJ, "CNPJ(MF)");
  Campo(g, tcStr, "D03", "xOrgao", 1, 60, 1, a.xOrgao, "Orgão emitente");
  Campo(g, tcStr, "D04", "matr", 1, 60, 1, a.matr, "Matrícula do agente");
  Campo(g, tcStr, "D05", "xAgente", 1, 60, 1, a.xAgente, "Nome do agente");
  Campo(g, tcStr, "D06", "fone", 6, 14, 0, OnlyNumber(a.fone), "Telefone");
  Campo(g, tcStr, "D07", "UF", 2, 2, 1, a.UF, "Sigla da UF");
  if (!ValidarUF(a.UF)) RegistrarAlerta("D07", "UF", "Sigla da UF", ERR_MSG_INVALIDO);
  Campo(g, tcStr, "D08", "nDAR", 1, 60, 0, a.nDAR, "Número do Documento Arrecadação de Receita");
  Campo(g, tcDat, "D09", "dEmi", 10, 10, 0, a.dEmi, "Data de emissão");
  Campo(g, tcDe2, "D10", "vDAR", 1, 15, 0, a.vDAR, "Valor total constante no Documento de arrecadação de Receita");
  Campo(g, tcStr, "D11", "repEmi", 1, 60, 1, a.repEmi, "Repartição Fiscal emitente");
  Campo(g, tcDat, "D12", "dPag", 10, 10, 0, a.dPag, "Data de pagamento do Documento de Arrecadação");
  return g;
}

// A place's municipality as written: a foreign place becomes the "exterior" code, name and state;
// with NormatizarMunicipios on, a missing code is looked up by name and a missing name by code.
void TNFeXmlWriter::AjustarMunicipio(bool exterior, std::string& UF, std::string& xMun, int& cMun) {
  // A foreign place is replaced whatever NormatizarMunicipios says, and the return keeps it away
  // from the table lookups, which know only domestic places.
  if (exterior) {
    cMun = 9999999;
    xMun = "EXTERIOR";
    UF = "EX";
    return;
  }
  if (!Opcoes().NormatizarMunicipios) return;
  // At most one lookup runs, and a missing code takes precedence over a missing name. The tests
  // for EXTERIOR and 9999999 keep values already marked as foreign from being searched in the
  // table.
  if (cMun == 0 && xMun != "EXTERIOR") {
    // A table that cannot be read ends the generation, as for the name lookup below.
    cMun = ObterCodigoMunicipio(xMun, UF, Opcoes().PathArquivoMunicipios);
  } else if (xMun.empty() && cMun != 9999999) {
    xMun = ObterNomeMunicipio(cMun, UF, Opcoes().PathArquivoMunicipios, true);
  }
}

void TNFeXmlWriter::AlertarPais(const std::string& id, int cPais) {
  // Zero means no country was given and is no error. Only a result of exactly 1 counts as valid,
  // so any other return value raises the alert.
  if (cPais != 0 && ValidarCodigoPais(cPais) != 1) RegistrarAlerta(id, "cPais", "Código do País", ERR_MSG_INVALIDO);
}

namespace {
// The recipient indicator of a note whose document carried none: an NFC-e's buyer is never a
// taxpayer (9); an NF-e's follows its registration.
TindIEDest IndicadorIEExigido(int modelo, const std::string& ie) {
  if (modelo == 65) return inNaoContribuinte;
  const std::string t = UpperCase(Trim(ie));
  if (t == "ISENTO") return inIsento;
  return OnlyNumber(t).empty() ? inNaoContribuinte : inContribuinte;
}
}  // namespace

TKrvXmlNode TNFeXmlWriter::GerarDest() {
  TNivelTag nivel(*this, "<dest>");
  TNFe& n = *FNFe;
  TDest& d = n.Dest;
  TKrvXmlNode g = E("dest");
  TEnderDest& a = d.EnderDest;
  // An unset country (0) counts as domestic, so only an explicit code other than 1058 makes the
  // recipient foreign.
  const bool exterior = a.cPais != 0 && a.cPais != 1058;
  // A foreign recipient with a blank id still takes this branch: the field has minimum size 0 and
  // occurrence 1, so it may be empty but must be there. Before 3.00 the layout has no such field,
  // and the CNPJ or CPF is used for everyone.
  if (n.infNFe.Versao >= 3.00 && (exterior || !d.idEstrangeiro.empty()))
    Campo(g, tcStr, "E03a", "idEstrangeiro", 0, 20, 1, d.idEstrangeiro, "Documento de Identificação do Estrangeiro");
  else
    Anexar(g, AdicionarCNPJCPF("E02", "E03", d.CNPJCPF, n.Ide.modelo == 55));
  // The fixed name is stored in the model, not just written, so the real name is lost; to issue
  // the same object in production afterwards, the caller has to set it again.
  if (n.Ide.tpAmb == taHomologacao) d.xNome = "NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL";
  Campo(g, tcStr, "E04", "xNome", 2, 60, n.Ide.modelo == 55 ? 1 : 0, d.xNome, "Razão social ou Nome");
  // Filled by GerarEnderDest with the state actually written and needed further down by the
  // registration check, so the address must be built first. It stays empty when the address is
  // skipped.
  std::string ufEscrita;
  if (!a.xLgr.empty() || n.Ide.modelo == 55) g.AppendChild(GerarEnderDest(ufEscrita));
  TindIEDest indIE = d.indIEDest;
  if (n.infNFe.Versao >= 3.10) {
    // A recipient read without indIEDest would come back without an element the layout requires
    // (or as a taxpayer, 1, which an NFC-e may not be): it gets the value its model requires.
    indIE = d.indIEDestAusente ? IndicadorIEExigido(n.Ide.modelo, d.IE) : d.indIEDest;
    Campo(g, tcStr, "E16a", "indIEDest", 1, 1, 1, indIEDestToStr(indIE), "Indicador da IE do Destinatário");
  } else {
    // Layouts before 3.10 have no indicator field. The model is set to taxpayer so that a leftover
    // exempt value cannot suppress the registration below.
    d.indIEDest = indIE = inContribuinte;
  }
  if (indIE != inIsento) {
    // "ISENTO" is written as it is. A blank registration writes no element, on an NF-e too: an
    // empty IE is refused by the schema.
    const std::string ie = d.IE == "ISENTO" ? std::string("ISENTO") : OnlyNumber(d.IE);
    // Three outcomes: text with digits is written, 123.456 becoming 123456; text without any,
    // other than ISENTO, writes nothing; an empty registration still gives an empty element before
    // 3.00.
    if (!ie.empty())
      Campo(g, tcStr, "E17", "IE", 0, 14, 1, ie, "Inscrição Estadual");
    else if (d.IE.empty() && n.infNFe.Versao < 3.00)
      Campo(g, tcStr, "E17", "IE", 0, 14, 1, "", "Inscrição Estadual");
    if (Opcoes().ValidarInscricoes && !d.IE.empty() && d.IE != "ISENTO" && !ValidarIE(d.IE, ufEscrita))
      RegistrarAlerta("E17", "IE", "Inscrição Estadual", ERR_MSG_INVALIDO);
  }
  Campo(g, tcStr, "E18", "ISUF", 8, 9, 0, d.ISUF, "Inscrição na SUFRAMA");
  if (Opcoes().ValidarInscricoes && !d.ISUF.empty() && !ValidarISUF(d.ISUF))
    RegistrarAlerta("E18", "ISUF", "Inscrição na SUFRAMA", ERR_MSG_INVALIDO);
  Campo(g, tcStr, "E18a", "IM", 1, 15, 0, d.IM, "Inscrição Municipal");
  Campo(g, tcStr, "E19", "email", 1, 60, 0, d.Email, "Endereço de E-mail");
  return g;
}

// The recipient's address; UF gives back the state written (after the municipality completion).
TKrvXmlNode TNFeXmlWriter::GerarEnderDest(std::string& UF) {
  TEnderDest& a = FNFe->Dest.EnderDest;
  const bool exterior = a.cPais != 0 && a.cPais != 1058;
  std::string uf = a.UF, mun = a.xMun;
  int cMun = a.cMun;
  // Comes before anything is written, because the code, name and state fields, their checks and
  // the UF handed back to GerarDest all have to use the adjusted values.
  AjustarMunicipio(exterior, uf, mun, cMun);
  UF = uf;
  TKrvXmlNode end = E("enderDest");
  Campo(end, tcStr, "E06", "xLgr", 2, 60, 1, a.xLgr, "Logradouro");
  Campo(end, tcStr, "E07", "nro", 1, 60, 1, FormatarNumeroEndereco(Opcoes().AjustarTagNro, a.nro), "Número do Logradouro");
  Campo(end, tcStr, "E08", "xCpl", 1, 60, 0, a.xCpl, "Complemento");
  Campo(end, tcStr, "E09", "xBairro", 1, 60, 1, a.xBairro, "Bairro");
  Campo(end, tcInt, "E10", "cMun", 1, 7, 1, cMun, "Código IBGE do município");
  if (!ValidarMunicipio(cMun)) RegistrarAlerta("E10", "cMun", "Código IBGE do município", ERR_MSG_INVALIDO);
  Campo(end, tcStr, "E11", "xMun", 2, 60, 1, mun, "Nome do município");
  Campo(end, tcStr, "E12", "UF", 2, 2, 1, uf, "Sigla da UF");
  if (!ValidarUF(uf)) RegistrarAlerta("E12", "UF", "Sigla da UF", ERR_MSG_INVALIDO);
  Campo(end, tcInt, "E13", "CEP", 8, 8, 0, a.CEP, "CEP");
  Campo(end, tcInt, "E14", "cPais", 2, 4, 0, a.cPais, "Código do País");
  AlertarPais("E14", a.cPais);
  Campo(end, tcStr, "E15", "xPais", 2, 60, 0, a.xPais, "Nome do País");
  Campo(end, tcStr, "E16", "fone", 6, 14, 0, OnlyNumber(a.fone), "Telefone");
  return end;
}

// retirada (F) and entrega (G): retirada checks the adjusted municipality and state, entrega the
// ones the model holds.
TKrvXmlNode TNFeXmlWriter::GerarRetirada() { return GerarLocal(FNFe->Retirada, "retirada", "F"); }
TKrvXmlNode TNFeXmlWriter::GerarEntrega() { return GerarLocal(FNFe->Entrega, "entrega", "G"); }

// Returns a list because the authorized parties have no enclosing element: GerarInfNFe appends
// each one directly under infNFe and checks their number itself.
std::vector<TKrvXmlNode> TNFeXmlWriter::GerarAutXML() {
  std::vector<TKrvXmlNode> lista;
  for (int i = 0; i < FNFe->autXML.Count(); ++i) {
    TKrvXmlNode a = E("autXML");
    Anexar(a, AdicionarCNPJCPF("G51", "G52", FNFe->autXML[i].CNPJCPF));
    lista.push_back(a);
  }
  return lista;
}

TKrvXmlNode TNFeXmlWriter::GerarLocal(const TLocal& l, const char* tag, const char* pre) {
  // The letter is the start of each field id, so "F" gives F07 for the municipality code and "G"
  // gives G07.
  const std::string p = pre;
  TKrvXmlNode g = E(tag);
  std::string uf = l.UF, mun = l.xMun;
  int cMun = l.cMun;
  AjustarMunicipio(l.cPais != 0 && l.cPais != 1058, uf, mun, cMun);
  // Affects the two checks only: both groups write the adjusted municipality and state.
  const bool ajustado = p == "F";
  Anexar(g, AdicionarCNPJCPF(p + "02", p + "02a", l.CNPJCPF, true, false));
  Campo(g, tcStr, p + "02b", "xNome", 2, 60, 0, l.xNome, "Razão social ou Nome");
  Campo(g, tcStr, p + "03", "xLgr", 2, 60, 1, l.xLgr, "Logradouro");
  Campo(g, tcStr, p + "04", "nro", 1, 60, 1, FormatarNumeroEndereco(Opcoes().AjustarTagNro, l.nro), "Número do Logradouro");
  Campo(g, tcStr, p + "05", "xCpl", 1, 60, 0, l.xCpl, "Complemento");
  Campo(g, tcStr, p + "06", "xBairro", 2, 60, 1, l.xBairro, "Bairro");
  Campo(g, tcInt, p + "07", "cMun", 1, 7, 1, cMun, "Código IBGE do município");
  if (!ValidarMunicipio(ajustado ? cMun : l.cMun))
    RegistrarAlerta(p + "07", "cMun", "Código IBGE do município", ERR_MSG_INVALIDO);
  Campo(g, tcStr, p + "08", "xMun", 2, 60, 1, mun, "Nome do município");
  Campo(g, tcStr, p + "09", "UF", 2, 2, 1, uf, "Sigla da UF");
  if (!ValidarUF(ajustado ? uf : l.UF)) RegistrarAlerta(p + "09", "UF", "Sigla da UF", ERR_MSG_INVALIDO);
  Campo(g, tcInt, p + "10", "CEP", 8, 8, 0, l.CEP, "CEP");
  Campo(g, tcInt, p + "11", "cPais", 1, 4, 0, l.cPais, "Código do País");
  AlertarPais(p + "11", l.cPais);
  Campo(g, tcStr, p + "12", "xPais", 2, 60, 0, l.xPais, "Nome do País");
  Campo(g, tcStr, p + "13", "fone", 6, 14, 0, OnlyNumber(l.fone), "Telefone");
  Campo(g, tcStr, p + "14", "email", 1, 60, 0, l.Email, "Endereço de E-mail");
  // Reduced to digits with no exception for ISENTO, unlike the issuer's and the recipient's: that
  // word becomes an empty value in an optional field.
  Campo(g, tcStr, p + "15", "IE", 2, 14, 0, OnlyNumber(l.IE), "Inscrição Estadual");
  return g;
}

}  // namespace kv::fiscal
