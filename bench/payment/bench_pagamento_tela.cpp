// Taking the money of a 200-item sale as the cashier feels it, through the real counter, payment and
// finished-sale screens inside the main window (offscreen):
// - "Pagar": Enter in the "Pagar" field (the cash tile is chosen) and Enter on the tile, until the
//   line's card is painted and the line and totals are stored;
// - "Finalizar": "Finalizar Venda (F12)" until the finished-sale screen is painted with the sale
//   closed, posted and taken from stock, plus Enter there until the counter is back, empty, with the
//   cursor in its search field (the operator's reading time between the two is not counted); the
//   toast the finish puts up ("Venda efetuada!") stays over both, as in the program.
// Each beside a reference measured in the same run: one bare transaction that writes the same rows
// through the database layer. The aim is to stay within 3× of it. The preview of the 200-line
// receipt, built on the finished-sale screen once it is shown, is printed on its own.
//
// A reference transaction starts, as each screen case does, after the engine has settled from the
// write before it. Run back to back, the engine's garbage collector (woken by each commit to drop the
// versions it replaced) writes the next transaction's dirty pages on its own thread while that one
// runs, so its commit writes a third of them and looks cheaper than any single write at the counter:
// both commits write the same pages (the header and inventory pages, the sale's, the register's and
// the stock's data, index and pointer pages, about twenty synchronous writes). "cpu" is the processor
// time of the main thread per iteration.
//
// Profiling the timed parts alone: valgrind --tool=callgrind --collect-atstart=no
// build/bin/bench_pagamento_tela --benchmark_filter=BM_FinalizarVendaTela (or BM_PagarDinheiroTela):
// the instructions of the timed windows are collected, nothing of the set-up between them, and
// each of Finalizar's two windows is dumped to a file of its own ("tela", "balcao"); each F3 of
// BM_PrimeiroF3 and BM_F3Seguinte too ("f3"), so that the first is compared with the next ones.
#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QUuid>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "core/db/connection.h"
#include "core/db/query.h"
#include "core/db/transaction.h"
#include "printing/documentos_impressao.h"
#include "printing/screens/frm_pdf.h"
#include "sale/classe_caixa.h"
#include "sale/classe_venda.h"
#include "sale/contexto_venda.h"
#include "sale/notificador.h"
#include "sale/screens/frm_venda_finalizada.h"
#include "sale/screens/frm_venda_pagamento.h"
#include "sale/screens/frm_venda_pdv.h"
#include "shell/route_control.h"
#include "shell/screens/frm_background.h"
#include "shell/screens/programa.h"
#include "shell/screens/screen_registry.h"
#include "support/medidas_bench.h"
#include "support/razoes_bench.h"
#include "support/venda_bench.h"

using namespace kv;

namespace {

constexpr int kItens = 200;

using bench::Aguardar;
using bench::EanBench;
using bench::Esperar;
using bench::Mediana;

// Processor time of the calling thread, in milliseconds.
double CpuMs() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Runs `corpo` once per iteration after `pausa` ms of settling (not timed), timing wall and
// processor time of the body alone.
template <typename F>
void Assentado(benchmark::State& state, int pausa, F corpo) {
  double cpu = 0;
  for (auto _ : state) {
    Esperar(pausa);
    const double c = CpuMs();
    QElapsedTimer t;
    t.start();
    corpo();
    state.SetIterationTime(t.nsecsElapsed() / 1e9);
    cpu += CpuMs() - c;
  }
  state.counters["cpu_ms"] = cpu / std::max<double>(1, state.iterations());
}

// Toasts shown on the window, as the program shows them ("Venda efetuada!" stays up over both
// of Finalizar's windows).
struct TNotificadorJanela : sale::INotificador {
  void ExibirMensagemAviso(const QString& texto, const QString& tipo, const QString& posicao, int segundos) override {
    if (auto* j = shell::TFrmBackGround::Instance()) j->ExibirMensagemAviso(texto, tipo, posicao, segundos);
  }
  void RegistrarExcecao(const std::exception&, const QString&, const QString&) override {}
};

// The sale the reference's cash lines go to, with the earlier payments the database starts with: a sale
// the screens ring up later must not find them among its payments. Its id is a server's (positive),
// so that the local ids the screens' sales take below the lowest one stay as they were.
constexpr long long kVendaReferenciaLinhas = 999998;

struct Base : bench::TBaseVendaBench {
  TNotificadorJanela notificador;
  std::unique_ptr<sale::TVenda> venda;
  std::unique_ptr<shell::TFrmBackGround> janela;
  sale::TFrmVendaPdv* pdv = nullptr;
  sale::TFrmVendaPagamento* pagamento = nullptr;
  sale::TFrmVendaFinalizada* finalizada = nullptr;
  printing::TContextoImpressao impressao;
  std::vector<double> previas;  // milliseconds each preview of the receipt took to build

