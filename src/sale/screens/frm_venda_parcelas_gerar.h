// The instalment plan of one payment line (store credit, boleto, PIX charge plan), over the
// payment screen: the sale's customer, the amount, the count and "Gerar", one row per instalment
// (due date, days, value) and the balance indicator, then "Confirmar" or "Cancelar".
//
// Invariants:
// - The rows are the plan's instalments as TCrediario would save them; an edit is taken only by
//   its save (Enter), and an edit that leaves the later instalments without 0,01 each is refused.
// - Confirming saves through TCrediario (whole or nothing); a refused or failed save keeps the
//   overlay open. Cancelling asks the payment screen to drop the line; a failed drop keeps it open.
// - The close callback runs once, after a confirm or a cancel.
#pragma once

#include <QPointer>
#include <functional>
#include <vector>

#include "core/classe_empresa.h"
#include "sale/crediario.h"
#include "sale/screens/sobreposicao_venda.h"

class QDateEdit;
class QToolButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QFrame;

namespace kv::sale {

class TFrmCardParcelaCrediario;

class TFrmVendaParcelasGerar : public TSobreposicaoVenda {
  Q_OBJECT
 public:
  TFrmVendaParcelasGerar(ContextoVenda& ctx, TVenda& venda, const kv::core::TAtalhosGerais& gerais,
                         const kv::core::TAtalhosVenda& atalhosVenda, QWidget* anchor);

  void GerarParcelas(const QString& vendaFormaPgtoIdpk, int classificacao, double valorCobranca);
  void BuscarClienteVenda();
  void btnGerarParcelasClick();
  void btnConfirmarClick();
  void btnCancelarClick();
  // Saves row k's value field (1-based), spreading the balance over the later rows.
  bool SalvarValorParcela(int k);
  void SalvarDiasParcela(int k);
  void SalvarDataParcela(int k);
  // Puts row k's saved date, days or value back into its field and hides that field's pair.
  void DescartarDataParcela(int k);
  void DescartarDiasParcela(int k);
  void DescartarValorParcela(int k);

  std::function<void()> AoFechar;
  // Drops the payment line; false when it could not.
  std::function<bool()> CancelarLinha;
  bool ClienteDisponivel = false;

  bool ParcelasGeradas = false;
  int QtdeParcelas = 0;

  QLineEdit* CampoQuantidade() const { return edtParcelas; }
  const std::vector<TParcela>& Parcelas() const { return FParcelas; }
  std::vector<TFrmCardParcelaCrediario*> Linhas() const { return FLinhas; }
  QString TextoFaltaSobra() const;
  QString Titulo() const;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void MontarLinhas();
  // The row whose field or icon is `o`; 0 when none.
  int LinhaDe(QObject* o) const;
  // Row k's saved date and days in its fields, their icons hidden.
  void MostrarDataDias(int k);
  // Focuses the count field and selects its text, after the current tap.
  void FocarCampoQtdeParcelas();
  void AtualizarFaltaSobra();
  void Fechar();

  ContextoVenda& ctx_;
  TVenda& venda_;
  TCrediario crediario_;
  QString FVendaFormaPgtoIdpk;
  int FClassificacao = 5;
  double FValorCobranca = 0;
  QDate FDataAtual;
  std::vector<TParcela> FParcelas;
  std::vector<TFrmCardParcelaCrediario*> FLinhas;

  QLabel* txtTitulo;
  QLabel* txtNomeCliente;
  QLabel* txtDocumentoCliente;
  QLabel* lyAvisoCliente;
  QPushButton* btnInformarCliente;
  QLabel* txtValorCrediario;
  QLineEdit* edtParcelas;
  QPushButton* btnGerarParcelas;
  QVBoxLayout* FLista;
  QLabel* rcNenhumRegistro;
  QFrame* lyFaltaSobra;
  QFrame* rcFaltaSobra;
  QLabel* txtFaltaSobra;
  QLabel* txtValorFaltaSobra;
  QPushButton* btnConfirmar;
  QPushButton* btnCancelar;
};

// One instalment row: beside each of its three fields a save/discard pair, shown while the field
// holds an edit that is neither saved nor discarded.
class TFrmCardParcelaCrediario : public QWidget {
  Q_OBJECT
 public:
  TFrmCardParcelaCrediario(const TParcela& parcela, int total, QWidget* parent);
  void Mostrar(const TParcela& parcela);
  // The pair of one field: [0] saves, [1] discards.
  struct TBotoes {
    QWidget* Ly = nullptr;
    QToolButton* Salvar = nullptr;
    QToolButton* Descartar = nullptr;
  };
  QLabel* txtParcela;
  QDateEdit* dtDataVencimento;
  QLineEdit* edtDias;
  QLineEdit* edtValor;
  TBotoes lyBotoesData, lyBotoesDias, lyBotoesValor;
};

}  // namespace kv::sale
