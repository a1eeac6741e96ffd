// The receipts and reports filled from fixture rows in a real local database: their tag text against
// golden files written by hand, the same text through the driver against posprinter-dump's bytes,
// the QR code read back from the printed raster, and the notices of ids without rows.
#include <cmath>
#include <gtest/gtest.h>
#include <httplib.h>

#include <QBuffer>
#include <QDir>
#include <QFontMetricsF>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/avisos.h"
#include "core/conectividade.h"
#include "core/db/query.h"
#include "core/db/transaction.h"
#include "core/dm.h"
#include "core/registro_excecao.h"
#include "core/resource_device.h"
#include "core/resource_thread.h"
#include "fixture_json.h"
#include "printing/documentos_impressao.h"
#include "printing/krv_pos_printer.h"
#include "printing/layouts_caixa.h"
#include "printing/layouts_venda.h"
#include "printing_test_util.h"
#include "leitura_codigos.h"
#include "support/db_template.h"
#include "support/test_env.h"

using namespace kv::printing;
using namespace kv::printing::test;

namespace {

struct Toast {
  std::string texto, tipo;
};
std::vector<Toast>& Toasts() {
  static std::vector<Toast> t;
  return t;
}

class Layouts : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    kv::test::OpenFreshDatabase(kv::core::DM());
    fixture_ = kv::printdev::LerFixture(kv::test::SourcePath("tests/printing/fixtures/impressao.json"));
    kv::printdev::CarregarFixture(kv::core::DM().conexaoEscrita, fixture_);
    kv::core::DefinirExibidorToast([](const std::string& t, const std::string& k, const std::string&, int) {
      Toasts().push_back({t, k});
    });
  }
  void SetUp() override { Toasts().clear(); }

  TContextoImpressao Ctx(TKrvPosPrinterModelo modelo = TKrvPosPrinterModelo::ppEscPosEpson) {
    TContextoImpressao c;
    c.Leitura = &kv::core::DM().conexaoLeitura;
    c.PastaSistema = kv::test::NewTempDir("sistema") + "/";
    c.Modelo = modelo;
    return kv::printdev::ContextoDaFixture(fixture_, c);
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
    // The memo's CR LF inside a line (none expected) would show here as "\r".
    return r;
  }

  static nlohmann::ordered_json fixture_;
};
nlohmann::ordered_json Layouts::fixture_;

const char* kLink =
    "https://www.sefaz.rs.gov.br/NFCE/NFCE-COM.aspx?p=43260312345678000199650010000001231000001234|2|2|1|"
    "0A1B2C3D4E5F60718293A4B5C6D7E8F901234567";

}  // namespace

TEST_F(Layouts, TextosIguaisAosGoldens) {
  struct Caso {
    std::string golden;
    std::function<TMemo(const TContextoImpressao&)> gerar;
  };
  auto caixa = [](bool completo, const std::string& id) {
    return [=](const TContextoImpressao& c) {
      TFrmImpressaoCaixa l(c, completo);
      l.GerarPdf(id);
      return l.MmTexto;
    };
  };
  auto cego = [](bool completo, const std::string& id) {
    return [=](const TContextoImpressao& c) {
      TFrmImpressaoCaixaCego l(c, completo);
      l.GerarPdf(id);
      return l.MmTexto;
    };
  };
  auto venda = [](const std::string& id, int via) {
    return [=](const TContextoImpressao& c) {
      TFrmImpressaoVenda l(c);
      EXPECT_TRUE(l.GerarPdf(id, via));
      return l.MmTexto;
    };
  };
  auto nfce = [](const std::string& tipo) {
    return [=](const TContextoImpressao& c) {
      TFrmImpressaoNfce l(c);
      EXPECT_TRUE(l.GerarPdf("101", tipo));
      return l.MmTexto;
    };
  };
  const std::vector<Caso> casos = {
      {"caixa-resumido.txt", caixa(false, "15")},
      {"caixa-completo.txt", caixa(true, "15")},
      {"caixa-cego-resumido.txt", cego(false, "16")},
      {"caixa-cego-completo.txt", cego(true, "16")},
      {"lancamento.txt",
       [](const TContextoImpressao& c) {
         TFrmImpressaoComprovanteLancamento l(c);
         l.GerarPdf("10");
         return l.MmTexto;
       }},
      {"nfce.txt", nfce("")},
      {"nfce-resumida.txt", nfce("resumida")},
      {"venda-via1.txt", venda("201", 1)},
      {"venda-via2.txt", venda("201", 2)},
      {"pedido.txt", venda("-7", 1)},
      {"bonificacao-via1.txt", venda("203", 1)},
      {"bonificacao-via2.txt", venda("203", 2)},
  };
  for (const auto& c : casos) EXPECT_EQ(Linhas(c.gerar(Ctx())), Golden(c.golden)) << c.golden;
  EXPECT_TRUE(Toasts().empty()) << Toasts().front().texto;
}

TEST_F(Layouts, DriverPelaPortaSinkIgualAoPosprinterDump) {
  for (auto modelo : {TKrvPosPrinterModelo::ppEscPosEpson, TKrvPosPrinterModelo::ppCustomPos}) {
    const auto ctx = Ctx(modelo);
    TFrmImpressaoNfce nfce(ctx);
    ASSERT_TRUE(nfce.GerarPdf("101"));
    TFrmImpressaoCaixa caixa(ctx, true);
    caixa.GerarPdf("15");
    for (const std::string& texto : {nfce.Texto(), caixa.Texto()}) {
      const ByteString bytes = PelaPortaSink(texto, modelo);
      EXPECT_EQ(ToHex(bytes), Dump(texto, static_cast<int>(modelo))) << static_cast<int>(modelo);
    }
    const ByteString bytes = PelaPortaSink(nfce.Texto(), modelo);
    if (modelo == TKrvPosPrinterModelo::ppEscPosEpson) {
      EXPECT_NE(nfce.Texto().find(std::string("<qrcode>") + kLink + "</qrcode>"), std::string::npos);
    } else {
      // The picture form: a <bmp> line whose raster reads back as the stored link.
      EXPECT_NE(nfce.Texto().find("<bmp>" + ctx.PastaSistema + "qrcode/qrcode_"), std::string::npos);
      EXPECT_EQ(LerQrDaImagem(bytes), kLink);
      ASSERT_EQ(nfce.ArquivosTemporarios.size(), 1u);
    }
    // The product named "<corte_total>" prints its name; the one cut is the receipt's own.
    EXPECT_NE(bytes.find("<CORTE_TOTAL>"), std::string::npos);
  }
}