  Base() : TBaseVendaBench("kvbench-pagamento-tela", {.produtos = kItens}) {
    FormaDinheiro(101);
    Conectar(true);
    PagamentosAnteriores();
    ctx->Notificador = &notificador;
    venda = std::make_unique<sale::TVenda>(*ctx, caixa.get());
    impressao.Leitura = &leitura;
    impressao.PastaSistema = caminho.substr(0, caminho.rfind('/') + 1);
    impressao.EmpresaImpressao = {{"empresa_nome_razaosocial", "Mercado Exemplo Ltda"}};
    impressao.DadosEmpresa.RazaoSocial = "Mercado Exemplo Ltda";
    Telas();
  }

  ~Base() {
    // The static one goes after the application object: its widgets are left to the process's end.
    if (!QCoreApplication::instance()) {
      (void)janela.release();
      (void)venda.release();
      (void)caixa.release();
      (void)ctx.release();
      return;
    }
    janela.reset();
    venda.reset();
    caixa.reset();
    ctx.reset();
    leitura.Disconnect();
    escrita.Disconnect();
  }

  // The three screens as the program registers them, over this database; the finished sale previews
  // the sale's receipt from the print layouts and prints nowhere.
  void Telas() {
    qApp->setStyleSheet(shell::EstiloPrograma());
    shell::RegisterShellScreens();
    auto configuracoes = [] {
      core::TConfiguracoes c;
      c.ContaCaixaIpdk = "10";
      return c;
    };
    shell::RegisterScreen("ROUTE/VENDAPDV", [this, configuracoes](QWidget* host) -> shell::TFrmPai* {
      sale::TAmbienteVendaPdv amb;
      amb.Contexto = ctx.get();
      amb.Venda = venda.get();
      amb.Caixa = caixa.get();
      amb.Configuracoes = configuracoes;
      pdv = new sale::TFrmVendaPdv(std::move(amb), host);
      return pdv;
    });
    shell::RegisterScreen("ROUTE/VENDAPAGAMENTO", [this, configuracoes](QWidget* host) -> shell::TFrmPai* {
      sale::TAmbienteVendaPagamento amb;
      amb.Contexto = ctx.get();
      amb.Venda = venda.get();
      amb.Caixa = caixa.get();
      amb.Configuracoes = configuracoes;
      pagamento = new sale::TFrmVendaPagamento(std::move(amb), host);
      return pagamento;
    });
    shell::RegisterScreen("ROUTE/VENDAFINALIZADA", [this](QWidget* host) -> shell::TFrmPai* {
      sale::TAmbienteVendaFinalizada amb;
      amb.Contexto = ctx.get();
      amb.Venda = venda.get();
      amb.Impressao.MontarDocumentos = [this](const QString& id, const QString&, QWidget* parent) {
        QElapsedTimer t;
        t.start();
        std::vector<sale::TDocumentoVendaFinalizada> r;
        if (auto d = printing::DocumentoVenda(id.toStdString(), 1, &impressao); d && d->Frame) {
          sale::TDocumentoVendaFinalizada doc;
          doc.Titulo = QString::fromStdString(d->Text);
          const double largura = std::max(1.0, static_cast<double>(d->Frame->Pagina.Largura));
          doc.Pagina = new printing::TPaginaWidget(parent, d->Frame, std::min(1.4, 300.0 / largura));
          doc.Documento = d;
          r.push_back(std::move(doc));
        }
        previas.push_back(t.nsecsElapsed() / 1e6);
        return r;
      };
      amb.Impressao.ImprimirDocumentos = [](std::vector<std::shared_ptr<void>>, std::function<void(bool)> fim) {
        fim(true);
      };
      finalizada = new sale::TFrmVendaFinalizada(std::move(amb), host);
      return finalizada;
    });
    janela = std::make_unique<shell::TFrmBackGround>();
    janela->resize(1366, 768);
    janela->show();
    janela->activateWindow();
    if (!Aguardar([&] { return janela->Route() && janela->Route()->IsRegistered("ROUTE/VENDAPDV"); })) std::abort();
    janela->Route()->Open("ROUTE/VENDAPDV");
    if (!Aguardar([&] { return Rota() == "ROUTE/VENDAPDV" && pdv && pdv->isVisible(); })) std::abort();
    Esperar(50);
  }

