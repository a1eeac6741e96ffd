#include "sync/sincronizacao_produto_estoque.h"

namespace kv::sync {

bool TProdutoEstoque::get() {
  TDownloadTabela d;
  d.tabela = "produto_estoque";
  d.chave = "pre_idpk";
  d.chaveTexto = false;
  d.paginado = true;
  d.tamanhoPagina = 5000;
  d.tagGravacao = "GetProdutoEstoque";
  d.sucessoPorPagina = true;
  d.url = [&](long long inicial, const std::string& contar) {
    return UrlApi("ProdutoEstoque/Consultar") + PecaEmpresa() + "&tipo_consulta=D" + PecaPaginas(inicial, d.tamanhoPagina, contar) + PecaMarca();
  };
  return BaixarTabela(d);
}

}  // namespace kv::sync
