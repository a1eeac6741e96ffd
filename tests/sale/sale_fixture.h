// A scratch local database for the sale-domain tests: the program's schema, one company, the read
// and write connections the domain uses, a recording notifier, a fixed clock, and small builders
// for catalogue and sale rows.
#pragma once

#include <functional>
#include <gtest/gtest.h>

#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "core/db/connection.h"
#include "core/db/query.h"
#include "sale/classe_caixa.h"
#include "sale/classe_venda.h"
#include "sale/contexto_venda.h"

namespace kv::sale::test {

struct Aviso {
  QString texto, tipo, posicao;
  int segundos;
};

class NotificadorGravador : public INotificador {
 public:
  void ExibirMensagemAviso(const QString& texto, const QString& tipo, const QString& posicao, int segundos) override {
    avisos.push_back({texto, tipo, posicao, segundos});
  }
  void RegistrarExcecao(const std::exception& e, const QString& funcao, const QString&) override {
    erros.push_back(funcao + ": " + QString::fromUtf8(e.what()));
  }
  void RegistrarExcecaoComObjeto(const std::exception& e, const QString& funcao, const QString& unidade,
                                 const std::string& objeto) override {
    RegistrarExcecao(e, funcao, unidade);
    objetos.push_back(objeto);
  }
  bool Disse(const QString& trecho) const {
    for (const auto& a : avisos)
      if (a.texto.contains(trecho)) return true;
    return false;
  }
  std::vector<Aviso> avisos;
  std::vector<QString> erros;
  std::vector<std::string> objetos;  // the JSON objects logged with the exceptions
};

// A kill test's child process on the parent's database file `base`: the domain's two connections and
// a context of operator 7 in company 1 with the register controlled.
struct ContextoFilho {
  explicit ContextoFilho(const char* base) : escrita("conexaoEscrita"), leitura("conexaoLeitura") {
    escrita.Params().database = base;
    escrita.Connect();
    leitura.Params().database = base;
    leitura.Params().readOnly = true;
    leitura.Connect();
    ctx = std::make_unique<ContextoVenda>(leitura, escrita, escrita.DefaultTransaction());
    ctx->Sessao = {"7", "Operadora Ana", "", "1", "1"};
    ctx->Parametro = [](const QString& k) { return k == "controlar_caixa" ? QStringLiteral("S") : QString(); };
  }
  db::Connection escrita, leitura;
  std::unique_ptr<ContextoVenda> ctx;
};

class SaleDbTest : public ::testing::Test {
 public:
  void SetUp() override;
  void TearDown() override;
  // Closes and opens again the connections of the test's database (a context made anew).
  void Desconectar();
  void Conectar();

  // Runs a statement on its own (committed at once).
  void Exec(const std::string& sql);
  double Num(const std::string& sql);
  QString Str(const std::string& sql);
  int64_t Count(const std::string& table) { return static_cast<int64_t>(Num("select count(*) from " + table)); }
  // Every row of a table as text, ordered by the first column: the state a failed write must keep.
  std::string Dump(const std::string& table);
  std::string DumpAll();
  // The schema's indexes of `tabelas` (the fixture's tables come without them), and their statistics
  // recomputed once a test has added its rows, as a working shop's database has them.
  void CriarIndices(const std::vector<std::string>& tabelas);
  void RecalcularEstatisticas(const std::vector<std::string>& tabelas);
  // Records `c` has read (by index or in storage order) since it attached.
  static double RegistrosLidos(db::Connection& c);
  // Records `c` reads while `f` runs, once `f` has run a first time (its statements' metadata read)
  // and without what the count itself reads.
  static double LidosPor(db::Connection& c, const std::function<void()>& f);

  // Catalogue builders.
  void Produto(int id, double preco, const std::string& extra = {});
  void Estoque(int produto, double disponivel);
  void Pacote(int id, int produto, double multiplicador, int tipoPreco, double valor);
  void Tabela(int id, int tipoVariacao, double percentual);
  void Excecao(int tabela, int produto, int tipoPreco, double preco, const char* pacote = "null");
  void Composicao(int kit, int parte, int ordem, double quantidade, double percentual);
  // A payment of a sale.
  void Pagamento(int id, const QString& venda, int classificacao, double valor, const std::string& descricao,
                 const char* situacao = "A", const char* integrada = "N");

  // Makes every `evento` ("insert", "update" or "delete") on `table` matching `condicao` (on NEW or
  // OLD) fail inside the engine.
  // A trigger falha_<n> (n = 1, 2, ... within the test) raising falha_injetada on `evento` of `table`.
  void Falhar(const std::string& evento, const std::string& table, const std::string& condicao);
  int falhasCriadas = 0;

  std::string path;
  std::unique_ptr<db::Connection> leitura, escrita;
  std::unique_ptr<ContextoVenda> ctx;
  NotificadorGravador notificador;
  RelogioFixo relogio{QDateTime(QDate(2026, 3, 20), QTime(10, 15, 30))};
  QString parametroControlarCaixa = "N";
};

}  // namespace kv::sale::test
