// The open company's customers as the customer list shows them: the filter panel's values and their
// conditions, a page of customers found by code, document or words, and one customer's details.
//
// Invariants:
// - One row per customer: the main address is the customer's first one, the user link an EXISTS, so
//   a customer linked to several users or with several main addresses is listed once; every
//   ordering ends with the customer id, so paging never repeats or skips.
// - The city filter matches the city and its state without regard to case or accents.
// - Every value is bound; a code beyond the column's range finds nothing.
#pragma once

#include <QString>
#include <vector>

#include "backoffice/lista_base.h"
#include "sale/contexto_venda.h"

namespace kv::backoffice {

struct TFiltroClienteValores {
  // -1: no city filter; 0: "Sem Cidade"; 1: the city below.
  int Cidade = -1;
  QString CidadeNome, CidadeUf;
  int Situacao = -1;   // -1 none; 0 "Aprovado" … 4 "SPC"
  int Ordenacao = 5;   // -1 none; "Razão Social", "Nome Fantasia", "CNPJ", "Cidade", "Endereço", "Pendente de Sincronização"

  static TFiltroClienteValores DeJson(const JsonValores& j);
  JsonValores ParaJson() const;
};

TCondicaoSql CondicaoFiltroCliente(const TFiltroClienteValores& f);
std::string OrdemClientes(const TFiltroClienteValores& f);

struct TConsultaClientes {
  QString EmpresaIdpk, UsuarioIdpk;
  bool SomenteDoUsuario = false;  // Clientes at partial: the user's customers and those of no user
  QString Busca;
  TFiltroClienteValores Filtro;
  int Pular = 0, Quantidade = 30;
  std::vector<std::string>* Planos = nullptr;  // when set, receives the plan of the page's statement
};

struct TDadosCliente {
  QString ClienteIdpk, Nome, Apelido, Documento, Cidade, Uf;
  bool Pendente = false;
};
// Texts empty, not pending: each row starts from nothing.
void LimparDadosCliente(TDadosCliente& d);
std::vector<TDadosCliente> BuscarClientes(sale::ContextoVenda& ctx, const TConsultaClientes& c);

// The cities of the company's addresses ("city", "state"), in order.
std::vector<std::pair<QString, QString>> CidadesClientes(sale::ContextoVenda& ctx, const QString& empresa);

struct TDetalhesCliente {
  bool Existe = false;
  QString Codigo, Nome, Documento, RgIe, Cidade, Endereco, Email, Telefone;
};
TDetalhesCliente DetalhesCliente(sale::ContextoVenda& ctx, const QString& clienteIdpk);
// The same, filling `d` as each look-up answers: after a failure (raised) `d` holds what came before it.
void DetalhesCliente(sale::ContextoVenda& ctx, const QString& clienteIdpk, TDetalhesCliente& d);

}  // namespace kv::backoffice
