/*
 * Asks for the whole list in one unpaged request, gathers the usable records in a batch writer and
 * sends them to the table together at the end.
 */
#include "sync/sincronizacao_produto_origem.h"

#include "core/formato_br.h"
#include "core/resource_json.h"
#include "sync/gravador_lote.h"

namespace kv::sync {

bool TProdutoOrigem::get() {
  TGravadorLote origens(*ConexaoSinc(), TransacaoSinc(), "produto_origem", "pro_codigo");
  TPaginas p;
  p.registraRequisicao = false;
  p.tagGravacao = "GetProdutoOrigem";
  p.url = [&](long long, const std::string&) { return UrlApi("ProdutoOrigem/ProdutoOrigem") + PecaEmpresa() + PecaMarca(); };
  return BaixarPaginas(p, [&](const Json&, const Json& registros) {
    // The writer outlives a single call of this lambda, so it is emptied before room is reserved.
    origens.Reiniciar();
    origens.Reservar(static_cast<int>(registros.size()));
    for (const Json& r : registros) {
      std::string texto;
      long long codigo = 0;
      // "0" parses and passes; a missing code or "abc" skips just that record.
      if (!r.is_object() || !core::TentarPegarJsonTexto(r, "pro_codigo", texto) || !core::TryStrToInt64(texto, codigo))
        continue;
      origens.Adicionar(r);
    }
    origens.Executar();
  });
}

}  // namespace kv::sync
