/*
 * Serves the routes for sales, NFC-e, receipts, receivables, returns, vouchers and cash registers
 * on top of the Store. Downloads fetch flat rows and then hang their child rows inside them;
 * uploads do the reverse and spread one nested document over several tables. PostDocumento takes
 * the largest of these: it stores the receipts first, because payment lines name them by the
 * device's local ids, then the sale with its stock, receivables and vouchers, and last the NFC-e.
 * Stock and vouchers are posted as the difference between what the store held before the write and
 * after it, so a repeated post changes nothing. Business refusals are answered with status 200 and
 * an error envelope, malformed bodies and dates with 400.
 */
#include "transacoes_routes.h"

#include <httplib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <map>
#include <mutex>
#include <set>
#include <tuple>

#include "sandbox_server.h"
#include "sandbox_store.h"

namespace kv::sandbox {

namespace {

// The store locks each call by itself, but a duplicate check, a new id and the writes take several
// calls. Without this lock around the whole request, two posts with the same key could both pass
// the check.
std::mutex g_documentos;  // one document written at a time

// Gives the same text as the store uses in its indexes and filters, so a value passed through here
// can be looked up with Query or FindRow.
std::string Text(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return {};
  return v.dump();
}

// The whole text must be a number: "12" gives 12, while "12a" and "" give the fallback, although
// std::stoll alone would read 12 from "12a".
int64_t ToInt(const std::string& s, int64_t fallback = 0) {
  try {
    size_t used = 0;
    int64_t v = std::stoll(s, &used);
    return used == s.size() ? v : fallback;
  } catch (...) {
    return fallback;
  }
}

// Missing, null and unreadable values all come out as 0, so callers treat 0 as "no id". Numbers
// sent as text are read too, and fractions are cut off.
int64_t IntOf(const Json& row, const std::string& column) {
  if (!row.is_object() || !row.contains(column)) return 0;
  const Json& v = row[column];
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_number()) return static_cast<int64_t>(v.get<double>());
  return ToInt(Text(v));
}

std::string Now() { return FormatAnswerDate(NowSeconds()); }

Json Sucesso() { return SandboxServer::Envelope("sucesso", ""); }
Json Recusa(const std::string& m) { return SandboxServer::Envelope("erro", m); }

// A row with its key member first (the store keys rows by their first "<prefix>_idpk").
Json ComChave(const std::string& chave, const Json& id, const Json& origem, std::initializer_list<const char*> fora = {}) {
  Json row = Json::object();
  row[chave] = id;
  for (auto it = origem.begin(); it != origem.end(); ++it) {
    // Nested members are left out because child records are stored as rows of their own tables.
    // The key member is skipped as well, so the id passed in wins over the one in the source.
    if (it.key() == chave || it.value().is_array() || it.value().is_object()) continue;
    if (std::find_if(fora.begin(), fora.end(), [&](const char* f) { return it.key() == f; }) != fora.end()) continue;
    row[it.key()] = it.value();
  }
  return row;
}

// Lines carrying "excluir" with "S" are to be removed. GravarVenda skips them, which is enough
// because it has already erased the stored lines.
bool Exclusao(const Json& e) { return e.is_object() && Text(e.value("excluir", Json())) == "S"; }

// Rows of `table` whose `column` equals `value`.
std::vector<Json> Filhos(Store& st, const std::string& table, const std::string& column, const std::string& value) {
  // Company 0 and no date: child rows are found by their link alone, whatever their company or
  // age.
  return st.Query(table, 0, std::nullopt, {{column, value}});
}

// Uses EraseRow and not DeleteRow, because these rows are about to be replaced by the posted ones
// and no deletion should be reported. `key` has to be the column the store keys the table by.
// Filhos hands out copies, so erasing while looping does not disturb the list.
void Apagar(Store& st, const std::string& table, const std::string& column, const std::string& value,
            const std::string& key) {
  for (const Json& r : Filhos(st, table, column, value)) st.EraseRow(table, Text(r.value(key, Json())));
}

// ---- receivables born from sales, and the entries that settle them ----

double Numero(const Json& row, const std::string& column) {
  // Accepts numbers and text, with a comma or a point for the decimals: "12,50" gives 12.5.
  // Anything unreadable counts as 0.
  if (!row.is_object() || !row.contains(column)) return 0;
  const Json& v = row[column];
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) {
    std::string t = v.get<std::string>();
    std::replace(t.begin(), t.end(), ',', '.');
    try {
      return std::stod(t);
    } catch (...) {
    }
  }
  return 0;
}

// Rounds to the nearest cent where a plain cast would cut off: 19.99 * 100 is 1998.999... in
// binary and has to become 1999.
int64_t Centavos(double v) { return static_cast<int64_t>(std::llround(v * 100.0)); }

// A finished sale paid on store credit owes its instalments: one open receivable for each, with the
// company's fine, interest and grace days, its customer, and the sale as origin. A sale posted
// again (an edit, a repeat) makes none twice.
void CriarContasReceber(Store& st, int64_t empresa, const std::string& host, const Json& venda, int64_t vendaId) {
  // The status is read from the posted document, while the instalments come from the store, so
  // this must run after GravarVenda.
  if (Text(venda.value("ven_status", Json())) != "Finalizada") return;
  // One receivable that names this sale is enough to stop here, whatever its status.
  if (!st.Query("financeiro_movimento", 0, std::nullopt, {{"fmo_origem_id", std::to_string(vendaId)}}).empty()) return;
  const auto emp = st.FindRow("empresa", std::to_string(empresa));
  // A company without a row yields an empty object, so fine, interest and grace days fall back to
  // 0 and the category to null.
  const Json regras = emp.value_or(Json::object());
  const std::string sid = std::to_string(vendaId);
  // The sale number is given by the server and need not be in the posted document, so it is read
  // from the stored row.
  const auto gravada = st.FindRow("venda", sid);
  const std::string numero = gravada ? Text(gravada->value("ven_numero", Json())) : std::string();
  std::vector<Json> contas;
  for (Json f : Filhos(st, "venda_forma_pagamento", "vfp_venda_idpk", sid)) {
    // A payment line without "situacao" counts as live ("A"); only "C" takes it out.
    if (IntOf(f, "vfp_classificacao") != 5 || Text(f.value("situacao", Json("A"))) == "C") continue;
    std::vector<Json> parcelas;
    for (Json p : Filhos(st, "venda_forma_pagamento_parcela", "vpp_venda_forma_pagamento_idpk", Text(f["vfp_idpk"])))
      if (Text(p.value("situacao", Json("A"))) != "C") parcelas.push_back(std::move(p));
    // The labels below count in this order, so the instalments are sorted by number first.
    std::sort(parcelas.begin(), parcelas.end(),
              [](const Json& a, const Json& b) { return IntOf(a, "vpp_parcela") < IntOf(b, "vpp_parcela"); });
    const size_t total = parcelas.size();
    size_t n = 0;
    for (Json p : parcelas) {
      // Counts live instalments and does not reuse vpp_parcela: with instalments 1, 2 and 3 and
      // the second cancelled, the labels are "1/2" and "2/2".
      ++n;
      // NextId raises its counter on each call, so the ids differ although the receivables are
      // stored together only after the loop.
      const int64_t id = st.NextId("financeiro_movimento", "fmo_idpk", 20000);
      const std::string parcela = std::to_string(n) + "/" + std::to_string(total);
      const double valor = Numero(p, "vpp_valor");
      Json r = Json::object();
      r["fmo_idpk"] = id;
      r["fmo_empresa_idpk"] = empresa;
      r["fmo_excluido"] = "N";
      r["fmo_status"] = "Aberta";
      r["fmo_tipo"] = "R";
      r["fmo_financeiro_categoria_idpk"] = regras.value("emp_financeiro_categoria_venda_idpk", Json());
      r["fmo_original_valor"] = valor;
      r["fmo_original_vencimento"] = p.value("vpp_vencimento", Json());
      r["fmo_valor"] = valor;
      r["fmo_data_emissao"] = Now();
      r["fmo_data_vencimento"] = p.value("vpp_vencimento", Json());
      r["fmo_descricao"] = "Venda " + numero + " - Parcela " + parcela;
      r["fmo_cliente_idpk"] = venda.value("ven_cliente_idpk", Json());
      r["fmo_sacado_nome"] = venda.value("ven_cliente_nome", Json());
      r["fmo_quitada_valor_liquido"] = 0;
      r["fmo_quitada_valor_bruto"] = 0;
      r["fmo_parcela"] = parcela;
      r["fmo_origem"] = 1;
      r["fmo_origem_id"] = sid;
      r["fmo_multa"] = regras.value("emp_financeiro_multa", Json(0));
      r["fmo_original_multa"] = r["fmo_multa"];
      r["fmo_juros_mes"] = regras.value("emp_financeiro_juros_mes", Json(0));
      r["fmo_original_juros_mes"] = r["fmo_juros_mes"];
      r["fmo_carencia_dias"] = regras.value("emp_financeiro_carencia_dias", Json(0));
      r["fmo_financeiro_conta_idpk"] = f.value("vfp_financeiro_conta_idpk", Json());
      r["fmo_link_compartilhamento"] = "http://" + host + "/r/" + std::to_string(id);
      r["fmo_ultima_alteracao"] = Now();
      contas.push_back(r);
      // Links the instalment back to its receivable. `p` is a full copy of the stored row, so
      // writing it again loses no column.
      p["vpp_financeiro_movimento_idpk"] = id;
      st.PutRows("venda_forma_pagamento_parcela", {p});
    }
  }
  if (!contas.empty()) st.PutRows("financeiro_movimento", contas);
}

