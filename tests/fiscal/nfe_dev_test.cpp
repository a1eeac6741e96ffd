// The reviewer's command: key, validate, conv, write, read and roundtrip answer on standard output
// with the exit status.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>

#include "support/test_env.h"

namespace {

struct Saida {
  std::string texto;
  int status;
};

Saida Rodar(const std::string& args, const std::string& fuso = "") {
  const std::string cmd = (fuso.empty() ? "" : "TZ=" + fuso + " ") + std::string(KV_BINARY_DIR) + "/bin/nfe-dev " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  std::array<char, 256> buf{};
  while (p && fgets(buf.data(), buf.size(), p)) out += buf.data();
  int st = p ? pclose(p) : -1;
  return {out, WEXITSTATUS(st)};
}

}  // namespace

TEST(NfeDev, KeyValidateAndConv) {
  auto k = Rodar("key --cuf 35 --dhemi 2025-03-10T10:00:00 --doc 11.222.333/0001-81 --mod 65 --serie 1 "
                 "--nnf 123 --tpemis 1 --cnf 12345670");
  EXPECT_EQ(k.texto, "35250311222333000181650010000001231123456707\n");
  EXPECT_EQ(k.status, 0);
  EXPECT_EQ(Rodar("validate cnpj 11.222.333/0001-82").texto, "false\n");
  EXPECT_EQ(Rodar("validate ie SP 110.042.490.114").texto, "true\n");
  EXPECT_EQ(Rodar("validate key 41180678393592000146558900000006041028190697").texto, "true\n");
  auto erro = Rodar("conv StrToTipoAmbiente 3");
  EXPECT_EQ(erro.texto, "Valor string inválido para TKrvTipoAmbiente: 3\n");
  EXPECT_EQ(erro.status, 1);
  EXPECT_EQ(Rodar("conv StrToTpAmb 3").texto, "taProducao (ok=false)\n");
  EXPECT_EQ(Rodar("conv CRTToStr crtRegimeNormal").texto, "3\n");
  EXPECT_EQ(Rodar("conv FormaPagamentoToStr fpPagamentoPosterior").texto, "91\n");
  EXPECT_NE(Rodar("conv Nada 1").status, 0);
  EXPECT_NE(Rodar("key --cuf 35").status, 0);
}

// read prints the note as a fixture that write turns back into the same document; roundtrip says
// "identical" for what the program wrote and shows where a foreign document differs.
TEST(NfeDev, ReadAndRoundtrip) {
  const std::string pasta = kv::test::NewTempDir("nfedev");
  const std::string fixture = std::string(KV_SOURCE_DIR) + "/tests/fiscal/fixtures/nfe55_simples.json";
  auto escrita = Rodar("write " + fixture + " --sig-stub");
  ASSERT_EQ(escrita.status, 0) << escrita.texto;
  {
    std::ofstream(pasta + "/nota.xml") << escrita.texto;
  }
  EXPECT_EQ(Rodar("roundtrip " + pasta + "/nota.xml").texto, "identical\n");

  auto json = Rodar("read " + pasta + "/nota.xml");
  ASSERT_EQ(json.status, 0) << json.texto;
  EXPECT_NE(json.texto.find("\"CRT\": \"crtSimplesNacional\""), std::string::npos) << json.texto;
  EXPECT_NE(json.texto.find("\"dVenc\": \"2025-04-10\""), std::string::npos) << json.texto;
  {
    std::ofstream(pasta + "/nota.json") << json.texto;
  }
  EXPECT_EQ(Rodar("write " + pasta + "/nota.json").texto, escrita.texto);

  const std::string manual = std::string(KV_SOURCE_DIR) + "/tests/fiscal/fixtures/manual/nfce_dinheiro_cartao.xml";
  auto diferenca = Rodar("roundtrip " + manual);
  EXPECT_EQ(diferenca.status, 1);
  EXPECT_EQ(diferenca.texto.rfind("first difference at byte ", 0), 0u) << diferenca.texto;
  EXPECT_NE(Rodar("read /nonexistent.xml").status, 0);
}

