// nfe-dev: a small command over the fiscal document model for reviewers and scripts.
//   nfe-dev key --cuf 35 --dhemi 2025-03-10T10:00:00 --doc 11.222.333/0001-81 --mod 65 --serie 1
//               --nnf 123 --tpemis 1 --cnf 12345670          prints the access key
//   nfe-dev validate cnpj|cpf|ie UF|gtin|key VALUE              prints true or false
//   nfe-dev validate FILE.xml [--schemas DIR]                   validates a document against the schemas
//   nfe-dev conv FUNCTION VALUE                                 prints the result or the error text
//   nfe-dev conv --list                                         lists the conversion functions
//   nfe-dev write FIXTURE.json [--sig-stub]                     prints the note's XML; alerts on stderr
//   nfe-dev read FILE.xml                                       prints the note read as fixture JSON
//   nfe-dev roundtrip FILE.xml                                  "identical", or the first difference
//                                                               between the file and the note written back
//   nfe-dev sign FILE.xml --pfx F --senha S [--csc C --idcsc N] [--ini F]   prints the signed note
//   nfe-dev verify FILE.xml                                     "assinatura válida" or the reason
//   nfe-dev cert F.pfx --senha S                                prints the certificate's data
//   nfe-dev autorizar FILE.xml --pfx F --senha S [--ini F]     sends it, prints status and protocol
//   nfe-dev consultar KEY --pfx F --senha S [--ini F]          the authority's status of a key
//   nfe-dev cancelar FILE.xml "just" --pfx F --senha S [--ini F]  cancels an authorised note
//   nfe-dev nfce SALE_ID --db FILE [--pfx F --senha S]          the NFC-e of a stored sale, built from
//                                                               its rows (signed with a certificate)
// Exit status: 0 on success, 1 on a usage error, a raised error or (roundtrip) a difference.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <map>
#include <string>

#include "fiscal/model/KrvDFeUtil.h"
#include "fiscal/model/KrvDFe_Conversao.h"
#include "fiscal/model/pcnConversao.h"
#include "fiscal/model/pcnConversaoNFe.h"
#include "fiscal/writer/ValidadorSchemaNFe.h"
#include "fiscal/writer/pcnNFeW.h"
#include "comando_nfce.h"
#include "comandos_componente.h"
#include "escritor_json.h"
#include "fiscal/xml/KrvNFe_XmlReader.h"
#include "leitor_json.h"
#include <fstream>
#include <sstream>
#include <vector>

using namespace kv::fiscal;

