// The choice dialogs: captions with their shortcuts, the hidden third button that still answers,
// and the account picker's order, warning and refusals.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QImage>
#include <QPixmap>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "payment/capturas.h"
#include "payment/screens/frm_card_adquirente.h"
#include "payment/screens/frm_cobranca_visualizar.h"
#include "payment/screens/frm_opcoes.h"
#include "payment/screens/frm_seleciona_conta.h"
#include "sale/balcao_fixture.h"
#include "sale/sale_fixture.h"

namespace kv::payment {
namespace {

// Presses `tecla` on the modal dialog once it is shown.
void TeclarQuandoAberto(Qt::Key tecla) {
  QTimer::singleShot(50, [tecla] {
    if (QWidget* w = QApplication::activeModalWidget()) QTest::keyClick(w, tecla);
  });
}

TEST(FrmOpcoes, CaptionsCarryTheShortcutsAndTheHiddenThirdStillAnswers) {
  struct Caso {
    QString texto, um, dois, tres;
    QKeySequence a1, a2, a3;
    QString legendaUm, legendaDois;
    bool terceiroVisivel;
    int altura;
  } casos[] = {
      {"Qual o tipo do pagamento?", "A VISTA", "PARCELADO", "", Qt::Key_F1, Qt::Key_F2, Qt::Key_F3, "A VISTA (F1)",
       "PARCELADO (F2)", false, 270},
      {"Deseja informar os dados da transação manualmente?", "SIM", "NÃO", "", Qt::Key_Return, Qt::Key_Escape,
       Qt::Key_F3, "SIM (Enter)", "NÃO (Esc)", false, 270},
      {"Pergunta", "UM", "DOIS", "TRES", Qt::Key_F1, Qt::Key_F2, Qt::Key_F3, "UM (F1)", "DOIS (F2)", true, 330},
  };
  QWidget janela;
  janela.resize(1024, 768);
  janela.show();
  for (const auto& k : casos) {
    TFrmOpcoes f(&janela);
    f.PreencherOpcoes(k.um, k.dois, k.tres, k.texto, k.a1, k.a2, k.a3);
    EXPECT_EQ(f.BtnUm->text(), k.legendaUm);
    EXPECT_EQ(f.BtnDois->text(), k.legendaDois);
    EXPECT_EQ(f.TxtMensagem->text(), k.texto);
    EXPECT_EQ(f.height(), k.altura);
    EXPECT_EQ(f.width(), 389);
    f.show();
    EXPECT_EQ(f.BtnTres->isVisible(), k.terceiroVisivel);
    f.hide();
  }
  // The keys answer: F3 on a two-answer dialog gives 3; Enter and Esc as shortcuts answer 1 and 2.
  TeclarQuandoAberto(Qt::Key_F3);
  EXPECT_EQ(TFrmOpcoes::Perguntar(&janela, "Qual o tipo do pagamento?", "A VISTA", "PARCELADO"), 3);
  TeclarQuandoAberto(Qt::Key_F2);
  EXPECT_EQ(TFrmOpcoes::Perguntar(&janela, "Qual o tipo do pagamento?", "A VISTA", "PARCELADO"), 2);
  TeclarQuandoAberto(Qt::Key_Escape);
  EXPECT_EQ(TFrmOpcoes::Perguntar(&janela, "Deseja informar os dados da transação manualmente?", "SIM", "NÃO", {},
                                  QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Escape)),
            2);
  TeclarQuandoAberto(Qt::Key_Return);
  EXPECT_EQ(TFrmOpcoes::Perguntar(&janela, "Deseja informar os dados da transação manualmente?", "SIM", "NÃO", {},
                                  QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Escape)),
            1);
  // Esc is no answer where it is no shortcut: the question stays open until one of its keys.
  bool aberta = false;
  QTimer::singleShot(50, [&aberta] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w) return;
    QTest::keyClick(w, Qt::Key_Escape);
    QTimer::singleShot(50, [&aberta] {
      aberta = qobject_cast<TFrmOpcoes*>(QApplication::activeModalWidget()) != nullptr;
      if (QWidget* x = QApplication::activeModalWidget()) QTest::keyClick(x, Qt::Key_F1);
    });
  });
  EXPECT_EQ(TFrmOpcoes::Perguntar(&janela, "Qual o tipo do pagamento?", "A VISTA", "PARCELADO"), 1);
  EXPECT_TRUE(aberta);
  // Closed without an answer: 0.
  QTimer::singleShot(50, [] {
    if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
  });
  EXPECT_EQ(TFrmOpcoes::Perguntar(&janela, "Pergunta", "UM", "DOIS", {}, QKeySequence(Qt::Key_F5),
                                  QKeySequence(Qt::Key_F6)),
            0);
}

// The first chooser of a charge, asked from the screen itself (not from an overlay), comes over a
// dimmed screen as the later ones do: the window's pixels beside the dialog darken while it is open and
// come back once it answered.
class OpcoesSobreATela : public kv::sale::test::BalcaoTest {};

