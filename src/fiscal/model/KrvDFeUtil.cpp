#include "fiscal/model/KrvDFeUtil.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <cmath>
#include <mutex>
#include <chrono>
#include <random>

#include "fiscal/model/KrvIBGE.h"
#include "fiscal/model/KrvValidador.h"

namespace kv::fiscal {

// ===================================================================================== access key

namespace {

std::atomic<int> gAnoFixo{0};

int AnoAtual() {
  int a = gAnoFixo.load();
  if (a != 0) return a;
  return DecodeDateTime(NowLocal()).year;
}

std::mt19937& Gerador() {
  // Seeded once per thread from the clock and the system's entropy source. One generator per
  // thread: access keys are drawn on the emission worker and on the main thread, and two draws at
  // once from one shared generator race on its state (undefined results, the same code twice).
  thread_local std::mt19937 g([] {
    std::random_device rd;
    std::seed_seq seq{rd(), rd(), static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count())};
    return std::mt19937(seq);
  }());
  return g;
}

// The check digit of a 43-character body, every character counting its code minus 48.
int DigitoChave(std::string_view corpo) {
  static const char pesos[] = "4329876543298765432987654329876543298765432";
  int soma = 0;
  for (size_t i = 0; i < 43; ++i) soma += (static_cast<unsigned char>(corpo[i]) - 48) * (pesos[i] - '0');
  int r = soma % 11;
  return r < 2 ? 0 : 11 - r;
}

std::string Sub(std::string_view s, size_t pos1, size_t len) {
  if (pos1 < 1 || pos1 > s.size()) return "";
  return std::string(s.substr(pos1 - 1, len));
}

int NumDef(std::string_view s) { return StrToIntDef(s, 0); }


bool ValidarDocumento(TKrvValTipoDocto tipo, std::string_view doc, std::string_view complemento = {}) {
  TKrvValidador v;
  v.TipoDocto = tipo;
  v.Documento = std::string(doc);
  v.Complemento = std::string(complemento);
  return v.Validar();
}
int DigitoModulo11(std::string_view doc, int m1, int m2) {
  TKrvCalcDigito c;
  c.Documento = std::string(doc);
  c.Formula = TKrvCalcDigitoFormula::frModulo11;
  c.MultiplicadorInicial = m1;
  c.MultiplicadorFinal = m2;
  return c.Calcular();
}
}  // namespace

void DefinirAnoAtualValidadores(int ano) { gAnoFixo = ano; }

bool ValidarCodigoDFe(int codigo, int nNF, int digitos) {
  if (codigo == nNF) return false;
  static const int proibidos8[] = {0,        11111111, 22222222, 33333333, 44444444, 55555555, 66666666,
                                   77777777, 88888888, 99999999, 12345678, 23456789, 34567890, 45678901,
                                   56789012, 67890123, 78901234, 89012345, 90123456, 1234567};
  static const int proibidos7[] = {0,       1111111, 2222222, 3333333, 4444444, 5555555, 6666666,
                                   7777777, 8888888, 9999999, 1234567, 2345678, 3456789, 4567890,
                                   5678901, 6789012, 7890123, 8901234, 9012345, 123456};
  if (digitos == 8) {
    for (int p : proibidos8)
      if (codigo == p) return false;
  } else if (digitos == 7) {
    for (int p : proibidos7)
      if (codigo == p) return false;
  }
  return true;
}

int GerarCodigoDFe(int nNF, int digitos) {
  if (digitos < 1) digitos = 1;
  if (digitos > 9) digitos = 9;
  int limite = 0;
  for (int i = 0; i < digitos; ++i) limite = limite * 10 + 9;
  std::uniform_int_distribution<int> dist(0, limite - 1);
  int codigo;
  do {
    codigo = dist(Gerador());
  } while (!ValidarCodigoDFe(codigo, nNF, digitos));
  return codigo;
}

