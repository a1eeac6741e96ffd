// The two-way synchronisers against the sandbox: customers, the company's CSC and certificate,
// settings and personalisation, in both directions, into the real database.
#include <gtest/gtest.h>
#include <algorithm>

#include "core/db/query.h"
#include "core/dm.h"
#include "core/resource_json.h"
#include "sync/engine_fixture.h"

using Json = nlohmann::ordered_json;

namespace kv::test {
namespace {

// Starts every test with company 1 as the sole company on the device, no customers or settings,
// and an engine already logged in and pointed at that company. Tests then prepare rows on either
// side, run one synchroniser and compare the local tables, the sandbox's rows and its request log.
class Cadastros : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Tables that point at others come first: venda before cliente, cliente before pessoa, empresa
    // last. In that order no row is removed while another still refers to it.
    Limpar({"venda", "nfce", "devolucao", "vale_credito", "cliente_usuario", "email", "endereco", "telefone", "cliente",
            "pessoa", "sistema_integrado_parametro", "personalizacao", "empresa_slug", "empresa_ramo_atividade", "empresa"});
    Inserir("empresa", {{"emp_idpk", 1}});
    ASSERT_TRUE(Login());
    engine->SetEmpresaIdpk("1");
  }
  // Reads the first column of the first row. A query that finds nothing gives "<nenhum>", so a
  // missing row cannot pass for an empty value.
  std::string Texto(const std::string& sql) {
    db::Query q(core::DM().conexaoEscrita);
    q.Open(sql);
    return q.Eof() ? "<nenhum>" : q.Fields(0).AsString();
  }
  // Json here is the ordered variant, so the names come out in the order they were sent and
  // comparing the lists checks the order as well as the set.
  static std::vector<std::string> Chaves(const Json& obj) {
    std::vector<std::string> out;
    for (auto it = obj.begin(); it != obj.end(); ++it) out.push_back(it.key());
    return out;
  }
  // A customer made on the device, waiting to be sent.
  void ClienteLocal(int cli, int pes, const std::string& nome, const std::string& cpf) {
    Inserir("pessoa", {{"pes_idpk", pes}, {"pes_empresa_idpk", 1}, {"pes_nome_razaosocial", nome}, {"pes_cnpj_cpf", cpf},
                       {"pes_tipo_pessoa", "F"}});
    // Stored in ISO form; the upload has to turn it into 25/03/1990.
    Exec("update pessoa set pes_data_nascimento_abertura = '1990-03-25' where pes_idpk = " + std::to_string(pes));
    // sincronizacao = 1 marks the row as waiting to be sent; the tests see it go to 0 once the
    // server has accepted it.
    Inserir("cliente", {{"cli_idpk", cli}, {"cli_empresa_idpk", 1}, {"cli_pessoa_idpk", pes}, {"sincronizacao", 1},
                        {"cli_renda", 1500.5}, {"cli_status", 1}});
    // Set to null explicitly, so that the upload meets a customer with no limit and has to send it
    // as an empty string.
    Exec("update cliente set cli_limite = null where cli_idpk = " + std::to_string(cli));
  }
  // Puts one row pointing at the customer in each of four tables, so that Referenciando gives 4
  // when all of them follow a change of id and 0 when none is left behind.
  void Referencias(int cli) {
    Inserir("venda", {{"ven_idpk", 100}, {"ven_empresa_idpk", 1}, {"ven_cliente_idpk", cli}});
    Inserir("nfce", {{"nof_idpk", 200}, {"nof_empresa_idpk", 1}, {"nof_cliente_idpk", cli}});
    Inserir("devolucao", {{"dev_idpk", "D1"}, {"dev_empresa_idpk", 1}, {"dev_cliente_idpk", cli}});
    Inserir("vale_credito", {{"vac_idpk", "V1"}, {"vac_empresa_idpk", 1}, {"vac_cliente_idpk", cli}, {"vac_codigo", "123"}});
  }
  // Adds up the references in the four tables that Referencias fills. Checking both the old and
  // the new id tells a row that was moved from one that was lost.
  long long Referenciando(long long cli) {
    const std::string c = std::to_string(cli);
    return Count("select count(*) from venda where ven_cliente_idpk = " + c) +
           Count("select count(*) from nfce where nof_cliente_idpk = " + c) +
           Count("select count(*) from devolucao where dev_cliente_idpk = " + c) +
           Count("select count(*) from vale_credito where vac_cliente_idpk = " + c);
  }
};

TEST_F(Cadastros, ANewCustomerTakesTheServerIdAndEveryReferenceFollows) {
  ClienteLocal(-3, -7, "Maria Aparecida Souza", "52998224725");
  // The e-mail has a negative id, as rows made on the device do here, while the telephone has the
  // positive id 5. The body checked further down leaves out the first id and keeps the second.
  Inserir("email", {{"ema_idpk", -2}, {"ema_empresa_idpk", 1}, {"ema_pessoa_idpk", -7}, {"ema_email", "maria@exemplo.com.br"}});
  Inserir("telefone", {{"tel_idpk", 5}, {"tel_empresa_idpk", 1}, {"tel_pessoa_idpk", -7}, {"tel_telefone", "11987654321"}});
  Referencias(-3);
  Inserir("cliente_usuario", {{"clu_empresa_idpk", 1}, {"clu_cliente_idpk", -3}, {"clu_usuario_idpk", 101}});

  // An empty id names no customer, so the one that is waiting is sent. The result is the server's
  // id, or an empty string when the server did not take the customer.
  const std::string id = engine->Cliente().postPut("");
  ASSERT_FALSE(id.empty());
  const long long novo = std::stoll(id);
  // Tells the server's number from the device's -3; the same id must then appear in the local row
  // and its references.
  EXPECT_GE(novo, 1000);
  EXPECT_EQ(Count("select count(*) from cliente where cli_idpk = -3"), 0);
  EXPECT_EQ(Count("select count(*) from cliente where cli_idpk = " + id + " and sincronizacao = 0"), 1);
  EXPECT_EQ(Referenciando(-3), 0);
  EXPECT_EQ(Referenciando(novo), 4);
  // Its users go with it.
  EXPECT_EQ(Count("select count(*) from cliente_usuario where clu_cliente_idpk = -3"), 0);
  EXPECT_EQ(Count("select count(*) from cliente_usuario where clu_usuario_idpk = 101 and clu_cliente_idpk = " + id), 1);

  // The body: members, order and value forms.
  Json log = sandbox->LogOf("/api/v1/Cliente/Cliente");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["method"], "POST");
  EXPECT_EQ(log[0]["params"]["empresa_idpk"], "1");
  Json corpo = Json::parse(log[0]["body"].get<std::string>());
  // The list has no cli_idpk: the device's own number for a new customer does not travel. The
  // person goes first, as a nested object.
  EXPECT_EQ(Chaves(corpo), (std::vector<std::string>{
                               "pessoa", "cli_empresa_idpk", "cli_renda", "cli_limite", "cli_status", "cli_moradia",
                               "cli_profissao", "cli_indicadorie", "cli_referencia1", "cli_referencia2", "cli_datacadastro",
                               "cli_consumidorfinal", "cli_fiscal_perfil", "cli_nota_fiscal_infadic", "cli_clienteloja_idpk",
                               "cli_dataultimacompra", "cli_empresa_trabalho", "cli_situacaocadastro",
                               "cli_clienteregiao_idpk", "cli_ramos_atividade_idpk"}));
  // Decimals travel as text with a comma, so 1500.5 becomes "1500,5", and the null limit travels
  // as an empty string rather than as null.
  EXPECT_EQ(corpo["cli_renda"], "1500,5");
  EXPECT_EQ(corpo["cli_limite"], "");
  EXPECT_EQ(corpo["cli_empresa_idpk"], "1");
  const Json& pessoa = corpo["pessoa"];
  EXPECT_EQ(Chaves(pessoa), (std::vector<std::string>{
                                "pes_empresa_idpk", "pes_im", "pes_cnh", "email", "endereco", "telefone", "pes_cnae",
                                "pes_sexo", "pes_ie_rg", "pes_conjuge", "pes_cnpj_cpf", "pes_filiacao", "pes_rg_orgao",
                                "pes_rg_estado", "pes_rg_emissao", "pes_observacoes", "pes_responsavel", "pes_tipo_pessoa",
                                "pes_cnh_validade", "pes_estado_civil", "pes_nome_fantasia", "pes_doc_estrangeiro",
                                "pes_nome_razaosocial", "pes_data_nascimento_abertura"}));
  EXPECT_EQ(pessoa["pes_data_nascimento_abertura"], "25/03/1990");
  // The id -2 means nothing to the server and is left out, while the telephone's id 5 is sent as a
  // number.
  EXPECT_FALSE(pessoa["email"][0].contains("ema_idpk"));
  EXPECT_EQ(pessoa["telefone"][0]["tel_idpk"], 5);
  // A person without addresses still sends the member, as an empty array.
  EXPECT_EQ(pessoa["endereco"], Json::array());

  // The server holds it under the new id.
  Json servidor = sandbox->Rows("cliente");
  ASSERT_EQ(servidor.size(), 1u);
  EXPECT_EQ(servidor[0]["cli_idpk"], novo);
}

