// Screen helpers: text measures, the grid of a list, and a strip of cards.
#include <gtest/gtest.h>

#include <algorithm>

#include <QAction>
#include <QElapsedTimer>
#include <QFrame>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <QRegularExpression>
#include <QTime>

#include "shell/screens/card_pai.h"
#include "shell/screens/filtro_pai.h"
#include "shell/screens/frm_pai.h"
#include "shell/screens/lista_widgets.h"
#include "shell/screens/programa.h"
#include "shell/screens/suporte_screen.h"
#include "shell/screens/util_telas.h"

using namespace kv::shell;

TEST(UtilTelas, TextGrowsTallerWhenItWraps) {
  QFont f(QStringLiteral("Liberation Sans"), 12);
  const QString texto = QStringLiteral("X-Burguer com bacon, ovo, queijo extra e molho da casa");
  const double umaLinha = MedirAlturaTexto(QStringLiteral("X"), f, 1000);
  EXPECT_GT(umaLinha, 0);
  EXPECT_NEAR(MedirAlturaTexto(texto, f, 10000), umaLinha, 0.5);
  EXPECT_GT(MedirAlturaTexto(texto, f, 120), 2.5 * umaLinha);
  EXPECT_GT(MedirLarguraTexto(texto, f), MedirLarguraTexto(QStringLiteral("X-Burguer"), f));
  EXPECT_EQ(MedirAlturaTexto(QString(), f, 100), 0);
  EXPECT_EQ(MedirLarguraTexto(QString(), f), 0);
}

TEST(UtilTelas, ListColumns) {
  struct Caso { double lista, item, espaco; int colunas; double largura; };
  for (const Caso& c : {Caso{500, 150, 10, 3, 156.667}, Caso{100, 150, 10, 1, 90}, Caso{0, 150, 10, 0, 0},
                        Caso{1366, 200, 8, 6, 219.667}}) {
    TColunasListBox r = CalcularColunasListBox(c.lista, c.item, c.espaco);
    EXPECT_EQ(r.colunas, c.colunas) << c.lista;
    EXPECT_NEAR(r.larguraItem, c.largura, 0.001) << c.lista;
  }
  EXPECT_EQ(AjustarColunasListBox(nullptr, 150, 10).colunas, 0);
  QListWidget lista;
  lista.setViewMode(QListView::IconMode);
  lista.resize(520, 300);
  lista.show();
  for (int i = 0; i < 40; ++i) lista.addItem(QString::number(i));
  TColunasListBox r = AjustarColunasListBox(&lista, 150, 10);
  EXPECT_GE(r.colunas, 3);
  EXPECT_LE(lista.gridSize().width(), static_cast<int>(r.larguraItem + 10));
  // The items really stand in that many columns: the last of the first row shares its top.
  for (int largura : {500, 520, 487, 470}) {
    lista.resize(largura, 300);
    QApplication::processEvents();
    r = AjustarColunasListBox(&lista, 150, 8);
    ASSERT_GE(r.colunas, 2) << largura;
    QApplication::processEvents();
    EXPECT_EQ(lista.visualItemRect(lista.item(r.colunas - 1)).top(), lista.visualItemRect(lista.item(0)).top()) << largura;
    EXPECT_GT(lista.visualItemRect(lista.item(r.colunas)).top(), lista.visualItemRect(lista.item(0)).top()) << largura;
  }
  RolarListBoxParaUltimoItem(&lista);
  EXPECT_GT(lista.verticalScrollBar()->value(), 0);
  RolarListBoxParaUltimoItem(nullptr);
}

