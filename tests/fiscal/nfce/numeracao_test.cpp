// NFC-e numbers: the next number per environment, renumbering, deletions, two devices, a long run
// of mixed operations, and a generation killed at each of its steps.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <random>
#include <set>

#include "core/arquivos.h"
#include "core/classe_empresa.h"
#include "core/classe_usuario.h"
#include "core/dispositivo_empresa.h"
#include "core/dm.h"
#include "core/resource_thread.h"
#include "loja_nfce_fixture.h"
#include "support/test_env.h"

extern char** environ;

namespace kv::nfce::test {
namespace {

using Numeracao = LojaNfce;

int Memoria() { return kv::core::Empresa().SequenciaFiscal().NumeroUltimaNfce; }
std::string Guardados() {
  return LojaNfce::Str("select sef_numero_nf || '/' || sef_numero_homologacao_nf from sequencia_fiscal where sef_idpk = 1");
}
std::string NumeroDe(const std::string& id) { return LojaNfce::Str("select nof_numero from nfce where nof_idpk = " + id); }

// No two NFC-e share series, environment and number.
long long Repetidos() {
  return static_cast<long long>(LojaNfce::Num(
      "select count(*) from (select nof_serie, nof_ambiente, nof_numero from nfce group by 1, 2, 3 having count(*) > 1)"));
}

TEST_F(Numeracao, NextNumberPerEnvironment) {
  Contadores(41, 7);
  const int venda = Venda({{.produto = 1126}}, {{.valor = 10}});
  const std::string a = modulo().GerarNfce(std::to_string(venda));
  EXPECT_EQ(NumeroDe(a), "42");
  EXPECT_EQ(Memoria(), 42);
  EXPECT_EQ(Guardados(), "42/7");
  // Generating again for the same sale makes a second NFC-e with the next number.
  EXPECT_EQ(NumeroDe(modulo().GerarNfce(std::to_string(venda))), "43");

  Ambiente(2);
  EXPECT_EQ(Memoria(), 7);
  const std::string h = modulo().GerarNfce(std::to_string(venda));
  EXPECT_EQ(Str("select nof_numero || '/' || nof_ambiente from nfce where nof_idpk = " + h), "8/2");
  EXPECT_EQ(Guardados(), "43/8");
  EXPECT_EQ(Memoria(), 8);

  // The stepping routine itself follows the environment too.
  modulo().AtualizarNumeroNfce(true);
  EXPECT_EQ(Guardados(), "43/9");
  modulo().AtualizarNumeroNfce(false);
  EXPECT_EQ(Guardados(), "43/8");
  EXPECT_EQ(Memoria(), 8);
}

// The company's loaded environment lagging behind the component's (changed by a synchronisation, the
// company not loaded again yet): the counters stepped are those of the environment the note goes out in.
TEST_F(Numeracao, TheCounterIsTheOneOfTheEnvironmentTheNoteGoesOutIn) {
  Contadores(41, 7);
  Ambiente(2);
  kv::core::Empresa().AlterarDadosEmpresa([](kv::core::TDadosEmpresa& d) { d.AmbienteFiscal = 1; });
  modulo().AtualizarNumeroNfce(true);
  EXPECT_EQ(Guardados(), "41/8");
  const std::string h = modulo().GerarNfce(std::to_string(Venda({{.produto = 1126}}, {{.valor = 10}})));
  EXPECT_EQ(Str("select nof_numero || '/' || nof_ambiente from nfce where nof_idpk = " + h), "9/2");
  modulo().AtualizarNfceProximoNumero(h);
  EXPECT_EQ(NumeroDe(h), "10");
  EXPECT_EQ(Guardados(), "41/10");
}

// A counter that cannot be written: the step's toast and tag per environment, raised to the caller,
// and the number in memory is the database's again (not one ahead, which would skip a number).
TEST_F(Numeracao, AFailedCounterWriteIsToldAndSkipsNoNumber) {
  Contadores(41, 7);
  Falhar("update", "sequencia_fiscal");
  for (const int ambiente : {1, 2}) {
    SCOPED_TRACE(ambiente);
    Ambiente(ambiente);
    const int antes = Memoria();
    toasts.clear();
    EXPECT_ANY_THROW(modulo().AtualizarNumeroNfce(true));
    EXPECT_EQ(Memoria(), antes);
    EXPECT_EQ(Guardados(), "41/7");
    ASSERT_FALSE(toasts.empty());
    const std::string texto = std::string(ambiente == 1 ? "produção" : "homologação") + " para: " +
                              std::to_string(antes + 1) + "\r\n";
    EXPECT_NE(toasts.back().find(texto), std::string::npos) << toasts.back();
    kv::core::TMyThread::Aguardar(10000);
    EXPECT_NE(Str(std::string("select count(*) from erro where err_conteudo containing '") +
                  (ambiente == 1 ? "AtualizarNumeroNfce1" : "AtualizarNumeroNfce2") + "'"),
              "0");
  }
  PararDeFalhar();
  Ambiente(1);
  EXPECT_EQ(NumeroDe(modulo().GerarNfce(std::to_string(Venda({{.produto = 1126}}, {{.valor = 10}})))), "42");
}

// Renumbering whose counter cannot be written: the counter's toast and tag, and nothing changes.
TEST_F(Numeracao, AFailedCounterWriteWhileRenumberingIsToldAndChangesNothing) {
  Contadores(41, 7);
  const std::string a = modulo().GerarNfce(std::to_string(Venda({{.produto = 1126}}, {{.valor = 10}})));
  Exec("insert into nfce (nof_idpk, nof_empresa_idpk, nof_serie, nof_numero, nof_ambiente) values (5, 1, 1, 57, 1)");
  Exec("delete from erro");
  toasts.clear();
  Falhar("update", "sequencia_fiscal");
  EXPECT_ANY_THROW(modulo().AtualizarNfceProximoNumero(a));
  PararDeFalhar();
  EXPECT_EQ(NumeroDe(a), "42");
  EXPECT_EQ(Guardados(), "42/7");
  ASSERT_FALSE(toasts.empty());
  EXPECT_EQ(toasts.front().rfind("Não foi possivel atualizar o número da nfce em produção para: 58\r\n", 0), 0u)
      << toasts.front();
  kv::core::TMyThread::Aguardar(10000);
  EXPECT_NE(Str("select count(*) from erro where err_conteudo containing 'AtualizarNumeroNfce1'"), "0");
}

// A company without a sequence row gets no NFC-e: there would be no number to give it.
TEST_F(Numeracao, WithoutASequenceRowNothingIsGenerated) {
  const int venda = Venda({{.produto = 1126}}, {{.valor = 10}});
  const auto empresa = kv::core::Empresa().DadosEmpresa();
  kv::core::Empresa().AlterarDadosEmpresa([](kv::core::TDadosEmpresa& d) { d.Idpk = "77"; });
  const std::string antes = Estado();
  try {
    modulo().GerarNfce(std::to_string(venda));
    ADD_FAILURE() << "no error";
  } catch (const EDmFiscal& e) {
    EXPECT_NE(std::string(e.what()).find("sequência fiscal"), std::string::npos) << e.what();
  }
  kv::core::Empresa().AlterarDadosEmpresa([&](kv::core::TDadosEmpresa& d) { d = empresa; });
  EXPECT_EQ(Estado(), antes);
}

TEST_F(Numeracao, RenumberingTakesTheNextFreeNumberAndClearsTheKey) {
  Contadores(41, 7);
  const std::string a = modulo().GerarNfce(std::to_string(Venda({{.produto = 1126}}, {{.valor = 10}})));
  Exec("update nfce set nof_chave = '35261211222333000181650010000000421000000011', nof_status = 2 where nof_idpk = " + a);
  // The highest number of the series is 57, in the other environment.
  Exec("insert into nfce (nof_idpk, nof_empresa_idpk, nof_serie, nof_numero, nof_ambiente) values (5, 1, 1, 57, 2)");
  EXPECT_EQ(Memoria(), 42);
  modulo().AtualizarNfceProximoNumero(a);
  EXPECT_EQ(Str("select nof_numero || '/' || coalesce(nof_chave, 'null') || '/' || nof_status from nfce where nof_idpk = " + a),
            "58//2");
  EXPECT_EQ(Memoria(), 58);
  EXPECT_EQ(Guardados(), "58/7");

  // Without a higher number anywhere: memory + 1.
  Exec("delete from nfce where nof_idpk = 5");
  modulo().AtualizarNfceProximoNumero(a);
  EXPECT_EQ(NumeroDe(a), "59");

  // An authorised NFC-e keeps its number; an unknown id is an error.
  Exec("update nfce set nof_status = 3 where nof_idpk = " + a);
  EXPECT_THROW(modulo().AtualizarNfceProximoNumero(a), EDmFiscal);
  EXPECT_THROW(modulo().AtualizarNfceProximoNumero("-999"), EDmFiscal);
  EXPECT_EQ(NumeroDe(a), "59");
  EXPECT_EQ(Memoria(), 59);
}

TEST_F(Numeracao, DeletingGivesANumberBackOnlyWhenItWasTheLast) {
  const int venda = Venda({{.produto = 1126}}, {{.forma = 3, .classificacao = 3, .valor = 10, .parcelas = {5, 5}}});
  const std::string a = modulo().GerarNfce(std::to_string(venda));
  const std::string b = modulo().GerarNfce(std::to_string(venda));
  const std::string c = modulo().GerarNfce(std::to_string(venda));
  EXPECT_EQ(NumeroDe(c), "1203");

  modulo().ExcluirDadosNfce(b);  // a middle one: a gap, no step back
  EXPECT_EQ(Count("nfce"), 2);
  EXPECT_EQ(Num("select count(*) from nfce_item where nfi_nfce_idpk = " + b), 0);
  EXPECT_EQ(Num("select count(*) from nfce_forma_pagamento_parcela"), 4);
  EXPECT_EQ(Memoria(), 1203);
  EXPECT_EQ(Guardados(), "1203/35");

  modulo().ExcluirDadosNfce(c);  // the last one: its number is free again
  EXPECT_EQ(Memoria(), 1202);
  EXPECT_EQ(Guardados(), "1202/35");
  EXPECT_EQ(NumeroDe(modulo().GerarNfce(std::to_string(venda))), "1203");

  modulo().ExcluirDadosNfce("-4242");  // unknown: nothing changes
  modulo().ExcluirDadosNfce("");
  EXPECT_EQ(Memoria(), 1203);
  EXPECT_EQ(Guardados(), "1203/35");

  Exec("update nfce set nof_status = 3 where nof_idpk = " + a);  // an authorised NFC-e stays
  EXPECT_THROW(modulo().ExcluirDadosNfce(a), EDmFiscal);
  EXPECT_EQ(Count("nfce"), 2);
  EXPECT_EQ(Repetidos(), 0);
}

// Giving a deleted note's number back with a counter that cannot be written: the counter's toast and
// tag, raised to the caller, and the note is not deleted.
TEST_F(Numeracao, AFailedCounterWriteWhileGivingANumberBackIsTold) {
  Contadores(41, 7);
  const std::string a = modulo().GerarNfce(std::to_string(Venda({{.produto = 1126}}, {{.valor = 10}})));
  Exec("delete from erro");
  toasts.clear();
  Falhar("update", "sequencia_fiscal");
  EXPECT_ANY_THROW(modulo().ExcluirDadosNfce(a));
  PararDeFalhar();
  EXPECT_EQ(NumeroDe(a), "42");
  EXPECT_EQ(Guardados(), "42/7");
  EXPECT_EQ(Memoria(), 42);
  ASSERT_FALSE(toasts.empty());
  EXPECT_EQ(toasts.front().rfind("Não foi possivel atualizar o número da nfce em produção para: 41\r\n", 0), 0u)
      << toasts.front();
  kv::core::TMyThread::Aguardar(10000);
  EXPECT_NE(Str("select count(*) from erro where err_conteudo containing 'AtualizarNumeroNfce1'"), "0");
}

// A note made in homologation and renumbered once the company issues in production takes the
// production counter, the one its new number is sent under.
TEST_F(Numeracao, RenumberingStepsTheCompanysEnvironmentsCounter) {
  Contadores(41, 7);
  Ambiente(2);
  const std::string h = modulo().GerarNfce(std::to_string(Venda({{.produto = 1126}}, {{.valor = 10}})));
  EXPECT_EQ(Guardados(), "41/8");
  Ambiente(1);
  modulo().AtualizarNfceProximoNumero(h);
  EXPECT_EQ(NumeroDe(h), "42");
  EXPECT_EQ(Guardados(), "42/8");
  EXPECT_EQ(Memoria(), 42);
}

// Two devices of the company: each takes its own series and steps only its own counter.
TEST_F(Numeracao, TwoDevicesKeepTheirOwnCounters) {
  Exec("insert into sequencia_fiscal (sef_idpk, sef_empresa_idpk, sef_dispositivo_idpk, sef_serie_nf, sef_numero_nf, "
       "sef_numero_homologacao_nf) values (2, 1, 2, 2, 500, 5)");
  const int venda = Venda({{.produto = 1126}}, {{.valor = 10}});
  const std::string a = modulo().GerarNfce(std::to_string(venda));
  EXPECT_EQ(Str("select nof_serie || '/' || nof_numero from nfce where nof_idpk = " + a), "1/1201");
  EXPECT_EQ(Str("select list(sef_numero_nf, ' ') from (select * from sequencia_fiscal order by sef_idpk)"), "1201 500");

  const std::string login2 = kv::test::NewTempDir("login2") + "/login.json";
  kv::core::SalvarArquivoTexto(login2, R"({"usuario_empresa":[{"use_empresa_idpk":1,"dispositivo":{"dis_idpk":2}}]})");
  const std::string login1 = kv::core::ArquivoLoginCache();
  kv::core::DefinirArquivoLoginCache(login2);
  kv::core::Empresa().PreencheDadosEmpresaAberta("1", true);
  const std::string b = modulo().GerarNfce(std::to_string(venda));
  kv::core::DefinirArquivoLoginCache(login1);
  kv::core::Empresa().PreencheDadosEmpresaAberta("1", true);
  kv::core::TMyThread::Aguardar(10000);

  EXPECT_EQ(Str("select nof_serie || '/' || nof_numero from nfce where nof_idpk = " + b), "2/501");
  EXPECT_EQ(Str("select list(sef_numero_nf, ' ') from (select * from sequencia_fiscal order by sef_idpk)"), "1201 501");
  Exec("delete from sequencia_fiscal where sef_idpk = 2");
}

// A long run of mixed operations never gives one number twice in a series and environment, and the
// number in memory always matches the database.
TEST_F(Numeracao, TwoHundredMixedOperationsKeepNumbersUnique) {
  std::mt19937 sorte(27);
  std::vector<int> vendas;
  for (int i = 0; i < 4; ++i)
    vendas.push_back(Venda({{.produto = 1126 + i, .quantidade = 1.0 + i, .unitario = 3}},
                           {{.forma = 3, .classificacao = 3, .valor = 3.0 + 3 * i, .parcelas = {3.0 + 3 * i}}}));
  int falhas = 0, excluidas = 0, renumeradas = 0;
  for (int op = 0; op < 200; ++op) {
    SCOPED_TRACE("operation " + std::to_string(op));
    const int tipo = static_cast<int>(sorte() % 100);
    kv::db::Query ids(kv::core::DM().conexaoEscrita);
    ids.Open("select nof_idpk from nfce where nof_status <> 3 order by nof_idpk");
    std::vector<std::string> abertas;
    for (ids.First(); !ids.Eof(); ids.Next()) abertas.push_back(ids.Fields(0).AsString());
    if (tipo < 35) {
      modulo().GerarNfce(std::to_string(vendas[sorte() % vendas.size()]));
    } else if (tipo < 45) {
      modulo().GerarNfceRecebimento("pos", "pix", "1", "11", "3", 10 + op);
    } else if (tipo < 58 && !abertas.empty()) {
      modulo().ExcluirDadosNfce(abertas[sorte() % abertas.size()]);
      ++excluidas;
    } else if (tipo < 68) {
      Falhar("insert", sorte() % 2 ? "nfce_item" : "nfce_forma_pagamento");
      EXPECT_ANY_THROW(modulo().GerarNfce(std::to_string(vendas[0])));
      PararDeFalhar();
      ++falhas;
    } else if (tipo < 78 && !abertas.empty()) {
      modulo().AtualizarNfceProximoNumero(abertas[sorte() % abertas.size()]);
      ++renumeradas;
    } else if (tipo < 92 && !abertas.empty()) {
      Exec("update nfce set nof_status = 3 where nof_idpk = " + abertas[sorte() % abertas.size()]);
    } else if (tipo >= 92) {
      Ambiente(kv::core::Empresa().DadosEmpresa().AmbienteFiscal == 1 ? 2 : 1);
    }
    ASSERT_EQ(Repetidos(), 0);
    const int ambiente = kv::core::Empresa().DadosEmpresa().AmbienteFiscal;
    const int contador = static_cast<int>(
        Num(std::string("select ") + (ambiente == 1 ? "sef_numero_nf" : "sef_numero_homologacao_nf") +
            " from sequencia_fiscal where sef_idpk = 1"));
    const int maior = static_cast<int>(
        Num("select coalesce(max(nof_numero), 0) from nfce where nof_serie = 1 and nof_ambiente = " + std::to_string(ambiente)));
    // The last number used is the larger of the two: a note renumbered while the company issues in the
    // other environment steps that environment's counter, not its own.
    ASSERT_EQ(Memoria(), std::max(contador, maior));
  }
  EXPECT_GT(falhas, 0);
  EXPECT_GT(excluidas, 0);
  EXPECT_GT(renumeradas, 0);
  kv::core::TMyThread::Aguardar(10000);
}

TEST(GerarCNF, EightDigitsAtMostNotPadded) {
  bool curto = false;
  std::set<int> vistos;
  for (int i = 0; i < 2000; ++i) {
    const int n = TDmFiscal::GerarCNF();
    ASSERT_GE(n, 0);
    ASSERT_LE(n, 99999999);
    curto = curto || n < 10000000;
    vistos.insert(n);
  }
  EXPECT_TRUE(curto);
  EXPECT_GT(vistos.size(), 1990u);
}

// ---------------------------------------------------------------- killed generation

// The child: the generation of the sale named by the environment, killed at the step named there.
TEST(GeracaoFilho, GerarAteEtapa) {
  const char* pasta = std::getenv("KV_NFCE_PASTA");
  if (!pasta) GTEST_SKIP() << "runs only as the child of GeracaoMorta";
  const std::string etapa = std::getenv("KV_NFCE_ETAPA");
  auto& dm = kv::core::DM();
  dm.SetDataFolder(pasta);
  dm.CreateDB();
  kv::core::DefinirArquivoLoginCache(std::getenv("KV_NFCE_LOGIN"));
  kv::core::Usuario().PreencherDadosUsuarioAberto();
  kv::core::Empresa().AlterarGanchos([](kv::core::TEmpresaGanchos& g) {
    g.PreencherDadosNfce = [](const std::string& id) { kv::nfce::DmFiscal().PreencherDadosNfce(id); };
  });
  kv::core::Empresa().PreencheDadosEmpresaAberta("1", true);
  auto& modulo = kv::nfce::DmFiscal();
  modulo.AoConcluirEtapa = [&](const std::string& e) {
    if (e == etapa) raise(SIGKILL);
  };
  modulo.GerarNfce(std::getenv("KV_NFCE_VENDA"));
}

class GeracaoMorta : public LojaNfce, public ::testing::WithParamInterface<const char*> {};

TEST_P(GeracaoMorta, LeavesNothingOrEverything) {
  const int venda = Venda({{.produto = 1126, .quantidade = 2, .unitario = 5}, {.produto = 1127, .unitario = 4}},
                          {{.forma = 1, .valor = 4}, {.forma = 3, .classificacao = 3, .valor = 10, .parcelas = {5, 5}}});
  kv::core::TMyThread::Aguardar(10000);
  const std::string antes = Estado();
  auto& dm = kv::core::DM();
  dm.DataModuleDestroy();

  char exe[PATH_MAX] = {};
  ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
  setenv("KV_NFCE_PASTA", dm.GetDataFolder().c_str(), 1);
  setenv("KV_NFCE_LOGIN", kv::core::ArquivoLoginCache().c_str(), 1);
  setenv("KV_NFCE_VENDA", std::to_string(venda).c_str(), 1);
  setenv("KV_NFCE_ETAPA", GetParam(), 1);
  std::string filtro = "--gtest_filter=GeracaoFilho.GerarAteEtapa";
  char* argv[] = {exe, filtro.data(), nullptr};
  pid_t pid = 0;
  const int erro = posix_spawn(&pid, exe, nullptr, nullptr, argv, environ);
  for (const char* v : {"KV_NFCE_PASTA", "KV_NFCE_LOGIN", "KV_NFCE_VENDA", "KV_NFCE_ETAPA"}) unsetenv(v);
  ASSERT_EQ(erro, 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  dm.CreateDB();
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child was not killed at " << GetParam();

  if (std::string(GetParam()) == "gravada") {
    ASSERT_EQ(Count("nfce"), 1);
    EXPECT_EQ(Str("select nof_numero from nfce"), "1201");
    EXPECT_EQ(Count("nfce_item"), 2);
    EXPECT_EQ(Count("nfce_forma_pagamento"), 2);
    EXPECT_EQ(Count("nfce_forma_pagamento_parcela"), 2);
    EXPECT_DOUBLE_EQ(Num("select nof_qtde_produtos from nfce"), 2);
    EXPECT_EQ(Guardados(), "1201/35");
    EXPECT_EQ(Str("select ven_nota_gerada from venda where ven_idpk = " + std::to_string(venda)), "S");
  } else {
    EXPECT_EQ(Estado(), antes);
  }
  // Either way the next generation takes the next free number.
  kv::core::Empresa().PreencherSequenciaFiscalEmpresaAberta();
  const std::string id = modulo().GerarNfce(std::to_string(venda));
  EXPECT_EQ(NumeroDe(id), std::string(GetParam()) == "gravada" ? "1202" : "1201");
}

INSTANTIATE_TEST_SUITE_P(Etapas, GeracaoMorta,
                         ::testing::Values("cabecalho", "itens", "totais", "pagamentos", "contador", "venda", "gravada"),
                         [](const auto& i) { return std::string(i.param); });

}  // namespace
}  // namespace kv::nfce::test
