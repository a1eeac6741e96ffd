// The shell's rules without widgets: keypad values and formats, toast kinds and placement, the side
// menu's offering, highlight and supervisor gates, the close questions, the shutdown order and the
// support message.
#include <gtest/gtest.h>

#include "shell/fechamento.h"
#include "shell/side_menu.h"
#include "shell/suporte.h"
#include "shell/teclado_model.h"
#include "shell/toast_kind.h"

using namespace kv::shell;

// The text shown is reduced to what the user would have typed: currency sign and thousands dots
// go, and so do cents of zero, so "1.234,50" gives "1234,50" and "12,00" gives "12". Other cents
// keep their last zero, as in "3,10". A value of zero starts empty, so the first key does not land
// behind a 0.
TEST(TecladoValor, StartingValueFromTheControlsText) {
  const struct {
    const char* shown;
    const char* start;
  } cases[] = {
      {"0,00", ""}, {"15,5", "15,5"}, {"1.234,50", "1234,50"}, {"12,00", "12"}, {"R$ 5,00", "5"},
      {"7", "7"},   {"", ""},         {"0", ""},                {"3,10", "3,10"},
  };
  for (const auto& c : cases) EXPECT_EQ(TTecModel::ValorInicial(QString::fromUtf8(c.shown)), QString::fromUtf8(c.start)) << c.shown;
}

// One model serves the whole test. Each Abrir replaces both format and value, so nothing typed in
// one block reaches the next.
TEST(TecladoValor, TypingAndConfirming) {
  TTecModel m;
  m.Abrir(TTecTypeFormat::ttFloat, QStringLiteral("0,00"));
  EXPECT_EQ(m.TextoConfirmado(), "0");  // nothing typed

  // Keys append to the value shown on opening (15,5 and 2 give 15,52); the delete key edits it.
  m.Abrir(TTecTypeFormat::ttFloat, QStringLiteral("15,5"));
  EXPECT_EQ(m.Exibicao(), "15,5");
  m.Digitar(QStringLiteral("2"));
  EXPECT_EQ(m.Exibicao(), "15,52");
  m.Digitar(QStringLiteral("3"));  // every key is kept: a third decimal too
  EXPECT_EQ(m.TextoConfirmado(), "15,523");
  m.Abrir(TTecTypeFormat::ttFloat, QStringLiteral("15,5"));
  m.Digitar(QStringLiteral(","));  // a second comma is shown, and "Confirmar" writes "0"
  m.Digitar(QStringLiteral("5"));
  EXPECT_EQ(m.Exibicao(), "15,5,5");
  EXPECT_EQ(m.TextoConfirmado(), "0");
  m.Abrir(TTecTypeFormat::ttFloat, QStringLiteral("15,5"));
  // Deleting takes off the last character only: "15,5" becomes "15,", and the 2 then gives "15,2".
  m.Apagar();
  m.Digitar(QStringLiteral("2"));
  EXPECT_EQ(m.Exibicao(), "15,2");
  // The punctuation is dropped on opening, which leaves eight digits, a full postal code. The
  // ninth is refused instead of pushing out an earlier one.
  m.Abrir(TTecTypeFormat::ttCEP, QStringLiteral("01310-100"));
  m.Digitar(QStringLiteral("9"));  // the postal code is whole already
  EXPECT_EQ(m.Valor(), "01310100");

  m.Abrir(TTecTypeFormat::ttFloat, QString());
  for (const char* k : {"4", "7", ",", "3", "7", "5"}) m.Digitar(QString::fromLatin1(k));
  EXPECT_EQ(m.TextoConfirmado(), "47,375");
  m.Limpar();
  // A document of any length stays whole (a CNPJ's 14 digits, and more: the field judges the length).
  for (const QChar d : QStringLiteral("45678901000175")) m.Digitar(QString(d));
  EXPECT_EQ(m.TextoConfirmado(), "45678901000175");
  // With these the value has 20 digits, more than a 64-bit integer can hold. The display keeps
  // every one, so the value has to stay text.
  for (int i = 0; i < 6; ++i) m.Digitar(QStringLiteral("9"));
  EXPECT_EQ(m.Exibicao(), "45678901000175999999");
  // Typed letters and signs are ignored, although a text that already holds letters can be opened,
  // as below.
  m.Digitar(QStringLiteral("a"));
  m.Digitar(QStringLiteral("-"));
  EXPECT_EQ(m.Exibicao(), "45678901000175999999");

  // A control showing letters (an alphanumeric CNPJ, not an amount in R$) is not turned into its
  // digits: untouched it is written back as shown; edited, as typed.
  m.Abrir(TTecTypeFormat::ttFloat, QStringLiteral("12.ABC.345/01DE-35"));
  EXPECT_EQ(m.Exibicao(), "12ABC34501DE35");
  EXPECT_EQ(m.TextoConfirmado(), "12.ABC.345/01DE-35");
  // Once edited, the text shown on opening is no longer written back: "12ABC34501DE35" loses "35"
  // and gains "3", and the punctuation does not return.
  m.Apagar();
  m.Apagar();
  m.Digitar(QStringLiteral("3"));
  EXPECT_EQ(m.TextoConfirmado(), "12ABC34501DE3");
  // Clearing counts as an edit too, so confirming gives "0" and not the document first shown.
  m.Limpar();
  EXPECT_EQ(m.TextoConfirmado(), "0");
  // The R of the currency sign does not count as a letter here; the text is still read as an
  // amount.
  m.Abrir(TTecTypeFormat::ttFloat, QStringLiteral("R$ 5,00"));
  EXPECT_EQ(m.Exibicao(), "5");

  m.Abrir(TTecTypeFormat::ttFloat, QString());
  for (const char* k : {"1", ",", "2"}) m.Digitar(QString::fromLatin1(k));
  m.Apagar();
  EXPECT_EQ(m.Exibicao(), "1,");
  m.Limpar();
  m.Apagar();  // on an empty value
  EXPECT_EQ(m.Exibicao(), "");
}

