// The return wizard, the finished return and the voucher list offscreen on a real database: the sale
// page read on a worker with its empty notice and clear button; the customer registered from the
// form coming back to the same form; the sale's details and the return's counts; a saved return
// viewed with its refund choices and item details; the finished return's papers with their tabs and
// arrows; the returns list's NF-e tag and error icon; the voucher list's options and delete.
#include <QScrollBar>
#include <QThread>
#include <QTimer>
#include <QApplication>
#include <tuple>
#include <QCheckBox>
#include <QLayout>
#include <QScrollArea>
#include <QComboBox>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QElapsedTimer>
#include <QDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <iostream>

#include "backoffice/screens/frm_devolucao.h"
#include "backoffice/screens/frm_devolucao_finalizada.h"
#include "backoffice/screens/frm_vale_credito.h"
#include "core/avisos.h"
#include "core/resource_thread.h"
#include "printing/documentos_impressao.h"
#include "printing/krv_pos_printer.h"
#include "printing/layouts_devolucao.h"
#include "shell/screens/programa.h"
#include "sale_fixture.h"
#include "shell/screens/util_telas.h"
#include "support/esperas_gui.h"
#include "support/test_env.h"
#include "../printing/impressoras_falsas.h"

namespace kv::sale::test {
namespace {

using namespace kv::backoffice;

template <typename F>
bool Esperar(F cond, int ms = 15000) {
  QElapsedTimer t;
  t.start();
  while (!cond() && t.elapsed() < ms) QTest::qWait(5);
  return cond();
}

class DevolucaoTelasTest : public SaleDbTest {
 protected:
  void SetUp() override {
    SaleDbTest::SetUp();
    Exec("insert into forma_pagamento (fop_idpk, fop_empresa_idpk, fop_descricao, fop_classificacao, fop_status) values "
         "(1, 1, 'Dinheiro', 1, 1)");
    Exec("insert into forma_pagamento (fop_idpk, fop_empresa_idpk, fop_descricao, fop_classificacao, fop_status) values "
         "(88, 1, 'Vale-crédito', 88, 1)");
    Exec("insert into financeiro_conta (fco_idpk, fco_empresa_idpk, fco_descricao, fco_tipo) values (4, 1, 'Caixa', 'C')");
    Exec("insert into financeiro_conta (fco_idpk, fco_empresa_idpk, fco_descricao, fco_tipo) values (6, 1, 'Banco', 'C')");
    Exec("insert into financeiro_categoria (fca_idpk, fca_empresa_idpk, fca_descricao) values (5, 1, 'Devoluções')");
    Exec("insert into pessoa (pes_idpk, pes_empresa_idpk, pes_nome_razaosocial, pes_nome_fantasia, pes_cnpj_cpf) values "
         "(7, 1, 'Maria Souza', '', '98765432100')");
    Exec("insert into cliente (cli_idpk, cli_empresa_idpk, cli_pessoa_idpk) values (7, 1, 7)");
    // A sale without a registered customer, freight and taxes, two items (one with details).
    Exec("insert into venda (ven_idpk, ven_numero, ven_empresa_idpk, ven_tipo, ven_status, ven_data, ven_hora, "
         "ven_cliente_nome, ven_cliente_documento, ven_valor_total, ven_total_frete, ven_total_imp_ipi_valor, "
         "ven_total_imp_icmsst_valor) values (100, '42', 1, 'venda', 'Finalizada', '2026-03-19', '10:00:00', 'Ana Souza', "
         "'12345678909', 47.5, 5, 1.5, 1)");
    Exec("insert into venda_itens (vei_idpk, vei_venda_idpk, vei_produto_nome, vei_detalhes, vei_quantidade, "
         "vei_valor_unitario, vei_valor_total) values (1, 100, 'Camiseta', 'tamanho M', 3, 10, 30)");
    Exec("insert into venda_itens (vei_idpk, vei_venda_idpk, vei_produto_nome, vei_quantidade, vei_valor_unitario, "
         "vei_valor_total) values (2, 100, 'Meia', 2, 5, 10)");
    caixa = std::make_unique<TCaixa>(*ctx);
    amb.Contexto = ctx.get();
    amb.Caixa = caixa.get();
    amb.ContaCaixa = [] { return QStringLiteral("4"); };
  }
  void TearDown() override {
    kv::core::TMyThread::Aguardar(5000);
    if (HasFailure())
      for (const auto& a : notificador.avisos) std::cerr << "aviso: " << a.texto.toStdString() << "\n";
    caixa.reset();
    SaleDbTest::TearDown();
  }
  // The wizard on a new return, its sale page listed.
  void Abrir(TFrmDevolucaoCadastro& tela) {
    tela.SetParams({{"acao", "insercao"}});
    tela.resize(1366, 768);
    tela.show();
    tela.FrameEnter();
    ASSERT_TRUE(Esperar([&] { return !tela.ListandoVendas(); }));
    // The rows shown are painted now, and the next page their last row asks for has come: a listing
    // forgets the tapped sale, so a test's tap must not race it.
    tela.Vendas()->viewport()->repaint();
    QCoreApplication::processEvents();
    ASSERT_TRUE(Esperar([&] { return !tela.ListandoVendas(); }));
  }
  // A full or partial return of sale 100 refunded with the form given.
  static TNovaDevolucao Devolucao(const char* forma, int classificacao,
                                  std::vector<std::pair<QString, double>> quantidades) {
    TNovaDevolucao d;
    d.VendaIdpk = "100";
    d.DataDevolucao = QDate(2026, 3, 20);
    d.TipoEscolhido = true;
    d.FormaPagamentoIdpk = forma;
    d.Classificacao = classificacao;
    d.Quantidades = std::move(quantidades);
    return d;
  }
  // The returns list shown and listed.
  void AbrirLista(TFrmDevolucao& lista) {
    lista.resize(1366, 768);
    lista.show();
    lista.FrameEnter();
    ASSERT_TRUE(Esperar([&] { return !lista.Listando(); }));
  }
  QString Rotulos(QWidget& w) {
    QStringList r;
    for (auto* l : w.findChildren<QLabel*>()) r << l->text();
    for (auto* c : w.findChildren<QCheckBox*>()) r << c->text();
    return r.join('|');
  }
  std::unique_ptr<TCaixa> caixa;
  TAmbienteDevolucao amb;
};

TEST_F(DevolucaoTelasTest, TheSalePageLoadsOnAWorkerWithItsEmptyNoticeAndClearButton) {
  TFrmDevolucaoCadastro tela(amb);
  tela.SetParams({{"acao", "insercao"}});
  // The two hinted captions carry the shipped information icon, not a glyph the fonts lack.
  EXPECT_EQ(tela.findChildren<QLabel*>(QStringLiteral("svgInfo")).size(), 2);
  for (auto* l : tela.findChildren<QLabel*>()) EXPECT_FALSE(l->text().contains(QChar(0x24D8))) << l->text().toStdString();
  tela.resize(1366, 768);
  tela.FrameEnter();
  EXPECT_TRUE(tela.ListandoVendas());  // the page is read off the main thread
  EXPECT_TRUE(tela.Busca()->isReadOnly());
  ASSERT_TRUE(Esperar([&] { return !tela.ListandoVendas(); }));
  EXPECT_FALSE(tela.Busca()->isReadOnly());
  EXPECT_EQ(tela.Vendas()->rowCount(), 1);
  EXPECT_TRUE(tela.NenhumRegistro()->isHidden());
  EXPECT_TRUE(tela.ApagarBusca()->isHidden());
  tela.Busca()->setText(QStringLiteral("nada disso"));
  EXPECT_FALSE(tela.ApagarBusca()->isHidden());
  tela.ListarVendas(true);
  ASSERT_TRUE(Esperar([&] { return !tela.ListandoVendas(); }));
  EXPECT_EQ(tela.Vendas()->rowCount(), 0);
  EXPECT_FALSE(tela.NenhumRegistro()->isHidden());
  auto* vazio = qobject_cast<QLabel*>(tela.NenhumRegistro());
  ASSERT_TRUE(vazio);
  EXPECT_EQ(vazio->text(), "Ops,\nnenhuma venda/nfce foi encontrado.");
  tela.ApagarBusca()->click();  // empties the field, no new search
  EXPECT_TRUE(tela.Busca()->text().isEmpty());
  EXPECT_TRUE(tela.ApagarBusca()->isHidden());
  EXPECT_EQ(tela.Vendas()->rowCount(), 0);
  // "Camiseta" by product name; Enter goes through the 200 ms search timer, whose tick lists.
  tela.Busca()->setText(QStringLiteral("camiseta"));
  QTest::keyClick(tela.Busca(), Qt::Key_Return);
  auto* tmBuscar = tela.findChild<QTimer*>(QStringLiteral("TmBuscar"));
  ASSERT_TRUE(tmBuscar);
  EXPECT_TRUE(tmBuscar->isActive());
  EXPECT_FALSE(tela.ListandoVendas());
  ASSERT_TRUE(Esperar([&] { return !tmBuscar->isActive() && !tela.ListandoVendas(); }));
  EXPECT_EQ(tela.Vendas()->rowCount(), 1);
}

// A sale page that cannot be read says so, instead of passing for "no sale found"; the field is
// writable again and the engine's text stays in the log.
TEST_F(DevolucaoTelasTest, AFailedSalePageSaysTheListCouldNotBeRead) {
  Exec("alter table venda alter column ven_cliente_apelido to ven_apelido_fora");
  TFrmDevolucaoCadastro tela(amb);
  tela.SetParams({{"acao", "insercao"}});
  tela.FrameEnter();
  ASSERT_TRUE(Esperar([&] { return !tela.ListandoVendas(); }));
  EXPECT_FALSE(tela.Busca()->isReadOnly());
  EXPECT_EQ(tela.Vendas()->rowCount(), 0);
  ASSERT_EQ(notificador.avisos.size(), 1u);
  EXPECT_EQ(notificador.avisos[0].texto, "Não foi possível listar as vendas.");
  EXPECT_EQ(notificador.avisos[0].tipo, "erro");
  ASSERT_EQ(notificador.erros.size(), 1u);
  EXPECT_TRUE(notificador.erros[0].startsWith("ListarVendas:")) << notificador.erros[0].toStdString();
  notificador.avisos.clear();
  notificador.erros.clear();
}

// Pages of 20 follow the scroll to the bottom (45 sales: 20, 20, 5); choosing a sale first asks the
// server for its returns on a worker; leaving empties the lists.
TEST_F(DevolucaoTelasTest, SalesComeInPagesOfTwentyAndChoosingOneAsksForItsReturnsFirst) {
  for (int i = 1; i <= 44; ++i)
    Exec("insert into venda (ven_idpk, ven_numero, ven_empresa_idpk, ven_tipo, ven_status, ven_data, ven_hora, "
         "ven_cliente_nome, ven_valor_total) values (" + std::to_string(100 + i) + ", '" + std::to_string(500 + i) +
         "', 1, 'venda', 'Finalizada', '2026-03-18', '10:00:00', 'Cliente', 10)");
  QString pedida;
  bool noWorker = false;
  const auto principal = QThread::currentThread();
  std::atomic<int> pedidas{0};
  amb.AtualizarDevolucoesVenda = [&](const QString& venda) {
    ++pedidas;
    pedida = venda;
    noWorker = QThread::currentThread() != principal;
  };
  TFrmDevolucaoCadastro tela(amb);
  Abrir(tela);
  EXPECT_EQ(tela.Vendas()->rowCount(), 20);
  for (int esperado : {40, 45}) {
    auto* barra = tela.Vendas()->verticalScrollBar();
    // The table lays out the rows just added later on (a zero timer): until then the bar keeps its
    // old range, already scrolled to its end, and moving it to that end would ask for nothing.
    ASSERT_TRUE(Esperar([&] { return barra->maximum() > barra->value(); }));
    barra->setValue(barra->maximum());
    ASSERT_TRUE(Esperar([&] { return !tela.ListandoVendas() && tela.Vendas()->rowCount() == esperado; }))
        << tela.Vendas()->rowCount();
  }
  // A double tap on the sale asks the server once.
  emit tela.Vendas()->cellClicked(0, 0);
  emit tela.Vendas()->cellClicked(0, 0);
  ASSERT_TRUE(Esperar([&] { return !pedida.isEmpty() && tela.Paginas()->currentIndex() == 1; }));
  EXPECT_EQ(pedida, "100");
  QTest::qWait(150);
  EXPECT_EQ(pedidas.load(), 1);
  EXPECT_TRUE(noWorker);
  ASSERT_TRUE(Esperar([&] { return !tela.ListandoItens(); }));
  EXPECT_EQ(tela.Itens()->rowCount(), 2);
  // The tapped sale's row is the chosen one and grey; choosing another sale keeps the list and
  // whitens it.
  ASSERT_TRUE(tela.CardVendaSelecionado());
  EXPECT_EQ(tela.CardVendaSelecionado()->FVendaIdpk, "100");
  EXPECT_EQ(tela.Vendas()->item(0, 0)->background().color().name().toUpper(), "#F0F2F4");
  tela.btnVoltarEscolhaVendaClick();
  EXPECT_EQ(tela.Paginas()->currentIndex(), 0);
  EXPECT_FALSE(tela.CardVendaSelecionado());
  EXPECT_EQ(tela.Vendas()->item(0, 0)->background().color().name().toUpper(), "#FFFFFF");
  EXPECT_EQ(tela.Vendas()->rowCount(), 45);
  tela.FrameExit();
  EXPECT_EQ(tela.Vendas()->rowCount(), 0);
  EXPECT_EQ(tela.Itens()->rowCount(), 0);
  EXPECT_EQ(tela.TipoFinanceiro()->count(), 0);
}

// The next page is asked for by the last card's first painting, not by a scroll: a window tall enough
// for every sale lists them all (20, 20, 5) without any scrolling, and the empty page ends the paging.
TEST_F(DevolucaoTelasTest, ATallWindowListsEveryPageWithoutScrolling) {
  for (int i = 1; i <= 44; ++i)
    Exec("insert into venda (ven_idpk, ven_numero, ven_empresa_idpk, ven_tipo, ven_status, ven_data, ven_hora, "
         "ven_cliente_nome, ven_valor_total) values (" + std::to_string(100 + i) + ", '" + std::to_string(500 + i) +
         "', 1, 'venda', 'Finalizada', '2026-03-18', '10:00:00', 'Cliente', 10)");
  TFrmDevolucaoCadastro tela(amb);
  tela.SetParams({{"acao", "insercao"}});
  tela.resize(1366, 3200);
  tela.show();
  tela.FrameEnter();
  ASSERT_TRUE(Esperar([&] { return !tela.ListandoVendas() && tela.Vendas()->rowCount() == 45; }))
      << tela.Vendas()->rowCount();
  QTest::qWait(100);
  tela.Vendas()->viewport()->repaint();
  QTest::qWait(50);
  EXPECT_FALSE(tela.ListandoVendas());
  EXPECT_EQ(tela.Vendas()->rowCount(), 45);
}

// A tapped sale's row is painted the lists' grey while its returns are asked for, also when the arrows
// stood on it; only the row the arrows move to reads apart (light blue). Sampled from the painted rows.
// Under the program's style sheet a sale without a customer reads "Cliente não informado" in grey,
// the other rows' customers in the lists' dark text.
TEST_F(DevolucaoTelasTest, ASaleWithoutCustomerReadsGreyUnderTheProgramsStyle) {
  Exec("insert into venda (ven_idpk, ven_numero, ven_empresa_idpk, ven_tipo, ven_status, ven_data, ven_hora, "
       "ven_valor_total) values (101, '43', 1, 'venda', 'Finalizada', '2026-03-18', '10:00:00', 10)");
  struct DevolverFolha {
    QString antes = qApp->styleSheet();
    ~DevolverFolha() { qApp->setStyleSheet(antes); }
  } devolverFolha;
  qApp->setStyleSheet(kv::shell::EstiloPrograma());
  TFrmDevolucaoCadastro tela(amb);
  Abrir(tela);
  auto* t = tela.Vendas();
  ASSERT_EQ(t->rowCount(), 2);
  // The darkest red channel of a row's customer cell: its text's colour.
  const auto maisEscuro = [t](int linha) {
    const QImage img = t->viewport()->grab().toImage();
    const QRect r = t->visualRect(t->model()->index(linha, 0)).adjusted(2, 2, -4, -2);
    int m = 255;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) m = std::min(m, img.pixelColor(x, y).red());
    return m;
  };
  for (int linha = 0; linha < 2; ++linha) {
    const bool semCliente = t->item(linha, 0)->text() == QStringLiteral("Cliente não informado");
    SCOPED_TRACE(t->item(linha, 0)->text().toStdString());
    if (semCliente) {
      EXPECT_NEAR(maisEscuro(linha), 0x80, 0x10);
    } else {
      EXPECT_LT(maisEscuro(linha), 0x40);
    }
  }
  EXPECT_TRUE(t->item(0, 0)->text() == QStringLiteral("Cliente não informado") ||
              t->item(1, 0)->text() == QStringLiteral("Cliente não informado"));
}

TEST_F(DevolucaoTelasTest, ATappedSaleRowIsPaintedGreyAndOnlyTheArrowsRowReadsApart) {
  Exec("insert into venda (ven_idpk, ven_numero, ven_empresa_idpk, ven_tipo, ven_status, ven_data, ven_hora, "
       "ven_cliente_nome, ven_valor_total) values (101, '43', 1, 'venda', 'Finalizada', '2026-03-18', '10:00:00', "
       "'Bruno', 10)");
  std::atomic<bool> solta{false};
  std::atomic<bool> pedindo{false};
  amb.AtualizarDevolucoesVenda = [&](const QString&) {
    pedindo = true;
    while (!solta) QThread::msleep(5);
  };
  // The rows are painted by the program's style sheet, as the program runs; the other tests' look is
  // put back after.
  struct DevolverFolha {
    QString antes = qApp->styleSheet();
    ~DevolverFolha() { qApp->setStyleSheet(antes); }
  } devolverFolha;
  qApp->setStyleSheet(kv::shell::EstiloPrograma());
  ASSERT_FALSE(qApp->styleSheet().isEmpty());
  TFrmDevolucaoCadastro tela(amb);
  // Whatever way the test leaves, the held worker is let go before the screen goes.
  struct Soltar {
    std::atomic<bool>& s;
    ~Soltar() { s = true; }
  } soltar{solta};
  Abrir(tela);
  auto* t = tela.Vendas();
  ASSERT_EQ(t->rowCount(), 2);
  const auto cor = [t](int linha) {
    const QRect r = t->visualRect(t->model()->index(linha, 0));
    return t->viewport()->grab().toImage().pixelColor(r.right() - 6, r.top() + 4).name().toUpper();
  };
  EXPECT_EQ(cor(0), "#FFFFFF");
  t->setFocus();
  QTest::keyClick(t, Qt::Key_Down);
  QTest::keyClick(t, Qt::Key_Down);
  ASSERT_EQ(t->currentRow(), 1);
  EXPECT_EQ(cor(1), "#D6E4FF");
  EXPECT_EQ(cor(0), "#FFFFFF");
  // The mouse taps the row the arrows stand on: it turns grey, not blue.
  QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, t->visualRect(t->model()->index(1, 0)).center());
  ASSERT_TRUE(Esperar([&] { return pedindo.load(); }));
  ASSERT_TRUE(tela.CardVendaSelecionado());
  EXPECT_EQ(tela.CardVendaSelecionado()->FVendaIdpk, "101");
  EXPECT_EQ(cor(1), "#F0F2F4");
  EXPECT_EQ(cor(0), "#FFFFFF");
  solta = true;
  ASSERT_TRUE(Esperar([&] { return tela.Paginas()->currentIndex() == 1 && !tela.ListandoItens(); }));
  // Back on the list the arrows' highlight comes back with the arrows, and Enter picks the sale grey.
  tela.btnVoltarEscolhaVendaClick();
  QTest::qWait(120);  // past the list's double-tap guard
  solta = false;
  pedindo = false;
  t->setFocus();
  QTest::keyClick(t, Qt::Key_Up);
  ASSERT_EQ(t->currentRow(), 0);
  const int linha = t->currentRow();
  EXPECT_EQ(cor(linha), "#D6E4FF");
  QTest::keyClick(t, Qt::Key_Return);
  ASSERT_TRUE(Esperar([&] { return pedindo.load(); }));
  EXPECT_EQ(cor(linha), "#F0F2F4");
  solta = true;
  ASSERT_TRUE(Esperar([&] { return tela.Paginas()->currentIndex() == 1 && !tela.ListandoItens(); }));
}

