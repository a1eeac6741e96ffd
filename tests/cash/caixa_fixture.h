// The cash screens' rules on a real local database: the sale fixture's scratch database with the
// operator 7 of company 1, settings from a map, the register object, and builders for registers,
// cash lines and payment forms.
#pragma once

#include <QMap>
#include <atomic>
#include <memory>
#include <string>

#include "cash/funcoes_caixa.h"
#include "sale_fixture.h"

namespace kv::cash::test {

class CaixaDbTest : public sale::test::SaleDbTest {
 public:
  void SetUp() override;
  void TearDown() override;

  // A register of the operator (7) in the company (1) unless told otherwise.
  void Caixa(const std::string& id, int status, int numero, const std::string& insercao, int operador = 7,
             int empresa = 1);
  // A cash line of a register; returns its id.
  int Linha(const std::string& caixa, int tipo, double valor, const std::string& descricao, const char* origem = "null",
            const char* forma = "null", const char* origemId = "null");
  void Forma(int id, const std::string& descricao, int classificacao, int status = 1, int empresa = 1);
  TServicosCaixa Servicos();

  QMap<QString, QString> parametros;
  std::unique_ptr<sale::TCaixa> caixa;
  std::atomic<bool> permitirSinc{true};
  int gavetas = 0;
  int proximaLinha = -1;
};

}  // namespace kv::cash::test
