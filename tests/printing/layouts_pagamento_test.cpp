// The payment and return papers filled from fixture rows in a real local database: card and PIX
// receipts, the store-credit receipt, both booklets, the credit voucher and the return receipt.
// Their tag text against golden files written by hand, their PDF read back by pdftotext, the
// voucher's barcode and the PIX coupons' QR codes decoded from the rendered page and from the
// receipt printer's bytes, and the refusals of ids without rows; the PIX charge ticket and the
// receivables payment receipt.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <fstream>
#include <tuple>
#include <sstream>

#include "core/avisos.h"
#include "core/classe_parametros.h"
#include "core/dm.h"
#include "core/resource_thread.h"
#include "fixture_json.h"
#include "leitura_codigos.h"
#include "printing/documentos_impressao.h"
#include "printing/krv_pos_printer.h"
#include "printing/layouts_cobranca.h"
#include "printing/layouts_devolucao.h"
#include "printing/layouts_pagamento.h"
#include "printing/layouts_venda.h"
#include "printing_test_util.h"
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

const char* kHash2 = "00020101021226850014br.gov.bcb.pix2563pix.exemplo.com/qr/v2/cobv/0002520400005303986540510.005802BR6304AB12";
const char* kHash1 = "00020101021226850014br.gov.bcb.pix2563pix.exemplo.com/qr/v2/cobv/0001520400005303986540510.005802BR6304CD34";

class LayoutsPagamento : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    kv::test::OpenFreshDatabase(kv::core::DM());
    fixture_ = kv::printdev::LerFixture(kv::test::SourcePath("tests/printing/fixtures/pagamentos.json"));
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
    return r;
  }
  static std::string TextoPdf(const TPagina& p, const std::string& nome) {
    const std::string arq = kv::test::NewTempDir("pdf") + "/" + nome + ".pdf";
    TImpressaoPDF::ControlToPDF(&p, arq);
    return Executar("pdftotext", {"-layout", QString::fromStdString(arq), "-"});
  }
  static nlohmann::ordered_json fixture_;
};
nlohmann::ordered_json LayoutsPagamento::fixture_;

template <class L, class... A>
std::function<TMemo(const TContextoImpressao&)> Gera(A... args) {
  return [=](const TContextoImpressao& c) {
    L l(c);
    l.GerarPdf(args...);
    return l.MmTexto;
  };
}

}  // namespace

TEST_F(LayoutsPagamento, TextosIguaisAosGoldens) {
  const std::vector<std::pair<std::string, std::function<TMemo(const TContextoImpressao&)>>> casos = {
      {"cartao-credito-via1.txt", Gera<TFrmImpressaoComprovanteCartao>(std::string("51"), std::string(), std::string(),
                                                                         std::string(), 1)},
      {"cartao-pix-via2.txt", Gera<TFrmImpressaoComprovanteCartao>(std::string("53"), std::string(), std::string(),
                                                                     std::string(), 2)},
      {"pix-sem-pagador.txt", Gera<TFrmImpressaoComprovantePix>(std::string("801"), 1)},
      {"crediario-venda.txt", Gera<TFrmImpressaoComprovCrediario>(std::string("venda"), std::string("301"),
                                                                    std::string("52"))},
      {"crediario-nfce.txt", Gera<TFrmImpressaoComprovCrediario>(std::string("nfce"), std::string("401"),
                                                                   std::string("61"))},
      {"carne-venda.txt", Gera<TFrmImpressaoCarne>(std::string("venda"), std::string("301"), std::string("52"))},
      {"carne-pix.txt", Gera<TFrmImpressaoCarnePix>(std::string("304"))},
      {"carne-pix-nao-sincronizada.txt", Gera<TFrmImpressaoCarnePix>(std::string("-9"))},
      {"vale.txt", Gera<TFrmImpressaoValeCredito>(std::string("VAC1"))},
      {"vale-code128.txt", Gera<TFrmImpressaoValeCredito>(std::string("VAC2"))},
      {"devolucao.txt", Gera<TFrmImpressaoDevolucao>(std::string("DEV1"))},
      {"devolucao-nfce-dinheiro.txt", Gera<TFrmImpressaoDevolucao>(std::string("DEV2"))},
  };
  for (const auto& [golden, gerar] : casos) EXPECT_EQ(Linhas(gerar(Ctx())), Golden(golden)) << golden;
  EXPECT_TRUE(Toasts().empty()) << Toasts().front().texto;
}

TEST_F(LayoutsPagamento, TipoDoCartaoPelaClassificacao) {
  const std::vector<std::pair<int, std::string>> casos = {{3, "CRÉDITO em 2x"}, {77, "CRÉDITO em 2x"}, {4, "DÉBITO"},
                                                          {7, "PIX"},           {17, "PIX"},            {10, "VALE"},
                                                          {99, "VALE"}};
  for (const auto& [c, esperado] : casos) EXPECT_EQ(TipoCartao(c, "2"), esperado) << c;
  // A given card type wins; a charge id prints it with its own amount.
  TFrmImpressaoComprovanteCartao l(Ctx());
  ASSERT_TRUE(l.GerarPdf("", "", "902", "DÉBITO MAESTRO", 1));
  EXPECT_NE(l.Texto().find("DÉBITO MAESTRO"), std::string::npos);
  EXPECT_NE(l.Texto().find("R$ 100,00"), std::string::npos);
}

