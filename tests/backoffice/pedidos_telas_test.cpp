// Orders at the counter, in the real main window over a scratch database: a sale saved as an order
// (F12), found in "Pedidos" and loaded with F3, split into a partial sale that is paid in cash, a
// second partial sale undone, the catalogue tags, the split screen's refusals, the undo refused
// while a synchronisation holds the lock, and the pictures of the screens.
#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <QElapsedTimer>
#include <atomic>
#include <cmath>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include <filesystem>
#include <httplib.h>
#include "core/dm.h"
#include "core/conectividade.h"
#include "core/resource_thread.h"
#include "sync/api_config.h"
#include "sync/sincronizacao_global.h"
#include "sync/sincronizacao_interno.h"
#include "sync/sincronizacao_parent.h"
#include "backoffice/lista_base.h"
#include "backoffice/screens/frm_pedidos_abertos.h"
#include "balcao_fixture.h"
#include "pagamento_fixture.h"
#include "sale/divisao_pedido.h"
#include "sale/screens/campos_pagamento.h"
#include "sale/screens/frm_senha_supervisor.h"
#include "sale/screens/frm_venda_divisao.h"
#include "sale/screens/frm_venda_finalizada.h"
#include "sale/screens/frm_venda_pagamento.h"
#include "sale/screens/servicos_pedido.h"
#include "shell/ganchos_inicio.h"
#include "shell/screens/mensagem_pergunta.h"
#include "shell/screens/util_telas.h"
#include "shell/screens/screen_registry.h"
#include "support/test_env.h"
#include "sync/sincronizacao_ui.h"

namespace kv::sale::test {
namespace {

using kv::backoffice::TFrmPedidosAbertos;

class PedidosTelaTest : public BalcaoTest {
 public:
  void SetUp() override {
    kv::shell::RegisterScreen("ROUTE/VENDAPAGAMENTO", [this](QWidget* host) -> kv::shell::TFrmPai* {
      TAmbienteVendaPagamento amb;
      amb.Contexto = ctx.get();
      amb.Venda = venda.get();
      amb.Caixa = caixa.get();
      amb.Configuracoes = [] {
        kv::core::TConfiguracoes c;
        c.ContaCaixaIpdk = "10";
        return c;
      };
      pagamentoTela = new TFrmVendaPagamento(std::move(amb), host);
      return pagamentoTela;
    });
    kv::shell::RegisterScreen("ROUTE/VENDAFINALIZADA", [this](QWidget* host) -> kv::shell::TFrmPai* {
      TAmbienteVendaFinalizada amb;
      amb.Contexto = ctx.get();
      amb.Venda = venda.get();
      finalizadaTela = new TFrmVendaFinalizada(std::move(amb), host);
      return finalizadaTela;
    });
    kv::shell::RegisterScreen("ROUTE/PEDIDOS", [this](QWidget* host) -> kv::shell::TFrmPai* {
      kv::backoffice::TAmbientePedidos amb;
      amb.Contexto = ctx.get();
      amb.Venda = venda.get();
      pedidosTela = new TFrmPedidosAbertos(std::move(amb), host);
      return pedidosTela;
    });
    auto& s = ServicosPedido();
    s = TServicosPedido{};
    s.PermitirSincronizacaoAutomatica = [this](bool p) { permitida = p; };
    s.ServidorOnline = [this] { return online.load(); };
    s.EnviarVenda = [this](const QString& v, const QString&) {
      std::lock_guard l(enviadosMutex);
      enviados << v;
    };
    BalcaoTest::SetUp();
    FormasPagamento(*this);
    Exec("insert into financeiro_conta (fco_idpk, fco_empresa_idpk, fco_tipo, fco_descricao) values (10, 1, 'C', 'Caixa da loja')");
    Exec("insert into config (codigo, empresa_idpk) values (1, 1)");
    caixa->AbrirNovoCaixa(relogio.Agora());
  }
  void TearDown() override {
    BalcaoTest::TearDown();
    for (const char* r : {"ROUTE/VENDAPAGAMENTO", "ROUTE/VENDAFINALIZADA", "ROUTE/PEDIDOS"}) kv::shell::UnregisterScreen(r);
    ServicosPedido() = TServicosPedido{};
  }

  bool Em(const char* rota) {
    return Aguardar([&] { return janela->Route()->ActiveRoute() == rota; });
  }
  kv::shell::TFrmMensagemPergunta* Pergunta() {
    return Aguardar([] { return kv::shell::ExisteMensagemPerguntaAberta(); }) ? janela->MensagemPergunta() : nullptr;
  }
  // F6, the order chosen in the list (by its number) and F3; the card's title checked when given.
  void CarregarPedido(const QString& numero, const QString& titulo = {}) {
    Tecla(Qt::Key_F6);
    ASSERT_TRUE(Em("ROUTE/PEDIDOS"));
    ASSERT_TRUE(Aguardar([&] { return !pedidosTela->CardsPedidos().empty(); }));
    kv::backoffice::TFrmCardPedido* alvo = nullptr;
    for (auto* c : pedidosTela->CardsPedidos())
      if (c->Dados.Numero == numero) alvo = c;
    ASSERT_TRUE(alvo) << numero.toStdString();
    if (!titulo.isEmpty()) EXPECT_EQ(alvo->txtTipo->text(), titulo);
    QTest::mouseClick(alvo, Qt::LeftButton);
    ASSERT_EQ(pedidosTela->Selecionado(), alvo);
    // "Carregar na Venda" takes no tap while the server is being asked.
    ASSERT_TRUE(Aguardar([&] { return !pedidosTela->Checando(); }));
    Tecla(Qt::Key_F3);
    ASSERT_TRUE(Em("ROUTE/VENDAPDV"));
    Esperar(60);
  }
  TFrmVendaDivisao* AbrirDivisao() {
    QTest::mouseClick(tela->BotaoDividirVenda(), Qt::LeftButton);
    Aguardar([&] { return tela->VendaDivisao() && tela->VendaDivisao()->isVisible(); });
    return tela->VendaDivisao();
  }
  // The counter, already shown, with an order loaded as the orders list loads it.
  void AbrirPedidoNaTela(const QString& id) {
    janela->Route()->Open("ROUTE/VENDAPDV", kv::shell::TRouteParams::New(kv::shell::Json{{"acao", "pedido"}, {"ven_idpk", id.toStdString()}}));
    tela->FrameEnter();
    Esperar(40);
  }
  // Types a quantity on a card and confirms it with Enter.
  void Digitar(TFrmCardProdutoDivisaoVenda* card, const QString& texto) {
    QTest::mouseClick(card->EdtQtde, Qt::LeftButton);
    QApplication::processEvents();
    card->EdtQtde->selectAll();
    QTest::keyClicks(card->EdtQtde, texto);
    QTest::keyClick(card->EdtQtde, Qt::Key_Return);
    QApplication::processEvents();
  }
  double Qtde(const QString& venda, int produto, const char* situacao = "A") {
    return Num("select coalesce(sum(vei_quantidade), 0) from venda_itens where vei_item_pai_idpk is null and vei_venda_idpk = " +
               venda.toStdString() + " and vei_produto_idpk = " + std::to_string(produto) + " and situacao = '" + situacao + "'");
  }
  void Foto(QWidget* alvo, const QString& nome) {
    Esperar(150);
    const QString pasta = QString::fromStdString(kv::test::BinaryPath("artifacts/screenshots"));
    QDir().mkpath(pasta);
    const QImage img = janela->grab().toImage();
    ASSERT_EQ(img.size(), tamanho);
    // Nothing of the screen lies past the window's edge.
    for (QWidget* w : alvo->findChildren<QWidget*>()) {
      if (!w->isVisible() || w->width() == 0) continue;
      const QRect r(w->mapTo(janela.get(), QPoint(0, 0)), w->size());
      if (!qobject_cast<QLabel*>(w) && !qobject_cast<QPushButton*>(w)) continue;
      EXPECT_TRUE(janela->rect().contains(r.center())) << w->metaObject()->className() << " " << nome.toStdString();
    }
    ASSERT_TRUE(img.save(QStringLiteral("%1/pedidos-%2-%3x%4.png").arg(pasta, nome).arg(tamanho.width()).arg(tamanho.height())));
  }

