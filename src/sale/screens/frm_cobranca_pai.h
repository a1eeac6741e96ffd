// What the four charge overlays (TEF, card machine, PIX screen, manual entry) share, so that their
// callers treat them alike: the charge fields, the start steps every entry operation runs first,
// the shortcut captions of their buttons, the Esc and Enter actions that a tag of 1 silences, and
// the closing callback.
//
// Calling order of every caller: create the overlay without an owner over the main window's overlay
// layer, assign `OnClose`, call the overlay's entry operation; in `OnClose` read `CobrancaPaga`
// (and the movement id, kind, account and amount where the caller records the charge itself) and
// delete the overlay (deleteLater).
//
// Invariants:
// - `OnClose` runs at most once per charge, on the main thread, paid or not; the overlay neither
//   hides nor frees itself before it.
// - While `TagVoltar` (Esc) or `TagConfirmar` (Enter) is 1 the key does nothing.
#pragma once

#include <QString>
#include <functional>
#include <string>

#include "payment/cobranca_campos.h"
#include "sale/screens/sobreposicao_venda.h"

class QLabel;
class QPushButton;

namespace kv::sale {

class TFrmCobrancaPai : public TSobreposicaoVenda {
  Q_OBJECT
 public:
  // altura > 0 fixes the panel's height; 0 lets it follow the content.
  TFrmCobrancaPai(QWidget* anchor, int largura, int altura = 0);

  // The closing callback; it receives the overlay.
  std::function<void(TFrmCobrancaPai*)> OnClose;

  const payment::TCamposCobranca& Campos() const { return FCampos; }
  // The charge fields, each read and written under its own name.
  QString Origem() const { return FCampos.Origem; }
  void SetOrigem(const QString& v) { FCampos.Origem = v; }
  QString OrigemIdpk() const { return FCampos.OrigemIdpk; }
  void SetOrigemIdpk(const QString& v) { FCampos.OrigemIdpk = v; }
  QString FormaPgtoIdpk() const { return FCampos.FormaPgtoIdpk; }
  void SetFormaPgtoIdpk(const QString& v) { FCampos.FormaPgtoIdpk = v; }
  QString VendaFormaPgtoIdpk() const { return FCampos.VendaFormaPgtoIdpk; }
  void SetVendaFormaPgtoIdpk(const QString& v) { FCampos.VendaFormaPgtoIdpk = v; }
  double ValorCobranca() const { return FCampos.ValorCobranca; }
  void SetValorCobranca(double v) { FCampos.ValorCobranca = v; }
  QString DescricaoCobranca() const { return FCampos.DescricaoCobranca; }
  void SetDescricaoCobranca(const QString& v) { FCampos.DescricaoCobranca = v; }
  bool CobrancaPaga() const { return FCampos.CobrancaPaga; }
  void SetCobrancaPaga(bool v) { FCampos.CobrancaPaga = v; }
  QString CobrancaPagaIdpk() const { return FCampos.CobrancaPagaIdpk; }
  void SetCobrancaPagaIdpk(const QString& v) { FCampos.CobrancaPagaIdpk = v; }
  // TEF, card machine and manual entry.
  int FormaPgtoClassificacao() const { return FCampos.FormaPgtoClassificacao; }
  void SetFormaPgtoClassificacao(int v) { FCampos.FormaPgtoClassificacao = v; }
  QString FinanceiroContaIdpk() const { return FCampos.FinanceiroContaIdpk; }
  void SetFinanceiroContaIdpk(const QString& v) { FCampos.FinanceiroContaIdpk = v; }
  bool Parcelado() const { return FCampos.Parcelado; }
  void SetParcelado(bool v) { FCampos.Parcelado = v; }
  int ParceladoVezes() const { return FCampos.ParceladoVezes; }
  void SetParceladoVezes(int v) { FCampos.ParceladoVezes = v; }
  QString TipoCobranca() const { return FCampos.TipoCobranca; }
  void SetTipoCobranca(const QString& v) { FCampos.TipoCobranca = v; }
  bool OnCloseChamado() const { return FOnCloseChamado; }

  // Esc and Enter: 1 silences the key, 0 lets it act.
  int TagVoltar = 0;
  int TagConfirmar = 0;
  // What Esc and Enter run (the cancel and confirm clicks of the overlay).
  std::function<void()> AcaoVoltar;
  std::function<void()> AcaoConfirmar;

  // Appends " (" + shortcut + ")" to a button's caption; a blank shortcut leaves it as it is.
  static void AnexarAtalho(QPushButton* botao, const std::string& atalho);

 protected:
  // The start steps of every entry operation: the side menu hidden, the overlay shown and focused,
  // the fields stored and the result reset.
  void IniciarCobranca(const payment::TCamposCobranca& campos);
  // Calls OnClose now (main thread), once.
  void ChamarOnClose();
  // Calls OnClose after a short wait (the tap that closed it returns first), once.
  void ChamarOnCloseDepois(int ms = 50);

  bool event(QEvent* e) override;
  // The error block (a red icon over a red text), hidden, added to the card; `texto` gets its label.
  QWidget* CriarBlocoErro(QLabel*& texto);

  payment::TCamposCobranca FCampos;

 private:
  bool FOnCloseChamado = false;
  bool FOnCloseAgendado = false;
};

}  // namespace kv::sale
