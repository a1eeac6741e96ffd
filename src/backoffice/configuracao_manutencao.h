// The settings screen's one-shot actions that edit no setting: the digital certificate's data and
// state, the tax authority's service status, the sale banner, the database backup and the reset of
// the device.
//
// Invariants:
// - The reset first sends what waits for upload (any company's rows); what still waits after that send
//   is no refusal (the operator is warned that it is lost). It refuses only while the backup copy of
//   the database cannot be made; only then are the database and the login cache removed.
// - The login folder removed is the login cache's own folder for the user's e-mail (never a path made
//   of the e-mail).
// - A banner whose upload fails leaves the stored banner as it was.
// - Every failure reaches the operator as a Portuguese toast; the cause goes to the log.
#pragma once

#include <QDateTime>
#include <QString>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "backoffice/configuracao_financeiro.h"

namespace kv::fiscal {
class TKrvNFe;
}

namespace kv::backoffice {

// ---- certificate
struct TDadosCertificado {
  std::string NumeroSerie, RazaoSocial, Cnpj;
  QDateTime Vencimento;
};
// The certificate data toast ("CERTIFICADO DIGITAL VENCIDO" first when it expired before `agora`).
TAvisoConfiguracao AvisoCertificado(const TDadosCertificado& d, const QDateTime& agora);
// Loads the company's certificate in the fiscal component and reads its data (worker); a failure is
// logged and gives no toast (empty text).
TAvisoConfiguracao InformacoesCertificado();
// The same with a given component (the caller holds what guards it).
TAvisoConfiguracao InformacoesCertificado(kv::fiscal::TKrvNFe& nfe);

// ---- A3 certificate on a token of the system's store (worker)
// The system's picker, then the picked certificate checked against the company and kept as this
// counter's certificate: the certificate data toast, or the refusal; nothing when the picker was
// closed without a choice.
TAvisoConfiguracao SelecionarCertificadoToken();
// Forgets this counter's A3 certificate and reapplies the company's set-up.
TAvisoConfiguracao RemoverCertificadoToken();
// Whether this counter signs with an A3 certificate of the store.
bool CertificadoTokenConfigurado();

// The Fiscal tab's certificate line.
struct TEstadoCertificado {
  QString Texto;
  QString Cor;  // "#FF008000" valid, "#FFFFA500" under 7 days, "#FFFF0000" expired, "" none
};
TEstadoCertificado EstadoCertificado(bool ativo, const QDateTime& validade, const QDateTime& agora);

// ---- service status (worker): the answer, or on failure the authority's reason (empty when none came).
TAvisoConfiguracao StatusServico();
TAvisoConfiguracao StatusServico(kv::fiscal::TKrvNFe& nfe);

// ---- banner
// Checks the chosen file: nothing chosen, not PNG (any case), missing. Empty text when accepted.
TAvisoConfiguracao ValidarArquivoBanner(const QString& arquivo);
// Uploads the picture, stores its URL as the first banner of the company and keeps a local copy
// named by the picture cache. Answers whether a banner is present afterwards and the toast.
struct TResultadoBanner {
  bool BannerPresente = false;
  TAvisoConfiguracao Aviso;
};
// `enviar` uploads the file and answers its public URL ("" when refused).
TResultadoBanner ImportarBanner(const QString& arquivo, const std::string& empresaIdpk,
                                const std::function<std::string(const std::string&)>& enviar);
void ExcluirBanner(const std::string& empresaIdpk);

// ---- backup (worker): nothing to say when the copy is made and sent; the local copy with a failed
// upload, or the failure, are said (a silent failure read as a backup made).
TAvisoConfiguracao EfetuarBackupBanco();

// ---- reset
// Rows waiting for upload, every company, by family (table text, count); the open sale is left out.
std::vector<std::pair<std::string, int>> PendenciasReset(const std::string& vendaAbertaIdpk);
// Sends everything pending (`enviar`) when anything waits; a failed send is logged and the reset goes on.
void PrepararReset(const std::string& vendaAbertaIdpk, const std::function<void()>& enviar);
// Backs the database up and deletes it, then the user's login cache. Raises (with nothing deleted)
// when the backup fails.
void ResetarPdv(const std::string& emailUsuario);

}  // namespace kv::backoffice
