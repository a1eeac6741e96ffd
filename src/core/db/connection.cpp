#include "core/db/connection.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "core/db/banco_ilegivel.h"
#include "core/db/db_error.h"
#include "core/db/fb_api.h"
#include "core/db/transaction.h"

using namespace Firebird;

namespace kv::db {

namespace fs = std::filesystem;

namespace {

// The engine opens the database file without close-on-exec, and its exclusive lock lives as long as
// any descriptor of that open file does: a program started meanwhile (the server stand-in, a viewer,
// a helper) would inherit it and keep the file locked after this program let it go, and no other
// process, nor this one, could open the database again. Every descriptor of the file is marked
// close-on-exec once it is open.
void FecharNaExecucao(const std::string& banco) {
  char real[PATH_MAX];
  if (!::realpath(banco.c_str(), real)) return;
  DIR* d = ::opendir("/proc/self/fd");
  if (!d) return;
  while (dirent* e = ::readdir(d)) {
    char* fim = nullptr;
    const long fd = std::strtol(e->d_name, &fim, 10);
    if (fim == e->d_name || *fim != '\0' || fd == ::dirfd(d)) continue;
    char alvo[PATH_MAX];
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::string(e->d_name)).c_str(), alvo, sizeof alvo - 1);
    if (n <= 0) continue;
    alvo[n] = '\0';
    if (std::strcmp(alvo, real) != 0) continue;
    const int flags = ::fcntl(static_cast<int>(fd), F_GETFD);
    if (flags >= 0 && !(flags & FD_CLOEXEC)) ::fcntl(static_cast<int>(fd), F_SETFD, flags | FD_CLOEXEC);
  }
  ::closedir(d);
}

}  // namespace

void WriteGate::Acquire() {
  std::unique_lock lk(mu_);
  auto me = std::this_thread::get_id();
  if (depth_ > 0 && owner_ == me) {
    ++depth_;
    return;
  }
  cv_.wait(lk, [&] { return depth_ == 0; });
  owner_ = me;
  depth_ = 1;
}

void WriteGate::Release() {
  std::lock_guard lk(mu_);
  if (depth_ == 0 || owner_ != std::this_thread::get_id()) return;
  if (--depth_ == 0) {
    owner_ = {};
    cv_.notify_all();
  }
}

void WriteGate::Reset() {
  std::lock_guard lk(mu_);
  depth_ = 0;
  owner_ = {};
  cv_.notify_all();
}

bool WriteGate::HeldByCurrentThread() const {
  std::lock_guard lk(mu_);
  return depth_ > 0 && owner_ == std::this_thread::get_id();
}

Connection::Connection(std::string name) : name_(std::move(name)) {
  default_ = std::make_unique<Transaction>(*this);
}

Connection::~Connection() {
  try {
    Disconnect();
  } catch (...) {
  }
  default_.reset();
}

bool Connection::Connected() const { return att_ != nullptr; }

IAttachment* Connection::Attachment() {
  if (!att_) throw DbError("Conexão com o banco de dados não está aberta" + (name_.empty() ? "" : " (" + name_ + ")"));
  return att_;
}

namespace {

std::string Describe(const std::string& path) { return "Banco de dados " + path + ": "; }
// A file system mounted read-only refuses every writer, root included: said as such, not as permissions.
std::string SomenteLeitura() { return " está num sistema de arquivos somente leitura"; }

// Checks what can be told before the engine runs, so that the message names the file and the reason.
void CheckPath(const ConnectionParams& p) {
  const std::string& path = p.database;
  if (path.empty()) throw DbError("Banco de dados sem arquivo definido");
  fs::path file(path);
  fs::path dir = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  std::error_code ec;
  if (!fs::is_directory(dir, ec))
    throw DbError(Describe(path) + "a pasta " + dir.string() + " não existe");
  bool exists = fs::exists(file, ec);
  if (!exists) {
    if (!p.createIfMissing) throw DbError(Describe(path) + "o arquivo não existe");
    if (::access(dir.c_str(), W_OK | X_OK) != 0)
      throw DbError(Describe(path) + (errno == EROFS ? "a pasta " + dir.string() + SomenteLeitura()
                                                      : "sem permissão de escrita na pasta " + dir.string()));
    return;
  }
  if (!fs::is_regular_file(file, ec)) throw DbError(Describe(path) + "não é um arquivo");
  if (::access(path.c_str(), R_OK) != 0) throw DbError(Describe(path) + "sem permissão de leitura no arquivo");
  // A database starts with its header page, whose first byte is the header page type (1).
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    unsigned char head[16] = {};
    size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    if (n == 0) throw BancoIlegivel(Describe(path) + "o arquivo está vazio");
    if (n < sizeof head || head[0] != 1 || fs::file_size(file, ec) < 1024)
      throw BancoIlegivel(Describe(path) + "o arquivo não é um banco de dados Firebird");
  }
  if (!p.readOnly && ::access(path.c_str(), W_OK) != 0)
    throw DbError(Describe(path) + (errno == EROFS ? "o arquivo" + SomenteLeitura() : "sem permissão de escrita no arquivo"));
}

// The engine's codes for a file it found but could not read as a database.
bool ArquivoDanificado(const DbError& d) {
  for (long c : {isc_bad_db_format, isc_db_corrupt, isc_bug_check, isc_wrong_ods, isc_badodsver, isc_page_type_err,
                 isc_bad_checksum})
    if (d.HasCode(c)) return true;
  // A read that fails (a file cut short) is damage; failing to open or lock it is not.
  return d.HasCode(isc_io_error) && std::string(d.what()).find("\"read\"") != std::string::npos;
}

}  // namespace

