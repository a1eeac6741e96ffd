#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "core/arquivos.h"
#include "core/dispositivo_empresa.h"
#include "core/http_simples.h"
#include "support/test_env.h"

using namespace kv::core;
namespace fs = std::filesystem;

namespace {

class LoopbackServer : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.Get("/arquivo.txt", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("conteúdo", "text/plain");
    });
    server_.Get("/ausente.txt", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("não existe", "text/plain");
    });
    server_.Get("/cortado.bin", [](const httplib::Request&, httplib::Response& res) {
      // Promises 100000 bytes, sends a few and drops the connection.
      res.set_content_provider(100000, "application/octet-stream", [](size_t offset, size_t, httplib::DataSink& sink) {
        if (offset > 0) return false;
        sink.write("parcial", 7);
        return true;
      });
    });
    server_.Post("/eco", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.get_header_value("Content-Type") + "|" + req.get_header_value("X-Teste") + "|" + req.body,
                      "text/plain");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void TearDown() override {
    server_.stop();
    thread_.join();
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace

TEST_F(LoopbackServer, GetAndPost) {
  const HttpResposta ok = HttpGet(Url("/arquivo.txt"));
  EXPECT_TRUE(ok.Sucesso());
  EXPECT_EQ(ok.conteudo, "conteúdo");
  const HttpResposta missing = HttpGet(Url("/ausente.txt"));
  EXPECT_TRUE(missing.concluida);
  EXPECT_FALSE(missing.Sucesso());
  EXPECT_EQ(missing.status, 404);

  HttpOpcoes o;
  o.cabecalhos["X-Teste"] = "sim";
  const HttpResposta eco = HttpPost(Url("/eco"), R"({"a":1})", "application/json", o);
  EXPECT_EQ(eco.conteudo, R"(application/json|sim|{"a":1})");
}

TEST_F(LoopbackServer, OnlyCompleteSuccessfulDownloadsLeaveAFile) {
  const std::string dir = kv::test::NewTempDir("dl");
  EXPECT_TRUE(HttpBaixarArquivo(Url("/arquivo.txt"), dir + "/a/arquivo.txt").Sucesso());
  EXPECT_EQ(LerArquivoTexto(dir + "/a/arquivo.txt"), "conteúdo");

  const HttpResposta notFound = HttpBaixarArquivo(Url("/ausente.txt"), dir + "/ausente.txt");
  EXPECT_FALSE(notFound.Sucesso());
  EXPECT_FALSE(fs::exists(dir + "/ausente.txt"));

  // A failed download over an older copy leaves the older copy as it was.
  std::ofstream(dir + "/cortado.bin") << "antigo";
  EXPECT_FALSE(HttpBaixarArquivo(Url("/cortado.bin"), dir + "/cortado.bin").Sucesso());
  EXPECT_EQ(LerArquivoTexto(dir + "/cortado.bin"), "antigo");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);  // a/ and cortado.bin
}

TEST(HttpSimples, UnreachableHostIsAFailureWithAReason) {
  HttpOpcoes o;
  o.conexaoTimeoutMs = 2000;
  o.respostaTimeoutMs = 2000;
  const HttpResposta r = HttpGet("http://127.0.0.1:1/", o);
  EXPECT_FALSE(r.concluida);
  EXPECT_FALSE(r.Sucesso());
  EXPECT_FALSE(r.erro.empty());
  EXPECT_EQ(CodificarUrl("a b&ç"), "a%20b%26%C3%A7");
}

TEST(DispositivoEmpresa, FirstEntryOfTheCompanyDecides) {
  const std::string login = R"({"usuario_empresa":[
      {"use_empresa_idpk":2,"dispositivo":{"dis_idpk":20}},
      {"use_empresa_idpk":"1","dispositivo":{"dis_idpk":"10"}},
      {"use_empresa_idpk":1,"dispositivo":{"dis_idpk":11}}]})";
  EXPECT_EQ(DispositivoDoLogin(login, "1"), "10");
  EXPECT_EQ(DispositivoDoLogin(login, "2"), "20");
  EXPECT_EQ(DispositivoDoLogin(login, "3"), "");
  EXPECT_EQ(DispositivoDoLogin("{", "1"), "");
  const std::string file = kv::test::NewTempDir("login") + "/login.json";
  SalvarArquivoTexto(file, login);
  DefinirArquivoLoginCache(file);
  EXPECT_EQ(DispositivoDaEmpresa("1"), "10");
  DefinirArquivoLoginCache("");
  EXPECT_EQ(DispositivoDaEmpresa("1"), "");
}