// A sale or a return the read does not find still turns to the form, which keeps what it showed, with
// no message: the sale removed after it was listed, the return id unknown.
TEST_F(DevolucaoTelasTest, ASaleOrReturnTheReadDoesNotFindOpensTheFormAsItWas) {
  Exec("insert into venda (ven_idpk, ven_numero, ven_empresa_idpk, ven_tipo, ven_status, ven_data, ven_hora, "
       "ven_cliente_nome, ven_valor_total) values (101, '43', 1, 'venda', 'Finalizada', '2026-03-18', '10:00:00', "
       "'Bruno', 10)");
  TFrmDevolucaoCadastro tela(amb);
  Abrir(tela);
  ASSERT_EQ(tela.Vendas()->rowCount(), 2);
  const auto linhaDa = [&](const char* venda) {
    for (int i = 0; i < 2; ++i)
      if (tela.Vendas()->item(i, 2)->text() == venda) return i;
    return -1;
  };
  emit tela.Vendas()->cellClicked(linhaDa("42"), 0);
  ASSERT_TRUE(Esperar([&] { return tela.Paginas()->currentIndex() == 1 && !tela.ListandoItens(); }));
  ASSERT_EQ(tela.Itens()->rowCount(), 2);
  tela.btnVoltarEscolhaVendaClick();
  ASSERT_EQ(tela.Paginas()->currentIndex(), 0);
  const int removida = linhaDa("43");
  ASSERT_GE(removida, 0);
  Exec("delete from venda where ven_idpk = 101");
  notificador.avisos.clear();
  QTest::qWait(120);  // past the list's double-tap guard
  emit tela.Vendas()->cellClicked(removida, 0);
  ASSERT_TRUE(Esperar([&] { return tela.Paginas()->currentIndex() == 1; }));
  QTest::qWait(50);
  EXPECT_TRUE(Rotulos(tela).contains("Venda 42"));
  EXPECT_EQ(tela.Itens()->rowCount(), 2);
  EXPECT_EQ(tela.TotalVenda()->text(), "47,50");
  EXPECT_TRUE(notificador.avisos.empty());

  TFrmDevolucaoCadastro vista(amb);
  vista.SetParams({{"acao", "visualizacao"}, {"devolucao_idpk", "nenhuma"}});
  vista.resize(1366, 768);
  vista.show();
  ASSERT_EQ(vista.Paginas()->currentIndex(), 0);
  vista.FrameEnter();
  EXPECT_EQ(vista.Paginas()->currentIndex(), 1);
  EXPECT_EQ(vista.Itens()->rowCount(), 0);
  EXPECT_TRUE(notificador.avisos.empty());
}

