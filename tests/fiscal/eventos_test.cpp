// NF-e events: the batch writer and its detail groups (one row per type), the event answer
// reader, and the cancellation end to end against tools/fake-sefaz over mutual TLS (signed,
// validated, registered, saved as procEventoNFe, seen by the consultation; refusals by status).
#include <gtest/gtest.h>

#include <memory>
#include <type_traits>

#include <algorithm>
#include <filesystem>

#include "componente_fixture.h"
#include "fiscal/component/KrvNFeWebServices.h"

namespace kv::fiscal::teste {
namespace {

namespace fs = std::filesystem;

// A 44-digit access key. Digits 7 to 20 are the issuer's CNPJ, 11222333000181, which the batch
// writer falls back on when no author is given. Digits 21 and 22 are the model, here 65 for an
// NFC-e, which changes the layout of the EPEC detail.
const std::string kChave = "35250311222333000181650010000001231123456782";

// Returns the message of whatever standard exception f raises, or "(nada)" when it returns
// normally. An exception with an empty message gives "", which stays distinct from no exception at
// all. Some callers drop the result and use this just to go on after a refusal.
std::string Mensagem(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(nada)";
}

// Joins the writer's alerts into one text, so that a test can search it for a fragment and print
// it on failure.
std::string Alertas(const TEventoNFe& w) {
  std::string s;
  for (const auto& a : w.ListaDeAlertas) s += a + "\n";
  return s;
}

// Builds a one-event batch for each row and compares the detail group as exact text, so element
// order, number formats and omitted elements are all part of the expectation.
TEST(EventoEscrita, DetailGroupsOfEachType) {
  struct Caso {
    TKrvTipoEvento tipo;
    // Fills the detail alone. The key, author, type, sequence and date are set by the loop before
    // this is called.
    std::function<void(TDetEvento&)> preencher;
    std::string detEvento;  // empty: no detEvento at all
    std::string alerta;     // a text the alerts must hold; empty: no alert
  };
  // Opening tag shared by the rows. The version it carries is written by the event writer and not
  // set by the rows.
  const std::string v = "<detEvento versao=\"1.00\">";
  const std::vector<Caso> casos = {
      {teCancelamento,
       [](TDetEvento& d) {
         // This row shows the text clean-up: accents are dropped, the double space becomes one,
         // and the line break becomes the "|" configured in the loop. "digitação  no\nvalor" is
         // therefore written as "digitacao no|valor".
         d.nProt = "135250000000001";
         d.xJust = "Erro de digitação  no\nvalor";
       },
       v + "<descEvento>Cancelamento</descEvento><nProt>135250000000001</nProt><xJust>Erro de digitacao no|valor"
           "</xJust></detEvento>",
       ""},
      {teCancelamento, [](TDetEvento& d) { d.xJust = "curta"; },
       v + "<descEvento>Cancelamento</descEvento><nProt></nProt><xJust>curta</xJust></detEvento>",
       "Nenhum valor informado"},
      {teCCe, [](TDetEvento& d) {
         d.xCorrecao = "Endereço do destinatário corrigido";
         // An empty text here does not empty the element: the standard conditions of use,
         // kCondicaoUsoCCe, are written in its place.
         d.SetxCondUso("");
       },
       v + "<descEvento>Carta de Correcao</descEvento><xCorrecao>Endereco do destinatario corrigido</xCorrecao>"
           "<xCondUso>" + std::string(kCondicaoUsoCCe) + "</xCondUso></detEvento>",
       ""},
      {teCancSubst,
       [](TDetEvento& d) {
         // The author's body is left unset in this row and is still written, as 0. The short
         // chNFeRef is written as given too: the writer reports an invalid value through an alert
         // and does not drop it.
         d.nProt = "135250000000001";
         d.xJust = "Substituida por outra nota";
         d.chNFeRef = "123";
         d.verAplic = "KV1";
       },
       v + "<descEvento>Cancelamento por substituicao</descEvento><cOrgaoAutor>0</cOrgaoAutor><tpAutor>1</tpAutor>"
           "<verAplic>KV1</verAplic><nProt>135250000000001</nProt><xJust>Substituida por outra nota</xJust>"
           "<chNFeRef>123</chNFeRef></detEvento>",
       "Chave de NF-e Refenciada inválida"},
      {teManifDestDesconhecimento, [](TDetEvento&) {},
       v + "<descEvento>Desconhecimento da Operacao</descEvento></detEvento>", ""},
      {teManifDestOperNaoRealizada, [](TDetEvento&) {},
       v + "<descEvento>Operacao nao Realizada</descEvento><xJust></xJust></detEvento>", "Nenhum valor informado"},
      {teCancGenerico,
       [](TDetEvento& d) {
         // The generic cancellation writes the body and the application version but no tpAutor,
         // unlike the rows around it that also carry an author.
         d.cOrgaoAutor = 35;
         d.verAplic = "KV1";
         d.tpEventoAut = "110130";
         d.nProtEvento = "135250000000009";
       },
       v + "<descEvento>Cancelamento de Evento</descEvento><cOrgaoAutor>35</cOrgaoAutor><verAplic>KV1</verAplic>"
           "<tpEventoAut>110130</tpEventoAut><nProtEvento>135250000000009</nProtEvento></detEvento>",
       ""},
      {teAtualizacaoDataPrevisaoEntrega,
       [](TDetEvento& d) {
         d.cOrgaoAutor = 35;
         d.verAplic = "KV1";
         // A date without time: it is written as 2025-05-31, with no offset, while the dhEntrega
         // field of another row carries both time and offset.
         d.dPrevEntrega = EncodeDate(2025, 5, 31);
       },
       v + "<descEvento>Atualização da Data de Previsão de Entrega</descEvento><cOrgaoAutor>35</cOrgaoAutor>"
           "<tpAutor>1</tpAutor><verAplic>KV1</verAplic><dPrevEntrega>2025-05-31</dPrevEntrega></detEvento>",
       ""},
      {teManifPedTransfCredIBSSucessao,
       [](TDetEvento& d) {
         // The values set here are short, yet an alert about length is expected: it comes from the
         // long description that the type itself supplies, which is still written whole.
         d.cOrgaoAutor = 91;
         d.verAplic = "KV1";
         d.indAceitacao = iaAceite;
       },
       v + "<descEvento>Manifestação sobre Pedido de Transferência de Crédito de IBS em Operação de Sucessão"
           "</descEvento><cOrgaoAutor>91</cOrgaoAutor><tpAutor>1</tpAutor><verAplic>KV1</verAplic>"
           "<indAceitacao>1</indAceitacao></detEvento>",
       "Tamanho maior que o máximo permitido"},
      {teComprEntregaNFe,
       [](TDetEvento& d) {
         d.cOrgaoAutor = 35;
         d.verAplic = "KV1";
         d.dhEntrega = EncodeDateTime(2025, 3, 11, 9, 5, 0);
         d.nDoc = "12345678909";
         d.xNome = "Maria";
         // Coordinates are written with six decimals, so -23.5 becomes -23.500000. The longitude
         // is not set in this row, and its element is left out instead of being written as zero.
         d.latGPS = -23.5;
         d.hashComprovante = std::string(28, 'h');
         d.dhHashComprovante = EncodeDateTime(2025, 3, 11, 9, 6, 0);
       },
       v + "<descEvento>Comprovante de Entrega da NF-e</descEvento><cOrgaoAutor>35</cOrgaoAutor><tpAutor>1</tpAutor>"
           "<verAplic>KV1</verAplic><dhEntrega>2025-03-11T09:05:00-03:00</dhEntrega><nDoc>12345678909</nDoc>"
           "<xNome>Maria</xNome><latGPS>-23.500000</latGPS><hashComprovante>" + std::string(28, 'h') +
           "</hashComprovante><dhHashComprovante>2025-03-11T09:06:00-03:00</dhHashComprovante></detEvento>",
       ""},
      {teAtorInteressadoNFe,
       [](TDetEvento& d) {
         d.cOrgaoAutor = 35;
         d.verAplic = "KV1";
         // The number of digits decides the element. "123" is taken as a CPF and padded with zeros
         // to 11 digits, 00000000123, and raises an alert. The 14 digits of the next row are
         // written as a CNPJ.
         d.autXML.New().CNPJCPF = "123";
         // With this value the tpAutorizacao element is left out altogether. The next row leaves
         // the field at its initial value, which is written as "0".
         d.tpAutorizacao = taNaoInformar;
       },
       v + "<descEvento>Ator interessado na NF-e</descEvento><cOrgaoAutor>35</cOrgaoAutor><tpAutor>1</tpAutor>"
           "<verAplic>KV1</verAplic><autXML><CPF>00000000123</CPF></autXML></detEvento>",
       "ID:HP25/CPF(CPF) - Conteúdo inválido"},
      {teAtorInteressadoNFe,
       [](TDetEvento& d) {  // the authorisation left at its first value: "0", no conditions of use
         d.cOrgaoAutor = 35;
         d.verAplic = "KV1";
         d.autXML.New().CNPJCPF = "11222333000181";
       },
       v + "<descEvento>Ator interessado na NF-e</descEvento><cOrgaoAutor>35</cOrgaoAutor><tpAutor>1</tpAutor>"
           "<verAplic>KV1</verAplic><autXML><CNPJ>11222333000181</CNPJ></autXML><tpAutorizacao>0</tpAutorizacao>"
           "</detEvento>",
       ""},
      {teInsucessoEntregaNFe,
       [](TDetEvento& d) {
         d.cOrgaoAutor = 35;
         d.verAplic = "KV1";
         d.UF = "SP";
         d.dhTentativaEntrega = EncodeDateTime(2025, 3, 11, 9, 5, 0);
         // The attempt number is padded to three digits, so 2 is written as 002.
         d.nTentativa = 2;
         // The reason decides whether the free justification is written. With tmRecusa, code 2,
         // the text in xJustMotivo is left out although it was filled in.
         d.tpMotivo = tmRecusa;
         d.xJustMotivo = "nao vai aparecer porque o motivo e recusa";
         d.hashTentativaEntrega = std::string(20, 'h');
         d.dhHashTentativaEntrega = EncodeDateTime(2025, 3, 11, 9, 6, 0);
       },
       v + "<descEvento>Insucesso na Entrega da NF-e</descEvento><cOrgaoAutor>35</cOrgaoAutor><verAplic>KV1"
           "</verAplic><dhTentativaEntrega>2025-03-11T09:05:00-03:00</dhTentativaEntrega><nTentativa>002"
           "</nTentativa><tpMotivo>2</tpMotivo><hashTentativaEntrega>" + std::string(20, 'h') +
           "</hashTentativaEntrega><dhHashTentativaEntrega>2025-03-11T09:06:00-03:00</dhHashTentativaEntrega>"
           "</detEvento>",
       ""},
      {teVinculoPgto, [](TDetEvento&) {}, "", ""},
  };
  for (const auto& caso : casos) {
    TEventoNFe w;
    w.idLote = 1;
    // Gives line breaks in the texts a visible replacement. It has to be set before GerarXml,
    // which applies it while writing.
    w.Opcoes().QuebraLinha = "|";
    TInfEvento& e = w.New().InfEvento;
    e.chNFe = kChave;
    // The punctuation is removed when the author is written, so callers may pass a formatted
    // number.
    e.CNPJ = "11.222.333/0001-81";
    e.tpEvento = caso.tipo;
    e.nSeqEvento = 1;
    e.dhEvento = EncodeDateTime(2025, 3, 10, 11, 0, 0);
    // Fixes the offset at -03:00, so that the expected dates do not depend on the time zone of the
    // machine running the tests.
    w.TimeZoneConf = FusoFixo();
    caso.preencher(e.detEvento);
    // True is expected on rows that raise alerts as well. GerarXml does not signal a doubtful
    // value through its result, so a caller has to look at ListaDeAlertas.
    ASSERT_TRUE(w.GerarXml());
    const size_t a = w.XmlEnvio.find("<detEvento");
    // A type without a detail group writes none at all, not an empty one. The version element is
    // then the last thing inside infEvento, which the next check confirms.
    if (caso.detEvento.empty()) {
      EXPECT_EQ(a, std::string::npos) << w.XmlEnvio;
      EXPECT_NE(w.XmlEnvio.find("<verEvento>1.00</verEvento></infEvento>"), std::string::npos);
      continue;
    }
    ASSERT_NE(a, std::string::npos) << caso.tipo;
    const size_t b = w.XmlEnvio.find("</detEvento>");
    // The end is moved by 12, the length of the closing tag, so that the compared text includes
    // it.
    EXPECT_EQ(w.XmlEnvio.substr(a, b + 12 - a), caso.detEvento) << "tipo " << e.TipoEvento();
    // A row with no expected alert demands an empty list, so a new alert on valid data fails here
    // too.
    if (caso.alerta.empty())
      EXPECT_TRUE(w.ListaDeAlertas.empty()) << Alertas(w);
    else
      EXPECT_NE(Alertas(w).find(caso.alerta), std::string::npos) << Alertas(w);
  }
}

// The detEvento an event of `tipo` on `chave` writes, and the writer's alerts.
std::pair<std::string, std::string> Detalhe(TKrvTipoEvento tipo, const std::string& chave,
                                            const std::function<void(TDetEvento&)>& preencher) {
  // Builds a one-event batch and cuts its detail out of the XML. The author's body and the
  // application version are set before preencher runs, so a row may replace them, and the result
  // of GerarXml is not looked at.
  TEventoNFe w;
  w.idLote = 1;
  TInfEvento& e = w.New().InfEvento;
  e.chNFe = chave;
  e.CNPJ = "11.222.333/0001-81";
  e.tpEvento = tipo;
  e.nSeqEvento = 1;
  e.dhEvento = EncodeDateTime(2025, 3, 10, 11, 0, 0);
  w.TimeZoneConf = FusoFixo();
  e.detEvento.cOrgaoAutor = 35;
  e.detEvento.verAplic = "KV1";
  preencher(e.detEvento);
  w.GerarXml();
  const size_t a = w.XmlEnvio.find("<detEvento");
  const size_t b = w.XmlEnvio.find("</detEvento>");
  // Has to come before the cut: substr throws when its start is npos. A type that writes no detail
  // therefore gives an empty text together with the alerts.
  if (a == std::string::npos || b == std::string::npos) return {"", Alertas(w)};
  return {w.XmlEnvio.substr(a, b + 12 - a), Alertas(w)};
}

TEST(EventoEscrita, EpecReconciliationExtensionAndTaxReformLists) {
  const std::string v = "<detEvento versao=\"1.00\">";
  // Same key as kChave but with 55 in digits 21 and 22, the model of an NF-e. That difference
  // makes the EPEC writer always produce the recipient and move the totals inside it.
  const std::string chaveNfe = "35250311222333000181550010000001231123456782";
  const std::string autor = "<cOrgaoAutor>35</cOrgaoAutor><tpAutor>1</tpAutor><verAplic>KV1</verAplic>";
  // Common data of the EPEC rows. vST is filled in for each of them but expected in the NF-e rows
  // alone: the NFC-e detail has vNF and vICMS and nothing for vST.
  auto epec = [](TDetEvento& d) {
    d.dhEmi = EncodeDateTime(2025, 3, 10, 10, 30, 0);
    d.tpNF = tnSaida;
    d.IE = "110042490114";
    d.vNF = Currency(150.5);
    d.vICMS = Currency(18);
    d.vST = Currency(2);
  };
  struct Caso {
    const char* nome;
    TKrvTipoEvento tipo;
    std::string chave;
    std::function<void(TDetEvento&)> preencher;
    std::string detEvento;
    std::string alerta;  // a text the alerts must hold; empty: none about the detail
  };
  const std::vector<Caso> casos = {
      {"EPEC of an NFC-e without recipient: totals in the detail", teEPECNFe, kChave, epec,
       v + "<descEvento>EPEC</descEvento>" + autor +
           "<dhEmi>2025-03-10T10:30:00-03:00</dhEmi><tpNF>1</tpNF><IE>110042490114</IE><vNF>150.50</vNF>"
           "<vICMS>18.00</vICMS></detEvento>",
       ""},
      {"EPEC of an NFC-e with a consumer CPF", teEPECNFe, kChave,
       [&](TDetEvento& d) {
         epec(d);
         d.dest.UF = "SP";
         // Written without punctuation, as 52998224725, and as a CPF because it has 11 digits.
         // With a recipient present, the NFC-e still keeps its totals outside the dest group.
         d.dest.CNPJCPF = "529.982.247-25";
       },
       v + "<descEvento>EPEC</descEvento>" + autor +
           "<dhEmi>2025-03-10T10:30:00-03:00</dhEmi><tpNF>1</tpNF><IE>110042490114</IE><dest><UF>SP</UF>"
           "<CPF>52998224725</CPF></dest><vNF>150.50</vNF><vICMS>18.00</vICMS></detEvento>",
       ""},
      {"EPEC of an NF-e: the recipient always, totals inside", teEPECNFe, chaveNfe,
       [&](TDetEvento& d) {
         epec(d);
         d.dest.UF = "PR";
         d.dest.CNPJCPF = "11.222.333/0001-81";
         d.dest.IE = "9044016688";
       },
       v + "<descEvento>EPEC</descEvento>" + autor +
           "<dhEmi>2025-03-10T10:30:00-03:00</dhEmi><tpNF>1</tpNF><IE>110042490114</IE><dest><UF>PR</UF>"
           "<CNPJ>11222333000181</CNPJ><IE>9044016688</IE><vNF>150.50</vNF><vICMS>18.00</vICMS><vST>2.00</vST>"
           "</dest></detEvento>",
       ""},
      {"EPEC of an NF-e to a foreigner without id", teEPECNFe, chaveNfe,
       [&](TDetEvento& d) {
         epec(d);
         // State "EX" marks a recipient abroad, so the identification goes into idEstrangeiro
         // instead of CNPJ or CPF. None was given: the element is written empty, an alert names
         // it, and the rest of the event is still produced.
         d.dest.UF = "EX";
       },
       v + "<descEvento>EPEC</descEvento>" + autor +
           "<dhEmi>2025-03-10T10:30:00-03:00</dhEmi><tpNF>1</tpNF><IE>110042490114</IE><dest><UF>EX</UF>"
           "<idEstrangeiro></idEstrangeiro><vNF>150.50</vNF><vICMS>18.00</vICMS><vST>2.00</vST></dest></detEvento>",
       "idEstrangeiro"},
      {"extension request with its items", tePedProrrog1, kChave,
       [](TDetEvento& d) {
         d.nProt = "135250000000001";
         // New and Add both append an item. The numItem attribute comes from the item itself and
         // not from its position, which is why the second item is written as 3.
         d.itemPedido.New() = {1, Currency(2)};
         d.itemPedido.Add() = {3, Currency(1.5)};
       },
       v + "<descEvento>Pedido de Prorrogacao</descEvento><nProt>135250000000001</nProt><itemPedido numItem=\"1\">"
           "<qtdeItem>2.00</qtdeItem></itemPedido><itemPedido numItem=\"3\"><qtdeItem>1.50</qtdeItem></itemPedido>"
           "</detEvento>",
       ""},
      {"reconciliation: card payment, and one with only the receiver's state", teConcFinanceira, kChave,
       [](TDetEvento& d) {
         TdetPagCollectionItem p;
         p.tPag = fpCartaoCredito;
         p.vPag = Currency(100);
         p.dPag = EncodeDate(2025, 3, 10);
         p.CNPJPag = "11222333000181";
         p.UFPag = "SP";
         // The card brand is written by its code, 01, next to the payment form 03. This first
         // payment gives the payer's side and no receiver, so no receiver element appears.
         p.tBand = bcVisa;
         p.cAut = "A1B2";
         d.detPag.New() = p;
         TdetPagCollectionItem r;
         r.vPag = Currency(5);
         r.dPag = EncodeDate(2025, 3, 11);
         // Giving one half of the receiver's pair is enough to bring in both elements, so
         // CNPJReceb is written empty and raises an alert. The payment form and indicator, left
         // unset in this item, come out as 01 and 0.
         r.UFReceb = "PR";
         d.detPag.New() = r;
       },
       v + "<descEvento>ECONF</descEvento><verAplic>KV1</verAplic><detPag><indPag>0</indPag><tPag>03</tPag>"
           "<vPag>100.00</vPag><dPag>2025-03-10</dPag><CNPJPag>11222333000181</CNPJPag><UFPag>SP</UFPag>"
           "<tBand>01</tBand><cAut>A1B2</cAut></detPag><detPag><indPag>0</indPag><tPag>01</tPag><vPag>5.00</vPag>"
           "<dPag>2025-03-11</dPag>"
           "<CNPJReceb></CNPJReceb><UFReceb>PR</UFReceb></detPag></detEvento>",
       "CNPJReceb"},
      {"personal consumption with the referenced document", teDestItemConsPessoal, kChave,
       [](TDetEvento& d) {
         TgConsumoCollectionItem i;
         i.nItem = 2;
         i.vIBS = 1.5;
         i.vCBS = 3.25;
         // Braces fill quantity and unit in that order. Quantities are written with four decimals,
         // 4.0000, while the amounts around them have two.
         i.gControleEstoque = {4, "UN"};
         i.DFeReferenciado.chaveAcesso = kChave;
         i.DFeReferenciado.nItem = 2;
         d.gConsumo.New() = i;
       },
       v + "<descEvento>Destinação de item para consumo pessoal</descEvento>" + autor +
           "<gConsumo nItem=\"2\"><vIBS>1.50</vIBS><vCBS>3.25</vCBS><gControleEstoque><qConsumo>4.0000</qConsumo>"
           "<uConsumo>UN</uConsumo></gControleEstoque><DFeReferenciado><chaveAcesso>" + kChave +
           "</chaveAcesso><nItem>2</nItem></DFeReferenciado></gConsumo></detEvento>",
       ""},
      {"loss in the supplier's transport carries the lost taxes", tePerecPerdaRouboFurtoTranspContratFornec, kChave,
       [](TDetEvento& d) {
         TgPerecimentoFornCollectionItem i;
         i.nItem = 1;
         i.vIBS = 1;
         i.vCBS = 2;
         // The four values are quantity, unit, lost IBS and lost CBS. The last two are written
         // inside the stock group, apart from the item's own vIBS and vCBS, although the element
         // names are the same. The list also goes out as gPerecimento, not under its field name.
         i.gControleEstoque = {1.5, "KG", 0.5, 0.75};
         d.gPerecimentoForn.New() = i;
       },
       v + "<descEvento>Perecimento, perda, roubo ou furto durante o transporte contratado pelo fornecedor"
           "</descEvento><cOrgaoAutor>35</cOrgaoAutor><tpAutor>1</tpAutor><verAplic>KV1</verAplic>"
           "<gPerecimento nItem=\"1\"><vIBS>1.00</vIBS><vCBS>2.00</vCBS><gControleEstoque><qPerecimento>1.5000"
           "</qPerecimento><uPerecimento>KG</uPerecimento><vIBS>0.50</vIBS><vCBS>0.75</vCBS></gControleEstoque>"
           "</gPerecimento></detEvento>",
       "Tamanho maior que o máximo permitido"},
      {"presumed credit", teSolicApropCredPres, kChave,
       [](TDetEvento& d) {
         TgCredPresCollectionItem i;
         i.nItem = 1;
         i.vBCCredPres = 100;
         i.cCredPres = cp02;
         // Rate first, then amount. Equal numbers are used in each pair, so the order of the two
         // does not show in the expected text. The list is written under the tag gCredPresOper,
         // which differs from the field name.
         i.gIBSCredPres = {1, 1};
         i.gCBSCredPres = {2.5, 2.5};
         d.gCredPres.New() = i;
       },
       v + "<descEvento>Solicitação de Apropriação de crédito presumido</descEvento>" + autor +
           "<gCredPresOper nItem=\"1\"><vBCCredPres>100.00</vBCCredPres><cCredPres>02</cCredPres><gIBSCredPres>"
           "<pCredPres>1.00</pCredPres><vCredPres>1.00</vCredPres></gIBSCredPres><gCBSCredPres><pCredPres>2.50"
           "</pCredPres><vCredPres>2.50</vCredPres></gCBSCredPres></gCredPresOper></detEvento>",
       ""},
      {"credit for goods and services", teSolicApropCredBensServicos, kChave,
       [](TDetEvento& d) { d.gCredito.New() = {7, 1.1, 2.2}; },
       v + "<descEvento>Solicitação de Apropriação de Crédito para bens e serviços que dependem de atividade do "
           "adquirente</descEvento>" + autor +
           "<gCredito nItem=\"7\"><vCredIBS>1.10</vCredIBS><vCredCBS>2.20</vCredCBS></gCredito></detEvento>",
       "Tamanho maior que o máximo permitido"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // A fresh writer is used for each row, so alerts do not carry over from one row to the next.
    const auto [det, alertas] = Detalhe(c.tipo, c.chave, c.preencher);
    EXPECT_EQ(det, c.detEvento);
    // Rows without an expected alert leave the list unchecked, so an empty field in the table does
    // not claim that there were no alerts.
    if (!c.alerta.empty()) EXPECT_NE(alertas.find(c.alerta), std::string::npos) << alertas;
  }
  // A list of 991 items is written whole, with one alert naming the maximum.
  const auto [det, alertas] = Detalhe(teImobilizacaoItem, kChave, [](TDetEvento& d) {
    // One item more than the maximum of 990. The writer has to report the excess without cutting
    // the list, because a silently shortened list would change what is declared.
    for (int i = 1; i <= 991; ++i) {
      TgImobilizacaoCollectionItem& it = d.gImobilizacao.New();
      it.nItem = i, it.vIBS = 1, it.vCBS = 1;
      it.gControleEstoque = {1, "UN"};
    }
  });
  size_t n = 0;
  // Counts the opening tags. The trailing space in the search text matches the tag that carries
  // the item number and cannot match a longer tag name, and p + 1 moves the search past the tag
  // just found.
  for (size_t p = det.find("<gImobilizacao "); p != std::string::npos; p = det.find("<gImobilizacao ", p + 1)) ++n;
  EXPECT_EQ(n, 991u);
  EXPECT_NE(alertas.find("Número de ocorrências maior que o máximo permitido - Máximo 990"), std::string::npos);
}

// Every list of the detail makes its items, replaces one at an index, refuses an index outside
// it without changing anything, and is copied item by item with the detail.
TEST(EventoModelo, DetailListsOwnTheirItemsAndRefuseIndexesOutsideThem) {
  TDetEvento d;
  // One set of checks for lists of different item types. The item type is taken from what New
  // returns, so a list added to the detail needs one more call below and nothing else. The list
  // passed in has to be empty, since the count is expected to be 2.
  auto conferir = [](auto& lista) {
    using Item = std::remove_reference_t<decltype(lista.New())>;
    lista.New();
    lista.Add();
    EXPECT_EQ(lista.Count(), 2);
    EXPECT_NO_THROW(lista[1]);
    // The two indexes just outside a list of two items. Negative indexes are refused in the same
    // way as those past the end.
    for (int i : {-1, 2}) EXPECT_THROW(lista[i], EArgumentOutOfRange) << i;
    // SetItem replaces and does not append: an index equal to the count is refused. The item is
    // handed over as a unique_ptr, so the list becomes its owner, and the count afterwards has to
    // be unchanged.
    EXPECT_THROW(lista.SetItem(2, std::make_unique<Item>()), EArgumentOutOfRange);
    lista.SetItem(0, std::make_unique<Item>());
    EXPECT_EQ(lista.Count(), 2);
  };
  conferir(d.itemPedido);
  conferir(d.autXML);
  conferir(d.detPag);
  conferir(d.gCredPres);
  conferir(d.gConsumo);
  conferir(d.gConsumoZFM);
  conferir(d.gPerecimento);
  conferir(d.gPerecimentoForn);
  conferir(d.gItemNaoFornecido);
  conferir(d.gImobilizacao);
  conferir(d.gConsumoComb);
  conferir(d.gCredito);
  TRetInfEvento r;
  conferir(r.chNFePend);

  // Works on one of the two items that the checks above left in the list. Changing the copy and
  // still finding 1 in the original shows that the detail copies the items and does not share
  // them.
  d.gCredPres[0].gIBSCredPres.pCredPres = 1;
  TDetEvento copia = d;
  copia.gCredPres[0].gIBSCredPres.pCredPres = 2;
  EXPECT_EQ(d.gCredPres[0].gIBSCredPres.pCredPres, 1);
}

TEST(EventoEscrita, BatchFrameIdsAndAlerts) {
  TEventoNFe w;
  w.idLote = 7;
  w.TimeZoneConf = FusoFixo();
  // A batch without events is not an error for the writer: it gives the frame with the batch
  // number, returns true and raises no alert.
  ASSERT_TRUE(w.GerarXml());
  EXPECT_EQ(w.XmlEnvio,
            "<envEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><idLote>7</idLote></envEvento>");
  EXPECT_TRUE(w.ListaDeAlertas.empty());

  // A reference into the first item, used again after twenty more are added. It relies on items
  // staying where they are when the batch grows.
  TInfEvento& e = w.New().InfEvento;
  // The "NFe" prefix makes the key 47 characters long. It is removed for the event's id and for
  // finding the author, but written as given in chNFe, which explains the length alert and the
  // body code 0 expected below.
  e.chNFe = "NFe" + kChave;
  e.tpEvento = teCancelamento;
  e.nSeqEvento = 1;
  e.dhEvento = EncodeDateTime(2025, 3, 10, 11, 0, 0);
  e.detEvento.nProt = "135250000000001";
  e.detEvento.xJust = "Justificativa de teste longa";
  w.GerarXml();
  // The id is "ID", the six-digit event code, the key and the sequence padded to two digits: 2 + 6
  // + 44 + 2 = 54 characters. GerarXml stores it in the event, so it is available after writing.
  EXPECT_EQ(e.id, "ID110111" + kChave + "01");
  // The author comes from the key and the date carries the state's offset; a prefixed key gives no body code.
  EXPECT_NE(w.XmlEnvio.find("<evento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><infEvento Id=\"ID110111" +
                            kChave + "01\"><cOrgao>0</cOrgao><tpAmb>1</tpAmb><CNPJ>11222333000181</CNPJ><chNFe>NFe" +
                            kChave + "</chNFe><dhEvento>2025-03-10T11:00:00-03:00</dhEvento><tpEvento>110111</tpEvento>"
                                     "<nSeqEvento>1</nSeqEvento><verEvento>1.00</verEvento><detEvento"),
            std::string::npos)
      << w.XmlEnvio;
  EXPECT_NE(Alertas(w).find("Tamanho maior que o máximo permitido"), std::string::npos);
  EXPECT_EQ(w.XmlEnvio.find('\n'), std::string::npos);

  e.chNFe = kChave;
  // A sequence above 99 is not cut to two digits. The id grows to 2 + 6 + 44 + 3 = 55 characters
  // and is still accepted without an invalid-id alert.
  e.nSeqEvento = 100;
  w.GerarXml();
  EXPECT_EQ(e.id.size(), 55u);
  EXPECT_EQ(Alertas(w).find("ID de Evento inválido"), std::string::npos);
  // A body set by hand is what cOrgao gives back. An empty event, checked below, answers 0.
  e.SetcOrgao(91);
  EXPECT_EQ(e.cOrgao(), 91);
  // With the first event this makes 21, one above the maximum of 20. Writing goes on, and the
  // excess is reported as an alert.
  for (int i = 0; i < 20; ++i) w.New().InfEvento = e;
  w.GerarXml();
  EXPECT_NE(Alertas(w).find("Número de ocorrências maior que o máximo permitido - Máximo 20"), std::string::npos);
  TInfEvento vazio;
  EXPECT_EQ(vazio.cOrgao(), 0);
  EXPECT_EQ(vazio.DescEvento(), "");

  // The queue as a list: an index outside it is the list's range error, nothing changed.
  const size_t n = w.Count();
  EXPECT_THROW(w.Evento(n), EArgumentOutOfRange);
  // An index equal to the count does not append here either. The count is compared afterwards to
  // show that the refused call changed nothing.
  EXPECT_THROW(w.SetItem(n, std::make_unique<TInfEventoCollectionItem>()), EArgumentOutOfRange);
  EXPECT_EQ(w.Count(), n);
  auto outro = std::make_unique<TInfEventoCollectionItem>();
  outro->InfEvento.tpEvento = teCCe;
  // The batch takes the new item over. The reference e pointed into the item being replaced, so it
  // is not used after this line.
  w.SetItem(0, std::move(outro));
  EXPECT_EQ(w.Evento(0).InfEvento.tpEvento, teCCe);
  EXPECT_EQ(w.Add().InfEvento.tpEvento, teNaoMapeado);
  EXPECT_EQ(w.Count(), n + 1);
}

TEST(EventoLeitura, AnswersAndDocuments) {
  // A batch answer with two results. The first is registered and has an id, a CPF and two pending
  // keys; the second is refused, has no key, and carries an event code that no type holds.
  const std::string ret =
      "<retEnvEvento versao=\"1.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><idLote>12</idLote><tpAmb>2</tpAmb>"
      "<verAplic>SP</verAplic><cOrgao>35</cOrgao><cStat>128</cStat><xMotivo>Lote de Evento Processado</xMotivo>"
      "<retEvento versao=\"1.00\"><infEvento Id=\"ID135250000000009\"><tpAmb>2</tpAmb><verAplic>SP</verAplic>"
      "<cOrgao>35</cOrgao><cStat>135</cStat><xMotivo>Evento registrado</xMotivo><chNFe>" +
      kChave +
      "</chNFe><tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento><CPFDest>12345678909</CPFDest>"
      "<dhRegEvento>2025-03-10T11:00:01-03:00</dhRegEvento><nProt>135250000000009</nProt>"
      "<chNFePend>1</chNFePend><chNFePend>2</chNFePend></infEvento></retEvento>"
      "<retEvento versao=\"1.00\"><infEvento><tpAmb>2</tpAmb><verAplic>SP</verAplic><cOrgao>35</cOrgao>"
      "<cStat>573</cStat><xMotivo>Rejeição: Duplicidade de Evento</xMotivo><tpEvento>999999</tpEvento>"
      "<dhRegEvento>2025-03-10T11:00:01-03:00</dhRegEvento></infEvento></retEvento></retEnvEvento>";
  TRetEventoNFe r;
  // The text has to be stored before LerXml, which reads from this field.
  r.XmlRetorno = ret;
  ASSERT_TRUE(r.LerXml());
  EXPECT_EQ(r.idLote, 12);
  EXPECT_EQ(r.cStat, 128);
  ASSERT_EQ(r.retEvento.Count(), 2);
  EXPECT_EQ(r.retEvento[0].nProt, "135250000000009");
  // The CPF element fills the same field as a CNPJ would, so the number of digits is what tells
  // them apart.
  EXPECT_EQ(r.retEvento[0].CNPJDest, "12345678909");
  ASSERT_EQ(r.retEvento[0].chNFePend.Count(), 2);
  EXPECT_EQ(r.retEvento[0].chNFePend[1].ChavePend, "2");
  // Checks that the kept text starts at the infEvento tag: rfind with position 0 can match nowhere
  // but at the beginning.
  EXPECT_EQ(r.retEvento[0].XML.rfind("<infEvento Id=\"ID135250000000009\">", 0), 0u);
  // An unknown code does not stop the reading. The result is kept with teNaoMapeado, so a refused
  // event still has its status and reason.
  EXPECT_EQ(r.retEvento[1].tpEvento, teNaoMapeado);
  EXPECT_THROW(r.retEvento[2], EArgumentOutOfRange);  // a list, not a bare array
  // InfEvento describes an event document, not a batch answer, so it stays empty here and the
  // results are found in retEvento.
  EXPECT_TRUE(r.InfEvento.chNFe.empty());

  TRetEventoNFe semEvento;
  semEvento.XmlRetorno = "<procEventoNFe versao=\"1.00\"><retEvento/></procEventoNFe>";
  // False means that no event or result was found, not that nothing was read: the version of the
  // root is already filled in.
  EXPECT_FALSE(semEvento.LerXml());
  EXPECT_EQ(semEvento.versao, "1.00");

  TRetEventoNFe evento;
  evento.XmlRetorno = "<evento versao=\"1.00\"><infEvento Id=\"ID110111" + kChave +
                      "01\"><cOrgao>35</cOrgao><tpAmb>2</tpAmb><CNPJ>11222333000181</CNPJ><chNFe>" + kChave +
                      "</chNFe><tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento><detEvento versao=\"1.00\">"
                      "<descEvento>Cancelamento</descEvento><nProt>135250000000001</nProt><xJust>Justificativa "
                      "longa</xJust></detEvento></infEvento><Signature><SignedInfo><Reference URI=\"#x\">"
                      "<DigestValue>abc</DigestValue></Reference></SignedInfo></Signature></evento>";
  ASSERT_TRUE(evento.LerXml());
  EXPECT_EQ(evento.InfEvento.tpEvento, teCancelamento);
  EXPECT_EQ(evento.InfEvento.detEvento.nProt, "135250000000001");
  // A cancellation carries no conditions of use, yet the field answers the standard text. A filled
  // xCondUso is therefore no sign that the document contained one.
  EXPECT_EQ(evento.InfEvento.detEvento.xCondUso(), kCondicaoUsoCCe);
  EXPECT_EQ(evento.signature.DigestValue, "abc");

  // The consultation's NFeDFe: the event of the procEventoNFe under the root.
  TRetEventoNFe dfe;
  dfe.XmlRetorno = "<NFeDFe><procNFe versao=\"4.00\"/><procEventoNFe versao=\"1.00\"><evento versao=\"1.00\">"
                   "<infEvento><cOrgao>35</cOrgao><tpAmb>2</tpAmb><chNFe>" + kChave +
                   "</chNFe><tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento></infEvento></evento>"
                   "</procEventoNFe></NFeDFe>";
  ASSERT_TRUE(dfe.LerXml());
  EXPECT_EQ(dfe.InfEvento.tpEvento, teCancelamento);
  EXPECT_EQ(dfe.InfEvento.chNFe, kChave);

  // Numbers read as the node reader reads them: the digits of a stray text, a decimal that is no
  // number as 0; the registered cancellation in the same answer is still read, not reported unreadable.
  std::string loteRuim = ret;
  // The lengths 19 and 26 are those of the replaced elements. Just the first nSeqEvento is
  // altered, the one belonging to the registered result.
  loteRuim.replace(loteRuim.find("<idLote>12</idLote>"), 19, "<idLote>12a</idLote>");
  loteRuim.replace(loteRuim.find("<nSeqEvento>1</nSeqEvento>"), 26, "<nSeqEvento>1x</nSeqEvento>");
  TRetEventoNFe lote;
  lote.XmlRetorno = loteRuim;
  ASSERT_TRUE(lote.LerXml());
  EXPECT_EQ(lote.idLote, 12);
  ASSERT_EQ(lote.retEvento.Count(), 2);
  EXPECT_EQ(lote.retEvento[0].cStat, 135);
  EXPECT_EQ(lote.retEvento[0].nSeqEvento, 1);
  EXPECT_EQ(lote.retEvento[0].nProt, "135250000000009");
  TRetEventoNFe entrega;
  entrega.XmlRetorno = "<evento versao=\"1.00\"><infEvento><tpAmb>2</tpAmb><tpEvento>110130</tpEvento>"
                       "<detEvento versao=\"1.00\"><latGPS>-23,5x</latGPS><longGPS>-46.63</longGPS>"
                       "</detEvento></infEvento></evento>";
  ASSERT_TRUE(entrega.LerXml());
  // Decimals are stricter than whole numbers: "-23,5x" gives 0 and not a partial value, while
  // "12a" above gives 12. The next field, with a proper decimal point, is read normally.
  EXPECT_EQ(entrega.InfEvento.detEvento.latGPS, 0.0);
  EXPECT_DOUBLE_EQ(entrega.InfEvento.detEvento.longGPS, -46.63);

  // Unreadable answers give false and leave the fields empty, with no exception. The third text
  // declares an external entity, and its content must not reach xMotivo.
  for (const std::string& ruim : {std::string(""), std::string("não é XML"),
                                  std::string("<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><retEnvEvento><xMotivo>&x;"
                                  "</xMotivo></retEnvEvento>")}) {
    TRetEventoNFe x;
    x.XmlRetorno = ruim;
    EXPECT_FALSE(x.LerXml());
    EXPECT_TRUE(x.xMotivo.empty());
  }
}

// The detail read back: the author, EPEC's recipient and totals, payments, and the tax-reform lists
// numbered by their position whatever nItem the document carries.
TEST(EventoLeitura, DetailOfEachKindReadBack) {
  // Wraps a detail in a complete event of the given type and reads it. The result is checked with
  // EXPECT because the ASSERT macros return without a value and cannot be used in a lambda that
  // returns the reader.
  auto ler = [](const std::string& tpEvento, const std::string& det) {
    TRetEventoNFe r;
    r.XmlRetorno = "<evento versao=\"1.00\"><infEvento Id=\"ID" + tpEvento + kChave + "01\"><cOrgao>35</cOrgao>"
                   "<tpAmb>2</tpAmb><CNPJ>11222333000181</CNPJ><chNFe>" + kChave + "</chNFe><tpEvento>" + tpEvento +
                   "</tpEvento><nSeqEvento>1</nSeqEvento><verEvento>1.00</verEvento><detEvento versao=\"1.00\">" +
                   det + "</detEvento></infEvento></evento>";
    EXPECT_TRUE(r.LerXml()) << det;
    return r;
  };
  // The totals are placed inside dest, the NF-e layout, and still have to arrive in the detail's
  // own vNF and vST. The CPF goes to the field that also serves a CNPJ.
  TRetEventoNFe epec = ler("110140",
                           "<tpAutor>1</tpAutor><dhEmi>2025-03-10T10:30:00-03:00</dhEmi><tpNF>1</tpNF><dest><UF>SP</UF>"
                           "<CPF>12345678909</CPF><vNF>150.50</vNF><vICMS>18.00</vICMS><vST>2.00</vST></dest>");
  const TDetEvento& e = epec.InfEvento.detEvento;
  EXPECT_EQ(e.tpAutor, taEmpresaEmitente);
  EXPECT_DOUBLE_EQ(e.dhEmi, EncodeDateTime(2025, 3, 10, 10, 30, 0));
  EXPECT_EQ(e.tpNF, tnSaida);
  EXPECT_EQ(e.dest.UF, "SP");
  EXPECT_EQ(e.dest.CNPJCPF, "12345678909");
  EXPECT_DOUBLE_EQ(e.vNF, 150.5);
  EXPECT_DOUBLE_EQ(e.vST, 2);

  TRetEventoNFe conc = ler("110750",
                           "<detPag><indPag>1</indPag><tPag>03</tPag><vPag>100.00</vPag><dPag>2025-03-10</dPag>"
                           "<tBand>02</tBand><cAut>A1</cAut></detPag><itemPedido numItem=\"3\"><qtdeItem>1.50</qtdeItem>"
                           "</itemPedido>");
  const TDetEvento& c = conc.InfEvento.detEvento;
  ASSERT_EQ(c.detPag.Count(), 1);
  EXPECT_EQ(c.detPag[0].indPag, ipPrazo);
  EXPECT_EQ(c.detPag[0].tPag, fpCartaoCredito);
  EXPECT_EQ(c.detPag[0].tBand, bcMasterCard);
  EXPECT_DOUBLE_EQ(c.detPag[0].vPag, 100);
  ASSERT_EQ(c.itemPedido.Count(), 1);
  // The item number of an extension request is taken from its attribute, unlike the gConsumo items
  // below, which are numbered by position.
  EXPECT_EQ(c.itemPedido[0].numItem, 3);

  TRetEventoNFe consumo = ler("211120",
                              "<gConsumo nItem=\"7\"><vIBS>1.50</vIBS><vCBS>3.25</vCBS><gControleEstoque><qConsumo>4.0000"
                              "</qConsumo><uConsumo>UN</uConsumo></gControleEstoque><DFeReferenciado><chaveAcesso>" +
                                  kChave + "</chaveAcesso><nItem>2</nItem></DFeReferenciado></gConsumo>"
                                           "<gConsumo nItem=\"9\"><vIBS>1.00</vIBS><vCBS>1.00</vCBS></gConsumo>");
  const auto& g = consumo.InfEvento.detEvento.gConsumo;
  ASSERT_EQ(g.Count(), 2);
  // The document says 7 and 9, and the items become 1 and 2. A caller that needs the number from
  // the document cannot take it from this field.
  EXPECT_EQ(g[0].nItem, 1);
  EXPECT_EQ(g[1].nItem, 2);
  EXPECT_DOUBLE_EQ(g[0].gControleEstoque.qConsumo, 4);
  EXPECT_EQ(g[0].gControleEstoque.uConsumo, "UN");
  EXPECT_EQ(g[0].DFeReferenciado.chaveAcesso, kChave);
  EXPECT_EQ(g[1].gControleEstoque.uConsumo, "");

  // Each list's stock control under its own names.
  const auto estoque = [&](const char* tipo, const char* grupo, const char* q, const char* u, const char* extra = "") {
    // Builds one item whose stock group uses the given element names, so that each list is shown
    // to read its own pair and, where it has them, the extra amounts.
    return ler(tipo, std::string("<") + grupo + " nItem=\"1\"><vIBS>1.00</vIBS><vCBS>2.00</vCBS><gControleEstoque><" + q +
                         ">2.5000</" + q + "><" + u + ">KG</" + u + ">" + extra + "</gControleEstoque></" + grupo + ">");
  };
  // The event code decides which list a tag fills: gConsumo goes to gConsumoZFM under 112120 and
  // to gConsumo under 211120. Likewise gPerecimento goes to gPerecimentoForn under 112130 and to
  // gPerecimento under 211124. The lists are copied into locals because the reader is a temporary
  // that ends with the statement.
  const auto zfm = estoque("112120", "gConsumo", "qtde", "unidade").InfEvento.detEvento.gConsumoZFM;
  ASSERT_EQ(zfm.Count(), 1);
  EXPECT_DOUBLE_EQ(zfm[0].gControleEstoque.qtde, 2.5);
  EXPECT_EQ(zfm[0].gControleEstoque.unidade, "KG");
  const auto forn = estoque("112130", "gPerecimento", "qPerecimento", "uPerecimento",
                            "<vIBS>0.50</vIBS><vCBS>0.75</vCBS>").InfEvento.detEvento.gPerecimentoForn;
  ASSERT_EQ(forn.Count(), 1);
  EXPECT_DOUBLE_EQ(forn[0].gControleEstoque.qPerecimento, 2.5);
  EXPECT_DOUBLE_EQ(forn[0].gControleEstoque.vCBS, 0.75);
  const auto nao = estoque("112140", "gItemNaoFornecido", "qNaoFornecida", "uNaoFornecida")
                       .InfEvento.detEvento.gItemNaoFornecido;
  ASSERT_EQ(nao.Count(), 1);
  EXPECT_EQ(nao[0].gControleEstoque.uNaoFornecida, "KG");
  const auto aqu = estoque("211124", "gPerecimento", "qPerecimento", "uPerecimento").InfEvento.detEvento.gPerecimento;
  ASSERT_EQ(aqu.Count(), 1);
  EXPECT_DOUBLE_EQ(aqu[0].gControleEstoque.qPerecimento, 2.5);
  const auto imob = estoque("211130", "gImobilizacao", "qImobilizado", "uImobilizado").InfEvento.detEvento.gImobilizacao;
  ASSERT_EQ(imob.Count(), 1);
  EXPECT_EQ(imob[0].gControleEstoque.uImobilizado, "KG");
  const auto comb = estoque("211140", "gConsumoComb", "qComb", "uComb").InfEvento.detEvento.gConsumoComb;
  ASSERT_EQ(comb.Count(), 1);
  EXPECT_DOUBLE_EQ(comb[0].gControleEstoque.qComb, 2.5);

  TRetEventoNFe previsao = ler("112150", "<dPrevEntrega>2025-04-01</dPrevEntrega>");
  EXPECT_DOUBLE_EQ(previsao.InfEvento.detEvento.dPrevEntrega, EncodeDate(2025, 4, 1));

  // The event's environment: any code but "2" reads as production, and the reading goes on.
  TRetEventoNFe outro;
  outro.XmlRetorno = "<evento><infEvento Id=\"x\"><tpAmb>7</tpAmb><nSeqEvento>3</nSeqEvento></infEvento></evento>";
  EXPECT_TRUE(outro.LerXml());
  EXPECT_EQ(outro.InfEvento.tpAmb, taProducao);
  EXPECT_EQ(outro.InfEvento.nSeqEvento, 3);
}

// A result keeps its infEvento exactly as the answer wrote it; the results, the lists and the
// signature are taken by their whole name, so a prefixed element of the same local name is another one.
TEST(EventoLeitura, ResultsKeepTheirTextAndListsTakeOnlyTheirOwnNames) {
  // Written with a double space, single quotes, a comment, character references and an empty
  // element, details that parsing and writing again would normally alter. The comparison with XML
  // below therefore shows that the text was cut from the answer and not rebuilt.
  const std::string inf = "<infEvento  Id='ID135250000000009' ><!-- registro --><cStat>135</cStat>"
                          "<xMotivo>Evento registrado &amp; vinculado &#224; NF-e</xMotivo><chNFe>" + kChave +
                          "</chNFe><chNFePend>1</chNFePend><x:chNFePend>2</x:chNFePend><obs/></infEvento>";
  TRetEventoNFe r;
  // The answer begins with a byte order mark and a declaration, which have to be skipped without
  // shifting the cut of the infEvento text.
  r.XmlRetorno = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<retEnvEvento versao=\"1.00\" xmlns="
                 "\"http://www.portalfiscal.inf.br/nfe\" xmlns:x=\"urn:x\"><cStat>128</cStat><retEvento versao=\"1.00\">" +
                 inf + "</retEvento><x:retEvento><infEvento><cStat>135</cStat></infEvento></x:retEvento></retEnvEvento>";
  ASSERT_TRUE(r.LerXml());
  ASSERT_EQ(r.retEvento.Count(), 1);
  EXPECT_EQ(r.retEvento[0].XML, inf);
  EXPECT_EQ(r.retEvento[0].Id, "ID135250000000009");
  // The fields hold decoded text, so the character references become "&" and "à" here while the
  // kept XML still has them as they were written.
  EXPECT_EQ(r.retEvento[0].xMotivo, "Evento registrado & vinculado à NF-e");
  ASSERT_EQ(r.retEvento[0].chNFePend.Count(), 1);
  EXPECT_EQ(r.retEvento[0].chNFePend[0].ChavePend, "1");

  const auto evento = [](const std::string& tpEvento, const std::string& det) {
    TRetEventoNFe e;
    e.XmlRetorno = "<evento versao=\"1.00\" xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\" xmlns:x=\"urn:x\">"
                   "<infEvento Id=\"ID" + tpEvento + kChave + "01\"><tpAmb>2</tpAmb><chNFe>" + kChave +
                   "</chNFe><tpEvento>" + tpEvento + "</tpEvento><detEvento versao=\"1.00\">" + det +
                   "</detEvento></infEvento><ds:Signature><ds:SignedInfo><ds:Reference URI=\"#x\"><ds:DigestValue>"
                   "abc</ds:DigestValue></ds:Reference></ds:SignedInfo></ds:Signature></evento>";
    EXPECT_TRUE(e.LerXml()) << det;
    return e;
  };
  const TRetEventoNFe conc = evento("110750",
                                    "<detPag><vPag>1.00</vPag></detPag><x:detPag><vPag>2.00</vPag></x:detPag>"
                                    "<x:itemPedido numItem=\"1\"><qtdeItem>1</qtdeItem></x:itemPedido>");
  // Of the two detPag elements the prefixed one is ignored, so the count is 1 and the amount is
  // that of the plain element.
  ASSERT_EQ(conc.InfEvento.detEvento.detPag.Count(), 1);
  EXPECT_DOUBLE_EQ(conc.InfEvento.detEvento.detPag[0].vPag, 1);
  EXPECT_EQ(conc.InfEvento.detEvento.itemPedido.Count(), 0);
  // The signature of this event is written with the ds prefix, so it is not taken and its digest
  // stays empty. The event itself is read all the same.
  EXPECT_TRUE(conc.signature.DigestValue.empty());
  const TRetEventoNFe consumo = evento("211120",
                                       "<gConsumo><vIBS>1.00</vIBS></gConsumo><x:gConsumo><vIBS>2.00</vIBS></x:gConsumo>");
  ASSERT_EQ(consumo.InfEvento.detEvento.gConsumo.Count(), 1);
  EXPECT_DOUBLE_EQ(consumo.InfEvento.detEvento.gConsumo[0].vIBS, 1);
}

// Fixture for the tests that send to the local service. The usual order is Autorizada, which
// issues a note, then Pedido, which queues a cancellation, then EnviarEvento. The note and the
// event are returned as references into the component's lists, so they hold until those lists are
// cleared.
class Cancelamento : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before the component is created and used, so that its connections accept the certificate
    // of the local service.
    setenv("KORVESSA_CA_BUNDLE", Certs("ca.pem").c_str(), 1);
    c = ComponenteNFCe();
    f.Apontar(*c);
    // Both options are needed by the tests that look for saved files: events are saved in their
    // folder when these are on.
    c->Configuracoes().Arquivos().SalvarEvento = true;
    c->Configuracoes().WebServices().Salvar = true;
  }
  // The variable belongs to the process, so it is removed to keep it from reaching tests that run
  // later.
  void TearDown() override { unsetenv("KORVESSA_CA_BUNDLE"); }
  // The cast is made on a reference, so a component with another kind of services raises
  // std::bad_cast instead of giving a null pointer.
  TWebServices& WS() { return dynamic_cast<TWebServices&>(*c->WebServices); }
  NotaFiscal& Autorizada(int numero) {
    // Leaves a single note in the component, the one the events are then completed from.
    // References returned by an earlier call end here.
    c->NotasFiscais().Clear();
    NotaFiscal& n = c->NotasFiscais().Add();
    n.NFe() = NFCeParaEnviar();
    // The number has to be set before sending, since it is part of the key under which the note is
    // authorised.
    n.NFe().Ide.nNF = numero;
    c->Enviar(int64_t{1});
    return n;
  }
  TInfEventoCollectionItem& Pedido(const std::string& just = "Venda cancelada a pedido do cliente") {
    // Empties the queue first, so an item from an earlier call must not be used after this one.
    // Key, author and protocol are left blank on purpose: EnviarEvento takes them from the loaded
    // note.
    WS().Eventos.Clear();
    TInfEventoCollectionItem& it = WS().Eventos.New();
    it.InfEvento.tpEvento = teCancelamento;
    it.InfEvento.dhEvento = NowLocal();
    it.InfEvento.detEvento.xJust = just;
    return it;
  }

