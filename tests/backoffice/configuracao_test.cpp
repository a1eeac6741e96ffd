// The settings screen on a real database: every key loaded, shown and saved back unchanged; the
// refusals; a failure at each write of the save leaving database and memory as they were; the cash
// accounts, acquirers and the zero-price row; the backup of the live database while a thread writes
// (copy opens alone, gfix finds nothing, the upload reaches the sandbox, three copies kept); the reset
// sending what waits first and going on after a failed send, refused only without its backup copy; the
// certificate state; the banner; the scale load files;
// the save killed at each step; a frozen database released by the next backup; the program ending
// after the reset whatever is answered.
#include <csignal>

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QPainter>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QRadioButton>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

#include "balanca_falsa.h"
#include "backoffice/configuracao.h"
#include "backoffice/configuracao_balanca.h"
#include "backoffice/configuracao_financeiro.h"
#include "backoffice/configuracao_manutencao.h"
#include "backoffice/screens/frm_configuracao.h"
#include "backoffice/screens/registro_backoffice.h"
#include "shell/screens/frm_background.h"
#include "shell/screens/aguardando.h"
#include "shell/screens/icons.h"
#include "shell/screens/mensagem_aviso.h"
#include "shell/screens/mensagem_pergunta.h"
#include "shell/screens/screen_registry.h"
#include "core/arquivos.h"
#include "core/avisos.h"
#include "core/backup.h"
#include "core/classe_banner.h"
#include "core/classe_empresa.h"
#include "core/classe_parametros.h"
#include "core/classe_usuario.h"
#include "core/conectividade.h"
#include "core/enderecos.h"
#include "core/imagens.h"
#include "core/db/connection.h"
#include "core/db/query.h"
#include "core/dispositivo_empresa.h"
#include "core/dm.h"
#include "core/encerramento.h"
#include "core/resource_json.h"
#include "core/resource_thread.h"
#include "shell/screens/programa.h"
#include "payment/modulo_tef.h"
#include "scales/krv_carga_bal.h"
#include "sale/codigo_busca.h"
#include "scales/modulo_balanca.h"
#include "support/db_template.h"
#include "support/test_env.h"
#include "sync/api_config.h"
#include "sync/login_cache.h"
#include "sync/sandbox_fixture.h"
#include "sync/sandbox_programa.h"
#include "sync/sincronizacao_automatica_thread.h"
#include "sync/sincronizacao_global.h"
#include "sync/sincronizacao_interno.h"
#include "sync/sincronizacao_parent.h"
#include "sync/sincronizacao_ui.h"
#include "support/processo_filho.h"

using kv::core::DM;
namespace db = kv::db;
using namespace kv::backoffice;

namespace {

kv::test::SandboxProcess* sandbox = nullptr;

void Exec(const std::string& sql) {
  db::Query q(DM().conexaoEscrita);
  q.ExecSQL(sql);
}

std::string Str(const std::string& sql) {
  db::Query q(DM().conexaoLeitura);
  q.Open(sql);
  return q.Eof() ? std::string() : q.Fields(0).AsString();
}

long long Num(const std::string& sql) {
  db::Query q(DM().conexaoLeitura);
  q.Open(sql);
  return q.Eof() ? 0 : q.Fields(0).AsLargeInt();
}

// What a failed save must leave as it was.
std::string Estado() {
  return Str("select usar_dados_empresa_impressao from config where empresa_idpk = 1") + "|" +
         Str("select count(*) from empresa_impressao") + "|" + Str("select emi_nome_fantasia from empresa_impressao") + "|" +
         Str("select count(*) from personalizacao") + "|" + Str("select per_valor from personalizacao") + "|" +
         Str("select sincronizacao from sistema_integrado_parametro where sip_idpk = -1") + "|" +
         Str("select dados_calculados from sistema_integrado_parametro where sip_idpk = -1");
}

std::string Memoria() {
  std::string s;
  for (const auto& k : ChavesConfiguracao()) s += kv::core::Parametros().GetValueByProperty(k) + "|";
  const auto cfg = kv::core::Empresa().Configuracoes();
  return s + (cfg.UsarDadosEmpresaImpressao ? "1" : "0") + (cfg.ExibirProdutosPrecoZero ? "1" : "0");
}

template <typename F>
bool Esperar(F cond, int ms = 15000) {
  QElapsedTimer t;
  t.start();
  while (!cond() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 5);
  return cond();
}

// Every key with a value other than its default, as the screen would store it.
std::map<std::string, std::string> ValoresTeste() {
  std::map<std::string, std::string> v;
  bool alterna = false;
  for (const auto& k : ChavesOpcao()) v[k] = (alterna = !alterna) ? "S" : "N";
  v["tipo_impressao"] = "0";
  v["tipo_espacamento_entre_linhas"] = "1";
  v["impressora_desktop_padrao"] = "Impressora da loja";  // not among the printers found
  v["modelo_impressora"] = "3";
  v["tipo_impressao_secundaria"] = "1";
  v["tipo_espacamento_entre_linhas_secundaria"] = "0";
  v["impressora_desktop_secundaria"] = "Cozinha";
  v["modelo_impressora_secundaria"] = "5";
  v["timeout_sefaz"] = "12";
  v["quando_sincronizar_venda_automatica"] = "1";
  v["intervalo_tempo_sincronizacao_automatica"] = "7";
  v["modelo_codbarras_balanca"] = "1";
  v["setor_produtos"] = "1";
  v["codigo_setor_geral"] = "4";
  v["usa_tef"] = "N";
  v["pdc_tef"] = "12";
  v["cnpj_instalacao_tef"] = "11222333000181";
  v["modelo_balanca_ckt"] = "2";
  v["porta_balanca_ckt"] = "COM3";
  v["baudrate_balanca_ckt"] = "4800";
  v["databits_balanca_ckt"] = "7";
  v["parity_balanca_ckt"] = "2";
  v["stopbits_balanca_ckt"] = "2";
  v["handshaking_balanca_ckt"] = "1";
  v["timeout_balanca_ckt"] = "3";
  v["modelo_balanca_ret"] = "5";
  v["caminho_arquivo_balanca_ret"] = "/tmp/balanca-loja/";
  v["tamanho_codigo_balanca"] = "5";
  return v;
}

class Configuracao : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    sandbox = kv::test::AbrirSandboxPrograma();
    qApp->setStyleSheet(kv::shell::EstiloPrograma());
  }
  static void TearDownTestSuite() {
    kv::test::FecharSandboxPrograma(sandbox);
  }
  void SetUp() override {
    for (const char* t : {"sistema_integrado_parametro", "personalizacao", "empresa_impressao", "config", "financeiro_conta",
                          "usuario_logado", "produto", "produto_unidade", "produto_categoria", "venda", "cliente", "empresa"})
      Exec(std::string("delete from ") + t);
    Exec("insert into empresa (emp_idpk, emp_sistema_idpk) values (1, 1)");
    Exec("insert into config (codigo, empresa_idpk, usar_dados_empresa_impressao) values (1, 1, 0)");
    Exec("insert into usuario_logado (usuario_idpk, nome, email, senha, empresa_aberta_idpk, aberto, autenticado) values "
         "(5, 'Ana', 'ana@mercadoexemplo.com.br', 'x', 1, 1, 1)");
    kv::core::Usuario().PreencherDadosUsuarioAberto();
    kv::core::Empresa().AlterarDadosEmpresa([](kv::core::TDadosEmpresa& d) {
      d.Idpk = "1";
      d.DispositivoIdpk = "7";
    });
    kv::core::Empresa().AlterarConfiguracoes([](kv::core::TConfiguracoes& c) {
      c.UsarDadosEmpresaImpressao = false;
      c.ExibirProdutosPrecoZero = true;
      c.ContaCaixaIpdk.clear();
    });
    // The device's settings row: the built-in document with the test's values.
    kv::core::TParametros p;
    p.LoadJsonArr(kv::core::JsonParaTexto(p.SchemaPadrao()));
    for (const auto& [k, v] : ValoresTeste()) p.UpdateJsonValue(k, v);
    const std::string sip = p.GetJsonArr();
    const std::string flat = kv::core::JsonParaTexto(kv::core::MontarPropriedades(p.ArvoreAgrupada()));
    db::Query q(DM().conexaoEscrita);
    q.SetSQL("insert into sistema_integrado_parametro (sip_idpk, sip_empresa_idpk, sip_dispositivo_sistema_integrado_idpk, "
             "sip_dispositivo_idpk, sip_dados, dados_calculados, sincronizacao) values (-1, 1, 3, 7, :s, :f, 0)");
    q.ParamByName("s").SetValue(sip);
    q.ParamByName("f").SetValue(flat);
    q.ExecSQL();
    kv::core::Parametros().LoadJsonArr(sip);
    kv::core::Parametros().LoadParams(flat);
    // This device is 7 in company 1, as the last login said.
    loginAnterior_ = kv::core::ArquivoLoginCache();
    const std::string login = kv::test::NewTempDir("login") + "/login.json";
    kv::core::SalvarArquivoTexto(login, R"({"usuario_empresa":[{"use_empresa_idpk":1,"dispositivo":{"dis_idpk":7}}]})");
    kv::core::DefinirArquivoLoginCache(login);
    AntesPassoGravacao() = nullptr;
    sandbox->ClearFaults();
  }
  void TearDown() override {
    AntesPassoGravacao() = nullptr;
    kv::core::TMyThread::Aguardar(10000);
    kv::core::DefinirArquivoLoginCache(loginAnterior_);
  }
  std::string loginAnterior_;
};

// ------------------------------------------------------------------------------------------ load/save

TEST_F(Configuracao, EveryKeyLoadsShowsAndSavesBackUnchanged) {
  Exec("insert into empresa_impressao (empresa_idpk, emi_nome_fantasia, emi_cnpj_cpf, emi_cidade) values (1, 'Exemplo', '11222333000181', 'Campinas')");
  TFrmConfiguracao tela;
  tela.resize(1366, 768);
  tela.FrameEnter();
  const TConfiguracaoTela mostrado = tela.ValoresTela();
  for (const auto& [k, v] : ValoresTeste()) EXPECT_EQ(mostrado.Parametro(k), v) << k;
  // The two hidden rows are loaded and saved as they are.
  EXPECT_TRUE(tela.Opcoes.at("imprimir_comprov_aut_receb")->isHidden());
  EXPECT_EQ(tela.cbImpressora->currentText(), QStringLiteral("Impressora da loja"));
  EXPECT_EQ(mostrado.EmpresaImpressao.at("emi_cidade"), "Campinas");

  const std::string antes = Str("select dados_calculados from sistema_integrado_parametro where sip_idpk = -1");
  tela.btnSalvarAlteracoesTap();
  EXPECT_EQ(Str("select dados_calculados from sistema_integrado_parametro where sip_idpk = -1"), antes);
  EXPECT_EQ(Str("select sincronizacao from sistema_integrado_parametro where sip_idpk = -1"), "1");
  EXPECT_EQ(Str("select emi_cidade from empresa_impressao where empresa_idpk = 1"), "Campinas");
  for (const auto& [k, v] : ValoresTeste()) EXPECT_EQ(kv::core::Parametros().GetValueByProperty(k), v) << k;
}