// The form shows the sale (date, user, customer and document, its details read-only), the return's
// counts, and the form's captions; "Cadastrar" leaves the form as it is and the registration's return
// fills only the customer; a cancelled registration leaves it untouched too.
TEST_F(DevolucaoTelasTest, ACustomerRegisteredFromTheFormComesBackToTheSameForm) {
  // The server's copy of a sale without a customer carries id 0: no customer, "SEM CADASTRO".
  Exec("update venda set ven_cliente_idpk = 0 where ven_idpk = 100");
  TFrmDevolucaoCadastro tela(amb);
  QStringList carregando;
  bool aberto = false;
  tela.ExibirCarregando = [&](const QString& t, QWidget* sobre) {
    carregando << t + (sobre == tela.Itens() ? QStringLiteral(" (itens)") : sobre == tela.Vendas() ? QStringLiteral(" (vendas)") : QString());
    aberto = true;
  };
  tela.FecharCarregando = [&] { aberto = false; };
  Abrir(tela);
  // The one card's first painting asks for the next page, which is empty and ends the paging.
  ASSERT_TRUE(Esperar([&] { return carregando.size() == 2 && !tela.ListandoVendas(); }));
  QTest::qWait(50);
  EXPECT_EQ(carregando, QStringList({"Listando vendas/nfce... (vendas)", "Listando vendas/nfce... (vendas)"}));
  EXPECT_EQ(tela.Vendas()->rowCount(), 1);
  carregando.clear();
  tela.EscolherVenda(0);
  ASSERT_EQ(tela.Paginas()->currentIndex(), 1);
  // The items are read on a worker, under "Listando itens da venda...".
  EXPECT_TRUE(tela.ListandoItens());
  EXPECT_TRUE(aberto);
  EXPECT_EQ(carregando.last(), "Listando itens da venda... (itens)");
  ASSERT_TRUE(Esperar([&] { return !tela.ListandoItens(); }));
  EXPECT_FALSE(aberto);
  EXPECT_EQ(tela.DataVenda()->text(), "19/03/2026");
  EXPECT_EQ(tela.Usuario()->text(), ctx->Sessao.UsuarioNome);
  EXPECT_EQ(tela.Cliente()->text(), "Ana Souza");
  EXPECT_EQ(tela.DocumentoCliente()->text(), "123.456.789-09");
  EXPECT_FALSE(tela.TagSemCadastro()->isHidden());
  EXPECT_TRUE(tela.TagCadastrado()->isHidden());
  EXPECT_FALSE(tela.BotaoCadastrarCliente()->isHidden());
  EXPECT_EQ(tela.TotalVenda()->text(), "47,50");
  EXPECT_EQ(tela.QtdeItens()->text(), "2");
  EXPECT_EQ(tela.SomaQuantidades()->text(), "5");
  EXPECT_EQ(tela.TotalDevolver()->text(), "40,00");
  EXPECT_EQ(tela.Desconto()->text(), "0,00");
  EXPECT_EQ(tela.Acrescimo()->text(), "0,00");
  EXPECT_TRUE(tela.Itens()->item(0, 0)->text().contains("Camiseta tamanho M"));
  const QString textos = Rotulos(tela);
  for (const char* t : {"Detalhes da venda", "Detalhes da devolução", "Nº de itens", "Soma das quantidades",
                        "Tipo financeiro de devolução", "(A forma de pagamento escolhida definirá o destino do valor total devolvido.)",
                        "Documento fiscal", "Gerar NFe de devolução", "Gerar uma NFe de devolução referenciando a venda.",
                        "Devolução de apenas uma parte dos produtos vendidos", "Data da venda", "Usuário", "Documento"})
    EXPECT_TRUE(textos.contains(QString::fromUtf8(t))) << t;
  // The fiscal rule's notice: its second half semibold, not bold.
  {
    QTextDocument doc;
    for (auto* l : tela.findChildren<QLabel*>())
      if (l->text().contains(QStringLiteral("regra fiscal"))) doc.setHtml(l->text());
    const QTextCursor c = doc.find(QStringLiteral("você precisa"));
    ASSERT_FALSE(c.isNull());
    EXPECT_EQ(c.charFormat().fontWeight(), QFont::DemiBold);
  }
  EXPECT_FALSE(tela.GerarNfe()->isChecked());  // no NFC-e
  EXPECT_TRUE(tela.LinhaAcaoNfe()->isHidden());
  // The fiscal section: the row's height + 170 with the row, 230 - the row's height without it; the
  // switch and its caption inside it either way.
  const int linha = tela.AlturaLinhaAcaoNfe();
  ASSERT_GT(linha, 44);
  EXPECT_EQ(tela.SecaoDocumentoFiscal()->height(), 230 - linha);
  tela.GerarNfe()->setChecked(true);
  EXPECT_FALSE(tela.LinhaAcaoNfe()->isHidden());
  EXPECT_EQ(tela.SecaoDocumentoFiscal()->height(), linha + 170);
  tela.GerarNfe()->setChecked(false);
  EXPECT_EQ(tela.SecaoDocumentoFiscal()->height(), 230 - linha);
  QApplication::processEvents();
  EXPECT_LE(tela.GerarNfe()->geometry().bottom(), tela.SecaoDocumentoFiscal()->height());
  EXPECT_EQ(tela.AvisoTipo()->text(), "Informe um tipo financeiro de devolução!");
  // Each list takes one change per touch: a second within 100 ms is ignored. Cash shows all three.
  tela.TipoFinanceiro()->setCurrentIndex(tela.TipoFinanceiro()->findText("Dinheiro"));
  for (QComboBox* lista : {tela.ContaFinanceira(), tela.CategoriaFinanceira(), tela.TipoFinanceiro()}) {
    SCOPED_TRACE(lista->objectName().toStdString());
    ASSERT_FALSE(lista->isHidden());
    ASSERT_GE(lista->count(), 2);
    lista->setCurrentIndex(-1);
    QTest::qWait(120);
    lista->setFocus();
    QElapsedTimer relogio;
    relogio.start();
    QTest::keyClick(lista, Qt::Key_Down);
    EXPECT_EQ(lista->currentIndex(), 0);
    QTest::keyClick(lista, Qt::Key_Down);
    // Only meaningful when the second key really came within the guard's 100 ms (a loaded machine
    // may take longer between the two).
    if (relogio.elapsed() < 90) EXPECT_EQ(lista->currentIndex(), 0);
    QTest::qWait(120);
    QTest::keyClick(lista, Qt::Key_Down);
    EXPECT_EQ(lista->currentIndex(), 1);
  }
  tela.TipoFinanceiro()->setCurrentIndex(0);
  EXPECT_EQ(tela.AvisoTipo()->text(), "Informe um tipo financeiro de devolução!");

  // The partial switch turned on: every quantity "0", nothing to return.
  tela.Parcial()->click();
  EXPECT_EQ(tela.CampoQuantidade(0)->text(), "0");
  EXPECT_EQ(tela.TotalDevolver()->text(), "0,00");
  // The partial mark is the grey border of the quantity's frame.
  QWidget* moldura = tela.CampoQuantidade(0)->parentWidget();
  ASSERT_EQ(moldura->objectName(), "RcQtdeDevolver");
  EXPECT_TRUE(moldura->styleSheet().contains("#808080")) << moldura->styleSheet().toStdString();
  // Leaving the discount or the addition rewrites it with two decimals, rounded; what is no number is "0,00".
  for (QLineEdit* e : {tela.Desconto(), tela.Acrescimo()}) {
    for (const auto& [digitado, escrito] : std::vector<std::pair<const char*, const char*>>{
             {"7", "7,00"}, {"1,239", "1,24"}, {"1.000,5", "1.000,50"}, {",", "0,00"}, {"1,2,3", "0,00"}}) {
      SCOPED_TRACE(digitado);
      e->setText(QString::fromUtf8(digitado));
      emit e->editingFinished();
      EXPECT_EQ(e->text(), escrito);
    }
  }
  // A click in the search field, a quantity, the discount or the addition selects its whole text.
  tela.Desconto()->setText(QStringLiteral("1,50"));
  for (QLineEdit* e : {tela.Busca(), tela.CampoQuantidade(0), tela.Desconto(), tela.Acrescimo()}) {
    SCOPED_TRACE(e->objectName().toStdString());
    if (e->text().isEmpty()) e->setText(QStringLiteral("12"));
    e->deselect();
    QTest::mouseClick(e, Qt::LeftButton, {}, QPoint(5, e->height() / 2));
    ASSERT_TRUE(Esperar([&] { return e->hasSelectedText(); }, 2000));
    EXPECT_EQ(e->selectedText(), e->text());
  }
  // The quantity, the discount and the addition take only backspace, Enter, the comma and the digits;
  // keys that type nothing still move the cursor.
  for (const auto& [tecla, texto, recusada] : std::vector<std::tuple<int, const char*, bool>>{
           {Qt::Key_5, "5", false}, {Qt::Key_Comma, ",", false}, {Qt::Key_Backspace, "\b", false},
           {Qt::Key_Return, "\r", false}, {Qt::Key_Enter, "\r", false}, {Qt::Key_Left, "", false},
           {Qt::Key_Tab, "\t", false}, {Qt::Key_Backtab, "", false}, {Qt::Key_Delete, "\x7f", false},
           {Qt::Key_Period, ".", true}, {Qt::Key_A, "a", true}, {Qt::Key_Minus, "-", true},
           {Qt::Key_Space, " ", true}, {Qt::Key_unknown, "\xd9\xa3", true}}) {
    SCOPED_TRACE(texto);
    const QKeyEvent e(QEvent::KeyPress, tecla, Qt::NoModifier, QString::fromUtf8(texto));
    EXPECT_EQ(tela.edtDescontoDevolucaoKeyDown(&e), recusada);
    EXPECT_EQ(tela.edtAcrescimoDevolucaoKeyDown(&e), recusada);
    EXPECT_EQ(TeclaRecusadaCampoValorDevolucao(&e), recusada);
  }
  for (QLineEdit* e : {tela.CampoQuantidade(0), tela.Desconto(), tela.Acrescimo()}) {
    SCOPED_TRACE(e->objectName().toStdString());
    e->clear();
    e->setFocus();
    QTest::keyClicks(e, QStringLiteral("a1.- "));
    EXPECT_EQ(e->text(), "1");
  }
  tela.Desconto()->setText(QStringLiteral("0,00"));
  tela.Acrescimo()->setText(QStringLiteral("0,00"));
  tela.Busca()->clear();
  // A part of the sale typed, then the customer registered.
  tela.CampoQuantidade(0)->setText("2");
  emit tela.CampoQuantidade(0)->editingFinished();
  tela.Observacao()->setText(QStringLiteral("Trocou de ideia"));
  tela.btnCadastrarClienteTap();
  tela.FrameExit();
  tela.FrameEnter();  // back from a cancelled registration: no parameters
  EXPECT_EQ(tela.Paginas()->currentIndex(), 1);
  EXPECT_EQ(tela.CampoQuantidade(0)->text(), "2");
  tela.btnCadastrarClienteTap();
  tela.FrameExit();
  tela.SetParams({{"acao", "cliente_cadastrado"}, {"cliente_idpk", "7"}});
  tela.FrameEnter();
  EXPECT_EQ(tela.Paginas()->currentIndex(), 1);
  EXPECT_EQ(tela.ClienteIdpk(), "7");
  EXPECT_EQ(tela.Cliente()->text(), "Maria Souza");
  EXPECT_EQ(tela.DocumentoCliente()->text(), "98765432100");
  EXPECT_FALSE(tela.TagCadastrado()->isHidden());
  EXPECT_TRUE(tela.TagSemCadastro()->isHidden());
  // Only the tags follow: a customer registered by mistake can still be replaced.
  EXPECT_FALSE(tela.BotaoBuscarCliente()->isHidden());
  EXPECT_FALSE(tela.BotaoCadastrarCliente()->isHidden());
  EXPECT_EQ(tela.CampoQuantidade(0)->text(), "2");
  EXPECT_EQ(tela.Observacao()->text(), "Trocou de ideia");
  EXPECT_EQ(tela.TotalDevolver()->text(), "20,00");
  EXPECT_EQ(tela.SomaQuantidades()->text(), "2");
  // Above what was sold: a toast naming the maximum, the field back to the maximum, nothing stored.
  tela.CampoQuantidade(1)->setText("3");
  emit tela.CampoQuantidade(1)->editingFinished();
  EXPECT_TRUE(notificador.Disse("Não é possível preencher a quantidade a devolver maior que 2!"));
  EXPECT_EQ(tela.CampoQuantidade(1)->text(), "2");
  EXPECT_EQ(Count("devolucao"), 0);
  tela.TipoFinanceiro()->setCurrentIndex(3);  // "Vale-crédito"
  tela.btnSalvarDevolucaoTap();
  EXPECT_EQ(Count("devolucao"), 1);
  EXPECT_EQ(Str("select dev_cliente_idpk from devolucao"), "7");
  EXPECT_EQ(Str("select vac_cliente_idpk from vale_credito"), "7");
}

