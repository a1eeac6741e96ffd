/*
 * Passes the host's settings on to the component and works out the folders and endpoint text it
 * uses. A setter with a counterpart in the security facade stores the value and forwards it at
 * once, reaching the facade through the tree's owner; a tree without an owner just stores.
 * Back-end choices are also read back, so the tree holds what the facade settled on. Folder
 * getters fill an unset path on first use, and GetPath builds the dated or per-company folders
 * below it. Criar has to run before any group is used, since the groups do not exist until then.
 */
#include "fiscal/component/KrvDFeConfiguracoes.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fiscal/component/KrvDFe.h"

namespace kv::fiscal {

namespace {

constexpr const char* kFormatoPadrao = "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.";

// The included file is the initialiser itself, so it has to expand to string literals alone; the
// semicolon follows on its own line.
const char* kTabelaEmbutida =
#include "fiscal/component/tabela_servicos.inc"
    ;

// Appends a folder part: trims, adds the separator when missing, then the part.
void Anexar(std::string& pasta, const std::string& parte) {
  // Trimming comes first so that a trailing blank does not hide an existing separator: "/docs/ "
  // plus "2024" gives "/docs/2024". The result has no trailing slash, which lets the next call add
  // one.
  pasta = Trim(pasta);
  if (pasta.empty() || pasta.back() != '/') pasta += '/';
  pasta += parte;
}

}  // namespace

// A non-empty KORVESSA_HOME wins; otherwise the folder lies below HOME, or below the current
// directory when HOME is unset. Both branches leave at least one character in p, which the call to
// back() relies on. Example: KORVESSA_HOME=/srv/kv gives "/srv/kv/".
std::string PastaAplicacao() {
  std::string p;
  if (const char* h = std::getenv("KORVESSA_HOME"); h && *h) {
    p = h;
  } else {
    const char* home = std::getenv("HOME");
    p = std::string(home ? home : ".") + "/.local/share/korvessa-local";
  }
  if (p.back() != '/') p += '/';
  return p;
}

// The built-in table carries the addresses the tax authorities publish for the NFC-e: each
// authorising state's web services, the SVRS services of the states that authorise there, and every
// state's QR-code page and consultation address. A ZAZaZOzAvodozav.ini in the data folder replaces it
// as a whole, so a shop can follow an authority's move before the program is updated.
const std::string& TabelaServicosEmbutida() {
  // Built on the first call and kept until the program ends, so callers may hold the reference.
  static const std::string t = kTabelaEmbutida;
  return t;
}

// ==================================================================================== Geral

void TGeralConf::SetSSLLib(TSSLLib v) {
  // Each of the three setters below recomputes the overall choice. Holding that back keeps
  // half-applied sets, such as a new crypt library beside the old HTTP one, from being classified
  // on the way.
  FSuspenderRecalculo = true;
  try {
    switch (v) {
      case libNone:
        SetSSLCryptLib(cryNone);
        SetSSLHttpLib(httpNone);
        SetSSLXmlSignLib(xsNone);
        break;
      case libOpenSSL:
        SetSSLCryptLib(cryOpenSSL);
        SetSSLHttpLib(httpOpenSSL);
        SetSSLXmlSignLib(xsLibXml2);
        break;
      case libCapicom:
        SetSSLCryptLib(cryCapicom);
        SetSSLHttpLib(httpWinINet);
        SetSSLXmlSignLib(xsMsXmlCapicom);
        break;
      case libCapicomDelphiSoap:
        SetSSLCryptLib(cryCapicom);
        SetSSLHttpLib(httpIndy);
        SetSSLXmlSignLib(xsMsXmlCapicom);
        break;
      case libWinCrypt:
        SetSSLCryptLib(cryWinCrypt);
        SetSSLHttpLib(httpWinHttp);
        SetSSLXmlSignLib(xsLibXml2);
        break;
      case libCustom:
        // A custom choice leaves the three parts as they are and just records the label.
        break;
    }
  } catch (...) {
    // A setter may fail after earlier ones took effect. The flag is cleared first, since the
    // recalculation returns at once while it is set; the label then describes the parts really in
    // force before the error goes on to the caller.
    FSuspenderRecalculo = false;
    AtualizarSSLLib();
    throw;
  }
  FSuspenderRecalculo = false;
  FSSLLib = v;
}

// Derives the overall choice from the three parts. The rows mirror the cases of SetSSLLib, so a
// change to one belongs in both. Example: cryOpenSSL, httpOpenSSL and xsLibXml2 give libOpenSSL;
// switching just the HTTP part to httpWinHttp matches no row and leaves libCustom.
void TGeralConf::AtualizarSSLLib() {
  if (FSuspenderRecalculo) return;
  struct Linha {
    TSSLLib lib;
    TSSLCryptLib c;
    TSSLHttpLib h;
    TSSLXmlSignLib x;
  };
  static const Linha tabela[] = {{libNone, cryNone, httpNone, xsNone},
                                 {libOpenSSL, cryOpenSSL, httpOpenSSL, xsLibXml2},
                                 {libCapicom, cryCapicom, httpWinINet, xsMsXmlCapicom},
                                 {libCapicomDelphiSoap, cryCapicom, httpIndy, xsMsXmlCapicom},
                                 {libWinCrypt, cryWinCrypt, httpWinHttp, xsLibXml2}};
  FSSLLib = libCustom;
  for (const auto& l : tabela)
    if (l.c == FSSLCryptLib && l.h == FSSLHttpLib && l.x == FSSLXmlSignLib) FSSLLib = l.lib;
}

void TGeralConf::SetSSLCryptLib(TSSLCryptLib v) {
  if (TDFeSSL* s = FConfiguracoes.SSL()) {
    s->SetSSLCryptLib(v);
    // The facade may hold something other than what was asked for, so its own answer is what gets
    // stored.
    v = s->SSLCryptLib();
  }
  FSSLCryptLib = v;
  AtualizarSSLLib();
}

void TGeralConf::SetSSLHttpLib(TSSLHttpLib v) {
  if (TDFeSSL* s = FConfiguracoes.SSL()) {
    s->SetSSLHttpLib(v);
    v = s->SSLHttpLib();
  }
  FSSLHttpLib = v;
  AtualizarSSLLib();
}

void TGeralConf::SetSSLXmlSignLib(TSSLXmlSignLib v) {
  if (TDFeSSL* s = FConfiguracoes.SSL()) {
    try {
      s->SetSSLXmlSignLib(v);
    } catch (...) {
      // When the facade refuses the choice, the field still takes the value the facade holds now,
      // so both agree before the error is passed on.
      FSSLXmlSignLib = s->SSLXmlSignLib();
      AtualizarSSLLib();
      throw;
    }
    v = s->SSLXmlSignLib();
  }
  FSSLXmlSignLib = v;
  AtualizarSSLLib();
}

// A custom format counts when it contains at least one known placeholder; otherwise the alert
// would lose every detail of the error, so the default is used. Example: "%MSG%" is accepted,
// "Erro" is not.
std::string TGeralConf::FormatoAlerta() const {
  if (FFormatoAlerta.empty()) return kFormatoPadrao;
  for (const char* p : {"%TAGNIVEL%", "%TAG%", "%ID%", "%MSG%", "%DESCRICAO%"})
    if (FFormatoAlerta.find(p) != std::string::npos) return FFormatoAlerta;
  return kFormatoPadrao;
}

void TGeralConfNFe::SetIdCSC(const std::string& v) {
  if (v == FIdCSC) return;
  const std::string t = Trim(v);
  // Text that is not a number becomes 0 and is stored as "000000". Examples: "12" becomes
  // "000012", and "1234567" stays as it is.
  const int64_t n = StrIsNumber(t) ? StrToInt64Def(t, 0) : 0;
  // Padded to six digits, never cut: a longer id is another token at the authority, and the QR
  // code's hash would then be checked against the wrong CSC.
  const std::string numero = std::to_string(n);
  FIdCSC = numero.size() >= 6 ? numero : IntToStrZero(n, 6);
}

// ============================================================================== WebServices

void TWebServicesConf::SetUF(const std::string& v) {
  static const std::pair<const char*, int> ufs[] = {
      {"AC", 12}, {"AL", 27}, {"AP", 16}, {"AM", 13}, {"BA", 29}, {"CE", 23}, {"DF", 53}, {"ES", 32}, {"GO", 52},
      {"MA", 21}, {"MT", 51}, {"MS", 50}, {"MG", 31}, {"PA", 15}, {"PB", 25}, {"PR", 41}, {"PE", 26}, {"PI", 22},
      {"RJ", 33}, {"RN", 24}, {"RS", 43}, {"RO", 11}, {"RR", 14}, {"SC", 42}, {"SP", 35}, {"SE", 28}, {"TO", 17}};
  // The match is exact and in capitals. An unknown code such as "sp" changes nothing, so the
  // previous state and its number stay together.
  for (const auto& [sigla, codigo] : ufs) {
    if (v == sigla) {
      FUF = v;
      FUFCodigo = codigo;
      return;
    }
  }
}

void TWebServicesConf::SetProxyHost(const std::string& v) {
  // Setting the value already held stops here, so the facade is not touched; the setters below
  // follow the same pattern.
  if (v == FProxyHost) return;
  FProxyHost = v;
  if (TDFeSSL* s = FConfiguracoes.SSL()) s->ProxyHost = v;
}
void TWebServicesConf::SetProxyPort(const std::string& v) {
  if (v == FProxyPort) return;
  FProxyPort = v;
  if (TDFeSSL* s = FConfiguracoes.SSL()) s->ProxyPort = v;
}
void TWebServicesConf::SetProxyUser(const std::string& v) {
  if (v == FProxyUser) return;
  FProxyUser = v;
  if (TDFeSSL* s = FConfiguracoes.SSL()) s->ProxyUser = v;
}
void TWebServicesConf::SetProxyPass(const std::string& v) {
  if (v == FProxyPass) return;
  FProxyPass = v;
  if (TDFeSSL* s = FConfiguracoes.SSL()) s->ProxyPass = v;
}
void TWebServicesConf::SetTimeOut(int v) {
  if (v == FTimeOut) return;
  FTimeOut = v;
  if (TDFeSSL* s = FConfiguracoes.SSL()) s->TimeOut = v;
}
void TWebServicesConf::SetTimeOutPorThread(bool v) {
  if (v == FTimeOutPorThread) return;
  FTimeOutPorThread = v;
  if (TDFeSSL* s = FConfiguracoes.SSL()) s->TimeOutPorThread = v;
}
void TWebServicesConf::SetSSLType(TSSLType v) {
  if (v == FSSLType) return;
  FSSLType = v;
  if (TDFeSSL* s = FConfiguracoes.SSL()) s->SSLType = v;
}

// Replaces Params with the table text cut into lines, ready for an INI reader. A file that exists
// but cannot be opened raises an error instead of quietly falling back to the built-in addresses.
void TWebServicesConf::LerParams() {
  std::string texto;
  const std::string arquivo = Trim(FConfiguracoes.Arquivos().IniServicos());
  if (!arquivo.empty() && std::filesystem::is_regular_file(arquivo)) {
    std::ifstream in(arquivo, std::ios::binary);
    if (!in) throw EKrvDFeException("Não foi possível ler o arquivo " + arquivo);
    std::ostringstream ss;
    ss << in.rdbuf();
    texto = ss.str();
  }
  // An empty file gives nothing: the built-in table serves, as when there is no file.
  if (texto.empty()) texto = TabelaServicosEmbutida();
  // Both LF and CRLF endings are accepted. The loop condition includes the end position, so text
  // ending in a newline yields one last empty line: "a\n" gives "a" and "".
  Params.clear();
  size_t p = 0;
  while (p <= texto.size()) {
    const size_t f = texto.find('\n', p);
    std::string l = texto.substr(p, f == std::string::npos ? std::string::npos : f - p);
    if (!l.empty() && l.back() == '\r') l.pop_back();
    Params.push_back(l);
    if (f == std::string::npos) break;
    p = f + 1;
  }
}

// ============================================================================== Certificados

void TCertificadosConf::SetURLPFX(const std::string& v) {
  if (v == FURLPFX) return;
  FURLPFX = v;
  if (TDFeSSL* s = FConfiguracoes.SSL()) s->SetURLPFX(v);
}
void TCertificadosConf::SetArquivoPFX(const std::string& v) {
  if (v == FArquivoPFX) return;
  FArquivoPFX = v;
  if (TDFeSSL* s = FConfiguracoes.SSL()) s->SetArquivoPFX(v);
}
void TCertificadosConf::SetDadosPFX(const std::string& v) {
  if (v == FDadosPFX) return;
  FDadosPFX = v;
  if (TDFeSSL* s = FConfiguracoes.SSL()) s->SetDadosPFX(v);
}
void TCertificadosConf::SetNumeroSerie(const std::string& v) {
  // Serial numbers are often pasted in spaced groups, so blanks and tabs go and letters are raised
  // before comparing: "0a 1b" and "0A1B" count as the same number.
  std::string n;
  for (char c : v)
    if (c != ' ' && c != '\t') n += c;
  n = Trim(UpperCase(n));
  if (n == FNumeroSerie) return;
  FNumeroSerie = n;
  if (TDFeSSL* s = FConfiguracoes.SSL()) s->SetNumeroSerie(n);
}
void TCertificadosConf::SetSenha(const std::string& v) {
  // Scrambling the new password with the current key and comparing the results detects an
  // unchanged one without unscrambling the stored text.
  if (!FSenha.empty() && EmbaralharSenha(v, FK) == FSenha) return;
  if (FSenha.empty() && v.empty()) return;
  // The key has to be replaced before scrambling, because Senha() applies the same function with
  // FK to get the password back. The facade receives the plain value.
  FK = ChaveDeEmbaralhamento();
  FSenha = EmbaralharSenha(v, FK);
  if (TDFeSSL* s = FConfiguracoes.SSL()) s->SetSenha(v);
}

// ================================================================================= Arquivos

std::string TArquivosConf::PastaPadrao(std::string& valor, const std::string& sufixo) {
  // The parameter is a reference to the field, so the default is written back and later calls
  // return it even if the environment changes. Without an owner an empty path stays empty.
  // Example: "/srv/notas" becomes "/srv/notas/".
  if (valor.empty() && FConfiguracoes.Owner()) valor = PastaAplicacao() + sufixo;
  valor = Trim(valor);
  if (!valor.empty() && valor.back() != '/') valor += '/';
  return valor;
}

std::string TArquivosConf::PathSalvar() { return PastaPadrao(FPathSalvar, "Docs"); }
std::string TArquivosConf::PathSchemas() { return PastaPadrao(FPathSchemas, "Schemas"); }

std::string TArquivosConf::IniServicos() {
  // The name depends on ResourceName, which therefore has to be set before the first call; the
  // result is then kept.
  if (FIniServicos.empty() && FConfiguracoes.Owner())
    FIniServicos = PastaAplicacao() + FConfiguracoes.WebServices().ResourceName + ".ini";
  return FIniServicos;
}

void TArquivosConf::SetSepararPorMes(bool v) {
  FSepararPorMes = v;
  // Day folders sit inside month folders, so turning months off turns days off too, and turning
  // days on below turns months on.
  if (!v) FSepararPorDia = false;
}

void TArquivosConf::SetSepararPorDia(bool v) {
  FSepararPorDia = v;
  if (v) FSepararPorMes = true;
}

std::string TArquivosConf::GetPath(const std::string& APath, const std::string& ALiteral, const std::string& CNPJ,
                                   const std::string& IE, TDateTime Data, const std::string& ModeloDescr) {
  std::string pasta = APath.empty() ? PathSalvar() : APath;
  // An order given by the host is used as it stands. An empty one is filled from the flags and
  // kept, in the sequence CNPJ, IE, model, date, literal.
  if (OrdenacaoPath.empty()) {
    if (SepararPorCNPJ) OrdenacaoPath.push_back(opCNPJ);
    if (SepararPorIE) OrdenacaoPath.push_back(opIE);
    if (SepararPorModelo) OrdenacaoPath.push_back(opModelo);
    if (SepararPorAno || SepararPorMes() || SepararPorDia()) OrdenacaoPath.push_back(opData);
    if (AdicionarLiteral) OrdenacaoPath.push_back(opLiteral);
  }
  TKrvDFe* dono = FConfiguracoes.Owner();
  for (TTagOrdenacaoPath item : OrdenacaoPath) {
    switch (item) {
      case opCNPJ: {
        std::string doc = UpperCase(OnlyAlphaNum(CNPJ));
        // Without a CNPJ the certificate's is used; when it cannot be loaded, the error goes to the caller.
        if (doc.empty() && dono) doc = UpperCase(OnlyAlphaNum(dono->SSL().CertCNPJ()));
        if (!doc.empty()) Anexar(pasta, doc);
        break;
      }
      case opIE: {
        const std::string ie = OnlyNumber(IE);
        if (!ie.empty()) Anexar(pasta, ie);
        break;
      }
      case opModelo: {
        std::string m = ModeloDescr;
        if (m.empty() && dono) m = dono->GetNomeModeloDFe();
        Anexar(pasta, m);
        break;
      }
      case opData: {
        // A zero date means now. For 7 March 2024 with day folders on, the parts are "2024/03/07"
        // when years are separated and "202403/07" when they are not, so the month folder still
        // tells years apart.
        const TDateTimeParts d = DecodeDateTime(Data == 0 ? NowLocal() : Data);
        const std::string ano = IntToStrZero(d.year, 4), mes = IntToStrZero(d.month, 2);
        if (SepararPorAno) Anexar(pasta, ano);
        if (SepararPorMes()) {
          Anexar(pasta, SepararPorAno ? mes : ano + mes);
          if (SepararPorDia()) Anexar(pasta, IntToStrZero(d.day, 2));
        }
        break;
      }
      case opLiteral:
        // Skipped when the path already ends in the literal, so a base of "/notas/NFe" does not
        // become "/notas/NFe/NFe".
        if (!ALiteral.empty() &&
            !(pasta.size() >= ALiteral.size() && pasta.compare(pasta.size() - ALiteral.size(), ALiteral.size(),
                                                               ALiteral) == 0))
          Anexar(pasta, ALiteral);
        break;
      case opNenhum:
        break;
    }
  }
  // With an error code the filesystem calls report failure without throwing, and the path is
  // returned either way; a caller learns of a missing folder when it writes there.
  std::error_code ec;
  if (!pasta.empty() && !std::filesystem::exists(pasta, ec)) std::filesystem::create_directories(pasta, ec);
  return pasta;
}

std::string TArquivosConfNFe::GetPathNFe(TDateTime Data, const std::string& CNPJ, const std::string& IE,
                                        int Modelo) {
  // The name serves as both literal and model folder. A model other than 55, 65 or 0 leaves it
  // empty: no literal is added, and GetPath asks the owner for the model name.
  std::string m;
  if (Modelo == 55)
    m = "NFe";
  else if (Modelo == 65)
    m = "NFCe";
  else if (Modelo == 0)
    m = FConfiguracoes.Owner() ? FConfiguracoes.Owner()->GetNomeModeloDFe() : "NFe";
  return GetPath(PathNFe, m, CNPJ, IE, Data, m);
}

std::string TArquivosConfNFe::GetPathEvento(TKrvTipoEvento tipoEvento, const std::string& CNPJ,
                                           const std::string& IE, TDateTime Data) {
  std::string pasta = GetPath(PathEvento, "Evento", CNPJ, IE, Data, "");
  if (AdicionarLiteral) {
    // The event type goes one level below the folder GetPath has just created, so this deeper
    // folder needs its own creation step.
    Anexar(pasta, TpEventoToLiteral(tipoEvento));
    std::error_code ec;
    std::filesystem::create_directories(pasta, ec);
  }
  return pasta;
}

// ============================================================================== tree

// The owner is typed as a component (or none), so an owner of another kind cannot be passed and there
// is no wrong-owner error to raise.
TConfiguracoes::TConfiguracoes(TKrvDFe* owner) : FOwner(owner) {}

// Kept out of the constructor because virtual calls made there would not reach a derived class's
// CriarGeral and CriarArquivos. AposCriar comes last, as an override may change the finished
// groups, as the NF-e tree does with ResourceName.
void TConfiguracoes::Criar() {
  FGeral = CriarGeral();
  FWebServices = std::make_unique<TWebServicesConf>(*this);
  FCertificados = std::make_unique<TCertificadosConf>(*this);
  FArquivos = CriarArquivos();
  FRespTec = std::make_unique<TRespTecConf>();
  AposCriar();
}

// Looked up on each call, not stored; the setters test for null, which is what lets a tree live
// without a component.
TDFeSSL* TConfiguracoes::SSL() const { return FOwner ? &FOwner->SSL() : nullptr; }

}  // namespace kv::fiscal
