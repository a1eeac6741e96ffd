// The payment and finished-sale screens inside the real main window, over the counter: a sale
// rung up on the counter, "Cobrar (F3)", payment lines with change, the discount, the instalment
// plan, the voucher picker, the default-account chooser and "Finalizar Venda" through
// "ROUTE/VENDAFINALIZADA" back to the counter; with pictures at the counter screen sizes.
#include <cstdlib>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QToolButton>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QTableWidget>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <deque>
#include <optional>

#include <QThread>
#include <QCoreApplication>
#include <thread>
#include <mutex>
#include <QUrl>
#include "core/resource_thread.h"
#include <chrono>
#include "balcao_fixture.h"
#include "core/formas_pagamento.h"
#include "pagamento_fixture.h"
#include "payment/cobranca_manual.h"
#include "printing/krv_pos_printer.h"
#include "sale/screens/card_produto_adicionado_venda.h"
#include "sale/screens/cobrancas_integradas.h"
#include "sale/screens/frm_cobranca_dados_manual.h"
#include "sale/screens/registro_venda.h"
#include "sale/screens/frm_conta_padrao_configurar.h"
#include "sale/screens/frm_venda_cliente.h"
#include "sale/screens/frm_vendedor_selecionar.h"
#include "sale/screens/frm_senha_supervisor.h"
#include "sale/screens/frm_vale_credito_selecionar.h"
#include "sale/screens/frm_venda_finalizada.h"
#include "sale/screens/frm_venda_pagamento.h"
#include "sale/screens/frm_venda_parcelas_gerar.h"
#include "shell/screens/aguardando.h"
#include "shell/screens/mensagem_pergunta.h"
#include "shell/screens/screen_registry.h"
#include "shell/screens/teclado.h"
#include "shell/screens/util_telas.h"
#include "shell/svg_controller.h"
#include "support/test_env.h"
#include "support/toque.h"

namespace kv::sale::test {
namespace {

class PagamentoTelaTest : public BalcaoTest {
 public:
  void SetUp() override {
    kv::shell::RegisterScreen("ROUTE/VENDAPAGAMENTO", [this](QWidget* host) -> kv::shell::TFrmPai* {
      TAmbienteVendaPagamento amb;
      amb.Contexto = ctx.get();
      amb.Venda = venda.get();
      amb.Caixa = caixa.get();
      amb.Configuracoes = [this] {
        kv::core::TConfiguracoes c;
        c.ContaCaixaIpdk = contaCaixa.toStdString();
        c.ContaZiridovIdpk = contaPix.toStdString();
        c.BancoPosIdpk = bancoPos.toStdString();
        c.TefAtivo = tefAtivo;
        c.PosAtivo = posAtivo;
        c.CertificadoDigitalPreenchido = c.CertificadoDigitalAtivo = c.CertificadoCscPreenchido = certificadoPronto;
        return c;
      };
      amb.AbrirGaveta = [this] { AbrirGaveta(); };
      if (verificarInternet) amb.TemInternet = [this] { return internet.load(); };
      if (permissoes) amb.Permissoes = [this] { return *permissoes; };
      if (ajustarAmbiente) ajustarAmbiente(amb);
      pagamentoTela = new TFrmVendaPagamento(std::move(amb), host);
      return pagamentoTela;
    });
    kv::shell::RegisterScreen("ROUTE/VENDAFINALIZADA", [this](QWidget* host) -> kv::shell::TFrmPai* {
      TAmbienteVendaFinalizada amb;
      amb.Contexto = ctx.get();
      amb.Venda = venda.get();
      amb.AbrirGaveta = [this] { AbrirGaveta(); };
      // The printing's stand-in: the documents the test lists, each page a label with its title;
      // printing records the titles in the order sent.
      amb.ServidorOnline = [this] { return servidorOnline; };
      amb.EnviarVenda = [this](const QString& venda) {
        eventos << QStringLiteral("enviar ") + venda;
        return QString();
      };
      amb.Impressao.MontarDocumentos = [this](const QString& venda, const QString& nfce, QWidget* parent) {
        montados << venda;
        montadosNfce << nfce;
        eventos << QStringLiteral("documentos");
        aguardandoAoMontar = janela->Aguardando()->isVisible();
        if (aoMontar) aoMontar(venda);
        std::vector<TDocumentoVendaFinalizada> r;
        for (const auto& [titulo, tipo] : documentos) {
          TDocumentoVendaFinalizada d;
          d.Titulo = titulo;
          d.Tipo = tipo;
          d.Pagina = new QLabel(titulo, parent);
          if (paginaLonga) d.Pagina->setFixedSize(300, 1500);  // a receipt as the preview draws it
          d.Documento = std::make_shared<QString>(titulo);
          r.push_back(d);
          // The receipt's next copy fails: what was built comes with the failure.
          if (falharAposPrimeiro) throw EDocumentosIncompletos("Não foi possível gerar o documento \"Venda\".", std::move(r));
        }
        return r;
      };
      amb.Impressao.ImprimirDocumentos = [this](std::vector<std::shared_ptr<void>> docs, std::function<void(bool)> fim) {
        QStringList lote;
        for (const auto& d : docs) lote << *std::static_pointer_cast<QString>(d);
        impressos << lote.join(QLatin1Char('|'));
        fim(imprimirOk);
      };
      finalizadaTela = new TFrmVendaFinalizada(std::move(amb), host);
      return finalizadaTela;
    });
    // The customer and seller screens the header's boxes open.
    kv::shell::RegisterScreen("ROUTE/CLIENTEBUSCA", [this](QWidget* host) -> kv::shell::TFrmPai* {
      return clienteTela = new TFrmVendaClienteInserirEditar(*ctx, *venda, host);
    });
    kv::shell::RegisterScreen("ROUTE/VENDEDORSELECIONAR", [this](QWidget* host) -> kv::shell::TFrmPai* {
      return vendedorTela = new TFrmVendedorSelecionar(*ctx, *venda, host);
    });
    BalcaoTest::SetUp();
    PerguntaSimNaoPendente();
    FormasPagamento(*this);
    Exec("insert into financeiro_conta (fco_idpk, fco_empresa_idpk, fco_tipo, fco_descricao) values (10, 1, 'C', "
         "'Caixa da loja')");
    Exec("insert into financeiro_conta (fco_idpk, fco_empresa_idpk, fco_tipo, fco_descricao) values (11, 1, 'C', "
         "'Caixa do balcão 2')");
    Exec("insert into config (codigo, empresa_idpk) values (1, 1)");
    // The receipt printer the drawer hangs on: an ESC/POS model printing into the capturing port.
    impressora.SetModelo(kv::printing::TKrvPosPrinterModelo::ppEscPosEpson);
    impressora.SetPorta("SINK:gaveta");
    caixa->AbrirNovoCaixa(relogio.Agora());
  }
  void TearDown() override {
    BalcaoTest::TearDown();
    kv::shell::UnregisterScreen("ROUTE/VENDAPAGAMENTO");
    kv::shell::UnregisterScreen("ROUTE/VENDAFINALIZADA");
    kv::shell::UnregisterScreen("ROUTE/CLIENTEBUSCA");
    kv::shell::UnregisterScreen("ROUTE/VENDEDORSELECIONAR");
  }
  TFrmVendedorSelecionar* vendedorTela = nullptr;
  TFrmVendaClienteInserirEditar* clienteTela = nullptr;

  // A registered customer on the sale, as a store-credit plan asks for.
  void ClienteNaVenda() {
    Exec("insert into pessoa (pes_idpk, pes_empresa_idpk, pes_nome_razaosocial, pes_cnpj_cpf) values (500, 1, "
         "'José da Silva', '52998224725')");
    Exec("insert into cliente (cli_idpk, cli_empresa_idpk, cli_pessoa_idpk) values (500, 1, 500)");
    Exec("update venda set ven_cliente_idpk = 500, ven_cliente_nome = 'José da Silva', ven_cliente_documento = "
         "'52998224725'");
    venda->ClienteIdpk = "500";
  }
  // Rings up rice, beans and oil (44,38) and presses F3.
  void Cobrar() {
    for (const char* c : {"7891000100103", "7891000200200", "7891000300300"}) Ler(c);
    ASSERT_TRUE(tela->BotaoPagamento()->isEnabled());
    Tecla(Qt::Key_F3);
    ASSERT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/VENDAPAGAMENTO" && pagamentoTela &&
                                      pagamentoTela->isVisible(); }));
    Esperar(80);
  }
  bool Pagar(int classificacao, const QString& valor) {
    auto* card = pagamentoTela->CardForma(classificacao);
    if (!card) return false;
    const size_t antes = pagamentoTela->CardsLinhas().size();
    pagamentoTela->CampoPagar()->setText(valor);
    QTest::mouseClick(card, Qt::LeftButton);
    QApplication::processEvents();
    return pagamentoTela->CardsLinhas().size() == antes + 1;
  }
  // The question after a card or PIX line without integration: "SIM" types the data, "NÃO" records it as it is.
  // Any other number stands for the dialog closed without an answer.
  bool Responder(bool sim) { return Responder(sim ? 1 : 2); }
  bool Responder(int resposta) {
    if (!Aguardar([&] { return static_cast<bool>(respostaSimNao); })) return false;
    if (perguntaSimNao != QStringLiteral("Deseja informar os dados da transação manualmente?")) return false;
    auto r = std::move(respostaSimNao);
    respostaSimNao = nullptr;
    r(resposta);
    QApplication::processEvents();
    return true;
  }
  // The choice dialog the program asks the question in, standing open until Responder answers.
  void PerguntaSimNaoPendente() {
    CobrancasIntegradas().PerguntarSimNao = [this](QWidget*, const QString& texto, std::function<void(int)> r) {
      perguntaSimNao = texto;
      respostaSimNao = std::move(r);
    };
  }
  QString perguntaSimNao;
  std::function<void(int)> respostaSimNao;
  // At the counter's narrowest screen, 1024×768, with the side menu shut and open: no part of the
  // payment screen scrolls sideways or lies past the window's edge, and a tile's name that does not
  // fit ends in "…" with the whole name as its hint.
  void SemRolagemLateral() {
    if (tamanho.width() != 1024) return;
    for (const bool menu : {false, true}) {
      SCOPED_TRACE(menu ? "menu aberto" : "menu fechado");
      janela->MenuVisivel(menu);
      Esperar(150);
      for (auto* area : pagamentoTela->findChildren<QScrollArea*>())
        if (area->isVisible())
          EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0) << area->objectName().toStdString();
      EXPECT_EQ(kv::shell::WidgetsForaDaJanela(janela.get()).join(" / ").toStdString(), "");
      for (auto* card : pagamentoTela->CardsFormas()) {
        const QString mostrado = card->txtNome->text();
        if (QString(mostrado).replace('\n', ' ') == card->Forma.Descricao) continue;
        EXPECT_TRUE(mostrado.contains(QChar(0x2026))) << mostrado.toStdString();
        EXPECT_EQ(card->txtNome->toolTip(), card->Forma.Descricao);
      }
    }
    janela->MenuVisivel(false);
    Esperar(100);
  }
  void Foto(const QString& nome) {
    Esperar(120);
    const QString pasta = QString::fromStdString(kv::test::BinaryPath("artifacts/screenshots"));
    QDir().mkpath(pasta);
    const QImage img = janela->grab().toImage();
    ASSERT_EQ(img.size(), tamanho);
    ASSERT_TRUE(img.save(QStringLiteral("%1/pagamento-%2-%3x%4.png").arg(pasta, nome).arg(tamanho.width()).arg(tamanho.height())));
  }

  // What the program's drawer command does, on the test's printer.
  void AbrirGaveta() {
    if (!impressora.Ativo()) impressora.Ativar();
    impressora.AbrirGaveta(1);
  }

  kv::printing::TKrvPosPrinter impressora;
  QStringList impressos, montados, montadosNfce, eventos;
  bool servidorOnline = true;
  std::vector<std::pair<QString, TTipoDocumentoFinalizada>> documentos{{"Venda", TTipoDocumentoFinalizada::Recibo}};
  bool falharAposPrimeiro = false;
  // Runs as the documents are built, with the sale's id.
  std::function<void(const QString&)> aoMontar;
  bool imprimirOk = true;
  bool paginaLonga = false;
  bool aguardandoAoMontar = false;  // the wait card was up while the documents were built
  QString contaCaixa = "10";
  QString contaPix;
  QString bancoPos;
  bool tefAtivo = false;
  bool posAtivo = false;
  bool certificadoPronto = false;  // the certificate and the CSC set up and active
  std::optional<kv::core::TPermissoesUsuario> permissoes;  // the logged user's, when the test sets them
  std::function<void(TAmbienteVendaPagamento&)> ajustarAmbiente;  // set before the payment screen is made
  int Vezes(const QString& trecho) const {
    return static_cast<int>(std::count_if(notificador.avisos.begin(), notificador.avisos.end(),
                                          [&](const auto& a) { return a.texto.contains(trecho); }));
  }
  TFrmVendaPagamento* pagamentoTela = nullptr;
  TFrmVendaFinalizada* finalizadaTela = nullptr;
  // Set before the payment screen is made: its charges ask first whether the internet answers.
  bool verificarInternet = false;
  std::atomic<bool> internet{true};
};

// The counter left alone makes the payment screen ahead, hidden, with its payment forms listed and its
// captions final (the entry changes none of them, so nothing is laid out again as it is first shown);
// while the operator types nothing is made; F3 then shows the screen made ahead for the sale.
TEST_F(PagamentoTelaTest, TheCounterLeftAloneMakesThePaymentScreenAhead) {
  Ler("7891000100103");
  EXPECT_EQ(pagamentoTela, nullptr);
  for (int i = 0; i < 6; ++i) {  // typing: the counter is not idle
    Esperar(TFrmVendaPdv::EsperaPrepararPagamentoMs / 3);
    QTest::keyClick(tela->CampoBusca(), Qt::Key_A);
  }
  EXPECT_EQ(pagamentoTela, nullptr);
  tela->CampoBusca()->clear();
  ASSERT_TRUE(Aguardar([&] { return pagamentoTela != nullptr; }, 5000));
  TFrmVendaPagamento* feita = pagamentoTela;
  EXPECT_FALSE(feita->isVisible());
  EXPECT_NE(feita->CardForma(1), nullptr);
  EXPECT_EQ(janela->Route()->ActiveRoute(), "ROUTE/VENDAPDV");
  const auto legendas = [&] {
    return QStringList{feita->BotaoFinalizar()->text(), feita->BotaoEmitirNfce()->text(), feita->BotaoVoltar()->text()};
  };
  const QStringList antes = legendas();
  EXPECT_EQ(antes, (QStringList{"Finalizar Venda (F12)", "Finalizar e Emitir NFC-e (F3)", "Voltar (Esc)"}));
  Tecla(Qt::Key_F3);
  ASSERT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/VENDAPAGAMENTO" && feita->isVisible(); }));
  EXPECT_EQ(pagamentoTela, feita);
  EXPECT_EQ(feita->TextoTotal(), "27,90");
  EXPECT_EQ(legendas(), antes);
}

// The usual entry writes nothing: the scans stored the sale's totals and its lines hold their (zero)
// shares of the costs, and a write transaction's start and commit would each wait for the disk. A
// row holding other figures, or a sale not marked for upload, is written on entering as before.
TEST_F(PagamentoTelaTest, EnteringWritesTheTotalsEachTimeAndTheCostSharesOnlyWhenTheRowsHoldOthers) {
  for (const char* c : {"7891000100103", "7891000200200", "7891000300300"}) Ler(c);
  const std::string id = venda->VendaIdpk.toStdString();
  std::vector<std::string> escritos;
  const auto entrar = [&] {
    escritos.clear();
    escrita->StatementObserver = [&](db::Connection::StatementEvent e, const std::string& sql) {
      if (e == db::Connection::StatementEvent::Executed && sql.rfind("update venda", 0) == 0)
        escritos.push_back(sql.substr(0, sql.find(" set")));
    };
    Tecla(Qt::Key_F3);
    const bool entrou = Aguardar([&] {
      return janela->Route()->ActiveRoute() == "ROUTE/VENDAPAGAMENTO" && pagamentoTela && pagamentoTela->isVisible();
    });
    Esperar(80);
    escrita->StatementObserver = nullptr;
    return entrou;
  };
  const auto voltar = [&] {
    pagamentoTela->btnVoltarClick();
    const bool voltou = Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/VENDAPDV"; });
    Esperar(110);  // past the double-tap guard of "Cobrar"
    return voltou;
  };
  const std::vector<std::string> soTotais{"update venda"};
  ASSERT_TRUE(entrar());
  EXPECT_EQ(escritos, soTotais);
  EXPECT_EQ(pagamentoTela->TextoTotal(), "44,38");
  EXPECT_EQ(pagamentoTela->TextoValorFaltaSobra(), "44,38");

  struct TCaso {
    const char* nome;
    std::string desvio, conferir;
    double esperado;
    const char* escrito;
  };
  const TCaso casos[] = {
      {"total", "update venda set ven_valor_total = 1 where ven_idpk = " + id,
       "select ven_valor_total from venda where ven_idpk = " + id, 44.38, "update venda"},
      {"volumes", "update venda set ven_volume_qtde = 7 where ven_idpk = " + id,
       "select ven_volume_qtde from venda where ven_idpk = " + id, 0, "update venda"},
      {"not marked for upload", "update venda set sincronizacao = 0 where ven_idpk = " + id,
       "select sincronizacao from venda where ven_idpk = " + id, 1, "update venda"},
      {"a line's share of the freight",
       "update venda_itens set vei_frete = 1.5 where vei_idpk = (select max(vei_idpk) from venda_itens)",
       "select sum(vei_frete) from venda_itens", 0, "update venda_itens"},
  };
  for (const TCaso& c : casos) {
    SCOPED_TRACE(c.nome);
    ASSERT_TRUE(voltar());
    Exec(c.desvio);
    ASSERT_TRUE(entrar());
    EXPECT_DOUBLE_EQ(Num(c.conferir), c.esperado);
    EXPECT_NE(std::find(escritos.begin(), escritos.end(), c.escrito), escritos.end());
    EXPECT_EQ(pagamentoTela->TextoTotal(), "44,38");
  }
  // Set right, the next entry writes the totals only.
  ASSERT_TRUE(voltar());
  ASSERT_TRUE(entrar());
  EXPECT_EQ(escritos, soTotais);
}

// Making the payment screen ahead draws it off screen, once, with its payment forms: nothing of the
// window the cashier sees is painted meanwhile but the blinking cursor of the search field.
TEST_F(PagamentoTelaTest, MakingThePaymentScreenAheadDrawsItOnceOffScreenAndNothingOnScreen) {
  Ler("7891000100103");
  {
    // The scan's own drawing settles first (the window redraws some 250 ms after it, later on a busy
    // machine): 300 ms without a paint, before the payment screen is made at 800 ms idle.
    struct TQuieto : QObject {
      QElapsedTimer desde;
      bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) desde.restart();
        return false;
      }
    } quieto;
    quieto.desde.start();
    qApp->installEventFilter(&quieto);
    QElapsedTimer total;
    total.start();
    while (quieto.desde.elapsed() < 300 && total.elapsed() < 700) Esperar(25);
    qApp->removeEventFilter(&quieto);
  }
  struct TPinturas : QObject {
    TFrmVendaPdv* tela = nullptr;
    QStringList pintados;
    int telaPagamento = 0;
    bool eventFilter(QObject* o, QEvent* e) override {
      if (e->type() != QEvent::Paint || !o->isWidgetType()) return false;
      if (qobject_cast<TFrmVendaPagamento*>(o)) ++telaPagamento;
      if (static_cast<QWidget*>(o)->isVisible() && o != tela->CampoBusca())
        pintados << QString::fromLatin1(o->metaObject()->className()) + QLatin1Char('#') + o->objectName();
      return false;
    }
  } pinturas;
  pinturas.tela = tela;
  ASSERT_EQ(pagamentoTela, nullptr);
  qApp->installEventFilter(&pinturas);
  const bool feita = Aguardar([&] { return pagamentoTela != nullptr; }, 5000);
  Esperar(100);
  qApp->removeEventFilter(&pinturas);
  ASSERT_TRUE(feita);
  EXPECT_FALSE(pagamentoTela->isVisible());
  EXPECT_NE(pagamentoTela->CardForma(1), nullptr);
  EXPECT_EQ(pinturas.telaPagamento, 1);
  EXPECT_EQ(pinturas.pintados.join(QStringLiteral(", ")).toStdString(), "");
}

