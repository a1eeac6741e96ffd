// The customer of the sale: the customer search shared by the customer-of-the-sale screen and the
// customer picker, and the confirm and unlink of the sale's customer.
//
// Search: a text that reads as a non-zero integer looks up the individual code; any other text
// matches city, trade name, street and name without accents or case; a CPF/CNPJ (11 or 14 characters
// once cleaned) also matches the documents starting with it. A user whose customer permission is
// partial sees only the customers assigned to them or to nobody; a blocked one finds nobody by the
// quick search, while the list shows every customer.
//
// Invariants:
// - The search text reaches SQL only as bound parameters; the operator's % and _ are LIKE wildcards.
// - A customer linked to several users is listed once (the quick search counts its rows).
// - Confirming writes only the sale's copy (its ven_cliente_ columns), never the customer record;
//   the sale object changes only after the write committed.
// - Every refusal leaves the sale row and the sale object exactly as they were.
#pragma once

#include <QString>
#include <stdexcept>
#include <vector>

#include "core/classe_empresa.h"
#include "sale/classe_venda.h"
#include "sale/contexto_venda.h"

namespace kv::sale {

struct TClienteEncontrado {
  QString Idpk, Nome, Fantasia, Documento, Cidade, Uf, Responsavel;
  QString Logradouro, Numero, Complemento, Bairro, Cep, CidadeIdpk, Email, Telefone, TabelaPrecoIdpk;
  double Limite = 0;
  bool Pendente = false;  // waiting for upload (sincronizacao 1)
};

// Where a paged customer list stands: the query rows read so far (the next page skips them), the last
// customer listed (the joins may repeat it at the top of the next page) and whether the rows ran out.
struct TPaginacaoClientes {
  int Linhas = 0;
  QString UltimoIdpk;
  bool Fim = false;
};

class TBuscaClientes {
 public:
  TBuscaClientes(ContextoVenda& ctx, core::TTipoPermissao permissao) : ctx_(ctx), permissao_(permissao) {}

  // The next page of the list, by name: `quantidade` query rows after those `p` has read, repeated
  // customers dropped. The list has ended once a page reads fewer rows than asked (`p.Fim`); a page
  // that shows fewer customers than that, because of a repeated one, is not the end.
  std::vector<TClienteEncontrado> Pagina(const QString& texto, TPaginacaoClientes& p, int quantidade = 30);
  // The first rows of the quick search (two tell none, one and several apart), a customer repeated by
  // the joins (two principal addresses, e-mails or phones, two users) kept as a row of its own: two
  // rows are several hits even when they are one customer.
  std::vector<TClienteEncontrado> Buscar(const QString& texto, int limite = 2);
  // One customer of the open company, with address, e-mail and phone; false when missing.
  bool Carregar(const QString& clienteIdpk, TClienteEncontrado& out);

 private:
  // `rapida`: the quick search's rows, e-mail and phone joined in and nothing merged.
  std::vector<TClienteEncontrado> Executar(const QString& texto, int inicio, int quantidade, bool rapida,
                                           int* linhas = nullptr, QString anterior = {});
  ContextoVenda& ctx_;
  core::TTipoPermissao permissao_;
};

// What the customer data panel holds when "Confirmar" is pressed.
struct TClienteDaVenda {
  bool Cadastrado = false;  // tag "CADASTRADO" (false: "SEM CADASTRO")
  // From the quick prompt: it has no trade name or responsible (both stored null).
  bool Solicitacao = false;
  QString ClienteIdpkNovo;  // the registered customer picked on the screen
  QString CidadeIdpk;
  QString TabelaPrecoIdpk;  // the picked customer's price table
  QString Nome, Responsavel, Documento, Cep, Logradouro, Numero, Complemento, Bairro, Cidade, Uf, Fone, Email;
};

// A refusal, with the field to focus (for validation) and the toast's length.
class EClienteVenda : public std::runtime_error {
 public:
  enum class Campo { Nenhum, Documento, Nome, Fone };
  EClienteVenda(const std::string& texto, Campo campo, int segundos)
      : std::runtime_error(texto), campo_(campo), segundos_(segundos) {}
  Campo CampoInvalido() const { return campo_; }
  int Segundos() const { return segundos_; }

 private:
  Campo campo_;
  int segundos_;
};

class TClienteVendaServico {
 public:
  TClienteVendaServico(ContextoVenda& ctx, TVenda& venda) : ctx_(ctx), venda_(venda) {}

  // What the write left in the sale row: the customer id, the text the sale shows and whether a
  // customer is informed. `Gravado` is false when the sale has no id yet (nothing written).
  struct TGravacao {
    bool Gravado = false;
    QString ClienteIdpk, NomeDoc;
    bool Informado = false;
  };

  // The panel's checks; raises EClienteVenda with the first failing rule. `exigeNomeOuDocumento`:
  // the full customer screen asks for a name or a document; the quick prompt does not.
  static void Validar(const TClienteDaVenda& d, bool exigeNomeOuDocumento = true);
  // Raises EClienteVenda when the sale's payments forbid a new customer (its price table could not
  // re-price a prepaid or store-credit sale).
  void VerificarPagamentos(const TClienteDaVenda& d) const;
  // Writes the sale's copy in one transaction and reads it back; the sale object is not touched, so
  // a worker may run it. Raises the database's error with nothing written.
  TGravacao Gravar(const TClienteDaVenda& d);
  // Main thread, after a committed write: the sale object takes the result, then the customer's
  // price table and the customer's situation.
  void Aplicar(const TGravacao& g, const TClienteDaVenda& d);
  // Validar, VerificarPagamentos, Gravar and Aplicar in a row. Raises EClienteVenda for a refusal and
  // the database's error for a failed write; in both cases nothing changed.
  void Confirmar(const TClienteDaVenda& d);
  // Raises EClienteVenda when the sale's payments forbid taking its customer off.
  void VerificarDesvinculo() const;
  // Refuses (EClienteVenda) what the sale's payments forbid; without store credit the customer leaves
  // the sale; returns false when it stays (store credit: the operator may only pick another).
  bool Desvincular();

 private:
  ContextoVenda& ctx_;
  TVenda& venda_;
};

}  // namespace kv::sale
