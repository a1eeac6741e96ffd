#include "core/dm.h"

#include "core/registro_excecao.h"

#include "core/backup.h"
#include "core/encerramento.h"
#include "core/classe_parametros.h"

#include <sys/stat.h>
#include <unistd.h>

#include <ibase.h>

#include <QCoreApplication>
#include <QDebug>
#include <QDateTime>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "core/data_folder.h"
#include "core/resource_json.h"
#include "core/db/banco_ilegivel.h"
#include "core/db/db_error.h"
#include "core/db/engine.h"
#include "core/db/exec_in_transaction.h"
#include "core/db/update_db.h"

namespace kv::core {

namespace fs = std::filesystem;

namespace {

TDM::PosPrinterFactory& PrinterFactory() {
  static TDM::PosPrinterFactory f;
  return f;
}

bool IsIdentifier(const std::string& s) {
  static const std::regex re("^[A-Za-z_][A-Za-z0-9_$]*$");
  return std::regex_match(s, re);
}

}  // namespace

TDM::TDM() : transacaoEscrita(conexaoEscrita.DefaultTransaction()) {
  qrEmpresaImpressao.SetSQL(
      "select emi_nome_fantasia as EMPRESA_NOME_FANTASIA, emi_nome_razaosocial as EMPRESA_NOME_RAZAOSOCIAL, "
      "emi_cnpj_cpf as EMPRESA_CNPJ_CPF, emi_ie_rg as EMPRESA_IE_RG, emi_logradouro as EMPRESA_LOGRADOURO, "
      "emi_logradouro_numero as EMPRESA_LOGRADOURO_NUMERO, emi_bairro as EMPRESA_BAIRRO, "
      "emi_complemento as EMPRESA_COMPLEMENTO, emi_telefone as EMPRESA_TELEFONE, emi_email as EMPRESA_EMAIL, "
      "emi_cidade as EMPRESA_CIDADE, emi_uf as EMPRESA_UF, emi_cep as EMPRESA_CEP "
      "from empresa_impressao where empresa_idpk = :empresa_idpk");
  EfetuarBackupArquivo = [](const std::string& arquivo, const std::string& pastaBackup) {
    kv::core::EfetuarBackupArquivo(arquivo, pastaBackup);
  };
  if (PrinterFactory()) {
    try {
      KrvPosPrinter = PrinterFactory()(KrvPosPrinterConfig{});
    } catch (...) {
      KrvPosPrinter.reset();
    }
  }
}

TDM::~TDM() { DataModuleDestroy(); }

TDM& TDM::Instance() {
  static TDM dm;
  return dm;
}

void TDM::SetPosPrinterFactory(PosPrinterFactory f) { PrinterFactory() = std::move(f); }

std::string TDM::GetDataFolder() const { return dataFolder_.empty() ? DataFolder() : dataFolder_; }

std::string TDM::DatabasePath() const { return (fs::path(GetDataFolder()) / "database" / "BASE.FDB").string(); }

void TDM::DataModuleCreate() {
  AguardarAbertura();  // never two openings at once
  std::exception_ptr falha;
  try {
    CreateDB();
  } catch (const std::exception&) {
    falha = std::current_exception();
  }
  DataModuleCreate(falha);
}

namespace {

// The exception an opening failure passes on to the operator, whose message is Portuguese; `causa`
// receives the text for the log.
db::DbError ErroAberturaParaOperador(std::exception_ptr falha, const std::string& banco, const std::string& copias,
                                     std::string& causa) {
  const std::string naoAbriu =
      "Banco de dados " + banco + ": não foi possível abrir o banco de dados. As cópias de segurança ficam em " + copias;
  try {
    std::rethrow_exception(falha);
  } catch (const db::BancoIlegivel& e) {
    // An empty or damaged file: left as it is, and the operator is told where the copies to bring it
    // back from are.
    causa = std::string(e.what()) + (e.Causa().empty() ? "" : ": " + e.Causa());
    return db::DbError(std::string(e.what()) + " e não pode ser aberto. O arquivo foi mantido como está; as cópias "
                       "de segurança ficam em " + copias);
  } catch (const db::DbError& e) {
    causa = e.what();
    // The layer's own reasons (no engine code, or the file held by another program) are Portuguese.
    if (e.Codes().empty() || e.HasCode(isc_already_opened)) return e;
    return db::DbError(naoAbriu);
  } catch (const std::exception& e) {
    causa = e.what();  // not the engine's (a file or memory failure, say), often English too
    return db::DbError(naoAbriu);
  } catch (...) {
    causa = "Não foi possível abrir o banco de dados.";
    return db::DbError(causa);
  }
}

}  // namespace

void TDM::DataModuleCreate(std::exception_ptr falha) {
  PermitirSincronizacaoAutomatica = true;
  erroConexao_.clear();
  if (!falha) return;
  // The engine's own message is English text with its error codes: it goes to the log and never to
  // the operator. The exception passed on carries the Portuguese text, and the toast shows
  // "Erro de conexão com o banco de dados: " followed by that exception's message.
  std::string causa;
  const db::DbError erro =
      ErroAberturaParaOperador(falha, DatabasePath(), (fs::path(DatabasePath()).parent_path() / "backup").string() + "/",
                               causa);
  erroConexao_ = erro.what();
  // The exception log lives in the database that did not open: the cause also goes to the
  // program's own output.
  qWarning().noquote() << "O banco de dados não abriu:" << QString::fromStdString(causa);
  RegistrarExcecao(causa, "DataModuleCreate", "DM");
}

bool TDM::AbrirAoLado() {
  std::error_code ec;
  if (!fs::is_regular_file(DatabasePath(), ec)) return false;
  // The engine's folders go into the environment here, before the worker and any other thread read it.
  db::PrepareEngine(GetDataFolder());
  std::lock_guard lk(aberturaMu_);
  if (abertura_.joinable()) return true;
  aberturaAoLado_ = true;
  {
    std::lock_guard l(liberarMu_);
    liberada_ = false;
  }
  abertura_ = std::thread([this] {
    {
      std::unique_lock l(liberarMu_);
      liberarCv_.wait_for(l, std::chrono::seconds(1), [this] { return liberada_; });
    }
    const auto inicio = std::chrono::steady_clock::now();
    try {
      CreateDB();
    } catch (...) {
      falhaAbertura_ = std::current_exception();  // recorded by AguardarAbertura
    }
    aberturaMs_ = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - inicio).count();
    if (!falhaAbertura_) PrepararSentencasInicio();
  });
  return true;
}

