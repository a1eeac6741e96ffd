/*
 * Describes each download in a TDownloadTabela and hands it to the inherited BaixarTabela, which
 * asks for the pages and writes them. Groups and items share every setting except table, key, page
 * size and address.
 */
#include "sync/sincronizacao_produto_adicionais.h"

namespace kv::sync {

namespace {

TDownloadTabela Adicionais(const std::string& tabela, const std::string& chave, int pagina) {
  TDownloadTabela d;
  d.tabela = tabela;
  d.chave = chave;
  d.chaveTexto = true;
  d.tamanhoPagina = pagina;
  d.vazioEncerra = false;
  d.tagGravacao = "GetProdutosAdicionais";
  return d;
}

}  // namespace

bool TProdutoAdicionais::GetGrupoAdicionais() {
  TDownloadTabela d = Adicionais("produto_adicional", "pra_idpk", 2000);
  d.url = [&](long long inicial, const std::string& contar) {
    return UrlApi("ProdutoAdicional/Consultar") + PecaEmpresa() + PecaMarca() + PecaPaginas(inicial, 2000, contar);
  };
  return BaixarTabela(d);
}

bool TProdutoAdicionais::GetItensAdicionais() {
  TDownloadTabela d = Adicionais("produto_adicional_item", "pai_idpk", 1000);
  // The page size stands both in the description and in this address: change the two together, or
  // ranges and paging disagree.
  d.url = [&](long long inicial, const std::string& contar) {
    return UrlApi("ProdutoAdicional/Item") + PecaEmpresa() + PecaMarca() + PecaPaginas(inicial, 1000, contar);
  };
  return BaixarTabela(d);
}

}  // namespace kv::sync