// ---- stock, posted as the maker's server posts it ----

// Units per product, keyed by the product's id as text.
using Unidades = std::map<std::string, double>;

// The units a stored sale holds out of stock: a finished sale ("Finalizada", sale or bonus) takes the
// units of its live lines (a package line times its multiplier, kit parts included) of the products
// whose stock is kept; any other status (cancelled, an order, an open sale) holds none.
Unidades BaixaDaVenda(Store& st, const std::string& vendaId) {
  Unidades u;
  // PostDocumento passes an empty id for a new sale, which held nothing before.
  if (vendaId.empty()) return u;
  const auto venda = st.FindRow("venda", vendaId);
  if (!venda || Text(venda->value("ven_status", Json())) != "Finalizada") return u;
  // Kit parts are stored with the same vei_venda_idpk as the kit itself, so this one query brings
  // both.
  for (const Json& item : Filhos(st, "venda_itens", "vei_venda_idpk", vendaId)) {
    if (Text(item.value("situacao", Json("A"))) == "C") continue;
    const std::string produto = Text(item.value("vei_produto_idpk", Json()));
    const auto pro = produto.empty() ? std::nullopt : st.FindRow("produto", produto);
    if (!pro || IntOf(*pro, "pro_controlar_estoque") != 1) continue;
    const double multiplicador = Numero(item, "vei_pacote_barra_multiplicador");
    // Two packages with multiplier 6 take 12 units. A missing or zero multiplier counts as 1, and
    // lines of the same product add up.
    u[produto] += Numero(item, "vei_quantidade") * (multiplicador > 0 ? multiplicador : 1);
  }
  return u;
}

// The units a stored return gives back: each returned quantity of a sale line (times the line's package
// multiplier) of a product whose stock is kept; a removed return gives none.
Unidades EntradaDaDevolucao(Store& st, const std::string& devolucaoId) {
  Unidades u;
  const auto dev = st.FindRow("devolucao", devolucaoId);
  if (!dev || Text(dev->value("dev_excluido", Json())) == "S") return u;
  for (const Json& d : Filhos(st, "devolucao_item", "dei_devolucao_idpk", devolucaoId)) {
    const auto item = st.FindRow("venda_itens", Text(d.value("dei_venda_itens_idpk", Json())));
    // The sale may have been posted again since with other lines; a returned line that is no
    // longer stored gives nothing back.
    if (!item) continue;
    const std::string produto = Text(item->value("vei_produto_idpk", Json()));
    const auto pro = produto.empty() ? std::nullopt : st.FindRow("produto", produto);
    if (!pro || IntOf(*pro, "pro_controlar_estoque") != 1) continue;
    // Product and multiplier come from the sale line, as the return holds only the quantity: 1
    // returned from a line with multiplier 6 gives back 6 units.
    const double multiplicador = Numero(*item, "vei_pacote_barra_multiplicador");
    u[produto] += Numero(d, "dei_qtde_devolvida") * (multiplicador > 0 ? multiplicador : 1);
  }
  return u;
}

// A document held `foraAntes` units out of stock and now holds `fora`: the difference leaves the available
// and the current stock of each product (a product without a stock row gets one). The change is
// stamped, so the next stock download brings the server's figure down.
void LancarEstoque(Store& st, int64_t empresa, const Unidades& foraAntes, const Unidades& fora) {
  Unidades delta = fora;
  // A product found only in the earlier state is created here at 0 and goes negative, which puts
  // its units back. A sale that held 5 and now holds 3 gives -2, and the stock rises by 2.
  for (const auto& [produto, qtde] : foraAntes) delta[produto] -= qtde;
  std::vector<Json> linhas;
  for (const auto& [produto, qtde] : delta) {
    // Half of the fourth decimal place kept below, so rounding noise does not stamp a stock row as
    // changed.
    if (std::fabs(qtde) < 0.00005) continue;
    const auto atuais = st.Query("produto_estoque", 0, std::nullopt, {{"pre_produto_idpk", produto}});
    Json r;
    if (!atuais.empty()) {
      r = atuais.front();
    } else {
      const auto pro = st.FindRow("produto", produto);
      // The key member comes first, as the store looks for it in member order. A new row starts at
      // zero, and the loop below takes the units from there, so the figure can go below zero.
      r = Json{{"pre_idpk", st.NextId("produto_estoque", "pre_idpk", 1)},
               {"pre_empresa_idpk", pro ? IntOf(*pro, "pro_empresa_idpk") : empresa},
               {"pre_produto_idpk", ToInt(produto)},
               {"pre_estoque_inicial", 0.0},
               {"pre_estoque_atual", 0.0},
               {"pre_estoque_reservado", 0.0},
               {"pre_estoque_disponivel", 0.0}};
    }
    // Both columns move by the same amount and are rounded to four decimals, so repeated postings
    // do not pile up binary fractions such as 0.30000000000000004.
    for (const char* coluna : {"pre_estoque_disponivel", "pre_estoque_atual"})
      r[coluna] = std::round((Numero(r, coluna) - qtde) * 10000) / 10000;
    linhas.push_back(std::move(r));
  }
  if (!linhas.empty()) st.PutRows("produto_estoque", linhas);
}

// What a stored sale spends of each credit voucher: its live payment lines, by voucher (none for no sale).
std::map<std::string, double> UsoVales(Store& st, const std::string& vendaId) {
  std::map<std::string, double> uso;
  if (vendaId.empty()) return uso;
  // Two live lines on the same voucher, of 10.00 and 5.50, add up to 15.50. Cancelled lines and
  // lines without a voucher are left out.
  for (const Json& f : Filhos(st, "venda_forma_pagamento", "vfp_venda_idpk", vendaId))
    if (const std::string v = Text(f.value("vfp_vale_credito_idpk", Json()));
        !v.empty() && Text(f.value("situacao", Json("A"))) != "C")
      uso[v] += Numero(f, "vfp_forma_pagamento_valor");
  return uso;
}

// The server's id of a sale already stored under the document's idempotency key; empty when new.
std::string VendaGuardada(Store& st, const Json& venda) {
  // Looks in every company, as the company filter is 0. A sale sent without a key is treated as
  // not stored.
  const std::string chave = Text(venda.value("ven_idempotente", Json()));
  if (chave.empty()) return {};
  const auto r = st.Query("venda", 0, std::nullopt, {{"ven_idempotente", chave}});
  return r.empty() ? std::string() : Text(r.front().value("ven_idpk", Json()));
}

// The credit vouchers a stored sale spends: each voucher's used amount grows by what the sale now
// spends of it less what its earlier post spent (`antes`), so a sale posted again spends nothing
// twice; a voucher spent whole is used up (status 2). The change is stamped, so the next download
// brings it down and the counter no longer offers what was spent.
void AplicarValesCredito(Store& st, const std::string& vendaId, const std::map<std::string, double>& antes) {
  // If the sale spent 30.00 before and spends 50.00 now, the difference is 20.00. A voucher that
  // is no longer on the sale shows up only in `antes`, becomes negative and gets its amount back.
  std::map<std::string, double> delta = UsoVales(st, vendaId);
  for (const auto& [v, valor] : antes) delta[v] -= valor;
  for (const auto& [v, d] : delta) {
    // Less than half a cent is rounding noise, not a change.
    if (std::fabs(d) < 0.005) continue;
    auto vale = st.FindRow("vale_credito", v);
    if (!vale) continue;
    Json r = *vale;
    // Rounded to whole cents and held at zero or above, whatever is given back.
    const double usado = std::max(0.0, std::round((Numero(r, "vac_valor_utilizado") + d) * 100) / 100);
    r["vac_valor_utilizado"] = usado;
    // Half a cent of tolerance keeps binary fractions from leaving a fully spent voucher open. A
    // voucher that gets money back returns to status 1.
    r["vac_status"] = usado + 0.005 >= Numero(r, "vac_valor") ? 2 : 1;
    r["vac_ultima_alteracao"] = Now();
    st.PutRows("vale_credito", {r});
  }
}

