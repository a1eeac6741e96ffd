// The counter's hot path as the cashier feels it: from Enter on a scanned EAN-13 in the sale
// screen's search field to the item's card painted and the sale's totals stored, with the sample
// shop's settings and the index statistics a receive leaves. The catalogue grows from 5,000 to 50,000
// and 200,000 products (a package barcode for two products in five): for each size the median and the
// 99th percentile of single scans, beside a reference measured in the same run on the same database
// (an indexed SELECT of the product, a one-row INSERT and a COMMIT), the ratio to it, and the growth
// against 5,000; and for scan and reference where the wall time went: the main thread running,
// waiting for a processor (other programs' load), or blocked (disk writes, other threads, timers),
// with the write calls made. At 50,000 also a burst of 20 codes sent back to back against the same 20 codes
// scanned one at a time (the burst must not be slower), and the CPU the idle counter takes.
// KV_BENCH_TAMANHOS (e.g. "5000,50000") picks the sizes; KV_BENCH_BASE the catalogue of the burst and idle runs.
#include <malloc.h>
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QLineEdit>
#include <QKeyEvent>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/db/connection.h"
#include "core/db/query.h"
#include "core/db/transaction.h"
#include "core/db/update_db.h"
#include "sale/classe_caixa.h"
#include "sale/classe_venda.h"
#include "sale/contexto_venda.h"
#include "sale/screens/card_produto_adicionado_venda.h"
#include "sale/screens/frm_venda_pdv.h"
#include "shell/screens/programa.h"
#include "support/medidas_bench.h"
#include "support/venda_bench.h"

using namespace kv;

namespace {

// The size of the burst and idle measurements: 50,000, or KV_BENCH_BASE (a profiler's run takes a
// smaller one).
const int kProdutos = [] {
  const char* t = std::getenv("KV_BENCH_BASE");
  return t && std::atoi(t) > 0 ? std::atoi(t) : 50000;
}();

using bench::EanBench;
using bench::Mediana;
using bench::Percentil;
using bench::Processador;

struct Base : bench::TBaseVendaBench {
  std::unique_ptr<sale::TVenda> venda;
  sale::TFrmVendaPdv* tela = nullptr;

  int produtos;

  explicit Base(int n)
      : TBaseVendaBench("kvbench-salescreen",
                        {.produtos = n, .cicloPreco = 500, .estoqueNegativo = false, .pacotes = n * 2 / 5}),
        produtos(n) {
    db::Transaction& tx = escrita.DefaultTransaction();
    // As the first receive leaves a shop's database: the catalogue's index statistics computed.
    tx.StartTransaction();
    db::RecomputeIndexStatistics(tx, {"produto", "produto_pacote_barra"});
    tx.Commit();
    // As the program's connections run once the schema is settled.
    Conectar(false);
    venda = std::make_unique<sale::TVenda>(*ctx, caixa.get());
    sale::TAmbienteVendaPdv amb;
    amb.Contexto = ctx.get();
    amb.Venda = venda.get();
    amb.Caixa = caixa.get();
    // The company's settings as the sample shop has them ("show products without price" on).
    amb.Configuracoes = [] { return core::TConfiguracoes{}; };
    tela = new sale::TFrmVendaPdv(std::move(amb));
    qApp->installEventFilter(&pintura);
    tela->resize(1366, 768);
    tela->show();
    QApplication::processEvents();
    db::Query q(escrita);
    q.ExecSQL("create table ref_item (ri_id bigint not null primary key, ri_produto bigint, ri_preco double precision)");
  }
  ~Base() {
    // The static one goes after the application object: its widgets are left to the process's end.
    if (!QCoreApplication::instance()) return;
    qApp->removeEventFilter(&pintura);
    delete tela;
    venda.reset();
    caixa.reset();
    ctx.reset();
    leitura.Disconnect();
    escrita.Disconnect();
  }

  bench::TTrecho ultimo;  // the last scan or reference

  // One scan: Enter in the search field until the new card has been painted (the event loop runs
  // as the program's would, until a paint of the card has gone through). Milliseconds, or -1 when
  // no card came.
  // How a sale of 50 items is let go of before the next scan: cleared, or cancelled as F4 does.
  bool cancelarCheia = false;
  double Escanear(int i) {
    if (tela->Cards().size() >= 50) {
      if (cancelarCheia) venda->CancelarVendaEmAndamento();
      tela->LimparDadosVenda();
      QApplication::processEvents();
    }
    QLineEdit* e = tela->CampoBusca();
    e->setText(QString::fromStdString(EanBench(i)));
    const size_t antes = tela->Cards().size();
    pintura.Vigiar(tela, antes);
    bench::TCronometro t;
    QTest::keyClick(e, Qt::Key_Return);
    const bool pintado = bench::Aguardar([&] { return pintura.pintado; }, 2000);
    ultimo = t.Parar();
    pintura.Vigiar(nullptr, 0);
    return tela->Cards().size() == antes + 1 && pintado ? ultimo.wall : -1;
  }

