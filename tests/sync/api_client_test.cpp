// The HTTP client against the sandbox server over loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/test_env.h"
#include "sync/api_config.h"
#include "sync/resource_api.h"
#include "sync/sandbox_fixture.h"

namespace fs = std::filesystem;
using kv::sync::IResponsePtr;
using kv::sync::TApi;
using Json = nlohmann::ordered_json;

namespace {

// Runs the client against one sandbox process shared by the whole suite. SetUp replaces the
// process-wide endpoints and clears the faults and the request log before a test, so entry counts
// and positions such as log[0] cover that test's own requests, and a changed endpoint does not
// reach the next test.
class ApiClientTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { sandbox_ = new kv::test::SandboxProcess(); }
  static void TearDownTestSuite() {
    delete sandbox_;
    sandbox_ = nullptr;
  }
  void SetUp() override {
    kv::sync::ApiEndpoints e;
    e.overrideUrl = sandbox_->BaseUrl();
    kv::sync::SetApiEndpoints(e);
    sandbox_->ClearFaults();
    sandbox_->ClearLog();
  }
  std::string Url(const std::string& path) const { return sandbox_->BaseUrl() + path; }
  static kv::test::SandboxProcess* sandbox_;
};
kv::test::SandboxProcess* ApiClientTest::sandbox_ = nullptr;

// Each row sends one request and compares the query string the sandbox logged. GET, DELETE and
// POST gain the origin parameter, appended with & when a query is already there ("a=1" becomes
// "a=1&software_origem=KorvessaLocal"); PUT and PATCH go out without it.
TEST_F(ApiClientTest, OriginParameterGoesOnlyToServerAddressesAndOnlyForGetDeletePost) {
  struct Case {
    std::string method, path;
    bool otherHost;
    std::string expectedQuery;
  } cases[] = {
      {"GET", "/api/v1/Interno/Test", false, "software_origem=KorvessaLocal"},
      {"GET", "/api/v1/Interno/Test?a=1", false, "a=1&software_origem=KorvessaLocal"},
      {"DELETE", "/api/v1/Interno/Test", false, "software_origem=KorvessaLocal"},
      {"POST", "/api/v1/Interno/Erro?origem=3", false, "origem=3&software_origem=KorvessaLocal"},
      {"PUT", "/api/v1/Interno/Test", false, ""},
      {"PATCH", "/api/v1/Interno/Test", false, ""},
      {"GET", "/api/v1/Interno/Test", true, ""},  // another host: sent unchanged
  };
  for (const auto& c : cases) {
    sandbox_->ClearLog();
    // The name localhost leads to the same sandbox port, so the request is still logged, but the
    // address no longer matches the configured one and must count as another host.
    std::string base = c.otherHost ? "http://localhost:" + std::to_string(sandbox_->port()) : sandbox_->BaseUrl();
    auto api = TApi::New("", 5000, 5000);
    IResponsePtr r;
    std::istringstream empty("");
    if (c.method == "GET") r = api->Get(base + c.path);
    else if (c.method == "DELETE") r = api->Delete(base + c.path);
    else if (c.method == "POST") r = api->Post(base + c.path, Json{{"a", 1}});
    else if (c.method == "PUT") r = api->Put(base + c.path, Json{{"a", 1}});
    else r = api->Patch(base + c.path, empty);
    ASSERT_TRUE(r) << c.method << " " << c.path;
    Json log = sandbox_->Log();
    ASSERT_EQ(log.size(), 1u) << c.method << " " << c.path;
    EXPECT_EQ(log[0]["query"], c.expectedQuery) << c.method << " " << c.path;
  }
}