TEST(TecladoValor, PtBrNumbers) {
  double v = 0;
  EXPECT_TRUE(TTecModel::LerNumeroPtBr(QStringLiteral("1.234,56"), &v));
  EXPECT_DOUBLE_EQ(v, 1234.56);
  EXPECT_TRUE(TTecModel::LerNumeroPtBr(QStringLiteral(",5"), &v));
  EXPECT_DOUBLE_EQ(v, 0.5);
  // A dot is accepted only before a group of three digits, so "12.34" and "1.23,4" fail. A lone
  // comma has no digit, and "1,2," has two commas. The result in v is not checked after a failure,
  // so callers should go by the return value.
  for (const char* bad : {"", ",", "1,2,", "12.34", "abc", "1.23,4"})
    EXPECT_FALSE(TTecModel::LerNumeroPtBr(QString::fromLatin1(bad), &v)) << bad;
}

// Completo looks at more than length. A CPF of eleven equal digits and a CNPJ with a wrong last
// check digit are full but not complete, and 31/04 is refused because April has 30 days, while
// 29/02/24 passes as a leap day. Missing digits show as underscores. A phone or date with too many
// digits loses its pattern and is shown raw, where CEP and CPF drop the surplus digit.
TEST(TecladoFormatos, TitlesKeysAndPatterns) {
  const struct {
    TTecTypeFormat f;
    const char* titulo;
    const char* extra;
    int fonte;
    const char* digitos;
    const char* exibicao;
    bool completo;
  } cases[] = {
      {TTecTypeFormat::ttFloat, "VALOR REAL", ",", 36, "", "", true},
      {TTecTypeFormat::ttInteger, "VALOR INTEIRO", "00", 36, "12", "12", true},
      {TTecTypeFormat::ttCPF, "CPF", "00", 28, "52998224725", "529.982.247-25", true},
      {TTecTypeFormat::ttCPF, "CPF", "00", 28, "11111111111", "111.111.111-11", false},
      {TTecTypeFormat::ttCPF, "CPF", "00", 28, "5299", "529.9__.___-__", false},
      {TTecTypeFormat::ttCNPJ, "CNPJ", "000", 28, "11222333000181", "11.222.333/0001-81", true},
      {TTecTypeFormat::ttCNPJ, "CNPJ", "000", 28, "11222333000182", "11.222.333/0001-82", false},
      {TTecTypeFormat::ttCelular, "CELULAR", "00", 36, "4999123456", "(49) 9912-3456", true},
      {TTecTypeFormat::ttCelular, "CELULAR", "00", 36, "49991234567", "(49) 99123-4567", true},
      {TTecTypeFormat::ttTelefone, "TELEFONE", "00", 36, "4930250800", "(49) 3025-0800", true},
      {TTecTypeFormat::ttTelefone, "TELEFONE", "00", 36, "49302508001", "49302508001", false},
      {TTecTypeFormat::ttData, "DATA", "00", 42, "290224", "29/02/24", true},
      {TTecTypeFormat::ttData, "DATA", "00", 42, "31042024", "31/04/2024", false},
      {TTecTypeFormat::ttData, "DATA", "00", 42, "0103", "01/03/__", false},
      {TTecTypeFormat::ttCEP, "CEP", "000", 42, "89801000", "89.801-000", true},
      {TTecTypeFormat::ttTelefone, "TELEFONE", "00", 36, "493025080012", "493025080012", false},
      {TTecTypeFormat::ttData, "DATA", "00", 42, "3103202412", "3103202412", false},
      // The patterns with no room for more refuse a digit that could not show: no ninth CEP digit.
      {TTecTypeFormat::ttCEP, "CEP", "000", 42, "898010001", "89.801-000", true},
      {TTecTypeFormat::ttCPF, "CPF", "00", 28, "529982247251", "529.982.247-25", true},
  };
  for (const auto& c : cases) {
    TTecModel m;
    m.Abrir(c.f, QString());
    // The whole string goes in with one call, as it does for the extra keys, whose "00" or "000"
    // bring several digits at once.
    m.Digitar(QString::fromLatin1(c.digitos));
    EXPECT_EQ(TTecModel::Titulo(c.f), QString::fromUtf8(c.titulo));
    EXPECT_EQ(TTecModel::TeclaExtra(c.f), QString::fromLatin1(c.extra));
    EXPECT_EQ(TTecModel::FonteValor(c.f), c.fonte);
    EXPECT_EQ(m.Exibicao(), QString::fromLatin1(c.exibicao)) << c.digitos;
    EXPECT_EQ(m.Completo(), c.completo) << c.digitos;
  }
}

