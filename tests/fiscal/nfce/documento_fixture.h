// What the NFC-e document tests share: a fresh copy of the local database holding one company, the
// fiscal component set up as for a São Paulo shop in homologation with the test certificate, the
// company data of the test certificate's CNPJ, and hand-written rows of an NFC-e: a sale of two
// items paid in cash, debit, an integrated credit card and an on-screen PIX.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "core/db/query.h"
#include "core/dm.h"
#include "fiscal/componente_fixture.h"
#include "fiscal/nfce/nfce_documento.h"
#include "support/db_template.h"

namespace kv::nfce::teste {

using Linha = std::map<std::string, kv::db::Value>;
using kv::db::Value;

// Digits only, while the company's CNPJ below is punctuated. Its first eight digits, 90731542,
// also follow the "E" of the end-to-end id in MovimentoPix, so the two change together.
inline constexpr const char* kCnpjPix = "90731542000127";  // an invented PIX service

// A case writes its rows with the helpers, builds through Documento() and reads the outcome
// through Nota() or Modelo(). GoogleTest makes a new fixture object for each test, so edits to
// `empresa`, `config` or the component do not carry over to the next one.
class DocumentoNfceTest : public ::testing::Test {
 public:
  // `dm` is set and the database opened before the first Inserir, because every statement here
  // runs on dm->conexaoEscrita. The company row holds just its two ids; the rest of the company
  // lives in `empresa`, so a case that changes `empresa` leaves the table as it was.
  void SetUp() override {
    dm = &kv::core::DM();
    kv::test::OpenFreshDatabase(*dm);
    // Id 1 is the company that the NFC-e, card and PIX rows below refer to.
    Inserir("empresa", {{"emp_idpk", 1}, {"emp_sistema_idpk", 1}});
    nfe = kv::fiscal::teste::ComponenteNFCe();
    empresa.Idpk = "1";
    empresa.Cnpj = "11.222.333/0001-81";
    empresa.Ie = "110042490114";
    empresa.RazaoSocial = "MERCADO EXEMPLO LTDA";
    empresa.Fantasia = "MERCADO EXEMPLO";
    empresa.Endereco = "RUA DAS FLORES";
    empresa.Numero = "100";
    empresa.Bairro = "CENTRO";
    empresa.Cidade = "SAO PAULO";
    empresa.Uf = "SP";
    empresa.Cep = "01001-000";
    empresa.Ibge = "3550308";
    empresa.Telefone = "1133334444";
    empresa.PaisCodigo = 1058;
    empresa.Crt = "3";
    config.RespTecCnpj = "99999999000191";
    config.RespTecContato = "SUPORTE KORVESSA";
    config.RespTecEmail = "suporte@korvessa.example";
    config.RespTecFone = "1140028922";
    config.CnpjServicoPix = kCnpjPix;
  }

  // Values are bound by parameter name, so the alphabetical order in which the map yields them
  // does not matter.
  void Exec(const std::string& sql, const Linha& params = {}) {
    kv::db::Query q(dm->conexaoEscrita);
    q.SetSQL(sql);
    for (const auto& [k, v] : params) q.ParamByName(k).SetValue(v);
    q.ExecSQL();
  }

  // Each key serves as both column and parameter name: {emp_idpk, emp_sistema_idpk} becomes
  // "(emp_idpk, emp_sistema_idpk) values (:emp_idpk, :emp_sistema_idpk)". The row needs at least
  // one column, or the statement has empty lists.
  void Inserir(const std::string& tabela, const Linha& linha) {
    std::string cols, vals;
    for (const auto& [k, v] : linha) {
      cols += (cols.empty() ? "" : ", ") + k;
      vals += (vals.empty() ? ":" : ", :") + k;
    }
    Exec("insert into " + tabela + " (" + cols + ") values (" + vals + ")", linha);
  }

