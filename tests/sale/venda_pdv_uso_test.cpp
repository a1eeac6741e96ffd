// The counter as a cashier drives it: scanner bursts through the window's event queue, taps on the
// quantity box, the item list's layout at the counter's screen sizes, touch and wheel scrolling.
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QSet>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include "balcao_fixture.h"
#include "core/formato_br.h"
#include "core/imagens.h"
#include "sale/screens/card_produto_adicionado_venda.h"
#include "sale/screens/frm_grade_produtos.h"
#include "sale/screens/frm_senha_supervisor.h"
#include "shell/screens/frm_background.h"
#include "shell/screens/layout_lista.h"
#include "shell/screens/mensagem_aviso.h"
#include "shell/screens/util_telas.h"
#include "support/test_env.h"
#include "support/processo_filho.h"

using namespace kv::sale;
using namespace kv::sale::test;

namespace {

class VendaPdvUsoTest : public BalcaoTest {};

struct ProdutoLido {
  const char* codigo;
  const char* nome;
  double quantidade;
  double preco;
};

// A scanner sends a code and its Return within a few milliseconds; the codes of a burst arrive
// while the insertion of the one before is still running. None may be lost, garbled or reordered.
TEST_F(VendaPdvUsoTest, ScannerBurstGivesEveryItemInOrder) {
  const ProdutoLido catalogo[] = {
      {"7891000100103", "ARROZ 5KG  (120)", 1, 27.90},          {"7891000200200", "FEIJÃO CARIOCA 1KG  (121)", 1, 8.49},
      {"7891000300300", "ÓLEO DE SOJA 900ML  (122)", 1, 7.99},  {"7891000400400", "CAFÉ TORRADO 500G  (124)", 1, 18.90},
      {"7891000700700", "LEITE INTEGRAL 1L  (127)", 1, 5.49},   {"7891000800800", "AÇÚCAR CRISTAL 1KG  (128)", 1, 4.79},
      {"7891000900900", "MACARRÃO ESPAGUETE  (129)", 1, 4.29},  {"7891001000100", "BISCOITO ÁGUA E SAL  (130)", 1, 3.99},
      {"7891001100110", "REFRIGERANTE COLA 2L  (131)", 1, 9.99}, {"3*7891001200120", "ARROZ INTEGRAL 1KG  (132)", 3, 7.49},
  };
  QStringList codigos, esperados;
  double total = 0;
  for (int i = 0; i < 20; ++i) {
    const ProdutoLido& p = catalogo[(i * 7) % 10];
    codigos << QString::fromUtf8(p.codigo);
    esperados << QStringLiteral("%1 - %2").arg(i + 1).arg(QString::fromUtf8(p.nome));
    total += p.quantidade * p.preco;
  }
  ASSERT_TRUE(Aguardar([&] { return QApplication::focusWidget() == tela->CampoBusca(); }));
  Escanear(codigos, 5);
  EXPECT_TRUE(Aguardar([&] { return tela->Cards().size() >= 20; }, 20000));
  EXPECT_TRUE(Aguardar([&] { return tela->CampoBusca()->text().isEmpty(); }, 2000));
  EXPECT_EQ(NomesCards(), esperados);
  EXPECT_EQ(tela->TextoTotal(), QString::fromStdString(kv::core::FormatFloat("R$ ###,###,###,##0.00", total)));
  EXPECT_EQ(tela->TextoDescricao().left(3), QStringLiteral("789")) << "no code ended as not found";
  EXPECT_EQ(QApplication::focusWidget(), tela->CampoBusca());
  // The field keeps no history of the codes it took: a day of scans would pile up in memory.
  EXPECT_FALSE(tela->CampoBusca()->isUndoAvailable());
}

// Tapping the quantity box selects all of it: the digits typed next replace the old quantity.
TEST_F(VendaPdvUsoTest, TypedQuantityReplacesTheOldOne) {
  if (!kv::test::NoProcessoProprio()) return;
  Ler("2*7891000100103");
  ASSERT_EQ(tela->Cards().size(), 1u);
  auto* card = tela->Cards()[0];
  QPointingDevice* dedo = QTest::createTouchDevice();
  const struct {
    const char* como;
    const char* digitado;
    double esperado;
  } casos[] = {{"mouse", "3", 3}, {"toque", "5", 5}, {"mouse", "12", 12}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.como);
    // The counter first settles after the previous change: the search field has the focus again.
    ASSERT_TRUE(Aguardar([&] { return QApplication::focusWidget() == tela->CampoBusca(); }));
    Esperar(30);
    card = tela->Cards()[0];
    QLineEdit* q = card->edtQtde;
    const QPoint meio = q->rect().center() + QPoint(q->width() / 4, 0);  // right of the digits
    if (QString::fromLatin1(c.como) == QLatin1String("mouse")) {
      QTest::mouseClick(q, Qt::LeftButton, {}, meio);
    } else {
      QTest::touchEvent(janela.get(), dedo).press(0, q->mapTo(janela.get(), meio));
      QTest::touchEvent(janela.get(), dedo).release(0, q->mapTo(janela.get(), meio));
    }
    ASSERT_TRUE(Aguardar([&] { return QApplication::focusWidget() == q && card->AlterandoQtde(); }));
    QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(c.digitado));
    EXPECT_EQ(q->text(), QString::fromLatin1(c.digitado));
    Tecla(Qt::Key_Return);
    EXPECT_TRUE(Aguardar([&] { return card->Dados.Quantidade == c.esperado; }));
  }
  EXPECT_EQ(tela->TextoTotal(), QStringLiteral("R$ 334,80"));  // 12 × 27,90
}

