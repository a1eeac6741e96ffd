/*
 * Judges an already parsed infNFe tree by running small independent checks, each of which returns
 * a Recusa that is empty when its rule holds. RegrasDaNota reads the model and state code once,
 * gathers the results of the checks and answers with the first one that is set. The totals check
 * first sums the items into a Somas keyed by tag name, then compares those sums with the note's
 * own totals. The state code, instant and certificate functions stand apart from that path and can
 * be called on their own. Nothing is kept between calls except constant tables.
 */
#include "regras_validacao.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include "inscricao_estadual.h"
#include "xml_nos.h"

namespace kv::fakesefaz {

namespace {

// Both texts are compared byte for byte with the note's text and are also appended to the refusal
// message, so a change here alters the rule and the answer together.
constexpr const char* kTextoHomologacaoItem = "NOTA FISCAL EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL";
constexpr const char* kTextoHomologacaoDestinatario = "NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL";

// The tolerance the guide allows between vNF and its formula.
constexpr double kToleranciaVNF = 0.01;
// How far a dhEmi may be ahead of the receipt time, how late a real-time NFC-e may arrive, and how
// old any note may be.
constexpr long kAdiantamento = 5 * 60, kAtrasoNFCe = 5 * 60, kAtrasoMaximo = 30L * 24 * 3600;

// A missing element or an empty text counts as 0, which lets the sums below read optional tags
// without testing for them.
double Valor(xmlNodePtr n) { return n ? std::strtod(Texto(n).c_str(), nullptr) : 0; }
double Valor(xmlNodePtr pai, const char* nome) { return Valor(Filho(pai, nome)); }
// The extra 0.004 absorbs binary rounding of decimal amounts while staying under a cent: with no
// tolerance 10.00 and 10.01 differ, and with a tolerance of 0.01 one cent passes but two do not.
bool Difere(double a, double b, double tolerancia = 0) { return std::fabs(a - b) > tolerancia + 0.004; }

// Steps over whitespace text nodes. It serves the tax elements whose single child group has a
// varying name, such as ICMS00 or ICMSSN102 under ICMS.
xmlNodePtr PrimeiroElemento(xmlNodePtr n) {
  for (xmlNodePtr c = n ? n->children : nullptr; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE) return c;
  return nullptr;
}

// The sums of the items as written.
struct Somas {
  std::map<std::string, double> v;
  // Reading a key that was never summed creates it as 0, so a note whose items lack a tax compares
  // its total with zero.
  double& operator[](const std::string& k) { return v[k]; }
};

Somas SomarItens(xmlNodePtr inf) {
  Somas s;
  for (xmlNodePtr det = inf ? inf->children : nullptr; det; det = det->next) {
    if (det->type != XML_ELEMENT_NODE || S(det->name) != "det") continue;
    xmlNodePtr prod = Filho(det, "prod");
    // Only an explicit "0" keeps the item's value out of vProd; a missing indTot counts it. The
    // discount, freight, insurance and other charges on the next line are added either way.
    if (Texto(Filho(prod, "indTot")) != "0") s["vProd"] += Valor(prod, "vProd");
    for (const char* c : {"vDesc", "vFrete", "vSeg", "vOutro"}) s[c] += Valor(prod, c);
    xmlNodePtr imposto = Filho(det, "imposto");
    if (xmlNodePtr grupo = PrimeiroElemento(Filho(imposto, "ICMS"))) {
      for (const char* c : {"vBC", "vICMS", "vBCST", "vICMSDeson", "vFCP", "vFCPST", "vFCPSTRet"})
        s[c] += Valor(grupo, c);
      // Stored under the name the total uses (vST), not the item's own tag, because Totais looks
      // up both sides with one name.
      s["vST"] += Valor(grupo, "vICMSST");
    }
    s["vII"] += Valor(Filho(imposto, "II"), "vII");
    // The value is read only inside IPITrib, so an IPI element without that group adds 0.
    s["vIPI"] += Valor(Filho(Filho(imposto, "IPI"), "IPITrib"), "vIPI");
    s["vIPIDevol"] += Valor(Filho(Filho(det, "impostoDevol"), "IPI"), "vIPIDevol");
    // PIS and COFINS of the goods (an item under ISSQN totals them apart).
    if (!Filho(imposto, "ISSQN")) {
      s["vPIS"] += Valor(PrimeiroElemento(Filho(imposto, "PIS")), "vPIS");
      s["vCOFINS"] += Valor(PrimeiroElemento(Filho(imposto, "COFINS")), "vCOFINS");
    }
  }
  return s;
}

// The regime's code: a Simples Nacional issuer (CRT 1, and 4 for MEI) writes CSOSN groups, any other
// CST groups; the single-phase fuel groups belong to every regime.
Recusa Regime(xmlNodePtr inf) {
  const std::string crt = Texto(Filho(Filho(inf, "emit"), "CRT"));
  const bool simples = crt == "1" || crt == "4";
  for (xmlNodePtr det = inf ? inf->children : nullptr; det; det = det->next) {
    if (det->type != XML_ELEMENT_NODE || S(det->name) != "det") continue;
    xmlNodePtr grupo = PrimeiroElemento(Filho(Filho(det, "imposto"), "ICMS"));
    if (!grupo) continue;
    const std::string nome = S(grupo->name);
    // The group's name alone tells the regime: with CRT 1 an ICMS00 item gets 590, with CRT 3 an
    // ICMSSN102 item gets 591, and ICMS61 passes under both.
    const bool sn = nome.rfind("ICMSSN", 0) == 0;
    const bool monofasico = nome == "ICMS02" || nome == "ICMS15" || nome == "ICMS53" || nome == "ICMS61";
    if (simples && !sn && !monofasico) return {590, "Rejeição: Informado CST para emissor do Simples Nacional (CRT=1)"};
    if (!simples && sn)
      return {591, "Rejeição: Informado CSOSN para emissor que não é do Simples Nacional (CRT diferente de 1)"};
  }
  return {};
}

Recusa Totais(xmlNodePtr inf) {
  xmlNodePtr tot = Filho(Filho(inf, "total"), "ICMSTot");
  Somas s = SomarItens(inf);
  struct Regra {
    const char* campo;
    int cStat;
    const char* texto;
  };
  // Each campo is both the tag read from ICMSTot and the key read from Somas, so a new row also
  // needs SomarItens to fill that key or the total is compared with 0. When several totals are
  // wrong, the order of the rows decides which code is answered.
  static const Regra regras[] = {
      {"vBC", 531, "Rejeição: Total da BC ICMS difere do somatório dos itens"},
      {"vICMS", 532, "Rejeição: Total do ICMS difere do somatório dos itens"},
      {"vBCST", 533, "Rejeição: Total da BC ICMS-ST difere do somatório dos itens"},
      {"vST", 534, "Rejeição: Total do ICMS-ST difere do somatório dos itens"},
      {"vFrete", 535, "Rejeição: Total do Frete difere do somatório dos itens"},
      {"vSeg", 536, "Rejeição: Total do Seguro difere do somatório dos itens"},
      {"vDesc", 537, "Rejeição: Total do Desconto difere do somatório dos itens"},
      {"vIPI", 538, "Rejeição: Total do IPI difere do somatório dos itens"},
      {"vProd", 564, "Rejeição: Total do Produto / Serviço difere do somatório dos itens"},
      {"vII", 601, "Rejeição: Total do II difere do somatório dos itens"},
      {"vPIS", 602, "Rejeição: Total do PIS difere do somatório dos itens sujeitos ao ICMS"},
      {"vCOFINS", 603, "Rejeição: Total do COFINS difere do somatório dos itens sujeitos ao ICMS"},
      {"vOutro", 604, "Rejeição: Total do vOutro difere do somatório dos itens"},
      {"vICMSDeson", 795, "Rejeição: Total do ICMS desonerado difere do somatório dos itens"},
  };
  for (const Regra& r : regras)
    if (Difere(Valor(tot, r.campo), s[r.campo])) return {r.cStat, r.texto};
  // vNF by the layout's formula over the note's own totals; the desoneration is deducted only
  // from the items that say so.
  double deduzido = 0;
  for (xmlNodePtr det = inf->children; det; det = det->next) {
    if (det->type != XML_ELEMENT_NODE || S(det->name) != "det") continue;
    xmlNodePtr grupo = PrimeiroElemento(Filho(Filho(det, "imposto"), "ICMS"));
    if (Texto(Filho(grupo, "indDeduzDeson")) == "1") deduzido += Valor(grupo, "vICMSDeson");
  }
  // With vProd 100, vDesc 10, vFrete 5 and vST 2 the formula gives 97.00: a vNF of 97.01 passes
  // and 97.02 is refused. The services total is added from ISSQNtot because it lies outside
  // ICMSTot.
  const double formula = Valor(tot, "vProd") - Valor(tot, "vDesc") - deduzido + Valor(tot, "vST") + Valor(tot, "vFCPST") +
                         Valor(tot, "vFrete") + Valor(tot, "vSeg") + Valor(tot, "vOutro") + Valor(tot, "vII") +
                         Valor(tot, "vIPI") + Valor(tot, "vIPIDevol") + Valor(Filho(Filho(inf, "total"), "ISSQNtot"), "vServ");
  if (Difere(Valor(tot, "vNF"), formula, kToleranciaVNF))
    return {610, "Rejeição: Total da NF difere do somatório dos Valores compõe o valor Total da NF."};
  return {};
}

// The payment group. A "no payment" line (tPag 90) carries no value, and it does not excuse the
// other lines: when it stands beside real payments, those still pay the note in full.
Recusa Pagamentos(xmlNodePtr inf) {
  xmlNodePtr pag = Filho(inf, "pag");
  if (!pag) return {};
  const double vNF = Valor(Filho(Filho(inf, "total"), "ICMSTot"), "vNF");
  double soma = 0;
  int linhas = 0, semPagamento = 0;
  for (xmlNodePtr d = pag->children; d; d = d->next) {
    if (d->type != XML_ELEMENT_NODE || S(d->name) != "detPag") continue;
    ++linhas;
    if (Texto(Filho(d, "tPag")) == "90") {
      ++semPagamento;
      if (Difere(Valor(d, "vPag"), 0)) return {904, "Rejeição: Informado indevidamente campo valor de pagamento"};
      continue;
    }
    soma += Valor(d, "vPag");
  }
  // Without the test on linhas, a pag holding no detPag would match 0 == 0 and pass; instead it
  // goes on with a sum of 0 and is refused when vNF is above zero.
  if (linhas > 0 && semPagamento == linhas) return {};  // a note with no payment at all
  xmlNodePtr troco = Filho(pag, "vTroco");
  // For a note of 50.00, paying 40 gives 865, paying 60 without vTroco gives 866, 60 with a change
  // of 10 passes and 60 with a change of 5 gives 869. Difere comes first so that a rounding
  // residue is not taken for a shortfall.
  if (Difere(soma, vNF) && soma < vNF) return {865, "Rejeição: Total dos pagamentos menor que o total da nota"};
  if (Difere(soma, vNF) && !troco)
    return {866, "Rejeição: Ausência de troco quando o valor dos pagamentos informados for maior que o total da nota"};
  if (troco && Difere(Valor(troco), soma - vNF)) return {869, "Rejeição: Valor do troco incorreto"};
  return {};
}

// The CNPJ's two check digits (modulo 11, weights 2 to 9 from the right).
bool CNPJValido(const std::string& c) {
  // The length and digit tests must come first: the code below indexes up to position 13 and turns
  // characters into numbers by subtracting '0'.
  if (c.size() != 14 || c.find_first_not_of("0123456789") != std::string::npos) return false;
  // Computes the check digit that follows the first n digits; the second call covers the first
  // check digit too. For 11222333000181 the sums are 102 and 120, with remainders 3 and 10, giving
  // the digits 8 and 1.
  auto digito = [&](size_t n) {
    int soma = 0, peso = 2;
    for (size_t i = n; i-- > 0;) {
      soma += (c[i] - '0') * peso;
      peso = peso == 9 ? 2 : peso + 1;
    }
    const int r = soma % 11;
    return r < 2 ? 0 : 11 - r;
  };
  return digito(12) == c[12] - '0' && digito(13) == c[13] - '0';
}

// The emitter's CNPJ, then its state registration by the rules of its own state. An NFC-e is issued
// only by a registered ICMS taxpayer, so "ISENTO" is refused there; an NF-e may carry it.
Recusa Emitente(xmlNodePtr inf, int modelo) {
  xmlNodePtr emit = Filho(inf, "emit");
  xmlNodePtr cnpj = Filho(emit, "CNPJ");
  // An emitter without a CNPJ element skips this check, but its state registration is still
  // judged.
  if (cnpj && !CNPJValido(Texto(cnpj))) return {207, "Rejeição: CNPJ do emitente inválido"};
  const std::string ie = Texto(Filho(emit, "IE"));
  const std::string uf = Texto(Filho(Filho(emit, "enderEmit"), "UF"));
  // For "ISENTO" the model alone decides; any other text, an empty one included, must pass the
  // check of the emitter's state.
  if (ie == "ISENTO" ? modelo == 65 : !InscricaoEstadualValida(ie, uf)) return {209, "Rejeição: IE do emitente inválida"};
  return {};
}

// An NFC-e is a sale to the final consumer, and nothing else.
Recusa ConsumidorFinal(xmlNodePtr ide, int modelo) {
  if (modelo == 65 && Texto(Filho(ide, "indFinal")) != "1")
    return {716, "Rejeição: NFC-e em operação não destinada a consumidor final"};
  return {};
}

Recusa Datas(xmlNodePtr ide, int modelo, time_t recebimento) {
  const time_t dhEmi = InstanteDh(Texto(Filho(ide, "dhEmi")));
  if (dhEmi < 0) return {};  // the schema has already judged its form
  // The limits are strict: a note exactly 300 seconds ahead passes and one 301 seconds ahead is
  // refused.
  if (dhEmi - recebimento > kAdiantamento)
    return modelo == 65 ? Recusa{703, "Rejeição: Data-Hora de Emissão posterior ao horário de recebimento"}
                        : Recusa{212, "Rejeição: Data de emissão NF-e posterior a data de recebimento"};
  // Tested before the NFC-e delay, so an NFC-e older than thirty days gets 228 rather than 704.
  if (recebimento - dhEmi > kAtrasoMaximo) return {228, "Rejeição: Data de Emissão muito atrasada"};
  if (modelo == 65 && Texto(Filho(ide, "tpEmis")) == "1" && recebimento - dhEmi > kAtrasoNFCe)
    return {704, "Rejeição: NFC-e com Data-Hora de emissão atrasada"};
  return {};
}

Recusa Homologacao(xmlNodePtr inf, xmlNodePtr ide, int modelo) {
  if (Texto(Filho(ide, "tpAmb")) != "2") return {};
  // The name is judged only when present, so a note without a named recipient passes this step.
  if (xmlNodePtr nome = Filho(Filho(inf, "dest"), "xNome"); nome && Texto(nome) != kTextoHomologacaoDestinatario)
    return {598, std::string("Rejeição: NF-e emitida em ambiente de homologação com Razão Social do destinatário diferente de ") +
                     kTextoHomologacaoDestinatario};
  if (modelo == 65) {
    // Filho returns the first match, so only the first item must carry the fixed text.
    xmlNodePtr det = Filho(inf, "det");
    if (Texto(Filho(Filho(det, "prod"), "xProd")) != kTextoHomologacaoItem)
      return {373, std::string("Rejeição: Descricao do primeiro item diferente de ") + kTextoHomologacaoItem};
  }
  return {};
}

}  // namespace

int CodigoUF(const std::string& sigla) {
  static const std::map<std::string, int> codigos = {
      {"RO", 11}, {"AC", 12}, {"AM", 13}, {"RR", 14}, {"PA", 15}, {"AP", 16}, {"TO", 17}, {"MA", 21}, {"PI", 22},
      {"CE", 23}, {"RN", 24}, {"PB", 25}, {"PE", 26}, {"AL", 27}, {"SE", 28}, {"BA", 29}, {"MG", 31}, {"ES", 32},
      {"RJ", 33}, {"SP", 35}, {"PR", 41}, {"SC", 42}, {"RS", 43}, {"MS", 50}, {"MT", 51}, {"GO", 52}, {"DF", 53}};
  const auto it = codigos.find(sigla);
  return it == codigos.end() ? 0 : it->second;
}

std::string SiglaUF(int codigo) {
  // Searches through CodigoUF so that the codes live in one table; a state added there must be
  // added to this list as well.
  for (const char* sigla : {"RO", "AC", "AM", "RR", "PA", "AP", "TO", "MA", "PI", "CE", "RN", "PB", "PE", "AL",
                            "SE", "BA", "MG", "ES", "RJ", "SP", "PR", "SC", "RS", "MS", "MT", "GO", "DF"})
    if (CodigoUF(sigla) == codigo) return sigla;
  return "";
}

time_t InstanteDh(const std::string& dh) {
  int a, m, d, h, mi, s, oh, om;
  char sinal;
  // All nine fields must be read, so a time ending in "Z" or lacking an offset gives -1.
  if (std::sscanf(dh.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c%2d:%2d", &a, &m, &d, &h, &mi, &s, &sinal, &oh, &om) != 9 ||
      (sinal != '+' && sinal != '-'))
    return -1;
  std::tm tm{};
  tm.tm_year = a - 1900;
  tm.tm_mon = m - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  // The offset is signed and then subtracted: 10:00:00-03:00 has an offset of -10800 seconds and
  // becomes 13:00:00 UTC. timegm reads the fields as UTC, so the machine's own time zone plays no
  // part.
  const long offset = (oh * 3600L + om * 60L) * (sinal == '-' ? -1 : 1);
  return timegm(&tm) - offset;
}

Recusa ValidadeDoCertificado(const std::string& x509Base64, time_t agora) {
  std::string b64;
  // Line breaks inside the base64 text would make EVP_DecodeBlock fail, so whitespace is dropped
  // first.
  for (char c : x509Base64)
    if (!isspace(static_cast<unsigned char>(c))) b64 += c;
  std::string der(b64.size(), '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(der.data()),
                                reinterpret_cast<const unsigned char*>(b64.data()), static_cast<int>(b64.size()));
  if (n <= 0) return {};  // no certificate to judge: the signature check refuses it
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  // d2i_X509 advances the pointer it is given, hence the separate p. The decoded length may
  // include zero bytes from the padding, which lie past the end of the DER structure.
  X509* x = d2i_X509(nullptr, &p, n);
  if (!x) return {};
  time_t t = agora;
  // X509_cmp_time returns 0 on an error, so the strict comparisons on both sides treat an
  // unreadable date as not valid.
  const bool valido = X509_cmp_time(X509_get0_notBefore(x), &t) < 0 && X509_cmp_time(X509_get0_notAfter(x), &t) > 0;
  // The two dates belong to x, so it can be freed only after they have been compared.
  X509_free(x);
  if (!valido) return {291, "Rejeição: Certificado Assinatura Data Validade"};
  return {};
}

Recusa RegrasDaNota(xmlNodePtr inf, int cUFAutorizador, time_t recebimento) {
  xmlNodePtr ide = Filho(inf, "ide");
  const int modelo = std::atoi(Texto(Filho(ide, "mod")).c_str());
  if (cUFAutorizador != 0 && std::atoi(Texto(Filho(ide, "cUF")).c_str()) != cUFAutorizador)
    return {226, "Rejeição: Código da UF do Emitente diverge da UF autorizadora"};
  // The list is built before the loop starts, so all seven checks run even when the first one
  // refuses. None may therefore rely on an earlier one having passed; the order only chooses the
  // answer, so a bad registration (209) wins over a wrong total.
  for (const Recusa& r : {Emitente(inf, modelo), Datas(ide, modelo, recebimento), ConsumidorFinal(ide, modelo),
                          Homologacao(inf, ide, modelo), Regime(inf), Totais(inf), Pagamentos(inf)})
    if (r) return r;
  return {};
}

}  // namespace kv::fakesefaz
