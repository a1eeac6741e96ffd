// The returns and voucher screens inside the real main window: the returns list (an NF-e tag, a
// cancelled return, an upload error) and its options, both pages of the return wizard, the finished
// return with its two papers, the voucher list and its options, the voucher entry and the voucher
// picker of the payment screen; each at 1024x768 with the side menu open and folded (the wizard and
// the finished return hide it), then at 1366x768 and 1920x1080, into
// build/artifacts/screenshots/devolucao-janela-*.png. A widget outside the window, a list or form
// that scrolls sideways, a tag or voucher code cut by its cell, a text cut without "…" and a header
// off its column fail.
#include <QApplication>
#include <QAbstractAnimation>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QStackedWidget>
#include <QDir>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTableWidget>
#include <QPushButton>
#include <QTest>
#include <iostream>

#include "backoffice/screens/frm_devolucao.h"
#include "backoffice/screens/frm_devolucao_finalizada.h"
#include "backoffice/screens/frm_vale_credito.h"
#include "core/resource_thread.h"
#include "sale/balcao_fixture.h"
#include "sale/screens/frm_vale_credito_selecionar.h"
#include "shell/screens/screen_registry.h"
#include "shell/screens/util_telas.h"
#include "support/test_env.h"

namespace kv::sale::test {
namespace {

using namespace kv::backoffice;

const char* const kRotas[] = {"ROUTE/DEVOLUCAO", "ROUTE/DEVOLUCAOCADASTRO", "ROUTE/DEVOLUCAOFINALIZADA", "ROUTE/VALECREDITO",
                              "ROUTE/VALECREDITOCADASTRO"};

class DevolucaoJanelaTest : public BalcaoTest {
 public:
  void SetUp() override {
    auto rota = [this](const char* nome, std::function<kv::shell::TFrmPai*(QWidget*)> criar) {
      kv::shell::RegisterScreen(nome, [this, criar](QWidget* host) { return aberta = criar(host); });
    };
    const auto ambiente = [this] {
      TAmbienteDevolucao a;
      a.Contexto = ctx.get();
      a.Caixa = caixa.get();
      return a;
    };
    rota("ROUTE/DEVOLUCAO", [ambiente](QWidget* host) { return new TFrmDevolucao(ambiente(), host); });
    rota("ROUTE/DEVOLUCAOCADASTRO", [ambiente](QWidget* host) { return new TFrmDevolucaoCadastro(ambiente(), host); });
    rota("ROUTE/DEVOLUCAOFINALIZADA", [this](QWidget* host) {
      auto* f = new TFrmDevolucaoFinalizada(*ctx, host);
      f->ContextoAtual = [this] {
        printing::TContextoImpressao c;
        c.Leitura = leitura.get();
        c.Agora = relogio.Agora();
        return c;
      };
      f->Imprimir = [](printing::TListaDocumentos, std::function<void()> pronto) { pronto(); };
      return f;
    });
    rota("ROUTE/VALECREDITO", [this](QWidget* host) {
      TAmbienteVale a;
      a.Contexto = ctx.get();
      return new TFrmValeCredito(std::move(a), host);
    });
    rota("ROUTE/VALECREDITOCADASTRO", [this](QWidget* host) {
      TAmbienteVale a;
      a.Contexto = ctx.get();
      return new TFrmValeCreditoCadastro(std::move(a), host);
    });
    BalcaoTest::SetUp();
    Exec("insert into forma_pagamento (fop_idpk, fop_empresa_idpk, fop_descricao, fop_classificacao, fop_status) values "
         "(88, 1, 'Vale-crédito', 88, 1)");
    Exec("insert into venda (ven_idpk, ven_numero, ven_empresa_idpk, ven_tipo, ven_status, ven_data, ven_hora, "
         "ven_cliente_nome, ven_valor_total) values (100, '42', 1, 'venda', 'Finalizada', '2026-03-19', '10:00:00', "
         "'Supermercado Bom Preço da Esquina Comércio de Alimentos Ltda', 30)");
    Exec("insert into venda_itens (vei_idpk, vei_venda_idpk, vei_produto_nome, vei_detalhes, vei_quantidade, "
         "vei_valor_unitario, vei_valor_total) values (1, 100, 'Camiseta de algodão com estampa', 'tamanho M', 3, 10, 30)");
    const char* devolucoes[][5] = {{"D1", "3", "N", "null", "11"}, {"D2", "5", "S", "null", "12"},
                                   {"D3", "null", "N", "'Cliente não encontrado no servidor'", "null"}};
    int n = 0;
    for (const auto& d : devolucoes)
      Exec(std::string("insert into devolucao (dev_idpk, dev_empresa_idpk, dev_tipo, dev_data_devolucao, dev_valor_total, "
                       "dev_excluido, dev_data_insercao, dev_venda_idpk, dev_nota_fiscal_devolucao_idpk, nota_fiscal_status, "
                       "sincronizacao, erro_sincronizacao) values ('") +
           d[0] + "', 1, " + std::to_string(1 + n % 2) + ", '2026-03-20', 1234.56, '" + d[2] + "', dateadd(" +
           std::to_string(++n) + " minute to timestamp '2026-03-20 08:00:00'), 100, " + d[4] + ", " + d[1] + ", 1, " + d[3] + ")");
    for (int i = 0; i < 3; ++i)
      Exec("insert into vale_credito (vac_idpk, vac_empresa_idpk, metodo_sincronizacao, sincronizacao, vac_codigo, vac_valor, "
           "vac_valor_utilizado, vac_status, vac_excluido, vac_observacao, vac_data_insercao, erro_sincronizacao) values ('V" +
           std::to_string(i) + "', 1, 1, 1, '2603201030" + std::to_string(4000 + i) + "', 1234.56, " + (i == 2 ? "1234.56" : "0") +
           ", " + (i == 2 ? "2" : "1") + ", 'N', 'Vale-crédito gerado a partir de uma devolução.', current_timestamp, " +
           (i == 1 ? "'Recusado'" : "null") + ")");
  }
  void TearDown() override {
    if (HasFailure())
      for (const auto& a : notificador.avisos) std::cerr << "aviso: " << a.texto.toStdString() << "\n";
    kv::core::TMyThread::Aguardar(5000);
    for (const char* r : kRotas) kv::shell::UnregisterScreen(r);
    BalcaoTest::TearDown();
  }
  template <typename T>
  T* Abrir(const char* rota, const kv::shell::Json& p = kv::shell::Json::object()) {
    janela->Route()->Open(rota, kv::shell::TRouteParams::New(p));
    EXPECT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == rota && aberta && aberta->isVisible(); })) << rota;
    Esperar(150);
    // A list reads its page on a worker: its rows are there once the read ends.
    if (auto* lista = qobject_cast<kv::backoffice::TFrmListaBase*>(aberta))
      EXPECT_TRUE(Aguardar([&] { return !lista->Listando(); })) << rota;
    return qobject_cast<T*>(aberta);
  }
  // The pictures and, at each size, what the window may not hold: a widget outside it, a scroll area
  // that scrolls sideways, a tag or a voucher code wider than its cell.
  void Encaixe(const QString& nome, bool semMenu) {
    struct Vista {
      QSize tamanho;
      int menu;
    };
    const QString pasta = QString::fromStdString(kv::test::BinaryPath("artifacts/screenshots"));
    QDir().mkpath(pasta);
    static const QRegularExpression codigo(QStringLiteral("^\\d{13,14}$"));
    for (const Vista v : {Vista{{1024, 768}, 1}, Vista{{1024, 768}, 0}, Vista{{1366, 768}, -1}, Vista{{1920, 1080}, -1}}) {
      if (semMenu && v.menu == 0) continue;
      janela->resize(v.tamanho);
      if (!semMenu && v.menu >= 0) janela->MenuVisivel(v.menu == 1);
      Esperar(60);
      QElapsedTimer deslize;
      deslize.start();
      const auto deslizando = [&] {
        for (auto* a : janela->findChildren<QAbstractAnimation*>())
          if (a->state() == QAbstractAnimation::Running && a->loopCount() == 1) return true;
        return false;
      };
      while (deslizando() && deslize.elapsed() < 3000) Esperar(20);
      Esperar(30);
      const std::string onde = nome.toStdString() + " at " + std::to_string(v.tamanho.width()) +
                               (v.menu == 1 ? " menu open" : v.menu == 0 ? " menu folded" : "");
      for (QWidget* w : janela->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->isWindow()) continue;
        bool rolado = false;
        for (QWidget* p = w->parentWidget(); p && p != janela.get(); p = p->parentWidget())
          if (p->objectName() == QLatin1String("qt_scrollarea_viewport")) rolado = true;
        if (!rolado) {
          const QRect r(w->mapTo(janela.get(), QPoint(0, 0)), w->size());
          EXPECT_TRUE(janela->rect().contains(r)) << onde << " " << w->metaObject()->className() << " "
                                                  << w->objectName().toStdString();
        }
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w))
          EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0)
              << onde << " scrolls sideways: " << area->metaObject()->className() << " " << area->objectName().toStdString();
        if (auto* l = qobject_cast<QLabel*>(w); l && (l->property("tag").toBool() || codigo.match(l->text()).hasMatch()))
          EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->contentsRect().width())
              << onde << " cut: " << l->text().toStdString();
      }
      // What a person sees wrong: a text cut without "…", a header off its column.
      const QStringList problemas = kv::shell::ProblemasDeTela(janela.get());
      EXPECT_TRUE(problemas.isEmpty()) << onde << ":\n" << problemas.join(QStringLiteral("\n")).toStdString();
      const QString menu = semMenu || v.menu < 0 ? QString()
                                                 : (janela->MenuVisivelAgora() ? QStringLiteral("-menu-aberto")
                                                                               : QStringLiteral("-menu-fechado"));
      janela->grab().save(QStringLiteral("%1/devolucao-janela-%2%3-%4x%5.png")
                              .arg(pasta, nome, menu)
                              .arg(v.tamanho.width())
                              .arg(v.tamanho.height()));
    }
    janela->resize(tamanho);
  }

  // The ground of a button beside its text.
  static QColor CorDoBotao(QWidget* tela, const char* nome) {
    auto* b = tela->findChild<QPushButton*>(QString::fromLatin1(nome));
    if (!b || !b->isVisible()) return {};
    return b->grab().toImage().pixelColor(6, b->height() / 2);
  }

  kv::shell::TFrmPai* aberta = nullptr;
};

