// The fiscal data module: the one process-wide `DmFiscal`, owner of the fiscal component `KrvNfce`
// and of every NFC-e operation (the local rows of a sale or a receipt with their taxes and numbers,
// the document built from those rows, the saved XML paths).
//
// Invariants:
// - One component, one lock. Every use of `KrvNfce` (configuring it, building, signing, saving,
//   sending, querying, cancelling, reading its notes) happens while the caller holds `Trava()`:
//       std::unique_lock trava(DmFiscal().Trava());
//   Without it the one component is shared by threads with no guard: a reconfiguration on the
//   caller's thread (which frees and rebuilds the certificate and the transport) while the emission
//   worker signs or sends would use a freed object, and two notes built at once would mix in its
//   notes list. The lock is recursive, so the module's own methods (which take it themselves) may be
//   called while it is held by a caller that keeps the component across several of them. Never
//   wait for the main thread while holding it, and take it before (never inside) a write
//   transaction. The row and numbering operations do not hold it during their
//   transaction; the write transaction itself keeps two generations from taking one number.
// - Rows, number and counter move together: `GerarNfce` and `GerarNfceRecebimento` reload the
//   series, take the next number, write every row, step this device's `sequencia_fiscal` counter
//   and (for a sale) mark the sale in ONE transaction. After they return, the number is already
//   counted: callers do not call `AtualizarNumeroNfce(true)` again. When they raise, nothing of the
//   generation is left and the in-memory sequence is reloaded from the database.
// - A number is given back (`ExcluirDadosNfce`) only when the deleted NFC-e holds the last number
//   used; otherwise the sequence is reloaded. Only renumbering (`AtualizarNfceProximoNumero`) clears
//   a stored key.
// - Every id, key and text reaches SQL as a bound parameter.
// - The CSC, the CSRT and the certificate password never reach a log or an exception record.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include "fiscal/component/KrvNFe.h"

namespace kv::nfce {

// The module's exception family: a clear sentence the screens show as it is.
class EDmFiscal : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the module reads as configuration rather than constants of the program: the technical
// responsible's CSRT tokens (used for companies of PR) and its contact data, and the CNPJ of the
// PIX service. Empty values mean "not configured".
struct TConfiguracaoResponsavelTecnico {
  std::string CsrtProducao;     // id 1
  std::string CsrtHomologacao;  // id 2
  std::string Cnpj, Contato, Email, Fone;
  std::string CnpjServicoPix;
};

class TDmFiscal {
 public:
  TDmFiscal();
  ~TDmFiscal();
  TDmFiscal(const TDmFiscal&) = delete;
  TDmFiscal& operator=(const TDmFiscal&) = delete;

  // The component's lock (see the header comment).
  std::recursive_mutex& Trava() const { return FTrava; }

  // The fiscal component, with the module's fixed settings applied by the constructor.
  kv::fiscal::TKrvNFe& KrvNfce() { return *FKrvNfce; }

  // Id (`nof_idpk`) and idempotency key of the NFC-e rows made last; written under Trava(), read
  // under it too from another thread.
  std::string NfceIdpk;
  std::string NfceIdEmpotente;

  // Technical responsible and PIX service configuration (see TConfiguracaoResponsavelTecnico).
  TConfiguracaoResponsavelTecnico ResponsavelTecnico;

  // ---- configuration of the component for a company
  // Configures the component for the company (environment, state, time-out, CSC, certificate,
  // folders, CSRT). Never raises: a failure is logged under "PreencherDadosNfce". On the main thread
  // it never waits for the lock: while a worker holds the component (a send waits up to the
  // authority's time-out) the configuration is deferred to a worker that applies it as soon as the
  // component is free, and the next build applies it first when it gets the component sooner.
  void PreencherDadosNfce(const std::string& AEmpresaIdpk);
  // Applies a deferred configuration, if any (takes Trava()).
  void AplicarConfiguracaoPendente();
  // Loads the company's certificate settings into the component and refreshes the company's
  // certificate flags. Raises what its queries or the component raise.
  void PreencherCertificadoDigital(const std::string& AEmpresaIdpk);
  // Clears the certificate settings and unloads the certificate.
  void LimparConfiguracaoCertificado();

  // ---- files
  // Full path of the saved XML of a stored NFC-e (downloading a server NFC-e's file when missing).
  std::string MontarCaminhoXml(int64_t ANfceIdpk);
  // Writes a web-service answer to "temp.xml" in the data folder (bytes as received).
  void LoadXML(const std::string& ARetWS);

