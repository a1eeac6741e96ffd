// The print service: preparing the printer from the settings, the 80 mm PDF page (pdfinfo reads its
// size), splitting long pages between rows, the A4 form, the PDF job and the receipt pictures.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <fstream>

#include "core/classe_parametros.h"
#include "core/conectividade.h"
#include "printing/impressao_pdf.h"
#include "printing/krv_pos_printer.h"
#include "support/esperas_gui.h"
#include "support/test_env.h"
#include "impressoras_falsas.h"

using namespace kv::printing;

namespace {

using kv::test::DefinirParametros;

// Gives the program's standard output after waiting up to 30 s. A program that cannot be started
// gives an empty string and no error, so callers notice it through their own checks on the text.
std::string Executar(const QString& programa, const QStringList& args) {
  QProcess p;
  p.start(programa, args);
  p.waitForFinished(30000);
  return QString::fromUtf8(p.readAllStandardOutput()).toStdString();
}

// "227 x 680" for each page of the file.
std::vector<std::string> TamanhosPaginas(const std::string& pdf) {
  // With -f and -l pdfinfo prints one "Page N size:" line per page, the form the expression below
  // looks for; a last page beyond the end of the file is cut to the real count.
  const std::string info = Executar("pdfinfo", {"-f", "1", "-l", "9999", QString::fromStdString(pdf)});
  std::vector<std::string> r;
  QRegularExpression re(QStringLiteral("Page +\\d+ size: +([\\d.]+ x [\\d.]+) pts"));
  auto it = re.globalMatch(QString::fromStdString(info));
  while (it.hasNext()) r.push_back(it.next().captured(1).toStdString());
  return r;
}

// A page of `linhas` rows of one text each, `altura` units high.
TPagina PaginaDeLinhas(int linhas, double altura = 12) {
  TPagina p;
  TMontadorPagina m(p);
  // The number is padded to four digits, so row 7 reads "LINHA 0007" and a fixed-width search
  // finds each row in the PDF's text.
  for (int i = 1; i <= linhas; ++i)
    m.Texto(QStringLiteral("LINHA %1").arg(i, 4, 10, QLatin1Char('0')), 10, false, Qt::AlignLeft, altura, false);
  m.Fim();
  return p;
}


}  // namespace

