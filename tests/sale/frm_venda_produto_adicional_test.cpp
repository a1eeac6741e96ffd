// The add-on dialog driven offscreen over a real local database: the confirm button's state and
// refusals, the group limits, prices shown, the write on confirm, editing a stored item, and
// screenshots at the counter's two screen sizes.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "sale/screens/frm_venda_produto_adicional.h"
#include "sale_fixture.h"
#include "support/test_env.h"
#include "shell/screens/util_telas.h"

namespace kv::sale::test {
namespace {

// Fixture for the add-on dialog: each test starts with a new sale and product 20 at 10,00 with
// three add-on groups. Tests open the dialog through Abrir, call its tap and click handlers
// directly, and read the result from its widgets, the notifier and the database.
class TelaAdicionais : public SaleDbTest {
 protected:
  // The base SetUp comes first because the sale is built on *ctx.
  void SetUp() override {
    SaleDbTest::SetUp();
    venda = std::make_unique<TVenda>(*ctx);
    venda->IniciarNovaVenda();
    Produto(20, 10.00, "pro_descricao = 'X-Burguer', pro_composicao = 'Pão, hambúrguer e queijo'");
    // Stepper group (max 2), mandatory radio group, check-box group with a free item.
    Grupo("G1", "Adicionais", "N", 1, 0, 2, 1, "09:01");
    Grupo("G2", "Ponto da carne", "S", 2, 1, 1, 1, "09:02");
    Grupo("G3", "Molhos", "N", 1, 0, 3, 1, "09:03");
    Item("A1", "G1", "Bacon", 1.50, "S");
    Item("A2", "G1", "Ovo", 2.00, "S");
    Item("P1", "G2", "Ao ponto", 0, "N");
    Item("P2", "G2", "Bem passado", 0, "N");
    Item("M1", "G3", "Maionese", 0, "N");
    janela.resize(1366, 768);
    janela.show();
  }
  // Reverse order of creation: the dialog was built on the sale and the context, so it goes first
  // and the base class last.
  void TearDown() override {
    tela.reset();
    venda.reset();
    SaleDbTest::TearDown();
  }
  // With sel 1 the items decide the selector: "S" in Item gives steppers (G1), "N" check boxes
  // (G3); sel 2 gives radios (G2). All groups share pra_ordenacao 1, so only hora and the id tell
  // their order apart, and tests index CardsGrupos() by position.
  void Grupo(const char* id, const char* nome, const char* obrig, int sel, int min, int max, int tipoPreco,
             const char* hora) {
    Exec(std::string("insert into produto_adicional (pra_idpk, pra_empresa_idpk, pra_data_insercao, pra_status, "
                     "pra_nome, pra_detalhes, pra_obrigatorio, pra_tipo_selecao, pra_quantidade_minima, "
                     "pra_quantidade_maxima, pra_tipo_preco, pra_ordenacao) values ('") +
         id + "', 1, '2026-01-15 " + hora + ":00', 1, '" + nome + "', 'Escolha', '" + obrig + "', " +
         std::to_string(sel) + ", " + std::to_string(min) + ", " + std::to_string(max) + ", " +
         std::to_string(tipoPreco) + ", 1)");
  }
  // Items are tied to product 20, the one Abrir opens. The texts are pasted into the SQL, so an
  // apostrophe in nome would end the literal early.
  void Item(const char* id, const char* grupo, const char* nome, double valor, const char* multiplos) {
    Exec(std::string("insert into produto_adicional_item (pai_idpk, pai_empresa_idpk, pai_data_insercao, "
                     "pai_produto_idpk, pai_produto_adicional_idpk, pai_status, pai_nome, pai_valor_unitario, "
                     "pai_aceita_multiplos) values ('") +
         id + "', 1, '2026-01-15 10:00:00', 20, '" + grupo + "', 1, '" + nome + "', " + std::to_string(valor) +
         ", '" + multiplos + "')");
  }
  // Replaces the previous dialog, so a reference returned by an earlier call dangles afterwards.
  // fechamentos is not reset: after one close, EsperarFechar returns at once for the next dialog.
  TFrmVendaProdutoAdicional& Abrir(const QString& item = {}, const QString& acao = "insercao") {
    tela = std::make_unique<TFrmVendaProdutoAdicional>(&janela, *ctx, *venda);
    // The callback only counts and leaves the dialog alive, so tests can still read its fields
    // after it closes.
    tela->OnClose = [this] { ++fechamentos; };
    tela->AbrirAdicionais("20", item, acao);
    return *tela;
  }
  // Runs the event loop until the dialog reports closing. After 5 seconds it returns without
  // failing, so callers check fechamentos themselves.
  void EsperarFechar() {
    QElapsedTimer t;
    t.start();
    while (fechamentos == 0 && t.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  // Declared before the dialog and therefore destroyed after it, since the dialog holds this
  // window's address.
  QWidget janela;
  std::unique_ptr<TVenda> venda;
  std::unique_ptr<TFrmVendaProdutoAdicional> tela;
  int fechamentos = 0;
};

TEST_F(TelaAdicionais, AMandatoryGroupLeftEmptyKeepsConfirmOff) {
  auto& t = Abrir();
  EXPECT_EQ(t.txtTitulo->text(), "Inserção de adicionais");
  EXPECT_EQ(t.TxtBtnAdicionar->text(), "Adicionar (F3)");
  ASSERT_EQ(t.CardsGrupos().size(), 3u);
  EXPECT_TRUE(t.CardsGrupos()[1]->LyObrigatorio->isVisibleTo(&t));
  EXPECT_FALSE(t.btnAdicionar->isEnabled());
  t.btnAdicionarClick();  // the keyboard action still reaches it
  EXPECT_TRUE(notificador.Disse("Você precisa selecionar todos os adicionais obrigatórios."));
  EXPECT_EQ(Count("venda_itens"), 0);
  t.AdicionalSelecaoUnicaTap(t.CardDe("P1"));
  EXPECT_TRUE(t.btnAdicionar->isEnabled());
  // A second tap on the chosen radio clears the group again.
  t.AdicionalSelecaoUnicaTap(t.CardDe("P1"));
  EXPECT_FALSE(t.CardDe("P1")->Marcado());
  EXPECT_FALSE(t.btnAdicionar->isEnabled());
}

TEST_F(TelaAdicionais, GroupMaximumAndPrices) {
  auto& t = Abrir();
  EXPECT_EQ(t.CardDe("M1")->TxtValor->text(), "Grátis");
  EXPECT_EQ(t.CardDe("A1")->TxtValor->text(), "R$ 1,50");
  EXPECT_EQ(t.CardDe("A1")->Seletor, TSeletorAdicional::Quantidade);
  EXPECT_EQ(t.CardDe("M1")->Seletor, TSeletorAdicional::Multipla);
  EXPECT_EQ(t.CardDe("P1")->Seletor, TSeletorAdicional::Unica);
  // The maximum counts units over the whole group: one Bacon and one Ovo already make 2 of 2, so
  // the next tap on either is refused.
  t.AdicionalAdicaoTap(t.CardDe("A1"));
  t.AdicionalAdicaoTap(t.CardDe("A2"));
  EXPECT_EQ(t.CardsGrupos()[0]->TxtQtdeAdicional->text(), "2 de 2");
  t.AdicionalAdicaoTap(t.CardDe("A1"));
  EXPECT_TRUE(notificador.Disse("Quantidade máxima atingida para este grupo de adicionais."));
  EXPECT_EQ(t.CardDe("A1")->TxtQtdeAdicional->text(), "1");
  // The minus of an add-on at 0 keeps 0.
  t.AdicionalSubtracaoTap(t.CardDe("A2"));
  t.AdicionalSubtracaoTap(t.CardDe("A2"));
  EXPECT_EQ(t.CardDe("A2")->TxtQtdeAdicional->text(), "0");
  // 10,00 + 1,50 at quantity 3.
  t.imgAddClick();
  t.imgAddClick();
  // Add-ons are charged per unit of the product: (10,00 + 1,50) × 3 = 34,50. Ovo, back at 0, adds
  // nothing.
  EXPECT_EQ(t.TxtValorTotal->text(), "R$ 34,50");
  t.imgSubClick();
  t.imgSubClick();
  // The third minus finds the quantity already at 1 (3, 2, 1) and must leave it there.
  t.imgSubClick();
  EXPECT_EQ(t.txtQtdeProduto->text(), "1");
}

TEST_F(TelaAdicionais, AStepperGroupBelowItsMinimumIsFilledOneByOneButNotConfirmed) {
  Exec("update produto_adicional set pra_quantidade_minima = 2 where pra_idpk = 'G1'");
  auto& t = Abrir();
  // Satisfies the mandatory radio group, so only the minimum of G1 can keep the button off.
  t.AdicionalSelecaoUnicaTap(t.CardDe("P1"));
  t.AdicionalAdicaoTap(t.CardDe("A1"));  // 0 -> 1 is a step towards the minimum, not a refusal
  EXPECT_EQ(t.CardDe("A1")->TxtQtdeAdicional->text(), "1");
  EXPECT_FALSE(t.btnAdicionar->isEnabled());
  t.btnAdicionarClick();
  // Each doubled backslash is one real backslash in the compared text, standing before the
  // apostrophe.
  EXPECT_TRUE(notificador.Disse(
      "O grupo de adicionais \\'Adicionais\\' não atende aos requisitos de quantidade (mín: 2, máx: 2)."));
  EXPECT_EQ(Count("venda_itens"), 0);
  // The minimum, like the maximum, is met by the group's sum: 1 Bacon + 1 Ovo = 2.
  t.AdicionalAdicaoTap(t.CardDe("A2"));
  EXPECT_TRUE(t.btnAdicionar->isEnabled());
}

TEST_F(TelaAdicionais, ConfirmWritesTheItemAndClosesThenEditingPreloads) {
  auto& t = Abrir();
  t.AdicionalAdicaoTap(t.CardDe("A1"));
  t.AdicionalSelecaoUnicaTap(t.CardDe("P2"));
  t.AdicionalSelecaoMultiplaTap(t.CardDe("M1"));
  t.imgAddClick();
  t.mmComentario->setPlainText("sem cebola");
  ASSERT_TRUE(t.btnAdicionar->isEnabled());
  t.btnAdicionarClick();
  EsperarFechar();
  EXPECT_EQ(fechamentos, 1);
  EXPECT_FALSE(t.CanceladoProcesso);
  // An ASSERT, because the queries below and the edit all address the item as -1.
  ASSERT_EQ(t.VendaItemIdpk, "-1");
  // (10,00 + 1,50 + two free choices) × 2 = 23,00.
  EXPECT_DOUBLE_EQ(Num("select vei_valor_total from venda_itens where vei_idpk = -1"), 23.0);
  EXPECT_EQ(Str("select vei_detalhes from venda_itens where vei_idpk = -1"), "sem cebola");
  // One row per chosen add-on, free ones included; the product quantity of 2 does not multiply the
  // rows.
  EXPECT_EQ(Count("item_adicional"), 3);

  // Editing: the stored choice comes back, at its stored price.
  Exec("update produto_adicional_item set pai_valor_unitario = 9 where pai_idpk = 'A1'");
  // This destroys the first dialog; t must not be used from here on.
  auto& e = Abrir("-1", "edicao");
  EXPECT_EQ(e.txtTitulo->text(), "Edição de adicionais");
  EXPECT_EQ(e.txtQtdeProduto->text(), "2");
  EXPECT_EQ(e.mmComentario->toPlainText(), "sem cebola");
  EXPECT_EQ(e.CardDe("A1")->TxtQtdeAdicional->text(), "1");
  EXPECT_EQ(e.CardDe("A1")->TxtValor->text(), "R$ 1,50");
  EXPECT_TRUE(e.CardDe("P2")->Marcado());
  EXPECT_TRUE(e.CardDe("M1")->Marcado());
  // Had the new catalogue price of 9,00 been used, this would read (10,00 + 9,00) × 2 = 38,00.
  EXPECT_EQ(e.TxtValorTotal->text(), "R$ 23,00");
  // The preloaded P2 satisfies the mandatory group without a new tap.
  EXPECT_TRUE(e.btnAdicionar->isEnabled());
}

TEST_F(TelaAdicionais, CancelWritesNothing) {
  auto& t = Abrir();
  // Makes the selection valid, so that cancelling discards something that could have been
  // confirmed.
  t.AdicionalSelecaoUnicaTap(t.CardDe("P1"));
  t.btnCancelarClick();
  EsperarFechar();
  EXPECT_EQ(fechamentos, 1);
  EXPECT_TRUE(t.CanceladoProcesso);
  EXPECT_EQ(Count("venda_itens"), 0);
  EXPECT_EQ(Count("item_adicional"), 0);
}

TEST_F(TelaAdicionais, Screenshots) {
  const QString pasta = QString::fromStdString(kv::test::BinaryPath("screenshots"));
  // QImage::save does not create folders, so the folder must exist before the first image.
  QDir().mkpath(pasta);
  for (QSize tamanho : {QSize(1024, 768), QSize(1366, 768), QSize(1920, 1080)}) {
    janela.resize(tamanho);
    auto& t = Abrir();
    t.AdicionalAdicaoTap(t.CardDe("A1"));
    t.AdicionalSelecaoUnicaTap(t.CardDe("P2"));
    // Delivers pending layout and resize events, so the grab shows the state after the taps.
    QApplication::processEvents();
    const QImage img = janela.grab().toImage();
    // The image size is in device pixels, so this equality expects a pixel ratio of 1.
    EXPECT_EQ(img.size(), tamanho);
    EXPECT_EQ(kv::shell::WidgetsForaDaJanela(&janela), QStringList()) << tamanho.width();
    EXPECT_TRUE(img.save(pasta + QStringLiteral("/adicionais_%1x%2.png").arg(tamanho.width()).arg(tamanho.height())));
  }
}

}  // namespace
}  // namespace kv::sale::test