TEST_F(PagamentoTelaTest, CashWithChangeThenFinishingBackToTheCounter) {
  parametros["abrir_gaveta_venda_finalizada"] = "S";
  Cobrar();
  // The finished-sale screen was made while this one was read, and waits hidden.
  ASSERT_NE(finalizadaTela, nullptr);
  EXPECT_FALSE(finalizadaTela->isVisible());
  EXPECT_EQ(janela->Route()->ActiveRoute(), "ROUTE/VENDAPAGAMENTO");
  EXPECT_EQ(pagamentoTela->TextoTotal(), "44,38");
  EXPECT_EQ(pagamentoTela->TextoFaltaSobra(), "Falta:");
  EXPECT_EQ(pagamentoTela->CampoPagar()->text(), "44,38");
  EXPECT_FALSE(pagamentoTela->Rodape()->isVisible());

  // Bad input: letters and a second comma are dropped as they are typed.
  pagamentoTela->CampoPagar()->clear();
  pagamentoTela->CampoPagar()->setFocus();
  QTest::keyClicks(pagamentoTela->CampoPagar(), "1a0,5,0x");
  EXPECT_EQ(pagamentoTela->CampoPagar()->text(), "10,50");

  ASSERT_TRUE(Pagar(1, "10,00"));
  EXPECT_EQ(pagamentoTela->TextoValorFaltaSobra(), "34,38");
  ASSERT_TRUE(Pagar(4, "20,00"));  // debit without integration, its data not typed: recorded as received
  ASSERT_TRUE(Responder(false));
  EXPECT_EQ(Str("select fmc_status from financeiro_movimento_cartao"), "Recebido");
  EXPECT_FALSE(Pagar(4, "20,00"));  // more than is due on a card
  EXPECT_TRUE(Disse("Apenas a forma de pagamento \"Dinheiro\" e \"Cheque\" aceita valor maior que o total!"));
  // The box's texts turn from red to blue with the change, and back.
  const auto corValor = [&] {
    return pagamentoTela->findChild<QLabel*>(QStringLiteral("txtValorFaltaSobra"))->palette().color(QPalette::WindowText).name();
  };
  EXPECT_EQ(corValor(), "#ff0000");
  ASSERT_TRUE(Pagar(1, "50,00"));
  EXPECT_EQ(pagamentoTela->TextoFaltaSobra(), "Troco:");
  EXPECT_EQ(pagamentoTela->TextoValorFaltaSobra(), "35,62");
  EXPECT_EQ(corValor(), "#00acfa");
  EXPECT_TRUE(pagamentoTela->Rodape()->isVisible());
  EXPECT_TRUE(pagamentoTela->TextoAviso().startsWith("Feito!"));

  // Removing a line brings "Falta" back; paying again finishes it.
  auto* ultima = pagamentoTela->CardsLinhas().back();
  QTest::mouseClick(ultima->svgRemover, Qt::LeftButton);
  ASSERT_TRUE(Aguardar([&] { return pagamentoTela->CardsLinhas().size() == 2; }));
  EXPECT_EQ(pagamentoTela->TextoFaltaSobra(), "Falta:");
  EXPECT_EQ(corValor(), "#ff0000");
  ASSERT_TRUE(Pagar(2, "14,38"));
  EXPECT_TRUE(pagamentoTela->TextoFaltaSobra().isEmpty());

  impressora.Device().Sink().Limpar();
  Tecla(Qt::Key_F12);
  ASSERT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/VENDAFINALIZADA"; }));
  Esperar(80);
  EXPECT_TRUE(janela->findChild<QWidget*>(QStringLiteral("rcPagamentosFinalizada"))->isVisible());
  const QString vendaIdpk = venda->VendaIdpk;
  EXPECT_EQ(Str("select ven_status from venda where ven_idpk = " + vendaIdpk.toStdString()), "Finalizada");
  EXPECT_EQ(Num("select count(*) from financeiro_conta_lancamento where fcl_origem = 1"), 3);
  EXPECT_DOUBLE_EQ(Num("select sum(fcl_valor) from financeiro_conta_lancamento where fcl_origem = 1"), 44.38);
  EXPECT_EQ(finalizadaTela->Titulo(), "Venda finalizada!");
  EXPECT_EQ(finalizadaTela->TextoTotal(), "R$ 44,38");
  // The drawer command went to the configured printer (ESC p of the ESC/POS model).
  EXPECT_NE(impressora.Device().Sink().Recebido.find("\x1b\x70"), std::string::npos);
  // The finished sale's cards leave the counter while this screen is up.
  EXPECT_TRUE(Aguardar([&] { return tela->Cards().empty(); }));
  EXPECT_EQ(janela->Route()->ActiveRoute(), "ROUTE/VENDAFINALIZADA");

  Tecla(Qt::Key_Return);
  ASSERT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/VENDAPDV"; }));
  EXPECT_TRUE(tela->Cards().empty());
  // The side menu the payment and finished-sale screens hid is back, as the operator left it.
  Esperar(60);
  EXPECT_EQ(janela->MenuVisivelAgora(), !janela->TelaVendaMaximizada());
  // The finished sale's cards, taken off at once, are all destroyed soon after.
  EXPECT_TRUE(Aguardar([&] { return tela->findChildren<TFrmCardProdutoAdicionadoVenda*>().empty(); }));
  Esperar(60);
  EXPECT_TRUE(venda->VendaIdpk.isEmpty());
  Ler("7891000100103");
  EXPECT_FALSE(venda->VendaIdpk.isEmpty());
  EXPECT_NE(venda->VendaIdpk, vendaIdpk);
  EXPECT_EQ(tela->Cards().size(), 1u);
}

// The finish's statements are compiled while the payment is taken, not when F12 is pressed; back at
// the counter the screen is laid out once, for the empty sale, before it is first drawn.
TEST_F(PagamentoTelaTest, TheFinishCompilesNoStatementAndTheCounterIsLaidOutOnceOnReturning) {
  leitura->Params().statementCache = true;
  escrita->Params().statementCache = true;
  Cobrar();
  ASSERT_TRUE(Pagar(1, pagamentoTela->CampoPagar()->text()));
  Esperar(60);
  std::vector<std::string> compilados;
  const auto anotar = [&](db::Connection::StatementEvent e, const std::string& sql) {
    if (e == db::Connection::StatementEvent::Prepared) compilados.push_back(sql);
  };
  leitura->StatementObserver = anotar;
  escrita->StatementObserver = anotar;
  Tecla(Qt::Key_F12);
  const bool finalizada =
      Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/VENDAFINALIZADA" && finalizadaTela->Finalizada(); });
  leitura->StatementObserver = nullptr;
  escrita->StatementObserver = nullptr;
  ASSERT_TRUE(finalizada);
  EXPECT_EQ(compilados, std::vector<std::string>{});
  Esperar(80);

  // Where the counter's footer stands when the counter is first drawn, and where it ends.
  struct TPrimeiroDesenho : QObject {
    QWidget* rodape = nullptr;
    std::optional<QRect> desenhado;
    bool eventFilter(QObject* o, QEvent* e) override {
      if (e->type() == QEvent::Paint && !desenhado && o == rodape) desenhado = rodape->geometry();
      return false;
    }
  } primeiro;
  primeiro.rodape = tela->findChild<QWidget*>(QStringLiteral("barraBotoesVenda"));
  ASSERT_NE(primeiro.rodape, nullptr);
  primeiro.rodape->installEventFilter(&primeiro);
  Tecla(Qt::Key_Return);
  ASSERT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/VENDAPDV" && primeiro.desenhado; }));
  Esperar(60);
  EXPECT_EQ(*primeiro.desenhado, primeiro.rodape->geometry());
}

TEST_F(PagamentoTelaTest, TheChosenTileIsDrawnChosenAndLetGoWhenTheChoiceMoves) {
  Cobrar();
  std::vector<TFrmCardFormaPagamento*> livres;
  for (auto* c : pagamentoTela->CardsFormas())
    if (c->isEnabled()) livres.push_back(c);
  ASSERT_GE(livres.size(), 2u);
  const QImage primeira = livres[0]->grab().toImage(), segunda = livres[1]->grab().toImage();
  // Enter in "Pagar" chooses the first tile that can be used: it is drawn with the chosen border. The
  // grid taking the focus draws that tile again, not the others.
  struct TPinturas : QObject {
    int n = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      n += e->type() == QEvent::Paint;
      return false;
    }
  } outras;
  QApplication::processEvents();
  for (size_t i = 1; i < livres.size(); ++i) livres[i]->installEventFilter(&outras);
  pagamentoTela->CampoPagar()->setFocus();
  QTest::keyClick(pagamentoTela->CampoPagar(), Qt::Key_Return);
  QApplication::processEvents();
  for (size_t i = 1; i < livres.size(); ++i) livres[i]->removeEventFilter(&outras);
  EXPECT_EQ(outras.n, 0);
  ASSERT_TRUE(livres[0]->Selecionada());
  EXPECT_NE(livres[0]->grab().toImage(), primeira);
  // An arrow moves the choice: the first is drawn as before, the second as chosen.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
  ASSERT_TRUE(livres[1]->Selecionada());
  EXPECT_FALSE(livres[0]->Selecionada());
  EXPECT_EQ(livres[0]->grab().toImage(), primeira);
  EXPECT_NE(livres[1]->grab().toImage(), segunda);
}

// Tab in "Pagar" moves to the grid as Enter does, on the first tile that may be chosen.
TEST_F(PagamentoTelaTest, TabInPagarMovesToTheGridLikeEnter) {
  Cobrar();
  std::vector<TFrmCardFormaPagamento*> livres;
  for (auto* c : pagamentoTela->CardsFormas())
    if (c->isEnabled()) livres.push_back(c);
  ASSERT_GE(livres.size(), 2u);
  pagamentoTela->CampoPagar()->setFocus();
  QTest::keyClick(pagamentoTela->CampoPagar(), Qt::Key_Tab);
  QApplication::processEvents();
  EXPECT_TRUE(livres[0]->Selecionada());
  EXPECT_NE(QApplication::focusWidget(), pagamentoTela->CampoPagar());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
  EXPECT_TRUE(livres[1]->Selecionada());
  // Esc in the grid goes back to "Pagar" and the screen stays.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_TRUE(Aguardar([&] { return pagamentoTela->CampoPagar()->hasFocus(); }));
  EXPECT_EQ(janela->Route()->ActiveRoute(), "ROUTE/VENDAPAGAMENTO");
}

// Paid by keys alone (Enter in "Pagar", Enter on the tile), the keyboard waits on "Finalizar Venda", not
// on the paid line's remove icon: the next Enter finishes the sale with the line kept. Enter on the
// remove icon never removes the line; Space there does.
TEST_F(PagamentoTelaTest, PaidByKeysTheNextEnterFinishesAndNeverRemovesTheLine) {
  Cobrar();
  const auto tecla = [](Qt::Key k) {
    ASSERT_TRUE(QApplication::focusWidget());
    QTest::keyClick(QApplication::focusWidget(), k);
    QApplication::processEvents();
  };
  // A first line paid in part, then one that pays the rest: the remove icons are Tab stops.
  ASSERT_TRUE(Pagar(1, "4,38"));
  pagamentoTela->CampoPagar()->setFocus();
  ASSERT_EQ(pagamentoTela->CampoPagar()->text(), "40,00");
  tecla(Qt::Key_Return);
  tecla(Qt::Key_Return);
  ASSERT_EQ(pagamentoTela->CardsLinhas().size(), 2u);
  ASSERT_TRUE(pagamentoTela->TextoFaltaSobra().isEmpty());
  Esperar(100);
  EXPECT_EQ(QApplication::focusWidget(), pagamentoTela->BotaoFinalizar());
  // Enter or Return on a remove icon leaves the line; Space removes it.
  QToolButton* remover = pagamentoTela->CardsLinhas().front()->svgRemover;
  remover->setFocus(Qt::TabFocusReason);
  for (Qt::Key k : {Qt::Key_Return, Qt::Key_Enter}) tecla(k);
  Esperar(60);
  ASSERT_EQ(pagamentoTela->CardsLinhas().size(), 2u);
  tecla(Qt::Key_Space);
  ASSERT_TRUE(Aguardar([&] { return pagamentoTela->CardsLinhas().size() == 1u; }));
  EXPECT_EQ(pagamentoTela->TextoFaltaSobra(), "Falta:");
  // Paid again: from "Pagar" the keyboard goes to the finish, and Enter finishes with the line kept.
  ASSERT_TRUE(Aguardar([&] { return pagamentoTela->CampoPagar()->hasFocus(); }));
  tecla(Qt::Key_Return);
  tecla(Qt::Key_Return);
  ASSERT_TRUE(Aguardar([&] { return QApplication::focusWidget() == pagamentoTela->BotaoFinalizar(); }));
  const QString vendaIdpk = venda->VendaIdpk;
  tecla(Qt::Key_Return);
  ASSERT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/VENDAFINALIZADA"; }));
  EXPECT_EQ(Num("select count(*) from venda_forma_pagamento where situacao = 'A' and vfp_venda_idpk = " +
                vendaIdpk.toStdString()),
            2);
}

// Every stop of the screen's Tab chain is a control in view that shows it holds the keyboard: Space on
// a stop that looks like nothing would act unseen (a payment line removed). Walked with an amount
// still due (from "Pagar") and with the sale paid (from where the last line leaves the keyboard).
TEST_F(PagamentoTelaTest, EveryTabStopIsAVisibleControlThatShowsItsFocus) {
  Cobrar();
  const auto percorrer = [&](const char* estado) {
    SCOPED_TRACE(estado);
    QWidget* primeira = nullptr;
    for (int i = 0; i < 30; ++i) {
      QWidget* atual = QApplication::focusWidget();
      ASSERT_TRUE(atual);
      QTest::keyClick(atual, Qt::Key_Tab);
      Esperar(20);
      QWidget* w = QApplication::focusWidget();
      ASSERT_TRUE(w);
      if (w == primeira) break;
      if (!primeira) primeira = w;
      const std::string nome = (w->metaObject()->className() + QStringLiteral(" ") + w->objectName()).toStdString();
      EXPECT_TRUE(w->isVisible()) << nome;
      EXPECT_GT(w->visibleRegion().boundingRect().width(), 8) << nome;
      if (w->inherits("QLineEdit")) continue;
      if (w->objectName() == QLatin1String("lbFormasPgto")) {
        // The grid shows the keyboard on its chosen tile.
        const auto cards = pagamentoTela->CardsFormas();
        EXPECT_TRUE(std::any_of(cards.begin(), cards.end(), [](auto* c) { return c->Selecionada(); })) << nome;
        continue;
      }
      const QImage com = w->grab().toImage();
      w->clearFocus();
      QApplication::processEvents();
      const QImage sem = w->grab().toImage();
      w->setFocus(Qt::TabFocusReason);
      QApplication::processEvents();
      EXPECT_NE(com, sem) << nome << " draws no focus frame";
    }
  };
  ASSERT_TRUE(Pagar(1, "10,00"));
  pagamentoTela->CampoPagar()->setFocus();
  QApplication::processEvents();
  percorrer("falta");
  ASSERT_TRUE(Pagar(1, "50,00"));
  Esperar(100);
  percorrer("pago");
}

// Two forms whose names differ only at the end are told apart: the tile wraps the whole name and the
// line's header is as wide as the whole name.
TEST_F(PagamentoTelaTest, APaymentFormsNameIsNeverCut) {
  const QString nome = QStringLiteral("Depósito Bancário Conta Corrente Agência Centro");
  Exec("update forma_pagamento set fop_descricao = '" + nome.toStdString() + "' where fop_classificacao = 16");
  Cobrar();
  auto* tile = pagamentoTela->CardForma(16);
  ASSERT_TRUE(tile);
  auto* rotulo = tile->findChild<QLabel*>(QStringLiteral("TxtFormaPagamento"));
  ASSERT_TRUE(rotulo);
  // At 15 pt, broken between words inside the tile; what does not fit ends in "…" and the hint holds
  // the whole name.
  QApplication::processEvents();
  EXPECT_EQ(rotulo->font().pointSize(), 15);
  EXPECT_EQ(rotulo->toolTip(), nome);
  const QString mostrado = QString(rotulo->text()).replace(QLatin1Char('\n'), QLatin1Char(' '));
  EXPECT_TRUE(mostrado == nome || (mostrado.endsWith(QChar(0x2026)) && nome.startsWith(mostrado.chopped(1).trimmed())))
      << mostrado.toStdString();
  EXPECT_LE(rotulo->y() + rotulo->fontMetrics().lineSpacing() * (rotulo->text().count(QLatin1Char('\n')) + 1),
            tile->height() - 2);
  ASSERT_TRUE(Pagar(16, "10,00"));
  auto* linha = pagamentoTela->CardsLinhas().back();
  EXPECT_EQ(linha->txtFormaPgto->text(), nome);
  EXPECT_GE(linha->txtFormaPgto->width(), linha->txtFormaPgto->fontMetrics().horizontalAdvance(nome));
}

// The card of the next payment line is made ahead, hidden: the line added takes it with its own texts,
// and another is made for the line after.
TEST_F(PagamentoTelaTest, TheNextLinesCardIsMadeAheadAndShowsItsLine) {
  Cobrar();
  const auto reservas = [&] {
    std::vector<TFrmCardFormaPgtoVenda*> r;
    for (auto* c : pagamentoTela->findChildren<TFrmCardFormaPgtoVenda*>())
      if (c->isHidden()) r.push_back(c);
    return r;
  };
  ASSERT_TRUE(Aguardar([&] { return reservas().size() == 1; }));
  TFrmCardFormaPgtoVenda* reserva = reservas().front();
  ASSERT_TRUE(Pagar(1, "10,00"));
  ASSERT_EQ(pagamentoTela->CardsLinhas().size(), 1u);
  EXPECT_EQ(pagamentoTela->CardsLinhas().back(), reserva);
  EXPECT_TRUE(reserva->isVisible());
  EXPECT_EQ(reserva->txtFormaPgto->text(), "Dinheiro");
  EXPECT_EQ(reserva->txtValor->text(), "10,00");
  ASSERT_TRUE(Aguardar([&] { return reservas().size() == 1 && reservas().front() != reserva; }));
  // The card taken from ahead removes its own line.
  QTest::mouseClick(reserva->svgRemover, Qt::LeftButton);
  ASSERT_TRUE(Aguardar([&] { return pagamentoTela->CardsLinhas().empty(); }));
  EXPECT_EQ(Count("venda_forma_pagamento"), 0);
}

TEST_F(PagamentoTelaTest, PrintingLeavesAfterASentPrintAndStaysAfterAFailedOne) {
  Cobrar();
  ASSERT_TRUE(Pagar(1, "50,00"));
  Tecla(Qt::Key_F12);
  ASSERT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/VENDAFINALIZADA"; }));
  Esperar(60);
  const QString id = venda->VendaIdpk;
  ASSERT_TRUE(Aguardar([&] { return finalizadaTela->Documentos().size() == 1; }));
  EXPECT_EQ(montados, QStringList{id});
  EXPECT_TRUE(finalizadaTela->BotaoImprimir()->isEnabled());
  imprimirOk = false;
  Tecla(Qt::Key_F1);
  Esperar(60);
  EXPECT_TRUE(impressos.isEmpty());  // the run starts after a short pause under "Imprimindo..."
  ASSERT_TRUE(Aguardar([&] { return impressos.size() == 1; }));
  EXPECT_EQ(impressos, QStringList{"Venda"});
  Esperar(60);
  EXPECT_EQ(janela->Route()->ActiveRoute(), "ROUTE/VENDAFINALIZADA");
  imprimirOk = true;
  Tecla(Qt::Key_F1);
  ASSERT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/VENDAPDV"; }));
  EXPECT_EQ(impressos, (QStringList{"Venda", "Venda"}));
}

