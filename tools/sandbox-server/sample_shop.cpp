#include "sample_shop.h"

namespace kv::sandbox {

nlohmann::ordered_json SampleShop() {
  using Json = nlohmann::ordered_json;
  Json shop = Json::object();
  shop["empresa_ramo_atividade"] = Json::array({{{"era_idpk", 1}, {"era_ramointerno", 1}, {"era_tipo", "Supermercado"}}});
  shop["empresa"] = Json::array({{
      {"emp_idpk", kSampleCompany},
      {"emp_sistema_idpk", 1},
      {"emp_cidade_idpk", 3550308},
      {"emp_crt_idpk", 1},
      {"emp_ramoatividade_idpk", 1},
      {"emp_sistema_tipo_uso", "C"},
      {"emp_responsavel", "Helena Duarte"},
      {"emp_tipo_pessoa", "J"},
      {"emp_nome_razaosocial", "Mercado Exemplo Comercio de Alimentos Ltda"},
      {"emp_nome_fantasia", "Mercado Exemplo"},
      {"emp_cnpj_cpf", "11222333000181"},
      {"emp_ie_rg", "110042490114"},
      {"emp_ie_rg_indicador", 1},
      {"emp_cnae", "4711302"},
      {"emp_logradouro", "Avenida Paulista"},
      {"emp_logradouro_numero", "1000"},
      {"emp_bairro", "Bela Vista"},
      {"emp_complemento", "Loja 2"},
      {"emp_cep", "01310100"},
      {"emp_telefone_principal", "1133334444"},
      {"emp_email", "contato@mercadoexemplo.com.br"},
      {"emp_financeiro_juros_mes", 1.0},
      {"emp_financeiro_multa", 2.0},
      {"emp_fiscal_ambiente", 2},
      {"emp_fiscal_tipo_emissao", 1},
      {"emp_fiscal_uf_emissao", "SP"},
      {"emp_notificacao", 1},
      {"emp_fintech_extrato_temporario", 2},
  }});
  shop["empresa_slug"] = Json::array({{{"ems_empresa_idpk", kSampleCompany},
                                       {"ems_sistema_idpk", 1},
                                       {"ems_cor_padrao", "#1565C0"},
                                       {"ems_slug", "mercado-exemplo"},
                                       {"ems_catalogo_ativo", "S"},
                                       {"ems_consulta_cliente_ativa", "N"},
                                       {"ems_cliente_cobranca_ativa", "N"}}});
  shop["usuario"] = Json::array({
      {{"usu_idpk", 101}, {"usu_sistema_idpk", 1}, {"usu_nome", "Otávio Operador"}, {"usu_email", kOperatorEmail},
       {"usu_senha", kOperatorPassword}, {"usu_imagem_perfil", ""}, {"usu_renovar_senha", 0}},
      {{"usu_idpk", 102}, {"usu_sistema_idpk", 1}, {"usu_nome", "Sílvia Supervisora"}, {"usu_email", kSupervisorEmail},
       {"usu_senha", kSupervisorPassword}, {"usu_imagem_perfil", ""}, {"usu_renovar_senha", 0}},
  });
  // User types: 1 supervisor, 2 operator.
  shop["usuario_empresa"] = Json::array({
      {{"use_idpk", 201}, {"use_usuario_idpk", 101}, {"use_empresa_idpk", kSampleCompany}, {"use_usuario_tipo_idpk", 2},
       {"use_comissao", 0}, {"use_status", "A"}, {"padrao", "S"}},
      {{"use_idpk", 202}, {"use_usuario_idpk", 102}, {"use_empresa_idpk", kSampleCompany}, {"use_usuario_tipo_idpk", 1},
       {"use_comissao", 0}, {"use_status", "A"}, {"padrao", "S"}},
  });
  return shop;
}

}  // namespace kv::sandbox
