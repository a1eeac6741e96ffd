// The NFC-e rows of a sale and of a receivable receipt on the sample shop: items, kits, discounts,
// payments, recipient, a failure at each step, and the input that must be refused.
#include <gtest/gtest.h>

#include <cmath>

#include "core/classe_empresa.h"
#include "core/resource_thread.h"
#include "fiscal/nfce/rateio_pagamentos.h"
#include "loja_nfce_fixture.h"

namespace kv::nfce::test {
namespace {

using Linhas = LojaNfce;

std::string Col(const std::string& id, const std::string& coluna, int item) {
  return LojaNfce::Str("select " + coluna + " from nfce_item where nfi_nfce_idpk = " + id + " and nfi_item = " +
                       std::to_string(item));
}

// Kits come first and are followed by their parts; a kit with parts carries no tax and no discount
// (a cancelled part still counts as a part), a kit without parts is taxed like any line; an inactive
// line gives no row and no number.
TEST_F(Linhas, KitsPartsAndInactiveLines) {
  LinhaVenda comum{.produto = 1126, .quantidade = 2, .unitario = 7.5, .descontoTipo = "%", .desconto = 10};
  LinhaVenda kit{.produto = 1254, .quantidade = 1, .unitario = 0, .tipo = "K"};
  LinhaVenda parte1{.produto = 1127, .quantidade = 1, .unitario = 4, .pai = 102};
  LinhaVenda parte2{.produto = 1128, .quantidade = 1, .unitario = 20, .desconto = 2, .pai = 102};
  LinhaVenda inativa{.produto = 1126, .situacao = "C"};
  LinhaVenda kitSemPartes{.produto = 1255, .quantidade = 1, .unitario = 54.9, .tipo = "K"};
  LinhaVenda kitParteCancelada{.produto = 1254, .quantidade = 1, .unitario = 0, .tipo = "K"};
  LinhaVenda parteCancelada{.produto = 1127, .quantidade = 1, .unitario = 4, .pai = 107, .situacao = "C"};
  const int venda = Venda({comum, kit, parte1, parte2, inativa, kitSemPartes, kitParteCancelada, parteCancelada},
                          {{.forma = 1, .valor = 13.5 + 4 + 18 + 54.9}}, 13.5 + 4 + 18 + 54.9);
  const std::string id = modulo().GerarNfce(std::to_string(venda));
  EXPECT_EQ(id, modulo().NfceIdpk);
  EXPECT_LT(std::stoll(id), 0);
  EXPECT_EQ(modulo().NfceIdEmpotente.size(), 32u);

  EXPECT_EQ(Num("select count(*) from nfce_item where nfi_nfce_idpk = " + id), 6);
  const char* produtos[] = {"1126", "1254", "1127", "1128", "1255", "1254"};
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(Col(id, "nfi_produto_idpk", i), produtos[i - 1]) << i;
  const std::string kitItem = Col(id, "nfi_idpk", 2);
  EXPECT_EQ(Col(id, "nfi_item_pai_idpk", 3), kitItem);
  EXPECT_EQ(Col(id, "nfi_item_pai_idpk", 4), kitItem);
  EXPECT_EQ(Col(id, "nfi_item_pai_idpk", 1), "");
  // Taxes on the parts and on the kit without parts, never on the kit that has them.
  EXPECT_EQ(Col(id, "nfi_cfop_codigo", 2), "");
  EXPECT_EQ(Col(id, "nfi_cfop_codigo", 3), "5102");
  EXPECT_EQ(Col(id, "nfi_cfop_codigo", 5), "5102");
  EXPECT_EQ(Col(id, "nfi_cfop_codigo", 6), "");
  // 10 % of 2 x 7.50: 1.50 off, the typed 10 kept; the part's 2.00 off counts, the kit's nothing.
  EXPECT_EQ(Col(id, "nfi_valor_total", 1), "13.5");
  EXPECT_EQ(Col(id, "nfi_desconto_valor", 1), "10");
  EXPECT_DOUBLE_EQ(Num("select nof_total_desconto from nfce where nof_idpk = " + id), 3.5);
  EXPECT_DOUBLE_EQ(Num("select nof_qtde_produtos from nfce where nof_idpk = " + id), 6);
  // Header copies and state.
  EXPECT_EQ(Str("select nof_status || '/' || sincronizacao || '/' || recebimento || '/' || nof_modelo || '/' || nof_tipo "
                "|| '/' || nof_origem || '/' || nof_origem_id || '/' || origem_idempotente || '/' || pedido_numero from "
                "nfce where nof_idpk = " + id),
            "1/1/N/65/1/1/" + std::to_string(venda) + "/IDEMP" + std::to_string(venda) + "/V" + std::to_string(venda));
  EXPECT_EQ(Str("select ven_nota_gerada from venda where ven_idpk = " + std::to_string(venda)), "S");
  EXPECT_EQ(Str("select nof_numero || '/' || nof_serie || '/' || nof_ambiente from nfce where nof_idpk = " + id), "1201/1/1");
}

// Items by ascending sale-line id, each kit directly followed by its parts: the device's own ids run
// downwards, so the line rung up last comes first.
TEST_F(Linhas, ItemsFollowAscendingLineIds) {
  LinhaVenda a{.produto = 1126}, b{.produto = 1127};
  LinhaVenda kit{.produto = 1254, .unitario = 0, .tipo = "K"};
  LinhaVenda parte1{.produto = 1128, .pai = -3}, parte2{.produto = 1255, .pai = -3};
  const int venda = Venda({a, b, kit, parte1, parte2}, {{.valor = 20}}, 20);
  // Lines 1..5 become -1..-5: a = -1, b = -2, the kit -3 with its parts -4 and -5.
  Exec("update venda_itens set vei_idpk = " + std::to_string(venda * 100) + " - vei_idpk where vei_venda_idpk = " +
       std::to_string(venda));
  const std::string id = modulo().GerarNfce(std::to_string(venda));
  EXPECT_EQ(Str("select list(nfi_produto_idpk, ' ') from (select nfi_produto_idpk from nfce_item where nfi_nfce_idpk = " +
                id + " order by nfi_item)"),
            "1254 1255 1128 1127 1126");
  EXPECT_EQ(Col(id, "nfi_item_pai_idpk", 2), Col(id, "nfi_idpk", 1));
  EXPECT_EQ(Col(id, "nfi_item_pai_idpk", 3), Col(id, "nfi_idpk", 1));
}

// The line's value less its discount, whether the discount is a percentage or an amount.
TEST_F(Linhas, LineDiscountsAsPercentageOrAmount) {
  const struct {
    const char* tipo;
    double desconto;
    const char* guardado;
  } casos[] = {{"%", 10, "10"}, {"$", 1.5, "1.5"}, {"%", 0, "0"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.tipo + std::to_string(c.desconto));
    LinhaVenda l{.produto = 1126, .quantidade = 2, .unitario = 7.5, .descontoTipo = c.tipo, .desconto = c.desconto};
    const double total = c.desconto == 0 ? 15 : 13.5;
    const std::string id = modulo().GerarNfce(std::to_string(Venda({l}, {{.valor = total}})));
    EXPECT_DOUBLE_EQ(std::stod(Col(id, "nfi_valor_total", 1)), total);
    EXPECT_EQ(Col(id, "nfi_desconto_valor", 1), c.guardado);
    EXPECT_DOUBLE_EQ(Num("select nof_total_desconto from nfce where nof_idpk = " + id), 15 - total);
  }
}

// Payment rows copy the sale's lines; a line of no value and a bonus sale give none.
TEST_F(Linhas, PaymentRowsAndInstalments) {
  LinhaVenda l{.produto = 1126, .quantidade = 1, .unitario = 100};
  const int venda = Venda({l}, {{.forma = 1, .classificacao = 1, .valor = 40},
                                {.forma = 3, .classificacao = 3, .valor = 60, .parcelas = {20, 20, 20}},
                                {.forma = 4, .classificacao = 4, .valor = 0},
                                {.forma = 4, .classificacao = 4, .valor = 30, .situacao = "C"}});
  const std::string id = modulo().GerarNfce(std::to_string(venda));
  EXPECT_EQ(Str("select list(nfp_forma_pagamento_valor || ':' || nfp_classificacao, ' ') from (select * from "
                "nfce_forma_pagamento where nfp_nfce_idpk = " + id + " order by nfp_classificacao)"),
            "40.00:1 60.00:3");
  EXPECT_EQ(Str("select list(npp_valor || ':' || npp_parcela || ':' || npp_dias, ' ') from (select * from "
                "nfce_forma_pagamento_parcela order by npp_parcela)"),
            "20.00:1:30 20.00:2:60 20.00:3:90");

  const int bonus = Venda({l}, {{.valor = 100}}, 100, "ven_tipo = 'bonificação'");
  const std::string idBonus = modulo().GerarNfce(std::to_string(bonus));
  EXPECT_EQ(Num("select count(*) from nfce_forma_pagamento where nfp_nfce_idpk = " + idBonus), 0);
  EXPECT_EQ(Num("select count(*) from nfce_item where nfi_nfce_idpk = " + idBonus), 1);
}

// Rescaling when the note's total differs from the sale's, compared in cents.
TEST(RateioPagamentos, SharesRemainderAndInstalments) {
  using V = std::vector<double>;
  const struct {
    const char* caso;
    double nota, venda;
    std::vector<TRateioEntrada> linhas;
    std::vector<bool> escreve;
    V valores;
    std::vector<V> parcelas;
  } casos[] = {
      {"same total: copied", 100, 100, {{60, {30, 30}}, {40, {}}}, {true, true}, {60, 40}, {{30, 30}, {}}},
      {"a binary residue is not a difference", 100, 100.000000001, {{60.004, {}}, {40, {}}}, {true, true}, {60.004, 40}, {{}, {}}},
      {"60/40 on 100 rescaled to 90", 90, 100, {{60, {}}, {40, {}}}, {true, true}, {54, 36}, {{}, {}}},
      {"thirds: the last written line takes the remainder", 100, 99.99, {{33.33, {}}, {33.33, {}}, {33.33, {}}},
       {true, true, true}, {33.33, 33.33, 33.34}, {{}, {}, {}}},
      {"a zero line after the last value still leaves the remainder on a written one", 90, 100,
       {{60, {}}, {40, {}}, {0, {}}}, {true, true, false}, {54, 36, 0}, {{}, {}, {}}},
      {"instalments split the written value", 90, 100, {{100, {50, 50, 0}}}, {true}, {90}, {{30, 30, 30}}},
      {"sale of no value: no division", 10, 0, {{10, {}}, {0, {}}}, {true, false}, {10, 0}, {{}, {}}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    const auto r = RatearPagamentos(c.nota, c.venda, c.linhas);
    ASSERT_EQ(r.size(), c.linhas.size());
    double soma = 0;
    for (size_t i = 0; i < r.size(); ++i) {
      EXPECT_EQ(r[i].escrever, c.escreve[i]) << i;
      if (!r[i].escrever) continue;
      EXPECT_NEAR(r[i].valor, c.valores[i], 1e-9) << i;
      soma += r[i].valor;
      ASSERT_EQ(r[i].parcelas.size(), c.parcelas[i].size());
      for (size_t k = 0; k < r[i].parcelas.size(); ++k) EXPECT_NEAR(r[i].parcelas[k], c.parcelas[i][k], 1e-9);
    }
    if (std::llround(c.nota * 100) != std::llround(c.venda * 100) && std::llround(c.venda * 100) != 0)
      EXPECT_NEAR(soma, c.nota, 1e-9);
  }
}

// The recipient: copied from the sale, completed from the customer's register.
TEST_F(Linhas, RecipientCompletedFromTheRegister) {
  LinhaVenda l{.produto = 1126, .quantidade = 1, .unitario = 10};
  Exec("insert into email (ema_idpk, ema_empresa_idpk, ema_pessoa_idpk, ema_email, ema_geral, ema_documentos_fiscais) "
       "values (99001, 1, 6001, 'nfe@exemplo.com.br', 0, 1)");
  Exec("insert into email (ema_idpk, ema_empresa_idpk, ema_pessoa_idpk, ema_email, ema_geral, ema_documentos_fiscais) "
       "values (99002, 1, 6001, 'marketing@exemplo.com.br', 0, 0)");
  const int venda = Venda({l}, {{.valor = 10}}, 10,
                          "ven_cliente_idpk = 5001, ven_cliente_nome = '', ven_cliente_logradouro = 'Rua Velha', "
                          "ven_cliente_cep = '', ven_cliente_indicadorie = 1, ven_cliente_uf = 'RJ'");
  const std::string id = modulo().GerarNfce(std::to_string(venda));
  const std::string onde = " from nfce where nof_idpk = " + id;
  EXPECT_EQ(Str("select nof_cliente_idpk" + onde), "5001");
  EXPECT_EQ(Str("select nof_dest_razao_social" + onde), "Ana Pereira Lima");
  EXPECT_EQ(Str("select nof_dest_cnpj_cpf" + onde), "12346391905");
  EXPECT_EQ(Str("select nof_dest_tipo_pessoa" + onde), "F");
  EXPECT_EQ(Str("select nof_dest_indicadorie" + onde), "3");  // a natural person, whatever the sale said
  EXPECT_EQ(Str("select nof_dest_logradouro" + onde), "Rua da Consolação");  // replaced by the main address
  EXPECT_EQ(Str("select coalesce(nof_dest_cep, '')" + onde), "");             // the sale had none: stays empty
  EXPECT_EQ(Str("select nof_dest_uf" + onde), "SP");
  EXPECT_EQ(Str("select nof_dest_pais_codigo" + onde), "1058");
  EXPECT_EQ(Str("select nof_dest_telefone" + onde), "11970104729");
  EXPECT_EQ(Str("select nof_dest_email" + onde), "ana.lima1@exemplo.com.br;nfe@exemplo.com.br");
  EXPECT_EQ(Str("select nof_dest_consumidorfinal" + onde), "1");

  // A register document with wrong check digits is not taken.
  Exec("update pessoa set pes_cnpj_cpf = '12346391900' where pes_idpk = 6001");
  const std::string id2 = modulo().GerarNfce(std::to_string(Venda({l}, {{.valor = 10}}, 10, "ven_cliente_idpk = 5001")));
  EXPECT_EQ(Str("select coalesce(nof_dest_cnpj_cpf, '') from nfce where nof_idpk = " + id2), "");

  // A formatted register document is copied as stored; an IE/RG wider than the NFC-e's 15 characters
  // is cut to them instead of failing the whole NFC-e.
  const std::string ieRg = Str("select coalesce(pes_ie_rg, '') from pessoa where pes_idpk = 6001");
  Exec("update pessoa set pes_cnpj_cpf = '123.463.919-05', pes_ie_rg = '12345678901234567890' where pes_idpk = 6001");
  const std::string id3 = modulo().GerarNfce(std::to_string(Venda({l}, {{.valor = 10}}, 10, "ven_cliente_idpk = 5001")));
  EXPECT_EQ(Str("select nof_dest_cnpj_cpf from nfce where nof_idpk = " + id3), "123.463.919-05");
  EXPECT_EQ(Str("select nof_dest_ie_rg from nfce where nof_idpk = " + id3), "123456789012345");
  Exec("update pessoa set pes_cnpj_cpf = '12346391905', pes_ie_rg = '" + ieRg + "' where pes_idpk = 6001");
}

// Sale texts wider than their NFC-e columns still give an NFC-e: the document stripped to its digits,
// whole e-mail addresses within 200 characters, and no sharing link when the suffix would not fit.
TEST_F(Linhas, WideSaleTextsStillGiveTheNfce) {
  LinhaVenda l{.produto = 1126, .quantidade = 1, .unitario = 10};
  std::string emails;
  for (int i = 10; i < 19; ++i) emails += (emails.empty() ? "" : ";") + std::string("cliente.numero") + std::to_string(i) + "@exemplo.com.br";
  ASSERT_GT(emails.size(), 200u);
  const std::string link = "https://loja.exemplo.com.br/v/" + std::string(165, 'a');
  ASSERT_EQ(link.size(), 195u);
  const int venda = Venda({l}, {{.valor = 10}}, 10,
                          "ven_cliente_documento = '11.222.333/0001-81', ven_cliente_email = '" + emails +
                              "', ven_link_compartilhamento = '" + link + "'");
  const std::string id = modulo().GerarNfce(std::to_string(venda));
  const std::string onde = " from nfce where nof_idpk = " + id;
  EXPECT_EQ(Str("select nof_dest_cnpj_cpf" + onde), "11222333000181");
  const std::string guardados = Str("select nof_dest_email" + onde);
  EXPECT_LE(guardados.size(), 200u);
  EXPECT_EQ(emails.rfind(guardados, 0), 0u);
  EXPECT_EQ(emails[guardados.size()], ';');
  EXPECT_EQ(Str("select coalesce(nof_link_compartilhamento, '')" + onde), "");

  // A taxable-unit barcode wider than its 14 characters is no GTIN: stored as "SEM GTIN", never cut into
  // another code; one that fits is copied whole.
  const std::string barraAntes = Str("select coalesce(pro_cod_barra, '') from produto where pro_idpk = 1126");
  const std::string ceantribAntes = Str("select coalesce(pro_fiscal_ceantrib, '') from produto where pro_idpk = 1126");
  const struct {
    const char* ceantrib;
    const char* barra;
    const char* gravado;
  } barras[] = {
      {"", "789012345678901234", "SEM GTIN"},
      {"12345678901234567", "7891000315507", "SEM GTIN"},
      {"", "7891000315507", "7891000315507"},
      {"17891000315504", "7891000315507", "17891000315504"},
  };
  for (const auto& b : barras) {
    SCOPED_TRACE(std::string(b.ceantrib) + "/" + b.barra);
    Exec(std::string("update produto set pro_fiscal_ceantrib = '") + b.ceantrib + "', pro_cod_barra = '" + b.barra +
         "' where pro_idpk = 1126");
    const std::string idb = modulo().GerarNfce(std::to_string(Venda({l}, {{.valor = 10}}, 10)));
    EXPECT_EQ(Str("select nfi_tributavel_cod_barra from nfce_item where nfi_nfce_idpk = " + idb), b.gravado);
  }
  Exec("update produto set pro_fiscal_ceantrib = '" + ceantribAntes + "', pro_cod_barra = '" + barraAntes +
       "' where pro_idpk = 1126");
}

// A failure at any step of the generation leaves the database as it was and the number in memory
// as the database has it; the operator reads the step and the reason, the log has the step's tag.
TEST_F(Linhas, AFailureAtEachStepLeavesNothing) {
  const struct {
    const char* evento;
    const char* tabela;
    const char* tag;
    const char* aviso;
  } passos[] = {
      {"insert", "nfce", "GerarNfce1", "Não foi possivel gerar o cabecalho da NFC-e!"},
      {"insert", "nfce_item", "GerarNfce3", "Não foi possivel informar os itens da NFC-e!"},
      {"update", "nfce", "GerarNfce4", "Não foi possivel atualizar os valores da NFC-e!"},
      {"insert", "nfce_forma_pagamento", "GerarNfce6", "Não foi possivel informar as formas de pagamento da NFC-e!"},
      {"insert", "nfce_forma_pagamento_parcela", "GerarNfce6", "Não foi possivel informar as formas de pagamento"},
      {"update", "sequencia_fiscal", "AtualizarNumeroNfce1", "Não foi possivel atualizar o número da nfce em produção para: 1201"},
  // The sale's mark has no toast: its failure goes up as it is.
      {"update", "venda", nullptr, nullptr},
  };
  const int venda = Venda({{.produto = 1126, .quantidade = 3, .unitario = 5}},
                          {{.forma = 3, .classificacao = 3, .valor = 15, .parcelas = {7.5, 7.5}}});
  for (const auto& p : passos) {
    SCOPED_TRACE(std::string(p.evento) + " " + p.tabela);
    toasts.clear();
    Exec("delete from erro");
    const std::string antes = Estado();
    Falhar(p.evento, p.tabela);
    EXPECT_ANY_THROW(modulo().GerarNfce(std::to_string(venda)));
    PararDeFalhar();
    EXPECT_EQ(Estado(), antes);
    EXPECT_EQ(kv::core::Empresa().SequenciaFiscal().NumeroUltimaNfce, 1200);
    if (!p.aviso) {
      EXPECT_TRUE(toasts.empty()) << toasts.front();
      continue;
    }
    ASSERT_FALSE(toasts.empty());
    EXPECT_NE(toasts.front().find(p.aviso), std::string::npos) << toasts.front();
    // The engine's own words go to the log, never to the operator.
    EXPECT_EQ(toasts.front().find("falha injetada"), std::string::npos) << toasts.front();
    kv::core::TMyThread::Aguardar(10000);
    EXPECT_GE(Num(std::string("select count(*) from erro where err_conteudo containing '") + p.tag + "'"), 1);
    EXPECT_GE(Num("select count(*) from erro where err_conteudo containing 'falha injetada'"), 1);
  }
  // Nothing was used up: the next generation takes the next number.
  const std::string id = modulo().GerarNfce(std::to_string(venda));
  EXPECT_EQ(Str("select nof_numero from nfce where nof_idpk = " + id), "1201");
  EXPECT_EQ(Str("select sef_numero_nf from sequencia_fiscal where sef_idpk = 1"), "1201");
}

// The clearing steps only warn: their failure is shown and logged under its tag, and the rows are made.
TEST_F(Linhas, AFailedClearingStepWarnsAndTheGenerationGoesOn) {
  const int venda = Venda({{.produto = 1126, .quantidade = 2, .unitario = 5}}, {{.valor = 10}});
  const struct {
    const char* etapa;
    const char* tag;
    const char* aviso;
  } passos[] = {
      {"itens-limpos", "GerarNfce2", "Não foi possível excluir itens da NFC-e\r\n\r\n"},
      {"pagamentos-limpos", "GerarNfce5", "Não foi possível excluir as formas de pagamento da NFC-e\r\n\r\n"},
  };
  for (const auto& p : passos) {
    SCOPED_TRACE(p.etapa);
    toasts.clear();
    Exec("delete from erro");
    const std::string alvo = p.etapa;
    modulo().AoConcluirEtapa = [alvo](const std::string& e) {
      if (e == alvo) throw std::runtime_error("falha injetada");
    };
    const std::string id = modulo().GerarNfce(std::to_string(venda));
    modulo().AoConcluirEtapa = nullptr;
    EXPECT_EQ(Str("select count(*) from nfce_item where nfi_nfce_idpk = " + id), "1");
    EXPECT_EQ(Str("select count(*) from nfce_forma_pagamento where nfp_nfce_idpk = " + id), "1");
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts.front().rfind(p.aviso, 0), 0u) << toasts.front();
    kv::core::TMyThread::Aguardar(10000);
    EXPECT_GE(Num(std::string("select count(*) from erro where err_conteudo containing '") + p.tag + "'"), 1);
  }
}

// Refused input: a clear error and nothing written, no number used.
TEST_F(Linhas, RefusedInputLeavesNoRowsAndNoNumber) {
  const int venda = Venda({{.produto = 1126}}, {{.valor = 10}});
  const auto empresa = kv::core::Empresa().DadosEmpresa();
  const struct {
    const char* caso;
    std::string vendaIdpk;
    std::function<void(kv::core::TDadosEmpresa&)> preparar;
    const char* mensagem;
  } casos[] = {
      {"missing sale", "987654", nullptr, "Venda 987654 não encontrada"},
      {"empty sale id", "", nullptr, "não encontrada"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    const std::string antes = Estado();
    if (c.preparar) kv::core::Empresa().AlterarDadosEmpresa(c.preparar);
    try {
      modulo().GerarNfce(c.vendaIdpk);
      ADD_FAILURE() << "no error";
    } catch (const EDmFiscal& e) {
      EXPECT_NE(std::string(e.what()).find(c.mensagem), std::string::npos) << e.what();
    }
    kv::core::Empresa().AlterarDadosEmpresa([&](kv::core::TDadosEmpresa& d) { d = empresa; });
    EXPECT_EQ(Estado(), antes);
    EXPECT_EQ(kv::core::Empresa().SequenciaFiscal().NumeroUltimaNfce, 1200);
  }
}

// The company's data are read where they are used: a missing municipality code is left to the
// document (the note can be corrected), and a credit rate that is not a number fails the items step,
// only when an item is taxed.
TEST_F(Linhas, CompanyDataAreCheckedWhereTheyAreUsed) {
  const auto empresa = kv::core::Empresa().DadosEmpresa();
  kv::core::Empresa().AlterarDadosEmpresa([](kv::core::TDadosEmpresa& d) { d.Ibge = " "; });
  EXPECT_NO_THROW(modulo().GerarNfce(std::to_string(Venda({{.produto = 1126}}, {{.valor = 10}}))));
  kv::core::Empresa().AlterarDadosEmpresa([&](kv::core::TDadosEmpresa& d) {
    d = empresa;
    d.IcmsCreditoPermite = "1";
    d.IcmsCredito = "1,2x";
  });
  Produto(1127, "pro_produto_regra_fiscal_idpk = null");
  EXPECT_NO_THROW(modulo().GerarNfce(std::to_string(Venda({{.produto = 1127}}, {{.valor = 10}}))));
  Produto(1127, "pro_produto_regra_fiscal_idpk = 1");

  const int taxada = Venda({{.produto = 1126}}, {{.valor = 10}});
  const std::string antes = Estado();
  const int numero = kv::core::Empresa().SequenciaFiscal().NumeroUltimaNfce;
  toasts.clear();
  Exec("delete from erro");
  EXPECT_THROW(modulo().GerarNfce(std::to_string(taxada)), EDmFiscal);
  kv::core::Empresa().AlterarDadosEmpresa([&](kv::core::TDadosEmpresa& d) { d = empresa; });
  EXPECT_EQ(Estado(), antes);
  EXPECT_EQ(kv::core::Empresa().SequenciaFiscal().NumeroUltimaNfce, numero);
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_EQ(toasts.front().rfind("Não foi possivel informar os itens da NFC-e!\r\n\r\n", 0), 0u) << toasts.front();
  EXPECT_NE(toasts.front().find("não é um número"), std::string::npos) << toasts.front();
  kv::core::TMyThread::Aguardar(10000);
  EXPECT_GE(Num("select count(*) from erro where err_conteudo containing 'GerarNfce3'"), 1);
  // Credit allowed with no rate at all is no number either.
  kv::core::Empresa().AlterarDadosEmpresa([&](kv::core::TDadosEmpresa& d) {
    d = empresa;
    d.IcmsCreditoPermite = "1";
    d.IcmsCredito = "";
  });
  EXPECT_THROW(modulo().GerarNfce(std::to_string(Venda({{.produto = 1126}}, {{.valor = 10}}))), EDmFiscal);
  kv::core::Empresa().AlterarDadosEmpresa([&](kv::core::TDadosEmpresa& d) { d = empresa; });
}

// A product without a fiscal rule: the rows are kept for correction and the check names the line.
TEST_F(Linhas, AProductWithoutRuleIsNamedAndItsRowsKept) {
  Produto(1127, "pro_produto_regra_fiscal_idpk = null");
  const int venda = Venda({{.produto = 1126, .unitario = 5}, {.produto = 1127, .unitario = 4}, {.produto = 0, .unitario = 1}},
                          {{.valor = 10}});
  EXPECT_EQ(modulo().VerificaRegraFiscalProduto(std::to_string(venda)),
            "Produto(s) sem regra fiscal vinculada: \r\n1127 - Detergente Líquido Limpol Limão 500ml;\r\n0 - Avulso;\r\n");
  const std::string id = modulo().GerarNfce(std::to_string(venda));
  EXPECT_EQ(Num("select count(*) from nfce_item where nfi_nfce_idpk = " + id), 3);
  EXPECT_EQ(Col(id, "nfi_cfop_codigo", 2), "");
  EXPECT_EQ(Col(id, "coalesce(nfi_informacoes_adicionais_automaticamente, '')", 2), "");
  EXPECT_EQ(Col(id, "nfi_ibpt_total_nacional", 2), "0");
  EXPECT_NE(Col(id, "nfi_cfop_codigo", 1), "");
  Produto(1127, "pro_produto_regra_fiscal_idpk = 1");
  EXPECT_EQ(modulo().VerificaRegraFiscalProduto(std::to_string(Venda({{.produto = 1126}}, {{.valor = 10}}))), "");
}

// The NFC-e of a receivable receipt: one fixed item, one payment row from the arguments.
TEST_F(Linhas, ReceivableReceipts) {
  kv::core::Empresa().AlterarConfiguracoes([](kv::core::TConfiguracoes& c) { c.BancoPosIdpk = "1"; });
  const std::string pix = modulo().GerarNfceRecebimento("pos", "pix", "777", "11", "3", 150);
  const std::string onde = " from nfce where nof_idpk = " + pix;
  EXPECT_EQ(Str("select recebimento || nof_tipo || nof_origem || nof_status" + onde), "S251");
  EXPECT_EQ(Str("select nof_total_imp_vnftot || ' ' || nof_total_nota || ' ' || nof_qtde_produtos" + onde),
            "150.00 150.00 1.0000");
  EXPECT_EQ(Str("select nof_numero" + onde), "1201");
  EXPECT_EQ(Str("select nfi_produto_nome || '|' || nfi_cfop_codigo || '|' || nfi_ibscbs_cclasstrib || '|' || "
                "nfi_informacoes_adicionais || '|' || nfi_valor_total from nfce_item where nfi_nfce_idpk = " + pix),
            "Pagamento de Crediário|5949|410001|RECEBIMENTO|150.0000");
  EXPECT_EQ(Str("select nfp_antecipado_pix_idpk || '|' || coalesce(nfp_antecipado_cartao_idpk, '') || '|' || "
                "nfp_financeiro_banco_pos_idpk || '|' || nfp_antecipado_status || '|' || nfp_classificacao || '|' || "
                "nfp_forma_pagamento_valor from nfce_forma_pagamento where nfp_nfce_idpk = " + pix),
            "777||1|2|17|150.00");

  // A card through TEF: the card movement, no network; and the next number.
  const std::string cartao = modulo().GerarNfceRecebimento("tef", "cartao", "888", "3", "2", 80.5);
  EXPECT_EQ(Str("select nof_numero from nfce where nof_idpk = " + cartao), "1202");
  EXPECT_EQ(Str("select nfp_antecipado_cartao_idpk || '|' || coalesce(nfp_financeiro_banco_pos_idpk, '') || '|' || "
                "coalesce(nfp_antecipado_pix_idpk, '') from nfce_forma_pagamento where nfp_nfce_idpk = " + cartao),
            "888||");
  EXPECT_EQ(Str("select sef_numero_nf from sequencia_fiscal where sef_idpk = 1"), "1202");
  EXPECT_EQ(kv::core::Empresa().SequenciaFiscal().NumeroUltimaNfce, 1202);

  // An unknown payment form: nothing written, no number used.
  const std::string antes = Estado();
  EXPECT_THROW(modulo().GerarNfceRecebimento("pos", "pix", "1", "4242", "3", 10), EDmFiscal);
  EXPECT_EQ(Estado(), antes);
  EXPECT_EQ(kv::core::Empresa().SequenciaFiscal().NumeroUltimaNfce, 1202);
}

// A receipt of no amount, a negative one or one that is not a number is refused: nothing written.
TEST_F(Linhas, AReceiptOfAnImpossibleAmountIsRefused) {
  const std::string antes = Estado();
  for (const double valor : {0.0, -5.0, std::nan(""), static_cast<double>(INFINITY)}) {
    SCOPED_TRACE(valor);
    EXPECT_THROW(modulo().GerarNfceRecebimento("pos", "pix", "777", "11", "3", valor), EDmFiscal);
    EXPECT_EQ(Estado(), antes);
    EXPECT_EQ(kv::core::Empresa().SequenciaFiscal().NumeroUltimaNfce, 1200);
  }
}

// A receipt whose counter cannot be written rolls back whole, and the operator is not told that the
// payment failed: the counter's failure goes up as it is, as for a sale.
TEST_F(Linhas, AReceiptCounterFailureIsNotShownAsAPaymentFailure) {
  toasts.clear();
  const std::string antes = Estado();
  Falhar("update", "sequencia_fiscal");
  EXPECT_ANY_THROW(modulo().GerarNfceRecebimento("pos", "pix", "777", "11", "3", 150));
  PararDeFalhar();
  EXPECT_EQ(Estado(), antes);
  for (const auto& t : toasts) EXPECT_EQ(t.find("formas de pagamento"), std::string::npos) << t;
  EXPECT_EQ(kv::core::Empresa().SequenciaFiscal().NumeroUltimaNfce, 1200);
}

}  // namespace
}  // namespace kv::nfce::test
