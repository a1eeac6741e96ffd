// Returns of finished sales: the sales a return may start from, a sale's items with what earlier
// returns took back, the return's totals, its save with its refund (a credit voucher or cash) and
// its cancellation.
//
// Invariants:
// - Every value reaches SQL as a bound parameter; a digits-only search matches sale and NFC-e numbers
//   by value, leading zeros ignored ("42" finds sale "0042" and NFC-e 42).
// - An item's amount is its stored total ÷ its stored quantity × the quantity returned, rounded to
//   the cent (ABNT); the return's total is the items' sum plus the addition minus the discount, to
//   the cent and never below 0.
// - A save is one transaction: the return, its items, its voucher and its cash line commit together.
//   Inside it every quantity is checked against what was sold minus what other returns took back,
//   so two saves racing can never return more than was sold.
// - A cash refund with registers controlled needs an open register; its cash line goes to it.
// - A local cancel (a return the server never saw) deletes the return, its items and its voucher
//   and writes the reversal of its cash line into the register that holds that line, all in one
//   transaction; a voucher already used, even in part (counted by the server, or named by a payment
//   line here, sent or not), refuses the cancel, also after the voucher was deleted.
#pragma once

#include <functional>

#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "sale/classe_caixa.h"
#include "sale/contexto_venda.h"

namespace kv::backoffice {

// A refusal of a return's save or cancel, in the operator's words.
class EDevolucao : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One sale a return may start from.
struct TVendaDevolucao {
  QString VendaIdpk, NfceIdpk;
  QString Identificador;  // NFC-e "numero/serie", else the sale's number
  QDate Data;
  QString Cliente;        // name, else nickname; empty for none
  double ValorTotal = 0;
};

// A page of the open company's finished sales, newest first. `busca`: digits compare with the
// sale's and the NFC-e's numbers, 44 digits with the NFC-e key, any other text with the customer's
// name or nickname and the items' product names (no regard to accents or case).
std::vector<TVendaDevolucao> ListarVendasDevolucao(sale::ContextoVenda& ctx, const QString& busca, int pular,
                                                   int quantos = 20);

// One sold item of the chosen sale.
struct TItemDevolucao {
  QString VendaItemIdpk, ProdutoIdpk, Nome;
  double QtdeVendida = 0, QtdeDevolvida = 0, ValorUnitario = 0, ValorTotal = 0;
  // What earlier returns took of the line, on which this return's amount is rounded (0 for a saved return's
  // own lines, whose QtdeDevolvida is that return's quantity).
  double QtdeDevolvidaAntes = 0;
  double QtdeMaxima() const { return QtdeVendida - QtdeDevolvida > 0 ? QtdeVendida - QtdeDevolvida : 0; }
  // The amount of `qtde` units, to the cent, from the stored total and quantity.
  double ValorDe(double qtde) const;
};
std::vector<TItemDevolucao> ListarItensDevolucao(sale::ContextoVenda& ctx, const QString& vendaIdpk);
// How many returns (not cancelled) the sale already has.
int QuantidadeDevolucoesVenda(sale::ContextoVenda& ctx, const QString& vendaIdpk);

// The quantity typed for an item, checked: the value to keep and the toast to show (empty when none).
struct TQtdeChecada {
  double Qtde = 0;
  QString Aviso;
};
TQtdeChecada ValidarQtdeDevolver(const QString& texto, double maxima);

struct TTotaisDevolucao {
  int Itens = 0;
  double SomaQtde = 0, TotalProdutos = 0, TotalDevolver = 0;
};
TTotaisDevolucao CalcularTotaisDevolucao(const std::vector<TItemDevolucao>& itens, const std::vector<double>& qtdes,
                                         double desconto, bool descontoPercentual, double acrescimo);

// A refund type offered ("Selecionar" and "Sem pagamento" are the screen's).
struct TTipoFinanceiroDevolucao {
  QString Idpk, Descricao, ContaIdpk;
  int Classificacao = 0;
};
std::vector<TTipoFinanceiroDevolucao> ListarTiposFinanceiros(sale::ContextoVenda& ctx);
struct TItemLista {
  QString Idpk, Descricao;
};
std::vector<TItemLista> ListarContasFinanceiras(sale::ContextoVenda& ctx);
std::vector<TItemLista> ListarCategoriasFinanceiras(sale::ContextoVenda& ctx);

// A new return as the form holds it.
struct TNovaDevolucao {
  QString VendaIdpk, NfceIdpk, ClienteIdpk;
  QDate DataDevolucao;
  bool Parcial = false;
  bool TipoEscolhido = false;  // "Selecionar" left: refused
  QString FormaPagamentoIdpk;  // empty: "Sem pagamento"
  int Classificacao = 0;
  QString FinanceiroContaIdpk, FinanceiroCategoriaIdpk;
  QString Observacao;
  double Desconto = 0, Acrescimo = 0;
  bool DescontoPercentual = false;
  std::vector<std::pair<QString, double>> Quantidades;  // sale item id, quantity to return
  bool GerarNfe = false;
  int AcaoNfe = 1;
};

// One listed return.
struct TDadosDevolucao {
  QString Idpk, Cliente, Venda, Status;
  QDate Data;
  int Tipo = 1;
  double Valor = 0;
  bool Excluido = false, Pendente = false;
  QString Erro;
  bool TemNotaFiscal = false;  // an NF-e of return was generated
  int StatusNota = 0;          // its nota_fiscal_status
  // "TOTAL" / "PARCIAL".
  QString TipoTexto() const { return Tipo == 1 ? QStringLiteral("TOTAL") : QStringLiteral("PARCIAL"); }
};
// The tag of a return's NF-e by its status: text and fill colour ("AGUARDANDO" green for an unknown one).
struct TTagNota {
  QString Texto, Cor;
};
TTagNota TagStatusNota(int status);

// A page of the open company's returns, newest first (cancelled ones too); `busca`: digits match
// the sale's number or the NFC-e's by value (leading zeros ignored), 11 or 14 digits (punctuation dropped) also with the
// start of the customer's CPF/CNPJ, anything else with the customer's trade name, company name and
// the observation. `usuarioIdpk` not empty: that user's returns and those with no user. The page
// walks the company's returns in their order (see IDX_DEV_EMP_INSERCAO); `planos`, when given, gets
// the statement's plan.
std::vector<TDadosDevolucao> ConsultarDevolucoes(sale::ContextoVenda& ctx, const QString& busca, int pular, int quantos = 30,
                                             const QString& usuarioIdpk = QString(),
                                             std::vector<std::string>* planos = nullptr);

// Clears a return's upload error (it stays marked for upload). A failure is rolled back, logged and raised.
void LimparErroDevolucao(sale::ContextoVenda& ctx, const QString& devolucaoIdpk);

// The sale a return is made from, as the form's upper sections show it.
struct TVendaCabecalho {
  QString Numero, NfceNumero, NfceSerie;
  QDate Data;
  QString ClienteIdpk, ClienteNome, ClienteDocumento;  // the document formatted
  double Frete = 0, Despesas = 0, Desconto = 0, Impostos = 0, Total = 0;
};
std::optional<TVendaCabecalho> LerVendaDevolucao(sale::ContextoVenda& ctx, const QString& vendaIdpk,
                                                 const QString& nfceIdpk);

// A saved return as the view and edit show it.
struct TDevolucaoSalva {
  QString VendaIdpk, NfceIdpk, FormaPagamentoIdpk, ContaIdpk, CategoriaIdpk, Usuario, Observacao;
  QDate Data;
  int Tipo = 1;
  double TotalProdutos = 0, Desconto = 0, Acrescimo = 0, Total = 0;
  bool DescontoPercentual = false, TemNotaFiscal = false;
};
std::optional<TDevolucaoSalva> LerDevolucao(sale::ContextoVenda& ctx, const QString& devolucaoIdpk);
// The items of a saved return, with the quantity this return took back in QtdeDevolvida.
std::vector<TItemDevolucao> ListarItensDevolvidos(sale::ContextoVenda& ctx, const QString& devolucaoIdpk);

// A customer's name and document as stored; none when the customer is not there.
std::optional<std::pair<QString, QString>> LerClienteDevolucao(sale::ContextoVenda& ctx, const QString& clienteIdpk);

class TServicoDevolucao {
 public:
  TServicoDevolucao(sale::ContextoVenda& ctx, sale::TCaixa* caixa) : ctx_(ctx), caixa_(caixa) {}