// The receipt's second copy fails: the first copy stays, shown and printed, with the failure's toast;
// with no document at all the switcher stays hidden.
TEST_F(PagamentoTelaTest, AFailedReceiptCopyLeavesOutOnlyItself) {
  using T = TTipoDocumentoFinalizada;
  documentos = {{"Venda - 1ª Via", T::Recibo}, {"Venda - 2ª Via", T::Recibo}};
  falharAposPrimeiro = true;
  Cobrar();
  ASSERT_TRUE(Pagar(1, "50,00"));
  Tecla(Qt::Key_F12);
  ASSERT_TRUE(Aguardar([&] { return finalizadaTela && !montados.isEmpty() && !janela->Aguardando()->isVisible(); }));
  Esperar(60);
  ASSERT_EQ(finalizadaTela->Documentos().size(), 1u);
  EXPECT_EQ(finalizadaTela->TituloDocumento(), QString::fromUtf8("Venda - 1ª Via"));
  EXPECT_TRUE(Disse("Não foi possível gerar as impressões"));
  EXPECT_FALSE(finalizadaTela->ListaDocumentos()->isVisible());
  Tecla(Qt::Key_F1);
  ASSERT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/VENDAPDV"; }));
  EXPECT_EQ(impressos, QStringList{QString::fromUtf8("Venda - 1ª Via")});

  documentos.clear();
  falharAposPrimeiro = false;
  montados.clear();
  // A store-credit line whose documents were not built still offers its tick rows.
  aoMontar = [this](const QString& id) {
    Exec("update venda_forma_pagamento set vfp_classificacao = 5 where vfp_venda_idpk = " + id.toStdString());
  };
  Cobrar();
  ASSERT_TRUE(Pagar(1, "50,00"));
  Tecla(Qt::Key_F12);
  ASSERT_TRUE(Aguardar([&] { return !montados.isEmpty() && !janela->Aguardando()->isVisible(); }));
  Esperar(60);
  EXPECT_TRUE(finalizadaTela->Documentos().empty());
  EXPECT_EQ(finalizadaTela->TituloDocumento(), "Nenhum documento para exibir");
  EXPECT_FALSE(finalizadaTela->ListaDocumentos()->isVisible());
  EXPECT_TRUE(finalizadaTela->OpcoesCrediario()->isVisible());
}

// The preview: the receipt first, the arrows through every document, the menu between the
// receipt and the payment documents, and the store-credit tick boxes (started from the settings)
// deciding what a print sends.
TEST_F(PagamentoTelaTest, TheFinishedSalePreviewsItsDocumentsAndTheTickBoxesDecideWhatPrints) {
  using T = TTipoDocumentoFinalizada;
  documentos = {{"Venda", T::Recibo},
                {"Comprovante Cartão 1 - Via cliente", T::ComprovanteCartao},
                {"Comprovante de Crediário", T::ComprovanteCrediario},
                {"Carne de prestações", T::Carne}};
  parametros["imprimir_comprovante_crediario_aut"] = "S";
  parametros["imprimir_carne_aut"] = "N";
  // The tick rows follow the sale's store-credit line, read once the documents are built.
  aoMontar = [this](const QString& id) {
    Exec("update venda_forma_pagamento set vfp_classificacao = 5 where vfp_venda_idpk = " + id.toStdString());
  };
  Cobrar();
  ASSERT_TRUE(Pagar(1, "50,00"));
  Tecla(Qt::Key_F12);
  ASSERT_TRUE(Aguardar([&] { return finalizadaTela && finalizadaTela->Documentos().size() == 4; }));
  // The wait card stays up while the documents are built and goes once they are.
  EXPECT_TRUE(aguardandoAoMontar);
  EXPECT_FALSE(janela->Aguardando()->isVisible());
  auto* f = finalizadaTela;
  EXPECT_EQ(f->DocIndex(), 0);
  EXPECT_EQ(f->TituloDocumento(), "Venda");
  EXPECT_TRUE(f->Documentos()[0].Pagina->isVisible());
  EXPECT_FALSE(f->Documentos()[1].Pagina->isVisible());
  EXPECT_TRUE(f->ListaDocumentos()->isVisible());
  EXPECT_TRUE(f->MenuDocumentos()->isVisible());
  EXPECT_FALSE(f->BotaoVendaNfce()->isEnabled());
  EXPECT_TRUE(f->BotaoDocumentos()->isEnabled());
  ASSERT_TRUE(f->OpcoesCrediario()->isVisible());
  EXPECT_TRUE(f->MarcaComprovanteCrediario()->isChecked());
  EXPECT_FALSE(f->MarcaCarne()->isChecked());

  f->imgFatAntClick();  // already at the first
  EXPECT_EQ(f->DocIndex(), 0);
  QTest::mouseClick(f->BotaoDocumentos(), Qt::LeftButton);
  EXPECT_EQ(f->DocIndex(), 1);
  EXPECT_TRUE(f->BotaoVendaNfce()->isEnabled());
  EXPECT_FALSE(f->BotaoDocumentos()->isEnabled());
  for (int i = 0; i < 5; ++i) f->imgFatProxClick();  // stops at the last
  EXPECT_EQ(f->DocIndex(), 3);
  EXPECT_EQ(f->TituloDocumento(), "Carne de prestações");
  EXPECT_TRUE(f->Documentos()[3].Pagina->isVisible());
  QTest::mouseClick(f->BotaoVendaNfce(), Qt::LeftButton);
  EXPECT_EQ(f->DocIndex(), 0);

  // The operator ticks the booklet and unticks the store-credit receipt.
  QTest::mouseClick(f->MarcaCarne(), Qt::LeftButton);
  QTest::mouseClick(f->MarcaComprovanteCrediario(), Qt::LeftButton);
  Tecla(Qt::Key_F1);
  ASSERT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/VENDAPDV"; }));
  EXPECT_EQ(impressos.join("/").toStdString(), "Venda|Comprovante Cartão 1 - Via cliente|Carne de prestações");
}

// A debit line taken on a terminal outside the program: the operator types its data. The checks
// stop at the first empty field with its message and write nothing; the network puts its
// acquirer's CNPJ in; the save writes the card movement with what was typed and marks the line
// paid in advance. Abandoning the data drops the line.
// The question closed without "SIM" or "NÃO" (the dialog's third key among them) records nothing and
// opens nothing; the screen takes its keys and taps again.
TEST_F(PagamentoTelaTest, TheManualDataQuestionClosedUnansweredDoesNothing) {
  Cobrar();
  for (int resposta : {0, 3}) {
    ASSERT_TRUE(Pagar(4, "5,00"));
    ASSERT_TRUE(Responder(resposta));
    EXPECT_FALSE(janela->findChild<TFrmCobrancaDadosManual*>()) << resposta;
    EXPECT_EQ(Str("select count(*) from financeiro_movimento_cartao"), "0") << resposta;
  }
  ASSERT_TRUE(Pagar(1, "10,00")) << "the tiles take taps again";
}

TEST_F(PagamentoTelaTest, HandTypedCardDataIsCheckedAndRecordedOnTheLine) {
  kv::payment::RedesCartao() = [] {
    return nlohmann::ordered_json::parse(
        R"([{"label":"BIN","value":"02038232000164"},{"label":"STONE","value":"16501555000157"}])");
  };
  Cobrar();
  ASSERT_TRUE(Pagar(4, "20,00"));
  ASSERT_TRUE(Responder(true));
  auto* m = janela->findChild<TFrmCobrancaDadosManual*>();
  ASSERT_TRUE(m && m->isVisible());
  EXPECT_TRUE(m->vsScrollDadosCartao->isVisible());
  EXPECT_FALSE(m->vsScrollDadosPix->isVisible());
  EXPECT_EQ(m->edtParcelas->text(), "1");
  EXPECT_EQ(m->cbRede->count(), 2);
  EXPECT_EQ(m->cbRede->currentIndex(), -1);
  EXPECT_EQ(m->cbBandeira->count(), 29);

  struct Passo {
    std::function<void()> preencher;
    const char* mensagem;
    QWidget* foco;
  };
  const Passo passos[] = {
      {[] {}, "É necessário preencher uma descrição para a cobrança!", m->edtDescricao},
      {[&] { m->edtDescricao->setText("Débito no terminal"); m->edtParcelas->setText("0"); },
       "É necessário preencher as parcelas da cobrança!", m->edtParcelas},
      {[&] { m->edtParcelas->setText("1"); }, "É necessário preencher o NSU da transação!", m->edtNsu},
      {[&] { m->edtNsu->setText(" 000123 "); }, "É necessário preencher a rede da transação!", m->cbRede},
      {[&] { m->cbRede->setCurrentIndex(1); m->edtCnpjCredenciadora->clear(); },
       "É necessário preencher a bandeira do cartão da transação!", m->cbBandeira},
      {[&] { m->cbBandeira->setCurrentText("ELO"); }, "É necessário preencher o CNPJ da credenciadora da cobrança!",
       m->edtCnpjCredenciadora},
  };
  // "Confirmar" pauses after each click: the next click counts once the button is back.
  const auto confirmar = [&] {
    ASSERT_TRUE(Aguardar([&] { return m->btnConfirmar->isEnabled(); }));
    m->btnConfirmarClick();
  };
  for (const auto& p : passos) {
    p.preencher();
    ASSERT_NO_FATAL_FAILURE(confirmar());
    EXPECT_TRUE(Disse(QString::fromUtf8(p.mensagem))) << p.mensagem;
    EXPECT_TRUE(m->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), p.foco) << p.mensagem;
    EXPECT_EQ(Num("select count(*) from financeiro_movimento_cartao"), 0) << p.mensagem;
  }
  // Choosing the network fills its acquirer's CNPJ; typed punctuation is cleaned on the way in.
  m->cbRede->setCurrentIndex(0);
  EXPECT_EQ(m->edtCnpjCredenciadora->text(), "02038232000164");
  m->edtCnpjCredenciadora->setText("16.501.555/0001-57");
  // Instalments take digits only.
  m->edtParcelas->clear();
  m->edtParcelas->setFocus();
  QTest::keyClicks(m->edtParcelas, "1x2");
  EXPECT_EQ(m->edtParcelas->text(), "12");
  ASSERT_NO_FATAL_FAILURE(confirmar());
  ASSERT_TRUE(Aguardar([&] { return !janela->findChild<TFrmCobrancaDadosManual*>(); }));
  EXPECT_EQ(Str("select fmc_status || '|' || fmc_tipo || '|' || fmc_descricao || '|' || fmc_qtde_parcelas || '|' || "
                "fmc_transacao_nsu || '|' || fmc_transacao_rede || '|' || fmc_transacao_bandeira || '|' || "
                "fmc_transacao_cnpj_credenciador || '|' || fmc_valor || '|' || fmc_origem from financeiro_movimento_cartao")
                .toStdString(),
            "Recebido|1|Débito no terminal|12|000123|BIN|ELO|16501555000157|20.00|1");
  EXPECT_EQ(Str("select vfp_antecipado_status || '|' || vfp_tipo || '|' || case when vfp_antecipado_cartao_idpk = "
                "(select fmc_idpk from financeiro_movimento_cartao) then 'ligada' else 'solta' end from "
                "venda_forma_pagamento where vfp_classificacao = 4"),
            "2|2|ligada");
  auto* card = pagamentoTela->CardsLinhas().back();
  EXPECT_EQ(card->btnCobrar->text(), "RECEBIDO");
  EXPECT_FALSE(card->svgRemover->isVisible());

  // Cancelled data: the line goes and its amount is due again.
  ASSERT_TRUE(Pagar(3, "10,00"));
  ASSERT_TRUE(Responder(true));
  m = janela->findChild<TFrmCobrancaDadosManual*>();
  ASSERT_TRUE(m);
  m->btnCancelarClick();
  ASSERT_TRUE(Aguardar([&] { return !janela->findChild<TFrmCobrancaDadosManual*>(); }));
  EXPECT_EQ(pagamentoTela->CardsLinhas().size(), 1u);
  EXPECT_EQ(Num("select count(*) from venda_forma_pagamento where situacao = 'A' and vfp_classificacao = 3"), 0);
  EXPECT_EQ(pagamentoTela->TextoValorFaltaSobra(), "24,38");
  kv::payment::RedesCartao() = nullptr;
}

// The manual entry's keys: in "Parcelas" Tab and Esc keep their work (only typed non-digits are
// dropped); Enter walks the rows to "Confirmar" and then confirms, saving the charge.
TEST_F(PagamentoTelaTest, EnterConfirmsTheManualEntryAndEscCancelsItFromAnyField) {
  kv::payment::RedesCartao() = [] { return nlohmann::ordered_json::parse(R"([{"label":"BIN","value":"02038232000164"}])"); };
  Cobrar();
  ASSERT_TRUE(Pagar(4, "20,00"));
  ASSERT_TRUE(Responder(true));
  auto* m = janela->findChild<TFrmCobrancaDadosManual*>();
  ASSERT_TRUE(m && m->isVisible());
  m->edtParcelas->setFocus();
  QTest::keyClick(m->edtParcelas, Qt::Key_Tab);
  EXPECT_NE(QApplication::focusWidget(), m->edtParcelas);
  m->edtParcelas->setFocus();
  QTest::keyClick(m->edtParcelas, Qt::Key_Escape);
  ASSERT_TRUE(Aguardar([&] { return !janela->findChild<TFrmCobrancaDadosManual*>(); }));
  EXPECT_EQ(Num("select count(*) from financeiro_movimento_cartao"), 0);

  ASSERT_TRUE(Pagar(4, "20,00"));
  ASSERT_TRUE(Responder(true));
  m = janela->findChild<TFrmCobrancaDadosManual*>();
  ASSERT_TRUE(m && m->isVisible());
  m->edtDescricao->setText("Débito no terminal");
  m->edtNsu->setText("000777");
  m->cbRede->setCurrentIndex(0);
  m->cbBandeira->setCurrentText("VISA");
  m->edtCnpjCredenciadora->setFocus();
  // The server is up but refuses the upload: the line keeps the movement's local id.
  m->ServidorOnline = [] { return true; };
  m->EnviarCobranca = [](const QString&, const QString&) { return QString(); };
  QTest::keyClick(m->edtCnpjCredenciadora, Qt::Key_Return);
  ASSERT_EQ(QApplication::focusWidget(), m->btnConfirmar);
  QTest::keyClick(m->btnConfirmar, Qt::Key_Return);
  ASSERT_TRUE(Aguardar([&] { return !janela->findChild<TFrmCobrancaDadosManual*>(); }));
  EXPECT_EQ(Str("select fmc_transacao_nsu || '|' || fmc_transacao_rede || '|' || fmc_transacao_bandeira from "
                "financeiro_movimento_cartao"),
            "000777|BIN|VISA");
  EXPECT_EQ(pagamentoTela->CardsLinhas().back()->btnCobrar->text(), "RECEBIDO");
  EXPECT_EQ(pagamentoTela->CardsLinhas().back()->Linha.CartaoIdpk, Str("select fmc_idpk from financeiro_movimento_cartao"));
  kv::payment::RedesCartao() = nullptr;
}

// A save that fails tells the operator and keeps the entry open with what was typed, nothing
// written and the line not paid; the panel is 540 x 505 with "Confirmar" inside it.
TEST_F(PagamentoTelaTest, AFailedManualSaveSaysSoAndKeepsTheEntryOpen) {
  kv::payment::RedesCartao() = [] { return nlohmann::ordered_json::parse(R"([{"label":"BIN","value":"02038232000164"}])"); };
  Exec("create exception e_cartao_teste 'falha injetada'");
  Exec("create trigger t_cartao_teste for financeiro_movimento_cartao before insert as begin exception e_cartao_teste; end");
  Cobrar();
  ASSERT_TRUE(Pagar(4, "20,00"));
  ASSERT_TRUE(Responder(true));
  auto* m = janela->findChild<TFrmCobrancaDadosManual*>();
  ASSERT_TRUE(m && m->isVisible());
  EXPECT_EQ(m->Cartao()->size(), QSize(540, 505));
  EXPECT_LE(m->btnConfirmar->geometry().bottom(), m->Cartao()->height());
  m->edtDescricao->setText("Débito no terminal");
  m->edtNsu->setText("000778");
  m->cbRede->setCurrentIndex(0);
  m->cbBandeira->setCurrentText("VISA");
  m->btnConfirmarClick();
  EXPECT_TRUE(Disse(QStringLiteral("Não foi possível gravar os dados da cobrança\r\n")));
  EXPECT_TRUE(m->isVisible());
  EXPECT_FALSE(m->CobrancaPaga());
  EXPECT_EQ(m->edtNsu->text(), "000778");
  EXPECT_EQ(Num("select count(*) from financeiro_movimento_cartao"), 0);
  m->btnCancelarClick();
  kv::payment::RedesCartao() = nullptr;
}

// A PIX movement typed in without its acquirer (the PIX-service line shows the card panel) names the
// installation's PIX service when one is configured, and no acquirer otherwise; a typed one wins.
TEST_F(PagamentoTelaTest, AManualPixWithoutAcquirerNamesTheConfiguredPixServiceOrNone) {
  struct Caso {
    std::function<QString()> configurado;
    const char* digitado;
    const char* gravado;  // "" for NULL
  };
  const Caso casos[] = {
      {nullptr, "", ""},
      {[] { return QString(); }, " ", ""},
      {[] { return QStringLiteral("90.731.542/0001-27"); }, "", "90731542000127"},
      {[] { return QStringLiteral("90731542000127"); }, "64.197.330/0001-05", "64197330000105"},
  };
  for (const Caso& c : casos) {
    kv::payment::CnpjCredenciadoraPixPadrao() = c.configurado;
    kv::payment::TCobrancaManual cobranca;
    cobranca.FinanceiroContaIdpk = "30";
    cobranca.OrigemIdpk = "-1";
    cobranca.Classificacao = 17;
    cobranca.Valor = 10;
    kv::payment::TDadosCobrancaManual d;
    d.CnpjCredenciadoraPix = QString::fromLatin1(c.digitado);
    d.CodigoTransacaoPix = "E00000000202612121500abcdef";
    const auto g = kv::payment::InserirDadosCobranca(*ctx, cobranca, d);
    EXPECT_EQ(g.Tipo, "pix");
    EXPECT_EQ(Str("select coalesce(fmp_cnpj_credenciador, '') from financeiro_movimento_pix where fmp_idpk = " +
                  g.Idpk.toStdString()),
              QString::fromLatin1(c.gravado))
        << c.digitado;
  }
  kv::payment::CnpjCredenciadoraPixPadrao() = nullptr;
}

TEST_F(PagamentoTelaTest, DiscountInPercentWithF10AndTheOtherValues) {
  Cobrar();
  EXPECT_FALSE(pagamentoTela->DescontoEmPercentual());
  pagamentoTela->CampoDesconto()->setFocus();
  pagamentoTela->CampoDesconto()->selectAll();
  QTest::keyClicks(pagamentoTela->CampoDesconto(), "10");
  EXPECT_TRUE(pagamentoTela->BotaoAplicar()->isVisible());
  Tecla(Qt::Key_F10);
  EXPECT_TRUE(pagamentoTela->DescontoEmPercentual());
  pagamentoTela->CampoFrete()->setText("5,00");
  emit pagamentoTela->CampoFrete()->textEdited("5,00");
  ASSERT_TRUE(pagamentoTela->btnAplicarTotalizadorClick());
  // 10 % of 44,38 is 4,44; with 5,00 freight the total is 44,94.
  EXPECT_EQ(pagamentoTela->TextoTotal(), "44,94");
  EXPECT_DOUBLE_EQ(Num("select sum(vei_desconto_valor) from venda_itens"), 4.44);
  EXPECT_DOUBLE_EQ(Num("select sum(vei_frete) from venda_itens"), 5.00);
  EXPECT_FALSE(pagamentoTela->BotaoAplicar()->isVisible());

  // Going back tells the counter the discount changed.
  pagamentoTela->btnVoltarClick();
  ASSERT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/VENDAPDV"; }));
}

// A company with its own shortcut texts sees them in the seller's and the R$/% captions (the seller's
// trimmed), while the keys stay F1 and F10.
// Freight of a thousand or more shows with its thousands point once applied; changing the insurance
// afterwards applies, the freight left as shown.
TEST_F(PagamentoTelaTest, AnOtherValueShownWithAThousandsPointDoesNotBlockTheNextApply) {
  Cobrar();
  pagamentoTela->CampoFrete()->setText("1250,00");
  emit pagamentoTela->CampoFrete()->textEdited("1250,00");
  ASSERT_TRUE(pagamentoTela->btnAplicarTotalizadorClick());
  EXPECT_EQ(pagamentoTela->CampoFrete()->text(), "1.250,00");
  pagamentoTela->CampoSeguro()->setText("3,00");
  emit pagamentoTela->CampoSeguro()->textEdited("3,00");
  EXPECT_TRUE(pagamentoTela->btnAplicarTotalizadorClick());
  EXPECT_FALSE(Disse("Valor de frete inválido!"));
  EXPECT_DOUBLE_EQ(Num("select sum(vei_frete) from venda_itens"), 1250.00);
  EXPECT_DOUBLE_EQ(Num("select sum(vei_seguro) from venda_itens"), 3.00);
  EXPECT_EQ(pagamentoTela->TextoTotal(), "1.297,38");
}