TEST_F(Cadastros, AnEditedCustomerIsNotOverwrittenByADownloadAndGoesUpAsAPut) {
  ClienteLocal(-3, -7, "Joana Lima", "39053344705");
  const std::string id = engine->Cliente().postPut("");
  ASSERT_FALSE(id.empty());
  // The upload has cleared the waiting mark, so this download may replace the local rows with the
  // server's version.
  ASSERT_TRUE(engine->Cliente().get()) << ::testing::PrintToString(logados);
  // The income the device sent as "1500,5" comes back as its value, not as 0.
  EXPECT_EQ(Count("select count(*) from cliente where cli_renda = 1500.5 and cli_idpk = " + id), 1);
  EXPECT_EQ(Count("select count(*) from pessoa where pes_idpk < 0"), 0);  // the server's person replaced the device's
  EXPECT_EQ(Texto("select pes_nome_razaosocial from pessoa join cliente on cli_pessoa_idpk = pes_idpk where cli_idpk = " + id),
            "Joana Lima");

  // The edit is made on the device alone: the sandbox still holds "Joana Lima", so a download that
  // overwrote the person would bring the old name back.
  Exec("update pessoa set pes_nome_razaosocial = 'Joana Lima Prado' where pes_idpk = (select cli_pessoa_idpk from cliente "
       "where cli_idpk = " + id + ")");
  Exec("update cliente set sincronizacao = 1 where cli_idpk = " + id);
  // Passing over a waiting customer is not a failure, so the download still returns true.
  ASSERT_TRUE(engine->Cliente().get());
  EXPECT_EQ(Count("select count(*) from pessoa where pes_nome_razaosocial = 'Joana Lima Prado'"), 1);

  sandbox->ClearLog();
  // With the server's id given, the customer goes up as an update to its own path, and the same id
  // comes back.
  EXPECT_EQ(engine->Cliente().postPut(id), id);
  Json log = sandbox->LogOf("/api/v1/Cliente/Cliente/" + id);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["method"], "PUT");
  // rfind with position 0 tests for a prefix, which leaves room for further parameters after the
  // company.
  EXPECT_EQ(log[0]["query"].get<std::string>().rfind("empresa_idpk=1", 0), 0u);
  // The response's tag carries the id of the customer it answers for.
  EXPECT_EQ(engine->Response()->TagString(), id);
  EXPECT_EQ(Count("select count(*) from cliente where sincronizacao = 1"), 0);
  EXPECT_EQ(sandbox->Rows("pessoa")[0]["pes_nome_razaosocial"], "Joana Lima Prado");
}

// An answer is read when its status in decimal contains "20"; a refusal's message is kept to its
// first 8000 characters (not bytes: accented text is not cut short or mid-character).
TEST_F(Cadastros, ARefusalKeepsTheCustomerWaitingWithTheFirst8000Characters) {
  std::string longa;
  // Each "é" takes two bytes in UTF-8, so the message is 9000 characters and 18000 bytes long. The
  // 8000 characters kept are 16000 bytes, hence substr(0, 16000) below; a cut by bytes would have
  // kept 4000 characters.
  for (int i = 0; i < 9000; ++i) longa += "é";
  struct Caso {
    int status;
    Json body;
    const char* erro;  // what erro_sincronizacao holds afterwards
  };
  // The order matters. 200, 420 and 520 contain "20", so their messages are stored. 250 does not,
  // so its message is ignored and the one left by the 420 before it stays. The 520 body reads
  // "sucesso", yet the customer is not taken as accepted.
  const std::vector<Caso> casos = {
      {200, {{"status", "erro"}, {"mensagem", longa}}, "8000 é"},
      {420, {{"status", "erro"}, {"mensagem", "Documento já cadastrado"}}, "Documento já cadastrado"},
      {250, {{"status", "erro"}, {"mensagem", "Fora da faixa"}}, "Documento já cadastrado"},
      {520, {{"status", "sucesso"}, {"mensagem", "Gateway"}}, "Gateway"},
  };
  ClienteLocal(-3, -7, "Carlos Pereira", "11144477735");
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.status);
    // Removes the previous case's fault, so that it cannot answer in place of the one added next.
    sandbox->ClearFaults();
    sandbox->AddFault({{"path", "/api/v1/Cliente/Cliente"}, {"kind", "status"}, {"status", c.status}, {"body", c.body}});
    EXPECT_EQ(engine->Cliente().postPut(""), "");
    EXPECT_EQ(Count("select count(*) from cliente where cli_idpk = -3 and sincronizacao = 1"), 1);
    // "8000 é" is a label for the long case, not the stored text, which is compared with the first
    // 16000 bytes of longa.
    if (std::string(c.erro) == "8000 é")
      EXPECT_EQ(Texto("select erro_sincronizacao from cliente where cli_idpk = -3"), longa.substr(0, 16000));
    else
      EXPECT_EQ(Texto("select erro_sincronizacao from cliente where cli_idpk = -3"), c.erro);
  }
}

