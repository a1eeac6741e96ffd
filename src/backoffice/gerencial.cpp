#include "backoffice/gerencial.h"

#include <cmath>

#include "core/arredondamento.h"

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

std::vector<TFormaGerencial> Formas(sale::ContextoVenda& ctx, const TConsultaGerencial& c, bool canceladas) {
  TCondicaoSql w = Condicao(c);
  w.E(canceladas ? "ven.ven_status = 'Cancelada'" : "ven.ven_status = 'Finalizada'");
  db::Query q(*ctx.Leitura);
  q.SetSQL("select vfp.vfp_forma_pagamento_descricao as forma_pagamento, sum(vfp.vfp_forma_pagamento_valor) as valor_total "
           "from venda_forma_pagamento vfp join venda ven on ven.ven_idpk = vfp.vfp_venda_idpk where vfp.situacao = 'A' and " +
           w.sql + " group by vfp.vfp_forma_pagamento_descricao order by vfp.vfp_forma_pagamento_descricao");
  VincularCondicao(q, w);
  q.Open();
  std::vector<TFormaGerencial> r;
  for (q.First(); !q.Eof(); q.Next())
    r.push_back({QString::fromStdString(q.FieldByName("forma_pagamento").AsString()), Centavos(q, "valor_total")});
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
  e.Formas = comResto(Formas(ctx, c, false), e.VendidoCentavos);
  // No cancelled line at all: no cancelled list (nor its remainder).
  const auto canceladas = Formas(ctx, c, true);
  if (!canceladas.empty()) e.FormasCanceladas = comResto(canceladas, e.CanceladoCentavos);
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