namespace {

struct NomeValor {
  const char* nome;
  int valor;
};
struct Conversor {
  const char* nome;
  std::string (*f)(const std::string&);
};

template <size_t N>
int ValorDe(const std::string& a, const NomeValor (&t)[N]) {
  for (auto& nv : t)
    if (a == nv.nome) return nv.valor;
  int v = StrToIntDef(a, -1);
  if (v < 0 || v > 255) throw EKrvException("Valor de enumeração desconhecido: " + a);
  return v;
}

template <size_t N>
std::string NomeDe(int v, const NomeValor (&t)[N]) {
  for (auto& nv : t)
    if (nv.valor == v) return nv.nome;
  return std::to_string(v);
}

#include "conversoes.inc"

int Uso() {
  std::cerr << "uso: nfe-dev key --cuf N --dhemi AAAA-MM-DDThh:mm:ss --doc CNPJ/CPF --mod N --serie N --nnf N "
               "--tpemis N --cnf N [--extra N]\n"
               "     nfe-dev validate cnpj|cpf|gtin|key VALOR\n"
               "     nfe-dev validate ie UF VALOR\n"
               "     nfe-dev validate ARQUIVO.xml [--schemas PASTA]\n"
               "     nfe-dev conv FUNCAO VALOR | nfe-dev conv --list\n"
               "     nfe-dev write FIXTURE.json [--sig-stub]\n"
               "     nfe-dev read FILE.xml | nfe-dev roundtrip FILE.xml\n"
               "     nfe-dev sign FILE.xml --pfx F --senha S [--csc C --idcsc N] [--ini F]\n"
               "     nfe-dev verify FILE.xml | nfe-dev cert F.pfx --senha S\n"
               "     nfe-dev autorizar FILE.xml --pfx F --senha S [--ini F] [--schemas DIR] [--pasta DIR]\n"
               "     nfe-dev consultar CHAVE --pfx F --senha S [--ini F] [--schemas DIR]\n"
               "     nfe-dev cancelar FILE.xml \"justificativa\" --pfx F --senha S [--ini F] [--schemas DIR] [--pasta DIR]\n"
               "     nfe-dev nfce VENDA_ID --db ARQUIVO [--pfx F --senha S] [--csc C --idcsc N] [--ini F] [--schemas DIR]\n";
  return 1;
}

int Chave(int argc, char** argv) {
  std::map<std::string, std::string> a;
  for (int i = 2; i + 1 < argc; i += 2) a[argv[i]] = argv[i + 1];
  for (auto k : {"--cuf", "--dhemi", "--doc", "--mod", "--serie", "--nnf", "--tpemis", "--cnf"})
    if (!a.count(k)) return Uso();
  // The numeric code is taken as it is written: only digits, at most eight; zeros rebuild a key
  // whose code is zeros (the key routine draws a random code only when asked with none).
  const std::string& cnf = a["--cnf"];
  if (cnf.empty() || cnf.size() > 8 || !StrIsNumber(cnf)) {
    std::cerr << "--cnf inválido: \"" << cnf << "\" (o código numérico tem de 1 a 8 dígitos, sem outros caracteres)\n";
    return 1;
  }
  const int codigo = std::stoi(cnf) == 0 ? -2 : std::stoi(cnf);
  TDateTime dh = StringToDateTime(a["--dhemi"], "YYYY/MM/DD");
  std::cout << GerarChaveAcesso(std::stoi(a["--cuf"]), dh, a["--doc"], std::stoi(a["--serie"]), std::stoi(a["--nnf"]),
                                std::stoi(a["--tpemis"]), codigo, std::stoi(a["--mod"]),
                                a.count("--extra") ? std::stoi(a["--extra"]) : -1)
            << "\n";
  return 0;
}

// The whole text of a file; false (with a message) when it cannot be opened.
bool LerTexto(const char* caminho, std::string& texto) {
  std::ifstream in(caminho, std::ios::binary);
  if (!in) {
    std::cerr << "arquivo não encontrado: " << caminho << "\n";
    return false;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  texto = ss.str();
  return true;
}

// A document against the installed schemas: "valid", or each error on its own line and exit 1.
int ValidarArquivo(int argc, char** argv) {
  std::string pasta = PastaSchemasNFe();
  for (int i = 3; i + 1 < argc; i += 2)
    if (std::strcmp(argv[i], "--schemas") == 0) pasta = argv[i + 1];
  std::string texto;
  if (!LerTexto(argv[2], texto)) return 1;
  std::vector<std::string> erros;
  if (ValidarSchemaNFe(texto, pasta, erros)) {
    std::cout << "valid\n";
    return 0;
  }
  std::cout << "invalid\n";
  for (auto& e : erros) std::cout << e << "\n";
  return 1;
}

int Validar(int argc, char** argv) {
  if (argc < 3) return Uso();
  const std::string tipo = argv[2];
  static const char* const kTipos[] = {"cnpj", "cpf", "gtin", "key", "ie"};
  if (std::none_of(std::begin(kTipos), std::end(kTipos), [&](const char* t) { return tipo == t; }))
    return ValidarArquivo(argc, argv);
  if (argc < 4) return Uso();
  bool r;
  if (tipo == "cnpj")
    r = ValidarCNPJ(argv[3]);
  else if (tipo == "cpf")
    r = ValidarCPF(argv[3]);
  else if (tipo == "gtin")
    r = ValidarGTIN(argv[3]);
  else if (tipo == "key")
    r = ValidarChave(argv[3]);
  else if (tipo == "ie" && argc >= 5)
    r = ValidarIE(argv[4], argv[3]);
  else
    return Uso();
  std::cout << (r ? "true" : "false") << "\n";
  return 0;
}

int Converter(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[2], "--list") == 0) {
    for (auto& c : kConversores) std::cout << c.nome << "\n";
    return 0;
  }
  if (argc < 3) return Uso();
  const std::string valor = argc >= 4 ? argv[3] : "";
  for (auto& c : kConversores) {
    if (c.nome == std::string(argv[2])) {
      try {
        std::cout << c.f(valor) << "\n";
        return 0;
      } catch (const std::exception& e) {
        std::cout << e.what() << "\n";
        return 1;
      }
    }
  }
  std::cerr << "função desconhecida: " << argv[2] << "\n";
  return 1;
}

}  // namespace