TEST_F(Layouts, IdsSemLinha) {
  const auto ctx = Ctx();
  {
    TFrmImpressaoNfce l(ctx);
    EXPECT_FALSE(l.GerarPdf(""));
    EXPECT_TRUE(Toasts().empty());
    EXPECT_FALSE(l.GerarPdf("999"));
    EXPECT_TRUE(l.MmTexto.empty());
    ASSERT_EQ(Toasts().size(), 1u);
    EXPECT_EQ(Toasts()[0].texto, "Desculpe, esta nota não foi salva corretamente.");
    EXPECT_EQ(Toasts()[0].tipo, "aviso");
    // A row without an access key is refused the same way.
    EXPECT_FALSE(l.GerarPdf("102"));
    EXPECT_EQ(Toasts().size(), 2u);
  }
  {
    // A sale id without a row: false and no text (not a receipt of empty values).
    TFrmImpressaoVenda l(ctx);
    EXPECT_FALSE(l.GerarPdf("999", 1));
    EXPECT_TRUE(l.MmTexto.empty());
    EXPECT_EQ(DocumentoVenda("999", 1, &ctx), nullptr);
  }
  {
    TFrmImpressaoComprovanteLancamento l(ctx);
    l.GerarPdf("999");
    EXPECT_TRUE(l.MmTexto.empty());
  }
  Toasts().clear();
  // A closing document that is JSON but not an object, null included: the report's message, no text.
  for (const char* doc : {"null", "[1, 2]"}) {  // the fixture's own document last, left as it was
    SCOPED_TRACE(doc);
    Toasts().clear();
    kv::db::Query q(kv::core::DM().conexaoEscrita);
    q.ExecSQL(std::string("update caixa set cai_fechamento_cego = '") + doc + "' where cai_idpk = 17");
    TFrmImpressaoCaixaCego l(ctx, false);
    l.GerarPdf("17");
    EXPECT_TRUE(l.MmTexto.empty());
    ASSERT_EQ(Toasts().size(), 1u);
    EXPECT_EQ(Toasts()[0].texto.rfind("Não foi possível gerar a impressão resumida do caixa!\r\n", 0), 0u);
    EXPECT_EQ(Toasts()[0].tipo, "erro");
  }
  {
    // A register without a blind closing document: the header only and no text.
    TFrmImpressaoCaixaCego l(ctx, true);
    l.GerarPdf("15");
    EXPECT_TRUE(l.MmTexto.empty());
    EXPECT_GT(l.Pagina.Altura(), 0);
  }
}

// The item and payment rows' texts start empty on every build: a layout built again (or for an empty
// id) keeps no rows of the document before.
TEST_F(Layouts, TextosDasLinhasRecomecamACadaGeracao) {
  TFrmImpressaoNfce n(Ctx());
  ASSERT_TRUE(n.GerarPdf("101"));
  EXPECT_NE(n.ListaItensTexto.find("\r\n"), std::string::npos);
  EXPECT_FALSE(n.ListaFormaPgtoTexto.empty());
  ASSERT_TRUE(n.GerarPdf("101", "resumida"));
  EXPECT_TRUE(n.ListaItensTexto.empty());
  EXPECT_FALSE(n.ListaFormaPgtoTexto.empty());
  EXPECT_FALSE(n.GerarPdf(""));
  EXPECT_TRUE(n.ListaFormaPgtoTexto.empty());

  TFrmImpressaoVenda v(Ctx());
  ASSERT_TRUE(v.GerarPdf("201", 1));
  EXPECT_FALSE(v.ListaItensTexto.empty());
  EXPECT_FALSE(v.ListaFormaPgtoTexto.empty());
  EXPECT_FALSE(v.GerarPdf("", 1));
  EXPECT_TRUE(v.ListaItensTexto.empty());
  EXPECT_TRUE(v.ListaFormaPgtoTexto.empty());
}

TEST_F(Layouts, FigurasDoFechamento) {
  TFrmImpressaoCaixa l(Ctx(), false);
  l.GerarPdf("15");
  EXPECT_DOUBLE_EQ(l.F.saldoInicial, 100);
  EXPECT_DOUBLE_EQ(l.F.entradas, 120);
  EXPECT_DOUBLE_EQ(l.F.saidas, 125.5);
  EXPECT_DOUBLE_EQ(l.F.saldoEsperado, 94.5);
  // The page shows the balance after closing with its sign; a negative net (the returns' -45,50 and
  // the movement's -5,50) shows as its absolute value, the exits beside it keep the direction.
  const QString pagina = l.Pagina.TextoVisivel();
  EXPECT_TRUE(pagina.contains("R$ 94,50"));
  EXPECT_TRUE(pagina.contains("45,50"));
  EXPECT_FALSE(pagina.contains("-45,50"));
  EXPECT_FALSE(pagina.contains("-5,50"));
  EXPECT_TRUE(pagina.contains("Caixa: 000012"));

  // Without balance impact, a reversal with no sale beside it: the page's net column shows 15,50, the
  // tag text keeps the sign. A provisional register number prints as stored.
  const auto exec = [](const std::string& sql) { kv::core::CriarQuery(&kv::core::DM().conexaoEscrita, nullptr, sql); };
  exec("insert into financeiro_conta_lancamento (fcl_idpk, fcl_empresa_idpk, fcl_caixa_idpk, fcl_tipo, fcl_origem, "
       "fcl_descricao, fcl_valor, fcl_forma_pagamento_idpk, fcl_data_insercao) values (-90, 1, 17, 7, 1, 'Estorno', "
       "-15.5, 3, '2026-03-22 09:00:00')");
  exec("update caixa set cai_numero = -3 where cai_idpk = 17");
  TFrmImpressaoCaixa s(Ctx(), false);
  s.GerarPdf("17");
  exec("delete from financeiro_conta_lancamento where fcl_idpk = -90");
  exec("update caixa set cai_numero = 7 where cai_idpk = 17");
  const QString p17 = s.Pagina.TextoVisivel();
  EXPECT_FALSE(p17.contains("-15,50")) << p17.toStdString();
  EXPECT_TRUE(p17.contains("Caixa: -3")) << p17.toStdString();
  const std::string t17 = s.Texto();
  EXPECT_NE(t17.find("-15,50</s>"), std::string::npos) << t17;
  EXPECT_NE(t17.find("Caixa: -3"), std::string::npos) << t17;
}

