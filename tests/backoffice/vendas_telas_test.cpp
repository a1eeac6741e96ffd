// The sales list and the sale view as widgets over a real database (offscreen): the totals bar,
// chips and totals-box filter, the cash entry's link landing on its sale, a card's tap opening the
// sale's options with its state; the view's items with add-ons and comment, quantities 2 and 1,5,
// payment cards with "VER COBRANÇA" disabled and explained, "Limpar erro", and a second sale
// numbered from 1 again.
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFrame>
#include <QHoverEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include "core/resource_thread.h"
#include "backoffice/screens/frm_pedidos_abertos.h"
#include "backoffice/screens/frm_venda_visualizar.h"
#include "backoffice/screens/frm_vendas.h"
#include "shell/screens/util_telas.h"
#include "core/classe_empresa.h"
#include "fiscal/nfce/screens/frm_certificado_csc_configurar.h"
#include "fiscal/nfce/screens/frm_nfce_emissao.h"
#include "fiscal/nfce/screens/frm_venda_nfce_cancelar.h"
#include "fiscal/nfce/screens/frm_venda_opcoes.h"
#include "sale/screens/frm_venda_pagamento.h"
#include "sale_fixture.h"

namespace kv::sale::test {
namespace {

using namespace kv::backoffice;

// The list's cards once the listing under way (read on a worker) has shown its page.
std::vector<TFrmCardVenda*> VendasLidas(TFrmVendas& tela) {
  EXPECT_TRUE(QTest::qWaitFor([&] { return !tela.Listando(); }, 10000));
  return tela.Cards();
}

class VendasTelaTest : public SaleDbTest {
 protected:
  // A list's page still read on a worker uses the database.
  void TearDown() override {
    kv::core::TMyThread::Aguardar(5000);
    SaleDbTest::TearDown();
  }
  void Venda(int id, const std::string& numero, const char* status, double valor, const QDate& dia = QDate(2026, 3, 10),
             const char* tipo = "venda") {
    Exec("insert into venda (ven_idpk, ven_numero, ven_empresa_idpk, ven_tipo, ven_status, ven_data, ven_hora, sincronizacao, "
         "ven_valor_total, ven_cliente_nome, ven_data_venda) values (" +
         std::to_string(id) + ", '" + numero + "', 1, '" + tipo + "', '" + status + "', '" + dia.toString(Qt::ISODate).toStdString() +
         "', '10:00:00', 0, " + std::to_string(valor) + ", 'Cliente " + numero + "', '" + dia.toString(Qt::ISODate).toStdString() +
         " 10:00:00')");
  }
  TAmbienteVendas Ambiente() {
    TAmbienteVendas a;
    a.Contexto = ctx.get();
    a.AbrirOpcoes = [this](QWidget*, const TDadosVenda& d, std::function<void(bool)> fechado) -> QWidget* {
      abertas << d.VendaIdpk + "|" + d.Status + "|" + (d.TemNfce ? "nfce" : "");
      fechar = fechado;
      return nullptr;
    };
    a.NfceBloqueada = [this] { return nfceBloqueada; };
    return a;
  }
  QStringList abertas;
  std::function<void(bool)> fechar;
  bool nfceBloqueada = false;
};

TEST_F(VendasTelaTest, ListTotalsChipsLinkAndOptions) {
  Venda(1, "1", "Finalizada", 100);
  Venda(2, "2", "Cancelada", 50);
  Venda(3, "-3", "Prevista", 33.33);  // made here, not numbered by the server yet
  Venda(4, "4", "Finalizada", 1, QDate(2025, 6, 1));  // outside the last month
  Exec("insert into nfce (nof_idpk, nof_empresa_idpk, nof_status, nof_origem, nof_origem_id, nof_numero) values (9, 1, 5, 1, '1', '77')");
  Exec("insert into nfce (nof_idpk, nof_empresa_idpk, nof_status, nof_origem, nof_origem_id, nof_numero) values (10, 1, 3, 1, '1', '78')");
  TFrmVendas tela(Ambiente());
  tela.resize(1200, 760);
  tela.show();
  // While a listing reads, its loading text is up; entering asks what waits for upload, once.
  QStringList carregando;
  bool aberto = false;
  int pendencias = 0, paginasComCarregando = 0;
  tela.ExibirCarregando = [&](const QString& t) {
    carregando << t;
    aberto = true;
  };
  tela.FecharCarregando = [&] { aberto = false; };
  // It is asked first on the listing's worker, before the totals and the page are read.
  const Qt::HANDLE principal = QThread::currentThreadId();
  Qt::HANDLE threadPendencias = nullptr, threadPausa = nullptr;
  bool pendenciasAntesDaPausa = false;
  tela.VerificarPendencias = [&] {
    ++pendencias;
    threadPendencias = QThread::currentThreadId();
    pendenciasAntesDaPausa = threadPausa == nullptr;
  };
  tela.PausaListagem = [&](int) {
    if (!threadPausa) threadPausa = QThread::currentThreadId();
  };
  tela.FrameEnter();
  EXPECT_TRUE(aberto);  // the page is read on a worker, under the overlay
  VendasLidas(tela);
  EXPECT_EQ(carregando, QStringList{"Listando vendas..."});
  EXPECT_FALSE(aberto);
  EXPECT_EQ(pendencias, 1);
  EXPECT_NE(threadPendencias, principal);
  EXPECT_EQ(threadPendencias, threadPausa);
  EXPECT_TRUE(pendenciasAntesDaPausa);
  ASSERT_EQ(VendasLidas(tela).size(), 3u);
  EXPECT_EQ(tela.Totais(), (QStringList{"Total (3)|R$ 183,33", "Prevista (1)|R$ 33,33", "Cancelada (1)|R$ 50,00",
                                         "Finalizada (1)|R$ 100,00"}));
  EXPECT_EQ(tela.Chips(), QStringList{"Data de geração: 20/02/2026 - 20/03/2026"});
  EXPECT_EQ(tela.BotaoFiltro()->text(), "Filtrando");
  // A tap on a totals box filters by its status; the totals stay.
  tela.FiltrarPorStatus("cancelada");
  ASSERT_EQ(VendasLidas(tela).size(), 1u);
  EXPECT_EQ(VendasLidas(tela)[0]->Dados.NumeroVenda, "2");
  EXPECT_EQ(tela.TotalDestacado(), "cancelada");
  EXPECT_TRUE(tela.Chips().contains("Status: Cancelada"));
  {
    // A plain box as wide as its text plus 10 px: it shows the filter, a tap removes nothing.
    auto* chip = tela.findChild<QWidget*>("txtFiltroStatus");
    ASSERT_TRUE(chip);
    EXPECT_FALSE(qobject_cast<QPushButton*>(chip));
    EXPECT_EQ(chip->width(), chip->fontMetrics().horizontalAdvance("Status: Cancelada") + 10);
  }
  EXPECT_EQ(tela.Totais()[0], "Total (3)|R$ 183,33");
  tela.FiltrarPorStatus("todas");
  ASSERT_EQ(VendasLidas(tela).size(), 3u);
  EXPECT_EQ(pendencias, 1);  // a filter lists again without asking
  EXPECT_EQ(carregando.size(), 3);
  // The NFC-e filter applies without a chip of its own.
  tela.BotaoFiltro()->click();
  tela.Filtro()->cbbNfceGerada->setCurrentIndex(1);
  tela.Filtro()->btnAplicarTap();
  EXPECT_EQ(tela.Chips(), QStringList{"Data de geração: 20/02/2026 - 20/03/2026"});
  EXPECT_EQ(VendasLidas(tela).size(), 1u);
  tela.BotaoFiltro()->click();
  tela.Filtro()->cbbNfceGerada->setCurrentIndex(0);
  tela.Filtro()->btnAplicarTap();
  ASSERT_EQ(VendasLidas(tela).size(), 3u);
  // Typing -3 finds the sale the server has not numbered yet, shown as "-3".
  tela.CampoBusca()->setText("-3");
  tela.IniciarListagem(true);
  ASSERT_EQ(VendasLidas(tela).size(), 1u);
  EXPECT_EQ(VendasLidas(tela)[0]->Dados.NumeroVenda, "-3");
  tela.CampoBusca()->clear();
  tela.IniciarListagem(true);
  ASSERT_EQ(VendasLidas(tela).size(), 3u);
  // The sale with two NFC-e rows is one card, with the authorised NFC-e.
  TFrmCardVenda* primeira = nullptr;
  for (auto* c : VendasLidas(tela))
    if (c->Dados.VendaIdpk == "1") primeira = c;
  ASSERT_NE(primeira, nullptr);
  for (auto* c : VendasLidas(tela))
    if (c->Dados.VendaIdpk == "3") {
      EXPECT_EQ(c->TxtNumero->text(), "-3");
      EXPECT_GE(c->TxtNumero->width(), c->TxtNumero->sizeHint().width());
    }
  // Under the pointer (the body, or the badge) the card is grey, white again when the pointer leaves it,
  // the tapped card too.
  {
    QHoverEvent entra(QEvent::HoverEnter, QPointF(5, 5), QPointF(5, 5), QPointF(-1, -1));
    QHoverEvent sai(QEvent::HoverLeave, QPointF(-1, -1), QPointF(-1, -1), QPointF(5, 5));
    QEvent entraBadge(QEvent::Enter);
    EXPECT_FALSE(primeira->Destacado());
    QCoreApplication::sendEvent(primeira, &entra);
    EXPECT_TRUE(primeira->styleSheet().contains("#F0F2F4"));
    QCoreApplication::sendEvent(primeira, &sai);
    EXPECT_TRUE(primeira->styleSheet().contains("#FFFFFF"));
    QCoreApplication::sendEvent(primeira->RcEmitida, &entraBadge);
    EXPECT_TRUE(primeira->Destacado());
    QCoreApplication::sendEvent(primeira, &sai);
    primeira->Selecionar(true);
    QCoreApplication::sendEvent(primeira, &entra);
    QCoreApplication::sendEvent(primeira, &sai);
    EXPECT_TRUE(primeira->styleSheet().contains("#FFFFFF"));
    EXPECT_FALSE(primeira->Destacado());
    // The columns are closed by 1-pixel lines, and no tag is cut.
    EXPECT_EQ(primeira->findChildren<QFrame*>(QStringLiteral("linhaColuna")).size(), 6);
    for (QLabel* t : {primeira->TxtTipo, primeira->TxtStatus, primeira->TxtData})
      EXPECT_GE(t->width(), t->sizeHint().width()) << t->text().toStdString();
  }
  EXPECT_EQ(primeira->Dados.NumeroNfce, "78");
  EXPECT_TRUE(primeira->RcEmitida->isVisibleTo(primeira));
  EXPECT_EQ(primeira->RcEmitida->toolTip(), "Gerada NFCe (78)");
  {
    // At the width the screen has at 1024x768 beside the side menu, the badge's 44 px box lies in the
    // card's last column and its 25 by 26 circle inside the card (its style sheet's sizes made the box
    // outgrow the column, and the card's edge cut the circle).
    tela.resize(864, 718);
    QTest::qWait(50);
    auto* circulo = primeira->RcEmitida->findChild<QLabel*>(QStringLiteral("circuloNfce"));
    ASSERT_TRUE(circulo);
    EXPECT_EQ(circulo->size(), QSize(25, 26));
    EXPECT_EQ(primeira->RcEmitida->size(), QSize(44, 44));
    QWidget* coluna = primeira->RcEmitida->parentWidget();
    EXPECT_TRUE(coluna->rect().contains(QRect(primeira->RcEmitida->mapTo(coluna, QPoint(0, 0)), primeira->RcEmitida->size())));
    EXPECT_TRUE(primeira->rect().contains(QRect(circulo->mapTo(primeira, QPoint(0, 0)), circulo->size())));
    tela.resize(1200, 760);
    QTest::qWait(50);
  }
  tela.VendaTap(primeira);
  EXPECT_EQ(abertas, QStringList{"1|Finalizada|nfce"});
  ASSERT_TRUE(fechar);
  fechar(true);  // the options changed something: the list reloads
  QTest::qWait(300);
  EXPECT_EQ(VendasLidas(tela).size(), 3u);
  nfceBloqueada = true;
  for (auto* c : VendasLidas(tela))
    if (c->Dados.VendaIdpk == "1") tela.NfceTap(c);
  EXPECT_TRUE(notificador.Disse("Seu usuário não tem permissão para visualizar NFC-e!"));

  // A link names the sale by its number and lists it within the panel's period: sale 4 is older
  // than the last month and is not listed; a period passed along changes nothing.
  tela.FrameExit();
  tela.SetParams(kv::shell::Json{{"acao", "visualizar_venda"}, {"venda_numero", "4"}, {"data_inicial", "2025-06-01"},
                                 {"data_final", "2025-06-01"}});
  tela.FrameEnter();
  EXPECT_EQ(tela.CampoBusca()->text(), "4");
  EXPECT_TRUE(VendasLidas(tela).empty());
  EXPECT_EQ(tela.Filtro()->Filtro().De, QDate(2026, 2, 20));
  tela.FrameExit();
  tela.SetParams(kv::shell::Json{{"acao", "visualizar_venda"}, {"venda_numero", "2"}});
  tela.FrameEnter();
  ASSERT_EQ(VendasLidas(tela).size(), 1u);
  EXPECT_EQ(VendasLidas(tela)[0]->Dados.NumeroVenda, "2");
}

// The panel is made at the first entry; "Limpar" after midnight ends the period today, so the new
// day's sales are listed. The closed panel then shows the fallback choices ("Finalizada", "Venda", no
// seller, no synchronisation entry, NFC-e "Todas"), which the next "Aplicar" takes; "Cancelar" after
// "Limpar" keeps showing them.
TEST_F(VendasTelaTest, ClearingTheFilterAfterMidnightEndsThePeriodToday) {
  Venda(1, "1", "Finalizada", 100, QDate(2026, 3, 20));
  Venda(2, "2", "Finalizada", 10, QDate(2026, 3, 21));
  Venda(3, "3", "Cancelada", 10, QDate(2026, 3, 21));
  TFrmVendas tela(Ambiente());
  tela.resize(1200, 760);
  tela.FrameEnter();
  ASSERT_EQ(VendasLidas(tela).size(), 1u);
  relogio.Definir(QDateTime(QDate(2026, 3, 21), QTime(0, 20)));
  auto* f = tela.Filtro();
  tela.BotaoFiltro()->click();
  f->cbbNfceGerada->setCurrentIndex(2);
  f->btnLimparFiltroTap();
  EXPECT_EQ(tela.Chips(), QStringList{"Data de geração: 21/02/2026 - 21/03/2026"});
  EXPECT_EQ(VendasLidas(tela).size(), 3u);
  const auto fallback = [&] {
    EXPECT_EQ(f->cbbStatus->currentIndex(), 1);
    EXPECT_EQ(f->cbbTipo->currentIndex(), 1);
    EXPECT_EQ(f->cbbVendedor->currentIndex(), -1);
    EXPECT_EQ(f->cbbSincronizacao->currentIndex(), -1);
    EXPECT_EQ(f->cbbNfceGerada->currentIndex(), 0);
    EXPECT_EQ(f->deData->date(), QDate(2026, 2, 21));
    EXPECT_EQ(f->ateData->date(), QDate(2026, 3, 21));
  };
  fallback();
  tela.BotaoFiltro()->click();
  f->btnCancelarTap();
  fallback();
  EXPECT_EQ(VendasLidas(tela).size(), 3u);
  tela.BotaoFiltro()->click();
  f->btnAplicarTap();
  EXPECT_EQ(VendasLidas(tela).size(), 2u);
}

// Totals that cannot be read are said and the page is still listed (an empty list would read as "no
// sales"); the boxes keep the figures they had.
TEST_F(VendasTelaTest, ATotalsFailureIsSaidAndThePageStillListed) {
  Venda(1, "1", "Finalizada", 100);
  Venda(2, "2", "Cancelada", 50);
  TFrmVendas tela(Ambiente());
  tela.resize(1200, 760);
  tela.FrameEnter();
  ASSERT_EQ(VendasLidas(tela).size(), 2u);
  const QStringList antes = tela.Totais();
  ASSERT_EQ(antes[0], "Total (2)|R$ 150,00");
  // The kept day totals the boxes read are gone: their statement fails, the page's does not.
  Exec("drop trigger TRG_VEN_TOTAL_DIA");
  Exec("drop table venda_total_dia");
  tela.IniciarListagem(true);
  EXPECT_EQ(VendasLidas(tela).size(), 2u);
  EXPECT_TRUE(notificador.Disse("Não foi possível calcular os totais."));
  EXPECT_FALSE(notificador.Disse("Não foi possível listar os registros."));
  EXPECT_EQ(tela.Totais(), antes);
  EXPECT_FALSE(tela.VazioVisivel());
}

// "Cancelar" puts each combo back as the panel showed it: a seller combo on "Todos" comes back on
// "Todos", not on none (which stands for a saved seller who is gone).
TEST_F(VendasTelaTest, CancellingTheFilterPutsTheSellerComboBackOnTodos) {
  TFrmVendas tela(Ambiente());
  tela.resize(1200, 760);
  tela.FrameEnter();
  VendasLidas(tela);
  auto* filtro = tela.Filtro();
  tela.BotaoFiltro()->click();
  ASSERT_EQ(filtro->cbbVendedor->itemText(0), "Todos");
  filtro->cbbVendedor->setCurrentIndex(0);
  filtro->btnAplicarTap();
  VendasLidas(tela);
  tela.BotaoFiltro()->click();
  filtro->cbbVendedor->setCurrentIndex(-1);
  filtro->cbbStatus->setCurrentIndex(2);
  filtro->btnCancelarTap();
  EXPECT_EQ(filtro->cbbVendedor->currentIndex(), 0);
  EXPECT_EQ(filtro->cbbStatus->currentIndex(), 0);
}

// The options popup lives on the main window: a screen closed while it is open frees it.
TEST_F(VendasTelaTest, ClosingTheScreenFreesItsOpenOptions) {
  Venda(1, "1", "Finalizada", 100);
  QWidget janela;
  QPointer<QWidget> opcoes;
  TAmbienteVendas amb = Ambiente();
  amb.AbrirOpcoes = [&](QWidget*, const TDadosVenda&, std::function<void(bool)>) -> QWidget* {
    opcoes = new QWidget(&janela);
    return opcoes;
  };
  {
    TFrmVendas tela(amb);
    tela.FrameEnter();
    const auto cards = VendasLidas(tela);
    ASSERT_EQ(cards.size(), 1u);
    tela.VendaTap(cards[0]);
    ASSERT_TRUE(opcoes);
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(opcoes);
}

// The saved file records the filter's conditions as text ("where", "order_by") beside the values;
// read back, only the values count: a "where" written into the file is never run.
TEST_F(VendasTelaTest, TheSavedFilterRecordsItsConditionsAndRunsNoneFromTheFile) {
  Venda(1, "1", "Finalizada", 100, QDate(2026, 3, 20));
  Venda(2, "2", "Cancelada", 10, QDate(2026, 3, 20));
  {
    TFrmVendas tela(Ambiente());
    tela.resize(1200, 760);
    tela.FrameEnter();
    VendasLidas(tela);
    tela.BotaoFiltro()->click();
    tela.Filtro()->cbbStatus->setCurrentIndex(2);
    tela.Filtro()->btnSalvarFiltroTap();
    ASSERT_EQ(VendasLidas(tela).size(), 1u);
    const JsonValores salvo = CarregarValoresFiltro(tela.Filtro()->filtroFilePath);
    EXPECT_EQ(salvo.value("where", ""), "(ven_tipo IN ('venda', 'bonificação')) and (ven_status = 'Cancelada')");
    EXPECT_EQ(salvo.value("order_by", "x"), "");
    EXPECT_EQ(salvo.value("cbbStatus", -1), 2);
    // A "where" put into the file by hand.
    JsonValores mexido = salvo;
    mexido["where"] = "1 = 0";
    ASSERT_TRUE(SalvarValoresFiltro(tela.Filtro()->filtroFilePath, mexido));
  }
  QString arquivo;
  {
    TFrmVendas tela(Ambiente());
    tela.resize(1200, 760);
    tela.FrameEnter();
    ASSERT_EQ(VendasLidas(tela).size(), 1u);
    EXPECT_EQ(VendasLidas(tela)[0]->Dados.NumeroVenda, "2");
    EXPECT_EQ(tela.Filtro()->cbbVendedor->currentIndex(), -1);  // no seller saved: none selected
    arquivo = tela.Filtro()->filtroFilePath;
  }
  // A saved seller who is no longer a user: the combo selects none, the list still filters by him
  // and his chip shows it; the next "Aplicar" takes what the combo shows.
  Exec("update venda set ven_vendedor_idpk = 99 where ven_idpk = 1");
  ASSERT_TRUE(SalvarValoresFiltro(arquivo, JsonValores{{"cbbStatus", 0}, {"cbbVendedor", {{"usu_idpk", 99}, {"usu_nome", "Ex-vendedor"}}}}));
  TFrmVendas tela(Ambiente());
  tela.resize(1200, 760);
  tela.FrameEnter();
  EXPECT_EQ(tela.Filtro()->cbbVendedor->currentIndex(), -1);
  EXPECT_TRUE(tela.Chips().contains("Vendedor: Ex-vendedor"));
  ASSERT_EQ(VendasLidas(tela).size(), 1u);
  EXPECT_EQ(VendasLidas(tela)[0]->Dados.NumeroVenda, "1");
  tela.BotaoFiltro()->click();
  tela.Filtro()->btnAplicarTap();
  EXPECT_EQ(VendasLidas(tela).size(), 2u);
  QFile::remove(arquivo);
}

// Started with a saved filter, the first totals already count only the sales the list shows; with no
// sale listed the empty notice reads grey.
TEST_F(VendasTelaTest, AStartWithASavedFilterTotalsWhatItListsAndTheEmptyNoticeIsGrey) {
  Venda(1, "1", "Finalizada", 100, QDate(2026, 3, 20));
  Venda(2, "2", "Finalizada", 30, QDate(2026, 3, 20), "bonificação");
  QString arquivo;
  {
    TFrmVendas tela(Ambiente());
    arquivo = tela.Filtro() ? tela.Filtro()->filtroFilePath : QString();
    if (arquivo.isEmpty()) {
      tela.FrameEnter();
      VendasLidas(tela);
      arquivo = tela.Filtro()->filtroFilePath;
    }
  }
  ASSERT_TRUE(SalvarValoresFiltro(arquivo, JsonValores{{"cbbTipo", 2}}));
  {
    TFrmVendas tela(Ambiente());
    tela.resize(1200, 760);
    tela.FrameEnter();
    ASSERT_EQ(VendasLidas(tela).size(), 1u);
    EXPECT_EQ(VendasLidas(tela)[0]->Dados.NumeroVenda, "2");
    EXPECT_EQ(tela.Totais().value(0), "Total (1)|R$ 30,00");
  }
  ASSERT_TRUE(SalvarValoresFiltro(arquivo, JsonValores{{"cbbTipo", 2}, {"cbbSincronizacao", 2}}));
  TFrmVendas tela(Ambiente());
  tela.resize(1200, 760);
  tela.show();
  tela.FrameEnter();
  EXPECT_TRUE(VendasLidas(tela).empty());
  ASSERT_TRUE(tela.VazioVisivel());
  QStringList textos;
  for (QLabel* l : tela.findChildren<QLabel*>())
    if (l->isVisible() && (l->text() == "Ops," || l->text() == "nenhuma venda foi encontrada.")) {
      textos << l->text();
      EXPECT_EQ(l->palette().color(QPalette::WindowText).name(), "#a0a0a0") << l->text().toStdString();
    }
  EXPECT_EQ(textos.size(), 2);
  QFile::remove(arquivo);
}

TEST_F(VendasTelaTest, ViewShowsItemsAddOnsPaymentsAndClearsTheError) {
  Produto(1, 10.00);
  Produto(2, 3.00);
  TVenda venda(*ctx);
  venda.IniciarNovaVenda();
  const QString id = venda.VendaIdpk;
  const QString a = venda.InsereProdutoVenda(2, 0, "1", "");
  venda.InsereProdutoVenda(1.5, 0, "2", "");
  Exec("insert into produto_adicional (pra_idpk, pra_empresa_idpk, pra_data_insercao, pra_nome) values ('G1', 1, current_timestamp, 'Molhos')");
  Exec("insert into produto_adicional_item (pai_idpk, pai_empresa_idpk, pai_data_insercao, pai_produto_idpk, pai_nome) values "
       "('I1', 1, current_timestamp, 1, 'Alho')");
  Exec("insert into item_adicional (ita_idpk, ita_empresa_idpk, ita_data_insercao, ita_produto_adicional_idpk, "
       "ita_produto_adicional_item_idpk, ita_venda_idpk, ita_venda_itens_idpk, ita_quantidade) values ('A1', 1, current_timestamp, "
       "'G1', 'I1', " + id.toStdString() + ", " + a.toStdString() + ", 1)");
  Exec("update venda_itens set vei_detalhes = 'sem cebola' where vei_idpk = " + a.toStdString());
  Exec("update venda_itens set vei_desconto_valor = 12.5, vei_desconto_tipo = '%' where vei_idpk = " + a.toStdString());
  Exec("update venda set ven_status = 'Finalizada', ven_tipo = 'venda', ven_numero = '321', erro_sincronizacao = 'Falhou' where ven_idpk = " +
       id.toStdString());
  Pagamento(1, id, 3, 20.00, "Cartão de crédito");
  Exec("update venda_forma_pagamento set vfp_antecipado_cartao_idpk = 5, vfp_forma_pagamento_parcelas = 3 where vfp_idpk = 1");
  Exec("insert into financeiro_movimento_cartao (fmc_idpk, fmc_empresa_idpk, fmc_status, fmc_tipo) values (5, 1, 'Recebido', 2)");
  // A cash line as a sale comes back from the server, its charge links 0: no charge to show.
  Pagamento(2, id, 1, 4.50, "Dinheiro");
  Exec("update venda_forma_pagamento set vfp_antecipado_cartao_idpk = 0, vfp_antecipado_pix_idpk = 0 where vfp_idpk = 2");
  TAmbienteVendaVisualizar amb;
  amb.Contexto = ctx.get();
  TFrmVendaVisualizar tela(amb);
  tela.resize(1200, 760);
  tela.show();
  tela.SetParams(kv::shell::Json{{"VendaIdpk", id.toStdString()}});
  EXPECT_EQ(tela.TituloTexto(), "Venda - 321");
  EXPECT_FALSE(tela.NfceVisivel());
  const auto itens = tela.CardsProdutos();
  ASSERT_EQ(itens.size(), 2u);
  EXPECT_EQ(itens[0]->TxtNomeProduto->text(), "1- Produto 1");
  EXPECT_EQ(itens[0]->TxtAdicionais->text(), "Molhos: 1x Alho\r\nComentário: sem cebola");
  EXPECT_EQ(itens[0]->txtQuantidade->text(), "2");
  EXPECT_EQ(itens[1]->txtQuantidade->text(), "1,5");
  EXPECT_EQ(itens[0]->txtDesconto->text(), "12,50%");
  {
    // Leaving empties the view; the next showing loads it again.
    TFrmVendaVisualizar outra(amb);
    outra.SetParams(kv::shell::Json{{"VendaIdpk", id.toStdString()}});
    ASSERT_EQ(outra.CardsProdutos().size(), 2u);
    outra.FrameExit();
    EXPECT_TRUE(outra.CardsProdutos().empty());
  }
  EXPECT_FALSE(itens[0]->svgExcluiProduto->isVisibleTo(itens[0]));
  // The item headers stand over their values (the cards' hidden icons leave no gap); a narrow item
  // area leaves "Desconto" out of header and cards alike.
  QTest::qWait(50);
  const QStringList colunas = kv::shell::ProblemasDeTela(&tela).filter(QStringLiteral("COLUNA"));
  EXPECT_TRUE(colunas.isEmpty()) << colunas.join("; ").toStdString();
  EXPECT_TRUE(tela.DescontoVisivel());
  EXPECT_TRUE(itens[0]->txtDesconto->isVisibleTo(itens[0]));
  tela.resize(400, 760);
  QTest::qWait(50);
  EXPECT_FALSE(tela.DescontoVisivel());
  EXPECT_FALSE(itens[0]->txtDesconto->isVisibleTo(itens[0]));
  tela.resize(1200, 760);
  QTest::qWait(50);
  EXPECT_TRUE(tela.DescontoVisivel());
  EXPECT_TRUE(tela.FotoVisivel());
  EXPECT_TRUE(itens[0]->ImgProduto->isVisibleTo(itens[0]));
  // The thresholds are read on the item area (the cards inside it are narrower): at 550 px or less
  // both columns hide, from 660 px both show, and in between "Foto" hides while "Desconto" keeps
  // what it had, shown after a wide area, hidden after a narrow one.
  // The window is resized by what the view takes around the area (measured wide, where the area
  // is above its own minimum), then by the difference left, each step read once the layout has
  // settled (the area stops changing).
  const int margem = tela.width() - tela.AreaItens()->width();
  const auto areaCom = [&](int alvo) {
    for (int i = 0; i < 10 && tela.AreaItens()->width() != alvo; ++i) {
      tela.resize(i == 0 ? alvo + margem : tela.width() + alvo - tela.AreaItens()->width(), 760);
      int antes = -1;
      for (int j = 0; j < 50 && tela.AreaItens()->width() != antes; ++j) {
        antes = tela.AreaItens()->width();
        QTest::qWait(20);
      }
    }
    return tela.AreaItens()->width();
  };
  struct Caso {
    int antes, area;
    bool foto, desconto;
  };
  const Caso casos[] = {{1200, 665, true, true},  {1200, 660, true, true},   {1200, 659, false, true},
                        {1200, 560, false, true}, {400, 560, false, false},  {400, 665, true, true},
                        {1200, 551, false, true}, {1200, 550, false, false}, {400, 551, false, false}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::to_string(c.antes) + " -> " + std::to_string(c.area));
    tela.resize(c.antes, 760);
    QTest::qWait(50);
    ASSERT_EQ(areaCom(c.area), c.area);
    EXPECT_EQ(tela.FotoVisivel(), c.foto);
    EXPECT_EQ(tela.DescontoVisivel(), c.desconto);
    for (auto* card : itens) {
      EXPECT_EQ(card->ImgProduto->isVisibleTo(card), c.foto);
      EXPECT_EQ(card->txtDesconto->isVisibleTo(card), c.desconto);
    }
  }
  tela.resize(1200, 760);
  QTest::qWait(50);
  const auto pagamentos = tela.CardsPagamento();
  ASSERT_EQ(pagamentos.size(), 2u);
  // Newest first: the cash line, then the card line.
  auto* cartao = static_cast<TFrmCardFormaPgtoVenda*>(pagamentos[1]);
  EXPECT_EQ(static_cast<TFrmCardFormaPgtoVenda*>(pagamentos[0])->Linha.Descricao, "Dinheiro");
  EXPECT_FALSE(static_cast<TFrmCardFormaPgtoVenda*>(pagamentos[0])->btnVerCobranca->isVisibleTo(pagamentos[0]));
  EXPECT_TRUE(cartao->btnVerCobranca->isVisibleTo(cartao));
  EXPECT_FALSE(cartao->btnVerCobranca->isEnabled());
  EXPECT_FALSE(cartao->btnVerCobranca->toolTip().isEmpty());
  EXPECT_EQ(cartao->txtQtdeParcelas->text(), "3 Parcelas");
  EXPECT_TRUE(tela.ErroVisivel());
  EXPECT_EQ(tela.ErroTexto(), "Venda: Falhou");
  tela.btnLimparErroTap();
  EXPECT_FALSE(tela.ErroVisivel());
  EXPECT_EQ(Num("select sincronizacao from venda where ven_idpk = " + id.toStdString()), 1);
  EXPECT_EQ(Str("select coalesce(erro_sincronizacao, '') from venda where ven_idpk = " + id.toStdString()), "");
  // Another sale starts its numbering again; a missing one says so.
  Venda(900, "900", "Cancelada", 5);
  Exec("insert into venda_itens (vei_idpk, vei_venda_idpk, vei_produto_idpk, vei_produto_nome, vei_quantidade, "
       "vei_valor_unitario, vei_valor_total, situacao) values (9001, 900, 1, 'Produto 1', 1, 5, 5, 'A')");
  tela.SetParams(kv::shell::Json{{"VendaIdpk", "900"}});
  EXPECT_EQ(tela.TituloTexto(), "Venda Cancelada #900");
  QTest::qWait(50);
  ASSERT_EQ(tela.CardsProdutos().size(), 1u);
  EXPECT_TRUE(tela.CardsProdutos()[0]->TxtNomeProduto->text().startsWith("1- "));
  tela.SetParams(kv::shell::Json{{"VendaIdpk", "123456"}});
  EXPECT_EQ(tela.TituloTexto(), "Venda não encontrada");
}

// A failed NFC-e update is said to the operator; a failed "Limpar erro" is only logged. Either way the
// error box stays and the sale keeps its error.
TEST_F(VendasTelaTest, FailedWritesOfTheViewAreSaidAndTheErrorStays) {
  Venda(7, "7", "Finalizada", 50);
  Exec("update venda set erro_sincronizacao = 'Falhou', sincronizacao = 1 where ven_idpk = 7");
  Exec("insert into nfce (nof_idpk, nof_empresa_idpk, nof_origem, nof_origem_id, nof_serie, nof_numero, nof_total_nota, "
       "nof_status) values (-3, 1, 1, '7', 1, 321, 50, 2)");
  Falhar("update", "venda", "new.ven_idpk = 7");
  TAmbienteVendaVisualizar amb;
  amb.Contexto = ctx.get();
  amb.TemInternet = [] { return true; };
  amb.ExisteNfceServidor = [](const QString&, const QString&, const QString&, double) { return QStringLiteral("7001"); };
  TFrmVendaVisualizar tela(amb);
  tela.resize(1200, 760);
  tela.show();
  tela.SetParams(kv::shell::Json{{"VendaIdpk", "7"}});
  ASSERT_TRUE(tela.NfceVisivel());
  ASSERT_TRUE(tela.ErroVisivel());
  tela.btnLimparErroTap();  // logged, nothing said: the error box stays
  EXPECT_FALSE(notificador.Disse("Não foi possível limpar o erro de sincronização."));
  EXPECT_TRUE(tela.ErroVisivel());
  EXPECT_EQ(Str("select erro_sincronizacao from venda where ven_idpk = 7"), "Falhou");
  tela.btnAtualizarNfceTap();
  EXPECT_TRUE(QTest::qWaitFor([&] { return notificador.Disse("Não foi possível atualizar os dados da NFC-e."); }, 10000));
  EXPECT_TRUE(tela.ErroVisivel());
  EXPECT_EQ(Str("select erro_sincronizacao from venda where ven_idpk = 7"), "Falhou");
}

// The options of a finished sale opened from the sales list: what each listed state offers. "Emitir
// NFC-e" never shows to a user whose NFC-e right is blocked; a cancelled sale offers no cancellation.
TEST_F(VendasTelaTest, OptionsOfEachListedState) {
  struct Caso {
    int id;
    const char *status, *tipo;
    int nfceStatus;  // 0: no NFC-e
    QString cabecalho;
    std::vector<bool> linhas;  // SEFAZ, consultar, emitir, imprimir, cancelar
    QString cancelar;
  };
  const Caso casos[] = {
      {1, "Finalizada", "venda", 0, "Venda: #1", {false, false, true, true, true}, "Cancelar venda"},
      {2, "Finalizada", "venda", 3, "NFC-e: #2", {true, true, false, true, true}, "Cancelar Venda e NFC-e"},
      {3, "Finalizada", "venda", 5, "NFC-e: #3", {true, true, true, true, true}, "Cancelar Venda e NFC-e"},
      {4, "Finalizada", "bonificação", 0, QStringLiteral("Bonificação: #4"), {false, false, false, true, true},
       QStringLiteral("Cancelar bonificação")},
      {5, "Cancelada", "venda", 0, "Venda: #5", {false, false, false, true, false}, ""},
      {6, "Cancelada", "venda", 3, "Venda: #6", {false, false, false, true, false}, ""},
  };
  for (const Caso& c : casos) {
    Venda(c.id, std::to_string(c.id), c.status, 10.0 * c.id, QDate(2026, 3, 10), c.tipo);
    if (c.nfceStatus)
      Exec("insert into nfce (nof_idpk, nof_empresa_idpk, nof_status, nof_origem, nof_origem_id, nof_numero, nof_serie) values (" +
           std::to_string(100 + c.id) + ", 1, " + std::to_string(c.nfceStatus) + ", 1, '" + std::to_string(c.id) + "', " +
           std::to_string(500 + c.id) + ", '1')");
  }
  TConsultaVendas consulta;
  consulta.EmpresaIdpk = "1";
  consulta.Filtro = TFiltroVendaValores::Padrao(QDate(2026, 3, 20));
  const auto lista = BuscarVendas(*ctx, consulta);
  ASSERT_EQ(lista.size(), std::size(casos));
  QWidget janela;
  janela.resize(1024, 768);
  janela.show();
  // Each state under each NFC-e right of the operator: only "Emitir NFC-e" depends on it.
  for (const auto direito : {kv::core::tpLiberado, kv::core::tpParcial, kv::core::tpBloqueado})
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::to_string(c.id) + " with the NFC-e right " + std::to_string(direito));
    const TDadosVenda* d = nullptr;
    for (const auto& x : lista)
      if (x.VendaIdpk == QString::number(c.id)) d = &x;
    ASSERT_TRUE(d);
    int fechou = 0;
    auto* o = AbrirOpcoesVenda(&janela, *d, [&](bool) { ++fechou; }, [direito] { return direito == kv::core::tpBloqueado; });
    EXPECT_EQ(o->Cabecalho(), c.cabecalho);
    const std::vector<bool> linhas = {o->BotaoVisualizarSefaz()->isVisible(), o->BotaoConsultar()->isVisible(),
                                      o->BotaoEmitir()->isVisible(), o->BotaoImprimir()->isVisible(),
                                      o->BotaoCancelar()->isVisible()};
    std::vector<bool> esperadas = c.linhas;
    if (direito == kv::core::tpBloqueado) esperadas[2] = false;
    EXPECT_EQ(linhas, esperadas);
    if (c.linhas[4]) EXPECT_EQ(o->BotaoCancelar()->text(), c.cancelar);
    o->FecharOpcoes();
    QTest::qWait(20);
    EXPECT_EQ(fechou, 1);
  }
}

}  // namespace
}  // namespace kv::sale::test
