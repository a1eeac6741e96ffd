// The summary and full management reports over fixture sales: golden tag texts, the totals under a
// partial permission, a seller filter, a period of cancelled sales only and one without sales, the
// remainder rows of a cent, and a period of 3,000 sales on PDF pages within the paper's limit.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <algorithm>
#include <fstream>
#include <sstream>

#include "core/avisos.h"
#include "core/db/transaction.h"
#include "core/dm.h"
#include "fixture_json.h"
#include "leitura_codigos.h"
#include "printing/layouts_gerencial.h"
#include "printing/pagina_impressao.h"
#include "support/db_template.h"
#include "support/test_env.h"

using namespace kv::printing;
using namespace kv::printing::test;

namespace {

std::vector<std::string>& Toasts() {
  static std::vector<std::string> t;
  return t;
}

class Gerencial : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    kv::test::OpenFreshDatabase(kv::core::DM());
    fixture_ = kv::printdev::LerFixture(kv::test::SourcePath("tests/printing/fixtures/gerencial.json"));
    kv::printdev::CarregarFixture(kv::core::DM().conexaoEscrita, fixture_);
    kv::core::DefinirExibidorToast(
        [](const std::string& t, const std::string&, const std::string&, int) { Toasts().push_back(t); });
  }
  void SetUp() override { Toasts().clear(); }
  TContextoImpressao Ctx(bool parcial = false) {
    TContextoImpressao c;
    c.Leitura = &kv::core::DM().conexaoLeitura;
    c.PastaSistema = kv::test::NewTempDir("sistema") + "/";
    c = kv::printdev::ContextoDaFixture(fixture_, c);
    c.GerencialParcial = parcial;
    return c;
  }
  static std::string Golden(const std::string& nome) {
    std::ifstream f(kv::test::SourcePath("tests/printing/golden/" + nome));
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  static std::string Linhas(const TMemo& m) {
    std::string r;
    for (const auto& l : m) r += l + "\n";
    return r;
  }
  static nlohmann::ordered_json fixture_;
};
nlohmann::ordered_json Gerencial::fixture_;

QDate D(const char* s) { return QDate::fromString(QString::fromLatin1(s), QStringLiteral("dd/MM/yyyy")); }

}  // namespace

TEST_F(Gerencial, TextosIguaisAosGoldens) {
  struct Caso {
    const char* golden;
    bool completo;
    TFiltroGerencial filtro;
  };
  const std::vector<Caso> casos = {
      {"gerencial-resumido.txt", false, {D("01/03/2026"), D("31/03/2026"), ""}},
      {"gerencial-completo.txt", true, {D("01/03/2026"), D("31/03/2026"), ""}},
      {"gerencial-resumido-vazio.txt", false, {D("01/02/2026"), D("28/02/2026"), ""}},
  };
  for (const auto& c : casos) {
    TFrmImpressaoGerencial l(Ctx(), c.completo);
    l.GerarPdf(c.filtro);
    EXPECT_EQ(Linhas(l.MmTexto), Golden(c.golden)) << c.golden;
  }
  EXPECT_TRUE(Toasts().empty()) << Toasts().front();
}

