// The product picker of the counter: opened when a search finds several products, it lists the matching
// rows 30 at a time with unit, codes, stock and the sale price for the sale's price table; a new search
// runs on Enter. In sale mode a choice checks the stock and the minimum price and works out the
// quantity from a money amount; the caller inserts the item.
//
// Invariants: `OnClose` runs once per opening, after a choice or a cancel; a row without a sale price is
// never chosen by value.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "sale/contexto_venda.h"
#include "sale/seletor_produtos.h"
#include "sale/screens/sobreposicao_venda.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTimer;

namespace kv::sale {

class TVenda;

class TFrmProdutoSelecionar : public TSobreposicaoVenda {
  Q_OBJECT
 public:
  TFrmProdutoSelecionar(QWidget* anchor, ContextoVenda& ctx, TVenda& venda, TConfigSeletorProduto config);

  // "produto_insercao" (sale) or "consulta_preco"; `pacoteBarraIdpk` is the package the caller knows (kept
  // in FProdutoPacoteBarraIdpk until a choice replaces it).
  void SelecionarProduto(const QString& acao, const QString& busca, double qtde, double valorTotal,
                         const QString& pacoteBarraIdpk = {});
  // `atrasoFechar`: the close waits 20 ms after a tap, 50 ms after Enter.
  // `tag` names the choice (a tap or Enter) in the log of a failure.
  void Escolher(int linha, int atrasoFechar = 20, const char* tag = "AdicionarProdutoTap");
  void Cancelar();

  std::function<void()> OnClose;
  // Results, read in OnClose: a choice was made exactly when FProdutoIdpk is not empty.
  QString FAcao, FProdutoIdpk, FProdutoPacoteBarraIdpk;
  double FQtdeProduto = 0, FValorTotal = 0;
  bool FUsaBalanca = false;

  QLineEdit* edtBuscar;
  QTableWidget* lbProdutos;
  QLabel* rcNenhumRegistro;
  QLabel* imgNenhumRegistro;
  QPushButton* rcApagar;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void Abrir(const QString& acao, const QString& busca, double qtde, double valorTotal, const QString& pacoteBarraIdpk);
  void ReiniciarBusca();
  void Listar(bool doInicio);
  void MostrarFoto(int linha, const TLinhaSeletorProduto& l);
  void Fechar(int atraso = 20);
  ContextoVenda& ctx_;
  TVenda& venda_;
  TConfigSeletorProduto config_;
  std::vector<TLinhaSeletorProduto> linhas_;
  bool paginaVazia_ = false;  // the last page asked for came empty: no further page is asked for
  QTimer* tmBuscar;
  QElapsedTimer toqueCartao_;
  bool fechado_ = false;
};

// What the product and package pickers share.
// Appends `l` to a picker's list: `textos` in the first columns, then its stock and its price
// (right-aligned, the price in bold).
void AcrescentarLinhaSeletor(QTableWidget* lista, const QStringList& textos, const TLinhaSeletorProduto& l);
// The quantity a choice of `l` takes: what `valorTotal` buys at its price when an amount was given,
// else `qtde`; 1 when that leaves none. Nothing for an amount and a row without price: the failed
// division is logged under the choice's `tag` and `unidade`.
std::optional<double> QuantidadeEscolhida(ContextoVenda& ctx, const TLinhaSeletorProduto& l, double qtde, double valorTotal,
                                          const char* tag, const char* unidade);
// Whether `l`'s price reaches its minimum price; when not, a toast says so.
bool PrecoMinimoAtendido(ContextoVenda& ctx, const TLinhaSeletorProduto& l);

}  // namespace kv::sale
