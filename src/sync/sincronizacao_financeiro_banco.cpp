/*
 * Describes the financeiro_banco download and hands it to `BaixarTabela`, which carries it out.
 */
#include "sync/sincronizacao_financeiro_banco.h"

namespace kv::sync {

bool TFinanceiroBanco::Get() {
  TDownloadTabela d;
  d.tabela = "financeiro_banco";
  d.chave = "fba_idpk";
  d.chaveTexto = false;
  d.paginado = false;
  d.tamanhoPagina = 0;
  d.tagGravacao = "GetFinanceiroBanco";
  // The paging arguments go unused because `paginado` is false.
  d.url = [&](long long inicial, const std::string& contar) {
    (void)inicial;
    (void)contar;
    return UrlApi("FinanceiroBanco/FinanceiroBanco") + PecaEmpresa() + PecaMarca();
  };
  return BaixarTabela(d);
}

}  // namespace kv::sync
