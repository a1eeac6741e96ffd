// The shop the back-office pictures show: twelve sales of March 2026 numbered 1001 to 1012 (every
// fourth a bonus, every fifth cancelled, every third waiting for upload; the first refused by the
// server, with its NFC-e rejected for a number the server already holds) and one customer with her
// principal address in São Paulo.
#pragma once

#include <functional>
#include <string>

namespace kv::sale::test {

// `primeira`: the id of the first sale (the others follow it).
inline void InserirDadosRetaguarda(const std::function<void(const std::string&)>& exec, int primeira) {
  for (int i = 1; i <= 12; ++i)
    exec("insert into venda (ven_idpk, ven_numero, ven_empresa_idpk, ven_tipo, ven_status, ven_data, ven_hora, sincronizacao, "
         "ven_valor_total, ven_cliente_nome, ven_data_venda, erro_sincronizacao) values (" + std::to_string(primeira + i - 1) +
         ", '" + std::to_string(1000 + i) + "', 1, '" + (i % 4 ? "venda" : "bonificação") + "', '" +
         (i % 5 == 0 ? "Cancelada" : "Finalizada") + "', '2026-03-1" + std::to_string(i % 10) + "', '10:30:00', " +
         std::to_string(i % 3 == 0) + ", " + std::to_string(10.5 * i) + ", 'Cliente Número " + std::to_string(i) +
         "', '2026-03-10 10:30:00', " + (i == 1 ? "'Venda recusada pelo servidor'" : "null") + ")");
  exec("insert into nfce (nof_idpk, nof_empresa_idpk, nof_status, nof_origem, nof_origem_id, nof_numero, nof_serie, nof_chave, "
       "erro_sincronizacao, nof_erro) values (50, 1, 5, 1, '" + std::to_string(primeira) + "', '321', '1', "
       "'43260312345678000190650010000003211000003210', 'Já existe outra NFCe com mesmo numero e serie', "
       "'Rejeição 539: duplicidade de NF-e')");
  exec("insert into cidade (cid_idpk, cid_pais_idpk, cid_cidade, cid_uf) values (1, 1, 'São Paulo', 'SP')");
  exec("insert into pessoa (pes_idpk, pes_empresa_idpk, pes_nome_razaosocial, pes_nome_fantasia, pes_cnpj_cpf) values "
       "(1, 1, 'Ana Souza', 'Aninha', '12345678901')");
  exec("insert into cliente (cli_idpk, cli_empresa_idpk, cli_pessoa_idpk, cli_codigoindividual) values (1, 1, 1, 101)");
  exec("insert into endereco (end_idpk, end_empresa_idpk, end_pessoa_idpk, end_logradouro, end_numero, end_bairro, end_cep, "
       "end_cidade_idpk, end_principal) values (1, 1, 1, 'Rua das Flores', '10', 'Centro', '01001000', 1, 1)");
}

}  // namespace kv::sale::test