TEST_F(Configuracao, EditedValuesAreStoredAndLive) {
  TFrmConfiguracao tela;
  tela.FrameEnter();
  tela.Opcoes.at("imprimir_logo_empresa")->Alternar();
  tela.Edits.at("intervalo_tempo_sincronizacao_automatica")->setText(QStringLiteral(""));
  tela.Edits.at("codigo_setor_geral")->setText(QString());
  tela.lyUsarDadosEmpresaImpressao->Alternar();
  tela.EditsEmpresa.at("emi_nome_fantasia")->setText(QStringLiteral("Mercadinho"));
  const bool logo = kv::core::Parametros().GetValueByProperty("imprimir_logo_empresa") == "S";
  tela.btnSalvarAlteracoesTap();
  EXPECT_EQ(kv::core::Parametros().GetValueByProperty("imprimir_logo_empresa"), logo ? "N" : "S");
  EXPECT_EQ(kv::core::Parametros().GetValueByProperty("intervalo_tempo_sincronizacao_automatica"), "2");
  EXPECT_EQ(kv::core::Parametros().GetValueByProperty("codigo_setor_geral"), "1");
  // The TEF installation document is the print data's document, whatever the hidden edit shows.
  EXPECT_EQ(kv::core::Parametros().GetValueByProperty("cnpj_instalacao_tef"), "");
  // No print-data row: one is inserted.
  EXPECT_EQ(Str("select emi_nome_fantasia from empresa_impressao where empresa_idpk = 1"), "Mercadinho");
  EXPECT_EQ(Str("select usar_dados_empresa_impressao from config where empresa_idpk = 1"), "1");
  EXPECT_TRUE(kv::core::Empresa().Configuracoes().UsarDadosEmpresaImpressao);
}

TEST_F(Configuracao, RefusalsStoreNothing) {
  struct Caso {
    const char* intervalo;
    const char* timeout;
    const char* mensagem;  // empty: accepted
  } casos[] = {
      {"0", "10", "menos que 1 minuto"}, {"abc", "10", "menos que 1 minuto"}, {"", "10", ""},
      {"3", "4", "menos que 5 segundos"}, {"3", "", "menos que 5 segundos"}, {"3", "x", "menos que 5 segundos"},
      {"3", "5", ""},
  };
  for (const auto& c : casos) {
    TConfiguracaoTela t = LerConfiguracoes("1");
    t.Parametros["intervalo_tempo_sincronizacao_automatica"] = c.intervalo;
    t.Parametros["timeout_sefaz"] = c.timeout;
    const auto r = ValidarConfiguracoes(t);
    if (*c.mensagem) {
      ASSERT_TRUE(r.has_value()) << c.intervalo << "/" << c.timeout;
      EXPECT_TRUE(r->Mensagem.contains(QString::fromUtf8(c.mensagem))) << r->Mensagem.toStdString();
    } else {
      EXPECT_FALSE(r.has_value()) << c.intervalo << "/" << c.timeout;
    }
  }
  // On the screen: the offending tab is shown and nothing is written.
  TFrmConfiguracao tela;
  tela.FrameEnter();
  tela.Edits.at("timeout_sefaz")->setText(QStringLiteral("4"));
  const std::string antes = Estado();
  tela.btnSalvarAlteracoesTap();
  EXPECT_EQ(tela.AbaAtual(), 1);
  EXPECT_EQ(Estado(), antes);
}

TEST_F(Configuracao, AFailureAtAnyStepLeavesDatabaseAndMemoryAsBefore) {
  Exec("insert into empresa_impressao (empresa_idpk, emi_nome_fantasia) values (1, 'Antes')");
  Exec("delete from erro");
  for (int passo = 1; passo <= 4; ++passo) {
    TConfiguracaoTela t = LerConfiguracoes("1");
    t.UsarDadosEmpresaImpressao = true;
    t.ExibirProdutosPrecoZero = false;
    t.EmpresaImpressao["emi_nome_fantasia"] = "Depois";
    t.Parametros["timeout_sefaz"] = "30";
    const std::string estado = Estado();
    const std::string memoria = Memoria();
    AntesPassoGravacao() = [passo](int n) {
      if (n == passo) throw std::runtime_error("falha no passo " + std::to_string(n));
    };
    EXPECT_THROW(GravarConfiguracoes("1", "7", t), EGravacaoConfiguracao) << passo;
    EXPECT_EQ(Estado(), estado) << passo;
    EXPECT_EQ(Memoria(), memoria) << passo;
    // The failed write is logged under its own tag (the log is written by a worker).
    const std::string tag = "GravarConfiguracoes" + std::to_string(passo);
    QElapsedTimer relogio;
    relogio.start();
    while (Num("select count(*) from erro where err_conteudo containing '" + tag + "'") == 0 && relogio.elapsed() < 8000)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(Num("select count(*) from erro where err_conteudo containing '" + tag + "'"), 1) << tag;
  }
  // A settings document without one of the keys refuses the save whole.
  AntesPassoGravacao() = nullptr;
  kv::core::Parametros().LoadJsonArr("[{\"type\": \"group\", \"title\": \"Geral\", \"components\": []}]");
  const std::string estado = Estado();
  EXPECT_THROW(GravarConfiguracoes("1", "7", LerConfiguracoes("1")), EConfiguracao);
  EXPECT_EQ(Estado(), estado);
}

TEST_F(Configuracao, ZeroPriceOffWithoutRowInsertsN) {
  TConfiguracaoTela t = LerConfiguracoes("1");
  EXPECT_TRUE(t.ExibirProdutosPrecoZero);
  t.ExibirProdutosPrecoZero = false;
  GravarConfiguracoes("1", "7", t);
  EXPECT_EQ(Str("select per_valor from personalizacao"), "{\"valor\": \"N\"}");
  EXPECT_EQ(Str("select metodo_sincronizacao from personalizacao"), "1");
  EXPECT_FALSE(LerConfiguracoes("1").ExibirProdutosPrecoZero);
  EXPECT_FALSE(kv::core::Empresa().Configuracoes().ExibirProdutosPrecoZero);
  // Uploaded once: the next change is an update.
  Exec("update personalizacao set metodo_sincronizacao = 0, sincronizacao = 0");
  t.ExibirProdutosPrecoZero = true;
  GravarConfiguracoes("1", "7", t);
  EXPECT_EQ(Str("select per_valor from personalizacao"), "{\"valor\": \"S\"}");
  EXPECT_EQ(Str("select metodo_sincronizacao || '/' || sincronizacao from personalizacao"), "2/1");
}

TEST_F(Configuracao, TheRunningAutomaticThreadTakesTheNewInterval) {
  // The first pause waits until the interval changed; the second one must use the new interval.
  std::vector<long long> pausas;
  std::atomic<bool> mudou{false};
  kv::sync::TSincronizacaoAutomaticaThread t(2 * 60000, [] { return kv::sync::TFotografiaSincronizacao{}; });
  t.SetCiclo([](const std::string&) {});
  t.SetPausa([&](std::chrono::milliseconds ms) {
    pausas.push_back(ms.count());
    if (pausas.size() == 1) {
      while (!mudou) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      return false;
    }
    return true;
  });
  t.Start();
  ASSERT_TRUE(Esperar([&] { return !pausas.empty(); }));
  t.SetIntervalo(kv::sync::IntervaloSincronizacaoAutomatica("7"));
  mudou = true;
  t.WaitFor();
  ASSERT_EQ(pausas.size(), 2u);
  EXPECT_EQ(pausas[0], 2 * 60000);
  EXPECT_EQ(pausas[1], 7 * 60000);
}

// ------------------------------------------------------------------------------------------ Financeiro

TEST_F(Configuracao, CashAccountsSingleLockedAndSwitchingTheDefault) {
  Exec("insert into financeiro_conta (fco_idpk, fco_empresa_idpk, fco_tipo, fco_descricao) values (10, 1, 'C', 'Caixa 1')");
  kv::core::Empresa().AlterarConfiguracoes([](kv::core::TConfiguracoes& c) { c.ContaCaixaIpdk = "10"; });
  TFrmConfiguracao tela;
  tela.FrameEnter();
  tela.SelecionarAba(2);
  auto botoes = tela.hsContaCaixa->findChildren<QPushButton*>(QStringLiteral("SwContaAtivada"));
  ASSERT_EQ(botoes.size(), 1);
  EXPECT_FALSE(botoes[0]->isEnabled());
  EXPECT_EQ(tela.hsContaCaixa->findChild<QLabel*>(QStringLiteral("TxtAtivoPdv"))->text(), QStringLiteral("Habilitado"));

  Exec("insert into financeiro_conta (fco_idpk, fco_empresa_idpk, fco_tipo, fco_descricao) values (11, 1, 'C', 'Caixa 2')");
  AtivarContaCaixa("1", "11", true);
  EXPECT_EQ(Str("select conta_caixa_padrao_idpk from config where empresa_idpk = 1"), "11");
  EXPECT_EQ(kv::core::Empresa().Configuracoes().ContaCaixaIpdk, "11");
  const auto contas = ListarContasCaixa("1");
  ASSERT_EQ(contas.size(), 2u);
  EXPECT_FALSE(contas[0].Padrao);
  EXPECT_TRUE(contas[1].Padrao);
  AtivarContaCaixa("1", "11", false);
  EXPECT_TRUE(Str("select conta_caixa_padrao_idpk from config where empresa_idpk = 1").empty());
}

// Each section and the secondary printer's group keep their own height in each state: collapsed, the
// header (or the title and its switch) fits whole; expanded, what does not fit scrolls inside.
TEST_F(Configuracao, SectionsKeepTheirHeightInEachStateAndScrollWhatDoesNotFit) {
  TFrmConfiguracao tela;
  tela.resize(1366, 768);
  tela.show();
  tela.FrameEnter();
  const auto dentro = [](QWidget* w, QWidget* grupo) {
    const QRect r(w->mapTo(grupo, QPoint(0, 0)), w->size());
    return grupo->rect().contains(r);
  };
  struct Caso {
    TSecaoConfiguracao* secao;
    int aba, expandida, recolhida;
  };
  for (const Caso& c : {Caso{tela.secContaCaixa, 2, 150, 40}, Caso{tela.secPos, 2, 135, 40},
                        Caso{tela.secTef, 2, 480, 97}, Caso{tela.secBalCkt, 4, 340, 40}}) {
    SCOPED_TRACE(c.expandida);
    tela.SelecionarAba(c.aba);
    c.secao->Expandir(false);
    QTest::qWait(20);
    EXPECT_EQ(c.secao->height(), c.recolhida);
    EXPECT_TRUE(dentro(c.secao->btnExpandir, c.secao)) << "the header fits the collapsed section";
    EXPECT_EQ(c.secao->btnExpandir->height(), 32);
    c.secao->Expandir(true);
    QTest::qWait(20);
    EXPECT_EQ(c.secao->height(), c.expandida);
    EXPECT_TRUE(dentro(c.secao->rolagem, c.secao));
    // The body is never squashed: what the height leaves it short of scrolls.
    EXPECT_GE(c.secao->corpo->height(), c.secao->corpo->minimumSizeHint().height());
  }

  tela.SelecionarAba(0);
  for (const bool on : {false, true}) {
    if (tela.Opcoes.at("imprimir_impressora_secundaria")->Ligada() != on) tela.lyImprimirImpressoraSecClick();
    QTest::qWait(20);
    EXPECT_EQ(tela.grpImpressoraSec->height(), on ? 300 : 78);
    EXPECT_TRUE(dentro(tela.Opcoes.at("imprimir_impressora_secundaria"), tela.grpImpressoraSec));
    EXPECT_GE(tela.Opcoes.at("imprimir_impressora_secundaria")->height(), 36);
    EXPECT_GE(tela.lyImpressoraSecConfig->height(), on ? tela.lyImpressoraSecConfig->minimumSizeHint().height() : 0);
  }
}

