// Sending 1,000 queued sales (5 items and 2 payment lines each, every other one with its NFC-e of 5
// items and 2 payment lines) to the sandbox server running in this process, in rows per second,
// against receiving as many catalogue rows from the same server in the same run. The send must keep
// at least 0.3 of the receive's rate (its time at most 3.33 times the receive's, the ratio printed at
// the end). The same send with the synchronisation connection's statement cache off shows what the
// cache is worth.
#include <benchmark/benchmark.h>

#include <QDate>
#include <QDateTime>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/db/exec_in_transaction.h"
#include "core/db/query.h"
#include "core/db/schema.h"
#include "core/dm.h"
#include "support/razoes_bench.h"
#include "support/sandbox_bench.h"

using Json = nlohmann::ordered_json;

namespace {

constexpr int kVendas = 1000;
constexpr int kItens = 5;
constexpr int kPagamentos = 2;
// Header, items and payment lines of every sale, and the same again for every other one's NFC-e.
constexpr int kLinhas = kVendas * (1 + kItens + kPagamentos) + (kVendas / 2) * (1 + kItens + kPagamentos);

const char* const kTabelasVenda[] = {"venda", "venda_itens", "venda_forma_pagamento", "nfce", "nfce_item",
                                     "nfce_forma_pagamento", "financeiro_conta_lancamento"};


std::string Chave(const char* prefixo, int n) {
  std::string numero = std::to_string(n);
  return prefixo + std::string(32 - std::string(prefixo).size() - numero.size(), '0') + numero;
}

// A prepared insert of the named columns; the table's other NOT NULL columns without a default get a
// fixed plain value, bound once.
class Insercao {
 public:
  Insercao(kv::db::Connection& c, const std::string& tabela, const std::vector<std::string>& colunas) : q_(c) {
    const kv::db::TableDef* t = kv::db::FindTable(tabela);
    if (!t) std::abort();
    std::string nomes, params;
    std::vector<std::pair<std::string, kv::db::Value>> fixos;
    for (const auto& col : t->columns) {
      const bool dada = std::find(colunas.begin(), colunas.end(), col.name) != colunas.end();
      if (!dada && !(col.notNull && col.defaultSql.empty())) continue;
      nomes += (nomes.empty() ? "" : ", ") + col.name;
      params += (params.empty() ? ":" : ", :") + col.name;
      if (dada) continue;
      const std::string& ty = col.type;
      if (ty.rfind("VARCHAR", 0) == 0 || ty.rfind("CHAR", 0) == 0 || ty.rfind("BLOB", 0) == 0)
        fixos.emplace_back(col.name, kv::db::Value("x"));
      else if (ty == "DATE")
        fixos.emplace_back(col.name, kv::db::Value(QDate(2026, 1, 10)));
      else if (ty.rfind("TIMESTAMP", 0) == 0)
        fixos.emplace_back(col.name, kv::db::Value(QDateTime(QDate(2026, 1, 10), QTime(10, 0))));
      else
        fixos.emplace_back(col.name, kv::db::Value(0));
    }
    q_.SetSQL("insert into " + tabela + " (" + nomes + ") values (" + params + ")");
    for (const auto& [nome, valor] : fixos) q_.ParamByName(nome).SetValue(valor);
  }
  void Linha(const std::vector<std::pair<std::string, kv::db::Value>>& valores) {
    for (const auto& [nome, valor] : valores) q_.ParamByName(nome).SetValue(valor);
    q_.ExecSQL();
  }

 private:
  kv::db::Query q_;
};

struct Ambiente : kv::bench::TSandboxBench {
  Ambiente() : TSandboxBench("kvbench-vendas") {
    std::vector<Json> produtos;
    for (int i = 1; i <= kLinhas; ++i) produtos.push_back(kv::bench::ProdutoSandbox(i));
    store.PutRows("produto", produtos, 1704067200);
    Iniciar();
  }

