// The detail of one receivable over the whole window ("Detalhes da conta", also "ROUTE/DETALHESCONTA"):
// its amounts with fine and interest today, its origin with "Abrir Origem", and its payment entries
// with what they settled. The list opens it for the tapped row and frees it when it closes.
#pragma once

#include <QString>
#include <functional>

#include "backoffice/contas_receber.h"
#include "shell/screens/frm_pai.h"

class QLabel;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace kv::backoffice {

class TFrmContasReceberDetalhes : public kv::shell::TFrmPai {
  Q_OBJECT
 public:
  TFrmContasReceberDetalhes(sale::ContextoVenda& ctx, QWidget* parent = nullptr);

  void AbrirDetalhesContaReceber(const QString& idpk);
  std::function<void()> OnClose;

  QLabel* TotalLancamentos() const { return txtTotalLancamentos; }
  QTableWidget* Lancamentos() const { return tbLancamentos; }
  QTabWidget* Abas() const { return tcAbas; }
  const TDetalheContaReceber& Detalhe() const { return FDetalhe; }
  void btnVoltarTap();
  void btnAbrirOrigemTap();

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  sale::ContextoVenda& ctx_;
  TDetalheContaReceber FDetalhe;
  QWidget* FCorpo;
  QTabWidget* tcAbas;
  QLabel* txtGeral;
  QLabel* txtOrigem;
  QPushButton* btnAbrirOrigem;
  QTableWidget* tbLancamentos;
  QLabel* txtTotalLancamentos;
};

// Opens the detail of a receivable over the main window (the one open is closed first).
void AbrirDetalhesContaReceber(const QString& idpk);

}  // namespace kv::backoffice
