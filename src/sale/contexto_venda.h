// What the sale and cash-register domain needs of the rest of the program, in one place: the read
// connection, the write connection with its one write transaction, the logged user and open company,
// the settings lookup, the clock and the notifier. The program fills it once from its database
// module and session; tests fill it with a scratch database and fixed values.
//
// Invariants:
// - Every write of the domain runs inside ExecInTransaction on the write transaction: it commits
//   as a whole or is rolled back and re-raised; calls made inside a running one nest as savepoints.
// - Reads that decide a write run on the write connection inside that transaction; other reads run
//   on the read connection without one.
// - Values reach SQL only as bound parameters.
#pragma once

#include <string>

#include <QString>
#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>

#include "core/db/connection.h"
#include "core/db/query.h"
#include "core/db/transaction.h"
#include "sale/notificador.h"
#include "sale/relogio.h"

namespace kv::sale {

// The logged user and the open company, as the domain reads them.
struct SessaoVenda {
  QString UsuarioIdpk;        // TUsuario.DadosUsuario.Idpk
  QString UsuarioNome;        // TUsuario.DadosUsuario.Nome
  QString TabelaPrecoIdpk;    // the user's default price table, empty for none
  QString EmpresaAbertaIdpk;  // the company the user has open
  QString EmpresaIdpk;        // TEmpresa.DadosEmpresa.Idpk
};

using ParametroSql = std::pair<const char*, db::Value>;

class ContextoVenda {
 public:
  ContextoVenda(db::Connection& leitura, db::Connection& escrita, db::Transaction& transacaoEscrita)
      : Leitura(&leitura), Escrita(&escrita), TransacaoEscrita(&transacaoEscrita) {}

  db::Connection* Leitura;
  db::Connection* Escrita;
  db::Transaction* TransacaoEscrita;
  SessaoVenda Sessao;
  // The value of a setting of the open company ("S"/"N" for switches), empty when missing.
  std::function<QString(const QString&)> Parametro;
  INotificador* Notificador = &NotificadorNulo();
  const IRelogio* Relogio = &RelogioPadrao();

  QString GetValueByProperty(const QString& chave) const { return Parametro ? Parametro(chave) : QString(); }
  QDateTime Agora() const { return Relogio->Agora(); }

  // Runs `trabalho` in the write transaction: commit, or roll back and re-raise (with
  // `registrarExcecao`, logged first under "ExecInTransaction" when the transaction had started).
  void ExecInTransaction(const std::function<void()>& trabalho, bool registrarExcecao = false);

  // The next negative local id of a table's id column, seen from the write transaction: the lowest
  // id minus 1 when that is below 0, otherwise -1. Raises on a database error.
  qint64 MinCode(const char* coluna, const char* tabela);

  // The statement MinCode runs for a table's id column.
  static std::string SqlMinCode(const char* coluna, const char* tabela);

  // Statements compiled ahead, not run: their connection keeps them, so that their first run does not
  // wait for the engine to compile them. Best effort: a statement that cannot be compiled is left to
  // fail when it runs.
  void PrepararLeitura(const char* sql) noexcept;
  void PrepararEscrita(const char* sql) noexcept;

  // A statement on the read connection, run at once.
  std::unique_ptr<db::Query> Ler(const char* sql, std::initializer_list<ParametroSql> params = {});
  // A statement on the write connection in the write transaction, run at once.
  std::unique_ptr<db::Query> Escrever(const char* sql, std::initializer_list<ParametroSql> params = {});

  void Aviso(const QString& texto, const char* tipo, int segundos) {
    Notificador->ExibirMensagemAviso(texto, QString::fromLatin1(tipo), QStringLiteral("TopCentro"), segundos);
  }
  void Registrar(const std::exception& e, const char* funcao, const char* unidade) {
    Notificador->RegistrarExcecao(e, QString::fromLatin1(funcao), QString::fromLatin1(unidade));
  }
  // With the document the operation worked on (`objetoJson`, JSON text) as the error's object.
  void Registrar(const std::exception& e, const char* funcao, const char* unidade, const std::string& objetoJson) {
    Notificador->RegistrarExcecaoComObjeto(e, QString::fromLatin1(funcao), QString::fromLatin1(unidade), objetoJson);
  }
};

// The size of a line's name (vei_produto_nome). A product's name with its package's can be longer,
// and a name over the column made the line's write fail, so that the product could not be sold: it
// is cut to the column.
inline constexpr int kTamanhoNomeItem = 150;

// Conversions between the domain's text ids and bound values.
db::Value IdOuNulo(const QString& id);   // integer id, null when empty
db::Value IdInteiro(const QString& id);  // integer id; raises when the text is not one
db::Value TextoOuNulo(const QString& t); // null when empty
inline QString Texto(const db::Field& f) { return f.AsQString(); }
inline QString Texto(db::Query& q, const char* campo) { return Texto(q.FieldByName(campo)); }
QString NovoGuid();  // 32 upper-case hexadecimal digits
// The "order by" of a sale's lines in the order they were added: the server's ids ascending, then the
// device's own ids (-1, -2, ...), which a line keeps after its sale went up. `coluna` names the id column.
inline std::string OrdemItensVenda(const std::string& coluna) {
  return "case when " + coluna + " > 0 then 0 else 1 end, abs(" + coluna + ")";
}

}  // namespace kv::sale
