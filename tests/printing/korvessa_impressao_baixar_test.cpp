// "Etiquetas" in the side menu: the companion label program starts when its settings key names a
// folder holding it; otherwise the download offer covers the window until "Voltar" or a tap outside.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <gtest/gtest.h>

#include "core/resource_atualizacao.h"
#include "printing/screens/frm_korvessa_impressao_baixar.h"
#include "shell/screens/frm_background.h"
#include "shell/screens/programa.h"
#include "shell/shell_services.h"
#include "support/test_env.h"

using kv::printing::TFrmKorvessaImpressaoBaixar;
using kv::shell::ShellServices;

namespace {

class Etiquetas : public ::testing::Test {
 protected:
  void SetUp() override {
    // The maker's settings key lives in the test's own folder, never in the user's.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(kv::test::NewTempDir("config")));
    QSettings(QStringLiteral("Zevantrix"), QStringLiteral("KorvessaImpressao")).clear();
    ShellServices() = kv::shell::TShellServices{};
    ShellServices().AbrirUrl = [this](const QString& u) { abertos << u; };
    kv::printing::RegisterPrintingScreens();
    kv::core::Atualizacao().RepositorioUrl = "https://repositorio.exemplo";
    qApp->setStyleSheet(kv::shell::EstiloPrograma());
    janela = std::make_unique<kv::shell::TFrmBackGround>();
    janela->resize(1366, 768);
    janela->show();
    janela->Menu().SetVisible("lyBtnEtiquetas", true);
  }
  void TearDown() override {
    janela.reset();
    ShellServices() = kv::shell::TShellServices{};
  }
  TFrmKorvessaImpressaoBaixar* Oferta() const {
    return dynamic_cast<TFrmKorvessaImpressaoBaixar*>(janela->BaixarKorvessaImpressao());
  }

  std::unique_ptr<kv::shell::TFrmBackGround> janela;
  QStringList abertos;
};

}  // namespace

TEST_F(Etiquetas, NotInstalledTheOfferDownloadsOnEachPressAndClosesFromTheVeil) {
  janela->Menu().Tap("lyBtnEtiquetas");
  QPointer<TFrmKorvessaImpressaoBaixar> oferta = Oferta();
  ASSERT_NE(oferta, nullptr);
  EXPECT_TRUE(oferta->isVisible());
  EXPECT_EQ(oferta->geometry().size(), janela->size());
  EXPECT_EQ(oferta->txtTitulo->text(), QStringLiteral("Korvessa Impressão"));
  EXPECT_TRUE(oferta->skLabelMensagem->text().startsWith(
      QStringLiteral("Para utilizar a impressão de etiquetas, é necessário baixar o aplicativo de impressão.")));
  EXPECT_TRUE(oferta->skLabelMensagem->text().contains(QStringLiteral("Deseja baixar agora?")));
  EXPECT_TRUE(oferta->btnBaixar->isVisible());
  EXPECT_TRUE(oferta->btnVoltar->isVisible());
  EXPECT_TRUE(abertos.isEmpty());
  const QString pasta = QString::fromStdString(kv::test::BinaryPath("artifacts/screenshots"));
  QDir().mkpath(pasta);
  EXPECT_TRUE(janela->grab().save(pasta + QStringLiteral("/etiquetas-oferta-1366x768.png")));

  // A second tap on the menu does not stack a second offer.
  janela->Menu().Tap("lyBtnEtiquetas");
  EXPECT_EQ(Oferta(), oferta.data());

  // Each press of "Baixar" opens the installer's address again; the offer stays.
  QTest::mouseClick(oferta->btnBaixar, Qt::LeftButton);
  QTest::mouseClick(oferta->btnBaixar, Qt::LeftButton);
  const QStringList esperado(2, QStringLiteral("https://repositorio.exemplo/instaladores/InstaladorKorvessaImpressao.exe"));
  EXPECT_EQ(abertos, esperado);
  EXPECT_TRUE(oferta->isVisible());

  // A tap inside the box keeps it; a tap on the veil closes and releases it.
  QTest::mouseClick(oferta, Qt::LeftButton, {}, oferta->rect().center());
  EXPECT_TRUE(oferta->isVisible());
  QTest::mouseClick(oferta, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(janela->BaixarKorvessaImpressao(), nullptr);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(oferta.isNull());

  // The next attempt offers it again; "Voltar" closes it the same way.
  janela->Menu().Tap("lyBtnEtiquetas");
  ASSERT_NE(Oferta(), nullptr);
  QTest::mouseClick(Oferta()->btnVoltar, Qt::LeftButton);
  EXPECT_EQ(janela->BaixarKorvessaImpressao(), nullptr);
}

TEST_F(Etiquetas, InstalledTheProgramStartsAndNoOfferShows) {
  const QString pasta = QString::fromStdString(kv::test::NewTempDir("korvessa-impressao"));
  QSettings(QStringLiteral("Zevantrix"), QStringLiteral("KorvessaImpressao")).setValue(QStringLiteral("InstallLocation"), pasta);
  // The folder recorded but the program gone: still the offer.
  janela->AbrirKorvessaImpressao();
  ASSERT_NE(Oferta(), nullptr);
  QTest::mouseClick(Oferta()->btnVoltar, Qt::LeftButton);

  QFile programa(QDir(pasta).filePath(QStringLiteral("KorvessaImpressao.exe")));
  ASSERT_TRUE(programa.open(QIODevice::WriteOnly));
  programa.close();
  janela->Menu().Tap("lyBtnEtiquetas");
  EXPECT_EQ(janela->BaixarKorvessaImpressao(), nullptr);
  ASSERT_EQ(abertos.size(), 1);
  EXPECT_EQ(QUrl(abertos[0]).toLocalFile(), QFileInfo(programa).absoluteFilePath());
}

TEST(EtiquetasOferta, WithoutACloseHandlerVoltarLeavesItOpen) {
  QWidget host;
  host.resize(800, 600);
  host.show();
  TFrmKorvessaImpressaoBaixar oferta(&host);
  oferta.AbrirFrame();
  oferta.BtnVoltarClick();
  EXPECT_TRUE(oferta.isVisible());
}