TEST(UtilTelas, StripOfCards) {
  QScrollArea box;
  auto* conteudo = new QWidget;
  auto* linha = new QHBoxLayout(conteudo);
  // Four cards (frames holding a label) and, between them, a caption and a button that are no frames.
  QStringList liberados;
  auto cartao = [&](const QString& nome) {
    auto* f = new QFrame(conteudo);
    f->setObjectName(nome);
    new QLabel(nome, f);
    QObject::connect(f, &QObject::destroyed, [&liberados, nome] { liberados << nome; });
    linha->addWidget(f);
  };
  cartao("c0");
  cartao("c1");
  auto* legenda = new QLabel("legenda", conteudo);
  linha->addWidget(legenda);
  cartao("c2");
  auto* botao = new QPushButton("mais", conteudo);
  linha->addWidget(botao);
  cartao("c3");
  box.setWidget(conteudo);
  EXPECT_TRUE(ExisteControleVisivelHorzScrollBox(&box));
  LiberarFramesHorzScrollBox(&box, 1);  // by index: whatever child stands there
  EXPECT_EQ(liberados, QStringList{"c1"});
  for (QWidget* w : conteudo->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) w->hide();
  EXPECT_FALSE(ExisteControleVisivelHorzScrollBox(&box));
  QPointer<QLabel> ficaLegenda(legenda);
  QPointer<QPushButton> ficaBotao(botao);
  LiberarFramesHorzScrollBox(&box, -1);
  EXPECT_EQ(liberados, (QStringList{"c1", "c3", "c2", "c0"}));  // the frames, last first
  EXPECT_TRUE(conteudo->findChildren<QFrame*>(QString(), Qt::FindDirectChildrenOnly).size() == 1 && ficaLegenda);
  EXPECT_TRUE(ficaBotao);
  LiberarFramesHorzScrollBox(nullptr, -1);
  EXPECT_FALSE(ExisteControleVisivelHorzScrollBox(nullptr));

  QAction a, b;
  QList<QAction*> acoes{&a, &b};
  DesabilitarAcoes(&acoes);
  EXPECT_FALSE(a.isEnabled() || b.isEnabled());
  HabilitarAcoes(&acoes);
  EXPECT_TRUE(a.isEnabled() && b.isEnabled());
  DesabilitarAcoes(nullptr);
}

// A label too narrow for its text ends in "…" and offers the whole text as its hint; given room again
// (or a text that fits) it shows everything and drops the hint.
TEST(UtilTelas, NarrowLabelEndsInAnEllipsisAndKeepsTheWholeTextAsHint) {
  const QString longo = QStringLiteral("juliana.paes.moreira.da.silva@mercadoexemplo.com.br");
  QWidget pai;
  pai.resize(800, 60);
  auto* l = new kv::shell::TRotuloElidido(&pai);
  pai.show();
  l->SetTextoCompleto(longo);
  l->resize(120, 30);
  EXPECT_TRUE(l->text().endsWith(QChar(0x2026))) << l->text().toStdString();
  EXPECT_TRUE(longo.startsWith(l->text().chopped(1)));
  EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), 120);
  EXPECT_EQ(l->toolTip(), longo);
  EXPECT_EQ(l->TextoCompleto(), longo);
  // Its column is never pushed wider by the text.
  EXPECT_EQ(l->minimumSizeHint().width(), 0);

  l->resize(l->fontMetrics().horizontalAdvance(longo) + 20, 30);
  EXPECT_EQ(l->text(), longo);
  EXPECT_TRUE(l->toolTip().isEmpty());

  l->resize(120, 30);
  l->SetTextoCompleto(QStringLiteral("a@b.br"));
  EXPECT_EQ(l->text(), QStringLiteral("a@b.br"));
  EXPECT_TRUE(l->toolTip().isEmpty());
}

