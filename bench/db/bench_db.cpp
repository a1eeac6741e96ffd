// Bulk write through the database layer against the engine's own script loader: one prepared
// UPDATE OR INSERT executed for 10,000 rows in one transaction, and the same rows loaded by isql-fb
// from a script, each into a database file of its own (the embedded engine opens a file for one
// process at a time).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/db/connection.h"
#include "core/db/engine.h"
#include "core/db/exec_in_transaction.h"
#include "core/db/query.h"
#include "core/db/transaction.h"
#include "../support/pasta_bench.h"

namespace fs = std::filesystem;
using namespace kv::db;

namespace {

// Shared by both loaders, the rates and the final count, so the two sides stay comparable when it
// changes.
constexpr int kRows = 10000;
const char* kCreate =
    "create table produto_bench (pro_idpk integer not null primary key, pro_descricao varchar(100), "
    "pro_preco_venda decimal(15,2), pro_alteracao timestamp)";

// The folder is made and the engine prepared on the first call, which comes before any connection
// because every database path is built from this result.
std::string Scratch() {
  static std::string dir = [] {
    const std::string t = kv::bench::PastaTemporaria("kvbench");
    PrepareEngine(t);
    return t;
  }();
  return dir;
}

std::string Description(int i) { return "Produto de teste número " + std::to_string(i); }
// Repeats every 1,000 rows, from 1.00 (i = 1000) to 370.63 (i = 999), with no more than the two
// decimals the column holds.
double Price(int i) { return 1.0 + (i % 1000) * 0.37; }

// The library may call a benchmark function several times while choosing its iteration count, so
// each call starts from an empty table. The connection is local and gone on return, leaving the
// file free for isql-fb.
void NewDatabase(const std::string& path) {
  fs::remove(path);
  Connection c;
  c.Params().database = path;
  c.Params().createIfMissing = true;
  c.Connect();
  Query q(c);
  q.ExecSQL(kCreate);
}

void BM_LayerPreparedUpsert(benchmark::State& state) {
  std::string path = Scratch() + "/layer.fdb";
  NewDatabase(path);
  Connection c;
  c.Params().database = path;
  c.Connect();
  Query q(c);
  // The SQL is set once, outside the loop. The first pass inserts the rows and later passes update
  // them, as the script's statements also do.
  q.SetSQL(
      "update or insert into produto_bench (pro_idpk, pro_descricao, pro_preco_venda, pro_alteracao) "
      "values (:pro_idpk, :pro_descricao, :pro_preco_venda, :pro_alteracao) matching (pro_idpk)");
  QDateTime when(QDate(2024, 3, 5), QTime(10, 0));
  for (auto _ : state) {
    ExecInTransaction(c.DefaultTransaction(), [&] {
      // The parameters are looked up once per transaction rather than four times per row, which
      // would be 40,000 searches by name.
      Param& id = q.ParamByName("pro_idpk");
      Param& desc = q.ParamByName("pro_descricao");
      Param& price = q.ParamByName("pro_preco_venda");
      Param& at = q.ParamByName("pro_alteracao");
      for (int i = 1; i <= kRows; ++i) {
        id.SetValue(i);
        desc.SetValue(Description(i));
        price.SetValue(Price(i));
        at.SetValue(when);
        q.ExecSQL();
      }
    });
  }
  state.counters["rows/s"] = benchmark::Counter(double(kRows) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_IsqlScript(benchmark::State& state) {
  std::string path = Scratch() + "/isql.fdb";
  NewDatabase(path);
  std::string script = Scratch() + "/rows.sql";
  {
    // The script is written before the timing starts, and the enclosing block closes the file so
    // that isql-fb finds it complete.
    std::ofstream f(script);
    f << "set transaction;\n";
    char price[32];
    for (int i = 1; i <= kRows; ++i) {
      std::snprintf(price, sizeof price, "%.2f", Price(i));
      // Description never contains a quote, so the text can go into the SQL without escaping.
      f << "update or insert into produto_bench (pro_idpk, pro_descricao, pro_preco_venda, pro_alteracao) values ("
        << i << ", '" << Description(i) << "', " << price << ", '2024-03-05 10:00:00') matching (pro_idpk);\n";
    }
    f << "commit;\n";
  }
  // Output is discarded, so a failure shows only through the exit status. The time includes
  // starting the process and attaching to the database.
  std::string cmd = "isql-fb -q -ch UTF8 -user SYSDBA -i " + script + " " + path + " > /dev/null 2>&1";
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError("isql-fb failed");
      break;
    }
  }
  // The script must really have loaded the rows.
  Connection c;
  c.Params().database = path;
  c.Connect();
  Query q(c);
  q.Open("select count(*) from produto_bench");
  // Repeated passes match the same keys, so the count stays at 10,000 however many times the
  // script ran.
  if (q.Fields(0).AsInteger() != kRows) state.SkipWithError("isql-fb did not load the rows");
  state.counters["rows/s"] = benchmark::Counter(double(kRows) * state.iterations(), benchmark::Counter::kIsRate);
}

}  // namespace

// Real time is needed because isql-fb works in a child process, whose CPU time would not be
// counted here.
BENCHMARK(BM_LayerPreparedUpsert)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_IsqlScript)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  // The error code overload keeps a failed cleanup from throwing after the results are printed.
  fs::remove_all(Scratch(), ec);
  return 0;
}
