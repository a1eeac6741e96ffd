// The counter's A3 certificate through the fiscal data module on the sample shop, over a real
// PKCS#11 token (SoftHSM2, made and removed by this program): the picker's choice is checked (PIN,
// company, cancel) before it is kept, the company load then signs with the token instead of the
// file, and a sale's NFC-e signed on the token is authorised by fake-sefaz over mutual TLS.
#include <sys/stat.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include "../token_softhsm.h"
#include "emissao_fixture.h"
#include "fiscal/component/KrvDFeOpenSSL.h"
#include "fiscal/nfce/certificado_csc.h"
#include "fiscal/nfce/screens/frm_certificado_selecionar.h"

namespace kv::nfce::teste {
namespace {

namespace fs = std::filesystem;

std::string Serie(const std::string& pem) {
  FILE* f = std::fopen(Certs(pem).c_str(), "r");
  X509* x = f ? PEM_read_X509(f, nullptr, nullptr, nullptr) : nullptr;
  if (f) std::fclose(f);
  const std::string s = GetSerialNumber(x);
  X509_free(x);
  return s;
}

// The end of validity as the picker writes it (dd/MM/yyyy, local time).
std::string LerValidade(const std::string& pem) {
  FILE* f = std::fopen(Certs(pem).c_str(), "r");
  X509* x = f ? PEM_read_X509(f, nullptr, nullptr, nullptr) : nullptr;
  if (f) std::fclose(f);
  const auto p = DecodeDateTime(GetNotAfter(x));
  X509_free(x);
  char b[16];
  std::snprintf(b, sizeof b, "%02d/%02d/%04d", p.day, p.month, p.year);
  return b;
}

class AmbienteToken : public ::testing::Environment {
 public:
  void SetUp() override {
    token = std::make_unique<TokenSoftHsm>();
    token->ImportarChave(Certs("empresa.key"), "01", "empresa");
    token->GravarCertificado(Certs("empresa.pem"), "01", "EMPRESA TESTE");
    token->ImportarChave(Certs("filial.key"), "02", "filial");
    token->GravarCertificado(Certs("filial.pem"), "02", "FILIAL TESTE");
  }
  void TearDown() override { token.reset(); }
  std::unique_ptr<TokenSoftHsm> token;
};
auto* const kAmbiente = ::testing::AddGlobalTestEnvironment(new AmbienteToken);

class CertificadoToken : public NfceTest {
 protected:
  void TearDown() override {
    SeletorCertificado() = nullptr;
    RemoverCertificadoToken("1");
    NfceTest::TearDown();
  }
  // The picker answers `escolha` and counts how often it was shown.
  void Escolher(const TEscolhaCertificado& escolha) {
    SeletorCertificado() = [this, escolha](const std::vector<TOpcaoCertificado>& opcoes, const std::string&,
                                           const std::string&) {
      ++mostrado;
      oferecidos = opcoes.size();
      return escolha;
    };
  }
  int mostrado = 0;
  size_t oferecidos = 0;
};

TEST_F(CertificadoToken, TheChoiceIsCheckedBeforeItIsKept) {
  const std::string arquivo = CaminhoCertificadoTokenEmpresa("1");
  struct Caso {
    TEscolhaCertificado escolha;
    std::string inicio;
  } casos[] = {
      {{Serie("empresa.pem"), "9999"},
       "Não foi possível consultar o certificado digital!\r\n\r\nO cartão não pode ser acessado porque o PIN errado "
       "foi apresentado."},
      {{Serie("filial.pem"), TokenSoftHsm::kPin}, "CNPJ da empresa não é igual ao CNPJ do certificado digital!"},
  };
  for (const auto& caso : casos) {
    Escolher(caso.escolha);
    const auto r = SelecionarCertificadoToken("1", "11222333000181", c);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.erro.rfind(caso.inicio, 0), 0u) << r.erro;
    EXPECT_FALSE(fs::exists(arquivo));
  }
  Escolher({});
  const auto cancelado = SelecionarCertificadoToken("1", "11222333000181", c);
  EXPECT_TRUE(cancelado.cancelado);
  EXPECT_TRUE(cancelado.erro.empty());
  EXPECT_EQ(mostrado, 3);
  EXPECT_EQ(oferecidos, 2u);
  EXPECT_FALSE(fs::exists(arquivo));
  // Nothing kept: the company's file still signs.
  EXPECT_EQ(c->Configuracoes().Certificados().ArquivoPFX(), Certs("empresa.pfx"));
}

TEST_F(CertificadoToken, TheKeptChoiceSignsTheSalesNfceOnTheToken) {
  // The program's picker: the operator reads the store's certificates, picks the company's and types
  // the PIN.
  std::vector<std::string> linhas;
  QString titulo;
  SeletorCertificado() = [&](const std::vector<TOpcaoCertificado>& opcoes, const std::string& t, const std::string& x) {
    QTimer::singleShot(0, [&] {
      auto* d = qobject_cast<TFrmCertificadoSelecionar*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      titulo = d->windowTitle();
      for (int i = 0; i < d->Lista()->rowCount(); ++i) {
        std::string l;
        for (int col = 0; col < 3; ++col)
          l += d->Lista()->horizontalHeaderItem(col)->text().toStdString() + ": " + d->Lista()->item(i, col)->text().toStdString() + "; ";
        linhas.push_back(l);
        if (d->Lista()->item(i, 1)->text().startsWith(QStringLiteral("EMPRESA"))) d->Lista()->selectRow(i);
      }
      d->Pin()->setText(QString::fromLatin1(TokenSoftHsm::kPin));
      d->findChild<QPushButton*>(QStringLiteral("btnSelecionar"))->click();
    });
    return EscolherCertificado(nullptr, opcoes, QString::fromStdString(t), QString::fromStdString(x));
  };
  const auto r = SelecionarCertificadoToken("1", "11222333000181", c);
  EXPECT_EQ(titulo, QStringLiteral("Selecione um Certificado"));
  ASSERT_EQ(linhas.size(), 2u);
  std::sort(linhas.begin(), linhas.end());
  EXPECT_EQ(linhas[0],
            "Emitido para: EMPRESA TESTE LTDA — 11222333000181; Nome amigável: EMPRESA TESTE (KORVESSA TESTE); "
            "Válido até: " + std::string(LerValidade("empresa.pem")) + "; ");
  ASSERT_TRUE(r.ok) << r.erro;
  EXPECT_EQ(r.dados.razaoSocial, "EMPRESA TESTE LTDA");
  struct stat st {};
  ASSERT_EQ(stat(CaminhoCertificadoTokenEmpresa("1").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(LerBinario(CaminhoCertificadoTokenEmpresa("1")).find(TokenSoftHsm::kPin), std::string::npos);

  // The company load (as the program's start does) takes the token's certificate.
  DmFiscal().PreencherCertificadoDigital("1");
  EXPECT_EQ(c->Configuracoes().Certificados().NumeroSerie(), Serie("empresa.pem"));
  EXPECT_EQ(c->SSL().ArquivoPFX(), "");
  EXPECT_TRUE(kv::core::Empresa().Configuracoes().CertificadoDigitalAtivo);

  TEmissaoNfce e(venda, "", false);
  const TResultadoEmissao emitida = e.Emitir("1");
  ASSERT_TRUE(emitida.emitida) << emitida.erro;
  EXPECT_EQ(Nfce(emitida.nfceIdpk, "nof_status"), "3");
  EXPECT_EQ(Nfce(emitida.nfceIdpk, "nof_protocolo").size(), 15u);
  EXPECT_EQ(c->SSL().CertTipo(), tpcA3);
  EXPECT_TRUE(VerificaComXmlsec1(LerBinario(Nfce(emitida.nfceIdpk, "nof_xml")), "infNFe"));

  // Forgotten: the company's file signs again.
  RemoverCertificadoToken("1");
  DmFiscal().PreencherCertificadoDigital("1");
  EXPECT_EQ(c->SSL().NumeroSerie(), "");
  EXPECT_EQ(c->SSL().ArquivoPFX(), Certs("empresa.pfx"));
}

// A store with no certificate to offer still opens the picker, which says why the list is empty and
// picks nothing.
TEST_F(CertificadoToken, ThePickerOfAnEmptyStoreSaysSoAndPicksNothing) {
  QString aviso;
  bool semLinha = false;
  QTimer::singleShot(0, [&] {
    auto* d = qobject_cast<TFrmCertificadoSelecionar*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    semLinha = d->Lista()->rowCount() == 0;
    if (auto* l = d->findChild<QLabel*>(QStringLiteral("lblSemCertificados"))) aviso = l->text();
    d->findChild<QPushButton*>(QStringLiteral("btnCancelar"))->click();
  });
  const TEscolhaCertificado e =
      EscolherCertificado(nullptr, {}, QStringLiteral("Selecione um Certificado"), QStringLiteral("Selecione:"));
  EXPECT_TRUE(semLinha);
  EXPECT_EQ(aviso.toStdString().rfind("Nenhum certificado com chave privada foi encontrado nos tokens do sistema.", 0), 0u);
  EXPECT_TRUE(e.NumeroSerie.empty());
}

}  // namespace
}  // namespace kv::nfce::teste