// A label of two lines breaks its text between words; what still does not fit (a word wider than a
// line, or a third line) ends in "…" and the whole text becomes the hint. No line is ever wider
// than the label.
TEST(UtilTelas, TwoLineLabelBreaksBetweenWordsAndElidesWhatDoesNotFit) {
  QWidget pai;
  pai.resize(800, 100);
  auto* l = new TRotuloElidido(&pai, 2);
  QFont f(QStringLiteral("Liberation Sans"), 12);
  f.setBold(true);
  l->setFont(f);
  pai.show();
  const QFontMetrics fm(f);
  const auto larg = [&](const char* t) { return fm.horizontalAdvance(QString::fromUtf8(t)) + 2; };
  struct Caso {
    const char* texto;
    int largura;
    const char* esperado;  // nullptr: cut, checked by its ellipsis and the hint
  };
  const Caso casos[] = {
      {"Dinheiro", larg("Dinheiro"), "Dinheiro"},
      {"Cartão de Débito", larg("Cartão de"), "Cartão de\nDébito"},
      {"Cartão de Crédito (manual)", larg("Cartão de Crédito"), "Cartão de Crédito\n(manual)"},
      {"Cartão de Crédito (manual)", larg("Cartão de"), nullptr},  // a third line would be needed
      {"Transferência Bancária", larg("Transf"), nullptr},         // words wider than the label
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(c.texto) + " @" + std::to_string(c.largura));
    l->resize(c.largura, 60);
    l->SetTextoCompleto(QString::fromUtf8(c.texto));
    const QStringList linhas = l->text().split(QLatin1Char('\n'));
    EXPECT_LE(linhas.size(), 2);
    for (const QString& linha : linhas) EXPECT_LE(fm.horizontalAdvance(linha), c.largura) << linha.toStdString();
    if (c.esperado) {
      EXPECT_EQ(l->text(), QString::fromUtf8(c.esperado));
      EXPECT_TRUE(l->toolTip().isEmpty());
    } else {
      EXPECT_TRUE(l->text().contains(QChar(0x2026))) << l->text().toStdString();
      EXPECT_EQ(l->toolTip(), QString::fromUtf8(c.texto));
    }
  }
  EXPECT_EQ(QuebrarElidindo(QString(), fm, 100, 2), QString());
  // With room for every line, no line ends in "…" at any width the words fit, however the font rounds.
  const QString nome = QStringLiteral("Amendoim Japonês Dori 150g");
  int maiorPalavra = 0;
  for (const QString& p : nome.split(QLatin1Char(' '))) maiorPalavra = std::max(maiorPalavra, fm.horizontalAdvance(p) + 1);
  for (int largura = maiorPalavra; largura < fm.horizontalAdvance(nome) + 4; ++largura) {
    const QString r = QuebrarElidindo(nome, fm, largura, 4);
    EXPECT_FALSE(r.contains(QChar(0x2026))) << largura << ": " << r.toStdString();
    EXPECT_EQ(QString(r).replace(QLatin1Char('\n'), QLatin1Char(' ')), nome) << largura;
  }
}

// The counter's search prompt in the field it has at 1024x768 with the side menu open: wider than the
// field, it is drawn whole over the field's lines instead of cut at the edge; typed text hides it, and a
// field wide enough gives the prompt back to the field itself.
TEST(UtilTelas, ASearchPromptWiderThanItsFieldIsDrawnWholeOverTwoLines) {
  QWidget pai;
  auto* campo = new QLineEdit(&pai);
  QFont f = campo->font();
  f.setPointSize(16);
  campo->setFont(f);
  const QString dica = QStringLiteral("Passe o leitor ou busque o produto pelo nome ou código (\"2*código\" insere 2 itens)");
  campo->setPlaceholderText(dica);
  campo->setGeometry(0, 0, 560, 48);
  DicaInteira(campo);
  pai.resize(1400, 100);
  pai.show();
  auto* rotulo = campo->findChild<QLabel*>(QStringLiteral("dicaInteira"));
  ASSERT_TRUE(rotulo);
  ASSERT_GT(QFontMetrics(campo->font()).horizontalAdvance(dica), campo->width());  // cut on one line
  EXPECT_TRUE(rotulo->isVisible());
  EXPECT_EQ(rotulo->text(), dica);
  EXPECT_TRUE(campo->placeholderText().isEmpty());  // not drawn twice
  EXPECT_TRUE(campo->rect().contains(rotulo->geometry()));
  EXPECT_LE(rotulo->heightForWidth(rotulo->width()), rotulo->height());
  for (const QString& palavra : dica.split(QLatin1Char(' ')))
    EXPECT_LE(rotulo->fontMetrics().horizontalAdvance(palavra), rotulo->width());

  campo->setText(QStringLiteral("789"));
  EXPECT_FALSE(rotulo->isVisible());
  campo->clear();
  EXPECT_TRUE(rotulo->isVisible());

  campo->resize(1300, 48);
  EXPECT_FALSE(rotulo->isVisible());
  EXPECT_EQ(campo->placeholderText(), dica);
}