TEST_F(Gerencial, TotaisPorEscopo) {
  struct Caso {
    const char* nome;
    bool parcial;
    TFiltroGerencial filtro;
    long long vendido, cancelado, formas, formasCanceladas;
    int vendas;
  };
  const std::vector<Caso> casos = {
      // Own sales and sales without a seller (user 5).
      {"parcial", true, {D("01/03/2026"), D("31/03/2026"), ""}, 12000, 3000, 12000, 3000, 3},
      {"vendedor 6", false, {D("01/03/2026"), D("31/03/2026"), "6"}, 5010, 1000, 5000, 0, 2},
      {"parcial e vendedor 6", true, {D("01/03/2026"), D("31/03/2026"), "6"}, 0, 0, 0, 0, 0},
      {"só canceladas", false, {D("28/03/2026"), D("28/03/2026"), ""}, 0, 1000, 0, 0, 1},
      {"sem vendas", false, {D("01/02/2026"), D("28/02/2026"), ""}, 0, 0, 0, 0, 0},
  };
  for (const auto& c : casos) {
    TFrmImpressaoGerencial l(Ctx(c.parcial), true);
    l.GerarPdf(c.filtro);
    EXPECT_EQ(l.Vendido, c.vendido) << c.nome;
    EXPECT_EQ(l.Cancelado, c.cancelado) << c.nome;
    EXPECT_EQ(l.FormasVendido, c.formas) << c.nome;
    EXPECT_EQ(l.FormasCancelado, c.formasCanceladas) << c.nome;
    EXPECT_EQ(l.QtdeVendas, c.vendas) << c.nome;
  }
  {
    // A cancelled sale whose payment line is no longer active: its whole value is the remainder.
    TFrmImpressaoGerencial l(Ctx(), false);
    l.GerarPdf({D("28/03/2026"), D("28/03/2026"), ""});
    const QString p = l.Pagina.TextoVisivel();
    EXPECT_TRUE(p.contains("SEM FORMA DE PAGAMENTO")) << p.toStdString();
    // No active cancelled form: the text has no cancelled section at all.
    EXPECT_EQ(l.Texto().find("CANCELADAS"), std::string::npos);
  }
  {
    // Sold equal to the forms' sum to the cent: no remainder row.
    TFrmImpressaoGerencial l(Ctx(), false);
    l.GerarPdf({D("02/03/2026"), D("02/03/2026"), ""});
    EXPECT_FALSE(l.Pagina.TextoVisivel().contains("SEM FORMA DE PAGAMENTO"));
    EXPECT_EQ(l.Texto().find("BONIFICACAO"), std::string::npos);
  }
  // A seller id that is not a number never reaches the statement as text.
  TFrmImpressaoGerencial l(Ctx(), false);
  l.GerarPdf({D("01/03/2026"), D("31/03/2026"), "6) or (1=1"});
  EXPECT_EQ(l.Vendido, 0);
}

// The full report's column headings, each drawn within its column and clear of the next one: "Nº VEN"
// does not fit its 32 units at size 11 and is set smaller; "DATA/HORA" filled its 65 and ran into
// "CLIENTE".
TEST_F(Gerencial, CabecalhosDoCompletoNaoSeEncostam) {
  TFrmImpressaoGerencial l(Ctx(), true);
  l.GerarPdf({D("01/03/2026"), D("31/03/2026"), ""});
  std::vector<std::pair<double, double>> faixas;  // where each heading's text is drawn, left to right
  for (const QString& h : {QStringLiteral("Nº VEN"), QStringLiteral("DATA/HORA"), QStringLiteral("CLIENTE"),
                           QStringLiteral("VALOR")}) {
    const auto e = std::find_if(l.Pagina.Elementos.begin(), l.Pagina.Elementos.end(),
                                [&](const TElementoPagina& x) { return x.texto == h; });
    ASSERT_NE(e, l.Pagina.Elementos.end()) << h.toStdString();
    const double w = LarguraTexto(e->texto, e->tamanho, e->negrito);
    EXPECT_LE(w, e->rect.width()) << h.toStdString();
    const double x = (e->alinhamento & Qt::AlignHCenter)  ? e->rect.center().x() - w / 2
                     : (e->alinhamento & Qt::AlignRight) ? e->rect.right() - w
                                                          : e->rect.left();
    faixas.push_back({x, x + w});
  }
  for (size_t i = 1; i < faixas.size(); ++i) EXPECT_GE(faixas[i].first - faixas[i - 1].second, 1) << i;
}

TEST_F(Gerencial, PdfCompletoMostraAsVendas) {
  TFrmImpressaoGerencial l(Ctx(), true);
  l.GerarPdf({D("01/03/2026"), D("31/03/2026"), ""});
  EXPECT_DOUBLE_EQ(l.Pagina.Largura, 300);
  const std::string arq = kv::test::NewTempDir("pdf") + "/g.pdf";
  TImpressaoPDF::ControlToPDF(&l.Pagina, arq);
  const std::string t = Executar("pdftotext", {"-layout", QString::fromStdString(arq), "-"});
  for (const char* s : {"SEM CONSUMIDOR", "ANA LIMA", "R$ 170,10", "02/03 09:05:00", "CRÉDITO", "SEM FORMA DE PAGAMENTO",
                        "de 01/03/2026 até 31/03/2026", "Operador:"})
    EXPECT_NE(t.find(s), std::string::npos) << s;
}

