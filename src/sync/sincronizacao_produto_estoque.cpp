#include "sync/sincronizacao_produto_estoque.h"

#include <string>
#include <vector>

#include "core/db/query.h"
#include "core/formato_br.h"
#include "core/resource_json.h"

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
  // The server's figure counts only the sales it has received. A sale finished here and not yet sent
  // already took its units from the local figure: a downloaded row would give them back until the
  // upload (and a cancel of that sale would then give them twice). They are taken out again.
  d.aposPagina = [this](const Json& registros) {
    std::vector<long long> ids;
    for (const Json& r : registros) {
      long long id = 0;
      if (core::TryStrToInt64(core::PegarJsonTexto(r, "pre_idpk"), id) && id != 0) ids.push_back(id);
    }
    for (size_t i = 0; i < ids.size(); i += 1000) {
      std::string lista;
      for (size_t j = i; j < ids.size() && j < i + 1000; ++j) lista += (lista.empty() ? "" : ",") + std::to_string(ids[j]);
      db::Query q(*ConexaoSinc(), TransacaoSinc());
      q.SetSQL(
          "merge into produto_estoque pre using (select vei.vei_produto_idpk as produto, "
          "sum(vei.vei_quantidade * coalesce(vei.vei_pacote_barra_multiplicador, 1)) as qtde from venda_itens vei "
          "join venda ven on ven.ven_idpk = vei.vei_venda_idpk and ven.ven_idpk < 0 "
          "and ven.ven_status = 'Finalizada' and ven.ven_data_venda is not null "
          "join produto pro on pro.pro_idpk = vei.vei_produto_idpk and pro.pro_controlar_estoque = 1 "
          "where vei.situacao = 'A' group by vei.vei_produto_idpk) s "
          "on pre.pre_produto_idpk = s.produto and pre.pre_idpk in (" + lista + ") "
          "when matched then update set pre_estoque_disponivel = pre.pre_estoque_disponivel - s.qtde, "
          "pre_estoque_atual = pre.pre_estoque_atual - s.qtde");
      q.ExecSQL();
    }
  };
  return BaixarTabela(d);
}

}  // namespace kv::sync
