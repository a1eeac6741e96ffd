#include "printing/layouts_venda.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <map>
#include <set>

#include "core/arredondamento.h"
#include "core/arquivos.h"
#include "core/avisos.h"
#include "core/formatacao.h"
#include "core/formato_br.h"
#include "printing/layout_util.h"

namespace kv::printing {

using namespace layout;

QImage GerarImagemQrCode(const std::string& texto, int pixelsPorModulo) {
  if (texto.empty()) return {};
  ZXing::MultiFormatWriter w(ZXing::BarcodeFormat::QRCode);
  w.setMargin(4);
  const ZXing::BitMatrix m = w.encode(QString::fromStdString(texto).toStdWString(), 0, 0);
  const int n = pixelsPorModulo;
  QImage img(m.width() * n, m.height() * n, QImage::Format_ARGB32);
  img.fill(0xFFFFFFFF);
  for (int y = 0; y < m.height(); ++y)
    for (int x = 0; x < m.width(); ++x)
      if (m.get(x, y))
        for (int dy = 0; dy < n; ++dy)
          for (int dx = 0; dx < n; ++dx) img.setPixel(x * n + dx, y * n + dy, 0xFF000000);
  return img;
}

namespace {

const QString kCrLf = QStringLiteral("\r\n");

std::string Ap(const std::string& s) { return QString::fromStdString(s).trimmed().toStdString(); }
std::string Maiusculas(const std::string& s) { return QString::fromStdString(s).toUpper().toStdString(); }
std::string SemFimEmBranco(const std::string& s) {
  QString t = QString::fromStdString(s);
  while (!t.isEmpty() && t.back().isSpace()) t.chop(1);
  return t.toStdString();
}

// The tables of one kind of document (the NFC-e's or the sale's).
struct Tabelas {
  bool nfce;
  std::string id;
  bool decrescente = false;  // a sale with a device (negative) id lists its rows by descending id
};

}  // namespace

namespace detalhe_venda {
// The item rows of the page and their tag text (the NFC-e's rules; the sale's differences by flag).
struct ItensVenda {
  std::string texto;
  int quantidade = 0;
};
}  // namespace detalhe_venda

namespace {

using ItensVenda = detalhe_venda::ItensVenda;

// Row: one item of the sale's receipt (code, description, quantity, unit, unit value, total), its
// discount line and its add-ons under it, every text top-aligned. The row is as high as its texts:
// without add-ons the description's measured height + `folgaSemAdicionais` (the NFC-e's 2, the
// sale's 3); with add-ons the description's and the add-ons' measured heights + 2; the discount line
// adds its 11.
struct TFrmImpressaoVendaItens {
  static void Desenhar(TMontadorPagina& m, const std::string& codigo, const std::string& descricao,
                       const std::string& qtdTexto, const std::string& unidade, const std::string& vu,
                       const std::string& total, const std::string& descontoTexto, const std::string& adicionais,
                       double larguraTotal = 38, double folgaSemAdicionais = 3) {
    constexpr int kTopo = Qt::AlignTop;
    const double larguraDescricao = std::max(10.0, m.LarguraUtil() - (27 + 31 + 19 + 36 + larguraTotal));
    double primeira = MedirAlturaTexto(Q(descricao), 9, false, larguraDescricao);
    // A code longer than its narrow column wraps; the first line takes its height too, or the code's
    // second line would be drawn over the discount and add-on lines.
    primeira = std::max(primeira, MedirAlturaTexto(Q(codigo), 9, false, 27 - 1, true));
    if (adicionais.empty()) primeira += folgaSemAdicionais;
    TCelula celulaCodigo{Q(codigo), 27, Qt::AlignLeft | kTopo, 9, false, true, 1, true};
    celulaCodigo.cresce = false;
    TCelula celulaDescricao{Q(descricao), 0, Qt::AlignLeft | kTopo, 9, false, true};
    celulaDescricao.cresce = false;
    m.Linha({celulaCodigo,
             celulaDescricao,
             {Q(qtdTexto), 31, Qt::AlignRight | kTopo, 9, false, false, 2},
             {Q(unidade), 19, Qt::AlignLeft | kTopo, 9},
             {Q(vu), 36, Qt::AlignRight | kTopo, 9},
             {Q(total), larguraTotal, Qt::AlignRight | kTopo, 9}},
            primeira);
    if (!descontoTexto.empty()) m.Texto(Q(descontoTexto), 9, false, Qt::AlignLeft | kTopo, 11, false);
    if (!adicionais.empty()) {
      const double x = 27, largura = m.LarguraUtil() + m.Margem() - x;
      m.Texto(Q(adicionais), 9, false, Qt::AlignLeft | kTopo, MedirAlturaTexto(Q(adicionais), 9, false, largura),
              true, x);
      m.Espaco(2);
    }
  }
};

// Row: one item of the NFC-e's receipt; as the sale's, with a narrower total column and 2 under a
// description without add-ons.
struct TFrmImpressaoNfceItem {
  static void Desenhar(TMontadorPagina& m, const std::string& codigo, const std::string& descricao,
                       const std::string& qtdTexto, const std::string& unidade, const std::string& vu,
                       const std::string& total, const std::string& descontoTexto, const std::string& adicionais) {
    TFrmImpressaoVendaItens::Desenhar(m, codigo, descricao, qtdTexto, unidade, vu, total, descontoTexto, adicionais, 36,
                                      2);
  }
};

// Rows: one payment line (description left, value right in 104) of the sale's and the NFC-e's receipts,
// 10 high; a description wider than its column is set smaller, never wrapped.
struct TFrmImpressaoVendaFormaPagamento {
  static void Desenhar(TMontadorPagina& m, const std::string& fatura, const std::string& valor) {
    m.Linha({{Q(fatura), 0, Qt::AlignLeft, 10}, {Q(valor), 104, Qt::AlignRight, 10}}, 10);
  }
};
struct TFrmImpressaoNfceFormaPagamento {
  static void Desenhar(TMontadorPagina& m, const std::string& fatura, const std::string& valor) {
    TFrmImpressaoVendaFormaPagamento::Desenhar(m, fatura, valor);
  }
};

ItensVenda MontarItens(TMontadorPagina& m, const TContextoImpressao& ctx, const Tabelas& t) {
  ItensVenda r;
  std::unique_ptr<kv::db::Query> q;
  if (t.nfce) {
    q = Consulta(ctx,
                 "select nfi_idpk, nfi_nfce_idpk, nfi_produto_codigo_interno, nfi_produto_unidade_sigla, "
                 "nfi_produto_nome, nfi_quantidade, nfi_valor_unitario, nfi_desconto_valor, nfi_desconto_tipo, "
                 "nfi_detalhes, nfi_produto_sku, nfi_produto_tipo from nfce_item where (nfi_nfce_idpk = :id) "
                 "order by nfi_item");
  } else {
    q = Consulta(ctx, std::string("select * from venda_itens where (vei_venda_idpk = :id) and (situacao = 'A') and "
                                  "(vei_item_pai_idpk is null) order by vei_idpk ") +
                          (t.decrescente ? "desc" : ""));
  }
  BindId(*q, "id", t.id);
  q->Open();
  const std::string p = t.nfce ? "nfi_" : "vei_";
  // Every add-on of the document at once, per item, in group and name order (one statement, not one
  // per item: a long receipt stays quick).
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> adicionaisPorItem;
  {
    auto qa = Consulta(ctx, std::string("SELECT ") + (t.nfce ? "ita_nfce_item_idpk" : "ita_venda_itens_idpk") +
                                " as item, pra_nome as nome_grupo_adicional, pai_nome as nome_adicional, ita_quantidade "
                                "FROM item_adicional INNER JOIN produto_adicional ON pra_idpk = "
                                "ita_produto_adicional_idpk INNER JOIN produto_adicional_item ON pai_idpk = "
                                "ita_produto_adicional_item_idpk WHERE situacao = 'A' AND " +
                                (t.nfce ? "ita_nfce_idpk = :id " : "ita_venda_idpk = :id ") +
                                "ORDER BY 1, pra_nome, pai_nome");
    BindId(*qa, "id", t.id);
    qa->Open();
    for (; !qa->Eof(); qa->Next())
      adicionaisPorItem[Txt(*qa, "item")].emplace_back(
          Txt(*qa, "nome_grupo_adicional"),
          kv::core::FloatToStrBR(Num(*qa, "ita_quantidade")) + "x " + Txt(*qa, "nome_adicional"));
  }
  // The kits whose components are rows of their own (those print instead of the kit).
  std::set<std::string> kitsComComponentes;
  if (t.nfce) {
    auto qk = Consulta(ctx, "select distinct nfi_item_pai_idpk from nfce_item where (nfi_nfce_idpk = :id) and "
                            "(nfi_item_pai_idpk is not null)");
    BindId(*qk, "id", t.id);
    qk->Open();
    for (; !qk->Eof(); qk->Next()) kitsComComponentes.insert(Txt(*qk, "nfi_item_pai_idpk"));
  }
  for (; !q->Eof(); q->Next()) {
    if (t.nfce && Txt(*q, "nfi_produto_tipo") == "K" && kitsComComponentes.count(Txt(*q, "nfi_idpk"))) continue;
    ++r.quantidade;
    const std::string itemId = Txt(*q, p + "idpk");
    const std::string codigo = Txt(*q, p + "produto_codigo_interno");
    const std::string unidade = Txt(*q, t.nfce ? "nfi_produto_unidade_sigla" : "vei_produto_unidade");
    const std::string detalhes = Txt(*q, p + "detalhes");
    const std::string sku = Ap(Txt(*q, p + "produto_sku"));

    // Add-ons, one line per group, and the comment after them.
    const auto& linhasAdicionais = adicionaisPorItem[itemId];
    std::string adicionais;
    bool temAdicional = false;
    if (!linhasAdicionais.empty()) {
      std::string grupo;
      for (const auto& [g, a] : linhasAdicionais) {
        if (temAdicional && g == grupo) {
          adicionais += ", " + a;
        } else {
          if (temAdicional) adicionais += "\r\n";
          adicionais += "- " + g + ": " + a;
          grupo = g;
          temAdicional = true;
        }
      }
      if (!detalhes.empty()) adicionais += t.nfce ? "\r\n - Comentário: " + detalhes : "\r\n- Comentário: " + detalhes;
      adicionais = SemFimEmBranco(adicionais);
    }
    std::string descricao = Maiusculas(Txt(*q, p + "produto_nome"));
    if (!t.nfce) {
      if (!Ap(detalhes).empty() && !temAdicional) descricao += " " + detalhes;
      if (!sku.empty()) descricao += " (" + Txt(*q, "vei_produto_sku") + ")";
    }

    const double qtd = Num(*q, p + "quantidade");
    const double unit = Num(*q, p + "valor_unitario");
    const double dv = Num(*q, p + "desconto_valor");
    const bool percentual = Txt(*q, p + "desconto_tipo") == "%";
    std::string qtdTexto;
    if (!t.nfce && qtd == static_cast<long long>(qtd))
      qtdTexto = std::to_string(static_cast<long long>(qtd));
    else
      qtdTexto = Quantidade(qtd);
    const double bruto = qtd * unit;
    const double desconto = percentual && dv > 0 ? kv::core::ArredondarABNT(bruto * dv / 100, 2)
                                                 : kv::core::ArredondarABNT(dv, 2);
    const std::string total = Valor(bruto - desconto);
    const std::string vu = Valor(unit);
    std::string descontoTexto;
    if (dv > 0) {
      double pct = dv, valor = dv;
      if (percentual) {
        valor = unit * qtd * dv / 100;
      } else {
        // A zero base (free item or zero quantity) gives 0 %, never a division by zero.
        pct = bruto != 0 ? kv::core::ArredondarABNT(dv / bruto * 100, 2) : 0;
      }
      descontoTexto = "DESCONTO DE " + kv::core::FormatFloat("###,###,##0.##", pct) +
                      "% = " + kv::core::FormatFloat("R$ ###,###,##0.00", valor);
    }

    const std::string adicionaisPagina = temAdicional ? adicionais : std::string();
    if (t.nfce)
      TFrmImpressaoNfceItem::Desenhar(m, codigo, descricao, qtdTexto, unidade, vu, total, descontoTexto,
                                      adicionaisPagina);
    else
      TFrmImpressaoVendaItens::Desenhar(m, codigo, descricao, qtdTexto, unidade, vu, total, descontoTexto,
                                        adicionaisPagina);

    if (!r.texto.empty()) r.texto += "\r\n";
    r.texto += colunas::GerarLinhaItemVenda(Esc(codigo), Esc(descricao), qtdTexto, Esc(unidade), vu, total);
    const std::string ae = t.nfce ? "</ae>" : "";
    if (!descontoTexto.empty()) r.texto += "\r\n" + ae + descontoTexto;
    if (temAdicional) {
      // Escaped line by line: the escape turns line breaks into blanks.
      std::string escapado;
      for (const QString& l : QString::fromStdString(adicionais).split(kCrLf))
        escapado += (escapado.empty() ? "" : "\r\n") + Esc(l.toStdString());
      r.texto += "\r\n" + ae + colunas::AplicarEspacoEsquerda(escapado, 9);
    }
  }
  return r;
}

// The payment rows: received amount per line and one "TROCO" row for the change.
std::string MontarPagamentos(TMontadorPagina& m, const TContextoImpressao& ctx, const Tabelas& t, bool decrescente,
                             double larguraRotulo) {
  std::unique_ptr<kv::db::Query> q;
  if (t.nfce)
    q = Consulta(ctx,
                 "select nfp_forma_pagamento_descricao as descricao, nfp_forma_pagamento_valor as valor, "
                 "nfp_forma_pagamento_troco as troco, nfp_forma_pagamento_valor_recebido as recebido from "
                 "nfce_forma_pagamento where (nfp_nfce_idpk = :id) order by nfp_idpk");
  else
    q = Consulta(ctx, std::string("select vfp_forma_pagamento_descricao as descricao, vfp_forma_pagamento_valor as "
                                  "valor, vfp_forma_pagamento_troco as troco, vfp_forma_pagamento_valor_recebido as "
                                  "recebido from venda_forma_pagamento where (situacao = 'A') and (vfp_venda_idpk = "
                                  ":id) order by vfp_idpk ") +
                          (decrescente ? "desc" : ""));
  BindId(*q, "id", t.id);
  q->Open();
  // No payment (or, on the NFC-e, a first one without a description): the block is left out.
  if (q->Eof() || (t.nfce && Txt(*q, "descricao").empty())) return {};
  if (!t.nfce) m.Espaco(1);  // the sale's header has a top margin of 1
  m.Linha({{QStringLiteral("FORMA PAGAMENTO"), larguraRotulo, Qt::AlignLeft, 10, true},
           {QStringLiteral("VALOR PAGO R$"), 0, Qt::AlignRight, 10, true}},
          11);
  std::string texto;
  double troco = 0;
  auto linha = [&](const std::string& fatura, const std::string& valor) {
    if (t.nfce)
      TFrmImpressaoNfceFormaPagamento::Desenhar(m, fatura, valor);
    else
      TFrmImpressaoVendaFormaPagamento::Desenhar(m, fatura, valor);
    // One row per line, not run together in 64-column pieces: a printer whose line is not exactly 64
    // columns (another model, another font) would print two payments on one line.
    std::string linha = colunas::GerarTextoAlinhadoEsquerdaDireita(Esc(fatura), valor);
    while (linha.size() >= 2 && linha.compare(linha.size() - 2, 2, "\r\n") == 0) linha.resize(linha.size() - 2);
    texto += (texto.empty() ? "" : "\r\n") + linha;
  };
  for (; !q->Eof(); q->Next()) {
    linha(Maiusculas(Txt(*q, "descricao")), Moeda(Num(*q, "recebido")));
    troco += Num(*q, "troco");
  }
  if (troco > 0) linha("TROCO", Moeda(troco));
  m.Espaco(2);
  return texto;
}

// The consumer's rows (page) and values (text).
}  // namespace

namespace {

using ClienteVenda = detalhe_venda::ClienteVenda;

// The consumer block. NFC-e: the notice 21 high, or the block between margins of 2 (its dashed line on
// top); sale: the notice 25 high between margins of 1 and 2, or the block with its dashed line on top
// (the caller draws the one under it).
void ClientePagina(TMontadorPagina& m, const ClienteVenda& c, bool identificado, bool nfce) {
  if (!identificado) {
    if (!nfce) m.Espaco(1);
    m.Tracejado(2);
    m.Texto(QStringLiteral("NENHUM CLIENTE FOI INFORMADO"), 10, true, Qt::AlignHCenter, nfce ? 19 : 23, false);
    if (!nfce) m.Espaco(2);
    return;
  }
  if (nfce) m.Espaco(2);
  m.Tracejado(2);
  m.Texto(QStringLiteral("Consumidor"), 10, true, Qt::AlignHCenter, 13, false);
  const std::vector<std::pair<QString, std::string>> linhas = {{"Cliente:", c.nome},
                                                                {"Documento:", c.doc},
                                                                {QStringLiteral("Endereço:"), c.endereco},
                                                                {"Celular:", c.celular},
                                                                {"Email:", c.email}};
  for (const auto& [r, v] : linhas) {
    if (v.empty()) continue;
    TCelula valor{Q(v), 0, Qt::AlignLeft, 11, true, true};
    // An e-mail address has no blanks to break at: it goes on to the next line rather than past the
    // paper's edge.
    valor.quebraQualquer = r == QLatin1String("Email:");
    m.Linha({{r, 63, Qt::AlignLeft, 11}, valor}, 13);
  }
  m.Espaco(1);
  if (nfce) m.Espaco(2);
}

void ClienteTexto(TMemo& t, const ClienteVenda& c) {
  t.push_back("</linha_simples>");
  t.push_back("<n>Consumidor</n>");
  const std::vector<std::pair<std::string, std::string>> linhas = {{"Cliente: ", c.nome},
                                                                  {"Documento: ", c.doc},
                                                                  {"Endereço: ", c.endereco},
                                                                  {"Celular: ", c.celular},
                                                                  {"Email: ", c.email}};
  for (const auto& [r, v] : linhas)
    if (!v.empty()) colunas::AlinharTextoEsquerdaDireita(r, Esc(v), "", "", t);
  t.push_back("</linha_simples>");
}

void SepararLinhas(TMemo& t, const std::string& texto) {
  for (const QString& l : QString::fromStdString(texto).split(kCrLf)) t.push_back(l.toStdString());
}

// The company lines of the receipts: name cut into 64 behind "</zera><c></ce><n>", address behind
// "</n>", contact and document, each cut into lines of 64.
void LinhasEmpresaRecibo(TMemo& t, const std::string& nome, const std::string& endereco, const std::string& contato,
                         const std::string& documento) {
  auto cortar = [&](const std::string& s, const std::string& prefixo) {
    TMemo partes;
    colunas::CortarEmLinhas(Esc(s), partes);
    if (partes.empty()) partes.emplace_back();
    partes[0] = prefixo + partes[0];
    t.insert(t.end(), partes.begin(), partes.end());
  };
  cortar(nome, "</zera><c></ce><n>");
  cortar(endereco, "</n>");
  colunas::CortarEmLinhas(Esc(contato), t);
  colunas::CortarEmLinhas(Esc(documento), t);
}

}  // namespace

namespace detalhe_venda {
TotaisVenda::TotaisVenda(kv::db::Query& q, const std::string& prefixo, const char* produtos, const char* desconto_,
                         const char* nota)
    : total(Moeda(Num(q, produtos))),
      desconto(Moeda(Num(q, desconto_))),
      frete(Moeda(Num(q, prefixo + "total_frete"))),
      seguro(Moeda(Num(q, prefixo + "total_seguro"))),
      outras(Moeda(Num(q, prefixo + "total_despesas_acessorias"))),
      pagar(Moeda(Num(q, nota))) {}
void TotaisVenda::Pagina(TMontadorPagina& m, double alturaPagar) const {
  m.RotuloValor(QStringLiteral("Valor Total"), Q(total), 182, 11, false, 12);
  m.RotuloValor(QStringLiteral("Desconto"), Q(desconto), 182, 11, false, 12);
  m.RotuloValor(QStringLiteral("Frete"), Q(frete), 182, 11, false, 12);
  m.RotuloValor(QStringLiteral("Seguro"), Q(seguro), 182, 11, false, 12);
  m.RotuloValor(QStringLiteral("Outras despesas"), Q(outras), 182, 11, false, 12);
  m.RotuloValor(QStringLiteral("Valor a Pagar"), Q(pagar), 182, 12, true, alturaPagar);
}
void TotaisVenda::Texto(TMemo& t) const {
  colunas::AlinharTextoEsquerdaDireita("Valor Total", total, "", "", t);
  colunas::AlinharTextoEsquerdaDireita("Desconto", desconto, "", "", t);
  colunas::AlinharTextoEsquerdaDireita("Frete", frete, "", "", t);
  colunas::AlinharTextoEsquerdaDireita("Seguro", seguro, "", "", t);
  colunas::AlinharTextoEsquerdaDireita("Outras despesas", outras, "", "", t);
  colunas::AlinharTextoEsquerdaDireita("Valor a Pagar", pagar, "<n>", "</n>", t);
}
}  // namespace detalhe_venda

namespace {

using TotaisVenda = detalhe_venda::TotaisVenda;

// What the receipt takes from the stored document, when its file is found: the consultation
// address (urlChave) and the emission and authorisation moments as written there, offsets included.
struct DadosDoXml {
  std::string urlChave;
  QDateTime dhEmi, dhRecbto;
};
DadosDoXml LerDadosDoXml(const TContextoImpressao& ctx, const std::string& nofXml, const std::string& chave,
                         const std::string& cnpj, const QDate& emissao) {
  std::vector<std::string> candidatos;
  if (!Ap(nofXml).empty()) {
    candidatos.push_back(nofXml);
    candidatos.push_back(ctx.PastaSistema + nofXml);
  }
  // The month's folder the NFC-e module keeps its documents in (a server NFC-e's is fetched there
  // under the name of its address).
  if (emissao.isValid()) {
    const std::string pasta = ctx.PastaSistema + "XML/" + kv::core::ExtrairNumeros(cnpj) + "/" +
                              emissao.toString(QStringLiteral("yyyyMM")).toStdString() + "/NFCe/";
    if (!chave.empty()) candidatos.push_back(pasta + chave + "-nfe.xml");
    if (kv::core::EhUrl(nofXml)) candidatos.push_back(pasta + kv::core::ExtrairNomeArquivoUrl(nofXml));
  }
  DadosDoXml d;
  for (const auto& c : candidatos) {
    QFile f(QString::fromStdString(c));
    if (!QFileInfo(f).isFile() || !f.open(QIODevice::ReadOnly)) continue;
    QXmlStreamReader x(&f);
    while (!x.atEnd() && (d.urlChave.empty() || !d.dhEmi.isValid() || !d.dhRecbto.isValid())) {
      if (x.readNext() != QXmlStreamReader::StartElement) continue;
      if (x.name() == QLatin1String("urlChave"))
        d.urlChave = x.readElementText().trimmed().toStdString();
      else if (x.name() == QLatin1String("dhEmi"))
        d.dhEmi = QDateTime::fromString(x.readElementText().trimmed(), Qt::ISODate);
      else if (x.name() == QLatin1String("dhRecbto"))
        d.dhRecbto = QDateTime::fromString(x.readElementText().trimmed(), Qt::ISODate);
    }
    if (!d.urlChave.empty() || d.dhEmi.isValid() || d.dhRecbto.isValid()) return d;
  }
  return d;
}

}  // namespace

bool TFrmImpressaoNfce::GerarPdf(const std::string& NfceIdpk, const std::string& TipoImpressao) {
  ListaItensTexto.clear();
  ListaFormaPgtoTexto.clear();
  Pagina = TPagina();
  MmTexto.clear();
  if (NfceIdpk.empty()) return false;
  try {
    auto q = Consulta(Ctx,
                      "select nof.*, emp.*, (cid_emp.cid_cidade  ||'/'|| cid_emp.cid_uf) as empresa_cidade from nfce "
                      "nof left outer join empresa emp on emp.emp_idpk = nof.nof_empresa_idpk left outer join cidade "
                      "cid_emp on cid_emp.cid_idpk = emp.emp_cidade_idpk where (nof.nof_idpk = :id)");
    BindId(*q, "id", NfceIdpk);
    q->Open();
    if (q->Eof() || Ap(Txt(*q, "nof_chave")).empty()) {
      kv::core::ExibirToast("Desculpe, esta nota não foi salva corretamente.", "aviso", "TopCentro", 5);
      Pagina.Visivel = false;
      return false;
    }
    const bool resumida = TipoImpressao == "resumida";
    TMontadorPagina m(Pagina);
    // The receipt's columns add up to the whole page.
    m.DefinirMargem(0);
    // The text's logo is the open company's, the page's the note's company's. The text's copy is made
    // first: when both are one logo, the page shows that copy at once.
    const std::string logoTexto =
        CaminhoLogo(Ctx, Ctx.DadosEmpresa.LogotipoFoto, "GerarImpressaoTexto/Nfce", NomeFrame());
    LogoPagina(m, Ctx, Txt(*q, "emp_logotipo_foto"), "GerarPdf/Nfce", NomeFrame());

    // Company.
    m.Texto(Q(kv::core::SubstituirCaracteresAcentuados(Txt(*q, "emp_nome_razaosocial"))), 12, true, Qt::AlignHCenter,
            18);
    m.Texto(Q(kv::core::SubstituirCaracteresAcentuados(
                Ap(Txt(*q, "emp_logradouro")) + ", " + Ap(Txt(*q, "emp_logradouro_numero")) + " " +
                Ap(Txt(*q, "emp_complemento")) + " - " + Ap(Txt(*q, "emp_bairro")) + " - " +
                Ap(Txt(*q, "empresa_cidade")))),
            11, false, Qt::AlignHCenter, 13);
    m.Texto(Q(Ap(kv::core::FormatarTelefone(Txt(*q, "emp_telefone_principal")) + " - " + Txt(*q, "emp_email"))), 11,
            false, Qt::AlignHCenter, 12);
    m.Texto(Q("CNPJ: " + kv::core::FormatarCpfCnpj(Txt(*q, "emp_cnpj_cpf")) +
              " IE: " + kv::core::ExtrairDigitos(Txt(*q, "emp_ie_rg"))),
            11, false, Qt::AlignHCenter, 11);
    m.Espaco(2);
    const std::string vendedor = "Vendedor: " + Txt(*q, "nof_vendedor_nome");
    m.Texto(Q(vendedor), 11, false, Qt::AlignHCenter, 13, false);
    m.Espaco(3);
    m.Tracejado();

    // Identification.
    const QDate emissao = q->FieldByName("nof_data_emissao").IsNull() ? QDate() : q->FieldByName("nof_data_emissao").AsDate();
    const QTime hora = q->FieldByName("nof_hora_emissao").IsNull() ? QTime() : q->FieldByName("nof_hora_emissao").AsTime();
    const std::string chave = Txt(*q, "nof_chave");
    const DadosDoXml xml = LerDadosDoXml(Ctx, Txt(*q, "nof_xml"), Ap(chave), Txt(*q, "emp_cnpj_cpf"), emissao);
    const QString formato = QStringLiteral("dd/MM/yyyy HH:mm:ss");
    // Both moments in the zone the document was issued in (its dhEmi's offset), as the document and
    // the authority show them: the authority may answer in a zone of its own, and the columns hold
    // both in the device's zone.
    std::string dataHora = emissao.toString(QStringLiteral("dd/MM/yyyy")).toStdString() + " " +
                           hora.toString(QStringLiteral("HH:mm:ss")).toStdString();
    // The columns' device-zone time would print a moment other than the signed document's own dhEmi.
    if (xml.dhEmi.isValid()) dataHora = xml.dhEmi.toString(formato).toStdString();
    const std::string dadosNfce = "NFCe n. " + kv::core::CompletarTexto(Txt(*q, "nof_numero"), 9, "E", "0") +
                                  " Série " + kv::core::CompletarTexto(Txt(*q, "nof_serie"), 3, "E", "0") + " " +
                                  dataHora;
    const std::string protocolo = "Protocolo de Autorização: " + Txt(*q, "nof_protocolo");
    // The authorisation time is the protocol's; the emission time stands in only without it.
    std::string autorizacao = dataHora;
    if (xml.dhRecbto.isValid())
      autorizacao = (xml.dhEmi.isValid() ? xml.dhRecbto.toOffsetFromUtc(xml.dhEmi.offsetFromUtc()) : xml.dhRecbto)
                        .toString(formato)
                        .toStdString();
    else if (!q->FieldByName("nof_protocolo_data_hora").IsNull())
      autorizacao = q->FieldByName("nof_protocolo_data_hora").AsDateTime().toString(formato).toStdString();
    const std::string dataAutorizacao = "Data de Autorização: " + autorizacao;
    LinkQrCode = Txt(*q, "nof_qrcode_link");
    // The QR code's host + "nfce/consulta" is not the state's published address for many states.
    std::string consulta = xml.urlChave;
    if (consulta.empty()) consulta = kv::core::ExtrairBaseUrl(LinkQrCode) + "nfce/consulta";
    const std::string chaveAcesso = consulta + "\r\n" + chave;

    const bool homologacao = Num(*q, "nof_ambiente") == 2;
    if (homologacao) {
      m.Espaco(5);
      m.Texto(QStringLiteral("SEM VALOR FISCAL"), 11, true, Qt::AlignHCenter, 11, false, 20, 230);
      m.Texto(QStringLiteral("EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO"), 10, false, Qt::AlignHCenter, 10, false, 20, 230,
              true);
      m.Espaco(5);
      m.Tracejado();
    }
    m.Texto(QStringLiteral("DANFE NFCe- Documento Auxiliar da Nota Fiscal de Consumidor Eletronica"), 11, true,
            Qt::AlignHCenter, 27);
    m.Tracejado();

    // Items.
    ItensVenda itens;
    if (!resumida) {
      TPagina lista;
      lista.Largura = Pagina.Largura;
      TMontadorPagina ml(lista);
      ml.DefinirMargem(0);
      itens = MontarItens(ml, Ctx, {true, NfceIdpk});
      if (itens.quantidade > 0) {
        m.Linha({{QStringLiteral("CÓD."), 27, Qt::AlignLeft, 10, true},
                 {QStringLiteral("DESCRIÇÃO"), 0, Qt::AlignLeft, 10, true},
                 {QStringLiteral("QTDE"), 31, Qt::AlignRight, 10, true, false, 2},
                 {QStringLiteral("UN"), 19, Qt::AlignLeft, 10, true, false, 2},
                 {QStringLiteral("VL UNIT"), 38, Qt::AlignRight, 10, true},
                 {QStringLiteral("TOTAL"), 36, Qt::AlignRight, 10, true}},
                14);
        const double base = m.Y();
        for (auto e : lista.Elementos) {
          e.rect.translate(0, base);
          Pagina.Elementos.push_back(e);
        }
        for (double c : lista.Cortes) Pagina.Cortes.push_back(base + c);
        m.Espaco(ml.Y());
      }
    }
    QtdeItens = itens.quantidade;
    ListaItensTexto = itens.texto;

    // Totals: a block 92 high between two dashed lines, its rows from 2 below its top.
    m.Tracejado();
    const double topoTotais = m.Y();
    m.Espaco(2);
    const std::string qtdItens = std::to_string(itens.quantidade);
    const TotaisVenda totais(*q, "nof_", "nof_total_produtos", "nof_total_desconto", "nof_total_nota");
    if (!resumida) m.RotuloValor(QStringLiteral("Qtd. Total de Itens"), Q(qtdItens), 182, 11, false, 12);
    totais.Pagina(m, 15);
    m.CompletarBloco(topoTotais, 92);
    m.Tracejado();

    ListaFormaPgtoTexto = MontarPagamentos(m, Ctx, {true, NfceIdpk}, false, 130);

    // Consumer.
    ClienteVenda c;
    const std::string docLimpo = kv::core::LimparCpfCnpj(Txt(*q, "nof_dest_cnpj_cpf"));
    const bool identificado = docLimpo.size() == 11 || docLimpo.size() == 14;
    if (identificado) {
      if (!Txt(*q, "nof_dest_razao_social").empty())
        c.nome = Txt(*q, "nof_dest_razao_social") + Txt(*q, "nof_dest_responsavel");
      c.doc = kv::core::FormatarCpfCnpj(Txt(*q, "nof_dest_cnpj_cpf"));
      if (!Ap(Txt(*q, "nof_dest_logradouro")).empty())
        c.endereco = Ap(Txt(*q, "nof_dest_logradouro") + " " + Txt(*q, "nof_dest_numero")) + " " +
                     Txt(*q, "nof_dest_complemento") + ", " + Txt(*q, "nof_dest_bairro") + " " +
                     kv::core::FormatarCep(Txt(*q, "nof_dest_cep")) + " - " + Txt(*q, "nof_dest_cidade") + "/" +
                     Txt(*q, "nof_dest_uf");
      if (!Txt(*q, "nof_dest_telefone").empty()) c.celular = Ap(kv::core::FormatarTelefone(Txt(*q, "nof_dest_telefone")));
      c.email = Ap(Txt(*q, "nof_dest_email"));
    }
    ClientePagina(m, c, identificado, true);

    // Key, identification, protocol, QR code, taxes.
    m.Tracejado();
    m.Texto(QStringLiteral("Consulte pela Chave de Acesso em"), 11, true, Qt::AlignHCenter, 14, false);
    m.Texto(Q(consulta), 10, false, Qt::AlignHCenter, 13);
    m.Texto(Q(chave), 10, false, Qt::AlignHCenter, 14);
    m.Texto(Q(dadosNfce), 11, true, Qt::AlignHCenter, 14);
    m.Texto(QStringLiteral("Via Consumidor"), 11, true, Qt::AlignHCenter, 12, false);
    m.Texto(Q(protocolo), 11, false, Qt::AlignHCenter, 12);
    m.Texto(Q(dataAutorizacao), 11, false, Qt::AlignHCenter, 13);
    QRCodeBitmap = GerarImagemQrCode(LinkQrCode);
    m.Espaco(5);
    if (!QRCodeBitmap.isNull())
      m.Imagem(QRCodeBitmap, 130, 130, 135);
    else
      m.Espaco(135);
    const std::string tributos = "Trib. aprox. " + kv::core::FormatFloat("R$###,###,###,##0.00", Num(*q, "nof_ibpt_total_nacional")) +
                                 " Federal, " + kv::core::FormatFloat("R$###,###,###,##0.00", Num(*q, "nof_ibpt_total_estadual")) +
                                 " Estadual e " + kv::core::FormatFloat("R$###,###,###,##0.00", Num(*q, "nof_ibpt_total_municipal")) +
                                 " Municipal Fonte: IBPT " + Txt(*q, "nof_ibpt_chave");
    m.Espaco(5);
    m.Texto(Q(tributos), 10, false, Qt::AlignLeft | Qt::AlignTop, 42);
    Rodape(m, 5, 64);

    texto_ = {logoTexto, vendedor, homologacao, resumida,  qtdItens,        totais, c,
              consulta,  chave,    dadosNfce,   protocolo, dataAutorizacao, tributos};
    GerarImpressaoTexto();
    return true;
  } catch (const std::exception& ex) {
    ReportarFalha("Não foi possível gerar a impressão da NFC-e", ex, "GerarPdf/Nfce");
    MmTexto.clear();
    return false;
  }
}


// The NFC-e's tag text, from the fields the page showed and the item and payment rows' texts.
void TFrmImpressaoNfce::GerarImpressaoTexto() {
  const Campos& p = texto_;
  if (Ap(p.consulta + "\r\n" + p.chave).empty()) return;  // the page's access-key text
  try {
    TMemo& t = MmTexto;
    const auto& e = Ctx.DadosEmpresa;
    const std::string logoLinha = TImpressaoPDF::BmpParaESCPOS(p.logo, "</ce>");
    if (!logoLinha.empty()) t.push_back(logoLinha);
    LinhasEmpresaRecibo(t, e.RazaoSocial,
                        kv::core::SubstituirCaracteresAcentuados(Ap(e.Endereco) + ", " + Ap(e.Numero) + " " +
                                                                 Ap(e.Complemento) + " - " + Ap(e.Bairro) + " - " +
                                                                 Ap(e.Cidade)),
                        Ap(e.Telefone + " - " + e.Email), "CNPJ: " + e.Cnpj + " IE: " + e.Ie);
    t.push_back(Esc(p.vendedor));
    t.push_back("</linha_simples>");
    if (p.homologacao)
      t.insert(t.end(), {"<n>SEM VALOR FISCAL</n>", "<i>EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO</i>", "</linha_simples>"});
    t.insert(t.end(), {"<n>DANFE NFC-e Documento Auxiliar da Nota Fiscal de", "Consumidor Eletronica</n>",
                       "</linha_simples>"});
    if (!ListaItensTexto.empty()) {
      t.push_back("<n>" + colunas::CriarCabecalhoItensVenda() + "</n>");
      SepararLinhas(t, ListaItensTexto);
    }
    t.push_back("</linha_simples>");
    if (!p.resumida) colunas::AlinharTextoEsquerdaDireita("Qtd. Total de Itens", p.qtdItens, "", "", t);
    p.totais.Texto(t);
    t.push_back("</linha_simples>");
    if (!ListaFormaPgtoTexto.empty()) {
      colunas::AlinharTextoEsquerdaDireita("FORMA PAGAMENTO", "VALOR PAGO R$", "<n>", "</n>", t);
      SepararLinhas(t, SemFimEmBranco(ListaFormaPgtoTexto));
    }
    if (!p.c.doc.empty())
      ClienteTexto(t, p.c);
    else
      t.insert(t.end(), {"</linha_simples>", "</ce><n>NENHUM CLIENTE INFORMADO</n>", "</linha_simples>"});
    t.push_back("</ce><n>Consulte pela chave de acesso em</n>");
    colunas::CortarEmLinhas(Esc(p.consulta), t);
    t.push_back(Esc(p.chave));
    t.push_back("<n>" + p.dadosNfce + "</n>");
    t.push_back("<n>Via consumidor</n>");
    t.push_back(Esc(p.protocolo));
    t.push_back(p.dataAutorizacao);
    if (Ctx.Modelo == TKrvPosPrinterModelo::ppCustomPos) {
      const std::string bmp = TImpressaoPDF::SalvarParaBmpMonocromatico(QRCodeBitmap, Ctx.PastaSistema);
      if (!bmp.empty()) ArquivosTemporarios.push_back(bmp);
      const std::string linha = TImpressaoPDF::BmpParaESCPOS(bmp, "");
      if (!linha.empty()) t.push_back(linha);
    } else {
      t.push_back("<qrcode_largura>5</qrcode_largura>");
      t.push_back("<qrcode>" + Esc(LinkQrCode) + "</qrcode>");
    }
    SepararLinhas(t, colunas::AplicarEspacoEsquerda(Esc(p.tributos), 0));
    t.insert(t.end(), {"", "</ae>" + std::string(kRodapeImpressao), "</corte_total>"});
    for (auto& l : t) l = kv::core::SubstituirCaracteresAcentuados(l);
  } catch (const std::exception& ex) {
    ReportarFalha("Não foi possível gerar a impressão da NFC-e", ex, "GerarPdf/Nfce");
  }
}

bool TFrmImpressaoVenda::GerarPdf(const std::string& VendaIdpk, int Via) {
  ListaItensTexto.clear();
  ListaFormaPgtoTexto.clear();
  Pagina = TPagina();
  Pagina.Largura = 279;
  MmTexto.clear();
  if (VendaIdpk.empty()) return false;
  try {
    auto q = Consulta(Ctx, "select * from venda where (ven_idpk = :id)");
    BindId(*q, "id", VendaIdpk);
    q->Open();
    // A sale id without a row builds nothing: a receipt of empty values ("Venda: ", R$ 0,00) would go
    // to the customer as if a sale had been made.
    if (q->Eof()) {
      Pagina.Visivel = false;
      return false;
    }
    long long idNumero = 0;
    const bool decrescente = kv::core::TryStrToInt64(VendaIdpk, idNumero) && idNumero < 0;
    TMontadorPagina m(Pagina);
    // The receipt's columns add up to the whole page.
    m.DefinirMargem(0);
    // The text's copy first: the page then shows it at once.
    const std::string logo =
        CaminhoLogo(Ctx, Ctx.DadosEmpresa.LogotipoFoto, "GerarImpressaoTexto/Venda", NomeFrame());
    LogoPagina(m, Ctx, Ctx.DadosEmpresa.LogotipoFoto, "GerarPdf/Venda", NomeFrame());

    const auto& emp = Ctx.EmpresaImpressao;
    BlocoEmpresa(m, emp, true, 0, true);
    m.Espaco(2);
    const std::string vendedor = "Vendedor: " + Txt(*q, "ven_vendedor_nome");
    m.Texto(Q(vendedor), 11, false, Qt::AlignHCenter, 13, false);
    const QDate data = q->FieldByName("ven_data").IsNull() ? QDate() : q->FieldByName("ven_data").AsDate();
    const QTime hora = q->FieldByName("ven_hora").IsNull() ? QTime() : q->FieldByName("ven_hora").AsTime();
    const std::string dataTexto = "Data: " + data.toString(QStringLiteral("dd/MM/yyyy")).toStdString() + " " +
                                  hora.toString(QStringLiteral("HH:mm:ss")).toStdString() + "   Impressão: " +
                                  Ctx.Agora.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")).toStdString();
    m.Texto(Q(dataTexto), 11, false, Qt::AlignHCenter, 13);
    m.Espaco(1);

    const std::string tipo = Txt(*q, "ven_tipo");
    const std::string numero = kv::core::FormatarNumeroVenda(Txt(*q, "ven_numero"));
    const std::string titulo = (tipo == "bonificação" ? "Bonificação: " : tipo == "pedido" ? "Pedido: " : "Venda: ") + numero;
    const std::string via = Via == 1 ? "Via 1" : "Via 2";
    m.Espaco(5);
    // From 5 to the page's right edge: the number ends 5 before "Via n", which is 46 wide and ends 5
    // before the edge.
    m.Linha({{Q(titulo), 0, Qt::AlignLeft, 12, true, false, 5}, {Q(via), 51, Qt::AlignRight, 12, true, false, 5}}, 14,
            5, 274);
    m.Espaco(5);
    m.Tracejado(2);
    m.Texto(QStringLiteral("Este documento não substitui um doc. fiscal"), 12, true, Qt::AlignHCenter, 16, false);
    m.Tracejado(2);
    m.Linha({{QStringLiteral("CÓD."), 27, Qt::AlignLeft, 10, true},
             {QStringLiteral("DESCRIÇÃO"), 0, Qt::AlignLeft, 10, true},
             {QStringLiteral("QTDE"), 31, Qt::AlignRight, 10, true, false, 2},
             {QStringLiteral("UN"), 19, Qt::AlignLeft, 10, true},
             {QStringLiteral("VL UNIT"), 39, Qt::AlignRight, 10, true},
             {QStringLiteral("TOTAL"), 36, Qt::AlignRight, 10, true}},
            14);
    ListaItensTexto = MontarItens(m, Ctx, {false, VendaIdpk, decrescente}).texto;
    // Totals: a block 79 high between two dashed lines, its rows from 2 below its top.
    m.Tracejado();
    const double topoTotais = m.Y();
    m.Espaco(2);
    const TotaisVenda totais(*q, "ven_", "ven_produtos_valor", "ven_desconto_valor", "ven_valor_total");
    totais.Pagina(m, 14);
    m.CompletarBloco(topoTotais, 79);
    m.Tracejado();
    ListaFormaPgtoTexto = MontarPagamentos(m, Ctx, {false, VendaIdpk}, decrescente, 139);

    ClienteVenda c;
    const std::string docLimpo = kv::core::LimparCpfCnpj(Txt(*q, "ven_cliente_documento"));
    const bool docValido = docLimpo.size() == 11 || docLimpo.size() == 14;
    const bool temCliente = docValido || !Txt(*q, "ven_cliente_nome").empty();
    if (temCliente) {
      if (!Txt(*q, "ven_cliente_nome").empty()) c.nome = Txt(*q, "ven_cliente_nome") + Txt(*q, "ven_cliente_responsavel");
      if (docValido) c.doc = kv::core::FormatarCpfCnpj(Txt(*q, "ven_cliente_documento"));
      if (!Ap(Txt(*q, "ven_cliente_logradouro")).empty())
        c.endereco = Ap(Txt(*q, "ven_cliente_logradouro") + " " + Txt(*q, "ven_cliente_logradouro_numero")) + " " +
                     Txt(*q, "ven_cliente_complemento") + ", " + Txt(*q, "ven_cliente_bairro") + " " +
                     kv::core::FormatarCep(Txt(*q, "ven_cliente_cep")) + " - " + Txt(*q, "ven_cliente_cidade") + "/" +
                     Txt(*q, "ven_cliente_uf");
      if (!Txt(*q, "ven_cliente_fone").empty()) c.celular = Ap(kv::core::FormatarTelefone(Txt(*q, "ven_cliente_fone")));
      c.email = Ap(Txt(*q, "ven_cliente_email"));
    }
    ClientePagina(m, c, temCliente, false);
    if (temCliente) m.Tracejado();
    Rodape(m, 10, 43);

    texto_ = {logo, vendedor, dataTexto, titulo, via, totais, c};
    GerarImpressaoTexto();
    return true;
  } catch (const std::exception& ex) {
    ReportarFalha("Não foi possível gerar a impressão da venda", ex, "GerarPdf/Venda");
    MmTexto.clear();
    return false;
  }
}


// The sale receipt's tag text, from the fields the page showed and the item and payment rows' texts.
void TFrmImpressaoVenda::GerarImpressaoTexto() {
  const Campos& p = texto_;
  try {
    TMemo& t = MmTexto;
    const auto& emp = Ctx.EmpresaImpressao;
    const std::string logoLinha = TImpressaoPDF::BmpParaESCPOS(p.logo, "</ce>");
    if (!logoLinha.empty()) t.push_back(logoLinha);
    LinhasEmpresaRecibo(t, kv::core::SubstituirCaracteresAcentuados(CampoEmpresa(emp, "empresa_nome_razaosocial")),
                        kv::core::SubstituirCaracteresAcentuados(EnderecoEmpresa(emp)), ContatoEmpresa(emp),
                        DocumentoEmpresa(emp));
    t.push_back(Esc(p.vendedor));
    t.push_back(p.dataTexto);
    colunas::AlinharTextoEsquerdaDireita(Esc(p.titulo), p.via, "<n>", "</n>", t);
    t.insert(t.end(), {"</linha_simples>", "<n>Este documento não substitui um doc. fiscal</n>", "</linha_simples>"});
    if (!ListaItensTexto.empty()) {
      t.push_back("<n>" + colunas::CriarCabecalhoItensVenda() + "</n>");
      SepararLinhas(t, "</ae>" + ListaItensTexto);
    }
    t.push_back("</ce></linha_simples>");
    p.totais.Texto(t);
    t.push_back("</linha_simples>");
    if (!ListaFormaPgtoTexto.empty()) {
      colunas::AlinharTextoEsquerdaDireita("FORMA PAGAMENTO", "VALOR PAGO R$", "<n>", "</n>", t);
      SepararLinhas(t, SemFimEmBranco(ListaFormaPgtoTexto));
    }
    if (!p.c.doc.empty() || !p.c.nome.empty())
      ClienteTexto(t, p.c);
    else
      t.insert(t.end(), {"</linha_simples>", "<n>NENHUM CLIENTE INFORMADO</n>"});
    t.insert(t.end(), {"", "</ae>" + std::string(kRodapeImpressao), "</corte_total>"});
    for (auto& l : t) l = kv::core::SubstituirCaracteresAcentuados(l);
  } catch (const std::exception& ex) {
    ReportarFalha("Não foi possível gerar a impressão da venda", ex, "GerarImpressaoTexto/Venda");
  }
}

}  // namespace kv::printing