// A payment entry settles its receivable: the whole payment, fine and interest included, is added to
// what was paid, in the gross as in the net (a row that kept the fine and interest apart in the net
// starts from its net); once what was paid covers the amount issued, the receivable is "Quitada".
void AplicarLancamento(Store& st, const Json& entrada) {
  // Entries of another type and removed ones leave the receivable as it is. A missing
  // "fml_excluido" counts as not removed.
  if (Text(entrada.value("fml_tipo", Json())) != "Quitação" || Text(entrada.value("fml_excluido", Json("N"))) == "S")
    return;
  const std::string id = Text(entrada.value("fml_financeiro_movimento_idpk", Json()));
  auto conta = id.empty() ? std::nullopt : st.FindRow("financeiro_movimento", id);
  if (!conta) return;
  Json r = *conta;
  // A settling entry carries its amount as a negative number: -150.00 becomes 15000 cents paid.
  // Zero and positive amounts settle nothing and end here.
  const int64_t pago = -Centavos(Numero(entrada, "fml_valor"));
  if (pago <= 0) return;
  // Works in whole cents, so that adding up part payments and comparing with the amount issued are
  // exact.
  const int64_t antes = std::max(Centavos(Numero(r, "fmo_quitada_valor_liquido")), Centavos(Numero(r, "fmo_quitada_valor_bruto")));
  r["fmo_quitada_valor_bruto"] = (antes + pago) / 100.0;
  r["fmo_quitada_valor_liquido"] = (antes + pago) / 100.0;
  // With 100.00 issued, a payment of 60.00 leaves the receivable open, and a later one of 45.00
  // makes 10500 cents against 10000 and closes it. The settling date is set only at that step, so
  // a further payment does not move it.
  if (antes + pago >= Centavos(Numero(r, "fmo_valor")) && Text(r.value("fmo_status", Json())) != "Quitada") {
    r["fmo_status"] = "Quitada";
    r["fmo_quitada_data"] = entrada.value("fml_data", Json());
  }
  r["fmo_ultima_alteracao"] = Now();
  st.PutRows("financeiro_movimento", {r});
}

// ---- the counter's document ----

struct Documento {
  // One Documento serves one request. Recebimentos fills the two id maps and GravarVenda, Nfce and
  // OrigemVenda read them, so it has to run before those three.
  Store& st;
  int64_t empresa;
  std::string host;
  std::map<int64_t, int64_t> cartoes, pixes;  // local receipt id -> server id
  // Filled in the order of the posted receipts; PostDocumento adds them to the answer only when
  // they are not empty.
  Json respostaCartao = Json::array(), respostaPix = Json::array();

  // The receipts of the document: a key the server holds keeps its id.
  void Recebimentos(const Json& doc) {
    // Describes one kind of receipt, so that cards and Pix share a single loop. The pointers lead
    // to the maps and answer lists of this Documento.
    struct Tipo {
      const char* membro;
      const char* tabela;
      const char* pre;
      std::map<int64_t, int64_t>* mapa;
      Json* resposta;
    };
    for (const Tipo& t : {Tipo{"cartao", "financeiro_movimento_cartao", "fmc", &cartoes, &respostaCartao},
                          Tipo{"banco_pix", "financeiro_movimento_pix", "fmp", &pixes, &respostaPix}}) {
      if (!doc.contains(t.membro) || !doc[t.membro].is_array()) continue;
      const std::string id = std::string(t.pre) + "_idpk", chave = std::string(t.pre) + "_idempotente";
      for (const Json& r : doc[t.membro]) {
        if (!r.is_object()) continue;
        const int64_t local = IntOf(r, id);
        const std::string k = Text(r.value(chave, Json()));
        int64_t servidor = 0;
        if (!k.empty())
          for (const Json& s : Filhos(st, t.tabela, chave, k)) servidor = IntOf(s, id);
        // Only a receipt whose key is not held yet is stored. A repeated one keeps its row
        // untouched and just supplies the id it was given the first time.
        if (servidor <= 0) {
          servidor = st.NextId(t.tabela, id, 7000);
          Json row = ComChave(id, servidor, r);
          row[std::string(t.pre) + "_empresa_idpk"] = empresa;
          row[std::string(t.pre) + "_ultima_alteracao"] = Now();
          st.PutRows(t.tabela, {row});
        }
        (*t.mapa)[local] = servidor;
        // The key goes back next to the server's id, since the local id is not part of the answer.
        t.resposta->push_back(Json{{id, servidor}, {chave, k}});
      }
    }
  }

  // The sale's receipts (origin 1) belong to the sale the document carried: they take its id.
  void OrigemVenda(int64_t venda) {
    // Runs after GravarVenda, because a new sale has no server id before that.
    if (venda <= 0) return;
    for (const auto& [mapa, tabela, pre] : {std::tuple{&cartoes, "financeiro_movimento_cartao", "fmc"},
                                            std::tuple{&pixes, "financeiro_movimento_pix", "fmp"}})
      for (const auto& [local, servidor] : *mapa) {
        auto row = st.FindRow(tabela, std::to_string(servidor));
        // Receipts with another origin came in the same document but do not belong to the sale, so
        // their origin id stays.
        if (!row || IntOf(*row, std::string(pre) + "_origem") != 1) continue;
        Json r = *row;
        r[std::string(pre) + "_origem_id"] = std::to_string(venda);
        st.PutRows(tabela, {r});
      }
  }

  // An id that is not in the map is returned unchanged, as it may already be a server id from an
  // earlier post. With -3 mapped to 7001, -3 gives 7001 and 7000 stays 7000.
  int64_t Mapear(const std::map<int64_t, int64_t>& mapa, int64_t id) const {
    auto it = mapa.find(id);
    return it == mapa.end() ? id : it->second;
  }

  // Only checks and writes nothing: null means the sale may be stored, anything else is the
  // refusal to send back. `recusadoInteiro` is set just for a repeated key and tells PostDocumento
  // to leave the rest of the document alone too.
  Json Venda(const Json& v, bool& recusadoInteiro) {
    const std::string chave = Text(v.value("ven_idempotente", Json()));
    int64_t id = IntOf(v, "ven_idpk");
    std::optional<Json> anterior;
    // An id of 0 or below marks a sale the server has not numbered yet, so only its key can show
    // that it was posted before.
    if (id <= 0) {
      if (!chave.empty() && !st.Query("venda", 0, std::nullopt, {{"ven_idempotente", chave}}).empty()) {
        recusadoInteiro = true;
        return Recusa("Duplicate entry '" + chave + "' for key 'ven_idempotente_UNIQUE'");
      }
    } else {
      anterior = st.FindRow("venda", std::to_string(id));
      if (!anterior) return Recusa("Venda " + std::to_string(id) + " não encontrada.");
      // A cancelled sale can only be posted again as cancelled; otherwise its units would leave
      // the stock a second time.
      if (Text(anterior->value("ven_status", Json())) == "Cancelada" && Text(v.value("ven_status", Json())) != "Cancelada")
        return Recusa("Não é possível alterar: pedido CANCELADO.");
    }
    return Json();
  }

