// Pictures of the sale screen at the three counter screen sizes, kept in build/artifacts/screenshots:
// the empty counter, a ten-item sale with a kit and a discounted line, the item dialog and the
// supervisor prompt.
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QToolButton>

#include "balcao_fixture.h"
#include "sale/screens/card_produto_adicionado_venda.h"
#include "sale/screens/frm_senha_supervisor.h"
#include "sale/screens/frm_venda_produto_inserir_editar.h"
#include "shell/screens/util_telas.h"
#include "support/test_env.h"

using namespace kv::sale;
using namespace kv::sale::test;

namespace {

class VendaPdvShots : public BalcaoTest, public ::testing::WithParamInterface<QSize> {
 public:
  void SetUp() override {
    tamanho = GetParam();
    BalcaoTest::SetUp();
  }
  void Salvar(const QString& nome) {
    Esperar(60);
    const QString pasta = QString::fromStdString(kv::test::BinaryPath("artifacts/screenshots"));
    QDir().mkpath(pasta);
    const QString arquivo =
        QStringLiteral("%1/venda-%2-%3x%4.png").arg(pasta, nome).arg(tamanho.width()).arg(tamanho.height());
    const QImage img = janela->grab().toImage();
    ASSERT_EQ(img.size(), tamanho);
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

  parametros["senha_supervisor"] = "1234";
  tela->Cards()[0]->svgExcluiProduto->click();
  ASSERT_TRUE(SenhaSupervisorAberta());
  Salvar("senha-supervisor");
  SenhaSupervisorAberta()->btnCancelarClick();
}

INSTANTIATE_TEST_SUITE_P(Tamanhos, VendaPdvShots, ::testing::Values(QSize(1024, 768), QSize(1366, 768), QSize(1920, 1080)),
                         [](const auto& i) { return std::to_string(i.param.width()) + "x" + std::to_string(i.param.height()); });

}  // namespace
