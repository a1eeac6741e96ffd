// The sale screen driven offscreen inside the real main window over a real database: scanning,
// cards and totals, the status bar, the shortcuts, the supervisor prompt, the weight prompt, the
// product list and the item dialog.
#include <QFile>
#include <functional>
#include <utility>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QTimer>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QElapsedTimer>
#include <QTest>
#include <QStyleOptionMenuItem>
#include <QToolButton>

#include "balcao_fixture.h"
#include "sale/screens/card_produto_adicionado_venda.h"
#include "sale/screens/frm_mensagem_valor.h"
#include "sale/screens/frm_pacote_barra_selecionar.h"
#include "sale/screens/frm_produto_selecionar.h"
#include "sale/screens/frm_senha_supervisor.h"
#include "sale/screens/frm_venda_produto_inserir_editar.h"
#include "shell/screens/frm_pai.h"
#include "shell/screens/mensagem_aviso.h"
#include "shell/screens/mensagem_pergunta.h"
#include "shell/screens/screen_registry.h"
#include "shell/screens/teclado.h"
#include "support/toque.h"

using namespace kv::sale;
using namespace kv::sale::test;

namespace {

class VendaPdvTest : public BalcaoTest {};

TEST_F(VendaPdvTest, ThreeScansShowThreeCardsInOrderWithTheTotal) {
  EXPECT_EQ(tela->TextoDescricao(), QStringLiteral("PDV DISPONÍVEL"));
  EXPECT_EQ(tela->TextoTotal(), QStringLiteral("R$ 0,00"));
  Ler("7891000100103");                 // rice by barcode
  Ler("3*121", Qt::Key_Enter);          // three beans by internal code, keypad Enter
  Ler("2*7891000300300");               // two oils
  ASSERT_TRUE(Aguardar([&] { return tela->Cards().size() == 3; }));
  EXPECT_EQ(NomesCards(), (QStringList{"1 - ARROZ 5KG  (120)", "2 - FEIJÃO CARIOCA 1KG  (121)",
                                       "3 - ÓLEO DE SOJA 900ML  (122)"}));
  const auto cards = tela->Cards();
  EXPECT_EQ(cards[1]->edtQtde->text(), QStringLiteral("3"));
  EXPECT_EQ(cards[1]->TextoTotal(), QStringLiteral("25,47"));
  EXPECT_EQ(cards[2]->TextoUnitario(), QStringLiteral("7,99"));
  // 27,90 + 25,47 + 15,98
  EXPECT_EQ(tela->TextoTotal(), QStringLiteral("R$ 69,35"));
  EXPECT_EQ(tela->TextoQuantidadeProdutos(), QStringLiteral("Quantidade de produtos: 6"));
  EXPECT_EQ(Num("select ven_valor_total from venda where ven_idpk = " + venda->VendaIdpk.toStdString()), 69.35);
  EXPECT_EQ(tela->TextoDescricao(), QStringLiteral("7891000300300 Óleo de Soja 900ml (2x7,99=R$15,98)"));
  EXPECT_TRUE(tela->CampoBusca()->text().isEmpty());
  EXPECT_TRUE(Aguardar([&] { return tela->CampoBusca()->hasFocus(); }));
}

TEST_F(VendaPdvTest, UnknownCodeTurnsTheLineRedAndSaysSo) {
  Ler("999999999");
  EXPECT_EQ(tela->TextoDescricao(), QStringLiteral("PRODUTO NÃO ENCONTRADO"));
  EXPECT_EQ(tela->DescricaoVenda()->property("estado").toString(), QStringLiteral("erro"));
  ASSERT_TRUE(kv::shell::ExisteMensagemPerguntaAberta());
  EXPECT_EQ(janela->MensagemPergunta()->Mensagem(), QStringLiteral("Produto não encontrado!"));
  Tecla(Qt::Key_Return);
  EXPECT_TRUE(Aguardar([&] { return !kv::shell::ExisteMensagemPerguntaAberta() && tela->CampoBusca()->hasFocus(); }));
  EXPECT_TRUE(tela->Cards().empty());
}

TEST_F(VendaPdvTest, StatusBarTellsTheRegisterState) {
  EXPECT_EQ(tela->TextoCaixa(), QStringLiteral("Caixa fechado"));
  EXPECT_EQ(tela->TextoModo(), QStringLiteral("Modo: Venda"));
  caixa->Status = TStatusCaixa::scAberto;
  caixa->Numero = 15;
  tela->AtualizaStatus();
  EXPECT_EQ(tela->TextoCaixa(), QStringLiteral("Caixa: 000015"));
  caixa->Numero = -3;
  tela->AtualizaStatus();
  EXPECT_EQ(tela->TextoCaixa(), QStringLiteral("Caixa: -3"));
  EXPECT_FALSE(tela->ImagemCaixaPendente()->isVisibleTo(tela));
  // A register not sent yet: its own warning picture beside the box, which keeps its hint.
  caixa->PendenteSincronizacao = true;
  tela->AtualizaStatus();
  EXPECT_TRUE(tela->ImagemCaixaPendente()->isVisibleTo(tela));
  EXPECT_EQ(tela->ImagemCaixaPendente()->toolTip(), QStringLiteral("Caixa pendente de envio ao KorvessaWeb"));
  EXPECT_EQ(tela->BoxCaixa()->toolTip(), QStringLiteral("CAIXA ABERTO"));
  parametros["controlar_caixa"] = "N";
  tela->AtualizaStatus();
  EXPECT_TRUE(tela->TextoCaixa().isEmpty());
  EXPECT_FALSE(tela->ImagemCaixaPendente()->isVisibleTo(tela));
  // The TEF box goes only for "N".
  for (const auto& [valor, visivel] : {std::pair<const char*, bool>{"N", false}, {"", true}, {"S", true}}) {
    parametros["usa_tef"] = valor;
    tela->AtualizaStatus();
    EXPECT_EQ(tela->BoxTef()->isVisibleTo(tela), visivel) << valor;
  }
}

// The payment and finished-sale screens (and a print preview) hide the side menu; back on the
// counter after "Próxima Venda" it showed or not by whichever screen touched it last. Every entry
// follows the operator's own choice: the menu shows unless he hid it on the counter, with the
// counter's entry marked.
TEST_F(VendaPdvTest, OnEveryEntryTheSideMenuFollowsTheOperatorsChoice) {
  const auto voltar = [&] {
    janela->MenuVisivel(false);  // as the screen shown in between leaves it
    tela->AtualizarTela();
  };
  voltar();
  EXPECT_TRUE(janela->MenuVisivelAgora());
  // Hidden on the counter: it stays hidden over the next sale; shown again, it shows from then on.
  tela->rcAbrirFecharMenuClick();
  EXPECT_FALSE(janela->MenuVisivelAgora());
  janela->MenuVisivel(true);
  tela->AtualizarTela();
  EXPECT_FALSE(janela->MenuVisivelAgora());
  tela->rcAbrirFecharMenuClick();
  EXPECT_TRUE(janela->MenuVisivelAgora());
  voltar();
  EXPECT_TRUE(janela->MenuVisivelAgora());
  // Back from the orders list (F3), the menu marks the counter's entry, not "Pedidos".
  janela->Menu().AtualizaMenuClicado("lyBtnConsultarPedidos");
  voltar();
  EXPECT_EQ(janela->Menu().Highlighted(), "lyBtnVenda");
}

// The menu's "PDV - Venda" opens the counter without the menu; the counter's toggle brings it back
// (and hides it again), by keys too: Shift+Tab from the search reaches it, Enter opens the menu and
// Space closes it. Ctrl+M is no command of the counter.
TEST_F(VendaPdvTest, TheMenuEntryOpensTheCounterWithoutTheMenuAndTheToggleBringsItBack) {
  janela->MenuVisivel(true);
  janela->DefinirTelaVendaMaximizada(false);
  janela->Menu().SetVisible("lyBtnVenda", true);
  janela->Menu().AtualizaMenuClicado("lyBtnConsultarPedidos");
  janela->Menu().Tap("lyBtnVenda");
  ASSERT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/VENDAPDV" && tela && tela->isVisible(); }));
  QApplication::processEvents();
  EXPECT_FALSE(janela->MenuVisivelAgora());
  EXPECT_TRUE(janela->TelaVendaMaximizada());

  ASSERT_TRUE(Aguardar([&] { return tela->CampoBusca()->hasFocus(); }));
  Tecla(Qt::Key_M, Qt::ControlModifier);
  EXPECT_FALSE(janela->MenuVisivelAgora());
  auto* alternar = tela->findChild<QToolButton*>(QStringLiteral("rcAbrirFecharMenu"));
  ASSERT_TRUE(alternar);
  for (int i = 0; i < 30 && QApplication::focusWidget() != alternar; ++i) Tecla(Qt::Key_Backtab);
  ASSERT_EQ(QApplication::focusWidget(), alternar);
  Tecla(Qt::Key_Return);
  EXPECT_TRUE(janela->MenuVisivelAgora());
  EXPECT_FALSE(janela->TelaVendaMaximizada());
  // The keyboard is back in the search field; Shift+Tab reaches the toggle again.
  ASSERT_TRUE(Aguardar([&] { return tela->CampoBusca()->hasFocus(); }));
  for (int i = 0; i < 30 && QApplication::focusWidget() != alternar; ++i) Tecla(Qt::Key_Backtab);
  ASSERT_EQ(QApplication::focusWidget(), alternar);
  Tecla(Qt::Key_Space);
  EXPECT_FALSE(janela->MenuVisivelAgora());
  EXPECT_TRUE(janela->TelaVendaMaximizada());
}

// A code scanned after the toggle opened the side menu, or right after it closed it, is rung up: the
// toggle gives the keyboard back to the search field, and a scan that still finds the keyboard on the
// toggle (reached by Tab, not pressed) is handed to the field from its first digit.
TEST_F(VendaPdvTest, ACodeScannedAfterTheMenuToggleReachesTheSearch) {
  janela->MenuVisivel(true);
  janela->DefinirTelaVendaMaximizada(false);
  janela->Menu().SetVisible("lyBtnVenda", true);
  janela->Menu().AtualizaMenuClicado("lyBtnConsultarPedidos");
  janela->Menu().Tap("lyBtnVenda");
  ASSERT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/VENDAPDV" && tela && tela->isVisible(); }));
  QApplication::processEvents();
  ASSERT_FALSE(janela->MenuVisivelAgora());
  ASSERT_TRUE(Aguardar([&] { return tela->CampoBusca()->hasFocus(); }));
  auto* alternar = tela->findChild<QToolButton*>(QStringLiteral("rcAbrirFecharMenu"));
  ASSERT_TRUE(alternar);
  const auto noAlternar = [&] {
    for (int i = 0; i < 30 && QApplication::focusWidget() != alternar; ++i) Tecla(Qt::Key_Backtab);
    return QApplication::focusWidget() == alternar;
  };
  const auto escanear = [&](const char* codigo, size_t cards) {
    Escanear({QString::fromLatin1(codigo)}, 20);
    return Aguardar([&] { return tela->Cards().size() == cards; }, 3000);
  };
  struct Passo {
    const char* como;
    std::function<void()> fazer;
    bool menuAberto;
    const char* codigo;
  };
  const std::vector<Passo> passos = {
      {"Enter no botão abre o menu", [&] { ASSERT_TRUE(noAlternar()); Tecla(Qt::Key_Return); }, true, "7891000100103"},
      {"Espaço no botão fecha o menu", [&] { ASSERT_TRUE(noAlternar()); Tecla(Qt::Key_Space); }, false, "7891000200200"},
      {"clique abre o menu", [&] { QTest::mouseClick(alternar, Qt::LeftButton); }, true, "7891000300300"},
      {"clique fecha o menu", [&] { QTest::mouseClick(alternar, Qt::LeftButton); }, false, "7891000700700"},
      {"teclado deixado no botão", [&] { ASSERT_TRUE(noAlternar()); }, false, "7891000800800"},
  };
  size_t cards = 0;
  for (const Passo& p : passos) {
    SCOPED_TRACE(p.como);
    p.fazer();
    EXPECT_EQ(janela->MenuVisivelAgora(), p.menuAberto);
    EXPECT_TRUE(escanear(p.codigo, ++cards));
    EXPECT_EQ(janela->MenuVisivelAgora(), p.menuAberto);  // the scan's Enter never toggles the menu
    cards = tela->Cards().size();
  }
  EXPECT_EQ(Count("venda_itens"), 5);
}

TEST_F(VendaPdvTest, ScaleLabelsAndTheWeightPrompt) {
  parametros["modelo_codbarras_balanca"] = "2";
  Ler("2001230015000");  // banana, 1,500 kg
  ASSERT_EQ(tela->Cards().size(), 1u);
  EXPECT_EQ(tela->Cards()[0]->edtQtde->text(), QStringLiteral("1,5"));
  EXPECT_EQ(tela->Cards()[0]->TextoTotal(), QStringLiteral("10,47"));

  // Without a scale, a product sold by weight asks for the weight, with the scale's word on the line.
  Ler("123");
  ASSERT_TRUE(MensagemValorAberta());
  EXPECT_EQ(tela->TextoDescricao(), QStringLiteral("BALANÇA NÃO ATIVADA!"));
  EXPECT_EQ(MensagemValor()->txtMensagem->text(), QStringLiteral("Informe o peso do produto manualmente!"));
  QTest::keyClicks(MensagemValor()->edtValor, "1.5");  // the point is not taken
  EXPECT_EQ(MensagemValor()->edtValor->text(), QStringLiteral("15"));
  MensagemValor()->edtValor->setText(QStringLiteral("1,5,"));
  QTest::keyClick(MensagemValor()->edtValor, Qt::Key_Return);
  Esperar(20);
  EXPECT_EQ(tela->Cards().size(), 1u);  // invalid text: nothing inserted
  Ler("123");
  MensagemValor()->edtValor->setText(QStringLiteral("0,75"));
  QTest::keyClick(MensagemValor()->edtValor, Qt::Key_Return);
  ASSERT_TRUE(Aguardar([&] { return tela->Cards().size() == 2; }));
  EXPECT_EQ(tela->Cards()[1]->edtQtde->text(), QStringLiteral("0,75"));
}

// A lookup that fails in the database says nothing of the product (it is logged): "PRODUTO NÃO
// ENCONTRADO" would tell the cashier the code is unknown.
TEST_F(VendaPdvTest, AFailedLookupIsNotReportedAsNotFound) {
  kv::db::Connection desligada("desligada");
  kv::db::Connection* ligada = ctx->Leitura;
  ctx->Leitura = &desligada;
  Ler("120");
  ctx->Leitura = ligada;
  EXPECT_NE(tela->TextoDescricao(), QStringLiteral("PRODUTO NÃO ENCONTRADO"));
  EXPECT_TRUE(tela->Cards().empty());
  EXPECT_FALSE(notificador.erros.empty());
}

TEST_F(VendaPdvTest, SeveralHitsOpenTheProductList) {
  Ler("arroz");
  ASSERT_TRUE(tela->ListaProdutos());
  EXPECT_EQ(tela->ListaProdutos()->lbProdutos->rowCount(), 2);
  EXPECT_EQ(tela->ListaProdutos()->lbProdutos->item(0, 7)->text(), QStringLiteral("R$27,90"));
  // The screen's shortcuts are off while the list is open.
  for (QAction* a : tela->Atalhos()) EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
  // A new search runs on Enter; the list then takes the choice.
  auto* seletor = tela->ListaProdutos();
  seletor->edtBuscar->setFocus();
  seletor->edtBuscar->setText("arroz integral");
  QTest::keyClick(seletor->edtBuscar, Qt::Key_Return);
  ASSERT_TRUE(Aguardar([&] { return seletor->lbProdutos->rowCount() == 1; }));
  // The clear button empties the search and lists again, with no filter.
  ASSERT_TRUE(seletor->rcApagar->isVisible());
  QTest::mouseClick(seletor->rcApagar, Qt::LeftButton);
  EXPECT_TRUE(seletor->edtBuscar->text().isEmpty());
  EXPECT_FALSE(seletor->rcApagar->isVisible());
  ASSERT_TRUE(Aguardar([&] { return seletor->lbProdutos->rowCount() > 2; }));
  seletor->edtBuscar->setText("arroz integral");
  QTest::keyClick(seletor->edtBuscar, Qt::Key_Return);
  ASSERT_TRUE(Aguardar([&] { return seletor->lbProdutos->rowCount() == 1; }));
  seletor->lbProdutos->setFocus();
  QElapsedTimer relogio;
  relogio.start();
  QTest::keyClick(seletor->lbProdutos, Qt::Key_Return);
  QTest::keyClick(seletor->lbProdutos, Qt::Key_Return);  // a second Enter inserts nothing more
  ASSERT_TRUE(Aguardar([&] { return tela->Cards().size() == 1; }));
  EXPECT_GE(relogio.elapsed(), 300);  // the choice is taken once the picker's close has settled
  EXPECT_EQ(tela->Cards()[0]->TextoNome(), QStringLiteral("1 - ARROZ INTEGRAL 1KG  (132)"));
  Esperar(100);
  EXPECT_EQ(tela->Cards().size(), 1u);
  EXPECT_FALSE(tela->ListaProdutos());
}

// A sale that cannot start when the list's choice comes back adds nothing and leaves the search field
// alone: the failed start answers for itself.
TEST_F(VendaPdvTest, AFailedSaleStartFromTheListLeavesTheSearchFieldAlone) {
  Ler("arroz");
  ASSERT_TRUE(tela->ListaProdutos());
  ASSERT_TRUE(venda->VendaIdpk.isEmpty());
  Falhar("insert", "venda", "1 = 1");
  QLineEdit* busca = tela->CampoBusca();
  busca->setText(QStringLiteral("marca"));
  busca->deselect();
  // The keyboard is elsewhere on the screen when the list answers.
  tela->setFocusPolicy(Qt::StrongFocus);
  tela->setFocus();
  ASSERT_TRUE(Aguardar([&] { return tela->hasFocus(); }));
  notificador.erros.clear();
  tela->ListaProdutos()->Escolher(0);
  ASSERT_TRUE(Aguardar([&] { return !tela->ListaProdutos(); }));
  Esperar(100);
  ASSERT_FALSE(notificador.erros.empty());
  EXPECT_TRUE(notificador.erros.front().startsWith("IniciarNovaVenda: ")) << notificador.erros.front().toStdString();
  EXPECT_TRUE(venda->VendaIdpk.isEmpty());
  EXPECT_TRUE(tela->Cards().empty());
  EXPECT_FALSE(busca->hasFocus());
  EXPECT_FALSE(busca->hasSelectedText());
  EXPECT_EQ(busca->text(), QStringLiteral("marca"));
}

// The picker's card fills the backdrop but for 20 px on every side, and a search that finds nothing
// shows its notice centred over the list.
TEST_F(VendaPdvTest, TheProductListFillsTheBackdropAndShowsItsEmptyNoticeOverTheList) {
  Ler("arroz");
  auto* seletor = tela->ListaProdutos();
  ASSERT_TRUE(seletor);
  Esperar(30);
  EXPECT_EQ(seletor->Cartao()->geometry(), seletor->rect().adjusted(20, 20, -20, -20));
  EXPECT_FALSE(seletor->rcNenhumRegistro->isVisible());
  seletor->edtBuscar->setFocus();
  seletor->edtBuscar->setText("nada com este nome");
  QTest::keyClick(seletor->edtBuscar, Qt::Key_Return);
  ASSERT_TRUE(Aguardar([&] { return seletor->rcNenhumRegistro->isVisible(); }));
  EXPECT_EQ(seletor->lbProdutos->rowCount(), 0);
  EXPECT_TRUE(seletor->imgNenhumRegistro->isVisible());
  Esperar(30);
  QWidget* area = seletor->lbProdutos->viewport();
  const QRect aviso(seletor->rcNenhumRegistro->mapTo(area, QPoint()), seletor->rcNenhumRegistro->size());
  EXPECT_TRUE(area->rect().contains(aviso));
  EXPECT_NEAR(aviso.center().y(), area->rect().center().y(), seletor->rcNenhumRegistro->height());
}

TEST_F(VendaPdvTest, SaveAsOrderAppearsWithTheFirstItemNotWithTheSale) {
  // A sale started before any item (the insertion mode does it, as a customer, seller or price table
  // chosen first does): the sale has its record and the cancel button, not yet "Salvar como pedido".
  tela->SetParams(kv::shell::Json{{"modo", "insercao"}});
  tela->FrameEnter();
  ASSERT_FALSE(venda->VendaIdpk.isEmpty());
  EXPECT_FALSE(tela->BotaoNovaVenda()->isVisible());
  EXPECT_TRUE(tela->BotaoCancelarVenda()->isVisible());
  tela->FrameEnter();  // every entry with the sale's id sets the buttons again
  EXPECT_FALSE(tela->BotaoNovaVenda()->isVisible());
  Ler("7891000100103");
  ASSERT_EQ(tela->Cards().size(), 1u);
  EXPECT_TRUE(tela->BotaoNovaVenda()->isVisible());
  EXPECT_TRUE(tela->BotaoNovaVenda()->text().startsWith(QStringLiteral("Salvar como pedido")));
}

TEST_F(VendaPdvTest, SeveralHitsLeaveTheDescriptionLineAsItWas) {
  Ler("7891000100103");
  Ler("999999999");
  ASSERT_TRUE(kv::shell::ExisteMensagemPerguntaAberta());
  Tecla(Qt::Key_Return);
  ASSERT_TRUE(Aguardar([&] { return !kv::shell::ExisteMensagemPerguntaAberta(); }));
  Ler("arroz");
  ASSERT_TRUE(tela->ListaProdutos());
  EXPECT_EQ(tela->TextoDescricao(), QStringLiteral("PRODUTO NÃO ENCONTRADO"));
  tela->ListaProdutos()->Cancelar();
  ASSERT_TRUE(Aguardar([&] { return !tela->ListaProdutos(); }));
}

TEST_F(VendaPdvTest, ProductListByValueLogsARowWithoutPriceAndChoosesNothing) {
  parametros["sincronizar_produto_pacote_barra"] = "0";
  Exec("update produto set pro_descricao = 'Arroz Sem Preco', pro_preco_venda = 0 where pro_idpk = 125");
  Exec("update produto set pro_preco_venda = -3 where pro_idpk = 132");
  exibirPrecoZero = true;
  Ler("arroz");
  ASSERT_TRUE(tela->ListaProdutos());
  auto* seletor = tela->ListaProdutos();
  seletor->FValorTotal = 10;
  int semPreco = -1;
  for (int r = 0; r < seletor->lbProdutos->rowCount(); ++r)
    if (seletor->lbProdutos->item(r, 1)->text().contains("Sem Preco")) semPreco = r;
  ASSERT_GE(semPreco, 0);
  // The amount cannot be divided by no price: the failure is logged under the tap, nothing is chosen.
  notificador.erros.clear();
  seletor->Escolher(semPreco);
  ASSERT_EQ(notificador.erros.size(), 1u);
  EXPECT_TRUE(notificador.erros[0].startsWith("AdicionarProdutoTap: ")) << notificador.erros[0].toStdString();
  EXPECT_TRUE(seletor->FProdutoIdpk.isEmpty());
  Esperar(60);
  EXPECT_TRUE(tela->ListaProdutos());  // still open, nothing chosen
  // Enter on it logs under its own name.
  seletor->lbProdutos->setFocus();
  seletor->lbProdutos->selectRow(semPreco);
  QTest::keyClick(seletor->lbProdutos, Qt::Key_Return);
  ASSERT_EQ(notificador.erros.size(), 2u);
  EXPECT_TRUE(notificador.erros[1].startsWith("LbProdutosKeyDown: ")) << notificador.erros[1].toStdString();
  // A row below zero is no division by zero: it is held by the minimum price, said and not logged.
  int negativo = -1;
  for (int r = 0; r < seletor->lbProdutos->rowCount(); ++r)
    if (seletor->lbProdutos->item(r, 1)->text().contains("Integral")) negativo = r;
  ASSERT_GE(negativo, 0);
  Esperar(60);
  seletor->Escolher(negativo);
  EXPECT_EQ(notificador.erros.size(), 2u);
  EXPECT_TRUE(Disse("Não é possivel inserir produto com preço menor que o preço mínimo!"));
  EXPECT_TRUE(seletor->FProdutoIdpk.isEmpty());
  seletor->Cancelar();
  ASSERT_TRUE(Aguardar([&] { return !tela->ListaProdutos(); }));
  EXPECT_TRUE(tela->Cards().empty());
}

TEST_F(VendaPdvTest, GroupedPackagesAreChosenInThePackagePicker) {
  parametros["sincronizar_produto_pacote_barra"] = "1";
  Estoque(140, 100);
  // Esc: nothing goes in, the counter takes codes again.
  Ler("7891001400140");
  ASSERT_TRUE(Aguardar([&] { return tela->PacotesBarra() != nullptr; }));
  auto* p = tela->PacotesBarra();
  ASSERT_EQ(p->lbPacoteBarra->rowCount(), 3);
  EXPECT_EQ(p->lbPacoteBarra->item(0, 4)->text(), QStringLiteral("R$3,50"));
  EXPECT_EQ(p->lbPacoteBarra->item(1, 4)->text(), QStringLiteral("R$18,90"));  // 6 × 3,50 − 10 %
  EXPECT_EQ(p->lbPacoteBarra->item(2, 4)->text(), QStringLiteral("R$36,00"));
  for (QAction* a : tela->Atalhos()) EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
  QTest::keyClick(p->lbPacoteBarra, Qt::Key_Escape);
  ASSERT_TRUE(Aguardar([&] { return !tela->PacotesBarra(); }));
  EXPECT_TRUE(tela->Cards().empty());
  // "2*" and the box of twelve: the stock asked is 24 units; a double tap inserts once.
  Ler("2*7891001400140");
  ASSERT_TRUE(Aguardar([&] { return tela->PacotesBarra() != nullptr; }));
  p = tela->PacotesBarra();
  p->Escolher(2);
  p->Escolher(2);
  ASSERT_TRUE(Aguardar([&] { return !tela->PacotesBarra() && tela->Cards().size() == 1; }));
  EXPECT_EQ(Count("venda_itens where vei_produto_pacote_barra_idpk = 142 and vei_quantidade = 2"), 1);
  // A money amount (a price label) buys what it can of the chosen unit.
  Ler("7891001400140");
  ASSERT_TRUE(Aguardar([&] { return tela->PacotesBarra() != nullptr; }));
  tela->PacotesBarra()->FValorTotal = 37.80;
  tela->PacotesBarra()->Escolher(1);
  ASSERT_TRUE(Aguardar([&] { return !tela->PacotesBarra() && tela->Cards().size() == 2; }));
  EXPECT_EQ(Count("venda_itens where vei_produto_pacote_barra_idpk = 141 and vei_quantidade = 2"), 1);
  // More than the stock holds: refused, the picker stays open.
  Ler("10*7891001400140");
  ASSERT_TRUE(Aguardar([&] { return tela->PacotesBarra() != nullptr; }));
  tela->PacotesBarra()->Escolher(2);  // 120 units
  Esperar(100);
  EXPECT_TRUE(tela->PacotesBarra());
  EXPECT_EQ(tela->Cards().size(), 2u);
  // Enter chooses as a tap does, held against a repeated key: the refusal is said once.
  auto* lista = tela->PacotesBarra()->lbPacoteBarra;
  lista->setFocus();
  lista->selectRow(2);
  const size_t avisos = notificador.avisos.size();
  QTest::keyClick(lista, Qt::Key_Return);
  QTest::keyClick(lista, Qt::Key_Return);
  EXPECT_EQ(notificador.avisos.size(), avisos + 1);
  Esperar(150);
  QTest::keyClick(lista, Qt::Key_Return);  // past the hold it answers again
  EXPECT_EQ(notificador.avisos.size(), avisos + 2);
  EXPECT_EQ(tela->Cards().size(), 2u);
  tela->PacotesBarra()->Cancelar();
  ASSERT_TRUE(Aguardar([&] { return !tela->PacotesBarra(); }));
}

TEST_F(VendaPdvTest, KitCardListsItsParts) {
  Ler("126");
  ASSERT_EQ(tela->Cards().size(), 1u);
  EXPECT_EQ(tela->Cards()[0]->TextoAdicional(),
            QStringLiteral("ITENS QUE COMPÕEM O KIT\n1x Café Torrado 500g\n2x Leite Integral 1L"));
  EXPECT_EQ(Count("venda_itens"), 3);
}

TEST_F(VendaPdvTest, CardTotalIsTheStoredTotalRoundedAsMoney) {
  // A weighed line stores four decimals: 1,245 is a half to an even cent, 1,24 (as the sale's total
  // takes it), not 1,25.
  Ler("7891000100103");
  Exec("update venda_itens set vei_valor_total = 1.245 where vei_venda_idpk = " + venda->VendaIdpk.toStdString());
  tela->PreencherProdutosVenda();
  ASSERT_EQ(tela->Cards().size(), 1u);
  EXPECT_EQ(tela->Cards()[0]->TextoTotal(), QStringLiteral("1,24"));
}

TEST_F(VendaPdvTest, FunctionKeysAndTheCancelItemPanel) {
  // F3 with nothing sold refuses; with items it opens the payment step.
  struct Pagamento : kv::shell::TFrmPai {
    using TFrmPai::TFrmPai;
  };
  kv::shell::RegisterScreen("ROUTE/VENDAPAGAMENTO", [](QWidget* h) -> kv::shell::TFrmPai* { return new Pagamento(h); });
  QWidget* host = tela->parentWidget();
  janela->Route()->Add("ROUTE/VENDAPAGAMENTO", [host]() -> kv::shell::IRouteFrame* { return new Pagamento(host); });
  tela->FrameEnter();
  Tecla(Qt::Key_F3);
  EXPECT_TRUE(Disse("Não é possivel prosseguir sem produtos na venda"));
  Ler("120");
  Ler("121");
  ASSERT_EQ(tela->Cards().size(), 2u);

  // F4 asks; "Não" keeps the sale.
  Tecla(Qt::Key_F4);
  ASSERT_TRUE(kv::shell::ExisteMensagemPerguntaAberta());
  EXPECT_EQ(janela->MensagemPergunta()->Mensagem(), QStringLiteral("Deseja cancelar a venda em andamento?"));
  janela->MensagemPergunta()->ActNao();
  EXPECT_EQ(tela->TextoDescricao(), QStringLiteral("PDV DISPONÍVEL"));
  EXPECT_EQ(tela->Cards().size(), 2u);

  // F7 cancels an item by its number; 0 is refused and keeps the panel.
  Tecla(Qt::Key_F7);
  ASSERT_TRUE(tela->PainelCancelarItem()->isVisible());
  QTest::keyClick(tela->CampoCancelarItem(), Qt::Key_Return);
  EXPECT_TRUE(Disse("Informe o item que deseja excluir!"));
  EXPECT_TRUE(tela->PainelCancelarItem()->isVisible());
  QTest::keyClicks(tela->CampoCancelarItem(), "1");
  QTest::keyClick(tela->CampoCancelarItem(), Qt::Key_Return);
  EXPECT_FALSE(tela->PainelCancelarItem()->isVisible());
  EXPECT_EQ(Str("select situacao from venda_itens where vei_produto_idpk = 120"), QStringLiteral("C"));
  EXPECT_EQ(NomesCards(), (QStringList{"Arroz 5kg", "1 - FEIJÃO CARIOCA 1KG  (121)"}));
  EXPECT_EQ(tela->TextoTotal(), QStringLiteral("R$ 8,49"));
  // The exclusion's notice lasts until the next item comes in: a quantity changed on a card, or a card
  // refreshed after an edit, leaves the line as it is.
  const QString aviso = tela->TextoDescricao();
  EXPECT_TRUE(aviso.startsWith(QStringLiteral("ITEM EXCLUIDO: "))) << aviso.toStdString();
  tela->Cards()[1]->rctAdd->click();
  EXPECT_EQ(tela->Cards()[1]->TextoTotal(), QStringLiteral("16,98"));
  EXPECT_EQ(tela->TextoDescricao(), aviso);
  tela->AdicionarAtualizarCardProdutoVenda(tela->Cards()[1]->Dados.VendaItemIdpk, tela->Cards()[1]);
  EXPECT_EQ(tela->TextoDescricao(), aviso);
  EXPECT_EQ(tela->TextoTotal(), QStringLiteral("R$ 16,98"));

  // With a controlled register and none open, F3 asks to open one first.
  Esperar(110);  // past the double-tap guard of "Cobrar", pressed above
  Tecla(Qt::Key_F3);
  EXPECT_TRUE(Disse("Nenhum caixa aberto, é necessário abrir um caixa para fazer vendas!"));
  parametros["controlar_caixa"] = "N";
  Esperar(110);  // past the double-tap guard of "Cobrar"
  Tecla(Qt::Key_F3);
  EXPECT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/VENDAPAGAMENTO"; }));
  kv::shell::UnregisterScreen("ROUTE/VENDAPAGAMENTO");
}

// A number held only by a cancelled card (it keeps its old one) cancels nothing: its line is not
// cancelled and announced again.
TEST_F(VendaPdvTest, TheCancelItemPanelSkipsCancelledLines) {
  Ler("120");
  Ler("121");
  ASSERT_EQ(tela->Cards().size(), 2u);
  const auto cancelar = [&](const char* numero) {
    Tecla(Qt::Key_F7);
    ASSERT_TRUE(tela->PainelCancelarItem()->isVisible());
    QTest::keyClicks(tela->CampoCancelarItem(), numero);
    QTest::keyClick(tela->CampoCancelarItem(), Qt::Key_Return);
    EXPECT_FALSE(tela->PainelCancelarItem()->isVisible());
  };
  cancelar("2");
  cancelar("1");
  EXPECT_EQ(Str("select list(situacao) from venda_itens"), QStringLiteral("C,C"));
  const QString aviso = tela->TextoDescricao();
  ASSERT_TRUE(aviso.startsWith(QStringLiteral("ITEM EXCLUIDO: "))) << aviso.toStdString();
  cancelar("2");
  EXPECT_EQ(tela->TextoDescricao(), aviso);
}

TEST_F(VendaPdvTest, SupervisorPromptRefusesAWrongPassword) {
  parametros["senha_supervisor"] = "1234";
  parametros["excluir_item_venda"] = "S";
  Ler("120");
  ASSERT_EQ(tela->Cards().size(), 1u);
  tela->Cards()[0]->svgExcluiProduto->click();
  TFrmSenhaSupervisor* p = SenhaSupervisorAberta();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->txtDescricao->text(), QStringLiteral("EXCLUIR ITEM DA VENDA"));
  EXPECT_EQ(p->txtTitulo->text(), QStringLiteral("Informe a senha do supervisor!"));
  EXPECT_EQ(p->btnConfirmar->text(), QStringLiteral("Confirmar (Enter)"));
  EXPECT_EQ(p->btnCancelar->text(), QStringLiteral("Cancelar (Esc)"));
  QTest::keyClicks(p->edtSenha, "1234 ");  // a trailing blank is wrong
  QTest::keyClick(p->edtSenha, Qt::Key_Return);
  EXPECT_TRUE(Disse("Senha incorreta!"));
  EXPECT_EQ(SenhaSupervisorAberta(), p);
  EXPECT_EQ(p->edtSenha->selectedText(), QStringLiteral("1234 "));
  EXPECT_EQ(Str("select situacao from venda_itens"), QStringLiteral("A"));
  p->edtSenha->setText(QStringLiteral("1234"));
  QTest::keyClick(p->edtSenha, Qt::Key_Return);
  EXPECT_FALSE(SenhaSupervisorAberta());
  EXPECT_EQ(Str("select situacao from venda_itens"), QStringLiteral("C"));

