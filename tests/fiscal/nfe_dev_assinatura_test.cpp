// The reviewer's commands over the component: sign, verify and cert.
#include <gtest/gtest.h>

#include "componente_fixture.h"

namespace kv::fiscal::teste {
namespace {

// The trailing space lets callers append the subcommand and its arguments directly.
std::string NfeDev() { return std::string(KV_BINARY_DIR) + "/bin/nfe-dev "; }

TEST(NfeDevComponente, SignVerifyAndCert) {
  const auto cert = Rodar(NfeDev() + "cert " + Certs("empresa-legacy.pfx") + " --senha " + kSenha);
  EXPECT_EQ(cert.status, 0) << cert.texto;
  EXPECT_NE(cert.texto.find("CNPJ: 11222333000181\n"), std::string::npos) << cert.texto;
  EXPECT_NE(cert.texto.find("Titular: C=BR, O=ICP-Brasil, OU=Certificado PJ A1, CN=EMPRESA TESTE LTDA:11222333000181"),
            std::string::npos);
  EXPECT_NE(cert.texto.find("Certificadora: AC TESTE\n"), std::string::npos);
  // Only the text is checked for an expired certificate; the exit status is left open.
  const auto vencido = Rodar(NfeDev() + "cert " + Certs("vencido.pfx") + " --senha " + kSenha);
  EXPECT_NE(vencido.texto.find("Vencido: sim"), std::string::npos) << vencido.texto;
  const auto errada = Rodar(NfeDev() + "cert " + Certs("empresa.pfx") + " --senha errada");
  EXPECT_EQ(errada.status, 1);
  EXPECT_EQ(errada.texto, "PFXDataToCertContextWinApi: Senha informada está errada\n");

  const std::string pasta = kv::test::NewTempDir("nfedev");
  const auto assinado = Rodar(NfeDev() + "sign " + std::string(KV_SOURCE_DIR) +
                              "/tests/fiscal/fixtures/manual/nfce_dinheiro_cartao.xml --pfx " + Certs("empresa.pfx") +
                              " --senha " + kSenha + " --csc " + kCSC + " --idcsc 1");
  // The steps below reuse this output as the signed document, so a failed sign ends the test here.
  ASSERT_EQ(assinado.status, 0) << assinado.texto;
  // xmlsec1 checks the signature independently, so a mistake shared by sign and verify would still
  // show.
  EXPECT_TRUE(VerificaComXmlsec1(assinado.texto));
  GravarTexto(pasta + "/a.xml", assinado.texto);
  const auto ok = Rodar(NfeDev() + "verify " + pasta + "/a.xml");
  EXPECT_EQ(ok.status, 0);
  EXPECT_EQ(ok.texto, "assinatura válida\n");
  std::string alterado = assinado.texto;
  // Skips the five characters of the tag and overwrites the total's first digit, so 25.00 would
  // become 95.00; a total already starting with 9 would stay unchanged and still verify.
  alterado.replace(alterado.find("<vNF>") + 5, 1, "9");
  GravarTexto(pasta + "/b.xml", alterado);
  const auto ruim = Rodar(NfeDev() + "verify " + pasta + "/b.xml");
  // The total lies inside infNFe while SignedInfo is untouched, so the digest comparison is what
  // fails.
  EXPECT_EQ(ruim.status, 1);
  EXPECT_EQ(ruim.texto, "DigestValue não confere. Conteúdo de \"infNFe\" foi alterado\n");
}

}  // namespace
}  // namespace kv::fiscal::teste
