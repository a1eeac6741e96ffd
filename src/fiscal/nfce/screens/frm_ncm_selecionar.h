// The NCM picker: an overlay over its owner's screen where the operator finds a code of the local NCM
// table by code or by words of its description, ten at a time, and picks one with a tap or with the
// arrows and Enter.
//
// Invariants: the owner makes a new picker for every opening; the picker closes once, through
// OnClose as its last action, with NcmEscolhido empty when the operator cancelled. A change of the
// search text starts again from the first page, 200 ms after the last change; scrolling to the last
// card appends the next page once.
#pragma once

#include <QFrame>
#include <QPointer>
#include <functional>

#include "sale/contexto_venda.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTimer;

namespace kv::nfce {

class TFrmCardNcm : public QFrame {
  Q_OBJECT
 public:
  TFrmCardNcm(const QString& ncm, const QString& descricao, QWidget* parent);
  QString Ncm;
  QLabel *TxtNcm, *TxtDescricao;
  void Selecionar(bool selecionado);
  bool Selecionado() const { return selecionado_; }
  std::function<void()> AoClicar, AoPintar;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;

 private:
  void Pintar(const char* cor);
  bool selecionado_ = false;
};

class TFrmNcmSelecionar : public QFrame {
  Q_OBJECT
 public:
  TFrmNcmSelecionar(sale::ContextoVenda& ctx, QWidget* parent);

  void AbrirBuscaNcm(const QString& ncm);
  QString NcmEscolhido;
  std::function<void(TFrmNcmSelecionar*)> OnClose;

  QList<TFrmCardNcm*> Cards() const;
  TFrmCardNcm* Selecionado() const { return FCardNcmSelecionado; }
  void btnCancelarTap();
  void AdicionarNcmTap(TFrmCardNcm* card);
  void CarregarListaNcm();

  QLineEdit* edtBuscar;
  QPushButton *btnCancelar, *btnBuscar, *rcApagar;
  QListWidget* lbNcm;
  QWidget* rcNenhumRegistro;
  QLabel* txtDescricao;
  QTimer* tmBuscar;

 protected:
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void tmBuscarTimer();
  void LimparLista();
  void SelecionarCard(TFrmCardNcm* card);
  void FecharBuscaNcm();
  void FecharDepois(int ms);
  sale::ContextoVenda& ctx_;
  QFrame* painel_;
  QPointer<TFrmCardNcm> FCardNcmSelecionado, FUltimoCardNcm;
  bool fechando_ = false;
};

}  // namespace kv::nfce
