// Screenshots of the charge screens at the counter's sizes, into build/artifacts/screenshots/
// cobranca-<name>-<w>x<h>.png, failing on a visible widget that lies outside the window.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QImage>
#include <QTest>
#include <QWidget>

#include "shell/screens/frm_background.h"
#include "shell/screens/programa.h"
#include "support/test_env.h"

namespace kv::payment::test {

// Every visible descendant of `alvo` inside `janela`'s rectangle.
inline void DentroDaJanela(QWidget& janela, QWidget& alvo, const QString& nome) {
  const QRect area = janela.rect();
  for (QWidget* w : alvo.findChildren<QWidget*>()) {
    if (!w->isVisibleTo(&janela) || w->isWindow()) continue;
    const QRect r(w->mapTo(&janela, QPoint(0, 0)), w->size());
    EXPECT_TRUE(area.contains(r)) << nome.toStdString() << ": " << w->metaObject()->className() << " "
                                  << w->objectName().toStdString() << " outside the window at " << janela.width()
                                  << "x" << janela.height();
  }
}

inline void SalvarImagem(const QImage& img, const QString& nome, const QSize& t) {
  const QString pasta = QString::fromStdString(kv::test::BinaryPath("artifacts/screenshots"));
  QDir().mkpath(pasta);
  ASSERT_TRUE(img.save(QStringLiteral("%1/cobranca-%2-%3x%4.png").arg(pasta, nome).arg(t.width()).arg(t.height())));
}

// The program's look (its style sheet), once.
inline void EstiloPrograma() {
  static bool feito = false;
  if (feito) return;
  feito = true;
  kv::shell::AplicarEstiloPrograma(*qApp);
}

// The window at 1024×768, 1366×768 and 1920×1080 with the overlay over it. At 1024 the screen that
// holds the overlay shares the width with the main window's side menu: it is drawn twice, beside the
// menu open and beside it folded ("-menu-aberto", "-menu-fechado"), with the menu's band in grey.
inline void CapturarSobreposicao(QWidget& janela, QWidget& alvo, const QString& nome) {
  EstiloPrograma();
  struct Vista {
    QSize tela;
    int menu;  // the side menu's width beside the screen, 0 for none
    QString sufixo;
  };
  const Vista vistas[] = {{QSize(1024, 768), kv::shell::TFrmBackGround::kMenuLargura, QStringLiteral("-menu-aberto")},
                          {QSize(1024, 768), kv::shell::TFrmBackGround::kMenuRecolhido, QStringLiteral("-menu-fechado")},
                          {QSize(1366, 768), 0, QString()},
                          {QSize(1920, 1080), 0, QString()}};
  for (const Vista& v : vistas) {
    janela.resize(v.tela.width() - v.menu, v.tela.height());
    // The overlay fills its layer as it opens (the counter's window keeps its size meanwhile).
    if (alvo.parentWidget() == &janela) alvo.setGeometry(janela.rect());
    QTest::qWait(80);
    DentroDaJanela(janela, alvo, nome + v.sufixo);
    QImage img(v.tela, QImage::Format_ARGB32);
    img.fill(QColor(0x37, 0x41, 0x51));
    QPainter p(&img);
    p.drawImage(QPoint(v.menu, 0), janela.grab().toImage());
    p.end();
    SalvarImagem(img, nome + v.sufixo, v.tela);
  }
  janela.resize(1366, 768);
}

// A dialog window as it shows (its own size, centred over the window at each size).
inline void CapturarDialogo(QWidget& janela, QWidget& dialogo, const QString& nome) {
  EstiloPrograma();
  for (const QSize t : {QSize(1024, 768), QSize(1366, 768), QSize(1920, 1080)}) {
    janela.resize(t);
    QTest::qWait(60);
    DentroDaJanela(dialogo, dialogo, nome);
    QImage fundo = janela.grab().toImage();
    QPainter p(&fundo);
    p.fillRect(fundo.rect(), QColor(0, 0, 0, 0x80));
    const QImage d = dialogo.grab().toImage();
    p.drawImage(QPoint((fundo.width() - d.width()) / 2, (fundo.height() - d.height()) / 2), d);
    p.end();
    SalvarImagem(fundo, nome, t);
  }
}

}  // namespace kv::payment::test
