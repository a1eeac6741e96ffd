#include "shell/screens/util_telas.h"

#include "shell/route_frame.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QFontMetrics>
#include <QRegularExpression>
#include <QEvent>
#include <QFrame>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QStyleOptionFrame>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QScroller>
#include <QScrollerProperties>
#include <QStyle>
#include <QTimer>
#include <QTextDocument>
#include <QWheelEvent>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>

namespace kv::shell {

namespace {
// Length of the kept strips a card's shadow takes its sides from (longer sides are stretched).
constexpr int kFaixaSombra = 2560;

// A picture made once by `fazer` and kept under `chave` for the program's lifetime.
QImage Guardada(const QString& chave, const std::function<QImage()>& fazer) {
  static QHash<QString, QImage> guardadas;
  auto it = guardadas.constFind(chave);
  if (it == guardadas.constEnd()) it = guardadas.insert(chave, fazer());
  return *it;
}

// A small picture drawn once by `desenhar` (smoothed, at the painter's pixel ratio) and kept
// under `chave` for the program's lifetime.
QImage ModeloGuardado(const QString& chave, QSize tamanho, qreal dpr, const std::function<void(QPainter&)>& desenhar) {
  return Guardada(chave + QLatin1Char('|') + QString::number(dpr), [&] {
    QImage img(tamanho * dpr, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::transparent);
    QPainter m(&img);
    m.setRenderHint(QPainter::Antialiasing);
    desenhar(m);
    m.end();
    return img;
  });
}

// A long strip repeating the model's middle line of pixels: its middle column along its length
// (`deitada`: a strip lying along x, as high as the model) or its middle row (standing along y).
QImage FaixaGuardada(const QString& chave, const QImage& modelo, bool deitada) {
  return Guardada(chave + (deitada ? QStringLiteral("|h|") : QStringLiteral("|v|")) + QString::number(modelo.devicePixelRatio()), [&] {
    const int meio = (deitada ? modelo.width() : modelo.height()) / 2;
    const int comprimento = static_cast<int>(std::ceil(kFaixaSombra * modelo.devicePixelRatio()));
    QImage img(deitada ? QSize(comprimento, modelo.height()) : QSize(modelo.width(), comprimento),
               QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(modelo.devicePixelRatio());
    const auto* m = reinterpret_cast<const QRgb*>(modelo.constBits());
    const qsizetype passoModelo = modelo.bytesPerLine() / sizeof(QRgb);
    for (int y = 0; y < img.height(); ++y) {
      auto* linha = reinterpret_cast<QRgb*>(img.scanLine(y));
      if (deitada)
        std::fill(linha, linha + img.width(), m[y * passoModelo + meio]);
      else
        std::copy(m + meio * passoModelo, m + meio * passoModelo + img.width(), linha);
    }
    return img;
  });
}
}  // namespace

bool ComponentClick(QObject* controle, int ms, std::function<bool()> habilitar) {
  if (!controle) return true;
  auto* w = qobject_cast<QWidget*>(controle);
  // A control that cannot be disabled (an action), or one the screen itself keeps disabled (its
  // handler, reached by a shortcut, says why): a second tap within the delay is refused, and its
  // enabled state stays the screen's.
  if (!w || (!w->isEnabled() && !w->property("kvGuardado").toBool())) {
    const qint64 agora = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count();
    const QVariant antes = controle->property("kvUltimoToque");
    if (antes.isValid() && agora - antes.toLongLong() < ms) return false;
    controle->setProperty("kvUltimoToque", agora);
    return true;
  }
  // Still held by an earlier tap: a shortcut that calls the handler directly does nothing either,
  // also when the handler itself enabled the control again meanwhile.
  if (w->property("kvGuardado").toBool()) return false;
  w->setProperty("kvGuardado", true);
  // Disabling the widget that holds the keyboard (or one holding it inside) would hand the focus to
  // the next widget in the tab chain: a second Enter within the delay would press that one, and a
  // field taking the focus would take the keys typed meanwhile. The focus waits on the nearest
  // ancestor that can hold it instead (the screen still hears the keys) and comes back afterwards.
  QPointer<QWidget> focado = QApplication::focusWidget();
  const bool tinhaFoco = focado && (focado == w || w->isAncestorOf(focado));
  QPointer<QWidget> espera;
  if (tinhaFoco) {
    for (QWidget* a = w->parentWidget(); a; a = a->parentWidget()) {
      if (a->isEnabled() && a->isVisible() && !a->focusProxy()) {
        espera = a;
        break;
      }
      if (a->isWindow()) break;
    }
    if (espera) espera->setFocus(Qt::OtherFocusReason);
  }
  w->setEnabled(false);
  // With no ancestor to wait on, the focus went where the disabling sent it.
  if (tinhaFoco && !espera) espera = QApplication::focusWidget();
  // A main-thread timer does what a thread that sleeps and then enables on the main thread would do;
  // a control gone meanwhile (a screen made for one use) takes its timer with it.
  QTimer::singleShot(std::max(ms, 0), w, [w, tinhaFoco, focado, espera, habilitar = std::move(habilitar)] {
    w->setProperty("kvGuardado", false);
    w->setEnabled(!habilitar || habilitar());
    if (!w->isEnabled()) return;
    // The focus comes back unless the handler put it elsewhere meanwhile.
    if (!tinhaFoco || !focado || !focado->isVisible() || !focado->isEnabled()) return;
    QWidget* agora = QApplication::focusWidget();
    if (agora == espera.data() || agora == nullptr || agora == w->window()) focado->setFocus(Qt::OtherFocusReason);
  });
  return true;
}

bool HabilitadoNaTela(const QWidget* w) {
  if (!w) return false;
  if (w->isEnabled()) return true;
  // Held by the tap guard only: enabled as far as the screen is concerned.
  return w->property("kvGuardado").toBool() && (!w->parentWidget() || w->parentWidget()->isEnabled());
}

void Repolir(QWidget* w) {
  w->style()->unpolish(w);
  w->style()->polish(w);
}

bool MudarEstilo(QWidget* w, const char* propriedade, const QVariant& valor) {
  if (w->property(propriedade) == valor) return false;
  w->setProperty(propriedade, valor);
  if (w->testAttribute(Qt::WA_WState_Polished)) Repolir(w);
  return true;
}

void PintarSombraCartao(QPainter& p, const QRectF& cartao, int aneis, const QColor& cor, double raio, const QRect& coberto) {
  if (aneis < 1 || cartao.width() < 1 || cartao.height() < 1) return;
  const auto aneisInteiros = [&] {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(cor);
    for (int i = aneis; i >= 1; --i) p.drawRoundedRect(cartao.adjusted(-i, -i, i, i), raio + i, raio + i);
    p.restore();
  };
  // The rings are drawn once, around a small card, into a picture kept for the screens' lifetime;
  // each repaint copies its corners and takes its sides from strips made from it (filling rings the
  // size of a screen cost milliseconds per repaint). The middle, under the card, is not copied: the
  // card's opaque ground covers it.
  const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
  const int k = static_cast<int>(std::ceil(raio)) + 2;  // corner part lying inside the card
  const int borda = aneis + k;                           // corner square side
  const int lado = 2 * borda + 1;                        // model picture side (one middle pixel)
  // A card smaller than its four corners has its rings drawn whole (they are small).
  if (cartao.width() + 2 * aneis < 2 * borda || cartao.height() + 2 * aneis < 2 * borda) return aneisInteiros();
  const QString chave = QStringLiteral("sombra|%1|%2|%3").arg(aneis).arg(cor.name(QColor::HexArgb)).arg(raio);
  const QImage img = ModeloGuardado(chave, QSize(lado, lado), dpr, [&](QPainter& m) {
        m.setPen(Qt::NoPen);
        m.setBrush(cor);
        const QRectF modelo(aneis, aneis, lado - 2 * aneis, lado - 2 * aneis);
        for (int i = aneis; i >= 1; --i) m.drawRoundedRect(modelo.adjusted(-i, -i, i, i), raio + i, raio + i);
      });
  const QRectF fora = cartao.adjusted(-aneis, -aneis, aneis, aneis);
  const double b = borda;
  const double meioL = std::max(0.0, fora.width() - 2 * b);
  const double meioA = std::max(0.0, fora.height() - 2 * b);
  // Parts of the model in its own device pixels.
  const auto fonte = [&](double x, double y, double w, double h) { return QRectF(x * dpr, y * dpr, w * dpr, h * dpr); };
  const double l = fora.left(), t = fora.top(), r = fora.right() - b, bt = fora.bottom() - b;
  // Pieces are copied at their own size, each cut to what lies on the device: a piece reaching off
  // it (a card filling its screen has its rings outside) takes the painter's slow path.
  const QPaintDevice* d = p.device();
  const double escala = d->devType() == QInternal::Widget ? 1.0 : dpr;  // a widget gives its size unscaled
  const QRectF naTela = p.worldTransform().inverted().mapRect(QRectF(0, 0, d->width() / escala, d->height() / escala));
  const auto copiar = [&](const QRectF& alvo, const QImage& origem, double x, double y) {
    const QRectF a = alvo & naTela;
    if (a.isEmpty()) return;
    p.drawImage(a, origem, fonte(x + a.left() - alvo.left(), y + a.top() - alvo.top(), a.width(), a.height()));
  };
  // A side runs along a straight edge of the card: what lies under the opaque card is not drawn.
  const auto copiarLado = [&](const QRectF& alvo, const QImage& origem, double x, double y) {
    if (coberto.isEmpty()) return copiar(alvo, origem, x, y);
    for (const QRect& parte : QRegion(alvo.toAlignedRect()).subtracted(QRegion(coberto)))
      if (QRectF(parte) == (QRectF(parte) & alvo))  // whole pixels: copied as they are
        copiar(parte, origem, x + parte.left() - alvo.left(), y + parte.top() - alvo.top());
      else
        return copiar(alvo, origem, x, y);
  };
  p.save();
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  copiar(QRectF(l, t, b, b), img, 0, 0);
  copiar(QRectF(r, t, b, b), img, lado - b, 0);
  copiar(QRectF(l, bt, b, b), img, 0, lado - b);
  copiar(QRectF(r, bt, b, b), img, lado - b, lado - b);
  // The sides come from long strips made once from the picture's middle slices, copied at their own
  // size: stretching a one-pixel slice down a screen-high side on every repaint took half a
  // millisecond per side.
  if (meioL > 0) {
    if (meioL <= kFaixaSombra) {
      const QImage h = FaixaGuardada(chave, img, true);
      copiarLado(QRectF(l + b, t, meioL, b), h, 0, 0);
      copiarLado(QRectF(l + b, bt, meioL, b), h, 0, lado - b);
    } else {
      p.drawImage(QRectF(l + b, t, meioL, b), img, fonte(b, 0, 1, b));
      p.drawImage(QRectF(l + b, bt, meioL, b), img, fonte(b, lado - b, 1, b));
    }
  }
  if (meioA > 0) {
    if (meioA <= kFaixaSombra) {
      const QImage v = FaixaGuardada(chave, img, false);
      copiarLado(QRectF(l, t + b, b, meioA), v, 0, 0);
      copiarLado(QRectF(r, t + b, b, meioA), v, lado - b, 0);
    } else {
      p.drawImage(QRectF(l, t + b, b, meioA), img, fonte(0, b, b, 1));
      p.drawImage(QRectF(r, t + b, b, meioA), img, fonte(lado - b, b, b, 1));
    }
  }
  p.restore();
}

void PintarSombraCartao(QPainter& p, const QRectF& cartao, const TSombra& sombra, const QRect& coberto) {
  PintarSombraCartao(p, cartao, sombra.aneis, QColor(0, 0, 0, sombra.alfa), sombra.raio, coberto);
}

void PrepararSombras(double dpr) {
  QImage img(QSize(240, 240) * dpr, QImage::Format_ARGB32_Premultiplied);
  img.setDevicePixelRatio(dpr);
  QPainter p(&img);
  // A card large enough for the sides to be copied from their strips.
  for (const TSombra& s : {kSombraTela, kSombraAviso, kSombraAguardando}) PintarSombraCartao(p, QRectF(40, 40, 160, 160), s);
}

void PintarFundoCartao(QPainter& p, const QRect& cartao, int raio, const QColor& fundo, const QColor& borda) {
  const int c = raio + 1;  // corner square side
  if (cartao.width() < 2 * c + 1 || cartao.height() < 2 * c + 1) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(borda, 1));
    p.setBrush(fundo);
    p.drawRoundedRect(QRectF(cartao).adjusted(0.5, 0.5, -0.5, -0.5), raio, raio);
    p.restore();
    return;
  }
  const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
  const int lado = 2 * c + 1;
  const QImage img = ModeloGuardado(
      QStringLiteral("fundo|%1|%2|%3").arg(raio).arg(fundo.name(QColor::HexArgb), borda.name(QColor::HexArgb)), QSize(lado, lado), dpr,
      [&](QPainter& m) {
        m.setPen(QPen(borda, 1));
        m.setBrush(fundo);
        m.drawRoundedRect(QRectF(0.5, 0.5, lado - 1, lado - 1), raio, raio);
      });
  const auto fonte = [&](int x, int y) { return QRectF(x * dpr, y * dpr, c * dpr, c * dpr); };
  const int l = cartao.left(), t = cartao.top(), w = cartao.width(), h = cartao.height();
  const int r = l + w - c, b = t + h - c;
  p.save();
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  p.drawImage(QRectF(l, t, c, c), img, fonte(0, 0));
  p.drawImage(QRectF(r, t, c, c), img, fonte(lado - c, 0));
  p.drawImage(QRectF(l, b, c, c), img, fonte(0, lado - c));
  p.drawImage(QRectF(r, b, c, c), img, fonte(lado - c, lado - c));
  // The lines between the corners, and the ground inside them.
  p.fillRect(QRect(l + c, t, w - 2 * c, 1), borda);
  p.fillRect(QRect(l + c, t + h - 1, w - 2 * c, 1), borda);
  p.fillRect(QRect(l, t + c, 1, h - 2 * c), borda);
  p.fillRect(QRect(l + w - 1, t + c, 1, h - 2 * c), borda);
  p.fillRect(QRect(l + c, t + 1, w - 2 * c, h - 2), fundo);
  p.fillRect(QRect(l + 1, t + c, c - 1, h - 2 * c), fundo);
  p.fillRect(QRect(l + w - c, t + c, c - 1, h - 2 * c), fundo);
  p.restore();
}