TEST_F(DevolucaoJanelaTest, EveryReturnAndVoucherScreenFitsTheWindowWithoutSidewaysScrollingOrCutTags) {
  auto* lista = Abrir<TFrmDevolucao>("ROUTE/DEVOLUCAO");
  ASSERT_NE(lista, nullptr);
  ASSERT_EQ(lista->IdsListados().size(), 3);
  Encaixe("devolucoes", false);
  // The lists rename their buttons after making them; they keep the primary button's blue all the same.
  EXPECT_EQ(CorDoBotao(lista, "btnNovaDevolucao"), QColor(0x00, 0xAC, 0xFA));
  lista->Selecionar("D1");
  Encaixe("devolucoes-opcoes", false);

  // The wizard hides the side menu on every showing.
  janela->MenuVisivel(true);
  auto* primeira = Abrir<TFrmDevolucaoCadastro>("ROUTE/DEVOLUCAOCADASTRO", {{"acao", "insercao"}});
  ASSERT_NE(primeira, nullptr);
  EXPECT_FALSE(janela->MenuVisivelAgora());
  ASSERT_TRUE(Aguardar([&] { return !primeira->ListandoVendas(); }));
  janela->Route()->Open("ROUTE/DEVOLUCAO");
  ASSERT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/DEVOLUCAO"; }));
  janela->MenuVisivel(true);
  ASSERT_TRUE(janela->MenuVisivelAgora());
  janela->Route()->Open("ROUTE/DEVOLUCAOCADASTRO", kv::shell::TRouteParams::New({{"acao", "insercao"}}));
  ASSERT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/DEVOLUCAOCADASTRO" && aberta && aberta->isVisible(); }));
  EXPECT_FALSE(janela->MenuVisivelAgora()) << "second showing";
  auto* assistente = qobject_cast<TFrmDevolucaoCadastro*>(aberta);
  ASSERT_NE(assistente, nullptr);
  // The sale page is read on a worker: its rows arrive after the screen shows.
  ASSERT_TRUE(Aguardar([&] { return !assistente->ListandoVendas() && assistente->Vendas()->rowCount() == 1; }));
  Encaixe("devolucao-vendas", true);
  assistente->EscolherVenda(0);
  ASSERT_TRUE(Aguardar([&] { return !assistente->ListandoItens(); }));
  ASSERT_EQ(assistente->Paginas()->currentIndex(), 1);
  assistente->TipoFinanceiro()->setCurrentIndex(assistente->TipoFinanceiro()->findText(QStringLiteral("Vale-crédito")));
  // The sale has returns already: a partial return, one unit typed.
  ASSERT_TRUE(assistente->Parcial()->isChecked());
  EXPECT_EQ(assistente->CampoQuantidade(0)->text(), "0,00");
  EXPECT_EQ(assistente->TotalDevolver()->text(), "0,00");
  assistente->CampoQuantidade(0)->setText(QStringLiteral("1"));
  emit assistente->CampoQuantidade(0)->editingFinished();
  Encaixe("devolucao-formulario", true);
  assistente->btnSalvarDevolucaoTap();

  ASSERT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/DEVOLUCAOFINALIZADA"; }));
  auto* fim = qobject_cast<TFrmDevolucaoFinalizada*>(aberta);
  ASSERT_NE(fim, nullptr);
  Esperar(150);
  ASSERT_EQ(fim->Documentos().size(), 2u);
  Encaixe("devolucao-finalizada", true);
  // Enter goes back to the returns list (typed where the keyboard is, as a cashier's key is).
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : janela.get(), Qt::Key_Return);
  ASSERT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/DEVOLUCAO"; }));

  auto* vales = Abrir<TFrmValeCredito>("ROUTE/VALECREDITO");
  ASSERT_NE(vales, nullptr);
  ASSERT_GE(vales->CodigosListados().size(), 3);
  Encaixe("vales", false);
  EXPECT_EQ(CorDoBotao(vales, "btnNovoValeCredito"), QColor(0x00, 0xAC, 0xFA));
  QTest::mouseClick(vales->Card(vales->CodigosListados()[0]), Qt::LeftButton);
  ASSERT_TRUE(vales->Opcoes()->isVisible());
  Encaixe("vales-opcoes", false);

  janela->MenuVisivel(true);
  ASSERT_NE(Abrir<TFrmValeCreditoCadastro>("ROUTE/VALECREDITOCADASTRO", {{"acao", "insercao"}}), nullptr);
  EXPECT_FALSE(janela->MenuVisivelAgora());  // the voucher entry hides the side menu
  Encaixe("vale-cadastro", false);

  // The payment screen's voucher picker shows whole 14-digit codes.
  auto* seletor = new TFrmValeCreditoSelecionar(*ctx, *venda, kv::core::TAtalhosGerais{}, janela.get());
  seletor->SelecionarValeCredito(50);
  ASSERT_TRUE(Aguardar([&] { return !seletor->Cards().empty(); }));
  Encaixe("vale-seletor", false);
  seletor->btnCancelarClick();
}

