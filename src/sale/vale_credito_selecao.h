// Choosing a credit voucher to pay part of the current sale: the company's available vouchers the
// user may use for the sale's customer, page by page and by a search text, the chosen voucher's
// available balance, and the amount to use.
//
// Invariants:
// - Only vouchers not deleted and still available (status 1) are listed; with a customer on the
//   sale, that customer's vouchers and vouchers without a customer, the customer's first.
// - The available balance is the voucher's value less what the server counted as used less what
//   active payment lines of sales not yet sent use of it.
// - An amount is taken only when it is above 0, within the balance and within what is still due.
// - Every value reaches SQL bound; a search text never becomes statement text.
#pragma once

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

#include "sale/classe_venda.h"
#include "sale/contexto_venda.h"

namespace kv::sale {

struct TValeCredito {
  QString Idpk, Codigo, Cliente, Descricao;
  double Valor = 0, Utilizado = 0;
  QDateTime Criacao;
  bool Pendente = false;  // waiting to be sent
};

struct TValeSelecionado {
  QString Idpk, Cliente, Descricao;
  double Valor = 0, Disponivel = 0;
};

class TValeCreditoSelecao {
 public:
  TValeCreditoSelecao(ContextoVenda& contexto, const TVenda& venda) : ctx_(contexto), venda_(venda) {}

  // Only the user's own vouchers and vouchers of nobody (the partial voucher permission).
  bool SomenteDoUsuario = false;

  std::vector<TValeCredito> Listar(int pular, int pagina, const QString& busca);
  // Nothing when the voucher no longer exists.
  std::optional<TValeSelecionado> Abrir(const QString& valeIdpk);
  // What the amount edit proposes: the smaller of the balance and what is still due.
  static double ValorProposto(double disponivel, double falta);
  // Empty when `valor` may be used; else the refusal.
  static QString ValidarValor(double valor, double disponivel, double falta);

 private:
  ContextoVenda& ctx_;
  const TVenda& venda_;
};

}  // namespace kv::sale