std::string GerarChaveAcesso(int cUF, TDateTime dataEmissao, std::string_view cnpjcpf, int serie, int nNF,
                             int tpEmis, int cNF, int modelo, int extraDigit) {
  if (cNF == -1) cNF = 0;
  if (cNF == 0) cNF = GerarCodigoDFe(nNF, 8);
  if (cNF < -1) cNF = 0;
  std::string corpo;
  corpo += IntToStrZero(cUF, 2);
  corpo += FormatDateTime("yymm", dataEmissao);
  // Letters are upper-cased so that the key weighs them as the checker does.
  corpo += PadLeft(UpperCase(OnlyAlphaNum(cnpjcpf)), 14, '0');
  corpo += IntToStrZero(modelo, 2);
  corpo += IntToStrZero(serie, 3);
  corpo += IntToStrZero(nNF, 9);
  corpo += IntToStrZero(tpEmis, 1);
  if (extraDigit == -1)
    corpo += IntToStrZero(cNF, 8);
  else
    corpo += IntToStrZero(extraDigit, 1) + IntToStrZero(cNF, 7);
  return corpo + std::to_string(DigitoChave(corpo));
}

std::string ExtrairChaveAcesso(std::string_view s) {
  for (size_t i = 0; i + 1 < s.size(); ++i)
    if (s[i] >= '0' && s[i] <= '9' && s[i + 1] >= '0' && s[i + 1] <= '9') return std::string(s.substr(i));
  return "";
}

bool CalcularDVChave(int& digito, std::string_view chave) {
  digito = 0;
  std::string c = UpperCase(ExtrairChaveAcesso(chave));
  if (c.size() != 43) return false;
  digito = DigitoChave(c);
  return true;
}

bool ValidarAAMM(std::string_view aamm) {
  if (aamm.size() != 4 || !StrIsNumber(aamm)) return false;
  int mes = NumDef(aamm.substr(2, 2));
  return mes >= 1 && mes <= 12;
}

int ExtrairUFChave(std::string_view chave) { return NumDef(Sub(ExtrairChaveAcesso(chave), 1, 2)); }
std::string ExtrairModeloChave(std::string_view chave) { return Sub(ExtrairChaveAcesso(chave), 21, 2); }
int ExtrairSerieChave(std::string_view chave) {
  std::string c = ExtrairChaveAcesso(chave);
  if (Sub(c, 21, 2) == "59") return NumDef(Sub(c, 23, 9));
  return NumDef(Sub(c, 23, 3));
}
int ExtrairTipoEmissaoChave(std::string_view chave) {
  std::string c = ExtrairChaveAcesso(chave);
  if (Sub(c, 21, 2) == "59") return 0;
  return NumDef(Sub(c, 35, 1));
}
int ExtrairCodigoChave(std::string_view chave) {
  std::string c = ExtrairChaveAcesso(chave);
  int modelo = StrToIntStrict(Sub(c, 21, 2));
  if (modelo == 59) return NumDef(Sub(c, 38, 6));
  if (modelo == 62 || modelo == 66 || modelo == 99) return NumDef(Sub(c, 37, 7));
  return NumDef(Sub(c, 36, 8));
}
int ExtrairDigitoChave(std::string_view chave) {
  std::string c = ExtrairChaveAcesso(chave);
  if (c.empty()) return 0;
  return NumDef(c.substr(c.size() - 1));
}
std::string ExtrairCNPJCPFChave(std::string_view chave) {
  std::string c = ExtrairChaveAcesso(chave);
  const int modelo = NumDef(Sub(c, 21, 2));
  const int serie = ExtrairSerieChave(c);
  const int tpEmis = ExtrairTipoEmissaoChave(c);
  const std::string cnpj = Sub(c, 7, 14), cpf = Sub(c, 10, 11);
  bool usaCPF = false;
  if (modelo == 55 || modelo == 65) {
    if (tpEmis == 3)
      usaCPF = NumDef(Sub(c, 30, 1)) == 2;
    else
      usaCPF = serie >= 910 && serie <= 969;
  } else if (modelo == 57) {
    usaCPF = tpEmis == 3;
  } else if (modelo == 58) {
    usaCPF = serie >= 920 && serie <= 969;
  }
  return usaCPF ? cpf : cnpj;
}