  // Esc answers no: the item stays cancelled and the prompt is gone.
  tela->Cards()[0]->svgRetornarProduto->click();
  ASSERT_TRUE(SenhaSupervisorAberta());
  EXPECT_TRUE(SenhaSupervisorAberta()->edtSenha->text().isEmpty());
  QTest::keyClick(SenhaSupervisorAberta()->edtSenha, Qt::Key_Escape);
  EXPECT_FALSE(SenhaSupervisorAberta());
  EXPECT_EQ(Str("select situacao from venda_itens"), QStringLiteral("C"));
  for (QAction* a : tela->Atalhos())
    if (a->text().startsWith("Cancelar item")) EXPECT_TRUE(a->isEnabled());
}

TEST_F(VendaPdvTest, CardQuantityKeepsThePriceAndTheDiscountRule) {
  Ler("124");
  ASSERT_EQ(tela->Cards().size(), 1u);
  auto* card = tela->Cards()[0];
  Exec("update venda_itens set vei_desconto_valor = 2, vei_desconto_tipo = '$', vei_valor_total = 16.9");
  tela->AdicionarAtualizarCardProdutoVenda(card->Dados.VendaItemIdpk, card);
  EXPECT_EQ(card->TextoDescontoLinha(), QStringLiteral("DESCONTO DE 10,58% = R$ 2,00"));
  card->rctAdd->click();
  EXPECT_EQ(card->edtQtde->text(), QStringLiteral("2"));
  EXPECT_EQ(card->TextoTotal(), QStringLiteral("35,80"));  // 2 × 18,90 − 2,00
  card->rctSub->click();
  card->rctSub->click();  // never below 1
  EXPECT_EQ(card->edtQtde->text(), QStringLiteral("1"));
  EXPECT_EQ(Num("select vei_quantidade from venda_itens"), 1.0);
  // A typed quantity of 1000000000 is refused and the card keeps what the database has.
  QTest::mouseClick(card->edtQtde, Qt::LeftButton);
  EXPECT_TRUE(card->AlterandoQtde());
  card->edtQtde->setText(QStringLiteral("1000000000"));
  QTest::keyClick(card->edtQtde, Qt::Key_Return);
  EXPECT_TRUE(Disse("Quantidade informada é inválida!"));
  EXPECT_EQ(card->edtQtde->text(), QStringLiteral("1"));
  EXPECT_FALSE(card->AlterandoQtde());  // a saved quantity closes its row whatever the answer
  // A + refused over a typed quantity writes nothing and leaves the row open.
  QTest::mouseClick(card->edtQtde, Qt::LeftButton);
  card->edtQtde->setText(QStringLiteral("999999999,5"));
  Esperar(110);  // past the double-tap guard of "+"
  card->rctAdd->click();
  EXPECT_TRUE(card->AlterandoQtde());
  EXPECT_EQ(card->edtQtde->text(), QStringLiteral("1"));
  EXPECT_EQ(Num("select vei_quantidade from venda_itens"), 1.0);
}

