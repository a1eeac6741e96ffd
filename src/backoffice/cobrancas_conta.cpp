/*
 * Issues, lists and cancels the PIX and boleto charges of a receivable, and fetches a boleto's
 * PDF. To issue, the open balance becomes a JSON request, the sync engine posts it, and the rows
 * in the answer are written to the local charge tables in one transaction. Cancelling also asks
 * the server first and touches the local row only after a "sucesso" answer. Both operations return
 * an empty text when done and otherwise the message taken from the answer. The column prefix,
 * "fmp" for PIX or "fmb" for boleto, selects the table and the field names throughout.
 */
#include "backoffice/cobrancas_conta.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "core/arredondamento.h"
#include "core/dataset_json.h"
#include "core/db/record_editor.h"
#include "core/download.h"
#include "core/formato_br.h"
#include "core/valor_monetario.h"
#include "sync/sincronizacao_cobrancas.h"
#include "sync/sincronizacao_parent.h"

namespace kv::backoffice {

using Json = nlohmann::ordered_json;
using sale::IdOuNulo;
using sale::Texto;

namespace {

// Accepts the id as a JSON integer or as text. A missing key, another JSON type or text that is
// not a number gives 0, which Emitir takes as "no id" and skips.
long long IdJson(const Json& j, const char* k) {
  if (!j.contains(k)) return 0;
  if (j[k].is_number_integer()) return j[k].get<int64_t>();
  if (j[k].is_string()) return QString::fromStdString(j[k].get<std::string>()).toLongLong();
  return 0;
}

}  // namespace

// The open company is part of the condition, so a receivable of another company reads as having no
// balance and Emitir refuses to charge it.
double SaldoCobrancaConta(sale::ContextoVenda& ctx, const QString& contaReceberIdpk) {
  auto q = ctx.Ler("select fmo_valor, fmo_quitada_valor_bruto from financeiro_movimento where fmo_idpk = :id and "
                   "fmo_empresa_idpk = :empresa",
                   {{"id", sale::IdInteiro(contaReceberIdpk)}, {"empresa", IdOuNulo(ctx.Sessao.EmpresaAbertaIdpk)}});
  if (q->IsEmpty()) return 0;
  // The open balance, not fmo_valor: charging the full value of a partly paid receivable charges the paid part twice.
  const double saldo = q->FieldByName("fmo_valor").AsFloat() - q->FieldByName("fmo_quitada_valor_bruto").AsFloat();
  // With a value of 150.00 and 100.00 settled, 50.00 is left to charge; a receivable settled
  // beyond its value gives 0, never a negative charge.
  return saldo > 0 ? core::ArredondarABNT(saldo, 2) : 0;
}

// Only the PIX request has a customer key, and the description changes its key too:
// "fmb_instrucao" for a boleto, "fmp_descricao" otherwise. The remaining keys differ by prefix
// alone.
Json PedidoCobrancaConta(const char* prefixo, const QString& descricao, const QString& contaIdpk, double saldo,
                         const QDate& vencimento, const QString& clienteIdpk) {
  const std::string p(prefixo);
  Json j = Json::object();
  if (p == "fmp") j["fmp_cliente_idpk"] = clienteIdpk.toStdString();
  j[p == "fmb" ? "fmb_instrucao" : "fmp_descricao"] = descricao.toStdString();
  j[p + "_financeiro_conta_idpk"] = contaIdpk.toStdString();
  // The amount travels as currency text, not as a JSON number, and the due date as day/month/year
  // text; an invalid date becomes an empty text.
  j[p + "_valor"] = core::FormatFloat("R$ ###,###,###,##0.00", saldo);
  j[p + "_vencimento"] = vencimento.toString(QStringLiteral("dd/MM/yyyy")).toStdString();
  return j;
}

// Only the exact text "sucesso" counts. The tests run in this order because reading a missing key
// of a const JSON object is undefined and converting a value of another type throws.
bool RespostaCobrancaSucesso(const std::optional<Json>& resposta) {
  return resposta && resposta->is_object() && resposta->contains("status") && (*resposta)["status"].is_string() &&
         (*resposta)["status"].get<std::string>() == "sucesso";
}

// No answer, or one that is not an object, is reported as a communication failure. For "erro", the
// messages in the server's list win over the general one, and list entries that are malformed or
// empty are passed over.
QString MensagemRespostaCobranca(const std::optional<Json>& resposta) {
  if (!resposta || !resposta->is_object()) return QStringLiteral("Não foi possível comunicar com o servidor!");
  const Json& r = *resposta;
  const std::string status = r.contains("status") && r["status"].is_string() ? r["status"].get<std::string>() : std::string();
  QString mensagem;
  if (status == "erro") {
    // Every message of the server's list, each followed by CR LF; without one, the answer's "mensagem".
    if (r.contains("personalizado") && r["personalizado"].is_object() && r["personalizado"].contains("list") &&
        r["personalizado"]["list"].is_array())
      for (const Json& m : r["personalizado"]["list"])
        if (m.is_object() && m.contains("message") && m["message"].is_string() && !m["message"].get<std::string>().empty())
          mensagem += QString::fromStdString(m["message"].get<std::string>()) + QStringLiteral("\r\n");
    if (mensagem.isEmpty() && r.contains("mensagem") && r["mensagem"].is_string())
      mensagem = QString::fromStdString(r["mensagem"].get<std::string>());
  }
  return mensagem;
}

// PIX charges come first, then boletos, both without the ones Excluir has flagged. The rows are
// filled by position: the fifth value is the boleto's link and the sixth the PIX hash, each left
// empty for the other kind.
std::vector<TCobrancaConta> ListarCobrancasConta(sale::ContextoVenda& ctx, const QString& contaReceberIdpk) {
  std::vector<TCobrancaConta> r;
  auto p = ctx.Ler(
      "select fmp_idpk, fmp_status, fmp_descricao, fmp_vencimento, fmp_valor, fmp_hash from financeiro_movimento_pix "
      "where (fmp_financeiro_movimento_idpk = :id) and (fmp_excluido = 'N')",
      {{"id", sale::IdInteiro(contaReceberIdpk)}});
  for (p->First(); !p->Eof(); p->Next())
    r.push_back({QStringLiteral("pix"), Texto(*p, "fmp_idpk"), Texto(*p, "fmp_status"), Texto(*p, "fmp_descricao"), QString(),
                 Texto(*p, "fmp_hash"), p->FieldByName("fmp_vencimento").AsDate(), p->FieldByName("fmp_valor").AsFloat()});
  auto b = ctx.Ler(
      "select fmb_idpk, fmb_status, fmb_instrucao, fmb_vencimento, fmb_valor, fmb_link_url from financeiro_movimento_boleto "
      "where (fmb_financeiro_movimento_idpk = :id) and (fmb_excluido = 'N')",
      {{"id", sale::IdInteiro(contaReceberIdpk)}});
  for (b->First(); !b->Eof(); b->Next())
    r.push_back({QStringLiteral("boleto"), Texto(*b, "fmb_idpk"), Texto(*b, "fmb_status"), Texto(*b, "fmb_instrucao"),
                 Texto(*b, "fmb_link_url"), QString(), b->FieldByName("fmb_vencimento").AsDate(),
                 b->FieldByName("fmb_valor").AsFloat()});
  return r;
}

// The issuing account and the balance are checked before anything is sent, so a refusal here
// leaves server and database untouched. Any `tipo` other than "boleto" is issued as PIX.
QString TCobrancasConta::Emitir(const QString& tipo, const QString& contaReceberIdpk, const QString& contaEmissaoIdpk,
                                const QString& descricao, const QDate& vencimento) {
  if (contaEmissaoIdpk.isEmpty()) return QStringLiteral("Informe a conta de emissão!");
  const double saldo = SaldoCobrancaConta(ctx_, contaReceberIdpk);
  // A receivable with nothing left to pay would otherwise get a charge of R$ 0,00 issued on the server.
  if (core::ParaCentavos(saldo) <= 0) return QStringLiteral("A conta não tem saldo em aberto para cobrar!");
  // The PIX request carries "fmp_cliente_idpk" empty: the list gives the charge no customer.
  const bool boleto = tipo == QStringLiteral("boleto");
  const Json pedido = PedidoCobrancaConta(boleto ? "fmb" : "fmp", descricao, contaEmissaoIdpk, saldo, vencimento, QString());
  // The engine is given the open company before each request, here and in Excluir, so the call
  // does not depend on what was set earlier.
  engine_.SetEmpresaIdpk(ctx_.Sessao.EmpresaAbertaIdpk.toStdString());
  const std::optional<Json> resposta = boleto ? engine_.Boleto().Post(contaReceberIdpk.toStdString(), &pedido)
                                              : engine_.FinanceiroPix().PostPixCobranca(contaReceberIdpk.toStdString(), &pedido);
  if (!RespostaCobrancaSucesso(resposta)) return MensagemRespostaCobranca(resposta);
  const char* p = boleto ? "fmb" : "fmp";
  const std::string pre(p);
  // Each returned row is edited when it exists here, else inserted, with every key the server sent copied into
  // the column of the same name. The keys are matched against the columns the table really has (a key that
  // names none is skipped): the server's keys never become SQL text.
  const std::string tabela = boleto ? "financeiro_movimento_boleto" : "financeiro_movimento_pix";
  // All returned rows share one transaction, so they are stored together.
  ctx_.ExecInTransaction([&] {
    if (!resposta->contains("registros") || !(*resposta)["registros"].is_array()) return;
    for (const Json& r : (*resposta)["registros"]) {
      const long long id = IdJson(r, (pre + "_idpk").c_str());
      if (id == 0) continue;
      db::RecordEditor e(*ctx_.Escrita, ctx_.TransacaoEscrita, tabela);
      if (e.Load({{pre + "_idpk", db::Value(id)}}))
        e.Edit();
      else
        e.Append();
      // These three are set before the server's keys are copied, so a key of the same name in the
      // answer replaces the local value.
      e.Set(pre + "_empresa_idpk", IdOuNulo(ctx_.Sessao.EmpresaAbertaIdpk));
      e.Set(pre + "_financeiro_conta_idpk", IdOuNulo(contaEmissaoIdpk));
      e.Set(pre + "_financeiro_movimento_idpk", sale::IdInteiro(contaReceberIdpk));
      core::PreencherCamposComJson(&e, &r);
      // Set again after the copy, so the row keeps the numeric id it was looked up by, even when
      // the server sent it as text.
      e.Set(pre + "_idpk", db::Value(id));
      e.Post();
    }
  });
  return {};
}

// The row is kept and only marked 'S', which hides it from ListarCobrancasConta. If the server
// refuses, the mark is not made and the charge stays listed.
QString TCobrancasConta::Excluir(const QString& tipo, const QString& idpk) {
  const bool boleto = tipo == QStringLiteral("boleto");
  engine_.SetEmpresaIdpk(ctx_.Sessao.EmpresaAbertaIdpk.toStdString());
  const std::optional<Json> resposta =
      boleto ? engine_.Boleto().Delete(idpk.toStdString()) : engine_.FinanceiroPix().Delete(idpk.toStdString());
  if (!RespostaCobrancaSucesso(resposta)) return MensagemRespostaCobranca(resposta);
  ctx_.ExecInTransaction([&] {
    if (boleto)
      ctx_.Escrever("update financeiro_movimento_boleto set fmb_excluido = 'S' where fmb_idpk = :id",
                    {{"id", sale::IdInteiro(idpk)}});
    else
      ctx_.Escrever("update financeiro_movimento_pix set fmp_excluido = 'S' where fmp_idpk = :id",
                    {{"id", sale::IdInteiro(idpk)}});
  });
  return {};
}

QString ArquivoPdfBoleto(const QString& pastaDados, const QString& boletoIdpk) {
  // Named by the boleto id, not the link's last part: boletos whose links end alike overwrote each other's PDF.
  QString id = boletoIdpk.trimmed();
  // Only digits and the minus sign stay, so the id cannot add a folder to the path: "12/34"
  // becomes "1234", and a negative id such as "-15" keeps its sign.
  id.remove(QRegularExpression(QStringLiteral("[^0-9-]")));
  return QDir(pastaDados).filePath(QStringLiteral("PDF_BOLETO/") + id + QStringLiteral(".pdf"));
}

// A PDF already on disk is returned without asking for a connection. `online` is called only when
// a download is needed and there is a link; an unset `online` counts as offline.
QString ObterArquivoPdfBoleto(const QString& pastaDados, const QString& boletoIdpk, const QString& link,
                              const std::function<bool()>& online) {
  const QString arquivo = ArquivoPdfBoleto(pastaDados, boletoIdpk);
  if (QFile::exists(arquivo)) return arquivo;
  if (link.isEmpty() || !online || !online()) return {};
  // The folder is created first, since it may not exist before the first download.
  QDir().mkpath(QFileInfo(arquivo).absolutePath());
  core::BaixarArquivoSilencioso(link.toStdString(), arquivo.toStdString());
  // The download's outcome is judged by whether the file is there afterwards; an empty path tells
  // the caller there is no PDF.
  return QFile::exists(arquivo) ? arquivo : QString();
}

}  // namespace kv::backoffice