TEST_F(ApiClientTest, CustomHeadersReplaceTheJsonDefaults) {
  auto plain = TApi::New("", 5000, 5000);
  ASSERT_TRUE(plain->Post(Url("/api/v1/Interno/Erro"), Json{{"x", 1}}));
  auto withHeader = TApi::New("", 5000, 5000);
  // A header with an empty value is dropped, which is why Header() holds one entry below. The one
  // that stays is enough to remove both JSON defaults from the request.
  withHeader->HeaderCustom("Authorization", "Bearer abc").HeaderCustom("Ignorado", "");
  ASSERT_TRUE(withHeader->Post(Url("/api/v1/Interno/Erro"), Json{{"x", 1}}));
  auto defaultAuth = TApi::New("Bearer padrao", 5000, 5000);
  ASSERT_TRUE(defaultAuth->Get(Url("/api/v1/Interno/Test")));

  // Entries follow the order of sending: 0 has no custom header, 1 has the custom Authorization, 2
  // has the authorization given to New.
  Json log = sandbox_->Log();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0]["content_type"], "application/json");
  EXPECT_EQ(log[0]["accept"], "application/json");
  EXPECT_EQ(log[0]["authorization"], "");
  EXPECT_EQ(log[1]["authorization"], "Bearer abc");
  EXPECT_EQ(log[1]["content_type"], "");
  EXPECT_EQ(log[1]["accept"], "");
  EXPECT_EQ(withHeader->Header().size(), 1u);
  EXPECT_EQ(log[2]["authorization"], "Bearer padrao");
}

TEST_F(ApiClientTest, OnlyTwoHundredsAreSuccessButEveryAnswerIsReturned) {
  // 226 is here to show that success is narrower than the whole 2xx range: it is reported as an
  // error just like 404 and 500, while 204 stays silent. In all four cases the caller still gets
  // the response object.
  for (int status : {204, 226, 404, 500}) {
    sandbox_->AddFault({{"path", "/api/v1/interno/test"}, {"kind", "status"}, {"status", status}});
    auto api = TApi::New("", 5000, 5000);
    // Zero is no HTTP status, so it still being there after the call proves the callback did not
    // run.
    int reported = 0;
    std::string text;
    api->SetOnCommunicationError([&](int code, const std::string&, const std::string& err) {
      reported = code;
      text = err;
    });
    auto r = api->Get(Url("/api/v1/Interno/Test"));
    ASSERT_TRUE(r) << status;
    EXPECT_EQ(r->StatusCode(), status);
    if (status == 204) {
      EXPECT_EQ(reported, 0);
    } else {
      EXPECT_EQ(reported, status);
      EXPECT_NE(text.find("Endpoint: "), std::string::npos);
    }
  }
}

TEST_F(ApiClientTest, NoAnswerIsNullNeverAnException) {
  struct Case {
    std::string name;
    std::string url;
    // A null fault leaves the sandbox alone, and an empty url means the sandbox's test address.
    // The first two rows therefore fail before any server answers: nothing is expected to listen
    // on port 1, and .invalid is a reserved top-level domain that does not resolve.
    Json fault;
  } cases[] = {
      {"refused", "http://127.0.0.1:1/api/v1/Interno/Test", Json()},
      {"unresolved", "http://host-que-nao-existe.invalid/x", Json()},
      {"delay", "", {{"path", "/api/v1/interno/test"}, {"kind", "delay"}, {"delay_ms", 4000}}},
      {"hang", "", {{"path", "/api/v1/interno/test"}, {"kind", "hang"}, {"delay_ms", 4000}}},
      {"drop", "", {{"path", "/api/v1/interno/test"}, {"kind", "drop"}}},
  };
  for (const auto& c : cases) {
    if (!c.fault.is_null()) sandbox_->AddFault(c.fault);
    auto api = TApi::New("", 1000, 1000);
    std::string internal;
    api->SetOnInternalError([&](const std::string& e) { internal = e; });
    auto start = std::chrono::steady_clock::now();
    IResponsePtr r = api->Get(c.url.empty() ? Url("/api/v1/Interno/Test") : c.url);
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_FALSE(r) << c.name;
    EXPECT_FALSE(internal.empty()) << c.name;
    // The delay and hang faults last 4 s, so a client that waited them out instead of timing out
    // would exceed this limit.
    EXPECT_LT(secs, 3.5) << c.name;  // response time-out of 1 s, checked about once a second
    // Without this, a fault left over from one row could act on the next.
    sandbox_->ClearFaults();
  }
}

