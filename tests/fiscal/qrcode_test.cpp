// NFC-e QR-code texts of versions 1 to 3, online and offline, with their hashes recomputed here
// from the CSC by OpenSSL, apart from the component's own routines.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>

#include "componente_fixture.h"
#include "fiscal/component/KrvDFeOpenSSL.h"
#include "fiscal/model/KrvDFeUtil.h"

namespace kv::fiscal::teste {
namespace {

std::string Sha1Hex(const std::string& s) {
  unsigned char d[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(s.data()), s.size(), d);
  char b[3];
  std::string r;
  for (unsigned char c : d) {
    std::snprintf(b, sizeof b, "%02X", c);
    r += b;
  }
  return r;
}

std::string Hex(const std::string& s, bool minusculas) {
  std::string r;
  char b[3];
  for (unsigned char c : s) {
    std::snprintf(b, sizeof b, minusculas ? "%02x" : "%02X", c);
    r += b;
  }
  return r;
}

std::vector<std::string> Campos(const std::string& qr) {
  std::vector<std::string> r;
  std::string resto = qr.substr(qr.find("?p=") + 3);
  size_t i = 0;
  while (true) {
    const size_t f = resto.find('|', i);
    r.push_back(resto.substr(i, f == std::string::npos ? std::string::npos : f - i));
    if (f == std::string::npos) break;
    i = f + 1;
  }
  return r;
}

const char* kTabela = R"(
[NFCe_SP_H]
URL-QRCode=https://sp/qrcode
URL-ConsultaNFCe=https://sp/consulta
[NFCe_MG_H]
URL-QRCode=https://mg/qrcode?p=
[NFCe_RS_H]
URL-QRCode=https://rs/qrcode?versao=1
[NFCe_BA_H]
URL-QRCode=https://ba/qr
)";

struct Ambiente {
  std::unique_ptr<TKrvNFe> c = ComponenteNFCe();
  TNFe n = NFCeMinima();
  std::string chave;

  explicit Ambiente(int cUF = 35, TKrvTipoEmissao tpEmis = teNormal) {
    const std::string ini = kv::test::NewTempDir("qr") + "/t.ini";
    GravarTexto(ini, kTabela);
    c->Configuracoes().Arquivos().SetIniServicos(ini);
    n.Ide.cUF = cUF;
    n.Ide.tpEmis = tpEmis;
    chave = GerarChaveAcesso(cUF, n.Ide.dEmi, "11222333000181", 1, 123, tpEmis == teOffLine ? 9 : 1, 12345678, 65);
    n.infNFe.ID = "NFe" + chave;
    n.signature.DigestValue = "b3Wpoot5W8RSs0CoNd6k9itvhKw=";
    n.Total.ICMSTot.vNF = 10.0;
    n.Total.ICMSTot.vICMS = 1.8;
  }
  std::string QR(TpcnVersaoQrCode v) {
    c->Configuracoes().Geral().VersaoQRCode = v;
    return c->GetURLQRCode(n);
  }
};

TEST(QRCode, Version2OnlineAndOffline) {
  Ambiente a;
  const std::string qr = a.QR(veqr200);
  EXPECT_EQ(qr.rfind("https://sp/qrcode?p=", 0), 0u);
  auto f = Campos(qr);
  ASSERT_EQ(f.size(), 5u);
  EXPECT_EQ(f[0], a.chave);
  EXPECT_EQ(f[1], "2");
  EXPECT_EQ(f[2], "2");
  EXPECT_EQ(f[3], "1");  // token id without leading zeros
  EXPECT_EQ(f[4], Sha1Hex(a.chave + "|2|2|1" + kCSC));
  // A token id of seven digits travels whole (a cut one would name another CSC).
  a.c->Configuracoes().Geral().SetIdCSC("1234567");
  auto longo = Campos(a.QR(veqr200));
  EXPECT_EQ(longo[3], "1234567");
  EXPECT_EQ(longo[4], Sha1Hex(a.chave + "|2|2|1234567" + kCSC));

  Ambiente off(35, teOffLine);
  auto g = Campos(off.QR(veqr200));
  ASSERT_EQ(g.size(), 8u);
  EXPECT_EQ(g[3], "10");      // day of issue
  EXPECT_EQ(g[4], "10.00");   // vNF
  EXPECT_EQ(g[5], Hex("b3Wpoot5W8RSs0CoNd6k9itvhKw=", true));  // state 35: lower case
  EXPECT_EQ(g[7], Sha1Hex(off.chave + "|2|2|10|10.00|" + g[5] + "|1" + kCSC));

  // A base that already ends in "?p=" is not given a second one.
  Ambiente mg(31);
  EXPECT_EQ(mg.QR(veqr200).rfind("https://mg/qrcode?p=" + mg.chave + "|2|", 0), 0u);
}

TEST(QRCode, Version3OnlineAndSignedOffline) {
  Ambiente a;
  EXPECT_EQ(a.QR(veqr300), "https://sp/qrcode?p=" + a.chave + "|3|2");
  Ambiente off(35, teOffLine);
  off.n.Dest.CNPJCPF = "123.456.789-09";
  auto f = Campos(off.QR(veqr300));
  ASSERT_EQ(f.size(), 8u);
  EXPECT_EQ(f[5], "2");  // recipient type: CPF
  EXPECT_EQ(f[6], "12345678909");
  // The last field is the RSA-SHA1 signature of everything before it, checked with the public key.
  const std::string assinado = off.chave + "|3|2|10|10.00|2|12345678909";
  const std::string sig = DecodificarBase64(f[7]);
  FILE* fp = fopen(Certs("empresa.pem").c_str(), "r");
  X509* cert = PEM_read_X509(fp, nullptr, nullptr, nullptr);
  fclose(fp);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestVerifyInit(ctx, nullptr, EVP_sha1(), nullptr, X509_get0_pubkey(cert));
  EXPECT_EQ(EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(sig.data()), sig.size(),
                             reinterpret_cast<const unsigned char*>(assinado.data()), assinado.size()),
            1);
  EVP_MD_CTX_free(ctx);
  X509_free(cert);
}