// Twelve items with long names at the counter's smallest usual screen: the name column takes the
// free width (one or two lines a name), at least eight items are in view, and a weight shows whole
// in its quantity box.
TEST_F(VendaPdvUsoTest, ItemListGivesTheNameTheFreeWidth) {
  // The operator hides the side menu on the counter (it shows on entry otherwise).
  if (janela->MenuVisivelAgora()) tela->rcAbrirFecharMenuClick();
  Exec("update produto set pro_descricao = 'Biscoito Recheado Chocolate com Morango Pacote Familia 400g' "
       "where pro_idpk = 130");
  for (int i = 0; i < 11; ++i) Ler(QStringLiteral("7891001000100"));
  Ler(QStringLiteral("2001270012503"));  // a price label of milk: R$ 12,50
  ASSERT_EQ(tela->Cards().size(), 12u);
  Esperar(50);
  auto* lista = tela->findChild<QScrollArea*>(QStringLiteral("lbItensVenda"));
  ASSERT_TRUE(lista);
  lista->verticalScrollBar()->setValue(0);
  Esperar(30);
  int inteiros = 0;
  for (auto* c : tela->Cards()) {
    const QRect r(c->mapTo(lista->viewport(), QPoint(0, 0)), c->size());
    if (lista->viewport()->rect().contains(r)) ++inteiros;
    const int linha = c->txtNomeProduto->fontMetrics().lineSpacing();
    EXPECT_LE(c->txtNomeProduto->heightForWidth(c->txtNomeProduto->width()), 2 * linha + 4) << c->TextoNome().toStdString();
    EXPECT_GE(c->txtNomeProduto->width(), c->width() * 35 / 100);
  }
  EXPECT_GE(inteiros, 8) << "list " << lista->viewport()->height() << " card " << tela->Cards()[0]->height();
  QLineEdit* peso = tela->Cards().back()->edtQtde;
  EXPECT_EQ(peso->text(), QStringLiteral("2,276867"));  // 12,50 on the label / 5,49 the litre
  EXPECT_LE(peso->fontMetrics().horizontalAdvance(peso->text()) + 8, peso->contentsRect().width());

  // The side menu shown takes its width from the list; collapsed, the list has it back.
  const int largo = lista->width();
  janela->MenuVisivel(true);
  Esperar(50);
  EXPECT_LT(lista->width(), largo);
  janela->MenuVisivel(false);
  Esperar(50);
  EXPECT_EQ(lista->width(), largo);
}