  // The payments of an earlier sale (the reference's own, below), as a shop's database holds those of
  // its past sales. In an empty table the line a case adds and deletes is alone on its page: each
  // deletion empties the page, and the next line's transaction has the page released and taken again
  // (five more synchronous page writes) on the way, which no counter with a history pays.
  void PagamentosAnteriores() {
    ctx->ExecInTransaction([&] {
      ctx->Escrever("insert into venda (ven_idpk, ven_empresa_idpk, ven_data, ven_status, ven_valor_total) values "
                    "(:id, 1, current_date, 'Finalizada', 100)",
                    {{"id", db::Value(kVendaReferenciaLinhas)}});
      for (long long id = 1; id <= 40; ++id)
        ctx->Escrever("insert into venda_forma_pagamento (vfp_idpk, vfp_venda_idpk, vfp_forma_pagamento_idpk, "
                      "vfp_forma_pagamento_valor, vfp_forma_pagamento_valor_recebido, vfp_classificacao) values "
                      "(:id, :venda, 101, 2.50, 2.50, 1)",
                      {{"id", db::Value(id)}, {"venda", db::Value(kVendaReferenciaLinhas)}});
    });
  }

  std::string Rota() const { return janela->Route()->ActiveRoute(); }

  // The 200 products scanned at the counter, then "Cobrar (F3)".
  bool VendaNaTelaDePagamento() {
    for (int i = 1; i <= kItens; ++i) {
      pdv->CampoBusca()->setFocus();
      pdv->CampoBusca()->setText(QString::fromStdString(EanBench(i)));
      QTest::keyClick(pdv->CampoBusca(), Qt::Key_Return);
      QApplication::processEvents();
    }
    // (The F3 cases' 3 products are in the sale already when they ran first.)
    if (!Aguardar([&] { return pdv->Cards().size() >= kItens; })) return false;
    QTest::keyClick(pdv->CampoBusca(), Qt::Key_F3);
    if (!Aguardar([&] { return Rota() == "ROUTE/VENDAPAGAMENTO" && pagamento && pagamento->isVisible(); })) return false;
    Esperar(80);
    return true;
  }

  // "Pagar" with `valor`: Enter in the field chooses the cash tile, Enter on the tile adds the line.
  // Milliseconds until its card is painted, or -1 when no line came.
  double Pagar(const QString& valor) {
    pagamento->CampoPagar()->setFocus();
    pagamento->CampoPagar()->setText(valor);
    auto* grade = pagamento->findChild<QScrollArea*>(QStringLiteral("lbFormasPgto"));
    const size_t antes = pagamento->CardsLinhas().size();
    QElapsedTimer t;
    t.start();
    QTest::keyClick(pagamento->CampoPagar(), Qt::Key_Return);
    QTest::keyClick(grade, Qt::Key_Return);
    QApplication::processEvents();
    const double ms = t.nsecsElapsed() / 1e6;
    return pagamento->CardsLinhas().size() == antes + 1 ? ms : -1;
  }

