/*
 * Builds the credit voucher and the return receipt, and draws the Code 128 picture the voucher's
 * page carries. Each `GerarPdf` empties the page and the tag text, reads its record by bound id,
 * lays the page out through `TMontadorPagina`, and leaves the texts it showed in members;
 * `GerarImpressaoTexto` then turns those members into tag lines in `MmTexto`, so it has to run
 * last. The two differ when the page fails: the voucher logs the error and still writes its tag
 * text, while the return receipt reports it and leaves the tag text empty. An id that matches no
 * row leaves both outputs empty.
 */
#include "printing/layouts_devolucao.h"

#include <zint.h>

#include <QPainter>
#include <memory>

#include "core/arredondamento.h"
#include "core/dm.h"
#include "core/formatacao.h"
#include "core/formato_br.h"
#include "printing/layout_util.h"

namespace kv::printing {

using namespace layout;

namespace {

// Trims through `QString`, so Unicode blanks go as well as ASCII ones. Used mostly to tell a blank
// field from a filled one.
std::string Ap(const std::string& s) { return QString::fromStdString(s).trimmed().toStdString(); }

// Gives an empty string when the query has no current row, the column is absent or the value is
// null, so a return whose sale is missing from the left join prints a blank date.
std::string DataCampo(kv::db::Query& q, const std::string& campo, const char* formato = "dd/MM/yyyy") {
  auto* f = q.Eof() ? nullptr : q.FindField(campo);
  if (!f || f->IsNull()) return {};
  return f->AsDateTime().toString(QString::fromLatin1(formato)).toStdString();
}

// A value of a label/value line: escaped, on one line.
std::string V(const std::string& s) { return EscLinha(s); }


// Empty text counts as not numeric. The bytes are compared directly, so the answer does not depend
// on the locale and any accented letter fails the test.
bool SoDigitos(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Row: one returned item (code, description, quantity, unit value, total), 9 points, top-aligned.
struct TFrmImpressaoDevolucaoItem {
  // The four fixed columns take 146 units and the description, of width 0, gets what remains. It
  // is also the one cell allowed to grow, so a long product name makes its row taller.
  static void Desenhar(TMontadorPagina& m, const std::string& codigo, const std::string& descricao,
                       const std::string& quantidade, const std::string& unitario, const std::string& total) {
    m.Linha({{Q(codigo), 27, Qt::AlignLeft, 9},
             {Q(descricao), 0, Qt::AlignLeft, 9, false, true, 0, false, true, false, 1},
             {Q(quantidade), 45, Qt::AlignRight, 9},
             {Q(unitario), 36, Qt::AlignRight, 9},
             {Q(total), 38, Qt::AlignRight, 9}},
            10);
  }
};

}  // namespace

// Returns a null image for empty text, a size of zero or less, or a symbol that could not be
// created; text the encoder rejects raises EImpressao instead. Callers must therefore handle both
// outcomes. zint only computes the bars here: they are painted by hand so that they fill exactly
// the size asked for.
QImage CodigoBarras128(const std::string& texto, int largura, int altura) {
  if (texto.empty() || largura <= 0 || altura <= 0) return {};
  // The deleter frees the symbol together with its vector on every way out, the exception
  // included. `v` and its rectangles point into it and must not outlive `s`.
  std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> s(ZBarcode_Create(), ZBarcode_Delete);
  if (!s) return {};
  s->symbology = BARCODE_CODE128;
  // The text is handed over as UTF-8, which is how the strings of this program are converted to
  // and from `QString`.
  s->input_mode = UNICODE_MODE;
  // A box of width 0 draws nothing; no reader-initialisation flag, whose FNC3 makes scanners take
  // the code for a programming command.
  s->output_options |= BARCODE_BOX;
  s->border_width = 0;
  s->whitespace_width = 0;
  s->height = 70;
  // zint's warnings rank below ZINT_ERROR and are let through. The order of the tests matters: the
  // vector is built only after the encoding succeeded, and is looked at only after it was built.
  if (ZBarcode_Encode(s.get(), reinterpret_cast<const unsigned char*>(texto.data()), static_cast<int>(texto.size())) >=
          ZINT_ERROR ||
      ZBarcode_Buffer_Vector(s.get(), 0) >= ZINT_ERROR || !s->vector)
    throw EImpressao("Não foi possível gerar o código de barras: " + std::string(s->errtxt));
  // The bars scaled to the picture's width, above the human-readable text in a monospaced font.
  const zint_vector* v = s->vector;
  // A new QImage holds uninitialised pixels, so it has to be filled before the bars are painted.
  QImage img(largura, altura, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  // The text band takes 22% of the height: of 280 pixels, 61.6 go to the text and 218.4 to the
  // bars.
  const double alturaTexto = altura * 0.22;
  // `minX` starts at the far edge and `maxX` at zero so that the first rectangle replaces both.
  // `maxY` starts at 1, which keeps the vertical scale below from dividing by zero.
  double minX = v->width, maxX = 0, maxY = 1;
  for (auto* r = v->rectangles; r; r = r->next) {
    minX = std::min<double>(minX, r->x);
    maxX = std::max<double>(maxX, r->x + r->width);
    maxY = std::max<double>(maxY, r->y + r->height);
  }
  // A quiet zone of ten modules on each side, as a scanner needs.
  const double modulos = (maxX - minX) + 20;
  // Example: bars spanning 180 units make 200 with the margins, so on a picture 980 wide each unit
  // is 4.9 pixels; the first bar starts at pixel 49 and the last ends at 931, leaving 49 on the
  // right too.
  const double ex = largura / modulos;
  const double ey = (altura - alturaTexto) / maxY;
  for (auto* r = v->rectangles; r; r = r->next)
    p.fillRect(QRectF((r->x - minX + 10) * ex, r->y * ey, r->width * ex, r->height * ey), Qt::black);
  QFont f(QStringLiteral("Courier New"));
  f.setStyleHint(QFont::Monospace);  // where Courier New is not installed, the system's monospaced font
  // 85% of the band leaves room above and below the characters: 61.6 gives a size of 52. The floor
  // of 1 is there because Qt does not accept a pixel size of zero.
  f.setPixelSize(std::max(1, static_cast<int>(alturaTexto * 0.85)));
  p.setFont(f);
  p.setPen(Qt::black);
  p.drawText(QRectF(0, altura - alturaTexto, largura, alturaTexto), Qt::AlignCenter, QString::fromStdString(texto));
  // The painter is still alive at the return, so painting is ended explicitly before the image is
  // handed over.
  p.end();
  return img;
}

// ---------------------------------------------------------------------------------------------------
// Credit voucher

void TFrmImpressaoValeCredito::GerarCodigoBarras() {
  // 980 x 280 is four times the 245 x 70 box the page gives the picture, which keeps its
  // proportions and gives the bars more detail when printed. With a blank code `CodigoBarras`
  // stays null, as `GerarPdf` left it.
  if (!Ap(CodigoVale).empty()) CodigoBarras = CodigoBarras128(CodigoVale, 980, 280);
}

// The code and the picture are reset along with the page, so an object used twice cannot show the
// previous voucher's barcode. When no voucher matches, the function returns before the members are
// refreshed and before any tag text is written.
void TFrmImpressaoValeCredito::GerarPdf(const std::string& ValeIdpk) {
  Pagina = TPagina();
  MmTexto.clear();
  CodigoVale.clear();
  CodigoBarras = QImage();
  // Declared outside the `try` so that whatever was read before a failure still reaches the tag
  // text.
  std::string usuario, datas, descricao, disponivel, logo;
  const auto& e = Ctx.EmpresaImpressao;
  try {
    auto q = Consulta(Ctx, "select * from vale_credito where vac_idpk = :id");
    BindId(*q, "id", ValeIdpk);
    q->Open();
    if (q->Eof()) return;
    TMontadorPagina m(Pagina);
    // The path is kept because the tag text prints the logo from the file, apart from the drawing
    // made on the page by the next call.
    logo = CaminhoLogo(Ctx, Ctx.DadosEmpresa.LogotipoFoto, "GerarPdf\\ImpressaoVale", "frame.impressao.vale");
    LogoPagina(m, Ctx, Ctx.DadosEmpresa.LogotipoFoto, "GerarPdf\\ImpressaoVale", "frame.impressao.vale", true);
    m.Texto(Q(CampoEmpresa(e, "empresa_nome_razaosocial")), 12, true, Qt::AlignHCenter, 18);
    m.Texto(Q(EnderecoEmpresa(e)), 11, false, Qt::AlignHCenter, 13);
    m.Texto(Q(DocumentoEmpresa(e)), 11, false, Qt::AlignHCenter, 11);
    m.Texto(Q(ContatoEmpresa(e)), 11, false, Qt::AlignHCenter, 11);
    usuario = "Usuario: " + Txt(*q, "vac_usuario");
    datas = "Data: " + DataCampo(*q, "vac_data_insercao", "dd/MM/yyyy HH:mm:ss") +
            "   Impressão: " + Ctx.Agora.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")).toStdString();
    m.Texto(Q(usuario), 11, false, Qt::AlignHCenter, 13);
    m.Texto(Q(datas), 11, false, Qt::AlignHCenter, 13);
    m.Espaco(3);
    m.Tracejado(1);
    m.Texto(QStringLiteral("[VALE-CRÉDITO]"), 16, true, Qt::AlignHCenter, 23, false);
    m.Tracejado(1);
    descricao = Txt(*q, "vac_observacao");
    // The note has no fixed height: it is measured as wrapped at a width of 262, and 3 units are
    // added below it.
    m.Texto(Q(descricao), 14, false, Qt::AlignHCenter, MedirAlturaTexto(Q(descricao), 14, false, 262) + 3);
    // Shows the balance, not the face value: a voucher of 100 with 30 already used shows 70.
    disponivel = "Disponivel: " + Moeda(Num(*q, "vac_valor") - Num(*q, "vac_valor_utilizado"));
    m.Texto(Q(disponivel), 18, true, Qt::AlignHCenter, 23, false);
    CodigoVale = Txt(*q, "vac_codigo");
    // A code that cannot be drawn (or none) leaves the barcode out, with no message and no log line.
    try {
      GerarCodigoBarras();
    } catch (const std::exception&) {
      CodigoBarras = QImage();
    }
    // Both branches take up 85 units, so the footer sits at the same height with or without a
    // barcode.
    if (!CodigoBarras.isNull())
      m.Imagem(CodigoBarras, 245, 70, 85);
    else
      m.Espaco(85);
    Rodape(m, 5, 45);
  } catch (const std::exception& ex) {
    // No return here: control goes on to the tag text with the fields filled so far.
    kv::core::DM().RegistrarExcecao(ex, "GerarPdf\\ImpressaoVale", "frame.impressao.vale");
  }

  usuario_ = usuario;
  datas_ = datas;
  descricao_ = descricao;
  disponivel_ = disponivel;
  logo_ = logo;
  GerarImpressaoTexto();
}

// The voucher's tag text, from the fields the page showed (written even when the page failed).
void TFrmImpressaoValeCredito::GerarImpressaoTexto() {
  const auto& e = Ctx.EmpresaImpressao;
  const std::string &usuario = usuario_, &datas = datas_, &descricao = descricao_, &disponivel = disponivel_,
                    &logo = logo_;
  TMemo& t = MmTexto;
  // An empty path or an empty conversion result simply leaves the logo line out.
  if (!logo.empty()) {
    const std::string linha = TImpressaoPDF::BmpParaESCPOS(logo, "</ce>");
    if (!linha.empty()) t.push_back(linha);
  }
  // The bold opened in front of the company name is closed by the prefix of the address line, so
  // these two calls belong together.
  CortarComPrefixo(t, "</zera><c></ce><n>", Esc(CampoEmpresa(e, "empresa_nome_razaosocial")));
  CortarComPrefixo(t, "</n>", Esc(EnderecoEmpresa(e)));
  colunas::CortarEmLinhas(Esc(ContatoEmpresa(e)), t);
  colunas::CortarEmLinhas(Esc(DocumentoEmpresa(e)), t);
  t.push_back(V(usuario));
  // Not escaped because it holds only literals and formatted dates; the user's name and the note
  // come from the database and go through `V`.
  t.push_back(datas);
  t.insert(t.end(), {"</linha_simples>", "</ce><e><n>[VALE-CREDITO]</n></e><c>", "</linha_simples>"});
  if (!Ap(descricao).empty()) t.push_back(V(descricao));
  t.push_back("");
  t.push_back("<e><n>" + disponivel + "</n></e><c>");
  // Trimmed before it is tested, since a stray blank would fail the digit test. "1234" goes out as
  // Interleaved 2 of 5, "123" and "AB12" as Code 128, while the page's picture is Code 128 in each
  // case.
  const std::string codigo = Ap(CodigoVale);
  // Without a code the barcode lines are left out: an empty barcode command prints a blank band (or
  // makes the printer stop on a command it cannot encode).
  if (!codigo.empty()) {
    t.push_back("<barra_mostrar>1</barra_mostrar><barra_largura>10</barra_largura><barra_altura>100</barra_altura>");
    // Interleaved 2 of 5 holds an even count of digits only; anything else goes as Code 128.
    if (SoDigitos(codigo) && codigo.size() % 2 == 0)
      t.push_back("<inter>" + codigo + "</inter>");
    else
      t.push_back("<code128>" + Esc(codigo) + "</code128>");
  }
  t.insert(t.end(), {"", "", "</ce>" + std::string(kRodapeImpressao), "</corte_total>"});
  // Done last, over the finished lines, so that captions and database text alike lose their
  // accents; the page keeps them.
  for (auto& l : t) l = kv::core::SubstituirCaracteresAcentuados(l);
}

// ---------------------------------------------------------------------------------------------------
// Return receipt

double TotalItemDevolvido(double quantidade, double valorUnitario, const std::string& descontoTipo, double descontoValor) {
  // A percentage discount is rounded to cents before it is subtracted: 3 x 9.99 = 29.97 at 10%
  // gives 2.997, rounded to 3.00, and a total of 26.97. Any other type is taken as an amount
  // subtracted once from the line, not per unit: 2 x 10.00 less 5.00 gives 15.00.
  const double bruto = quantidade * valorUnitario;
  const double desconto = descontoTipo == "%" && descontoValor > 0
                              ? kv::core::ArredondarABNT(bruto * descontoValor / 100, 2, 1e-5)
                              : kv::core::ArredondarABNT(descontoValor, 2, 1e-5);
  return bruto - desconto;
}

// Reads everything first and draws afterwards, so a failing query leaves a blank page rather than
// half a receipt. A blank id returns at once, with page and tag text empty.
void TFrmImpressaoDevolucao::GerarPdf(const std::string& DevolucaoIdpk) {
  Pagina = TPagina();
  MmTexto.clear();
  if (Ap(DevolucaoIdpk).empty()) return;
  std::vector<detalhe_devolucao::ItemDevolvido> itens;
  texto_ = {};
  // These names are references into `texto_`, bound by position: assigning them fills the member
  // that `GerarImpressaoTexto` reads. Changing the order of the struct's fields means changing
  // this list and the one there.
  auto& [vendaDevolvida, cliente, documento, vendedor, motivo, dataVenda, dataDevolucao, totalProdutos, acrescimo,
         desconto, totalDevolvido, formaPgto, usuario, impressao] = texto_;
  // The default until a payment form is found. `GerarImpressaoTexto` compares against this exact
  // text, so both places must change together.
  formaPgto = "Sem pagamento";
  const auto& e = Ctx.EmpresaImpressao;
  try {
    // Outer joins, so a return without a matching sale or NFC-e still yields its row and can be
    // printed.
    auto q = Consulta(Ctx,
                      "select * from devolucao left outer join venda on ven_idpk = dev_venda_idpk left outer join nfce "
                      "on nof_idpk = dev_nfce_idpk where (dev_idpk = :id)");
    BindId(*q, "id", DevolucaoIdpk);
    q->Open();
    if (q->Eof()) return;
    usuario = "Usuario: " + Ctx.Operador;
    impressao = "Data impressão: " + Ctx.Agora.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")).toStdString();
    const std::string docBruto = Txt(*q, "ven_cliente_documento");
    const size_t n = kv::core::LimparCpfCnpj(docBruto).size();
    // Only the length is checked: 11 digits for a CPF, 14 for a CNPJ. Any other document is
    // treated as absent and not printed.
    const bool docValido = n == 11 || n == 14;
    const std::string nome = Txt(*q, "ven_cliente_nome");
    // A valid document without a name gives "Cliente sem nome" plus the document; a name without a
    // valid document gives the name alone; with neither, the customer counts as not informed.
    if (!docValido && nome.empty()) {
      cliente = "Cliente não informado";
    } else {
      cliente = !nome.empty() ? nome : "Cliente sem nome";
      if (docValido) documento = kv::core::FormatarCpfCnpj(docBruto);
    }
    vendaDevolvida = Txt(*q, "ven_numero");
    // The invoice is appended only when the join found one: sale 152 with number 87, series 1
    // reads "152 - NFC-e 87/1".
    if (!Txt(*q, "nof_idpk").empty())
      vendaDevolvida += " - NFC-e " + Txt(*q, "nof_numero") + "/" + Txt(*q, "nof_serie");
    vendedor = Txt(*q, "dev_usuario");
    motivo = Txt(*q, "dev_observacao");
    dataVenda = DataCampo(*q, "ven_data");
    dataDevolucao = DataCampo(*q, "dev_data_devolucao");
    totalProdutos = Moeda(Num(*q, "dev_total_produtos"));
    acrescimo = Valor(Num(*q, "dev_acrescimo"));
    desconto = Valor(Num(*q, "dev_desconto_valor"));
    totalDevolvido = Moeda(Num(*q, "dev_valor_total"));
    const std::string fop = Txt(*q, "dev_forma_pagamento_idpk");
    // Set only when the form's row exists, so an id that finds no form prints like a return
    // without payment.
    bool temPagamento = false;
    if (!fop.empty()) {
      auto qf = Consulta(Ctx, "select fop_descricao from forma_pagamento where fop_idpk = :id");
      BindId(*qf, "id", fop);
      qf->Open();
      if (!qf->Eof()) {
        formaPgto = Txt(*qf, "fop_descricao");
        temPagamento = true;
      }
    }
    // The returned quantity comes from the return's own row; code, name, unit price and discount
    // come from the sale item joined to it.
    auto qrItens = Consulta(Ctx,
                       "select * from devolucao_item left outer join venda_itens on vei_idpk = dei_venda_itens_idpk "
                       "where (dei_devolucao_idpk = :id)");
    BindId(*qrItens, "id", DevolucaoIdpk);
    qrItens->Open();
    for (; !qrItens->Eof(); qrItens->Next()) {
      const double qtde = Num(*qrItens, "dei_qtde_devolvida"), unit = Num(*qrItens, "vei_valor_unitario");
      // A partial return keeps a row of quantity 0 for every sold item left with the customer; listed
      // here it showed an item that never came back among the returned ones, and with a discount of
      // value a negative total beside it (0 × price less the item's whole discount).
      if (qtde <= 0) continue;
      detalhe_devolucao::ItemDevolvido it;
      it.codigo = Txt(*qrItens, "vei_produto_codigo_interno");
      // Upper-cased through `QString` so that accented letters change too. Only the name is:
      // "Camisa" with details "azul" and SKU "C-10" becomes "CAMISA azul (C-10)".
      it.descricao = QString::fromStdString(Txt(*qrItens, "vei_produto_nome")).toUpper().toStdString();
      const std::string detalhes = Txt(*qrItens, "vei_detalhes"), sku = Txt(*qrItens, "vei_produto_sku");
      if (!Ap(detalhes).empty()) it.descricao += " " + detalhes;
      if (!Ap(sku).empty()) it.descricao += " (" + sku + ")";
      // The four decimals are optional, so whole quantities print without them and fractional
      // ones, such as goods sold by weight, keep theirs.
      it.quantidade = kv::core::FormatFloat("###,###,###,##0.####", qtde);
      it.unitario = Valor(unit);
      it.total = Valor(TotalItemDevolvido(qtde, unit, Txt(*qrItens, "vei_desconto_tipo"), Num(*qrItens, "vei_desconto_valor")));
      itens.push_back(it);
    }

    TMontadorPagina m(Pagina);
    m.Texto(Q(CampoEmpresa(e, "empresa_nome_razaosocial")), 12, true, Qt::AlignHCenter, 18);
    m.Texto(Q(DocumentoEmpresa(e)), 11, false, Qt::AlignHCenter, 11);
    m.Texto(Q(usuario), 11, false, Qt::AlignHCenter, 13);
    m.Texto(Q(impressao), 11, false, Qt::AlignHCenter, 13);
    m.Espaco(3);
    m.Tracejado(1);
    m.Texto(QStringLiteral("Comprovante de Devolução"), 12, true, Qt::AlignHCenter, 23, false);
    m.Tracejado(1);
    m.Espaco(2);
    // The return data keep their 93 units when the document row drops out; only
    // the customer's name grows its row, and then the block grows with it rather than cut the last row.
    const double inicioDados = m.Y();
    // One label/value row: a label of the given width and a bold value, right-aligned over the
    // rest. `cresce` lets the value make its row taller.
    auto dado = [&](const char* rotulo, const std::string& v, double larg, bool cresce = false) {
      m.Linha({{QString::fromUtf8(rotulo), larg, Qt::AlignLeft, 11}, {Q(v), 0, Qt::AlignRight, 11, true, cresce}}, 13);
    };
    dado("Venda Devolvida:", vendaDevolvida, 77);
    dado("Cliente:", cliente, 63, true);
    if (!documento.empty()) dado("Documento:", documento, 63);
    dado("Vendedor:", vendedor, 63);
    dado("Motivo/Obs.:", motivo, 63);
    dado("Data Venda:", dataVenda, 63);
    dado("Data Devolucao:", dataDevolucao, 72);
    // Seven rows of 13 take 91 of the 93 units. Without the document six rows take 78, and the
    // missing 15 are added here.
    m.CompletarBloco(inicioDados, 93);
    m.Tracejado();
    m.Texto(QStringLiteral("Itens devolvidos"), 11, true, Qt::AlignHCenter, 16, false);
    m.Linha({{QStringLiteral("CÓD."), 27, Qt::AlignLeft, 10, true},
             {QStringLiteral("DESCRIÇÃO"), 0, Qt::AlignLeft, 10, true},
             {QStringLiteral("QTDE DEV."), 45, Qt::AlignRight, 10, true},
             {QStringLiteral("VL UNIT"), 38, Qt::AlignRight, 10, true},
             {QStringLiteral("TOTAL"), 36, Qt::AlignRight, 10, true}},
            12);
    m.Tracejado(1);
    // A return with no listed item still keeps a blank band below the headings.
    if (itens.empty()) m.Espaco(18);
    for (const auto& it : itens)
      TFrmImpressaoDevolucaoItem::Desenhar(m, it.codigo, it.descricao, it.quantidade, it.unitario, it.total);
    double topo = m.Y();
    m.Tracejado();
    m.RotuloValor(QStringLiteral("Total produtos:"), Q(totalProdutos), 182, 12, false, 14);
    m.RotuloValor(QStringLiteral("Acréscimo:"), Q(acrescimo), 182, 12, false, 14);
    m.RotuloValor(QStringLiteral("Desconto:"), Q(desconto), 182, 12, false, 14);
    m.RotuloValor(QStringLiteral("Valor total devolvido"), Q(totalDevolvido), 182, 12, true, 14);
    m.CompletarBloco(topo, 62);
    m.Tracejado();
    // `topo` is reused to measure the payment block: 2 + 11 + 14 = 27 units, completed to 30.
    topo = m.Y();
    m.Espaco(2);
    // Without a refund form only the value and its caption are left out.
    m.Linha({{QStringLiteral("FORMA PAGAMENTO"), 0, Qt::AlignLeft, 10, true},
             {temPagamento ? QStringLiteral("VALOR R$") : QString(), 134, Qt::AlignRight, 10, true}},
            11);
    m.Linha({{Q(formaPgto), 182, Qt::AlignLeft, 12}, {temPagamento ? Q(totalDevolvido) : QString(), 0, Qt::AlignRight, 12}},
            14);
    m.CompletarBloco(topo, 30);
    m.Tracejado();
    // Two signature parts of 40: the space to sign, a dashed line and the caption at the bottom.
    for (const char* legenda : {"Assinatura do Cliente:", "Assinatura vendedor:"}) {
      m.Espaco(26);
      m.Tracejado();
      m.Texto(QString::fromUtf8(legenda), 11, false, Qt::AlignLeft, 14, false);
    }
    Rodape(m, 5, 37);
  } catch (const std::exception& ex) {
    ReportarFalha("Não foi possível gerar a impressão da devolução", ex, "GerarPdf/Devolucao");
    // Returning here keeps a failed page from being accompanied by a tag text built from
    // half-filled fields.
    MmTexto.clear();
    return;
  }
  // Called outside the `try` above: the tag text has its own handler, so its failure is reported
  // separately and the finished page is kept.
  GerarImpressaoTexto(itens);
}

// The return receipt's tag text, from the page's texts and the returned items.
void TFrmImpressaoDevolucao::GerarImpressaoTexto(const std::vector<detalhe_devolucao::ItemDevolvido>& qrItens) {
  const auto& [vendaDevolvida, cliente, documento, vendedor, motivo, dataVenda, dataDevolucao, totalProdutos, acrescimo,
               desconto, totalDevolvido, formaPgto, usuario, impressao] = texto_;
  const auto& e = Ctx.EmpresaImpressao;
  TMemo& t = MmTexto;
  try {
    CortarComPrefixo(t, "</zera><c></ce><n>", Esc(CampoEmpresa(e, "empresa_nome_razaosocial")));
    colunas::CortarEmLinhas("</n>" + Esc(DocumentoEmpresa(e)), t);
    t.push_back(V(usuario));
    t.push_back(impressao);
    t.insert(t.end(), {"</linha_simples>", "<n>Comprovante de Devolucao</n>", "</linha_simples>"});
    // `i` and `f` are the tags put around the line, such as bold on and off. The helper does not
    // escape, so callers pass free text through `V`; dates, amounts and the formatted document go
    // as they are.
    auto al = [&](const std::string& a, const std::string& b, const std::string& i = {}, const std::string& f = {}) {
      colunas::AlinharTextoEsquerdaDireita(a, b, i, f, t);
    };
    al("Venda devolvida:", V(vendaDevolvida));
    al("Cliente: ", V(cliente));
    if (!documento.empty()) al("Documento: ", documento);
    al("Vendedor:", V(vendedor));
    al("Motivo/Obs:", V(motivo));
    al("Data venda:", dataVenda);
    al("Data devolucao:", dataDevolucao);
    t.push_back("</linha_simples>");
    t.push_back("<n>Itens devolvidos</n>");
    // Unlike the page, which always draws the column headings, the tag text prints them only when
    // there are items.
    if (!qrItens.empty()) {
      t.push_back("<n>" + colunas::CriarCabecalhoItensDevolucao() + "</n>");
      for (const auto& it : qrItens)
        colunas::LinhaItemDevolucao(V(it.codigo), V(it.descricao), it.quantidade, it.unitario, it.total, t);
    }
    t.push_back("</ce></linha_simples>");
    al("Total produtos", totalProdutos);
    al("Acrescimo", acrescimo);
    al("Desconto", desconto);
    al("Valor total devolvido", totalDevolvido, "<n>", "</n>");
    t.push_back("</linha_simples>");
    al("FORMA PAGAMENTO", "VALOR R$", "<n>", "</n>");
    // Matches the default set in `GerarPdf`: without a payment form a dash stands in for the
    // amount.
    if (formaPgto == "Sem pagamento")
      al("Sem pagamento", "-");
    else
      al(V(formaPgto), totalDevolvido);
    // The names of customer and seller are printed beside the signature captions here, while the
    // page shows the captions alone.
    t.insert(t.end(), {"</linha_simples>", "", "", "</linha_simples>", "</ce>Assinatura do cliente: " + V(cliente), "",
                       "", "</linha_simples>", "</ce>Assinatura do vendedor: " + V(vendedor), "", kRodapeImpressao,
                       "</corte_total>"});
    for (auto& l : t) l = kv::core::SubstituirCaracteresAcentuados(l);
  } catch (const std::exception& ex) {
    ReportarFalha("Não foi possível gerar a impressão da devolução", ex, "GerarImpressaoTexto/Devolucao");
  }
}

}  // namespace kv::printing