  // The day's queue: every sale waiting, with its lines, and the NFC-e of every other one.
  void Fila() {
    auto& conexao = kv::core::DM().conexaoEscrita;
    for (const char* tabela : kTabelasVenda) store.ClearTable(tabela);
    kv::db::ExecInTransaction(conexao.DefaultTransaction(), [&] {
      kv::db::Query q(conexao);
      for (const char* tabela : kTabelasVenda) q.ExecSQL(std::string("delete from ") + tabela);
      Insercao venda(conexao, "venda", {"ven_idpk", "ven_empresa_idpk", "ven_idempotente", "ven_status",
                                        "ven_valor_total", "sincronizacao"});
      Insercao item(conexao, "venda_itens", {"vei_idpk", "vei_venda_idpk", "vei_produto_idpk", "vei_produto_tipo",
                                             "vei_quantidade", "vei_valor_unitario", "vei_valor_total", "situacao"});
      Insercao pagamento(conexao, "venda_forma_pagamento", {"vfp_idpk", "vfp_venda_idpk", "vfp_empresa_idpk",
                                                            "vfp_classificacao", "vfp_forma_pagamento_valor", "situacao"});
      Insercao nota(conexao, "nfce", {"nof_idpk", "nof_empresa_idpk", "nof_origem", "nof_origem_id", "nof_serie",
                                      "nof_numero", "nof_status", "nof_total_nota", "sincronizacao", "recebimento",
                                      "nof_idempotente"});
      Insercao nfceItem(conexao, "nfce_item", {"nfi_idpk", "nfi_nfce_idpk", "nfi_item", "nfi_quantidade"});
      Insercao nfcePagamento(conexao, "nfce_forma_pagamento",
                             {"nfp_idpk", "nfp_nfce_idpk", "nfp_classificacao", "nfp_forma_pagamento_valor"});
      using V = kv::db::Value;
      long long proximo = -1;
      for (int v = 1; v <= kVendas; ++v) {
        venda.Linha({{"ven_idpk", V(-v)}, {"ven_empresa_idpk", V(1)}, {"ven_idempotente", V(Chave("VEN", v))},
                     {"ven_status", V("Finalizada")}, {"ven_valor_total", V(50.0)}, {"sincronizacao", V(1)}});
        for (int i = 0; i < kItens; ++i)
          item.Linha({{"vei_idpk", V(proximo--)}, {"vei_venda_idpk", V(-v)}, {"vei_produto_idpk", V(1 + (v * kItens + i) % 500)},
                      {"vei_produto_tipo", V("P")}, {"vei_quantidade", V(1.0)}, {"vei_valor_unitario", V(10.0)},
                      {"vei_valor_total", V(10.0)}, {"situacao", V("A")}});
        for (int p = 0; p < kPagamentos; ++p)
          pagamento.Linha({{"vfp_idpk", V(proximo--)}, {"vfp_venda_idpk", V(-v)}, {"vfp_empresa_idpk", V(1)},
                           {"vfp_classificacao", V(1)}, {"vfp_forma_pagamento_valor", V(25.0)}, {"situacao", V("A")}});
        if (v % 2 != 0) continue;
        nota.Linha({{"nof_idpk", V(-v)}, {"nof_empresa_idpk", V(1)}, {"nof_origem", V(1)}, {"nof_origem_id", V(std::to_string(-v))},
                    {"nof_serie", V(1)}, {"nof_numero", V(v)}, {"nof_status", V(3)}, {"nof_total_nota", V(50.0)},
                    {"sincronizacao", V(1)}, {"recebimento", V("N")}, {"nof_idempotente", V(Chave("NOF", v))}});
        for (int i = 1; i <= kItens; ++i)
          nfceItem.Linha({{"nfi_idpk", V(proximo--)}, {"nfi_nfce_idpk", V(-v)}, {"nfi_item", V(i)}, {"nfi_quantidade", V(1.0)}});
        for (int p = 0; p < kPagamentos; ++p)
          nfcePagamento.Linha({{"nfp_idpk", V(proximo--)}, {"nfp_nfce_idpk", V(-v)}, {"nfp_classificacao", V(1)},
                               {"nfp_forma_pagamento_valor", V(25.0)}});
      }
    });
  }

  long long Pendentes() {
    kv::db::Query q(kv::core::DM().conexaoEscrita);
    q.Open("select (select count(*) from venda where sincronizacao <> 0 or ven_idpk < 0) + "
           "(select count(*) from nfce where sincronizacao <> 0 or nof_idpk < 0) from rdb$database");
    return q.Fields(0).AsLargeInt();
  }
};

Ambiente& Env() {
  static Ambiente e;
  return e;
}

void BM_EnviarVendas(benchmark::State& state) {
  auto& e = Env();
  // range(0) == 0: the synchronisation connection prepares every statement again (as it did before it
  // kept them).
  kv::db::Connection& sinc = e.engine->ConexaoSinc();
  const bool cache = sinc.Params().statementCache;
  sinc.Params().statementCache = state.range(0) != 0;
  sinc.ClearStatements();
  for (auto _ : state) {
    state.PauseTiming();
    e.Fila();
    state.ResumeTiming();
    e.engine->Pdv().Post("", "");
    state.PauseTiming();
    if (e.Pendentes() != 0) state.SkipWithError("vendas não enviadas");
    state.ResumeTiming();
  }
  state.counters["rows/s"] = benchmark::Counter(double(kLinhas) * state.iterations(), benchmark::Counter::kIsRate);
  sinc.Params().statementCache = cache;
}

void BM_ReceberProdutos(benchmark::State& state) {
  auto& e = Env();
  for (auto _ : state) {
    state.PauseTiming();
    kv::db::Query q(kv::core::DM().conexaoEscrita);
    q.ExecSQL("delete from produto");
    state.ResumeTiming();
    if (!e.engine->Produto().Get()) state.SkipWithError("download falhou");
  }
  state.counters["rows/s"] = benchmark::Counter(double(kLinhas) * state.iterations(), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_EnviarVendas)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_ReceberProdutos)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

int main(int argc, char** argv) {
  // Both move the same number of rows: the time ratio is the inverse of the rate ratio (0.3 -> 3.33).
  return kv::bench::RodarComRazoes(
      argc, argv,
      {{"BM_EnviarVendas/1/iterations:2/real_time", "BM_ReceberProdutos/iterations:2/real_time", 1 / 0.3},
       {"BM_EnviarVendas/0/iterations:2/real_time", "BM_ReceberProdutos/iterations:2/real_time", 1 / 0.3}});
}