TEST_F(Configuracao, AcquirersAddUpdateAndRemoveAreStored) {
  Exec("insert into financeiro_conta (fco_idpk, fco_empresa_idpk, fco_tipo, fco_descricao) values (20, 1, 'B', 'Banco A')");
  Exec("insert into financeiro_conta (fco_idpk, fco_empresa_idpk, fco_tipo, fco_descricao) values (21, 1, 'B', 'Banco B')");
  auto armazenado = [] { return Str("select dados_calculados from sistema_integrado_parametro where sip_idpk = -1"); };
  // This device is 7 in company 1, as the last login said.
  const std::string loginAnterior = kv::core::ArquivoLoginCache();
  const std::string login = kv::test::NewTempDir("login") + "/login.json";
  kv::core::SalvarArquivoTexto(login, R"({"usuario_empresa":[{"use_empresa_idpk":1,"dispositivo":{"dis_idpk":7}}]})");
  kv::core::DefinirArquivoLoginCache(login);
  AdicionarAtualizarAdquirente("CIELO", "20", "7");
  EXPECT_NE(armazenado().find("\"CIELO\""), std::string::npos);
  AdicionarAtualizarAdquirente("CIELO", "21", "7");
  auto lista = ListarAdquirentes();
  ASSERT_EQ(lista.size(), 1u);
  EXPECT_EQ(lista[0].ContaDescricao, "Banco B");
  // The change of an existing link waits for the next save: the stored one still names the old account.
  EXPECT_EQ(kv::core::Parametros().GetValueByProperty("CIELO"), "21");
  EXPECT_NE(armazenado().find("\"20\""), std::string::npos);
  EXPECT_EQ(armazenado().find("\"21\""), std::string::npos);
  ExcluirAdquirente("CIELO");
  EXPECT_EQ(armazenado().find("\"CIELO\""), std::string::npos);
  EXPECT_TRUE(ListarAdquirentes().empty());
  kv::core::DefinirArquivoLoginCache(loginAnterior);
}

TEST_F(Configuracao, CardMachineSignsInOrIsSwitchedOffAgain) {
  kv::core::DefinirVerificadorInternet([](bool) { return true; });
  kv::core::DefinirEnderecoBase(kv::core::kEnderecoIdentidadePos, sandbox->BaseUrl());
  kv::core::DefinirEnderecoBase(kv::core::kChaveIdentidadePos, "AIzaSyKorvessaSandboxDemoKey0123456789");
  TMaquininhaPos m;
  m.Idpk = "1";
  m.ContaIdpk = "30";
  m.Email = " pos1@mercadoexemplo.com.br ";
  m.Senha = "pos1";
  auto a = AtivarMaquininhaPos("1", m);
  EXPECT_EQ(a.Texto, QStringLiteral("Maquininha ativada"));
  EXPECT_EQ(Str("select banco_pos_padrao_idpk from config where empresa_idpk = 1"), "1");
  auto cfg = kv::core::Empresa().Configuracoes();
  EXPECT_TRUE(cfg.PosAtivo);
  EXPECT_EQ(cfg.BancoPosIdpk, "1");
  EXPECT_FALSE(cfg.TokenPos.empty());
  // A wrong password: the machine is switched off again and the operator told so.
  m.Senha = "errada";
  a = AtivarMaquininhaPos("1", m);
  EXPECT_EQ(a.Tipo, QStringLiteral("erro"));
  EXPECT_TRUE(a.Texto.startsWith(QStringLiteral("Não foi possível ativar a maquininha")));
  EXPECT_TRUE(Str("select banco_pos_padrao_idpk from config where empresa_idpk = 1").empty());
  cfg = kv::core::Empresa().Configuracoes();
  EXPECT_FALSE(cfg.PosAtivo);
  EXPECT_TRUE(cfg.BancoPosIdpk.empty());
  EXPECT_TRUE(cfg.TokenPos.empty());
  kv::core::DefinirVerificadorInternet({});
}

TEST_F(Configuracao, CardMachineCardsPaintTheirStateOnTheServer) {
  Exec("delete from financeiro_banco_pos");
  Exec("insert into financeiro_banco_pos (fbp_idpk, fbp_empresa_idpk, fbp_status, fbp_descricao, fbp_auth_email, fbp_auth_senha) "
       "values (1, 1, 2, 'Ativa', 'a@x.com.br', 'a')");
  Exec("insert into financeiro_banco_pos (fbp_idpk, fbp_empresa_idpk, fbp_status, fbp_descricao, fbp_auth_email, fbp_auth_senha) "
       "values (2, 1, 1, 'Inativa', 'b@x.com.br', 'b')");
  Exec("insert into financeiro_banco_pos (fbp_idpk, fbp_empresa_idpk, fbp_status, fbp_descricao, fbp_auth_email, fbp_auth_senha) "
       "values (3, 1, 0, 'Nova', 'c@x.com.br', 'c')");
  TFrmConfiguracao tela;
  tela.FrameEnter();
  tela.SelecionarAba(2);
  const struct {
    const char* card;
    const char* cor;
    const char* texto;
  } casos[] = {{"TFrmCardPos1", "#389E0D", "ATIVO NO KORVESSA WEB"}, {"TFrmCardPos2", "#f5222e", "INATIVO"}, {"TFrmCardPos3", "#999999", ""}};
  for (const auto& c : casos) {
    auto* card = tela.hsPos->findChild<QFrame*>(QString::fromLatin1(c.card));
    ASSERT_NE(card, nullptr) << c.card;
    auto* circulo = card->findChild<QLabel*>(QStringLiteral("crStatus"));
    auto* texto = card->findChild<QLabel*>(QStringLiteral("txStatus"));
    ASSERT_TRUE(circulo && texto) << c.card;
    EXPECT_TRUE(circulo->styleSheet().contains(QString::fromLatin1(c.cor))) << c.card;
    EXPECT_EQ(texto->text(), QString::fromUtf8(c.texto)) << c.card;
    EXPECT_EQ(card->findChild<QLineEdit*>(QStringLiteral("EdtSenha"))->echoMode(), QLineEdit::Password) << c.card;
  }
}

// A machine switched off shows it at once (its strip is not reloaded): icon, hint and state text.
// Every card of the tab's three strips is outlined.
TEST_F(Configuracao, AMachineSwitchedOffShowsItAndEveryFinanceCardIsOutlined) {
  Exec("insert into financeiro_conta (fco_idpk, fco_empresa_idpk, fco_tipo, fco_descricao) values (10, 1, 'C', 'Caixa 1')");
  Exec("insert into financeiro_conta (fco_idpk, fco_empresa_idpk, fco_tipo, fco_descricao) values (20, 1, 'B', 'Banco A')");
  Exec("delete from financeiro_banco_pos");
  Exec("insert into financeiro_banco_pos (fbp_idpk, fbp_empresa_idpk, fbp_status, fbp_descricao, fbp_auth_email, fbp_auth_senha) "
       "values (1, 1, 2, 'Caixa 01', 'a@x.com.br', 'a')");
  Exec("update config set banco_pos_padrao_idpk = 1 where empresa_idpk = 1");
  kv::core::Empresa().AlterarConfiguracoes([](kv::core::TConfiguracoes& c) {
    c.ContaCaixaIpdk = "10";
    c.BancoPosIdpk = "1";
  });
  AdicionarAtualizarAdquirente("CIELO", "20", "7");
  TFrmConfiguracao tela;
  tela.resize(1024, 768);
  tela.show();
  tela.FrameEnter();
  tela.SelecionarAba(2);
  QApplication::processEvents();

  for (const char* nome : {"TFrmCardContaCaixa10", "TFrmCardPos1", "TFrmCardAdquirente20"}) {
    auto* card = tela.findChild<QFrame*>(QString::fromLatin1(nome));
    ASSERT_NE(card, nullptr) << nome;
    const QImage img = card->grab().toImage();
    const int y = img.height() / 2;
    EXPECT_GE(qGray(img.pixel(4, y)), 250) << nome;  // the white card
    EXPECT_LE(qGray(img.pixel(0, y)), qGray(img.pixel(4, y)) - 10) << nome;  // its grey edge
  }

  auto* card = tela.hsPos->findChild<QFrame*>(QStringLiteral("TFrmCardPos1"));
  auto* sw = card->findChild<QPushButton*>(QStringLiteral("SwPosAtivado"));
  auto* estado = card->findChild<QLabel*>(QStringLiteral("TxtAtivoPdv"));
  ASSERT_TRUE(sw && estado);
  const auto icone = [](QPushButton* b) { return b->icon().pixmap(QSize(22, 22)).toImage(); };
  // The box is drawn: filled with the accent colour when on, white inside a grey edge when off.
  const auto dentro = [&](QPushButton* b) { return icone(b).pixelColor(11, 5); };
  ASSERT_TRUE(sw->isChecked());
  EXPECT_EQ(dentro(sw), kv::shell::kCorDestaque);
  EXPECT_EQ(estado->text(), QStringLiteral("Habilitado"));
  sw->click();
  QApplication::processEvents();
  EXPECT_TRUE(Str("select banco_pos_padrao_idpk from config where empresa_idpk = 1").empty());
  EXPECT_TRUE(kv::core::Empresa().Configuracoes().BancoPosIdpk.empty());
  ASSERT_EQ(tela.hsPos->findChild<QPushButton*>(QStringLiteral("SwPosAtivado")), sw);  // the same card, not reloaded
  EXPECT_FALSE(sw->isChecked());
  EXPECT_EQ(dentro(sw), QColor(Qt::white));
  EXPECT_EQ(sw->toolTip(), QStringLiteral("Habilitar"));
  EXPECT_EQ(estado->text(), QStringLiteral("Desabilitado"));
  tela.hide();
}

// The settings screen opened by its route in the main window, with the program's services.
struct TTelaNaJanela {
  kv::shell::TFrmBackGround janela;
  TFrmConfiguracao* tela = nullptr;
  TTelaNaJanela() {
    kv::shell::RegisterShellScreens();
    RegisterBackofficeScreens();
    janela.resize(1024, 768);
    janela.show();
    if (!Esperar([&] { return janela.Route() != nullptr; })) return;
    kv::shell::LigarServicos(janela);
    janela.Route()->Open("ROUTE/CONFIGURACAO", nullptr);
    QApplication::processEvents();
    tela = dynamic_cast<TFrmConfiguracao*>(janela.Route()->ActiveFrame()->getReference());
  }
  QString Aviso() const { return janela.MensagemAviso()->Mensagem(); }
};

// A default the database refuses to store: the toast says so and the strip shows the stored default
// again, not the switch the operator flipped.
TEST_F(Configuracao, ACashAccountTheDatabaseRefusesLeavesTheStoredDefaultShown) {
  Exec("insert into financeiro_conta (fco_idpk, fco_empresa_idpk, fco_tipo, fco_descricao) values (10, 1, 'C', 'Caixa 1')");
  Exec("insert into financeiro_conta (fco_idpk, fco_empresa_idpk, fco_tipo, fco_descricao) values (11, 1, 'C', 'Caixa 2')");
  Exec("update config set conta_caixa_padrao_idpk = 10 where empresa_idpk = 1");
  kv::core::Empresa().AlterarConfiguracoes([](kv::core::TConfiguracoes& c) { c.ContaCaixaIpdk = "10"; });
  Exec("create exception e_config_recusada 'config recusada'");
  Exec("create trigger t_config_recusada for config before update as begin exception e_config_recusada; end");
  struct TDesfazer {
    ~TDesfazer() {
      Exec("drop trigger t_config_recusada");
      Exec("drop exception e_config_recusada");
    }
  } desfazer;
  TTelaNaJanela j;
  ASSERT_NE(j.tela, nullptr);
  j.tela->SelecionarAba(2);
  QApplication::processEvents();
  const auto estado = [&](const char* card) {
    auto* c = j.tela->hsContaCaixa->findChild<QFrame*>(QString::fromLatin1(card));
    return c ? c->findChild<QLabel*>(QStringLiteral("TxtAtivoPdv"))->text() : QStringLiteral("(sem cartão)");
  };
  auto* sw = j.tela->hsContaCaixa->findChild<QFrame*>(QStringLiteral("TFrmCardContaCaixa11"))->findChild<QPushButton*>(QStringLiteral("SwContaAtivada"));
  sw->click();
  ASSERT_TRUE(Esperar([&] { return j.Aviso().contains(QStringLiteral("Erro ao alterar conta caixa.")); }, 5000))
      << j.Aviso().toStdString();
  QApplication::processEvents();
  EXPECT_EQ(estado("TFrmCardContaCaixa11"), QStringLiteral("Desabilitado"));
  EXPECT_EQ(estado("TFrmCardContaCaixa10"), QStringLiteral("Habilitado"));
  EXPECT_EQ(Str("select conta_caixa_padrao_idpk from config where empresa_idpk = 1"), "10");
  EXPECT_EQ(kv::core::Empresa().Configuracoes().ContaCaixaIpdk, "10");
}

