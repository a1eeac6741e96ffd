#include "fiscal/nfce/dm_fiscal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <nlohmann/json.hpp>

#include "core/arquivos.h"
#include "core/classe_empresa.h"
#include "core/classe_empresa_dados.h"
#include "core/classe_parametros.h"
#include "core/dm.h"
#include "core/download.h"
#include "core/formato_br.h"
#include "core/resource_device.h"
#include "core/resource_thread.h"
#include "fiscal/nfce/certificado_csc.h"
#include "fiscal/nfce/emissao_nfce.h"
#include "fiscal/nfce/impostos_item.h"
#include "fiscal/nfce/nfce_documento.h"
#include "fiscal/nfce/nfce_sql.h"
#include "fiscal/nfce/numeracao_nfce.h"
#include "core/avisos.h"
#include "core/classe_usuario.h"

namespace kv::nfce {

namespace {

const char* const kModulo = "DmFiscal";
const char* const kUnidadeDmFiscal = "UModuloFiscal";

using kv::nfce::sql::Id;
using kv::nfce::sql::Texto;
using kv::nfce::sql::Trim;

std::unique_ptr<TDmFiscal>& Instancia() {
  static std::unique_ptr<TDmFiscal> modulo;
  return modulo;
}

std::string ComBarra(std::string pasta) {
  if (!pasta.empty() && pasta.back() != '/') pasta += '/';
  return pasta;
}

// The CSC id as six digits: a number padded (never cut), "000001" for an empty, zero or invalid id.
std::string IdCscFormatado(const std::string& armazenado) {
  std::string id = "000000";
  const std::string t = Trim(armazenado);
  if (!t.empty()) {
    long long n = 0;
    if (kv::core::TryStrToInt64(t, n) && n >= 0) {
      id = std::to_string(n);
      if (id.size() < 6) id.insert(0, 6 - id.size(), '0');
    }
  }
  if (id.empty() || id == "000000") id = "000001";
  return id;
}

// The CSC and its id into the component and the company's CSC flag; the caller holds the lock.
void AplicarCsc(kv::fiscal::TKrvNFe& componente, const std::string& id, const std::string& csc) {
  auto& g = componente.Configuracoes().Geral();
  g.SetIdCSC(IdCscFormatado(id));
  g.SetCSC(csc);
  kv::core::Empresa().AlterarConfiguracoes(
      [&](kv::core::TConfiguracoes& cfg) { cfg.CertificadoCscPreenchido = !csc.empty(); });
}

// The same from the company's record as stored now.
void AtualizarCsc(kv::fiscal::TKrvNFe& componente, const std::string& empresa) {
  if (Trim(empresa).empty()) return;
  auto q = sql::Ler("select emp_certificado_csc, emp_certificado_csc_id from empresa where emp_idpk = :empresa",
                    {{"empresa", Id(empresa)}});
  if (!q->Eof()) AplicarCsc(componente, Texto(*q, "emp_certificado_csc_id"), Texto(*q, "emp_certificado_csc"));
}

}  // namespace

TDmFiscal::TDmFiscal() : FKrvNfce(std::make_unique<kv::fiscal::TKrvNFe>()) {
  using namespace kv::fiscal;
  auto& c = FKrvNfce->Configuracoes();
  // On this platform the component's bundle is OpenSSL for keys, HTTPS and signing with libxml2.
  c.Geral().SetSSLLib(libOpenSSL);
  c.Geral().SetSSLCryptLib(cryOpenSSL);
  c.Geral().SetSSLHttpLib(httpOpenSSL);
  c.Geral().SetSSLXmlSignLib(xsLibXml2);
  c.Geral().SetFormatoAlerta("TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.");
  c.Geral().SetModeloDF(moNFCe);
  c.Geral().AtualizarXMLCancelado = true;
  c.Arquivos().AdicionarLiteral = true;
  c.Arquivos().SepararPorCNPJ = true;
  c.Arquivos().SetSepararPorMes(true);
  c.Arquivos().OrdenacaoPath.clear();
  c.Arquivos().EmissaoPathNFe = true;
  c.Arquivos().SalvarEvento = true;
  c.WebServices().SetUF("RS");
  c.WebServices().AguardarConsultaRet = 0;
  c.WebServices().QuebradeLinha = "|";
  c.RespTec().IdCSRT = 0;
}

TDmFiscal::~TDmFiscal() = default;

TDmFiscal& CriarDmFiscal() { return DmFiscal(); }

TDmFiscal& DmFiscal() {
  static std::once_flag feito;
  std::call_once(feito, [] { Instancia() = std::make_unique<TDmFiscal>(); });
  return *Instancia();
}

void LigarOperacoesNfce() {
  auto& op = OperacoesNfce();
  op.Componente = [] { return &DmFiscal().KrvNfce(); };
  op.Trava = [] { return &DmFiscal().Trava(); };
  op.PreencherCertificadoDigital = [](const std::string& empresa) { DmFiscal().PreencherCertificadoDigital(empresa); };
  op.GerarNfce = [](const std::string& venda) { return DmFiscal().GerarNfce(venda); };
  op.GerarNfceRecebimento = [](const std::string& tipoIntegracao, const std::string& tipoCobranca,
                               const std::string& cobranca, const std::string& forma, const std::string& conta,
                               double valor) {
    return DmFiscal().GerarNfceRecebimento(tipoIntegracao, tipoCobranca, cobranca, forma, conta, valor);
  };
  // The build saves the note and stores its key; the send then keeps its own copy of the signed file
  // and marks the key as sent.
  op.GerarXmlNfce = [](const std::string& nfce) { DmFiscal().GerarXmlNfce(nfce, true); };
  op.AtualizarNfceProximoNumero = [](const std::string& nfce) { DmFiscal().AtualizarNfceProximoNumero(nfce); };
  op.SerieFiscal = [] { return kv::core::Empresa().SequenciaFiscal().SerieFiscal; };
  op.PreencherDadosNfce = [](const std::string& empresa) { DmFiscal().PreencherDadosNfce(empresa); };
}

TConfiguracaoResponsavelTecnico CarregarResponsavelTecnico(const std::string& arquivo) {
  TConfiguracaoResponsavelTecnico r;
  if (!QFile::exists(QString::fromStdString(arquivo))) return r;
  const auto j = nlohmann::json::parse(kv::core::LerArquivoTexto(arquivo), nullptr, false);
  if (!j.is_object()) {
    kv::core::DM().RegistrarExcecao("Arquivo do responsável técnico inválido: " + arquivo, "CarregarResponsavelTecnico",
                                    kUnidadeDmFiscal);
    return r;
  }
  auto texto = [&](const char* chave) {
    auto it = j.find(chave);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  r.CsrtProducao = texto("csrt_producao");
  r.CsrtHomologacao = texto("csrt_homologacao");
  r.Cnpj = texto("cnpj");
  r.Contato = texto("contato");
  r.Email = texto("email");
  r.Fone = texto("fone");
  r.CnpjServicoPix = texto("cnpj_servico_pix");
  return r;
}

// ============================================================================ configuration

void TDmFiscal::PreencherDadosNfce(const std::string& AEmpresaIdpk) {
  std::unique_lock<std::recursive_mutex> trava(FTrava, std::defer_lock);
  if (kv::core::IsMainThread()) {
    if (!trava.try_lock()) {
      // A send, query or cancellation holds the component (up to the authority's time-out): the
      // main thread does not wait for it. A worker applies this configuration once the component is
      // free; a build taking the component first applies it itself.
      {
        std::lock_guard<std::mutex> p(FPendenteTrava);
        FEmpresaPendente = AEmpresaIdpk;
      }
      kv::core::TMyThread::Anonymous([this] { AplicarConfiguracaoPendente(); });
      return;
    }
  } else {
    trava.lock();
  }
  // Applied now: an older deferred configuration is outdated.
  {
    std::lock_guard<std::mutex> p(FPendenteTrava);
    FEmpresaPendente.reset();
  }
  Configurar(AEmpresaIdpk);
}

void TDmFiscal::AplicarConfiguracaoPendente() {
  std::lock_guard<std::recursive_mutex> trava(FTrava);
  std::optional<std::string> empresa;
  {
    std::lock_guard<std::mutex> p(FPendenteTrava);
    empresa.swap(FEmpresaPendente);
  }
  if (empresa) Configurar(*empresa);
}

void TDmFiscal::Configurar(const std::string& AEmpresaIdpk) {
  try {
    using namespace kv::fiscal;
    auto& c = FKrvNfce->Configuracoes();
    auto q = sql::Ler(
        "select emp_fiscal_ambiente, emp_certificado_csc, emp_certificado_csc_id, cid_uf from empresa emp "
        "left outer join cidade on cid_idpk = emp_cidade_idpk where (emp.emp_idpk = :empresa)",
        {{"empresa", Id(AEmpresaIdpk)}});
    PreencherCertificadoDigital(AEmpresaIdpk);

    const std::string uf = Trim(Texto(*q, "cid_uf"));
    c.WebServices().SetUF(uf.empty() ? "RS" : uf);
    c.WebServices().Ambiente = Texto(*q, "emp_fiscal_ambiente") == "1" ? taProducao : taHomologacao;

    int segundos = 0;
    if (!kv::core::TryStrToInt(kv::core::Parametros().GetValueByProperty("timeout_sefaz"), segundos)) segundos = 0;
    c.WebServices().SetTimeOut(segundos < 5 ? 30000 : segundos * 1000);

    c.Geral().SetSSLLib(libOpenSSL);
    c.Geral().SetSSLCryptLib(cryOpenSSL);
    c.Geral().SetSSLHttpLib(httpOpenSSL);
    c.Geral().SetSSLXmlSignLib(xsLibXml2);
    c.WebServices().SetSSLType(LT_TLSv1_2);

    AplicarCsc(*FKrvNfce, Texto(*q, "emp_certificado_csc_id"), Texto(*q, "emp_certificado_csc"));

    c.Geral().ExibirErroSchema = true;
    c.Geral().SetFormatoAlerta("\r\nTAG: %TAGNIVEL% \r\nCAMPO: %DESCRICAO% - %MSG%.");

    c.WebServices().SetProxyHost("");
    c.WebServices().SetProxyPort("");
    c.WebServices().SetProxyUser("");
    c.WebServices().SetProxyPass("");
    c.WebServices().Salvar = false;
    c.Arquivos().Salvar = true;

    std::string sistema = kv::core::Empresa().Configuracoes().CaminhoSistema;
    if (Trim(sistema).empty()) sistema = kv::core::PegarDiretorioAplicacao();
    sistema = ComBarra(sistema);
    c.Arquivos().SetPathSalvar(sistema + "XML");
    // The runtime schema package unpacks the NF-e/NFC-e schemas into "Schemas/NFe": pointed at
    // "Schemas" alone, the validation would find no schema file and refuse every note before sending.
    const std::string schemas = sistema + "Schemas";
    c.Arquivos().SetPathSchemas(std::filesystem::is_directory(schemas + "/NFe") ? schemas + "/NFe" : schemas);
    const std::string salvar = c.Arquivos().PathSalvar();
    c.Arquivos().PathNFe = salvar;
    c.Arquivos().PathEvento = salvar;
    c.Arquivos().PathInu = salvar;
    kv::core::Empresa().AlterarDadosEmpresa([&](kv::core::TDadosEmpresa& d) { d.UrlCaminhoXml = salvar; });

    c.RespTec().IdCSRT = 0;
    c.RespTec().CSRT.clear();
    if (kv::core::Empresa().DadosEmpresa().Uf == "PR") {
      if (c.WebServices().Ambiente == taHomologacao) {
        c.RespTec().IdCSRT = 2;
        c.RespTec().CSRT = ResponsavelTecnico.CsrtHomologacao;
      } else {
        c.RespTec().IdCSRT = 1;
        c.RespTec().CSRT = ResponsavelTecnico.CsrtProducao;
      }
    }
  } catch (const std::exception& e) {
    kv::core::DM().RegistrarExcecao(e, "PreencherDadosNfce", kUnidadeDmFiscal);
  }
}

void TDmFiscal::PreencherCertificadoDigital(const std::string& AEmpresaIdpk) {
  std::lock_guard<std::recursive_mutex> trava(FTrava);
  auto& empresa = kv::core::Empresa();
  empresa.AlterarConfiguracoes([](kv::core::TConfiguracoes& cfg) { cfg.CertificadoDigitalAtivo = false; });
  const char* const sqlCert =
      "select emp_certificado, emp_certificado_atual_caminho, emp_certificado_senha, emp_certificado_validade "
      "from empresa emp where (emp.emp_idpk = :empresa)";
  auto q = sql::Ler(sqlCert, {{"empresa", Id(AEmpresaIdpk)}});
  // A downloaded certificate takes the stored one's place only when it opens with the password.
  const auto abre = [](const std::string& arquivo, const std::string& senha) {
    return ValidadeArquivoCertificado(arquivo, senha).isValid();
  };
  if (empresa.BaixarCertificadoDigital(AEmpresaIdpk, abre)) q = sql::Ler(sqlCert, {{"empresa", Id(AEmpresaIdpk)}});

  auto& cert = FKrvNfce->Configuracoes().Certificados();
  QDateTime validade;
  if (!q->Eof() && !q->FieldByName("emp_certificado_validade").IsNull())
    validade = QDateTime(q->FieldByName("emp_certificado_validade").AsDate(), QTime(0, 0));
  // An A3 certificate chosen at this counter takes the place of the company's file. An A3 certificate
  // lives on a token and has no file: taking the certificate from the file alone would leave a shop
  // that chose its token in the settings with no certificate, so it could never issue, while the
  // settings showed the token as chosen. The token's choice therefore counts as an active certificate.
  TCertificadoTokenEmpresa token;
  const bool a3 = LerCertificadoToken(AEmpresaIdpk, token);
  cert.SetURLPFX("");
  if (a3) {
    cert.SetArquivoPFX("");
    cert.SetNumeroSerie(token.numeroSerie);
    cert.SetSenha(token.pin);
    validade = token.validade;
  } else {
    cert.SetArquivoPFX(Texto(*q, "emp_certificado_atual_caminho"));
    cert.SetNumeroSerie("");
    cert.SetSenha(Texto(*q, "emp_certificado_senha"));
    // A company row with no stored expiry would read as an expired certificate: read it from the file.
    if (!validade.isValid()) validade = ValidadeArquivoCertificado(cert.ArquivoPFX(), cert.Senha());
  }

  auto& ssl = FKrvNfce->SSL();
  ssl.SetURLPFX(cert.URLPFX());
  ssl.SetArquivoPFX(cert.ArquivoPFX());
  ssl.SetNumeroSerie(cert.NumeroSerie());
  ssl.SetSenha(cert.Senha());
  const bool ativo = a3 || (!ssl.ArquivoPFX().empty() && !ssl.Senha().empty());
  const bool preenchido = !Texto(*q, "emp_certificado").empty();
  empresa.AlterarConfiguracoes([&](kv::core::TConfiguracoes& cfg) {
    cfg.CertificadoValidade = validade;
    cfg.CertificadoDigitalAtivo = ativo;
    cfg.CertificadoDigitalPreenchido = preenchido;
  });
}

void TDmFiscal::LimparConfiguracaoCertificado() {
  std::lock_guard<std::recursive_mutex> trava(FTrava);
  auto& cert = FKrvNfce->Configuracoes().Certificados();
  cert.SetURLPFX("");
  cert.SetArquivoPFX("");
  cert.SetNumeroSerie("");
  cert.SetSenha("");
  auto& ssl = FKrvNfce->SSL();
  ssl.SetURLPFX("");
  ssl.SetArquivoPFX("");
  ssl.SetNumeroSerie("");
  ssl.SetSenha("");
  ssl.DescarregarCertificado();
}

// ============================================================================ files

std::string TDmFiscal::MontarCaminhoXml(int64_t ANfceIdpk) {
  auto q = sql::Ler("select nof_data_emissao, nof_xml from nfce where nof_idpk = :id",
                    {{"id", kv::db::Value(static_cast<long long>(ANfceIdpk))}});
  const QDate emissao = q->Eof() ? QDate() : q->FieldByName("nof_data_emissao").AsDate();
  const std::string xml = Texto(*q, "nof_xml");

  std::string pasta;
  {
    std::lock_guard<std::recursive_mutex> trava(FTrava);
    kv::fiscal::TDateTime data = 0;
    if (emissao.isValid()) data = kv::fiscal::EncodeDate(emissao.year(), emissao.month(), emissao.day());
    pasta = FKrvNfce->Configuracoes().Arquivos().GetPathNFe(data, kv::core::Empresa().DadosEmpresa().Cnpj, "", 65);
  }
  pasta = ComBarra(pasta);

  if (ANfceIdpk < 0) {
    // A file saved on this device: its own name, wherever it was saved.
    return pasta + std::filesystem::path(xml).filename().string();
  }
  // A server NFC-e: nof_xml is the file's address. Only a plain file name is taken from it, so an
  // address cannot lead the path out of the XML folder.
  const std::string nome = kv::core::ExtrairNomeArquivoUrl(xml);
  if (nome.empty() || nome == "." || nome == ".." || nome.find('/') != std::string::npos ||
      nome.find('\\') != std::string::npos)
    return pasta;
  const std::string caminho = pasta + nome;
  if (!QFile::exists(QString::fromStdString(caminho)))
    kv::core::BaixarArquivo(xml, nome, pasta);
  return caminho;
}

void TDmFiscal::LoadXML(const std::string& ARetWS) {
  std::string sistema = kv::core::Empresa().Configuracoes().CaminhoSistema;
  if (Trim(sistema).empty()) sistema = kv::core::PegarDiretorioAplicacao();
  const std::string arquivo = ComBarra(sistema) + "temp.xml";
  if (ARetWS.empty() && QFile::exists(QString::fromStdString(arquivo))) return;
  // The answer's bytes as they came: it declares its own encoding (UTF-8).
  QFile f(QString::fromStdString(arquivo));
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw EDmFiscal("Não foi possível gravar o arquivo " + arquivo + ": " + f.errorString().toStdString());
  if (f.write(ARetWS.data(), static_cast<qint64>(ARetWS.size())) != static_cast<qint64>(ARetWS.size()))
    throw EDmFiscal("Não foi possível gravar o arquivo " + arquivo + ": " + f.errorString().toStdString());
}

// ============================================================================ numbering

int TDmFiscal::GerarCNF() {
  static thread_local std::mt19937 gerador(std::random_device{}());
  std::uniform_int_distribution<int> d(0, 99999999);
  return d(gerador);
}

// ============================================================================ numbering

void TDmFiscal::AtualizarNumeroNfce(bool AProximoNumero) {
  auto& empresa = kv::core::Empresa();
  const kv::core::TDadosEmpresa dados = empresa.DadosEmpresa();
  // The component's environment, the note's: stepping the company's (which can lag it) would skip a number there.
  const int ambiente = AmbienteAtual();
  const int novo = empresa.SequenciaFiscal().NumeroUltimaNfce + (AProximoNumero ? 1 : -1);
  try {
    kv::core::DM().ExecInTransaction(kv::core::DM().transacaoEscrita, [&] {
      TConsultas c;
      AvancarContadorNfce(c, LerSequenciaNfce(c, dados, ambiente), ambiente, novo);
    });
  } catch (...) {
    // Memory follows what is stored: a number kept only in memory after the rollback would skip one.
    empresa.PreencherSequenciaFiscalEmpresaAberta();
    throw;
  }
  empresa.DefinirNumeroUltimaNfce(novo);
}

void TDmFiscal::AtualizarNfceProximoNumero(const std::string& ANfceIdpk) {
  auto& empresa = kv::core::Empresa();
  const kv::core::TDadosEmpresa dados = empresa.DadosEmpresa();
  // The component's environment, the note's: stepping the company's (which can lag it) would skip a number there.
  const int ambiente = AmbienteAtual();
  int novo = 0;
  try {
    kv::core::DM().ExecInTransaction(
        kv::core::DM().transacaoEscrita,
        [&] {
          TConsultas c;
          auto& nota = c.Escrever("select nof_status from nfce where nof_idpk = :id", {{"id", Id(ANfceIdpk)}});
          if (Id(ANfceIdpk).IsNull() || nota.Eof()) throw EDmFiscal("NFC-e " + ANfceIdpk + " não encontrada.");
          const long long status = sql::Int(nota, "nof_status");
          // An authorised NFC-e renumbered would no longer match the document the authority holds.
          if (status == 3 || status == 4)
            throw EDmFiscal("A NFC-e " + ANfceIdpk + " já foi autorizada e não pode receber outro número.");
          TNumeroNfce seq = LerSequenciaNfce(c, dados, ambiente);
          // The highest number of the series in either environment, so the new number is free in both.
          auto& m = c.Escrever(
              "select max(nof_numero) as ultimo_numero from nfce where nof_serie = :serie and nof_empresa_idpk = :empresa",
              {{"serie", seq.serie}, {"empresa", Id(dados.Idpk)}});
          const int maior = static_cast<int>(sql::Int(m, "ultimo_numero"));
          novo = (maior > seq.numero ? maior : seq.numero) + 1;
          // A new number needs a new key: the stored one named the old number.
          c.Escrever("update nfce set nof_numero = :numero, nof_chave = '' where nof_idpk = :id",
                     {{"numero", novo}, {"id", Id(ANfceIdpk)}});
          AvancarContadorNfce(c, seq, ambiente, novo);
        },
        true);
  } catch (...) {
    empresa.PreencherSequenciaFiscalEmpresaAberta();
    throw;
  }
  empresa.DefinirNumeroUltimaNfce(novo);
}

std::string TDmFiscal::FiltrarRegraFiscal(const std::string& AStrConst, const std::string& ARegraIdpk,
                                          int APerfilCliente) {
  TConsultas c;
  return TImpostosItem(c, kv::core::Empresa().DadosEmpresa(), kv::core::Usuario().DadosUsuario().EmpresaAbertaIdpk)
      .FiltrarRegraFiscal(AStrConst, ARegraIdpk, APerfilCliente);
}

std::string TDmFiscal::FormatInfAdic(const std::string& AValue) { return TImpostosItem::FormatInfAdic(AValue); }

// ============================================================================ the document

std::string TDmFiscal::GerarXmlNfce(const std::string& ANfceIdpk, bool AGravar) {
  std::lock_guard<std::recursive_mutex> trava(FTrava);
  AplicarConfiguracaoPendente();
  // The emitter and its CSC as stored now, not as the company load found them: after a
  // synchronisation changed them, the note was signed with the old IE while its DANFE, which reads
  // the record, printed the new one, and every resend repeated the old one until a restart.
  const kv::core::TDadosEmpresa empresa = kv::core::RecarregarDadosEmpresa(kv::core::Empresa());
  AtualizarCsc(*FKrvNfce, empresa.Idpk);
  TConfigDocumentoNfce config;
  config.RespTecCnpj = ResponsavelTecnico.Cnpj;
  config.RespTecContato = ResponsavelTecnico.Contato;
  config.RespTecEmail = ResponsavelTecnico.Email;
  config.RespTecFone = ResponsavelTecnico.Fone;
  config.CnpjServicoPix = ResponsavelTecnico.CnpjServicoPix;
  TDocumentoNfce documento(kv::core::DM(), *FKrvNfce, empresa, config);
  documento.GerarCNF = [] { return TDmFiscal::GerarCNF(); };
  documento.Gravar = AGravar;
  return documento.GerarXmlNfce(ANfceIdpk);
}

}  // namespace kv::nfce