// The kind is compared with its case, so "Erro" gets the same warning title and icon as an empty
// kind. "aplicado" has its own title but shares the success icon.
TEST(Toast, TitleAndIconByExactKind) {
  const struct {
    const char* tipo;
    const char* titulo;
    TToastIcone icone;
  } cases[] = {
      {"sucesso", "Sucesso!", TToastIcone::Sucesso}, {"aplicado", "Feito!", TToastIcone::Sucesso},
      {"info", "Informação!", TToastIcone::Informacao}, {"erro", "Erro!", TToastIcone::Erro},
      {"aviso", "Aviso!", TToastIcone::Aviso},        {"Erro", "Aviso!", TToastIcone::Aviso},
      {"", "Aviso!", TToastIcone::Aviso},
  };
  for (const auto& c : cases) {
    const auto t = ToastPorTipo(QString::fromLatin1(c.tipo));
    EXPECT_EQ(t.titulo, QString::fromUtf8(c.titulo)) << c.tipo;
    EXPECT_EQ(t.icone, c.icone) << c.tipo;
  }
}

TEST(Toast, PlacementAndGrowth) {
  const QSize janela(1366, 768), toast(400, 110);
  // The centred x is (1366 - 400) / 2 = 483, and the right-hand one leaves a margin of 10: 1366 -
  // 400 - 10 = 956. In the middle, y is (768 - 110) / 2 = 329.
  EXPECT_EQ(PosicaoToast("TopCentro", janela, toast), QPoint(483, 10));
  EXPECT_EQ(PosicaoToast("TopDireita", janela, toast), QPoint(956, 10));
  EXPECT_EQ(PosicaoToast("TopEsquerda", janela, toast), QPoint(10, 10));
  EXPECT_EQ(PosicaoToast("Centro", janela, toast), QPoint(483, 329));
  // An unknown position, here one in the wrong case, gives no value instead of a default corner,
  // so the caller must check before using the point.
  EXPECT_FALSE(PosicaoToast("topcentro", janela, toast).has_value());
  // Contents of 20 and 50 give 110, the height of the toast placed above; 90 and 50 need more and
  // give 150.
  EXPECT_EQ(AlturaToast(20, 50), 110);
  EXPECT_EQ(AlturaToast(90, 50), 150);
}