void PreencherTranslucido(QPainter& p, const QRect& r, const QColor& cor) {
  // Lines of a band: the engine keeps under about a hundred spans on the calling thread, and a clip
  // of a few rectangles side by side gives a span per rectangle on each line.
  constexpr int kLinhasFaixa = 24;
  for (int y = r.top(); y <= r.bottom(); y += kLinhasFaixa)
    p.fillRect(QRect(r.left(), y, r.width(), std::min(kLinhasFaixa, r.bottom() + 1 - y)), cor);
}

void DesenharFora(QWidget* w) {
  QPixmap folha(w->size() * w->devicePixelRatioF());
  folha.setDevicePixelRatio(w->devicePixelRatioF());
  w->render(&folha);
}

double MedirAlturaTexto(const QString& texto, const QFont& fonte, double larguraMaxima) {
  if (texto.isEmpty() || larguraMaxima <= 0) return 0;
  const QFontMetricsF fm(fonte);
  return fm.boundingRect(QRectF(0, 0, larguraMaxima, 50000), Qt::TextWordWrap, texto).height();
}

void AjustarTamanhoAoTexto(QLabel* rotulo, int maior, int menor, int largura, int altura) {
  if (!rotulo) return;
  rotulo->ensurePolished();
  QFont fonte = rotulo->font();
  const bool pixels = fonte.pixelSize() > 0;
  const auto definir = [&](int t) { pixels ? fonte.setPixelSize(t) : fonte.setPointSize(t); };
  int tamanho = maior;
  definir(tamanho);
  const auto cabe = [&] {
    if (altura > 0) {
      // Wrapped between words: every word must fit the width too (a label does not break a word).
      const QFontMetrics fm(fonte);
      for (const QString& palavra : rotulo->text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
        if (fm.horizontalAdvance(palavra) > largura) return false;
      return MedirAlturaTexto(rotulo->text(), fonte, largura) <= altura;
    }
    return QFontMetrics(fonte).horizontalAdvance(rotulo->text()) <= largura;
  };
  while (tamanho > menor && !cabe()) definir(--tamanho);
  static const QRegularExpression kTamanho(QStringLiteral("font-size: *\\d+(pt|px);?"));
  QString estilo = rotulo->styleSheet().remove(kTamanho).trimmed();
  if (!estilo.isEmpty() && !estilo.endsWith(QLatin1Char(';'))) estilo += QLatin1Char(';');
  estilo += QStringLiteral(" font-size: %1%2;").arg(tamanho).arg(QLatin1String(pixels ? "px" : "pt"));
  rotulo->setStyleSheet(estilo.trimmed());
}

double MedirLarguraTexto(const QString& texto, const QFont& fonte) {
  if (texto.isEmpty()) return 0;
  return QFontMetricsF(fonte).horizontalAdvance(texto);
}

TColunasListBox CalcularColunasListBox(double larguraLista, double larguraItem, double espaco) {
  if (larguraLista <= 0) return {};
  int colunas = larguraItem + espaco > 0 ? static_cast<int>(std::floor((larguraLista - espaco) / (larguraItem + espaco))) : 1;
  colunas = std::max(colunas, 1);
  return {colunas, larguraLista / colunas - espaco};
}

TColunasListBox AjustarColunasListBox(QListWidget* lista, double larguraItem, double espaco) {
  if (!lista) return {};
  const int largura = lista->viewport()->width();
  TColunasListBox c = CalcularColunasListBox(largura, larguraItem, espaco);
  if (c.colunas == 0) return c;
  const int altura = lista->gridSize().height() > 0 ? lista->gridSize().height() : static_cast<int>(larguraItem);
  // The list wraps a row as soon as its cells reach the last pixel, so whole cells must leave it free.
  const int celula = std::min(static_cast<int>(std::floor(c.larguraItem + espaco)), (largura - 1) / c.colunas);
  lista->setGridSize(QSize(celula, altura));
  lista->doItemsLayout();
  return c;
}

void RolarListBoxParaUltimoItem(QListWidget* lista) {
  if (!lista || lista->count() == 0) return;
  lista->scrollToItem(lista->item(lista->count() - 1));
}

namespace {
QWidget* Conteudo(QScrollArea* box) { return box ? box->widget() : nullptr; }

// A frame: a screen or a card (a route frame, or a QFrame made here or plain), not one of Qt's own
// controls that happen to draw a frame (a label, a scroll area).
bool EhFrame(QWidget* w) {
  if (dynamic_cast<IRouteFrame*>(w)) return true;
  const QMetaObject* m = w->metaObject();
  while (m && m->className()[0] != 'Q') m = m->superClass();
  return m == &QFrame::staticMetaObject;
}
}  // namespace

void LiberarFramesHorzScrollBox(QScrollArea* box, int indice) {
  QWidget* conteudo = Conteudo(box);
  if (!conteudo) return;
  conteudo->setUpdatesEnabled(false);
  const QList<QWidget*> filhos = conteudo->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
  if (indice < 0) {
    for (auto it = filhos.rbegin(); it != filhos.rend(); ++it)
      if (EhFrame(*it)) delete *it;
  } else if (indice < filhos.size()) {
    delete filhos[indice];
  }
  conteudo->setUpdatesEnabled(true);
}

bool ExisteControleVisivelHorzScrollBox(QScrollArea* box) {
  QWidget* conteudo = Conteudo(box);
  if (!conteudo) return false;
  for (QWidget* w : conteudo->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (!w->isHidden()) return true;
  return false;
}

void DesabilitarAcoes(const QList<QAction*>* acoes) {
  if (!acoes) return;
  for (QAction* a : *acoes)
    if (a) a->setEnabled(false);
}

void HabilitarAcoes(const QList<QAction*>* acoes) {
  if (!acoes) return;
  for (QAction* a : *acoes)
    if (a) a->setEnabled(true);
}

namespace {

// One wheel notch (120 eighths of a degree) is one row; finer wheels add up to a notch.
class TRodaPorLinha : public QObject {
 public:
  TRodaPorLinha(QAbstractScrollArea* area, std::function<int()> passo) : QObject(area), area_(area), passo_(std::move(passo)) {}

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::Wheel) return false;
    auto* w = static_cast<QWheelEvent*>(e);
    const QPoint a = w->angleDelta();
    if (a.isNull()) return false;  // a touchpad's pixel scrolling stays as it is
    const bool vertical = std::abs(a.y()) >= std::abs(a.x());
    QScrollBar* sb = vertical ? area_->verticalScrollBar() : area_->horizontalScrollBar();
    if (!sb || sb->maximum() <= sb->minimum()) {
      // Nothing to scroll this way: a vertical wheel moves a horizontal strip.
      sb = area_->horizontalScrollBar();
      if (!sb || sb->maximum() <= sb->minimum()) return false;
    }
    acumulado_ += vertical ? a.y() : a.x();
    const int entalhes = acumulado_ / 120;
    if (entalhes == 0) return true;
    acumulado_ -= entalhes * 120;
    const int passo = passo_ ? std::max(1, passo_()) : sb->singleStep();
    sb->setValue(sb->value() - entalhes * passo);
    return true;
  }

 private:
  QAbstractScrollArea* area_;
  std::function<int()> passo_;
  int acumulado_ = 0;
};

}  // namespace

