// The list base on a real local database: conditions with bound values, the search helpers (numbers
// beyond a column's range, wildcards typed), the saved filter as values (bad files read as none),
// and a small list screen over it: pages without repeats, stale pages dropped, a failed page as a
// toast, and the filter panel's controls showing the filter in force after "Cancelar" and "Limpar".
#include <QComboBox>
#include <QLabel>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "backoffice/lista_base.h"
#include "backoffice/screens/frm_lista_base.h"
#include "core/data_folder.h"
#include "sale_fixture.h"

namespace kv::sale::test {
namespace {

using namespace kv::backoffice;

TEST(ListaBaseBusca, NumbersOnlyWithinTheColumnsRange) {
  struct {
    const char* texto;
    std::optional<long long> numero;
  } casos[] = {
      {"15", 15}, {" 15 ", 15}, {"0015", 15}, {"0", std::nullopt}, {"abc", std::nullopt}, {"1,5", std::nullopt},
      {"-3", std::nullopt}, {"2147483647", 2147483647LL}, {"2147483648", std::nullopt},
      {"12345678901234567890123456789012345678901234567890", std::nullopt}, {"", std::nullopt}, {"   ", std::nullopt},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    EXPECT_EQ(NumeroBusca(QString::fromUtf8(c.texto)), c.numero);
  }
  EXPECT_EQ(NumeroBuscaTexto("0042"), "42");
  EXPECT_EQ(NumeroBuscaTexto("9999999999"), "9999999999");  // a text column holds it
  EXPECT_EQ(PadraoLike("Ação 50%_a\\b"), "%acao 50%_a\\\\b%");
  EXPECT_EQ(TextoChipNome("Maria Aparecida S"), "Maria Aparecida...");
  EXPECT_EQ(TextoChipNome("Maria Aparecida"), "Maria Aparecida");
}

TEST(ListaBaseFiltroSalvo, ValuesOnlyAndBadFilesReadAsNone) {
  QTemporaryDir dir;
  const QString arq = dir.filePath("sub/TFrmFiltroX.json");
  JsonValores v = {{"cbbStatus", 2}, {"cbbVendedor", {{"usu_idpk", 7}, {"usu_nome", "João"}}}};
  ASSERT_TRUE(SalvarValoresFiltro(arq, v));
  QFile f(arq);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray texto = f.readAll();
  f.close();
  EXPECT_TRUE(texto.contains("\\u00e3"));  // outside ASCII as escapes
  const JsonValores lido = CarregarValoresFiltro(arq);
  EXPECT_EQ(LerIndice(lido, "cbbStatus", 3), 2);
  EXPECT_EQ(LerIndice(lido, "cbbStatus", 1), 0);  // out of range
  EXPECT_EQ(LerTexto(lido, "cbbVendedor", "usu_idpk"), "7");
  EXPECT_EQ(LerTexto(lido, "cbbVendedor", "usu_nome"), "João");
  for (const char* ruim : {"not json", "[1,2]", "\"where\"", "{\"cbbStatus\": \"1) or (1=1\"}"}) {
    SCOPED_TRACE(ruim);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(ruim);
    f.close();
    const JsonValores j = CarregarValoresFiltro(arq);
    EXPECT_TRUE(j.is_object());
    EXPECT_EQ(LerIndice(j, "cbbStatus", 3), 0);
  }
  EXPECT_TRUE(CarregarValoresFiltro(dir.filePath("nada.json")).empty());
}

TEST(ListaBasePaginacao, StalePagesAndExitDropped) {
  TPaginacao p(30);
  const int v1 = p.Iniciar(true);
  EXPECT_FALSE(p.Recebida(v1, 30));  // not active yet
  p.Entrar();
  const int v2 = p.Iniciar(true);
  const int v3 = p.Iniciar(true);
  EXPECT_FALSE(p.Recebida(v2, 30));
  EXPECT_TRUE(p.Recebida(v3, 30));
  EXPECT_EQ(p.Mostrados(), 30);
  EXPECT_FALSE(p.Fim());
  const int v4 = p.Iniciar(false);
  p.Sair();
  EXPECT_FALSE(p.Recebida(v4, 5));
  p.Entrar();
  EXPECT_TRUE(p.Recebida(p.Iniciar(false), 5));
  EXPECT_EQ(p.Mostrados(), 35);
  EXPECT_FALSE(p.Fim());  // a short page still asks for the next one
  EXPECT_TRUE(p.Recebida(p.Iniciar(false), 0));
  EXPECT_TRUE(p.Fim());
}

// A list of the company's sales by name, with a status filter and a seller filter.
class FiltroTeste : public TFrmFiltroValores {
 public:
  FiltroTeste(QWidget* owner) : TFrmFiltroValores(owner, "TFrmFiltroListaTeste") {
    status = new QComboBox(this);
    status->addItems({"Todas", "Finalizada", "Cancelada"});
    AdicionarCampo("Status", status);
    vendedor = new QComboBox(this);
    vendedor->addItem("Todos");
    vendedor->addItem("Ana", "7");
    AdicionarCampo("Vendedor", vendedor);
    Carregar();
  }
  JsonValores LerControles() const override {
    JsonValores v = {{"cbbStatus", std::max(0, status->currentIndex())}};
    if (vendedor->currentIndex() > 0)
      v["cbbVendedor"] = {{"usu_idpk", vendedor->currentData().toString().toStdString()},
                          {"usu_nome", vendedor->currentText().toStdString()}};
    return v;
  }
  void Mostrar(const JsonValores& v) override {
    status->setCurrentIndex(LerIndice(v, "cbbStatus", 2));
    const QString id = LerTexto(v, "cbbVendedor", "usu_idpk");
    vendedor->setCurrentIndex(id.isEmpty() ? 0 : std::max(0, vendedor->findData(id)));
  }
  JsonValores Padrao() const override { return {{"cbbStatus", 0}}; }
  QComboBox* status;
  QComboBox* vendedor;
};

class ListaTeste : public TFrmListaBase {
 public:
  ListaTeste(ContextoVenda& ctx) : TFrmListaBase(ctx, {"Lista", "Buscar", "nada", "frame.teste"}) {}
  int ListarPagina(int pular, int quantidade) override {
    if (falhar) throw std::runtime_error("engine said no");
    TCondicaoSql c;
    c.Juntar(CondicaoBuscaTexto({"ven_cliente_nome"}, CampoBusca()->text().trimmed(), "busca", 100));
    if (FFiltro) {
      const int s = LerIndice(FFiltro->Valores(), "cbbStatus", 2);
      if (s == 1) c.E("ven_status = 'Finalizada'");
      if (s == 2) c.E("ven_status = 'Cancelada'");
    }
    db::Query q(*ctx_.Leitura);
    q.SetSQL(SqlPagina(pular, quantidade) + "ven_idpk, ven_cliente_nome from venda where ven_empresa_idpk = :empresa" + c.ComoE() +
             " order by ven_idpk desc");
    q.ParamByName("empresa").SetValue(db::Value(1));
    VincularCondicao(q, c);
    q.Open();
    int n = 0;
    for (q.First(); !q.Eof(); q.Next(), ++n) {
      auto* l = new QLabel(QString::fromStdString(q.FieldByName("ven_idpk").AsString()).trimmed());
      AdicionarItem(l);
    }
    ++paginas;
    return n;
  }
  void AntesDeListar() override { ++totais; }
  TFrmFiltroValores* CriarFiltro() override { return new FiltroTeste(this); }
  QStringList ChipsFiltro() const override {
    QStringList r{"Sempre"};
    if (FFiltro && LerIndice(FFiltro->Valores(), "cbbStatus", 2) > 0) r << "Status";
    return r;
  }
  QStringList Ids() const {
    QStringList r;
    for (QWidget* w : Itens()) r << static_cast<QLabel*>(w)->text();
    return r;
  }
  bool falhar = false;
  int paginas = 0, totais = 0;
};

class ListaBaseTelaTest : public SaleDbTest {
 protected:
  void SetUp() override {
    SaleDbTest::SetUp();
    qputenv("KORVESSA_HOME", dir.path().toUtf8());
    for (int i = 1; i <= 65; ++i)
      Exec("insert into venda (ven_idpk, ven_numero, ven_empresa_idpk, ven_tipo, ven_status, ven_data, ven_hora, sincronizacao, "
           "ven_cliente_nome, ven_valor_total) values (" + std::to_string(i) + ", '" + std::to_string(i) + "', 1, 'venda', '" +
           (i % 5 == 0 ? "Cancelada" : "Finalizada") + "', '2026-03-01', '10:00:00', 0, '" +
           (i == 3 ? std::string("Loja 100% Ação") : i == 4 ? std::string("Loja 1000 Acao") : "Cliente " + std::to_string(i)) +
           "', 10)");
  }
  QTemporaryDir dir;
};

TEST_F(ListaBaseTelaTest, PagesWithoutRepeatsSearchAsTypedAndFailuresAsToasts) {
  ListaTeste tela(*ctx);
  tela.resize(1000, 700);
  tela.FrameEnter();
  EXPECT_EQ(tela.Ids().size(), 30);
  EXPECT_TRUE(tela.ProximaPendente());
  tela.PedirProximaPagina();
  tela.PedirProximaPagina();
  QStringList ids = tela.Ids();
  EXPECT_EQ(ids.size(), 65);
  EXPECT_EQ(ids.removeDuplicates(), 0);
  // A short page still hooks the next one; the empty answer ends the paging.
  EXPECT_TRUE(tela.ProximaPendente());
  tela.PedirProximaPagina();
  EXPECT_EQ(tela.Ids().size(), 65);
  EXPECT_FALSE(tela.ProximaPendente());
  const int paginas = tela.paginas;
  tela.PedirProximaPagina();
  EXPECT_EQ(tela.paginas, paginas);
  EXPECT_EQ(tela.BotaoFiltro()->text(), "Filtrando");

  // The typed "%" is a wildcard, as typed; typing alone does not list.
  tela.CampoBusca()->setText("100%");
  EXPECT_EQ(tela.Ids().size(), 65);
  QTest::keyClick(tela.CampoBusca(), Qt::Key_Return);
  QTest::qWait(300);
  EXPECT_EQ(tela.Ids(), (QStringList{"4", "3"}));
  tela.CampoBusca()->setText("AÇÃO");
  tela.IniciarListagem(true);
  EXPECT_EQ(tela.Ids(), (QStringList{"4", "3"}));

  tela.falhar = true;
  tela.IniciarListagem(false);  // the last page came: nothing asked
  tela.IniciarListagem(true);
  EXPECT_TRUE(notificador.Disse("Não foi possível listar os registros."));
  ASSERT_FALSE(notificador.erros.empty());
  EXPECT_TRUE(notificador.erros.back().contains("engine said no"));
  for (const auto& a : notificador.avisos) EXPECT_FALSE(a.texto.contains("engine"));

  // Leaving drops what is shown and a page asked for afterwards.
  tela.falhar = false;
  tela.FrameExit();
  tela.IniciarListagem(true);
  EXPECT_TRUE(tela.Ids().isEmpty());
}

TEST_F(ListaBaseTelaTest, FilterPanelShowsWhatIsAppliedAndSavesItsValues) {
  {
    ListaTeste tela(*ctx);
    tela.resize(1000, 700);
    tela.FrameEnter();
    auto* f = static_cast<FiltroTeste*>(tela.FiltroPainel());
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->LimparHabilitado());
    EXPECT_EQ(tela.Chips(), QStringList{"Sempre"});
    tela.BotaoFiltro()->click();
    f->status->setCurrentIndex(2);
    f->vendedor->setCurrentIndex(1);
    f->btnSalvarFiltroTap();
    EXPECT_EQ(tela.Ids().size(), 13);  // every fifth is cancelled
    EXPECT_EQ(tela.Chips(), (QStringList{"Sempre", "Status"}));
    EXPECT_TRUE(f->LimparHabilitado());
    // Cancelling puts back what is in force.
    tela.BotaoFiltro()->click();
    f->status->setCurrentIndex(1);
    f->btnCancelarTap();
    EXPECT_EQ(f->status->currentIndex(), 2);
  }
  QFile arq(QString::fromStdString(kv::core::DataFolder()) + "/TFrmFiltroListaTeste.json");
  ASSERT_TRUE(arq.open(QIODevice::ReadOnly));
  const QByteArray salvo = arq.readAll();
  arq.close();
  // Beside the values, the "where" and "order_by" texts (none for this panel, which gives no SQL text).
  EXPECT_TRUE(salvo.contains(R"("where":"")"));
  EXPECT_TRUE(salvo.contains(R"("order_by":"")"));
  EXPECT_FALSE(salvo.contains("ven_status"));
  // The seller is gone from the list: it selects nobody and filters nothing; the status holds.
  ASSERT_TRUE(arq.open(QIODevice::WriteOnly | QIODevice::Truncate));
  arq.write(R"({"cbbStatus":2,"cbbVendedor":{"usu_idpk":99,"usu_nome":"Foi embora"}})");
  arq.close();
  ListaTeste tela(*ctx);
  tela.FrameEnter();
  auto* f = static_cast<FiltroTeste*>(tela.FiltroPainel());
  EXPECT_EQ(f->status->currentIndex(), 2);
  EXPECT_EQ(f->vendedor->currentIndex(), 0);
  EXPECT_FALSE(f->Valores().contains("cbbVendedor"));
  EXPECT_EQ(tela.Ids().size(), 13);
  // "Limpar": the file goes, the controls and the list show the cleared filter.
  tela.BotaoFiltro()->click();
  f->btnLimparFiltroTap();
  QTest::qWait(400);
  EXPECT_FALSE(arq.exists());
  EXPECT_EQ(f->status->currentIndex(), 0);
  EXPECT_EQ(LerIndice(f->Valores(), "cbbStatus", 2), 0);
  EXPECT_EQ(tela.Ids().size(), 30);
}

// A tap on the dark area around the filter's card cancels it like "Cancelar": the value in force is back.
TEST_F(ListaBaseTelaTest, ATapOnTheDarkAreaCancelsTheFilter) {
  ListaTeste tela(*ctx);
  tela.resize(1000, 700);
  tela.show();
  tela.FrameEnter();
  auto* f = static_cast<FiltroTeste*>(tela.FiltroPainel());
  ASSERT_NE(f, nullptr);
  tela.BotaoFiltro()->click();
  ASSERT_TRUE(f->isVisible());
  const int antes = f->status->currentIndex();
  f->status->setCurrentIndex(antes == 1 ? 2 : 1);
  QTest::mouseClick(f, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
  EXPECT_TRUE(f->FiltroCancelado);
  EXPECT_EQ(f->status->currentIndex(), antes);
  QTest::qWait(450);
  EXPECT_FALSE(f->isVisible());
}

}  // namespace
}  // namespace kv::sale::test
