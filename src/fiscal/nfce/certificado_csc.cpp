/*
 * Checks a company's signing certificate, taken from a PFX file or a token, stores it and points
 * the signing component at it; the CSC and its id are stored and applied here too. Both
 * certificate routes read the certificate through a temporary component, check holder and expiry,
 * store the result, update the company settings and only then configure the caller's component. A
 * PFX goes to the empresa row and to a file under the application directory, while a token
 * selection goes to a JSON file alone. Refused certificates are reported as text in the result.
 */
#include "fiscal/nfce/certificado_csc.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "core/classe_empresa.h"
#include "core/dm.h"
#include "core/formato_br.h"
#include "core/resource_base64.h"
#include "core/resource_device.h"
#include "fiscal/component/KrvDFeOpenSSL.h"
#include "fiscal/component/KrvNFe.h"
#include "fiscal/model/KrvUtil.h"

namespace kv::nfce {

namespace {

// Binds a number when the whole trimmed text is an integer, and otherwise the text as received: "
// 42 " is bound as 42, "A7" as "A7".
kv::db::Value IdParam(const std::string& id) {
  bool ok = false;
  const long long v = QString::fromStdString(id).trimmed().toLongLong(&ok);
  return ok ? kv::db::Value(v) : kv::db::Value(id);
}

std::string Aparar(const std::string& s) { return QString::fromStdString(s).trimmed().toStdString(); }

QDateTime ParaQDateTime(kv::fiscal::TDateTime dt) {
  const auto p = kv::fiscal::DecodeDateTime(dt);
  return QDateTime(QDate(p.year, p.month, p.day), QTime(p.hour, p.min, p.sec));
}

// Binary mode keeps the bytes of a PFX unchanged. An empty file counts as read and gives empty
// dados; false means that it couldn't be opened, and dados is then untouched.
bool LerArquivo(const std::string& caminho, std::string& dados) {
  std::ifstream in(caminho, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  dados = ss.str();
  return true;
}

bool GravarPrivado(const std::string& caminho, const std::string& dados) {
  QDir().mkpath(QFileInfo(QString::fromStdString(caminho)).absolutePath());
  // The file is created without access for group or others, so there is no moment in which they
  // could open it. The mask belongs to the whole process, hence the return to the earlier value
  // right after the open.
  const mode_t antes = umask(077);
  std::ofstream out(caminho, std::ios::binary | std::ios::trunc);
  umask(antes);
  if (!out) return false;
  out << dados;
  out.close();
  // The mask acts only on creation; a file that already existed keeps its mode when truncated, and
  // this call narrows it.
  chmod(caminho.c_str(), 0600);
  // Tested after close(), which flushes the last bytes, so a write that fails late, as on a full
  // disk, is reported too.
  return static_cast<bool>(out);
}

}  // namespace

std::string RegraIdCsc(const std::string& id) {
  bool ok = false;
  const long long n = QString::fromStdString(id).trimmed().toLongLong(&ok);
  // Pads to six digits without ever cutting: "7" gives "000007" and "1234567" stays as it is.
  // Empty, non-numeric, negative and zero ids all become "000000" here and "000001" on the next
  // line.
  std::string r = ok && n >= 0 ? QString::number(n).rightJustified(6, QLatin1Char('0')).toStdString() : "000000";
  if (r.empty() || r == "000000") r = "000001";
  return r;
}

TConfiguracaoFiscalEmpresa LerConfiguracaoFiscal(const std::string& empresaIdpk) {
  TConfiguracaoFiscalEmpresa c;
  auto q = kv::core::CriarQuery(&kv::core::DM().conexaoLeitura, nullptr, "");
  q->SetSQL("select emp_certificado, emp_certificado_csc, emp_certificado_csc_id from empresa where emp_idpk = :id");
  q->ParamByName("id").SetValue(IdParam(empresaIdpk));
  q->Open();
  // An unknown company gives the default structure, not an error.
  if (q->Eof()) return c;
  c.certificado = !q->FieldByName("emp_certificado").AsString().empty();
  c.cscTexto = Aparar(q->FieldByName("emp_certificado_csc").AsString());
  c.cscId = q->FieldByName("emp_certificado_csc_id").AsString();
  // Decided on the trimmed text, so a stored CSC made of blanks counts as absent.
  c.csc = !c.cscTexto.empty();
  return c;
}

std::string CaminhoCertificadoEmpresa(const std::string& empresaIdpk) {
  // Nothing is put between the directory and "Certificado/", so the directory has to end with a
  // separator. The name is fixed per company, which makes an import replace the previous file.
  return kv::core::PegarDiretorioAplicacao() + "Certificado/CertificadoDigital_" + empresaIdpk + ".pfx";
}

void ConfigurarCertificadoComponente(kv::fiscal::TKrvNFe& componente, const std::string& arquivo,
                                     const std::string& senha) {
  auto& cert = componente.Configuracoes().Certificados();
  // The loaded certificate is dropped first, then the other sources are emptied, so that a serial
  // number left by a token doesn't stay set beside the file. Nothing is loaded here; that is left
  // to a later use of the component.
  componente.SSL().DescarregarCertificado();
  cert.SetURLPFX("");
  cert.SetDadosPFX("");
  cert.SetArquivoPFX(arquivo);
  cert.SetNumeroSerie("");
  cert.SetSenha(senha);
}

namespace {

// The holder must be the company and the certificate still valid.
void ConferirCertificado(TImportacaoCertificado& r, const std::string& cnpjEmpresa, const QDateTime& agora) {
  // A plain text comparison: both sides must be written alike, and punctuation on only one of them
  // counts as another holder.
  if (r.dados.cnpj != cnpjEmpresa) {
    r.erro = "CNPJ da empresa não é igual ao CNPJ do certificado digital!\r\n\r\nInforme um certificado válido.";
    return;
  }
  // The comparison is strict, so a certificate that expires exactly at agora still passes.
  if (r.dados.validade < agora) {
    r.erro = "Certificado digital vencido!\r\n\r\nInforme um certificado digital ativo.";
    return;
  }
  r.ok = true;
}

}  // namespace

TImportacaoCertificado VerificarCertificado(const std::string& arquivo, const std::string& senha,
                                            const std::string& cnpjEmpresa, const QDateTime& agora) {
  TImportacaoCertificado r;
  if (arquivo.empty() || senha.empty()) {
    r.erro = "Nenhum certificado digital foi informado!";
    return r;
  }
  // A component of its own: the one that signs keeps its certificate until this one passes.
  kv::fiscal::TKrvNFe prova;
  prova.Configuracoes().Geral().SetSSLLib(kv::fiscal::libOpenSSL);
  ConfigurarCertificadoComponente(prova, arquivo, senha);
  try {
    // The values below are read from the certificate loaded here. An exception from the load or
    // the reads returns before ConferirCertificado, the one place that sets ok to true.
    prova.SSL().CarregarCertificado();
    r.dados.cnpj = prova.SSL().CertCNPJ();
    r.dados.razaoSocial = prova.SSL().CertRazaoSocial();
    r.dados.numeroSerie = prova.SSL().CertNumeroSerie();
    r.dados.validade = ParaQDateTime(prova.SSL().CertDataVenc());
  } catch (const std::exception& e) {
    r.erro = std::string("Não foi possível consultar o certificado digital!\r\n\r\n") + e.what();
    return r;
  }
  ConferirCertificado(r, cnpjEmpresa, agora);
  return r;
}

QDateTime ValidadeArquivoCertificado(const std::string& arquivo, const std::string& senha) {
  if (arquivo.empty() || senha.empty()) return {};
  // A component of its own: the one that signs keeps its certificate as it is.
  kv::fiscal::TKrvNFe prova;
  prova.Configuracoes().Geral().SetSSLLib(kv::fiscal::libOpenSSL);
  ConfigurarCertificadoComponente(prova, arquivo, senha);
  try {
    prova.SSL().CarregarCertificado();
    // Neither holder nor expiry is checked, so a date already past is returned as well. Empty
    // arguments and failures give an invalid QDateTime, which the caller can tell with isValid().
    return ParaQDateTime(prova.SSL().CertDataVenc());
  } catch (const std::exception& e) {
    kv::core::DM().RegistrarExcecao(e, "ValidadeArquivoCertificado", "certificado_csc");
    return {};
  }
}

TImportacaoCertificado ImportarCertificado(const std::string& escolhido, const std::string& senha,
                                           const std::string& empresaIdpk, const std::string& cnpjEmpresa,
                                           kv::fiscal::TKrvNFe* componente, const QDateTime& agora) {
  TImportacaoCertificado r;
  std::string dados;
  const std::string destino = CaminhoCertificadoEmpresa(empresaIdpk);
  // The copy is written beside the final file, which stays untouched until the new one has passed
  // the check. Being in the same directory, it can later take the final name with a plain rename.
  std::string temporario = destino + ".novo";
  std::string falhaCopia;
  if (escolhido.empty() || !LerArquivo(escolhido, dados))
    falhaCopia = "Erro ao importar o certificado: não foi possível ler " + escolhido;
  else if (!GravarPrivado(temporario, dados))
    falhaCopia = "Erro ao importar o certificado: não foi possível gravar " + temporario;
  if (!falhaCopia.empty()) {
    // A failed copy ends the import only when the company has no earlier file. Otherwise that file
    // goes through the same check, with the password given now.
    if (!QFile::exists(QString::fromStdString(destino))) {
      r.erro = falhaCopia;
      return r;
    }
    // The company's earlier file stays in place: it is the one checked and stored.
    temporario = destino;
  }
  r = VerificarCertificado(temporario, senha, cnpjEmpresa, agora);
  // Set after the check because the previous statement replaces the whole of r. It lets the caller
  // see that the copy failed even when the import succeeds with the earlier file.
  r.falhaCopia = falhaCopia;
  if (!r.ok) {
    // When the earlier file is the one being checked, both names are equal and removing it would
    // delete the company's certificate.
    if (temporario != destino) QFile::remove(QString::fromStdString(temporario));
    return r;
  }
  try {
    auto& dm = kv::core::DM();
    dm.ExecInTransaction(
        dm.transacaoEscrita,
        [&] {
          auto q = kv::core::CriarQuery(&dm.conexaoEscrita, &dm.transacaoEscrita, "");
          q->SetSQL(
              "update empresa set sincronizacao_certificado = :sincronizacao_certificado, "
              "emp_certificado = :emp_certificado, emp_certificado_senha = :emp_certificado_senha, "
              "emp_certificado_validade = :emp_certificado_validade, "
              "emp_certificado_atual_caminho = :emp_certificado_atual_caminho where emp_idpk = :id");
          q->ParamByName("sincronizacao_certificado").SetValue(1);
          // Encoded from the temporary name, so this has to come before the rename below.
          q->ParamByName("emp_certificado").SetValue(kv::core::ConverterArquivoEmBase64(temporario));
          q->ParamByName("emp_certificado_senha").SetValue(senha);
          q->ParamByName("emp_certificado_validade").SetValue(r.dados.validade.date());
          q->ParamByName("emp_certificado_atual_caminho").SetValue(destino);
          q->ParamByName("id").SetValue(IdParam(empresaIdpk));
          q->ExecSQL();
          // The file replaces the stored one inside the transaction: a failed rename rolls the row back.
          if (temporario != destino && std::rename(temporario.c_str(), destino.c_str()) != 0)
            throw std::runtime_error("Não foi possível substituir o certificado em " + destino);
        },
        true);
  } catch (const std::exception& e) {
    if (temporario != destino) QFile::remove(QString::fromStdString(temporario));
    // The check had already set ok, so a failure to store must take it back.
    r.ok = false;
    r.erro = std::string("Erro ao importar o certificado: ") + e.what();
    return r;
  }
  r.caminho = destino;
  const QDateTime validade = r.dados.validade;
  kv::core::Empresa().AlterarConfiguracoes([&](kv::core::TConfiguracoes& c) {
    c.CertificadoDigitalPreenchido = true;
    c.CertificadoDigitalAtivo = true;
    c.CertificadoValidade = validade;
  });
  // Reached only when the transaction didn't throw, so a failed import leaves the settings and
  // this component as they were. It gets the final path, since the temporary name no longer
  // exists.
  if (componente) ConfigurarCertificadoComponente(*componente, destino, senha);
  return r;
}

std::string CaminhoCertificadoTokenEmpresa(const std::string& empresaIdpk) {
  return kv::core::PegarDiretorioAplicacao() + "Certificado/CertificadoToken_" + empresaIdpk + ".json";
}

bool LerCertificadoToken(const std::string& empresaIdpk, TCertificadoTokenEmpresa& certificado) {
  std::string texto;
  if (!LerArquivo(CaminhoCertificadoTokenEmpresa(empresaIdpk), texto)) return false;
  // With exceptions turned off, malformed text gives a discarded value, which fails the
  // is_object() test. The try is still needed because value() throws when a key holds another
  // type.
  const auto j = nlohmann::json::parse(texto, nullptr, false);
  try {
    if (!j.is_object()) return false;
    certificado.numeroSerie = j.value("numero_serie", std::string());
    // The PIN is kept scrambled (the file itself is the owner's only).
    certificado.pin = kv::fiscal::EmbaralharSenha(kv::fiscal::DecodificarBase64(j.value("pin", std::string())), "KrvToken");
    certificado.validade =
        QDateTime::fromString(QString::fromStdString(j.value("validade", std::string())), Qt::ISODate);
  } catch (const std::exception&) {
    return false;
  }
  // Only the serial number is required; a missing or unreadable date leaves validade invalid. The
  // fields may be partly filled when the result is false, so they count only on true.
  return !certificado.numeroSerie.empty();
}

void ConfigurarCertificadoTokenComponente(kv::fiscal::TKrvNFe& componente, const std::string& numeroSerie,
                                          const std::string& pin) {
  auto& cert = componente.Configuracoes().Certificados();
  componente.SSL().DescarregarCertificado();
  cert.SetURLPFX("");
  // The mirror of ConfigurarCertificadoComponente: the file sources are emptied and the serial
  // number selects the certificate, with the PIN in the password's place.
  cert.SetDadosPFX("");
  cert.SetArquivoPFX("");
  cert.SetNumeroSerie(numeroSerie);
  cert.SetSenha(pin);
}

TImportacaoCertificado SelecionarCertificadoToken(const std::string& empresaIdpk, const std::string& cnpjEmpresa,
                                                  kv::fiscal::TKrvNFe* componente, const QDateTime& agora) {
  TImportacaoCertificado r;
  std::string pin;
  // A PIN is presented once per certificate in the process: the signing component lets its token go
  // first, so that the PIN typed in the picker is the one the token judges.
  if (componente) componente->SSL().DescarregarCertificado();
  {
    // A component of its own: the one that signs keeps its certificate until this one passes. It
    // goes (clearing the PIN it presented) before the signing one takes the token.
    kv::fiscal::TKrvNFe prova;
    prova.Configuracoes().Geral().SetSSLLib(kv::fiscal::libOpenSSL);
    try {
      const std::string serie = prova.SSL().SelecionarCertificado();
      // An empty serial means that nothing was chosen, and cancelado sets this apart from a
      // failure. The caller's component has been unloaded by now, but its configuration is
      // unchanged.
      if (serie.empty()) {
        r.cancelado = true;
        return r;
      }
      r.dados.cnpj = prova.SSL().CertCNPJ();
      r.dados.razaoSocial = prova.SSL().CertRazaoSocial();
      r.dados.numeroSerie = prova.SSL().CertNumeroSerie();
      r.dados.validade = ParaQDateTime(prova.SSL().CertDataVenc());
      // Copied out before prova is destroyed at the end of the block, because the file and the
      // signing component need it later.
      pin = prova.SSL().Senha();
    } catch (const std::exception& e) {
      r.erro = std::string("Não foi possível consultar o certificado digital!\r\n\r\n") + e.what();
      return r;
    }
  }
  ConferirCertificado(r, cnpjEmpresa, agora);
  if (!r.ok) return r;
  nlohmann::ordered_json j;
  j["numero_serie"] = r.dados.numeroSerie;
  // Base64 comes last so that whatever bytes the scrambling yields fit in JSON text.
  // LerCertificadoToken undoes the two steps in the opposite order with the same key, so both
  // places must change together.
  j["pin"] = kv::fiscal::EncodeBase64(kv::fiscal::EmbaralharSenha(pin, "KrvToken"));
  j["validade"] = r.dados.validade.toString(Qt::ISODate).toStdString();
  r.caminho = CaminhoCertificadoTokenEmpresa(empresaIdpk);
  // Written before the settings and the component change, so a failure here leaves both without
  // the new selection.
  if (!GravarPrivado(r.caminho, j.dump())) {
    r.ok = false;
    r.erro = "Erro ao configurar o certificado: não foi possível gravar " + r.caminho;
    return r;
  }
  const QDateTime validade = r.dados.validade;
  // Unlike ImportarCertificado, this leaves CertificadoDigitalPreenchido alone: on this route no
  // certificate is written to the empresa row.
  kv::core::Empresa().AlterarConfiguracoes([&](kv::core::TConfiguracoes& c) {
    c.CertificadoDigitalAtivo = true;
    c.CertificadoValidade = validade;
  });
  if (componente) ConfigurarCertificadoTokenComponente(*componente, r.dados.numeroSerie, pin);
  return r;
}

void RemoverCertificadoToken(const std::string& empresaIdpk) {
  // A file that doesn't exist is no error, so this may be called without checking first. Settings
  // and components are not touched.
  QFile::remove(QString::fromStdString(CaminhoCertificadoTokenEmpresa(empresaIdpk)));
}

std::string TextoDadosCertificado(const TDadosCertificadoEmpresa& d) {
  return "DADOS DO CERTIFICADO DIGITAL\r\n\r\nNúmero Série: " + d.numeroSerie +
         "\r\nData Vencimento: " + kv::core::FormatDateTimeBR("dd/mm/yyyy hh:nn:ss", d.validade) +
         "\r\nRazão Social: " + d.razaoSocial + "\r\nCNPJ: " + d.cnpj;
}

bool SalvarCsc(const std::string& empresaIdpk, const std::string& csc, const std::string& cscId,
               kv::fiscal::TKrvNFe* componente) {
  // False means just this, a blank CSC or id, and nothing has been written then. A database
  // failure leaves as an exception, since there is no catch here.
  if (Aparar(csc).empty() || Aparar(cscId).empty()) return false;
  auto& dm = kv::core::DM();
  dm.ExecInTransaction(
      dm.transacaoEscrita,
      [&] {
        auto q = kv::core::CriarQuery(&dm.conexaoEscrita, &dm.transacaoEscrita, "");
        q->SetSQL(
            "update empresa set sincronizacao_certificado_csc = :sincronizacao_certificado_csc, "
            "emp_certificado_csc = :emp_certificado_csc, emp_certificado_csc_id = :emp_certificado_csc_id "
            "where emp_idpk = :id");
        q->ParamByName("sincronizacao_certificado_csc").SetValue(1);
        // The row keeps both values as typed, while the component below gets them normalized: an
        // id typed as " 1 " is stored that way and reaches the component as "000001".
        q->ParamByName("emp_certificado_csc").SetValue(csc);
        q->ParamByName("emp_certificado_csc_id").SetValue(cscId);
        q->ParamByName("id").SetValue(IdParam(empresaIdpk));
        q->ExecSQL();
      },
      true);
  kv::core::Empresa().AlterarConfiguracoes([](kv::core::TConfiguracoes& c) { c.CertificadoCscPreenchido = true; });
  if (componente) {
    componente->Configuracoes().Geral().SetIdCSC(RegraIdCsc(cscId));
    componente->Configuracoes().Geral().SetCSC(Aparar(csc));
  }
  return true;
}

}  // namespace kv::nfce