QStringList WidgetsForaDaJanela(const QWidget* janela) {
  QStringList r;
  if (!janela) return r;
  const QRect area = janela->rect();
  const auto rolavel = [janela](const QWidget* w) {
    for (const QWidget* p = w->parentWidget(); p && p != janela; p = p->parentWidget())
      if (auto* s = qobject_cast<const QAbstractScrollArea*>(p->parentWidget()); s && s->viewport() == p) return true;
    return false;
  };
  for (const QWidget* w : janela->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(janela) || w->isWindow() || w->width() <= 0 || w->height() <= 0) continue;
    if (qobject_cast<const QAbstractScrollArea*>(w->parentWidget()) || rolavel(w)) continue;
    const QRect g(w->mapTo(janela, QPoint(0, 0)), w->size());
    const QWidget* pai = w->parentWidget();
    const bool dentroDoPai = !pai || pai == janela || QRect(QPoint(0, 0), pai->size()).contains(w->geometry());
    if (area.contains(g) && dentroDoPai) continue;
    r << QStringLiteral("%1 (%2) %3,%4 %5×%6")
             .arg(w->objectName(), QString::fromLatin1(w->metaObject()->className()))
             .arg(g.x())
             .arg(g.y())
             .arg(g.width())
             .arg(g.height());
  }
  return r;
}

