// The NFC-e screens in the real main window over a scratch database: the correction screen with a
// rejected item marked, its rejection overlay, the item editor fixing the item (the NCM picker included),
// the recipient tab with its checks and lookups against the sandbox, the NFC-e list with its pages,
// totals and filter panel, and pictures at the counter's screen sizes.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTest>

#include "balcao_fixture.h"
#include "core/resource_thread.h"
#include "fiscal/nfce/screens/frm_ncm_selecionar.h"
#include "fiscal/nfce/screens/frm_nfce.h"
#include "fiscal/nfce/screens/frm_nfce_ajustar.h"
#include "nfce_fixture.h"
#include "sandbox_fixture.h"
#include "shell/screens/aguardando.h"
#include "shell/screens/screen_registry.h"
#include "shell/screens/teclado.h"
#include "support/test_env.h"
#include "sync/api_config.h"

namespace kv::nfce::test {
namespace {

using sale::test::Aguardar;
using sale::test::Esperar;

const char* const kRejeicao =
    "Rejeição 778: Informado NCM inexistente [nItem:2]\r\n"
    "TAG: <det nItem=\"2\"><prod><NCM>\r\n"
    "CAMPO: Código NCM - Tamanho inválido (7 dígitos)";

class TelasNfceTest : public NfceLinhas<sale::test::BalcaoTest> {
 public:
  void SetUp() override {
    shell::RegisterScreen("ROUTE/CUPOMFISCALLISTAGEM", [this](QWidget* host) -> shell::TFrmPai* {
      TAmbienteListaNfce amb;
      amb.Contexto = ctx.get();
      amb.Sessao = [this] { return TSessaoListagemNfce{"1", "7", parcial}; };
      amb.PerfilOperador = [this] { return operador; };
      amb.Hoje = [] { return QDate(2026, 3, 31); };
      amb.VerificarPendenciasEnvio = [this] { ++verificacoes; };
      lista = new TFrmNfce(std::move(amb), host);
      return lista;
    });
    NfceLinhas<sale::test::BalcaoTest>::SetUp();
    QFile::remove(shell::TFrmFiltroPai::PastaDados() + "TFrmFiltroNfce.json");
    Nfce(-1, 5, 15, "2026-03-20", 45.9, "", "nof_erro = " + Q(kRejeicao));
    Item(-11, -1, 1, "Arroz 5kg", 1, 27.9, "nfi_detalhes = 'Tipo 1'");
    Item(-12, -1, 2, "Feijão Carioca 1kg", 2, 4.5, "nfi_ncm = '0713339'");
    Item(-13, -1, 3, "Óleo de Soja 900ml", 1, 9, "nfi_ncm = '15079011'");
    Exec("insert into produto_origem (pro_codigo, pro_descricao) values (0, '0 - Nacional')");
    Exec("insert into produto_origem (pro_codigo, pro_descricao) values (1, '1 - Estrangeira - Importação direta')");
    Ncm("07133319", "Feijão comum, preto ou carioca, seco");
    Ncm("09012100", "Café torrado, não descafeinado");
    for (int i = 0; i < 12; ++i) Ncm(std::to_string(10063000 + i), "Arroz semibranqueado ou branqueado, tipo " + std::to_string(i));
  }
  void TearDown() override {
    if (ajuste) delete ajuste.data();
    NfceLinhas<sale::test::BalcaoTest>::TearDown();
    shell::UnregisterScreen("ROUTE/CUPOMFISCALLISTAGEM");
    GanchosListaNfce() = {};
    kv::sync::SetApiEndpoints(enderecosOriginais);
  }
  void AbrirAjuste() {
    TAmbienteAjusteNfce amb;
    amb.Contexto = ctx.get();
    amb.UfEmpresa = "SP";
    ajuste = new TFrmNfceAjustar(amb, janela->CamadaSobreposicao());
    ajuste->OnClose = [this](TFrmNfceAjustar* t) {
      fechou = true;
      emitir = t->EmitirNfce;
    };
    ajuste->AjustarNfce("-1");
    ASSERT_TRUE(Aguardar([&] { return ajuste->isVisible() && ajuste->Cards().size() == 3; }));
    ASSERT_TRUE(Aguardar([&] { return !janela->Aguardando() || !janela->Aguardando()->isVisible(); }));
  }
  void Tecla(QWidget* w, int tecla) {
    QTest::keyClick(w, static_cast<Qt::Key>(tecla));
    QApplication::processEvents();
  }
  void Salvar(const QString& nome) {
    for (const QSize tamanho : {QSize(1366, 768), QSize(1920, 1080), QSize(1024, 768)}) {
      janela->resize(tamanho);
      Esperar(120);
      const QString pasta = QString::fromStdString(kv::test::BinaryPath("artifacts/screenshots"));
      QDir().mkpath(pasta);
      const QImage img = janela->grab().toImage();
      ASSERT_EQ(img.size(), tamanho);
      ASSERT_TRUE(img.save(QStringLiteral("%1/nfce-%2-%3x%4.png").arg(pasta, nome).arg(tamanho.width()).arg(tamanho.height())));
    }
    janela->resize(1366, 768);
    Esperar(60);
  }
  void UsarSandbox() {
    sandbox = std::make_unique<kv::test::SandboxProcess>();
    auto e = kv::sync::GetApiEndpoints();
    e.cepUrl = e.cnpjUrl = e.cnpj2Url = sandbox->BaseUrl();
    kv::sync::SetApiEndpoints(e);
  }
  // A guarded button serves again 100 ms after a tap: wait for it, as a cashier would.
  void Clicar(QPushButton* b) {
    ASSERT_TRUE(Aguardar([&] { return b->isEnabled(); }));
    QTest::mouseClick(b, Qt::LeftButton);
  }
  bool Aviso(const QString& t) { return Aguardar([&] { return Disse(t); }, 10000); }

