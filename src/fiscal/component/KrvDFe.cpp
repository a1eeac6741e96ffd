/*
 * Provides what the fiscal document components share: configuration passed on to the SSL layer,
 * error reporting through a log handler, XML files written to disk, and the lookup of service
 * addresses, versions and schema files. Iniciar creates the configuration that the rest reads, so
 * it comes first. In the lookups the version is an in-out value: it enters as the highest one
 * acceptable and leaves as the one found. They share two caches, the endpoint table, loaded once,
 * and the list of schema names, kept for one folder at a time.
 */
#include "fiscal/component/KrvDFe.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace kv::fiscal {

TKrvDFe::TKrvDFe() : FSSL(std::make_unique<TDFeSSL>()) {}

TKrvDFe::~TKrvDFe() = default;

// The constructor makes only the SSL object; the configuration exists from here on. The settings
// are handed to FSSL once, so this method does not carry over a change made to the configuration
// later unless it runs again, and a second run puts a new configuration object in place of the
// first.
void TKrvDFe::Iniciar() {
  FConfiguracoes = CriarConfiguracoes();
  FConfiguracoes->Criar();
  TConfiguracoes& c = *FConfiguracoes;
  TDFeSSL& s = *FSSL;
  s.SetURLPFX(c.Certificados().URLPFX());
  s.SetArquivoPFX(c.Certificados().ArquivoPFX());
  s.SetDadosPFX(c.Certificados().DadosPFX());
  s.SetNumeroSerie(c.Certificados().NumeroSerie());
  s.SetSenha(c.Certificados().Senha());
  s.NameSpaceURI = GetNameSpaceURI();
  s.ProxyHost = c.WebServices().ProxyHost();
  s.ProxyPass = c.WebServices().ProxyPass();
  s.ProxyPort = c.WebServices().ProxyPort();
  s.ProxyUser = c.WebServices().ProxyUser();
  s.TimeOut = c.WebServices().TimeOut();
  s.TimeOutPorThread = c.WebServices().TimeOutPorThread();
  s.SSLType = c.WebServices().SSLType();
  s.SetSSLCryptLib(c.Geral().SSLCryptLib());
  s.SetSSLHttpLib(c.Geral().SSLHttpLib());
  s.SetSSLXmlSignLib(c.Geral().SSLXmlSignLib());
}

void TKrvDFe::FazerLog(const std::string& msg, bool& tratado) {
  // Reset before the handler runs, so with no handler, or with an empty message, a failure counts
  // as not handled.
  tratado = false;
  if (!msg.empty() && OnGerarLog) OnGerarLog(msg, tratado);
}

// Returns normally when the log handler sets `tratado`, so callers need a result to give after
// this call; otherwise it throws the joined text.
void TKrvDFe::GerarException(const std::string& msg, const std::exception* causa) {
  std::string texto = msg;
  if (causa) texto = msg.empty() ? std::string(causa->what()) : msg + "\r\n" + causa->what();
  bool tratado = false;
  FazerLog("ERRO: " + texto, tratado);
  if (!tratado) throw EKrvDFeException(texto);
}