TEST(ServicoImpressao, ConfigurarImpressao) {
  // The test and the service share this object, so clearing its lists further down changes what
  // the service finds on its next call.
  auto falsas = std::make_shared<test::ImpressorasFalsas>();
  falsas->impressoras = {"Escritorio", "Balcao80"};
  falsas->portas = {"USB:lp0", "RAW:Escritorio", "SINK:balcao"};
  auto printer = std::make_shared<TKrvPosPrinter>();
  TImpressaoPDF s;
  s.DefinirImpressorasSistema(falsas);
  s.DefinirPosPrinter(printer);

  struct Caso {
    std::vector<std::pair<std::string, std::string>> parametros;
    std::string sufixo;
    std::string erro;        // empty: no failure
    std::string fila;        // queue chosen (PDF path)
    int modelo = -1;         // model set (text path)
    // -1 leaves the value unchecked for that case.
    int espaco = -1, linhas = -1;
  };
  const std::vector<Caso> casos = {
      // Nothing stored: the first printer is stored and used for this very job.
      {{{"tipo_impressao", "1"}, {"impressora_desktop_padrao", ""}}, "", "", "Escritorio"},
      {{{"tipo_impressao", ""}, {"impressora_desktop_padrao", "RAW: Balcao80 "}}, "", "", "Balcao80"},
      {{{"tipo_impressao", "1"}, {"impressora_desktop_padrao", "Sumiu"}},
       "", "Não foi possível configurar a impressora: Impressora não encontrada: Sumiu"},
      {{{"tipo_impressao", "0"}, {"impressora_desktop_padrao", "USB:lp9"}},
       "", "Não foi possível configurar a impressora: Impressora ESC/POS não encontrada: USB:lp9"},
      {{{"tipo_impressao", "0"}, {"impressora_desktop_padrao", "SINK:balcao"}, {"modelo_impressora", "3"},
        {"tipo_espacamento_entre_linhas", "0"}},
       "", "", "", static_cast<int>(TKrvPosPrinterModelo::ppEscDaruma), 0, 4},
      {{{"tipo_impressao", "0"}, {"impressora_desktop_padrao", "SINK:balcao"}, {"modelo_impressora", ""},
        {"tipo_espacamento_entre_linhas", "1"}},
       "", "", "", static_cast<int>(TKrvPosPrinterModelo::ppCustomPos), 1, 10},
      {{{"tipo_impressao", "0"}, {"impressora_desktop_padrao", "SINK:balcao"}, {"modelo_impressora", "-1"}},
       "", "", "", static_cast<int>(TKrvPosPrinterModelo::ppCustomPos), 1, 10},
      {{{"tipo_impressao", "0"}, {"impressora_desktop_padrao", "SINK:balcao"}, {"modelo_impressora", "abc"}},
       "", "", "", static_cast<int>(TKrvPosPrinterModelo::ppCustomPos)},
      // The external model is set as stored; with no external model attached the component refuses it.
      {{{"tipo_impressao", "0"}, {"impressora_desktop_padrao", "SINK:balcao"}, {"modelo_impressora", "13"}},
       "", "Não foi possível configurar a impressora: Nenhum Modelo Externo atribuído"},
      {{{"tipo_impressao_secundaria", "0"}, {"impressora_desktop_secundaria", "SINK:balcao"},
        {"modelo_impressora_secundaria", "1"}, {"tipo_espacamento_entre_linhas_secundaria", "0"}},
       "_secundaria", "", "", static_cast<int>(TKrvPosPrinterModelo::ppEscPosEpson), 0, 4},
  };
  // The cases run in order on one service and one printer; the index in each message tells which
  // row failed.
  for (size_t i = 0; i < casos.size(); ++i) {
    const auto& c = casos[i];
    kv::test::DefinirParametros(c.parametros);
    if (c.erro.empty()) {
      ASSERT_NO_THROW(s.ConfigurarImpressao(c.sufixo)) << i;
    } else {
      // A call that returns normally is a failure here, and an exception of another type leaves
      // the test as an error. The message is compared whole, prefix included.
      try {
        s.ConfigurarImpressao(c.sufixo);
        ADD_FAILURE() << i;
      } catch (const EImpressao& e) {
        EXPECT_EQ(std::string(e.what()), c.erro) << i;
      }
      // After a refused configuration the state checks below do not apply.
      continue;
    }
    if (!c.fila.empty()) EXPECT_EQ(s.FilaAtual(), c.fila) << i;
    // A model is given only in the rows that take the text path and succeed, and those all use the
    // port "SINK:balcao", so the port can be compared with a fixed name.
    if (c.modelo >= 0) {
      EXPECT_EQ(static_cast<int>(printer->Modelo()), c.modelo) << i;
      EXPECT_EQ(printer->Porta(), "SINK:balcao") << i;
      EXPECT_TRUE(printer->Ativo()) << i;
    }
    if (c.espaco >= 0) EXPECT_EQ(printer->EspacoEntreLinhas, c.espaco) << i;
    if (c.linhas >= 0) EXPECT_EQ(printer->LinhasEntreCupons, c.linhas) << i;
  }
  // The first printer was stored.
  DefinirParametros({{"tipo_impressao", "1"}, {"impressora_desktop_padrao", ""}});
  // Run again after the table because its later rows store other values; with the key emptied once
  // more, the value read back next can only come from this call.
  s.ConfigurarImpressao("");
  EXPECT_EQ(kv::core::Parametros().GetValueByProperty("impressora_desktop_padrao"), "Escritorio");

  // No printer on the machine: a kind of its own (the document is then offered as a PDF), for both
  // kinds of printing.
  falsas->impressoras.clear();
  // The order matters: in the "1" pass the ESC/POS ports are still listed, which shows that they
  // do not count as printers for the PDF path. They are cleared only for the "0" pass.
  for (const char* tipo : {"1", "0"}) {
    DefinirParametros({{"tipo_impressao", tipo}, {"impressora_desktop_padrao", ""}});
    if (std::string(tipo) == "0") falsas->portas.clear();
    try {
      s.ConfigurarImpressao("");
      ADD_FAILURE() << tipo;
    } catch (const ESemImpressora& e) {
      EXPECT_STREQ(e.what(), "Não foi possível configurar a impressora: Nenhuma impressora foi encontrada.");
    }
  }
}