TEST_F(LayoutsPagamento, PdfsMostramOsValores) {
  const auto ctx = Ctx();
  {
    TFrmImpressaoComprovanteCartao l(ctx);
    ASSERT_TRUE(l.GerarPdf("51", "", "", "", 2));
    const std::string t = TextoPdf(l.Pagina, "cartao");
    for (const char* s : {"VIA ESTABELECIMENTO", "300,00 em 3x 100,00", "CRÉDITO em 3x", "TX-000123", "MASTERCARD",
                          "Mercado Exemplo Ltda", "12.345.678/0001-99"})
      EXPECT_NE(t.find(s), std::string::npos) << s;
  }
  {
    // No payer, document or account: their rows are left out of the page.
    TFrmImpressaoComprovantePix l(ctx);
    ASSERT_TRUE(l.GerarPdf("801", 1));
    const std::string t = TextoPdf(l.Pagina, "pix");
    for (const char* s : {"VIA CLIENTE", "E1234567820260320113000000000001", "R$ 55,90", "Aprovado"})
      EXPECT_NE(t.find(s), std::string::npos) << s;
    for (const char* s : {"PAGADOR", "DOCUMENTO", "CONTA"}) EXPECT_EQ(t.find(s), std::string::npos) << s;
  }
  {
    TFrmImpressaoComprovCrediario l(ctx);
    ASSERT_TRUE(l.GerarPdf("nfce", "401", "61"));
    const std::string t = TextoPdf(l.Pagina, "crediario");
    EXPECT_NE(t.find("NFCe n. 000000123 Série 001 25/10/2024 14:30:00"), std::string::npos);
    for (int i = 1; i <= 12; ++i) EXPECT_NE(t.find(std::to_string(i) + "/12"), std::string::npos) << i;
    EXPECT_NE(t.find("Assinatura: Diego Rocha"), std::string::npos);
  }
  {
    TFrmImpressaoValeCredito l(ctx);
    l.GerarPdf("VAC1");
    const std::string t = TextoPdf(l.Pagina, "vale");
    EXPECT_NE(t.find("Disponivel: R$ 70,00"), std::string::npos);
    EXPECT_NE(t.find("[VALE-CRÉDITO]"), std::string::npos);
  }
  {
    // DEV1 also holds the row of quantity 0 that a partial return keeps for the cap (a discount of
    // 4,00) left with the customer: neither the page nor the text (its golden) lists it.
    TFrmImpressaoDevolucao l(ctx);
    l.GerarPdf("DEV1");
    const std::string t = TextoPdf(l.Pagina, "devolucao");
    for (const char* s : {"90,00", "45,00", "Sem pagamento", "CAMISETA BÁSICA", "Carla Nunes",
                          "123.456.789-09", "R$ 135,00"})
      EXPECT_NE(t.find(s), std::string::npos) << s;
    for (const char* s : {"VALOR R$", "BONÉ", "503", "-4,00"}) EXPECT_EQ(t.find(s), std::string::npos) << s;
  }
}

// A customer name that wraps grows the return data: the last row ("Data Devolucao:") stays above the
// block's dashed line instead of being cut by it.
TEST_F(LayoutsPagamento, NomeLongoDoClienteNaoCortaOsDadosDaDevolucao) {
  const auto exec = [](const std::string& sql) { kv::core::CriarQuery(&kv::core::DM().conexaoEscrita, nullptr, sql); };
  const QString nome = QStringLiteral("Carla Nunes de Albuquerque Figueiredo Cavalcanti Bittencourt e Vasconcelos");
  exec("update venda set ven_cliente_nome = '" + nome.toStdString() + "' where ven_idpk = 305");
  TFrmImpressaoDevolucao l(Ctx());
  l.GerarPdf("DEV1");
  exec("update venda set ven_cliente_nome = 'Carla Nunes' where ven_idpk = 305");
  const auto& els = l.Pagina.Elementos;
  const auto achar = [&](const QString& t) {
    return std::find_if(els.begin(), els.end(), [&](const TElementoPagina& e) { return e.texto == t; });
  };
  const auto cliente = achar(nome);
  ASSERT_NE(cliente, els.end());
  EXPECT_GT(cliente->rect.height(), 13);  // wrapped
  const auto data = achar(QStringLiteral("Data Devolucao:"));
  ASSERT_NE(data, els.end());
  const auto linha = std::find_if(data, els.end(), [](const TElementoPagina& e) {
    return e.tipo == TElementoPagina::Tipo::Tracejado;
  });
  ASSERT_NE(linha, els.end());
  EXPECT_LE(data->rect.bottom(), linha->rect.top() + 0.01);
  EXPECT_LE(linha->rect.top(), achar(QStringLiteral("Itens devolvidos"))->rect.top() + 0.01);
}

TEST_F(LayoutsPagamento, TotalDoItemDevolvido) {
  EXPECT_DOUBLE_EQ(TotalItemDevolvido(2, 50, "%", 10), 90);
  EXPECT_DOUBLE_EQ(TotalItemDevolvido(1, 50, "$", 5), 45);
  EXPECT_DOUBLE_EQ(TotalItemDevolvido(3, 0.35, "%", 0), 1.05);
  EXPECT_DOUBLE_EQ(TotalItemDevolvido(1, 10.01, "%", 5), 9.51);
}