// What a script driving the program reads: the visible widgets with their screen place and text (a
// hidden one not), the focus, and a widget past the window's edge.
TEST(UtilTelas, TheWidgetListHasVisibleWidgetsTheFocusAndWhatLiesOutside) {
  QWidget janela;
  janela.resize(300, 200);
  auto* botao = new QPushButton(QStringLiteral("Cart\u00e3o de D\u00e9bito"), &janela);
  botao->setObjectName(QStringLiteral("btnDebito"));
  botao->setGeometry(10, 20, 100, 40);
  auto* campo = new QLineEdit(QStringLiteral("linha\tcom tab"), &janela);
  campo->setObjectName(QStringLiteral("edtValor"));
  campo->setGeometry(10, 70, 100, 30);
  auto* oculto = new QLabel(QStringLiteral("oculto"), &janela);
  oculto->setObjectName(QStringLiteral("lblOculto"));
  oculto->hide();
  auto* fora = new QLabel(QStringLiteral("fora"), &janela);
  fora->setObjectName(QStringLiteral("lblFora"));
  fora->setGeometry(250, 20, 100, 20);
  janela.show();
  campo->setFocus();
  QApplication::processEvents();
  const QStringList linhas = ListaWidgets(&janela).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  const QPoint p = botao->mapToGlobal(QPoint(0, 0));
  EXPECT_TRUE(linhas.contains(QStringLiteral("W\t0\tbtnDebito\tQPushButton\t%1\t%2\t100\t40\t1\tCart\u00e3o de D\u00e9bito")
                                  .arg(p.x())
                                  .arg(p.y())))
      << linhas.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(std::any_of(linhas.begin(), linhas.end(), [](const QString& l) {
    return l.startsWith(QStringLiteral("W\t0\tedtValor\t")) && l.endsWith(QStringLiteral("\tlinha com tab"));
  }));
  EXPECT_FALSE(linhas.join(QLatin1Char('|')).contains(QStringLiteral("lblOculto")));
  EXPECT_TRUE(linhas.contains(QStringLiteral("FOCO\tedtValor\tQLineEdit\tlinha com tab")));
  EXPECT_TRUE(linhas.contains(QStringLiteral("FORA\tlblFora (QLabel) 250,20 100\u00d720")));
  EXPECT_EQ(linhas.value(linhas.size() - 1), QStringLiteral("FIM"));
}

// What the screen check finds on a window: a laid-out widget with a sibling drawn over part of it (an
// overlay placed by hand over the layout is not one), and a menu of entries that shows one in part at
// its edge; the same menu resting on whole entries shows no problem.
TEST(UtilTelas, TheScreenCheckFindsACoveredWidgetAndAnEntryCutByTheMenusEdge) {
  QWidget janela;
  janela.resize(300, 300);
  auto* v = new QVBoxLayout(&janela);
  auto* versao = new QLabel(QStringLiteral("Vers\u00e3o (1000)"), &janela);
  versao->setObjectName(QStringLiteral("lblVersao"));
  auto* menu = new QScrollArea(&janela);
  menu->setObjectName(QStringLiteral("menuScroll"));
  menu->setFrameShape(QFrame::NoFrame);
  menu->setWidgetResizable(true);
  menu->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  MarcarLinhasInteiras(menu);
  auto* entradas = new QWidget;
  auto* ev = new QVBoxLayout(entradas);
  ev->setContentsMargins(0, 0, 0, 0);
  ev->setSpacing(0);
  for (int i = 0; i < 6; ++i) {
    auto* b = new QPushButton(QStringLiteral("Entrada %1").arg(i), entradas);
    b->setObjectName(QStringLiteral("menuEntrada%1").arg(i));
    b->setFixedHeight(40);
    ev->addWidget(b);
  }
  menu->setWidget(entradas);
  menu->setFixedHeight(100);  // two whole entries and half of the third
  v->addWidget(menu);
  v->addWidget(versao);
  v->addStretch(1);
  auto* aviso = new QLabel(QStringLiteral("aviso"), &janela);  // an overlay, outside the layout
  aviso->setGeometry(0, 0, 300, 300);
  janela.show();
  QApplication::processEvents();

  QStringList p = ProblemasDeTela(&janela);
  EXPECT_EQ(p, QStringList{QStringLiteral("PARCIAL menuScroll (QScrollArea) menuEntrada2 (QPushButton)")}) << p.join('|').toStdString();

  menu->setFixedHeight(120);
  QApplication::processEvents();
  EXPECT_TRUE(ProblemasDeTela(&janela).isEmpty()) << ProblemasDeTela(&janela).join('|').toStdString();
  menu->verticalScrollBar()->setValue(20);  // half an entry down: cut at both edges
  EXPECT_EQ(ProblemasDeTela(&janela).filter(QStringLiteral("PARCIAL")).size(), 2);
  menu->verticalScrollBar()->setValue(40);
  EXPECT_TRUE(ProblemasDeTela(&janela).isEmpty());

  // The version footer drawn over the menu's lower part, as a squeezed layout leaves them.
  versao->setGeometry(menu->x(), menu->y() + 90, versao->width(), versao->height());
  p = ProblemasDeTela(&janela);
  const QRect comum = versao->geometry().intersected(menu->geometry());
  EXPECT_EQ(p, QStringList{QStringLiteral("COBERTO lblVersao (QLabel) menuScroll (QScrollArea) %1,%2 %3\u00d7%4")
                               .arg(comum.x())
                               .arg(comum.y())
                               .arg(comum.width())
                               .arg(comum.height())})
      << p.join('|').toStdString();
}

