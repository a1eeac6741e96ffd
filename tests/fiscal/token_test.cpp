// The system's certificate store over a real PKCS#11 token (SoftHSM2, made for this program and
// removed at its end): the listing offers only certificates with a key on the token, a load by serial
// number is an A3 certificate, the PIN is presented once per serial and a wrong one is forgotten, the
// token signs notes (checked by xmlsec1) and the offline QR code, a note signed there is authorised by
// fake-sefaz over mutual TLS with the token's key, the picker loads what was chosen and the key is
// never exported.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "componente_fixture.h"
#include "fiscal/component/KrvDFeOpenSSL.h"
#include "fiscal/component/KrvDFePKCS11.h"
#include "fiscal/component/KrvNFeWebServices.h"
#include "token_softhsm.h"

namespace kv::fiscal::teste {
namespace {

// Serial numbers of the test certificates (scripts/make-test-certs.sh draws them).
std::string Serie(const std::string& pem) {
  FILE* f = std::fopen(Certs(pem).c_str(), "r");
  X509* x = f ? PEM_read_X509(f, nullptr, nullptr, nullptr) : nullptr;
  if (f) std::fclose(f);
  const std::string s = GetSerialNumber(x);
  X509_free(x);
  return s;
}

// The token of this program: the company's key pair and certificate, a branch's certificate with its
// key, and two certificates without a key there (the authority's and another company's).
class AmbienteToken : public ::testing::Environment {
 public:
  void SetUp() override {
    token = std::make_unique<TokenSoftHsm>();
    token->ImportarChave(Certs("empresa.key"), "01", "empresa");
    token->GravarCertificado(Certs("empresa.pem"), "01", "EMPRESA TESTE");
    token->ImportarChave(Certs("filial.key"), "02", "filial");
    token->GravarCertificado(Certs("filial.pem"), "02", "FILIAL TESTE");
    token->GravarCertificado(Certs("ca.pem"), "03", "AC TESTE");
    token->GravarCertificado(Certs("outra-empresa.pem"), "04", "OUTRA EMPRESA");
  }
  void TearDown() override { token.reset(); }
  std::unique_ptr<TokenSoftHsm> token;
};
auto* const kAmbiente = ::testing::AddGlobalTestEnvironment(new AmbienteToken);

std::string Mensagem(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(nada)";
}

// The component as the NFC-e module sets it up, with the company's certificate taken from the token.
std::unique_ptr<TKrvNFe> ComponenteToken(const std::string& pin = TokenSoftHsm::kPin) {
  auto c = ComponenteNFCe();
  c->Configuracoes().Certificados().SetArquivoPFX("");
  c->Configuracoes().Certificados().SetNumeroSerie(Serie("empresa.pem"));
  c->Configuracoes().Certificados().SetSenha(pin);
  return c;
}

TEST(Token, ListsOnlyCertificatesWithAKeyAndLoadsThemBySerialAsA3) {
  TDFeSSL s;
  s.SetSSLCryptLib(cryOpenSSL);
  s.LerCertificadosStore();
  // In the token's order, which is not the order of writing.
  ASSERT_EQ(s.ListaCertificados().Count(), 2u);
  std::map<std::string, std::string> cnpjs;
  for (size_t i = 0; i < 2; ++i) {
    cnpjs[s.ListaCertificados()[i].NumeroSerie] = s.ListaCertificados()[i].CNPJ;
    EXPECT_EQ(s.ListaCertificados()[i].Tipo, tpcDesconhecido);  // listed without type detection
  }
  EXPECT_EQ(cnpjs, (std::map<std::string, std::string>{{Serie("empresa.pem"), "11222333000181"},
                                                       {Serie("filial.pem"), "11222333000262"}}));

  // The serial as an operator types it: lower case, blanks anywhere.
  std::string digitado;
  for (char ch : Serie("empresa.pem")) digitado += std::string(1, static_cast<char>(std::tolower(ch))) + " ";
  s.SetNumeroSerie("  " + digitado);
  s.SetSenha(TokenSoftHsm::kPin);
  s.CarregarCertificado();
  EXPECT_TRUE(s.CertificadoLido());
  EXPECT_EQ(s.CertTipo(), tpcA3);
  EXPECT_EQ(s.CertCNPJ(), "11222333000181");
  EXPECT_EQ(s.CertRazaoSocial(), "EMPRESA TESTE LTDA");
  EXPECT_EQ(s.CertCertificadora(), "AC TESTE");
  s.DescarregarCertificado();

  // A serial kept with a zero byte in front of it (or stored without the one its encoding carries)
  // finds the same certificate.
  s.SetNumeroSerie("00" + Serie("empresa.pem"));
  s.CarregarCertificado();
  EXPECT_EQ(s.CertCNPJ(), "11222333000181");
  s.DescarregarCertificado();

  // Serials the store does not offer: unknown, and certificates whose key is not on the token.
  for (const std::string serie : {std::string("0A0201"), Serie("ca.pem"), Serie("outra-empresa.pem")}) {
    s.SetNumeroSerie(serie);
    EXPECT_EQ(Mensagem([&] { s.CarregarCertificado(); }), "Certificado Série: \"" + serie + "\", não encontrado!");
    EXPECT_FALSE(s.CertificadoLido());
  }
}

TEST(Token, PinIsPresentedOncePerSerialAndAWrongOneIsForgotten) {
  auto& armazem = TArmazemPKCS11::Instancia();
  const std::string serie = Serie("empresa.pem");
  TDFeSSL s;
  s.SetSSLCryptLib(cryOpenSSL);
  s.SetNumeroSerie(serie);
  s.SetSenha("9999");
  EXPECT_EQ(Mensagem([&] { s.CarregarCertificado(); }),
            "O cartão não pode ser acessado porque o PIN errado foi apresentado.");
  EXPECT_EQ(s.Senha(), "");  // never presented again
  EXPECT_FALSE(s.CertificadoLido());
  EXPECT_EQ(ListaPINsDefinidos().find(serie), std::string::npos);

  s.SetSenha(TokenSoftHsm::kPin);
  const int antes = armazem.PINsApresentados();
  s.CarregarCertificado();
  EXPECT_EQ(armazem.PINsApresentados(), antes + 1);
  EXPECT_NE(ListaPINsDefinidos().find(serie + ","), std::string::npos);
  s.SSLCryptClass().LerDadosCertificadoCarregado();  // data read again: the PIN is not presented again
  EXPECT_EQ(armazem.PINsApresentados(), antes + 1);
  EXPECT_EQ(s.CalcHash("abc", dgstSHA256, outBinary, true).size(), 256u);

  // Unloading clears the PIN from the token; the next load presents it again.
  s.DescarregarCertificado();
  EXPECT_EQ(ListaPINsDefinidos().find(serie), std::string::npos);
  s.CarregarCertificado();
  EXPECT_EQ(armazem.PINsApresentados(), antes + 2);
  s.DescarregarCertificado();

  // Without a PIN the certificate loads, and the token refuses to sign.
  s.SetSenha("");
  s.CarregarCertificado();
  EXPECT_EQ(s.CertTipo(), tpcA3);
  EXPECT_EQ(Mensagem([&] { s.CalcHash("abc", dgstSHA1, outBase64, true); }),
            "O token do certificado pede o PIN: informe a senha (PIN) do certificado.");
}

TEST(Token, PinAnswersAsTheOperatorReadsThem) {
  struct Caso {
    unsigned long codigo;
    bool reportarTudo;
    std::string texto;
  } casos[] = {
      {kCKR_OK, true, ""},
      {kCKR_USER_ALREADY_LOGGED_IN, true, ""},
      {kCKR_USER_NOT_LOGGED_IN, true, ""},  // clearing a PIN nobody presented
      {kCKR_PIN_INCORRECT, false, "O cartão não pode ser acessado porque o PIN errado foi apresentado."},
      {kCKR_PIN_LEN_RANGE, false, "O cartão não pode ser acessado porque o PIN errado foi apresentado."},
      {kCKR_PIN_LOCKED, false,
       "O cartão não pode ser acessado porque o número máximo de tentativas de entrada de PIN foi atingido"},
      {kCKR_TOKEN_NOT_PRESENT, false, ""},
      {kCKR_TOKEN_NOT_PRESENT, true, "Falha ao Definir PIN do Certificado. Erro: 000000E0"},
      {kCKR_PIN_EXPIRED, true, "Falha ao Definir PIN do Certificado. Erro: 000000A3"},
  };
  for (const auto& c : casos) EXPECT_EQ(MensagemPIN(c.codigo, c.reportarTudo), c.texto) << std::hex << c.codigo;
}

TEST(Token, KeyAcquisitionFailuresAsTheOperatorReadsThem) {
  const std::pair<unsigned long, std::string> casos[] = {
      {kCKR_SLOT_ID_INVALID, "Provedor de Criptografia não encontrado. Verifique a configuração do Certificado"},
      {kCKR_TOKEN_NOT_RECOGNIZED, "Provedor de Criptografia não encontrado. Verifique a configuração do Certificado"},
      {kCKR_KEY_HANDLE_INVALID, "O recipiente da chave não pôde ser aberto"},
      {kCKR_OBJECT_HANDLE_INVALID, "O recipiente da chave não pôde ser aberto"},
      {kCKR_KEY_TYPE_INCONSISTENT, "Estrutura de Chave obtida no Provedor de Criptografia está corrompida"},
      {0x30, "Falha em obter Provedor de Criptografia do Certificado. Erro: 00000030"},
  };
  for (const auto& [codigo, texto] : casos) EXPECT_EQ(MsgErroGetCryptProvider(codigo), texto) << std::hex << codigo;
}

TEST(Token, TheTokenSignsNotesAndTheOfflineQrCode) {
  auto c = ComponenteToken();
  c->NotasFiscais().Clear();
  NotaFiscal& n = c->NotasFiscais().Add();
  n.NFe() = NFCeParaEnviar();
  n.Assinar();
  EXPECT_TRUE(VerificaComXmlsec1(n.XMLAssinado()));
  EXPECT_EQ(c->SSL().CertTipo(), tpcA3);

  // RSA PKCS#1 v1.5 is deterministic: the token signs exactly what the company's PFX key signs.
  auto pfx = ComponenteNFCe();
  const std::string qr = "35261211222333000181650010000001231123456781|2|2|1|";
  const std::string doToken = c->SSL().CalcHash(qr, dgstSHA1, outBase64, true);
  EXPECT_EQ(doToken, pfx->SSL().CalcHash(qr, dgstSHA1, outBase64, true));
  EXPECT_TRUE(c->SSL().ValidarHash(qr, dgstSHA1, DecodificarBase64(doToken), true));
}

TEST(Token, ANoteSignedOnTheTokenIsAuthorisedOverMutualTlsWithTheTokensKey) {
  setenv("KORVESSA_CA_BUNDLE", Certs("ca.pem").c_str(), 1);
  FakeSefazProcesso f;
  {
    auto c = ComponenteToken();
    f.Apontar(*c);
    c->NotasFiscais().Clear();
    NotaFiscal& n = c->NotasFiscais().Add();
    n.NFe() = NFCeParaEnviar();
    n.NFe().Ide.nNF = 321;
    ASSERT_TRUE(c->Enviar(int64_t{77})) << dynamic_cast<TWebServices&>(*c->WebServices).Enviar.Msg;
    EXPECT_EQ(n.NFe().procNFe.cStat, 100);
    EXPECT_TRUE(VerificaComXmlsec1(n.XMLAssinado()));
    EXPECT_EQ(f.Requisicoes("autorizacao"), 1);
  }  // unloaded: the PIN is cleared from the token

  // Without the PIN the token cannot sign the handshake: the operator reads why, nothing is sent.
  auto semPin = ComponenteToken("");
  f.Apontar(*semPin);
  const std::string m = Mensagem([&] {
    semPin->SSL().CarregarCertificado();
    semPin->SSL().Enviar("<a/>", f.Url("/ws/NfeAutorizacao/NFeAutorizacao4.asmx"), "");
  });
  EXPECT_NE(m.find("Falha ao obter a Chave Privada do Certificado para comunicação segura (O token do certificado "
                   "pede o PIN: informe a senha (PIN) do certificado.)"),
            std::string::npos)
      << m;
  EXPECT_EQ(f.Requisicoes("autorizacao"), 1);
  unsetenv("KORVESSA_CA_BUNDLE");
}

TEST(Token, ThePickerLoadsTheChosenCertificate) {
  TDFeSSL s;
  s.SetSSLCryptLib(cryOpenSSL);
  EXPECT_EQ(Mensagem([&] { s.SelecionarCertificado(); }), "\"SelecionarCertificado\" não suportado em: TDFeOpenSSL");

  std::vector<TOpcaoCertificado> vistas;
  std::string titulo, texto;
  TEscolhaCertificado resposta;
  SeletorCertificado() = [&](const std::vector<TOpcaoCertificado>& o, const std::string& t, const std::string& x) {
    vistas = o;
    titulo = t;
    texto = x;
    return resposta;
  };
  EXPECT_EQ(s.SelecionarCertificado(), "");  // nothing picked
  EXPECT_FALSE(s.CertificadoLido());
  ASSERT_EQ(vistas.size(), 2u);
  EXPECT_EQ(titulo, "Selecione um Certificado");
  EXPECT_EQ(texto, "Selecione o Certificado que deseja utilizar:");
  const auto filial = std::find_if(vistas.begin(), vistas.end(),
                                   [](const TOpcaoCertificado& o) { return o.NumeroSerie == Serie("filial.pem"); });
  ASSERT_NE(filial, vistas.end());
  EXPECT_EQ(filial->EmitidoPara, "EMPRESA TESTE LTDA");
  EXPECT_EQ(filial->CNPJ, "11222333000262");
  EXPECT_EQ(filial->NomeAmigavel, "FILIAL TESTE (KORVESSA TESTE)");
  EXPECT_GT(filial->Validade, NowLocal());

  resposta = {filial->NumeroSerie, TokenSoftHsm::kPin};
  EXPECT_EQ(s.SelecionarCertificado(), Serie("filial.pem"));
  EXPECT_TRUE(s.CertificadoLido());
  EXPECT_EQ(s.NumeroSerie(), Serie("filial.pem"));
  EXPECT_EQ(s.CertCNPJ(), "11222333000262");
  EXPECT_EQ(s.CalcHash("abc", dgstSHA1, outBinary, true).size(), 256u);
  SeletorCertificado() = nullptr;
}

TEST(Token, ATokensKeyIsNeverExported) {
  auto c = ComponenteToken();
  auto& cripto = c->SSL().SSLCryptClass();
  try {
    cripto.GetCertPFXData();
    ADD_FAILURE() << "exported";
  } catch (const EKrvDFeExceptionNoPrivateKey& e) {
    EXPECT_STREQ(e.what(), "Certificado não permite Exportar Chave Privada.");
  }
  // A certificate from a PFX gives its own bytes back.
  auto pfx = ComponenteNFCe();
  EXPECT_EQ(pfx->SSL().SSLCryptClass().GetCertPFXData(), LerBinario(Certs("empresa.pfx")));
}

}  // namespace
}  // namespace kv::fiscal::teste
