/*
 * Describes the produto_pacote_barra download and leaves requests and writing to the inherited
 * BaixarTabela.
 */
#include "sync/sincronizacao_produto_pacote_barra.h"

namespace kv::sync {

bool TProdutoPacoteBarra::get() {
  TDownloadTabela d;
  d.tabela = "produto_pacote_barra";
  d.chave = "pcb_idpk";
  d.chaveTexto = false;
  d.paginado = true;
  d.tamanhoPagina = 1000;
  d.tagGravacao = "GetProdutoPacoteBarra";
  // Stored inside d yet reading d by reference: d must outlive every call.
  d.url = [&](long long inicial, const std::string& contar) {
    return UrlApi("ProdutoPacoteBarra/ProdutoPacoteBarra") + PecaEmpresa() + PecaMarca() + PecaPaginas(inicial, d.tamanhoPagina, contar);
  };
  return BaixarTabela(d);
}

}  // namespace kv::sync