  // Writes the sale (checked by Venda); answers its record.
  Json GravarVenda(const Json& v) {
    // An id above 0 means an edit, and Venda has already made sure that the row exists.
    int64_t id = IntOf(v, "ven_idpk");
    std::optional<Json> anterior;
    if (id > 0) anterior = st.FindRow("venda", std::to_string(id));
    if (id <= 0) id = st.NextId("venda", "ven_idpk", 1000);
    // An edited sale keeps the number it was given first, and only a new one draws from the
    // counter.
    const int64_t numero = anterior ? IntOf(*anterior, "ven_numero") : st.NextId("venda", "ven_numero", 1);
    // Starts from the stored row, so columns that the post leaves out keep their values; the
    // posted ones are laid over it.
    Json row = ComChave("ven_idpk", id, anterior.value_or(Json::object()));
    for (auto it = v.begin(); it != v.end(); ++it)
      if (!it.value().is_array() && !it.value().is_object()) row[it.key()] = it.value();
    // Set after the merge, so that the device's own id, number and company cannot replace the
    // server's.
    row["ven_idpk"] = id;
    row["ven_numero"] = numero;
    row["ven_empresa_idpk"] = empresa;
    row["ven_link_compartilhamento"] = "http://" + host + "/v/" + std::to_string(id);
    row["ven_ultima_alteracao"] = Now();
    const std::string sid = std::to_string(id);

    // A document without "itens" leaves the stored lines alone, while an empty list removes them
    // all.
    if (v.contains("itens") && v["itens"].is_array()) {
      // The document states every item: what it leaves out is gone (a new sale has none yet).
      if (anterior) {
        // Kit parts carry the sale's id too and go with their kit. Extras are rows of another
        // table and need their own call.
        Apagar(st, "venda_itens", "vei_venda_idpk", sid, "vei_idpk");
        Apagar(st, "item_adicional", "ita_venda_idpk", sid, "ita_idpk");
      }
      for (const Json& item : v["itens"]) {
        if (!item.is_object() || Exclusao(item)) continue;
        int64_t itemId = IntOf(item, "vei_idpk");
        // Lines the server has already numbered keep their id; local ones get a new id, from 10000
        // up.
        if (itemId <= 0) itemId = st.NextId("venda_itens", "vei_idpk", 10000);
        Json linha = ComChave("vei_idpk", itemId, item);
        linha["vei_venda_idpk"] = id;
        // An empty parent marks a line of the sale itself; AninharVendas relies on this to tell it
        // from a kit part.
        linha["vei_item_pai_idpk"] = nullptr;
        st.PutRows("venda_itens", {linha});
        if (item.contains("composicao") && item["composicao"].is_array())
          for (const Json& parte : item["composicao"]) {
            if (!parte.is_object()) continue;
            int64_t parteId = IntOf(parte, "vei_idpk");
            if (parteId <= 0) parteId = st.NextId("venda_itens", "vei_idpk", 10000);
            Json l = ComChave("vei_idpk", parteId, parte);
            l["vei_venda_idpk"] = id;
            // Points at the id the kit line was just stored under, not at the one in the document,
            // which may be local.
            l["vei_item_pai_idpk"] = itemId;
            st.PutRows("venda_itens", {l});
          }
        if (item.contains("adicional") && item["adicional"].is_array())
          for (const Json& a : item["adicional"]) {
            if (!a.is_object() || Exclusao(a)) continue;
            // Extras keep the id they came with; none is given here. ComChave puts it first, where
            // the store looks for the key.
            Json l = ComChave("ita_idpk", a.value("ita_idpk", Json("")), a);
            l["ita_venda_idpk"] = id;
            l["ita_venda_itens_idpk"] = itemId;
            l["ita_empresa_idpk"] = empresa;
            l["situacao"] = "A";
            // An extra that has its insertion date from the device keeps it.
            if (!l.contains("ita_data_insercao")) l["ita_data_insercao"] = Now();
            st.PutRows("item_adicional", {l});
          }
      }
    }
    if (v.contains("formas_de_pagamento") && v["formas_de_pagamento"].is_array()) {
      if (anterior) {
        // Instalments know only their payment line, not the sale. They must go while the old lines
        // can still be listed, or nothing would lead to them any more.
        for (const Json& antiga : Filhos(st, "venda_forma_pagamento", "vfp_venda_idpk", sid))
          Apagar(st, "venda_forma_pagamento_parcela", "vpp_venda_forma_pagamento_idpk", Text(antiga["vfp_idpk"]), "vpp_idpk");
        Apagar(st, "venda_forma_pagamento", "vfp_venda_idpk", sid, "vfp_idpk");
      }
      for (const Json& f : v["formas_de_pagamento"]) {
        if (!f.is_object() || Exclusao(f)) continue;
        int64_t linhaId = IntOf(f, "vfp_idpk");
        if (linhaId <= 0) linhaId = st.NextId("venda_forma_pagamento", "vfp_idpk", 10000);
        Json l = ComChave("vfp_idpk", linhaId, f);
        l["vfp_venda_idpk"] = id;
        l["vfp_empresa_idpk"] = empresa;
        l["situacao"] = "A";
        // Lines paid in advance name their receipt by the device's local id, which is turned into
        // the server's. 0 means there is no receipt and stays as it is.
        if (IntOf(f, "vfp_antecipado_cartao_idpk") != 0)
          l["vfp_antecipado_cartao_idpk"] = Mapear(cartoes, IntOf(f, "vfp_antecipado_cartao_idpk"));
        if (IntOf(f, "vfp_antecipado_pix_idpk") != 0)
          l["vfp_antecipado_pix_idpk"] = Mapear(pixes, IntOf(f, "vfp_antecipado_pix_idpk"));
        st.PutRows("venda_forma_pagamento", {l});
        if (f.contains("parcelas") && f["parcelas"].is_array())
          for (const Json& p : f["parcelas"]) {
            if (!p.is_object() || Exclusao(p)) continue;
            int64_t pid = IntOf(p, "vpp_idpk");
            if (pid <= 0) pid = st.NextId("venda_forma_pagamento_parcela", "vpp_idpk", 10000);
            Json lp = ComChave("vpp_idpk", pid, p);
            // Uses the line's server id, since BaixaDaVenda's counterpart for instalments,
            // CriarContasReceber, finds them by it.
            lp["vpp_venda_forma_pagamento_idpk"] = linhaId;
            st.PutRows("venda_forma_pagamento_parcela", {lp});
          }
      }
    }
    // The sale's own row goes in last, so a download cannot list a new sale whose lines are not
    // stored yet.
    st.PutRows("venda", {row});
    Json out = Sucesso();
    out["ven_idpk"] = id;
    out["ven_numero"] = numero;
    out["ven_link_compartilhamento"] = row["ven_link_compartilhamento"];
    return out;
  }

  // Stores the fiscal note and answers its record. `vendaServidor` is 0 when the document brought
  // no sale or the sale was refused. Unlike the sale, the note is checked and written in one go,
  // so each refusal has to come before the first write.
  Json Nfce(const Json& n, int64_t vendaServidor) {
    int64_t id = IntOf(n, "nof_idpk");
    std::optional<Json> anterior;
    const std::string serie = Text(n.value("nof_serie", Json())), numero = Text(n.value("nof_numero", Json()));
    if (id <= 0) {
      // Series and number together must be new within the company, but this is checked only for a
      // note without a server id. If either one is missing, nothing is refused.
      for (const Json& outra : st.Query("nfce", empresa, std::nullopt, {{"nof_serie", serie}, {"nof_numero", numero}}))
        if (!serie.empty() && !numero.empty() && IntOf(outra, "nof_idpk") > 0)
          return Recusa("Já existe outra NFCe com mesmo número e série");
      id = st.NextId("nfce", "nof_idpk", 5000);
    } else {
      anterior = st.FindRow("nfce", std::to_string(id));
      if (!anterior) return Recusa("NFC-e " + std::to_string(id) + " não encontrada.");
    }
    // As with the sale, an edit starts from the stored row and keeps the columns the post does not
    // mention.
    Json row = ComChave("nof_idpk", id, anterior.value_or(Json::object()));
    for (auto it = n.begin(); it != n.end(); ++it) {
      const std::string& k = it.key();
      if (it.value().is_array() || it.value().is_object()) continue;
      if (k.size() > 7 && (k.rfind("_base64") == k.size() - 7 || k.rfind("_filename") == k.size() - 9)) continue;
      row[k] = it.value();
    }
    for (const char* xml : {"nof_xml", "nof_canc_xml"}) {
      const std::string nome = Text(n.value(std::string(xml) + "_filename", Json()));
      // The name becomes part of both the stored path and the link, so one with a folder separator
      // or ".." is left out. Without a new file, a link from an earlier post stays in the row.
      if (nome.empty() || nome.find('/') != std::string::npos || nome.find("..") != std::string::npos) continue;
      // The signed document (or the cancellation event) exactly as the device sent it.
      st.PutFile("nfce", nome, Base64Decode(Text(n.value(std::string(xml) + "_base64", Json()))));
      // The row holds only the link; the decoded bytes are in the file store.
      row[xml] = "http://" + host + "/arquivos/nfce/" + nome;
    }
    row["nof_idpk"] = id;
    row["nof_empresa_idpk"] = empresa;
    // A note issued for the sale in this document takes the server's sale id, as text, in place of
    // the device's. A note that arrives without its sale keeps the origin it names.
    if (vendaServidor > 0 && IntOf(n, "nof_origem") == 1) row["nof_origem_id"] = std::to_string(vendaServidor);
    row["nof_link_compartilhamento"] = "http://" + host + "/n/" + std::to_string(id);
    row["nof_ultima_alteracao"] = Now();
    const std::string sid = std::to_string(id);
    if (n.contains("itens") && n["itens"].is_array()) {
      // The stored items, kit parts included, are replaced by the posted list; a new note has none
      // to erase.
      if (anterior) Apagar(st, "nfce_item", "nfi_nfce_idpk", sid, "nfi_idpk");
      for (const Json& item : n["itens"]) {
        if (!item.is_object()) continue;
        int64_t itemId = IntOf(item, "nfi_idpk");
        if (itemId <= 0) itemId = st.NextId("nfce_item", "nfi_idpk", 10000);
        Json l = ComChave("nfi_idpk", itemId, item);
        l["nfi_nfce_idpk"] = id;
        // Null marks an item of the note itself. Parts get the item's id instead, and AninharNfce
        // tells the two apart by this.
        l["nfi_item_pai_idpk"] = nullptr;
        st.PutRows("nfce_item", {l});
        if (item.contains("composicao") && item["composicao"].is_array())
          for (const Json& parte : item["composicao"]) {
            if (!parte.is_object()) continue;
            int64_t parteId = IntOf(parte, "nfi_idpk");
            if (parteId <= 0) parteId = st.NextId("nfce_item", "nfi_idpk", 10000);
            Json lp = ComChave("nfi_idpk", parteId, parte);
            lp["nfi_nfce_idpk"] = id;
            lp["nfi_item_pai_idpk"] = itemId;
            st.PutRows("nfce_item", {lp});
          }
      }
    }
    if (n.contains("formas_de_pagamento") && n["formas_de_pagamento"].is_array()) {
      if (anterior) {
        // Same order as in the sale: first the instalments of each old line, then the lines,
        // because the instalments can be found only through them.
        for (const Json& antiga : Filhos(st, "nfce_forma_pagamento", "nfp_nfce_idpk", sid))
          Apagar(st, "nfce_forma_pagamento_parcela", "npp_nfce_forma_pagamento_idpk", Text(antiga["nfp_idpk"]), "npp_idpk");
        Apagar(st, "nfce_forma_pagamento", "nfp_nfce_idpk", sid, "nfp_idpk");
      }
      for (const Json& f : n["formas_de_pagamento"]) {
        if (!f.is_object()) continue;
        int64_t linhaId = IntOf(f, "nfp_idpk");
        if (linhaId <= 0) linhaId = st.NextId("nfce_forma_pagamento", "nfp_idpk", 10000);
        Json l = ComChave("nfp_idpk", linhaId, f);
        l["nfp_nfce_idpk"] = id;
        // The receipts are the same ones the sale's payment lines use, so both end up with the
        // same server id. If the sale was refused, the maps are empty and the ids stay as posted.
        if (IntOf(f, "nfp_antecipado_cartao_idpk") != 0)
          l["nfp_antecipado_cartao_idpk"] = Mapear(cartoes, IntOf(f, "nfp_antecipado_cartao_idpk"));
        if (IntOf(f, "nfp_antecipado_pix_idpk") != 0)
          l["nfp_antecipado_pix_idpk"] = Mapear(pixes, IntOf(f, "nfp_antecipado_pix_idpk"));
        st.PutRows("nfce_forma_pagamento", {l});
        if (f.contains("parcelas") && f["parcelas"].is_array())
          for (const Json& p : f["parcelas"]) {
            if (!p.is_object()) continue;
            int64_t pid = IntOf(p, "npp_idpk");
            if (pid <= 0) pid = st.NextId("nfce_forma_pagamento_parcela", "npp_idpk", 10000);
            Json lp = ComChave("npp_idpk", pid, p);
            lp["npp_nfce_forma_pagamento_idpk"] = linhaId;
            st.PutRows("nfce_forma_pagamento_parcela", {lp});
          }
      }
    }
    st.PutRows("nfce", {row});
    Json out = Sucesso();
    out["nof_idpk"] = id;
    out["nof_link_compartilhamento"] = row["nof_link_compartilhamento"];
    // Both links are in the answer even when no file was ever sent; they are then empty text.
    out["nof_xml"] = row.value("nof_xml", Json(""));
    out["nof_canc_xml"] = row.value("nof_canc_xml", Json(""));
    return out;
  }
};