TEST_F(ApiClientTest, JsonBodiesEscapeNonAsciiAndListsJoinWithoutBreaks) {
  auto api = TApi::New("", 5000, 5000);
  ASSERT_TRUE(api->Post(Url("/api/v1/Interno/Erro"), Json{{"texto", "ação"}, {"ascii", "plain"}}));
  // Line breaks inside the elements are removed as well as those between them: "{"a":" and "1}"
  // arrive as {"a":1}.
  ASSERT_TRUE(api->Post(Url("/api/v1/Interno/Erro"), std::vector<std::string>{"{\"a\":\r\n", "1}\r\n"}));
  // A null Json sends an empty body, not the text "null".
  ASSERT_TRUE(api->Post(Url("/api/v1/Interno/Erro"), Json()));
  Json log = sandbox_->Log();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0]["body"], "{\"texto\":\"a\\u00e7\\u00e3o\",\"ascii\":\"plain\"}");
  EXPECT_EQ(log[1]["body"], "{\"a\":1}");
  EXPECT_EQ(log[2]["body"], "");
}

TEST_F(ApiClientTest, MultipartFormsCarryTheirPartsAndAMissingFileSendsNothing) {
  std::string dir = kv::test::NewTempDir("mp");
  std::string file = dir + "/base.json";
  // The temporary stream closes at the end of this statement, so the content is on disk before
  // PostFile reads it.
  std::ofstream(file) << "{\"x\":1}";
  auto api = TApi::New("", 5000, 5000);
  ASSERT_TRUE(api->PostFile(Url("/api/v1/Interno/Erro"), file));
  std::istringstream mem("conteudo");
  ASSERT_TRUE(TApi::New("", 5000, 5000)->Post(Url("/api/v1/Interno/Erro"), &mem, "foto.png"));
  EXPECT_FALSE(TApi::New("", 5000, 5000)->PostFile(Url("/api/v1/Interno/Erro"), dir + "/nao-existe.txt"));
  EXPECT_FALSE(TApi::New("", 5000, 5000)->Post(Url("/api/v1/Interno/Erro"), nullptr, "x.png"));

  Json log = sandbox_->Log();
  // Four calls but two entries: the missing file and the null stream returned null without
  // reaching the server.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0]["content_type"].get<std::string>().rfind("multipart/form-data", 0), 0u);
  // The sandbox logs a form as JSON text describing its parts, hence the second parse. The part is
  // called "file" when sent from a path and "files" when sent from a stream, and its type follows
  // the extension.
  Json parts = Json::parse(log[0]["body"].get<std::string>())["multipart"];
  EXPECT_EQ(parts["file"]["filename"], "base.json");
  EXPECT_EQ(parts["file"]["content_type"], "application/json");
  EXPECT_TRUE(parts.contains("main"));
  Json parts2 = Json::parse(log[1]["body"].get<std::string>())["multipart"];
  EXPECT_EQ(parts2["files"]["filename"], "foto.png");
  EXPECT_EQ(parts2["files"]["content_type"], "image/png");
}