void TDM::LiberarAbertura() {
  {
    std::lock_guard l(liberarMu_);
    liberada_ = true;
  }
  liberarCv_.notify_all();
}

void TDM::AguardarAbertura(bool interromperPreparo) {
  if (!aberturaAoLado_) return;
  LiberarAbertura();
  if (interromperPreparo) pararPreparo_ = true;
  std::lock_guard lk(aberturaMu_);
  if (!abertura_.joinable()) return;
  abertura_.join();
  DataModuleCreate(std::exchange(falhaAbertura_, nullptr));
  aberturaAoLado_ = false;
}

std::string TDM::ArquivoSentencasInicio() const {
  return (fs::path(GetDataFolder()) / "database" / "sentencas-inicio.json").string();
}

namespace {

// The connections whose statements a start prepares ahead, by their names in the file.
constexpr size_t kSentencasPorConexao = 48;

}  // namespace

void TDM::PrepararSentencasInicio() {
  std::pair<const char*, db::Connection*> conexoes[] = {
      {"conexaoVerificacao", &conexaoVerificacao}, {"conexaoLeitura", &conexaoLeitura}, {"conexaoEscrita", &conexaoEscrita}};
  Json lista;
  try {
    std::ifstream f(ArquivoSentencasInicio());
    if (f) lista = Json::parse(f, nullptr, false);
  } catch (...) {
  }
  // In the order the last start took them up, connection by connection in turn, so that what is
  // left undone when the start-up task stops this comes last for every connection alike.
  std::vector<std::pair<db::Connection*, std::string>> fila;
  if (lista.is_object())
    for (size_t i = 0; i < kSentencasPorConexao; ++i)
      for (auto& [nome, c] : conexoes)
        if (auto it = lista.find(nome); it != lista.end() && it->is_array() && i < it->size() && (*it)[i].is_string())
          fila.emplace_back(c, (*it)[i].get<std::string>());
  // One read-only transaction a connection for all of them (a transaction's start writes the
  // database's header page).
  std::unique_lock trava(conexaoVerificacao.Lock());  // used only under its lock
  std::vector<std::unique_ptr<db::Transaction>> transacoes;
  const auto transacao = [&](db::Connection* c) -> db::Transaction* {
    for (auto& t : transacoes)
      if (&t->GetConnection() == c) return t.get();
    auto t = std::make_unique<db::Transaction>(*c, db::TransactionOptions{db::Isolation::ReadCommitted, true});
    t->StartTransaction();
    transacoes.push_back(std::move(t));
    return transacoes.back().get();
  };
  for (auto& [c, sql] : fila) {
    if (pararPreparo_) break;
    try {
      db::Query q(*c, transacao(c));
      q.SetSQL(sql);
      q.Prepare();  // kept by the connection when the query goes
    } catch (...) {
      // A statement of an older schema, or one no longer valid: the program prepares what it runs.
    }
  }
  for (auto& t : transacoes) {
    try {
      t->Commit();
    } catch (...) {
    }
  }
  trava.unlock();
  for (auto& [nome, c] : conexoes) c->NoteStatements(kSentencasPorConexao);
  anotandoSentencas_ = true;
}