namespace {
// Stands in for what surrounds the menu and records what it asks for. The callbacks capture
// `this`, so a fixture must not be copied or moved once built.
struct MenuFixture {
  TSideMenu menu;
  std::map<QString, QString> params;
  std::vector<std::string> opened, gates;
  std::function<void()> pendingOk;
  MenuFixture() {
    menu.RouteAvailable = [](const std::string& r) { return r != "ROUTE/GERENCIAL"; };
    // Looking up a missing key inserts an empty string, so a parameter the test did not set reads
    // as empty.
    menu.Param = [this](const QString& k) { return params[k]; };
    // The " {}" suffix records the second argument, so a test can tell from the text which way a
    // route was opened.
    menu.OpenRoute = [this](const std::string& r, bool empty) { opened.push_back(r + (empty ? " {}" : "")); };
    menu.SolicitarSenhaSupervisor = [this](const QString& d, std::function<void()> ok) {
      gates.push_back(d.toStdString());
      // The continuation is kept, not run, which lets a test look at the menu while the password
      // is still awaited.
      pendingOk = ok;
    };
  }
};
}  // namespace

TEST(SideMenu, OffersOnlyVisibleEntriesWithRegisteredScreens) {
  MenuFixture f;
  EXPECT_TRUE(f.menu.IsOffered("lyBtnVenda"));
  EXPECT_FALSE(f.menu.IsOffered("lyBtnGerencial"));  // screen not in this build
  EXPECT_FALSE(f.menu.IsOffered("lyBtnFechar"));     // hidden entry
  EXPECT_TRUE(f.menu.IsOffered("lyBtnEtiquetas"));
  f.menu.SetVisible("lyBtnConsultarVendas", false);  // permission
  EXPECT_FALSE(f.menu.IsOffered("lyBtnConsultarVendas"));
  // A tap checks the offer again: neither the entry hidden by permission nor the one without a
  // screen opens anything.
  f.menu.Tap("lyBtnConsultarVendas");
  f.menu.Tap("lyBtnGerencial");
  EXPECT_TRUE(f.opened.empty());
}

TEST(SideMenu, TapOpensOnceAndHighlights) {
  MenuFixture f;
  f.menu.Tap("lyBtnConsultarPedidos");
  f.menu.Tap("lyBtnConsultarPedidos");  // its screen is the one shown
  f.menu.Tap("lyBtnConsultarVendas");
  // The second tap on the highlighted entry adds nothing. The two routes also differ in the flag:
  // PEDIDOS is opened with it set, VENDAS without.
  EXPECT_EQ(f.opened, (std::vector<std::string>{"ROUTE/PEDIDOS {}", "ROUTE/VENDAS"}));
  EXPECT_EQ(f.menu.Highlighted(), "lyBtnConsultarVendas");
}

// No row prompts without a supervisor password. With one, the settings entry opens freely when
// abrir_configuracoes is "N", and the cash entry prompts in the row where both blind-closing
// parameters are "S"; an "N" in either lets it through.
TEST(SideMenu, SupervisorGates) {
  const struct {
    const char* entry;
    const char* senha;
    const char* abrirConfig;
    const char* cego;
    const char* menuCego;
    const char* prompt;  // empty: opens at once
  } cases[] = {
      {"lyBtnConfiguracao", "", "S", "S", "S", ""},
      {"lyBtnConfiguracao", "123", "S", "", "", "ABRIR CONFIGURAÇÕES"},
      {"lyBtnConfiguracao", "123", "N", "", "", ""},
      {"lyBtnControleCaixa", "", "S", "S", "S", ""},
      {"lyBtnControleCaixa", "123", "", "S", "S", "ABRIR MENU DO CAIXA"},
      {"lyBtnControleCaixa", "123", "", "S", "N", ""},
      {"lyBtnControleCaixa", "123", "", "N", "S", ""},
  };
  for (const auto& c : cases) {
    MenuFixture f;
    f.params = {{"senha_supervisor", c.senha}, {"abrir_configuracoes", c.abrirConfig},
                {"fechamento_cego_caixa", c.cego}, {"abrir_menu_caixa_fechamento_cego", c.menuCego}};
    f.menu.Tap(c.entry);
    const std::string prompt = c.prompt;
    if (prompt.empty()) {
      EXPECT_TRUE(f.gates.empty()) << c.entry;
      EXPECT_EQ(f.opened.size(), 1u) << c.entry;
    } else {
      // ASSERT and not EXPECT: without the prompt pendingOk would be empty, and calling it below
      // would throw.
      ASSERT_EQ(f.gates, std::vector<std::string>{prompt});
      EXPECT_TRUE(f.opened.empty());  // not before the password
      EXPECT_TRUE(f.menu.Highlighted().empty());
      // Accepting the password does both things the tap held back, opening the route and moving
      // the highlight.
      f.pendingOk();
      EXPECT_EQ(f.opened.size(), 1u);
      EXPECT_EQ(f.menu.Highlighted(), c.entry);
    }
  }
}