// A scan places its new card alone: the cards already in the list keep their places (a long sale
// does not get slower with each item); a card that grows moves only the cards under it; the empty
// list's notice fills the view again.
TEST_F(VendaPdvUsoTest, NewCardIsPlacedAloneAndAGrowingCardMovesOnlyThoseBelow) {
  for (int i = 0; i < 12; ++i) Ler(QStringLiteral("7891000800800"));
  ASSERT_EQ(tela->Cards().size(), 12u);
  Esperar(50);
  auto* conteudo = tela->findChild<QWidget*>(QStringLiteral("conteudoItensVenda"));
  auto* lista = dynamic_cast<kv::shell::TLayoutLista*>(conteudo->layout());
  ASSERT_TRUE(lista);
  const auto lugares = [&] {
    std::vector<QRect> r;
    for (auto* c : tela->Cards()) r.push_back(c->geometry());
    return r;
  };
  const std::vector<QRect> antes = lugares();
  const int colocados = lista->ItensColocados();
  Ler(QStringLiteral("7891000100103"));
  Esperar(50);
  ASSERT_EQ(tela->Cards().size(), 13u);
  EXPECT_EQ(lista->ItensColocados() - colocados, 1);
  const std::vector<QRect> depois = lugares();
  for (size_t i = 0; i < antes.size(); ++i) EXPECT_EQ(depois[i], antes[i]) << i;
  EXPECT_EQ(depois[12].top(), antes[11].bottom() + 1);
  EXPECT_EQ(depois[12].width(), antes[11].width());
  EXPECT_GE(conteudo->height(), depois[12].bottom() + 1);

  // The quantity row opened on the third card: it grows, the ten under it move down by as much.
  auto* terceiro = tela->Cards()[2];
  const int colocados2 = lista->ItensColocados();
  terceiro->ExibirBotoesQtde(true);
  Esperar(50);
  const int cresceu = terceiro->height() - depois[2].height();
  EXPECT_GT(cresceu, 0);
  EXPECT_EQ(lista->ItensColocados() - colocados2, 11);
  const std::vector<QRect> aberto = lugares();
  EXPECT_EQ(aberto[1], depois[1]);
  for (size_t i = 3; i < aberto.size(); ++i) EXPECT_EQ(aberto[i].top(), depois[i].top() + cresceu) << i;
  terceiro->ExibirBotoesQtde(false);

  tela->LimparDadosVenda();
  Esperar(50);
  ASSERT_TRUE(tela->Cards().empty());
  auto* lb = tela->findChild<QScrollArea*>(QStringLiteral("lbItensVenda"));
  EXPECT_EQ(conteudo->height(), lb->viewport()->height());
}