  QAction* AtalhoPagamento(const QKeySequence& tecla) const {
    for (QAction* a : pagamento->Atalhos())
      if (a->shortcut() == tecla) return a;
    return nullptr;
  }
};

Base& B() {
  static Base b;
  return b;
}

// "Cobrar (F3)" from the counter with a 3-item sale until the payment screen is shown and drawn, the
// first of the run against the following ones (aim: within 1.3x of their median). The operator's
// pause before each F3 (the counter left alone, 1.5 s) is not timed. KV_BENCH_F3_SEM_PREPARO=1 keeps
// the counter from making the payment screen ahead: the first F3 as it was before it did.
std::vector<double> gF3;

double F3(Base& b, bool pausa) {
  for (int i = 1; i <= 3 && b.pdv->Cards().size() < 3; ++i) {
    b.pdv->CampoBusca()->setFocus();
    b.pdv->CampoBusca()->setText(QString::fromStdString(EanBench(i)));
    QTest::keyClick(b.pdv->CampoBusca(), Qt::Key_Return);
    QApplication::processEvents();
  }
  if (!Aguardar([&] { return b.pdv->Cards().size() >= 3; })) return -1;
  if (pausa) Esperar(1500);
  QElapsedTimer t;
  t.start();
  CALLGRIND_TOGGLE_COLLECT;
  QTest::keyClick(b.pdv->CampoBusca(), Qt::Key_F3);
  if (!Aguardar([&] { return b.Rota() == "ROUTE/VENDAPAGAMENTO" && b.pagamento && b.pagamento->isVisible(); })) return -1;
  QApplication::processEvents();
  const double ms = t.nsecsElapsed() / 1e6;
  CALLGRIND_TOGGLE_COLLECT;
  CALLGRIND_DUMP_STATS_AT("f3");
  // Back to the counter with the sale, which the next F3 takes up again.
  b.pagamento->BotaoVoltar()->click();
  if (!Aguardar([&] { return b.Rota() == "ROUTE/VENDAPDV" && b.pdv->isVisible(); })) return -1;
  Esperar(50);
  return ms;
}

void BM_PrimeiroF3(benchmark::State& state) {
  Base& b = B();
  static bool feito = false;
  for (auto _ : state) {
    if (feito) {
      state.SkipWithError("the first F3 of the run is gone");
      break;
    }
    feito = true;
    const double ms = F3(b, true);
    if (ms < 0) {
      state.SkipWithError("no payment screen");
      break;
    }
    gF3.insert(gF3.begin(), ms);
    state.SetIterationTime(ms / 1000);
  }
}
BENCHMARK(BM_PrimeiroF3)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_F3Seguinte(benchmark::State& state) {
  Base& b = B();
  for (auto _ : state) {
    const double ms = F3(b, true);
    if (ms < 0) {
      state.SkipWithError("no payment screen");
      break;
    }
    gF3.push_back(ms);
    state.SetIterationTime(ms / 1000);
  }
}
BENCHMARK(BM_F3Seguinte)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);

// What the bare database needs for a cash line: the sale checked, the line written and committed.
void Linha(sale::ContextoVenda& ctx, long long id) {
  ctx.ExecInTransaction([&] {
    ctx.Escrever("select 1 from venda where ven_idpk = :id", {{"id", db::Value(kVendaReferenciaLinhas)}});
    ctx.Escrever(
        "insert into venda_forma_pagamento (vfp_idpk, vfp_venda_idpk, vfp_forma_pagamento_idpk, "
        "vfp_forma_pagamento_valor, vfp_forma_pagamento_valor_recebido, vfp_classificacao) values (:id, :venda, 101, "
        "0.01, 0.01, 1)",
        {{"id", db::Value(id)}, {"venda", db::Value(kVendaReferenciaLinhas)}});
  });
}