  // Declared before the component so that it is destroyed after it: members are destroyed in
  // reverse order, and the service outlives its client.
  FakeSefazProcesso f;
  std::unique_ptr<TKrvNFe> c;
};

TEST_F(Cancelamento, RegisteredSavedAndSeenByTheConsultation) {
  NotaFiscal& n = Autorizada(321);
  // Key and protocol are copied because the note is cleared further down, and they are needed
  // afterwards for the repeated request.
  const std::string chave = n.NumID();
  const std::string protocolo = n.NFe().procNFe.nProt;
  TInfEventoCollectionItem& it = Pedido();
  ASSERT_TRUE(c->EnviarEvento(1));
  // The id, the author and the protocol were not given by the test. They were completed from the
  // loaded note while sending.
  EXPECT_EQ(it.InfEvento.id, "ID110111" + chave + "01");
  EXPECT_EQ(OnlyNumber(it.InfEvento.CNPJ), "11222333000181");
  EXPECT_EQ(it.InfEvento.detEvento.nProt, n.NFe().procNFe.nProt);
  const TRetInfEvento& r = it.RetInfEvento;
  EXPECT_EQ(r.cStat, 135);
  EXPECT_EQ(r.nProt.size(), 15u);
  EXPECT_EQ(fs::path(r.NomeArquivo).filename().string(), "110111" + chave + "01-procEventoNFe.xml");
  const std::string proc = LerBinario(r.NomeArquivo);
  // The file and the result's XML have to be the same bytes, so either may be archived. The checks
  // that follow are made on the file's content, against the schema and with xmlsec1 for the
  // signature.
  EXPECT_EQ(proc, r.XML);
  std::string erro;
  EXPECT_TRUE(c->SSL().Validar(proc, Schemas() + "/procEventoCancNFe_v1.00.xsd", erro)) << erro << proc;
  EXPECT_TRUE(VerificaComXmlsec1(proc, "infEvento")) << proc;

  // The request in the form the authority expects: signed, no declaration, detail in order.
  const std::string& pedido = WS().EnvEvento.DadosMsg;
  EXPECT_EQ(pedido.rfind("<envEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><idLote>1</idLote>"
                         "<evento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><infEvento Id=\"ID110111" +
                             chave + "01\"><cOrgao>35</cOrgao><tpAmb>2</tpAmb><CNPJ>11222333000181</CNPJ>",
                         0),
            0u)
      << pedido;
  EXPECT_NE(pedido.find("<detEvento versao=\"1.00\"><descEvento>Cancelamento</descEvento><nProt>" +
                        n.NFe().procNFe.nProt + "</nProt><xJust>Venda cancelada a pedido do cliente</xJust></detEvento>"
                        "</infEvento><Signature"),
            std::string::npos);
  EXPECT_TRUE(c->SSL().Validar(pedido, Schemas() + "/envEventoCancNFe_v1.00.xsd", erro)) << erro;

  // The consultation now answers 101 and gives the cancellation's protocol, not the authorisation's.
  TNFeConsulta& q = WS().Consulta;
  // The note is removed so that the consultation works from the key alone. The reference n ends
  // here, which is why the copies made above are used from now on.
  c->NotasFiscais().Clear();
  q.SetNFeChave(chave);
  EXPECT_TRUE(q.Executar());
  EXPECT_EQ(q.cStat, 101);
  EXPECT_EQ(q.Protocolo, r.nProt);

  // Sent again: a duplicate event, the result filled and no file.
  TInfEventoCollectionItem& de_novo = Pedido();
  // With no note loaded there is nothing to complete the event from, so key, protocol and author
  // are given by hand.
  de_novo.InfEvento.chNFe = chave;
  de_novo.InfEvento.detEvento.nProt = protocolo;
  de_novo.InfEvento.CNPJ = "11222333000181";
  // True although the event is refused. The result of EnviarEvento speaks for the batch, and the
  // fate of an event has to be read from its own cStat, 573 here.
  EXPECT_TRUE(c->EnviarEvento(2));
  EXPECT_EQ(de_novo.RetInfEvento.cStat, 573);
  EXPECT_TRUE(de_novo.RetInfEvento.NomeArquivo.empty());
  EXPECT_TRUE(de_novo.RetInfEvento.XML.empty());
}

TEST_F(Cancelamento, NfeDevCancelsAStoredAuthorisedNote) {
  NotaFiscal& n = Autorizada(324);
  // The program is given the stored file of the authorised note, so the test first makes sure that
  // it is the complete nfeProc and not the note alone.
  const std::string arquivo = n.CalcularNomeArquivoCompleto();
  ASSERT_NE(LerBinario(arquivo).find("<nfeProc"), std::string::npos);
  const std::string pasta = kv::test::NewTempDir("cancelar");
  // Runs the built program as a separate process with the same certificate, service addresses and
  // schemas, but with a folder of its own for what it saves.
  const std::string comando = std::string(KV_BINARY_DIR) + "/bin/nfe-dev cancelar " + arquivo +
                              " \"Cliente desistiu da compra\" --pfx " + Certs("empresa.pfx") + " --senha " + kSenha +
                              " --ini " + c->Configuracoes().Arquivos().IniServicos() + " --schemas " + Schemas() +
                              " --pasta " + pasta;
  auto r = Rodar(comando);
  EXPECT_EQ(r.status, 0) << r.texto;
  EXPECT_NE(r.texto.find("cStat: 135\nxMotivo: Evento registrado e vinculado a NF-e\nchave: " + n.NumID()),
            std::string::npos)
      << r.texto;
  EXPECT_NE(r.texto.find("110111" + n.NumID() + "01-procEventoNFe.xml"), std::string::npos) << r.texto;
  // The stored authorised note was not rewritten by the cancellation.
  EXPECT_EQ(LerBinario(arquivo), n.XMLOriginal());
  // The same command again meets an event that is already registered. The refusal has to show in
  // the exit status as well as in the printed code, because scripts look at the status.
  r = Rodar(comando);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.texto.find("cStat: 573"), std::string::npos) << r.texto;
}

