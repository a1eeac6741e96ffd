// A TLS server on loopback with a self-signed certificate made for the test (openssl), which the
// program does not trust unless KORVESSA_CA_BUNDLE names the certificate.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "support/test_env.h"

namespace kv::test {

struct ServidorTls {
  std::string pasta = NewTempDir("tls");
  std::string cert = pasta + "/cert.pem", chave = pasta + "/key.pem";
  std::unique_ptr<httplib::SSLServer> server;
  std::thread thread;
  int port = 0;

  bool Iniciar() {
    const std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                            "-addext subjectAltName=IP:127.0.0.1 -keyout " + chave + " -out " + cert + " 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) return false;
    server = std::make_unique<httplib::SSLServer>(cert.c_str(), chave.c_str());
    port = server->bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server->listen_after_bind(); });
    while (!server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
  }
  ~ServidorTls() {
    if (server) server->stop();
    if (thread.joinable()) thread.join();
    unsetenv("KORVESSA_CA_BUNDLE");
  }
  std::string Url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port) + path; }
};

}  // namespace kv::test