// A sale or order not yet numbered by the server prints the device's negative number as stored
// ("Pedido: -71"), without the blanks around it; a number the server gave prints as it is.
TEST_F(Layouts, NumeroAindaNaoDadoPeloServidorSaiComoGuardado) {
  struct Caso {
    long long id;
    const char* tipo;
    const char* numero;
    const char* cabecalho;
  };
  const Caso casos[] = {
      {-71, "pedido", "-71", "Pedido: -71"},
      {-72, "venda", " -3 ", "Venda: -3"},
      {-73, "bonificação", "-1", "Bonificação: -1"},
      {74, "pedido", "1042", "Pedido: 1042"},
  };
  nlohmann::ordered_json vendas = nlohmann::ordered_json::array();
  for (const Caso& c : casos)
    vendas.push_back({{"ven_idpk", c.id}, {"ven_empresa_idpk", 1}, {"ven_tipo", c.tipo}, {"ven_status", "Pendente"},
                      {"ven_numero", c.numero}, {"ven_data", "2026-03-20"}, {"ven_hora", "11:00:00"},
                      {"ven_vendedor_nome", "João Alves"}, {"ven_valor_total", 0}});
  kv::printdev::CarregarFixture(kv::core::DM().conexaoEscrita, {{"venda", vendas}});
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.cabecalho);
    TFrmImpressaoVenda l(Ctx());
    ASSERT_TRUE(l.GerarPdf(std::to_string(c.id), 1));
    // On the page, whole on its line beside "Via 1".
    const TElementoPagina* titulo = nullptr;
    for (const auto& e : l.Pagina.Elementos)
      if (e.texto == QString::fromUtf8(c.cabecalho)) titulo = &e;
    ASSERT_NE(titulo, nullptr) << l.Pagina.TextoVisivel().toStdString();
    EXPECT_LE(QFontMetricsF(FontePagina(titulo->tamanho, titulo->negrito)).horizontalAdvance(titulo->texto),
              titulo->rect.width());
    // In the printer's text, on the heading line (accents replaced as in every receipt line).
    const std::string esperado =
        QString::fromUtf8(c.cabecalho).replace(QStringLiteral("çã"), QStringLiteral("ca")).toStdString();
    std::string linha;
    for (const auto& t : l.MmTexto)
      if (t.find("Via 1") != std::string::npos) linha = t;
    EXPECT_EQ(linha.rfind("<n>" + esperado + " ", 0), 0u) << linha;
  }
}

// The first payment row without a description leaves the payment block out of the NFC-e, as no row does.
TEST_F(Layouts, NfceSemDescricaoNoPrimeiroPagamentoNaoMostraOsPagamentos) {
  auto exec = [](const std::string& sql) { kv::core::CriarQuery(&kv::core::DM().conexaoEscrita, nullptr, sql); };
  {
    TFrmImpressaoNfce l(Ctx());
    ASSERT_TRUE(l.GerarPdf("101"));
    EXPECT_NE(l.Texto().find("FORMA PAGAMENTO"), std::string::npos);
  }
  exec("update nfce_forma_pagamento set nfp_forma_pagamento_descricao = '' where nfp_idpk = 31");
  TFrmImpressaoNfce l(Ctx());
  const bool gerou = l.GerarPdf("101");
  exec("update nfce_forma_pagamento set nfp_forma_pagamento_descricao = 'Cartão de crédito' where nfp_idpk = 31");
  ASSERT_TRUE(gerou);
  EXPECT_EQ(l.Texto().find("FORMA PAGAMENTO"), std::string::npos);
  EXPECT_EQ(l.Texto().find("DINHEIRO"), std::string::npos);
  EXPECT_FALSE(l.Pagina.TextoVisivel().contains("FORMA PAGAMENTO"));
}

TEST_F(Layouts, QrCodeDaNfceLidoDeVolta) {
  TFrmImpressaoNfce l(Ctx());
  ASSERT_TRUE(l.GerarPdf("101"));
  const QImage img = l.QRCodeBitmap.convertToFormat(QImage::Format_Grayscale8);
  ASSERT_FALSE(img.isNull());
  EXPECT_EQ(img.width() % 4, 0);
  // The quiet zone: 4 modules of 4 pixels are white on every side.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(qGray(img.pixel(i, i)), 255);
  EXPECT_EQ(LerQrDeImagem(img), kLink);
  // Encoded in the encoder's automatic mode: no character-set (ECI) header ahead of the text.
  const auto lidos = LerCodigos(img, ZXing::BarcodeFormat::QRCode);
  ASSERT_EQ(lidos.size(), 1u);
  EXPECT_FALSE(lidos[0].hasECI());
}

TEST_F(Layouts, UrlChaveDoXmlAssinado) {
  auto ctx = Ctx();
  // The stored signed XML's consultation address wins over the one derived from the QR link.
  const std::string pasta = ctx.PastaSistema + "XML/12345678000199/202603/NFCe/";
  QDir().mkpath(QString::fromStdString(pasta));
  std::ofstream(pasta + "43260312345678000199650010000001231000001234-nfe.xml")
      << "<nfeProc><NFe><infNFeSupl><qrCode>x</qrCode><urlChave>www.sefaz.rs.gov.br/nfce/consulta-rs</urlChave>"
         "</infNFeSupl></NFe></nfeProc>";
  TFrmImpressaoNfce l(ctx);
  ASSERT_TRUE(l.GerarPdf("101"));
  const std::string t = l.Texto();
  EXPECT_NE(t.find("</ce><n>Consulte pela chave de acesso em</n>\r\nwww.sefaz.rs.gov.br/nfce/consulta-rs\r\n"),
            std::string::npos);

  // An NFC-e received from the server: its document is fetched into the same folder under the name
  // of its address.
  kv::core::CriarQuery(&kv::core::DM().conexaoEscrita, nullptr,
                       "insert into nfce (nof_idpk, nof_empresa_idpk, nof_status, nof_ambiente, nof_numero, nof_serie, "
                       "nof_chave, nof_qrcode_link, nof_data_emissao, nof_hora_emissao, nof_xml) values (104, 1, 3, 1, "
                       "126, 1, '43260312345678000199650010000001261000001261', "
                       "'https://www.sefaz.rs.gov.br/NFCE/NFCE-COM.aspx?p=4326', '2026-03-20', '12:00:00', "
                       "'https://arquivos.exemplo/nfce/nota-126.xml')");
  std::ofstream(pasta + "nota-126.xml")
      << "<nfeProc><NFe><infNFeSupl><urlChave>www.sefaz.rs.gov.br/nfce/consulta-servidor</urlChave></infNFeSupl>"
         "</NFe></nfeProc>";
  TFrmImpressaoNfce s(ctx);
  ASSERT_TRUE(s.GerarPdf("104"));
  EXPECT_NE(s.Texto().find("\r\nwww.sefaz.rs.gov.br/nfce/consulta-servidor\r\n"), std::string::npos);
}