TEST_F(Cancelamento, ConsultationOfACancelledNoteWithAndWithoutUpdatingIt) {
  NotaFiscal& n = Autorizada(325);
  const std::string autorizada = n.XMLOriginal();
  const std::string protAutorizacao = n.NFe().procNFe.nProt;
  TInfEventoCollectionItem& it = Pedido();
  ASSERT_TRUE(c->EnviarEvento(6));
  // Copied at once, together with the authorisation's protocol above, so that the two can be told
  // apart in the loop.
  const std::string protCancelamento = it.RetInfEvento.nProt;
  TNFeConsulta& q = WS().Consulta;
  q.SetNFeChave(n.NumID());
  // The order matters: the run without updating has to come first. The run with updating puts the
  // cancellation's protocol into the note, and the authorisation's could not be found there
  // afterwards.
  for (const bool atualizar : {false, true}) {
    c->Configuracoes().Geral().AtualizarXMLCancelado = atualizar;
    ASSERT_TRUE(q.Executar());
    EXPECT_EQ(q.cStat, 101);
    EXPECT_EQ(q.Protocolo, protCancelamento);  // the cancellation's protocol wins
    // The note's status becomes 101 in both runs. The option decides just whether the protocol
    // follows it.
    EXPECT_EQ(n.NFe().procNFe.cStat, 101);
    EXPECT_EQ(n.NFe().procNFe.nProt, atualizar ? protCancelamento : protAutorizacao);
    // Either way the stored signed note keeps its bytes: nothing rebuilds it from the model.
    EXPECT_EQ(n.XMLOriginal(), autorizada);
  }
}

