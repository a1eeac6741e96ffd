#include <QRegularExpression>
#include <filesystem>
#include <set>
#include <stdexcept>

#include "core/classe_empresa.h"
#include "core/classe_usuario.h"
#include "core/migrations.h"
#include "core/registro_excecao.h"
#include "core/tag_manipulador.h"
#include "core/resource_device.h"
#include "core/resource_json.h"
#include "servicos_fixture.h"

using namespace kv;
using namespace kv::core;

namespace {

class ErroTeste : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::vector<Json> Rows(test::ServicosDb& t) {
  auto q = CriarQuery(&DM().conexaoLeitura, nullptr, "");
  q->Open("select sincronizacao, idpk, err_origem, err_conteudo, err_ultima_alteracao from erro");
  std::vector<Json> out;
  for (q->First(); !q->Eof(); q->Next()) {
    Json row = Json::object();
    row["sincronizacao"] = q->Fields(0).AsInteger();
    row["idpk"] = q->Fields(1).AsString();
    row["err_origem"] = q->Fields(2).AsInteger();
    row["texto"] = q->Fields(3).AsString();
    row["conteudo"] = Json::parse(q->Fields(3).AsString());
    row["quando"] = q->Fields(4).IsNull() ? "" : "ok";
    out.push_back(row);
  }
  return out;
}

const Json* ByFuncao(const std::vector<Json>& rows, const std::string& funcao) {
  for (const auto& r : rows)
    if (r["conteudo"]["funcao"] == funcao) return &r;
  return nullptr;
}

class LogDeErros : public test::ServicosDb {};

}  // namespace

TEST_F(LogDeErros, EachLoggedFailureBecomesOneRowMarkedForUpload) {
  // Nothing loaded yet, whatever an earlier test of this program left open.
  Empresa().AlterarDadosEmpresa([](TDadosEmpresa& d) { d = TDadosEmpresa{}; });
  Usuario().LimparUsuario();
  DefinirProvedorTelaAtiva([] { return std::string("FrmVendaPdv"); });
  DM().RegistrarExcecao(ErroTeste("Falha na operação"), "FuncoesCaixa/MontagemImpressaoCaixa", "", R"({"ven_idpk":7})");
  DM().RegistrarExcecao(std::runtime_error(""), "ComFrame", "classe.venda", "abc");
  DM().RegistrarErroSincronizacao("Venda recusada: preço", "EnviarVendas");
  ASSERT_TRUE(TMyThread::Aguardar(10000));
  DefinirProvedorTelaAtiva({});

  const auto rows = Rows(*this);
  ASSERT_EQ(rows.size(), 3u);
  std::set<std::string> ids;
  for (const auto& r : rows) {
    EXPECT_EQ(r["sincronizacao"], 1);
    EXPECT_EQ(r["err_origem"], 3);
    EXPECT_EQ(r["quando"], "ok");
    const std::string id = r["idpk"];
    EXPECT_EQ(id.size(), 32u);
    ids.insert(id);
    for (unsigned char c : r["texto"].get<std::string>()) EXPECT_LT(c, 128);
  }
  EXPECT_EQ(ids.size(), 3u);

  const Json* first = ByFuncao(rows, "FuncoesCaixa/MontagemImpressaoCaixa");
  ASSERT_NE(first, nullptr);
  const Json& doc = (*first)["conteudo"];
  std::vector<std::string> keys;
  for (auto it = doc.begin(); it != doc.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"versao", "empresa_idpk", "empresa_nome", "usuario_idpk", "device_token",
                                            "funcao", "tipo_excessao", "erro", "frame_erro", "data_hora",
                                            "objeto_erro"}));
  EXPECT_EQ(doc["versao"], std::to_string(PegarVersaoAplicativo()));
  EXPECT_EQ(doc["empresa_idpk"], "");  // nothing loaded yet
  EXPECT_EQ(doc["usuario_idpk"], "");
  EXPECT_FALSE(doc["device_token"].get<std::string>().empty());
  EXPECT_EQ(doc["tipo_excessao"], "ErroTeste");
  EXPECT_EQ(doc["erro"], "Falha na operação");
  EXPECT_NE((*first)["texto"].get<std::string>().find("opera\\u00e7\\u00e3o"), std::string::npos);
  EXPECT_EQ(doc["frame_erro"], "FrmVendaPdv");
  EXPECT_EQ(doc["objeto_erro"], Json::parse(R"({"ven_idpk":7})"));
  EXPECT_TRUE(QRegularExpression("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d$")
                  .match(QString::fromStdString(doc["data_hora"].get<std::string>()))
                  .hasMatch());

  const Json& second = (*ByFuncao(rows, "ComFrame"))["conteudo"];
  EXPECT_EQ(second["frame_erro"], "classe.venda");
  EXPECT_EQ(second["erro"], "");
  EXPECT_EQ(second["objeto_erro"], "abc");

  const Json& sync = (*ByFuncao(rows, "EnviarVendas"))["conteudo"];
  keys.clear();
  for (auto it = sync.begin(); it != sync.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"versao", "empresa_idpk", "empresa_nome", "usuario_idpk", "device_token",
                                            "funcao", "erro", "data_hora"}));
  EXPECT_EQ(sync["erro"], "Venda recusada: preço");
}

