/*
 * Gives each sale test its own database file, with helpers that insert rows, read values back and
 * make chosen writes fail. The schema is built once into a template; SetUp copies it to a new
 * folder, and Conectar opens a writing and a read-only connection on the copy and builds the sale
 * context over both. The row builders and the value readers go through the write connection. The
 * context holds on to the connections, so it is released before them.
 */
#include "sale_fixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <algorithm>
#include <sstream>

#include "core/db/schema.h"
#include "core/db/transaction.h"
#include "core/db/update_db.h"
#include "support/test_env.h"

namespace kv::sale::test {

namespace {

// Builds the statement that CriarModelo runs and Modelo hashes, so a change in the text made here
// also changes the template's name.
std::string CreateTable(const db::TableDef& t) {
  std::string sql = "create table " + t.name + " (";
  bool primeiro = true;
  for (const auto& c : t.columns) {
    if (!primeiro) sql += ", ";
    primeiro = false;
    sql += c.name + " " + c.type;
    // Firebird's column syntax wants the default clause before not null.
    if (!c.defaultSql.empty()) sql += " default " + c.defaultSql;
    if (c.notNull) sql += " not null";
  }
  if (!t.primaryKey.empty()) {
    sql += ", primary key (";
    for (size_t i = 0; i < t.primaryKey.size(); ++i) sql += (i ? ", " : "") + t.primaryKey[i];
    sql += ")";
  }
  return sql + ")";
}

void CriarModelo(const std::string& p) {
  db::Connection c("modelo");
  c.Params().database = p;
  c.Params().createIfMissing = true;
  c.Connect();
  // One transaction for the whole schema: one flush to disk instead of one per table.
  db::Transaction& tx = c.DefaultTransaction();
  tx.StartTransaction();
  for (const auto& t : db::SchemaTables()) {
    db::Query q(c, &tx);
    q.ExecSQL(CreateTable(t));
  }
  tx.Commit();
  // The triggers are declared on the tables, so the tables have to be committed first.
  db::UpdateTriggers(c);
  db::Query e(c);
  e.ExecSQL("insert into empresa (emp_idpk, emp_sistema_idpk) values (1, 1)");
  // The triggers made by Falhar raise this exception, so it must already exist in every copied
  // database.
  e.ExecSQL("create exception falha_injetada 'falha injetada'");
  // Detaches before the caller copies the file, since a copy taken while the database is open
  // could miss pages not yet written.
  c.Disconnect();
}

// The schema is made into a template file shared by the test processes of the build (named after
// the schema it holds, so a changed schema makes a new one); every test copies it.
const std::string& Modelo() {
  // A static initialised by a lambda: the work runs on the first call in a process, and later
  // calls return the same path.
  static const std::string modelo = [] {
    QCryptographicHash h(QCryptographicHash::Sha1);
    for (const auto& t : db::SchemaTables()) h.addData(QByteArray::fromStdString(CreateTable(t)));
    for (const auto& t : db::SchemaTriggers()) h.addData(QByteArray::fromStdString(t.definition));
    const QString pasta = QString::fromStdString(kv::test::BinaryPath("test-data"));
    QDir().mkpath(pasta);
    const QString nome = pasta + "/modelo_venda_" + QString::fromLatin1(h.result().toHex().left(12)) + ".FDB";
    QLockFile trava(nome + ".lock");
    // Lets a build hold the lock for up to two minutes before a waiting process may treat it as
    // abandoned.
    trava.setStaleLockTime(120000);
    trava.lock();
    // Tested while holding the lock, so a process that waited for another's build finds the
    // finished file and skips its own.
    if (!QFile::exists(nome)) {
      const std::string temp = kv::test::ScratchDir() + "/modelo_venda.FDB";
      CriarModelo(temp);
      // Copied under a temporary name and then renamed, so the final name is not in use while the
      // bytes are being written.
      QFile::copy(QString::fromStdString(temp), nome + ".tmp");
      QFile::rename(nome + ".tmp", nome);
    }
    return nome.toStdString();
  }();
  return modelo;
}

}  // namespace

void SaleDbTest::SetUp() {
  path = kv::test::NewTempDir("venda") + "/BASE.FDB";
  // A failed copy ends SetUp here, before Conectar can try to open a missing file.
  ASSERT_TRUE(QFile::copy(QString::fromStdString(Modelo()), QString::fromStdString(path)));
  QFile::setPermissions(QString::fromStdString(path), QFile::ReadOwner | QFile::WriteOwner);
  Conectar();
}

void SaleDbTest::Desconectar() {
  ctx.reset();
  leitura.reset();
  escrita.reset();
}

void SaleDbTest::Conectar() {
  escrita = std::make_unique<db::Connection>("conexaoEscrita");
  escrita->Params().database = path;
  escrita->Connect();
  leitura = std::make_unique<db::Connection>("conexaoLeitura");
  leitura->Params().database = path;
  leitura->Params().readOnly = true;
  leitura->Connect();
  ctx = std::make_unique<ContextoVenda>(*leitura, *escrita, escrita->DefaultTransaction());
  ctx->Sessao = {"7", "Operadora Ana", "", "1", "1"};
  // The notifier and clock belong to the fixture, not the context, so recorded notices survive a
  // Desconectar and Conectar.
  ctx->Notificador = &notificador;
  ctx->Relogio = &relogio;
  // Reads the member at each call, so a test can change parametroControlarCaixa after SetUp. Other
  // keys give a null string.
  ctx->Parametro = [this](const QString& chave) {
    return chave == "controlar_caixa" ? parametroControlarCaixa : QString();
  };
}

void SaleDbTest::TearDown() {
  ctx.reset();
  leitura.reset();
  escrita.reset();
}

void SaleDbTest::Exec(const std::string& sql) {
  db::Query q(*escrita);
  q.ExecSQL(sql);
}

void SaleDbTest::CriarIndices(const std::vector<std::string>& tabelas) {
  for (const auto& ix : db::SchemaIndexes())
    if (std::find(tabelas.begin(), tabelas.end(), ix.table) != tabelas.end()) Exec(db::CreateIndexStatement(ix));
}

// Firebird does not refresh index selectivity as rows arrive, so call this after inserting them;
// otherwise query plans rest on old figures.
void SaleDbTest::RecalcularEstatisticas(const std::vector<std::string>& tabelas) {
  auto& tx = escrita->DefaultTransaction();
  tx.StartTransaction();
  db::RecomputeIndexStatistics(tx, tabelas);
  tx.Commit();
}

double SaleDbTest::RegistrosLidos(db::Connection& c) {
  db::Query q(c);
  // Firebird fixes the monitoring tables' contents for the length of a transaction, so successive
  // counts differ only when read in separate ones.
  q.Open("select r.mon$record_seq_reads + r.mon$record_idx_reads from mon$attachments a join mon$record_stats r "
         "on r.mon$stat_id = a.mon$stat_id where a.mon$attachment_id = current_connection");
  return q.Fields(0).AsFloat();
}

double SaleDbTest::LidosPor(db::Connection& c, const std::function<void()>& f) {
  f();
  const double antes = RegistrosLidos(c);
  // Two counts in a row show what one count costs. If that is 5 and the counts so far were 100 and
  // 105, inicio is 110; when f reads 40, the last count is 155, and 155 - 110 - 5 = 40.
  const double vazio = RegistrosLidos(c) - antes;
  const double inicio = RegistrosLidos(c);
  f();
  return RegistrosLidos(c) - inicio - vazio;
}

// No row gives 0, the same as a stored zero; use Count where the difference matters.
double SaleDbTest::Num(const std::string& sql) {
  db::Query q(*escrita);
  q.Open(sql);
  return q.IsEmpty() ? 0 : q.Fields(0).AsFloat();
}

QString SaleDbTest::Str(const std::string& sql) {
  db::Query q(*escrita);
  q.Open(sql);
  return q.IsEmpty() ? QString() : QString::fromStdString(q.Fields(0).AsString());
}

std::string SaleDbTest::Dump(const std::string& table) {
  db::Query q(*escrita);
  q.Open("select * from " + table + " order by 1");
  std::ostringstream out;
  for (q.First(); !q.Eof(); q.Next()) {
    for (int i = 0; i < q.FieldCount(); ++i) out << q.Fields(i).AsString() << '|';
    out << '\n';
  }
  return out.str();
}

// Compare the text from before and after a failed write. Tables outside this list are not covered.
std::string SaleDbTest::DumpAll() {
  std::string s;
  for (const char* t : {"venda", "venda_itens", "item_adicional", "venda_forma_pagamento",
                        "venda_forma_pagamento_parcela", "financeiro_conta_lancamento", "caixa",
                        "financeiro_movimento_cartao", "financeiro_movimento_pix", "nfce"})
    s += std::string(t) + ":\n" + Dump(t);
  return s;
}

// Stock control starts off, so no stock row is needed. The extra text is a SQL set list applied
// after the insert, so it can override any default here.
void SaleDbTest::Produto(int id, double preco, const std::string& extra) {
  std::ostringstream sql;
  sql << "insert into produto (pro_idpk, pro_empresa_idpk, pro_descricao, pro_codigo_interno, pro_cod_barra, "
         "pro_preco_venda, pro_preco_custo, pro_custo_medio, pro_inativo, pro_controlar_estoque, "
         "pro_permite_estoque_negativo, pro_produto_unidade_idpk, pro_permite_mudar_preco, pro_tipo) values ("
      << id << ", 1, 'Produto " << id << "', " << id << ", '789" << id << "', " << preco
      << ", 1.5, 1.25, 1, 0, 1, null, 0, 'S')";
  Exec(sql.str());
  if (!extra.empty()) Exec("update produto set " + extra + " where pro_idpk = " + std::to_string(id));
}

// Call after Produto, because the update needs the product row. The product's id is also the stock
// row's key, which allows one call per product.
void SaleDbTest::Estoque(int produto, double disponivel) {
  std::ostringstream sql;
  sql << "insert into produto_estoque (pre_idpk, pre_empresa_idpk, pre_produto_idpk, pre_estoque_inicial, "
         "pre_estoque_atual, pre_estoque_reservado, pre_estoque_disponivel) values ("
      << produto << ", 1, " << produto << ", 0, " << disponivel << ", 0, " << disponivel << ")";
  Exec(sql.str());
  Exec("update produto set pro_controlar_estoque = 1, pro_permite_estoque_negativo = 0 where pro_idpk = " +
       std::to_string(produto));
}

void SaleDbTest::Pacote(int id, int produto, double multiplicador, int tipoPreco, double valor) {
  std::ostringstream sql;
  sql << "insert into produto_pacote_barra (pcb_idpk, pcb_empresa_idpk, pcb_produto_idpk, pcb_produto_unidade_idpk, "
         "pcb_multiplicador, pcb_cod_barra, pcb_descricao, pcb_tipo_preco, pcb_valor, pcb_volume_qtde, "
         "pcb_peso_liquido, pcb_peso_bruto) values ("
      << id << ", 1, " << produto << ", 1, " << multiplicador << ", 'PCB" << id << "', 'CX " << multiplicador << "', "
      << tipoPreco << ", " << valor << ", 1, 2, 3)";
  Exec(sql.str());
}

void SaleDbTest::Tabela(int id, int tipoVariacao, double percentual) {
  std::ostringstream sql;
  sql << "insert into tabela_preco (tap_idpk, tap_empresa_idpk, tap_descricao, tap_tipo_variacao, tap_percentual) "
         "values ("
      << id << ", 1, 'Tabela " << id << "', " << tipoVariacao << ", " << percentual << ")";
  Exec(sql.str());
}

// The counter runs across the tests of a process, so keys do not repeat. The pacote text goes into
// the SQL unquoted: a package id or null.
void SaleDbTest::Excecao(int tabela, int produto, int tipoPreco, double preco, const char* pacote) {
  static int seq = 0;
  std::ostringstream sql;
  sql << "insert into tabela_preco_excecao (tpe_idpk, tpe_empresa_idpk, tpe_tabela_preco_idpk, tpe_produto_idpk, "
         "tpe_produto_pacote_barra_idpk, tpe_tipo_preco, tpe_preco) values ("
      << ++seq << ", 1, " << tabela << ", " << produto << ", " << pacote << ", " << tipoPreco << ", " << preco << ")";
  Exec(sql.str());
}

void SaleDbTest::Composicao(int kit, int parte, int ordem, double quantidade, double percentual) {
  std::ostringstream sql;
  sql << "insert into produto_composicao (prc_idpk, prc_empresa_idpk, prc_produto_pai_idpk, prc_produto_filho_idpk, "
         "prc_data_insercao, prc_ordem, prc_quantidade, prc_rateio_percentual) values ("
      << kit * 100 + ordem << ", 1, " << kit << ", " << parte << ", current_timestamp, " << ordem << ", " << quantidade
      << ", " << percentual << ")";
  Exec(sql.str());
}

// The payment method id follows from the class: class 3 gives 103. The texts are placed between
// quotes as they are, so they must not contain an apostrophe.
void SaleDbTest::Pagamento(int id, const QString& venda, int classificacao, double valor, const std::string& descricao,
                           const char* situacao, const char* integrada) {
  std::ostringstream sql;
  sql << "insert into venda_forma_pagamento (vfp_idpk, vfp_empresa_idpk, vfp_venda_idpk, vfp_forma_pagamento_idpk, "
         "vfp_forma_pagamento_descricao, vfp_forma_pagamento_valor, vfp_classificacao, situacao, "
         "vfp_cobranca_integrada, vfp_financeiro_conta_idpk) values ("
      << id << ", 1, " << venda.toStdString() << ", " << 100 + classificacao << ", '" << descricao << "', " << valor
      << ", " << classificacao << ", '" << situacao << "', '" << integrada << "', 55)";
  Exec(sql.str());
}

// The trigger fires before each row is written, and the exception undoes the whole statement. A
// condition that evaluates to null lets the row through. The counter keeps names distinct, so one
// test can set several failures.
void SaleDbTest::Falhar(const std::string& evento, const std::string& table, const std::string& condicao) {
  Exec("create trigger falha_" + std::to_string(++falhasCriadas) + " for " + table + " before " + evento + " as begin if (" +
       condicao + ") then exception falha_injetada; end");
}

}  // namespace kv::sale::test