TEST_F(LayoutsPagamento, CodigoDeBarrasDoValeLidoDoPdf) {
  TFrmImpressaoValeCredito l(Ctx());
  l.GerarPdf("VAC1");
  ASSERT_EQ(l.CodigoVale, "260320151000");
  const std::string dir = kv::test::NewTempDir("vale");
  TImpressaoPDF::ControlToPDF(&l.Pagina, dir + "/vale.pdf");
  const auto codigos = LerCodigos(PaginaDoPdf(dir + "/vale.pdf", dir + "/pg"), ZXing::BarcodeFormat::Code128);
  ASSERT_EQ(codigos.size(), 1u);
  EXPECT_EQ(codigos[0].text(), "260320151000");
  EXPECT_FALSE(codigos[0].readerInit());
  // The picture alone reads the same, also for a code that is not digits.
  const auto outro = LerCodigos(CodigoBarras128("VC-77", 980, 280), ZXing::BarcodeFormat::Code128);
  ASSERT_EQ(outro.size(), 1u);
  EXPECT_EQ(outro[0].text(), "VC-77");
  EXPECT_FALSE(outro[0].readerInit());
}

// The free instruction of a PIX charge goes under the fine and interest text, on a line of its own.
TEST_F(LayoutsPagamento, InstrucaoLivreDoCarnePixEmLinhaPropria) {
  const auto exec = [](const std::string& sql) { kv::core::CriarQuery(&kv::core::DM().conexaoEscrita, nullptr, sql); };
  exec("update financeiro_movimento_pix set fmp_instrucao = 'Não receber após 30 dias' where fmp_idpk = 811");
  TFrmImpressaoCarnePix l(Ctx());
  l.GerarPdf("304");
  exec("update financeiro_movimento_pix set fmp_instrucao = null where fmp_idpk = 811");
  const auto& t = l.MmTexto;
  EXPECT_NE(std::find_if(t.begin(), t.end(),
                         [](const std::string& s) { return s.rfind("Nao receber apos 30 dias", 0) == 0; }),
            t.end());
  EXPECT_NE(std::find_if(t.begin(), t.end(), [](const std::string& s) { return s.find("1% ao mes") != std::string::npos; }),
            t.end());
}

TEST_F(LayoutsPagamento, ValeSemCodigoNaoTemCodigoDeBarras) {
  TFrmImpressaoValeCredito l(Ctx());
  l.GerarPdf("VAC3");
  EXPECT_TRUE(l.CodigoBarras.isNull());
  const std::string t = l.Texto();
  EXPECT_EQ(t.find("<barra_mostrar>"), std::string::npos);
  EXPECT_EQ(t.find("<inter>"), std::string::npos);
  EXPECT_EQ(t.find("<code128>"), std::string::npos);
  EXPECT_NE(t.find("Disponivel: R$ 5,00"), std::string::npos);
  EXPECT_NE(t.rfind("</corte_total>"), std::string::npos);
}

TEST_F(LayoutsPagamento, QrCodesDoCarnePixLidosDoPdfEDosBytes) {
  const std::vector<std::string> esperados = {kHash1, kHash2};  // due-date order; the third has no hash
  {
    TFrmImpressaoCarnePix l(Ctx());
    l.GerarPdf("304");
    ASSERT_EQ(l.QrCodes, (std::vector<std::string>{kHash1, kHash2, ""}));
    const std::string dir = kv::test::NewTempDir("carnepix");
    TImpressaoPDF::ControlToPDF(&l.Pagina, dir + "/c.pdf");
    std::vector<std::string> lidos;
    for (const auto& r : LerCodigos(PaginaDoPdf(dir + "/c.pdf", dir + "/pg"), ZXing::BarcodeFormat::QRCode)) {
      lidos.push_back(r.text());
      EXPECT_FALSE(r.hasECI());  // the encoder's automatic mode: no character-set header
    }
    std::sort(lidos.begin(), lidos.end());
    auto ordenados = esperados;
    std::sort(ordenados.begin(), ordenados.end());
    EXPECT_EQ(lidos, ordenados);
    const std::string t = TextoPdf(l.Pagina, "carnepix");
    EXPECT_NE(t.find("Código HASH não encontrado!"), std::string::npos);
    EXPECT_NE(t.find("R$ 2,00 e juros de 1% ao mês"), std::string::npos);
  }
  {
    // Model 7: each QR code goes as a picture whose bands read back as the charge's text.
    TFrmImpressaoCarnePix l(Ctx(TKrvPosPrinterModelo::ppCustomPos));
    l.GerarPdf("304");
    // The charge without QR text still has its picture line, of an empty box.
    EXPECT_EQ(l.ArquivosTemporarios.size(), 3u);
    EXPECT_EQ(l.Texto().find("<qrcode>"), std::string::npos);
    // The third picture is the blank box of the charge without QR text: it reads as no code.
    EXPECT_EQ(LerQrsDasImagens(ImprimirTexto(TKrvPosPrinterModelo::ppCustomPos, l.Texto())),
              (std::vector<std::string>{kHash1, kHash2, ""}));
  }
  {
    // Model 1: a QR command carrying the text, as posprinter-dump shows it.
    TFrmImpressaoCarnePix l(Ctx(TKrvPosPrinterModelo::ppEscPosEpson));
    l.GerarPdf("304");
    const ByteString b = ImprimirTexto(TKrvPosPrinterModelo::ppEscPosEpson, l.Texto());
    EXPECT_NE(b.find(kHash1), std::string::npos);
    EXPECT_NE(b.find(kHash2), std::string::npos);
  }
}

