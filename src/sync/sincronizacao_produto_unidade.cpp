/*
 * Describes the produto_unidade download as a single request and hands it to the inherited
 * BaixarTabela.
 */
#include "sync/sincronizacao_produto_unidade.h"

namespace kv::sync {

bool TProdutoUnidade::get() {
  TDownloadTabela d;
  d.tabela = "produto_unidade";
  d.chave = "pru_idpk";
  d.chaveTexto = false;
  d.paginado = false;
  d.tamanhoPagina = 0;
  d.tagGravacao = "GetProdutoUnidade";
  // Without paging there is no range to ask for, so both arguments go unused.
  d.url = [&](long long inicial, const std::string& contar) {
    (void)inicial;
    (void)contar;
    return UrlApi("ProdutoUnidade/ProdutoUnidade") + PecaEmpresa() + PecaMarca();
  };
  return BaixarTabela(d);
}

}  // namespace kv::sync