// Returns true once the file is in place and false when writing failed but the log handler took
// charge of the failure; an unhandled failure is thrown.
bool TKrvDFe::Gravar(const std::string& nomeArquivo, const std::string& conteudoXML, const std::string& aPath,
                     bool conteudoEhUTF8) {
  namespace fs = std::filesystem;
  try {
    const fs::path p(nomeArquivo);
    const std::string nome = p.filename().string();
    if (nome.empty()) throw EKrvDFeException("Nome de arquivo não informado");
    // The folder comes from the file name itself, then from aPath, then from the configured
    // PathSalvar; the first one that is not empty wins.
    std::string pasta = p.parent_path().string();
    if (pasta.empty()) pasta = aPath;
    if (pasta.empty()) pasta = Configuracoes().Arquivos().PathSalvar();
    pasta = Trim(pasta);
    if (!pasta.empty() && pasta.back() != '/') pasta += '/';
    std::string conteudo = ReplaceAll(conteudoXML, "<-><->", "");
    // Only the first 50 characters are searched, enough for the usual 38-character declaration, so
    // the word "encoding" deeper in the document does not count. The utf-8 must come after it.
    const std::string inicio = LowerCase(conteudo.substr(0, 50));
    const size_t e = inicio.find("encoding");
    const bool declaraUtf8 = e != std::string::npos && inicio.find("utf-8", e) != std::string::npos;
    const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    if (!declaraUtf8) {
      // A declaration of another encoding is replaced: left behind the UTF-8 one, the file would not
      // be XML at all.
      if (conteudo.rfind("<?xml", 0) == 0) {
        const size_t f = conteudo.find("?>");
        if (f != std::string::npos) conteudo.erase(0, f + 2);
      }
      // A text that was not declared UTF-8 is taken as UTF-8 already (this program's texts all are).
      conteudo = decl + conteudo;
    }
    (void)conteudoEhUTF8;
    // With an error code the call does not throw on a system error; a folder that could not be
    // made shows up as the fopen failure below.
    std::error_code ec;
    fs::create_directories(pasta, ec);
    // Written beside the final name and renamed over it: a crash leaves the old file or the new one.
    const std::string destino = pasta + nome;
    // Being in the same folder keeps the rename within one file system, where it replaces the
    // target in one step. The process id keeps two processes from writing to the same temporary
    // file.
    const std::string tmp = destino + ".tmp" + std::to_string(::getpid());
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) throw std::runtime_error(std::strerror(errno));
    // The data is forced to disk before the rename; otherwise a crash could leave the final name
    // pointing at incomplete content.
    const bool ok = std::fwrite(conteudo.data(), 1, conteudo.size(), f) == conteudo.size() && std::fflush(f) == 0 &&
                    ::fsync(fileno(f)) == 0;
    // Saved at once because fclose and remove may overwrite errno.
    const int erroEscrita = errno;
    std::fclose(f);
    if (!ok) {
      std::remove(tmp.c_str());
      throw std::runtime_error(std::strerror(erroEscrita));
    }
    if (std::rename(tmp.c_str(), destino.c_str()) != 0) {
      const int erroRename = errno;
      std::remove(tmp.c_str());
      throw std::runtime_error(std::strerror(erroRename));
    }
    return true;
  } catch (const EKrvDFeException& e) {
    // The class's own exception is logged and rethrown as it is; going through GerarException
    // would put "Erro ao salvar." in front of it.
    bool tratado = false;
    FazerLog(std::string("ERRO: ") + e.what(), tratado);
    if (!tratado) throw;
    return false;
  } catch (const std::exception& e) {
    // What this throws leaves the method, as handlers of the same try do not catch each other's
    // exceptions.
    GerarException("Erro ao salvar.", &e);
    return false;
  }
}

// Takes the text between the first "_v" and ".xsd": in "abc_v4.00.xsd" these start at 3 and 9, so
// 9 - 3 - 2 = 4 characters, "4.00". Without "_v" the result is empty.
std::string TKrvDFe::VersaoDoNomeSchema(const std::string& arquivo) {
  const size_t p = arquivo.find("_v");
  if (p == std::string::npos) return "";
  const size_t f = arquivo.find(".xsd", p);
  return arquivo.substr(p + 2, f == std::string::npos ? std::string::npos : f - p - 2);
}

std::string TKrvDFe::FormatarVersaoSchema(double versao) {
  return versao > 0 ? FloatToString(versao, '.', 2) : "";
}

// Unreadable text gives 0, which the schema search passes over.
double TKrvDFe::ConverterVersaoSchema(const std::string& texto) {
  double v = 0;
  if (!TryStringToFloat(Trim(texto), v)) return 0;
  return v;
}