TEST_F(PagamentoTelaTest, TheCaptionsShowTheCompanysOwnShortcutTextsAndTheKeysStay) {
  ajustarAmbiente = [](TAmbienteVendaPagamento& a) {
    a.Atalhos.AtalhoInformarVendedor = " Ctrl+V ";
    a.Atalhos.AtalhoMudarTipoDesconto = "Ctrl+T";
  };
  Cobrar();
  EXPECT_EQ(pagamentoTela->TextoVendedor().toStdString(), "Operadora Ana (Ctrl+V)");
  // Each box is its icon, caption, shortcut text, remove box (customer, while there is one) and arrow,
  // + 10 for the customer and + 5 for the seller; nothing of it is cut.
  const auto partes = [](QPushButton* b) {
    std::vector<QWidget*> r;
    for (int i = 0; i < b->layout()->count(); ++i)
      if (QWidget* w = b->layout()->itemAt(i)->widget(); w && !w->isHidden()) r.push_back(w);
    return r;
  };
  const auto somaPartes = [](const std::vector<QWidget*>& r) {
    int soma = 0;
    for (QWidget* w : r) {
      auto* l = qobject_cast<QLabel*>(w);
      soma += l && l->pixmap().isNull() ? l->fontMetrics().horizontalAdvance(l->text()) : w->width();
      if (l && l->pixmap().isNull()) EXPECT_GE(l->width(), l->fontMetrics().horizontalAdvance(l->text())) << l->text().toStdString();
    }
    return soma;
  };
  for (const bool comCliente : {false, true}) {
    SCOPED_TRACE(comCliente ? "com cliente" : "sem cliente");
    if (comCliente) {
      venda->ClienteNomeDoc = "José da Silva Sauro Pereira";
      pagamentoTela->SetParams(kv::shell::Json{{"acao", "vendedor_alteracao_final_venda"}});
      QApplication::processEvents();
    }
    const auto cliente = partes(pagamentoTela->BotaoCliente());
    ASSERT_EQ(cliente.size(), comCliente ? 5u : 4u);
    EXPECT_EQ(cliente[comCliente ? 3 : 2] == pagamentoTela->BotaoApagarCliente(), comCliente);
    EXPECT_FALSE(qobject_cast<QLabel*>(cliente.back())->pixmap().isNull());  // the arrow, last
    EXPECT_EQ(pagamentoTela->BotaoCliente()->width(), somaPartes(cliente) + 10);
    const auto vendedor = partes(pagamentoTela->BotaoVendedor());
    ASSERT_EQ(vendedor.size(), 4u);
    EXPECT_EQ(pagamentoTela->BotaoVendedor()->width(), somaPartes(vendedor) + 5);
  }
  EXPECT_EQ(pagamentoTela->TextoCliente().toStdString(), "José da Silva Sau... (F8)");
  EXPECT_EQ(pagamentoTela->BotaoTipoDesconto()->text().toStdString(), "R$ (Ctrl+T)");
  Tecla(Qt::Key_F10);
  EXPECT_TRUE(pagamentoTela->DescontoEmPercentual());
  EXPECT_EQ(pagamentoTela->BotaoTipoDesconto()->text().toStdString(), "% (Ctrl+T)");
  Tecla(Qt::Key_F1);
  EXPECT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/VENDEDORSELECIONAR"; }));
}

TEST_F(PagamentoTelaTest, ASaleDeletedUnderTheScreenGoesBackToTheCounter) {
  Cobrar();
  Exec("delete from venda_itens");
  Exec("delete from venda");
  Pagar(1, "44,38");
  ASSERT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/VENDAPDV"; }));
  EXPECT_TRUE(Disse(TextoVendaNaoEncontrada()));
  EXPECT_EQ(Count("venda_forma_pagamento"), 0);
}

// Another device deletes the sale (its synchronisation takes the sale with its items and payment
// lines) while the operator is applying the discount or the other values, is asked for the
// supervisor's password for the discount, or finishes (caught by the checks, or only by the closing
// itself): each time the counter comes back with the message, ready for a new sale, and nothing of
// the discount, the cash posting or the stock is written.
TEST_F(PagamentoTelaTest, ASaleDeletedDuringTheDiscountOrTheFinishGoesBackToTheCounterWritingNothing) {
  parametros["senha_supervisor"] = "4321";
  const auto excluir = [&] {
    const std::string id = venda->VendaIdpk.toStdString();
    Exec("delete from venda_itens where vei_venda_idpk = " + id);
    Exec("delete from venda_forma_pagamento where vfp_venda_idpk = " + id);
    Exec("delete from venda where ven_idpk = " + id);
  };
  const auto digitarDesconto = [&] {
    pagamentoTela->CampoDesconto()->setFocus();
    pagamentoTela->CampoDesconto()->selectAll();
    QTest::keyClicks(pagamentoTela->CampoDesconto(), "5");
  };
  struct Caso {
    const char* nome;
    std::function<void()> antes, depois;  // before and after the sale is deleted
  };
  const Caso casos[] = {
      {"desconto", digitarDesconto, [&] { QTest::keyClick(pagamentoTela->CampoDesconto(), Qt::Key_Return); }},
      {"desconto com senha do supervisor",
       [&] {
         parametros["desconto_venda"] = "S";
         digitarDesconto();
         QTest::keyClick(pagamentoTela->CampoDesconto(), Qt::Key_Return);
         ASSERT_TRUE(SenhaSupervisorAberta());
       },
       [&] {
         QTest::keyClicks(SenhaSupervisorAberta()->edtSenha, "4321");
         QTest::keyClick(SenhaSupervisorAberta()->edtSenha, Qt::Key_Return);
         parametros.remove("desconto_venda");
       }},
      {"frete",
       [&] {
         pagamentoTela->CampoFrete()->setFocus();
         pagamentoTela->CampoFrete()->selectAll();
         QTest::keyClicks(pagamentoTela->CampoFrete(), "7,50");
       },
       [&] { QTest::mouseClick(pagamentoTela->BotaoAplicar(), Qt::LeftButton); }},
      {"finalizar", [&] { ASSERT_TRUE(Pagar(1, "50,00")); }, [&] { Tecla(Qt::Key_F12); }},
      // Deleted after the checks passed, as the closing starts.
      {"fechamento", [&] { ASSERT_TRUE(Pagar(1, "50,00")); },
       [&] {
         janela->Route()->Open("ROUTE/VENDAFINALIZADA",
                               kv::shell::TRouteParams::New(
                                   kv::shell::Json{{"modo", ""}, {"acao", "finalizar_venda"}, {"tipo", "venda"}}));
       }},
  };
  const std::string estoque = Dump("produto_estoque");
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    notificador.avisos.clear();
    Cobrar();
    ASSERT_FALSE(HasFatalFailure());
    c.antes();
    ASSERT_FALSE(HasFatalFailure());
    excluir();
    c.depois();
    ASSERT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/VENDAPDV" && tela->isVisible(); }))
        << janela->Route()->ActiveRoute();
    EXPECT_TRUE(Disse(TextoVendaNaoEncontrada()));
    EXPECT_FALSE(Disse("Venda efetuada"));
    EXPECT_FALSE(SenhaSupervisorAberta());
    EXPECT_EQ(Count("venda"), 0);
    EXPECT_EQ(Count("venda_itens"), 0);
    EXPECT_EQ(Count("venda_forma_pagamento"), 0);
    EXPECT_EQ(Count("financeiro_conta_lancamento"), 0);
    EXPECT_EQ(Dump("produto_estoque"), estoque);
    EXPECT_TRUE(venda->VendaIdpk.isEmpty());
    EXPECT_TRUE(tela->Cards().empty());
  }
  // The counter takes the next sale.
  Ler("7891000100103");
  EXPECT_EQ(tela->Cards().size(), 1u);
  EXPECT_EQ(Count("venda"), 1);
}

// With TEF off, an integrated card tile goes to the card machine even while the machine is signed
// out: a tile without account shows why and opens the machine chooser, a tile with its own account
// adds the line and opens the machine's charge for it.
TEST_F(PagamentoTelaTest, WithoutTefAnIntegratedCardTileGoesToTheCardMachine) {
  Exec("update forma_pagamento set fop_cobranca_integrada = 'S' where fop_classificacao in (3, 4)");
  Exec("update forma_pagamento set fop_financeiro_conta_idpk = null where fop_classificacao = 4");
  std::vector<TPedidoCobranca> pedidos;
  CobrancasIntegradas().Pos = [&](QWidget*, const TPedidoCobranca& p, std::function<void(const TResultadoCobranca&)>) {
    pedidos.push_back(p);
  };
  Cobrar();
  auto* debito = pagamentoTela->CardForma(4);
  ASSERT_TRUE(debito);
  EXPECT_TRUE(debito->isEnabled());
  auto* aviso = debito->findChild<QLabel*>(QStringLiteral("ImgAviso"));
  ASSERT_TRUE(aviso);
  EXPECT_EQ(aviso->toolTip(), "Não é possível gerar cobrança POS/TEF sem maquininha ativada no PDV!\r\n\r\nPrimeiro ative a "
                             "maquininha nas configurações do PDV.");
  QTest::mouseClick(debito, Qt::LeftButton, {}, QPoint(debito->width() / 2, debito->height() / 2));
  ASSERT_TRUE(Aguardar([&] { return pagamentoTela->ContaPadrao() && pagamentoTela->ContaPadrao()->isVisible(); }));
  EXPECT_FALSE(Disse("As cobranças integradas"));
  EXPECT_TRUE(pagamentoTela->CardsLinhas().empty());
  EXPECT_TRUE(pedidos.empty());
  pagamentoTela->ContaPadrao()->btnVoltarClick();
  ASSERT_TRUE(Aguardar([&] { return !pagamentoTela->ContaPadrao(); }));

  auto* credito = pagamentoTela->CardForma(3);
  ASSERT_TRUE(credito);
  EXPECT_TRUE(credito->isEnabled());
  ASSERT_TRUE(Pagar(3, "10,00"));
  ASSERT_EQ(pedidos.size(), 1u);
  EXPECT_EQ(pedidos[0].Classificacao, 3);
  EXPECT_EQ(pedidos[0].ContaIdpk, "20");
  EXPECT_DOUBLE_EQ(pedidos[0].Valor, 10.0);
  EXPECT_EQ(pagamentoTela->CardsLinhas().back()->btnCobrar->text(), "COBRAR");
  CobrancasIntegradas().Pos = nullptr;
}

// A PIX QR tile is offered once the program registered its charge: adding the line opens the charge
// with the line's amount; left unpaid, the line keeps the charge for its "COBRAR", which passes it
// back; paid, the line reads "RECEBIDO" with the movement.
TEST_F(PagamentoTelaTest, AnIntegratedPixTileOpensItsChargeAndThePaidLineIsReceived) {
  Exec("update forma_pagamento set fop_cobranca_integrada = 'S' where fop_classificacao = 17");
  contaPix = "3";
  std::vector<TPedidoCobranca> pedidos;
  std::function<void(const TResultadoCobranca&)> fechar;
  CobrancasIntegradas().Pix = [&](QWidget*, const TPedidoCobranca& p, std::function<void(const TResultadoCobranca&)> f) {
    pedidos.push_back(p);
    fechar = std::move(f);
  };
  Cobrar();
  auto* pix = pagamentoTela->CardForma(17);
  ASSERT_TRUE(pix);
  EXPECT_TRUE(pix->isEnabled());
  ASSERT_TRUE(Pagar(17, "44,38"));
  ASSERT_EQ(pedidos.size(), 1u);
  EXPECT_EQ(pedidos[0].Classificacao, 17);
  EXPECT_DOUBLE_EQ(pedidos[0].Valor, 44.38);
  EXPECT_EQ(pedidos[0].OrigemIdpk, venda->VendaIdpk);
  EXPECT_FALSE(pedidos[0].VendaFormaPgtoIdpk.isEmpty());
  EXPECT_TRUE(pedidos[0].PixIdpk.isEmpty());
  auto* linha = pagamentoTela->CardsLinhas().back();
  fechar({false, "", "", "5001"});
  EXPECT_EQ(linha->btnCobrar->text(), "COBRAR");
  EXPECT_TRUE(linha->btnCobrar->isEnabled());
  QTest::mouseClick(linha->btnCobrar, Qt::LeftButton);
  ASSERT_EQ(pedidos.size(), 2u);
  EXPECT_EQ(pedidos[1].PixIdpk, "5001");
  QTest::mouseClick(linha->btnCobrar, Qt::LeftButton);  // one charge at a time
  EXPECT_EQ(pedidos.size(), 2u);
  fechar({true, "5001", "pix", "5001"});
  EXPECT_EQ(linha->btnCobrar->text(), "RECEBIDO");
  EXPECT_FALSE(linha->btnCobrar->isEnabled());
  EXPECT_EQ(linha->Linha.PixIdpk, "5001");
  CobrancasIntegradas().Pix = nullptr;
}

// The charge the server made for a line is still the line's after leaving the screen and coming
// back: its "COBRAR" passes it again, so the charge screen asks for it rather than making a second.
TEST_F(PagamentoTelaTest, AnUnpaidPixLineLoadedAgainPassesItsChargeToCobrar) {
  Exec("update forma_pagamento set fop_cobranca_integrada = 'S' where fop_classificacao = 17");
  contaPix = "3";
  std::vector<TPedidoCobranca> pedidos;
  std::function<void(const TResultadoCobranca&)> fechar;
  CobrancasIntegradas().Pix = [&](QWidget*, const TPedidoCobranca& p, std::function<void(const TResultadoCobranca&)> f) {
    pedidos.push_back(p);
    fechar = std::move(f);
  };
  Cobrar();
  ASSERT_TRUE(Pagar(17, "44,38"));
  ASSERT_EQ(pedidos.size(), 1u);
  // What the charge screen stores when the server made the charge: the line's link only.
  Exec("update venda_forma_pagamento set vfp_antecipado_pix_idpk = 5001 where vfp_idpk = " +
       pedidos[0].VendaFormaPgtoIdpk.toStdString());
  fechar({false, "", "", "5001"});
  pagamentoTela->btnVoltarClick();
  ASSERT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/VENDAPDV"; }));
  Esperar(110);
  Tecla(Qt::Key_F3);
  ASSERT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/VENDAPAGAMENTO" && pagamentoTela->isVisible(); }));
  Esperar(80);
  ASSERT_EQ(pagamentoTela->CardsLinhas().size(), 1u);
  auto* linha = pagamentoTela->CardsLinhas().back();
  EXPECT_EQ(linha->btnCobrar->text(), "COBRAR");
  QTest::mouseClick(linha->btnCobrar, Qt::LeftButton);
  ASSERT_EQ(pedidos.size(), 2u);
  EXPECT_EQ(pedidos[1].PixIdpk, "5001");
  fechar({false, "", "", "5001"});
  CobrancasIntegradas().Pix = nullptr;
}

// With TEF and a card machine both set up, a card line asks "TEF" or "POS" (closing the dialog takes
// the machine); with the machine signed in, a PIX QR line asks "TELA" or "POS" (closing keeps the
// screen). Each answer opens that device's charge for the line.
TEST_F(PagamentoTelaTest, WithTefAndACardMachineTheOperatorChoosesWhereToCharge) {
  Exec("update forma_pagamento set fop_cobranca_integrada = 'S' where fop_classificacao in (3, 17)");
  contaPix = "3";
  bancoPos = "1";
  tefAtivo = true;
  parametros["usa_tef"] = "S";
  posAtivo = true;
  std::vector<QString> perguntas, abertas;
  std::deque<int> respostas = {1, 0, 2, 0, 1};
  CobrancasIntegradas().Escolher = [&](QWidget*, const QString& t, const QString& a, const QString& b) {
    perguntas.push_back(t + " " + a + "/" + b);
    const int r = respostas.front();
    respostas.pop_front();
    return r;
  };
  std::function<void(const TResultadoCobranca&)> fechar;
  CobrancasIntegradas().Pos = [&](QWidget*, const TPedidoCobranca& p, std::function<void(const TResultadoCobranca&)> f) {
    abertas.push_back("POS " + QString::number(p.Classificacao) + " " + QString::number(p.Valor, 'f', 2));
    fechar = std::move(f);
  };
  CobrancasIntegradas().Pix = [&](QWidget*, const TPedidoCobranca& p, std::function<void(const TResultadoCobranca&)> f) {
    abertas.push_back("PIX " + QString::number(p.Valor, 'f', 2));
    fechar = std::move(f);
  };
  TFechouCobrancaTef fecharTef;
  CobrancaTefPagamento() = [&](QWidget* tela, const TLinhaPagamento& l, const QString&, double valor,
                               TFechouCobrancaTef f) -> QWidget* {
    abertas.push_back("TEF " + QString::number(l.Classificacao) + " " + QString::number(valor, 'f', 2));
    fecharTef = std::move(f);
    return new QWidget(tela);
  };
  Cobrar();
  ASSERT_TRUE(Pagar(3, "10,00"));  // "TEF"
  fecharTef(false, {}, {}, {});    // not charged: the line stays, waiting with its "COBRAR"
  ASSERT_EQ(pagamentoTela->CardsLinhas().size(), 1u);
  EXPECT_EQ(pagamentoTela->CardsLinhas().back()->btnCobrar->text(), "COBRAR");
  EXPECT_TRUE(pagamentoTela->CardsLinhas().back()->btnCobrar->isVisible());
  QTest::mouseClick(pagamentoTela->CardsLinhas().back()->svgRemover, Qt::LeftButton);
  ASSERT_TRUE(Aguardar([&] { return pagamentoTela->CardsLinhas().empty(); }));
  ASSERT_TRUE(Pagar(3, "11,00"));  // closed unanswered: the card machine
  fechar({false, "", "", ""});
  ASSERT_TRUE(Pagar(17, "5,00"));  // "POS"
  fechar({false, "", "", ""});
  ASSERT_TRUE(Pagar(17, "6,00"));  // closed unanswered: on screen
  fechar({true, "77", "pix", "77"});
  EXPECT_EQ(pagamentoTela->CardsLinhas().back()->btnCobrar->text(), "RECEBIDO");
  const QString tefPos = QString::fromUtf8(kPerguntaTefPos) + " TEF/POS";
  const QString telaPos = QString::fromUtf8(kPerguntaTelaPos) + " TELA/POS";
  EXPECT_EQ(perguntas, (std::vector<QString>{tefPos, tefPos, telaPos, telaPos}));
  EXPECT_EQ(abertas, (std::vector<QString>{"TEF 3 10.00", "POS 3 11.00", "POS 17 5.00", "PIX 6.00"}));

  // Without a card machine set up, TEF takes the card line unasked.
  bancoPos.clear();
  pagamentoTela->ExibirFormasDePagamento();
  ASSERT_TRUE(Pagar(3, "12,00"));
  EXPECT_EQ(perguntas.size(), 4u);
  EXPECT_EQ(abertas.back(), "TEF 3 12.00");
  fecharTef(true, "900", "cartao", {});
  EXPECT_EQ(pagamentoTela->CardsLinhas().back()->btnCobrar->text(), "RECEBIDO");

  // The setting "usa_tef" decides, not whether the terminal has started: not "S", the card line goes
  // to the card machine with TEF running (the form given an account: with TEF running and none, the
  // tile only warns).
  parametros["usa_tef"] = "N";
  Exec("update forma_pagamento set fop_financeiro_conta_idpk = 3 where fop_classificacao = 3");
  pagamentoTela->ExibirFormasDePagamento();
  ASSERT_TRUE(Pagar(3, "1,00"));
  EXPECT_EQ(perguntas.size(), 4u);
  EXPECT_EQ(abertas.back(), "POS 3 1.00");
  fechar({false, "", "", ""});
  CobrancasIntegradas() = {};
  CobrancaTefPagamento() = nullptr;
}

// The charge's up-front refusals: without internet no line is charged, TEF included, and the line
// waits with its "COBRAR"; a line no device takes says so; with the internet back "COBRAR" charges it.
TEST_F(PagamentoTelaTest, AChargeIsRefusedUpFrontWithoutInternetOrWithoutADevice) {
  verificarInternet = true;
  internet = false;
  Exec("update forma_pagamento set fop_cobranca_integrada = 'S' where fop_classificacao in (3, 17)");
  contaPix = "3";
  tefAtivo = true;
  parametros["usa_tef"] = "S";
  int abertas = 0;
  std::function<void(const TResultadoCobranca&)> fechar;
  CobrancasIntegradas().Pix = [&](QWidget*, const TPedidoCobranca&, std::function<void(const TResultadoCobranca&)> f) {
    ++abertas;
    fechar = std::move(f);
  };
  CobrancaTefPagamento() = [&](QWidget* tela, const TLinhaPagamento&, const QString&, double, TFechouCobrancaTef) -> QWidget* {
    ++abertas;
    return new QWidget(tela);
  };
  const char* semInternet = "Não é possível gerar cobrança POS/PIX sem conexão com a internet!";
  Cobrar();
  for (int classificacao : {3, 17}) {
    SCOPED_TRACE(classificacao);
    notificador.avisos.clear();
    ASSERT_TRUE(Pagar(classificacao, "10,00"));
    ASSERT_TRUE(Aguardar([&] { return Disse(semInternet); }));
    EXPECT_EQ(abertas, 0);
    EXPECT_EQ(pagamentoTela->CardsLinhas().back()->btnCobrar->text(), "COBRAR");
  }
  // The PIX line's "COBRAR" with the internet back.
  internet = true;
  auto* pix = pagamentoTela->CardsLinhas().back();
  pix->btnCobrar->click();
  ASSERT_TRUE(Aguardar([&] { return abertas == 1; }));
  fechar({false, "", "", ""});
  // Its device gone (no PIX service registered any more): refused as a form without integration.
  CobrancasIntegradas().Pix = nullptr;
  notificador.avisos.clear();
  pix->btnCobrar->click();
  ASSERT_TRUE(Aguardar([&] { return Disse("Forma de pagamento cadastrada sem integração!"); }));
  EXPECT_EQ(abertas, 1);
  CobrancasIntegradas() = {};
  CobrancaTefPagamento() = nullptr;
}

