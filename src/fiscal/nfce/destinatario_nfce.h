// The recipient of an NFC-e under correction: the nof_dest_ columns of its own nfce row, read, checked
// and written back. The customer linked to the NFC-e is shown but never changed, and the customer
// record is never written.
//
// Invariants:
// - A save writes only that nfce row, in one statement; it runs only after the checks passed.
// - Blank fields are stored as null; filled ones as typed (the document cleaned, the CEP as digits).
// - The recipient is always stored as a final consumer without state registration (indicator 3).
#pragma once

#include <QString>
#include <optional>

#include "sale/contexto_venda.h"

namespace kv::nfce {

struct TDestinatarioNfce {
  QString ClienteIdpk;  // the linked customer, empty for none
  QString Nome, Documento, Logradouro, Numero, Complemento, Cep, Cidade, Uf, Bairro, Fone, Email;
  QString CidadeIdpk;
  bool Cadastrado() const { return !ClienteIdpk.isEmpty(); }
};

enum class TCampoDestinatario { Documento, Nome, Fone };

struct TFalhaDestinatario {
  QString Mensagem;  // ended by CR LF, as the toast shows it
  TCampoDestinatario Campo;
};

class TDestinatarioNfceDados {
 public:
  explicit TDestinatarioNfceDados(sale::ContextoVenda& ctx) : ctx_(ctx) {}

  // The stored recipient; empty fields when the NFC-e has neither a customer nor a document.
  TDestinatarioNfce Carregar(const QString& nfceIdpk);
  // The first failing check, or nothing.
  static std::optional<TFalhaDestinatario> Validar(const TDestinatarioNfce& d);
  // "Buscar CNPJ" is offered once the cleaned document has 14 characters or more.
  static bool OferecerBuscaCnpj(const QString& documento);
  // Writes the recipient (after Validar passed). Raises on a database error (rolled back).
  void Salvar(const QString& nfceIdpk, const TDestinatarioNfce& d);

 private:
  sale::ContextoVenda& ctx_;
};

}  // namespace kv::nfce
