// Label-scale load files: the MGV6 set with every record for 20,000 products against writing the same
// bytes with one plain std::ofstream (at most 3x), and 40,000 products against 20,000 (at most 2.2x).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "scales/krv_carga_bal.h"
#include "support/pasta_bench.h"
#include "support/razoes_bench.h"

namespace {

using namespace kv::scales;

// Every product with its own department, recipe, nutrition table, tare, supplier, packer,
// conservation, both extra fields and a key, so no line merges with another.
void Preencher(TKrvCargaBal& c, int n) {
  c.Produtos.Clear();
  c.Modelo = modToledoMGV6;
  for (int i = 1; i <= n; ++i) {
    TKrvCargaBalItem& it = c.Produtos.New();
    const std::string s = std::to_string(i);
    it.Codigo = i;
    it.Descricao = "PRODUTO DE BALANÇA " + s;
    it.ValorVenda = 10 + i % 100 * 0.37;
    it.Validade = static_cast<int16_t>(i % 30);
    it.ModeloEtiqueta = 1;
    it.Setor.Codigo = i % 99 + 1;
    it.Setor.Descricao = "SETOR " + s;
    it.InformacaoExtra.Receita = "INGREDIENTES DO PRODUTO " + s + ": LEITE, SAL, FERMENTO LÁCTICO E COALHO.";
    it.Nutricional.Codigo = i;
    it.Nutricional.Qtd = 30;
    it.Nutricional.ValorEnergetico = 90 + i % 50;
    it.Nutricional.Carboidrato = 1.5;
    it.Nutricional.Sodio = 120.5;
    const int16_t cod = static_cast<int16_t>(i % 9999 + 1);
    it.Tara = {cod, "TARA " + s, 0.015, i % 2, 0.5};
    it.CodigoTara = cod;
    it.Fornecedor.Codigo = cod;
    it.Fornecedor.Observacao = "FORNECEDOR " + s;
    it.Fornecedor.Descricao1 = "LATICÍNIOS DA SERRA LTDA";
    it.Fracionador.Codigo = cod;
    it.Fracionador.Observacao = "FRACIONADOR " + s;
    it.Conservacao.Codigo = cod;
    it.Conservacao.Observacao = "CONSERVAÇÃO " + s;
    it.Extra1.Codigo = cod;
    it.Extra1.Observacao = "EXTRA1 " + s;
    it.Extra2.Codigo = cod;
    it.Extra2.Observacao = "EXTRA2 " + s;
    it.Teclado.Tecla = i % 99 + 1;
    it.Teclado.Codigo_Teclado = i % 50 + 1;
  }
}

void BM_CargaMGV6(benchmark::State& state) {
  TKrvCargaBal c;
  Preencher(c, static_cast<int>(state.range(0)));
  const std::string pasta = kv::bench::PastaTemporaria("carga-mgv6");
  for (auto _ : state) c.GerarArquivos(pasta);
}
BENCHMARK(BM_CargaMGV6)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

// The same files, line by line through one std::ofstream each, from lines already in memory.
void BM_OfstreamMesmosBytes(benchmark::State& state) {
  TKrvCargaBal c;
  Preencher(c, static_cast<int>(state.range(0)));
  const std::string pasta = kv::bench::PastaTemporaria("carga-ofstream");
  c.GerarArquivos(pasta);
  std::map<std::string, std::vector<std::string>> arquivos;
  for (const std::string& caminho : c.ArquivosGerados()) {
    std::ifstream f(caminho, std::ios::binary);
    std::vector<std::string>& linhas = arquivos[caminho];
    for (std::string l; std::getline(f, l);) linhas.push_back(l.substr(0, l.size() - 1));
  }
  for (auto _ : state)
    for (const auto& [caminho, linhas] : arquivos) {
      std::ofstream f(caminho, std::ios::binary | std::ios::trunc);
      for (const std::string& l : linhas) f << l << "\r\n";
    }
}
BENCHMARK(BM_OfstreamMesmosBytes)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return kv::bench::RodarComRazoes(
      argc, argv,
      {{"BM_CargaMGV6/20000", "BM_OfstreamMesmosBytes/20000", 3.0}, {"BM_CargaMGV6/40000", "BM_CargaMGV6/20000", 2.2}});
}