// A wheel notch moves the list by one item; a finger drags it.
// The counter repaints only what a step changed, from its opaque ground down: what the window shows
// after scans, a discount line, a cancelled item, the quantity row and a cleared sale is what a fresh
// drawing of the whole window shows (a part wrongly taken as opaque leaves stale pixels behind).
TEST_F(VendaPdvUsoTest, StepByStepPaintingMatchesAFreshDrawingOfTheWindow) {
  const int piscar = QApplication::cursorFlashTime();
  QApplication::setCursorFlashTime(0);  // the cursor stays drawn: both pictures have it
  const auto comparar = [&](const char* passo) {
    Esperar(60);
    const QImage tela = janela->screen()->grabWindow(janela->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage nova = janela->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(tela.size(), nova.size()) << passo;
    if (tela != nova) {
      const QString pasta = QString::fromStdString(kv::test::BinaryPath("artifacts/screenshots"));
      QDir().mkpath(pasta);
      tela.save(pasta + QStringLiteral("/pintura-%1-janela.png").arg(QLatin1String(passo)));
      nova.save(pasta + QStringLiteral("/pintura-%1-nova.png").arg(QLatin1String(passo)));
      ADD_FAILURE() << passo << ": the window differs from a fresh drawing (pictures in " << pasta.toStdString() << ")";
    }
  };
  for (const char* c : {"7891000100103", "3*7891000200200", "7891000800800", "7891000300300"}) Ler(c);
  comparar("scans");
  for (int i = 0; i < 10; ++i) Ler(QStringLiteral("7891000800800"));
  comparar("list-scrolled");
  Exec("update venda_itens set vei_desconto_valor = 10, vei_desconto_tipo = '%' where vei_idpk = " +
       tela->Cards()[1]->Dados.VendaItemIdpk.toStdString());
  tela->AdicionarAtualizarCardProdutoVenda(tela->Cards()[1]->Dados.VendaItemIdpk, tela->Cards()[1]);
  tela->Cards()[2]->svgExcluiProduto->click();
  ASSERT_TRUE(Aguardar([&] { return tela->Cards()[2]->Dados.Excluido; }));
  tela->ProdutoEdtQtdeClick(tela->Cards().back());
  comparar("discount-cancel-quantity");
  tela->ProdutoBtnDescartarQtdeClick(tela->Cards().back());
  tela->LimparDadosVenda();
  comparar("cleared");
  QApplication::setCursorFlashTime(piscar);
}

// Left alone, the counter costs nothing but its cursor: each blink repaints the search field and
// nothing else (not the search bar, not the counter's ground beneath it).
TEST_F(VendaPdvUsoTest, TheBlinkingCursorRepaintsTheSearchFieldAlone) {
  const int piscar = QApplication::cursorFlashTime();
  QApplication::setCursorFlashTime(100);
  janela->activateWindow();
  QLineEdit* campo = tela->CampoBusca();
  campo->setFocus();
  // Past the payment screen made ahead (800 ms after the counter is entered, once): what is measured
  // is the counter left alone after that.
  Esperar(1500);
  struct TPinturas : QObject {
    QMap<QString, int> porWidget;
    bool eventFilter(QObject* o, QEvent* e) override {
      if (e->type() == QEvent::Paint)
        ++porWidget[QString::fromLatin1(o->metaObject()->className()) + QLatin1Char('#') + o->objectName()];
      return false;
    }
  } pinturas;
  qApp->installEventFilter(&pinturas);
  Esperar(700);
  qApp->removeEventFilter(&pinturas);
  QApplication::setCursorFlashTime(piscar);
  const QString chave = QStringLiteral("QLineEdit#edtBuscar");
  EXPECT_GE(pinturas.porWidget.value(chave), 3);
  EXPECT_EQ(pinturas.porWidget.keys().join(QStringLiteral(", ")).toStdString(), chave.toStdString());
}

TEST_F(VendaPdvUsoTest, WheelMovesOneRowAndAFingerDragsTheList) {
  for (int i = 0; i < 14; ++i) Ler(QStringLiteral("7891000800800"));
  ASSERT_EQ(tela->Cards().size(), 14u);
  auto* lista = tela->findChild<QScrollArea*>(QStringLiteral("lbItensVenda"));
  QScrollBar* sb = lista->verticalScrollBar();
  ASSERT_GT(sb->maximum(), 0);
  sb->setValue(0);
  const int linha = tela->Cards()[0]->height();
  const QPoint meio = lista->viewport()->rect().center();
  QWheelEvent roda(meio, lista->viewport()->mapToGlobal(meio), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
  QApplication::sendEvent(lista->viewport(), &roda);
  EXPECT_EQ(sb->value(), linha);

  sb->setValue(0);
  QPointingDevice* dedo = QTest::createTouchDevice();
  QPoint p = lista->viewport()->mapTo(janela.get(), meio + QPoint(0, 120));
  QTest::touchEvent(janela.get(), dedo).press(0, p);
  for (int i = 0; i < 12; ++i) {
    p -= QPoint(0, 20);
    Esperar(10);
    QTest::touchEvent(janela.get(), dedo).move(0, p);
  }
  QTest::touchEvent(janela.get(), dedo).release(0, p);
  EXPECT_TRUE(Aguardar([&] { return sb->value() >= 150; }, 3000)) << sb->value();
}

// F1 draws the commands that cannot run now disabled, with the reason, in rows a finger can hit.
TEST_F(VendaPdvUsoTest, FunctionsMenuShowsWhatCannotRunNow) {
  Tecla(Qt::Key_F1);
  auto* menu = tela->findChild<QMenu*>(QStringLiteral("popOpcoes"));
  ASSERT_TRUE(menu);
  ASSERT_TRUE(Aguardar([&] { return menu->isVisible(); }));
  QAction* cancelarItem = nullptr;
  for (QAction* a : menu->actions()) {
    if (a->text().startsWith(QStringLiteral("Cancelar item"))) cancelarItem = a;
    if (!a->isSeparator()) EXPECT_GE(menu->actionGeometry(a).height(), 44) << a->text().toStdString();
  }
  ASSERT_TRUE(cancelarItem);
  EXPECT_FALSE(cancelarItem->isEnabled());
  EXPECT_EQ(cancelarItem->toolTip(), QStringLiteral("Nenhum item na venda"));
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(cancelarItem).center());
  Esperar(30);
  EXPECT_FALSE(tela->PainelCancelarItem()->isVisible());
  menu->hide();
  Esperar(30);

  Ler("7891000100103");
  Tecla(Qt::Key_F1);
  ASSERT_TRUE(Aguardar([&] { return menu->isVisible(); }));
  EXPECT_TRUE(cancelarItem->isEnabled());
  EXPECT_NE(cancelarItem->toolTip(), QStringLiteral("Nenhum item na venda"));
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(cancelarItem).center());
  EXPECT_TRUE(Aguardar([&] { return tela->PainelCancelarItem()->isVisible(); }));
}

