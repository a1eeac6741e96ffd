/*
 * Runs the life of the operator's cash register and writes its postings. Opening, closing and
 * reopening change the caixa row; manual entries, reversals, sales, bonuses, returns and receipts
 * become lines of financeiro_conta_lancamento, which all go through InserirLinha inside a write
 * transaction. The open register is cached in Status, Idpk, Numero, Data and PendenteSincronizacao
 * under a recursive lock, reloaded after each change of state. ExisteCaixaAberto asks the database
 * and fills an empty cache, so it must run before Idpk is used. The Postar methods raise failures
 * to their caller, while the Lancar ones answer with false, an empty id or silence.
 */
#include "sale/classe_caixa.h"

#include <stdexcept>

#include "core/mensagens_erro.h"
#include "sale/arredondamento.h"

namespace kv::sale {

namespace {

// Goes with a method tag into each Registrar call here, so that a logged failure can be traced to
// this unit.
constexpr const char* kUnidadeClasseCaixa = "classe.caixa";

// A line of the register's postings.
constexpr const char* kSqlInserirLinha =
    "insert into financeiro_conta_lancamento (fcl_idpk, fcl_empresa_idpk, fcl_idempotente, fcl_caixa_idpk, "
    "fcl_forma_pagamento_idpk, fcl_lancamento_tipo, fcl_data, fcl_data_insercao, fcl_valor, fcl_descricao, "
    "fcl_observacao, fcl_tipo, fcl_origem, fcl_origem_id, fcl_usuario_idpk, sincronizacao) values ("
    ":fcl_idpk, :fcl_empresa_idpk, :fcl_idempotente, :fcl_caixa_idpk, :fcl_forma_pagamento_idpk, "
    ":fcl_lancamento_tipo, :fcl_data, :fcl_data_insercao, :fcl_valor, :fcl_descricao, :fcl_observacao, :fcl_tipo, "
    ":fcl_origem, :fcl_origem_id, :fcl_usuario_idpk, 1)";

// The payment lines of a sale, with what its postings describe.
constexpr const char* kSqlPagamentosVenda =
    "select ven_numero, ven_cliente_nome, ven_cliente_documento, vfp_classificacao, vfp_forma_pagamento_idpk, "
    "vfp_forma_pagamento_valor, vfp_forma_pagamento_descricao from venda left outer join venda_forma_pagamento "
    "vfp on vfp.vfp_venda_idpk = ven_idpk where ven_idpk = :id and vfp.situacao = 'A' order by vfp.vfp_idpk desc";

// Turns an id kept as text into a 64-bit integer to bind. Surrounding blanks are accepted (" 42 "
// binds 42), but an empty or non-numeric id throws, so callers either test for blank first or call
// it where the exception is caught.
db::Value Int(const QString& id) {
  bool ok = false;
  const qint64 v = id.trimmed().toLongLong(&ok);
  if (!ok) throw std::runtime_error("Identificador invalido: " + id.toStdString());
  return db::Value(static_cast<long long>(v));
}

// The operator's words for a failure (the raw cause is logged by the caller).
QString Msg(const std::exception& e) { return QString::fromStdString(core::MensagemOperador(e)); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Lifecycle
// ---------------------------------------------------------------------------------------------

QString TCaixa::PegaIdpkCaixaAberto() {
  // The operator's open register in any company.
  auto q = ctx_.Ler("select first 1 cai_idpk from caixa where cai_operador_idpk = :operador and cai_status = 1",
                    {{"operador", IdOuNulo(ctx_.Sessao.UsuarioIdpk)}});
  // An empty string means no open register. The query has no company filter and no order, so an
  // operator with open registers in two companies may get either one. A failed read is not caught
  // here and reaches the caller.
  return q->IsEmpty() ? QString() : Texto(*q, "cai_idpk");
}

// Puts the cache in the closed state. The mutex is recursive because PreencheCaixaAberto calls
// this while already holding it; a plain mutex would deadlock there.
void TCaixa::LimparDadosCaixa() {
  std::lock_guard<std::recursive_mutex> lock(cache_);
  Status = TStatusCaixa::scFechado;
  Idpk.clear();
  Numero = 0;
  Data = QDate();
  PendenteSincronizacao = false;
}

// Rebuilds the cache from the database. It is cleared first, so each early return leaves a closed
// register with an empty Idpk instead of the values of the previous one. The lock is held across
// the read, keeping other holders of it from seeing the cleared state in between.
void TCaixa::PreencheCaixaAberto() {
  std::lock_guard<std::recursive_mutex> lock(cache_);
  LimparDadosCaixa();
  // Tested before the query because Int throws on an empty id; having no user or company yet is an
  // ordinary state and should not be logged as a failure.
  if (ctx_.Sessao.UsuarioIdpk.trimmed().isEmpty() || ctx_.Sessao.EmpresaAbertaIdpk.trimmed().isEmpty()) return;
  try {
    auto q = ctx_.Ler(
        "SELECT * FROM caixa WHERE cai_status = 1 AND cai_operador_idpk = :operador AND cai_empresa_idpk = :empresa",
        {{"operador", Int(ctx_.Sessao.UsuarioIdpk)}, {"empresa", Int(ctx_.Sessao.EmpresaAbertaIdpk)}});
    if (q->IsEmpty()) return;
    Status = TStatusCaixa::scAberto;
    Idpk = Texto(*q, "cai_idpk");
    Numero = q->FieldByName("cai_numero").AsInteger();
    Data = q->FieldByName("cai_data").AsDate();
    // The inserts and updates of the register in this class set sincronizacao to 1, so 1 means it
    // has changes still to be sent.
    PendenteSincronizacao = q->FieldByName("sincronizacao").AsInteger() == 1;
  } catch (const std::exception& e) {
    // The failure may come after Status and Idpk were already set, for example while reading a
    // later field. Clearing again prevents a half-filled register from passing as open.
    LimparDadosCaixa();
    ctx_.Registrar(e, "PreencherCaixaAberto", kUnidadeClasseCaixa);
  }
}

// Asks the database each time instead of trusting the cache. A failed read is logged and answered
// with false, so false means "none found or not known", and callers that write need their own
// check inside the transaction.
bool TCaixa::ExisteCaixaAberto() {
  try {
    if (ctx_.Sessao.UsuarioIdpk.trimmed().isEmpty() || ctx_.Sessao.EmpresaAbertaIdpk.trimmed().isEmpty()) return false;
    auto q = ctx_.Ler(
        "select first 1 cai_idpk from caixa where cai_status = 1 and cai_operador_idpk = :operador "
        "and cai_empresa_idpk = :empresa",
        {{"operador", Int(ctx_.Sessao.UsuarioIdpk)}, {"empresa", Int(ctx_.Sessao.EmpresaAbertaIdpk)}});
    if (q->IsEmpty()) return false;
    std::lock_guard<std::recursive_mutex> lock(cache_);
    // Callers use Idpk right after a true answer, hence the load here. Only an empty cache is
    // filled; one that already holds a register is left as it is. The load can fail quietly, so
    // true does not by itself guarantee a filled Idpk; ExigirCaixaAberto tests both.
    if (Idpk.trimmed().isEmpty()) PreencheCaixaAberto();
    return true;
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "ExisteCaixaAberto", kUnidadeClasseCaixa);
    return false;
  }
}

// Opens a register for the session's operator and company, optionally with an opening balance
// line. It returns true only when this call created the register; a refusal and a failure both
// return false but show different notices.
bool TCaixa::AbrirNovoCaixa(const QDateTime& ADataAbertura, std::optional<double> ASaldoInicial) {
  const auto recusar = [this] {
    ctx_.Aviso(QStringLiteral("Ja existe um caixa aberto, não é possível abrir outro caixa sem fechar o atual primeiro!"),
               "aviso", 6);
  };
  // Settles the common refusal without starting a write. It is not the deciding check: a failed
  // read also gives false here, and another opening may come in afterwards, so the question is
  // asked again inside the transaction.
  if (ExisteCaixaAberto()) {
    recusar();
    return false;
  }
  // Separates the two ways of not opening: it stays false when the transaction found a register
  // already open, whereas an exception leaves through the catch with its own message.
  bool abriu = false;
  try {
    // The check and the insert share one write transaction: the write gate keeps a second opening
    // out until this one has committed, and it then sees this register.
    ctx_.ExecInTransaction([&] {
      // This select goes through Escrever, not Ler, so that it belongs to the write transaction
      // that the insert below depends on.
      auto aberto = ctx_.Escrever(
          "select first 1 cai_idpk from caixa where cai_status = 1 and cai_operador_idpk = :operador "
          "and cai_empresa_idpk = :empresa",
          {{"operador", Int(ctx_.Sessao.UsuarioIdpk)}, {"empresa", Int(ctx_.Sessao.EmpresaAbertaIdpk)}});
      // Ends the transaction body with nothing written; abriu is still false, and the refusal is
      // shown once the transaction is over.
      if (!aberto->IsEmpty()) return;
      const qint64 numero = ctx_.MinCode("cai_numero", "caixa");
      const QString id = NovoGuid();
      ctx_.Escrever(
          "insert into caixa (cai_idpk, cai_empresa_idpk, cai_data_insercao, cai_operador_idpk, cai_status, "
          "cai_numero, cai_data, cai_data_abertura, sincronizacao) values (:cai_idpk, :cai_empresa_idpk, "
          ":cai_data_insercao, :cai_operador_idpk, 1, :cai_numero, :cai_data, :cai_data_abertura, 1)",
          {{"cai_idpk", db::Value(id)},
           {"cai_empresa_idpk", Int(ctx_.Sessao.EmpresaAbertaIdpk)},
           {"cai_data_insercao", db::Value(ctx_.Agora())},
           {"cai_operador_idpk", Int(ctx_.Sessao.UsuarioIdpk)},
           {"cai_numero", db::Value(static_cast<long long>(numero))},
           {"cai_data", db::Value(ADataAbertura.date())},
           {"cai_data_abertura", db::Value(ADataAbertura)}});
      // Optional hook called between the register and its opening line, still inside the
      // transaction. An exception thrown by it takes the same failure path as one from the
      // database.
      if (EtapaAbertura) EtapaAbertura("caixa");
      // The line is posted under the new id because Idpk is loaded only after the transaction.
      // Without a balance no line is written; a balance of 0 is still a given balance and gets
      // one.
      if (ASaldoInicial)
        InserirLinha(id, db::Value(), "M", ctx_.Agora().date(),
                     ValorLancamentoManual(TTipoLancamentoCaixa::tcAbertura, Arredondar2(*ASaldoInicial)),
                     TextoLancamentoManual(TTipoLancamentoCaixa::tcAbertura), QString(), 3, db::Value(), db::Value());
      abriu = true;
    });
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "AbrirNovoCaixa", kUnidadeClasseCaixa);
    // Fault mended: only logged, an opening the database refused looked like no answer at all.
    ctx_.Aviso(QStringLiteral("Não foi possível abrir o caixa. Nada foi gravado e o caixa continua fechado; tente "
                              "novamente."),
               "erro", 8);
    return false;
  }
  // The cache is reloaded after a refusal too: the register that a competing opening has just
  // created for this operator then becomes the cached one.
  if (!abriu) recusar();
  PreencheCaixaAberto();
  return abriu;
}

// Works in two modes. With ARetirada the caller names the register, the withdrawal is posted with
// the closing, and each failure is raised. Without it the operator's own open register is closed,
// no line is posted, and a failure is only logged. ASaldoFinal is stored rounded in both modes.
void TCaixa::FecharCaixa(double ASaldoFinal, std::optional<double> ARetirada, const QString& AFechamentoCego,
                         const QString& ACaixaIdpk) {
  QString id;
  if (ARetirada) {
    // With a withdrawal the register must be named by the caller; falling back to the cached one
    // could post the money to another register than the one counted.
    if (ACaixaIdpk.trimmed().isEmpty()) throw ECaixaNaoAberto();
    id = ACaixaIdpk;
  } else {
    if (!ExisteCaixaAberto()) {
      ctx_.Aviso(QStringLiteral("Não existe caixa aberto!"), "aviso", 6);
      return;
    }
    // Filled by the ExisteCaixaAberto call just above, which loads the cache when it is empty.
    id = Idpk;
  }
  try {
    ctx_.ExecInTransaction([&] {
      if (ARetirada) {
        // Read inside the write: a second closing (another tap, another device's upload) finds it closed.
        auto q = ctx_.Escrever("select cai_status from caixa where cai_idpk = :id", {{"id", db::Value(id)}});
        if (q->IsEmpty() || q->FieldByName("cai_status").AsInteger() != 1) throw ECaixaNaoAberto();
        // The line commits with the closing: posted apart, a stop between the two left the register open
        // with its withdrawal already taken.
        InserirLinha(id, db::Value(), "M", ctx_.Agora().date(),
                     ValorLancamentoManual(TTipoLancamentoCaixa::tcFechamento, Arredondar2(*ARetirada)),
                     TextoLancamentoManual(TTipoLancamentoCaixa::tcFechamento), QString(), 3, db::Value(),
                     db::Value());
        // Hook between the withdrawal line and the change of status, inside the transaction, so
        // what it throws stops the closing before the register is updated.
        if (EtapaFechamento) EtapaFechamento("lancamento");
      }
      // Status 2 is closed. sincronizacao = 1 marks the row as changed and the old synchronisation
      // error is cleared with it, since it described the earlier contents.
      ctx_.Escrever(
          "update caixa set cai_status = 2, cai_data_fechamento = :agora, cai_saldo_final = :saldo, "
          "cai_fechamento_cego = :cego, sincronizacao = 1, erro_sincronizacao = null where cai_idpk = :id",
          {{"agora", db::Value(ctx_.Agora())},
           {"saldo", db::Value(Arredondar2(ASaldoFinal))},
           {"cego", TextoOuNulo(AFechamentoCego)},
           {"id", db::Value(id)}});
    });
  } catch (const ECaixaNaoAberto&) {
    throw;  // a refusal, not a failure: the screens say it
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "FecharCaixa", kUnidadeClasseCaixa);
    // A caller that handed over a withdrawal must learn that the closing failed. In the other mode
    // the method just returns, with the cache still showing the register as it was.
    if (ARetirada) throw;
    return;
  }
  // Runs after the transaction block and before the cache is refreshed, so during this hook the
  // members may still describe the register as open.
  if (EtapaFechamento) EtapaFechamento("fechado");
  PreencheCaixaAberto();
}

