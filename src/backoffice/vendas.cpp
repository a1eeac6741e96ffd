#include "backoffice/vendas.h"

#include "core/db/consulta_mantida.h"
#include "core/db/db_error.h"
#include "core/db/texto_busca.h"
#include "core/db/update_db.h"

#include <QTime>
#include <cmath>
#include <cstdio>

#include "core/formatacao.h"

namespace kv::backoffice {

namespace {

// Only NFC-e of origin 1 (a sale's): a receivable receipt's NFC-e carries the receipt's id in
// nof_origem_id, and matched by id alone a sale whose id equals it showed (and counted) an NFC-e
// that is not its own.
constexpr const char* kExisteNfce =
    "exists (select 1 from nfce n3 where n3.nof_origem_id = cast(ven.ven_idpk as varchar(20)) and n3.nof_origem = 1)";

QDate DataJson(const JsonValores& j, const char* chave) {
  const QString t = LerTexto(j, chave);
  return t.isEmpty() ? QDate() : QDate::fromString(t, Qt::ISODate);
}

// "dd/MM/yyyy HH:mm", either half empty when absent; written by hand, since a formatted toString
// reads its pattern again on every row.
QString DataHora(const QDate& data, const QTime& hora) {
  char texto[24];
  int n = 0;
  if (data.isValid()) n = std::snprintf(texto, 12, "%02d/%02d/%04d", data.day(), data.month(), data.year());
  texto[n++] = ' ';
  if (hora.isValid()) n += std::snprintf(texto + n, 6, "%02d:%02d", hora.hour(), hora.minute());
  return QString::fromLatin1(texto, n);
}

// The company, the seller restriction and the search.
TCondicaoSql CondicaoBase(const TConsultaVendas& c) {
  TCondicaoSql r;
  bool ok = false;
  const long long empresa = c.EmpresaIdpk.trimmed().toLongLong(&ok);
  r.E("ven.ven_empresa_idpk = :empresa", {{"empresa", db::Value(ok ? empresa : 0LL)}});
  if (c.SomenteDoVendedor) {
    const long long usuario = c.UsuarioIdpk.trimmed().toLongLong(&ok);
    r.E("(ven.ven_vendedor_idpk = :usuario or ven.ven_vendedor_idpk is null)", {{"usuario", db::Value(ok ? usuario : 0LL)}});
  }
  // The names searched are at most 250 wide (the nickname); the sale number 45.
  constexpr int kLargura = 250, kLarguraNumero = 45;
  if (!c.Busca.isEmpty()) {
    // A whole number other than 0 is the sale's number as typed (negative for one not numbered by
    // the server yet); any other text, blanks too, is looked for in the names as typed.
    bool inteiro = false;
    const long long n = db::TextoBusca(c.Busca.trimmed(), kLargura).toLongLong(&inteiro);
    if (inteiro && n != 0) {
      // Compared as a number: "15" finds a sale stored as "015". ven_numero is text that may hold
      // anything a peer stored there, so both sides compare as text without their leading zeros (a
      // numeric cast would fail the whole search on the first number that is not one).
      const std::string numero = db::ParametroBusca("busca_numero", kLarguraNumero);
      const QString semZeros = QString::number(n).remove(QLatin1Char('-'));
      if (n > 0)
        r.E("(ven.ven_numero <> '' and trim(leading '0' from ven.ven_numero) = " + numero + ")",
            {{"busca_numero", db::Value(db::TextoIgual(semZeros, kLarguraNumero))}});
      else
        r.E("(ven.ven_numero starting with '-' and trim(leading '0' from substring(ven.ven_numero from 2)) = " + numero + ")",
            {{"busca_numero", db::Value(db::TextoIgual(semZeros, kLarguraNumero))}});
    } else
      r.Juntar(CondicaoBuscaTexto({"ven.ven_cliente_nome", "ven.ven_cliente_apelido"}, c.Busca, "busca", kLargura));
  }
  return r;
}

}  // namespace

TFiltroVendaValores TFiltroVendaValores::Padrao(const QDate& hoje) {
  TFiltroVendaValores f;
  f.De = hoje.addMonths(-1);
  f.Ate = hoje;
  return f;
}

TFiltroVendaValores TFiltroVendaValores::DeJson(const JsonValores& j, const QDate& hoje) {
  TFiltroVendaValores f = Padrao(hoje);
  f.Status = LerIndice(j, "cbbStatus", 3);
  f.Tipo = LerIndice(j, "cbbTipo", 2);
  f.Sincronizacao = LerIndice(j, "cbbSincronizacao", 3);
  f.NfceGerada = LerIndice(j, "cbbNfceGerada", 2);
  f.VendedorIdpk = LerTexto(j, "cbbVendedor", "usu_idpk").trimmed();
  f.VendedorNome = LerTexto(j, "cbbVendedor", "usu_nome");
  if (const QDate d = DataJson(j, "deData"); d.isValid()) f.De = d;
  if (const QDate d = DataJson(j, "ateData"); d.isValid()) f.Ate = d;
  return f;
}

JsonValores TFiltroVendaValores::ParaJson() const {
  JsonValores j = {{"cbbStatus", Status}, {"cbbTipo", Tipo}, {"cbbSincronizacao", Sincronizacao}, {"cbbNfceGerada", NfceGerada}};
  GravarVendedor(j, VendedorIdpk, VendedorNome);
  j["deData"] = De.toString(Qt::ISODate).toStdString();
  j["ateData"] = Ate.toString(Qt::ISODate).toStdString();
  return j;
}

TCondicaoSql CondicaoFiltroVenda(const TFiltroVendaValores& f, bool comStatus) {
  TCondicaoSql r;
  r.E("ven.ven_data between :filtro_de and :filtro_ate", {{"filtro_de", db::Value(f.De)}, {"filtro_ate", db::Value(f.Ate)}});
  if (f.Tipo == 1)
    r.E("ven.ven_tipo = 'venda'");
  else if (f.Tipo == 2)
    r.E("ven.ven_tipo = 'bonificação'");
  else
    r.E("ven.ven_tipo in ('venda', 'bonificação')");
  if (!f.VendedorIdpk.isEmpty()) {
    bool ok = false;
    const long long v = f.VendedorIdpk.toLongLong(&ok);
    // An id that is not a number names nobody: it filters nothing.
    if (ok) r.E("ven.ven_vendedor_idpk = :filtro_vendedor", {{"filtro_vendedor", db::Value(v)}});
  }
  if (f.Sincronizacao == 1) r.E("ven.sincronizacao = 0");
  if (f.Sincronizacao == 2) r.E("ven.sincronizacao = 1");
  if (f.Sincronizacao == 3) r.E("ven.erro_sincronizacao <> ''");
  if (f.NfceGerada == 1) r.E(kExisteNfce);
  if (f.NfceGerada == 2) r.E(std::string("not ") + kExisteNfce);
  if (comStatus) {
    if (f.Status == 1) r.E("ven.ven_status = 'Finalizada'");
    if (f.Status == 2) r.E("ven.ven_status = 'Cancelada'");
    if (f.Status == 3) r.E("ven.ven_status = 'Prevista'");
  }
  return r;
}

std::string TextoWhereFiltroVenda(const TFiltroVendaValores& f) {
  std::string r;
  const auto e = [&r](const std::string& parte) { r += (r.empty() ? "" : " and ") + parte; };
  e(f.Tipo == 1 ? "(ven_tipo = 'venda')" : f.Tipo == 2 ? "(ven_tipo = 'bonificação')" : "(ven_tipo IN ('venda', 'bonificação'))");
  bool ok = false;
  const long long vendedor = f.VendedorIdpk.toLongLong(&ok);
  if (!f.VendedorIdpk.isEmpty() && ok) e("(ven_vendedor_idpk = " + std::to_string(vendedor) + ")");
  if (f.Sincronizacao == 1) e("(ven.sincronizacao = 0)");
  if (f.Sincronizacao == 2) e("(ven.sincronizacao = 1)");
  if (f.Sincronizacao == 3) e("(ven.erro_sincronizacao <> '')");
  if (f.NfceGerada == 1) e("(nfce.nof_idpk is not null)");
  if (f.NfceGerada == 2) e("(nfce.nof_idpk is null)");
  if (f.Status == 1) e("(ven_status = 'Finalizada')");
  if (f.Status == 2) e("(ven_status = 'Cancelada')");
  if (f.Status == 3) e("(ven_status = 'Prevista')");
  return r;
}

namespace {

constexpr const char* kColunasPagina =
    "ven.ven_idpk, ven.ven_numero, ven.ven_status, ven.ven_valor_total, ven.ven_hora, ven.ven_data, ven.ven_cliente_nome, "
    "ven.sincronizacao, ven.erro_sincronizacao, ven.ven_tipo";
constexpr const char* kOrdem = " order by ven.sincronizacao desc, ven.ven_data desc, ven.ven_hora desc, ven.ven_idpk desc";

// The sales of `estado` under `w`, in the list's order (`ordem`), `primeiro` from `salto` on (SQL
// expressions); walking `indice` in that order when one is named.
std::string Grupo(const TCondicaoSql& w, const std::string& estado, const std::string& primeiro, const std::string& salto,
                  const char* indice = nullptr, const char* ordem = kOrdem) {
  return std::string("select * from (select first (") + primeiro + ") skip (" + salto + ") " + kColunasPagina +
         " from venda ven where " + w.sql + " and " + estado + (indice ? std::string(" plan (ven order ") + indice + ")" : "") +
         ordem + ")";
}

// Each sale of the set `vendas` (a derived table of the page's sales, in the list's order) with the
// NFC-e issued for it (origin 1), appended to `r` in that order: one statement, so no sale is listed
// twice nor pushed off the page by its NFC-e; a sale with two comes in two rows, one after the other
// (the join looks each sale's up in turn, so no sort of the page is needed).
void LerPagina(sale::ContextoVenda& ctx, const TConsultaVendas& c, const TCondicaoSql& w, const std::string& vendas,
               const std::vector<std::pair<std::string, db::Value>>& valores, std::vector<TDadosVenda>& r) {
  db::Query q(*ctx.Leitura);
  q.SetSQL("select ven.*, nof.nof_idpk, nof.nof_numero, nof.nof_qrcode_link, nof.nof_status from (" + vendas +
           ") ven left join nfce nof on nof.nof_origem_id = cast(ven.ven_idpk as varchar(20)) and nof.nof_origem = 1");
  VincularCondicao(q, w);
  for (const auto& [nome, valor] : valores) q.ParamByName(nome).SetValue(valor);
  if (c.Planos) c.Planos->push_back(db::StatementPlan(*q.GetConnection(), q.SQL()));
  q.Open();
  db::Field &fId = q.FieldByName("ven_idpk"), &fNumero = q.FieldByName("ven_numero"), &fStatus = q.FieldByName("ven_status"),
            &fValor = q.FieldByName("ven_valor_total"), &fData = q.FieldByName("ven_data"), &fHora = q.FieldByName("ven_hora"),
            &fCliente = q.FieldByName("ven_cliente_nome"), &fTipo = q.FieldByName("ven_tipo"),
            &fErro = q.FieldByName("erro_sincronizacao"), &fSinc = q.FieldByName("sincronizacao"),
            &fNfce = q.FieldByName("nof_idpk"), &fNfceNumero = q.FieldByName("nof_numero"),
            &fLink = q.FieldByName("nof_qrcode_link"), &fNfceStatus = q.FieldByName("nof_status");
  // The NFC-e shown for a sale: its authorised one first, else its newest.
  long long escolhida = 0;
  bool autorizada = false;
  for (q.First(); !q.Eof(); q.Next()) {
    const QString id = QString::fromStdString(fId.AsString()).trimmed();
    if (r.empty() || r.back().VendaIdpk != id) {
      TDadosVenda d;
      d.VendaIdpk = id;
      d.NumeroVenda = QString::fromStdString(fNumero.AsString());
      d.Status = QString::fromStdString(fStatus.AsString());
      d.ValorTotal = fValor.AsFloat();
      const QDate data = fData.IsNull() ? QDate() : fData.AsDate();
      const QTime hora = fHora.IsNull() ? QTime() : fHora.AsTime();
      d.DataVenda = DataHora(data, hora);
      d.ClienteNome = QString::fromStdString(fCliente.AsString());
      d.Tipo = QString::fromStdString(fTipo.AsString());
      d.ErroSincronizacao = QString::fromStdString(fErro.AsString());
      d.Pendente = !fSinc.IsNull() && fSinc.AsInteger() == 1;
      d.AntesDosEnviados = !fSinc.IsNull() && fSinc.AsInteger() >= 1;
      r.push_back(d);
      escolhida = 0;
      autorizada = false;
    }
    if (fNfce.IsNull()) continue;
    const long long nfce = fNfce.AsLargeInt();
    const int status = fNfceStatus.IsNull() ? 0 : fNfceStatus.AsInteger();
    const bool esta = status == 3;
    if (nfce == 0 || (escolhida != 0 && (esta < autorizada || (esta == autorizada && nfce < escolhida)))) continue;
    escolhida = nfce;
    autorizada = esta;
    TDadosVenda& d = r.back();
    d.TemNfce = true;
    d.NfceIdpk = QString::number(nfce);
    d.NumeroNfce = QString::fromStdString(fNfceNumero.AsString()).trimmed();
    d.LinkNfce = QString::fromStdString(fLink.AsString());
    d.TemErro = status == 2 || status == 5;
  }
}

}  // namespace

std::vector<TDadosVenda> BuscarVendas(sale::ContextoVenda& ctx, const TConsultaVendas& c) {
  TCondicaoSql w = CondicaoBase(c);
  w.Juntar(CondicaoFiltroVenda(c.Filtro, true));
  const int quantidade = std::max(0, c.Quantidade), pular = std::max(0, c.Pular);
  std::vector<TDadosVenda> r;
  // Sales waiting for upload first, then those sent, each newest first (a state above 1, which the
  // program never writes, before them all, the higher first): each state's sales are walked through
  // the company's index in the list's order from the period's end, so a page reads about the rows it
  // shows whatever the years and the old sales still waiting. Each state skips what the states before
  // it took in the period (counted only beyond the first page) and comes a page at most; the page is
  // the first of them.
  const auto contagem = [&](const char* estado) {
    return "(select count(*) from venda ven where " + w.sql + " and " + estado + ")";
  };
  // ">= 2", not "> 1": the index walk bounds an inclusive range, and an exclusive one read every waiting key.
  const std::string acima = contagem("ven.sincronizacao >= 2"), pendentes = contagem("ven.sincronizacao >= 1");
  // Each state's walk comes in the list's order and the engine reads a union's parts in turn, so the
  // page is the first rows of them as they come, the later ones read only as far as the page needs:
  // no sort of every row the walks bring. The states are still put in order here, whatever order the
  // parts came in.
  const auto primeiros = [&](const char* indice) {
    LerPagina(ctx, c, w,
              "select first (:quantidade) * from (" + Grupo(w, "ven.sincronizacao >= 2", ":quantidade", ":pular", indice) +
                  " union all " +
                  Grupo(w, "ven.sincronizacao = 1", ":quantidade", "iif(:pular = 0, 0, maxvalue(0, :pular - " + acima + "))",
                        indice) +
                  " union all " +
                  Grupo(w, "ven.sincronizacao = 0", ":quantidade",
                        "iif(:pular = 0, 0, maxvalue(0, :pular - " + pendentes + "))", indice) +
                  ") ven",
              {{"quantidade", db::Value(quantidade)}, {"pular", db::Value(pular)}}, r);
    const auto estado = [](const TDadosVenda& d) { return d.AntesDosEnviados ? (d.Pendente ? 1 : 0) : 2; };
    std::stable_sort(r.begin(), r.end(), [&](const TDadosVenda& a, const TDadosVenda& b) { return estado(a) < estado(b); });
  };
  // Under the opening's conditions alone (the company, the period, the kind) the walk is named: the
  // engine would otherwise also read the period's entries of the date index to skip the rows the
  // walk passes anyway.
  const TFiltroVendaValores& f = c.Filtro;
  db::LerPeloIndice(!c.SomenteDoVendedor && c.Busca.isEmpty() && f.VendedorIdpk.isEmpty() && f.Status == 0 &&
                        f.Sincronizacao == 0 && f.NfceGerada == 0,
                    f.Tipo == 1 || f.Tipo == 2 ? "IDX_VEN_EMP_TIPO_ORDEM" : "IDX_VEN_EMP_ORDEM", primeiros, [&] { r.clear(); });
  if (static_cast<int>(r.size()) >= quantidade) return r;
  // Past the sent ones, the sales of no state or a negative one (none the program writes), read only
  // at the list's end: after the page's sales, or after all the others.
  int salto = 0;
  if (r.empty() && pular > 0) {
    db::Query n(*ctx.Leitura);
    n.SetSQL("select count(*) from venda ven where " + w.sql + " and ven.sincronizacao >= 0");
    VincularCondicao(n, w);
    n.Open();
    salto = std::max(0, pular - n.Fields(0).AsInteger());
  }
  // Found through the state's own index and sorted (an expression in the order keeps the engine from
  // walking the company's sales in order to find them).
  LerPagina(ctx, c, w,
            Grupo(w, "(ven.sincronizacao is null or ven.sincronizacao < 0)", ":quantidade", ":pular",
                  nullptr, " order by ven.sincronizacao + 0 desc, ven.ven_data desc, ven.ven_hora desc, ven.ven_idpk desc"),
            {{"quantidade", db::Value(quantidade - static_cast<int>(r.size()))}, {"pular", db::Value(salto)}}, r);
  return r;
}

namespace {

// Whether the totals' conditions are only the company, the period and the kind of sale: then the
// figures kept per day (venda_total_dia) give them without reading the period's sales.
bool TotaisMantidos(const TConsultaVendas& c) {
  const TFiltroVendaValores& f = c.Filtro;
  bool vendedor = false;
  if (!f.VendedorIdpk.isEmpty()) f.VendedorIdpk.toLongLong(&vendedor);
  return !c.SomenteDoVendedor && c.Busca.isEmpty() && !vendedor && f.Sincronizacao == 0 && f.NfceGerada == 0;
}

// The four boxes from the days kept for the period: one row of sums.
std::vector<TTotalizadorVenda> TotaisDosDias(sale::ContextoVenda& ctx, const TConsultaVendas& c) {
  const char* tipo = c.Filtro.Tipo == 1   ? "vtd_tipo = 'venda'"
                     : c.Filtro.Tipo == 2 ? "vtd_tipo = 'bonificação'"
                                          : "vtd_tipo in ('venda', 'bonificação')";
  db::Query q(*ctx.Leitura);
  q.SetSQL(std::string("select sum(vtd_qtde), sum(vtd_valor), sum(vtd_prevista_qtde), sum(vtd_prevista_valor), "
                       "sum(vtd_cancelada_qtde), sum(vtd_cancelada_valor), sum(vtd_finalizada_qtde), "
                       "sum(vtd_finalizada_valor) from venda_total_dia where vtd_empresa_idpk = :empresa and "
                       "vtd_data between :de and :ate and ") + tipo);
  q.ParamByName("empresa").SetValue(db::Value(InteiroOuZero(c.EmpresaIdpk)));
  q.ParamByName("de").SetValue(db::Value(c.Filtro.De));
  q.ParamByName("ate").SetValue(db::Value(c.Filtro.Ate));
  if (c.Planos) c.Planos->push_back(db::StatementPlan(*q.GetConnection(), q.SQL()));
  q.Open();
  std::vector<TTotalizadorVenda> r{{"Total"}, {"Prevista"}, {"Cancelada"}, {"Finalizada"}};
  for (int i = 0; i < 4; ++i) {
    const db::Field &n = q.Fields(2 * i), &v = q.Fields(2 * i + 1);
    r[i].Quantidade = n.IsNull() ? 0 : n.AsInteger();
    r[i].Valor = v.IsNull() ? 0 : static_cast<double>(llround(v.AsFloat() * 100.0)) / 100.0;
  }
  return r;
}

}  // namespace

std::vector<TTotalizadorVenda> BuscarTotalizadoresVendas(sale::ContextoVenda& ctx, const TConsultaVendas& c) {
  if (TotaisMantidos(c)) return TotaisDosDias(ctx, c);
  TCondicaoSql w = CondicaoBase(c);
  w.Juntar(CondicaoFiltroVenda(c.Filtro, false));
  db::Query q(*ctx.Leitura);
  q.SetSQL("select ven.ven_status, count(*) as qtde_registros, sum(ven.ven_valor_total) as valor_total from venda ven where " +
           w.sql + " group by ven.ven_status");
  VincularCondicao(q, w);
  if (c.Planos) c.Planos->push_back(db::StatementPlan(*q.GetConnection(), q.SQL()));
  q.Open();
  std::vector<TTotalizadorVenda> r{{"Total"}, {"Prevista"}, {"Cancelada"}, {"Finalizada"}};
  // Cents added as whole numbers: the boxes add up exactly.
  long long centavos[4] = {0, 0, 0, 0};
  for (q.First(); !q.Eof(); q.Next()) {
    const QString status = QString::fromStdString(q.FieldByName("ven_status").AsString());
    const int n = q.FieldByName("qtde_registros").AsInteger();
    const long long cents =
        q.FieldByName("valor_total").IsNull() ? 0 : llround(q.FieldByName("valor_total").AsFloat() * 100.0);
    r[0].Quantidade += n;
    centavos[0] += cents;
    for (int i = 1; i < 4; ++i)
      if (status == r[i].Status) {
        r[i].Quantidade += n;
        centavos[i] += cents;
      }
  }
  for (int i = 0; i < 4; ++i) r[i].Valor = static_cast<double>(centavos[i]) / 100.0;
  return r;
}

QString VendaPorNumero(sale::ContextoVenda& ctx, const QString& empresa, const QString& numero) {
  const QString n = numero.trimmed();
  if (n.isEmpty()) return {};
  bool ok = false;
  const long long e = empresa.trimmed().toLongLong(&ok);
  auto q = ctx.Ler("select first 1 ven_idpk from venda where ven_empresa_idpk = :empresa and ven_numero = :numero",
                   {{"empresa", db::Value(ok ? e : 0LL)}, {"numero", db::Value(n)}});
  return q->IsEmpty() ? QString() : QString::fromStdString(q->FieldByName("ven_idpk").AsString()).trimmed();
}

std::vector<std::pair<QString, QString>> VendedoresEmpresa(sale::ContextoVenda& ctx, const QString& empresa) {
  auto q = ctx.Ler(
      "select usu_idpk, usu_nome from usuario left outer join usuario_empresa on use_usuario_idpk = usu_idpk "
      "where (use_empresa_idpk = :empresa) order by usu_nome, usu_idpk",
      {{"empresa", sale::IdOuNulo(empresa)}});
  std::vector<std::pair<QString, QString>> r;
  for (q->First(); !q->Eof(); q->Next()) r.emplace_back(sale::Texto(*q, "usu_idpk").trimmed(), sale::Texto(*q, "usu_nome"));
  return r;
}

}  // namespace kv::backoffice