// Every file under a folder with that name.
std::vector<std::string> ArquivosChamados(const std::string& pasta, const std::string& nome) {
  // Searches the subfolders too, because the component chooses the folder of what it saves. The
  // list is complete before it is returned, so a caller may delete the files it names.
  std::vector<std::string> achados;
  for (const auto& e : fs::recursive_directory_iterator(pasta))
    if (e.is_regular_file() && e.path().filename() == nome) achados.push_back(e.path().string());
  return achados;
}

TEST_F(Cancelamento, TheConsultationJoinsTheNoteAndItsEventsAndSavesEachEvent) {
  NotaFiscal& n = Autorizada(326);
  const std::string chave = n.NumID();
  const std::string pasta = c->Configuracoes().Arquivos().PathSalvar();
  WS().Eventos.Clear();
  // The correction is sent before the cancellation, so the service holds two events for one note
  // in a known order, which the joined document has to keep.
  TInfEventoCollectionItem& cce = WS().Eventos.New();
  cce.InfEvento.tpEvento = teCCe;
  cce.InfEvento.dhEvento = NowLocal();
  cce.InfEvento.nSeqEvento = 1;
  cce.InfEvento.detEvento.xCorrecao = "Endereço do destinatário corrigido";
  cce.InfEvento.detEvento.SetxCondUso("");
  ASSERT_TRUE(c->EnviarEvento(7));
  ASSERT_EQ(cce.RetInfEvento.cStat, 135);
  // Clears the queue, so the correction's item ends here. Its status was checked on the line
  // before for that reason.
  TInfEventoCollectionItem& canc = Pedido();
  ASSERT_TRUE(c->EnviarEvento(8));
  ASSERT_EQ(canc.RetInfEvento.cStat, 135);
  const std::string nomeCCe = "110110" + chave + "01-procEventoNFe.xml";
  const std::string nomeCanc = "110111" + chave + "01-procEventoNFe.xml";
  const std::string nomeDFe = chave + "-NFeDFe.xml";
  // Deletes what sending or an earlier consultation saved. Without it the file counts below could
  // be met by old files and would say nothing about the consultation under test.
  auto apagar = [&] {
    for (const std::string& nome : {nomeCCe, nomeCanc, nomeDFe})
      for (const std::string& a : ArquivosChamados(pasta, nome)) fs::remove(a);
  };
  apagar();

  TNFeConsulta& q = WS().Consulta;
  q.SetNFeChave(chave);
  c->Configuracoes().Geral().AtualizarXMLCancelado = true;
  q.ExtrairEventos = true;
  ASSERT_TRUE(q.Executar());
  EXPECT_EQ(q.cStat, 101);
  ASSERT_EQ(q.procEventoNFe.size(), 2u);
  // Each event read whole: the event as sent and the authority's result.
  ASSERT_TRUE(q.procEventoNFe[0].RetEventoNFe);
  EXPECT_EQ(q.procEventoNFe[0].RetEventoNFe->InfEvento.tpEvento, teCCe);
  // The text comes back without accents because the correction was cleaned when it was written and
  // sent.
  EXPECT_EQ(q.procEventoNFe[0].RetEventoNFe->InfEvento.detEvento.xCorrecao, "Endereco do destinatario corrigido");
  ASSERT_EQ(q.procEventoNFe[1].RetEventoNFe->retEvento.Count(), 1);
  EXPECT_EQ(q.procEventoNFe[1].RetEventoNFe->retEvento[0].nProt, canc.RetInfEvento.nProt);
  // The note's nfeProc content, then both events in the authority's order, as one document.
  const std::string& dfe = q.RetNFeDFe;
  const std::string inicio = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFeDFe><procNFe versao=\"4.00\"><NFe ";
  EXPECT_EQ(dfe.rfind(inicio, 0), 0u) << dfe.substr(0, 200);
  // The four positions prove the order: protocol, end of the note, correction, cancellation. The
  // last one is also compared with npos, which is the largest value and would otherwise satisfy
  // ev1 < ev2 when the cancellation is not there.
  const size_t prot = dfe.find("<protNFe"), fimProc = dfe.find("</procNFe>"), ev1 = dfe.find("<tpEvento>110110"),
               ev2 = dfe.find("<tpEvento>110111");
  EXPECT_TRUE(prot < fimProc && fimProc < ev1 && ev1 < ev2 && ev2 != std::string::npos) << dfe;
  // 25 is the length of the two closing tags, 16 + 9, so nothing may follow the second event.
  EXPECT_EQ(dfe.substr(dfe.size() - 25), "</procEventoNFe></NFeDFe>");
  auto dfes = ArquivosChamados(pasta, nomeDFe);
  ASSERT_EQ(dfes.size(), 1u);
  // The joined document belongs beside the note's own file, and its content is the same text that
  // the consultation keeps in RetNFeDFe.
  EXPECT_EQ(fs::path(dfes[0]).parent_path(), fs::path(n.CalcularNomeArquivoCompleto()).parent_path());
  EXPECT_EQ(LerBinario(dfes[0]), dfe);
  // One file per event, named by its id, each a valid procEventoNFe of its own.
  auto arqCCe = ArquivosChamados(pasta, nomeCCe), arqCanc = ArquivosChamados(pasta, nomeCanc);
  ASSERT_EQ(arqCCe.size(), 1u);
  ASSERT_EQ(arqCanc.size(), 1u);
  std::string erro;
  EXPECT_TRUE(c->SSL().Validar(LerBinario(arqCCe[0]), Schemas() + "/procCCeNFe_v1.00.xsd", erro)) << erro;
  EXPECT_TRUE(c->SSL().Validar(LerBinario(arqCanc[0]), Schemas() + "/procEventoCancNFe_v1.00.xsd", erro)) << erro;
  EXPECT_TRUE(VerificaComXmlsec1(LerBinario(arqCanc[0]), "infEvento"));

  // No note in the component (as the NFC-e module consults): only the events, and only when asked.
  apagar();
  c->NotasFiscais().Clear();
  // The run without extraction comes first, while no event file exists, so that it can be shown to
  // save none. The second run then saves one file per event, but without a note there is no joined
  // document.
  q.ExtrairEventos = false;
  ASSERT_TRUE(q.Executar());
  EXPECT_TRUE(q.RetNFeDFe.empty());
  EXPECT_TRUE(ArquivosChamados(pasta, nomeCanc).empty());
  q.ExtrairEventos = true;
  ASSERT_TRUE(q.Executar());
  EXPECT_TRUE(q.RetNFeDFe.empty());
  EXPECT_EQ(ArquivosChamados(pasta, nomeCCe).size(), 1u);
  EXPECT_EQ(ArquivosChamados(pasta, nomeCanc).size(), 1u);
  EXPECT_TRUE(ArquivosChamados(pasta, nomeDFe).empty());

  // An event id that is not 52 digits does not name the file: it could lead out of the event folder.
  apagar();
  std::string acima;
  // 17 times three characters plus the final "x" makes 52, the length of a real id without its
  // "ID". The length alone would therefore accept it, and it is the check for digits that has to
  // refuse it.
  for (int i = 0; i < 17; ++i) acima += "../";
  const std::string resposta =
      ReplaceAll(q.RetornoWS, "Id=\"ID110110" + chave + "01\"", "Id=\"ID" + acima + "x\"");  // 52 characters
  // Makes sure that the replacement took place. Without it an unchanged answer would pass the
  // checks below without testing anything.
  ASSERT_NE(resposta.find("Id=\"ID../../"), std::string::npos);
  // Takes the place of the network and returns the prepared answer with HTTP 200. The lambda
  // refers to local variables, so it is removed right after the call.
  c->OnTransmit = [&](const std::string&, const std::string&, const std::string&, const std::string&,
                      std::string& r, int& http, int&) {
    r = resposta;
    http = 200;
  };
  ASSERT_TRUE(q.Executar());
  c->OnTransmit = nullptr;
  EXPECT_EQ(ArquivosChamados(pasta, nomeCanc).size(), 1u);
  int comHorario = 0;
  for (const auto& e : fs::recursive_directory_iterator(pasta)) {
    const std::string nome = e.path().filename().string();
    // The substitute name is 14 digits followed by the 18 characters of the suffix, 32 in total.
    // The ordinary names have 52 digits before the suffix, so they are not counted.
    if (nome.size() == 32 && nome.substr(14) == "-procEventoNFe.xml" && OnlyNumber(nome.substr(0, 14)) == nome.substr(0, 14))
      ++comHorario;
  }
  EXPECT_EQ(comHorario, 1);
  // Where the relative steps would have ended if the id had been used as a name: climbing 17
  // levels reaches the root from the test's folder.
  EXPECT_FALSE(fs::exists("/x-procEventoNFe.xml"));
}

