// Tables of the local database: catalogue, prices, payment forms and finance reference data.
#include "core/db/schema_data_groups.h"

namespace kv::db::schema_data {

// Builds in memory the definitions of the product, price, payment and finance tables and hands
// them back as a list; it runs no SQL itself. Each entry gives a table name, its columns, its key
// columns and its foreign keys, so the text here is what a consumer of the list has to work from.
// The only foreign keys declared are those made by CompanyReference, from a table's company
// column. Other links, such as pro_produto_categoria_idpk or pcb_produto_idpk, are plain INTEGER
// columns, so these definitions alone don't stop them from pointing at a row that is absent. The
// function reads no shared state and takes no input.
std::vector<TableDef> CatalogueTables() {
  // Entries are filled by position: name, columns, key, foreign keys. A column's default comes
  // fourth, so an unflagged column with a default must still spell out false, as pro_inativo does
  // with false and "0". Text defaults carry their own single quotes, as in "'S'", while numeric
  // ones are bare. Precision differs by table: a price of 1.2345 fits pro_preco_venda,
  // DECIMAL(15,10), but keeps only 1.23 in tpe_preco, DECIMAL(15,2). Column prefixes aren't unique
  // either: pro_descricao is in both produto and produto_origem, and prc_idpk in both
  // produto_categoria and produto_composicao, so a query joining such tables must qualify those
  // names.
  std::vector<TableDef> t;

  // produto: products: codes, prices, costs, stock rules, scale use, dimensions, category, unit,
  // fiscal classification and retained-tax values.
  t.push_back({"produto",
    {
      {"pro_idpk", "INTEGER", true},
      {"pro_empresa_idpk", "INTEGER", true},
      {"pro_descricao", "VARCHAR(150)"},
      {"pro_codigo_interno", "BIGINT", true, "0"},
      {"pro_tipo", "VARCHAR(1)", true, "'S'"},
      {"pro_produto_pai_idpk", "INTEGER"},
      {"pro_sku", "VARCHAR(45)"},
      {"pro_cod_barra", "VARCHAR(30)"},
      {"pro_data_cadastro", "DATE"},
      {"pro_data_ultima_compra", "DATE"},
      {"pro_data_ultima_venda", "DATE"},
      {"pro_data_remarcacao_custo", "DATE"},
      {"pro_data_remarcacao_venda", "DATE"},
      {"pro_preco_custo", "DECIMAL(15,10)", false, "0.00"},
      {"pro_custo_medio", "DECIMAL(15,10)", false, "0.00"},
      {"pro_markup_minimo", "DECIMAL(15,2)", false, "0.00"},
      {"pro_preco_minimo", "DECIMAL(15,10)", false, "0.00"},
      {"pro_markup_venda", "DECIMAL(15,4)", false, "0.00"},
      {"pro_preco_venda", "DECIMAL(15,10)", false, "0.00"},
      {"pro_peso_liquido", "DECIMAL(15,4)", false, "0.00"},
      {"pro_peso_bruto", "DECIMAL(15,4)", false, "0.00"},
      {"pro_volume_qtde", "INTEGER", false, "0"},
      {"pro_controlar_estoque", "INTEGER", false, "1"},
      {"pro_permite_estoque_negativo", "INTEGER", false, "1"},
      {"pro_permite_mudar_preco", "INTEGER", false, "1"},
      {"pro_permite_venda_fracionada", "INTEGER", false, "1"},
      {"pro_estoque_minimo", "DECIMAL(15,2)", false, "0.00"},
      {"pro_observacao", "VARCHAR(300)"},
      {"pro_composicao", "VARCHAR(2000)"},
      {"pro_exibir_catalogo", "INTEGER", false, "1"},
      {"pro_inativo", "INTEGER", false, "0"},
      {"pro_favorito", "INTEGER", false, "0"},
      {"pro_usa_balanca", "INTEGER", true, "0"},
      {"pro_balanca_validade", "INTEGER", false, "0"},
      {"pro_balanca_validade_dias", "INTEGER", false, "1"},
      {"pro_largura", "DECIMAL(15,2)"},
      {"pro_altura", "DECIMAL(15,2)"},
      {"pro_comprimento", "DECIMAL(15,2)"},
      {"pro_produto_origem_codigo", "INTEGER", false, "0"},
      {"pro_produto_marca_idpk", "INTEGER"},
      {"pro_produto_categoria_idpk", "INTEGER"},
      {"pro_produto_unidade_idpk", "INTEGER"},
      {"pro_ncm", "VARCHAR(10)"},
      {"pro_ncm_descricao", "VARCHAR(300)"},
      {"pro_ncm_status", "VARCHAR(1)", false, "'P'"},
      {"pro_cbenef", "VARCHAR(10)"},
      {"pro_produto_tipo_codigo", "VARCHAR(2)", false, "'00'"},
      {"pro_produto_cest_codigo", "VARCHAR(8)"},
      {"pro_produto_cest_descricao", "VARCHAR(600)"},
      {"pro_produto_regra_fiscal_idpk", "INTEGER"},
      {"pro_icmsstret_base", "DECIMAL(15,2)", true, "0.00"},
      {"pro_icmsstret_aliquota", "DECIMAL(15,4)", true, "0.00"},
      {"pro_icmsstret_valor", "DECIMAL(15,2)", true, "0.00"},
      {"pro_icmsstret_substituto", "DECIMAL(15,2)", true, "0.00"},
      {"pro_icmsstret_fcp_aliquota", "DECIMAL(15,4)", true, "0.00"},
      {"pro_produto_anp_idpk", "INTEGER"},
      {"pro_fiscal_ceantrib", "VARCHAR(20)"},
      {"pro_fiscal_utrib", "VARCHAR(10)"},
      {"pro_fiscal_qtrib", "DECIMAL(15,4)", true, "0.00"},
      {"pro_ultima_alteracao", "TIMESTAMP"},
    },
    {"pro_idpk"},
    {CompanyReference("fk_produto_empresa1", "pro_empresa_idpk")}});

  // produto_categoria: product categories with their path, order and picture.
  t.push_back({"produto_categoria",
    {
      {"prc_idpk", "INTEGER", true},
      {"prc_empresa_idpk", "INTEGER", true},
      {"prc_descricao", "VARCHAR(100)", true},
      {"prc_caminho", "VARCHAR(300)"},
      {"prc_sequencia", "VARCHAR(45)"},
      {"prc_imagem", "VARCHAR(255)"},
      {"prc_ultima_alteracao", "TIMESTAMP"},
    },
    {"prc_idpk"},
    {CompanyReference("fk_produto_categoria_empresa1", "prc_empresa_idpk")}});

  // produto_unidade: units of measure.
  t.push_back({"produto_unidade",
    {
      {"pru_idpk", "INTEGER", true},
      {"pru_descricao", "VARCHAR(100)", true},
      {"pru_sigla", "VARCHAR(14)"},
      {"pru_ultima_alteracao", "TIMESTAMP"},
    },
    {"pru_idpk"},
    {}});

  // produto_origem: the product-origin codes of the fiscal documents.
  t.push_back({"produto_origem",
    {
      {"pro_codigo", "INTEGER", true},
      {"pro_descricao", "VARCHAR(120)"},
    },
    {"pro_codigo"},
    {}});

  // produto_ncm: NCM codes with description.
  t.push_back({"produto_ncm",
    {
      {"prn_ncm", "VARCHAR(100)", true},
      {"prn_tipo", "VARCHAR(1)", true},
      {"prn_descricao", "VARCHAR(300)", true},
      {"prn_ultima_alteracao", "TIMESTAMP"},
    },
    {"prn_ncm"},
    {}});

  // produto_cest: CEST codes with their NCM and description.
  t.push_back({"produto_cest",
    {
      {"prc_codigo", "VARCHAR(8)", true},
      {"prc_ncm", "VARCHAR(11)"},
      {"prc_descricao_cest", "VARCHAR(601)"},
    },
    {"prc_codigo"},
    {}});

  // produto_anp: fuel product codes of the national petroleum agency with their ad-rem rates.
  t.push_back({"produto_anp",
    {
      {"pra_idpk", "INTEGER", true},
      {"pra_descricao", "VARCHAR(150)"},
      {"pra_ultima_alteracao", "TIMESTAMP"},
      {"pra_adrem_icms_aliquota", "DECIMAL(15,6)", true, "0.00"},
      {"pra_adrem_icmsret_aliquota", "DECIMAL(15,6)", true, "0.00"},
      {"pra_adrem_icmsreten_aliquota", "DECIMAL(15,6)", true, "0.00"},
      {"pra_pglp", "DECIMAL(15,4)", true, "0.00"},
      {"pra_pgnn", "DECIMAL(15,4)", true, "0.00"},
      {"pra_pgni", "DECIMAL(15,4)", true, "0.00"},
    },
    {"pra_idpk"},
    {}});

  // produto_pacote_barra: package barcodes of products: unit, multiplier, price rule and weights.
  t.push_back({"produto_pacote_barra",
    {
      {"pcb_idpk", "INTEGER", true},
      {"pcb_empresa_idpk", "INTEGER", true},
      {"pcb_produto_idpk", "INTEGER", true},
      {"pcb_produto_unidade_idpk", "INTEGER", true},
      {"pcb_multiplicador", "DECIMAL(15,2)"},
      {"pcb_cod_barra", "VARCHAR(150)"},
      {"pcb_descricao", "VARCHAR(50)"},
      {"pcb_tipo_preco", "INTEGER", true, "1"},
      {"pcb_valor", "DECIMAL(15,4)", true, "0"},
      {"pcb_volume_qtde", "INTEGER", true, "0"},
      {"pcb_peso_liquido", "DECIMAL(15,4)", true, "0.0"},
      {"pcb_peso_bruto", "DECIMAL(15,4)", true, "0.0"},
      {"pcb_ultima_alteracao", "TIMESTAMP"},
    },
    {"pcb_idpk"},
    {CompanyReference("fk_produto_pacote_barra_empresa1", "pcb_empresa_idpk")}});

  // produto_composicao: the components of composed products (kits).
  t.push_back({"produto_composicao",
    {
      {"prc_idpk", "INTEGER", true},
      {"prc_empresa_idpk", "INTEGER", true},
      {"prc_produto_pai_idpk", "INTEGER", true},
      {"prc_produto_filho_idpk", "INTEGER", true},
      {"prc_data_insercao", "TIMESTAMP", true},
      {"prc_ordem", "INTEGER", false, "1"},
      {"prc_quantidade", "DECIMAL(15,6)", true, "1"},
      {"prc_tipo", "INTEGER", true, "1"},
      {"prc_rateio_percentual", "DECIMAL(15,4)", true, "0"},
      {"prc_perda_percentual", "DECIMAL(15,4)", true, "0"},
      {"prc_multiempresa_uuid", "VARCHAR(32)"},
      {"prc_ultima_alteracao", "TIMESTAMP"},
    },
    {"prc_idpk"},
    {CompanyReference("fk_produto_composicao_empresa1", "prc_empresa_idpk")}});

  // produto_estoque: stock quantities per product.
  t.push_back({"produto_estoque",
    {
      {"pre_idpk", "INTEGER", true},
      {"pre_empresa_idpk", "INTEGER", true},
      {"pre_produto_idpk", "INTEGER", true},
      {"pre_estoque_inicial", "DECIMAL(15,2)", true},
      {"pre_estoque_atual", "DECIMAL(15,2)", true, "0"},
      {"pre_estoque_reservado", "DECIMAL(15,2)", true, "0"},
      {"pre_estoque_disponivel", "DECIMAL(15,2)", true, "0"},
      {"pre_ultima_alteracao", "TIMESTAMP"},
      {"pre_ultima_entrada", "TIMESTAMP"},
      {"pre_ultima_saida", "TIMESTAMP"},
    },
    {"pre_idpk"},
    {CompanyReference("fk_produto_estoque_empresa1", "pre_empresa_idpk")}});

  // produto_foto: product pictures.
  t.push_back({"produto_foto",
    {
      {"prf_idpk", "INTEGER", true},
      {"prf_empresa_idpk", "INTEGER", true},
      {"prf_produto_idpk", "INTEGER", true},
      {"prf_foto_path", "VARCHAR(200)", true},
      {"prf_descricao", "VARCHAR(50)"},
      {"prf_ultima_alteracao", "TIMESTAMP"},
      {"prf_foto_principal", "INTEGER", true, "0"},
    },
    {"prf_idpk"},
    {CompanyReference("fk_produto_foto_empresa1", "prf_empresa_idpk")}});

  // produto_adicional: add-on groups offered with products.
  t.push_back({"produto_adicional",
    {
      {"pra_idpk", "VARCHAR(32)", true},
      {"pra_empresa_idpk", "INTEGER", true},
      {"pra_data_insercao", "TIMESTAMP", true},
      {"pra_status", "INTEGER", true, "1"},
      {"pra_nome", "VARCHAR(100)", true},
      {"pra_detalhes", "VARCHAR(4000)"},
      {"pra_tipo_preco", "INTEGER", true, "1"},
      {"pra_obrigatorio", "VARCHAR(1)", true, "'N'"},
      {"pra_tipo_selecao", "INTEGER", true, "1"},
      {"pra_quantidade_minima", "INTEGER", true, "0"},
      {"pra_quantidade_maxima", "INTEGER", true, "1"},
      {"pra_ordenacao", "INTEGER", true, "1"},
      {"pra_ultima_alteracao", "TIMESTAMP"},
    },
    {"pra_idpk"},
    {CompanyReference("fk_produto_adicional_empresa1", "pra_empresa_idpk")}});

  // produto_adicional_item: the add-ons of a group for a product, with price and picture.
  t.push_back({"produto_adicional_item",
    {
      {"pai_idpk", "VARCHAR(32)", true},
      {"pai_empresa_idpk", "INTEGER", true},
      {"pai_data_insercao", "TIMESTAMP", true},
      {"pai_produto_idpk", "INTEGER", true},
      {"pai_produto_adicional_idpk", "VARCHAR(32)"},
      {"pai_status", "INTEGER", true, "1"},
      {"pai_nome", "VARCHAR(100)"},
      {"pai_detalhes", "VARCHAR(4000)"},
      {"pai_imagem", "VARCHAR(200)"},
      {"pai_valor_unitario", "DECIMAL(15,4)", true, "0"},
      {"pai_aceita_multiplos", "VARCHAR(1)", true, "'S'"},
      {"pai_ultima_alteracao", "TIMESTAMP"},
    },
    {"pai_idpk"},
    {CompanyReference("fk_produto_adicional_item_empresa1", "pai_empresa_idpk")}});

  // tabela_preco: price tables with their variation rule and percentage.
  t.push_back({"tabela_preco",
    {
      {"tap_idpk", "INTEGER", true},
      {"tap_empresa_idpk", "INTEGER", true},
      {"tap_descricao", "VARCHAR(45)", true},
      {"tap_tipo_variacao", "INTEGER", true, "1"},
      {"tap_percentual", "DECIMAL(5,2)"},
      {"tap_ultima_alteracao", "TIMESTAMP"},
    },
    {"tap_idpk"},
    {CompanyReference("fk_tabela_preco_empresa1", "tap_empresa_idpk")}});

  // tabela_preco_excecao: per-product (and per-package) prices of a price table.
  t.push_back({"tabela_preco_excecao",
    {
      {"tpe_idpk", "INTEGER", true},
      {"tpe_empresa_idpk", "INTEGER", true},
      {"tpe_tabela_preco_idpk", "INTEGER", true},
      {"tpe_produto_idpk", "INTEGER", true},
      {"tpe_produto_pacote_barra_idpk", "INTEGER"},
      {"tpe_tipo_preco", "INTEGER", true, "1"},
      {"tpe_preco", "DECIMAL(15,2)", true, "0"},
      {"tpe_ultima_alteracao", "TIMESTAMP"},
    },
    {"tpe_idpk"},
    {CompanyReference("fk_tabela_preco_excessao_empresa1", "tpe_empresa_idpk")}});

  // ibpt_atualizacao: versions of the approximate-tax table per state.
  t.push_back({"ibpt_atualizacao",
    {
      {"iba_idpk", "INTEGER", true},
      {"iba_vigenciainicio", "DATE"},
      {"iba_vigenciafim", "DATE"},
      {"iba_uf", "VARCHAR(2)", true},
      {"iba_chave", "VARCHAR(10)"},
      {"iba_fonte", "VARCHAR(50)"},
      {"iba_versao", "VARCHAR(10)"},
      {"iba_ultima_alteracao", "TIMESTAMP"},
    },
    {"iba_idpk"},
    {}});

  // ibpt: approximate tax rates per NCM (federal national, federal imported, state, municipal).
  t.push_back({"ibpt",
    {
      {"ibp_ncm", "VARCHAR(9)", true},
      {"ibp_uf", "VARCHAR(2)", true},
      {"ibp_ibpt_atualizacao_idpk", "INTEGER", true},
      {"ibp_nacionalfederal", "DECIMAL(5,2)"},
      {"ibp_importadosfederal", "DECIMAL(5,2)"},
      {"ibp_estadual", "DECIMAL(5,2)"},
      {"ibp_municipal", "DECIMAL(5,2)"},
      {"ibp_ultima_alteracao", "TIMESTAMP"},
    },
    {"ibp_ncm"},
    {}});

  // forma_pagamento: payment forms: description, classification, instalment limits, status and
  // integrated charging.
  t.push_back({"forma_pagamento",
    {
      {"fop_idpk", "INTEGER", true},
      {"fop_empresa_idpk", "INTEGER"},
      {"fop_financeiro_conta_idpk", "INTEGER"},
      {"fop_descricao", "VARCHAR(50)", true},
      {"fop_classificacao", "INTEGER", true},
      {"fop_numero_maximo_parcelas", "INTEGER"},
      {"fop_dias_intervalo", "INTEGER"},
      {"fop_status", "INTEGER", false, "1"},
      {"fop_cobranca_integrada", "VARCHAR(1)", false, "'S'"},
      {"fop_ultima_alteracao", "TIMESTAMP"},
    },
    {"fop_idpk"},
    {CompanyReference("fk_forma_pagamento_empresa1", "fop_empresa_idpk")}});

  // condicao_pagamento: payment conditions.
  t.push_back({"condicao_pagamento",
    {
      {"cop_idpk", "INTEGER", true},
      {"cop_empresa_idpk", "INTEGER", true},
      {"cop_condicao_pagamento", "VARCHAR(100)"},
      {"cop_ultima_alteracao", "TIMESTAMP"},
    },
    {"cop_idpk"},
    {CompanyReference("fk_condicao_pagamento_empresa1", "cop_empresa_idpk")}});

  // financeiro_categoria: finance categories (income and expense plan).
  t.push_back({"financeiro_categoria",
    {
      {"fca_idpk", "INTEGER", true},
      {"fca_empresa_idpk", "INTEGER", true},
      {"fca_descricao", "VARCHAR(80)"},
      {"fca_sequencia", "VARCHAR(45)"},
      {"fca_tipo", "VARCHAR(7)"},
      {"fca_considerar_dre", "INTEGER", true, "1"},
      {"fca_competencia_padrao_dre", "INTEGER", true, "1"},
      {"fca_ultima_alteracao", "TIMESTAMP"},
    },
    {"fca_idpk"},
    {CompanyReference("fk_financeiro_categoria_empresa1", "fca_empresa_idpk")}});

  // financeiro_banco: banks with their code and return type.
  t.push_back({"financeiro_banco",
    {
      {"fba_idpk", "INTEGER", true},
      {"fba_nome", "VARCHAR(100)"},
      {"fba_codigo_banco", "VARCHAR(4)"},
      {"fba_cobranca_homologada", "INTEGER", false, "0"},
      {"fba_retorno_tipo", "INTEGER", false, "0"},
      {"fba_logotipo", "VARCHAR(255)"},
      {"fba_ultima_alteracao", "TIMESTAMP"},
    },
    {"fba_idpk"},
    {}});

  // financeiro_conta: finance accounts (cash and bank) with balances.
  t.push_back({"financeiro_conta",
    {
      {"fco_idpk", "INTEGER", true},
      {"fco_empresa_idpk", "INTEGER", true},
      {"fco_tipo", "VARCHAR(1)", false, "'C'"},
      {"fco_descricao", "VARCHAR(60)"},
      {"fco_saldo_atual", "DECIMAL(15,2)", true, "0"},
      {"fco_saldo_inicial", "DECIMAL(15,2)", false, "0"},
      {"fco_saldo_inicial_data", "DATE"},
      {"fco_ultima_alteracao", "TIMESTAMP"},
      {"habilitada_emissao", "VARCHAR(1)", false, "'N'"},
    },
    {"fco_idpk"},
    {CompanyReference("fk_financeiro_conta_empresa1", "fco_empresa_idpk")}});

  // financeiro_conta_banco: the bank details of a finance account used for charges.
  t.push_back({"financeiro_conta_banco",
    {
      {"sincronizacao", "INTEGER", false, "0"},
      {"erro_sincronizacao", "BLOB SUB_TYPE TEXT"},
      {"fcb_idpk", "INTEGER", true},
      {"fcb_empresa_idpk", "INTEGER", true},
      {"fcb_financeiro_conta_idpk", "INTEGER", true},
      {"fcb_financeiro_banco_idpk", "INTEGER"},
      {"fcb_financeiro_banco_numero", "VARCHAR(4)"},
      {"fcb_financeiro_banco_retorno_tipo", "INTEGER"},
      {"fcb_titular_documento", "VARCHAR(14)"},
      {"fcb_pessoa_tipo", "VARCHAR(1)"},
      {"fcb_agencia", "VARCHAR(10)"},
      {"fcb_agencia_digito", "VARCHAR(5)"},
      {"fcb_conta", "VARCHAR(15)"},
      {"fcb_conta_digito", "VARCHAR(5)"},
      {"fcb_conta_tipo", "VARCHAR(2)"},
      {"fcb_juros_mensal", "DECIMAL(15,2)", false, "0"},
      {"fcb_multa", "DECIMAL(15,2)", false, "0"},
      {"fcb_protesto_tipo", "INTEGER"},
      {"fcb_protesto_dias", "INTEGER"},
      {"fcb_desconto_usar", "INTEGER"},
      {"fcb_desconto_dias", "INTEGER"},
      {"fcb_desconto", "DECIMAL(15,2)", false, "0"},
      {"fcb_instrucao", "VARCHAR(3000)"},
      {"fcb_ultima_alteracao", "TIMESTAMP"},
    },
    {"fcb_idpk"},
    {CompanyReference("fk_financeiro_conta_banco_empresa1", "fcb_empresa_idpk")}});

  // financeiro_banco_pos: card machines linked to a bank account, with the credentials and tokens
  // of their cloud integration.
  t.push_back({"financeiro_banco_pos",
    {
      {"fbp_idpk", "INTEGER", true},
      {"fbp_empresa_idpk", "INTEGER", true},
      {"fbp_financeiro_conta_banco_idpk", "INTEGER"},
      {"fbp_status", "INTEGER", true, "1"},
      {"fbp_descricao", "VARCHAR(60)"},
      {"fbp_auth_email", "VARCHAR(80)"},
      {"fbp_auth_senha", "VARCHAR(50)"},
      {"fbp_firebase_idtoken", "VARCHAR(1200)"},
      {"fbp_firebase_refresh_token", "VARCHAR(1200)"},
      {"fbp_firebase_expiresin", "TIMESTAMP"},
      {"fbp_marcadores", "VARCHAR(50)"},
      {"fbp_ultima_alteracao", "TIMESTAMP"},
    },
    {"fbp_idpk"},
    {CompanyReference("fk_financeiro_banco_pos_empresa1", "fbp_empresa_idpk")}});

  // financeiro_conta_ziridov: the PIX and bank-slip switches of an account at the Ziridov payment
  // provider.
  t.push_back({"financeiro_conta_ziridov",
    {
      {"fcp_idpk", "INTEGER", true},
      {"fcp_empresa_idpk", "INTEGER", true},
      {"fcp_financeiro_conta_idpk", "INTEGER", true},
      {"fcp_pix_usar", "INTEGER"},
      {"fcp_pix_status", "VARCHAR(30)"},
      {"fcp_boleto_usar", "INTEGER"},
      {"fcp_boleto_status", "VARCHAR(30)"},
      {"fcp_ultima_alteracao", "TIMESTAMP"},
    },
    {"fcp_idpk"},
    {CompanyReference("fk_financeiro_conta_ziridov_empresa1", "fcp_empresa_idpk")}});
  // The list now holds 25 tables in the order they were pushed; 17 have a company column and a
  // reference on it, and the other 8, such as produto_unidade and ibpt, have neither and pass an
  // empty list. Among the 17, only fop_empresa_idpk lacks the true flag on its company column.
  // Order matters if a foreign key between these tables is ever added: produto comes before
  // produto_categoria, so a reference from the first to the second would name a table later in the
  // list. The vector is returned by value, so the caller owns it, and each call builds a new one.
  return t;
}

}  // namespace kv::db::schema_data
