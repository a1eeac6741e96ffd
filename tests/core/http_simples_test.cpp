/*
 * Runs the HTTP helpers against real servers on the loopback address, so status codes, broken
 * bodies, silence, cancellation and redirects are met as they occur on a connection. The fixture
 * starts a plain server on its own thread for each test, and the TLS test adds a second one beside
 * it. Results come back in an HttpResposta, where a finished exchange and a successful one are
 * separate facts. Several tests bound the elapsed time, since ending a transfer promptly is part
 * of what they check. One case reads the company's device from a login document instead and needs
 * no server.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "core/arquivos.h"
#include "core/dispositivo_empresa.h"
#include "core/download.h"
#include "core/http_simples.h"
#include "core/transferencias.h"
#include "support/processo_filho.h"
#include "support/servidor_tls.h"
#include "support/test_env.h"

using namespace kv::core;
namespace fs = std::filesystem;

namespace {

// Each test gets a fresh server on a free port. The listener runs on its own thread, and SetUp
// waits until it is running so that the first request cannot arrive too early.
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
        // Returning false aborts the response, so the client sees the connection end after 7 of
        // the promised 100000 bytes.
        if (offset > 0) return false;
        sink.write("parcial", 7);
        return true;
      });
    });
    server_.Post("/eco", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.get_header_value("Content-Type") + "|" + req.get_header_value("X-Teste") + "|" + req.body,
                      "text/plain");
    });
    // Keeps sending a byte every 300 ms for three seconds: slow, never silent.
    server_.Get("/lento.txt", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
        // The offset counts the bytes already sent, one per call, so the body ends after ten of
        // them.
        if (offset >= 10) {
          sink.done();
          return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sink.write("x", 1);
        return true;
      });
    });
    // Says nothing for a long time.
    server_.Get("/mudo.txt", [this](const httplib::Request&, httplib::Response& res) {
      // Silent for up to 200 x 50 ms, about ten seconds, but parar_ is polled so that tearing down
      // does not have to wait that long.
      for (int i = 0; i < 200 && !parar_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      res.set_content("tarde", "text/plain");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void TearDown() override {
    // Must be raised before the join: a handler still sleeping for /mudo.txt would otherwise hold
    // the server thread until its loop ran out.
    parar_ = true;
    server_.stop();
    thread_.join();
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  // Written by the test's thread and read by the server's handler threads, hence atomic.
  std::atomic<bool> parar_{false};
};

double Segundos(std::chrono::steady_clock::time_point desde) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - desde).count();
}

}  // namespace

TEST_F(LoopbackServer, GetAndPost) {
  const HttpResposta ok = HttpGet(Url("/arquivo.txt"));
  EXPECT_TRUE(ok.Sucesso());
  EXPECT_EQ(ok.conteudo, "conteúdo");
  const HttpResposta missing = HttpGet(Url("/ausente.txt"));
  // A 404 is still a completed exchange: concluida says that an answer arrived, Sucesso also
  // judges its status.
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
  // The folder "a" does not exist yet; the download creates it.
  EXPECT_TRUE(HttpBaixarArquivo(Url("/arquivo.txt"), dir + "/a/arquivo.txt").Sucesso());
  EXPECT_EQ(LerArquivoTexto(dir + "/a/arquivo.txt"), "conteúdo");

  const HttpResposta notFound = HttpBaixarArquivo(Url("/ausente.txt"), dir + "/ausente.txt");
  EXPECT_FALSE(notFound.Sucesso());
  EXPECT_FALSE(fs::exists(dir + "/ausente.txt"));

  // The shared download gives false for a refused answer, with its status as the reason.
  std::string erro;
  EXPECT_FALSE(BaixarArquivoSilencioso(Url("/ausente.txt"), dir + "/ausente.txt", &erro));
  EXPECT_EQ(erro, "HTTP 404");
  EXPECT_FALSE(fs::exists(dir + "/ausente.txt"));

  // A failed download over an older copy leaves the older copy as it was.
  std::ofstream(dir + "/cortado.bin") << "antigo";
  EXPECT_FALSE(HttpBaixarArquivo(Url("/cortado.bin"), dir + "/cortado.bin").Sucesso());
  EXPECT_EQ(LerArquivoTexto(dir + "/cortado.bin"), "antigo");
  // Counting the entries also shows that no partial or temporary file stays behind after the
  // failures.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);  // a/ and cortado.bin
}

TEST(HttpSimples, UnreachableHostIsAFailureWithAReason) {
  HttpOpcoes o;
  o.conexaoTimeoutMs = 2000;
  o.respostaTimeoutMs = 2000;
  // Nothing is expected to listen on port 1, so the connection itself fails and concluida stays
  // false, unlike the 404 case.
  const HttpResposta r = HttpGet("http://127.0.0.1:1/", o);
  EXPECT_FALSE(r.concluida);
  EXPECT_FALSE(r.Sucesso());
  EXPECT_FALSE(r.erro.empty());
  // Escaping works on UTF-8 bytes, so the last letter becomes two escapes, and a space becomes
  // %20, not a plus sign.
  EXPECT_EQ(CodificarUrl("a b&ç"), "a%20b%26%C3%A7");
}

// Ids match whether the JSON holds them as text or as numbers. Company 1 has two entries, "1" with
// device 10 and 1 with device 11, and the earlier one wins. An unknown company or broken JSON
// gives an empty result.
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
  // The cache path is global to the process, so it is cleared again; without it the lookup finds
  // no device.
  DefinirArquivoLoginCache("");
  EXPECT_EQ(DispositivoDaEmpresa("1"), "");
}

// The limit applies to the gap between bytes, not to the whole transfer: ten bytes 300 ms apart
// take about 3 s and pass under a 1000 ms limit, while an answer that sends nothing is given up.
TEST_F(LoopbackServer, SilenceIsBoundedButASlowAnswerThatKeepsComingIsNot) {
  HttpOpcoes o;
  o.respostaTimeoutMs = 1000;
  auto inicio = std::chrono::steady_clock::now();
  const HttpResposta lento = HttpGet(Url("/lento.txt"), o);
  EXPECT_TRUE(lento.Sucesso()) << lento.erro;
  EXPECT_EQ(lento.conteudo, std::string(10, 'x'));
  EXPECT_GT(Segundos(inicio), 2.5);

  inicio = std::chrono::steady_clock::now();
  const HttpResposta mudo = HttpGet(Url("/mudo.txt"), o);
  EXPECT_FALSE(mudo.Sucesso());
  EXPECT_LT(Segundos(inicio), 3.0);
  EXPECT_NE(mudo.erro.find("Tempo limite"), std::string::npos) << mudo.erro;
}

TEST_F(LoopbackServer, ACancelOfTheThreadsOperationEndsItsTransferAtOnce) {
  auto sinal = std::make_shared<std::atomic<bool>>(false);
  std::thread cancelar([sinal] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    *sinal = true;
  });
  const auto inicio = std::chrono::steady_clock::now();
  HttpResposta r;
  {
    // The guard ties the flag to transfers made by this thread while it is in scope. The inner
    // block ends that link before the later request, which must succeed even though the flag is
    // still true.
    TCancelamentoTransferencias guarda(sinal);
    r = HttpGet(Url("/mudo.txt"));
  }
  cancelar.join();
  EXPECT_FALSE(r.Sucesso());
  EXPECT_LT(Segundos(inicio), 2.0);
  EXPECT_EQ(r.erro, "Transferência interrompida");
  // Another thread's transfers and this thread's later ones go on.
  EXPECT_TRUE(HttpGet(Url("/arquivo.txt")).Sucesso());
}

TEST_F(LoopbackServer, TheProgramsCloseEndsEveryTransferInFlightAndLater) {
  // Closing transfers lasts for the rest of the process, as the final request shows, so the body
  // must not run where other tests still need HTTP.
  if (!kv::test::NoProcessoProprio()) return;
  HttpResposta r;
  std::thread t([&] { r = HttpGet(Url("/mudo.txt")); });
  // Gives the other thread time to have its request waiting on the silent page, so the close meets
  // a transfer in flight.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto inicio = std::chrono::steady_clock::now();
  EncerrarTransferencias();
  t.join();
  EXPECT_LT(Segundos(inicio), 2.0);
  EXPECT_FALSE(r.Sucesso());
  EXPECT_FALSE(HttpGet(Url("/arquivo.txt")).Sucesso());
}

using kv::test::ServidorTls;

TEST_F(LoopbackServer, RedirectsNeverLeaveHttpsAndARefusedCertificateIsNamed) {
  ServidorTls tls;
  ASSERT_TRUE(tls.Iniciar());
  int baixados = 0;
  server_.Get("/pacote.zip", [&](const httplib::Request&, httplib::Response& res) {
    ++baixados;
    res.set_content("PK", "application/zip");
  });
  const std::string plano = Url("/pacote.zip");
  tls.server->Get("/para-http", [plano](const httplib::Request&, httplib::Response& res) { res.set_redirect(plano); });
  tls.server->Get("/para-https", [&tls](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(tls.Url("/final"));
  });
  tls.server->Get("/final", [](const httplib::Request&, httplib::Response& res) { res.set_content("seguro", "text/plain"); });

  // Not trusted yet: the refusal is named, never taken for a missing connection.
  const HttpResposta recusado = HttpGet(tls.Url("/final"));
  EXPECT_FALSE(recusado.Sucesso());
  EXPECT_NE(recusado.erro.find("certificado do servidor foi recusado"), std::string::npos) << recusado.erro;

  // Makes the test server's own certificate trusted from here on, so the later failure comes from
  // the redirect and not from the certificate.
  setenv("KORVESSA_CA_BUNDLE", tls.cert.c_str(), 1);
  const HttpResposta seguro = HttpGet(tls.Url("/para-https"));
  EXPECT_TRUE(seguro.Sucesso()) << seguro.erro;
  EXPECT_EQ(seguro.conteudo, "seguro");

  const std::string destino = kv::test::NewTempDir("redir") + "/pacote.zip";
  const HttpResposta baixa = HttpBaixarArquivo(tls.Url("/para-http"), destino);
  EXPECT_FALSE(baixa.Sucesso());
  EXPECT_FALSE(fs::exists(destino));
  // The counter on the plain server proves that the redirect was not followed at all; a missing
  // file alone could also mean that the download was made and then discarded.
  EXPECT_EQ(baixados, 0);
}
