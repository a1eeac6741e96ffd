// Assembles the schema description: the table groups in creation order, the indexes and the
// obsolete indexes.
#include <algorithm>
#include <cctype>
#include <map>
#include <stdexcept>

#include "core/db/schema.h"
#include "core/db/schema_data_groups.h"

namespace kv::db {

namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// Every company-owned table follows empresa, so the company references resolve as each table is made.
const char* const kCreationOrder[] = {
    "config",
    "aplicativo",
    "cidade",
    "empresa",
    "pessoa",
    "cliente",
    "cliente_regiao",
    "cliente_usuario",
    "condicao_pagamento",
    "email",
    "empresa_impressao",
    "endereco",
    "erro",
    "exclusao",
    "financeiro_categoria",
    "financeiro_banco",
    "financeiro_conta",
    "financeiro_banco_pos",
    "financeiro_movimento_cartao",
    "forma_pagamento",
    "ibpt_atualizacao",
    "ibpt",
    "pais",
    "produto",
    "produto_adicional",
    "produto_adicional_item",
    "produto_anp",
    "produto_categoria",
    "produto_cest",
    "produto_composicao",
    "produto_estoque",
    "produto_foto",
    "produto_ncm",
    "produto_origem",
    "produto_pacote_barra",
    "produto_unidade",
    "sistema",
    "tabela_preco",
    "tabela_preco_excecao",
    "telefone",
    "usuario_logado",
    "usuario",
    "usuario_empresa",
    "usuario_tipo_permissao",
    "financeiro_conta_banco",
    "caixa",
    "venda",
    "venda_forma_pagamento",
    "venda_forma_pagamento_parcela",
    "venda_itens",
    "sequencia_fiscal",
    "regra_fiscal",
    "regra_fiscal_ipi",
    "regra_fiscal_informacoes",
    "regra_fiscal_icms",
    "regra_fiscal_pis",
    "regra_fiscal_cofins",
    "nota_fiscal_regra_preenchimento",
    "regra_fiscal_ibscbs",
    "regra_fiscal_is",
    "nfce",
    "nfce_item",
    "nfce_forma_pagamento",
    "nfce_forma_pagamento_parcela",
    "fiscal_tabela_preco",
    "fiscal_tabela_preco_produto",
    "empresa_ramo_atividade",
    "financeiro_movimento",
    "financeiro_movimento_boleto",
    "financeiro_movimento_pix",
    "financeiro_conta_lancamento",
    "financeiro_movimento_lancamento",
    "empresa_slug",
    "financeiro_conta_ziridov",
    "sistema_integrado_parametro",
    "devolucao",
    "devolucao_item",
    "vale_credito",
    "item_adicional",
    "personalizacao",
    "versao_app",
    // Kept sums and orderings beside the tables above, made last, filled and kept current by the
    // triggers: the register's totals, the day's sales, the product count, the customer order and the
    // receivables' totals are read from them instead of adding up every row at each screen. They hold
    // nothing that is not derived from the tables above (rebuilt from them when a trigger changes) and
    // nothing in them is sent or shown as stored data.
    "caixa_total",
    "venda_resumo_dia",
    "venda_resumo_pendente",
    "produto_contagem",
    "cliente_ordem",
    "financeiro_movimento_total",
    "financeiro_movimento_total_mes",
    "venda_total_dia",
    "nfce_total_dia",
};

std::vector<TableDef> BuildTables() {
  std::map<std::string, TableDef> byName;
  for (auto group : {schema_data::DeviceAndLogTables, schema_data::CompanyPeopleAndUserTables,
                     schema_data::CatalogueTables, schema_data::SalesAndCashTables,
                     schema_data::FiscalTables}) {
    for (auto& t : group()) {
      std::string name = t.name;
      if (!byName.emplace(name, std::move(t)).second)
        throw std::logic_error("schema: table described twice: " + name);
    }
  }
  std::vector<TableDef> tables;
  for (const char* name : kCreationOrder) {
    auto it = byName.find(name);
    if (it == byName.end()) throw std::logic_error(std::string("schema: table not described: ") + name);
    tables.push_back(std::move(it->second));
    byName.erase(it);
  }
  if (!byName.empty())
    throw std::logic_error("schema: table outside the creation order: " + byName.begin()->first);
  return tables;
}

}  // namespace

const std::vector<TableDef>& SchemaTables() {
  static const std::vector<TableDef> tables = BuildTables();
  return tables;
}

