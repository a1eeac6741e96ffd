/*
 * Turns command-line arguments into calls on the fiscal component, prints the outcome and returns
 * 0 or 1 as exit status. Signing, authorising and cancelling share one path: options go into a
 * map, the map configures a fresh TKrvNFe, and the loaded note then sets model, state, environment
 * and zone before the action runs. Consulting has no file, so it takes model and state from the
 * access key. Autorizar and Cancelar catch exceptions from sending and still print the reply
 * fields; elsewhere they go up to the caller.
 */
#include "comandos_componente.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "fiscal/component/KrvNFe.h"
#include "fiscal/component/KrvNFeWebServices.h"

using namespace kv::fiscal;

namespace nfedev {

namespace {

// Pairs each "--name" from position `inicio` on with the argument after it, whatever that looks
// like. A name in last place has no value and is dropped: "--pfx a.pfx --senha" yields only --pfx.
// Repeated names keep the last value, and loose words are skipped.
std::map<std::string, std::string> Opcoes(int argc, char** argv, int inicio) {
  std::map<std::string, std::string> o;
  for (int i = inicio; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--", 0) == 0 && i + 1 < argc) o[a] = argv[++i];
  }
  return o;
}

// Binary mode keeps the bytes as stored, line endings included, which matters when a signature is
// checked over the text. On failure `texto` is left as it was.
bool LerArquivo(const std::string& caminho, std::string& texto) {
  std::ifstream in(caminho, std::ios::binary);
  if (!in) {
    std::cerr << "arquivo não encontrado: " << caminho << "\n";
    return false;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  texto = ss.str();
  return true;
}

std::string Data(TDateTime d) { return FormatDateTime("dd/mm/yyyy hh:nn:ss", d); }

// The component with the options every command shares.
void Configurar(TKrvNFe& c, std::map<std::string, std::string>& o) {
  auto& cfg = c.Configuracoes();
  cfg.Geral().SetSSLLib(libOpenSSL);
  // Nothing is written to disk unless --pasta, handled last, turns saving back on together with
  // its folder.
  cfg.Arquivos().Salvar = false;
  // Indexing the map inserts an empty entry for a missing option, so a later count("--pfx") would
  // be 1. Tests for a missing certificate therefore have to run before this function.
  cfg.Certificados().SetArquivoPFX(o["--pfx"]);
  cfg.Certificados().SetSenha(o["--senha"]);
  if (o.count("--csc")) cfg.Geral().SetCSC(o["--csc"]);
  cfg.Geral().SetIdCSC(o.count("--idcsc") ? o["--idcsc"] : "1");
  if (o.count("--ini")) cfg.Arquivos().SetIniServicos(o["--ini"]);
  if (o.count("--schemas")) cfg.Arquivos().SetPathSchemas(o["--schemas"]);
  if (o.count("--pasta")) {
    cfg.Arquivos().SetPathSalvar(o["--pasta"]);
    cfg.Arquivos().Salvar = true;
  }
}

// Model, state, environment and time zone of the loaded note.
void AjustarAoDocumento(TKrvNFe& c, NotaFiscal& n) {
  auto& cfg = c.Configuracoes();
  cfg.Geral().SetModeloDF(n.NFe().Ide.modelo == 65 ? moNFCe : moNFe);
  cfg.WebServices().SetUF(CodigoUFParaUF(n.NFe().Ide.cUF));
  cfg.WebServices().Ambiente = n.NFe().Ide.tpAmb;
  // The note's own date-times keep the offset they were written with.
  const std::string dh = RetornarConteudoEntre(n.XMLOriginal(), "<dhEmi>", "</dhEmi>");
  // Only a text of 25 characters has a full offset: "2025-03-10T10:00:00-03:00" is 19 of date and
  // time plus 6 of offset, so substr(19) gives "-03:00". With any other length the zone settings
  // stay as they were.
  if (dh.size() == 25) {
    cfg.WebServices().TimeZoneConf.ModoDeteccao = tzManual;
    cfg.WebServices().TimeZoneConf.TimeZoneStr = dh.substr(19);
  }
}

// The file's first note, with the component set to its model, state, environment and zone.
NotaFiscal* CarregarNota(TKrvNFe& c, const char* arquivo) {
  if (!c.NotasFiscais().LoadFromFile(arquivo)) {
    std::cerr << "nenhuma NF-e no arquivo " << arquivo << "\n";
    return nullptr;
  }
  // The pointer handed back refers to an item held by the component, so `c` must outlive its use.
  NotaFiscal& n = c.NotasFiscais()[0];
  AjustarAoDocumento(c, n);
  return &n;
}

// Checks that both options were given, not that their values work; a wrong file or password shows
// up later, in the component.
bool TemCertificado(std::map<std::string, std::string>& o, const char* uso) {
  if (o.count("--pfx") && o.count("--senha")) return true;
  std::cerr << uso;
  return false;
}

}  // namespace

int Assinar(int argc, char** argv) {
  if (argc < 3) return 1;
  // Position 2 is the file, so options start at 3.
  auto o = Opcoes(argc, argv, 3);
  if (!o.count("--pfx") || !o.count("--senha")) {
    std::cerr << "uso: nfe-dev sign ARQUIVO --pfx ARQUIVO.pfx --senha SENHA [--csc CSC --idcsc N] [--ini ARQUIVO]\n";
    return 1;
  }
  TKrvNFe c;
  Configurar(c, o);
  NotaFiscal* nota = CarregarNota(c, argv[2]);
  if (!nota) return 1;
  NotaFiscal& n = *nota;
  n.Assinar();
  std::cout << n.XMLAssinado() << "\n";
  return 0;
}

int Verificar(int argc, char** argv) {
  if (argc < 3) return 1;
  std::string xml;
  if (!LerArquivo(argv[2], xml)) return 1;
  TKrvNFe c;
  c.Configuracoes().Geral().SetSSLLib(libOpenSSL);
  // Names the element whose signature is checked. The event is chosen only when the text has
  // "<infEvento" and no "<infNFe"; a text with both, or with neither, is checked as a note.
  const std::string inf = xml.find("<infEvento") != std::string::npos && xml.find("<infNFe") == std::string::npos
                              ? "infEvento"
                              : "infNFe";
  std::string msg;
  if (c.SSL().VerificarAssinatura(xml, msg, inf)) {
    std::cout << "assinatura válida\n";
    return 0;
  }
  std::cout << msg << "\n";
  return 1;
}

int Certificado(int argc, char** argv) {
  if (argc < 3) return 1;
  auto o = Opcoes(argc, argv, 3);
  TKrvNFe c;
  c.Configuracoes().Geral().SetSSLLib(libOpenSSL);
  TDFeSSL& s = c.SSL();
  // File and password have to be set before CarregarCertificado, and the data is read after it.
  // Without --senha the password is the empty string.
  s.SetArquivoPFX(argv[2]);
  s.SetSenha(o["--senha"]);
  s.CarregarCertificado();
  const TDadosCertificado& d = s.DadosCertificado();
  std::cout << "Titular: " << d.SubjectName() << "\n"
            << "Razão social: " << d.RazaoSocial << "\n"
            << "CNPJ: " << d.CNPJ << "\n"
            << "Emissor: " << d.IssuerName() << "\n"
            << "Certificadora: " << d.Certificadora << "\n"
            << "Número de série: " << d.NumeroSerie << "\n"
            << "Impressão digital (SHA-1): " << d.ThumbPrint << "\n"
            << "Válido de: " << Data(d.DataInicioValidade) << "\n"
            << "Válido até: " << Data(d.DataVenc) << "\n"
            << "Tipo: " << (d.Tipo == tpcA1 ? "A1" : d.Tipo == tpcA3 ? "A3" : "desconhecido") << "\n"
            << "Vencido: " << (d.DataVenc < NowLocal() ? "sim" : "não") << "\n";
  return 0;
}

// With no argument at position 2 the option map is empty too, so the certificate test returns
// before argv[2] is read.
int Autorizar(int argc, char** argv) {
  auto o = Opcoes(argc, argv, 3);
  if (!TemCertificado(o, "uso: nfe-dev autorizar ARQUIVO --pfx F --senha S [--ini F] [--schemas DIR] [--csc C --idcsc N] "
                         "[--lote N] [--pasta DIR]\n"))
    return 1;
  TKrvNFe c;
  Configurar(c, o);
  NotaFiscal* nota = CarregarNota(c, argv[2]);
  if (!nota) return 1;
  NotaFiscal& n = *nota;
  // The cast to a reference raises std::bad_cast if the object is of another type, so no null test
  // follows.
  auto& ws = dynamic_cast<TWebServices&>(*c.WebServices);
  int status = 0;
  // A failed send does not end the command: the message goes to stderr, the status becomes 1, and
  // the lines below still print what the component holds. The exit status depends on whether
  // Enviar raised, not on cStat.
  try {
    c.Enviar(o.count("--lote") ? o["--lote"] : std::string("1"), false, true);
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    status = 1;
  }
  std::cout << "cStat: " << ws.Enviar.cStat << "\n"
            << "xMotivo: " << ws.Enviar.xMotivo << "\n"
            << "chave: " << n.NumID() << "\n"
            << "protocolo: " << n.NFe().procNFe.nProt << "\n";
  // The receipt time is shown only when there is a protocol and sending raised nothing.
  if (!n.NFe().procNFe.nProt.empty() && !status) std::cout << "recebimento: " << Data(n.NFe().procNFe.dhRecbto) << "\n";
  return status;
}

int Consultar(int argc, char** argv) {
  auto o = Opcoes(argc, argv, 3);
  if (!TemCertificado(o, "uso: nfe-dev consultar CHAVE --pfx F --senha S [--ini F] [--schemas DIR]\n")) return 1;
  TKrvNFe c;
  Configurar(c, o);
  auto& ws = dynamic_cast<TWebServices&>(*c.WebServices);
  ws.Consulta.SetNFeChave(argv[2]);
  // The key is read back from the service object, and that form supplies both model and state, the
  // part AjustarAoDocumento does for commands that load a note.
  const std::string chave = ws.Consulta.NFeChave();
  c.Configuracoes().Geral().SetModeloDF(ws.Consulta.ModeloPelaChave(chave));
  c.Configuracoes().WebServices().SetUF(CodigoUFParaUF(ExtrairUFChave(chave)));
  // "1" selects production and any other value homologation; without the option the component's
  // own setting stands.
  if (o.count("--ambiente")) c.Configuracoes().WebServices().Ambiente = o["--ambiente"] == "1" ? taProducao : taHomologacao;
  const bool r = ws.Consulta.Executar();
  std::cout << "cStat: " << ws.Consulta.cStat << "\n"
            << "xMotivo: " << ws.Consulta.XMotivo << "\n"
            << "protocolo: " << ws.Consulta.Protocolo << "\n";
  return r ? 0 : 1;
}

int Cancelar(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "uso: nfe-dev cancelar ARQUIVO \"justificativa\" --pfx F --senha S [--ini F] [--schemas DIR] "
                 "[--pasta DIR]\n";
    return 1;
  }
  // The justification takes position 3, so options start one place later than in the other
  // commands.
  auto o = Opcoes(argc, argv, 4);
  if (!TemCertificado(o, "uso: nfe-dev cancelar ARQUIVO \"justificativa\" --pfx F --senha S [--ini F]\n")) return 1;
  TKrvNFe c;
  Configurar(c, o);
  c.Configuracoes().Arquivos().SalvarEvento = o.count("--pasta") > 0;
  NotaFiscal* nota = CarregarNota(c, argv[2]);
  if (!nota) return 1;
  NotaFiscal& n = *nota;
  auto& ws = dynamic_cast<TWebServices&>(*c.WebServices);
  // Emptying the list first leaves the new event as its only one. `ev` refers to the item inside
  // the list, so the answer is read through it after sending.
  ws.Eventos.Clear();
  TInfEventoCollectionItem& ev = ws.Eventos.New();
  ev.InfEvento.tpEvento = teCancelamento;
  // Never before the authorisation itself.
  ev.InfEvento.dhEvento = std::max(NowLocal(), n.NFe().procNFe.dhRecbto);
  ev.InfEvento.detEvento.xJust = argv[3];
  int status = 0;
  try {
    c.EnviarEvento(1);
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    status = 1;
  }
  const TRetInfEvento& r = ev.RetInfEvento;
  std::cout << "cStat: " << r.cStat << "\n"
            << "xMotivo: " << r.xMotivo << "\n"
            << "chave: " << n.NumID() << "\n"
            << "protocolo: " << r.nProt << "\n";
  if (!r.NomeArquivo.empty()) std::cout << "arquivo: " << r.NomeArquivo << "\n";
  // Exit status 0 needs both a send that raised nothing and one of these three codes. An answer
  // with another cStat is printed in full but still returns 1.
  const bool registrado = r.cStat == 135 || r.cStat == 136 || r.cStat == 155;
  return status == 0 && registrado ? 0 : 1;
}

}  // namespace nfedev
