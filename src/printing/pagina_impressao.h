// The page of a printable document as it looks on 80 mm paper: texts, separator lines and pictures
// placed on a page a few hundred units wide (270 for most layouts; 80 mm of paper), stacked in rows
// from the top. The same page is shown in the print centre's preview and painted into the PDF.
//
// Invariants:
// - Every element lies inside [0, Largura] horizontally and inside the row that placed it; rows never
//   overlap, so a page may be split between rows (`Cortes` holds every row's bottom, ascending).
// - `Altura()` is the bottom of the last row: the page ends there (the end-of-print text's bottom).
// - Texts are measured and painted in Liberation Sans (the metric twin of Arial), sizes in page units.
//
// The page is drawn, not composed of components: each layout class and each row routine
// (`TFrmImpressao…`) places its texts and lines here directly, so the visual parts of a layout
// (the page `rctPage`, its texts `Txt…`, its boxes `Ly…`/`Rc…`, the tag-text memo `mmTexto`) have no
// object of their own, and a picture (the PIX ticket's QR code, what `imgQrCodePaint` drew) is an
// image element painted stretched without smoothing; the row routines stand where one row was one
// small frame.
#pragma once

#include <QImage>
#include <QRectF>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QPainter;

namespace kv::printing {

struct TElementoPagina {
  enum class Tipo { Texto, Tracejado, Pontilhado, Linha, Imagem };
  Tipo tipo = Tipo::Texto;
  QRectF rect;
  QString texto;
  int tamanho = 12;
  bool negrito = false;
  bool italico = false;
  bool riscado = false;  // struck through (a cancelled sale of the reports)
  int alinhamento = 0;  // Qt::Alignment flags
  int quebra = 0;       // 0 one line, 1 at words, 2 anywhere (codes)
  QImage imagem;
};

class TPagina {
 public:
  double Largura = 270;
  std::vector<TElementoPagina> Elementos;
  std::vector<double> Cortes;
  bool Visivel = true;

  double Altura() const { return altura_; }
  void DefinirAltura(double a) { altura_ = a; }
  // Paints the slice [yInicio, yFim) of the page with its top at the painter's origin, in page units.
  void Pintar(QPainter& p, double yInicio, double yFim) const;
  // Where the page is cut into pieces no taller than `alturaMaxima`: cuts fall on row bottoms, and
  // only a single row taller than the limit is cut inside. The result starts with 0 and ends with Altura().
  std::vector<double> Fatias(double alturaMaxima) const;
  // The whole page text, element by element (tests and the "--text" of the preview tools).
  QString TextoVisivel() const;

 private:
  double altura_ = 0;
};

// The font of page texts.
QFont FontePagina(int tamanho, bool negrito = false, bool italico = false, bool riscado = false);
// The height of a text wrapped at `largura` in that font (MedirAlturaTexto of the screens).
double MedirAlturaTexto(const QString& texto, int tamanho, bool negrito, double largura, bool qualquerPonto = false);

// The width of a one-line text in that font.
double LarguraTexto(const QString& texto, int tamanho, bool negrito = false);

// A cell of a row: a text in a column; width 0 takes what the fixed columns leave. A text that is not
// wrapped and does not fit its column is drawn in a smaller size (down to 7) rather than cut.
struct TCelula {
  QString texto;
  double largura = 0;
  int alinhamento = 1;  // Qt::AlignLeft
  int tamanho = 11;
  bool negrito = false;
  bool quebra = false;  // word-wrapped (the row grows to fit it)
  double margemDireita = 0;
  bool quebraQualquer = false;  // wrapped anywhere, not only between words (long codes)
  // A wrapped text that does not grow its row: the text keeps its own measured height and the row its
  // designed one (the e-mail of the store-credit receipt).
  bool cresce = true;
  bool riscado = false;
  double margemTopo = 0;  // inner space above the text
};

// Builds a page from the top down: each call adds one row under the previous one. Texts keep a small
// margin from the paper's edges (the receipts of a sale and of an NFC-e lay their columns across the
// whole page: `DefinirMargem(0)`); separator lines run across the whole page.
class TMontadorPagina {
 public:
  static constexpr double kMargem = 4;
  static constexpr int kTamanhoMinimoAjuste = 7;
  // The room left between two one-line texts of a row that fill their columns towards each other.
  static constexpr double kFolgaColuna = 1;
  explicit TMontadorPagina(TPagina& pagina) : p_(pagina) {}
  double Y() const { return y_; }
  void Espaco(double altura);
  // Closes a block of a designed height that began at `topo`: its rows sit at its top and the rest
  // stays empty (rows that grew past it keep the block taller).
  void CompletarBloco(double topo, double altura) { Espaco(topo + altura - y_); }
  // One text across the page (or from `x`, `largura` wide). `alturaMinima` is the row's designed
  // height; a wrapped text taller than it makes the row its measured height + 3.
  // `alinhamento` may carry a vertical flag (Qt::AlignTop); without one the text is centred vertically.
  double Texto(const QString& texto, int tamanho, bool negrito, int alinhamento, double alturaMinima,
               bool quebra = true, double x = 0, double largura = 0, bool italico = false);
  // A centred caption on top (`alturaLegenda` high) and under it a centred text wrapped anywhere; the
  // whole row is `altura` high unless the text's measured height is greater: then that height + 3.
  double TextoComLegenda(const QString& legenda, const QString& texto, int tamanho, double alturaLegenda,
                         double altura);
  // The width a row's cells share (the page less its two margins).
  double LarguraUtil() const { return p_.Largura - 2 * margem_; }
  double Margem() const { return margem_; }
  void DefinirMargem(double margem) { margem_ = margem; }
  // A row of cells; the row takes the tallest cell (designed height `altura`). A cell whose alignment
  // carries a vertical flag keeps it; the others are centred, or set on top when the row grew.
  double Linha(const std::vector<TCelula>& celulas, double altura, double x = 0, double largura = 0);
  // A label left in `larguraRotulo` and its value right-aligned in the rest.
  double RotuloValor(const QString& rotulo, const QString& valor, double larguraRotulo, int tamanho, bool negrito,
                     double altura);
  // A dashed line on the edge between the last row and the next (it takes no room), or, with `altura`,
  // in a row of its own that high.
  void Tracejado(double altura = 0);
  void Pontilhado();
  // A thin solid line along the bottom of the last row (takes no room).
  void LinhaSolida();
  void Imagem(const QImage& imagem, double largura, double altura, double alturaLinha);
  // Ends the page at the current row.
  void Fim();
  // The last row's top (for rows drawn over a block, such as the page frame of a block).
  void CaixaTracejada(double topo);

 private:
  void FecharLinha(double altura);
  void SepararVizinhos(size_t primeiro);
  TPagina& p_;
  double y_ = 0;
  double margem_ = kMargem;
};

}  // namespace kv::printing
