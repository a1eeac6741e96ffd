// The open orders of the open company, as the open-orders screen lists and changes them: the page
// query with its search and filter, the saved filter, an order's items and payment lines, an item
// cancelled or brought back, and the order's totals stored again.
//
// Invariants:
// - Every value reaches SQL as a bound parameter: the company, the user, the search text, the
//   filter's seller and dates; the statement text holds only the program's own fragments.
// - The saved filter holds only the controls' values; its conditions are built again from them
//   when it is loaded, never read back from the file. The dates are never saved.
// - A search of digits looks for the order number first (leading zeros dropped); when no order has
//   it, or for any other text, the customer's and the responsible person's names are searched
//   without regard to case or accents.
// - Orders are listed pending upload first, then newest first; an order's items in the order they
//   were added (the server's ids ascending, then the device's falling ids).
// - An item change and the order's new totals commit together; the order is marked for upload.
#pragma once

#include <stdexcept>

#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "backoffice/lista_base.h"
#include "sale/contexto_venda.h"

namespace kv::backoffice {

// The filter panel's control values.
struct TFiltroPedidoValores {
  int Status = 0;          // 0 "Todas", 1 "Pendente", 2 "Cancelada"
  int Sincronizacao = 0;   // 0 "Todas", 1 "Sincronizada", 2 "Pendente", 3 "Com Erro"
  QString VendedorIdpk;    // empty: "Todos"
  QString VendedorNome;
  QDate De, Ate;
};

// The status, synchronisation and seller conditions, joined by " and " (empty when none).
TCondicaoSql CondicaoFiltroPedido(const TFiltroPedidoValores& f);
// The generation-date range (" and (ven_data between ... )").
TCondicaoSql CondicaoDataPedido(const TFiltroPedidoValores& f);
// The filter panel's defaults: no condition, the last month.
TFiltroPedidoValores FiltroPedidoPadrao(const QDate& hoje);
// Writes / reads the saved filter file (control values, and the conditions' text as a record that is
// never read back). Reading keeps the defaults of what
// the file lacks or cannot give; a file that does not parse gives the defaults.
bool SalvarFiltroPedido(const QString& arquivo, const TFiltroPedidoValores& f);
TFiltroPedidoValores CarregarFiltroPedido(const QString& arquivo, const QDate& hoje);

// One listed order.
struct TDadosPedidos {
  QString PedidoIdpk, Numero, Status;
  double ValorTotal = 0, TotalDesconto = 0, TotalFrete = 0, TotalOutrasDespesas = 0, TotalSeguro = 0;
  QDate Data;
  QString ClienteNome, ClienteResponsavel, ErroSincronizacao;
  bool Pendente = false;
  long long SistemaIntegradoIdpk = 0;
  int CatalogoFormaRecebimento = 0;
  QString CatalogoPagarEntrega;
  bool Parcial = false;
  bool Separacao = false;
  // Filled for catalogue orders: a charge of the order was received.
  bool CobrancaRecebida = false;
  // Every field back to empty, 0 or false.
  void LimparDadosPedido() { *this = TDadosPedidos(); }
};

struct TConsultaPedidos {
  QString EmpresaIdpk;
  QString UsuarioIdpk;
  // The user sees only the orders he sold and those without a seller.
  bool SomenteDoVendedor = false;
  TFiltroPedidoValores Filtro;
  QString Busca;
  int Primeiro = 0;
  int Quantidade = 20;
  // When set, receives the access plan of each statement the search runs (for the plan tests).
  std::vector<std::string>* Planos = nullptr;
};

constexpr long long kSistemaCatalogoDigital = 753159;

std::vector<TDadosPedidos> BuscarPedido(sale::ContextoVenda& ctx, const TConsultaPedidos& c);

// One item of an order as the details list shows it.
struct TItemPedido {
  QString VendaItemIdpk, VendaIdpk, ProdutoIdpk, Nome, TipoProduto, FotoPath;
  double Quantidade = 0, ValorUnitario = 0, ValorTotal = 0, Desconto = 0;
  QString TipoDesconto;
  bool Cancelado = false;
  bool TemAdicional = false;
  QString Adicionais;  // the kit's parts and the add-ons, as the card shows them
  QString Detalhes;    // the item's comment
};
// `somenteAtivos`: the cancelled items are left out (a finished sale's view).
std::vector<TItemPedido> BuscarProdutosPedido(sale::ContextoVenda& ctx, const QString& pedido, int pular, int quantidade,
                                              bool somenteAtivos = false);

struct TFormaPgtoPedido {
  QString Descricao;
  int Classificacao = 0;
  int Parcelas = 0;
  double Valor = 0;
};
std::vector<TFormaPgtoPedido> ListarFormasPagamentoPedido(sale::ContextoVenda& ctx, const QString& pedido);

// The order's total could not be stored (the item change went back with it).
struct ETotalPedido : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Cancels ('C') or brings back ('A') an item, with its kit parts, and stores the order's totals,
// in one transaction (apart, a failed total would leave the item changed under the old total, and
// the order would go up with a wrong amount); raises with nothing written (`ETotalPedido` when the
// total failed). Returns the new total.
double AlterarSituacaoItemPedido(sale::ContextoVenda& ctx, const QString& pedido, const QString& item, bool ativo);

}  // namespace kv::backoffice