  std::atomic<bool> online{false};
  bool permitida = true;
  std::mutex enviadosMutex;
  QStringList enviados;
  TFrmVendaPagamento* pagamentoTela = nullptr;
  TFrmVendaFinalizada* finalizadaTela = nullptr;
  TFrmPedidosAbertos* pedidosTela = nullptr;
};

TEST_F(PedidosTelaTest, SavedFoundLoadedSplitPaidAndASecondPartialSaleUndone) {
  // Three lines: 3 × rice, beans, oil; saved as an order with F12.
  for (const char* c : {"3*7891000100103", "7891000200200", "7891000300300"}) Ler(c);
  const QString pedido = venda->VendaIdpk;
  ASSERT_EQ(tela->Cards().size(), 3u);
  Tecla(Qt::Key_F12);
  ASSERT_TRUE(Em("ROUTE/VENDAFINALIZADA"));
  EXPECT_EQ(finalizadaTela->Titulo(), "Pedido efetuado!");
  // An order has no payment lines: their box is not shown empty.
  EXPECT_FALSE(finalizadaTela->findChild<QWidget*>(QStringLiteral("rcPagamentosFinalizada"))->isVisible());
  EXPECT_EQ(Str("select ven_tipo || '/' || ven_status from venda where ven_idpk = " + pedido.toStdString()), "pedido/Pendente");
  Esperar(60);
  Tecla(Qt::Key_Return);
  ASSERT_TRUE(Em("ROUTE/VENDAPDV"));
  Esperar(60);
  EXPECT_TRUE(venda->VendaIdpk.isEmpty());

  // Found in "Pedidos" and loaded with F3: the order's header on the counter. Not yet numbered by
  // the server, it goes by its negative number as stored in the list and the header, as on its receipt.
  ASSERT_TRUE(pedido.startsWith('-'));
  const QString provisorio = pedido;
  CarregarPedido(pedido, "Pedido " + provisorio);
  ASSERT_EQ(venda->VendaIdpk, pedido);
  EXPECT_TRUE(venda->EditandoPedido);
  EXPECT_TRUE(tela->DadosPedido()->isVisible());
  EXPECT_TRUE(tela->TextoDadosPedido().startsWith("PEDIDO " + provisorio + "|")) << tela->TextoDadosPedido().toStdString();
  EXPECT_FALSE(tela->BotaoCancelarVenda()->isVisible());
  EXPECT_TRUE(tela->BotaoNovaVenda()->text().startsWith("Salvar pedido"));
  ASSERT_TRUE(tela->BotaoDividirVenda()->isVisible());

  // Split: two of the three rice and the beans; offline, the toast says so and the screen closes.
  auto* divisao = AbrirDivisao();
  ASSERT_TRUE(divisao);
  EXPECT_FALSE(permitida);
  auto cards = divisao->Cards();
  ASSERT_EQ(cards.size(), 3u);
  Digitar(cards[0], "2");
  QTest::mouseClick(cards[1]->imgAdd, Qt::LeftButton);
  EXPECT_EQ(divisao->TextoTotal(), "R$ 64,29");  // 2 × 27,90 + 8,49
  Tecla(Qt::Key_F3);
  ASSERT_TRUE(Aguardar([&] { return !tela->VendaDivisao(); }));
  EXPECT_TRUE(permitida);
  EXPECT_TRUE(Disse("Dispositivo sem conexão de internet."));
  const QString parcial = venda->VendaIdpk;
  EXPECT_NE(parcial, pedido);
  EXPECT_TRUE(venda->VendaParcial);
  EXPECT_TRUE(tela->DadosVendaParcial()->isVisible());
  EXPECT_TRUE(tela->BotaoDesfazerVendaParcial()->isVisible());
  EXPECT_EQ(tela->Cards().size(), 2u);
  EXPECT_EQ(tela->TextoTotal(), "R$ 64,29");

  // Paid in cash and finished; the order keeps the rest.
  Tecla(Qt::Key_F3);
  ASSERT_TRUE(Em("ROUTE/VENDAPAGAMENTO"));
  Esperar(80);
  pagamentoTela->CampoPagar()->setText("70,00");
  QTest::mouseClick(pagamentoTela->CardForma(1), Qt::LeftButton);
  Tecla(Qt::Key_F12);
  ASSERT_TRUE(Em("ROUTE/VENDAFINALIZADA"));
  EXPECT_EQ(Str("select ven_status from venda where ven_idpk = " + parcial.toStdString()), "Finalizada");
  Esperar(60);
  Tecla(Qt::Key_Return);
  auto* continuar = Pergunta();
  ASSERT_TRUE(continuar);
  EXPECT_EQ(continuar->Mensagem(), "Deseja continuar a venda de origem?");
  continuar->ActNao();
  ASSERT_TRUE(Em("ROUTE/VENDAPDV"));
  EXPECT_DOUBLE_EQ(Qtde(pedido, 120), 1);
  EXPECT_DOUBLE_EQ(Qtde(pedido, 121), 0);
  EXPECT_DOUBLE_EQ(Qtde(pedido, 122), 1);
  EXPECT_DOUBLE_EQ(Num("select ven_valor_total from venda where ven_idpk = " + pedido.toStdString()), 27.90 + 7.99);

  // A second partial sale of the oil, undone: the order is as it was before it.
  Esperar(60);
  CarregarPedido(pedido);
  divisao = AbrirDivisao();
  ASSERT_TRUE(divisao);
  cards = divisao->Cards();
  ASSERT_EQ(cards.size(), 2u);
  Digitar(cards[1], "1");
  Tecla(Qt::Key_F3);
  ASSERT_TRUE(Aguardar([&] { return !tela->VendaDivisao(); }));
  const QString segunda = venda->VendaIdpk;
  ASSERT_TRUE(venda->VendaParcial);
  EXPECT_DOUBLE_EQ(Qtde(pedido, 122), 0);
  QTest::mouseClick(tela->BotaoDesfazerVendaParcial(), Qt::LeftButton);
  auto* pergunta = Pergunta();
  ASSERT_TRUE(pergunta);
  EXPECT_FALSE(permitida);
  EXPECT_TRUE(pergunta->Mensagem().startsWith("Ao desfazer, os itens que estava no pedido de origem voltarão a ele"));
  notificador.avisos.clear();
  pergunta->ActSim();
  ASSERT_TRUE(Aguardar([&] { return venda->VendaIdpk.isEmpty(); }));
  // Without the server the undo completes all the same, and says the order was not sent.
  EXPECT_TRUE(Aguardar([&] { return Disse("Dispositivo sem conexão de internet."); }));
  EXPECT_TRUE(permitida);
  EXPECT_DOUBLE_EQ(Qtde(pedido, 122), 1);
  EXPECT_DOUBLE_EQ(Qtde(pedido, 120), 1);
  EXPECT_EQ(Num("select count(*) from venda where ven_idpk = " + segunda.toStdString()), 0);
  EXPECT_DOUBLE_EQ(Num("select ven_valor_total from venda where ven_idpk = " + pedido.toStdString()), 27.90 + 7.99);
  // Without the server the order waits for the next synchronisation.
  EXPECT_EQ(Num("select sincronizacao from venda where ven_idpk = " + pedido.toStdString()), 1);
  EXPECT_TRUE(tela->CampoBusca()->hasFocus() || Aguardar([&] { return tela->CampoBusca()->hasFocus(); }));
}

TEST_F(PedidosTelaTest, TheSplitScreenRefusesBadQuantitiesAndWritesNothing) {
  for (const char* c : {"2*7891000100103", "7891000200200"}) Ler(c);
  const QString pedido = venda->VendaIdpk;
  venda->LimparDadosVenda();
  AbrirPedidoNaTela(pedido);
  auto* divisao = AbrirDivisao();
  ASSERT_TRUE(divisao);
  const std::string antes = DumpAll();
  auto cards = divisao->Cards();
  ASSERT_EQ(cards.size(), 2u);
  // Above what the line has: refused, the edit stays open; the plus stops at the line's quantity.
  Digitar(cards[0], "3");
  EXPECT_TRUE(Disse("Quantidade máxima atingida para este produto!"));
  EXPECT_TRUE(cards[0]->LyBotoes->isVisible());
  QTest::keyClick(cards[0]->EdtQtde, Qt::Key_Escape);
  EXPECT_EQ(cards[0]->EdtQtde->text(), "0");
  // A fractional quantity is taken as typed, on a counted unit too; a minus sign and letters never get in.
  notificador.avisos.clear();
  Digitar(cards[0], "1,5");
  EXPECT_FALSE(Disse("Não foi possível alterar a quantidade."));
  Digitar(cards[0], "0");
  Digitar(cards[1], "-1a");
  EXPECT_EQ(cards[1]->EdtQtde->text(), "1");
  QTest::mouseClick(cards[1]->imgAdd, Qt::LeftButton);
  EXPECT_TRUE(Disse("Quantidade máxima atingida para este produto!"));
  // Zero everywhere, then everything whole: both refused with the screen's texts.
  Digitar(cards[1], "0");
  notificador.avisos.clear();
  Tecla(Qt::Key_F3);
  EXPECT_TRUE(Disse("Nenhum produto com quantidade informada!"));
  Esperar(120);
  Digitar(cards[0], "2");
  Digitar(cards[1], "1");
  Tecla(Qt::Key_F3);
  EXPECT_TRUE(Disse("Não é possível dividir uma venda selecionando todos os produtos!\r\nFinalize a venda já existente."));
  // A synchronisation holding the lock refuses the split: an upload in flight too, with the automatic
  // cycle stopped (its answer would mark the order sent over the moved quantities).
  Esperar(120);
  Digitar(cards[0], "1");
  {
    std::promise<void> pegou, soltar;
    std::thread sinc([&] {
      std::lock_guard trava(kv::sync::TravaSincronizacao());
      pegou.set_value();
      soltar.get_future().wait();
    });
    pegou.get_future().wait();
    Tecla(Qt::Key_F3);
    soltar.set_value();
    sinc.join();
  }
  EXPECT_TRUE(Disse("Não foi possível gerar a venda parcial, existe uma sincronização em andamento!\r\nTente novamente."));
  EXPECT_EQ(DumpAll(), antes);
  // A click on an edit that holds no number: the icons show, the text is not selected, the error is logged.
  ASSERT_FALSE(cards[1]->LyBotoes->isVisible());
  cards[1]->EdtQtde->setText(QStringLiteral(" "));
  notificador.erros.clear();
  QTest::mouseClick(cards[1]->EdtQtde, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(cards[1]->LyBotoes->isVisible());
  EXPECT_FALSE(cards[1]->EdtQtde->hasSelectedText());
  ASSERT_EQ(notificador.erros.size(), 1u);
  EXPECT_TRUE(notificador.erros[0].startsWith(QStringLiteral("ProdutoQtdeClick: ")));
  // Esc closes without writing.
  QTest::keyClick(divisao, Qt::Key_Escape);
  ASSERT_TRUE(Aguardar([&] { return !tela->VendaDivisao(); }));
  EXPECT_TRUE(permitida);
  EXPECT_EQ(DumpAll(), antes);
}

TEST_F(PedidosTelaTest, UndoIsRefusedWhileASynchronisationHoldsTheLock) {
  for (const char* c : {"2*7891000100103", "7891000200200"}) Ler(c);
  const QString pedido = venda->VendaIdpk;
  venda->CarregaPedidoNaVenda(pedido);
  TDivisaoPedido(*ctx, *venda).IniciarVendaParcial(pedido);
  TProdutosVenda p;
  p.VendaProdutoIdpk = Str("select vei_idpk from venda_itens where vei_produto_idpk = 120 and vei_venda_idpk = " + pedido.toStdString());
  p.QuantidadeDividida = 1;
  TDivisaoPedido(*ctx, *venda).InserirProdutosVendaParcial(pedido, {p});
  // The split screen's closing shows the partial sale's header with "Desfazer"; entering the screen
  // again (back from "Cobrar") leaves both as they are.
  tela->FecharFVendaDivisao();
  ASSERT_TRUE(tela->DadosVendaParcial()->isVisible());
  ASSERT_TRUE(tela->BotaoDesfazerVendaParcial()->isVisible());
  ASSERT_FALSE(venda->EditandoPedido);
  tela->FrameEnter();
  EXPECT_TRUE(tela->DadosVendaParcial()->isVisible());
  EXPECT_TRUE(tela->BotaoDesfazerVendaParcial()->isVisible());
  std::promise<void> pegou, soltar;
  std::thread sinc([&] {
    std::lock_guard trava(kv::sync::TravaSincronizacao());
    pegou.set_value();
    soltar.get_future().wait();
  });
  pegou.get_future().wait();
  QTest::mouseClick(tela->BotaoDesfazerVendaParcial(), Qt::LeftButton);
  soltar.set_value();
  sinc.join();
  EXPECT_TRUE(Disse("Não foi possível desfazer a venda parcial, existe uma sincronização em andamento!\r\nTente novamente."));
  EXPECT_FALSE(kv::shell::ExisteMensagemPerguntaAberta());
  EXPECT_TRUE(permitida);
  // "Não" lets the automatic synchronisation run again and changes nothing (a tap past the button's
  // double-tap guard, which holds it disabled for 100 ms).
  ASSERT_TRUE(Aguardar([&] { return tela->BotaoDesfazerVendaParcial()->isEnabled(); }));
  QTest::mouseClick(tela->BotaoDesfazerVendaParcial(), Qt::LeftButton);
  auto* pergunta = Pergunta();
  ASSERT_TRUE(pergunta);
  EXPECT_FALSE(permitida);
  pergunta->ActNao();
  EXPECT_TRUE(permitida);
  EXPECT_TRUE(venda->VendaParcial);
  // Online, "Sim" undoes and the order goes up at once.
  online = true;
  ASSERT_TRUE(Aguardar([&] { return tela->BotaoDesfazerVendaParcial()->isEnabled(); }));
  QTest::mouseClick(tela->BotaoDesfazerVendaParcial(), Qt::LeftButton);
  pergunta = Pergunta();
  ASSERT_TRUE(pergunta);
  pergunta->ActSim();
  ASSERT_TRUE(Aguardar([&] {
    std::lock_guard l(enviadosMutex);
    return enviados.contains(pedido);
  }));
  EXPECT_DOUBLE_EQ(Qtde(pedido, 120), 2);
}

// A catalogue order's header and list tags; an order that is itself a partial sale is not split.
// The filter panel lives as long as the list: each visit starts it afresh (what was applied and not
// saved is gone, the saved filter is in force again) and the list is not left with a panel per visit.
TEST_F(PedidosTelaTest, EachVisitStartsTheFilterAfreshWithOnePanel) {
  Ler("7891000100103");
  venda->LimparDadosVenda();
  tela->LimparDadosVenda();
  for (int visita = 0; visita < 3; ++visita) {
    SCOPED_TRACE(visita);
    Tecla(Qt::Key_F6);
    ASSERT_TRUE(Em("ROUTE/PEDIDOS"));
    auto* filtro = pedidosTela->Filtro();
    ASSERT_TRUE(filtro);
    EXPECT_FALSE(filtro->isVisible());
    EXPECT_EQ(filtro->Valores().Status, 0);
    EXPECT_EQ(filtro->cbbStatus->currentIndex(), 0);
    EXPECT_EQ(pedidosTela->findChildren<kv::backoffice::TFrmFiltroPedido*>().size(), 1);
    ASSERT_TRUE(Aguardar([&] { return pedidosTela->CardsPedidos().size() == 1; }));
    // Only the cancelled ones, applied and not saved: the pending order leaves the list.
    QTest::mouseClick(pedidosTela->BotaoFiltro(), Qt::LeftButton);
    ASSERT_TRUE(Aguardar([&] { return filtro->isVisible(); }));
    filtro->cbbStatus->setCurrentIndex(2);
    filtro->btnAplicarTap();
    ASSERT_TRUE(Aguardar([&] { return pedidosTela->CardsPedidos().empty(); }));
    janela->Route()->Open("ROUTE/VENDAPDV");
    ASSERT_TRUE(Em("ROUTE/VENDAPDV"));
    Esperar(40);
  }
}

// The back key (Escape) over the open filter panel cancels it when no field has the focus: the list
// stays; with a field focused the panel leaves the key alone.
TEST_F(PedidosTelaTest, TheBackKeyCancelsTheOpenFilterOnlyWithNoFieldFocused) {
  Tecla(Qt::Key_F6);
  ASSERT_TRUE(Em("ROUTE/PEDIDOS"));
  auto* filtro = pedidosTela->Filtro();
  ASSERT_TRUE(filtro);
  int cancelados = 0;
  filtro->eventCancel = [&] { ++cancelados; };

  QTest::mouseClick(pedidosTela->BotaoFiltro(), Qt::LeftButton);
  ASSERT_TRUE(Aguardar([&] { return filtro->isVisible(); }));
  filtro->cbbStatus->setFocus();
  ASSERT_TRUE(Aguardar([&] { return QApplication::focusWidget() == filtro->cbbStatus; }));
  QTest::keyRelease(filtro->cbbStatus, Qt::Key_Escape);
  Esperar(50);
  EXPECT_EQ(cancelados, 0);
  EXPECT_FALSE(filtro->FiltroCancelado);

  filtro->cbbStatus->clearFocus();
  ASSERT_EQ(janela->focusWidget(), nullptr);
  QTest::keyClick(janela.get(), Qt::Key_Escape);
  EXPECT_EQ(cancelados, 1);
  EXPECT_TRUE(filtro->FiltroCancelado);
  EXPECT_TRUE(Aguardar([&] { return !filtro->isVisible(); }));
  Esperar(100);
  EXPECT_EQ(janela->Route()->ActiveRoute(), "ROUTE/PEDIDOS");
  EXPECT_EQ(cancelados, 1);
}

// F3 on an order being picked says so and leaves it where it is.
TEST_F(PedidosTelaTest, AnOrderBeingPickedIsNotLoadedByF3) {
  notificador.avisos.clear();
  Ler("7891000100103");
  const QString id = venda->VendaIdpk;
  Exec("update venda set ven_separacao_idpk = 42 where ven_idpk = " + id.toStdString());
  venda->LimparDadosVenda();
  tela->LimparDadosVenda();
  Tecla(Qt::Key_F6);
  ASSERT_TRUE(Em("ROUTE/PEDIDOS"));
  ASSERT_TRUE(Aguardar([&] { return pedidosTela->CardsPedidos().size() == 1; }));
  auto* card = pedidosTela->CardsPedidos()[0];
  QTest::mouseClick(card, Qt::LeftButton);
  ASSERT_TRUE(Aguardar([&] { return !pedidosTela->Checando(); }));
  Tecla(Qt::Key_F3);
  Esperar(60);
  EXPECT_EQ(janela->Route()->ActiveRoute(), "ROUTE/PEDIDOS");
  EXPECT_TRUE(venda->VendaIdpk.isEmpty());
  EXPECT_TRUE(Disse("processo de separação"));
}

// While a server check runs the load button ignores taps, but F3 still takes the order into the sale.
TEST_F(PedidosTelaTest, DuringAServerCheckOnlyTheButtonWaitsAndF3TakesTheOrder) {
  Ler("7891000100103");
  const QString id = venda->VendaIdpk;
  venda->LimparDadosVenda();
  tela->LimparDadosVenda();
  online = true;
  Tecla(Qt::Key_F6);
  ASSERT_TRUE(Em("ROUTE/PEDIDOS"));
  ASSERT_TRUE(Aguardar([&] { return pedidosTela->CardsPedidos().size() == 1 && !pedidosTela->Checando(); }));
  std::atomic<bool> segurar{true};
  struct Soltar {
    std::atomic<bool>& s;
    ~Soltar() { s = false; }
  } soltar{segurar};
  ServicosPedido().BuscarAlteracoesPedidos = [&](const QDateTime&) {
    while (segurar) QThread::msleep(5);
    return false;
  };
  pedidosTela->BuscarAlteracoesPedidos();
  ASSERT_TRUE(pedidosTela->Checando());
  QTest::mouseClick(pedidosTela->BotaoFazerVenda(), Qt::LeftButton);
  Esperar(60);
  EXPECT_EQ(janela->Route()->ActiveRoute(), "ROUTE/PEDIDOS");
  Tecla(Qt::Key_F3);
  EXPECT_TRUE(Em("ROUTE/VENDAPDV"));
  EXPECT_TRUE(Aguardar([&] { return venda->VendaIdpk == id; }));
  segurar = false;
  Esperar(60);
}

// The panel lasts across visits; "Limpar" after midnight ends the period on the new day.
TEST_F(PedidosTelaTest, ClearingTheOrdersFilterAfterMidnightEndsThePeriodToday) {
  Tecla(Qt::Key_F6);
  ASSERT_TRUE(Em("ROUTE/PEDIDOS"));
  auto* filtro = pedidosTela->Filtro();
  ASSERT_TRUE(filtro);
  relogio.Definir(QDateTime(relogio.Agora().date().addDays(1), QTime(0, 20)));
  filtro->btnLimparFiltroTap();
  EXPECT_EQ(filtro->Valores().Ate, relogio.Agora().date());
  EXPECT_EQ(filtro->Valores().De, relogio.Agora().date().addMonths(-1));
}

// As every list, the orders list reads under "Listando pedidos..." (gone when the page is shown) and
// asks on each entry, once, what waits for upload; a search lists again without asking.
TEST_F(PedidosTelaTest, TheOrdersListReadsUnderItsOverlayAndAsksWhatWaitsOnEntry) {
  Tecla(Qt::Key_F6);
  ASSERT_TRUE(Em("ROUTE/PEDIDOS"));
  janela->Route()->Open("ROUTE/VENDAPDV");
  ASSERT_TRUE(Em("ROUTE/VENDAPDV"));
  QStringList carregando;
  bool aberto = false;
  int pendencias = 0;
  pedidosTela->ExibirCarregando = [&](const QString& t) {
    carregando << t;
    aberto = true;
  };
  pedidosTela->FecharCarregando = [&] { aberto = false; };
  pedidosTela->VerificarPendencias = [&] { ++pendencias; };
  // Each page pauses 50 ms on its worker once read, before its cards are made.
  std::atomic<int> pausas{0}, pausasNoPrincipal{0}, ultimaPausa{0};
  QThread* principal = QThread::currentThread();
  pedidosTela->PausaListagem = [&](int ms) {
    ++pausas;
    if (QThread::currentThread() == principal) ++pausasNoPrincipal;
    ultimaPausa = ms;
    QThread::msleep(static_cast<unsigned long>(ms));
  };
  Esperar(110);  // past the button's double-tap guard
  Tecla(Qt::Key_F6);
  ASSERT_TRUE(Em("ROUTE/PEDIDOS"));
  ASSERT_FALSE(carregando.isEmpty());
  EXPECT_EQ(carregando.front(), "Listando pedidos...");
  // The overlay stays while the first server check runs; its end lists the orders and closes it.
  ASSERT_TRUE(Aguardar([&] { return !pedidosTela->Checando(); }));
  ASSERT_TRUE(Aguardar([&] { return !aberto; }));
  EXPECT_TRUE(pedidosTela->VazioVisivel()) << "listed (no order here) when the check ended";
  EXPECT_EQ(pendencias, 1);
  EXPECT_EQ(pausas, 1);
  EXPECT_EQ(pausasNoPrincipal, 0);
  EXPECT_EQ(ultimaPausa, 50);
  const int antes = static_cast<int>(carregando.size());
  pedidosTela->CampoBusca()->setText(QStringLiteral("ninguém"));
  pedidosTela->IniciarListagemPedidos(true, true);
  EXPECT_EQ(carregando.size(), antes + 1);
  // The page is read on a worker: the overlay stays until its cards are made.
  EXPECT_TRUE(aberto);
  ASSERT_TRUE(Aguardar([&] { return !aberto; }));
  // A listing overtaken by a newer one is dropped: only the newer one's page is shown.
  pedidosTela->CampoBusca()->clear();
  pedidosTela->IniciarListagemPedidos(true, true);
  pedidosTela->CampoBusca()->setText(QStringLiteral("ninguém"));
  pedidosTela->IniciarListagemPedidos(true, true);
  ASSERT_TRUE(Aguardar([&] { return !aberto; }));
  kv::core::TMyThread::Aguardar(2000);
  EXPECT_TRUE(pedidosTela->CardsPedidos().empty());
  EXPECT_TRUE(pedidosTela->VazioVisivel());
  EXPECT_EQ(pendencias, 1);
  janela->Route()->Open("ROUTE/VENDAPDV");
  ASSERT_TRUE(Em("ROUTE/VENDAPDV"));
}

// The orders list asks what waits for upload on the main thread, once its overlay is up, and before
// the server check.
TEST_F(PedidosTelaTest, TheOrdersListAsksWhatWaitsOnTheMainThreadOnceItsOverlayIsUp) {
  Tecla(Qt::Key_F6);
  ASSERT_TRUE(Em("ROUTE/PEDIDOS"));
  janela->Route()->Open("ROUTE/VENDAPDV");
  ASSERT_TRUE(Em("ROUTE/VENDAPDV"));
  kv::core::TMyThread::Aguardar(5000);
  auto& ganchos = kv::shell::GanchosInicio();
  const auto antigo = ganchos.VerificarPendenciasEnvio;
  QThread* principal = QThread::currentThread();
  std::mutex m;
  QStringList passos;
  const auto passo = [&](const QString& p) {
    std::lock_guard l(m);
    passos << p;
  };
  ganchos.VerificarPendenciasEnvio = [&] {
    passo(QThread::currentThread() == principal ? QStringLiteral("pendências no principal") : QStringLiteral("pendências num worker"));
  };
  pedidosTela->ExibirCarregando = [&](const QString& t) { passo(t); };
  pedidosTela->FecharCarregando = [] {};
  ServicosPedido().ServidorOnline = [&] {
    passo(QStringLiteral("servidor"));
    return false;
  };
  Esperar(40);
  Tecla(Qt::Key_F6);
  ASSERT_TRUE(Em("ROUTE/PEDIDOS"));
  ASSERT_TRUE(Aguardar([&] { return !pedidosTela->Checando(); }));
  {
    std::lock_guard l(m);
    ASSERT_GE(passos.size(), 3) << passos.join('|').toStdString();
    EXPECT_EQ(passos.mid(0, 3), QStringList({"Listando pedidos...", "pendências no principal", "servidor"}));
  }
  ganchos.VerificarPendenciasEnvio = antigo;
  janela->Route()->Open("ROUTE/VENDAPDV");
  ASSERT_TRUE(Em("ROUTE/VENDAPDV"));
}

// The server check's spinner turns from the check's start; a check that brought changes lists again,
// and the 10 s timer waits for that listing's end (also when a search overtook it); a check that
// brought nothing starts the timer again at its own end.
TEST_F(PedidosTelaTest, TheCheckSpinsAndItsTimerWaitsForTheListingItStarted) {
  online = true;
  Tecla(Qt::Key_F6);
  ASSERT_TRUE(Em("ROUTE/PEDIDOS"));
  ASSERT_TRUE(Aguardar([&] { return !pedidosTela->Checando() && pedidosTela->TimerAtivo(); }));
  EXPECT_FALSE(pedidosTela->Sincronizando());
  std::atomic<bool> segurar{false}, chegou{true};
  std::atomic<int> lidas{0};
  struct Soltar {
    std::atomic<bool>& s;
    ~Soltar() { s = false; }
  } soltar{segurar};
  pedidosTela->PausaListagem = [&](int) {
    ++lidas;
    while (segurar) QThread::msleep(5);
  };
  ServicosPedido().BuscarAlteracoesPedidos = [&](const QDateTime&) { return chegou.load(); };
  pedidosTela->DefinirIntervalo(600000);  // no check of the timer's own while this one runs

  // Changes arrived: the page the check asked for is held on its worker.
  segurar = true;
  pedidosTela->BuscarAlteracoesPedidos();
  EXPECT_TRUE(pedidosTela->Sincronizando());
  EXPECT_FALSE(pedidosTela->TimerAtivo());
  ASSERT_TRUE(Aguardar([&] { return lidas == 1; }));
  EXPECT_FALSE(pedidosTela->Checando());
  EXPECT_FALSE(pedidosTela->TimerAtivo()) << "the check's listing is still reading";
  EXPECT_TRUE(pedidosTela->Sincronizando());
  segurar = false;
  ASSERT_TRUE(Aguardar([&] { return pedidosTela->TimerAtivo(); }));
  EXPECT_FALSE(pedidosTela->Sincronizando());

  // A search overtakes the check's listing: the search's end ends the check.
  segurar = true;
  pedidosTela->BuscarAlteracoesPedidos();
  ASSERT_TRUE(Aguardar([&] { return lidas == 2; }));
  pedidosTela->CampoBusca()->setText(QStringLiteral("ninguém"));
  pedidosTela->IniciarListagemPedidos(true, true);
  ASSERT_TRUE(Aguardar([&] { return lidas == 3; }));
  EXPECT_FALSE(pedidosTela->TimerAtivo());
  segurar = false;
  ASSERT_TRUE(Aguardar([&] { return pedidosTela->TimerAtivo(); }));
  EXPECT_FALSE(pedidosTela->Sincronizando());

  // Nothing new: no listing, the timer again at the check's end.
  chegou = false;
  pedidosTela->BuscarAlteracoesPedidos();
  EXPECT_TRUE(pedidosTela->Sincronizando());
  ASSERT_TRUE(Aguardar([&] { return !pedidosTela->Checando(); }));
  EXPECT_TRUE(pedidosTela->TimerAtivo());
  EXPECT_FALSE(pedidosTela->Sincronizando());
  EXPECT_EQ(lidas, 3);
  janela->Route()->Open("ROUTE/VENDAPDV");
  ASSERT_TRUE(Em("ROUTE/VENDAPDV"));
  EXPECT_FALSE(pedidosTela->TimerAtivo());
}

// The check's toast tells a server that answered something unreadable from no connection at all, with
// the program's engine asking the server as the program does.
TEST_F(PedidosTelaTest, TheChecksToastTellsAnUnreadableAnswerFromNoConnection) {
  ASSERT_FALSE(kv::sync::SincronizacaoCriada());
  httplib::Server servidor;
  servidor.Get("/api/v1/Interno/Test", [](const httplib::Request&, httplib::Response& r) {
    r.set_content("<html>Bad Gateway</html>", "text/html");
  });
  const int porta = servidor.bind_to_any_port("127.0.0.1");
  std::thread escuta([&] { servidor.listen_after_bind(); });
  const auto enderecos = kv::sync::GetApiEndpoints();
  kv::sync::SetApiOverrideUrl("http://127.0.0.1:" + std::to_string(porta));
  const std::string home = kv::test::NewTempDir("pedidos-servidor");
  std::filesystem::create_directories(home + "/database");
  kv::core::TDM::CriarBancoNovo(home + "/database/BASE.FDB");
  kv::core::DM().SetDataFolder(home);
  kv::sync::CriarSincronizacao("P");
  kv::core::DefinirVerificadorInternet(nullptr);
  struct Desfazer {
    std::function<void()> f;
    ~Desfazer() { f(); }
  } desfazer{[&] {
    kv::core::TMyThread::Aguardar(5000);
    kv::sync::LiberarSincronizacao();
    kv::core::DefinirVerificadorInternet(nullptr);
    kv::core::DM().SetDataFolder("");
    kv::sync::SetApiEndpoints(enderecos);
    servidor.stop();
    if (escuta.joinable()) escuta.join();
  }};
  ServicosPedido().ServidorOnline = [] { return kv::sync::Sincronizacao().Interno().TestarServidorOnline(); };

  Tecla(Qt::Key_F6);
  ASSERT_TRUE(Em("ROUTE/PEDIDOS"));
  ASSERT_TRUE(Aguardar([&] {
    return Disse(QStringLiteral("Não foi possível buscar novos pedidos!\r\n") +
                 QString::fromStdString(kv::sync::MensagemRespostaNaoCompreendida()));
  }));
  EXPECT_FALSE(Disse("Dispositivo sem conexão de internet."));

  servidor.stop();
  escuta.join();
  ASSERT_TRUE(Aguardar([&] { return !pedidosTela->Checando(); }));
  pedidosTela->BuscarAlteracoesPedidos();
  EXPECT_TRUE(Aguardar([&] { return Disse("Não foi possível buscar novos pedidos!\r\nDispositivo sem conexão de internet."); }));
}

// The upload check of a big shop takes about a second: a list's opening does not wait for it.
TEST_F(PedidosTelaTest, TheUploadCheckOfAListsOpeningDoesNotHoldTheScreen) {
  auto& ganchos = kv::shell::GanchosInicio();
  const auto antigo = ganchos.VerificarPendenciasEnvio;
  std::atomic<bool> feito{false};
  ganchos.VerificarPendenciasEnvio = [&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    feito = true;
  };
  QWidget tela, lista(&tela);
  kv::backoffice::TGanchosLista g = kv::backoffice::GanchosListaPrograma(&tela, &lista);
  QElapsedTimer t;
  t.start();
  g.VerificarPendencias();
  EXPECT_LT(t.elapsed(), 300);
  EXPECT_FALSE(feito);
  EXPECT_TRUE(kv::core::TMyThread::Aguardar(5000));
  EXPECT_TRUE(feito);
  // A list that asks for it (the orders list) probes on the calling thread.
  feito = false;
  kv::backoffice::GanchosListaPrograma(&tela, &lista, true).VerificarPendencias();
  EXPECT_TRUE(feito);
  ganchos.VerificarPendenciasEnvio = antigo;
}

TEST_F(PedidosTelaTest, CatalogueTagsAndTheOrderThatCannotBeSplit) {
  struct {
    const char* pagarEntrega;
    bool recebido;
    const char* etiqueta;
  } casos[] = {{"N", true, "PAGO"}, {"N", false, "NÃO PAGO"}, {"S", true, "PAGAR ENTREGA"}};
  int n = 0;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.etiqueta);
    Ler("7891000100103");
    const QString id = venda->VendaIdpk;
    Exec(std::string("update venda set ven_sistema_integrado_idpk = 753159, ven_catalogo_forma_recebimento = 2, "
                     "ven_catalogo_pagar_entrega = '") + c.pagarEntrega + "', ven_total_frete = 5 where ven_idpk = " + id.toStdString());
    if (c.recebido) {
      Exec("insert into financeiro_movimento_pix (fmp_idpk, fmp_empresa_idpk, fmp_financeiro_conta_idpk, fmp_status) values (" +
           std::to_string(900 + n) + ", 1, 10, 'Liquidado')");
      Pagamento(800 + n, id, 17, 27.90, "PIX", "A", "S");
      Exec("update venda_forma_pagamento set vfp_antecipado_pix_idpk = " + std::to_string(900 + n) + " where vfp_idpk = " +
           std::to_string(800 + n));
    }
    ++n;
    venda->LimparDadosVenda();
    AbrirPedidoNaTela(id);
    EXPECT_TRUE(tela->TextoDadosPedido().contains(QString::fromUtf8(c.etiqueta))) << tela->TextoDadosPedido().toStdString();
    EXPECT_TRUE(tela->TextoDadosPedido().contains("Taxa de entrega: R$ 5,00"));
    EXPECT_TRUE(tela->TextoDadosPedido().contains("ENTREGAR"));
    venda->LimparDadosVenda();
    tela->LimparDadosVenda();
  }
  Tecla(Qt::Key_F6);
  ASSERT_TRUE(Em("ROUTE/PEDIDOS"));
  ASSERT_TRUE(Aguardar([&] { return pedidosTela->CardsPedidos().size() == 3; }));  // listed when the server check ends
  QStringList etiquetas;
  for (auto* c : pedidosTela->CardsPedidos()) etiquetas << c->txtPagarEntrega->text();
  EXPECT_TRUE(etiquetas.contains("PAGO") && etiquetas.contains("NÃO PAGO") && etiquetas.contains("PAGAR ENTREGA"));