bool ValidarChave(std::string_view chave) {
  try {
    std::string c = ExtrairChaveAcesso(chave);
    if (c.size() != 44) return false;
    int dv = 0;
    if (!CalcularDVChave(dv, c.substr(0, 43))) return false;
    if (c[43] < '0' || c[43] > '9' || dv != c[43] - '0') return false;
    if (!ValidarCodigoUF(NumDef(c.substr(0, 2)))) return false;
    if (!ValidarAAMM(c.substr(2, 4))) return false;
    std::string doc = ExtrairCNPJCPFChave(c);
    return doc.size() == 11 ? ValidarCPF(doc) : ValidarCNPJ(doc);
  } catch (...) {
    return false;
  }
}

// =============================================================================== field validators

bool ValidarNumeroRE(std::string_view nRE) {
  if (nRE.empty() || nRE == "000000000000") return true;
  if (nRE.size() != 12 || !StrIsNumber(nRE)) return false;
  const int yy = AnoAtual() % 100;
  const int ano = NumDef(nRE.substr(0, 2));
  const int seq = NumDef(nRE.substr(9, 3));
  return ano >= yy - 1 && ano <= yy + 1 && seq >= 1 && seq <= 999;
}

bool ValidarDrawback(std::string_view nDraw) {
  std::string d = OnlyNumber(nDraw);
  if (d.size() == 11) d = d.substr(2);
  if (d.size() != 9) return false;
  const int yy = AnoAtual() % 100;
  const int ano = NumDef(d.substr(0, 2));
  if (ano < yy - 2 || ano > yy + 2) return false;
  return DigitoModulo11(d.substr(0, 8), 2, 9) == d[8] - '0';
}

bool ValidarRECOPI(std::string_view nRECOPI) {
  std::string d = OnlyNumber(nRECOPI);
  if (d.size() != 20) return false;
  if (DigitoModulo11(d.substr(0, 18), 1, 18) != d[18] - '0') return false;
  return DigitoModulo11(d.substr(0, 19), 1, 19) == d[19] - '0';
}

bool ValidarNVE(std::string_view nve) {
  if (nve.size() != 6) return false;
  auto letra = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  return letra(nve[0]) && letra(nve[1]) && StrIsNumber(nve.substr(2));
}

bool ValidarItemListaServicos(int codigo) {
  static const std::string lista = "|101|102|103|104|105|106|107|108|201|302|303|304|305|401|402|403|404|405|406|407|408|409|410|411|412|413|414|415|416|417|418|419|420|421|422|423|501|502|503|504|505|506|507|508|509|601|602|603|604|605|701|702|703|704|705|706|707|708|709|710|711|712|713|716|717|718|719|720|721|722|801|802|901|902|903|1001|1002|1003|1004|1005|1006|1007|1008|1009|1010|1101|1102|1103|1104|1201|1202|1203|1204|1205|1206|1207|1208|1209|1210|1211|1212|1213|1214|1215|1216|1217|1302|1303|1304|1305|1401|1402|1403|1404|1405|1406|1407|1408|1409|1410|1411|1412|1413|1501|1502|1503|1504|1505|1506|1507|1508|1509|1510|1511|1512|1513|1514|1515|1516|1517|1518|1601|1701|1702|1703|1704|1705|1706|1708|1709|1710|1711|1712|1713|1714|1715|1716|1717|1718|1719|1720|1721|1722|1723|1724|1801|1901|2001|2002|2003|2101|2201|2301|2401|2501|2502|2503|2504|2601|2701|2801|2901|3001|3101|3201|3301|3401|3501|3601|3701|3801|3901|4001|";
  return lista.find("|" + std::to_string(codigo) + "|") != std::string::npos;
}