  QPointer<TFrmNfceAjustar> ajuste;
  TFrmNfce* lista = nullptr;
  bool fechou = false, emitir = false, parcial = false, operador = false;
  std::atomic<int> verificacoes{0};
  std::unique_ptr<kv::test::SandboxProcess> sandbox;
  kv::sync::ApiEndpoints enderecosOriginais = kv::sync::GetApiEndpoints();
};

TEST_F(TelasNfceTest, TheCorrectionScreenMarksTheNamedItemAndShowsTheRejection) {
  AbrirAjuste();
  const auto cards = ajuste->Cards();
  Esperar(50);
  EXPECT_FALSE(cards[0]->SvgRejeitado->isVisible());
  EXPECT_TRUE(cards[0]->SvgCorreto->isVisible());
  EXPECT_TRUE(cards[1]->SvgRejeitado->isVisible());
  EXPECT_FALSE(cards[1]->SvgCorreto->isVisible());
  EXPECT_FALSE(cards[2]->SvgRejeitado->isVisible());
  EXPECT_EQ(cards[1]->TxtTitulo->text(), "2 - Feijão Carioca 1kg  (88)");
  // Both the authority's "[nItem:2]" reason and the alert block name item 2.
  EXPECT_EQ(cards[1]->Item.MensagemRejeicao,
            "Rejeição 778: Informado NCM inexistente [nItem:2]\r\nTAG: <det nItem=\"2\"><prod><NCM>\r\n"
            "CAMPO: Código NCM - Tamanho inválido (7 dígitos)");
  EXPECT_EQ(ajuste->Selecionado(), cards[0]);  // the first card is loaded at once
  EXPECT_EQ(ajuste->edtCodigoInterno->text(), "89");
  EXPECT_EQ(ajuste->btnEmitirNfce->text(), "Emitir NFC-e (F3)");
  EXPECT_EQ(ajuste->btnVoltar->text(), "Voltar (Esc)");
  EXPECT_EQ(ajuste->TxtCsosnCst->text(), "CSOSN");
  QTest::mouseClick(cards[1], Qt::LeftButton);
  EXPECT_EQ(ajuste->Selecionado(), cards[1]);
  EXPECT_TRUE(ajuste->rcRejeicaoItem->isVisible());
  EXPECT_EQ(ajuste->edtNcm->text(), "0713339");
  EXPECT_EQ(ajuste->TxtStatusNcm->text(), "INVÁLIDO");
  // At the counter's 1024×768 each field row of the item editor holds its caption and field whole.
  janela->resize(1024, 768);
  Esperar(120);
  for (QWidget* campo : std::initializer_list<QWidget*>{ajuste->edtCodigoInterno, ajuste->edtCodBarras, ajuste->cbbUnidade,
                                                        ajuste->cbbOrigem, ajuste->edtNcm, ajuste->edtCest,
                                                        ajuste->cbbCsosnCst, ajuste->cbbCfop}) {
    QWidget* linha = campo->parentWidget();
    EXPECT_GE(campo->height(), campo->minimumSizeHint().height()) << campo->objectName().toStdString();
    for (QWidget* w : linha->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (w->isVisibleTo(linha))
        EXPECT_TRUE(linha->rect().contains(QRect(w->pos(), w->size())))
            << campo->objectName().toStdString() << " " << w->metaObject()->className();
  }
  Salvar("ajuste-item-rejeitado");
  Tecla(ajuste, Qt::Key_F12);
  ASSERT_TRUE(ajuste->rcFundoErro->isVisible());
  EXPECT_TRUE(ajuste->TxtMensagemErro->text().startsWith("Motivo(s)\r\nRejeição 778"));
  Salvar("ajuste-rejeicao");
  Clicar(ajuste->BtnOkErro);
  EXPECT_FALSE(ajuste->rcFundoErro->isVisible());
  // The screen fits the smallest counter screen.
  EXPECT_LE(ajuste->minimumSizeHint().width(), 1024);
  EXPECT_LE(ajuste->minimumSizeHint().height(), 768);
  // Esc closes without writing anything, also with the rejection open.
  const std::string antes = DumpAll();
  Esperar(120);
  Tecla(ajuste, Qt::Key_F12);
  ASSERT_TRUE(ajuste->rcFundoErro->isVisible());
  Esperar(120);
  Tecla(ajuste, Qt::Key_Escape);
  ASSERT_TRUE(Aguardar([&] { return fechou; }));
  EXPECT_FALSE(emitir);
  EXPECT_EQ(DumpAll(), antes);
}

TEST_F(TelasNfceTest, TheItemEditorFixesTheRejectedItemWithTheNcmPicker) {
  AbrirAjuste();
  auto* card = ajuste->Cards()[1];
  QTest::mouseClick(card, Qt::LeftButton);
  // The stored 7-digit NCM is refused ("NCM preenchido está incorreto!"), and nothing is written.
  const std::string antes = Dump("nfce_item");
  Tecla(ajuste->edtNcm, Qt::Key_F1);
  EXPECT_TRUE(Aviso("NCM preenchido está incorreto!\r\n"));
  EXPECT_EQ(Dump("nfce_item"), antes);
  EXPECT_FALSE(card->Corrigido());
  // Letters do not get into the digit fields.
  ajuste->edtCest->setFocus();
  QTest::keyClicks(ajuste->edtCest, "12a34");
  EXPECT_EQ(ajuste->edtCest->text(), "1234");
  ajuste->edtCest->clear();

  Esperar(120);
  Clicar(ajuste->btnBuscarNcm);
  ASSERT_TRUE(Aguardar([&] { return ajuste->NcmSelecionar() && ajuste->NcmSelecionar()->isVisible(); }));
  TFrmNcmSelecionar* p = ajuste->NcmSelecionar();
  EXPECT_EQ(p->btnCancelar->text(), "Cancelar (Esc)");
  // Opened with the typed 7 digits: no code is exactly those, so the empty state shows.
  EXPECT_EQ(p->Cards().size(), 0);
  EXPECT_TRUE(p->rcNenhumRegistro->isVisible());
  EXPECT_FALSE(ajuste->Acoes().first()->isEnabled());  // the screen's keys wait while the picker is open
  p->edtBuscar->setText(QStringLiteral("feijao"));
  ASSERT_TRUE(Aguardar([&] { return p->Cards().size() == 1; }));
  p->edtBuscar->setText(QStringLiteral("arroz"));
  ASSERT_TRUE(Aguardar([&] { return p->Cards().size() >= 10; }));
  Esperar(300);
  // Only the new text's rows, from its first page: none of the old text's are kept or paged on.
  ASSERT_EQ(p->Cards().size(), 10);
  EXPECT_EQ(p->Cards().first()->Ncm, "10063000");
  EXPECT_EQ(p->Selecionado(), p->Cards().first());
  Salvar("ncm-selecionar");
  p->lbNcm->scrollToBottom();
  ASSERT_TRUE(Aguardar([&] { return p->Cards().size() == 12; }));
  p->edtBuscar->setText(QStringLiteral("FEIJÃO"));
  ASSERT_TRUE(Aguardar([&] { return p->Cards().size() == 1; }));
  p->lbNcm->setFocus();
  Tecla(p->lbNcm, Qt::Key_Return);
  ASSERT_TRUE(Aguardar([&] { return !ajuste->NcmSelecionar(); }));
  EXPECT_EQ(ajuste->edtNcm->text(), "07133319");
  EXPECT_EQ(ajuste->TxtStatusNcm->text(), "VÁLIDO");
  EXPECT_TRUE(ajuste->Acoes().first()->isEnabled());

  // Cancelling a second picker keeps the field.
  Esperar(120);
  Clicar(ajuste->btnBuscarNcm);
  ASSERT_TRUE(Aguardar([&] { return ajuste->NcmSelecionar() && ajuste->NcmSelecionar()->Cards().size() == 1; }));
  // The code put in the field searches again as a typed one does, 200 ms later, first row selected.
  QPointer<TFrmCardNcm> primeiro(ajuste->NcmSelecionar()->Cards().first());
  ASSERT_TRUE(Aguardar([&] { return !primeiro; }));
  ASSERT_TRUE(Aguardar([&] { return ajuste->NcmSelecionar()->Cards().size() == 1; }));
  EXPECT_EQ(ajuste->NcmSelecionar()->Selecionado(), ajuste->NcmSelecionar()->Cards().first());
  ajuste->NcmSelecionar()->edtBuscar->setFocus();
  Tecla(ajuste->NcmSelecionar()->edtBuscar, Qt::Key_Escape);
  ASSERT_TRUE(Aguardar([&] { return !ajuste->NcmSelecionar(); }));
  EXPECT_EQ(ajuste->edtNcm->text(), "07133319");

  Esperar(120);
  Tecla(ajuste->edtNcm, Qt::Key_F1);
  EXPECT_TRUE(Aviso("Item atualizado"));
  EXPECT_TRUE(card->Corrigido());
  EXPECT_FALSE(card->SvgRejeitado->isVisible());
  EXPECT_FALSE(ajuste->rcRejeicaoItem->isVisible());
  EXPECT_EQ(Str("select nfi_ncm from nfce_item where nfi_idpk = -12"), "07133319");
  // F3 recomputes the IBPT values and hands the NFC-e back for emission.
  Exec("insert into ibpt_atualizacao (iba_idpk, iba_uf, iba_chave, iba_fonte) values (1, 'SP', 'K1', 'IBPT')");
  Exec("insert into ibpt (ibp_ncm, ibp_uf, ibp_ibpt_atualizacao_idpk, ibp_nacionalfederal, ibp_estadual, ibp_municipal) "
       "values ('07133319', 'SP', 1, 10, 0, 0)");
  Esperar(120);
  Tecla(ajuste, Qt::Key_F3);
  // The recomputation runs behind the wait overlay, which is up while it runs.
  EXPECT_FALSE(fechou);
  EXPECT_TRUE(janela->Aguardando() && janela->Aguardando()->isVisible());
  ASSERT_TRUE(Aguardar([&] { return fechou; }));
  EXPECT_TRUE(emitir);
  EXPECT_DOUBLE_EQ(Num("select nof_ibpt_total_nacional from nfce where nof_idpk = -1"), 0.9);
}

TEST_F(TelasNfceTest, TheRecipientTabChecksAndLooksUpWithoutChangingFieldsOnAFailedAnswer) {
  UsarSandbox();
  Cidade(3550308, "São Paulo", "SP", "3550308");
  AbrirAjuste();
  Clicar(ajuste->rcBtnCliente);
  EXPECT_EQ(ajuste->tcPrincipal->currentIndex(), 1);
  EXPECT_TRUE(ajuste->rcTagClienteSemCad->isVisible());
  ajuste->edtNome->setText("Maria da Silva");
  ajuste->edtLogradouro->setText("Rua Antiga");

  // The postal code takes digits only from the keys.
  ajuste->edtCep->clear();
  ajuste->edtCep->setFocus();
  QTest::keyClicks(ajuste->edtCep, "01.310-1a0");
  EXPECT_EQ(ajuste->edtCep->text(), "0131010");
  // A CEP of 7 digits is refused before any request.
  sandbox->ClearLog();
  ajuste->edtCep->setText("0131010");
  Clicar(ajuste->btnBuscarCep);
  EXPECT_TRUE(Aviso("Desculpe, o CEP informado não é válido."));
  EXPECT_EQ(sandbox->Log().size(), 0u);
  // An answer with "erro" changes no field and ends without a word.
  Esperar(120);
  notificador.avisos.clear();
  ajuste->edtCep->setText("99999999");
  Clicar(ajuste->btnBuscarCep);
  ASSERT_TRUE(Aguardar([&] { return !janela->Aguardando() || !janela->Aguardando()->isVisible(); }));
  Esperar(50);
  EXPECT_FALSE(Disse("Desculpe, não foi possível consultar o CEP. Tente novamente mais tarde."));
  EXPECT_EQ(ajuste->edtLogradouro->text(), "Rua Antiga");
  EXPECT_EQ(ajuste->edtCidade->text(), "");
  // A lookup that failed (an empty body, no answer at all) ends there: the city field is not focused.
  for (const char* falha : {"status", "drop"}) {
    notificador.avisos.clear();
    Esperar(120);
    sandbox->AddFault({{"path", "/ws/01310100/json"}, {"kind", falha}, {"status", 200}});
    ajuste->edtCep->setText("01310100");
    ajuste->edtCep->setFocus();
    Clicar(ajuste->btnBuscarCep);
    EXPECT_TRUE(Aviso("Desculpe, não foi possível consultar o CEP. Tente novamente mais tarde.")) << falha;
    ASSERT_TRUE(Aguardar([&] { return !janela->Aguardando() || !janela->Aguardando()->isVisible(); }));
    Esperar(100);
    EXPECT_FALSE(ajuste->edtCidade->hasFocus()) << falha;
    EXPECT_EQ(ajuste->edtLogradouro->text(), "Rua Antiga") << falha;
  }
  Esperar(120);
  ajuste->edtCep->setText("01310100");
  Clicar(ajuste->btnBuscarCep);
  ASSERT_TRUE(Aguardar([&] { return ajuste->edtCidade->text() == "São Paulo"; }, 5000));
  EXPECT_EQ(ajuste->edtLogradouro->text(), "Avenida Paulista");
  EXPECT_EQ(ajuste->CidadeIdpk, "3550308");

  // Unknown to both registries: the second's error answer has no city and state, and every typed field stays.
  ajuste->edtDocumento->setText("12.345.678/0001-95");
  ajuste->edtFone->setText("11912345678");
  Clicar(ajuste->btnBuscarCNPJ);
  ASSERT_TRUE(Aguardar([&] { return sandbox->LogOf("/v1/cnpj/12345678000195").size() == 1; }, 5000));
  ASSERT_TRUE(Aguardar([&] { return !janela->Aguardando() || !janela->Aguardando()->isVisible(); }));
  Esperar(100);
  EXPECT_EQ(ajuste->edtNome->text(), "Maria da Silva");
  EXPECT_EQ(ajuste->edtLogradouro->text(), "Avenida Paulista");
  EXPECT_EQ(ajuste->edtCidade->text(), "São Paulo");
  EXPECT_EQ(ajuste->CidadeIdpk, "3550308");
  EXPECT_EQ(ajuste->edtFone->text(), "11912345678");
  ajuste->edtFone->clear();
  Esperar(120);

  // The second registry's 429 fills nothing and ends there: the street field is not focused.
  ajuste->edtDocumento->setText("99.999.999/0001-91");
  ajuste->edtDocumento->setFocus();
  EXPECT_TRUE(ajuste->btnBuscarCNPJ->isVisible());
  Clicar(ajuste->btnBuscarCNPJ);
  EXPECT_TRUE(Aviso("Você excedeu o limite de 3 consultas por minuto. Aguarde um minuto e após, tente novamente."));
  Esperar(150);
  EXPECT_EQ(ajuste->edtNome->text(), "Maria da Silva");
  EXPECT_FALSE(ajuste->edtLogradouro->hasFocus());

  // Bad input: each field's own message and nothing stored.
  const std::string antes = Dump("nfce");
  struct Caso {
    const char *documento, *fone, *mensagem;
  } casos[] = {{"123.456.789-00", "", "CPF/CNPJ não é valido!"}, {"", "1133334444", "Celular informado é inválido!"}};
  for (const auto& c : casos) {
    notificador.avisos.clear();
    Esperar(120);
    ajuste->edtDocumento->setText(c.documento);
    ajuste->edtFone->setText(c.fone);
    Clicar(ajuste->btnSalvarCliente);
    EXPECT_TRUE(Aviso(QString::fromUtf8(c.mensagem))) << c.mensagem;
    EXPECT_EQ(Dump("nfce"), antes);
  }
  Esperar(120);
  ajuste->edtDocumento->setText("529.982.247-25");
  ajuste->edtFone->setText("11987654321");
  Salvar("ajuste-cliente");
  // The save leaves the field (the keyboard closes) and runs on a worker after 300 ms.
  ajuste->edtFone->setFocus();
  const auto salvo = [&] {
    return Str("select coalesce(nof_dest_razao_social, '') || '|' || coalesce(nof_dest_cnpj_cpf, '') || '|' || "
               "coalesce(nof_dest_cep, '') || '|' || coalesce(nof_dest_cidade_ibge, '') || '|' || "
               "coalesce(nof_dest_telefone, '') from nfce where nof_idpk = -1");
  };
  QElapsedTimer relogio;
  relogio.start();
  Clicar(ajuste->btnSalvarCliente);
  EXPECT_FALSE(ajuste->edtFone->hasFocus());
  EXPECT_NE(salvo(), "Maria da Silva|52998224725|01310100|3550308|11987654321");
  ASSERT_TRUE(Aguardar([&] { return salvo() == "Maria da Silva|52998224725|01310100|3550308|11987654321"; }, 5000)) << salvo().toStdString();
  EXPECT_GE(relogio.elapsed(), 300);

  // A mobile from the registry keeps all its digits: with its punctuation it would not fit the field.
  Esperar(120);
  ajuste->edtDocumento->setText("45.678.901/0001-75");
  Clicar(ajuste->btnBuscarCNPJ);
  ASSERT_TRUE(Aguardar([&] { return ajuste->edtNome->text() == "PADARIA BOM DIA LTDA"; }, 5000));
  EXPECT_EQ(ajuste->edtFone->text(), "11987654321");
  EXPECT_TRUE(Aguardar([&] { return ajuste->edtLogradouro->hasFocus(); }, 2000));
}

// A tap on the document field opens the keypad in its decimal format, and a CNPJ's 14 digits go in whole.
TEST_F(TelasNfceTest, TheRecipientKeypadIsDecimalAndTakesAWholeCnpj) {
  AbrirAjuste();
  Clicar(ajuste->rcBtnCliente);
  ajuste->edtDocumento->clear();
  qputenv("KORVESSA_TECLADO_FISICO", "N");
  QTest::mouseClick(ajuste->edtDocumento, Qt::LeftButton);
  qunsetenv("KORVESSA_TECLADO_FISICO");
  auto* teclado = janela->Teclado();
  ASSERT_TRUE(teclado && teclado->Aberto());
  EXPECT_EQ(teclado->Titulo(), "CPF/CNPJ");
  EXPECT_EQ(teclado->Modelo().Formato(), shell::TTecTypeFormat::ttFloat);
  for (const QChar d : QStringLiteral("45678901000175")) teclado->Tecla(QString(d));
  EXPECT_EQ(teclado->ValorExibido(), "45678901000175");
  teclado->Confirmar();
  EXPECT_EQ(ajuste->edtDocumento->text(), "45678901000175");
}

TEST_F(TelasNfceTest, TheListPagesThroughSixtyFiveNfceWithTotalsAndTheFilterPanel) {
  Exec("delete from nfce");
  for (int i = 1; i <= 65; ++i) {
    const int dia = i % 28 + 1;
    Nfce(-i, i % 7 == 0 ? 5 : 3, i, "2026-03-" + std::string(dia < 10 ? "0" : "") + std::to_string(dia), 10.5 * i,
         i % 3 ? "Cliente " + std::to_string(i) : "");
  }
  Exec("update nfce set sincronizacao = 1, nof_status = 2 where nof_idpk = -2");
  janela->Route()->Open("ROUTE/CUPOMFISCALLISTAGEM");
  ASSERT_TRUE(Aguardar([&] { return lista && lista->isVisible() && lista->Cards().size() == 30; }));
  EXPECT_EQ(lista->txtTituloTotalizador[0]->text(), "Total (65)");
  EXPECT_EQ(verificacoes, 1);  // the entry asks for what waits to be sent
  EXPECT_EQ(lista->txtTituloTotalizador[5]->text(), "Rejeitada (9)");
  EXPECT_EQ(lista->txtTituloTotalizador[1]->text(), "Aguardando (0)");
  EXPECT_EQ(lista->txtValorTotalizador[0]->text(), "R$ 22.522,50");
  // The date range is a filter in force; the first entry marks the Total box.
  EXPECT_EQ(lista->btnFiltro->text(), "Filtrando");
  EXPECT_TRUE(lista->rcTotalizador[0]->property("destaque").toBool());
  const auto primeiro = lista->Cards().first();
  EXPECT_EQ(primeiro->TxtStatus->text(), "INCORRETA");  // waiting to be sent comes first
  EXPECT_EQ(primeiro->ImgPendente->toolTip(), "Não é possível sincronizar NFC-e que não esteja com o status EMITIDA!");
  // The header's right margin after "Status" and "Tipo": 23 while the list scrolls, 4 otherwise.
  const auto margemDireita = [&] {
    auto* cab = lista->findChild<QFrame*>(QStringLiteral("cabecalhoLista"));
    QLabel* tipo = nullptr;
    for (auto* l : cab->findChildren<QLabel*>())
      if (l->text() == "Tipo") tipo = l;
    return tipo ? cab->contentsRect().right() - tipo->geometry().right() : -1;
  };
  Esperar(100);
  EXPECT_EQ(margemDireita(), 23);
  Salvar("lista");
  // At the counter's 1024×768 the list fits its screen: no part of it scrolls sideways.
  janela->resize(1024, 768);
  janela->MenuVisivel(true);  // the side menu open beside it, as after sign-in
  Esperar(150);
  for (auto* area : lista->findChildren<QScrollArea*>())
    EXPECT_FALSE(area->horizontalScrollBar()->isVisible()) << area->objectName().toStdString();
  // The search prompt beside the date chip shows whole: in the field when it fits, else over its lines.
  {
    const QString dica = QStringLiteral("Buscar pelo nome ou código");
    auto* busca = lista->edtBuscar;
    auto* rotulo = busca->findChild<QLabel*>(QStringLiteral("dicaInteira"));
    if (rotulo && rotulo->isVisible()) {
      EXPECT_EQ(rotulo->text(), dica);
      EXPECT_TRUE(busca->placeholderText().isEmpty());
      EXPECT_LE(rotulo->heightForWidth(rotulo->width()), rotulo->height());
    } else {
      EXPECT_EQ(busca->placeholderText(), dica);
      QStyleOptionFrame opt;
      opt.initFrom(busca);
      opt.rect = busca->rect();
      opt.lineWidth = busca->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, busca);
      const QRect texto = busca->style()->subElementRect(QStyle::SE_LineEditContents, &opt, busca)
                              .marginsRemoved(busca->textMargins());
      EXPECT_LE(busca->fontMetrics().horizontalAdvance(dica), texto.width() - 4) << texto.width();
    }
  }
  janela->MenuVisivel(false);
  janela->resize(1366, 768);
  Esperar(100);
  lista->vsCupons->verticalScrollBar()->setValue(lista->vsCupons->verticalScrollBar()->maximum());
  ASSERT_TRUE(Aguardar([&] { return lista->Cards().size() == 60; }));
  Esperar(100);
  lista->vsCupons->verticalScrollBar()->setValue(lista->vsCupons->verticalScrollBar()->maximum());
  ASSERT_TRUE(Aguardar([&] { return lista->Cards().size() == 65; }));
  Esperar(100);
  lista->vsCupons->verticalScrollBar()->setValue(lista->vsCupons->verticalScrollBar()->maximum());
  Esperar(300);
  EXPECT_EQ(lista->Cards().size(), 65);

  // A status box lists its status only; every box keeps its own count.
  QTest::mouseClick(lista->rcTotalizador[5], Qt::LeftButton);
  ASSERT_TRUE(Aguardar([&] { return !lista->Listando() && lista->Cards().size() == 9; }));
  EXPECT_EQ(lista->Filtro()->cbbStatus->currentText(), "Rejeitada");
  EXPECT_EQ(lista->txtTituloTotalizador[0]->text(), "Total (65)");
  EXPECT_EQ(verificacoes, 1);  // the entry asks for what waits to be sent
  EXPECT_TRUE(lista->rrFiltroStatus->isVisible());

  lista->btnFiltroTap();
  ASSERT_TRUE(Aguardar([&] { return lista->Filtro()->isVisible(); }));
  Esperar(400);
  Salvar("lista-filtro");
  // Cancelling restores the panel's entries and does not reload.
  lista->Filtro()->cbbStatus->setCurrentIndex(3);
  lista->Filtro()->btnCancelarTap();
  EXPECT_EQ(lista->Filtro()->cbbStatus->currentIndex(), 5);
  EXPECT_EQ(lista->Cards().size(), 9);
  // Saved, then read back by a new panel; the search by number finds one NFC-e.
  lista->Filtro()->btnSalvarFiltroTap();
  ASSERT_TRUE(QFile::exists(lista->Filtro()->filtroFilePath));
  ASSERT_TRUE(Aguardar([&] { return !lista->Filtro()->isVisible(); }));
  TFrmFiltroNfce outro([] { return std::vector<TVendedorFiltro>{}; }, QDate(2026, 3, 31), nullptr);
  EXPECT_EQ(outro.Filtro.Status, 5);
  lista->SetParams({{"acao", "visualizar_nfce"}, {"nfce_numero", "14"}});
  lista->IniciarListagem(true);
  ASSERT_TRUE(Aguardar([&] { return !lista->Listando() && lista->Cards().size() == 1; }));
  EXPECT_EQ(lista->Cards().first()->TxtNumeroNfce->text(), "0000014");
  Esperar(100);
  EXPECT_EQ(margemDireita(), 4);
  // A card without a linked sale opens nothing.
  Exec("update nfce set nof_origem_id = null where nof_numero = 14");
  lista->IniciarListagem(true);
  ASSERT_TRUE(Aguardar([&] { return !lista->Listando() && lista->Cards().size() == 1; }));
  QTest::mouseClick(lista->Cards().first(), Qt::LeftButton);
  EXPECT_TRUE(Aviso("Nenhuma venda vinculada a NFC-e!\r\nNão é possível visualizar."));
  Exec("update nfce set nof_origem_id = '1014' where nof_numero = 14");
  lista->IniciarListagem(true);
  ASSERT_TRUE(Aguardar([&] { return !lista->Listando() && lista->Cards().size() == 1; }));
  // Until the sale options are installed a tap says so; once they are, it opens them for the NFC-e and a
  // reload follows when they ask for it.
  QTest::mouseClick(lista->Cards().first(), Qt::LeftButton);
  EXPECT_TRUE(Aviso("As opções da NFC-e"));
  QString aberta;
  int aberturas = 0;
  GanchosListaNfce().AbrirOpcoesNfce = [&](const TDadosNfce& d, std::function<void(bool)> fechado) {
    aberta = d.NfceIdpk;
    ++aberturas;
    fechado(true);
  };
  Exec("update nfce set nof_total_nota = 99.99 where nof_numero = 14");  // as the options' operation would
  Esperar(120);
  // A double tap opens the options once.
  QTest::mouseClick(lista->Cards().first(), Qt::LeftButton);
  QTest::mouseClick(lista->Cards().first(), Qt::LeftButton);
  EXPECT_EQ(aberta, "-14");
  EXPECT_EQ(aberturas, 1);
  // The list reloads and shows the row as it is now.
  ASSERT_TRUE(Aguardar([&] {
    return !lista->Listando() && lista->Cards().size() == 1 && lista->Cards().first()->TxtValor->text() == "R$ 99,99";
  }));
  QFile::remove(lista->Filtro()->filtroFilePath);
}

// A seller choice saved in the panel is in force from the first entry, in the list and in the totals
// alike. "Limpar" then leaves every entry on its first choice: the panel opened again and applied lists
// every status.
TEST_F(TelasNfceTest, ASavedSellerRulesTheTotalsAndAClearedPanelAppliesEveryStatus) {
  Exec("delete from nfce");
  Exec("insert into usuario (usu_idpk, usu_nome, usu_email) values (9001, 'Vendedor Bruno', 'bruno@loja.com.br')");
  Exec("insert into usuario_empresa (use_idpk, use_usuario_idpk, use_empresa_idpk) values (9001, 9001, 1)");
  Nfce(-1, 3, 1, "2026-03-20", 10, "Cliente 1", "nof_vendedor_idpk = 9001");
  Nfce(-2, 1, 2, "2026-03-21", 20, "Cliente 2", "nof_vendedor_idpk = 9001");
  Nfce(-3, 3, 3, "2026-03-22", 40, "Cliente 3");
  Nfce(-4, 4, 4, "2026-03-23", 80, "Cliente 4");
  const QString arquivo = shell::TFrmFiltroPai::PastaDados() + "TFrmFiltroNfce.json";
  QDir().mkpath(QFileInfo(arquivo).absolutePath());
  QFile f(arquivo);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(R"j({"where":"(nof_vendedor_idpk = 9001)","order_by":"","cbbStatus":0,"cbbSincronizacao":0,)j"
          R"j("cbbVendedor":{"usu_idpk":9001,"usu_nome":"Vendedor Bruno"}})j");
  f.close();

  janela->Route()->Open("ROUTE/CUPOMFISCALLISTAGEM");
  ASSERT_TRUE(Aguardar([&] { return lista && lista->isVisible() && !lista->Listando() && lista->Cards().size() == 2; }));
  EXPECT_EQ(lista->Filtro()->cbbVendedor->currentText(), "Vendedor Bruno");
  EXPECT_EQ(lista->txtTituloTotalizador[0]->text(), "Total (2)");
  EXPECT_EQ(lista->txtValorTotalizador[0]->text(), "R$ 30,00");
  EXPECT_EQ(lista->txtTituloTotalizador[1]->text(), "Aguardando (1)");
  EXPECT_EQ(lista->txtTituloTotalizador[4]->text(), "Cancelada (0)");

  lista->btnFiltroTap();
  ASSERT_TRUE(Aguardar([&] { return lista->Filtro()->isVisible(); }));
  lista->Filtro()->btnLimparFiltroTap();
  ASSERT_TRUE(Aguardar([&] { return !lista->Listando() && lista->Cards().size() == 4; }));
  EXPECT_FALSE(QFile::exists(arquivo));
  EXPECT_EQ(lista->txtTituloTotalizador[0]->text(), "Total (4)");
  Esperar(120);
  lista->btnFiltroTap();
  ASSERT_TRUE(Aguardar([&] { return lista->Filtro()->isVisible(); }));
  EXPECT_EQ(lista->Filtro()->cbbStatus->currentText(), "Todas");
  EXPECT_EQ(lista->Filtro()->cbbVendedor->currentText(), "Todos");
  lista->Filtro()->btnAplicarTap();
  ASSERT_TRUE(Aguardar([&] { return !lista->Filtro()->isVisible() && !lista->Listando(); }));
  Esperar(150);
  ASSERT_TRUE(Aguardar([&] { return !lista->Listando(); }));
  EXPECT_EQ(lista->Cards().size(), 4);
  EXPECT_FALSE(lista->rrFiltroStatus->isVisible());
}

// The list by keys alone: the screen comes in with the keyboard in its search field, the down arrow
// goes to the first card and the arrows walk the cards; Enter opens the card's options, and the card
// has the keyboard back once they close. Tab reaches the cards too.
TEST_F(TelasNfceTest, TheCardsAreWalkedByArrowsAndOpenOnEnter) {
  Exec("delete from nfce");
  for (int i = 1; i <= 3; ++i) Nfce(-i, 3, i, "2026-03-2" + std::to_string(i), 10.0 * i, "Cliente " + std::to_string(i));
  QString aberta;
  std::function<void(bool)> fechar;
  GanchosListaNfce().AbrirOpcoesNfce = [&](const TDadosNfce& d, std::function<void(bool)> fechado) {
    aberta = d.NfceIdpk;
    fechar = std::move(fechado);
  };
  janela->activateWindow();
  janela->Route()->Open("ROUTE/CUPOMFISCALLISTAGEM");
  ASSERT_TRUE(Aguardar([&] { return lista && lista->isVisible() && !lista->Listando() && lista->Cards().size() == 3; }));
  ASSERT_TRUE(Aguardar([&] { return QApplication::focusWidget() == lista->edtBuscar; }));
  const auto cards = lista->Cards();  // newest first: -3, -2, -1
  Tecla(lista->edtBuscar, Qt::Key_Down);
  EXPECT_EQ(QApplication::focusWidget(), cards[0]);
  Tecla(cards[0], Qt::Key_Down);
  Tecla(cards[1], Qt::Key_Down);
  Tecla(cards[2], Qt::Key_Down);  // the last card stays
  EXPECT_EQ(QApplication::focusWidget(), cards[2]);
  // The pointer leaving the card that holds the keyboard turns it white; the arrows still walk on from it.
  QEvent saiu(QEvent::Leave);
  QApplication::sendEvent(cards[2], &saiu);
  EXPECT_TRUE(cards[2]->styleSheet().contains(QStringLiteral("white"))) << cards[2]->styleSheet().toStdString();
  Tecla(cards[2], Qt::Key_Up);
  ASSERT_EQ(QApplication::focusWidget(), cards[1]);
  Tecla(cards[1], Qt::Key_Return);
  EXPECT_EQ(aberta, cards[1]->Dados.NfceIdpk);
  ASSERT_TRUE(fechar);
  cards[1]->clearFocus();  // the options overlay held it
  Esperar(120);             // the tapped card is disabled for its 100 ms guard
  fechar(false);
  EXPECT_EQ(QApplication::focusWidget(), cards[1]);
  // From the search button Tab goes on to the first card.
  lista->btnBuscar->setFocus();
  Tecla(lista->btnBuscar, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), cards[0]);
}

TEST_F(TelasNfceTest, LeavingTheListWhileItLoadsDropsTheLateResultsAndAnOperatorSeesNoTotals) {
  for (int i = 1; i <= 40; ++i) Nfce(-100 - i, 3, 100 + i, "2026-03-15", 10);
  operador = true;
  janela->Route()->Open("ROUTE/CUPOMFISCALLISTAGEM");
  ASSERT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/CUPOMFISCALLISTAGEM"; }));
  janela->Route()->Open("ROUTE/VENDAPDV");  // before the load ends
  ASSERT_TRUE(Aguardar([&] { return janela->Route()->ActiveRoute() == "ROUTE/VENDAPDV"; }));
  kv::core::TMyThread::Aguardar(10000);
  Esperar(100);
  EXPECT_EQ(lista->Cards().size(), 0);
  EXPECT_FALSE(lista->rcTotalizadores->isVisibleTo(lista));
  // The next entry lists again.
  janela->Route()->Open("ROUTE/CUPOMFISCALLISTAGEM");
  ASSERT_TRUE(Aguardar([&] { return lista->isVisible() && !lista->Listando() && lista->Cards().size() == 30; }));
}

}  // namespace
}  // namespace kv::nfce::test
