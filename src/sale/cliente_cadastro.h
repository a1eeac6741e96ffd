// A customer as the registration form edits it, and its load and save. A save writes the person,
// the customer (marked for upload), and the person's first address, phone and e-mail rows; an edit
// also refreshes the customer data copied into the sales still waiting to be sent.
//
// Invariants:
// - A save is one transaction: every row is written, or none (a failure is rolled back and re-raised).
// - A document is stored cleaned; a typed one must have 11 characters with "Física" and 14 with
//   "Jurídica" (its check digits are not tested).
// - A save writes the person's first address, phone and e-mail row only (or makes one of each); the
//   person's other rows are never touched.
// - A new customer never shares its document with another person of the company: the local check
//   runs inside the save's transaction, before anything is written.
// - New rows take the next negative local id of their table; the customer is marked for upload.
// - Choices left unselected (indicator, profile, regime: -1) leave the stored column as it is.
// - Every value reaches SQL as a bound parameter.
#pragma once

#include <QString>
#include <functional>
#include <stdexcept>

#include "sale/contexto_venda.h"

namespace kv::sale {

// A refusal of the form's rules: the text is shown to the operator as it stands.
class EClienteCadastro : public std::runtime_error {
 public:
  enum class Campo { Nome, Documento, Cep, Telefone };
  EClienteCadastro(Campo campo, const std::string& texto, bool duplicado = false)
      : std::runtime_error(texto), campo_(campo), duplicado_(duplicado) {}
  Campo CampoInvalido() const { return campo_; }
  // The document belongs to another customer of the company (not a rule of the typed text).
  bool Duplicado() const { return duplicado_; }

 private:
  Campo campo_;
  bool duplicado_;
};

struct TDadosCliente {
  QString ClienteIdpk;  // empty for a new customer
  QString PessoaIdpk;
  QString CidadeIdpk;   // empty: no city
  bool PessoaFisica = true;
  QString Nome, Fantasia, Responsavel, Documento, RgIe, InfAdic;
  int Regime = -1;        // pes_crt: 0 Simples nacional, 1 excess variant, 2 Regime normal
  int IndicadorIe = -1;   // cli_indicadorie: 1 Contribuinte, 2 Isento, 3 Não Contribuinte
  int Perfil = -1;        // cli_fiscal_perfil: 0 Geral, 1 Varejista, 2 Atacadista
  bool ConsumidorFinal = true;
  QString Cep, Logradouro, Numero, Complemento, Bairro, Cidade, Uf;
  QString Email, Telefone;
};

class TClienteCadastro {
 public:
  explicit TClienteCadastro(ContextoVenda& ctx) : ctx_(ctx) {}

  // The form's checks; raises EClienteCadastro with the first failing rule's text.
  static void Validar(const TDadosCliente& d);

  // Loads a stored customer; false when it does not exist.
  bool Carregar(const QString& clienteIdpk, TDadosCliente& d);

  // True when another person of the open company already has this document (cleaned); new customers.
  bool DocumentoExisteLocal(const QString& documento);

  enum class TResultado { Cadastrado, Alterado };
  // Validates and writes; fills the ids of new rows into `d`. Raises EClienteCadastro for the rules
  // (the duplicate document included) and the database's errors for the rest; nothing is written then.
  TResultado Salvar(TDadosCliente& d);

  // The duplicate-document refusal of a new customer.
  static std::string MensagemDocumentoDuplicado(const QString& documento);

 private:
  void AtualizarVendasPendentes(const TDadosCliente& d);
  ContextoVenda& ctx_;
};

}  // namespace kv::sale