TEST_F(VendaPdvTest, ItemDialogForAProductWithoutPrice) {
  Ler("2*125");
  TFrmVendaProdutoInserirEditar* d = tela->DialogoItem();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->txtTitulo->text(), QStringLiteral("Inserção de item"));
  EXPECT_EQ(d->btnConfirmar->text(), QStringLiteral("Adicionar (F3)"));
  EXPECT_EQ(d->edtQtde->text(), QStringLiteral("2"));
  // No price: refused until one is typed.
  d->btnConfirmarClick();
  EXPECT_TRUE(Disse("Informe um valor unitário válido para o produto!"));
  d->edtValorUnitario->setText(QStringLiteral("12,50"));
  d->SairPreco();
  EXPECT_EQ(d->edtValorTotal->text(), QStringLiteral("25,00"));
  // 10 in R$, then toggled to 10 %.
  d->edtDescontoProduto->setText(QStringLiteral("10"));
  d->SairDesconto();
  EXPECT_EQ(d->edtValorTotal->text(), QStringLiteral("15,00"));
  EXPECT_FALSE(d->edtValorTotal->isEnabled());
  QTest::keyClick(d->edtDescontoProduto, Qt::Key_F10);
  EXPECT_EQ(d->SvgTipoDesconto->text(), QStringLiteral("%"));
  EXPECT_EQ(d->edtValorTotal->text(), QStringLiteral("22,50"));
  // F1 adds one.
  QTest::keyClick(d->edtQtde, Qt::Key_F1);
  EXPECT_EQ(d->edtQtde->text(), QStringLiteral("3"));
  EXPECT_EQ(d->edtValorTotal->text(), QStringLiteral("33,75"));
  Esperar(110);  // past the confirm's double-tap guard
  QTest::keyClick(d->edtQtde, Qt::Key_F3);
  ASSERT_TRUE(Aguardar([&] { return !tela->DialogoItem() && tela->Cards().size() == 1; }));
  auto* card = tela->Cards()[0];
  EXPECT_EQ(card->TextoTotal(), QStringLiteral("33,75"));
  EXPECT_EQ(card->TextoDescontoLinha(), QStringLiteral("DESCONTO DE 10% = R$ 3,75"));
  EXPECT_EQ(Str("select vei_desconto_tipo from venda_itens"), QStringLiteral("%"));
  EXPECT_EQ(tela->TextoTotal(), QStringLiteral("R$ 33,75"));
}