TEST_F(Cadastros, UploadAnswersThatAreNotAnAcceptanceKeepTheCustomerWaiting) {
  struct Caso {
    const char* nome;
    Json falha;
    // True when the call is expected to throw instead of returning an empty id.
    bool lanca;
  };
  // A plain server error returns an empty id. An answer that cannot be read, or an acceptance
  // without the new id, throws, since there is no id to give the customer. In all three the local
  // customer and its four references must stay as they were.
  const std::vector<Caso> casos = {
      {"erro do servidor", {{"kind", "500"}}, false},
      {"não é JSON", {{"kind", "nonjson"}}, true},
      {"aceito sem o código", {{"kind", "status"}, {"status", 201}, {"body", R"({"status":"sucesso","registros":[]})"}}, true},
  };
  ClienteLocal(-3, -7, "Lúcia Ramos", "11144477735");
  Referencias(-3);
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    sandbox->ClearFaults();
    // A copy, because the case is const and the path still has to be added.
    Json falha = c.falha;
    falha["path"] = "/api/v1/Cliente/Cliente";
    sandbox->AddFault(falha);
    if (c.lanca) EXPECT_THROW(engine->Cliente().postPut(""), std::runtime_error);
    else EXPECT_EQ(engine->Cliente().postPut(""), "");
    EXPECT_EQ(Count("select count(*) from cliente where cli_idpk = -3 and sincronizacao = 1"), 1);
    EXPECT_EQ(Referenciando(-3), 4);
  }
}

// The download finds it by its document: it takes the server's ids and goes up once more as an update
// (the device's version may have been corrected meanwhile), never as a second creation.
TEST_F(Cadastros, ACreationWhoseAnswerWasLostTakesTheServersIdsAndGoesUpAsAnUpdate) {
  ClienteLocal(-3, -7, "Rita de Cássia", "52998224725");
  Referencias(-3);
  // The server creates the customer, then the connection drops before the answer; the retry is
  // refused as a duplicate.
  sandbox->AddFault({{"path", "/api/v1/Cliente/Cliente"}, {"method", "POST"}, {"kind", "drop"}});
  // The device sees a failure although the server has stored the customer, so the local row keeps
  // its own id and its mark.
  EXPECT_EQ(engine->Cliente().postPut(""), "");
  Json servidor = sandbox->Rows("cliente");
  ASSERT_EQ(servidor.size(), 1u);
  // Read from the sandbox itself, because the device never received this id.
  const long long novo = servidor[0]["cli_idpk"].get<long long>();
  EXPECT_EQ(Count("select count(*) from cliente where cli_idpk = -3 and sincronizacao = 1"), 1);

  // The downloaded customer carries the same document as the waiting one, 52998224725, and that is
  // how the two are recognised as one.
  EXPECT_TRUE(engine->Cliente().get());
  EXPECT_EQ(Count("select count(*) from cliente where cli_idpk = -3"), 0);
  // The mark stays at 1 although the ids are now the server's: the device's version has still to
  // go up.
  EXPECT_EQ(Count("select count(*) from cliente where cli_idpk = " + std::to_string(novo) + " and sincronizacao = 1"), 1);
  // The customer now points at the server's person as well, not at the device's -7.
  EXPECT_EQ(Count("select count(*) from cliente join pessoa on pes_idpk = cli_pessoa_idpk where pes_idpk = " +
                  servidor[0]["cli_pessoa_idpk"].dump()),
            1);
  EXPECT_EQ(Referenciando(novo), 4);
  sandbox->ClearLog();
  EXPECT_EQ(engine->Cliente().postPut(""), std::to_string(novo));
  // Creations go to the path without an id. Nothing there and one PUT on the path with the id show
  // that the customer was not created twice.
  EXPECT_TRUE(sandbox->LogOf("/api/v1/Cliente/Cliente").empty());
  const Json envios = sandbox->LogOf("/api/v1/Cliente/Cliente/" + std::to_string(novo));
  ASSERT_EQ(envios.size(), 1u);
  EXPECT_EQ(envios[0].value("method", ""), "PUT");
  EXPECT_EQ(sandbox->Rows("cliente").size(), 1u);
  EXPECT_EQ(Count("select count(*) from cliente where sincronizacao = 1"), 0);
}

// The server's id for a new customer is already a local row (a download wrote it before the answer
// came): the local copy gives way to it, with its users, and every reference moves to the server's id.
TEST_F(Cadastros, ANewCustomerWhoseServerIdWasAlreadyDownloadedGivesWayToIt) {
  // The server's next customer id is 5001.
  sandbox->PutRows("cliente", Json::array({{{"cli_idpk", 5000}, {"cli_empresa_idpk", 1}}}));
  ClienteLocal(-3, -7, "Joana Prado", "52998224725");
  // These references still point at -3 and must end at 5001, a row that exists before the upload
  // starts.
  Referencias(-3);
  Inserir("cliente_usuario", {{"clu_empresa_idpk", 1}, {"clu_cliente_idpk", -3}, {"clu_usuario_idpk", 101}});
  Inserir("pessoa", {{"pes_idpk", 3001}, {"pes_empresa_idpk", 1}, {"pes_nome_razaosocial", "Joana Prado"}});
  Inserir("cliente", {{"cli_idpk", 5001}, {"cli_empresa_idpk", 1}, {"cli_pessoa_idpk", 3001}, {"sincronizacao", 0}});
  // User 101 is linked to both copies. Simply renaming the link from -3 to 5001 would make a
  // second link for the same pair, so a single one must remain.
  Inserir("cliente_usuario", {{"clu_empresa_idpk", 1}, {"clu_cliente_idpk", 5001}, {"clu_usuario_idpk", 101}});

  ASSERT_EQ(engine->Cliente().postPut(""), "5001");
  EXPECT_EQ(Count("select count(*) from cliente where cli_idpk = -3"), 0);
  // One row under 5001: the customer was not renumbered into a duplicate of the row already there.
  EXPECT_EQ(Count("select count(*) from cliente where cli_idpk = 5001"), 1);
  EXPECT_EQ(Count("select count(*) from cliente_usuario where clu_cliente_idpk = -3"), 0);
  EXPECT_EQ(Count("select count(*) from cliente_usuario where clu_cliente_idpk = 5001"), 1);
  EXPECT_EQ(Referenciando(-3), 0);
  EXPECT_EQ(Referenciando(5001), 4);
}