TEST_F(LayoutsPagamento, DriverPelaPortaSinkIgualAoPosprinterDump) {
  for (auto modelo : {TKrvPosPrinterModelo::ppEscPosEpson, TKrvPosPrinterModelo::ppCustomPos}) {
    const auto ctx = Ctx(modelo);
    TFrmImpressaoCarnePix carne(ctx);
    carne.GerarPdf("304");
    TFrmImpressaoValeCredito vale(ctx);
    vale.GerarPdf("VAC1");
    TFrmImpressaoComprovCrediario cred(ctx);
    ASSERT_TRUE(cred.GerarPdf("nfce", "401", "61"));
    for (const std::string& texto : {carne.Texto(), vale.Texto(), cred.Texto()})
      EXPECT_EQ(ToHex(PelaPortaSink(texto, modelo)), Dump(texto, static_cast<int>(modelo))) << static_cast<int>(modelo);
  }
}

TEST_F(LayoutsPagamento, IdsSemLinhaNaoImprimemNada) {
  const auto ctx = Ctx();
  {
    TFrmImpressaoComprovanteCartao l(ctx);
    EXPECT_FALSE(l.GerarPdf("999", "", "", "", 1));
    EXPECT_FALSE(l.GerarPdf("", "", "", "", 1));
    EXPECT_TRUE(l.MmTexto.empty());
  }
  {
    TFrmImpressaoComprovantePix l(ctx);
    EXPECT_FALSE(l.GerarPdf("999", 1));
    EXPECT_TRUE(l.MmTexto.empty());
  }
  EXPECT_TRUE(Toasts().empty());
  {
    // A sale without this payment row's instalments, and a payment row without instalments.
    TFrmImpressaoComprovCrediario l(ctx);
    EXPECT_FALSE(l.GerarPdf("venda", "999", "52"));
    EXPECT_FALSE(l.GerarPdf("venda", "301", "51"));
    EXPECT_TRUE(l.MmTexto.empty());
    TFrmImpressaoCarne c(ctx);
    EXPECT_FALSE(c.GerarPdf("nfce", "999", "61"));
    EXPECT_TRUE(c.MmTexto.empty());
  }
  EXPECT_TRUE(Toasts().empty());
  {
    // A kind other than "venda" and "nfce": false with the booklet's toast.
    TFrmImpressaoCarne c(ctx);
    EXPECT_FALSE(c.GerarPdf("pedido", "301", "52"));
    EXPECT_TRUE(c.MmTexto.empty());
    ASSERT_EQ(Toasts().size(), 1u);
    EXPECT_EQ(Toasts()[0].texto.rfind("Não foi possível gerar a impressão do carne\r\n", 0), 0u);
    EXPECT_EQ(Toasts()[0].tipo, "erro");
  }
  {
    TFrmImpressaoCarnePix l(ctx);
    l.GerarPdf("999");
    EXPECT_TRUE(l.MmTexto.empty());
    TFrmImpressaoValeCredito v(ctx);
    v.GerarPdf("NAO-EXISTE");
    EXPECT_TRUE(v.MmTexto.empty());
    TFrmImpressaoDevolucao d(ctx);
    d.GerarPdf("NAO-EXISTE");
    EXPECT_TRUE(d.MmTexto.empty());
    d.GerarPdf("");
    EXPECT_TRUE(d.MmTexto.empty());
  }
  // A quote in an id is a value, never statement text.
  TFrmImpressaoValeCredito v(ctx);
  v.GerarPdf("VAC1' or '1'='1");
  EXPECT_TRUE(v.MmTexto.empty());
}

TEST_F(LayoutsPagamento, PrintDevMostraOsComprovantes) {
  const QString prog = QString::fromStdString(kv::test::BinaryPath("bin/print-dev"));
  const QString fixture = QString::fromStdString(kv::test::SourcePath("tests/printing/fixtures/pagamentos.json"));
  EXPECT_EQ(Executar(prog, {"render", "devolucao", "--fixture", fixture, "--id", "DEV1"}), Golden("devolucao.txt"));
  const std::string cartao = Executar(prog, {"render", "cartao", "--fixture", fixture, "--venda-pgto", "51", "--via", "2"});
  EXPECT_NE(cartao.find("VIA ESTABELECIMENTO"), std::string::npos);
  EXPECT_NE(cartao.find("300,00 em 3x 100,00"), std::string::npos);
  const std::string crediario =
      Executar(prog, {"render", "crediario", "--fixture", fixture, "--tipo", "nfce", "--id", "401", "--pgto", "61"});
  EXPECT_EQ(crediario, Golden("crediario-nfce.txt"));
  QProcess semLinha;
  semLinha.start(prog, {"render", "vale", "--fixture", fixture, "--id", "NADA"});
  semLinha.waitForFinished(30000);
  EXPECT_EQ(semLinha.exitCode(), 1);
}

namespace {

const char* kPayload =
    "00020126580014br.gov.bcb.pix0136123e4567-e12b-12d1-a456-4266554400005204000053039865405012.505802BR5913MERCADO "
    "EXEMPLO6012PORTO ALEGRE62070503***6304ABCD";

nlohmann::ordered_json Recibo() {
  std::ifstream f(kv::test::SourcePath("tests/printing/fixtures/recibo.json"));
  return nlohmann::ordered_json::parse(f);
}

}  // namespace