// The item dialog's money fields are read as money text; a text that is no number at all (which would
// read as 0 and drop a typed discount unseen) is said, the item keeps its amounts and nothing is added
// until the operator mends it.
TEST_F(VendaPdvTest, ItemDialogRefusesAmountsItCannotRead) {
  Ler("2*125");
  TFrmVendaProdutoInserirEditar* d = tela->DialogoItem();
  ASSERT_TRUE(d);
  d->edtValorUnitario->setText(QStringLiteral("12,50"));
  ASSERT_TRUE(d->SairPreco());
  for (QLineEdit* campo : {d->edtValorUnitario, d->edtDescontoProduto}) {
    for (const char* c : {"10,,5", ",", "1,2,3"}) {
      campo->setText(QString::fromUtf8(c));
      EXPECT_FALSE(campo == d->edtValorUnitario ? d->SairPreco() : d->SairDesconto()) << c;
      EXPECT_TRUE(Disse("Valor")) << c;
      EXPECT_EQ(d->edtValorTotal->text(), QStringLiteral("25,00")) << c;
      d->btnConfirmarClick();
      EXPECT_TRUE(tela->DialogoItem()) << c;
      EXPECT_EQ(Count("venda_itens"), 0) << c;
    }
    campo->setText(campo == d->edtValorUnitario ? QStringLiteral("12,50") : QStringLiteral("0,00"));
  }
  // Any number is read as the money text it is: three decimals too. The field then shows the price to
  // the cent, and the total is the one of the price shown (2 × 12,35), as the save will store it.
  d->edtValorUnitario->setText(QStringLiteral("12,345"));
  ASSERT_TRUE(d->SairPreco());
  EXPECT_EQ(d->edtValorUnitario->text(), QStringLiteral("12,35"));
  EXPECT_EQ(d->edtValorTotal->text(), QStringLiteral("24,70"));
  d->edtValorUnitario->setText(QStringLiteral("1.250,00"));
  ASSERT_TRUE(d->SairPreco());
  EXPECT_EQ(d->edtValorTotal->text(), QStringLiteral("2.500,00"));
  d->btnConfirmarClick();
  ASSERT_TRUE(Aguardar([&] { return !tela->DialogoItem(); }));
  EXPECT_EQ(Num("select vei_valor_total from venda_itens"), 2500.0);
}

