/*
 * Builds a page as a flat list of placed elements, then slices, paints or reads that list.
 * TMontadorPagina keeps a running y: its row methods append elements at the current y and then
 * call FecharLinha, which moves y down and records the row's bottom as a place to cut. Fim comes
 * last, because Altura() does not follow y by itself and Fatias works from it. Measuring and
 * painting take their font from FontePagina, so a size chosen while building still fits when
 * drawn.
 */
#include "printing/pagina_impressao.h"

#include <map>

#include <QFontMetricsF>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>

namespace kv::printing {

// The size is in pixels, so it counts in page units and scales with the painter. Hinting is off to
// keep glyph widths proportional at other scales. Qt refuses a pixel size below 1, hence the
// floor.
QFont FontePagina(int tamanho, bool negrito, bool italico, bool riscado) {
  QFont f(QStringLiteral("Liberation Sans"));
  f.setPixelSize(std::max(1, tamanho));
  f.setBold(negrito);
  f.setItalic(italico);
  f.setStrikeOut(riscado);
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

// The text is laid out in a box of practically endless height, so only the width limits it. An
// empty text or a width of zero or less gives 0, which leaves a row at its designed height.
double MedirAlturaTexto(const QString& texto, int tamanho, bool negrito, double largura, bool qualquerPonto) {
  if (texto.isEmpty() || largura <= 0) return 0;
  // One metrics object per size and weight and thread: long reports measure thousands of texts.
  thread_local std::map<int, QFontMetricsF> cache;
  // Doubling the size leaves the lowest bit for the weight: 11 regular is 22, 11 bold is 23, 12
  // regular is 24. Italic and strike-out are not in the key, so such texts are measured as upright
  // ones.
  const int chave = tamanho * 2 + (negrito ? 1 : 0);
  auto it = cache.find(chave);
  if (it == cache.end()) it = cache.emplace(chave, QFontMetricsF(FontePagina(tamanho, negrito))).first;
  const QFontMetricsF& m = it->second;
  return m.boundingRect(QRectF(0, 0, largura, 1e6),
                        (qualquerPonto ? Qt::TextWrapAnywhere : Qt::TextWordWrap) | Qt::AlignLeft | Qt::AlignTop, texto)
      .height();
}

double LarguraTexto(const QString& texto, int tamanho, bool negrito) {
  thread_local std::map<int, QFontMetricsF> cache;
  const int chave = tamanho * 2 + (negrito ? 1 : 0);
  auto it = cache.find(chave);
  if (it == cache.end()) it = cache.emplace(chave, QFontMetricsF(FontePagina(tamanho, negrito))).first;
  return it->second.horizontalAdvance(texto);
}

void TPagina::Pintar(QPainter& p, double yInicio, double yFim) const {
  p.save();
  // Clip and white ground are set before the shift, in slice coordinates: for the slice 300 to 500
  // they cover 0 to 200, and the translate then brings page y 300 to 0.
  p.setClipRect(QRectF(0, 0, Largura, yFim - yInicio));
  p.fillRect(QRectF(0, 0, Largura, yFim - yInicio), Qt::white);
  p.translate(0, -yInicio);
  for (const auto& e : Elementos) {
    if (e.rect.bottom() < yInicio || e.rect.top() > yFim) continue;
    switch (e.tipo) {
      case TElementoPagina::Tipo::Texto: {
        p.setPen(Qt::black);
        p.setFont(FontePagina(e.tamanho, e.negrito, e.italico, e.riscado));
        // A one-line text is drawn whole, also where its font is taller than its row ("Formas de pagamento"
        // at 13 in a row of 12): its descenders are not cut at the row's edge.
        p.drawText(e.rect,
                   e.alinhamento | (e.quebra == 1   ? Qt::TextWordWrap
                                    : e.quebra == 2 ? Qt::TextWrapAnywhere
                                                    : Qt::TextDontClip),
                   e.texto);
        break;
      }
      case TElementoPagina::Tipo::Tracejado:
      case TElementoPagina::Tipo::Pontilhado:
      case TElementoPagina::Tipo::Linha: {
        QPen pen(Qt::black);
        pen.setWidthF(0.6);
        pen.setStyle(e.tipo == TElementoPagina::Tipo::Tracejado    ? Qt::DashLine
                     : e.tipo == TElementoPagina::Tipo::Pontilhado ? Qt::DotLine
                                                                    : Qt::SolidLine);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // A rectangle with both sides is a frame, as from CaixaTracejada; one without height is a
        // separator, drawn as a single stroke.
        if (e.rect.height() > 0.01 && e.rect.width() > 0.01)
          p.drawRect(e.rect);
        else
          p.drawLine(e.rect.topLeft(), e.rect.bottomRight());
        break;
      }
      case TElementoPagina::Tipo::Imagem:
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(e.rect, e.imagem);
        break;
    }
  }
  p.restore();
}

// Each piece ends at the last row bottom within reach. With a height of 500, a limit of 200 and
// cuts at 150, 190, 320 and 500 the result is 0, 190, 320, 500. The limit must be above zero, or
// the loop would not advance. The 1e-6 keeps rounding from adding a sliver at the end.
std::vector<double> TPagina::Fatias(double alturaMaxima) const {
  std::vector<double> r{0};
  const double fim = Altura();
  while (fim - r.back() > alturaMaxima + 1e-6) {
    const double limite = r.back() + alturaMaxima;
    double corte = 0;
    // The last match wins, which is the furthest cut in reach only because Cortes is ascending.
    for (double c : Cortes)
      if (c > r.back() + 1e-6 && c <= limite + 1e-6) corte = c;
    if (corte <= r.back()) corte = limite;  // one row taller than a page
    r.push_back(corte);
  }
  r.push_back(fim);
  return r;
}

QString TPagina::TextoVisivel() const {
  QString r;
  for (const auto& e : Elementos)
    if (e.tipo == TElementoPagina::Tipo::Texto && !e.texto.isEmpty()) r += e.texto + QLatin1Char('\n');
  return r;
}

// The one place where y moves. Elements of a row must be placed before this call, as they take
// their top from the old y.
void TMontadorPagina::FecharLinha(double altura) {
  y_ += altura;
  p_.Cortes.push_back(y_);
}

void TMontadorPagina::Espaco(double altura) {
  if (altura > 0) FecharLinha(altura);
}

double TMontadorPagina::Texto(const QString& texto, int tamanho, bool negrito, int alinhamento, double alturaMinima,
                              bool quebra, double x, double largura, bool italico) {
  // Without a width the text runs to the right margin: on a page of 270 with margin 4 and x 0 it
  // starts at 4 and is 262 wide. A given width is used with x as it stands.
  if (largura <= 0) {
    x = std::max(x, margem_);
    largura = p_.Largura - margem_ - x;
  }
  double altura = alturaMinima;
  if (quebra) {
    const double medida = MedirAlturaTexto(texto, tamanho, negrito, largura);
    if (medida > altura) altura = medida + 3;
  }
  TElementoPagina e;
  e.rect = QRectF(x, y_, largura, altura);
  e.texto = texto;
  e.tamanho = tamanho;
  e.negrito = negrito;
  e.italico = italico;
  const bool vertical = (alinhamento & Qt::AlignVertical_Mask) != 0;
  e.alinhamento = vertical ? alinhamento : (alinhamento | Qt::AlignVCenter);
  e.quebra = quebra ? 1 : 0;
  // In a grown row the text goes to the top, whatever vertical flag the caller gave, and the 3
  // spare units stay below it.
  if (quebra && altura > alturaMinima) e.alinhamento = (alinhamento & ~Qt::AlignVertical_Mask) | Qt::AlignTop;
  p_.Elementos.push_back(e);
  FecharLinha(altura);
  return altura;
}

double TMontadorPagina::Linha(const std::vector<TCelula>& celulas, double altura, double x, double largura) {
  if (largura <= 0) {
    x = std::max(x, margem_);
    largura = p_.Largura - margem_ - x;
  }
  double fixas = 0;
  int flex = 0;
  for (const auto& c : celulas) {
    if (c.largura > 0)
      fixas += c.largura;
    else
      ++flex;
  }
  // Columns of width 0 share the rest evenly: 262 less fixed columns of 60 and 80 leaves 61 each
  // for two of them. The floor of 10 keeps them usable when the fixed columns take everything; the
  // row then runs past its width.
  const double resto = flex ? std::max(10.0, (largura - fixas) / flex) : 0;
  double h = altura;
  for (const auto& c : celulas) {
    const double w = (c.largura > 0 ? c.largura : resto) - c.margemDireita;
    if (c.quebra && c.cresce) {
      // The row grows on the text's own height; a top space only moves the text down.
      const double medida = MedirAlturaTexto(c.texto, c.tamanho, c.negrito, w, c.quebraQualquer);
      if (medida > h) h = medida + 3;
    }
  }
  double cx = x;
  const size_t primeiro = p_.Elementos.size();
  for (const auto& c : celulas) {
    const double w = c.largura > 0 ? c.largura : resto;
    TElementoPagina e;
    double alturaTexto = h;
    if (c.quebra && !c.cresce)
      alturaTexto = std::max(h, MedirAlturaTexto(c.texto, c.tamanho, c.negrito, w - c.margemDireita, c.quebraQualquer));
    e.rect = QRectF(cx, y_ + c.margemTopo, w - c.margemDireita, alturaTexto - c.margemTopo);
    e.texto = c.texto;
    e.tamanho = c.tamanho;
    // A one-line text wider than its column (a column heading) is set smaller until it fits, never cut.
    if (!c.quebra)
      while (e.tamanho > kTamanhoMinimoAjuste && LarguraTexto(c.texto, e.tamanho, c.negrito) > e.rect.width())
        --e.tamanho;
    e.negrito = c.negrito;
    e.riscado = c.riscado;
    e.alinhamento = (c.alinhamento & Qt::AlignVertical_Mask) ? c.alinhamento
                                                              : c.alinhamento | (h > altura ? Qt::AlignTop : Qt::AlignVCenter);
    e.quebra = c.quebra ? (c.quebraQualquer ? 2 : 1) : 0;
    // An empty cell adds no element but still takes its width, so the columns after it stay in
    // line.
    if (!c.texto.isEmpty()) p_.Elementos.push_back(e);
    cx += w;
  }
  SepararVizinhos(primeiro);
  FecharLinha(h);
  return h;
}

// Where a one-line text is drawn across the page: its start and end.
static std::pair<double, double> FaixaDesenhada(const TElementoPagina& e) {
  const double w = LarguraTexto(e.texto, e.tamanho, e.negrito);
  // For a rectangle from 100 to 160 and a text 40 wide: left gives 100 to 140, centred 110 to 150,
  // right 120 to 160.
  const double x = (e.alinhamento & Qt::AlignHCenter) ? e.rect.center().x() - w / 2
                   : (e.alinhamento & Qt::AlignRight) ? e.rect.right() - w
                                                       : e.rect.left();
  return {x, x + w};
}

// Two one-line texts of a row that fill their columns towards each other ran together
// ("DATA/HORACLIENTE"): the one that fills its column more is set smaller until they stand
// kFolgaColuna apart. Texts that leave that room keep their sizes.
void TMontadorPagina::SepararVizinhos(size_t primeiro) {
  for (size_t i = primeiro; i + 1 < p_.Elementos.size(); ++i) {
    TElementoPagina& a = p_.Elementos[i];
    TElementoPagina& b = p_.Elementos[i + 1];
    if (a.quebra || b.quebra || a.rect.right() > b.rect.left() + 0.01) continue;
    for (;;) {
      const auto fa = FaixaDesenhada(a), fb = FaixaDesenhada(b);
      if (fb.first - fa.second >= kFolgaColuna) break;
      // Only a text not held against the shared edge moves away from it when set smaller.
      const bool encolheA = !(a.alinhamento & Qt::AlignRight) && a.tamanho > kTamanhoMinimoAjuste;
      const bool encolheB = (b.alinhamento & (Qt::AlignRight | Qt::AlignHCenter)) && b.tamanho > kTamanhoMinimoAjuste;
      if (!encolheA && !encolheB) break;
      // The text with less spare width shrinks, a tie going to the left one: with 58 drawn in 60
      // against 70 in 80, the left gives way. It is decided anew at each step, so both may shrink
      // in turn.
      const bool preferirA =
          encolheA && (!encolheB || a.rect.width() - (fa.second - fa.first) <= b.rect.width() - (fb.second - fb.first));
      --(preferirA ? a : b).tamanho;
    }
  }
}

double TMontadorPagina::TextoComLegenda(const QString& legenda, const QString& texto, int tamanho,
                                        double alturaLegenda, double altura) {
  const double x = margem_, largura = p_.Largura - 2 * margem_;
  const double medida = MedirAlturaTexto(texto, tamanho, false, largura, true);
  const double h = medida > altura ? medida + 3 : altura;
  TElementoPagina c;
  c.rect = QRectF(x, y_, largura, alturaLegenda);
  c.texto = legenda;
  c.tamanho = tamanho;
  c.negrito = true;
  c.alinhamento = Qt::AlignHCenter | Qt::AlignVCenter;
  p_.Elementos.push_back(c);
  if (!texto.isEmpty()) {
    TElementoPagina t;
    t.rect = QRectF(x, y_ + alturaLegenda, largura, std::max(medida, h - alturaLegenda));
    t.texto = texto;
    t.tamanho = tamanho;
    t.alinhamento = Qt::AlignHCenter | Qt::AlignTop;
    t.quebra = 2;
    p_.Elementos.push_back(t);
  }
  FecharLinha(h);
  return h;
}

double TMontadorPagina::RotuloValor(const QString& rotulo, const QString& valor, double larguraRotulo, int tamanho,
                                    bool negrito, double altura) {
  // Both cells are one-line, so the row stays at altura and a long label or value is set smaller
  // instead.
  return Linha({{rotulo, larguraRotulo, Qt::AlignLeft, tamanho, negrito},
                {valor, 0, Qt::AlignRight, tamanho, negrito}},
               altura);
}

void TMontadorPagina::Tracejado(double altura) {
  TElementoPagina e;
  e.tipo = TElementoPagina::Tipo::Tracejado;
  // Placed before Espaco moves y: at y 100 with altura 10 the line lies at 105 and the next row
  // starts at 110.
  e.rect = QRectF(0, y_ + altura / 2, p_.Largura, 0);
  p_.Elementos.push_back(e);
  Espaco(altura);
}

void TMontadorPagina::Pontilhado() {
  TElementoPagina e;
  e.tipo = TElementoPagina::Tipo::Pontilhado;
  e.rect = QRectF(0, y_, p_.Largura, 0);
  p_.Elementos.push_back(e);
}

void TMontadorPagina::LinhaSolida() {
  TElementoPagina e;
  e.tipo = TElementoPagina::Tipo::Linha;
  e.rect = QRectF(0, y_, p_.Largura, 0);
  p_.Elementos.push_back(e);
}

void TMontadorPagina::CaixaTracejada(double topo) {
  TElementoPagina e;
  e.tipo = TElementoPagina::Tipo::Tracejado;
  // To be called after the block's rows, with the y taken before them. The half unit on each side
  // keeps the 0.6 wide pen inside the page's clip.
  e.rect = QRectF(0.5, topo, p_.Largura - 1, y_ - topo);
  p_.Elementos.push_back(e);
}

void TMontadorPagina::Imagem(const QImage& imagem, double largura, double altura, double alturaLinha) {
  TElementoPagina e;
  e.tipo = TElementoPagina::Tipo::Imagem;
  e.imagem = imagem;
  e.rect = QRectF((p_.Largura - largura) / 2, y_ + (alturaLinha - altura) / 2, largura, altura);
  p_.Elementos.push_back(e);
  FecharLinha(alturaLinha);
}

// Rows added after this are left out of the height until it is called again.
void TMontadorPagina::Fim() { p_.DefinirAltura(y_); }

}  // namespace kv::printing
