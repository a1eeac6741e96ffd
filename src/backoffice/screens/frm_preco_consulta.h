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
  bool SeletorAberto() const { return FSeletorAberto; }
  // Enter in the search field: searches, then FocarCampoBusca.
  void edtBuscarKeyDown();
  // After 10 ms, while no picker is open: the search field takes the focus with its text selected.
  void FocarCampoBusca();
  QLabel* Foto() const { return imgFotoProduto; }

 private:
  void Resetar(const QString& nome);
  TAmbientePrecoConsulta amb_;
  sale::ContextoVenda& ctx_;
  QString FAcao;
  bool FPrimeiraEntrada = true;
  bool FSeletorAberto = false;
  QLineEdit* edtBuscar;
  QPushButton *btnBuscar, *btnVoltar;
  // The screen's shortcuts: ActFechar (Esc) goes back; all are off while a product picker is open.
  QActionGroup* actAtalhosConsultaPreco;
  QAction* ActFechar;
  void DefinirSeletorAberto(bool aberto);
  QLabel *imgFotoProduto, *txtNomeProduto, *txtPrecoProduto, *txtEstoqueProduto;
};

}  // namespace kv::backoffice
