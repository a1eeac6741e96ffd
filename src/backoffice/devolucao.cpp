/*
 * Handles the return of goods from finished sales: finding the sale, pricing what comes back,
 * saving the return and cancelling it. The listing functions feed the screens from the read side,
 * while `Salvar` reads the sale's lines again inside its own transaction and trusts only those for
 * limits and totals. Each line's refund comes from `TItemDevolucao::ValorDe` and is added up in
 * cents by `CalcularTotaisDevolucao`, for the form and the save alike. A save writes the return,
 * its lines, the voucher and the cash line together or not at all. Cancelling starts with
 * `VerificarCancelamento`, whose answer separates a return that can be deleted here by
 * `CancelarLocal` from one the server must cancel, after which `EstornarAposCancelamentoServidor`
 * posts the cash reversal.
 */
#include "backoffice/devolucao.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <map>

#include "core/arredondamento.h"
#include "core/formatacao.h"
#include "core/formato_br.h"
#include "core/resource_sql.h"
#include "core/valor_monetario.h"
#include "backoffice/lista_base.h"
#include "core/db/texto_busca.h"
#include "core/db/update_db.h"

namespace kv::backoffice {

namespace {

using sale::IdOuNulo;
using sale::Texto;
using sale::TextoOuNulo;

long long Centavos(double v) { return core::ParaCentavos(v); }

QString Qtde(double v) { return QString::fromStdString(core::FormatFloat("###,###,###,##0.####", v)); }

// Quantities compare to the 4th decimal, as the form shows them.
long long Decimos(double q) { return static_cast<long long>(core::ArredondarABNT(q, 4) * 10000.0 + (q < 0 ? -0.5 : 0.5)); }

// Only the sale's active top-level lines: a line removed from the sale (situacao 'C') or a kit's part
// row would otherwise be offered and refunded on top of what the customer paid.
constexpr const char* kSqlItens =
    "select vei_idpk, vei_produto_idpk, vei_produto_nome, vei_detalhes, vei_valor_unitario, vei_valor_total, "
    "vei_quantidade, coalesce((select sum(dei_qtde_devolvida) from devolucao_item join devolucao d on dev_idpk = "
    "dei_devolucao_idpk where dev_venda_idpk = vei_venda_idpk and dei_venda_itens_idpk = vei_idpk and "
    "dev_excluido <> 'S'), 0) as qtde_devolvida from venda_itens where vei_venda_idpk = :venda and situacao = 'A' and vei_item_pai_idpk is null order by vei_idpk";

// Serves two queries that name their columns alike but mean different things by `qtde_devolvida`:
// in `kSqlItens` it is the sum of the sale's returns not cancelled, in `ListarItensDevolvidos` the
// quantity of that one return. `devolvidosAntes` tells them apart, because only the first may
// become the starting point for the rounding in `ValorDe`.
std::vector<TItemDevolucao> LerItens(db::Query& q, bool devolvidosAntes = true) {
  std::vector<TItemDevolucao> r;
  int n = 0;
  for (q.First(); !q.Eof(); q.Next()) {
    TItemDevolucao i;
    i.VendaItemIdpk = Texto(q, "vei_idpk");
    i.ProdutoIdpk = Texto(q, "vei_produto_idpk");
    // The number is the row's position in this result, not a stored one. The third line of a sale
    // shows as "3- " when choosing what to return, but as "1- " in a saved return that holds only
    // that line.
    i.Nome = QString::number(++n) + QStringLiteral("- ") + Texto(q, "vei_produto_nome");
    const QString detalhes = Texto(q, "vei_detalhes");
    if (!detalhes.isEmpty()) i.Nome += ' ' + detalhes;
    i.QtdeVendida = q.FieldByName("vei_quantidade").AsFloat();
    i.QtdeDevolvida = q.FieldByName("qtde_devolvida").AsFloat();
    if (devolvidosAntes) i.QtdeDevolvidaAntes = i.QtdeDevolvida;
    i.ValorUnitario = q.FieldByName("vei_valor_unitario").AsFloat();
    i.ValorTotal = q.FieldByName("vei_valor_total").AsFloat();
    r.push_back(i);
  }
  return r;
}

// A digits-only search finds a sale or NFC-e by its number as a number: "42" finds sale "0042" and "077"
// finds NFC-e 77. ven_numero is text and may hold anything a peer stored there, so a plain numeric comparison
// in SQL would raise a conversion error on the first non-numeric number and fail the whole search: both sides
// compare as text with their leading zeros trimmed. nof_numero is an integer; digits beyond its range never
// match it (and would not bind). Binds "numero" (and "nfce" when it returns true for the NFC-e part) on the caller's query.
// The sale number's column.
constexpr int kLarguraNumeroVenda = 45;

std::string CondicaoNumeroVendaNfce(const QString& digitos, bool& comNfce) {
  // The length test has to come first: `toLongLong` gives 0 for digits too many for 64 bits, and 0
  // would pass the range test. Ten digits can still exceed the column, so "2147483647" is looked
  // for among the NFC-e numbers and "2147483648" is not.
  comNfce = digitos.size() <= 10 && digitos.toLongLong() <= 2147483647LL;
  // A search of zeros only is bound as an empty text, which equals the trimmed form of a sale
  // numbered "0" or "000". The `<> ''` test keeps sales with an empty number out of that match.
  // The two alternatives are joined by a bare "or", so callers must put brackets around the
  // result.
  return "(ven_numero <> '' and trim(leading '0' from ven_numero) = " + db::ParametroBusca("numero", kLarguraNumeroVenda) + ")" +
         (comNfce ? " or (nof_numero = :nfce)" : "");
}

// Takes the same `digitos` and `comNfce` that `CondicaoNumeroVendaNfce` worked with. When that
// function left the NFC-e part out, the statement has no `:nfce` parameter to bind.
void BindNumeroVendaNfce(db::Query& q, const QString& digitos, bool comNfce) {
  QString semZeros = digitos;
  while (semZeros.startsWith('0')) semZeros.remove(0, 1);
  // Compared whole: more digits than a sale number holds equal none.
  q.ParamByName("numero").SetValue(db::Value(db::TextoIgual(semZeros, kLarguraNumeroVenda)));
  if (comNfce) q.ParamByName("nfce").SetValue(db::Value(digitos.toLongLong()));
}

// Pads to six digits behind the sign: "42" becomes "000042" and "-42" becomes "-000042". A longer
// number is kept whole, since `rightJustified` does not cut.
QString Zeros6(const QString& numero) {
  QString n = numero.trimmed();
  const bool negativo = n.startsWith('-');
  if (negativo) n.remove(0, 1);
  return (negativo ? QStringLiteral("-") : QString()) + n.rightJustified(6, '0');
}

}  // namespace

// The refund is the rounded value of everything returned up to and including this return, less the
// rounded value of what was returned before. For a line of 20,00 with quantity 3, returned one at
// a time, that is 6,67, then 13,33 - 6,67 = 6,66, then 20,00 - 13,33 = 6,67, which adds up to
// 20,00. It therefore depends on `QtdeDevolvidaAntes` being filled. A sold quantity of zero or
// less cannot be divided by and falls back to the unit price.
double TItemDevolucao::ValorDe(double qtde) const {
  // At what the line was sold for (its stored total per unit), not its list price times the quantity:
  // an item sold with a discount would otherwise be refunded above what the customer paid.
  if (QtdeVendida <= 0) return core::ArredondarABNT(ValorUnitario * qtde, 2);
  // Rounded on the quantity returned so far, not on this return alone: a line of 20,00 for 3 returned a
  // unit at a time handed back 6,67 three times, 20,01 out of the drawer.
  const auto ate = [&](double q) { return core::ArredondarABNT(ValorTotal / QtdeVendida * q, 2); };
  // Both terms are already rounded, but subtracting two doubles can leave a residue past the
  // second decimal; the outer rounding removes it before the value is turned into cents.
  return core::ArredondarABNT(ate(QtdeDevolvidaAntes + qtde) - ate(QtdeDevolvidaAntes), 2);
}

// Lists the open company's finished sales, newest first. The search takes one of four forms: blank
// adds no condition, 44 digits are compared with the NFC-e access key, other digits with the sale
// and NFC-e numbers, and anything else is looked for in the customer's name, the nickname and the
// names of the products sold.
std::vector<TVendaDevolucao> ListarVendasDevolucao(sale::ContextoVenda& ctx, const QString& busca, int pular,
                                                   int quantos) {
  std::string sql = "select first " + std::to_string(std::max(1, quantos)) + " skip " + std::to_string(std::max(0, pular)) +
                    " ven_idpk, nof_idpk, nof_numero, nof_serie, nof_data_emissao, ven_numero, ven_data, "
                    "ven_cliente_nome, ven_cliente_apelido, ven_valor_total from venda left outer join nfce on "
                    "nof_origem_id = cast(ven_idpk as varchar(20)) where (ven_empresa_idpk = :empresa) and "
                    "(ven_status = 'Finalizada')";
  // Cut to the widest name it is looked for in (the nickname): a longer text, or the pattern of one as
  // wide as the customer's name, would make the engine refuse the statement.
  constexpr int kLargura = 250;
  // A scanned or pasted number or access key with a trailing blank would find nothing: its digits are tested trimmed.
  const QString aparado = busca.trimmed();
  // Extracting the digits gives the same text back only when there was nothing else in it. "1234"
  // is a number search, while "12-34" yields "1234", differs from what was typed and goes to the
  // name search.
  const bool digitos = !aparado.isEmpty() && QString::fromStdString(core::ExtrairDigitos(aparado.toStdString())) == aparado;
  // Any other text is looked for in the names as typed.
  const QString texto = db::TextoBusca(digitos ? aparado : busca, kLargura);
  // Filled only by the name search. The key search leaves it empty, and the bind further down
  // takes that as the sign to use the text itself, because `nof_chave` is compared with "=" and
  // not with "like".
  QString padrao;
  bool comNfce = false;
  if (digitos && texto.size() == 44) {
    sql += " and (nof_chave = :busca)";
  } else if (digitos) {
    sql += " and (" + CondicaoNumeroVendaNfce(texto, comNfce) + ")";
  } else if (!texto.isEmpty()) {
    padrao = PadraoLike(texto);
    const std::string p = db::ParametroBusca("busca", kLargura);
    sql += " and ((lower(" + core::AplicarCollateSemAcento("ven_cliente_nome") + ") like " + p + " escape '\\') or (lower(" +
           core::AplicarCollateSemAcento("ven_cliente_apelido") + ") like " + p +
           " escape '\\') or exists (select 1 from venda_itens vi where vi.vei_venda_idpk = ven_idpk and "
           "lower(" + core::AplicarCollateSemAcento("vi.vei_produto_nome") + ") like " + p + " escape '\\'))";
  }
  // The id breaks ties between sales of the same `ven_data`. Without it their order could change
  // from one page's query to the next, and a row could be repeated or skipped.
  sql += " order by ven_data desc, ven_idpk desc";
  db::Query q(*ctx.Leitura);
  q.SetSQL(sql);
  q.ParamByName("empresa").SetValue(IdOuNulo(ctx.Sessao.EmpresaAbertaIdpk));
  // These tests must choose the same branch as the ones that built the condition: each form of
  // search has its own parameter names, and a blank search has none beyond the company.
  if (digitos && texto.size() != 44) BindNumeroVendaNfce(q, texto, comNfce);
  else if (!texto.isEmpty()) q.ParamByName("busca").SetValue(db::Value(padrao.isEmpty() ? texto : padrao));
  q.Open();
  std::vector<TVendaDevolucao> r;
  for (q.First(); !q.Eof(); q.Next()) {
    TVendaDevolucao v;
    v.VendaIdpk = Texto(q, "ven_idpk");
    v.NfceIdpk = Texto(q, "nof_idpk");
    // A sale with an NFC-e is identified by the note, as number/series with the issue date.
    // Without one, its own formatted number and sale date are used.
    if (!v.NfceIdpk.isEmpty()) {
      v.Identificador = Texto(q, "nof_numero") + '/' + Texto(q, "nof_serie");
      v.Data = q.FieldByName("nof_data_emissao").AsDate();
    } else {
      v.Identificador = QString::fromStdString(core::FormatarNumeroVenda(Texto(q, "ven_numero").toStdString()));
      v.Data = q.FieldByName("ven_data").AsDate();
    }
    v.Cliente = Texto(q, "ven_cliente_nome");
    if (v.Cliente.isEmpty()) v.Cliente = Texto(q, "ven_cliente_apelido");
    v.ValorTotal = q.FieldByName("ven_valor_total").AsFloat();
    r.push_back(v);
  }
  return r;
}

// Gives the form its lines and the quantities already returned. They may be out of date by the
// time the operator confirms, which is why `Salvar` runs the same SQL again in its own
// transaction.
std::vector<TItemDevolucao> ListarItensDevolucao(sale::ContextoVenda& ctx, const QString& vendaIdpk) {
  auto q = ctx.Ler(kSqlItens, {{"venda", sale::IdInteiro(vendaIdpk)}});
  return LerItens(*q);
}

// Cancelled returns kept in the table with `dev_excluido` 'S' are not counted.
int QuantidadeDevolucoesVenda(sale::ContextoVenda& ctx, const QString& vendaIdpk) {
  auto q = ctx.Ler("select count(*) from devolucao where dev_venda_idpk = :venda and dev_excluido <> 'S'",
                   {{"venda", sale::IdInteiro(vendaIdpk)}});
  return q->Fields(0).AsInteger();
}

// Turns the typed text into a quantity that can be used whatever was typed. With a maximum of 3,
// "1,5" gives 1.5, "5" gives 3 together with a notice, and "abc" or an empty box gives 3 with no
// notice.
TQtdeChecada ValidarQtdeDevolver(const QString& texto, double maxima) {
  TQtdeChecada r;
  const QString t = texto.trimmed();
  // Digits with at most one comma, neither first nor last: ",5" is not a quantity, it takes the maximum.
  static const QRegularExpression valido(QStringLiteral("^\\d+(,\\d+)?$"));
  if (!valido.match(t).hasMatch()) {
    r.Qtde = maxima;
    return r;
  }
  const double v = QString(t).replace(',', '.').toDouble();
  // Compared in ten-thousandths, so a binary residue cannot refuse the maximum itself. Against 2,5
  // the text "2,50004" also passes, since both come to 25000, while "2,5001" comes to 25001 and is
  // cut back.
  if (Decimos(v) > Decimos(maxima)) {
    r.Qtde = maxima;
    r.Aviso = QStringLiteral("Não é possível preencher a quantidade a devolver maior que ") + Qtde(maxima) + '!';
    return r;
  }
  r.Qtde = v;
  return r;
}

// The surcharge is added before the discount, so a percentage applies to both. Products of 100,00
// with a surcharge of 10,00 and a 10% discount give 110,00 - 11,00 = 99,00. `qtdes` runs parallel
// to `itens`; if one is longer, its extra entries are not summed, though `Itens` still counts the
// whole list.
TTotaisDevolucao CalcularTotaisDevolucao(const std::vector<TItemDevolucao>& itens, const std::vector<double>& qtdes,
                                         double desconto, bool descontoPercentual, double acrescimo) {
  TTotaisDevolucao t;
  t.Itens = static_cast<int>(itens.size());
  long long produtos = 0;
  for (size_t i = 0; i < itens.size() && i < qtdes.size(); ++i) {
    t.SomaQtde += qtdes[i];
    // Each line becomes whole cents before it is added, so the total is exactly the sum of the
    // line values and no fraction builds up across many lines.
    produtos += Centavos(itens[i].ValorDe(qtdes[i]));
  }
  long long total = produtos + Centavos(acrescimo);
  if (descontoPercentual)
    total -= Centavos(core::DeCentavos(total) * desconto / 100.0);
  else
    total -= Centavos(desconto);
  t.TotalProdutos = core::DeCentavos(produtos);
  // A discount larger than the rest shows as 0 and not as a negative refund. `Salvar` then refuses
  // a total of 0.
  t.TotalDevolver = core::DeCentavos(total < 0 ? 0 : total);
  return t;
}

// Offers the active payment forms of the company, or of no company, in the two classifications
// `Salvar` treats specially: 1 is money out of the drawer and needs an open register when
// registers are controlled, 88 produces a credit voucher.
std::vector<TTipoFinanceiroDevolucao> ListarTiposFinanceiros(sale::ContextoVenda& ctx) {
  std::vector<TTipoFinanceiroDevolucao> r;
  auto q = ctx.Ler(
      "select fop_idpk, fop_descricao, fop_classificacao, fop_financeiro_conta_idpk from forma_pagamento where "
      "((fop_empresa_idpk = :empresa) or (fop_empresa_idpk is null)) and (fop_status = 1) and "
      "(fop_classificacao = 1 or fop_classificacao = 88) order by fop_classificacao, fop_idpk",
      {{"empresa", IdOuNulo(ctx.Sessao.EmpresaAbertaIdpk)}});
  for (q->First(); !q->Eof(); q->Next()) {
    TTipoFinanceiroDevolucao t;
    t.Idpk = Texto(*q, "fop_idpk");
    t.Descricao = Texto(*q, "fop_descricao");
    t.Classificacao = q->FieldByName("fop_classificacao").AsInteger();
    t.ContaIdpk = Texto(*q, "fop_financeiro_conta_idpk");
    // An account stored as "0" means none, so it is cleared here and callers need to test only for
    // an empty id.
    if (t.ContaIdpk == QStringLiteral("0")) t.ContaIdpk.clear();
    r.push_back(t);
  }
  return r;
}

std::vector<TItemLista> ListarContasFinanceiras(sale::ContextoVenda& ctx) {
  std::vector<TItemLista> r;
  auto q = ctx.Ler(
      "select fco_idpk, fco_descricao from financeiro_conta where (fco_empresa_idpk = :empresa) and (fco_tipo <> 'P') "
      "order by fco_descricao",
      {{"empresa", IdOuNulo(ctx.Sessao.EmpresaAbertaIdpk)}});
  for (q->First(); !q->Eof(); q->Next()) r.push_back({Texto(*q, "fco_idpk"), Texto(*q, "fco_descricao")});
  return r;
}

std::vector<TItemLista> ListarCategoriasFinanceiras(sale::ContextoVenda& ctx) {
  std::vector<TItemLista> r;
  auto q = ctx.Ler(
      "select fca_idpk, fca_descricao from financeiro_categoria where (fca_empresa_idpk = :empresa) order by fca_descricao",
      {{"empresa", IdOuNulo(ctx.Sessao.EmpresaAbertaIdpk)}});
  for (q->First(); !q->Eof(); q->Next()) r.push_back({Texto(*q, "fca_idpk"), Texto(*q, "fca_descricao")});
  return r;
}

TTagNota TagStatusNota(int status) {
  switch (status) {
    case 0:
    case 1: return {QStringLiteral("AGUARDANDO"), QStringLiteral("#1D39C4")};
    case 2: return {QStringLiteral("INCORRETA"), QStringLiteral("#FFA500")};
    case 3: return {QStringLiteral("EMITIDA"), QStringLiteral("#389E0D")};
    case 4: return {QStringLiteral("CANCELADA"), QStringLiteral("#FA541C")};
    case 5: return {QStringLiteral("REJEITADA"), QStringLiteral("#531DAB")};
    case 6: return {QStringLiteral("ESTORNADA"), QStringLiteral("#FA541C")};
    // A status outside 0 to 6 uses the same word as 0 and 1 but another colour, so the two cases
    // can still be told apart on the screen.
    default: return {QStringLiteral("AGUARDANDO"), QStringLiteral("#52C41A")};
  }
}

// Lists the open company's returns, latest entered first and cancelled ones included. The joins
// are outer, so a return without customer, sale or NFC-e still appears. Digits are searched as a
// sale or NFC-e number, other text in the customer's names and the return's note. `planos`, when
// given, receives the plan of the statement exactly as it is run.
std::vector<TDadosDevolucao> ConsultarDevolucoes(sale::ContextoVenda& ctx, const QString& busca, int pular, int quantos,
                                             const QString& usuarioIdpk, std::vector<std::string>* planos) {
  std::string sql = "select first " + std::to_string(std::max(1, quantos)) + " skip " + std::to_string(std::max(0, pular)) +
                    " dev.sincronizacao, dev.erro_sincronizacao, dev_idpk, dev_tipo, dev_data_devolucao, dev_valor_total, "
                    "dev_excluido, dev_nota_fiscal_devolucao_idpk, nota_fiscal_status, pes_nome_razaosocial, ven_numero, "
                    "ven_cliente_nome, nof_serie, "
                    "nof_numero from devolucao dev left outer join cliente on cli_idpk = dev_cliente_idpk left outer join "
                    "pessoa on pes_idpk = cli_pessoa_idpk left outer join venda on ven_idpk = dev_venda_idpk left outer "
                    "join nfce on nof_idpk = dev_nfce_idpk where (dev_empresa_idpk = :empresa)";
  // The user's returns and those of no user, written so that the page still walks the company's order.
  if (!usuarioIdpk.isEmpty()) sql += " and (coalesce(dev_usuario_idpk, :usuario) = :usuario)";
  // Cut to the widest column it is looked for in (the note): a longer text, or the pattern of one as
  // wide as a name, would make the engine refuse the statement.
  constexpr int kLargura = 4000;
  const QString texto = db::TextoBusca(busca.trimmed(), kLargura);
  QString padrao;
  // 11 or 14 digits once the punctuation is gone: the start of a CPF or CNPJ too.
  const QString documento = QString::fromStdString(core::LimparCpfCnpj(texto.toStdString()));
  // The document test is an addition to the search, not a replacement: eleven plain digits may be
  // a sale number or a CPF, so both are tried. A CPF typed with its punctuation is not all digits
  // and goes to the text search, which carries the document condition as well.
  const bool porDocumento = documento.size() == 11 || documento.size() == 14;
  const std::string parteDocumento = porDocumento ? " or (pes_cnpj_cpf starting with :documento)" : "";
  const bool digitos = !texto.isEmpty() && QString::fromStdString(core::ExtrairDigitos(texto.toStdString())) == texto;
  bool comNfce = false;
  if (digitos) {
    sql += " and (" + CondicaoNumeroVendaNfce(texto, comNfce) + parteDocumento + ")";
  } else if (!texto.isEmpty()) {
    padrao = PadraoLike(texto);
    const std::string p = db::ParametroBusca("busca", kLargura);
    sql += " and ((lower(" + core::AplicarCollateSemAcento("pes_nome_fantasia") + ") like " + p + " escape '\\')" +
           parteDocumento + " or (lower(" + core::AplicarCollateSemAcento("pes_nome_razaosocial") + ") like " + p +
           " escape '\\') or (lower(" + core::AplicarCollateSemAcento("dev_observacao") + ") like " + p + " escape '\\'))";
  }
  sql += " order by dev_data_insercao desc, dev_idpk desc";
  db::Query q(*ctx.Leitura);
  q.SetSQL(sql);
  if (planos) planos->push_back(db::StatementPlan(*ctx.Leitura, sql));
  q.ParamByName("empresa").SetValue(IdOuNulo(ctx.Sessao.EmpresaAbertaIdpk));
  if (!usuarioIdpk.isEmpty()) q.ParamByName("usuario").SetValue(IdOuNulo(usuarioIdpk));
  if (digitos) BindNumeroVendaNfce(q, texto, comNfce);
  else if (!texto.isEmpty()) q.ParamByName("busca").SetValue(db::Value(padrao.isEmpty() ? texto : padrao));
  // Both search branches include the document condition when `porDocumento` is set, so the
  // parameter exists in either of them. A blank search builds neither branch.
  if (!texto.isEmpty() && porDocumento) q.ParamByName("documento").SetValue(db::Value(documento));
  q.Open();
  std::vector<TDadosDevolucao> r;
  for (q.First(); !q.Eof(); q.Next()) {
    TDadosDevolucao d;
    d.Idpk = Texto(q, "dev_idpk");
    d.Cliente = Texto(q, "pes_nome_razaosocial");  // none: "Cliente não informado"
    const QString nfce = Texto(q, "nof_numero");
    d.Venda = Texto(q, "ven_numero");
    // The NFC-e follows the sale's number: sale 0042 with note 77 of series 1 reads "0042 - 77/1".
    if (!nfce.isEmpty()) d.Venda += QStringLiteral(" - ") + nfce + '/' + Texto(q, "nof_serie");
    d.Data = q.FieldByName("dev_data_devolucao").AsDate();
    d.Tipo = q.FieldByName("dev_tipo").AsInteger();
    d.Valor = q.FieldByName("dev_valor_total").AsFloat();
    d.Excluido = Texto(q, "dev_excluido") == QStringLiteral("S");
    // 1 is the value `Salvar` and `EditarObservacao` write when a return has something to send.
    d.Pendente = q.FieldByName("sincronizacao").AsInteger() == 1;
    d.Erro = Texto(q, "erro_sincronizacao");
    d.TemNotaFiscal = !Texto(q, "dev_nota_fiscal_devolucao_idpk").isEmpty();
    d.StatusNota = q.FieldByName("nota_fiscal_status").AsInteger();
    d.Status = d.Excluido ? QStringLiteral("CANCELADA") : QStringLiteral("FINALIZADA");
    r.push_back(d);
  }
  return r;
}

// Removes only the stored error text. The synchronisation state stays as it is, so this call does
// not by itself queue the return again.
void LimparErroDevolucao(sale::ContextoVenda& ctx, const QString& devolucaoIdpk) {
  ctx.ExecInTransaction([&] {
    ctx.Escrever("update devolucao set erro_sincronizacao = null where dev_idpk = :id and dev_empresa_idpk = :empresa",
                 {{"id", db::Value(devolucaoIdpk)}, {"empresa", IdOuNulo(ctx.Sessao.EmpresaAbertaIdpk)}});
  }, true);
}

// An empty result means the sale is not on this device. An NFC-e that is not found does not fail
// the read: its number and series are simply left unset.
std::optional<TVendaCabecalho> LerVendaDevolucao(sale::ContextoVenda& ctx, const QString& vendaIdpk,
                                                 const QString& nfceIdpk) {
  auto q = ctx.Ler(
      "select ven_numero, ven_data, ven_cliente_idpk, ven_cliente_nome, ven_cliente_documento, ven_total_frete, "
      "ven_desconto_valor, ven_total_despesas_acessorias, ven_total_imp_icmsst_valor, ven_total_imp_fcpst_valor, "
      "ven_total_imp_ipi_valor, ven_total_imp_ii_valor, ven_valor_total from venda where ven_idpk = :id",
      {{"id", sale::IdInteiro(vendaIdpk)}});
  if (q->IsEmpty()) return std::nullopt;
  TVendaCabecalho v;
  const auto num = [&](const char* c) { return q->FieldByName(c).AsFloat(); };
  v.Numero = Texto(*q, "ven_numero");
  v.Data = q->FieldByName("ven_data").AsDate();
  v.ClienteIdpk = Texto(*q, "ven_cliente_idpk");
  v.ClienteNome = Texto(*q, "ven_cliente_nome");
  v.ClienteDocumento = QString::fromStdString(core::FormatarCpfCnpj(Texto(*q, "ven_cliente_documento").toStdString()));
  v.Frete = num("ven_total_frete");
  v.Desconto = num("ven_desconto_valor");
  v.Despesas = num("ven_total_despesas_acessorias");
  v.Impostos = num("ven_total_imp_icmsst_valor") + num("ven_total_imp_fcpst_valor") + num("ven_total_imp_ipi_valor") +
               num("ven_total_imp_ii_valor");
  v.Total = num("ven_valor_total");
  if (!nfceIdpk.isEmpty()) {
    auto n = ctx.Ler("select nof_numero, nof_serie from nfce where nof_idpk = :id", {{"id", sale::IdInteiro(nfceIdpk)}});
    if (!n->IsEmpty()) {
      v.NfceNumero = Texto(*n, "nof_numero");
      v.NfceSerie = Texto(*n, "nof_serie");
    }
  }
  return v;
}

// A return of another company gives the same empty result as one that does not exist.
std::optional<TDevolucaoSalva> LerDevolucao(sale::ContextoVenda& ctx, const QString& devolucaoIdpk) {
  auto q = ctx.Ler(
      "select dev_venda_idpk, dev_nfce_idpk, dev_forma_pagamento_idpk, dev_financeiro_conta_idpk, "
      "dev_financeiro_categoria_idpk, dev_usuario, dev_observacao, dev_data_devolucao, dev_tipo, dev_total_produtos, "
      "dev_desconto_valor, dev_desconto_tipo, dev_acrescimo, dev_valor_total, dev_nota_fiscal_devolucao_idpk from "
      "devolucao where dev_idpk = :id and dev_empresa_idpk = :empresa",
      {{"id", db::Value(devolucaoIdpk)}, {"empresa", IdOuNulo(ctx.Sessao.EmpresaAbertaIdpk)}});
  if (q->IsEmpty()) return std::nullopt;
  TDevolucaoSalva d;
  d.VendaIdpk = Texto(*q, "dev_venda_idpk");
  d.NfceIdpk = Texto(*q, "dev_nfce_idpk");
  d.FormaPagamentoIdpk = Texto(*q, "dev_forma_pagamento_idpk");
  d.ContaIdpk = Texto(*q, "dev_financeiro_conta_idpk");
  d.CategoriaIdpk = Texto(*q, "dev_financeiro_categoria_idpk");
  d.Usuario = Texto(*q, "dev_usuario");
  d.Observacao = Texto(*q, "dev_observacao");
  d.Data = q->FieldByName("dev_data_devolucao").AsDate();
  d.Tipo = q->FieldByName("dev_tipo").AsInteger();
  d.TotalProdutos = q->FieldByName("dev_total_produtos").AsFloat();
  d.Desconto = q->FieldByName("dev_desconto_valor").AsFloat();
  // `dev_desconto_valor` holds what was typed, and this flag says how to read it: 10 with "%" is
  // ten percent, 10 with "$" is 10,00. Showing a saved return without looking at the flag would
  // give the wrong discount.
  d.DescontoPercentual = Texto(*q, "dev_desconto_tipo") == QStringLiteral("%");
  d.Acrescimo = q->FieldByName("dev_acrescimo").AsFloat();
  d.Total = q->FieldByName("dev_valor_total").AsFloat();
  d.TemNotaFiscal = !Texto(*q, "dev_nota_fiscal_devolucao_idpk").isEmpty();
  return d;
}

// Starts from the return's own lines, so a line whose sale item can no longer be found is still
// listed, without its product data. `false` is passed because the quantity read here is this
// return's own and not an earlier one.
std::vector<TItemDevolucao> ListarItensDevolvidos(sale::ContextoVenda& ctx, const QString& devolucaoIdpk) {
  auto q = ctx.Ler(
      "select vei_idpk, vei_produto_idpk, vei_produto_nome, vei_detalhes, vei_valor_unitario, vei_valor_total, "
      "vei_quantidade, dei_qtde_devolvida as qtde_devolvida from devolucao_item left outer join venda_itens on "
      "vei_idpk = dei_venda_itens_idpk where dei_devolucao_idpk = :id order by vei_idpk",
      {{"id", db::Value(devolucaoIdpk)}});
  return LerItens(*q, false);
}

// A blank id or an unknown customer gives no value. A customer whose `pessoa` row is missing still
// gives a pair, because the join is outer.
std::optional<std::pair<QString, QString>> LerClienteDevolucao(sale::ContextoVenda& ctx, const QString& clienteIdpk) {
  if (clienteIdpk.trimmed().isEmpty()) return std::nullopt;
  auto q = ctx.Ler(
      "select pes_nome_razaosocial, pes_cnpj_cpf from cliente left outer join pessoa on pes_idpk = cli_pessoa_idpk "
      "where cli_idpk = :id",
      {{"id", IdOuNulo(clienteIdpk)}});
  if (q->IsEmpty()) return std::nullopt;
  return std::make_pair(Texto(*q, "pes_nome_razaosocial"), Texto(*q, "pes_cnpj_cpf"));
}

// The code is the twelve digits of the date and time followed by a random number from 0 to 998,
// cut to 14 characters. A draw of 7 gives 13 characters, 45 gives 14, and 123 would give 15 and
// loses its last digit. The time is fixed by the caller, so only the random part changes between
// attempts.
QString TServicoDevolucao::GerarCodigoVale(sale::ContextoVenda& ctx, const QDateTime& agora) {
  const QString base = agora.toString(QStringLiteral("yyMMddHHmmss"));
  // Fault mended: a repeated code would make the counter redeem another customer's voucher, so retry until unique.
  for (int tentativa = 0; tentativa < 1000; ++tentativa) {
    QString codigo = (base + QString::number(QRandomGenerator::global()->bounded(999))).left(14);
    if (codigo.size() < 13) codigo = codigo.leftJustified(13, '0');
    // Looked up through `Escrever`, as part of the save's own transaction, and only within the
    // company: the same code may exist in another one. After 1000 codes already taken the function
    // raises, and the return is not saved either.
    auto q = ctx.Escrever("select count(*) from vale_credito where vac_empresa_idpk = :empresa and vac_codigo = :codigo",
                          {{"empresa", IdOuNulo(ctx.Sessao.EmpresaAbertaIdpk)}, {"codigo", db::Value(codigo)}});
    if (q->Fields(0).AsInteger() == 0) return codigo;
  }
  throw EDevolucao("Não foi possível gerar um código único para o vale-crédito!");
}

// The payment form and register are checked first, then everything else happens in one
// transaction: limits, totals, the return, its lines, the voucher and the cash line. A refusal or
// failure at any point inside leaves nothing stored. While it runs, `FEtapaFalha` names the step
// in progress, so it still shows where an exception came from.
QString TServicoDevolucao::Salvar(const TNovaDevolucao& d) {
  // The callback is optional. It runs inside the transaction at every step except "gravada", which
  // is announced only once the transaction has ended, so only then may a listener treat the return
  // as stored.
  const auto Etapa = [this](const char* e) {
    if (EtapaDevolucao) EtapaDevolucao(e);
  };
  // `TipoEscolhido` lets a chosen type through without a payment form id. The return is then
  // stored with no form and also with no account, even if one was given.
  if (!d.TipoEscolhido && d.FormaPagamentoIdpk.trimmed().isEmpty())
    throw EDevolucao("É necessário informar um tipo financeiro de devolução!");
  const bool controla = ctx_.GetValueByProperty(QStringLiteral("controlar_caixa")) == QStringLiteral("S");
  // The order of the tests matters: `caixa_` may be null and is not touched unless registers are
  // controlled. With no control the result is false, so no register is recorded and no cash line
  // is posted.
  const bool caixaAberto = controla && caixa_ && caixa_->ExisteCaixaAberto();
  if (controla && d.Classificacao == 1 && !caixaAberto)
    throw EDevolucao("Nenhum caixa aberto, é necessário abrir um caixa para devolver o valor em dinheiro!");
  const QString caixaIdpk = caixaAberto ? caixa_->Idpk : QString();

  QString idDevolucao;
  // Cleared so that a refusal raised before the first insert does not carry the step name of an
  // earlier save.
  FEtapaFalha = "";
  ctx_.ExecInTransaction([&] {
    // What may still be returned, read in this transaction: a return saved meanwhile counts.
    auto q = ctx_.Escrever(kSqlItens, {{"venda", sale::IdInteiro(d.VendaIdpk)}});
    const auto itens = LerItens(*q);
    // The map points into `itens`, which must stay unchanged and alive while the map is used. Only
    // active top-level lines were read, so the id of a removed line or of a kit's part is refused
    // below as not belonging to the sale.
    std::map<QString, const TItemDevolucao*> porId;
    for (const auto& i : itens) porId[i.VendaItemIdpk] = &i;
    std::vector<TItemDevolucao> escolhidos;
    std::vector<double> qtdes;
    for (const auto& [id, qtde] : d.Quantidades) {
      auto it = porId.find(id);
      if (it == porId.end()) throw EDevolucao("O item devolvido não pertence à venda escolhida!");
      // The limit is compared at four decimals, as in `ValidarQtdeDevolver`, so a quantity that
      // function accepted is not refused here over a residue. Zero passes, and its line is stored
      // with quantity 0.
      if (qtde < 0 || Decimos(qtde) > Decimos(it->second->QtdeMaxima()))
        throw EDevolucao(("Não é possível preencher a quantidade a devolver maior que " + Qtde(it->second->QtdeMaxima()) +
                          "!").toStdString());
      escolhidos.push_back(*it->second);
      qtdes.push_back(qtde);
    }
    // Worked out from the lines just read, so the stored total does not depend on figures the
    // caller may have shown earlier.
    const auto totais = CalcularTotaisDevolucao(escolhidos, qtdes, d.Desconto, d.DescontoPercentual, d.Acrescimo);
    if (Centavos(totais.TotalDevolver) <= 0)
      throw EDevolucao("Não é permitido devolver com o valor total a devolver menor ou igual a 0!");

    // One reading of the clock serves the return, its lines and the voucher with its code, so all
    // their timestamps agree.
    const QDateTime agora = ctx_.Agora();
    idDevolucao = sale::NovoGuid();
    FEtapaFalha = "SalvarDevolucao";
    // The first two values put the return in the state of a new record: `sincronizacao` 1 is
    // listed as pending, and `metodo_sincronizacao` 1 is what later lets `CancelarLocal` delete
    // it. `dev_tipo` is 2 for a partial return and 1 otherwise. `dev_financeiro_lancado` starts as
    // "S" only for a voucher. The NF-e action is null unless one is to be issued, and then any
    // value other than 2 is stored as 1.
    ctx_.Escrever(
        "insert into devolucao (sincronizacao, metodo_sincronizacao, dev_idpk, dev_empresa_idpk, dev_data_insercao, "
        "dev_tipo, dev_caixa_idpk, dev_cliente_idpk, dev_venda_idpk, dev_nfce_idpk, dev_data_devolucao, "
        "dev_forma_pagamento_idpk, dev_financeiro_conta_idpk, dev_financeiro_categoria_idpk, dev_usuario_idpk, "
        "dev_usuario, dev_total_produtos, dev_desconto_tipo, dev_desconto_valor, dev_acrescimo, dev_valor_total, "
        "dev_observacao, dev_financeiro_lancado, dev_estoque_lancado, dev_excluido, dev_ultima_alteracao, "
        "gerar_nfe_devolucao, acao_nfe_devolucao) values (1, 1, :id, :empresa, :agora, :tipo, :caixa, :cliente, "
        ":venda, :nfce, :data, :forma, :conta, :categoria, :usuario, :usuario_nome, :produtos, :desconto_tipo, "
        ":desconto, :acrescimo, :total, :observacao, :lancado, 'N', 'N', :agora, :nfe, :acao)",
        {{"id", db::Value(idDevolucao)},
         {"empresa", IdOuNulo(ctx_.Sessao.EmpresaAbertaIdpk)},
         {"agora", db::Value(agora)},
         {"tipo", db::Value(d.Parcial ? 2 : 1)},
         {"caixa", TextoOuNulo(controla ? caixaIdpk : QString())},
         {"cliente", IdOuNulo(d.ClienteIdpk)},
         {"venda", IdOuNulo(d.VendaIdpk)},
         {"nfce", IdOuNulo(d.NfceIdpk)},
         {"data", db::Value(d.DataDevolucao.isValid() ? d.DataDevolucao : agora.date())},
         {"forma", IdOuNulo(d.FormaPagamentoIdpk)},
         {"conta", IdOuNulo(d.FormaPagamentoIdpk.isEmpty() ? QString() : d.FinanceiroContaIdpk)},
         {"categoria", IdOuNulo(d.FinanceiroCategoriaIdpk)},
         {"usuario", IdOuNulo(ctx_.Sessao.UsuarioIdpk)},
         {"usuario_nome", TextoOuNulo(ctx_.Sessao.UsuarioNome.left(60))},
         {"produtos", db::Value(totais.TotalProdutos)},
         {"desconto_tipo", db::Value(d.DescontoPercentual ? "%" : "$")},
         {"desconto", db::Value(d.Desconto)},
         {"acrescimo", db::Value(d.Acrescimo)},
         {"total", db::Value(totais.TotalDevolver)},
         {"observacao", TextoOuNulo(d.Observacao.left(4000))},
         {"lancado", db::Value(d.Classificacao == 88 ? "S" : "N")},
         {"nfe", db::Value(d.GerarNfe ? "S" : "N")},
         {"acao", d.GerarNfe ? db::Value(d.AcaoNfe == 2 ? 2 : 1) : db::Value()}});
    Etapa("devolucao");
    FEtapaFalha = "SalvarItemDevolucao";
    // `escolhidos` and `qtdes` were filled in the same pass, so one index reads the item and its
    // quantity.
    for (size_t i = 0; i < escolhidos.size(); ++i)
      ctx_.Escrever(
          "insert into devolucao_item (dei_idpk, dei_devolucao_idpk, dei_data_insercao, dei_venda_itens_idpk, "
          "dei_qtde_devolvida, dei_ultima_alteracao) values (:id, :dev, :agora, :item, :qtde, :agora)",
          {{"id", db::Value(sale::NovoGuid())},
           {"dev", db::Value(idDevolucao)},
           {"agora", db::Value(agora)},
           {"item", sale::IdInteiro(escolhidos[i].VendaItemIdpk)},
           {"qtde", db::Value(qtdes[i])}});
    Etapa("itens");
    FEtapaFalha = "GerarValeCredito";
    // The voucher is worth the full total to return. Its origin 1 together with the return's id is
    // the only link between the two; `ExigirValeNaoUtilizado` and `CancelarLocal` find it by that
    // pair.
    if (d.Classificacao == 88)
      ctx_.Escrever(
          "insert into vale_credito (sincronizacao, metodo_sincronizacao, vac_idpk, vac_empresa_idpk, vac_excluido, "
          "vac_cliente_idpk, vac_data_insercao, vac_codigo, vac_status, vac_valor, vac_valor_utilizado, vac_observacao, "
          "vac_usuario_idpk, vac_usuario, vac_origem, vac_origem_id, vac_ultima_alteracao) values (1, 1, :id, :empresa, "
          "'N', :cliente, :agora, :codigo, 1, :valor, 0, :obs, :usuario, :usuario_nome, 1, :dev, :agora)",
          {{"id", db::Value(sale::NovoGuid())},
           {"empresa", IdOuNulo(ctx_.Sessao.EmpresaAbertaIdpk)},
           {"cliente", IdOuNulo(d.ClienteIdpk)},
           {"agora", db::Value(agora)},
           {"codigo", db::Value(GerarCodigoVale(ctx_, agora))},
           {"valor", db::Value(totais.TotalDevolver)},
           {"obs", db::Value(QStringLiteral("Vale-crédito gerado a partir de uma devolução."))},
           {"usuario", IdOuNulo(ctx_.Sessao.UsuarioIdpk)},
           {"usuario_nome", TextoOuNulo(ctx_.Sessao.UsuarioNome.left(60))},
           {"dev", db::Value(idDevolucao)}});
    Etapa("vale");
    // The cash posting has no step name of its own: a failure there is reported under the
    // return's.
    FEtapaFalha = "SalvarDevolucao";
    // Posted inside the save's transaction, not after its commit: a return stored without its cash
    // line would leave the drawer's figure wrong with nothing to post it again.
    if (caixaAberto) caixa_->PostarFinanceiroDevolucao(idDevolucao, false, caixaIdpk);
    Etapa("caixa");
  });
  Etapa("gravada");
  return idDevolucao;
}

// Queues the return to be sent again and clears its last error. `metodo_sincronizacao` goes from 0
// to 2, but a 1 must stay 1: it marks a return not sent yet, and changing it would make
// `CancelarLocal` refuse to delete it. An id that is not the open company's changes nothing and
// raises nothing.
void TServicoDevolucao::EditarObservacao(const QString& devolucaoIdpk, const QString& observacao) {
  ctx_.ExecInTransaction([&] {
    ctx_.Escrever(
        "update devolucao set metodo_sincronizacao = case when metodo_sincronizacao = 0 then 2 else "
        "metodo_sincronizacao end, erro_sincronizacao = null, sincronizacao = 1, dev_observacao = :obs "
        "where dev_idpk = :id and dev_empresa_idpk = :empresa",
        {{"obs", TextoOuNulo(observacao.left(4000))},
         {"id", db::Value(devolucaoIdpk)},
         {"empresa", IdOuNulo(ctx_.Sessao.EmpresaAbertaIdpk)}});
  });
}

namespace {

// The register holding a return's cash line, with its status and number; none when it has none.
struct TCaixaDoLancamento {
  QString Idpk, Numero;
  int Status = 0;
  // True when the same return also has a reversal line, so a second reversal must not be posted.
  bool Estornado = false;
};

// Under origin 11, types 12 and 13 are the lines a return posts and types 6 and 7 their reversals.
// The lowest id wins if there is more than one line. It reads through `Escrever`, so callers run
// it inside their transaction and act on the state they are about to change.
std::optional<TCaixaDoLancamento> CaixaDoLancamentoDevolucao(sale::ContextoVenda& ctx, const QString& id) {
  auto q = ctx.Escrever(
      "select first 1 fcl_caixa_idpk, cai_status, cai_numero, (select count(*) from financeiro_conta_lancamento e "
      "where e.fcl_origem = 11 and e.fcl_origem_id = l.fcl_origem_id and e.fcl_tipo in (6, 7)) as estornos from "
      "financeiro_conta_lancamento l left outer join caixa on cai_idpk = l.fcl_caixa_idpk where l.fcl_origem = 11 and "
      "l.fcl_origem_id = :id and l.fcl_tipo in (12, 13) order by l.fcl_idpk",
      {{"id", db::Value(id)}});
  if (q->IsEmpty()) return std::nullopt;
  TCaixaDoLancamento c;
  c.Idpk = Texto(*q, "fcl_caixa_idpk");
  c.Numero = Texto(*q, "cai_numero");
  c.Status = q->FieldByName("cai_status").AsInteger();
  c.Estornado = q->FieldByName("estornos").AsInteger() > 0;
  return c;
}

// Only builds the exception; the callers throw it. The register number is shown with six digits.
EDevolucao CaixaFechado(const QString& numero) {
  return EDevolucao(("Não é possível cancelar uma devolução efetuada em outro caixa!\r\n\r\nÉ necessário reabrir o "
                     "caixa número " + Zeros6(numero) + " que a devolução foi feita.")
                        .toStdString());
}

// Any use of the return's voucher keeps the return: the server's count, and the counter's own payment
// lines naming the voucher (sent or not, the sale finished or still open), also when the voucher was
// deleted afterwards. Reading only the server's count of a voucher not deleted let a return be
// cancelled after its voucher was spent here, or spent and deleted, and the credit given twice.
void ExigirValeNaoUtilizado(sale::ContextoVenda& ctx, const QString& id) {
  // A return that produced no voucher matches no row and passes. Payment lines count only while
  // their `situacao` is 'A', so a voucher taken off a sale again does not hold the return by that
  // line.
  auto q = ctx.Escrever(
      "select count(*) from vale_credito vac where vac.vac_origem = 1 and vac.vac_origem_id = :id and "
      "(vac.vac_valor_utilizado > 0 or vac.vac_status = 2 or exists (select 1 from venda_forma_pagamento vfp where "
      "vfp.vfp_vale_credito_idpk = vac.vac_idpk and vfp.situacao = 'A'))",
      {{"id", db::Value(id)}});
  if (q->Fields(0).AsInteger() > 0)
    throw EDevolucao("Não é possível cancelar a devolução: o vale-crédito gerado por ela já foi utilizado!");
}

}  // namespace

// Decides whether and how a return can be cancelled without changing anything. A blank id gives
// `Nenhum`, a refusal is raised with the operator's message, and otherwise the answer says who
// must cancel: this device or the server. The state can change before the operator confirms, so
// `CancelarLocal` checks again for itself.
TServicoDevolucao::TCancelamento TServicoDevolucao::VerificarCancelamento(const QString& devolucaoIdpk) {
  if (devolucaoIdpk.trimmed().isEmpty()) return TCancelamento::Nenhum;
  TCancelamento r = TCancelamento::Nenhum;
  ctx_.ExecInTransaction([&] {
    auto q = ctx_.Escrever(
        "select dev_caixa_idpk, dev_excluido, metodo_sincronizacao from devolucao where dev_idpk = :id and "
        "dev_empresa_idpk = :empresa",
        {{"id", db::Value(devolucaoIdpk)}, {"empresa", IdOuNulo(ctx_.Sessao.EmpresaAbertaIdpk)}});
    if (q->IsEmpty()) throw EDevolucao("Devolução não encontrada!");
    if (Texto(*q, "dev_excluido") == QStringLiteral("S")) throw EDevolucao("Devolução foi cancelada!");
    const bool temCaixa = !Texto(*q, "dev_caixa_idpk").isEmpty();
    if (temCaixa && caixa_) {
      // A non-empty answer is the number of the register that has to be reopened, so here it means
      // refusal, whatever the method's name suggests.
      const QString numero = caixa_->CaixaDaDevolucaoAberto(devolucaoIdpk);
      if (!numero.isEmpty()) throw CaixaFechado(numero);
    }
    auto lanc = CaixaDoLancamentoDevolucao(ctx_, devolucaoIdpk);
    // Checks the register of the cash line itself, which also covers a return without
    // `dev_caixa_idpk` and a service created without a register object. A line already reversed
    // needs nothing more posted, so the state of its register no longer matters.
    if (lanc && !lanc->Estornado && lanc->Status != 1) throw CaixaFechado(lanc->Numero);
    ExigirValeNaoUtilizado(ctx_, devolucaoIdpk);
    r = q->FieldByName("metodo_sincronizacao").AsInteger() == 1 ? TCancelamento::Local : TCancelamento::Servidor;
  });
  return r;
}

// Deletes a return that exists only on this device, together with its lines and voucher. Every
// condition is tested inside the transaction that deletes, because the return may have been sent,
// or its voucher spent, since `VerificarCancelamento` answered.
void TServicoDevolucao::CancelarLocal(const QString& devolucaoIdpk) {
  ctx_.ExecInTransaction([&] {
    auto q = ctx_.Escrever(
        "select metodo_sincronizacao from devolucao where dev_idpk = :id and dev_empresa_idpk = :empresa and "
        "dev_excluido <> 'S'",
        {{"id", db::Value(devolucaoIdpk)}, {"empresa", IdOuNulo(ctx_.Sessao.EmpresaAbertaIdpk)}});
    if (q->IsEmpty()) throw EDevolucao("Devolução não encontrada!");
    if (q->FieldByName("metodo_sincronizacao").AsInteger() != 1)
      throw EDevolucao("A devolução já foi enviada ao servidor; o cancelamento precisa de internet.");
    ExigirValeNaoUtilizado(ctx_, devolucaoIdpk);
    // The reversal is written first, from the return as it stands, into the register of its line, and in
    // the delete's own transaction: posted afterwards in a second one, a failure there would leave the return
    // deleted without its reversal and the drawer's total wrong, with nothing left to retry from.
    if (auto lanc = CaixaDoLancamentoDevolucao(ctx_, devolucaoIdpk); lanc && !lanc->Estornado) {
      if (lanc->Status != 1) throw CaixaFechado(lanc->Numero);
      // Raising here undoes the whole cancellation. Going on without a register object would
      // delete the return while its money stayed posted in the drawer.
      if (!caixa_) throw EDevolucao("Não foi possível estornar a devolução no caixa!");
      caixa_->PostarFinanceiroDevolucao(devolucaoIdpk, true, lanc->Idpk);
    }
    // The synchronisation tests limit the deletion to a voucher that was never sent, like the
    // return itself. Voucher and lines are removed first, as both refer to the return's id.
    ctx_.Escrever(
        "delete from vale_credito where (sincronizacao = 1) and (metodo_sincronizacao = 1) and (vac_origem = 1) and "
        "(vac_origem_id = :id)",
        {{"id", db::Value(devolucaoIdpk)}});
    ctx_.Escrever("delete from devolucao_item where dei_devolucao_idpk = :id", {{"id", db::Value(devolucaoIdpk)}});
    ctx_.Escrever("delete from devolucao where dev_idpk = :id", {{"id", db::Value(devolucaoIdpk)}});
  });
}

// Posts only the cash reversal and leaves the return's own row alone. It can be called again
// without harm: with no cash line, or with a reversal already there, it leaves without writing.
// The reversal goes to the register that holds the original line, not to whichever one is open
// now.
void TServicoDevolucao::EstornarAposCancelamentoServidor(const QString& devolucaoIdpk) {
  ctx_.ExecInTransaction([&] {
    auto lanc = CaixaDoLancamentoDevolucao(ctx_, devolucaoIdpk);
    if (!lanc || lanc->Estornado) return;
    if (!caixa_) throw EDevolucao("Não foi possível estornar a devolução no caixa!");
    caixa_->PostarFinanceiroDevolucao(devolucaoIdpk, true, lanc->Idpk);
  });
}

}  // namespace kv::backoffice