// The refund type decides the notice and the account saved: a voucher form saves its own account,
// a cash form its own (even one the account list does not hold) or else the company's cash account,
// and with neither no account is chosen or saved (never the list's first one).
TEST_F(DevolucaoTelasTest, TheRefundTypeShowsItsNoticeAndSavesItsOwnAccount) {
  struct Caso {
    const char* nome;
    int indice;  // in the list: 0 "Selecionar", 1 "Sem pagamento", then the forms by name
    QString contaCaixa;
    const char* aviso;
    bool contaVisivel;
    QString salva;  // dev_financeiro_conta_idpk, "" for null
  };
  Exec("update forma_pagamento set fop_financeiro_conta_idpk = 6 where fop_idpk = 88");
  Exec("insert into forma_pagamento (fop_idpk, fop_empresa_idpk, fop_descricao, fop_classificacao, fop_status, "
       "fop_financeiro_conta_idpk) values (2, 1, 'Dinheiro cofre', 1, 1, 99)");
  // By classification, then id: Dinheiro (2), Dinheiro cofre (3), Vale-crédito (4).
  const std::vector<Caso> casos = {
      {"no type", 0, "4", "Informe um tipo financeiro de devolução!", false, ""},
      {"no payment", 1, "4", "Nenhum valor será devolvido ao cliente. A devolução será registrada apenas para controle.",
       false, ""},
      {"voucher form with its account", 4, "4", "Um vale-crédito será gerado para o cliente utilizar em compras futuras.",
       false, "6"},
      {"cash form's account missing from the list", 3, "4",
       "O valor da devolução será entregue em espécie diretamente ao cliente", true, "99"},
      {"cash form without account: the company's cash", 2, "4",
       "O valor da devolução será entregue em espécie diretamente ao cliente", true, "4"},
      {"cash form without account and no company cash", 2, "",
       "O valor da devolução será entregue em espécie diretamente ao cliente", true, ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    Exec("delete from vale_credito");
    Exec("delete from devolucao_item");
    Exec("delete from devolucao");
    const QString contaCaixa = c.contaCaixa;
    amb.ContaCaixa = [contaCaixa] { return contaCaixa; };
    TFrmDevolucaoCadastro tela(amb);
    Abrir(tela);
    tela.EscolherVenda(0);
    ASSERT_TRUE(Esperar([&] { return !tela.ListandoItens(); }));
    tela.TipoFinanceiro()->setCurrentIndex(c.indice);
    EXPECT_EQ(tela.AvisoTipo()->text(), QString::fromUtf8(c.aviso));
    EXPECT_EQ(tela.ContaFinanceira()->isVisible(), c.contaVisivel);
    if (c.contaVisivel && c.salva.isEmpty()) EXPECT_EQ(tela.ContaFinanceira()->currentIndex(), -1);
    notificador.avisos.clear();
    tela.btnSalvarDevolucaoTap();
    if (c.indice == 0) {
      EXPECT_EQ(Count("devolucao"), 0);
      ASSERT_FALSE(notificador.avisos.empty());
      EXPECT_EQ(notificador.avisos.back().texto, "É necessário informar um tipo financeiro de devolução!");
      EXPECT_EQ(notificador.avisos.back().segundos, 3);
      continue;
    }
    ASSERT_EQ(Count("devolucao"), 1);
    EXPECT_EQ(Str("select coalesce(cast(dev_financeiro_conta_idpk as varchar(20)), '') from devolucao"), c.salva);
  }
}

// The category chosen is the return's whatever refund type is chosen after it: chosen under a cash
// form and kept when a voucher is chosen after; "Selecionar" leaves none.
TEST_F(DevolucaoTelasTest, TheChosenCategoryIsSavedWhateverTheRefundType) {
  for (const auto& [categoria, salva] : {std::pair{1, "5"}, std::pair{0, ""}}) {
    SCOPED_TRACE(salva);
    Exec("delete from vale_credito");
    Exec("delete from devolucao_item");
    Exec("delete from devolucao");
    TFrmDevolucaoCadastro tela(amb);
    Abrir(tela);
    tela.EscolherVenda(0);
    ASSERT_TRUE(Esperar([&] { return !tela.ListandoItens(); }));
    tela.TipoFinanceiro()->setCurrentIndex(2);  // "Dinheiro"
    tela.CategoriaFinanceira()->setCurrentIndex(categoria);
    QTest::qWait(120);  // past the list's one-change-per-touch guard
    tela.TipoFinanceiro()->setCurrentIndex(3);  // "Vale-crédito"
    EXPECT_FALSE(tela.CategoriaFinanceira()->isVisible());
    tela.btnSalvarDevolucaoTap();
    ASSERT_EQ(Count("devolucao"), 1);
    EXPECT_EQ(Str("select coalesce(cast(dev_financeiro_categoria_idpk as varchar(20)), '') from devolucao"), salva);
  }
}

// A failed write of the save names itself: the return, its item or its voucher, each with its own
// toast and log tag, and is logged once more as the save's; nothing is kept. A failed edit is not one
// of those writes: it is only logged as the save's, with no toast, and the return stays as it was.
TEST_F(DevolucaoTelasTest, AFailedSaveSaysWhichWriteFailedAndKeepsNothing) {
  Exec("create exception e_falha_teste 'falha de teste'");
  struct Caso {
    const char* tabela;
    const char* texto;
    const char* tag;
  };
  const std::vector<Caso> casos = {
      {"devolucao", "Não foi possível salvar a devolução!\r\n\r\n", "SalvarDevolucao/SalvarDevolucao"},
      {"devolucao_item", "Não foi possível salvar o item da devolução!\r\n\r\n", "SalvarDevolucao/SalvarItemDevolucao"},
      {"vale_credito", "Não foi possível gerar o vale-crédito da devolução!\r\n\r\n", "SalvarDevolucao/GerarValeCredito"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.tabela);
    Exec(std::string("create trigger t_falha_teste for ") + c.tabela +
         " before insert as begin exception e_falha_teste; end");
    TFrmDevolucaoCadastro tela(amb);
    Abrir(tela);
    tela.EscolherVenda(0);
    ASSERT_TRUE(Esperar([&] { return !tela.ListandoItens(); }));
    tela.TipoFinanceiro()->setCurrentIndex(3);  // "Vale-crédito"
    notificador.avisos.clear();
    notificador.erros.clear();
    tela.btnSalvarDevolucaoTap();
    Exec("drop trigger t_falha_teste");
    EXPECT_EQ(Count("devolucao") + Count("devolucao_item") + Count("vale_credito"), 0);
    ASSERT_EQ(notificador.avisos.size(), 1u);
    EXPECT_TRUE(notificador.avisos[0].texto.startsWith(QString::fromUtf8(c.texto))) << notificador.avisos[0].texto.toStdString();
    EXPECT_FALSE(notificador.avisos[0].texto.contains(QStringLiteral("falha de teste")));
    EXPECT_EQ(notificador.avisos[0].segundos, 10);
    ASSERT_EQ(notificador.erros.size(), 2u);
    EXPECT_TRUE(notificador.erros[0].startsWith(QString::fromUtf8(c.tag) + ":")) << notificador.erros[0].toStdString();
    EXPECT_TRUE(notificador.erros[1].startsWith("SalvarDevolucao:")) << notificador.erros[1].toStdString();
  }

  TServicoDevolucao servico(*ctx, caixa.get());
  TNovaDevolucao d;
  d.VendaIdpk = "100";
  d.TipoEscolhido = true;
  d.Observacao = "antes";
  d.Quantidades = {{"1", 1}};
  const QString id = servico.Salvar(d);
  TFrmDevolucaoCadastro tela(amb);
  tela.SetParams({{"acao", "edicao"}, {"devolucao_idpk", id.toStdString()}});
  tela.resize(1366, 768);
  tela.show();
  tela.FrameEnter();
  ASSERT_TRUE(Esperar([&] { return !tela.ListandoItens(); }));
  Exec("create trigger t_falha_teste for devolucao before update as begin exception e_falha_teste; end");
  const std::string antes = DumpAll();
  tela.Observacao()->setText("depois");
  notificador.avisos.clear();
  notificador.erros.clear();
  tela.btnSalvarDevolucaoTap();
  EXPECT_EQ(DumpAll(), antes);
  EXPECT_TRUE(notificador.avisos.empty()) << notificador.avisos[0].texto.toStdString();
  ASSERT_EQ(notificador.erros.size(), 1u);
  EXPECT_TRUE(notificador.erros[0].startsWith("SalvarDevolucao:")) << notificador.erros[0].toStdString();
}

// A saved cash return viewed: its refund type, account and category selected, the item details,
// the return's own quantities under "Devolvida", "Voltar" and no footer.
TEST_F(DevolucaoTelasTest, AViewedReturnShowsItsSavedChoicesAndItemDetails) {
  TServicoDevolucao servico(*ctx, caixa.get());
  TNovaDevolucao d;
  d.VendaIdpk = "100";
  d.DataDevolucao = QDate(2026, 3, 20);
  d.TipoEscolhido = true;
  d.FormaPagamentoIdpk = "1";
  d.Classificacao = 1;
  d.FinanceiroContaIdpk = "6";
  d.FinanceiroCategoriaIdpk = "5";
  d.Parcial = true;
  d.Quantidades = {{"1", 1}, {"2", 0}};
  const QString id = servico.Salvar(d);
  TFrmDevolucaoCadastro tela(amb);
  QStringList carregando;
  bool aberto = false;
  tela.ExibirCarregando = [&](const QString& t, QWidget* sobre) {
    if (sobre == tela.Itens()) carregando << t;
    aberto = true;
  };
  tela.FecharCarregando = [&] { aberto = false; };
  tela.SetParams({{"acao", "visualizacao"}, {"devolucao_idpk", id.toStdString()}});
  tela.resize(1366, 768);
  tela.show();
  tela.FrameEnter();
  // A saved return's items are read under their own overlay.
  EXPECT_EQ(carregando, QStringList({"Listando da devolução..."}));
  ASSERT_TRUE(Esperar([&] { return !tela.ListandoItens(); }));
  EXPECT_FALSE(aberto);
  ASSERT_EQ(tela.Paginas()->currentIndex(), 1);
  EXPECT_EQ(tela.TipoFinanceiro()->currentText(), "Dinheiro");
  EXPECT_EQ(tela.ContaFinanceira()->currentData().toString(), "6");
  EXPECT_EQ(tela.CategoriaFinanceira()->currentText(), "Devoluções");
  EXPECT_TRUE(tela.ContaFinanceira()->isVisible());
  EXPECT_TRUE(tela.Itens()->item(0, 0)->text().contains("Camiseta tamanho M"));
  EXPECT_EQ(tela.Itens()->horizontalHeaderItem(5)->text(), "Devolvida");
  EXPECT_TRUE(tela.Itens()->horizontalHeaderItem(5)->toolTip().isEmpty());
  EXPECT_EQ(tela.Itens()->item(0, 5)->text(), "1");
  EXPECT_EQ(tela.SomaQuantidades()->text(), "1");
  EXPECT_EQ(tela.TotalDevolver()->text(), "10,00");
  EXPECT_EQ(tela.BotaoVoltarEscolha()->text(), "Voltar");
  EXPECT_FALSE(tela.Observacao()->isEnabled());
  EXPECT_FALSE(tela.findChild<QPushButton*>(QStringLiteral("btnSalvarDevolucao"))->isVisible());
  // The list changes of the view are ignored: the saved choice stays.
  tela.TipoFinanceiro()->setCurrentIndex(0);
  EXPECT_TRUE(tela.ContaFinanceira()->isVisible());
  tela.SetParams({{"acao", "edicao"}, {"devolucao_idpk", id.toStdString()}});
  tela.FrameEnter();
  ASSERT_TRUE(Esperar([&] { return !tela.ListandoItens(); }));
  EXPECT_TRUE(tela.Observacao()->isEnabled());
  EXPECT_TRUE(tela.findChild<QPushButton*>(QStringLiteral("btnSalvarDevolucao"))->isVisible());

  // A return saved with no payment form selects no refund type: the list stays on "Selecionar", with
  // the notice of a return without payment and no account.
  TNovaDevolucao semPagamento = d;
  semPagamento.FormaPagamentoIdpk.clear();
  semPagamento.Classificacao = 0;
  semPagamento.FinanceiroContaIdpk.clear();
  semPagamento.FinanceiroCategoriaIdpk.clear();
  semPagamento.Quantidades = {{"2", 1}};
  const QString idSem = servico.Salvar(semPagamento);
  TFrmDevolucaoCadastro vista(amb);
  vista.SetParams({{"acao", "visualizacao"}, {"devolucao_idpk", idSem.toStdString()}});
  vista.resize(1366, 768);
  vista.show();
  vista.FrameEnter();
  ASSERT_TRUE(Esperar([&] { return !vista.ListandoItens(); }));
  EXPECT_EQ(vista.TipoFinanceiro()->currentIndex(), 0);
  EXPECT_EQ(vista.TipoFinanceiro()->currentText(), "Selecionar");
  EXPECT_EQ(vista.AvisoTipo()->text(),
            "Nenhum valor será devolvido ao cliente. A devolução será registrada apenas para controle.");
  EXPECT_FALSE(vista.ContaFinanceira()->isVisible());
  EXPECT_FALSE(vista.CategoriaFinanceira()->isVisible());
}

// The finished return previews its papers: a voucher refund has "Devolução" then "Vale-crédito" with
// the tabs and the arrows (the tab on show disabled, the arrows stopping at both ends); a cash refund
// has one paper and neither. Printing hands every paper over once.
TEST_F(DevolucaoTelasTest, TheFinishedReturnPreviewsItsPapersWithTabsAndArrows) {
  TServicoDevolucao servico(*ctx, caixa.get());
  TNovaDevolucao d;
  d.VendaIdpk = "100";
  d.DataDevolucao = QDate(2026, 3, 20);
  d.TipoEscolhido = true;
  d.FormaPagamentoIdpk = "88";
  d.Classificacao = 88;
  d.Parcial = true;
  d.Quantidades = {{"1", 1}, {"2", 1}};
  const QString comVale = servico.Salvar(d);
  d.FormaPagamentoIdpk = "1";
  d.Classificacao = 1;
  d.Quantidades = {{"1", 1}, {"2", 0}};
  const QString semVale = servico.Salvar(d);

  TFrmDevolucaoFinalizada fim(*ctx);
  fim.ContextoAtual = [this] {
    printing::TContextoImpressao c;
    c.Leitura = leitura.get();
    c.Agora = relogio.Agora();
    return c;
  };
  int impressos = 0;
  fim.Imprimir = [&](printing::TListaDocumentos docs, std::function<void()> pronto) {
    impressos += static_cast<int>(docs.size());
    pronto();
  };
  fim.AtalhoImprimir = QStringLiteral("F1");
  fim.AtalhoConfirmar = QStringLiteral("Enter");
  fim.resize(1366, 768);
  fim.show();
  fim.SetParams({{"devolucao_idpk", comVale.toStdString()}});
  fim.FrameEnter();
  EXPECT_EQ(fim.ValorDevolucao()->text(), "Valor devolvido: R$ 15,00");
  ASSERT_TRUE(Esperar([&] { return !fim.Documentos().empty(); }));  // built 50 ms after the showing
  ASSERT_EQ(fim.Documentos().size(), 2u);
  EXPECT_EQ(fim.Documentos()[0]->Text, "Devolução");
  EXPECT_EQ(fim.Documentos()[1]->Text, "Vale-crédito");
  EXPECT_EQ(fim.TituloDocumento()->text(), "Devolução");
  EXPECT_TRUE(fim.Abas()->isVisible());
  EXPECT_TRUE(fim.Switcher()->isVisible());
  EXPECT_FALSE(fim.BotaoDevolucao()->isEnabled());
  EXPECT_TRUE(fim.BotaoValeCredito()->isEnabled());
  fim.imgFatAntClick();  // already the first
  EXPECT_EQ(fim.DocumentoExibido(), 0);
  fim.btnValeCreditoClick();
  EXPECT_EQ(fim.TituloDocumento()->text(), "Vale-crédito");
  EXPECT_FALSE(fim.BotaoValeCredito()->isEnabled());
  fim.imgFatProxClick();  // already the last
  EXPECT_EQ(fim.DocumentoExibido(), 1);
  fim.imgFatAntClick();
  EXPECT_EQ(fim.DocumentoExibido(), 0);
  EXPECT_EQ(fim.BotaoImprimir()->text(), "Imprimir (F1)");
  EXPECT_EQ(fim.BotaoFinalizar()->text(), "Voltar para lista de devoluções (Enter)");
  fim.btnImprimirTap();
  fim.btnImprimirTap();  // F1 again within 100 ms: refused like a second tap on the button
  EXPECT_EQ(impressos, 0);  // printing starts 300 ms later, under its overlay
  ASSERT_TRUE(Esperar([&] { return impressos == 2; }));
  QTest::qWait(400);
  EXPECT_EQ(impressos, 2);
  // Enter, Esc and the hardware back key lead back to the list and are taken; other keys pass.
  for (const int tecla : {int(Qt::Key_Return), int(Qt::Key_Escape), int(Qt::Key_Back), int(Qt::Key_A)}) {
    int key = tecla;
    fim.FrameKeyUp(key, 0);
    EXPECT_EQ(key, tecla == Qt::Key_A ? tecla : 0) << tecla;
  }
  // The two tabs are grey; the one of the paper shown is the dimmed one.
  EXPECT_EQ(fim.BotaoValeCredito()->property("estilo").toString(), "btnCinza");
  EXPECT_EQ(fim.BotaoDevolucao()->property("estilo").toString(), "btnCinza");

  // A second showing: the shortcuts are not appended again; a cash return has one paper (a voucher of
  // another origin bearing its id is not its own).
  Exec("insert into vale_credito (vac_idpk, vac_empresa_idpk, metodo_sincronizacao, sincronizacao, vac_codigo, vac_valor, "
       "vac_valor_utilizado, vac_status, vac_excluido, vac_data_insercao, vac_origem, vac_origem_id) values "
       "('V9', 1, 0, 0, '26032010300199', 30, 0, 1, 'N', current_timestamp, 2, '" + semVale.toStdString() + "')");
  fim.FrameExit();
  fim.SetParams({{"devolucao_idpk", semVale.toStdString()}});
  fim.FrameEnter();
  EXPECT_EQ(fim.BotaoImprimir()->text(), "Imprimir (F1)");
  ASSERT_TRUE(Esperar([&] { return !fim.Documentos().empty(); }));
  ASSERT_EQ(fim.Documentos().size(), 1u);
  EXPECT_FALSE(fim.Abas()->isVisible());
  EXPECT_FALSE(fim.Switcher()->isVisible());
  fim.btnValeCreditoClick();
  EXPECT_EQ(fim.DocumentoExibido(), 0);
  fim.FrameExit();
  fim.SetParams({{"devolucao_idpk", "nenhuma"}});
  fim.FrameEnter();
  EXPECT_TRUE(notificador.Disse("Devolução não encontrada!"));
  fim.SetParams({{"outro", 1}});
  fim.FrameEnter();
  EXPECT_TRUE(notificador.Disse("Nenhum documento informado."));
}

// The finished return shows "Carregando documentos para impressão..." and builds its papers only
// after, on the main thread, the message closing once they are built; a showing left before then
// builds nothing and still closes the message. From 950 px wide the data (500 × 600, centred in what
// the preview leaves) and the preview (282 wide, 50 from the top, right and bottom) sit side by side
// in the frame's height less its margins; below 950 they are stacked: the data 550 high, the preview
// 320 × 500 centred under it.
TEST_F(DevolucaoTelasTest, TheFinishedReturnBuildsItsPapersUnderItsMessageAndLaysThemOutByWidth) {
  TServicoDevolucao servico(*ctx, caixa.get());
  TNovaDevolucao d;
  d.VendaIdpk = "100";
  d.DataDevolucao = QDate(2026, 3, 20);
  d.TipoEscolhido = true;
  d.FormaPagamentoIdpk = "1";
  d.Classificacao = 1;
  d.Parcial = true;
  d.Quantidades = {{"1", 1}, {"2", 0}};
  const QString id = servico.Salvar(d);

  TFrmDevolucaoFinalizada fim(*ctx);
  QStringList mensagens;
  bool aberta = false, abertaAoMontar = false;
  int montagens = 0;
  fim.ExibirAguardando = [&](const QString& t) {
    mensagens << t;
    aberta = true;
  };
  fim.FecharAguardando = [&] { aberta = false; };
  fim.ContextoAtual = [&] {
    ++montagens;
    abertaAoMontar = aberta;
    printing::TContextoImpressao c;
    c.Leitura = leitura.get();
    c.Agora = relogio.Agora();
    return c;
  };
  fim.resize(1024, 768);
  fim.show();
  fim.SetParams({{"devolucao_idpk", id.toStdString()}});
  fim.FrameEnter();
  EXPECT_EQ(mensagens, QStringList{"Carregando documentos para impressão..."});
  EXPECT_TRUE(aberta);
  EXPECT_EQ(montagens, 0);
  EXPECT_TRUE(fim.Documentos().empty());
  ASSERT_TRUE(Esperar([&] { return !aberta; }));
  EXPECT_TRUE(abertaAoMontar) << "built under the message";
  EXPECT_EQ(fim.Documentos().size(), 1u);
  EXPECT_EQ(fim.TituloDocumento()->text(), "Devolução");
  // The preview is as tall as the paper's printed matter, its tag the height as text.
  const auto* recibo = dynamic_cast<const printing::TFrmImpressaoDevolucao*>(fim.Documentos()[0]->Frame.get());
  ASSERT_TRUE(recibo);
  ASSERT_TRUE(fim.Previa()->widget());
  EXPECT_GT(recibo->TxtFimImpressao(), 200);
  EXPECT_EQ(fim.Previa()->widget()->height(), static_cast<int>(std::ceil(recibo->TxtFimImpressao())));
  EXPECT_EQ(fim.Previa()->widget()->property("TagString").toString(), QString::number(recibo->TxtFimImpressao()));

  fim.FrameExit();
  fim.FrameEnter();
  fim.FrameExit();  // left within the 50 ms
  const int antes = montagens;
  ASSERT_TRUE(Esperar([&] { return !aberta; }));
  EXPECT_EQ(montagens, antes);
  EXPECT_TRUE(fim.Documentos().empty());

  struct Caso {
    int largura, altura;
    bool ladoALado;
  } casos[] = {{1024, 768, true}, {950, 700, true}, {949, 700, false}, {800, 600, false}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.largura);
    fim.resize(c.largura, c.altura);
    ASSERT_TRUE(Esperar([&] { return fim.Fundo()->width() == fim.Fundo()->parentWidget()->width(); }));
    QTest::qWait(20);
    const QRect dados = fim.Dados()->geometry(), impressao = fim.Impressao()->geometry();
    const int w = fim.Fundo()->width(), h = fim.Fundo()->height();
    if (c.ladoALado) {
      EXPECT_EQ(h, fim.Fundo()->parentWidget()->height()) << "the frame's height less its margins: nothing scrolls";
      EXPECT_EQ(impressao, QRect(w - 50 - 282, 50, 282, h - 100));
      EXPECT_EQ(dados, QRect((impressao.left() - 500) / 2, (h - 600) / 2, 500, 600));
      EXPECT_LT(dados.right(), impressao.left());
    } else {
      EXPECT_EQ(h, 550 + 500 + 100);
      EXPECT_EQ(dados, QRect(0, 10, w, 550));
      EXPECT_EQ(impressao, QRect((w - 320) / 2, 570, 320, 500));
    }
  }
}