TEST(ServicoImpressao, PaginaPdfDe80mm) {
  const std::string dir = kv::test::NewTempDir("pdf");
  struct Caso {
    double largura, altura;
    std::string tamanho;
  };
  // The width is scaled to 80 mm, or 227 points, and the height by the same factor: 810 units of a
  // 270-wide page are 810 * 80 / 270 = 240 mm, or 680 points. At a width of 279, 2705 units come
  // to 775.6 mm, or 2199 points.
  for (const auto& c : std::vector<Caso>{{270, 810, "227 x 680"}, {270, 1000, "227 x 840"}, {279, 2705, "227 x 2199"}}) {
    TPagina p;
    p.Largura = c.largura;
    TMontadorPagina m(p);
    // A single row as high as the case asks for gives the page its height.
    m.Texto(QStringLiteral("Valor a Pagar"), 12, true, Qt::AlignLeft, c.altura, false);
    m.Fim();
    const std::string arq = dir + "/pagina.pdf";
    const TPdfGerado g = TImpressaoPDF::ControlToPDF(&p, arq);
    EXPECT_EQ(g.paginas, 1);
    EXPECT_EQ(TamanhosPaginas(arq), std::vector<std::string>{c.tamanho}) << c.altura;
  }
  EXPECT_EQ(AlturaPaginaPontos(270, 810), 680);

  // Longer than 3276.7 mm: further pages, cut between rows, every row once and in order.
  const TPagina longa = PaginaDeLinhas(2500);  // 30000 units = 8888.9 mm
  const std::string arq = dir + "/longa.pdf";
  const TPdfGerado g = TImpressaoPDF::ControlToPDF(&longa, arq);
  // A row of 12 units is 3.56 mm high, so at most 921 whole rows fit in 3276.7 mm, and 2500 rows
  // need three pages.
  EXPECT_EQ(g.paginas, 3);
  const auto tamanhos = TamanhosPaginas(arq);
  ASSERT_EQ(tamanhos.size(), 3u);
  for (const auto& t : tamanhos) {
    // From "227 x 680" this takes " 680"; stod skips the leading blank.
    const double h = std::stod(t.substr(t.find('x') + 1));
    // Points are turned back into millimetres, 72 to the inch of 25.4 mm; the half millimetre
    // allows for rounding in the printed size.
    EXPECT_LE(h / 72 * 25.4, 3276.7 + 0.5) << t;
  }
  const QString texto = QString::fromStdString(Executar("pdftotext", {"-layout", QString::fromStdString(arq), "-"}));
  int anterior = 0, achadas = 0;
  QRegularExpression re(QStringLiteral("LINHA (\\d{4})"));
  auto it = re.globalMatch(texto);
  while (it.hasNext()) {
    const int n = it.next().captured(1).toInt();
    // Starting from 0, each number must be one more than the last, so a row that is lost, repeated
    // or out of order at a page cut shows here. The count after the loop catches rows missing at
    // the end.
    EXPECT_EQ(n, anterior + 1);
    anterior = n;
    ++achadas;
  }
  EXPECT_EQ(achadas, 2500);

  // The A4 form: A4 sheets carrying the 80 mm column, split alike.
  const std::string a4 = dir + "/a4.pdf";
  const TPdfGerado ga4 = TImpressaoPDF::ControlToPDF(&longa, a4, true);
  EXPECT_TRUE(ga4.a4);
  const auto folhas = TamanhosPaginas(a4);
  // The 8888.9 mm of rows would fill about 30 sheets of 297 mm, well above the three pages of the
  // long form.
  ASSERT_GT(folhas.size(), 3u);
  for (const auto& f : folhas) EXPECT_EQ(f, "595 x 842");
}

