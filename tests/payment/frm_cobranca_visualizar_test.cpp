// The charge view: a card, a PIX and an unknown id.
#include <gtest/gtest.h>

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "payment/screens/frm_cobranca_visualizar.h"
#include "sale/sale_fixture.h"

namespace kv::payment {
namespace {

// Puts charge rows in the fixture's database and reads them back through one view, comparing label
// texts, tag colour and row heights. The same view shows each charge in turn, so what one lookup
// leaves behind would appear in the next.
class CobrancaVisualizarTest : public kv::sale::test::SaleDbTest {};

TEST_F(CobrancaVisualizarTest, ShowsACardAPixAndSaysWhenTheChargeIsUnknown) {
  Exec("insert into financeiro_movimento_cartao (fmc_idpk, fmc_empresa_idpk, fmc_status, fmc_tipo, fmc_descricao, "
       "fmc_valor, fmc_transacao_codigo, fmc_transacao_data, fmc_transacao_nsu, fmc_transacao_rede, "
       "fmc_transacao_bandeira) values (-4, 1, 'Recebido', 2, 'COBRANÇA POS - 1', 1234.5, 'AUT1', "
       "'2026-03-20 10:00:00', '998877', 'CIELO', 'VISA')");
  Exec("insert into financeiro_movimento_pix (fmp_idpk, fmp_empresa_idpk, fmp_financeiro_conta_idpk, fmp_status, "
       "fmp_descricao, fmp_valor, fmp_pagamento_transacao_id, fmp_data, fmp_pagamento_endtoend_id) values (5001, 1, 3, "
       "'Liquidado', 'COBRANÇA PIX - 2', 12.5, 'TX9', '2026-03-21 09:00:00', 'E2E77')");
  // Description, value and transaction columns are left out; only the kind and the status matter
  // for this row.
  Exec("insert into financeiro_movimento_cartao (fmc_idpk, fmc_empresa_idpk, fmc_status, fmc_tipo) values (-5, 1, "
       "'recebido', 0)");
  QWidget janela;
  janela.resize(1366, 768);
  janela.show();
  TFrmCobrancaVisualizar v(*ctx, &janela);
  int fechou = 0;
  v.OnClose = [&](TFrmCobrancaVisualizar*) { ++fechou; };

  v.ExibirInformacoesCobranca("cartao", "-4");
  EXPECT_EQ(v.txtTipo->text(), "Crédito");
  // The stored 1234.5 gains a thousands point and two decimals; the date below is turned to day
  // first and loses its time.
  EXPECT_EQ(v.txtValor->text(), "1.234,50");
  EXPECT_EQ(v.txtStatus->text(), "Recebido");
  EXPECT_EQ(v.CorTag(), "#FF52C41A");
  EXPECT_EQ(v.txtDataPagamento->text(), "20/03/2026");
  EXPECT_EQ(v.txtTituloNsuEndToEnd->text(), "NSU:");
  EXPECT_EQ(v.txtNsuEndToEndId->text(), "998877");
  EXPECT_EQ(v.txtRede->text(), "CIELO");
  EXPECT_EQ(v.txtBandeira->text(), "VISA");
  // Every row shows whole in the 383-high panel.
  QTest::qWait(50);
  // Single-line labels need at least one line of their font; the description may wrap, so it is
  // measured below by the height its text needs at its actual width.
  for (QLabel* l : {v.txtTipo, v.txtValor, v.txtDataPagamento, v.txtIdTransacao, v.txtNsuEndToEndId, v.txtRede,
                    v.txtBandeira})
    EXPECT_GE(l->height(), l->fontMetrics().height()) << l->text().toStdString();
  EXPECT_GE(v.txtDescricao->height(), v.txtDescricao->heightForWidth(v.txtDescricao->width()));

  v.ExibirInformacoesCobranca("pix", "5001");
  EXPECT_EQ(v.txtTipo->text(), "PIX");
  EXPECT_EQ(v.txtTituloNsuEndToEnd->text(), "EndToEndId:");
  EXPECT_EQ(v.txtNsuEndToEndId->text(), "E2E77");
  EXPECT_EQ(v.txtIdTransacao->text(), "TX9");
  // The card shown before had CIELO and VISA here, so empty texts prove a PIX clears them.
  EXPECT_TRUE(v.txtRede->text().isEmpty());
  EXPECT_TRUE(v.txtBandeira->text().isEmpty());

  // Kind 0 leaves the type empty; a status in other capitals keeps the colour.
  v.ExibirInformacoesCobranca("cartao", "-5");
  EXPECT_TRUE(v.txtTipo->text().isEmpty());
  // The row holds 'recebido', yet gets the same colour as 'Recebido' above.
  EXPECT_EQ(v.CorTag(), "#FF52C41A");

  // An absent number, a text that would match rows if it were read as a condition, and an empty id
  // must all end in the same warning. Clearing the notices on each pass ties the warning to its
  // own id.
  for (const char* id : {"999", "1 or 1=1", ""}) {
    notificador.avisos.clear();
    v.ExibirInformacoesCobranca("cartao", id);
    EXPECT_TRUE(notificador.Disse("Não foi possível encontrar os dados da cobrança no PDV!")) << id;
    EXPECT_TRUE(v.txtDescricao->text().isEmpty());
  }
  QTest::mouseClick(v.btnVoltar, Qt::LeftButton);
  // The counter is read only here, so 1 also shows that no lookup above closed the view, not even
  // the failed ones.
  EXPECT_EQ(fechou, 1);
}

}  // namespace
}  // namespace kv::payment
