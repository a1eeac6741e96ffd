// A fake-sefaz process for the fiscal benchmarks, started once on a free loopback port and stopped
// (by its process id) when the benchmark ends.
#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <curl/curl.h>

#include <cstdio>
#include <stdexcept>
#include <string>

struct Servidor {
  pid_t pid = -1;
  int porta = 0;
  Servidor() {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    pid = fork();
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      dup2(fds[1], STDOUT_FILENO);
      close(fds[0]);
      close(fds[1]);
      const std::string bin = std::string(KV_BINARY_DIR) + "/bin/fake-sefaz";
      execl(bin.c_str(), bin.c_str(), "--port", "0", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    FILE* f = fdopen(fds[0], "r");
    char linha[64] = {0};
    if (!f || !fgets(linha, sizeof linha, f) || std::sscanf(linha, "port %d", &porta) != 1)
      throw std::runtime_error("fake-sefaz did not start");
    fclose(f);
  }
  ~Servidor() {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  std::string Base() const { return "https://127.0.0.1:" + std::to_string(porta); }
};

inline Servidor& Fake() {
  static Servidor s;
  return s;
}

// One post with bare libcurl and the company's PEM certificate and key, trusting only the test
// authority: the reference the component's posts are measured against.
inline size_t JuntarResposta(char* p, size_t t, size_t n, void* u) {
  static_cast<std::string*>(u)->append(p, t * n);
  return t * n;
}

inline std::string PostarComCurl(const std::string& url, const std::string& corpo, const std::string& pastaCerts) {
  const std::string ca = pastaCerts + "/ca.pem", cert = pastaCerts + "/empresa.pem", key = pastaCerts + "/empresa.key";
  CURL* h = curl_easy_init();
  std::string resp;
  curl_slist* cab = curl_slist_append(nullptr, "Content-Type: application/soap+xml; charset=utf-8");
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, corpo.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, cab);
  curl_easy_setopt(h, CURLOPT_CAINFO, ca.c_str());
  curl_easy_setopt(h, CURLOPT_SSLCERT, cert.c_str());
  curl_easy_setopt(h, CURLOPT_SSLKEY, key.c_str());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, JuntarResposta);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &resp);
  const CURLcode r = curl_easy_perform(h);
  curl_slist_free_all(cab);
  curl_easy_cleanup(h);
  if (r != CURLE_OK) throw std::runtime_error("curl");
  return resp;
}