void TDM::GravarSentencasInicio() {
  if (!anotandoSentencas_.exchange(false)) return;
  Json lista = Json::object();
  for (auto* c : {&conexaoVerificacao, &conexaoLeitura, &conexaoEscrita}) {
    c->NoteStatements(0);
    lista[c->Name()] = c->NotedStatements();
  }
  const std::string arquivo = ArquivoSentencasInicio();
  std::error_code ec;
  {
    std::ofstream f(arquivo + ".novo", std::ios::trunc);
    if (!f) return;
    f << lista.dump();
    if (!f) return;
  }
  fs::rename(arquivo + ".novo", arquivo, ec);
}

void TDM::StartApp() {
  if (!permissions_) permissions_ = std::make_unique<TPermissions>();
  Parametros();
}

void TDM::DataModuleDestroy() {
  permissions_.reset();
  AguardarAbertura();
  GravarSentencasInicio();
  PermitirSincronizacaoAutomatica = false;
  // Log rows of the last failures are written before the connections go.
  AguardarLogsPendentes(3000);
  try {
    conexaoVerificacao.Disconnect();
    conexaoLeitura.Disconnect();
    conexaoEscrita.Disconnect();
  } catch (...) {
  }
}

// A new database is built beside its final name without synchronous writes (its schema takes a few
// seconds instead of most of a minute) and takes the name only when complete; a stop half-way leaves
// a scratch file that the next start discards.
void TDM::CriarBancoNovo(const std::string& file) {
  const std::string scratch = file + ".novo";
  std::error_code ec;
  fs::remove(scratch, ec);
  {
    db::Connection c;
    c.Params().database = scratch;
    c.Params().password = "quobinark";
    c.Params().createIfMissing = true;
    c.Params().forcedWrites = false;
    c.Connect();
    db::UpdateDB(c);
    c.Disconnect();
  }
  {
    db::Connection c;  // synchronous writes back on before the file is used for real
    c.Params().database = scratch;
    c.Params().password = "quobinark";
    c.Connect();
    c.Disconnect();
  }
  fs::rename(scratch, file, ec);
  if (ec) throw db::DbError("Banco de dados " + file + ": não foi possível criar o arquivo (" + db::MotivoSistema(ec) + ")");
}