// A cancelled item stays struck through after the list is built again (F5, "Atualizar").
TEST_F(VendaPdvUsoTest, CancelledItemStaysStruckThroughAfterARefresh) {
  Ler("7891000100103");
  Ler("7891000200200");
  tela->Cards()[0]->svgExcluiProduto->click();
  ASSERT_TRUE(Aguardar([&] { return tela->Cards()[0]->Dados.Excluido; }));
  tela->PreencherProdutosVenda();
  Esperar(50);
  auto* nome = tela->Cards()[0]->txtNomeProduto;
  EXPECT_TRUE(tela->Cards()[0]->Dados.Excluido);
  EXPECT_TRUE(nome->font().strikeOut());
  janela->grab();  // painted, after the style sheet has had its say
  EXPECT_TRUE(nome->font().strikeOut());
  EXPECT_FALSE(tela->Cards()[1]->txtNomeProduto->font().strikeOut());
  tela->AtualizarTela();
  Esperar(50);
  EXPECT_TRUE(tela->Cards()[0]->txtNomeProduto->font().strikeOut());
}

// Bonus mode: the orange button with the whole caption and total.
TEST_F(VendaPdvUsoTest, BonusModeButtonIsOrangeAndShowsTheWholeTotal) {
  Exec("update produto set pro_preco_venda = 6192 where pro_idpk = 120");
  Ler("7891000100103");
  tela->rcModoTap();
  ASSERT_EQ(tela->TextoModo(), QStringLiteral("Modo: Bonificação"));
  Esperar(50);
  QPushButton* b = tela->BotaoPagamento();
  EXPECT_EQ(b->property("modo").toString(), QStringLiteral("BtnLaranja"));
  const QColor fundo = b->grab().toImage().pixelColor(6, b->height() / 2);
  EXPECT_GT(fundo.red(), fundo.green()) << fundo.name().toStdString();
  EXPECT_GT(fundo.green(), fundo.blue()) << fundo.name().toStdString();
  for (auto* l : b->findChildren<QLabel*>()) {
    EXPECT_GE(l->width(), l->sizeHint().width()) << l->text().toStdString();
    EXPECT_TRUE(QRect(QPoint(0, 0), b->size()).contains(l->geometry())) << l->text().toStdString();
  }
  EXPECT_EQ(tela->TextoTotal(), QStringLiteral("R$ 6.192,00"));
}