// Finds the withdrawal of a closing whose line was written while the register stayed open, and
// returns it as a positive amount. No value means there is nothing to resume: a blank id, a
// register that is not open, no such line, or a reopening that came later.
std::optional<double> TCaixa::RetiradaFechamentoInterrompido(const QString& ACaixaIdpk) {
  if (ACaixaIdpk.trimmed().isEmpty()) return std::nullopt;
  // The latest closing or reopening line of an open register: a closing means the closing stopped
  // after its line. Lines of one moment go by id, newest first (local ids count down from -1).
  const QString fechamento = TextoLancamentoManual(TTipoLancamentoCaixa::tcFechamento);
  // The order puts local (negative) ids before positive ones at the same moment, then the larger
  // absolute value first: of -1, -2 and 500 the order is -2, -1, 500, so the line numbered last on
  // this device wins.
  auto q = ctx_.Ler(
      "select first 1 fcl_descricao, fcl_valor from financeiro_conta_lancamento join caixa on cai_idpk = fcl_caixa_idpk "
      "where fcl_caixa_idpk = :id and cai_status = 1 and fcl_descricao in (:fechamento, :reabertura) "
      "order by fcl_data_insercao desc, case when fcl_idpk < 0 then 1 else 0 end desc, abs(fcl_idpk) desc",
      {{"fechamento", db::Value(fechamento)},
       {"reabertura", db::Value(TextoLancamentoManual(TTipoLancamentoCaixa::tcReabertura))},
       {"id", db::Value(ACaixaIdpk)}});
  // When the newest mark is a reopening, the closing line before it belongs to a closing that did
  // finish, and must not be taken as an interrupted one.
  if (q->IsEmpty() || Texto(*q, "fcl_descricao") != fechamento) return std::nullopt;
  // The closing line holds the withdrawal as a negative amount, so the sign is turned: a line of
  // -150.00 returns 150.00.
  return Arredondar2(-q->FieldByName("fcl_valor").AsFloat());
}