void TDM::CreateDB() {
  const std::string data = GetDataFolder();
  const std::string onde = " (banco de dados " + DatabasePath() + ")";
  std::error_code ec;
  if (!fs::is_directory(data, ec)) {
    if (fs::exists(data, ec))
      throw db::DbError("Pasta de dados " + data + ": o caminho existe mas não é uma pasta" + onde);
    throw db::DbError("Pasta de dados " + data + " não existe" + onde);
  }
  fs::path folder = fs::path(data) / "database";
  if (fs::exists(folder, ec) && !fs::is_directory(folder, ec))
    throw db::DbError("Banco de dados " + DatabasePath() + ": o caminho " + folder.string() +
                      " existe mas não é uma pasta");
  if (!fs::is_directory(folder, ec)) {
    fs::create_directories(folder, ec);
    if (ec)
      throw db::DbError("Banco de dados " + DatabasePath() + ": não foi possível criar a pasta " + folder.string() +
                        " (" + db::MotivoSistema(ec) + ")");
    ::chmod(folder.c_str(), 0700);
  }
  db::PrepareEngine(data);

  const std::string file = DatabasePath();
  MarcarBancoApagado(false);
  conexaoVerificacao.Disconnect();
  conexaoLeitura.Disconnect();
  conexaoEscrita.Disconnect();
  // A file copied since its last opening is validated before anything attaches (a new file has nothing
  // to validate).
  std::string validacao;
  if (!fs::exists(file, ec)) {
    RemoverMarcaCopia(file);
    CriarBancoNovo(file);
  } else {
    validacao = ValidarAposCopia(file);
  }

  db::ConnectionParams w;
  w.database = file;
  w.password = "quobinark";
  w.createIfMissing = true;
  conexaoEscrita.Params() = w;
  conexaoEscrita.Connect();
  // A program stopped during a backup copy left the database frozen (its writes going to the delta
  // file): released before anything else writes. A failure is logged and the opening goes on, the
  // database works frozen too and the next copy tries again.
  try {
    EncerrarBackupInterrompido(*this);
  } catch (const std::exception&) {
  }
  if (!validacao.empty()) {
    try {
      RegistrarExcecao(validacao, "ValidarAposCopia", "backup");
    } catch (...) {
    }
  }

  db::ConnectionParams r = w;
  r.createIfMissing = false;
  r.readOnly = true;
  conexaoLeitura.Params() = r;
  conexaoLeitura.Connect();

  db::UpdateDB(conexaoEscrita, conexaoLeitura);
  // Each run leaves rows of its own in the kept totals: folded into one row per key while no other
  // connection writes, so that the lists' boxes read a few rows whatever the runs. A failure keeps the
  // rows as they were (the sums are the same) and is logged.
  try {
    db::JuntarTotaisDeConexoes(conexaoEscrita);
  } catch (const std::exception& e) {
    RegistrarExcecao(e, "JuntarTotaisDeConexoes", "DM");
  }
  // The schema is settled: from here on the program's statements are prepared once and reused.
  conexaoEscrita.Params().statementCache = true;
  conexaoLeitura.Params().statementCache = true;

  conexaoVerificacao.Params() = r;
  conexaoVerificacao.Params().lockWait = false;
  conexaoVerificacao.Params().statementCache = true;
  std::lock_guard lk(conexaoVerificacao.Lock());
  conexaoVerificacao.Connect();
}

bool TDM::ExecInTransaction(db::Transaction& trans, const std::function<void()>& proc, bool registrarExcecao) {
  bool iniciada = false;
  try {
    db::ExecInTransaction(trans, [&] {
      iniciada = true;
      proc();
    });
  } catch (const std::exception& e) {
    // A transaction that could not start reaches the caller as it is, without the log.
    if (registrarExcecao && iniciada) RegistrarExcecao(e, "ExecInTransaction", "UDataModule");
    throw;
  }
  return true;
}