// Emission and authorisation print in the zone the document was issued in (its dhEmi's offset),
// whatever zone the authority answered in: a device on UTC time, one in Amazonas, a night that
// turns the date. Without the document the stored columns stand in (the goldens).
TEST_F(Layouts, EmissaoEAutorizacaoNoFusoDoDocumento) {
  struct Caso {
    const char *dhEmi, *dhRecbto, *emissao, *autorizacao;
  } casos[] = {
      {"2026-03-20T13:15:30+00:00", "2026-03-20T10:15:42-03:00", "20/03/2026 13:15:30", "20/03/2026 13:15:42"},
      {"2026-03-20T09:15:30-04:00", "2026-03-20T10:15:42-03:00", "20/03/2026 09:15:30", "20/03/2026 09:15:42"},
      {"2026-03-21T01:59:58+00:00", "2026-03-20T23:00:01-03:00", "21/03/2026 01:59:58", "21/03/2026 02:00:01"},
      {"2026-03-20T10:15:30-03:00", "2026-03-20T10:15:42-03:00", "20/03/2026 10:15:30", "20/03/2026 10:15:42"},
  };
  for (const auto& c : casos) {
    auto ctx = Ctx();
    const std::string pasta = ctx.PastaSistema + "XML/12345678000199/202603/NFCe/";
    QDir().mkpath(QString::fromStdString(pasta));
    std::ofstream(pasta + "43260312345678000199650010000001231000001234-nfe.xml")
        << "<nfeProc><NFe><infNFe><ide><dhEmi>" << c.dhEmi << "</dhEmi></ide></infNFe></NFe><protNFe><infProt>"
        << "<nProt>143260000012345</nProt><dhRecbto>" << c.dhRecbto << "</dhRecbto></infProt></protNFe></nfeProc>";
    TFrmImpressaoNfce l(ctx);
    ASSERT_TRUE(l.GerarPdf("101"));
    const std::string t = l.Texto();
    EXPECT_NE(t.find(std::string("<n>NFCe n. 000000123 Serie 001 ") + c.emissao + "</n>"), std::string::npos) << c.dhEmi << "\n" << t;
    EXPECT_NE(t.find(std::string("Data de Autorizacao: ") + c.autorizacao + "\r\n"), std::string::npos) << c.dhRecbto;
    // The page (print and preview) says the same.
    QStringList pagina;
    for (const auto& e : l.Pagina.Elementos) pagina << e.texto;
    EXPECT_TRUE(pagina.contains(QStringLiteral("Data de Autorização: ") + c.autorizacao)) << c.dhRecbto;
    EXPECT_TRUE(pagina.contains(QStringLiteral("NFCe n. 000000123 Série 001 ") + c.emissao)) << c.dhEmi;
  }
}

TEST_F(Layouts, PdfDaNfceMostraItensTotaisChaveEQrCode) {
  TFrmImpressaoNfce l(Ctx());
  ASSERT_TRUE(l.GerarPdf("101"));
  const std::string dir = kv::test::NewTempDir("pdf");
  const std::string arq = dir + "/Nfce.pdf";
  EXPECT_EQ(TImpressaoPDF::ControlToPDF(&l.Pagina, arq).paginas, 1);
  const std::string texto = Executar("pdftotext", {"-layout", QString::fromStdString(arq), "-"});
  for (const char* trecho : {"REFRIGERANTE COLA 2L", "X-BURGER DA CASA", "SAL GROSSO", "<CORTE_TOTAL>", "R$ 61,50",
                             "43260312345678000199650010000001231000001234", "143260000012345",
                             "20/03/2026 10:15:42", "SEM VALOR FISCAL", "NFCe n. 000000123"})
    EXPECT_NE(texto.find(trecho), std::string::npos) << trecho;
  // The QR code of the page, rendered back at 300 dpi, reads as the stored link.
  Executar("pdftoppm", {"-r", "300", "-gray", "-png", QString::fromStdString(arq), QString::fromStdString(dir + "/pg")});
  const QImage img = QImage(QString::fromStdString(dir + "/pg-1.png")).convertToFormat(QImage::Format_Grayscale8);
  ASSERT_FALSE(img.isNull());
  EXPECT_EQ(LerQrDeImagem(img), kLink);
}

TEST_F(Layouts, NfceDeMilItensEmPaginasDeAte3276mm) {
  auto exec = [](const std::string& sql) { kv::core::CriarQuery(&kv::core::DM().conexaoEscrita, nullptr, sql); };
  exec("insert into nfce (nof_idpk, nof_empresa_idpk, nof_status, nof_ambiente, nof_numero, nof_serie, nof_chave, "
       "nof_qrcode_link, nof_data_emissao, nof_hora_emissao) values (103, 1, 3, 1, 125, 1, "
       "'43260312345678000199650010000001251000001250', 'https://www.sefaz.rs.gov.br/NFCE/NFCE-COM.aspx?p=4326', "
       "'2026-03-20', '12:00:00')");
  kv::db::Transaction t(kv::core::DM().conexaoEscrita);
  t.StartTransaction();
  kv::db::Query q(kv::core::DM().conexaoEscrita, &t);
  q.SetSQL("insert into nfce_item (nfi_idpk, nfi_nfce_idpk, nfi_item, nfi_produto_codigo_interno, nfi_produto_nome, "
           "nfi_produto_unidade_sigla, nfi_quantidade, nfi_valor_unitario, nfi_desconto_valor, nfi_desconto_tipo) "
           "values (:id, 103, :item, :cod, :nome, 'UN', 1, :vu, :desc, '$')");
  for (int i = 1; i <= 1001; ++i) {
    q.ParamByName("id").SetValue(1000 + i);
    q.ParamByName("item").SetValue(i);
    q.ParamByName("cod").SetValue(std::to_string(i));
    q.ParamByName("nome").SetValue(i <= 1000 ? QStringLiteral("PRODUTO %1").arg(i, 4, 10, QLatin1Char('0')).toStdString()
                                             : std::string("BRINDE"));
    // The last item is free and still carries an amount discount: its percentage is 0.
    q.ParamByName("vu").SetValue(i <= 1000 ? 1.0 : 0.0);
    q.ParamByName("desc").SetValue(i <= 1000 ? 0.0 : 1.0);
    q.ExecSQL();
  }
  t.Commit();

  TFrmImpressaoNfce l(Ctx());
  ASSERT_TRUE(l.GerarPdf("103"));
  EXPECT_EQ(l.QtdeItens, 1001);
  EXPECT_NE(l.Texto().find("DESCONTO DE 0% = R$ 1,00"), std::string::npos);
  const std::string arq = kv::test::NewTempDir("pdf") + "/Nfce.pdf";
  const TPdfGerado g = TImpressaoPDF::ControlToPDF(&l.Pagina, arq);
  EXPECT_GE(g.paginas, 2);
  const std::string info = Executar("pdfinfo", {"-f", "1", "-l", "999", QString::fromStdString(arq)});
  QRegularExpression re(QStringLiteral("size: +227 x ([\\d.]+) pts"));
  int paginas = 0;
  for (auto it = re.globalMatch(QString::fromStdString(info)); it.hasNext(); ++paginas)
    EXPECT_LE(it.next().captured(1).toDouble() / 72 * 25.4, 3276.7 + 0.5);
  EXPECT_EQ(paginas, g.paginas);
  const QString texto = QString::fromStdString(Executar("pdftotext", {"-layout", QString::fromStdString(arq), "-"}));
  int anterior = 0, achados = 0;
  for (auto it = QRegularExpression(QStringLiteral("PRODUTO (\\d{4})")).globalMatch(texto); it.hasNext(); ++achados) {
    const int n = it.next().captured(1).toInt();
    EXPECT_EQ(n, anterior + 1);
    anterior = n;
  }
  EXPECT_EQ(achados, 1000);
}