// After each kind of charge closes, declined or approved, the payment screen's keys work without a
// tap: something of the screen holds the keyboard, and F12 finishes the sale once it is paid.
TEST_F(PagamentoTelaTest, AfterAChargeClosesTheScreensKeysWorkWithoutATap) {
  Exec("update forma_pagamento set fop_cobranca_integrada = 'S' where fop_classificacao in (3, 17)");
  contaPix = "3";
  // The overlays as the real ones behave: on the window's layer, holding the keyboard while open.
  QPointer<QWidget> aberta;
  const auto abrir = [&] {
    auto* o = new QWidget(janela->CamadaSobreposicao());
    o->setGeometry(janela->CamadaSobreposicao()->rect());
    auto* campo = new QLineEdit(o);
    o->show();
    o->raise();
    campo->setFocus();
    aberta = o;
    return o;
  };
  std::function<void(const TResultadoCobranca&)> fechar;
  const TAbrirCobranca abrirCobranca = [&](QWidget*, const TPedidoCobranca&, std::function<void(const TResultadoCobranca&)> f) {
    abrir();
    fechar = std::move(f);
  };
  CobrancasIntegradas().Pix = abrirCobranca;
  CobrancasIntegradas().Pos = abrirCobranca;
  TFechouCobrancaTef fecharTef;
  CobrancaTefPagamento() = [&](QWidget*, const TLinhaPagamento&, const QString&, double, TFechouCobrancaTef f) -> QWidget* {
    fecharTef = std::move(f);
    return abrir();
  };
  const auto naTela = [&] {
    QWidget* foco = QApplication::focusWidget();
    return foco && (foco == pagamentoTela || pagamentoTela->isAncestorOf(foco));
  };
  const auto tecla = [&](int k) {
    QWidget* alvo = QApplication::focusWidget() ? QApplication::focusWidget() : janela.get();
    QTest::keyClick(alvo, static_cast<Qt::Key>(k));
    QApplication::processEvents();
  };
  const struct {
    const char* nome;
    int classificacao;
    bool tef, pos;
  } tipos[] = {{"PIX", 17, false, false}, {"TEF", 3, true, false}};  // the card machine closes as PIX does
  for (const auto& t : tipos) {
    SCOPED_TRACE(t.nome);
    tefAtivo = t.tef;
    parametros["usa_tef"] = t.tef ? "S" : "N";
    posAtivo = t.pos;
    bancoPos = t.pos ? "1" : "";
    Cobrar();
    const auto fecharCobranca = [&](bool paga) {
      ASSERT_TRUE(aberta);
      aberta->hide();
      // The stand-ins record no movement: the paid line is left as if none were pending on it.
      if (paga)
        Exec("update venda_forma_pagamento set vfp_cobranca_integrada = 'N' where vfp_venda_idpk = " +
             venda->VendaIdpk.toStdString());
      if (t.tef)
        fecharTef(paga, paga ? "900" : "", "cartao", {});
      else
        fechar({paga, paga ? "900" : "", t.classificacao == 17 ? "pix" : "cartao", ""});
      delete aberta;
    };
    // Declined: the screen takes the keyboard back and the line waits with its "COBRAR".
    ASSERT_TRUE(Pagar(t.classificacao, "44,38"));
    fecharCobranca(false);
    ASSERT_TRUE(Aguardar(naTela)) << "recusada";
    ASSERT_EQ(pagamentoTela->CardsLinhas().back()->btnCobrar->text(), "COBRAR");
    // Charged again by keys alone: Tab reaches the line's "COBRAR" (and its remove icon) and Space presses it.
    QWidget* cobrar = pagamentoTela->CardsLinhas().back()->btnCobrar;
    QWidget* remover = pagamentoTela->CardsLinhas().back()->svgRemover;
    bool viuRemover = false;
    for (int i = 0; i < 40 && QApplication::focusWidget() != cobrar; ++i) {
      tecla(Qt::Key_Tab);
      viuRemover = viuRemover || QApplication::focusWidget() == remover;
    }
    ASSERT_EQ(QApplication::focusWidget(), cobrar);
    for (int i = 0; i < 40 && !viuRemover; ++i) {
      tecla(Qt::Key_Tab);
      viuRemover = QApplication::focusWidget() == remover;
    }
    EXPECT_TRUE(viuRemover);
    for (int i = 0; i < 40 && QApplication::focusWidget() != cobrar; ++i) tecla(Qt::Key_Backtab);
    ASSERT_EQ(QApplication::focusWidget(), cobrar);
    tecla(Qt::Key_Space);
    ASSERT_TRUE(Aguardar([&] { return bool(aberta); })) << "cobrar de novo";
    fecharCobranca(true);
    ASSERT_TRUE(Aguardar(naTela)) << "aprovada";
    EXPECT_TRUE(pagamentoTela->TextoFaltaSobra().isEmpty());
    tecla(Qt::Key_F12);
    ASSERT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/VENDAFINALIZADA"; }));
    Esperar(80);
    tecla(Qt::Key_Return);
    ASSERT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/VENDAPDV"; }));
    Esperar(80);
  }
  CobrancasIntegradas() = {};
  CobrancaTefPagamento() = nullptr;
}

TEST_F(PagamentoTelaTest, InstalmentPlanFromTheStoreCreditTile) {
  Cobrar();
  ClienteNaVenda();
  ASSERT_TRUE(Pagar(5, "44,38"));
  ASSERT_TRUE(Aguardar([&] { return pagamentoTela->Parcelas() && pagamentoTela->Parcelas()->isVisible(); }));
  auto* plano = pagamentoTela->Parcelas();
  EXPECT_EQ(plano->Titulo(), "Geração do Crediário");
  // The amount as the plan shows it; a double tap on "Confirmar" refuses once.
  const auto rotulos = plano->findChildren<QLabel*>();
  EXPECT_TRUE(std::any_of(rotulos.begin(), rotulos.end(), [](QLabel* l) { return l->text() == "R$44,38"; }));
  QPushButton* confirmar = nullptr;
  for (auto* b : plano->findChildren<QPushButton*>())
    if (b->text().startsWith("Confirmar")) confirmar = b;
  ASSERT_TRUE(confirmar);
  notificador.avisos.clear();
  confirmar->click();
  confirmar->click();
  EXPECT_EQ(std::count_if(notificador.avisos.begin(), notificador.avisos.end(),
                          [](const auto& a) { return a.texto.contains("É necessário gerar as parcelas"); }),
            1);
  plano->CampoQuantidade()->setText("3");
  plano->btnGerarParcelasClick();
  ASSERT_EQ(plano->Parcelas().size(), 3u);
  EXPECT_DOUBLE_EQ(plano->Parcelas()[2].Valor, 14.80);
  // An instalment amount that does not read as more than 0 is not taken, without a word: the field
  // shows the saved amount again and the plan stays as it was, also when the operator confirms with
  // it still typed.
  for (const char* c : {"10,,5", "12,345", "1.000", "99999999999999", "0", "abc"}) {
    notificador.avisos.clear();
    plano->Linhas()[0]->edtValor->setText(QString::fromUtf8(c));
    plano->SalvarValorParcela(1);
    EXPECT_TRUE(notificador.avisos.empty()) << c;
    EXPECT_EQ(plano->Linhas()[0]->edtValor->text(), "14,79") << c;
    EXPECT_DOUBLE_EQ(plano->Parcelas()[0].Valor, 14.79) << c;
    EXPECT_TRUE(pagamentoTela->Parcelas()) << c;
  }
  EXPECT_EQ(Count("venda_forma_pagamento_parcela"), 0);
  plano->btnConfirmarClick();
  ASSERT_TRUE(Aguardar([&] { return !pagamentoTela->Parcelas(); }));
  EXPECT_EQ(Count("venda_forma_pagamento_parcela"), 3);
  EXPECT_EQ(pagamentoTela->CardsLinhas().back()->txtQtdeParcelas->text(), "3 Parcelas");
  EXPECT_TRUE(venda->ExisteCrediario);
}

// A generated share shows as typed, without thousands points; a value saved or spread over the later
// rows shows as money.
TEST_F(PagamentoTelaTest, AGeneratedShareShowsWithoutThousandsPoints) {
  TFrmVendaParcelasGerar plano(*ctx, *venda, kv::core::TAtalhosGerais{}, kv::core::TAtalhosVenda{}, janela.get());
  plano.GerarParcelas(QStringLiteral("-1"), 5, 2469.12);
  plano.CampoQuantidade()->setText("2");
  plano.btnGerarParcelasClick();
  ASSERT_EQ(plano.Linhas().size(), 2u);
  EXPECT_EQ(plano.Linhas()[0]->edtValor->text(), "1234,56");
  EXPECT_EQ(plano.Linhas()[1]->edtValor->text(), "1234,56");
  plano.Linhas()[0]->edtValor->setText("1000");
  ASSERT_TRUE(plano.SalvarValorParcela(1));
  EXPECT_EQ(plano.Linhas()[0]->edtValor->text(), "1.000,00");
  EXPECT_EQ(plano.Linhas()[1]->edtValor->text(), "1.469,12");
}

// An instalment row's save and discard icons: they show while a field holds an edit; discarding
// puts the saved figure back; saving a day count moves the due date; saving a value spreads the
// rest over the later rows; a value field left empty takes its saved value back. The customer
// button reads as changing the customer given.
TEST_F(PagamentoTelaTest, AnInstalmentRowsIconsSaveOrDiscardItsEdit) {
  Cobrar();
  Exec("insert into pessoa (pes_idpk, pes_empresa_idpk, pes_nome_razaosocial) values (500, 1, 'José')");
  Exec("insert into cliente (cli_idpk, cli_empresa_idpk, cli_pessoa_idpk) values (500, 1, 500)");
  Exec("update venda set ven_cliente_idpk = 500");
  ASSERT_TRUE(Pagar(5, "44,38"));
  ASSERT_TRUE(Aguardar([&] { return pagamentoTela->Parcelas() && pagamentoTela->Parcelas()->isVisible(); }));
  auto* plano = pagamentoTela->Parcelas();
  EXPECT_EQ(plano->findChild<QPushButton*>("btnInformarCliente")->property("estilo").toString(), "BtnEditar");
  plano->CampoQuantidade()->setText("3");
  plano->btnGerarParcelasClick();
  ASSERT_EQ(plano->Linhas().size(), 3u);
  auto* linha = plano->Linhas()[0];
  EXPECT_EQ(linha->height(), 40);
  EXPECT_FALSE(linha->lyBotoesValor.Ly->isVisibleTo(linha));

  linha->edtValor->setFocus();
  linha->edtValor->selectAll();
  QTest::keyClicks(linha->edtValor, "20");
  EXPECT_TRUE(linha->lyBotoesValor.Ly->isVisibleTo(linha));
  linha->lyBotoesValor.Descartar->click();
  EXPECT_EQ(linha->edtValor->text(), "14,79");
  EXPECT_FALSE(linha->lyBotoesValor.Ly->isVisibleTo(linha));

  linha->edtDias->setFocus();
  linha->edtDias->selectAll();
  QTest::keyClicks(linha->edtDias, "45");
  EXPECT_TRUE(linha->lyBotoesDias.Ly->isVisibleTo(linha));
  linha->lyBotoesDias.Salvar->click();
  EXPECT_EQ(plano->Parcelas()[0].Dias, 45);
  EXPECT_EQ(linha->dtDataVencimento->date(), relogio.Hoje().addDays(45));
  EXPECT_FALSE(linha->lyBotoesDias.Ly->isVisibleTo(linha));

  linha->edtValor->setFocus();
  linha->edtValor->selectAll();
  QTest::keyClicks(linha->edtValor, "20");
  linha->lyBotoesValor.Salvar->click();
  EXPECT_EQ(plano->Linhas()[1]->edtValor->text(), "12,19");
  EXPECT_EQ(plano->Linhas()[2]->edtValor->text(), "12,19");
  EXPECT_TRUE(plano->TextoFaltaSobra().isEmpty());

  auto* segunda = plano->Linhas()[1];
  segunda->edtValor->setFocus();
  segunda->edtValor->clear();
  plano->CampoQuantidade()->setFocus();  // leaving it empty
  EXPECT_EQ(segunda->edtValor->text(), "12,19");
  plano->btnCancelarClick();
  ASSERT_TRUE(Aguardar([&] { return !pagamentoTela->Parcelas(); }));
}

TEST_F(PagamentoTelaTest, CancellingThePlanDropsItsLine) {
  Cobrar();
  Exec("insert into pessoa (pes_idpk, pes_empresa_idpk, pes_nome_razaosocial) values (500, 1, 'José')");
  Exec("insert into cliente (cli_idpk, cli_empresa_idpk, cli_pessoa_idpk) values (500, 1, 500)");
  Exec("update venda set ven_cliente_idpk = 500");
  ASSERT_TRUE(Pagar(5, "20,00"));
  ASSERT_TRUE(Aguardar([&] { return pagamentoTela->Parcelas() && pagamentoTela->Parcelas()->isVisible(); }));
  pagamentoTela->Parcelas()->btnCancelarClick();
  ASSERT_TRUE(Aguardar([&] { return !pagamentoTela->Parcelas(); }));
  EXPECT_TRUE(pagamentoTela->CardsLinhas().empty());
  EXPECT_EQ(Count("venda_forma_pagamento"), 0);
  EXPECT_EQ(pagamentoTela->TextoValorFaltaSobra(), "44,38");
}

// The plan's "Cliente" hides the plan and opens the customer screen. Back from it without a change, the
// plan shows again with its line; back with a customer whose price table changes the prices, the plan is
// dropped with its line (no store-credit line is left without instalments) and the counter comes back.
TEST_F(PagamentoTelaTest, AnOpenPlanIsCancelledWhenThePricesChangedUnderIt) {
  Tabela(7, 1, 10);
  Exec("insert into pessoa (pes_idpk, pes_empresa_idpk, pes_nome_razaosocial, pes_cnpj_cpf) values (500, 1, "
       "'José da Silva', '52998224725')");
  Exec("insert into cliente (cli_idpk, cli_empresa_idpk, cli_pessoa_idpk, cli_tabela_preco_idpk) values (500, 1, 500, 7)");
  Cobrar();
  ASSERT_TRUE(Pagar(5, "20,00"));
  ASSERT_EQ(Count("venda_forma_pagamento"), 1);
  const auto abrirClienteDoPlano = [&] {
    QPointer<TFrmVendaParcelasGerar> plano = pagamentoTela->Parcelas();
    ASSERT_TRUE(Aguardar([&] { return plano && plano->isVisible(); }));
    QPushButton* botao = nullptr;
    for (auto* b : plano->findChildren<QPushButton*>())
      if (b->text().startsWith(QStringLiteral("Cliente"))) botao = b;
    ASSERT_TRUE(botao);
    Esperar(110);  // past the button's double-tap guard
    ASSERT_TRUE(Aguardar([&] { return botao->isEnabled(); }));
    QTest::mouseClick(botao, Qt::LeftButton);
    ASSERT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/CLIENTEBUSCA" && clienteTela &&
                                      clienteTela->isVisible(); }));
    EXPECT_FALSE(plano->isVisible());
    Esperar(30);
  };
  // Back without a customer: the plan shows again and its line stays.
  abrirClienteDoPlano();
  if (HasFatalFailure()) return;
  clienteTela->Cancelar();
  ASSERT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/VENDAPAGAMENTO"; }));
  ASSERT_TRUE(Aguardar([&] { return pagamentoTela->Parcelas() && pagamentoTela->Parcelas()->isVisible(); }));
  EXPECT_EQ(Count("venda_forma_pagamento"), 1);
  // The customer with a price table: the items are priced again while the plan is hidden.
  abrirClienteDoPlano();
  if (HasFatalFailure()) return;
  clienteTela->edtCliente->setFocus();
  clienteTela->edtCliente->setText(QStringLiteral("52998224725"));
  QTest::keyClick(clienteTela->edtCliente, Qt::Key_Return);
  ASSERT_TRUE(Aguardar([&] { return clienteTela->ModoDados(); }));
  QTest::mouseClick(clienteTela->btnConfirmar, Qt::LeftButton);
  ASSERT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/VENDAPDV" && tela->isVisible(); }));
  EXPECT_TRUE(Disse("Tabela de preço atualizada!"));
  EXPECT_TRUE(Aguardar([&] { return !pagamentoTela->Parcelas(); }));
  EXPECT_EQ(Count("venda_forma_pagamento"), 0);
  EXPECT_EQ(Count("venda_forma_pagamento_parcela"), 0);
  EXPECT_EQ(venda->TabelaPrecoIdpk, "7");
  // Back at the payment screen the sale has no payment line to list.
  Tecla(Qt::Key_F3);
  ASSERT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/VENDAPAGAMENTO" && pagamentoTela->isVisible(); }));
  Esperar(80);
  EXPECT_TRUE(pagamentoTela->CardsLinhas().empty());
}

// "Finalizar e Emitir NFC-e": when the check for charges still unpaid cannot be made, the failure is
// logged and the emission goes on (the sale paid in full is still required).
TEST_F(PagamentoTelaTest, AFailedUnpaidChargeCheckDoesNotStopTheEmission) {
  auto& nfce = EmissaoNfcePagamento();
  const TEmissaoNfcePagamento antes = nfce;
  QStringList emitidas;
  nfce.Disponivel = [] { return true; };
  nfce.EmitirNfce = [&](const QString& vendaIdpk, const QString&, std::function<void(const QString&)> fechou) {
    emitidas << vendaIdpk;
    fechou(QString());
  };
  certificadoPronto = true;
  Cobrar();
  ASSERT_TRUE(Pagar(1, "44,38"));
  // The charges' table loses a column the check reads: the check's query fails.
  Exec("alter table financeiro_movimento_pix drop fmp_status");
  ASSERT_ANY_THROW(TVenda::ExisteCobrancaPendenteVenda(*ctx, venda->VendaIdpk));
  pagamentoTela->btnEmitirNfceClick();
  EXPECT_EQ(emitidas, QStringList{venda->VendaIdpk});
  EXPECT_FALSE(Disse("Não é possivel finalizar a venda sem ter recebido o pagamento!"));
  nfce = antes;
}

// A user whose sales permission is blocked sees no finish button, and F12 does nothing.
TEST_F(PagamentoTelaTest, ABlockedSalesPermissionHidesTheFinishAndF12DoesNothing) {
  kv::core::TPermissoesUsuario p;
  p.VendasPedidos = kv::core::tpBloqueado;
  permissoes = p;
  Cobrar();
  ASSERT_TRUE(Pagar(1, "44,38"));
  EXPECT_FALSE(pagamentoTela->BotaoFinalizar()->isVisibleTo(pagamentoTela));
  Tecla(Qt::Key_F12);
  Esperar(150);
  EXPECT_EQ(janela->Route()->ActiveRoute(), "ROUTE/VENDAPAGAMENTO");
  EXPECT_NE(Str("select ven_status from venda where ven_idpk = " + venda->VendaIdpk.toStdString()), "Finalizada");
}

// A second tap within 100 ms of the first does nothing; one after it acts again.
TEST_F(PagamentoTelaTest, ADoubleTapActsOnce) {
  Cobrar();
  const QString semPagar = "Não é possivel finalizar a venda sem ter todo o valor pago!";
  pagamentoTela->btnFinalizarVendaClick();
  pagamentoTela->btnFinalizarVendaClick();
  EXPECT_EQ(Vezes(semPagar), 1);
  venda->ExisteValeCredito = true;
  const QString comVale = "existe vale-crédito gerado na venda";
  pagamentoTela->rcClienteClick();
  pagamentoTela->rcClienteClick();
  EXPECT_EQ(Vezes(comVale), 1);
  // "Finalizar e Emitir NFC-e" refused (no emission in this build): said once for two quick taps.
  const QString semNfce = "A emissão da NFC-e ainda não faz parte desta versão";
  pagamentoTela->btnEmitirNfceClick();
  pagamentoTela->btnEmitirNfceClick();
  EXPECT_EQ(Vezes(semNfce), 1);
  Esperar(120);
  pagamentoTela->btnFinalizarVendaClick();
  pagamentoTela->rcClienteClick();
  pagamentoTela->btnEmitirNfceClick();
  EXPECT_EQ(Vezes(semPagar), 2);
  EXPECT_EQ(Vezes(comVale), 2);
  EXPECT_EQ(Vezes(semNfce), 2);
  venda->ExisteValeCredito = false;
}

