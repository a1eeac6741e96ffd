// Rows of stored NFC-e for the correction and list tests: an NFC-e with its items, the NCM table and
// cities, written straight into the scratch database of a sale fixture (plain or with the window).
#pragma once

#include <string>

#include "sale_fixture.h"

namespace kv::nfce::test {

template <class Base>
class NfceLinhas : public Base {
 public:
  static std::string Q(const std::string& s) {
    std::string r = "'";
    for (char c : s) {
      if (c == '\'') r += '\'';
      r += c;
    }
    return r + "'";
  }
  // An NFC-e of company 1 (status, number, issue date "yyyy-mm-dd", total, recipient, extra "col = value").
  void Nfce(int id, int status, int numero, const std::string& data, double total, const std::string& razao = {},
            const std::string& extra = {}) {
    const int minuto = (id < 0 ? -id : id) % 60;
    this->Exec("insert into nfce (nof_idpk, nof_empresa_idpk, nof_status, nof_numero, nof_serie, nof_data_emissao, "
               "nof_hora_emissao, nof_total_nota, nof_dest_razao_social, nof_origem_id, nof_tipo, sincronizacao) values (" +
               std::to_string(id) + ", 1, " + std::to_string(status) + ", " + std::to_string(numero) + ", 1, " + Q(data) +
               ", '10:" + (minuto < 10 ? "0" : "") + std::to_string(minuto) + ":00', " + std::to_string(total) + ", " +
               (razao.empty() ? "null" : Q(razao)) + ", " + Q(std::to_string(1000 - id)) + ", 1, 0)");
    if (!extra.empty()) this->Exec("update nfce set " + extra + " where nof_idpk = " + std::to_string(id));
  }
  // An item of an NFC-e (internal code 100 + id, unit "UN", CFOP 5102, CSOSN 102, NCM 10063021).
  void Item(int id, int nfce, int ordem, const std::string& nome, double qtde, double unitario,
            const std::string& extra = {}) {
    this->Exec("insert into nfce_item (nfi_idpk, nfi_nfce_idpk, nfi_item, nfi_produto_idpk, nfi_produto_nome, "
               "nfi_produto_codigo_interno, nfi_quantidade, nfi_valor_unitario, nfi_valor_total, nfi_produto_tipo, "
               "nfi_produto_unidade_sigla, nfi_cfop_codigo, nfi_simples_csosn, nfi_ncm) values (" +
               std::to_string(id) + ", " + std::to_string(nfce) + ", " + std::to_string(ordem) + ", " +
               std::to_string(100 + id) + ", " + Q(nome) + ", " + std::to_string(100 + id) + ", " + std::to_string(qtde) +
               ", " + std::to_string(unitario) + ", " + std::to_string(qtde * unitario) +
               ", 'P', 'UN', 5102, '102', '10063021')");
    if (!extra.empty()) this->Exec("update nfce_item set " + extra + " where nfi_idpk = " + std::to_string(id));
  }
  void Ncm(const std::string& codigo, const std::string& descricao) {
    this->Exec("insert into produto_ncm (prn_ncm, prn_tipo, prn_descricao) values (" + Q(codigo) + ", 'N', " +
               Q(descricao) + ")");
  }
  void Cidade(int id, const std::string& nome, const std::string& uf, const std::string& ibge) {
    this->Exec("insert into cidade (cid_idpk, cid_cidade, cid_uf, cid_ibge, cid_pais_idpk) values (" + std::to_string(id) +
               ", " + Q(nome) + ", " + Q(uf) + ", " + Q(ibge) + ", 1058)");
  }
};

using NfceDbTest = NfceLinhas<sale::test::SaleDbTest>;

}  // namespace kv::nfce::test
