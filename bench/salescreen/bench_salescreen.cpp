// The counter's hot path as the cashier feels it: from Enter on a scanned EAN-13 in the sale
// screen's search field to the item's card painted and the sale's totals stored, with the sample
// shop's settings and the index statistics a receive leaves. The catalogue grows from 5,000 to 50,000
// and 200,000 products (a package barcode for two products in five): for each size the median and the
// 99th percentile of single scans, beside a reference measured in the same run on the same database
// (an indexed SELECT of the product, a one-row INSERT and a COMMIT), the ratio to it, and the growth
// against 5,000. At 50,000 also a burst of 20 codes sent back to back against the same 20 codes
// scanned one at a time (the burst must not be slower), and the CPU the idle counter takes.
// KV_BENCH_TAMANHOS (e.g. "5000,50000") picks the sizes; KV_BENCH_BASE the catalogue of the burst and idle runs.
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

#include "core/db/connection.h"
#include "core/db/query.h"
#include "core/db/transaction.h"
#include "core/db/update_db.h"
#include "sale/classe_caixa.h"
#include "sale/classe_venda.h"
#include "sale/contexto_venda.h"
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
    tela->resize(1366, 768);
    tela->show();
    QApplication::processEvents();
    db::Query q(escrita);
    q.ExecSQL("create table ref_item (ri_id bigint not null primary key, ri_produto bigint, ri_preco double precision)");
  }
  ~Base() {
    // The static one goes after the application object: its widgets are left to the process's end.
    if (!QCoreApplication::instance()) return;
    delete tela;
    venda.reset();
    caixa.reset();
    ctx.reset();
    leitura.Disconnect();
    escrita.Disconnect();
  }

  double processadorMs = 0;  // of the last scan or reference

  // One scan: Enter in the search field until the new card is painted. Milliseconds, or -1 when no
  // card came.
  double Escanear(int i) {
    if (tela->Cards().size() >= 50) {
      tela->LimparDadosVenda();
      QApplication::processEvents();
    }
    QLineEdit* e = tela->CampoBusca();
    e->setText(QString::fromStdString(EanBench(i)));
    const size_t antes = tela->Cards().size();
    const double cpu = Processador();
    QElapsedTimer t;
    t.start();
    QTest::keyClick(e, Qt::Key_Return);
    // The card and the totals are painted in the next pass of the event loop.
    QApplication::processEvents();
    const double ms = t.nsecsElapsed() / 1e6;
    processadorMs = (Processador() - cpu) * 1000;
    return tela->Cards().size() == antes + 1 ? ms : -1;
  }

  // What the database alone needs for a scan: the product found by its indexed barcode, one row
  // written and committed.
  int linhasReferencia = 0;
  double Referencia(int i) {
    const int linha = ++linhasReferencia;
    const double cpu = Processador();
    QElapsedTimer t;
    t.start();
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
    processadorMs = (Processador() - cpu) * 1000;
    return t.nsecsElapsed() / 1e6;
  }
};

Base& B() {
  static Base b(kProdutos);
  return b;
}

struct Medida {
  int produtos;
  double scan, p99, referencia;
  double scanProcessador, referenciaProcessador;
};

// Scans and references interleaved, so that the machine's load weighs on both alike.
Medida Medir(Base& b, int vezes) {
  std::mt19937 rng(42);
  std::uniform_int_distribution<int> produto(1, b.produtos);
  std::vector<double> scans, refs, scansCpu, refsCpu;
  for (int k = 0; k < vezes; ++k) {
    const double ms = b.Escanear(produto(rng));
    if (ms >= 0) {
      scans.push_back(ms);
      scansCpu.push_back(b.processadorMs);
    }
    refs.push_back(b.Referencia(produto(rng)));
    refsCpu.push_back(b.processadorMs);
  }
  return {b.produtos, Mediana(scans), Percentil(scans, 0.99), Mediana(refs), Mediana(scansCpu), Mediana(refsCpu)};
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
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  {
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
                  m.produtos, m.scan, m.p99, m.referencia, m.scan / m.referencia, m.scanProcessador,
                  m.referenciaProcessador);
    }
    for (const Medida& m : medidas)
      std::printf("growth %d -> %d products: scan x%.2f (aim: at most 1.50), reference x%.2f; processor: scan x%.2f\n",
                  medidas[0].produtos, m.produtos, m.scan / medidas[0].scan, m.referencia / medidas[0].referencia,
                  m.scanProcessador / medidas[0].scanProcessador);
  }
  {
    // The counter left alone, the cursor blinking in the search field: the CPU it takes meanwhile.
    Base& b = B();
    b.tela->activateWindow();
    b.tela->CampoBusca()->setFocus();
    QApplication::processEvents();
    const auto cpu = Processador;
    constexpr int kOciosoMs = 5000;
    const double antes = cpu();
    QEventLoop laco;
    QTimer::singleShot(kOciosoMs, &laco, &QEventLoop::quit);
    laco.exec();
    std::printf("idle counter: %.2f %% of one core over %d s (aim: under 1 %%)\n",
                100.0 * (cpu() - antes) / (kOciosoMs / 1000.0), kOciosoMs / 1000);
  }
  if (gRajadas > 0 && gAvulsas > 0 && gAvulsasMs > 0) {
    const double rajada = gRajadaMs / gRajadas, avulsas = gAvulsasMs / gAvulsas;
    std::printf("burst of %d codes: %.1f ms; %d single scans: %.1f ms; ratio %.2f (aim: at most 1.20)\n", kRajada, rajada,
                kRajada, avulsas, rajada / avulsas);
  }
  return 0;
}
