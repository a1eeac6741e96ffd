// The company's fiscal set-up at the counter: its A1 certificate (a .pfx file and its password) or its
// A3 certificate (on a token of the system's store, by serial number, with its PIN), and its CSC (the
// taxpayer's security code and its id, which the NFC-e QR code needs).
//
// Invariants:
// - A chosen certificate is copied to a private temporary file (mode 0600) and checked there (it
//   opens with the password, it belongs to the company's CNPJ, compared by digits, it has not
//   expired); only then it replaces the stored file and the company row. A refused file leaves the
//   stored certificate, the row and the fiscal component exactly as they were.
// - An A3 choice is checked like a file (CNPJ, validity, the token accepts the PIN) before it is kept
//   in <data>/Certificado/CertificadoToken_<id>.json (mode 0600, this counter only: the token is in
//   this machine); while it is kept it takes the place of the company's PFX file.
// - The CSC is stored as typed and configured trimmed, with its id in six digits.
// - Every write runs in one transaction with the company id bound.
#pragma once

#include <QDateTime>
#include <string>

namespace kv::fiscal {
class TKrvNFe;
}

namespace kv::nfce {

// The CSC id as the component takes it: six digits, zero-padded, never cut; "000001" for an empty,
// zero or non-numeric text.
std::string RegraIdCsc(const std::string& id);

// What the company row holds of the set-up.
struct TConfiguracaoFiscalEmpresa {
  bool certificado = false, csc = false;
  std::string cscTexto, cscId;
};
TConfiguracaoFiscalEmpresa LerConfiguracaoFiscal(const std::string& empresaIdpk);

struct TDadosCertificadoEmpresa {
  std::string numeroSerie, razaoSocial, cnpj;
  QDateTime validade;
};

// Outcome of importing a certificate: `erro` is the operator's text when it was refused.
struct TImportacaoCertificado {
  bool ok = false;
  bool cancelado = false;  // the operator closed the picker
  std::string erro;
  TDadosCertificadoEmpresa dados;
  std::string caminho;  // the stored file
  std::string falhaCopia;  // the chosen file could not be copied: the operator's text (the earlier file was checked)
};

// Where the company's certificate lives: <data>/Certificado/CertificadoDigital_<id>.pfx.
std::string CaminhoCertificadoEmpresa(const std::string& empresaIdpk);

// Checks a PFX file against the company's CNPJ at `agora`; raises nothing.
TImportacaoCertificado VerificarCertificado(const std::string& arquivo, const std::string& senha,
                                            const std::string& cnpjEmpresa, const QDateTime& agora);

// The expiry written in a PFX file; an invalid date when the file cannot be read with the password.
QDateTime ValidadeArquivoCertificado(const std::string& arquivo, const std::string& senha);

// Copies, checks and stores the chosen file; on success the company row is written (marked for
// upload), the company's flags are set and `componente` (when given) signs with it from now on.
// When the copy fails and the company already has its file, that file is checked and stored instead.
TImportacaoCertificado ImportarCertificado(const std::string& escolhido, const std::string& senha,
                                           const std::string& empresaIdpk, const std::string& cnpjEmpresa,
                                           kv::fiscal::TKrvNFe* componente,
                                           const QDateTime& agora = QDateTime::currentDateTime());

// ---- A3 certificate on a token
struct TCertificadoTokenEmpresa {
  std::string numeroSerie, pin;
  QDateTime validade;
};
std::string CaminhoCertificadoTokenEmpresa(const std::string& empresaIdpk);
// The company's kept A3 choice; false when there is none (or it cannot be read).
bool LerCertificadoToken(const std::string& empresaIdpk, TCertificadoTokenEmpresa& certificado);
// Shows the system's certificate picker (in a component of its own), checks the picked certificate
// against the company's CNPJ at `agora`, keeps the choice and points `componente` (when given) at it.
// Raises nothing.
TImportacaoCertificado SelecionarCertificadoToken(const std::string& empresaIdpk, const std::string& cnpjEmpresa,
                                                  kv::fiscal::TKrvNFe* componente,
                                                  const QDateTime& agora = QDateTime::currentDateTime());
// Forgets the kept A3 choice (the company's PFX file, if any, signs again once the set-up is reapplied).
void RemoverCertificadoToken(const std::string& empresaIdpk);
// Points `componente` at a certificate of the store and its PIN, dropping any certificate it had loaded.
void ConfigurarCertificadoTokenComponente(kv::fiscal::TKrvNFe& componente, const std::string& numeroSerie,
                                          const std::string& pin);

// The text of the toast that shows an accepted certificate.
std::string TextoDadosCertificado(const TDadosCertificadoEmpresa& d);

// Stores the CSC (as typed) and configures `componente` (trimmed, id by RegraIdCsc). False, with
// nothing stored, when either trimmed text is empty.
bool SalvarCsc(const std::string& empresaIdpk, const std::string& csc, const std::string& cscId,
               kv::fiscal::TKrvNFe* componente);

// Points `componente` at a certificate file and password, dropping any certificate it had loaded.
void ConfigurarCertificadoComponente(kv::fiscal::TKrvNFe& componente, const std::string& arquivo,
                                     const std::string& senha);

}  // namespace kv::nfce