// A failed section of the text is reported with its own message and the next section still runs.
TEST_F(Gerencial, SecaoDoTextoQueFalhaNaoImpedeAsSeguintes) {
  struct Caso {
    bool completo;
    const char* tag;
    const char* mensagem;
    const char* depois;  // written by a later section
  };
  const std::vector<Caso> casos = {
      {false, "GerarPdf/GerencialResumido/Texto/TotalVendido", "resumida do gerencial (texto)!", "Formas de pagamento"},
      {false, "GerarPdf/GerencialResumido/Texto/TotalFormaPgto", "resumida do gerencial (texto)!", "<n>CANCELADAS</n>"},
      {true, "GerarPdf/GerencialCompleta/Texto/Vendas", "completa do gerencial (texto)!", "Vendido:"},
      {true, "GerarPdf/GerencialCompleto/Texto/TotalFormaPgtoCanc", "completa do gerencial (texto)!", "</corte_total>"},
  };
  for (const Caso& c : casos) {
    Toasts().clear();
    TFrmImpressaoGerencial l(Ctx(), c.completo);
    l.AoIniciarSecaoTexto = [&](const std::string& tag) {
      if (tag == c.tag) throw std::runtime_error("falha injetada");
    };
    l.GerarPdf({D("01/03/2026"), D("31/03/2026"), ""});
    ASSERT_EQ(Toasts().size(), 1u) << c.tag;
    EXPECT_NE(Toasts()[0].find(std::string("Não foi possível gerar a impressão ") + c.mensagem + "\r\nfalha injetada"),
              std::string::npos)
        << Toasts()[0];
    EXPECT_NE(l.Texto().find(c.depois), std::string::npos) << c.tag;
  }
}

// A sale not numbered by the server yet is listed with its number as stored.
TEST_F(Gerencial, CompletoMostraONumeroComoGuardado) {
  const auto exec = [](const std::string& sql) { kv::core::CriarQuery(&kv::core::DM().conexaoEscrita, nullptr, sql); };
  exec("insert into venda (ven_idpk, ven_empresa_idpk, ven_tipo, ven_status, ven_numero, ven_data, ven_hora, "
       "ven_valor_total, ven_cliente_nome) values (-5, 1, 'venda', 'Finalizada', '-5', '2027-02-10', '10:00:00', 3, 'PROVISORIA')");
  TFrmImpressaoGerencial l(Ctx(), true);
  l.GerarPdf({D("10/02/2027"), D("10/02/2027"), ""});
  exec("delete from venda where ven_idpk = -5");
  const std::string texto = Linhas(l.MmTexto);
  EXPECT_NE(texto.find("-5 "), std::string::npos) << texto;
  EXPECT_EQ(texto.find("provis"), std::string::npos) << texto;
}

// The summary's "RESUMO" heads its totals in the regular weight, 14 high.
TEST_F(Gerencial, ResumoEmPesoNormal) {
  TFrmImpressaoGerencial l(Ctx(), false);
  l.GerarPdf({D("01/03/2026"), D("31/03/2026"), ""});
  const auto e = std::find_if(l.Pagina.Elementos.begin(), l.Pagina.Elementos.end(),
                              [](const TElementoPagina& x) { return x.texto == QStringLiteral("RESUMO"); });
  ASSERT_NE(e, l.Pagina.Elementos.end());
  EXPECT_FALSE(e->negrito);
  EXPECT_DOUBLE_EQ(e->rect.height(), 14);
}

// "Formas de pagamento" at 13 sits in a row of 13 (summary) or 12 (full): drawn whole, the descenders of
// its "g" and "p" reach below the row rather than being cut at its edge.
TEST_F(Gerencial, FormasDePagamentoComDescendentesInteiros) {
  for (const bool completo : {false, true}) {
    SCOPED_TRACE(completo);
    TFrmImpressaoGerencial l(Ctx(), completo);
    l.GerarPdf({D("01/03/2026"), D("31/03/2026"), ""});
    const auto e = std::find_if(l.Pagina.Elementos.begin(), l.Pagina.Elementos.end(),
                                [](const TElementoPagina& x) { return x.texto == QStringLiteral("Formas de pagamento"); });
    ASSERT_NE(e, l.Pagina.Elementos.end());
    EXPECT_DOUBLE_EQ(e->rect.height(), completo ? 12 : 13);
    // Only this text, painted 4 times over on a page of its own, so that nothing else lands below it.
    TPagina p;
    p.Largura = l.Pagina.Largura;
    TElementoPagina so = *e;
    so.rect.moveTop(10);
    p.Elementos = {so};
    p.DefinirAltura(40);
    constexpr int k = 4;
    QImage img(static_cast<int>(p.Largura) * k, 40 * k, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
      QPainter pintor(&img);
      pintor.scale(k, k);
      p.Pintar(pintor, 0, 40);
    }
    int abaixo = 0;
    for (int y = static_cast<int>(so.rect.bottom() * k) + 1; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) abaixo += qGray(img.pixel(x, y)) < 128;
    EXPECT_GT(abaixo, 0);
  }
}

