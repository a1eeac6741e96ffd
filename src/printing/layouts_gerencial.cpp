/*
 * Builds the sales report of a period twice from one reading of the database: first as a drawn
 * page, then as tag text for the receipt printer. GerarPdf reads the sales and the payment forms
 * into vectors, adds up the totals in whole cents, draws the page and then hands the same rows to
 * GerarImpressaoTexto. The totals are members shared by both outputs, so the text depends on
 * GerarPdf having filled them. completo_ chooses between the list of sales and the summary. A
 * section that fails to read is reported without stopping the others, whereas a failure while
 * drawing the page leaves the text unwritten.
 */
#include "printing/layouts_gerencial.h"

#include <cmath>

#include "core/formatacao.h"
#include "core/formato_br.h"
#include "printing/layout_util.h"

namespace kv::printing {

using namespace layout;

namespace {

// Rounds to the nearest cent instead of cutting off: 19.99 * 100 is held as 1998.9999999999998,
// which a plain cast would turn into 1998 and llround turns into 1999.
long long Centavos(double v) { return std::llround(v * 100.0); }
// For display only; sums and comparisons stay in whole cents, where they are exact.
double Reais(long long c) { return static_cast<double>(c) / 100.0; }

// The scope of every query: the open company, the user's own sales under a partial permission, the
// period and the chosen seller, all bound.
std::string Escopo(const TContextoImpressao& ctx, const TFiltroGerencial& f) {
  // Returns only conditions that begin with "and", so it must follow an existing where clause and
  // come before any group by. Abrir binds its parameters under the same tests; a condition added
  // here needs its binding there.
  std::string s;
  // Sales without a seller stay visible to a user with partial permission. The chosen seller below
  // is a further "and", so such a user who picks another seller gets no rows.
  if (ctx.GerencialParcial) s += "\nand ((ven_vendedor_idpk = :usuario) or (ven_vendedor_idpk is null))";
  // Both ends are included: the same date as start and end gives the sales of that one day.
  s += "\nand ((ven_data >= :inicio) and (ven_data <= :fim))";
  if (!f.VendedorIdpk.empty()) s += "\nand (ven_vendedor_idpk = :vendedor)";
  return s;
}

// Opens a query whose text holds :empresa and the conditions of Escopo. The optional parameters
// are bound only when Escopo wrote them, and all of them before Open. The caller owns the result
// and starts reading at the current row, calling Next only after using it.
std::unique_ptr<kv::db::Query> Abrir(const TContextoImpressao& ctx, const TFiltroGerencial& f, const std::string& sql) {
  auto q = Consulta(ctx, sql);
  BindId(*q, "empresa", ctx.EmpresaIdpk);
  if (ctx.GerencialParcial) BindId(*q, "usuario", ctx.UsuarioIdpk);
  q->ParamByName("inicio").SetValue(kv::db::Value(f.DataInicio));
  q->ParamByName("fim").SetValue(kv::db::Value(f.DataFim));
  if (!f.VendedorIdpk.empty()) BindId(*q, "vendedor", f.VendedorIdpk);
  q->Open();
  return q;
}

using Forma = TLinhaFormaGerencial;

// The values are summed as stored (two decimal places). Cast to real (a 32-bit float, about seven
// digits) a payment of 2.000.000,01 would be totalled as 2.000.000,00: cents lost on large amounts.
// The rows are taken into `r` as they are read: a read that fails part-way keeps the rows before it.
void Formas(const TContextoImpressao& ctx, const TFiltroGerencial& f, const char* status, std::vector<Forma>& r,
            const std::function<void(const std::string&, int)>& aoLer) {
  // The status becomes part of the SQL text instead of a bound parameter, so it must be a fixed
  // literal, as the two calls in GerarPdf pass. The where clause tests columns of venda, so a
  // payment without its sale drops out in spite of the outer join.
  auto q = Abrir(ctx, f,
                 std::string("select vfp_forma_pagamento_descricao as forma_pagamento, count(*) as qtde_lancamentos, "
                             "sum(vfp_forma_pagamento_valor) as valor_total from venda_forma_pagamento vfp left outer "
                             "join venda on ven_idpk = vfp.vfp_venda_idpk where (ven_empresa_idpk = :empresa) and "
                             "(vfp.situacao = 'A') and (ven_tipo = 'venda') and (ven_status = '") +
                     status + "')" + Escopo(ctx, f) +
                     "\ngroup by vfp_forma_pagamento_descricao order by vfp_forma_pagamento_descricao");
  for (int i = 0; !q->Eof(); q->Next(), ++i) {
    // Called with the row's index from 0 before the row is stored: if the callback throws, this
    // row is left out and the earlier ones remain in r.
    if (aoLer) aoLer(status, i);
    r.push_back({QString::fromStdString(Txt(*q, "forma_pagamento")).toUpper().toStdString(),
                 Centavos(Num(*q, "valor_total"))});
  }
}

using Venda = TLinhaVendaGerencial;

// Row: one sale of the complete report's list (number, date and time, customer, value); a cancelled
// sale in a smaller font, struck through.
struct TFrmImpressaoGerencialVenda {
  static void Desenhar(TMontadorPagina& m, const Venda& v) {
    const int t = v.cancelada ? 9 : 11;
    const bool r = v.cancelada;
    // The widths 32, 65, 0 and 48 repeat those of the heading row in GerarPdf; change both
    // together or the columns no longer line up.
    m.Linha({{Q(v.numero), 32, Qt::AlignLeft | Qt::AlignTop, t, false, false, 0, false, true, r},
             {Q(v.dataHora), 65, Qt::AlignHCenter | Qt::AlignTop, t, false, false, 0, false, true, r},
             {Q(v.cliente), 0, Qt::AlignLeft | Qt::AlignTop, t, false, true, 0, false, true, r, 1},
             {Q(Valor(Reais(v.valor))), 48, Qt::AlignRight | Qt::AlignTop, t, false, false, 0, false, true, r}},
            13);
  }
};

// Row: one payment form (description left, value right in 104) with a thin solid line along its bottom.
struct TFrmImpressaoFormaPgto {
  static void Desenhar(TMontadorPagina& m, const std::string& descricao, long long centavos) {
    m.Linha({{Q(descricao), 0, Qt::AlignLeft, 10}, {Q(Moeda(Reais(centavos))), 104, Qt::AlignRight, 10}}, 12);
    m.LinhaSolida();
  }
};

}  // namespace

void TFrmImpressaoGerencial::GerarPdf(const TFiltroGerencial& filtro) {
  // Everything from a previous call is cleared first. The totals are built with +=, so without
  // this a second call on the same object would add to the first one's figures.
  Pagina = TPagina();
  MmTexto.clear();
  Vendido = Cancelado = FormasVendido = FormasCancelado = 0;
  QtdeVendas = 0;
  const std::string msg = completo_ ? "Não foi possível gerar a impressão completa do gerencial!"
                                    : "Não foi possível gerar a impressão resumida do gerencial!";
  const std::string tag = completo_ ? "GerarPdf/GerencialCompleto" : "GerarPdf/GerencialResumido";
  const auto& e = Ctx.EmpresaImpressao;
  const std::string agora = Ctx.Agora.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")).toStdString();
  const std::string periodo = "de " + filtro.DataInicio.toString(QStringLiteral("dd/MM/yyyy")).toStdString() + " até " +
                              filtro.DataFim.toString(QStringLiteral("dd/MM/yyyy")).toStdString();
  std::vector<Venda> vendas;
  std::vector<Forma> formas, canceladas;
  // Each flag turns true only after its query was read to the end, which tells a finished reading
  // from one that stopped half-way with some rows kept.
  bool okVendas = false, okFormas = false, okCanceladas = false;
  // Each section reads under its own guard: a failed one is reported and the next still runs.
  try {
    // The summary reads the totals (`QrTotais`), the complete report every sale (`QrVendas`).
    std::unique_ptr<kv::db::Query> QrTotais, QrVendas;
    // A reference to whichever pointer applies, so one loop serves both reports. Both select lists
    // must keep ven_valor_total and ven_status; the other columns are read only for the complete
    // report.
    auto& q = completo_ ? QrVendas : QrTotais;
    q = Abrir(Ctx, filtro,
                   std::string(completo_ ? "select ven_numero, ven_data, ven_hora, ven_valor_total, ven_status, "
                                           "ven_cliente_nome from venda"
                                         : "select ven_valor_total, ven_status from venda") +
                       " where (ven_empresa_idpk = :empresa) and (ven_tipo = 'venda')" + Escopo(Ctx, filtro));
    for (; !q->Eof(); q->Next()) {
      Venda v;
      v.valor = Centavos(Num(*q, "ven_valor_total"));
      // The comparison is exact, and any status other than "Cancelada" adds to Vendido.
      v.cancelada = Txt(*q, "ven_status") == "Cancelada";
      (v.cancelada ? Cancelado : Vendido) += v.valor;
      if (completo_) {
        v.numero = Txt(*q, "ven_numero");
        const auto& d = q->FieldByName("ven_data");
        const auto& h = q->FieldByName("ven_hora");
        // A null date or time leaves its half blank but keeps the space between them, as in "05/03
        // " for a sale without a time.
        v.dataHora = (d.IsNull() ? std::string() : d.AsDate().toString(QStringLiteral("dd/MM")).toStdString()) + " " +
                     (h.IsNull() ? std::string() : h.AsTime().toString(QStringLiteral("HH:mm:ss")).toStdString());
        const std::string nome = MaiusculasAZ(Txt(*q, "ven_cliente_nome"));
        // Trimming serves only the test: a name of nothing but spaces counts as missing, while a
        // real name keeps its spaces.
        v.cliente = QString::fromStdString(nome).trimmed().isEmpty() ? "SEM CONSUMIDOR" : nome;
      }
      vendas.push_back(std::move(v));
    }
    // Counts cancelled sales too, and stays 0 when the reading fails part-way.
    QtdeVendas = static_cast<int>(vendas.size());
    okVendas = true;
  } catch (const std::exception& ex) {
    ReportarFalha(msg, ex, tag + (completo_ ? "/Vendas" : "/TotalVendido"));
  }
  try {
    Formas(Ctx, filtro, "Finalizada", formas, AoLerFormaPgto);
    okFormas = true;
  } catch (const std::exception& ex) {
    ReportarFalha(msg, ex, tag + "/TotalFormaPgto");
  }
  // Outside the guard on purpose of the rows kept: forms read before a failure are still printed,
  // so they are summed as well.
  for (const auto& f : formas) FormasVendido += f.valor;
  try {
    Formas(Ctx, filtro, "Cancelada", canceladas, AoLerFormaPgto);
    okCanceladas = true;
  } catch (const std::exception& ex) {
    ReportarFalha(msg, ex, tag + (completo_ ? "/TotalFormaPgtoCanc" : "/TotalFormaPgtoCancelada"));
  }
  for (const auto& f : canceladas) FormasCancelado += f.valor;
  // The remainder rows only from a cent: an exact comparison of float sums gives a spurious "R$ 0,00" row.
  const long long restoVendido = Vendido - FormasVendido, restoCancelado = Cancelado - FormasCancelado;

  try {
    TMontadorPagina m(Pagina);
    if (completo_) Pagina.Largura = 300;
    BlocoEmpresa(m, e, false);
    m.Espaco(3);
    m.Espaco(2);
    m.Tracejado();
    // The Y from which this block's height is measured. Here it is taken after the dashed line;
    // the blocks below take it before, so their line counts as part of the block.
    double topo = m.Y();
    m.RotuloValor(QStringLiteral("Operador:"), Q(Ctx.Operador), 113, 12, false, 13);
    m.RotuloValor(QStringLiteral("Impressão:"), Q(agora), 113, 12, false, 14);
    m.CompletarBloco(topo, 29);
    m.Espaco(2);
    topo = m.Y();
    m.Tracejado();
    m.Texto(completo_ ? QStringLiteral("Vendas por periodo") : QStringLiteral("Totais das vendas por periodo"), 13, true,
            Qt::AlignHCenter, 19, false);
    m.Texto(Q(periodo), 12, true, Qt::AlignHCenter, 19, false);
    m.CompletarBloco(topo, 40);
    if (completo_) {
      m.Tracejado();
      m.Linha({{QStringLiteral("Nº VEN"), 32, Qt::AlignLeft, 11, true},
               {QStringLiteral("DATA/HORA"), 65, Qt::AlignHCenter, 11, true},
               {QStringLiteral("CLIENTE"), 0, Qt::AlignLeft, 11, true},
               {QStringLiteral("VALOR"), 48, Qt::AlignRight, 11, true}},
              14);
      // With no sales, a blank gap takes the place of the rows under the heading.
      if (vendas.empty()) m.Espaco(12);
      for (const auto& v : vendas) TFrmImpressaoGerencialVenda::Desenhar(m, v);
    }
    topo = m.Y();
    m.Tracejado();
    m.Espaco(1);
    if (!completo_) {
      m.Texto(QStringLiteral("RESUMO"), 12, false, Qt::AlignHCenter, 14, false);
      m.Tracejado(1);
    }
    m.Espaco(2);
    // After a failed reading the page shows fixed zeros, so that a half-read sum does not pass for
    // the total.
    m.RotuloValor(QStringLiteral("Cancelamentos:"), Q(okVendas ? (completo_ ? Valor(Reais(Cancelado)) : Moeda(Reais(Cancelado))) : "($) 0,00"), 182, 12, false, 12);
    m.RotuloValor(QStringLiteral("Vendido:"), Q(okVendas ? Moeda(Reais(Vendido)) : "0,00"), 182, 13, true,
                  completo_ ? 15 : 14);
    m.CompletarBloco(topo, completo_ ? 32 : 45);
    m.Tracejado();
    m.Espaco(1);
    m.Texto(QStringLiteral("Formas de pagamento"), 13, true, Qt::AlignHCenter, completo_ ? 12 : 13, false);
    auto linhaForma = [&](const std::string& d, long long v) { TFrmImpressaoFormaPgto::Desenhar(m, d, v); };
    for (const auto& f : formas) linhaForma(f.descricao, f.valor);
    // A block read only in part keeps its rows but no remainder: the forms not read would show as "without form".
    if (okFormas && restoVendido >= 1) linhaForma("SEM FORMA DE PAGAMENTO", restoVendido);
    m.Espaco(2);
    // The page prints this heading even when no cancelled form follows; the text leaves it out in
    // that case.
    m.Texto(QStringLiteral("CANCELADAS"), 11, true, Qt::AlignLeft, 12, false);
    for (const auto& f : canceladas) linhaForma(f.descricao, f.valor);
    // Cancelado of 15000 with forms adding up to 12000 leaves 3000, a row of 30,00. Forms that
    // equal or exceed the sales give no row.
    if (okCanceladas && restoCancelado >= 1) linhaForma("SEM FORMA DE PAGAMENTO", restoCancelado);
    m.Espaco(2);
    Rodape(m, 10, completo_ ? 47 : 45);
  } catch (const std::exception& ex) {
    ReportarFalha(msg, ex, tag);
    return;
  }

  // Reached only when the page was drawn. The same rows, time and period are passed on, so the
  // text does not query again.
  GerarImpressaoTexto(vendas, formas, canceladas, okFormas, okCanceladas, agora, periodo);
}

void TFrmImpressaoGerencial::GerarImpressaoTexto(const std::vector<TLinhaVendaGerencial>& QrVendas,
                                                 const std::vector<TLinhaFormaGerencial>& QrTotalFormaPgto,
                                                 const std::vector<TLinhaFormaGerencial>& QrTotalFormaPgtoCanc,
                                                 bool okFormas, bool okCanceladas, const std::string& agora,
                                                 const std::string& periodo) {
  const std::string msg = completo_ ? "Não foi possível gerar a impressão completa do gerencial!"
                                    : "Não foi possível gerar a impressão resumida do gerencial!";
  const std::string tag = completo_ ? "GerarPdf/GerencialCompleto" : "GerarPdf/GerencialResumido";
  const auto& e = Ctx.EmpresaImpressao;
  TMemo& t = MmTexto;
  // Runs the optional hook with the section's tag. It is called inside each section's guard, so an
  // exception from the hook skips that section's body and is reported under its tag.
  const auto Secao = [this](const std::string& tagSecao) {
    if (AoIniciarSecaoTexto) AoIniciarSecaoTexto(tagSecao);
  };
  // The text's sections each under their own guard, as the page's: a failed one is reported and the
  // next still runs.
  const std::string msgTexto = completo_ ? "Não foi possível gerar a impressão completa do gerencial (texto)!"
                                         : "Não foi possível gerar a impressão resumida do gerencial (texto)!";
  const std::string tagTexto = completo_ ? "GerarPdf/GerencialCompleta/Texto" : "GerarPdf/GerencialResumido/Texto";
  // Written out in full because its complete form says "GerencialCompleto" where tagTexto says
  // "GerencialCompleta"; it cannot be built from tagTexto.
  const std::string tagTextoCanc = completo_ ? "GerarPdf/GerencialCompleto/Texto/TotalFormaPgtoCanc"
                                             : "GerarPdf/GerencialResumido/Texto/TotalFormaPgtoCanc";
  // The outer guard covers what lies outside the sections: heading, footer and accent removal. A
  // failure there ends the text, and the lines already added remain.
  try {
    LinhasEmpresa(t, e);
    t.push_back("</linha_simples>");
    colunas::AlinharTextoEsquerdaDireita("Vendedor:", Esc(Ctx.Operador), "", "", t);
    colunas::AlinharTextoEsquerdaDireita("Data:", agora, "", "", t);
    t.push_back("</linha_simples>");
    // Shared by both reports, but the summary calls it inside its section's guard and the complete
    // report outside, where a failure reaches the outer guard.
    auto totais = [&] {
      colunas::AlinharTextoEsquerdaDireita("Cancelamentos:", Valor(Reais(Cancelado)), "", "", t);
      colunas::AlinharTextoEsquerdaDireita("Vendido:", Moeda(Reais(Vendido)), "<n>", "</n>", t);
      t.push_back("</linha_simples>");
    };
    if (completo_) {
      // The bold tag opens on the title's line and closes on the period's, so these two entries
      // must stay together and in this order.
      t.insert(t.end(), {"<n>Vendas por periodo", periodo + "</n>", "</linha_simples>"});
      try {
        Secao(tagTexto + "/Vendas");
        // The column heading is written only when at least one sale follows it.
        if (!QrVendas.empty()) {
          t.push_back("<n>" + colunas::CriarCabecalhoItensGerencial() + "</n>");
          for (const auto& v : QrVendas)
            colunas::LinhaItemGerencial(Esc(v.numero), v.dataHora, Esc(v.cliente), Valor(Reais(v.valor)), v.cancelada, t);
        }
      } catch (const std::exception& ex) {
        ReportarFalha(msgTexto, ex, tagTexto + "/Vendas");
      }
      t.push_back("</linha_simples>");
      totais();  // written also when the sales section failed
    } else {
      t.insert(t.end(), {"<n>Totais das vendas por periodo", periodo + "</n>", "</linha_simples>", "<n>RESUMO</n>"});
      try {
        Secao(tagTexto + "/TotalVendido");
        totais();
      } catch (const std::exception& ex) {
        ReportarFalha(msgTexto, ex, tagTexto + "/TotalVendido");
      }
    }
    auto linhaForma = [&](const std::string& d, long long v) {
      colunas::AlinharTextoEsquerdaDireita(Esc(d), Moeda(Reais(v)), "<s>", "</s>", t);
    };
    try {
      Secao(tagTexto + "/TotalFormaPgto");
      t.push_back("</ce><n>Formas de pagamento</n>");
      for (const auto& f : QrTotalFormaPgto) linhaForma(f.descricao, f.valor);
      // The same remainder and conditions as on the page, under another label: a difference of 0
      // cents adds nothing, 1 cent already adds a row.
      if (okFormas && Vendido - FormasVendido >= 1) linhaForma("BONIFICAÇÃO/SEM FORMA PGTO", Vendido - FormasVendido);
    } catch (const std::exception& ex) {
      ReportarFalha(msgTexto, ex, tagTexto + "/TotalFormaPgto");
    }
    try {
      Secao(tagTextoCanc);
      // Heading, rows and remainder all depend on at least one cancelled form having been read.
      if (!QrTotalFormaPgtoCanc.empty()) {
        t.push_back("</ae><n>CANCELADAS</n>");
        for (const auto& f : QrTotalFormaPgtoCanc) linhaForma(f.descricao, f.valor);
        if (okCanceladas && Cancelado - FormasCancelado >= 1) linhaForma("BONIFICAÇÃO/SEM FORMA PGTO", Cancelado - FormasCancelado);
      }
    } catch (const std::exception& ex) {
      ReportarFalha(msgTexto, ex, tagTextoCanc);
    }
    // The cut comes last, after the footer, so that nothing is left to print beyond it.
    t.insert(t.end(), {"", "</ae>" + std::string(kRodapeImpressao), "</corte_total>"});
    // Done once over the finished text, so labels above may be written with accents: "BONIFICAÇÃO"
    // goes out as "BONIFICACAO". A line added after this loop would keep its accents.
    for (auto& l : t) l = kv::core::SubstituirCaracteresAcentuados(l);
  } catch (const std::exception& ex) {
    ReportarFalha(msg, ex, tag + "/Texto");
  }
}

}  // namespace kv::printing