// "Nova devolução" and "Novo vale-crédito" by keys alone: Tab from the list's search field reaches the
// button and Space opens the return wizard or the voucher form.
TEST_F(DevolucaoJanelaTest, NewReturnAndNewVoucherAreReachedAndPressedByKeys) {
  parametros["controlar_caixa"] = "N";  // no register to open first
  janela->activateWindow();
  const auto tecla = [](Qt::Key k) {
    QWidget* alvo = QApplication::focusWidget();
    ASSERT_NE(alvo, nullptr);
    QTest::keyClick(alvo, k);
    QApplication::processEvents();
  };
  struct Caso {
    const char *lista, *botao, *destino;
  };
  for (const Caso c : {Caso{"ROUTE/DEVOLUCAO", "btnNovaDevolucao", "ROUTE/DEVOLUCAOCADASTRO"},
                       Caso{"ROUTE/VALECREDITO", "btnNovoValeCredito", "ROUTE/VALECREDITOCADASTRO"}}) {
    auto* tela = Abrir<kv::backoffice::TFrmListaBase>(c.lista);
    ASSERT_NE(tela, nullptr);
    auto* botao = tela->findChild<QPushButton*>(QString::fromLatin1(c.botao));
    ASSERT_NE(botao, nullptr);
    tela->CampoBusca()->setFocus();
    ASSERT_TRUE(Aguardar([&] { return QApplication::focusWidget() == tela->CampoBusca(); }));
    for (int i = 0; i < 60 && QApplication::focusWidget() != botao; ++i) tecla(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), botao) << c.botao;
    tecla(Qt::Key_Space);
    EXPECT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == c.destino && aberta && aberta->isVisible(); }))
        << c.destino;
  }
}

