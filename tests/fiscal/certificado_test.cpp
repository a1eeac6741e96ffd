// Certificates over OpenSSL 3: PFX files of every form the shops bring (AES, the old RC2-40/3DES
// form, chain first), the holder's data, the CNPJ check against the document, digests and
// signatures, and the refusals that leave nothing loaded.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/sha.h>
#include <openssl/x509v3.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "componente_fixture.h"
#include "fiscal/component/KrvDFeOpenSSL.h"

namespace kv::fiscal::teste {
namespace {

TDFeSSL& Facade(TKrvNFe& c) { return c.SSL(); }

EVP_PKEY* ChaveDaEmpresa() {
  FILE* fk = fopen(Certs("empresa.key").c_str(), "r");
  EVP_PKEY* key = PEM_read_PrivateKey(fk, nullptr, nullptr, nullptr);
  fclose(fk);
  return key;
}

// The PFX bytes of the key with a certificate and a chain (either may be null), under the password.
std::string BytesPFX(EVP_PKEY* key, X509* cert, STACK_OF(X509)* cadeia) {
  PKCS12* p12 = PKCS12_create(kSenha, nullptr, key, cert, cadeia, 0, 0, 0, 0, 0);
  unsigned char* der = nullptr;
  const int n = i2d_PKCS12(p12, &der);
  std::string r(reinterpret_cast<char*>(der), static_cast<size_t>(n));
  OPENSSL_free(der);
  PKCS12_free(p12);
  return r;
}

// A PFX whose authority certificate comes before the holder's, with no key id linking them.
std::string PFXComCadeiaPrimeiro() {
  CarregarProvedoresOpenSSL();
  auto ler = [](const std::string& f) {
    FILE* fp = fopen(f.c_str(), "r");
    return fp;
  };
  FILE* fc = ler(Certs("empresa.pem"));
  X509* cert = PEM_read_X509(fc, nullptr, nullptr, nullptr);
  fclose(fc);
  FILE* fa = ler(Certs("ca.pem"));
  X509* ca = PEM_read_X509(fa, nullptr, nullptr, nullptr);
  fclose(fa);
  EVP_PKEY* key = ChaveDaEmpresa();
  STACK_OF(X509)* pilha = sk_X509_new_null();
  sk_X509_push(pilha, ca);
  sk_X509_push(pilha, cert);
  const std::string r = BytesPFX(key, nullptr, pilha);
  sk_X509_pop_free(pilha, X509_free);
  EVP_PKEY_free(key);
  return r;
}

// A PFX of a certificate made here, signed with the company's key: the serial's bytes as given, a
// subject with no document in it, and a subject-alternative-name extension holding `nomesDer` as its
// bytes (none when empty); with `chave`, that key instead of the company's.
std::string PFXFeito(const std::vector<unsigned char>& serie, const std::string& nomesDer = "",
                     EVP_PKEY* chave = nullptr) {
  CarregarProvedoresOpenSSL();
  EVP_PKEY* key = chave ? chave : ChaveDaEmpresa();
  X509* x = X509_new();
  X509_set_version(x, 2);
  BIGNUM* bn = BN_bin2bn(serie.data(), static_cast<int>(serie.size()), nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(x));
  BN_free(bn);
  X509_gmtime_adj(X509_getm_notBefore(x), 0);
  X509_gmtime_adj(X509_getm_notAfter(x), 86400L * 30);
  X509_NAME* nome = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(nome, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("EMPRESA FEITA"), -1, -1, 0);
  X509_set_issuer_name(x, nome);
  X509_set_pubkey(x, key);
  if (!nomesDer.empty()) {
    ASN1_OCTET_STRING* bytes = ASN1_OCTET_STRING_new();
    ASN1_OCTET_STRING_set(bytes, reinterpret_cast<const unsigned char*>(nomesDer.data()), static_cast<int>(nomesDer.size()));
    X509_EXTENSION* ext = X509_EXTENSION_create_by_NID(nullptr, NID_subject_alt_name, 0, bytes);
    X509_add_ext(x, ext, -1);
    X509_EXTENSION_free(ext);
    ASN1_OCTET_STRING_free(bytes);
  }
  X509_sign(x, key, EVP_sha256());
  const std::string r = BytesPFX(key, x, nullptr);
  X509_free(x);
  if (!chave) EVP_PKEY_free(key);
  return r;
}

struct CasoPFX {
  const char* arquivo;
  const char* cnpj;
  const char* razao;
};

TEST(Certificado, LoadsEveryFormAndReadsTheHolder) {
  const CasoPFX casos[] = {
      {"empresa.pfx", "11222333000181", "EMPRESA TESTE LTDA"},
      {"empresa-legacy.pfx", "11222333000181", "EMPRESA TESTE LTDA"},        // RC2-40 and 3DES
      {"empresa-sem-cnpj-cn.pfx", "11222333000181", "EMPRESA SEM DOCUMENTO NO NOME"},  // from 2.16.76.1.3.3
      {"pessoa-cpf.pfx", "12345678909", "FULANO DE TAL"},                      // CPF from 2.16.76.1.3.1
      {"filial.pfx", "11222333000262", "EMPRESA TESTE LTDA"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.arquivo);
    auto c = ComponenteNFCe(caso.arquivo);
    TDFeSSL& s = Facade(*c);
    s.CarregarCertificado();
    EXPECT_TRUE(s.CertificadoLido());
    EXPECT_EQ(s.CertCNPJ(), caso.cnpj);
    EXPECT_EQ(s.CertRazaoSocial(), caso.razao);
    EXPECT_EQ(s.CertCertificadora(), "AC TESTE");
    EXPECT_EQ(s.CertTipo(), tpcA1);
    EXPECT_GT(s.CertDataVenc(), NowLocal());
    EXPECT_FALSE(s.CertNumeroSerie().empty());
    EXPECT_EQ(s.CertNumeroSerie().find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_EQ(s.DadosCertificado().ThumbPrint.size(), 40u);
    // Loaded from the file: the facade now holds the bytes and no file name.
    EXPECT_TRUE(s.ArquivoPFX().empty());
    EXPECT_EQ(s.DadosPFX(), LerBinario(Certs(caso.arquivo)));
  }
}

TEST(Certificado, ChainFirstLoadsTheHoldersCertificate) {
  auto c = ComponenteNFCe();
  TDFeSSL& s = Facade(*c);
  s.SetDadosPFX(PFXComCadeiaPrimeiro());
  s.CarregarCertificado();
  EXPECT_EQ(s.CertCNPJ(), "11222333000181");
  EXPECT_EQ(s.CertRazaoSocial(), "EMPRESA TESTE LTDA");
}

// The serial is the bytes of its encoding, most significant first: one whose first byte has the
// high bit set keeps the 00 in front of it.
TEST(Certificado, SerialKeepsItsEncodedBytes) {
  struct Caso {
    std::vector<unsigned char> bytes;
    const char* esperado;
  };
  const Caso casos[] = {
      {{0x8A, 0x01}, "008A01"},
      {{0x01, 0x02, 0xFF}, "0102FF"},
      {{0x00, 0x7F}, "7F"},  // a leading zero the encoding does not need is not kept
      {{0xC3, 0x50, 0x11, 0x2A, 0x9B, 0x04, 0x77, 0xE0, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08},
       "00C350112A9B0477E00102030405060708"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.esperado);
    auto c = ComponenteNFCe();
    TDFeSSL& s = Facade(*c);
    s.SetDadosPFX(PFXFeito(caso.bytes));
    s.CarregarCertificado();
    EXPECT_EQ(s.CertNumeroSerie(), caso.esperado);
  }
}

// The company's document in the alternative names: an OCTET STRING gives its content; a text string
// gives its whole value, whose header bytes are trimmed away as control characters, so the same 14
// digits come out of each.
TEST(Certificado, DocumentOfTheAlternativeNamesFromAnOctetOrATextString) {
  // GeneralNames { otherName { 2.16.76.1.3.3, [0] { <tipo> "11222333000181" } } }, byte by byte.
  auto nomes = [](unsigned char tipo) {
    const std::string doc = "11222333000181";
    std::string valor = std::string(1, static_cast<char>(tipo)) + std::string(1, '\x0E') + doc;
    std::string explicito = std::string("\xA0\x10", 2) + valor;
    std::string outro = std::string("\x06\x05\x60\x4C\x01\x03\x03", 7) + explicito;
    std::string nome = std::string("\xA0\x19", 2) + outro;
    return std::string("\x30\x1B", 2) + nome;
  };
  const struct {
    unsigned char tipo;
    const char* cnpj;
  } casos[] = {{0x04, "11222333000181"},
                {0x0C, "11222333000181"} /* UTF8String */,
                {0x13, "11222333000181"} /* PrintableString */};
  for (const auto& k : casos) {
    SCOPED_TRACE(static_cast<int>(k.tipo));
    auto c = ComponenteNFCe();
    TDFeSSL& s = Facade(*c);
    s.SetDadosPFX(PFXFeito({0x01}, nomes(k.tipo)));
    s.CarregarCertificado();
    EXPECT_EQ(s.CertCNPJ(), k.cnpj);
  }
}

// A subject-alternative-name extension that does not decode is an error, not a certificate without a
// document; a certificate with no such extension simply has none.
TEST(Certificado, DamagedAlternativeNamesRaise) {
  auto c = ComponenteNFCe();
  TDFeSSL& s = Facade(*c);
  s.SetDadosPFX(PFXFeito({0x01}));
  s.CarregarCertificado();
  EXPECT_EQ(s.CertCNPJ(), "");

  auto d = ComponenteNFCe();
  TDFeSSL& danificado = Facade(*d);
  danificado.SetDadosPFX(PFXFeito({0x01}, std::string("\x30\x05\xA0\x03\x06", 5)));  // cut short
  try {
    danificado.CarregarCertificado();
    ADD_FAILURE() << "loaded";
  } catch (const EKrvDFeException& e) {
    const std::string m = e.what();
    const std::string inicio = "GetCertExtensionName: Falha ao executar \"CryptDecodeObject\". Erro:";
    ASSERT_EQ(m.substr(0, inicio.size()), inicio) << m;
    const std::string codigo = m.substr(inicio.size());
    EXPECT_EQ(codigo.size(), 8u) << m;
    EXPECT_EQ(codigo.find_first_not_of("0123456789ABCDEF"), std::string::npos) << m;
  }
  EXPECT_FALSE(danificado.CertificadoLido());
}

TEST(Certificado, RefusalsLeaveNothingLoaded) {
  const std::string semArquivo = Certs("nao-existe.pfx");
  struct Caso {
    std::string arquivo, senha, dados, mensagem;
  };
  const Caso casos[] = {
      {Certs("empresa.pfx"), "errada", "", "PFXDataToCertContextWinApi: Senha informada está errada"},
      {Certs("corrompido.pfx"), kSenha, "", "PFXDataToCertContextWinApi: Senha informada está errada"},
      {"", kSenha, LerBinario(Certs("ca.pem")), "PFXDataToCertContextWinApi: DadosPFX informado não são válidos"},
      {"", kSenha, "não é um PFX", "PFXDataToCertContextWinApi: DadosPFX informado não são válidos"},
      {semArquivo, kSenha, "", "Arquivo: " + semArquivo + " não encontrado"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.mensagem);
    auto c = ComponenteNFCe();
    TDFeSSL& s = Facade(*c);
    s.SetSenha(caso.senha);
    if (!caso.dados.empty())
      s.SetDadosPFX(caso.dados);
    else
      s.SetArquivoPFX(caso.arquivo);
    try {
      s.CarregarCertificado();
      ADD_FAILURE() << "loaded";
    } catch (const EKrvDFeException& e) {
      EXPECT_EQ(std::string(e.what()), caso.mensagem);
    }
    EXPECT_FALSE(s.CertificadoLido());
    EXPECT_TRUE(s.DadosCertificado().NumeroSerie.empty());
    EXPECT_TRUE(s.DadosCertificado().DERBase64.empty());
  }
  // No source at all: reading the certificate's data tries to load and says why it cannot.
  TKrvNFe vazio;
  vazio.Configuracoes().Geral().SetSSLLib(libOpenSSL);
  EXPECT_THROW(
      {
        try {
          vazio.SSL().CertCNPJ();
        } catch (const EKrvDFeException& e) {
          EXPECT_STREQ(e.what(), "DadosPFX, ArquivoPFX, URLPFX ou NumeroSerie não especificados !");
          throw;
        }
      },
      EKrvDFeException);
}

TEST(Certificado, DocumentCnpjAgainstTheCertificate) {
  auto c = ComponenteNFCe();
  TDFeSSL& s = Facade(*c);
  struct Caso {
    const char* documento;
    const char* erro;  // null: accepted
  };
  const Caso casos[] = {
      {"11.222.333/0001-81", nullptr},
      {"11222333000262", nullptr},  // another branch of the same company
      {"123.456.789-09", nullptr},  // a person's document is not compared
      {"11444777000161", "O CNPJ do Documento é diferente do CNPJ do Certificado Digital"},
      {"11222333000182", "Erro CNPJ Documento: CNPJ inválido."},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.documento);
    if (!caso.erro) {
      EXPECT_NO_THROW(s.ValidarCNPJCertificado(caso.documento));
      continue;
    }
    try {
      s.ValidarCNPJCertificado(caso.documento);
      ADD_FAILURE() << "accepted";
    } catch (const EKrvDFeException& e) {
      EXPECT_STREQ(e.what(), caso.erro);
    }
  }
}

TEST(Certificado, DigestsAndSignatures) {
  auto c = ComponenteNFCe();
  TDFeSSL& s = Facade(*c);
  const std::string dados = "abc";
  EXPECT_EQ(s.CalcHash(dados, dgstSHA1, outHexa), "A9993E364706816ABA3E25717850C26C9CD0D89D");
  const std::string b64 = s.CalcHash(dados, dgstSHA1, outBase64);
  EXPECT_EQ(b64, "qZk+NkcGgWq6PiVxeFDCbJzQ2J0=");
  EXPECT_EQ(s.CalcHash(dados, dgstSHA1, outBinary).size(), 20u);
  EXPECT_TRUE(s.ValidarHash(dados, dgstSHA1, s.CalcHash(dados, dgstSHA1, outBinary)));
  // A digest is compared exactly: a longer text that merely contains it does not pass.
  EXPECT_FALSE(s.ValidarHash(dados, dgstSHA1, "x" + s.CalcHash(dados, dgstSHA1, outBinary)));

  // Signatures keep the key's length, leading or trailing zero bytes included.
  bool achouZero = false;
  for (int i = 0; i < 3000 && !achouZero; ++i) {
    const std::string d = "nota " + std::to_string(i);
    const std::string sig = s.CalcHash(d, dgstSHA1, outBinary, true);
    ASSERT_EQ(sig.size(), 256u);
    if (sig.back() == '\0' || sig.front() == '\0') {
      achouZero = true;
      EXPECT_TRUE(s.ValidarHash(d, dgstSHA1, sig, true));
    }
  }
  EXPECT_TRUE(achouZero);
  const std::string sig = s.CalcHash(dados, dgstSHA256, outBinary, true);
  EXPECT_TRUE(s.ValidarHash(dados, dgstSHA256, sig, true));
  EXPECT_FALSE(s.ValidarHash("abd", dgstSHA256, sig, true));

  // A 3072-bit key: a signature ending in a zero byte keeps it and verifies on its own (OpenSSL,
  // with only the public key); without that byte it would not.
  {
    EVP_PKEY* grande = EVP_RSA_gen(3072);
    ASSERT_NE(grande, nullptr);
    auto g = ComponenteNFCe();
    Facade(*g).SetDadosPFX(PFXFeito({0x01}, "", grande));
    auto verifica = [&](const std::string& d, const std::string& assinatura) {
      EVP_MD_CTX* ctx = EVP_MD_CTX_new();
      const bool ok = EVP_DigestVerifyInit(ctx, nullptr, EVP_sha1(), nullptr, grande) == 1 &&
                      EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(assinatura.data()), assinatura.size(),
                                       reinterpret_cast<const unsigned char*>(d.data()), d.size()) == 1;
      EVP_MD_CTX_free(ctx);
      ERR_clear_error();
      return ok;
    };
    // A signature whose most significant byte is zero (the zero byte the platform's little-endian
    // buffer ends in) keeps it: without it the signature is shorter than the key and fails.
    bool comecaEmZero = false;
    for (int i = 0; i < 5000 && !comecaEmZero; ++i) {
      const std::string d = "nota " + std::to_string(i);
      const std::string a = Facade(*g).CalcHash(d, dgstSHA1, outBinary, true);
      ASSERT_EQ(a.size(), 384u);
      if (a.front() != '\0') continue;
      comecaEmZero = true;
      EXPECT_TRUE(verifica(d, a));
      EXPECT_TRUE(Facade(*g).ValidarHash(d, dgstSHA1, a, true));
      EXPECT_FALSE(verifica(d, a.substr(1)));
    }
    EXPECT_TRUE(comecaEmZero);
    EVP_PKEY_free(grande);
  }