int ValidarCodigoPais(int codigo) {
  static const char* const paises[] = {"9946", "0132", "7560", "0175", "0230", "0370", "0400", "0418", "0434", "0477", "0531", "0590", "0639", "0647", "0655", "0698", "0728", "0736", "0779", "0809", "9950", "0817", "0833", "0850", "0876", "0884", "2291", "0906", "0973", "0990", "0981", "1015", "1058", "1082", "1112", "0310", "1155", "1198", "1279", "1457", "1414", "1490", "1511", "1546", "1376", "1538", "7889", "1589", "1600", "1635", "5118", "7412", "1651", "1694", "1732", "1775", "8885", "1830", "1872", "1902", "1937", "1961", "1988", "1953", "1996", "2003", "2321", "7838", "2356", "2402", "6874", "2445", "2399", "2437", "2470", "2461", "2453", "2496", "2518", "7544", "2534", "2550", "2593", "8702", "2674", "2712", "1619", "2755", "2810", "2852", "2895", "2917", "2933", "2976", "3018", "3050", "3093", "3131", "3174", "1504", "3379", "3255", "3298", "3344", "3310", "3417", "3450", "3514", "3557", "3573", "3611", "3654", "3727", "3697", "3751", "3794", "3832", "3867", "3913", "3999", "1508", "3964", "4030", "4111", "4200", "4235", "4260", "4278", "4316", "4340", "4383", "4405", "4421", "4456", "4472", "4499", "4502", "4525", "4553", "4588", "4618", "4642", "4677", "3595", "4723", "4740", "4766", "4774", "4855", "4880", "4885", "4936", "0930", "4995", "4901", "5053", "4944", "4952", "4979", "4985", "5010", "5070", "5088", "5177", "5215", "5258", "5282", "5312", "5355", "5380", "5428", "5487", "5568", "9970", "5665", "5738", "5754", "5780", "5800", "5452", "5762", "5860", "5894", "5932", "5991", "6033", "6114", "6076", "9903", "6238", "6254", "6289", "6408", "6475", "6602", "6700", "6750", "6769", "6858", "6781", "6777", "6904", "6912", "6971", "7102", "7153", "6955", "6980", "6998", "0699", "7005", "7200", "7056", "7285", "7358", "7370", "7315", "7447", "7480", "7501", "7595", "7600", "7641", "7676", "7706", "7722", "7765", "7803", "7919", "7820", "7951", "8001", "8109", "8052", "8150", "8206", "8230", "8249", "8273", "8281", "8311", "8338", "8451", "8478", "5517", "8486", "8508", "8583", "8630", "8664", "8737", "8907", "6653", "8958"};
  std::string c = std::to_string(codigo < 0 ? -codigo : codigo);
  c = c.size() >= 4 ? c.substr(c.size() - 4) : PadLeft(c, 4, '0');
  for (const char* p : paises)
    if (c == p) return 1;
  int s = 4 * (c[0] - '0') + 3 * (c[1] - '0') + 2 * (c[2] - '0');
  int r = s % 11;
  int dv = r < 2 ? 0 : 11 - r;
  return dv == c[3] - '0' ? 0 : -1;
}

bool ValidarCodigoUF(int codigo) {
  static const int ufs[] = {12, 27, 16, 13, 29, 23, 53, 32, 52, 21, 51, 50, 31, 15, 25,
                            41, 26, 22, 33, 24, 43, 11, 14, 42, 35, 28, 17, 90, 91};
  for (int u : ufs)
    if (u == codigo) return true;
  return false;
}

bool ValidarUF(std::string_view uf) {
  static const std::string lista = ".AC.AL.AP.AM.BA.CE.DF.ES.GO.MA.MT.MS.MG.PA.PB.PR.PE.PI.RJ.RN.RS.RO.RR.SC.SP.SE.TO.EX.";
  if (uf.empty()) return false;
  return lista.find("." + std::string(uf) + ".") != std::string::npos;
}