// A work's own failure is dropped (its caller reports it); one escaping a completion on the main
// thread, which would end the program, is logged instead.
TEST_F(LogDeErros, AnExceptionEscapingAWorkIsDroppedOneEscapingACompletionIsLogged) {
  bool completed = false;
  TMyThread::Anonymous([] { throw std::runtime_error("no trabalho"); }, [&] { completed = true; });
  TMyThread::Anonymous([] {}, [] { throw std::runtime_error("na conclusão"); });
  ASSERT_TRUE(TMyThread::Aguardar(10000));
  ASSERT_TRUE(TMyThread::Aguardar(10000));  // the log's own worker
  EXPECT_TRUE(completed);
  const auto rows = Rows(*this);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["conteudo"]["funcao"], "ApplicationException");
  EXPECT_EQ(rows[0]["conteudo"]["erro"], "na conclusão");
}

TEST_F(LogDeErros, AFailedWriteNeverReachesTheCaller) {
  DM().DataModuleDestroy();  // connections closed: the worker's insert fails
  EXPECT_NO_THROW(DM().RegistrarExcecao(std::runtime_error("x"), "SemBanco", "t"));
  EXPECT_TRUE(TMyThread::Aguardar(10000));
}

// A device token that cannot be read (here the file's name is taken by a folder) costs the log row only
// its token: the caller, often itself a failure handler, is never thrown at, and the row is written.
TEST_F(LogDeErros, AnUnreadableDeviceTokenLeavesTheTokenEmptyAndTheRowWritten) {
  const std::string arquivo = PegarDiretorioAplicacao() + "deviceToken.txt";
  std::filesystem::remove(arquivo);
  ASSERT_TRUE(std::filesystem::create_directory(arquivo));
  EXPECT_NO_THROW(DM().RegistrarExcecao(std::runtime_error("sem token"), "SemToken", "t"));
  EXPECT_NO_THROW(DM().RegistrarErroSincronizacao("Recusada", "SemTokenSinc"));
  ASSERT_TRUE(TMyThread::Aguardar(10000));
  std::filesystem::remove(arquivo);
  const auto rows = Rows(*this);
  for (const char* funcao : {"SemToken", "SemTokenSinc"}) {
    const Json* r = ByFuncao(rows, funcao);
    ASSERT_NE(r, nullptr) << funcao;
    EXPECT_EQ((*r)["conteudo"]["device_token"], "") << funcao;
  }
}

// A program that closes right after a failure (or a short test process) still writes its log rows,
// and no writer finds the connections torn down under it.
TEST_F(LogDeErros, ClosingTheDataModuleWaitsForTheRowsStillBeingWritten) {
  for (int i = 0; i < 5; ++i) DM().RegistrarExcecao(std::runtime_error("ao fechar"), "AoFechar", "t");
  DM().DataModuleDestroy();
  EXPECT_EQ(LogsPendentes(), 0);
  DM().CreateDB();
  EXPECT_EQ(Rows(*this).size(), 5u);
  EXPECT_TRUE(AguardarLogsPendentes(0));
  EXPECT_TRUE(TMyThread::Aguardar(10000));
}