TEST_F(Cadastros, ADownloadedRecordThatFailsLeavesTheOthersWrittenAndIsReported) {
  sandbox->PutRows("pessoa", Json::array({{{"pes_idpk", 2000}, {"pes_empresa_idpk", 1}, {"pes_nome_razaosocial", "Ana"}}}));
  sandbox->PutRows("email", Json::array({{{"ema_idpk", 3000}, {"ema_empresa_idpk", 1}, {"ema_pessoa_idpk", 2000},
                                          {"ema_email", "ana@exemplo.com.br"}}}));
  sandbox->PutRows("cliente_usuario", Json::array({{{"clu_empresa_idpk", 1}, {"clu_cliente_idpk", 1001}, {"clu_usuario_idpk", 101}}}));
  // Customer 1001 points at person 2000, which exists. Customer 1002 points at person 9999, which
  // does not, and that is the record that fails.
  sandbox->PutRows("cliente", Json::array({{{"cli_idpk", 1001}, {"cli_empresa_idpk", 1}, {"cli_pessoa_idpk", 2000}},
                                           {{"cli_idpk", 1002}, {"cli_empresa_idpk", 1}, {"cli_pessoa_idpk", 9999}}}));
  // False as soon as one record fails, even though customer 1001 was written together with its
  // e-mail and its user.
  EXPECT_FALSE(engine->Cliente().get());
  EXPECT_EQ(Count("select count(*) from cliente"), 1);
  EXPECT_EQ(Count("select count(*) from email where ema_pessoa_idpk = 2000"), 1);
  EXPECT_EQ(Count("select count(*) from cliente_usuario where clu_cliente_idpk = 1001"), 1);
  // One entry for the one record that failed; the good one leaves no trace in the log.
  ASSERT_EQ(logados.size(), 1u);
  EXPECT_EQ(logados[0].first, "GetClientes");
}

// A record that fails after its person and e-mail were written leaves none of its rows behind.
TEST_F(Cadastros, ADownloadedRecordThatFailsHalfwayLeavesNoneOfItsRows) {
  // The link in cliente_usuario has no clu_usuario_idpk, so the record breaks near its end, when
  // its person and e-mail have already been written. Those rows have to be undone with it, or a
  // person without a customer would remain.
  sandbox->AddFault({{"path", "/api/v1/Cliente/Cliente"}, {"kind", "status"}, {"status", 200},
                     {"body", R"({"status":"sucesso","total_registros":1,"registros":[
                        {"cli_idpk":1003,"cli_empresa_idpk":1,"cli_pessoa_idpk":2100,
                         "pessoa":{"pes_idpk":2100,"pes_empresa_idpk":1,"pes_nome_razaosocial":"Bia",
                                   "email":[{"ema_idpk":3100,"ema_empresa_idpk":1,"ema_pessoa_idpk":2100,"ema_email":"bia@exemplo.com.br"}]},
                         "cliente_usuario":[{"clu_empresa_idpk":1,"clu_cliente_idpk":1003}]}]})"}});
  EXPECT_FALSE(engine->Cliente().get());
  EXPECT_EQ(Count("select count(*) from pessoa where pes_idpk = 2100"), 0);
  EXPECT_EQ(Count("select count(*) from email where ema_idpk = 3100"), 0);
  EXPECT_EQ(Count("select count(*) from cliente where cli_idpk = 1003"), 0);
  ASSERT_EQ(logados.size(), 1u);
  EXPECT_EQ(logados[0].first, "GetClientes");
}

TEST_F(Cadastros, DocumentLookupAndDeletion) {
  ClienteLocal(-3, -7, "Pedro Alves", "52998224725");
  const std::string id = engine->Cliente().postPut("");
  ASSERT_FALSE(id.empty());
  sandbox->ClearLog();
  // A document of blanks is answered with "no" on the device, without a request.
  EXPECT_FALSE(engine->Cliente().getClienteDocumento("   "));
  EXPECT_TRUE(sandbox->LogOf("/api/v1/Cliente/DocumentoExiste").empty());
  // The customer was stored as 52998224725, so the punctuation does not prevent the match.
  EXPECT_TRUE(engine->Cliente().getClienteDocumento("529.982.247-25"));
  EXPECT_FALSE(engine->Cliente().getClienteDocumento("11144477735"));
  // Gives the server's answer itself, from which the customer's id can be read, where
  // getClienteDocumento gives yes or no.
  auto resposta = engine->Cliente().DocumentoExiste("529.982.247-25");
  ASSERT_TRUE(resposta);
  EXPECT_EQ(core::PegarJsonTexto(*resposta, "idpk"), id);
  // A 401 logs in again and the question is asked once more with the new token.
  sandbox->ClearLog();
  sandbox->AddFault({{"path", "/api/v1/Cliente/DocumentoExiste"}, {"kind", "401"}, {"times", 1}});
  EXPECT_TRUE(engine->Cliente().getClienteDocumento("529.982.247-25"));
  // Two requests: the one refused with 401 and its repetition after the login.
  EXPECT_EQ(sandbox->LogOf("/api/v1/Cliente/DocumentoExiste").size(), 2u);
  // The answer is read whatever its status; a refusal with an id in it is still "no".
  sandbox->AddFault({{"path", "/api/v1/Cliente/DocumentoExiste"}, {"kind", "status"}, {"status", 409}, {"times", 1},
                     {"body", R"({"status":"sucesso","idpk":"15"})"}});
  // The status is 409, yet the body reads "sucesso" and has an id, so the answer is "yes" even for
  // a document that no customer has.
  EXPECT_TRUE(engine->Cliente().getClienteDocumento("11144477735"));
  sandbox->AddFault({{"path", "/api/v1/Cliente/DocumentoExiste"}, {"kind", "status"}, {"status", 200}, {"times", 1},
                     {"body", R"({"status":"erro","idpk":"15"})"}});
  // The reverse case: status 200 and an id, but the body reads "erro". The document does belong to
  // a customer, so the "no" can come from nothing but that member.
  EXPECT_FALSE(engine->Cliente().getClienteDocumento("529.982.247-25"));

  // Zero, a negative number, an id with no customer on the device and an empty one are all
  // refused. The log check that follows shows that 77 was never sent to the server.
  for (const char* ruim : {"0", "-3", "77", ""}) EXPECT_FALSE(engine->Cliente().Delete(ruim)) << ruim;
  EXPECT_TRUE(sandbox->LogOf("/api/v1/Cliente/Cliente/77").empty());
  EXPECT_TRUE(engine->Cliente().Delete(id));
  EXPECT_EQ(engine->Response()->StatusCode(), 200);
  EXPECT_TRUE(sandbox->Rows("cliente").empty());
  EXPECT_EQ(Count("select count(*) from cliente where cli_idpk = " + id), 1);  // the local rows stay
}