// Runs the steps in a fixed order: check the sale, store the receipts, measure stock and vouchers,
// write the sale, post the differences, then the note. The answer is one record with a member for
// each part that was handled.
void PostDocumento(Call& c, Store& st) {
  if (!c.body.is_object()) return SandboxServer::Reply(c.res, 400, Recusa("Documento inválido."));
  std::lock_guard lock(g_documentos);
  Documento d{st, ToInt(c.Param("empresa_idpk")), c.req.get_header_value("Host"), {}, {}};
  Json registro = Json::object();
  int64_t vendaServidor = 0;
  if (c.body.contains("venda") && c.body["venda"].is_object()) {
    bool inteiro = false;
    Json recusa = d.Venda(c.body["venda"], inteiro);
    if (!recusa.is_null()) {
      registro["venda"] = recusa;
      Json out = Sucesso();
      out["registros"] = Json::array({registro});
      // A repeated sale ends the request, and its note is not looked at. After any other refusal
      // the note is still handled, with sale id 0, but the receipts of the document are not
      // stored.
      if (inteiro) return SandboxServer::Reply(c.res, 200, out);
    } else {
      // Only once the sale has passed its check, so that a refused one leaves no receipts behind,
      // and before it is written, because its payment lines need the new ids.
      d.Recebimentos(c.body);
      const int64_t guardada = IntOf(c.body["venda"], "ven_idpk");
      // Must be measured before GravarVenda, which replaces the payment lines that show what the
      // earlier post spent.
      const auto valesAntes = UsoVales(st, VendaGuardada(st, c.body["venda"]));
      // The stock follows the sale: finished it takes its units, cancelled (or changed) it gives back
      // what its earlier post took, so a sale posted again takes nothing twice.
      const Unidades estoqueAntes = BaixaDaVenda(st, guardada > 0 ? std::to_string(guardada) : std::string());
      registro["venda"] = d.GravarVenda(c.body["venda"]);
      vendaServidor = IntOf(registro["venda"], "ven_idpk");
      // Reads the sale from the store again, so the stock follows what was really stored. If a
      // finished sale of 4 units is posted again unchanged, both sides say 4 and nothing moves.
      LancarEstoque(st, d.empresa, estoqueAntes, BaixaDaVenda(st, std::to_string(vendaServidor)));
      CriarContasReceber(st, d.empresa, d.host, c.body["venda"], vendaServidor);
      AplicarValesCredito(st, std::to_string(vendaServidor), valesAntes);
      d.OrigemVenda(vendaServidor);
    }
  } else {
    // Receipts that come without a sale are stored with the origin the device gave them.
    d.Recebimentos(c.body);
  }
  // After the sale, as the note needs the sale's server id.
  if (c.body.contains("nfce") && c.body["nfce"].is_object()) registro["nfce"] = d.Nfce(c.body["nfce"], vendaServidor);
  if (!d.respostaCartao.empty()) registro["cartao"] = d.respostaCartao;
  if (!d.respostaPix.empty()) registro["banco_pix"] = d.respostaPix;
  Json out = Sucesso();
  out["registros"] = Json::array({registro});
  SandboxServer::Reply(c.res, 200, out);
}

// ---- downloads ----


void AninharVendas(Store& st, std::vector<Json>& vendas) {
  // Works on the copies the query returned, so the nested members never get into the store.
  for (Json& v : vendas) {
    const std::string id = Text(v["ven_idpk"]);
    Json itens = Json::array();
    // Read once and used twice: for the lines of the sale and, inside the loop, for the parts of
    // each kit.
    const auto todos = Filhos(st, "venda_itens", "vei_venda_idpk", id);
    for (const Json& item : todos) {
      // A line with a parent is a kit part and appears only under "composicao". Both null and 0
      // count as having no parent.
      if (!item.value("vei_item_pai_idpk", Json()).is_null() && IntOf(item, "vei_item_pai_idpk") != 0) continue;
      Json i = item;
      const std::string itemId = Text(item["vei_idpk"]);
      Json partes = Json::array();
      for (const Json& p : todos)
        if (Text(p.value("vei_item_pai_idpk", Json())) == itemId) partes.push_back(p);
      if (!partes.empty()) i["composicao"] = partes;
      Json adicionais = Json(Filhos(st, "item_adicional", "ita_venda_itens_idpk", itemId));
      if (!adicionais.empty()) i["adicional"] = adicionais;
      itens.push_back(std::move(i));
    }
    v["itens"] = std::move(itens);
    Json formas = Json::array();
    for (const Json& f : Filhos(st, "venda_forma_pagamento", "vfp_venda_idpk", id)) {
      Json l = f;
      l["parcelas"] = Json(Filhos(st, "venda_forma_pagamento_parcela", "vpp_venda_forma_pagamento_idpk", Text(f["vfp_idpk"])));
      // A Pix receipt comes before a card receipt if a line names both. Only ids above 0 count, so
      // a local id that was never mapped gives no "antecipado".
      if (IntOf(f, "vfp_antecipado_pix_idpk") > 0)
        l["antecipado"] = {{"status", "Liquidado"}, {"pix", {{"fmp_idpk", IntOf(f, "vfp_antecipado_pix_idpk")}}}};
      else if (IntOf(f, "vfp_antecipado_cartao_idpk") > 0) {
        auto recibo = st.FindRow("financeiro_movimento_cartao", std::to_string(IntOf(f, "vfp_antecipado_cartao_idpk")));
        l["antecipado"] = {{"status", "Confirmado"},
                           {"cartao", {{"fmc_idpk", IntOf(f, "vfp_antecipado_cartao_idpk")},
                                       {"fmc_descricao", recibo ? recibo->value("fmc_descricao", Json("")) : Json("")}}}};
      }
      formas.push_back(std::move(l));
    }
    v["formas_de_pagamento"] = std::move(formas);
  }
}