TEST_F(OpcoesSobreATela, TheFirstChooserDimsTheScreenBehindIt) {
  ASSERT_TRUE(janela && tela);
  const auto luz = [&] {
    const QImage img = janela->grab().toImage();
    double soma = 0;
    int n = 0;
    for (int y = 10; y < img.height(); y += 37)
      for (int x = img.width() - 250; x < img.width() - 5; x += 13, ++n) soma += img.pixelColor(x, y).lightnessF();
    return soma / n;
  };
  QApplication::processEvents();
  const double antes = luz();
  double durante = -1;
  bool camada = false;
  QTimer::singleShot(150, [&] {
    camada = janela->CamadaSobreposicao()->isVisible();
    durante = luz();
    if (QWidget* w = QApplication::activeModalWidget()) QTest::keyClick(w, Qt::Key_F1);
  });
  EXPECT_EQ(TFrmOpcoes::Perguntar(tela, QStringLiteral("Qual maquininha deseja gerar a cobrança?"), QStringLiteral("TEF"),
                                  QStringLiteral("POS")),
            1);
  EXPECT_TRUE(camada);
  EXPECT_LT(durante, antes - 0.2) << antes << " / " << durante;
  QApplication::processEvents();
  kv::sale::test::Esperar(50);
  EXPECT_NEAR(luz(), antes, 0.02);
}

// The acquirer card's two texts are 14 pt under the program's stylesheet (whose own size for every
// widget would otherwise win), and both lines fit the 55-high card.
TEST(FrmCardAdquirente, TextosEm14Pontos) {
  kv::payment::test::EstiloPrograma();
  QWidget janela;
  auto* c = new TFrmCardAdquirente(&janela);
  c->TxtAdquirente->setText(QStringLiteral("CIELO"));
  c->TxtContaFinanceira->setText(QStringLiteral("Banco Central"));
  janela.show();
  QApplication::processEvents();
  for (QLabel* l : {c->TxtAdquirente, c->TxtContaFinanceira}) {
    EXPECT_EQ(l->font().pointSizeF(), 14.0) << l->objectName().toStdString();
    EXPECT_GE(l->height(), QFontMetrics(l->font()).height()) << l->objectName().toStdString();
    EXPECT_LE(l->geometry().bottom(), c->height()) << l->objectName().toStdString();
  }
}

class SelecionaContaTest : public kv::sale::test::SaleDbTest {};

TEST_F(SelecionaContaTest, ListsTheCompanysAccountsInOrderAndRefusesAnEmptyChoice) {
  Exec("insert into financeiro_conta (fco_idpk, fco_empresa_idpk, fco_tipo, fco_descricao) values (5, 1, 'B', 'Sicredi')");
  Exec("insert into financeiro_conta (fco_idpk, fco_empresa_idpk, fco_tipo, fco_descricao) values (6, 1, 'B', 'Banrisul')");
  Exec("insert into financeiro_conta (fco_idpk, fco_empresa_idpk, fco_tipo, fco_descricao) values (7, 1, 'C', 'Caixa')");
  Exec("insert into financeiro_conta (fco_idpk, fco_empresa_idpk, fco_tipo, fco_descricao) values (8, 2, 'B', 'Outra')");
  QWidget janela;
  janela.resize(1024, 768);
  janela.show();
  TFrmSelecionaConta f(*ctx, &janela);
  f.SelecionaConta("É necessário informar a conta bancaria.\r\nCaso não for informado, não será gerada a cobrança!",
                   TFrmSelecionaConta::FiltroContasBanco(), false);
  ASSERT_EQ(f.CbContas->count(), 2);
  EXPECT_EQ(f.CbContas->itemText(0), "Banrisul");
  EXPECT_EQ(f.CbContas->itemText(1), "Sicredi");
  f.show();
  EXPECT_FALSE(f.BtnVoltar->isVisible());
  EXPECT_TRUE(f.RcCorpoAviso->isVisible());
  f.BtnConfirmarClick();  // untouched: the first in order
  EXPECT_EQ(f.ContaIdpkSelecionada(), "6");

  TFrmSelecionaConta vazio(*ctx, &janela);
  vazio.SelecionaConta("", "(fco_tipo = 'X')", true);
  vazio.show();
  EXPECT_FALSE(vazio.RcCorpoAviso->isVisible());
  EXPECT_TRUE(vazio.BtnVoltar->isVisible());
  vazio.BtnConfirmarClick();
  EXPECT_TRUE(vazio.isVisible());
  EXPECT_TRUE(notificador.Disse("Nenhuma conta financeira selecionada!"));
  vazio.BtnVoltarClick();
  EXPECT_TRUE(vazio.ContaIdpkSelecionada().isEmpty());
  EXPECT_FALSE(vazio.isVisible());
}