TEST_F(Cancelamento, ScriptedAnswers) {
  NotaFiscal& n = Autorizada(322);
  const std::string chave = n.NumID();
  struct Caso {
    std::string script;
    // Tells a refused event from a failed call. With 501 the batch was processed and the call
    // returns true; with 489 the batch itself was refused and the call raises.
    int cStat;          // the event's; 0: the call raises
    std::string erro;   // the message when it raises
    bool arquivo;
  };
  const std::vector<Caso> casos = {
      {R"({"servico":"evento","tipo":"rejeicao","cStat":501,"xMotivo":"Rejeição: Prazo de Cancelamento Superior ao Previsto na Legislação"})",
       501, "", false},
      {R"({"servico":"evento","tipo":"lote","cStat":489,"xMotivo":"Rejeição: CNPJ informado inválido"})", 0,
       "Rejeição: CNPJ informado inválido", false},
      {R"({"servico":"evento","tipo":"ilegivel"})", 0, "", false},  // nothing read: no reason to raise with
      {R"({"servico":"evento","tipo":"rejeicao","cStat":155,"xMotivo":"Cancelamento homologado fora de prazo"})", 155, "",
       true},
  };
  for (const auto& caso : casos) {
    TInfEventoCollectionItem& it = Pedido();
    // Prepared before each sending, so that the next event request gets this answer instead of the
    // usual one.
    f.Script(caso.script);
    if (caso.cStat == 0) {
      EXPECT_EQ(Mensagem([&] { c->EnviarEvento(3); }), caso.erro);
      // When the call raises, the queued item keeps an untouched result with status 0, and no file
      // name.
      EXPECT_EQ(it.RetInfEvento.cStat, 0);
    } else {
      EXPECT_TRUE(c->EnviarEvento(3));
      EXPECT_EQ(it.RetInfEvento.cStat, caso.cStat);
    }
    // 155 counts as registered just as 135 does, so its document is put together and saved, while
    // the refused and unreadable answers leave no file.
    EXPECT_EQ(!it.RetInfEvento.NomeArquivo.empty(), caso.arquivo);
    if (caso.arquivo) {
      EXPECT_EQ(fs::path(it.RetInfEvento.NomeArquivo).filename().string(), "110111" + chave + "01-procEventoNFe.xml");
      std::string erro;
      EXPECT_TRUE(c->SSL().Validar(LerBinario(it.RetInfEvento.NomeArquivo),
                                   Schemas() + "/procEventoCancNFe_v1.00.xsd", erro))
          << erro;
    }
  }
}

