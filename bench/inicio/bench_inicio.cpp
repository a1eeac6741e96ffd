// The start of a synchronised counter, as the cashier waits for it: from the window created over an
// existing data folder (database opened, splash with its designed pauses, runtime files and version
// checked, the company load with its sign-in, pending check and change query against the sandbox
// server) to the counter painted with the first page of its product grid. The program is put together
// exactly as the executable does it. The shop is the sandbox's sample shop, synchronised once through
// the sign-in and the first receive; its catalogue then grows (as large receives leave it) to 50,000
// and 200,000 products, a package for two products in five, index statistics recomputed. For each
// size the median of three starts, wall and processor time, and the time the splash spends in its
// designed pauses (300 ms + 1,000 ms), which are part of the goal.
// KV_BENCH_TAMANHOS (e.g. "5000,50000") picks the sizes.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <httplib.h>

#include "app/composicao.h"
#include "support/medidas_bench.h"
#include "core/db/query.h"
#include "core/db/transaction.h"
#include "core/db/update_db.h"
#include "core/dm.h"
#include "core/resource_atualizacao.h"
#include "core/resource_device.h"
#include "core/resource_thread.h"
#include "sale/screens/frm_grade_produtos.h"
#include "sale/screens/frm_venda_pdv.h"
#include "sample_shop.h"
#include "sandbox_server.h"
#include "sandbox_store.h"
#include "shell/screens/aguardando.h"
#include "shell/screens/frm_background.h"
#include "shell/screens/frm_login.h"
#include "shell/screens/frm_splash.h"
#include "shell/screens/login_widgets.h"
#include "shell/screens/programa.h"
#include "shell/shell_services.h"
#include "sync/screens/frame_sincronizar_geral.h"
#include "sync/sincronizacao_global.h"
#include "../support/pasta_bench.h"

namespace fs = std::filesystem;
using kv::core::DM;
using namespace kv::shell;

namespace {

using kv::bench::Aguardar;

[[noreturn]] void Falhar(const char* etapa) {
  std::fprintf(stderr, "bench_inicio: %s\n", etapa);
  std::exit(1);
}

struct Programa {
  std::unique_ptr<TFrmBackGround> janela;