void MarcarColuna(QWidget* w, const char* coluna, bool cabecalho) {
  if (!w) return;
  w->setProperty("coluna", QString::fromLatin1(coluna));
  w->setProperty("cabecalhoColuna", cabecalho);
}

void MarcarRolagemHorizontal(QWidget* area) {
  if (area) area->setProperty("rolagemHorizontal", true);
}

void MarcarLinhasInteiras(QWidget* area) {
  if (area) area->setProperty("linhasInteiras", true);
}

namespace {

QString Nome(const QWidget* w) {
  return QStringLiteral("%1 (%2)").arg(w->objectName(), QString::fromLatin1(w->metaObject()->className()));
}

bool Reticencias(const QString& t) {
  return t.endsWith(QChar(0x2026)) || t.endsWith(QLatin1String("..."));
}

// The part of `w` (in its own coordinates) that its ancestors up to `janela` leave in sight sideways.
std::pair<int, int> FaixaVisivel(const QWidget* w, const QWidget* janela) {
  int esq = 0, dir = w->width();
  QPoint desl(0, 0);
  for (const QWidget* p = w; p && p != janela; p = p->parentWidget()) {
    const QWidget* pai = p->parentWidget();
    if (!pai) break;
    desl += p->pos();
    esq = std::max(esq, -desl.x());
    dir = std::min(dir, pai->width() - desl.x());
  }
  return {esq, dir};
}

// Whether `w` lies in the content of a scroll area (below `janela`).
bool DentroDeRolagem(const QWidget* w, const QWidget* janela) {
  for (const QWidget* p = w->parentWidget(); p && p != janela; p = p->parentWidget())
    if (p->objectName() == QLatin1String("qt_scrollarea_viewport")) return true;
  return false;
}

bool Cortado(const QLabel* l, const QWidget* janela) {
  if (l->wordWrap() || l->textFormat() == Qt::RichText || Qt::mightBeRichText(l->text())) return false;
  // A label that shortens its text as it draws it is judged by what it draws.
  const auto* reticente = dynamic_cast<const TRotuloReticencias*>(l);
  const QString t = reticente ? reticente->TextoMostrado() : l->text();
  if (t.trimmed().isEmpty() || t.contains(QLatin1Char('\n')) || Reticencias(t.trimmed())) return false;
  if (!l->pixmap().isNull()) return false;
  const QRect c = l->contentsRect();
  const int texto = l->fontMetrics().horizontalAdvance(t) + 2 * std::max(0, l->margin());
  if (texto > c.width() + 1) return true;
  // Where the text sits in the label, and whether an ancestor hides part of it.
  int x0 = c.left();
  if (l->alignment() & Qt::AlignRight) x0 = c.right() - texto;
  else if (l->alignment() & Qt::AlignHCenter) x0 = c.left() + (c.width() - texto) / 2;
  const auto [esq, dir] = FaixaVisivel(l, janela);
  // A label a scrolled area has moved wholly out of its view is not cut: scrolling reaches it whole.
  if ((x0 + texto <= esq || x0 >= dir) && DentroDeRolagem(l, janela)) return false;
  return x0 < esq - 1 || x0 + texto > dir + 1;
}

// Whether the layout (or one nested in it) places `w`.
bool NoLayout(const QLayout* layout, const QWidget* w) {
  if (!layout) return false;
  for (int i = 0; i < layout->count(); ++i) {
    QLayoutItem* item = layout->itemAt(i);
    if (!item) continue;
    if (item->widget() == w) return true;
    if (item->layout() && NoLayout(item->layout(), w)) return true;
  }
  return false;
}

// Siblings placed by their parent's layout that lie one over the other.
void Cobertos(const QWidget* pai, const QWidget* janela, QStringList& r) {
  const QLayout* layout = pai->layout();
  if (!layout) return;
  QList<const QWidget*> postos;
  for (const QObject* o : pai->children()) {
    const auto* w = qobject_cast<const QWidget*>(o);
    if (w && !w->isWindow() && w->isVisibleTo(janela) && w->width() > 0 && w->height() > 0 && NoLayout(layout, w))
      postos << w;
  }
  for (int i = 0; i < postos.size(); ++i)
    for (int j = i + 1; j < postos.size(); ++j) {
      const QRect comum = postos[i]->geometry().intersected(postos[j]->geometry());
      if (comum.width() > 1 && comum.height() > 1) {
        const QPoint p = pai->mapTo(janela, comum.topLeft());
        r << QStringLiteral("COBERTO %1 %2 %3,%4 %5×%6")
                 .arg(Nome(postos[i]), Nome(postos[j]))
                 .arg(p.x())
                 .arg(p.y())
                 .arg(comum.width())
                 .arg(comum.height());
      }
    }
}

// The rows of a marked area that its edge cuts.
void Parciais(const QAbstractScrollArea* area, const QWidget* janela, QStringList& r) {
  const auto* rolagem = qobject_cast<const QScrollArea*>(area);
  const QWidget* conteudo = rolagem ? rolagem->widget() : nullptr;
  if (!conteudo) return;
  const QRect vista = area->viewport()->rect();
  for (const QObject* o : conteudo->children()) {
    const auto* w = qobject_cast<const QWidget*>(o);
    if (!w || w->isWindow() || !w->isVisibleTo(janela) || w->width() <= 0 || w->height() <= 0) continue;
    const QRect g(w->mapTo(area->viewport(), QPoint(0, 0)), w->size());
    if (g.intersects(vista) && !vista.contains(g)) r << QStringLiteral("PARCIAL %1 %2").arg(Nome(area), Nome(w));
  }
}

}  // namespace