// A banner the database refuses to store: the import says so (a silent end looked like a banner saved)
// and the state shows what the sale screen shows.
TEST_F(Configuracao, ABannerImportThatFailsSaysSoAndKeepsTheState) {
  const QString png = QDir::tempPath() + QStringLiteral("/kv-banner-falha.png");
  QImage img(20, 10, QImage::Format_RGB32);
  img.fill(Qt::red);
  ASSERT_TRUE(img.save(png, "PNG"));
  auto guardados = DialogosConfiguracao();
  DialogosConfiguracao().EscolherBanner = [png](QWidget*) { return png; };
  kv::core::Banner().LimparUrl();
  Exec("create exception e_banner_recusado 'banner recusado'");
  Exec("create trigger t_banner_recusado for personalizacao before insert or update as begin exception e_banner_recusado; end");
  struct TDesfazer {
    ~TDesfazer() {
      Exec("drop trigger t_banner_recusado");
      Exec("drop exception e_banner_recusado");
    }
  } desfazer;
  TTelaNaJanela j;
  ASSERT_NE(j.tela, nullptr);
  j.tela->btnImportarBannerTap();
  ASSERT_TRUE(Esperar([&] { return j.Aviso().startsWith(QStringLiteral("Não foi possível salvar o banner!")); }, 10000))
      << j.Aviso().toStdString();
  QApplication::processEvents();
  EXPECT_FALSE(j.Aviso().contains(QStringLiteral("e_banner_recusado"))) << "the engine's text stays in the log";
  const bool presente = !kv::core::Banner().PegarPrimeiraUrl().empty();
  EXPECT_EQ(j.tela->btnImportarBanner->text(), presente ? QStringLiteral("Alterar") : QStringLiteral("Importar"));
  EXPECT_EQ(j.tela->btnExcluirBanner->isHidden(), !presente);
  kv::core::Banner().LimparUrl();
  DialogosConfiguracao() = guardados;
  QFile::remove(png);
}

TEST_F(Configuracao, TefTestAdministrativeMenuAndFolderRemovalOnTheSimulator) {
  const std::string dir = kv::test::NewTempDir("tefcfg") + "/";
  ::setenv("PathPGWebLib_x64", kv::test::BinaryPath("lib/tef-sim/PGWebLib.so").c_str(), 1);
  std::ofstream(dir + "cenario.json") << "{}";
  ::setenv("KRV_TEF_SIM_CENARIO", (dir + "cenario.json").c_str(), 1);
  auto& tef = kv::payment::DmTef();
  tef.TefDesktop.SetDiretorioTrabalho(dir + "tef");
  std::vector<QString> menus;
  tef.Dialogos.MenuTef = [&](kv::payment::TMenuTef& m) {
    menus.push_back(m.Titulo);
    return 4;  // back: leaves the administrative menu
  };
  tef.Dialogos.ObtemCampo = [](kv::payment::TCampoTef&) { return false; };

  const TAvisoConfiguracao teste = TestarTef();
  EXPECT_EQ(teste.Texto, QStringLiteral("TEF ATIVO")) << teste.Texto.toStdString();
  EXPECT_EQ(tef.StatusTef, kv::payment::TStatusTef::stAtivo);
  EXPECT_EQ(tef.StatusTransacao, kv::payment::TStatusTrasacao::sttLivre);

  AbrirAdministrativoTef();
  EXPECT_EQ(tef.StatusTransacao, kv::payment::TStatusTrasacao::sttFinalizada);

  // The folder goes only after the client stopped.
  const std::string pasta = dir + "config-tef";
  QDir().mkpath(QString::fromStdString(pasta + "/sub"));
  EXPECT_TRUE(ExcluirConfiguracoesTef(pasta).Texto.isEmpty());
  EXPECT_FALSE(QDir(QString::fromStdString(pasta)).exists());
  EXPECT_EQ(tef.StatusTef, kv::payment::TStatusTef::stDesativado);
  EXPECT_EQ(ExcluirConfiguracoesTef(pasta).Texto, QStringLiteral("Pasta de configurações do TEF não existe!"));
  tef.Dialogos = {};
  ::unsetenv("KRV_TEF_SIM_CENARIO");
}

TEST_F(Configuracao, ClearingTefSettingsKeepsApprovedChargesStillToBeRecorded) {
  const std::string pasta = kv::test::NewTempDir("tefdiario") + "/tef";
  QDir().mkpath(QString::fromStdString(pasta + "/PGWeb"));
  kv::payment::TDiarioCobrancaTef diario(pasta + "/cobrancas");
  kv::payment::TCamposCobranca campos;
  campos.Origem = QStringLiteral("venda");
  campos.OrigemIdpk = QStringLiteral("41");
  campos.ValorCobranca = 25.5;
  const std::string id = diario.Abrir(campos, "7001");
  diario.Aprovada(id, "123456", "REDE", "ref");

  // An approved charge whose record is still owed: nothing is deleted.
  const TAvisoConfiguracao a = ExcluirConfiguracoesTef(pasta);
  EXPECT_EQ(a.Tipo, QStringLiteral("aviso"));
  EXPECT_TRUE(a.Texto.startsWith(QStringLiteral("Há cobranças de cartão aprovadas"))) << a.Texto.toStdString();
  ASSERT_EQ(diario.Listar().size(), 1u);
  EXPECT_EQ(diario.Listar()[0].Nsu, "123456");
  EXPECT_TRUE(QDir(QString::fromStdString(pasta + "/PGWeb")).exists());

  // Settled: the folder goes as before.
  diario.Encerrar(id);
  EXPECT_TRUE(ExcluirConfiguracoesTef(pasta).Texto.isEmpty());
  EXPECT_FALSE(QDir(QString::fromStdString(pasta)).exists());
}

// ---------------------------------------------------------------------------------------------- Backup

TEST_F(Configuracao, BackupWhileAThreadInsertsOpensAloneAndIsComplete) {
  const std::string banco = DM().conexaoEscrita.Params().database;
  const std::string pasta = QFileInfo(QString::fromStdString(banco)).absolutePath().toStdString() + "/backup/";
  QDir(QString::fromStdString(pasta)).removeRecursively();
  for (int i = 1; i <= 200; ++i)
    Exec("insert into cliente (cli_idpk, cli_empresa_idpk, cli_pessoa_idpk) values (" + std::to_string(i) + ", 1, 1)");
  kv::core::DefinirEnvioBackup([](const std::string& arquivo) {
    if (kv::sync::Sincronizacao().Interno().ArquivoGerarUrl(arquivo, "temporario").empty())
      throw std::runtime_error("Não foi possível enviar o backup.");
  });
  sandbox->ClearLog();
  std::atomic<bool> parar{false};
  std::atomic<long long> gravados{0};  // the writer's rows committed so far
  std::thread escritor([&] {
    db::Connection c("escritor");
    c.Params().database = banco;
    c.Connect();
    for (int i = 1000; !parar; ++i) {
      db::Query q(c);
      q.ExecSQL("insert into cliente (cli_idpk, cli_empresa_idpk, cli_pessoa_idpk) values (" + std::to_string(i) + ", 1, 2)");
      ++gravados;
    }
  });
  while (gravados < 20) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  std::vector<std::string> copias;
  long long antesDaUltima = 0;
  for (int n = 0; n < 4; ++n) {
    antesDaUltima = gravados;
    const TAvisoConfiguracao a = EfetuarBackupBanco();
    EXPECT_TRUE(a.Texto.isEmpty()) << "a backup made shows no toast: " << a.Texto.toStdString();
    QStringList feitas = QDir(QString::fromStdString(pasta)).entryList(QDir::Files, QDir::Name);
    ASSERT_FALSE(feitas.isEmpty());
    copias.push_back(pasta + feitas.last().toStdString());
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // one copy per second stamp
  }
  parar = true;
  escritor.join();
  kv::core::DefinirEnvioBackup(nullptr);

  // The live database left the backup state.
  EXPECT_EQ(Num("select mon$backup_state from mon$database"), 0);
  // Three copies kept, the newest among them.
  EXPECT_EQ(QDir(QString::fromStdString(pasta)).entryList(QDir::Files).size(), 3);
  const std::string copia = copias.back();
  ASSERT_TRUE(QFile::exists(QString::fromStdString(copia))) << copia;
  // The copy opens alone, holds every row committed before, and gfix finds no error.
  {
    db::Connection c("copia");
    c.Params().database = copia;
    c.Connect();
    db::Query q(c);
    q.Open("select count(*) from cliente where cli_pessoa_idpk = 1");
    EXPECT_EQ(q.Fields(0).AsLargeInt(), 200);
    q.Close();
    // The writer's rows committed before the copy began, too.
    q.Open("select count(*) from cliente where cli_pessoa_idpk = 2");
    EXPECT_GE(q.Fields(0).AsLargeInt(), antesDaUltima);
    q.Close();
    c.Disconnect();
  }
  QProcess gfix;
  gfix.start(QStringLiteral("gfix"), {QStringLiteral("-v"), QStringLiteral("-full"), QStringLiteral("-user"),
                                      QStringLiteral("SYSDBA"), QString::fromStdString(copia)});
  ASSERT_TRUE(gfix.waitForFinished(60000));
  EXPECT_EQ(gfix.exitCode(), 0) << gfix.readAllStandardError().toStdString();
  EXPECT_TRUE(gfix.readAllStandardOutput().trimmed().isEmpty());
  // Every copy went up.
  EXPECT_EQ(sandbox->LogOf("/api/v1/Interno/ArquivoGerarUrl").size(), 4u);
}

TEST_F(Configuracao, BackupWithAFailedUploadKeepsTheLocalCopyAndSaysSo) {
  kv::core::DefinirEnvioBackup([](const std::string&) { throw std::runtime_error("servidor fora do ar"); });
  const TAvisoConfiguracao a = EfetuarBackupBanco();
  kv::core::DefinirEnvioBackup(nullptr);
  EXPECT_EQ(a.Tipo, QStringLiteral("aviso"));
  EXPECT_TRUE(a.Texto.startsWith(QStringLiteral("Backup local salvo em "))) << a.Texto.toStdString();
  const QString copia = a.Texto.mid(22).section(QStringLiteral(", mas"), 0, 0);
  EXPECT_TRUE(QFile::exists(copia)) << copia.toStdString();
  EXPECT_EQ(Num("select mon$backup_state from mon$database"), 0);
}

// ----------------------------------------------------------------------------------------------- Reset