TEST(QRCode, Version1AndTheVersionChoice) {
  Ambiente a;
  const std::string qr = a.QR(veqr100);
  const std::string dh = DateTimeTodh(a.n.Ide.dEmi, FusoFixo(), "SP");
  const std::string p = "chNFe=" + a.chave + "&nVersao=100&tpAmb=2&dhEmi=" + Hex(dh, true) +
                        "&vNF=10.00&vICMS=1.80&digVal=" + Hex("b3Wpoot5W8RSs0CoNd6k9itvhKw=", true) + "&cIdToken=";
  EXPECT_EQ(qr, "https://sp/qrcode?" + p + "000001&cHashQRCode=" + Sha1Hex(p + "000001" + kCSC));
  EXPECT_EQ(qr.find("cDest"), std::string::npos);
  // Another state keeps upper case; a base holding "?" is continued with "&"; a recipient is named.
  Ambiente rs(43);
  rs.n.Dest.CNPJCPF = "11.444.777/0001-61";
  const std::string q2 = rs.QR(veqr000);
  EXPECT_EQ(q2.rfind("https://rs/qrcode?versao=1&chNFe=", 0), 0u);
  EXPECT_NE(q2.find("&cDest=11444777000161&dhEmi=" + Hex(DateTimeTodh(rs.n.Ide.dEmi, FusoFixo(), "RS"), false)),
            std::string::npos);
  // Layout 3.10 always gives version 1, whatever the setting.
  rs.n.infNFe.Versao = 3.10;
  EXPECT_NE(rs.QR(veqr200).find("nVersao=100"), std::string::npos);
  EXPECT_EQ(TKrvNFe::AjustarVersaoQRCode(veqr300, ve400), veqr300);
  EXPECT_EQ(TKrvNFe::AjustarVersaoQRCode(veqr000, ve400), veqr100);
  EXPECT_EQ(TKrvNFe::AjustarVersaoQRCode(veqr200, ve310), veqr000);
}

TEST(QRCode, SubstituteTokenWithoutCSC) {
  Ambiente a;
  a.c->Configuracoes().Geral().SetCSC("");
  a.c->Configuracoes().Geral().SetIdCSC("123456");
  auto f = Campos(a.QR(veqr200));
  const std::string token = a.chave.substr(6, 8) + "20" + a.chave.substr(2, 2) + "3456";
  EXPECT_EQ(f[4], Sha1Hex(a.chave + "|2|2|123456" + token));
  // The id's part comes from the token id as the text writes it: "12" in version 2 gives none.
  a.c->Configuracoes().Geral().SetIdCSC("000012");
  f = Campos(a.QR(veqr200));
  EXPECT_EQ(f[4], Sha1Hex(a.chave + "|2|2|12" + a.chave.substr(6, 8) + "20" + a.chave.substr(2, 2)));
}

}  // namespace
}  // namespace kv::fiscal::teste
