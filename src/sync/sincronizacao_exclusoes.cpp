/*
 * Brings deletions made on the server into the local tables. `Percorrer` walks the paged list and
 * hands each entry to a callback; `get` passes every entry to `AplicarExclusao`, which picks the
 * statements by table name, while `getExclusaoVendas` goes straight to `ExcluirVenda`. Both open
 * one transaction per entry, so entries already applied stay applied when a later one or a later
 * page fails. Keys that cannot be used end in `RecusarChave`, whose memory lasts as long as the
 * object.
 */
#include "sync/sincronizacao_exclusoes.h"

#include <map>

#include "core/db/query.h"
#include "core/dm.h"
#include "core/formato_br.h"
#include "core/resource_json.h"
#include "sync/api_config.h"

namespace kv::sync {

namespace {

// Kinds that delete one row by "<prefix>_idpk" and "<prefix>_empresa_idpk".
struct TipoSimples {
  const char* prefixo;
  bool chaveTexto;  // the key is text (Q) rather than an integer (K)
};

// The map key is also the SQL table name. This lookup runs before the special branches of
// `AplicarExclusao`, so adding a table that has a branch there would bypass its cascade. Prefixes
// may repeat: "prc" serves both produto_categoria and produto_composicao.
const std::map<std::string, TipoSimples>& TiposSimples() {
  static const std::map<std::string, TipoSimples> tipos = {
      {"telefone", {"tel", false}},
      {"email", {"ema", false}},
      {"endereco", {"end", false}},
      {"produto_foto", {"prf", false}},
      {"produto_estoque", {"pre", false}},
      {"sistema_integrado_parametro", {"sip", false}},
      {"produto_categoria", {"prc", false}},
      {"produto_composicao", {"prc", false}},
      {"produto_adicional", {"pra", true}},
      {"produto_adicional_item", {"pai", true}},
      {"forma_pagamento", {"fop", false}},
      {"condicao_pagamento", {"cop", false}},
      {"tabela_preco", {"tap", false}},
      {"tabela_preco_excecao", {"tpe", false}},
      {"financeiro_conta", {"fco", false}},
      {"financeiro_conta_lancamento", {"fcl", false}},
      {"financeiro_banco", {"fba", false}},
      {"financeiro_banco_pos", {"fbp", false}},
      {"financeiro_movimento", {"fmo", false}},
      {"financeiro_movimento_boleto", {"fmb", false}},
      {"financeiro_movimento_pix", {"fmp", false}},
      {"financeiro_movimento_cartao", {"fmc", false}},
      {"devolucao", {"dev", true}},
      {"vale_credito", {"vac", true}},
      {"personalizacao", {"per", true}},
      {"sequencia_fiscal", {"sef", false}},
      {"nota_fiscal_regra_preenchimento", {"nfr", false}},
  };
  return tipos;
}

// Throws its own exception type so that `get` can tell an unusable key, such as "12a", from a
// database failure. Callers convert the key before their first statement, so a refused key has
// changed nothing.
long long ChaveInteira(const std::string& tabela, const std::string& chave) {
  long long k = 0;
  if (!core::TryStrToInt64(chave, k))
    throw TChaveExclusaoInvalida("Chave de exclusão inválida para " + tabela + ": \"" + chave + "\"");
  return k;
}

void Exec(db::Query& q, const std::string& sql, const std::map<std::string, db::Value>& params) {
  q.SetSQL(sql);
  for (const auto& [k, v] : params) q.ParamByName(k).SetValue(v);
  q.ExecSQL();
}

}  // namespace

// Removes a sale from the leaves up, with the venda row last. It opens no transaction itself; both
// callers wrap it in one. Two queries are needed because `q` runs deletes while `aux` is still
// reading its cursor.
void TExclusoes::ExcluirVenda(db::Query& q, db::Query& aux, long long k, long long e) {
  Exec(q, "delete from venda_itens where vei_venda_idpk = :k", {{"k", k}});
  Exec(q, "delete from item_adicional where ita_venda_idpk = :k", {{"k", k}});
  // Instalments are matched by the payment's key, not by the sale's, so the payments have to be
  // read before the statement further down deletes them.
  aux.SetSQL("select vfp_idpk from venda_forma_pagamento where (vfp_venda_idpk = :k)");
  aux.ParamByName("k").SetValue(k);
  aux.Open();
  for (aux.First(); !aux.Eof(); aux.Next())
    Exec(q, "delete from venda_forma_pagamento_parcela where (vpp_venda_forma_pagamento_idpk = :p)",
         {{"p", aux.FieldByName("vfp_idpk").GetValue()}});
  aux.Close();
  Exec(q, "delete from venda_forma_pagamento where (vfp_venda_idpk = :k)", {{"k", k}});
  Exec(q, "delete from venda where ven_idpk = :k and ven_empresa_idpk = :e", {{"k", k}, {"e", e}});
}

// Each branch returns, so an entry runs one set of statements at most. `e` is the company named by
// the entry, which need not be the open one.
void TExclusoes::AplicarExclusao(const std::string& tabela, const std::string& chave, long long e) {
  db::Query q(*ConexaoSinc(), TransacaoSinc());
  db::Query aux(*ConexaoSinc(), TransacaoSinc());

  if (auto it = TiposSimples().find(tabela); it != TiposSimples().end()) {
    const std::string p = it->second.prefixo;
    // The conversion runs only for integer kinds, so a text key with letters is not refused. "12"
    // is bound as the number 12 for telefone and as the text "12" for devolucao.
    db::Value k = it->second.chaveTexto ? db::Value(chave) : db::Value(ChaveInteira(tabela, chave));
    // For email with key 7 and company 3 this gives "delete from email where ema_idpk = :k and
    // ema_empresa_idpk = :e", with k = 7 and e = 3.
    Exec(q, "delete from " + tabela + " where " + p + "_idpk = :k and " + p + "_empresa_idpk = :e", {{"k", k}, {"e", e}});
    return;
  }
  // Kept out of the map because its delete matches the key alone, with no company condition.
  if (tabela == "produto_anp") {
    Exec(q, "delete from produto_anp where pra_idpk = :k", {{"k", ChaveInteira(tabela, chave)}});
    return;
  }
  if (tabela == "cliente") {
    long long k = ChaveInteira(tabela, chave);
    // The person's key has to be read before the cliente row goes: phones, e-mails, addresses and
    // the pessoa row are all found through it.
    aux.SetSQL("select cli_pessoa_idpk from cliente where (cli_idpk = :k)");
    aux.ParamByName("k").SetValue(k);
    aux.Open();
    if (aux.IsEmpty() || aux.FieldByName("cli_pessoa_idpk").IsNull()) return;
    db::Value p = aux.FieldByName("cli_pessoa_idpk").GetValue();
    aux.Close();
    Exec(q, "delete from cliente where cli_idpk = :k and cli_empresa_idpk = :e", {{"k", k}, {"e", e}});
    Exec(q, "delete from telefone where tel_pessoa_idpk = :p and tel_empresa_idpk = :e", {{"p", p}, {"e", e}});
    Exec(q, "delete from email where ema_pessoa_idpk = :p and ema_empresa_idpk = :e", {{"p", p}, {"e", e}});
    Exec(q, "delete from endereco where end_pessoa_idpk = :p and end_empresa_idpk = :e", {{"p", p}, {"e", e}});
    Exec(q, "delete from pessoa where pes_idpk = :p and pes_empresa_idpk = :e", {{"p", p}, {"e", e}});
    // Sales, invoices and credits outlive the client; only their reference to it is cleared, so
    // none points to a missing row.
    Exec(q, "update venda set ven_cliente_idpk = null where ven_cliente_idpk = :k", {{"k", k}});
    Exec(q, "update nfce set nof_cliente_idpk = null where nof_cliente_idpk = :k", {{"k", k}});
    Exec(q, "update vale_credito set vac_cliente_idpk = null where vac_cliente_idpk = :k", {{"k", k}});
    return;
  }
  // The key is already the person's, so no lookup is needed as for cliente.
  if (tabela == "pessoa") {
    long long k = ChaveInteira(tabela, chave);
    Exec(q, "delete from pessoa where pes_idpk = :k and pes_empresa_idpk = :e", {{"k", k}, {"e", e}});
    Exec(q, "delete from telefone where tel_pessoa_idpk = :k and tel_empresa_idpk = :e", {{"k", k}, {"e", e}});
    Exec(q, "delete from email where ema_pessoa_idpk = :k and ema_empresa_idpk = :e", {{"k", k}, {"e", e}});
    Exec(q, "delete from endereco where end_pessoa_idpk = :k and end_empresa_idpk = :e", {{"k", k}, {"e", e}});
    return;
  }
  if (tabela == "produto") {
    long long k = ChaveInteira(tabela, chave);
    Exec(q, "delete from produto_foto where prf_produto_idpk = :k and prf_empresa_idpk = :e", {{"k", k}, {"e", e}});
    Exec(q, "delete from produto_estoque where pre_produto_idpk = :k and pre_empresa_idpk = :e", {{"k", k}, {"e", e}});
    Exec(q, "delete from produto_pacote_barra where pcb_produto_idpk = :k and pcb_empresa_idpk = :e", {{"k", k}, {"e", e}});
    // A product can be the whole or a part of a composition, so both directions are deleted.
    Exec(q, "delete from produto_composicao where prc_produto_pai_idpk = :k and prc_empresa_idpk = :e", {{"k", k}, {"e", e}});
    Exec(q, "delete from produto_composicao where prc_produto_filho_idpk = :k and prc_empresa_idpk = :e", {{"k", k}, {"e", e}});
    Exec(q, "delete from produto where pro_idpk = :k and pro_empresa_idpk = :e", {{"k", k}, {"e", e}});
    // Items already sold or invoiced stay on record and only lose their link to the product.
    Exec(q, "update venda_itens set vei_produto_idpk = null where vei_produto_idpk = :k", {{"k", k}});
    Exec(q, "update nfce_item set nfi_produto_idpk = null where nfi_produto_idpk = :k", {{"k", k}});
    return;
  }
  // Not a simple kind, since sale items refer to the barcode row and must have that reference
  // cleared.
  if (tabela == "produto_pacote_barra") {
    long long k = ChaveInteira(tabela, chave);
    Exec(q, "delete from produto_pacote_barra where pcb_idpk = :k and pcb_empresa_idpk = :e", {{"k", k}, {"e", e}});
    Exec(q, "update venda_itens set vei_produto_pacote_barra_idpk = null where vei_produto_pacote_barra_idpk = :k", {{"k", k}});
    return;
  }
  if (tabela == "regra_fiscal") {
    long long k = ChaveInteira(tabela, chave);
    static const std::pair<const char*, const char*> filhos[] = {
        {"regra_fiscal_informacoes", "rin"}, {"regra_fiscal_icms", "ric"},   {"regra_fiscal_ipi", "rip"},
        {"regra_fiscal_pis", "rpi"},         {"regra_fiscal_cofins", "rco"}, {"regra_fiscal_is", "rfi"},
        {"regra_fiscal_ibscbs", "rib"}};
    // Each pair is a child table and its column prefix: {"regra_fiscal_ipi", "rip"} deletes by
    // rip_regra_fiscal_idpk and rip_empresa_idpk. The parent rule goes after all its children.
    for (const auto& [filho, p] : filhos)
      Exec(q, std::string("delete from ") + filho + " where " + p + "_regra_fiscal_idpk = :k and " + p + "_empresa_idpk = :e",
           {{"k", k}, {"e", e}});
    Exec(q, "delete from regra_fiscal where ref_idpk = :k and ref_empresa_idpk = :e", {{"k", k}, {"e", e}});
    return;
  }
  if (tabela == "venda") {
    ExcluirVenda(q, aux, ChaveInteira(tabela, chave), e);
    return;
  }
  if (tabela == "nfce") {
    long long k = ChaveInteira(tabela, chave);
    Exec(q, "delete from nfce_item where nfi_nfce_idpk = :k", {{"k", k}});
    Exec(q, "delete from item_adicional where ita_nfce_idpk = :k", {{"k", k}});
    // Same order as in `ExcluirVenda`: the payment keys lead to the instalments, so they are read
    // before the payments are deleted.
    aux.SetSQL("select nfp_idpk from nfce_forma_pagamento where (nfp_nfce_idpk = :k)");
    aux.ParamByName("k").SetValue(k);
    aux.Open();
    for (aux.First(); !aux.Eof(); aux.Next())
      Exec(q, "delete from nfce_forma_pagamento_parcela where (npp_nfce_forma_pagamento_idpk = :p)",
           {{"p", aux.FieldByName("nfp_idpk").GetValue()}});
    aux.Close();
    Exec(q, "delete from nfce_forma_pagamento where (nfp_nfce_idpk = :k)", {{"k", k}});
    Exec(q, "delete from nfce where nof_idpk = :k and nof_empresa_idpk = :e", {{"k", k}, {"e", e}});
    return;
  }
  if (tabela == "usuario_empresa") {
    Exec(q, "delete from usuario_empresa where use_idpk = :k", {{"k", ChaveInteira(tabela, chave)}});
    // With no company link left on the device, every stored user goes.
    aux.SetSQL("select count(*) from usuario_empresa");
    // Runs in the same transaction as the delete above, so the count already leaves out that link:
    // with one link before, it reads 0 now.
    aux.Open();
    if (aux.IsEmpty() || aux.Fields(0).AsLargeInt() == 0) Exec(q, "delete from usuario", {});
    return;
  }
  if (tabela == "usuario_tipo_permissao") {
    Exec(q, "delete from usuario_tipo_permissao where upp_idpk = :k", {{"k", ChaveInteira(tabela, chave)}});
    return;
  }
}

void TExclusoes::RecusarChave(const std::string& mensagem, const std::string& tabela, const std::string& chave,
                              long long empresa) {
  {
    std::lock_guard lock(FRecusadasMutex);
    // `insert` reports false in `second` when the entry, for instance "telefone|12a|3", is already
    // in the set. The lock ends with this block, so logging does not hold it.
    if (!FRecusadas.insert(tabela + "|" + chave + "|" + std::to_string(empresa)).second) return;
  }
  Registrar(mensagem, "GetExclusoes");
}

// Only the request is guarded by the try: an exception thrown by `porEntrada` leaves this method
// and ends the walk. `get` therefore catches inside its callback, while `getExclusaoVendas` lets
// database errors through.
bool TExclusoes::Percorrer(const std::string& filtroTabela, const std::function<void(const Json&)>& porEntrada) {
  long long inicial = 0, total = 0;
  std::string pedirTotal = "S";
  for (;;) {
    std::string url = UrlApi("Exclusao/Consultar") + "?empresa_idpk=" + UrlEncode(EmpresaIdpk()) +
                      "&registro_inicial=" + std::to_string(inicial) + "&qtde_registros=" + std::to_string(kPagina) +
                      "&total_registros=" + pedirTotal + "&ultima_alteracao=" + UltimaAlteracaoQuery();
    if (!filtroTabela.empty()) url += "&tabela=" + UrlEncode(filtroTabela);
    TResultado r;
    try {
      r = EnviarAutenticado([&](IApi& api) { return api.Get(url); });
    } catch (const std::exception& e) {
      Registrar(e.what(), "GetExclusoes");
      return false;
    }
    // `Respondeu` comes first because the second test and the lines below dereference
    // `r.resposta`.
    if (!r.Respondeu() || PedeReautenticacao(r.resposta)) return false;
    bool ok = false;
    Json body = core::ParseJson(r.resposta->GetResponseData(), &ok);
    // Tested before the status code, so an error page that is not JSON is logged with its status
    // and text.
    if (!ok || !body.is_object()) {
      RegistrarRespostaNaoCompreendida(r.resposta->StatusCode(), r.resposta->GetResponseData(), "GetExclusoes",
                                       NomeUnidade());
      return false;
    }
    // An error page has no "registros": read as "nothing more to delete", the pass would count as
    // complete and the caller would move its mark past deletions never listed, so those records would
    // stay here for good. Any answer outside 2xx ends the pass as failed.
    if (r.resposta->StatusCode() < 200 || r.resposta->StatusCode() > 299) return false;
    const Json* registros = nullptr;
    // In a 2xx answer, a missing or empty "registros" means the end of the list, hence true.
    if (!core::TentarPegarJsonArray(body, "registros", registros) || registros->empty()) return true;
    for (const Json& entrada : *registros) porEntrada(entrada);
    // The total is asked for and read on the first page only; later requests send "N", and the
    // first figure stays the limit.
    if (pedirTotal == "S") {
      pedirTotal = "N";
      total = core::PegarJsonInt64(body, "total_registros");
    }
    // Steps by page size, not by entries received. With a total of 12000 the requests start at 0,
    // 5000 and 10000; then 15000 passes the total and the walk ends.
    inicial += kPagina;
    if (inicial >= total) return true;
  }
}

bool TExclusoes::get() {
  if (Token().empty()) return false;
  // Kept apart from the walk's own result: a deletion that fails in the database does not stop the
  // entries after it, but still makes `get` answer false.
  bool falhou = false;
  bool inteiro = Percorrer("", [&](const Json& entrada) {
    std::string tabela = core::PegarJsonTexto(entrada, "exc_tabela");
    std::string chave = core::PegarJsonTexto(entrada, "exc_chave");
    long long empresa = core::PegarJsonInt64(entrada, "exc_empresa_idpk");
    try {
      core::DM().ExecInTransaction(*TransacaoSinc(), [&] { AplicarExclusao(tabela, chave, empresa); }, false);
    } catch (const TChaveExclusaoInvalida& e) {
      // This handler must stay ahead of the general one, which would also catch this type and
      // count the key as a failure.
      RecusarChave(e.what(), tabela, chave, empresa);
    } catch (const std::exception& e) {
      // A number the key column cannot hold (9999999999 for an INTEGER key) names no row here, like a
      // key that is no number: refused once, not a failure that marks every later run.
      if (std::string(e.what()).rfind("Valor inválido para o parâmetro", 0) == 0) {
        // Recognised only by how the message starts, so rewording that text where it is raised
        // would turn these keys into failures.
        RecusarChave(e.what(), tabela, chave, empresa);
        return;
      }
      Registrar(e.what(), "GetExclusoes");
      falhou = true;
    }
  });
  return inteiro && !falhou;
}

bool TExclusoes::getExclusaoVendas() {
  if (Token().empty()) return false;
  bool excluiu = false;
  // The walk's result is dropped, so false from this method does not tell an incomplete list from
  // one without sales.
  Percorrer("venda", [&](const Json& entrada) {
    // The request already filters by table; this check keeps an entry of another table from having
    // its key used as a sale's.
    if (core::PegarJsonTexto(entrada, "exc_tabela") != "venda") return;
    const std::string chave = core::PegarJsonTexto(entrada, "exc_chave");
    long long e = core::PegarJsonInt64(entrada, "exc_empresa_idpk");
    long long k = 0;
    // Protects the orders' refresh: a key that is no sale's would stop every later refresh here.
    if (!core::TryStrToInt64(chave, k)) {
      RecusarChave("Chave de exclusão inválida para venda: \"" + chave + "\"", "venda", chave, e);
      return;
    }
    // Mends: a statement failing half-way would leave a sale behind without its items or payments.
    core::DM().ExecInTransaction(*TransacaoSinc(), [&] {
      db::Query q(*ConexaoSinc(), TransacaoSinc());
      db::Query aux(*ConexaoSinc(), TransacaoSinc());
      ExcluirVenda(q, aux, k, e);
    }, false);
    // Reached only when the transaction did not throw. Affected rows are not counted, so a sale
    // not held here sets it too.
    excluiu = true;
  });
  return excluiu;
}

}  // namespace kv::sync