// A sideways strip of tabs: a tab's label the strip scrolled wholly out of view is not cut; one the
// strip's edge runs through is.
TEST(UtilTelas, ALabelScrolledWhollyOutOfViewIsNotCut) {
  QWidget janela;
  janela.resize(200, 100);
  auto* faixa = new QScrollArea(&janela);
  faixa->setGeometry(0, 0, 178, 60);
  faixa->setFrameShape(QFrame::NoFrame);
  faixa->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* abas = new QWidget;
  auto* h = new QHBoxLayout(abas);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(8);
  for (const char* t : {"Todos", "Favoritos"}) {
    auto* l = new QLabel(QString::fromLatin1(t), abas);
    l->setObjectName(QString::fromLatin1(t));
    l->setAlignment(Qt::AlignCenter);
    l->setFixedSize(150, 60);
    h->addWidget(l);
  }
  faixa->setWidget(abas);
  janela.show();
  QApplication::processEvents();
  faixa->horizontalScrollBar()->setValue(158);  // "Favoritos" at the start, "Todos" wholly out
  EXPECT_TRUE(ProblemasDeTela(&janela).filter(QStringLiteral("CORTADO")).isEmpty()) << ProblemasDeTela(&janela).join('|').toStdString();
  faixa->horizontalScrollBar()->setValue(60);  // the edges through both texts
  EXPECT_EQ(ProblemasDeTela(&janela).filter(QStringLiteral("CORTADO")).size(), 2) << ProblemasDeTela(&janela).join('|').toStdString();
}

// The clean-up of a strip of cards frees the child at a given index (counted among all the
// content's children) when it is a card, or every card; an index beyond the last child does nothing.
TEST(UtilTelas, ClearingAScrollAreaFreesItsCardsOnly) {
  for (const bool horizontal : {false, true}) {
    QScrollArea area;
    auto* conteudo = new QWidget;
    auto* cabecalho = new QWidget(conteudo);  // not a card: child 0
    QFrame* quadros[3];
    for (auto*& q : quadros) q = new QFrame(conteudo);  // children 1 to 3
    area.setWidget(conteudo);
    const auto cartoes = [&] { return conteudo->findChildren<QFrame*>(Qt::FindDirectChildrenOnly).size(); };
    const auto limpar = [&](int indice) {
      horizontal ? ClearHorzScrollBox(&area, indice) : ClearVertScrollBox(&area, indice);
    };
    limpar(7);
    EXPECT_EQ(cartoes(), 3);
    limpar(0);
    EXPECT_EQ(cartoes(), 3);
    EXPECT_EQ(cabecalho->parent(), conteudo);
    limpar(1);
    EXPECT_EQ(cartoes(), 2);
    EXPECT_FALSE(conteudo->findChildren<QFrame*>().contains(quadros[0]));
    limpar(-1);
    EXPECT_EQ(cartoes(), 0);
    EXPECT_EQ(cabecalho->parent(), conteudo);
  }
}

