#include "sale/contexto_venda.h"

#include <stdexcept>


#include "core/db/db_error.h"
#include "core/identificadores.h"

namespace kv::sale {

void ContextoVenda::ExecInTransaction(const std::function<void()>& trabalho, bool registrarExcecao) {
  TransacaoEscrita->StartTransaction();
  const int nivel = TransacaoEscrita->Depth();
  try {
    trabalho();
    TransacaoEscrita->Commit();
  } catch (...) {
    // Undo this level only (a savepoint when nested), also when the commit itself failed.
    if (TransacaoEscrita->Active() && TransacaoEscrita->Depth() == nivel) {
      try {
        TransacaoEscrita->Rollback();
      } catch (...) {
      }
    }
    if (registrarExcecao) {
      try {
        throw;
      } catch (const std::exception& e) {
        Registrar(e, "ExecInTransaction", "UDataModule");
      } catch (...) {
      }
    }
    throw;
  }
}

std::string ContextoVenda::SqlMinCode(const char* coluna, const char* tabela) {
  // Column and table names are the program's own constants, never outside input.
  return std::string("SELECT MIN(") + coluna + ") AS menor FROM " + tabela;
}

qint64 ContextoVenda::MinCode(const char* coluna, const char* tabela) {
  db::Query q(*Escrita, TransacaoEscrita);
  q.Open(SqlMinCode(coluna, tabela));
  const db::Field& f = q.FieldByName("menor");
  if (f.IsNull()) return -1;
  const qint64 menor = f.AsLargeInt();
  return menor < 0 ? menor - 1 : -1;
}

// Compiled under a short read-only transaction (one that writes nothing at its end, unlike a
// read-write one under synchronous writes), or under the caller's own running transaction.
static void Preparar(db::Connection& c, db::Transaction* emCurso, const char* sql) noexcept {
  try {
    if (!c.Connected()) return;
    if (emCurso && emCurso->OwnedByCurrentThread()) {
      db::Query q(c, emCurso);  // gives the compiled statement back to its connection as it goes
      q.SetSQL(sql);
      q.Prepare();
      return;
    }
    db::Transaction leitura(c, {.readOnly = true});
    db::Query q(c, &leitura);
    q.SetSQL(sql);
    q.Prepare();
  } catch (...) {
  }
}

void ContextoVenda::PrepararLeitura(const char* sql) noexcept { Preparar(*Leitura, nullptr, sql); }

void ContextoVenda::PrepararEscrita(const char* sql) noexcept { Preparar(*Escrita, TransacaoEscrita, sql); }

static std::unique_ptr<db::Query> Rodar(db::Connection& c, db::Transaction* t, const char* sql,
                                        std::initializer_list<ParametroSql> params) {
  auto q = std::make_unique<db::Query>(c, t);
  q->SetSQL(sql);
  for (const auto& [nome, valor] : params) q->ParamByName(nome).SetValue(valor);
  q->Run();
  return q;
}

std::unique_ptr<db::Query> ContextoVenda::Ler(const char* sql, std::initializer_list<ParametroSql> params) {
  return Rodar(*Leitura, nullptr, sql, params);
}

std::unique_ptr<db::Query> ContextoVenda::Escrever(const char* sql, std::initializer_list<ParametroSql> params) {
  return Rodar(*Escrita, TransacaoEscrita, sql, params);
}

db::Value IdInteiro(const QString& id) {
  bool ok = false;
  const qint64 v = id.trimmed().toLongLong(&ok);
  if (!ok) throw std::runtime_error("Identificador invalido: " + id.toStdString());
  return db::Value(static_cast<long long>(v));
}

db::Value IdOuNulo(const QString& id) {
  const QString t = id.trimmed();
  if (t.isEmpty()) return db::Value();
  bool ok = false;
  const qint64 v = t.toLongLong(&ok);
  if (!ok) throw db::DbError("Identificador invalido: " + t.toStdString());
  return db::Value(static_cast<long long>(v));
}

db::Value TextoOuNulo(const QString& t) { return t.isEmpty() ? db::Value() : db::Value(t); }

QString NovoGuid() { return QString::fromStdString(kv::core::GerarGuid()); }

}  // namespace kv::sale