TEST_F(Configuracao, ResetSendsWhatWaitsFirstAndIsNotStoppedByAFailedSend) {
  Exec("update sistema_integrado_parametro set sincronizacao = 0");
  int envios = 0;
  // Nothing waits: nothing is sent.
  PrepararReset("", [&] { ++envios; });
  EXPECT_EQ(envios, 0);
  // The open sale alone is not a pending upload (the sale screen names it to the sync service too).
  auto vendaGuardada = kv::sync::SincronizacaoUI().VendaAbertaIdpk;
  kv::sync::SincronizacaoUI().VendaAbertaIdpk = [] { return std::string("-1"); };
  Exec("insert into venda (ven_idpk, ven_empresa_idpk, ven_data, sincronizacao) values (-1, 1, current_date, 1)");
  PrepararReset("-1", [&] { ++envios; });
  EXPECT_EQ(envios, 0);
  Exec("insert into cliente (cli_idpk, cli_empresa_idpk, cli_pessoa_idpk, sincronizacao) values (-9, 1, 1, 1)");
  // The main window's pending state is refreshed by the check before the send.
  auto guardado = kv::sync::SincronizacaoUI().StatusPendencias;
  std::vector<bool> estados;
  kv::sync::SincronizacaoUI().StatusPendencias = [&](bool pendente, bool) { estados.push_back(pendente); };
  // A dropped send is logged and the reset goes on (a device whose rows never upload can still be reset).
  EXPECT_NO_THROW(PrepararReset("-1", [&] {
    ++envios;
    throw std::runtime_error("conexão interrompida");
  }));
  EXPECT_EQ(envios, 1);
  kv::sync::SincronizacaoUI().StatusPendencias = guardado;
  kv::sync::SincronizacaoUI().VendaAbertaIdpk = vendaGuardada;
  EXPECT_EQ(estados, std::vector<bool>{true});
  EXPECT_EQ(PendenciasReset("-1"), (std::vector<std::pair<std::string, int>>{{"Clientes", 1}}));
}

TEST_F(Configuracao, ResetWithAFailedBackupDeletesNothing) {
  const std::string email = "ana@mercadoexemplo.com.br";
  const std::string login = kv::sync::CaminhoLoginCache(email, "P");
  ASSERT_TRUE(kv::sync::SalvarLoginCache(login, "{}"));
  kv::core::DefinirEnvioBackup([](const std::string&) { throw std::runtime_error("servidor fora do ar"); });
  EXPECT_ANY_THROW(ResetarPdv(email));
  kv::core::DefinirEnvioBackup(nullptr);
  EXPECT_TRUE(QFile::exists(QString::fromStdString(DM().conexaoEscrita.Params().database)));
  EXPECT_TRUE(QFile::exists(QString::fromStdString(login)));
  EXPECT_EQ(Num("select count(*) from empresa"), 1);
}

TEST_F(Configuracao, ResetAfterACleanSendRemovesTheDatabaseAndTheLoginCacheKeepingABackup) {
  if (!kv::test::NoProcessoProprio()) return;  // the program is left without its database
  const std::string email = "ana@mercadoexemplo.com.br";
  const std::string login = kv::sync::CaminhoLoginCache(email, "P");
  ASSERT_TRUE(kv::sync::SalvarLoginCache(login, "{}"));
  // Another user's cached login stays.
  const std::string outro = kv::sync::CaminhoLoginCache("rui@mercadoexemplo.com.br", "P");
  ASSERT_TRUE(kv::sync::SalvarLoginCache(outro, "{}"));
  const std::string banco = DM().conexaoEscrita.Params().database;
  const QString pastaBackup = QFileInfo(QString::fromStdString(banco)).absolutePath() + QStringLiteral("/backup");
  QDir(pastaBackup).removeRecursively();
  Exec("update sistema_integrado_parametro set sincronizacao = 0");
  ResetarPdv(email);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(banco)));
  EXPECT_FALSE(QFileInfo::exists(QFileInfo(QString::fromStdString(login)).absolutePath()));
  EXPECT_TRUE(QFile::exists(QString::fromStdString(outro)));
  EXPECT_EQ(QDir(pastaBackup).entryList(QDir::Files).size(), 1);
}

// ---------------------------------------------------------------------------- certificate and banner

TEST_F(Configuracao, CertificateStateAndData) {
  const QDateTime agora(QDate(2026, 12, 13), QTime(15, 0));
  struct Caso {
    QDateTime validade;
    const char* cor;
    const char* inicio;
  } casos[] = {
      {agora.addDays(30), "#FF008000", "Certificado válido até: "},
      {agora.addDays(3), "#FFFFA500", "Certificado vence em menos de 7 dias! "},
      {agora.addSecs(-3600), "#FFFF0000", "Certificado vencido! "},
  };
  for (const auto& c : casos) {
    const auto e = EstadoCertificado(true, c.validade, agora);
    EXPECT_EQ(e.Cor, QString::fromUtf8(c.cor));
    EXPECT_TRUE(e.Texto.startsWith(QString::fromUtf8(c.inicio))) << e.Texto.toStdString();
  }
  EXPECT_EQ(EstadoCertificado(false, agora, agora).Texto, QStringLiteral("Certificado não está configurado!"));
  // No date known: neither expired nor in red.
  const auto semData = EstadoCertificado(true, QDateTime(), agora);
  EXPECT_FALSE(semData.Texto.contains(QStringLiteral("vencido"))) << semData.Texto.toStdString();
  EXPECT_TRUE(semData.Cor.isEmpty());
  // Expiring today, earlier than now: expired.
  TDadosCertificado d{"1A2B", "MERCADO EXEMPLO LTDA", "11222333000181", agora.addSecs(-60)};
  const auto a = AvisoCertificado(d, agora);
  EXPECT_TRUE(a.Texto.startsWith(QStringLiteral("CERTIFICADO DIGITAL VENCIDO\r\nDADOS DO CERTIFICADO DIGITAL")));
  EXPECT_EQ(a.Tipo, QStringLiteral("aviso"));
  EXPECT_EQ(a.Posicao, QStringLiteral("Centro"));
  d.Vencimento = agora.addDays(1);
  EXPECT_EQ(AvisoCertificado(d, agora).Tipo, QStringLiteral("sucesso"));
}

TEST_F(Configuracao, BannerImportAndRemoval) {
  const QString pasta = QDir::tempPath() + QStringLiteral("/kv-banner-teste");
  QDir().mkpath(pasta);
  const QString png = pasta + QStringLiteral("/Banner.PNG");
  QImage img(20, 10, QImage::Format_RGB32);
  img.fill(Qt::blue);
  ASSERT_TRUE(img.save(png, "PNG"));
  QFile(pasta + QStringLiteral("/banner.jpg")).open(QIODevice::WriteOnly);
  EXPECT_TRUE(ValidarArquivoBanner(png).Texto.isEmpty());
  EXPECT_EQ(ValidarArquivoBanner(pasta + QStringLiteral("/banner.jpg")).Texto,
            QStringLiteral("Somente arquivos de imagem PNG são permitidos!"));
  EXPECT_EQ(ValidarArquivoBanner(pasta + QStringLiteral("/falta.png")).Texto, QStringLiteral("Arquivo selecionado não foi encontrado!"));
  EXPECT_EQ(ValidarArquivoBanner(QString()).Texto, QStringLiteral("Nenhum arquivo foi selecionado."));

  kv::core::Banner().LimparUrl();
  const auto enviar = [](const std::string& f) { return kv::sync::Sincronizacao().Interno().ArquivoGerarUrl(f, "temporario"); };
  auto r = ImportarBanner(png, "1", enviar);
  EXPECT_TRUE(r.BannerPresente);
  const std::string url = kv::core::Banner().PegarPrimeiraUrl();
  ASSERT_FALSE(url.empty());
  EXPECT_NE(Str("select per_valor from personalizacao where per_referencia = 'KORVESSA_LOCAL_BANNER_VENDA'").find(url), std::string::npos);
  // A failed upload keeps the banner there was.
  r = ImportarBanner(png, "1", [](const std::string&) { return std::string(); });
  EXPECT_TRUE(r.BannerPresente);
  EXPECT_EQ(kv::core::Banner().PegarPrimeiraUrl(), url);
  // ...and says so: the state alone looks the same as after a replacement.
  EXPECT_EQ(r.Aviso.Texto, QStringLiteral("Não foi possível salvar o banner no servidor! O banner atual foi mantido."));
  // The local copy is the server's file: an address that answers 404 leaves no picture behind.
  const std::string falta = sandbox->BaseUrl() + "/arquivos/temporario/nao-existe.png";
  r = ImportarBanner(png, "1", [&](const std::string&) { return falta; });
  EXPECT_FALSE(r.BannerPresente);
  EXPECT_EQ(r.Aviso.Texto, QStringLiteral("O banner foi salvo, mas não foi possível guardar a imagem neste dispositivo."));
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(kv::core::ArquivoCacheImagem(kv::core::TTipoImagem::Banner, falta))));
  EXPECT_EQ(kv::core::Banner().PegarPrimeiraUrl(), falta);
  ExcluirBanner("1");
  EXPECT_TRUE(kv::core::Banner().PegarPrimeiraUrl().empty());
  r = ImportarBanner(png, "1", [](const std::string&) { return std::string(); });
  EXPECT_FALSE(r.BannerPresente);
  EXPECT_EQ(r.Aviso.Texto, QStringLiteral("Não foi possível salvar o banner no servidor!"));
}

// Removing the first of two banners (a list the server sent) leaves the second at the sale: the state
// still shows a banner; removing that one too shows none.
TEST_F(Configuracao, RemovingABannerShowsWhatTheSaleWillShow) {
  const std::string segundo = "https://arquivos.mercadoexemplo.com.br/banner-2.png";
  kv::core::Banner().LimparUrl();
  kv::core::Banner().AdicionarUrl("https://arquivos.mercadoexemplo.com.br/banner-1.png");
  kv::core::Banner().AdicionarUrl(segundo);
  kv::core::Banner().SalvarUrlBanco("1");
  TTelaNaJanela j;
  ASSERT_NE(j.tela, nullptr);
  j.tela->SelecionarAba(6);
  auto* mensagem = j.janela.MensagemPergunta();
  const auto remover = [&] {
    j.tela->btnExcluirBannerTap();
    ASSERT_TRUE(Esperar([&] { return mensagem->isVisible() && mensagem->EhPergunta(); }));
    EXPECT_EQ(mensagem->Mensagem(), QStringLiteral("Deseja realmente excluir o banner?"));
    mensagem->ActSim();
    QApplication::processEvents();
  };
  remover();
  EXPECT_EQ(kv::core::Banner().PegarPrimeiraUrl(), segundo);
  EXPECT_EQ(j.tela->txtEstadoBanner->text(), QStringLiteral("BANNER DISPONÍVEL"));
  EXPECT_EQ(j.tela->btnImportarBanner->text(), QStringLiteral("Alterar"));
  EXPECT_TRUE(j.tela->btnExcluirBanner->isVisibleTo(j.tela));
  remover();
  EXPECT_TRUE(kv::core::Banner().PegarPrimeiraUrl().empty());
  EXPECT_EQ(j.tela->txtEstadoBanner->text(), QStringLiteral("NENHUM BANNER"));
  EXPECT_EQ(j.tela->btnImportarBanner->text(), QStringLiteral("Importar"));
  EXPECT_FALSE(j.tela->btnExcluirBanner->isVisibleTo(j.tela));
}

// ------------------------------------------------------------------------------------------------ scales

// The fake scale on its terminal, listed as a USB serial device would be, with its serial settings.
void ApontarBalancaFalsa(TFrmConfiguracao& tela, const kv::scaledev::TBalancaFalsa& falsa) {
  tela.cbModeloBalancaCkt->setCurrentIndex(falsa.Modelo());
  tela.cbPortaSerialBalCheckout->addItem(QString::fromStdString(falsa.Caminho()));
  tela.cbPortaSerialBalCheckout->setCurrentIndex(tela.cbPortaSerialBalCheckout->count() - 1);
  tela.cbBaudRateBalCheckout->setCurrentText(QStringLiteral("9600"));
  tela.cbDataBitsBalCheckout->setCurrentText(QStringLiteral("8"));
  tela.cbParityBalCheckout->setCurrentIndex(0);
  tela.cbStopBitsBalCheckout->setCurrentIndex(0);
  tela.cbHandshakingBalCheckout->setCurrentIndex(0);
}

