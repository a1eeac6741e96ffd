/*
 * Describes the payment terms download as a single unpaged request, whose address ignores the
 * start and count it is given, and leaves the work to BaixarTabela.
 */
#include "sync/sincronizacao_condicao_pgto.h"

namespace kv::sync {

bool TCondicaoPgto::Get() {
  TDownloadTabela d;
  d.tabela = "condicao_pagamento";
  d.chave = "cop_idpk";
  d.chaveTexto = false;
  d.paginado = false;
  d.tamanhoPagina = 0;
  d.tagGravacao = "GetCondicaoPgto";
  d.url = [&](long long inicial, const std::string& contar) {
    (void)inicial;
    (void)contar;
    return UrlApi("CondicaoPagamento/Consultar") + PecaEmpresa() + PecaMarca();
  };
  return BaixarTabela(d);
}

}  // namespace kv::sync