  // An order with ven_origem 1 and an origin is loaded as a partial sale: it is not split again.
  janela->Route()->Open("ROUTE/VENDAPDV");
  ASSERT_TRUE(Em("ROUTE/VENDAPDV"));
  Esperar(40);
  Ler("7891000200200");
  const QString outro = venda->VendaIdpk;
  Exec("update venda set ven_origem = 1, ven_origem_id = '-1' where ven_idpk = " + outro.toStdString());
  venda->LimparDadosVenda();
  AbrirPedidoNaTela(outro);
  EXPECT_EQ(venda->VendaIdpk, outro);
  EXPECT_FALSE(tela->BotaoDividirVenda()->isVisible());
  EXPECT_TRUE(tela->DadosVendaParcial()->isVisible());
}

// With the supervisor password asked for an item's cancel, the screen's keys are off while the prompt
// is up and on again after it, whatever the answer; a payment's card shows its method's icon.
TEST_F(PedidosTelaTest, TheKeysWaitForTheSupervisorAndAPaymentShowsItsMethodsIcon) {
  for (const char* c : {"7891000100103", "7891000200200"}) Ler(c);
  const QString id = venda->VendaIdpk;
  venda->LimparDadosVenda();
  tela->LimparDadosVenda();
  parametros["senha_supervisor"] = "123";
  parametros["excluir_item_pedido"] = "S";
  Tecla(Qt::Key_F6);
  ASSERT_TRUE(Em("ROUTE/PEDIDOS"));
  ASSERT_TRUE(Aguardar([&] { return pedidosTela->CardsPedidos().size() == 1; }));
  QTest::mouseClick(pedidosTela->CardsPedidos()[0], Qt::LeftButton);
  ASSERT_TRUE(Aguardar([&] { return pedidosTela->CardsProdutos().size() == 2; }));
  {
    // Each chip as wide as its text + 3.
    auto* chip = pedidosTela->findChild<QLabel*>("txtFiltroData");
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->width(), static_cast<int>(std::ceil(kv::shell::MedirLarguraTexto(chip->text(), chip->font()) + 3)));
    EXPECT_GE(chip->width(), chip->fontMetrics().horizontalAdvance(chip->text()));
    // No payment line yet: one payment card whose name fills it, nothing else shown.
    QList<kv::sale::TFrmCardFormaPgtoVenda*> cards;
    for (auto* c : pedidosTela->findChildren<kv::sale::TFrmCardFormaPgtoVenda*>())
      if (c->isVisibleTo(pedidosTela)) cards << c;
    ASSERT_EQ(cards.size(), 1);
    // Laid out, the name is whole (not cut to its first width).
    EXPECT_TRUE(Aguardar([&] { return cards[0]->txtFormaPgto->text() == "Sem forma de pagamento"; }))
        << cards[0]->txtFormaPgto->text().toStdString();
    for (QWidget* w : std::initializer_list<QWidget*>{cards[0]->imgFormaPgto, cards[0]->txtValor, cards[0]->btnCobrar, cards[0]->svgRemover})
      EXPECT_FALSE(w->isVisibleTo(cards[0]));
    EXPECT_EQ(pedidosTela->FormasPagamento(), QStringList{"Sem forma de pagamento"});
  }
  const auto ligadas = [&] {
    QStringList r;
    for (QAction* a : pedidosTela->actions()) r << QString::number(a->isEnabled());
    return r.join(',');
  };
  ASSERT_EQ(ligadas(), "1,1");
  for (bool certa : {false, true}) {
    SCOPED_TRACE(certa);
    QTest::qWait(120);
    auto* item = pedidosTela->CardsProdutos()[0];
    item->OnExcluir();
    auto* senha = SenhaSupervisorAberta();
    ASSERT_TRUE(senha);
    EXPECT_EQ(ligadas(), "0,0");
    if (certa) {
      senha->edtSenha->setText("123");
      senha->btnConfirmarClick();
    } else {
      senha->btnCancelarClick();
    }
    ASSERT_TRUE(Aguardar([&] { return !SenhaSupervisorAberta(); }));
    EXPECT_EQ(ligadas(), "1,1");
    EXPECT_EQ(item->ProdutoExcluido(), certa);
  }

