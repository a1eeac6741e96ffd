// nfe-dev nfce: the NFC-e of a stored sale printed for reviewers, signed when given a certificate,
// with the writer's alerts on stderr; the database is left as it was.
#include "documento_fixture.h"

namespace kv::nfce::teste {
namespace {

// Runs the built nfe-dev binary as a separate process on the fixture's database, once for a sale
// that has an NFC-e and once for an unknown one, checking exit status, output and the stored row.
TEST_F(DocumentoNfceTest, NfeDevImprimeANfceDeUmaVenda) {
  // The company update below points at this row through emp_cidade_idpk, so the key 3550308 must
  // stay the same in both.
  Inserir("cidade", {{"cid_idpk", 3550308}, {"cid_pais_idpk", 1}, {"cid_cidade", "SAO PAULO"}, {"cid_uf", "SP"},
                     {"cid_ibge", "3550308"}});
  Exec("update empresa set emp_cnpj_cpf = '11222333000181', emp_ie_rg = '110042490114', emp_nome_razaosocial = "
       "'MERCADO EXEMPLO LTDA', emp_logradouro = 'RUA DAS FLORES', emp_logradouro_numero = '100', emp_bairro = "
       "'CENTRO', emp_cep = '01001000', emp_cidade_idpk = 3550308, emp_crt_idpk = 3, emp_fiscal_ambiente = 2 "
       "where emp_idpk = 1");
  Inserir("venda", {{"ven_idpk", -7}, {"ven_empresa_idpk", 1}, {"ven_data", Value(QDate(2026, 12, 12))}});
  VendaExemplo();
  // The command is given a sale id, not a note id: this link is what lets -7 lead to note -1.
  Exec("update nfce set nof_origem_id = '-7' where nof_idpk = -1");
  // A blank NCM on item 2 provokes the alert expected below for nItem="2"; the exit status must
  // still be 0.
  Exec("update nfce_item set nfi_ncm = '' where nfi_item = 2");
  const std::string banco = dm->DatabasePath();
  dm->AlternarConexoes(true);  // one process at a time on an embedded database

  const std::string pasta = kv::test::NewTempDir("nfe-dev");
  // The parentheses keep the stderr redirection inside the command, so alerts go to their own file
  // and stay out of the XML.
  const std::string comando = "(" + std::string(KV_BINARY_DIR) + "/bin/nfe-dev nfce -7 --db " + banco + " --pfx " +
                              kv::fiscal::teste::Certs("empresa.pfx") + " --senha " + kv::fiscal::teste::kSenha +
                              " --csc " + kv::fiscal::teste::kCSC + " --schemas " + kv::fiscal::teste::Schemas() +
                              " 2>" + pasta + "/alertas.txt)";
  const auto r = kv::fiscal::teste::Rodar(comando);
  // Reconnects before the assertion, because a failing ASSERT_EQ leaves the test at once.
  dm->AlternarConexoes(false);
  ASSERT_EQ(r.status, 0) << r.texto;
  EXPECT_NE(r.texto.find("<nNF>11</nNF>"), std::string::npos) << r.texto;
  EXPECT_NE(r.texto.find("<infNFeSupl><qrCode>"), std::string::npos);
  // Cuts whatever follows the last '>', such as a final newline, before verifying the signature.
  EXPECT_TRUE(kv::fiscal::teste::VerificaComXmlsec1(r.texto.substr(0, r.texto.rfind('>') + 1)));
  const std::string alertas = kv::fiscal::teste::LerBinario(pasta + "/alertas.txt");
  EXPECT_NE(alertas.find("TAG: <det nItem=\"2\"><prod> CAMPO: Código NCM - Nenhum valor informado."), std::string::npos)
      << alertas;
  // coalesce makes a null key read as empty, so either passes; a key saved by the signed run would
  // fail.
  EXPECT_EQ(Campo("select coalesce(nof_chave, '') from nfce where nof_idpk = -1"), "");

  // Unknown sale: a clear error.
  dm->AlternarConexoes(true);
  const auto e = kv::fiscal::teste::Rodar(std::string(KV_BINARY_DIR) + "/bin/nfe-dev nfce 999 --db " + banco);
  dm->AlternarConexoes(false);
  EXPECT_EQ(e.status, 1);
  EXPECT_NE(e.texto.find("a venda 999 não tem NFC-e"), std::string::npos) << e.texto;
}

}  // namespace
}  // namespace kv::nfce::teste
