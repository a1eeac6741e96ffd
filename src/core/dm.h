// The data module of the local database: one process-wide instance (DM()) holding the program's
// three connections to database/BASE.FDB under the data folder, the write transaction, the routines
// through which everything writes (ExecInTransaction) and queries (CriarQuery), the rule for local
// ids (MinCode), the exception log, the maintenance operations and the synchronisation flags.
//
// Connections after CreateDB:
// - conexaoEscrita: read-write; statements run in transacaoEscrita when the calling thread has it
//   started, otherwise each alone in a short committed transaction. Its write gate keeps threads
//   from interleaving inside one transaction.
// - conexaoLeitura: read-only, read committed; sees only committed data.
// - conexaoVerificacao: read-only, used only while holding its Lock().
//
// Invariants:
// - The database file is created with mode 0600 and is never overwritten: a file that is not a
//   database, a missing or read-only folder are reported naming the file and the reason.
// - The synchronisation flags are atomic; manual and automatic runs test and set them.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "core/db/connection.h"
#include "core/db/query.h"
#include "core/db/transaction.h"
#include "core/resource_permissions.h"

namespace kv::printing {
class TKrvPosPrinter;
}

namespace kv::core {

enum TStatusSincronizacao : uint8_t { stsParado = 0, stsEmAndamento = 1 };

// The receipt printer's settings before any run-time configuration.
struct KrvPosPrinterConfig {
  std::string Modelo = "ppCustomPos";
  std::string PaginaDeCodigo = "pcUTF8";
  bool BarrasMostrarCodigo = false;
  int BarrasLarguraLinha = 0;
  int BarrasAltura = 0;
  int BarrasMargem = 0;
  int QRCodeTipo = 2;
  int QRCodeLarguraModulo = 5;
  int QRCodeErrorLevel = 0;
  int LinhasEntreCupons = 5;
  bool ControlePorta = true;
};

class TDM {
 public:
  TDM();
  ~TDM();
  TDM(const TDM&) = delete;
  TDM& operator=(const TDM&) = delete;

  // The process-wide module.
  static TDM& Instance();

  // The folder the database lives under (default: DataFolder()). Set before CreateDB.
  void SetDataFolder(const std::string& folder) { dataFolder_ = folder; }
  std::string GetDataFolder() const;
  // <data folder>/database/BASE.FDB
  std::string DatabasePath() const;

  // Create handler: CreateDB; a failure is logged ("DataModuleCreate") and kept in ErroConexao()
  // for the screen to show; the module stays alive without open connections.
  void DataModuleCreate();
  // The same with the opening already made elsewhere (CreateDB on a worker, before the log's writer
  // can run): `falha` is what it threw, null when it succeeded; recorded and logged as above.
  void DataModuleCreate(std::exception_ptr falha);
  // The opening (CreateDB) on a worker of its own, started by the program's entry while the main
  // thread builds and shows its window: nothing may use the connections until AguardarAbertura has
  // returned. AguardarAbertura, from any thread and any number of times, waits for that worker and
  // records its outcome as DataModuleCreate does (once); without an opening on a worker it returns at
  // once. AbrirAoLado starts nothing and returns false when the database file does not exist yet (a
  // first run builds it, which DataModuleCreate does on the caller's thread).
  //
  // Once the database is open, the worker prepares on the three connections the statements the last
  // start of the program ran first (a prepare reads the tables' and indexes' descriptions, per
  // connection: most of what the company's load, the pending-upload check and the counter's first
  // scan would spend), from <data folder>/database/sentencas-inicio.json, and the connections note
  // what this run takes up, written there by DataModuleDestroy. AguardarAbertura stops that work at
  // the next statement; AguardarAbertura(false) lets it end (a caller that can wait for it).
  //
  // The worker begins once LiberarAbertura is called (the program's entry calls it when its window
  // is shown, so that loading the engine does not compete with making the window), or at once for
  // anyone who waits for it (AguardarAbertura releases it first), and after 1 s in any case.
  bool AbrirAoLado();
  void LiberarAbertura();
  void AguardarAbertura(bool interromperPreparo = true);
  // True from AbrirAoLado until AguardarAbertura has recorded the outcome.
  bool AberturaAoLado() const { return aberturaAoLado_; }
  // How long the opening on the worker took, in milliseconds (-1 before it ended).
  long long DuracaoAberturaMs() const { return aberturaMs_; }
  // Destroy handler: frees the permission object and closes every connection (rolling back an open
  // transaction).
  void DataModuleDestroy();
  // Creates the permission object and the settings set (once); the splash calls it when its start-up
  // checks are done. Code that runs earlier must not use them.
  void StartApp();
  // The permission object; null before StartApp.
  TPermissions* Permissions() const { return permissions_.get(); }
  // The message of the last failed CreateDB, empty when it succeeded.
  const std::string& ErroConexao() const { return erroConexao_; }

