#include "backoffice/gerencial.h"

#include <cmath>

#include "core/arredondamento.h"
#include "core/db/update_db.h"

namespace kv::backoffice {

namespace {

long long Centavos(db::Query& q, const char* campo) {
  return q.FieldByName(campo).IsNull() ? 0 : std::llround(q.FieldByName(campo).AsFloat() * 100.0);
}

TCondicaoSql Condicao(const TConsultaGerencial& c) {
  TCondicaoSql w;
  bool ok = false;
  const long long empresa = c.EmpresaIdpk.trimmed().toLongLong(&ok);
  w.E("ven.ven_empresa_idpk = :empresa", {{"empresa", db::Value(ok ? empresa : 0LL)}});
  w.E("ven.ven_tipo = 'venda'");
  if (c.SomenteDoVendedor) {
    const long long usuario = c.UsuarioIdpk.trimmed().toLongLong(&ok);
    w.E("(ven.ven_vendedor_idpk = :usuario or ven.ven_vendedor_idpk is null)", {{"usuario", db::Value(ok ? usuario : 0LL)}});
  }
  w.E("ven.ven_data between :de and :ate", {{"de", db::Value(c.Filtro.De)}, {"ate", db::Value(c.Filtro.Ate)}});
  const long long vendedor = c.Filtro.VendedorIdpk.trimmed().toLongLong(&ok);
  if (ok) w.E("ven.ven_vendedor_idpk = :vendedor", {{"vendedor", db::Value(vendedor)}});
  return w;
}

// The payment forms of the period's finished (first) and cancelled (second) sales, from one pass
// that starts at the period's sales ("+ 0" keeps the engine from walking every payment line and
// looking its sale up instead).
std::pair<std::vector<TFormaGerencial>, std::vector<TFormaGerencial>> Formas(sale::ContextoVenda& ctx, const TConsultaGerencial& c) {
  TCondicaoSql w = Condicao(c);
  w.E("ven.ven_status in ('Finalizada', 'Cancelada')");
  db::Query q(*ctx.Leitura);
  q.SetSQL("select ven.ven_status, vfp.vfp_forma_pagamento_descricao as forma_pagamento, sum(vfp.vfp_forma_pagamento_valor) as "
           "valor_total from venda ven join venda_forma_pagamento vfp on vfp.vfp_venda_idpk = ven.ven_idpk + 0 and vfp.situacao = 'A' "
           "where " + w.sql + " group by ven.ven_status, vfp.vfp_forma_pagamento_descricao "
           "order by ven.ven_status, vfp.vfp_forma_pagamento_descricao");
  VincularCondicao(q, w);
  if (c.Planos) c.Planos->push_back(db::StatementPlan(*q.GetConnection(), q.SQL()));
  q.Open();
  std::pair<std::vector<TFormaGerencial>, std::vector<TFormaGerencial>> r;
  for (q.First(); !q.Eof(); q.Next())
    (q.FieldByName("ven_status").AsString() == "Cancelada" ? r.second : r.first)
        .push_back({QString::fromStdString(q.FieldByName("forma_pagamento").AsString()), Centavos(q, "valor_total")});
  return r;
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
  const TCondicaoSql w = Condicao(c);
  db::Query q(*ctx.Leitura);
  q.SetSQL("select ven.ven_status, count(*) as qtde, sum(ven.ven_valor_total) as valor_total from venda ven where " + w.sql +
           " group by ven.ven_status");
  VincularCondicao(q, w);
  if (c.Planos) c.Planos->push_back(db::StatementPlan(*q.GetConnection(), q.SQL()));
  q.Open();
  for (q.First(); !q.Eof(); q.Next()) {
    const int n = q.FieldByName("qtde").AsInteger();
    const long long v = Centavos(q, "valor_total");
    if (q.FieldByName("ven_status").AsString() == "Cancelada") {
      e.QtdeCanceladas += n;
      e.CanceladoCentavos += v;
    } else {
      // Every other status ("Pendente" too) is a sale of the period.
      e.QtdeVendas += n;
      e.VendidoCentavos += v;
    }
  }
  if (e.QtdeVendas > 0 && e.VendidoCentavos > 0)
    e.TicketMedioCentavos = std::llround(core::ArredondarABNT(static_cast<double>(e.VendidoCentavos) / 100.0 / e.QtdeVendas, 2) * 100.0);
  const auto comResto = [](std::vector<TFormaGerencial> formas, long long total) {
    long long soma = 0;
    for (const auto& f : formas) soma += f.Centavos;
    if (total - soma >= 1) formas.push_back({QStringLiteral("Sem forma de pagamento"), total - soma});
    return formas;
  };
  auto [finalizadas, canceladas] = Formas(ctx, c);
  e.Formas = comResto(std::move(finalizadas), e.VendidoCentavos);
  // No cancelled line at all: no cancelled list (nor its remainder).
  if (!canceladas.empty()) e.FormasCanceladas = comResto(std::move(canceladas), e.CanceladoCentavos);
  return e;
}

printing::TFiltroGerencial FiltroRelatorios(const TConsultaGerencial& c) {
  printing::TFiltroGerencial f;
  f.DataInicio = c.Filtro.De;
  f.DataFim = c.Filtro.Ate;
  bool ok = false;
  const long long vendedor = c.Filtro.VendedorIdpk.trimmed().toLongLong(&ok);
  if (ok && !c.SomenteDoVendedor) f.VendedorIdpk = std::to_string(vendedor);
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
      auto layout = std::make_shared<printing::TFrmImpressaoGerencial>(ctx, completo);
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