// The customer cannot be set or changed with a voucher on the sale, nor with a price table and an
// advance payment or a store-credit plan; the screen stays.
TEST_F(PagamentoTelaTest, TheCustomerTapIsRefusedWithAVoucherOrAPriceTableAndAPaymentMade) {
  Cobrar();
  Exec("insert into pessoa (pes_idpk, pes_empresa_idpk, pes_nome_razaosocial, pes_cnpj_cpf) values (500, 1, "
       "'José da Silva', '52998224725')");
  Exec("insert into cliente (cli_idpk, cli_empresa_idpk, cli_pessoa_idpk) values (500, 1, 500)");
  Exec("update venda set ven_cliente_idpk = 500");
  venda->ClienteIdpk = "500";
  ASSERT_TRUE(Pagar(5, "44,38"));
  ASSERT_TRUE(Aguardar([&] { return pagamentoTela->Parcelas() && pagamentoTela->Parcelas()->isVisible(); }));
  pagamentoTela->Parcelas()->CampoQuantidade()->setText("2");
  pagamentoTela->Parcelas()->btnGerarParcelasClick();
  pagamentoTela->Parcelas()->btnConfirmarClick();
  ASSERT_TRUE(Aguardar([&] { return !pagamentoTela->Parcelas(); }));
  struct Caso {
    bool vale, antecipado;
    const char* tabela;
    const char* recusa;
  };
  for (const Caso& c : {
           Caso{true, false, "", "Não é possível inserir/alterar o cliente da venda, existe vale-crédito gerado na venda!"},
           Caso{false, true, "7", "Existem pagamento antecipado e tabela de preço informada!"},
           Caso{false, false, "7", "Existem crediário e tabela de preço informada!"},
       }) {
    SCOPED_TRACE(c.recusa);
    notificador.avisos.clear();
    venda->ExisteValeCredito = c.vale;
    venda->ExistePagamentoAntecipado = c.antecipado;
    venda->TabelaPrecoIdpk = c.tabela;
    Esperar(120);
    pagamentoTela->rcClienteClick();
    EXPECT_TRUE(Disse(c.recusa));
    Esperar(50);
    EXPECT_EQ(janela->Route()->ActiveRoute(), "ROUTE/VENDAPAGAMENTO");
  }
  venda->ExisteValeCredito = venda->ExistePagamentoAntecipado = false;
  venda->TabelaPrecoIdpk.clear();
}

// The seller chosen from the payment screen goes back to it, which shows the new seller.
TEST_F(PagamentoTelaTest, TheSellerChosenFromThePaymentScreenComesBackToIt) {
  Exec("insert into usuario (usu_idpk, usu_nome, usu_email) values (8, 'Vendedor Bruno', 'bruno@loja.com.br')");
  Exec("insert into usuario_empresa (use_idpk, use_usuario_idpk, use_empresa_idpk) values (2, 8, 1)");
  Cobrar();
  ASSERT_TRUE(pagamentoTela->BotaoVendedor()->isEnabled());
  pagamentoTela->rcVendedorClick();
  ASSERT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/VENDEDORSELECIONAR"; }));
  ASSERT_TRUE(Aguardar([&] { return vendedorTela->lbVendedores->rowCount() >= 1; }));
  int linha = -1;
  for (int i = 0; i < vendedorTela->lbVendedores->rowCount(); ++i)
    if (vendedorTela->lbVendedores->item(i, 0) && vendedorTela->lbVendedores->item(i, 0)->text() == "Vendedor Bruno") linha = i;
  ASSERT_GE(linha, 0);
  vendedorTela->lbVendedores->setFocus();
  vendedorTela->lbVendedores->selectRow(linha);
  QTest::keyClick(vendedorTela->lbVendedores, Qt::Key_Return);
  ASSERT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/VENDAPAGAMENTO"; }));
  EXPECT_EQ(venda->VendedorIdpk, "8");
  EXPECT_TRUE(Aguardar([&] { return pagamentoTela->TextoVendedor().startsWith("Vendedor Bruno"); }));
}

// A sale with freight cannot emit its NFC-e while its customer lacks a district.
TEST_F(PagamentoTelaTest, ASaleWithFreightAndACustomerWithoutDistrictEmitsNoNfce) {
  auto& nfce = EmissaoNfcePagamento();
  const TEmissaoNfcePagamento antes = nfce;
  QStringList emitidas;
  nfce.Disponivel = [] { return true; };
  nfce.EmitirNfce = [&](const QString& vendaIdpk, const QString&, std::function<void(const QString&)> fechou) {
    emitidas << vendaIdpk;
    fechou(QString());
  };
  certificadoPronto = true;
  Cobrar();
  ASSERT_TRUE(Pagar(1, "60,00"));
  Exec("update venda set ven_total_frete = 10, ven_cliente_nome = 'José da Silva', ven_cliente_documento = "
       "'52998224725', ven_cliente_cep = '01001000', ven_cliente_logradouro = 'Praça da Sé', ven_cliente_bairro = null, "
       "ven_cliente_cidade = 'São Paulo', ven_cliente_uf = 'SP'");
  pagamentoTela->btnEmitirNfceClick();
  EXPECT_TRUE(Disse("Para emitir a NFC-e com frete, é necessário informar um cliente com documento e endereço preenchidos."));
  EXPECT_TRUE(emitidas.isEmpty());
  nfce = antes;
}

// Once the certificate and the CSC are set up on their overlay, the warning goes and the emission
// waits for the operator's next tap.
TEST_F(PagamentoTelaTest, SettingUpTheCertificateDoesNotEmitByItself) {
  auto& nfce = EmissaoNfcePagamento();
  const TEmissaoNfcePagamento antes = nfce;
  QStringList emitidas;
  int recarregou = 0;
  nfce.Disponivel = [] { return true; };
  nfce.EmitirNfce = [&](const QString& vendaIdpk, const QString&, std::function<void(const QString&)> fechou) {
    emitidas << vendaIdpk;
    fechou(QString());
  };
  nfce.ConfigurarCertificadoCsc = [&](std::function<void()> fechou) {
    certificadoPronto = true;
    fechou();
  };
  nfce.PreencherDadosNfce = [&] { ++recarregou; };
  Cobrar();
  ASSERT_TRUE(Pagar(1, "44,38"));
  ASSERT_TRUE(pagamentoTela->AvisoCertificado()->isVisibleTo(pagamentoTela));
  pagamentoTela->btnEmitirNfceClick();
  EXPECT_EQ(recarregou, 1);
  EXPECT_FALSE(pagamentoTela->AvisoCertificado()->isVisibleTo(pagamentoTela));
  EXPECT_TRUE(emitidas.isEmpty());
  Esperar(120);
  pagamentoTela->btnEmitirNfceClick();
  EXPECT_EQ(emitidas, QStringList{venda->VendaIdpk});
  nfce = antes;
}

// The certificate set-up failing halfway is logged and the checks after it run; the buttons it took come
// back, so the next tap after the set-up is made emits.
TEST_F(PagamentoTelaTest, AFailingCertificateSetUpLeavesTheButtonsLive) {
  auto& nfce = EmissaoNfcePagamento();
  const TEmissaoNfcePagamento antes = nfce;
  QStringList emitidas;
  nfce.Disponivel = [] { return true; };
  nfce.EmitirNfce = [&](const QString& vendaIdpk, const QString&, std::function<void(const QString&)> fechou) {
    emitidas << vendaIdpk;
    fechou(QString());
  };
  nfce.ConfigurarCertificadoCsc = [](std::function<void()>) { throw std::runtime_error("configuração indisponível"); };
  Cobrar();
  ASSERT_TRUE(Pagar(1, "44,38"));
  pagamentoTela->btnEmitirNfceClick();
  EXPECT_TRUE(Disse("Não é possivel emitir a NFC-e sem o certificado digital ativo!"));
  EXPECT_TRUE(emitidas.isEmpty());
  certificadoPronto = true;
  Esperar(120);
  pagamentoTela->btnEmitirNfceClick();
  EXPECT_EQ(emitidas, QStringList{venda->VendaIdpk});
  nfce = antes;
}

// Leaving "Pagar" with a text that is not an amount puts back what is still due.
TEST_F(PagamentoTelaTest, AnUnreadablePagarGivesWayToWhatIsDue) {
  Cobrar();
  for (const char* c : {"", "10,,5", "12,345", "1.000", "-1"}) {
    pagamentoTela->CampoPagar()->setText(QString::fromUtf8(c));
    emit pagamentoTela->CampoPagar()->editingFinished();
    EXPECT_EQ(pagamentoTela->CampoPagar()->text(), "44,38") << c;
  }
  pagamentoTela->CampoPagar()->setText("12,5");
  emit pagamentoTela->CampoPagar()->editingFinished();
  EXPECT_EQ(pagamentoTela->CampoPagar()->text(), "12,5");
  ASSERT_TRUE(Pagar(1, "50,00"));
  pagamentoTela->CampoPagar()->setText("x");
  emit pagamentoTela->CampoPagar()->editingFinished();
  EXPECT_EQ(pagamentoTela->CampoPagar()->text(), "0,00");
}

