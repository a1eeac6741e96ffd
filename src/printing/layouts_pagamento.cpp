/*
 * Builds the payment documents of a sale or an NFC-e: card and PIX receipts, the store-credit
 * receipt and the two instalment booklets. A layout's GerarPdf reads its rows through bound
 * parameters, draws the page with a TMontadorPagina, keeps the values it showed in members such as
 * texto_, and then has GerarImpressaoTexto write the printer's tag text into MmTexto from those
 * members. The members therefore have to be filled before the text step runs. At the end,
 * DocumentosDaLinhaPagamento picks the layouts for one payment line by its classification, runs
 * them and collects the documents that were generated.
 */
#include "printing/layouts_pagamento.h"

// Has to stand ahead of the ZXing includes, because a macro only affects the headers read after
// it.
#define ZX_USE_UTF8 1
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <QPainter>
#include <algorithm>
#include <string_view>

#include "core/classe_parametros.h"
#include "core/dm.h"
#include "core/formatacao.h"
#include "core/formato_br.h"
#include "printing/layout_util.h"

namespace kv::printing {

using namespace layout;

namespace {

// Trims blanks at both ends. Ids pass through it before they are tested, so an id made of blanks
// alone counts as no id.
std::string Ap(const std::string& s) { return QString::fromStdString(s).trimmed().toStdString(); }

// Formats a date and time field, giving an empty string when the query has no current row, the
// column is not in the result or the value is null. The order of the tests matters: the field is
// looked up only on a row and read only when found.
std::string DataHoraCampo(kv::db::Query& q, const std::string& campo, const char* formato) {
  auto* f = q.Eof() ? nullptr : q.FindField(campo);
  if (!f || f->IsNull()) return {};
  return f->AsDateTime().toString(QString::fromLatin1(formato)).toStdString();
}
// Same guards as DataHoraCampo, for a date alone. The empty result has a use further on:
// DocumentoPagina takes an empty date as a sign to leave the date column out.
std::string DataCampo(kv::db::Query& q, const std::string& campo) {
  auto* f = q.Eof() ? nullptr : q.FindField(campo);
  if (!f || f->IsNull()) return {};
  return f->AsDate().toString(QStringLiteral("dd/MM/yyyy")).toStdString();
}
// Time of day with the same guards. The NFC-e keeps its issue date and issue time in two columns,
// so they are read apart and joined by LerDocumentoCliente.
std::string HoraCampo(kv::db::Query& q, const std::string& campo) {
  auto* f = q.Eof() ? nullptr : q.FindField(campo);
  if (!f || f->IsNull()) return {};
  return f->AsTime().toString(QStringLiteral("HH:mm:ss")).toStdString();
}

// Copy 1 is the customer's; every other number gives the establishment's.
// DocumentosDaLinhaPagamento follows the same rule in its titles, so the two have to change
// together.
std::string CopiaTexto(int via) { return via == 1 ? "VIA CLIENTE" : "VIA ESTABELECIMENTO"; }

// A value of a label/value line on the receipt: escaped, on one line.
std::string V(const std::string& s) { return EscLinha(s); }

// Puts the memo first and makes the surrounding tags optional. ini and fim wrap the pair, as the
// PIX booklet does with <n> and </n> on the due date and the amount. Stored texts have to come in
// already escaped through V or Esc.
void Alinhar(TMemo& m, const std::string& esquerda, const std::string& direita, const std::string& ini = {},
             const std::string& fim = {}) {
  colunas::AlinharTextoEsquerdaDireita(esquerda, direita, ini, fim, m);
}



// The document and customer of an instalment paper, from the sale or the NFC-e.
using DocumentoCliente = detalhe_pagamento::DocumentoCliente;

// The sale's columns carry no company data: for a sale, LerDocumentoCliente takes the company from
// the printing context.
const char* kSqlVendaCliente =
    "select ven_data, ven_numero, ven_cliente_nome, ven_cliente_documento, ven_cliente_logradouro, "
    "ven_cliente_logradouro_numero, ven_cliente_complemento, ven_cliente_bairro, ven_cliente_cep, ven_cliente_cidade, "
    "ven_cliente_uf, ven_cliente_fone, ven_cliente_email from venda where ven_idpk = :id";
// Brings the issuing company along with the note. The outer join keeps the note's row even when
// its company is not found, so the document still counts as existing.
const char* kSqlNfceCliente =
    "select emp_nome_razaosocial, emp_cnpj_cpf, emp_ie_rg, nof_data_emissao, nof_hora_emissao, nof_numero, nof_serie, "
    "nof_dest_razao_social, nof_dest_cnpj_cpf, nof_dest_logradouro, nof_dest_numero, nof_dest_complemento, "
    "nof_dest_bairro, nof_dest_cep, nof_dest_cidade, nof_dest_uf, nof_dest_telefone, nof_dest_email from nfce left "
    "outer join empresa on emp_idpk = nof_empresa_idpk where nof_idpk = :id";

// Reads the document; false when it has no row. `Tipo` other than "venda"/"nfce" raises.
bool LerDocumentoCliente(const TContextoImpressao& ctx, const std::string& tipo, const std::string& id,
                         DocumentoCliente& d) {
  // Runs before any query, so a wrong type never reaches the statement choice below. The receipt
  // and the booklet call this inside their try block, where the exception becomes a reported
  // failure and a false result.
  if (tipo != "venda" && tipo != "nfce") throw EImpressao("Tipo de documento inválido: " + tipo);
  const bool venda = tipo == "venda";
  // ClientePagina reads this flag later to choose the space under the customer block.
  d.nfce = !venda;
  auto q = Consulta(ctx, venda ? kSqlVendaCliente : kSqlNfceCliente);
  BindId(*q, "id", id);
  q->Open();
  if (q->Eof()) return false;
  auto t = [&](const char* c) { return Txt(*q, c); };
  if (venda) {
    // A sale prints the company of the current context, while an NFC-e prints the company joined
    // to the note itself, which is the one that issued it.
    d.empresaNome = CampoEmpresa(ctx.EmpresaImpressao, "empresa_nome_razaosocial");
    d.empresaDocumento = DocumentoEmpresa(ctx.EmpresaImpressao);
    d.documento = "Venda n. " + t("ven_numero");
    // Filled for a sale only. An NFC-e leaves it empty because its date and time are already part
    // of the document text, and DocumentoPagina then prints a single cell instead of two.
    d.dataVenda = DataCampo(*q, "ven_data");
  } else {
    d.empresaNome = t("emp_nome_razaosocial");
    d.empresaDocumento = "CNPJ: " + kv::core::FormatarCpfCnpj(t("emp_cnpj_cpf")) +
                         " IE: " + kv::core::ExtrairNumeros(t("emp_ie_rg"));
    // Number and series are padded with zeros to 9 and 3 characters, so number 123 of series 1
    // shows as 000000123 and 001, followed by the issue date and time.
    d.documento = "NFCe n. " + kv::core::CompletarTexto(t("nof_numero"), 9, "E", "0") + " Série " +
                  kv::core::CompletarTexto(t("nof_serie"), 3, "E", "0") + " " + DataCampo(*q, "nof_data_emissao") +
                  " " + HoraCampo(*q, "nof_hora_emissao");
  }
  // Picks the column by document kind, so the customer fields below are written once for both.
  // Both names of a pair must exist in their own statement, kSqlVendaCliente or kSqlNfceCliente.
  auto c = [&](const char* venda_, const char* nfce_) { return t(venda ? venda_ : nfce_); };
  d.nome = c("ven_cliente_nome", "nof_dest_razao_social");
  const std::string doc = c("ven_cliente_documento", "nof_dest_cnpj_cpf");
  // Counts the characters left after cleaning: 11 make a CPF and 14 a CNPJ. With any other length
  // the document stays empty rather than being printed in a wrong mask.
  const size_t n = kv::core::LimparCpfCnpj(doc).size();
  d.cpfCnpj = n == 11 || n == 14 ? kv::core::FormatarCpfCnpj(doc) : std::string();
  const std::string rua = c("ven_cliente_logradouro", "nof_dest_logradouro");
  // The street decides whether there is an address at all. Without this test an unfilled address
  // would still print its separators, the comma, the dash and the slash, as if it were a value.
  if (!Ap(rua).empty())
    d.endereco = Ap(rua + " " + c("ven_cliente_logradouro_numero", "nof_dest_numero")) + " " +
                 c("ven_cliente_complemento", "nof_dest_complemento") + ", " +
                 c("ven_cliente_bairro", "nof_dest_bairro") + " " +
                 kv::core::FormatarCep(c("ven_cliente_cep", "nof_dest_cep")) + " - " +
                 c("ven_cliente_cidade", "nof_dest_cidade") + "/" + c("ven_cliente_uf", "nof_dest_uf");
  const std::string fone = c("ven_cliente_fone", "nof_dest_telefone");
  // Formatted only when present, so an empty phone stays empty and ClientePagina can drop its row.
  if (!fone.empty()) d.fone = Ap(kv::core::FormatarTelefone(fone));
  d.email = Ap(c("ven_cliente_email", "nof_dest_email"));
  return true;
}

using Parcela = detalhe_pagamento::Parcela;

// The instalments of a payment row in instalment order. Of a sale only the active ones: a cancelled
// instalment kept beside its replacement would have the customer sign for that debt twice (two "1/N"
// rows and a wrong count N).
std::vector<Parcela> LerParcelas(const TContextoImpressao& ctx, const std::string& tipo, const std::string& id) {
  // Anything but "venda" is read as an NFC-e here. Callers run LerDocumentoCliente first with the
  // same type, and that call rejects other values.
  const bool venda = tipo == "venda";
  auto qrParcelas = Consulta(ctx, venda ? "select vpp_vencimento, vpp_parcela, vpp_valor from venda_forma_pagamento_parcela "
                                          "where (vpp_venda_forma_pagamento_idpk = :id) and (situacao = 'A') "
                                          "order by vpp_parcela asc"
                                        : "select npp_vencimento, npp_parcela, npp_valor from nfce_forma_pagamento_parcela "
                                          "where (npp_nfce_forma_pagamento_idpk = :id) "
                                          "order by npp_parcela asc");
  BindId(*qrParcelas, "id", id);
  qrParcelas->Open();
  std::vector<Parcela> r;
  auto& q = *qrParcelas;
  // Number, due date and value are taken in the order of Parcela's fields. The size of the
  // resulting list is the N printed in "1/N", so a filter added to the statement also changes the
  // count shown to the customer.
  for (; !q.Eof(); q.Next())
    r.push_back({Txt(q, venda ? "vpp_parcela" : "npp_parcela"), DataCampo(q, venda ? "vpp_vencimento" : "npp_vencimento"),
                 Num(q, venda ? "vpp_valor" : "npp_valor")});
  return r;
}

// Row: one instalment of the store-credit receipt (number/count, due date, value).
struct TFrmImpressaoComprovParcela {
  // Receives the instalment count as text, already computed by the caller. The second of six
  // instalments prints as "2/6". The side columns repeat the widths of the heading drawn in the
  // store-credit GerarPdf, which keeps the values under their titles.
  static void Desenhar(TMontadorPagina& m, const Parcela& p, const std::string& n) {
    m.Linha({{Q(p.numero + "/" + n), 81, Qt::AlignLeft, 11},
             {Q(p.vencimento), 0, Qt::AlignHCenter, 11},
             {Q(Moeda(p.valor)), 81, Qt::AlignRight, 11}},
            18);
  }
};

// Row: one coupon of the instalment booklet (its heading, the instalment, the space to stamp and the
// receipt line).
struct TFrmImpressaoCarneParcela {
  static void Desenhar(TMontadorPagina& m, const Parcela& p, const std::string& n) {
    // Each coupon opens with its own dashed line and headings, so it can be read alone once cut
    // from the booklet.
    m.Tracejado();
    m.Linha({{QStringLiteral("PARCELA"), 81, Qt::AlignLeft, 11, true},
             {QStringLiteral("VENCIMENTO"), 0, Qt::AlignHCenter, 11, true},
             {QStringLiteral("VALOR"), 81, Qt::AlignRight, 11, true}},
            14);
    m.Linha({{Q(p.numero + "/" + n), 81, Qt::AlignLeft, 12},
             {Q(p.vencimento), 0, Qt::AlignHCenter, 12},
             {Q(Moeda(p.valor)), 81, Qt::AlignRight, 12}},
            16);
    m.Tracejado(1);
    // Blank room between two dashed lines, left for the stamp of whoever receives the instalment.
    m.Espaco(55);
    m.Tracejado(1);
    m.Texto(QStringLiteral("Recebido em ____/____/________"), 12, false, Qt::AlignHCenter, 23, false);
  }
};

// `margemTopo`: the store-credit receipt's heading sits 2 below the page's top; the booklets' at the top.
void CabecalhoEmpresaPagina(TMontadorPagina& m, const std::string& nome, const std::string& documento,
                            double margemTopo) {
  m.Espaco(margemTopo);
  m.Texto(Q(nome), 12, true, Qt::AlignHCenter, 18);
  m.Texto(Q(documento), 11, false, Qt::AlignHCenter, 11);
  m.Espaco(3);
}

// Title and document row shared by the receipt and both booklets. The PIX booklet passes a
// DocumentoCliente with only documento and dataVenda set, so nothing else of it may be read here.
void DocumentoPagina(TMontadorPagina& m, const std::string& titulo, const DocumentoCliente& d) {
  m.Tracejado();
  m.Texto(Q(titulo), 12, true, Qt::AlignHCenter, 23);
  m.Tracejado(1);
  // No sale date means the document text already carries its own, as for an NFC-e, and it then
  // gets the whole row.
  if (d.dataVenda.empty())
    m.Texto(Q(d.documento), 11, false, Qt::AlignLeft, 17);
  else
    m.Linha({{Q(d.documento), 0, Qt::AlignLeft, 11}, {Q(d.dataVenda), 116, Qt::AlignRight, 11}}, 17);
  m.Tracejado();
}

// The five customer rows; empty optional rows take no room. The store-credit receipt keeps the
// document row (its label) with an empty value, and its e-mail does not grow its row. The block ends
// 3 units lower for a sale, 8 for an NFC-e.
void ClientePagina(TMontadorPagina& m, const DocumentoCliente& d, bool crediario) {
  // Draws one label and value row. fica keeps the row when the value is empty, and cresce lets it
  // take more height when the value does not fit on one line.
  auto linha = [&](const char* rotulo, const std::string& valor, bool fica, bool cresce = true) {
    if (valor.empty() && !fica) return;
    TCelula v{Q(valor), 0, Qt::AlignLeft, 11, true, true};
    v.cresce = cresce;
    // An address has no blanks to break at: it goes on to the next line rather than past the paper's edge.
    v.quebraQualquer = std::string_view(rotulo) == "Email:";
    m.Linha({{QString::fromUtf8(rotulo), 63, Qt::AlignLeft, 11}, v}, 13);
  };
  linha("Cliente:", d.nome, false);
  linha("Documento:", d.cpfCnpj, crediario);
  linha("Endereço:", d.endereco, false);
  linha("Celular:", d.fone, false);
  linha("Email:", d.email, false, !crediario);
  m.Espaco(d.nfce ? 8 : 3);
  m.Tracejado();
}

// `tracejadoAntes`: the store-credit receipt opens the notices with a dashed line; the booklets' notices
// follow a line already drawn (the customer block's, the document row's).
void AvisosPagina(TMontadorPagina& m, bool tracejadoAntes = true) {
  if (tracejadoAntes) m.Tracejado(1);
  m.Texto(QStringLiteral("Reconheço que pagarei as prestações de acordo ao especificado neste documento."), 11, false,
          Qt::AlignHCenter, 34);
  m.Tracejado(1);
  m.Texto(QStringLiteral("Atenção: Em caso de atraso nas pacelas haverá incidência de multas e juros."), 11, false,
          Qt::AlignHCenter, 33);
  m.Tracejado(1);
}

// The notices in tag text for the two booklets, written without accents and broken by hand into
// short lines. The store-credit receipt inserts its own lines, so a change of wording has to be
// made there too.
void AvisosTexto(TMemo& t) {
  t.insert(t.end(), {"</linha_simples>", "</ce>Reconheco que pagarei as prestacoes de acordo ao especificado",
                     "neste documento.", "</linha_simples>",
                     "Atencao: Em caso de atraso das parcelas havera incidencia de", "multa e juros.",
                     "</linha_simples>"});
}

// Writes all five rows even when a value is empty, unlike ClientePagina, which drops most empty
// ones. Each value goes through V, so a tag typed into a customer field is printed as text and not
// obeyed by the printer.
void ClienteTexto(TMemo& t, const DocumentoCliente& d) {
  Alinhar(t, "Cliente:", V(d.nome));
  Alinhar(t, "Documento:", V(d.cpfCnpj));
  Alinhar(t, "Endereco:", V(d.endereco));
  Alinhar(t, "Celular:", V(d.fone));
  Alinhar(t, "Email:", V(d.email));
}

}  // namespace

// Codes 7 and 17 (PIX) and 77 (credit in instalments) keep their own words: printed as "VALE" they
// would tell the customer that a PIX or a credit-card payment was made with a voucher.
std::string TipoCartao(int classificacao, const std::string& parcelas) {
  // Only credit shows the instalment count: code 3 with "3" gives "CRÉDITO em 3x". Codes not
  // listed here end as a voucher, so a new card or PIX code needs a case of its own.
  switch (classificacao) {
    case 3:
    case 77:
      return "CRÉDITO em " + parcelas + "x";
    case 4:
      return "DÉBITO";
    case 7:
    case 17:
      return "PIX";
    default:
      return "VALE";
  }
}

// ---------------------------------------------------------------------------------------------------
// Card receipt

bool TFrmImpressaoComprovanteCartao::GerarPdf(const std::string& VendaFormaPgtoIdpk, const std::string& NfceFormaPgtoIdpk,
                                              const std::string& CobrancaIdpk, const std::string& FormaPgto, int Via) {
  // Page and text are reset first, so a layout object used again does not mix two receipts, and
  // one that ends early holds nothing of the previous run.
  Pagina = TPagina();
  MmTexto.clear();
  std::string sql, id;
  const char* kCampos =
      "fmc_transacao_codigo, fmc_transacao_nsu, fmc_data, fmc_transacao_bandeira, fmc_transacao_valor_recebido, "
      "fmc_qtde_parcelas";
  // The first id given wins, in the order NFC-e payment, sale payment, charge. The first two start
  // at the payment row and reach the card movement by an outer join, so a payment without a
  // movement still returns a row.
  if (!NfceFormaPgtoIdpk.empty()) {
    sql = std::string("select nfp_classificacao as classificacao, ") + kCampos +
          " from nfce_forma_pagamento left outer join financeiro_movimento_cartao on fmc_idpk = "
          "nfp_antecipado_cartao_idpk where nfp_idpk = :id";
    id = NfceFormaPgtoIdpk;
  } else if (!VendaFormaPgtoIdpk.empty()) {
    sql = std::string("select vfp_classificacao as classificacao, ") + kCampos +
          " from venda_forma_pagamento left outer join financeiro_movimento_cartao on fmc_idpk = "
          "vfp_antecipado_cartao_idpk where vfp_idpk = :id";
    id = VendaFormaPgtoIdpk;
  } else {
    // A charge is read straight from the card movement. There is no payment row here and so no
    // classification column; the type's wording is expected in FormaPgto.
    sql = std::string("select ") + kCampos + " from financeiro_movimento_cartao where fmc_idpk = :id";
    id = CobrancaIdpk;
  }
  try {
    // A blank id ends the job before the database is touched. Like a missing row, it gives false
    // without a report, which is left for real exceptions.
    if (Ap(id).empty()) return false;
    auto q = Consulta(Ctx, sql);
    BindId(*q, "id", id);
    q->Open();
    if (q->Eof()) return false;
    const std::string copia = CopiaTexto(Via);
    // The time comes from the context and not from the clock, so the page and the tag text show
    // the same moment.
    const std::string agora = Ctx.Agora.toString(QStringLiteral("dd/MM/yyyy HH:mm")).toStdString();
    const std::string empresa = Ctx.DadosEmpresa.RazaoSocial;
    const std::string cnpj = kv::core::FormatarCpfCnpj(Ctx.DadosEmpresa.Cnpj);
    const std::string codigo = Txt(*q, "fmc_transacao_codigo"), nsu = Txt(*q, "fmc_transacao_nsu"),
                      bandeira = Txt(*q, "fmc_transacao_bandeira"),
                      data = DataHoraCampo(*q, "fmc_data", "dd/MM/yyyy HH:mm");
    const std::string parcelasTxt = Txt(*q, "fmc_qtde_parcelas");
    // Read twice on purpose: as text for the type's wording, as a number for the division below.
    const int parcelas = static_cast<int>(Num(*q, "fmc_qtde_parcelas"));
    const double total = Num(*q, "fmc_transacao_valor_recebido");
    // A wording given by the caller takes precedence over the one derived from the classification.
    const std::string tipo =
        !FormaPgto.empty() ? FormaPgto : TipoCartao(static_cast<int>(Num(*q, "classificacao")), parcelasTxt);
    // Below two instalments only the total is shown, which also keeps a count of zero away from
    // the division. A total of 300 in 3 instalments reads as 300 "em 3x" 100, each figure
    // formatted by Valor.
    const std::string valor = parcelas < 2 ? Moeda(total)
                                           : Valor(total) + " em " + std::to_string(parcelas) + "x " +
                                                 Valor(total / parcelas);

    TMontadorPagina m(Pagina);
    m.Linha({{Q(copia), 137, Qt::AlignLeft, 10, true}, {Q(agora), 0, Qt::AlignRight, 10, true}}, 12);
    m.Texto(Q(empresa), 10, true, Qt::AlignLeft, 12);
    m.Texto(Q(cnpj), 10, true, Qt::AlignLeft, 12);
    m.Espaco(2);
    m.Tracejado(1);
    m.Espaco(3);
    m.TextoComLegenda(QStringLiteral("COD DA TRANSAÇÃO"), Q(codigo), 10, 12, 24);
    m.Espaco(2);
    // Labels bold in 85; the values regular, but for the amount, whose row is all bold.
    auto linha = [&](const char* rotulo, const std::string& v, int tamanho, bool negrito, double altura) {
      m.Linha({{QString::fromUtf8(rotulo), 85, Qt::AlignLeft, tamanho, true},
               {Q(v), 0, Qt::AlignRight, tamanho, negrito}},
              altura);
    };
    linha("NSU:", nsu, 10, false, 12);
    linha("BANDEIRA:", bandeira, 10, false, 12);
    linha("DATA PAGAMENTO:", data, 10, false, 12);
    linha("TIPO CARTÃO:", tipo, 10, false, 12);
    linha("VALOR:", valor, 11, true, 15);
    Rodape(m, 5, 42);

    // Filled by position and unpacked by position in GerarImpressaoTexto. All ten values are
    // strings, so two swapped ones would still compile and print under the wrong labels.
    texto_ = {copia, agora, empresa, cnpj, codigo, nsu, bandeira, data, tipo, valor};
    GerarImpressaoTexto();
    return true;
  } catch (const std::exception& e) {
    // An exception drops the text and returns false, so a half-written receipt is not taken for a
    // finished one.
    ReportarFalha("Não foi possível gerar a impressão do comprovante de cartão", e, "GerarPdf/Cartao");
    MmTexto.clear();
    return false;
  }
}

// The card receipt's tag text, from the fields the page showed.
void TFrmImpressaoComprovanteCartao::GerarImpressaoTexto() {
  // The names must follow the order in which GerarPdf filled texto_.
  const auto& [copia, agora, empresa, cnpj, codigo, nsu, bandeira, data, tipo, valor] = texto_;
  try {
    TMemo& t = MmTexto;
    t.push_back("</zera><c></ce><n>Comprovante de pagamento CARTÃO");
    t.push_back("</linha_simples></ae>");
    // The copy name and the time are produced by the program, so they go in unescaped. The company
    // name and the other stored texts go through V.
    Alinhar(t, copia, agora);
    t.push_back(V(empresa));
    t.push_back("CNPJ: " + cnpj);
    // Closes the <n> opened in the title line. The copy, the time, the company and the CNPJ in
    // between all print under it.
    t.push_back("</n></linha_simples>");
    t.push_back("</ce><n>COD DA TRANSAÇÃO</n>");
    t.push_back(V(codigo));
    Alinhar(t, "<n>NSU:</n>", V(nsu));
    Alinhar(t, "<n>BANDEIRA:</n>", V(bandeira));
    Alinhar(t, "<n>DATA PAGAMENTO:</n>", data);
    Alinhar(t, "<n>TIPO CARTÃO:</n>", V(tipo));
    Alinhar(t, "<n>VALOR:</n>", valor);
    t.insert(t.end(), {"", "</ae>" + std::string(kRodapeImpressao), "</corte_total>"});
  } catch (const std::exception& e) {
    // Handled here and not passed on: the page is already drawn, so GerarPdf still returns true
    // when only the text fails.
    ReportarFalha("Não foi possível gerar a impressão do comprovante de cartão via texto ESCPOS", e, "GerarPdf/Cartao");
  }
}

// ---------------------------------------------------------------------------------------------------
// PIX receipt

// No handler of its own: a failure of the query goes to the caller, which logs it for this document.
bool TFrmImpressaoComprovantePix::GerarPdf(const std::string& TrasacaoIdpk, int Via) {
  Pagina = TPagina();
  MmTexto.clear();
  {
    // Blank id and missing row both return false, which DocumentosDaLinhaPagamento turns into a
    // logged failure instead of a blank receipt.
    if (Ap(TrasacaoIdpk).empty()) return false;
    auto q = Consulta(Ctx, "select * from financeiro_movimento_pix where fmp_idpk = :id");
    BindId(*q, "id", TrasacaoIdpk);
    q->Open();
    if (q->Eof()) return false;
    const std::string copia = CopiaTexto(Via);
    const std::string agora = Ctx.Agora.toString(QStringLiteral("dd/MM/yyyy HH:mm")).toStdString();
    const std::string e2e = Txt(*q, "fmp_pagamento_endtoend_id"), pagador = Txt(*q, "fmp_pagador_nome"),
                      conta = Txt(*q, "fmp_pagador_conta"), descricao = Txt(*q, "fmp_descricao"),
                      status = Txt(*q, "fmp_status"), data = DataHoraCampo(*q, "fmp_pagamento_data", "dd/MM/yyyy HH:mm");
    const std::string docBruto = Txt(*q, "fmp_pagador_documento");
    std::string documento;
    if (!docBruto.empty()) {
      // Same length rule as in LerDocumentoCliente: 11 or 14 characters after cleaning are
      // formatted, anything else leaves the document empty.
      const size_t n = kv::core::LimparCpfCnpj(docBruto).size();
      documento = n == 11 || n == 14 ? kv::core::FormatarCpfCnpj(docBruto) : std::string();
    }
    const std::string valor = Moeda(Num(*q, "fmp_cobranca_valor_recebido"));

    TMontadorPagina m(Pagina);
    m.Texto(QStringLiteral("Comprovante de pagamento do PIX"), 12, true, Qt::AlignHCenter, 23, false);
    m.Tracejado(1);
    m.Linha({{Q(copia), 137, Qt::AlignLeft, 10, true}, {Q(agora), 0, Qt::AlignRight, 10, true}}, 12);
    m.Espaco(3);
    m.TextoComLegenda(QStringLiteral("ID DA TRANSAÇÃO"), Q(e2e), 10, 12, 24);
    m.Espaco(2);
    // Only the payer and the description grow their rows.
    auto linha = [&](const char* rotulo, const std::string& v, bool cresce, int tamanho = 10, bool negrito = false) {
      m.Linha({{QString::fromUtf8(rotulo), 85, Qt::AlignLeft, tamanho, true},
               {Q(v), 0, Qt::AlignRight, tamanho, negrito, cresce}},
              12);
    };
    // Payer, document and account appear only when the charge has them; the remaining rows are
    // always drawn, even with an empty value.
    if (!pagador.empty()) linha("PAGADOR:", pagador, true);
    if (!docBruto.empty()) linha("DOCUMENTO:", documento, false);
    linha("DATA PAGAMENTO:", data, false);
    if (!conta.empty()) linha("CONTA:", conta, false);
    linha("DESCRIÇÃO:", descricao, true);
    linha("STATUS:", status, false);
    linha("VALOR:", valor, false, 11, true);
    Rodape(m, 5, 36);

    // The order differs from the card receipt's and has to match the unpacking in
    // GerarImpressaoTexto, which works by position.
    texto_ = {copia, agora, e2e, pagador, documento, data, conta, descricao, status, valor};
    GerarImpressaoTexto();
    return true;
  }
}

// The PIX receipt's tag text, from the fields the page showed.
void TFrmImpressaoComprovantePix::GerarImpressaoTexto() {
  const auto& [copia, agora, e2e, pagador, documento, data, conta, descricao, status, valor] = texto_;
  try {
    TMemo& t = MmTexto;
    t.push_back("</zera><c></ce><n>Comprovante de pagamento PIX");
    t.push_back("</linha_simples></ae>");
    Alinhar(t, copia, agora);
    // The page has no company lines; the text takes them from the context here, so they are not
    // among the values kept in texto_.
    t.push_back(V(Ctx.DadosEmpresa.RazaoSocial));
    t.push_back("CNPJ: " + kv::core::FormatarCpfCnpj(Ctx.DadosEmpresa.Cnpj));
    t.push_back("</n></linha_simples>");
    t.push_back("</ce><n>ID DA TRANSAÇÃO</n>");
    t.push_back(V(e2e));
    // Optional rows follow the page: without a payer, document or account the line is left out
    // instead of printing a bare label.
    if (!pagador.empty()) Alinhar(t, "<n>PAGADOR:</n>", V(pagador));
    if (!documento.empty()) Alinhar(t, "<n>DOCUMENTO:</n>", documento);
    Alinhar(t, "<n>DATA PAGAMENTO:</n>", data);
    if (!conta.empty()) Alinhar(t, "<n>CONTA:</n>", V(conta));
    Alinhar(t, "<n>DESCRIÇÃO:</n>", V(descricao));
    Alinhar(t, "<n>STATUS:</n>", V(status));
    Alinhar(t, "<n>VALOR:</n>", valor);
    t.insert(t.end(), {"", "</ae>" + std::string(kRodapeImpressao), "</corte_total>"});
  } catch (const std::exception& e) {
    ReportarFalha("Não foi possível gerar a impressão do comprovante PIX via texto ESCPOS", e, "GerarPdf/Pix/Texto");
  }
}

// ---------------------------------------------------------------------------------------------------
// Store-credit receipt

bool TFrmImpressaoComprovCrediario::GerarPdf(const std::string& Tipo, const std::string& VendaNfceIdpk,
                                             const std::string& VendaNfceFormaPgtoIdpk) {
  Pagina = TPagina();
  MmTexto.clear();
  try {
    DocumentoCliente d;
    // Comes first because it also validates Tipo, on which LerParcelas relies.
    if (!LerDocumentoCliente(Ctx, Tipo, VendaNfceIdpk, d)) return false;
    const std::vector<Parcela> qrParcelas = LerParcelas(Ctx, Tipo, VendaNfceFormaPgtoIdpk);
    // Without instalments there is nothing to sign for, so no page is started and the caller gets
    // false.
    if (qrParcelas.empty()) return false;
    // The count is taken from the rows just read, so the page and the text number the instalments
    // alike.
    const std::string n = std::to_string(qrParcelas.size());

    TMontadorPagina m(Pagina);
    CabecalhoEmpresaPagina(m, d.empresaNome, d.empresaDocumento, 2);
    DocumentoPagina(m, "Comprovante de Crediário", d);
    m.Espaco(3);
    ClientePagina(m, d, true);
    m.Texto(QStringLiteral("Parcelas"), 11, true, Qt::AlignHCenter, 15, false);
    m.Tracejado(1);
    m.Linha({{QStringLiteral("PARCELA"), 81, Qt::AlignLeft, 10, true},
             {QStringLiteral("VENCIMENTO"), 0, Qt::AlignHCenter, 10, true},
             {QStringLiteral("VALOR"), 81, Qt::AlignRight, 10, true}},
            14);
    for (const auto& p : qrParcelas) TFrmImpressaoComprovParcela::Desenhar(m, p, n);
    m.Espaco(1);
    // The notices' top is remembered before they are drawn, because CompletarBloco needs the
    // position where the block began to bring it to 71 units.
    const double topoAvisos = m.Y();
    AvisosPagina(m);
    m.CompletarBloco(topoAvisos, 71);
    m.Espaco(35);
    m.Tracejado(1);
    m.Texto(Q("Assinatura: " + d.nome), 11, false, Qt::AlignLeft | Qt::AlignTop, 26);
    Rodape(m, 5, 45);

    // Has to precede the text step, which takes the document and the customer from texto_ and gets
    // only the instalments as an argument.
    texto_ = d;
    GerarImpressaoTexto(Tipo, qrParcelas);
    return true;
  } catch (const std::exception& e) {
    ReportarFalha("Não foi possível gerar a impressão do comprovante de crediário", e, "GerarPdf/Crediario");
    MmTexto.clear();
    return false;
  }
}

// The store-credit receipt's tag text, from the page's texts and the instalments.
void TFrmImpressaoComprovCrediario::GerarImpressaoTexto(const std::string& /*Tipo*/,
                                                        const std::vector<Parcela>& qrParcelas) {
  // Has no handler of its own, so an exception goes to GerarPdf's catch, which clears the text and
  // returns false. That differs from the card and PIX receipts, where a text failure leaves the
  // page valid.
  const DocumentoCliente& d = texto_;
  const std::string n = std::to_string(qrParcelas.size());
  MmTexto.clear();
  TMemo& t = MmTexto;
  LinhasEmpresaCurta(t, Ctx.EmpresaImpressao);
  t.insert(t.end(), {"</linha_simples>", "<n>Comprovante de crediario</n>", "</linha_simples>"});
  Alinhar(t, V(d.documento), d.dataVenda);
  t.push_back("</linha_simples>");
  ClienteTexto(t, d);
  t.insert(t.end(), {"</linha_simples>", "<n>Parcelas</n>",
                     "<n>" + colunas::CriarCabecalhoParcelasComprovCrediario() + "</n>"});
  // Laid out by colunas with the same column set as the heading above, so heading and rows have to
  // be changed together.
  for (const auto& p : qrParcelas) colunas::LinhaItemParcela(p.numero + "/" + n, p.vencimento, Moeda(p.valor), t);
  t.insert(t.end(), {"</linha_simples>", "</ce>Reconheco que pagarei as prestações de acordo ao especificado",
                     "neste documento.", "</linha_simples>",
                     "Atencao: Em caso de atraso das parcelas havera incidencia de", "multa e juros.",
                     "</linha_simples>", "", "", "</linha_simples>", "</ae>Assinatura:" + V(d.empresaNome), "", "",
                     kRodapeImpressao, "</corte_total>"});
}

// ---------------------------------------------------------------------------------------------------
// Instalment booklet

bool TFrmImpressaoCarne::GerarPdf(const std::string& Tipo, const std::string& VendaNfceIdpk,
                                  const std::string& VendaNfceFormaPgtoIdpk) {
  Pagina = TPagina();
  MmTexto.clear();
  try {
    DocumentoCliente d;
    // Same order as in the store-credit receipt: the document read validates Tipo before the
    // instalments are queried with it.
    if (!LerDocumentoCliente(Ctx, Tipo, VendaNfceIdpk, d)) return false;
    const std::vector<Parcela> qrParcelas = LerParcelas(Ctx, Tipo, VendaNfceFormaPgtoIdpk);
    if (qrParcelas.empty()) return false;
    const std::string n = std::to_string(qrParcelas.size());

    TMontadorPagina m(Pagina);
    CabecalhoEmpresaPagina(m, d.empresaNome, d.empresaDocumento, 0);
    DocumentoPagina(m, "Carnê de prestações", d);
    m.Espaco(3);
    ClientePagina(m, d, false);
    // The customer block's closing line is the notices' opening one.
    AvisosPagina(m, false);
    m.Texto(QStringLiteral("Parcelas"), 11, true, Qt::AlignHCenter, 18, false);
    for (const auto& p : qrParcelas) TFrmImpressaoCarneParcela::Desenhar(m, p, n);
    Rodape(m, 5, 45);

    // The text step reads texto_, so it is set before the call. An exception there makes the whole
    // booklet fail, page included.
    texto_ = d;
    GerarImpressaoTexto(Tipo, qrParcelas);
    return true;
  } catch (const std::exception& e) {
    ReportarFalha("Não foi possível gerar a impressão do carne", e, "GerarPdf/Carne");
    MmTexto.clear();
    return false;
  }
}

// The instalment booklet's tag text, from the page's texts and the instalments.
void TFrmImpressaoCarne::GerarImpressaoTexto(const std::string& /*Tipo*/, const std::vector<Parcela>& qrParcelas) {
  const DocumentoCliente& d = texto_;
  const std::string n = std::to_string(qrParcelas.size());
  MmTexto.clear();
  TMemo& t = MmTexto;
  LinhasEmpresaCurta(t, Ctx.EmpresaImpressao);
  t.insert(t.end(), {"</linha_simples>", "<n>Carne de prestacoes</n>", "</linha_simples>"});
  Alinhar(t, V(d.documento), d.dataVenda);
  t.push_back("</linha_simples>");
  ClienteTexto(t, d);
  AvisosTexto(t);
  t.push_back("<n>Parcelas</n>");
  // Every coupon repeats the column heading and ends with a line for the date of receipt, so each
  // one stands alone after cutting.
  for (const auto& p : qrParcelas) {
    t.push_back("</linha_simples>");
    t.push_back("<n>" + colunas::CriarCabecalhoParcelasComprovCrediario() + "</n>");
    colunas::LinhaItemParcela(p.numero + "/" + n, p.vencimento, Moeda(p.valor), t);
    t.insert(t.end(), {"</linha_simples>", "", "", "</linha_simples>", "Recebido em ___/___/______"});
  }
  t.insert(t.end(), {"</linha_simples>", "", "", kRodapeImpressao, "</corte_total>"});
}

// ---------------------------------------------------------------------------------------------------
// PIX booklet

QImage QrCodeSemMargem(const std::string& texto, int lado) {
  // An empty text or a side of zero or less gives a null image instead of reaching the encoder.
  if (texto.empty() || lado <= 0) return {};
  ZXing::MultiFormatWriter w(ZXing::BarcodeFormat::QRCode);
  w.setMargin(0);
  // Asking for size 0 by 0 leaves the scaling to this function: the matrix is used as one cell per
  // module, and the drawing below enlarges it.
  const ZXing::BitMatrix mat = w.encode(QString::fromStdString(texto).toStdWString(), 0, 0);
  QImage img(lado, lado, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  // The module size may be a fraction, because the side is fixed by the caller. A side of 520 over
  // 25 modules gives 20.8 pixels each. The max keeps an empty matrix from dividing by zero.
  const double modulo = static_cast<double>(lado) / std::max(1, mat.height());
  for (int y = 0; y < mat.height(); ++y)
    for (int x = 0; x < mat.width(); ++x)
      if (mat.get(x, y)) p.fillRect(QRectF(x * modulo, y * modulo, modulo, modulo), Qt::black);
  p.end();
  return img;
}

// Takes the size of a module instead of the size of the image, so every module covers a whole
// number of pixels. The image's side follows from the text: 25 modules with a margin of 4 at 8
// pixels give (25 + 8) * 8 = 264.
QImage QrCodeModulos(const std::string& texto, int pixels, int margem) {
  if (texto.empty() || pixels <= 0) return {};
  ZXing::MultiFormatWriter w(ZXing::BarcodeFormat::QRCode);
  w.setMargin(0);
  const ZXing::BitMatrix mat = w.encode(QString::fromStdString(texto).toStdWString(), 0, 0);
  const int colunas = mat.width() + 2 * std::max(0, margem), linhas = mat.height() + 2 * std::max(0, margem);
  QImage img(colunas * pixels, linhas * pixels, QImage::Format_RGB32);
  img.fill(QColor(0xFF, 0xFF, 0xFF));
  QPainter p(&img);
  for (int y = 0; y < mat.height(); ++y)
    for (int x = 0; x < mat.width(); ++x)
      if (mat.get(x, y)) p.fillRect((x + margem) * pixels, (y + margem) * pixels, pixels, pixels, QColor(0, 0, 0));
  p.end();
  return img;
}

namespace {

using CobrancaPix = detalhe_pagamento::CobrancaPix;

// Row: one coupon of the PIX charge booklet; `QrCodeText` is the charge's QR text.
struct TFrmImpressaoCarneParcelaPix {
  // Held by value, so the coupon can be built on the spot from a charge's text and painted at
  // once.
  std::string QrCodeText;

  // Draws the QR code edge to edge over the box, nothing without a QR text.
  void pbQrCodePaint(QPainter& p, const QRectF& r) const {
    if (!QrCodeText.empty()) p.drawImage(r, QrCodeSemMargem(QrCodeText, static_cast<int>(r.width())));
  }
};

// Composes the instruction from the fine, the interest and the free text. The fine is a percentage
// printed as an amount: 2 percent of 200 shows as 4. The interest stays a monthly percentage. With
// neither above zero, only the free text remains.
std::string InstrucaoPix(double valor, double multa, double juros, const std::string& livre) {
  const std::string j = kv::core::FloatToStrBR(juros);
  std::string r;
  if (multa > 0 && juros > 0)
    r = "Após o vencimento aplicar multa de R$ " + Valor(valor * multa / 100) + " e juros de " + j + "% ao mês";
  else if (multa > 0)
    r = "Após o vencimento aplicar multa de R$ " + Valor(valor * multa / 100);
  else if (juros > 0)
    r = "Após o vencimento aplicar juros de " + j + "% ao mês";
  // The line break separates the computed sentence from the free text. GerarImpressaoTexto splits
  // on that same character to give the free text a line of its own.
  if (!livre.empty()) r = r.empty() ? livre : r + "\n" + livre;
  return r;
}

}  // namespace

// Returns nothing: an unknown sale or an exception leaves MmTexto without its closing cut tag, and
// DocumentosDaLinhaPagamento looks for that tag. A sale without PIX charges is no failure; its
// booklet is completed with a notice.
void TFrmImpressaoCarnePix::GerarPdf(const std::string& VendaIdpk) {
  Pagina = TPagina();
  MmTexto.clear();
  QrCodes.clear();
  try {
    auto qv = Consulta(Ctx, "select ven_data, ven_numero from venda where ven_idpk = :id");
    BindId(*qv, "id", VendaIdpk);
    qv->Open();
    if (qv->Eof()) return;
    const std::string nome = CampoEmpresa(Ctx.EmpresaImpressao, "empresa_nome_razaosocial");
    const std::string documento = DocumentoEmpresa(Ctx.EmpresaImpressao);
    const std::string dadosVenda = "Venda n. " + Txt(*qv, "ven_numero");
    const std::string dataVenda = DataCampo(*qv, "ven_data");

    std::vector<CobrancaPix> cobrancas;
    long long idVenda = 0;
    // The charges are searched only with a positive whole number as sale id. With any other id the
    // list stays empty, and the page shows the notice that no charge was found.
    if (kv::core::TryStrToInt64(Ap(VendaIdpk), idVenda) && idVenda > 0) {
      auto q = Consulta(Ctx,
                        "select * from financeiro_movimento_pix where fmp_origem = 1 and fmp_pix_tipo = 'C' and "
                        "fmp_origem_id = :id order by fmp_vencimento asc");
      // Binds the parsed number and not the text received, so blanks or leading zeros in the id
      // cannot make the comparison miss.
      q->ParamByName("id").SetValue(std::to_string(idVenda));
      q->Open();
      for (; !q->Eof(); q->Next()) {
        CobrancaPix c;
        c.pagador = Txt(*q, "fmp_sacado_nome");
        c.descricao = Txt(*q, "fmp_descricao");
        c.instrucao = InstrucaoPix(Num(*q, "fmp_valor"), Num(*q, "fmp_multa"), Num(*q, "fmp_juros_mensal"),
                                   Txt(*q, "fmp_instrucao"));
        c.vencimento = DataCampo(*q, "fmp_vencimento");
        c.valor = Moeda(Num(*q, "fmp_valor"));
        // Trimmed so that a text made only of blanks counts as missing and leads to the notice
        // instead of a QR code.
        c.hash = Ap(Txt(*q, "fmp_hash"));
        cobrancas.push_back(c);
      }
    }

    TMontadorPagina m(Pagina);
    CabecalhoEmpresaPagina(m, nome, documento, 0);
    // Only the two fields DocumentoPagina reads are filled; the booklet has no customer block.
    DocumentoCliente d;
    d.documento = dadosVenda;
    d.dataVenda = dataVenda;
    DocumentoPagina(m, "Carnê de prestações PIX Cobrança", d);
    m.Espaco(3);
    AvisosPagina(m, false);
    m.Texto(QStringLiteral("Parcelas"), 11, true, Qt::AlignHCenter, 18, false);
    std::vector<QImage> qrs;
    if (cobrancas.empty()) {
      // A box 234 units wide, placed in the middle: on a page 284 wide it would start at (284 -
      // 234) / 2 = 25.
      m.Texto(QStringLiteral("Nenhum PIX Cobrança encontrado!\nPara impressão de PIX Cobrança é necessário ter a "
                             "venda/nfce sincronizada."),
              12, true, Qt::AlignHCenter, 89, true, (Pagina.Largura - 234) / 2, 234);
    }
    for (const auto& c : cobrancas) {
      m.Espaco(5);
      m.Tracejado();
      m.Texto(QStringLiteral("Recibo do Pagador do Pix Cobrança"), 11, true, Qt::AlignHCenter, 19, false);
      // Unlike the receipts' helpers, this one takes the label's width, because the labels differ
      // in length, and it sets every value bold.
      auto linha = [&](const char* rotulo, const std::string& v, double larguraRotulo, int tamanho, bool negritoRotulo,
                       double altura) {
        m.Linha({{QString::fromUtf8(rotulo), larguraRotulo, Qt::AlignLeft, tamanho, negritoRotulo},
                 {Q(v), 0, Qt::AlignRight, tamanho, true, true}},
                altura);
      };
      if (!c.pagador.empty()) linha("Pagador:", c.pagador, 63, 11, false, 13);
      // The label is set smaller than 11 to fit its 73 units: at 11 it ran into the description beside it.
      if (!c.descricao.empty()) linha("Descrição/Motivo:", c.descricao, 73, 11, false, 13);
      if (!c.instrucao.empty()) linha("Instrução:", c.instrucao, 63, 11, false, 13);
      linha("Vencimento:", c.vencimento, 69, 12, true, 16);
      linha("Valor:", c.valor, 63, 12, true, 16);
      m.Espaco(3);
      if (!c.hash.empty()) {
        // Drawn at 520 pixels for a place of 130 units, four pixels to the unit, so the modules
        // keep sharp edges when the page is enlarged or printed.
        QImage img = QrCodeSemMargem(c.hash, 520);
        m.Imagem(img, 130, 130, 137);
        qrs.push_back(img);
      } else {
        // Takes the same 137 units as the QR image, so a coupon without a code keeps the layout of
        // the others.
        m.Texto(QStringLiteral("Não foi possível gerar o QRCode do PIX Cobrança.\nCódigo HASH não encontrado!"), 12,
                true, Qt::AlignHCenter, 137, true, (Pagina.Largura - 234) / 2, 234);
        qrs.emplace_back();
      }
      m.Texto(QStringLiteral("Leia o QR code no aplicativo de seu banco."), 11, true, Qt::AlignHCenter, 16, false);
      // One entry per coupon, empty when the charge has no text, so the positions match the
      // charges in order.
      QrCodes.push_back(c.hash);
    }
    Rodape(m, 10, 45);

    // These three members are all the text step knows of the booklet, so they are set before it is
    // called.
    dadosVenda_ = dadosVenda;
    dataVenda_ = dataVenda;
    cobrancas_ = cobrancas;
    GerarImpressaoTexto();
  } catch (const std::exception& e) {
    ReportarFalha("Não foi possível gerar a impressão do carne", e, "GerarPdf/Carne");
  }
}

// The PIX booklet's tag text, from the page and its coupons.
void TFrmImpressaoCarnePix::GerarImpressaoTexto() {
  MmTexto.clear();
  try {
    TMemo& t = MmTexto;
    LinhasEmpresaCurta(t, Ctx.EmpresaImpressao);
    t.insert(t.end(), {"</linha_simples>", "<n>Carne de prestacoes PIX Cobranca</n>", "</linha_simples>"});
    Alinhar(t, V(dadosVenda_), dataVenda_);
    AvisosTexto(t);
    t.push_back("<n>Parcelas</n>");
    // The notice replaces the coupons only. The text goes on to its footer and cut, so a sale
    // without charges still counts as generated.
    if (cobrancas_.empty()) {
      t.insert(t.end(), {"", "</ce>Nenhum PIX Cobrança encontrado!", "Para impressão de PIX Cobrança é necessário ter",
                         "a venda/nfce sincronizada."});
    }
    for (size_t i = 0; i < cobrancas_.size(); ++i) {
      const auto& c = cobrancas_[i];
      t.push_back("</linha_simples>");
      t.push_back("<n>Recibo do pagador do PIX Cobranca</n>");
      // The text keeps a label for each field of the charge even when the value is empty, whereas
      // the page leaves such rows out.
      Alinhar(t, "Pagador:", V(c.pagador));
      Alinhar(t, "Descricao/Motivo:", V(c.descricao));
      // The instruction keeps its line break: the free text starts a line of its own.
      // (held as a mark while the value is laid out, which folds blanks and line breaks).
      QStringList partes;
      // Accents are replaced and tags escaped part by part, before the mark goes in, so neither
      // step can touch it.
      for (const QString& p : Q(kv::core::SubstituirCaracteresAcentuados(c.instrucao)).split(QLatin1Char('\n')))
        partes << Q(Esc(p.toStdString()));
      // An instruction of two lines, A and B, becomes A, mark, B. It is laid out as one value and
      // then split at the mark into two lines again.
      const std::string valorInstrucao = partes.join(QChar(0x1f)).toStdString();
      TMemo instrucao;
      Alinhar(instrucao, "Instrucao:", valorInstrucao);
      for (const auto& l : instrucao)
        for (const QString& parte : Q(l).split(QChar(0x1f))) t.push_back(parte.toStdString());
      Alinhar(t, "Vencimento:", c.vencimento, "<n>", "</n>");
      Alinhar(t, "Valor:", c.valor, "<n>", "</n>");
      t.push_back("");
      // A charge without QR text keeps its QR lines, with an empty QR text (the page shows the notice).
      if (Ctx.Modelo == TKrvPosPrinterModelo::ppCustomPos) {
        // This printer model gets the QR code as a picture instead of a tag. pbQrCodePaint draws
        // it at the width of the 210 box it is given.
        const QImage qr = TImpressaoPDF::PegarBitmapPaintBox(
            [&](QPainter& p, const QRectF& r) {
              TFrmImpressaoCarneParcelaPix{c.hash}.pbQrCodePaint(p, r);
            },
            210);
        const std::string bmp = TImpressaoPDF::SalvarParaBmpMonocromatico(qr, Ctx.PastaSistema);
        if (!bmp.empty()) {
          // Registered as soon as the file exists, before the conversion, so that its path is
          // known even when the conversion gives no line.
          ArquivosTemporarios.push_back(bmp);
          const std::string linha = TImpressaoPDF::BmpParaESCPOS(bmp, "</ce>");
          if (!linha.empty()) t.push_back(linha);
        }
      } else {
        // Other models receive the QR text in a tag, escaped like every stored value.
        t.push_back("<qrcode_largura>5</qrcode_largura>");
        t.push_back("<qrcode>" + Esc(c.hash) + "</qrcode>");
      }
      t.push_back("Leia o QR code no aplicativo de seu banco.");
      t.push_back("");
    }
    // The cut tag must stay the last thing written: DocumentosDaLinhaPagamento takes its presence
    // as proof that the booklet was completed, and an exception on the way leaves it out.
    t.insert(t.end(), {"", "", kRodapeImpressao, "</corte_total>"});
  } catch (const std::exception& e) {
    ReportarFalha("Não foi possível gerar a impressão do carne", e, "GerarPdf/Carne");
  }
}

// ---------------------------------------------------------------------------------------------------
// The print centre's payment documents

TCopiasComprovantes CopiasComprovantes(const std::function<std::string(const std::string&)>& parametro) {
  // Begins with the type's defaults, and the settings below only override them. When neither the
  // establishment nor the customer setting is "S", ViasCartaoPix keeps its default list.
  TCopiasComprovantes c;
  // Only an explicit "N" switches the PIX or the card receipt off, so a setting that was never
  // filled in leaves it on.
  c.Pix = parametro("imprimir_comprov_pix") != "N";
  c.Cartao = parametro("imprimir_comprov_cartao") != "N";
  // The establishment's setting is tested first and wins when both are "S". Each one narrows the
  // printing to that single copy.
  if (parametro("imprimir_comprov_estab") == "S")
    c.ViasCartaoPix = {2};
  else if (parametro("imprimir_comprov_cliente") == "S")
    c.ViasCartaoPix = {1};
  // Works the other way round from the two switches above: the second copy is printed only on an
  // explicit "S".
  c.ViasCrediario = parametro("imprimir_segunda_via_comprovante_crediario") == "S" ? 2 : 1;
  return c;
}

// A layout that generated nothing: raised so that the line's guard logs it under its tag and skips
// the row's other copy. Listed anyway, a receipt whose payment has no row (a PIX receipt without its
// PIX row, a store-credit payment without instalments) would be previewed and printed blank.
static std::runtime_error ErroGeracao(const std::string& nome) {
  return std::runtime_error("Não foi possível gerar o documento \"" + nome + "\".");
}

// Turns one payment line into its documents. Codes 5, 15 and 66 give a store-credit receipt and a
// booklet, codes 3, 4, 7, 10 and 17 a PIX or a card receipt, and other codes an empty list.
// Failures while a document is built are logged and leave it out, so the documents already built
// are still returned.
TListaDocumentos DocumentosDaLinhaPagamento(const TLinhaPagamentoImpressao& l, int numeroLinha,
                                            const TContextoImpressao* ctxDado) {
  // The context is copied once, so every layout of the line works with the same company, printer
  // model and time.
  const TContextoImpressao ctx = ctxDado ? *ctxDado : ContextoImpressaoAtual();
  // Without the settings flag the type's defaults apply, and the stored parameters are not
  // consulted.
  const TCopiasComprovantes copias =
      l.copiasPelasConfiguracoes
          ? CopiasComprovantes([](const std::string& k) { return kv::core::Parametros().GetValueByProperty(k); })
          : TCopiasComprovantes{};
  TListaDocumentos r;
  const int c = l.classificacao;
  if (c == 5 || c == 15 || c == 66) {
    const std::string tipo = l.nfce ? "nfce" : "venda";
    // Each copy gets a layout object of its own, because a listed document keeps holding the page
    // it was built from.
    for (int via = 1; via <= copias.ViasCrediario; ++via) {
      try {
        auto cred = std::make_shared<TFrmImpressaoComprovCrediario>(ctx);
        if (!cred->GerarPdf(tipo, l.idpk, l.vendaNfceFormaPgtoIdpk)) throw ErroGeracao("Comprovante de crediário");
        // The copy's number appears in the title only when there is more than one: two copies read
        // "1ª Via" and "2ª Via".
        const std::string titulo = copias.ViasCrediario == 1 ? "Comprovante de Crediário"
                                                             : "Comprovante de Crediário - " + std::to_string(via) + "ª Via";
        r.push_back(NovoDocumento(cred, titulo, TTipoImpressao::dtDocumentos, TTipoDocumentos::tcCrediario, via));
      } catch (const std::exception& e) {
        kv::core::DM().RegistrarExcecao(e, "MontarDocumentos/ComprovanteCrediario", l.unidadeFalha);
        // The second copy would read the same rows and fail the same way, so one log entry is
        // enough. The booklet below is still tried, under its own guard.
        break;
      }
    }
    // Kept outside the try block because the catch needs it to choose the log tag.
    const bool pixCarne = c == 66;
    try {
      if (c != 66) {
        auto carne = std::make_shared<TFrmImpressaoCarne>(ctx);
        if (!carne->GerarPdf(tipo, l.idpk, l.vendaNfceFormaPgtoIdpk)) throw ErroGeracao("Carnê de prestações");
        r.push_back(NovoDocumento(carne,
                                    c == 15 && l.copiasPelasConfiguracoes ? "Carne de prestações Boleto"
                                                                          : "Carne de prestações",
                                    TTipoImpressao::dtDocumentos, TTipoDocumentos::tcCarne));
      } else {
        auto carne = std::make_shared<TFrmImpressaoCarnePix>(ctx);
        // The PIX booklet needs a sale: the line's sale id if present, else the line's own id when
        // it is a sale, else the origin of the NFC-e.
        const std::string venda = !l.vendaIdpk.empty() ? l.vendaIdpk : (!l.nfce ? l.idpk : l.origemIdpk);
        if (!venda.empty()) carne->GerarPdf(venda);
        // This layout reports no result: it was generated when its text ends a cut.
        const bool gerado = std::any_of(carne->MmTexto.begin(), carne->MmTexto.end(), [](const std::string& linha) {
          return QString::fromStdString(linha).contains(QStringLiteral("</corte_total>"), Qt::CaseInsensitive);
        });
        // The print centre lists the booklet even unfilled (no sale id and no origin).
        if (!gerado && (l.copiasPelasConfiguracoes || !venda.empty()))
          throw ErroGeracao("Carnê de prestações PIX Cobrança");
        r.push_back(NovoDocumento(carne, "Carne de prestações PIX Cobrança", TTipoImpressao::dtDocumentos,
                                    TTipoDocumentos::tcCarne));
      }
    } catch (const std::exception& e) {
      kv::core::DM().RegistrarExcecao(e, pixCarne ? l.tagCarnePix : std::string("MontarDocumentos/Carne"), l.unidadeFalha);
    }
  } else if (c == 3 || c == 4 || c == 7 || c == 10 || c == 17) {
    const std::string pix = Ap(l.antecipadoPixIdpk);
    const std::string cartao = Ap(l.antecipadoCartaoIdpk);
    // Both an empty id and "0" mean that the payment has no linked movement.
    const bool temPix = !pix.empty() && pix != "0";
    const bool temCartao = !cartao.empty() && cartao != "0";
    // A linked PIX movement decides the kind of receipt, not the classification: a line of code 3
    // with a PIX id gets the PIX receipt.
    bool ehPix = temPix;
    if (l.copiasPelasConfiguracoes) {
      // The finished sale: a PIX receipt when PIX receipts are on, else a card receipt only for a line
      // with a card movement (a line with none printed a blank receipt: no code, NSU, brand or value).
      ehPix = temPix && copias.Pix;
      // With PIX receipts off, a line that has both movements falls back to the card receipt; one
      // with only a PIX movement prints nothing.
      if (!ehPix && !(temCartao && copias.Cartao)) return r;
    } else if (ehPix ? !copias.Pix : !copias.Cartao) {
      // Without the settings flag the kind is fixed by the PIX link, and only that kind's own
      // switch can suppress it. There is no fallback to the other receipt.
      return r;
    }
    const std::string n = std::to_string(numeroLinha);
    // An empty list of copies prints nothing. The line number in the title tells several payments
    // of one sale apart.
    for (int via : copias.ViasCartaoPix) {
      const std::string titulo = std::string(ehPix ? "Comprovante PIX " : "Comprovante Cartão ") + n +
                                 (via == 1 ? " - Via cliente" : " - Via estabelecimento");
      try {
        if (ehPix) {
          auto f = std::make_shared<TFrmImpressaoComprovantePix>(ctx);
          if (!f->GerarPdf(pix, via)) throw ErroGeracao("Comprovante PIX");
          r.push_back(NovoDocumento(f, titulo, TTipoImpressao::dtDocumentos, TTipoDocumentos::tcPix, via));
        } else {
          auto f = std::make_shared<TFrmImpressaoComprovanteCartao>(ctx);
          // The same payment id goes into the NFC-e or the sale position, and the other stays
          // empty, since GerarPdf chooses its query by which one is filled. No wording is passed,
          // so the type comes from the classification.
          if (!f->GerarPdf(l.nfce ? "" : l.vendaNfceFormaPgtoIdpk, l.nfce ? l.vendaNfceFormaPgtoIdpk : "", "", "", via))
            throw ErroGeracao("Comprovante de cartão");
          r.push_back(NovoDocumento(f, titulo, TTipoImpressao::dtDocumentos, TTipoDocumentos::tcCartao, via));
        }
      } catch (const std::exception& e) {
        kv::core::DM().RegistrarExcecao(e, ehPix ? "MontarDocumentos/ComprovantePix" : "MontarDocumentos/ComprovanteCartao",
                                        l.unidadeFalha);
        // The remaining copy depends on the same payment row, so it is skipped rather than logged
        // a second time.
        break;
      }
    }
  }
  return r;
}

}  // namespace kv::printing
