/*
 * Turns rows of the caixa table into display-ready values for a register header and for a paged
 * list of register cards. The header path asks the shared TCaixa object about an open register,
 * picks one row by that answer and the caller's id, then derives the lines and the command flags
 * from the row's status. The list path builds one paged statement, binds its values and converts
 * row by row. Both read through the session's company and operator, except that a lookup by id
 * uses the id alone. The only write clears a stored synchronisation error in its own transaction.
 */
#include "cash/caixa_tela.h"

#include <algorithm>

#include "cash/fechamento_cego.h"
#include "core/formatacao.h"

namespace kv::cash {

namespace {
QString Data(const db::Field& f) { return f.IsNull() ? QString() : f.AsDateTime().toString(QStringLiteral("dd/MM/yyyy")); }
QString DataHora(const db::Field& f) {
  return f.IsNull() ? QString() : f.AsDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}
// As stored: negative for one made here and not numbered by the server yet.
QString Numero(const db::Field& f) { return f.IsNull() ? QString() : QString::number(f.AsLargeInt()); }
}  // namespace

TEstiloStatusCaixa EstiloStatusCaixa(int status) {
  if (status == 1)
    return {QStringLiteral("ABERTO"), QStringLiteral("#FF389E0D"), QStringLiteral("#FFF6FFED"), QStringLiteral("#FFB7EB8F")};
  if (status == 3)
    return {QStringLiteral("CONFERIDO"), QStringLiteral("#FF1788FF"), QStringLiteral("#FFB7DFFF"),
            QStringLiteral("#FF7ABAFE")};
  // Status 2, 0 and unknown values all end here, so a new status would show as closed until it
  // gets its own branch.
  return {QStringLiteral("FECHADO"), QStringLiteral("#FFD4380D"), QStringLiteral("#FFFFF2E8"), QStringLiteral("#FFFFBB96")};
}

TCabecalhoCaixa CarregarCabecalhoCaixa(sale::ContextoVenda& ctx, sale::TCaixa& caixa, const QString& caixaIdpk,
                                       bool visualizar) {
  TCabecalhoCaixa h;
  // The return value is ignored; the next line reads caixa.Status and caixa.Idpk, so this call has
  // to stay ahead of it.
  caixa.ExisteCaixaAberto();
  const bool aberto = caixa.Status == sale::TStatusCaixa::scAberto && !caixa.Idpk.isEmpty();
  std::unique_ptr<db::Query> q;
  if (caixaIdpk.trimmed().isEmpty() || !visualizar) {
    if (!aberto) {
      // Latest means last inserted, not last closed: a register inserted earlier but closed later
      // is not the one picked.
      q = ctx.Ler(
          "select first 1 cai_idpk, cai_numero, cai_status, cai_data_abertura, cai_data_fechamento, erro_sincronizacao, "
          "sincronizacao from caixa where (cai_status <> 1) and (cai_operador_idpk = :operador) and "
          "(cai_empresa_idpk = :empresa) order by cai_data_insercao desc",
          {{"operador", sale::IdOuNulo(ctx.Sessao.UsuarioIdpk)}, {"empresa", sale::IdOuNulo(ctx.Sessao.EmpresaAbertaIdpk)}});
      if (q->IsEmpty()) {
        h.LinhaNumero = QStringLiteral("Nenhum caixa criado!");
        h.AbrirNovo = true;
        return h;
      }
    } else {
      q = ctx.Ler(
          "select cai_idpk, cai_numero, cai_status, cai_data_abertura, cai_data_fechamento, erro_sincronizacao, "
          "sincronizacao from caixa where cai_idpk = :id",
          {{"id", db::Value(caixa.Idpk)}});
    }
  } else {
    q = ctx.Ler(
        "select cai_idpk, cai_numero, cai_status, cai_data_abertura, cai_data_fechamento, erro_sincronizacao, "
        "sincronizacao from caixa where cai_idpk = :id",
        {{"id", db::Value(caixaIdpk)}});
  }
  if (q->IsEmpty()) {
    h.LinhaNumero = QStringLiteral("Nenhum caixa criado!");
    // Reached when an id finds no row. The operator may still have an open register here, so the
    // flag depends on aberto, unlike the branch above where none is open.
    h.AbrirNovo = !aberto;
    return h;
  }
  h.CaixaIdpk = sale::Texto(*q, "cai_idpk");
  h.Status = q->FieldByName("cai_status").AsInteger();
  const bool atual = caixaIdpk.trimmed().isEmpty() || !visualizar;
  // For example, a current register with status 5 gets tag 3, while the same one viewed by id
  // keeps 5, which EstiloStatusCaixa draws as closed. h.Status keeps the stored value, and the
  // command flags below use that.
  h.StatusTag = atual && h.Status != 1 && h.Status != 2 ? 3 : h.Status;
  const qint64 numero = q->FieldByName("cai_numero").AsLargeInt();
  h.LinhaNumero = QStringLiteral("Caixa Nº: ") + Numero(q->FieldByName("cai_numero"));
  h.DataVisivel = true;
  if (h.Status == 1) {
    h.LinhaData = QStringLiteral("Data abertura: ") + Data(q->FieldByName("cai_data_abertura"));
    h.Fechar = h.AdicionarLancamento = true;
  } else {
    h.LinhaData = QStringLiteral("Data fechamento: ") + Data(q->FieldByName("cai_data_fechamento"));
    h.Reabrir = h.Status == 2;
    // Viewing an old closed register while another is open must not offer a second opening.
    h.AbrirNovo = !aberto;
  }
  h.Pendente = q->FieldByName("sincronizacao").AsInteger() == 1;
  h.Erro = sale::Texto(*q, "erro_sincronizacao");
  h.AvisoSemNumero = !h.Erro.isEmpty() && numero < 0;
  return h;
}

void LimparErroCaixa(sale::ContextoVenda& ctx, const QString& caixaIdpk) {
  ctx.ExecInTransaction([&] {
    ctx.Escrever("update caixa set erro_sincronizacao = null where cai_idpk = :id", {{"id", db::Value(caixaIdpk)}});
  });
}

std::vector<TCardCaixa> BuscarCaixas(sale::ContextoVenda& ctx, int primeiro, int quantidade, const QString& busca) {
  std::vector<TCardCaixa> r;
  const QString texto = busca.trimmed();
  bool porNumero = !texto.isEmpty();
  // isDigit also accepts digits of other scripts, hence the limit of 127. A text such as "12a" or
  // "-3" is not a number search and leaves the list unfiltered.
  for (const QChar c : texto)
    if (!c.isDigit() || c.unicode() > 127) porNumero = false;
  qint64 numero = 0;
  if (porNumero) {
    bool ok = false;
    // A text too long for 64 bits clears ok, and 2147483648 passes the conversion but exceeds the
    // limit; both return an empty list instead of an unfiltered one.
    numero = texto.toLongLong(&ok);
    // A number no register can have lists nothing.
    if (!ok || numero > 2147483647LL) return r;
  }
  // Negative arguments become 0. With primeiro 15 and quantidade 15 the page holds rows 16 to 30.
  // The outer join keeps registers that have no reconciling user.
  std::string sql = "SELECT FIRST " + std::to_string(std::max(0, quantidade)) + " SKIP " +
                    std::to_string(std::max(0, primeiro)) +
                    " cai.*, usu_nome from caixa cai left outer join usuario on usu_idpk = cai_conferente_idpk "
                    "where (cai_empresa_idpk = :empresa) and (cai_operador_idpk = :operador)";
  if (porNumero) sql += " and (cai_numero = :numero)";
  // The id breaks ties between equal status and insertion time; without it a register could repeat
  // or go missing between pages.
  sql += " order by cai_status asc, cai_data_insercao desc, cai_idpk";
  auto q = std::make_unique<db::Query>(*ctx.Leitura);
  q->SetSQL(sql);
  q->ParamByName("empresa").SetValue(sale::IdOuNulo(ctx.Sessao.EmpresaAbertaIdpk));
  q->ParamByName("operador").SetValue(sale::IdOuNulo(ctx.Sessao.UsuarioIdpk));
  // Must follow the same condition that added :numero to the text, since the parameter exists only
  // then.
  if (porNumero) {
    q->ParamByName("numero").SetValue(db::Value(static_cast<long long>(numero)));
  }
  q->Open();
  for (q->First(); !q->Eof(); q->Next()) {
    TCardCaixa c;
    c.Idpk = sale::Texto(*q, "cai_idpk");
    c.Numero = Numero(q->FieldByName("cai_numero"));
    c.Status = q->FieldByName("cai_status").AsInteger();
    c.Abertura = DataHora(q->FieldByName("cai_data_abertura"));
    // An open register shows no closing date even if its row holds one.
    c.Fechamento = c.Status == 1 ? QString() : DataHora(q->FieldByName("cai_data_fechamento"));
    if (c.Status == 1)
      c.Observacao = QStringLiteral("CAIXA ABERTO");
    else if (c.Status == 3)
      c.Observacao = QStringLiteral("CAIXA CONFERIDO POR ") + sale::Texto(*q, "usu_nome") + QStringLiteral(" ÀS ") +
                     (q->FieldByName("cai_data_conferencia").IsNull()
                          ? QString()
                          : q->FieldByName("cai_data_conferencia").AsDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")));
    else
      c.Observacao = QStringLiteral("CAIXA FECHADO");
    c.Imprimir = c.Status != 1;
    c.Pendente = q->FieldByName("sincronizacao").AsInteger() == 1;
    c.Erro = sale::Texto(*q, "erro_sincronizacao");
    r.push_back(c);
  }
  return r;
}

}  // namespace kv::cash