// Sets a register back to open and leaves a mark line in it. Naming the register that is already
// the operator's open one is accepted and also adds a mark. Failures are logged, with no notice
// and no exception.
void TCaixa::ReabrirCaixa(const QString& ACaixaIdpk) {
  try {
    // Reopening would leave the operator with two open registers.
    if (ExisteCaixaAberto() && Idpk != ACaixaIdpk) {
      ctx_.Aviso(
          QStringLiteral("Ja existe um caixa aberto, não é possível abrir outro caixa sem fechar o atual primeiro!"),
          "aviso", 6);
      return;
    }
    // Declared outside the transaction body so that an unknown id can be told from a finished
    // reopening after the body returns.
    bool achou = false;
    // The reopening and its mark line commit together. Any status is reopened, an audited one too.
    ctx_.ExecInTransaction([&] {
      auto q = ctx_.Escrever("select cai_status from caixa where cai_idpk = :id", {{"id", db::Value(ACaixaIdpk)}});
      if (q->IsEmpty()) return;
      achou = true;
      // Only the status and the closing date are undone; cai_saldo_final keeps the value of the
      // last closing until the next one replaces it.
      ctx_.Escrever(
          "update caixa set cai_status = 1, cai_data_fechamento = null, sincronizacao = 1, erro_sincronizacao = null "
          "where cai_idpk = :id",
          {{"id", db::Value(ACaixaIdpk)}});
      // The amount is 0, so the balance does not move. The line matters for its description:
      // RetiradaFechamentoInterrompido reads it as the end of the previous closing, and without it
      // the reopened register would look like one whose closing was cut short.
      InserirLinha(ACaixaIdpk, db::Value(), "M", ctx_.Agora().date(), 0,
                   TextoLancamentoManual(TTipoLancamentoCaixa::tcReabertura), QString(), 3, db::Value(), db::Value());
    });
    if (!achou) {
      ctx_.Aviso(QStringLiteral("Nenhum caixa encontrado!"), "erro", 4);
      return;
    }
    // The reload looks for the session's own operator and company, so a reopened register of
    // someone else does not become the cached one.
    PreencheCaixaAberto();
    ctx_.Aviso(QStringLiteral("Caixa reaberto!"), "sucesso", 3);
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "ReabrirCaixa", kUnidadeClasseCaixa);
  }
}