// The same sale is changed step by step and its flags are not reset, so the later checks also show
// which message wins: partial sale over order being transformed, that over payment received in
// advance, and that over a plain sale in progress.
TEST(Fechamento, QuestionForTheCurrentSale) {
  EXPECT_EQ(PerguntaFechamento(std::nullopt).mensagem, "Confirmar o encerramento do Korvessa?");
  TVendaFechamento v;
  v.status = "Finalizada";
  v.temItens = true;
  EXPECT_EQ(PerguntaFechamento(v).mensagem, "A venda ja esta finalizada!\r\n\r\nConfirmar o encerramento do Korvessa?");
  v.status = "Aberta";
  v.temItens = false;
  EXPECT_EQ(PerguntaFechamento(v).sim, "Sim");
  v.temItens = true;
  auto p = PerguntaFechamento(v);
  EXPECT_EQ(p.mensagem, QStringLiteral("Existe uma venda em andamento!\r\n\r\nA venda ficará salva como pedido."));
  EXPECT_EQ(p.sim, "Ok");
  EXPECT_EQ(p.nao, "Voltar");
  v.cobrancaRecebida = true;
  EXPECT_TRUE(PerguntaFechamento(v).mensagem.startsWith("Existe uma venda em andamento com recebimento antecipado!"));
  v.transformandoPedido = true;
  EXPECT_TRUE(PerguntaFechamento(v).mensagem.startsWith(QStringLiteral("Existe um pedido em transformação")));
  v.parcial = true;
  EXPECT_TRUE(PerguntaFechamento(v).mensagem.startsWith("Existe uma venda parcial em andamento!"));
}

TEST(Fechamento, ShutdownRunsEveryStepInOrderDespiteFailures) {
  TShutdownSequence s;
  std::vector<std::string> ran, errors;
  // The slots are filled in a different order from the one expected below, which shows that the
  // sequence runs by its own order and not by that of the Set calls.
  for (const char* slot : {"DM", "Route", "SalvarEstadoAbaMenu", "Venda", "Aguardando"})
    s.Set(slot, [&ran, slot] {
      // Recorded before the throw, so a failing step still appears in `ran`. Its error goes to the
      // callback and the next step runs.
      ran.push_back(slot);
      if (std::string(slot) == "SalvarEstadoAbaMenu" || std::string(slot) == "Venda") throw std::runtime_error("falhou");
    });
  // A name the sequence does not know is refused with false, so a misspelt slot can be noticed
  // when it is set.
  EXPECT_FALSE(s.Set("Desconhecido", [] {}));
  s.Run([&](const std::string& slot, const std::string&) { errors.push_back(slot); });
  EXPECT_EQ(ran, (std::vector<std::string>{"SalvarEstadoAbaMenu", "Venda", "Route", "DM", "Aguardando"}));
  EXPECT_EQ(errors, (std::vector<std::string>{"SalvarEstadoAbaMenu", "Venda"}));
  ran.clear();
  // The two steps that threw are not tried again either: `ran` stays empty.
  s.Run(nullptr);  // each release runs once
  EXPECT_TRUE(ran.empty());
}

TEST(Suporte, MessageAndLink) {
  EXPECT_EQ(MensagemSuporte("Ana", "ana@x.com"),
            QStringLiteral("Olá, sou o usuário *Ana* e preciso de ajuda com o aplicativo *Korvessa Local*.\r\n\r\n"
                           "Meu email de acesso no aplicativo é *ana@x.com*"));
  // An empty name leaves the two asterisks side by side; the sentence is not reworded.
  EXPECT_TRUE(MensagemSuporte("", "a@b").startsWith(QStringLiteral("Olá, sou o usuário ** e")));
  // The message is percent-encoded: the space becomes %20 and the ampersand %26, which would
  // otherwise end the text parameter early.
  EXPECT_EQ(LinkWhatsapp("https://w", "4930250800", "a b&c"), "https://w/send?phone=4930250800&text=a%20b%26c");
  // Without a phone number there is no link at all, so the caller has to handle an empty string.
  EXPECT_EQ(LinkWhatsapp("https://w", "", "x"), "");
}