QStringList ProblemasDeTela(const QWidget* janela) {
  QStringList r;
  if (!janela) return r;
  const auto visivel = [janela](const QWidget* w) {
    return w->isVisibleTo(janela) && !w->isWindow() && w->width() > 0 && w->height() > 0;
  };
  QHash<QString, QList<const QWidget*>> celulas;
  QList<const QWidget*> cabecalhos;
  Cobertos(janela, janela, r);
  for (const QWidget* w : janela->findChildren<QWidget*>()) {
    if (!visivel(w)) continue;
    if (auto* a = qobject_cast<const QAbstractScrollArea*>(w)) {
      if (a->horizontalScrollBar()->isVisibleTo(janela) && a->horizontalScrollBar()->maximum() > 0 &&
          !a->property("rolagemHorizontal").toBool())
        r << QStringLiteral("ROLAGEM %1").arg(Nome(w));
      if (a->property("linhasInteiras").toBool()) Parciais(a, janela, r);
    }
    Cobertos(w, janela, r);
    if (auto* l = qobject_cast<const QLabel*>(w); l && Cortado(l, janela))
      r << QStringLiteral("CORTADO %1 %2").arg(Nome(w), l->text());
    const QString coluna = w->property("coluna").toString();
    if (!coluna.isEmpty()) {
      if (w->property("cabecalhoColuna").toBool())
        cabecalhos << w;
      else
        celulas[coluna] << w;
    }
  }
  for (const QWidget* h : cabecalhos) {
    const QString coluna = h->property("coluna").toString();
    const QList<const QWidget*> lista = celulas.value(coluna);
    if (lista.isEmpty()) continue;
    // The cell nearest the header (the first row).
    const QWidget* cel = *std::min_element(lista.begin(), lista.end(), [janela](const QWidget* a, const QWidget* b) {
      return a->mapTo(janela, QPoint(0, 0)).y() < b->mapTo(janela, QPoint(0, 0)).y();
    });
    const auto* hl = qobject_cast<const QLabel*>(h);
    const bool direita = hl && (hl->alignment() & Qt::AlignRight);
    const int xh = h->mapTo(janela, QPoint(direita ? h->width() : 0, 0)).x();
    const int xc = cel->mapTo(janela, QPoint(direita ? cel->width() : 0, 0)).x();
    if (std::abs(xh - xc) > 6) r << QStringLiteral("COLUNA %1 %2").arg(coluna).arg(xc - xh);
  }
  return r;
}

