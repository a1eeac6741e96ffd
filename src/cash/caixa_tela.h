// What the cash-register screen shows of one register (number, status tag, date line, upload
// state, synchronisation error, which commands are offered) and the register search's pages.
//
// Invariants:
// - The current register is the operator's open one in the open company, else the operator's
//   latest register that is not open, else none ("Nenhum caixa criado!").
// - "Abrir novo caixa" is offered only while the operator has no open register; "Fechar caixa" and
//   "Adicionar Lançamento" only for an open register; "Reabrir caixa" only for a closed one, never
//   for a reconciled one.
// - The search lists the operator's registers of the open company, open ones first, each status
//   newest first; a number search matches only a text of digits, compared as a bound number.
#pragma once

#include <QString>
#include <vector>

#include "sale/classe_caixa.h"

namespace kv::cash {

struct TEstiloStatusCaixa {
  QString Texto, Cor, Fundo, Borda;
};
// cai_status 1 "ABERTO", 3 "CONFERIDO", anything else (and no register) "FECHADO".
TEstiloStatusCaixa EstiloStatusCaixa(int status);

struct TCabecalhoCaixa {
  QString CaixaIdpk;  // empty when none is shown
  QString LinhaNumero;
  QString LinhaData;
  bool DataVisivel = false;
  int Status = 0;  // 0: none
  int StatusTag = 0;  // the status whose tag style shows (the current register: 2 closed, any other reconciled)
  bool AbrirNovo = false, Reabrir = false, Fechar = false, AdicionarLancamento = false;
  bool Pendente = false;
  QString Erro;
  bool AvisoSemNumero = false;  // an error on a register the server has not numbered yet
};

// The header for the operator's current register (visualizar false or an empty id) or for the given one.
TCabecalhoCaixa CarregarCabecalhoCaixa(sale::ContextoVenda& ctx, sale::TCaixa& caixa, const QString& caixaIdpk,
                                       bool visualizar);

// Clears the register's synchronisation error (its upload mark stays as it is).
void LimparErroCaixa(sale::ContextoVenda& ctx, const QString& caixaIdpk);

constexpr int kPaginaCaixas = 15;

struct TCardCaixa {
  QString Idpk;
  QString Numero;
  QString Abertura;    // "DD/MM/YYYY HH:MM"
  QString Fechamento;  // empty while open
  int Status = 0;
  QString Observacao;
  bool Imprimir = false;
  bool Pendente = false;
  QString Erro;
};
std::vector<TCardCaixa> BuscarCaixas(sale::ContextoVenda& ctx, int primeiro, int quantidade, const QString& busca);

}  // namespace kv::cash
