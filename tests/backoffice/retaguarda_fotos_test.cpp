// Pictures of the back-office screens at 1024×768, 1366×768 and 1920×1080 (offscreen), into
// build/artifacts/screenshots/retaguarda-*.png, failing when a label or button lies outside the
// screen: the sales list with its chips and open filter, the sale view with its NFC-e and errors,
// the product list, the customer details, the management statistics, reports and print selection,
// the viewer and the price check.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "backoffice/screens/frm_cliente.h"
#include "backoffice/screens/frm_gerencial.h"
#include "backoffice/screens/frm_preco_consulta.h"
#include "backoffice/screens/frm_produto.h"
#include "backoffice/screens/frm_venda_visualizar.h"
#include "backoffice/screens/frm_vendas.h"
#include "backoffice/screens/frm_visualizador_imagem.h"
#include "printing/screens/selecao_documentos.h"
#include "retaguarda_dados.h"
#include "sale_fixture.h"
#include "support/test_env.h"

namespace kv::sale::test {
namespace {

using namespace kv::backoffice;

// Seeds one database per test and lends Foto to the test body, which brings a screen to the state
// worth showing and then hands it over to be checked and saved at three sizes.
class RetaguardaFotosTest : public SaleDbTest {
 protected:
  // The base SetUp runs first because the inserts below go through its database. Sales get ids 1
  // to 12, so the item and payment for sale 1 belong to the refused sale that also owns the NFC-e;
  // the item's total is 2 × 12.9 = 25.8, the amount paid.
  void SetUp() override {
    SaleDbTest::SetUp();
    InserirDadosRetaguarda([this](const std::string& sql) { Exec(sql); }, 1);
    Produto(1, 12.90, "pro_descricao = 'Suco de Laranja 1L', pro_favorito = 1");
    Produto(2, 5.50, "pro_descricao = 'Pão de Queijo', pro_tipo = 'K'");
    Exec("insert into venda_itens (vei_idpk, vei_venda_idpk, vei_produto_idpk, vei_produto_nome, vei_quantidade, vei_valor_unitario, "
         "vei_valor_total, situacao, vei_detalhes) values (1, 1, 1, 'Suco de Laranja 1L', 2, 12.9, 25.8, 'A', 'gelado')");
    Pagamento(1, "1", 3, 25.80, "Cartão de crédito");
  }
  // `antes`: what to do at each size before the picture (an overlay opened over that size).
  void Foto(QWidget* tela, const QString& nome, const std::function<void()>& antes = {}) {
    const QString pasta = QString::fromStdString(kv::test::BinaryPath("artifacts/screenshots"));
    QDir().mkpath(pasta);
    // The same widget goes through all sizes, so whatever `antes` opened at 1024×768 is still
    // there at 1366×768 unless `antes` closes it first.
    for (const QSize tamanho : {QSize(1024, 768), QSize(1366, 768), QSize(1920, 1080)}) {
      tela->resize(tamanho);
      tela->show();
      QTest::qWait(60);
      if (antes) {
        antes();
        // Processes events for longer than after show(), so that what `antes` opened can settle
        // before it is measured and grabbed.
        QTest::qWait(450);
      }
      for (QWidget* w : tela->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->width() == 0 || (!qobject_cast<QLabel*>(w) && !qobject_cast<QPushButton*>(w))) continue;
        // What a scroll area holds scrolls into sight on purpose.
        bool rolado = false;
        // Walks the parents up to the screen looking for the name Qt gives the viewport of its
        // scroll areas.
        for (QWidget* p = w->parentWidget(); p && p != tela; p = p->parentWidget())
          if (p->objectName() == QLatin1String("qt_scrollarea_viewport")) rolado = true;
        if (rolado) continue;
        const QRect r(w->mapTo(tela, QPoint(0, 0)), w->size());
        // Only the centre has to be inside: at width 1024, a button from x = 1000 to 1040 passes,
        // one from 1010 to 1060 fails. EXPECT lets the loop report each misplaced widget and still
        // save the picture.
        EXPECT_TRUE(tela->rect().contains(r.center())) << w->metaObject()->className() << " " << nome.toStdString();
      }
      // A failed save leaves Foto only, skipping the remaining sizes; the test goes on to the next
      // screen. A saved name looks like retaguarda-vendas-1024x768.png.
      ASSERT_TRUE(tela->grab().toImage().save(
          QStringLiteral("%1/retaguarda-%2-%3x%4.png").arg(pasta, nome).arg(tamanho.width()).arg(tamanho.height())));
    }
  }
};

// The screens are built in turn over the same context, which the fixture holds and which must
// outlive them. A failed ASSERT here ends the test, so the later screens get no pictures.
TEST_F(RetaguardaFotosTest, EveryScreenFitsItsWindow) {
  TAmbienteVendas av;
  av.Contexto = ctx.get();
  TFrmVendas vendas(av);
  vendas.FrameEnter();
  vendas.FiltrarPorStatus("finalizada");
  // Pumps events until the listing ends, at most 10 seconds; a picture taken earlier could show a
  // half-filled list.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !vendas.Listando(); }, 10000));
  Foto(&vendas, "vendas");
  Foto(&vendas, "vendas-filtro", [&] {
    // Closes the filter left open by the previous size, so the click starts from the same state
    // each time.
    vendas.Filtro()->hide();
    vendas.BotaoFiltro()->click();
  });

  TAmbienteVendaVisualizar aw;
  aw.Contexto = ctx.get();
  TFrmVendaVisualizar visualizar(aw);
  visualizar.SetParams(kv::shell::Json{{"VendaIdpk", "1"}});
  Foto(&visualizar, "venda-visualizar");

  TAmbienteProdutos ap;
  ap.Contexto = ctx.get();
  TFrmProduto produtos(ap);
  produtos.FrameEnter();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !produtos.Listando(); }, 10000));
  Foto(&produtos, "produtos");

  TAmbienteClientes ac;
  ac.Contexto = ctx.get();
  TFrmCliente clientes(ac);
  clientes.FrameEnter();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !clientes.Listando(); }, 10000));
  // Guards the Cards()[0] below.
  ASSERT_FALSE(clientes.Cards().empty());
  clientes.ExibirDetalhesCliente(clientes.Cards()[0]);
  Foto(&clientes, "clientes-detalhes");

  TAmbienteGerencial ag;
  ag.Contexto = ctx.get();
  ag.ContextoImpressao = [] {
    printing::TContextoImpressao c;
    c.PastaSistema = kv::test::NewTempDir("gerencial") + "/";
    return c;
  };
  TFrmGerencial gerencial(ag);
  gerencial.EsperaMontagemMs = 0;
  gerencial.FrameEnter();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !gerencial.Calculando(); }, 10000));
  Foto(&gerencial, "gerencial");
  gerencial.tcPrincipalChange(1);
  // Waits up to 100 × 20 ms = 2 seconds for both documents.
  for (int i = 0; i < 100 && gerencial.Documentos().size() < 2; ++i) QTest::qWait(20);
  ASSERT_EQ(gerencial.Documentos().size(), 2u);
  Foto(&gerencial, "gerencial-relatorio");
  Foto(&gerencial, "gerencial-selecao", [&] {
    gerencial.lySelecao->hide();
    QTest::qWait(120);
    gerencial.btnImprimirTap();
  });

  TAmbienteVisualizador ai;
  ai.Contexto = ctx.get();
  TFrmVisualizadorImagem visualizador(ai);
  visualizador.SetParams(kv::shell::Json{{"tipo", "produto"}, {"produto_idpk", "1"}});
  visualizador.FrameEnter();
  Foto(&visualizador, "visualizador");

  TAmbientePrecoConsulta apc;
  apc.Contexto = ctx.get();
  TFrmPrecoConsulta preco(apc);
  preco.SetParams(kv::shell::Json{{"acao", "consulta_preco"}});
  // Matches the description of product 1; the second search below matches neither seeded product.
  preco.BuscarProduto("Suco");
  Foto(&preco, "preco-encontrado");
  preco.BuscarProduto("nada disso");
  Foto(&preco, "preco-nao-encontrado");
}

}  // namespace
}  // namespace kv::sale::test