// Two events of one key in a batch both take the key's first result, as the authority sent it: each
// saved document is a whole procEventoNFe.
TEST_F(Cancelamento, TwoEventsOfOneKeyBothTakeTheFirstResultAsReceived) {
  NotaFiscal& n = Autorizada(328);
  const std::string chave = n.NumID();
  WS().Eventos.Clear();
  // Two corrections of the same note in one batch, told apart by their sequence and by the number
  // at the end of their text.
  for (int seq : {1, 2}) {
    TInfEventoCollectionItem& cce = WS().Eventos.New();
    cce.InfEvento.tpEvento = teCCe;
    cce.InfEvento.dhEvento = NowLocal();
    cce.InfEvento.nSeqEvento = seq;
    cce.InfEvento.detEvento.xCorrecao = "Endereco do destinatario corrigido " + std::to_string(seq);
  }
  ASSERT_TRUE(c->EnviarEvento(11));
  const std::string& resposta = WS().EnvEvento.RetWS;
  // The first infEvento in the raw answer. Its closing tag is 12 characters long, which is added
  // so that the cut holds the whole element, exactly as it arrived.
  const size_t a = resposta.find("<infEvento"), b = resposta.find("</infEvento>");
  ASSERT_NE(b, std::string::npos) << resposta;
  const std::string primeiro = resposta.substr(a, b + 12 - a);
  ASSERT_NE(primeiro.find("<nSeqEvento>1</nSeqEvento>"), std::string::npos) << primeiro;
  for (int i : {0, 1}) {
    SCOPED_TRACE(i);
    const TRetInfEvento& r = WS().Eventos.Evento(i).RetInfEvento;
    EXPECT_EQ(r.cStat, 135);
    // The file is named after the event that was sent, so the second ends in 02 even though the
    // result inside it is the one with sequence 1.
    EXPECT_EQ(fs::path(r.NomeArquivo).filename().string(),
              "110110" + chave + "0" + std::to_string(i + 1) + "-procEventoNFe.xml");
    const std::string proc = LerBinario(r.NomeArquivo);
    EXPECT_EQ(proc, r.XML);
    EXPECT_NE(proc.find("<retEvento versao=\"1.00\">" + primeiro + "</retEvento></procEventoNFe>"), std::string::npos)
        << proc;
    // The search starts at position 1, so a declaration at the very beginning is allowed and one
    // carried inside from a part is not.
    EXPECT_EQ(proc.find("<?xml", 1), std::string::npos) << proc;
    std::string erro;
    EXPECT_TRUE(c->SSL().Validar(proc, Schemas() + "/procCCeNFe_v1.00.xsd", erro)) << erro << proc;
  }
}

