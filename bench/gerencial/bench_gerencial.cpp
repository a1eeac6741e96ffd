// The full management report of a period of 5,000 sales: its page, its tag text and its PDF pages.
// Reference: the same rows read by one plain query and 5,000 lines drawn with QPainter::drawText into
// a QPdfWriter of the same page size. Budget: the report at most 4x the reference (compare the
// reported times).
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>

#include "core/db/connection.h"
#include "core/db/query.h"
#include "core/db/transaction.h"
#include "printing/layouts_gerencial.h"
#include "support/base_bench.h"

using namespace kv::printing;

namespace {

// Sets both the number of rows inserted and the count the full report is checked against.
constexpr int kVendas = 5000;

// Owns the connection and the filled database that all three benchmarks read. Contexts from Ctx
// point at this connection, so the object must outlive them.
struct Base {
  kv::db::Connection escrita{"bench"};
  std::string pasta;
  Base() {
    const std::string arq = kv::bench::CriarBaseBench(escrita, "gerencial");
    // Keeps the trailing slash, so "/a/b.db" gives "/a/" and file names can be appended directly.
    pasta = arq.substr(0, arq.rfind('/') + 1);
    kv::db::Transaction t(escrita);
    // All 10,000 inserts share one transaction and a single commit.
    t.StartTransaction();
    kv::db::Query q(escrita, &t);
    q.SetSQL("insert into venda (ven_idpk, ven_empresa_idpk, ven_tipo, ven_status, ven_numero, ven_data, ven_hora, "
             "ven_valor_total, ven_cliente_nome) values (:id, 1, 'venda', :st, :id, '2026-03-10', '10:00:00', :v, :cli)");
    kv::db::Query p(escrita, &t);
    // One payment per sale, under the sale's own id.
    p.SetSQL("insert into venda_forma_pagamento (vfp_idpk, vfp_venda_idpk, vfp_classificacao, "
             "vfp_forma_pagamento_descricao, vfp_forma_pagamento_valor) values (:id, :id, 1, :d, :v)");
    for (int i = 1; i <= kVendas; ++i) {
      q.ParamByName("id").SetValue(i);
      // Every twentieth sale is cancelled: 250 of the 5,000.
      q.ParamByName("st").SetValue(std::string(i % 20 == 0 ? "Cancelada" : "Finalizada"));
      q.ParamByName("v").SetValue(10.0 + i % 100);
      q.ParamByName("cli").SetValue("CLIENTE DE TESTE NUMERO " + std::to_string(i));
      q.ExecSQL();
      p.ParamByName("id").SetValue(i);
      p.ParamByName("d").SetValue(std::string(i % 3 ? "Dinheiro" : "Cartão de crédito"));
      // Same formula as the sale's total, so each payment settles its sale: sale 250 has 60.00 in
      // both.
      p.ParamByName("v").SetValue(10.0 + i % 100);
      p.ExecSQL();
    }
    t.Commit();
  }
  TContextoImpressao Ctx() {
    TContextoImpressao c;
    c.Leitura = &escrita;
    c.PastaSistema = pasta;
    c.EmpresaIdpk = "1";
    c.EmpresaImpressao = {{"empresa_nome_razaosocial", "Mercado Exemplo Ltda"}};
    c.Agora = QDateTime::currentDateTime();
    return c;
  }
};

// The database is created and filled on the first call; later calls return the same object.
Base& B() {
  static Base b;
  return b;
}

// All sales are dated 10 March 2026, inside this range; moving either date can empty the report.
const TFiltroGerencial kFiltro{QDate(2026, 3, 1), QDate(2026, 3, 31), ""};

void BM_GerencialCompleto(benchmark::State& state) {
  // Called ahead of the loop so that filling the database is not timed.
  B();
  const std::string arq = B().pasta + "gerencial.pdf";
  for (auto _ : state) {
    TFrmImpressaoGerencial l(B().Ctx(), true);
    l.GerarPdf(kFiltro);
    // Cancelled sales count here too. A report that loses rows ends in an error instead of passing
    // for a fast one.
    if (l.QtdeVendas != kVendas) state.SkipWithError("vendas faltando");
    benchmark::DoNotOptimize(l.Texto());
    TImpressaoPDF::ControlToPDF(&l.Pagina, arq);
  }
}
BENCHMARK(BM_GerencialCompleto)->Unit(benchmark::kMillisecond);

// The page and the text alone, without the PDF (where the time goes).
void BM_GerencialSemPdf(benchmark::State& state) {
  // Same steps as the full benchmark up to the text, so the difference between the two times is
  // roughly the PDF's share.
  B();
  for (auto _ : state) {
    TFrmImpressaoGerencial l(B().Ctx(), true);
    l.GerarPdf(kFiltro);
    benchmark::DoNotOptimize(l.Texto());
  }
}
BENCHMARK(BM_GerencialSemPdf)->Unit(benchmark::kMillisecond);

// The reference: one plain query and one drawText per sale, pages of the longest length the paper allows.
void BM_ReferenciaDrawText(benchmark::State& state) {
  B();
  const std::string arq = B().pasta + "referencia.pdf";
  // Millimetres to points, at 25.4 mm and 72 points an inch: 254 mm would be 720 points.
  const double alturaPt = kComprimentoMaximoMm / 25.4 * 72;
  for (auto _ : state) {
    // The query is opened anew in each iteration, so reading the rows is part of the reference
    // time.
    kv::db::Query q(B().escrita, nullptr);
    q.SetSQL("select ven_numero, ven_data, ven_hora, ven_valor_total, ven_status, ven_cliente_nome from venda");
    q.Open();
    QPdfWriter w(QString::fromStdString(arq));
    // 227 points is about 80 mm. ExactMatch stops Qt from replacing the size with a similar
    // standard one.
    w.setPageSize(QPageSize(QSizeF(227, alturaPt), QPageSize::Point, QString(), QPageSize::ExactMatch));
    w.setPageMargins(QMarginsF(0, 0, 0, 0));
    // At 72 dots per inch one painter unit is one point, so `y` compares directly with alturaPt.
    w.setResolution(72);
    // Declared after the writer and so destroyed before it, which ends the painting while the
    // device still exists, within the timed iteration.
    QPainter p(&w);
    p.setFont(FontePagina(10));
    double y = 20;
    for (; !q.Eof(); q.Next()) {
      // Breaks before drawing, keeping 20 points free at the foot of each page.
      if (y > alturaPt - 20) {
        w.newPage();
        y = 20;
      }
      p.drawText(QPointF(10, y), QString::fromStdString(q.FieldByName("ven_numero").AsString() + " " +
                                                        q.FieldByName("ven_cliente_nome").AsString() + " " +
                                                        q.FieldByName("ven_valor_total").AsString()));
      y += 12;
    }
  }
}
BENCHMARK(BM_ReferenciaDrawText)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Falls back to the offscreen platform only when none is set, and must precede QGuiApplication,
  // which reads the variable when constructed.
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
