// The settings screen's store: the load (rows and settings document) against bare reads of the same
// rows and one parse of the document; the all-or-nothing save against one bare transaction writing
// the same rows; and the backup of a live 100 MB database against a plain copy of the same file
// closed. The ratios are printed at the end (aims: 3x, 2x, 3x).
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "backoffice/configuracao.h"
#include "core/backup.h"
#include "core/classe_empresa.h"
#include "core/classe_parametros.h"
#include "core/db/query.h"
#include "core/dm.h"
#include "core/resource_json.h"
#include "support/razoes_bench.h"

using namespace kv;
using kv::core::DM;

namespace {

// Shared state for all the benchmarks here: a temporary folder holding a freshly created database,
// with the one company and the settings rows that both the store and the bare statements work on.
// The two texts are kept so that the bare save can write the same document.
struct Base {
  QTemporaryDir pasta;
  std::string sip, flat;
  Base() {
    const std::string dir = pasta.path().toStdString();
    // Firebird takes its lock and temporary folders from these variables, so they are set, and the
    // folders made, before CreateDB first uses the engine.
    setenv("FIREBIRD_LOCK", (dir + "/fb-lock").c_str(), 1);
    setenv("FIREBIRD_TMP", (dir + "/fb-tmp").c_str(), 1);
    QDir().mkpath(pasta.path() + "/fb-lock");
    QDir().mkpath(pasta.path() + "/fb-tmp");
    DM().SetDataFolder(dir);
    DM().CreateDB();
    db::Query q(DM().conexaoEscrita);
    q.ExecSQL("insert into empresa (emp_idpk, emp_sistema_idpk) values (1, 1)");
    // The bare save uses plain UPDATEs, so the rows it names must already exist; without them it
    // would write nothing and the comparison would mean little.
    q.ExecSQL("insert into config (codigo, empresa_idpk) values (1, 1)");
    q.ExecSQL("insert into empresa_impressao (empresa_idpk, emi_nome_fantasia) values (1, 'Mercado Exemplo')");
    q.ExecSQL("insert into personalizacao (per_idpk, per_empresa_idpk, per_referencia, per_valor) values "
              "('A1', 1, 'KORVESSA_LOCAL_PRODUTO_PRECO_ZERADO', '{\"valor\": \"S\"}')");
    // The default schema goes through TParametros once to yield both stored forms: sip, the
    // parameter array, and flat, the properties built from the grouped tree.
    core::TParametros p;
    p.LoadJsonArr(core::JsonParaTexto(p.SchemaPadrao()));
    sip = p.GetJsonArr();
    flat = core::JsonParaTexto(core::MontarPropriedades(p.ArvoreAgrupada()));
    // The key -1 given here is the one the bare read and the bare save look for.
    q.SetSQL("insert into sistema_integrado_parametro (sip_idpk, sip_empresa_idpk, sip_dispositivo_sistema_integrado_idpk, "
             "sip_dispositivo_idpk, sip_dados, dados_calculados) values (-1, 1, 3, 7, :s, :f)");
    q.ParamByName("s").SetValue(sip);
    q.ParamByName("f").SetValue(flat);
    q.ExecSQL();
    // The process-wide parameters and company are brought in line with the rows just inserted.
    core::Parametros().LoadJsonArr(sip);
    core::Parametros().LoadParams(flat);
    core::Empresa().AlterarDadosEmpresa([](core::TDadosEmpresa& d) { d.Idpk = "1"; });
  }
};

// Built on the first call, after main has started. Each benchmark calls it before its loop, so
// creating the database is never timed.
Base& B() {
  static Base b;
  return b;
}

void BM_LerConfiguracoes(benchmark::State& st) {
  B();
  for (auto _ : st) benchmark::DoNotOptimize(backoffice::LerConfiguracoes("1"));
}

void BM_LeituraCrua(benchmark::State& st) {
  B();
  for (auto _ : st) {
    db::Query q(DM().conexaoLeitura);
    q.Open("select * from empresa_impressao where empresa_idpk = 1");
    q.Open("select per_valor from personalizacao where per_referencia = 'KORVESSA_LOCAL_PRODUTO_PRECO_ZERADO' and per_empresa_idpk = 1");
    q.Open("select dados_calculados from sistema_integrado_parametro where sip_idpk = -1");
    // Fields(0) belongs to the last query opened, so the text parsed is dados_calculados.
    benchmark::DoNotOptimize(core::ParseJson(q.Fields(0).AsString()));
  }
}

// The settings are read once, outside the timing, and the same values are written on every pass.
void BM_GravarConfiguracoes(benchmark::State& st) {
  B();
  const auto c = backoffice::LerConfiguracoes("1");
  for (auto _ : st) backoffice::GravarConfiguracoes("1", "7", c);
}

void BM_TransacaoCrua(benchmark::State& st) {
  auto& b = B();
  for (auto _ : st) {
    DM().ExecInTransaction(DM().transacaoEscrita, [&] {
      // The query is tied to the write transaction, so its four updates are committed together,
      // once per pass.
      db::Query q(DM().conexaoEscrita, &DM().transacaoEscrita);
      q.ExecSQL("update config set usar_dados_empresa_impressao = 0 where empresa_idpk = 1");
      q.ExecSQL("update empresa_impressao set emi_nome_fantasia = 'Mercado Exemplo', emi_cidade = 'Campinas' where empresa_idpk = 1");
      q.ExecSQL("update personalizacao set per_valor = '{\"valor\": \"S\"}', sincronizacao = 1 where per_idpk = 'A1'");
      q.SetSQL("update sistema_integrado_parametro set sip_dados = :s, dados_calculados = :f, sincronizacao = 1 where sip_idpk = -1");
      q.ParamByName("s").SetValue(b.sip);
      q.ParamByName("f").SetValue(b.flat);
      q.ExecSQL();
    });
  }
}

// Grows the database to about 100 MB once.
void Encher() {
  // Both 100 MB benchmarks call this, in whichever order they run or are filtered; the flag makes
  // the second call return at once instead of inserting the same ids again.
  static bool feito = false;
  if (feito) return;
  feito = true;
  // 24,000 rows of 4,000 characters come to about 96 MB of text, before the number added to each.
  const std::string texto(4000, 'x');
  DM().ExecInTransaction(DM().transacaoEscrita, [&] {
    db::Query q(DM().conexaoEscrita, &DM().transacaoEscrita);
    q.SetSQL("insert into erro (idpk, err_conteudo) values (:id, :t)");
    for (int i = 1; i <= 24000; ++i) {
      q.ParamByName("id").SetValue(std::to_string(i));
      q.ParamByName("t").SetValue(texto + std::to_string(i));
      q.ExecSQL();
    }
  });
}

// The source stays open in this process while it is copied. Deleting the previous copy is inside
// the timing here and in the plain copy alike.
void BM_BackupBanco100MB(benchmark::State& st) {
  B();
  Encher();
  const std::string banco = DM().conexaoEscrita.Params().database;
  const QString destino = QString::fromStdString(banco) + ".copia";
  for (auto _ : st) {
    QFile::remove(destino);
    core::CopiarBancoEmUso(banco, destino.toStdString());
  }
  // Size of the last copy in millions of bytes, which shows whether the database really reached
  // the intended size.
  st.counters["MB"] = QFile(destino).size() / 1e6;
}

void BM_CopiaArquivoFechado100MB(benchmark::State& st) {
  B();
  Encher();
  const QString banco = QString::fromStdString(DM().conexaoEscrita.Params().database);
  const QString fechado = banco + ".fechado";
  // The closed source is made once, before the timing, from the live database; no connection is
  // opened on it.
  if (!QFile::exists(fechado)) core::CopiarBancoEmUso(banco.toStdString(), fechado.toStdString());
  const QString destino = banco + ".copia2";
  for (auto _ : st) {
    // QFile::copy refuses to overwrite, so without this removal every pass after the first would
    // copy nothing.
    QFile::remove(destino);
    QFile::copy(fechado, destino);
  }
}

BENCHMARK(BM_LerConfiguracoes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LeituraCrua)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GravarConfiguracoes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransacaoCrua)->Unit(benchmark::kMillisecond);
// Three passes are set by hand, as each one moves the whole file.
BENCHMARK(BM_BackupBanco100MB)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CopiaArquivoFechado100MB)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  const int r = bench::RodarComRazoes(argc, argv,
                               {{"BM_LerConfiguracoes", "BM_LeituraCrua", 3.0},
                                {"BM_GravarConfiguracoes", "BM_TransacaoCrua", 2.0},
                                {"BM_BackupBanco100MB", "BM_CopiaArquivoFechado100MB", 3.0}});
  // Runs before the static Base is destroyed at exit, since that destruction deletes the folder
  // the database lives in.
  DM().DataModuleDestroy();
  return r;
}
