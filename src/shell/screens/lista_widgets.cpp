/*
 * Turns the visible widgets into tab-separated text and saves it when a request file appears. A
 * timer owned by the window polls the folder, and each request makes one pass: ListaWidgets walks
 * the windows, Listar walks the children of one window, and Linha formats one widget with the text
 * TextoDe finds. Nothing is kept between passes, so each list describes the screen at that moment.
 */
#include "shell/screens/lista_widgets.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSaveFile>
#include <QTimer>
#include <QWidget>

#include "shell/screens/util_telas.h"

namespace kv::shell {

namespace {

QString TextoDe(const QWidget* w) {
  QString t;
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) {
    t = b->text();
    // A button whose caption is drawn by a child label: that label's text, else its accessible name.
    if (t.isEmpty()) {
      for (const QLabel* l : b->findChildren<const QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        if (!l->text().isEmpty() && l->isVisibleTo(b)) {
          t = l->text();
          break;
        }
    }
    if (t.isEmpty()) t = b->accessibleName();
  } else if (auto* l = qobject_cast<const QLabel*>(w)) {
    t = l->text();
  } else if (auto* e = qobject_cast<const QLineEdit*>(w)) {
    t = e->text();
  } else if (auto* c = qobject_cast<const QComboBox*>(w)) {
    t = c->currentText();
  }
  // Tabs separate the columns and a line break ends the record, so a caption "A<tab>B" is listed
  // as "A B" and the column count holds.
  t.replace(QLatin1Char('\t'), QLatin1Char(' '));
  t.replace(QLatin1Char('\n'), QLatin1Char(' '));
  t.replace(QLatin1Char('\r'), QLatin1Char(' '));
  return t;
}

QString Linha(int janela, const QWidget* w) {
  const QPoint p = w->mapToGlobal(QPoint(0, 0));
  // The caption is filled in last: a "%5" inside it stays as text, since no later arg call can
  // take it for a place marker.
  return QStringLiteral("W\t%1\t%2\t%3\t%4\t%5\t%6\t%7\t%8\t%9\n")
      .arg(janela)
      .arg(w->objectName(), QString::fromLatin1(w->metaObject()->className()))
      .arg(p.x())
      .arg(p.y())
      .arg(w->width())
      .arg(w->height())
      .arg(w->isEnabled() ? 1 : 0)
      .arg(TextoDe(w));
}

void Listar(QString& r, int indice, const QWidget* janela) {
  r += Linha(indice, janela);
  for (const QWidget* w : janela->findChildren<QWidget*>()) {
    // A child that is a window of its own is skipped here, because ListaWidgets lists it under its
    // own number.
    if (w->isWindow() || !w->isVisible() || w->width() <= 0 || w->height() <= 0) continue;
    r += Linha(indice, w);
  }
}

}  // namespace

QString ListaWidgets(const QWidget* janela) {
  QString r;
  if (janela && janela->isVisible()) Listar(r, 0, janela);
  int indice = 1;
  for (const QWidget* w : QApplication::topLevelWidgets()) {
    // The number advances only for listed windows, so hidden ones leave no gap; a window's number
    // can differ from one list to the next.
    if (w == janela || !w->isVisible()) continue;
    Listar(r, indice++, w);
  }
  if (const QWidget* f = QApplication::focusWidget())
    r += QStringLiteral("FOCO\t%1\t%2\t%3\n").arg(f->objectName(), QString::fromLatin1(f->metaObject()->className()), TextoDe(f));
  for (const QString& fora : WidgetsForaDaJanela(janela)) r += QStringLiteral("FORA\t%1\n").arg(fora);
  for (const QString& p : ProblemasDeTela(janela)) r += QStringLiteral("PROBLEMA\t%1\n").arg(p);
  r += QStringLiteral("FIM\n");
  return r;
}

void IniciarListaWidgets(QWidget* janela) {
  const QString pasta = qEnvironmentVariable("KORVESSA_LISTA_WIDGETS");
  if (pasta.isEmpty() || !janela) return;
  QDir().mkpath(pasta);
  auto* timer = new QTimer(janela);
  QObject::connect(timer, &QTimer::timeout, janela, [pasta, janela] {
    const QString pedido = pasta + QStringLiteral("/pedido");
    if (!QFile::exists(pedido)) return;
    // Removed before the list is built, so a request made during the writing is kept for the next
    // tick.
    QFile::remove(pedido);
    QSaveFile f(pasta + QStringLiteral("/widgets.txt"));
    if (!f.open(QIODevice::WriteOnly)) return;
    f.write(ListaWidgets(janela).toUtf8());
    f.commit();
  });
  timer->start(100);
}

}  // namespace kv::shell