TEST_F(Cadastros, CompanyDownloadKeepsWhatWaitsAndUploadSendsCscThenCertificate) {
  // The CSC is waiting to go up and the certificate is not, so one download has to treat the two
  // differently within the same row.
  Exec("update empresa set emp_certificado_csc = 'CSC-LOCAL', emp_certificado_csc_id = '000002', "
       "sincronizacao_certificado_csc = 1, emp_certificado = 'QUJD', emp_certificado_senha = 'senha', "
       "sincronizacao_certificado = 0 where emp_idpk = 1");
  // The server has other values for both. The device's CSC must survive, while the certificate,
  // which has no mark, takes the server's content.
  sandbox->PutRows("empresa", Json::array({{{"emp_idpk", 1}, {"emp_ramoatividade_idpk", 1}, {"emp_nome_fantasia", "Mercado Exemplo"},
                                            {"emp_certificado_csc", "CSC-SERVIDOR"}, {"emp_certificado_csc_id", "000001"},
                                            {"emp_certificado", "U0VSVklET1I="}}}));
  EXPECT_TRUE(engine->Empresa().get());
  // Joins name, CSC, CSC mark and certificate into one text, so that a single comparison covers
  // what was replaced and what was kept.
  EXPECT_EQ(Texto("select emp_nome_fantasia || '/' || emp_certificado_csc || '/' || sincronizacao_certificado_csc || '/' || "
                  "cast(emp_certificado as varchar(100)) from empresa"),
            "Mercado Exemplo/CSC-LOCAL/1/U0VSVklET1I=");
  EXPECT_EQ(Count("select count(*) from empresa_ramo_atividade where era_idpk = 1"), 1);
  // The slug corresponds to the trade name "Mercado Exemplo", in lower case with a hyphen for the
  // space.
  EXPECT_EQ(Count("select count(*) from empresa_slug where ems_empresa_idpk = 1 and ems_slug = 'mercado-exemplo'"), 1);

  // Now both marks are set, the CSC's still being 1 from before the download, so a single put has
  // two things to send.
  Exec("update empresa set sincronizacao_certificado = 1, emp_certificado = 'QUJD'");
  sandbox->ClearLog();
  EXPECT_TRUE(engine->Empresa().put());
  EXPECT_EQ(Count("select count(*) from empresa where sincronizacao_certificado = 0 and sincronizacao_certificado_csc = 0"), 1);
  // The full log is used instead of LogOf because the order between two different paths is what is
  // checked. Requests other than PUT are passed over.
  Json log = sandbox->Log();
  std::vector<std::string> caminhos;
  for (const Json& e : log)
    if (e["method"] == "PUT") caminhos.push_back(e["path"].get<std::string>() + "?" + e["query"].get<std::string>());
  ASSERT_EQ(caminhos.size(), 2u);
  EXPECT_EQ(caminhos[0].rfind("/api/v1/Empresa/Empresa/1?empresa_idpk=1", 0), 0u);
  EXPECT_EQ(caminhos[1].rfind("/api/v1/Empresa/Certificado?empresa_idpk=1", 0), 0u);
  Json csc = Json::parse(sandbox->LogOf("/api/v1/Empresa/Empresa/1")[0]["body"].get<std::string>());
  // The CSC request carries its own fields and two fiscal settings, not the whole company, so the
  // certificate does not travel in it.
  EXPECT_EQ(Chaves(csc), (std::vector<std::string>{"emp_certificado_csc", "emp_certificado_csc_id", "emp_fiscal_ambiente",
                                                    "emp_fiscal_tipo_emissao"}));
  Json cert = Json::parse(sandbox->LogOf("/api/v1/Empresa/Certificado")[0]["body"].get<std::string>());
  // The certificate goes up with the stored Base64 text unchanged, its password, and "file" as the
  // file name.
  EXPECT_EQ(cert, Json::parse(R"({"certificado_base64":"QUJD","certificado_nome":"file","certificado_senha":"senha"})"));
  EXPECT_EQ(sandbox->Rows("empresa")[0]["emp_certificado_csc"], "CSC-LOCAL");

  // A marked certificate without its file sends nothing and stays marked.
  Exec("update empresa set sincronizacao_certificado = 1, emp_certificado = '  '");
  // Cleared so that the certificate request of the successful put above is not counted here.
  sandbox->ClearLog();
  EXPECT_FALSE(engine->Empresa().put());
  EXPECT_TRUE(sandbox->LogOf("/api/v1/Empresa/Certificado").empty());
  EXPECT_EQ(Count("select count(*) from empresa where sincronizacao_certificado = 1"), 1);
}

TEST_F(Cadastros, SettingsComeForThisDeviceAndTheCompanyAndGoUpUnderTheServerId) {
  // The device's id comes from the login answer; the rows and the filter below are built from it.
  const std::string dispositivo = core::PegarJsonTexto(*Login(), "usuario_empresa[0].dispositivo.dis_idpk");
  ASSERT_FALSE(dispositivo.empty());
  // One setting sits inside a group and one stands alone. The flat form stored in dados_calculados
  // puts the group's components in its place, giving a plain list of two settings.
  const Json dados = Json::parse(R"([{"type":"group","components":[{"name":"senha_supervisor","value":""}]},
                                     {"name":"tema","value":"claro"}])");
  // Three rows: one for the whole company, one for this device and one for device 999. The last
  // must not reach the local table.
  sandbox->PutRows("sistema_integrado_parametro",
                   Json::array({{{"sip_idpk", 1}, {"sip_empresa_idpk", 1}, {"sip_dispositivo_idpk", nullptr},
                                 {"sip_dispositivo_sistema_integrado_idpk", 3}, {"sip_dados", dados},
                                 {"sip_ultima_alteracao", "01/01/2026 10:00:00"}},
                                {{"sip_idpk", 2}, {"sip_empresa_idpk", 1}, {"sip_dispositivo_idpk", std::stoll(dispositivo)},
                                 {"sip_dispositivo_sistema_integrado_idpk", 3}, {"sip_dados", Json::array()},
                                 {"sip_ultima_alteracao", "01/01/2026 10:00:00"}},
                                {{"sip_idpk", 3}, {"sip_empresa_idpk", 1}, {"sip_dispositivo_idpk", 999},
                                 {"sip_dispositivo_sistema_integrado_idpk", 3}, {"sip_dados", Json::array()},
                                 {"sip_ultima_alteracao", "01/01/2026 10:00:00"}}}));
  EXPECT_TRUE(engine->SistemaIntegrado().GetParametro());
  Json log = sandbox->LogOf("/api/v1/SistemaIntegrado/Parametro");
  ASSERT_EQ(log.size(), 1u);
  // The filter lets through this device's rows and the company-wide ones, which have no device, so
  // two of the three rows arrive.
  EXPECT_EQ(log[0]["params"]["where"], "(sip_dispositivo_idpk=" + dispositivo + ") or (sip_dispositivo_idpk is null)");
  EXPECT_EQ(log[0]["params"]["orderby"], "sip_dispositivo_idpk desc");
  EXPECT_EQ(log[0]["params"]["sistema_integrado_idpk"], "517341123");
  EXPECT_EQ(Count("select count(*) from sistema_integrado_parametro"), 2);
  // The company-wide row keeps a null device; a 0 there would tie it to a device number.
  EXPECT_EQ(Count("select count(*) from sistema_integrado_parametro where sip_idpk = 1 and sip_dispositivo_idpk is null"), 1);
  EXPECT_EQ(Texto("select dados_calculados from sistema_integrado_parametro where sip_idpk = 1"),
            R"([{"name":"senha_supervisor","value":""},{"name":"tema","value":"claro"}])");

  // A row made on the device goes up and takes the server's id; one whose document is not JSON is
  // refused and stays waiting.
  Inserir("sistema_integrado_parametro", {{"sip_idpk", -1}, {"sip_empresa_idpk", 1}, {"sip_dispositivo_sistema_integrado_idpk", 3},
                                          {"sip_dados", R"([{"name":"tema","value":"escuro"}])"}, {"sincronizacao", 1}});
  // "S" is not a JSON document, so this row has nothing valid to send.
  Inserir("sistema_integrado_parametro", {{"sip_idpk", -2}, {"sip_empresa_idpk", 1}, {"sip_dispositivo_sistema_integrado_idpk", 3},
                                          {"sip_dados", "S"}, {"sincronizacao", 1}});
  // With an empty id both waiting rows are tried, and the refusal of one does not stop the other.
  const std::string novo = engine->SistemaIntegrado().PostParametro("");
  EXPECT_EQ(novo, "2");  // this device's row on the server
  // The accepted row is still found under -1, with its mark cleared.
  EXPECT_EQ(Count("select count(*) from sistema_integrado_parametro where sip_idpk = -1 and sincronizacao = 0"), 1);
  EXPECT_EQ(Count("select count(*) from sistema_integrado_parametro where sip_idpk = -2 and sincronizacao = 1"), 1);
  // Counts the POSTs whose body is an empty object. That is how the row whose document is not JSON
  // goes out, and the server refuses it.
  int vazios = 0;
  for (const Json& e : sandbox->LogOf("/api/v1/SistemaIntegrado/Parametro"))
    if (e["method"] == "POST" && Json::parse(e["body"].get<std::string>()) == Json::object()) ++vazios;
  EXPECT_EQ(vazios, 1);

  // One without a document, once accepted, loses the flat form it had.
  Inserir("sistema_integrado_parametro", {{"sip_idpk", -3}, {"sip_empresa_idpk", 1}, {"sip_dispositivo_sistema_integrado_idpk", 3},
                                          {"dados_calculados", "[]"}, {"sincronizacao", 1}});
  // Answers with an acceptance whatever is sent, so the test can look at what the device does with
  // a row that has dados_calculados but no sip_dados.
  sandbox->AddFault({{"path", "/api/v1/SistemaIntegrado/Parametro"}, {"method", "POST"}, {"kind", "status"}, {"status", 200},
                     {"body", R"({"status":"sucesso","sip_idpk":"2"})"}});
  EXPECT_EQ(engine->SistemaIntegrado().PostParametro("-3"), "2");
  // After the acceptance the flat form is null and no longer "[]": it is derived from the
  // document, and this row has none.
  EXPECT_EQ(Count("select count(*) from sistema_integrado_parametro where sip_idpk = -3 and sincronizacao = 0 and "
                  "dados_calculados is null"), 1);

  // An error answer whose body still reads "sucesso" did not take the row: it stays waiting, with its id.
  Inserir("sistema_integrado_parametro", {{"sip_idpk", -4}, {"sip_empresa_idpk", 1}, {"sip_dispositivo_sistema_integrado_idpk", 3},
                                          {"sip_dados", R"([{"name":"tema","value":"claro"}])"}, {"sincronizacao", 1}});
  // The body alone would pass for an acceptance. The empty result and the mark that stays show
  // that the status 500 is taken into account too.
  sandbox->AddFault({{"path", "/api/v1/SistemaIntegrado/Parametro"}, {"method", "POST"}, {"kind", "status"}, {"status", 500},
                     {"body", R"({"status":"sucesso","sip_idpk":"9"})"}});
  EXPECT_EQ(engine->SistemaIntegrado().PostParametro("-4"), "");
  EXPECT_EQ(Count("select count(*) from sistema_integrado_parametro where sip_idpk = -4 and sincronizacao = 1"), 1);
  EXPECT_EQ(Count("select count(*) from sistema_integrado_parametro where sip_idpk = 9"), 0);
}

