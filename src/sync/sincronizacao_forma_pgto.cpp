/*
 * Downloads the company's payment methods through BaixarPaginas and merges each record into
 * forma_pagamento by fop_idpk.
 */
#include "sync/sincronizacao_forma_pgto.h"

#include "sync/mescla_registro.h"

namespace kv::sync {

bool TFormaPgto::Get() {
  TPaginas p;
  p.registraRequisicao = false;
  p.vazioEncerra = false;
  p.tagGravacao = "GetFormaPgto";
  // Both page arguments are ignored, so the address carries no page position.
  p.url = [&](long long, const std::string&) { return UrlApi("FormaPagamento/FormaPagamento") + PecaEmpresa() + PecaMarca(); };
  return BaixarPaginas(p, [&](const Json&, const Json& registros) {
    TMesclaRegistro linhas(*ConexaoSinc(), TransacaoSinc(), "forma_pagamento", "fop_idpk");
    for (const Json& r : registros) linhas.Mesclar(r);
  });
}

}  // namespace kv::sync