// "Edição de item" holds the line to the bounds the card's quantity box and the insertion hold it to: a
// quantity past the line's bound, or one that takes the sale's total past its own, is refused with their
// message before anything is written, and the dialog stays; a quantity the sale can hold is saved.
TEST_F(VendaPdvTest, ItemEditorRefusesAQuantityTheSaleCannotHold) {
  Ler("7891000100103");
  Ler("7891000200200");
  ASSERT_EQ(tela->Cards().size(), 2u);
  QTest::mouseClick(tela->Cards()[0]->svgEditarProduto, Qt::LeftButton);
  TFrmVendaProdutoInserirEditar* d = nullptr;
  ASSERT_TRUE(Aguardar([&] { return (d = tela->DialogoItem()) && d->isVisible(); }));
  ASSERT_EQ(d->txtTitulo->text(), QStringLiteral("Edição de item"));
  const double totalAntes = Num("select ven_valor_total from venda");
  const struct {
    const char* qtde;
    const char* recusa;
  } casos[] = {
      {"99999999999", "Quantidade acima do limite permitido"},
      {"40000000", "Total da venda acima do limite permitido"},  // 40.000.000 × 27,90 with the beans
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.qtde);
    notificador.avisos.clear();
    d->edtQtde->setFocus();
    d->edtQtde->selectAll();
    QTest::keyClicks(d->edtQtde, QString::fromUtf8(c.qtde));
    Esperar(110);  // past the confirm's double-tap guard
    QTest::keyClick(d->edtQtde, Qt::Key_F3);
    Esperar(60);
    EXPECT_TRUE(Disse(QString::fromUtf8(c.recusa)));
    ASSERT_EQ(tela->DialogoItem(), d);
    EXPECT_EQ(Num("select vei_quantidade from venda_itens where vei_produto_idpk = 120"), 1.0);
    EXPECT_EQ(Num("select ven_valor_total from venda"), totalAntes);
  }
  d->edtQtde->selectAll();
  QTest::keyClicks(d->edtQtde, QStringLiteral("3"));
  Esperar(110);
  QTest::keyClick(d->edtQtde, Qt::Key_F3);
  ASSERT_TRUE(Aguardar([&] { return !tela->DialogoItem(); }));
  EXPECT_EQ(Num("select vei_quantidade from venda_itens where vei_produto_idpk = 120"), 3.0);
  EXPECT_EQ(tela->TextoTotal(), QStringLiteral("R$ 92,19"));  // 3 × 27,90 + 8,49
}

// A tap on a numeric field of the item dialog opens the on-screen keypad for it; a field left empty
// gets its default back when the keypad closes.
TEST_F(VendaPdvTest, ItemDialogNumericFieldsOpenTheKeypad) {
  Ler("2*125");
  TFrmVendaProdutoInserirEditar* d = tela->DialogoItem();
  ASSERT_TRUE(d);
  struct Caso {
    QLineEdit* campo;
    QString titulo;
    QString vazio;
  };
  const std::vector<Caso> casos = {{d->edtQtde, QStringLiteral("Quantidade"), QStringLiteral("1")},
                                   {d->edtValorUnitario, QStringLiteral("Valor Unitário (R$)"), QStringLiteral("0,00")},
                                   {d->edtDescontoProduto, QStringLiteral("Desconto (R$)"), QStringLiteral("0,00")}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.titulo.toStdString());
    kv::test::Tocar(c.campo);
    auto* teclado = janela->Teclado();
    ASSERT_TRUE(teclado && teclado->Aberto());
    EXPECT_EQ(teclado->Titulo(), c.titulo);
    c.campo->clear();
    teclado->Voltar();
    EXPECT_FALSE(teclado->Aberto());
    EXPECT_EQ(c.campo->text(), c.vazio);
  }
}

// With the shop's price switch on, every way into the item dialog's unit price (a click, a tap, Enter
// from the quantity, Shift+Tab from the discount, the confirm's refusal) asks for the supervisor's
// password; refused, nothing can be typed into the price and the save keeps the loaded one.
TEST_F(VendaPdvTest, EveryRouteIntoTheUnitPricePassesTheSupervisorGate) {
  parametros["senha_supervisor"] = "1234";
  parametros["alterar_preco_produto"] = "S";
  Exec("update produto set pro_permite_mudar_preco = 1 where pro_idpk = 120");
  Ler("120");
  ASSERT_EQ(tela->Cards().size(), 1u);
  struct Rota {
    const char* nome;
    std::function<void(TFrmVendaProdutoInserirEditar*)> entrar;
  };
  const std::vector<Rota> rotas = {
      {"clique", [](auto* d) { QTest::mouseClick(d->edtValorUnitario, Qt::LeftButton); }},
      {"toque", [](auto* d) { kv::test::Tocar(d->edtValorUnitario); }},
      {"enter da quantidade", [](auto* d) { QTest::keyClick(d->edtQtde, Qt::Key_Return); }},
      {"shift+tab do desconto",
       [](auto* d) {
         d->edtDescontoProduto->setFocus();
         QTest::keyClick(d->edtDescontoProduto, Qt::Key_Backtab, Qt::ShiftModifier);
       }},
      {"confirmar com outro preço",
       [](auto* d) {
         d->edtValorUnitario->setText(QStringLiteral("1,00"));
         d->btnConfirmarClick();
       }},
  };
  for (const Rota& r : rotas) {
    SCOPED_TRACE(r.nome);
    tela->ProdutoAlterarTap(tela->Cards()[0]);
    TFrmVendaProdutoInserirEditar* d = tela->DialogoItem();
    ASSERT_TRUE(d);
    Esperar(30);
    r.entrar(d);
    ASSERT_TRUE(SenhaSupervisorAberta());
    EXPECT_EQ(SenhaSupervisorAberta()->txtDescricao->text(), QStringLiteral("ALTERAR PREÇO PRODUTO"));
    EXPECT_FALSE(janela->Teclado() && janela->Teclado()->Aberto());
    QTest::keyClick(d->edtValorUnitario, Qt::Key_9);
    QTest::keyClick(SenhaSupervisorAberta()->edtSenha, Qt::Key_Escape);
    EXPECT_FALSE(SenhaSupervisorAberta());
    EXPECT_TRUE(Aguardar([&] { return d->edtDescontoProduto->hasFocus(); }));
    Esperar(110);
    d->btnConfirmarClick();
    ASSERT_TRUE(Aguardar([&] { return !tela->DialogoItem(); }));
    EXPECT_DOUBLE_EQ(Num("select vei_valor_unitario from venda_itens"), 27.9);
  }
  // Let in from the quantity: the price takes the focus with its text selected, and what is typed is
  // saved.
  tela->ProdutoAlterarTap(tela->Cards()[0]);
  TFrmVendaProdutoInserirEditar* d = tela->DialogoItem();
  ASSERT_TRUE(d);
  Esperar(30);
  QTest::keyClick(d->edtQtde, Qt::Key_Return);
  ASSERT_TRUE(SenhaSupervisorAberta());
  QTest::keyClicks(SenhaSupervisorAberta()->edtSenha, "1234");
  QTest::keyClick(SenhaSupervisorAberta()->edtSenha, Qt::Key_Return);
  EXPECT_FALSE(SenhaSupervisorAberta());
  ASSERT_TRUE(Aguardar([&] { return d->edtValorUnitario->hasFocus(); }));
  EXPECT_EQ(d->edtValorUnitario->selectedText(), d->edtValorUnitario->text());
  QTest::keyClicks(d->edtValorUnitario, "30,00");
  QTest::keyClick(d->edtValorUnitario, Qt::Key_Return);
  Esperar(110);
  d->btnConfirmarClick();
  ASSERT_TRUE(Aguardar([&] { return !tela->DialogoItem(); }));
  EXPECT_EQ(Num("select vei_valor_unitario from venda_itens"), 30.0);
  // Let in by a tap: the keypad opens on the price.
  tela->ProdutoAlterarTap(tela->Cards()[0]);
  d = tela->DialogoItem();
  ASSERT_TRUE(d);
  Esperar(30);
  kv::test::Tocar(d->edtValorUnitario);
  ASSERT_TRUE(SenhaSupervisorAberta());
  QTest::keyClicks(SenhaSupervisorAberta()->edtSenha, "1234");
  QTest::keyClick(SenhaSupervisorAberta()->edtSenha, Qt::Key_Return);
  ASSERT_TRUE(janela->Teclado() && janela->Teclado()->Aberto());
  EXPECT_EQ(janela->Teclado()->Titulo(), QStringLiteral("Valor Unitário (R$)"));
  janela->Teclado()->Voltar();
  d->btnCancelarClick();
  ASSERT_TRUE(Aguardar([&] { return !tela->DialogoItem(); }));
}