  // Opens the database, creating the folder, the file and the schema when needed. Throws
  // kv::db::DbError naming the file and the reason.
  void CreateDB();
  // Builds the database file with its whole schema (see CreateDB).
  static void CriarBancoNovo(const std::string& file);

  // Runs `proc` in `trans`: commit, or roll back, log when `registrarExcecao`, and re-raise.
  // Nested calls on one thread become savepoints. Always returns true.
  bool ExecInTransaction(db::Transaction& trans, const std::function<void()>& proc, bool registrarExcecao = false);

  // The next local (negative) id of `table`: the smallest `column` minus 1 when that is below zero,
  // else "-1". Empty when an argument is empty or on error (logged under "MinCode").
  std::string MinCode(const std::string& column, const std::string& table);

  // Flattens a grouped settings schema: objects whose "type" is "group" give way to their
  // "components", flattened the same way; other objects are copied. Null for an empty or absent list.
  static nlohmann::ordered_json MontarPropriedades(const nlohmann::ordered_json& list);

  // Exception log (written on a worker; never raises to the caller).
  void RegistrarExcecao(const std::exception& e, const std::string& funcao, const std::string& frame,
                        const std::string& objetoErroJson = {});
  void RegistrarExcecao(const std::string& mensagem, const std::string& funcao, const std::string& frame,
                        const std::string& objetoErroJson = {});
  void RegistrarErroSincronizacao(const std::string& erro, const std::string& funcao);

  // Maintenance: DeleteDB backs the file up into database/backup, closes every connection and
  // deletes the file (ClearDB when it cannot). ClearDB reconnects and drops every table.
  void DeleteDB();
  void ClearDB();
  // Disconnects (true) or reconnects (false) every connection, the registered ones included.
  void AlternarConexoes(bool desconectar);

  // Connections owned elsewhere (the synchronisation engine's) that maintenance closes and opens.
  void RegistrarConexao(db::Connection* c);
  void RemoverConexao(db::Connection* c);

  db::Connection conexaoEscrita{"conexaoEscrita"};
  db::Connection conexaoLeitura{"conexaoLeitura"};
  db::Connection conexaoVerificacao{"conexaoVerificacao"};
  db::Transaction& transacaoEscrita;
  // The company header printed on receipts (parameter empresa_idpk); the open company may set
  // another statement.
  db::Query qrEmpresaImpressao{conexaoEscrita};

  std::atomic<TStatusSincronizacao> StatusSincronizacao{stsParado};
  std::atomic<TStatusSincronizacao> StatusSincronizacaoAutomatica{stsParado};
  std::atomic<bool> PermitirSincronizacaoAutomatica{true};

  // The receipt printer; created with the module by the factory below (when one is installed),
  // configured with KrvPosPrinterConfig, and not driven here.
  std::shared_ptr<kv::printing::TKrvPosPrinter> KrvPosPrinter;
  using PosPrinterFactory = std::function<std::shared_ptr<kv::printing::TKrvPosPrinter>(const KrvPosPrinterConfig&)>;
  static void SetPosPrinterFactory(PosPrinterFactory f);

  // Hooks of the layers above, set at start-up.
  // Stops and frees the automatic synchronisation thread (maintenance calls it after forbidding
  // new cycles and waiting for a running one).
  std::function<void()> PararSincronizacaoAutomatica;
  // Copies a file into a backup folder and uploads the copy (DeleteDB and the backup button); an
  // error raised here cancels the deletion. Set to EfetuarBackupArquivo (backup.h) by the
  // constructor; when cleared, a local copy "DDMMYYHHMMSS_<file name>" (mode 0600) is made.
  std::function<void(const std::string& arquivo, const std::string& pastaBackup)> EfetuarBackupArquivo;
  // The text shown for each failed maintenance statement (the shell's toast).
  std::function<void(const std::string& mensagem)> MostrarErro;

 private:
  std::unique_ptr<TPermissions> permissions_;
  std::string dataFolder_;
  std::string erroConexao_;
  std::mutex aberturaMu_;
  std::thread abertura_;
  std::exception_ptr falhaAbertura_;
  std::atomic<bool> aberturaAoLado_{false};
  std::atomic<long long> aberturaMs_{-1};
  std::atomic<bool> pararPreparo_{false};
  std::mutex liberarMu_;
  std::condition_variable liberarCv_;
  bool liberada_ = false;
  std::atomic<bool> anotandoSentencas_{false};
  std::string ArquivoSentencasInicio() const;
  void PrepararSentencasInicio();
  void GravarSentencasInicio();
  std::mutex extraMu_;
  std::vector<db::Connection*> extra_;
};

inline TDM& DM() { return TDM::Instance(); }

// Creates a query on `conexao` (conexaoEscrita when null) and `transacao` (the connection's default
// when null) and, unless the text is blank, runs it: opened when the prepared statement returns rows,
// executed otherwise. Errors of the statement reach the caller.
std::unique_ptr<db::Query> CriarQuery(db::Connection* conexao, db::Transaction* transacao, const std::string& sql);

}  // namespace kv::core