  Pagamento(700, id, 1, 20, "Dinheiro");
  QTest::qWait(120);
  QTest::mouseClick(pedidosTela->CardsPedidos()[0], Qt::LeftButton);
  ASSERT_EQ(pedidosTela->FormasPagamento().size(), 1);
  EXPECT_TRUE(pedidosTela->FormasPagamento()[0].startsWith("Dinheiro\nR$ 20,00"));
  QLabel* icone = nullptr;  // the line's card (the empty card before it waits for deletion, hidden)
  for (auto* l : pedidosTela->findChildren<QLabel*>("imgFormaPgto"))
    if (l->isVisibleTo(pedidosTela)) icone = l;
  ASSERT_TRUE(icone);
  EXPECT_EQ(icone->property("icone").toString(), IconeFormaPgto(1));
  EXPECT_FALSE(icone->pixmap().isNull());
}

// An item change that fails (the item's row gone under the screen) is said and logged under the
// click's own name, and the card keeps its state.
TEST_F(PedidosTelaTest, AFailedItemChangeIsSaidAndLoggedUnderItsClick) {
  for (const char* c : {"7891000100103", "7891000200200", "7891000300300"}) Ler(c);
  venda->LimparDadosVenda();
  tela->LimparDadosVenda();
  Tecla(Qt::Key_F6);
  ASSERT_TRUE(Em("ROUTE/PEDIDOS"));
  ASSERT_TRUE(Aguardar([&] { return pedidosTela->CardsPedidos().size() == 1; }));
  QTest::mouseClick(pedidosTela->CardsPedidos()[0], Qt::LeftButton);
  ASSERT_TRUE(Aguardar([&] { return pedidosTela->CardsProdutos().size() == 3; }));
  auto* cancelado = pedidosTela->CardsProdutos()[0];
  pedidosTela->ProdutoPedidoExcluirTap(cancelado);
  ASSERT_TRUE(cancelado->ProdutoExcluido());
  struct Caso {
    TFrmCardProdutoVisualizacao* card;
    bool restaurar;
    const char *aviso, *tag;
  } casos[] = {{pedidosTela->CardsProdutos()[1], false, "Não foi possível excluir o produto do pedido!\r\n", "ProdutoPedidoExcluirTap: "},
               {cancelado, true, "Não foi possivel retornar o produto do pedido!\r\n", "ProdutoPedidoRetornarTap: "}};
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.tag);
    Exec("delete from venda_itens where vei_idpk = " + k.card->FVendaItemIdpk.toStdString());
    notificador.erros.clear();
    if (k.restaurar)
      pedidosTela->ProdutoPedidoRetornarTap(k.card);
    else
      pedidosTela->ProdutoPedidoExcluirTap(k.card);
    EXPECT_TRUE(Disse(QString::fromUtf8(k.aviso)));
    ASSERT_EQ(notificador.erros.size(), 1u);
    EXPECT_TRUE(notificador.erros[0].startsWith(QString::fromUtf8(k.tag))) << notificador.erros[0].toStdString();
    EXPECT_EQ(k.card->ProdutoExcluido(), k.restaurar);
  }
}

