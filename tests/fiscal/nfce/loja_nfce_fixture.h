// The sample shop ("Mercado Exemplo") loaded from the sandbox's sample files into a fresh local
// database opened by the process-wide data module: company, city, catalogue, fiscal rules, IBPT
// table, payment forms, customers and this device's fiscal sequence (series 1, production 1200,
// homologation 35). The operator is the open user and the company is loaded as the program does;
// the fiscal module is configured for it. Each test starts with no sale and no NFC-e and the
// sequence as the sample has it. Toasts and exception-log tags are recorded.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/db/value.h"
#include "fiscal/nfce/dm_fiscal.h"

namespace kv::nfce::test {

// One sale line for the builders below.
struct LinhaVenda {
  int produto = 1001;      // a product of the sample catalogue (0: no product)
  double quantidade = 1;
  double unitario = 10;
  std::string descontoTipo = "$";
  double desconto = 0;
  int pai = 0;             // sale-line id of the kit this line belongs to
  std::string tipo = "S";  // "K" for a kit
  std::string situacao = "A";
  double frete = 0, seguro = 0, outras = 0;
};

struct PagamentoVenda {
  int forma = 1;           // forma_pagamento of the sample
  int classificacao = 1;
  double valor = 0;
  std::vector<double> parcelas;  // instalment values
  std::string situacao = "A";
};

class LojaNfce : public ::testing::Test {
 public:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;

  // Database helpers on the write connection (each statement commits).
  static void Exec(const std::string& sql);
  static double Num(const std::string& sql);
  static std::string Str(const std::string& sql);
  static long long Count(const std::string& table) { return static_cast<long long>(Num("select count(*) from " + table)); }
  // Every row of the NFC-e tables, the sequence and the sales as text: the state a failed write keeps.
  static std::string Estado();
  // Makes `evento` ("insert", "update", "delete") on `tabela` fail inside the engine.
  static void Falhar(const std::string& evento, const std::string& tabela);
  static void PararDeFalhar();

  // A committed sale with the lines (ids venda*100 + 1, 2, ...) and payments; returns its id.
  // The sale total is the sum of the lines' values less discounts unless `total` is given.
  int Venda(const std::vector<LinhaVenda>& linhas, const std::vector<PagamentoVenda>& pagamentos, double total = -1,
            const std::string& extra = "");
  // Sets a product's fiscal rule (null with 0) and other columns of the product.
  static void Produto(int id, const std::string& sets);

  // The company's environment (1 production, 2 homologation), as the company load leaves it.
  void Ambiente(int ambiente);
  // The sequence counters of this device's row.
  void Contadores(int producao, int homologacao);

  TDmFiscal& modulo() { return kv::nfce::DmFiscal(); }
  std::vector<std::string> toasts;
  std::vector<std::string> tiposToast;  // the kind of each toast, in the same order
  std::vector<std::string> logs;  // exception-log tags
  static std::string dataFolder;

 private:
  int proximaVenda_ = 1;
};

}  // namespace kv::nfce::test
