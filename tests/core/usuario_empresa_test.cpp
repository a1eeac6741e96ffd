/*
 * Tests the signed-in user, the open company, the device settings, the permissions behind the side
 * menu, the sale banners, the card machine sign-in and the certificate download against a test
 * database. The fixtures stack: one adds users, the next a complete company with recording hooks,
 * the last a local HTTP server. Tests act through the process-wide objects Usuario(), Empresa(),
 * Parametros() and Banner(), then check both their memory and the stored rows. Because those
 * objects outlive a test, a user has to be loaded and old state dropped before a company is
 * opened, and direct SQL changes show only after a reload.
 */
#include <httplib.h>

#include <QFile>
#include <filesystem>
#include <thread>

#include "core/arquivos.h"
#include "core/avisos.h"
#include "core/db/db_error.h"
#include "core/dispositivo_empresa.h"
#include "core/enderecos.h"
#include "core/resource_device.h"
#include "servicos_fixture.h"

using namespace kv;
using namespace kv::core;

namespace {

// Adds signed-in users straight through the write connection, so a test controls the stored flags
// without going through Usuario().
class UsuarioDb : public test::ServicosDb {
 protected:
  // Each user gets company 1 as the open company, whether or not that empresa row exists yet. With
  // aberto 1 it is the user PreencherDadosUsuarioAberto picks up. The default password matters to
  // the company tests, since a user whose senha is null opens nothing.
  void AddUser(int id, const std::string& nome, int aberto, const std::string& senha = "segredo") {
    auto q = CriarQuery(&DM().conexaoEscrita, nullptr, "");
    q->SetSQL(
        "insert into usuario_logado (usuario_idpk, nome, email, senha, empresa_aberta_idpk, aberto) "
        "values (:id, :nome, :email, :senha, 1, :aberto)");
    q->ParamByName("id").SetValue(id);
    q->ParamByName("nome").SetValue(nome);
    q->ParamByName("email").SetValue(nome + "@loja.com");
    q->ParamByName("senha").SetValue(senha);
    q->ParamByName("aberto").SetValue(aberto);
    q->ExecSQL();
  }
};

}  // namespace

TEST_F(UsuarioDb, OpeningLeavingAndCredentials) {
  EXPECT_FALSE(Usuario().ExisteUsuarioLogado());
  Usuario().PreencherDadosUsuarioAberto();  // no open user: memory unchanged
  EXPECT_EQ(Usuario().DadosUsuario().Idpk, "");

  AddUser(10, "ana", 1);
  AddUser(20, "bia", 0);
  Exec("insert into empresa (emp_idpk, emp_sistema_idpk) values (1, 1)");
  // Only bia is linked to the company, with price table 7, so the 7 checked after AbrirUsuario can
  // come from no other user.
  Exec("insert into usuario_empresa (use_idpk, use_usuario_idpk, use_empresa_idpk, use_tabela_preco_idpk) values (1, 20, 1, 7)");
  EXPECT_TRUE(Usuario().ExisteUsuarioLogado());
  Usuario().PreencherDadosUsuarioAberto();
  EXPECT_EQ(Usuario().DadosUsuario().Nome, "ana");

  // Opening a user has to move the flag, not just set it: ana goes from 1 to 0 and bia from 0 to
  // 1, and memory is refilled with bia's data in the same call.
  Usuario().AbrirUsuario("20");
  EXPECT_EQ(Scalar("select aberto from usuario_logado where usuario_idpk = 10"), "0");
  EXPECT_EQ(Scalar("select aberto from usuario_logado where usuario_idpk = 20"), "1");
  const TDadosUsuario bia = Usuario().DadosUsuario();
  EXPECT_EQ(bia.Idpk, "20");
  EXPECT_EQ(bia.Email, "bia@loja.com");
  EXPECT_EQ(bia.EmpresaAbertaIdpk, "1");
  EXPECT_EQ(bia.TabelaPrecoIdpk, "7");

  // The apostrophes would end a string literal early if the values were pasted into the SQL, so
  // reading them back intact shows they survive storage.
  Usuario().AtualizarDadosUsuarioReautenticacao("d'Ávila", "tok'en", "20");
  EXPECT_EQ(Scalar("select senha from usuario_logado where usuario_idpk = 20"), "d'Ávila");
  EXPECT_EQ(Scalar("select autenticado from usuario_logado where usuario_idpk = 20"), "1");
  EXPECT_EQ(Usuario().DadosUsuario().Senha, "d'Ávila");
  // Empty credentials are stored as null and take the authenticated flag back to 0. The query
  // joins all three: two nulls and a 0 give NULONULO0, while empty strings in the columns would
  // give just 0.
  Usuario().AtualizarDadosUsuarioReautenticacao("", "", "20");
  EXPECT_EQ(Scalar("select coalesce(senha, 'NULO') || coalesce(token_auth, 'NULO') || autenticado from usuario_logado "
                   "where usuario_idpk = 20"),
            "NULONULO0");
  EXPECT_EQ(Usuario().DadosUsuario().Senha, "");

  Usuario().TrocarEmpresaAbertaUsuario("");
  EXPECT_EQ(Usuario().DadosUsuario().TabelaPrecoIdpk, "");  // no open company clears the table

  // Leaving must clear both sides: the user in memory and the aberto flag, or the next start would
  // find an open user again.
  Usuario().SairDoUsuario();
  EXPECT_EQ(Usuario().DadosUsuario().Idpk, "");
  EXPECT_EQ(Scalar("select count(*) from usuario_logado where aberto = 1"), "0");
}