// The "Senha incorreta!" of a wrong try keeps its five seconds after the right password answers.
TEST_F(VendaPdvUsoTest, TheWrongPasswordToastKeepsItsTimeAfterTheRightPassword) {
  struct NaJanela : kv::sale::INotificador {
    kv::shell::TFrmBackGround* j;
    void ExibirMensagemAviso(const QString& t, const QString& tipo, const QString& pos, int s) override {
      j->ExibirMensagemAviso(t, tipo, pos, s);
    }
    void RegistrarExcecao(const std::exception&, const QString&, const QString&) override {}
  } naJanela;
  naJanela.j = janela.get();
  ctx->Notificador = &naJanela;
  parametros["senha_supervisor"] = "1234";
  Ler("7891000100103");
  tela->Cards()[0]->svgExcluiProduto->click();
  auto* prompt = SenhaSupervisorAberta();
  ASSERT_TRUE(prompt);
  prompt->edtSenha->setText(QStringLiteral("999"));
  prompt->btnConfirmarClick();
  auto* aviso = janela->MensagemAviso();
  ASSERT_TRUE(aviso->isVisible());
  EXPECT_EQ(aviso->Mensagem(), QStringLiteral("Senha incorreta!"));
  prompt->edtSenha->setText(QStringLiteral("1234"));
  prompt->btnConfirmarClick();
  EXPECT_TRUE(Aguardar([&] { return tela->Cards()[0]->Dados.Excluido; }));
  EXPECT_TRUE(aviso->isVisible());
  EXPECT_EQ(aviso->Mensagem(), QStringLiteral("Senha incorreta!"));
  EXPECT_TRUE(aviso->TimerAtivo());
  EXPECT_EQ(aviso->TimerIntervalo(), 5000);
  ctx->Notificador = &notificador;
}

// A long toast grows to its text: the seven-line stock warning keeps its last line.
TEST_F(VendaPdvUsoTest, LongToastShowsItsWholeText) {
  const QString texto = QStringLiteral(
      "O Produto não pode ser liberado para a venda pois não tem estoque!\r\n\r\nOpções:\r\n* Lançar entrada de estoque."
      "\r\n\r\n* Alterar o produto e permitir estoque negativo.\r\n\r\n* Alterar o produto e remover o controle de estoque.");
  janela->ExibirMensagemAviso(texto, QStringLiteral("aviso"), QStringLiteral("TopCentro"), 10);
  Esperar(30);
  auto* aviso = janela->MensagemAviso();
  auto* rotulo = aviso->findChild<QLabel*>(QStringLiteral("txtMensagemAviso"));
  ASSERT_TRUE(rotulo);
  EXPECT_GE(rotulo->height(), rotulo->heightForWidth(rotulo->width()));
  EXPECT_TRUE(QRect(QPoint(0, 0), janela->size()).contains(aviso->geometry()));
}

