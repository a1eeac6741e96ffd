/*
 * Reads a register's entries from financeiro_conta_lancamento, in pages for the list and singly
 * for the details panel, and works out how each is shown. The functions keep no state between
 * calls: those that need the database query it anew through the given context, while
 * DescricaoCardLancamento and ColunaLancamento work on a row already read.
 * RecusaAlteracaoLancamento is the question to ask before an edit or a reversal, and the one write
 * statement here is in LimparErroLancamento.
 */
#include "cash/lancamentos_caixa.h"

#include <algorithm>
#include <cmath>

#include "cash/fechamento_cego.h"
#include "core/db/texto_busca.h"
#include "core/formatacao.h"
#include "core/formato_br.h"
#include "sale/classe_caixa.h"

namespace kv::cash {

std::vector<TDadosLancamentos> BuscarLancamentos(sale::ContextoVenda& ctx, const QString& caixaIdpk, int primeiro,
                                                 int quantidade, const QString& busca) {
  std::vector<TDadosLancamentos> r;
  // Without a register there is nothing to list, so the answer is an empty page and no query runs.
  if (caixaIdpk.trimmed().isEmpty()) return r;
  // Cut to the description's width: a longer search (or its pattern) would fail the listing with a
  // truncation error.
  constexpr int kLargura = 200;
  const QString texto = db::TextoBusca(busca, kLargura);
  // Page size and offset are the program's own integers; every value is bound.
  std::string sql = "SELECT FIRST " + std::to_string(std::max(0, quantidade)) + " SKIP " +
                    std::to_string(std::max(0, primeiro)) +
                    " fcl_idpk, fcl_tipo, fcl_valor, fcl_data_insercao, fcl_descricao, fcl_observacao, fcl_origem, "
                    "sincronizacao, erro_sincronizacao from financeiro_conta_lancamento where (fcl_caixa_idpk = :caixa)";
  // This test and the one before binding must stay the same: the busca parameter exists in the
  // statement only when the cut text is not empty.
  if (!texto.isEmpty())
    sql += " and (lower((fcl_descricao collate unicode_ci_ai)) like " + db::ParametroBusca("busca", kLargura) + ")";
  // Walks the (fcl_caixa_idpk, fcl_data_insercao) index in order: no sort of the register's lines.
  sql += " order by fcl_data_insercao asc";
  auto q = std::make_unique<db::Query>(*ctx.Leitura);
  q->SetSQL(sql);
  q->ParamByName("caixa").SetValue(db::Value(caixaIdpk));
  if (!texto.isEmpty()) {
    // "%" and "_" typed by the operator are LIKE's wildcards.
    const QString padrao = QString::fromStdString(core::RemoverAcentos(texto.toStdString())).toLower();
    // Without accents and in lower case, to match the column's side of the comparison: "Sangría"
    // is searched as "%sangria%".
    q->ParamByName("busca").SetValue(db::Value(QStringLiteral("%") + padrao + QStringLiteral("%")));
  }
  q->Open();
  for (q->First(); !q->Eof(); q->Next()) {
    TDadosLancamentos d;
    d.Idpk = sale::Texto(*q, "fcl_idpk");
    d.DataHoraInsercao = q->FieldByName("fcl_data_insercao").AsDateTime();
    d.Descricao = sale::Texto(*q, "fcl_descricao");
    d.Observacao = sale::Texto(*q, "fcl_observacao");
    d.Valor = q->FieldByName("fcl_valor").AsFloat();
    d.Tipo = q->FieldByName("fcl_tipo").AsInteger();
    // A missing origin becomes 0, a code that ColunaLancamento and the details panel give no
    // special meaning.
    d.Origem = q->FieldByName("fcl_origem").IsNull() ? 0 : q->FieldByName("fcl_origem").AsInteger();
    // 1 marks an entry waiting to be sent, the same value LimparErroLancamento writes.
    d.Pendente = q->FieldByName("sincronizacao").AsInteger() == 1;
    d.ErroSincronizacao = sale::Texto(*q, "erro_sincronizacao");
    r.push_back(d);
  }
  return r;
}

QString DescricaoCardLancamento(const TDadosLancamentos& d) {
  return d.Observacao.isEmpty() ? d.Descricao : d.Descricao + QStringLiteral(" - ") + d.Observacao;
}

// The order matters. Type 6 with origin 11 has to come before the general type 6 rule, or a
// return's reversal would land under Saida; stored as -30, it shows as 30 under Entrada.
TColunasLancamento ColunaLancamento(const TDadosLancamentos& d) {
  // The first rule that applies.
  if (d.Tipo == 6 && d.Origem == 11) return {TColunaLancamento::Entrada, std::abs(d.Valor)};
  // Placed ahead of the description tests, so the type wins: a type 12 entry described as
  // "Suprimento" is still money out.
  if (d.Tipo == 12) return {TColunaLancamento::Saida, d.Valor};
  // The descriptions are compared whole, so one with extra text matches only through its type.
  if (d.Tipo == 4 || d.Tipo == 10 || d.Descricao == QLatin1String("Suprimento") ||
      d.Descricao == QLatin1String("Abertura de caixa"))
    return {TColunaLancamento::Entrada, d.Valor};
  if (d.Tipo == 6 || d.Descricao == QLatin1String("Sangria") || d.Descricao == QLatin1String("Fechamento de caixa"))
    return {TColunaLancamento::Saida, d.Valor};
  // An entry outside both columns still returns its amount, which "Valor" shows.
  return {TColunaLancamento::Nenhuma, d.Valor};
}

namespace {

// The days of a register, from its opening to its closing (today while it is open), stretched to
// the NFC-e's own day when that falls outside them.
void PeriodoDaNfce(sale::ContextoVenda& ctx, const QString& caixaIdpk, const QString& nfceIdpk, TDetalheLancamento& r) {
  const auto dia = [](db::Query& q, const char* campo) {
    const db::Field& f = q.FieldByName(campo);
    // A null date becomes an invalid QDate, which the tests below take as an unknown end of the
    // period.
    return f.IsNull() ? QDate() : f.AsDateTime().date();
  };
  auto c = ctx.Ler("select cai_data_abertura, cai_data_fechamento, cai_status from caixa where cai_idpk = :id",
                   {{"id", db::Value(caixaIdpk)}});
  if (!c->IsEmpty()) {
    r.PeriodoDe = dia(*c, "cai_data_abertura");
    // An open register (status 1) is taken to run until the current day of the context's clock.
    r.PeriodoAte = c->FieldByName("cai_status").AsInteger() == 1 ? ctx.Agora().date() : dia(*c, "cai_data_fechamento");
  }
  // The cast lets the id be compared as text, the form in which the entry keeps its origin.
  auto n = ctx.Ler("select nof_data_emissao from nfce where cast(nof_idpk as varchar(32)) = :id", {{"id", db::Value(nfceIdpk)}});
  const QDate emissao = n->IsEmpty() || n->FieldByName("nof_data_emissao").IsNull()
                            ? QDate()
                            : n->FieldByName("nof_data_emissao").AsDate();
  if (emissao.isValid()) {
    // An unknown end takes the issue day, and a known one only moves outwards: a register of 10/03
    // to 11/03 with an NFC-e issued on 09/03 gives 09/03 to 11/03.
    if (!r.PeriodoDe.isValid() || emissao < r.PeriodoDe) r.PeriodoDe = emissao;
    if (!r.PeriodoAte.isValid() || emissao > r.PeriodoAte) r.PeriodoAte = emissao;
  }
  // The period is given whole or not at all: one unknown end, or an end before the start, clears
  // both dates.
  if (!r.PeriodoDe.isValid() || !r.PeriodoAte.isValid() || r.PeriodoAte < r.PeriodoDe) r.PeriodoDe = r.PeriodoAte = QDate();
}

}  // namespace

TDetalheLancamento CarregarDetalheLancamento(sale::ContextoVenda& ctx, const QString& lancamentoIdpk) {
  TDetalheLancamento r;
  // Filled in even when no row is found, so check Encontrado and not the id.
  r.Idpk = lancamentoIdpk;
  auto q = ctx.Ler(
      "select * from financeiro_conta_lancamento where fcl_idpk = :id",
      {{"id", sale::IdOuNulo(lancamentoIdpk)}});
  if (q->IsEmpty()) return r;
  r.Encontrado = true;
  const int tipo = q->FieldByName("fcl_tipo").AsInteger();
  const QString descricao = sale::Texto(*q, "fcl_descricao");
  // Depends on the type alone; whether the register still allows it is for
  // RecusaAlteracaoLancamento to say.
  r.PodeEstornar = tipo == 10 || tipo == 11;
  // Type 3 is not enough: the description must also contain one of the three words. The search is
  // case-sensitive but accepts longer text such as "Abertura de caixa".
  r.PodeEditar = tipo == 3 && (descricao.contains(QLatin1String("Abertura")) ||
                               descricao.contains(QLatin1String("Sangria")) ||
                               descricao.contains(QLatin1String("Suprimento")));
  r.Descricao = descricao;
  r.DataInsercao = q->FieldByName("fcl_data_insercao").AsDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
  r.Valor = QString::fromStdString(core::FormatFloat("R$ ###,###,##0.00", q->FieldByName("fcl_valor").AsFloat()));
  r.Usuario = sale::Texto(*q, "fcl_usuario");

  const QString origemId = sale::Texto(*q, "fcl_origem_id").trimmed();
  // Without an origin id the origin block stays hidden, whatever fcl_origem says.
  if (origemId.isEmpty()) return r;
  r.ExibirOrigem = true;
  const int origem = q->FieldByName("fcl_origem").IsNull() ? 0 : q->FieldByName("fcl_origem").AsInteger();
  // Ends in one of two states: the document exists, and its key is kept and opening enabled, or it
  // does not, and the warning shows. The cases below read AbrirOrigemHabilitado to learn which.
  const auto procurar = [&](const char* sql, const char* coluna) {
    auto o = ctx.Ler(sql, {{"id", db::Value(origemId)}});
    if (o->IsEmpty()) {
      r.ExibirAvisoOrigem = true;
      return;
    }
    r.ChaveOrigem = sale::Texto(*o, coluna);
    r.AbrirOrigemHabilitado = true;
  };
  r.ExibirLinhaOrigem = true;
  switch (origem) {
    case 1:
      r.OrigemTag = QStringLiteral("VENDA"), r.OrigemCor = QStringLiteral("#FFD32029");
      r.RotaOrigem = "ROUTE/VENDAS", r.AcaoOrigem = "visualizar_venda", r.ParametroOrigem = "venda_numero";
      procurar("select ven_numero from venda where cast(ven_idpk as varchar(32)) = :id", "ven_numero");
      if (r.AbrirOrigemHabilitado) {
        // Asks again with the status, since an unfinished sale can be opened through the list but
        // must not offer an id to the finished-sale screen.
        auto v = ctx.Ler("select ven_idpk from venda where cast(ven_idpk as varchar(32)) = :id and ven_status = 'Finalizada'",
                         {{"id", db::Value(origemId)}});
        if (!v->IsEmpty()) r.VendaFinalizadaIdpk = sale::Texto(*v, "ven_idpk");
      }
      break;
    case 2:
      r.OrigemTag = QStringLiteral("NFE"), r.OrigemCor = QStringLiteral("#FF8BBB11");
      // No lookup for this origin: the tag is shown with the warning, and opening stays disabled.
      // Code 6 does the same.
      r.ExibirAvisoOrigem = true;
      break;
    case 3:
      r.OrigemTag = QStringLiteral("NFCE"), r.OrigemCor = QStringLiteral("#FFCB2B83");
      r.RotaOrigem = "ROUTE/CUPOMFISCALLISTAGEM", r.AcaoOrigem = "visualizar_nfce", r.ParametroOrigem = "nfce_numero";
      procurar("select nof_numero from nfce where cast(nof_idpk as varchar(32)) = :id", "nof_numero");
      // Runs only once the NFC-e is known to exist. The register is the one of the entry, which is
      // where the period starts from.
      if (r.AbrirOrigemHabilitado) PeriodoDaNfce(ctx, sale::Texto(*q, "fcl_caixa_idpk"), origemId, r);
      break;
    case 5:
      r.OrigemTag = QStringLiteral("CONTARECEBER"), r.OrigemCor = QStringLiteral("#FFD87A16");
      r.RotaOrigem = "ROUTE/CONTASRECEBER", r.AcaoOrigem = "visualizar_contareceber",
      r.ParametroOrigem = "contareceber_descricao";
      procurar("select fmo_descricao from financeiro_movimento where cast(fmo_idpk as varchar(32)) = :id",
               "fmo_descricao");
      break;
    case 6:
      r.OrigemTag = QStringLiteral("CONTAPAGAR"), r.OrigemCor = QStringLiteral("#FFD8BD14");
      r.ExibirAvisoOrigem = true;
      break;
    default:
      // Hides only the tag row; ExibirOrigem remains set because the entry does have an origin id.
      r.ExibirLinhaOrigem = false;
      break;
  }
  return r;
}

std::optional<QString> RecusaAlteracaoLancamento(sale::ContextoVenda& ctx, const QString& lancamentoIdpk,
                                                  bool estorno) {
  const QString acao = estorno ? QStringLiteral("estornar") : QStringLiteral("editar");
  // An empty answer means the change may go ahead; otherwise it is the number of the closed
  // register, which the message names, 42 appearing as 000042. The temporary TCaixa serves just
  // this lookup.
  const QString numero = sale::TCaixa(ctx).CaixaDoLancamentoAberto(lancamentoIdpk);
  if (numero.isEmpty()) return std::nullopt;
  return QStringLiteral("Não é possível ") + acao +
         QStringLiteral(" o lançamento efetuado em outro caixa!\r\n\r\nÉ necessário reabrir o caixa número ") +
         NumeroCaixaTexto(numero.toLongLong()) + QStringLiteral(" que o lançamento foi feito.");
}

void LimparErroLancamento(sale::ContextoVenda& ctx, const QString& lancamentoIdpk) {
  ctx.ExecInTransaction([&] {
    // One statement changes both columns, so an entry is not left marked for sending with its old
    // error still showing. An id that matches no row changes nothing.
    ctx.Escrever(
        "update financeiro_conta_lancamento set erro_sincronizacao = null, sincronizacao = 1 where fcl_idpk = :id",
        {{"id", sale::IdOuNulo(lancamentoIdpk)}});
  });
}

}  // namespace kv::cash