TEST_F(LayoutsPagamento, QrCodePixDaCobranca) {
  {
    TFrmImpressaoQrcodePix l(Ctx());
    l.GerarPdf(12.5, GerarImagemQrCode(kPayload), kPayload);
    EXPECT_EQ(Linhas(l.MmTexto), Golden("qrcode-pix.txt"));
    const std::string dir = kv::test::NewTempDir("qr");
    TImpressaoPDF::ControlToPDF(&l.Pagina, dir + "/q.pdf");
    EXPECT_EQ(LerQrDeImagem(PaginaDoPdf(dir + "/q.pdf", dir + "/pg")), kPayload);
    EXPECT_NE(Executar("pdftotext", {"-layout", QString::fromStdString(dir + "/q.pdf"), "-"}).find("R$ 12,50"),
              std::string::npos);
  }
  {
    TFrmImpressaoQrcodePix l(Ctx(TKrvPosPrinterModelo::ppCustomPos));
    l.GerarPdf(1234.5, GerarImagemQrCode(kPayload), kPayload);
    EXPECT_NE(l.Texto().find("<e><n>R$ 1.234,50</n></e>"), std::string::npos);
    EXPECT_EQ(l.Texto().find("<qrcode>"), std::string::npos);
    EXPECT_EQ(LerQrDaImagem(ImprimirTexto(TKrvPosPrinterModelo::ppCustomPos, l.Texto())), kPayload);
    // Model 7 without a picture: no QR line at all.
    TFrmImpressaoQrcodePix semImagem(Ctx(TKrvPosPrinterModelo::ppCustomPos));
    semImagem.GerarPdf(1, QImage(), kPayload);
    EXPECT_EQ(semImagem.Texto().find("<bmp>"), std::string::npos);
    EXPECT_EQ(semImagem.MmTexto.back(), "</corte_total>");
  }
}

TEST_F(LayoutsPagamento, ReciboDeContasRecebidas) {
  TFrmImpressaoRecebimentoConta l(Ctx());
  l.GerarPdf(Recibo());
  EXPECT_EQ(Linhas(l.MmTexto), Golden("recibo.txt"));
  // Overdue past its grace days: balance + 2 % fine + 3 % a month for 38 days; within grace: the balance.
  ASSERT_EQ(l.ValoresAtualizados.size(), 2u);
  EXPECT_NEAR(l.ValoresAtualizados[0], 105.80, 1e-9);
  EXPECT_NEAR(l.ValoresAtualizados[1], 60.00, 1e-9);
  // A heading that fits its column with room beside its neighbours keeps its size; one wider than its
  // column at the row's size ("RECEBIDO" in its 50) is set smaller until it fits.
  const auto cabecalho = [&](const char* h) {
    const auto e = std::find_if(l.Pagina.Elementos.begin(), l.Pagina.Elementos.end(),
                                [&](const TElementoPagina& x) { return x.texto == QLatin1String(h); });
    return e == l.Pagina.Elementos.end() ? 0 : e->tamanho;
  };
  EXPECT_EQ(cabecalho("ORIGINAL"), 10);
  EXPECT_EQ(cabecalho("RECEBIDO"), 9);
  const std::string pdf = TextoPdf(l.Pagina, "recibo");
  for (const char* s : {"Recibo de pagamento", "105,80", "R$ 165,80", "DINHEIRO", "Assinatura: Ana Lima", "Ana Lima"})
    EXPECT_NE(pdf.find(s), std::string::npos) << s;

  // A settled receivable shows 0,00; without a customer there is no customer block.
  auto j = Recibo();
  j["contas_recebidas"] = nlohmann::ordered_json::array({"703;50"});
  j["cliente_idpk"] = "";
  TFrmImpressaoRecebimentoConta q(Ctx());
  q.GerarPdf(j);
  ASSERT_EQ(q.ValoresAtualizados.size(), 1u);
  EXPECT_EQ(q.ValoresAtualizados[0], 0);
  EXPECT_EQ(q.Texto().find("Cliente:"), std::string::npos);
  EXPECT_TRUE(q.Pagina.TextoVisivel().contains(QStringLiteral("Assinatura: ")));

  // The amount still owed on the receipt's day (38 days after the due date) of a receivable with 2 %
  // fine, 3 % a month and 5 days of grace: amount, gross and net settled, and its payments.
  const auto exec = [](const std::string& sql) { kv::core::CriarQuery(&kv::core::DM().conexaoEscrita, nullptr, sql); };
  const auto atualizado = [&](const char* valores, std::vector<std::string> pagamentos) {
    exec(std::string("insert into financeiro_movimento (fmo_idpk, fmo_empresa_idpk, fmo_ultima_alteracao, fmo_status, "
                     "fmo_descricao, fmo_data_vencimento, fmo_multa, fmo_juros_mes, fmo_carencia_dias, fmo_valor, "
                     "fmo_quitada_valor_bruto, fmo_quitada_valor_liquido) values (704, 1, '2026-03-01 00:00:00', "
                     "'Aberta', 'Parcela 1/1 venda 41', '2026-02-10', 2, 3, 5, ") + valores + ")");
    for (size_t i = 0; i < pagamentos.size(); ++i)
      exec("insert into financeiro_movimento_lancamento (fml_idpk, fml_empresa_idpk, fml_financeiro_movimento_idpk, "
           "fml_tipo, fml_valor, fml_data) values (" + std::to_string(7040 + i) + ", 1, 704, 'Quitação', " +
           pagamentos[i] + ")");
    auto parcial = Recibo();
    parcial["contas_recebidas"] = nlohmann::ordered_json::array({"704;1"});
    TFrmImpressaoRecebimentoConta p(Ctx());
    p.GerarPdf(parcial);
    exec("delete from financeiro_movimento_lancamento where fml_financeiro_movimento_idpk = 704");
    exec("delete from financeiro_movimento where fmo_idpk = 704");
    return p.ValoresAtualizados.size() == 1 ? p.ValoresAtualizados[0] : -1;
  };
  // A part payment that included interest (gross 40, net 42), its entries unknown: still owed are the
  // 60 of the value not paid, with fine and interest on those 60 for 38 days (1,20 + 2,28) less the
  // 2,00 already paid.
  EXPECT_NEAR(atualizado("100, 40, 42", {}), 61.48, 1e-9);
  // 1.000,00 paid in parts: 530,00 ten days late (30,00 of fine and interest), 3,00 ten days later
  // (of the 5,00 of interest run on the 500,00 left). On the 38th day 2,00 of it and 18 more days on
  // 500,00 are still owed with the 500,00, as the receipt screen asks.
  EXPECT_NEAR(atualizado("1000, 500, 533", {"-530, '2026-02-20'", "-3, '2026-03-02'"}), 511.00, 1e-9);
}