// Clearing a control frees its frames and texts, at its own level and inside its containers, and
// leaves every other control.
TEST(UtilTelas, ClearingAControlFreesItsFramesAndTextsOnly) {
  QWidget controle;
  auto* texto = new QLabel(QStringLiteral("a"), &controle);
  auto* quadro = new QFrame(&controle);
  new QLabel(QStringLiteral("no quadro"), quadro);
  auto* botao = new QPushButton(QStringLiteral("b"), &controle);
  auto* caixa = new QWidget(&controle);  // a plain container: stays, its text goes
  auto* textoNaCaixa = new QLabel(QStringLiteral("c"), caixa);
  auto* campo = new QLineEdit(caixa);
  QPointer<QLabel> t1(texto), t2(textoNaCaixa);
  QPointer<QFrame> q(quadro);
  ClearChildrens(&controle);
  EXPECT_TRUE(t1.isNull());
  EXPECT_TRUE(t2.isNull());
  EXPECT_TRUE(q.isNull());
  EXPECT_EQ(botao->parent(), &controle);
  EXPECT_EQ(caixa->parent(), &controle);
  EXPECT_EQ(campo->parent(), caixa);
  ClearChildrens(nullptr);  // nothing to do
}

// Two filter panels of one class over one screen are two objects with names of their own, class,
// random number, time of making (hhmmss) and another random number, while they share the class's saved
// filter file.
TEST(UtilTelas, FilterPanelsOfOneClassGetNamesOfTheirOwn) {
  QWidget tela;
  const QString antes = QTime::currentTime().toString(QStringLiteral("hhmmss"));
  std::vector<std::unique_ptr<TFrmFiltroPai>> paineis;
  for (int i = 0; i < 20; ++i) paineis.push_back(std::make_unique<TFrmFiltroPai>(&tela, QStringLiteral("TFrmFiltroTeste")));
  const QString depois = QTime::currentTime().toString(QStringLiteral("hhmmss"));
  const QRegularExpression forma(QStringLiteral("^TFrmFiltroTeste_(\\d{1,4})_(\\d{6})_(\\d)$"));
  QSet<QString> nomes;
  for (const auto& p : paineis) {
    const auto m = forma.match(p->objectName());
    ASSERT_TRUE(m.hasMatch()) << p->objectName().toStdString();
    EXPECT_TRUE(m.captured(2) == antes || m.captured(2) == depois) << m.captured(2).toStdString();
    EXPECT_EQ(p->filtroFilePath, TFrmFiltroPai::PastaDados() + QStringLiteral("TFrmFiltroTeste.json"));
    nomes.insert(p->objectName());
  }
  EXPECT_GT(nomes.size(), 1);
}

// The tap guard disables the control at once and enables it again after the delay, on the main
// thread; a tap or shortcut reaching the handler meanwhile is refused, also when the handler enabled
// the control itself. A focused button hands the keyboard to its ancestor for the delay (an Enter
// then never presses the next button, a field never takes the keys) and takes it back; a handler that
// moved the focus keeps it there. An action keeps the timed refusal.
TEST(UtilTelas, TheTapGuardDisablesTheControlForItsDelay) {
  QWidget janela;
  auto* v = new QVBoxLayout(&janela);
  auto* cartao = new QWidget(&janela);
  auto* h = new QHBoxLayout(cartao);
  auto* botao = new QPushButton(QStringLiteral("Cobrar"), cartao);
  auto* outro = new QPushButton(QStringLiteral("Outro"), cartao);
  auto* campo = new QLineEdit(&janela);
  h->addWidget(botao);
  h->addWidget(outro);
  v->addWidget(cartao);
  v->addWidget(campo);
  janela.show();
  QApplication::setActiveWindow(&janela);
  const auto esperar = [](QWidget* w) {
    QElapsedTimer t;
    t.start();
    while (!w->isEnabled() && t.elapsed() < 2000) QApplication::processEvents(QEventLoop::AllEvents, 5);
    return t.elapsed();
  };

  EXPECT_TRUE(ComponentClick(nullptr, 100));
  botao->setFocus();
  QApplication::processEvents();
  const bool focoReal = botao->hasFocus();  // a platform without a focusable window skips the focus checks
  EXPECT_TRUE(ComponentClick(botao, 100));
  EXPECT_FALSE(botao->isEnabled());
  EXPECT_FALSE(ComponentClick(botao, 100));
  if (focoReal) {
    EXPECT_FALSE(outro->hasFocus());
    EXPECT_FALSE(campo->hasFocus());
    EXPECT_TRUE(cartao->hasFocus());
  }
  EXPECT_GE(esperar(botao), 80);
  EXPECT_TRUE(botao->isEnabled());
  if (focoReal) EXPECT_TRUE(botao->hasFocus());

  // The handler enables the control at once: a second tap is still refused until the delay ends.
  EXPECT_TRUE(ComponentClick(botao, 50));
  botao->setEnabled(true);
  EXPECT_FALSE(ComponentClick(botao, 50));
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 80) QApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_TRUE(botao->isEnabled());

  // The handler sends the focus to the field: it stays there.
  if (focoReal) {
    botao->setFocus();
    EXPECT_TRUE(ComponentClick(botao, 50));
    campo->setFocus();
    esperar(botao);
    QApplication::processEvents();
    EXPECT_TRUE(campo->hasFocus());
  } else {
    EXPECT_TRUE(ComponentClick(botao, 50));
    esperar(botao);
  }

  // A control gone during its delay takes its timer with it.
  auto* passageiro = new QPushButton(&janela);
  EXPECT_TRUE(ComponentClick(passageiro, 30));
  delete passageiro;
  t.restart();
  while (t.elapsed() < 60) QApplication::processEvents(QEventLoop::AllEvents, 5);

  QAction acao(QStringLiteral("Ação"));
  EXPECT_TRUE(ComponentClick(&acao, 100));
  EXPECT_FALSE(ComponentClick(&acao, 100));
  EXPECT_TRUE(acao.isEnabled());
}