TEST_F(LogDeErros, ANewerStoredDatabaseVersionIsKeptAndLoggedWithBothNumbers) {
  CriarQuery(&DM().conexaoEscrita, nullptr, "delete from versao_app");
  CriarQuery(&DM().conexaoEscrita, nullptr, "insert into versao_app (versao_bd) values ('300000000')");
  AtualizarVersaoBanco(DM(), 100000000, nlohmann::json::array());
  EXPECT_EQ(VersaoBancoArmazenada(DM()), 300000000);
  ASSERT_TRUE(TMyThread::Aguardar(10000));
  const auto rows = Rows(*this);
  const Json* aviso = ByFuncao(rows, "VersaoBancoMaisNova");
  ASSERT_NE(aviso, nullptr);
  const std::string texto = (*aviso)["conteudo"].dump();
  EXPECT_NE(texto.find("300000000"), std::string::npos) << texto;
  EXPECT_NE(texto.find("100000000"), std::string::npos) << texto;
  // The same program on the same database again: nothing changes and nothing new is written.
  AtualizarVersaoBanco(DM(), 300000000, nlohmann::json::array());
  EXPECT_EQ(VersaoBancoArmazenada(DM()), 300000000);
}

// A wrapped handler's failure is logged under its own tag and unit and stops there; one that
// succeeds logs nothing. Signal arguments reach a handler that takes them.
TEST_F(LogDeErros, AWrappedHandlerLogsItsFailureUnderItsTagAndGoesOn) {
  int recebido = 0;
  auto comArgumento = ComTag("lbProdutosKeyDown", "UFrmProdutoSelecionar", [&](int tecla) { recebido = tecla; });
  comArgumento(13);
  EXPECT_EQ(recebido, 13);
  auto semArgumento = ComTag("btnAdicionarTap", "UFrmVendaProdutoAdicional", [] { throw ErroTeste("sem grupo"); });
  EXPECT_NO_THROW(semArgumento(true));  // a clicked(bool) signal: the handler takes nothing
  EXPECT_FALSE(ExecutarComTag("ExibirBanner", "UFrmVendaPdv", [] { throw 7; }));
  EXPECT_TRUE(ExecutarComTag("Nada", "U", [] {}));
  ASSERT_TRUE(TMyThread::Aguardar(10000));
  const auto rows = Rows(*this);
  ASSERT_EQ(rows.size(), 2u);
  const Json* falha = ByFuncao(rows, "btnAdicionarTap");
  ASSERT_NE(falha, nullptr);
  EXPECT_EQ((*falha)["conteudo"]["erro"], "sem grupo");
  EXPECT_EQ((*falha)["conteudo"]["frame_erro"], "UFrmVendaProdutoAdicional");
  ASSERT_NE(ByFuncao(rows, "ExibirBanner"), nullptr);
}

// A transaction that cannot start reaches the caller without a log row; a failing procedure is logged
// when asked and rolled back.
TEST_F(LogDeErros, ATransactionThatCannotStartIsNotLoggedAFailingProcedureIs) {
  db::Connection semBanco;
  db::Transaction t(semBanco);
  bool rodou = false;
  EXPECT_ANY_THROW(DM().ExecInTransaction(t, [&] { rodou = true; }, true));
  EXPECT_FALSE(rodou);
  EXPECT_THROW(DM().ExecInTransaction(DM().transacaoEscrita, [] { throw ErroTeste("dentro"); }, true), ErroTeste);
  EXPECT_FALSE(DM().transacaoEscrita.Active());
  ASSERT_TRUE(TMyThread::Aguardar(10000));
  ASSERT_TRUE(TMyThread::Aguardar(10000));  // the log's own worker
  int registros = 0;
  for (const Json& r : Rows(*this))
    if (r["conteudo"]["funcao"] == "ExecInTransaction") {
      ++registros;
      EXPECT_EQ(r["conteudo"]["erro"], "dentro");
    }
  EXPECT_EQ(registros, 1);
}

// Database messages hold line breaks: the log's document writes them, and tabs, as four-digit \u
// escapes like every other character below 32, never as \n or \t.
TEST_F(LogDeErros, LineBreaksAndTabsAreWrittenAsUnicodeEscapes) {
  DM().RegistrarExcecao(ErroTeste("linha 1\r\nlinha 2\tfim ã"), "QuebraDeLinha", "UDataModule");
  ASSERT_TRUE(TMyThread::Aguardar(10000));
  ASSERT_TRUE(TMyThread::Aguardar(10000));  // the log's own worker
  const auto rows = Rows(*this);
  const Json* r = ByFuncao(rows, "QuebraDeLinha");
  ASSERT_NE(r, nullptr);
  const std::string texto = (*r)["texto"];
  EXPECT_NE(texto.find("linha 1\\u000d\\u000alinha 2\\u0009fim \\u00e3"), std::string::npos) << texto;
  EXPECT_EQ(texto.find("\\n"), std::string::npos) << texto;
  EXPECT_EQ((*r)["conteudo"]["erro"], "linha 1\r\nlinha 2\tfim ã");
}