// Builds the same shape as AninharVendas, items with their parts and payment lines with their
// instalments, but without extras or advance receipts.
void AninharNfce(Store& st, std::vector<Json>& notas) {
  for (Json& n : notas) {
    const std::string id = Text(n["nof_idpk"]);
    Json itens = Json::array();
    const auto todos = Filhos(st, "nfce_item", "nfi_nfce_idpk", id);
    for (const Json& item : todos) {
      // Parts are left out here and added to their item below.
      if (!item.value("nfi_item_pai_idpk", Json()).is_null() && IntOf(item, "nfi_item_pai_idpk") != 0) continue;
      Json i = item;
      Json partes = Json::array();
      for (const Json& p : todos)
        if (Text(p.value("nfi_item_pai_idpk", Json())) == Text(item["nfi_idpk"])) partes.push_back(p);
      if (!partes.empty()) i["composicao"] = partes;
      itens.push_back(std::move(i));
    }
    n["itens"] = std::move(itens);
    Json formas = Json::array();
    for (const Json& f : Filhos(st, "nfce_forma_pagamento", "nfp_nfce_idpk", id)) {
      Json l = f;
      l["parcelas"] = Json(Filhos(st, "nfce_forma_pagamento_parcela", "npp_nfce_forma_pagamento_idpk", Text(f["nfp_idpk"])));
      formas.push_back(std::move(l));
    }
    n["formas_de_pagamento"] = std::move(formas);
  }
}

// "ven_idpk=12" from "&where=".
std::map<std::string, std::string> Onde(const Call& c) {
  // Splits at the first "=" and trims spaces, so "ven_idpk = 12" works as well. Text without "="
  // gives no filter, and a column that no row has matches nothing.
  std::map<std::string, std::string> out;
  const std::string w = c.Param("where");
  const auto eq = w.find('=');
  if (eq != std::string::npos) {
    std::string col = w.substr(0, eq), val = w.substr(eq + 1);
    auto trim = [](std::string s) {
      s.erase(0, s.find_first_not_of(' '));
      s.erase(s.find_last_not_of(' ') + 1);
      return s;
    };
    out[trim(col)] = trim(val);
  }
  return out;
}

// Shared by the downloads that go page by page. The page is cut first and `aninhar` runs on its
// rows alone, so child rows are looked up only for what is sent.
void Consultar(Call& c, Store& st, const std::string& tabela, std::map<std::string, std::string> iguais,
               void (*aninhar)(Store&, std::vector<Json>&)) {
  std::optional<int64_t> since;
  if (std::string mark = c.Param("ultima_alteracao"); !mark.empty()) {
    since = ParseQueryDate(mark);
    // An unreadable date is refused; going on without it would send the whole table.
    if (!since) return SandboxServer::Reply(c.res, 400, Recusa("Data de última alteração inválida: " + mark));
  }
  const int64_t first = std::max<int64_t>(0, ToInt(c.Param("registro_inicial", "0")));
  // Without a count the value is -1, which QueryPage takes as "to the end".
  const int64_t count = ToInt(c.Param("qtde_registros", ""), -1);
  size_t total = 0;
  std::vector<Json> rows = st.QueryPage(tabela, ToInt(c.Param("empresa_idpk")), since, iguais, first, count, total);
  aninhar(st, rows);
  Json out = Sucesso();
  out["registros"] = Json(std::move(rows));
  // The total covers all matching rows, not just this page, and is sent only when asked for.
  if (c.Param("total_registros") == "S" || c.Param("total_registros") == "s") out["total_registros"] = total;
  SandboxServer::Reply(c.res, 200, out);
}

// ---- registers and postings: an insert of a held key is refused as "<column>_UNIQUE" ----

struct Familia {
  const char* tabela;
  const char* id;        // key column
  const char* unica;     // column whose value the server holds once
  bool idDoServidor;     // the server gives the id (integer); else the body's GUID is kept
  const char* numero;    // a number the server gives on insert (or empty)
  const char* alteracao; // last-change column
  // company column; Inserir fills it from the request's parameter, whatever the body says
  const char* empresa;
};

// The insert used by several tables, with the differences held in `f`. The answer carries the full
// row as stored, including the id and number given here.
void Inserir(Call& c, Store& st, const Familia& f) {
  if (!c.body.is_object()) return SandboxServer::Reply(c.res, 400, Recusa("Documento inválido."));
  std::lock_guard lock(g_documentos);
  const std::string unico = Text(c.body.value(f.unica, Json()));
  if (unico.empty()) return SandboxServer::Reply(c.res, 200, Recusa(std::string("Informe ") + f.unica + "."));
  // Searched in every company, so a key can be used only once on the whole server. The lock above
  // keeps a second post of the same key from slipping in before the row is stored.
  if (!st.Query(f.tabela, 0, std::nullopt, {{f.unica, unico}}).empty())
    return SandboxServer::Reply(c.res, 200,
                                Recusa("Duplicate entry '" + unico + "' for key '" + std::string(f.unica) + "_UNIQUE'"));
  // A sale's receipt names a sale the server holds: a device's own (negative) id is no sale of it.
  const std::string pre = std::string(f.id).substr(0, std::string(f.id).find('_'));
  const bool recibo = pre == "fmc" || pre == "fmp";
  // rfind with position 0 tests whether the text starts with "-", so an origin id such as "-12" is
  // refused. The prefix is the part of the key column before its first underscore: "fmc_idpk"
  // gives "fmc".
  if (recibo && IntOf(c.body, pre + "_origem") == 1 && Text(c.body.value(pre + "_origem_id", Json())).rfind('-', 0) == 0)
    return SandboxServer::Reply(c.res, 200,
                                Recusa("Venda " + Text(c.body.value(pre + "_origem_id", Json())) + " não encontrada."));
  // Server ids start at 3000 for these tables; otherwise the id from the body is kept as it came.
  Json id = f.idDoServidor ? Json(st.NextId(f.tabela, f.id, 3000)) : c.body.value(f.id, Json(""));
  Json row = ComChave(f.id, id, c.body);
  row[f.id] = id;
  row[f.empresa] = ToInt(c.Param("empresa_idpk"));
  // An empty column name means the table has no number of its own.
  if (*f.numero) row[f.numero] = st.NextId(f.tabela, f.numero, 1);
  row[f.alteracao] = Now();
  st.PutRows(f.tabela, {row});
  // A payment entry also moves its receivable. As a repeated key was refused above, each entry is
  // counted only once.
  if (std::string(f.tabela) == "financeiro_movimento_lancamento") AplicarLancamento(st, row);
  Json out = Sucesso();
  out["registros"] = Json::array({row});
  SandboxServer::Reply(c.res, 200, out);
}

void Alterar(Call& c, Store& st, const Familia& f) {
  if (!c.body.is_object()) return SandboxServer::Reply(c.res, 400, Recusa("Documento inválido."));
  std::lock_guard lock(g_documentos);
  // c.rest is the part of the path after the route's prefix, here the key of the row.
  auto anterior = st.FindRow(f.tabela, c.rest);
  if (!anterior) return SandboxServer::Reply(c.res, 200, Recusa("Registro " + c.rest + " não encontrado."));
  Json row = *anterior;
  // Lays the posted members over the stored row, but the id and the server's number cannot be
  // changed this way.
  for (auto it = c.body.begin(); it != c.body.end(); ++it)
    if (it.key() != f.id && (!*f.numero || it.key() != f.numero)) row[it.key()] = it.value();
  row[f.alteracao] = Now();
  st.PutRows(f.tabela, {row});
  Json out = Sucesso();
  out[f.id] = row[f.id];
  if (*f.numero) out[f.numero] = row[f.numero];
  out["registros"] = Json::array({row});
  SandboxServer::Reply(c.res, 200, out);
}

// Key and unique column are the same, so a register is recognised by the id in its body. The
// server adds only the number.
const Familia kCaixa{"caixa", "cai_idpk", "cai_idpk", false, "cai_numero", "cai_ultima_alteracao", "cai_empresa_idpk"};
// The server gives the id here, so a repeated entry is recognised by its idempotency key.
const Familia kLancamento{"financeiro_conta_lancamento", "fcl_idpk", "fcl_idempotente", true, "",
                          "fcl_ultima_alteracao", "fcl_empresa_idpk"};

// For tables without child rows: Consultar and ConsultarGuid call their `aninhar` without testing
// it, so they need a function that does nothing.
void SemAninhar(Store&, std::vector<Json>&) {}

// ---- returns and vouchers: GUID ids the server keeps ----