bool ValidarMunicipio(int codigo) {
  if (codigo == 9999999) return true;
  const std::string c = std::to_string(codigo);
  static const std::string excecoes = "|2201919|2202251|2201988|2611533|3117836|3152131|4305871|5203939|5203962|";
  if (c.size() >= 6 && excecoes.find("|" + c.substr(0, 6)) != std::string::npos)
    return excecoes.find("|" + c + "|") != std::string::npos;
  if (c.size() != 7) return false;
  if (!ValidarCodigoUF(NumDef(c.substr(0, 2)))) return false;
  if (c.substr(2, 4) == "0000") return false;
  int soma = 0;
  for (int i = 0; i < 6; ++i) {
    int p = (c[i] - '0') * (i % 2 == 0 ? 1 : 2);
    soma += p / 10 + p % 10;
  }
  int e = soma % 10;
  int dv = e == 0 ? 0 : 10 - e;
  return dv == c[6] - '0';
}

bool ValidarModeloNFRef(int modelo, double versao) {
  if (versao < 4.0) return modelo == 1;
  return modelo == 1 || modelo == 2;
}

bool ValidarISUF(std::string_view isuf) {
  std::string d = OnlyNumber(isuf);
  if (d.size() < 9) return false;
  int soma = 0;
  for (int i = 0; i < 8; ++i) soma += (d[i] - '0') * (9 - i);
  int r = soma % 11;
  int dv = r < 2 ? 0 : 11 - r;
  return dv == d[8] - '0';
}


bool ValidarCNPJ(std::string_view cnpj) { return ValidarDocumento(TKrvValTipoDocto::docCNPJ, cnpj); }
bool ValidarCPF(std::string_view cpf) { return ValidarDocumento(TKrvValTipoDocto::docCPF, cpf); }
bool ValidarCNPJouCPF(std::string_view doc) {
  return OnlyAlphaNum(doc).size() > 11 ? ValidarCNPJ(doc) : ValidarCPF(doc);
}
bool ValidarIE(std::string_view ie, std::string_view uf) { return ValidarDocumento(TKrvValTipoDocto::docInscEst, ie, uf); }
bool ValidarGTIN(std::string_view gtin) { return ValidarDocumento(TKrvValTipoDocto::docGTIN, gtin); }
bool ValidarPrefixoGTIN(std::string_view gtin) { return ValidarDocumento(TKrvValTipoDocto::docPrefixoGTIN, gtin); }

std::string FormatarNumeroEndereco(bool ajustar, std::string_view numero) {
  std::string n = Trim(numero);
  if (ajustar && StrIsNumber(n)) {
    if (n.size() == 1) return "00" + n;
    if (n.size() == 2) return "0" + n;
  }
  return n;
}

// =========================================================================== municipality lookups

std::string ObterNomeMunicipio(int codigo, std::string& uf, const std::string& pasta, bool raiseError) {
  uf.clear();
  if (!ValidarCodigoUF(NumDef(std::to_string(codigo).substr(0, 2)))) return "";
  try {
    TKrvIBGE& tabela = ObterTabelaIBGE(pasta);
    std::vector<TKrvIBGECidade> cidades;
    if (tabela.BuscarPorCodigo(codigo, cidades) > 0) {
      uf = cidades.front().UF;
      return cidades.front().Municipio;
    }
  } catch (const std::exception& e) {
    if (raiseError) throw EKrvDFeException(e.what());
  }
  return "";
}

int ObterCodigoMunicipio(const std::string& nome, const std::string& uf, const std::string& pasta) {
  TKrvIBGE& tabela = ObterTabelaIBGE(pasta);
  std::vector<TKrvIBGECidade> cidades;
  return tabela.BuscarPorNome(nome, uf, false, cidades) > 0 ? cidades.front().CodMunicipio : 0;
}

// =================================================================== signature and XML helpers

bool XmlEstaAssinado(std::string_view xml) { return LowerCase(xml).find("<signature") != std::string::npos; }