// The customer's e-mail on the receipt goes on to a second line inside the paper rather than past its
// edge ("…exemplo.com.b").
TEST_F(LayoutsPagamento, ReciboQuebraUmEmailLongoDentroDoPapel) {
  const auto exec = [](const std::string& sql) { kv::core::CriarQuery(&kv::core::DM().conexaoEscrita, nullptr, sql); };
  const QString email = QStringLiteral("departamento.financeiro.compras@supermercadoexemplo.com.br");
  exec("update email set ema_email = '" + email.toStdString() + "' where ema_idpk = 49");
  TFrmImpressaoRecebimentoConta l(Ctx());
  l.GerarPdf(Recibo());
  exec("update email set ema_email = 'ana@exemplo.com' where ema_idpk = 49");
  const auto& els = l.Pagina.Elementos;
  const auto e = std::find_if(els.begin(), els.end(), [&](const TElementoPagina& x) { return x.texto == email; });
  ASSERT_NE(e, els.end());
  EXPECT_TRUE(TextoDentroDaCaixa(*e));
  EXPECT_LE(e->rect.right(), l.Pagina.Largura);
}

TEST_F(LayoutsPagamento, ReciboRecusaListaVaziaEIdsQueNaoSaoNumerosNaoAchamConta) {
  const std::vector<std::pair<nlohmann::ordered_json, std::string>> casos = {
      {nlohmann::ordered_json::array(), "Impossível gerar recibo: contas_recebidas vazio."},
      {"701", "Impossível gerar recibo: contas_recebidas vazio."},
  };
  for (const auto& [contas, msg] : casos) {
    Toasts().clear();
    auto j = Recibo();
    j["contas_recebidas"] = contas;
    TFrmImpressaoRecebimentoConta l(Ctx());
    try {
      l.GerarPdf(j);
      ADD_FAILURE() << "no exception for " << contas.dump();
    } catch (const EImpressao& e) {
      EXPECT_EQ(std::string(e.what()), msg);
    }
    EXPECT_TRUE(l.MmTexto.empty());
    ASSERT_EQ(Toasts().size(), 1u);
    EXPECT_EQ(Toasts()[0].texto, msg);
  }
  // No member at all.
  auto j = Recibo();
  j.erase("contas_recebidas");
  TFrmImpressaoRecebimentoConta l(Ctx());
  EXPECT_THROW(l.GerarPdf(j), EImpressao);

  // Ids that are not numbers reach no statement: they match no row, the others are listed; a customer
  // id that is not a number finds no customer. Nothing is refused.
  for (const auto& contas : {nlohmann::ordered_json::array({"701 or 1=1;10"}),
                             nlohmann::ordered_json::array({"abc;10", "701;10"})}) {
    SCOPED_TRACE(contas.dump());
    Toasts().clear();
    auto r = Recibo();
    r["contas_recebidas"] = contas;
    r["cliente_idpk"] = "1 or 1=1";
    TFrmImpressaoRecebimentoConta q(Ctx());
    ASSERT_NO_THROW(q.GerarPdf(r));
    EXPECT_EQ(q.ValoresAtualizados.size(), contas.size() - 1);
    EXPECT_TRUE(Toasts().empty());
    EXPECT_EQ(q.Texto().find("Cliente:"), std::string::npos);
    EXPECT_NE(q.Texto().find("</corte_total>"), std::string::npos);
  }
}