// Shared by the three lookups below: returns the number of the document's register when that
// register is closed, and an empty string otherwise. The sql must take :id and select the
// register's id as its first column. A missing document, one without a register, and a failed read
// all give the empty answer too.
QString TCaixa::CaixaFechadoDoDocumento(const char* sql, const db::Value& id, const char* tag) {
  try {
    auto doc = ctx_.Ler(sql, {{"id", id}});
    if (doc->IsEmpty() || doc->Fields(0).IsNull() || doc->Fields(0).AsString().empty()) return {};
    auto cai = ctx_.Ler("select cai_status, cai_numero from caixa where cai_idpk = :id",
                        {{"id", db::Value(doc->Fields(0).AsString())}});
    // Only status 2 counts as closed here. An open register and a reconciled one (3) both give an
    // empty answer, in line with EditarLancamento, which accepts those two.
    if (cai->IsEmpty() || cai->FieldByName("cai_status").AsInteger() != 2) return {};
    return Texto(*cai, "cai_numero");
  } catch (const std::exception& e) {
    ctx_.Registrar(e, tag, kUnidadeClasseCaixa);
    return {};
  }
}

// Read the result the other way round from the name: a filled string is the number of the closed
// register holding the sale, and an empty one means that no closed register was found.
QString TCaixa::CaixaDaVendaAberto(const QString& AVendaIdpk) {
  // Needed although the helper catches its own failures: Int runs while the arguments are being
  // built, before the helper is entered, and throws on an id that is not a number.
  try {
    return CaixaFechadoDoDocumento("select ven_caixa_idpk from venda where ven_idpk = :id", Int(AVendaIdpk),
                                   "CaixaDaVendaAberto");
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "CaixaDaVendaAberto", kUnidadeClasseCaixa);
    return {};
  }
}

// The same answer as CaixaDaVendaAberto, for a posting: the number of its register if closed,
// otherwise empty. A non-numeric id is logged and also gives empty.
QString TCaixa::CaixaDoLancamentoAberto(const QString& ALancamentoIdpk) {
  try {
    return CaixaFechadoDoDocumento("select fcl_caixa_idpk from financeiro_conta_lancamento where fcl_idpk = :id",
                                   Int(ALancamentoIdpk), "CaixaDoLancamentoAberto");
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "CaixaDoLancamentoAberto", kUnidadeClasseCaixa);
    return {};
  }
}

// The same answer for a return. A blank id comes back empty without a query or a log entry.
QString TCaixa::CaixaDaDevolucaoAberto(const QString& ADevolucaoIdpk) {
  try {
    // A return's id is a GUID, compared as the text it is.
    if (ADevolucaoIdpk.trimmed().isEmpty()) return {};
    return CaixaFechadoDoDocumento("select dev_caixa_idpk from devolucao where dev_idpk = :id",
                                   db::Value(ADevolucaoIdpk.trimmed().toStdString()), "CaixaDaDevolucaoAberto");
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "CaixaDaDevolucaoAberto", kUnidadeClasseCaixa);
    return {};
  }
}

// Gives the final balance of the operator's last closed register in this company, to carry into
// the next opening. Both "none closed yet" and "closed with 0" return 0; only ACaixaAnterior tells
// them apart, being left empty in the first case. Read failures reach the caller.
double TCaixa::BuscarSaldoAnterior(std::optional<TCaixaFechado>* ACaixaAnterior) {
  // Cleared before the query so that a variable used again by the caller does not keep the
  // register of an earlier call when nothing is found or the read throws.
  if (ACaixaAnterior) ACaixaAnterior->reset();
  // The register closed last, by closing date: by number, one still numbered on the device (negative) loses to an older one and its stale balance is proposed.
  auto q = ctx_.Ler(
      "select first 1 cai_numero, cai_data_fechamento, cai_saldo_final from caixa where cai_empresa_idpk = :empresa "
      "and cai_status = 2 and cai_operador_idpk = :operador "
      "order by cai_data_fechamento desc nulls last, cai_data_abertura desc",
      {{"empresa", IdOuNulo(ctx_.Sessao.EmpresaAbertaIdpk)}, {"operador", IdOuNulo(ctx_.Sessao.UsuarioIdpk)}});
  if (q->IsEmpty()) return 0;
  TCaixaFechado caixa;
  caixa.Numero = q->FieldByName("cai_numero").AsLargeInt();
  caixa.DataFechamento = q->FieldByName("cai_data_fechamento").AsDateTime();
  caixa.SaldoFinal = q->FieldByName("cai_saldo_final").AsFloat();
  if (ACaixaAnterior) *ACaixaAnterior = caixa;
  return caixa.SaldoFinal;
}