// The screen's scroll box under its card and the card's bottom line are drawn parts that change no
// pixel: the screen looks the same with the box hidden, the card the same without its line; the box
// fills the screen, takes neither the keyboard nor a tap, and follows a resize.
TEST(UtilTelas, TheScreensScrollBoxAndTheCardsLineChangeNoPixel) {
  const QString antes = qApp->styleSheet();
  qApp->setStyleSheet(EstiloPrograma());
  struct Volta {
    QString s;
    ~Volta() { qApp->setStyleSheet(s); }
  } volta{antes};
  TFrmPai tela;
  auto* card = new TfrmCardPai;
  tela.Conteudo()->addWidget(card);
  tela.resize(420, 300);
  tela.show();
  QApplication::processEvents();
  auto* vs = tela.findChild<QScrollArea*>(QStringLiteral("vsScroll"));
  ASSERT_NE(vs, nullptr);
  EXPECT_EQ(vs->geometry(), tela.rect());
  EXPECT_EQ(vs->focusPolicy(), Qt::NoFocus);
  EXPECT_NE(tela.childAt(3, 150), vs);
  ASSERT_NE(card->ln1, nullptr);
  EXPECT_TRUE(card->ln1->isVisible());
  EXPECT_EQ(card->ln1->geometry().bottom(), card->height() - 1);

  const QImage com = tela.grab().toImage();
  vs->hide();
  card->ln1->hide();
  EXPECT_EQ(tela.grab().toImage(), com);
  vs->show();
  tela.resize(500, 360);
  QApplication::processEvents();
  EXPECT_EQ(vs->geometry(), tela.rect());
  // A card its list names after itself draws its own edges: no base line on it.
  card->setObjectName(QStringLiteral("cardOutro"));
  EXPECT_FALSE(card->ln1->isVisible());
}

// The support screen's groups, each in a frame of its own, in this order; the sync pending list's
// button sits in its own group, under the remote access one.
TEST(UtilTelas, TheSupportGroupsComeInTheirOwnFramesInOrder) {
  TFrmSuporte tela;
  tela.resize(1024, 700);
  tela.show();
  QApplication::processEvents();
  QStringList titulos;
  const auto grupos = tela.findChildren<QFrame*>(QStringLiteral("grupoSuporte"));
  for (QFrame* g : grupos) {
    const auto* t = g->findChild<QLabel*>(QStringLiteral("tituloGrupo"), Qt::FindDirectChildrenOnly);
    titulos << (t ? t->text() : QString());
  }
  EXPECT_EQ(titulos, (QStringList{"Contato", "Backup", "Acesso remoto", "Lista de pendências de sincronização"}));
  ASSERT_EQ(grupos.size(), 4);
  EXPECT_EQ(tela.btnErros->parentWidget(), grupos[3]);
  EXPECT_GE(grupos[3]->y(), grupos[2]->geometry().bottom());
  EXPECT_GE(grupos[2]->y(), grupos[1]->geometry().bottom());
}