  auto mensagem = [&](auto f) {
    try {
      f();
    } catch (const EKrvDFeException& e) {
      return std::string(e.what());
    }
    return std::string("(nada)");
  };
  // HMAC-SHA512 with the standard's 128-byte block (RFC 4231, case 1).
  auto hexa = [](const std::string& b) {
    std::string h;
    for (unsigned char ch : b) h += "0123456789ABCDEF"[ch >> 4], h += "0123456789ABCDEF"[ch & 15];
    return h;
  };
  EXPECT_EQ(hexa(s.CalcHMAC("Hi There", std::string(20, '\x0b'), dgstSHA512)),
            "87AA7CDEA5EF619D4FF0B4241A1D6CB02379F4E2CE4EC2787AD0B30545E17CDEDAA833B7D6B8A702038B274EAEA3F4E4BE9D914EEB"
            "61F1702E696C203A126854");
  EXPECT_EQ(mensagem([&] { s.CalcHash("", dgstSHA1); }), "Stream vazio");
  EXPECT_EQ(mensagem([&] { s.ValidarHash("abc", dgstSHA1, ""); }), "Hash vazio");
  EXPECT_EQ(mensagem([&] { s.CalcHash("abc", dgstRMD160); }), "Digest dgstRMD160 não suportado em TDFeOpenSSL");
}

// The stream, byte and line-list forms hash the same bytes; a stream is read from its start whatever
// its position, a file through its stream, in blocks, and the old digests come from the library's
// legacy provider where it has them.
TEST(Certificado, DigestsOfStreamsListsFilesAndOldAlgorithms) {
  auto c = ComponenteNFCe();
  TDFeSSL& s = Facade(*c);
  auto mensagem = [&](auto f) {
    try {
      f();
    } catch (const EKrvDFeException& e) {
      return std::string(e.what());
    }
    return std::string("(nada)");
  };
  std::istringstream lido("abc");
  lido.seekg(0, std::ios::end);
  EXPECT_EQ(s.CalcHash(&lido, dgstSHA1), "A9993E364706816ABA3E25717850C26C9CD0D89D");
  EXPECT_EQ(s.CalcHash(std::vector<std::string>{"a", "b"}, dgstSHA256), s.CalcHash("a\r\nb\r\n", dgstSHA256));
  EXPECT_TRUE(s.ValidarHash(std::vector<std::string>{"a", "b"}, dgstSHA1, s.CalcHash("a\r\nb\r\n", dgstSHA1, outBinary)));
  std::istringstream assinado("nota");
  EXPECT_TRUE(s.ValidarHash(&assinado, dgstSHA256, s.CalcHash("nota", dgstSHA256, outBinary, true), true));

  std::istringstream vazio;
  EXPECT_EQ(mensagem([&] { s.CalcHash(static_cast<std::istream*>(nullptr), dgstSHA1); }), "Stream inválido");
  EXPECT_EQ(mensagem([&] { s.ValidarHash(static_cast<std::istream*>(nullptr), dgstSHA1, "x"); }), "Stream inválido");
  EXPECT_EQ(mensagem([&] { s.CalcHash(&vazio, dgstSHA1); }), "Stream vazio");
  EXPECT_EQ(mensagem([&] { s.CalcHash(std::vector<std::string>{}, dgstSHA1); }), "Stream vazio");

  // Several blocks and a short last one; checked against the library's one-shot digest.
  std::string grande;
  for (int i = 0; grande.size() < 100000; ++i) grande += std::to_string(i) + ";";
  const std::string arquivo = kv::test::NewTempDir("hash") + "/dados.bin";
  GravarTexto(arquivo, grande);
  unsigned char ref[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(grande.data()), grande.size(), ref);
  EXPECT_EQ(s.CalcHashArquivo(arquivo, dgstSHA256, outBinary), std::string(reinterpret_cast<char*>(ref), sizeof ref));
  const std::string sig = s.CalcHashArquivo(arquivo, dgstSHA256, outBinary, true);
  EXPECT_TRUE(s.ValidarHash(grande, dgstSHA256, sig, true));
  EXPECT_FALSE(s.ValidarHash(grande + " ", dgstSHA256, sig, true));
  EXPECT_EQ(mensagem([&] { s.CalcHashArquivo(arquivo + ".x", dgstSHA1); }), "Arquivo: " + arquivo + ".x não encontrado");

  EXPECT_EQ(s.CalcHash("abc", dgstMD4), "A448017AAF21D8525FC10AE87AA6729D");
  EVP_MD* md2 = EVP_MD_fetch(nullptr, "MD2", nullptr);
  ERR_clear_error();
  if (md2)
    EXPECT_EQ(s.CalcHash("abc", dgstMD2), "DA853B0D3F88D99B30283A69E6DED6BB");
  else
    EXPECT_EQ(mensagem([&] { s.CalcHash("abc", dgstMD2); }), "Digest dgstMD2 não suportado em TDFeOpenSSL");
  EVP_MD_free(md2);
}

TEST(Certificado, SourcesPasswordAndRefusedBackEnds) {
  TKrvNFe c;
  c.Configuracoes().Geral().SetSSLLib(libOpenSSL);
  TDFeSSL& s = c.SSL();
  s.SetURLPFX("https://127.0.0.1/cert.pfx");
  s.SetNumeroSerie(" 3a 4b 5c ");
  EXPECT_EQ(s.NumeroSerie(), "3A4B5C");
  EXPECT_TRUE(s.URLPFX().empty());  // a serial excludes the other sources
  s.SetURLPFX("https://127.0.0.1/cert.pfx");
  s.SetArquivoPFX(Certs("empresa.pfx"));
  EXPECT_TRUE(s.NumeroSerie().empty());
  EXPECT_EQ(s.URLPFX(), "https://127.0.0.1/cert.pfx");  // the file is then the download's copy
  s.SetDadosPFX("xyz");
  EXPECT_TRUE(s.ArquivoPFX().empty());
  EXPECT_TRUE(s.URLPFX().empty());

  // The same password again keeps the certificate loaded; another unloads it.
  s.SetArquivoPFX(Certs("empresa.pfx"));
  s.SetSenha(kSenha);
  s.CarregarCertificado();
  s.SetSenha(kSenha);
  EXPECT_TRUE(s.CertificadoLido());
  EXPECT_EQ(s.Senha(), kSenha);
  s.SetSenha("outra");
  EXPECT_FALSE(s.CertificadoLido());

  // The system's store (the PKCS#11 tokens, tests/fiscal/token_test.cpp) has no such serial, and no
  // picker is installed outside the program.
  s.SetNumeroSerie("0A0201");
  try {
    s.CarregarCertificado();
    ADD_FAILURE();
  } catch (const EKrvDFeException& e) {
    EXPECT_STREQ(e.what(), "Certificado Série: \"0A0201\", não encontrado!");
  }
  EXPECT_FALSE(s.CertificadoLido());
  EXPECT_THROW(s.SelecionarCertificado(), EKrvDFeException);
  // With a picker, a store holding no certificate with a key still shows it, with nothing to choose;
  // leaving it picks nothing.
  int mostrado = 0;
  std::string titulo;
  size_t oferecidos = 99;
  SeletorCertificado() = [&](const std::vector<TOpcaoCertificado>& o, const std::string& t, const std::string&) {
    ++mostrado;
    titulo = t;
    oferecidos = o.size();
    return TEscolhaCertificado{};
  };
  EXPECT_EQ(s.SelecionarCertificado(), "");
  SeletorCertificado() = nullptr;
  EXPECT_EQ(mostrado, 1);
  EXPECT_EQ(titulo, "Selecione um Certificado");
  EXPECT_EQ(oferecidos, 0u);
  EXPECT_FALSE(s.CertificadoLido());
  // CryptoAPI and WinHTTP are refused; the working back-ends stay.
  EXPECT_THROW(c.Configuracoes().Geral().SetSSLLib(libWinCrypt), EKrvDFeException);
  EXPECT_EQ(s.SSLCryptLib(), cryOpenSSL);
  EXPECT_THROW(s.SetSSLHttpLib(httpWinHttp), EKrvDFeException);
  EXPECT_EQ(s.SSLHttpLib(), httpOpenSSL);
}

TEST(Certificado, PasswordIsNeverHeldInClear) {
  const std::string chave = "101112345";
  const std::string guardada = EmbaralharSenha("senha123", chave);
  EXPECT_EQ(guardada.find("senha123"), std::string::npos);
  EXPECT_EQ(EmbaralharSenha(guardada, chave), "senha123");
  // A character equal to its key character is kept as it is, and comes back.
  EXPECT_EQ(EmbaralharSenha(EmbaralharSenha("1a1", "1"), "1"), "1a1");
}

}  // namespace
}  // namespace kv::fiscal::teste

