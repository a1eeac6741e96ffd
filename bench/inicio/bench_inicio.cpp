// The start of a synchronised counter, as the cashier waits for it: from the window created over an
// existing data folder (database opened, splash with its designed pauses, runtime files and version
// checked, the company load with its sign-in, pending check and change query against the sandbox
// server) to the counter painted with the first page of its product grid. The program is put together
// exactly as the executable does it. The shop is the sandbox's sample shop, synchronised once through
// the sign-in and the first receive; its catalogue then grows (as large receives leave it) to 50,000
// and 200,000 products, a package for two products in five, index statistics recomputed. For each
// size the median of three starts, wall and processor time, and the time the splash spends in its
// designed pauses (300 ms + 1,000 ms), which are part of the goal.
// KV_BENCH_TAMANHOS (e.g. "5000,50000") picks the sizes. KV_BENCH_INICIO_OUTRO names another build of
// the executable (an older one, copied aside): it is started in the same alternation over the same
// data folder and its figures are printed beside, so that two builds are compared at the same load.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <numeric>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstring>
#include <ctime>

#include <httplib.h>

#include "app/composicao.h"
#include "support/medidas_bench.h"
#include "core/db/query.h"
#include "core/db/transaction.h"
#include "core/db/update_db.h"
#include "core/dm.h"
#include "core/resource_atualizacao.h"
#include "core/resource_device.h"
#include "core/resource_thread.h"
#include "sale/screens/frm_grade_produtos.h"
#include "sale/screens/frm_venda_pdv.h"
#include "sample_shop.h"
#include "sandbox_server.h"
#include "sandbox_store.h"
#include "shell/screens/aguardando.h"
#include "shell/screens/frm_background.h"
#include "shell/screens/frm_login.h"
#include "shell/screens/frm_splash.h"
#include "shell/screens/login_widgets.h"
#include "shell/screens/programa.h"
#include "shell/shell_services.h"
#include "sync/screens/frame_sincronizar_geral.h"
#include "sync/sincronizacao_global.h"
#include "../support/pasta_bench.h"

namespace fs = std::filesystem;
using kv::core::DM;
using namespace kv::shell;

namespace {

using kv::bench::Aguardar;

[[noreturn]] void Falhar(const char* etapa) {
  std::fprintf(stderr, "bench_inicio: %s\n", etapa);
  std::exit(1);
}

struct Programa {
  std::unique_ptr<TFrmBackGround> janela;