// A whole return by keys: Enter picks the sale the arrows stand on, Tab leaves the item list from its
// quantity fields and reaches "Cancelar" and then "Salvar", and one Enter saves: its release does not
// close the finished return that its press brought.
TEST_F(DevolucaoJanelaTest, AReturnIsPickedFilledAndSavedByKeysAlone) {
  parametros["controlar_caixa"] = "N";
  janela->activateWindow();
  const auto tecla = [](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QWidget* alvo = QApplication::focusWidget();
    ASSERT_NE(alvo, nullptr);
    QTest::keyClick(alvo, k, m);
    QApplication::processEvents();
  };
  // From the returns list, as the operator comes: the finished return's Enter leads back to it.
  ASSERT_NE(Abrir<TFrmDevolucao>("ROUTE/DEVOLUCAO"), nullptr);
  auto* assistente = Abrir<TFrmDevolucaoCadastro>("ROUTE/DEVOLUCAOCADASTRO", {{"acao", "insercao"}});
  ASSERT_NE(assistente, nullptr);
  ASSERT_TRUE(Aguardar([&] { return !assistente->ListandoVendas() && assistente->Vendas()->rowCount() == 1; }));
  for (Qt::Key k : {Qt::Key_Space, Qt::Key_Return}) {
    assistente->Vendas()->setFocus();
    assistente->Vendas()->setCurrentCell(0, 0);
    ASSERT_TRUE(Aguardar([&] { return QApplication::focusWidget() == assistente->Vendas(); }));
    tecla(k);
    ASSERT_TRUE(Aguardar([&] { return assistente->Paginas()->currentIndex() == 1 && !assistente->ListandoItens(); })) << k;
    if (k == Qt::Key_Space) {
      assistente->btnVoltarEscolhaVendaClick();
      Esperar(150);  // past the list's guard against a double tap
    }
  }
  assistente->TipoFinanceiro()->setCurrentIndex(assistente->TipoFinanceiro()->findText(QStringLiteral("Vale-crédito")));
  QLineEdit* qtde = assistente->CampoQuantidade(0);
  ASSERT_NE(qtde, nullptr);
  qtde->setFocus();
  ASSERT_TRUE(Aguardar([&] { return QApplication::focusWidget() == qtde; }));
  qtde->selectAll();
  QTest::keyClicks(qtde, "1");
  auto* salvar = assistente->findChild<QPushButton*>(QStringLiteral("btnSalvarDevolucao"));
  ASSERT_TRUE(salvar);
  // The footer's own "Cancelar" (the name is not the form's alone).
  auto* cancelar = salvar->parentWidget()->findChild<QPushButton*>(QStringLiteral("btnCancelar"), Qt::FindDirectChildrenOnly);
  ASSERT_TRUE(cancelar);
  QStringList caminho;
  for (int i = 0; i < 60 && QApplication::focusWidget() != cancelar; ++i) {
    tecla(Qt::Key_Tab);
    caminho << QApplication::focusWidget()->objectName();
  }
  ASSERT_EQ(QApplication::focusWidget(), cancelar) << caminho.join(' ').toStdString();
  EXPECT_TRUE(caminho.contains(QStringLiteral("edtDescontoDevolucao"))) << caminho.join(' ').toStdString();
  EXPECT_EQ(assistente->TotalDevolver()->text(), "10,00");  // the typed unit, counted on leaving its field
  tecla(Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), salvar);
  tecla(Qt::Key_Tab, Qt::ShiftModifier);
  ASSERT_EQ(QApplication::focusWidget(), cancelar);
  tecla(Qt::Key_Tab);
  // One Enter, as a keyboard sends it: the press to "Salvar", the release to whatever holds the
  // keyboard once the press has done its work.
  QTest::keyPress(salvar, Qt::Key_Return);
  Aguardar([&] {
    auto* fim = qobject_cast<TFrmDevolucaoFinalizada*>(aberta);
    return janela->Route()->ActiveRoute() == "ROUTE/DEVOLUCAOFINALIZADA" && fim && fim->Documentos().size() == 2;
  }, 1500);
  Esperar(100);
  QTest::keyRelease(QApplication::focusWidget() ? QApplication::focusWidget() : janela.get(), Qt::Key_Return);

  ASSERT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/DEVOLUCAOFINALIZADA"; }));
  EXPECT_DOUBLE_EQ(Num("select dev_valor_total from devolucao where dev_idpk not in ('D1', 'D2', 'D3')"), 10);
  // The finished return stays, with the voucher's code and the print offer.
  Esperar(800);
  EXPECT_EQ(janela->Route()->ActiveRoute(), "ROUTE/DEVOLUCAOFINALIZADA");
  auto* fim = qobject_cast<TFrmDevolucaoFinalizada*>(aberta);
  ASSERT_NE(fim, nullptr);
  EXPECT_TRUE(fim->isVisible());
  auto* imprimir = fim->findChild<QPushButton*>(QStringLiteral("btnImprimir"));
  ASSERT_TRUE(imprimir);
  EXPECT_TRUE(imprimir->isVisible());
  ASSERT_EQ(fim->Documentos().size(), 2u);
}

}  // namespace
}  // namespace kv::sale::test