namespace kv::fiscal::teste {
namespace {

// A certificate fetched from an address keeps a local copy (0600) that stands while valid.
TEST(Certificado, DownloadedWithALocalCopy) {
  httplib::Server srv;
  const std::string pfx = LerBinario(Certs("empresa.pfx"));
  int pedidos = 0;
  srv.Get("/empresa.pfx", [&](const httplib::Request&, httplib::Response& r) {
    ++pedidos;
    r.set_content(pfx, "application/x-pkcs12");
  });
  const int porta = srv.bind_to_any_port("127.0.0.1");
  std::thread t([&] { srv.listen_after_bind(); });
  struct Parar {
    httplib::Server& s;
    std::thread& t;
    ~Parar() {
      s.stop();
      t.join();
    }
  } parar{srv, t};
  const std::string base = "http://127.0.0.1:" + std::to_string(porta);
  const std::string copia = kv::test::NewTempDir("copia") + "/certificado.pfx";

  TKrvNFe c;
  c.Configuracoes().Geral().SetSSLLib(libOpenSSL);
  TDFeSSL& s = c.SSL();
  s.SetSenha(kSenha);
  s.SetURLPFX(base + "/empresa.pfx");
  s.SetArquivoPFX(copia);
  ASSERT_NO_THROW(s.CarregarCertificado());
  EXPECT_EQ(s.CertCNPJ(), "11222333000181");
  EXPECT_EQ(LerBinario(copia), pfx);
  EXPECT_EQ(std::filesystem::status(copia).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(pedidos, 1);
  // The copy is valid for years: the next load does not download again.
  s.SetURLPFX(base + "/empresa.pfx");
  s.SetArquivoPFX(copia);
  s.CarregarCertificado();
  EXPECT_EQ(pedidos, 1);
  EXPECT_EQ(s.CertCNPJ(), "11222333000181");

  // A copy that does not load is the load's failure: nothing is fetched to replace it.
  std::ofstream(copia, std::ios::binary | std::ios::trunc) << "isto não é um PFX";
  s.SetURLPFX(base + "/empresa.pfx");
  s.SetArquivoPFX(copia);
  EXPECT_THROW(s.CarregarCertificado(), EKrvDFeException);
  EXPECT_EQ(pedidos, 1);
  EXPECT_EQ(LerBinario(copia), "isto não é um PFX");
  EXPECT_FALSE(s.CertificadoLido());

  s.SetURLPFX(base + "/outro.pfx");
  s.SetArquivoPFX(kv::test::NewTempDir("copia2") + "/c.pfx");
  try {
    s.CarregarCertificado();
    ADD_FAILURE();
  } catch (const EKrvDFeException& e) {
    EXPECT_EQ(std::string(e.what()), "Http erro 404, baixando Certificado de " + base + "/outro.pfx");
  }
  EXPECT_FALSE(s.CertificadoLido());
}

TEST(Certificado, HookBeforeSigning) {
  auto c = ComponenteNFCe();
  const std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><evento xmlns=\"http://www.portalfiscal.inf.br/nfe\">"
                          "<infEvento Id=\"ID1\"><a>1</a></infEvento></evento>";
  int chamadas = 0;
  // The component's hook is the one kept inside the facade.
  c->SetOnAntesDeAssinar([&](std::string&, const std::string&, const std::string&, const std::string&,
                             const std::string&, const std::string&) { ++chamadas; });
  EXPECT_TRUE(c->SSL().AntesDeAssinar);
  EXPECT_NE(c->SSL().Assinar(doc, "evento", "infEvento").find("<SignatureValue>"), std::string::npos);
  c->SSL().AntesDeAssinar = [&](std::string& xml, const std::string&, const std::string&, const std::string&,
                                const std::string&, const std::string&) { xml = "<assinado-por-fora/>"; };
  EXPECT_EQ(c->SSL().Assinar(doc, "evento", "infEvento"), "<assinado-por-fora/>");
  EXPECT_EQ(chamadas, 1);
  // A declaration in single quotes comes back as it was.
  c->SSL().AntesDeAssinar = nullptr;
  const std::string aspas = "<?xml version='1.0' encoding='UTF-8'?>" + doc.substr(doc.find("?>") + 2);
  EXPECT_EQ(c->SSL().Assinar(aspas, "evento", "infEvento").rfind("<?xml version='1.0' encoding='UTF-8'?><evento", 0),
            0u);
}

}  // namespace
}  // namespace kv::fiscal::teste
