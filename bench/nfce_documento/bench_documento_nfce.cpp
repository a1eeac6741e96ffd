// The NFC-e document of a 50-item sale built from its rows in the embedded database, signed, saved,
// keyed and validated by the module, against the reference: the same model written by the writer,
// signed in process with libxmlsec1 (same key) and validated by libxml2 against the same schema
// (parsed once). Budget: at most 1.5 times. Prints the ratio after the benchmarks.
// Run: build/bin/bench_nfce_documento (needs build/test-certs and build/schemas/NFe).
// On a loaded machine: KV_SO_RAZAO=1 valgrind --tool=callgrind build/bin/bench_nfce_documento
// --benchmark_filter=NADA, then callgrind_annotate --inclusive=yes (Modulo runs 102 times,
// Referencia::Rodar 101).
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlschemas.h>
#include <xmlsec/app.h>
#include <xmlsec/crypto.h>
#include <xmlsec/templates.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmlsec.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <stdexcept>

#include "componente_fixture.h"
#include "core/db/query.h"
#include "core/dm.h"
#include "fiscal/nfce/nfce_documento.h"
#include "fiscal/writer/pcnNFeW.h"
#include "support/assinatura_xmlsec.h"
#include "support/db_template.h"
#include "support/test_env.h"

using namespace kv::fiscal;

namespace {

struct Ambiente {
  Ambiente() {
    kv::test::PrepareProcessEnvironment();
    kv::test::OpenFreshDatabase(kv::core::DM());
    Exec("insert into empresa (emp_idpk, emp_sistema_idpk) values (1, 1)");
    Exec("insert into nfce (nof_idpk, nof_empresa_idpk, nof_serie, nof_numero, nof_total_produtos, nof_total_nota, "
         "nof_total_imp_icms_base, nof_total_imp_icms_valor) values (-1, 1, 1, 1, 500, 500, 500, 90)");
    for (int i = 1; i <= 50; ++i) {
      kv::db::Query q(kv::core::DM().conexaoEscrita);
      q.SetSQL(
          "insert into nfce_item (nfi_idpk, nfi_nfce_idpk, nfi_item, nfi_produto_nome, nfi_produto_codigo_interno, "
          "nfi_produto_cod_barra, nfi_produto_unidade_sigla, nfi_quantidade, nfi_valor_unitario, nfi_valor_total, "
          "nfi_cfop_codigo, nfi_ncm, nfi_icms_cst, nfi_icms_modalidade, nfi_icms_base, nfi_icms_aliquota, "
          "nfi_icms_valor, nfi_pis_cst, nfi_cofins_cst) values (:id, -1, :item, :nome, :item, '7891000315507', 'UN', "
          "1, 10, 10, 5102, '22021000', '00', 3, 10, 18, 1.8, '07', '07')");
      q.ParamByName("id").SetValue(kv::db::Value(-100 - i));
      q.ParamByName("item").SetValue(kv::db::Value(i));
      q.ParamByName("nome").SetValue(kv::db::Value("PRODUTO DE TESTE NUMERO " + std::to_string(i)));
      q.ExecSQL();
    }
    Exec("insert into nfce_forma_pagamento (nfp_idpk, nfp_nfce_idpk, nfp_classificacao, nfp_forma_pagamento_valor, "
         "nfp_forma_pagamento_valor_recebido) values (-1, -1, 1, 500, 500)");
    nfe = kv::fiscal::teste::ComponenteNFCe();
    empresa.Cnpj = "11222333000181";
    empresa.Ie = "110042490114";
    empresa.RazaoSocial = "MERCADO EXEMPLO LTDA";
    empresa.Endereco = "RUA DAS FLORES";
    empresa.Numero = "100";
    empresa.Bairro = "CENTRO";
    empresa.Cidade = "SAO PAULO";
    empresa.Uf = "SP";
    empresa.Cep = "01001000";
    empresa.Ibge = "3550308";
    empresa.Crt = "3";
  }
  static void Exec(const std::string& sql) {
    kv::db::Query q(kv::core::DM().conexaoEscrita);
    q.ExecSQL(sql);
  }
  std::unique_ptr<TKrvNFe> nfe;
  kv::core::TDadosEmpresa empresa;
};

Ambiente& Amb() {
  static Ambiente a;
  return a;
}

// Building from the rows, signing and validating; with `gravar`, also saving the file and storing
// the key (a committed write, so the disk's flush is in it).
void Modulo(bool gravar) {
  auto& a = Amb();
  // The module keeps one builder beside its component.
  static kv::nfce::TDocumentoNfce doc(kv::core::DM(), *a.nfe, a.empresa, {});
  doc.Gravar = gravar;
  a.nfe->Configuracoes().Arquivos().Salvar = gravar;
  doc.GerarXmlNfce("-1");
  a.nfe->NotasFiscais()[0].Validar();
}

// The reference: the model the module built, written, signed by libxmlsec1, validated by libxml2.
class Referencia {
 public:
  Referencia() {
    Modulo(false);
    modelo = Amb().nfe->NotasFiscais()[0].NFe();
    modelo.signature = TSignature();
    modelo.infNFeSupl = TinfNFeSupl();
    xmlSecInit();
    xmlSecCryptoAppInit(nullptr);
    xmlSecCryptoInit();
    const std::string certs = kv::fiscal::teste::Certs();
    chave = xmlSecCryptoAppKeyLoad((certs + "/empresa.key").c_str(), xmlSecKeyDataFormatPem, nullptr, nullptr, nullptr);
    xmlSecCryptoAppKeyCertLoad(chave, (certs + "/empresa.pem").c_str(), xmlSecKeyDataFormatPem);
    xmlSchemaParserCtxtPtr pc =
        xmlSchemaNewParserCtxt((kv::fiscal::teste::Schemas() + "/nfe_v4.00.xsd").c_str());
    schema = xmlSchemaParse(pc);
    xmlSchemaFreeParserCtxt(pc);
    if (!chave || !schema) throw std::runtime_error("referência sem chave ou schema");
  }
  void Rodar() {
    TNFe n = modelo;
    TNFeXmlWriter w(n);
    w.TimeZoneConf = kv::fiscal::teste::FusoFixo();
    w.GerarXml();
    const std::string xml = w.Document().Xml();
    xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, XML_PARSE_NONET);
    kv::bench::AssinarComXmlsec(doc, chave);
    xmlSchemaValidCtxtPtr vc = xmlSchemaNewValidCtxt(schema);
    const int r = xmlSchemaValidateDoc(vc, doc);
    xmlSchemaFreeValidCtxt(vc);
    xmlFreeDoc(doc);
    if (r != 0) throw std::runtime_error("referência inválida");
  }
  TNFe modelo;
  xmlSecKeyPtr chave = nullptr;
  xmlSchemaPtr schema = nullptr;
};

