// Tables of the local database: the device's own settings, the signed-in user, the print header,
// the program version, the error log, the server's deletions, personal values and the settings set.
#include "core/db/schema_data_groups.h"

namespace kv::db::schema_data {

std::vector<TableDef> DeviceAndLogTables() {
  std::vector<TableDef> t;

  // config: the device-local settings of this installation: Bluetooth printer use and name, printer
  // communication type, default cash account, default card machine, the side menu's default state,
  // whether the sale banner starts open, whether printouts use the printing company data, and the
  // time of the last synchronisation.
  t.push_back({"config",
    {
      {"codigo", "INTEGER"},
      {"empresa_idpk", "INTEGER"},
      {"usar_impressora_bluetooth", "VARCHAR(1)"},
      {"impressora_bluetooth", "VARCHAR(25)"},
      {"impressora_tipo_comunicacao", "INTEGER"},
      {"conta_caixa_padrao_idpk", "INTEGER"},
      {"banco_pos_padrao_idpk", "INTEGER"},
      {"aba_menu_padrao", "VARCHAR(10)", false, "'aberta'"},
      {"banner_venda_aberto", "VARCHAR(1)", false, "'N'"},
      {"usar_dados_empresa_impressao", "INTEGER", false, "0"},
      {"data_ultima_sincronizacao", "TIMESTAMP"},
    },
    {"codigo"},
    {}});

  // usuario_logado: the user signed in on this device, with the open company, the server token and
  // two state flags.
  t.push_back({"usuario_logado",
    {
      {"usuario_idpk", "INTEGER", true},
      {"nome", "VARCHAR(60)"},
      {"email", "VARCHAR(80)"},
      {"senha", "VARCHAR(50)"},
      {"empresa_aberta_idpk", "INTEGER"},
      {"sistema_idpk", "INTEGER"},
      {"token_auth", "VARCHAR(2000)"},
      {"autenticado", "INTEGER", false, "0"},
      {"aberto", "INTEGER", false, "0"},
    },
    {"usuario_idpk"},
    {}});

  // empresa_impressao: an alternative company header for printouts, one row per company, used
  // instead of the company's own data when the open company's configuration asks for it.
  t.push_back({"empresa_impressao",
    {
      {"empresa_idpk", "INTEGER", true},
      {"emi_nome_fantasia", "VARCHAR(100)"},
      {"emi_nome_razaosocial", "VARCHAR(100)"},
      {"emi_cnpj_cpf", "VARCHAR(14)"},
      {"emi_ie_rg", "VARCHAR(25)"},
      {"emi_logradouro", "VARCHAR(100)"},
      {"emi_logradouro_numero", "VARCHAR(10)"},
      {"emi_bairro", "VARCHAR(30)"},
      {"emi_complemento", "VARCHAR(80)"},
      {"emi_telefone", "VARCHAR(20)"},
      {"emi_email", "VARCHAR(200)"},
      {"emi_cidade", "VARCHAR(100)"},
      {"emi_uf", "VARCHAR(2)"},
      {"emi_cep", "VARCHAR(8)"},
    },
    {"empresa_idpk"},
    {}});

  // versao_app: the version of the program that last prepared this database: one row, the version
  // as decimal digits without dots.
  t.push_back({"versao_app",
    {
      {"versao_bd", "VARCHAR(10)"},
      {"ultima_alteracao", "TIMESTAMP"},
    },
    {},
    {}});

  // erro: the exception and synchronisation-error log.
  t.push_back({"erro",
    {
      {"sincronizacao", "INTEGER", true, "1"},
      {"idpk", "VARCHAR(32)", true},
      {"err_origem", "INTEGER", true, "3"},
      {"err_conteudo", "BLOB SUB_TYPE TEXT"},
      {"err_ultima_alteracao", "TIMESTAMP"},
    },
    {"idpk"},
    {}});

  // exclusao: deletions announced by the server: the table and the key of each deleted record.
  t.push_back({"exclusao",
    {
      {"exc_idpk", "INTEGER", true},
      {"exc_empresa_idpk", "INTEGER", true},
      {"exc_tabela", "VARCHAR(60)", true},
      {"exc_chave", "INTEGER", true},
      {"exc_evento_data_hora", "TIMESTAMP"},
    },
    {"exc_idpk"},
    {CompanyReference("fk_exclusao_empresa1", "exc_empresa_idpk")}});

  // personalizacao: keyed values per company and user (for example the sale banner addresses).
  t.push_back({"personalizacao",
    {
      {"sincronizacao", "INTEGER", true, "0"},
      {"erro_sincronizacao", "BLOB SUB_TYPE TEXT"},
      {"metodo_sincronizacao", "INTEGER", true, "0"},
      {"per_idpk", "VARCHAR(32)", true},
      {"per_empresa_idpk", "INTEGER", true},
      {"per_usuario_idpk", "INTEGER"},
      {"per_data_insercao", "TIMESTAMP"},
      {"per_referencia", "VARCHAR(50)", true},
      {"per_valor", "VARCHAR(5000)"},
      {"per_ultima_alteracao", "TIMESTAMP"},
    },
    {"per_idpk"},
    {CompanyReference("fk_personalizacao_empresa1", "per_empresa_idpk")}});

  // sistema_integrado_parametro: the settings set of a company, optionally per device, as JSON text
  // in sip_dados.
  t.push_back({"sistema_integrado_parametro",
    {
      {"sincronizacao", "INTEGER", false, "0"},
      {"erro_sincronizacao", "BLOB SUB_TYPE TEXT"},
      {"dados_calculados", "BLOB SUB_TYPE TEXT"},
      {"sip_idpk", "INTEGER", true},
      {"sip_empresa_idpk", "INTEGER", true},
      {"sip_dispositivo_sistema_integrado_idpk", "INTEGER", true},
      {"sip_dispositivo_idpk", "INTEGER"},
      {"sip_dados", "BLOB SUB_TYPE TEXT"},
      {"sip_ultima_alteracao", "TIMESTAMP"},
    },
    {"sip_idpk"},
    {CompanyReference("fk_sistema_integrado_parametro_empresa1", "sip_empresa_idpk")}});
  return t;
}

}  // namespace kv::db::schema_data
