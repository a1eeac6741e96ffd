/*
 * Settles, when the program starts, the NFC-e whose send ended without a stored answer. A query
 * narrows the company's sales to candidates, and each candidate row is then read to keep only
 * those marked as an uncertain send. The second function takes that list, holds the component's
 * lock while it consults each key, and counts the notes stored as issued. Failures are logged, so
 * the caller gets a number and not a standard exception.
 */
#include "fiscal/nfce/consulta_inicio.h"

#include "core/dm.h"
#include "fiscal/nfce/emissao_nfce.h"
#include "fiscal/nfce/nfce_situacao.h"
#include "fiscal/nfce/nfce_sql.h"

namespace kv::nfce {

namespace {

constexpr const char* kUnidadeConsultaInicio = "nfce.consulta.inicio";

// The issue marks the sale 'Finalizada' with its note before the send; finishing gives it its date.
constexpr const char* kSqlSemResposta =
    "select nof_idpk from venda join nfce on nof_origem = 1 and (nof_origem_id = cast(ven_idpk as varchar(32)) or "
    "(ven_idempotente is not null and origem_idempotente = ven_idempotente)) where ven_empresa_idpk = :empresa and "
    "ven_status = 'Finalizada' and ven_nota_gerada = 'S' and ven_data_venda is null and nof_status = :incerta and "
    "nof_chave is not null order by ven_idpk, nof_idpk";

}  // namespace

std::vector<std::string> NfcesSemRespostaDeVendasIncompletas(const std::string& empresaIdpk) {
  std::vector<std::string> r;
  if (sql::Trim(empresaIdpk).empty()) return r;
  auto q = sql::Ler(kSqlSemResposta, {{"empresa", sql::Id(empresaIdpk)}, {"incerta", kv::db::Value(int(snIncorreta))}});
  for (q->First(); !q->Eof(); q->Next()) {
    const std::string id = sql::Texto(*q, "nof_idpk");
    // Status 2 is also a definite refusal: only the mark of a send without answer is asked for.
    if (LerLinhaNfce(id).EnvioIncerto()) r.push_back(id);
  }
  return r;
}

int ConsultarNfcesSemRespostaDoInicio(const std::string& empresaIdpk) {
  int autorizadas = 0;
  try {
    // Listed before the lock is taken, so a start with nothing to ask never waits for the
    // component.
    const std::vector<std::string> nfces = NfcesSemRespostaDeVendasIncompletas(empresaIdpk);
    if (nfces.empty() || !OperacoesNfce().Componente) return 0;
    TTravaComponente trava;
    kv::fiscal::TKrvNFe* componente = OperacoesNfce().Componente();
    if (!componente) return 0;
    for (const std::string& id : nfces) {
      // One note's failure is logged here and the loop goes on to the next.
      try {
        // Read again under the lock: the row may have changed since the list was made.
        const TLinhaNfce linha = LerLinhaNfce(id);
        if (!linha.EnvioIncerto() || linha.chave.empty()) continue;
        // Both the authority's answer and the stored status must agree. With three notes, one
        // authorised and stored, one denied and one that throws, the result is 1.
        if (ConsultarChaveNfce(*componente, id, linha.chave).situacao == TSituacaoChave::Autorizada &&
            LerLinhaNfce(id).status == snEmitida)
          ++autorizadas;
      } catch (const std::exception& e) {
        kv::core::DM().RegistrarExcecao(e, "ConsultarNfcesSemRespostaDoInicio", kUnidadeConsultaInicio);
      }
    }
  } catch (const std::exception& e) {
    kv::core::DM().RegistrarExcecao(e, "ConsultarNfcesSemRespostaDoInicio", kUnidadeConsultaInicio);
  }
  return autorizadas;
}

}  // namespace kv::nfce
