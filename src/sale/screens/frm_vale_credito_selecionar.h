// The credit-voucher picker over the payment screen: the list of vouchers the sale may use (20 at
// a time, more as the list is scrolled to its end), a search by code, document, name or
// description, and the chosen voucher's panel with its available balance and the amount to use.
//
// Invariants:
// - The result is a voucher and an amount that TValeCreditoSelecao accepts, or nothing.
// - The close callback runs once, after a confirm or "Voltar".
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "core/classe_empresa.h"
#include "sale/pagamento_venda.h"
#include "sale/screens/sobreposicao_venda.h"
#include "sale/vale_credito_selecao.h"

class QLabel;
class QTimer;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace kv::sale {

class TFrmCardValeCredito : public QFrame {
  Q_OBJECT
 public:
  TFrmCardValeCredito(const TValeCredito& vale, QWidget* parent);
  TValeCredito Vale;
  void Selecionar(bool s);
  std::function<void()> AoClicar;

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;
};

class TFrmValeCreditoSelecionar : public TSobreposicaoVenda {
  Q_OBJECT
 public:
  TFrmValeCreditoSelecionar(ContextoVenda& ctx, const TVenda& venda, const kv::core::TAtalhosGerais& gerais, QWidget* anchor);

  void SomenteDoUsuario(bool s) { selecao_.SomenteDoUsuario = s; }
  void SelecionarValeCredito(double faltaReceber);
  void Buscar(const QString& texto);
  void ListarVales();
  void AbrirValeSelecionado(TFrmCardValeCredito* card);
  void btnConfirmarValeSelecionadoClick();
  void btnCancelarValeSelecionadoClick();
  void btnCancelarClick();

  TFormaPagamento Forma;
  std::function<void()> AoFechar;
  bool ValeEscolhido() const { return FEscolhido; }
  QString ValeIdpk() const { return FAberto ? FAberto->Idpk : QString(); }
  double ValorEscolhido() const;

  std::vector<TFrmCardValeCredito*> Cards() const { return FCards; }
  QLineEdit* CampoValor() const { return edtValorValeSelecionado; }
  QLineEdit* CampoBusca() const { return edtBuscar; }
  QScrollArea* Lista() const { return lbValeCredito; }
  QWidget* BotaoApagar() const { return rcApagar; }
  QTimer* TimerBusca() const { return tmBuscar; }
  bool Listando() const { return FListando; }
  int IndiceSelecionado() const { return FIndice; }
  bool PainelValeAberto() const;
  QString TextoDisponivel() const;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void Fechar();
  void LimparLista();
  void AdicionarCards(const std::vector<TValeCredito>& pagina);
  void SelecionarIndice(int i);
  void AbrirCardSelecionado();

  ContextoVenda& ctx_;
  TValeCreditoSelecao selecao_;
  double FFalta = 0;
  std::optional<TValeSelecionado> FAberto;
  bool FEscolhido = false;
  bool FFim = false;
  bool FListando = false;
  int FVersaoListagem = 0;  // a page of an older listing is dropped
  int FIndice = -1;         // the card under the keyboard selection
  std::vector<TFrmCardValeCredito*> FCards;

  QWidget* rcLista;
  QLineEdit* edtBuscar;
  QWidget* rcApagar;
  QTimer* tmBuscar;
  QScrollArea* lbValeCredito;
  QVBoxLayout* FLista;
  // The column header: its right margin leaves room for the list's scroll bar when it shows.
  QHBoxLayout* FCabecalho = nullptr;
  void AjustarCabecalho();
  QLabel* rcNenhumRegistro;
  QPushButton* btnCancelar;
  QWidget* rcFundoValeSelecionado;
  QLabel* txtClienteVale;
  QLabel* txtValorTotalVale;
  QLabel* txtDescricaoVale;
  QLabel* txtValorValeDisponivel;
  QLineEdit* edtValorValeSelecionado;
  QLabel* txtValorFaltaSobra;
  QPushButton* btnCancelarValeSelecionado;
  QPushButton* btnConfirmarValeSelecionado;
};

}  // namespace kv::sale