// A warning of three lines (and one that also wraps) is shown whole: the box grows to the text and the
// window to its content, with the list and the buttons still inside it.
TEST_F(SelecionaContaTest, AWarningOfSeveralLinesIsShownWhole) {
  QWidget janela;
  janela.resize(1024, 768);
  janela.show();
  for (const QString& aviso :
       {QStringLiteral("Informe uma conta bancaria.\r\nSem ela não será gerada a cobrança.\r\nDefina a conta no cadastro."),
        QStringLiteral("Informe uma conta bancaria para lançar o financeiro!\r\nPara não solicitar uma conta bancaria em "
                       "todas cobranças, definir uma conta bancária no cadastro da forma de pagamento.\r\nFim.")}) {
    TFrmSelecionaConta f(*ctx, &janela);
    f.SelecionaConta(aviso, TFrmSelecionaConta::FiltroContasBanco(), true);
    f.show();
    QApplication::processEvents();
    QLabel* t = f.TxtMsgAviso;
    EXPECT_GE(t->height(), t->heightForWidth(t->width())) << aviso.toStdString();
    EXPECT_GE(t->heightForWidth(t->width()), 3 * QFontMetrics(t->font()).height()) << aviso.toStdString();
    EXPECT_LE(t->geometry().bottom(), f.RcCorpoAviso->contentsRect().bottom());
    EXPECT_GE(f.RcCorpoAviso->geometry().top(), f.TxtTitulo->geometry().bottom());
    EXPECT_GE(f.CbContas->geometry().top(), f.RcCorpoAviso->geometry().bottom());
    EXPECT_GE(f.BtnConfirmar->geometry().top(), f.CbContas->geometry().bottom());
    EXPECT_LE(f.BtnConfirmar->geometry().bottom(), f.height());
    EXPECT_EQ(f.width(), 458);
  }
}

// A failing account query is not raised to the caller (the TEF charge asks for the account after
// the payment was approved): the picker says so and opens empty.
TEST_F(SelecionaContaTest, AFailingQueryOpensThePickerEmpty) {
  TFrmSelecionaConta f(*ctx, nullptr);
  EXPECT_NO_THROW(f.SelecionaConta("", "(fco_coluna_que_nao_existe = 1)", false));
  EXPECT_EQ(f.CbContas->count(), 0);
  EXPECT_TRUE(notificador.Disse("Não foi possível carregar as contas financeiras!"));
  EXPECT_EQ(f.CbContas->size(), QSize(393, 46));
}

TEST_F(SelecionaContaTest, Screenshots) {
  using namespace kv::payment::test;
  Exec("insert into financeiro_conta (fco_idpk, fco_empresa_idpk, fco_tipo, fco_descricao) values (5, 1, 'B', 'Banco do Brasil - conta movimento')");
  Exec("insert into financeiro_movimento_cartao (fmc_idpk, fmc_empresa_idpk, fmc_status, fmc_tipo, fmc_descricao, "
       "fmc_valor, fmc_transacao_codigo, fmc_transacao_data, fmc_transacao_nsu, fmc_transacao_rede, "
       "fmc_transacao_bandeira) values (-4, 1, 'Recebido', 2, 'COBRANÇA POS - 20260320101530/0042', 1234.5, 'AUT1', "
       "'2026-03-20 10:00:00', '998877', 'STONE', 'MASTERCARD')");
  Exec("insert into financeiro_movimento_pix (fmp_idpk, fmp_empresa_idpk, fmp_financeiro_conta_idpk, fmp_status, "
       "fmp_descricao, fmp_valor, fmp_pagamento_transacao_id, fmp_data, fmp_pagamento_endtoend_id) values (5001, 1, 3, "
       "'Liquidado', 'COBRANÇA PIX - 20260321090000', 12.5, 'KVLOCAL5001', '2026-03-21 09:00:00', 'E18236120202603210900')");
  QWidget janela;
  janela.setStyleSheet(QStringLiteral("background:#F3F4F6;"));
  janela.resize(1366, 768);
  janela.show();
  TFrmOpcoes o(&janela);
  o.PreencherOpcoes("A VISTA", "PARCELADO", "", "Qual o tipo do pagamento?", Qt::Key_F1, Qt::Key_F2, Qt::Key_F3);
  o.show();
  CapturarDialogo(janela, o, "opcoes");
  o.hide();
  TFrmSelecionaConta c(*ctx, &janela);
  c.SelecionaConta("É necessário informar a conta bancaria para lançar o financeiro.\r\nCaso não for informado, não "
                   "será gerada a cobrança!", TFrmSelecionaConta::FiltroContasBanco(), true);
  c.show();
  CapturarDialogo(janela, c, "seleciona-conta");
  c.hide();
  TFrmCobrancaVisualizar v(*ctx, &janela);
  v.ExibirInformacoesCobranca("cartao", "-4");
  CapturarSobreposicao(janela, v, "visualizar-cartao");
  v.ExibirInformacoesCobranca("pix", "5001");
  CapturarSobreposicao(janela, v, "visualizar-pix");
}

}  // namespace
}  // namespace kv::payment
