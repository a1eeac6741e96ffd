/*
 * Describes the produto_ncm download and leaves requests and writing to the inherited
 * BaixarTabela.
 */
#include "sync/sincronizacao_produto_ncm.h"

namespace kv::sync {

bool TProdutoNcm::Get() {
  TDownloadTabela d;
  d.tabela = "produto_ncm";
  d.chave = "prn_ncm";
  // The code itself is the key, taken as text: it needs only to be non-empty.
  d.chaveTexto = true;
  d.paginado = true;
  d.tamanhoPagina = 5000;
  d.tagGravacao = "GetProdutoNcm";
  d.url = [&](long long inicial, const std::string& contar) {
    return UrlApi("ProdutoNcm/ProdutoNcm") + PecaEmpresa() + PecaPaginas(inicial, d.tamanhoPagina, contar) + PecaMarca();
  };
  d.zeroReautentica = false;
  return BaixarTabela(d);
}

}  // namespace kv::sync