TEST_F(Layouts, PrintDevMostraOTextoEOsBytes) {
  const QString prog = QString::fromStdString(kv::test::BinaryPath("bin/print-dev"));
  const QString fixture = QString::fromStdString(kv::test::SourcePath("tests/printing/fixtures/impressao.json"));
  EXPECT_EQ(Executar(prog, {"render", "caixa-resumido", "--fixture", fixture, "--id", "15"}), Golden("caixa-resumido.txt"));
  // The bytes as posprinter-dump prints them for the same text.
  std::string texto = Executar(prog, {"render", "nfce", "--fixture", fixture, "--id", "101", "--model", "1"});
  if (!texto.empty() && texto.back() == '\n') texto.pop_back();
  QProcess dump;
  dump.start(QString::fromStdString(kv::test::BinaryPath("bin/posprinter-dump")), {"--model", "1"});
  dump.write(QByteArray::fromStdString(texto));
  dump.closeWriteChannel();
  dump.waitForFinished(30000);
  EXPECT_EQ(Executar(prog, {"render", "nfce", "--fixture", fixture, "--id", "101", "--model", "1", "--hex"}),
            dump.readAllStandardOutput().toStdString());
  QProcess semLinha;
  semLinha.start(prog, {"render", "venda", "--fixture", fixture, "--id", "999"});
  semLinha.waitForFinished(30000);
  EXPECT_EQ(semLinha.exitCode(), 1);
}

TEST_F(Layouts, LogoDaEmpresaSoQuandoCarrega) {
  auto ctx = Ctx();
  ctx.ImprimirLogo = true;
  ctx.DadosEmpresa.LogotipoFoto = "logo-que-nao-existe.png";
  {
    TFrmImpressaoVenda l(ctx);
    ASSERT_TRUE(l.GerarPdf("201", 1));
    EXPECT_EQ(l.MmTexto.front().rfind("</zera>", 0), 0u);  // no logo line
  }
  // A logo whose download fails: the receipt still comes out whole, without it and without a toast.
  ctx.DadosEmpresa.LogotipoFoto = "http://127.0.0.1:9/logo-fora-do-ar.png";
  kv::core::DefinirVerificadorInternet([](bool) { return true; });
  {
    TFrmImpressaoVenda l(ctx);
    ASSERT_TRUE(l.GerarPdf("201", 1));
    EXPECT_EQ(l.MmTexto.front().rfind("</zera>", 0), 0u);
    EXPECT_EQ(l.MmTexto.back(), "</corte_total>");
    EXPECT_TRUE(Toasts().empty());
  }
  kv::core::DefinirVerificadorInternet(nullptr);
  QDir().mkpath(QString::fromStdString(ctx.PastaSistema + "imagens/empresa"));
  QImage logo(300, 100, QImage::Format_RGB32);
  logo.fill(Qt::darkBlue);
  logo.save(QString::fromStdString(ctx.PastaSistema + "imagens/empresa/logo.png"));
  ctx.DadosEmpresa.LogotipoFoto = "http://127.0.0.1:9/empresa/logo.png";
  TFrmImpressaoVenda l(ctx);
  ASSERT_TRUE(l.GerarPdf("201", 1));
  const std::string copia = ctx.PastaSistema + "imagens/empresa/logo.bmp";
  EXPECT_EQ(l.MmTexto.front(), "</ce><bmp>" + copia + "</bmp>");
  // The logo's copy serves every receipt: it is not among the files removed after the print.
  EXPECT_TRUE(l.ArquivosTemporarios.empty());
  EXPECT_EQ(l.MmTexto[1].rfind("</zera>", 0), 0u);
  // NFC-e: the text carries the open company's logo, the page the note's company's (which has none here).
  TFrmImpressaoNfce n(ctx);
  ASSERT_TRUE(n.GerarPdf("101", "completa"));
  EXPECT_EQ(n.MmTexto.front(), "</ce><bmp>" + copia + "</bmp>");
  ASSERT_FALSE(n.Pagina.Elementos.empty());
  EXPECT_NE(n.Pagina.Elementos.front().tipo, TElementoPagina::Tipo::Imagem);
  kv::core::TMyThread::Aguardar(10000);  // the page's failed downloads
}