// An order whose items or payment lines cannot be read says so (the cause to the log) and is not shown
// as an order without products or without payment; its items stay locked until the payment lines are read.
TEST_F(PedidosTelaTest, AnOrderThatCannotBeReadIsSaidAndItsItemsStayLocked) {
  for (const char* c : {"7891000100103", "7891000200200"}) Ler(c);
  venda->LimparDadosVenda();
  tela->LimparDadosVenda();
  Tecla(Qt::Key_F6);
  ASSERT_TRUE(Em("ROUTE/PEDIDOS"));
  ASSERT_TRUE(Aguardar([&] { return pedidosTela->CardsPedidos().size() == 1 && !pedidosTela->Checando(); }));
  const auto semForma = [&] {
    for (QLabel* l : pedidosTela->findChildren<QLabel*>())
      if (l->text().contains(QStringLiteral("Sem forma de pagamento")) && l->isVisibleTo(pedidosTela)) return true;
    return false;
  };
  kv::db::Connection fechada;  // never attached: every read on it fails
  kv::db::Connection* leitura = ctx->Leitura;
  ctx->Leitura = &fechada;
  notificador.erros.clear();
  QTest::mouseClick(pedidosTela->CardsPedidos()[0], Qt::LeftButton);
  ctx->Leitura = leitura;
  EXPECT_TRUE(Disse("Não foi possível listar os produtos do pedido!"));
  EXPECT_TRUE(Disse("Não foi possível listar as formas de pagamento do pedido!"));
  EXPECT_EQ(notificador.erros.size(), 2u);
  EXPECT_FALSE(semForma());
  for (QLabel* l : pedidosTela->findChildren<QLabel*>())
    if (l->text().contains(QStringLiteral("nenhum produto"))) EXPECT_FALSE(l->isVisibleTo(pedidosTela));
  // Read again, then the payment lines fail alone: the items refuse changes as under a payment.
  QTest::qWait(120);
  QTest::mouseClick(pedidosTela->CardsPedidos()[0], Qt::LeftButton);
  ASSERT_TRUE(Aguardar([&] { return pedidosTela->CardsProdutos().size() == 2; }));
  EXPECT_TRUE(semForma());
  ctx->Leitura = &fechada;
  pedidosTela->ListarFormasPagamento();
  ctx->Leitura = leitura;
  notificador.avisos.clear();
  pedidosTela->ProdutoPedidoExcluirTap(pedidosTela->CardsProdutos()[0]);
  EXPECT_TRUE(Disse("Pedido com forma de pagamento informada.\r\nNão é possivel excluir o produto"));
  EXPECT_FALSE(pedidosTela->CardsProdutos()[0]->ProdutoExcluido());
  EXPECT_EQ(Num("select count(*) from venda_itens where situacao = 'C'"), 0);
}

