#include "backoffice/contas_receber.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>

#include "core/db/consulta_mantida.h"
#include "core/db/exec_in_transaction.h"
#include "core/db/update_db.h"
#include "core/formato_br.h"
#include "core/valor_monetario.h"
#include "sale/classe_conta_receber_recebimento.h"

namespace kv::backoffice {

namespace {

using sale::IdOuNulo;
using sale::Texto;

QString Data(const QDate& d) { return d.toString(QStringLiteral("dd/MM/yyyy")); }

QDate LerData(const JsonValores& j, const char* chave, const QDate& padrao) {
  const QDate d = QDate::fromString(LerTexto(j, chave), Qt::ISODate);
  return d.isValid() ? d : padrao;
}

bool LerBool(const JsonValores& j, const char* chave) {
  return j.is_object() && j.contains(chave) && j[chave].is_boolean() && j[chave].get<bool>();
}

// The conditions the page and the totals share (search, marks, filter, dates). The search text goes
// in as typed; the page leaves out a search of blanks only, which the totals still apply.
TCondicaoSql CondicaoComum(const TConsultaContasReceber& c, bool totais) {
  TCondicaoSql r;
  if (c.SoSelecionadas) r.E("selecionado = 1");
  if (totais || !c.Busca.trimmed().isEmpty())
    r.Juntar(CondicaoBuscaTexto({"fmo_sacado_nome", "fmo_descricao"}, c.Busca, "busca", 500));
  r.Juntar(CondicaoFiltroContaReceber(c.Filtro, c.Hoje));
  r.Juntar(CondicaoDatasContaReceber(c.Filtro));
  return r;
}

// Where a statement's result holds the columns a row is read from, looked up once per statement
// rather than by name for every row.
struct TCamposConta {
  explicit TCamposConta(db::Query& q) {
    const auto i = [&](const char* nome) { return static_cast<int>(&q.FieldByName(nome) - &q.Fields(0)); };
    idpk = i("fmo_idpk");
    vencimento = i("fmo_data_vencimento");
    cliente = i("fmo_sacado_nome");
    status = i("fmo_status");
    link = i("fmo_link_compartilhamento");
    parcela = i("fmo_parcela");
    descricao = i("fmo_descricao");
    valor = i("fmo_valor");
    liquido = i("fmo_quitada_valor_liquido");
    bruto = i("fmo_quitada_valor_bruto");
    selecionado = i("selecionado");
    multa = i("fmo_multa");
    juros = i("fmo_juros_mes");
    carencia = i("fmo_carencia_dias");
    // The page reads no payments (see CompletarQuitacoes); the detail reads them in its row.
    quitacoes = q.FindField("quitacoes") ? i("quitacoes") : -1;
  }
  int idpk, vencimento, cliente, status, link, parcela, descricao, valor, liquido, bruto, selecionado, multa, juros, carencia,
      quitacoes;
};

// A row as the list shows it, and the calculator of its updated value (paid amount from the gross).
void LerLinhaConta(db::Query& q, const TCamposConta& k, const QDate& hoje, TDadosContasReceber& d,
                   sale::TContaReceber& conta) {
  d.Idpk = Texto(q.Fields(k.idpk));
  d.DataVencimento = q.Fields(k.vencimento).AsDate();
  d.Cliente = Texto(q.Fields(k.cliente));
  d.Status = Texto(q.Fields(k.status));
  d.LinkCompartilhamento = Texto(q.Fields(k.link));
  d.Parcela = Texto(q.Fields(k.parcela));
  d.Descricao = Texto(q.Fields(k.descricao));
  d.ValorOriginal = q.Fields(k.valor).AsFloat();
  // "Recebido" is all that was paid (the net); the balance runs on the gross, which a row that kept fine
  // and interest paid apart holds below the net.
  d.ValorQuitado = q.Fields(k.liquido).AsFloat();
  d.Selecionado = q.Fields(k.selecionado).AsInteger() == 1;
  d.Tag = TagStatusContaReceber(d.Status, d.DataVencimento, hoje);
  conta.Status = d.Status;
  // Only the day counts: a date and time without a zone (no local-time conversion per row).
  conta.DataVencimento = QDateTime(d.DataVencimento, QTime(0, 0), Qt::UTC);
  conta.ValorOriginal = d.ValorOriginal;
  conta.DefinirQuitado(q.Fields(k.bruto).AsFloat(), d.ValorQuitado);
  if (k.quitacoes >= 0) conta.DefinirQuitacoes(Texto(q.Fields(k.quitacoes)));
  conta.PercentualMulta = q.Fields(k.multa).AsFloat();
  conta.PercentualJurosMes = q.Fields(k.juros).AsFloat();
  conta.CarenciaDias = q.Fields(k.carencia).AsInteger();
  // A cancelled or settled receivable owes nothing: its amount shown as due would be asked of the
  // customer (a settlement for less would show the discount given as still owed).
  d.ValorAtualizado = (d.Status == QStringLiteral("Quitada") || d.Status == QStringLiteral("Cancelada"))
                          ? 0
                          : conta.ValorAtualizado();
}

// The list's order (by id) within the company's rows not deleted: the company and the deletion mark
// are fixed by the conditions, so the page walks IDX_FMO_EMP_EXC_ID and reads about the rows it shows.
constexpr const char* kOrdem = "\r\norder by fmo_empresa_idpk, fmo_excluido, fmo_idpk";

constexpr const char* kBase =
    " from financeiro_movimento where (fmo_empresa_idpk = :empresa) and (fmo_excluido = 'N') and "
    "(fmo_status <> 'Renegociada')";

// What a page reads of each row.
constexpr const char* kColunasPagina =
    "fmo_idpk, fmo_status, fmo_data_vencimento, fmo_descricao, fmo_link_compartilhamento, fmo_valor, fmo_sacado_nome, "
    "fmo_quitada_valor_bruto, fmo_quitada_valor_liquido, fmo_parcela, fmo_carencia_dias, selecionado, fmo_juros_mes, "
    "fmo_multa, ";

// The page under `cond` (the common conditions and the box tapped), binding :empresa and its values.
// Without the payments: read for every row they slowed the page, and only a few rows need them.
std::string SqlPaginaContas(int pular, int quantos, const TCondicaoSql& cond) {
  return SqlPagina(pular, quantos) + kColunasPagina + "cast(null as varchar(1)) as quitacoes" + kBase + cond.ComoE() +
         kOrdem;
}

// A page row whose updated value waits for its payments (its net holds fine and interest paid apart).
struct TContaPendente {
  size_t Linha;
  sale::TContaReceber Conta;
};

void LerLinhaPagina(db::Query& q, const TCamposConta& k, const QDate& hoje, const sale::IRelogio& relogio,
                    std::vector<TDadosContasReceber>& linhas, std::vector<TContaPendente>& pendentes) {
  TDadosContasReceber d;
  sale::TContaReceber conta(relogio);
  LerLinhaConta(q, k, hoje, d, conta);
  if (conta.JurosMultaPagos > 0 && d.Status != QStringLiteral("Quitada") && d.Status != QStringLiteral("Cancelada"))
    pendentes.push_back({linhas.size(), conta});
  linhas.push_back(std::move(d));
}

// The payments of the rows that wait for them, by one keyed read for the page (most pages have none),
// and those rows' updated value worked out again with them: the same the row read with its payments.
void CompletarQuitacoes(db::Connection& leitura, std::vector<TDadosContasReceber>& linhas,
                        std::vector<TContaPendente>& pendentes) {
  if (pendentes.empty()) return;
  std::string ids;
  for (size_t i = 0; i < pendentes.size(); ++i) ids += (i ? ", :p" : ":p") + std::to_string(i);
  db::Query q(leitura);
  q.SetSQL("select fml_financeiro_movimento_idpk as id, cast(fml_data as varchar(10)) as dia, -fml_valor as valor "
           "from financeiro_movimento_lancamento where fml_financeiro_movimento_idpk in (" + ids +
           ") and fml_valor < 0 and fml_excluido = 'N'");
  for (size_t i = 0; i < pendentes.size(); ++i)
    q.ParamByName("p" + std::to_string(i)).SetValue(sale::IdInteiro(linhas[pendentes[i].Linha].Idpk));
  q.Open();
  std::map<QString, QString> listas;
  for (q.First(); !q.Eof(); q.Next()) {
    QString& l = listas[Texto(q.Fields(0))];
    if (!l.isEmpty()) l += ';';
    l += Texto(q.Fields(1)) + '=' + QString::number(q.Fields(2).AsFloat(), 'g', 15);
  }
  q.Close();
  for (TContaPendente& p : pendentes) {
    TDadosContasReceber& d = linhas[p.Linha];
    p.Conta.DefinirQuitacoes(listas[d.Idpk]);
    d.ValorAtualizado = p.Conta.ValorAtualizado();
  }
}

}  // namespace

const QStringList& StatusFiltroContaReceber() {
  static const QStringList s = {"Todas", "Aberta", "Vencida", "Vencendo", "Prevista", "Quitada", "Cancelada", "Perdida"};
  return s;
}

JsonValores TFiltroContaReceberValores::ComoJson() const {
  JsonValores j = JsonValores::object();
  j["cbbStatus"] = Status;
  if (!ContaIdpk.isEmpty()) {
    bool ok = false;
    const long long n = ContaIdpk.toLongLong(&ok);
    j["cbbConta"] = {{"fco_idpk", ok ? JsonValores(n) : JsonValores(ContaIdpk.toStdString())},
                     {"fco_descricao", ContaNome.toStdString()}};
  }
  j["emissao"] = FiltraEmissao;
  j["vencimento"] = FiltraVencimento;
  j["recebimento"] = FiltraRecebimento;
  const auto data = [&](const char* k, const QDate& d) {
    if (d.isValid()) j[k] = d.toString(Qt::ISODate).toStdString();
  };
  data("de_emissao", DeEmissao);
  data("ate_emissao", AteEmissao);
  data("de_vencimento", DeVencimento);
  data("ate_vencimento", AteVencimento);
  data("de_recebimento", DeRecebimento);
  data("ate_recebimento", AteRecebimento);
  return j;
}

TFiltroContaReceberValores TFiltroContaReceberValores::DeJson(const JsonValores& j, const QDate& hoje) {
  TFiltroContaReceberValores f;
  f.Status = LerIndice(j, "cbbStatus", static_cast<int>(StatusFiltroContaReceber().size()) - 1);
  f.ContaIdpk = LerTexto(j, "cbbConta", "fco_idpk");
  f.ContaNome = LerTexto(j, "cbbConta", "fco_descricao");
  if (!NumeroBusca(f.ContaIdpk) && !f.ContaIdpk.startsWith('-')) f.ContaIdpk.clear();
  f.FiltraEmissao = LerBool(j, "emissao");
  f.FiltraVencimento = LerBool(j, "vencimento");
  f.FiltraRecebimento = LerBool(j, "recebimento");
  const QDate mes = hoje.addMonths(-1);
  f.DeEmissao = LerData(j, "de_emissao", mes);
  f.AteEmissao = LerData(j, "ate_emissao", hoje);
  f.DeVencimento = LerData(j, "de_vencimento", mes);
  f.AteVencimento = LerData(j, "ate_vencimento", hoje);
  f.DeRecebimento = LerData(j, "de_recebimento", mes);
  f.AteRecebimento = LerData(j, "ate_recebimento", hoje);
  return f;
}

TCondicaoSql SqlStatus(const TFiltroContaReceberValores& f, const QDate& hoje) {
  TCondicaoSql r;
  switch (f.Status) {
    case 0:
      break;
    case 2:  // "Vencida"
      r.E("(fmo_status = 'Aberta') and (fmo_data_vencimento < :f_hoje)", {{"f_hoje", db::Value(hoje)}});
      break;
    case 3:  // "Vencendo"
      r.E("(fmo_status = 'Aberta') and (fmo_data_vencimento >= :f_hoje) and (fmo_data_vencimento < :f_semana)",
          {{"f_hoje", db::Value(hoje)}, {"f_semana", db::Value(hoje.addDays(7))}});
      break;
    default:
      if (f.Status > 0 && f.Status < StatusFiltroContaReceber().size())
        r.E("upper(fmo_status) = :f_status", {{"f_status", db::Value(StatusFiltroContaReceber()[f.Status].toUpper())}});
  }
  return r;
}

TCondicaoSql SqlConta(const TFiltroContaReceberValores& f) {
  TCondicaoSql r;
  if (!f.ContaIdpk.isEmpty())
    r.E("fmo_financeiro_conta_idpk = :f_conta", {{"f_conta", db::Value(f.ContaIdpk.toLongLong())}});
  return r;
}

TCondicaoSql SqlDataEmissao(const TFiltroContaReceberValores& f) {
  TCondicaoSql r;
  // The emission is a date and time: the last day counts whole.
  if (f.FiltraEmissao)
    r.E("(fmo_data_emissao >= :f_de_emissao) and (fmo_data_emissao < :f_ate_emissao)",
        {{"f_de_emissao", db::Value(QDateTime(f.DeEmissao, QTime(0, 0)))},
         {"f_ate_emissao", db::Value(QDateTime(f.AteEmissao.addDays(1), QTime(0, 0)))}});
  return r;
}

TCondicaoSql SqlDataVencimento(const TFiltroContaReceberValores& f) {
  TCondicaoSql r;
  if (f.FiltraVencimento)
    r.E("(fmo_data_vencimento >= :f_de_venc) and (fmo_data_vencimento <= :f_ate_venc)",
        {{"f_de_venc", db::Value(f.DeVencimento)}, {"f_ate_venc", db::Value(f.AteVencimento)}});
  return r;
}

TCondicaoSql SqlDataRecebimento(const TFiltroContaReceberValores& f) {
  TCondicaoSql r;
  if (f.FiltraRecebimento)
    r.E("(fmo_quitada_data >= :f_de_rec) and (fmo_quitada_data <= :f_ate_rec)",
        {{"f_de_rec", db::Value(f.DeRecebimento)}, {"f_ate_rec", db::Value(f.AteRecebimento)}});
  return r;
}

TCondicaoSql CondicaoFiltroContaReceber(const TFiltroContaReceberValores& f, const QDate& hoje) {
  return MontarSqlFiltro({SqlStatus(f, hoje), SqlConta(f)});
}

std::string TextoSqlStatus(const TFiltroContaReceberValores& f, const QDate& hoje) {
  switch (f.Status) {
    case 0:
      return {};
    case 2:  // "Vencida"
      return "(" + TextoCondicao(SqlStatus(f, hoje)) + ")";
    case 3:  // "Vencendo"
      return "((fmo_status = 'Aberta') and (fmo_data_vencimento >= CURRENT_DATE) and (fmo_data_vencimento < CURRENT_DATE + 7))";
    default: {
      const std::string s = TextoCondicao(SqlStatus(f, hoje));
      return s.empty() ? s : "(" + s + ")";
    }
  }
}

std::string TextoSqlConta(const TFiltroContaReceberValores& f) {
  const std::string s = TextoCondicao(SqlConta(f));
  return s.empty() ? s : "(" + s + ")";
}

std::string TextoWhereContaReceber(const TFiltroContaReceberValores& f, const QDate& hoje) {
  const std::string status = TextoSqlStatus(f, hoje), conta = TextoSqlConta(f);
  return status.empty() || conta.empty() ? status + conta : status + " and " + conta;
}

TCondicaoSql CondicaoDatasContaReceber(const TFiltroContaReceberValores& f) {
  return MontarSqlFiltro({SqlDataEmissao(f), SqlDataVencimento(f), SqlDataRecebimento(f)});
}

TCondicaoSql MontarSqlFiltro(std::initializer_list<TCondicaoSql> partes) {
  TCondicaoSql r;
  for (const TCondicaoSql& p : partes) r.Juntar(p);
  return r;
}

TCondicaoSql CondicaoSituacaoContaReceber(const QString& situacao, const QDate& hoje) {
  TCondicaoSql r;
  // A cancelled receivable is not due: listed as overdue or due it would be charged.
  const char* aberto = " and (fmo_status <> 'Quitada') and (fmo_status <> 'Cancelada')";
  if (situacao == QStringLiteral("vencidas"))
    r.E(std::string("(fmo_data_vencimento < :s_hoje)") + aberto, {{"s_hoje", db::Value(hoje)}});
  else if (situacao == QStringLiteral("vencem_hoje"))
    r.E(std::string("(fmo_data_vencimento = :s_hoje)") + aberto, {{"s_hoje", db::Value(hoje)}});
  else if (situacao == QStringLiteral("abertas"))
    r.E(std::string("(fmo_data_vencimento > :s_hoje)") + aberto, {{"s_hoje", db::Value(hoje)}});
  else if (situacao == QStringLiteral("recebidas"))
    r.E("fmo_quitada_valor_liquido > 0");
  return r;
}

QStringList ChipsFiltroContaReceber(const TFiltroContaReceberValores& f) {
  QStringList r;
  if (f.FiltraEmissao) r << QStringLiteral("Data de emissão: ") + Data(f.DeEmissao) + " - " + Data(f.AteEmissao);
  if (f.FiltraVencimento) r << QStringLiteral("Data de vencimento: ") + Data(f.DeVencimento) + " - " + Data(f.AteVencimento);
  if (f.FiltraRecebimento)
    r << QStringLiteral("Data de recebimento: ") + Data(f.DeRecebimento) + " - " + Data(f.AteRecebimento);
  if (f.Status >= 1 && f.Status < StatusFiltroContaReceber().size())
    r << QStringLiteral("Status: ") + StatusFiltroContaReceber()[f.Status];
  // By the account in force, not the combo's index: a gone saved account still filters, and without a chip the list would hide it.
  if (!f.ContaIdpk.isEmpty()) r << QStringLiteral("Conta: ") + f.ContaNome;
  return r;
}

QString TagStatusContaReceber(const QString& status, const QDate& vencimento, const QDate& hoje) {
  if (status == QStringLiteral("Aberta") && vencimento.isValid() && hoje > vencimento) return QStringLiteral("VENCIDA");
  if (status == QStringLiteral("Quitada")) return QStringLiteral("QUITADA");
  if (status == QStringLiteral("Prevista")) return QStringLiteral("PREVISTA");
  if (status == QStringLiteral("Perdida")) return QStringLiteral("PERDIDA");
  // A cancelled receivable tagged "ABERTA" would tell the operator it is still owed, and a mark left on it (made
  // while it was open, cancelled later on another device) would count as receivable and send it to the receipt,
  // which then refuses it: it has its own grey tag, which allows no receipt.
  if (status == QStringLiteral("Cancelada")) return QStringLiteral("CANCELADA");
  if (status == QStringLiteral("Aberta") && vencimento.isValid() && vencimento >= hoje && vencimento <= hoje.addDays(6))
    return QStringLiteral("VENCENDO");
  return QStringLiteral("ABERTA");
}

QString CorTagContaReceber(const QString& tag) {
  if (tag == QStringLiteral("VENCIDA")) return QStringLiteral("#FA541C");
  if (tag == QStringLiteral("QUITADA")) return QStringLiteral("#52C41A");
  if (tag == QStringLiteral("PREVISTA")) return QStringLiteral("#666666");
  if (tag == QStringLiteral("PERDIDA")) return QStringLiteral("#722ED1");
  if (tag == QStringLiteral("CANCELADA")) return QStringLiteral("#8C8C8C");
  if (tag == QStringLiteral("VENCENDO")) return QStringLiteral("#FAAD14");
  return QStringLiteral("#1D39C4");
}

bool ContaPermiteRecebimento(const QString& tag) {
  return tag == QStringLiteral("ABERTA") || tag == QStringLiteral("VENCIDA") || tag == QStringLiteral("VENCENDO") ||
         tag == QStringLiteral("PERDIDA");
}

std::unique_ptr<db::Query> ConsultarContasReceber(sale::ContextoVenda& ctx, const TConsultaContasReceber& c, int pular,
                                                  int quantos) {
  TCondicaoSql cond = CondicaoComum(c, false);
  cond.Juntar(CondicaoSituacaoContaReceber(c.Situacao, c.Hoje));
  auto consulta = std::make_unique<db::Query>(*ctx.Leitura);
  db::Query& q = *consulta;
  q.SetSQL(SqlPaginaContas(pular, quantos, cond));
  q.ParamByName("empresa").SetValue(IdOuNulo(c.EmpresaIdpk));
  VincularCondicao(q, cond);
  if (c.Planos) c.Planos->push_back(db::StatementPlan(*q.GetConnection(), q.SQL()));
  q.Open();
  return consulta;
}

std::vector<TDadosContasReceber> ListarContasReceber(sale::ContextoVenda& ctx, const TConsultaContasReceber& c,
                                                     int pular, int quantos) {
  const std::unique_ptr<db::Query> consulta = ConsultarContasReceber(ctx, c, pular, quantos);
  db::Query& q = *consulta;
  sale::RelogioFixo relogio(QDateTime(c.Hoje, QTime(12, 0)));
  std::vector<TDadosContasReceber> r;
  std::vector<TContaPendente> pendentes;
  const TCamposConta k(q);
  for (q.First(); !q.Eof(); q.Next()) LerLinhaPagina(q, k, c.Hoje, relogio, r, pendentes);
  q.Close();
  CompletarQuitacoes(*ctx.Leitura, r, pendentes);
  return r;
}

namespace {

void SomarTotal(TTotaisContasReceber& t) {
  for (const auto* x : {&t.Recebidos, &t.AVencer, &t.VencemHoje, &t.Vencidos}) {
    t.Total.Valor += x->Valor;
    t.Total.Qtde += x->Qtde;
  }
}

// The boxes' value and count pairs from column `de` on, in the order received, to-fall-due, due
// today and overdue.
TTotaisContasReceber LerTotais(db::Query& q, int de = 0) {
  TTotaisContasReceber t;
  const auto ler = [&](int i, TTotalizadorConta& x) {
    x.Valor = q.Fields(de + i).IsNull() ? 0 : q.Fields(de + i).AsFloat();
    x.Qtde = q.Fields(de + i + 1).IsNull() ? 0 : static_cast<int>(q.Fields(de + i + 1).AsLargeInt());
  };
  ler(0, t.Recebidos);
  ler(2, t.AVencer);
  ler(4, t.VencemHoje);
  ler(6, t.Vencidos);
  SomarTotal(t);
  return t;
}

// The boxes as one row of eight columns (LerTotais' order), binding :empresa, :hoje and the values of
// `comum` (VincularTotais binds the first two). The whole list (no search, marks, filter or dates)
// comes from the kept figures: the company's whole (all received; all owed), what the months after
// the current one owe and what the current month's days owe from today on; what is overdue is the
// rest of what is owed. Any narrower list sums its receivables in one grouped pass.
std::string SqlTotais(const TCondicaoSql& comum) {
  if (comum.Vazia())
    return "select m.rv as rv, m.rq as rq, coalesce(m.fv, 0) + coalesce(d.fv, 0) as fv, "
           "coalesce(m.fq, 0) + coalesce(d.fq, 0) as fq, d.hv as hv, d.hq as hq, "
           "coalesce(m.tv, 0) - coalesce(m.fv, 0) - coalesce(d.fv, 0) - coalesce(d.hv, 0) as vv, "
           "coalesce(m.tq, 0) - coalesce(m.fq, 0) - coalesce(d.fq, 0) - coalesce(d.hq, 0) as vq from "
           "(select w.rv, w.rq, w.tv, w.tq, f.fv, f.fq from (select sum(fmm_recebido_valor) as rv, sum(fmm_recebido_qtde) as rq, "
           "sum(fmm_aberto_valor) as tv, sum(fmm_aberto_qtde) as tq from financeiro_movimento_total_mes where "
           "fmm_empresa_idpk = :empresa and fmm_mes is null) w cross join (select sum(fmm_aberto_valor) as fv, "
           "sum(fmm_aberto_qtde) as fq from financeiro_movimento_total_mes where fmm_empresa_idpk = :empresa and "
           "fmm_mes >= :mes_seguinte) f) m cross join "
           "(select a.fv, a.fq, h.hv, h.hq from (select sum(fmt_aberto_valor) as fv, sum(fmt_aberto_qtde) as fq from "
           "financeiro_movimento_total where fmt_empresa_idpk = :empresa and fmt_vencimento > :hoje and "
           "fmt_vencimento < :mes_seguinte) a cross join (select sum(fmt_aberto_valor) as hv, sum(fmt_aberto_qtde) as hq "
           "from financeiro_movimento_total where fmt_empresa_idpk = :empresa and fmt_vencimento = :hoje) h) d";
  // A row that came down without its paid amounts (null) owes its whole amount and received nothing:
  // one null must not empty a box's sum. A cancelled one owes nothing (summed, the boxes would show
  // money the shop will never receive).
  // Less the gross settled, not the net: the net holds the fine and interest paid and understated the balance.
  const std::string saldo =
      "case when (fmo_status <> 'Quitada') and (fmo_status <> 'Cancelada') then coalesce(fmo_valor, 0) - "
      "coalesce(fmo_quitada_valor_bruto, 0) else 0 end";
  const std::string aberta = "(fmo_status <> 'Quitada') and (fmo_status <> 'Cancelada')";
  return "select sum(case when fmo_quitada_valor_liquido > 0 then fmo_quitada_valor_liquido else 0 end) as rv, "
         "sum(case when fmo_quitada_valor_liquido > 0 then 1 else 0 end) as rq, "
         "sum(case when fmo_data_vencimento > :hoje then " + saldo + " else 0 end) as fv, "
         "sum(case when fmo_data_vencimento > :hoje and " + aberta + " then 1 else 0 end) as fq, "
         "sum(case when fmo_data_vencimento = :hoje then " + saldo + " else 0 end) as hv, "
         "sum(case when fmo_data_vencimento = :hoje and " + aberta + " then 1 else 0 end) as hq, "
         "sum(case when fmo_data_vencimento < :hoje then " + saldo + " else 0 end) as vv, "
         "sum(case when fmo_data_vencimento < :hoje and " + aberta + " then 1 else 0 end) as vq" + kBase + comum.ComoE();
}

// Binds the company and the days the boxes split at.
void VincularTotais(db::Query& q, const TConsultaContasReceber& c) {
  q.ParamByName("empresa").SetValue(IdOuNulo(c.EmpresaIdpk));
  q.ParamByName("hoje").SetValue(db::Value(c.Hoje));
  if (db::Param* p = q.FindParam("mes_seguinte"))
    p->SetValue(db::Value(QDate(c.Hoje.year(), c.Hoje.month(), 1).addMonths(1)));
}

// The marked rows of the company :empresa, found through IDX_FMO_EMP_SEL (none read when none is marked).
// Only the open company's: another company's marked rows would be counted here while the receipt takes
// only this company's.
constexpr const char* kSqlMarcadas =
    "select fmo_idpk, fmo_status, fmo_data_vencimento from financeiro_movimento where (fmo_empresa_idpk = :empresa) and "
    "(selecionado = 1)";

// The companies holding a marked row: the device's companies and the open one, each looked up through
// IDX_FMO_EMP_SEL (the table is never read whole).
std::vector<QString> EmpresasComMarcas(sale::ContextoVenda& ctx, const QString& aberta) {
  auto q = ctx.Ler(
      "select emp_idpk from empresa where exists (select 1 from financeiro_movimento where fmo_empresa_idpk = emp_idpk "
      "and selecionado = 1) union select cast(:empresa as bigint) from rdb$database where exists (select 1 from "
      "financeiro_movimento where fmo_empresa_idpk = :empresa and selecionado = 1)",
      {{"empresa", IdOuNulo(aberta)}});
  std::vector<QString> r;
  for (q->First(); !q->Eof(); q->Next()) r.push_back(Texto(*q, "emp_idpk"));
  return r;
}

// Every company's marks: none survives from an earlier run, whichever company is opened later.
void LimparMarcas(sale::ContextoVenda& ctx, const std::vector<QString>& empresas) {
  ctx.ExecInTransaction([&] {
    for (const QString& e : empresas)
      ctx.Escrever("update financeiro_movimento set selecionado = 0 where selecionado = 1 and fmo_empresa_idpk = :empresa",
                   {{"empresa", IdOuNulo(e)}});
  });
}

std::pair<QString, QString> LerMarcada(db::Query& q, const QDate& hoje) {
  return {Texto(q, "fmo_idpk"),
          TagStatusContaReceber(Texto(q, "fmo_status"), q.FieldByName("fmo_data_vencimento").AsDate(), hoje)};
}

// The opening's two statements on `conexao` (its boxes and its page), each kept prepared between
// openings on this thread.
db::Query& ConsultaAbertura(db::Connection& conexao, const std::string& sql) {
  thread_local db::TConsultaMantida m;
  return m.Em(conexao, sql);
}
db::Query& ConsultaAberturaPagina(db::Connection& conexao, const std::string& sql) {
  thread_local db::TConsultaMantida m;
  return m.Em(conexao, sql);
}

}  // namespace

TTotaisContasReceber TotalizarContasReceber(sale::ContextoVenda& ctx, const TConsultaContasReceber& c) {
  const TCondicaoSql cond = CondicaoComum(c, true);
  db::Query q(*ctx.Leitura);
  q.SetSQL(SqlTotais(cond));
  VincularTotais(q, c);
  VincularCondicao(q, cond);
  if (c.Planos) c.Planos->push_back(db::StatementPlan(*q.GetConnection(), q.SQL()));
  q.Open();
  return LerTotais(q);
}

TAberturaContasReceber AbrirContasReceber(sale::ContextoVenda& ctx, const TConsultaContasReceber& c, int quantos,
                                          bool limparMarcas) {
  const TCondicaoSql comum = CondicaoComum(c, true);
  TCondicaoSql pagina = CondicaoComum(c, false);
  pagina.Juntar(CondicaoSituacaoContaReceber(c.Situacao, c.Hoje));
  // The boxes' row with the count of marked rows beside it, then the page, in one read transaction
  // (one start and one commit for both). That transaction is read committed: a row committed between
  // the two statements may show in the page and not yet in the boxes. Two kept statements cost the
  // engine less than the boxes' row joined to every row of the page, which copied the boxes' columns
  // into each of them.
  // The marked rows themselves are read apart, only when there are any (an earlier run's, or this
  // list's own marks when it is read again).
  // Beside the count, how many companies hold a marked row (through IDX_FMO_EMP_SEL, one probe a
  // company): the first opening clears them, and the usual one, finding none, asks nothing more.
  const std::string boxes = "select t0.*, (select count(*) from financeiro_movimento where fmo_empresa_idpk = :empresa and "
                            "selecionado = 1) as marcadas, (select count(*) from empresa where exists (select 1 from "
                            "financeiro_movimento where fmo_empresa_idpk = emp_idpk and selecionado = 1)) as outras from (" +
                            SqlTotais(comum) + ") t0";
  constexpr int kMarcadas = 8, kOutras = 9;  // the counts' columns, after the boxes' eight
  TAberturaContasReceber r;
  long long marcadas = 0, outras = 0;
  db::ExecInTransaction(ctx.Leitura->DefaultTransaction(), [&] {
    db::Query& t = ConsultaAbertura(*ctx.Leitura, boxes);
    VincularTotais(t, c);
    VincularCondicao(t, comum);
    if (c.Planos) c.Planos->push_back(db::StatementPlan(*t.GetConnection(), t.SQL()));
    t.Open();
    r.Totais = LerTotais(t, 0);
    marcadas = t.Fields(kMarcadas).AsLargeInt();
    outras = t.Fields(kOutras).AsLargeInt();
    t.Close();
    // Without a page (the list reads its pages on a worker) the boxes' row alone. The page comes in
    // the list's order, by id.
    if (quantos <= 0) return;
    db::Query& q = ConsultaAberturaPagina(*ctx.Leitura, SqlPaginaContas(0, quantos, pagina));
    q.ParamByName("empresa").SetValue(IdOuNulo(c.EmpresaIdpk));
    VincularCondicao(q, pagina);
    if (c.Planos) c.Planos->push_back(db::StatementPlan(*q.GetConnection(), q.SQL()));
    q.Open();
    sale::RelogioFixo relogio(QDateTime(c.Hoje, QTime(12, 0)));
    const TCamposConta k(q);
    r.Linhas.reserve(static_cast<size_t>(std::max(quantos, 0)));
    std::vector<TContaPendente> pendentes;
    for (q.First(); !q.Eof(); q.Next()) LerLinhaPagina(q, k, c.Hoje, relogio, r.Linhas, pendentes);
    q.Close();
    CompletarQuitacoes(*ctx.Leitura, r.Linhas, pendentes);
  });
  if (marcadas > 0) {
    auto m = ctx.Ler(kSqlMarcadas, {{"empresa", IdOuNulo(c.EmpresaIdpk)}});
    for (m->First(); !m->Eof(); m->Next()) r.Selecionadas.push_back(LerMarcada(*m, c.Hoje));
  }
  // Marks an earlier run left behind, in any company, are cleared, and the list read again without
  // this company's (a rare opening: the usual one finds none and writes nothing).
  if (limparMarcas && (marcadas > 0 || outras > 0)) {
    const std::vector<QString> empresas = EmpresasComMarcas(ctx, c.EmpresaIdpk);
    if (!empresas.empty()) {
      LimparMarcas(ctx, empresas);
      if (!r.Selecionadas.empty()) return AbrirContasReceber(ctx, c, quantos, false);
    }
  }
  return r;
}

void MarcarContaReceber(sale::ContextoVenda& ctx, const QString& idpk, bool marcar) {
  ctx.ExecInTransaction([&] {
    auto q = ctx.Escrever(
        "select fmo_status from financeiro_movimento where fmo_idpk = :id and fmo_empresa_idpk = :empresa",
        {{"id", sale::IdInteiro(idpk)}, {"empresa", IdOuNulo(ctx.Sessao.EmpresaAbertaIdpk)}});
    // A row gone or of another company is taken by no receipt: a mark on it would count for nothing.
    if (q->IsEmpty()) throw TRecusaMarcaConta("Conta a receber não encontrada!");
    const QString status = Texto(*q, "fmo_status");
    // Any tap on a paid row is refused; one marked here and received on another device is cleared by
    // "Desmarcar todos".
    if (status == QStringLiteral("Quitada"))
      throw TRecusaMarcaConta("Não é possível selecionar uma conta quitada!");
    // A cancelled row is taken by no receipt either: marked, it would send the receipt a row it refuses,
    // and no receivable could be received until it was unmarked.
    if (marcar && status == QStringLiteral("Cancelada"))
      throw TRecusaMarcaConta("Não é possível selecionar uma conta cancelada!");
    ctx.Escrever("update financeiro_movimento set selecionado = :marca where fmo_idpk = :id",
                 {{"marca", db::Value(marcar ? 1 : 0)}, {"id", sale::IdInteiro(idpk)}});
  });
}

void LimparContasReceberSelecionadas(sale::ContextoVenda& ctx) {
  // The marks are looked up through their index first: with none, nothing is written at all.
  const std::vector<QString> empresas = EmpresasComMarcas(ctx, ctx.Sessao.EmpresaAbertaIdpk);
  if (empresas.empty()) return;
  LimparMarcas(ctx, empresas);
}

std::vector<std::pair<QString, QString>> ContasReceberSelecionadas(sale::ContextoVenda& ctx, const QDate& hoje) {
  auto q = ctx.Ler(kSqlMarcadas, {{"empresa", IdOuNulo(ctx.Sessao.EmpresaAbertaIdpk)}});
  std::vector<std::pair<QString, QString>> r;
  for (q->First(); !q->Eof(); q->Next()) r.push_back(LerMarcada(*q, hoje));
  return r;
}

TDetalheContaReceber DetalharContaReceber(sale::ContextoVenda& ctx, const QString& idpk, const QDate& hoje) {
  static const std::string kSqlDetalhe =
      "select fmo_idpk, fmo_status, fmo_data_vencimento, fmo_data_emissao, fmo_descricao, fmo_link_compartilhamento, "
      "fmo_valor, fmo_sacado_nome, fmo_quitada_valor_bruto, fmo_quitada_valor_liquido, fmo_parcela, fmo_carencia_dias, "
      "selecionado, fmo_juros_mes, "
      "fmo_multa, fmo_financeiro_conta, fmo_origem, fmo_origem_id, fca_descricao, " + std::string(sale::kSqlQuitacoesConta) +
      " from financeiro_movimento left outer join financeiro_categoria on fca_idpk = fmo_financeiro_categoria_idpk "
      "where fmo_idpk = :id and fmo_empresa_idpk = :empresa";
  auto q = ctx.Ler(kSqlDetalhe.c_str(), {{"id", sale::IdInteiro(idpk)}, {"empresa", IdOuNulo(ctx.Sessao.EmpresaAbertaIdpk)}});
  if (q->IsEmpty()) throw std::runtime_error("Conta a receber não encontrada!");
  TDetalheContaReceber r;
  auto& d = r.Dados;
  sale::RelogioFixo relogio(QDateTime(hoje, QTime(12, 0)));
  sale::TContaReceber conta(relogio);
  LerLinhaConta(*q, TCamposConta(*q), hoje, d, conta);
  r.Emissao = q->FieldByName("fmo_data_emissao").IsNull()
                  ? QString()
                  : q->FieldByName("fmo_data_emissao").AsDate().toString(QStringLiteral("dd/MM/yyyy"));
  r.Conta = Texto(*q, "fmo_financeiro_conta");
  r.Origem = Texto(*q, "fmo_origem");
  r.OrigemId = Texto(*q, "fmo_origem_id");
  r.Categoria = Texto(*q, "fca_descricao");
  // The origin by its kind: 1 a sale, 3 an NFC-e; found here by its id, it opens by its number.
  const QString origemId = r.OrigemId.trimmed();
  const bool temId = NumeroBusca(origemId).has_value() || (origemId.startsWith('-') && NumeroBusca(origemId.mid(1)));
  if (r.Origem.trimmed() == QStringLiteral("1")) {
    r.OrigemTipo = QStringLiteral("VENDA");
    if (temId) {
      auto v = ctx.Ler("select ven_numero from venda where ven_idpk = :id", {{"id", db::Value(origemId.toLongLong())}});
      if (!v->IsEmpty()) r.OrigemNumero = Texto(*v, "ven_numero").trimmed();
    }
  } else if (r.Origem.trimmed() == QStringLiteral("3")) {
    r.OrigemTipo = QStringLiteral("NFCE");
    if (temId) {
      auto n = ctx.Ler("select nof_numero from nfce where nof_idpk = :id", {{"id", db::Value(origemId.toLongLong())}});
      if (!n->IsEmpty()) r.OrigemNumero = Texto(*n, "nof_numero").trimmed();
    }
  }
  r.JurosMulta = conta.ValorJurosMulta();
  // On the open balance: on the full value the detail showed another updated value than the receipt charges.
  r.Multa = conta.MultaCalculada();
  r.Juros = conta.JurosCalculado();
  auto l = ctx.Ler(
      "select fml_idpk, fml_tipo, fml_descricao, fml_data, fml_valor, fml_excluido, fml_usuario, "
      "financeiro_movimento_lancamento.sincronizacao as fml_sincronizacao, "
      "financeiro_movimento_lancamento.erro_sincronizacao as fml_erro_sincronizacao, fop_descricao from "
      "financeiro_movimento_lancamento left outer join forma_pagamento on fop_idpk = fml_forma_pagamento_idpk where "
      "fml_financeiro_movimento_idpk = :id",
      {{"id", sale::IdInteiro(idpk)}});
  long long centavos = 0;
  for (l->First(); !l->Eof(); l->Next()) {
    TLancamentoConta x;
    x.Idpk = Texto(*l, "fml_idpk");
    x.Tipo = Texto(*l, "fml_tipo");
    x.Descricao = Texto(*l, "fml_descricao");
    x.Forma = Texto(*l, "fop_descricao");
    x.Data = l->FieldByName("fml_data").AsDate();
    x.Valor = l->FieldByName("fml_valor").AsFloat();
    x.Excluido = Texto(*l, "fml_excluido").trimmed() != QStringLiteral("N");
    x.Usuario = Texto(*l, "fml_usuario");
    x.Pendente = l->FieldByName("fml_sincronizacao").AsInteger() == 1;
    x.ErroSincronizacao = Texto(*l, "fml_erro_sincronizacao");
    // A payment is stored negative and its reversal positive: what was settled is their sum, negated.
    // A deleted entry is shown and settles nothing.
    if (!x.Excluido && (x.Tipo == QStringLiteral("Quitação") || x.Tipo == QStringLiteral("Estorno"))) centavos -= core::ParaCentavos(x.Valor);
    r.Lancamentos.push_back(x);
  }
  r.TotalLancamentos = core::DeCentavos(centavos);
  return r;
}

std::vector<std::pair<QString, QString>> ContasFinanceirasEmpresa(sale::ContextoVenda& ctx, const QString& empresa) {
  auto q = ctx.Ler("select fco_idpk, fco_descricao from financeiro_conta where (fco_empresa_idpk = :empresa) order by "
                   "fco_descricao",
                   {{"empresa", sale::IdOuNulo(empresa)}});
  std::vector<std::pair<QString, QString>> r;
  for (q->First(); !q->Eof(); q->Next()) r.emplace_back(sale::Texto(*q, "fco_idpk"), sale::Texto(*q, "fco_descricao"));
  return r;
}

}  // namespace kv::backoffice