  // Gives the first column of the first row as text. The marker returned when nothing matches lets
  // a case tell a missing row from an empty field.
  std::string Campo(const std::string& sql, const Linha& params = {}) {
    kv::db::Query q(dm->conexaoEscrita);
    q.SetSQL(sql);
    for (const auto& [k, v] : params) q.ParamByName(k).SetValue(v);
    q.Open();
    return q.IsEmpty() ? std::string("<nenhuma linha>") : q.Fields(0).AsString();
  }

  // The NFC-e row with what every case needs; `extra` adds or replaces columns.
  void Nfce(int id, const Linha& extra = {}) {
    // The number comes from the id, so that notes with different ids get different numbers: -1
    // gives 11, -2 gives 12.
    Linha l = {{"nof_idpk", id},           {"nof_empresa_idpk", 1},         {"nof_idempotente", "A1B2"},
               {"nof_ambiente", 2},        {"nof_modelo", 65},              {"nof_status", 1},
               {"nof_serie", 1},           {"nof_numero", 10 - id},         {"nof_total_produtos", 42.30},
               {"nof_total_nota", 42.30},  {"nof_total_imp_icms_base", 20.00}, {"nof_total_imp_icms_valor", 3.60},
               {"nof_cliente_idpk", 0},    {"nof_tipo", 1},                 {"nof_origem", 1},
               {"nof_adic_inf_complementares_automaticamente", "Tributos aproximados: R$ 5,10"},
               {"nof_adic_inf_complementares", "Obrigado pela preferência"}};
    // Merged into the map before the insert, so a replaced column is still listed once in the
    // statement.
    for (const auto& [k, v] : extra) l[k] = v;
    Inserir("nfce", l);
  }

  // Nothing is recalculated: the defaults agree among themselves (2 x 10.00 = 20.00, 18 % of it
  // 3.60), so a case that replaces the quantity, price or rate must also replace the totals that
  // depend on it. The header's totals in Nfce are separate literals too.
  void Item(int nfce, int idpk, int item, const Linha& extra = {}) {
    Linha l = {{"nfi_idpk", idpk},
               {"nfi_nfce_idpk", nfce},
               {"nfi_item", item},
               {"nfi_produto_nome", "REFRIGERANTE LATA 350ML"},
               {"nfi_produto_codigo_interno", 1001},
               {"nfi_produto_sku", "REF350"},
               {"nfi_produto_cod_barra", "7891000315507"},
               {"nfi_produto_unidade_sigla", "UN"},
               {"nfi_produto_origem_codigo", 0},
               {"nfi_quantidade", 2},
               {"nfi_valor_unitario", 10.00},
               {"nfi_valor_total", 20.00},
               {"nfi_cfop_codigo", 5102},
               {"nfi_ncm", "2202.10.00"},
               {"nfi_icms_cst", "00"},
               {"nfi_icms_modalidade", 3},
               {"nfi_icms_base", 20.00},
               {"nfi_icms_aliquota", 18},
               {"nfi_icms_valor", 3.60},
               {"nfi_pis_cst", "07"},
               {"nfi_cofins_cst", "07"}};
    for (const auto& [k, v] : extra) l[k] = v;
    Inserir("nfce_item", l);
  }

  // `valor` is the part of the sale this payment covers and `recebido` what was handed over; they
  // differ when there is change. A payment is tied to a card or PIX movement only through `extra`.
  void Pagamento(int nfce, int idpk, int classificacao, double valor, double recebido, const Linha& extra = {}) {
    Linha l = {{"nfp_idpk", idpk},
               {"nfp_nfce_idpk", nfce},
               {"nfp_classificacao", classificacao},
               {"nfp_forma_pagamento_valor", valor},
               {"nfp_forma_pagamento_valor_recebido", recebido},
               {"nfp_forma_pagamento_parcelas", 1}};
    for (const auto& [k, v] : extra) l[k] = v;
    Inserir("nfce_forma_pagamento", l);
  }

