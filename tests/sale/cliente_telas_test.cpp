// The customer and seller screens inside the real main window, opened from the counter as the
// operator does: find a customer, take one without registration, register a new one, pick a seller;
// and their pictures at the counter's screen sizes.
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <atomic>
#include <thread>
#include <chrono>
#include <QTest>

#include "balcao_fixture.h"
#include "sale/consulta_cadastro.h"
#include "sync/sandbox_fixture.h"
#include "sync/api_config.h"
#include "sale/screens/frm_cliente_cadastro.h"
#include "sale/screens/frm_grade_produtos.h"
#include "sale/screens/frm_tabela_preco_busca.h"
#include "sale/screens/frm_venda_cliente_inserir.h"
#include "sale/screens/frm_vendedor_selecionar.h"
#include "sale/screens/frm_venda_cliente.h"
#include "sale/screens/telas_cadastro.h"
#include "shell/screens/aguardando.h"
#include "shell/screens/mensagem_aviso.h"
#include "shell/screens/teclado.h"
#include "shell/screens/screen_registry.h"
#include "support/test_env.h"
#include "support/toque.h"

namespace kv::sale::test {
namespace {

// The postal-code service pointed at a sandbox of the test's own while it lives.
struct CepNoSandbox {
  kv::test::SandboxProcess sandbox;
  const kv::sync::ApiEndpoints antes = kv::sync::GetApiEndpoints();
  CepNoSandbox() {
    auto e = antes;
    e.cepUrl = sandbox.BaseUrl();
    kv::sync::SetApiEndpoints(e);
  }
  ~CepNoSandbox() { kv::sync::SetApiEndpoints(antes); }
};

class ClienteTelas : public BalcaoTest {
 public:
  void SetUp() override {
    kv::shell::RegisterScreen("ROUTE/CLIENTEBUSCA", [this](QWidget* host) -> kv::shell::TFrmPai* {
      return cliente = new TFrmVendaClienteInserirEditar(*ctx, *venda, host);
    });
    kv::shell::RegisterScreen("ROUTE/CLIENTECADASTRO", [this](QWidget* host) -> kv::shell::TFrmPai* {
      return cadastro = new TFrmClienteCadastro(*ctx, host);
    });
    kv::shell::RegisterScreen("ROUTE/VENDEDORSELECIONAR", [this](QWidget* host) -> kv::shell::TFrmPai* {
      return vendedor = new TFrmVendedorSelecionar(*ctx, *venda, host);
    });
    BalcaoTest::SetUp();
    Exec("insert into cidade (cid_idpk, cid_cidade, cid_uf, cid_ibge, cid_pais_idpk) values (3550308, 'São Paulo', 'SP', '3550308', 1058)");
    int id = 1;
    for (const char* nome : {"José Álvares", "Maria Pereira", "Mariana Costa", "Carlos Lima"}) {
      const std::string s = std::to_string(id++);
      Exec("insert into pessoa (pes_idpk, pes_empresa_idpk, pes_nome_razaosocial, pes_cnpj_cpf) values (" + s + ", 1, '" +
           nome + "', '')");
      Exec("insert into cliente (cli_idpk, cli_empresa_idpk, cli_pessoa_idpk) values (" + s + ", 1, " + s + ")");
      Exec("insert into endereco (end_idpk, end_empresa_idpk, end_pessoa_idpk, end_logradouro, end_cidade_idpk, end_principal) "
           "values (" + s + ", 1, " + s + ", 'Rua das Flores', 3550308, 1)");
    }
    Exec("update pessoa set pes_cnpj_cpf = '52998224725' where pes_idpk = 1");
    Exec("insert into usuario (usu_idpk, usu_nome, usu_email) values (7, 'Operadora Ana', 'ana@loja.com.br')");
    Exec("insert into usuario (usu_idpk, usu_nome, usu_email) values (8, 'Vendedor Bruno', 'bruno@loja.com.br')");
    Exec("insert into usuario_empresa (use_idpk, use_usuario_idpk, use_empresa_idpk) values (1, 7, 1)");
    Exec("insert into usuario_empresa (use_idpk, use_usuario_idpk, use_empresa_idpk) values (2, 8, 1)");
    Ler("7891000100103");  // a sale with one item
    ASSERT_FALSE(venda->VendaIdpk.isEmpty());
  }
  void TearDown() override {
    BalcaoTest::TearDown();
    for (const char* r : {"ROUTE/CLIENTEBUSCA", "ROUTE/CLIENTECADASTRO", "ROUTE/VENDEDORSELECIONAR"})
      kv::shell::UnregisterScreen(r);
  }
  // Opens the quick prompt and looks `nome` up in it.
  TFrmVendaClienteInserir* BuscarNoPrompt(const QString& nome) {
    tela->InformarClienteRapido();
    auto* p = tela->ClienteRapido();
    if (!p) return nullptr;
    p->edtNome->setText(nome);
    QTest::keyClick(p->edtNome, Qt::Key_Return);
    return p;
  }
  bool Em(const char* rota) {
    return Aguardar([&] { return janela->Route()->ActiveRoute() == rota; });
  }
  void AbrirCliente() {
    tela->rcClienteClick();
    ASSERT_TRUE(Em("ROUTE/CLIENTEBUSCA"));
    Esperar(30);
  }
  void Buscar(const QString& texto) {
    cliente->edtCliente->setFocus();
    cliente->edtCliente->setText(texto);
    QTest::keyClick(cliente->edtCliente, Qt::Key_Return);
    Esperar(300);
  }
  void Foto(const QString& nome) {
    Esperar(80);
    const QString pasta = QString::fromStdString(kv::test::BinaryPath("artifacts/screenshots"));
    QDir().mkpath(pasta);
    const QImage img = janela->grab().toImage();
    ASSERT_TRUE(img.save(QStringLiteral("%1/%2-%3x%4.png").arg(pasta, nome).arg(tamanho.width()).arg(tamanho.height())));
  }
  // A finger on a field set up for the keypad, then on the keypad's keys and on "Confirmar".
  kv::shell::TTeclado* TocarCampo(QWidget* campo) {
    kv::test::Tocar(campo);
    auto* t = janela->Teclado();
    return t && t->Aberto() ? t : nullptr;
  }
  void TocarTeclas(const QString& teclas) {
    for (const QChar c : teclas)
      for (auto* b : janela->Teclado()->findChildren<QPushButton*>())
        if (b->property("teclaTeclado").toBool() && b->property("tag").toString() == QString(c)) {
          kv::test::Tocar(b);
          break;
        }
  }
  void TocarConfirmar() { kv::test::Tocar(janela->Teclado()->findChild<QPushButton*>("tecladoConfirmar")); }
  TFrmVendaClienteInserirEditar* cliente = nullptr;
  TFrmClienteCadastro* cadastro = nullptr;
  TFrmVendedorSelecionar* vendedor = nullptr;
};

TEST_F(ClienteTelas, OneHitIsConfirmedIntoTheSaleAndTheCounterComesBack) {
  AbrirCliente();
  Buscar("52998224725");
  ASSERT_TRUE(cliente->ModoDados());
  EXPECT_TRUE(cliente->Cadastrado());
  EXPECT_EQ(cliente->edtNome->text(), "José Álvares");
  QTest::mouseClick(cliente->btnConfirmar, Qt::LeftButton);
  ASSERT_TRUE(Em("ROUTE/VENDAPDV"));
  EXPECT_EQ(venda->ClienteIdpk, "1");
  EXPECT_EQ(Str("select ven_cliente_nome from venda where ven_idpk = " + venda->VendaIdpk.toStdString()), "José Álvares");
  // A second visit opens on the sale's customer; unlinking takes it off the sale.
  AbrirCliente();
  ASSERT_TRUE(cliente->ModoDados());
  EXPECT_EQ(cliente->edtNome->text(), "José Álvares");
  QTest::mouseClick(cliente->btnExcluirCliente, Qt::LeftButton);
  EXPECT_FALSE(venda->ClienteInformado);
  EXPECT_EQ(Str("select coalesce(ven_cliente_nome, '') from venda where ven_idpk = " + venda->VendaIdpk.toStdString()), "");
}

TEST_F(ClienteTelas, SeveralHitsListThemAndNoneBecomesACustomerWithoutRegistration) {
  AbrirCliente();
  Buscar("maria");
  ASSERT_FALSE(cliente->ModoDados());
  ASSERT_TRUE(Aguardar([&] { return cliente->lbClientes->rowCount() == 2; }));
  EXPECT_EQ(cliente->lbClientes->item(0, 0)->text(), "Maria Pereira");
  QTest::mouseClick(cliente->lbClientes->viewport(), Qt::LeftButton, {},
                    cliente->lbClientes->visualItemRect(cliente->lbClientes->item(1, 0)).center());
  ASSERT_TRUE(cliente->ModoDados());
  EXPECT_EQ(cliente->edtNome->text(), "Mariana Costa");

  // Nothing on the sale yet: back to the search, and the price table chosen for the sale stays.
  Tabela(2, 2, 7.5);
  venda->PreencherTabelaPrecoVenda("2", false, false);
  ASSERT_EQ(venda->TabelaPrecoIdpk, "2");
  cliente->Desvincular();
  EXPECT_FALSE(cliente->ModoDados());
  EXPECT_EQ(venda->TabelaPrecoIdpk, "2");
  Buscar("Fulano de Tal");
  ASSERT_TRUE(cliente->ModoDados());
  EXPECT_FALSE(cliente->Cadastrado());
  EXPECT_EQ(cliente->edtNome->text(), "Fulano de Tal");
  cliente->edtFone->setText("1133334444");  // a landline where a mobile is asked
  cliente->Confirmar();
  EXPECT_TRUE(Disse("Celular informado é inválido!"));
  EXPECT_EQ(janela->Route()->ActiveRoute(), "ROUTE/CLIENTEBUSCA");
  cliente->edtFone->setText("11987654321");
  cliente->Confirmar();
  ASSERT_TRUE(Em("ROUTE/VENDAPDV"));
  EXPECT_TRUE(venda->ClienteIdpk.isEmpty());
  EXPECT_EQ(venda->ClienteNomeDoc, "Fulano de Tal");
}

// A name search shows in the box the text it compares, in lower case without accents; the clear
// button empties the box, focuses it and lists again with no filter.
TEST_F(ClienteTelas, ANameSearchShowsItsPlainTextAndClearingListsEveryone) {
  AbrirCliente();
  Buscar("MARÍA");
  ASSERT_TRUE(Aguardar([&] { return cliente->lbClientes->rowCount() == 2; }));
  EXPECT_EQ(cliente->edtCliente->text(), "maria");
  ASSERT_TRUE(cliente->rcApagar->isVisible());
  QTest::mouseClick(cliente->rcApagar, Qt::LeftButton);
  EXPECT_TRUE(cliente->edtCliente->text().isEmpty());
  EXPECT_TRUE(cliente->edtCliente->hasFocus());
  EXPECT_TRUE(cliente->tmBuscar->isActive());
  EXPECT_FALSE(cliente->rcApagar->isVisible());
  EXPECT_TRUE(Aguardar([&] { return cliente->lbClientes->rowCount() == 4; }));
}

TEST_F(ClienteTelas, RegistrationFromTheCustomerScreenComesBackWithTheNewCustomer) {
  AbrirCliente();
  QTest::mouseClick(cliente->btnCadastrarCliente, Qt::LeftButton);
  ASSERT_TRUE(Em("ROUTE/CLIENTECADASTRO"));
  cadastro->edtDocumento->setText("111.444.777-35");
  cadastro->edtNome->setText("Paula Nova");
  cadastro->edtFone->setText("11912345678");
  cadastro->Salvar();
  ASSERT_TRUE(Em("ROUTE/CLIENTEBUSCA"));
  EXPECT_TRUE(cliente->ModoDados());
  EXPECT_TRUE(cliente->Cadastrado());
  EXPECT_EQ(cliente->edtNome->text(), "Paula Nova");
  EXPECT_EQ(Num("select sincronizacao from cliente where cli_idpk = -1"), 1);
  // The same document again is refused and the form stays.
  QTest::mouseClick(cliente->btnCadastrarCliente, Qt::LeftButton);
  ASSERT_TRUE(Em("ROUTE/CLIENTECADASTRO"));
  cadastro->edtDocumento->setText("11144477735");
  cadastro->edtNome->setText("Outra Paula");
  cadastro->Salvar();
  EXPECT_TRUE(Aguardar([&] { return Disse("Desculpe, já existe outro cliente com este documento cadastrado (111.444.777-35)."); }));
  EXPECT_EQ(janela->Route()->ActiveRoute(), "ROUTE/CLIENTECADASTRO");
  EXPECT_EQ(Count("cliente"), 5);
}

// An edit of a customer whose stored indicator and profile fit no option shows neither group chosen,
// whatever the customer edited before showed, and the save leaves both stored values as they were.
TEST_F(ClienteTelas, AnEditShowsNoChoiceForAStoredIndicatorOrProfileOutsideTheOptions) {
  Exec("update cliente set cli_indicadorie = 1, cli_fiscal_perfil = 2 where cli_idpk = 1");
  Exec("update cliente set cli_indicadorie = null, cli_fiscal_perfil = 7 where cli_idpk = 2");
  auto editar = [&](const char* id) {
    AbrirRotaTela("ROUTE/CLIENTECADASTRO", kv::shell::Json{{"cli_idpk", id}, {"modo", "edicao"}, {"acao", "edicao_cliente"}});
    ASSERT_TRUE(Em("ROUTE/CLIENTECADASTRO"));
    Esperar(30);
  };
  editar("1");
  ASSERT_TRUE(cadastro->rbIndContribuinte->isChecked());
  ASSERT_TRUE(cadastro->rbPerfilAtacadista->isChecked());
  editar("2");
  ASSERT_EQ(cadastro->edtNome->text(), "Maria Pereira");
  for (QRadioButton* rb : {cadastro->rbIndContribuinte, cadastro->rbIndNaoContribuinte, cadastro->rbIndIsento,
                           cadastro->rbPerfilGeral, cadastro->rbPerfilVarejista, cadastro->rbPerfilAtacadista})
    EXPECT_FALSE(rb->isChecked()) << rb->text().toStdString();
  cadastro->edtNome->setText("Maria Pereira Souza");
  cadastro->Salvar();
  ASSERT_TRUE(Aguardar([&] { return Disse("Cliente atualizado"); }));
  EXPECT_EQ(Str("select pes_nome_razaosocial from pessoa where pes_idpk = 2"), "Maria Pereira Souza");
  EXPECT_EQ(Str("select coalesce(cast(cli_indicadorie as varchar(5)), 'nulo') || '/' || cli_fiscal_perfil from cliente "
                "where cli_idpk = 2"),
            "nulo/7");
}

// "Salvar" asks the server first, with the document as typed, and only then checks the form's rules.
TEST_F(ClienteTelas, SaveAsksTheServerWithTheTypedDocumentBeforeTheFormsRules) {
  std::vector<std::string> perguntados;
  std::atomic<bool> existe{true};
  auto& servidor = TFrmClienteCadastro::DocumentoExisteNoServidor();
  const auto antes = servidor;
  servidor = [&](const std::string& d) {
    perguntados.push_back(d);
    return existe.load();
  };
  AbrirCliente();
  QTest::mouseClick(cliente->btnCadastrarCliente, Qt::LeftButton);
  ASSERT_TRUE(Em("ROUTE/CLIENTECADASTRO"));
  cadastro->edtDocumento->setText("111.444.777-35");
  cadastro->edtNome->setText("Paula Nova");
  cadastro->Salvar();
  EXPECT_TRUE(Aguardar([&] { return Disse("Já existe outro cliente com o mesmo documento cadastrado!"); }));
  EXPECT_EQ(perguntados, std::vector<std::string>{"111.444.777-35"});
  EXPECT_EQ(Count("cliente"), 4);
  // A document of a wrong length still goes to the server first; the rule refuses it afterwards.
  existe = false;
  cadastro->edtDocumento->setText("111.444");
  cadastro->Salvar();
  EXPECT_TRUE(Aguardar([&] { return Disse("O CPF informado é inválido"); }));
  EXPECT_EQ(perguntados.size(), 2u);
  EXPECT_EQ(perguntados.back(), "111.444");
  EXPECT_EQ(janela->Route()->ActiveRoute(), "ROUTE/CLIENTECADASTRO");
  EXPECT_EQ(Count("cliente"), 4);
  servidor = antes;
}

// The save runs on a worker under "Salvando cliente...": while the write connection is busy elsewhere
// (a synchronisation writing, say) the window keeps answering, and the save goes through once it is free.
TEST_F(ClienteTelas, TheSaveRunsOffTheWindowUnderItsWaitCard) {
  AbrirCliente();
  QTest::mouseClick(cliente->btnCadastrarCliente, Qt::LeftButton);
  ASSERT_TRUE(Em("ROUTE/CLIENTECADASTRO"));
  cadastro->edtNome->setText("Paula Nova");
  std::atomic<bool> ocupada{false}, liberar{false};
  std::thread outro([&] {
    ctx->ExecInTransaction([&] {
      ocupada = true;
      QElapsedTimer t;
      t.start();
      while (!liberar && t.elapsed() < 1500) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
  });
  while (!ocupada) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  QElapsedTimer t;
  t.start();
  cadastro->Salvar();
  EXPECT_LT(t.elapsed(), 500) << "the save held the window";
  // First the server check (none here: no document), then the write under its own card.
  EXPECT_TRUE(Aguardar([&] {
    return janela->Aguardando()->isVisible() && janela->Aguardando()->Mensagem() == "Salvando cliente...";
  }));
  EXPECT_EQ(janela->Route()->ActiveRoute(), "ROUTE/CLIENTECADASTRO");
  liberar = true;
  outro.join();
  ASSERT_TRUE(Em("ROUTE/CLIENTEBUSCA"));
  EXPECT_FALSE(janela->Aguardando()->isVisible());
  EXPECT_EQ(cliente->edtNome->text(), "Paula Nova");
  EXPECT_TRUE(Disse("Cliente cadastrado"));
}

// The counter's own commands win over the search field's editing keys: Ctrl+Z (quick customer) runs
// with the field holding the keyboard and a text in it, and does not put an earlier search back.
TEST_F(ClienteTelas, CtrlZFromTheSearchFieldAsksForTheCustomer) {
  QLineEdit* busca = tela->CampoBusca();
  busca->setFocus();
  QTest::keyClicks(busca, "arroz");
  busca->clear();
  QTest::keyClicks(busca, "feij");
  ASSERT_TRUE(busca->hasFocus());
  Tecla(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(busca->text(), "feij");
  EXPECT_TRUE(Aguardar([&] {
    auto* rapido = janela->findChild<TFrmVendaClienteInserir*>();
    return rapido && rapido->isVisible();
  }));
}

TEST_F(ClienteTelas, APostalCodeServiceThatNeverAnswersEndsSilentlyWithAUsableForm) {
  CepNoSandbox cep;
  cep.sandbox.AddFault({{"path", "/ws/01310100/json"}, {"kind", "hang"}, {"delay_ms", 30000}});
  AbrirCliente();
  QTest::mouseClick(cliente->btnCadastrarCliente, Qt::LeftButton);
  ASSERT_TRUE(Em("ROUTE/CLIENTECADASTRO"));
  cadastro->edtLogradouro->setText("Rua Antiga");
  cadastro->edtCep->setText("01310-100");
  QElapsedTimer t;
  t.start();
  QTest::mouseClick(cadastro->btnBuscarCep, Qt::LeftButton);
  Esperar(50);
  ASSERT_TRUE(janela->Aguardando()->isVisible());
  EXPECT_EQ(janela->Aguardando()->Mensagem(), "Consultando CEP 01.310-100...");
  ASSERT_TRUE(Aguardar([&] { return !janela->Aguardando()->isVisible(); }, TConsultaCadastro::kTempoCepMs + 4000));
  EXPECT_LT(t.elapsed(), TConsultaCadastro::kTempoCepMs + 4000);
  EXPECT_FALSE(Disse("Desculpe, não foi possível consultar o CEP. Tente novamente mais tarde."));
  EXPECT_EQ(cadastro->edtLogradouro->text(), "Rua Antiga");
  // The form answers again: the wait card is gone and a save goes through.
  Esperar(100);
  cadastro->edtNome->setText("Cliente do CEP");
  cadastro->Salvar();
  EXPECT_TRUE(Em("ROUTE/CLIENTEBUSCA"));
}

// An edit loads the CEP and the phone formatted: Enter still moves on from them (the CEP starting its
// lookup first), and a letter is still refused in the digit-only fields.
TEST_F(ClienteTelas, EnterMovesOnFromTheFormattedPostalCodeAndPhoneOfAnEdit) {
  CepNoSandbox cep;
  Exec("update endereco set end_cep = '01310100', end_logradouro = 'Rua Antiga' where end_idpk = 1");
  Exec("insert into telefone (tel_idpk, tel_empresa_idpk, tel_pessoa_idpk, tel_telefone, tel_principal) "
       "values (1, 1, 1, '11987654321', 1)");
  AbrirRotaTela("ROUTE/CLIENTECADASTRO", kv::shell::Json{{"cli_idpk", "1"}, {"modo", "edicao"}, {"acao", "edicao_cliente"}});
  ASSERT_TRUE(Em("ROUTE/CLIENTECADASTRO"));
  Esperar(30);
  ASSERT_EQ(cadastro->edtCep->text(), "01.310-100");
  ASSERT_EQ(cadastro->edtFone->text(), "(11) 9 8765-4321");
  for (QLineEdit* campo : {cadastro->edtCep, cadastro->edtFone, cadastro->edtNumero, cadastro->edtRgIe}) {
    const QString texto = campo->text();
    QTest::keyClick(campo, Qt::Key_A);
    EXPECT_EQ(campo->text(), texto) << campo->objectName().toStdString();
  }
  cadastro->SelecionarAba(2);
  cadastro->edtCep->setFocus();
  QTest::keyClick(cadastro->edtCep, Qt::Key_Return);
  EXPECT_TRUE(cadastro->edtCidade->hasFocus());
  EXPECT_TRUE(Aguardar([&] { return cadastro->edtLogradouro->text() == "Avenida Paulista"; }, 5000));
  cadastro->SelecionarAba(3);
  cadastro->edtFone->setFocus();
  QTest::keyClick(cadastro->edtFone, Qt::Key_Return);
  EXPECT_TRUE(cadastro->btnSalvar->hasFocus());
}

// A user linked twice to the company is listed once; a refresh lists the sellers again; Esc goes
// back with the focus anywhere on the screen.
TEST_F(ClienteTelas, SellerListShowsEachOnceRefreshesAndGoesBackOnEscFromItsButtons) {
  Exec("insert into usuario_empresa (use_idpk, use_usuario_idpk, use_empresa_idpk) values (3, 8, 1)");
  tela->rcVendedorClick();
  ASSERT_TRUE(Em("ROUTE/VENDEDORSELECIONAR"));
  ASSERT_TRUE(Aguardar([&] { return vendedor->lbVendedores->rowCount() >= 2; }));
  Esperar(100);
  EXPECT_EQ(vendedor->lbVendedores->rowCount(), 2);
  Exec("insert into usuario (usu_idpk, usu_nome, usu_email) values (9, 'Vendedora Carla', 'carla@loja.com.br')");
  Exec("insert into usuario_empresa (use_idpk, use_usuario_idpk, use_empresa_idpk) values (4, 9, 1)");
  vendedor->AtualizarTela();
  EXPECT_TRUE(Aguardar([&] { return vendedor->lbVendedores->rowCount() == 3; }));
  const QString antes = venda->VendedorIdpk;
  vendedor->btnCancelar->setFocus();
  QTest::keyClick(vendedor->btnCancelar, Qt::Key_Escape);
  ASSERT_TRUE(Em("ROUTE/VENDAPDV"));
  EXPECT_EQ(venda->VendedorIdpk, antes);
}

TEST_F(ClienteTelas, SellerPickedByEnterIsWrittenOnce) {
  tela->rcVendedorClick();
  ASSERT_TRUE(Em("ROUTE/VENDEDORSELECIONAR"));
  ASSERT_TRUE(Aguardar([&] { return vendedor->lbVendedores->rowCount() == 2; }));
  vendedor->lbVendedores->setFocus();
  vendedor->lbVendedores->selectRow(1);
  QTest::keyClick(vendedor->lbVendedores, Qt::Key_Return);
  QTest::keyClick(vendedor->lbVendedores, Qt::Key_Return);  // a second Enter before the route changes
  ASSERT_TRUE(Em("ROUTE/VENDAPDV"));
  EXPECT_EQ(venda->VendedorIdpk, "8");
  EXPECT_EQ(Str("select ven_vendedor_nome from venda where ven_idpk = " + venda->VendaIdpk.toStdString()), "Vendedor Bruno");
}

// A write the database refuses is logged by the transaction and said to the operator; the sale keeps
// its seller and the screen stays for another choice.
TEST_F(ClienteTelas, ASellerTheDatabaseRefusesIsLoggedAndSaidAndTheSaleKeepsItsSeller) {
  Falhar("update", "venda", "new.ven_vendedor_idpk = 8");
  const QString antes = venda->VendedorIdpk;
  tela->rcVendedorClick();
  ASSERT_TRUE(Em("ROUTE/VENDEDORSELECIONAR"));
  ASSERT_TRUE(Aguardar([&] { return vendedor->lbVendedores->rowCount() == 2; }));
  notificador.erros.clear();
  vendedor->lbVendedores->setFocus();
  vendedor->lbVendedores->selectRow(1);
  QTest::keyClick(vendedor->lbVendedores, Qt::Key_Return);
  ASSERT_TRUE(Aguardar([&] { return Disse("Não foi possível alterar o vendedor da venda."); }));
  ASSERT_FALSE(notificador.erros.empty());
  EXPECT_TRUE(notificador.erros.front().startsWith("ExecInTransaction: ")) << notificador.erros.front().toStdString();
  EXPECT_EQ(venda->VendedorIdpk, antes);
  EXPECT_EQ(janela->Route()->ActiveRoute(), "ROUTE/VENDEDORSELECIONAR");
}

// Blanks typed around the name are part of the search; a text of blanks alone lists everyone.
TEST_F(ClienteTelas, SellerSearchKeepsTheBlanksTypedAroundTheName) {
  const struct {
    const char* texto;
    int linhas;
  } casos[] = {{" bruno", 1}, {"bruno ", 0}, {"   ", 2}};
  tela->rcVendedorClick();
  ASSERT_TRUE(Em("ROUTE/VENDEDORSELECIONAR"));
  ASSERT_TRUE(Aguardar([&] { return vendedor->lbVendedores->rowCount() == 2; }));
  for (const auto& c : casos) {
    vendedor->edtBuscar->setText(QString::fromUtf8(c.texto));
    QTest::keyClick(vendedor->edtBuscar, Qt::Key_Return);
    Esperar(300);
    EXPECT_TRUE(Aguardar([&] { return vendedor->lbVendedores->rowCount() == c.linhas; })) << "'" << c.texto << "'";
  }
}

// Sellers past the first page appear also when every row shows without scrolling (a tall window).
TEST_F(ClienteTelas, ASellerListThatFitsWithoutScrollingStillGetsItsNextPage) {
  for (int i = 0; i < 20; ++i) {
    const std::string id = std::to_string(100 + i);
    Exec("insert into usuario (usu_idpk, usu_nome, usu_email) values (" + id + ", 'Vendedor " + id + "', 'v" + id +
         "@loja.com.br')");
    Exec("insert into usuario_empresa (use_idpk, use_usuario_idpk, use_empresa_idpk) values (" + id + ", " + id + ", 1)");
  }
  tela->window()->resize(1920, 2400);
  QApplication::processEvents();
  tela->rcVendedorClick();
  ASSERT_TRUE(Em("ROUTE/VENDEDORSELECIONAR"));
  EXPECT_TRUE(Aguardar([&] { return vendedor->lbVendedores->rowCount() == 22; }))
      << vendedor->lbVendedores->rowCount();
}

TEST_F(ClienteTelas, SellerScreenGoesBackOnEscFromTheListAndClearingDoesNotSearch) {
  const QString antes = venda->VendedorIdpk;
  tela->rcVendedorClick();
  ASSERT_TRUE(Em("ROUTE/VENDEDORSELECIONAR"));
  ASSERT_TRUE(Aguardar([&] { return vendedor->lbVendedores->rowCount() == 2; }));
  vendedor->edtBuscar->setText("bruno");
  QTest::keyClick(vendedor->edtBuscar, Qt::Key_Return);
  ASSERT_TRUE(Aguardar([&] { return vendedor->lbVendedores->rowCount() == 1; }));
  auto* apagar = vendedor->findChild<QPushButton*>("rcApagar");
  ASSERT_TRUE(apagar && apagar->isVisible());
  QTest::mouseClick(apagar, Qt::LeftButton);
  Esperar(300);
  EXPECT_TRUE(vendedor->edtBuscar->text().isEmpty());
  EXPECT_EQ(vendedor->lbVendedores->rowCount(), 1);  // the list waits for Enter or the search button
  vendedor->lbVendedores->setFocus();
  QTest::keyClick(vendedor->lbVendedores, Qt::Key_Escape);
  ASSERT_TRUE(Em("ROUTE/VENDAPDV"));
  EXPECT_EQ(venda->VendedorIdpk, antes);
  // The hardware back key goes back too.
  tela->rcVendedorClick();
  ASSERT_TRUE(Em("ROUTE/VENDEDORSELECIONAR"));
  ASSERT_TRUE(Aguardar([&] { return vendedor->lbVendedores->rowCount() == 2; }));
  vendedor->lbVendedores->setFocus();
  QTest::keyClick(vendedor->lbVendedores, Qt::Key_Back);
  ASSERT_TRUE(Em("ROUTE/VENDAPDV"));
  EXPECT_EQ(venda->VendedorIdpk, antes);
}

// The prompt checks what was typed, and refuses what the payments forbid, before it closes without
// data: a landline typed as the mobile is refused also when no document was given.
TEST_F(ClienteTelas, QuickPromptChecksBeforeItClosesWithoutData) {
  tela->InformarClienteRapido();
  auto* p = tela->ClienteRapido();
  ASSERT_TRUE(p);
  EXPECT_FALSE(p->btnBuscarCnpj->isVisible());
  // "Celular" takes a formatted number whole, but no 15th digit: only 14 digits fit the sale's column.
  p->edtFone->setFocus();
  QTest::keyClicks(p->edtFone, "(11) 98765-4321");
  EXPECT_EQ(p->edtFone->text(), "(11) 98765-4321");
  p->edtFone->clear();
  QTest::keyClicks(p->edtFone, "1234567890123456");
  EXPECT_EQ(p->edtFone->text(), "12345678901234");
  p->edtFone->setText("1133334444");
  p->Confirmar();
  EXPECT_TRUE(Disse("Celular informado é inválido!"));
  Esperar(120);
  ASSERT_TRUE(tela->ClienteRapido());
  p->edtFone->clear();
  venda->ExistePagamentoAntecipado = true;
  p->Confirmar();
  // The data rule's text ends in a line break, the payment refusal reads as it is.
  ASSERT_GE(notificador.avisos.size(), 2u);
  EXPECT_EQ(notificador.avisos.end()[-2].texto, "Celular informado é inválido!\r\n");
  EXPECT_EQ(notificador.avisos.back().texto, "Não é possível informar o cliente! \r\nEle possuí uma tabela de preço e a venda tem "
                                             "pagamento antecipado, não será possível atualizar os valores!");
  Esperar(120);
  ASSERT_TRUE(tela->ClienteRapido());
  venda->ExistePagamentoAntecipado = false;
  p->edtNome->setText("Só o nome");
  p->Confirmar();
  ASSERT_TRUE(Aguardar([&] { return !tela->ClienteRapido(); }));
  EXPECT_FALSE(venda->ClienteInformado);  // a name alone records nothing
}

// "Confirmar" writes the sale's customer on a worker under "Adicionando cliente...", then returns; the
// customer's situation is checked before the wait card closes.
TEST_F(ClienteTelas, ConfirmWritesUnderItsWaitCardAndThenReturns) {
  Exec("update cliente set cli_situacaocadastro = 2 where cli_idpk = 1");
  // What the sale had when the wait card went away.
  struct AoFechar : QObject {
    ClienteTelas* t;
    bool aberto = false, fechou = false, avisado = false;
    QString cliente;
    explicit AoFechar(ClienteTelas* t) : t(t) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Show) aberto = true;
      if (e->type() == QEvent::Hide && aberto && !fechou) {
        fechou = true;
        avisado = t->Disse("Cliente em situação irregular!");
        cliente = t->venda->ClienteIdpk;
      }
      return false;
    }
  } aoFechar(this);
  janela->Aguardando()->installEventFilter(&aoFechar);
  AbrirCliente();
  Buscar("52998224725");
  ASSERT_TRUE(cliente->ModoDados());
  notificador.avisos.clear();
  cliente->Confirmar();
  EXPECT_TRUE(janela->Aguardando()->isVisible());
  EXPECT_EQ(janela->Aguardando()->Mensagem(), "Adicionando cliente...");
  EXPECT_EQ(janela->Route()->ActiveRoute(), "ROUTE/CLIENTEBUSCA");
  cliente->Confirmar();  // a second confirm while the first runs does nothing
  ASSERT_TRUE(Em("ROUTE/VENDAPDV"));
  EXPECT_FALSE(janela->Aguardando()->isVisible());
  EXPECT_EQ(venda->ClienteIdpk, "1");
  EXPECT_TRUE(venda->ClienteInformado);
  janela->Aguardando()->removeEventFilter(&aoFechar);
  ASSERT_TRUE(aoFechar.fechou);
  EXPECT_TRUE(aoFechar.avisado);
  EXPECT_EQ(aoFechar.cliente, "1");
}

// A write the database refuses is said. The prompt stays open with what was typed; the customer screen
// returns to the counter, the sale with the customer it had.
TEST_F(ClienteTelas, AFailedWriteKeepsThePromptOpenAndTheScreenReturnsWithTheSaleAsItWas) {
  Exec("create exception e_cliente_recusado 'recusado'");
  Exec("create trigger t_cliente_recusado for venda before update as begin "
       "if (new.ven_cliente_nome = 'Recusado') then exception e_cliente_recusado; end");
  tela->InformarClienteRapido();
  auto* p = tela->ClienteRapido();
  ASSERT_TRUE(p);
  p->edtDocumento->setText("11144477735");
  p->edtNome->setText("Recusado");
  p->Confirmar();
  EXPECT_TRUE(Disse("Não foi possivel inserir o cliente!"));
  Esperar(120);
  ASSERT_TRUE(tela->ClienteRapido());
  EXPECT_FALSE(venda->ClienteInformado);
  p->Ignorar();
  ASSERT_TRUE(Aguardar([&] { return !tela->ClienteRapido(); }));

  AbrirCliente();
  Buscar("Recusado");
  ASSERT_TRUE(cliente->ModoDados());
  notificador.avisos.clear();
  cliente->Confirmar();
  ASSERT_TRUE(Em("ROUTE/VENDAPDV"));
  EXPECT_TRUE(Disse("Não foi possivel inserir o cliente!"));
  EXPECT_FALSE(janela->Aguardando()->isVisible());
  EXPECT_FALSE(venda->ClienteInformado);
  EXPECT_EQ(Str("select coalesce(ven_cliente_nome, '') from venda where ven_idpk = " + venda->VendaIdpk.toStdString()), "");
}

TEST_F(ClienteTelas, QuickPromptFindsByDocumentOrPicksAmongSeveral) {
  tela->InformarClienteRapido();
  auto* p = tela->ClienteRapido();
  ASSERT_TRUE(p);
  p->edtDocumento->setText("529.982.247-25");
  QTest::keyClick(p->edtDocumento, Qt::Key_Return);
  EXPECT_EQ(p->ClienteInformadoIdpk, "1");
  EXPECT_TRUE(p->rcTagCadastrado->isVisible());
  EXPECT_TRUE(p->lyEndereco->isVisibleTo(p) && p->lyContato->isVisibleTo(p));
  // A second match toggles both sections again: they fold.
  QTest::keyClick(p->edtDocumento, Qt::Key_Return);
  EXPECT_EQ(p->ClienteInformadoIdpk, "1");
  EXPECT_FALSE(p->lyEndereco->isVisibleTo(p) || p->lyContato->isVisibleTo(p));
  QTest::mouseClick(p->btnConfirmar, Qt::LeftButton);
  ASSERT_TRUE(Aguardar([&] { return !tela->ClienteRapido(); }));
  EXPECT_EQ(venda->ClienteIdpk, "1");
  EXPECT_EQ(venda->ClienteNomeDoc, "José Álvares");

  // With a customer on the sale, Ctrl+Z opens the customer screen instead.
  tela->InformarClienteRapido();
  ASSERT_TRUE(Em("ROUTE/CLIENTEBUSCA"));
  cliente->Desvincular();
  cliente->Cancelar();
  ASSERT_TRUE(Em("ROUTE/VENDAPDV"));

  tela->InformarClienteRapido();
  p = tela->ClienteRapido();
  ASSERT_TRUE(p);
  p->edtNome->setText("mari");
  QTest::keyClick(p->edtNome, Qt::Key_Return);
  ASSERT_TRUE(p->Seletor());
  ASSERT_TRUE(Aguardar([&] { return p->Seletor()->lbClientes->rowCount() == 2; }));
  p->Seletor()->lbClientes->setFocus();
  p->Seletor()->lbClientes->selectRow(1);
  QTest::keyClick(p->Seletor()->lbClientes, Qt::Key_Return);
  QTest::keyClick(p->Seletor()->lbClientes, Qt::Key_Return);  // a double Enter answers once
  ASSERT_TRUE(Aguardar([&] { return !p->Seletor() && p->ClienteInformadoIdpk == "3"; }));
  EXPECT_EQ(p->edtNome->text(), "Mariana Costa");
  p->Ignorar();
  ASSERT_TRUE(Aguardar([&] { return !tela->ClienteRapido(); }));
  EXPECT_FALSE(venda->ClienteInformado);  // "Ignorar" leaves the sale as it was
}

// "ana": Ana Silva has two principal addresses (the joins give her two rows) and Ana Souza also
// matches. Two rows are several hits on both screens: the list opens, each customer once, and the
// one waiting for upload carries the warning picture, not a mark in its name.
TEST_F(ClienteTelas, ACustomerRepeatedByTheJoinsStillOpensTheListOfHits) {
  for (const auto& [id, nome] : {std::pair{5, "Ana Silva"}, std::pair{6, "Ana Souza"}}) {
    const std::string s = std::to_string(id);
    Exec("insert into pessoa (pes_idpk, pes_empresa_idpk, pes_nome_razaosocial, pes_cnpj_cpf) values (" + s + ", 1, '" +
         nome + "', '')");
    Exec("insert into cliente (cli_idpk, cli_empresa_idpk, cli_pessoa_idpk, sincronizacao) values (" + s + ", 1, " + s +
         ", " + (id == 6 ? "1" : "0") + ")");
    Exec("insert into endereco (end_idpk, end_empresa_idpk, end_pessoa_idpk, end_logradouro, end_principal) values (" + s +
         ", 1, " + s + ", 'Rua A', 1)");
  }
  Exec("insert into endereco (end_idpk, end_empresa_idpk, end_pessoa_idpk, end_logradouro, end_principal) values "
       "(50, 1, 5, 'Rua B', 1)");
  AbrirCliente();
  Buscar("ana");
  ASSERT_FALSE(cliente->ModoDados());
  ASSERT_TRUE(Aguardar([&] { return cliente->lbClientes->rowCount() == 3; }));  // Mariana Costa too
  EXPECT_EQ(cliente->lbClientes->item(0, 0)->text(), "Ana Silva");
  EXPECT_EQ(cliente->lbClientes->item(1, 0)->text(), "Ana Souza");
  EXPECT_TRUE(cliente->lbClientes->item(0, 0)->icon().isNull());
  EXPECT_FALSE(cliente->lbClientes->item(1, 0)->icon().isNull());
  cliente->Cancelar();
  ASSERT_TRUE(Em("ROUTE/VENDAPDV"));

  auto* p = BuscarNoPrompt("ana");
  ASSERT_TRUE(p);
  ASSERT_TRUE(p->Seletor());
  ASSERT_TRUE(Aguardar([&] { return p->Seletor()->lbClientes->rowCount() == 3; }));
  EXPECT_EQ(p->Seletor()->lbClientes->item(1, 0)->text(), "Ana Souza");
  EXPECT_FALSE(p->Seletor()->lbClientes->item(1, 0)->icon().isNull());
  EXPECT_TRUE(p->ClienteInformadoIdpk.isEmpty());
  // The prompt's Esc is off while the picker answers, and on again after it.
  QTest::keyClick(p, Qt::Key_Escape);
  Esperar(120);
  ASSERT_EQ(tela->ClienteRapido(), p);
  ASSERT_TRUE(p->Seletor());
  p->Seletor()->Cancelar();
  ASSERT_TRUE(Aguardar([&] { return !p->Seletor(); }));
  EXPECT_TRUE(p->rcTagSemCadastro->isVisible());
  QTest::keyClick(p, Qt::Key_Escape);
  ASSERT_TRUE(Aguardar([&] { return !tela->ClienteRapido(); }));
  EXPECT_FALSE(venda->ClienteInformado);
}

// A customer the joins give two rows, through two users, two principal e-mails or two principal phones,
// is several hits on both screens: the list opens with that customer once, the prompt opens the picker.
TEST_F(ClienteTelas, ACustomerWithTwoUsersEmailsOrPhonesIsSeveralHits) {
  Exec("insert into pessoa (pes_idpk, pes_empresa_idpk, pes_nome_razaosocial, pes_cnpj_cpf) values (9, 1, 'Bia Rocha', '')");
  Exec("insert into cliente (cli_idpk, cli_empresa_idpk, cli_pessoa_idpk) values (9, 1, 9)");
  const std::pair<const char*, std::vector<std::string>> casos[] = {
      {"one row", {}},
      {"two users",
       {"insert into cliente_usuario (clu_empresa_idpk, clu_cliente_idpk, clu_usuario_idpk) values (1, 9, 7)",
        "insert into cliente_usuario (clu_empresa_idpk, clu_cliente_idpk, clu_usuario_idpk) values (1, 9, 8)"}},
      {"two e-mails",
       {"insert into email (ema_idpk, ema_empresa_idpk, ema_pessoa_idpk, ema_email, ema_principal) values (1, 1, 9, 'a@b.com', 1)",
        "insert into email (ema_idpk, ema_empresa_idpk, ema_pessoa_idpk, ema_email, ema_principal) values (2, 1, 9, 'c@d.com', 1)"}},
      {"two phones",
       {"insert into telefone (tel_idpk, tel_empresa_idpk, tel_pessoa_idpk, tel_telefone, tel_principal) values (1, 1, 9, '11987654321', 1)",
        "insert into telefone (tel_idpk, tel_empresa_idpk, tel_pessoa_idpk, tel_telefone, tel_principal) values (2, 1, 9, '11912345678', 1)"}},
  };
  for (const auto& [caso, linhas] : casos) {
    for (const char* t : {"cliente_usuario", "email", "telefone"}) Exec(std::string("delete from ") + t);
    for (const auto& l : linhas) Exec(l);
    const bool varias = !linhas.empty();
    AbrirCliente();
    Buscar("bia");
    EXPECT_EQ(cliente->ModoDados(), !varias) << caso;
    if (varias) EXPECT_TRUE(Aguardar([&] { return cliente->lbClientes->rowCount() == 1; })) << caso;
    cliente->Cancelar();
    ASSERT_TRUE(Em("ROUTE/VENDAPDV"));

    auto* p = BuscarNoPrompt("bia");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Seletor() != nullptr, varias) << caso;
    EXPECT_EQ(p->ClienteInformadoIdpk, varias ? "" : "9") << caso;
    if (p->Seletor()) {
      EXPECT_TRUE(Aguardar([&] { return p->Seletor()->lbClientes->rowCount() == 1; })) << caso;
      p->Seletor()->Cancelar();
      ASSERT_TRUE(Aguardar([&] { return !p->Seletor(); }));
    }
    p->Ignorar();
    ASSERT_TRUE(Aguardar([&] { return !tela->ClienteRapido(); }));
  }
}

// What the sale's columns cannot hold is stopped at the keys: two letters of UF, ten characters of
// number, fourteen digits of mobile. Typed past that, the sale still takes the customer.
TEST_F(ClienteTelas, BothScreensStopAtWhatTheSalesColumnsHold) {
  auto teclar = [](QLineEdit* e, const char* texto) {
    e->clear();
    e->setFocus();
    QTest::keyClicks(e, texto);
  };
  const std::string linha =
      "select ven_cliente_uf || '/' || ven_cliente_logradouro_numero || '/' || ven_cliente_fone from venda where ven_idpk = " +
      venda->VendaIdpk.toStdString();
  AbrirCliente();
  Buscar("Fulano de Tal");
  ASSERT_TRUE(cliente->ModoDados());
  teclar(cliente->edtUf, "SPX");
  teclar(cliente->edtNumero, "12345678901");
  teclar(cliente->edtFone, "1198765432109876");
  EXPECT_EQ(cliente->edtFone->text(), "11987654321098");
  cliente->Confirmar();
  ASSERT_TRUE(Em("ROUTE/VENDAPDV"));
  EXPECT_FALSE(Disse("Não foi possivel inserir o cliente!"));
  EXPECT_EQ(Str(linha), "SP/1234567890/11987654321098");

  Exec("update venda set ven_cliente_idpk = null, ven_cliente_nome = null, ven_cliente_documento = null where ven_idpk = " +
       venda->VendaIdpk.toStdString());
  venda->ClienteInformado = false;
  tela->InformarClienteRapido();
  auto* p = tela->ClienteRapido();
  ASSERT_TRUE(p);
  p->edtDocumento->setText("11144477735");
  QTest::mouseClick(p->btnEndereco, Qt::LeftButton);
  QTest::mouseClick(p->btnContato, Qt::LeftButton);
  teclar(p->edtUf, "RJX");
  teclar(p->edtNumero, "98765432109");
  // A mobile typed with its mask goes into the sale as its digits.
  teclar(p->edtFone, "(21) 98765-4321");
  p->Confirmar();
  ASSERT_TRUE(Aguardar([&] { return !tela->ClienteRapido(); }));
  EXPECT_FALSE(Disse("Não foi possivel inserir o cliente!"));
  EXPECT_EQ(Str(linha), "RJ/9876543210/21987654321");
}

// A CNPJ tapped in on the keypad is whole on both customer screens and reaches the sale and the
// registration whole; an alphanumeric CNPJ survives a tap on "Confirmar"; a value longer than the field
// is refused on the keypad with a word, never cut.
TEST_F(ClienteTelas, TheKeypadTakesAWholeCnpjOnBothCustomerScreens) {
  AbrirCliente();
  Buscar("Fulano de Tal");
  ASSERT_TRUE(cliente->ModoDados());
  cliente->edtDocumento->clear();
  auto* teclado = TocarCampo(cliente->edtDocumento);
  ASSERT_TRUE(teclado);
  EXPECT_EQ(teclado->Titulo(), "CPF/CNPJ");
  TocarTeclas("45678901000175");
  EXPECT_EQ(teclado->ValorExibido(), "45678901000175");
  TocarConfirmar();
  EXPECT_FALSE(teclado->Aberto());
  EXPECT_EQ(cliente->edtDocumento->text(), "45678901000175");

  // An alphanumeric CNPJ opens whole and a tap on "Confirmar" leaves it as it was.
  cliente->edtDocumento->setText("12.ABC.345/01DE-35");
  ASSERT_TRUE(TocarCampo(cliente->edtDocumento));
  EXPECT_EQ(teclado->ValorExibido(), "12ABC34501DE35");
  TocarConfirmar();
  EXPECT_EQ(cliente->edtDocumento->text(), "12.ABC.345/01DE-35");

  // The postal code holds 8 characters: a ninth digit is said and kept on the keypad to be mended.
  ASSERT_TRUE(TocarCampo(cliente->edtCep));
  TocarTeclas("013101009");
  TocarConfirmar();
  EXPECT_TRUE(teclado->Aberto());
  EXPECT_EQ(janela->MensagemAviso()->Mensagem(), "O campo aceita no máximo 8 caracteres.");
  EXPECT_EQ(teclado->ValorExibido(), "013101009");
  teclado->Apagar();
  TocarConfirmar();
  EXPECT_FALSE(teclado->Aberto());
  EXPECT_EQ(cliente->edtCep->text(), "01310100");

  cliente->edtDocumento->clear();
  ASSERT_TRUE(TocarCampo(cliente->edtDocumento));
  TocarTeclas("45678901000175");
  TocarConfirmar();
  cliente->Confirmar();
  ASSERT_TRUE(Em("ROUTE/VENDAPDV"));
  EXPECT_EQ(Str("select ven_cliente_documento from venda where ven_idpk = " + venda->VendaIdpk.toStdString()),
            "45678901000175");

  // The registration form, opened from the customer screen.
  AbrirCliente();
  QTest::mouseClick(cliente->btnCadastrarCliente, Qt::LeftButton);
  ASSERT_TRUE(Em("ROUTE/CLIENTECADASTRO"));
  Esperar(30);
  QTest::mouseClick(cadastro->rbTipoJuridica, Qt::LeftButton);
  ASSERT_TRUE(cadastro->edtDocumento->isVisible());
  teclado = TocarCampo(cadastro->edtDocumento);
  ASSERT_TRUE(teclado);
  EXPECT_EQ(teclado->Titulo(), "CPF / CNPJ");
  TocarTeclas("45678901000175");
  TocarConfirmar();
  EXPECT_EQ(cadastro->edtDocumento->text(), "45678901000175");
  cadastro->edtNome->setText("Padaria Bom Dia Ltda");
  cadastro->Salvar();
  ASSERT_TRUE(Em("ROUTE/CLIENTEBUSCA"));
  EXPECT_EQ(Str("select pes_cnpj_cpf from pessoa where pes_nome_razaosocial = 'Padaria Bom Dia Ltda'"), "45678901000175");
}

// Complement and responsible person hold what the sale's columns store: filled to their limit, the
// customer is confirmed onto the sale whole.
TEST_F(ClienteTelas, ComplementAndResponsibleAtTheirLimitAreConfirmedOntoTheSale) {
  AbrirCliente();
  Buscar("52998224725");
  ASSERT_TRUE(cliente->ModoDados());
  const QString longo = QStringLiteral("Bloco B, apartamento 1203, entrada pelos fundos, portao azul");
  for (QLineEdit* e : {cliente->edtComplemento, cliente->edtResponsavel}) {
    e->clear();
    e->setFocus();
    QTest::keyClicks(e, longo);
    EXPECT_EQ(e->text(), longo.left(45));
  }
  cliente->Confirmar();
  ASSERT_TRUE(Em("ROUTE/VENDAPDV"));
  EXPECT_FALSE(Disse("Não foi possivel inserir o cliente!"));
  EXPECT_EQ(venda->ClienteIdpk, "1");
  const std::string id = venda->VendaIdpk.toStdString();
  EXPECT_EQ(Str("select ven_cliente_complemento from venda where ven_idpk = " + id), longo.left(45));
  EXPECT_EQ(Str("select ven_cliente_responsavel from venda where ven_idpk = " + id), longo.left(45));
}

// A registration cancelled after an earlier one that succeeded shows the sale's customer again, not the
// customer registered earlier and never confirmed.
TEST_F(ClienteTelas, ACancelledRegistrationShowsTheSalesCustomerAgain) {
  AbrirCliente();
  Buscar("52998224725");
  QTest::mouseClick(cliente->btnConfirmar, Qt::LeftButton);
  ASSERT_TRUE(Em("ROUTE/VENDAPDV"));
  ASSERT_EQ(venda->ClienteIdpk, "1");

  AbrirCliente();
  EXPECT_EQ(cliente->edtNome->text(), "José Álvares");
  QTest::mouseClick(cliente->btnCadastrarCliente, Qt::LeftButton);
  ASSERT_TRUE(Em("ROUTE/CLIENTECADASTRO"));
  cadastro->edtNome->setText("Paula Nova");
  cadastro->Salvar();
  ASSERT_TRUE(Em("ROUTE/CLIENTEBUSCA"));
  EXPECT_EQ(cliente->edtNome->text(), "Paula Nova");

  QTest::mouseClick(cliente->btnCadastrarCliente, Qt::LeftButton);
  ASSERT_TRUE(Em("ROUTE/CLIENTECADASTRO"));
  QTest::mouseClick(cadastro->btnCancelar, Qt::LeftButton);
  ASSERT_TRUE(Em("ROUTE/CLIENTEBUSCA"));
  ASSERT_TRUE(cliente->ModoDados());
  EXPECT_EQ(cliente->edtNome->text(), "José Álvares");
  EXPECT_EQ(cliente->edtDocumento->text(), "52998224725");
  EXPECT_TRUE(cliente->Cadastrado());
  // Confirming now keeps the sale's customer.
  cliente->Confirmar();
  ASSERT_TRUE(Em("ROUTE/VENDAPDV"));
  EXPECT_EQ(venda->ClienteIdpk, "1");
}

// With an advance payment the unlink button refuses also before any customer is on the sale.
TEST_F(ClienteTelas, UnlinkIsRefusedWithAnAdvancePaymentAlsoWithoutACustomer) {
  AbrirCliente();
  Buscar("Fulano de Tal");
  ASSERT_TRUE(cliente->ModoDados());
  venda->ExistePagamentoAntecipado = true;
  cliente->Desvincular();
  EXPECT_TRUE(Disse("Não é possível excluir o cliente! \r\nEle possuí uma tabela de preço vinculada a venda"));
  EXPECT_TRUE(cliente->ModoDados());
  EXPECT_EQ(cliente->edtNome->text(), "Fulano de Tal");
  venda->ExistePagamentoAntecipado = false;
}

// The lookups on the customer screen: the CEP comes as its digits (the field holds 8 characters, and
// "01.310-100" would reach the sale cut), the registry's phone as it was sent, and the sale takes both
// whole. A postal-code answer that is unknown or unreadable ends without a word; an empty one says so.
TEST_F(ClienteTelas, TheLookupsFillTheCustomerScreenAndTheSaleTakesItWhole) {
  kv::test::SandboxProcess sandbox;
  const auto antes = kv::sync::GetApiEndpoints();
  auto e = antes;
  e.cepUrl = e.cnpjUrl = e.cnpj2Url = sandbox.BaseUrl();
  kv::sync::SetApiEndpoints(e);
  sandbox.AddFault({{"path", "/v1/cnpj/12345678000195"},
                    {"kind", "status"},
                    {"status", 200},
                    {"body", R"({"razao_social":"LOJA CELULAR LTDA","telefone":"(11) 98765-4321","cep":"01310-100",)"
                             R"("municipio":"SAO PAULO","uf":"SP"})"}});
  AbrirCliente();
  Buscar("Loja Celular");
  ASSERT_TRUE(cliente->ModoDados());
  cliente->edtDocumento->setText("12.345.678/0001-95");
  cliente->BuscarCnpj();
  ASSERT_TRUE(Aguardar([&] { return cliente->edtNome->text() == "LOJA CELULAR LTDA"; }, 10000));
  ASSERT_TRUE(Aguardar([&] { return !janela->Aguardando()->isVisible(); }));
  EXPECT_EQ(cliente->edtFone->text(), "(11) 98765-4321");
  EXPECT_EQ(cliente->edtCep->text(), "01310100");
  cliente->edtFone->setFocus();
  QTest::keyClick(cliente->edtFone, Qt::Key_Return);
  EXPECT_TRUE(cliente->btnConfirmar->hasFocus());

  struct Caso {
    const char* cep;
    kv::shell::Json falha;
    bool avisa;
  };
  const Caso casos[] = {
      {"99999999", nullptr, false},  // {"erro": "true"}
      {"01310100", {{"path", "/ws/01310100/json"}, {"kind", "nonjson"}}, false},
      {"01310100", {{"path", "/ws/01310100/json"}, {"kind", "status"}, {"status", 500}, {"body", "{}"}}, false},
      {"01310100", {{"path", "/ws/01310100/json"}, {"kind", "status"}, {"status", 200}}, true},  // empty body
  };
  cliente->edtLogradouro->setText("Rua Antiga");
  for (const auto& c : casos) {
    if (!c.falha.is_null()) sandbox.AddFault(c.falha);
    notificador.avisos.clear();
    cliente->edtCep->setText(c.cep);
    cliente->BuscarCep();
    ASSERT_TRUE(Aguardar([&] { return !janela->Aguardando()->isVisible(); }, 10000));
    Esperar(50);
    EXPECT_EQ(Disse("Desculpe, não foi possível consultar o CEP. Tente novamente mais tarde."), c.avisa) << c.cep << c.falha;
    EXPECT_EQ(cliente->edtLogradouro->text(), "Rua Antiga") << c.cep << c.falha;
  }
  cliente->edtCep->setText("01310100");
  cliente->BuscarCep();
  ASSERT_TRUE(Aguardar([&] { return cliente->edtLogradouro->text() == "Avenida Paulista"; }, 10000));
  ASSERT_TRUE(Aguardar([&] { return !janela->Aguardando()->isVisible(); }));
  EXPECT_EQ(cliente->edtCep->text(), "01310100");
  cliente->Confirmar();
  ASSERT_TRUE(Em("ROUTE/VENDAPDV"));
  EXPECT_EQ(Str("select ven_cliente_fone || '/' || ven_cliente_cep from venda where ven_idpk = " +
                venda->VendaIdpk.toStdString()),
            "11987654321/01310100");
  kv::sync::SetApiEndpoints(antes);
}

TEST_F(ClienteTelas, ShopThatAsksForTheConsumerPromptsBeforeTheFirstItem) {
  venda->LimparDadosVenda();  // a new sale
  parametros["solicitar_cliente_inicio_venda"] = "S";
  const auto antes = NomesCards().size();
  Ler("7891000200200");
  auto* p = tela->ClienteRapido();
  ASSERT_TRUE(p);
  EXPECT_EQ(tela->CampoBusca()->text(), "7891000200200");  // the code waits for the prompt
  EXPECT_FALSE(venda->JaPediuConsumidor);                   // asked once the prompt is answered
  p->Ignorar();
  ASSERT_TRUE(Aguardar([&] { return !tela->ClienteRapido(); }));
  Ler("7891000200200");
  EXPECT_FALSE(tela->ClienteRapido());  // asked once per sale
  EXPECT_EQ(NomesCards().size(), antes + 1);
  // A new sale that cannot be started: no prompt and no lookup either.
  venda->LimparDadosVenda();
  tela->LimparDadosVenda();
  Falhar("insert", "venda", "1 = 1");
  Ler("7891000200200");
  EXPECT_FALSE(tela->ClienteRapido());
  EXPECT_FALSE(tela->ListaProdutos());
  EXPECT_TRUE(tela->Cards().empty());
  EXPECT_EQ(tela->CampoBusca()->text(), "7891000200200");
}

// The operator asked for the customer on his own (Ctrl+Z) and closed the prompt: the sale counts as asked,
// the next Enter searches.
TEST_F(ClienteTelas, ClosingTheQuickPromptMarksTheSaleAsAsked) {
  venda->LimparDadosVenda();  // a new sale
  parametros["solicitar_cliente_inicio_venda"] = "S";
  const auto antes = NomesCards().size();
  Tecla(Qt::Key_Z, Qt::ControlModifier);
  auto* p = tela->ClienteRapido();
  ASSERT_TRUE(p);
  p->Ignorar();
  ASSERT_TRUE(Aguardar([&] { return !tela->ClienteRapido(); }));
  EXPECT_TRUE(venda->JaPediuConsumidor);
  Ler("7891000200200");
  EXPECT_FALSE(tela->ClienteRapido());
  EXPECT_EQ(NomesCards().size(), antes + 1);
}

// A shop that asks for the consumer first: the first tile tap of a new sale opens the prompt and adds
// nothing; after the prompt the next tap adds the product.
class ClienteTelasGrade : public ClienteTelas {
 public:
  void SetUp() override {
    usarGrade = true;
    ClienteTelas::SetUp();
  }
  void TocarTile(const QString& produto) {
    auto* g = tela->GradeProdutos();
    ASSERT_TRUE(g);
    g->CategoriaTap(g->Categorias()[0]);  // "Todos"
    for (auto* t : g->Tiles())
      if (t->Tile.ProdutoIdpk == produto && t->Tile.ProdutoPacoteBarraIdpk.isEmpty()) {
        QTest::mouseClick(t, Qt::LeftButton, {}, t->rect().center());
        return;
      }
    FAIL() << "no tile for " << produto.toStdString();
  }
};

TEST_F(ClienteTelasGrade, ShopThatAsksForTheConsumerPromptsOnTheFirstTileTap) {
  venda->LimparDadosVenda();  // a new sale
  tela->LimparDadosVenda();
  parametros["solicitar_cliente_inicio_venda"] = "S";
  const auto itens = Count("venda_itens");
  TocarTile("120");
  auto* p = tela->ClienteRapido();
  ASSERT_TRUE(p);
  Esperar(50);
  EXPECT_TRUE(tela->Cards().empty());
  EXPECT_EQ(Count("venda_itens"), itens);
  p->Ignorar();
  ASSERT_TRUE(Aguardar([&] { return !tela->ClienteRapido(); }));
  TocarTile("120");
  ASSERT_TRUE(Aguardar([&] { return tela->Cards().size() == 1; }));
  EXPECT_FALSE(tela->ClienteRapido());
}

TEST_F(ClienteTelas, PriceTablePickerRepricesTheSale) {
  Tabela(1, 1, 10);   // Acréscimo 10%
  Tabela(2, 2, 7.5);  // Desconto 7,5%
  Exec("update tabela_preco set tap_descricao = 'Atacado' where tap_idpk = 2");
  Exec("update tabela_preco set tap_descricao = 'Balcão' where tap_idpk = 1");
  const auto cartoes = ListarTabelasPreco(*ctx);
  // In the order the database gives them (no ordering is asked for): here, as they were stored.
  ASSERT_EQ(cartoes.size(), 2u);
  EXPECT_EQ(cartoes[0].Descricao + " " + cartoes[0].Tipo + " " + cartoes[0].Percentual, QString::fromUtf8("BALCÃO Acréscimo 10%"));
  EXPECT_EQ(cartoes[1].Descricao + " " + cartoes[1].Tipo + " " + cartoes[1].Percentual, "ATACADO Desconto 7,5%");

  tela->rcTabelaPrecoClick();
  auto* p = tela->TabelaPrecoBusca();
  ASSERT_TRUE(p);
  {
    // A card the mouse has left: grey #E5E7EB border on white, no longer the first drawing's.
    const auto cards = p->findChildren<QPushButton*>(QStringLiteral("cardTabelaPreco"));
    ASSERT_EQ(cards.size(), 2);
    EXPECT_FALSE(cards[0]->styleSheet().contains(QStringLiteral("#E5E7EB")));
    QEvent entrou(QEvent::Enter), saiu(QEvent::Leave);
    QCoreApplication::sendEvent(cards[0], &entrou);
    QCoreApplication::sendEvent(cards[0], &saiu);
    EXPECT_TRUE(cards[0]->styleSheet().contains(QStringLiteral("border:1px solid #E5E7EB;border-radius:5px;background:#FFFFFF;")));
  }
  p->Escolher("1");
  p->Escolher("2");  // a second tap before the close counts for nothing
  ASSERT_TRUE(Aguardar([&] { return !tela->TabelaPrecoBusca(); }));
  EXPECT_EQ(venda->TabelaPrecoIdpk, "1");
  EXPECT_NEAR(Num("select vei_valor_unitario from venda_itens where vei_produto_idpk = 120"), 30.69, 0.001);
  // Cancel keeps the table the sale had, and the prices typed on its lines.
  const std::string preco = "select vei_valor_unitario from venda_itens where vei_produto_idpk = 120";
  Exec("update venda_itens set vei_valor_unitario = 35 where vei_produto_idpk = 120");
  Esperar(120);  // the tap guard holds the box for 100 ms after a tap
  tela->rcTabelaPrecoClick();
  ASSERT_TRUE(tela->TabelaPrecoBusca());
  tela->TabelaPrecoBusca()->Cancelar();
  ASSERT_TRUE(Aguardar([&] { return !tela->TabelaPrecoBusca(); }));
  EXPECT_EQ(venda->TabelaPrecoIdpk, "1");
  EXPECT_NEAR(Num(preco), 35, 0.001);
  // The same table chosen again reprices the lines.
  Esperar(120);
  tela->rcTabelaPrecoClick();
  ASSERT_TRUE(tela->TabelaPrecoBusca());
  tela->TabelaPrecoBusca()->Escolher("1");
  ASSERT_TRUE(Aguardar([&] { return !tela->TabelaPrecoBusca(); }));
  EXPECT_NEAR(Num(preco), 30.69, 0.001);
}

class ClienteTelasFotos : public ClienteTelas, public ::testing::WithParamInterface<QSize> {
 public:
  void SetUp() override {
    tamanho = GetParam();
    ClienteTelas::SetUp();
  }
};

TEST_P(ClienteTelasFotos, Screens) {
  AbrirCliente();
  Foto("cliente-busca");
  Buscar("a");
  ASSERT_TRUE(Aguardar([&] { return cliente->lbClientes->rowCount() >= 3; }));
  Foto("cliente-lista");
  cliente->InformarClienteCadastrado("1");
  Foto("cliente-dados");
  for (QWidget* w : cliente->findChildren<QWidget*>())
    if (w->isVisible()) EXPECT_LE(w->mapTo(janela.get(), QPoint(w->width(), w->height())).x(), tamanho.width() + 1) << w->objectName().toStdString();
  QTest::mouseClick(cliente->btnCadastrarCliente, Qt::LeftButton);
  ASSERT_TRUE(Em("ROUTE/CLIENTECADASTRO"));
  cadastro->edtNome->setText("Paula Nova");
  Foto("cliente-cadastro");
  cadastro->SelecionarAba(1);
  Foto("cliente-cadastro-fiscal");
  cadastro->Cancelar();
  ASSERT_TRUE(Em("ROUTE/CLIENTEBUSCA"));
  cliente->Cancelar();
  ASSERT_TRUE(Em("ROUTE/VENDAPDV"));
  tela->rcVendedorClick();
  ASSERT_TRUE(Em("ROUTE/VENDEDORSELECIONAR"));
  Foto("vendedor-selecionar");
  vendedor->Voltar();
  ASSERT_TRUE(Em("ROUTE/VENDAPDV"));
  Tabela(1, 1, 10);
  Tabela(2, 2, 7.5);
  tela->rcTabelaPrecoClick();
  ASSERT_TRUE(tela->TabelaPrecoBusca());
  Foto("tabela-preco-busca");
  tela->InformarClienteRapido();  // refused while another overlay is open
  tela->TabelaPrecoBusca()->Cancelar();
  ASSERT_TRUE(Aguardar([&] { return !tela->TabelaPrecoBusca(); }));
  Exec("update venda set ven_cliente_idpk = null, ven_cliente_nome = null");
  venda->ClienteInformado = false;
  tela->InformarClienteRapido();
  ASSERT_TRUE(tela->ClienteRapido());
  Foto("cliente-rapido");
  tela->ClienteRapido()->Ignorar();
}

INSTANTIATE_TEST_SUITE_P(Tamanhos, ClienteTelasFotos,
                         ::testing::Values(QSize(1024, 768), QSize(1366, 768), QSize(1920, 1080)),
                         [](const auto& i) { return std::to_string(i.param.width()) + "x" + std::to_string(i.param.height()); });

}  // namespace
}  // namespace kv::sale::test
