#include "backoffice/gerencial.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>

#include "core/arredondamento.h"
#include "core/db/update_db.h"

namespace kv::backoffice {

namespace {

long long Centavos(db::Query& q, const char* campo) {
  return q.FieldByName(campo).IsNull() ? 0 : std::llround(q.FieldByName(campo).AsFloat() * 100.0);
}

bool Cancelada(const std::string& status) { return QString::fromStdString(status).trimmed() == QStringLiteral("Cancelada"); }

// The seller conditions of the statistics over a seller column: the partial right (own sales and
// those without a seller) and the filter's seller (a text that is not a number filters nothing).
void CondicaoVendedor(TCondicaoSql& w, const TConsultaGerencial& c, const std::string& coluna) {
  bool ok = false;
  if (c.SomenteDoVendedor) {
    const long long usuario = c.UsuarioIdpk.trimmed().toLongLong(&ok);
    w.E("(" + coluna + " = :usuario or " + coluna + " is null)", {{"usuario", db::Value(ok ? usuario : 0LL)}});
  }
  const long long vendedor = c.Filtro.VendedorIdpk.trimmed().toLongLong(&ok);
  if (ok) w.E(coluna + " = :vendedor", {{"vendedor", db::Value(vendedor)}});
}

long long EmpresaConsultada(const TConsultaGerencial& c) {
  bool ok = false;
  const long long empresa = c.EmpresaIdpk.trimmed().toLongLong(&ok);
  return ok ? empresa : 0;
}

// The period's sales from `de` to `ate`.
TCondicaoSql Condicao(const TConsultaGerencial& c, const QDate& de, const QDate& ate) {
  TCondicaoSql w;
  w.E("ven.ven_empresa_idpk = :empresa", {{"empresa", db::Value(EmpresaConsultada(c))}});
  w.E("ven.ven_tipo = 'venda'");
  CondicaoVendedor(w, c, "ven.ven_vendedor_idpk");
  w.E("ven.ven_data between :de and :ate", {{"de", db::Value(de)}, {"ate", db::Value(ate)}});
  return w;
}

// The sales with their active payment lines, as both the statistics and the day summaries read them
// ("+ 0" keeps the engine from walking every payment line and looking its sale up instead).
constexpr const char* kVendasComPagamentos =
    " from venda ven join venda_forma_pagamento vfp on vfp.vfp_venda_idpk = ven.ven_idpk + 0 and vfp.situacao = 'A' ";

// What the statistics add up, from the day summaries and from the sales themselves.
struct TSomas {
  // The run's sales count and gross value, its cancelled count and cancelled value (cents).
  int qtdeVendas = 0, qtdeVendasCanc = 0;
  long long totalVendido = 0, totalCancelado = 0;
  std::map<QString, long long> Formas, FormasCanceladas;  // by description, in its order

