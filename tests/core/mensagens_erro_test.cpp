// The operator's words for database and transfer failures: each kind of engine and libcurl failure
// becomes its Portuguese text, the raw cause goes to the log only.
#include <arpa/inet.h>
#include <ibase.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <thread>

#include "core/db/connection.h"
#include "core/db/query.h"
#include "core/db/transaction.h"
#include "core/http_simples.h"
#include "core/mensagens_erro.h"
#include "core/resource_thread.h"
#include "servicos_fixture.h"

using namespace kv;
using namespace kv::core;

namespace {

// ErroDe and CriarTabelas both work on the data module's writing connection, so the failing
// statements run against the tables and rows made here.
class MensagensErro : public test::ServicosDb {
 protected:
  // Runs `sql` on the data module's connection and returns the engine's error.
  db::DbError ErroDe(const std::string& sql) {
    try {
      // The query is made with empty SQL and a null second argument; the statement itself goes in
      // through ExecSQL.
      CriarQuery(&DM().conexaoEscrita, nullptr, "")->ExecSQL(sql);
    } catch (const db::DbError& e) {
      return e;
    }
    // ADD_FAILURE records the failure and goes on. FAIL would not compile here, because it returns
    // without a value and this method must return a DbError.
    ADD_FAILURE() << "no error from " << sql;
    return db::DbError("");
  }
  // Sets up the data each case needs to fail in its own way: a short text column, a bounded
  // number, an existing key 1 and a child row pointing at it. Call it before any ErroDe that names
  // these tables.
  void CriarTabelas() {
    CriarQuery(&DM().conexaoEscrita, nullptr, "")
        ->ExecSQL("create table t_msg (id integer not null primary key, nome varchar(5), qtd numeric(15,3))");
    // The foreign key is what makes deleting row 1 of t_msg fail as a row in use.
    CriarQuery(&DM().conexaoEscrita, nullptr, "")
        ->ExecSQL("create table t_msg_filho (id integer not null primary key, pai integer references t_msg(id))");
    // The parent goes in before the child, or the foreign key would refuse the child row.
    CriarQuery(&DM().conexaoEscrita, nullptr, "")->ExecSQL("insert into t_msg (id) values (1)");
    CriarQuery(&DM().conexaoEscrita, nullptr, "")->ExecSQL("insert into t_msg_filho (id, pai) values (1, 1)");
  }
};

// Looks for fragments of the raw engine and libcurl texts. The search is case-sensitive and
// matches inside words; Portuguese "conectar" and "conexão" pass because they lack the double n of
// "connect".
bool TemIngles(const std::string& s) {
  for (const char* w : {"overflow", "Integer", "lock", "conflict", "deadlock", "connect", "Failed", "timed out",
                        "certificate", "SSL", "exception", "violation", "string"})
    if (s.find(w) != std::string::npos) return true;
  return false;
}

}  // namespace