Referencia& Ref() {
  static Referencia r;
  return r;
}

void ConstruirDasLinhas(benchmark::State& st) {
  for (auto _ : st) Modulo(false);
}
BENCHMARK(ConstruirDasLinhas)->Unit(benchmark::kMillisecond);

void ConstruirEGravar(benchmark::State& st) {
  for (auto _ : st) Modulo(true);
}
BENCHMARK(ConstruirEGravar)->Unit(benchmark::kMillisecond);

void EscreverAssinarValidar(benchmark::State& st) {
  for (auto _ : st) Ref().Rodar();
}
BENCHMARK(EscreverAssinarValidar)->Unit(benchmark::kMillisecond);

struct Tempo {
  double parede, cpu;  // ms per run: wall clock and the process's processor time
};

// Best of five rounds, so that the other builds on a shared machine weigh less.
Tempo Medir(const std::function<void()>& f, int vezes) {
  f();
  Tempo melhor{1e9, 1e9};
  for (int rodada = 0; rodada < 5; ++rodada) {
    const auto t0 = std::chrono::steady_clock::now();
    const std::clock_t c0 = std::clock();
    for (int i = 0; i < vezes; ++i) f();
    const double parede = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = 1000.0 * static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
    melhor.parede = std::min(melhor.parede, parede / vezes);
    melhor.cpu = std::min(melhor.cpu, cpu / vezes);
  }
  return melhor;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  const Tempo modulo = Medir([] { Modulo(false); }, 20);
  const Tempo referencia = Medir([] { Ref().Rodar(); }, 20);
  // KV_SO_RAZAO=1 stops after the ratio: under callgrind, the instruction counts of Modulo and
  // Referencia::Rodar per call compare the two without the noise of a shared machine.
  if (std::getenv("KV_SO_RAZAO")) return 0;
  const Tempo gravando = Medir([] { Modulo(true); }, 5);
  std::printf("NFC-e de 50 itens das linhas (montar, assinar, validar): %.2f ms (CPU %.2f ms); referência: %.2f ms "
              "(CPU %.2f ms); razão %.2f, em CPU %.2f (meta <= 1.50)\n",
              modulo.parede, modulo.cpu, referencia.parede, referencia.cpu, modulo.parede / referencia.parede,
              modulo.cpu / referencia.cpu);
  std::printf("com o arquivo salvo e a chave gravada (commit em disco): %.2f ms (CPU %.2f ms)\n", gravando.parede,
              gravando.cpu);
  benchmark::Shutdown();
  return 0;
}
