/*
 * Describes the produto_anp download, with a numeric key and numbered pages, and leaves requests
 * and writing to the inherited BaixarTabela.
 */
#include "sync/sincronizacao_produto_anp.h"

namespace kv::sync {

bool TProdutoAnp::get() {
  TDownloadTabela d;
  d.tabela = "produto_anp";
  d.chave = "pra_idpk";
  d.chaveTexto = false;
  d.paginado = true;
  d.tamanhoPagina = 5000;
  d.tagGravacao = "GetProdutosAnp";
  // Each page's own answer must say "sucesso" before it is written.
  d.sucessoPorPagina = true;
  d.url = [&](long long inicial, const std::string& contar) {
    return UrlApi("Produto/TabelaAnp") + PecaEmpresa() + PecaPaginas(inicial, d.tamanhoPagina, contar) + PecaMarca();
  };
  return BaixarTabela(d);
}

}  // namespace kv::sync