void BM_PagarDinheiroTela(benchmark::State& state) {
  Base& b = B();
  if (b.Rota() != "ROUTE/VENDAPAGAMENTO" && !b.VendaNaTelaDePagamento()) {
    state.SkipWithError("no payment screen");
    return;
  }
  double cpu = 0;
  for (auto _ : state) {
    const double c = CpuMs();
    CALLGRIND_TOGGLE_COLLECT;
    const double ms = b.Pagar(QStringLiteral("10,00"));
    CALLGRIND_TOGGLE_COLLECT;
    cpu += CpuMs() - c;
    if (ms < 0) {
      state.SkipWithError("no line");
      break;
    }
    state.SetIterationTime(ms / 1000);
    // Not timed: the line goes again, and the screen settles (its focus timers).
    b.pagamento->ExcluirFormaPagamento(b.pagamento->CardsLinhas().back());
    Esperar(60);
  }
  state.counters["cpu_ms"] = cpu / std::max<double>(1, state.iterations());
}
BENCHMARK(BM_PagarDinheiroTela)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(60);

void BM_PagarDinheiroTransacaoNua(benchmark::State& state) {
  auto& ctx = *B().ctx;
  static long long id = -1000000;
  Assentado(state, 60, [&] { Linha(ctx, --id); });
}
BENCHMARK(BM_PagarDinheiroTransacaoNua)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);

std::vector<double> gAteTela, gAteBalcao;

void BM_FinalizarVendaTela(benchmark::State& state) {
  Base& b = B();
  double cpu = 0;
  for (auto _ : state) {
    // Not timed: a new sale of the 200 products, paid in cash on the payment screen.
    if (b.Rota() != "ROUTE/VENDAPAGAMENTO" && !b.VendaNaTelaDePagamento()) {
      state.SkipWithError("no payment screen");
      break;
    }
    while (!b.pagamento->CardsLinhas().empty()) b.pagamento->ExcluirFormaPagamento(b.pagamento->CardsLinhas().back());
    if (b.Pagar(b.pagamento->CampoPagar()->text()) < 0 || !b.pagamento->BotaoFinalizar()->isVisible()) {
      state.SkipWithError("not paid");
      break;
    }
    Esperar(80);
    QAction* f12 = b.AtalhoPagamento(QKeySequence(Qt::Key_F12));
    double c = CpuMs();
    QElapsedTimer t;
    t.start();
    CALLGRIND_TOGGLE_COLLECT;
    f12->trigger();
    const bool tela = Aguardar([&] { return b.Rota() == "ROUTE/VENDAFINALIZADA" && b.finalizada->Finalizada(); });
    QApplication::processEvents();
    CALLGRIND_TOGGLE_COLLECT;
    CALLGRIND_DUMP_STATS_AT("tela");
    const double ateTela = t.nsecsElapsed() / 1e6;
    cpu += CpuMs() - c;
    if (!tela) {
      state.SkipWithError("not finished");
      break;
    }
    // Not timed: the operator reads the screen while its preview is built.
    if (!Aguardar([&] { return !b.finalizada->Documentos().empty(); })) {
      state.SkipWithError("no preview");
      break;
    }
    Esperar(30);
    c = CpuMs();
    t.restart();
    CALLGRIND_TOGGLE_COLLECT;
    QTest::keyClick(b.finalizada, Qt::Key_Return);
    const bool balcao = Aguardar([&] {
      return b.Rota() == "ROUTE/VENDAPDV" && b.venda->VendaIdpk.isEmpty() && b.pdv->Cards().empty() &&
             QApplication::focusWidget() == b.pdv->CampoBusca();
    });
    QApplication::processEvents();
    CALLGRIND_TOGGLE_COLLECT;
    CALLGRIND_DUMP_STATS_AT("balcao");
    const double ateBalcao = t.nsecsElapsed() / 1e6;
    cpu += CpuMs() - c;
    if (!balcao) {
      state.SkipWithError("counter not ready");
      break;
    }
    gAteTela.push_back(ateTela);
    gAteBalcao.push_back(ateBalcao);
    state.SetIterationTime((ateTela + ateBalcao) / 1000);
    Esperar(60);
  }
  state.counters["cpu_ms"] = cpu / std::max<double>(1, state.iterations());
}
BENCHMARK(BM_FinalizarVendaTela)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(8);