TEST_F(UsuarioDb, RemovingAUserKeepsConfigsOtherUsersNeed) {
  AddUser(10, "ana", 1);
  AddUser(30, "caio", 0);
  Exec("insert into empresa (emp_idpk, emp_sistema_idpk) values (1, 1)");
  Exec("insert into empresa (emp_idpk, emp_sistema_idpk) values (2, 1)");
  Exec("insert into usuario_empresa (use_idpk, use_usuario_idpk, use_empresa_idpk) values (1, 10, 1)");
  Exec("insert into usuario_empresa (use_idpk, use_usuario_idpk, use_empresa_idpk) values (2, 10, 2)");
  // User 99 has no usuario_logado row; the link alone is enough to keep company 2's configuration.
  // Removing user 10 therefore deletes the config of company 1, which nobody else uses, and leaves
  // the one of company 2.
  Exec("insert into usuario_empresa (use_idpk, use_usuario_idpk, use_empresa_idpk) values (3, 99, 2)");
  Exec("insert into config (codigo, empresa_idpk) values (1, 1)");
  Exec("insert into config (codigo, empresa_idpk) values (2, 2)");
  Usuario().RemoverUsuarioLogado("10");
  // list() joins the remaining ids with commas, so a plain 2 proves that one config row is left
  // and which one it is.
  EXPECT_EQ(Scalar("select list(empresa_idpk) from config"), "2");
  EXPECT_EQ(Scalar("select count(*) from usuario_logado where usuario_idpk = 10"), "0");

  // Without company links the configuration step fails (and is logged); the user still goes.
  Usuario().RemoverUsuarioLogado("30");
  EXPECT_EQ(Scalar("select count(*) from usuario_logado"), "0");
  // The error row may be written by a background thread, so the test waits for the threads to
  // finish before it reads the erro table.
  ASSERT_TRUE(TMyThread::Aguardar(10000));
  EXPECT_NE(Scalar("select err_conteudo from erro").find("RemoverConfiguracoesEmpresa"), std::string::npos);
}

