// Credit vouchers: one made by hand (a value, an optional customer and a description), the change of
// its description, and the open company's vouchers as the voucher list shows them.
//
// Invariants:
// - A voucher's code is 13 or 14 digits and unique among the company's vouchers.
// - Every value reaches SQL as a bound parameter; a code searched compares as text.
// - A voucher made or changed here is marked for upload (an uploaded one as changed).
#pragma once

#include <QDate>
#include <QString>
#include <string>
#include <stdexcept>
#include <vector>

#include "sale/contexto_venda.h"

namespace kv::backoffice {

class EValeCredito : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Saves a new voucher; raises `EValeCredito` ("Informe um valor de crédito!") for a value not above 0.
QString SalvarValeCredito(sale::ContextoVenda& ctx, const QString& clienteIdpk, const QString& valorTexto,
                          const QString& descricao);
void EditarValeCredito(sale::ContextoVenda& ctx, const QString& valeIdpk, const QString& descricao);

struct TValeInfo {
  QString Idpk, Codigo, ClienteNome, Observacao, Status, ErroSincronizacao;
  QDate DataInsercao;
  double Valor = 0, ValorUtilizado = 0;
  int MetodoSincronizacao = 0;
  bool Pendente = false;
};
// A page of the open company's vouchers that are not deleted, newest first; `busca`: digits compare
// with the code as text, 11 or 14 digits (punctuation dropped) also with the start of the customer's
// CPF/CNPJ, anything else with the customer's trade name, company name and the description.
// `usuarioIdpk` not empty: that user's vouchers and those with no user. The page walks the company's
// vouchers in their order (see IDX_VAC_EMP_INSERCAO); `planos`, when given, gets the statement's plan.
// Used: the server's count plus what this counter's payment lines not yet sent use of the voucher.
// Status: "UTILIZADO" (status 2 or nothing left), else "DISPONÍVEL".
std::vector<TValeInfo> ConsultarVales(sale::ContextoVenda& ctx, const QString& busca, int pular,
                                                  int quantos = 30, std::vector<std::string>* planos = nullptr,
                                                  const QString& usuarioIdpk = QString());

// Deletes a voucher: it stays in the table marked deleted and for upload (an uploaded one as changed,
// one never uploaded as new) and leaves the list. A failure is rolled back, logged and raised.
void ExcluirValeCredito(sale::ContextoVenda& ctx, const QString& valeIdpk);

}  // namespace kv::backoffice