TEST_F(Configuracao, ScaleTestOpensReadsAndClosesTheFakeScale) {
  kv::scaledev::TBalancaFalsa falsa(2, 1.25);
  TFrmConfiguracao tela;
  tela.FrameEnter();
  // Model "none": the test closes the scale and does nothing else.
  tela.cbModeloBalancaCkt->setCurrentIndex(0);
  tela.AtivarBalancaTeste();
  EXPECT_FALSE(tela.BalancaTesteAtivada);
  EXPECT_TRUE(tela.btnAtivarBalCheckout->isEnabled());
  ApontarBalancaFalsa(tela, falsa);
  // No data bits chosen (a stored value not among them): eight, the bits that carry the scale's digits.
  tela.cbDataBitsBalCheckout->setCurrentIndex(-1);
  tela.btnAtivarBalCheckoutTap();
  Esperar([] { return false; }, 200);  // past the double-tap guard
  ASSERT_TRUE(tela.BalancaTesteAtivada);
  EXPECT_TRUE(kv::scales::DmBalanca().KrvBalanca.Ativo());
  EXPECT_EQ(kv::scales::DmBalanca().KrvBalanca.Device().Data, 8);
  EXPECT_FALSE(tela.btnAtivarBalCheckout->isEnabled());
  EXPECT_TRUE(tela.btnLerPeso->isEnabled());
  tela.btnLerPesoTap();
  EXPECT_EQ(tela.edtPeso->text(), QStringLiteral("1,25"));  // as a number, not to a fixed three decimals
  EXPECT_EQ(kv::scales::DmBalanca().PesoLido(), 0.0);
  tela.btnDesativarBalCheckoutTap();
  Esperar([] { return false; }, 200);
  EXPECT_FALSE(kv::scales::DmBalanca().KrvBalanca.Ativo());
  EXPECT_TRUE(tela.edtPeso->text().isEmpty());
  EXPECT_TRUE(tela.btnAtivarBalCheckout->isEnabled());
  EXPECT_FALSE(tela.btnDesativarBalCheckout->isEnabled());
  EXPECT_FALSE(tela.btnLerPeso->isEnabled());
  // A port that is not a serial device: the test stays off and the operator is told.
  tela.cbPortaSerialBalCheckout->addItem(QStringLiteral("/dev/null"));
  tela.cbPortaSerialBalCheckout->setCurrentIndex(tela.cbPortaSerialBalCheckout->count() - 1);
  tela.AtivarBalancaTeste();
  EXPECT_FALSE(tela.BalancaTesteAtivada);
  EXPECT_TRUE(tela.btnAtivarBalCheckout->isEnabled());
}

TEST_F(Configuracao, LeavingDuringAScaleTestKeepsTheControlsInMemoryAndReopensFromTheStore) {
  kv::scaledev::TBalancaFalsa falsa(2, 1.235);
  auto& dm = kv::scales::DmBalanca();
  dm.LerParametro = [](const std::string& k) { return kv::core::Parametros().GetValueByProperty(k); };
  Exec("update sistema_integrado_parametro set sincronizacao = 0");
  TFrmConfiguracao tela;
  tela.FrameEnter();
  ApontarBalancaFalsa(tela, falsa);
  tela.AtivarBalancaTeste();
  ASSERT_TRUE(tela.BalancaTesteAtivada);
  tela.FrameExit();
  EXPECT_FALSE(tela.BalancaTesteAtivada);
  // The tested values are in the settings in memory (and open the scale again), not stored.
  EXPECT_EQ(kv::core::Parametros().GetValueByProperty("porta_balanca_ckt"), "COM3");  // the stored one reopens
  EXPECT_NE(kv::core::Parametros().GetJsonArr().find(falsa.Caminho()), std::string::npos);
  EXPECT_EQ(Str("select sincronizacao from sistema_integrado_parametro where sip_idpk = -1"), "0");
  dm.KrvBalanca.Desativar();
  dm.LerParametro = nullptr;
}

TEST_F(Configuracao, LoadFallbacksForMissingOrForeignValues) {
  kv::core::Parametros().SetValueByProperty("modelo_impressora", "x");
  kv::core::Parametros().SetValueByProperty("porta_balanca_ckt", "COM99");
  kv::core::Parametros().SetValueByProperty("parity_balanca_ckt", "");
  kv::core::Parametros().SetValueByProperty("modelo_codbarras_balanca", "7");
  TFrmConfiguracao tela;
  tela.FrameEnter();
  EXPECT_EQ(tela.cbModeloImpressora->currentIndex(), 7);
  // A stored port the machine does not offer (unplugged) stays selected, marked, and a save keeps it.
  EXPECT_EQ(tela.cbPortaSerialBalCheckout->currentIndex(), tela.cbPortaSerialBalCheckout->count() - 1);
  EXPECT_EQ(tela.cbPortaSerialBalCheckout->currentText(), QStringLiteral("COM99 (não encontrada)"));
  EXPECT_EQ(tela.ValoresTela().Parametro("porta_balanca_ckt"), "COM99");
  EXPECT_EQ(tela.cbParityBalCheckout->currentIndex(), 0);
  EXPECT_FALSE(tela.LyCodBarras1->Ligada());
  EXPECT_TRUE(tela.LyCodBarras2->Ligada());
  // Unticking the ticked model leaves neither: the save stores "2".
  tela.LyCodBarras2->Alternar();
  EXPECT_FALSE(tela.LyCodBarras1->Ligada());
  EXPECT_EQ(tela.ValoresTela().Parametro("modelo_codbarras_balanca"), "2");
  tela.LyCodBarras1->Alternar();
  EXPECT_EQ(tela.ValoresTela().Parametro("modelo_codbarras_balanca"), "1");
}

TEST_F(Configuracao, PrintTypeTapsSecondaryGroupAndSelectAllEdits) {
  TFrmConfiguracao tela;
  tela.resize(1366, 768);
  tela.FrameEnter();
  // A tap on the print type already chosen keeps the stored printer; the other type refills the list.
  ASSERT_TRUE(tela.RadiosZero.at("tipo_impressao")->isChecked());
  QTest::mouseClick(tela.RadiosZero.at("tipo_impressao"), Qt::LeftButton);
  EXPECT_EQ(tela.cbImpressora->currentText(), QStringLiteral("Impressora da loja"));
  tela.RadiosUm.at("tipo_impressao")->setChecked(true);
  tela.rbTipoPdfClick();
  EXPECT_NE(tela.cbImpressora->currentText(), QStringLiteral("Impressora da loja"));
  EXPECT_TRUE(tela.cbModeloImpressora->parentWidget()->isHidden());

  // The secondary printer's group opens to 300 and closes to 78.
  const bool sec = tela.Opcoes.at("imprimir_impressora_secundaria")->Ligada();
  tela.lyImprimirImpressoraSecClick();
  EXPECT_EQ(tela.grpImpressoraSec->height(), sec ? 78 : 300);
  EXPECT_EQ(tela.lyImpressoraSecConfig->isHidden(), sec);

  // A click in the SEFAZ time-out or the interval selects the whole text.
  for (const char* chave : {"timeout_sefaz", "intervalo_tempo_sincronizacao_automatica"}) {
    QLineEdit* e = tela.Edits.at(chave);
    e->setText(QStringLiteral("30"));
    e->deselect();
    QTest::mouseClick(e, Qt::LeftButton);
    QTest::qWait(60);
    EXPECT_EQ(e->selectedText(), QStringLiteral("30")) << chave;
  }
}

// With printing to PDF the line spacing's title leaves with its choices, for either printer, as loaded
// (the secondary one is stored as PDF) and as tapped; back to text, both come back.
TEST_F(Configuracao, TheLineSpacingsTitleLeavesWithItsChoices) {
  TFrmConfiguracao tela;
  tela.resize(1024, 768);
  tela.show();
  tela.FrameEnter();
  QList<QLabel*> titulos;
  for (QLabel* l : tela.findChildren<QLabel*>())
    if (l->text() == QStringLiteral("Espaçamento entre linhas")) titulos.push_back(l);
  ASSERT_EQ(titulos.size(), 2);
  // The primary printer's comes first.
  struct Caso {
    const char* chave;
    QWidget* escolhas;
    QLabel* titulo;
  } casos[] = {{"tipo_impressao", tela.lyEspacamento, titulos[0]}, {"tipo_impressao_secundaria", tela.lyEspacamentoSec, titulos[1]}};
  EXPECT_TRUE(tela.lyEspacamentoSec->isHidden());
  EXPECT_TRUE(titulos[1]->isHidden());
  EXPECT_FALSE(titulos[0]->isHidden());
  for (const Caso& c : casos) {
    tela.RadiosUm.at(c.chave)->click();
    EXPECT_TRUE(c.escolhas->isHidden()) << c.chave;
    EXPECT_TRUE(c.titulo->isHidden()) << c.chave;
    tela.RadiosZero.at(c.chave)->click();
    EXPECT_FALSE(c.escolhas->isHidden()) << c.chave;
    EXPECT_FALSE(c.titulo->isHidden()) << c.chave;
  }
}

// A scale port in use is offered as it is: the demonstration scale's link (named by the environment)
// is listed, and a stored device path present on the machine is not marked "(não encontrada)".
TEST_F(Configuracao, AScalePortInUseIsListedAndNotMarkedMissing) {
  kv::scaledev::TBalancaFalsa falsa(2, 1.235);
  const std::string link = kv::test::NewTempDir("balanca-demo") + "/balanca-demo";
  std::filesystem::create_symlink(falsa.Caminho(), link);
  const QString porta = QString::fromStdString(link);
  for (const bool demo : {true, false}) {
    if (demo) setenv("KORVESSA_BALANCA_DEMO", link.c_str(), 1);
    kv::core::Parametros().SetValueByProperty("porta_balanca_ckt", link);
    TFrmConfiguracao tela;
    tela.FrameEnter();
    unsetenv("KORVESSA_BALANCA_DEMO");
    QComboBox* c = tela.cbPortaSerialBalCheckout;
    EXPECT_EQ(c->currentText(), porta) << demo;
    EXPECT_EQ(c->currentData().toString(), porta) << demo;
    EXPECT_EQ(tela.ValoresTela().Parametro("porta_balanca_ckt"), link) << demo;
  }
  setenv("KORVESSA_BALANCA_DEMO", link.c_str(), 1);
  const auto portas = kv::backoffice::PortasSeriaisBalanca();
  unsetenv("KORVESSA_BALANCA_DEMO");
  EXPECT_EQ(std::count(portas.begin(), portas.end(), link), 1);
}

// A serial port's device path wider than its combo in a 1024-pixel window is read whole in the combo's
// hint, and the combo's list opens wide enough for it; the hint follows the selection.
TEST_F(Configuracao, ScalePortPathIsReadWholeAt1024) {
  const QString porta = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3D4-if00-port0");
  kv::core::Parametros().SetValueByProperty("porta_balanca_ckt", porta.toStdString());
  TFrmConfiguracao tela;
  tela.resize(1024, 768);
  tela.show();
  tela.FrameEnter();
  tela.SelecionarAba(4);
  QApplication::processEvents();
  QComboBox* c = tela.cbPortaSerialBalCheckout;
  const QString texto = porta + QStringLiteral(" (não encontrada)");
  ASSERT_EQ(c->currentText(), texto);
  EXPECT_LT(c->width(), c->fontMetrics().horizontalAdvance(texto));  // the combo itself cannot show it
  EXPECT_EQ(c->toolTip(), texto);
  EXPECT_GE(c->view()->minimumWidth(), c->view()->fontMetrics().horizontalAdvance(texto));
  // A picture of the tab with the list open over it.
  c->showPopup();
  QApplication::processEvents();
  QImage img = tela.grab().toImage();
  {
    QPainter p(&img);
    QWidget* lista = c->view()->window();
    p.drawPixmap(tela.mapFromGlobal(lista->mapToGlobal(QPoint(0, 0))), lista->grab());
  }
  c->hidePopup();
  const QString pasta = QString::fromStdString(kv::test::BinaryPath("artifacts/screenshots"));
  QDir().mkpath(pasta);
  EXPECT_TRUE(img.save(pasta + QStringLiteral("/configuracao-porta-longa-1024x768.png")));
  c->setCurrentIndex(0);
  EXPECT_EQ(c->toolTip(), QStringLiteral("COM1"));
}