// An item change stores the total and clears the order's upload error: its banner goes, and does not
// come back when the order is selected again.
TEST_F(PedidosTelaTest, AnItemChangeClearsTheErrorBannerForGood) {
  for (const char* c : {"7891000100103", "7891000200200"}) Ler(c);
  const QString id = venda->VendaIdpk;
  venda->LimparDadosVenda();
  tela->LimparDadosVenda();
  Exec("update venda set erro_sincronizacao = 'Rejeitado pelo servidor' where ven_idpk = " + id.toStdString());
  Tecla(Qt::Key_F6);
  ASSERT_TRUE(Em("ROUTE/PEDIDOS"));
  ASSERT_TRUE(Aguardar([&] { return pedidosTela->CardsPedidos().size() == 1; }));
  auto* pedido = pedidosTela->CardsPedidos()[0];
  QTest::mouseClick(pedido, Qt::LeftButton);
  ASSERT_TRUE(Aguardar([&] { return pedidosTela->CardsProdutos().size() == 2; }));
  auto* banner = pedidosTela->findChild<QLabel*>(QStringLiteral("rcErroSincronizacao"));
  ASSERT_TRUE(banner);
  EXPECT_TRUE(banner->isVisibleTo(pedidosTela));
  EXPECT_EQ(banner->text(), QStringLiteral("Erro na sincronização: Rejeitado pelo servidor"));
  pedidosTela->ProdutoPedidoExcluirTap(pedidosTela->CardsProdutos()[0]);
  EXPECT_FALSE(banner->isVisibleTo(pedidosTela));
  EXPECT_TRUE(Str("select coalesce(erro_sincronizacao, '') from venda where ven_idpk = " + id.toStdString()).isEmpty());
  QTest::qWait(120);
  QTest::mouseClick(pedido, Qt::LeftButton);
  EXPECT_FALSE(banner->isVisibleTo(pedidosTela));
  EXPECT_TRUE(pedido->svgErroSincronizacao->isHidden());
}

// The items' header keeps its "Total" over the cards' totals when the item list scrolls (its scroll
// bar takes the cards' room) and when it does not; its right margin keeps the scroll bar's room.
TEST_F(PedidosTelaTest, TheItemsHeaderStaysOverItsColumnsWhenTheListScrolls) {
  for (const char* c : {"7891000100103", "7891000200200", "7891000300300", "7891000400400", "7891000700700", "7891000800800",
                        "7891000900900"})
    Ler(c);
  venda->LimparDadosVenda();
  tela->LimparDadosVenda();
  Tecla(Qt::Key_F6);
  ASSERT_TRUE(Em("ROUTE/PEDIDOS"));
  ASSERT_TRUE(Aguardar([&] { return pedidosTela->CardsPedidos().size() == 1; }));
  QTest::mouseClick(pedidosTela->CardsPedidos()[0], Qt::LeftButton);
  ASSERT_TRUE(Aguardar([&] { return pedidosTela->CardsProdutos().size() == 7; }));
  QLabel* total = nullptr;
  for (QLabel* l : pedidosTela->findChildren<QLabel*>())
    if (l->text() == QLatin1String("Total") && !qobject_cast<TFrmCardProdutoVisualizacao*>(l->parentWidget())) total = l;
  ASSERT_TRUE(total);
  auto* excluir = pedidosTela->findChild<QLabel*>(QStringLiteral("txtExcluir"));
  ASSERT_TRUE(excluir);
  const auto direita = [&](QWidget* w) { return w->mapTo(janela.get(), QPoint(w->width(), 0)).x(); };
  for (int altura : {768, 480}) {
    SCOPED_TRACE(altura);
    janela->resize(1366, altura);
    Esperar(120);
    auto* card = pedidosTela->CardsProdutos()[0];
    auto* area = qobject_cast<QScrollArea*>(card->parentWidget()->parentWidget()->parentWidget());
    ASSERT_TRUE(area);
    if (altura == 480) ASSERT_TRUE(area->verticalScrollBar()->isVisible()) << "the list should scroll at this height";
    EXPECT_NEAR(direita(total), direita(card->txtTotal), 1);
    // The header's delete column ends 24 px short of the list's edge while the list scrolls, else 4.
    EXPECT_EQ(direita(area) - direita(excluir), altura == 480 ? 24 : 4);
  }
  janela->resize(tamanho);
}