// The finished return's own printing: a receipt printer set up on a port that will not open gives
// "Não foi possível ativar a impressora!" as a warning, prints nothing, and the screen goes back to
// the returns list.
TEST_F(DevolucaoTelasTest, TheFinishedReturnWarnsWhenTheReceiptPrinterWillNotActivate) {
  TServicoDevolucao servico(*ctx, caixa.get());
  TNovaDevolucao d;
  d.VendaIdpk = "100";
  d.DataDevolucao = QDate(2026, 3, 20);
  d.TipoEscolhido = true;
  d.FormaPagamentoIdpk = "1";
  d.Classificacao = 1;
  d.Parcial = true;
  d.Quantidades = {{"1", 1}, {"2", 0}};
  const QString id = servico.Salvar(d);

  std::vector<std::pair<std::string, std::string>> toasts;
  kv::core::DefinirExibidorToast(
      [&toasts](const std::string& t, const std::string& k, const std::string&, int) { toasts.push_back({t, k}); });
  const std::string porta = kv::test::NewTempDir("devolucao_sem_porta") + "/nao-existe/lp0";
  auto falsas = std::make_shared<printing::test::ImpressorasFalsas>();
  falsas->portas = {porta};
  printing::ImpressaoPDF().DefinirImpressorasSistema(falsas);
  auto printer = std::make_shared<printing::TKrvPosPrinter>();
  printer->PausaComandosMs = 0;
  printing::ImpressaoPDF().DefinirPosPrinter(printer);
  kv::test::DefinirParametros({{"tipo_impressao", "0"}, {"impressora_desktop_padrao", porta}, {"modelo_impressora", "1"}});

  TFrmDevolucaoFinalizada fim(*ctx);
  fim.ContextoAtual = [this] {
    printing::TContextoImpressao c;
    c.Leitura = leitura.get();
    c.Agora = relogio.Agora();
    return c;
  };
  fim.resize(1366, 768);
  fim.show();
  fim.SetParams({{"devolucao_idpk", id.toStdString()}});
  fim.FrameEnter();
  ASSERT_TRUE(Esperar([&] { return !fim.Documentos().empty(); }));
  ASSERT_EQ(fim.Documentos().size(), 1u);
  fim.btnImprimirTap();  // the screen's own printing hook
  ASSERT_TRUE(Esperar([&] { return !printing::ImpressaoEmAndamento() && !toasts.empty(); }));
  kv::core::DefinirExibidorToast(nullptr);
  EXPECT_EQ(toasts.back().first, "Não foi possível ativar a impressora!");
  EXPECT_EQ(toasts.back().second, "aviso");
  EXPECT_FALSE(printer->Ativo());
}

// The returns list: its columns, the NF-e tag of a return with an NF-e, and the error icon that
// clears the upload error; "Nova devolução" without an open register is refused with a toast.
TEST_F(DevolucaoTelasTest, TheReturnsListShowsTheNfeTagAndItsErrorIconClearsTheError) {
  Exec("insert into devolucao (dev_idpk, dev_empresa_idpk, dev_tipo, dev_data_devolucao, dev_valor_total, dev_excluido, "
       "dev_data_insercao, dev_venda_idpk, dev_nota_fiscal_devolucao_idpk, nota_fiscal_status, sincronizacao, "
       "erro_sincronizacao) values ('D1', 1, 2, '2026-03-20', 12, 'N', current_timestamp, 100, 9, 3, 1, 'Recusada')");
  TFrmDevolucao lista(amb);
  lista.resize(1366, 768);
  lista.show();
  lista.FrameEnter();
  ASSERT_TRUE(Esperar([&] { return !lista.Listando(); }));
  QWidget* card = lista.Card("D1");
  ASSERT_TRUE(card);
  auto* nota = card->findChild<QLabel*>(QStringLiteral("RcTagStatusNfe"));
  ASSERT_TRUE(nota);
  EXPECT_EQ(nota->text(), "EMITIDA");
  EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("RcTagStatusDevolucao"))->text(), "FINALIZADA");
  const QString textos = Rotulos(*card);
  EXPECT_TRUE(textos.contains("PARCIAL"));
  auto* erro = card->findChild<QPushButton*>(QStringLiteral("SvgErroSincronizacao"));
  ASSERT_TRUE(erro && erro->isVisible());
  EXPECT_TRUE(erro->toolTip().startsWith("Recusada\r\nClique para remover o erro"));
  // A clear the database refuses is rolled back and logged by the transaction, once; the icon stays.
  Exec("create exception e_falha_teste 'falha de teste'");
  Exec("create trigger t_falha_teste for devolucao before update as begin exception e_falha_teste; end");
  notificador.erros.clear();
  erro->click();
  Exec("drop trigger t_falha_teste");
  ASSERT_EQ(notificador.erros.size(), 1u);
  EXPECT_TRUE(notificador.erros[0].startsWith("ExecInTransaction: ")) << notificador.erros[0].toStdString();
  EXPECT_TRUE(erro->isVisible());
  EXPECT_EQ(Str("select erro_sincronizacao from devolucao"), "Recusada");
  QTest::qWait(120);  // past the icon's double-tap guard
  erro->click();
  EXPECT_FALSE(erro->isVisible());
  // The error icon's click selects its card, as a tap on the card does, without opening the options.
  EXPECT_EQ(card->grab().toImage().pixelColor(2, 2).name().toUpper(), "#F0F2F4");
  EXPECT_FALSE(lista.Opcoes()->isVisible());
  EXPECT_TRUE(Str("select erro_sincronizacao from devolucao").isEmpty());
  EXPECT_EQ(Num("select sincronizacao from devolucao"), 1);
  for (const char* t : {"Venda/NFC-e devolvida", "Tipo devolução", "NF-e Devolução"})
    EXPECT_TRUE(Rotulos(lista).contains(QString::fromUtf8(t))) << t;

  parametroControlarCaixa = QStringLiteral("S");
  lista.btnNovaDevolucaoTap();
  EXPECT_TRUE(notificador.Disse("Nenhum caixa aberto, é necessário abrir um caixa para fazer uma devolução de venda!"));
}