std::string TDM::MinCode(const std::string& column, const std::string& table) {
  if (column.empty() || table.empty()) return {};
  try {
    if (!IsIdentifier(column) || !IsIdentifier(table))
      throw db::DbError("Nome inválido para MinCode: " + table + "." + column);
    // The plain MIN of an integer key gives the same minimum and is answered from its index; the cast
    // (kept for a key stored as text) reads every row.
    auto q = CriarQuery(&conexaoEscrita, nullptr, "SELECT MIN(" + column + ") FROM " + table);
    if (q->Fields(0).Kind() == db::FieldKind::String)
      q = CriarQuery(&conexaoEscrita, nullptr, "SELECT MIN(CAST(" + column + " AS INTEGER)) FROM " + table);
    const db::Field& f = q->Fields(0);
    if (f.IsNull()) return "-1";
    int64_t next = f.AsLargeInt() - 1;
    return next >= 0 ? "-1" : std::to_string(next);
  } catch (const std::exception& e) {
    RegistrarExcecao(e, "MinCode", "UDataModule");
    return {};
  }
}

void TDM::RegistrarConexao(db::Connection* c) {
  std::lock_guard lk(extraMu_);
  if (std::find(extra_.begin(), extra_.end(), c) == extra_.end()) extra_.push_back(c);
}

void TDM::RemoverConexao(db::Connection* c) {
  std::lock_guard lk(extraMu_);
  extra_.erase(std::remove(extra_.begin(), extra_.end(), c), extra_.end());
}

void TDM::AlternarConexoes(bool desconectar) {
  std::vector<db::Connection*> extra;
  {
    std::lock_guard lk(extraMu_);
    extra = extra_;
  }
  if (desconectar) {
    PermitirSincronizacaoAutomatica = false;
    // Wait for a running automatic cycle in steps of 1 s, serving meanwhile (on the main thread) the
    // steps it hands over as they come.
    const bool mainThread = QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
    while (StatusSincronizacaoAutomatica == stsEmAndamento) {
      if (!mainThread) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        continue;
      }
      const auto fimPasso = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
      while (std::chrono::steady_clock::now() < fimPasso) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    if (PararSincronizacaoAutomatica) PararSincronizacaoAutomatica();
    conexaoLeitura.Disconnect();
    {
      std::lock_guard lk(conexaoVerificacao.Lock());
      conexaoVerificacao.Disconnect();
    }
    conexaoEscrita.Disconnect();
    for (db::Connection* c : extra) c->Disconnect();
  } else {
    if (!conexaoLeitura.Connected()) conexaoLeitura.Connect();
    {
      std::lock_guard lk(conexaoVerificacao.Lock());
      if (!conexaoVerificacao.Connected()) conexaoVerificacao.Connect();
    }
    if (!conexaoEscrita.Connected()) conexaoEscrita.Connect();
    for (db::Connection* c : extra)
      if (!c->Connected()) c->Connect();
  }
}

nlohmann::ordered_json TDM::MontarPropriedades(const nlohmann::ordered_json& list) {
  if (!list.is_array() || list.empty()) return nullptr;
  return kv::core::MontarPropriedades(list);
}

std::unique_ptr<db::Query> CriarQuery(db::Connection* conexao, db::Transaction* transacao, const std::string& sql) {
  auto q = std::make_unique<db::Query>(conexao ? *conexao : DM().conexaoEscrita, transacao);
  if (sql.find_first_not_of(" \t\r\n") == std::string::npos) return q;
  q->SetSQL(sql);
  // Run decides between executing and opening by the prepared statement's kind, not by the words
  // UPDATE, INSERT or DELETE anywhere in the text: a select naming such a word (a column, a literal)
  // was executed and its rows could not be read.
  q->Run();
  return q;
}

}  // namespace kv::core
