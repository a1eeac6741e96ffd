// The device's default cash account and default POS card machine of the open company: the
// company's cash accounts and card machines to choose from, and the default stored in the
// device's config row.
//
// Invariants: a default is stored only for the open company's config row, in one transaction;
// a failed write leaves the stored default as it was.
#pragma once

#include <QString>
#include <vector>

#include "sale/contexto_venda.h"

namespace kv::sale {

struct TContaCaixaOpcao {
  QString Idpk, Descricao;
};

struct TMaquininhaOpcao {
  QString Idpk, Descricao, Email, Senha, ContaIdpk;
  int Status = 0;  // 1 inactive, 2 active on the server
};

class TContaPadrao {
 public:
  explicit TContaPadrao(ContextoVenda& contexto) : ctx_(contexto) {}

  std::vector<TContaCaixaOpcao> ContasCaixa();
  std::vector<TMaquininhaOpcao> Maquininhas();
  // The stored defaults ("" when none).
  QString ContaCaixaPadrao();
  QString MaquininhaPadrao();
  // Stores `idpk` as the default ("" clears it). Raises on failure (nothing changed).
  void DefinirContaCaixa(const QString& idpk);
  void DefinirMaquininha(const QString& idpk);

 private:
  void Definir(const char* coluna, const QString& idpk);
  ContextoVenda& ctx_;
};

}  // namespace kv::sale