void RolagemPorToque(QAbstractScrollArea* area, std::function<int()> passoLinha) {
  if (!area) return;
  QWidget* vp = area->viewport();
  QScroller::grabGesture(vp, QScroller::TouchGesture);
  QScrollerProperties p = QScroller::scroller(vp)->scrollerProperties();
  p.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy, QScrollerProperties::OvershootAlwaysOff);
  p.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy, QScrollerProperties::OvershootAlwaysOff);
  QScroller::scroller(vp)->setScrollerProperties(p);
  vp->installEventFilter(new TRodaPorLinha(area, std::move(passoLinha)));
}

namespace {

// Draws a search field's prompt broken over lines when it is wider than the field (DicaInteira).
class TDicaInteira : public QObject {
 public:
  explicit TDicaInteira(QLineEdit* campo) : QObject(campo), FCampo(campo), FDica(campo->placeholderText()) {
    FRotulo = new QLabel(campo);
    FRotulo->setObjectName(QStringLiteral("dicaInteira"));
    FRotulo->setWordWrap(true);
    FRotulo->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    FRotulo->setAttribute(Qt::WA_TransparentForMouseEvents);
    FRotulo->hide();
    campo->installEventFilter(this);
    connect(campo, &QLineEdit::textChanged, this, [this] { Atualizar(); });
    Atualizar();
  }