// The page's logo comes from the program's picture cache: the first page without it while a worker
// downloads it, the next with it; a cached copy that does not load is deleted and logged, and the page
// goes on without it. With the program's own folder as the system folder, the text's copy is made first
// and the page shows it at once.
TEST_F(Layouts, LogoDaPaginaPeloCacheDeImagens) {
  QByteArray png;
  {
    QBuffer b(&png);
    b.open(QIODevice::WriteOnly);
    QImage logo(300, 100, QImage::Format_RGB32);
    logo.fill(Qt::darkGreen);
    logo.save(&b, "PNG");
  }
  std::atomic<int> pedidos = 0;
  httplib::Server servidor;
  servidor.Get(R"(/empresa/(.*))", [&](const httplib::Request&, httplib::Response& res) {
    ++pedidos;
    res.set_content(png.toStdString(), "image/png");
  });
  const int porta = servidor.bind_to_any_port("127.0.0.1");
  std::thread escuta([&] { servidor.listen_after_bind(); });
  while (!servidor.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const auto url = [&](const std::string& nome) {
    return "http://127.0.0.1:" + std::to_string(porta) + "/empresa/" + nome + ".png";
  };
  const std::string cache = kv::core::PegarDiretorioAplicacao() + "imagens/empresa/";
  QFile::remove(QString::fromStdString(cache + "logo-pagina.bmp"));
  QFile::remove(QString::fromStdString(cache + "logo-programa.bmp"));
  const auto logoNaPagina = [](const TPagina& p) {
    return !p.Elementos.empty() && p.Elementos.front().tipo == TElementoPagina::Tipo::Imagem &&
           p.Elementos.front().rect.size() == QSizeF(80, 80);
  };
  const auto linhasErro = [] {
    kv::core::AguardarLogsPendentes(5000);
    return kv::core::CriarQuery(&kv::core::DM().conexaoLeitura, nullptr, "select count(*) as n from erro")
        ->FieldByName("n")
        .AsInteger();
  };

  auto ctx = Ctx();  // a system folder of the test's own, not the program's
  ctx.ImprimirLogo = true;
  ctx.DadosEmpresa.LogotipoFoto = url("logo-pagina");
  {
    TFrmImpressaoVenda l(ctx);
    ASSERT_TRUE(l.GerarPdf("201", 1));
    EXPECT_EQ(l.MmTexto.front(), "</ce><bmp>" + ctx.PastaSistema + "imagens/empresa/logo-pagina.bmp</bmp>");
    EXPECT_FALSE(logoNaPagina(l.Pagina));
  }
  ASSERT_TRUE(kv::core::TMyThread::Aguardar(10000));
  EXPECT_TRUE(QFile::exists(QString::fromStdString(cache + "logo-pagina.bmp")));
  EXPECT_EQ(pedidos, 2);  // the text's copy and the page's
  {
    TFrmImpressaoVenda l(ctx);
    ASSERT_TRUE(l.GerarPdf("201", 1));
    EXPECT_TRUE(logoNaPagina(l.Pagina));
  }
  EXPECT_EQ(pedidos, 2);

  // A damaged copy: deleted and logged; the receipt comes out whole without it, no toast.
  {
    QFile f(QString::fromStdString(cache + "logo-pagina.bmp"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("nao e uma imagem");
  }
  const int erros = linhasErro();
  {
    TFrmImpressaoVenda l(ctx);
    ASSERT_TRUE(l.GerarPdf("201", 1));
    EXPECT_FALSE(logoNaPagina(l.Pagina));
    EXPECT_EQ(l.MmTexto.back(), "</corte_total>");
  }
  EXPECT_FALSE(QFile::exists(QString::fromStdString(cache + "logo-pagina.bmp")));
  EXPECT_EQ(linhasErro(), erros + 1);
  auto ultimo = kv::core::CriarQuery(&kv::core::DM().conexaoLeitura, nullptr,
                                     "select first 1 err_conteudo from erro order by err_ultima_alteracao desc");
  const std::string erro = ultimo->FieldByName("err_conteudo").AsString();
  for (const char* parte : {"carregar o logotipo da empresa", "GerarPdf/Venda", "logo-pagina.bmp"})
    EXPECT_NE(erro.find(parte), std::string::npos) << parte << ": " << erro;
  EXPECT_TRUE(Toasts().empty());
  // The next page fetches it again.
  {
    TFrmImpressaoVenda l(ctx);
    ASSERT_TRUE(l.GerarPdf("201", 1));
  }
  ASSERT_TRUE(kv::core::TMyThread::Aguardar(10000));
  EXPECT_EQ(pedidos, 3);
  EXPECT_TRUE(QFile::exists(QString::fromStdString(cache + "logo-pagina.bmp")));

  // The program's setting: the system folder is the program's folder.
  ctx.PastaSistema = kv::core::PegarDiretorioAplicacao();
  ctx.DadosEmpresa.LogotipoFoto = url("logo-programa");
  {
    TFrmImpressaoVenda l(ctx);
    ASSERT_TRUE(l.GerarPdf("201", 1));
    EXPECT_EQ(l.MmTexto.front(), "</ce><bmp>" + cache + "logo-programa.bmp</bmp>");
    EXPECT_TRUE(logoNaPagina(l.Pagina));
  }
  ASSERT_TRUE(kv::core::TMyThread::Aguardar(10000));
  servidor.stop();
  escuta.join();
  QFile::remove(QString::fromStdString(cache + "logo-pagina.bmp"));
  QFile::remove(QString::fromStdString(cache + "logo-programa.bmp"));
  QFile::remove(QString::fromStdString(cache + "logo-programa.png"));
}

// The blind closing's column headings fit their columns on the page (paper and PDF draw the page):
// a heading wider than its column is set smaller, never cut.
TEST_F(Layouts, CabecalhosDoFechamentoCegoCabemNasColunas) {
  for (const bool completo : {false, true}) {
    TFrmImpressaoCaixaCego l(Ctx(), completo);
    l.GerarPdf("16");
    int cabecalhos = 0;
    for (const auto& e : l.Pagina.Elementos) {
      if (e.tipo != TElementoPagina::Tipo::Texto || e.quebra) continue;
      if (e.texto != "VLR. INFOR." && e.texto != "VLR. CALC." && e.texto != QStringLiteral("DIFERENÇA")) continue;
      ++cabecalhos;
      EXPECT_LE(LarguraTexto(e.texto, e.tamanho, e.negrito), e.rect.width()) << e.texto.toStdString();
      EXPECT_GE(e.tamanho, TMontadorPagina::kTamanhoMinimoAjuste);
    }
    EXPECT_EQ(cabecalhos, 6) << completo;  // two tables of three headings
  }
}

// A consumer's e-mail longer than its column goes on to a second line inside the paper, and the rows
// after it move down: an address has no blank to break at and ran past the paper's edge.
TEST_F(Layouts, UmEmailLongoDoConsumidorQuebraDentroDoPapel) {
  const auto exec = [](const std::string& sql) { kv::core::CriarQuery(&kv::core::DM().conexaoEscrita, nullptr, sql); };
  const QString email = QStringLiteral("departamento.financeiro.compras@supermercadoexemplo.com.br");
  exec("update nfce set nof_dest_email = '" + email.toStdString() + "' where nof_idpk = 101");
  TFrmImpressaoNfce n(Ctx());
  const bool gerou = n.GerarPdf("101");
  exec("update nfce set nof_dest_email = 'ana@exemplo.com' where nof_idpk = 101");
  ASSERT_TRUE(gerou);
  const auto& els = n.Pagina.Elementos;
  const auto e = std::find_if(els.begin(), els.end(), [&](const TElementoPagina& x) { return x.texto == email; });
  ASSERT_NE(e, els.end());
  EXPECT_TRUE(TextoDentroDaCaixa(*e));
  EXPECT_LE(e->rect.right(), n.Pagina.Largura);
  for (auto d = e + 1; d != els.end(); ++d) EXPECT_GE(d->rect.top(), e->rect.bottom() - 0.01) << d->texto.toStdString();
}

// The seller's line is one 13-high row however long the name: the header keeps its height and the
// dashed line under it stays where it was.
TEST_F(Layouts, LinhaDoVendedorDaNfceNaoCresce) {
  const auto exec = [](const std::string& sql) { kv::core::CriarQuery(&kv::core::DM().conexaoEscrita, nullptr, sql); };
  const auto linha = [&](TFrmImpressaoNfce& n) -> TElementoPagina {
    for (const auto& e : n.Pagina.Elementos)
      if (e.texto.startsWith(QStringLiteral("Vendedor: "))) return e;
    return {};
  };
  TFrmImpressaoNfce curta(Ctx());
  ASSERT_TRUE(curta.GerarPdf("101"));
  const QString nome = QStringLiteral("Maria Aparecida dos Santos Albuquerque de Oliveira e Vasconcelos Filha");
  exec("update nfce set nof_vendedor_nome = '" + nome.toStdString() + "' where nof_idpk = 101");
  TFrmImpressaoNfce longa(Ctx());
  const bool gerou = longa.GerarPdf("101");
  exec("update nfce set nof_vendedor_nome = 'João Alves' where nof_idpk = 101");
  ASSERT_TRUE(gerou);
  const TElementoPagina e = linha(longa);
  ASSERT_EQ(e.texto, "Vendedor: " + nome);
  EXPECT_DOUBLE_EQ(e.rect.height(), 13);
  EXPECT_EQ(e.quebra, 0);
  EXPECT_DOUBLE_EQ(e.rect.top(), linha(curta).rect.top());
  EXPECT_EQ(longa.Pagina.Cortes, curta.Pagina.Cortes);
}

// An add-on's quantity is written as it is stored, on both receipts' pages and texts: no thousands
// point, a decimal comma.
TEST_F(Layouts, QuantidadeDoAdicionalComoGuardada) {
  const auto exec = [](const std::string& sql) { kv::core::CriarQuery(&kv::core::DM().conexaoEscrita, nullptr, sql); };
  exec("update item_adicional set ita_quantidade = 1000 where ita_idpk = 'IA1'");
  exec("update item_adicional set ita_quantidade = 1.5 where ita_idpk = 'IA2'");
  TFrmImpressaoNfce n(Ctx());
  const bool nfce = n.GerarPdf("101");
  TFrmImpressaoVenda v(Ctx());
  const bool venda = v.GerarPdf("201", 1);
  exec("update item_adicional set ita_quantidade = 2 where ita_idpk = 'IA1'");
  exec("update item_adicional set ita_quantidade = 1 where ita_idpk = 'IA2'");
  ASSERT_TRUE(nfce && venda);
  const std::string linha = "- Adicionais: 1,5x Bacon, 1000x Queijo";
  for (const std::string& t : {n.Texto(), n.Pagina.TextoVisivel().toStdString(), v.Texto(),
                               v.Pagina.TextoVisivel().toStdString()})
    EXPECT_NE(t.find(linha), std::string::npos) << t;
}

// The sizes the pages ask for: the closing's totals and composition rows (and the blind closing's
// summary rows) at the page's 12, their column headings at 11, the NFC-e's item headings at 10. A one-line text only gets smaller where it would
// not fit its column, or where at its size it would stand closer than kFolgaColuna to the text beside it
// on its row (then one size smaller than that is all it takes).
TEST_F(Layouts, TamanhosDosTextosDasPaginas) {
  const auto faixa = [](const TElementoPagina& e, int tamanho) {
    const double w = LarguraTexto(e.texto, tamanho, e.negrito);
    const double x = (e.alinhamento & Qt::AlignHCenter)  ? e.rect.center().x() - w / 2
                     : (e.alinhamento & Qt::AlignRight) ? e.rect.right() - w
                                                          : e.rect.left();
    return std::make_pair(x, x + w);
  };
  const auto encosta = [&](const TPagina& pagina, const TElementoPagina& e, int tamanho) {
    const auto f = faixa(e, tamanho);
    for (const auto& o : pagina.Elementos) {
      if (&o == &e || o.tipo != TElementoPagina::Tipo::Texto || o.quebra || std::abs(o.rect.top() - e.rect.top()) > 0.01)
        continue;
      const auto g = faixa(o, o.tamanho);
      if (o.rect.left() >= e.rect.right() - 0.01 && g.first - f.second < TMontadorPagina::kFolgaColuna) return true;
      if (o.rect.right() <= e.rect.left() + 0.01 && f.first - g.second < TMontadorPagina::kFolgaColuna) return true;
    }
    return false;
  };
  const auto conferir = [&](const TPagina& pagina, const std::vector<std::pair<QString, int>>& pedidos) {
    for (const auto& [texto, pedido] : pedidos) {
      int achados = 0;
      for (const auto& e : pagina.Elementos) {
        if (e.tipo != TElementoPagina::Tipo::Texto || e.texto != texto) continue;
        ++achados;
        int esperado = pedido;
        if (!e.quebra)
          while (esperado > TMontadorPagina::kTamanhoMinimoAjuste &&
                 LarguraTexto(e.texto, esperado, e.negrito) > e.rect.width())
            --esperado;
        if (e.tamanho != esperado && !e.quebra) {
          EXPECT_LT(e.tamanho, esperado) << texto.toStdString();
          EXPECT_TRUE(encosta(pagina, e, e.tamanho + 1)) << texto.toStdString();
          EXPECT_FALSE(encosta(pagina, e, e.tamanho)) << texto.toStdString();
        } else {
          EXPECT_EQ(e.tamanho, esperado) << texto.toStdString();
        }
      }
      EXPECT_GE(achados, 1) << texto.toStdString();
    }
  };
  for (const bool completo : {false, true}) {
    SCOPED_TRACE(completo);
    TFrmImpressaoCaixa l(Ctx(), completo);
    l.GerarPdf("15");
    conferir(l.Pagina, {{"Saldo Inicial", 12}, {"Saldo esperado", 12}, {"Vendas", 12}, {"Total do movimento", 12},
                        {"VENDAS", 11}, {"RECEB.", 11}, {"ESTORN.", 11}, {completo ? "FORMA PGTO." : "TOTAL", 11}});
  }
  for (const bool completo : {false, true}) {
    SCOPED_TRACE(completo);
    TFrmImpressaoCaixaCego l(Ctx(), completo);
    l.GerarPdf("16");
    conferir(l.Pagina, {{"Saldo inicial", 12}, {"Suprimentos", 12}, {"Sangrias", 12}, {"Saldo final", 12},
                        {"VLR. INFOR.", 11}, {QStringLiteral("DIFERENÇA"), 11}});
  }
  TFrmImpressaoNfce n(Ctx());
  ASSERT_TRUE(n.GerarPdf("101"));
  conferir(n.Pagina, {{QStringLiteral("CÓD."), 10}, {"QTDE", 10}, {"VL UNIT", 10}});
}

// Where some texts sit on their pages: the sale receipt's "Via 1" 46 wide ending 5 before the 279-wide
// page's edge, its number ending 5 before it; the NFC-e's taxes line at the top of its box; the total row
// of the table without balance impact in the regular weight of its rows.
TEST_F(Layouts, LugaresDosTextosNasPaginas) {
  const auto achar = [](const TPagina& p, const QString& t) -> const TElementoPagina* {
    for (const auto& e : p.Elementos)
      if (e.texto == t || (t.endsWith(QLatin1Char('*')) && e.texto.startsWith(t.chopped(1)))) return &e;
    return nullptr;
  };
  TFrmImpressaoVenda v(Ctx());
  ASSERT_TRUE(v.GerarPdf("201", 1));
  const auto* via = achar(v.Pagina, QStringLiteral("Via 1"));
  const auto* numero = achar(v.Pagina, QStringLiteral("Venda: *"));
  ASSERT_TRUE(via && numero);
  EXPECT_DOUBLE_EQ(via->rect.right(), 274);
  EXPECT_DOUBLE_EQ(via->rect.width(), 46);
  EXPECT_DOUBLE_EQ(numero->rect.left(), 5);
  EXPECT_DOUBLE_EQ(numero->rect.right(), 223);

  TFrmImpressaoNfce n(Ctx());
  ASSERT_TRUE(n.GerarPdf("101"));
  const auto* tributos = achar(n.Pagina, QStringLiteral("Trib. aprox. *"));
  ASSERT_NE(tributos, nullptr);
  EXPECT_TRUE(tributos->alinhamento & Qt::AlignTop);
  EXPECT_TRUE(tributos->alinhamento & Qt::AlignLeft);

  TFrmImpressaoCaixa c(Ctx(), false);
  c.GerarPdf("15");
  const auto* total = achar(c.Pagina, QStringLiteral("Total"));
  ASSERT_NE(total, nullptr);
  EXPECT_FALSE(total->negrito);
  EXPECT_EQ(total->tamanho, 11);
}

// The company address on the page: the closing reports show its parts as stored, blanks and all; the
// sale receipt trims each part; the closing's tag text trims them too.
TEST_F(Layouts, EnderecoDaEmpresaNasPaginas) {
  auto ctx = Ctx();
  ctx.EmpresaImpressao["empresa_logradouro"] = "Rua das Flores ";
  ctx.EmpresaImpressao["empresa_bairro"] = " Centro";
  const auto endereco = [](const TPagina& p) {
    for (const auto& e : p.Elementos)
      if (e.texto.startsWith(QStringLiteral("Rua das Flores"))) return e.texto.toStdString();
    return std::string();
  };
  TFrmImpressaoCaixa caixa(ctx, false);
  caixa.GerarPdf("15");
  EXPECT_EQ(endereco(caixa.Pagina), "Rua das Flores , 120 Loja 2 -  Centro - Porto Alegre");
  EXPECT_NE(caixa.Texto().find("</n>Rua das Flores, 120 Loja 2 - Centro - Porto Alegre"), std::string::npos);
  TFrmImpressaoCaixaCego cego(ctx, true);
  cego.GerarPdf("16");
  EXPECT_EQ(endereco(cego.Pagina), "Rua das Flores , 120 Loja 2 -  Centro - Porto Alegre");
  TFrmImpressaoVenda venda(ctx);
  ASSERT_TRUE(venda.GerarPdf("201", 1));
  EXPECT_EQ(endereco(venda.Pagina), "Rua das Flores, 120 Loja 2 - Centro - Porto Alegre");
}

// Item and payment rows as high as their texts: an NFC-e item without add-ons is its description's
// measured height + 2, a sale's + 3; an item with a discount and add-ons adds the discount line's 11 and
// the add-ons' measured height + 2; a payment row is 10 high whatever its description.
TEST_F(Layouts, AlturasDasLinhasDeItensEPagamentos) {
  const auto elemento = [](const TPagina& p, const QString& inicio) -> const TElementoPagina* {
    for (const auto& e : p.Elementos)
      if (e.tipo == TElementoPagina::Tipo::Texto && e.texto.startsWith(inicio)) return &e;
    return nullptr;
  };
  const auto medida = [](const TElementoPagina* e) { return MedirAlturaTexto(e->texto, 9, false, e->rect.width()); };

  TFrmImpressaoNfce n(Ctx());
  ASSERT_TRUE(n.GerarPdf("101"));
  const auto* burger = elemento(n.Pagina, "X-BURGER DA CASA");
  const auto* adicionais = elemento(n.Pagina, "- ");
  const auto* carvao = elemento(n.Pagina, QStringLiteral("CARVÃO VEGETAL 3KG"));
  const auto* sal = elemento(n.Pagina, "SAL GROSSO");
  ASSERT_TRUE(burger && adicionais && carvao && sal);
  EXPECT_DOUBLE_EQ(sal->rect.top() - carvao->rect.top(), medida(carvao) + 2);
  EXPECT_DOUBLE_EQ(carvao->rect.top() - burger->rect.top(), medida(burger) + 11 + medida(adicionais) + 2);
  EXPECT_NE(burger->alinhamento & Qt::AlignTop, 0);
  const auto* dinheiro = elemento(n.Pagina, "DINHEIRO");
  const auto* troco = elemento(n.Pagina, "TROCO");
  ASSERT_TRUE(dinheiro && troco);
  EXPECT_DOUBLE_EQ(dinheiro->rect.height(), 10);
  EXPECT_DOUBLE_EQ(troco->rect.top() - dinheiro->rect.top(), 10);

  TFrmImpressaoVenda v(Ctx());
  ASSERT_TRUE(v.GerarPdf("-7", 1));
  const auto* salVenda = elemento(v.Pagina, "SAL GROSSO");
  const auto* pimenta = elemento(v.Pagina, "PIMENTA");
  ASSERT_TRUE(salVenda && pimenta);
  EXPECT_DOUBLE_EQ(pimenta->rect.top() - salVenda->rect.top(), medida(salVenda) + 3);
}