class VendaPdvGradeUsoTest : public BalcaoTest {
 public:
  void SetUp() override {
    usarGrade = true;
    BalcaoTest::SetUp();
    Exec("update produto set pro_favorito = 1");
    tela->GradeProdutos()->CategoriaTap(tela->GradeProdutos()->Categorias()[0]);
    Esperar(50);
  }
  // Writes a picture where the image cache keeps it and answers its address.
  static QString Foto(kv::core::TTipoImagem tipo, const QString& nome, QSize tamanho) {
    const QString url = QStringLiteral("http://127.0.0.1:9/arquivos/fotos/") + nome;
    const QString arquivo = QString::fromStdString(kv::core::ArquivoCacheImagem(tipo, url.toStdString()));
    QDir().mkpath(QFileInfo(arquivo).absolutePath());
    QImage img(tamanho, QImage::Format_RGB32);
    img.fill(QColor(0x22, 0x88, 0xCC));
    img.save(arquivo, "PNG");
    return url;
  }
};

// The description line is 40 high, 72 with a product photo (the search field goes down by the
// difference and back for the next product); the banner keeps the tiles' width, and the tiles re-flow
// into the width they get.
TEST_F(VendaPdvGradeUsoTest, LayoutDoesNotJump) {
  QLineEdit* busca = tela->CampoBusca();
  const QPoint antes = busca->mapTo(janela.get(), QPoint(0, 0));
  EXPECT_EQ(tela->DescricaoVenda()->height(), 40);
  tela->AtualizaDescricaoVenda(QStringLiteral("7891000100103 Arroz 5kg"),
                               Foto(kv::core::TTipoImagem::Produto, QStringLiteral("arroz.png"), QSize(300, 300)), 1,
                               27.9, 27.9, false);
  Esperar(50);
  EXPECT_EQ(tela->DescricaoVenda()->height(), 72);
  const auto* foto = tela->DescricaoVenda()->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
  ASSERT_NE(foto, nullptr);
  EXPECT_TRUE(foto->isVisibleTo(tela) && !foto->pixmap().isNull());
  EXPECT_EQ(busca->mapTo(janela.get(), QPoint(0, 0)), antes + QPoint(0, 32));
  EXPECT_EQ(kv::shell::WidgetsForaDaJanela(janela.get()), QStringList());
  tela->AtualizaDescricaoVenda(QStringLiteral("7891000100121 Feijão"), QString(), 1, 8.49, 8.49, false);
  Esperar(50);
  EXPECT_EQ(tela->DescricaoVenda()->height(), 40);
  EXPECT_FALSE(foto->isVisibleTo(tela));
  EXPECT_EQ(busca->mapTo(janela.get(), QPoint(0, 0)), antes);

  auto* grade = tela->GradeProdutos();
  const int largura = grade->width();
  grade->CarregarBanner(Foto(kv::core::TTipoImagem::Banner, QStringLiteral("banner.png"), QSize(1600, 500)));
  grade->ExibirBanner();
  Esperar(50);
  EXPECT_TRUE(grade->imgBannerEmpresa->isVisible());
  EXPECT_EQ(grade->width(), largura);
  EXPECT_EQ(kv::shell::WidgetsForaDaJanela(janela.get()), QStringList());
  grade->CategoriaTap(grade->Categorias()[0]);
  Esperar(50);

  // Columns as the width allows: wider window, more columns; every tile inside the list.
  const auto colunas = [&] {
    QSet<int> xs;
    for (auto* t : grade->Tiles())
      if (t->isVisible()) xs.insert(t->mapTo(grade->lbCardsProdutos->viewport(), QPoint(0, 0)).x());
    return xs.size();
  };
  const int estreito = colunas();
  janela->resize(1920, 1080);
  EXPECT_TRUE(Aguardar([&] { return colunas() > estreito; }, 2000)) << estreito << " columns, width " << grade->width();
  for (auto* t : grade->Tiles())
    if (t->isVisible())
      EXPECT_LE(t->mapTo(grade->lbCardsProdutos->viewport(), QPoint(t->width(), 0)).x(),
                grade->lbCardsProdutos->viewport()->width());
  EXPECT_EQ(kv::shell::WidgetsForaDaJanela(janela.get()), QStringList());
}

}  // namespace
