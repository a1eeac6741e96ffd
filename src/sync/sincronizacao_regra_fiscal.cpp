/*
 * Asks for all rules in one request, then, rule by rule, merges the main row and rebuilds each tax
 * group from the array nested in the record.
 */
#include "sync/sincronizacao_regra_fiscal.h"

#include "core/db/query.h"
#include "sync/mescla_registro.h"

namespace kv::sync {

namespace {

// The table name is also the record's member name, and the prefix builds the columns: "rip" gives
// the key rip_idpk and the parent rip_regra_fiscal_idpk.
struct Grupo {
  const char* tabela;
  const char* prefixo;
};

// These names are joined into the SQL text, since identifiers cannot be bound as parameters; they
// must stay constants.
constexpr Grupo kGrupos[] = {{"regra_fiscal_ipi", "rip"},    {"regra_fiscal_icms", "ric"},   {"regra_fiscal_informacoes", "rin"},
                             {"regra_fiscal_pis", "rpi"},    {"regra_fiscal_cofins", "rco"}, {"regra_fiscal_is", "rfi"},
                             {"regra_fiscal_ibscbs", "rib"}};

}  // namespace

bool TRegraFiscal::get() {
  TPaginas p;
  p.registraRequisicao = false;
  p.vazioEncerra = false;
  p.tagGravacao = "GetRegrasFiscais";
  p.url = [&](long long, const std::string&) {
    return UrlApi("RegraFiscal/RegraFiscal") + PecaEmpresa() + "&tipo_consulta=D" + PecaMarca();
  };
  return BaixarPaginas(p, [&](const Json&, const Json& registros) {
    TMesclaRegistro regras(*ConexaoSinc(), TransacaoSinc(), "regra_fiscal", "ref_idpk");
    db::Query q(*ConexaoSinc(), TransacaoSinc());
    for (const Json& r : registros) {
      regras.Mesclar(r);
      const db::Value regra = ValorChave(&r["ref_idpk"], "regra_fiscal");
      for (const Grupo& g : kGrupos) {
        const std::string pai = std::string(g.prefixo) + "_regra_fiscal_idpk";
        q.SetSQL(std::string("delete from ") + g.tabela + " where (" + pai + " = :regra)");
        q.ParamByName("regra").SetValue(regra);
        // Runs before the array is looked for: testing first would leave old rows behind when a
        // group is absent.
        q.ExecSQL();
        if (!r.contains(g.tabela) || !r[g.tabela].is_array()) continue;
        TMesclaRegistro linhas(*ConexaoSinc(), TransacaoSinc(), g.tabela, std::string(g.prefixo) + "_idpk");
        // Each element carries its rule in its parent column, as the server sends it.
        for (const Json& linha : r[g.tabela]) linhas.Mesclar(linha);
      }
    }
  });
}

}  // namespace kv::sync