// A PIX charge plan's row of an NFC-e that names neither the sale nor an origin: the print centre
// lists the booklet all the same, unfilled; the finished-sale screen leaves it out.
TEST_F(LayoutsPagamento, CarnePixSemVendaNemOrigemNaCentralDeImpressao) {
  const auto ctx = Ctx();
  for (const bool pelasConfiguracoes : {false, true}) {
    SCOPED_TRACE(pelasConfiguracoes);
    TLinhaPagamentoImpressao l;
    l.copiasPelasConfiguracoes = pelasConfiguracoes;
    l.nfce = true;
    l.idpk = "901";
    l.vendaNfceFormaPgtoIdpk = "52";
    l.classificacao = 66;
    l.contexto = &ctx;
    std::vector<std::string> carnes;
    for (const auto& d : DocumentosDaLinhaPagamento(l, 1, &ctx))
      if (d->TipoDocumentos == TTipoDocumentos::tcCarne) carnes.push_back(d->Text);
    EXPECT_EQ(carnes, pelasConfiguracoes ? std::vector<std::string>{}
                                         : std::vector<std::string>{"Carne de prestações PIX Cobrança"});
  }
  // The finished-sale screen's booklet that generated nothing is logged under the tag it passes.
  TLinhaPagamentoImpressao l;
  l.copiasPelasConfiguracoes = true;
  l.nfce = true;
  l.idpk = "901";
  l.classificacao = 66;
  l.tagCarnePix = "MontarDocumentos/CarnePix";
  EXPECT_TRUE(DocumentosDaLinhaPagamento(l, 1, &ctx).empty());
  ASSERT_TRUE(kv::core::TMyThread::Aguardar(10000));
  auto q = kv::core::CriarQuery(&kv::core::DM().conexaoLeitura, nullptr, "");
  q->Open("select err_conteudo from erro");
  bool achou = false;
  for (q->First(); !q->Eof(); q->Next())
    achou = achou || (q->Fields(0).AsString().find("\"funcao\":\"MontarDocumentos/CarnePix\"") != std::string::npos &&
                      q->Fields(0).AsString().find("PIX Cobran") != std::string::npos);
  EXPECT_TRUE(achou);
}

// The receipt-copy settings decide which payment receipts are built and their copies.
TEST_F(LayoutsPagamento, CopiasDosComprovantesPelasConfiguracoes) {
  const auto titulos = [&](int classificacao, const std::string& linha, const std::string& cartao,
                           bool pelasConfiguracoes = true) {
    TLinhaPagamentoImpressao l;
    l.copiasPelasConfiguracoes = pelasConfiguracoes;
    l.idpk = l.vendaIdpk = "301";
    l.vendaNfceFormaPgtoIdpk = linha;
    l.classificacao = classificacao;
    l.antecipadoCartaoIdpk = cartao;
    const auto ctx = Ctx();
    l.contexto = &ctx;
    std::vector<std::string> r;
    for (const auto& d : DocumentosDaLinhaPagamento(l, 1, &ctx)) r.push_back(d->Text + "/" + std::to_string(d->Via));
    return r;
  };
  struct Caso {
    const char* params;
    std::vector<std::string> cartao, crediario;
  };
  const Caso casos[] = {
      {"[]",
       {"Comprovante Cartão 1 - Via cliente/1", "Comprovante Cartão 1 - Via estabelecimento/2"},
       {"Comprovante de Crediário/1", "Carne de prestações/1"}},
      {R"([{"name":"imprimir_comprov_estab","value":"S"},{"name":"imprimir_comprov_cliente","value":"S"},
           {"name":"imprimir_segunda_via_comprovante_crediario","value":"S"}])",
       {"Comprovante Cartão 1 - Via estabelecimento/2"},
       {"Comprovante de Crediário - 1ª Via/1", "Comprovante de Crediário - 2ª Via/2", "Carne de prestações/1"}},
      {R"([{"name":"imprimir_comprov_cliente","value":"S"}])", {"Comprovante Cartão 1 - Via cliente/1"},
       {"Comprovante de Crediário/1", "Carne de prestações/1"}},
      {R"([{"name":"imprimir_comprov_cartao","value":"N"}])", {}, {"Comprovante de Crediário/1", "Carne de prestações/1"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.params);
    kv::core::Parametros().LoadParams(c.params);
    EXPECT_EQ(titulos(3, "51", "901"), c.cartao);
    EXPECT_EQ(titulos(5, "52", ""), c.crediario);
  }
  // The boleto booklet keeps its own title.
  kv::core::Parametros().LoadParams("[]");
  const auto boleto = titulos(15, "52", "");
  EXPECT_NE(std::find(boleto.begin(), boleto.end(), "Carne de prestações Boleto/1"), boleto.end());

  // The print centre lists every copy whatever the settings, and the boleto booklet by the common title.
  kv::core::Parametros().LoadParams(casos[1].params);
  EXPECT_EQ(titulos(3, "51", "901", false),
            (std::vector<std::string>{"Comprovante Cartão 1 - Via cliente/1", "Comprovante Cartão 1 - Via estabelecimento/2"}));
  EXPECT_EQ(titulos(15, "52", "", false),
            (std::vector<std::string>{"Comprovante de Crediário/1", "Carne de prestações/1"}));
  kv::core::Parametros().LoadParams(R"([{"name":"imprimir_comprov_cartao","value":"N"}])");
  EXPECT_EQ(titulos(3, "51", "901", false).size(), 2u);
  kv::core::Parametros().LoadParams("[]");
}