// validate FILE checks a document against the installed schemas: a valid one says "valid"; an
// invalid one, a DOCTYPE or an unknown root is never reported valid. key --cnf takes digits only
// and rebuilds a key whose code is zeros.
TEST(NfeDev, ValidateFileAndKeyCode) {
  const std::string schemas = std::string(KV_BINARY_DIR) + "/schemas/NFe";
  ASSERT_EQ(std::system((std::string(KV_SOURCE_DIR) + "/scripts/install-nfe-schemas.sh '" + schemas + "'").c_str()), 0);
  const std::string fixture = std::string(KV_SOURCE_DIR) + "/tests/fiscal/fixtures/roundtrip/pagamento_troco.xml";
  auto valido = Rodar("validate " + fixture + " --schemas " + schemas);
  EXPECT_EQ(valido.texto, "valid\n");
  EXPECT_EQ(valido.status, 0);
  EXPECT_EQ(Rodar("roundtrip " + fixture).texto, "identical\n");

  std::ifstream in(fixture);
  const std::string texto((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string pasta = kv::test::NewTempDir("nfedevval");
  const struct {
    const char* nome;
    std::string xml;
    const char* erro;
  } casos[] = {
      {"troco negativo", std::string(texto).replace(texto.find("<vTroco>5.00"), 12, "<vTroco>-5.00"), "vTroco"},
      {"DOCTYPE", "<!DOCTYPE NFe>" + texto, "DOCTYPE"},
      {"raiz desconhecida", "<nota xmlns=\"http://www.portalfiscal.inf.br/nfe\"/>", "elemento raiz <nota>"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    std::ofstream(pasta + "/doc.xml", std::ios::trunc) << c.xml;
    auto r = Rodar("validate " + pasta + "/doc.xml --schemas " + schemas);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.texto.rfind("invalid\n", 0), 0u) << r.texto;
    EXPECT_NE(r.texto.find(c.erro), std::string::npos) << r.texto;
  }
  EXPECT_NE(Rodar("validate /nonexistent.xml").status, 0);

  const std::string chave = "key --cuf 35 --dhemi 2025-03-10T10:00:00 --doc 11.222.333/0001-81 --mod 65 --serie 1 "
                            "--nnf 123 --tpemis 1 --cnf ";
  auto zeros = Rodar(chave + "00000000");
  EXPECT_EQ(zeros.texto.substr(0, 43), "3525031122233300018165001000000123100000000");
  EXPECT_EQ(zeros.status, 0);
  EXPECT_EQ(Rodar("validate key " + zeros.texto.substr(0, 44)).texto, "true\n");
  for (const char* ruim : {"1234567A", "-1", "123456789"}) {
    auto r = Rodar(chave + ruim);
    EXPECT_EQ(r.status, 1) << ruim;
    EXPECT_EQ(r.texto.rfind("--cnf inválido: \"" + std::string(ruim) + "\"", 0), 0u) << r.texto;
  }
}

// Every hand-written document (among them the zero-valued groups a write-back used to lose: gMonoRet
// inside gIBSCBSMono, the retained ST of ICMSSN500 and ICMS60 with its retained FCP, the deferral and refund of a
// government purchase, the authority's cMsg/xMsg) comes back byte for byte from "roundtrip" and
// from "read" then "write", in another zone than the documents' own: the offsets travel in the JSON.
TEST(NfeDev, HandWrittenDocumentsComeBackThroughTheFixtureWithTheirOffsets) {
  const std::string pasta = kv::test::NewTempDir("nfedevrt");
  const std::string raiz = std::string(KV_SOURCE_DIR) + "/tests/fiscal/fixtures/roundtrip/";
  const char* arquivos[] = {"ibscbs_mono_ret_zeros.xml", "icmssn500_st_retido_zeros.xml", "icms60_st_retido_zeros.xml",
                            "icms60_fcp_st_retido_zeros.xml", "compra_governamental_dif_devtrib_zeros.xml", "protocolo_com_mensagem.xml",
                            "pagamento_troco.xml"};
  auto semFinal = [](std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
  };
  for (const char* nome : arquivos) {
    SCOPED_TRACE(nome);
    std::ifstream in(raiz + nome);
    const std::string original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(Rodar("roundtrip " + raiz + nome).texto, "identical\n");
    const auto json = Rodar(std::string("read ") + raiz + nome);
    ASSERT_EQ(json.status, 0) << json.texto;
    EXPECT_NE(json.texto.find("T10:00:00-03:00\""), std::string::npos) << json.texto;
    std::ofstream(pasta + "/nota.json", std::ios::trunc) << json.texto;
    const auto escrito = Rodar("write " + pasta + "/nota.json", "Asia/Tokyo");
    EXPECT_EQ(escrito.status, 0) << escrito.texto;
    EXPECT_EQ(semFinal(escrito.texto), semFinal(original));
  }
  // A fixture without offsets is still written in the machine's zone.
  std::ofstream(pasta + "/sem.json", std::ios::trunc) << "{\"Ide\": {\"dEmi\": \"2025-05-06T10:00:00\"}}";
  EXPECT_NE(Rodar("write " + pasta + "/sem.json", "Asia/Tokyo").texto.find("<dhEmi>2025-05-06T10:00:00+09:00</dhEmi>"),
            std::string::npos);
}
