// The TEF client's costs against bare references of the same run: a 150-field response mapped into
// its typed fields vs its lines read into a std::map (at most 5×); an approved payment through the
// component, the provider and the binding on the simulator library with zero delays vs the same
// library calls made directly (at most 2×); a response file written and synced vs its bare bytes
// written and synced (at most 1.2×).
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "payment/krv_tef_api.h"
#include "payment/krv_tef_api_paygoweb.h"
#include "payment/krv_tef_paygo_comum.h"
#include "payment/pgweb_lib.h"
#include "support/razoes_bench.h"

using namespace kv::payment;

namespace {

// The process id in the name keeps two runs at the same time apart, and the closing slash lets
// callers append a file name straight away, as in Pasta("arquivo") + "Krv_000.tef".
std::string Pasta(const char* nome) {
  const std::string d = QDir::tempPath().toStdString() + "/kv-bench-tef-" + std::to_string(::getpid()) + "-" + nome + "/";
  QDir().mkpath(QString::fromStdString(d));
  return d;
}

// The environment variable wins over the compile-time macro of the same name, which serves just
// when the variable is unset.
std::string Simulador() {
  const char* b = std::getenv("KV_BINARY_DIR");
  return std::string(b ? b : KV_BINARY_DIR) + "/lib/tef-sim/PGWebLib.so";
}

TKrvTEFParametros Resposta150() {
  TKrvTEFParametros p;
  // These 17 lines include the results the mapper is timed on. The doubled backslashes put the
  // literal text \x0D\x0A into code 82, so the receipt stays on one line of the list.
  p.Linhas = {"37=10000", "38=986",  "41=1",   "49=20260320101530", "50=1001", "53=CIELO", "54=123456",
              "59=4",     "60=3",    "67=1",   "68=L700001",        "69=NSU1", "70=A1",    "75=VISA",
              "82=VIA\\x0D\\x0ACOMPLETA", "84=CLIENTE", "0=0"};
  // Fills up to 150 with codes that don't repeat: i runs from 0 to 132, giving "1000=VALOR 0" to
  // "1132=VALOR 132" after the 17 fixed lines.
  for (int i = 0; p.Linhas.size() < 150; ++i) p.Linhas.push_back(std::to_string(1000 + i) + "=VALOR " + std::to_string(i));
  return p;
}

void BM_MapearResposta150Campos(benchmark::State& st) {
  const auto p = Resposta150();
  for (auto _ : st) {
    // A new object per iteration, so no field is left over from the previous mapping; its
    // construction is part of the measured time.
    TKrvTEFRespPayGoWeb r;
    CopiarDadosDaTransacao(p, r);
    benchmark::DoNotOptimize(r.ValorTotal);
  }
}
BENCHMARK(BM_MapearResposta150Campos);

void BM_LinhasParaMapa150(benchmark::State& st) {
  const auto p = Resposta150();
  for (auto _ : st) {
    std::map<int, std::string> m;
    for (const auto& l : p.Linhas) {
      // Cuts at the first '=', so a value may hold further ones: "37=10000" becomes m[37] =
      // "10000". A line without '=' or without a leading number would not survive the conversion
      // to int; Resposta150 produces neither.
      const auto i = l.find('=');
      m[std::stoi(l.substr(0, i))] = l.substr(i + 1);
    }
    benchmark::DoNotOptimize(m.size());
  }
}
BENCHMARK(BM_LinhasParaMapa150);

void BM_PagamentoPeloComponente(benchmark::State& st) {
  ::setenv("PathPGWebLib_x64", Simulador().c_str(), 1);
  ::unsetenv("KRV_TEF_SIM_CENARIO");
  TKrvTEFAPI tef;
  tef.SetModelo(TKrvTEFAPITipo::tefApiPayGoWeb);
  tef.SetDiretorioTrabalho(Pasta("componente"));
  tef.DadosAutomacao.NomeAplicacao = "Korvessa Local";
  tef.DadosAutomacao.VersaoAplicacao = "1.0";
  tef.DadosAutomacao.NomeSoftwareHouse = "Zevantrix";
  // The handlers return at once, so nobody has to answer a prompt during the timing: the menu gets
  // index -1 and the field question gets its last flag set.
  tef.QuandoFinalizarOperacao = [](TKrvTEFResp&) {};
  tef.QuandoExibirMensagem = [](const std::string&, TKrvTEFAPITela, int) {};
  tef.QuandoPerguntarMenu = [](const std::string&, const std::vector<std::string>&, int& i) { i = -1; };
  tef.QuandoPerguntarCampo = [](const TKrvTEFAPIDefinicaoCampo&, std::string&, bool&, bool& c) { c = true; };
  tef.Inicializar();
  // Counts outside the loop so that the sale ids differ: VENDA-1, VENDA-2 and so on, as in the
  // direct reference.
  int n = 0;
  for (auto _ : st) {
    // A new sale each time: the previous one's recorded response may go.
    if (tef.RespostasTEF().Count() > 0) MarcarRespostaRegistrada(tef.RespostasTEF().GetItem(0));
    const bool ok = tef.EfetuarPagamento("VENDA-" + std::to_string(++n), 100.0, TKrvTEFModalidadePagamento::tefmpCartao,
                                         CartaoBit(TKrvTEFTipoCartao::teftcCredito),
                                         TKrvTEFModalidadeFinanciamento::tefmfAVista);
    if (!ok) st.SkipWithError("payment not approved");
  }
  tef.DesInicializar();
}
BENCHMARK(BM_PagamentoPeloComponente)->Unit(benchmark::kMillisecond);

// The same calls, straight into the library: open, parameters, the execute loop with the card, PIN
// and removal steps, every named result read, the confirmation.
void BM_ChamadasDiretasNaBiblioteca(benchmark::State& st) {
  ::unsetenv("KRV_TEF_SIM_CENARIO");
  // RTLD_NOW resolves the library's symbols here, before the timing, and RTLD_LOCAL keeps them
  // from satisfying references in other libraries.
  void* h = ::dlopen(Simulador().c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    st.SkipWithError("simulator not built");
    return;
  }
  // The casts are unchecked by the compiler, so each pointer type must match the signature of the
  // function named in the string.
  auto init = reinterpret_cast<TPW_iInit>(::dlsym(h, "PW_iInit"));
  auto nova = reinterpret_cast<TPW_iNewTransac>(::dlsym(h, "PW_iNewTransac"));
  auto param = reinterpret_cast<TPW_iAddParam>(::dlsym(h, "PW_iAddParam"));
  auto exec = reinterpret_cast<TPW_iExecTransac>(::dlsym(h, "PW_iExecTransac"));
  auto result = reinterpret_cast<TPW_iGetResult>(::dlsym(h, "PW_iGetResult"));
  auto conf = reinterpret_cast<TPW_iConfirmation>(::dlsym(h, "PW_iConfirmation"));
  auto loop = reinterpret_cast<TPW_iPPEventLoop>(::dlsym(h, "PW_iPPEventLoop"));
  auto card = reinterpret_cast<TPW_iPPIndice>(::dlsym(h, "PW_iPPGetCard"));
  auto pin = reinterpret_cast<TPW_iPPIndice>(::dlsym(h, "PW_iPPGetPIN"));
  auto remover = reinterpret_cast<TPW_iSemArgumentos>(::dlsym(h, "PW_iPPRemoveCard"));
  auto fim = reinterpret_cast<TPW_iSemArgumentos>(::dlsym(h, "PW_End"));
  const std::string dir = Pasta("direto");
  init(dir.c_str());
  std::vector<PW_GetData> dados(11);
  std::vector<char> buf(10240);
  char display[512];
  int n = 0;
  for (auto _ : st) {
    nova(PWOPER_SALE);
    // Codes 21, 22 and 23 carry the same name, version and software house that the component
    // benchmark sets in DadosAutomacao; keep the two in step or the ratio compares different
    // payments.
    for (auto [c, v] : std::vector<std::pair<int, std::string>>{
             {21, "Korvessa Local"}, {22, "1.0"}, {23, "Zevantrix"}, {36, "396"}, {243, "KrvTEFPGWebAPI 1.0.1"},
             {108, "0"}, {40, "VENDA-" + std::to_string(++n)}, {39, "2"}, {37, "10000"}, {38, "986"}, {7969, "1"},
             {41, "1"}, {59, "1"}})
      param(static_cast<uint16_t>(c), v.c_str());
    int16_t r;
    // The way out of this loop is the break: exec returns something other than PWRET_MOREDATA.
    // After a served request r is set back to PWRET_OK, so the condition holds and exec is called
    // again.
    do {
      // Reset on every pass because exec receives it by pointer and may change it; 10 stays within
      // the 11 entries of dados.
      int16_t cnt = 10;
      r = exec(dados.data(), &cnt);
      if (r != PWRET_MOREDATA) break;
      const int k = dados[0].bTipoDeDado;
      // Serves just the first request of the list: type 3 reads the card, 6 asks for the PIN, and
      // the rest is taken as card removal. The value stored in r is replaced by the event loop
      // below.
      r = k == 3 ? card(0) : k == 6 ? pin(0) : remover();
      // Polls without sleeping while the step has merely a message to show or nothing to report;
      // another code ends the step.
      while ((r = loop(display, sizeof display)) == PWRET_DISPLAY || r == PWRET_NOTHING) {
      }
      r = PWRET_OK;
    } while (r == PWRET_OK);
    std::map<int, std::string> v;
    // Tries the whole range of codes and passes over those without a name. The double cast keeps
    // the 16 bits of codes above 32767, which a signed parameter can't hold: 40000 would go as
    // -25536.
    for (int c = 2; c <= 49040; ++c) {
      if (c == PWINFO_PPINFO || !PWINFOTemNome(c)) continue;
      if (result(static_cast<int16_t>(static_cast<uint16_t>(c)), buf.data(), 10240) == PWRET_OK) v[c] = buf.data();
    }
    // The confirmation quotes five results read just above, so it has to follow that loop. A code
    // the library did not return goes as an empty string, since operator[] creates the entry.
    if (conf(PWCNF_CNF_AUTO, v[50].c_str(), v[68].c_str(), v[69].c_str(), v[54].c_str(), v[53].c_str()) != PWRET_OK)
      st.SkipWithError("confirmation refused");
  }
  // Must come before dlclose, because fim points into the library's code.
  fim();
  ::dlclose(h);
}
BENCHMARK(BM_ChamadasDiretasNaBiblioteca)->Unit(benchmark::kMillisecond);

void BM_GravarArquivoResposta(benchmark::State& st) {
  // Mapped once, outside the loop, so the time covers GravarArquivo alone, rewriting the same
  // path.
  TKrvTEFRespPayGoWeb r;
  CopiarDadosDaTransacao(Resposta150(), r);
  const std::string f = Pasta("arquivo") + "Krv_000.tef";
  for (auto _ : st) r.Conteudo.GravarArquivo(f, true);
}
BENCHMARK(BM_GravarArquivoResposta)->Unit(benchmark::kMicrosecond);

void BM_GravarBytesNus(benchmark::State& st) {
  TKrvTEFRespPayGoWeb r;
  CopiarDadosDaTransacao(Resposta150(), r);
  std::string bytes;
  // Takes the lines from the mapped response, not from Resposta150, so the reference writes the
  // same content that GravarArquivo is given; they are joined beforehand to keep that work out of
  // the timing.
  for (const auto& l : r.Conteudo.Conteudo()) bytes += l + "\r\n";
  const std::string f = Pasta("bytes") + "Krv_000.tef";
  for (auto _ : st) {
    // Opens with truncation on each iteration, so the file is written from empty and does not
    // grow.
    int fd = ::open(f.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    benchmark::DoNotOptimize(::write(fd, bytes.data(), bytes.size()));
    ::fsync(fd);
    ::close(fd);
  }
}
BENCHMARK(BM_GravarBytesNus)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Each row holds the measured benchmark, its reference and the highest ratio allowed. The names
  // are plain strings, so renaming a benchmark function means changing them here too.
  return kv::bench::RodarComRazoes(argc, argv,
                                   {{"BM_MapearResposta150Campos", "BM_LinhasParaMapa150", 5.0},
                                    {"BM_PagamentoPeloComponente", "BM_ChamadasDiretasNaBiblioteca", 2.0},
                                    {"BM_GravarArquivoResposta", "BM_GravarBytesNus", 1.2}});
}
