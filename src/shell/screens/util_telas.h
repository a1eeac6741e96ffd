// Small helpers the screens share: measuring text for card heights, laying out a list as a grid of
// equal columns, scrolling a list to its end, clearing and probing a horizontal strip of cards,
// switching a screen's keyboard actions off and on while an overlay has the keys, and a label of one or
// a few lines that shortens its text with "…" to the width it has.
//
// Invariants: every helper accepts a missing widget or list and then does nothing (or answers 0,
// false); the grid always has at least one column; a shortened label keeps its whole text and shows it
// as its hint.
#pragma once

#include <QFont>
#include <QLabel>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>

class QAbstractScrollArea;
class QObject;
class QPainter;
class QColor;
class QVariant;
class QFontMetrics;
class QAction;
class QLineEdit;
class QWidget;
class QListWidget;
class QScrollArea;

namespace kv::shell {

// A soft shadow under an opaque rounded card: `aneis` rounded rings of `cor` drawn over each other
// (darkest next to the card), ring i reaching i px beyond `cartao` with corner radius `raio` + i.
// Only the band around the card is filled: the card's own ground covers the rest, and filling the
// whole area of each ring (a screen-sized card) cost milliseconds per repaint. `coberto`, when given, is
// the opaque card itself (the shadow may lie offset from it): nothing is drawn under its straight
// edges, where it covers the rings; a card filling its screen leaves little to draw.
void PintarSombraCartao(QPainter& p, const QRectF& cartao, int aneis, const QColor& cor, double raio,
                        const QRect& coberto = QRect());
// The shadows the program's cards cast: rings, the alpha of each ring's black, corner radius.
struct TSombra {
  int aneis;
  int alfa;
  double raio;
};
inline constexpr TSombra kSombraTela{4, 7, 10};         // a screen's card
inline constexpr TSombra kSombraAviso{12, 3, 12};       // a toast
inline constexpr TSombra kSombraAguardando{10, 4, 14};  // the wait card
void PintarSombraCartao(QPainter& p, const QRectF& cartao, const TSombra& sombra, const QRect& coberto = QRect());
// Draws the pictures the shadows above are copied from, at pixel ratio `dpr`. Done once while the
// program is idle, the first toast or wait card of a run is not held up drawing them.
void PrepararSombras(double dpr);
// An opaque rounded card: `fundo` with a 1 px `borda` line, corner radius `raio`. Its corners are
// copied from a small drawing kept for the screens' lifetime and the rest is filled as plain
// rectangles: smoothing the edge of a screen-sized rounded shape cost milliseconds per repaint.
void PintarFundoCartao(QPainter& p, const QRect& cartao, int raio, const QColor& fundo, const QColor& borda);

// Fills `r` with a translucent colour (an overlay dimming what lies under it) on the calling thread.
// The raster engine hands a blend of more than about a hundred lines to the global thread pool, and
// waking the pool costs more than the blend itself (a window-sized dimming took 0.3 to 0.4 ms that way
// against 0.11 ms on one thread), so the rectangle is filled a band of lines at a time.
void PreencherTranslucido(QPainter& p, const QRect& r, const QColor& cor);

// The double-tap guard, called first thing in a tap handler: disables the control at once and enables
// it again `ms` later (main thread). False while an earlier tap still holds it disabled (a shortcut
// reaching the handler meanwhile then does nothing); a missing control is never refused; a control
// that is not a widget (an action) is refused a second tap within `ms` instead. A control holding the
// keyboard focus hands it to its nearest ancestor for the delay (never to the next widget) and takes
// it back on being enabled, unless the handler moved it elsewhere meanwhile. `habilitar`, when given,
// decides at the end of the delay whether the control is enabled again (a button whose use depends on
// the screen's state).
bool ComponentClick(QObject* controle, int ms = 100, std::function<bool()> habilitar = {});
// Whether the screen has the control enabled: true also while the tap guard alone holds it disabled
// (a handler that tests its own button after the guard).
bool HabilitadoNaTela(const QWidget* w);

// Runs the style sheet again for the widget (after a property its rules select on changed).
void Repolir(QWidget* w);
// Sets a property the style sheet selects on and restyles the widget, only when the value changes
// (restyling resolves the whole sheet for it); a widget not polished yet takes the value when it is.
// True when the value changed.
bool MudarEstilo(QWidget* w, const char* propriedade, const QVariant& valor);

// Draws a hidden widget once where nobody sees it, laid out at its size: the fonts, glyphs and pictures
// its first showing would wait for are made now. Drawing lays it out as if shown (Move and Resize
// events included), and it stays hidden.
void DesenharFora(QWidget* w);

// Height of the text laid out with word wrap at `larguraMaxima` (at most 50000 high).
double MedirAlturaTexto(const QString& texto, const QFont& fonte, double larguraMaxima);
// Width of the text on one line.
double MedirLarguraTexto(const QString& texto, const QFont& fonte);
// The label's text on one line in `largura`: the font's size (points, or pixels when the font has a
// pixel size) steps down from `maior` to at most `menor` until the whole text fits, and is set in the
// label's own style sheet (a size there wins over the screen's). A box showing an amount never cuts
// its first digits. With `altura` (> 0) the text is wrapped between words in `largura` and must fit
// that height instead.
void AjustarTamanhoAoTexto(QLabel* rotulo, int maior, int menor, int largura, int altura = 0);

struct TColunasListBox {
  int colunas = 0;
  double larguraItem = 0;
};
// Columns = integer part of (width - gap) / (item width + gap), at least 1; each item then takes
// width / columns - gap. Applied to the list as its grid; nothing for a missing or zero-wide list.
TColunasListBox CalcularColunasListBox(double larguraLista, double larguraItem, double espaco);
TColunasListBox AjustarColunasListBox(QListWidget* lista, double larguraItem, double espaco);
void RolarListBoxParaUltimoItem(QListWidget* lista);

// A negative index frees every frame (screen or card) of the strip's content, last first, and leaves
// its other children; otherwise the child at that index, whatever it is.
void LiberarFramesHorzScrollBox(QScrollArea* box, int indice);
bool ExisteControleVisivelHorzScrollBox(QScrollArea* box);

// Scrolling a list or grid on a touch counter: a finger drags the content with momentum, and one
// wheel notch moves it by one row (`passoLinha` pixels, asked at each notch; without it the scroll
// bar's single step). Both directions; a missing area is ignored.
void RolagemPorToque(QAbstractScrollArea* area, std::function<int()> passoLinha = {});

// The visible widgets of a window that lie, wholly or in part, outside it or outside the widget
// that holds them (what a screen loses past an edge at the size it was given), each as
// "name (class) x,y w×h" in window coordinates. The content of scroll areas, which scrolls on
// purpose, is not counted.
QStringList WidgetsForaDaJanela(const QWidget* janela);

// What a person sees wrong on the window at its size, beyond a widget outside it, one line each:
//   "ROLAGEM <area>"            a list (scroll area) showing a horizontal scroll bar (an area made to
//                               scroll sideways says so with MarcarRolagemHorizontal);
//   "CORTADO <label> <texto>"   a one-line label or tag whose text does not fit its width, or reaches
//                               past what holds it, and does not end in "…" (one a scrolled area
//                               moved wholly out of its view is not cut);
//   "COLUNA <coluna> <dx>"      a list header marked with MarcarColuna whose column's first visible cell
//                               starts (ends, for a right-aligned header) more than 6 px away;
//   "COBERTO <w> <outro> <área>" a widget laid out by its parent's layout with a sibling of the same
//                               layout over part of it (a squeezed layout drawing one over the other),
//                               with the part both take as "x,y w×h" in window coordinates;
//   "PARCIAL <area> <w>"        an area marked with MarcarLinhasInteiras (a menu of entries) showing one
//                               of its content's rows in part, cut by the area's edge.
QStringList ProblemasDeTela(const QWidget* janela);
// The marks ProblemasDeTela reads: a header label and the cells under it name the same column.
void MarcarColuna(QWidget* w, const char* coluna, bool cabecalho = false);
void MarcarRolagemHorizontal(QWidget* area);
void MarcarLinhasInteiras(QWidget* area);

// Every action of the list (all of them can be switched off) is disabled or enabled.
void DesabilitarAcoes(const QList<QAction*>* acoes);
void HabilitarAcoes(const QList<QAction*>* acoes);

// A label that never pushes its column wider: its text breaks between words over at most `linhas`
// lines (one by default), a word or a last line that does not fit ends in "…", and the whole text is
// then the hint shown on hover. With more than one line and SetAlturaPelaLargura, the label reports the
// height of the lines its text takes at a given width, so that a row inside a scrolling list grows to
// hold them before it is laid out.
class TRotuloElidido : public QLabel {
 public:
  explicit TRotuloElidido(QWidget* parent = nullptr, int linhas = 1);
  void SetTextoCompleto(const QString& texto);
  const QString& TextoCompleto() const { return FTexto; }
  QSize minimumSizeHint() const override;
  // QLabel clears the size policy's height-for-width mark on every text it sets: the wish is kept here.
  void SetAlturaPelaLargura(bool sim);
  bool hasHeightForWidth() const override;
  int heightForWidth(int largura) const override;

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  void Ajustar();
  QString FTexto;
  int FLinhas = 1;
  bool FAlturaPelaLargura = false;
};

// A one-line label that keeps its whole text (text()) and draws it ending in "…" when its column is too
// narrow for it (the callers give it the whole text as its hint); it never pushes its column wider.
class TRotuloReticencias : public QLabel {
 public:
  explicit TRotuloReticencias(const QString& texto = {}, QWidget* parent = nullptr);
  QSize minimumSizeHint() const override;
  // The text as drawn at the label's present width.
  QString TextoMostrado() const;

 protected:
  void paintEvent(QPaintEvent* e) override;
};

// A search field's prompt read whole at any width: while the field is empty and its prompt is wider
// than the field, the prompt is drawn broken over the lines the field's height holds (its font made
// smaller as far as needed) instead of being cut at the field's edge. The field's own prompt is the
// text shown; a later change of it is followed. The label that draws it is named "dicaInteira".
void DicaInteira(QLineEdit* campo);

// `texto` with a break opportunity (a zero-width space) inside every word wider than `largura`, so
// that a word-wrapped label breaks it where the line is full instead of cutting it at the edge (a
// certificate's serial number, a long code); shorter words and the line breaks are kept as they are.
QString QuebrarPalavrasLongas(const QString& texto, const QFontMetrics& fm, int largura);

// `texto` broken between words into at most `linhas` lines of `largura` pixels, joined by "\n"; a word
// wider than a line, or what does not fit in the last line, ends in "…".
QString QuebrarElidindo(const QString& texto, const QFontMetrics& fm, int largura, int linhas);

}  // namespace kv::shell