  // Saves a new return; returns its id. Raises `EDevolucao` for a refusal and anything else for a
  // failed write; nothing is written then.
  QString Salvar(const TNovaDevolucao& d);
  // Saves the observation of an existing return (marked for upload).
  void EditarObservacao(const QString& devolucaoIdpk, const QString& observacao);

  // A return's cancel: what kind it is, or why it cannot be done.
  enum class TCancelamento { Nenhum, Local, Servidor };
  // Raises `EDevolucao` with the toast when the return's register is closed or its voucher was used.
  TCancelamento VerificarCancelamento(const QString& devolucaoIdpk);
  // Cancels a return the server never saw: reversal first, then the deletions, in one transaction.
  void CancelarLocal(const QString& devolucaoIdpk);
  // After the server removed a return: the reversal of its cash line, when it had one. Raises when
  // it cannot be written (the caller shows it).
  void EstornarAposCancelamentoServidor(const QString& devolucaoIdpk);

  // A new voucher code: the time as yymmddhhmmss and a random number, 13 or 14 digits, unique among
  // the company's vouchers (read in the caller's transaction).
  static QString GerarCodigoVale(sale::ContextoVenda& ctx, const QDateTime& agora);

  // Told each step of a new return's save as it is passed: "devolucao", "itens", "vale" and "caixa"
  // inside its one transaction, "gravada" after the commit. Tests stop the program there.
  std::function<void(const char* etapa)> EtapaDevolucao;

  // The write the last save was at when it failed: "SalvarDevolucao" (the return, or its cash line),
  // "SalvarItemDevolucao" or "GerarValeCredito"; "" when it failed before its first write (reading
  // the sale's items, opening the transaction).
  const char* EtapaFalha() const { return FEtapaFalha; }

 private:
  sale::ContextoVenda& ctx_;
  sale::TCaixa* caixa_;
  const char* FEtapaFalha = "";
};

}  // namespace kv::backoffice