// Hands the request to the AbridorFuncoes callback, which keeps this class free of the screen
// itself. With no callback set nothing happens, and AFuncaoFechar is not called either.
void TCaixa::AbrirFuncoesCaixa(const QString& ACaixaIdpk, TFuncaoCaixa AFuncao, std::function<void()> AFuncaoFechar,
                               const QString& AIdpkLancamento) {
  if (AbridorFuncoes) AbridorFuncoes(ACaixaIdpk, AFuncao, std::move(AFuncaoFechar), AIdpkLancamento);
}

// ---------------------------------------------------------------------------------------------
// Postings
// ---------------------------------------------------------------------------------------------

qint64 TCaixa::InserirLinha(const QString& caixaIdpk, const db::Value& forma, const char* lancamentoTipo,
                            const QDate& data, double valor, const QString& descricao, const QString& observacao,
                            int tipo, const db::Value& origem, const db::Value& origemId) {
  // The next id is read and then used by the insert below, so the two must share one write
  // transaction; otherwise two postings could take the same id. The method opens none itself, so
  // its callers must already be inside ExecInTransaction.
  const qint64 id = ctx_.MinCode("fcl_idpk", "financeiro_conta_lancamento");
  // Rounding the amount and cutting the description happen here, so callers may pass raw values.
  // fcl_data is the date the caller chooses, while fcl_data_insercao is the moment of writing, the
  // one RetiradaFechamentoInterrompido sorts by. Each line gets its own new fcl_idempotente.
  ctx_.Escrever(
      kSqlInserirLinha,
      {{"fcl_idpk", db::Value(static_cast<long long>(id))},
       {"fcl_empresa_idpk", IdOuNulo(ctx_.Sessao.EmpresaIdpk)},
       {"fcl_idempotente", db::Value(NovoGuid())},
       {"fcl_caixa_idpk", TextoOuNulo(caixaIdpk)},
       {"fcl_forma_pagamento_idpk", forma},
       {"fcl_lancamento_tipo", db::Value(lancamentoTipo)},
       {"fcl_data", db::Value(data)},
       {"fcl_data_insercao", db::Value(ctx_.Agora())},
       {"fcl_valor", db::Value(Arredondar2(valor))},
       {"fcl_descricao", db::Value(CortarDescricao(descricao))},
       {"fcl_observacao", TextoOuNulo(observacao)},
       {"fcl_tipo", db::Value(tipo)},
       {"fcl_origem", origem},
       {"fcl_origem_id", origemId},
       {"fcl_usuario_idpk", IdOuNulo(ctx_.Sessao.UsuarioIdpk)}});
  return id;
}

// Returns the status of the register the line belongs to: 1 open, 2 closed, 3 reconciled. The
// inner join yields no row for an unknown line or a line whose register is missing, and both come
// back as 0.
int TCaixa::StatusCaixaDoLancamento(const db::Value& lancamentoIdpk) {
  auto q = ctx_.Escrever(
      "select cai_status from financeiro_conta_lancamento join caixa on cai_idpk = fcl_caixa_idpk "
      "where fcl_idpk = :id",
      {{"id", lancamentoIdpk}});
  return q->IsEmpty() ? 0 : q->FieldByName("cai_status").AsInteger();
}

void TCaixa::ExigirCaixaAberto() {
  // Idpk is tested as well because ExisteCaixaAberto can answer true while the load of the cache
  // failed and left it empty; the line would then be posted without a register.
  if (!ExisteCaixaAberto() || Idpk.isEmpty()) throw std::runtime_error("Não existe caixa aberto!");
}

// Posts a manual entry in the open register and returns the id of the new line. An empty string
// means it was not posted, either because no register is open (with a notice) or because the write
// failed (logged only).
QString TCaixa::LancarMovimento(TTipoLancamentoCaixa ATipoLancamento, double AValor, const QString& AObservacao) {
  if (!ExisteCaixaAberto()) {
    ctx_.Aviso(QStringLiteral("Não existe caixa aberto, não é possível efetuar lançamento!"), "aviso", 6);
    return {};
  }
  try {
    qint64 id = 0;
    ctx_.ExecInTransaction([&] {
      id = InserirLinha(Idpk, db::Value(), "M", ctx_.Agora().date(), ValorLancamentoManual(ATipoLancamento, AValor),
                        TextoLancamentoManual(ATipoLancamento), AObservacao, 3, db::Value(), db::Value());
    });
    return QString::number(id);
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "LancarMovimento", kUnidadeClasseCaixa);
    return {};
  }
}

// Changes the amount and the note of an entry and returns its id, or an empty string when nothing
// changed. The operator needs an open register, but the entry itself may belong to another one,
// whose status is checked separately.
QString TCaixa::EditarLancamento(TTipoLancamentoCaixa ATipoLancamento, double AValor, const QString& AObservacao,
                                 const QString& AIdpkLancamento) {
  if (!ExisteCaixaAberto()) {
    ctx_.Aviso(QStringLiteral("Não existe caixa aberto, não é possível editar o lançamento!"), "aviso", 6);
    return {};
  }
  try {
    // An entry of a closed register waits for the register to be reopened (edited closed, it would
    // change a closing already counted and uploaded); an open or a reconciled register's entry is edited.
    const int status = StatusCaixaDoLancamento(Int(AIdpkLancamento));
    // Status 0, meaning no line or no register, is refused here as well, but without a notice;
    // only the closed register is explained to the operator.
    if (status != 1 && status != 3) {
      if (status == 2) ctx_.Aviso(QStringLiteral("Não é possível editar o lançamento de um caixa fechado!"), "aviso", 6);
      return {};
    }
    bool alterou = false;
    ctx_.ExecInTransaction([&] {
      // The description and fcl_tipo are left as posted; ATipoLancamento only takes part in
      // working out the stored amount.
      auto q = ctx_.Escrever(
          "update financeiro_conta_lancamento set fcl_valor = :fcl_valor, fcl_observacao = :fcl_observacao, "
          "sincronizacao = 1 where fcl_idpk = :id",
          {{"fcl_valor", db::Value(Arredondar2(ValorEdicaoLancamento(ATipoLancamento, AValor)))},
           {"fcl_observacao", TextoOuNulo(AObservacao)},
           {"id", Int(AIdpkLancamento)}});
      // No row is touched when the line disappeared between the status check and this update; the
      // caller then gets an empty string instead of a false success.
      alterou = q->RowsAffected() > 0;
    });
    return alterou ? AIdpkLancamento : QString();
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "EditarLancamento", kUnidadeClasseCaixa);
    return {};
  }
}