namespace {

// A company with a city, a config row, a price list link, a signed-in user of the given type, the
// company-wide settings row and a fiscal sequence; the device id comes from the cached login.
class EmpresaDb : public UsuarioDb {
 protected:
  // The order counts: rows and the login file come first, then the hooks, and the user is loaded
  // last because opening a company with an empty id relies on the user in memory. No company is
  // opened here, so a test can still change rows before the first opening.
  void SetUp() override {
    UsuarioDb::SetUp();
    // The company opened by an earlier test of this program is forgotten: each test opens its own.
    Empresa().AlterarDadosEmpresa([](TDadosEmpresa& d) { d = TDadosEmpresa{}; });
    Exec("insert into cidade (cid_idpk, cid_cidade, cid_uf, cid_ibge, cid_pais_idpk) values (5, 'São Paulo', 'SP', "
         "'3550308', 1058)");
    // The environment is left null on purpose: the first opening has to read it as 2.
    Exec("insert into empresa (emp_idpk, emp_sistema_idpk, emp_cidade_idpk, emp_nome_razaosocial, emp_nome_fantasia, "
         "emp_cnpj_cpf, emp_fiscal_ambiente, emp_crt_idpk) values (1, 1, 5, 'Loja Ação Ltda', 'Loja', "
         "'11222333000181', null, 1)");
    Exec("insert into config (codigo, empresa_idpk, aba_menu_padrao) values (1, 1, 'fechada')");
    AddUser(10, "ana", 1);
    const std::string login = test::NewTempDir("login") + "/login.json";
    SalvarArquivoTexto(login, R"({"usuario_empresa":[{"use_empresa_idpk":1,"dispositivo":{"dis_idpk":9}}]})");
    DefinirArquivoLoginCache(login);
    // A default-constructed object supplies the schema. Row 100 stores it twice, as the grouped
    // document in sip_dados and as its flattening in dados_calculados, and names no device, which
    // makes it the company-wide row from which a device's own row is created.
    TParametros p;
    auto q = CriarQuery(&DM().conexaoEscrita, nullptr, "");
    q->SetSQL(
        "insert into sistema_integrado_parametro (sip_idpk, sip_empresa_idpk, sip_dispositivo_sistema_integrado_idpk, "
        "sip_dados, dados_calculados, sincronizacao) values (100, 1, 5, :dados, :calc, 0)");
    q->ParamByName("dados").SetValue(JsonParaTexto(p.SchemaPadrao()));
    q->ParamByName("calc").SetValue(JsonParaTexto(MontarPropriedades(p.SchemaPadrao())));
    q->ExecSQL();
    // The two counters differ so that a test can tell which one was used: 120 is the normal
    // number, 40 the homologation one.
    Exec("insert into sequencia_fiscal (sef_idpk, sef_empresa_idpk, sef_dispositivo_idpk, sef_serie_nf, sef_numero_nf, "
         "sef_numero_homologacao_nf) values (1, 1, 8, 3, 120, 40)");
    // The hooks stand in for the screens and record what they are handed. They capture this
    // fixture object, which lives for a single test, so they have to be installed again in each
    // SetUp.
    TEmpresaGanchos g;
    g.AplicarMenuLateral = [this](const TMenuLateral& m) { menu = m; };
    g.AplicarAbaMenu = [this](const std::string& aba) { abaMenu = aba; };
    g.AtualizarTelaVenda = [this] { ++telaVenda; };
    Empresa().DefinirGanchos(g);
    Usuario().PreencherDadosUsuarioAberto();
  }
  // Links user 10 to company 1 with the given type and writes that type's permission row. Column
  // names are pasted into the SQL, so they must be real column names: UserType(2,
  // {{"upp_venda_venda", 1}}) ends in the values (1, 1, 2, 1). Both rows use the fixed id 1, so it
  // describes one type per test.
  void UserType(int tipo, std::initializer_list<std::pair<const char*, int>> columns) {
    Exec("insert into usuario_empresa (use_idpk, use_usuario_idpk, use_empresa_idpk, use_usuario_tipo_idpk) values "
         "(1, 10, 1, " + std::to_string(tipo) + ")");
    std::string cols = "upp_idpk, upp_empresa_idpk, upp_usuario_tipo_idpk", vals = "1, 1, " + std::to_string(tipo);
    for (const auto& [c, v] : columns) {
      cols += std::string(", ") + c;
      vals += ", " + std::to_string(v);
    }
    Exec("insert into usuario_tipo_permissao (" + cols + ") values (" + vals + ")");
  }
  // The last side menu handed to the hook; a later opening or permission load overwrites it.
  TMenuLateral menu;
  std::string abaMenu;
  // Counts the refreshes instead of noting that one happened, so a test can require exactly one
  // per opening.
  int telaVenda = 0;
};

}  // namespace

TEST_F(EmpresaDb, FirstOpeningByAnOperatorLoadsEverything) {
  // Type 9 is the operator. A 2 in upp_fiscal_nfce reads as partial access, but upp_sistema_acesso
  // runs the other way: 2 hides the web button, while 0 leaves it visible in the side menu test.
  UserType(9, {{"upp_venda_venda", 1}, {"upp_relatorio_venda", 1}, {"upp_fiscal_nfce", 2}, {"upp_sistema_acesso", 2}});
  Exec("insert into nfce (nof_idpk, nof_empresa_idpk, nof_serie, nof_numero, nof_ambiente) values (1, 1, 3, 118, 2)");
  // The later row has the lower number, so the expected 118 shows that the highest number of the
  // series wins and not the newest row. The homologation counter of 40 is lower still and does not
  // replace it.
  Exec("insert into nfce (nof_idpk, nof_empresa_idpk, nof_serie, nof_numero, nof_ambiente) values (2, 1, 3, 45, 2)");
  // With an empty id the company is taken from the open user, whose empresa_aberta_idpk is 1.
  Empresa().PreencheDadosEmpresaAberta("", false);

  const TDadosEmpresa d = Empresa().DadosEmpresa();
  EXPECT_EQ(d.Idpk, "1");
  EXPECT_EQ(d.RazaoSocial, "Loja Ação Ltda");
  EXPECT_EQ(d.Cidade, "São Paulo");
  EXPECT_EQ(d.Ibge, "3550308");
  EXPECT_EQ(d.AmbienteFiscal, 2);  // empty environment: homologation
  EXPECT_EQ(d.DispositivoIdpk, "9");
  EXPECT_EQ(abaMenu, "fechada");
  EXPECT_EQ(telaVenda, 1);

  // The device row: a negative id, marked for upload, the company-wide content, and for an operator
  // the cash register turned on.
  EXPECT_EQ(Scalar("select sip_idpk || ':' || sincronizacao || ':' || sip_dispositivo_sistema_integrado_idpk "
                   "from sistema_integrado_parametro where sip_dispositivo_idpk = 9"),
            "-1:1:5");
  EXPECT_EQ(Parametros().GetValueByProperty("controlar_caixa"), "S");
  EXPECT_EQ(Empresa().PermissoesUsuario().Perfil, perOperador);
  EXPECT_EQ(Empresa().PermissoesUsuario().Gerencial, tpBloqueado);
  EXPECT_EQ(Empresa().PermissoesUsuario().Nfce, tpParcial);
  EXPECT_EQ(Empresa().PermissoesUsuario().Autenticacao, tpBloqueado);
  EXPECT_TRUE(menu.Visivel("lyBtnControleCaixa"));
  EXPECT_TRUE(menu.caixaAcimaConfiguracao);
  EXPECT_FALSE(menu.Visivel("lyBtnGerencial"));
  EXPECT_TRUE(menu.Visivel("lyBtnVenda"));
  EXPECT_FALSE(menu.Visivel("lyBtnAcessarKorvessaWeb"));
  EXPECT_FALSE(menu.Visivel("lyBtnEtiquetas"));

  // Homologation reference 40 is below the local 118.
  EXPECT_EQ(Empresa().SequenciaFiscal().SerieFiscal, 3);
  EXPECT_EQ(Empresa().SequenciaFiscal().NumeroUltimaNfce, 118);
  EXPECT_EQ(Empresa().DadosEmpresaImpressao()["empresa_cidade"], "São Paulo");
  // The data module's query holds the printed header too.
  ASSERT_TRUE(DM().qrEmpresaImpressao.Active());
  EXPECT_EQ(DM().qrEmpresaImpressao.FieldByName("EMPRESA_CIDADE").AsString(), "São Paulo");

  // Same company again without a reload: nothing changes; with one, everything is read again.
  Exec("update empresa set emp_nome_razaosocial = 'Outra' where emp_idpk = 1");
  Empresa().PreencheDadosEmpresaAberta("1", false);
  EXPECT_EQ(Empresa().DadosEmpresa().RazaoSocial, "Loja Ação Ltda");
  Empresa().PreencheDadosEmpresaAberta("1", true);
  EXPECT_EQ(Empresa().DadosEmpresa().RazaoSocial, "Outra");
  // The forced reload has to find the row that the first opening created for device 9; a second
  // insert would make this 2.
  EXPECT_EQ(Scalar("select count(*) from sistema_integrado_parametro where sip_dispositivo_idpk = 9"), "1");
}