// Looks for the exact file name first, then for the highest version not above the one asked.
// `arquivo` receives the full path, or stays empty when nothing fits, in which case a positive
// `versao` becomes 0. With `versao` 0 only the name without a version is tried. An empty
// `nomeBase` leaves both arguments untouched.
void TKrvDFe::LocalizarArquivoSchema(const std::string& nomeBase, double& versao, std::string& arquivo) {
  if (nomeBase.empty()) return;
  arquivo.clear();
  const std::string pasta = Configuracoes().Arquivos().PathSchemas();
  // The names are kept until the folder changes, so files added to the same folder after a
  // successful read are not noticed. An empty list is read again at each call.
  if (pasta != FPastaSchemasLida) {
    FListaSchemas.clear();
    FPastaSchemasLida = pasta;
  }
  if (FListaSchemas.empty()) {
    std::error_code ec;
    // A folder that cannot be opened yields no entries instead of throwing, and so ends in the
    // exception about no schema found.
    for (const auto& e : std::filesystem::directory_iterator(pasta, ec)) {
      const std::string n = e.path().filename().string();
      if (n.size() > 4 && n.compare(n.size() - 4, 4, ".xsd") == 0) FListaSchemas.push_back(n);
    }
    if (FListaSchemas.empty())
      throw EKrvDFeException("Nenhum arquivo de Schema encontrado na pasta: \r\n" + pasta);
    std::sort(FListaSchemas.begin(), FListaSchemas.end());
  }
  const std::string procurado =
      versao != 0 ? nomeBase + "_v" + FormatarVersaoSchema(versao) + ".xsd" : nomeBase + ".xsd";
  for (const auto& n : FListaSchemas)
    if (SameText(n, procurado)) arquivo = n;
  if (arquivo.empty() && versao > 0) {
    double melhor = 0;
    const std::string prefixo = nomeBase + "_v";
    for (const auto& n : FListaSchemas) {
      if (n.compare(0, prefixo.size(), prefixo) != 0) continue;
      const double v = ConverterVersaoSchema(VersaoDoNomeSchema(n));
      // Asked for 4.00 with files for 3.10 and 4.01, this picks 3.10. The 1e-9 absorbs the tiny
      // differences of decimal fractions held in doubles.
      if (v > 0 && v > melhor && v <= versao + 1e-9) {
        melhor = v;
        arquivo = n;
      }
    }
    versao = melhor;
  }
  // Joined without a separator, so PathSchemas has to end with one.
  if (!arquivo.empty()) arquivo = pasta + arquivo;
}

// ================================================================================ endpoint table

void TKrvDFe::CarregarTabelaServicos() {
  if (FTabelaCarregada) return;
  TWebServicesConf& ws = Configuracoes().WebServices();
  // Lines already present in Params are used as they are; LerParams runs only when there are none.
  // Once the table is loaded, later changes to Params have no effect here.
  if (ws.Params.empty()) ws.LerParams();
  FTabela.SetLines(ws.Params);
  FTabelaCarregada = true;
}

// Searches one section for keys made of the service name, "_" and a version: first the exact
// version, then the highest one below it, and last the bare service name. `versao` becomes 0 when
// no versioned key fits, but stays unchanged when the section does not exist.
void TKrvDFe::LerServicoChaveDeParams(const std::string& nomeSessao, const std::string& nomeServico, double& versao,
                                      std::string& url) {
  CarregarTabelaServicos();
  url.clear();
  if (!FTabela.SectionExists(nomeSessao)) return;
  const std::string prefixo = UpperCase(nomeServico) + "_";
  const std::string exata = prefixo + FloatToString(versao, '.', 2);
  std::string chave;
  double melhor = 0;
  if (!FTabela.ReadString(nomeSessao, exata).empty()) {
    melhor = versao;
    chave = exata;
  } else {
    for (const auto& k : FTabela.ReadSection(nomeSessao)) {
      const std::string ku = UpperCase(k);
      if (ku.compare(0, prefixo.size(), prefixo) != 0) continue;
      double v = 0;
      // A key of a longer service name can share the prefix: "A_B_4.00" starts with "A_", but the
      // rest, "B_4.00", is not a number, so it becomes 0 and cannot win.
      if (!TryStringToFloat(ku.substr(prefixo.size()), v)) v = 0;
      if (v > melhor && v <= versao + 1e-9) {
        melhor = v;
        chave = k;
      }
    }
  }
  versao = melhor;
  url = melhor > 0 ? FTabela.ReadString(nomeSessao, chave) : FTabela.ReadString(nomeSessao, nomeServico);
}

void TKrvDFe::LerDeParams(const std::string& nomeSessao, const std::string& nomeServico, double& versao,
                          std::string& servico) {
  LerServicoChaveDeParams(nomeSessao, nomeServico, versao, servico);
}