// Cancels a posting by adding an opposite line to the operator's open register; the original line
// is not changed. It returns true only when that line was written: a refusal, a line already
// reversed and a failure all give false.
bool TCaixa::LancarMovimentoEstorno(const QString& ALancamentoIdpk) {
  if (ALancamentoIdpk.trimmed().isEmpty() || !ExisteCaixaAberto()) return false;
  try {
    bool lancou = false;
    ctx_.ExecInTransaction([&] {
      auto l = ctx_.Escrever("select * from financeiro_conta_lancamento where fcl_idpk = :id",
                             {{"id", Int(ALancamentoIdpk)}});
      // No line with that id: nothing was reversed, and the caller is told so (a true answer would
      // report a reversal that never happened).
      if (l->IsEmpty()) return;
      // Entries of a closed register are not reversed (it is reopened first: reversed closed, a closing
      // already counted would change under it); any other line, also one whose register is missing, is
      // reversed by a line of the open register.
      if (StatusCaixaDoLancamento(Int(ALancamentoIdpk)) == 2) return;
      const double valor = l->FieldByName("fcl_valor").AsFloat();
      const QString texto = Texto(*l, "fcl_descricao");
      const int tipo = l->FieldByName("fcl_tipo").AsInteger();
      const QString textoEstorno = TextoEstornoLancamento(texto);
      const int tipoEstorno = TipoLinhaEstorno(tipo);
      // The origin and the payment method are copied into the reversal unchanged. Together with
      // amount, type and text they are what pairs a reversal with its line, as no column links the
      // two directly.
      const db::Value origem = l->FieldByName("fcl_origem").GetValue();
      const db::Value origemId = l->FieldByName("fcl_origem_id").GetValue();
      const db::Value forma = l->FieldByName("fcl_forma_pagamento_idpk").GetValue();
      // A line is reversed once: lines alike are paired with the reversals alike already made (reversed
      // twice, its amount would come off the register's balance twice).
      auto iguais = ctx_.Escrever(
          "select count(*) as n from financeiro_conta_lancamento where fcl_valor = :valor and fcl_tipo = :tipo "
          "and fcl_descricao is not distinct from :texto and fcl_origem is not distinct from :origem "
          "and fcl_origem_id is not distinct from :origem_id "
          "and fcl_forma_pagamento_idpk is not distinct from :forma",
          {{"valor", db::Value(valor)},
           {"tipo", db::Value(tipo)},
           {"texto", db::Value(texto)},
           {"origem", origem},
           {"origem_id", origemId},
           {"forma", forma}});
      // Counts reversals across all registers, as a line may be reversed from a later one. "is not
      // distinct from" lets null match null, which "=" would not, and manual entries have a null
      // origin and payment method.
      auto estornos = ctx_.Escrever(
          "select count(*) as n from financeiro_conta_lancamento where fcl_valor = :valor and fcl_tipo = :tipo "
          "and fcl_lancamento_tipo = 'M' and fcl_descricao = :texto and fcl_origem is not distinct from :origem "
          "and fcl_origem_id is not distinct from :origem_id "
          "and fcl_forma_pagamento_idpk is not distinct from :forma",
          {{"valor", db::Value(Arredondar2(-valor))},
           {"tipo", db::Value(tipoEstorno)},
           {"texto", db::Value(textoEstorno)},
           {"origem", origem},
           {"origem_id", origemId},
           {"forma", forma}});
      // With two equal lines of 50.00 and one reversal of -50.00, 1 >= 2 is false and a second
      // reversal is posted; on the next call 2 >= 2 stops it. The line itself is among those
      // counted, so a first reversal compares 0 with at least 1.
      if (estornos->FieldByName("n").AsInteger() >= iguais->FieldByName("n").AsInteger()) return;
      // The "M", the type, the origin and the payment method written here are conditions of the
      // count above. If one changes in only one place, earlier reversals are no longer found and
      // the same line could be reversed again.
      InserirLinha(Idpk, forma, "M", ctx_.Agora().date(), -valor, textoEstorno, QString(), tipoEstorno, origem,
                   origemId);
      lancou = true;
    });
    return lancou;
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "LancarMovimentoEstorno", kUnidadeClasseCaixa);
    return false;
  }
}

// Runs a posting, logs what it throws under the given name and raises the same exception. It is
// wrapped around the transaction, so the log entry is made after the transaction block has been
// left.
void TCaixa::RegistrarFalha(const char* funcao, const std::function<void()>& postagem) {
  try {
    postagem();
  } catch (const std::exception& e) {
    ctx_.Registrar(e, funcao, kUnidadeClasseCaixa);
    throw;
  }
}

// Prepares ahead the statements a sale's posting needs: reading the payments, finding the next
// line id and inserting the line. The shared constants keep the prepared text identical to the
// text run later. Nothing is posted here.
void TCaixa::PrepararComandosPostagemVenda() {
  ctx_.PrepararEscrita(kSqlPagamentosVenda);
  ctx_.PrepararEscrita(ContextoVenda::SqlMinCode("fcl_idpk", "financeiro_conta_lancamento").c_str());
  ctx_.PrepararEscrita(kSqlInserirLinha);
}