// Sums to the cent: three sales of 0,10, 0,20 and 0,30 paid in full leave no remainder row (summed as
// floating point, 0,10 + 0,20 + 0,30 exceeds 0,10 + 0,50 by a fraction of a cent); a payment of
// 2.000.000,01 is totalled to its cent.
TEST_F(Gerencial, SomasAoCentavo) {
  const auto exec = [](const std::string& sql) { kv::core::CriarQuery(&kv::core::DM().conexaoEscrita, nullptr, sql); };
  const std::vector<std::tuple<int, const char*, const char*, const char*>> vendas = {
      {-11, "2027-03-01", "0.10", "Dinheiro"}, {-12, "2027-03-01", "0.20", "Pix"}, {-13, "2027-03-01", "0.30", "Pix"},
      {-14, "2027-03-02", "2000000.01", "Dinheiro"}};
  for (const auto& [id, dia, valor, forma] : vendas) {
    const std::string v = std::to_string(id);
    exec("insert into venda (ven_idpk, ven_empresa_idpk, ven_tipo, ven_status, ven_numero, ven_data, ven_hora, "
         "ven_valor_total) values (" + v + ", 1, 'venda', 'Finalizada', '" + v + "', '" + dia + "', '10:00:00', " +
         valor + ")");
    exec("insert into venda_forma_pagamento (vfp_idpk, vfp_venda_idpk, vfp_classificacao, vfp_forma_pagamento_descricao, "
         "vfp_forma_pagamento_valor, situacao) values (" + v + ", " + v + ", 1, '" + forma + "', " + valor + ", 'A')");
  }
  TFrmImpressaoGerencial centavos(Ctx(), false);
  centavos.GerarPdf({D("01/03/2027"), D("01/03/2027"), ""});
  TFrmImpressaoGerencial grande(Ctx(), false);
  grande.GerarPdf({D("02/03/2027"), D("02/03/2027"), ""});
  exec("delete from venda_forma_pagamento where vfp_idpk between -14 and -11");
  exec("delete from venda where ven_idpk between -14 and -11");
  EXPECT_EQ(centavos.Vendido, 60);
  EXPECT_FALSE(centavos.Pagina.TextoVisivel().contains("SEM FORMA DE PAGAMENTO")) << centavos.Pagina.TextoVisivel().toStdString();
  EXPECT_EQ(centavos.Texto().find("SEM FORMA PGTO"), std::string::npos);
  EXPECT_TRUE(grande.Pagina.TextoVisivel().contains(QStringLiteral("DINHEIRO\nR$ 2.000.000,01")))
      << grande.Pagina.TextoVisivel().toStdString();
  EXPECT_FALSE(grande.Pagina.TextoVisivel().contains("SEM FORMA DE PAGAMENTO"));
}

