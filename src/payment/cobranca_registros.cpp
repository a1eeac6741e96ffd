/*
 * Records charges that are already paid: it writes the card or PIX movement to the database, then
 * marks the sale's payment line with that movement's id. Data comes in as `TCamposCobranca` plus
 * the answer of the TEF, the card machine or the PIX screen, and results go back through the same
 * `campos`. The writers share a course: check the answer, look up the sale the line belongs to
 * now, write the movement and mark the line, with the writes in one transaction. The paid id and
 * kind are set on `campos` after it, so an exception leaves the charge unpaid for the caller.
 */
#include "payment/cobranca_registros.h"

#include <QRegularExpression>

#include "core/formas_pagamento.h"
#include "core/formatacao.h"
#include "core/resource_json.h"
#include "payment/cobranca_manual.h"

namespace kv::payment {

namespace {

constexpr const char* kUnidadePos = "frame.pos.cobranca";
constexpr const char* kUnidadePix = "frame.pix.cobranca";
constexpr const char* kTelaPix = "FrmPixCobranca";

bool Vazio(const QString& s) { return s.trimmed().isEmpty(); }
// Blank text becomes SQL null rather than an empty string, and other text is stored without its
// outer spaces.
db::Value TextoOuNulo(const QString& s) { return Vazio(s) ? db::Value() : db::Value(s.trimmed()); }
QString Limpar(const QString& cnpj) { return QString::fromStdString(core::LimparCpfCnpj(cnpj.toStdString())); }
// Reads a JSON path; `sale::Texto`, used nearby with a query, reads a column instead.
QString Texto(const Json* j, const std::string& caminho) { return QString::fromStdString(core::PegarJsonTexto(j, caminho)); }
QString CnpjRede(const QString& rede) {
  return QString::fromStdString(core::BuscarCnpjCredenciadora(rede.trimmed().toLower().toStdString()));
}
// The first call returns a function that may not be set, the second runs it; without one the
// default is blank.
QString CnpjPixPadrao() { return CnpjCredenciadoraPixPadrao() ? Limpar(CnpjCredenciadoraPixPadrao()()) : QString(); }

// The acquirer CNPJ rule: the source cleaned; blank and a network known, the network's acquirer.
QString CnpjCredenciadora(const QString& fonte, const QString& rede) {
  QString c = Limpar(fonte.trimmed());
  if (Vazio(c) && !Vazio(rede)) c = CnpjRede(rede);
  return c;
}

// An origin with code 0 is stored as null, and `OrigemId` applies the same test, so the two
// columns are null together and no origin id stands without its origin.
db::Value Origem(const TCamposCobranca& c) {
  const int o = CodigoOrigem(c.Origem);
  return o ? db::Value(o) : db::Value();
}
db::Value OrigemId(const TCamposCobranca& c) { return CodigoOrigem(c.Origem) ? db::Value(c.OrigemIdpk) : db::Value(); }

db::Value Id(qint64 id) { return db::Value(static_cast<long long>(id)); }

// A server id that must be a whole number.
db::Value IdServidor(const QString& id, const char* mensagem) {
  const QString n = IdNumerico(id);
  // The caller's message is raised so that the log names the field that was wrong. 0 and negative
  // numbers pass, so a caller that must refuse 0 tests for it itself.
  if (n.isEmpty()) throw ECobranca(mensagem);
  return db::Value(n.toLongLong());
}

// Logs a failure of `f` under `tag`, with `objeto` (the document or answer being recorded, when there
// is one) as indented JSON, and raises it again.
template <typename F>
auto Registrando(sale::ContextoVenda& ctx, const char* tag, const char* unidade, const Json* objeto, F&& f)
    -> decltype(f()) {
  try {
    return f();
  } catch (const std::exception& e) {
    if (objeto && !objeto->is_null())
      ctx.Registrar(e, tag, unidade, objeto->dump(2));
    else
      ctx.Registrar(e, tag, unidade);
    // A bare throw keeps the exception's own type; `throw e` would copy it as a plain
    // `std::exception`.
    throw;
  }
}

// The TEF writer's mark: the movement's own link column only, the line's other link left as it is.
void MarcarLinhaTef(sale::ContextoVenda& ctx, const TCamposCobranca& c, const QString& idMov, bool pix) {
  if (c.Origem != kOrigemVenda) return;
  // Status 2 is what `DesvincularCobrancaPix` tests as paid, so from here on that method leaves
  // the line alone.
  ctx.Escrever(pix ? "update venda_forma_pagamento set vfp_antecipado_pix_idpk = :mov, vfp_antecipado_status = 2, "
                     "vfp_tipo = 2, vfp_financeiro_conta_idpk = :conta where vfp_idpk = :id"
                   : "update venda_forma_pagamento set vfp_antecipado_cartao_idpk = :mov, vfp_antecipado_status = 2, "
                     "vfp_tipo = 2, vfp_financeiro_conta_idpk = :conta where vfp_idpk = :id",
               {{"mov", sale::IdOuNulo(idMov)},
                {"conta", sale::IdOuNulo(c.FinanceiroContaIdpk)},
                {"id", sale::IdInteiro(c.VendaFormaPgtoIdpk)}});
}

// The card machine's mark: both link columns, the other one cleared.
void MarcarLinha(sale::ContextoVenda& ctx, const TCamposCobranca& c, const QString& idMov, bool pix) {
  // Without a movement id there is nothing to link, and marking the line as paid would leave it
  // with no receipt behind it.
  if (c.Origem != kOrigemVenda || Vazio(idMov)) return;
  // One link gets the id and the other null: movement 57 as PIX gives cartao = null and pix = 57,
  // so a line changed from card to PIX keeps no link to the old kind.
  ctx.Escrever(
      "update venda_forma_pagamento set vfp_antecipado_status = 2, vfp_tipo = 2, vfp_financeiro_conta_idpk = :conta, "
      "vfp_antecipado_cartao_idpk = :cartao, vfp_antecipado_pix_idpk = :pix where vfp_idpk = :id",
      {{"conta", sale::IdOuNulo(c.FinanceiroContaIdpk)},
       {"cartao", pix ? db::Value() : sale::IdInteiro(idMov)},
       {"pix", pix ? sale::IdInteiro(idMov) : db::Value()},
       {"id", sale::IdInteiro(c.VendaFormaPgtoIdpk)}});
}

// Stays blank when the account is not given or not found, so the writers can store its name and
// type without a check.
struct TConta {
  QString Idpk, Nome, Tipo;
  bool Achada = false;
};

TConta LerConta(sale::ContextoVenda& ctx, const QString& conta) {
  TConta r;
  const QString t = conta.trimmed();
  if (t.isEmpty() || t == QLatin1String("0")) return r;
  auto q = ctx.Ler("select fco_idpk, fco_descricao, fco_tipo from financeiro_conta where fco_idpk = :id",
                   {{"id", sale::IdInteiro(t)}});
  if (q->IsEmpty()) return r;
  r.Achada = true;
  r.Idpk = sale::Texto(*q, "fco_idpk");
  r.Nome = sale::Texto(*q, "fco_descricao");
  r.Tipo = sale::Texto(*q, "fco_tipo");
  return r;
}

// Shared by the TEF and the machine's own PIX. The row is born settled: rate 0, one amount as both
// charged and received, one time as both charge and payment. A null `liquido` is stored as 0 by
// the coalesce: for a charge of 50.00 the TEF passes the full amount and gets a net of 50.00, the
// card machine passes null and gets 0. For `transacaoId` a null string becomes SQL null, while an
// empty one stays empty text.
void InserirPix(sale::ContextoVenda& ctx, const TCamposCobranca& c, qint64 id, const QString& idempotente,
                const QDateTime& data, const QString& cnpj, double valor, const db::Value& liquido,
                const QString& transacaoId, const QString& pagTransacao, const QString& endToEnd) {
  ctx.Escrever(
      "insert into financeiro_movimento_pix (fmp_idpk, fmp_empresa_idpk, fmp_idempotente, fmp_financeiro_conta_idpk, "
      "fmp_origem, fmp_origem_id, fmp_forma_pagamento_idpk, fmp_status, fmp_pix_tipo, fmp_ziridov_tipo, fmp_taxa, "
      "fmp_descricao, fmp_transacao_id, fmp_data, fmp_pagamento_data, fmp_cnpj_credenciador, fmp_valor, "
      "fmp_cobranca_valor_recebido, fmp_cobranca_valor_liquido, fmp_pagamento_transacao_id, fmp_pagamento_endtoend_id) "
      "values (:id, :empresa, :idempotente, :conta, :origem, :origem_id, :forma, 'Liquidado', 'I', 'B', 0, :descricao, "
      ":transacao, :data, :data, :cnpj, :valor, :valor, coalesce(:liquido, 0), :pag_transacao, :endtoend)",
      {{"id", Id(id)},
       {"empresa", sale::IdOuNulo(ctx.Sessao.EmpresaIdpk)},
       {"idempotente", sale::TextoOuNulo(idempotente)},
       {"conta", sale::IdOuNulo(c.FinanceiroContaIdpk)},
       {"origem", Origem(c)},
       {"origem_id", OrigemId(c)},
       {"forma", sale::IdOuNulo(c.FormaPgtoIdpk)},
       {"descricao", db::Value(c.DescricaoCobranca)},
       {"transacao", transacaoId.isNull() ? db::Value() : db::Value(transacaoId)},
       {"data", db::Value(data)},
       {"cnpj", db::Value(cnpj.trimmed())},
       {"valor", db::Value(valor)},
       {"liquido", liquido},
       {"pag_transacao", db::Value(pagTransacao)},
       {"endtoend", db::Value(endToEnd)}});
}

}  // namespace

// One function object for the whole process, returned by reference so that it can be set through
// the call; it is empty until then.
std::function<void(const char* ponto)>& PontoDeFalhaCobranca() {
  static std::function<void(const char*)> f;
  return f;
}

// The sale is read from the payment line, because the id in the charge may no longer be the
// line's: with -5 in `origemIdpk` and 812 on the line, the result is 812. Another origin, a line
// id that is not a number, a missing line or one without a sale gives back `origemIdpk`. The
// writers call it inside their transaction, before the movement, so that the movement's origin id
// is the current sale.
QString VendaDaCobranca(sale::ContextoVenda& ctx, const QString& origem, const QString& origemIdpk,
                        const QString& vendaFormaPgtoIdpk) {
  if (origem != kOrigemVenda || IdNumerico(vendaFormaPgtoIdpk).isEmpty()) return origemIdpk;
  auto q = ctx.Escrever("select vfp_venda_idpk from venda_forma_pagamento where vfp_idpk = :id",
                        {{"id", db::Value(IdNumerico(vendaFormaPgtoIdpk).toLongLong())}});
  if (q->IsEmpty() || q->FieldByName("vfp_venda_idpk").IsNull()) return origemIdpk;
  return sale::Texto(*q, "vfp_venda_idpk");
}

// Gives the best text it can reach rather than fail: the formatted number, else the sale's id from
// the line, else the id in the charge. `venda` is declared outside the try so that the catch can
// return what was found up to the failure.
QString NumeroVendaDaCobranca(sale::ContextoVenda& ctx, const TCamposCobranca& campos) {
  QString venda = campos.OrigemIdpk;
  try {
    if (!IdNumerico(campos.VendaFormaPgtoIdpk).isEmpty()) {
      auto l = ctx.Ler("select vfp_venda_idpk from venda_forma_pagamento where vfp_idpk = :id",
                       {{"id", db::Value(IdNumerico(campos.VendaFormaPgtoIdpk).toLongLong())}});
      if (!l->IsEmpty() && !l->FieldByName("vfp_venda_idpk").IsNull()) venda = sale::Texto(*l, "vfp_venda_idpk");
    }
    if (IdNumerico(venda).isEmpty()) return venda;
    auto q = ctx.Ler("select ven_numero from venda where ven_idpk = :id", {{"id", db::Value(IdNumerico(venda).toLongLong())}});
    if (q->IsEmpty() || sale::Texto(*q, "ven_numero").trimmed().isEmpty()) return venda;
    return QString::fromStdString(core::FormatarNumeroVenda(sale::Texto(*q, "ven_numero").trimmed().toStdString()));
  } catch (const std::exception& e) {
    ctx.Registrar(e, "NumeroVendaDaCobranca", kUnidadePix);
    return venda;
  }
}

QString IdNumerico(const QString& texto) {
  // Eighteen digits at most: 999999999999999999 is below the 64-bit limit of 9223372036854775807,
  // so the callers' `toLongLong` cannot overflow. "-7" passes and " 42 " gives "42"; "+7", "7.0"
  // and a number of 19 digits give an empty string, which callers take as no id. "0" counts as a
  // number here.
  static const QRegularExpression re(QStringLiteral("^-?[0-9]{1,18}$"));
  const QString t = texto.trimmed();
  return re.match(t).hasMatch() ? t : QString();
}

// ---------------------------------------------------------------------------------------------
// TEF
// ---------------------------------------------------------------------------------------------

void ProcessaRecebimentoTef(sale::ContextoVenda& ctx, TCamposCobranca& campos, const TRespostaTefCobranca& r) {
  // Classification 7 alone takes the PIX branch; the rest are recorded as card movements.
  const bool pix = campos.FormaPgtoClassificacao == 7;
  QString id;
  // The movement and the mark share one transaction, so a retry after a failure does not find half
  // a record. `campos.OrigemIdpk` is changed in memory, outside the database's control, and keeps
  // the sale found even if the writes are undone.
  ctx.ExecInTransaction([&] {
    campos.OrigemIdpk = VendaDaCobranca(ctx, campos.Origem, campos.OrigemIdpk, campos.VendaFormaPgtoIdpk);
    const QDateTime agora = ctx.Agora();
    const QString cnpj = CnpjCredenciadora(r.CnpjCredenciadora, r.Rede);
    if (pix) {
      // Fault mended: a PIX movement without an account is refused by the server's upload and would stay
      // local for ever (lost receipt); failing here keeps the charge in the TEF journal for a later retry.
      if (Vazio(campos.FinanceiroContaIdpk))
        throw ECobranca("Conta financeira não informada para a cobrança PIX.");
      const qint64 n = ctx.MinCode("fmp_idpk", "financeiro_movimento_pix");
      // The NSU fills both the payment's transaction id and its end-to-end id, while `transacaoId`
      // goes null, as no card-machine document is involved. The new GUID is the row's idempotency
      // key.
      InserirPix(ctx, campos, n, sale::NovoGuid(), agora, cnpj, campos.ValorCobranca, db::Value(campos.ValorCobranca),
                 QString(), r.Nsu, r.Nsu);
      id = QString::number(n);
    } else {
      // Fault mended (approved card charge left with no movement): with no account, or one not on the device,
      // the card is still recorded, without the account, instead of failing the recording after the charge.
      const TConta conta = LerConta(ctx, campos.FinanceiroContaIdpk);
      const qint64 n = ctx.MinCode("fmc_idpk", "financeiro_movimento_cartao");
      // Charged, received and net amounts are the same value, in keeping with the two rates
      // written as 0. The movement's time and the transaction's are both the moment of recording,
      // since this writer takes no time from the TEF answer.
      ctx.Escrever(
          "insert into financeiro_movimento_cartao (fmc_idpk, fmc_empresa_idpk, fmc_idempotente, "
          "fmc_financeiro_conta_idpk, fmc_conta_nome, fmc_conta_tipo, fmc_status, fmc_tipo, fmc_taxa, "
          "fmc_antecipacao_taxa, fmc_descricao, fmc_data, fmc_transacao_data, fmc_qtde_parcelas, fmc_valor, "
          "fmc_transacao_valor_recebido, fmc_transacao_valor_liquido, fmc_transacao_ref, fmc_transacao_nsu, "
          "fmc_transacao_rede, fmc_transacao_bandeira, fmc_transacao_cnpj_credenciador, fmc_transacao_codigo, "
          "fmc_origem, fmc_origem_id, fmc_forma_pagamento_idpk) values (:id, :empresa, :idempotente, :conta, "
          ":conta_nome, :conta_tipo, 'Recebido', :tipo, 0, 0, :descricao, :agora, :agora, :parcelas, :valor, :valor, "
          ":valor, :ref, :nsu, :rede, :bandeira, :cnpj, :codigo, :origem, :origem_id, :forma)",
          {{"id", Id(n)},
           {"empresa", sale::IdOuNulo(ctx.Sessao.EmpresaIdpk)},
           {"idempotente", db::Value(sale::NovoGuid())},
           {"conta", sale::IdOuNulo(conta.Idpk)},
           {"conta_nome", db::Value(conta.Nome)},
           {"conta_tipo", db::Value(conta.Tipo)},
           {"tipo", db::Value(TipoCartaoClassificacao(campos.FormaPgtoClassificacao))},
           {"descricao", db::Value(campos.DescricaoCobranca)},
           {"agora", db::Value(agora)},
           {"parcelas", db::Value(campos.ParceladoVezes)},
           {"valor", db::Value(campos.ValorCobranca)},
           // Cut to the column (20 characters): a longer reference failed the insert, and the approved
           // charge's record was lost.
           {"ref", db::Value(r.Informacao68.left(20))},
           {"nsu", db::Value(r.Nsu)},
           {"rede", db::Value(r.Rede)},
           {"bandeira", db::Value(r.CodigoBandeiraPadrao)},
           {"cnpj", db::Value(cnpj)},
           {"codigo", db::Value(r.CodigoAutorizacaoTransacao)},
           {"origem", Origem(campos)},
           {"origem_id", OrigemId(campos)},
           {"forma", sale::IdOuNulo(campos.FormaPgtoIdpk)}});
      id = QString::number(n);
    }
    MarcarLinhaTef(ctx, campos, id, pix);
  });
  // An exception above skips these lines, so the caller does not see a paid id whose movement was
  // not committed.
  campos.CobrancaPagaIdpk = id;
  campos.TipoCobranca = pix ? kTipoPix : kTipoCartao;
}

// ---------------------------------------------------------------------------------------------
// Card machine
// ---------------------------------------------------------------------------------------------

QDateTime DataHoraTransacaoPos(const Json& doc, const QDateTime& agora) {
  const QString t = Texto(&doc, "fields.dataHoraTransacao.stringValue").trimmed();
  // The whole text has to fit a form, so they are tried in turn: a text that ends at the minutes
  // fails the first and fits the second, with 0 seconds; one with the date alone fits the last, at
  // midnight. The result is local time, with no conversion from UTC.
  for (const char* f : {"dd/MM/yyyy HH:mm:ss", "dd/MM/yyyy HH:mm", "d/M/yyyy H:mm:ss", "dd/MM/yyyy"}) {
    const QDateTime d = QDateTime::fromString(t, QString::fromLatin1(f));
    if (d.isValid()) return d;
  }
  // A missing or unreadable time does not refuse the payment: the time given by the caller stands
  // in for it.
  return agora;
}

// Both PIX kinds, by terminal (7) and by service (17), go to the PIX link; the others, such as 3,
// 4 and 10, go to the card link. The card machine's three writers call this inside their own
// transaction, and a failure is logged here before it is raised to them.
void AtualizarVendaFormaPagamento(sale::ContextoVenda& ctx, const TCamposCobranca& campos, const QString& AIdMov) {
  const bool pix = campos.FormaPgtoClassificacao == 7 || campos.FormaPgtoClassificacao == 17;
  Registrando(ctx, "AtualizarVendaFormaPagamento", kUnidadePos, nullptr, [&] { MarcarLinha(ctx, campos, AIdMov, pix); });
}

// The paid amount of a card machine's paid document; a document without data, fields or a positive
// amount is refused, naming the kind of charge ("de cartao", "PIX").
static double ValorDocumentoPos(const Json* doc, const std::string& tipo) {
  if (!doc || doc->is_null()) throw ECobranca("Retorno POS sem dados da cobranca " + tipo + ".");
  const Json* fields = core::BuscarJson(doc, "fields");
  if (!fields || fields->is_null()) throw ECobranca("Retorno POS sem fields da cobranca " + tipo + ".");
  const double valor = core::PegarJsonFloat(doc, "fields.valor.doubleValue");
  // Written as a negation so that NaN is refused too; `valor <= 0` would let it pass.
  if (!(valor > 0)) throw ECobranca("Retorno POS sem valor da cobranca " + tipo + ".");
  return valor;
}

// The amount, network, brand, NSU and time come from the paid document, and the description,
// instalments and kind from the charge, so what is stored as paid is what the machine took, even
// if the charge asked for another amount. The new id is returned for `ProcessarDocumentoPos` to
// set on `campos`.
QString ProcessarCartao(sale::ContextoVenda& ctx, TCamposCobranca& campos, const Json* doc, const TCobrancaPos& pos) {
  return Registrando(ctx, "ProcessarCartao", kUnidadePos, doc, [&] {
    // Has to come first: it refuses a null `doc`, and the `*doc` further down depends on that.
    const double valor = ValorDocumentoPos(doc, "de cartao");
    const qint64 n = ctx.MinCode("fmc_idpk", "financeiro_movimento_cartao");
    const TConta conta = LerConta(ctx, campos.FinanceiroContaIdpk);
    QString posDescricao;
    if (!Vazio(pos.BancoPosIdpk)) {
      auto q = ctx.Ler("select fbp_descricao from financeiro_banco_pos where fbp_idpk = :id",
                       {{"id", sale::IdInteiro(pos.BancoPosIdpk)}});
      if (!q->IsEmpty()) posDescricao = sale::Texto(*q, "fbp_descricao");
    }
    const QString rede = Texto(doc, "fields.rede.stringValue");
    const QString cnpjDoc = Texto(doc, "fields.cnpjCredenciador.stringValue");
    const QString cnpj = CnpjCredenciadora(cnpjDoc, rede);
    const QDateTime data = DataHoraTransacaoPos(*doc, ctx.Agora());
    ctx.ExecInTransaction([&] {
      campos.OrigemIdpk = VendaDaCobranca(ctx, campos.Origem, campos.OrigemIdpk, campos.VendaFormaPgtoIdpk);
      // Fault mended: a movement without its idempotency key is refused by the server's upload ("Informe
      // fmc_idempotente.") and would never go up; it gets one, as the TEF writer's does.
      ctx.Escrever(
          "insert into financeiro_movimento_cartao (fmc_idpk, fmc_empresa_idpk, fmc_idempotente, fmc_financeiro_conta_idpk, "
          "fmc_conta_nome, fmc_conta_tipo, fmc_financeiro_banco_pos_idpk, fmc_pos_descricao, fmc_status, fmc_tipo, "
          "fmc_taxa, fmc_antecipacao_taxa, fmc_descricao, fmc_identificador, fmc_data, fmc_transacao_data, "
          "fmc_qtde_parcelas, fmc_valor, fmc_transacao_valor_recebido, fmc_transacao_valor_liquido, fmc_transacao_nsu, "
          "fmc_transacao_rede, fmc_transacao_bandeira, fmc_transacao_cnpj_credenciador, fmc_transacao_codigo, "
          "fmc_origem, fmc_origem_id, fmc_forma_pagamento_idpk) values (:id, :empresa, :idempotente, :conta, :conta_nome, "
          ":conta_tipo, :pos, :pos_descricao, 'Recebido', :tipo, 0, 0, :descricao, :identificador, :data, :data, "
          ":parcelas, :valor, :valor, :valor, :nsu, :rede, :bandeira, :cnpj, :codigo, :origem, :origem_id, :forma)",
          {{"id", Id(n)},
           {"empresa", sale::IdOuNulo(ctx.Sessao.EmpresaIdpk)},
           {"idempotente", db::Value(sale::NovoGuid())},
           {"conta", sale::IdOuNulo(campos.FinanceiroContaIdpk)},
           {"conta_nome", db::Value(conta.Nome)},
           {"conta_tipo", db::Value(conta.Tipo)},
           {"pos", sale::IdOuNulo(pos.BancoPosIdpk)},
           {"pos_descricao", db::Value(posDescricao)},
           {"tipo", db::Value(TipoCartaoClassificacao(campos.FormaPgtoClassificacao))},
           {"descricao", db::Value(campos.DescricaoCobranca)},
           {"identificador", TextoOuNulo(pos.IdCobrancaPosMaquininha)},
           {"data", db::Value(data)},
           {"parcelas", db::Value(campos.ParceladoVezes)},
           {"valor", db::Value(valor)},
           {"nsu", TextoOuNulo(Texto(doc, "fields.nsu.stringValue"))},
           {"rede", TextoOuNulo(rede)},
           {"bandeira", TextoOuNulo(Texto(doc, "fields.bandeira.stringValue"))},
           {"cnpj", TextoOuNulo(cnpj)},
           {"codigo", TextoOuNulo(Texto(doc, "fields.codTransacao.stringValue"))},
           {"origem", Origem(campos)},
           {"origem_id", OrigemId(campos)},
           {"forma", sale::IdOuNulo(campos.FormaPgtoIdpk)}});
      // Fault mended: marked in a transaction of its own, a mark that fails leaves the movement committed
      // and the charge unpaid for the overlay, and the next poll records the same paid document a second
      // time; the movement and the mark commit together (the machine's PIX writers do the same).
      AtualizarVendaFormaPagamento(ctx, campos, QString::number(n));
      // Comes after both writes and before the commit, so an exception raised here meets them
      // while they can still be undone.
      PontoCobranca("pos");
    });
    return QString::number(n);
  });
}

// Stricter than the card writer: a missing transaction code or account stops the recording before
// anything is written, where a card movement goes in without them. The code matters because it is
// stored as both the payment's transaction id and its end-to-end id.
QString ProcessarPixPos(sale::ContextoVenda& ctx, TCamposCobranca& campos, const Json* doc, const TCobrancaPos& pos) {
  return Registrando(ctx, "ProcessarPix", kUnidadePos, doc, [&] {
    const double valor = ValorDocumentoPos(doc, "PIX");
    const QString codigo = Texto(doc, "fields.codTransacao.stringValue");
    if (Vazio(codigo)) throw ECobranca("Retorno POS sem código da transacao PIX.");
    if (Vazio(campos.FinanceiroContaIdpk)) throw ECobranca("Conta financeira nao informada para cobranca PIX.");
    const QDateTime data = DataHoraTransacaoPos(*doc, ctx.Agora());
    // No fallback to the network's acquirer here: a document without a CNPJ is stored with a blank
    // one.
    const QString cnpj = Limpar(Texto(doc, "fields.cnpjCredenciador.stringValue"));
    qint64 n = 0;
    ctx.ExecInTransaction([&] {
      campos.OrigemIdpk = VendaDaCobranca(ctx, campos.Origem, campos.OrigemIdpk, campos.VendaFormaPgtoIdpk);
      n = ctx.MinCode("fmp_idpk", "financeiro_movimento_pix");
      // Fault mended: without its idempotency key the server's upload refuses the movement ("Informe
      // fmp_idempotente.") and it would never go up.
      InserirPix(ctx, campos, n, sale::NovoGuid(), data, cnpj, valor, db::Value(), pos.IdCobrancaPosMaquininha.trimmed(),
                 codigo, codigo);
      AtualizarVendaFormaPagamento(ctx, campos, QString::number(n));
    });
    return QString::number(n);
  });
}

// The movement already has a server id, so that id is taken from the answer instead of `MinCode`,
// and a row already on the device is updated. The checks run from the outer record to the inner
// ids and end before the transaction, so an answer they refuse writes nothing.
QString ProcessarPixZiridov(sale::ContextoVenda& ctx, TCamposCobranca& campos, const Json* doc,
                            const TCobrancaPos& pos) {
  return Registrando(ctx, "ProcessarPixZiridov", kUnidadePos, doc, [&] {
    // The document wraps each value in its type: a map is `mapValue.fields`, a list is
    // `arrayValue.values`. Without the wrappers the path would be responseAPi.registros[0].
    // Further records in the list are not read. `reg` and `pag` point into `doc`, so they last
    // only as long as it does.
    const Json* reg =
        doc ? core::BuscarJson(doc, "fields.responseAPi.mapValue.fields.registros.arrayValue.values[0].mapValue")
            : nullptr;
    if (!reg || !reg->is_object()) throw ECobranca("Retorno Ziridov sem dados do movimento PIX.");
    const Json* pag = core::BuscarJson(reg, "fields.pagamento.mapValue");
    if (!pag || !pag->is_object()) throw ECobranca("Retorno Ziridov sem dados do pagamento.");
    const QString idpk = Texto(reg, "fields.fmp_idpk.integerValue");
    if (Vazio(idpk)) throw ECobranca("Retorno Ziridov sem fmp_idpk.");
    const db::Value id = IdServidor(idpk, "Retorno Ziridov com fmp_idpk inválido.");
    const QString conta = Texto(reg, "fields.fmp_financeiro_conta_idpk.integerValue").trimmed();
    // "0" passes `IdNumerico`, so it is refused here by hand before `IdServidor` checks the
    // format; that second call is made for its check alone.
    if (conta.isEmpty() || conta == QLatin1String("0")) throw ECobranca("Retorno Ziridov sem fmp_financeiro_conta_idpk.");
    IdServidor(conta, "Retorno Ziridov sem fmp_financeiro_conta_idpk.");
    // The answer's account replaces the charge's before the mark, because `MarcarLinha` writes
    // `campos.FinanceiroContaIdpk` to the line; left alone, the movement and the line could name
    // different accounts.
    campos.FinanceiroContaIdpk = conta;
    const double valor = core::PegarJsonFloat(pag, "fields.fmp_cobranca_valor_recebido.doubleValue");
    const QDateTime data = DataHoraTransacaoPos(*doc, ctx.Agora());
    // The answer's members are named like the columns, so one name builds the path:
    // "fmp_pagador_nome" reads fields.fmp_pagador_nome.stringValue.
    const auto p = [&](const char* m) { return db::Value(Texto(pag, std::string("fields.") + m + ".stringValue")); };
    ctx.ExecInTransaction([&] {
      campos.OrigemIdpk = VendaDaCobranca(ctx, campos.Origem, campos.OrigemIdpk, campos.VendaFormaPgtoIdpk);
      // Matching on the id keeps one row per charge: recording 812 twice inserts it the first time
      // and updates it the second. The received amount goes into `fmp_valor` as well, over what
      // the row had.
      ctx.Escrever(
          "update or insert into financeiro_movimento_pix (fmp_idpk, fmp_empresa_idpk, fmp_financeiro_conta_idpk, "
          "fmp_origem, fmp_origem_id, fmp_forma_pagamento_idpk, fmp_status, fmp_pix_tipo, fmp_ziridov_tipo, fmp_taxa, "
          "fmp_descricao, fmp_transacao_id, fmp_data, fmp_pagamento_data, fmp_cnpj_credenciador, fmp_valor, "
          "fmp_cobranca_valor_recebido, fmp_pagamento_transacao_id, fmp_pagamento_endtoend_id, fmp_pagador_nome, "
          "fmp_pagador_banco, fmp_pagador_conta, fmp_pagador_agencia, fmp_pagador_documento, fmp_pagador_conta_tipo) "
          "values (:id, :empresa, :conta, :origem, :origem_id, :forma, 'Liquidado', 'I', 'B', 0, :descricao, "
          ":transacao, :data, :data, :cnpj, :valor, :valor, :pag_transacao, :endtoend, :nome, :banco, :cc, :agencia, "
          ":documento, :conta_tipo) matching (fmp_idpk)",
          {{"id", id},
           {"empresa", sale::IdOuNulo(ctx.Sessao.EmpresaIdpk)},
           {"conta", sale::IdInteiro(conta)},
           {"origem", Origem(campos)},
           {"origem_id", OrigemId(campos)},
           {"forma", sale::IdOuNulo(campos.FormaPgtoIdpk)},
           {"descricao", db::Value(campos.DescricaoCobranca)},
           {"transacao", db::Value(pos.IdCobrancaPosMaquininha.trimmed())},
           {"data", db::Value(data)},
           {"cnpj", db::Value(Limpar(Texto(doc, "fields.cnpjCredenciador.stringValue")))},
           {"valor", db::Value(valor)},
           {"pag_transacao", p("fmp_pagamento_transacao_id")},
           {"endtoend", p("fmp_pagamento_endtoend_id")},
           {"nome", p("fmp_pagador_nome")},
           {"banco", p("fmp_pagador_banco")},
           {"cc", p("fmp_pagador_conta")},
           {"agencia", p("fmp_pagador_agencia")},
           {"documento", p("fmp_pagador_documento")},
           {"conta_tipo", p("fmp_pagador_conta_tipo")}});
      AtualizarVendaFormaPagamento(ctx, campos, idpk.trimmed());
    });
    return idpk.trimmed();
  });
}

// 17 and 7 have a writer each and the rest are taken as cards. `campos` gets the kind and the id
// after the writer has returned, so a document that fails to record leaves both as they were.
// `CobrancaPaga` is not set here, unlike in `ProcessaRecebimentoPix`.
QString ProcessarDocumentoPos(sale::ContextoVenda& ctx, TCamposCobranca& campos, const Json& doc,
                              const TCobrancaPos& pos) {
  QString id;
  QString tipo;
  if (campos.FormaPgtoClassificacao == 17) {
    id = ProcessarPixZiridov(ctx, campos, &doc, pos);
    tipo = kTipoPix;
  } else if (campos.FormaPgtoClassificacao == 7) {
    id = ProcessarPixPos(ctx, campos, &doc, pos);
    tipo = kTipoPix;
  } else {
    id = ProcessarCartao(ctx, campos, &doc, pos);
    tipo = kTipoCartao;
  }
  campos.TipoCobranca = tipo;
  campos.CobrancaPagaIdpk = id;
  return id;
}

// ---------------------------------------------------------------------------------------------
// PIX screen
// ---------------------------------------------------------------------------------------------

void VincularCobrancaPix(sale::ContextoVenda& ctx, const TCamposCobranca& campos, const QString& pixIdpk) {
  if (campos.Origem != kOrigemVenda || Vazio(pixIdpk)) return;
  const db::Value pix = IdServidor(pixIdpk, "Retorno Ziridov com fmp_idpk inválido da cobrança PIX.");
  ctx.ExecInTransaction([&] {
    // Links a charge without touching the line's status: an unpaid line stays unpaid, which is
    // what lets `DesvincularCobrancaPix` take the link off later.
    ctx.Escrever("update venda_forma_pagamento set vfp_antecipado_pix_idpk = :pix where vfp_idpk = :id",
                 {{"pix", pix}, {"id", sale::IdInteiro(campos.VendaFormaPgtoIdpk)}});
  });
}

void DesvincularCobrancaPix(sale::ContextoVenda& ctx, const TCamposCobranca& campos, const QString& pixIdpk) {
  if (campos.Origem != kOrigemVenda || IdNumerico(pixIdpk).isEmpty() || Vazio(campos.VendaFormaPgtoIdpk)) return;
  // Fault mended: clearing the PIX link of every line of the sale would also unlink the other lines' PIX
  // charges, paid ones included, so the sale and its NFC-e would lose the receipt already taken (lost data).
  // Only the cancelled charge's own line is cleared, and only while it is unpaid.
  ctx.ExecInTransaction([&] {
    // A null status counts as 1, unpaid: without the coalesce, null <> 2 is null in SQL and the
    // row would be passed over. The test on the link itself keeps the cancelling of charge 812
    // from clearing a line that is by now linked to 900.
    ctx.Escrever(
        "update venda_forma_pagamento set vfp_antecipado_pix_idpk = null where vfp_idpk = :id and "
        "vfp_antecipado_pix_idpk = :pix and coalesce(vfp_antecipado_status, 1) <> 2",
        {{"id", sale::IdInteiro(campos.VendaFormaPgtoIdpk)}, {"pix", db::Value(IdNumerico(pixIdpk).toLongLong())}});
  });
}

// Three outcomes: false means the answer shows no settled payment, so the caller may ask again;
// true means it was recorded; an exception means it was settled but the answer was unusable or a
// write failed. The tests that return false stand outside `Registrando`, so repeated polls of an
// unpaid charge do not fill the log.
bool ProcessaRecebimentoPix(sale::ContextoVenda& ctx, TCamposCobranca& campos, QString& pixIdpk, const Json& resposta) {
  if (core::PegarJsonTexto(resposta, "status") != "sucesso") return false;
  const Json* reg = core::BuscarJson(&resposta, "registros[0]");
  if (!reg || !reg->is_object()) return false;
  if (core::PegarJsonTexto(reg, "fmp_status") != "Liquidado") return false;
  return Registrando(ctx, "ProcessaRecebimentoPix", kTelaPix, &resposta, [&] {
    const QString idpk = Texto(reg, "fmp_idpk").trimmed();
    if (idpk.isEmpty()) throw ECobranca("Retorno Ziridov sem fmp_idpk do recebimento PIX.");
    const db::Value id = IdServidor(idpk, "Retorno Ziridov com fmp_idpk inválido do recebimento PIX.");
    const Json* pag = core::BuscarJson(reg, "pagamento");
    if (!pag || !pag->is_object()) throw ECobranca("Retorno Ziridov sem dados do pagamento PIX.");
    const QString conta = Texto(reg, "fmp_financeiro_conta_idpk").trimmed();
    if (conta.isEmpty() || conta == QLatin1String("0")) throw ECobranca("Retorno Ziridov sem fmp_financeiro_conta_idpk.");
    const db::Value contaId = IdServidor(conta, "Retorno Ziridov sem fmp_financeiro_conta_idpk.");
    const QString empresa = Texto(reg, "fmp_empresa_idpk");
    QString cnpj = Texto(pag, "fmp_cnpj_credenciador").trimmed();
    // The answer's CNPJ comes first and the program's default fills a blank one; if that is blank
    // too, the column gets null.
    if (Vazio(cnpj)) cnpj = CnpjPixPadrao();
    const double recebido = core::PegarJsonFloat(pag, "fmp_cobranca_valor_recebido");
    // This answer is plain JSON, without the type wrappers of the card machine's document, so the
    // member's name is the whole path.
    const auto p = [&](const char* m) { return db::Value(Texto(pag, m)); };
    ctx.ExecInTransaction([&] {
      campos.OrigemIdpk = VendaDaCobranca(ctx, campos.Origem, campos.OrigemIdpk, campos.VendaFormaPgtoIdpk);
      // fmp_valor is not written: a new row keeps 0 and a row downloaded earlier keeps its charged amount.
      ctx.Escrever(
          "update or insert into financeiro_movimento_pix (fmp_idpk, fmp_empresa_idpk, fmp_financeiro_conta_idpk, "
          "fmp_origem, fmp_origem_id, fmp_forma_pagamento_idpk, fmp_status, fmp_descricao, fmp_data, "
          "fmp_pagamento_data, fmp_cnpj_credenciador, fmp_cobranca_valor_recebido, "
          "fmp_cobranca_valor_liquido, fmp_pagamento_transacao_id, fmp_pagamento_endtoend_id, fmp_pagador_nome, "
          "fmp_pagador_banco, fmp_pagador_conta, fmp_pagador_agencia, fmp_pagador_documento, fmp_pagador_conta_tipo, "
          "fmp_pagador_link_url) values (:id, :empresa, :conta, :origem, :origem_id, :forma, 'Liquidado', :descricao, "
          ":agora, :agora, :cnpj, :recebido, :liquido, :pag_transacao, :endtoend, :nome, :banco, :cc, "
          ":agencia, :documento, :conta_tipo, :link) matching (fmp_idpk)",
          {{"id", id},
           {"empresa", IdNumerico(empresa).isEmpty() ? sale::IdOuNulo(ctx.Sessao.EmpresaIdpk)
                                                      : db::Value(IdNumerico(empresa).toLongLong())},
           {"conta", contaId},
           {"origem", db::Value(campos.Origem == kOrigemVenda ? 1 : 5)},
           {"origem_id", db::Value(campos.OrigemIdpk)},
           {"forma", sale::IdOuNulo(campos.FormaPgtoIdpk)},
           {"descricao", db::Value(Texto(reg, "fmp_descricao"))},
           {"agora", db::Value(ctx.Agora())},
           {"cnpj", TextoOuNulo(cnpj)},
           {"recebido", db::Value(recebido)},
           {"liquido", db::Value(core::PegarJsonFloat(pag, "fmp_cobranca_valor_liquido"))},
           {"pag_transacao", p("fmp_pagamento_transacao_id")},
           {"endtoend", p("fmp_pagamento_endtoend_id")},
           {"nome", p("fmp_pagador_nome")},
           {"banco", p("fmp_pagador_banco")},
           {"cc", p("fmp_pagador_conta")},
           {"agencia", p("fmp_pagador_agencia")},
           {"documento", p("fmp_pagador_documento")},
           {"conta_tipo", p("fmp_pagador_conta_tipo")},
           {"link", p("fmp_pagador_link_url")}});
      // The line's account is left as it is.
      if (campos.Origem == kOrigemVenda)
        ctx.Escrever(
            "update venda_forma_pagamento set vfp_antecipado_pix_idpk = :pix, vfp_antecipado_status = 2, vfp_tipo = 2 "
            "where vfp_idpk = :id",
            {{"pix", id}, {"id", sale::IdInteiro(campos.VendaFormaPgtoIdpk)}});
      PontoCobranca("pix");
    });
    // Set after the transaction, so the caller's id and flags change only for a payment that was
    // recorded; if a write fails, `pixIdpk` still holds the value it came in with.
    pixIdpk = idpk;
    campos.CobrancaPaga = true;
    campos.CobrancaPagaIdpk = idpk;
    campos.TipoCobranca = kTipoPix;
    return true;
  });
}

}  // namespace kv::payment