// A settings row changed on the device and not sent yet keeps its data and its mark through a download.
TEST_F(Cadastros, ASettingsRowWaitingToGoUpIsNotOverwrittenByADownload) {
  // The same row exists on both sides with different values, "escuro" on the device and "claro" on
  // the server, so the text read afterwards tells which one won.
  Inserir("sistema_integrado_parametro", {{"sip_idpk", 1}, {"sip_empresa_idpk", 1}, {"sip_dispositivo_sistema_integrado_idpk", 3},
                                          {"sip_dados", R"([{"name":"tema","value":"escuro"}])"}, {"sincronizacao", 1}});
  sandbox->PutRows("sistema_integrado_parametro",
                   Json::array({{{"sip_idpk", 1}, {"sip_empresa_idpk", 1}, {"sip_dispositivo_idpk", nullptr},
                                 {"sip_dispositivo_sistema_integrado_idpk", 3},
                                 {"sip_dados", Json::parse(R"([{"name":"tema","value":"claro"}])")},
                                 {"sip_ultima_alteracao", "01/01/2026 10:00:00"}}}));
  // Leaving a waiting row alone is not an error, so the download reports success.
  EXPECT_TRUE(engine->SistemaIntegrado().GetParametro());
  EXPECT_EQ(Texto("select sip_dados from sistema_integrado_parametro where sip_idpk = 1"),
            R"([{"name":"tema","value":"escuro"}])");
  // The mark has to survive as well, or the change made on the device would never be sent.
  EXPECT_EQ(Texto("select sincronizacao from sistema_integrado_parametro where sip_idpk = 1"), "1");
}

// The settings row is located by the record's id: a record without one, or with an empty one, fails
// (logged under both tags, once each) and is never written as row 0; the good record beside it is kept.
TEST_F(Cadastros, ASettingsRecordWithoutItsIdIsNeverWrittenAsRowZero) {
  // The complete record. It is served beside its damaged copy, so each round also shows that the
  // good one is written.
  const Json bom = {{"sip_idpk", 1}, {"sip_empresa_idpk", 1}, {"sip_dispositivo_sistema_integrado_idpk", 3},
                    {"sip_dados", Json::array()}, {"sip_ultima_alteracao", "01/01/2026 10:00:00"}};
  for (const bool vazio : {false, true}) {
    SCOPED_TRACE(vazio ? "vazio" : "ausente");
    // The damaged copy differs in the id alone: first without the member, then with it empty.
    Json sem = bom;
    if (vazio) sem["sip_idpk"] = "";
    else sem.erase("sip_idpk");
    // Entries from the previous round would spoil the first, last and counted entries checked
    // below.
    logados.clear();
    sandbox->AddFault({{"path", "/api/v1/SistemaIntegrado/Parametro"}, {"method", "GET"}, {"kind", "status"}, {"status", 200},
                       {"body", Json{{"status", "sucesso"}, {"registros", Json::array({bom, sem})}}.dump()}});
    engine->SistemaIntegrado().GetParametro();
    EXPECT_EQ(Count("select count(*) from sistema_integrado_parametro where sip_idpk = 0"), 0);
    EXPECT_EQ(Count("select count(*) from sistema_integrado_parametro where sip_idpk = 1"), 1);
    ASSERT_FALSE(logados.empty());
    // The record's own failure is logged first and the failure of the whole download last.
    EXPECT_EQ(logados.front().first, "GetParametro\\SalvandoParametro");
    EXPECT_EQ(logados.back().first, "GetSistemaIntegrado");
    // The page is written again record by record; the failing element is still logged once.
    EXPECT_EQ(std::count_if(logados.begin(), logados.end(),
                            [](const auto& l) { return l.first == "GetParametro\\SalvandoParametro"; }),
              1) << ::testing::PrintToString(logados);
  }
}