TEST_F(VendaPdvTest, ItemDialogRepricesPackagesAndHoldsTheMinimumPrice) {
  Ler("7891001400140");
  ASSERT_EQ(tela->Cards().size(), 1u);
  tela->ProdutoAlterarTap(tela->Cards()[0]);
  TFrmVendaProdutoInserirEditar* d = tela->DialogoItem();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->txtTitulo->text(), QStringLiteral("Edição de item"));
  ASSERT_EQ(d->OpcoesPacote.size(), 3u);  // PRINCIPAL, CAIXA 12, PACK 6
  EXPECT_TRUE(d->OpcoesPacote[0]->isChecked());
  // The options keep 30 px clear on either side, and none of them reaches past that.
  auto* grade = d->lyPacoteBarra->findChild<QGridLayout*>();
  ASSERT_TRUE(grade);
  EXPECT_EQ(grade->contentsMargins(), QMargins(30, 0, 30, 0));
  Esperar(30);
  for (QPushButton* o : d->OpcoesPacote) {
    const QRect r = o->parentWidget()->geometry();
    EXPECT_GE(r.left(), 30) << o->text().toStdString();
    EXPECT_LE(r.right(), d->lyPacoteBarra->width() - 30) << o->text().toStdString();
    EXPECT_TRUE(o->isVisibleTo(d));
    const QPoint fim = o->mapTo(o->window(), QPoint(o->width(), o->height()));
    EXPECT_LE(fim.y(), o->window()->height()) << o->text().toStdString();  // a second row still shows
  }
  EXPECT_LE(d->btnConfirmar->mapTo(d->window(), QPoint(0, d->btnConfirmar->height())).y(), d->window()->height());
  // The sale holds the plain product already: its option carries the check that tells so.
  auto* usado = d->OpcoesPacote[0]->parentWidget()->findChild<QToolButton*>("svgUtilizado");
  ASSERT_TRUE(usado);
  usado->click();
  EXPECT_TRUE(Disse("A opção \"PRINCIPAL\" já foi adicionada anteriormente para este registro."));
  // The note above the options shows the same mark, drawn.
  auto* marca = d->findChild<QLabel*>("svgItemUtilizado");
  ASSERT_TRUE(marca);
  EXPECT_TRUE(marca->isVisibleTo(d));
  const QImage img = marca->pixmap().toImage();
  bool pintado = false;
  for (int y = 0; y < img.height() && !pintado; ++y)
    for (int x = 0; x < img.width() && !pintado; ++x) pintado = qAlpha(img.pixel(x, y)) > 0;
  EXPECT_TRUE(pintado);
  // Icons that share a picture file each keep their own name.
  for (const char* n : {"usado", "aplicar", "tef", "vale", "sucesso"})
    EXPECT_TRUE(QFile(QStringLiteral(":/icons/venda-%1.svg").arg(QLatin1String(n))).exists()) << n;
  EXPECT_FALSE(d->OpcoesPacote[1]->parentWidget()->findChild<QToolButton*>("svgUtilizado"));
  d->OpcoesPacote[2]->click();  // PACK 6: 6 × 3,50 − 10 %
  EXPECT_EQ(d->edtValorUnitario->text(), QStringLiteral("18,90"));
  EXPECT_EQ(d->txtNomeProduto->text(), QStringLiteral("Cerveja Lata 350ml - PACK 6"));
  d->OpcoesPacote[1]->click();  // CAIXA 12: fixed 36,00
  EXPECT_EQ(d->edtValorUnitario->text(), QStringLiteral("36,00"));
  d->btnConfirmarClick();
  ASSERT_TRUE(Aguardar([&] { return !tela->DialogoItem(); }));
  EXPECT_EQ(NomesCards(), QStringList{"1 - CERVEJA LATA 350ML CAIXA 12  (140)"});
  EXPECT_EQ(Num("select vei_pacote_barra_multiplicador from venda_itens"), 12.0);
  EXPECT_EQ(tela->TextoTotal(), QStringLiteral("R$ 36,00"));

  // Coffee has a minimum of 15,00: 2 × 18,90 with 8,00 off nets 14,90 each and is refused.
  Ler("124");
  tela->ProdutoAlterarTap(tela->Cards()[1]);
  d = tela->DialogoItem();
  ASSERT_TRUE(d);
  d->edtQtde->setText(QStringLiteral("2"));
  d->edtDescontoProduto->setText(QStringLiteral("8,00"));
  d->btnConfirmarClick();
  EXPECT_TRUE(Disse("Não é possível salvar com um preço de venda menor que o preço mínimo de venda!"));
  EXPECT_TRUE(tela->DialogoItem());
  d->edtDescontoProduto->setText(QStringLiteral("7,80"));  // 15,00 each: allowed
  Esperar(110);  // past the confirm's double-tap guard
  d->btnConfirmarClick();
  ASSERT_TRUE(Aguardar([&] { return !tela->DialogoItem(); }));
  EXPECT_EQ(Num("select vei_valor_total from venda_itens where vei_produto_idpk = 124"), 30.0);
}

TEST_F(VendaPdvTest, APackagePickedWithoutPriceKeepsTheItemsPreviousPrice) {
  // CAIXA 12 has a fixed price of 0: the price field falls back on the price the item had.
  Exec("update produto_pacote_barra set pcb_valor = 0 where pcb_idpk = 142");
  Ler("7891001400140");
  ASSERT_EQ(tela->Cards().size(), 1u);
  tela->ProdutoAlterarTap(tela->Cards()[0]);
  TFrmVendaProdutoInserirEditar* d = tela->DialogoItem();
  ASSERT_TRUE(d);
  ASSERT_EQ(d->OpcoesPacote.size(), 3u);
  d->OpcoesPacote[1]->click();
  EXPECT_EQ(d->edtValorUnitario->text(), QStringLiteral("3,50"));
  EXPECT_EQ(d->edtValorTotal->text().left(4), QStringLiteral("3,50"));
  d->btnCancelarClick();
  ASSERT_TRUE(Aguardar([&] { return !tela->DialogoItem(); }));
}

// On a product whose price is locked, a package picked under a price table shows the table's price in
// blue in place of the red lock notice; an option without a table price leaves the notice as it was.
TEST_F(VendaPdvTest, APackagePickedUnderAPriceTableShowsTheTablePrice) {
  Tabela(3, 1, 10);
  Ler("7891001400140");
  ASSERT_EQ(tela->Cards().size(), 1u);
  const auto aviso = [](TFrmVendaProdutoInserirEditar* d) {
    return std::make_pair(d->txtAvisoPreco->isVisibleTo(d) ? d->txtAvisoPreco->text() : QString(),
                          d->txtAvisoPreco->property("erro").toBool());
  };
  tela->ProdutoAlterarTap(tela->Cards()[0]);
  TFrmVendaProdutoInserirEditar* d = tela->DialogoItem();
  ASSERT_TRUE(d);
  ASSERT_EQ(d->OpcoesPacote.size(), 3u);
  EXPECT_EQ(aviso(d), std::make_pair(QStringLiteral("Produto não permite alteração de preço!"), true));
  d->OpcoesPacote[2]->click();  // PACK 6 without a table: the lock notice stays
  EXPECT_EQ(aviso(d), std::make_pair(QStringLiteral("Produto não permite alteração de preço!"), true));
  d->btnCancelarClick();
  ASSERT_TRUE(Aguardar([&] { return !tela->DialogoItem(); }));
  venda->TabelaPrecoIdpk = "3";
  tela->ProdutoAlterarTap(tela->Cards()[0]);
  d = tela->DialogoItem();
  ASSERT_TRUE(d);
  d->OpcoesPacote[2]->click();  // 6 × 3,50 − 10 %, then the table's + 10 %
  EXPECT_EQ(aviso(d), std::make_pair(QStringLiteral("Valor pela tabela de preço: 20,79"), false));
  EXPECT_FALSE(d->edtValorUnitario->isEnabled());
  d->OpcoesPacote[0]->click();  // PRINCIPAL: 3,50 + 10 %
  EXPECT_EQ(aviso(d), std::make_pair(QStringLiteral("Valor pela tabela de preço: 3,85"), false));
  d->btnCancelarClick();
  ASSERT_TRUE(Aguardar([&] { return !tela->DialogoItem(); }));
}

// A scanned product whose reading fails in the engine (outside the write) is said in Portuguese, the
// engine's own text only in the log, and the field is free for the next code.
TEST_F(VendaPdvTest, AFailedReadWhileInsertingIsSaidAndLogged) {
  Exec("drop table produto_estoque");  // the product row is read with its stock
  Ler("120");
  EXPECT_TRUE(tela->Cards().empty());
  EXPECT_EQ(Count("venda_itens"), 0);
  ASSERT_FALSE(notificador.avisos.empty());
  const Aviso& a = notificador.avisos.back();
  EXPECT_TRUE(a.texto.startsWith(QStringLiteral("Não foi possível inserir o produto na venda!\r\n\r\n"))) << a.texto.toStdString();
  EXPECT_EQ(a.tipo, QStringLiteral("erro"));
  EXPECT_EQ(a.segundos, 8);
  EXPECT_FALSE(a.texto.contains(QStringLiteral("PRODUTO_ESTOQUE"), Qt::CaseInsensitive)) << a.texto.toStdString();
  bool registrado = false;
  for (const QString& e : notificador.erros)
    registrado = registrado || (e.startsWith(QStringLiteral("InsereProdutoVenda: ")) &&
                                e.contains(QStringLiteral("PRODUTO_ESTOQUE"), Qt::CaseInsensitive));
  EXPECT_TRUE(registrado) << notificador.erros.size();
  EXPECT_TRUE(tela->CampoBusca()->text().isEmpty());
}

TEST_F(VendaPdvTest, MoneyLocksAndFailedWrites) {
  // A failed write shows an error and adds no card.
  Falhar("insert", "venda_itens", "new.vei_produto_idpk = 121");
  Ler("121");
  EXPECT_TRUE(Disse("Não foi possível inserir o produto na venda!"));
  EXPECT_TRUE(tela->Cards().empty());
  EXPECT_EQ(Count("venda_itens"), 0);

  // Bonus mode goes to the finished-sale screen without the item check; sale mode needs active items.
  struct Finalizada : kv::shell::TFrmPai {
    using TFrmPai::TFrmPai;
  };
  kv::shell::RegisterScreen("ROUTE/VENDAFINALIZADA", [](QWidget* h) -> kv::shell::TFrmPai* { return new Finalizada(h); });
  QWidget* host = tela->parentWidget();
  janela->Route()->Add("ROUTE/VENDAFINALIZADA", [host]() -> kv::shell::IRouteFrame* { return new Finalizada(host); });
  Ler("120");
  ASSERT_EQ(tela->Cards().size(), 1u);
  tela->rcModoTap();
  EXPECT_EQ(tela->TextoModo(), QStringLiteral("Modo: Bonificação"));
  tela->ProdutoExcluirTap(tela->Cards()[0]);
  parametros["controlar_caixa"] = "N";
  notificador.avisos.clear();
  tela->btnPagamentoClick();
  EXPECT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/VENDAFINALIZADA"; }));
  EXPECT_FALSE(Disse("Não é possivel prosseguir sem produtos na venda"));
  kv::shell::UnregisterScreen("ROUTE/VENDAFINALIZADA");
  janela->Route()->Back("ROUTE/VENDAPDV");
  ASSERT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/VENDAPDV"; }));
  tela->rcModoTap();
  EXPECT_EQ(tela->TextoModo(), QStringLiteral("Modo: Venda"));
  Esperar(110);  // past the double-tap guard of "Cobrar"
  tela->btnPagamentoClick();
  EXPECT_TRUE(Disse("Não é possivel prosseguir sem produtos na venda"));
  tela->ProdutoRetornarTap(tela->Cards()[0]);

  // Money taken: no mode switch, no "Excluir", no new items, no delete icon; the cancel-item panel
  // still cancels by number.
  venda->ExistePagamentoAntecipado = true;
  tela->ProdutoExcluirTap(tela->Cards()[0]);
  EXPECT_TRUE(Disse("Não é possivel excluir produto depois de possuir recebimento(s) antecipado(s)!"));
  EXPECT_EQ(Str("select situacao from venda_itens where vei_produto_idpk = 120"), QStringLiteral("A"));
  venda->ExistePagamentoAntecipado = false;  // a second item, to be cancelled by number
  Ler("127");
  ASSERT_EQ(tela->Cards().size(), 2u);
  venda->ExistePagamentoAntecipado = true;
  Tecla(Qt::Key_F7);
  ASSERT_TRUE(tela->PainelCancelarItem()->isVisible());
  QTest::keyClicks(tela->CampoCancelarItem(), "2");
  QTest::keyClick(tela->CampoCancelarItem(), Qt::Key_Return);
  EXPECT_FALSE(tela->PainelCancelarItem()->isVisible());
  EXPECT_EQ(Str("select situacao from venda_itens where vei_produto_idpk = 127"), QStringLiteral("C"));
  tela->rcModoTap();
  EXPECT_EQ(tela->TextoModo(), QStringLiteral("Modo: Venda"));
  EXPECT_TRUE(Disse("Não é possivel trocar o modo da venda pois possui recebimento(s) antecipado(s)!"));
  Tecla(Qt::Key_F4);
  EXPECT_FALSE(kv::shell::ExisteMensagemPerguntaAberta());
  EXPECT_TRUE(Disse("Não é possivel cancelar a venda pois possui recebimento(s) antecipado(s)!"));
  Ler("122");
  EXPECT_TRUE(Disse("Não é possivel inserir produto depois de possuir recebimento(s) antecipado(s)!"));
  EXPECT_EQ(tela->CampoBusca()->text(), QStringLiteral("122"));  // the code stays for later
  EXPECT_EQ(tela->Cards().size(), 2u);
}