std::string SignatureElement(std::string_view uri, bool addX509Data, std::string_view idSignature, TSSLDgst digest,
                             std::string_view idSignatureValue, bool c14nExclusive) {
  const std::string c14n = c14nExclusive ? "http://www.w3.org/2001/10/xml-exc-c14n#"
                                         : "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";
  std::string metodo, digestAlg;
  switch (digest) {
    case dgstSHA256:
      metodo = "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256";
      digestAlg = "http://www.w3.org/2001/04/xmlenc#sha256";
      break;
    case dgstSHA512:
      metodo = "http://www.w3.org/2001/04/xmldsig-more#rsa-sha512";
      digestAlg = "http://www.w3.org/2001/04/xmlenc#sha512";
      break;
    default:
      metodo = "http://www.w3.org/2000/09/xmldsig#rsa-sha1";
      digestAlg = "http://www.w3.org/2000/09/xmldsig#sha1";
  }
  std::string s = "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"" + std::string(idSignature) + ">";
  s += "<SignedInfo>";
  s += "<CanonicalizationMethod Algorithm=\"" + c14n + "\" />";
  s += "<SignatureMethod Algorithm=\"" + metodo + "\" />";
  s += "<Reference URI=\"" + (uri.empty() ? std::string() : "#" + std::string(uri)) + "\">";
  s += "<Transforms>";
  s += "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\" />";
  s += "<Transform Algorithm=\"" + c14n + "\" />";
  s += "</Transforms>";
  s += "<DigestMethod Algorithm=\"" + digestAlg + "\" />";
  s += "<DigestValue></DigestValue></Reference></SignedInfo>";
  s += "<SignatureValue" + std::string(idSignatureValue) + "></SignatureValue>";
  s += "<KeyInfo>";
  if (addX509Data) s += "<X509Data><X509Certificate></X509Certificate></X509Data>";
  s += "</KeyInfo></Signature>";
  return s;
}

std::string ExtraiURI(std::string_view xml, std::string_view docElement, std::string_view idAttr) {
  const std::string attr = idAttr.empty() ? std::string("Id") : std::string(idAttr);
  size_t ini = 0;
  if (!docElement.empty()) {
    ini = xml.find("<" + std::string(docElement));
    if (ini == std::string_view::npos) return "";
  }
  size_t p = xml.find(attr + "=", ini);
  if (p == std::string_view::npos) return "";
  size_t aspas1 = xml.find('"', p + 2);
  if (aspas1 == std::string_view::npos) throw EKrvDFeException("Não encontrei inicio do URI: aspas inicial");
  size_t aspas2 = xml.find('"', aspas1 + 1);
  if (aspas2 == std::string_view::npos) throw EKrvDFeException("Não encontrei inicio do URI: aspas final");
  return std::string(xml.substr(aspas1 + 1, aspas2 - aspas1 - 1));
}

std::string ObterDFeXML(std::string_view xml, std::string_view elemento, std::string_view nameSpace) {
  std::string declaracao;
  if (size_t a = xml.find("<?"); a != std::string_view::npos) {
    size_t b = xml.find("?>", a);
    if (b != std::string_view::npos) declaracao = std::string(xml.substr(a, b + 2 - a));
  }
  const std::string nome(elemento);
  const std::string marca = "<" + nome + " xmlns";
  const std::string fim = "</" + nome + ">";
  std::string resultado;
  if (size_t p = xml.find(marca); p != std::string_view::npos) {
    size_t ini = p + marca.size();
    size_t f = xml.find(fim, ini);
    if (f != std::string_view::npos) resultado = marca + std::string(xml.substr(ini, f - ini)) + fim;
  } else {
    // The first element of that name, letter case ignored and a namespace prefix allowed.
    const std::string low = LowerCase(xml), lnome = LowerCase(nome);
    size_t pos = 0;
    std::string conteudo;
    bool achou = false;
    while ((pos = low.find('<', pos)) != std::string::npos) {
      size_t nameStart = pos + 1;
      size_t nameEnd = low.find_first_of(" \t\r\n/>", nameStart);
      if (nameEnd == std::string::npos) break;
      std::string tag = low.substr(nameStart, nameEnd - nameStart);
      std::string local = tag.substr(tag.find(':') == std::string::npos ? 0 : tag.find(':') + 1);
      if (local == lnome && !tag.empty() && tag[0] != '/') {
        size_t gt = low.find('>', nameEnd);
        if (gt == std::string::npos) break;
        size_t close = low.find("</" + tag + ">", gt);
        if (close == std::string::npos) break;
        conteudo = std::string(xml.substr(gt + 1, close - gt - 1));
        achou = true;
        break;
      }
      pos = nameStart;
    }
    if (achou && !conteudo.empty())
      resultado = "<" + nome + " xmlns=\"" + std::string(nameSpace) + "\">" + conteudo + fim;
  }
  if (!resultado.empty()) resultado = declaracao + resultado;
  return resultado;
}

