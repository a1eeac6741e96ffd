// Tables of the local database: the system record, companies, places, people with their customer
// data, and users.
#include "core/db/schema_data_groups.h"

namespace kv::db::schema_data {

// Builds, in memory, the descriptions of one group of tables and hands them to the caller as a new
// vector; no database is touched here. Each entry gives a table's name, its columns, the columns
// of its primary key and its foreign keys, and entries keep the order in which they are pushed.
// The foreign keys declared here come from CompanyReference and lead to empresa; other links, such
// as cli_pessoa_idpk to a person, are plain integer columns without a constraint. The triggers on
// cliente and pessoa name columns of cliente, pessoa and cliente_ordem inside their SQL text, so
// renaming one here means changing that text too.
std::vector<TableDef> CompanyPeopleAndUserTables() {
  // Entries are filled by position, so a column with a default must also spell out its notNull
  // flag: {"sincronizacao", "INTEGER", false, "0"} is nullable with default 0, while
  // {"use_status", "VARCHAR(1)", true, "'A'"} is required. A text default carries its own SQL
  // quotes inside the C++ string, a number does not. Position in this vector does not put a
  // referenced table first: sistema refers to empresa, which is pushed two entries later. An empty
  // last list means no foreign key is declared, even where the table has a company column, as in
  // usuario_empresa and cliente_ordem.
  std::vector<TableDef> t;

  // sistema: the system record: name, contact, logos, web addresses, integration modes for bank
  // slip, PIX and card, digital account and legal texts.
  t.push_back({"sistema",
    {
      {"sis_idpk", "INTEGER", true},
      {"sis_empresa_idpk", "INTEGER"},
      {"sis_nome_sistema", "VARCHAR(45)", true},
      {"sis_responsavel", "VARCHAR(100)"},
      {"sis_email", "VARCHAR(100)", true, "'me'"},
      {"sis_telefone", "VARCHAR(14)"},
      {"sis_copyright", "VARCHAR(100)"},
      {"sis_empresa", "VARCHAR(60)"},
      {"sis_cnpjcpf", "VARCHAR(14)"},
      {"sis_cidade", "VARCHAR(60)"},
      {"sis_observacoes", "VARCHAR(45)"},
      {"sis_ultima_alteracao", "TIMESTAMP"},
      {"sis_excluido", "INTEGER", true, "0"},
      {"sis_logotipo", "VARCHAR(500)"},
      {"sis_logo_svg", "VARCHAR(500)"},
      {"sis_banner_fundo", "VARCHAR(200)"},
      {"sis_facebook", "VARCHAR(200)"},
      {"sis_instagram", "VARCHAR(200)"},
      {"sis_youtube", "VARCHAR(200)"},
      {"sis_base_url", "VARCHAR(200)", true},
      {"sis_integracao_boleto", "VARCHAR(1)", true, "'A'"},
      {"sis_integracao_pix", "VARCHAR(1)", true, "'M'"},
      {"sis_integracao_cartao", "VARCHAR(1)", true, "'M'"},
      {"sis_documentacao_api", "VARCHAR(200)"},
      {"sis_icone", "VARCHAR(500)"},
      {"sis_titulo", "VARCHAR(45)"},
      {"sis_landing_page", "VARCHAR(200)"},
      {"sis_representante_padrao", "INTEGER"},
      {"sis_sistema_tipo_uso_padrao", "VARCHAR(1)", false, "'C'"},
      {"sis_conta_digital", "VARCHAR(45)", true, "'Ziridov'"},
      {"sis_termos_de_uso", "VARCHAR(200)"},
      {"sis_politica_de_privacidade", "VARCHAR(200)"},
    },
    {"sis_idpk"},
    {CompanyReference("fk_sistema_empresa1", "sis_empresa_idpk")}});

  // aplicativo: applications registered for a system: type, name, package identifier,
  // push-notification key and address.
  t.push_back({"aplicativo",
    {
      {"apl_idpk", "INTEGER", true},
      {"apl_sistema_idpk", "INTEGER", true},
      {"apl_tipo", "VARCHAR(1)", true, "'A'"},
      {"apl_nome", "VARCHAR(50)"},
      {"apl_data", "TIMESTAMP"},
      {"apl_package", "VARCHAR(120)", true},
      {"apl_firebase_gcm_api_key", "VARCHAR(250)"},
      {"apl_url", "VARCHAR(300)"},
    },
    {"apl_idpk"},
    {}});

  // empresa: companies (the shops that use the program): identification, address, accountant, tax
  // settings, certificate and CSC, finance rates and codes.
  t.push_back({"empresa",
    {
      {"sincronizacao_certificado", "INTEGER", false, "0"},
      {"sincronizacao_certificado_csc", "INTEGER", false, "0"},
      {"emp_idpk", "INTEGER", true},
      {"emp_sistema_idpk", "INTEGER", true},
      {"emp_representante_idpk", "INTEGER"},
      {"emp_empresa_representante_idpk", "INTEGER"},
      {"emp_financeiro_categoria_venda_idpk", "INTEGER"},
      {"emp_cidade_idpk", "INTEGER"},
      {"emp_crt_idpk", "INTEGER"},
      {"emp_ramoatividade_idpk", "INTEGER"},
      {"emp_plano_idpk", "INTEGER"},
      {"emp_sistema_tipo_uso", "VARCHAR(1)", true, "'C'"},
      {"emp_usafiliais", "INTEGER", false, "2"},
      {"emp_microempresa", "INTEGER", false, "1"},
      {"emp_responsavel", "VARCHAR(50)"},
      {"emp_data_nascimento_abertura", "DATE"},
      {"emp_rntrc", "VARCHAR(20)"},
      {"emp_codigoseapi", "INTEGER"},
      {"emp_cpf_responsavelsiga", "VARCHAR(11)"},
      {"emp_contador_cpf", "VARCHAR(11)"},
      {"emp_contador_nome", "VARCHAR(60)"},
      {"emp_contador_razaosocial", "VARCHAR(100)"},
      {"emp_contador_cnpj", "VARCHAR(14)"},
      {"emp_contador_ibge", "VARCHAR(7)"},
      {"emp_contador_cidade", "VARCHAR(30)"},
      {"emp_contador_uf", "VARCHAR(2)"},
      {"emp_contador_crc", "VARCHAR(15)"},
      {"emp_contador_cep", "VARCHAR(8)"},
      {"emp_contador_cidade_idpk", "INTEGER"},
      {"emp_contador_logradouro", "VARCHAR(60)"},
      {"emp_contador_numero", "VARCHAR(5)"},
      {"emp_contador_complemento", "VARCHAR(45)"},
      {"emp_contador_bairro", "VARCHAR(30)"},
      {"emp_contador_fone", "VARCHAR(14)"},
      {"emp_contador_email", "VARCHAR(60)"},
      {"emp_imposto_permitecredito", "INTEGER", false, "1"},
      {"emp_imposto_icmscredito", "DECIMAL(5,2)", false, "0"},
      {"emp_imposto_funrural_aliquota", "DECIMAL(15,2)"},
      {"emp_imposto_funrural_descontar", "INTEGER", false, "2"},
      {"emp_observacoes", "VARCHAR(255)"},
      {"emp_ultima_alteracao", "TIMESTAMP"},
      {"emp_tipo_pessoa", "CHAR(1)", true, "'J'"},
      {"emp_nome_razaosocial", "VARCHAR(100)"},
      {"emp_nome_fantasia", "VARCHAR(100)"},
      {"emp_cnpj_cpf", "VARCHAR(14)"},
      {"emp_ie_rg", "VARCHAR(25)"},
      {"emp_ie_rg_indicador", "INTEGER", false, "1"},
      {"emp_im", "VARCHAR(15)"},
      {"emp_rg_orgao", "VARCHAR(5)"},
      {"emp_rg_estado", "VARCHAR(2)"},
      {"emp_rg_emissao", "DATE"},
      {"emp_cnae", "VARCHAR(10)"},
      {"emp_logotipo_dataenvio", "TIMESTAMP"},
      {"emp_logotipo_foto", "VARCHAR(255)"},
      {"emp_doc_estrangeiro", "VARCHAR(25)"},
      {"emp_logradouro", "VARCHAR(100)"},
      {"emp_logradouro_numero", "VARCHAR(10)"},
      {"emp_bairro", "VARCHAR(30)"},
      {"emp_complemento", "VARCHAR(80)"},
      {"emp_telefone_principal", "VARCHAR(20)"},
      {"emp_telefone_secundario", "VARCHAR(20)"},
      {"emp_email", "VARCHAR(200)"},
      {"emp_certificado_dataenvio", "TIMESTAMP"},
      {"emp_certificado", "BLOB SUB_TYPE TEXT"},
      {"emp_certificado_atual", "VARCHAR(255)"},
      {"emp_certificado_atual_caminho", "VARCHAR(2000)"},
      {"emp_certificado_senha", "VARCHAR(30)"},
      {"emp_certificado_validade", "DATE"},
      {"emp_certificado_csc", "VARCHAR(100)"},
      {"emp_certificado_csc_id", "VARCHAR(100)"},
      {"emp_captacao", "VARCHAR(100)"},
      {"emp_cep", "VARCHAR(8)"},
      {"emp_financeiro_juros_mes", "DECIMAL(15,2)", true, "1.0"},
      {"emp_financeiro_multa", "DECIMAL(15,2)", true, "1.0"},
      {"emp_financeiro_carencia_dias", "INTEGER", false, "0"},
      {"emp_financeiro_sabado", "INTEGER", false, "1"},
      {"emp_financeiro_domingo", "INTEGER", false, "0"},
      {"emp_financeiro_feriado", "INTEGER", false, "0"},
      {"emp_fiscal_ambiente", "INTEGER", false, "2"},
      {"emp_fiscal_tipo_emissao", "INTEGER", false, "1"},
      {"emp_fiscal_uf_emissao", "VARCHAR(2)"},
      {"emp_iest", "VARCHAR(14)"},
      {"emp_chave_cadastro", "VARCHAR(100)"},
      {"emp_webhook_padrao", "VARCHAR(300)"},
      {"emp_webhook_token", "VARCHAR(100)"},
      {"emp_notificacao", "INTEGER", true, "1"},
      {"emp_fintech_extrato_temporario", "INTEGER", true, "2"},
    },
    {"emp_idpk"},
    {}});

  // empresa_slug: the web identity of a company: colour, slug and the switches of its online
  // catalogue, customer lookup and customer billing.
  t.push_back({"empresa_slug",
    {
      {"ems_empresa_idpk", "INTEGER", true},
      {"ems_sistema_idpk", "INTEGER", true},
      {"ems_cor_padrao", "VARCHAR(7)"},
      {"ems_slug", "VARCHAR(100)"},
      {"ems_catalogo_ativo", "VARCHAR(1)"},
      {"ems_consulta_cliente_ativa", "VARCHAR(1)"},
      {"ems_cliente_cobranca_ativa", "VARCHAR(1)"},
    },
    {"ems_empresa_idpk"},
    {CompanyReference("fk_empresa_slug_empresa1", "ems_empresa_idpk")}});

  // empresa_ramo_atividade: lines of business.
  t.push_back({"empresa_ramo_atividade",
    {
      {"era_idpk", "INTEGER", true},
      {"era_ramointerno", "INTEGER", true},
      {"era_tipo", "VARCHAR(45)"},
    },
    {"era_idpk"},
    {}});

  // cidade: cities: name, state, IBGE code, country and time-zone offset.
  t.push_back({"cidade",
    {
      {"cid_idpk", "INTEGER", true},
      {"cid_cidade", "VARCHAR(100)"},
      {"cid_uf", "VARCHAR(2)"},
      {"cid_ibge", "VARCHAR(10)"},
      {"cid_pais_idpk", "INTEGER", true},
      {"cid_timezone", "VARCHAR(6)"},
    },
    {"cid_idpk"},
    {}});

  // pais: countries.
  t.push_back({"pais",
    {
      {"pai_idpk", "INTEGER", true},
      {"pai_descricao", "VARCHAR(100)"},
    },
    {"pai_idpk"},
    {}});

  // pessoa: persons and legal entities (the identity data of customers).
  t.push_back({"pessoa",
    {
      {"pes_idpk", "INTEGER", true},
      {"pes_empresa_idpk", "INTEGER", true},
      {"pes_tipo_pessoa", "CHAR(1)", false, "'F'"},
      {"pes_nome_razaosocial", "VARCHAR(100)", true},
      {"pes_nome_fantasia", "VARCHAR(100)"},
      {"pes_cnpj_cpf", "VARCHAR(14)"},
      {"pes_ie_rg", "VARCHAR(25)"},
      {"pes_im", "VARCHAR(15)"},
      {"pes_crt", "INTEGER"},
      {"pes_rg_orgao", "VARCHAR(5)"},
      {"pes_rg_estado", "VARCHAR(2)"},
      {"pes_rg_emissao", "DATE"},
      {"pes_responsavel", "VARCHAR(45)"},
      {"pes_cnh", "VARCHAR(15)"},
      {"pes_cnh_validade", "DATE"},
      {"pes_data_nascimento_abertura", "DATE"},
      {"pes_doc_estrangeiro", "VARCHAR(25)"},
      {"pes_filiacao", "VARCHAR(60)"},
      {"pes_estado_civil", "VARCHAR(15)"},
      {"pes_conjuge", "VARCHAR(60)"},
      {"pes_sexo", "CHAR(1)"},
      {"pes_observacoes", "VARCHAR(255)"},
      {"pes_cnae", "VARCHAR(10)"},
      {"pes_cnae_codigo", "VARCHAR(15)"},
      {"pes_cnae_descricao", "VARCHAR(200)"},
      {"pes_ultima_alteracao", "TIMESTAMP"},
    },
    {"pes_idpk"},
    {CompanyReference("fk_pessoa_empresa1", "pes_empresa_idpk")}});

  // cliente: customers: the customer role of a person, with region, price table, credit limit and
  // fiscal profile.
  t.push_back({"cliente",
    {
      {"sincronizacao", "INTEGER", false, "0"},
      {"erro_sincronizacao", "BLOB SUB_TYPE TEXT"},
      {"cli_idpk", "INTEGER"},
      {"cli_empresa_idpk", "INTEGER", true},
      {"cli_pessoa_idpk", "INTEGER", true},
      {"cli_clienteregiao_idpk", "INTEGER"},
      {"cli_clienteloja_idpk", "INTEGER"},
      {"cli_ramos_atividade_idpk", "INTEGER"},
      {"cli_ramos_atividade", "VARCHAR(45)"},
      {"cli_transportador_idpk", "INTEGER"},
      {"cli_transportador", "VARCHAR(100)"},
      {"cli_tabela_preco_idpk", "INTEGER"},
      {"cli_tabela_preco", "VARCHAR(50)"},
      {"cli_codigoindividual", "INTEGER"},
      {"cli_codigo_auxiliar", "VARCHAR(20)"},
      {"cli_indicadorie", "INTEGER"},
      {"cli_consumidorfinal", "INTEGER", false, "0"},
      {"cli_profissao", "VARCHAR(45)"},
      {"cli_empresa_trabalho", "VARCHAR(45)"},
      {"cli_renda", "NUMERIC(15,2)", false, "0"},
      {"cli_limite", "NUMERIC(15,2)", false, "0"},
      {"cli_referencia1", "VARCHAR(45)"},
      {"cli_referencia2", "VARCHAR(45)"},
      {"cli_status", "INTEGER", false, "0"},
      {"cli_moradia", "INTEGER", false, "0"},
      {"cli_situacaocadastro", "INTEGER", false, "0"},
      {"cli_datacadastro", "DATE"},
      {"cli_dataultimacompra", "DATE"},
      {"cli_fiscal_perfil", "INTEGER", false, "0"},
      {"cli_isuf_codigo", "VARCHAR(10)"},
      {"cli_nota_fiscal_infadic", "VARCHAR(500)"},
      {"cli_ultima_alteracao", "TIMESTAMP"},
    },
    {"cli_idpk"},
    {CompanyReference("fk_cliente_empresa1", "cli_empresa_idpk")}});

  // cliente_regiao: customer regions.
  t.push_back({"cliente_regiao",
    {
      {"clr_idpk", "INTEGER", true},
      {"clr_empresa_idpk", "INTEGER", true},
      {"clr_descricao", "VARCHAR(45)", true},
      {"clr_usartabelapreco", "INTEGER"},
      {"clr_ultima_alteracao", "TIMESTAMP"},
    },
    {"clr_idpk"},
    {CompanyReference("fk_cliente_regiao_empresa1", "clr_empresa_idpk")}});

  // cliente_usuario: which users serve which customers.
  t.push_back({"cliente_usuario",
    {
      {"clu_empresa_idpk", "INTEGER", true},
      {"clu_cliente_idpk", "INTEGER", true},
      {"clu_usuario_idpk", "INTEGER", true},
      {"clu_usuario", "VARCHAR(60)"},
    },
    {"clu_cliente_idpk", "clu_usuario_idpk"},
    {CompanyReference("fk_cliente_usuario_empresa1", "clu_empresa_idpk")}});

  // cliente_ordem: each customer's place in the customer list's orders, kept by the triggers on
  // cliente and pessoa (see SchemaTriggers) in the transaction that writes them, so that a page of the
  // list walks an index instead of sorting every customer with his person: the company, the upload
  // state as an ascending rank (sincronizacao negated, a customer without one after all the others,
  // as "sincronizacao desc" sorts them) and the person's name (null for a customer whose person is
  // missing, as the list's outer join gives it). The person's id is kept too, so that the trigger on
  // pessoa finds its customers' rows here and never reads cliente, whose trigger reads pessoa (two
  // tables that name each other could never be dropped).
  t.push_back({"cliente_ordem",
    {
      {"clo_cliente_idpk", "INTEGER", true},
      {"clo_empresa_idpk", "INTEGER", true},
      {"clo_pessoa_idpk", "INTEGER"},
      {"clo_sincronizacao_ordem", "BIGINT", true},
      {"clo_nome", "VARCHAR(100)"},
    },
    {"clo_cliente_idpk"},
    {}});

  // email: e-mail addresses of persons, with their purposes.
  t.push_back({"email",
    {
      {"ema_idpk", "INTEGER", true},
      {"ema_empresa_idpk", "INTEGER", true},
      {"ema_pessoa_idpk", "INTEGER", true},
      {"ema_descricao", "VARCHAR(45)"},
      {"ema_email", "VARCHAR(80)", true},
      {"ema_principal", "INTEGER", false, "0"},
      {"ema_geral", "INTEGER", false, "1"},
      {"ema_comercial", "INTEGER", false, "0"},
      {"ema_financeiro", "INTEGER", false, "0"},
      {"ema_documentos_fiscais", "INTEGER", false, "0"},
      {"ema_ultima_alteracao", "TIMESTAMP"},
    },
    {"ema_idpk"},
    {CompanyReference("fk_email_empresa1", "ema_empresa_idpk")}});

  // endereco: addresses of persons, with their purposes.
  t.push_back({"endereco",
    {
      {"end_idpk", "INTEGER", true},
      {"end_empresa_idpk", "INTEGER", true},
      {"end_pessoa_idpk", "INTEGER", true},
      {"end_cidade_idpk", "INTEGER"},
      {"end_pais_idpk", "INTEGER"},
      {"end_pais", "VARCHAR(100)"},
      {"end_descricao", "VARCHAR(45)"},
      {"end_logradouro", "VARCHAR(60)", true},
      {"end_numero", "VARCHAR(10)"},
      {"end_complemento", "VARCHAR(45)"},
      {"end_bairro", "VARCHAR(30)"},
      {"end_cep", "VARCHAR(8)"},
      {"end_principal", "INTEGER", false, "0"},
      {"end_tipogeral", "INTEGER", false, "1"},
      {"end_tipoentrega", "INTEGER", false, "0"},
      {"end_tipocorrespondencia", "INTEGER", false, "0"},
      {"end_ultima_alteracao", "TIMESTAMP"},
    },
    {"end_idpk"},
    {CompanyReference("fk_endereco_empresa1", "end_empresa_idpk")}});

  // telefone: telephone numbers of persons.
  t.push_back({"telefone",
    {
      {"tel_idpk", "INTEGER", true},
      {"tel_empresa_idpk", "INTEGER", true},
      {"tel_pessoa_idpk", "INTEGER", true},
      {"tel_descricao", "VARCHAR(45)"},
      {"tel_telefone", "VARCHAR(14)", true},
      {"tel_principal", "INTEGER", true, "0"},
      {"tel_ultima_alteracao", "TIMESTAMP"},
    },
    {"tel_idpk"},
    {CompanyReference("fk_telefone_empresa1", "tel_empresa_idpk")}});

  // usuario: users of the system.
  t.push_back({"usuario",
    {
      {"usu_idpk", "INTEGER", true},
      {"usu_sistema_idpk", "INTEGER", true, "0"},
      {"usu_representante_idpk", "INTEGER"},
      {"usu_nome", "VARCHAR(60)", true},
      {"usu_email", "VARCHAR(80)"},
      {"usu_senha", "VARCHAR(50)"},
      {"usu_imagem_perfil", "VARCHAR(200)"},
      {"usu_ultima_alteracao", "TIMESTAMP"},
      {"usu_renovar_senha", "INTEGER", true, "0"},
      {"usu_renovar_senha_expiracao", "TIMESTAMP"},
      {"usu_renovar_senha_token", "VARCHAR(20)"},
      {"caminho_imagem_local", "VARCHAR(200)"},
    },
    {"usu_idpk"},
    {}});

  // usuario_empresa: the companies a user works for, with user type, commission, status, price
  // table and the default company.
  t.push_back({"usuario_empresa",
    {
      {"use_idpk", "INTEGER", true},
      {"use_usuario_idpk", "INTEGER", true},
      {"use_empresa_idpk", "INTEGER", true},
      {"use_usuario_tipo_idpk", "INTEGER"},
      {"use_comissao", "DECIMAL(15,2)", false, "0"},
      {"use_status", "VARCHAR(1)", true, "'A'"},
      {"use_ultima_alteracao", "TIMESTAMP"},
      {"use_tabela_preco_idpk", "INTEGER"},
      {"padrao", "VARCHAR(1)", true, "'N'"},
    },
    {"use_idpk"},
    {}});

  // usuario_tipo_permissao: the permissions of a user type in a company: one integer switch per
  // area of the system.
  t.push_back({"usuario_tipo_permissao",
    {
      {"upp_idpk", "INTEGER", true},
      {"upp_empresa_idpk", "INTEGER", true},
      {"upp_usuario_tipo_idpk", "INTEGER", true},
      {"upp_cadastro_cliente", "INTEGER", false, "0"},
      {"upp_cadastro_produto", "INTEGER", false, "0"},
      {"upp_cadastro_fornecedor", "INTEGER", false, "0"},
      {"upp_cadastro_transportadora", "INTEGER", false, "0"},
      {"upp_estoque_estoque", "INTEGER", false, "0"},
      {"upp_venda_venda", "INTEGER", false, "0"},
      {"upp_venda_romaneio", "INTEGER", false, "0"},
      {"upp_venda_contrato", "INTEGER", false, "0"},
      {"upp_venda_venda_externa", "INTEGER", false, "0"},
      {"upp_venda_atendimento", "INTEGER", false, "0"},
      {"upp_venda_comissao", "INTEGER", false, "0"},
      {"upp_fiscal_nfe", "INTEGER", false, "0"},
      {"upp_fiscal_nfce", "INTEGER", false, "0"},
      {"upp_fiscal_mdfe", "INTEGER", false, "0"},
      {"upp_fiscal_regras", "INTEGER", false, "0"},
      {"upp_fiscal_buscador_notas", "INTEGER", false, "0"},
      {"upp_compra_compra", "INTEGER", false, "0"},
      {"upp_notificacao_notificacao", "INTEGER", false, "0"},
      {"upp_financeiro_movimentacao", "INTEGER", false, "0"},
      {"upp_financeiro_conta_receber", "INTEGER", false, "0"},
      {"upp_financeiro_conta_pagar", "INTEGER", false, "0"},
      {"upp_financeiro_boleto", "INTEGER", false, "0"},
      {"upp_financeiro_pix", "INTEGER", false, "0"},
      {"upp_financeiro_cartao", "INTEGER", false, "0"},
      {"upp_financeiro_estorno", "INTEGER", false, "0"},
      {"upp_fintech_administrativo", "INTEGER", false, "0"},
      {"upp_relatorio_venda", "INTEGER", false, "0"},
      {"upp_relatorio_fiscal", "INTEGER", false, "0"},
      {"upp_relatorio_financeiro", "INTEGER", false, "0"},
      {"upp_relatorio_estoque", "INTEGER", false, "0"},
      {"upp_relatorio_cadastro", "INTEGER", false, "0"},
      {"upp_relatorio_compra", "INTEGER", false, "0"},
      {"upp_configuracao_configuracao", "INTEGER", false, "0"},
      {"upp_venda_devolucao", "INTEGER", false, "0"},
      {"upp_financeiro_vale_credito", "INTEGER", false, "0"},
      {"upp_sistema_personalizado", "INTEGER", false, "0"},
      {"upp_sistema_acesso", "INTEGER", false, "0"},
      {"upp_ultima_alteracao", "TIMESTAMP"},
    },
    {"upp_idpk"},
    {CompanyReference("fk_usuario_tipo_permissao_empresa1", "upp_empresa_idpk")}});
  // Some types above depend on each other through the triggers. clo_sincronizacao_ordem is BIGINT
  // because a null sincronizacao is ranked 4294967296, beyond INTEGER's 2147483647; states 1, 0
  // and null become -1, 0 and 4294967296, so an ascending walk meets them in that order. clo_nome
  // has the same VARCHAR(100) as pes_nome_razaosocial and as the variable that carries the name in
  // the cliente trigger, so widening the person's name means widening all three. The vector is
  // returned by value: every call builds a separate list, and changing one leaves the others as
  // they were.
  return t;
}

}  // namespace kv::db::schema_data
