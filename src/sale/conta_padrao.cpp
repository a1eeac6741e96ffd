/*
 * Lists the cash accounts and card machines a device can use and reads or stores the chosen
 * default in the config table. The lists are filtered by the session's EmpresaAbertaIdpk, while
 * the defaults are read and written under EmpresaIdpk, so the session must be filled first. Both
 * setters go through Definir, which updates one column within a write transaction. A blank company
 * id becomes NULL, which equals no row: lists and defaults then come back empty, and storing
 * raises.
 */
#include "sale/conta_padrao.h"

#include <stdexcept>
#include <string>

namespace kv::sale {

std::vector<TContaCaixaOpcao> TContaPadrao::ContasCaixa() {
  auto q = ctx_.Ler(
      "select fco_idpk, fco_descricao from financeiro_conta where (fco_empresa_idpk = :empresa) and fco_tipo = 'C' "
      "order by fco_idpk",
      {{"empresa", IdOuNulo(ctx_.Sessao.EmpresaAbertaIdpk)}});
  std::vector<TContaCaixaOpcao> r;
  for (q->First(); !q->Eof(); q->Next()) r.push_back({Texto(*q, "fco_idpk"), Texto(*q, "fco_descricao")});
  return r;
}

// The outer join keeps machines that have no linked bank account. Status is returned, not
// filtered, so inactive machines are listed too.
std::vector<TMaquininhaOpcao> TContaPadrao::Maquininhas() {
  auto q = ctx_.Ler(
      "select fbp_idpk, fbp_descricao, fbp_auth_email, fbp_auth_senha, fbp_status, fcb_financeiro_conta_idpk from "
      "financeiro_banco_pos left outer join financeiro_conta_banco on fcb_idpk = fbp_financeiro_conta_banco_idpk "
      "where (fbp_empresa_idpk = :empresa) order by fbp_idpk",
      {{"empresa", IdOuNulo(ctx_.Sessao.EmpresaAbertaIdpk)}});
  std::vector<TMaquininhaOpcao> r;
  for (q->First(); !q->Eof(); q->Next())
    r.push_back({Texto(*q, "fbp_idpk"), Texto(*q, "fbp_descricao"), Texto(*q, "fbp_auth_email"),
                 Texto(*q, "fbp_auth_senha"), Texto(*q, "fcb_financeiro_conta_idpk"),
                 q->FieldByName("fbp_status").AsInteger()});
  return r;
}

QString TContaPadrao::ContaCaixaPadrao() {
  auto q = ctx_.Ler("select conta_caixa_padrao_idpk from config where empresa_idpk = :empresa",
                    {{"empresa", IdOuNulo(ctx_.Sessao.EmpresaIdpk)}});
  // A missing config row reads like a default that was never chosen.
  return q->IsEmpty() ? QString() : Texto(*q, "conta_caixa_padrao_idpk");
}

QString TContaPadrao::MaquininhaPadrao() {
  auto q = ctx_.Ler("select banco_pos_padrao_idpk from config where empresa_idpk = :empresa",
                    {{"empresa", IdOuNulo(ctx_.Sessao.EmpresaIdpk)}});
  return q->IsEmpty() ? QString() : Texto(*q, "banco_pos_padrao_idpk");
}

// A column name cannot be a bound parameter, hence the concatenation; the values are bound. A
// blank id is stored as NULL, and one that is not a number raises in IdOuNulo before the update
// runs.
void TContaPadrao::Definir(const char* coluna, const QString& idpk) {
  // The column is one of this class's two constants, never outside input.
  const std::string sql = std::string("update config set ") + coluna + " = :valor where empresa_idpk = :empresa";
  // Throwing inside the lambda is what rolls the update back and passes the error to the caller.
  ctx_.ExecInTransaction([&] {
    auto u = ctx_.Escrever(sql.c_str(), {{"valor", IdOuNulo(idpk)}, {"empresa", IdOuNulo(ctx_.Sessao.EmpresaIdpk)}});
    // Without the company's settings row the default would look stored and be gone at the next start.
    if (u->RowsAffected() == 0) throw std::runtime_error("Configuração do dispositivo não encontrada para a empresa.");
  });
}

void TContaPadrao::DefinirContaCaixa(const QString& idpk) { Definir("conta_caixa_padrao_idpk", idpk); }
void TContaPadrao::DefinirMaquininha(const QString& idpk) { Definir("banco_pos_padrao_idpk", idpk); }

}  // namespace kv::sale