namespace {

// The UTC offset a date-time text ends with ("-03:00"), as a fixed zone; the system zone when none.
TKrvTimeZoneConf FusoDoTexto(const std::string& xml, const std::string& tag) {
  TKrvTimeZoneConf tz;
  const std::string abre = "<" + tag + ">";
  const size_t p = xml.find(abre);
  if (p == std::string::npos) return tz;
  const size_t f = xml.find('<', p + abre.size());
  const std::string valor = xml.substr(p + abre.size(), f - p - abre.size());
  if (valor.size() == 25 && (valor[19] == '-' || valor[19] == '+')) {
    tz.ModoDeteccao = tzManual;
    tz.TimeZoneStr = valor.substr(19);
  }
  return tz;
}

// The date-times of the fixture format that carry the note's offset ("2025-05-06T10:00:00-03:00"):
// the identification's and the protocol's.
const std::pair<const char*, const char*> kDatasDaIdentificacao[] = {{"dEmi", "dhEmi"}, {"dSaiEnt", "dhSaiEnt"},
                                                                     {"dhCont", "dhCont"}};

// Takes the offset off a fixture's date-time (the reader wants the local time alone) and gives it
// back as a fixed zone; the system zone when the text has none.
TKrvTimeZoneConf TirarFuso(nlohmann::ordered_json& grupo, const char* campo) {
  TKrvTimeZoneConf tz;
  if (!grupo.is_object() || !grupo.contains(campo) || !grupo[campo].is_string()) return tz;
  const std::string valor = grupo[campo].get<std::string>();
  if (valor.size() == 25 && (valor[19] == '-' || valor[19] == '+')) {
    tz.ModoDeteccao = tzManual;
    tz.TimeZoneStr = valor.substr(19);
    grupo[campo] = valor.substr(0, 19);
  }
  return tz;
}

}  // namespace

// Writes the note of a JSON fixture. A "{chave}" in the QR-code text is replaced by the note's
// access key; --sig-stub fills the signature with placeholder values so that Signature is written.
int Escrever(int argc, char** argv) {
  if (argc < 3) return Uso();
  std::string json;
  if (!LerTexto(argv[2], json)) return 1;
  // The offsets the date-times carry (as "read" writes them) are the zones the note is written in.
  TKrvTimeZoneConf fusoNota, fusoProtocolo;
  {
    nlohmann::ordered_json j = nlohmann::ordered_json::parse(json, nullptr, false);
    if (j.is_object()) {
      if (j.contains("Ide"))
        for (auto it = std::rbegin(kDatasDaIdentificacao); it != std::rend(kDatasDaIdentificacao); ++it) {
          const TKrvTimeZoneConf tz = TirarFuso(j["Ide"], it->first);
          if (tz.ModoDeteccao == tzManual) fusoNota = tz;
        }
      if (j.contains("procNFe")) fusoProtocolo = TirarFuso(j["procNFe"], "dhRecbto");
      json = j.dump(2);
    }
  }
  TNFe nfe;
  std::vector<std::string> problemas;
  LerNFeDeJson(json, nfe, problemas);
  for (auto& p : problemas) std::cerr << "fixture: " << p << "\n";
  if (!problemas.empty()) return 1;
  // A fixture that names no layout is a new note: layout 4.00, as the fiscal component gives every
  // new note its configured layout (the writer itself writes the version the note carries).
  if (nfe.infNFe.Versao <= 0) nfe.infNFe.Versao = 4.00;
  nfe.procNFe.TimeZoneConf = fusoProtocolo;
  if (argc >= 4 && std::strcmp(argv[3], "--sig-stub") == 0) {
    nfe.signature.DigestValue = "AAAAAAAAAAAAAAAAAAAAAAAAAAA=";
    nfe.signature.SignatureValue = "AAAA";
    nfe.signature.X509Certificate = "AAAA";
  }
  TNFeXmlWriter w(nfe);
  w.TimeZoneConf = fusoNota;
  w.GerarXml();
  const auto pos = nfe.infNFeSupl.qrCode.find("{chave}");
  if (pos != std::string::npos) {
    nfe.infNFeSupl.qrCode.replace(pos, 7, ExtrairChaveAcesso(nfe.infNFe.ID));
    w.GerarXml();
  }
  std::cout << w.Document().Xml() << "\n";
  for (auto& a : w.ListaDeAlertas) std::cerr << a << "\n";
  return 0;
}