// The finished sale prints a card receipt only for a line with its card movement: a card line with no
// movement id ("" or "0") gets none (it printed a blank receipt), and with PIX receipts off a line with
// a PIX id and a card movement falls back to the card receipt.
// The company's name opens each page at its top (the store-credit receipt's 2 below it), and the
// instalment booklet's customer block and notices share one dashed line.
TEST_F(LayoutsPagamento, TopoDasPaginasELinhaEntreClienteEAvisos) {
  const auto ctx = Ctx();
  const auto topo = [](const TPagina& p) {
    for (const auto& e : p.Elementos)
      if (e.texto == QStringLiteral("Mercado Exemplo Ltda")) return e.rect.top();
    return -1.0;
  };
  TFrmImpressaoCarne carne(ctx);
  ASSERT_TRUE(carne.GerarPdf("venda", "301", "52"));
  TFrmImpressaoCarnePix pix(ctx);
  pix.GerarPdf("304");
  TFrmImpressaoValeCredito vale(ctx);
  vale.GerarPdf("VAC1");
  TFrmImpressaoDevolucao devolucao(ctx);
  devolucao.GerarPdf("DEV1");
  TFrmImpressaoRecebimentoConta recibo(ctx);
  recibo.GerarPdf(Recibo());
  TFrmImpressaoComprovCrediario crediario(ctx);
  ASSERT_TRUE(crediario.GerarPdf("venda", "301", "52"));
  const std::vector<std::pair<const char*, std::pair<const TPagina*, double>>> casos = {
      {"carne", {&carne.Pagina, 0}},         {"carne pix", {&pix.Pagina, 0}}, {"vale", {&vale.Pagina, 0}},
      {"devolucao", {&devolucao.Pagina, 0}}, {"recibo", {&recibo.Pagina, 0}}, {"crediario", {&crediario.Pagina, 2}}};
  for (const auto& [nome, c] : casos) EXPECT_DOUBLE_EQ(topo(*c.first), c.second) << nome;

  std::vector<double> linhas;
  for (const auto& e : carne.Pagina.Elementos)
    if (e.tipo == TElementoPagina::Tipo::Tracejado) linhas.push_back(e.rect.top());
  for (size_t i = 1; i < linhas.size(); ++i) EXPECT_GT(linhas[i] - linhas[i - 1], 5) << linhas[i];
}

// The booklets' and the receivables receipt's heading ends 3 below the dashed line under its document
// row: the next text starts there, not on the line.
TEST_F(LayoutsPagamento, CabecalhoTerminaTresAbaixoDaLinhaDoDocumento) {
  const auto ctx = Ctx();
  TFrmImpressaoCarne carne(ctx);
  ASSERT_TRUE(carne.GerarPdf("venda", "301", "52"));
  TFrmImpressaoCarnePix pix(ctx);
  pix.GerarPdf("304");
  TFrmImpressaoRecebimentoConta recibo(ctx);
  recibo.GerarPdf(Recibo());
  auto semCliente = Recibo();
  semCliente["cliente_idpk"] = "";
  TFrmImpressaoRecebimentoConta reciboSemCliente(ctx);
  reciboSemCliente.GerarPdf(semCliente);
  const std::vector<std::tuple<const char*, const TPagina*, QString>> casos = {
      {"carne", &carne.Pagina, QStringLiteral("Venda n. ")},
      {"carne pix", &pix.Pagina, QStringLiteral("Venda n. ")},
      {"recibo", &recibo.Pagina, QStringLiteral("Recebido: ")},
      {"recibo sem cliente", &reciboSemCliente.Pagina, QStringLiteral("Recebido: ")}};
  for (const auto& [nome, pagina, inicio] : casos) {
    SCOPED_TRACE(nome);
    const auto& els = pagina->Elementos;
    const auto doc = std::find_if(els.begin(), els.end(), [&](const TElementoPagina& e) {
      return e.tipo == TElementoPagina::Tipo::Texto && e.texto.startsWith(inicio);
    });
    ASSERT_NE(doc, els.end());
    const double linha = doc->rect.bottom();
    double proximo = 1e9;
    for (const auto& e : els)
      if (e.tipo == TElementoPagina::Tipo::Texto && e.rect.top() > linha - 0.01) proximo = std::min(proximo, e.rect.top());
    EXPECT_DOUBLE_EQ(proximo - linha, 3);
  }
}

TEST_F(LayoutsPagamento, FinishedSaleBuildsNoBlankCardReceipt) {
  const auto ctx = Ctx();
  const auto titulos = [&](int classificacao, const std::string& cartao, const std::string& pix) {
    TLinhaPagamentoImpressao l;
    l.copiasPelasConfiguracoes = true;
    l.idpk = l.vendaIdpk = "301";
    l.vendaNfceFormaPgtoIdpk = "51";
    l.classificacao = classificacao;
    l.antecipadoCartaoIdpk = cartao;
    l.antecipadoPixIdpk = pix;
    l.contexto = &ctx;
    std::vector<std::string> r;
    for (const auto& d : DocumentosDaLinhaPagamento(l, 1, &ctx)) r.push_back(d->Text);
    return r;
  };
  kv::core::Parametros().LoadParams(R"([{"name":"imprimir_comprov_cliente","value":"S"}])");
  for (int c : {3, 4, 7, 10, 17}) {
    SCOPED_TRACE(c);
    EXPECT_TRUE(titulos(c, "", "").empty());
    EXPECT_TRUE(titulos(c, "0", "0").empty());
    EXPECT_EQ(titulos(c, "901", ""), std::vector<std::string>{"Comprovante Cartão 1 - Via cliente"});
  }
  kv::core::Parametros().LoadParams(
      R"([{"name":"imprimir_comprov_cliente","value":"S"},{"name":"imprimir_comprov_pix","value":"N"}])");
  EXPECT_EQ(titulos(3, "901", "77"), std::vector<std::string>{"Comprovante Cartão 1 - Via cliente"});
  EXPECT_TRUE(titulos(17, "", "77").empty());
  kv::core::Parametros().LoadParams("[]");
}