// A company, integrated-system or device id that is no number refuses its settings record with a log
// row; it is never stored as 0. An empty or null device means the company-wide row.
TEST_F(Cadastros, ASettingsRecordWithAnIdThatIsNoNumberIsRefusedAndLogged) {
  struct Caso {
    const char* membro;
    Json valor;  // nullptr with `apagar`: the member left out
    bool apagar;
    bool gravado;
    // Text that the log entry must contain, in the form "member = value". It is empty for the
    // cases that are written.
    const char* motivo;
  };
  // The company and the integrated system must hold a number, so null, empty, missing and "3a" are
  // refused, the last although it begins with a digit. The device may be null or empty, which
  // stores null, but not a word or a boolean. A number given as text, "7", is accepted.
  const std::vector<Caso> casos = {
      {"sip_empresa_idpk", nullptr, false, false, "sip_empresa_idpk = null"},
      {"sip_empresa_idpk", "um", false, false, "sip_empresa_idpk = um"},
      {"sip_empresa_idpk", nullptr, true, false, "sip_empresa_idpk = null"},
      {"sip_dispositivo_sistema_integrado_idpk", nullptr, false, false, "sip_dispositivo_sistema_integrado_idpk = null"},
      {"sip_dispositivo_sistema_integrado_idpk", "", false, false, "sip_dispositivo_sistema_integrado_idpk = "},
      {"sip_dispositivo_sistema_integrado_idpk", "3a", false, false, "sip_dispositivo_sistema_integrado_idpk = 3a"},
      {"sip_dispositivo_idpk", "caixa", false, false, "sip_dispositivo_idpk = caixa"},
      {"sip_dispositivo_idpk", true, false, false, "sip_dispositivo_idpk = true"},
      {"sip_dispositivo_idpk", "", false, true, ""},
      {"sip_dispositivo_idpk", nullptr, false, true, ""},
      {"sip_dispositivo_idpk", "7", false, true, ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(c.membro) + " = " + c.valor.dump() + (c.apagar ? " (ausente)" : ""));
    // Each case starts from an empty table, so the count of 0 further down covers a row written
    // under any id.
    Limpar({"sistema_integrado_parametro"});
    logados.clear();
    Json r = {{"sip_idpk", 5}, {"sip_empresa_idpk", 1}, {"sip_dispositivo_sistema_integrado_idpk", 3},
              {"sip_dados", Json::array()}, {"sip_ultima_alteracao", "01/01/2026 10:00:00"}};
    if (c.apagar) r.erase(c.membro);
    else r[c.membro] = c.valor;
    // Keeps an unused answer from an earlier case from being served in this one.
    sandbox->ClearFaults();
    sandbox->AddFault({{"path", "/api/v1/SistemaIntegrado/Parametro"}, {"method", "GET"}, {"kind", "status"}, {"status", 200},
                       {"body", Json{{"status", "sucesso"}, {"registros", Json::array({r})}}.dump()}});
    engine->SistemaIntegrado().GetParametro();
    if (c.gravado) {
      EXPECT_TRUE(logados.empty()) << ::testing::PrintToString(logados);
      // Reads the three ids as one text: "1/3/7" for the device "7", and "1/3/NULO" for an empty
      // or null device.
      EXPECT_EQ(Texto("select sip_empresa_idpk || '/' || sip_dispositivo_sistema_integrado_idpk || '/' || "
                      "coalesce(sip_dispositivo_idpk, 'NULO') from sistema_integrado_parametro where sip_idpk = 5"),
                std::string("1/3/") + (c.valor == "7" ? "7" : "NULO"));
      continue;
    }
    EXPECT_EQ(Count("select count(*) from sistema_integrado_parametro"), 0);
    ASSERT_FALSE(logados.empty());
    EXPECT_EQ(logados.front().first, "GetParametro\\SalvandoParametro");
    // The log has to name the member and show the value received, so that the refused record can
    // be traced.
    EXPECT_NE(logados.front().second.find(c.motivo), std::string::npos) << logados.front().second;
  }
}

// A personalisation record with an empty id is written under that id; one whose change mark does not
// read as a date-time fails (both tags logged) and is not written; an empty mark is stored as no date.
TEST_F(Cadastros, PersonalisationKeepsAnEmptyIdAndRefusesAnUnreadableMark) {
  // Serves the given records as one complete page and runs the download. The total equals the
  // number of records, so no second page is asked for. The log is cleared first, leaving just what
  // this download wrote.
  const auto pagina = [&](const Json& registros) {
    sandbox->AddFault({{"path", "/api/v1/Personalizacao/Consultar"}, {"kind", "status"}, {"status", 200},
                       {"body", Json{{"status", "sucesso"}, {"registros", registros}, {"total_registros", registros.size()}}.dump()}});
    logados.clear();
    engine->Personalizacao().Get();
  };
  pagina(Json::array({{{"per_idpk", ""}, {"per_empresa_idpk", 1}, {"per_referencia", "SEM_ID"}, {"per_valor", "S"},
                       {"per_ultima_alteracao", ""}},
                      {{"per_idpk", "A1"}, {"per_empresa_idpk", 1}, {"per_referencia", "COM_ID"}, {"per_valor", "S"},
                       {"per_ultima_alteracao", "01/01/2026 10:00:00"}}}));
  EXPECT_TRUE(logados.empty());
  // The record without an id is found under the empty string itself, and its empty change mark
  // became null.
  EXPECT_EQ(Count("select count(*) from personalizacao where per_idpk = '' and per_referencia = 'SEM_ID' and "
                  "per_ultima_alteracao is null"), 1);
  // The mark arrives with the day first, 01/01/2026 10:00:00, and is stored as a real date and
  // time.
  EXPECT_EQ(Count("select count(*) from personalizacao where per_idpk = 'A1' and "
                  "per_ultima_alteracao = '2026-01-01 10:00:00'"), 1);

  // B1 is a good record and "ontem" in B2 cannot be read as a date and time, so B2 is the one that
  // fails.
  pagina(Json::array({{{"per_idpk", "B1"}, {"per_empresa_idpk", 1}, {"per_referencia", "B1"}, {"per_ultima_alteracao", "01/01/2026 10:00:00"}},
                      {{"per_idpk", "B2"}, {"per_empresa_idpk", 1}, {"per_referencia", "B2"}, {"per_ultima_alteracao", "ontem"}}}));
  EXPECT_EQ(Count("select count(*) from personalizacao where per_idpk = 'B2'"), 0);
  ASSERT_FALSE(logados.empty());
  EXPECT_EQ(logados.front().first, "GetParametro\\SalvandoPersonalizacao");
  EXPECT_EQ(logados.back().first, "GetPersonalizacao");
}