// A device settings row that does not read as JSON: the operator is told, and the program runs on the
// last good settings (those loaded already, the row's stored flattening, the server's copy of the
// company's row), never on empty ones; with nothing readable, on the defaults with the register
// controlled while one is open. The row is written again from what was used.
TEST_F(EmpresaDb, UnreadableSettingsAreReportedAndNeverLeaveTheProgramOnEmptySettings) {
  // Type 2 is not the operator type, whose opening turns the cash register on. The last case
  // depends on that, since it expects N.
  UserType(2, {{"upp_venda_venda", 1}});
  Empresa().PreencheDadosEmpresaAberta("", false);
  const std::string linha = Scalar("select sip_idpk from sistema_integrado_parametro where sip_dispositivo_idpk = 9");
  // Writes both forms of the settings directly to a row, past Parametros(), so the database
  // changes while the loaded settings stay as they were. The id arrives as text and may be
  // negative, as the device row's is.
  const auto gravar = [&](const std::string& id, const std::string& dados, const std::string& plana) {
    auto q = CriarQuery(&DM().conexaoEscrita, nullptr, "");
    q->SetSQL("update sistema_integrado_parametro set sip_dados = :d, dados_calculados = :p where sip_idpk = :id");
    q->ParamByName("d").SetValue(dados);
    q->ParamByName("p").SetValue(plana);
    q->ParamByName("id").SetValue(std::stoll(id));
    q->ExecSQL();
  };
  // Builds a readable document and its matching flattening in a local object, leaving the shared
  // settings alone. The timeout works as a fingerprint of the source: 12 is the device, 20 the
  // server's copy, and the 30 expected in the last cases is the default.
  const auto documento = [](const char* timeout) {
    TParametros p;
    p.LoadJsonArr(JsonParaTexto(p.SchemaPadrao()));
    p.UpdateJsonValue("controlar_caixa", "S");
    p.UpdateJsonValue("timeout_sefaz", timeout);
    return std::pair{p.GetJsonArr(), JsonParaTexto(MontarPropriedades(p.ArvoreAgrupada()))};
  };
  const auto [dispositivo, dispositivoPlana] = documento("12");
  const auto [servidor, servidorPlana] = documento("20");

  // Each case takes away one more source, so the table spells out the order of fallback: loaded
  // settings, the row's flattening, the company's row, the defaults. The last two cases differ
  // only in the open register, which turns controlar_caixa from N to S.
  struct Caso {
    const char* nome;
    bool carregado;     // the device's settings are loaded already
    bool planaLegivel;  // the row's flattening reads
    bool geralLegivel;  // the company's general row reads
    bool caixaAberto;
    // The part of the notice that names the source used, so the message is checked along with the
    // values.
    const char* fonte;
    const char* controlarCaixa;
    const char* timeoutSefaz;
  } casos[] = {
      {"loaded", true, false, false, false, "continua com as configurações que já estavam carregadas", "S", "12"},
      {"flattening", false, true, true, false, "últimas configurações válidas gravadas neste dispositivo", "S", "12"},
      {"server", false, false, true, false, "configurações da empresa recebidas do servidor", "S", "20"},
      {"defaults, register open", false, false, false, true, "configurações padrão", "S", "30"},
      {"defaults", false, false, false, false, "configurações padrão", "N", "30"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // The case before the last leaves an open register behind; without this delete the last one
    // would see S instead of N.
    Exec("delete from caixa");
    // Every case starts from a readable device row, so 12 is loaded first. That also repairs what
    // the previous case left in the row.
    gravar(linha, dispositivo, dispositivoPlana);
    // An unreadable general row is broken in both forms, a cut-off document and a flattening that
    // is not JSON, so neither can serve as a source.
    gravar("100", c.geralLegivel ? servidor : "[{\"type\": \"group\"", c.geralLegivel ? servidorPlana : "x");
    Empresa().PreencherParametros();
    ASSERT_EQ(Parametros().GetValueByProperty("timeout_sefaz"), "12");
    // Imitates a fresh start. Without emptying the shared settings, the 12 just loaded would
    // satisfy every case and the later sources would never be reached.
    if (!c.carregado) {
      Parametros().LoadJsonArr("");
      Parametros().LoadParams("");
    }
    if (c.caixaAberto)
      Exec("insert into caixa (cai_idpk, cai_empresa_idpk, cai_operador_idpk, cai_status, cai_data, cai_data_abertura) "
           "values ('-1', 1, 10, 1, current_date, current_timestamp)");
    // Only now does the device row break, after the good load above. In the flattening case its
    // second form stays readable and gives 12 again.
    gravar(linha, "não é JSON {", c.planaLegivel ? dispositivoPlana : "também não");

    std::vector<std::string> avisos;
    // The handler holds a reference to the local list, so it must be removed before the list goes
    // out of scope at the end of the case.
    DefinirExibidorToast([&](const std::string& t, const std::string&, const std::string&, int) { avisos.push_back(t); });
    Empresa().PreencherParametros();
    DefinirExibidorToast(nullptr);
    // Stops the test when the count is wrong, because the checks below index the first notice.
    ASSERT_EQ(avisos.size(), 1u);
    EXPECT_TRUE(avisos[0].starts_with("Não foi possível ler as configurações deste dispositivo")) << avisos[0];
    EXPECT_NE(avisos[0].find(c.fonte), std::string::npos) << avisos[0];
    EXPECT_EQ(Parametros().GetValueByProperty("controlar_caixa"), c.controlarCaixa);
    EXPECT_EQ(Parametros().GetValueByProperty("timeout_sefaz"), c.timeoutSefaz);
    // Whole settings: the settings screen can store them, and the row reads again, silently.
    EXPECT_FALSE(Parametros().GetJsonArr().empty());
    // The row has to hold a JSON array again, which shows that the settings in use were written
    // back over the broken text.
    EXPECT_TRUE(ParseJson(Scalar("select sip_dados from sistema_integrado_parametro where sip_idpk = " + linha)).is_array());
    DefinirExibidorToast([&](const std::string& t, const std::string&, const std::string&, int) { avisos.push_back(t); });
    Empresa().PreencherParametros();
    DefinirExibidorToast(nullptr);
    // The list still holds the notice of the first read, so staying at 1 means the second read of
    // the repaired row was silent.
    EXPECT_EQ(avisos.size(), 1u);
    EXPECT_EQ(Parametros().GetValueByProperty("controlar_caixa"), c.controlarCaixa);
  }
}

TEST_F(EmpresaDb, NoStoredPasswordLoadsNothing) {
  Exec("update usuario_logado set senha = null");
  // SetUp already loaded the user with a password, so memory must be refreshed for the null to
  // count.
  Usuario().PreencherDadosUsuarioAberto();
  Empresa().PreencheDadosEmpresaAberta("1", true);
  EXPECT_EQ(Empresa().DadosEmpresa().Idpk, "");
  // The one row left is the company-wide row 100: the opening stopped before creating a row for
  // the device, even with a forced reload.
  EXPECT_EQ(Count("sistema_integrado_parametro"), 1);
}

TEST_F(EmpresaDb, AFailedReadOfTheOpenUserReachesTheCallerAndShowsNoNotice) {
  int avisos = 0;
  // Starts from the installed hooks and adds one, so those set by the fixture stay in place.
  TEmpresaGanchos g = Empresa().GanchosInstalados();
  g.AvisoEmpresaNaoEncontrada = [&](const std::string&) { ++avisos; };
  Empresa().DefinirGanchos(g);
  // With the user still in memory the opening would not need the database; clearing it forces the
  // read that is meant to fail.
  Usuario().LimparUsuario();
  DM().conexaoLeitura.Disconnect();
  // A non-fatal check, so the reconnection below runs even when it fails; the connection is shared
  // with later tests.
  EXPECT_THROW(Empresa().PreencheDadosEmpresaAberta("", false), db::DbError);
  DM().conexaoLeitura.Connect();
  EXPECT_EQ(avisos, 0);
  EXPECT_EQ(Empresa().DadosEmpresa().Idpk, "");
}

TEST_F(EmpresaDb, PermissionsDecideTheSideMenu) {
  struct Case {
    int tipo;
    std::vector<std::pair<const char*, int>> cols;
    std::vector<const char*> shown, hidden;
    TPerfil perfil;
  };
  // Type 1 sees all the listed buttons although no permission column is set, so the administrator
  // does not depend on the columns. For the others a button follows its column: 1 and 2 both show
  // it, 0 or an unset column hides it. The web button is the exception and is shown for 0.
  const Case cases[] = {
      {1, {}, {"lyBtnVenda", "lyBtnConsultarPedidos", "lyBtnGerencial", "lyBtnAcessarKorvessaWeb", "lyBtnEtiquetas",
               "lyBtnCadastroProdutos"}, {}, perAdministrador},
      {6, {{"upp_venda_venda", 0}, {"upp_fiscal_nfce", 0}, {"upp_sistema_acesso", 0}},
       {"lyBtnAcessarKorvessaWeb"}, {"lyBtnVenda", "lyBtnConsultarVendas", "lyBtnConsultarPedidos",
                                     "lyBtnConsultarCupons", "lyBtnEtiquetas"}, perVendedor},
      {3, {{"upp_cadastro_produto", 1}, {"upp_financeiro_vale_credito", 2}},
       {"lyBtnEtiquetas", "lyBtnCadastroProdutos", "lyBtnValeCredito"}, {"lyBtnVenda"}, perComprador},
  };
  for (const auto& c : cases) {
    // Rows of the previous case go first, since each case writes its own under the same id 1.
    Exec("delete from usuario_tipo_permissao");
    Exec("delete from usuario_empresa");
    std::string cols = "upp_idpk, upp_empresa_idpk, upp_usuario_tipo_idpk", vals = "1, 1, " + std::to_string(c.tipo);
    for (const auto& [k, v] : c.cols) {
      cols += std::string(", ") + k;
      vals += ", " + std::to_string(v);
    }
    Exec("insert into usuario_tipo_permissao (" + cols + ") values (" + vals + ")");
    Exec("insert into usuario_empresa (use_idpk, use_usuario_idpk, use_empresa_idpk, use_usuario_tipo_idpk) values "
         "(1, 10, 1, " + std::to_string(c.tipo) + ")");
    // The forced reload is needed because company 1 is already open from the second case on, and a
    // plain call would keep the old permissions.
    Empresa().PreencheDadosEmpresaAberta("1", true);
    for (const char* e : c.shown) EXPECT_TRUE(menu.Visivel(e)) << c.tipo << " " << e;
    for (const char* e : c.hidden) EXPECT_FALSE(menu.Visivel(e)) << c.tipo << " " << e;
    EXPECT_EQ(Empresa().PermissoesUsuario().Perfil, c.perfil) << c.tipo;
  }
  // The menu still holds the last case, the buyer, who has the labels button but no sales button.
  EXPECT_TRUE(menu.etiquetasAbaixoProdutos);

  // A user without a link to the company reads every column as 0.
  Exec("delete from usuario_empresa");
  // Reloads only the permissions, without opening the company again. The profile stays as the
  // buyer's, while the columns fall to 0, which blocks Clientes but frees Autenticacao.
  Empresa().CarregarPermissoes();
  const TPermissoesUsuario p = Empresa().PermissoesUsuario();
  EXPECT_EQ(p.Perfil, perComprador);  // unchanged
  EXPECT_EQ(p.Clientes, tpBloqueado);
  EXPECT_EQ(p.Autenticacao, tpLiberado);
  EXPECT_FALSE(menu.Visivel("lyBtnEtiquetas"));
}

TEST_F(EmpresaDb, SaleBannerListAndStorage) {
  TBanner& b = Banner();
  b.CarregarUrlDB("1");
  EXPECT_EQ(b.PegarPrimeiraUrl(), "");
  // The middle entry has no url and is skipped when loading, so three stored entries become two
  // and index 1 is 3.png.
  Exec("insert into personalizacao (per_idpk, per_empresa_idpk, per_referencia, per_valor, metodo_sincronizacao) values "
       "('A', 1, 'KORVESSA_LOCAL_BANNER_VENDA', '[{\"url\":\"http://x/1.png\"},{\"outro\":1},{\"url\":\"http://x/3.png\"}]', 0)");
  b.CarregarUrlDB("1");
  ASSERT_EQ(b.PegarTodasUrl().size(), 2u);
  EXPECT_EQ(b.PegarTodasUrl()[1].Url, "http://x/3.png");
  // Addresses are matched without regard to case, and the new one is stored as given.
  b.AlterarUrl("HTTP://X/1.PNG", "http://x/novo.png");
  EXPECT_EQ(b.PegarPrimeiraUrl(), "http://x/novo.png");
  // Changing an address that is not in the list adds the new one, giving novo, 3 and 4. Adding 3
  // again and removing it once, in another case, must leave no copy of it: novo and 4 remain.
  b.AlterarUrl("http://x/ausente.png", "http://x/4.png");
  b.AdicionarUrl("http://x/3.png");
  b.RemoverUrl("http://X/3.png");
  ASSERT_EQ(b.PegarTodasUrl().size(), 2u);
  b.SalvarUrlBanco("1");  // server already had the row: an update
  // Two columns joined: method 2 for an update, then 1 for a row waiting to be sent.
  EXPECT_EQ(Scalar("select metodo_sincronizacao || sincronizacao from personalizacao"), "21");
  EXPECT_EQ(Scalar("select per_valor from personalizacao"), R"([{"url":"http://x/novo.png"},{"url":"http://x/4.png"}])");

  Exec("delete from personalizacao");
  b.LimparUrl();
  b.SalvarUrlBanco("1");
  // With no stored row the save inserts one: method 1, waiting flag 1 and an empty array, so
  // clearing the list is recorded as well.
  EXPECT_EQ(Scalar("select metodo_sincronizacao || sincronizacao || per_valor from personalizacao"), "11[]");
  EXPECT_EQ(Scalar("select char_length(per_idpk) from personalizacao"), "32");
  b.SalvarUrlBanco("1");  // still not sent: stays an insert
  EXPECT_EQ(Scalar("select metodo_sincronizacao from personalizacao"), "1");
}

namespace {

// Runs a local HTTP server on its own thread that plays both the identity service and the
// certificate host. A test sets status and answer before a call and reads the recorded request
// after it returns.
class ServicoIdentidade : public EmpresaDb {
 protected:
  // Routes are registered before listening starts, and the port has to be bound before Url() can
  // give a usable address. The wait for the running server keeps a quick test from calling, or
  // stopping, a server that is not up yet.
  void SetUp() override {
    EmpresaDb::SetUp();
    server_.Post("/v1/accounts:signInWithPassword", [this](const httplib::Request& req, httplib::Response& res) {
      lastBody = req.body;
      lastKey = req.get_param_value("key");
      res.status = status;
      res.set_content(answer, "application/json");
    });
    server_.Get("/cert.pfx", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("PFXDATA", "application/x-pkcs12");
    });
    server_.Get("/faltando.pfx", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    // Takes a port the system has free, so the tests do not depend on a fixed one; listening
    // blocks, hence the thread below.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    DefinirEnderecoBase(kEnderecoIdentidadePos, Url(""));
    DefinirEnderecoBase(kChaveIdentidadePos, "chave-teste");
    DefinirExibidorToast([this](const std::string& t, const std::string&, const std::string&, int) { toast = t; });
  }
  // The notice handler goes first because it points into this object. The server must stop before
  // the join, as the thread returns only when listening ends, and destroying an unjoined thread
  // would end the program.
  void TearDown() override {
    DefinirExibidorToast({});
    server_.stop();
    thread_.join();
    EmpresaDb::TearDown();
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  int status = 200;
  // Only the last notice is kept, so a test that expects silence has to clear toast first.
  std::string answer, lastBody, lastKey, toast;
};

}  // namespace

TEST_F(ServicoIdentidade, CardMachineSignIn) {
  Empresa().PreencherDadosMaquininhaPos("4", "31", "Pos@Loja.com", "s3nha");
  // The answer spells the address in lower case while the request sent it as typed, so the check
  // of EmailPos shows that the service's version replaces the typed one.
  answer = R"({"idToken":"ID1","refreshToken":"RF1","email":"pos@loja.com"})";
  EXPECT_TRUE(Empresa().AutenticarMaquinhaPos());
  TConfiguracoes c = Empresa().Configuracoes();
  EXPECT_TRUE(c.PosAtivo);
  EXPECT_EQ(c.TokenPos, "ID1");
  EXPECT_EQ(c.TokenRefreshPos, "RF1");
  EXPECT_EQ(c.EmailPos, "pos@loja.com");
  // The answer names no lifetime, and the token is then taken to last 3600 seconds; the 5 seconds
  // of tolerance cover the time the call takes.
  EXPECT_NEAR(QDateTime::currentDateTime().secsTo(c.TokenPosVencimento), 3600, 5);
  EXPECT_EQ(lastKey, "chave-teste");
  // Compared as parsed JSON, so the order of the keys in the body does not matter.
  EXPECT_EQ(ParseJson(lastBody), Json::parse(R"({"email":"Pos@Loja.com","password":"s3nha","returnSecureToken":true})"));

  // A server failure or a success without a token never signs the account in.
  status = 500;
  answer = R"({"erro":"interno"})";
  EXPECT_FALSE(Empresa().AutenticarMaquinhaPos());
  // The sign-in above left PosAtivo true, so this shows that a failure switches it off and does
  // not merely leave it alone.
  EXPECT_FALSE(Empresa().Configuracoes().PosAtivo);
  EXPECT_EQ(toast, "Erro ao autenticar a maquininha POS!\r\n500 - {\"erro\":\"interno\"}");
  status = 200;
  answer = R"({"email":"pos@loja.com"})";
  EXPECT_FALSE(Empresa().AutenticarMaquinhaPos());
  status = 401;
  answer = "negado";
  EXPECT_FALSE(Empresa().AutenticarMaquinhaPos());
  EXPECT_EQ(toast, "Erro ao autenticar a maquininha POS!\r\n401 - negado");
  // No answer at all (nothing listens there): signed out, without a message.
  toast.clear();
  DefinirEnderecoBase(kEnderecoIdentidadePos, "http://127.0.0.1:9");
  EXPECT_FALSE(Empresa().AutenticarMaquinhaPos());
  EXPECT_EQ(toast, "");
  DefinirEnderecoBase(kEnderecoIdentidadePos, Url(""));

  // The configuration is shared by the whole program, so this also keeps the test account out of
  // later tests. The three fields are joined below because the result is empty only if each of
  // them is.
  Empresa().LimparDadosMaquininhaPos();
  c = Empresa().Configuracoes();
  EXPECT_EQ(c.BancoPosIdpk + c.EmailPos + c.TokenPos, "");
}

TEST_F(ServicoIdentidade, CertificateCopyIsFetchedOnlyWhenNew) {
  // The fiscal module's check, standing in: only the served certificate's bytes open.
  const auto abre = [](const std::string& arquivo, const std::string&) { return LerArquivoTexto(arquivo) == "PFXDATA"; };
  Exec("update empresa set emp_certificado = '" + Url("/cert.pfx") + "' where emp_idpk = 1");
  // True means a new copy was fetched and opened by the given check; a copy that is already
  // current gives false, just as a failure does.
  EXPECT_TRUE(Empresa().BaixarCertificadoDigital("1", abre));
  const std::string path = Scalar("select emp_certificado_atual_caminho from empresa");
  EXPECT_EQ(path, PegarDiretorioAplicacao() + "Certificado/CertificadoDigital_1.pfx");
  EXPECT_EQ(LerArquivoTexto(path), "PFXDATA");
  // Only the owner may read or write the file, since a PFX normally carries the private key.
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_FALSE(Empresa().BaixarCertificadoDigital("1", abre));  // current copy present

  // A changed address makes the stored copy outdated and forces a download, which fails here with
  // 404. The recorded address must stay the old one, or the failed file would pass for the current
  // copy.
  Exec("update empresa set emp_certificado = '" + Url("/faltando.pfx") + "' where emp_idpk = 1");
  EXPECT_FALSE(Empresa().BaixarCertificadoDigital("1", abre));
  EXPECT_EQ(Scalar("select emp_certificado_atual from empresa"), Url("/cert.pfx"));  // nothing recorded
  // Searching backwards from position 0 can match only at the start, so this checks the beginning
  // of the message and leaves its ending open.
  EXPECT_EQ(toast.rfind("Erro ao baixar o arquivo: ", 0), 0u);

  // A bare file name is no address to download from, so the answer is false.
  Exec("update empresa set emp_certificado = 'certificado.pfx' where emp_idpk = 1");
  EXPECT_FALSE(Empresa().BaixarCertificadoDigital("1", abre));
}

TEST_F(ServicoIdentidade, DeviceConfigurationWithoutConfigRow) {
  Exec("delete from config");
  Exec("insert into personalizacao (per_idpk, per_empresa_idpk, per_referencia, per_valor) values "
       "('B', 1, 'KORVESSA_LOCAL_PRODUTO_PRECO_ZERADO', '{\"valor\":\"N\"}')");
  // The account of type P is the one the configuration is expected to pick up, as 77.
  Exec("insert into financeiro_conta (fco_idpk, fco_empresa_idpk, fco_tipo) values (77, 1, 'P')");
  Empresa().PreencheDadosEmpresaAberta("1", true);
  const TConfiguracoes c = Empresa().Configuracoes();
  EXPECT_EQ(c.BancoPosIdpk, "");
  EXPECT_FALSE(c.UsarDadosEmpresaImpressao);
  EXPECT_FALSE(c.BannerVendaAberto);
  EXPECT_FALSE(c.ExibirProdutosPrecoZero);
  EXPECT_EQ(c.ContaZiridovIdpk, "77");
  EXPECT_EQ(c.CaminhoSistema, PegarDiretorioAplicacao());
  // Opening the company must leave a PDF folder in place. The path is joined without a slash, so
  // CaminhoSistema has to end with one.
  EXPECT_TRUE(QFile::exists(QString::fromStdString(c.CaminhoSistema + "PDF")));
  EXPECT_EQ(lastBody, "");  // no card machine configured: no sign-in
}
