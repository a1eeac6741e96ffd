/*
 * Builds the cash register closing reports (complete or summary, ordinary or blind) and the slip
 * of a single cash line, each as a drawn page and as receipt-printer tag text. GerarPdf drives
 * each of them: it reads the database, draws Pagina from top to bottom through TMontadorPagina and
 * then calls GerarImpressaoTexto, which fills MmTexto from the values already gathered. The
 * ordinary report sums cash lines into F, while the blind one takes its amounts from a JSON
 * document stored with the register. F, cabCaixa_, cabData_ and texto_ carry values from the page
 * step to the text step, so GerarPdf has to run first. Both steps catch their own exceptions and
 * hand them to ReportarFalha.
 */
#include "printing/layouts_caixa.h"

#include <cmath>

#include "core/arredondamento.h"
#include "core/formatacao.h"
#include "core/formato_br.h"
#include "printing/layout_util.h"

namespace kv::printing {

using namespace layout;
using Json = nlohmann::ordered_json;

namespace {

// The net column shows a negative net as its absolute value (the entries and exits beside it keep
// their signs).
std::string ValorLiquido(double v) { return Valor(std::fabs(v)); }

// Sums are held as four-decimal fixed point before the factor, as the reports add them.
double Fixo(double v) { return std::nearbyint(v * 10000.0) / 10000.0; }

// A negative (provisional) number prints as stored; any other is padded to six digits.
std::string NumeroCaixa(const std::string& numero) {
  // Text that is not a whole number also falls through to the padding. For example "-3" stays
  // "-3", while "42" becomes "000042".
  long long n = 0;
  if (kv::core::TryStrToInt64(numero, n) && n < 0) return std::to_string(n);
  return kv::core::CompletarZerosEsquerda(numero, 6);
}

std::string DataTexto(kv::db::Query& q, const std::string& campo) {
  // No row, no such column and a null date all give an empty text, so a heading can still be drawn
  // without a date.
  if (q.Eof() || !q.FindField(campo) || q.FieldByName(campo).IsNull()) return {};
  return q.FieldByName(campo).AsDate().toString(QStringLiteral("dd/MM/yyyy")).toStdString();
}

using Lancamento = TLancamentoCaixa;

// Row: one cash line of the complete reports (line on top).
struct TFrmImpressaoCaixaLancamento {
  static void Desenhar(TMontadorPagina& m, const Lancamento& l, double alturaLinha) {
    // The trimmed observation only decides whether it is shown; the text added is the untrimmed
    // one. "Sangria" with the observation "troco" prints as "SANGRIA - TROCO", and an observation
    // of blanks adds nothing, not even the dash.
    std::string d = MaiusculasAZ(l.descricao);
    if (!QString::fromStdString(l.observacao).trimmed().isEmpty()) d += " - " + MaiusculasAZ(l.observacao);
    m.Pontilhado();
    m.Linha({{Q(l.hora), 46, Qt::AlignLeft, 10},
             {Q(d), 0, Qt::AlignLeft, 10, false, true},
             {Q(Valor(l.valor)), 48, Qt::AlignRight, 10}},
            alturaLinha);
  }
};

// Row: one payment form of the table without balance impact, or its total (the same row, line at the
// bottom, Arial 11 regular).
struct TFrmImpressaoSemImpactoSaldo {
  // Returns the row's height; the total row is given the last name row's height.
  static double Desenhar(TMontadorPagina& m, const std::string& forma, double vendas, double receb, double estornos,
                         double liquido, double altura = 12) {
    // The net goes through ValorLiquido and so loses its sign on the page, while the three amounts
    // before it are printed as they come.
    const double h = m.Linha({{Q(forma), 0, Qt::AlignLeft, 11, false, true},
                              {Q(Valor(vendas)), 45, Qt::AlignRight, 11},
                              {Q(Valor(receb)), 45, Qt::AlignRight, 11},
                              {Q(Valor(estornos)), 45, Qt::AlignRight, 11},
                              {Q(ValorLiquido(liquido)), 45, Qt::AlignRight, 11}},
                             altura);
    m.Pontilhado();
    return h;
  }
};

// Row: one payment form of a blind closing with its informed, computed and difference amounts.
struct TFrmImpressaoFormaPgtoCego {
  static void Desenhar(TMontadorPagina& m, const std::string& nome, double a, double b, double c, bool negrito,
                       int tamanho, double rotulo = 93, double margem = 3) {
    // The label width doubles as a switch: at the default 93 the last amount has no right margin,
    // at any other width it takes the same margin as the other two. The header row built by
    // cabecalho3 applies the same test, so both must change together or the headings drift from
    // their columns.
    m.Linha({{Q(nome), rotulo, Qt::AlignLeft, tamanho, negrito, true},
             {Q(Valor(a)), 57, Qt::AlignRight, tamanho, negrito, false, margem},
             {Q(Valor(b)), 57, Qt::AlignRight, tamanho, negrito, false, margem},
             {Q(Valor(c)), 0, Qt::AlignRight, tamanho, negrito, false, rotulo == 93 ? 0 : margem}},
            12);
  }
};

// The cash-line list of the complete reports: page rows and, in the text, the header and lines.
void ListaLancamentosPagina(TMontadorPagina& m, const std::vector<Lancamento>& lancamentos, double alturaLinha) {
  m.Tracejado(2);
  m.Texto(QStringLiteral("LANÇAMENTOS DO CAIXA"), 12, true, Qt::AlignHCenter, 16, false);
  m.Tracejado(2);
  // The widths 46, 0 and 48 repeat those of TFrmImpressaoCaixaLancamento, which keeps each heading
  // over its column.
  m.Linha({{QStringLiteral("HORA"), 46, Qt::AlignLeft, 11, true},
           {QStringLiteral("DESCRICAO"), 0, Qt::AlignLeft, 11, true},
           {QStringLiteral("VALOR"), 48, Qt::AlignRight, 11, true}},
          14);
  for (const auto& l : lancamentos) TFrmImpressaoCaixaLancamento::Desenhar(m, l, alturaLinha);
}

// The text version leaves the observation out and prints hour, description and amount only. The
// description is stored text, so it passes through Esc to keep a bracket in it from being read as
// a tag; hour and amount are formatted by the program and need no escaping.
void LinhasLancamentosTexto(TMemo& memo, const std::vector<Lancamento>& lancamentos) {
  for (const auto& l : lancamentos)
    colunas::LinhaItemLancamentosFechamentoCaixa(l.hora, Esc(MaiusculasAZ(l.descricao)), Valor(l.valor), memo, "<s>",
                                                 "</s>");
}

// Company heading, operator and print time, register heading: shared by the four closing reports.
struct Cabecalho {
  // Ready-to-print heading texts, gathered while the page is drawn. Only caixa and data outlive
  // GerarPdf, through cabCaixa_ and cabData_; the text methods fill the other two again from Ctx.
  std::string caixa, data, usuario, impressao;
};

// Draws the page heading and returns the texts it used. The print time comes from ctx.Agora, not
// from the clock, and the text methods read the same field, so page and tag text can show the same
// moment.
Cabecalho CabecalhoCaixa(TMontadorPagina& m, const TContextoImpressao& ctx, const std::string& numero,
                         const std::string& data) {
  Cabecalho c;
  c.caixa = "Caixa: " + NumeroCaixa(numero);
  c.data = data;
  c.usuario = ctx.Operador;
  c.impressao = ctx.Agora.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")).toStdString();
  BlocoEmpresa(m, ctx.EmpresaImpressao, false);
  m.Espaco(3);
  m.Espaco(2);
  m.Tracejado(2);
  m.RotuloValor(QStringLiteral("Operador:"), Q(c.usuario), 113, 12, false, 15);
  m.RotuloValor(QStringLiteral("Impressão:"), Q(c.impressao), 113, 12, false, 15);
  m.Espaco(2);
  m.Tracejado(2);
  m.Texto(Q(c.caixa), 13, true, Qt::AlignHCenter, 17, false);
  m.Texto(Q(c.data), 12, true, Qt::AlignHCenter, 16, false);
  return c;
}

// The caller passes the separator because the reports differ in the alignment tag that follows the
// rule. Only the operator is escaped, being free text; the print time is formatted by the program.
void CabecalhoTexto(TMemo& memo, const TContextoImpressao& ctx, const Cabecalho& c, const std::string& separador) {
  LinhasEmpresa(memo, ctx.EmpresaImpressao);
  memo.push_back(separador);
  colunas::AlinharTextoEsquerdaDireita("Operador", Esc(c.usuario), "", "", memo);
  colunas::AlinharTextoEsquerdaDireita("Impressão", c.impressao, "", "", memo);
}

// The composition of the balance: one row per kind of movement and the movement's total.
struct LinhaComposicao {
  // Two labels per row: the page one may be longer and accented, the text one is shorter and
  // plain, as in "Recebimentos de contas" against "Recebimentos".
  const char* pagina;
  const char* texto;
  double entradas, saidas, liquido;
};
std::vector<LinhaComposicao> ComposicaoSaldo(const TFrmImpressaoCaixa::Figuras& F) {
  // Exits arrive here as positive amounts, since GerarPdf has already flipped their sign, so a net
  // is entries minus exits: 500.00 sold and 20.00 cancelled give 480.00. Rows with one side only
  // repeat that amount as their net, so Sangrias shows a positive figure. The total must stay
  // last, because page and text both pick the emphasised row by position. The opening balance is
  // not part of this table.
  return {{"Vendas", "Vendas", F.vendido, F.cancelado, kv::core::ArredondarABNT(F.vendido - F.cancelado, 2)},
          {"Recebimentos de contas", "Recebimentos", F.recebido, F.recebimentoEstornado,
           kv::core::ArredondarABNT(F.recebido - F.recebimentoEstornado, 2)},
          {"Devoluções", "Devolucoes", F.estornado, F.devolucoes, kv::core::ArredondarABNT(F.estornado - F.devolucoes, 2)},
          {"Suprimentos", "Suprimentos", F.suprimento, 0, F.suprimento},
          {"Sangrias", "Sangrias", 0, F.sangria, F.sangria},
          {"Fechamentos anteriores", "Fechamentos", 0, F.fechamento, F.fechamento},
          {"Total do movimento", "Total do movimento", F.entradas, F.saidas,
           kv::core::ArredondarABNT(F.entradas - F.saidas, 2)}};
}

// A number of a blind closing's object: 0 when missing, null or not a number.
double NumeroCego(const Json& o, const char* k) {
  auto it = o.find(k);
  return it != o.end() && it->is_number() ? it->get<double>() : 0.0;
}

// A section of the blind closing (a non-null object), or null.
const Json* SecaoCego(const Json& doc, const char* k) {
  // The pointer refers into doc itself, so it may be used only while doc is alive and unchanged.
  auto it = doc.find(k);
  return it != doc.end() && it->is_object() ? &*it : nullptr;
}

// The summary of the movement's sections, in the reports' order.
struct SecaoFechamentoCego {
  const char* chave;
  const char* rotulo;
  bool negrito;
};
// The keys are looked up in the closing document as written here, and the array order is the
// printed order on the page and in the text. The negrito flag also selects the tag pair used in
// the text.
constexpr SecaoFechamentoCego kSecoesCego[] = {{"saldo_inicial", "Saldo inicial", false},
                                               {"suprimento", "Suprimentos", false},
                                               {"sangria", "Sangrias", false},
                                               {"saldo_atual", "Saldo final", true}};

// One payment form of the closing with its three amounts.
struct FormaCego {
  std::string nome;
  double inf, calc, dif;
};

// The object elements of "formas_pagamento" in order (others skipped) and the three plain sums.
std::vector<FormaCego> FormasCego(const Json& doc, double& ti, double& tc, double& td) {
  std::vector<FormaCego> formas;
  // The sums are reset before the array is looked for, so a document without payment forms leaves
  // the caller with zeros, not with leftovers.
  ti = tc = td = 0;
  auto it = doc.find("formas_pagamento");
  if (it == doc.end() || !it->is_array()) return formas;
  for (const auto& f : *it) {
    if (!f.is_object()) continue;
    // The contains test has to come first: reading a missing key with the index operator of a
    // const JSON object is undefined. A missing or non-text name becomes an empty label and the
    // row still counts in the sums.
    FormaCego l{f.contains("nome") && f["nome"].is_string() ? f["nome"].get<std::string>() : std::string(),
                NumeroCego(f, "valor_informado"), NumeroCego(f, "valor_calculado"), NumeroCego(f, "valor_diferenca")};
    ti += l.inf;
    tc += l.calc;
    td += l.dif;
    formas.push_back(l);
  }
  return formas;
}

// The failure message and log tag of the closing reports, blind or not.
std::pair<std::string, std::string> FalhaCaixa(bool completo) {
  // Both versions of GerarPdf and of GerarImpressaoTexto take their message from here, so the
  // wording depends only on whether the report is complete, not on which step failed.
  if (completo) return {"Não foi possível gerar a impressão completa do caixa!", "GerarPdf/CaixaCompleto"};
  return {"Não foi possível gerar a impressão resumida do caixa!", "GerarPdf/CaixaResumido"};
}

}  // namespace

// Loads the cash lines of one register, oldest first, for the complete reports of both closings.
// The rows are copied into a vector because they are needed twice, once for the page and once for
// the text. A register without lines gives an empty vector.
std::vector<TLancamentoCaixa> TLayoutFechamentoCaixa::CarregarLancamentos(const std::string& CaixaIdpk) {
  auto qrLancamentos = Consulta(Ctx,
                                "select fcl_data_insercao, fcl_valor, fcl_descricao, fcl_observacao, fcl_tipo from "
                                "financeiro_conta_lancamento where (fcl_caixa_idpk = :caixa)\norder by fcl_data_insercao asc");
  BindId(*qrLancamentos, "caixa", CaixaIdpk);
  qrLancamentos->Open();
  std::vector<TLancamentoCaixa> r;
  for (; !qrLancamentos->Eof(); qrLancamentos->Next()) {
    TLancamentoCaixa l;
    const auto& f = qrLancamentos->FieldByName("fcl_data_insercao");
    // A line without an insertion date keeps its place in the list with an empty hour.
    l.hora = f.IsNull() ? std::string() : f.AsDateTime().time().toString(QStringLiteral("HH:mm:ss")).toStdString();
    l.valor = Num(*qrLancamentos, "fcl_valor");
    l.descricao = Txt(*qrLancamentos, "fcl_descricao");
    l.observacao = Txt(*qrLancamentos, "fcl_observacao");
    r.push_back(l);
  }
  return r;
}

void TFrmImpressaoCaixa::GerarPdf(const std::string& CaixaIdpk) {
  const auto [msg, tag] = FalhaCaixa(completo_);
  // Page and text are emptied before anything can fail, so a failed run cannot leave an earlier
  // register's report behind. The text reset matters on success too: the ordinary
  // GerarImpressaoTexto only appends to MmTexto and does not clear it.
  Pagina = TPagina();
  MmTexto.clear();
  try {
    TMontadorPagina m(Pagina);
    auto rc = Consulta(Ctx, "select cai_numero, cai_data from caixa where cai_idpk = :caixa");
    BindId(*rc, "caixa", CaixaIdpk);
    rc->Open();
    const Cabecalho cab = CabecalhoCaixa(m, Ctx, Txt(*rc, "cai_numero"), DataTexto(*rc, "cai_data"));

    // The figures, each a sum of one kind of cash line.
    auto soma = [&](const std::string& condicao, double fator) {
      // The condition is pasted into the SQL, so it must remain a literal written in this method;
      // the register id is the outside value and is bound as a parameter.
      auto q = Consulta(Ctx, "select sum(fcl_valor) as total from financeiro_conta_lancamento where " + condicao +
                                 " and (fcl_caixa_idpk = :caixa)");
      BindId(*q, "caixa", CaixaIdpk);
      q->Open();
      // Factor -1 is for kinds stored as negative amounts: a sum of -50.00 becomes 50.00, which
      // lets saidas be added up as positives and subtracted once at the end.
      return Fixo(Num(*q, "total")) * fator;
    };
    {
      auto q = Consulta(Ctx,
                        "select fcl_valor from financeiro_conta_lancamento where (fcl_descricao = 'Abertura de caixa') "
                        "and (fcl_caixa_idpk = :caixa)");
      BindId(*q, "caixa", CaixaIdpk);
      q->Open();
      // Unlike the other figures this is no sum: the amount is taken from the first row the query
      // returns.
      F.saldoInicial = Fixo(Num(*q, "fcl_valor"));
    }
    // Kinds are told apart in two ways: by the codes fcl_tipo and fcl_origem here, and by the
    // exact description text for Sangria, Fechamento de caixa, Suprimento and the opening line. A
    // cash line stored under a different description would drop out of those figures. Types 5, 7
    // and 11 are not summed by code here; they feed the table without balance impact further down.
    F.vendido = soma("(fcl_tipo = 4)", 1);
    F.cancelado = soma("(fcl_tipo = 6) and (fcl_origem = 1)", -1);
    F.recebido = soma("(fcl_tipo = 10)", 1);
    F.recebimentoEstornado = soma("(fcl_tipo = 6) and (fcl_origem = 5)", -1);
    // Type 6 is split by origin: 1 and 5 are exits with their sign flipped, while 11 keeps its
    // sign and counts as an entry, set against devolucoes in the composition.
    F.estornado = soma("(fcl_tipo = 6) and (fcl_origem = 11)", 1);
    F.devolucoes = soma("(fcl_tipo = 12)", -1);
    F.sangria = soma("(fcl_descricao = 'Sangria')", -1);
    F.fechamento = soma("(fcl_descricao = 'Fechamento de caixa')", -1);
    F.suprimento = soma("(fcl_descricao = 'Suprimento')", 1);
    F.entradas = Fixo(F.vendido + F.recebido + F.estornado + F.suprimento);
    F.saidas = Fixo(F.cancelado + F.recebimentoEstornado + F.devolucoes + F.sangria + F.fechamento);
    // The opening balance enters only here, not in entradas. Opening 100.00, entries 500.00 and
    // exits 150.00 give 450.00. This needs every exit figure to be positive already; a missing -1
    // factor above would add that exit instead of subtracting it.
    F.saldoEsperado = kv::core::ArredondarABNT(F.saldoInicial + F.entradas - F.saidas, 2);

    std::vector<Lancamento> qrLancamentos;
    if (completo_) {
      // In the summary report the vector stays empty, and the text method does not print it in
      // that case.
      qrLancamentos = CarregarLancamentos(CaixaIdpk);
      ListaLancamentosPagina(m, qrLancamentos, 10);
    }

    // Totals and the composition of the balance.
    const std::vector<LinhaComposicao> comp = ComposicaoSaldo(F);
    m.Espaco(4);
    // Keeps the upper edge of the totals box. The box can be drawn only after its rows, when its
    // lower edge is known, so nothing outside the box may be placed before CaixaTracejada(topo).
    const double topo = m.Y();
    m.Texto(QStringLiteral("TOTAIS"), 12, true, Qt::AlignHCenter, 16, false);
    m.Tracejado(2);
    const std::vector<std::pair<QString, double>> totais = {{"Saldo Inicial", F.saldoInicial},
                                                             {"Entradas no caixa", F.entradas},
                                                             {"Saídas do caixa", F.saidas},
                                                             {"Saldo esperado", F.saldoEsperado}};
    // Label 224 and value 46 across the whole box.
    for (const auto& [rotulo, v] : totais)
      m.Linha({{rotulo, 224, Qt::AlignLeft, 12}, {Q(Valor(v)), 46, Qt::AlignRight, 12}}, 13, 0, 270);
    m.Tracejado(2);
    m.Texto(QStringLiteral("COMPOSIÇÃO DO SALDO"), 12, true, Qt::AlignHCenter, 16, false);
    m.Tracejado(2);
    // Label 120 and three values of 50 across the whole box.
    m.Linha({{QStringLiteral("MOVIMENTO"), 120, Qt::AlignLeft, 11, true},
             {QStringLiteral("ENTRAD."), 50, Qt::AlignRight, 11, true},
             {QStringLiteral("SAÍDAS"), 50, Qt::AlignRight, 11, true},
             {QStringLiteral("LÍQUIDO"), 50, Qt::AlignRight, 11, true}},
            14, 0, 270);
    for (size_t i = 0; i < comp.size(); ++i) {
      // The total is recognised by being the last element of ComposicaoSaldo, not by its label.
      const bool total = i + 1 == comp.size();
      m.Linha({{Q(comp[i].pagina), 120, Qt::AlignLeft, 12, total, true},
               {Q(Valor(comp[i].entradas)), 50, Qt::AlignRight, 12, total},
               {Q(Valor(comp[i].saidas)), 50, Qt::AlignRight, 12, total},
               {Q(ValorLiquido(comp[i].liquido)), 50, Qt::AlignRight, 12, total}},
              13, 0, 270);
    }
    m.Espaco(2);
    m.CaixaTracejada(topo);

    // Movements without balance impact, per payment form.
    m.Espaco(4);
    m.Texto(QStringLiteral("SEM IMPACTO NO SALDO"), 12, true, Qt::AlignHCenter, 16, false);
    m.Tracejado(2);
    m.Linha({{completo_ ? QStringLiteral("FORMA PGTO.") : QStringLiteral("TOTAL"), 0, Qt::AlignLeft, 11, true},
             {QStringLiteral("VENDAS"), 45, Qt::AlignRight, 11, true},
             {QStringLiteral("RECEB."), 45, Qt::AlignRight, 11, true},
             {QStringLiteral("ESTORN."), 45, Qt::AlignRight, 11, true},
             {QStringLiteral("LÍQUIDO"), 45, Qt::AlignRight, 11, true}},
            14);
    // One row per payment form: type 5 is summed as sales, type 11 as receipts, and type 7 with
    // origin 1 or 5 as reversals. Reversals are multiplied by -1 for their own column but added as
    // stored in the net: a sale of 100, a receipt of 30 and a reversal stored as -20 show 100, 30,
    // 20 and a net of 110. The left join keeps lines without a payment form, under a fixed label.
    // A form whose only lines are of type 7 with another origin still gets a row, of zeros.
    auto qrSemImpactoSaldo = Consulta(
        Ctx,
        "SELECT fcl_forma_pagamento_idpk, COALESCE(fop_descricao, 'Sem forma pgto.') AS forma_pagamento, SUM( CASE "
        "WHEN fcl_tipo = 5 THEN fcl_valor ELSE 0 END ) AS vendas, SUM( CASE WHEN fcl_tipo = 11 THEN fcl_valor ELSE 0 "
        "END ) AS recebimentos, SUM( CASE WHEN fcl_tipo = 7 AND fcl_origem IN (1, 5) THEN fcl_valor * -1 ELSE 0 END ) "
        "AS estornos, SUM( CASE WHEN fcl_tipo IN (5, 11) THEN fcl_valor WHEN fcl_tipo = 7 AND fcl_origem IN (1, 5) "
        "THEN fcl_valor ELSE 0 END ) AS valor_liquido FROM financeiro_conta_lancamento LEFT JOIN forma_pagamento ON "
        "fop_idpk = fcl_forma_pagamento_idpk WHERE fcl_caixa_idpk = :caixa_idpk AND fcl_tipo IN (5, 7, 11) GROUP BY "
        "fcl_forma_pagamento_idpk, fop_descricao ORDER BY fop_descricao");
    BindId(*qrSemImpactoSaldo, "caixa_idpk", CaixaIdpk);
    qrSemImpactoSaldo->Open();
    using Sem = TLinhaSemImpactoSaldo;
    std::vector<Sem> sem;
    double sv = 0, sr = 0, se = 0, sl = 0;
    for (; !qrSemImpactoSaldo->Eof(); qrSemImpactoSaldo->Next()) {
      auto& q = *qrSemImpactoSaldo;
      Sem s{Txt(q, "forma_pagamento"), Fixo(Num(q, "vendas")), Fixo(Num(q, "recebimentos")), Fixo(Num(q, "estornos")),
            Fixo(Num(q, "valor_liquido"))};
      // The totals add the rows already rounded to four decimals, so they agree with the rows kept
      // in sem.
      sv += s.vendas;
      sr += s.receb;
      se += s.estornos;
      sl += s.liquido;
      sem.push_back(s);
    }
    // Stays 12, the default row height, when there are no payment forms and the loop below does
    // not run.
    double ultimaAltura = 12;
    for (const auto& s : sem)
      ultimaAltura = TFrmImpressaoSemImpactoSaldo::Desenhar(m, s.forma, s.vendas, s.receb, s.estornos, s.liquido);
    // The total row closes the list on the page and in the text (its last line).
    sem.push_back({"Total", Fixo(sv), Fixo(sr), Fixo(se), Fixo(sl)});
    // The total is drawn apart from the loop because it takes the height of the last form's row.
    // The element added to sem just above is for the text, which draws it as part of its own loop.
    TFrmImpressaoSemImpactoSaldo::Desenhar(m, "Total", Fixo(sv), Fixo(sr), Fixo(se), Fixo(sl), ultimaAltura);
    m.Espaco(3);
    m.Espaco(2);
    m.Texto(QStringLiteral("FINALIZAÇÃO"), 12, true, Qt::AlignHCenter, 16, false);
    m.Tracejado(2);
    // This is the same figure as the expected balance in the totals box, in which the closing
    // lines already count as exits.
    m.Linha({{QStringLiteral("Saldo após fechamento"), 0, Qt::AlignLeft, 14, true},
             {Q(Moeda(F.saldoEsperado)), 110, Qt::AlignRight, 14, true}},
            18);
    Rodape(m, 10, 30, true);

    // The heading texts must be stored before the call below, since the text method reads them
    // from these members and not from a parameter.
    cabCaixa_ = cab.caixa;
    cabData_ = cab.data;
    // At this point sem ends with the total row, which the text method relies on to find it.
    GerarImpressaoTexto(sem, qrLancamentos);
  } catch (const std::exception& e) {
    ReportarFalha(msg, e, tag);
  }
}

// The tag text, from the page's figures, its rows without balance impact and the cash lines.
void TFrmImpressaoCaixa::GerarImpressaoTexto(const std::vector<TLinhaSemImpactoSaldo>& qrSemImpactoSaldo,
                                             const std::vector<TLancamentoCaixa>& qrLancamentos) {
  const auto [msg, tag] = FalhaCaixa(completo_);
  const Cabecalho cab{cabCaixa_, cabData_, Ctx.Operador,
                      Ctx.Agora.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")).toStdString()};
  // Rebuilt from F by the same function the page used, so both versions show the same rows and
  // nets.
  const std::vector<LinhaComposicao> comp = ComposicaoSaldo(F);
  try {
    TMemo& t = MmTexto;
    CabecalhoTexto(t, Ctx, cab, completo_ ? "</linha_simples>" : "</linha_simples></ae>");
    if (completo_) {
      // The n tag opened in front of the register heading stays open across the following entries;
      // when there are cash lines, it is closed behind their column header. The entries therefore
      // work as a sequence and cannot be reordered one by one.
      t.insert(t.end(), {"</linha_simples><n>", cab.caixa, cab.data, "</linha_simples>"});
      if (!qrLancamentos.empty()) {
        t.insert(t.end(), {"LANÇAMENTOS DO CAIXA", "</linha_simples>",
                           colunas::CriarCabecalhoLancamentosFechamentoCaixa() + "</n>"});
        LinhasLancamentosTexto(t, qrLancamentos);
      }
      t.insert(t.end(), {"</linha_simples>", "<n>TOTAIS</n>", "</linha_simples>"});
    } else {
      // The n tag opened here spans the register heading and is closed only behind TOTAIS, so the
      // whole group prints in one style.
      t.insert(t.end(), {"</linha_simples></ce><n>", cab.caixa, cab.data, "</linha_simples>", "TOTAIS</n>",
                         "</linha_simples>"});
    }
    const std::vector<std::pair<std::string, double>> rotulos = {{"Saldo inicial:", F.saldoInicial},
                                                                {"Entradas no caixa:", F.entradas},
                                                                {"Saidas do caixa:", F.saidas},
                                                                {"Saldo esperado:", F.saldoEsperado}};
    for (const auto& [r, v] : rotulos) colunas::AlinharTextoEsquerdaDireita(r, Valor(v), "<s>", "</s>", t);
    t.insert(t.end(), {"</linha_simples>", "<n>COMPOSICAO DO SALDO</n>", "</linha_simples>",
                       "<n>" + colunas::CriarCabecalhoComposicaoSaldo() + (completo_ ? "</n>" : "</n></ae>")});
    for (size_t i = 0; i < comp.size(); ++i) {
      const bool total = i + 1 == comp.size();
      colunas::LinhaItemComposicaoSaldo(comp[i].texto, Valor(comp[i].entradas), Valor(comp[i].saidas),
                                        ValorLiquido(comp[i].liquido), t, total ? "<n><s>" : "<s>",
                                        total ? "</s></n>" : "</s>");
    }
    t.insert(t.end(), {completo_ ? "</linha_simples></ce>" : "</ce></linha_simples>", "<n>SEM IMPACTO NO SALDO</n>",
                       "</linha_simples></ae>", "<n>" + colunas::CriarCabecalhoSemImpactoSaldo() + "</n>"});
    for (size_t i = 0; i < qrSemImpactoSaldo.size(); ++i) {
      // The last element is taken as the total, without looking at its name. GerarPdf appends it,
      // so the vector has at least that one row even when no payment form was used.
      const bool total = i + 1 == qrSemImpactoSaldo.size();
      colunas::LinhaItemSemImpactoSaldo(Esc(qrSemImpactoSaldo[i].forma), Valor(qrSemImpactoSaldo[i].vendas), Valor(qrSemImpactoSaldo[i].receb),
                                        Valor(qrSemImpactoSaldo[i].estornos), Valor(qrSemImpactoSaldo[i].liquido), t,
                                        total ? "<n><s>" : "<s>", total ? "</s></n>" : "</s>");
    }
    t.push_back("");
    t.push_back(completo_ ? std::string(kRodapeImpressao) : "</ae>" + std::string(kRodapeImpressao));
    t.push_back("</corte_total>");
    // Accents are replaced in one pass over the finished memo, which is why the labels above may
    // be written with accents and the stored names need no treatment of their own. A line appended
    // after this loop would miss the pass.
    for (auto& l : t) l = kv::core::SubstituirCaracteresAcentuados(l);
  } catch (const std::exception& e) {
    // Caught here and not passed on, so a failure in the text does not reach the handler in
    // GerarPdf and the page already built stays in Pagina.
    ReportarFalha(msg, e, tag);
  }
}

// Draws a blind closing from the JSON text in cai_fechamento_cego. The amounts informed, computed
// and their difference are printed as stored in it; only the totals of the payment forms are added
// up here. Cash lines are read from the database only for the complete report.
void TFrmImpressaoCaixaCego::GerarPdf(const std::string& CaixaIdpk) {
  const auto [msg, tag] = FalhaCaixa(completo_);
  Pagina = TPagina();
  MmTexto.clear();
  try {
    TMontadorPagina m(Pagina);
    auto rc = Consulta(Ctx, "select cai_numero, cai_data, cai_fechamento_cego from caixa where cai_idpk = :caixa");
    BindId(*rc, "caixa", CaixaIdpk);
    rc->Open();
    const Cabecalho cab = CabecalhoCaixa(m, Ctx, Txt(*rc, "cai_numero"), DataTexto(*rc, "cai_data"));
    // The last argument turns parse exceptions off, so unreadable text comes back as a discarded
    // value that is tested below and does not end up in the catch block.
    const Json doc = Json::parse(Txt(*rc, "cai_fechamento_cego"), nullptr, false);
    // No document (an empty or unreadable text): the header alone. Any JSON value, null included,
    // must be an object.
    if (doc.is_discarded()) {
      // This way out closes the page with its footer but leaves MmTexto empty, so such a register
      // has a heading page and no tag text, and no failure is reported.
      Rodape(m, 10, 30, true);
      return;
    }
    // Valid JSON of another kind, such as a list or a bare number, is treated as a failure: the
    // exception goes to the catch block below and is reported with the closing's message.
    if (!doc.is_object()) throw EImpressao("O fechamento cego do caixa não é um objeto JSON.");

    double ti = 0, tc = 0, td = 0;
    const std::vector<FormaCego> formas = FormasCego(doc, ti, tc, td);

    std::vector<Lancamento> qrLancamentos;
    if (completo_) {
      qrLancamentos = CarregarLancamentos(CaixaIdpk);
      ListaLancamentosPagina(m, qrLancamentos, 12);
      m.Espaco(1);  // the payment-form heading keeps a margin of 1 under the cash lines
    }
    m.Tracejado(2);
    m.Texto(QStringLiteral("TOTAL POR FORMA DE PAGAMENTO"), 12, true, Qt::AlignHCenter, 16, false);
    m.Tracejado(2);
    // The defaults are the same as those of linha3; a header and the rows under it must be given
    // the same label width and margin to line up.
    auto cabecalho3 = [&](double rotulo = 93, double margem = 3) {
      m.Linha({{QString(), rotulo, Qt::AlignLeft, 11, true},
               {QStringLiteral("VLR. INFOR."), 57, Qt::AlignRight, 11, true, false, margem},
               {QStringLiteral("VLR. CALC."), 57, Qt::AlignRight, 11, true, false, margem},
               {QStringLiteral("DIFERENÇA"), 0, Qt::AlignRight, 11, true, false, rotulo == 93 ? 0 : margem}},
              14);
    };
    // The summary's columns: label 93, right margins 3; the complete report's summary of the movement
    // takes a label of 89 and right margins of 5.
    auto linha3 = [&](const std::string& nome, double a, double b, double c, bool negrito, int tamanho,
                      double rotulo = 93, double margem = 3) {
      TFrmImpressaoFormaPgtoCego::Desenhar(m, nome, a, b, c, negrito, tamanho, rotulo, margem);
    };
    cabecalho3();
    for (const auto& f : formas) {
      linha3(f.nome, f.inf, f.calc, f.dif, false, 10);
      m.Pontilhado();
      if (!completo_) m.Espaco(1);  // the summary's rows keep a margin of 1 under them
    }
    // Drawn even when the document has no payment forms, in which case it shows three zeros.
    linha3("TOTAL", ti, tc, td, true, 11);
    // The list's bottom margin (summary: its height + 5 and a margin of 7; complete: 2) and the
    // summary box's top margin of 1.
    m.Espaco(completo_ ? 3 : 13);
    const double topo = m.Y();
    m.Texto(QStringLiteral("RESUMO DO MOVIMENTO"), 12, true, Qt::AlignHCenter, 16, false);
    m.Tracejado(2);
    cabecalho3(completo_ ? 89 : 93, completo_ ? 5 : 3);  // the summary box's header lines up with its rows
    for (const auto& s : kSecoesCego) {
      // On the page each of the four sections keeps its row, with zeros when the document lacks
      // it, so the box has the same number of rows for every register.
      const Json* o = SecaoCego(doc, s.chave);
      linha3(s.rotulo, o ? NumeroCego(*o, "valor_informado") : 0, o ? NumeroCego(*o, "valor_calculado") : 0,
             o ? NumeroCego(*o, "valor_diferenca") : 0, s.negrito, 12, completo_ ? 89 : 93, completo_ ? 5 : 3);
    }
    m.Espaco(2);
    m.CaixaTracejada(topo);
    Rodape(m, 10, 30, true);

    cabCaixa_ = cab.caixa;
    cabData_ = cab.data;
    // The two overloads end in the same code; the shorter one passes an empty list of cash lines.
    if (completo_)
      GerarImpressaoTexto(qrLancamentos, doc);
    else
      GerarImpressaoTexto(doc);
  } catch (const std::exception& e) {
    ReportarFalha(msg, e, tag);
  }
}

void TFrmImpressaoCaixaCego::GerarImpressaoTexto(const Json& Obj) { GerarImpressaoTexto({}, Obj); }

// The tag text of a blind closing, from its closing document and, for the complete report, its cash lines.
void TFrmImpressaoCaixaCego::GerarImpressaoTexto(const std::vector<TLancamentoCaixa>& qrLancamentos, const Json& Obj) {
  const auto [msg, tag] = FalhaCaixa(completo_);
  const Cabecalho cab{cabCaixa_, cabData_, Ctx.Operador,
                      Ctx.Agora.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")).toStdString()};
  // Tells a document without the list apart from one whose list is empty, which formas alone
  // cannot show since it is empty in both cases.
  const bool temArray = Obj.contains("formas_pagamento") && Obj["formas_pagamento"].is_array();
  double ti = 0, tc = 0, td = 0;
  const std::vector<FormaCego> formas = FormasCego(Obj, ti, tc, td);
  // Cleared here as well as in GerarPdf, so building the text again from the same document
  // replaces the lines and does not double them.
  MmTexto.clear();
  try {
    TMemo& t = MmTexto;
    CabecalhoTexto(t, Ctx, cab, "</linha_simples></ae>");
    t.insert(t.end(), {"</linha_simples></ce><n>", cab.caixa, cab.data, "</linha_simples>"});
    // Ends with the closing n tag and is placed behind both section titles, which open that tag
    // and leave it open. A title used without this header would let its style run on.
    const std::string cab3 = colunas::CriarCabecalhoFormasPgtoFechamentoCaixa() + "</n>";
    auto formasTexto = [&] {
      // Without a payment-form list the text has no rows and no total either; an empty list still
      // prints the total, with zeros.
      if (!temArray) return;
      for (const auto& f : formas)
        colunas::LinhaItemFormaPgtoFechamentoCaixa(Esc(f.nome), Valor(f.inf), Valor(f.calc), Valor(f.dif), t, "<s>",
                                                   "</s>");
      colunas::LinhaItemFormaPgtoFechamentoCaixa("TOTAL", Valor(ti), Valor(tc), Valor(td), t, "<n>", "</n>");
    };
    // Prints only the sections the document has, unlike the page, where a missing one becomes a
    // row of zeros.
    auto secoesTexto = [&] {
      for (const auto& s : kSecoesCego)
        if (const Json* o = SecaoCego(Obj, s.chave))
          colunas::LinhaItemFormaPgtoFechamentoCaixa(s.rotulo, Valor(NumeroCego(*o, "valor_informado")),
                                                     Valor(NumeroCego(*o, "valor_calculado")),
                                                     Valor(NumeroCego(*o, "valor_diferenca")), t,
                                                     s.negrito ? "<n>" : "<s>", s.negrito ? "</n>" : "</s>");
    };
    if (completo_) {
      t.insert(t.end(), {"LANÇAMENTOS DO CAIXA", "</linha_simples>",
                         "</ae>" + colunas::CriarCabecalhoLancamentosFechamentoCaixa() + "</n>"});
      LinhasLancamentosTexto(t, qrLancamentos);
      t.insert(t.end(), {"</linha_simples></ce>", "<n>TOTAL POR FORMA DE PAGAMENTO", "</linha_simples></ae>", cab3});
      formasTexto();
      t.insert(t.end(), {"</linha_simples></ce>", "<n>RESUMO DO MOVIMENTO", "</linha_simples></ae>", cab3});
      secoesTexto();
      t.insert(t.end(), {"", "</ae>" + std::string(kRodapeImpressao), "</corte_total>"});
    } else {
      t.insert(t.end(), {"TOTAL POR FORMA DE PAGAMENTO", "</linha_simples>", cab3});
      formasTexto();
      t.insert(t.end(), {"</linha_simples>", "<n>RESUMO DO MOVIMENTO", "</linha_simples>", cab3});
      secoesTexto();
      t.insert(t.end(), {"", kRodapeImpressao, "</corte_total>"});
    }
  } catch (const std::exception& e) {
    ReportarFalha(msg, e, tag);
  }
}

// Empties what the slip puts out, the page and the text. texto_ is left alone, as GerarPdf
// replaces it completely just before the text is built from it.
void TFrmImpressaoComprovanteLancamento::LimparCampos() {
  Pagina = TPagina();
  MmTexto.clear();
}

// Produces the slip of one cash line. The values are read and formatted once, drawn on the page
// and then kept in texto_, so page and text show the same strings.
void TFrmImpressaoComprovanteLancamento::GerarPdf(const std::string& LancamentoIdpk) {
  LimparCampos();
  try {
    // The outer join keeps a cash line whose register is not found; its slip is still made, only
    // without the register's data.
    auto q = Consulta(Ctx,
                      "select cai_numero, cai_data, fcl_valor, fcl_descricao, fcl_observacao from "
                      "financeiro_conta_lancamento left outer join caixa on cai_idpk = fcl_caixa_idpk where "
                      "fcl_idpk = :lancamento");
    BindId(*q, "lancamento", LancamentoIdpk);
    q->Open();
    // An unknown id ends here with an empty page and an empty text, and no failure is reported.
    if (q->Eof()) return;
    // The upper case makes the comparison below independent of how the description was typed:
    // "Sangria" and "sangria" both select the withdrawal title, and any other description gets the
    // general one.
    const std::string tipo = MaiusculasAZ(Txt(*q, "fcl_descricao"));
    const std::string titulo = tipo == "SANGRIA"      ? "Comprovante de Sangria"
                               : tipo == "SUPRIMENTO" ? "Comprovante de Suprimento"
                                                      : "Comprovante de Lançamento";
    const std::string usuario = Ctx.Operador;
    const std::string caixa = kv::core::FormatarNumeroVenda(Txt(*q, "cai_numero"));
    const std::string dataCaixa = DataTexto(*q, "cai_data");
    const std::string impressao = Ctx.Agora.toString(QStringLiteral("dd/MM/yyyy HH:mm")).toStdString();
    // The line labelled DESCRIÇÃO shows the observation, because the stored description is used
    // only to choose the title and is not printed itself.
    const std::string descricao = Txt(*q, "fcl_observacao");
    const std::string valor = Moeda(Num(*q, "fcl_valor"));
    const std::string razao = Ctx.DadosEmpresa.RazaoSocial;
    const std::string cnpj = kv::core::FormatarCpfCnpj(Ctx.DadosEmpresa.Cnpj);

    TMontadorPagina m(Pagina);
    m.Texto(Q(razao), 12, true, Qt::AlignHCenter, 18);
    m.Texto(Q(cnpj), 11, false, Qt::AlignHCenter, 11, false);
    m.Espaco(3);
    m.Tracejado(2);
    m.Texto(Q(titulo), 12, true, Qt::AlignHCenter, 16, false);
    m.Tracejado(2);
    m.Espaco(3);
    const std::vector<std::pair<QString, std::string>> linhas = {{"USUÁRIO:", usuario},
                                                                  {"Nº CAIXA:", caixa},
                                                                  {"DATA CAIXA:", dataCaixa},
                                                                  {"DATA IMPRESSÃO:", impressao}};
    for (const auto& [r, v] : linhas)
      m.Linha({{r, 129, Qt::AlignLeft, 10, true, false, 2}, {Q(v), 0, Qt::AlignRight, 10}}, 12);
    m.Linha({{QStringLiteral("DESCRIÇÃO:"), 81, Qt::AlignLeft, 10, true, false, 2},
             {Q(descricao), 0, Qt::AlignRight, 10, false, true}},
            12);
    m.Linha({{QStringLiteral("VALOR:"), 129, Qt::AlignLeft, 11, true, false, 2}, {Q(valor), 0, Qt::AlignRight, 11, true}},
            15);
    // The footer closes the page, so it must come before the height is read and corrected below.
    // The correction takes off 3 and 5 and gives 3 back, 5 less in all: a page 205 high ends at
    // 200.
    Rodape(m, 5, 45);
    // The slip ends at its blocks + the footer's height + 3: the two top margins (3 and 5) are not counted.
    Pagina.DefinirAltura(Pagina.Altura() - 3 - 5 + 3);

    // The order must match the names unpacked in GerarImpressaoTexto. All nine are strings, so a
    // swapped pair would still compile and print under the wrong label.
    texto_ = {titulo, usuario, caixa, dataCaixa, impressao, descricao, valor, razao, cnpj};
    GerarImpressaoTexto();
  } catch (const std::exception& e) {
    ReportarFalha("Não foi possível gerar a impressão do comprovante de lançamento", e,
                  "GerarPdf/ComprovanteLancamento");
  }
}

// The slip's tag text, from the fields the page showed.
void TFrmImpressaoComprovanteLancamento::GerarImpressaoTexto() {
  const auto& [titulo, usuario, caixa, dataCaixa, impressao, descricao, valor, razao, cnpj] = texto_;
  try {
    TMemo& t = MmTexto;
    t.push_back("</zera><c></ce>");
    t.push_back(Esc(razao));
    t.push_back(Esc(cnpj));
    t.insert(t.end(), {"</linha_simples>", "<n>" + titulo, "</linha_simples>"});
    // Operator and observation are free text and are escaped; register number, dates and amount
    // come out of the program's own formatting and go in as they are. The labels carry tags on
    // purpose and must not pass through Esc.
    const std::vector<std::pair<std::string, std::string>> pares = {
        {"<n>USUARIO:</n>", Esc(usuario)},       {"<n>NUMERO CAIXA:</n>", caixa},
        {"<n>DATA CAIXA:</n>", dataCaixa},        {"<n>DATA IMPRESSAO:</n>", impressao},
        {"<n>DESCRIÇÃO:</n>", Esc(descricao)},   {"<n>VALOR:</n>", valor}};
    for (const auto& [r, v] : pares) colunas::AlinharTextoEsquerdaDireita(r, v, "", "", t);
    t.insert(t.end(), {"", "</ae>" + std::string(kRodapeImpressao), "</corte_total>"});
  } catch (const std::exception& e) {
    // Has its own message, which tells a failure in the text from one on the page, although both
    // are logged under the same tag. The finished page is kept.
    ReportarFalha("Não foi possível gerar a impressão do comprovante de lancamento via texto ESCPOS", e,
                  "GerarPdf/ComprovanteLancamento");
  }
}

}  // namespace kv::printing
