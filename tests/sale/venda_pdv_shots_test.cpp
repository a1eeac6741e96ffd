// Pictures of the sale screen at the three counter screen sizes, kept in build/artifacts/screenshots:
// the empty counter with its tiles, a ten-item sale with a kit and a discounted line, twelve items,
// the bonus mode, the "Funções" menu, a long toast, the item dialog and the supervisor prompt. Each
// picture fails the test when a widget lies outside the window.
#include <QDir>
#include <QImage>
#include <QMap>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QToolButton>

#include "balcao_fixture.h"
#include "sale/screens/frm_pacote_barra_selecionar.h"
#include "sale/screens/card_produto_adicionado_venda.h"
#include "sale/screens/frm_grade_produtos.h"
#include "sale/screens/frm_senha_supervisor.h"
#include "sale/screens/frm_venda_produto_inserir_editar.h"
#include "shell/screens/mensagem_aviso.h"
#include "shell/screens/util_telas.h"
#include "support/test_env.h"

using namespace kv::sale;
using namespace kv::sale::test;

namespace {

class VendaPdvShots : public BalcaoTest, public ::testing::WithParamInterface<QSize> {
 public:
  void SetUp() override {
    tamanho = GetParam();
    usarGrade = true;  // the counter as it opens: tiles left, the sale right
    BalcaoTest::SetUp();
    Exec("update produto set pro_favorito = 1");
    tela->GradeProdutos()->CategoriaTap(tela->GradeProdutos()->Categorias()[0]);
  }
  void Salvar(const QString& nome) {
    Esperar(60);
    const QString pasta = QString::fromStdString(kv::test::BinaryPath("artifacts/screenshots"));
    QDir().mkpath(pasta);
    const QString arquivo =
        QStringLiteral("%1/venda-%2-%3x%4.png").arg(pasta, nome).arg(tamanho.width()).arg(tamanho.height());
    QImage img = janela->grab().toImage();
    ASSERT_EQ(img.size(), tamanho);
    // An open menu is a window of its own: drawn over the picture where it stands.
    if (QWidget* menu = QApplication::activePopupWidget()) {
      QPainter p(&img);
      p.drawPixmap(janela->mapFromGlobal(menu->mapToGlobal(QPoint(0, 0))), menu->grab());
    }
    ASSERT_TRUE(img.save(arquivo)) << arquivo.toStdString();
    const QStringList fora = kv::shell::WidgetsForaDaJanela(janela.get());
    EXPECT_TRUE(fora.isEmpty()) << nome.toStdString() << ": " << fora.join(QStringLiteral("; ")).toStdString();
  }
};

TEST_P(VendaPdvShots, CounterStates) {
  caixa->Status = TStatusCaixa::scAberto;
  caixa->Numero = 15;
  tela->AtualizaStatus();
  Salvar("balcao-vazio");

  // The status row at its fullest, side menu open and shut: every box shows its whole text, a name cut
  // only at its 17th character (the whole name is its hint), and its shortcut in view; boxes that do
  // not fit a line go on to the next.
  const bool menuAntes = janela->MenuVisivelAgora();
  tela->AtualizaExibicaoClienteVenda(QStringLiteral("Maria Aparecida dos Santos"));
  tela->AtualizaExibicaoVendedorVenda(QStringLiteral("Otávio Operador"));
  Tabela(7, 0, 0);  // a shop with price tables: the box offers them
  tela->AtualizaExibicaoTabelaPrecoVenda();
  for (const bool menu : {true, false}) {
    janela->MenuVisivel(menu);
    Salvar(menu ? "barra-menu-aberto" : "barra-menu-fechado");
    auto* barra = tela->findChild<QWidget*>(QStringLiteral("barraComandosVenda"));
    ASSERT_TRUE(barra);
    int nomes = 0;
    QMap<QString, QString> dicas;
    for (auto* b : barra->findChildren<QAbstractButton*>()) {
      if (!b->isVisible()) continue;
      const std::string t = b->text().toStdString() + (menu ? " (menu aberto)" : "");
      EXPECT_GE(b->width(), b->sizeHint().width()) << t;
      EXPECT_TRUE(QRect(QPoint(0, 0), barra->size()).contains(b->geometry())) << t;
      if (b->objectName() != QStringLiteral("rcBoxVenda")) continue;
      ++nomes;
      dicas[b->text()] = b->toolTip();
      EXPECT_TRUE(b->text().contains(QRegularExpression(QStringLiteral(" \\(F\\d+\\)$")))) << t;
      EXPECT_FALSE(b->text().contains(QChar(0x2026))) << t;
    }
    EXPECT_EQ(nomes, 3);
    EXPECT_EQ(tela->TextoCliente(), QStringLiteral("Maria Aparecida d... (F8)"));
    EXPECT_EQ(dicas.value(tela->TextoCliente()), QStringLiteral("Maria Aparecida dos Santos"));
    EXPECT_TRUE(dicas.contains(QStringLiteral("Otávio Operador (F2)")));
  }
  janela->MenuVisivel(menuAntes);
  tela->AtualizaExibicaoClienteVenda({});
  tela->AtualizaExibicaoVendedorVenda({});

  for (const char* c : {"7891000100103", "3*121", "122", "2*127", "126", "128", "129", "130", "131", "124"}) Ler(c);
  ASSERT_EQ(tela->Cards().size(), 10u);
  Exec("update venda_itens set vei_desconto_valor = 10, vei_desconto_tipo = '%', "
       "vei_valor_total = 17.01 where vei_produto_idpk = 124 and vei_item_pai_idpk is null");
  auto* cafe = tela->Cards()[9];
  tela->AdicionarAtualizarCardProdutoVenda(cafe->Dados.VendaItemIdpk, cafe);
  Salvar("venda-dez-itens");

  tela->ProdutoAlterarTap(cafe);
  ASSERT_TRUE(tela->DialogoItem());
  Salvar("dialogo-item");
  tela->DialogoItem()->btnCancelarClick();
  ASSERT_TRUE(Aguardar([&] { return !tela->DialogoItem(); }));

  Ler("7891001400140");
  tela->ProdutoAlterarTap(tela->Cards().back());
  ASSERT_TRUE(tela->DialogoItem());
  Salvar("dialogo-item-pacotes");
  tela->DialogoItem()->btnCancelarClick();
  ASSERT_TRUE(Aguardar([&] { return !tela->DialogoItem(); }));

  // Packages kept under their product: the unit is chosen in the package picker.
  parametros["sincronizar_produto_pacote_barra"] = "1";
  Ler("7891001400140");
  ASSERT_TRUE(Aguardar([&] { return tela->PacotesBarra() != nullptr; }));
  Salvar("seletor-pacotes");
  tela->PacotesBarra()->Cancelar();
  ASSERT_TRUE(Aguardar([&] { return !tela->PacotesBarra(); }));
  parametros["sincronizar_produto_pacote_barra"] = "0";

  // Twelve items, the bonus mode, the "Funções" menu and a long toast.
  Ler("7891000800800");
  ASSERT_EQ(tela->Cards().size(), 12u);
  Salvar("venda-doze-itens");
  tela->rcModoTap();
  ASSERT_EQ(tela->TextoModo(), QStringLiteral("Modo: Bonificação"));
  Salvar("bonificacao");
  tela->rcModoTap();
  Tecla(Qt::Key_F1);
  ASSERT_TRUE(Aguardar([] { return QApplication::activePopupWidget() != nullptr; }));
  Salvar("menu-funcoes");
  QApplication::activePopupWidget()->close();
  Esperar(30);
  janela->ExibirMensagemAviso(
      QStringLiteral("O Produto não pode ser liberado para a venda pois não tem estoque!\r\n\r\nOpções:\r\n* Lançar "
                     "entrada de estoque.\r\n\r\n* Alterar o produto e permitir estoque negativo.\r\n\r\n* Alterar o "
                     "produto e remover o controle de estoque."),
      QStringLiteral("aviso"), QStringLiteral("TopCentro"), 0);
  Salvar("aviso-longo");
  janela->MensagemAviso()->Fechar();

  parametros["senha_supervisor"] = "1234";
  tela->Cards()[0]->svgExcluiProduto->click();
  ASSERT_TRUE(SenhaSupervisorAberta());
  Salvar("senha-supervisor");
  SenhaSupervisorAberta()->btnCancelarClick();
}

INSTANTIATE_TEST_SUITE_P(Tamanhos, VendaPdvShots, ::testing::Values(QSize(1024, 768), QSize(1366, 768), QSize(1920, 1080)),
                         [](const auto& i) { return std::to_string(i.param.width()) + "x" + std::to_string(i.param.height()); });

}  // namespace
