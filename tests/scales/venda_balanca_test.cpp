// The counter with a checkout scale: the sale screen inside the real main window over a real
// database, weighing through the scales data module on the fake scale's pseudo-terminal, as the
// program connects them; and its pictures at the counter screen sizes.
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include "balanca_falsa.h"
#include "sale/balcao_fixture.h"
#include "sale/screens/card_produto_adicionado_venda.h"
#include "sale/screens/frm_grade_produtos.h"
#include "sale/screens/frm_mensagem_valor.h"
#include "sale/screens/frm_produto_selecionar.h"
#include "scales/modulo_balanca.h"
#include "shell/screens/util_telas.h"
#include "support/test_env.h"

using namespace kv::sale;
using namespace kv::sale::test;
using kv::scaledev::TBalancaFalsa;
using kv::scaledev::TEstado;

namespace {

class VendaBalanca : public BalcaoTest {
 public:
  void SetUp() override {
    fake = std::make_unique<TBalancaFalsa>(2, 1.235);
    dm = std::make_unique<kv::scales::TDmBalanca>();
    dm->LerParametro = [this](const std::string& k) {
      if (k == "modelo_balanca_ckt") return std::string("2");
      if (k == "porta_balanca_ckt") return caminho;
      if (k == "timeout_balanca_ckt") return std::string("2");
      return std::string();
    };
    dm->MostrarAviso = [this](const QString& t, const QString& tipo, const QString& pos, int s) {
      avisos << t;
      if (janela) janela->ExibirMensagemAviso(t, tipo, pos, s);
    };
    caminho = fake->Ligacao();  // gone with the fake: never another test's terminal afterwards
    // As the program's composition connects them.
    ajustarAmbiente = [this](TAmbienteVendaPdv& a) {
      a.BalancaAtivada = [this] { return dm->BalancaAtivada(); };
      a.LerPesoBalanca = [this](double& peso, QString& resposta) { return dm->LerPesoParaVenda(peso, resposta); };
    };
    BalcaoTest::SetUp();
    parametros["modelo_balanca_ckt"] = "2";
    dm->AtivarBalancaCheckout();
    tela->AtualizaStatus();
  }
  void TearDown() override {
    BalcaoTest::TearDown();
    dm.reset();
    fake.reset();
  }
  std::unique_ptr<TBalancaFalsa> fake;
  std::unique_ptr<kv::scales::TDmBalanca> dm;
  std::string caminho;
  QStringList avisos;
};

TEST_F(VendaBalanca, AWeighedProductGoesInWithTheScalesWeightAndNothingElseIsSold) {
  EXPECT_TRUE(tela->BoxBalanca()->isVisibleTo(tela));
  EXPECT_EQ(tela->BoxBalanca()->property("ativo").toBool(), true);
  EXPECT_EQ(tela->BoxBalanca()->toolTip(), QStringLiteral("Balança Ativa (F10)"));

  Ler("123");  // banana, sold by weight
  ASSERT_EQ(tela->Cards().size(), 1u);
  EXPECT_EQ(tela->Cards()[0]->edtQtde->text(), QStringLiteral("1,235"));
  EXPECT_EQ(tela->Cards()[0]->TextoTotal(), QStringLiteral("8,62"));  // 6,98 x 1,235
  EXPECT_EQ(Num("select vei_quantidade from venda_itens where vei_produto_idpk = 123"), 1.235);

  // A negative reading is no weight: the scale says so and nothing goes in by itself.
  fake->DefinirEstado(TEstado::Negativo);
  Tecla(Qt::Key_F10);
  EXPECT_EQ(tela->TextoDescricao(), QStringLiteral("BALANÇA: Peso Negativo!"));
  Ler("123");
  if (MensagemValorAberta()) MensagemValor()->btnCancelarClick();
  ASSERT_TRUE(Aguardar([] { return !MensagemValorAberta(); }));
  Esperar(30);
  EXPECT_EQ(tela->Cards().size(), 1u);

  fake->DefinirEstado(TEstado::Estavel);
  Tecla(Qt::Key_F10);
  EXPECT_EQ(tela->TextoDescricao(), QStringLiteral("BALANÇA PESO: 1,235 KG"));

  // The port vanishes between weighings: a failed reading says why, then the scale is not active.
  fake.reset();
  Tecla(Qt::Key_F10);
  EXPECT_EQ(tela->TextoDescricao(), QStringLiteral("BALANÇA: "));
  EXPECT_FALSE(dm->BalancaAtivada());
  ASSERT_EQ(avisos.size(), 1);
  EXPECT_TRUE(avisos[0].startsWith(QStringLiteral("Não foi possível ler o peso!"))) << avisos[0].toStdString();
  Tecla(Qt::Key_F10);
  EXPECT_EQ(tela->TextoDescricao(), QStringLiteral("BALANÇA NÃO ATIVADA!"));
  EXPECT_EQ(avisos.size(), 2);
  EXPECT_EQ(tela->BoxBalanca()->toolTip(), QStringLiteral("Balança Inativa"));
  Ler("123");
  ASSERT_TRUE(MensagemValorAberta());  // no scale: the weight is typed in
  EXPECT_EQ(MensagemValor()->txtMensagem->text(), QStringLiteral("Informe o peso do produto manualmente!"));
  EXPECT_FALSE(MensagemValor()->btnCancelar->isHidden());  // this prompt has a cancel action
  MensagemValor()->btnCancelarClick();
}

// The "Balança" box follows the setting alone: absent while "modelo_balanca_ckt" is empty or 0, even
// with a scale that weighs; its hint follows the scale.
TEST_F(VendaBalanca, TheScaleBoxFollowsTheSetting) {
  for (const char* valor : {"", "0"}) {
    parametros["modelo_balanca_ckt"] = valor;
    tela->AtualizaStatus();
    EXPECT_FALSE(tela->BoxBalanca()->isVisibleTo(tela)) << valor;
  }
  parametros["modelo_balanca_ckt"] = "2";
  tela->AtualizaStatus();
  EXPECT_TRUE(tela->BoxBalanca()->isVisibleTo(tela));
  EXPECT_EQ(tela->BoxBalanca()->toolTip(), QStringLiteral("Balança Ativa (F10)"));
  fake.reset();
  Tecla(Qt::Key_F10);
  Tecla(Qt::Key_F10);
  EXPECT_FALSE(dm->BalancaAtivada());
  EXPECT_TRUE(tela->BoxBalanca()->isVisibleTo(tela));
  EXPECT_EQ(tela->BoxBalanca()->toolTip(), QStringLiteral("Balança Inativa"));
}

// A weighed product chosen in the product list, or tapped on a tile, while the scale answers without a
// weight: the operator is told, then the weight is typed in.
TEST_F(VendaBalanca, NoWeightReadSaysSoBeforeTheWeightPrompt) {
  Produto(133, 5.00, "pro_descricao = 'Banana Nanica', pro_cod_barra = '7891000133133', pro_usa_balanca = 1");
  fake->DefinirEstado(TEstado::Negativo);
  Ler("banana");
  auto* seletor = tela->ListaProdutos();
  ASSERT_TRUE(seletor);
  ASSERT_TRUE(Aguardar([&] { return seletor->lbProdutos->rowCount() == 2; }));
  seletor->lbProdutos->setFocus();
  QTest::keyClick(seletor->lbProdutos, Qt::Key_Return);
  ASSERT_TRUE(Aguardar([] { return MensagemValorAberta(); }));
  EXPECT_TRUE(Disse("Não foi possível ler o peso do produto!"));
  EXPECT_EQ(MensagemValor()->txtMensagem->text(), QStringLiteral("Informe o peso do produto manualmente!"));
  MensagemValor()->edtValor->setText(QStringLiteral("0,5"));
  QTest::keyClick(MensagemValor()->edtValor, Qt::Key_Return);
  ASSERT_TRUE(Aguardar([&] { return tela->Cards().size() == 1; }));
  EXPECT_EQ(tela->Cards()[0]->edtQtde->text(), QStringLiteral("0,5"));

  // With no scale at all the prompt comes without the notice.
  notificador.avisos.clear();
  fake.reset();
  Tecla(Qt::Key_F10);
  Tecla(Qt::Key_F10);
  ASSERT_FALSE(dm->BalancaAtivada());
  Ler("banana");
  seletor = tela->ListaProdutos();
  ASSERT_TRUE(seletor);
  ASSERT_TRUE(Aguardar([&] { return seletor->lbProdutos->rowCount() == 2; }));
  seletor->lbProdutos->setFocus();
  QTest::keyClick(seletor->lbProdutos, Qt::Key_Return);
  ASSERT_TRUE(Aguardar([] { return MensagemValorAberta(); }));
  EXPECT_FALSE(Disse("Não foi possível ler o peso do produto!"));
  // An invalid weight adds nothing and gives the search field the focus.
  tela->CampoBusca()->clearFocus();
  MensagemValor()->edtValor->setText(QStringLiteral("0,"));
  QTest::keyClick(MensagemValor()->edtValor, Qt::Key_Return);
  EXPECT_TRUE(Aguardar([&] { return tela->CampoBusca()->hasFocus(); }));
  EXPECT_EQ(tela->Cards().size(), 1u);
  if (MensagemValorAberta()) MensagemValor()->btnCancelarClick();
}

class VendaBalancaGrade : public VendaBalanca {
 public:
  void SetUp() override {
    usarGrade = true;
    VendaBalanca::SetUp();
  }
};

TEST_F(VendaBalancaGrade, ATappedWeighedTileWithoutAWeightSaysSo) {
  fake->DefinirEstado(TEstado::Negativo);
  auto* g = tela->GradeProdutos();
  ASSERT_TRUE(g);
  g->CategoriaTap(g->Categorias()[0]);  // "Todos"
  TFrmCardProdutoCategoria* banana = nullptr;
  for (auto* t : g->Tiles())
    if (t->Tile.ProdutoIdpk == QLatin1String("123")) banana = t;
  ASSERT_TRUE(banana);
  QTest::mouseClick(banana, Qt::LeftButton, {}, banana->rect().center());
  ASSERT_TRUE(Aguardar([] { return MensagemValorAberta(); }));
  EXPECT_TRUE(Disse("Não foi possível ler o peso do produto!"));
  MensagemValor()->btnCancelarClick();
  EXPECT_TRUE(tela->Cards().empty());
}

struct Tamanho {
  QSize tamanho;
  bool menuAberto;
};

class VendaBalancaShots : public VendaBalanca, public ::testing::WithParamInterface<Tamanho> {
 public:
  void SetUp() override {
    tamanho = GetParam().tamanho;
    VendaBalanca::SetUp();
  }
  void Salvar(const QString& nome) {
    Esperar(60);
    const QString pasta = QString::fromStdString(kv::test::BinaryPath("artifacts/screenshots"));
    QDir().mkpath(pasta);
    const QString arquivo = QStringLiteral("%1/balanca-%2-%3x%4%5.png")
                                .arg(pasta, nome)
                                .arg(tamanho.width())
                                .arg(tamanho.height())
                                .arg(GetParam().menuAberto ? QString() : QStringLiteral("-menu-fechado"));
    QImage img = janela->grab().toImage();
    ASSERT_EQ(img.size(), tamanho);
    ASSERT_TRUE(img.save(arquivo)) << arquivo.toStdString();
    const QStringList fora = kv::shell::WidgetsForaDaJanela(janela.get());
    EXPECT_TRUE(fora.isEmpty()) << nome.toStdString() << ": " << fora.join(QStringLiteral("; ")).toStdString();
  }
};

TEST_P(VendaBalancaShots, WeightNegativeAndTheStatusBox) {
  janela->MenuVisivel(GetParam().menuAberto);
  caixa->Status = TStatusCaixa::scAberto;
  caixa->Numero = 15;
  tela->AtualizaStatus();
  Tecla(Qt::Key_F10);
  ASSERT_EQ(tela->TextoDescricao(), QStringLiteral("BALANÇA PESO: 1,235 KG"));
  EXPECT_TRUE(tela->BoxBalanca()->isVisible());
  Salvar("peso");
  fake->DefinirEstado(TEstado::Negativo);
  Tecla(Qt::Key_F10);
  ASSERT_EQ(tela->TextoDescricao(), QStringLiteral("BALANÇA: Peso Negativo!"));
  Salvar("negativo");
}

INSTANTIATE_TEST_SUITE_P(Tamanhos, VendaBalancaShots,
                         ::testing::Values(Tamanho{QSize(1024, 768), true}, Tamanho{QSize(1024, 768), false},
                                           Tamanho{QSize(1366, 768), true}, Tamanho{QSize(1920, 1080), true}),
                         [](const auto& i) {
                           return std::to_string(i.param.tamanho.width()) + "x" + std::to_string(i.param.tamanho.height()) +
                                  (i.param.menuAberto ? "" : "_menu_fechado");
                         });

}  // namespace