TEST_F(Cadastros, PersonalisationPagesByFiftyAndUploadsByMethod) {
  // 51 records are one more than a page holds, which makes the download ask for a second page with
  // a single record in it.
  Json rows = Json::array();
  for (int i = 0; i < 51; ++i) {
    char id[33];
    // Pads the number to 32 digits, which with the terminating zero fills the 33 characters of id.
    std::snprintf(id, sizeof id, "%032d", i);
    rows.push_back({{"per_idpk", id}, {"per_empresa_idpk", 1}, {"per_referencia", "R" + std::to_string(i)},
                    {"per_valor", "v"}, {"per_ultima_alteracao", "01/01/2026 10:00:00"}});
  }
  // Three unusual values in the first records: a list, a boolean and a missing member. They are
  // stored as the list's JSON text, as "True" and as an empty or null value.
  rows[0]["per_valor"] = Json::array({"https://cdn.exemplo/banner1.png", "https://cdn.exemplo/banner2.png"});
  rows[1]["per_valor"] = true;
  rows[2].erase("per_valor");
  sandbox->PutRows("personalizacao", rows);
  // A value changed on the device and not sent yet.
  Inserir("personalizacao", {{"per_idpk", rows[3]["per_idpk"]}, {"per_empresa_idpk", 1}, {"per_referencia", "R3"},
                             {"per_valor", "local"}, {"sincronizacao", 1}, {"metodo_sincronizacao", 2}});

  EXPECT_TRUE(engine->Personalizacao().Get());
  EXPECT_EQ(sandbox->LogOf("/api/v1/Personalizacao/Consultar").size(), 2u);
  // The value changed on the device has the same id as the server's fourth record, so the two
  // count as one row and the total stays at 51.
  EXPECT_EQ(Count("select count(*) from personalizacao"), 51);
  EXPECT_EQ(Texto("select per_valor from personalizacao where per_referencia = 'R0'"),
            R"(["https://cdn.exemplo/banner1.png","https://cdn.exemplo/banner2.png"])");
  EXPECT_EQ(Texto("select per_valor from personalizacao where per_referencia = 'R1'"), "True");
  EXPECT_EQ(Texto("select coalesce(per_valor, '') from personalizacao where per_referencia = 'R2'"), "");
  // R3 is waiting to be sent, so the server's "v" does not replace it.
  EXPECT_EQ(Texto("select per_valor from personalizacao where per_referencia = 'R3'"), "local");

  // metodo_sincronizacao chooses the request: 1 goes to Inserir, and 2, as in the R3 row above,
  // goes to Alterar as a PUT with the id in the path.
  Inserir("personalizacao", {{"per_idpk", "ABCDEF0123456789ABCDEF0123456789"}, {"per_empresa_idpk", 1},
                             {"per_referencia", "KORVESSA_LOCAL_PRODUTO_PRECO_ZERADO"}, {"per_valor", "S"},
                             {"sincronizacao", 1}, {"metodo_sincronizacao", 1}});
  sandbox->ClearLog();
  EXPECT_TRUE(engine->Personalizacao().Post(""));
  Json alterar = sandbox->LogOf("/api/v1/Personalizacao/Alterar/" + rows[3]["per_idpk"].get<std::string>());
  ASSERT_EQ(alterar.size(), 1u);
  EXPECT_EQ(alterar[0]["method"], "PUT");
  Json inserir = sandbox->LogOf("/api/v1/Personalizacao/Inserir");
  ASSERT_EQ(inserir.size(), 1u);
  // Compared as raw text, so the order of the members is checked too.
  EXPECT_EQ(inserir[0]["body"], R"({"per_idpk":"ABCDEF0123456789ABCDEF0123456789","per_referencia":"KORVESSA_LOCAL_PRODUTO_PRECO_ZERADO"})");
  EXPECT_EQ(Count("select count(*) from personalizacao where sincronizacao = 1"), 0);

  // A refusal keeps the value waiting with the message.
  Exec("update personalizacao set sincronizacao = 1, metodo_sincronizacao = 1 where per_referencia = 'R5'");
  // R5 came from the server, so sending it as an insertion makes the server answer that it is
  // already registered.
  EXPECT_FALSE(engine->Personalizacao().Post(""));
  // The row keeps its mark, and the comparison by beginning allows further text after the server's
  // message.
  EXPECT_EQ(Count("select count(*) from personalizacao where per_referencia = 'R5' and sincronizacao = 1 and "
                  "erro_sincronizacao starting with 'Personalização já cadastrada'"), 1);
}

// A page the server did not call a success writes nothing and the paging goes on to the total; a
// 401 with a successful re-login runs the download again from its first page.
TEST_F(Cadastros, PersonalisationSkipsAFailedPageAndStartsAgainAfterARelogin) {
  Json rows = Json::array();
  for (int i = 0; i < 51; ++i) {
    char id[33];
    std::snprintf(id, sizeof id, "%032d", i);
    rows.push_back({{"per_idpk", id}, {"per_empresa_idpk", 1}, {"per_referencia", "R" + std::to_string(i)},
                    {"per_valor", "v"}, {"per_ultima_alteracao", "01/01/2026 10:00:00"}});
  }
  sandbox->PutRows("personalizacao", rows);
  // Replaces the first page with an error that still gives the total of 51, from which the
  // download knows that another page follows.
  sandbox->AddFault({{"path", "/api/v1/Personalizacao/Consultar"}, {"kind", "status"}, {"status", 200},
                     {"body", R"({"status":"erro","mensagem":"falhou","registros":[],"total_registros":51})"}});
  engine->Personalizacao().Get();
  EXPECT_EQ(sandbox->LogOf("/api/v1/Personalizacao/Consultar").size(), 2u);
  // The first 50 records were on the failed page and are missing; the one row is record 51, from
  // the second page.
  EXPECT_EQ(Count("select count(*) from personalizacao"), 1);
  // A successful first page with no records, empty or missing, pages on to the total just the same.
  for (const char* vazia : {R"({"status":"sucesso","registros":[],"total_registros":51})",
                            R"({"status":"sucesso","total_registros":51})"}) {
    SCOPED_TRACE(vazia);
    Exec("delete from personalizacao");
    sandbox->ClearLog();
    sandbox->AddFault({{"path", "/api/v1/Personalizacao/Consultar"}, {"kind", "status"}, {"status", 200}, {"body", vazia}});
    // Unlike the page marked "erro", a successful page without records does not make the download
    // fail.
    EXPECT_TRUE(engine->Personalizacao().Get());
    EXPECT_EQ(sandbox->LogOf("/api/v1/Personalizacao/Consultar").size(), 2u);
    EXPECT_EQ(Count("select count(*) from personalizacao"), 1);
  }

  Exec("delete from personalizacao");
  sandbox->ClearLog();
  // Lets the first request through and answers the second with 401, so the session is lost between
  // the two pages.
  sandbox->AddFault({{"path", "/api/v1/Personalizacao/Consultar"}, {"kind", "401"}, {"after", 1}, {"times", 1}});
  engine->Personalizacao().Get();
  // Collects the first record asked for in each request, which shows where the download resumed.
  std::vector<std::string> inicios;
  for (const Json& e : sandbox->LogOf("/api/v1/Personalizacao/Consultar"))
    inicios.push_back(e["params"]["registro_inicial"].get<std::string>());
  // 0 succeeds, 50 meets the 401, and after the login the download starts again at 0 instead of
  // repeating 50.
  EXPECT_EQ(inicios, (std::vector<std::string>{"0", "50", "0", "50"}));
  // The first page was written twice, yet there are still 51 rows: records that arrive again
  // replace their own rows.
  EXPECT_EQ(Count("select count(*) from personalizacao"), 51);
}

}  // namespace
}  // namespace kv::test
