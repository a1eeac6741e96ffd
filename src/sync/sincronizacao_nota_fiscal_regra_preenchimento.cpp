/*
 * Fetches the rules changed since the last synchronisation and hands them to BaixarPaginas, which
 * runs the merge callback.
 */
#include "sync/sincronizacao_nota_fiscal_regra_preenchimento.h"

#include "sync/mescla_registro.h"

namespace kv::sync {

bool TNotaFiscalRegraPreenchimento::Get() {
  TPaginas p;
  // A failed request goes unlogged; only the false result tells the caller.
  p.registraRequisicao = false;
  p.vazioEncerra = false;
  p.tagGravacao = "GetNotaFiscalRegraPreenchimento";
  p.url = [&](long long, const std::string&) { return UrlApi("NotaFiscalRegraPreenchimento/Consultar") + PecaEmpresa() + PecaMarca(); };
  return BaixarPaginas(p, [&](const Json&, const Json& registros) {
    // Built per call, since a failed page calls this again for each record.
    TMesclaRegistro linhas(*ConexaoSinc(), TransacaoSinc(), "nota_fiscal_regra_preenchimento", "nfr_idpk");
    for (const Json& r : registros) linhas.Mesclar(r);
  });
}

}  // namespace kv::sync