TEST(ServicoImpressao, ErrosDoPdf) {
  TPagina p;
  TMontadorPagina(p).Fim();
  // Runs the call and gives the message of its EImpressao, or an empty string when nothing is
  // thrown, which then fails the comparison with the expected text.
  auto msg = [](const std::function<void()>& f) {
    try {
      f();
    } catch (const EImpressao& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  EXPECT_EQ(msg([] { TImpressaoPDF::ControlToPDF(nullptr, "/tmp/x.pdf"); }), "Controle de impressão não informado.");
  TPagina zero;
  zero.Largura = 0;
  EXPECT_EQ(msg([&] { TImpressaoPDF::ControlToPDF(&zero, "/tmp/x.pdf"); }),
            "A largura do documento deve ser maior que zero.");
  // The page is valid here, so the path is the only thing left to refuse; blanks alone count as no
  // path.
  EXPECT_EQ(msg([&] { TImpressaoPDF::ControlToPDF(&p, "  "); }), "Caminho do arquivo PDF não informado.");
  // A plain file stands where a folder is needed, so creating "PDF" under it fails even for root,
  // which a folder without write permission would not ensure.
  const std::string arquivo = kv::test::NewTempDir("pdf") + "/ocupado";
  std::ofstream(arquivo) << "x";
  EXPECT_EQ(msg([&] { TImpressaoPDF::ControlToPDF(&p, arquivo + "/PDF/Venda.pdf"); }),
            "Não foi possível criar o diretório do PDF: " + arquivo + "/PDF");
}

TEST(ServicoImpressao, ImprimirPdfNaFila) {
  auto falsas = std::make_shared<test::ImpressorasFalsas>();
  falsas->impressoras = {"Escritorio", "A4"};
  falsas->semTamanhoPersonalizado = {"A4"};
  TImpressaoPDF s;
  s.DefinirImpressorasSistema(falsas);
  const std::string dir = kv::test::NewTempDir("job");
  // 60 rows of 13.5 units at the default width are the 240 mm that appear in the job's media name
  // below.
  const TPagina p = PaginaDeLinhas(60, 13.5);  // 810 units: 240 mm
  DefinirParametros({{"tipo_impressao", "1"}, {"impressora_desktop_padrao", "Escritorio"}});
  s.ConfigurarImpressao("");
  EXPECT_TRUE(s.FilaAceitaTamanhoPersonalizado());
  const std::string arq = dir + "/PDF/Venda.pdf";
  const auto g = TImpressaoPDF::ControlToPDF(&p, arq);
  // Before the PDF printer is made nothing is sent and the file stays.
  try {
    // ConfigurarImpressao has already chosen the queue, but sending also needs
    // AlimentarComponentePdf to have been called.
    s.ImprimirPDFVenda(arq, g);
    ADD_FAILURE();
  } catch (const EImpressao& e) {
    EXPECT_EQ(std::string(e.what()), "Componente de impressão PDF não inicializado.");
  }
  EXPECT_TRUE(falsas->trabalhos.empty());
  EXPECT_TRUE(QFile::exists(QString::fromStdString(arq)));
  s.AlimentarComponentePdf();
  s.ImprimirPDFVenda(arq, g);
  // An assertion that stops the test, because the lines below index the first job.
  ASSERT_EQ(falsas->trabalhos.size(), 1u);
  EXPECT_EQ(falsas->trabalhos[0].fila, "Escritorio");
  EXPECT_EQ(falsas->trabalhos[0].titulo, "Venda.pdf");
  EXPECT_EQ(falsas->trabalhos[0].media, "Custom.80x240mm");
  EXPECT_EQ(falsas->trabalhos[0].dados.substr(0, 5), "%PDF-");
  // The file is removed once the job has been handed over; the capturing printer read its bytes
  // during the call. Sending the same path again therefore fails with the file not found.
  EXPECT_FALSE(QFile::exists(QString::fromStdString(arq)));
  try {
    s.ImprimirPDFVenda(arq, g);
    ADD_FAILURE();
  } catch (const EImpressao& e) {
    EXPECT_EQ(std::string(e.what()), "Arquivo PDF não encontrado: " + arq);
  }
  DefinirParametros({{"tipo_impressao", "1"}, {"impressora_desktop_padrao", "A4"}});
  // The answer about custom sizes follows the queue chosen last, so the service has to be
  // configured again after the setting changes.
  s.ConfigurarImpressao("");
  EXPECT_FALSE(s.FilaAceitaTamanhoPersonalizado());
}

TEST(ServicoImpressao, FigurasDoRecibo) {
  const std::string pasta = kv::test::NewTempDir("sistema") + "/";
  // Black and white: luminance 128 is black, 129 white; every call makes a new file.
  QImage img(2, 1, QImage::Format_ARGB32);
  img.setPixel(0, 0, qRgb(128, 128, 128));
  img.setPixel(1, 0, qRgb(129, 129, 129));
  const std::string a = TImpressaoPDF::SalvarParaBmpMonocromatico(img, pasta);
  const std::string b = TImpressaoPDF::SalvarParaBmpMonocromatico(img, pasta);
  EXPECT_NE(a, b);
  // rfind with position 0 can match only at the start, so this checks the folder and the prefix of
  // the name.
  EXPECT_EQ(a.rfind(pasta + "qrcode/qrcode_", 0), 0u);
  const QImage bw(QString::fromStdString(a));
  EXPECT_EQ(qGray(bw.pixel(0, 0)), 0);
  EXPECT_EQ(qGray(bw.pixel(1, 0)), 255);
  // A null image gives an empty path instead of an exception.
  EXPECT_EQ(TImpressaoPDF::SalvarParaBmpMonocromatico(QImage(), pasta), "");

  // A paint box that paints part of its square: what it leaves unpainted is white in the
  // black-and-white copy, not black.
  const QImage caixa = TImpressaoPDF::PegarBitmapPaintBox(
      [](QPainter& p, const QRectF& r) { p.fillRect(QRectF(0, 0, r.width() / 2, r.height() / 2), Qt::black); }, 20);
  ASSERT_EQ(caixa.size(), QSize(20, 20));
  const QImage copiaCaixa(QString::fromStdString(TImpressaoPDF::SalvarParaBmpMonocromatico(caixa, pasta)));
  // The callback fills the top left 10 x 10 of the 20 x 20 square: (2, 2) lies inside it, while
  // (15, 15) and (15, 2) lie in parts it leaves alone.
  EXPECT_EQ(qGray(copiaCaixa.pixel(2, 2)), 0);
  EXPECT_EQ(qGray(copiaCaixa.pixel(15, 15)), 255);
  EXPECT_EQ(qGray(copiaCaixa.pixel(15, 2)), 255);
  EXPECT_TRUE(TImpressaoPDF::PegarBitmapPaintBox([](QPainter&, const QRectF&) {}, 0).isNull());

  // The logo: a 150-pixel-wide copy named after it with ".bmp" (a BMP logo is replaced by its copy).
  QDir().mkpath(QString::fromStdString(pasta + "imagens/empresa"));
  QImage logo(300, 100, QImage::Format_RGB32);
  logo.fill(Qt::black);
  logo.save(QString::fromStdString(pasta + "imagens/empresa/logo.bmp"));
  // Only the last part of the address is looked up in imagens/empresa, and the file saved above is
  // found there. It is a BMP itself, so the copy takes its place: 300 x 100 becomes 150 x 50.
  const std::string copia = TImpressaoPDF::LogoEmpresaParaESCPOS("https://cdn.exemplo/logo.bmp", pasta);
  EXPECT_EQ(copia, pasta + "imagens/empresa/logo.bmp");
  EXPECT_EQ(QImage(QString::fromStdString(copia)).size(), QSize(150, 50));
  QImage fina(1000, 3, QImage::Format_RGB32);
  fina.fill(Qt::black);
  fina.save(QString::fromStdString(pasta + "imagens/empresa/fina.png"));
  // At 150 pixels wide this logo would be 3 * 150 / 1000 = 0.45 pixels high, which leaves no
  // picture, so the path is empty.
  EXPECT_EQ(TImpressaoPDF::LogoEmpresaParaESCPOS("fina.png", pasta), "");
  EXPECT_EQ(TImpressaoPDF::LogoEmpresaParaESCPOS("", pasta), "");
  // A saved logo that does not load goes to the caller, the file named in the cause for its log line.
  QFile corrompido(QString::fromStdString(pasta + "imagens/empresa/corrompido.png"));
  ASSERT_TRUE(corrompido.open(QIODevice::WriteOnly));
  corrompido.write("nao e uma imagem");
  corrompido.close();
  try {
    TImpressaoPDF::LogoEmpresaParaESCPOS("https://cdn.exemplo/corrompido.png", pasta);
    ADD_FAILURE() << "a logo that does not load gave a path";
  } catch (const EImpressao& e) {
    EXPECT_EQ(std::string(e.what()), "Não foi possível carregar o logotipo da empresa.");
    // The user's message does not name the file; the path is carried apart, in Causa().
    EXPECT_NE(e.Causa().find("imagens/empresa/corrompido.png"), std::string::npos) << e.Causa();
  }
  // A logo to download, whatever the address looks like: a failed download goes to the caller;
  // offline nothing is tried.
  for (const char* url : {"http://127.0.0.1:9/logo-ausente.png", "127.0.0.1:9/logo-ausente.png"})
    EXPECT_THROW(TImpressaoPDF::LogoEmpresaParaESCPOS(url, pasta), EImpressao) << url;
  // With the check answering offline, the same address that threw just above now gives an empty
  // path.
  kv::core::DefinirVerificadorInternet([](bool) { return false; });
  EXPECT_EQ(TImpressaoPDF::LogoEmpresaParaESCPOS("http://127.0.0.1:9/logo-ausente.png", pasta), "");
  EXPECT_EQ(TImpressaoPDF::LogoEmpresaParaESCPOS("nao-existe.png", pasta), "");
  // The check is shared by the whole process, so it is taken away again before other tests run.
  kv::core::DefinirVerificadorInternet(nullptr);

  EXPECT_EQ(TImpressaoPDF::BmpParaESCPOS(copia, "</ce>"), "</ce><bmp>" + copia + "</bmp>");
  // Without a picture the alignment tag is dropped too, so the receipt does not get a lone
  // "</ce>". A path to a file that does not exist gives the same empty result.
  EXPECT_EQ(TImpressaoPDF::BmpParaESCPOS("", "</ce>"), "");
  EXPECT_EQ(TImpressaoPDF::BmpParaESCPOS(pasta + "nada.bmp", ""), "");
}
