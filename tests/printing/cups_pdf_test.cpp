// A PDF job reaches a CUPS queue unchanged, titled with the file's name and asking for the 80 mm
// roll as long as the page; a queue that vanished is reported by the printer preparation.
#include <gtest/gtest.h>

#include <QFile>
#include <cstdlib>

#include "core/classe_parametros.h"
#include "cups_privado.h"
#include "printing/impressao_pdf.h"

using namespace kv::printing;
using namespace kv::printing::test;

TEST(CupsPdf, FilaRecebeOPdfComTituloEMedia) {
  if (!fs::exists("/usr/sbin/cupsd")) GTEST_SKIP() << "cupsd não instalado";
  if (geteuid() != 0) GTEST_SKIP() << "o cupsd privado precisa de root";
  Receptor receptor;
  CupsPrivado cups(receptor.Porta());
  ASSERT_TRUE(cups.Pronto()) << cups.Log();

  TImpressaoPDF s;
  s.DefinirImpressorasSistema(ImpressorasCups());
  s.AlimentarComponentePdf();
  kv::core::Parametros().LoadParams(
      R"([{"name":"tipo_impressao","value":"1"},{"name":"impressora_desktop_padrao","value":"RAW:balcao"}])");
  s.ConfigurarImpressao("");
  EXPECT_EQ(s.FilaAtual(), "balcao");

  TPagina p;
  TMontadorPagina m(p);
  m.Texto(QStringLiteral("Venda: 15"), 12, true, Qt::AlignLeft, 810, false);
  m.Fim();
  const std::string arq = kv::test::NewTempDir("pdf") + "/PDF/Venda.pdf";
  const TPdfGerado g = TImpressaoPDF::ControlToPDF(&p, arq);
  QFile f(QString::fromStdString(arq));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const std::string bytes = f.readAll().toStdString();
  f.close();
  s.ImprimirPDFVenda(arq, g);
  EXPECT_FALSE(fs::exists(arq));
  for (int i = 0; i < 300 && receptor.Trabalhos().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const auto t = receptor.Trabalhos();
  ASSERT_EQ(t.size(), 1u) << cups.Log();
  EXPECT_EQ(t[0], bytes);
  const auto args = cups.Trabalhos();
  ASSERT_EQ(args.size(), 1u);
  EXPECT_EQ(args[0].substr(0, args[0].find('|')), "Venda.pdf");
  EXPECT_NE(args[0].find("media=Custom.80x240mm"), std::string::npos) << args[0];

  // The queue goes away: the next job is refused while the printer is prepared.
  ASSERT_EQ(std::system("lpadmin -x balcao"), 0) << cups.Log();
  try {
    s.ConfigurarImpressao("");
    ADD_FAILURE();
  } catch (const EImpressao& e) {
    EXPECT_STREQ(e.what(), "Não foi possível configurar a impressora: Impressora não encontrada: balcao");
  }
}