  bool eventFilter(QObject*, QEvent* e) override {
    switch (e->type()) {
      case QEvent::Resize:
      case QEvent::Show:
      case QEvent::FontChange:
      case QEvent::StyleChange:
      case QEvent::PaletteChange:
      case QEvent::Polish:
        Atualizar();
        break;
      default:
        break;
    }
    return false;
  }

 private:
  // Where the field draws its text (as QLineEdit lays it out: the style's contents, the text margins,
  // then 2 pixels at the sides and 1 above and below).
  QRect AreaTexto() const {
    QStyleOptionFrame opt;
    opt.initFrom(FCampo);
    opt.rect = FCampo->rect();
    opt.lineWidth = FCampo->hasFrame() ? FCampo->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, FCampo) : 0;
    opt.midLineWidth = 0;
    opt.state |= QStyle::State_Sunken;
    QRect r = FCampo->style()->subElementRect(QStyle::SE_LineEditContents, &opt, FCampo);
    r = r.marginsRemoved(FCampo->textMargins());
    return r.adjusted(2, 1, -2, -1);
  }

  void Atualizar() {
    if (FOcupado) return;
    FOcupado = true;
    const QString atual = FCampo->placeholderText();
    if (!atual.isEmpty()) FDica = atual;
    const QRect area = AreaTexto();
    QFont fonte = FCampo->font();
    const bool cabe = FDica.isEmpty() || QFontMetrics(fonte).horizontalAdvance(FDica) <= area.width();
    if (!FCampo->text().isEmpty() || cabe || area.width() <= 0 || area.height() <= 0) {
      FRotulo->hide();
      if (FCampo->placeholderText() != FDica) FCampo->setPlaceholderText(FDica);
    } else {
      // The field's size first, smaller until the lines fit its height (8 points at least).
      const bool pontos = fonte.pointSize() > 0;
      int tamanho = pontos ? fonte.pointSize() : std::max(1, fonte.pixelSize());
      const int minimo = pontos ? 8 : 11;
      const auto altura = [&](int t) {
        QFont f = fonte;
        if (pontos)
          f.setPointSize(t);
        else
          f.setPixelSize(t);
        return QFontMetrics(f).boundingRect(QRect(0, 0, area.width(), 100000), Qt::TextWordWrap, FDica).height();
      };
      while (tamanho > minimo && altura(tamanho) > area.height()) --tamanho;
      const QColor cor = FCampo->palette().color(QPalette::PlaceholderText);
      FRotulo->setStyleSheet(QStringLiteral("background:transparent;border:none;padding:0;margin:0;color:%1;font-size:%2%3;")
                                 .arg(cor.name(QColor::HexArgb))
                                 .arg(tamanho)
                                 .arg(pontos ? QStringLiteral("pt") : QStringLiteral("px")));
      FRotulo->setText(FDica);
      FRotulo->setGeometry(area);
      if (!FCampo->placeholderText().isEmpty()) FCampo->setPlaceholderText(QString());
      FRotulo->show();
    }
    FOcupado = false;
  }

  QLineEdit* FCampo;
  QLabel* FRotulo = nullptr;
  QString FDica;
  bool FOcupado = false;
};

}  // namespace

void DicaInteira(QLineEdit* campo) {
  if (!campo || campo->findChild<QLabel*>(QStringLiteral("dicaInteira"), Qt::FindDirectChildrenOnly)) return;
  new TDicaInteira(campo);
}