// The rows a finish writes: the sale's row closed and tied to the register, one cash posting in the
// register (its running totals kept by the trigger) and the 200 products' stock.
void BM_FinalizarVendaTransacaoNua(benchmark::State& state) {
  Base& b = B();
  auto& ctx = *b.ctx;
  static long long lancamento = -1000000;
  static const bool venda = [&] {
    ctx.ExecInTransaction([&] {
      ctx.Escrever("insert into venda (ven_idpk, ven_empresa_idpk, ven_data, ven_status, ven_valor_total) values (-999999, 1, current_date, "
                   "'Pendente', 100)");
    });
    return true;
  }();
  (void)venda;
  Assentado(state, 80, [&] {
    ctx.ExecInTransaction([&] {
      const QDateTime agora = QDateTime::currentDateTime();
      ctx.Escrever("update venda set ven_status = 'Finalizada', ven_tipo = 'venda', ven_data_venda = :agora, "
                   "ven_data = :hoje, ven_hora = :hora, ven_caixa_idpk = :caixa, sincronizacao = 1, "
                   "ven_ultima_alteracao = :agora, ven_data_pedido = null where ven_idpk = -999999",
                   {{"agora", db::Value(agora)},
                    {"hoje", db::Value(agora.date())},
                    {"hora", db::Value(agora.time())},
                    {"caixa", db::Value(b.caixa->Idpk)}});
      ctx.Escrever(
          "insert into financeiro_conta_lancamento (fcl_idpk, fcl_empresa_idpk, fcl_idempotente, fcl_caixa_idpk, "
          "fcl_forma_pagamento_idpk, fcl_lancamento_tipo, fcl_data, fcl_data_insercao, fcl_valor, fcl_descricao, "
          "fcl_tipo, fcl_origem, fcl_origem_id, fcl_usuario_idpk, fcl_usuario, sincronizacao) values (:id, 1, :guid, "
          ":caixa, 101, 'A', :hoje, :agora, 100, 'Venda', 1, 1, '-999999', 7, 'Bench', 1)",
          {{"id", db::Value(--lancamento)},
           {"guid", db::Value(QUuid::createUuid().toString(QUuid::Id128))},
           {"caixa", db::Value(b.caixa->Idpk)},
           {"hoje", db::Value(agora.date())},
           {"agora", db::Value(agora)}});
      for (int i = 1; i <= kItens; ++i)
        ctx.Escrever("update produto_estoque set pre_estoque_disponivel = pre_estoque_disponivel - 1, "
                     "pre_estoque_atual = pre_estoque_atual - 1 where pre_produto_idpk = :p",
                     {{"p", db::Value(i)}});
    });
  });
}
BENCHMARK(BM_FinalizarVendaTransacaoNua)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  if (qgetenv("KV_BENCH_F3_SEM_PREPARO") == "1") sale::TFrmVendaPdv::EsperaPrepararPagamentoMs = 24 * 3600 * 1000;
  const int r = kv::bench::RodarComRazoes(
      argc, argv,
      {{"BM_PagarDinheiroTela/iterations:60/manual_time", "BM_PagarDinheiroTransacaoNua/iterations:40/manual_time", 3.0},
       {"BM_FinalizarVendaTela/iterations:8/manual_time", "BM_FinalizarVendaTransacaoNua/iterations:30/manual_time",
        3.0},
       {"BM_PrimeiroF3/iterations:1/manual_time", "BM_F3Seguinte/iterations:9/manual_time", 1.3}});
  if (gF3.size() > 1) {
    const std::vector<double> seguintes(gF3.begin() + 1, gF3.end());
    std::printf("F3: first %.1f ms, the next ones median %.1f ms; first / median = %.2f (aim: at most 1.30)\n", gF3[0],
                Mediana(seguintes), gF3[0] / Mediana(seguintes));
  }
  std::printf("Finalizar: F12 to the finished-sale screen median %.2f ms, Enter to the counter median %.2f ms\n",
              Mediana(gAteTela), Mediana(gAteBalcao));
  std::printf("Finalizar, each iteration (F12 + Enter, ms):");
  for (size_t i = 0; i < gAteTela.size(); ++i) std::printf(" %.1f+%.1f", gAteTela[i], gAteBalcao[i]);
  std::printf("\n");
  std::printf("Preview of the 200-line receipt on the finished-sale screen: median %.2f ms\n", Mediana(B().previas));
  return r;
}