// Each bar-code model's row shows an illustrative scale label whose EAN-13 reads back as the counter
// reads a label of that model: model 1 carries the total price, model 2 the weight, as the captions
// say. A click on the picture ticks its row.
TEST_F(Configuracao, TheBarCodeModelsShowALabelWhoseCodeCarriesTheirValue) {
  TFrmConfiguracao tela;
  tela.resize(1024, 768);
  tela.show();
  tela.FrameEnter();
  tela.SelecionarAba(4);
  QApplication::processEvents();
  const struct {
    TLinhaOpcao* linha;
    int modelo;
    const char* legenda;
    double total, quantidade;
  } casos[] = {{tela.LyCodBarras1, 1, "O código traz o preço total: R$ 23,87", 23.87, 1},
               {tela.LyCodBarras2, 2, "O código traz o peso: 0,520 kg", 0, 0.52}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.modelo);
    auto* img = c.linha->findChild<QLabel*>(QStringLiteral("imgEtiqueta%1").arg(c.modelo));
    auto* legenda = c.linha->findChild<QLabel*>(QStringLiteral("txtEtiqueta%1").arg(c.modelo));
    ASSERT_TRUE(img && legenda);
    EXPECT_EQ(legenda->text(), QString::fromUtf8(c.legenda));
    const QImage g = img->pixmap().toImage().convertToFormat(QImage::Format_Grayscale8);
    std::vector<uint8_t> lum(static_cast<size_t>(g.width()) * g.height());
    for (int y = 0; y < g.height(); ++y)
      for (int x = 0; x < g.width(); ++x) lum[static_cast<size_t>(y) * g.width() + x] = qGray(g.pixel(x, y));
    ZXing::DecodeHints dicas;
    dicas.setFormats(ZXing::BarcodeFormat::EAN13);
    const auto lido = ZXing::ReadBarcode(ZXing::ImageView(lum.data(), g.width(), g.height(), ZXing::ImageFormat::Lum), dicas);
    ASSERT_TRUE(lido.isValid());
    const QString codigo = QString::fromStdString(lido.text());
    EXPECT_TRUE(codigo.startsWith(QLatin1Char('2'))) << lido.text();
    kv::sale::ConfigCodigoBusca cfg;
    cfg.ModeloCodBarrasBalanca = QString::number(c.modelo);
    const auto r = kv::sale::LerCodigoBusca(codigo, 0, cfg);
    EXPECT_TRUE(r.EtiquetaBalanca);
    EXPECT_EQ(r.Termo, QStringLiteral("12"));
    EXPECT_DOUBLE_EQ(r.ValorTotal, c.total);
    EXPECT_DOUBLE_EQ(r.Quantidade, c.quantidade);
  }
  // A click on model 2's picture ticks model 2 and unticks model 1.
  tela.LyCodBarras1->Ligar(true);
  tela.LyCodBarras2->Ligar(false);
  auto* img2 = tela.LyCodBarras2->findChild<QLabel*>(QStringLiteral("imgEtiqueta2"));
  QTest::mouseClick(img2, Qt::LeftButton, Qt::NoModifier, img2->rect().center());
  EXPECT_TRUE(tela.LyCodBarras2->Ligada());
  EXPECT_FALSE(tela.LyCodBarras1->Ligada());
  tela.hide();
}

TEST_F(Configuracao, TheScreensDialogsAreItsHooks) {
  auto guardados = DialogosConfiguracao();
  QString aberta;
  DialogosConfiguracao().EscolherPasta = [](QWidget*) { return QStringLiteral("/tmp/cargas"); };
  DialogosConfiguracao().AbrirPasta = [&](const QString& p) {
    aberta = p;
    return true;
  };
  DialogosConfiguracao().EscolherBanner = [](QWidget*) { return QStringLiteral("/tmp/banner.gif"); };
  kv::core::Banner().LimparUrl();
  sandbox->ClearLog();
  TFrmConfiguracao tela;
  tela.FrameEnter();
  tela.rcBuscarCaminhoBalRetTap();
  // The confirmed choice replaces the edit's text as the dialog gave it.
  EXPECT_EQ(tela.Edits.at("caminho_arquivo_balanca_ret")->text(), QStringLiteral("/tmp/cargas"));
  {
    // From the keyboard the folder edit takes digits and Backspace only; the picked path stays whole.
    QLineEdit* pasta = tela.Edits.at("caminho_arquivo_balanca_ret");
    pasta->setFocus();
    pasta->end(false);
    QTest::keyClicks(pasta, QStringLiteral("a7/b"));
    EXPECT_EQ(pasta->text(), QStringLiteral("/tmp/cargas7"));
    QTest::keyClick(pasta, Qt::Key_Backspace);
    EXPECT_EQ(pasta->text(), QStringLiteral("/tmp/cargas"));
  }
  tela.btnAbrirCaminhoArqBalTap();
  EXPECT_EQ(aberta, QStringLiteral("/tmp/cargas"));
  // A picture that is not PNG never reaches the server.
  tela.btnImportarBannerTap();
  kv::core::TMyThread::Aguardar(5000);
  EXPECT_TRUE(sandbox->LogOf("/api/v1/Interno/ArquivoGerarUrl").empty());
  EXPECT_EQ(tela.btnImportarBanner->text(), QStringLiteral("Importar"));
  EXPECT_TRUE(tela.btnExcluirBanner->isHidden());
  DialogosConfiguracao() = guardados;
}

TEST_F(Configuracao, LoadFilesAreGeneratedIntoTheFolder) {
  const QString pasta = QDir::tempPath() + QStringLiteral("/kv-carga-teste");
  QDir(pasta).removeRecursively();
  QDir().mkpath(pasta);
  TGeracaoCargaBalanca g;
  g.Modelo = 0;  // Filizola
  g.Pasta = pasta.toStdString() + "/";
  EXPECT_THROW(GerarArquivoBalanca("1", g), ESemProdutosBalanca);
  Exec("insert into produto_unidade (pru_idpk, pru_sigla, pru_descricao) values (1, 'KG', 'QUILO')");
  Exec("insert into produto_categoria (prc_idpk, prc_empresa_idpk, prc_descricao) values (3, 1, 'FRIOS')");
  Exec("insert into produto (pro_idpk, pro_empresa_idpk, pro_codigo_interno, pro_descricao, pro_preco_venda, pro_usa_balanca, "
       "pro_produto_unidade_idpk, pro_produto_categoria_idpk, pro_balanca_validade, pro_balanca_validade_dias) values "
       "(1, 1, '123', 'QUEIJO PRATO', 39.9, 1, 1, 3, 1, 10)");
  const auto arquivos = GerarArquivoBalanca("1", g);
  ASSERT_FALSE(arquivos.empty());
  for (const auto& a : arquivos) EXPECT_TRUE(QFile::exists(QString::fromStdString(a))) << a;
}

// A code or a shelf life the load file cannot hold refuses the whole generation with the load's own
// message (naming the product); nothing is written narrowed to another number.
TEST_F(Configuracao, LoadFileRefusesValuesBeyondItsFields) {
  const QString pasta = QDir::tempPath() + QStringLiteral("/kv-carga-faixa");
  QDir(pasta).removeRecursively();
  QDir().mkpath(pasta);
  TGeracaoCargaBalanca g;
  g.Modelo = 0;
  g.Pasta = pasta.toStdString() + "/";
  Exec("insert into produto_unidade (pru_idpk, pru_sigla, pru_descricao) values (1, 'KG', 'QUILO')");
  const struct {
    const char* codigo;
    const char* dias;
    const char* esperado;
  } casos[] = {
      {"4294967338", "10", "Produto 4294967338 (QUEIJO): Codigo grande demais para a balança"},
      {"42", "70000", "Produto 42 (QUEIJO): Validade de 70000 dias grande demais para a balança"},
  };
  for (const auto& c : casos) {
    Exec("delete from produto");
    Exec(std::string("insert into produto (pro_idpk, pro_empresa_idpk, pro_codigo_interno, pro_descricao, pro_preco_venda, "
                     "pro_usa_balanca, pro_produto_unidade_idpk, pro_balanca_validade, pro_balanca_validade_dias) values "
                     "(1, 1, ") + c.codigo + ", 'QUEIJO', 39.9, 1, 1, 1, " + c.dias + ")");
    try {
      GerarArquivoBalanca("1", g);
      ADD_FAILURE() << c.codigo << " " << c.dias;
    } catch (const kv::scales::EKrvCargaBal& e) {
      EXPECT_NE(std::string(e.what()).find(c.esperado), std::string::npos) << e.what();
    }
    EXPECT_TRUE(QDir(pasta).entryList(QDir::Files).isEmpty()) << c.codigo;
  }
}

// ------------------------------------------------------------------------------------------- pictures

// Every visible control of the shown tab lies inside the window, and no tab needs a sideways scroll.
void ConferirDentroDaJanela(QWidget* janela, TFrmConfiguracao* tela, const QString& onde) {
  auto* area = qobject_cast<QScrollArea*>(tela->tcConfiguracoes->currentWidget());
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0) << onde.toStdString();
  const QRect janelaRect(QPoint(0, 0), janela->size());
  for (QWidget* w : tela->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(janela) || w->width() == 0) continue;
    if (area->widget()->isAncestorOf(w)) {
      // Inside the scrolled page: sideways only.
      const QPoint p = w->mapTo(area->viewport(), QPoint(0, 0));
      EXPECT_TRUE(p.x() >= 0 && p.x() + w->width() <= area->viewport()->width() + 1)
          << onde.toStdString() << ": " << w->objectName().toStdString() << " " << w->metaObject()->className();
    } else if (!tela->tcConfiguracoes->isAncestorOf(w)) {
      const QRect r(w->mapTo(janela, QPoint(0, 0)), w->size());
      EXPECT_TRUE(janelaRect.contains(r)) << onde.toStdString() << ": " << w->objectName().toStdString();
    }
  }
}

}  // namespace

