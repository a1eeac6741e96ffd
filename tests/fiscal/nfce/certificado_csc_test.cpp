// The company's certificate and CSC set-up: checks made on a private copy, the stored certificate
// untouched by a refused file, the CSC stored as typed and configured trimmed.
#include <sys/stat.h>

#include "core/classe_empresa.h"
#include "fiscal/nfce/certificado_csc.h"
#include "emissao_fixture.h"

namespace kv::nfce::teste {
namespace {

// Adds no members to NfceTest; it only gives these tests a suite name of their own.
class CertificadoCsc : public NfceTest {};

TEST_F(CertificadoCsc, CscIdRule) {
  // Blanks are trimmed first, then a number above zero is padded to six digits: " 7 " gives 000007
  // and "12" gives 000012. Padding never cuts, so the seven digits of 1234567 stay. Zero, an empty
  // text or anything with a letter falls back to 000001.
  const std::pair<const char*, const char*> casos[] = {
      {"1", "000001"}, {"12", "000012"}, {"0", "000001"}, {"000000", "000001"}, {"", "000001"},
      {"abc", "000001"}, {"x1", "000001"}, {"1234567", "1234567"}, {" 7 ", "000007"}};
  for (const auto& [id, esperado] : casos) EXPECT_EQ(RegraIdCsc(id), esperado) << id;
}

TEST_F(CertificadoCsc, LegacyPfxAcceptedAndStoredPrivately) {
  // The settings go back to their defaults so that the two certificate flags checked further down
  // can only have been set by the import.
  kv::core::Empresa().AlterarConfiguracoes([](kv::core::TConfiguracoes& c) { c = {}; });
  const auto r = ImportarCertificado(Certs("empresa-legacy.pfx"), kSenha, "1", "11222333000181", c);
  ASSERT_TRUE(r.ok) << r.erro;
  EXPECT_EQ(r.caminho, CaminhoCertificadoEmpresa("1"));
  // The stored copy must equal the chosen file byte for byte, so an older container is kept as it
  // is and not converted.
  EXPECT_EQ(LerBinario(r.caminho), LerBinario(Certs("empresa-legacy.pfx")));
  struct stat st {};
  ASSERT_EQ(stat(r.caminho.c_str(), &st), 0);
  // The mask drops the file type bits from st_mode; what remains must be read and write for the
  // owner and nothing for group or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Flag and password are joined in one value, so the expected text is "1" followed directly by
  // the password.
  EXPECT_EQ(Str("select sincronizacao_certificado || emp_certificado_senha from empresa"), std::string("1") + kSenha);
  EXPECT_FALSE(Str("select emp_certificado from empresa").empty());
  EXPECT_EQ(Str("select emp_certificado_atual_caminho from empresa"), r.caminho);
  const auto cfg = kv::core::Empresa().Configuracoes();
  EXPECT_TRUE(cfg.CertificadoDigitalPreenchido && cfg.CertificadoDigitalAtivo);
  const std::string texto = TextoDadosCertificado(r.dados);
  // rfind with position 0 matches only at the start of the text. The comparison stops before the
  // serial number, so the test does not depend on its value.
  EXPECT_EQ(texto.rfind("DADOS DO CERTIFICADO DIGITAL\r\n\r\nNúmero Série: ", 0), 0u);
  EXPECT_NE(texto.find("\r\nRazão Social: EMPRESA TESTE LTDA\r\nCNPJ: 11222333000181"), std::string::npos);
  // The component must point at the stored copy, not at the file the user chose.
  EXPECT_EQ(c->Configuracoes().Certificados().ArquivoPFX(), r.caminho);
}

TEST_F(CertificadoCsc, RefusedCertificateLeavesTheStoredOneIntact) {
  // A good import comes first so that there is a stored file and a filled row for the refusals to
  // leave alone.
  ASSERT_TRUE(ImportarCertificado(Certs("empresa.pfx"), kSenha, "1", "11222333000181", c).ok);
  const std::string guardado = LerBinario(CaminhoCertificadoEmpresa("1"));
  const std::string linha = Str("select emp_certificado || emp_certificado_senha || emp_certificado_validade from empresa");
  struct Caso {
    const char* arquivo;
    const char* senha;
    // Only the beginning of the message is compared, which leaves room for a detail after it, as
    // in the two cases that end in a blank line.
    const char* inicio;
  };
  const Caso casos[] = {
      {"empresa.pfx", "errada", "Não foi possível consultar o certificado digital!\r\n\r\n"},
      {"corrompido.pfx", kSenha, "Não foi possível consultar o certificado digital!\r\n\r\n"},
      {"outra-empresa.pfx", kSenha, "CNPJ da empresa não é igual ao CNPJ do certificado digital!\r\n\r\nInforme um certificado válido."},
      {"filial.pfx", kSenha, "CNPJ da empresa não é igual ao CNPJ do certificado digital!"},
      {"vencido.pfx", kSenha, "Certificado digital vencido!\r\n\r\nInforme um certificado digital ativo."},
  };
  // Nothing is imported again between rounds, so the file, the row and the component path are
  // compared each time with the state before the first refusal.
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.arquivo);
    const auto r = ImportarCertificado(Certs(caso.arquivo), caso.senha, "1", "11222333000181", c);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.erro.rfind(caso.inicio, 0), 0u) << r.erro;
    EXPECT_EQ(LerBinario(CaminhoCertificadoEmpresa("1")), guardado);
    // A refusal must also leave no file with the .novo suffix beside the stored certificate.
    EXPECT_FALSE(std::filesystem::exists(CaminhoCertificadoEmpresa("1") + ".novo"));
    EXPECT_EQ(Str("select emp_certificado || emp_certificado_senha || emp_certificado_validade from empresa"), linha);
    EXPECT_EQ(c->Configuracoes().Certificados().ArquivoPFX(), CaminhoCertificadoEmpresa("1"));
  }
}

