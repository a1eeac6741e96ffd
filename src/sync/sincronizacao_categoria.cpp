/*
 * Describes one table and its paged address, then leaves paging, writing and reporting to
 * BaixarTabela.
 */
#include "sync/sincronizacao_categoria.h"

namespace kv::sync {

bool TCategoria::Get() {
  TDownloadTabela d;
  d.tabela = "produto_categoria";
  d.chave = "prc_idpk";
  d.chaveTexto = false;
  d.paginado = true;
  d.tamanhoPagina = 2000;
  d.tagRequisicao = "GetCategoria";
  d.tagGravacao = "GetCategorias";
  d.tagTransacao = "ExecInTransaction";
  // Holds d by reference, so the address follows d.tamanhoPagina; d must outlive the download.
  d.url = [&](long long inicial, const std::string& contar) {
    return UrlApi("ProdutoCategoria/Consultar") + PecaEmpresa() + PecaMarca() + PecaPaginas(inicial, d.tamanhoPagina, contar) + "&tipo_consulta=D";
  };
  return BaixarTabela(d);
}

}  // namespace kv::sync