// Posts one line per active payment of the sale, or the opposite lines when AEstorno is set.
// Without an open register it throws before anything is read. Each call adds its lines anew, so it
// is to be called once for the sale and once for its reversal.
void TCaixa::PostarFinanceiroVenda(const QString& AVendaIdpk, bool AEstorno) {
  ExigirCaixaAberto();
  // A failed posting is logged here, for every caller, and raised on.
  RegistrarFalha("LancarFinanceiroVenda", [&] { ctx_.ExecInTransaction([&] {
    // The condition on vfp.situacao drops the empty row the outer join would give, so a sale
    // without active payments, like an unknown one, posts nothing and raises no error.
    auto q = ctx_.Escrever(kSqlPagamentosVenda, {{"id", Int(AVendaIdpk)}});
    for (q->First(); !q->Eof(); q->Next()) {
      const double valor = q->FieldByName("vfp_forma_pagamento_valor").AsFloat();
      const QString cliente = ParteCliente(Texto(*q, "ven_cliente_nome"), Texto(*q, "ven_cliente_documento"));
      // "A" marks a line drawn from a document, against the "M" of the manual entries. A payment
      // of 30.00 is posted as 30.00, and as -30.00 in a reversal. Origin 1 with the sale's id ties
      // the line back to the sale.
      InserirLinha(Idpk, q->FieldByName("vfp_forma_pagamento_idpk").GetValue(), "A", ctx_.Agora().date(),
                   AEstorno ? -valor : valor, TextoVenda(Texto(*q, "vfp_forma_pagamento_descricao"), cliente, AEstorno),
                   QString(), TipoLinhaVenda(q->FieldByName("vfp_classificacao").AsInteger(), AEstorno), db::Value(1),
                   db::Value(AVendaIdpk.trimmed()));
    }
  }); });
}

// Posts a bonus sale as a single line of its whole total, without a payment method, instead of one
// line per payment. It throws without an open register, as the sale's posting does.
void TCaixa::PostarFinanceiroBonificacao(const QString& AVendaIdpk, bool AEstorno) {
  ExigirCaixaAberto();
  RegistrarFalha("LancarFinanceiroBonificacao", [&] { ctx_.ExecInTransaction([&] {
    auto q = ctx_.Escrever(
        "select ven_cliente_nome, ven_cliente_documento, ven_valor_total from venda where ven_idpk = :id",
        {{"id", Int(AVendaIdpk)}});
    // An unknown sale ends the posting quietly: no line and no exception, so the caller cannot
    // tell it from a posted one.
    if (q->IsEmpty()) return;
    const double valor = q->FieldByName("ven_valor_total").AsFloat();
    const QString cliente = ParteCliente(Texto(*q, "ven_cliente_nome"), Texto(*q, "ven_cliente_documento"));
    // Type 8 is the bonus and 9 its reversal, which also turns the sign: a total of 25.00 goes in
    // as 25.00 and is reversed as -25.00.
    InserirLinha(Idpk, db::Value(), "A", ctx_.Agora().date(), AEstorno ? -valor : valor,
                 TextoBonificacao(cliente, AEstorno), QString(), AEstorno ? 9 : 8, db::Value(1),
                 db::Value(AVendaIdpk.trimmed()));
  }); });
}

// The form of PostarFinanceiroVenda that does not disturb its caller: a blank id or no open
// register returns at once, and a failure ends here. A caller whose own work must be undone with a
// failed posting needs the Postar method instead.
void TCaixa::LancarFinanceiroVenda(const QString& AVendaIdpk, bool AEstorno) {
  if (AVendaIdpk.trimmed().isEmpty() || !ExisteCaixaAberto()) return;
  try {
    PostarFinanceiroVenda(AVendaIdpk, AEstorno);
  } catch (const std::exception&) {
    // Logged by the posting itself.
  }
}

// Relates to PostarFinanceiroBonificacao in the same way: it skips quietly when there is nothing
// to post to and keeps the failure from the caller.
void TCaixa::LancarFinanceiroBonificacao(const QString& AVendaIdpk, bool AEstorno) {
  if (AVendaIdpk.trimmed().isEmpty() || !ExisteCaixaAberto()) return;
  try {
    PostarFinanceiroBonificacao(AVendaIdpk, AEstorno);
  } catch (const std::exception&) {
    // Logged by the posting itself.
  }
}

// Writes the register line of a received account from the two rows
// PostarFinanceiroRecebimentoConta has read. Both must be on a row and Idpk filled, which that
// method ensures before calling.
void TCaixa::InserirLinhaRecebimento(db::Query& conta, db::Query& lanc, bool agrupado) {
  // The payer is the customer's name, else the account's description, else a fixed text, so the
  // line's text does not end in an empty name.
  QString quem = Texto(conta, "pes_nome_razaosocial");
  if (quem.isEmpty()) quem = Texto(conta, "fmo_descricao");
  if (quem.isEmpty()) quem = QStringLiteral("Cliente não informado");
  const QString texto = (agrupado ? QStringLiteral("Recebimento de conta (Agrupada) - ")
                                  : QStringLiteral("Recebimento de conta - ")) +
                        Texto(lanc, "fop_descricao") + QStringLiteral(" - ") + quem;
  const int classificacao = lanc.FieldByName("fop_classificacao").AsInteger();
  // The sign is the opposite of fml_valor: -80.00 there becomes 80.00 in the register. The line
  // takes the receipt's own date, not today's, and its origin id is the account's movement, not
  // the single receipt. Cash or cheque gives type 10, other methods 11.
  InserirLinha(Idpk, lanc.FieldByName("fml_forma_pagamento_idpk").GetValue(), "A", lanc.FieldByName("fml_data").AsDate(),
               -lanc.FieldByName("fml_valor").AsFloat(), texto, QString(), EhDinheiroOuCheque(classificacao) ? 10 : 11,
               db::Value(5), db::Value(lanc.FieldByName("fml_financeiro_movimento_idpk").AsString()));
}

