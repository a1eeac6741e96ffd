/*
 * Builds the envEvento XML for a queue of fiscal events and keeps the result in `XmlEnvio`.
 * GerarXml writes the envelope, GerarEvento adds the part common to the events, and GerarDetEvento
 * picks the detail fields by event type. Invalid content is recorded through RegistrarAlerta and
 * writing goes on, so the alert list has to be read along with the XML. The document and the
 * options are shared by the whole batch, which makes the order of events matter: accent removal,
 * once switched off for an event, stays off for those after it. Item() exposes the queued fields
 * so that the component can complete them before the XML is written.
 */
#include "fiscal/component/KrvNFeEventos.h"

#include "fiscal/model/KrvDFeUtil.h"

namespace kv::fiscal {

// The wording is plain ASCII, "1o-A" included, so it comes out the same whether accent removal is
// on or off.
const char* const kCondicaoUsoCCe =
    "A Carta de Correcao e disciplinada pelo paragrafo 1o-A do art. 7o do Convenio S/N, de 15 de dezembro de 1970 e "
    "pode ser utilizada para regularizacao de erro ocorrido na emissao de documento fiscal, desde que o erro nao "
    "esteja relacionado com: I - as variaveis que determinam o valor do imposto tais como: base de calculo, "
    "aliquota, diferenca de preco, quantidade, valor da operacao ou da prestacao; II - a correcao de dados "
    "cadastrais que implique mudanca do remetente ou do destinatario; III - a data de emissao ou de saida.";

namespace {

// Pairs an event type with the text DescEvento() returns for it.
struct Descricao {
  TKrvTipoEvento tipo;
  const char* texto;
};

// Several types may share one text, but each type should appear once because the search takes the
// first match. A row whose text has accents also needs its type in MantemAcentos, or accent
// removal can still apply when the description is written.
const Descricao kDescricoes[] = {
    {teCCe, "Carta de Correcao"},
    {teCancelamento, "Cancelamento"},
    {teManifDestConfirmacao, "Confirmacao da Operacao"},
    {teManifDestCiencia, "Ciencia da Operacao"},
    {teManifDestDesconhecimento, "Desconhecimento da Operacao"},
    {teManifDestOperNaoRealizada, "Operacao nao Realizada"},
    {teEncerramento, "Encerramento"},
    {teEPEC, "EPEC"},
    {teEPECNFe, "EPEC"},
    {teInclusaoCondutor, "Inclusao Condutor"},
    {teMultiModal, "Registro Multimodal"},
    {teRegistroPassagem, "Registro de Passagem"},
    {teRegistroPassagemBRId, "Registro de Passagem BRId"},
    {teRegistroCTe, "CT-e Autorizado para NF-e"},
    {teRegistroPassagemNFeCancelado, "Registro de Passagem para NF-e Cancelado"},
    {teRegistroPassagemNFeRFID, "Registro de Passagem para NF-e RFID"},
    {teCTeCancelado, "CT-e Cancelado"},
    {teMDFeCancelado, "MDF-e Cancelado"},
    {teMDFeCancelado2, "MDF-e Cancelado"},
    {teVistoriaSuframa, "Vistoria SUFRAMA"},
    {tePedProrrog1, "Pedido de Prorrogacao"},
    {tePedProrrog2, "Pedido de Prorrogacao"},
    {teCanPedProrrog1, "Cancelamento de Pedido de Prorrogacao"},
    {teCanPedProrrog2, "Cancelamento de Pedido de Prorrogacao"},
    {teEventoFiscoPP1, "Evento Fisco"},
    {teEventoFiscoPP2, "Evento Fisco"},
    {teEventoFiscoCPP1, "Evento Fisco"},
    {teEventoFiscoCPP2, "Evento Fisco"},
    {teRegistroPassagemNFe, "Registro de Passagem NF-e"},
    {teConfInternalizacao, "Confirmacao de Internalizacao da Mercadoria na SUFRAMA"},
    {teCTeAutorizado, "CT-e Autorizado"},
    {teMDFeAutorizado, "MDF-e Autorizado"},
    {teMDFeAutorizado2, "MDF-e Autorizado"},
    {teCancSubst, "Cancelamento por substituicao"},
    {teComprEntrega, "Comprovante de Entrega do CT-e"},
    {teComprEntregaNFe, "Comprovante de Entrega da NF-e"},
    {teCancComprEntregaNFe, "Cancelamento Comprovante de Entrega da NF-e"},
    {teAtorInteressadoNFe, "Ator interessado na NF-e"},
    {teInsucessoEntregaNFe, "Insucesso na Entrega da NF-e"},
    {teCancInsucessoEntregaNFe, "Cancelamento Insucesso na Entrega da NF-e"},
    {teConcFinanceira, "ECONF"},
    {teCancConcFinanceira, "Cancelamento Conciliação Financeira"},
    {teCancGenerico, "Cancelamento de Evento"},
    {tePagIntegLibCredPresAdq,
     "Informação de efetivo pagamento integral para liberar crédito presumido do adquirente"},
    {teImporALCZFM, "Importação em ALC/ZFM não convertida em isenção"},
    {tePerecPerdaRouboFurtoTranspContratFornec,
     "Perecimento, perda, roubo ou furto durante o transporte contratado pelo fornecedor"},
    {teFornecNaoRealizPagAntec, "Fornecimento não realizado com pagamento antecipado"},
    {teSolicApropCredPres, "Solicitação de Apropriação de crédito presumido"},
    {teDestItemConsPessoal, "Destinação de item para consumo pessoal"},
    {tePerecPerdaRouboFurtoTranspContratAqu,
     "Perecimento, perda, roubo ou furto durante o transporte contratado pelo adquirente"},
    {teAceiteDebitoApuracaoNotaCredito, "Aceite de débito na apuração por emissão de nota de crédito"},
    {teImobilizacaoItem, "Imobilização de Item"},
    {teSolicApropCredCombustivel, "Solicitação de Apropriação de Crédito de Combustível"},
    {teSolicApropCredBensServicos,
     "Solicitação de Apropriação de Crédito para bens e serviços que dependem de atividade do adquirente"},
    {teManifPedTransfCredIBSSucessao,
     "Manifestação sobre Pedido de Transferência de Crédito de IBS em Operação de Sucessão"},
    {teManifPedTransfCredCBSSucessao,
     "Manifestação sobre Pedido de Transferência de Crédito de CBS em Operação de Sucessão"},
    {teAtualizacaoDataPrevisaoEntrega, "Atualização da Data de Previsão de Entrega"},
};

// Types whose texts keep their accents (and every later field of the batch with them).
bool MantemAcentos(TKrvTipoEvento t) {
  // Each type here has accents in its description, except teAtorInteressadoNFe, which is listed
  // for the accented condition text that GerarDetEvento writes for it.
  switch (t) {
    case teAtorInteressadoNFe:
    case teCancConcFinanceira:
    case tePagIntegLibCredPresAdq:
    case teImporALCZFM:
    case tePerecPerdaRouboFurtoTranspContratFornec:
    case teFornecNaoRealizPagAntec:
    case teSolicApropCredPres:
    case teDestItemConsPessoal:
    case tePerecPerdaRouboFurtoTranspContratAqu:
    case teAceiteDebitoApuracaoNotaCredito:
    case teImobilizacaoItem:
    case teSolicApropCredCombustivel:
    case teSolicApropCredBensServicos:
    case teManifPedTransfCredIBSSucessao:
    case teManifPedTransfCredCBSSucessao:
    case teAtualizacaoDataPrevisaoEntrega:
      return true;
    default:
      return false;
  }
}

// The rows of one tax-reform list: each list names its quantity and unit in its own way.
template <class Lista, class Controle>
std::vector<TLinhaEstoqueEvento> LinhasEstoque(const Lista& lista, double Controle::*quantidade,
                                               std::string Controle::*unidade) {
  // Brings lists of different item types to one row type, so that GerarItensEstoque needs a single
  // implementation. The member pointers tell which field of the stock group holds the quantity and
  // which the unit, for example qConsumo and uConsumo.
  std::vector<TLinhaEstoqueEvento> r;
  r.reserve(static_cast<size_t>(lista.Count()));
  for (const auto& it : lista) {
    TLinhaEstoqueEvento l;
    l.nItem = it.nItem;
    l.vIBS = it.vIBS;
    l.vCBS = it.vCBS;
    l.quantidade = it.gControleEstoque.*quantidade;
    l.unidade = it.gControleEstoque.*unidade;
    // Compiled in just for stock groups that have their own tax fields; for the others the two row
    // fields keep their defaults.
    if constexpr (requires { it.gControleEstoque.vIBS; }) {
      l.vIBSControle = it.gControleEstoque.vIBS;
      l.vCBSControle = it.gControleEstoque.vCBS;
    }
    // The row points at the item's reference and does not copy it, so rows must not outlive the
    // list they came from. GerarDetEvento passes them on within a single call, while the event is
    // still alive.
    if constexpr (requires { it.DFeReferenciado; }) l.referenciado = &it.DFeReferenciado;
    r.push_back(std::move(l));
  }
  return r;
}

}  // namespace

// An organ set explicitly wins. Otherwise the first two characters of the access key are used, so
// a key starting with "35" gives 35. A key that is too short, or does not start with digits, gives
// 0.
int TInfEvento::cOrgao() const {
  if (FcOrgao != 0) return FcOrgao;
  if (chNFe.size() < 2) return 0;
  return StrIsNumber(chNFe.substr(0, 2)) ? StrToIntDef(chNFe.substr(0, 2), 0) : 0;
}

// A linear search of the table; a type without a row gives an empty description.
std::string TInfEvento::DescEvento() const {
  for (const auto& d : kDescricoes)
    if (d.tipo == tpEvento) return d.texto;
  return "";
}

// Turns a conversion failure into an empty string, so that one unknown type does not abort the
// whole batch. GerarEvento then produces an identifier six characters short and records an alert
// for it.
std::string TInfEvento::TipoEvento() const {
  try {
    return TpEventoToStr(tpEvento);
  } catch (...) {
    return "";
  }
}

// ================================================================================ batch writer

TEventoNFe::TEventoNFe() { IniciarOpcoes(TEventoNFe::CriarOpcoes()); }

TInfEventoCollectionItem& TEventoNFe::New() { return FEventos.New(); }

TInfEventoCollectionItem& TEventoNFe::Evento(size_t i) { return FEventos.GetItem(static_cast<int>(i)); }

// Ownership of the item moves to the list.
void TEventoNFe::SetItem(size_t i, std::unique_ptr<TInfEventoCollectionItem> item) {
  FEventos.SetItem(static_cast<int>(i), std::move(item));
}

// The pointers refer to the queued event itself and are valid as long as that item stays in the
// queue. The type is passed by value, since completing an event never changes it.
TEventoPendente TEventoNFe::Item(size_t i) {
  TInfEvento& e = Evento(i).InfEvento;
  return {&e.chNFe, &e.CNPJ, &e.nSeqEvento, &e.tpAmb, e.tpEvento, &e.detEvento.nProt};
}

// Organs 90 and 91 are given the time zone of "DF"; any other code is translated to its state.
std::string TEventoNFe::DataHoraComFuso(TDateTime d, int cOrgao) {
  return DataHoraDaUF(d, (cOrgao == 90 || cOrgao == 91) ? "DF" : CodigoUFParaUF(cOrgao));
}

// The offset is worked out for the given date, not for today. Nineteen characters of date and time
// plus an offset such as "-03:00" make the 25 that several fields of the detail demand.
std::string TEventoNFe::DataHoraDaUF(TDateTime d, const std::string& uf) {
  return FormatDateTime("yyyy-mm-ddThh:nn:ss", d) + OffsetToStr(UTCOffsetMinutes(d, TimeZoneConf, uf));
}

// Starts from an empty document and alert list, so it can be called again after the events change.
// It returns true even when alerts were recorded. Writing also stores the computed identifier in
// each event.
bool TEventoNFe::GerarXml() {
  ListaDeAlertas.clear();
  FDocument->Clear();
  TKrvXmlNode raiz = FDocument->CreateElement("envEvento", NAME_SPACE_NFE);
  raiz.SetAttribute("versao", Versao);
  FDocument->SetRoot(raiz);
  Anexar(raiz, AdicionarCampo(tcInt64, "#1", "idLote", 1, 15, 1, idLote, "Numero do Lote"));
  for (size_t i = 0; i < Count(); ++i) raiz.AppendChild(GerarEvento(i));
  // The limit is reported after the events were appended: all of them are in the XML, however many
  // there are.
  if (Count() > 20)
    RegistrarAlerta("#1", "evento", "", "Número de ocorrências maior que o máximo permitido - Máximo 20");
  std::string texto = FDocument->Xml();
  // Removes a leading XML declaration; the 2 skips the closing "?>" itself.
  if (texto.rfind("<?xml", 0) == 0) texto.erase(0, texto.find("?>") + 2);
  std::string limpo;
  limpo.reserve(texto.size());
  // Drops line breaks everywhere in the text, inside field values as well as between elements.
  for (char ch : texto)
    if (ch != '\r' && ch != '\n') limpo += ch;
  XmlEnvio = limpo;
  return true;
}

TKrvXmlNode TEventoNFe::GerarEvento(size_t i) {
  TInfEventoCollectionItem& item = Evento(i);
  TInfEvento& inf = item.InfEvento;
  char seq[16];
  // The precision pads the sequence to two digits, so 1 becomes "01". Sixteen bytes hold any
  // 32-bit int with its sign.
  std::snprintf(seq, sizeof seq, "%.2d", inf.nSeqEvento);
  // The identifier is "ID" (2), the event type (6), the access key (44) and the sequence (2),
  // which makes the 54 characters tested below. A missing type or an incomplete key makes it
  // shorter.
  inf.id = "ID" + inf.TipoEvento() + ExtrairChaveAcesso(inf.chNFe) + seq;
  if (inf.id.size() < 54) RegistrarAlerta("HP07", "ID", "", "ID de Evento inválido");

  TKrvXmlNode evento = FDocument->CreateElement("evento", NAME_SPACE_NFE);
  evento.SetAttribute("versao", Versao);
  TKrvXmlNode infEv = FDocument->CreateElement("infEvento");
  infEv.SetAttribute("Id", inf.id);
  Anexar(infEv, AdicionarCampo(tcInt, "HP08", "cOrgao", 1, 2, 1, inf.cOrgao()));
  Anexar(infEv, AdicionarCampo(tcStr, "HP09", "tpAmb", 1, 1, 1, TpAmbToStr(inf.tpAmb), "Identificação do Ambiente"));
  std::string doc = UpperCase(OnlyAlphaNum(inf.CNPJ));
  // An event without a document of its own takes the one embedded in the access key.
  if (doc.empty()) doc = ExtrairCNPJCPFChave(inf.chNFe);
  const int serie = ExtrairSerieChave(inf.chNFe);
  // The four manifestation events come from the recipient of the note, so the series in the key,
  // chosen by the issuer, says nothing about their author's document.
  const bool manifestacao = inf.tpEvento == teManifDestConfirmacao || inf.tpEvento == teManifDestCiencia ||
                            inf.tpEvento == teManifDestDesconhecimento || inf.tpEvento == teManifDestOperNaoRealizada;
  // In series 910 to 969 the issuer is a natural person, whose CPF fills the fourteen positions
  // with leading zeros. Dropping three characters leaves the eleven of the CPF: "00011122233344"
  // becomes "11122233344".
  if (doc.size() == 14 && serie >= 910 && serie <= 969 && !manifestacao) doc = doc.substr(3);
  // The length alone decides the element. Whatever does not have fourteen characters, an empty
  // document included, is written as a CPF and then checked as one.
  if (doc.size() == 14) {
    Anexar(infEv, AdicionarCampo(tcStr, "HP10", "CNPJ", 14, 14, 1, doc, "CNPJ(MF)"));
    if (!ValidarCNPJ(doc)) RegistrarAlerta("HP10", "CNPJ", "CNPJ(MF)", "Conteúdo inválido");
  } else {
    Anexar(infEv, AdicionarCampo(tcStr, "HP11", "CPF", 11, 11, 1, doc, "CPF"));
    if (!ValidarCPF(doc)) RegistrarAlerta("HP11", "CPF", "CPF", "Conteúdo inválido");
  }
  Anexar(infEv, AdicionarCampo(tcStr, "HP12", "chNFe", 44, 44, 1, inf.chNFe, "Chave do DFe"));
  if (!ValidarChave(inf.chNFe)) RegistrarAlerta("HP12", "chNFe", "", "Chave de NF-e inválida");
  Anexar(infEv, AdicionarCampo(tcStr, "HP13", "dhEvento", 1, 50, 1, DataHoraComFuso(inf.dhEvento, inf.cOrgao())));
  // The type is written as a number; -99999 stands in when TipoEvento() came back empty.
  Anexar(infEv, AdicionarCampo(tcInt, "HP14", "tpEvento", 6, 6, 1, StrToIntDef(inf.TipoEvento(), -99999)));
  Anexar(infEv, AdicionarCampo(tcInt, "HP15", "nSeqEvento", 1, 2, 1, inf.nSeqEvento));
  Anexar(infEv, AdicionarCampo(tcStr, "HP16", "verEvento", 1, 4, 1, Versao));
  // Has to happen before the detail is built, because the description and the other accented texts
  // are written there. Nothing in this class's writing methods switches the option back on.
  if (MantemAcentos(inf.tpEvento)) FOpcoes->RetirarAcentos = false;
  // A type without a branch in GerarDetEvento returns a null node, and the event is then written
  // without a detEvento.
  if (TKrvXmlNode det = GerarDetEvento(inf)) infEv.AppendChild(det);
  evento.AppendChild(infEv);
  // The signature is a sibling that follows infEvento, not a child of it. An event whose signature
  // has no URI yet is written without one, so the same method serves before and after signing.
  if (!item.signature.URI.empty()) evento.AppendChild(GerarElementoSignature(item.signature));
  return evento;
}

// Each branch appends its fields in the sequence they must have in the XML, so reordering calls
// changes the document. The short lambdas hold the fields that many types share and take the field
// identifier as a parameter, because the same tag is numbered differently from one event to
// another.
TKrvXmlNode TEventoNFe::GerarDetEvento(const TInfEvento& inf) {
  const TDetEvento& d = inf.detEvento;
  TKrvXmlNode det = FDocument->CreateElement("detEvento");
  det.SetAttribute("versao", Versao);
  auto desc = [&](const char* id) { Anexar(det, AdicionarCampo(tcStr, id, "descEvento", 4, 60, 1, inf.DescEvento())); };
  auto orgao = [&](const char* id) { Anexar(det, AdicionarCampo(tcInt, id, "cOrgaoAutor", 1, 2, 1, d.cOrgaoAutor)); };
  // With `fixo` the author type is written as "1" and the value in the event is ignored; otherwise
  // the event's own value is converted.
  auto autor = [&](const char* id, bool fixo) {
    Anexar(det, AdicionarCampo(tcStr, id, "tpAutor", 1, 1, 1, fixo ? std::string("1") : TipoAutorToStr(d.tpAutor)));
  };
  auto aplic = [&](const char* id) { Anexar(det, AdicionarCampo(tcStr, id, "verAplic", 1, 20, 1, d.verAplic)); };
  auto protEvento = [&](const char* id) {
    Anexar(det, AdicionarCampo(tcStr, id, "nProtEvento", 15, 17, 1, d.nProtEvento));
  };
  // Organ, author and application version in a row, the opening that most author-bearing events
  // have after the description.
  auto autorPadrao = [&](const char* c, const char* t, const char* v, bool fixo) {
    orgao(c);
    autor(t, fixo);
    aplic(v);
  };
  switch (inf.tpEvento) {
    // Identifies the event being cancelled by its type and its own protocol, not by the note's
    // protocol.
    case teCancGenerico:
      desc("HP19");
      orgao("HP20");
      aplic("P21");
      Anexar(det, AdicionarCampo(tcStr, "HP22", "tpEventoAut", 6, 6, 1, d.tpEventoAut));
      protEvento("HP23");
      break;
    case teCCe:
      desc("HP19");
      Anexar(det, AdicionarCampo(tcStr, "HP20", "xCorrecao", 15, 1000, 1, d.xCorrecao));
      Anexar(det, AdicionarCampo(tcStr, "HP20a", "xCondUso", 1, 5000, 1, d.xCondUso()));
      break;
    // The protocol is that of the note's authorisation. TKrvNFe::EnviarEvento fills it in when it
    // is blank and a note is loaded.
    case teCancelamento:
      desc("HP19");
      Anexar(det, AdicionarCampo(tcStr, "HP20", "nProt", 15, 17, 1, d.nProt));
      Anexar(det, AdicionarCampo(tcStr, "HP21", "xJust", 15, 255, 1, d.xJust));
      break;
    case teCancSubst:
      desc("HP19");
      autorPadrao("HP20", "HP21", "HP22", true);
      Anexar(det, AdicionarCampo(tcStr, "HP23", "nProt", 15, 17, 1, d.nProt));
      Anexar(det, AdicionarCampo(tcStr, "HP24", "xJust", 15, 255, 1, d.xJust));
      // A substitution also names a second note, apart from the one in the event header; its key
      // gets a check of its own.
      Anexar(det, AdicionarCampo(tcStr, "HP25", "chNFeRef", 44, 44, 1, d.chNFeRef, "Chave do DFe"));
      if (!ValidarChave(d.chNFeRef)) RegistrarAlerta("HP31", "chNFeRef", "", "Chave de NF-e Refenciada inválida");
      break;
    case teComprEntregaNFe:
      desc("HP19");
      autorPadrao("HP20", "HP21", "HP22", true);
      // Both timestamps of the delivery receipt use the zone of the author organ in the detail,
      // not of the organ in the event header.
      Anexar(det, AdicionarCampo(tcStr, "HP23", "dhEntrega", 25, 25, 1, DataHoraComFuso(d.dhEntrega, d.cOrgaoAutor),
                                 "Data de emissão"));
      Anexar(det, AdicionarCampo(tcStr, "HP24", "nDoc", 2, 20, 1, d.nDoc));
      Anexar(det, AdicionarCampo(tcStr, "HP25", "xNome", 2, 60, 1, d.xNome));
      Anexar(det, AdicionarCampo(tcDe6, "HP26", "latGPS", 1, 10, 0, d.latGPS));
      Anexar(det, AdicionarCampo(tcDe6, "HP27", "longGPS", 1, 11, 0, d.longGPS));
      Anexar(det, AdicionarCampo(tcStr, "HP28", "hashComprovante", 28, 28, 1, d.hashComprovante));
      Anexar(det, AdicionarCampo(tcStr, "HP29", "dhHashComprovante", 25, 25, 1,
                                 DataHoraComFuso(d.dhHashComprovante, d.cOrgaoAutor), "Data de emissão"));
      break;
    case teAtorInteressadoNFe:
      desc("HP19");
      autorPadrao("HP20", "HP21", "HP22", false);
      // All the entries are written even though one is the maximum; extra ones are reported after
      // the loop.
      for (const auto& a : d.autXML) {
        TKrvXmlNode aut = FDocument->CreateElement("autXML");
        Anexar(aut, AdicionarCNPJCPF("HP24", "HP25", a.CNPJCPF, true, true));
        det.AppendChild(aut);
      }
      if (d.autXML.Count() > 1)
        RegistrarAlerta("#1", "autXML", "", "Número de ocorrências maior que o máximo permitido - Máximo 1");
      // The authorisation is left out when not informed, and the condition text accompanies it
      // only when permission is given. Refusing permission thus writes the tag without the text.
      if (d.tpAutorizacao != taNaoInformar)
        Anexar(det, AdicionarCampo(tcStr, "HP27", "tpAutorizacao", 1, 1, 0, AutorizacaoToStr(d.tpAutorizacao)));
      if (d.tpAutorizacao == taPermite)
        Anexar(det, AdicionarCampo(tcStr, "HP28", "xCondUso", 1, 255, 1,
                                   std::string("O emitente ou destinatário da NF-e, declara que permite o transportador "
                                               "declarado no campo CNPJ/CPF deste evento a autorizar os transportadores "
                                               "subcontratados ou redespachados a terem acesso ao download da NF-e")));
      break;
    case teInsucessoEntregaNFe:
      desc("HP19");
      orgao("P20");
      aplic("P21");
      // Here the time zone comes from the state given in the detail, whereas the delivery receipt
      // derives it from an organ code.
      Anexar(det, AdicionarCampo(tcStr, "P30", "dhTentativaEntrega", 1, 50, 1, DataHoraDaUF(d.dhTentativaEntrega, d.UF)));
      Anexar(det, AdicionarCampo(tcInt, "P31", "nTentativa", 3, 3, 0, d.nTentativa));
      Anexar(det, AdicionarCampo(tcStr, "P32", "tpMotivo", 1, 1, 1, tpMotivoToStr(d.tpMotivo)));
      // The free-text reason belongs to the "other" motive; for any other motive a filled text is
      // ignored.
      if (d.tpMotivo == tmOutro) Anexar(det, AdicionarCampo(tcStr, "P33", "xJustMotivo", 25, 250, 0, d.xJustMotivo));
      Anexar(det, AdicionarCampo(tcDe6, "P34", "latGPS", 1, 10, 0, d.latGPS));
      Anexar(det, AdicionarCampo(tcDe6, "P35", "longGPS", 1, 11, 0, d.longGPS));
      Anexar(det, AdicionarCampo(tcStr, "P36", "hashTentativaEntrega", 20, 20, 1, d.hashTentativaEntrega));
      Anexar(det, AdicionarCampo(tcStr, "P37", "dhHashTentativaEntrega", 25, 25, 0,
                                 DataHoraDaUF(d.dhHashTentativaEntrega, d.UF)));
      break;
    case teCancComprEntregaNFe:
      desc("HP19");
      autorPadrao("HP20", "HP21", "HP22", true);
      protEvento("HP23");
      break;
    // Unlike the cancellation of a delivery receipt, this one carries no author type.
    case teCancInsucessoEntregaNFe:
      desc("HP19");
      orgao("P20");
      aplic("P21");
      protEvento("HP23");
      break;
    // Has neither organ nor author type: the application version follows the description directly.
    case teCancConcFinanceira:
      desc("P19");
      aplic("P22");
      protEvento("P23");
      break;
    case tePedProrrog1:
    case tePedProrrog2:
      desc("HP19");
      Anexar(det, AdicionarCampo(tcStr, "HP20", "nProt", 15, 17, 1, d.nProt));
      // The item number goes in an attribute and the quantity in a child element. The limit of 990
      // is checked after the loop, so extra items are still written.
      for (const auto& it : d.itemPedido) {
        TKrvXmlNode item = FDocument->CreateElement("itemPedido");
        item.SetAttribute("numItem", std::to_string(it.numItem));
        Anexar(item, AdicionarCampo(tcDe2, "HP22", "qtdeItem", 1, 15, 1, it.qtdeItem));
        det.AppendChild(item);
      }
      Maximo(static_cast<size_t>(d.itemPedido.Count()), 990, "itemPedido");
      break;
    case teEPECNFe:
      desc("HP19");
      autorPadrao("HP20", "HP21", "HP22", true);
      // The key is reduced to its bare form first, because GerarEpec finds the model by position
      // within it.
      GerarEpec(det, d, ExtrairChaveAcesso(inf.chNFe));
      break;
    case teConcFinanceira:
      desc("P19");
      aplic("P20");
      GerarDetPag(det, d);
      break;
    case teImporALCZFM:
      desc("P19");
      autorPadrao("P20", "P21", "P22", false);
      // The identifiers are given by position: IBS, CBS, quantity and unit. The last argument
      // selects the variations described at GerarItensEstoque.
      GerarItensEstoque(det, LinhasEstoque(d.gConsumoZFM, &TgControleEstoqueZFM::qtde, &TgControleEstoqueZFM::unidade), "gConsumo", {"P25", "P26", "P28", "P29"}, {"qtde", "unidade"}, 1);
      break;
    case tePerecPerdaRouboFurtoTranspContratFornec:
      desc("P19");
      autorPadrao("P20", "P21", "P22", false);
      // Variant 2 makes the stock group carry its own IBS and CBS next to the quantity, in
      // addition to those of the item.
      GerarItensEstoque(det, LinhasEstoque(d.gPerecimentoForn, &TgControleEstoquePerecimentoForn::qPerecimento, &TgControleEstoquePerecimentoForn::uPerecimento), "gPerecimento", {"P25", "P26", "P28", "P29"},
                        {"qPerecimento", "uPerecimento"}, 2);
      break;
    case teFornecNaoRealizPagAntec:
      desc("P19");
      autorPadrao("P20", "P21", "P22", false);
      // Variant 3 narrows the quantity to 14 characters.
      GerarItensEstoque(det, LinhasEstoque(d.gItemNaoFornecido, &TgControleEstoqueItemNaoFornecido::qNaoFornecida, &TgControleEstoqueItemNaoFornecido::uNaoFornecida), "gItemNaoFornecido", {"P24", "P25", "P28", "P29"},
                        {"qNaoFornecida", "uNaoFornecida"}, 3);
      break;
    case teSolicApropCredPres:
      desc("P19");
      autorPadrao("HP20", "HP21", "P22", false);
      for (const auto& it : d.gCredPres) {
        TKrvXmlNode g = FDocument->CreateElement("gCredPresOper");
        g.SetAttribute("nItem", std::to_string(it.nItem));
        Anexar(g, AdicionarCampo(tcDe2, "HP22", "vBCCredPres", 1, 15, 1, it.vBCCredPres));
        Anexar(g, AdicionarCampo(tcStr, "P25a", "cCredPres", 1, 2, 1, cCredPresToStr(it.cCredPres)));
        // Writes the IBS and CBS groups with the same code. Both are written for each item, even
        // when their values are zero. The pairs hold pointers, so the groups are not copied, and
        // the braced list requires both to be of the same type.
        for (const auto& [tag, grupo] : {std::pair{"gIBSCredPres", &it.gIBSCredPres}, std::pair{"gCBSCredPres", &it.gCBSCredPres}}) {
          TKrvXmlNode c = FDocument->CreateElement(tag);
          Anexar(c, AdicionarCampo(tcDe2, "HP28", "pCredPres", 1, 7, 1, grupo->pCredPres));
          Anexar(c, AdicionarCampo(tcDe2, "HP29", "vCredPres", 1, 15, 1, grupo->vCredPres));
          g.AppendChild(c);
        }
        det.AppendChild(g);
      }
      Maximo(static_cast<size_t>(d.gCredPres.Count()), 990, "gCredPres");
      break;
    case teDestItemConsPessoal:
      desc("P19");
      autorPadrao("HP20", "HP21", "P22", false);
      // Variant 4 adds the document through which the item was acquired, taken from the reference
      // LinhasEstoque stored in the row.
      GerarItensEstoque(det, LinhasEstoque(d.gConsumo, &TgControleEstoque::qConsumo, &TgControleEstoque::uConsumo), "gConsumo", {"HP25", "HP26", "HP28", "HP29"}, {"qConsumo", "uConsumo"}, 4);
      break;
    case tePerecPerdaRouboFurtoTranspContratAqu:
      desc("P19");
      autorPadrao("HP20", "HP21", "P22", false);
      // Variant 0 writes no taxes inside the stock group, unlike the supplier's version of this
      // event, although the element names are the same.
      GerarItensEstoque(det, LinhasEstoque(d.gPerecimento, &TgControleEstoquePerecimento::qPerecimento, &TgControleEstoquePerecimento::uPerecimento), "gPerecimento", {"HP25", "HP26", "HP28", "HP29"},
                        {"qPerecimento", "uPerecimento"}, 0);
      break;
    case teImobilizacaoItem:
      desc("P19");
      autorPadrao("HP20", "HP21", "P22", false);
      GerarItensEstoque(det, LinhasEstoque(d.gImobilizacao, &TgControleEstoqueImobilizacao::qImobilizado, &TgControleEstoqueImobilizacao::uImobilizado), "gImobilizacao", {"HP25", "HP26", "HP28", "HP29"},
                        {"qImobilizado", "uImobilizado"}, 0);
      break;
    case teSolicApropCredCombustivel:
      desc("P19");
      autorPadrao("HP20", "HP21", "P22", false);
      GerarItensEstoque(det, LinhasEstoque(d.gConsumoComb, &TgControleEstoqueComb::qComb, &TgControleEstoqueComb::uComb), "gConsumoComb", {"HP25", "HP26", "HP28", "HP29"}, {"qComb", "uComb"}, 0);
      break;
    case teSolicApropCredBensServicos:
      desc("P19");
      autorPadrao("HP20", "HP21", "P22", false);
      // These items have no stock group, just the two credit amounts, so they do not go through
      // GerarItensEstoque.
      for (const auto& it : d.gCredito) {
        TKrvXmlNode g = FDocument->CreateElement("gCredito");
        g.SetAttribute("nItem", std::to_string(it.nItem));
        Anexar(g, AdicionarCampo(tcDe2, "HP25", "vCredIBS", 1, 15, 1, it.vCredIBS));
        Anexar(g, AdicionarCampo(tcDe2, "HP26", "vCredCBS", 1, 15, 1, it.vCredCBS));
        det.AppendChild(g);
      }
      Maximo(static_cast<size_t>(d.gCredito.Count()), 990, "gCredito");
      break;
    case teCanPedProrrog1:
    case teCanPedProrrog2:
      desc("HP19");
      // The 54 characters are the length of an event identifier as GerarEvento builds it: prefix,
      // type, key and sequence.
      Anexar(det, AdicionarCampo(tcStr, "HP20", "idPedidoCancelado", 54, 54, 1, d.idPedidoCancelado));
      Anexar(det, AdicionarCampo(tcStr, "HP21", "nProt", 15, 17, 1, d.nProt));
      break;
    case tePagIntegLibCredPresAdq:
      desc("P19");
      autorPadrao("HP20", "HP21", "P22", false);
      // The settlement indicator is a constant; the event has no field to set it from.
      Anexar(det, AdicionarCampo(tcStr, "P23", "indQuitacao", 1, 1, 1, std::string("1")));
      break;
    case teAtualizacaoDataPrevisaoEntrega:
      desc("P19");
      autorPadrao("P20", "P21", "P22", false);
      // A zero date counts as not informed and is passed as an empty text. Formatting it would
      // yield a date that looks valid and hide the omission.
      Anexar(det, AdicionarCampo(tcStr, "P23", "dPrevEntrega", 10, 10, 1,
                                 d.dPrevEntrega == 0 ? std::string() : FormatDateTime("yyyy-mm-dd", d.dPrevEntrega)));
      break;
    // These two manifestations say everything through the event type, so the description is their
    // whole detail.
    case teManifDestConfirmacao:
    case teManifDestCiencia:
      desc("HP19");
      break;
    case teManifDestDesconhecimento:
      desc("HP19");
      // The justification is optional when the operation is unknown to the recipient, and
      // mandatory in the next branch, where it was not carried out. The occurrence argument, 0
      // against 1, is the sole difference between them.
      Anexar(det, AdicionarCampo(tcStr, "HP20", "xJust", 15, 255, 0, d.xJust));
      break;
    case teManifDestOperNaoRealizada:
      desc("HP19");
      Anexar(det, AdicionarCampo(tcStr, "HP20", "xJust", 15, 255, 1, d.xJust));
      break;
    case teAceiteDebitoApuracaoNotaCredito:
      desc("P19");
      autorPadrao("HP20", "HP21", "P22", false);
      // Writes the number of the enumeration value, so reordering that enumeration would change
      // the XML.
      Anexar(det, AdicionarCampo(tcInt, "P23", "indAceitacao", 1, 2, 1, static_cast<int>(d.indAceitacao)));
      break;
    case teManifPedTransfCredIBSSucessao:
    case teManifPedTransfCredCBSSucessao:
      desc("P19");
      autorPadrao("P20", "P21", "P22", false);
      // Compares instead of converting the enumeration: anything other than iaAceite is written as
      // "0".
      Anexar(det, AdicionarCampo(tcStr, "P23", "indAceitacao", 1, 1, 1,
                                 std::string(d.indAceitacao == iaAceite ? "1" : "0")));
      break;
    default:
      // The detail begun above is discarded and a null node returned, which GerarEvento tests
      // before appending.
      return TKrvXmlNode();
  }
  return det;
}

// Reports the excess and removes nothing. The limit itself is allowed: with a maximum of 990, 990
// items pass and 991 record an alert.
void TEventoNFe::Maximo(size_t quantidade, size_t maximo, const std::string& tag) {
  if (quantidade > maximo)
    RegistrarAlerta("#1", tag, "", "Número de ocorrências maior que o máximo permitido - Máximo " + std::to_string(maximo));
}

void TEventoNFe::GerarDocumentoDest(TKrvXmlNode& dest, const TDestinatario& d) {
  // State "EX" is enough to choose the foreign identifier, even when that identifier is empty; a
  // filled identifier is enough whatever the state.
  if (!d.idEstrangeiro.empty() || d.UF == "EX") {
    Anexar(dest, AdicionarCampo(tcStr, "HP30", "idEstrangeiro", 5, 20, 1, d.idEstrangeiro));
    return;
  }
  const std::string doc = UpperCase(OnlyAlphaNum(d.CNPJCPF));
  // As in the event header, any length other than fourteen is treated as a CPF and checked as one.
  if (doc.size() == 14) {
    Anexar(dest, AdicionarCampo(tcStr, "HP28", "CNPJ", 14, 14, 1, doc, "CNPJ(MF)"));
    if (!ValidarCNPJ(doc)) RegistrarAlerta("HP28", "CNPJ", "CNPJ(MF)", "Conteúdo inválido");
  } else {
    Anexar(dest, AdicionarCampo(tcStr, "HP29", "CPF", 11, 11, 1, doc, "CPF"));
    if (!ValidarCPF(doc)) RegistrarAlerta("HP29", "CPF", "CPF", "Conteúdo inválido");
  }
}

void TEventoNFe::GerarEpec(TKrvXmlNode& det, const TDetEvento& d, const std::string& chave) {
  Anexar(det, AdicionarCampo(tcStr, "HP23", "dhEmi", 1, 50, 1, DataHoraComFuso(d.dhEmi, d.cOrgaoAutor)));
  Anexar(det, AdicionarCampo(tcStr, "HP24", "tpNF", 1, 1, 1, tpNFToStr(d.tpNF)));
  Anexar(det, AdicionarCampo(tcStr, "HP25", "IE", 2, 14, 1, d.IE));
  // The model sits after state (2), year and month (4) and CNPJ (14), at offset 20. The size test
  // keeps substr within the key. A short key or any model other than "55" follows the NFC-e path
  // below.
  const bool nfe = chave.size() >= 22 && chave.substr(20, 2) == "55";
  if (nfe) {
    // The NF-e always names its recipient, with the totals inside the group.
    TKrvXmlNode dest = FDocument->CreateElement("dest");
    Anexar(dest, AdicionarCampo(tcStr, "HP27", "UF", 2, 2, 1, d.dest.UF));
    GerarDocumentoDest(dest, d.dest);
    Anexar(dest, AdicionarCampo(tcStr, "HP31", "IE", 2, 14, 0, d.dest.IE));
    Anexar(dest, AdicionarCampo(tcDe2, "HP32", "vNF", 1, 15, 1, d.vNF, "Valor Total do DF-e"));
    Anexar(dest, AdicionarCampo(tcDe2, "HP33", "vICMS", 1, 15, 1, d.vICMS, "Valor do ICMS"));
    // The substitution tax total is part of the NF-e form alone; the NFC-e path writes just vNF
    // and vICMS.
    Anexar(dest, AdicionarCampo(tcDe2, "HP34", "vST", 1, 15, 1, d.vST, "Valor TOTAL Icms substituição Tributária"));
    det.AppendChild(dest);
    return;
  }
  // The NFC-e names a recipient only when it has one; its totals follow in the detail itself.
  if (!d.dest.UF.empty() && (!d.dest.CNPJCPF.empty() || !d.dest.idEstrangeiro.empty())) {
    // Reached when the state and at least one document are filled; a state on its own does not
    // produce the group.
    TKrvXmlNode dest = FDocument->CreateElement("dest");
    Anexar(dest, AdicionarCampo(tcStr, "HP27", "UF", 2, 2, 1, d.dest.UF));
    GerarDocumentoDest(dest, d.dest);
    det.AppendChild(dest);
  }
  Anexar(det, AdicionarCampo(tcDe2, "HP32", "vNF", 1, 15, 1, d.vNF, "Valor Total do DF-e"));
  Anexar(det, AdicionarCampo(tcDe2, "HP33", "vICMS", 1, 15, 1, d.vICMS, "Valor do ICMS"));
}

void TEventoNFe::GerarDetPag(TKrvXmlNode& det, const TDetEvento& d) {
  for (const auto& p : d.detPag) {
    TKrvXmlNode g = FDocument->CreateElement("detPag");
    Anexar(g, AdicionarCampo(tcStr, "P22", "indPag", 1, 1, 0, IndpagToStr(p.indPag), "Indicador da forma de pagamento"));
    Anexar(g, AdicionarCampo(tcStr, "P23", "tPag", 2, 2, 1, FormaPagamentoToStr(p.tPag), "Forma de Pagamento"));
    Anexar(g, AdicionarCampo(tcStr, "P24", "xPag", 2, 60, 0, p.xPag, "Descrição da forma de Pagamento"));
    Anexar(g, AdicionarCampo(tcDe2, "P25", "vPag", 1, 15, 1, p.vPag, "Valor do Pagamento"));
    Anexar(g, AdicionarCampo(tcDat, "P26", "dPag", 10, 10, 1, p.dPag, "Data de pagamento do Documento de Arrecadação"));
    // Either field opens the whole group. With just one of them filled, the other is still passed
    // as a mandatory field, so the pair should be filled together. Card brand and authorisation
    // number are skipped when both are empty.
    if (!p.CNPJPag.empty() || !p.UFPag.empty()) {
      Anexar(g, AdicionarCampo(tcStr, "P28", "CNPJPag", 14, 14, 1, p.CNPJPag, "CNPJ Transacional do Pagamento"));
      Anexar(g, AdicionarCampo(tcStr, "P29", "UFPag", 2, 2, 1, p.UFPag,
                               "UF do CNPJ do estabelecimento onde o pagamento foi processado/transacionado/recebido"));
      Anexar(g, AdicionarCampo(tcStr, "P30", "CNPJIF", 14, 14, 0, p.CNPJIF,
                               "CNPJ da instituição financeira, de pagamento, adquirente ou subadquirente."));
      Anexar(g, AdicionarCampo(tcStr, "P31", "tBand", 2, 2, 0, BandeiraCartaoToStr(p.tBand), "Bandeira da Operadora de Cartão"));
      Anexar(g, AdicionarCampo(tcStr, "P32", "cAut", 1, 128, 0, p.cAut, "Número da Autorização"));
    }
    // The beneficiary's pair follows the same rule and does not depend on the payer's group above.
    if (!p.CNPJReceb.empty() || !p.UFReceb.empty()) {
      Anexar(g, AdicionarCampo(tcStr, "P28", "CNPJReceb", 14, 14, 1, p.CNPJReceb, "CNPJ do beneficiário do pagamento"));
      Anexar(g, AdicionarCampo(tcStr, "P29", "UFReceb", 2, 2, 1, p.UFReceb,
                               "UF do CNPJ do estabelecimento beneficiário do pagamento."));
    }
    det.AppendChild(g);
  }
  Maximo(static_cast<size_t>(d.detPag.Count()), 100, "dePag");
}

// `ids`: vIBS, vCBS, quantity and unit; `tags`: the quantity's and the unit's names; `forma`: 0 plain,
// 1 ZFM (quantity tcDe4 1-15), 2 supplier's transport (adds the lost taxes), 3 not supplied (quantity
// 1-14), 4 personal consumption (adds the referenced document).
void TEventoNFe::GerarItensEstoque(TKrvXmlNode& det, const std::vector<TLinhaEstoqueEvento>& itens,
                                   const std::string& elemento, const std::array<const char*, 4>& ids,
                                   const std::array<const char*, 2>& tags, int forma) {
  // Each row becomes one `elemento` holding the item taxes and a nested stock group. An empty list
  // writes nothing and records no alert.
  for (const auto& it : itens) {
    TKrvXmlNode g = FDocument->CreateElement(elemento);
    g.SetAttribute("nItem", std::to_string(it.nItem));
    Anexar(g, AdicionarCampo(tcDe2, ids[0], "vIBS", 1, 15, 1, it.vIBS));
    Anexar(g, AdicionarCampo(tcDe2, ids[1], "vCBS", 1, 15, 1, it.vCBS));
    TKrvXmlNode e = FDocument->CreateElement("gControleEstoque");
    Anexar(e, AdicionarCampo(tcDe4, ids[2], tags[0], 1, forma == 3 ? 14 : 15, 1, it.quantidade));
    Anexar(e, AdicionarCampo(tcStr, ids[3], tags[1], 1, 6, 1, it.unidade));
    if (forma == 2) {
      // The tags repeat the names used at item level, but inside gControleEstoque they hold the
      // amounts of the stock group, which LinhasEstoque copied separately.
      Anexar(e, AdicionarCampo(tcDe2, "P31", "vIBS", 1, 15, 1, it.vIBSControle));
      Anexar(e, AdicionarCampo(tcDe2, "P32", "vCBS", 1, 15, 1, it.vCBSControle));
    }
    g.AppendChild(e);
    // The pointer is null for item types without a referenced document, so both the variant and
    // the pointer are tested. The reference follows the stock group within the item.
    if (forma == 4 && it.referenciado) {
      TKrvXmlNode r = FDocument->CreateElement("DFeReferenciado");
      Anexar(r, AdicionarCampo(tcStr, "HP31", "chaveAcesso", 1, 44, 1, it.referenciado->chaveAcesso));
      Anexar(r, AdicionarCampo(tcInt, "HP32", "nItem", 1, 3, 1, it.referenciado->nItem));
      g.AppendChild(r);
    }
    det.AppendChild(g);
  }
  // One alert is recorded for the whole list, under the name of the repeated element.
  Maximo(itens.size(), 990, elemento);
}

}  // namespace kv::fiscal