// The list cards: the one under the mouse and the one chosen take the lists' grey, the others stay
// white; the returns list is kept as it is behind the print centre.
TEST_F(DevolucaoTelasTest, CardsUnderTheMouseAndChosenAreGreyAndPrintingKeepsTheReturnsList) {
  Exec("insert into devolucao (dev_idpk, dev_empresa_idpk, dev_tipo, dev_data_devolucao, dev_valor_total, dev_excluido, "
       "dev_data_insercao, dev_venda_idpk) values ('D1', 1, 1, '2026-03-20', 12, 'N', current_timestamp, 100)");
  Exec("insert into devolucao (dev_idpk, dev_empresa_idpk, dev_tipo, dev_data_devolucao, dev_valor_total, dev_excluido, "
       "dev_data_insercao, dev_venda_idpk) values ('D2', 1, 1, '2026-03-21', 13, 'N', current_timestamp, 100)");
  Exec("insert into vale_credito (vac_idpk, vac_empresa_idpk, metodo_sincronizacao, sincronizacao, vac_codigo, vac_valor, "
       "vac_valor_utilizado, vac_status, vac_excluido, vac_data_insercao) values "
       "('V1', 1, 0, 0, '26032010300112', 30, 0, 1, 'N', current_timestamp)");
  Exec("insert into vale_credito (vac_idpk, vac_empresa_idpk, metodo_sincronizacao, sincronizacao, vac_codigo, vac_valor, "
       "vac_valor_utilizado, vac_status, vac_excluido, vac_data_insercao) values "
       "('V2', 1, 0, 0, '26032010300113', 30, 0, 1, 'N', current_timestamp)");
  const auto fundo = [](QWidget* w) { return w->grab().toImage().pixelColor(2, 2).name().toUpper(); };
  const auto sobMouse = [](QWidget* w, bool sob) {
    w->setAttribute(Qt::WA_UnderMouse, sob);
    w->update();
  };

  TFrmDevolucao lista(amb);
  lista.resize(1366, 768);
  lista.show();
  lista.FrameEnter();
  ASSERT_TRUE(Esperar([&] { return !lista.Listando(); }));
  QWidget* d1 = lista.Card("D1");
  QWidget* d2 = lista.Card("D2");
  ASSERT_TRUE(d1 && d2);
  EXPECT_EQ(fundo(d1), "#FFFFFF");
  sobMouse(d1, true);
  EXPECT_EQ(fundo(d1), "#F0F2F4");
  sobMouse(d1, false);
  EXPECT_EQ(fundo(d1), "#FFFFFF");
  QTest::mouseClick(d2, Qt::LeftButton);
  EXPECT_EQ(fundo(d2), "#F0F2F4");
  EXPECT_EQ(fundo(d1), "#FFFFFF");
  lista.btnImprimirTap();
  EXPECT_EQ(lista.FrameState, kv::shell::TFrEventsState::fsDisabledEventsWithAutoReturn);
  EXPECT_EQ(lista.Card("D2"), d2);

  TAmbienteVale av;
  av.Contexto = ctx.get();
  TFrmValeCredito vales(av);
  vales.resize(1366, 768);
  vales.show();
  vales.FrameEnter();
  ASSERT_TRUE(Esperar([&] { return !vales.Listando(); }));
  QWidget* v1 = vales.Card("26032010300112");
  QWidget* v2 = vales.Card("26032010300113");
  ASSERT_TRUE(v1 && v2);
  sobMouse(v1, true);
  EXPECT_EQ(fundo(v1), "#F0F2F5");
  sobMouse(v1, false);
  QTest::mouseClick(v2, Qt::LeftButton);
  EXPECT_EQ(fundo(v2), "#F0F2F4");
  EXPECT_EQ(fundo(v1), "#FFFFFF");
}