TEST_F(Gerencial, TresMilVendasEmPaginasDentroDoLimite) {
  kv::db::Transaction tr(kv::core::DM().conexaoEscrita);
  tr.StartTransaction();
  kv::db::Query q(kv::core::DM().conexaoEscrita, &tr);
  q.SetSQL("insert into venda (ven_idpk, ven_empresa_idpk, ven_tipo, ven_status, ven_numero, ven_data, ven_hora, "
           "ven_valor_total, ven_cliente_nome) values (:id, 1, 'venda', :st, :num, '2027-01-10', '10:00:00', :v, :cli)");
  for (int i = 1; i <= 3000; ++i) {
    q.ParamByName("id").SetValue(100000 + i);
    q.ParamByName("st").SetValue(std::string(i % 10 == 0 ? "Cancelada" : "Finalizada"));
    q.ParamByName("num").SetValue(900000 + i);
    q.ParamByName("v").SetValue(1.01);
    q.ParamByName("cli").SetValue(QStringLiteral("CLIENTE %1").arg(i, 4, 10, QLatin1Char('0')).toStdString());
    q.ExecSQL();
  }
  tr.Commit();
  TFrmImpressaoGerencial l(Ctx(), true);
  l.GerarPdf({D("10/01/2027"), D("10/01/2027"), ""});
  EXPECT_EQ(l.QtdeVendas, 3000);
  EXPECT_EQ(l.Vendido, 2700 * 101);
  EXPECT_EQ(l.Cancelado, 300 * 101);
  const std::string arq = kv::test::NewTempDir("pdf") + "/g.pdf";
  const TPdfGerado g = TImpressaoPDF::ControlToPDF(&l.Pagina, arq);
  EXPECT_GE(g.paginas, 2);
  const std::string info = Executar("pdfinfo", {"-f", "1", "-l", "999", QString::fromStdString(arq)});
  QRegularExpression re(QStringLiteral("size: +227 x ([\\d.]+) pts"));
  int paginas = 0;
  for (auto it = re.globalMatch(QString::fromStdString(info)); it.hasNext(); ++paginas)
    EXPECT_LE(it.next().captured(1).toDouble() / 72 * 25.4, 3276.7 + 0.5);
  EXPECT_EQ(paginas, g.paginas);
  const QString texto = QString::fromStdString(Executar("pdftotext", {"-layout", QString::fromStdString(arq), "-"}));
  std::vector<int> vistos(3001, 0);
  for (auto it = QRegularExpression(QStringLiteral("CLIENTE (\\d{4})")).globalMatch(texto); it.hasNext();)
    ++vistos[it.next().captured(1).toInt()];
  for (int i = 1; i <= 3000; ++i) ASSERT_EQ(vistos[i], 1) << i;
}

TEST_F(Gerencial, PrintDevGerencial) {
  const QString prog = QString::fromStdString(kv::test::BinaryPath("bin/print-dev"));
  const QString fixture = QString::fromStdString(kv::test::SourcePath("tests/printing/fixtures/gerencial.json"));
  EXPECT_EQ(Executar(prog, {"render", "gerencial-completo", "--fixture", fixture, "--de", "01/03/2026", "--ate",
                            "31/03/2026"}),
            Golden("gerencial-completo.txt"));
  const std::string parcial = Executar(prog, {"render", "gerencial-resumido", "--fixture", fixture, "--de", "01/03/2026",
                                              "--ate", "31/03/2026", "--usuario", "5"});
  EXPECT_NE(parcial.find("R$ 120,00"), std::string::npos) << parcial;
}

// A payment-form block whose read fails part-way keeps the rows read before the failure, but shows no
// remainder row: reached on part of the forms, it would put the unread forms' value under "without form".
TEST_F(Gerencial, BlocoDeFormasLidoEmParteNaoMostraResto) {
  TFrmImpressaoGerencial l(Ctx(), false);
  l.AoLerFormaPgto = [&](const std::string& status, int linha) {
    if (status == "Finalizada" && linha == 1) throw std::runtime_error("falha injetada");
  };
  l.GerarPdf({D("01/03/2026"), D("31/03/2026"), ""});
  ASSERT_EQ(Toasts().size(), 1u);
  EXPECT_NE(Toasts()[0].find("falha injetada"), std::string::npos);
  EXPECT_GT(l.FormasVendido, 0);
  EXPECT_GT(l.Vendido, l.FormasVendido);
  // The page's rows between "Formas de pagamento" and "CANCELADAS".
  QStringList bloco;
  bool dentro = false;
  for (const auto& e : l.Pagina.Elementos) {
    if (e.texto == QStringLiteral("CANCELADAS")) break;
    if (dentro && !e.texto.isEmpty()) bloco << e.texto;
    if (e.texto == QStringLiteral("Formas de pagamento")) dentro = true;
  }
  EXPECT_EQ(bloco.size(), 2) << "the row read before the failure stays: " << bloco.join('|').toStdString();
  EXPECT_FALSE(bloco.contains(QStringLiteral("SEM FORMA DE PAGAMENTO"))) << bloco.join('|').toStdString();
  // Nor has the text's block a remainder line.
  const std::string t = l.Texto();
  const size_t de = t.find("Formas de pagamento");
  ASSERT_NE(de, std::string::npos);
  EXPECT_EQ(t.substr(de, t.find("<n>CANCELADAS</n>") - de).find("BONIFICACAO"), std::string::npos) << t;
}