// A number in the answer that is no number reads as its digits (none: 0) and the reading goes on: the
// registered cancellation is matched with its protocol, not left as unread.
TEST_F(Cancelamento, AStrayNumberInTheAnswerDoesNotStopItsReading) {
  NotaFiscal& n = Autorizada(329);
  const std::string protocolo = n.NFe().procNFe.nProt;
  Pedido();
  ASSERT_TRUE(c->EnviarEvento(12));
  // A real answer is taken and one number in it is turned into a word, so that everything else,
  // protocol included, stays as the service sent it.
  const std::string resposta =
      ReplaceAll(WS().EnvEvento.RetornoWS, "<nSeqEvento>1</nSeqEvento>", "<nSeqEvento>um</nSeqEvento>");
  ASSERT_NE(resposta, WS().EnvEvento.RetornoWS);
  c->OnTransmit = [&](const std::string&, const std::string&, const std::string&, const std::string&, std::string& r,
                      int& http, int&) {
    r = resposta;
    http = 200;
  };
  TInfEventoCollectionItem& it = Pedido();
  // Key, protocol and author are given by hand, the protocol from the copy made before the first
  // cancellation.
  it.InfEvento.chNFe = n.NumID();
  it.InfEvento.detEvento.nProt = protocolo;
  it.InfEvento.CNPJ = "11222333000181";
  EXPECT_TRUE(c->EnviarEvento(12));
  c->OnTransmit = nullptr;
  EXPECT_EQ(WS().EnvEvento.cStat, 128);
  EXPECT_EQ(it.RetInfEvento.cStat, 135);
  // "um" holds no digits and gives 0. The key is enough to match the result, and the protocol read
  // is the event's own, different from the authorisation's.
  EXPECT_EQ(it.RetInfEvento.nSeqEvento, 0);
  EXPECT_EQ(it.RetInfEvento.nProt.size(), 15u);
  EXPECT_NE(it.RetInfEvento.nProt, protocolo);
  EXPECT_FALSE(it.RetInfEvento.NomeArquivo.empty());
}

