// The register search ("ROUTE/CAIXABUSCA"), "Lista dos caixas": the operator's registers of the
// open company, open ones first and newest first, 15 a page, found by number. "Visualizar" goes
// back to the cash-register screen showing that register; "Imprimir" opens its printouts in the
// cash functions overlay; "Voltar" returns to the register shown before.
//
// Invariants: entering always lists the first page into an empty list; a search empties the list
// before listing; paging appends; the search field takes digits and the comma only.
#pragma once

#include <QFrame>
#include <QPointer>
#include <functional>

#include "cash/caixa_tela.h"
#include "shell/screens/frm_pai.h"

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace kv::shell {
class TRotuloElidido;
}

namespace kv::cash {

class TFrmCardCaixa : public QFrame {
  Q_OBJECT
 public:
  TFrmCardCaixa(const TCardCaixa& c, QWidget* parent);
  QString FCaixaIdpk;
  QLabel *txtNumero, *txtDataAbertura, *txtDataFechamento, *txtStatus, *imgPendente;
  shell::TRotuloElidido* txtObservacao;
  QPushButton *svgErroSincronizacao, *btnVisualizarCaixa, *btnImprimir;
  std::function<void()> AoPintar;
  // In a narrow list the dates take two lines in narrower columns.
  void Estreitar(bool estreita);

 protected:
  void paintEvent(QPaintEvent* e) override;
};

class TFrmCaixaBusca : public shell::TFrmPai {
  Q_OBJECT
 public:
  TFrmCaixaBusca(sale::ContextoVenda& ctx, sale::TCaixa& caixa, QWidget* parent = nullptr);

  void SetParams(const shell::Json& params) override;
  void AtualizarTela() override;
  void FrameEnter() override;
  void FrameExit() override;

  void ListarCaixas();
  void VisualizarTap(const QString& caixaIdpk);
  void ImprimirTap(const QString& caixaIdpk);
  // The headings' right margin: the cards' own, plus the scroll bar's room once they overflow the list.
  int MargemAcoes() const;
  void btnVoltarTap();
  QList<TFrmCardCaixa*> Cards() const;

  QString ultimoCaixaSelecionado;
  QPushButton* btnVoltar;
  QLineEdit* edtBuscar;
  QPushButton *btnBuscar, *rcApagar;
  QWidget* lyVazio;
  QScrollArea* lbCaixas;
  QTimer* TmBuscar;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void LimparLista();
  QList<QLabel*> rotulosData_;
  bool estreita_ = false;
  QHBoxLayout* cabecalho_ = nullptr;
  sale::ContextoVenda& ctx_;
  sale::TCaixa& caixa_;
  QPointer<TFrmCardCaixa> FUltimoCardCaixa;
  QVBoxLayout* listaLayout_ = nullptr;
  bool primeiraEntrada_ = true;
};

}  // namespace kv::cash