  void Abrir() {
    DM().DataModuleCreate();
    if (!DM().ErroConexao().empty()) Falhar("database");
    janela = std::make_unique<TFrmBackGround>();
    kv::app::LigarPrograma(*janela);
    janela->resize(1366, 768);
    janela->show();
  }
  void Fechar() {
    janela->DestruirComponentesEFechar();
    janela.reset();
    kv::core::TMyThread::Aguardar(20000);
    kv::sync::LiberarSincronizacao();
    DM().DataModuleDestroy();
  }
  std::string Rota() const { return janela->Route() ? janela->Route()->ActiveRoute() : std::string(); }
  IRouteFrame* Tela(const char* r) const {
    auto f = janela->Route()->ActiveFrame();
    return f && f->getRoute() == r ? f->getReference() : nullptr;
  }
  bool Ocioso() const {
    return kv::core::TMyThread::EmAndamento() == 0 && !janela->Aguardando()->isVisible() &&
           !(ShellServices().SincronizacaoEmAndamento && ShellServices().SincronizacaoEmAndamento());
  }
  // The counter is up: its screen shown with the grid's first page listed, drawn once.
  bool NoBalcao() const {
    if (Rota() != "ROUTE/VENDAPDV") return false;
    auto* pdv = dynamic_cast<kv::sale::TFrmVendaPdv*>(Tela("ROUTE/VENDAPDV"));
    return pdv && pdv->isVisible() && pdv->GradeProdutos() && !pdv->GradeProdutos()->Tiles().empty();
  }
};

// Sign-in with the sample operator and the first receive, through the screens.
void PrimeiroUso(Programa& p) {
  p.Abrir();
  if (!Aguardar([&] { return p.Rota() == "ROUTE/HOME"; }, 60000)) Falhar("welcome");
  QTest::mouseClick(dynamic_cast<TFrmInicial*>(p.Tela("ROUTE/HOME"))->btnIniciar, Qt::LeftButton);
  if (!Aguardar([&] { return p.Rota() == "ROUTE/SIGNIN"; }, 5000)) Falhar("sign-in screen");
  auto* login = dynamic_cast<TFrmLogin*>(p.Tela("ROUTE/SIGNIN"));
  QTest::keyClicks(login->edtEmail, kv::sandbox::kOperatorEmail);
  QTest::keyClicks(login->edtSenha, kv::sandbox::kOperatorPassword);
  QTest::keyClick(login->edtSenha, Qt::Key_Return);
  if (!Aguardar([&] { return p.Rota() == "ROUTE/SINCRONIZAR_RECEBIMENTO"; }, 30000)) Falhar("sign-in");
  auto* sinc = dynamic_cast<kv::sync::TFrmSincronizacaoGeral*>(p.Tela("ROUTE/SINCRONIZAR_RECEBIMENTO"));
  QTest::mouseClick(sinc->btnReceber, Qt::LeftButton);
  if (!Aguardar([&] { return p.Rota() == "ROUTE/VENDAPDV"; }, 300000)) Falhar("first receive");
  if (!Aguardar([&] { return p.Ocioso(); }, 60000)) Falhar("idle after the first receive");
  p.Fechar();
}

std::string Ean(long long i) { return std::to_string(7800000000000LL + i); }

// The catalogue grows to `n` products beside the sample shop's, as a receive writes them.
void Crescer(int de, int ate) {
  DM().DataModuleCreate();
  auto& conexao = DM().conexaoEscrita;
  kv::db::Transaction& tx = conexao.DefaultTransaction();
  tx.StartTransaction();
  kv::db::Query p(conexao, &tx);
  p.SetSQL("insert into produto (pro_idpk, pro_empresa_idpk, pro_descricao, pro_codigo_interno, pro_cod_barra, "
           "pro_preco_venda, pro_preco_custo, pro_custo_medio, pro_inativo, pro_controlar_estoque, "
           "pro_permite_estoque_negativo, pro_tipo, pro_produto_tipo_codigo, pro_produto_unidade_idpk, "
           "pro_produto_categoria_idpk) values (:id, 1, :nome, :id, :barra, :preco, 1, 1, 1, 0, 1, 'S', '00', "
           "(select min(pru_idpk) from produto_unidade), (select min(prc_idpk) from produto_categoria))");
  kv::db::Query k(conexao, &tx);
  k.SetSQL("insert into produto_pacote_barra (pcb_idpk, pcb_empresa_idpk, pcb_produto_idpk, pcb_produto_unidade_idpk, "
           "pcb_multiplicador, pcb_cod_barra, pcb_descricao, pcb_tipo_preco, pcb_valor, pcb_volume_qtde, "
           "pcb_peso_liquido, pcb_peso_bruto) values (:id, 1, :produto, (select min(pru_idpk) from produto_unidade), "
           "6, :barra, 'CX 6', 3, 5, 1, 1, 1)");
  constexpr long long kBase = 10000000;
  for (int i = de + 1; i <= ate; ++i) {
    const long long id = kBase + i;
    p.ParamByName("id").SetValue(kv::db::Value(id));
    p.ParamByName("nome").SetValue("Produto de catálogo " + std::to_string(i));
    p.ParamByName("barra").SetValue(Ean(i));
    p.ParamByName("preco").SetValue(1.0 + (i % 500) * 0.37);
    p.ExecSQL();
    if (i % 5 < 2) {
      k.ParamByName("id").SetValue(kv::db::Value(id));
      k.ParamByName("produto").SetValue(kv::db::Value(id));
      k.ParamByName("barra").SetValue("1" + Ean(i));
      k.ExecSQL();
    }
    if (i % 20000 == 0) {
      tx.Commit();
      tx.StartTransaction();
    }
  }
  tx.Commit();
  tx.StartTransaction();
  kv::db::RecomputeIndexStatistics(tx, {"produto", "produto_pacote_barra"});
  tx.Commit();
  DM().DataModuleDestroy();
}

struct Inicio {
  double parede, processador;
};

Inicio Iniciar(Programa& p) {
  const double cpu = kv::bench::Processador();
  QElapsedTimer t;
  t.start();
  p.Abrir();
  if (!Aguardar([&] { return p.NoBalcao(); }, 120000)) Falhar("start to the counter");
  QApplication::processEvents();
  const Inicio r{t.nsecsElapsed() / 1e9, kv::bench::Processador() - cpu};
  Aguardar([&] { return p.Ocioso(); }, 60000);
  p.Fechar();
  return r;
}

// The executables beside this benchmark.
std::string Executavel(const char* nome) {
  return (fs::read_symlink("/proc/self/exe").parent_path() / nome).string();
}

long long Monotonico() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// Starts `argv` (with `extra` added to this process's environment) and waits for it to print a line
// beginning with `marca` followed by the monotonic clock: the seconds from just before exec to it.
// The process is then waited for; -1 when it ended without the line. Every line beginning with `marca`
// goes to `linhas` when given.
double DesdeExec(std::vector<std::string> argv, const std::vector<std::string>& extra, const std::string& marca,
                 std::vector<std::string>* linhas = nullptr) {
  int canal[2];
  if (pipe(canal) != 0) Falhar("pipe");
  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  posix_spawn_file_actions_adddup2(&acoes, canal[1], 1);
  posix_spawn_file_actions_addclose(&acoes, canal[0]);
  std::vector<std::string> ambiente(extra);
  for (char** e = environ; *e; ++e) ambiente.emplace_back(*e);
  std::vector<char*> env, args;
  for (auto& a : ambiente) env.push_back(a.data());
  env.push_back(nullptr);
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = 0;
  const long long inicio = Monotonico();
  if (posix_spawn(&pid, args[0], &acoes, nullptr, args.data(), env.data()) != 0) Falhar("spawn");
  posix_spawn_file_actions_destroy(&acoes);
  close(canal[1]);
  FILE* saida = fdopen(canal[0], "r");
  double r = -1;
  // The program serves the sandbox in this process meanwhile: its requests are answered on the
  // server's own thread.
  char linha[4096];
  while (std::fgets(linha, sizeof linha, saida)) {
    if (linhas && std::strncmp(linha, marca.c_str(), marca.size()) == 0) linhas->emplace_back(linha + marca.size());
    if (std::strncmp(linha, marca.c_str(), marca.size()) == 0 && r < 0) {
      const long long fim = std::atoll(linha + marca.size());
      if (fim > 0) r = (fim - inicio) / 1e9;
    }
  }
  std::fclose(saida);
  int estado = 0;
  waitpid(pid, &estado, 0);
  return r;
}

// The sale the probe's scan left open goes, so that every start opens an empty counter.
void DescartarVendaAberta() {
  DM().DataModuleCreate();
  auto& conexao = DM().conexaoEscrita;
  kv::db::Transaction& tx = conexao.DefaultTransaction();
  tx.StartTransaction();
  for (const char* sql : {"delete from venda_itens where vei_venda_idpk in (select ven_idpk from venda where "
                          "ven_status <> 'Finalizada')",
                          "delete from venda where ven_status <> 'Finalizada'"}) {
    kv::db::Query q(conexao, &tx);
    q.SetSQL(sql);
    q.ExecSQL();
  }
  tx.Commit();
  DM().DataModuleDestroy();
}

// Memory of the real executable (offscreen) at the counter: 2,000 scans of 2,000 different products
// drawn across the whole catalogue of `produtos` (a supermarket's day: each scan a product not seen
// before in the run), every 40 the money taken in cash and the sale finished (50 sales); then the same with every sale cancelled
// as F4 does, with every sale saved as an order, loaded from the orders list and saved again, and with
// the sales finished while the payment screen is opened and left with Esc every ten scans, through
// the program's memory probe (KORVESSA_SONDA_MEMORIA). Resident memory after 100 scans against the
// end (aim: within 5 MB), the heap in use per scan from scan 500 on (aim: at most 200 bytes), and the
// heap in use and the resident memory per scan from scan 1,000 on (aim: flat, at most 200 bytes and
// 2 kB a scan);
// beside each reading, what the allocator took from the system and the engine's page cache, the
// pages it read and wrote and its pools (a rise of the resident memory that the heap in use does not
// share lies in one of them).
// KV_BENCH_MEMORIA_MODOS picks the roads (finalizar,cancelar,pedido,espiar); KV_BENCH_ENVOLVER runs
// the program under a tool (words split at spaces, e.g. a heap profiler).
void Memoria(int produtos) {
  // A stride prime to the catalogue's size visits 2,000 different products spread over all of it.
  constexpr int kScans = 2000;
  long long passo = 7919;
  while (std::gcd(passo, static_cast<long long>(produtos)) != 1) ++passo;
  std::string codigos;
  for (int k = 0; k < std::min(kScans, produtos); ++k)
    codigos += (k > 0 ? "," : "") + Ean(1 + (k * passo) % produtos);
  const std::pair<const char*, const char*> modos[] = {{"", "sales finished"},
                                                       {":cancelar", "sales cancelled (F4)"},
                                                       {":pedido", "orders saved and loaded (F12, F6)"},
                                                       {":espiar", "payment screen opened and left (F3, Esc)"}};
  const QString escolhidos = qEnvironmentVariable("KV_BENCH_MEMORIA_MODOS");
  for (const auto& [modo, nome] : modos) {
    if (!escolhidos.isEmpty() &&
        !escolhidos.split(QLatin1Char(',')).contains(*modo ? QString::fromLatin1(modo + 1) : QStringLiteral("finalizar")))
      continue;
    std::vector<std::string> argv;
    if (const char* envolver = std::getenv("KV_BENCH_ENVOLVER"))
      for (const QString& w : QString::fromLocal8Bit(envolver).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        argv.push_back(w.toStdString());
    argv.push_back(Executavel("korvessa-local"));
    std::vector<std::string> linhas;
    DesdeExec(argv, {"KORVESSA_SONDA_MEMORIA=2000:50:" + codigos + modo}, "sonda-memoria ", &linhas);
    DescartarVendaAberta();
    long primeiro = -1, ultimo = -1, mil = -1;
    // The heap in use, the allocator's arenas and the engine's pools at the first reading and the
    // last: where a rise of the resident memory lies.
    double heapPrimeiro = -1, heapUltimo = -1, arenaPrimeira = -1, arenaUltima = -1, poolsPrimeiro = -1, poolsUltimo = -1;
    double heap500 = -1, heap1000 = -1, heapFim = -1;
    long residenteFim = -1;
    int scans500 = 0, scans1000 = 0, scansFim = 0;
    for (const std::string& l : linhas) {
      if (l.rfind("f3 ", 0) == 0) {
        // The first F3 of the run against the next ones, each after the counter was left alone.
        std::vector<double> ms;
        std::istringstream in(l.substr(3));
        for (double v; in >> v;) ms.push_back(v);
        if (ms.size() < 2) continue;
        std::vector<double> seguintes(ms.begin() + 1, ms.end());
        std::sort(seguintes.begin(), seguintes.end());
        const double mediana = seguintes[seguintes.size() / 2];
        std::printf("F3 in the program: first %.1f ms, the next %zu median %.1f ms; first / median = %.2f (aim: at most "
                    "1.30)%s\n",
                    ms[0], seguintes.size(), mediana, ms[0] / mediana, ms[0] / mediana > 1.3 ? " OVER" : "");
        continue;
      }
      int scans = 0, vendas = 0;
      long kb = 0;
      double heap = -1, segundos = -1, arena = -1, mapeada = -1, buffers = -1, pagina = -1, lidas = -1, gravadas = -1,
             usada = -1, alocada = -1;
      const int campos = std::sscanf(l.c_str(), "%d %d %ld %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf", &scans, &vendas, &kb,
                                     &heap, &segundos, &arena, &mapeada, &buffers, &pagina, &lidas, &gravadas, &usada,
                                     &alocada);
      if (campos < 3) {
        std::printf("memory, %s: the probe stopped at %s", nome, l.c_str());
        break;
      }
      const double mb = 1024.0 * 1024.0;
      std::printf("memory, %s: after %d scans and %d sales (%.0f s), resident %.1f MB, heap in use %.2f MB", nome, scans,
                  vendas, segundos, kb / 1024.0, heap / mb);
      // What the allocator took from the system, and the engine's page cache, the pages it read from
      // the file and wrote, and its pools' memory (in use / taken).
      if (campos >= 7) std::printf(", allocator %.2f MB + %.2f MB mapped", arena / mb, mapeada / mb);
      if (campos >= 13)
        std::printf("; engine: cache %.0f pages of %.0f B (%.1f MB), %.0f pages read, %.0f written, pools %.2f / %.2f MB",
                    buffers, pagina, buffers * pagina / mb, lidas, gravadas, usada / mb, alocada / mb);
      std::printf("\n");
      if (primeiro < 0) {
        primeiro = kb;
        heapPrimeiro = heap;
        arenaPrimeira = campos >= 7 ? arena + mapeada : -1;
        poolsPrimeiro = campos >= 13 ? alocada : -1;
      }
      ultimo = kb;
      heapUltimo = heap;
      arenaUltima = campos >= 7 ? arena + mapeada : -1;
      poolsUltimo = campos >= 13 ? alocada : -1;
      // The probe takes the heap at the last scan of a sale (every fifth); the line once the last sale
      // is done, at the same scan count, is at another point of a sale and is left out.
      if (scans >= 500 && heap500 < 0) heap500 = heap, scans500 = scans;
      if (scans >= 1000 && heap1000 < 0) heap1000 = heap, scans1000 = scans, mil = kb;
      if (scans500 > 0 && scans > scansFim && heap >= 0) heapFim = heap, scansFim = scans, residenteFim = kb;
    }
    if (primeiro < 0) {
      std::printf("memory, %s: the probe printed nothing\n", nome);
      continue;
    }
    if (std::string(modo) == ":pedido" && mil >= 0) {
      // Every sale leaves an open order, so the orders list (a first page of 20) opened at each load
      // shows one more card each time until the page is full, at the 20th sale (scan 800): what it
      // takes until then is the workload growing. The aim is read once the page is full.
      std::printf("memory, %s: last against after 100 scans %+.1f MB (the orders list filling its first page of 20 open "
                  "orders by scan 800, for information)\n", nome, (ultimo - primeiro) / 1024.0);
      std::printf("memory, %s: last against after 1000 scans, the orders list's page full %+.1f MB (aim: within 5 MB)%s\n",
                  nome, (ultimo - mil) / 1024.0, ultimo - mil > 5 * 1024 ? " OVER" : "");
    } else {
      std::printf("memory, %s: last against after 100 scans %+.1f MB (aim: within 5 MB)%s\n", nome, (ultimo - primeiro) / 1024.0,
                  ultimo - primeiro > 5 * 1024 ? " OVER" : "");
    }
    if (arenaPrimeira >= 0 && arenaUltima >= 0) {
      const double mb = 1024.0 * 1024.0;
      std::printf("memory, %s: of it, heap in use %+.2f MB, the allocator's arenas and mapped blocks %+.2f MB", nome,
                  (heapUltimo - heapPrimeiro) / mb, (arenaUltima - arenaPrimeira) / mb);
      if (poolsPrimeiro >= 0 && poolsUltimo >= 0) std::printf(", the engine's pools %+.2f MB", (poolsUltimo - poolsPrimeiro) / mb);
      std::printf("\n");
    }
    if (heap500 >= 0 && heapFim >= 0 && scansFim > scans500) {
      const double porScan = (heapFim - heap500) / (scansFim - scans500);
      std::printf("memory, %s: heap in use %+.0f bytes a scan from scan %d (aim: at most 200 from scan 500)%s\n", nome,
                  porScan, scans500, porScan > 200 ? " OVER" : "");
      if (heap1000 >= 0 && scansFim > scans1000) {
        const double heapScan = (heapFim - heap1000) / (scansFim - scans1000);
        const double residenteScan = 1024.0 * (residenteFim - mil) / (scansFim - scans1000);
        std::printf("memory, %s: from scan %d to %d, heap in use %+.0f bytes a scan (aim: at most 200) %s, resident %+.0f "
                    "bytes a scan (aim: at most 2048) %s\n",
                    nome, scans1000, scansFim, heapScan, heapScan <= 200 ? "ok" : "OVER", residenteScan,
                    residenteScan <= 2048 ? "ok" : "OVER");
      }
    }
    std::fflush(stdout);
  }
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
  const std::string home = kv::bench::PastaTemporaria("kvbench-inicio");
  setenv("KORVESSA_HOME", home.c_str(), 1);
  QApplication app(argc, argv);
  app.setStyleSheet(EstiloPrograma());

  kv::sandbox::Store store;
  store.ResetToSample();
  auto server = kv::sandbox::MakeSandbox(store, 3600);
  const int port = server->Bind(0);
  std::thread servidor([&] { server->Run(); });
  while (!server->IsRunning()) std::this_thread::yield();
  const std::string url = "http://127.0.0.1:" + std::to_string(port);
  setenv("KORVESSA_API_URL", url.c_str(), 1);
  setenv("KORVESSA_REPO_URL", url.c_str(), 1);
  setenv("KORVESSA_PROBE_URL", (url + "/api/v1/Interno/Test").c_str(), 1);
  {
    httplib::Client c("127.0.0.1", port);
    const std::string versao = std::string("{\"versao\": \"") + KV_VERSION + "\", \"versao_minima\": \"0\"}";
    if (!c.Put("/korvessaLocal/versao.json", versao, "application/json")) Falhar("version file");
  }
  // The runtime files as a first run leaves them.
  for (const auto& d : kv::core::TAtualizacao::Dependencias()) {
    const QString pasta = QString::fromStdString(kv::core::PegarDiretorioAplicacao() + d);
    QDir().mkpath(pasta);
    QFile marca(pasta + QLatin1Char('/') + QLatin1String(kv::core::kMarcaPastaCompleta));
    if (!marca.open(QIODevice::WriteOnly)) Falhar("runtime folder");
  }

  kv::app::PrepararPrograma();
  Programa p;
  PrimeiroUso(p);

  std::vector<int> tamanhos = kv::bench::Tamanhos({50000, 200000});
  std::sort(tamanhos.begin(), tamanhos.end());
  const double pausas = (TFrmSplash::EsperaEntradaMs + TFrmSplash::EsperaInicialMs) / 1000.0;
  int produtos = 0;
  for (int n : tamanhos) {
    Crescer(produtos, n);
    produtos = n;
    if (std::getenv("KV_BENCH_INICIO_EM_PROCESSO")) {
      // The older figure: the window made in this warm process, to the counter painted.
      std::vector<Inicio> v;
      for (int k = 0; k < 3; ++k) v.push_back(Iniciar(p));
      std::sort(v.begin(), v.end(), [](const Inicio& a, const Inicio& b) { return a.parede < b.parede; });
      const Inicio& m = v[1];
      std::printf("%7d products: in this process, window to the counter %.2f s (processor %.2f s), of it %.2f s the "
                  "splash's designed pauses; fastest %.2f s, slowest %.2f s\n",
                  n, m.parede, m.processador, pausas, v[0].parede, v[2].parede);
    }
    // From exec of the real executable to its counter taking a scan (the probe built into it), beside
    // the bare reference from its exec, alternated, five of each; the medians compared once the
    // designed pauses are taken off the program's.
    const char* outro = std::getenv("KV_BENCH_INICIO_OUTRO");
    std::vector<double> programa, referencia, outros;
    if (std::getenv("KV_BENCH_SO_MEMORIA")) {
      Memoria(n);
      continue;
    }
    for (int k = 0; k < 5; ++k) {
      const double r = DesdeExec({Executavel("bench_inicio_referencia"), home}, {}, "referencia ");
      const double t = DesdeExec({Executavel("korvessa-local")}, {"KORVESSA_SONDA_INICIO=" + Ean(1)}, "sonda-inicio ");
      if (r < 0 || t < 0) Falhar("start from exec");
      referencia.push_back(r);
      programa.push_back(t);
      DescartarVendaAberta();
      if (outro && *outro) {
        const double o = DesdeExec({outro}, {"KORVESSA_SONDA_INICIO=" + Ean(1)}, "sonda-inicio ");
        if (o < 0) Falhar("start of the other build from exec");
        outros.push_back(o);
        DescartarVendaAberta();
      }
    }
    std::sort(programa.begin(), programa.end());
    std::sort(referencia.begin(), referencia.end());
    const double mp = programa[2], mr = referencia[2];
    std::printf("%7d products: exec to the first scan accepted %.2f s (%.2f to %.2f), of it %.2f s the designed "
                "pauses; the bare reference (open the database, read the company's settings) %.2f s (%.2f to "
                "%.2f)\n",
                n, mp, programa.front(), programa.back(), pausas, mr, referencia.front(), referencia.back());
    std::printf("start at %d products / reference = %.2f (aim: at most 1.30); with the pauses %.2f\n", n,
                (mp - pausas) / mr, mp / mr);
    if (!outros.empty()) {
      std::sort(outros.begin(), outros.end());
      std::printf("%7d products: the other build (%s) %.2f s (%.2f to %.2f); / reference = %.2f; with the pauses %.2f\n",
                  n, outro, outros[2], outros.front(), outros.back(), (outros[2] - pausas) / mr, outros[2] / mr);
    }
    std::fflush(stdout);
    if (n == tamanhos.front() && !std::getenv("KV_BENCH_SEM_MEMORIA")) Memoria(n);
  }
  server->Stop();
  servidor.join();
  std::error_code ec;
  fs::remove_all(home, ec);
  return 0;
}
