// "ROUTE/VENDEDORSELECIONAR": the seller of the sale, chosen from the users of the open company.
// Opened by the counter ("vendedor_alteracao") and the payment screen ("vendedor_alteracao_final_venda");
// a choice writes the sale's seller and goes back to the opener with that action; "Voltar" goes back
// without a change.
#pragma once

#include <QString>

#include "sale/contexto_venda.h"
#include "shell/screens/frm_pai.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTimer;

namespace kv::sale {

class TVenda;

class TFrmVendedorSelecionar : public kv::shell::TFrmPai {
  Q_OBJECT
 public:
  TFrmVendedorSelecionar(ContextoVenda& ctx, TVenda& venda, QWidget* parent = nullptr);

  void SetParams(const kv::shell::Json& params) override;
  void FrameEnter() override;
  void FrameExit() override;
  // A refresh (after a synchronisation, say) lists the sellers again.
  void AtualizarTela() override;
  bool HasKeyUp() const override { return true; }
  // The hardware back key, with the on-screen keyboard hidden, goes back as "Voltar".
  void FrameKeyUp(int& key, int modifiers) override;

  void Buscar();              // the 200 ms search after Enter or the search button
  void Escolher(int linha);   // writes the seller and goes back
  void Voltar();

  QLineEdit* edtBuscar;
  QTableWidget* lbVendedores;
  QLabel* txtNomeVendedor;
  QLabel* txtTituloVendedor;
  QLabel* rcNenhumRegistro;
  QPushButton* btnCancelar;
  QTimer* tmBuscar;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void ListarPagina();
  // True over the profile picture of a row that has one.
  bool NaFotoDoVendedor(const QPoint& pos) const;
  ContextoVenda& ctx_;
  TVenda& venda_;
  QString FModo, FAcao;
  bool escolhendo_ = false;
};

}  // namespace kv::sale
