// A private cupsd for the printing tests (started when it is installed and the tests run as root):
// one raw queue "balcao" whose backend forwards each job's bytes to a socket on loopback, and writes
// each job's title and options to a file, one line per job.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "printing/krv_pos_device.h"
#include "support/test_env.h"

namespace kv::printing::test {

namespace fs = std::filesystem;

// Accepts connections on loopback and keeps what each one sent.
class Receptor {
 public:
  // Binding without a port makes the kernel choose a free one, which getsockname then reads back
  // for Porta(). listen runs before the thread starts, so a client can connect as soon as the
  // constructor returns.
  Receptor() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t l = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &l);
    porta_ = ntohs(a.sin_port);
    listen(fd_, 4);
    th_ = std::thread([this] {
      while (!parar_) {
        // Waiting 20 ms at a time lets the loop look at parar_ between connections; a plain
        // blocking accept would leave the destructor's join waiting for a client that may not
        // come.
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        int c = accept(fd_, nullptr, nullptr);
        ByteString d;
        char buf[4096];
        ssize_t n;
        while ((n = read(c, buf, sizeof buf)) > 0) d.append(buf, static_cast<size_t>(n));
        close(c);
        // One connection becomes one entry, appended after the sender has closed its end, so
        // Trabalhos() sees whole jobs and not the first part of one. A connection without bytes is
        // kept too, as an empty string.
        std::lock_guard<std::mutex> g(m_);
        trabalhos_.push_back(d);
      }
    });
  }
  // The thread has to be joined before fd_ is closed, since it goes on polling that descriptor
  // until it sees parar_.
  ~Receptor() {
    parar_ = true;
    th_.join();
    close(fd_);
  }
  int Porta() const { return porta_; }
  std::vector<ByteString> Trabalhos() {
    std::lock_guard<std::mutex> g(m_);
    return trabalhos_;
  }

 private:
  int fd_ = -1, porta_ = 0;
  std::atomic<bool> parar_{false};
  std::mutex m_;
  std::vector<ByteString> trabalhos_;
  std::thread th_;
};

inline void Escrever(const fs::path& p, const std::string& s, fs::perms modo) {
  std::ofstream(p) << s;
  fs::permissions(p, modo);
}

class CupsPrivado {
 public:
  CupsPrivado(int portaReceptor) {
    dir_ = fs::path(kv::test::NewTempDir("cups"));
    fs::permissions(dir_, fs::perms(0755));
    for (const char* d : {"etc", "spool", "tmp", "state", "cache", "log", "bin", "bin/backend"})
      fs::create_directories(dir_ / d);
    // ServerBin points at this private bin, so the system's helper directories are linked in where
    // they exist; backend stays a real directory, holding the script written below.
    for (const char* d : {"daemon", "filter", "cgi-bin", "notifier", "monitor"})
      if (fs::exists(fs::path("/usr/lib/cups") / d)) fs::create_directory_symlink(fs::path("/usr/lib/cups") / d, dir_ / "bin" / d);
    socket_ = (dir_ / "cups.sock").string();
    Escrever(dir_ / "etc/cupsd.conf",
             "Listen " + socket_ +
                 "\nLogLevel warn\nBrowsing No\nDefaultAuthType None\nWebInterface No\n"
                 "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                 "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n",
             fs::perms(0644));
    std::string d = dir_.string();
    Escrever(dir_ / "etc/cups-files.conf",
             "ServerRoot " + d + "/etc\nRequestRoot " + d + "/spool\nTempDir " + d + "/tmp\nStateDir " + d +
                 "/state\nCacheDir " + d + "/cache\nServerBin " + d +
                 "/bin\nDataDir /usr/share/cups\nAccessLog " + d + "/log/access_log\nErrorLog " + d +
                 "/log/error_log\nPageLog " + d + "/log/page_log\nSandboxing Relaxed\nUser lp\nGroup lp\n",
             fs::perms(0644));
    // With abort-job a job whose backend fails is dropped instead of being retried or stopping the
    // queue.
    Escrever(dir_ / "etc/printers.conf",
             "<Printer balcao>\nInfo Balcao\nDeviceURI capturar://127.0.0.1:" + std::to_string(portaReceptor) +
                 "\nState Idle\nStateTime 0\nType 4\nAccepting Yes\nShared No\nJobSheets none none\n"
                 "OpPolicy default\nErrorPolicy abort-job\n</Printer>\n",
             fs::perms(0600));
    // The backend forwards the job's bytes to the address of its device URI.
    Escrever(dir_ / "bin/backend/capturar",
             "#!/bin/bash\n"
             "if [ $# -eq 0 ]; then echo 'direct capturar \"Unknown\" \"Captura\"'; exit 0; fi\n"
             "alvo=\"${DEVICE_URI#capturar://}\"\n"
             "exec 3<>\"/dev/tcp/${alvo%%:*}/${alvo##*:}\" || exit 1\n"
             "echo \"$3|$5\" >> \"" + d + "/log/trabalhos\"\n"
             "if [ -n \"$6\" ]; then cat \"$6\" >&3; else cat >&3; fi\n"
             "exec 3>&-\nexit 0\n",
             fs::perms(0700));
    // cupsd is started with -f, which keeps it in the foreground, so pid_ is the daemon itself and
    // the destructor can signal and reap it.
    pid_ = fork();
    if (pid_ == 0) {
      execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", (d + "/etc/cupsd.conf").c_str(), "-s",
            (d + "/etc/cups-files.conf").c_str(), static_cast<char*>(nullptr));
      // Reached only when execl fails; _exit ends the child without running the exit handlers it
      // copied from the test process.
      _exit(127);
    }
    // CUPS clients in this process take their server from this variable, so they reach the private
    // socket and not the machine's own cupsd.
    setenv("CUPS_SERVER", socket_.c_str(), 1);
  }
  ~CupsPrivado() {
    // pid_ is -1 when fork failed, and kill with -1 would signal every process this user may
    // signal.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  // Tries up to 200 times, 50 ms apart: about 10 s plus the time of the queries. The socket file
  // alone is not enough, the queue must also show in the driver's own port list.
  bool Pronto() {
    for (int i = 0; i < 200; ++i) {
      if (fs::exists(socket_)) {
        TKrvDevice d;
        for (const auto& p : d.AcharPortasRAW())
          if (p == "RAW:balcao") return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // "title|options" of every job the backend received.
  std::vector<std::string> Trabalhos() {
    std::ifstream f(dir_ / "log/trabalhos");
    std::vector<std::string> r;
    for (std::string l; std::getline(f, l);) r.push_back(l);
    return r;
  }
  std::string Log() {
    std::ifstream f(dir_ / "log/error_log");
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  }

 private:
  fs::path dir_;
  std::string socket_;
  pid_t pid_ = -1;
};

}  // namespace kv::printing::test