void AninharDevolucoes(Store& st, std::vector<Json>& rows) {
  for (Json& d : rows) {
    d["itens"] = Json(Filhos(st, "devolucao_item", "dei_devolucao_idpk", Text(d["dev_idpk"])));
    // The return's fiscal note has no row of its own. It is put together from the id kept in the
    // return, so it appears only when InserirDevolucao was asked to issue one.
    if (IntOf(d, "dev_nota_fiscal_devolucao_idpk") > 0)
      d["nfe_devolucao"] = {{"nof_idpk", IntOf(d, "dev_nota_fiscal_devolucao_idpk")}, {"nof_status", 3},
                            {"nof_nfe_pdf", "http://sandbox/nfe/" + Text(d["dev_nota_fiscal_devolucao_idpk"]) + ".pdf"}};
  }
}

// Rows not deleted unless "excluidos=S"; one row when the path names it.
void ConsultarGuid(Call& c, Store& st, const std::string& tabela, const std::string& chave, const std::string& excluido,
                   std::map<std::string, std::string> iguais, void (*aninhar)(Store&, std::vector<Json>&)) {
  // A key in the path becomes one more equality filter, next to those the route has set.
  if (!c.rest.empty()) iguais[chave] = c.rest;
  std::optional<int64_t> since;
  // The date is ignored when the path names a record, so the record is found even if it has not
  // changed since.
  if (std::string mark = c.Param("ultima_alteracao"); !mark.empty() && c.rest.empty()) {
    since = ParseQueryDate(mark);
    if (!since) return SandboxServer::Reply(c.res, 400, Recusa("Data de última alteração inválida: " + mark));
  }
  std::vector<Json> rows;
  // Removed records are dropped before the rows are handed to Page, so they do not take up places
  // there.
  for (Json& r : st.Query(tabela, ToInt(c.Param("empresa_idpk")), since, iguais))
    if (c.Param("excluidos") == "S" || Text(r.value(excluido, Json())) != "S") rows.push_back(std::move(r));
  aninhar(st, rows);
  SandboxServer::Reply(c.res, 200, SandboxServer::Page(c, rows));
}

void InserirDevolucao(Call& c, Store& st) {
  if (!c.body.is_object()) return SandboxServer::Reply(c.res, 400, Recusa("Documento inválido."));
  std::lock_guard lock(g_documentos);
  const std::string id = Text(c.body.value("dev_idpk", Json()));
  if (id.empty()) return SandboxServer::Reply(c.res, 200, Recusa("Informe dev_idpk."));
  // The device's own id is the key, so the row lookup itself shows a repeated return.
  if (st.FindRow("devolucao", id))
    return SandboxServer::Reply(c.res, 200, Recusa("Duplicate entry '" + id + "' for key 'dev_idpk_UNIQUE'"));
  Json row = ComChave("dev_idpk", id, c.body);
  row["dev_empresa_idpk"] = ToInt(c.Param("empresa_idpk"));
  row["dev_ultima_alteracao"] = Now();
  // Copied before the note is added: the stored row gets just the note's id, while the answer gets
  // the nested "nfe_devolucao".
  Json registro = row;
  if (c.Param("nfe_gerar") == "S") {
    // The return's own column serves as the counter for note ids, from 9000 up.
    const int64_t nfe = st.NextId("devolucao", "dev_nota_fiscal_devolucao_idpk", 9000);
    row["dev_nota_fiscal_devolucao_idpk"] = nfe;
    registro["nfe_devolucao"] = {{"nof_idpk", nfe}, {"nof_status", 1}};
  }
  std::vector<Json> itens;
  if (c.body.contains("itens") && c.body["itens"].is_array())
    for (const Json& i : c.body["itens"])
      if (i.is_object()) itens.push_back(ComChave("dei_idpk", i.value("dei_idpk", Json("")), i));
  // Items and return must both be stored before the stock is posted, because EntradaDaDevolucao
  // reads them from there. The items are kept as sent, so each must name the return in
  // dei_devolucao_idpk to be found.
  st.PutRows("devolucao_item", itens);
  st.PutRows("devolucao", {row});
  // The server posts the returned units back into stock (the device never does: its
  // dev_estoque_lancado stays "N").
  LancarEstoque(st, ToInt(c.Param("empresa_idpk")), EntradaDaDevolucao(st, id), {});
  Json out = Sucesso();
  out["registros"] = Json::array({registro});
  SandboxServer::Reply(c.res, 200, out);
}

// Serves both the change and the removal of returns and vouchers. Removing only sets the deleted
// flag; the row stays and goes out with the next download through "excluidos=S".
void AlterarGuid(Call& c, Store& st, const std::string& tabela, const std::string& excluido, const std::string& alteracao,
                 bool apagar) {
  std::lock_guard lock(g_documentos);
  auto anterior = st.FindRow(tabela, c.rest);
  if (!anterior) return SandboxServer::Reply(c.res, 200, Recusa("Registro " + c.rest + " não encontrado."));
  // A removed record accepts no more changes, so a second removal cannot take the returned units
  // out of stock again.
  if (Text(anterior->value(excluido, Json())) == "S")
    return SandboxServer::Reply(c.res, 200, Recusa("O registro " + c.rest + " encontra-se excluído."));
  Json row = *anterior;
  // A removal may come without a body; then only the flag and the change time are set.
  if (c.body.is_object())
    for (auto it = c.body.begin(); it != c.body.end(); ++it)
      if (!it.value().is_array()) row[it.key()] = it.value();
  if (apagar) row[excluido] = "S";
  row[alteracao] = Now();
  const bool devolucao = tabela == "devolucao";
  // Measured before the write, and then passed in swapped order, because a return works against
  // the stock. A return of 3 that is removed goes from 3 to none, so 3 units leave the stock; if
  // nothing changed, nothing is posted.
  const Unidades entradaAntes = devolucao ? EntradaDaDevolucao(st, c.rest) : Unidades{};
  st.PutRows(tabela, {row});
  // A removed return takes its units out of stock again.
  if (devolucao) LancarEstoque(st, ToInt(c.Param("empresa_idpk")), EntradaDaDevolucao(st, c.rest), entradaAntes);
  SandboxServer::Reply(c.res, 200, Sucesso());
}

// ---- receivables and charges ----

void AninharContas(Store& st, std::vector<Json>& rows) {
  // Each receivable goes out with its payment entries, so the amounts paid can be followed one by
  // one.
  for (Json& r : rows)
    r["financeiro_movimento_lancamento"] =
        Json(Filhos(st, "financeiro_movimento_lancamento", "fml_financeiro_movimento_idpk", Text(r["fmo_idpk"])));
}

// A receipt as the receipts downloads give it: its row, with the payment (and, for cards, the
// origin) as nested objects.
void AninharRecibos(std::vector<Json>& rows, const std::string& pre, bool origem) {
  for (Json& r : rows) {
    Json pagamento = Json::object();
    // Members are chosen by name and also stay at the top level. The object is attached only after
    // the loop, since adding a member to an ordered object while walking through it would
    // invalidate the iterator.
    for (auto it = r.begin(); it != r.end(); ++it)
      if (it.key().find("pagamento") != std::string::npos || it.key().find("transacao") != std::string::npos ||
          it.key() == pre + "_status")
        pagamento[it.key()] = it.value();
    r["pagamento"] = pagamento;
    if (origem) r["origem"] = {{pre + "_origem", r.value(pre + "_origem", Json())}, {pre + "_origem_id", r.value(pre + "_origem_id", Json())}};
  }
}
// Keeps only rows with fmp_origem 5. CobrancasPix keeps the rest, so each row of the shared table
// appears in exactly one of the two Pix downloads.
void AninharPix(Store&, std::vector<Json>& rows) {
  std::vector<Json> recibos;
  for (Json& r : rows)
    if (IntOf(r, "fmp_origem") == 5) recibos.push_back(std::move(r));
  AninharRecibos(recibos, "fmp", false);
  rows = std::move(recibos);
}
void AninharCartao(Store&, std::vector<Json>& rows) { AninharRecibos(rows, "fmc", true); }
// The counterpart of AninharPix on the same table; these rows go out flat, without a nested
// payment.
void CobrancasPix(Store&, std::vector<Json>& rows) {
  std::vector<Json> cobrancas;
  for (Json& r : rows)
    if (IntOf(r, "fmp_origem") != 5) cobrancas.push_back(std::move(r));
  rows = std::move(cobrancas);
}

// Inserir recognises this table by its name and settles the receivable after storing the entry, so
// the two names must stay equal.
const Familia kEntrada{"financeiro_movimento_lancamento", "fml_idpk", "fml_idempotente", true, "",
                       "fml_ultima_alteracao", "fml_empresa_idpk"};
// The prefix "fmp" of the key column, like "fmc" below, switches on the check for a sale's origin
// id in Inserir.
const Familia kReciboPix{"financeiro_movimento_pix", "fmp_idpk", "fmp_idempotente", true, "", "fmp_ultima_alteracao",
                         "fmp_empresa_idpk"};