// A refused amount in "Pagar" (a third decimal) is replaced by what is due when a tile's tap takes the
// focus; that same tap must not pay the replaced amount the operator never saw.
TEST_F(PagamentoTelaTest, ATileTappedRightAfterARefusedAmountPaysNothingUnseen) {
  Cobrar();
  auto* campo = pagamentoTela->CampoPagar();
  auto* card = pagamentoTela->CardForma(1);
  ASSERT_TRUE(card);
  pagamentoTela->activateWindow();
  campo->setFocus();
  campo->setText(QStringLiteral("4,375"));
  ASSERT_TRUE(campo->hasFocus() || Aguardar([&] { return campo->hasFocus(); }));
  const size_t antes = pagamentoTela->CardsLinhas().size();
  card->setFocus(Qt::MouseFocusReason);  // what the tap's press does to the focus
  QTest::mouseClick(card, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(pagamentoTela->CardsLinhas().size(), antes);
  EXPECT_EQ(campo->text(), "44,38");
  EXPECT_TRUE(Disse("Valor inválido: informe no máximo dois dígitos de centavos."));
  // The amount is now on screen: the next tap pays it.
  QTest::mouseClick(card, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(pagamentoTela->CardsLinhas().size(), antes + 1);
}

TEST_F(PagamentoTelaTest, VoucherPickerAddsAVoucherLine) {
  Cobrar();
  Exec("insert into vale_credito (vac_idpk, vac_empresa_idpk, vac_data_insercao, vac_codigo, vac_status, vac_valor, "
       "vac_valor_utilizado, vac_observacao) values ('V9', 1, current_timestamp, '77', 1, 30, 0, 'Troca de mercadoria')");
  QTest::mouseClick(pagamentoTela->CardForma(88), Qt::LeftButton);
  ASSERT_TRUE(Aguardar([&] { return pagamentoTela->SelecaoVale() && pagamentoTela->SelecaoVale()->isVisible(); }));
  auto* picker = pagamentoTela->SelecaoVale();
  ASSERT_TRUE(Aguardar([&] { return !picker->Listando(); }));
  ASSERT_EQ(picker->Cards().size(), 1u);
  // The selected card keeps its fill under the pointer; it shows no pending mark here.
  {
    auto* card = picker->Cards()[0];
    card->setAttribute(Qt::WA_UnderMouse, true);
    card->style()->unpolish(card);
    card->style()->polish(card);
    const QImage img = card->grab().toImage();
    EXPECT_EQ(img.pixelColor(img.width() / 2, 2).name(), "#f0f2f4");
    EXPECT_TRUE(card->toolTip().isEmpty());
    card->setAttribute(Qt::WA_UnderMouse, false);
  }
  picker->AbrirValeSelecionado(picker->Cards()[0]);
  EXPECT_EQ(picker->TextoDisponivel(), "30,00");
  EXPECT_EQ(picker->CampoValor()->text(), "30,00");
  picker->CampoValor()->setText("0,00");
  picker->btnConfirmarValeSelecionadoClick();
  EXPECT_TRUE(Disse("Informe um valor maior que zero"));
  // Leaving the edit: a decimal number is shown as money; any other text puts back the smaller of the
  // balance (30) and what is still due (44,38).
  const std::pair<const char*, const char*> saidas[] = {
      {"12,345", "12,35"}, {"25", "25,00"}, {"10,", "30,00"}, {"10,,5", "30,00"}, {"1.000", "30,00"},
      {"-1", "30,00"},     {"abc", "30,00"}, {"", "30,00"}};
  for (const auto& [texto, mostrado] : saidas) {
    picker->CampoValor()->setText(QString::fromUtf8(texto));
    emit picker->CampoValor()->editingFinished();
    EXPECT_EQ(picker->CampoValor()->text(), mostrado) << texto;
  }
  // Confirmed without leaving the edit, such a text is refused and says why.
  picker->CampoValor()->setText("abc");
  picker->btnConfirmarValeSelecionadoClick();
  EXPECT_TRUE(Disse("Valor"));
  EXPECT_TRUE(picker->PainelValeAberto());
  EXPECT_EQ(Count("venda_forma_pagamento"), 0);
  picker->CampoValor()->setText("R$ 30");
  emit picker->CampoValor()->editingFinished();
  EXPECT_EQ(picker->CampoValor()->text(), "30,00");
  // A click in the amount selects it whole, so typing replaces it.
  qputenv("KORVESSA_TECLADO_FISICO", "S");
  QTest::mouseClick(picker->CampoValor(), Qt::LeftButton, {}, QPoint(4, picker->CampoValor()->height() / 2));
  EXPECT_TRUE(Aguardar([&] { return picker->CampoValor()->selectedText() == "30,00"; }));
  qunsetenv("KORVESSA_TECLADO_FISICO");
  // Tab in the amount confirms, as Enter does.
  Esperar(120);
  picker->CampoValor()->setFocus();
  QTest::keyClick(picker->CampoValor(), Qt::Key_Tab);
  ASSERT_TRUE(Aguardar([&] { return !pagamentoTela->SelecaoVale(); }));
  ASSERT_EQ(pagamentoTela->CardsLinhas().size(), 1u);
  EXPECT_EQ(pagamentoTela->TextoValorFaltaSobra(), "14,38");
  EXPECT_EQ(Str("select vfp_vale_credito_idpk from venda_forma_pagamento"), "V9");
}

// A proposal of a thousand or more shows a thousands point; edited and left by a click on "Confirmar",
// the amount typed is the one taken, not the proposal.
TEST_F(PagamentoTelaTest, AnEditedVoucherAmountWithAThousandsPointIsTheOneTaken) {
  Exec("insert into vale_credito (vac_idpk, vac_empresa_idpk, vac_data_insercao, vac_codigo, vac_status, vac_valor, "
       "vac_valor_utilizado) values ('V8', 1, current_timestamp, '78', 1, 1500, 0)");
  TFrmValeCreditoSelecionar picker(*ctx, *venda, kv::core::TAtalhosGerais{}, janela.get());
  picker.SelecionarValeCredito(2000);
  ASSERT_TRUE(Aguardar([&] { return !picker.Listando() && !picker.Cards().empty(); }));
  picker.AbrirValeSelecionado(picker.Cards()[0]);
  EXPECT_EQ(picker.CampoValor()->text(), "1.500,00");
  picker.CampoValor()->setText("1.200,00");
  emit picker.CampoValor()->editingFinished();
  EXPECT_EQ(picker.CampoValor()->text(), "1.200,00");
  picker.btnConfirmarValeSelecionadoClick();
  EXPECT_TRUE(picker.ValeEscolhido());
  EXPECT_DOUBLE_EQ(picker.ValorEscolhido(), 1200);
}

// Pages are read off the main thread; the page of a listing that a newer one replaced is dropped, so
// the list holds the newer listing once. Enter in the search lists after the timer and moves to the
// list, whose arrow keys move the selection, Enter opens it and Esc goes back to the search.
TEST_F(PagamentoTelaTest, VoucherPickerDropsAStalePageAndIsDrivenByKeys) {
  Cobrar();
  for (int i = 1; i <= 3; ++i)
    Exec(QString("insert into vale_credito (vac_idpk, vac_empresa_idpk, vac_data_insercao, vac_codigo, vac_status, "
                 "vac_valor, vac_valor_utilizado, vac_observacao) values ('V%1', 1, dateadd(%1 minute to current_timestamp), "
                 "'7%1', 1, %2, 0, 'Vale %1')").arg(i).arg(i * 10).toStdString());
  QTest::mouseClick(pagamentoTela->CardForma(88), Qt::LeftButton);
  ASSERT_TRUE(Aguardar([&] { return pagamentoTela->SelecaoVale() && pagamentoTela->SelecaoVale()->isVisible(); }));
  auto* picker = pagamentoTela->SelecaoVale();
  ASSERT_TRUE(Aguardar([&] { return !picker->Listando(); }));
  // Two listings started before either page came back: only the second one's page is shown.
  picker->Buscar("72");
  picker->Buscar(QString());
  ASSERT_TRUE(Aguardar([&] { return !picker->Listando(); }));
  Esperar(100);
  ASSERT_EQ(picker->Cards().size(), 3u);

  picker->CampoBusca()->setFocus();
  EXPECT_FALSE(picker->BotaoApagar()->isVisibleTo(picker));
  QTest::keyClicks(picker->CampoBusca(), "72");
  EXPECT_TRUE(picker->BotaoApagar()->isVisibleTo(picker));
  EXPECT_EQ(picker->Cards().size(), 3u);  // typing starts no search
  QTest::keyClick(picker->CampoBusca(), Qt::Key_Return);
  EXPECT_TRUE(picker->TimerBusca()->isActive());
  EXPECT_TRUE(picker->Lista()->hasFocus());
  ASSERT_TRUE(Aguardar([&] { return !picker->TimerBusca()->isActive() && !picker->Listando(); }));
  ASSERT_EQ(picker->Cards().size(), 1u);
  EXPECT_EQ(picker->Cards()[0]->Vale.Idpk, "V2");
  static_cast<QAbstractButton*>(picker->BotaoApagar())->click();
  EXPECT_TRUE(picker->CampoBusca()->text().isEmpty());
  EXPECT_TRUE(picker->CampoBusca()->hasFocus());
  QTest::keyClick(picker->CampoBusca(), Qt::Key_Return);
  ASSERT_TRUE(Aguardar([&] { return !picker->TimerBusca()->isActive() && !picker->Listando(); }));
  ASSERT_EQ(picker->Cards().size(), 3u);

  picker->Lista()->setFocus();
  EXPECT_EQ(picker->IndiceSelecionado(), 0);
  QTest::keyClick(picker->Lista(), Qt::Key_Down);
  QTest::keyClick(picker->Lista(), Qt::Key_Right);
  QTest::keyClick(picker->Lista(), Qt::Key_Down);  // stays on the last card
  EXPECT_EQ(picker->IndiceSelecionado(), 2);
  EXPECT_TRUE(picker->Cards()[2]->property("selecionado").toBool());
  EXPECT_FALSE(picker->Cards()[0]->property("selecionado").toBool());
  QTest::keyClick(picker->Lista(), Qt::Key_Up);
  EXPECT_EQ(picker->IndiceSelecionado(), 1);
  QTest::keyClick(picker->Lista(), Qt::Key_Escape);
  EXPECT_TRUE(picker->CampoBusca()->hasFocus());
  EXPECT_TRUE(picker->isVisible());
  picker->Lista()->setFocus();
  QTest::keyClick(picker->Lista(), Qt::Key_Return);
  ASSERT_TRUE(picker->PainelValeAberto());
  EXPECT_EQ(picker->ValeIdpk(), picker->Cards()[1]->Vale.Idpk);
  picker->btnCancelarClick();
  ASSERT_TRUE(Aguardar([&] { return !pagamentoTela->SelecaoVale(); }));
}

TEST_F(PagamentoTelaTest, AFormWithoutAccountOpensTheDefaultAccountChooser) {
  contaCaixa.clear();
  Exec("update forma_pagamento set fop_financeiro_conta_idpk = null where fop_idpk = 101");
  Cobrar();
  // The warning icon says why the tile cannot be used as it stands.
  auto* aviso = pagamentoTela->CardForma(1)->findChild<QLabel*>(QStringLiteral("ImgAviso"));
  ASSERT_TRUE(aviso);
  EXPECT_EQ(aviso->toolTip(), "Nenhuma conta caixa vinculada à essa forma de pagamento!");
  QTest::mouseClick(pagamentoTela->CardForma(1), Qt::LeftButton);
  ASSERT_TRUE(Aguardar([&] { return pagamentoTela->ContaPadrao() && pagamentoTela->ContaPadrao()->isVisible(); }));
  auto* escolha = pagamentoTela->ContaPadrao();
  EXPECT_EQ(escolha->Quantidade(), "2 Conta(s) encontrada(s)");
  ASSERT_EQ(escolha->Chaves().size(), 2u);
  escolha->Chaves()[1]->click();
  EXPECT_EQ(Num("select conta_caixa_padrao_idpk from config where empresa_idpk = 1"), 11);
  // The switch holds what was stored; its label stays that of the listing.
  EXPECT_TRUE(escolha->Chaves()[1]->isChecked());
  EXPECT_EQ(escolha->Chaves()[1]->text(), "Desabilitado");
  EXPECT_EQ(Count("venda_forma_pagamento"), 0);
}

// The company's only cash account, already the default, shows switched on and cannot be switched
// off; the overlay closes on the key its caption names, not on a fixed F1.
TEST_F(PagamentoTelaTest, TheOnlyDefaultCashAccountIsLockedOnAndTheCaptionsKeyCloses) {
  Exec("delete from financeiro_conta where fco_idpk = 11");
  Exec("update config set conta_caixa_padrao_idpk = 10 where empresa_idpk = 1");
  kv::core::TAtalhosGerais gerais;
  gerais.AtalhoCadastrar = "F2";
  TFrmContaPadraoConfigurar escolha(*ctx, gerais, janela.get());
  bool fechou = false;
  escolha.AoFechar = [&] { fechou = true; };
  escolha.SelecionarContaPadrao("caixa");
  ASSERT_EQ(escolha.Chaves().size(), 1u);
  EXPECT_TRUE(escolha.Chaves()[0]->isChecked());
  EXPECT_FALSE(escolha.Chaves()[0]->isEnabled());
  EXPECT_EQ(escolha.Chaves()[0]->text(), "Habilitado");
  auto* voltar = escolha.findChild<QPushButton*>("btnCancelar");
  ASSERT_TRUE(voltar);
  EXPECT_EQ(voltar->text(), "Voltar (F2)");
  janela->activateWindow();
  escolha.setFocus();
  QTest::keyClick(&escolha, Qt::Key_F1);
  Esperar(120);
  EXPECT_FALSE(fechou);
  QTest::keyClick(&escolha, Qt::Key_F2);
  EXPECT_TRUE(Aguardar([&] { return fechou; }));
}

// A card machine's card shows its password masked behind the eye and its status; switching it on
// stores it, then signs it in on a worker under "Autenticando POS..." and lists the machines again.
TEST_F(PagamentoTelaTest, ACardMachineSignsInOffTheWindowAndItsPasswordShowsOnTheEye) {
  Exec("insert into financeiro_banco_pos (fbp_idpk, fbp_empresa_idpk, fbp_descricao, fbp_auth_email, fbp_auth_senha, "
       "fbp_status) values (5, 1, 'Maquininha do caixa', 'pos@loja.com.br', 'segredo', 2)");
  TFrmContaPadraoConfigurar escolha(*ctx, kv::core::TAtalhosGerais{}, janela.get());
  QString preenchida;
  std::atomic<bool> foraDaJanela{false}, liberar{false};
  escolha.PreencherMaquininha = [&](const TMaquininhaOpcao& m) { preenchida = m.Idpk; };
  escolha.AutenticarMaquininha = [&] {
    foraDaJanela = QThread::currentThread() != QCoreApplication::instance()->thread();
    while (!liberar) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return false;
  };
  escolha.SelecionarContaPadrao("pos");
  auto* senha = escolha.findChild<QLineEdit*>("EdtSenha");
  auto* olho = escolha.findChild<QToolButton*>("RcExibirSenha");
  ASSERT_TRUE(senha && olho);
  EXPECT_EQ(senha->text(), "segredo");
  EXPECT_EQ(senha->echoMode(), QLineEdit::Password);
  // The eye's icons come through the icon loader: with an empty cache it asks the image store.
  std::mutex m;
  QStringList pedidos;
  kv::shell::SVGController::SetCacheDir(QString::fromStdString(kv::test::NewTempDir("svg")));
  kv::shell::SVGController::SetDownloader([&](const QString& url, const QString&) {
    std::lock_guard<std::mutex> l(m);
    pedidos << QUrl(url).fileName();
    return false;
  });
  olho->click();
  EXPECT_EQ(senha->echoMode(), QLineEdit::Normal);
  olho->click();
  EXPECT_EQ(senha->echoMode(), QLineEdit::Password);
  EXPECT_TRUE(Aguardar([&] {
    std::lock_guard<std::mutex> l(m);
    return pedidos.size() >= 2;
  }));
  {
    std::lock_guard<std::mutex> l(m);
    pedidos.sort();  // each load runs on a worker of its own
    EXPECT_EQ(pedidos, (QStringList{"ico-not-see-password-black.svg", "ico-see-password-black.svg"}));
  }
  kv::core::TMyThread::Aguardar(10000);
  kv::shell::SVGController::SetDownloader(nullptr);
  kv::shell::SVGController::SetCacheDir({});
  ASSERT_TRUE(escolha.findChild<QLabel*>("crStatus"));
  EXPECT_EQ(escolha.findChild<QLabel*>("txStatus")->text(), "ATIVO NO KORVESSA WEB");
  ASSERT_EQ(escolha.Chaves().size(), 1u);
  escolha.Chaves()[0]->click();
  EXPECT_EQ(preenchida, "5");
  Esperar(30);
  EXPECT_TRUE(janela->Aguardando()->isVisible());
  EXPECT_EQ(janela->Aguardando()->Mensagem(), "Autenticando POS...");
  liberar = true;
  ASSERT_TRUE(Aguardar([&] { return Disse("Não foi possível ativar a maquininha"); }));
  EXPECT_TRUE(foraDaJanela);
  EXPECT_FALSE(janela->Aguardando()->isVisible());
  // A failed sign-in keeps the stored default; the list was built again.
  EXPECT_EQ(Num("select banco_pos_padrao_idpk from config where empresa_idpk = 1"), 5);
  ASSERT_EQ(escolha.Chaves().size(), 1u);
  EXPECT_EQ(escolha.Chaves()[0]->text(), "Habilitado");
}

// A machine neither active (2) nor inactive (1) on the server shows the neutral status: a circle,
// no text; switching a machine off clears its data and keeps the list as it is.
TEST_F(PagamentoTelaTest, AMachineOfAnotherStatusShowsTheNeutralStatus) {
  Exec("insert into financeiro_banco_pos (fbp_idpk, fbp_empresa_idpk, fbp_descricao, fbp_status) values "
       "(6, 1, 'Maquininha nova', 0)");
  Exec("update config set banco_pos_padrao_idpk = 6 where empresa_idpk = 1");
  TFrmContaPadraoConfigurar escolha(*ctx, kv::core::TAtalhosGerais{}, janela.get());
  bool limpou = false;
  escolha.LimparMaquininha = [&] { limpou = true; };
  escolha.SelecionarContaPadrao("pos");
  ASSERT_TRUE(escolha.findChild<QLabel*>("crStatus"));
  EXPECT_EQ(escolha.findChild<QLabel*>("txStatus")->text(), "");
  ASSERT_EQ(escolha.Chaves().size(), 1u);
  QCheckBox* chave = escolha.Chaves()[0];
  EXPECT_EQ(chave->text(), "Habilitado");
  chave->click();
  EXPECT_TRUE(limpou);
  EXPECT_TRUE(Str("select coalesce(cast(banco_pos_padrao_idpk as varchar(20)), '') from config where empresa_idpk = 1").isEmpty());
  ASSERT_EQ(escolha.Chaves().size(), 1u);
  EXPECT_EQ(escolha.Chaves()[0], chave);
  EXPECT_EQ(chave->text(), "Habilitado");
}

// A default the database does not store: the switch goes back to what is stored, the failure is said
// in Portuguese and the configuration in memory is left alone; a card machine's data is cleared, it
// is not signed in. Without the company's settings row nothing is stored and that is said too.
TEST_F(PagamentoTelaTest, ADefaultThatIsNotStoredPutsItsSwitchBackAndSaysSo) {
  Exec("insert into financeiro_banco_pos (fbp_idpk, fbp_empresa_idpk, fbp_descricao, fbp_status) values "
       "(5, 1, 'Maquininha do caixa', 2)");
  struct Caso {
    const char* tipo;
    const char* padrao;  // the stored cash account and card machine before the tap
    bool semConfig;      // the settings row is missing instead of refused
    const char* mensagem;
  };
  const Caso casos[] = {
      {"caixa", "null, null", false, "Não foi possível salvar a conta caixa padrão.\r\n"},
      {"caixa", "10, null", false, "Não foi possível salvar a conta caixa padrão.\r\n"},
      {"pos", "10, null", false, "Não foi possível ativar o POS no banco de dados.\r\n"},
      {"pos", "10, 5", false, "Não foi possível destivar o POS no banco de dados.\r\n"},
      {"caixa", "null, null", true, "Não foi possível salvar a conta caixa padrão.\r\n"},
  };
  const auto guardado = [&] {
    return Count("config") == 0 ? QStringLiteral("sem config")
                                : Str("select coalesce(cast(conta_caixa_padrao_idpk as varchar(20)), '') || '/' || "
                                      "coalesce(cast(banco_pos_padrao_idpk as varchar(20)), '') from config");
  };
  Falhar("update", "config", "1 = 1");
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(c.tipo) + " " + c.padrao + (c.semConfig ? " sem config" : ""));
    Exec("delete from config");
    if (!c.semConfig)
      Exec(std::string("insert into config (codigo, empresa_idpk, conta_caixa_padrao_idpk, banco_pos_padrao_idpk) "
                       "values (1, 1, ") +
           c.padrao + ")");
    const QString antes = guardado();
    notificador.avisos.clear();
    TFrmContaPadraoConfigurar escolha(*ctx, kv::core::TAtalhosGerais{}, janela.get());
    bool limpou = false, recarregou = false, preencheu = false;
    escolha.LimparMaquininha = [&] { limpou = true; };
    escolha.RecarregarConfiguracoes = [&] { recarregou = true; };
    escolha.PreencherMaquininha = [&](const TMaquininhaOpcao&) { preencheu = true; };
    escolha.SelecionarContaPadrao(c.tipo);
    ASSERT_FALSE(escolha.Chaves().empty());
    QCheckBox* chave = escolha.Chaves()[0];
    const bool ligada = chave->isChecked();
    chave->click();
    EXPECT_EQ(chave->isChecked(), ligada);
    ASSERT_FALSE(notificador.avisos.empty());
    EXPECT_TRUE(notificador.avisos.back().texto.startsWith(QString::fromUtf8(c.mensagem)));
    EXPECT_EQ(notificador.avisos.back().tipo, "erro");
    EXPECT_EQ(guardado(), antes);
    EXPECT_EQ(limpou, QLatin1String(c.tipo) == QLatin1String("pos"));
    EXPECT_FALSE(recarregou || preencheu);
  }
}

// At 1024 pixels the strip of payment lines scrolls once the lines outgrow it; the line just added,
// or just grown by its instalment plan, is the one in view, so the cashier sees what was taken.
class PagamentoTela1024 : public PagamentoTelaTest {
 public:
  void SetUp() override {
    tamanho = QSize(1024, 768);
    PagamentoTelaTest::SetUp();
  }
  ::testing::AssertionResult UltimaLinhaAVista() {
    Esperar(60);
    auto* ultima = pagamentoTela->CardsLinhas().back();
    auto* faixa = pagamentoTela->findChild<QScrollArea*>("hsScrollFormaPagamento");
    const QRect r(ultima->mapTo(faixa->viewport(), QPoint(0, 0)), ultima->size());
    if (faixa->viewport()->rect().contains(r)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the line at " << r.x() << "+" << r.width() << " of "
                                         << faixa->viewport()->width() << ", scrolled "
                                         << faixa->horizontalScrollBar()->value() << " of "
                                         << faixa->horizontalScrollBar()->maximum();
  }
};

// At 1024 pixels the sample shop's longest name wraps on three lines: each tile's label holds the whole
// of its wrapped name, as the label itself draws it.
TEST_F(PagamentoTela1024, EachTilesNameFitsItsLabel) {
  Exec("update forma_pagamento set fop_descricao = 'Cartão de Débito (integrado)' where fop_classificacao = 4");
  Cobrar();
  Esperar(60);
  const auto cards = pagamentoTela->CardsFormas();
  ASSERT_FALSE(cards.empty());
  for (auto* tile : cards) {
    auto* rotulo = tile->findChild<QLabel*>(QStringLiteral("TxtFormaPagamento"));
    ASSERT_TRUE(rotulo);
    const QRect area = rotulo->contentsRect();
    const QRect texto = rotulo->fontMetrics().boundingRect(area, Qt::TextWordWrap, rotulo->text());
    EXPECT_LE(texto.height(), area.height()) << rotulo->text().toStdString() << " at " << rotulo->font().pointSize()
                                             << "pt in " << area.width() << "x" << area.height();
    EXPECT_LE(rotulo->geometry().bottom(), tile->contentsRect().bottom()) << rotulo->text().toStdString();
    EXPECT_EQ(rotulo->font().pointSize(), 15);
    EXPECT_FALSE(rotulo->toolTip().isEmpty());
  }
}

// The line's header is as wide as its form name + 15: "12 Parcelas" under a shorter name ends in "…"
// and its hint shows it whole.
TEST_F(PagamentoTela1024, TwelveInstalmentsUnderAShortNameShowWholeInTheHint) {
  Exec("update forma_pagamento set fop_descricao = 'Boleto', fop_numero_maximo_parcelas = 12 "
       "where fop_classificacao = 5");
  Cobrar();
  ClienteNaVenda();
  ASSERT_TRUE(Pagar(5, "44,38"));
  ASSERT_TRUE(Aguardar([&] { return pagamentoTela->Parcelas() && pagamentoTela->Parcelas()->isVisible(); }));
  auto* plano = pagamentoTela->Parcelas();
  plano->CampoQuantidade()->setText("12");
  plano->btnGerarParcelasClick();
  ASSERT_EQ(plano->Parcelas().size(), 12u);
  plano->btnConfirmarClick();
  ASSERT_TRUE(Aguardar([&] { return !pagamentoTela->Parcelas(); }));
  Esperar(60);
  auto* linha = pagamentoTela->CardsLinhas().back();
  EXPECT_EQ(linha->txtFormaPgto->text(), "Boleto");
  auto* qtde = linha->txtQtdeParcelas;
  EXPECT_EQ(qtde->text(), "12 Parcelas");
  EXPECT_EQ(qtde->toolTip(), "12 Parcelas");
  EXPECT_EQ(linha->lyCabecalho->width(), linha->txtFormaPgto->fontMetrics().horizontalAdvance("Boleto") + 15);
}

// At 1024 pixels, as lines are added past the strip's width, every line in view is whole: the strip's
// end starts on a whole line rather than cutting the one at its left edge.
TEST_F(PagamentoTela1024, TheStripShowsOnlyWholeLines) {
  Cobrar();
  auto* faixa = pagamentoTela->findChild<QScrollArea*>("hsScrollFormaPagamento");
  ASSERT_TRUE(faixa);
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i + 1);
    ASSERT_TRUE(Pagar(1, "1,00"));
    Esperar(60);
    const QRect vista = faixa->viewport()->rect();
    for (auto* c : pagamentoTela->CardsLinhas()) {
      const QRect r(c->mapTo(faixa->viewport(), QPoint(0, 0)), c->size());
      if (r.intersects(vista)) EXPECT_TRUE(vista.contains(r)) << r.x() << "+" << r.width() << " of " << vista.width();
    }
    EXPECT_TRUE(UltimaLinhaAVista());
  }
  EXPECT_GT(faixa->horizontalScrollBar()->maximum(), 0);
}

TEST_F(PagamentoTela1024, TheNewestPaymentLineStaysInViewAsTheStripScrolls) {
  Exec("insert into pessoa (pes_idpk, pes_empresa_idpk, pes_nome_razaosocial) values (500, 1, 'José')");
  Exec("insert into cliente (cli_idpk, cli_empresa_idpk, cli_pessoa_idpk) values (500, 1, 500)");
  Cobrar();
  Exec("update venda set ven_cliente_idpk = 500");
  venda->ClienteIdpk = "500";
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(Pagar(i % 2 ? 2 : 1, "5,00"));
    EXPECT_TRUE(UltimaLinhaAVista()) << i;
  }
  EXPECT_GT(pagamentoTela->findChild<QScrollArea*>("hsScrollFormaPagamento")->horizontalScrollBar()->maximum(), 0);
  ASSERT_TRUE(Pagar(5, "10,00"));
  ASSERT_TRUE(Aguardar([&] { return pagamentoTela->Parcelas() && pagamentoTela->Parcelas()->isVisible(); }));
  pagamentoTela->Parcelas()->CampoQuantidade()->setText("2");
  pagamentoTela->Parcelas()->btnGerarParcelasClick();
  pagamentoTela->Parcelas()->btnConfirmarClick();
  ASSERT_TRUE(Aguardar([&] { return !pagamentoTela->Parcelas(); }));
  EXPECT_EQ(pagamentoTela->CardsLinhas().back()->txtQtdeParcelas->text(), "2 Parcelas");
  EXPECT_TRUE(UltimaLinhaAVista());
  ASSERT_TRUE(Pagar(1, "10,00"));
  EXPECT_TRUE(UltimaLinhaAVista());
  EXPECT_EQ(pagamentoTela->TextoFaltaSobra(), "Troco:");
}

// ---------------------------------------------------------------------------------------------
// Pictures

class PagamentoTelaFotos : public PagamentoTelaTest, public ::testing::WithParamInterface<QSize> {
 public:
  void SetUp() override {
    tamanho = GetParam();
    PagamentoTelaTest::SetUp();
  }
};

// The totals box is 760 wide and the payment area 600 with four columns of tiles where the window has
// room; a narrower window takes the width from the totals box first (down to 330), and only with the
// side menu open at 1024 from the payment area.
TEST_P(PagamentoTelaFotos, TheTotalsAndPaymentAreaTakeTheirWidthsWhereTheWindowAllows) {
  Cobrar();
  auto* totais = pagamentoTela->findChild<QWidget*>(QStringLiteral("rcCorpoTotais"));
  auto* pagamento = pagamentoTela->findChild<QWidget*>(QStringLiteral("lyFormaPgto"));
  auto* grade = pagamentoTela->findChild<QScrollArea*>(QStringLiteral("lbFormasPgto"));
  ASSERT_TRUE(totais && pagamento && grade);
  const auto tilesInteiros = [&] {
    for (auto* c : pagamentoTela->CardsFormas())
      if (c->mapTo(grade->viewport(), QPoint(c->width(), 0)).x() > grade->viewport()->width()) return false;
    return true;
  };
  for (const bool menu : {false, true}) {
    SCOPED_TRACE(menu ? "menu aberto" : "menu fechado");
    janela->MenuVisivel(menu);
    Esperar(150);
    const int livre = totais->parentWidget()->width() + 14 + pagamento->width();
    if (!menu || livre >= 330 + 14 + 600) {
      EXPECT_EQ(pagamento->width(), 600);
      EXPECT_EQ(pagamentoTela->ColunasFormas(), 4);
      EXPECT_EQ(totais->width(), std::min(760, livre - 14 - 600));
    } else {
      EXPECT_EQ(totais->width(), 330);
      EXPECT_EQ(pagamento->width(), livre - 14 - 330);
      EXPECT_LT(pagamentoTela->ColunasFormas(), 4);
    }
    EXPECT_TRUE(tilesInteiros());
    EXPECT_EQ(kv::shell::WidgetsForaDaJanela(janela.get()).join(" / ").toStdString(), "");
  }
  if (tamanho.width() >= 1400) EXPECT_EQ(totais->width(), 760);
  janela->MenuVisivel(false);
}