TEST_F(ApiClientTest, DownloadFileCreatesTheFolderAndReplacesAnOlderFile) {
  // Store a file on the server, then fetch it back by its address.
  auto up = TApi::New("", 5000, 5000)
                ->Post(Url("/api/v1/Interno/ArquivoGerarUrl"),
                       Json{{"aws_bucket", "temp"}, {"file_name", "nota.txt"}, {"file_base64", "b2zDoSBtdW5kbw=="}});
  ASSERT_TRUE(up);
  std::string url = Json::parse(up->GetResponseData())["url"];
  std::string target = kv::test::NewTempDir("dl") + "/novo/sub/nota.txt";
  // Round 0 starts with no novo/sub folder. Round 1 starts with a longer text in the target, so a
  // download that did not truncate the file would leave its tail behind.
  for (int round = 0; round < 2; ++round) {
    if (round == 1) std::ofstream(target) << "conteudo antigo bem mais longo que o novo";
    auto r = TApi::New("", 5000, 5000)->DownloadFile(url, target);
    ASSERT_TRUE(r);
    // After a download the response data is the target path, not the content.
    EXPECT_EQ(r->GetResponseData(), target);
    std::ifstream in(target);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "olá mundo");
  }
}

TEST_F(ApiClientTest, InternetProbeFollowsTheStatus) {
  struct Case {
    std::string probe;
    bool expected;
  } cases[] = {
      {Url("/api/v1/Interno/Test"), true},
      {Url("/nao/existe"), false},
      {"http://127.0.0.1:1/", false},
  };
  for (const auto& c : cases) {
    // Changes a copy of the current endpoints, so the sandbox override stays in force. The second
    // row shows that a server which answers is not enough when the address does not exist.
    auto e = kv::sync::GetApiEndpoints();
    e.probeUrl = c.probe;
    kv::sync::SetApiEndpoints(e);
    EXPECT_EQ(TApi::HaveInternet(), c.expected) << c.probe;
  }
}

// A JSON body escapes every character below 32 as \u and four hex digits, and everything above 127;
// an escaped backslash stays one.
TEST(ApiCorpo, ControlCharactersGoAsFourDigitEscapes) {
  const nlohmann::ordered_json j = {{"a", std::string("x\ny\t\\n\x7f\x1f \xc3\xa9\r\b\f\"")}};
  EXPECT_EQ(kv::sync::JsonToSend(j),
            std::string("{\"a\":\"x\\u000ay\\u0009\\\\n\x7f\\u001f \\u00e9\\u000d\\u0008\\u000c\\\"\"}"));
}

TEST(ApiAddress, EnvironmentsAndOverride) {
  // Default endpoints drop any override an earlier test left in this process.
  kv::sync::ApiEndpoints e;
  kv::sync::SetApiEndpoints(e);
  EXPECT_EQ(kv::sync::MontarUrlApi("S"), e.sandbox);
  EXPECT_EQ(kv::sync::MontarUrlApi("L"), "http://127.0.0.1:100");
  EXPECT_EQ(kv::sync::MontarUrlApi("P"), e.production);
  // An empty environment code falls back to production.
  EXPECT_EQ(kv::sync::MontarUrlApi(""), e.production);
  // The local test server is not the maker's domain: no origin parameter.
  EXPECT_EQ(TApi::DecorateUrl(kv::sync::MontarUrlApi("L", "/api/v1/Interno/Test")),
            "http://127.0.0.1:100/api/v1/Interno/Test");
  EXPECT_EQ(TApi::DecorateUrl(kv::sync::MontarUrlApi("P", "/api/v1/Interno/Test")),
            e.production + "/api/v1/Interno/Test?software_origem=KorvessaLocal");
  // The override wins over all three environment codes, and its trailing slash is dropped so that
  // "/x" does not end up after a double slash.
  kv::sync::SetApiOverrideUrl("http://127.0.0.1:5555/");
  for (const char* amb : {"S", "L", "P"}) EXPECT_EQ(kv::sync::MontarUrlApi(amb, "/x"), "http://127.0.0.1:5555/x");
  // A space becomes %20 rather than +, and a colon %3A, while hyphens stay.
  EXPECT_EQ(kv::sync::UrlEncode("30-12-1899 00:00:00"), "30-12-1899%2000%3A00%3A00");
}

}  // namespace
