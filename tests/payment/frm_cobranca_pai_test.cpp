// The charge overlays' shared contract: shortcut captions, the start steps, Esc and Enter silenced
// by their tag, and OnClose called once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include "payment/screens/frm_cobranca_pai.h"

namespace kv::payment {
namespace {

// Opens the base overlay's start, close and field calls to the tests, so its contract is driven
// with no concrete charge behind it. The tests that use it show a parent window, start the overlay
// on it, then count callbacks.
class Overlay : public TFrmCobrancaPai {
 public:
  explicit Overlay(QWidget* anchor) : TFrmCobrancaPai(anchor, 400) {}
  void Iniciar(const TCamposCobranca& c) { IniciarCobranca(c); }
  void Fechar() { ChamarOnClose(); }
  void FecharDepois() { ChamarOnCloseDepois(10); }
  TCamposCobranca& Mutavel() { return FCampos; }
};

TEST(CobrancaContrato, ShortcutCaptionsAreAppendedUnlessBlank) {
  QPushButton b(QStringLiteral("Cancelar Cobrança"));
  TFrmCobrancaPai::AnexarAtalho(&b, "  Esc ");
  EXPECT_EQ(b.text(), QStringLiteral("Cancelar Cobrança (Esc)"));
  QPushButton c(QStringLiteral("Confirmar"));
  // Blanks alone trim to nothing, so no empty "()" is appended; above, "  Esc " loses its spaces
  // and becomes "(Esc)".
  TFrmCobrancaPai::AnexarAtalho(&c, "   ");
  EXPECT_EQ(c.text(), QStringLiteral("Confirmar"));
}

TEST(CobrancaContrato, StartResetsTheResultAndOnCloseRunsOnce) {
  QWidget janela;
  janela.resize(800, 600);
  // Qt reports a child widget as visible only when its ancestors are shown, so the isVisible check
  // below depends on this.
  janela.show();
  Overlay o(&janela);
  TCamposCobranca c;
  c.Origem = kOrigemContaReceber;
  c.OrigemIdpk = "77";
  c.ValorCobranca = 12.5;
  c.CobrancaPaga = true;  // a stale result is cleared by the start
  c.CobrancaPagaIdpk = "-3";
  // Zero instalments must come out of the start as 1.
  c.ParceladoVezes = 0;
  o.Iniciar(c);
  EXPECT_TRUE(o.isVisible());
  EXPECT_FALSE(o.CobrancaPaga());
  EXPECT_TRUE(o.CobrancaPagaIdpk().isEmpty());
  EXPECT_EQ(o.Campos().ParceladoVezes, 1);
  EXPECT_TRUE(o.Campos().VendaFormaPgtoIdpk.isEmpty());

  int chamadas = 0;
  TFrmCobrancaPai* recebido = nullptr;
  o.OnClose = [&](TFrmCobrancaPai* s) {
    ++chamadas;
    recebido = s;
  };
  // Four requests, two delayed by 10 ms and two immediate, must give one call. The 40 ms wait
  // outlasts the timers, so a late repeat would be counted.
  o.FecharDepois();
  o.FecharDepois();
  o.Fechar();
  o.Fechar();
  QTest::qWait(40);
  EXPECT_EQ(chamadas, 1);
  EXPECT_EQ(recebido, &o);
}

TEST(CobrancaContrato, EscAndEnterActOnlyWhileTheirTagIsZero) {
  QWidget janela;
  janela.resize(800, 600);
  janela.show();
  Overlay o(&janela);
  o.Iniciar({});
  int voltar = 0, confirmar = 0;
  o.AcaoVoltar = [&] { ++voltar; };
  o.AcaoConfirmar = [&] { ++confirmar; };
  o.TagVoltar = 1;
  o.TagConfirmar = 1;
  QTest::keyClick(&o, Qt::Key_Escape);
  QTest::keyClick(&o, Qt::Key_Return);
  EXPECT_EQ(voltar + confirmar, 0);
  // The same keys now act, which proves the earlier silence came from the tags and not from keys
  // missing the overlay.
  o.TagVoltar = 0;
  o.TagConfirmar = 0;
  QTest::keyClick(&o, Qt::Key_Escape);
  QTest::keyClick(&o, Qt::Key_Return);
  EXPECT_EQ(voltar, 1);
  EXPECT_EQ(confirmar, 1);
}

}  // namespace
}  // namespace kv::payment