  // What the database alone needs for a scan: the product found by its indexed barcode, one row
  // written and committed.
  int linhasReferencia = 0;
  double Referencia(int i) {
    const int linha = ++linhasReferencia;
    bench::TCronometro t;
    db::Transaction& tx = escrita.DefaultTransaction();
    tx.StartTransaction();
    db::Query s(escrita, &tx);
    s.SetSQL("select pro_idpk, pro_preco_venda from produto where pro_cod_barra = :c");
    s.ParamByName("c").SetValue(EanBench(i));
    s.Open();
    db::Query w(escrita, &tx);
    w.SetSQL("insert into ref_item (ri_id, ri_produto, ri_preco) values (:id, :p, :v)");
    w.ParamByName("id").SetValue(linha);
    w.ParamByName("p").SetValue(s.FieldByName("pro_idpk").AsLargeInt());
    w.ParamByName("v").SetValue(s.FieldByName("pro_preco_venda").AsFloat());
    w.ExecSQL();
    tx.Commit();
    ultimo = t.Parar();
    return ultimo.wall;
  }

  // Notes when a paint event reaches the card that a scan adds (or a widget inside it).
  struct Pintura : QObject {
    sale::TFrmVendaPdv* tela = nullptr;
    size_t cardsAntes = 0;
    bool pintado = false;
    void Vigiar(sale::TFrmVendaPdv* t, size_t antes) {
      tela = t;
      cardsAntes = antes;
      pintado = false;
    }
    bool eventFilter(QObject* o, QEvent* e) override {
      if (tela && !pintado && e->type() == QEvent::Paint && o->isWidgetType()) {
        const auto cards = tela->Cards();
        if (cards.size() > cardsAntes) {
          QWidget* card = cards.back();
          auto* w = static_cast<QWidget*>(o);
          pintado = w == card || card->isAncestorOf(w);
        }
      }
      return false;
    }
  } pintura;
};

Base& B() {
  static Base b(kProdutos);
  return b;
}

// Medians of each account over a run's samples.
bench::TTrecho Medianas(const std::vector<bench::TTrecho>& v) {
  const auto m = [&](auto campo) {
    std::vector<double> x;
    for (const auto& t : v) x.push_back(double(t.*campo));
    return Mediana(x);
  };
  bench::TTrecho r;
  r.wall = m(&bench::TTrecho::wall);
  r.processador = m(&bench::TTrecho::processador);
  r.executando = m(&bench::TTrecho::executando);
  r.naFila = m(&bench::TTrecho::naFila);
  r.bloqueado = m(&bench::TTrecho::bloqueado);
  r.escritas = long(m(&bench::TTrecho::escritas));
  return r;
}

struct Medida {
  int produtos;
  double p99;
  bench::TTrecho scan, referencia;
};

// Scans and references interleaved, so that the machine's load weighs on both alike.
Medida Medir(Base& b, int vezes) {
  std::mt19937 rng(42);
  std::uniform_int_distribution<int> produto(1, b.produtos);
  std::vector<bench::TTrecho> scans, refs;
  std::vector<double> walls;
  for (int k = 0; k < vezes; ++k) {
    const double ms = b.Escanear(produto(rng));
    if (ms >= 0) {
      scans.push_back(b.ultimo);
      walls.push_back(ms);
    }
    b.Referencia(produto(rng));
    refs.push_back(b.ultimo);
  }
  return {b.produtos, Percentil(walls, 0.99), Medianas(scans), Medianas(refs)};
}

void BM_EnterAteCardPintado(benchmark::State& state) {
  Base& b = B();
  std::mt19937 rng(42);
  std::uniform_int_distribution<int> produto(1, b.produtos);
  for (auto _ : state) {
    const double ms = b.Escanear(produto(rng));
    if (ms < 0) state.SkipWithError("no card");
    state.SetIterationTime(ms / 1000);
  }
}
BENCHMARK(BM_EnterAteCardPintado)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(100);

// A scanner's keys as the window system delivers them: posted to the window, to whatever has the
// focus when they arrive.
void Digitar(QWindow* janela, const QString& codigo) {
  const auto tecla = [janela](int k, const QString& t) {
    QCoreApplication::postEvent(janela, new QKeyEvent(QEvent::KeyPress, k, Qt::NoModifier, t));
    QCoreApplication::postEvent(janela, new QKeyEvent(QEvent::KeyRelease, k, Qt::NoModifier, t));
  };
  for (QChar c : codigo) tecla(Qt::Key_0 + c.digitValue(), QString(c));
  tecla(Qt::Key_Return, QStringLiteral("\r"));
}

bool AguardarCards(Base& b, size_t n) {
  return bench::Aguardar([&] { return b.tela->Cards().size() >= n; });
}

constexpr int kRajada = 20;
double gRajadaMs = 0, gAvulsasMs = 0;
int gRajadas = 0, gAvulsas = 0;

std::vector<QString> CodigosRajada(std::mt19937& rng) {
  std::uniform_int_distribution<int> produto(1, kProdutos);
  std::vector<QString> r;
  for (int i = 0; i < kRajada; ++i) r.push_back(QString::fromStdString(EanBench(produto(rng))));
  return r;
}

void PrepararRajada(Base& b) {
  b.tela->LimparDadosVenda();
  b.tela->window()->activateWindow();
  b.tela->CampoBusca()->setFocus();
  QApplication::processEvents();
}

// 20 codes sent back to back, as a scanner does when the cashier passes the goods quickly: from the
// first key to the 20th card.
void BM_Rajada20Codigos(benchmark::State& state) {
  Base& b = B();
  std::mt19937 rng(7);
  for (auto _ : state) {
    PrepararRajada(b);
    const auto codigos = CodigosRajada(rng);
    QElapsedTimer t;
    t.start();
    for (const QString& c : codigos) Digitar(b.tela->window()->windowHandle(), c);
    if (!AguardarCards(b, kRajada)) state.SkipWithError("codes lost");
    const double ms = t.nsecsElapsed() / 1e6;
    state.SetIterationTime(ms / 1000);
    gRajadaMs += ms;
    ++gRajadas;
  }
}
BENCHMARK(BM_Rajada20Codigos)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// The same 20 codes one at a time, the event loop idle between them; only the scans are timed.
void BM_20CodigosAvulsos(benchmark::State& state) {
  Base& b = B();
  std::mt19937 rng(7);
  for (auto _ : state) {
    PrepararRajada(b);
    const auto codigos = CodigosRajada(rng);
    double ms = 0;
    for (size_t i = 0; i < codigos.size(); ++i) {
      QElapsedTimer t;
      t.start();
      Digitar(b.tela->window()->windowHandle(), codigos[i]);
      if (!AguardarCards(b, i + 1)) state.SkipWithError("code lost");
      ms += t.nsecsElapsed() / 1e6;
      bench::Esperar(30);
    }
    state.SetIterationTime(ms / 1000);
    gAvulsasMs += ms;
    ++gAvulsas;
  }
}
BENCHMARK(BM_20CodigosAvulsos)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  // The program's look: the item cards are drawn through its style sheet.
  app.setStyleSheet(kv::shell::EstiloPrograma());
  // KV_BENCH_SO_MEMORIA=1: only the memory figures (a profiler's run).
  const bool soMemoria = std::getenv("KV_BENCH_SO_MEMORIA") != nullptr;
  if (!soMemoria) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
  }
  if (!soMemoria) {
    // Growth: each size in its own database, the scans beside the reference.
    const std::vector<int> tamanhos = bench::Tamanhos({5000, kProdutos, 200000});
    std::vector<Medida> medidas;
    for (int n : tamanhos) {
      if (n == kProdutos) {
        medidas.push_back(Medir(B(), 200));
      } else {
        Base b(n);
        medidas.push_back(Medir(b, 200));
      }
      const Medida& m = medidas.back();
      std::printf("%7d products: scan median %.2f ms, p99 %.2f ms; reference %.2f ms; ratio %.1f; processor: scan "
                  "%.2f ms, reference %.2f ms\n",
                  m.produtos, m.scan.wall, m.p99, m.referencia.wall, m.scan.wall / m.referencia.wall,
                  m.scan.processador, m.referencia.processador);
      // Where the wall time went (main thread; medians of each account).
      for (const auto& [nome, t] : {std::pair{"scan", m.scan}, std::pair{"reference", m.referencia}})
        std::printf("         %-9s main thread running %.2f ms, waiting for a processor %.2f ms, blocked %.2f ms; "
                    "%ld write calls\n",
                    nome, t.executando, t.naFila, t.bloqueado, t.escritas);
    }
    for (const Medida& m : medidas)
      std::printf("growth %d -> %d products: scan x%.2f (aim: at most 1.50), reference x%.2f; processor: scan x%.2f\n",
                  medidas[0].produtos, m.produtos, m.scan.wall / medidas[0].scan.wall,
                  m.referencia.wall / medidas[0].referencia.wall, m.scan.processador / medidas[0].scan.processador);
  }
  if (!soMemoria) {
    // The counter left alone, the cursor blinking in the search field: the CPU it takes meanwhile.
    Base& b = B();
    b.tela->activateWindow();
    b.tela->CampoBusca()->setFocus();
    QApplication::processEvents();
    const auto cpu = Processador;
    const int kOciosoMs = 1000 * [] {
      const char* t = std::getenv("KV_BENCH_OCIOSO_S");
      return t && std::atoi(t) > 0 ? std::atoi(t) : 60;
    }();
    const auto ocioso = [&] {
      const double antes = cpu();
      QEventLoop laco;
      QTimer::singleShot(kOciosoMs, &laco, &QEventLoop::quit);
      laco.exec();
      return 100.0 * (cpu() - antes) / (kOciosoMs / 1000.0);
    };
    // As the program runs: the cursor rests, lit, after 10 s without input (the program's style
    // installs it), then, in the same run, blinking throughout as before.
    shell::RepousarCursorOcioso(app);
    const double agora = ocioso();
    QTest::keyClick(b.tela->CampoBusca(), Qt::Key_Shift);  // input: the cursor blinks again
    shell::RepousarCursorOcioso(app, 24 * 3600 * 1000);
    const double piscando = ocioso();
    // The same with the search field see-through, as it was: each blink repainted the search bar and
    // the counter's ground beneath the cursor as well.
    QLineEdit* campo = b.tela->CampoBusca();
    campo->setAttribute(Qt::WA_OpaquePaintEvent, false);
    campo->setStyleSheet(QStringLiteral("background: transparent;"));
    QApplication::processEvents();
    const double transparente = ocioso();
    campo->setStyleSheet(QString());
    campo->setAttribute(Qt::WA_OpaquePaintEvent, true);
    std::printf("idle counter: %.2f %% of one core over %d s, the cursor resting after %d s (aim: at most 0.3 %%); "
                "blinking throughout, as before: %.2f %%; blinking with the search field see-through, as before "
                "that: %.2f %%\n",
                agora, kOciosoMs / 1000, shell::kRepousoCursorMs / 1000, piscando, transparente);
  }
  {
    // Resident memory over a day's scans: after the first 100 and after 2,000 (the sale cleared each
    // time it reaches 50 items), at the burst's catalogue.
    Base& b = B();
    const auto residente = [] {
      long paginas = 0, residentes = 0;
      if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &paginas, &residentes) != 2) residentes = 0;
        std::fclose(f);
      }
      return residentes * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
    };
    const auto escanear = [&](int de, int ate) {
      for (int i = de; i < ate; ++i)
        if (b.Escanear(1 + (i * 7919) % b.produtos) < 0) std::printf("scan %d: no card\n", i);
    };
    b.tela->LimparDadosVenda();
    escanear(0, 100);
    const double m100 = residente();
    escanear(100, 1000);
    const double m1000 = residente();
    escanear(1000, 2000);
    const double m2000 = residente();
    std::printf("memory: %.1f MB after 100 scans, %.1f MB after 1,000, %.1f MB after 2,000: %+.1f MB (aim: within 5 MB)\n",
                m100, m1000, m2000, m2000 - m100);
    // The heap the program holds (what malloc has handed out and not had back), over 2,000 scans
    // after the first 500, each sale of 50 items cleared, then each one cancelled as F4 does.
    const auto heap = [] { return double(mallinfo2().uordblks); };
    for (bool cancelar : {false, true}) {
      b.cancelarCheia = cancelar;
      b.tela->LimparDadosVenda();
      escanear(2000, 2500);
      const double h500 = heap();
      escanear(2500, 4500);
      const double h2500 = heap();
      const double porScan = (h2500 - h500) / 2000.0;
      std::printf("heap in use, %s: %+.0f bytes a scan from scan 500 to 2,500 (aim: at most 200)%s\n",
                  cancelar ? "sales cancelled (F4)" : "sales cleared", porScan, porScan > 200 ? " OVER" : "");
    }
  }
  if (gRajadas > 0 && gAvulsas > 0 && gAvulsasMs > 0) {
    const double rajada = gRajadaMs / gRajadas, avulsas = gAvulsasMs / gAvulsas;
    std::printf("burst of %d codes: %.1f ms; %d single scans: %.1f ms; ratio %.2f (aim: at most 1.20)\n", kRajada, rajada,
                kRajada, avulsas, rajada / avulsas);
  }
  return 0;
}
