// The list of products a search found more than once: the hits of the code or text, narrowed by a
// filter field, one picked with a tap, a double click or Enter; Esc closes without a pick.
//
// Invariants: `OnClose` runs once, with the picked row or with none after a cancel.
#pragma once

#include <functional>
#include <vector>

#include "sale/busca_produto.h"
#include "sale/contexto_venda.h"
#include "sale/screens/sobreposicao_venda.h"

class QLineEdit;
class QListWidget;
class QLabel;

namespace kv::sale {

class TFrmProdutoLista : public TSobreposicaoVenda {
  Q_OBJECT
 public:
  TFrmProdutoLista(QWidget* anchor, ContextoVenda& ctx);

  void Abrir(const QString& busca, const std::vector<ProdutoEncontrado>& linhas);
  void Escolher(int linha);
  void Cancelar();

  std::function<void(const ProdutoEncontrado* escolhido)> OnClose;

  QLineEdit* edtFiltro;
  QListWidget* lista;
  QLabel* txtTitulo;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void Filtrar();
  ContextoVenda& ctx_;
  std::vector<ProdutoEncontrado> linhas_;
  bool fechado_ = false;
};

}  // namespace kv::sale
