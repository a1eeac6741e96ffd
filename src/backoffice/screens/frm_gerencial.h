// The management screen ("ROUTE/GERENCIAL", "Gerencial"): the statistics of a period and seller —
// gross sales, cancellations, their counts, the average ticket and the totals per payment form of
// the finished and of the cancelled sales — with the "Filtros" panel holding the seller and period.
//
// Invariants: every entry starts with today as both ends of the period (the saved seller kept); a
// user with a partial management right sees his own figures and cannot choose a seller.
#pragma once

#include <QFrame>
#include <QPointer>
#include <functional>

#include "backoffice/gerencial.h"
#include "backoffice/screens/frm_lista_base.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kv::backoffice {

class TFrmFiltroGerencial : public TFrmFiltroValores {
  Q_OBJECT
 public:
  TFrmFiltroGerencial(QWidget* owner, sale::ContextoVenda& ctx, const QDate& hoje);
  TFiltroGerencialValores Filtro() const { return TFiltroGerencialValores::DeJson(Valores(), FHoje); }
  void CarregarVendedores();
  QComboBox* cbbVendedor;
  QDateEdit *DeData, *AteData;

 protected:
  JsonValores LerControles() const override;
  void Mostrar(const JsonValores& v) override;
  JsonValores Padrao() const override;
  JsonValores Salvaveis(const JsonValores& v) const override;

 private:
  sale::ContextoVenda& ctx_;
  QDate FHoje;
};

struct TAmbienteGerencial {
  sale::ContextoVenda* Contexto = nullptr;
  std::function<bool()> SomenteDoVendedor;  // Gerencial at partial
};

class TFrmGerencial : public kv::shell::TFrmPai {
  Q_OBJECT
 public:
  TFrmGerencial(TAmbienteGerencial amb, QWidget* parent = nullptr);
  void SetParams(const kv::shell::Json& params) override;
  void FrameEnter() override;
  void FrameExit() override;
  void AtualizarTela() override { FrameEnter(); }
  void ListarEstatisticas();

  TFrmFiltroGerencial* Filtro() const { return FFiltro; }
  QPushButton* BotaoFiltro() const { return btnFiltro; }
  // Gross, cancelled, sales, cancelled sales, average ticket, period.
  QStringList Valores() const;
  // "name|value" per card, the cancelled ones after "Canceladas".
  QStringList CardsFormas() const;

 private:
  TAmbienteGerencial amb_;
  sale::ContextoVenda& ctx_;
  QPointer<TFrmFiltroGerencial> FFiltro;
  QPushButton *btnFiltro, *rcBtnEstatistica, *rcBtnRelVendas;
  QLabel *txtDataEstatistica, *txtValorVendaBruta, *txtValorCancelamentos, *txtQtdeVendas, *txtQtdeVendasCanc, *txtValorTicketMedio;
  QVBoxLayout* FFormas;
};

}  // namespace kv::backoffice