const Familia kReciboCartao{"financeiro_movimento_cartao", "fmc_idpk", "fmc_idempotente", true, "",
                            "fmc_ultima_alteracao", "fmc_empresa_idpk"};

// As with the registers, the voucher's own id is both its key and the value that must be new.
const Familia kVale{"vale_credito", "vac_idpk", "vac_idpk", false, "", "vac_ultima_alteracao", "vac_empresa_idpk"};

}  // namespace

// Lets code outside this anonymous namespace settle a receivable by the same rule as a posted
// entry.
void AplicarPagamentoConta(Store& st, const Json& entrada) { AplicarLancamento(st, entrada); }

// Ties each path to its handler. The handlers keep a reference to the server's store, so the store
// has to live as long as the routes do.
void RegisterTransacoes(SandboxServer& s) {
  s.Route("GET", "/api/v1/FinanceiroMovimento/ContaReceber",
          [&st = s.store()](Call& c) { Consultar(c, st, "financeiro_movimento", {}, AninharContas); }, true);
  s.Route("GET", "/api/v1/FinanceiroMovimentoLancamento/Lancamento", [&st = s.store()](Call& c) {
    std::map<std::string, std::string> iguais;
    // With a key the answer holds at most the entry stored under it, which shows whether an
    // earlier post got through.
    if (std::string k = c.Param("fml_idempotente"); !k.empty()) iguais["fml_idempotente"] = k;
    Consultar(c, st, "financeiro_movimento_lancamento", iguais, SemAninhar);
  }, true);
  s.Route("POST", "/api/v1/FinanceiroMovimentoLancamento/Lancamento",
          [&st = s.store()](Call& c) { Inserir(c, st, kEntrada); }, true);
  s.Route("GET", "/api/v1/Boleto/Consultar",
          [&st = s.store()](Call& c) { Consultar(c, st, "financeiro_movimento_boleto", {}, SemAninhar); }, true);
  s.Route("GET", "/api/v1/Pix/Cobranca",
          [&st = s.store()](Call& c) { Consultar(c, st, "financeiro_movimento_pix", {}, CobrancasPix); }, true);
  s.Route("GET", "/api/v1/FinanceiroMovimento/PixInstantaneo",
          [&st = s.store()](Call& c) { Consultar(c, st, "financeiro_movimento_pix", {}, AninharPix); }, true);
  s.Route("POST", "/api/v1/FinanceiroMovimento/PixInstantaneo",
          [&st = s.store()](Call& c) { Inserir(c, st, kReciboPix); }, true);
  s.Route("GET", "/api/v1/Cartao/Consultar",
          [&st = s.store()](Call& c) { Consultar(c, st, "financeiro_movimento_cartao", {}, AninharCartao); }, true);
  s.Route("POST", "/api/v1/Cartao/Inserir", [&st = s.store()](Call& c) { Inserir(c, st, kReciboCartao); }, true);
  // The path is registered twice: exactly, for lists, and with a final slash as a prefix, so that
  // what follows it reaches ConsultarGuid as the record's key.
  for (const char* caminho : {"/api/v1/Devolucao/Consultar", "/api/v1/Devolucao/Consultar/"}) {
    auto h = [&st = s.store()](Call& c) {
      std::map<std::string, std::string> iguais;
      if (std::string v = c.Param("venda_idpk"); !v.empty()) iguais["dev_venda_idpk"] = v;
      ConsultarGuid(c, st, "devolucao", "dev_idpk", "dev_excluido", iguais, AninharDevolucoes);
    };
    if (std::string(caminho).back() == '/') s.RoutePrefix("GET", caminho, h, true);
    else s.Route("GET", caminho, h, true);
  }
  s.Route("POST", "/api/v1/Devolucao/Inserir", [&st = s.store()](Call& c) { InserirDevolucao(c, st); }, true);
  // Change and removal share AlterarGuid; only the last argument differs, and it decides whether
  // the deleted flag is set.
  s.RoutePrefix("PUT", "/api/v1/Devolucao/Alterar/", [&st = s.store()](Call& c) {
    AlterarGuid(c, st, "devolucao", "dev_excluido", "dev_ultima_alteracao", false);
  }, true);
  s.RoutePrefix("DELETE", "/api/v1/Devolucao/Remover/", [&st = s.store()](Call& c) {
    AlterarGuid(c, st, "devolucao", "dev_excluido", "dev_ultima_alteracao", true);
  }, true);
  for (const char* caminho : {"/api/v1/ValeCredito/Consultar", "/api/v1/ValeCredito/Consultar/"}) {
    auto h = [&st = s.store()](Call& c) { ConsultarGuid(c, st, "vale_credito", "vac_idpk", "vac_excluido", {}, SemAninhar); };
    if (std::string(caminho).back() == '/') s.RoutePrefix("GET", caminho, h, true);
    else s.Route("GET", caminho, h, true);
  }
  s.Route("POST", "/api/v1/ValeCredito/Inserir", [&st = s.store()](Call& c) { Inserir(c, st, kVale); }, true);
  s.RoutePrefix("PUT", "/api/v1/ValeCredito/Alterar/", [&st = s.store()](Call& c) {
    AlterarGuid(c, st, "vale_credito", "vac_excluido", "vac_ultima_alteracao", false);
  }, true);
  s.Route("GET", "/api/v1/Caixa/Consultar", [&st = s.store()](Call& c) {
    std::map<std::string, std::string> iguais;
    // Parameters that are missing or empty set no filter, and those given must all match.
    for (auto [param, coluna] : {std::pair{"operador_idpk", "cai_operador_idpk"}, std::pair{"status", "cai_status"},
                                 std::pair{"cai_idpk", "cai_idpk"}})
      if (std::string v = c.Param(param); !v.empty()) iguais[coluna] = v;
    Consultar(c, st, "caixa", iguais, SemAninhar);
  }, true);
  s.Route("POST", "/api/v1/Caixa/Inserir", [&st = s.store()](Call& c) { Inserir(c, st, kCaixa); }, true);
  s.RoutePrefix("PUT", "/api/v1/Caixa/Alterar/", [&st = s.store()](Call& c) { Alterar(c, st, kCaixa); }, true);
  s.Route("GET", "/api/v1/FinanceiroContaLancamento/Consultar", [&st = s.store()](Call& c) {
    // "fcl_caixa_idpk is not null and fcl_idpk=12" / "... and chave_idempotente=KEY"
    std::map<std::string, std::string> iguais;
    const std::string w = c.Param("where");
    // Only these two terms are picked out of the text; the rest of the condition is not evaluated.
    // From "fcl_caixa_idpk is not null and fcl_idpk=12" the search for "fcl_idpk=" finds the last
    // part, and the value runs up to the next space, here "12".
    for (auto [termo, coluna] : {std::pair{"fcl_idpk=", "fcl_idpk"}, std::pair{"chave_idempotente=", "fcl_idempotente"}})
      if (auto p = w.find(termo); p != std::string::npos) {
        std::string v = w.substr(p + std::string(termo).size());
        v = v.substr(0, v.find(' '));
        iguais[coluna] = v;
      }
    Consultar(c, st, "financeiro_conta_lancamento", iguais, SemAninhar);
  }, true);
  s.Route("POST", "/api/v1/FinanceiroContaLancamento/Inserir", [&st = s.store()](Call& c) { Inserir(c, st, kLancamento); },
          true);
  s.RoutePrefix("PUT", "/api/v1/FinanceiroContaLancamento/Alterar/",
                [&st = s.store()](Call& c) { Alterar(c, st, kLancamento); }, true);
  Store& st = s.store();
  s.Route("POST", "/api/v1/PDV/Venda", [&st](Call& c) { PostDocumento(c, st); }, true);
  s.Route("GET", "/api/v1/Venda/Venda", [&st](Call& c) {
    auto iguais = Onde(c);
    // The key is added to the condition from "where", so a sale must satisfy both.
    if (std::string k = c.Param("chave_idempotente"); !k.empty()) iguais["ven_idempotente"] = k;
    Consultar(c, st, "venda", iguais, AninharVendas);
  }, true);
  // One route answers both the paged download and the lookup by series and number.
  s.Route("GET", "/api/v1/Nfce/Consultar", [&st](Call& c) {
    auto iguais = Onde(c);
    if (std::string k = c.Param("chave_idempotente"); !k.empty()) iguais["nof_idempotente"] = k;
    // Series and number narrow the same query the paged download uses; without any of these
    // parameters all notes of the company are listed.
    if (std::string v = c.Param("serie"); !v.empty()) iguais["nof_serie"] = v;
    if (std::string v = c.Param("numero"); !v.empty()) iguais["nof_numero"] = v;
    if (std::string v = c.Param("nof_idpk"); !v.empty()) iguais["nof_idpk"] = v;
    Consultar(c, st, "nfce", iguais, AninharNfce);
  }, true);
}

}  // namespace kv::sandbox