  void Venda(const std::string& status, int qtde, long long centavos) {
    if (Cancelada(status)) {
      qtdeVendasCanc += qtde;
      totalCancelado += centavos;
    } else {
      // Every other status ("Pendente" too) is a sale of the period.
      qtdeVendas += qtde;
      totalVendido += centavos;
    }
  }
  void Forma(const std::string& status, const std::string& forma, long long centavos) {
    (Cancelada(status) ? FormasCanceladas : Formas)[QString::fromStdString(forma)] += centavos;
  }
};

void Plano(const TConsultaGerencial& c, db::Query& q) {
  if (c.Planos) c.Planos->push_back(db::StatementPlan(*q.GetConnection(), q.SQL()));
}

void BuscarTotaisFormaPagamento(sale::ContextoVenda& ctx, const TConsultaGerencial& c, const QDate& de, const QDate& ate,
                                TSomas& s);

// The sales and the payment forms of the finished and cancelled sales from `de` to `ate`, read from
// the sales.
void SomarVendas(sale::ContextoVenda& ctx, const TConsultaGerencial& c, const QDate& de, const QDate& ate, TSomas& s) {
  const TCondicaoSql w = Condicao(c, de, ate);
  db::Query q(*ctx.Leitura);
  // One row, no sort: the states are told apart by the sums themselves.
  q.SetSQL("select count(iif(ven.ven_status = 'Cancelada', 1, null)) as qtde_canceladas, "
           "sum(iif(ven.ven_status = 'Cancelada', ven.ven_valor_total, 0)) as canceladas, "
           "count(iif(ven.ven_status = 'Cancelada', null, 1)) as qtde_vendas, "
           "sum(iif(ven.ven_status = 'Cancelada', 0, ven.ven_valor_total)) as vendas from venda ven where " + w.sql);
  VincularCondicao(q, w);
  Plano(c, q);
  q.Open();
  if (!q.Eof()) {
    s.Venda("Finalizada", q.FieldByName("qtde_vendas").AsInteger(), Centavos(q, "vendas"));
    s.Venda("Cancelada", q.FieldByName("qtde_canceladas").AsInteger(), Centavos(q, "canceladas"));
  }
  BuscarTotaisFormaPagamento(ctx, c, de, ate, s);
}

// The payment forms' totals of the finished and of the cancelled sales from `de` to `ate`, both in one
// statement grouped by the sale's state.
void BuscarTotaisFormaPagamento(sale::ContextoVenda& ctx, const TConsultaGerencial& c, const QDate& de, const QDate& ate,
                                TSomas& s) {
  TCondicaoSql f = Condicao(c, de, ate);
  f.E("ven.ven_status in ('Finalizada', 'Cancelada')");
  db::Query p(*ctx.Leitura);
  p.SetSQL("select ven.ven_status, vfp.vfp_forma_pagamento_descricao as forma_pagamento, sum(vfp.vfp_forma_pagamento_valor) as "
           "valor_total" + std::string(kVendasComPagamentos) + "where " + f.sql + " group by ven.ven_status, vfp.vfp_forma_pagamento_descricao");
  VincularCondicao(p, f);
  Plano(c, p);
  p.Open();
  for (p.First(); !p.Eof(); p.Next())
    s.Forma(p.FieldByName("ven_status").AsString(), p.FieldByName("forma_pagamento").AsString(), Centavos(p, "valor_total"));
}

// Days before yesterday (by the engine's clock, the one the triggers use) are summed once into
// venda_resumo_dia and read from there until a change to that day's sales marks it again (see the
// schema's triggers). Sums again, in the write transaction, the days of the period up to the day
// before yesterday that are not summed or are marked, and adds the summaries of those days to `s`.
// Returns the last day so read (invalid when the period has none). Raises on a database error,
// with nothing kept.
QDate SomarResumos(sale::ContextoVenda& ctx, const TConsultaGerencial& c, TSomas& s) {
  QDate ate;
  ctx.ExecInTransaction([&] {
    db::Query q(*ctx.Escrita, ctx.TransacaoEscrita);
    q.Open("select current_date as hoje from rdb$database");
    const QDate limite = q.FieldByName("hoje").AsDate().addDays(-2);
    if (!limite.isValid() || c.Filtro.De > limite) return;
    ate = std::min(c.Filtro.Ate, limite);
    const long long empresa = EmpresaConsultada(c);
    const QDate de = c.Filtro.De;
    // A statement of the write transaction over the company's days from `inicio` to `fim`.
    const auto periodo = [&](const std::string& sql, const QDate& inicio, const QDate& fim) {
      auto x = std::make_unique<db::Query>(*ctx.Escrita, ctx.TransacaoEscrita);
      x->SetSQL(sql);
      x->ParamByName("empresa").SetValue(db::Value(empresa));
      x->ParamByName("de").SetValue(db::Value(inicio));
      x->ParamByName("ate").SetValue(db::Value(fim));
      return x;
    };
    const auto lerDias = [&](const std::string& sql) {
      std::set<QDate> dias;
      auto d = periodo(sql, de, ate);
      d->Open();
      for (d->First(); !d->Eof(); d->Next()) dias.insert(d->Fields(0).AsDate());
      return dias;
    };
    const std::set<QDate> somados = lerDias(
        "select vrd_data from venda_resumo_dia where vrd_empresa_idpk = :empresa and vrd_data between :de and :ate and vrd_tipo = 0");
    const std::set<QDate> marcados = lerDias(
        "select distinct vrp_data from venda_resumo_pendente where vrp_empresa_idpk = :empresa and vrp_data between :de and :ate");
    QDate a, b;
    for (QDate d = de; d <= ate; d = d.addDays(1))
      if (!somados.count(d) || marcados.count(d)) {
        if (!a.isValid()) a = d;
        b = d;
      }
    if (a.isValid()) {
      // The marks are taken out first: a change committed after this still finds its mark, and one
      // committed before is in the sums below.
      const auto dias = [&](const std::string& sql) { periodo(sql, a, b)->ExecSQL(); };
      dias("delete from venda_resumo_pendente where vrp_empresa_idpk = :empresa and vrp_data between :de and :ate");
      dias("delete from venda_resumo_dia where vrd_empresa_idpk = :empresa and vrd_data between :de and :ate");
      dias("insert into venda_resumo_dia (vrd_empresa_idpk, vrd_data, vrd_tipo, vrd_vendedor_idpk, vrd_status, vrd_qtde, vrd_valor) "
           "select ven_empresa_idpk, ven_data, 1, ven_vendedor_idpk, ven_status, count(*), coalesce(sum(ven_valor_total), 0) "
           "from venda where ven_empresa_idpk = :empresa and ven_tipo = 'venda' and ven_data between :de and :ate "
           "group by ven_empresa_idpk, ven_data, ven_vendedor_idpk, ven_status");
      dias("insert into venda_resumo_dia (vrd_empresa_idpk, vrd_data, vrd_tipo, vrd_vendedor_idpk, vrd_status, vrd_forma, vrd_qtde, "
           "vrd_valor) select ven.ven_empresa_idpk, ven.ven_data, 2, ven.ven_vendedor_idpk, ven.ven_status, "
           "vfp.vfp_forma_pagamento_descricao, count(*), coalesce(sum(vfp.vfp_forma_pagamento_valor), 0)" +
           std::string(kVendasComPagamentos) + "where ven.ven_empresa_idpk = :empresa and ven.ven_tipo = 'venda' and ven.ven_data between :de and :ate and "
           "ven.ven_status in ('Finalizada', 'Cancelada') "
           "group by ven.ven_empresa_idpk, ven.ven_data, ven.ven_vendedor_idpk, ven.ven_status, vfp.vfp_forma_pagamento_descricao");
      db::Query m(*ctx.Escrita, ctx.TransacaoEscrita);
      m.SetSQL("insert into venda_resumo_dia (vrd_empresa_idpk, vrd_data, vrd_tipo) values (:empresa, :dia, 0)");
      for (QDate d = a; d <= b; d = d.addDays(1)) {
        m.ParamByName("empresa").SetValue(db::Value(empresa));
        m.ParamByName("dia").SetValue(db::Value(d));
        m.ExecSQL();
      }
    }
    TCondicaoSql w;
    w.E("vrd_empresa_idpk = :empresa", {{"empresa", db::Value(empresa)}});
    w.E("vrd_data between :de and :ate", {{"de", db::Value(de)}, {"ate", db::Value(ate)}});
    w.E("vrd_tipo > 0");
    CondicaoVendedor(w, c, "vrd_vendedor_idpk");
    db::Query r(*ctx.Escrita, ctx.TransacaoEscrita);
    r.SetSQL("select vrd_tipo, vrd_status, vrd_forma, vrd_qtde, vrd_valor from venda_resumo_dia where " + w.sql);
    VincularCondicao(r, w);
    Plano(c, r);
    r.Open();
    for (r.First(); !r.Eof(); r.Next()) {
      const std::string status = r.FieldByName("vrd_status").AsString();
      if (r.FieldByName("vrd_tipo").AsInteger() == 1)
        s.Venda(status, r.FieldByName("vrd_qtde").AsInteger(), Centavos(r, "vrd_valor"));
      else
        s.Forma(status, r.FieldByName("vrd_forma").AsString(), Centavos(r, "vrd_valor"));
    }
  });
  return ate;
}

}  // namespace

TFiltroGerencialValores TFiltroGerencialValores::DeJson(const JsonValores& j, const QDate& hoje) {
  TFiltroGerencialValores f;
  f.VendedorIdpk = LerTexto(j, "cbbVendedor", "usu_idpk").trimmed();
  f.VendedorNome = LerTexto(j, "cbbVendedor", "usu_nome");
  f.De = QDate::fromString(LerTexto(j, "deData"), Qt::ISODate);
  f.Ate = QDate::fromString(LerTexto(j, "ateData"), Qt::ISODate);
  if (!f.De.isValid()) f.De = hoje;
  if (!f.Ate.isValid()) f.Ate = hoje;
  return f;
}

JsonValores TFiltroGerencialValores::ParaJson() const {
  JsonValores j = JsonValores::object();
  GravarVendedor(j, VendedorIdpk, VendedorNome);
  j["deData"] = De.toString(Qt::ISODate).toStdString();
  j["ateData"] = Ate.toString(Qt::ISODate).toStdString();
  return j;
}

TEstatisticasGerencial CalcularEstatisticas(sale::ContextoVenda& ctx, const TConsultaGerencial& c) {
  TEstatisticasGerencial e;
  if (!c.Filtro.De.isValid() || !c.Filtro.Ate.isValid() || c.Filtro.De > c.Filtro.Ate) return e;
  TSomas s;
  QDate de = c.Filtro.De;
  if (EmpresaConsultada(c) != 0 && ctx.Escrita && ctx.TransacaoEscrita) {
    try {
      const QDate ate = SomarResumos(ctx, c, s);
      if (ate.isValid()) de = ate.addDays(1);
    } catch (const std::exception& ex) {
      // The summaries are a shortcut: the sales themselves give the same figures.
      ctx.Registrar(ex, "CalcularEstatisticas", "frame.gerencial");
      s = TSomas();
      de = c.Filtro.De;
    }
  }
  if (de <= c.Filtro.Ate) SomarVendas(ctx, c, de, c.Filtro.Ate, s);
  e.QtdeVendas = s.qtdeVendas;
  e.VendidoCentavos = s.totalVendido;
  e.QtdeCanceladas = s.qtdeVendasCanc;
  e.CanceladoCentavos = s.totalCancelado;
  if (e.QtdeVendas > 0 && e.VendidoCentavos > 0)
    e.TicketMedioCentavos = std::llround(core::ArredondarABNT(static_cast<double>(e.VendidoCentavos) / 100.0 / e.QtdeVendas, 2) * 100.0);
  const auto comResto = [](const std::map<QString, long long>& formas, long long total) {
    std::vector<TFormaGerencial> r;
    long long soma = 0;
    for (const auto& [descricao, centavos] : formas) {
      r.push_back({descricao, centavos});
      soma += centavos;
    }
    // In whole cents: the remainder of sums of floating-point values showed a "R$ 0,00" card for a
    // fraction of a cent.
    if (total - soma >= 1) r.push_back({QStringLiteral("Sem forma de pagamento"), total - soma});
    return r;
  };
  e.Formas = comResto(s.Formas, e.VendidoCentavos);
  // No cancelled line at all: no cancelled list (nor its remainder).
  if (!s.FormasCanceladas.empty()) e.FormasCanceladas = comResto(s.FormasCanceladas, e.CanceladoCentavos);
  return e;
}

printing::TFiltroGerencial FiltroRelatorios(const TConsultaGerencial& c) {
  printing::TFiltroGerencial f;
  f.DataInicio = c.Filtro.De;
  f.DataFim = c.Filtro.Ate;
  bool ok = false;
  const long long vendedor = c.Filtro.VendedorIdpk.trimmed().toLongLong(&ok);
  if (ok) f.VendedorIdpk = std::to_string(vendedor);
  return f;
}

printing::TContextoImpressao ContextoRelatorios(printing::TContextoImpressao base, const TConsultaGerencial& c) {
  base.EmpresaIdpk = c.EmpresaIdpk.toStdString();
  base.UsuarioIdpk = c.UsuarioIdpk.toStdString();
  base.GerencialParcial = c.SomenteDoVendedor;
  return base;
}

printing::TListaDocumentos MontarRelatoriosGerencial(const printing::TContextoImpressao& ctx, const TConsultaGerencial& c,
                                                     const std::function<void(const std::exception&)>& falha) {
  printing::TListaDocumentos docs;
  const printing::TFiltroGerencial filtro = FiltroRelatorios(c);
  for (const bool completo : {false, true}) {
    try {
      std::shared_ptr<printing::TFrmImpressaoGerencial> layout;
      if (completo)
        layout = std::make_shared<printing::TFrmImpressaoGerencialCompleto>(ctx);
      else
        layout = std::make_shared<printing::TFrmImpressaoGerencialResumido>(ctx);
      layout->GerarPdf(filtro);
      docs.push_back(printing::NovoDocumento(layout, completo ? "Gerencial completo" : "Gerencial resumido",
                                             printing::TTipoImpressao::dtDocumentos));
    } catch (const std::exception& e) {
      if (falha) falha(e);
    }
  }
  return docs;
}

}  // namespace kv::backoffice
