// The NFC-e receipt of 200 items filled from the database: its tag text turned into the default
// model's bytes on the in-process port, and its 80 mm PDF page. Reference: the same lines drawn with
// QPainter::drawText into a QPdfWriter page of the same size. Budgets: text + bytes at most 2x the
// reference, the PDF at most 4x (compare the reported times).
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <cstdio>


#include "core/db/connection.h"
#include "core/db/query.h"
#include "core/db/transaction.h"
#include "printing/krv_pos_printer.h"
#include "printing/layouts_venda.h"
#include "support/base_bench.h"

using namespace kv::printing;

namespace {

struct Base {
  kv::db::Connection escrita{"bench"};
  std::string pasta;
  Base() {
    const std::string arq = kv::bench::CriarBaseBench(escrita, "impressao");
    pasta = arq.substr(0, arq.rfind('/') + 1);
    kv::db::Transaction t(escrita);
    t.StartTransaction();
    kv::db::Query q(escrita, &t);
    q.ExecSQL("insert into nfce (nof_idpk, nof_empresa_idpk, nof_status, nof_ambiente, nof_numero, nof_serie, nof_chave, "
              "nof_qrcode_link, nof_data_emissao, nof_hora_emissao, nof_total_produtos, nof_total_nota) values (1, 1, 3, 2, "
              "123, 1, '43260312345678000199650010000001231000001234', "
              "'https://www.sefaz.rs.gov.br/NFCE/NFCE-COM.aspx?p=43260312345678000199650010000001231000001234|2|2|1|AB', "
              "'2026-03-20', '10:15:30', 400, 400)");
    q.SetSQL("insert into nfce_item (nfi_idpk, nfi_nfce_idpk, nfi_item, nfi_produto_codigo_interno, nfi_produto_nome, "
             "nfi_produto_unidade_sigla, nfi_quantidade, nfi_valor_unitario) values (:id, 1, :id, :cod, :nome, 'UN', 2, 1)");
    for (int i = 1; i <= 200; ++i) {
      q.ParamByName("id").SetValue(i);
      q.ParamByName("cod").SetValue(std::to_string(7891000 + i));
      q.ParamByName("nome").SetValue("PRODUTO DE TESTE NUMERO " + std::to_string(i));
      q.ExecSQL();
    }
    t.Commit();
  }
  TContextoImpressao Ctx() {
    TContextoImpressao c;
    c.Leitura = &escrita;
    c.PastaSistema = pasta;
    c.Modelo = TKrvPosPrinterModelo::ppCustomPos;
    c.EmpresaImpressao = {{"empresa_nome_razaosocial", "Mercado Exemplo Ltda"}};
    c.DadosEmpresa.RazaoSocial = "Mercado Exemplo Ltda";
    return c;
  }
};

Base& B() {
  static Base b;
  return b;
}


void BM_NfceTextoEBytes(benchmark::State& state) {
  B();  // the database is made before the clock runs
  TKrvPosPrinter p;
  p.SetModelo(TKrvPosPrinterModelo::ppCustomPos);
  p.PaginaDeCodigo = TKrvPosPaginaCodigo::pcUTF8;
  p.SetPorta("SINK:");
  p.PausaComandosMs = 0;  // the printer's own pause after the cut is no rendering
  p.Ativar();
  for (auto _ : state) {
    TFrmImpressaoNfce l(B().Ctx());
    if (!l.GerarPdf("1")) state.SkipWithError("sem nfce");
    p.Device().Sink().Limpar();
    p.Buffer().SetText(l.Texto());
    p.Imprimir();
    for (const auto& f : l.ArquivosTemporarios) QFile::remove(QString::fromStdString(f));
    benchmark::DoNotOptimize(p.Device().Sink().Recebido.data());
  }
}
BENCHMARK(BM_NfceTextoEBytes)->Unit(benchmark::kMillisecond);

void BM_NfcePdf(benchmark::State& state) {
  B();
  const std::string arq = B().pasta + "nfce.pdf";
  for (auto _ : state) {
    TFrmImpressaoNfce l(B().Ctx());
    if (!l.GerarPdf("1")) state.SkipWithError("sem nfce");
    TImpressaoPDF::ControlToPDF(&l.Pagina, arq);
    for (const auto& f : l.ArquivosTemporarios) QFile::remove(QString::fromStdString(f));
  }
}
BENCHMARK(BM_NfcePdf)->Unit(benchmark::kMillisecond);

// The reference: the receipt's lines drawn one under the other into a page of the same size.
void BM_ReferenciaDrawText(benchmark::State& state) {
  TFrmImpressaoNfce l(B().Ctx());
  l.GerarPdf("1");
  const int altura = AlturaPaginaPontos(l.Pagina.Largura, l.Pagina.Altura());
  const std::string arq = B().pasta + "referencia.pdf";
  for (auto _ : state) {
    QPdfWriter w(QString::fromStdString(arq));
    w.setPageSize(QPageSize(QSizeF(227, altura), QPageSize::Point, QString(), QPageSize::ExactMatch));
    w.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter p(&w);
    p.setFont(FontePagina(10));
    int y = 20;
    for (const auto& linha : l.MmTexto) {
      p.drawText(10, y, QString::fromStdString(linha));
      y += 20;
    }
  }
}
BENCHMARK(BM_ReferenciaDrawText)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
