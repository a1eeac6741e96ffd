// The price check ("ROUTE/CONSULTAPRECO", "Consulta de preço"), opened from the sale screen with
// {"acao": "consulta_preco"}: a code read or typed shows the product's name, price, stock and photo,
// leaving the open sale alone; several matches open the product picker; "Voltar" (Esc) returns to
// the sale screen.
//
// Invariants: a found product empties the search field for the next code; a code that finds nothing
// keeps its text and shows "PRODUTO NÃO ENCONTRADO!" with zero price and stock.
#pragma once

#include <functional>

#include "backoffice/consulta_preco.h"
#include "shell/screens/frm_pai.h"

class QAction;
class QActionGroup;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kv::backoffice {

struct TAmbientePrecoConsulta {
  sale::ContextoVenda* Contexto = nullptr;
  QString AtalhoVoltar;
  // Opens the product picker on `busca`; `escolhido(id)` with the chosen id, empty when cancelled.
  std::function<void(QWidget* dono, const QString& busca, std::function<void(const QString&)> escolhido)> AbrirSeletor;
  std::function<void(const QString& url, std::function<bool(const QString& arquivo)> carregar)> CarregarFoto;
};

class TFrmPrecoConsulta : public kv::shell::TFrmPai {
  Q_OBJECT
 public:
  TFrmPrecoConsulta(TAmbientePrecoConsulta amb, QWidget* parent = nullptr);
  void SetParams(const kv::shell::Json& params) override;
  void FrameEnter() override;

  void BuscarProduto(const QString& codigo);
  void ExibirProduto(const QString& idpk);

  QLineEdit* CampoBusca() const { return edtBuscar; }
  QString Nome() const;
  QString Preco() const;
  QString Estoque() const;
  bool SeletorAberto() const { return FProdutoBusca; }
  QLabel* Foto() const { return imgFotoProduto; }
  // Gives the search field the focus with its whole text selected, 10 ms later, unless a picker is open.
  void FocarCampoBusca();
  // Enter in the search field; the search button; "Voltar" (and Esc).
  void edtBuscarKeyDown();
  void btnBuscarTap();
  void btnVoltarTap();
  // The picker's close: shows the chosen product (empty: the not-found state) and gives the actions back.
  void ProdutoSelecionado(const QString& produtoIdpk);

 private:
  void Resetar(const QString& nome);
  TAmbientePrecoConsulta amb_;
  sale::ContextoVenda& ctx_;
  QString FAcao;
  bool FPrimeiraEntrada = true;
  // A product picker is open (the picker itself belongs to the program's picker service).
  bool FProdutoBusca = false;
  QLineEdit* edtBuscar;
  QPushButton *btnBuscar, *btnVoltar;
  // The screen's shortcuts: ActFechar (Esc) goes back; all are off while a product picker is open.
  QActionGroup* actAtalhosConsultaPreco;
  QAction* ActFechar;
  // The screen's actions off while a picker is open (Esc does not leave under it), and back.
  void DesabilitarAcoes();
  void HabilitarAcoes();
  QLabel *imgFotoProduto, *txtNomeProduto, *txtPrecoProduto, *txtEstoqueProduto;
};

}  // namespace kv::backoffice