  void Abrir() {
    DM().DataModuleCreate();
    if (!DM().ErroConexao().empty()) Falhar("database");
    janela = std::make_unique<TFrmBackGround>();
    kv::app::LigarPrograma(*janela);
    janela->resize(1366, 768);
    janela->show();
  }
  void Fechar() {
    janela->DestruirComponentesEFechar();
    janela.reset();
    kv::core::TMyThread::Aguardar(20000);
    kv::sync::LiberarSincronizacao();
    DM().DataModuleDestroy();
  }
  std::string Rota() const { return janela->Route() ? janela->Route()->ActiveRoute() : std::string(); }
  IRouteFrame* Tela(const char* r) const {
    auto f = janela->Route()->ActiveFrame();
    return f && f->getRoute() == r ? f->getReference() : nullptr;
  }
  bool Ocioso() const {
    return kv::core::TMyThread::EmAndamento() == 0 && !janela->Aguardando()->isVisible() &&
           !(ShellServices().SincronizacaoEmAndamento && ShellServices().SincronizacaoEmAndamento());
  }
  // The counter is up: its screen shown with the grid's first page listed, drawn once.
  bool NoBalcao() const {
    if (Rota() != "ROUTE/VENDAPDV") return false;
    auto* pdv = dynamic_cast<kv::sale::TFrmVendaPdv*>(Tela("ROUTE/VENDAPDV"));
    return pdv && pdv->isVisible() && pdv->GradeProdutos() && !pdv->GradeProdutos()->Tiles().empty();
  }
};

// Sign-in with the sample operator and the first receive, through the screens.
void PrimeiroUso(Programa& p) {
  p.Abrir();
  if (!Aguardar([&] { return p.Rota() == "ROUTE/HOME"; }, 60000)) Falhar("welcome");
  QTest::mouseClick(dynamic_cast<TFrmInicial*>(p.Tela("ROUTE/HOME"))->btnIniciar, Qt::LeftButton);
  if (!Aguardar([&] { return p.Rota() == "ROUTE/SIGNIN"; }, 5000)) Falhar("sign-in screen");
  auto* login = dynamic_cast<TFrmLogin*>(p.Tela("ROUTE/SIGNIN"));
  QTest::keyClicks(login->edtEmail, kv::sandbox::kOperatorEmail);
  QTest::keyClicks(login->edtSenha, kv::sandbox::kOperatorPassword);
  QTest::keyClick(login->edtSenha, Qt::Key_Return);
  if (!Aguardar([&] { return p.Rota() == "ROUTE/SINCRONIZAR_RECEBIMENTO"; }, 30000)) Falhar("sign-in");
  auto* sinc = dynamic_cast<kv::sync::TFrmSincronizacaoGeral*>(p.Tela("ROUTE/SINCRONIZAR_RECEBIMENTO"));
  QTest::mouseClick(sinc->btnReceber, Qt::LeftButton);
  if (!Aguardar([&] { return p.Rota() == "ROUTE/VENDAPDV"; }, 300000)) Falhar("first receive");
  if (!Aguardar([&] { return p.Ocioso(); }, 60000)) Falhar("idle after the first receive");
  p.Fechar();
}

std::string Ean(long long i) { return std::to_string(7800000000000LL + i); }

// The catalogue grows to `n` products beside the sample shop's, as a receive writes them.
void Crescer(int de, int ate) {
  DM().DataModuleCreate();
  auto& conexao = DM().conexaoEscrita;
  kv::db::Transaction& tx = conexao.DefaultTransaction();
  tx.StartTransaction();
  kv::db::Query p(conexao, &tx);
  p.SetSQL("insert into produto (pro_idpk, pro_empresa_idpk, pro_descricao, pro_codigo_interno, pro_cod_barra, "
           "pro_preco_venda, pro_preco_custo, pro_custo_medio, pro_inativo, pro_controlar_estoque, "
           "pro_permite_estoque_negativo, pro_tipo, pro_produto_tipo_codigo, pro_produto_unidade_idpk, "
           "pro_produto_categoria_idpk) values (:id, 1, :nome, :id, :barra, :preco, 1, 1, 1, 0, 1, 'S', '00', "
           "(select min(pru_idpk) from produto_unidade), (select min(prc_idpk) from produto_categoria))");
  kv::db::Query k(conexao, &tx);
  k.SetSQL("insert into produto_pacote_barra (pcb_idpk, pcb_empresa_idpk, pcb_produto_idpk, pcb_produto_unidade_idpk, "
           "pcb_multiplicador, pcb_cod_barra, pcb_descricao, pcb_tipo_preco, pcb_valor, pcb_volume_qtde, "
           "pcb_peso_liquido, pcb_peso_bruto) values (:id, 1, :produto, (select min(pru_idpk) from produto_unidade), "
           "6, :barra, 'CX 6', 3, 5, 1, 1, 1)");
  constexpr long long kBase = 10000000;
  for (int i = de + 1; i <= ate; ++i) {
    const long long id = kBase + i;
    p.ParamByName("id").SetValue(kv::db::Value(id));
    p.ParamByName("nome").SetValue("Produto de catálogo " + std::to_string(i));
    p.ParamByName("barra").SetValue(Ean(i));
    p.ParamByName("preco").SetValue(1.0 + (i % 500) * 0.37);
    p.ExecSQL();
    if (i % 5 < 2) {
      k.ParamByName("id").SetValue(kv::db::Value(id));
      k.ParamByName("produto").SetValue(kv::db::Value(id));
      k.ParamByName("barra").SetValue("1" + Ean(i));
      k.ExecSQL();
    }
    if (i % 20000 == 0) {
      tx.Commit();
      tx.StartTransaction();
    }
  }
  tx.Commit();
  tx.StartTransaction();
  kv::db::RecomputeIndexStatistics(tx, {"produto", "produto_pacote_barra"});
  tx.Commit();
  DM().DataModuleDestroy();
}

struct Inicio {
  double parede, processador;
};

Inicio Iniciar(Programa& p) {
  const double cpu = kv::bench::Processador();
  QElapsedTimer t;
  t.start();
  p.Abrir();
  if (!Aguardar([&] { return p.NoBalcao(); }, 120000)) Falhar("start to the counter");
  QApplication::processEvents();
  const Inicio r{t.nsecsElapsed() / 1e9, kv::bench::Processador() - cpu};
  Aguardar([&] { return p.Ocioso(); }, 60000);
  p.Fechar();
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
  const std::string home = kv::bench::PastaTemporaria("kvbench-inicio");
  setenv("KORVESSA_HOME", home.c_str(), 1);
  QApplication app(argc, argv);
  app.setStyleSheet(EstiloPrograma());

  kv::sandbox::Store store;
  store.ResetToSample();
  auto server = kv::sandbox::MakeSandbox(store, 3600);
  const int port = server->Bind(0);
  std::thread servidor([&] { server->Run(); });
  while (!server->IsRunning()) std::this_thread::yield();
  const std::string url = "http://127.0.0.1:" + std::to_string(port);
  setenv("KORVESSA_API_URL", url.c_str(), 1);
  setenv("KORVESSA_REPO_URL", url.c_str(), 1);
  setenv("KORVESSA_PROBE_URL", (url + "/api/v1/Interno/Test").c_str(), 1);
  {
    httplib::Client c("127.0.0.1", port);
    const std::string versao = std::string("{\"versao\": \"") + KV_VERSION + "\", \"versao_minima\": \"0\"}";
    if (!c.Put("/korvessaLocal/versao.json", versao, "application/json")) Falhar("version file");
  }
  // The runtime files as a first run leaves them.
  for (const auto& d : kv::core::TAtualizacao::Dependencias()) {
    const QString pasta = QString::fromStdString(kv::core::PegarDiretorioAplicacao() + d);
    QDir().mkpath(pasta);
    QFile marca(pasta + QLatin1Char('/') + QLatin1String(kv::core::kMarcaPastaCompleta));
    if (!marca.open(QIODevice::WriteOnly)) Falhar("runtime folder");
  }

  kv::app::PrepararPrograma();
  Programa p;
  PrimeiroUso(p);

  std::vector<int> tamanhos = kv::bench::Tamanhos({50000, 200000});
  std::sort(tamanhos.begin(), tamanhos.end());
  const double pausas = (TFrmSplash::EsperaEntradaMs + TFrmSplash::EsperaInicialMs) / 1000.0;
  int produtos = 0;
  for (int n : tamanhos) {
    Crescer(produtos, n);
    produtos = n;
    std::vector<Inicio> v;
    for (int k = 0; k < 3; ++k) v.push_back(Iniciar(p));
    std::sort(v.begin(), v.end(), [](const Inicio& a, const Inicio& b) { return a.parede < b.parede; });
    const Inicio& m = v[1];
    std::printf("%7d products: start to the counter %.2f s (processor %.2f s), of it %.2f s the splash's designed "
                "pauses; fastest %.2f s, slowest %.2f s (aim: under 2 s)\n",
                n, m.parede, m.processador, pausas, v[0].parede, v[2].parede);
    std::fflush(stdout);
  }
  server->Stop();
  servidor.join();
  std::error_code ec;
  fs::remove_all(home, ec);
  return 0;
}