  // ---- rows
  // Writes the NFC-e rows of a committed sale, numbered; returns the new id. Raises EDmFiscal (or
  // the database's error) after rolling everything back.
  std::string GerarNfce(const std::string& AVendaIdpk);
  // Writes the NFC-e rows of a receivable receipt, numbered; returns the new id.
  std::string GerarNfceRecebimento(const std::string& ATipoIntegracao, const std::string& ATipoCobranca,
                                   const std::string& ACobrancaIdpk, const std::string& AFormaPgtoIdpk,
                                   const std::string& AContaIdpk, double AValorRecebido);
  // Deletes an NFC-e with all its rows (nothing for an unknown id).
  void ExcluirDadosNfce(const std::string& ANfceIdpk);
  // Empty when every active line of the sale has a product with a fiscal rule; else the list text.
  std::string VerificaRegraFiscalProduto(const std::string& AVendaIdpk);

  // ---- numbering
  // Steps the in-memory last number by +1 / -1 and writes it to this device's counter.
  void AtualizarNumeroNfce(bool AProximoNumero);
  // Gives an existing NFC-e the next free number of the series and clears its key.
  void AtualizarNfceProximoNumero(const std::string& ANfceIdpk);
  // The random numeric code of an access key, 0 to 99,999,999.
  static int GerarCNF();

  // ---- the document
  // Builds, signs and saves the NFC-e of the row from its stored rows (TDocumentoNfce) and stores its
  // key; returns the key. Raises ENfceDocumento naming the block that failed: nothing is to be sent
  // then. Takes Trava() itself; the component then holds the built note for the send. With AGravar
  // false nothing is written: the note stays signed in the component only, and the send stores its
  // key together with the "sent, outcome unknown" mark in one transaction (the emission's course).
  std::string GerarXmlNfce(const std::string& ANfceIdpk, bool AGravar = true);

  // Called with the name of each step a generation has just done ("cabecalho", "itens", "totais",
  // "pagamentos", "contador", "venda", and "gravada" after the commit); empty in the program.
  std::function<void(const std::string& etapa)> AoConcluirEtapa;

  // ---- item taxes (used by the row generation; public for the correction screen and the tests)
  // The best-fitting sub-rule of one tax ("ric_", "rpi_", "rco_", "rin_", "rfi_", "rib_"), or empty.
  std::string FiltrarRegraFiscal(const std::string& AStrConst, const std::string& ARegraIdpk, int APerfilCliente = 0);
  // The additional-information text made fit for one line.
  static std::string FormatInfAdic(const std::string& AValue);

 private:
  // The environment the component is configured for (1 production, 2 homologation): the NFC-e rows
  // carry it and the numbers are counted per environment.
  int AmbienteAtual() const {
    std::lock_guard<std::recursive_mutex> trava(FTrava);
    return FKrvNfce->Configuracoes().WebServices().AmbienteCodigo();
  }
  // After a generation's commit: the number in memory, the fields, the last step.
  void ConcluirGeracao(int numero, const std::string& id, const std::string& chave);
  void MarcarEtapa(const char* etapa) {
    if (AoConcluirEtapa) AoConcluirEtapa(etapa);
  }
  // The configuration itself; the caller holds Trava().
  void Configurar(const std::string& AEmpresaIdpk);
  mutable std::recursive_mutex FTrava;
  // The company of a configuration deferred by PreencherDadosNfce (guarded by FPendenteTrava).
  std::mutex FPendenteTrava;
  std::optional<std::string> FEmpresaPendente;
  std::unique_ptr<kv::fiscal::TKrvNFe> FKrvNfce;
};

// The process-wide module: made once by the composition at start-up (CriarDmFiscal), reached
// everywhere through DmFiscal() (which makes it on first use when a test did not).
TDmFiscal& CriarDmFiscal();
TDmFiscal& DmFiscal();

// Installs the module's operations as those of an NFC-e issue (OperacoesNfce, emissao_nfce.h): the
// component and its lock, rows, build, renumbering, the device's series and the configuration.
void LigarOperacoesNfce();

// The technical responsible's data from a JSON file of the installation ("csrt_producao",
// "csrt_homologacao", "cnpj", "contato", "email", "fone", "cnpj_servico_pix"); empty values for a
// missing or unreadable file.
TConfiguracaoResponsavelTecnico CarregarResponsavelTecnico(const std::string& arquivo);

}  // namespace kv::nfce