TEST_F(MensagensErro, EachEngineFailureKindHasItsPortugueseText) {
  CriarTabelas();

  // A second attachment holding a row, and ours that must not wait for it.
  db::Connection outra("outra");
  // Both extra connections open the data module's own database, so they compete for the same row
  // 1.
  outra.Params().database = DM().DatabasePath();
  outra.Connect();
  db::Transaction trOutra(outra);
  trOutra.StartTransaction();
  // The update is left uncommitted: until the rollback below, this transaction owns the newest
  // version of row 1.
  db::Query(outra, &trOutra).ExecSQL("update t_msg set nome = 'x' where id = 1");
  db::Connection nossa("nossa");
  nossa.Params().database = DM().DatabasePath();
  // Without waiting, the engine reports the conflict at once. A waiting update would hang the
  // test, since the rollback that frees the row comes later on this same thread.
  nossa.Params().lockWait = false;
  nossa.Connect();
  db::DbError conflito("");
  try {
    db::Query(nossa).ExecSQL("update t_msg set nome = 'y' where id = 1");
  } catch (const db::DbError& e) {
    conflito = e;
  }
  // The row must be released before the table of cases is built, because several of those
  // statements touch row 1 and would meet the lock instead of their own error.
  trOutra.Rollback();

  // `texto` is a fragment the operator's message must contain, not the whole message.
  struct Caso {
    const char* nome;
    db::DbError erro;
    TFalhaBanco falha;
    const char* texto;
  };
  // The ErroDe calls run in order while this array is built, and each statement fails, so row 1
  // stays as it was for the next. The limits crossed: 9223372036854775807 is the largest 64-bit
  // integer, so adding 1 overflows; 99999999999999999 scaled by 1000 for numeric(15,3) is about
  // 1e20, beyond 64 bits; 'abcdefgh' has 8 characters for varchar(5).
  const Caso casos[] = {
      {"integer overflow", ErroDe("update t_msg set id = cast(9223372036854775807 as bigint) + 1"),
       TFalhaBanco::Estouro, "Valor fora do limite permitido"},
      {"quantity beyond the column", ErroDe("update t_msg set qtd = 99999999999999999"), TFalhaBanco::Estouro,
       "Valor fora do limite permitido"},
      {"division by zero", ErroDe("update t_msg set id = 1 / 0"), TFalhaBanco::Estouro,
       "Valor fora do limite permitido"},
      {"text too long", ErroDe("update t_msg set nome = 'abcdefgh'"), TFalhaBanco::TextoLongo,
       "Texto maior que o tamanho permitido"},
      {"duplicate key", ErroDe("insert into t_msg (id) values (1)"), TFalhaBanco::Duplicado,
       "Já existe um registro"},
      {"row in use", ErroDe("delete from t_msg where id = 1"), TFalhaBanco::EmUso, "em uso"},
      {"lock conflict", conflito, TFalhaBanco::Conflito, "sendo alterado em outro terminal"},
      // A broken link to the engine cannot be staged on an embedded database: the status vectors as
      // the client library reports them.
      {"lost connection", db::DbError("connection lost to database", {isc_lost_db_connection}, ""),
       TFalhaBanco::ConexaoPerdida, "conexão com o banco de dados foi perdida"},
      {"network read", db::DbError("Error reading data from the connection.", {isc_network_error, isc_net_read_err}, ""),
       TFalhaBanco::ConexaoPerdida, "conexão com o banco de dados foi perdida"},
      {"shutdown", db::DbError("connection shutdown", {isc_att_shutdown}, ""), TFalhaBanco::ConexaoPerdida,
       "conexão com o banco de dados foi perdida"},
      {"other engine error", ErroDe("update t_inexistente set a = 1"), TFalhaBanco::Outra,
       "Erro no banco de dados"},
      {"the layer's own text", db::DbError("Banco de dados sem arquivo definido"), TFalhaBanco::DaCamada,
       "Banco de dados sem arquivo definido"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // The raw text is printed on a mismatch, since the operator's message no longer shows what the
    // engine said.
    EXPECT_EQ(ClassificarFalhaBanco(c.erro), c.falha) << c.erro.what();
    const std::string texto = MensagemOperador(c.erro);
    EXPECT_NE(texto.find(c.texto), std::string::npos) << texto;
    EXPECT_FALSE(TemIngles(texto)) << texto;
  }
}

TEST_F(MensagensErro, EachTransferFailureKindHasItsPortugueseText) {
  // The two flags are copied into the transfer's watcher, because the libcurl code alone does not
  // tell why a callback aborted.
  struct Caso {
    CURLcode rc;
    bool excedeuTempo, interrompida;
    TFalhaTransferencia falha;
    const char* texto;
  };
  // CURLE_ABORTED_BY_CALLBACK appears twice: with excedeuTempo set it counts as a timeout, with
  // interrompida set as an interruption. A timeout reported by libcurl itself needs no flag.
  const Caso casos[] = {
      {CURLE_COULDNT_CONNECT, false, false, TFalhaTransferencia::SemConexao, "Não foi possível conectar ao servidor"},
      {CURLE_COULDNT_RESOLVE_HOST, false, false, TFalhaTransferencia::SemConexao, "Não foi possível conectar"},
      {CURLE_OPERATION_TIMEDOUT, false, false, TFalhaTransferencia::TempoEsgotado, "Tempo limite excedido"},
      {CURLE_ABORTED_BY_CALLBACK, true, false, TFalhaTransferencia::TempoEsgotado, "Tempo limite excedido"},
      {CURLE_ABORTED_BY_CALLBACK, false, true, TFalhaTransferencia::Interrompida, "Transferência interrompida"},
      {CURLE_PEER_FAILED_VERIFICATION, false, false, TFalhaTransferencia::Certificado, "certificado do servidor foi recusado"},
      {CURLE_SSL_CONNECT_ERROR, false, false, TFalhaTransferencia::Certificado, "certificado do servidor foi recusado"},
      {CURLE_RECV_ERROR, false, false, TFalhaTransferencia::ConexaoPerdida, "conexão com o servidor foi interrompida"},
      {CURLE_GOT_NOTHING, false, false, TFalhaTransferencia::ConexaoPerdida, "conexão com o servidor foi interrompida"},
      {CURLE_UNSUPPORTED_PROTOCOL, false, false, TFalhaTransferencia::Outra, "Falha na comunicação com o servidor"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(curl_easy_strerror(c.rc));
    // A new watcher for each case keeps one case's flags from deciding the next.
    TVigiaTransferencia vigia;
    vigia.excedeuTempo = c.excedeuTempo;
    vigia.interrompida = c.interrompida;
    EXPECT_EQ(ClassificarFalhaTransferencia(c.rc, vigia), c.falha);
    // The English detail is passed in on purpose: were it copied into the message, "Failed" and
    // "connect" would trip TemIngles.
    const std::string texto = MensagemFalhaTransferencia(c.rc, "Failed to connect to 127.0.0.1 port 9", vigia);
    EXPECT_NE(texto.find(c.texto), std::string::npos) << texto;
    EXPECT_FALSE(TemIngles(texto)) << texto;
    // The same failure carried as an exception must give the operator the identical text, while
    // its technical cause keeps the detail.
    const TErroTransferencia erro(c.falha, CausaFalhaTransferencia(c.rc, "detalhe"));
    EXPECT_EQ(MensagemOperador(erro), texto);
    EXPECT_NE(CausaTecnica(erro).find("detalhe"), std::string::npos);
  }
}

TEST_F(MensagensErro, ARefusedConnectionShowsPortugueseAndLogsTheRawCause) {
  // A port that was just free: nothing listens there.
  int porta = 0;
  {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zero initialisation leaves sin_port at 0, which asks the system to choose a free port;
    // getsockname then reads back which one it gave.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    // The port comes back in network byte order and must be converted before it goes into the URL.
    porta = ntohs(a.sin_port);
    ::close(fd);
  }
  const HttpResposta r = HttpGet("http://127.0.0.1:" + std::to_string(porta) + "/x");
  EXPECT_FALSE(r.Sucesso());
  // Compared whole, unlike the fragments above, so the advice after the first sentence is checked
  // too.
  EXPECT_EQ(r.erro, "Não foi possível conectar ao servidor. Verifique a conexão e tente novamente");
  // The port number appears in libcurl's own wording, which shows that the raw cause survives
  // beside the translated text.
  EXPECT_NE(r.causa.find(std::to_string(porta)), std::string::npos) << r.causa;

  // The screens' path: the engine's words go to the log, the operator reads Portuguese after the context.
  CriarTabelas();
  const db::DbError estouro = ErroDe("update t_msg set id = cast(9223372036854775807 as bigint) + 1");
  const std::string texto = TratarFalha(estouro, "Teste", "frm.teste", "Não foi possível incluir o item.");
  // The context line comes first, then CR LF, then the text for the kind of failure.
  EXPECT_EQ(texto, "Não foi possível incluir o item.\r\n" + MensagemFalhaBanco(TFalhaBanco::Estouro));
  // A standard library logic error carries words meant for programmers, so it gets the generic
  // text; a plain runtime_error, as below, is shown with its own words.
  EXPECT_EQ(MensagemOperador(std::out_of_range("vector::_M_range_check")),
            "Erro inesperado. Os detalhes foram registrados no log.");
  EXPECT_EQ(MensagemOperador(std::runtime_error("Venda sem itens")), "Venda sem itens");
  // The log row is written by a worker; reading before it finishes could find the table empty.
  ASSERT_TRUE(TMyThread::Aguardar(10000));
  auto q = CriarQuery(&DM().conexaoLeitura, nullptr, "");
  q->Open("select err_conteudo from erro");
  // Must stop the test here, as the field read below needs a current row.
  ASSERT_FALSE(q->Eof());
  const std::string log = q->Fields(0).AsString();
  // The log keeps both the engine's English words and the exception's type name, neither of which
  // the operator saw.
  EXPECT_NE(log.find("Integer overflow"), std::string::npos) << log;
  EXPECT_NE(log.find("DbError"), std::string::npos) << log;
}