  // A payment refers to this row by putting `idpk` in nfp_antecipado_cartao_idpk.
  void MovimentoCartao(int idpk, const std::string& status, const Linha& extra = {}) {
    Linha l = {{"fmc_idpk", idpk},          {"fmc_empresa_idpk", 1},      {"fmc_status", status},
               {"fmc_tipo", 1},             {"fmc_transacao_nsu", "123456"}, {"fmc_transacao_codigo", "AUT99"},
               {"fmc_transacao_rede", "Rede"}, {"fmc_transacao_bandeira", "MASTERCARD"}};
    for (const auto& [k, v] : extra) l[k] = v;
    Inserir("financeiro_movimento_cartao", l);
  }

  // The counterpart for PIX, referred to through nfp_antecipado_pix_idpk.
  void MovimentoPix(int idpk, const std::string& status, const Linha& extra = {}) {
    Linha l = {{"fmp_idpk", idpk},
               {"fmp_empresa_idpk", 1},
               {"fmp_financeiro_conta_idpk", 1},
               {"fmp_status", status},
               {"fmp_pagamento_endtoend_id", "E90731542202412121500s0123456789"}};
    for (const auto& [k, v] : extra) l[k] = v;
    Inserir("financeiro_movimento_pix", l);
  }

  // The sample sale: a soft drink (2 x 10.00, ICMS 18 %) and a biscuit (1 x 22.30, ST charged
  // earlier), total 42.30, paid with cash 17.70 handed over for 10.00, debit 10.00, an integrated
  // credit card 12.30 and an on-screen PIX 10.00.
  void VendaExemplo(int id = -1) {
    Nfce(id);
    Item(id, id * 100 - 1, 1);
    // The ICMS fields are zeroed, which keeps the header's base of 20.00 and tax of 3.60 equal to
    // the first item's alone. The barcode is the first item's without its last digit, the SKU is
    // "0" and the NCM has no dots, unlike the first item's.
    Item(id, id * 100 - 2, 2,
         {{"nfi_produto_nome", "BISCOITO RECHEADO 140G"},
          {"nfi_produto_sku", "0"},
          {"nfi_produto_codigo_interno", 2002},
          {"nfi_produto_cod_barra", "789100031550"},
          {"nfi_quantidade", 1},
          {"nfi_valor_unitario", 22.30},
          {"nfi_valor_total", 22.30},
          {"nfi_cfop_codigo", 5405},
          {"nfi_ncm", "19053100"},
          {"nfi_produto_cest_codigo", "1706200"},
          {"nfi_icms_cst", "60"},
          {"nfi_icms_base", 0},
          {"nfi_icms_aliquota", 0},
          {"nfi_icms_valor", 0}});
    MovimentoCartao(id * 10 - 1, "Confirmado");
    MovimentoPix(id * 10 - 2, "Liquidado");
    // Change is 17.70 - 10.00 = 7.70. The amounts covered, 10.00 + 10.00 + 12.30 + 10.00, add up
    // to the note's 42.30.
    Pagamento(id, id * 10 - 1, 1, 10.00, 17.70);
    Pagamento(id, id * 10 - 2, 4, 10.00, 10.00);
    // Points at the card movement inserted above; both sides compute id * 10 - 1 and must stay
    // equal. The PIX payment does the same with id * 10 - 2.
    Pagamento(id, id * 10 - 3, 3, 12.30, 12.30,
              {{"nfp_cobranca_integrada", "S"}, {"nfp_antecipado_cartao_idpk", id * 10 - 1}});
    Pagamento(id, id * 10 - 4, 17, 10.00, 10.00, {{"nfp_antecipado_pix_idpk", id * 10 - 2}});
  }

  TDocumentoNfce Documento() { return TDocumentoNfce(*dm, *nfe, empresa, config); }

  // The component must already hold a note, since index 0 is read without a check; Modelo()
  // depends on the same.
  kv::fiscal::NotaFiscal& Nota() { return nfe->NotasFiscais()[0]; }
  kv::fiscal::TNFe& Modelo() { return Nota().NFe(); }

  kv::core::TDM* dm = nullptr;  // the process-wide module: the exception log writes through it
  std::unique_ptr<kv::fiscal::TKrvNFe> nfe;
  kv::core::TDadosEmpresa empresa;
  TConfigDocumentoNfce config;
};

}  // namespace kv::nfce::teste
