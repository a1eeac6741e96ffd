#include "fiscal/component/KrvNFeNotasFiscais.h"

#include <iconv.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fiscal/component/KrvNFe.h"
#include "fiscal/model/KrvDFeUtil.h"

namespace kv::fiscal {

namespace {

constexpr const char* kDeclaracao = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

bool DeclaraUTF8(const std::string& s) {
  const std::string ini = LowerCase(s.substr(0, 50));
  const size_t e = ini.find("encoding");
  return e != std::string::npos && ini.find("utf-8", e) != std::string::npos;
}

// The encoding named by the text's declaration; empty when there is no declaration or it names none.
std::string EncodingDeclarado(const std::string& s) {
  if (s.rfind("<?xml", 0) != 0) return "";
  const std::string decl = s.substr(0, s.find("?>"));
  const size_t e = decl.find("encoding");
  if (e == std::string::npos) return "";
  const size_t a = decl.find_first_of("\"'", e);
  if (a == std::string::npos) return "";
  const size_t b = decl.find(decl[a], a + 1);
  return b == std::string::npos ? "" : decl.substr(a + 1, b - a - 1);
}

// The bytes of `texto`, in the encoding `origem`, as UTF-8. An encoding the system does not know, or
// bytes that are not of it, leave the text as it came.
std::string ParaUTF8(const std::string& texto, const std::string& origem) {
  iconv_t cd = iconv_open("UTF-8", origem.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return texto;
  std::string r(texto.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(texto.data());
  size_t faltam = texto.size();
  char* out = r.data();
  size_t livre = r.size();
  const size_t ok = iconv(cd, &in, &faltam, &out, &livre);
  iconv_close(cd);
  if (ok == static_cast<size_t>(-1)) return texto;
  r.resize(r.size() - livre);
  return r;
}

std::string ComDeclaracaoUTF8(const std::string& s) {
  if (DeclaraUTF8(s)) return s;
  const std::string encoding = EncodingDeclarado(s);
  std::string t = s;
  if (t.rfind("<?xml", 0) == 0) {
    const size_t f = t.find("?>");
    if (f != std::string::npos) t.erase(0, f + 2);
  }
  // A text declared in another encoding is converted: labelled UTF-8 with its own bytes, every
  // accented letter would be read as broken UTF-8.
  if (!encoding.empty()) t = ParaUTF8(t, encoding);
  return kDeclaracao + t;
}

// The text of the first element of that name, as written in the document.
std::string TextoDe(const std::string& xml, const std::string& tag) {
  return RetornarConteudoEntre(xml, "<" + tag + ">", "</" + tag + ">");
}

}  // namespace

NotaFiscal::NotaFiscal(TKrvNFe& owner)
    : FOwner(owner),
      FNFe(std::make_unique<TNFe>()),
      FWriter(std::make_unique<TNFeXmlWriter>(*FNFe)),
      FReader(std::make_unique<TNFeXmlReader>(FNFe.get())) {
  auto& c = FOwner.Configuracoes();
  TNFe& n = *FNFe;
  n.Ide.tpNF = tnSaida;
  n.Ide.indPag = ipVista;
  n.Ide.verProc = "KrvNFe";
  n.Emit.EnderEmit.xPais = "BRASIL";
  n.Emit.EnderEmit.cPais = 1058;
  n.Emit.EnderEmit.nro = "SEM NUMERO";
  n.Dest.EnderDest.xPais = "BRASIL";
  n.Dest.EnderDest.cPais = 1058;
  n.Ide.modelo = c.Geral().ModeloDFCodigo();
  n.infNFe.Versao = VersaoDFToDbl(c.Geral().VersaoDF);
  n.Ide.tpAmb = c.WebServices().Ambiente;
  n.Ide.tpEmis = c.Geral().FormaEmissao;
}

std::string NotaFiscal::NumID() const { return ExtrairChaveAcesso(FNFe->infNFe.ID); }
bool NotaFiscal::Confirmada() const { return TKrvNFe::CstatConfirmada(cStat()); }
bool NotaFiscal::Processada() const { return TKrvNFe::CstatProcessado(cStat()); }
bool NotaFiscal::Cancelada() const { return TKrvNFe::CstatCancelada(cStat()); }

void NotaFiscal::SetXMLOriginal(const std::string& xml) {
  FXMLOriginal = ComDeclaracaoUTF8(xml);
  if (XmlEstaAssinado(FXMLOriginal))
    FXMLAssinado = FXMLOriginal;
  else
    FXMLAssinado.clear();
}

const std::string& NotaFiscal::XMLAssinado() {
  if (FXMLAssinado.empty()) Assinar();
  return FXMLAssinado;
}

std::string NotaFiscal::GerarXML() {
  auto& c = FOwner.Configuracoes();
  const std::string idAnterior = FNFe->infNFe.ID;
  auto& o = FWriter->Opcoes();
  o.FormatoAlerta = c.Geral().FormatoAlerta();
  o.RetirarAcentos = c.Geral().RetirarAcentos;
  o.RetirarEspacos = c.Geral().RetirarEspacos;
  o.IdentarXML = c.Geral().IdentarXML;
  o.CamposFatObrigatorios = c.Geral().CamposFatObrigatorios;
  o.ForcarGerarTagRejeicao938 = c.Geral().ForcarGerarTagRejeicao938;
  o.ForcarGerarTagRejeicao906 = c.Geral().ForcarGerarTagRejeicao906;
  o.NormatizarMunicipios = c.Arquivos().NormatizarMunicipios;
  o.PathArquivoMunicipios = c.Arquivos().PathArquivoMunicipios;
  o.QuebraLinha = c.WebServices().QuebradeLinha;
  // The zone of the note's date-times is the configured one, copied into each writer per generation
  // rather than kept in one process-wide setting, which would race between the emission worker and
  // other threads generating documents.
  FWriter->TimeZoneConf = c.WebServices().TimeZoneConf;
  FNFe->procNFe.TimeZoneConf = c.WebServices().TimeZoneConf;
  FWriter->IdCSRT = c.RespTec().IdCSRT;
  FWriter->CSRT = c.RespTec().CSRT;
  FWriter->GerarXml();
  std::string xml = FWriter->Document().Xml();
  while (!xml.empty() && (xml.back() == '\n' || xml.back() == '\r')) xml.pop_back();
  SetXMLOriginal(std::string(kDeclaracao) + xml);
  if (!NomeArq.empty() && FNFe->infNFe.ID != idAnterior)
    NomeArq = CalcularNomeArquivoCompleto("", std::filesystem::path(NomeArq).parent_path().string());
  CopiarAlertas();
  return FXMLOriginal;
}

void NotaFiscal::CopiarAlertas() {
  Alertas.clear();
  for (const auto& a : FWriter->ListaDeAlertas) Alertas += a + "\n";
  if (!Alertas.empty()) Alertas.pop_back();
}

void NotaFiscal::Assinar() {
  TDFeSSL& ssl = FOwner.SSL();
  if (!FOwner.OnAntesDeAssinar()) ssl.ValidarCNPJCertificado(FNFe->Emit.CNPJCPF);
  GerarXML();
  const std::string assinado = ssl.Assinar(ComDeclaracaoUTF8(FXMLOriginal), "NFe", "infNFe");
  FXMLAssinado = assinado;
  FXMLOriginal = assinado;
  TSignature& sig = FNFe->signature;
  sig.URI = RetornarConteudoEntre(assinado, "<Reference URI=\"", "\"");
  sig.DigestValue = TextoDe(assinado, "DigestValue");
  sig.SignatureValue = TextoDe(assinado, "SignatureValue");
  sig.X509Certificate = TextoDe(assinado, "X509Certificate");
  if (FNFe->Ide.modelo == 65 || (FNFe->Ide.modelo == 55 && FNFe->Ide.tpImp == tiSimplificadoTipo2)) {
    FNFe->infNFeSupl.qrCode = FOwner.GetURLQRCode(*FNFe);
    if (FNFe->infNFe.Versao >= 4)
      FNFe->infNFeSupl.urlChave = FOwner.GetURLConsultaNFCe(FNFe->Ide.cUF, FNFe->Ide.tpAmb, FNFe->infNFe.Versao);
    // The supplement sits outside the signed infNFe. For speed it goes into the signed text just before
    // the signature instead of generating the whole note again: the text is byte for byte the one a new
    // generation writes (an indented document is generated again).
    const size_t assinatura = FXMLOriginal.find("<Signature");
    const std::string supl = FWriter->TextoInfNFeSupl();
    if (FOwner.Configuracoes().Geral().IdentarXML || assinatura == std::string::npos || supl.empty()) {
      GerarXML();
    } else {
      // A note signed again already carries the group of its earlier signing: it is replaced.
      const size_t antigo = FXMLOriginal.rfind("<infNFeSupl>", assinatura);
      const size_t fim = antigo == std::string::npos ? std::string::npos : FXMLOriginal.find("</infNFeSupl>", antigo);
      if (fim != std::string::npos && fim < assinatura)
        FXMLOriginal.replace(antigo, fim + std::strlen("</infNFeSupl>") - antigo, supl);
      else
        FXMLOriginal.insert(assinatura, supl);
      FXMLAssinado = FXMLOriginal;
      // The writer added the supplement's alerts (sizes of qrCode and urlChave) to its list, as a
      // new generation would.
      CopiarAlertas();
    }
  }
  auto& arq = FOwner.Configuracoes().Arquivos();
  if (arq.Salvar && !arq.SalvarApenasNFeProcessadas) {
    const std::string destino = NomeArq.empty() ? CalcularNomeArquivoCompleto() : NomeArq;
    FOwner.Gravar(destino, FXMLAssinado, "", true);
  }
}

void NotaFiscal::Validar() {
  std::string texto = FXMLAssinado.empty() ? FXMLOriginal : FXMLAssinado;
  bool ok = false;
  const TpcnVersaoDF versao = DblToVersaoDF(ok, FNFe->infNFe.Versao);
  const TLayOut layout = TKrvNFe::EhAutorizacao(versao, FNFe->Ide.modelo == 65 ? moNFCe : moNFe, FNFe->Ide.cUF)
                             ? LayNfeAutorizacao
                             : LayNfeRecepcao;
  const std::string nfe = ObterDFeXML(texto, "NFe", FOwner.GetNameSpaceURI());
  std::string detalhe;
  bool valido = false;
  if (nfe.empty()) {
    detalhe = "NFe não encontrada no XML";
  } else {
    const std::string schema = FOwner.GerarNomeArqSchema(layout, FNFe->infNFe.Versao);
    valido = FOwner.SSL().Validar(nfe, schema, detalhe);
  }
  if (valido) return;
  ErroValidacao = "Falha na validação dos dados da nota: " + std::to_string(FNFe->Ide.nNF) + "\r\n" + Alertas;
  ErroValidacaoCompleto = ErroValidacao + "\r\n" + detalhe;
  throw EKrvNFeException(FOwner.Configuracoes().Geral().ExibirErroSchema ? ErroValidacaoCompleto : ErroValidacao);
}

bool NotaFiscal::LerXML(const std::string& xml) {
  SetXMLOriginal(xml);
  FReader->Arquivo = FXMLOriginal;
  FReader->LerXml();
  return true;
}

std::string NotaFiscal::NomeArquivoPadrao() const {
  const std::string id = NumID();
  if (id.empty()) throw EKrvNFeException("ID Inválido. Impossível Salvar XML");
  return id + "-nfe.xml";
}

std::string NotaFiscal::PathArquivoPadrao() {
  auto& arq = FOwner.Configuracoes().Arquivos();
  const TDateTime data = arq.EmissaoPathNFe ? FNFe->Ide.dEmi : NowLocal();
  std::string p = Trim(arq.GetPathNFe(data, FNFe->Emit.CNPJCPF, FNFe->Emit.IE, FNFe->Ide.modelo));
  if (!p.empty() && p.back() != '/') p += '/';
  return p;
}

std::string NotaFiscal::CalcularNomeArquivoCompleto(const std::string& nomeArquivo, const std::string& pathArquivo) {
  const std::string nome = nomeArquivo.empty() ? NomeArquivoPadrao() : nomeArquivo;
  if (!std::filesystem::path(nome).parent_path().empty()) return nome;
  std::string pasta;
  if (pathArquivo.empty()) {
    pasta = PathArquivoPadrao();
  } else {
    pasta = Trim(pathArquivo);
    // A folder of blanks is no folder: the bare name (and no root "/"), which Gravar puts in PathSalvar.
    if (!pasta.empty() && pasta.back() != '/') pasta += '/';
  }
  return pasta + nome;
}

bool NotaFiscal::GravarXML(const std::string& nomeArquivo, const std::string& pathArquivo) {
  if (FXMLOriginal.empty()) GerarXML();
  NomeArq = CalcularNomeArquivoCompleto(nomeArquivo, pathArquivo);
  return FOwner.Gravar(NomeArq, FXMLOriginal, "", true);
}

// ================================================================================ collection

NotaFiscal& TNotasFiscais::Add() {
  FItens.push_back(std::make_unique<NotaFiscal>(FOwner));
  return *FItens.back();
}

NotaFiscal& TNotasFiscais::Items(size_t i) {
  if (i >= FItens.size()) throw EKrvNFeException("Índice fora dos limites da lista (" + std::to_string(i) + ")");
  return *FItens[i];
}

void TNotasFiscais::GerarNFe() {
  for (auto& n : FItens) n->GerarXML();
}

void TNotasFiscais::Assinar() {
  for (auto& n : FItens) n->Assinar();
}

void TNotasFiscais::Validar() {
  for (auto& n : FItens) n->Validar();
}

bool TNotasFiscais::GravarXML(const std::string& pathNomeArquivo) {
  bool r = true;
  const std::filesystem::path p(pathNomeArquivo);
  for (auto& n : FItens) {
    if (!r) break;
    r = n->GravarXML(p.filename().string(), p.parent_path().string());
  }
  return r;
}

bool TNotasFiscais::LoadFromFile(const std::string& caminhoArquivo, bool gerarNFe) {
  std::ifstream in(caminhoArquivo, std::ios::binary);
  if (!in) throw EKrvNFeException("Arquivo: " + caminhoArquivo + " não encontrado");
  std::ostringstream ss;
  ss << in.rdbuf();
  std::string texto = ss.str();
  if (texto.rfind("\xEF\xBB\xBF", 0) == 0) texto.erase(0, 3);
  if (texto.find("<?xml") == std::string::npos) texto = kDeclaracao + texto;
  const size_t antes = FItens.size();
  const bool r = LoadFromString(texto, gerarNFe);
  if (r)
    for (size_t i = antes; i < FItens.size(); ++i) FItens[i]->NomeArq = caminhoArquivo;
  return r;
}

bool TNotasFiscais::LoadFromString(const std::string& xml, bool gerarNFe) {
  std::string resto = xml;
  if (resto.rfind("\xEF\xBB\xBF", 0) == 0) resto.erase(0, 3);
  if (resto.rfind("<?xml", 0) == 0) {
    const size_t f = resto.find("?>");
    if (f != std::string::npos) resto.erase(0, f + 2);
  }
  while (resto.find("</NFe>") != std::string::npos) {
    std::string peca;
    std::string fecha = "</nfeProc>", abre = "<nfeProc";
    if (resto.find(fecha) == std::string::npos) {
      fecha = "</procNFe>";
      abre = "<procNFe";
    }
    const size_t f = resto.find(fecha);
    if (f != std::string::npos && resto.find(abre) != std::string::npos) {
      const size_t a = resto.find(abre);
      peca = resto.substr(a, f + fecha.size() - a);
      resto = Trim(resto.substr(f + fecha.size()));
    } else {
      const size_t a = resto.find("<NFe");
      const size_t e = resto.find("</NFe>");
      if (a == std::string::npos || a > e) break;
      peca = resto.substr(a, e + 6 - a);
      resto = Trim(resto.substr(e + 6));
    }
    NotaFiscal& n = Add();
    n.LerXML(peca);
    // A signed note (and an authorised one above all) keeps the bytes it was signed with: only an
    // unsigned draft is rebuilt from the model.
    if (gerarNFe && !XmlEstaAssinado(n.XMLOriginal())) n.GerarXML();
  }
  return !FItens.empty();
}

}  // namespace kv::fiscal
