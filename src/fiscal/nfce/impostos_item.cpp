/*
 * Computes the tax columns of one NFC-e item from its fiscal rule. CalcularImpostoProduto finds
 * the rule, loads price, quantity, discount and charges into the members U, Q, D, S, O and F, and
 * then runs the tax steps, which read those members and so depend on that load. For each tax
 * except the approximate ones, FiltrarRegraFiscal picks one sub-rule row, whose codes and rates
 * are turned into nfi_ columns on the item. ICMS has to come before PIS and COFINS, because they
 * may subtract its stored value from their base. The last step looks up approximate taxes by NCM
 * and state and also writes their source to the note's header.
 */
#include "fiscal/nfce/impostos_item.h"

#include <QString>
#include <algorithm>

#include "core/arredondamento.h"
#include "core/formato_br.h"
#include "fiscal/nfce/dm_fiscal.h"
#include "fiscal/nfce/nfce_sql.h"

namespace kv::nfce {

namespace {

using kv::nfce::sql::Id;
using kv::nfce::sql::Trim;

// Amounts are rounded to two decimals here, and most rates to four in R4. Intermediate products
// stay unrounded until a step calls one of the two, so moving a call can shift a stored value by a
// cent.
double R2(double v) { return kv::core::ArredondarABNT(v, 2, 0.00001); }
double R4(double v) { return kv::core::ArredondarABNT(v, 4, 0.00001); }

std::string Txt(kv::db::Query& q, const char* c) { return sql::Texto(q, c); }
double Num(kv::db::Query& q, const char* c) { return sql::Num(q, c); }

// The sub-rule table of each prefix.
std::string TabelaDoPrefixo(const std::string& prefixo) {
  // The table name is joined into the SQL text, so only these fixed names can get there; a new
  // prefix must be added here, or the throw below stops the query before it runs.
  if (prefixo == "ric_") return "regra_fiscal_icms";
  if (prefixo == "rpi_") return "regra_fiscal_pis";
  if (prefixo == "rco_") return "regra_fiscal_cofins";
  if (prefixo == "rin_") return "regra_fiscal_informacoes";
  if (prefixo == "rfi_") return "regra_fiscal_is";
  if (prefixo == "rib_") return "regra_fiscal_ibscbs";
  throw EDmFiscal("Tabela de regra fiscal desconhecida: " + prefixo);
}

std::string Substituir(std::string s, const std::string& de, const std::string& para) {
  // The search resumes after the inserted text, so a replacement that contains the searched text
  // cannot loop forever. The searched text must not be empty, since an empty one matches at every
  // position.
  for (size_t p = s.find(de); p != std::string::npos; p = s.find(de, p + para.size())) s.replace(p, de.size(), para);
  return s;
}

}  // namespace

// Gives the company's ICMS credit rate in percent, or 0 when the company's flag is anything but
// "1"; the text is not even read then, so a malformed rate only matters to companies that grant
// the credit.
double TImpostosItem::AliquotaCredito(const kv::core::TDadosEmpresa& empresa) {
  if (empresa.IcmsCreditoPermite != "1") return 0;
  const std::string texto = Trim(empresa.IcmsCredito);
  // The rate comes from a decimal column (decimal point) or is typed (decimal comma).
  std::string numero = texto;
  // Only text without a comma is converted: "2.56" becomes "2,56", while "1.234,50" keeps its
  // point instead of ending up with two commas.
  if (numero.find(',') == std::string::npos) std::replace(numero.begin(), numero.end(), '.', ',');
  double v = 0;
  if (!kv::core::TryStrToFloatBR(numero, v))
    throw EDmFiscal("A alíquota de crédito de ICMS da empresa não é um número: \"" + empresa.IcmsCredito + "\".");
  return v;
}

// Returns the id of the best scoring sub-rule row, or empty when none qualifies, which makes the
// caller skip that tax. The points add up, so no single criterion decides alone: destination 1
// with client type 0 gives 4 + 1 = 5, but destination 0 with client type 1 and a matching profile
// gives 3 + 2 + 0.5 = 5.5 and wins.
std::string TImpostosItem::FiltrarRegraFiscal(const std::string& prefixo, const std::string& regraIdpk,
                                              int perfilCliente) {
  const std::string p = prefixo;
  auto& q = FConsultas.Ler("select " + p + "idpk, " + p + "tipo, " + p + "motivo, " + p + "destino, " + p +
                               "tipo_cliente, " + p + "perfil_cliente from " + TabelaDoPrefixo(prefixo) + " where (" +
                               p + "regra_fiscal_idpk = :regra)",
                           {{"regra", Id(regraIdpk)}});
  std::string melhor;
  // Starts below zero so that a row matching on nothing, with 0 points, is still taken when it is
  // the only candidate.
  double melhorPontos = -1;
  for (q.First(); !q.Eof(); q.Next()) {
    if (sql::Int(q, p + "tipo") != 2 || sql::Int(q, p + "motivo") != 1) continue;
    double pontos = 0;
    const long long destino = sql::Int(q, p + "destino"), cliente = sql::Int(q, p + "tipo_cliente"),
                    perfil = sql::Int(q, p + "perfil_cliente");
    if (destino == 1) pontos += 4;
    else if (destino == 0) pontos += 3;
    if (cliente == 1) pontos += 2;
    else if (cliente == 0) pontos += 1;
    // The other points are whole numbers, so this half point only separates rows that are
    // otherwise level. A row made for a different profile is not excluded, it just gets no bonus.
    if (perfil != 0 && perfil == perfilCliente) pontos += 0.5;
    // Strictly greater: between rows of equal points the one read first stays.
    if (pontos > melhorPontos) {
      melhorPontos = pontos;
      melhor = sql::Texto(q, p + "idpk");
    }
  }
  return melhor;
}

// Puts the text on one line. Breaks are replaced first, since two in a row produce the doubled
// separator that the next step collapses: "A", two breaks, "B" becomes "A /  / B" and then "A /
// B".
std::string TImpostosItem::FormatInfAdic(const std::string& valor) {
  std::string s = Trim(valor);
  s = Substituir(s, "\r\n", " / ");
  s = Substituir(s, " /  / ", " / ");
  s = Substituir(s, " /  /", " / ");
  s = Substituir(s, "\xE2\x80\x93", "-");  // en dash
  return s;
}

void TImpostosItem::CalcularImpostoProduto(TLinha& item, TLinha& cabecalho) {
  // 1. The rule: the item's, else its product's.
  std::string regra = Trim(item.Texto("nfi_regra_fiscal_idpk"));
  const std::string produto = item.Texto("nfi_produto_idpk");
  // A product id of "0" counts as no product, the same as an empty one.
  if (regra.empty() && !produto.empty() && produto != "0") {
    auto& q = FConsultas.Ler("select pro_produto_regra_fiscal_idpk from produto where pro_idpk = :id", {{"id", Id(produto)}});
    if (!q.Eof()) {
      regra = Txt(q, "pro_produto_regra_fiscal_idpk");
      item.Set("nfi_regra_fiscal_idpk", Id(regra));
    }
  }
  // Without a rule nothing below runs, the approximate taxes included: the item's tax columns and
  // the header's IBPT source stay as they came in.
  if (regra.empty()) return;

  // 2. Working values.
  U = item.Num("nfi_valor_unitario");
  Q = item.Num("nfi_quantidade");
  O = item.Num("nfi_valor_outro");
  S = item.Num("nfi_valor_seguro");
  F = item.Num("nfi_valor_frete");
  D = 0;
  const double desconto = item.Num("nfi_desconto_valor");
  // A percentage applies to the gross line, any other type is an amount for the whole line, not
  // per unit: 10% on 2 x 50.00 gives D = 10.00. Zero or negative discounts leave D at 0.
  if (desconto > 0) D = item.Texto("nfi_desconto_tipo") != "%" ? desconto : U * Q * (desconto / 100);

  std::string info;
  // 3. ICMS.
  if (const std::string sub = FiltrarRegraFiscal("ric_", regra); !sub.empty()) Icms(sub, item, cabecalho, info);

  // 4. Simples Nacional credit.
  {
    const double credito = AliquotaCredito(FEmpresa);
    double a = 0, v = 0;
    if (credito > 0) {
      // The credit has its own base, the line less its discount, without freight, insurance or
      // other charges and without the ICMS reduction. With 100.00 and a rate of 2.56 the credit is
      // 2.56. Both columns are written even without credit, as zeros.
      const double b = R2(U * Q - D);
      a = R4(credito);
      v = a > 0 ? b * (a / 100) : 0;
    }
    item.Set("nfi_simples_credito_aliquota", R4(a));
    item.Set("nfi_simples_credito_valor", R2(v));
  }

  // 5, 6. PIS and COFINS.
  if (const std::string sub = FiltrarRegraFiscal("rpi_", regra); !sub.empty()) PisCofins(sub, true, item);
  // Both calls must stay after Icms, which leaves in nfi_icms_valor the amount that PisCofins may
  // take off the base.
  if (const std::string sub = FiltrarRegraFiscal("rco_", regra); !sub.empty()) PisCofins(sub, false, item);

  // 7. IS, IBS and CBS.
  if (const std::string sub = FiltrarRegraFiscal("rfi_", regra); !sub.empty()) Is(sub, item);
  if (const std::string sub = FiltrarRegraFiscal("rib_", regra); !sub.empty()) IbsCbs(sub, item);

  // 8. The rule's additional information.
  if (const std::string sub = FiltrarRegraFiscal("rin_", regra); !sub.empty()) {
    auto& q = FConsultas.Ler("select rin_informacoes from regra_fiscal_informacoes where rin_idpk = :id", {{"id", Id(sub)}});
    const std::string texto = Txt(q, "rin_informacoes");
    if (!texto.empty()) {
      const std::string t = Trim(info);
      // The ICMS step may have left a deferral note without a closing separator, so one is added
      // before the rule's text; FormatInfAdic merges any that end up doubled.
      if (t.empty() || t.back() != '/') info += " / ";
      info += texto + " / ";
    }
  }
  // Written even when no step produced text, so a recalculation replaces the earlier automatic
  // text.
  item.Set("nfi_informacoes_adicionais_automaticamente", FormatInfAdic(info));

  // 9. Approximate taxes.
  Ibpt(item, cabecalho);
}

// Under CRT "1" (Simples Nacional) only the CSOSN counts and the CST is ignored; under any other
// CRT it is the reverse. A blank CST is treated as having a base, so a rule with no CST still
// yields ICMS.
bool TImpostosItem::TemBasePropria(const std::string& cst, const std::string& csosn) const {
  if (FEmpresa.Crt == "1") return Trim(csosn) == "900";
  static const char* comBase[] = {"", "0", "00", "10", "20", "51", "70", "90"};
  const std::string c = Trim(cst);
  return std::any_of(std::begin(comBase), std::end(comBase), [&](const char* x) { return c == x; });
}

// Builds the base, applies the rate and splits off the deferred part. With 10 units at 10.00, a
// 20% reduction and a rate of 18, the base goes from 100.00 to 80.00 and the tax is 14.40; a 50%
// deferral then leaves 7.20 due and 7.20 deferred.
void TImpostosItem::Icms(const std::string& sub, TLinha& item, TLinha& cabecalho, std::string& info) {
  auto& q = FConsultas.Ler(
      "select ric_cfop_codigo, ric_csosn, ric_cst, ric_cbenef, ric_calcular_icmsstret, ric_icms_percentual, "
      "ric_icms_modalidade, ric_icms_reducao_bc, ric_icmsst_percentual_mva, ric_icms_fiscal_tabela_preco_idpk, "
      "ric_icms_diferido_percentual from regra_fiscal_icms where ric_idpk = :id",
      {{"id", Id(sub)}});
  if (q.Eof()) return;
  // A CFOP of another state becomes its in-state form: the NFC-e is always an in-state sale.
  const std::string cfop = Trim(Txt(q, "ric_cfop_codigo"));
  if (!cfop.empty()) {
    long long n = 0;
    // The first digit is replaced and at most three more are kept: "6102" and "5102" both give
    // 5102. Letters among those digits fail the conversion below and stop the calculation.
    const std::string interno = "5" + cfop.substr(std::min<size_t>(1, cfop.size()), 3);
    if (!kv::core::TryStrToInt64(interno, n))
      throw EDmFiscal("CFOP inválido na regra fiscal " + sub + ": \"" + cfop + "\".");
    item.Set("nfi_cfop_codigo", n);
  }
  item.Set("nfi_simples_csosn", Txt(q, "ric_csosn"));
  item.Set("nfi_icms_cst", Txt(q, "ric_cst"));
  // A rule serves companies of either regime and carries both codes and a rate. The code the
  // company's regime uses decides whether the item's ICMS group has a base of its own: ICMSSN102,
  // ICMS40 or ICMS60 have none, and a base computed for them would only inflate the note's totals.
  const double A = TemBasePropria(Txt(q, "ric_cst"), Txt(q, "ric_csosn")) ? R4(Num(q, "ric_icms_percentual")) : 0.0;
  item.Set("nfi_icms_aliquota", A);
  const long long modalidade = sql::Int(q, "ric_icms_modalidade");
  item.Set("nfi_icms_modalidade", modalidade);
  // A benefit code already on the item wins over the rule's.
  if (Trim(item.Texto("nfi_beneficio_fiscal_codigo")).empty()) item.Set("nfi_beneficio_fiscal_codigo", Txt(q, "ric_cbenef"));

  double L = 0;
  const std::string tabela = Txt(q, "ric_icms_fiscal_tabela_preco_idpk");
  const double reducao = Num(q, "ric_icms_reducao_bc"), mva = Num(q, "ric_icmsst_percentual_mva"),
               diferido = Num(q, "ric_icms_diferido_percentual");
  const bool stRet = Txt(q, "ric_calcular_icmsstret") == "S";
  // For these two modalities a price table can replace the sale price as the base. The entry must
  // match the table, the product and the open company; without one L stays 0 and the unit price is
  // used.
  if ((modalidade == 1 || modalidade == 2) && !tabela.empty() && tabela != "0") {
    auto& t = FConsultas.Ler(
        "select tpp_valor from fiscal_tabela_preco_produto left outer join fiscal_tabela_preco on ftp_idpk = "
        "tpp_fiscal_tabela_preco_idpk where tpp_fiscal_tabela_preco_idpk = :tabela and tpp_produto_idpk = :produto "
        "and ftp_empresa_idpk = :empresa",
        {{"tabela", Id(tabela)}, {"produto", Id(item.Texto("nfi_produto_idpk"))}, {"empresa", Id(FEmpresaAbertaIdpk)}});
    if (!t.Eof()) {
      L = Num(t, "tpp_valor");
      item.Set("nfi_icms_pauta_valor", L);
    }
  }
  double B = L != 0 ? L * Q : U * Q;
  // Charges are added and the discount removed in either case, also when the unit value came from
  // the price table.
  B = R2(B + S + O + F - D);
  if (reducao > 0) B = B - B * (reducao / 100);
  if (modalidade == 0) {
    const double M = R4(mva);
    // The margin comes after the reduction: a base of 80.00 with 40% becomes 112.00.
    if (M != 0) B = B * (M / 100 + 1);
  }
  double V = 0;
  // With no rate the base is dropped as well, so an item without ICMS of its own adds nothing to a
  // sum of bases.
  if (A > 0) V = B * (A / 100);
  else B = 0;
  const double P = R4(diferido);
  item.Set("nfi_icms_diferido_percentual", P);
  // Rounded before the deferral, so the split starts from the tax at two decimals: 18.00 with
  // 33.33% deferred gives X = 5.9994 and V = 12.0006, stored as 6.00 and 12.00, while Y keeps the
  // full 18.00.
  V = R2(V);
  double X = 0, Y = 0;
  if (P > 0) {
    X = P * V / 100;
    Y = V;
    V = V - X;
  }
  if (X > 0) {
    if (!Trim(info).empty()) info += " / ";
    info += "Diferimento de ICMS parcial no valor de R$" + kv::core::FormatFloat("###,###,##0.00", X) + " (" +
            kv::core::FormatFloat("###,###,##0.00######", P) + "% x R$" + kv::core::FormatFloat("###,###,##0.00", V + X) +
            ") conforme III, art. I Apendice II, secao I, item XXVI K do RICMS";
  }
  item.Set("nfi_icms_diferido_valor", R2(X));
  item.Set("nfi_icms_reducao", R4(reducao));
  item.Set("nfi_icms_base", R2(B));
  item.Set("nfi_icmsop_diferido_valor", R2(Y));
  item.Set("nfi_icms_valor", R2(V));
  // Both groups are cleared first because at most one is filled below; otherwise values of the
  // other group could survive a recalculation after the consumer flag or the rule changed.
  for (const char* c : {"nfi_icmsstret_base", "nfi_icmsstret_aliquota", "nfi_icmsstret_valor", "nfi_icmsstret_substituto",
                        "nfi_icmsefetivo_base", "nfi_icmsefetivo_aliquota", "nfi_icmsefetivo_valor"})
    item.Set(c, 0.0);

  if (stRet) {
    auto& p = FConsultas.Ler(
        "select pro_icmsstret_aliquota, pro_icmsstret_base, pro_icmsstret_valor, pro_icmsstret_substituto from produto "
        "where pro_idpk = :id",
        {{"id", Id(item.Texto("nfi_produto_idpk"))}});
    if (!p.Eof()) {
      // A final consumer gets the effective ICMS group, anyone else the retained ST group. The
      // product holds amounts per unit, hence the product with Q.
      if (cabecalho.Get("nof_dest_consumidorfinal").AsInteger() == 1) {
        item.Set("nfi_icmsefetivo_aliquota", R4(Num(p, "pro_icmsstret_aliquota")));
        item.Set("nfi_icmsefetivo_base", R2(Num(p, "pro_icmsstret_base") * Q));
        item.Set("nfi_icmsefetivo_valor", R2(Num(p, "pro_icmsstret_valor") * Q));
      } else {
        const double aliquota = R4(Num(p, "pro_icmsstret_aliquota")), base = R2(Num(p, "pro_icmsstret_base") * Q);
        item.Set("nfi_icmsstret_aliquota", aliquota);
        item.Set("nfi_icmsstret_base", base);
        // Derived from the rounded base and rate, not from the product's stored value as in the
        // other branch: 10.00 per unit, 3 units and a rate of 18 give a base of 30.00 and 5.40.
        item.Set("nfi_icmsstret_valor", R2(base * aliquota / 100));
        item.Set("nfi_icmsstret_substituto", R2(Num(p, "pro_icmsstret_substituto") * Q));
      }
    }
  }
}

void TImpostosItem::PisCofins(const std::string& sub, bool pis, TLinha& item) {
  const std::string t = pis ? "pis" : "cofins";
  // Both queries rename their columns to the same aliases, so one body serves the two taxes; a
  // column added to one query is needed in the other too.
  auto& q = pis ? FConsultas.Ler("select rpi_cst_pis as cst, rpi_pis_percentual as percentual, rpi_pis_descontar_icms as "
                                 "descontar, rpi_tipo_tributacao as tipo, rpi_pis_valor as valor from regra_fiscal_pis "
                                 "where rpi_idpk = :id",
                                 {{"id", Id(sub)}})
                : FConsultas.Ler("select rco_cst_cofins as cst, rco_cofins_percentual as percentual, "
                                 "rco_cofins_descontar_icms as descontar, rco_tipo_tributacao as tipo, rco_cofins_valor "
                                 "as valor from regra_fiscal_cofins where rco_idpk = :id",
                                 {{"id", Id(sub)}});
  if (q.Eof()) return;
  item.Set("nfi_" + t + "_cst", Txt(q, "cst"));
  double B = R2(U * Q - D);
  const std::string descontar = Txt(q, "descontar");
  // The ICMS removed is the amount after deferral: 100.00 with 18.00 of ICMS leaves a base of
  // 82.00.
  if (descontar == "S") B = R2(B - item.Num("nfi_icms_valor"));
  double A = 0, V = 0;
  const long long tipo = sql::Int(q, "tipo");
  const double porUnidade = R4(Num(q, "valor"));
  if (tipo == 0) {
    A = R4(Num(q, "percentual"));
    if (A > 0) V = B * (A / 100);
    // A line that yields no tax keeps neither rate nor base, so the three columns are either all
    // filled or all zero.
    if (A == 0 || V == 0) A = V = B = 0;
  } else if (tipo == 1) {
    // An amount per unit: the quantity times the amount; no rate and no money base.
    V = R2(Q * porUnidade);
    A = B = 0;
  } else {
    // Any other type carries no amounts, though its CST, type and unit amount are still stored
    // below.
    A = V = B = 0;
  }
  // A rule whose flag was never set holds null there, and the item's column takes no null: copied as it
  // stands it would fail the whole NFC-e insert, so it is written as "N", the column's own default.
  item.Set("nfi_" + t + "_descontar_icms", descontar.empty() ? std::string("N") : descontar);
  item.Set("nfi_" + t + "_tipo_tribucacao", tipo);
  item.Set("nfi_" + t + "_valor_unidade", porUnidade);
  item.Set("nfi_" + t + "_base", B);
  item.Set("nfi_" + t + "_aliquota", A);
  item.Set("nfi_" + t + "_valor", R2(V));
}

void TImpostosItem::Is(const std::string& sub, TLinha& item) {
  auto& q = FConsultas.Ler("select * from regra_fiscal_is where rfi_idpk = :id", {{"id", Id(sub)}});
  if (q.Eof()) return;
  double V = 0;
  const double B = R2(U * Q - D);
  const double aliquota = Num(q, "rfi_pis"), especifica = Num(q, "rfi_pisespec");
  item.Set("nfi_isel_cstis", Txt(q, "rfi_cst"));
  item.Set("nfi_isel_cclasstribis", Txt(q, "rfi_cclasstribis"));
  item.Set("nfi_isel_utrib", item.Texto("nfi_produto_unidade_sigla"));
  item.Set("nfi_isel_qtrib", R4(Q));
  item.Set("nfi_isel_vbcis", R2(B));
  item.Set("nfi_isel_pis", aliquota);
  item.Set("nfi_isel_pisespec", especifica);
  // The percentage and the specific amount add up when the rule has both: 2% of 100.00 plus 10
  // units at 0.05 gives 2.50.
  if (aliquota > 0) V = B * (aliquota / 100);
  // The specific part: an amount per taxable unit sold.
  if (especifica > 0) V += Q * especifica;
  item.Set("nfi_isel_vis", R2(V));
}

void TImpostosItem::IbsCbs(const std::string& sub, TLinha& item) {
  auto& q = FConsultas.Ler("select * from regra_fiscal_ibscbs where rib_idpk = :id", {{"id", Id(sub)}});
  if (q.Eof()) return;
  const double B = R2(U * Q - D);
  item.Set("nfi_ibscbs_cst", Txt(q, "rib_cst"));
  item.Set("nfi_ibscbs_cclasstrib", Txt(q, "rib_cclasstrib"));
  item.Set("nfi_ibscbs_gibscbs_vbc", B);
  struct Grupo {
    const char* regra;   // rule columns prefix: rib_uf_, rib_mun_, rib_cbs_
    const char* taxa;    // rate column of the rule (pibsuf, pibsmun, pcbs)
    const char* item;    // item group prefix
    const char* valor;   // value column suffix
  };
  // The strings are joined into column names, for instance rib_uf_ with predaliq, so they must
  // match the tables exactly. The order matters too: the first two entries are summed as IBS after
  // the loop.
  const Grupo grupos[] = {{"rib_uf_", "pibsuf", "nfi_ibscbs_gibscbs_gibsuf_", "vibsuf"},
                          {"rib_mun_", "pibsmun", "nfi_ibscbs_gibscbs_gibsmun_", "vibsmun"},
                          {"rib_cbs_", "pcbs", "nfi_ibscbs_gibscbs_gcbs_", "vcbs"}};
  double valores[3] = {0, 0, 0}, taxas[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    const Grupo& g = grupos[i];
    const std::string r = g.regra, it = g.item;
    const double p = Num(q, (r + g.taxa).c_str()), red = Num(q, (r + "predaliq").c_str()),
                 e = Num(q, (r + "paliqefet").c_str()), d = Num(q, (r + "pdif").c_str());
    double X = 0;
    item.Set(it + g.taxa, p);
    item.Set(it + "predaliq", red);
    item.Set(it + "paliqefet", e);
    double A = p;
    // The reduction cuts the rate, not the base: 10% reduced by 60% becomes 4%.
    if (red > 0) A = A * (1 - red / 100);
    // The returned tax is read from the item, not from the rule, so it must be in place before
    // this step.
    const double T = item.Num(it + "vdevtrib");
    if (d > 0) {
      item.Set(it + "pdif", d);
      // The deferred part is taken at the reduced rate. With a base of 100.00, a rate of 4 and 50%
      // deferred, X is 2.00 and the stored tax is 4.00 - 2.00 = 2.00.
      X = B * (A / 100) * (d / 100);
      item.Set(it + "vdif", X);
    }
    double V = 0;
    // An effective rate given by the rule takes precedence over the one worked out from the
    // reduction.
    if (e > 0) V = B * (e / 100);
    else if (A > 0) V = B * (A / 100);
    valores[i] = R2(V - X - T);
    taxas[i] = p;
    item.Set(it + g.valor, valores[i]);
  }
  item.Set("nfi_ibscbs_gibscbs_vibs", R2(valores[0] + valores[1]));
  bool tudoZero = true;
  for (int i = 0; i < 3; ++i)
    if (valores[i] > 0 || taxas[i] > 0) tudoZero = false;
  // The base is withdrawn only when none of the three groups has a rate or a value. The rates
  // compared are those before reduction, so a full reduction still keeps the base.
  if (tudoZero) item.Set("nfi_ibscbs_gibscbs_vbc", 0.0);
}

void TImpostosItem::Ibpt(TLinha& item, TLinha& cabecalho) {
  cabecalho.Set("nof_ibpt_chave", kv::db::Value());
  cabecalho.Set("nof_ibpt_fonte", kv::db::Value());
  // The totals are zeroed before the early returns below, so an item whose NCM is missing or not
  // in the table does not keep old figures.
  item.Set("nfi_ibpt_total_nacional", 0.0);
  item.Set("nfi_ibpt_total_estadual", 0.0);
  item.Set("nfi_ibpt_total_municipal", 0.0);
  const std::string ncm = Trim(item.Texto("nfi_ncm"));
  if (ncm.empty() || ncm == "00000000") return;
  const std::string ufDestino = Trim(cabecalho.Texto("nof_dest_uf"));
  // The recipient's state decides the rates; the company's own is used when the note names none.
  const std::string uf = ufDestino.empty() ? FEmpresa.Uf : ufDestino;
  auto& q = FConsultas.Ler(
      "select ibp_nacionalfederal, ibp_estadual, ibp_municipal, iba_chave, iba_fonte from ibpt left outer join "
      "ibpt_atualizacao on iba_idpk = ibp_ibpt_atualizacao_idpk where ibp_ncm = :ncm and ibp_uf = :uf",
      {{"ncm", ncm}, {"uf", uf}});
  if (q.Eof()) return;
  cabecalho.Set("nof_ibpt_chave", Txt(q, "iba_chave"));
  cabecalho.Set("nof_ibpt_fonte", Txt(q, "iba_fonte"));
  // The gross line, with the discount left in, unlike the bases of the other taxes.
  const double B = U * Q;
  const struct {
    const char* origem;
    const char* destino;
  } pares[] = {{"ibp_nacionalfederal", "nfi_ibpt_total_nacional"},
               {"ibp_estadual", "nfi_ibpt_total_estadual"},
               {"ibp_municipal", "nfi_ibpt_total_municipal"}};
  for (const auto& p : pares) {
    const double pct = Num(q, p.origem);
    if (pct > 0) item.Set(p.destino, R2(B * pct / 100));
  }
}

}  // namespace kv::nfce