// Starts at the section for model, UF and environment, such as "NFe_SP_H", and follows each
// section's "Usar" entry until one gives a URL. It throws when the chain breaks or closes on
// itself. `versao` ends as the version of the schema file if one is found, otherwise as the one
// from the table.
void TKrvDFe::LerServicoDeParams(const std::string& modeloDFe, const std::string& uf, TKrvTipoAmbiente tipoAmbiente,
                                 const std::string& nomeServico, double& versao, std::string& url,
                                 std::string& servico, std::string& soapAction) {
  if (modeloDFe.empty()) throw EKrvDFeException("ModeloDFe não pode ser vazio");
  if (uf.empty()) throw EKrvDFeException("UF não pode ser vazia");
  CarregarTabelaServicos();
  const std::string recurso = "\"" + Configuracoes().WebServices().ResourceName + "\"";
  std::string secao = modeloDFe + "_" + uf + "_" + (tipoAmbiente == taHomologacao ? "H" : "P");
  double achada = versao;
  // Captures by reference, so each call reads whichever section `secao` names by then. The service
  // and action are cleared first to keep nothing from the section before.
  auto lerSecao = [&]() {
    LerServicoChaveDeParams(secao, nomeServico, achada, url);
    servico.clear();
    soapAction.clear();
    const std::string wsdl = FTabela.ReadString(secao, "WSDL");
    const std::string acao = FTabela.ReadString(secao, "SoapAction");
    // Each description section is searched from the version the lookup has found so far.
    double v = achada;
    if (!wsdl.empty() && FTabela.SectionExists(wsdl)) {
      LerDeParams(wsdl, nomeServico, v, servico);
      achada = v;
    }
    v = achada;
    if (!acao.empty() && FTabela.SectionExists(acao)) {
      LerDeParams(acao, nomeServico, v, soapAction);
      achada = v;
    }
  };
  lerSecao();
  std::string visitadas;
  while (url.empty()) {
    // The semicolons on both sides keep a section name from matching inside a longer one. As no
    // section is read twice, the loop must end.
    if (visitadas.find(";" + secao + ";") != std::string::npos)
      throw EKrvDFeException("Redirecionamento circular detectado: Sessão \"" + secao + "\" no arquivo " + recurso);
    visitadas += ";" + secao + ";";
    if (!FTabela.SectionExists(secao))
      throw EKrvDFeException("Sessão \"" + secao + "\", não encontrada no arquivo " + recurso);
    const std::string alvo = FTabela.ReadString(secao, "Usar");
    if (alvo.empty())
      throw EKrvDFeException("URL para o serviço \"" + nomeServico + "\" não encontrada na sessão \"" + secao +
                             "\" no arquivo " + recurso);
    secao = alvo;
    // The failed lookup may have lowered `achada` to 0, which would rule out the versioned keys of
    // the next section, so the search restarts from the version asked.
    achada = versao;
    lerSecao();
  }
  const std::string schema = SchemaDoServico(nomeServico);
  if (!schema.empty()) {
    // Starts from the version the caller asked for, not from the one the table gave; only the
    // version found is used, not the path.
    double v = versao;
    std::string arquivo;
    LocalizarArquivoSchema(schema, v, arquivo);
    if (v > 0) achada = v;
  }
  // When no version was found the caller's value is left as it was.
  if (achada > 0) versao = achada;
}

void TKrvDFe::LerServicoDeParams(const std::string& modeloDFe, const std::string& uf, TKrvTipoAmbiente tipoAmbiente,
                                 const std::string& nomeServico, double& versao, std::string& url) {
  std::string servico, acao;
  LerServicoDeParams(modeloDFe, uf, tipoAmbiente, nomeServico, versao, url, servico, acao);
}

// Works on a copy of `versaoBase` and goes through the whole lookup, so it also throws when the
// service has no URL.
double TKrvDFe::LerVersaoDeParams(const std::string& modeloDFe, const std::string& uf,
                                  TKrvTipoAmbiente tipoAmbiente, const std::string& nomeServico, double versaoBase) {
  std::string url;
  double v = versaoBase;
  LerServicoDeParams(modeloDFe, uf, tipoAmbiente, nomeServico, v, url);
  return v;
}

std::string TKrvDFe::LerURLDeParams(const std::string& modeloDFe, const std::string& uf,
                                    TKrvTipoAmbiente tipoAmbiente, const std::string& nomeServico,
                                    double versaoBase) {
  std::string url;
  double v = versaoBase;
  LerServicoDeParams(modeloDFe, uf, tipoAmbiente, nomeServico, v, url);
  return url;
}

}  // namespace kv::fiscal