const std::vector<IndexDef>& SchemaIndexes() {
  // The indexes of the documented schema, in their order, with those added only to walk a screen's
  // pages or a kept total's rows in order (each says which): the same rows either way.
  // Not unique, and ascending but for the open orders' list. The expression indexes serve the accent- and case-insensitive
  // customer search, the lower-case product search and the search in return notes.
  static const std::vector<IndexDef> indexes = {
      {"IDX_PESSOAIDPK_CLIENTE", "cliente", {"cli_pessoa_idpk"}},
      {"IDX_CLI_EMP_SINC", "cliente", {"cli_empresa_idpk", "sincronizacao"}},
      {"IDX_EMPRESAIDPK_PESSOA", "pessoa", {"pes_empresa_idpk"}},
      {"IDX_RAZAOSOCIAL_PESSOA", "pessoa", {"pes_nome_razaosocial"}},
      {"IDX_APELIDO_PESSOA", "pessoa", {"pes_nome_fantasia"}},
      {"IDX_CNPJCPF_PESSOA", "pessoa", {"pes_cnpj_cpf"}},
      {"IDX_PES_RAZAO_AI", "pessoa", {}, "PES_NOME_RAZAOSOCIAL COLLATE UNICODE_CI_AI"},
      // The customer list's pages walk these in their order within the company: pending upload first
      // and then the name (the list's default), and the name alone.
      {"IDX_CLO_EMP_SINC_NOME", "cliente_ordem", {"clo_empresa_idpk", "clo_sincronizacao_ordem", "clo_nome", "clo_cliente_idpk"}},
      {"IDX_CLO_EMP_NOME", "cliente_ordem", {"clo_empresa_idpk", "clo_nome", "clo_cliente_idpk"}},
      {"IDX_CLO_PESSOA", "cliente_ordem", {"clo_pessoa_idpk"}},
      {"IDX_END_PESSOA_PRINC", "endereco", {"end_pessoa_idpk", "end_principal"}},
      {"IDX_PRO_EMPRESA", "produto", {"pro_empresa_idpk"}},
      {"IDX_PRO_EMP_DESC", "produto", {"pro_empresa_idpk", "pro_descricao"}},
      // The product grid's pages walk it in their order instead of sorting the catalogue.
      {"IDX_PRO_EMP_DESC_ID", "produto", {"pro_empresa_idpk", "pro_descricao", "pro_idpk"}},
      // The favourites' pages walk this one: a handful of favourites among the whole catalogue would
      // otherwise be found by walking every product in description order.
      {"IDX_PRO_EMP_FAV_DESC_ID", "produto", {"pro_empresa_idpk", "pro_favorito", "pro_descricao", "pro_idpk"}},
      {"IDX_PRO_COD_INTERNO", "produto", {"pro_codigo_interno"}},
      {"IDX_PRO_COD_BARRA", "produto", {"pro_cod_barra"}},
      {"IDX_PRO_SKU", "produto", {"pro_sku"}},
      {"IDX_PRO_DESC_BUSCA", "produto", {}, "lower(pro_descricao)"},
      {"IDX_PRE_PROD", "produto_estoque", {"pre_produto_idpk"}},
      {"IDX_PRF_PROD_PRINC", "produto_foto", {"prf_produto_idpk", "prf_foto_principal"}},
      {"IDX_TPE_PROD_TAB", "tabela_preco_excecao", {"tpe_produto_idpk", "tpe_tabela_preco_idpk"}},
      {"IDX_PAI_PRODUTO_STATUS_ADICIONAL", "produto_adicional_item", {"pai_produto_idpk", "pai_status", "pai_produto_adicional_idpk"}},
      {"IDX_PRA_STATUS_DATA", "produto_adicional", {"pra_idpk", "pra_status", "pra_data_insercao"}},
      {"IDX_PCB_PROD", "produto_pacote_barra", {"pcb_produto_idpk"}},
      {"IDX_PCB_BARRA", "produto_pacote_barra", {"pcb_cod_barra"}},
      {"IDX_DEVOLUCAO_FILTRO1", "devolucao", {"dev_empresa_idpk", "dev_usuario_idpk", "dev_data_insercao", "dev_tipo"}},
      {"IDX_DEVOLUCAO_CLIENTE_IDPK", "devolucao", {"dev_cliente_idpk"}},
      {"IDX_DEVOLUCAO_OBS", "devolucao", {}, "SUBSTRING(dev_observacao FROM 1 FOR 200)"},
      // The returns' and the vouchers' pages walk these, newest first within the open company (and
      // within the user's own returns), instead of sorting every row of the company for each page.
      {"IDX_DEV_EMP_INSERCAO", "devolucao", {"dev_empresa_idpk", "dev_data_insercao", "dev_idpk"}, "", true},
      {"IDX_DEV_EMP_USU_INSERCAO", "devolucao", {"dev_empresa_idpk", "dev_usuario_idpk", "dev_data_insercao", "dev_idpk"},
       "", true},
      {"IDX_VAC_EMP_INSERCAO", "vale_credito", {"vac_empresa_idpk", "vac_data_insercao", "vac_idpk"}, "", true},
      // A voucher's code, looked up when a new one is made (unique per company) and by the searches.
      {"IDX_VAC_EMP_CODIGO", "vale_credito", {"vac_empresa_idpk", "vac_codigo"}},
      {"IDX_VENDA_FILTRO1", "venda", {"ven_empresa_idpk", "ven_vendedor_idpk", "ven_data", "ven_tipo", "ven_numero"}},
      {"IDX_VENDA_NOME", "venda", {"ven_cliente_nome"}},
      {"IDX_VENDA_APELIDO", "venda", {"ven_cliente_apelido"}},
      {"IDX_VENDA_ORDEM", "venda", {"sincronizacao", "ven_data", "ven_hora", "ven_idpk"}},
      {"IDX_VENDA_DEVOLUCAO", "venda", {"ven_empresa_idpk", "ven_status", "ven_data"}},
      // The open orders' pages walk it in their order (pending upload first, newest first) within
      // the company's orders: the finished sales beside them are never read.
      {"IDX_VEN_EMP_TIPO_ORDEM", "venda", {"ven_empresa_idpk", "ven_tipo", "sincronizacao", "ven_data", "ven_hora", "ven_idpk"},
       "", true},
      // The sales list's pages walk this one in their order within the company (its kinds of sale
      // side by side, so it can not lead with the kind as the open orders' does).
      {"IDX_VEN_EMP_ORDEM", "venda", {"ven_empresa_idpk", "sincronizacao", "ven_data", "ven_hora", "ven_idpk"}, "", true},
      // The period's totals and statistics read the period's sales only, not the company's years.
      {"IDX_VEN_EMP_DATA", "venda", {"ven_empresa_idpk", "ven_data"}},
      {"IDX_VRD_EMP_DATA", "venda_resumo_dia", {"vrd_empresa_idpk", "vrd_data"}},
      {"IDX_VRP_EMP_DATA", "venda_resumo_pendente", {"vrp_empresa_idpk", "vrp_data"}},
      {"IDX_VENDA_ITENS_VENDA", "venda_itens", {"vei_venda_idpk"}},
      {"IDX_EMA_PESSOA", "email", {"ema_pessoa_idpk", "ema_principal"}},
      {"IDX_TEL_PESSOA", "telefone", {"tel_pessoa_idpk", "tel_principal"}},
      {"IDX_USE_USUARIO_EMPRESA", "usuario_empresa", {"use_usuario_idpk", "use_empresa_idpk"}},
      {"IDX_VFP_VENDA", "venda_forma_pagamento", {"vfp_venda_idpk", "situacao"}},
      {"IDX_VPP_VFP", "venda_forma_pagamento_parcela", {"vpp_venda_forma_pagamento_idpk"}},
      {"IDX_NFI_NFCE", "nfce_item", {"nfi_nfce_idpk", "nfi_item"}},
      {"IDX_NFP_NFCE", "nfce_forma_pagamento", {"nfp_nfce_idpk"}},
      {"IDX_NPP_NFP", "nfce_forma_pagamento_parcela", {"npp_nfce_forma_pagamento_idpk"}},
      {"IDX_DEI_DEVOLUCAO", "devolucao_item", {"dei_devolucao_idpk"}},
      {"IDX_ITA_VENDA_ITEM", "item_adicional", {"ita_venda_idpk", "ita_venda_itens_idpk", "situacao"}},
      {"IDX_ITA_NFCE_ITEM", "item_adicional", {"ita_nfce_idpk", "ita_nfce_item_idpk", "situacao"}},
      {"IDX_FCL_CAIXA_DATA", "financeiro_conta_lancamento", {"fcl_caixa_idpk", "fcl_data_insercao"}},
      {"IDX_FML_MOVIMENTO", "financeiro_movimento_lancamento", {"fml_financeiro_movimento_idpk"}},
      {"IDX_FMO_EMP_EXC_VENC", "financeiro_movimento", {"fmo_empresa_idpk", "fmo_excluido", "fmo_data_vencimento"}},
      // The receivables list's pages walk this one in their order within the company's rows shown.
      {"IDX_FMO_EMP_EXC_ID", "financeiro_movimento", {"fmo_empresa_idpk", "fmo_excluido", "fmo_idpk"}},
      // The marks for the receipt are found (and cleared) without reading the unmarked receivables.
      {"IDX_FMO_EMP_SEL", "financeiro_movimento", {"fmo_empresa_idpk", "selecionado"}},
      {"IDX_FMT_EMP_VENC", "financeiro_movimento_total", {"fmt_empresa_idpk", "fmt_vencimento"}},
      {"IDX_FMM_EMP_MES", "financeiro_movimento_total_mes", {"fmm_empresa_idpk", "fmm_mes"}},
      {"IDX_NFCE_ORIGEM_ID", "nfce", {"nof_origem_id"}},
      {"IDX_NFCE_FILTRO1", "nfce", {"nof_empresa_idpk", "nof_usuario_idpk", "nof_data_emissao", "nof_numero"}},
      {"IDX_NFCE_RAZAO", "nfce", {"nof_dest_razao_social"}},
      {"IDX_NFCE_FANTASIA", "nfce", {"nof_dest_nome_fantasia"}},
      {"IDX_NFCE_ORDEM", "nfce", {"sincronizacao", "nof_data_emissao", "nof_hora_emissao", "nof_idpk"}},
      // The NFC-e list's pages walk this one in their order within the company (waiting to send first,
      // newest first), and its boxes read the period's NFC-e alone.
      {"IDX_NOF_EMP_ORDEM", "nfce", {"nof_empresa_idpk", "sincronizacao", "nof_data_emissao", "nof_hora_emissao", "nof_idpk"},
       "", true},
      {"IDX_NOF_EMP_DATA", "nfce", {"nof_empresa_idpk", "nof_data_emissao"}},
      {"IDX_CAI_EMP_SINC", "caixa", {"cai_empresa_idpk", "sincronizacao"}},
      {"IDX_VEN_EMP_SINC", "venda", {"ven_empresa_idpk", "sincronizacao"}},
      {"IDX_NOF_EMP_SINC_REC", "nfce", {"nof_empresa_idpk", "sincronizacao", "recebimento"}},
      {"IDX_FCL_EMP_SINC", "financeiro_conta_lancamento", {"fcl_empresa_idpk", "sincronizacao"}},
      {"IDX_FML_EMP_SINC", "financeiro_movimento_lancamento", {"fml_empresa_idpk", "sincronizacao"}},
      {"IDX_FMC_EMP_ORIG_ID", "financeiro_movimento_cartao", {"fmc_empresa_idpk", "fmc_origem", "fmc_idpk"}},
      {"IDX_FMP_EMP_ORIG_ID", "financeiro_movimento_pix", {"fmp_empresa_idpk", "fmp_origem", "fmp_idpk"}},
      {"IDX_VAC_EMP_SINC", "vale_credito", {"vac_empresa_idpk", "sincronizacao"}},
      {"IDX_DEV_EMP_SINC", "devolucao", {"dev_empresa_idpk", "sincronizacao"}},
      {"IDX_SIP_EMP_SINC", "sistema_integrado_parametro", {"sip_empresa_idpk", "sincronizacao"}},
      {"IDX_PER_EMP_SINC", "personalizacao", {"per_empresa_idpk", "sincronizacao"}},
      {"IDX_ERRO_SINC", "erro", {"sincronizacao"}},
      // An accepted upload moves every row that names the sale's or the NFC-e's local id to the
      // server's: these find them without reading every sale, posting and receipt of the device.
      {"IDX_VEN_ORIGEM_ID", "venda", {"ven_origem_id"}},
      {"IDX_FCL_ORIGEM_ID", "financeiro_conta_lancamento", {"fcl_origem_id"}},
      {"IDX_FMC_ORIGEM_ID", "financeiro_movimento_cartao", {"fmc_origem_id"}},
      {"IDX_FMP_ORIGEM_ID", "financeiro_movimento_pix", {"fmp_origem_id"}},
      {"IDX_DEV_VENDA", "devolucao", {"dev_venda_idpk"}},
      {"IDX_DEV_NFCE", "devolucao", {"dev_nfce_idpk"}},
  };
  return indexes;
}

const std::vector<std::string>& ObsoleteIndexes() {
  static const std::vector<std::string> names = {"IDX_CNPJCPF_CLIENTE", "IDX_CID_ID", "IDX_CLU_CLIENTE"};
  return names;
}

const TableDef* FindTable(const std::string& name) {
  static const std::map<std::string, const TableDef*> byName = [] {
    std::map<std::string, const TableDef*> m;
    for (const auto& t : SchemaTables()) m.emplace(Lower(t.name), &t);
    return m;
  }();
  auto it = byName.find(Lower(name));
  return it == byName.end() ? nullptr : it->second;
}

}  // namespace kv::db