TEST_P(PagamentoTelaFotos, PaymentScreens) {
  Exec("insert into pessoa (pes_idpk, pes_empresa_idpk, pes_nome_razaosocial, pes_cnpj_cpf) values (500, 1, "
       "'José da Silva', '52998224725')");
  Exec("insert into cliente (cli_idpk, cli_empresa_idpk, cli_pessoa_idpk) values (500, 1, 500)");
  Exec("insert into vale_credito (vac_idpk, vac_empresa_idpk, vac_cliente_idpk, vac_data_insercao, vac_codigo, "
       "vac_status, vac_valor, vac_valor_utilizado, vac_observacao) values ('V1', 1, 500, current_timestamp, '1201', 1, "
       "50, 10, 'Troca de mercadoria')");
  Cobrar();
  // Every part of the screen fits the window.
  EXPECT_LE(pagamentoTela->minimumSizeHint().width(), tamanho.width());
  EXPECT_LE(pagamentoTela->minimumSizeHint().height(), tamanho.height());
  SemRolagemLateral();
  Foto("vazio");

  pagamentoTela->CampoDesconto()->setText("5");
  emit pagamentoTela->CampoDesconto()->textEdited("5");
  ASSERT_TRUE(pagamentoTela->btnAplicarTotalizadorClick());
  Foto("desconto");

  ASSERT_TRUE(Pagar(1, "10,00"));
  ASSERT_TRUE(Pagar(4, "15,00"));
  ASSERT_TRUE(Responder(true));
  auto* manual = janela->findChild<TFrmCobrancaDadosManual*>();
  ASSERT_TRUE(manual && manual->isVisible());
  kv::payment::RedesCartao() = [] {
    return nlohmann::ordered_json::parse(R"([{"label":"STONE","value":"16501555000157"}])");
  };
  manual->edtDescricao->setText("Débito no terminal");
  manual->edtNsu->setText("000123");
  Foto("dados-manuais");
  manual->btnCancelarClick();
  ASSERT_TRUE(Aguardar([&] { return !janela->findChild<TFrmCobrancaDadosManual*>(); }));
  ASSERT_TRUE(Pagar(4, "15,00"));
  ASSERT_TRUE(Responder(false));
  ASSERT_TRUE(Pagar(1, "20,00"));
  SemRolagemLateral();
  Foto("tres-linhas-troco");
  while (!pagamentoTela->CardsLinhas().empty()) pagamentoTela->ExcluirFormaPagamento(pagamentoTela->CardsLinhas().back());

  Exec("update venda set ven_cliente_idpk = 500, ven_cliente_nome = 'José da Silva', ven_cliente_documento = "
       "'52998224725'");
  venda->ClienteIdpk = "500";
  venda->ClienteNomeDoc = "José da Silva";
  ASSERT_TRUE(Pagar(5, "30,00"));
  ASSERT_TRUE(Aguardar([&] { return pagamentoTela->Parcelas() && pagamentoTela->Parcelas()->isVisible(); }));
  pagamentoTela->Parcelas()->CampoQuantidade()->setText("3");
  pagamentoTela->Parcelas()->btnGerarParcelasClick();
  Foto("crediario");
  pagamentoTela->Parcelas()->btnCancelarClick();
  ASSERT_TRUE(Aguardar([&] { return !pagamentoTela->Parcelas(); }));

  pagamentoTela->ExibirFormasDePagamento();
  QTest::mouseClick(pagamentoTela->CardForma(88), Qt::LeftButton);
  ASSERT_TRUE(Aguardar([&] { return pagamentoTela->SelecaoVale() && pagamentoTela->SelecaoVale()->isVisible(); }));
  ASSERT_TRUE(Aguardar([&] { return !pagamentoTela->SelecaoVale()->Cards().empty(); }));
  Foto("vale-lista");
  pagamentoTela->SelecaoVale()->AbrirValeSelecionado(pagamentoTela->SelecaoVale()->Cards()[0]);
  Foto("vale-selecionado");
  pagamentoTela->SelecaoVale()->btnCancelarClick();
  ASSERT_TRUE(Aguardar([&] { return !pagamentoTela->SelecaoVale(); }));

  contaCaixa.clear();
  Exec("update forma_pagamento set fop_financeiro_conta_idpk = null where fop_idpk = 101");
  pagamentoTela->ExibirFormasDePagamento();
  Foto("forma-sem-conta");
  QTest::mouseClick(pagamentoTela->CardForma(1), Qt::LeftButton);
  ASSERT_TRUE(Aguardar([&] { return pagamentoTela->ContaPadrao() && pagamentoTela->ContaPadrao()->isVisible(); }));
  Foto("conta-padrao");
  pagamentoTela->ContaPadrao()->Chaves()[0]->click();
  pagamentoTela->ContaPadrao()->btnVoltarClick();
  ASSERT_TRUE(Aguardar([&] { return !pagamentoTela->ContaPadrao(); }));
  contaCaixa = "10";
  pagamentoTela->ExibirFormasDePagamento();

  ASSERT_TRUE(Pagar(1, "50,00"));
  Foto("pago");
  paginaLonga = true;
  pagamentoTela->btnFinalizarVendaClick();
  ASSERT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/VENDAFINALIZADA"; }));
  Foto("venda-finalizada");
  // Side by side: the data 500 x 600 centred in the room the preview leaves, the preview at the right
  // with 50 above, below and at its right, and all of it within the screen.
  {
    auto* dados = finalizadaTela->findChild<QWidget*>(QStringLiteral("rcVendaFinalizada"));
    auto* previa = finalizadaTela->findChild<QWidget*>(QStringLiteral("rcImpressaoFinalizada"));
    auto* fundo = finalizadaTela->findChild<QWidget*>(QStringLiteral("lyFundoFinalizada"));
    ASSERT_TRUE(dados && previa && fundo);
    EXPECT_EQ(dados->size(), QSize(500, 600));
    const QRect p(previa->mapTo(fundo, QPoint(0, 0)), previa->size());
    const QRect d(dados->mapTo(fundo, QPoint(0, 0)), dados->size());
    EXPECT_EQ(fundo->width() - 1 - p.right(), 50);
    EXPECT_EQ(p.top(), 50);
    EXPECT_EQ(fundo->height() - 1 - p.bottom(), 50);
    EXPECT_LE(std::abs(d.left() - (p.left() - 1 - d.right())), 1);
    auto* area = qobject_cast<QScrollArea*>(fundo->parentWidget()->parentWidget());
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(kv::shell::WidgetsForaDaJanela(janela.get()).join(" / ").toStdString(), "");
  }
  // A receipt taller than the preview: its whole width shows beside the scroll bar.
  ASSERT_TRUE(Aguardar([&] { return !finalizadaTela->Documentos().empty(); }));
  QWidget* pagina = finalizadaTela->Documentos()[0].Pagina;
  QWidget* visor = pagina->parentWidget()->parentWidget();
  EXPECT_LE(pagina->mapTo(visor, QPoint(pagina->width(), 0)).x(), visor->width());
  finalizadaTela->btnProximaVendaClick();
  ASSERT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/VENDAPDV"; }));
}

INSTANTIATE_TEST_SUITE_P(Tamanhos, PagamentoTelaFotos,
                         ::testing::Values(QSize(1366, 768), QSize(1920, 1080), QSize(1024, 768)),
                         [](const auto& i) { return std::to_string(i.param.width()) + "x" + std::to_string(i.param.height()); });

// Esc at the supervisor's prompt for the sale discount: the discount typed stays pending (the apply
// icon shown, nothing written), so a payment tile asks for the password again before it pays.
TEST_F(PagamentoTelaTest, EscAtTheDiscountPasswordKeepsTheDiscountPending) {
  parametros["senha_supervisor"] = "4321";
  parametros["desconto_venda"] = "S";
  Cobrar();
  const auto digitar = [&](const char* valor) {
    pagamentoTela->CampoDesconto()->setFocus();
    pagamentoTela->CampoDesconto()->selectAll();
    QTest::keyClicks(pagamentoTela->CampoDesconto(), valor);
    QTest::keyClick(pagamentoTela->CampoDesconto(), Qt::Key_Return);
  };
  digitar("2");
  ASSERT_TRUE(Aguardar([] { return SenhaSupervisorAberta() != nullptr; }));
  QTest::keyClicks(SenhaSupervisorAberta()->edtSenha, "4321");
  QTest::keyClick(SenhaSupervisorAberta()->edtSenha, Qt::Key_Return);
  ASSERT_TRUE(Aguardar([] { return SenhaSupervisorAberta() == nullptr; }));
  EXPECT_EQ(pagamentoTela->TextoTotal(), "42,38");

  digitar("5");
  ASSERT_TRUE(Aguardar([] { return SenhaSupervisorAberta() != nullptr; }));
  QTest::keyClick(SenhaSupervisorAberta()->edtSenha, Qt::Key_Escape);
  ASSERT_TRUE(Aguardar([] { return SenhaSupervisorAberta() == nullptr; }));
  EXPECT_EQ(pagamentoTela->CampoDesconto()->text(), "5");
  EXPECT_TRUE(pagamentoTela->BotaoAplicar()->isVisible());
  EXPECT_EQ(pagamentoTela->TextoTotal(), "42,38");
  EXPECT_DOUBLE_EQ(Num("select sum(vei_desconto_valor) from venda_itens"), 2.0);

  EXPECT_FALSE(Pagar(1, "10,00"));
  ASSERT_TRUE(Aguardar([] { return SenhaSupervisorAberta() != nullptr; }));
  QTest::keyClick(SenhaSupervisorAberta()->edtSenha, Qt::Key_Escape);
  ASSERT_TRUE(Aguardar([] { return SenhaSupervisorAberta() == nullptr; }));
  EXPECT_TRUE(pagamentoTela->CardsLinhas().empty());
  EXPECT_DOUBLE_EQ(Num("select sum(vei_desconto_valor) from venda_itens"), 2.0);
}

// The finished sale: the yellow banner for an NFC-e that is incorrect or rejected, and the upload of
// the sale before its documents are built ("quando_sincronizar_venda_automatica" = "1") or on leaving.
TEST_F(PagamentoTelaTest, FinishedSaleBannerForAPendingNfceAndTheUploadBeforeTheDocuments) {
  parametros["sincronizar_venda_automatica"] = "S";
  parametros["quando_sincronizar_venda_automatica"] = "1";
  Exec("insert into nfce (nof_idpk, nof_empresa_idpk, nof_status, nof_idempotente) values (77, 1, 5, 'CHAVE-77')");
  Cobrar();
  ASSERT_TRUE(Pagar(1, "50,00"));
  const QString id = venda->VendaIdpk;
  venda->NfceIdpk = QStringLiteral("77");
  Tecla(Qt::Key_F12);
  ASSERT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/VENDAFINALIZADA"; }));
  ASSERT_TRUE(Aguardar([&] { return eventos.size() >= 2; }));
  EXPECT_EQ(eventos, (QStringList{QStringLiteral("enviar ") + id, QStringLiteral("documentos")}));
  EXPECT_TRUE(finalizadaTela->AvisoNfcePendente()->isVisible());
  EXPECT_EQ(venda->NfceIdEmpotente, QStringLiteral("CHAVE-77"));
  // The rejected note has no authorisation: its DANFE is not built, the sale's receipt is.
  EXPECT_EQ(montadosNfce, QStringList{QString()});
  EXPECT_EQ(montados, QStringList{id});
  // Leaving sends nothing more.
  Tecla(Qt::Key_Return);
  ASSERT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/VENDAPDV"; }));
  EXPECT_EQ(eventos.size(), 2);

  // Upload on leaving ("0"), offline: the documents, then the notice and no upload; an authorised NFC-e
  // shows no banner.
  eventos.clear();
  parametros["quando_sincronizar_venda_automatica"] = "0";
  servidorOnline = false;
  Exec("update nfce set nof_status = 3");
  Cobrar();
  ASSERT_TRUE(Pagar(1, "50,00"));
  venda->NfceIdpk = QStringLiteral("77");
  Tecla(Qt::Key_F12);
  ASSERT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/VENDAFINALIZADA" && !eventos.isEmpty(); }));
  EXPECT_EQ(eventos, QStringList{QStringLiteral("documentos")});
  EXPECT_FALSE(finalizadaTela->AvisoNfcePendente()->isVisible());
  EXPECT_EQ(montadosNfce.last(), QStringLiteral("77"));
  // A partial sale of an order: offline, the way back asks nothing about the origin order.
  venda->VendaParcial = true;
  venda->OrigemIdpk = QStringLiteral("5");
  Tecla(Qt::Key_Return);
  ASSERT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/VENDAPDV"; }));
  EXPECT_FALSE(kv::shell::ExisteMensagemPerguntaAberta());
  EXPECT_TRUE(Disse("Não foi possível sincronizar automaticamente a venda!"));
  EXPECT_EQ(eventos, QStringList{QStringLiteral("documentos")});
}

// Neither a sale nor an NFC-e: the toast, nothing built, and both keys still lead back to the counter.
TEST_F(PagamentoTelaTest, TheFinishedSaleWithoutADocumentIsNoDeadEnd) {
  for (const auto tecla : {Qt::Key_Return, Qt::Key_F1}) {
    SCOPED_TRACE(tecla == Qt::Key_F1 ? "F1" : "Enter");
    notificador.avisos.clear();
    ASSERT_TRUE(venda->VendaIdpk.isEmpty());
    janela->Route()->Open("ROUTE/VENDAFINALIZADA", kv::shell::TRouteParams::New(kv::shell::Json::object()));
    ASSERT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/VENDAFINALIZADA"; }));
    Esperar(80);
    EXPECT_TRUE(Disse("Nenhum documento informado."));
    EXPECT_TRUE(montados.isEmpty());
    Tecla(tecla);
    ASSERT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/VENDAPDV"; }));
  }
  EXPECT_TRUE(impressos.isEmpty());
}

// A tap on "Pagar", the discount or an other value opens the on-screen keypad with the field's title;
// its keys type the value, and what it confirms is pending until applied.
TEST_F(PagamentoTelaTest, TheKeypadOpensOnATapOnPagarTheDiscountAndTheOtherValues) {
  Cobrar();
  qputenv("KORVESSA_TECLADO_FISICO", "S");
  QTest::mouseClick(pagamentoTela->CampoPagar(), Qt::LeftButton);
  EXPECT_FALSE(janela->Teclado() && janela->Teclado()->Aberto());
  struct Caso {
    QLineEdit* campo;
    QString titulo;
    std::vector<const char*> teclas;
    QString texto;
  };
  const Caso casos[] = {
      {pagamentoTela->CampoPagar(), "PAGAR", {"2", "0", ",", "5"}, "20,5"},
      {pagamentoTela->CampoDesconto(), "Valor Desconto (R$)", {"3"}, "3"},
      {pagamentoTela->CampoFrete(), "Frete (R$)", {"7"}, "7"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.titulo.toStdString());
    kv::test::Tocar(c.campo);
    ASSERT_TRUE(janela->Teclado() && janela->Teclado()->Aberto());
    EXPECT_EQ(janela->Teclado()->Titulo(), c.titulo);
    janela->Teclado()->LimparValor();
    for (const char* t : c.teclas)
      for (auto* b : janela->Teclado()->findChildren<QPushButton*>())
        if (b->text() == QLatin1String(t)) QTest::mouseClick(b, Qt::LeftButton);
    janela->Teclado()->Confirmar();
    EXPECT_FALSE(janela->Teclado()->Aberto());
    EXPECT_EQ(c.campo->text(), c.texto);
  }
  EXPECT_TRUE(pagamentoTela->BotaoAplicar()->isVisible());
  ASSERT_TRUE(pagamentoTela->btnAplicarTotalizadorClick());
  EXPECT_DOUBLE_EQ(Num("select sum(vei_frete) from venda_itens"), 7.0);
  qunsetenv("KORVESSA_TECLADO_FISICO");
}

// With a keyboard at hand: a click in a value field gives it the keyboard with its whole text
// selected, so typing replaces it; Enter walks freight, insurance, other expenses and the discount,
// each with its text selected; Tab in the discount goes on to "Pagar" like Enter. With the keypad open,
// a tap on another field only leaves that field.
TEST_F(PagamentoTelaTest, AClickInAValueFieldSelectsItsTextAndEnterWalksTheOtherValues) {
  Cobrar();
  qputenv("KORVESSA_TECLADO_FISICO", "S");
  const auto selecionado = [](QLineEdit* e) {
    return Aguardar([e] { return e->hasFocus() && !e->text().isEmpty() && e->selectedText() == e->text(); });
  };
  QLineEdit* pagar = pagamentoTela->CampoPagar();
  QTest::mouseClick(pagar, Qt::LeftButton, {}, QPoint(4, pagar->height() / 2));
  EXPECT_TRUE(selecionado(pagar));
  QTest::mouseClick(pagamentoTela->CampoFrete(), Qt::LeftButton);
  EXPECT_TRUE(selecionado(pagamentoTela->CampoFrete()));
  for (QLineEdit* proximo : {pagamentoTela->CampoSeguro(), pagamentoTela->CampoOutras(), pagamentoTela->CampoDesconto()}) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(selecionado(proximo)) << proximo->objectName().toStdString();
  }
  QTest::keyClick(pagamentoTela->CampoDesconto(), Qt::Key_Tab);
  EXPECT_TRUE(selecionado(pagar));
  qunsetenv("KORVESSA_TECLADO_FISICO");

  kv::test::Tocar(pagar);
  ASSERT_TRUE(janela->Teclado() && janela->Teclado()->Aberto());
  // The keypad covers the window: the tap is handed to the field as the touch screen would.
  QLineEdit* seguro = pagamentoTela->CampoSeguro();
  seguro->setFocus();
  const QPoint meio = seguro->rect().center();
  QMouseEvent solto(QEvent::MouseButtonRelease, meio, seguro->mapTo(seguro->window(), meio), seguro->mapToGlobal(meio),
                    Qt::LeftButton, Qt::NoButton, Qt::NoModifier, kv::test::TelaDeToque());
  QApplication::sendEvent(seguro, &solto);
  Esperar(80);
  EXPECT_FALSE(seguro->hasFocus());
  EXPECT_EQ(janela->Teclado()->Titulo(), "PAGAR");  // still the keypad of "Pagar"
  janela->Teclado()->Voltar();
}

// A payment line is as wide as its parts: icon, name + 15, value + 10 and 8 more, or the width of
// "COBRAR" + 10 while either charge button shows ("VER COBRANÇA" alone too: both are one width, its
// caption whole), and the remove icon + 10, or 20 without it. Laid out at that width, the header holds
// the whole name and nothing is cut; the icon sits 10 to the left of its column.
TEST(CardFormaPgtoVenda, TheLineIsAsWideAsItsParts) {
  TLinhaPagamento l;
  l.Descricao = QStringLiteral("Cartão de Crédito");
  l.Classificacao = 3;
  l.Valor = 1234.5;
  struct Caso {
    bool cobrar, ver, remover;
  };
  for (const Caso c : {Caso{false, false, true}, Caso{true, false, true}, Caso{false, true, false}, Caso{false, false, false}}) {
    SCOPED_TRACE(std::to_string(c.cobrar) + std::to_string(c.ver) + std::to_string(c.remover));
    TFrmCardFormaPgtoVenda card(l, nullptr);
    card.btnCobrar->setVisible(c.cobrar);
    card.btnVerCobranca->setVisible(c.ver);
    card.svgRemover->setVisible(c.remover);
    card.show();
    QApplication::processEvents();
    card.resize(card.sizeHint());
    QApplication::processEvents();
    const int nome = card.txtFormaPgto->fontMetrics().horizontalAdvance(l.Descricao) + 15;
    const int valor = card.txtValor->fontMetrics().horizontalAdvance(card.txtValor->text()) + 10;
    QPushButton* botao = c.cobrar ? card.btnCobrar : c.ver ? card.btnVerCobranca : nullptr;
    const int corpo = botao ? valor + card.btnCobrar->width() + 10 : valor + 8;
    const int fim = c.remover ? card.svgRemover->sizeHint().width() + 10 : 20;
    const int borda = card.width() - card.contentsRect().width();  // the style's border around the parts
    EXPECT_EQ(card.width(), card.imgFormaPgto->width() + nome + corpo + fim + borda);
    EXPECT_EQ(card.lyCabecalho->width(), nome);
    EXPECT_EQ(card.txtFormaPgto->text(), l.Descricao);
    EXPECT_EQ(card.txtValor->width(), valor);
    if (botao) EXPECT_EQ(botao->geometry().left(), card.txtValor->geometry().right() + 1);
    if (botao) EXPECT_GE(botao->width(), botao->sizeHint().width());
    EXPECT_EQ(card.imgFormaPgto->x(), -10);
    EXPECT_EQ(card.lyCabecalho->x(), card.contentsRect().left() + card.imgFormaPgto->width());
    if (c.remover) EXPECT_EQ(card.svgRemover->geometry().right() + 1 + 10, card.contentsRect().right() + 1);
  }
}

}  // namespace
}  // namespace kv::sale::test
