/*
 * Describes the paged download of financeiro_categoria and leaves the work to `BaixarTabela`.
 */
#include "sync/sincronizacao_financeiro_categoria.h"

namespace kv::sync {

bool TFinanceiroCategoria::Get() {
  TDownloadTabela d;
  d.tabela = "financeiro_categoria";
  d.chave = "fca_idpk";
  d.chaveTexto = false;
  d.paginado = true;
  d.tamanhoPagina = 2000;
  d.tagGravacao = "GetFinanceiroBanco";
  d.reautenticacaoRecomeca = true;
  // Reads the page size from `d` by reference, so the URL follows `tamanhoPagina`; `d` outlives
  // the call below.
  d.url = [&](long long inicial, const std::string& contar) {
    return UrlApi("FinanceiroCategoria/FinanceiroCategoria") + PecaEmpresa() + PecaPaginas(inicial, d.tamanhoPagina, contar) + PecaMarca();
  };
  return BaixarTabela(d);
}

}  // namespace kv::sync