namespace {

// The note of an XML file, read by the program's reader. The file's text is kept in `texto`.
bool LerArquivo(const char* caminho, TNFe& nfe, std::string& texto) {
  if (!LerTexto(caminho, texto)) return false;
  TNFeXmlReader leitor(&nfe);
  leitor.Arquivo = texto;
  leitor.LerXml();
  return true;
}

// The text without a leading byte-order mark, XML declaration and surrounding blanks.
std::string SemDeclaracao(std::string s) {
  if (s.rfind("\xEF\xBB\xBF", 0) == 0) s.erase(0, 3);
  s = Trim(s);
  if (s.rfind("<?xml", 0) == 0) {
    const size_t f = s.find("?>");
    if (f != std::string::npos) s = Trim(s.substr(f + 2));
  }
  return s;
}

}  // namespace

int Ler(int argc, char** argv) {
  if (argc < 3) return Uso();
  TNFe nfe;
  std::string texto;
  if (!LerArquivo(argv[2], nfe, texto)) return 1;
  // The model keeps local times; each date-time of the fixture carries its offset from the file,
  // so that "write" gives the same instants back.
  nlohmann::ordered_json j = nlohmann::ordered_json::parse(EscreverNFeEmJson(nfe));
  auto comFuso = [&](nlohmann::ordered_json& grupo, const char* campo, const char* tag) {
    if (!grupo.is_object() || !grupo.contains(campo) || !grupo[campo].is_string()) return;
    const TKrvTimeZoneConf tz = FusoDoTexto(texto, tag);
    const std::string valor = grupo[campo].get<std::string>();
    if (tz.ModoDeteccao == tzManual && valor.size() == 19) grupo[campo] = valor + tz.TimeZoneStr;
  };
  if (j.contains("Ide"))
    for (const auto& [campo, tag] : kDatasDaIdentificacao) comFuso(j["Ide"], campo, tag);
  if (j.contains("procNFe")) comFuso(j["procNFe"], "dhRecbto", "dhRecbto");
  std::cout << j.dump(2) << "\n";
  return 0;
}

// Reads the file, writes the note back (in the zones its own date-times carry) and compares.
int IdaEVolta(int argc, char** argv) {
  if (argc < 3) return Uso();
  TNFe nfe;
  std::string texto;
  if (!LerArquivo(argv[2], nfe, texto)) return 1;
  nfe.procNFe.TimeZoneConf = FusoDoTexto(texto, "dhRecbto");
  TNFeXmlWriter w(nfe);
  w.TimeZoneConf = FusoDoTexto(texto, "dhEmi");
  w.GerarXml();
  const std::string a = SemDeclaracao(texto), b = SemDeclaracao(w.Document().Xml());
  for (auto& al : w.ListaDeAlertas) std::cerr << al << "\n";
  if (a == b) {
    std::cout << "identical\n";
    return 0;
  }
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  size_t linha = 1, coluna = 1;
  for (size_t k = 0; k < i; ++k) {
    if (a[k] == '\n') {
      ++linha;
      coluna = 1;
    } else {
      ++coluna;
    }
  }
  const size_t ini = i > 40 ? i - 40 : 0;
  std::cout << "first difference at byte " << i << " (line " << linha << ", column " << coluna << ")\n"
            << "  file:      ..." << a.substr(ini, i - ini + 40) << "\n"
            << "  rewritten: ..." << b.substr(ini, i - ini + 40) << "\n";
  return 1;
}

int main(int argc, char** argv) {
  if (argc < 2) return Uso();
  const std::string cmd = argv[1];
  try {
    if (cmd == "key") return Chave(argc, argv);
    if (cmd == "validate") return Validar(argc, argv);
    if (cmd == "conv") return Converter(argc, argv);
    if (cmd == "write") return Escrever(argc, argv);
    if (cmd == "read") return Ler(argc, argv);
    if (cmd == "roundtrip") return IdaEVolta(argc, argv);
    if (cmd == "sign") return argc < 3 ? Uso() : nfedev::Assinar(argc, argv);
    if (cmd == "verify") return argc < 3 ? Uso() : nfedev::Verificar(argc, argv);
    if (cmd == "autorizar") return argc < 3 ? Uso() : nfedev::Autorizar(argc, argv);
    if (cmd == "consultar") return argc < 3 ? Uso() : nfedev::Consultar(argc, argv);
    if (cmd == "cancelar") return argc < 4 ? Uso() : nfedev::Cancelar(argc, argv);
    if (cmd == "cert") return argc < 3 ? Uso() : nfedev::Certificado(argc, argv);
    if (cmd == "nfce") return argc < 3 ? Uso() : nfedev::Nfce(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  return Uso();
}
