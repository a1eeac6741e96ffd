// The settings screen's certificate data and service status against tools/fake-sefaz over mutual TLS:
// a valid, an expired and an unreadable certificate, the authority's answer, and a failure with no
// reason given.
#include <gtest/gtest.h>

#include "backoffice/configuracao_manutencao.h"
#include "componente_fixture.h"
#include "core/dm.h"
#include "core/resource_thread.h"
#include "support/db_template.h"

using namespace kv::backoffice;
using kv::fiscal::teste::FakeSefazProcesso;

namespace {

class ConfiguracaoFiscal : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kv::test::OpenFreshDatabase(kv::core::DM()); }
  static void TearDownTestSuite() {
    kv::core::TMyThread::Aguardar(10000);  // the exception log is written on a worker
    kv::core::DM().DataModuleDestroy();
  }
  void SetUp() override { setenv("KORVESSA_CA_BUNDLE", kv::fiscal::teste::Certs("ca.pem").c_str(), 1); }
  void TearDown() override { unsetenv("KORVESSA_CA_BUNDLE"); }
};

TEST_F(ConfiguracaoFiscal, CertificateDataValidAndExpired) {
  auto nfe = kv::fiscal::teste::ComponenteNFCe();
  auto a = InformacoesCertificado(*nfe);
  EXPECT_EQ(a.Tipo, QStringLiteral("sucesso")) << a.Texto.toStdString();
  EXPECT_TRUE(a.Texto.startsWith(QStringLiteral("DADOS DO CERTIFICADO DIGITAL\r\n\r\nNúmero Série: ")));
  EXPECT_TRUE(a.Texto.contains(QStringLiteral("\r\nCNPJ: "))) << a.Texto.toStdString();
  auto vencido = kv::fiscal::teste::ComponenteNFCe("vencido.pfx");
  a = InformacoesCertificado(*vencido);
  EXPECT_TRUE(a.Texto.startsWith(QStringLiteral("CERTIFICADO DIGITAL VENCIDO\r\n"))) << a.Texto.toStdString();
  EXPECT_EQ(a.Tipo, QStringLiteral("aviso"));
  // A certificate that cannot be loaded: logged only, no toast.
  auto corrompido = kv::fiscal::teste::ComponenteNFCe("corrompido.pfx");
  a = InformacoesCertificado(*corrompido);
  EXPECT_TRUE(a.Texto.isEmpty()) << a.Texto.toStdString();
}

TEST_F(ConfiguracaoFiscal, ServiceStatusAnswerAndFailureWithoutReason) {
  FakeSefazProcesso sefaz;
  auto nfe = kv::fiscal::teste::ComponenteNFCe();
  sefaz.Apontar(*nfe);
  auto a = StatusServico(*nfe);
  EXPECT_EQ(a.Tipo, QStringLiteral("sucesso")) << a.Texto.toStdString();
  EXPECT_EQ(a.Texto, QStringLiteral("STATUS DO SERVIÇO\r\n\r\nVersão: 4.00\r\nAmbiente: 2\r\nStatus: 107\r\nMotivo: Serviço em Operação"));
  EXPECT_EQ(sefaz.Requisicoes("status"), 1);
  // The connection dropped: the authority gave no reason, and the error toast carries that empty reason,
  // not the failure's own message.
  sefaz.Script(R"({"servico":"status","tipo":"drop-antes"})");
  a = StatusServico(*nfe);
  EXPECT_EQ(a.Tipo, QStringLiteral("erro"));
  EXPECT_TRUE(a.Texto.isEmpty()) << a.Texto.toStdString();
  EXPECT_EQ(a.Posicao, QStringLiteral("Centro"));
  EXPECT_EQ(a.Segundos, 10);
}

}  // namespace
