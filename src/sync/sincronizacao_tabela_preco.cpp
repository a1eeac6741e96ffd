/*
 * Builds the price table request, then walks the answer's records, merging each table before the
 * exceptions nested in it.
 */
#include "sync/sincronizacao_tabela_preco.h"

#include "core/resource_json.h"
#include "sync/mescla_registro.h"

namespace kv::sync {

bool TTabelaPreco::Get() {
  TPaginas p;
  p.vazioEncerra = false;
  p.registraRequisicao = false;
  p.registraGravacao = false;
  // Both paging arguments go unused, so the address is the same whatever page is asked for.
  p.url = [&](long long, const std::string&) { return UrlApi("TabelaPreco/Consultar") + PecaEmpresa() + PecaMarca(); };
  return BaixarPaginas(p, [&](const Json&, const Json& registros) {
    TMesclaRegistro tabelas(*ConexaoSinc(), TransacaoSinc(), "tabela_preco", "tap_idpk");
    TMesclaRegistro excecoes(*ConexaoSinc(), TransacaoSinc(), "tabela_preco_excecao", "tpe_idpk");
    for (const Json& r : registros) {
      tabelas.Mesclar(r);
      // By here the table itself is merged; a missing or non-array list skips only its exceptions.
      if (!r.contains("tabela_preco_excecao") || !r["tabela_preco_excecao"].is_array()) continue;
      const long long empresa = core::PegarJsonInt64(r, "tap_empresa_idpk");
      const long long tabela = core::PegarJsonInt64(r, "tap_idpk");
      for (const Json& e : r["tabela_preco_excecao"])
        excecoes.Mesclar(e, [&](db::RecordEditor& ed) {
          // Both ids come from the enclosing table record, not from the exception's own fields.
          ed.Set("tpe_empresa_idpk", empresa);
          ed.Set("tpe_tabela_preco_idpk", tabela);
        });
    }
  });
}

}  // namespace kv::sync
