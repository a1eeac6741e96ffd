// The company's electronic charges: bank slips and PIX charges of receivables (download, issue,
// cancel), the instant PIX charge of the PIX screen (create, poll, cancel), and the card and PIX
// receipts taken for sales (download with matching, upload).
//
// Invariants:
// - A receipt waits for upload exactly while its id is negative; when it takes the server's id every
//   sale and NFC-e payment line that pointed to it follows, and a local copy never stays next to the
//   server's.
// - A downloaded receipt is matched to the device's own receipt by its idempotency key first, then
//   by id, then by its description among the receipts still local.
// - A card receipt is stored with fmc_antecipacao_taxa 0.
// - Calls that return the server's answer return nothing when no answer (under a 2xx status, as a
//   JSON object) came.
#pragma once

#include <optional>
#include <string>

#include "sync/sincronizacao_pai.h"

namespace kv::sync {

class TFinanceiroMovimentoBoleto : public TSincronizacaoPai {
 public:
  using TSincronizacaoPai::TSincronizacaoPai;
  std::string NomeUnidade() const override { return "sincronizacao.FinanceiroMovimentoBoleto"; }

  bool Get();
  std::optional<Json> Post(const std::string& FinanceiroMovimentoIdpk, const Json* JsonObj);
  std::optional<Json> Delete(const std::string& BoletoIdpk);
};

class TFinanceiroMovimentoPix : public TSincronizacaoPai {
 public:
  using TSincronizacaoPai::TSincronizacaoPai;
  std::string NomeUnidade() const override { return "sincronizacao.FinanceiroMovimentoPix"; }

  bool GetPixCobranca();
  // With an id: the charge's state (the answer). Without: downloads the receipts.
  std::optional<Json> GetPixInstantaneo(const std::string& PixIdpk);
  std::optional<Json> PostPixCobranca(const std::string& FinanceiroMovimentoIdpk, const Json* JsonObj);
  std::optional<Json> PostPixInstantaneo(const Json& ObjPix);
  // Uploads the sale receipts still local (one when an id is given; a receipt of a sale still local
  // waits for that sale's upload, which carries it); the server id of the last one accepted.
  std::string PostPixRecebido(const std::string& Idpk);
  std::optional<Json> Delete(const std::string& PixIdpk);
  std::optional<Json> DeletePixInstantaneo(const std::string& PixIdpk);
  // Whether the last receipts download reached its end.
  bool UltimoDownloadCompleto() const { return FCompleto; }

 private:
  bool FCompleto = true;
};

class TFinanceiroMovimentoCartao : public TSincronizacaoPai {
 public:
  using TSincronizacaoPai::TSincronizacaoPai;
  std::string NomeUnidade() const override { return "sincronizacao.financeiroMovimentoCartao"; }

  bool Get();
  std::string Post(const std::string& Idpk);
};

}  // namespace kv::sync
