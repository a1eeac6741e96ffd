/*
 * Downloads the fiscal price tables through BaixarPaginas and merges each record, then the
 * products nested in it, into two local tables.
 */
#include "sync/sincronizacao_fiscal_tabela_preco.h"

#include "sync/mescla_registro.h"

namespace kv::sync {

bool TFiscalTabelaPreco::get() {
  TPaginas p;
  p.registraRequisicao = false;
  p.vazioEncerra = false;
  p.tagGravacao = "GetFiscalTabelaPreco";
  p.url = [&](long long, const std::string&) { return UrlApi("FiscalTabelaPreco/Consultar") + PecaEmpresa() + PecaMarca(); };
  return BaixarPaginas(p, [&](const Json&, const Json& registros) {
    TMesclaRegistro tabelas(*ConexaoSinc(), TransacaoSinc(), "fiscal_tabela_preco", "ftp_idpk");
    TMesclaRegistro produtos(*ConexaoSinc(), TransacaoSinc(), "fiscal_tabela_preco_produto", "tpp_idpk");
    for (const Json& r : registros) {
      tabelas.Mesclar(r);
      // A table without a "produtos" array has already been merged by this point; only its product
      // loop is skipped.
      if (!r.contains("produtos") || !r["produtos"].is_array()) continue;
      const db::Value pai = ValorChave(&r["ftp_idpk"], "fiscal_tabela_preco");
      // The callback sets the parent column from the enclosing table's key.
      for (const Json& produto : r["produtos"])
        produtos.Mesclar(produto, [&](db::RecordEditor& e) { e.Set("tpp_fiscal_tabela_preco_idpk", pai); });
    }
  });
}

}  // namespace kv::sync