QString QuebrarPalavrasLongas(const QString& texto, const QFontMetrics& fm, int largura) {
  if (largura <= 0) return texto;
  QString r;
  r.reserve(texto.size());
  QString palavra;
  const auto fechar = [&] {
    if (fm.horizontalAdvance(palavra) <= largura) {
      r += palavra;
    } else {
      QString pedaco;
      for (const QChar c : palavra) {
        if (!pedaco.isEmpty() && fm.horizontalAdvance(pedaco + c) > largura) {
          r += pedaco + QChar(0x200B);
          pedaco.clear();
        }
        pedaco += c;
      }
      r += pedaco;
    }
    palavra.clear();
  };
  for (const QChar c : texto) {
    if (c.isSpace()) {
      fechar();
      r += c;
    } else {
      palavra += c;
    }
  }
  fechar();
  return r;
}

QString QuebrarElidindo(const QString& texto, const QFontMetrics& fm, int largura, int linhas) {
  largura = std::max(0, largura);
  QStringList feitas;
  QString atual;
  for (const QString& palavra : texto.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    const QString junto = atual.isEmpty() ? palavra : atual + QLatin1Char(' ') + palavra;
    // Measured as elidedText measures it below: a line that fits here must not end in "…" there
    // ("Amendoim Japonês D… 150g").
    if (atual.isEmpty() || fm.elidedText(junto, Qt::ElideRight, largura) == junto) {
      atual = junto;
    } else {
      feitas << atual;
      atual = palavra;
    }
  }
  if (!atual.isEmpty()) feitas << atual;
  linhas = std::max(1, linhas);
  if (feitas.size() > linhas) {
    const QString resto = feitas.mid(linhas - 1).join(QLatin1Char(' '));
    feitas = feitas.mid(0, linhas - 1);
    // Cut where the line is full, so that the ellipsis shows that more follows.
    QString cortado = fm.elidedText(resto, Qt::ElideRight, largura);
    if (cortado == resto) cortado += QChar(0x2026);
    feitas << cortado;
  }
  for (QString& l : feitas) l = fm.elidedText(l, Qt::ElideRight, largura);
  return feitas.join(QLatin1Char('\n'));
}

TRotuloElidido::TRotuloElidido(QWidget* parent, int linhas) : QLabel(parent), FLinhas(std::max(1, linhas)) {
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  setWordWrap(false);
}

void TRotuloElidido::SetTextoCompleto(const QString& texto) {
  FTexto = texto;
  Ajustar();
}

QSize TRotuloElidido::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

void TRotuloElidido::SetAlturaPelaLargura(bool sim) {
  FAlturaPelaLargura = sim;
  updateGeometry();
}

bool TRotuloElidido::hasHeightForWidth() const { return FLinhas > 1 && FAlturaPelaLargura; }

int TRotuloElidido::heightForWidth(int largura) const {
  if (!hasHeightForWidth()) return QLabel::heightForWidth(largura);
  const QMargins m = contentsMargins();
  const int folga = m.left() + m.right() + 2 * margin() + (indent() > 0 ? indent() : 0);
  const QString linhas = QuebrarElidindo(FTexto, fontMetrics(), std::max(0, largura - folga), FLinhas);
  return fontMetrics().size(0, linhas.isEmpty() ? QStringLiteral(" ") : linhas).height() + m.top() + m.bottom() + 2 * margin();
}

void TRotuloElidido::resizeEvent(QResizeEvent* e) {
  QLabel::resizeEvent(e);
  Ajustar();
}

void TRotuloElidido::changeEvent(QEvent* e) {
  QLabel::changeEvent(e);
  // The style sheet sets the font after construction.
  if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange) Ajustar();
}

void TRotuloElidido::Ajustar() {
  const int largura = contentsRect().width() - 2 * margin() - (indent() > 0 ? indent() : 0);
  const QString mostrado = FLinhas == 1 ? fontMetrics().elidedText(FTexto, Qt::ElideRight, std::max(0, largura))
                                         : QuebrarElidindo(FTexto, fontMetrics(), largura, FLinhas);
  if (text() != mostrado) setText(mostrado);
  const bool inteiro = FLinhas == 1 ? mostrado == FTexto
                                    : QString(mostrado).replace(QLatin1Char('\n'), QLatin1Char(' ')) == FTexto.simplified();
  setToolTip(inteiro ? QString() : FTexto);
}

TRotuloReticencias::TRotuloReticencias(const QString& texto, QWidget* parent) : QLabel(texto, parent) {
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  setWordWrap(false);
}

QSize TRotuloReticencias::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

QString TRotuloReticencias::TextoMostrado() const {
  const int largura = contentsRect().width() - 2 * margin() - (indent() > 0 ? indent() : 0);
  return fontMetrics().elidedText(text(), Qt::ElideRight, std::max(0, largura));
}

void TRotuloReticencias::paintEvent(QPaintEvent* e) {
  const QString mostrado = TextoMostrado();
  if (mostrado == text()) {
    QLabel::paintEvent(e);
    return;
  }
  // The frame and the style sheet's background as QLabel draws them, then the shortened text.
  QFrame::paintEvent(e);
  QPainter p(this);
  const QRect r = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
  style()->drawItemText(&p, r, QStyle::visualAlignment(layoutDirection(), alignment()), palette(), isEnabled(),
                        mostrado, foregroundRole());
}

}  // namespace kv::shell
