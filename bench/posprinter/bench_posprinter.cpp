// Receipt rendering in the driver: a sale receipt of 40 items in tagged text, turned into the bytes
// of the program's default model (code page, tags, padding, QR code) and sent to the in-process port.
// Reference: the same text through the plain-text model, which converts the code page and removes
// the tags but builds no commands.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "printing/krv_pos_printer.h"

using namespace kv::printing;

namespace {

std::string Cupom() {
  std::string t = "</zera><c></ce><n>MERCADO BOA VISTA LTDA</n>\n<ce>Rua das Acácias, 120 - Centro</ce>\n";
  t += "</linha_simples>\n";
  char linha[160];
  for (int i = 1; i <= 40; ++i) {
    std::snprintf(linha, sizeof linha, "<ae>%03d 789100000%04d PRODUTO NÚMERO %d</ae>\n<ad>%d UN x 12,34 = %d,%02d</ad>\n", i,
                  i, i, i % 5 + 1, (i % 5 + 1) * 12, (i * 34) % 100);
    t += linha;
  }
  t += "</linha_dupla>\n<n>TOTAL R$ 1.234,56</n>\n";
  t += "<qrcode>https://www.sefaz.rs.gov.br/NFCE/NFCE-COM.aspx?p=43261212345678000199650010000001231000001234|2|1|1|"
       "ABCDEF0123456789ABCDEF0123456789ABCDEF01</qrcode>\n</corte_total>";
  return t;
}

void Renderizar(benchmark::State& state, TKrvPosPrinterModelo modelo) {
  const std::string texto = Cupom();
  TKrvPosPrinter p;
  p.SetModelo(modelo);
  p.PaginaDeCodigo = TKrvPosPaginaCodigo::pcUTF8;
  p.LinhasEntreCupons = 4;
  p.SetPorta("SINK:");
  p.Ativar();
  for (auto _ : state) {
    p.Device().Sink().Limpar();
    p.Buffer().SetText(texto);
    p.Imprimir();
    benchmark::DoNotOptimize(p.Device().Sink().Recebido.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(texto.size()));
}

void BM_CupomCustomPos(benchmark::State& s) { Renderizar(s, TKrvPosPrinterModelo::ppCustomPos); }
void BM_CupomTexto(benchmark::State& s) { Renderizar(s, TKrvPosPrinterModelo::ppTexto); }

}  // namespace

BENCHMARK(BM_CupomCustomPos);
BENCHMARK(BM_CupomTexto);
BENCHMARK_MAIN();