std::string CalcularHashCSRT(std::string_view csrt, std::string_view chave) {
  return EncodeBase64(Sha1(Utf8ToCp1252(std::string(csrt) + std::string(chave))));
}

TDateTime ObterDataHoraAtual(const TKrvTimeZoneConf& tz, std::string_view uf) {
  TDateTime local = NowLocal();
  if (tz.ModoDeteccao == tzSistema) return local;
  TKrvTimeZoneConf sistema;
  const int offsetMaquina = UTCOffsetMinutes(local, sistema, uf);
  const int offsetZona = UTCOffsetMinutes(local, tz, uf);
  const TDateTime utc = local - offsetMaquina / 1440.0;
  return utc + offsetZona / 1440.0;
}

namespace {

// Offset of the zone an event's date is written in, at the instant `unix`.
int DeslocamentoNoInstante(int64_t unix, const TKrvTimeZoneConf& tz, std::string_view uf) {
  if (tz.ModoDeteccao != tzSistema) return UTCOffsetMinutes(0, tz, uf);
  const time_t t = static_cast<time_t>(unix);
  tm local{};
  localtime_r(&t, &local);
  return static_cast<int>(local.tm_gmtoff / 60);
}

// "2024-05-10T14:32:07-03:00" (also with "Z", fractions of a second or no offset) as an instant.
bool InstanteDoTexto(std::string_view texto, const TKrvTimeZoneConf& tz, std::string_view uf, int64_t& unix) {
  const std::string t = Trim(texto);
  int ano = 0, mes = 0, dia = 0, hora = 0, minuto = 0, segundo = 0, lidos = 0;
  if (std::sscanf(t.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &ano, &mes, &dia, &hora, &minuto, &segundo, &lidos) != 6 ||
      lidos != 19)
    return false;
  TDateTime parede = 0;
  try {
    parede = EncodeDateTime(ano, mes, dia, hora, minuto, segundo);
  } catch (const std::exception&) {
    return false;
  }
  size_t i = 19;
  if (i < t.size() && t[i] == '.')
    for (++i; i < t.size() && t[i] >= '0' && t[i] <= '9';) ++i;
  const std::string fuso = t.substr(i);
  int minutos = 0;
  if (fuso.empty()) {
    minutos = UTCOffsetMinutes(parede, tz, uf);
  } else if (fuso != "Z") {
    int h = 0, m = 0, n = 0;
    if (fuso.size() != 6 || (fuso[0] != '+' && fuso[0] != '-') ||
        std::sscanf(fuso.c_str() + 1, "%2d:%2d%n", &h, &m, &n) != 2 || n != 5)
      return false;
    minutos = (h * 60 + m) * (fuso[0] == '-' ? -1 : 1);
  }
  unix = DateTimeToUnix(parede) - int64_t{minutos} * 60;
  return true;
}

}  // namespace

TDateTime DataHoraEventoAposAutorizacao(std::string_view dhAutorizacao, int64_t agoraUnix,
                                        const TKrvTimeZoneConf& tz, std::string_view uf) {
  int64_t instante = agoraUnix, autorizacao = 0;
  if (InstanteDoTexto(dhAutorizacao, tz, uf, autorizacao)) instante = std::max(instante, autorizacao);
  return UnixToDateTime(instante + int64_t{DeslocamentoNoInstante(instante, tz, uf)} * 60);
}

}  // namespace kv::fiscal