// Cancelling the sale and switching its mode look at the charges received in advance only: an
// instalment plan or a credit voucher alone does not refuse them.
TEST_F(VendaPdvTest, CancelAndModeSwitchAreRefusedForPrepaymentOnly) {
  Ler("120");
  ASSERT_EQ(tela->Cards().size(), 1u);
  venda->ExisteCrediario = true;
  venda->ExisteValeCredito = true;
  tela->rcModoTap();
  EXPECT_EQ(tela->TextoModo(), QStringLiteral("Modo: Bonificação"));
  tela->rcModoTap();
  EXPECT_EQ(tela->TextoModo(), QStringLiteral("Modo: Venda"));
  Tecla(Qt::Key_F4);
  ASSERT_TRUE(kv::shell::ExisteMensagemPerguntaAberta());
  janela->MensagemPergunta()->ActNao();
  EXPECT_FALSE(Disse("pois possui recebimento(s) antecipado(s)"));
}

// The menu's "Cancelar venda (F4)" reaches its handler also while the F4 shortcut is off (no sale):
// the handler says why.
TEST_F(VendaPdvTest, MenuCancelSaleReachesItsHandlerWithoutASale) {
  auto* menu = tela->findChild<QMenu*>(QStringLiteral("popOpcoes"));
  ASSERT_TRUE(menu);
  QAction* cancelar = nullptr;
  for (QAction* a : menu->actions())
    if (a->objectName() == QLatin1String("miCancelarVenda")) cancelar = a;
  ASSERT_TRUE(cancelar);
  EXPECT_EQ(cancelar->text(), QStringLiteral("Cancelar venda (F4)"));
  Tecla(Qt::Key_F4);  // the shortcut is off: nothing
  EXPECT_FALSE(Disse("Nenhuma venda em aberto para cancelar!"));
  emit menu->aboutToShow();
  EXPECT_TRUE(cancelar->isEnabled());
  cancelar->trigger();
  EXPECT_TRUE(Disse("Nenhuma venda em aberto para cancelar!"));
  emit menu->aboutToHide();

  // The scale and drawer items run with no scale or printer: their handlers say why nothing happened.
  QAction* peso = nullptr;
  QAction* gaveta = nullptr;
  for (QAction* a : menu->actions()) {
    if (a->text() == QStringLiteral("Ler peso da balança (F10)")) peso = a;
    if (a->text() == QStringLiteral("Abrir gaveta (Ctrl+G)")) gaveta = a;
  }
  ASSERT_TRUE(peso && gaveta);
  emit menu->aboutToShow();
  EXPECT_TRUE(peso->isEnabled());
  EXPECT_TRUE(gaveta->isEnabled());
  peso->trigger();
  EXPECT_EQ(tela->TextoDescricao(), QStringLiteral("BALANÇA NÃO ATIVADA!"));
  gaveta->trigger();
  EXPECT_EQ(janela->MensagemAviso()->Mensagem(), QStringLiteral("Nenhuma impressora configurada para abrir a gaveta."));
  emit menu->aboutToHide();

  // An order or a partial sale on the screen is not cancelled from the menu.
  Ler("120");
  for (const bool pedido : {true, false}) {
    venda->EditandoPedido = pedido;
    venda->VendaParcial = !pedido;
    emit menu->aboutToShow();
    EXPECT_FALSE(cancelar->isEnabled()) << pedido;
    emit menu->aboutToHide();
  }
  venda->EditandoPedido = venda->VendaParcial = false;
  emit menu->aboutToShow();
  EXPECT_TRUE(cancelar->isEnabled());
  emit menu->aboutToHide();
}

// The functions menu holds the commands under their own captions, each naming its key once: the
// shortcut is not drawn a second time beside it.
TEST_F(VendaPdvTest, FunctionsMenuCaptionsNameTheirKeyOnce) {
  auto* menu = tela->findChild<QMenu*>(QStringLiteral("popOpcoes"));
  ASSERT_TRUE(menu);
  // The rows as the menu draws them.
  struct TMenuDesenhado : QMenu {
    QString Linha(QAction* a) {
      QStyleOptionMenuItem opcao;
      initStyleOption(&opcao, a);
      return opcao.text;
    }
  } desenho;
  QStringList linhas;
  const std::function<void(QMenu*)> ler = [&](QMenu* m) {
    for (QAction* a : m->actions()) {
      if (a->isSeparator()) continue;
      desenho.addAction(a);
      linhas << desenho.Linha(a);
      if (a->menu()) ler(a->menu());
    }
  };
  ler(menu);
  for (const char* legenda :
       {"Informar vendedor (F2)", "Cobrar venda (F3)", "Cancelar venda (F4)", "Buscar pedidos (F6)",
        "Cancelar item da venda (F7)", "Informar cliente (F8)", "Consultar preços (F9)", "Ler peso da balança (F10)",
        "Salvar como pedido (F12)", "Funções de Caixa", "Abrir caixa (Ctrl + Q)", "Fechar caixa (Ctrl + W)",
        "Lançar sangria/suprimento (Ctrl + E)", "Informar cliente resumido (Ctrl+Z)", "Abrir gaveta (Ctrl+G)",
        "Reiniciar o TEF"})
    EXPECT_TRUE(linhas.contains(QString::fromUtf8(legenda))) << legenda << "\n" << linhas.join('|').toStdString();
  EXPECT_EQ(linhas.size(), 16) << linhas.join('|').toStdString();
}

// On a screen too narrow for the three name boxes on one line, the names keep their text (cut at the
// 17th character only) and the boxes that do not fit go on to a line of their own.
TEST_F(VendaPdvTest, NameBoxesWrapRatherThanShortenTheirNames) {
  janela->MenuVisivel(true);
  janela->resize(700, 768);
  tela->AtualizaExibicaoClienteVenda(QStringLiteral("Maria Aparecida dos Santos"));
  tela->AtualizaExibicaoVendedorVenda(QStringLiteral("Otávio Operador da Silva"));
  Tabela(7, 0, 0);  // a shop with price tables: the third box shows
  tela->AtualizaExibicaoTabelaPrecoVenda();
  Esperar(60);
  EXPECT_EQ(tela->TextoCliente(), QStringLiteral("Maria Aparecida d... (F8)"));
  auto* barra = tela->findChild<QWidget*>(QStringLiteral("barraComandosVenda"));
  ASSERT_TRUE(barra);
  QList<int> linhas;
  for (auto* b : barra->findChildren<QPushButton*>(QStringLiteral("rcBoxVenda"))) {
    if (!b->isVisible()) continue;
    EXPECT_FALSE(b->text().contains(QChar(0x2026))) << b->text().toStdString();
    EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
    EXPECT_TRUE(QRect(QPoint(0, 0), barra->size()).contains(b->geometry())) << b->text().toStdString();
    if (!linhas.contains(b->y())) linhas << b->y();
  }
  EXPECT_GE(linhas.size(), 2);
}

TEST_F(VendaPdvTest, ValuePromptHandsOverTheTextAsTyped) {
  QStringList respostas;
  ShowMessageValor(QStringLiteral("Informe o valor"), false, [&](const QString& t) { respostas << t; }, nullptr, QString(), tela);
  ASSERT_TRUE(MensagemValorAberta());
  QTest::keyClick(MensagemValor()->edtValor, Qt::Key_Return);  // empty text goes as it is
  EXPECT_EQ(respostas, QStringList{""});
  EXPECT_FALSE(MensagemValorAberta());

  ShowMessageValor(QStringLiteral("Informe o valor"), false, nullptr, nullptr, QStringLiteral("12,5"), tela);
  EXPECT_EQ(MensagemValor()->edtValor->text(), QStringLiteral("12,5"));
  QTest::keyClick(MensagemValor()->edtValor, Qt::Key_Escape);  // no cancel callback: only closes
  EXPECT_FALSE(MensagemValorAberta());

  // The confirm runs before the close: a callback that asks again sees the prompt closed after it.
  ShowMessageValor(QStringLiteral("Primeira"), true, [&](const QString&) {
    ShowMessageValor(QStringLiteral("Segunda"), true, nullptr, nullptr, QString(), tela);
    respostas << (MensagemValorAberta() ? "aberta" : "fechada");
  }, nullptr, QString(), tela);
  QTest::keyClick(MensagemValor()->edtValor, Qt::Key_Return);
  EXPECT_EQ(respostas.back(), QStringLiteral("aberta"));
  EXPECT_FALSE(MensagemValorAberta());
}

// A numbers-only prompt that starts with an amount of a thousand or more (the fine and interest of a
// receivable, "1.234,56") can be edited: only the typed characters are filtered.
TEST_F(VendaPdvTest, ValuePromptEditsAnAmountWithAThousandsPoint) {
  QString resposta;
  ShowMessageValor(QStringLiteral("Informe o valor de juros e multa em reais"), true,
                   [&](const QString& t) { resposta = t; }, nullptr, QStringLiteral("1.234,56"), tela);
  auto* e = MensagemValor()->edtValor;
  e->end(false);
  QTest::keyClick(e, Qt::Key_Backspace);
  QTest::keyClicks(e, "9.-a");
  EXPECT_EQ(e->text(), QStringLiteral("1.234,59"));
  e->home(false);
  QTest::keyClick(e, Qt::Key_2);
  QTest::keyClick(e, Qt::Key_Return);
  EXPECT_EQ(resposta, QStringLiteral("21.234,59"));
}