// A chosen file that cannot be copied is said; the company's earlier file, when there is one, is then
// checked and stored in its place, and without one nothing is stored.
TEST_F(CertificadoCsc, AFailedCopyChecksAndStoresTheEarlierFile) {
  const std::string sumido = pasta + "/escolhido-sumido.pfx";
  const std::string destino = CaminhoCertificadoEmpresa("1");
  // With the destination removed and the chosen file never created, the first call has no earlier
  // file to fall back on.
  std::filesystem::remove(destino);
  Exec("update empresa set emp_certificado = null, sincronizacao_certificado = 0 where emp_idpk = 1");
  // With nothing to fall back on, the copy failure is the result's own error. Once an earlier file
  // exists, the same text moves to falhaCopia and ok depends on the check of that file.
  auto r = ImportarCertificado(sumido, kSenha, "1", "11222333000181", c);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.erro.rfind("Erro ao importar o certificado: ", 0), 0u) << r.erro;
  // In SQL a null joined to a text gives null, so coalesce is needed here: "0" then means no
  // certificate stored and the flag still 0.
  EXPECT_EQ(Str("select coalesce(emp_certificado, '') || sincronizacao_certificado from empresa"), "0");

  // copy_file does not create missing folders, so the parent is made first.
  std::filesystem::create_directories(std::filesystem::path(destino).parent_path());
  std::filesystem::copy_file(Certs("empresa.pfx"), destino);
  // The path is emptied so that finding it set again at the end proves this call configured the
  // component.
  c->Configuracoes().Certificados().SetArquivoPFX("");
  r = ImportarCertificado(sumido, kSenha, "1", "11222333000181", c);
  ASSERT_TRUE(r.ok) << r.erro;
  EXPECT_EQ(r.falhaCopia.rfind("Erro ao importar o certificado: ", 0), 0u) << r.falhaCopia;
  EXPECT_EQ(r.caminho, destino);
  EXPECT_EQ(LerBinario(destino), LerBinario(Certs("empresa.pfx")));
  EXPECT_FALSE(Str("select emp_certificado from empresa").empty());
  EXPECT_EQ(Str("select sincronizacao_certificado || emp_certificado_atual_caminho from empresa"), "1" + destino);
  EXPECT_EQ(c->Configuracoes().Certificados().ArquivoPFX(), destino);

  // The earlier file refused by the check stays where it is, and the row is not written.
  Exec("update empresa set emp_certificado = null, sincronizacao_certificado = 0 where emp_idpk = 1");
  // The wrong password makes the earlier file fail its check, so both messages are filled:
  // falhaCopia for the copy and erro for the check.
  r = ImportarCertificado(sumido, "errada", "1", "11222333000181", c);
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.falhaCopia.empty());
  EXPECT_EQ(r.erro.rfind("Não foi possível consultar o certificado digital!", 0), 0u) << r.erro;
  EXPECT_TRUE(std::filesystem::exists(destino));
  EXPECT_EQ(Str("select coalesce(emp_certificado, '') || sincronizacao_certificado from empresa"), "0");
}

TEST_F(CertificadoCsc, CscStoredAsTypedConfiguredTrimmed) {
  // A CSC or an id made only of blanks is refused, and the row must still hold the fixture's CSC
  // afterwards.
  EXPECT_FALSE(SalvarCsc("1", "  ", "1", c));
  EXPECT_FALSE(SalvarCsc("1", "ABC", " ", c));
  EXPECT_EQ(Str("select emp_certificado_csc from empresa"), kCSC);
  ASSERT_TRUE(SalvarCsc("1", "  NOVOCSC123  ", "12", c));
  // The bars mark where each column ends, which makes the blanks kept around the CSC visible in
  // the comparison.
  EXPECT_EQ(Str("select emp_certificado_csc || '|' || emp_certificado_csc_id || '|' || sincronizacao_certificado_csc "
                "from empresa"),
            "  NOVOCSC123  |12|1");
  EXPECT_EQ(c->Configuracoes().Geral().CSC(), "NOVOCSC123");
  // The row keeps the id as typed, "12", while the component receives it padded by the rule tested
  // above.
  EXPECT_EQ(c->Configuracoes().Geral().IdCSC(), "000012");
  EXPECT_TRUE(kv::core::Empresa().Configuracoes().CertificadoCscPreenchido);
  const auto cfg = LerConfiguracaoFiscal("1");
  EXPECT_TRUE(cfg.csc);
  EXPECT_TRUE(cfg.certificado);  // the shop's test certificate
}

}  // namespace
}  // namespace kv::nfce::teste