TEST_F(Configuracao, Screenshots) {
  kv::shell::RegisterShellScreens();
  RegisterBackofficeScreens();
  Exec("insert into financeiro_conta (fco_idpk, fco_empresa_idpk, fco_tipo, fco_descricao) values (10, 1, 'C', 'Caixa Frente de Loja')");
  Exec("insert into financeiro_conta (fco_idpk, fco_empresa_idpk, fco_tipo, fco_descricao) values (11, 1, 'C', 'Caixa Padaria')");
  Exec("insert into financeiro_conta (fco_idpk, fco_empresa_idpk, fco_tipo, fco_descricao) values (20, 1, 'B', 'Banco do Brasil')");
  Exec("delete from financeiro_banco_pos");
  Exec("insert into financeiro_banco_pos (fbp_idpk, fbp_empresa_idpk, fbp_status, fbp_descricao, fbp_auth_email, fbp_auth_senha) "
       "values (1, 1, 2, 'Maquininha Caixa 01', 'pos1@mercadoexemplo.com.br', 'pos1')");
  kv::core::Empresa().AlterarConfiguracoes([](kv::core::TConfiguracoes& c) { c.ContaCaixaIpdk = "10"; });
  AdicionarAtualizarAdquirente("CIELO", "20", "7");
  const QString pasta = QString::fromStdString(kv::test::BinaryPath("artifacts/screenshots"));
  QDir().mkpath(pasta);
  struct Tamanho {
    QSize t;
    bool menuAberto;
    const char* sufixo;
  } tamanhos[] = {{QSize(1024, 768), true, "1024x768"},
                  {QSize(1024, 768), false, "1024x768-menu-recolhido"},
                  {QSize(1366, 768), true, "1366x768"},
                  {QSize(1920, 1080), true, "1920x1080"}};
  const char* abas[] = {"impressao", "fiscal", "financeiro", "formas-pagamento", "balanca", "sincronizacao", "geral"};
  for (const auto& tam : tamanhos) {
    SCOPED_TRACE(tam.sufixo);
    auto janela = std::make_unique<kv::shell::TFrmBackGround>();
    janela->resize(tam.t);
    janela->show();
    ASSERT_TRUE(Esperar([&] { return janela->Route() != nullptr; }));
    janela->ExibirUsuario(QStringLiteral("Ana Operadora"), QStringLiteral("ana@mercadoexemplo.com.br"));
    janela->MenuVisivel(true);
    if (!tam.menuAberto && janela->MenuExpandido()) janela->AlternarMenu();
    if (tam.menuAberto && !janela->MenuExpandido()) janela->AlternarMenu();
    janela->Route()->Open("ROUTE/CONFIGURACAO", nullptr);
    QApplication::processEvents();
    auto f = janela->Route()->ActiveFrame();
    ASSERT_TRUE(f && f->getRoute() == "ROUTE/CONFIGURACAO");
    auto* tela = dynamic_cast<TFrmConfiguracao*>(f->getReference());
    ASSERT_NE(tela, nullptr);
    for (int i = 0; i < 7; ++i) {
      tela->SelecionarAba(i);
      Esperar([] { return false; }, 150);
      ConferirDentroDaJanela(janela.get(), tela, QString::fromUtf8(abas[i]) + QStringLiteral(" ") + QString::fromUtf8(tam.sufixo));
      const QImage img = janela->grab().toImage();
      EXPECT_TRUE(img.save(pasta + QStringLiteral("/configuracao-%1-%2.png").arg(QString::fromUtf8(abas[i]), QString::fromUtf8(tam.sufixo))));
      // The end of the long tabs: the acquirer cards, the bar-code models' labels.
      if (i == 2 || i == 4) {
        auto* area = qobject_cast<QScrollArea*>(tela->tcConfiguracoes->currentWidget());
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        Esperar([] { return false; }, 50);
        EXPECT_TRUE(janela->grab().toImage().save(
            pasta + QStringLiteral("/configuracao-%1-fim-%2.png").arg(QString::fromUtf8(abas[i]), QString::fromUtf8(tam.sufixo))));
      }
    }
    // The disabled controls say why.
    EXPECT_FALSE(tela->btnStatusServico->isEnabled());
    EXPECT_FALSE(tela->btnStatusServico->toolTip().isEmpty());
    janela->hide();
  }
}

// ------------------------------------------------------------------------------- kills and restarts
//
// A child process (this test binary again) opens the suite's database and is killed with SIGKILL at
// a step of the settings save; the parent then opens the database as the program's start does and
// checks what the kill left.

namespace {

// The child: saves the settings and kills itself at the step named by the environment.
TEST(ConfiguracaoFilho, AteEtapa) {
  const char* pasta = std::getenv("KV_CONFIG_PASTA");
  if (!pasta) GTEST_SKIP() << "runs only as the child of the kill tests";
  const std::string etapa = std::getenv("KV_CONFIG_ETAPA");
  DM().SetDataFolder(pasta);
  DM().CreateDB();
  kv::core::Parametros().LoadJsonArr(Str("select sip_dados from sistema_integrado_parametro where sip_idpk = -1"));
  kv::core::Parametros().LoadParams(Str("select dados_calculados from sistema_integrado_parametro where sip_idpk = -1"));
  TConfiguracaoTela t = LerConfiguracoes("1");
  t.Parametros["timeout_sefaz"] = "45";
  t.EmpresaImpressao["emi_nome_fantasia"] = "Depois";
  t.UsarDadosEmpresaImpressao = true;
  const int passo = std::stoi(etapa);
  AntesPassoGravacao() = [passo](int n) {
    if (n == passo) raise(SIGKILL);
  };
  GravarConfiguracoes("1", "7", t);
  ADD_FAILURE() << "not killed at " << etapa;
}

using kv::test::Gfix;

// Runs the child at `etapa` with the database released by this process, then opens it again as the
// program's start does.
void MatarFilhoERetomar(const std::string& etapa) {
  DM().AlternarConexoes(true);
  const int status = kv::test::RodarFilho("ConfiguracaoFilho.AteEtapa", {{"KV_CONFIG_PASTA", DM().GetDataFolder()},
                                                                         {"KV_CONFIG_ETAPA", etapa}});
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child was not killed at " << etapa;
  DM().CreateDB();
  DM().AlternarConexoes(false);
  DM().PermitirSincronizacaoAutomatica = true;
}

// gfix of the live database, released for it meanwhile.
std::string GfixDoBanco() {
  DM().AlternarConexoes(true);
  const std::string r = Gfix(DM().DatabasePath());
  DM().AlternarConexoes(false);
  DM().PermitirSincronizacaoAutomatica = true;
  return r;
}

}  // namespace

TEST_F(Configuracao, ASettingsSaveKilledAtAnyStepIsWholeOrAbsentAtTheRestart) {
  Exec("insert into empresa_impressao (empresa_idpk, emi_nome_fantasia) values (1, 'Antes')");
  // The company's general row, which the company's load requires.
  Exec("insert into sistema_integrado_parametro (sip_idpk, sip_empresa_idpk, sip_dispositivo_sistema_integrado_idpk, sip_dados, "
       "dados_calculados, sincronizacao) select -2, 1, sip_dispositivo_sistema_integrado_idpk, sip_dados, dados_calculados, 0 "
       "from sistema_integrado_parametro where sip_idpk = -1");
  const std::string antes = Estado();
  for (int passo = 1; passo <= 5; ++passo) {
    SCOPED_TRACE(passo);
    MatarFilhoERetomar(std::to_string(passo));
    const bool gravado = passo == 5;
    if (!gravado) EXPECT_EQ(Estado(), antes);
    EXPECT_EQ(Str("select emi_nome_fantasia from empresa_impressao"), gravado ? "Depois" : "Antes");
    EXPECT_EQ(Str("select usar_dados_empresa_impressao from config where empresa_idpk = 1"), gravado ? "1" : "0");
    EXPECT_EQ(Str("select sincronizacao from sistema_integrado_parametro where sip_idpk = -1"), gravado ? "1" : "0");
    // The company's load reads what is stored, with nothing to report.
    std::vector<std::string> avisos;
    kv::core::DefinirExibidorToast([&](const std::string& t, const std::string&, const std::string&, int) { avisos.push_back(t); });
    kv::core::Empresa().PreencherParametros();
    kv::core::DefinirExibidorToast(nullptr);
    EXPECT_TRUE(avisos.empty()) << avisos.front();
    EXPECT_EQ(kv::core::Parametros().GetValueByProperty("timeout_sefaz"), gravado ? "45" : "12");
    EXPECT_EQ(GfixDoBanco(), "");
  }
}

// ------------------------------------------------------------------------- backup and reset, mended

// A frozen state that no copy holds (whatever left it) is ended by the next backup too, and a copy
// that cannot be made says so in Portuguese.
TEST_F(Configuracao, ABackupEndsAFrozenStateNoCopyHoldsAndSpeaksPortuguese) {
  kv::core::DefinirEnvioBackup(nullptr);
  Exec("alter database begin backup");
  ASSERT_EQ(Num("select mon$backup_state from mon$database"), 1);
  const TAvisoConfiguracao a = EfetuarBackupBanco();
  EXPECT_TRUE(a.Texto.isEmpty()) << a.Texto.toStdString();
  EXPECT_EQ(Num("select mon$backup_state from mon$database"), 0);

  // No room for the copy: the folder is a file.
  const std::string banco = DM().DatabasePath();
  const QString pasta = QFileInfo(QString::fromStdString(banco)).absolutePath() + QStringLiteral("/backup");
  QDir(pasta).removeRecursively();
  {
    QFile f(pasta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  const TAvisoConfiguracao b = EfetuarBackupBanco();
  QFile::remove(pasta);
  EXPECT_EQ(b.Tipo, QStringLiteral("erro"));
  EXPECT_TRUE(b.Texto.startsWith(QStringLiteral("Não foi possível efetuar o backup!"))) << b.Texto.toStdString();
  EXPECT_FALSE(b.Texto.contains(QStringLiteral("backup mode"))) << b.Texto.toStdString();
  EXPECT_EQ(Num("select mon$backup_state from mon$database"), 0);
}

// Once the reset deleted the data the program ends, whatever is answered: the restart notice's "Ok"
// ends it without the closing question (whose "Não" would leave it running on a deleted database).
TEST_F(Configuracao, AfterTheResetTheProgramEndsWithoutTheClosingQuestion) {
  if (!kv::test::NoProcessoProprio()) return;  // the program ends, its database deleted
  kv::shell::RegisterShellScreens();
  RegisterBackofficeScreens();
  Exec("update sistema_integrado_parametro set sincronizacao = 0");
  kv::shell::TFrmBackGround janela;
  janela.resize(1366, 768);
  janela.show();
  ASSERT_TRUE(Esperar([&] { return janela.Route() != nullptr; }));
  kv::shell::LigarServicos(janela);
  kv::core::DefinirEnvioBackup(nullptr);
  janela.Route()->Open("ROUTE/CONFIGURACAO", nullptr);
  QApplication::processEvents();
  auto* tela = dynamic_cast<TFrmConfiguracao*>(janela.Route()->ActiveFrame()->getReference());
  ASSERT_NE(tela, nullptr);
  auto* mensagem = janela.MensagemPergunta();
  tela->btnResetarPdvTap();
  ASSERT_TRUE(Esperar([&] { return mensagem->isVisible() && mensagem->EhPergunta(); }));
  ASSERT_TRUE(mensagem->Mensagem().startsWith(QStringLiteral("Deseja realmente resetar"))) << mensagem->Mensagem().toStdString();
  mensagem->ActSim();
  ASSERT_TRUE(Esperar([&] { return mensagem->isVisible() && !mensagem->EhPergunta(); }));
  EXPECT_EQ(mensagem->Mensagem(), QStringLiteral("Reabra o Korvessa para logar novamente..."));
  EXPECT_TRUE(kv::core::BancoApagado());

  // "Ok" on the notice, inside the program's own event loop; a closing question is answered "Não".
  bool perguntou = false;
  QTimer vigia;
  QObject::connect(&vigia, &QTimer::timeout, [&] {
    if (!janela.Fechando() && mensagem->isVisible() && mensagem->EhPergunta()) {
      perguntou = true;
      mensagem->ActNao();
    }
  });
  vigia.start(20);
  QTimer::singleShot(0, [&] { mensagem->Tecla(Qt::Key_Return); });
  QTimer::singleShot(8000, [] { qApp->exit(1); });
  const int saida = qApp->exec();
  EXPECT_EQ(saida, 0) << "the program did not end";
  EXPECT_FALSE(perguntou);
  EXPECT_TRUE(janela.Fechando());
  EXPECT_FALSE(janela.isVisible());
}
