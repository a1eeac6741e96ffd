#include "backoffice/vendas.h"

#include "core/db/update_db.h"

#include <QTime>
#include <cmath>
#include <map>

#include "core/formatacao.h"

namespace kv::backoffice {

namespace {

constexpr const char* kExisteNfce =
    "exists (select 1 from nfce n3 where n3.nof_origem_id = cast(ven.ven_idpk as varchar(20)) and n3.nof_origem = 1)";

QDate DataJson(const JsonValores& j, const char* chave) {
  const QString t = LerTexto(j, chave);
  return t.isEmpty() ? QDate() : QDate::fromString(t, Qt::ISODate);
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
  const QString busca = c.Busca.trimmed().left(100);
  if (!busca.isEmpty()) {
    const QString numero = NumeroBuscaTexto(busca);
    if (!numero.isEmpty())
      r.E("ven.ven_numero = :busca_numero", {{"busca_numero", db::Value(numero)}});
    else
      r.Juntar(CondicaoBuscaTexto({"ven.ven_cliente_nome", "ven.ven_cliente_apelido"}, c.Busca, "busca"));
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

std::vector<TDadosVenda> BuscarVendas(sale::ContextoVenda& ctx, const TConsultaVendas& c) {
  TCondicaoSql w = CondicaoBase(c);
  w.Juntar(CondicaoFiltroVenda(c.Filtro, true));
  db::Query q(*ctx.Leitura);
  q.SetSQL(SqlPagina(c.Pular, c.Quantidade) +
           "ven.ven_idpk, ven.ven_numero, ven.ven_status, ven.ven_valor_total, ven.ven_hora, ven.ven_data, "
           "ven.ven_cliente_nome, ven.sincronizacao, ven.erro_sincronizacao, ven.ven_tipo from venda ven where " + w.sql +
           " order by ven.sincronizacao desc, ven.ven_data desc, ven.ven_hora desc, ven.ven_idpk desc");
  VincularCondicao(q, w);
  if (c.Planos) c.Planos->push_back(db::StatementPlan(*q.GetConnection(), q.SQL()));
  q.Open();
  std::vector<TDadosVenda> r;
  for (q.First(); !q.Eof(); q.Next()) {
    TDadosVenda d;
    d.VendaIdpk = QString::fromStdString(q.FieldByName("ven_idpk").AsString()).trimmed();
    d.NumeroVenda = QString::fromStdString(q.FieldByName("ven_numero").AsString());
    d.Status = QString::fromStdString(q.FieldByName("ven_status").AsString());
    d.ValorTotal = q.FieldByName("ven_valor_total").AsFloat();
    const QDate data = q.FieldByName("ven_data").IsNull() ? QDate() : q.FieldByName("ven_data").AsDate();
    const QTime hora = q.FieldByName("ven_hora").IsNull() ? QTime() : q.FieldByName("ven_hora").AsTime();
    d.DataVenda = data.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" ") + hora.toString(QStringLiteral("HH:mm"));
    d.ClienteNome = QString::fromStdString(q.FieldByName("ven_cliente_nome").AsString());
    d.Tipo = QString::fromStdString(q.FieldByName("ven_tipo").AsString());
    d.ErroSincronizacao = QString::fromStdString(q.FieldByName("erro_sincronizacao").AsString());
    d.Pendente = q.FieldByName("sincronizacao").AsInteger() == 1;
    r.push_back(d);
  }
  if (r.empty()) return r;
  // The page's own NFC-e in one look-up (issued for the sale, origin 1): the authorised one of a
  // sale first, else its newest. The page is chosen from the sales alone, so no sale is listed twice.
  std::string lista;
  for (size_t i = 0; i < r.size(); ++i) lista += (i ? ", :v" : ":v") + std::to_string(i);
  db::Query n(*ctx.Leitura);
  n.SetSQL("select nof_origem_id, nof_idpk, nof_numero, nof_qrcode_link, nof_status from nfce where nof_origem = 1 and "
           "nof_origem_id in (" + lista + ")");
  for (size_t i = 0; i < r.size(); ++i) n.ParamByName("v" + std::to_string(i)).SetValue(db::Value(r[i].VendaIdpk));
  if (c.Planos) c.Planos->push_back(db::StatementPlan(*n.GetConnection(), n.SQL()));
  n.Open();
  struct TEscolhida { long long idpk = 0; bool autorizada = false; QString numero, link; int status = 0; };
  std::map<QString, TEscolhida> escolhidas;
  for (n.First(); !n.Eof(); n.Next()) {
    TEscolhida e;
    e.idpk = n.FieldByName("nof_idpk").AsLargeInt();
    e.status = n.FieldByName("nof_status").IsNull() ? 0 : n.FieldByName("nof_status").AsInteger();
    e.autorizada = e.status == 3;
    e.numero = QString::fromStdString(n.FieldByName("nof_numero").AsString()).trimmed();
    e.link = QString::fromStdString(n.FieldByName("nof_qrcode_link").AsString());
    auto [it, nova] = escolhidas.emplace(QString::fromStdString(n.FieldByName("nof_origem_id").AsString()).trimmed(), e);
    if (!nova && (e.autorizada > it->second.autorizada || (e.autorizada == it->second.autorizada && e.idpk > it->second.idpk)))
      it->second = e;
  }
  for (TDadosVenda& d : r) {
    const auto it = escolhidas.find(d.VendaIdpk);
    if (it == escolhidas.end() || it->second.idpk == 0) continue;
    d.TemNfce = true;
    d.NfceIdpk = QString::number(it->second.idpk);
    d.NumeroNfce = it->second.numero;
    d.LinkNfce = it->second.link;
    d.TemErro = it->second.status == 2 || it->second.status == 5;
  }
  return r;
}

std::vector<TTotalizadorVenda> BuscarTotalizadoresVendas(sale::ContextoVenda& ctx, const TConsultaVendas& c) {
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

}  // namespace kv::backoffice
