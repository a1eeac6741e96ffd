// The start's reference: a bare program that opens the counter's database (the embedded engine
// started in the same process, as the program does) and reads the company's settings, then prints
// "referencia <ns>" with the monotonic clock (CLOCK_MONOTONIC) and ends. Started by bench_inicio from
// exec, beside the program itself. Argument: the data folder.
#include <cstdio>
#include <ctime>
#include <exception>
#include <string>

#include "core/db/connection.h"
#include "core/db/engine.h"
#include "core/db/query.h"
#include "core/db/transaction.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  try {
    const std::string pasta = argv[1];
    kv::db::PrepareEngine(pasta);
    kv::db::Connection c;
    c.Params().database = pasta + "/database/BASE.FDB";
    c.Connect();
    kv::db::Transaction& tx = c.DefaultTransaction();
    tx.StartTransaction();
    int linhas = 0;
    for (const char* sql : {"select * from empresa", "select * from config", "select * from sistema_integrado_parametro",
                            "select * from sequencia_fiscal"}) {
      kv::db::Query q(c, &tx);
      q.SetSQL(sql);
      q.Open();
      for (; !q.Eof(); q.Next()) ++linhas;
    }
    tx.Commit();
    c.Disconnect();
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    std::printf("referencia %lld %d\n", static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec, linhas);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "referencia: %s\n", e.what());
    return 1;
  }
}