// An order card's title and customer: a refused or cancelled order (its status in any case) shows the
// status as stored and the number on red; a missing customer reads "Cliente não informado" in grey, and
// the person in charge replaces a missing name or follows a given one on its own line.
TEST_F(PedidosTelaTest, TheOrderCardsTitleAndCustomer) {
  struct {
    const char* status;
    const char* nome;
    const char* responsavel;
    const char* titulo;
    const char* cor;
    const char* cliente;
  } casos[] = {{"Cancelada", "Ana", "", "Pedido Cancelada #42", "#FF0000", "Ana"},
               {"recusado", "", "", "Pedido recusado #42", "#FF0000", "Cliente não informado"},
               {"CANCELADO", "", "João", "Pedido CANCELADO #42", "#FF0000", "João"},
               {"Pendente", "Ana", "João", "Pedido 42", "#00ACFA", "Ana\nJoão"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.status);
    kv::backoffice::TDadosPedidos d;
    d.Numero = QStringLiteral("42");
    d.Status = QString::fromUtf8(c.status);
    d.ClienteNome = QString::fromUtf8(c.nome);
    d.ClienteResponsavel = QString::fromUtf8(c.responsavel);
    kv::backoffice::TFrmCardPedido card(d, nullptr);
    EXPECT_EQ(card.txtTipo->text(), QString::fromUtf8(c.titulo));
    EXPECT_EQ(card.CorTitulo(), QString::fromUtf8(c.cor));
    EXPECT_EQ(card.txtCliente->text(), QString::fromUtf8(c.cliente));
    EXPECT_EQ(card.txtCliente->styleSheet().contains("#808080"), QString::fromUtf8(c.nome).isEmpty());
  }
}

// Pictures at the counter's sizes: the orders list with date headers and chips, an order's details
// with a kit and add-ons, the split screen and the counter with an order's header.
class PedidosTelaFotos : public PedidosTelaTest, public ::testing::WithParamInterface<QSize> {
 public:
  void SetUp() override {
    tamanho = GetParam();
    PedidosTelaTest::SetUp();
  }
};

TEST_P(PedidosTelaFotos, OrdersScreens) {
  Exec("insert into produto_adicional (pra_idpk, pra_empresa_idpk, pra_data_insercao, pra_nome) values ('G1', 1, "
       "current_timestamp, 'Adicionais')");
  Exec("insert into produto_adicional_item (pai_idpk, pai_empresa_idpk, pai_data_insercao, pai_produto_idpk, pai_nome) "
       "values ('I1', 1, current_timestamp, 124, 'Leite vegetal')");
  Exec("insert into produto_adicional_item (pai_idpk, pai_empresa_idpk, pai_data_insercao, pai_produto_idpk, pai_nome) "
       "values ('I2', 1, current_timestamp, 124, 'Canela')");
  // Orders of three days, one from the digital catalogue, one pending upload with an error.
  QString ultimo;
  const char* clientes[] = {"Mercadinho Boa Vista", "José da Silva", "Padaria Pão Quente", "Ana Beatriz Souza", ""};
  for (int i = 0; i < 5; ++i) {
    for (const char* c : {"2*7891000100103", "7891000600600", "7891000200200"}) Ler(c);
    ultimo = venda->VendaIdpk;
    Exec("update venda set ven_cliente_nome = '" + std::string(clientes[i]) + "', ven_data = '" +
         relogio.Agora().date().addDays(-(i / 2)).toString(Qt::ISODate).toStdString() + "', sincronizacao = " +
         std::to_string(i == 0 ? 1 : 0) + " where ven_idpk = " + ultimo.toStdString());
    venda->LimparDadosVenda();
    tela->LimparDadosVenda();
  }
  Exec("update venda set ven_sistema_integrado_idpk = 753159, ven_catalogo_forma_recebimento = 1, "
       "ven_catalogo_pagar_entrega = 'S', ven_total_frete = 7.5, ven_cliente_responsavel = 'Entregar a Dona Maria' "
       "where ven_idpk = " + ultimo.toStdString());
  Exec("update venda set erro_sincronizacao = 'Produto inativo no servidor' where ven_idpk = -1");
  const std::string linha = Str("select first 1 vei_idpk from venda_itens where vei_produto_idpk = 120 and vei_venda_idpk = " +
                                ultimo.toStdString()).toStdString();
  Exec("update venda_itens set vei_detalhes = 'sem açúcar' where vei_idpk = " + linha);
  int n = 0;
  for (const char* item : {"I1", "I2"})
    Exec("insert into item_adicional (ita_idpk, ita_empresa_idpk, ita_data_insercao, ita_produto_adicional_idpk, "
         "ita_produto_adicional_item_idpk, ita_venda_idpk, ita_venda_itens_idpk, ita_quantidade) values ('F" +
         std::to_string(++n) + "', 1, current_timestamp, 'G1', '" + item + "', " + ultimo.toStdString() + ", " + linha + ", 1)");
  Pagamento(700, ultimo, 1, 20, "Dinheiro");

  Tecla(Qt::Key_F6);
  ASSERT_TRUE(Em("ROUTE/PEDIDOS"));
  ASSERT_TRUE(Aguardar([&] { return pedidosTela->CardsPedidos().size() == 5; }));
  EXPECT_EQ(pedidosTela->CabecalhosData().size(), 3);
  EXPECT_EQ(pedidosTela->Chips().size(), 1);
  EXPECT_LE(pedidosTela->minimumSizeHint().width(), tamanho.width());
  Foto(pedidosTela, "lista");
  // The filter panel shows every field without scrolling.
  QTest::mouseClick(pedidosTela->BotaoFiltro(), Qt::LeftButton);
  Esperar(500);
  auto* filtro = pedidosTela->Filtro();
  ASSERT_TRUE(filtro && filtro->isVisible());
  auto* rolagem = qobject_cast<QScrollArea*>(filtro->Campos()->parentWidget()->parentWidget()->parentWidget());
  ASSERT_TRUE(rolagem);
  for (QWidget* campo : std::initializer_list<QWidget*>{filtro->DeData, filtro->cbbStatus, filtro->cbbVendedor, filtro->CbbSincronizacao}) {
    const QRect r(campo->mapTo(rolagem->viewport(), QPoint(0, 0)), campo->size());
    EXPECT_TRUE(rolagem->viewport()->rect().contains(r)) << campo->metaObject()->className() << " " << r.y() << "+" << r.height();
  }
  Foto(pedidosTela, "filtro");
  filtro->btnCancelarTap();
  Esperar(450);
  for (auto* c : pedidosTela->CardsPedidos())
    if (c->Dados.PedidoIdpk == ultimo) QTest::mouseClick(c, Qt::LeftButton);
  ASSERT_EQ(pedidosTela->CardsProdutos().size(), 3u);
  // With the side menu open too, the orders and every item row fit: no sideways scrolling, also under
  // a day whose name is longer than the column ("Quarta, 16 de dezembro de 2026" widened the list).
  janela->MenuVisivel(true);
  for (auto* dia : pedidosTela->findChildren<QLabel*>(QStringLiteral("cabecalhoDataPedido")))
    dia->setText(QStringLiteral("Quarta, 16 de dezembro de 2026"));
  Esperar(150);
  for (QWidget* lista : {static_cast<QWidget*>(pedidosTela->CardsPedidos()[0]), static_cast<QWidget*>(pedidosTela->CardsProdutos()[0])}) {
    auto* rolagem = qobject_cast<QScrollArea*>(lista->parentWidget()->parentWidget()->parentWidget());
    ASSERT_TRUE(rolagem);
    EXPECT_EQ(rolagem->horizontalScrollBar()->maximum(), 0) << lista->metaObject()->className();
  }
  for (auto* c : pedidosTela->CardsProdutos()) {
    auto* vista = c->parentWidget()->parentWidget();
    const QRect r(c->svgExcluiProduto->mapTo(vista, QPoint(0, 0)), c->svgExcluiProduto->size());
    EXPECT_TRUE(vista->rect().contains(r)) << r.x() << "+" << r.width() << " of " << vista->width();
  }
  janela->MenuVisivel(false);
  Esperar(100);
  EXPECT_TRUE(pedidosTela->CardsProdutos()[0]->TxtAdicionais->text().contains("Adicionais: 1x Canela, 1x Leite vegetal"));
  EXPECT_TRUE(pedidosTela->CardsProdutos()[1]->TxtAdicionais->text().startsWith("ITENS QUE COMPÕEM O KIT"));
  // The open orders show their items on the one item card: its hints, its data fields.
  EXPECT_EQ(pedidosTela->CardsProdutos()[0]->svgExcluiProduto->toolTip(), "Clique para excluir o item.");
  EXPECT_FALSE(pedidosTela->CardsProdutos()[0]->FVendaItemIdpk.isEmpty());
  EXPECT_EQ(pedidosTela->CardsProdutos()[1]->FTipoProduto, "K");
  EXPECT_EQ(pedidosTela->FormasPagamento().size(), 1);
  Foto(pedidosTela, "detalhes");

  Tecla(Qt::Key_F3);
  ASSERT_TRUE(Em("ROUTE/VENDAPDV"));
  Esperar(80);
  Foto(tela, "venda-com-pedido");
  auto* divisao = AbrirDivisao();
  ASSERT_TRUE(divisao);
  Digitar(divisao->Cards()[0], "1");
  Foto(divisao, "divisao");
  QTest::keyClick(divisao, Qt::Key_Escape);
  ASSERT_TRUE(Aguardar([&] { return !tela->VendaDivisao(); }));
}

INSTANTIATE_TEST_SUITE_P(Tamanhos, PedidosTelaFotos, ::testing::Values(QSize(1024, 768), QSize(1366, 768), QSize(1920, 1080)),
                         [](const auto& info) {
                           return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
                         });