// Posts a return, or its reversal, in the given register or else in the operator's open one. It
// returns false when the open company has no such return, and raises on failure. The status of a
// register passed by the caller is not checked here.
bool TCaixa::PostarFinanceiroDevolucao(const QString& ADevolucaoIdpk, bool AEstorno, const QString& ACaixaIdpk) {
  QString caixa = ACaixaIdpk.trimmed();
  // Only without a given register is an open one required, so a caller naming one can post even
  // while the operator has none open.
  if (caixa.isEmpty()) {
    ExigirCaixaAberto();
    caixa = Idpk;
  }
  bool lancou = false;
  RegistrarFalha("LancarFinanceiroDevolucao", [&] { ctx_.ExecInTransaction([&] {
    auto q = ctx_.Escrever(
        "select dev_valor_total, pes_nome_razaosocial, pes_cnpj_cpf, fop_idpk, fop_descricao, fop_classificacao "
        "from devolucao left outer join cliente on cli_idpk = dev_cliente_idpk left outer join pessoa on "
        "pes_idpk = cli_pessoa_idpk left outer join forma_pagamento on fop_idpk = dev_forma_pagamento_idpk "
        "where dev_empresa_idpk = :empresa and dev_idpk = :id",
        {{"empresa", IdOuNulo(ctx_.Sessao.EmpresaAbertaIdpk)}, {"id", db::Value(ADevolucaoIdpk.trimmed())}});
    if (q->IsEmpty()) return;
    const double valor = q->FieldByName("dev_valor_total").AsFloat();
    const bool dinheiro = q->FieldByName("fop_classificacao").AsInteger() == 1;
    int tipo;
    double sinal;
    // Cash leaves the drawer on a return and comes back on its reversal: a return of 40.00 is
    // posted as -40.00 with type 12, its reversal as 40.00 with type 6.
    if (dinheiro) {
      tipo = AEstorno ? 6 : 12;
      sinal = AEstorno ? valor : -valor;
    } else {
      // For other methods the amount stays positive both ways, so the type (13 for the return, 7
      // for the reversal) and the text are what tell the two apart.
      tipo = AEstorno ? 7 : 13;
      sinal = valor;
    }
    const QString forma = Texto(*q, "fop_descricao");
    const QString cliente = ParteCliente(Texto(*q, "pes_nome_razaosocial"), Texto(*q, "pes_cnpj_cpf"));
    // The customer part is appended without a separator, so ParteCliente has to bring its own. A
    // return without a payment method says so in the text instead of leaving a gap.
    QString texto;
    if (AEstorno)
      texto = QStringLiteral("Estorno da devolução - ") + forma + cliente;
    else
      texto = forma.isEmpty() ? QStringLiteral("Devolução - Sem forma pgto.") + cliente
                              : QStringLiteral("Devolução - ") + forma + cliente;
    InserirLinha(caixa, q->FieldByName("fop_idpk").GetValue(), "A", ctx_.Agora().date(), sinal, texto, QString(), tipo,
                 db::Value(11), db::Value(ADevolucaoIdpk.trimmed()));
    lancou = true;
  }); });
  return lancou;
}

// Posts the receipt of an account in the open register. Unlike the sale and bonus postings it does
// not end quietly when a row is missing: both the account and the receipt must exist, or it throws
// with a text meant for the operator.
void TCaixa::PostarFinanceiroRecebimentoConta(const QString& AContaReceberIdpk, const QString& AMovimentoLancamentoIdpk,
                                              bool ARecebimentoAgrupado) {
  // Posted with no register open, the money received would stand outside every closing, missing from the count.
  ExigirCaixaAberto();
  ctx_.ExecInTransaction([&] {
    // A failed read is logged here and raised on: the posting shares the receipt's transaction, so the
    // receipt is undone with it.
    const auto ler = [&](const char* sql, const QString& id) {
      // Int is called inside this try, so a malformed id is logged in the same way as a failed
      // query.
      try {
        return ctx_.Escrever(sql, {{"id", Int(id)}});
      } catch (const std::exception& e) {
        ctx_.Registrar(e, "LancarFinanceiroRecebimentoConta", kUnidadeClasseCaixa);
        throw;
      }
    };
    // Read only for the name shown in the line; customer and person are outer joined, so an
    // account without a customer is still found.
    auto conta = ler(
        "select fmo_descricao, pes_nome_razaosocial from financeiro_movimento left outer join cliente on "
        "cli_idpk = fmo_cliente_idpk left outer join pessoa on pes_idpk = cli_pessoa_idpk where fmo_idpk = :id",
        AContaReceberIdpk);
    if (conta->IsEmpty())
      throw ELancamentoCaixa(
          QStringLiteral("Não foi possível encontrar a conta a receber quitada para lançar a movimentação no caixa"),
          "aviso", 5);
    // Supplies the amount, the date and the payment method. The method is outer joined, so a
    // receipt whose method is missing still gives a row.
    auto lanc = ler(
        "select fml_data, fml_financeiro_movimento_idpk, fml_forma_pagamento_idpk, fml_valor, fop_classificacao, "
        "fop_descricao from financeiro_movimento_lancamento left outer join forma_pagamento on "
        "fop_idpk = fml_forma_pagamento_idpk where fml_idpk = :id",
        AMovimentoLancamentoIdpk);
    if (lanc->IsEmpty())
      throw ELancamentoCaixa(QStringLiteral("Não foi possível encontrar o lancamento de recebimento da conta a receber "
                                            "quitada para lançar a movimentação no caixa"),
                             "aviso", 5);
    try {
      InserirLinhaRecebimento(*conta, *lanc, ARecebimentoAgrupado);
    } catch (const std::exception& e) {
      // Logged before the exception is replaced, as the new one carries only the operator's
      // wording and the original cause would otherwise be lost.
      ctx_.Registrar(e, "LancarFinanceiroRecebimentoConta", kUnidadeClasseCaixa);
      // The operator reads the failure in Portuguese; the engine's own text goes only to the log.
      throw ELancamentoCaixa(QStringLiteral("Não foi possível lançar o recebimento no caixa!\r\n\r\n") + Msg(e), "erro", 6);
    }
  });
}

}  // namespace kv::sale
