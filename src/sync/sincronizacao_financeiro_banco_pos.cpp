/*
 * Describes the card machine download, with defaults built on each call from the open company, and
 * leaves the work to `BaixarTabela`.
 */
#include "sync/sincronizacao_financeiro_banco_pos.h"

#include "core/formato_br.h"

namespace kv::sync {

bool TFinanceiroBancoPos::Get() {
  long long empresa = 0;
  core::TryStrToInt64(EmpresaIdpk(), empresa);
  TDownloadTabela d;
  d.tabela = "financeiro_banco_pos";
  d.chave = "fbp_idpk";
  d.paginado = false;
  d.tagGravacao = "GetFinanceiroBancoPos";
  d.padroes = {{"fbp_empresa_idpk", Json(empresa)}, {"fbp_financeiro_conta_banco_idpk", Json(0)}, {"fbp_status", Json(1)}};
  // Takes the paging arguments only to fit the signature; `paginado` is false.
  d.url = [&](long long, const std::string&) { return UrlApi("FinanceiroConta/SmartPos") + PecaEmpresa() + PecaMarca(); };
  return BaixarTabela(d);
}

}  // namespace kv::sync