// A tap on a cancelled return only says so; the options of another close from the dimmed layer and
// from the close icon alike, and the card whose options closed is white again.
TEST_F(DevolucaoTelasTest, ACancelledReturnOnlySaysSoAndTheOptionsCloseFromOutsideAndTheIcon) {
  Exec("insert into devolucao (dev_idpk, dev_empresa_idpk, dev_tipo, dev_data_devolucao, dev_valor_total, dev_excluido, "
       "dev_data_insercao, dev_venda_idpk) values ('D1', 1, 1, '2026-03-20', 12, 'S', current_timestamp, 100)");
  Exec("insert into devolucao (dev_idpk, dev_empresa_idpk, dev_tipo, dev_data_devolucao, dev_valor_total, dev_excluido, "
       "dev_data_insercao, dev_venda_idpk) values ('D2', 1, 1, '2026-03-21', 13, 'N', current_timestamp, 100)");
  const auto fundo = [](QWidget* w) { return w->grab().toImage().pixelColor(2, 2).name().toUpper(); };
  TFrmDevolucao lista(amb);
  lista.resize(1366, 768);
  lista.show();
  lista.FrameEnter();
  ASSERT_TRUE(Esperar([&] { return !lista.Listando(); }));
  TFrmCardDevolucao* cancelada = lista.Card("D1");
  TFrmCardDevolucao* d2 = lista.Card("D2");
  ASSERT_TRUE(cancelada && d2);
  EXPECT_TRUE(cancelada->FExcluido);
  EXPECT_EQ(cancelada->TxtStatusDevolucao->text(), "CANCELADA");
  notificador.avisos.clear();
  QTest::mouseClick(cancelada, Qt::LeftButton);
  EXPECT_TRUE(notificador.Disse("Devolução foi cancelada!"));
  EXPECT_FALSE(lista.Opcoes()->isVisible());

  for (const char* como : {"outside", "icon"}) {
    SCOPED_TRACE(como);
    QTest::qWait(120);  // past the card's double-tap guard
    QTest::mouseClick(d2, Qt::LeftButton);
    ASSERT_TRUE(lista.Opcoes()->isVisible());
    EXPECT_EQ(fundo(d2), "#F0F2F4");
    auto* fechar = lista.Opcoes()->findChild<QPushButton*>(QStringLiteral("svgFechaOpcoes"));
    ASSERT_TRUE(fechar);
    QTest::qWait(120);
    if (std::string(como) == "icon")
      fechar->click();
    else
      QTest::mouseClick(lista.Opcoes(), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_FALSE(lista.Opcoes()->isVisible());
    EXPECT_EQ(fundo(d2), "#FFFFFF");
  }
}

// A return the server already holds is cancelled only there: without the server the operator is
// told so (a warning, never the success), and nothing changes here.
TEST_F(DevolucaoTelasTest, CancellingAnUploadedReturnWithoutTheServerWarnsAndChangesNothing) {
  Exec("insert into devolucao (dev_idpk, dev_empresa_idpk, dev_tipo, dev_data_devolucao, dev_valor_total, dev_excluido, "
       "dev_data_insercao, dev_venda_idpk, sincronizacao, metodo_sincronizacao) values "
       "('D1', 1, 1, '2026-03-20', 12, 'N', current_timestamp, 100, 0, 0)");
  int chamadas = 0;
  amb.CancelarNoServidor = [&chamadas](const QString&, bool& removida) {
    ++chamadas;
    removida = false;
    return false;  // no connection
  };
  TFrmDevolucao lista(amb);
  lista.resize(1366, 768);
  lista.show();
  lista.FrameEnter();
  ASSERT_TRUE(Esperar([&] { return !lista.Listando(); }));
  const std::string antes = DumpAll();
  QTest::mouseClick(lista.Card("D1"), Qt::LeftButton);
  notificador.avisos.clear();
  lista.btnCancelarTap();
  ASSERT_TRUE(Esperar([&] { return !notificador.avisos.empty(); }));
  kv::core::TMyThread::Aguardar(5000);
  EXPECT_EQ(chamadas, 1);
  ASSERT_EQ(notificador.avisos.size(), 1u);
  EXPECT_EQ(notificador.avisos[0].tipo, "aviso");
  EXPECT_FALSE(notificador.Disse("Devolução cancelada com sucesso!"));
  EXPECT_EQ(DumpAll(), antes);
  EXPECT_TRUE(lista.Card("D1"));
}

// A return the server removed has its cash line reversed once the server has answered, off the main
// thread, then the success. When that reversal fails, the operator is told the return was cancelled on
// the server but its value was not reversed in the register (an error, never the success), and the
// cause goes to the log; the options close with the reload either way.
TEST_F(DevolucaoTelasTest, AReturnRemovedByTheServerIsReversedInItsRegister) {
  parametroControlarCaixa = QStringLiteral("S");
  ASSERT_TRUE(caixa->AbrirNovoCaixa(relogio.Agora()));
  TServicoDevolucao servico(*ctx, caixa.get());
  const QString estornada = servico.Salvar(Devolucao("1", 1, {{"1", 1}, {"2", 0}}));
  const QString semEstorno = servico.Salvar(Devolucao("1", 1, {{"1", 0}, {"2", 1}}));
  Exec("update devolucao set metodo_sincronizacao = 0, sincronizacao = 0");
  ASSERT_EQ(Num("select count(*) from financeiro_conta_lancamento where fcl_tipo = 12"), 2);
  Exec("create exception e_falha_estorno 'falha de teste'");
  Exec("create trigger t_falha_estorno for financeiro_conta_lancamento before insert as begin "
       "if (new.fcl_tipo = 6 and new.fcl_origem_id = '" + semEstorno.toStdString() +
       "') then exception e_falha_estorno; end");
  const auto principal = QThread::currentThread();
  std::atomic<bool> noWorker{false};
  amb.CancelarNoServidor = [&](const QString&, bool& removida) {
    noWorker = QThread::currentThread() != principal;
    removida = true;
    return true;
  };
  TFrmDevolucao lista(amb);
  AbrirLista(lista);
  const auto cancelar = [&](const QString& id) {
    ASSERT_TRUE(Esperar([&] { return !lista.Listando() && lista.Card(id); }));
    QTest::mouseClick(lista.Card(id), Qt::LeftButton);
    ASSERT_TRUE(lista.Opcoes()->isVisible());
    notificador.avisos.clear();
    notificador.erros.clear();
    lista.btnCancelarTap();
    ASSERT_TRUE(Esperar([&] { return !notificador.avisos.empty(); }));
    kv::core::TMyThread::Aguardar(5000);
    ASSERT_TRUE(Esperar([&] { return !lista.Opcoes()->isVisible(); }, 3000));
  };

  cancelar(estornada);
  EXPECT_TRUE(noWorker);
  ASSERT_EQ(notificador.avisos.size(), 1u);
  EXPECT_EQ(notificador.avisos[0].texto, "Devolução cancelada com sucesso!");
  EXPECT_EQ(notificador.avisos[0].tipo, "sucesso");
  EXPECT_EQ(Num("select count(*) from financeiro_conta_lancamento where fcl_tipo = 6"), 1);

  cancelar(semEstorno);
  ASSERT_EQ(notificador.avisos.size(), 1u);
  EXPECT_TRUE(notificador.avisos[0].texto.startsWith(
      "A devolução foi cancelada no servidor, mas não foi possível estornar o valor no caixa!\r\n\r\n"))
      << notificador.avisos[0].texto.toStdString();
  EXPECT_EQ(notificador.avisos[0].tipo, "erro");
  EXPECT_FALSE(notificador.avisos[0].texto.contains("e_falha_estorno", Qt::CaseInsensitive));
  EXPECT_TRUE(std::any_of(notificador.erros.begin(), notificador.erros.end(),
                          [](const QString& e) { return e.startsWith("EstornarDevolucao:"); }));
  EXPECT_EQ(Num("select count(*) from financeiro_conta_lancamento where fcl_tipo = 6"), 1);
  QTest::qWait(600);
}

// A refused cancel (a voucher already used, a closed register) only says why: the options stay open on
// the same return, still selected.
TEST_F(DevolucaoTelasTest, ARefusedCancelKeepsTheOptionsOpen) {
  parametroControlarCaixa = QStringLiteral("S");
  ASSERT_TRUE(caixa->AbrirNovoCaixa(relogio.Agora()));
  TServicoDevolucao servico(*ctx, caixa.get());
  const QString comVale = servico.Salvar(Devolucao("88", 88, {{"1", 1}, {"2", 0}}));
  Exec("update vale_credito set vac_valor_utilizado = 1");
  const QString emDinheiro = servico.Salvar(Devolucao("1", 1, {{"1", 0}, {"2", 1}}));
  const auto fundo = [](QWidget* w) { return w->grab().toImage().pixelColor(2, 2).name().toUpper(); };
  TFrmDevolucao lista(amb);
  AbrirLista(lista);
  const std::pair<QString, const char*> casos[] = {
      {comVale, "Não é possível cancelar a devolução: o vale-crédito gerado por ela já foi utilizado!"},
      {emDinheiro, "É necessário reabrir o caixa número 000012 que a devolução foi feita."}};
  for (const auto& [id, motivo] : casos) {
    SCOPED_TRACE(motivo);
    if (id == emDinheiro) Exec("update caixa set cai_status = 2, cai_numero = 12");
    QTest::qWait(120);  // past the card's double-tap guard
    QTest::mouseClick(lista.Card(id), Qt::LeftButton);
    ASSERT_TRUE(lista.Opcoes()->isVisible());
    notificador.avisos.clear();
    lista.btnCancelarTap();
    EXPECT_TRUE(notificador.Disse(QString::fromUtf8(motivo)));
    EXPECT_TRUE(lista.Opcoes()->isVisible());
    EXPECT_EQ(fundo(lista.Card(id)), "#F0F2F4");
    EXPECT_EQ(Count("devolucao"), 2);
    lista.rcOpcoesTap();
  }
}

// A return never uploaded is deleted here; when the delete fails (rolled back), the operator is told
// nothing changed, the list is not reloaded, the return is still listed and the program goes on.
TEST_F(DevolucaoTelasTest, AFailedLocalCancelSaysNothingChangedAndKeepsTheReturn) {
  Exec("insert into devolucao (dev_idpk, dev_empresa_idpk, dev_tipo, dev_data_devolucao, dev_valor_total, dev_excluido, "
       "dev_data_insercao, dev_venda_idpk, sincronizacao, metodo_sincronizacao) values "
       "('D1', 1, 1, '2026-03-20', 12, 'N', current_timestamp, 100, 1, 1)");
  Exec("insert into devolucao_item (dei_idpk, dei_devolucao_idpk, dei_data_insercao, dei_venda_itens_idpk, "
       "dei_qtde_devolvida, dei_ultima_alteracao) values ('I1', 'D1', current_timestamp, 1, 1, current_timestamp)");
  Exec("create exception e_falha_teste 'falha de teste'");
  Exec("create trigger t_falha_teste for devolucao before delete as begin exception e_falha_teste; end");
  bool servidor = false;
  amb.CancelarNoServidor = [&servidor](const QString&, bool&) { return servidor = true; };
  TFrmDevolucao lista(amb);
  int recargas = 0;
  lista.VerificarPendencias = [&] { ++recargas; };
  lista.resize(1366, 768);
  lista.show();
  lista.FrameEnter();
  ASSERT_TRUE(Esperar([&] { return !lista.Listando(); }));
  const std::string antes = DumpAll();
  QTest::mouseClick(lista.Card("D1"), Qt::LeftButton);
  notificador.avisos.clear();
  notificador.erros.clear();
  lista.btnCancelarTap();
  EXPECT_FALSE(servidor);
  ASSERT_EQ(notificador.avisos.size(), 1u);
  EXPECT_EQ(notificador.avisos[0].texto, "Não foi possível cancelar a devolução! Nada foi alterado.");
  EXPECT_EQ(notificador.avisos[0].tipo, "erro");
  ASSERT_EQ(notificador.erros.size(), 1u);
  EXPECT_TRUE(notificador.erros[0].startsWith("CancelarDevolucao:")) << notificador.erros[0].toStdString();
  EXPECT_EQ(DumpAll(), antes);
  EXPECT_EQ(Count("devolucao_item"), 1);
  EXPECT_FALSE(lista.Listando());
  EXPECT_EQ(recargas, 1) << "a failed delete does not reload the list";
  EXPECT_TRUE(lista.Card("D1"));
}

// The options close from their icon or a tap on the dimmed layer beside the card; cancelling a return
// never uploaded deletes it and reloads as an entry does, so what waits for upload is asked again.
TEST_F(DevolucaoTelasTest, CancellingAReturnNeverUploadedRefreshesThePendingBadge) {
  Exec("insert into devolucao (dev_idpk, dev_empresa_idpk, dev_tipo, dev_data_devolucao, dev_valor_total, dev_excluido, "
       "dev_data_insercao, dev_venda_idpk, sincronizacao, metodo_sincronizacao) values "
       "('D1', 1, 1, '2026-03-20', 12, 'N', current_timestamp, 100, 1, 1)");
  TFrmDevolucao lista(amb);
  int pendencias = 0;
  lista.VerificarPendencias = [&] { ++pendencias; };
  lista.resize(1366, 768);
  lista.show();
  lista.FrameEnter();
  ASSERT_TRUE(Esperar([&] { return !lista.Listando(); }));
  EXPECT_EQ(pendencias, 1);
  QTest::mouseClick(lista.Card("D1"), Qt::LeftButton);
  ASSERT_TRUE(lista.Opcoes()->isVisible());
  QTest::mouseClick(lista.Opcoes(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FALSE(lista.Opcoes()->isVisible());
  QTest::mouseClick(lista.Card("D1"), Qt::LeftButton);
  auto* fechar = lista.Opcoes()->findChild<QPushButton*>(QStringLiteral("svgFechaOpcoes"));
  ASSERT_NE(fechar, nullptr);
  fechar->click();
  EXPECT_FALSE(lista.Opcoes()->isVisible());

  QTest::mouseClick(lista.Card("D1"), Qt::LeftButton);
  lista.btnCancelarTap();
  EXPECT_TRUE(notificador.Disse("Devolução cancelada com sucesso!"));
  EXPECT_FALSE(lista.Opcoes()->isVisible());  // closed by the reload
  EXPECT_EQ(Count("devolucao"), 0);
  EXPECT_EQ(pendencias, 2);
  ASSERT_TRUE(Esperar([&] { return !lista.Listando(); }));
  EXPECT_FALSE(lista.Card("D1"));
}

// Back from the finished return ("devolucao_finalizada") the manual synchronisation runs instead of the
// listing, once; the refresh it brings lists the returns; a plain entry lists without synchronising.
TEST_F(DevolucaoTelasTest, BackFromAFinishedReturnSynchronisesAndListsOnTheRefresh) {
  Exec("insert into devolucao (dev_idpk, dev_empresa_idpk, dev_tipo, dev_data_devolucao, dev_valor_total, dev_excluido, "
       "dev_data_insercao, dev_venda_idpk) values ('D1', 1, 1, '2026-03-20', 12, 'N', current_timestamp, 100)");
  int sincronizacoes = 0;
  amb.Sincronizar = [&] { ++sincronizacoes; };
  TFrmDevolucao lista(amb);
  lista.resize(1366, 768);
  lista.show();
  lista.SetParams({{"acao", "devolucao_finalizada"}});
  lista.FrameEnter();
  EXPECT_FALSE(lista.Listando());
  ASSERT_TRUE(Esperar([&] { return sincronizacoes > 0; }, 2000));
  QTest::qWait(50);
  EXPECT_FALSE(lista.Card("D1"));  // nothing listed until the synchronisation refreshes the screen
  lista.AtualizarTela();
  ASSERT_TRUE(Esperar([&] { return !lista.Listando() && lista.Card("D1"); }));
  lista.SetParams(kv::shell::Json::object());
  lista.FrameEnter();
  ASSERT_TRUE(Esperar([&] { return !lista.Listando(); }));
  QTest::qWait(50);
  EXPECT_EQ(sincronizacoes, 1);
  EXPECT_TRUE(lista.Card("D1"));
}

// A full page of vouchers (30, taller than the list's box) at 1024x768: the newest voucher, whose
// description and customer take several lines, gets a row that holds every line; the others keep their 50.
TEST_F(DevolucaoTelasTest, AFullPageOfVouchersGrowsTheRowOfALongDescription) {
  const std::string longa =
      "Troca de mercadoria com defeito na costura lateral, cliente pediu vale para usar na próxima coleção de "
      "inverno junto com o saldo de outra troca feita no mês anterior";
  Exec("insert into pessoa (pes_idpk, pes_empresa_idpk, pes_nome_razaosocial, pes_nome_fantasia) values (900, 1, "
       "'Maria Aparecida dos Santos Oliveira de Albuquerque Cavalcanti Filha', 'Maria Aparecida dos Santos Oliveira de "
       "Albuquerque Cavalcanti Filha')");
  Exec("insert into cliente (cli_idpk, cli_empresa_idpk, cli_pessoa_idpk, cli_codigoindividual) values (900, 1, 900, 900)");
  for (int i = 1; i <= 30; ++i) {
    const std::string n = std::to_string(i);
    Exec("insert into vale_credito (vac_idpk, vac_empresa_idpk, metodo_sincronizacao, sincronizacao, vac_codigo, vac_valor, "
         "vac_valor_utilizado, vac_status, vac_excluido, vac_observacao, vac_data_insercao" + std::string(i == 7 ? ", vac_cliente_idpk" : "") +
         ") values ('V" + n + "', 1, 0, 0, '2603201030" + std::to_string(1000 + i) + "', 30, 0, 1, 'N', '" +
         (i == 7 ? longa : "Troca") + "', " + (i == 7 ? "dateadd(1 minute to current_timestamp), 900" : "current_timestamp") + ")");
  }
  TAmbienteVale av;
  av.Contexto = ctx.get();
  TFrmValeCredito vales(av);
  vales.resize(1024, 768);
  vales.show();
  vales.FrameEnter();
  ASSERT_TRUE(Esperar([&] { return !vales.Listando() && vales.Itens().size() == 30; }));
  QTest::qWait(50);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  QApplication::processEvents();
  ASSERT_TRUE(vales.Rolagem()->verticalScrollBar()->isVisible());
  int longos = 0;
  for (auto* c : vales.findChildren<TFrmCardValeCredito*>()) {
    if (c->FValeIdpk != QStringLiteral("V7")) {
      EXPECT_EQ(c->height(), 50) << c->FValeIdpk.toStdString();
      continue;
    }
    ++longos;
    for (QLabel* l : {c->TxtDescricao, c->TxtCliente}) {
      SCOPED_TRACE(l->objectName().toStdString());
      const int linhas = l->text().count(QLatin1Char('\n')) + 1;
      EXPECT_GE(linhas, 3) << l->text().toStdString();
      EXPECT_FALSE(l->text().contains(QChar(0x2026))) << l->text().toStdString();  // whole, not cut short
      EXPECT_GE(l->height(), linhas * l->fontMetrics().lineSpacing());
      EXPECT_LE(l->geometry().bottom(), c->height());
    }
    EXPECT_GT(c->height(), 50);
  }
  EXPECT_EQ(longos, 1);
  {
    // The page as the owner sees it, among the build's screenshots.
    const QString pasta = QString::fromStdString(kv::test::BinaryPath("artifacts/screenshots"));
    QDir().mkpath(pasta);
    vales.grab().save(pasta + QStringLiteral("/vales-pagina-cheia-1024x768.png"));
  }
}

// The voucher list: a tap opens the options with the code; "Excluir" marks the voucher deleted, says
// so and lists again without it; a partial user never sees another user's voucher.
// Lists longer than the window: the returns' and vouchers' column titles stand 24 from the right, 4
// once the list fits. "Nova devolução" takes one tap of a double tap.
TEST_F(DevolucaoTelasTest, TheReturnAndVoucherTitlesLeaveRoomForTheScrollBar) {
  for (int i = 1; i <= 15; ++i) {
    const std::string n = std::to_string(i);
    Exec("insert into devolucao (dev_idpk, dev_empresa_idpk, dev_tipo, dev_data_devolucao, dev_valor_total, dev_excluido, "
         "dev_data_insercao, dev_venda_idpk, sincronizacao) values ('D" + n + "', 1, 1, '2026-03-20', 12, 'N', current_timestamp, 100, 0)");
    Exec("insert into vale_credito (vac_idpk, vac_empresa_idpk, metodo_sincronizacao, sincronizacao, vac_codigo, vac_valor, "
         "vac_valor_utilizado, vac_status, vac_excluido, vac_observacao, vac_data_insercao) values ('V" + n + "', 1, 0, 0, '2603201030" +
         std::to_string(1000 + i) + "', 30, 0, 1, 'N', 'Troca', current_timestamp)");
  }
  TAmbienteVale av;
  av.Contexto = ctx.get();
  TFrmDevolucao devolucoes(amb);
  TFrmValeCredito vales(av);
  for (TFrmListaBase* lista : std::initializer_list<TFrmListaBase*>{&devolucoes, &vales}) {
    SCOPED_TRACE(lista->objectName().toStdString());
    lista->resize(1366, 500);
    lista->show();
    lista->FrameEnter();
    ASSERT_TRUE(Esperar([&] { return !lista->Listando() && lista->Itens().size() == 15; }));
    QApplication::processEvents();
    const QScrollBar* barra = lista->Rolagem()->verticalScrollBar();
    ASSERT_TRUE(barra->isVisible());
    ASSERT_TRUE(lista->CabecalhoColunas());
    EXPECT_EQ(lista->CabecalhoColunas()->layout()->contentsMargins().right(), 24);
    // Taller than the list, the box shows no bar: 4.
    lista->resize(1366, 1400);
    ASSERT_TRUE(Esperar([&] { return !barra->isVisible(); }));
    EXPECT_EQ(lista->CabecalhoColunas()->layout()->contentsMargins().right(), 4);
    lista->hide();
  }
  parametroControlarCaixa = QStringLiteral("S");
  devolucoes.show();
  auto* nova = devolucoes.findChild<QPushButton*>("btnNovaDevolucao");
  ASSERT_TRUE(nova);
  QTest::mouseClick(nova, Qt::LeftButton);
  QTest::mouseClick(nova, Qt::LeftButton);
  int avisos = 0;
  for (const auto& a : notificador.avisos) avisos += a.texto.startsWith("Nenhum caixa aberto");
  EXPECT_EQ(avisos, 1);
}

TEST_F(DevolucaoTelasTest, TheVoucherListDeletesFromItsOptionsAndHonoursThePartialRight) {
  Exec("insert into vale_credito (vac_idpk, vac_empresa_idpk, metodo_sincronizacao, sincronizacao, vac_usuario_idpk, "
       "vac_codigo, vac_valor, vac_valor_utilizado, vac_status, vac_excluido, vac_observacao, vac_data_insercao) values "
       "('V1', 1, 0, 0, null, '26032010300112', 30, 0, 1, 'N', 'Troca', current_timestamp)");
  Exec("insert into vale_credito (vac_idpk, vac_empresa_idpk, metodo_sincronizacao, sincronizacao, vac_usuario_idpk, "
       "vac_codigo, vac_valor, vac_valor_utilizado, vac_status, vac_excluido, vac_observacao, vac_data_insercao) values "
       "('V2', 1, 0, 0, 99, '26032010300113', 30, 30, 2, 'N', 'De outro', current_timestamp)");
  TAmbienteVale av;
  av.Contexto = ctx.get();
  bool parcial = true;
  av.SomenteDoUsuario = [&] { return parcial; };
  TFrmValeCredito lista(av);
  lista.resize(1366, 768);
  lista.show();
  lista.FrameEnter();
  ASSERT_TRUE(Esperar([&] { return !lista.Listando(); }));
  EXPECT_EQ(lista.CodigosListados(), QStringList{"26032010300112"});
  parcial = false;
  lista.FrameEnter();
  ASSERT_TRUE(Esperar([&] { return !lista.Listando(); }));
  EXPECT_EQ(lista.CodigosListados().size(), 2);
  QWidget* usado = lista.Card("26032010300113");
  ASSERT_TRUE(usado);
  EXPECT_EQ(usado->findChild<QLabel*>(QStringLiteral("RcTagStatus"))->text(), "UTILIZADO");
  QTest::mouseClick(lista.Card("26032010300112"), Qt::LeftButton);
  ASSERT_TRUE(lista.Opcoes()->isVisible());
  EXPECT_EQ(lista.CodigoOpcoes()->text(), "Vale: 26032010300112");
  // An update the database refuses: logged only, the options stay open on the same voucher.
  Exec("create exception e_falha_teste 'falha de teste'");
  Exec("create trigger t_falha_teste for vale_credito before update as begin exception e_falha_teste; end");
  notificador.erros.clear();
  lista.btnExcluirTap();
  Exec("drop trigger t_falha_teste");
  // Logged once, by the transaction.
  ASSERT_EQ(notificador.erros.size(), 1u);
  EXPECT_TRUE(notificador.erros[0].startsWith("ExecInTransaction: ")) << notificador.erros[0].toStdString();
  EXPECT_FALSE(notificador.Disse("Vale-crédito excluido com sucesso!"));
  EXPECT_TRUE(lista.Opcoes()->isVisible());
  EXPECT_EQ(lista.CodigoOpcoes()->text(), "Vale: 26032010300112");
  EXPECT_EQ(Str("select vac_excluido from vale_credito where vac_idpk = 'V1'"), "N");
  lista.btnExcluirTap();
  EXPECT_TRUE(notificador.Disse("Vale-crédito excluido com sucesso!"));
  EXPECT_FALSE(lista.Opcoes()->isVisible());
  ASSERT_TRUE(Esperar([&] { return !lista.Listando(); }));
  EXPECT_EQ(lista.CodigosListados(), QStringList{"26032010300113"});
  EXPECT_EQ(Str("select vac_excluido from vale_credito where vac_idpk = 'V1'"), "S");
  EXPECT_EQ(Num("select metodo_sincronizacao from vale_credito where vac_idpk = 'V1'"), 2);
}

// At 1024x768 with the side menu open the description column is narrow: a voucher's description is
// read whole over the lines it needs, the row growing to hold them, not cut after two lines.
TEST_F(DevolucaoTelasTest, TheVoucherListShowsALongDescriptionWhole) {
  const QString descricao = QStringLiteral("Troca de produto com defeito na embalagem, cliente voltou no dia seguinte com a nota");
  Exec("insert into vale_credito (vac_idpk, vac_empresa_idpk, metodo_sincronizacao, sincronizacao, vac_usuario_idpk, "
       "vac_codigo, vac_valor, vac_valor_utilizado, vac_status, vac_excluido, vac_observacao, vac_data_insercao) values "
       "('V1', 1, 0, 0, null, '26032010300112', 30, 0, 1, 'N', '" + descricao.toStdString() + "', current_timestamp)");
  TAmbienteVale av;
  av.Contexto = ctx.get();
  TFrmValeCredito lista(av);
  lista.resize(855, 700);
  lista.show();
  lista.FrameEnter();
  ASSERT_TRUE(Esperar([&] { return !lista.Listando(); }));
  QWidget* card = lista.Card("26032010300112");
  ASSERT_TRUE(card);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  auto* rotulo = dynamic_cast<kv::shell::TRotuloElidido*>(card->findChild<QLabel*>(QStringLiteral("TxtDescricao")));
  ASSERT_TRUE(rotulo);
  const QString mostrado = rotulo->text();
  EXPECT_EQ(QString(mostrado).replace(QLatin1Char('\n'), QLatin1Char(' ')), descricao) << mostrado.toStdString();
  EXPECT_GT(mostrado.count(QLatin1Char('\n')), 1);  // more than the two lines it used to stop at
  EXPECT_GE(rotulo->height(), rotulo->sizeHint().height());
  EXPECT_LE(rotulo->mapTo(card, QPoint(0, rotulo->height())).y(), card->height());
}

// A user whose voucher right is denied (the sample shop's seller) sees the list but deletes, edits and
// makes no voucher: a used voucher stays, and so does the return behind it.
TEST_F(DevolucaoTelasTest, TheVoucherListRefusesTheDeleteOfAUserWhoseVoucherRightIsDenied) {
  Exec("insert into vale_credito (vac_idpk, vac_empresa_idpk, metodo_sincronizacao, sincronizacao, vac_usuario_idpk, "
       "vac_codigo, vac_valor, vac_valor_utilizado, vac_status, vac_excluido, vac_observacao, vac_data_insercao) values "
       "('V2', 1, 0, 0, null, '26032010300113', 30, 30, 2, 'N', 'Troca', current_timestamp)");
  TAmbienteVale av;
  av.Contexto = ctx.get();
  bool bloqueado = true;
  av.Bloqueado = [&] { return bloqueado; };
  TFrmValeCredito lista(av);
  lista.resize(1366, 768);
  lista.show();
  lista.FrameEnter();
  ASSERT_TRUE(Esperar([&] { return !lista.Listando(); }));
  ASSERT_EQ(lista.CodigosListados(), QStringList{"26032010300113"});
  QTest::mouseClick(lista.Card("26032010300113"), Qt::LeftButton);
  ASSERT_TRUE(lista.Opcoes()->isVisible());
  lista.btnExcluirTap();
  EXPECT_TRUE(notificador.Disse("Seu usuário não tem permissão para excluir vale-crédito!"));
  EXPECT_FALSE(notificador.Disse("Vale-crédito excluido com sucesso!"));
  EXPECT_EQ(Str("select vac_excluido || sincronizacao from vale_credito"), "N0");
  EXPECT_EQ(lista.CodigosListados(), QStringList{"26032010300113"});
  lista.Selecionar("V2");
  lista.btnEditarTap();
  EXPECT_TRUE(notificador.Disse("Seu usuário não tem permissão para editar vale-crédito!"));
  lista.btnNovoValeCreditoTap();
  EXPECT_TRUE(notificador.Disse("Seu usuário não tem permissão para cadastrar vale-crédito!"));
  TFrmValeCreditoCadastro tela(av);
  tela.SetParams({{"acao", "insercao"}});
  tela.FrameEnter();
  tela.Valor()->setText(QStringLiteral("25,00"));
  tela.btnSalvarClick();
  EXPECT_EQ(Count("vale_credito"), 1);
  // Granted, the same tap deletes.
  bloqueado = false;
  lista.Selecionar("V2");
  lista.btnExcluirTap();
  EXPECT_EQ(Str("select vac_excluido from vale_credito"), "S");
}

// The voucher entry: "Cadastrar" keeps what was typed; the registration's return sets the customer.
TEST_F(DevolucaoTelasTest, TheVoucherEntryTakesTheCustomerRegisteredFromIt) {
  TAmbienteVale av;
  av.Contexto = ctx.get();
  TFrmValeCreditoCadastro tela(av);
  tela.SetParams({{"acao", "insercao"}});
  tela.FrameEnter();
  // Leaving the value: a plain decimal is rounded to two places, its own formatted text is kept,
  // anything else (a trailing or lone comma, two commas) is "0,00".
  for (const auto& [digitado, escrito] : std::vector<std::pair<const char*, const char*>>{
           {"1500", "1.500,00"}, {"1.500,00", "1.500,00"}, {"1,239", "1,24"}, {"5,", "0,00"}, {",5", "0,50"},
           {",", "0,00"}, {"1,2,3", "0,00"}}) {
    SCOPED_TRACE(digitado);
    tela.Valor()->setText(QString::fromUtf8(digitado));
    emit tela.Valor()->editingFinished();
    EXPECT_EQ(tela.Valor()->text(), escrito);
  }
  tela.Valor()->setText(QStringLiteral("25,00"));
  tela.Descricao()->setText(QStringLiteral("Presente"));
  ASSERT_TRUE(tela.BotaoCadastrarCliente());
  tela.btnCadastrarClienteTap();
  tela.FrameEnter();  // a cancelled registration: no parameters
  EXPECT_EQ(tela.Valor()->text(), "25,00");
  tela.SetParams({{"acao", "cliente_cadastrado"}, {"cliente_idpk", "7"}});
  tela.FrameEnter();
  EXPECT_EQ(tela.Cliente()->text(), "Maria Souza");
  EXPECT_EQ(tela.Descricao()->text(), "Presente");
  tela.btnSalvarClick();
  EXPECT_EQ(Str("select vac_cliente_idpk from vale_credito"), "7");
  EXPECT_DOUBLE_EQ(Num("select vac_valor from vale_credito"), 25);
}

// The voucher entry's picker: a second "Buscar" frees the picker left open, a pick sets the customer,
// and closing the picker without a choice keeps the customer shown before.
TEST_F(DevolucaoTelasTest, TheVoucherPickerClosedWithoutAChoiceKeepsTheCustomer) {
  std::function<void(const QString&, const QString&, const QString&)> fechar;
  std::vector<QPointer<QWidget>> pickers;
  TAmbienteVale av;
  av.Contexto = ctx.get();
  av.SelecionarCliente = [&](std::function<void(const QString&, const QString&, const QString&)> f) -> QWidget* {
    fechar = std::move(f);
    pickers.emplace_back(new QWidget());
    return pickers.back().data();
  };
  TFrmValeCreditoCadastro tela(av);
  tela.SetParams({{"acao", "insercao"}});
  tela.FrameEnter();
  tela.btnBuscarClienteTap();
  tela.btnBuscarClienteTap();
  ASSERT_EQ(pickers.size(), 2u);
  EXPECT_TRUE(pickers[0].isNull());  // the earlier picker was freed
  fechar(QStringLiteral("7"), QStringLiteral("Maria Souza"), QStringLiteral("98765432100"));
  EXPECT_EQ(tela.ClienteIdpk(), "7");
  EXPECT_EQ(tela.Cliente()->text(), "Maria Souza");
  tela.btnBuscarClienteTap();
  fechar(QString(), QString(), QString());
  EXPECT_EQ(tela.ClienteIdpk(), "7");
  EXPECT_EQ(tela.Cliente()->text(), "Maria Souza");
  for (auto& p : pickers) delete p.data();
}

}  // namespace
}  // namespace kv::sale::test
