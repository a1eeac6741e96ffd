// The counter's hot path as the cashier feels it: from Enter on a scanned EAN-13 in the sale
// screen's search field to the item's card shown and the sale's totals stored, against a
// catalogue of 50,000 products and 20,000 package barcodes. Prints the median and the 99th
// percentile of the single scans after Google Benchmark's own report.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/db/connection.h"
#include "core/db/query.h"
#include "core/db/transaction.h"
#include "sale/classe_caixa.h"
#include "sale/classe_venda.h"
#include "sale/contexto_venda.h"
#include "sale/screens/frm_venda_pdv.h"
#include "support/base_bench.h"

using namespace kv;

namespace {

constexpr int kProdutos = 50000;
constexpr int kPacotes = 20000;

std::string Ean(int i) { return "789" + std::to_string(1000000000 + i); }

struct Base {
  db::Connection escrita{"conexaoEscrita"};
  db::Connection leitura{"conexaoLeitura"};
  std::unique_ptr<sale::ContextoVenda> ctx;
  std::unique_ptr<sale::TCaixa> caixa;
  std::unique_ptr<sale::TVenda> venda;
  sale::TFrmVendaPdv* tela = nullptr;

  Base() {
    const std::string path = bench::CriarBaseBench(escrita, "kvbench-salescreen");
    db::Transaction& tx = escrita.DefaultTransaction();
    db::Query q(escrita);
    q.ExecSQL("insert into empresa (emp_idpk, emp_sistema_idpk) values (1, 1)");
    q.ExecSQL("insert into produto_unidade (pru_idpk, pru_sigla, pru_descricao) values (1, 'UN', 'Unidade')");
    tx.StartTransaction();
    db::Query p(escrita, &tx);
    p.SetSQL("insert into produto (pro_idpk, pro_empresa_idpk, pro_descricao, pro_codigo_interno, pro_cod_barra, "
             "pro_preco_venda, pro_preco_custo, pro_custo_medio, pro_inativo, pro_controlar_estoque, "
             "pro_permite_estoque_negativo, pro_tipo, pro_produto_unidade_idpk) values (:id, 1, :nome, :id, :barra, "
             ":preco, 1, 1, 1, 1, 0, 'S', 1)");
    db::Query e(escrita, &tx);
    e.SetSQL("insert into produto_estoque (pre_idpk, pre_empresa_idpk, pre_produto_idpk, pre_estoque_inicial, "
             "pre_estoque_atual, pre_estoque_reservado, pre_estoque_disponivel) values (:id, 1, :id, 0, 1e6, 0, 1e6)");
    db::Query k(escrita, &tx);
    k.SetSQL("insert into produto_pacote_barra (pcb_idpk, pcb_empresa_idpk, pcb_produto_idpk, pcb_produto_unidade_idpk, "
             "pcb_multiplicador, pcb_cod_barra, pcb_descricao, pcb_tipo_preco, pcb_valor, pcb_volume_qtde, "
             "pcb_peso_liquido, pcb_peso_bruto) values (:id, 1, :produto, 1, 6, :barra, 'CX 6', 3, 5, 1, 1, 1)");
    for (int i = 1; i <= kProdutos; ++i) {
      p.ParamByName("id").SetValue(i);
      p.ParamByName("nome").SetValue("Produto " + std::to_string(i));
      p.ParamByName("barra").SetValue(Ean(i));
      p.ParamByName("preco").SetValue(1.0 + (i % 500) * 0.37);
      p.ExecSQL();
      e.ParamByName("id").SetValue(i);
      e.ExecSQL();
      if (i <= kPacotes) {
        k.ParamByName("id").SetValue(i);
        k.ParamByName("produto").SetValue(i);
        k.ParamByName("barra").SetValue("1" + Ean(i));
        k.ExecSQL();
      }
    }
    tx.Commit();
    leitura.Params().database = path;
    leitura.Params().readOnly = true;
    leitura.Connect();
    ctx = std::make_unique<sale::ContextoVenda>(leitura, escrita, escrita.DefaultTransaction());
    ctx->Sessao = {"7", "Bench", "", "1", "1"};
    ctx->Parametro = [](const QString& k) { return k == "controlar_caixa" ? QStringLiteral("N") : QString(); };
    caixa = std::make_unique<sale::TCaixa>(*ctx);
    venda = std::make_unique<sale::TVenda>(*ctx, caixa.get());
    sale::TAmbienteVendaPdv amb;
    amb.Contexto = ctx.get();
    amb.Venda = venda.get();
    amb.Caixa = caixa.get();
    tela = new sale::TFrmVendaPdv(std::move(amb));
    tela->resize(1366, 768);
    tela->show();
    QApplication::processEvents();
  }
};

Base& B() {
  static Base b;
  return b;
}

std::vector<double> gAmostras;

void BM_EnterAteCardETotais(benchmark::State& state) {
  Base& b = B();
  std::mt19937 rng(42);
  std::uniform_int_distribution<int> produto(1, kProdutos);
  for (auto _ : state) {
    if (b.tela->Cards().size() >= 50) {
      state.PauseTiming();
      b.tela->LimparDadosVenda();
      QApplication::processEvents();
      state.ResumeTiming();
    }
    const int i = produto(rng);
    QLineEdit* e = b.tela->CampoBusca();
    e->setText(QString::fromStdString(Ean(i)));
    const size_t antes = b.tela->Cards().size();
    QElapsedTimer t;
    t.start();
    QTest::keyClick(e, Qt::Key_Return);
    const double ms = t.nsecsElapsed() / 1e6;
    if (b.tela->Cards().size() != antes + 1) state.SkipWithError("no card");
    gAmostras.push_back(ms);
    QApplication::processEvents();
  }
}
BENCHMARK(BM_EnterAteCardETotais)->Unit(benchmark::kMillisecond)->Iterations(300);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!gAmostras.empty()) {
    std::sort(gAmostras.begin(), gAmostras.end());
    const auto pct = [](double p) { return gAmostras[std::min(gAmostras.size() - 1, size_t(p * gAmostras.size()))]; };
    std::printf("scans: %zu  median: %.2f ms  p99: %.2f ms  max: %.2f ms\n", gAmostras.size(), pct(0.5), pct(0.99),
                gAmostras.back());
  }
  return 0;
}