TEST_F(VendaPdvTest, ScaleKeyAndPriceTableBox) {
  Tecla(Qt::Key_F10);  // no checkout scale in this program
  EXPECT_EQ(tela->TextoDescricao(), QStringLiteral("BALANÇA NÃO ATIVADA!"));
  // A company without price tables has no price-table box.
  EXPECT_FALSE(tela->BoxTabelaPreco()->isVisibleTo(tela));
  Tabela(3, 1, 10);
  tela->AtualizaExibicaoTabelaPrecoVenda();
  EXPECT_TRUE(tela->BoxTabelaPreco()->isVisibleTo(tela));
  EXPECT_EQ(tela->TextoTabelaPreco(), QStringLiteral("Tabela de preço (F11)"));
  // A seller with an own table sees it locked before the sale starts.
  ctx->Sessao.TabelaPrecoIdpk = "3";
  tela->AtualizaExibicaoTabelaPrecoVenda();
  EXPECT_EQ(tela->TextoTabelaPreco(), QStringLiteral("Tabela 3 (F11)"));
  EXPECT_EQ(tela->BoxTabelaPreco()->toolTip(),
            QStringLiteral("Tabela 3 - Tabela de preço vinculada ao vendedor!\r\nNão é possível trocar ou remover."));
  // Set or locked, the box is never greyed: a tap says why it cannot change.
  EXPECT_TRUE(tela->BoxTabelaPreco()->isEnabled());
  venda->IniciarNovaVenda();
  venda->TabelaPrecoIdpk = "3";
  venda->TabelaPrecoVendedor = true;
  tela->AtualizaExibicaoTabelaPrecoVenda();
  EXPECT_TRUE(tela->BoxTabelaPreco()->isEnabled());
  QTest::mouseClick(tela->BoxTabelaPreco(), Qt::LeftButton);
  EXPECT_TRUE(Disse("Não é possível alterar tabela de preço se está vinculada ao usuário!"));
}

TEST_F(VendaPdvTest, CancellingTheSaleAsksForTheSupervisorWhenSet) {
  parametros["senha_supervisor"] = "1234";
  Ler("120");
  const QString id = venda->VendaIdpk;
  Tecla(Qt::Key_F4);
  ASSERT_TRUE(SenhaSupervisorAberta());
  EXPECT_EQ(SenhaSupervisorAberta()->txtDescricao->text(), QStringLiteral("CANCELAMENTO DA VENDA"));
  EXPECT_FALSE(kv::shell::ExisteMensagemPerguntaAberta());
  QTest::keyClicks(SenhaSupervisorAberta()->edtSenha, "1234");
  QTest::keyClick(SenhaSupervisorAberta()->edtSenha, Qt::Key_Return);
  EXPECT_EQ(Num("select count(*) from venda where ven_idpk = " + id.toStdString()), 0);
  EXPECT_TRUE(tela->Cards().empty());
  EXPECT_EQ(tela->TextoDescricao(), QStringLiteral("PDV DISPONÍVEL"));
  EXPECT_EQ(tela->TextoTotal(), QStringLiteral("R$ 0,00"));
}

}  // namespace

namespace {

// The item dialog takes its cancel key from the company's general shortcuts.
class VendaPdvAtalhoVoltarTest : public BalcaoTest {
 public:
  void SetUp() override {
    ajustarAmbiente = [](TAmbienteVendaPdv& a) { a.AtalhosGerais.AtalhoVoltar = "F9"; };
    BalcaoTest::SetUp();
  }
};

TEST_F(VendaPdvAtalhoVoltarTest, ItemDialogCancelsWithTheCompanysBackKeyAndTakesDigitsAndCommaOnly) {
  Ler("125");
  TFrmVendaProdutoInserirEditar* d = tela->DialogoItem();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->btnCancelar->text(), QStringLiteral("Cancelar (F9)"));
  d->edtQtde->setFocus();
  d->edtQtde->clear();
  QTest::keyClicks(d->edtQtde, "1.5a,2");
  EXPECT_EQ(d->edtQtde->text(), QStringLiteral("15,2"));
  // A field that shows a thousands point still takes a digit.
  d->edtValorUnitario->setText(QStringLiteral("1.250,00"));
  d->edtValorUnitario->end(false);
  QTest::keyClick(d->edtValorUnitario, Qt::Key_5);
  EXPECT_EQ(d->edtValorUnitario->text(), QStringLiteral("1.250,005"));
  QTest::keyClick(d->edtQtde, Qt::Key_Escape);
  Esperar(120);
  EXPECT_TRUE(tela->DialogoItem());
  QTest::keyClick(d->edtQtde, Qt::Key_F9);
  EXPECT_TRUE(Aguardar([&] { return !tela->DialogoItem(); }));
  EXPECT_EQ(Count("venda_itens"), 0);
}

// Leaving a card's quantity field blank gives back the stored quantity, or 1 when there is none.
TEST_F(VendaPdvAtalhoVoltarTest, BlankCardQuantityGivesBackTheStoredOne) {
  Ler("2*120");
  ASSERT_EQ(tela->Cards().size(), 1u);
  auto* card = tela->Cards()[0];
  card->edtQtde->setFocus();
  card->edtQtde->clear();
  tela->CampoBusca()->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(card->edtQtde->text(), QStringLiteral("2"));
  card->Dados.Quantidade = 0;
  card->edtQtde->clear();
  card->edtQtdeExit();
  EXPECT_EQ(card->edtQtde->text(), QStringLiteral("1"));
}

}  // namespace

namespace {

// The screen's insertion checks the stock first, then the price (after package and table), then the
// minimum price; a price label for a product without price hands its amount to the item dialog.
TEST_F(VendaPdvTest, ScreenInsertionChecksStockFirstThenPriceThenMinimum) {
  Produto(150, 0, "pro_permite_mudar_preco = 1, pro_produto_unidade_idpk = 1");
  Produto(151, 10, "pro_preco_minimo = 12, pro_produto_unidade_idpk = 1");
  Estoque(150, 0);
  Estoque(151, 0);
  const QString semEstoque = QStringLiteral("O Produto não pode ser liberado para a venda pois não tem estoque!");
  for (const char* codigo : {"150", "151"}) {
    notificador.avisos.clear();
    Ler(QString::fromLatin1(codigo));
    EXPECT_TRUE(Disse(semEstoque)) << codigo;
    EXPECT_FALSE(Disse(QStringLiteral("preço mínimo"))) << codigo;
    EXPECT_FALSE(tela->DialogoItem()) << codigo;
  }
  Exec("update produto_estoque set pre_estoque_disponivel = 5");
  notificador.avisos.clear();
  Ler("151");
  EXPECT_TRUE(Disse(QStringLiteral("Não é possivel inserir produto com preço menor que o preço mínimo!")));
  // A price label (code 150, R$ 12,50): no quantity can follow from the amount without a price, so the
  // stock is checked for one unit and the dialog gets the amount.
  Ler("2001500012503");
  ASSERT_TRUE(tela->DialogoItem());
  tela->DialogoItem()->btnCancelarClick();
  ASSERT_TRUE(Aguardar([&] { return !tela->DialogoItem(); }));
  EXPECT_EQ(Count("venda_itens"), 0);
}

// The counter's buttons ignore a second tap within 100 ms: "Cobrar" says its refusal once for a double
// tap, and again for a tap after that.
TEST_F(VendaPdvTest, ASecondTapWithin100MsDoesNothing) {
  const auto vezes = [&] {
    int n = 0;
    for (const auto& a : notificador.avisos) n += a.texto.startsWith(QStringLiteral("Não é possivel prosseguir sem produtos"));
    return n;
  };
  tela->btnPagamentoClick();
  Tecla(Qt::Key_F3);  // the key runs the same handler
  EXPECT_EQ(vezes(), 1);
  Esperar(120);
  tela->btnPagamentoClick();
  EXPECT_EQ(vezes(), 2);
}

// F9 hides the side menu before the price check opens.
TEST_F(VendaPdvTest, PriceCheckHidesTheSideMenu) {
  struct Consulta : kv::shell::TFrmPai {
    using TFrmPai::TFrmPai;
  };
  kv::shell::RegisterScreen("ROUTE/CONSULTAPRECO", [](QWidget* h) -> kv::shell::TFrmPai* { return new Consulta(h); });
  QWidget* host = tela->parentWidget();
  janela->Route()->Add("ROUTE/CONSULTAPRECO", [host]() -> kv::shell::IRouteFrame* { return new Consulta(host); });
  tela->FrameEnter();
  ASSERT_TRUE(janela->MenuVisivelAgora());
  Tecla(Qt::Key_F9);
  EXPECT_FALSE(janela->MenuVisivelAgora());
  EXPECT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/CONSULTAPRECO"; }));
}

// Closing the item dialog without saving puts the line back to "PDV DISPONÍVEL".
TEST_F(VendaPdvTest, ClosingTheItemDialogWithoutAnItemShowsTheFreeCounter) {
  Ler("7891000100103");
  ASSERT_EQ(tela->Cards().size(), 1u);
  tela->ProdutoAlterarTap(tela->Cards()[0]);
  ASSERT_TRUE(tela->DialogoItem());
  tela->DialogoItem()->btnCancelarClick();
  ASSERT_TRUE(Aguardar([&] { return !tela->DialogoItem(); }));
  EXPECT_EQ(tela->TextoDescricao(), QStringLiteral("PDV DISPONÍVEL"));
}

// A typed quantity does not spare a product sold by weight chosen in the picker from the scale: with
// no scale, the weight is asked for.
TEST_F(VendaPdvTest, APickedWeighedProductIsWeighedWhateverTheTypedQuantity) {
  Produto(160, 5.00, "pro_descricao = 'Banana Nanica', pro_usa_balanca = 1, pro_produto_unidade_idpk = 2");
  Ler("2*banana");
  ASSERT_TRUE(Aguardar([&] { return tela->ListaProdutos() != nullptr; }));
  TFrmProdutoSelecionar* lista = tela->ListaProdutos();
  ASSERT_TRUE(Aguardar([&] { return lista->lbProdutos->rowCount() == 2; }));
  lista->lbProdutos->setCurrentCell(0, 0);
  QTest::keyClick(lista->lbProdutos, Qt::Key_Return);
  ASSERT_TRUE(Aguardar([&] { return MensagemValorAberta(); }));
  EXPECT_EQ(MensagemValor()->txtMensagem->text(), QStringLiteral("Informe o peso do produto manualmente!"));
  MensagemValor()->btnCancelarClick();
  EXPECT_TRUE(tela->Cards().empty());
}

}  // namespace

namespace {

// Before the main window has its route controller (here there is no main window at all) the plain box
// shows the message, also for a prompt given an anchor, and neither callback runs.
TEST(ValuePrompt, BeforeTheRouteControllerThePlainBoxAnswersAndNoCallbackRuns) {
  ASSERT_EQ(kv::shell::TFrmBackGround::Instance(), nullptr);
  QWidget ancora;
  ancora.show();
  QString caixa;
  QTimer fechar;
  QObject::connect(&fechar, &QTimer::timeout, [&] {
    if (auto* m = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      caixa = m->text();
      m->accept();
    }
  });
  fechar.start(10);
  bool chamado = false;
  ShowMessageValor(QStringLiteral("Informe o valor"), true, [&](const QString&) { chamado = true; }, [&] { chamado = true; },
                   QString(), &ancora);
  fechar.stop();
  EXPECT_EQ(caixa, QStringLiteral("Informe o valor"));
  EXPECT_FALSE(MensagemValorAberta());
  EXPECT_FALSE(chamado);
}

}  // namespace