TEST_F(Cancelamento, ACorrectionWithoutConditionsAndAReconciliationGoOutWithTheirSchemas) {
  NotaFiscal& n = Autorizada(327);
  WS().Eventos.Clear();
  TInfEventoCollectionItem& cce = WS().Eventos.New();
  cce.InfEvento.tpEvento = teCCe;
  cce.InfEvento.dhEvento = NowLocal();
  cce.InfEvento.nSeqEvento = 1;
  cce.InfEvento.detEvento.xCorrecao = "Endereco do destinatario corrigido";
  // Here the conditions of use are not set at all, and the request still has to carry the standard
  // text.
  ASSERT_TRUE(c->EnviarEvento(9));
  EXPECT_EQ(cce.RetInfEvento.cStat, 135);
  EXPECT_NE(WS().EnvEvento.DadosMsg.find(std::string("<xCondUso>") + kCondicaoUsoCCe + "</xCondUso>"),
            std::string::npos)
      << WS().EnvEvento.DadosMsg;

  // The financial reconciliation has a detail schema of its own: it is validated and sent.
  WS().Eventos.Clear();
  TInfEvento& e = WS().Eventos.New().InfEvento;
  e.tpEvento = teConcFinanceira;
  e.dhEvento = NowLocal();
  e.chNFe = n.NumID();
  e.detEvento.verAplic = "KV1";
  TdetPagCollectionItem p;
  p.tPag = fpDinheiro;
  p.vPag = Currency(10);
  p.dPag = EncodeDate(2025, 3, 10);
  e.detEvento.detPag.New() = p;
  // The number of requests before sending. One more afterwards shows that the event passed the
  // local validation and reached the service, whatever the service then answered.
  const int antes = f.Requisicoes("evento");
  // The message is kept because the call may raise for the service's answer. What must not appear
  // in it is the local refusal for want of a schema.
  const std::string m = Mensagem([&] { c->EnviarEvento(10); });
  EXPECT_EQ(m.find("Schema do Evento não foi definido"), std::string::npos) << m;
  EXPECT_EQ(f.Requisicoes("evento"), antes + 1) << m;
}

// The batch carries of each event's detail what its type holds, whatever else was stored in it.
struct EnvEventoExposto : TNFeEnvEvento {
  using TNFeEnvEvento::TNFeEnvEvento;
  using TNFeEnvEvento::DefinirDadosMsg;
};

TEST_F(Cancelamento, TheBatchCarriesOnlyTheDetailOfTheEventsType) {
  WS().Eventos.Clear();
  TInfEvento& e = WS().Eventos.New().InfEvento;
  e.tpEvento = teManifDestDesconhecimento;
  e.dhEvento = NowLocal();
  e.CNPJ = "11222333000181";
  // A key of model 55. Its last digit is the modulo 11 check digit: the weighted sum of the first
  // 43 digits is 485, the remainder is 1, and 11 - 1 = 10 is written as 0. kChave, with 65 in the
  // same place, has the sum 493, the remainder 9 and the digit 2.
  e.chNFe = "35250311222333000181550010000001231123456780";
  // Justification and protocol are stored although this type of event holds neither. The request
  // has to leave both out, since the detail is written from the type and not from which fields are
  // filled.
  e.detEvento.xJust = "Operacao desconhecida pelo destinatario";
  e.detEvento.nProt = "135250000000001";
  // Works on the same queue as the component, so the change of type made further down is seen by
  // the next call without creating it again.
  EnvEventoExposto envio(*c, WS().Eventos);
  // Set by hand because DefinirDadosMsg is called alone, outside the full sending that surrounds
  // it.
  envio.VersaoServico = "1.00";
  // An exception from this step is put aside: the test looks at the message that was built, and
  // the event need not be accepted for that.
  Mensagem([&] { envio.DefinirDadosMsg(); });
  EXPECT_NE(envio.DadosMsg.find("<detEvento versao=\"1.00\"><descEvento>Desconhecimento da Operacao</descEvento>"
                                "</detEvento>"),
            std::string::npos)
      << envio.DadosMsg;
  // The type's own fields still go.
  e.tpEvento = teManifDestOperNaoRealizada;
  Mensagem([&] { envio.DefinirDadosMsg(); });
  EXPECT_NE(envio.DadosMsg.find("<xJust>Operacao desconhecida pelo destinatario</xJust></detEvento>"), std::string::npos)
      << envio.DadosMsg;
  EXPECT_EQ(envio.DadosMsg.find("<nProt>"), std::string::npos);
}

TEST_F(Cancelamento, MissingProtocolIsConsultedAndUnknownSchemasAreRefused) {
  NotaFiscal& n = Autorizada(323);
  const std::string protocolo = n.NFe().procNFe.nProt;
  // Simulates a note loaded without its protocol. Sending has to obtain it with a single
  // consultation and put it into the event, since a cancellation names the protocol it cancels.
  n.NFe().procNFe.nProt.clear();
  TInfEventoCollectionItem& it = Pedido();
  ASSERT_TRUE(c->EnviarEvento(4));
  EXPECT_EQ(f.Requisicoes("consulta"), 1);
  EXPECT_EQ(it.InfEvento.detEvento.nProt, protocolo);
  EXPECT_EQ(it.RetInfEvento.cStat, 135);

  // A type whose detail schema the installed package lacks: written, and refused before sending.
  WS().Eventos.Clear();
  TInfEvento& e = WS().Eventos.New().InfEvento;
  e.tpEvento = tePagIntegLibCredPresAdq;
  e.dhEvento = NowLocal();
  e.detEvento.cOrgaoAutor = 35;
  e.detEvento.verAplic = "KV1";
  // Counted before the call so that the last check can show that the refusal happened locally and
  // no request left.
  const int antes = f.Requisicoes("evento");
  const std::string m = Mensagem([&] { c->EnviarEvento(5); });
  // The message names the detail schema that was looked for, so a user can see which file the
  // installed package lacks.
  EXPECT_NE(m.find("e112110_v1.00.xsd\r\nNão encontrado"), std::string::npos) << m;
  EXPECT_EQ(f.Requisicoes("evento"), antes);
}

}  // namespace
}  // namespace kv::fiscal::teste