void Connection::Connect() {
  if (att_) return;
  CheckPath(params_);
  const std::string& path = params_.database;
  bool create = !fs::exists(path);
  fb::Status st;
  IXpbBuilder* dpb = nullptr;
  try {
    dpb = fb::Util()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
    dpb->insertString(&st, isc_dpb_user_name, params_.user.c_str());
    if (!params_.password.empty()) dpb->insertString(&st, isc_dpb_password, params_.password.c_str());
    dpb->insertString(&st, isc_dpb_lc_ctype, params_.charset.c_str());
    // A writing connection states the setting either way, so a file left without it gets it back.
    if (!params_.readOnly || !params_.forcedWrites)
      dpb->insertInt(&st, isc_dpb_force_write, params_.forcedWrites ? 1 : 0);
    // Embedded engine only: never reach for a server. Old record versions are removed by the
    // transactions that meet them, not by the engine's background collector: after every sale line
    // (which rewrites the sale's totals) that thread would wake, take the header and data pages and
    // write them synchronously while the counter's next statement waits for it.
    dpb->insertString(&st, isc_dpb_config, "Providers=Engine12\nGCPolicy=cooperative");
    if (create) {
      dpb->insertInt(&st, isc_dpb_page_size, params_.pageSize);
      dpb->insertString(&st, isc_dpb_set_db_charset, params_.charset.c_str());
      dpb->insertInt(&st, isc_dpb_sql_dialect, 3);
    }
    IProvider* prov = fb::Master()->getDispatcher();
    if (create) {
      // The file holds the shop's data: nobody else may read it, from its first byte on.
      mode_t old = ::umask(077);
      try {
        att_ = prov->createDatabase(&st, path.c_str(), dpb->getBufferLength(&st), dpb->getBuffer(&st));
      } catch (...) {
        ::umask(old);
        prov->release();
        throw;
      }
      ::umask(old);
      ::chmod(path.c_str(), 0600);
    } else {
      att_ = prov->attachDatabase(&st, path.c_str(), dpb->getBufferLength(&st), dpb->getBuffer(&st));
    }
    prov->release();
    dpb->dispose();
    dpb = nullptr;
  } catch (const FbException& e) {
    if (dpb) dpb->dispose();
    att_ = nullptr;
    // Another process holds the file (an engine of its own opens it exclusively): the engine's words
    // for it ("I/O error during lock operation") would leave the operator guessing.
    if (fb::HasCode(e, isc_already_opened))
      throw DbError(Describe(path) + "o arquivo está em uso por outro programa (outra cópia do Korvessa Local ou uma "
                    "ferramenta de banco de dados); feche-o e abra o Korvessa Local de novo",
                    isc_already_opened);
    try {
      fb::Rethrow(e, {}, Describe(path));
    } catch (const DbError& d) {
      // A file the engine cannot read as a database: the engine's words stay for the log.
      if (!create && ArquivoDanificado(d)) throw BancoIlegivel(Describe(path) + "o arquivo está danificado", d.Codes(), d.what());
      throw;
    }
  }
  FecharNaExecucao(path);
  ++generation_;
}

void Connection::Register(Transaction* t) {
  std::lock_guard lk(txMu_);
  transactions_.push_back(t);
}

void Connection::Unregister(Transaction* t) {
  std::lock_guard lk(txMu_);
  transactions_.erase(std::remove(transactions_.begin(), transactions_.end(), t), transactions_.end());
}

std::unique_ptr<Connection::CachedStatement> Connection::TakeStatement(const std::string& text) {
  std::lock_guard lk(stmtMu_);
  for (auto it = stmts_.begin(); it != stmts_.end(); ++it)
    if (it->first == text) {
      std::unique_ptr<CachedStatement> s = std::move(it->second);
      stmts_.erase(it);
      return s;
    }
  return nullptr;
}

void Connection::KeepStatement(const std::string& text, std::unique_ptr<CachedStatement> statement) {
  constexpr size_t kMaximo = 96;
  std::unique_ptr<CachedStatement> velho;  // freed outside the lock
  std::lock_guard lk(stmtMu_);
  if (!att_ || !params_.statementCache) return;
  stmts_.emplace_front(text, std::move(statement));
  if (stmts_.size() > kMaximo) {
    velho = std::move(stmts_.back().second);
    stmts_.pop_back();
  }
}

void Connection::NoteStatements(size_t limit) {
  std::lock_guard lk(noteMu_);
  noteLimit_ = limit;
  if (limit == 0) return;
  if (noted_.size() > limit) noted_.resize(limit);
}

std::vector<std::string> Connection::NotedStatements() const {
  std::lock_guard lk(noteMu_);
  return noted_;
}

void Connection::NoteStatement(const std::string& text) {
  std::lock_guard lk(noteMu_);
  if (noted_.size() >= noteLimit_) {
    noteLimit_ = 0;  // full: the queries stop calling in
    return;
  }
  if (std::find(noted_.begin(), noted_.end(), text) == noted_.end()) noted_.push_back(text);
}

void Connection::ClearStatements() {
  std::list<std::pair<std::string, std::unique_ptr<CachedStatement>>> velhos;
  {
    std::lock_guard lk(stmtMu_);
    velhos.swap(stmts_);
  }
}

void Connection::Disconnect() {
  if (!att_) return;
  ClearStatements();
  std::vector<Transaction*> txs;
  {
    std::lock_guard lk(txMu_);
    txs = transactions_;
  }
  for (Transaction* t : txs) t->Abandon();
  gate_.Reset();
  fb::Status st;
  try {
    att_->detach(&st);
  } catch (const FbException&) {
    att_->release();
  }
  att_ = nullptr;
  ++generation_;
}

}  // namespace kv::db