// A saved seller who is gone: the combo selects none and the list still filters by him; "Cancelar"
// puts the combo back to none, not to "Todos".
TEST_F(PedidosTelaTest, CancellingTheOrdersFilterPutsAGoneSellersComboBack) {
  QWidget dono;
  dono.resize(800, 600);
  const auto hoje = [this] { return relogio.Agora().date(); };
  QString arquivo;
  {
    kv::backoffice::TFrmFiltroPedido primeiro(&dono, *ctx, hoje);
    arquivo = primeiro.filtroFilePath;
  }
  ASSERT_TRUE(kv::backoffice::SalvarValoresFiltro(arquivo, kv::backoffice::JsonValores{
                                                               {"cbbStatus", 0}, {"cbbVendedor", {{"usu_idpk", 99}, {"usu_nome", "Ex"}}}}));
  kv::backoffice::TFrmFiltroPedido filtro(&dono, *ctx, hoje);
  EXPECT_EQ(filtro.cbbVendedor->currentIndex(), -1);
  EXPECT_EQ(filtro.Valores().VendedorIdpk, "99");
  filtro.Open();
  filtro.cbbVendedor->setCurrentIndex(0);
  filtro.cbbStatus->setCurrentIndex(2);
  filtro.btnCancelarTap();
  EXPECT_EQ(filtro.cbbVendedor->currentIndex(), -1);
  EXPECT_EQ(filtro.cbbStatus->currentIndex(), 0);
  // A sync combo with nothing chosen (as "Limpar" leaves it) is back to nothing, not to "Todas".
  filtro.CbbSincronizacao->setCurrentIndex(-1);
  filtro.Open();
  filtro.CbbSincronizacao->setCurrentIndex(1);
  filtro.btnCancelarTap();
  EXPECT_EQ(filtro.CbbSincronizacao->currentIndex(), -1);
  QFile::remove(arquivo);
}

// A saved seller who is gone still narrows the list, with the combo showing nobody: the chip says so.
TEST_F(PedidosTelaTest, ASavedSellerWhoIsGoneKeepsItsChip) {
  QString arquivo;
  {
    QWidget dono;
    kv::backoffice::TFrmFiltroPedido f(&dono, *ctx, [this] { return relogio.Agora().date(); });
    arquivo = f.filtroFilePath;
  }
  ASSERT_TRUE(kv::backoffice::SalvarValoresFiltro(arquivo, kv::backoffice::JsonValores{
                                                               {"cbbVendedor", {{"usu_idpk", 99}, {"usu_nome", "Ex"}}}}));
  Tecla(Qt::Key_F6);
  ASSERT_TRUE(Em("ROUTE/PEDIDOS"));
  QTest::qWait(150);
  ASSERT_TRUE(pedidosTela->Filtro());
  EXPECT_EQ(pedidosTela->Filtro()->cbbVendedor->currentIndex(), -1);
  EXPECT_TRUE(pedidosTela->Chips().contains(QStringLiteral("Vendedor: Ex"))) << pedidosTela->Chips().join('|').toStdString();
  QFile::remove(arquivo);
}

// The refusals of an item change and of taking an order into the sale, each with its message; a sale
// in progress is only replaced after "Sim".
TEST_F(PedidosTelaTest, ItemChangesAndTheImportAreRefusedWithTheirMessages) {
  // Nothing listed, nothing selected.
  Tecla(Qt::Key_F6);
  ASSERT_TRUE(Em("ROUTE/PEDIDOS"));
  QTest::qWait(150);
  ASSERT_TRUE(pedidosTela->CardsPedidos().empty());
  pedidosTela->FazerVenda();
  EXPECT_TRUE(Disse("Nenhum pedido selecionado!"));
  janela->Route()->Open("ROUTE/VENDAPDV");
  ASSERT_TRUE(Em("ROUTE/VENDAPDV"));
  Esperar(40);
  // A: two items; B: one item; C: cancelled as "Cancelada".
  QString pedidos[3];
  const std::vector<std::vector<const char*>> itens = {{"7891000100103", "7891000200200"}, {"7891000300300"}, {"7891000100103"}};
  for (int i = 0; i < 3; ++i) {
    for (const char* c : itens[i]) Ler(c);
    pedidos[i] = venda->VendaIdpk;
    venda->LimparDadosVenda();
    tela->LimparDadosVenda();
  }
  const QString &a = pedidos[0], &b = pedidos[1], &c = pedidos[2];
  Exec("update venda set ven_status = 'Cancelada' where ven_idpk = " + c.toStdString());
  Tecla(Qt::Key_F6);
  ASSERT_TRUE(Em("ROUTE/PEDIDOS"));
  ASSERT_TRUE(Aguardar([&] { return pedidosTela->CardsPedidos().size() == 3; }));
  const auto selecionar = [&](const QString& id) {
    QTest::qWait(120);
    for (auto* card : pedidosTela->CardsPedidos())
      if (card->Dados.PedidoIdpk == id) QTest::mouseClick(card, Qt::LeftButton);
    return Aguardar([&] { return pedidosTela->Selecionado() && pedidosTela->Selecionado()->Dados.PedidoIdpk == id && !pedidosTela->Checando(); });
  };
  const auto tentar = [&](const QString& id, const char* esperado) {
    SCOPED_TRACE(esperado);
    notificador.avisos.clear();
    ASSERT_TRUE(selecionar(id));
    pedidosTela->FazerVenda();
    EXPECT_TRUE(Disse(QString::fromUtf8(esperado)));
    EXPECT_EQ(janela->Route()->ActiveRoute(), "ROUTE/PEDIDOS");
  };
  // The only active item of B is not cancelled; the cancelled order is not taken, its button on.
  ASSERT_TRUE(selecionar(b));
  ASSERT_EQ(pedidosTela->CardsProdutos().size(), 1u);
  pedidosTela->ProdutoPedidoExcluirTap(pedidosTela->CardsProdutos()[0]);
  EXPECT_TRUE(Disse("Não é possível excluir todos produtos do pedido!"));
  EXPECT_FALSE(pedidosTela->CardsProdutos()[0]->ProdutoExcluido());
  tentar(c, "O pedido esta cancelado, não é possível fazer a venda!");
  EXPECT_TRUE(pedidosTela->BotaoFazerVenda()->isEnabled());  // only "Cancelado" turns it off
  // A payment line on A: neither cancel nor restore.
  Pagamento(701, a, 1, 5, "Dinheiro");
  ASSERT_TRUE(selecionar(a));
  ASSERT_EQ(pedidosTela->CardsProdutos().size(), 2u);
  notificador.avisos.clear();
  pedidosTela->ProdutoPedidoExcluirTap(pedidosTela->CardsProdutos()[0]);
  EXPECT_TRUE(Disse("Pedido com forma de pagamento informada.\r\nNão é possivel excluir o produto"));
  EXPECT_FALSE(pedidosTela->CardsProdutos()[0]->ProdutoExcluido());
  Exec("update venda_forma_pagamento set situacao = 'C' where vfp_idpk = 701");

  // A taken into the sale, then back to the list: its items are changed through the sale, and taking
  // it again only goes to the sale.
  ASSERT_TRUE(selecionar(a));
  pedidosTela->FazerVenda();
  ASSERT_TRUE(Em("ROUTE/VENDAPDV"));
  ASSERT_EQ(venda->VendaIdpk, a);
  Esperar(60);
  Tecla(Qt::Key_F6);
  ASSERT_TRUE(Em("ROUTE/PEDIDOS"));
  ASSERT_TRUE(Aguardar([&] { return pedidosTela->CardsPedidos().size() == 3; }));
  ASSERT_TRUE(selecionar(a));
  ASSERT_FALSE(pedidosTela->CardsProdutos().empty());
  notificador.avisos.clear();
  pedidosTela->ProdutoPedidoExcluirTap(pedidosTela->CardsProdutos()[0]);
  EXPECT_TRUE(Disse("Esse pedido está carregado na venda, exclua o item pela venda!"));
  EXPECT_FALSE(pedidosTela->CardsProdutos()[0]->ProdutoExcluido());
  notificador.avisos.clear();
  pedidosTela->FazerVenda();
  EXPECT_TRUE(Disse("O pedido selecionado ja esta aberto na tela de venda!"));
  ASSERT_TRUE(Em("ROUTE/VENDAPDV"));
  EXPECT_EQ(venda->VendaIdpk, a);
  Esperar(60);

  // B while A is in the sale: "Não" leaves both; "Sim" takes B.
  for (bool sim : {false, true}) {
    SCOPED_TRACE(sim);
    Tecla(Qt::Key_F6);
    ASSERT_TRUE(Em("ROUTE/PEDIDOS"));
    ASSERT_TRUE(Aguardar([&] { return pedidosTela->CardsPedidos().size() == 3; }));
    ASSERT_TRUE(selecionar(b));
    pedidosTela->FazerVenda();
    auto* pergunta = Pergunta();
    ASSERT_TRUE(pergunta);
    EXPECT_EQ(pergunta->Mensagem(), "Existe uma venda em andamento!\r\n\r\nDeseja salvá-la como pedido e importar pedido selecionado?");
    if (sim) {
      pergunta->ActSim();
      ASSERT_TRUE(Em("ROUTE/VENDAPDV"));
      EXPECT_TRUE(Aguardar([&] { return venda->VendaIdpk == b; }));
    } else {
      pergunta->ActNao();
      QTest::qWait(60);
      EXPECT_EQ(janela->Route()->ActiveRoute(), "ROUTE/PEDIDOS");
      EXPECT_EQ(venda->VendaIdpk, a);
      janela->Route()->Open("ROUTE/VENDAPDV");
      ASSERT_TRUE(Em("ROUTE/VENDAPDV"));
      Esperar(40);
    }
  }
}

}  // namespace
}  // namespace kv::sale::test
